// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>

#include "audio/instrument.h"

namespace zeth {

// An instrument as SFZ text: a <group> per group (with its MIDI channel), a <region> per
// region naming its sample's WAV file by the path `samplePath` gives (relative to the .sfz).
std::string sfzText(const Instrument& instrument, const std::function<std::string(YamahaAxkSample*)>& samplePath);

}  // namespace zeth
