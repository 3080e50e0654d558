// SPDX-License-Identifier: MIT
// A draft laid out as the disk or floppy it makes, and written.
#include "browse/new_medium_draft.h"
#include "browse/output_guard.h"
#include "image/staged_output.h"
#include "image/unexpected_error.h"
#include "writer/disk_image_writer.h"
#include "writer/disk_layout.h"
#include "writer/floppy_layout.h"

namespace zeth {

namespace {

// The layout's own sentence, or one saying what could not be done.
BrowseResult failedWith(const UnexpectedError& error, const char* what) {
    return BrowseResult::failed(error.sentence.empty() ? std::string("The new ") + what + " could not be written"
                                                       : error.sentence);
}

// Runs `write` (false: stopped), then commits; a failure or a stop gives the output up.
template <class Write>
BrowseResult writeWhole(StagedOutput& output, const char* what, Write&& write) {
    try {
        if (!write()) {
            output.abandon();
            return BrowseResult::cancelled();
        }
    } catch (const UnexpectedError& error) {
        output.abandon();
        return failedWith(error, what);
    }
    return commitOutput(output);
}

BrowseResult writeDisk(const NewMediumDraft& draft, StagedOutput& output, NewMediumProgress& progress,
                       std::vector<std::string>& notes) {
    return writeWhole(output, "disk", [&] {
        // Laid out whole first: a disk too small is refused before anything is written.
        const DiskLayout layout = layOutDisk(diskOf(draft, notes));
        return writeDiskImage(layout, output.descriptor(), progress.fraction, progress.stop);
    });
}

BrowseResult writeFloppy(const NewMediumDraft& draft, StagedOutput& output, NewMediumProgress& progress,
                         std::vector<std::string>& notes) {
    return writeWhole(output, "floppy", [&] {
        return writeFloppyImage(floppyOf(draft, notes), output.descriptor(), progress.fraction, progress.stop);
    });
}

}  // namespace

Outcome<std::vector<PartitionSpace>> spaceOf(const NewMediumDraft& draft) {
    std::vector<std::string> notes;
    std::vector<PartitionSpace> spaces;
    try {
        if (draft.kind == DraftKind::Floppy) {
            const NewFloppy floppy = floppyOf(draft, notes);
            const FloppySpace space = floppySpaceOf(floppy);
            spaces.push_back({floppy.label, space.totalBytes, space.usedBytes});
        } else {
            for (const PartitionLayout& partition : layOutDisk(diskOf(draft, notes)).partitions)
                spaces.push_back({partition.name, partition.totalBytes(), partition.usedBytes()});
        }
    } catch (const UnexpectedError& error) {
        return failedWith(error, draft.kind == DraftKind::Floppy ? "floppy" : "disk");
    }
    return Outcome<std::vector<PartitionSpace>>(std::move(spaces));
}

BrowseResult writeNewMedium(const NewMediumDraft& draft, StagedOutput& output, NewMediumProgress& progress,
                            std::vector<std::string>& notes) {
    if (draft.kind == DraftKind::Floppy) return writeFloppy(draft, output, progress, notes);
    return writeDisk(draft, output, progress, notes);
}

}  // namespace zeth
