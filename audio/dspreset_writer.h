// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "audio/instrument.h"

namespace zeth {

// An instrument as a DecentSampler preset: XML with a <group> per group and a <sample> per
// region naming its WAV file by the path `samplePath` gives (relative to the .dspreset). Each
// sample carries its keys, velocities, root key, tuning, volume, pan, played frames and loop;
// what the format cannot hold (MIDI channels, one-shot and backward play, a loop that ends at
// the key's release) is said in `notes`.
std::string decentSamplerText(const Instrument& instrument,
                              const std::function<std::string(YamahaAxkSample*)>& samplePath,
                              std::vector<std::string>& notes);

}  // namespace zeth
