// SPDX-License-Identifier: MIT
#include "browse/new_medium_session.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "browse/output_guard.h"
#include "disk/disk.h"
#include "disk/element.h"
#include "disk/partition.h"
#include "disk/volume.h"
#include "image/unexpected_error.h"

namespace zeth {

namespace {

// A folder of this program's own for one draft's file, removed with what it holds on every exit.
class PrivateFolder {
public:
    PrivateFolder() {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        std::string pattern = std::string(runtime && *runtime ? runtime : "/tmp") + "/delvane-new-XXXXXX";
        if (mkdtemp(pattern.data())) folder = pattern;
    }
    ~PrivateFolder() {
        if (folder.empty()) return;
        ::unlink(file().c_str());
        ::rmdir(folder.c_str());
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    bool made() const { return !folder.empty(); }
    std::string file() const { return folder + "/medium.bin"; }
    const std::string& path() const { return folder; }

private:
    std::string folder;
};

BrowseResult writeDraftTo(const NewMediumDraft& draft, const std::string& path, std::vector<std::string>& notes) {
    Outcome<std::unique_ptr<StagedOutput>> output = openOutput(path);
    if (!output.ok()) return output.result();
    NewMediumProgress progress;
    return writeNewMedium(draft, *output.value, progress, notes);  // committed when whole
}

// The name a file element is written with, without the padding of names on media.
std::string writtenName(YamahaAxkElement& element) {
    std::string name = element.name();
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    return name;
}

std::optional<SamplerFileKind> kindOfFolder(const BrowseNode& folder) {
    if (folder.label == "Programs") return SamplerFileKind::Program;
    if (folder.label == "Samplebanks") return SamplerFileKind::Samplebank;
    if (folder.label == "Samples") return SamplerFileKind::Sample;
    return std::nullopt;
}

// The volume as it is written, its names cut and made distinct.
NewVolume writtenVolume(const NewMediumDraft& draft, const DraftPlace& place) {
    std::vector<std::string> notes;
    if (draft.kind == DraftKind::Floppy) return floppyOf(draft, notes).volume;
    NewDisk disk = diskOf(draft, notes);
    if (place.partition >= disk.partitions.size() || place.volume >= disk.partitions[place.partition].volumes.size())
        return {};
    return disk.partitions[place.partition].volumes[place.volume];
}

// How many files the volume holds with only its first `count` items: an item puts in the files
// its predecessors have not.
size_t filesOfFirstItems(NewMediumDraft draft, const DraftPlace& place, size_t count) {
    auto& items = draft.partitions[place.partition].volumes[place.volume].items;
    items.resize(std::min(count, items.size()));
    return writtenVolume(draft, place).files.size();
}

// The item that put the file of `kind` and `name` into the volume at `place`.
std::optional<size_t> itemOfFile(const NewMediumDraft& draft, DraftPlace place, SamplerFileKind kind,
                                 const std::string& name) {
    const NewVolume whole = writtenVolume(draft, place);
    size_t at = 0;
    while (at < whole.files.size() && !(whole.files[at].kind == kind && whole.files[at].name == name)) ++at;
    if (at == whole.files.size()) return std::nullopt;
    const size_t items = draft.partitions[place.partition].volumes[place.volume].items.size();
    for (size_t item = 0; item < items; ++item)
        if (at < filesOfFirstItems(draft, place, item + 1)) return item;
    return std::nullopt;
}

std::optional<size_t> volumeIndex(const BrowseNode& partitionNode, const BrowseNode& volumeNode) {
    auto* partition = dynamic_cast<YamahaAxkPartition*>(partitionNode.element);
    if (!partition) return std::nullopt;
    for (size_t i = 0; i < partition->volumeCount(); ++i)
        if (partition->volume(i) == volumeNode.element) return i;
    return std::nullopt;
}

// The nodes from just below `entry` down to `node`; empty when `node` is not below it.
std::vector<const BrowseNode*> pathBelow(const BrowseNode& entry, const BrowseNode& node) {
    std::vector<const BrowseNode*> path;
    for (const BrowseNode* at = &node; at; at = at->parentNode) {
        if (at == &entry) return {path.rbegin(), path.rend()};
        path.push_back(at);
    }
    return {};
}

NodeInDraft itemPlace(const NewMediumDraft& draft, DraftPlace place, const BrowseNode& folder,
                      const BrowseNode& file) {
    const std::optional<SamplerFileKind> kind = kindOfFolder(folder);
    if (!kind || !file.element) return {DraftLevel::Outside, place};
    std::optional<size_t> item;
    try {
        item = itemOfFile(draft, place, *kind, writtenName(*file.element));
    } catch (const UnexpectedError&) {
        return {DraftLevel::Outside, place};
    }
    if (!item) return {DraftLevel::Outside, place};
    place.item = *item;
    return {DraftLevel::Item, place};
}

// `below` starts at a volume's node.
NodeInDraft placeFromVolume(const NewMediumDraft& draft, DraftPlace place,
                            const std::vector<const BrowseNode*>& below) {
    if (below.size() == 1) return {DraftLevel::Volume, place};
    if (below.size() == 3) return itemPlace(draft, place, *below[1], *below[2]);
    return {DraftLevel::Outside, place};
}

BrowseNode* volumeNodeAt(BrowseNode& partitionNode, size_t volume) {
    auto* partition = dynamic_cast<YamahaAxkPartition*>(partitionNode.element);
    for (size_t index = 0; index < partitionNode.childNodes.size(); ++index) {
        BrowseNode& child = *partitionNode.childNodes[index];
        const bool wanted = partition ? volume < partition->volumeCount() && child.element == partition->volume(volume)
                                      : index == volume;
        if (wanted) return &child;
    }
    return nullptr;
}

// The file node of the item: its program, samplebank or sample, in that order (the file that
// names the others).
BrowseNode* itemNodeIn(const NewMediumDraft& draft, const BrowseNode& entry, BrowseNode& volumeNode, size_t item) {
    prepareNode(volumeNode);
    for (auto& folder : volumeNode.childNodes) {
        if (!kindOfFolder(*folder)) continue;
        prepareNode(*folder);
        for (auto& file : folder->childNodes) {
            const NodeInDraft at = placeOfNode(draft, entry, *file);
            if (at.level == DraftLevel::Item && at.place.item == item) return file.get();
        }
    }
    return nullptr;
}

}  // namespace

NewMediumSession::NewMediumSession(std::string name, NewMediumDraft draft)
    : mediumName(std::move(name)), editing(std::move(draft)) {}

std::string NewMediumSession::label() const {
    if (lastWritten.empty()) return mediumName + " (new)";
    return unwritten() ? mediumName + " (changed)" : mediumName;
}

Outcome<std::unique_ptr<OpenedMedium>> NewMediumSession::apply(
    const std::function<BrowseResult(NewMediumEditing&)>& edit) {
    NewMediumEditing edited = editing;
    const BrowseResult result = edit(edited);
    if (edited.changeCount() == editing.changeCount()) return result.ok() ? BrowseResult::failed(result.message) : result;
    std::vector<std::string> notes;
    Outcome<std::unique_ptr<OpenedMedium>> made = openDraftMedium(edited.draft(), notes);
    if (!made.ok()) return made.result();
    editing = std::move(edited);
    std::string sentence = result.message;
    for (const std::string& note : notes) sentence += "\n" + note;
    made.kind = result.kind;
    made.message = sentence;
    return made;
}

Outcome<std::unique_ptr<OpenedMedium>> NewMediumSession::medium() const {
    std::vector<std::string> notes;
    return openDraftMedium(editing.draft(), notes);
}

void NewMediumSession::written(const std::string& path) {
    lastWritten = path;
    editing.markWritten();
}

Outcome<std::unique_ptr<OpenedMedium>> openDraftMedium(const NewMediumDraft& draft, std::vector<std::string>& notes) {
    PrivateFolder folder;
    if (!folder.made()) return BrowseResult::failed("No temporary folder could be made to show the new medium in.");
    if (BrowseResult written = writeDraftTo(draft, folder.file(), notes); !written.ok()) return written;
    MediumOutcome opened = openDiskMedium(folder.file());
    if (!opened.ok()) return opened.result();
    return opened;
}

NodeInDraft placeOfNode(const NewMediumDraft& draft, const BrowseNode& entry, const BrowseNode& node) {
    if (&node == &entry) return {DraftLevel::Medium, {}};
    const std::vector<const BrowseNode*> below = pathBelow(entry, node);
    if (below.empty()) return {};
    if (draft.kind == DraftKind::Floppy) return placeFromVolume(draft, {}, below);
    const BrowseNode& partitionNode = *below[0];
    if (partitionNode.partitionLetter < 'A') return {};
    DraftPlace place;
    place.partition = size_t(partitionNode.partitionLetter - 'A');
    if (place.partition >= draft.partitions.size()) return {};
    if (below.size() == 1) return {DraftLevel::Partition, place};
    const std::optional<size_t> volume = volumeIndex(partitionNode, *below[1]);
    if (!volume || *volume >= draft.partitions[place.partition].volumes.size()) return {};
    place.volume = *volume;
    return placeFromVolume(draft, place, {below.begin() + 1, below.end()});
}

BrowseNode* nodeOfPlace(const NewMediumDraft& draft, BrowseNode& entry, const NodeInDraft& place) {
    if (place.level == DraftLevel::Outside || place.level == DraftLevel::Medium) return &entry;
    prepareNode(entry);
    BrowseNode* partitionNode = &entry;  // a floppy's volume lies right below its entry
    for (auto& child : entry.childNodes)
        if (child->partitionLetter == char('A' + place.place.partition)) partitionNode = child.get();
    if (partitionNode == &entry && !entry.childNodes.empty() && entry.childNodes[0]->partitionLetter) return &entry;
    if (place.level == DraftLevel::Partition) return partitionNode;
    prepareNode(*partitionNode);
    BrowseNode* volumeNode = volumeNodeAt(*partitionNode, place.place.volume);
    if (!volumeNode) return partitionNode;
    if (place.level == DraftLevel::Volume) return volumeNode;
    BrowseNode* item = itemNodeIn(draft, entry, *volumeNode, place.place.item);
    return item ? item : volumeNode;
}

std::optional<DraftPlace> volumeForDrop(const NewMediumDraft& draft, const BrowseNode& entry, const BrowseNode& node) {
    for (const BrowseNode* at = &node; at; at = at->parentNode) {
        const NodeInDraft found = placeOfNode(draft, entry, *at);
        DraftPlace place = found.place;
        place.item = 0;
        switch (found.level) {
            case DraftLevel::Volume:
            case DraftLevel::Item: return place;
            case DraftLevel::Partition:
                if (draft.partitions[place.partition].volumes.empty()) return std::nullopt;
                return DraftPlace{place.partition, 0, 0};
            case DraftLevel::Medium:
                if (draft.partitions.empty() || draft.partitions[0].volumes.empty()) return std::nullopt;
                return DraftPlace{};
            case DraftLevel::Outside: break;
        }
        if (at == &entry) break;
    }
    return std::nullopt;
}

std::string shortSizeText(uint64_t bytes) {
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    double value = double(bytes) / 1024;
    size_t unit = 0;
    while (value * 10 + 0.5 >= 1024 * 10 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    // Tenths by integers: the text is the same whatever the user's locale.
    const uint64_t tenths = uint64_t(value * 10 + 0.5);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + units[unit];
}

std::string freeSpaceText(const NewMediumDraft& draft, std::optional<size_t> partition) {
    const Outcome<std::vector<PartitionSpace>> space = spaceOf(draft);
    if (!space.ok() || (partition && *partition >= space.value.size())) return "";
    uint64_t total = 0, used = 0;
    for (size_t i = 0; i < space.value.size(); ++i)
        if (!partition || i == *partition) {
            total += space.value[i].totalBytes;
            used += std::min(space.value[i].usedBytes, space.value[i].totalBytes);
        }
    std::string text = "Free: " + shortSizeText(total - used) + " of " + shortSizeText(total);
    // A disk of no size given is made just large enough: it grows with what it holds.
    if (draft.kind == DraftKind::Disk && !draft.sizeBytes) text += " (the disk grows as it is filled)";
    return text;
}

}  // namespace zeth
