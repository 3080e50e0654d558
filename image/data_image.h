// SPDX-License-Identifier: MIT
#pragma once

#include <vector>

#include "image/file_image_base.h"

namespace zeth {

struct Extent {
    uint64_t offset = 0;   // absolute byte offset on the parent
    uint32_t length = 0;   // bytes of file data in this extent
    uint32_t auxSize = 0;  // second size value of the on-disk extent, checked through its sum
};

// The bytes of one file of the sampler file system, which lie in extents on the parent
// source, presented as one contiguous stream. File data is big-endian, so 2, 4 and 8-byte
// elements are always converted to host order.
class YamahaAxkDataImage : public FileImageBase {
public:
    YamahaAxkDataImage(FileImageBase* parent, uint64_t baseOffset);
    YamahaAxkDataImage(const YamahaAxkDataImage&) = default;
    ~YamahaAxkDataImage() override = default;

    uint64_t tell() override;
    uint64_t seek(uint64_t offset, int origin) override;
    uint64_t size() override { return length; }
    // Returns bytes read (not elements).
    unsigned read(void* buffer, unsigned count, unsigned elementSize) override;

    // Completes and checks the extent list (reads an extent block for more than four).
    void loadExtents();
    // Takes an extent list known from elsewhere (a DOS file system's clusters) as complete.
    void useKnownExtents(std::vector<Extent> list, uint32_t totalLength);

    // Copies `count` bytes from logical offset `offset` as independent seek-and-read-byte
    // steps would: each byte comes from the extent holding it, a byte the parent cannot
    // deliver is 0 (an unreadable block costs only its own bytes), and an offset at or past
    // `length` or outside the extents raises before anything is copied.
    void copyBytes(uint64_t offset, uint8_t* out, uint64_t count);
    void readRange(uint64_t offset, uint8_t* out, uint64_t count) override { copyBytes(offset, out, count); }

    // The file's own byte ranges (logical offsets, in order, merged) that lie in any of the
    // parent's `parentRanges`: which of its bytes a list of bad blocks of the medium took.
    std::vector<ByteRange> fileRangesWithin(const std::vector<ByteRange>& parentRanges) const;

    // Those of the medium the file lies on.
    const std::vector<ByteRange>& unreadableRanges() const override { return parent->unreadableRanges(); }
    uint64_t unreadableBytes() const override { return parent->unreadableBytes(); }
    bool mediumGone() const override { return parent->mediumGone(); }

    FileImageBase* parent;
    uint64_t baseOffset;
    std::vector<Extent> extents;
    uint16_t extentCount = 0;
    uint32_t position = 0;
    uint32_t currentExtent = 0;
    uint32_t length = 0;
    uint32_t auxTotal = 0;
    bool extentsValid = false;

private:
    uint64_t enterReadableExtent();
};

}  // namespace zeth
