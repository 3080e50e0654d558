// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browse/browse_node.h"
#include "browse/new_medium_editing.h"
#include "browse/opened_medium.h"

namespace zeth {

// A new disk or floppy the window puts together. It is browsed, listened to and exported like
// any other medium: after each change the draft is written whole into a file of a private
// temporary folder, which is opened with the ordinary reader and removed at once. The open
// medium holds the only reference to that file, so the output guard's list of open media names
// an inode no path leads to: it can never refuse a real output.
class NewMediumSession {
public:
    // "New Disk 1" (or "New Floppy 1") and its draft.
    NewMediumSession(std::string name, NewMediumDraft draft);

    const std::string& name() const { return mediumName; }
    DraftKind kind() const { return editing.draft().kind; }
    const NewMediumDraft& draft() const { return editing.draft(); }
    bool unwritten() const { return editing.unwritten(); }
    // "New Disk 1 (new)" until first written, "New Disk 1 (changed)" with changes written to
    // no file since, else "New Disk 1".
    std::string label() const;

    // Runs `edit` on a copy of the draft and reads that copy back as the medium it makes. When
    // the edit changed something and the medium could be made, the copy becomes the draft and
    // the medium is given with the edit's sentence (and every note of what was changed on the
    // way in); otherwise the draft stays as it was and the result says why.
    Outcome<std::unique_ptr<OpenedMedium>> apply(const std::function<BrowseResult(NewMediumEditing&)>& edit);
    // The medium the draft makes as it is.
    Outcome<std::unique_ptr<OpenedMedium>> medium() const;
    // The draft was written whole to `path`.
    void written(const std::string& path);
    // The file last written, or empty.
    const std::string& writtenPath() const { return lastWritten; }

private:
    std::string mediumName;
    NewMediumEditing editing;
    std::string lastWritten;
};

// The draft written into a fresh temporary file and opened from it; the file is gone already.
Outcome<std::unique_ptr<OpenedMedium>> openDraftMedium(const NewMediumDraft& draft, std::vector<std::string>& notes);

// Which part of the draft a node of the shown medium stands for.
enum class DraftLevel { Outside, Medium, Partition, Volume, Item };
struct NodeInDraft {
    DraftLevel level = DraftLevel::Outside;
    DraftPlace place;
};
// `entry` is the medium's own node; nodes below an item's own file (a program's samples, a
// sample's waveforms) stand for no part of the draft.
NodeInDraft placeOfNode(const NewMediumDraft& draft, const BrowseNode& entry, const BrowseNode& node);

// The node of the medium below `entry` that stands for the partition, volume or item at `place`
// of `draft`, the nearest one above when it is no longer there; prepares the nodes on the way,
// and may raise as preparing them does.
BrowseNode* nodeOfPlace(const NewMediumDraft& draft, BrowseNode& entry, const NodeInDraft& place);

// The volume a drop onto `node` adds to: the node's own volume, a partition's first, the medium's
// first; none when there is none.
std::optional<DraftPlace> volumeForDrop(const NewMediumDraft& draft, const BrowseNode& entry, const BrowseNode& node);

// "Free: 12.3 MB of 64.0 MB" for the partition (a floppy's one), or of every partition
// together when none is given, followed by " (the disk grows as it is filled)" for a disk of no
// size given; empty when not known.
std::string freeSpaceText(const NewMediumDraft& draft, std::optional<size_t> partition);
// Bytes with one decimal in the unit that suits them: "512 bytes", "12.3 KB", "64.0 MB", "1.5 GB".
std::string shortSizeText(uint64_t bytes);

}  // namespace zeth
