// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace zeth {

// The sampler's own words for stored parameter values. Each writes a short NUL-terminated
// text into the caller's buffer and never fails.

// MIDI channel of an easy-edit entry: "A01".."A16" (0-15), "Bch" (16), "B01".."B16"
// (17-32), "=Smp" (255, the stored -1), "???" otherwise. Buffer: at least 5 bytes.
void channelName(uint8_t value, char* buffer);

// MIDI channel of a sample parameter block: "---" for 0 and 34, the channel name of
// value - 1 for 1-33 ("A01".."A16", "Bch", "B01".."B16"), "???" otherwise. Buffer: 5 bytes.
void sampleChannelName(uint8_t value, char* buffer);

// Pitch class and octave, e.g. "C-2" for 0, "C3" for 60, "G8" for 127. Buffer: 16 bytes.
void noteName(unsigned key, char* buffer);

// Loop mode as an arrow picture: "--->", "-->O", "->O->", "<---", "One->", "One-<", else
// "???". Buffer: at least 6 bytes.
void loopModeName(uint8_t mode, char* buffer);

}  // namespace zeth
