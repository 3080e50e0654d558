// SPDX-License-Identifier: MIT
#include "disk/partition.h"

#include <algorithm>
#include <cstring>

#include "disk/disk.h"
#include "disk/file_typing.h"
#include "disk/volume.h"
#include "image/size_text.h"
#include "image/unexpected_error.h"

namespace zeth {

namespace {

constexpr uint64_t BlockBytes = 1024;
constexpr unsigned WindowWords = YamahaAxkPartition::EntrySize / 2;
constexpr uint16_t VolumeAttributes = 7;


uint32_t wordPair(const uint16_t* window, unsigned first) {
    return (uint32_t(window[first]) << 16) | window[first + 1];
}

// Offset of a block counted from the partition start; a partition reaches up to 4 TiB.
uint64_t blockOffset(uint64_t partitionStart, uint32_t block) {
    return partitionStart + uint64_t(block) * BlockBytes;
}

}  // namespace

YamahaAxkPartition::YamahaAxkPartition(YamahaAxkDisk* owner) : disk(owner) {
    if (!owner || !owner->image) raiseUnexpectedError();
    diskSource = owner->image.get();
    clear();
}

YamahaAxkPartition::~YamahaAxkPartition() { clear(); }

void YamahaAxkPartition::clear() {
    start = size = 0;
    forgetContents();
    loadState.reset();
    damage = PartitionDamage::None;
}

void YamahaAxkPartition::forgetContents() {
    tableStart = tableEnd = 0;
    copyName(nameBuffer, UnknownName);
    volumes.clear();
    entriesByIndex.clear();
    unreadableEntries.clear();
    root = nullptr;
    files.clear();
    directories.clear();
    dataEntries.clear();
    volumesFound = false;
}

void YamahaAxkPartition::noteUnreadable(YamahaAxkData* element) {
    if (std::find(unreadableEntries.begin(), unreadableEntries.end(), element) == unreadableEntries.end())
        unreadableEntries.push_back(element);
}

const char* YamahaAxkPartition::name() {
    loadPartition();
    return nameBuffer;
}

// Damage in the header, the table or the root directory stops the whole load; a damaged file
// or directory below the root costs only itself (see unreadableEntries). A load that failed
// keeps nothing it read and fails again, at the same step, when asked again.
void YamahaAxkPartition::loadPartition() {
    loadState.run([&] { readFileSystem(); }, [&] { return quotedName("Partition", nameBuffer); });
}

void YamahaAxkPartition::readFileSystem() {
    try {
        damage = PartitionDamage::Header;
        readHeader();
        damage = PartitionDamage::EntryTable;
        scanEntryTable();
        typeFiles();
        damage = PartitionDamage::RootDirectory;
        findRoot();
        findVolumes();
    } catch (...) {
        forgetContents();  // nothing half-read stays reachable
        throw;
    }
    damage = PartitionDamage::None;
}

void YamahaAxkPartition::readHeader() {
    FileImageBase& disk = *diskSource;
    char magic[12];
    disk.seek(start, SeekSet);
    if (disk.read(magic, 12, 1) != 12 || std::memcmp(magic, DiskMagic, 12) != 0) raiseUnexpectedError();
    char name[17] = {};
    disk.seek(start + 64, SeekSet);
    disk.read(name, 16, 1);
    copyName(nameBuffer, name);
    disk.seek(start + 144, SeekSet);
    if (uint64_t(readU32(disk)) != size / BlockBytes) raiseUnexpectedError();
    disk.seek(start + 164, SeekSet);
    uint32_t firstBlock = readU32(disk);
    uint32_t endBlock = readU32(disk);
    tableStart = blockOffset(start, firstBlock);
    tableEnd = blockOffset(start, endBlock);
}

// Entries are found by their tag wherever they lie on a 2-byte boundary: the table is read
// as 16-bit words through a window of the last 36 words.
void YamahaAxkPartition::scanEntryTable() {
    FileImageBase& disk = *diskSource;
    uint16_t window[WindowWords] = {};
    disk.seek(tableStart, SeekSet);
    uint32_t index = 0;
    uint64_t lastEntryEnd = tableStart;
    while (disk.tell() < tableEnd) {
        uint64_t before = disk.tell();
        uint16_t word = readU16(disk);
        // The end of the medium: the position no longer moves, so the table ends here.
        if (disk.tell() == before) break;
        std::memmove(window, window + 1, sizeof window - sizeof window[0]);
        window[WindowWords - 1] = word;
        uint32_t tag = wordPair(window, 33);
        if (tag != TagData && tag != TagDirectory && tag != TagFile && tag != TagFileAlt) continue;
        // Fields like block 0x9400 look like tags; a match overlapping the last entry or the table start is none.
        if (disk.tell() < lastEntryEnd + EntrySize) continue;
        lastEntryEnd = disk.tell();
        addEntry(window, lastEntryEnd - EntrySize, index++);
    }
    for (auto& directory : directories)
        if (!readsIntact([&] { directory->image->loadExtents(); })) noteUnreadable(directory.get());
    for (auto& file : files)
        if (!readsIntact([&] { file->image->loadExtents(); })) noteUnreadable(file.get());
}

void YamahaAxkPartition::addEntry(const uint16_t* window, uint64_t entryOffset, uint32_t index) {
    uint32_t tag = wordPair(window, 33);
    std::unique_ptr<YamahaAxkData> element;
    EntryClass entryClass = EntryData;
    if (tag == TagDirectory) {
        element = std::make_unique<YamahaAxkDirectory>(this);
        entryClass = EntryDirectory;
    } else if (tag == TagFile || tag == TagFileAlt) {
        element = std::make_unique<YamahaAxkFile>(this);
        entryClass = EntryFile;
    } else {
        element = std::make_unique<YamahaAxkData>(this);
    }
    element->inTable = true;
    element->entryOffset = entryOffset;
    element->entryClass = entryClass;
    element->attributes = window[35];
    element->index = index;
    YamahaAxkDataImage& image = *element->image;
    image.extentCount = window[0];
    image.auxTotal = wordPair(window, 1);
    image.length = wordPair(window, 3);
    unsigned inlineExtents = image.extentCount < 4 ? image.extentCount : 4;
    for (unsigned k = 0; k < inlineExtents; ++k) {
        Extent extent;
        extent.offset = blockOffset(start, wordPair(window, 5 + 6 * k));
        extent.auxSize = wordPair(window, 7 + 6 * k);
        extent.length = wordPair(window, 9 + 6 * k);
        image.extents.push_back(extent);
    }

    if (entriesByIndex.count(index)) raiseUnexpectedError();
    entriesByIndex[index] = element.get();
    if (entryClass == EntryDirectory)
        directories.emplace_back(static_cast<YamahaAxkDirectory*>(element.release()));
    else if (entryClass == EntryFile)
        files.emplace_back(static_cast<YamahaAxkFile*>(element.release()));
    else
        dataEntries.push_back(std::move(element));
}

// Every header is read before any file is replaced. A file whose header cannot be read stays
// a plain file of no type.
void YamahaAxkPartition::typeFiles() {
    for (auto& file : files) {
        if (readsIntact([&] { file->readFileHeader(); })) continue;
        file->typeCode = NoFileType;
        noteUnreadable(file.get());
    }
    for (auto& file : files) {
        if (!file->headerRead) continue;
        std::unique_ptr<YamahaAxkFile> typed = createTypedFile(*file);
        entriesByIndex[file->index] = typed.get();
        file = std::move(typed);
    }
}

// Only the root must be read whole; another damaged directory costs what it lists.
void YamahaAxkPartition::findRoot() {
    for (auto& directory : directories)
        if (!readsIntact([&] { directory->loadDirectory(); })) noteUnreadable(directory.get());
    if (directories.empty()) raiseUnexpectedError();
    YamahaAxkDirectory* first = directories.front().get();
    if (!first->loadState.isLoaded() || first->parentIndex != first->index) raiseUnexpectedError();
    root = first;
    copyName(root->nameBuffer, "<ROOT>");
}

void YamahaAxkPartition::findVolumes() {
    if (volumesFound) return;
    if (!root) raiseUnexpectedError();
    for (YamahaAxkData* child : root->children) {
        if (child->entryClass != EntryDirectory) continue;
        YamahaAxkDirectory* volumeDirectory = child->asDirectory();
        if (!volumeDirectory || child->attributes != VolumeAttributes) raiseUnexpectedError();
        volumes.push_back(std::make_unique<YamahaAxkVolume>(volumeDirectory));
        YamahaAxkVolume* volume = volumes.back().get();
        // A file no readable directory lists belongs to no volume.
        for (auto& file : files) {
            if (file->parentDirectory && file->parentDirectory->parentDirectory == volumeDirectory)
                file->volume = volume;
        }
    }
    volumesFound = true;
}

YamahaAxkData* YamahaAxkPartition::entryByIndex(uint32_t index) {
    auto found = entriesByIndex.find(index);
    return found == entriesByIndex.end() ? nullptr : found->second;
}

YamahaAxkData* YamahaAxkPartition::addUnlistedRecord(std::unique_ptr<YamahaAxkData> element) {
    dataEntries.push_back(std::move(element));
    return dataEntries.back().get();
}

size_t YamahaAxkPartition::directoryCount() {
    loadPartition();
    return directories.size();
}

YamahaAxkDirectory* YamahaAxkPartition::directory(size_t i) {
    loadPartition();
    return i < directories.size() ? directories[i].get() : nullptr;
}

size_t YamahaAxkPartition::fileCount() {
    loadPartition();
    return files.size();
}

YamahaAxkFile* YamahaAxkPartition::file(size_t i) {
    loadPartition();
    return i < files.size() ? files[i].get() : nullptr;
}

size_t YamahaAxkPartition::volumeCount() {
    loadPartition();
    return volumes.size();
}

YamahaAxkVolume* YamahaAxkPartition::volume(size_t i) {
    loadPartition();
    return i < volumes.size() ? volumes[i].get() : nullptr;
}

YamahaAxkDirectory* YamahaAxkPartition::rootDirectory() {
    loadPartition();
    return root;
}

void YamahaAxkPartition::print(FILE* stream, bool detailed, unsigned indent) {
    loadPartition();
    char sizeText[32];
    formatSize(size, sizeText);
    printIndent(stream, indent);
    if (detailed) {
        fprintf(stream, "-> '%s' (%s, %lu Directory(ies), %lu File(s))\n", nameBuffer, sizeText,
                (unsigned long)directories.size(), (unsigned long)files.size());
        root->print(stream, detailed, indent + 5);
    } else {
        fprintf(stream, "-> '%s' (%s, %lu Volume(s))\n", nameBuffer, sizeText, (unsigned long)volumes.size());
        for (auto& volume : volumes) volume->print(stream, false, indent + 5);
    }
    fprintf(stream, "\n");
}

}  // namespace zeth
