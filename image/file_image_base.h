// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "image/byte_range_set.h"

namespace zeth {

enum SeekOrigin { SeekSet = 0, SeekFromEnd = 1, SeekForward = 2, SeekBackward = 3 };

// A seekable, sized, read-only stream of bytes, with a byte-order switch and an output
// stream for writers that reuse the same number conversion.
class FileImageBase {
public:
    explicit FileImageBase(int writable = 0) : writable(writable) {}
    virtual ~FileImageBase() = default;
    FileImageBase& operator=(const FileImageBase&) = delete;

    virtual uint64_t tell() = 0;
    virtual uint64_t seek(uint64_t offset, int origin) = 0;
    virtual uint64_t size() = 0;
    // Reads `count` elements of `elementSize` bytes; returns what the source counts as read
    // (zero means nothing was read).
    virtual unsigned read(void* buffer, unsigned count, unsigned elementSize) = 0;
    // Only raw images support moving the position unchecked; everything else raises.
    virtual uint64_t setPosition(uint64_t position);

    // Copies the `count` bytes at `offset` into `out` as reading each byte on its own would:
    // a byte the source cannot deliver (past its end, or in a block of the medium that cannot
    // be read) is 0, and every other byte is in place. This default reads through read() and
    // gives up one byte at a time where nothing comes; sources over a medium skip whole
    // unreadable blocks. The position afterwards is the source's own business.
    virtual void readRange(uint64_t offset, uint8_t* out, uint64_t count);

    // The byte ranges of the medium under this source that could not be read so far (a bad
    // sector, a failing drive), in byte offsets of the medium, sorted and merged, and the
    // bytes they cover. Every read that meets one records it, whatever asked; a front end
    // names them after an export or save that may have written zeros in their place.
    // A source that cannot fail has none.
    virtual const std::vector<ByteRange>& unreadableRanges() const;
    virtual uint64_t unreadableBytes() const;
    // True once the medium went away while open (a drive unplugged, a card or disc taken
    // out, an image file cut short): from then on nothing more is read from it, and a copy
    // stops rather than write the rest as zeros. A source that cannot fail never goes.
    virtual bool mediumGone() const { return false; }

    // Writes `count` elements to `output`, byte-reversing 2, 4 and 8-byte elements in the
    // caller's buffer first when `swapBytes` is set (the buffer stays converted).
    size_t write(void* data, unsigned count, unsigned elementSize);

    void setSwapBytes(int value) { swapBytes = value; }
    int getSwapBytes() const { return swapBytes; }

    struct CloseFile {
        void operator()(FILE* file) const { std::fclose(file); }
    };

    int writable = 0;
    std::unique_ptr<FILE, CloseFile> output;  // closed with its source
    int swapBytes = 0;

protected:
    // Copies the settings; the output stays with the original.
    FileImageBase(const FileImageBase& other) : writable(other.writable), swapBytes(other.swapBytes) {}
};

// Reverses the bytes of each element of `elementSize` (2, 4 or 8) among `byteCount` bytes.
void reverseElements(void* buffer, uint64_t byteCount, unsigned elementSize);

bool atEnd(FileImageBase& source);
// Writes the four bytes of `value`, lowest first, and a NUL into `out` (5 bytes).
void fourCCText(uint32_t value, char* out);

// One value, or `fallback` when the source delivered nothing.
uint8_t readU8(FileImageBase& source, uint8_t fallback = 0);
uint16_t readU16(FileImageBase& source, uint16_t fallback = 0);
uint32_t readU32(FileImageBase& source, uint32_t fallback = 0);
uint64_t readU64(FileImageBase& source, uint64_t fallback = 0);
int8_t readS8(FileImageBase& source, int8_t fallback = 0);
int16_t readS16(FileImageBase& source, int16_t fallback = 0);
int32_t readS32(FileImageBase& source, int32_t fallback = 0);
int64_t readS64(FileImageBase& source, int64_t fallback = 0);
float readF32(FileImageBase& source, float fallback = 0);
double readF64(FileImageBase& source, double fallback = 0);

// `count` values; returns the source's `read` result unchanged.
unsigned readU8Array(FileImageBase& source, uint8_t* buffer, unsigned count);
unsigned readU16Array(FileImageBase& source, uint16_t* buffer, unsigned count);
unsigned readU32Array(FileImageBase& source, uint32_t* buffer, unsigned count);
unsigned readU64Array(FileImageBase& source, uint64_t* buffer, unsigned count);
unsigned readS8Array(FileImageBase& source, int8_t* buffer, unsigned count);
unsigned readS16Array(FileImageBase& source, int16_t* buffer, unsigned count);
unsigned readS32Array(FileImageBase& source, int32_t* buffer, unsigned count);
unsigned readS64Array(FileImageBase& source, int64_t* buffer, unsigned count);
unsigned readF32Array(FileImageBase& source, float* buffer, unsigned count);
unsigned readF64Array(FileImageBase& source, double* buffer, unsigned count);

}  // namespace zeth
