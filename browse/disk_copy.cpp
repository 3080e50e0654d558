// SPDX-License-Identifier: MIT
#include "browse/disk_copy.h"

#include <cerrno>
#include <cstring>

#include "browse/browse_node.h"
#include "disk/disk.h"

namespace zeth {

namespace {

BrowseResult copyFailure(YamahaAxkDisk& disk, const std::string& mediumPath, const std::string& outPath, int reason) {
    if (disk.source()->mediumGone()) {
        std::string sentence = "'" + mediumPath + "' could no longer be read: the drive or its medium went away";
        if (outPath != "-") sentence += "; '" + outPath + "' holds the copy up to there";
        return BrowseResult::failed(sentence);
    }
    std::string sentence = "Could not write '" + outPath + "'";
    if (reason != 0) sentence += std::string(": ") + std::strerror(reason);
    return BrowseResult::failed(sentence);
}

}  // namespace

BrowseResult copyWholeDisk(YamahaAxkDisk& disk, const std::string& mediumPath, const std::string& outPath,
                           DiskCopyProgress& progress, bool liveLine) {
    int copied = 1;
    int reason = 0;
    const BrowseResult read = guardDamagedData(fileNamePart(mediumPath), [&] {
        errno = 0;
        copied = disk.saveBinary(outPath.c_str(), &progress.fraction, &progress.stop, liveLine);
        reason = errno;
        return BrowseResult::done();
    });
    if (!read.ok()) return read;
    if (copied == 0) return BrowseResult::done();
    if (progress.stop.load() == CopyStops || reason == ECANCELED)
        return BrowseResult::cancelled("The copy was cancelled: nothing was written");
    return copyFailure(disk, mediumPath, outPath, reason);
}

}  // namespace zeth
