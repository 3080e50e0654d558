// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "disk/data.h"

namespace zeth {

class YamahaAxkDisk;

// The step of the partition load that found the damage which stopped it.
enum class PartitionDamage { None, Header, EntryTable, RootDirectory };

// One partition of a sampler disk: its header, the table of 72-byte entries that
// describes every directory and file with its extents, the root and the volumes.
class YamahaAxkPartition : public YamahaAxkElement {
public:
    static constexpr uint32_t EntrySize = 72;
    static constexpr uint32_t TagData = 0x94000000u;
    static constexpr uint32_t TagDirectory = 0x94646972u;
    static constexpr uint32_t TagFile = 0x9E000000u;
    static constexpr uint32_t TagFileAlt = 0xBE000000u;

    explicit YamahaAxkPartition(YamahaAxkDisk* disk);
    ~YamahaAxkPartition() override;

    void loadPartition();
    size_t directoryCount();
    YamahaAxkDirectory* directory(size_t i);
    size_t fileCount();
    YamahaAxkFile* file(size_t i);
    size_t volumeCount();
    YamahaAxkVolume* volume(size_t i);
    YamahaAxkDirectory* rootDirectory();

    // The element with table entry `index`, or null; does not load the partition.
    YamahaAxkData* entryByIndex(uint32_t index);
    // Keeps an element created for a directory record that names no table entry.
    YamahaAxkData* addUnlistedRecord(std::unique_ptr<YamahaAxkData> element);

    uint64_t dataOffset() override { return start; }
    void clear() override;
    void print(FILE* stream, bool detailed, unsigned indent) override;
    FileImageBase* source() override { return diskSource; }
    int kind() override { return KindPartition; }
    const char* name() override;
    uint64_t startOffset() override { return start; }
    uint64_t dataLength() override { return size; }
    uint64_t displaySize() override { return size; }
    YamahaAxkPartition* asPartition() override { return this; }

    FileImageBase* diskSource = nullptr;
    YamahaAxkDisk* disk = nullptr;
    uint64_t start = 0;
    uint64_t size = 0;
    char nameBuffer[17] = {};
    uint64_t tableStart = 0;
    uint64_t tableEnd = 0;
    std::vector<std::unique_ptr<YamahaAxkData>> dataEntries;
    std::vector<std::unique_ptr<YamahaAxkDirectory>> directories;
    std::vector<std::unique_ptr<YamahaAxkFile>> files;
    YamahaAxkDirectory* root = nullptr;
    std::vector<std::unique_ptr<YamahaAxkVolume>> volumes;
    bool volumesFound = false;
    LoadGuard loadState;
    std::map<uint32_t, YamahaAxkData*> entriesByIndex;
    // Why the load failed; None once loaded (or not yet tried).
    PartitionDamage damage = PartitionDamage::None;
    // Entries whose extents, file header or directory records could not be read. Each costs
    // only itself: it stays a plain, untyped element, and reading it raises again.
    std::vector<YamahaAxkData*> unreadableEntries;

private:
    // Deletes everything read from the partition, keeping its place on the disk.
    void forgetContents();
    void noteUnreadable(YamahaAxkData* element);
    void readFileSystem();
    void readHeader();
    void scanEntryTable();
    void addEntry(const uint16_t* window, uint64_t entryOffset, uint32_t index);
    void typeFiles();
    void findRoot();
    void findVolumes();
};

}  // namespace zeth
