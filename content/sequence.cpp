// SPDX-License-Identifier: MIT
#include "content/sequence.h"


namespace zeth {

YamahaAxkSequence::YamahaAxkSequence(const YamahaAxkFile& plain) : YamahaAxkFile(plain) {}

int YamahaAxkSequence::load() {
    loadContent([] {});
    return 0;
}

void YamahaAxkSequence::print(FILE* stream, bool detailed, unsigned indent) {
    char size[32];
    if (!beginSummaryLine(stream, detailed, indent, size)) return;
    std::fprintf(stream, "-> Sequence '%s' (%s)\n", name(), size);
}

}  // namespace zeth
