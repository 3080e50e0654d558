// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "writer/new_medium.h"

namespace zeth {

// Where a new hard disk puts everything, decided from the names and sizes of its contents alone
// (no content is read): the disk header, one token sector before each partition, and in each
// partition its header and copy, the allocation bitmap and its mirror, the index of 72-byte
// records, the directories and the files, each file in contiguous clusters in volume order.
// A disk or partition too small for its contents, or a name or size the format cannot hold, is
// refused by raising UnexpectedError with the sentence that says so, before anything is written.

constexpr uint32_t DiskSectorBytes = 512;
constexpr uint32_t ClusterBytes = 1024;
constexpr unsigned MaxPartitions = 8;
constexpr unsigned NameLength = 16;  // names are padded with spaces to this length

// One run of clusters of a partition, counted from the partition start.
struct ClusterRun {
    uint32_t cluster = 0;
    uint32_t clusters = 0;
    uint32_t bytes = 0;  // of the file's data in the run
};

// What an index record is, by its tag: data, a directory, a file of up to 200 clusters, a
// larger file (in runs of 200 clusters).
enum class RecordTag : uint32_t { Data = 0x94000000u, Directory = 0x94646972u, SmallFile = 0x9E000000u, LargeFile = 0xBE000000u };

// What a directory record names, by its kind byte.
enum class RecordKind : uint8_t { Self = 2, Parent = 3, Category = 5, Sfserram = 9, Sfserrlog = 10, Entry = 17 };

// One record of a partition's index, with where its data lies.
struct IndexRecord {
    RecordTag tag = RecordTag::Data;
    uint16_t attributes = 0;
    uint32_t length = 0;
    std::vector<ClusterRun> extents;
    // More than four extents: the clusters of the block that lists them all.
    ClusterRun extentBlock;
    uint32_t totalClusters() const;
};

// One 32-byte record of a directory naming a child.
struct DirectoryChild {
    RecordKind kind = RecordKind::Entry;
    uint32_t index = 0;
    std::string name;  // as written, NUL-padded to 24 bytes
};

struct LaidOutDirectory {
    uint32_t index = 0;
    uint32_t parentIndex = 0;
    std::vector<DirectoryChild> children;
};

struct LaidOutFile {
    uint32_t index = 0;
    std::shared_ptr<const NewFileContent> content;
};

// One partition as laid out.
struct PartitionLayout {
    unsigned slot = 0;
    std::string name;  // padded to 16 characters
    uint32_t startSector = 0;
    uint32_t sectorCount = 0;
    uint32_t clusters = 0;
    uint32_t bitmapClusters = 0;
    uint32_t indexCluster = 0;     // header word 0xA4
    uint32_t indexEndCluster = 0;  // header word 0xA8
    uint32_t usedClusters = 0;     // the fixed area and every record's clusters
    std::vector<IndexRecord> records;  // by slot
    std::vector<LaidOutDirectory> directories;
    std::vector<LaidOutFile> files;

    uint64_t startByte() const { return uint64_t(startSector) * DiskSectorBytes; }
    // What the window shows as the partition's size and the part of it taken.
    uint64_t totalBytes() const { return uint64_t(sectorCount) * DiskSectorBytes; }
    uint64_t usedBytes() const { return uint64_t(usedClusters) * ClusterBytes; }
};

struct DiskLayout {
    uint32_t totalSectors = 0;
    char token[7] = {};  // six hex digits shared by every token sector of the disk
    std::vector<PartitionLayout> partitions;

    uint64_t sizeBytes() const { return uint64_t(totalSectors) * DiskSectorBytes; }
};

// Lays out `disk`; raises UnexpectedError with a sentence when it cannot be written. Cheap:
// reads only the contents' sizes, so the window may call it as its user adds files.
DiskLayout layOutDisk(const NewDisk& disk);

}  // namespace zeth
