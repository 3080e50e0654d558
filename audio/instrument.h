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
// The pitch envelope, EQ and effects are not carried over.
enum class RegionLoop { None, Continuous, Sustain, OneShot };

// An envelope in seconds, its sustain a linear share of its peak (0-1).
struct RegionEnvelope {
    double attackSeconds = 0, decaySeconds = 0, sustainLevel = 1, releaseSeconds = 0;
};

// A low-pass filter: the one kind both formats hold.
struct RegionFilter {
    double cutoffHz = 20000;
    double resonanceDb = 0;
    double keyTrackCents = 0;  // per key above keyCenter
    uint8_t keyCenter = 60;
    double velocityTrackCents = 0;  // added at velocity 127, none at velocity 0
};

// The filter envelope: starts at `startLevel` of its depth, rises to the whole depth, falls to
// the sustain (both linear shares of the depth), and back to nothing after release.
struct RegionFilterEnvelope {
    RegionEnvelope stages;
    double startLevel = 0;
    double depthCents = 0;
};

enum class LfoWave { Triangle, Saw, Square, SampleAndHold };

struct RegionLfo {
    LfoWave wave = LfoWave::Triangle;
    double hz = 1;
    double delaySeconds = 0;
    double pitchCents = 0;   // each way
    double cutoffCents = 0;  // each way
    double volumeDb = 0;     // each way
};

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
    double gainDb = 0;     // from the levels: 40 log10(level / 127) each
    // The share (-1 to 1) of the level that follows velocity: 1 as the formats' default curve,
    // 0 the same level at every velocity, below 0 louder as the key is struck softer.
    double velocityTrack = 1;
    double pan = 0;        // -1 (left) to +1 (right)
    RegionLoop loop = RegionLoop::None;
    bool reverse = false;
    std::optional<LoopFrames> loopFrames;
    PlayableFrames playable;  // the guard frames after the wave are not played
    RegionEnvelope amplitude;
    std::optional<RegionFilter> filter;
    std::optional<RegionFilterEnvelope> filterEnvelope;  // only with a filter
    std::optional<RegionLfo> lfo;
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
