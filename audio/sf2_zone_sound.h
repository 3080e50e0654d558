// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/instrument.h"

namespace zeth {

// A region's level, envelopes, filter, velocity response and LFO as a SoundFont zone's
// generators and modulators (SoundFont 2.04, sections 8.1 and 8.2).
struct SoundFontGenerator {
    uint16_t generator;
    uint16_t amount;
};

struct SoundFontModulator {
    uint16_t source;
    uint16_t destination;
    int16_t amount;
    uint16_t amountSource = 0;
    uint16_t transform = 0;
};

struct SoundFontZoneSound {
    std::vector<SoundFontGenerator> generators;  // none of them a range or the sample
    std::vector<SoundFontModulator> modulators;  // each overrides a default one or adds to it
};

// Only what differs from the format's defaults is written. What the format cannot hold is said
// in `notes`.
SoundFontZoneSound soundFontZoneSound(const InstrumentRegion& region, std::vector<std::string>& notes);

// The initialAttenuation generator's amount for a gain in dB. FluidSynth and TiMidity++, like
// the hardware the format came from, play 0.4 of it: it is written so that they play the gain.
// A gain below the quietest they can play this way is clamped, and said.
uint16_t soundFontAttenuation(const InstrumentRegion& region, std::vector<std::string>& notes);

}  // namespace zeth
