// SPDX-License-Identifier: MIT
#include "disk/data.h"

#include <cstring>

#include "disk/partition.h"
#include "image/size_text.h"
#include "image/unexpected_error.h"

namespace zeth {

namespace {

constexpr char FileMagicPrefix[] = "FSFSDEV3SPLX";

struct FileMagic {
    const char* letters;
    int typeCode;
};

// In the order the header is compared with them.
constexpr FileMagic FileMagics[] = {
    {"SMPL", FileTypeWaveform}, {"SBNK", FileTypeSample},  {"SBAC", FileTypeSamplebank},
    {"PROG", FileTypeProgram},  {"SEQU", FileTypeSequence},
};

constexpr uint32_t CommonHeaderLength = 48;
constexpr uint64_t HeaderLengthOffset = 16;
// The shortest waveform header that holds what is read from it (the rate at 40, the name at 50).
constexpr uint32_t ShortestWaveformHeader = 66;

// A waveform's header states its own length in the word at 16 (512 on hard disks, 204 on
// floppies). A word no header could have is taken for the hard disks' 512.
uint32_t waveformHeaderLength(uint32_t stated) {
    return stated >= ShortestWaveformHeader && stated <= HardDiskWaveformHeaderLength ? stated
                                                                                    : HardDiskWaveformHeaderLength;
}


}  // namespace

// ---- YamahaAxkData ----

YamahaAxkData::YamahaAxkData(YamahaAxkPartition* partition)
    : image(std::make_unique<YamahaAxkDataImage>(partition->diskSource, partition->start)),
      partition(partition) {
    resetDataFields();
}

YamahaAxkData::YamahaAxkData(FileImageBase* source, uint64_t baseOffset)
    : image(std::make_unique<YamahaAxkDataImage>(source, baseOffset)) {
    resetDataFields();
}

YamahaAxkData::YamahaAxkData(const YamahaAxkData& other)
    : YamahaAxkElement(other),
      image(std::make_unique<YamahaAxkDataImage>(*other.image)),
      partition(other.partition),
      entryClass(other.entryClass),
      recordKind(other.recordKind),
      attributes(other.attributes),
      entryOffset(other.entryOffset),
      parentDirectory(other.parentDirectory),
      inTable(other.inTable),
      index(other.index),
      parentIndex(other.parentIndex) {
    std::memcpy(nameBuffer, other.nameBuffer, sizeof nameBuffer);
}

void YamahaAxkData::resetDataFields() {
    entryClass = NoTableEntry;
    recordKind = NoRecord;
    attributes = 0;
    entryOffset = ~uint64_t(0);
    copyName(nameBuffer, UnknownName);
    parentDirectory = nullptr;
    inTable = false;
    index = ~uint32_t(0);
    parentIndex = ~uint32_t(0);
}

void YamahaAxkData::clear() { resetDataFields(); }

uint64_t YamahaAxkData::dataOffset() {
    image->loadExtents();
    if (image->extents.empty()) raiseUnexpectedError();
    return image->extents.front().offset;
}

void YamahaAxkData::print(FILE* stream, bool detailed, unsigned indent) {
    char size[32];
    formatSize(dataLength(), size);
    printIndent(stream, indent);
    if (detailed)
        fprintf(stream, "-> 0x%02lx: '%s' (unknown data, %s)\n", (unsigned long)index, name(), size);
    else
        fprintf(stream, "-> '%s' (unknown data, %s)\n", name(), size);
}

// ---- YamahaAxkFile ----

YamahaAxkFile::YamahaAxkFile(YamahaAxkPartition* partition) : YamahaAxkData(partition) {}

YamahaAxkFile::YamahaAxkFile(FileImageBase* source, uint64_t baseOffset) : YamahaAxkData(source, baseOffset) {}

void YamahaAxkFile::resetFileFields() {
    typeCode = NoFileType;
    headerRead = false;
    loadState.reset();
    volume = nullptr;
    corrupt = false;
}

void YamahaAxkFile::clear() { resetFileFields(); }

int YamahaAxkFile::load() { raiseUnexpectedError(); }

namespace {

const char* typeWord(int typeCode) {
    switch (typeCode) {
        case FileTypeWaveform: return "Waveform";
        case FileTypeSample: return "Sample";
        case FileTypeSamplebank: return "Samplebank";
        case FileTypeSequence: return "Sequence";
        case FileTypeProgram: return "Program";
        default: return "File";
    }
}

}  // namespace

std::string YamahaAxkFile::describe() const { return quotedName(typeWord(typeCode), nameBuffer); }

void YamahaAxkFile::loadContent(const std::function<void()>& read) {
    loadState.run(read, [&] { return describe(); });
}

void YamahaAxkFile::readFileHeader() {
    if (headerRead) return;
    FileImageBase& data = *source();
    char magic[16];
    data.seek(0, SeekSet);
    if (data.read(magic, 16, 1) != 16) raiseUnexpectedError();
    typeCode = NoFileType;
    for (const FileMagic& candidate : FileMagics) {
        if (std::memcmp(magic, FileMagicPrefix, 12) == 0 && std::memcmp(magic + 12, candidate.letters, 4) == 0)
            typeCode = candidate.typeCode;
    }
    if (typeCode == NoFileType) raiseUnexpectedError();

    headerLength = CommonHeaderLength;
    if (typeCode == FileTypeWaveform) {
        data.seek(HeaderLengthOffset, SeekSet);
        headerLength = waveformHeaderLength(readU32(data));
    }
    data.seek(24, SeekSet);
    uint64_t firstSize = readU32(data);
    uint64_t secondSize = readU32(data);
    if (firstSize + headerLength != dataLength() && secondSize + headerLength != dataLength()) corrupt = true;

    data.seek(48, SeekSet);
    if (readU8(data) != typeCode) raiseUnexpectedError();
    readU8(data);
    char name[17] = {};
    data.read(name, 16, 1);
    copyName(nameBuffer, name);
    headerRead = true;
}

void YamahaAxkFile::printDetailedLine(FILE* stream, unsigned indent) {
    readFileHeader();
    char size[32];
    formatSize(dataLength(), size);
    printIndent(stream, indent);
    fprintf(stream, "-> 0x%02lx: '%s' (file, %s)\n", (unsigned long)index, nameBuffer, size);
}

bool YamahaAxkFile::beginSummaryLine(FILE* stream, bool detailed, unsigned indent, char (&size)[32]) {
    if (detailed) {
        printDetailedLine(stream, indent);
        return false;
    }
    load();
    formatSize(dataLength(), size);
    printIndent(stream, indent);
    return true;
}

void YamahaAxkFile::print(FILE* stream, bool detailed, unsigned indent) {
    if (detailed) {
        printDetailedLine(stream, indent);
        return;
    }
    readFileHeader();
    char size[32];
    formatSize(dataLength(), size);
    printIndent(stream, indent);
    fprintf(stream, "-> '%s' (unknown file, %s)\n", name(), size);
}

// ---- YamahaAxkDirectory ----

YamahaAxkDirectory::YamahaAxkDirectory(YamahaAxkPartition* partition) : YamahaAxkData(partition) {}

void YamahaAxkDirectory::clear() {
    children.clear();
    damagedRecords.clear();
    loadState.reset();
}

size_t YamahaAxkDirectory::childCount() {
    loadDirectory();
    return children.size();
}

YamahaAxkData* YamahaAxkDirectory::child(size_t i) {
    loadDirectory();
    return i < children.size() ? children[i] : nullptr;
}

uint64_t YamahaAxkDirectory::displaySize() {
    loadDirectory();
    DirectoryWalk walk(*this);
    uint64_t total = 0;
    for (YamahaAxkData* element : children) total += element->displaySize();
    return total;
}

void YamahaAxkDirectory::print(FILE* stream, bool detailed, unsigned indent) {
    loadDirectory();
    DirectoryWalk walk(*this);
    char size[32];
    formatSize(dataLength(), size);
    printIndent(stream, indent);
    if (detailed)
        fprintf(stream, "-> 0x%02lx: '%s' (directory, %lu children, %s)\n", (unsigned long)index, name(),
                (unsigned long)children.size(), size);
    else
        fprintf(stream, "-> '%s' (%s)\n", name(), size);
    for (YamahaAxkData* element : children) element->print(stream, detailed, indent + 5);
}

namespace {

enum RecordKind { RecordSelf = 2, RecordParent = 3 };
constexpr size_t SamplerNameBytes = 16;

bool isChildRecordKind(unsigned kind) { return kind == 5 || kind == 9 || kind == 10 || kind == 17; }

struct DirectoryRecord {
    unsigned kind = 0;
    uint32_t index = 0;
    unsigned flags = 0;
    char name[25] = {};
};

DirectoryRecord readRecord(FileImageBase& data) {
    DirectoryRecord record;
    uint32_t tag = readU32(data);
    if ((tag >> 8) != 0x002000) raiseUnexpectedError();
    record.kind = tag & 0xFF;
    uint32_t word = readU32(data);
    record.index = word & 0xFFFFFF;
    record.flags = word >> 24;
    data.read(record.name, 24, 1);
    return record;
}

}  // namespace

void YamahaAxkDirectory::loadDirectory() {
    loadState.run([&] { readRecords(); }, [&] { return quotedName("Directory", nameBuffer); });
}

// The first two records name the directory itself and its parent; a child record of a kind
// no record has costs only the file it lists.
void YamahaAxkDirectory::readRecords() {
    if (!partition) raiseUnexpectedError();
    children.clear();
    damagedRecords.clear();
    FileImageBase& data = *source();
    // A directory without data has no records; seeking into it would be refused.
    if (data.size() > 0) data.seek(0, SeekSet);
    unsigned recordNumber = 0;
    while (data.size() > 0 && data.tell() < data.size()) {
        DirectoryRecord record = readRecord(data);
        if (record.kind == RecordSelf) {
            if (recordNumber != 0 || record.index != index) raiseUnexpectedError();
        } else if (record.kind == RecordParent) {
            if (recordNumber != 1) raiseUnexpectedError();
            parentIndex = record.index;
            YamahaAxkData* parent = partition->entryByIndex(record.index);
            if (!parent) raiseUnexpectedError();
            parentDirectory = parent->asDirectory();
        } else if (recordNumber < 2) {
            raiseUnexpectedError();
        } else if (record.flags != 0) {
            // a record the sampler skips
        } else if (!isChildRecordKind(record.kind)) {
            damagedRecords.emplace_back(record.name, strnlen(record.name, SamplerNameBytes));
        } else {
            addChild(record.kind, record.index, record.name);
        }
        ++recordNumber;
    }
}

void YamahaAxkDirectory::addChild(unsigned recordKind, uint32_t childIndex, const char* recordName) {
    YamahaAxkData* element = partition->entryByIndex(childIndex);
    if (element)
        element->inTable = true;
    else
        element = partition->addUnlistedRecord(std::make_unique<YamahaAxkData>(partition));
    element->index = childIndex;
    element->recordKind = recordKind;
    element->parentIndex = index;
    copyName(element->nameBuffer, recordName);
    element->parentDirectory = this;
    children.push_back(element);
}

// ---- DirectoryWalk ----

namespace {
thread_local unsigned walkDepth = 0;
thread_local uint64_t currentWalk = 0;
}  // namespace

DirectoryWalk::DirectoryWalk(YamahaAxkDirectory& directory) {
    if (walkDepth == 0) ++currentWalk;
    if (directory.lastWalk == currentWalk) raiseUnexpectedError();
    directory.lastWalk = currentWalk;
    ++walkDepth;
}

DirectoryWalk::~DirectoryWalk() { --walkDepth; }

}  // namespace zeth
