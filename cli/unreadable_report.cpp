// SPDX-License-Identifier: MIT
#include "cli/unreadable_report.h"
#include "cli/messages.h"

#include <cinttypes>
#include <cstdio>

#include "browse/opened_medium.h"
#include "image/file_image_base.h"

namespace zeth::cli {

bool reportUnreadableBlocks(OpenedMedium& medium) {
    FileImageBase* source = medium.source();
    if (!source || source->unreadableRanges().empty()) return false;
    flushStandardOutput();
    tell("%" PRIu64 " byte(s) of '%s' could not be read and were written as zeros:\n",
                 source->unreadableBytes(), medium.path.c_str());
    for (const ByteRange& range : source->unreadableRanges())
        std::fprintf(stderr, "  bytes %" PRIu64 " to %" PRIu64 "\n", range.offset, range.offset + range.length - 1);
    return true;
}

}  // namespace zeth::cli
