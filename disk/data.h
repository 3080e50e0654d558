// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "disk/element.h"
#include "image/data_image.h"

namespace zeth {

// What a partition's entry table says an entry is; archive files have no table entry.
enum EntryClass { EntryData = 0, EntryDirectory = 1, EntryFile = 2, NoTableEntry = 3 };

// An element whose bytes are one entry of a partition's file system (or, for archives,
// one stored file). Elements without a recognised role stay plain data ("unknown data").
class YamahaAxkData : public YamahaAxkElement {
public:
    static constexpr int NoRecord = 0x666;

    explicit YamahaAxkData(YamahaAxkPartition* partition);
    YamahaAxkData(FileImageBase* source, uint64_t baseOffset);
    YamahaAxkData(const YamahaAxkData& other);
    ~YamahaAxkData() override = default;

    uint64_t dataOffset() override;
    void clear() override;
    void print(FILE* stream, bool detailed, unsigned indent) override;
    FileImageBase* source() override { return image.get(); }
    int kind() override { return KindData; }
    const char* name() override { return nameBuffer; }
    // The name its directory record (or its archive entry, or its header) gives it; reads nothing.
    const char* recordName() const { return nameBuffer; }
    uint64_t startOffset() override { return 0; }
    uint64_t dataLength() override { return image->length; }
    uint64_t displaySize() override { return image->length; }
    YamahaAxkData* asData() override { return this; }

    std::unique_ptr<YamahaAxkDataImage> image;
    YamahaAxkPartition* partition = nullptr;
    EntryClass entryClass = NoTableEntry;
    int recordKind = NoRecord;      // kind byte of the directory record that lists it
    uint16_t attributes = 0;        // 7 marks a volume directory
    uint64_t entryOffset = ~uint64_t(0);
    char nameBuffer[17] = {};
    YamahaAxkDirectory* parentDirectory = nullptr;
    bool inTable = false;
    uint32_t index = ~uint32_t(0);
    uint32_t parentIndex = ~uint32_t(0);

private:
    void resetDataFields();
};

// What hard disks give every waveform's header; floppies give it a shorter one.
constexpr uint32_t HardDiskWaveformHeaderLength = 512;

class YamahaAxkFile : public YamahaAxkData {
public:
    explicit YamahaAxkFile(YamahaAxkPartition* partition);
    YamahaAxkFile(FileImageBase* source, uint64_t baseOffset);
    YamahaAxkFile(const YamahaAxkFile& other) = default;

    void clear() override;
    void print(FILE* stream, bool detailed, unsigned indent) override;
    int kind() override { return KindFile; }
    int fileType() override { return typeCode; }
    uint64_t displaySize() override { return dataLength(); }
    YamahaAxkFile* asFile() override { return this; }

    // Reads the file's contents; a plain file has none it knows how to read, so it raises.
    virtual int load();
    // Checks the common sampler file header once and takes the type, name and corrupt flag.
    void readFileHeader();
    // The file as the user's sentences name it, by its record: "Sample 'Pad L'".
    std::string describe() const;

    int typeCode = NoFileType;
    bool headerRead = false;
    LoadGuard loadState;  // of the contents load() reads
    YamahaAxkVolume* volume = nullptr;
    bool corrupt = false;  // the header's stated sizes disagree with the data length
    // Bytes before the file's data: 48, or a waveform's own (see readFileHeader).
    uint32_t headerLength = HardDiskWaveformHeaderLength;

protected:
    // Runs `read` as the file's load, once (see LoadGuard).
    void loadContent(const std::function<void()>& read);
    // The line every file prints in the detailed outline.
    void printDetailedLine(FILE* stream, unsigned indent);
    // Starts a typed file's outline line: in the detailed outline writes the file line and
    // returns false; otherwise loads the file, writes the indent, puts its size text in
    // `size` and returns true, leaving the rest of the line to the caller.
    bool beginSummaryLine(FILE* stream, bool detailed, unsigned indent, char (&size)[32]);

private:
    void resetFileFields();
};

class YamahaAxkDirectory : public YamahaAxkData {
public:
    explicit YamahaAxkDirectory(YamahaAxkPartition* partition);

    void clear() override;
    void print(FILE* stream, bool detailed, unsigned indent) override;
    int kind() override { return KindDirectory; }
    uint64_t displaySize() override;
    YamahaAxkDirectory* asDirectory() override { return this; }

    // Reads the directory's 32-byte records once: names and links its children.
    void loadDirectory();
    size_t childCount();
    YamahaAxkData* child(size_t i);

    std::vector<YamahaAxkData*> children;  // in record order, owned by the partition
    // The names of child records that could not be read (a kind no record has): each costs
    // only the file it lists.
    std::vector<std::string> damagedRecords;
    LoadGuard loadState;

private:
    void readRecords();
    void addChild(unsigned recordKind, uint32_t childIndex, const char* recordName);

    // The walk that last entered this directory (see DirectoryWalk).
    uint64_t lastWalk = 0;
    friend class DirectoryWalk;
};

// Entering a directory while walking a tree of directories (sizes, outlines). A directory
// met twice in one walk raises the unexpected error: its records list an ancestor (a cycle)
// or a directory listed elsewhere too, which could make a walk endless or exponential.
class DirectoryWalk {
public:
    explicit DirectoryWalk(YamahaAxkDirectory& directory);
    ~DirectoryWalk();
    DirectoryWalk(const DirectoryWalk&) = delete;
    DirectoryWalk& operator=(const DirectoryWalk&) = delete;
};

}  // namespace zeth
