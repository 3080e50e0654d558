// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/sample_playing.h"

namespace zeth {

class YamahaAxkProgram;
class YamahaAxkSample;
class YamahaAxkSamplebank;

// A sampler's sample, samplebank or program described the way instrument formats see it:
// an instrument of groups of regions, each region one sample played on a range of keys and
// velocities. Values are in the formats' common units; the writers only change notation.
// Envelopes, filters, LFOs and effects are not carried over.
enum class RegionLoop { None, Continuous, Sustain, OneShot };

struct InstrumentRegion {
    YamahaAxkSample* sample = nullptr;
    std::string sampleName;
    uint32_t frameCount = 0;  // of the sample's WAV, guard frames included
    uint32_t sampleRate = 0;
    unsigned channels = 1;
    uint8_t keyLow = 0, keyHigh = 127;
    uint8_t rootKey = 60;  // the key at which the frames play at the sample's own pitch, before tuning
    int coarseTune = 0;    // semitones
    double fineTuneCents = 0;
    uint8_t velocityLow = 0, velocityHigh = 127;
    double gainDb = 0;     // from the level: 40 log10(level / 127); level 0 is silence
    double pan = 0;        // -1 (left) to +1 (right)
    RegionLoop loop = RegionLoop::None;
    bool reverse = false;
    std::optional<LoopFrames> loopFrames;
    PlayableFrames playable;  // the guard frames after the wave are not played
};

struct InstrumentGroup {
    std::string name;
    // The MIDI channel (1-16) the group answers, for a program's entry; none: every channel.
    std::optional<uint8_t> channel;
    std::vector<InstrumentRegion> regions;
};

struct Instrument {
    std::string name;
    std::vector<InstrumentGroup> groups;
    // Values clamped or dropped, and what a format cannot hold, one sentence each.
    std::vector<std::string> notes;

    // Each distinct sample of the regions, in order of first use.
    std::vector<YamahaAxkSample*> samples() const;
};

// Building loads the elements; a damaged one raises the unexpected error.
Instrument instrumentOfSample(YamahaAxkSample& sample);
Instrument instrumentOfSamplebank(YamahaAxkSamplebank& samplebank);
Instrument instrumentOfProgram(YamahaAxkProgram& program);

// The sentence of the first sample whose rate no player takes (see sample_rate.h), or empty.
std::string unplayableRateOf(const Instrument& instrument);

// The gain of a sampler level (0-127) in dB; -144 for 0.
double levelGainDb(int level);

}  // namespace zeth
