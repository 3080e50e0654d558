// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <vector>

#include "disk/element.h"
#include "image/disk_image.h"

namespace zeth {

class YamahaAxkPartition;
class YamahaAxkFloppyDisk;

// A whole sampler disk, from an image file or a drive: the "YAMAHA_dev3" header and a
// table of up to eight partitions. A DOS floppy is a disk too (disk/floppy.h).
class YamahaAxkDisk : public YamahaAxkElement {
public:
    static constexpr unsigned SlotCount = 8;

    YamahaAxkDisk();
    ~YamahaAxkDisk() override;

    // Opens an image file through the byte source its content calls for (image/cd_image.h).
    int openImage(const char* path);
    // Takes an opened byte source over an image file as the disk's medium.
    int openSource(std::unique_ptr<DiskImage> source);
    int openDrive(const char* devicePath, Authorisation authorisation = Authorisation::Silent);
    // Opens the medium `other` has open, through a descriptor of its own (see
    // DiskImage::openDuplicate).
    int openSameMedium(const YamahaAxkDisk& other);
    // The medium holds a sampler disk (for a hard disk: its "YAMAHA_dev3" header).
    virtual bool isValid();
    virtual void loadPartitions();
    size_t partitionCount();
    YamahaAxkPartition* partition(size_t i);

    // The byte ranges of the disk that could not be read so far (bad sectors), sorted and
    // merged, and the bytes they cover: an export or save wrote zeros in their place.
    const std::vector<ByteRange>& unreadableRanges() const { return image->unreadableRanges(); }
    uint64_t unreadableBytes() const { return image->unreadableBytes(); }

    uint64_t dataOffset() override { return 0; }
    void clear() override;
    int saveBinary(const char* path, std::atomic<double>* progress, std::atomic<char>* cancel,
                   bool verbose) override;
    void print(FILE* stream, bool detailed, unsigned indent) override;
    FileImageBase* source() override { return image.get(); }
    int kind() override { return KindDisk; }
    const char* name() override { return "<NONAME>"; }
    uint64_t startOffset() override { return 0; }
    uint64_t dataLength() override;
    uint64_t displaySize() override { return dataLength(); }
    int hasParent() override { return 0; }
    YamahaAxkDisk* asDisk() override { return this; }
    // The disk as a DOS floppy, or null for a partitioned sampler disk.
    virtual YamahaAxkFloppyDisk* asFloppy() { return nullptr; }

    std::unique_ptr<DiskImage> image;
    uint64_t diskBytes = 0;
    std::vector<std::unique_ptr<YamahaAxkPartition>> partitions;
    bool isOpen = false;
    bool headerValid = false;
    LoadGuard partitionTable;  // the load of `partitions`

private:
    void readPartitionTable();
};

// The 12 bytes every sampler disk and partition starts with.
extern const char DiskMagic[12];

}  // namespace zeth
