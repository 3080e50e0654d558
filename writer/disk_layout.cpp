// SPDX-License-Identifier: MIT
#include "writer/disk_layout.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "image/size_text.h"
#include "image/unexpected_error.h"
#include "writer/disk_structures.h"

namespace zeth {

namespace {

// Plans a disk before any byte of it is written: its size, where each partition lies and what each
// must have room for. layOutDisk first counts the needs of the contents, then has placePartitions
// settle the sectors, and only then allocates clusters inside each partition. Places and sizes are
// kept in sectors, but whether contents fit is judged in clusters by usedClustersOf. The fixed
// area it counts depends on the partition's own size, so the smallest size is found by searching
// upwards. A request that cannot be met raises a sentence saying which size or partition is at
// fault.
constexpr uint64_t SectorsPerMiB = (1u << 20) / DiskSectorBytes;
// The layout keeps sector numbers and counts in 32 bits, so a larger total would be cut off in
// layOutDisk's casts.
constexpr uint64_t MaxSectors = std::numeric_limits<uint32_t>::max();
// Sector 0 holds the disk header, sector 1 its copy; each partition follows its token sector.
constexpr uint64_t DiskHeaderSectors = 2;
constexpr uint64_t TokenSectors = 1;
// Directory record indexes are 24 bits.
constexpr uint64_t MaxRecords = 0xFFFFFF;

// Rounds up: 2049 sectors in units of 2048 give (2049 + 2047) / 2048 = 2.
uint64_t ceilDiv(uint64_t value, uint64_t unit) { return (value + unit - 1) / unit; }

// For messages only: the spaces that pad a name are dropped, and a name of nothing but spaces
// shows as ''.
std::string quoted(const std::string& name) {
    std::string text = name;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return "'" + text + "'";
}

std::string partitionWords(size_t index, const NewPartition& partition) {
    return "Partition " + std::to_string(index + 1) + " " + quoted(partition.name);
}

// Both checks come before the cast, which would otherwise drop high bits unnoticed. A disk size of
// 0 passes here and is refused by refuseTooSmall, as the header sectors alone need more.
uint32_t sectorsOfSize(uint64_t bytes, const std::string& what) {
    if (bytes % DiskSectorBytes != 0)
        raiseUnexpectedError("The size of " + what + ", " + std::to_string(bytes) +
                             " bytes, is not a whole number of 512-byte sectors");
    if (bytes / DiskSectorBytes > MaxSectors)
        raiseUnexpectedError("The size of " + what + ", " + sizeText(bytes) + ", is more than the " +
                             sizeText(MaxSectors * DiskSectorBytes) + " a sampler disk can address");
    return uint32_t(bytes / DiskSectorBytes);
}

// What a partition's contents take whatever its size: the count of index records and the
// clusters of the directories and files.
struct ContentsNeed {
    uint64_t records = 0;
    uint64_t payloadClusters = 0;
};

ContentsNeed contentsNeedOf(const NewPartition& partition, size_t partitionIndex) {
    ContentsNeed need;
    need.records = FixedRecordCount;
    // The root directory lists the volumes next to its fixed children, so its size depends on the
    // number of volumes.
    need.payloadClusters = directoryClusters(RootFixedChildren + partition.volumes.size());
    for (const NewVolume& volume : partition.volumes) {
        // One record for the volume and one for each category folder, whether or not the folder
        // gets files.
        need.records += 1 + CategoryCount;
        need.payloadClusters += directoryClusters(CategoryCount);
        size_t filesOfKind[CategoryCount] = {};
        for (const NewFile& file : volume.files) {
            // A file without content is counted as empty but still takes its record and its
            // directory entry.
            const uint64_t length = file.content ? file.content->size() : 0;
            if (length > std::numeric_limits<uint32_t>::max())
                raiseUnexpectedError("File " + quoted(file.name) + " of volume " + quoted(volume.name) + " on " +
                                     partitionWords(partitionIndex, partition) + " is " + sizeText(length) +
                                     ", more than the 4.00 GBytes a file of a sampler disk holds");
            ++filesOfKind[categoryOf(file.kind)];
            need.records += 1;
            need.payloadClusters += fileClusters(uint32_t(length));
        }
        // Each folder's directory is sized by its own count of files, so this waits until all
        // files of the volume are counted.
        for (size_t count : filesOfKind) need.payloadClusters += directoryClusters(count);
    }
    if (need.records > MaxRecords)
        raiseUnexpectedError(partitionWords(partitionIndex, partition) + " holds more files than the " +
                             std::to_string(MaxRecords) + " a partition can list");
    return need;
}

// The clusters a partition of `clusters` clusters takes for these contents.
uint64_t usedClustersOf(uint64_t clusters, const ContentsNeed& need) {
    // `payloadCluster` is a cluster number; used as a count it covers all the clusters in front of
    // it.
    const FixedArea area = fixedAreaOf(clusters, need.records);
    return area.payloadCluster + area.sfserramClusters + need.payloadClusters;
}

// The fewest clusters that hold the contents: the fixed area grows with the partition.
uint64_t fewestClustersFor(const ContentsNeed& need) {
    uint64_t clusters = 1;
    // Raises the size to what the last try needed until it is enough. If 1 cluster needs 40, 40
    // need 41 and 41 still need 41, the answer is 41.
    for (uint64_t used = usedClustersOf(clusters, need); used > clusters; used = usedClustersOf(clusters, need))
        clusters = used;
    return clusters;
}

struct Placement {
    uint64_t totalSectors = 0;
    std::vector<uint64_t> sectors;  // of each partition
};

// Partitions with a size keep it; the others share what is left evenly, each after its token
// sector. Empty when the sized partitions alone do not fit.
std::vector<uint64_t> shareSectors(uint64_t totalSectors, const std::vector<std::optional<uint64_t>>& sized) {
    uint64_t taken = DiskHeaderSectors;
    size_t unsized = 0;
    for (const auto& sectors : sized) {
        if (sectors)
            taken += TokenSectors + *sectors;
        else
            ++unsized;
    }
    // The empty result is a signal to sharesFit and refuseTooSmall; it can't be mistaken for a
    // disk without partitions, which layOutDisk refuses first.
    if (taken > totalSectors) return {};
    // The division rounds down and the remainder stays unused at the disk's end: 10002 sectors for
    // three unsized partitions give shares of (10002 - 2) / 3 = 3333, with 1 left over.
    const uint64_t share = unsized ? (totalSectors - taken) / unsized : 0;
    std::vector<uint64_t> result;
    // A share includes the token sector, so the partition gets one less. A share of 0 becomes 0
    // sectors instead of wrapping round to a huge number.
    for (const auto& sectors : sized) result.push_back(sectors ? *sectors : (share > TokenSectors ? share - TokenSectors : 0));
    return result;
}

// Whether every partition without a size holds its contents (those with one keep their size).
bool sharesFit(const std::vector<uint64_t>& sectors, const std::vector<std::optional<uint64_t>>& sized,
               const std::vector<ContentsNeed>& needs) {
    if (sectors.empty()) return false;
    for (size_t i = 0; i < sectors.size(); ++i) {
        // Sectors that don't fill a cluster hold nothing and are left out of the count.
        const uint64_t clusters = sectors[i] / SectorsPerCluster;
        // Partitions with a size are passed over, because a larger disk would not make them any
        // larger; refuseTooSmall checks them.
        if (!sized[i] && usedClustersOf(clusters, needs[i]) > clusters) return false;
    }
    return true;
}

// Just large enough, in whole MiB as real disks are.
uint64_t smallestDiskSectors(const std::vector<std::optional<uint64_t>>& sized, const std::vector<ContentsNeed>& needs) {
    uint64_t sectors = DiskHeaderSectors;
    uint64_t largestShare = 0;
    size_t unsized = 0;
    for (size_t i = 0; i < sized.size(); ++i) {
        if (sized[i]) {
            sectors += TokenSectors + *sized[i];
        } else {
            ++unsized;
            // shareSectors splits evenly, so each unsized partition must be given room for the
            // neediest one. Shares of 100 and 300 sectors make 2 + 2 * 300 = 602, rounded up to
            // one MiB.
            largestShare = std::max(largestShare, TokenSectors + SectorsPerCluster * fewestClustersFor(needs[i]));
        }
    }
    sectors = ceilDiv(sectors + unsized * largestShare, SectorsPerMiB) * SectorsPerMiB;
    // A partition just past a bitmap cluster's reach needs a little more than its fewest clusters.
    while (unsized && sectors <= MaxSectors && !sharesFit(shareSectors(sectors, sized), sized, needs))
        sectors += SectorsPerMiB;
    // May be more than MaxSectors, where the search gives up; placePartitions refuses such a
    // result.
    return sectors;
}

void refuseTooSmall(const NewDisk& disk, const Placement& placement, const std::vector<ContentsNeed>& needs) {
    uint64_t sizedSectors = DiskHeaderSectors;
    for (const NewPartition& partition : disk.partitions)
        if (partition.sizeBytes) sizedSectors += TokenSectors + *partition.sizeBytes / DiskSectorBytes;
    // No sectors means the sized partitions alone overrun the disk, so there is no single
    // partition to name.
    if (placement.sectors.empty())
        raiseUnexpectedError("The disk of " + sizeText(placement.totalSectors * DiskSectorBytes) +
                             " is too small for its partitions: they need " +
                             sizeText(sizedSectors * DiskSectorBytes));
    for (size_t i = 0; i < placement.sectors.size(); ++i) {
        const uint64_t clusters = placement.sectors[i] / SectorsPerCluster;
        const uint64_t used = usedClustersOf(clusters, needs[i]);
        // The need at the present size can be too low a figure, as the fixed area grows once the
        // partition is enlarged. The message therefore gives the larger of that and the fewest
        // clusters that hold the contents.
        if (used > clusters)
            raiseUnexpectedError(partitionWords(i, disk.partitions[i]) + " is too small for its contents: they need " +
                                 sizeText(std::max(used, fewestClustersFor(needs[i])) * ClusterBytes) +
                                 ", it holds " + sizeText(placement.sectors[i] * DiskSectorBytes));
    }
}

Placement placePartitions(const NewDisk& disk, const std::vector<ContentsNeed>& needs) {
    std::vector<std::optional<uint64_t>> sized;
    for (size_t i = 0; i < disk.partitions.size(); ++i) {
        const NewPartition& partition = disk.partitions[i];
        if (partition.sizeBytes)
            sized.push_back(sectorsOfSize(*partition.sizeBytes, partitionWords(i, partition)));
        else
            sized.push_back(std::nullopt);
    }
    Placement placement;
    placement.totalSectors = disk.sizeBytes ? sectorsOfSize(*disk.sizeBytes, "the disk") : smallestDiskSectors(sized, needs);
    // Only a computed size can fail here, since sectorsOfSize has already refused a given one that
    // is too large.
    if (placement.totalSectors > MaxSectors)
        raiseUnexpectedError("The disk would need more than the " + sizeText(MaxSectors * DiskSectorBytes) +
                             " a sampler disk can address");
    placement.sectors = shareSectors(placement.totalSectors, sized);
    // Needed for a computed disk size too: smallestDiskSectors takes sized partitions as they are,
    // without testing their contents.
    refuseTooSmall(disk, placement, needs);
    return placement;
}

// Six hex digits of a hash of what the disk holds: the same contents give the same token.
void makeToken(const NewDisk& disk, uint64_t totalSectors, char (&token)[7]) {
    uint64_t hash = 0xcbf29ce484222325ull;
    auto add = [&](const std::string& text) {
        for (unsigned char c : text) hash = (hash ^ c) * 0x100000001b3ull;
        // Closes each text with a byte of its own, so that the names 'ab' and 'c' hash differently
        // from 'a' and 'bc'.
        hash = (hash ^ 0xFF) * 0x100000001b3ull;
    };
    // The size of the disk, the names, the file kinds and the file lengths go in, in order; the
    // bytes of the files do not.
    add(std::to_string(totalSectors));
    for (const NewPartition& partition : disk.partitions) {
        add(partition.name);
        for (const NewVolume& volume : partition.volumes) {
            add(volume.name);
            for (const NewFile& file : volume.files)
                add(file.name + categoryFolderOf(file.kind) + std::to_string(file.content ? file.content->size() : 0));
        }
    }
    // Folds the upper half into the lower and keeps 24 bits, so the six digits and the closing
    // zero exactly fill the seven characters.
    std::snprintf(token, sizeof token, "%06x", unsigned((hash ^ (hash >> 32)) & 0xFFFFFF));
}

}  // namespace

DiskLayout layOutDisk(const NewDisk& disk) {
    if (disk.partitions.empty() || disk.partitions.size() > MaxPartitions)
        raiseUnexpectedError("A disk holds 1 to " + std::to_string(MaxPartitions) + " partitions, not " +
                             std::to_string(disk.partitions.size()));
    std::vector<ContentsNeed> needs;
    // Kept in the order of the partitions: the later steps match needs, sectors and partitions by
    // index alone.
    for (size_t i = 0; i < disk.partitions.size(); ++i) needs.push_back(contentsNeedOf(disk.partitions[i], i));
    const Placement placement = placePartitions(disk, needs);

    DiskLayout layout;
    layout.totalSectors = uint32_t(placement.totalSectors);
    makeToken(disk, placement.totalSectors, layout.token);
    uint64_t sector = DiskHeaderSectors;
    for (size_t i = 0; i < disk.partitions.size(); ++i) {
        const NewPartition& partition = disk.partitions[i];
        // Steps over the token sector, which the image writer puts just before `startSector`. A
        // first partition of 10000 sectors starts at 3; the next has its token at 10003 and starts
        // at 10004.
        sector += TokenSectors;
        PartitionLayout laidOut;
        laidOut.slot = unsigned(i);
        laidOut.name = paddedName(partition.name, partitionWords(i, partition));
        laidOut.startSector = uint32_t(sector);
        laidOut.sectorCount = uint32_t(placement.sectors[i]);
        // Rounds down as the fit checks do, so allocation gets the same number of clusters that
        // refuseTooSmall accepted.
        laidOut.clusters = laidOut.sectorCount / SectorsPerCluster;
        allocatePartition(partition, needs[i].records, laidOut);
        layout.partitions.push_back(std::move(laidOut));
        sector += placement.sectors[i];
    }
    return layout;
}

uint32_t IndexRecord::totalClusters() const {
    // Counts the clusters of the data only; those of `extentBlock` are not included.
    uint32_t total = 0;
    for (const ClusterRun& extent : extents) total += extent.clusters;
    return total;
}

}  // namespace zeth
