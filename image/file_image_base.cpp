// SPDX-License-Identifier: MIT
#include "image/file_image_base.h"

#include <algorithm>
#include <cstring>

#include "image/unexpected_error.h"

namespace zeth {

// Gives every source its default behaviour and the helpers that turn its bytes into numbers.
// readRange() builds a complete buffer out of size(), seek() and read(), so a derived class that
// supplies those three gets the zero filling as well. The single-value readers go through
// readOne(), which swaps a read that delivered nothing for the caller's fallback; the array
// readers pass the count from read() on. Both kinds read at the current position, so callers seek
// first. setPosition() raises unless a derived class overrides it.
uint64_t FileImageBase::setPosition(uint64_t) {
    raiseUnexpectedError();
}

size_t FileImageBase::write(void* data, unsigned count, unsigned elementSize) {
    // Converted before the output is looked at, so the buffer changes even when there is no output
    // and 0 is returned. Passing the same 2, 4 or 8-byte elements in again would turn them back.
    if (swapBytes) reverseElements(data, uint64_t(count) * elementSize, elementSize);
    if (!output) return 0;
    return std::fwrite(data, elementSize, count, output.get());
}

void FileImageBase::readRange(uint64_t offset, uint8_t* out, uint64_t count) {
    constexpr uint64_t MostPerRead = uint64_t(1) << 30;  // a read counts in 32 bits
    const uint64_t end = size();
    uint64_t done = 0;
    while (done < count) {
        const uint64_t at = offset + done;
        // With a size of 100, an offset of 90 and a count of 20, the first round reads at most 10
        // bytes; once those are in, `at` is 100 and the last 10 are zeroed here.
        if (at >= end) {
            std::memset(out + done, 0, count - done);
            return;
        }
        // Sought anew each round, since the position after a short or failed read need not be
        // `at`.
        seek(at, SeekSet);
        const unsigned got = read(out + done, unsigned(std::min({count - done, end - at, MostPerRead})), 1);
        if (got > 0) {
            done += got;
        } else {
            // Moving on by one byte keeps the loop finite, and a later readable byte still lands
            // at its own index.
            out[done++] = 0;
        }
    }
}

const std::vector<ByteRange>& FileImageBase::unreadableRanges() const {
    // Static, so the returned reference stays valid after the call.
    static const std::vector<ByteRange> none;
    return none;
}

uint64_t FileImageBase::unreadableBytes() const {
    return 0;
}

void reverseElements(void* buffer, uint64_t byteCount, unsigned elementSize) {
    // Any other size leaves the buffer as it is, so single bytes can be passed without a check.
    if (elementSize != 2 && elementSize != 4 && elementSize != 8) return;
    auto* bytes = static_cast<unsigned char*>(buffer);
    // An incomplete last element is left alone: of 10 bytes with size 4, those at 0-3 and 4-7 are
    // reversed and the last two stay.
    for (uint64_t at = 0; at + elementSize <= byteCount; at += elementSize)
        std::reverse(bytes + at, bytes + at + elementSize);
}

bool atEnd(FileImageBase& source) {
    return source.tell() >= source.size();
}

void fourCCText(uint32_t value, char* out) {
    // Shifting makes the result independent of the host's byte order: 0x46464952 gives "RIFF".
    for (int i = 0; i < 4; ++i) out[i] = char((value >> (8 * i)) & 0xFF);
    out[4] = '\0';
}

namespace {
template <typename T>
T readOne(FileImageBase& source, T fallback) {
    T value;
    // `value` is uninitialised until read() fills it, so it may be used only after a nonzero
    // count.
    return source.read(&value, 1, sizeof(T)) ? value : fallback;
}
}  // namespace

// The type of `fallback` selects T, and with it the number of bytes read.
uint8_t readU8(FileImageBase& source, uint8_t fallback) { return readOne(source, fallback); }
uint16_t readU16(FileImageBase& source, uint16_t fallback) { return readOne(source, fallback); }
uint32_t readU32(FileImageBase& source, uint32_t fallback) { return readOne(source, fallback); }
uint64_t readU64(FileImageBase& source, uint64_t fallback) { return readOne(source, fallback); }
int8_t readS8(FileImageBase& source, int8_t fallback) { return readOne(source, fallback); }
int16_t readS16(FileImageBase& source, int16_t fallback) { return readOne(source, fallback); }
int32_t readS32(FileImageBase& source, int32_t fallback) { return readOne(source, fallback); }
int64_t readS64(FileImageBase& source, int64_t fallback) { return readOne(source, fallback); }
float readF32(FileImageBase& source, float fallback) { return readOne(source, fallback); }
double readF64(FileImageBase& source, double fallback) { return readOne(source, fallback); }

// In these calls `count` is in elements, not bytes, and the last argument must match the width of
// the buffer's type.
unsigned readU8Array(FileImageBase& source, uint8_t* buffer, unsigned count) { return source.read(buffer, count, 1); }
unsigned readU16Array(FileImageBase& source, uint16_t* buffer, unsigned count) { return source.read(buffer, count, 2); }
unsigned readU32Array(FileImageBase& source, uint32_t* buffer, unsigned count) { return source.read(buffer, count, 4); }
unsigned readU64Array(FileImageBase& source, uint64_t* buffer, unsigned count) { return source.read(buffer, count, 8); }
unsigned readS8Array(FileImageBase& source, int8_t* buffer, unsigned count) { return source.read(buffer, count, 1); }
unsigned readS16Array(FileImageBase& source, int16_t* buffer, unsigned count) { return source.read(buffer, count, 2); }
unsigned readS32Array(FileImageBase& source, int32_t* buffer, unsigned count) { return source.read(buffer, count, 4); }
unsigned readS64Array(FileImageBase& source, int64_t* buffer, unsigned count) { return source.read(buffer, count, 8); }
unsigned readF32Array(FileImageBase& source, float* buffer, unsigned count) { return source.read(buffer, count, 4); }
unsigned readF64Array(FileImageBase& source, double* buffer, unsigned count) { return source.read(buffer, count, 8); }

}  // namespace zeth
