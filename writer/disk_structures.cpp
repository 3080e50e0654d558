// SPDX-License-Identifier: MIT
#include "writer/disk_structures.h"

#include <algorithm>
#include <cstring>

#include "image/unexpected_error.h"
#include "writer/big_endian.h"

namespace zeth {

// Every byte here is what real A4000 disks of one or two partitions of 1 to 3 MiB hold, except
// these choices, to be confirmed on the sampler:
// - partitions over 8 MiB: the bitmap grows past cluster 3 (its first cluster mirrored in
//   cluster 2), the index starts after it (word 0xA4) and word 0xA8 is the index's start plus
//   354 clusters, so that read as the index's end (as this program reads it) or as its count of
//   clusters (358 from cluster 4 on real disks) it covers every record; the payload starts past
//   both readings, word 0xA0 is 14 x word 0xA8, and sfserram keeps its 64 bytes per 512 clusters
//   in as many clusters as that takes. The index grows past 354 clusters only for more records;
// - header words of slots 2 to 7: 0x144 on the line through slots 0 and 1, 0x160 start - 4 as in
//   slot 1; with three or more partitions 0x14C is the disk's sectors less N - 2 and 0x194 is 0;
// - files of up to 200 clusters are small-file records in one run, larger ones large-file records
//   in runs of 200 (real disks: small up to 87 clusters, large from 345); an extent block of more
//   than 84 runs takes as many clusters as its list; a directory of more than 62 entries grows by
//   2 clusters per 64 records; the parent record's own-index field holds 16 bits.

namespace {

constexpr char Magic[] = "YAMAHA_dev3";  // with its NUL, 12 bytes
constexpr size_t MagicBytes = 12;

// Disk header (sector 0, copied to sector 1).
constexpr size_t DiskConstantsOffset = 0x80;
constexpr uint32_t DiskConstants[] = {0x00010000, 0x00320000, 0x00000155, 0x1D840000,
                                      0x00000000, 0x00010000, 0x001D0000};
constexpr size_t DiskSectorSizeOffset = 0x9C;
constexpr size_t DiskTotalSectorsOffset = 0xA0;
constexpr size_t PartitionTableOffset = 0xA8;
constexpr size_t PartitionSlotBytes = 8;

// Token sector: six hex digits, '1', the slot digit.
constexpr size_t TokenDigits = 6;

// Partition header (cluster 0, copied to cluster 1).
constexpr size_t PartitionNameOffset = 0x040;
constexpr size_t FillOffset = 0x088;  // FF x 8
constexpr size_t FillBytes = 8;
constexpr size_t ClustersOffset = 0x090;
constexpr size_t BitmapClusterOffset = 0x09C;
constexpr size_t IndexSlotsOffset = 0x0A0;
constexpr size_t IndexClusterOffset = 0x0A4;
constexpr size_t IndexEndOffset = 0x0A8;
constexpr size_t StartSectorOffsets[] = {0x104, 0x118, 0x178};
constexpr size_t SectorCountOffsets[] = {0x11C, 0x17C};
constexpr size_t SlotStepOffsets[] = {0x114, 0x15C};  // 0x800 + 0x20 per slot
constexpr uint32_t SlotStepBase = 0x800, SlotStep = 0x20;
constexpr size_t SlotPointerOffsets[] = {0x134, 0x158, 0x164, 0x184};  // + 0x11 per slot
constexpr uint32_t SlotPointerBase = 0x0152A3FC, SlotPointerStep = 0x11;
constexpr size_t SlotLinearOffset = 0x144;  // slot 0 and 1 measured, the others on their line
constexpr uint32_t SlotLinearBase = 0x016F5BF0, SlotLinearStep = 0x0011EF30;
constexpr size_t SlotNumberOffsets[] = {0x154, 0x1A8};
constexpr size_t PrecedingSectorsOffset = 0x160;  // start - 4 from slot 1 on, 0 in slot 0
constexpr uint32_t PrecedingSectorsBack = 4;
constexpr size_t DiskSectorsOffset = 0x14C;    // the disk's sectors, less N - 2 for N >= 3
constexpr size_t FewPartitionsOffset = 0x194;  // 1, or 0 for N >= 3
constexpr unsigned ManyPartitions = 3;

struct ConstantWord {
    size_t offset;
    uint32_t value;
};
// The words every partition header carries whatever its size and slot.
constexpr ConstantWord PartitionConstants[] = {
    {0x080, 2},          {0x084, 0xC8},       {0x094, 2},          {0x098, 2},          {0x108, 0x1388},
    {0x10C, 0x200},      {0x110, 2},          {0x120, 0x400},      {0x124, 0x32000},    {0x128, 0x0017AB4A},
    {0x12C, 0x01529F34}, {0x130, 0x001AA540}, {0x138, 2},          {0x13C, 0xC8},       {0x140, 0x1388},
    {0x148, 0x800},      {0x150, 0x01529FA0}, {0x168, 8},          {0x16C, 0x400},      {0x170, 0x000AA30E},
    {0x174, 0x01529F78}, {0x180, 0x001AA540}, {0x188, 0x1388},     {0x18C, 0x400},      {0x198, 1},
    {0x1A0, 2},          {0x1AC, 1},          {0x1B4, 0x000A9F76}, {0x1B8, 0x0152A224}, {0x1E4, 0x01529FB4},
    {0x1E8, 2},          {0x1EC, 0xC8},       {0x1F0, 0x400},
};

// Partition geometry.
constexpr uint64_t BitmapCluster = 3;  // after the header, its copy and the bitmap's mirror
constexpr uint64_t BitsPerBitmapCluster = ClusterBytes * 8;
// The records both readings of header word 0xA8 see on real disks (as the end of the index,
// and as its count of clusters): 354 clusters from cluster 4, 4956 records.
constexpr uint64_t SharedRecordClusters = 354;
constexpr uint64_t SfserramBytesPerStep = 64, SfserramClustersPerStep = 512;

// Index records.
constexpr size_t RecordFillOffset = 58;
constexpr size_t RecordTagOffset = 66;
constexpr size_t RecordAttributesOffset = 70;
constexpr size_t RecordTripletsOffset = 10;
constexpr size_t TripletBytes = 12;
constexpr size_t InlineTriplets = 4;

// Directories: 2 clusters, grown 2 at a time.
constexpr uint64_t DirectoryClusterStep = 2;
constexpr uint64_t RecordsPerDirectoryStep = DirectoryClusterStep * ClusterBytes / DirectoryRecordBytes;
constexpr uint32_t DirectoryTagBase = 0x00200000;
constexpr size_t DirectoryNameBytes = 24;
// The self and parent records' name fields, as most real directories read.
constexpr uint8_t SelfName[DirectoryNameBytes] = {0x2E, 0x00, 0x4F, 0x58, 0, 0, 0, 0, 0x00, 0x17, 0x82, 0x1A,
                                                  0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
constexpr uint8_t ParentName[DirectoryNameBytes] = {0x2E, 0x2E, 0, 0, 0, 0, 0, 0, 0x00, 0x17, 0x83, 0xC8,
                                                    0,    0,    0, 0, 0, 0, 0, 0, 0,    0,    0,    0};
constexpr size_t ParentOwnIndexOffset = 2;  // in the parent record's name field, 16 bits

// Attribute words.
constexpr uint16_t PlainAttributes = 1;
constexpr uint16_t DirectoryAttributesBase = 2;  // + its subdirectories
constexpr uint16_t VolumeAttributes = DirectoryAttributesBase + CategoryCount;

// Files: small ones in one run of at least 2 clusters, large ones in runs of 200.
constexpr uint64_t SmallFileMinClusters = 2;
constexpr uint64_t LargeFileRunClusters = 200;
constexpr uint64_t LargeFileRunBytes = LargeFileRunClusters * ClusterBytes;

const char* const CategoryNames[CategoryCount] = {"SMPL", "SBNK", "SBAC", "SEQU", "PROG"};

uint64_t ceilDiv(uint64_t value, uint64_t unit) { return (value + unit - 1) / unit; }

void putText(std::vector<uint8_t>& bytes, size_t offset, const std::string& text, size_t room) {
    std::memcpy(bytes.data() + offset, text.data(), std::min(text.size(), room));
}

uint64_t extentBlockClusters(uint64_t extents) {
    return extents > InlineTriplets ? ceilDiv((extents + 1) * TripletBytes, ClusterBytes) : 0;
}

bool isLargeFile(uint32_t length) { return ceilDiv(length, ClusterBytes) > LargeFileRunClusters; }

}  // namespace

std::string paddedName(const std::string& name, const std::string& what) {
    if (name.size() > NameLength)
        raiseUnexpectedError("The name of " + what + " is longer than the " + std::to_string(NameLength) +
                             " characters the sampler holds");
    if (name.find('\0') != std::string::npos) raiseUnexpectedError("The name of " + what + " holds a NUL byte");
    return name + std::string(NameLength - name.size(), ' ');
}

namespace {

std::string trimmed(std::string name) {
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// Hands out slots and clusters in the order the sampler makes objects.
class Allocator {
public:
    Allocator(PartitionLayout& laidOut, uint64_t cluster) : partition(laidOut), next(cluster) {}

    uint32_t addDirectory(uint32_t parent, uint16_t attributes, uint64_t children) {
        IndexRecord record;
        record.tag = RecordTag::Directory;
        record.attributes = attributes;
        record.length = uint32_t((2 + children) * DirectoryRecordBytes);
        record.extents.push_back(take(directoryClusters(children), record.length));
        const uint32_t index = add(std::move(record));
        LaidOutDirectory made;
        made.index = index;
        made.parentIndex = parent == NoParent ? index : parent;
        partition.directories.push_back(made);
        return index;
    }

    uint32_t addData(uint64_t clusters, uint64_t bytes) {
        IndexRecord record;
        record.tag = RecordTag::Data;
        record.attributes = PlainAttributes;
        record.length = uint32_t(bytes);
        if (clusters) record.extents.push_back(take(clusters, bytes));
        return add(std::move(record));
    }

    uint32_t addFile(const std::shared_ptr<const NewFileContent>& content) {
        const uint32_t length = content ? uint32_t(content->size()) : 0;
        IndexRecord record;
        record.attributes = PlainAttributes;
        record.length = length;
        if (!isLargeFile(length)) {
            record.tag = RecordTag::SmallFile;
            record.extents.push_back(take(std::max(SmallFileMinClusters, ceilDiv(length, ClusterBytes)), length));
        } else {
            record.tag = RecordTag::LargeFile;
            const uint64_t runs = ceilDiv(length, LargeFileRunBytes);
            const uint64_t blockClusters = extentBlockClusters(runs);
            if (blockClusters) record.extentBlock = take(blockClusters, 0);
            for (uint64_t run = 0; run < runs; ++run)
                record.extents.push_back(take(LargeFileRunClusters, std::min<uint64_t>(LargeFileRunBytes, length - run * LargeFileRunBytes)));
        }
        const uint32_t index = add(std::move(record));
        partition.files.push_back({index, content});
        return index;
    }

    // Directories are made in the order of their records.
    LaidOutDirectory& directory(uint32_t index) {
        auto found = std::lower_bound(partition.directories.begin(), partition.directories.end(), index,
                                      [](const LaidOutDirectory& made, uint32_t wanted) { return made.index < wanted; });
        if (found == partition.directories.end() || found->index != index) raiseUnexpectedError();
        return *found;
    }

    uint64_t end() const { return next; }
    static constexpr uint32_t NoParent = ~uint32_t(0);

private:
    ClusterRun take(uint64_t clusters, uint64_t bytes) {
        ClusterRun run{uint32_t(next), uint32_t(clusters), uint32_t(bytes)};
        next += clusters;
        return run;
    }
    uint32_t add(IndexRecord record) {
        partition.records.push_back(std::move(record));
        return uint32_t(partition.records.size() - 1);
    }

    PartitionLayout& partition;
    uint64_t next;
};

void addVolume(Allocator& allocator, uint32_t root, const NewVolume& volume, const std::string& volumeWords) {
    std::vector<const NewFile*> byCategory[CategoryCount];
    for (const NewFile& file : volume.files) byCategory[categoryOf(file.kind)].push_back(&file);
    const uint32_t volumeIndex = allocator.addDirectory(root, VolumeAttributes, CategoryCount);
    allocator.directory(root).children.push_back({RecordKind::Entry, volumeIndex, paddedName(volume.name, volumeWords)});
    uint32_t categories[CategoryCount];
    for (unsigned c = 0; c < CategoryCount; ++c) {
        categories[c] = allocator.addDirectory(volumeIndex, DirectoryAttributesBase, byCategory[c].size());
        allocator.directory(volumeIndex).children.push_back({RecordKind::Category, categories[c], CategoryNames[c]});
    }
    for (const NewFile& file : volume.files) {
        const std::string name = paddedName(file.name, "file '" + trimmed(file.name) + "' of " + volumeWords);
        const uint32_t index = allocator.addFile(file.content);
        allocator.directory(categories[categoryOf(file.kind)]).children.push_back({RecordKind::Entry, index, name});
    }
}

void markRun(std::vector<uint8_t>& bitmap, const ClusterRun& run) {
    for (uint64_t cluster = run.cluster; cluster < uint64_t(run.cluster) + run.clusters; ++cluster)
        bitmap[cluster / 8] |= uint8_t(0x80 >> (cluster % 8));
}

void putTriplet(std::vector<uint8_t>& bytes, size_t offset, const ClusterRun& run) {
    putU32(bytes, offset, run.cluster);
    putU32(bytes, offset + 4, run.clusters);
    putU32(bytes, offset + 8, run.bytes);
}

void putRecord(std::vector<uint8_t>& bytes, size_t offset, const IndexRecord& record) {
    putU16(bytes, offset, uint16_t(record.extents.size()));
    putU32(bytes, offset + 2, record.totalClusters());
    putU32(bytes, offset + 6, record.length);
    for (size_t k = 0; k < std::min(InlineTriplets, record.extents.size()); ++k) {
        ClusterRun run = record.extents[k];
        // With an extent block, the first triplet points at the block.
        if (k == 0 && record.extents.size() > InlineTriplets) run.cluster = record.extentBlock.cluster;
        putTriplet(bytes, offset + RecordTripletsOffset + TripletBytes * k, run);
    }
    std::memset(bytes.data() + offset + RecordFillOffset, 0xFF, FillBytes);
    putU32(bytes, offset + RecordTagOffset, uint32_t(record.tag));
    putU16(bytes, offset + RecordAttributesOffset, record.attributes);
}

void putDirectoryRecord(std::vector<uint8_t>& bytes, size_t offset, RecordKind kind, uint32_t index, const uint8_t* name) {
    putU32(bytes, offset, DirectoryTagBase | uint8_t(kind));
    putU32(bytes, offset + 4, index);
    std::memcpy(bytes.data() + offset + 8, name, DirectoryNameBytes);
}

}  // namespace

unsigned categoryOf(SamplerFileKind kind) {
    switch (kind) {
    case SamplerFileKind::Waveform: return 0;
    case SamplerFileKind::Sample: return 1;
    case SamplerFileKind::Samplebank: return 2;
    case SamplerFileKind::Sequence: return 3;
    case SamplerFileKind::Program: return 4;
    }
    return 0;
}

uint64_t directoryClusters(uint64_t children) {
    return DirectoryClusterStep * std::max<uint64_t>(1, ceilDiv(2 + children, RecordsPerDirectoryStep));
}

uint64_t fileClusters(uint32_t length) {
    if (!isLargeFile(length)) return std::max(SmallFileMinClusters, ceilDiv(length, ClusterBytes));
    const uint64_t runs = ceilDiv(length, LargeFileRunBytes);
    return runs * LargeFileRunClusters + extentBlockClusters(runs);
}

FixedArea fixedAreaOf(uint64_t clusters, uint64_t records) {
    FixedArea area;
    area.bitmapClusters = std::max<uint64_t>(1, ceilDiv(clusters, BitsPerBitmapCluster));
    area.indexCluster = BitmapCluster + area.bitmapClusters;
    const uint64_t recordClusters = std::max(SharedRecordClusters, ceilDiv(records, RecordsPerIndexCluster));
    // Read as the index's end, the word covers the records; read as its count of clusters, the
    // index reaches further, so nothing is put there either.
    area.indexEndCluster = area.indexCluster + recordClusters;
    area.payloadCluster = area.indexCluster + area.indexEndCluster;
    area.sfserramBytes = SfserramBytesPerStep * std::max<uint64_t>(1, ceilDiv(clusters, SfserramClustersPerStep));
    area.sfserramClusters = ceilDiv(area.sfserramBytes, ClusterBytes);
    return area;
}

void allocatePartition(const NewPartition& partition, uint64_t records, PartitionLayout& laidOut) {
    const FixedArea area = fixedAreaOf(laidOut.clusters, records);
    laidOut.bitmapClusters = uint32_t(area.bitmapClusters);
    laidOut.indexCluster = uint32_t(area.indexCluster);
    laidOut.indexEndCluster = uint32_t(area.indexEndCluster);
    Allocator allocator(laidOut, area.payloadCluster);
    allocator.addData(area.sfserramClusters, area.sfserramBytes);
    const uint32_t root = allocator.addDirectory(Allocator::NoParent, uint16_t(DirectoryAttributesBase + partition.volumes.size()),
                                                 RootFixedChildren + partition.volumes.size());
    const uint32_t sfserrlog = allocator.addData(0, 0);
    LaidOutDirectory& rootDirectory = allocator.directory(root);
    rootDirectory.children.push_back({RecordKind::Sfserrlog, sfserrlog, "sfserrlog"});
    rootDirectory.children.push_back({RecordKind::Sfserram, 0, "sfserram"});
    for (const NewVolume& volume : partition.volumes)
        addVolume(allocator, root, volume,
                  "volume '" + trimmed(volume.name) + "' of partition " + std::to_string(laidOut.slot + 1));
    laidOut.usedClusters = uint32_t(allocator.end());
}

std::vector<uint8_t> diskHeaderSector(const DiskLayout& layout) {
    std::vector<uint8_t> sector(DiskSectorBytes, 0);
    std::memcpy(sector.data(), Magic, MagicBytes);
    for (size_t i = 0; i < std::size(DiskConstants); ++i) putU32(sector, DiskConstantsOffset + 4 * i, DiskConstants[i]);
    putU32(sector, DiskSectorSizeOffset, DiskSectorBytes);
    putU32(sector, DiskTotalSectorsOffset, layout.totalSectors);
    for (const PartitionLayout& partition : layout.partitions) {
        putU32(sector, PartitionTableOffset + PartitionSlotBytes * partition.slot, partition.startSector);
        putU32(sector, PartitionTableOffset + PartitionSlotBytes * partition.slot + 4, partition.sectorCount);
    }
    return sector;
}

std::vector<uint8_t> tokenSector(const DiskLayout& layout, unsigned slot) {
    std::vector<uint8_t> sector(DiskSectorBytes, 0);
    std::memcpy(sector.data(), layout.token, TokenDigits);
    sector[TokenDigits] = '1';
    sector[TokenDigits + 1] = uint8_t('0' + slot);
    return sector;
}

std::vector<uint8_t> partitionHeaderCluster(const DiskLayout& layout, const PartitionLayout& partition) {
    std::vector<uint8_t> header(ClusterBytes, 0);
    std::memcpy(header.data(), Magic, MagicBytes);
    putText(header, PartitionNameOffset, partition.name, NameLength);
    std::memset(header.data() + FillOffset, 0xFF, FillBytes);
    for (const ConstantWord& word : PartitionConstants) putU32(header, word.offset, word.value);
    putU32(header, ClustersOffset, partition.clusters);
    putU32(header, BitmapClusterOffset, uint32_t(BitmapCluster));
    putU32(header, IndexSlotsOffset, partition.indexEndCluster * RecordsPerIndexCluster);
    putU32(header, IndexClusterOffset, partition.indexCluster);
    putU32(header, IndexEndOffset, partition.indexEndCluster);
    for (size_t offset : StartSectorOffsets) putU32(header, offset, partition.startSector);
    for (size_t offset : SectorCountOffsets) putU32(header, offset, partition.sectorCount);
    const uint32_t slot = partition.slot;
    for (size_t offset : SlotStepOffsets) putU32(header, offset, SlotStepBase + SlotStep * slot);
    for (size_t offset : SlotPointerOffsets) putU32(header, offset, SlotPointerBase + SlotPointerStep * slot);
    putU32(header, SlotLinearOffset, SlotLinearBase - SlotLinearStep * slot);
    for (size_t offset : SlotNumberOffsets) putU32(header, offset, slot);
    putU32(header, PrecedingSectorsOffset, slot ? partition.startSector - PrecedingSectorsBack : 0);
    const bool many = layout.partitions.size() >= ManyPartitions;
    putU32(header, DiskSectorsOffset, many ? layout.totalSectors - uint32_t(layout.partitions.size() - 2) : layout.totalSectors);
    putU32(header, FewPartitionsOffset, many ? 0 : 1);
    return header;
}

std::vector<uint8_t> bitmapClusters(const PartitionLayout& partition) {
    std::vector<uint8_t> bitmap(ceilDiv(partition.usedClusters, BitsPerBitmapCluster) * ClusterBytes, 0);
    for (const IndexRecord& record : partition.records) {
        for (const ClusterRun& run : record.extents) markRun(bitmap, run);
        markRun(bitmap, record.extentBlock);
    }
    return bitmap;
}

std::vector<uint8_t> indexClusters(const PartitionLayout& partition) {
    std::vector<uint8_t> index(ceilDiv(partition.records.size(), RecordsPerIndexCluster) * ClusterBytes, 0);
    for (size_t slot = 0; slot < partition.records.size(); ++slot)
        putRecord(index, (slot / RecordsPerIndexCluster) * ClusterBytes + (slot % RecordsPerIndexCluster) * RecordBytes,
                  partition.records[slot]);
    return index;
}

std::vector<uint8_t> directoryData(const PartitionLayout& partition, const LaidOutDirectory& directory) {
    const IndexRecord& record = partition.records.at(directory.index);
    std::vector<uint8_t> data(uint64_t(record.extents.at(0).clusters) * ClusterBytes, 0);
    putDirectoryRecord(data, 0, RecordKind::Self, directory.index, SelfName);
    uint8_t parentName[DirectoryNameBytes];
    std::memcpy(parentName, ParentName, DirectoryNameBytes);
    parentName[ParentOwnIndexOffset] = uint8_t(directory.index >> 8);
    parentName[ParentOwnIndexOffset + 1] = uint8_t(directory.index);
    putDirectoryRecord(data, DirectoryRecordBytes, RecordKind::Parent, directory.parentIndex, parentName);
    size_t offset = 2 * DirectoryRecordBytes;
    for (const DirectoryChild& child : directory.children) {
        uint8_t name[DirectoryNameBytes] = {};
        std::memcpy(name, child.name.data(), std::min(child.name.size(), DirectoryNameBytes));
        putDirectoryRecord(data, offset, child.kind, child.index, name);
        offset += DirectoryRecordBytes;
    }
    return data;
}

std::vector<uint8_t> extentBlockData(const IndexRecord& record) {
    std::vector<uint8_t> block(uint64_t(record.extentBlock.clusters) * ClusterBytes, 0);
    putU32(block, 0, uint32_t(record.extents.size()));
    for (size_t k = 0; k < record.extents.size(); ++k) putTriplet(block, TripletBytes * (k + 1), record.extents[k]);
    return block;
}

}  // namespace zeth
