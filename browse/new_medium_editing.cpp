// SPDX-License-Identifier: MIT
#include "browse/new_medium_editing.h"

#include <algorithm>
#include <cctype>

#include "browse/browse_node.h"
#include "browse/node_path.h"

namespace zeth {

namespace {

// A floppy draft gets the same nesting as a disk, one partition with one empty volume, so a
// DraftPlace addresses both kinds alike. The partition starts without a size of its own.
NewMediumDraft draftOfOneVolume(DraftKind kind) {
    NewMediumDraft draft;
    draft.kind = kind;
    draft.partitions.push_back({NewPartitionName, std::nullopt, {{NewVolumeName, {}}}});
    return draft;
}

// Control bytes are escaped because names may come from files and media, and a stray line break
// would garble the sentence shown.
std::string quoted(const std::string& name) { return "'" + escapeControlBytes(name) + "'"; }

// "New Volume", else "New Volume 2", "New Volume 3" ...: the first name none of `taken` holds.
template <class Named>
std::string freeName(const std::string& base, const std::vector<Named>& taken) {
    // The list is finite, so some number is always free. Gaps are filled: with "New Volume" and
    // "New Volume 3" taken, the result is "New Volume 2". Names are compared exactly, so a
    // difference in case makes a name free.
    for (size_t number = 1;; ++number) {
        const std::string name = number == 1 ? base : base + " " + std::to_string(number);
        if (std::none_of(taken.begin(), taken.end(), [&](const Named& each) { return each.name == name; }))
            return name;
    }
}

std::string lowerExtension(const std::string& path) {
    // Only the last part of the path is searched, so a dot in a folder's name does not count.
    const std::string name = fileNamePart(path);
    const size_t dot = name.rfind('.');
    // A leading dot marks a hidden file, not an extension: ".wav" gives "", while "Loop.WAV" gives
    // "wav".
    if (dot == std::string::npos || dot == 0) return "";
    std::string extension = name.substr(dot + 1);
    // The cast is needed because tolower is undefined for negative values, which bytes above 127
    // have where char is signed.
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// Places are plain indices, and an earlier removal can leave a caller holding one past the end.
BrowseResult notFound(const std::string& what) { return BrowseResult::failed("The " + what + " is no longer there."); }

}  // namespace

NewMediumDraft newDiskDraft() { return draftOfOneVolume(DraftKind::Disk); }

NewMediumDraft newFloppyDraft() {
    NewMediumDraft draft = draftOfOneVolume(DraftKind::Floppy);
    // The label starts equal to the name of the floppy's one volume, and renameVolume keeps the
    // two in step.
    draft.label = NewVolumeName;
    return draft;
}

// An empty result means the name may be used. Only the first problem found is told, and clashes
// with other names are not looked for here. The length counts bytes, not characters.
std::string nameProblem(const std::string& name) {
    if (name.empty()) return "A name cannot be empty.";
    if (name.size() > LongestName)
        return "The name " + quoted(name) + " is longer than the " + std::to_string(LongestName) +
               " characters the sampler holds.";
    // The test of the top bit refuses everything outside ASCII, so each byte of a UTF-8 "é" is
    // enough to reject the name.
    if (std::any_of(name.begin(), name.end(), [](char c) { return isControlByte(c) || (c & 0x80) != 0; }))
        return "The name " + quoted(name) + " holds characters the sampler cannot show.";
    return "";
}

// The decision rests on the extension alone; the file is not opened. A file with a misleading
// extension is therefore refused only later, if its import fails.
DroppedFileKind droppedFileKind(const std::string& path) {
    static const char* const audio[] = {"wav", "wave", "aif", "aiff", "aifc", "flac", "ogg", "oga"};
    const std::string extension = lowerExtension(path);
    if (std::find(std::begin(audio), std::end(audio), extension) != std::end(audio)) return DroppedFileKind::Audio;
    if (extension == "sfz" || extension == "sf2") return DroppedFileKind::Instrument;
    return DroppedFileKind::Other;
}

// A name given by the user wins, then the name of the last file in the content, which names the
// whole item. Without either, as for an item not loaded yet, the last part of the node path
// serves, or that of the file.
std::string draftItemName(const DraftItem& item) {
    if (item.name) return *item.name;
    if (!item.content.files.empty()) return item.content.files.back().name;
    return item.path.empty() ? fileNamePart(item.file) : fileNamePart(item.path);
}

// `problem` is set only when null is returned. The pointer leads into the vector and is good only
// until partitions are added or removed.
DraftPartition* NewMediumEditing::partitionAt(size_t partition, BrowseResult& problem) {
    if (partition < edited.partitions.size()) return &edited.partitions[partition];
    problem = notFound("partition");
    return nullptr;
}

// The levels are checked from the outside in, so a stale place is reported by its outermost
// missing part: a missing partition hides the question of the volume.
DraftVolume* NewMediumEditing::volumeAt(const DraftPlace& place, BrowseResult& problem) {
    DraftPartition* partition = partitionAt(place.partition, problem);
    if (!partition) return nullptr;
    if (place.volume < partition->volumes.size()) return &partition->volumes[place.volume];
    problem = notFound("volume");
    return nullptr;
}

DraftItem* NewMediumEditing::itemAt(const DraftPlace& place, BrowseResult& problem) {
    DraftVolume* volume = volumeAt(place, problem);
    if (!volume) return nullptr;
    if (place.item < volume->items.size()) return &volume->items[place.item];
    problem = notFound("item");
    return nullptr;
}

// Call this only once the edit is made. Refusals return before it, so they leave both the flag and
// the count as they were.
BrowseResult NewMediumEditing::changedWith(std::string sentence) {
    changed = true;
    ++changes;
    return BrowseResult{BrowseResult::Kind::Done, std::move(sentence)};
}

Outcome<size_t> NewMediumEditing::addPartition() {
    if (edited.kind == DraftKind::Floppy) return BrowseResult::failed("A floppy holds one volume and no partitions.");
    if (edited.partitions.size() >= MostPartitions)
        return BrowseResult::failed("A disk holds at most " + std::to_string(MostPartitions) + " partitions.");
    const std::string name = freeName(NewPartitionName, edited.partitions);
    // The new partition brings one empty volume, so items can be added to it at once.
    edited.partitions.push_back({name, std::nullopt, {{NewVolumeName, {}}}});
    return Outcome<size_t>(edited.partitions.size() - 1, changedWith("Partition " + quoted(name) + " added."));
}

BrowseResult NewMediumEditing::renamePartition(size_t partition, const std::string& name) {
    if (edited.kind == DraftKind::Floppy) return BrowseResult::failed("A floppy has no partitions to rename.");
    BrowseResult problem;
    DraftPartition* found = partitionAt(partition, problem);
    if (!found) return problem;
    // Only the form of the name is checked. Two partitions may end up with the same name.
    if (const std::string why = nameProblem(name); !why.empty()) return BrowseResult::failed(why);
    // A copy, since the sentence needs the old name after it is overwritten.
    const std::string old = found->name;
    found->name = name;
    return changedWith("Partition " + quoted(old) + " is now " + quoted(name) + ".");
}

BrowseResult NewMediumEditing::removePartition(size_t partition) {
    if (edited.kind == DraftKind::Floppy) return BrowseResult::failed("A floppy has no partitions to remove.");
    BrowseResult problem;
    DraftPartition* found = partitionAt(partition, problem);
    if (!found) return problem;
    // Checked after the index, so a stale index is reported as such even when one partition is
    // left.
    if (edited.partitions.size() == 1) return BrowseResult::failed("A disk keeps at least one partition.");
    // Copied before the erase, after which `found` no longer points at the removed partition.
    const std::string name = found->name;
    edited.partitions.erase(edited.partitions.begin() + std::ptrdiff_t(partition));
    return changedWith("Partition " + quoted(name) + " removed.");
}

Outcome<size_t> NewMediumEditing::addVolume(size_t partition) {
    if (edited.kind == DraftKind::Floppy) return BrowseResult::failed("A floppy holds one volume.");
    BrowseResult problem;
    DraftPartition* found = partitionAt(partition, problem);
    if (!found) return problem;
    // Only this partition's volumes are considered, so each partition can have a volume of the
    // base name.
    const std::string name = freeName(NewVolumeName, found->volumes);
    // This may move the volumes in memory but not the partition that owns them, so `found` can
    // still be used for the sentence below.
    found->volumes.push_back({name, {}});
    return Outcome<size_t>(found->volumes.size() - 1,
                           changedWith("Volume " + quoted(name) + " added to partition " + quoted(found->name) + "."));
}

// Unlike partitions, a floppy's volume can be renamed, as it is the name the floppy bears.
BrowseResult NewMediumEditing::renameVolume(const DraftPlace& place, const std::string& name) {
    BrowseResult problem;
    DraftVolume* found = volumeAt(place, problem);
    if (!found) return problem;
    if (const std::string why = nameProblem(name); !why.empty()) return BrowseResult::failed(why);
    const std::string old = found->name;
    found->name = name;
    if (edited.kind == DraftKind::Floppy) edited.label = name;  // a floppy's one volume names it
    return changedWith("Volume " + quoted(old) + " is now " + quoted(name) + ".");
}

BrowseResult NewMediumEditing::removeVolume(const DraftPlace& place) {
    if (edited.kind == DraftKind::Floppy) return BrowseResult::failed("A floppy keeps its one volume.");
    BrowseResult problem;
    DraftVolume* found = volumeAt(place, problem);
    if (!found) return problem;
    const std::string name = found->name;
    // Indexing without a check is sound here because volumeAt has just found both levels. A disk's
    // partition may lose its last volume, whereas the disk keeps its last partition.
    auto& volumes = edited.partitions[place.partition].volumes;
    volumes.erase(volumes.begin() + std::ptrdiff_t(place.volume));
    return changedWith("Volume " + quoted(name) + " removed.");
}

BrowseResult NewMediumEditing::renameItem(const DraftPlace& place, const std::string& name) {
    BrowseResult problem;
    DraftItem* found = itemAt(place, problem);
    if (!found) return problem;
    if (const std::string why = nameProblem(name); !why.empty()) return BrowseResult::failed(why);
    const std::string old = draftItemName(*found);
    // Kept in the item as well as in its content: draftItemName looks here first, and loading an
    // audio item again passes this name to the import.
    found->name = name;
    // The last file is the one naming the others: the sample, samplebank or program.
    if (!found->content.files.empty()) found->content.files.back().name = name;
    return changedWith(quoted(old) + " is now " + quoted(name) + ".");
}

BrowseResult NewMediumEditing::removeItem(const DraftPlace& place) {
    BrowseResult problem;
    DraftItem* found = itemAt(place, problem);
    if (!found) return problem;
    // Built before the erase, which destroys the item the name is read from.
    const std::string name = draftItemName(*found);
    auto& items = edited.partitions[place.partition].volumes[place.volume].items;
    items.erase(items.begin() + std::ptrdiff_t(place.item));
    return changedWith(quoted(name) + " removed.");
}

BrowseResult NewMediumEditing::addItem(const DraftPlace& place, DraftItem item, const std::string& what,
                                       const std::function<BrowseResult(DraftItem&)>& load) {
    BrowseResult problem;
    // The place is looked up before the load, so nothing is read for a volume that is gone. The
    // pointer is held across the load, so `load` must not add or remove partitions or volumes of
    // this draft.
    DraftVolume* volume = volumeAt(place, problem);
    if (!volume) return problem;
    // The item joins the volume only after a successful load. Otherwise the draft stays as it was,
    // and the kind of the result is passed on, so a cancelled load is not turned into a failed
    // one.
    if (BrowseResult loaded = load(item); !loaded.ok())
        return BrowseResult{loaded.kind, what + " could not be added: " + loaded.message};
    // Taken before the item is moved away, and after loading, when the content can supply the
    // name.
    const std::string name = draftItemName(item);
    volume->items.push_back(std::move(item));
    return changedWith(quoted(name) + " added to volume " + quoted(volume->name) + ".");
}

BrowseResult NewMediumEditing::addCopy(const DraftPlace& place, const std::string& mediumPath,
                                       const std::string& nodePath) {
    DraftItem item;
    item.source = DraftItemSource::Copy;
    item.file = mediumPath;
    item.path = nodePath;
    return addItem(place, std::move(item), quoted(nodePath));
}

BrowseResult NewMediumEditing::addCopy(const DraftPlace& place, OpenedMedium& medium, const std::string& nodePath) {
    DraftItem item;
    item.path = nodePath;
    // The loader fills in the source and file from the open medium. Capturing `medium` by
    // reference is enough because addItem runs the loader before it returns.
    return addItem(place, std::move(item), quoted(nodePath),
                   [&medium](DraftItem& copy) { return loadDraftCopy(copy, medium); });
}

// Each path is handled by itself: a refusal does not stop the rest, and files added earlier stay.
// Every added file counts as a change of its own.
BrowseResult NewMediumEditing::addFiles(const DraftPlace& place, const std::vector<std::string>& paths) {
    std::vector<std::string> added, refused;
    for (const std::string& path : paths) {
        const DroppedFileKind kind = droppedFileKind(path);
        if (kind == DroppedFileKind::Other) {
            refused.push_back(quoted(fileNamePart(path)) +
                              " is neither an audio file (WAV, AIFF, FLAC, Ogg) nor an instrument (SFZ, SF2).");
            continue;
        }
        DraftItem item;
        item.source = kind == DroppedFileKind::Audio ? DraftItemSource::Audio : DraftItemSource::Instrument;
        item.file = path;
        const BrowseResult result = addItem(place, std::move(item), quoted(fileNamePart(path)));
        (result.ok() ? added : refused).push_back(result.message);
    }
    std::string sentence;
    for (const std::string& each : added) sentence += (sentence.empty() ? "" : " ") + each;
    // An empty list of paths ends here too, as Done with an empty sentence.
    if (refused.empty()) return BrowseResult{BrowseResult::Kind::Done, sentence};
    for (const std::string& each : refused) sentence += (sentence.empty() ? "" : "\n") + each;
    // One refusal makes the whole result Failed even though other files were added. For "a.wav"
    // loaded and "b.txt" refused, the sentence tells of the first, then of the second on a new
    // line, so a caller must not take Failed to mean an unchanged draft.
    return BrowseResult::failed(sentence);
}

}  // namespace zeth
