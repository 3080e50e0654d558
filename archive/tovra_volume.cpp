// SPDX-License-Identifier: MIT
#include "archive/tovra_volume.h"

#include <algorithm>
#include <cstring>

#include "disk/data.h"
#include "disk/file_typing.h"
#include "image/disk_image.h"
#include "image/unexpected_error.h"

namespace zeth {

namespace {

constexpr char Marker[] = "A3kTovraPC";
constexpr size_t MarkerBytes = sizeof Marker - 1;
constexpr char InfoEntryName[] = "/A3kFileInfo.txt";
constexpr size_t InfoEntryNameBytes = sizeof InfoEntryName - 1;
constexpr size_t VolumeNameBytes = 16;
// The last five bytes of every record's fixed block: the word 1, then a 0 byte.
constexpr uint8_t BlockEnd[] = {1, 0, 0, 0, 0};
constexpr uint64_t BlockEndAt = 10;  // offset of those five bytes inside the fixed block
constexpr unsigned ScanChunkBytes = 64 * 1024;
constexpr uint16_t MaxInlineExtents = 4;
constexpr uint32_t SectorBytes = 512;

uint32_t littleU32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

uint16_t littleU16(const uint8_t* bytes) {
    return uint16_t(bytes[0] | bytes[1] << 8);
}

// The header and table are little-endian whatever the host is; a byte the archive does not
// hold reads as 0.
uint32_t readLittleU32(FileImageBase& source) {
    uint8_t bytes[4] = {};
    readU8Array(source, bytes, sizeof bytes);
    return littleU32(bytes);
}

}  // namespace

YamahaAxkTovraVolume::YamahaAxkTovraVolume() : YamahaAxkVolume(nullptr) {}

YamahaAxkTovraVolume::~YamahaAxkTovraVolume() { YamahaAxkTovraVolume::clear(); }

// Forgets the archive and everything read from it. The catalogue goes too: its files read
// through the archive source, so keeping them after the source is gone (a second `open`
// on the same volume) would leave them pointing at freed memory.
void YamahaAxkTovraVolume::clear() {
    forgetCatalogue();
    loadState.reset();
    entries.clear();
    infoBuffer.reset();
    archive.reset();
    markerFound = false;
    tableRead = false;
    infoLoaded = false;
    infoTextUnreadable = false;
}

void YamahaAxkTovraVolume::forgetCatalogue() {
    publish(VolumeCatalogue());  // the lists and maps hold pointers into ownedFiles
    ownedFiles.clear();
    std::memset(volumeName, 0, sizeof volumeName);
    catalogueBuilt = false;
}

void YamahaAxkTovraVolume::print(FILE* stream, bool detailed, unsigned indent) {
    printCatalogue(stream, detailed, indent);  // an archive volume has no directory to show
}

FileImageBase* YamahaAxkTovraVolume::source() { return archive.get(); }

const char* YamahaAxkTovraVolume::name() {
    load();
    return volumeName;
}

const char* YamahaAxkTovraVolume::infoText() {
    load();
    return infoBuffer.get();
}

int YamahaAxkTovraVolume::open(const char* path) {
    auto file = std::make_unique<DiskImage>(0);
    if (file->openFile(path) != 0) file.reset();
    return openSource(std::move(file));
}

int YamahaAxkTovraVolume::openSource(std::unique_ptr<DiskImage> source) {
    clear();
    if (!source) return 1;
    archive = std::move(source);
    archive->setSwapBytes(1);
    return 0;
}

bool YamahaAxkTovraVolume::isValid() {
    if (!archive) return false;
    if (markerFound) return true;
    char marker[MarkerBytes] = {};
    archive->seek(MarkerOffset, SeekSet);
    readU8Array(*archive, reinterpret_cast<uint8_t*>(marker), MarkerBytes);
    markerFound = std::memcmp(marker, Marker, MarkerBytes) == 0;
    return markerFound;
}

std::string YamahaAxkTovraVolume::describe() { return "The archive's volume"; }

int YamahaAxkTovraVolume::load() {
    loadState.run(
        [&] {
            if (!archive) raiseUnexpectedError();
            readTable();  // a table that stops early still gives the records found before
            loadInfoText();
            buildCatalogue();
        },
        [&] { return describe(); });
    return 0;
}

int YamahaAxkTovraVolume::readTable() {
    if (tableRead) return 0;
    // A table that was not read completely is read afresh next time, not appended to.
    entries.clear();
    archive->setSwapBytes(0);
    archive->seek(0, SeekSet);
    if (readLittleU32(*archive) != 1) return 1;
    const uint64_t tableOffset = readLittleU32(*archive);
    const uint32_t entryCount = readLittleU32(*archive);
    char marker[MarkerBytes] = {};
    readU8Array(*archive, reinterpret_cast<uint8_t*>(marker), MarkerBytes);
    if (std::memcmp(marker, Marker, MarkerBytes) != 0) raiseUnexpectedError();
    markerFound = true;

    ArchiveEntry working;
    working.volume = this;
    archive->seek(tableOffset, SeekSet);
    readU8Array(*archive, reinterpret_cast<uint8_t*>(working.name), InfoEntryNameBytes);
    if (std::memcmp(working.name, InfoEntryName, InfoEntryNameBytes) != 0) raiseUnexpectedError();

    // Each fixed block is found by its last five bytes and must start exactly 256 bytes after
    // the end of the previous one (after the table start for the first). The scan stops at
    // the header's count: read on, it would search the stored files, whose bytes can hold
    // the same five bytes.
    uint64_t previousEnd = tableOffset;
    uint64_t scanFrom = tableOffset;
    uint64_t blockEnd = 0;
    while (findBlockMarker(scanFrom, blockEnd)) {
        const uint64_t expectedEnd = previousEnd + NameFieldBytes + BlockEndAt;
        // The same five bytes inside the record itself (its name, or its own fixed block when
        // the extent count is 1 and the offset a multiple of 16 MiB) are not a block end.
        if (blockEnd < expectedEnd) {
            scanFrom = blockEnd + 1;
            continue;
        }
        if (blockEnd != expectedEnd) return 1;
        const uint64_t blockStart = blockEnd - BlockEndAt;
        uint8_t fields[BlockEndAt] = {};
        archive->seek(blockStart, SeekSet);
        readU8Array(*archive, fields, sizeof fields);
        working.blockOffset = uint32_t(blockStart);
        working.extentCount = littleU16(fields);
        working.offset = littleU32(fields + 2);
        working.length = littleU32(fields + 6);
        entries.push_back(working);
        if (entries.size() == entryCount) break;

        // The next record's name field starts right after this block.
        previousEnd = blockStart + FixedBlockBytes;
        std::memset(working.name, 0, sizeof working.name);
        archive->seek(previousEnd, SeekSet);
        readU8Array(*archive, reinterpret_cast<uint8_t*>(working.name), RecordNameBytes);
        scanFrom = previousEnd + RecordNameBytes;
    }
    if (entries.size() != entryCount) return 1;
    archive->setSwapBytes(1);
    tableRead = true;
    return 0;
}

// Finds the first occurrence of the five closing bytes of a fixed block at or after `from`,
// reading the archive in large chunks; false at the end of the archive or where it cannot be
// read further.
bool YamahaAxkTovraVolume::findBlockMarker(uint64_t from, uint64_t& found) {
    std::vector<uint8_t> chunk(ScanChunkBytes);
    const uint64_t end = archive->size();
    uint64_t at = from;
    while (at < end && end - at >= sizeof BlockEnd) {
        const unsigned wanted = unsigned(std::min<uint64_t>(ScanChunkBytes, end - at));
        archive->seek(at, SeekSet);
        const unsigned got = readU8Array(*archive, chunk.data(), wanted);
        const auto last = chunk.begin() + got;
        const auto hit = std::search(chunk.begin(), last, std::begin(BlockEnd), std::end(BlockEnd));
        if (hit != last) {
            found = at + uint64_t(hit - chunk.begin());
            return true;
        }
        if (got < wanted) return false;
        // The next chunk overlaps this one by four bytes, for a pattern across the seam.
        at += got - (sizeof BlockEnd - 1);
    }
    return false;
}

void YamahaAxkTovraVolume::requireInsideArchive(uint64_t offset, uint64_t length) {
    const uint64_t size = archive->size();
    if (offset > size || length > size - offset) raiseUnexpectedError();
}

void YamahaAxkTovraVolume::loadInfoText() {
    if (infoLoaded) return;
    if (entries.empty() || std::strcmp(entries[0].name, InfoEntryName) != 0) raiseUnexpectedError();
    const ArchiveEntry& info = entries[0];
    // A text whose bytes lie outside the archive costs only the text.
    infoTextUnreadable = !readsIntact([&] { requireInsideArchive(info.offset, info.length); });
    const uint32_t length = infoTextUnreadable ? 0 : info.length;
    auto text = std::make_unique<char[]>(size_t(length) + 1);  // zeroed, so NUL-terminated
    if (length > 0) {
        archive->seek(info.offset, SeekSet);
        readU8Array(*archive, reinterpret_cast<uint8_t*>(text.get()), length);
    }
    infoBuffer = std::move(text);
    infoLoaded = true;
}

// The catalogue is built apart and taken whole, so that a raise leaves no half-built one behind.
// An entry whose bytes lie outside the archive or whose header cannot be read costs only itself.
void YamahaAxkTovraVolume::buildCatalogue() {
    if (catalogueBuilt) return;
    VolumeCatalogue built;
    std::vector<std::unique_ptr<YamahaAxkFile>> files;
    char builtName[sizeof volumeName] = {};
    for (size_t i = 1; i < entries.size(); ++i) {
        const ArchiveEntry& entry = entries[i];
        if (i == 1) std::memcpy(builtName, entry.name, VolumeNameBytes);
        if (std::memcmp(entry.name, builtName, VolumeNameBytes) != 0) raiseUnexpectedError();
        std::unique_ptr<YamahaAxkFile> typed;
        if (!readsIntact([&] { typed = typedFileFromEntry(entry); })) {
            built.unreadableFiles.push_back(unreadableEntry(entry));
            continue;
        }
        files.push_back(std::move(typed));
        built.addTypedFile(files.back().get());
    }
    publish(std::move(built));
    ownedFiles = std::move(files);
    std::memcpy(volumeName, builtName, sizeof volumeName);
    catalogueBuilt = true;
}

std::unique_ptr<YamahaAxkFile> YamahaAxkTovraVolume::typedFileFromEntry(const ArchiveEntry& entry) {
    std::unique_ptr<YamahaAxkFile> plain = fileFromEntry(entry);
    plain->readFileHeader();
    return createTypedFile(*plain);
}

// The record's name after the volume's: "/SMPL/Name" gives the category and the file's name.
UnreadableFile YamahaAxkTovraVolume::unreadableEntry(const ArchiveEntry& entry) {
    std::string path(entry.name + VolumeNameBytes);
    if (!path.empty() && path[0] == '/') path.erase(0, 1);
    const size_t slash = path.find('/');
    if (slash == std::string::npos) return {"", path};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

std::unique_ptr<YamahaAxkFile> YamahaAxkTovraVolume::fileFromEntry(const ArchiveEntry& entry) {
    if (!archive) raiseUnexpectedError();
    requireInsideArchive(entry.offset, entry.length);
    auto file = std::make_unique<YamahaAxkFile>(archive.get(), 0);
    file->entryClass = EntryFile;
    file->entryOffset = entry.blockOffset;
    file->inTable = true;
    file->volume = this;

    YamahaAxkDataImage& image = *file->image;
    // An archive stores each file as one contiguous run and has no extent blocks: a record
    // that states more extents than fit inline is read as that one run as well.
    image.extentCount = entry.extentCount > MaxInlineExtents ? 1 : entry.extentCount;
    image.length = entry.length;
    image.auxTotal = entry.length / SectorBytes;
    Extent run;
    run.offset = entry.offset;
    run.length = entry.length;
    run.auxSize = entry.length / SectorBytes;
    image.extents.assign(1, run);
    image.loadExtents();
    return file;
}

}  // namespace zeth
