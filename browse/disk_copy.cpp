// SPDX-License-Identifier: MIT
#include "browse/disk_copy.h"

#include <cerrno>

#include "browse/browse_node.h"
#include "browse/opened_medium.h"
#include "disk/disk.h"
#include "image/file_image_base.h"
#include "image/staged_output.h"

namespace zeth {

namespace {

BrowseResult copyFailure(YamahaAxkDisk& disk, const std::string& mediumPath, const StagedOutput& output, int reason) {
    // The output's own sentence first: a copy cut short whose commit was refused or failed holds nothing.
    if (!output.problem().empty()) return BrowseResult::failed(output.problem());
    if (disk.source()->mediumGone()) {
        std::string sentence = "'" + mediumPath + "' could no longer be read: the drive or its medium went away";
        if (output.path() != "-") sentence += "; '" + output.path() + "' holds the copy up to there";
        return BrowseResult::failed(sentence);
    }
    return BrowseResult::failed(couldNotWriteMessage(output.path(), reason));
}

}  // namespace

BrowseResult copyWholeDisk(YamahaAxkDisk& disk, const std::string& mediumPath, StagedOutput& output,
                           DiskCopyProgress& progress, bool liveLine) {
    int copied = 1;
    int reason = 0;
    const BrowseResult read = guardDamagedData(fileNamePart(mediumPath), [&] {
        errno = 0;
        copied = saveDiskInto(disk, output, &progress.fraction, &progress.stop, liveLine);
        reason = errno;
        return BrowseResult::done();
    });
    if (!read.ok()) {
        output.abandon();
        return read;
    }
    if (copied == 0) return BrowseResult::done();
    if (progress.stop.load() == CopyStops || reason == ECANCELED)
        return BrowseResult::cancelled("The copy was cancelled: nothing was written");
    return copyFailure(disk, mediumPath, output, reason);
}

}  // namespace zeth
