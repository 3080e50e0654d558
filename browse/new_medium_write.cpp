// SPDX-License-Identifier: MIT
// A draft laid out as the disk or floppy it makes, and written.
#include "browse/new_medium_draft.h"
#include "browse/output_guard.h"
#include "image/staged_output.h"
#include "image/unexpected_error.h"
#include "writer/disk_image_writer.h"
#include "writer/disk_layout.h"

namespace zeth {

namespace {

// The layout's own sentence, or one saying what could not be done.
BrowseResult failedWith(const UnexpectedError& error, const char* what) {
    return BrowseResult::failed(error.sentence.empty() ? std::string("The new ") + what + " could not be written"
                                                       : error.sentence);
}

BrowseResult writeDisk(const NewMediumDraft& draft, StagedOutput& output, NewMediumProgress& progress,
                       std::vector<std::string>& notes) {
    DiskLayout layout;
    try {
        layout = layOutDisk(diskOf(draft, notes));
    } catch (const UnexpectedError& error) {
        output.abandon();
        return failedWith(error, "disk");
    }
    try {
        if (!writeDiskImage(layout, output.descriptor(), progress.fraction, progress.stop)) {
            output.abandon();
            return BrowseResult::cancelled();
        }
    } catch (const UnexpectedError& error) {
        output.abandon();
        return failedWith(error, "disk");
    }
    return commitOutput(output);
}

}  // namespace

Outcome<std::vector<PartitionSpace>> spaceOf(const NewMediumDraft& draft) {
    std::vector<std::string> notes;
    std::vector<PartitionSpace> spaces;
    try {
        const DiskLayout layout = layOutDisk(diskOf(draft, notes));
        for (const PartitionLayout& partition : layout.partitions)
            spaces.push_back({partition.name, partition.totalBytes(), partition.usedBytes()});
    } catch (const UnexpectedError& error) {
        return failedWith(error, "disk");
    }
    return Outcome<std::vector<PartitionSpace>>(std::move(spaces));
}

BrowseResult writeNewMedium(const NewMediumDraft& draft, StagedOutput& output, NewMediumProgress& progress,
                            std::vector<std::string>& notes) {
    return writeDisk(draft, output, progress, notes);
}

}  // namespace zeth
