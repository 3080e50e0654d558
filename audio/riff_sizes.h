// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace zeth {

// What the RIFF writers (WAV, SoundFont) share about sizes.

// The largest size a chunk's 32-bit size field holds. Readers take the all-ones value of a
// RIFF header for "size unknown", so a file is written in the plain form only below it.
constexpr uint64_t RiffSizeFieldLimit = 0xFFFFFFFFu;

// A chunk's body as it lies in the file: followed by one zero byte when its size is odd, so
// that the next chunk starts on an even offset. The size field does not count that byte.
constexpr uint64_t paddedChunkBytes(uint64_t bodyBytes) { return bodyBytes + (bodyBytes & 1); }

}  // namespace zeth
