// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zeth {

// What the audio file writers share: RIFF numbers and names collected little-endian.

// Collects little-endian numbers and chunk names for one write.
class LittleEndianBytes {
public:
    // Byte by byte: GCC 12 at -O3 takes a four-byte insert into an empty vector for an overflow.
    void text(const char* fourCharacters) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(fourCharacters[i]));
    }
    void u16(uint16_t value) {
        for (int shift = 0; shift < 16; shift += 8) bytes.push_back(uint8_t(value >> shift));
    }
    void u32(uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(value >> shift));
    }
    void u64(uint64_t value) {
        for (int shift = 0; shift < 64; shift += 8) bytes.push_back(uint8_t(value >> shift));
    }
    void bytesOf(const std::string& text) { bytes.insert(bytes.end(), text.begin(), text.end()); }
    void append(const LittleEndianBytes& other) { bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end()); }
    size_t size() const { return bytes.size(); }
    const std::vector<uint8_t>& contents() const { return bytes; }
    bool writeTo(FILE* file) const { return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(); }

private:
    std::vector<uint8_t> bytes;
};

}  // namespace zeth
