// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zeth {

// Writers of the big-endian numbers and space-padded names of sampler files, into bytes that
// already hold the place written (sizes are fixed before anything is put).
inline void putU8(std::vector<uint8_t>& bytes, size_t offset, uint8_t value) { bytes.at(offset) = value; }

inline void putU16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
    putU8(bytes, offset, uint8_t(value >> 8));
    putU8(bytes, offset + 1, uint8_t(value));
}

inline void putU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    putU16(bytes, offset, uint16_t(value >> 16));
    putU16(bytes, offset + 2, uint16_t(value));
}

inline void putBytes(std::vector<uint8_t>& bytes, size_t offset, const std::vector<uint8_t>& values) {
    for (size_t i = 0; i < values.size(); ++i) putU8(bytes, offset + i, values[i]);
}

// `name` cut to `width` characters and padded with spaces to it, as the sampler writes names.
inline void putName(std::vector<uint8_t>& bytes, size_t offset, const std::string& name, size_t width) {
    for (size_t i = 0; i < width; ++i) putU8(bytes, offset + i, i < name.size() ? uint8_t(name[i]) : uint8_t(' '));
}

}  // namespace zeth
