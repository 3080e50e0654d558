// SPDX-License-Identifier: MIT
#include "browse/damage_notice.h"

#include <cinttypes>
#include <cstdio>

#include "archive/tovra_volume.h"
#include "content/program.h"
#include "content/samplebank.h"
#include "disk/disk.h"
#include "disk/partition.h"
#include "disk/volume.h"
#include "image/size_text.h"
#include "image/unexpected_error.h"

namespace zeth {

namespace {

YamahaAxkElement* elementOf(const BrowseNode& node) {
    return node.nodeKind == NodeElement ? node.element : nullptr;
}

const char* partitionDamageReason(YamahaAxkPartition& partition) {
    const uint64_t imageSize = partition.diskSource->size();
    if (partition.start >= imageSize) return "it lies beyond the end of the image, which is truncated";
    // A cut through the partition explains its damage better than what the cut broke.
    if (partition.damage != PartitionDamage::None && partition.size > imageSize - partition.start)
        return "it runs past the end of the image, which is truncated";
    switch (partition.damage) {
        case PartitionDamage::Header: return "its header is damaged";
        case PartitionDamage::EntryTable: return "its table of entries is damaged";
        case PartitionDamage::RootDirectory: return "its directory is damaged";
        case PartitionDamage::None: break;
    }
    return "its data is damaged";
}

std::string quotedList(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) text += (i ? ", '" : "'") + names[i] + "'";
    return text;
}

// "the file 'A' is damaged", "the files 'A', 'B' are damaged", empty for none.
std::string damagedFiles(const std::vector<std::string>& names) {
    if (names.empty()) return "";
    return (names.size() == 1 ? "the file " : "the files ") + quotedList(names) +
           (names.size() == 1 ? " is damaged" : " are damaged");
}

// What the volume's catalogue left out, in `category` only when one is given.
std::string missingParts(const YamahaAxkVolume& volume, const std::string& category = "") {
    std::vector<std::string> parts;
    for (const std::string& unreadable : volume.unreadableCategories)
        if (category.empty() || category == unreadable) parts.push_back("the " + unreadable + " directory is damaged");
    std::vector<std::string> files;
    for (const UnreadableFile& file : volume.unreadableFiles)
        if (category.empty() || category == file.category) files.push_back(file.name);
    if (!files.empty()) parts.push_back(damagedFiles(files));
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) text += (i ? "; " : "") + parts[i];
    return text;
}

std::string volumeDescription(YamahaAxkVolume& volume) {
    if (volume.volumeOrigin() == VolumeFromArchive) return "the archive";
    return "volume '" + std::string(volume.loadState.isLoaded() ? volume.name() : "???") + "'";
}

std::string volumeNotice(const BrowseNode& node, YamahaAxkVolume& volume) {
    const bool archive = volume.volumeOrigin() == VolumeFromArchive;
    if (node.damaged) {
        if (!volume.loadState.failure().empty()) return volume.loadState.failure();
        return archive ? "The archive's volume could not be read: its entry table is damaged"
                       : "Volume " + node.label.substr(node.label.find('\'')) + " could not be read: its directory is damaged";
    }
    if (!volume.loadState.isLoaded()) return "";
    const std::string missing = missingParts(volume);
    return missing.empty() ? "" : "Not all of " + volumeDescription(volume) + " could be read: " + missing;
}

// A category folder below a volume: the category whose files it lists.
const char* folderCategory(const std::string& label) {
    static const struct {
        const char* label;
        const char* category;
    } folders[] = {{"Programs", "PROG"}, {"Samplebanks", "SBAC"}, {"Samples", "SBNK"},
                   {"Waveforms", "SMPL"}, {"Sequences", "SEQU"}};
    for (const auto& folder : folders)
        if (label == folder.label) return folder.category;
    return nullptr;
}

std::string folderNotice(const BrowseNode& node) {
    YamahaAxkElement* parent = node.parentNode ? elementOf(*node.parentNode) : nullptr;
    YamahaAxkVolume* volume = parent ? parent->asVolume() : nullptr;
    const char* category = folderCategory(node.label);
    if (!volume || !category || !volume->loadState.isLoaded()) return "";
    const std::string missing = missingParts(*volume, category);
    return missing.empty() ? "" : "Not all of the " + node.label + " could be read: " + missing;
}

// The archive's information text: its volume is the text node's sibling.
std::string textNotice(const BrowseNode& node) {
    if (!node.parentNode) return "";
    for (const auto& sibling : node.parentNode->childNodes) {
        YamahaAxkElement* element = elementOf(*sibling);
        YamahaAxkVolume* volume = element ? element->asVolume() : nullptr;
        auto* archive = dynamic_cast<YamahaAxkTovraVolume*>(volume);
        if (archive && archive->infoTextUnreadable)
            return "The archive's information text could not be read: its length points outside the archive";
    }
    return "";
}

// Volumes whose records in the root directory could not be read.
std::string lostVolumesNotice(const BrowseNode& node, YamahaAxkPartition& partition) {
    if (!partition.loadState.isLoaded() || !partition.root || partition.root->damagedRecords.empty()) return "";
    const std::vector<std::string>& names = partition.root->damagedRecords;
    return std::string("Not all of partition ") + (node.partitionLetter ? node.partitionLetter : '?') +
           " could be read: " + (names.size() == 1 ? "the volume " : "the volumes ") + quotedList(names) +
           (names.size() == 1 ? " is damaged" : " are damaged");
}

// "the sample 'A' is damaged; the samplebanks 'B', 'C' are damaged", empty for none.
std::string damagedMembersText(const std::vector<DamagedMember>& members) {
    std::string text;
    for (FileTypeCode type : {FileTypeSamplebank, FileTypeSample}) {
        std::vector<std::string> names;
        for (const DamagedMember& member : members)
            if (member.type == type) names.push_back(member.name);
        if (names.empty()) continue;
        const char* word = type == FileTypeSample ? "sample" : "samplebank";
        const bool one = names.size() == 1;
        text += std::string(text.empty() ? "" : "; ") + "the " + word + (one ? " " : "s ") + quotedList(names) +
                (one ? " is damaged" : " are damaged");
    }
    return text;
}

// A samplebank or program read but for members that could not be.
std::string membersNotice(const BrowseNode& node, YamahaAxkFile& file) {
    const std::string missing = damagedMembers(file);
    if (missing.empty()) return "";
    return std::string("Not all of ") + (file.asProgram() ? "program" : "samplebank") + " '" + node.label +
           "' could be read: " + missing;
}

std::string fileNotice(const BrowseNode& node, YamahaAxkFile& file) {
    if (!node.damaged) return membersNotice(node, file);
    if (!file.loadState.failure().empty()) return file.loadState.failure();
    return "'" + node.label + "' could not be read: its data is damaged or not in the expected format";
}

std::string elementNotice(const BrowseNode& node, YamahaAxkElement& element) {
    if (YamahaAxkDisk* disk = element.asDisk()) {
        if (node.damaged) return "The disk could not be read: its partition table is damaged";
        return truncationNotice(*disk);
    }
    if (YamahaAxkPartition* partition = element.asPartition()) {
        if (!node.damaged) return lostVolumesNotice(node, *partition);
        return std::string("Partition ") + (node.partitionLetter ? node.partitionLetter : '?') +
               " could not be read: " + partitionDamageReason(*partition);
    }
    if (YamahaAxkVolume* volume = element.asVolume()) return volumeNotice(node, *volume);
    if (YamahaAxkFile* file = element.asFile()) return fileNotice(node, *file);
    if (!node.damaged) return "";
    return "'" + node.label + "' could not be read: its data is damaged or not in the expected format";
}

}  // namespace

std::string damagedMembers(YamahaAxkFile& file) {
    if (!file.loadState.isLoaded()) return "";
    if (YamahaAxkSamplebank* samplebank = file.asSamplebank()) return damagedMembersText(samplebank->damagedMembers);
    if (YamahaAxkProgram* program = file.asProgram()) return damagedMembersText(program->damagedMembers);
    return "";
}

std::string describeDamage(const BrowseNode& node) {
    if (YamahaAxkElement* element = elementOf(node)) return elementNotice(node, *element);
    if (node.nodeKind == NodeText) return textNotice(node);
    return folderNotice(node);
}

void noteDamage(BrowseNode& node) { node.damageNotice = describeDamage(node); }

bool prepareNodeNotingDamage(BrowseNode& node) {
    const bool prepared = readsIntact([&] { prepareNode(node); });
    if (!prepared) node.damaged = node.grey = true;
    noteDamage(node);
    return prepared;
}

std::string truncationNotice(YamahaAxkDisk& disk) {
    // Known once the partition table has been read, which this does not do itself.
    if (disk.asFloppy() || !disk.partitionTable.isLoaded()) return "";
    const uint64_t expected = disk.diskBytes;
    const uint64_t actual = disk.source()->size();
    if (actual >= expected) return "";
    char missing[32];
    formatSize(expected - actual, missing);
    char counts[80];
    std::snprintf(counts, sizeof counts, " (%" PRIu64 " of %" PRIu64 " bytes)", actual, expected);
    return std::string("The image is truncated: it ends ") + missing + " before the end of the disk" + counts;
}

std::string archiveDamagedMessage(const std::string& path) {
    return "The archive '" + fileNamePart(path) + "' could not be read: its entry table is damaged";
}

std::string notAnArchiveMessage(const std::string& path) {
    return "File '" + path + "' is not a volume archive";
}

}  // namespace zeth
