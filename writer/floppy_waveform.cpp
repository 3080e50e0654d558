// SPDX-License-Identifier: MIT
#include "writer/floppy_waveform.h"

#include <algorithm>
#include <cstring>

#include "image/unexpected_error.h"
#include "writer/big_endian.h"

namespace zeth {

namespace {

// Gives a sampler waveform the shape it has on a floppy without copying its PCM. The constructor
// checks the source's header, keeps its first 204 bytes and patches them; size() and copy() then
// present that header followed by the source's PCM, read on demand. Both depend on the header
// length the constructor read and checked.
constexpr char WaveformMagic[] = "FSFSDEV3SPLXSMPL";
constexpr size_t WaveformMagicBytes = sizeof WaveformMagic - 1;
constexpr size_t HeaderLengthOffset = 0x10;  // big-endian 32-bit: the header's own length
constexpr size_t FloppyFlagOffset = 0x31;
constexpr uint8_t FloppyFlag = 0x40;           // every floppy waveform the sampler wrote
constexpr uint32_t LongestHeaderBytes = 512;   // a hard disk's

uint32_t bigEndian32(const std::vector<uint8_t>& bytes, size_t offset) {
    return uint32_t(bytes[offset]) << 24 | uint32_t(bytes[offset + 1]) << 16 | uint32_t(bytes[offset + 2]) << 8 |
           bytes[offset + 3];
}

}  // namespace

FloppyWaveformContent::FloppyWaveformContent(std::shared_ptr<const NewFileContent> waveform, const std::string& name)
    : source(std::move(waveform)) {
    const std::string cannot = "Waveform '" + name + "' cannot go onto a floppy: ";
    if (source->size() < HeaderBytes) raiseUnexpectedError(cannot + "its file is too short for a waveform's header.");
    source->copy(0, header.data(), header.size());
    if (std::memcmp(header.data(), WaveformMagic, WaveformMagicBytes) != 0)
        raiseUnexpectedError(cannot + "its file is no sampler waveform.");
    sourceHeaderBytes = bigEndian32(header, HeaderLengthOffset);
    // The upper bound by file size keeps the subtraction in size() from wrapping below zero.
    if (sourceHeaderBytes < HeaderBytes || sourceHeaderBytes > LongestHeaderBytes || sourceHeaderBytes > source->size())
        raiseUnexpectedError(cannot + "its header states a length of " + std::to_string(sourceHeaderBytes) +
                             " bytes, which no waveform of " + std::to_string(source->size()) + " bytes has.");
    // Follows the read of sourceHeaderBytes, since it overwrites the same word in `header`.
    putU32(header, HeaderLengthOffset, HeaderBytes);
    header[FloppyFlagOffset] = FloppyFlag;
}

uint64_t FloppyWaveformContent::size() const { return HeaderBytes + (source->size() - sourceHeaderBytes); }

// A range may straddle the header's end: 10 bytes at 200 take 4 from `header`, then 6 from the
// source, at 512 when its header is 512 long.
void FloppyWaveformContent::copy(uint64_t offset, uint8_t* out, size_t count) const {
    if (offset < HeaderBytes) {
        const size_t fromHeader = std::min<uint64_t>(count, HeaderBytes - offset);
        std::memcpy(out, header.data() + offset, fromHeader);
        out += fromHeader;
        offset += fromHeader;
        count -= fromHeader;
    }
    if (count > 0) source->copy(sourceHeaderBytes + (offset - HeaderBytes), out, count);
}

}  // namespace zeth
