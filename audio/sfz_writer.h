// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "audio/instrument.h"

namespace zeth {

// An instrument as SFZ text: a <group> per group (with its MIDI channel), a <region> per
// region naming its sample's WAV file by the path `samplePath` gives (relative to the .sfz).
// The region's envelopes, filter and LFO go to ampeg_*, fil_type/cutoff/resonance/fil_*,
// fileg_* and lfo01_*. A value past the opcodes' ranges (transpose -127 to 127 semitones, tune
// -100 to 100 cents, volume from -144 dB, the cutoff's tracking) is clamped and said in `notes`.
std::string sfzText(const Instrument& instrument, const std::function<std::string(YamahaAxkSample*)>& samplePath,
                    std::vector<std::string>& notes);

}  // namespace zeth
