// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "disk/volume.h"

namespace zeth {

class DiskImage;
class YamahaAxkTovraVolume;

// One record of an archive's entry table, as held in memory.
struct ArchiveEntry {
    YamahaAxkTovraVolume* volume = nullptr;
    uint32_t blockOffset = 0;  // archive offset of the record's fixed block
    uint16_t extentCount = 0;
    uint32_t offset = 0;  // archive offset of the stored file
    uint32_t length = 0;  // length of the stored file
    char name[39] = {};   // first 38 bytes of the name field (16 for the information entry)
};

// One sampler volume read from an "A3kTovra" archive file: a little-endian header and entry
// table, followed by the stored sampler files. Fills the volume lists and name maps like a
// disk volume does, and owns the archive source and the typed files it creates.
class YamahaAxkTovraVolume : public YamahaAxkVolume {
public:
    static constexpr uint32_t MarkerOffset = 12;
    static constexpr uint32_t RecordNameBytes = 38;
    static constexpr uint32_t FixedBlockBytes = 15;
    // Distance from the end of one fixed block (or the table start) to the next block.
    static constexpr uint32_t NameFieldBytes = 256;

    YamahaAxkTovraVolume();
    ~YamahaAxkTovraVolume() override;
    YamahaAxkTovraVolume(const YamahaAxkTovraVolume&) = delete;
    YamahaAxkTovraVolume& operator=(const YamahaAxkTovraVolume&) = delete;

    void clear() override;
    void print(FILE* stream, bool detailed, unsigned indent) override;
    FileImageBase* source() override;
    VolumeOrigin volumeOrigin() override { return VolumeFromArchive; }
    const char* name() override;
    int hasParent() override { return 0; }
    int load() override;
    std::string describe() override;

    // Opens the archive file read-only; 1 when it cannot be opened.
    int open(const char* path);
    // Takes an opened byte source over an archive file (a second reader of one, say); 1 when null.
    int openSource(std::unique_ptr<DiskImage> source);
    // True when the archive carries the "A3kTovraPC" marker.
    bool isValid();
    // The information text of the archive (loads it first).
    const char* infoText();

    // Reads the entry table; 0 when it was read completely and consistently.
    int readTable();
    void loadInfoText();
    void buildCatalogue();
    // A plain file over the stored bytes of `entry`, its one extent loaded.
    std::unique_ptr<YamahaAxkFile> fileFromEntry(const ArchiveEntry& entry);

    std::unique_ptr<DiskImage> archive;
    std::vector<ArchiveEntry> entries;
    char volumeName[17] = {};
    std::unique_ptr<char[]> infoBuffer;  // the information text, NUL-terminated
    bool markerFound = false;
    bool tableRead = false;
    bool infoLoaded = false;
    bool catalogueBuilt = false;
    // The information entry's bytes lie outside the archive: the text is empty.
    bool infoTextUnreadable = false;

private:
    void forgetCatalogue();
    bool findBlockMarker(uint64_t from, uint64_t& found);
    // The file stored in `entry`, typed by its header.
    std::unique_ptr<YamahaAxkFile> typedFileFromEntry(const ArchiveEntry& entry);
    static UnreadableFile unreadableEntry(const ArchiveEntry& entry);
    // Raises unless the `length` bytes at `offset` lie inside the archive.
    void requireInsideArchive(uint64_t offset, uint64_t length);

    // The typed files the catalogue lists; this volume owns them.
    std::vector<std::unique_ptr<YamahaAxkFile>> ownedFiles;
};

}  // namespace zeth
