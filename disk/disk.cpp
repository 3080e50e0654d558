// SPDX-License-Identifier: MIT
#include "disk/disk.h"

#include <cstring>

#include "disk/partition.h"
#include "image/cd_image.h"
#include "image/save_range.h"
#include "image/size_text.h"
#include "image/unexpected_error.h"

namespace zeth {

const char DiskMagic[12] = {'Y', 'A', 'M', 'A', 'H', 'A', '_', 'd', 'e', 'v', '3', '\0'};

namespace {
constexpr uint64_t SectorBytes = 512;
constexpr uint64_t TotalSectorsOffset = 160;
}  // namespace

YamahaAxkDisk::YamahaAxkDisk() : image(std::make_unique<DiskImage>(0)) { clear(); }

YamahaAxkDisk::~YamahaAxkDisk() { clear(); }

void YamahaAxkDisk::clear() {
    diskBytes = 0;
    isOpen = false;
    headerValid = false;
    partitionTable.reset();
    partitions.clear();
}

int YamahaAxkDisk::openImage(const char* path) {
    std::string problem;
    return openSource(openImageFile(path ? path : "", problem));
}

int YamahaAxkDisk::openSource(std::unique_ptr<DiskImage> source) {
    clear();
    if (!source) return 1;
    image = std::move(source);
    isOpen = true;
    image->setSwapBytes(1);
    return 0;
}

int YamahaAxkDisk::openDrive(const char* devicePath, Authorisation authorisation) {
    clear();
    if (image->openDrive(devicePath, authorisation) != 0) return 1;
    isOpen = true;
    image->setSwapBytes(1);
    return 0;
}

int YamahaAxkDisk::openSameMedium(const YamahaAxkDisk& other) {
    clear();
    std::unique_ptr<DiskImage> copy = other.image->duplicate();
    if (!copy) return 1;
    image = std::move(copy);
    isOpen = true;
    image->setSwapBytes(1);
    return 0;
}

bool YamahaAxkDisk::isValid() {
    if (headerValid) return true;
    if (!isOpen) return false;
    char magic[12];
    image->seek(0, SeekSet);
    if (image->read(magic, 12, 1) != 12 || std::memcmp(magic, DiskMagic, 12) != 0) return false;
    headerValid = true;
    return true;
}

void YamahaAxkDisk::loadPartitions() {
    if (!isOpen) raiseUnexpectedError();
    partitionTable.run([&] { readPartitionTable(); }, [] { return std::string("The disk"); });
}

void YamahaAxkDisk::readPartitionTable() {
    partitions.clear();
    if (!isValid()) raiseUnexpectedError();
    image->seek(TotalSectorsOffset, SeekSet);
    diskBytes = uint64_t(readU32(*image)) * SectorBytes;
    readU32(*image);  // not used
    for (unsigned slot = 0; slot < SlotCount; ++slot) {
        uint64_t startSector = readU32(*image);
        uint64_t sectorCount = readU32(*image);
        if (startSector == 0) continue;
        auto partition = std::make_unique<YamahaAxkPartition>(this);
        partition->start = startSector * SectorBytes;
        partition->size = sectorCount * SectorBytes;
        partitions.push_back(std::move(partition));
    }
}

size_t YamahaAxkDisk::partitionCount() {
    loadPartitions();
    return partitions.size();
}

YamahaAxkPartition* YamahaAxkDisk::partition(size_t i) {
    loadPartitions();
    return i < partitions.size() ? partitions[i].get() : nullptr;
}

uint64_t YamahaAxkDisk::dataLength() {
    loadPartitions();
    return diskBytes;
}

int YamahaAxkDisk::saveBinary(const char* path, std::atomic<double>* progress, std::atomic<char>* cancel,
                              bool verbose) {
    if (!isValid()) raiseUnexpectedError();
    return saveWholeSource(*image, path, progress, cancel, verbose);
}

void YamahaAxkDisk::print(FILE* stream, bool detailed, unsigned indent) {
    loadPartitions();
    char size[32];
    formatSize(diskBytes, size);
    printIndent(stream, indent);
    fprintf(stream, "--> Yamaha Ax000 Disk (%s, %lu Partition(s))\n\n", size, (unsigned long)partitions.size());
    for (auto& partition : partitions) partition->print(stream, detailed, indent + 5);
}

}  // namespace zeth
