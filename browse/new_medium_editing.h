// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "browse/browse_result.h"
#include "browse/new_medium_draft.h"

namespace zeth {

// Putting a new disk or floppy together by hand, as the window does: partitions, volumes and
// the items in them added, renamed and removed, each step answered with the sentence a user
// reads. A step that cannot be taken leaves the draft as it was.

// What the sampler calls what it makes, and how much one disk holds.
constexpr const char* NewPartitionName = "New Partition";
constexpr const char* NewVolumeName = "New Volume";
constexpr size_t MostPartitions = 8;
constexpr size_t LongestName = 16;  // characters of a sampler name

// Where in a draft: a partition, a volume of it, an item of that volume.
struct DraftPlace {
    size_t partition = 0;
    size_t volume = 0;
    size_t item = 0;
};

// A new disk: one partition "New Partition" holding one volume "New Volume".
NewMediumDraft newDiskDraft();
// A new floppy: its one volume "New Volume", which names the floppy.
NewMediumDraft newFloppyDraft();

// Why `name` cannot name a partition, volume or item ("A name cannot be empty."); empty when it can.
std::string nameProblem(const std::string& name);

// What a file dropped from the file manager becomes, by its name's extension.
enum class DroppedFileKind { Audio, Instrument, Other };
DroppedFileKind droppedFileKind(const std::string& path);

// A draft being edited, and whether it holds changes no written file holds yet.
class NewMediumEditing {
public:
    explicit NewMediumEditing(NewMediumDraft draft) : edited(std::move(draft)) {}

    const NewMediumDraft& draft() const { return edited; }
    // Changes since the medium was last written (or made).
    bool unwritten() const { return changed; }
    // The medium was written whole: nothing is unwritten any more.
    void markWritten() { changed = false; }
    // Counts every change made, written or not: a step that changed nothing leaves it.
    size_t changeCount() const { return changes; }

    // Each returns what it did in a sentence, or why not.
    Outcome<size_t> addPartition();
    BrowseResult renamePartition(size_t partition, const std::string& name);
    BrowseResult removePartition(size_t partition);
    Outcome<size_t> addVolume(size_t partition);
    BrowseResult renameVolume(const DraftPlace& place, const std::string& name);
    BrowseResult removeVolume(const DraftPlace& place);
    BrowseResult renameItem(const DraftPlace& place, const std::string& name);
    BrowseResult removeItem(const DraftPlace& place);
    // A copy of the node at `nodePath` of the medium at `mediumPath` (a sample, samplebank,
    // program or whole volume), added to the volume at `place`.
    BrowseResult addCopy(const DraftPlace& place, const std::string& mediumPath, const std::string& nodePath);
    // The same from a medium open already, read through an opening of its own, so that the
    // medium (a drive the disk service opened, say) may be closed while the copy lives.
    BrowseResult addCopy(const DraftPlace& place, OpenedMedium& medium, const std::string& nodePath);
    // Files from the file manager: audio files become samples, SFZ and SF2 files instruments;
    // others are refused. Every file that can be added is; the sentence names those that were
    // not and why.
    BrowseResult addFiles(const DraftPlace& place, const std::vector<std::string>& paths);
private:
    DraftPartition* partitionAt(size_t partition, BrowseResult& problem);
    DraftVolume* volumeAt(const DraftPlace& place, BrowseResult& problem);
    DraftItem* itemAt(const DraftPlace& place, BrowseResult& problem);
    BrowseResult addItem(const DraftPlace& place, DraftItem item, const std::string& what,
                         const std::function<BrowseResult(DraftItem&)>& load = loadDraftItem);
    BrowseResult changedWith(std::string sentence);

    NewMediumDraft edited;
    bool changed = false;
    size_t changes = 0;
};

// The name an item shows: the name given, else its last file's (the one naming the others),
// else its source's file name.
std::string draftItemName(const DraftItem& item);

}  // namespace zeth
