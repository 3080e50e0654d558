// SPDX-License-Identifier: MIT
#include "image/data_image.h"

#include <algorithm>
#include <cstring>

#include "image/byte_range_set.h"
#include "image/unexpected_error.h"

namespace zeth {

namespace {

constexpr unsigned InlineExtents = 4;    // room for extents in a file's table entry
constexpr uint32_t ExtentBlockUnit = 1024;  // extent block numbers count 1 KiB units
constexpr uint64_t ExtentRecordBytes = 12;  // three 32-bit words per record, and for the header

bool sameExtent(const Extent& a, const Extent& b) {
    return a.offset == b.offset && a.length == b.length && a.auxSize == b.auxSize;
}

}  // namespace

YamahaAxkDataImage::YamahaAxkDataImage(FileImageBase* parent, uint64_t baseOffset)
    : FileImageBase(0), parent(parent), baseOffset(baseOffset) {}

uint64_t YamahaAxkDataImage::tell() {
    if (!extentsValid) raiseUnexpectedError();
    return position;
}

// Every seek is absolute; the end of the file itself is refused too.
uint64_t YamahaAxkDataImage::seek(uint64_t offset, int /*origin*/) {
    if (offset >= length) raiseUnexpectedError();
    uint64_t remainder = offset;
    for (size_t index = 0; index < extents.size(); ++index) {
        if (remainder < extents[index].length) {
            parent->seek(extents[index].offset + remainder, SeekSet);
            position = uint32_t(offset);
            currentExtent = uint32_t(index);
            return position;
        }
        remainder -= extents[index].length;
    }
    raiseUnexpectedError();
}

// Moves on past every extent the parent has read to the end of, and returns the parent
// offset where the current extent ends. Raises when no extent is left.
uint64_t YamahaAxkDataImage::enterReadableExtent() {
    if (currentExtent >= extents.size()) raiseUnexpectedError();
    for (;;) {
        const Extent& extent = extents[currentExtent];
        const uint64_t extentEnd = extent.offset + extent.length;
        if (parent->tell() < extentEnd) return extentEnd;
        if (++currentExtent >= extents.size()) raiseUnexpectedError();
        parent->seek(extents[currentExtent].offset, SeekSet);
    }
}

// Continues from wherever the parent is, crossing into the next extent whenever the parent
// reaches the end of the current one. Reads whole runs of bytes, with the result of reading
// byte by byte: once the parent delivers nothing (its end, or a block that cannot be read)
// its position stays put, so every remaining byte reads as 0 and no extent is passed.
unsigned YamahaAxkDataImage::read(void* buffer, unsigned count, unsigned elementSize) {
    const uint64_t wanted = uint64_t(count) * elementSize;
    // The result counts bytes, so a read must fit in 32 bits.
    if (wanted == 0 || wanted > UINT32_MAX) raiseUnexpectedError();
    if (position >= length) raiseUnexpectedError();
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < wanted) {
        const uint64_t extentEnd = enterReadableExtent();
        const uint64_t run = std::min(extentEnd - parent->tell(), wanted - done);
        const unsigned got = parent->read(out + done, unsigned(run), 1);
        if (got == 0) {
            std::memset(out + done, 0, wanted - done);
            position += uint32_t(wanted - done);
            break;
        }
        done += got;
        position += got;
    }
    reverseElements(out, wanted, elementSize);  // file data is big-endian, whatever swapBytes says
    return unsigned(wanted);
}

void YamahaAxkDataImage::copyBytes(uint64_t offset, uint8_t* out, uint64_t count) {
    if (count == 0) return;
    if (offset >= length || count > length - offset) raiseUnexpectedError();

    // Find the extent holding `offset` and make sure the extents cover the whole range
    // before anything is copied.
    size_t first = 0;
    uint64_t skip = offset;
    while (first < extents.size() && skip >= extents[first].length) skip -= extents[first++].length;
    uint64_t covered = 0;
    for (size_t index = first; index < extents.size() && covered < count; ++index)
        covered += extents[index].length - (index == first ? skip : 0);
    if (covered < count) raiseUnexpectedError();

    uint64_t done = 0;
    size_t index = first;
    size_t lastUsed = first;
    for (; done < count; ++index, skip = 0) {
        const Extent& extent = extents[index];
        const uint64_t span = std::min<uint64_t>(extent.length - skip, count - done);
        if (span == 0) continue;
        parent->readRange(extent.offset + skip, out + done, span);
        done += span;
        lastUsed = index;
    }
    // Where reading the last byte through seek and read leaves the image.
    position = uint32_t(offset + count);
    currentExtent = uint32_t(lastUsed);
}

std::vector<ByteRange> YamahaAxkDataImage::fileRangesWithin(const std::vector<ByteRange>& parentRanges) const {
    ByteRangeSet found;
    uint64_t logical = 0;
    for (const Extent& extent : extents) {
        const uint64_t extentEnd = extent.offset + extent.length;
        for (const ByteRange& range : parentRanges) {
            const uint64_t from = std::max(range.offset, extent.offset), to = std::min(range.end(), extentEnd);
            if (from < to) found.add(logical + (from - extent.offset), to - from);
        }
        logical += extent.length;
    }
    return found.ranges();
}

void YamahaAxkDataImage::loadExtents() {
    if (extentsValid) return;
    if (extentCount <= InlineExtents) {
        extentsValid = true;
        return;
    }
    if (extents.size() < InlineExtents) raiseUnexpectedError();

    // The first inline extent points at the extent block: a header of three words
    // (count, 0, 0) and one record per extent. A count read from the medium must not make
    // us read or allocate beyond what the parent holds.
    const uint64_t blockStart = extents[0].offset;
    const uint64_t blockBytes = ExtentRecordBytes * (uint64_t(extentCount) + 1);
    const uint64_t parentSize = parent->size();
    if (blockStart > parentSize || parentSize - blockStart < blockBytes) raiseUnexpectedError();

    parent->seek(blockStart, SeekSet);
    const uint32_t declaredCount = readU32(*parent);
    const uint32_t reserved1 = readU32(*parent);
    const uint32_t reserved2 = readU32(*parent);
    if (declaredCount != extentCount || reserved1 != 0 || reserved2 != 0) raiseUnexpectedError();

    std::vector<Extent> list;
    list.reserve(extentCount);
    for (unsigned index = 0; index < extentCount; ++index) {
        const uint32_t block = readU32(*parent);
        Extent extent;
        extent.auxSize = readU32(*parent);
        extent.length = readU32(*parent);
        extent.offset = baseOffset + uint64_t(block) * ExtentBlockUnit;
        // Record 0 is the pointer to this block; records 1-3 repeat the inline extents.
        if (index >= 1 && index < InlineExtents && !sameExtent(extent, extents[index])) raiseUnexpectedError();
        list.push_back(extent);
    }

    uint32_t lengthSum = 0, auxSum = 0;
    for (const Extent& extent : list) {
        lengthSum += extent.length;
        auxSum += extent.auxSize;
    }
    if (lengthSum != length || auxSum != auxTotal) raiseUnexpectedError();
    extents = std::move(list);
    extentsValid = true;
}

void YamahaAxkDataImage::useKnownExtents(std::vector<Extent> list, uint32_t totalLength) {
    uint64_t lengthSum = 0;
    for (const Extent& extent : list) lengthSum += extent.length;
    if (lengthSum != totalLength) raiseUnexpectedError();
    extents = std::move(list);
    extentCount = uint16_t(std::min<size_t>(extents.size(), UINT16_MAX));
    length = totalLength;
    extentsValid = true;
}

}  // namespace zeth
