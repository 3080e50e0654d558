// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writer/disk_layout.h"

namespace zeth {

// The structures of a new hard disk: the sizes the layout needs and the bytes of every header,
// bitmap, index, directory and extent block, as the sampler writes them.

constexpr uint32_t SectorsPerCluster = ClusterBytes / DiskSectorBytes;
constexpr uint64_t FixedRecordCount = 3;   // sfserram, the root, sfserrlog
constexpr uint64_t RootFixedChildren = 2;  // sfserrlog and sfserram
constexpr unsigned CategoryCount = 5;      // SMPL, SBNK, SBAC, SEQU, PROG
constexpr uint32_t RecordBytes = 72;
constexpr uint32_t RecordsPerIndexCluster = 14;
constexpr uint32_t DirectoryRecordBytes = 32;

// `name` padded with spaces to 16 characters; a longer name, or one holding a NUL byte, is
// refused with a sentence naming `what`.
std::string paddedName(const std::string& name, const std::string& what);

// The category folder of a kind: 0 SMPL ... 4 PROG, the order a volume lists them.
unsigned categoryOf(SamplerFileKind kind);

// Clusters of a directory of `children` children besides its self and parent records.
uint64_t directoryClusters(uint64_t children);
// Clusters a file of `length` bytes takes, its extent block's included.
uint64_t fileClusters(uint32_t length);

// The clusters before the payload of a partition, fixed by its size and its count of records.
struct FixedArea {
    uint64_t bitmapClusters = 0;
    uint64_t indexCluster = 0;     // header word 0xA4
    uint64_t indexEndCluster = 0;  // header word 0xA8
    uint64_t payloadCluster = 0;   // sfserram's data, then the directories and files
    uint64_t sfserramBytes = 0;
    uint64_t sfserramClusters = 0;
};
FixedArea fixedAreaOf(uint64_t clusters, uint64_t records);

// Gives every record of `partition` its slot and clusters, in `laidOut` (whose clusters are set).
void allocatePartition(const NewPartition& partition, uint64_t records, PartitionLayout& laidOut);

// Bytes of the structures. The bitmap and the index stop after their last nonzero cluster;
// what follows them up to the payload is zero.
std::vector<uint8_t> diskHeaderSector(const DiskLayout& layout);
std::vector<uint8_t> tokenSector(const DiskLayout& layout, unsigned slot);
std::vector<uint8_t> partitionHeaderCluster(const DiskLayout& layout, const PartitionLayout& partition);
std::vector<uint8_t> bitmapClusters(const PartitionLayout& partition);
std::vector<uint8_t> indexClusters(const PartitionLayout& partition);
std::vector<uint8_t> directoryData(const PartitionLayout& partition, const LaidOutDirectory& directory);
std::vector<uint8_t> extentBlockData(const IndexRecord& record);

}  // namespace zeth
