// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "audio/instrument.h"

namespace zeth {

// An instrument as SFZ text: a <group> per group (with its MIDI channel), a <region> per
// region naming its sample's WAV file by the path `samplePath` gives (relative to the .sfz).
// A tuning past the opcodes' ranges (transpose -127 to 127 semitones, tune -100 to 100 cents)
// is clamped and said in `notes`.
std::string sfzText(const Instrument& instrument, const std::function<std::string(YamahaAxkSample*)>& samplePath,
                    std::vector<std::string>& notes);

}  // namespace zeth
