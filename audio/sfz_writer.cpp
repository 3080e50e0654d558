// SPDX-License-Identifier: MIT
#include "audio/sfz_writer.h"

#include <algorithm>
#include <cmath>

#include "image/c_format.h"

namespace zeth {

namespace {

const char* loopModeOpcode(RegionLoop loop) {
    switch (loop) {
        case RegionLoop::Continuous: return "loop_continuous";
        case RegionLoop::Sustain: return "loop_sustain";
        case RegionLoop::OneShot: return "one_shot";
        default: return "no_loop";
    }
}

// Names from the medium may hold line breaks; a comment must stay on its line.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

// The opcodes' ranges: transpose in semitones, tune in cents.
constexpr long TransposeLimit = 127, TuneLimit = 100;

struct RegionTuning {
    long transpose = 0, tune = 0;
};

// The region's coarse and fine tune; whole semitones of a fine tune past the tune opcode's
// range move to transpose, and a transpose past its own range is clamped, and said.
RegionTuning regionTuningOf(const InstrumentRegion& region, std::vector<std::string>& notes) {
    RegionTuning tuning{region.coarseTune, std::lround(region.fineTuneCents)};
    if (tuning.tune > TuneLimit || tuning.tune < -TuneLimit) {
        tuning.transpose += tuning.tune / 100;
        tuning.tune %= 100;
    }
    const long held = std::min(std::max(tuning.transpose, -TransposeLimit), TransposeLimit);
    if (held != tuning.transpose)
        notes.push_back(formattedC("Sample '%s': transpose %+ld clamped to %+ld, the most SFZ holds",
                                   region.sampleName.c_str(), tuning.transpose, held));
    tuning.transpose = held;
    return tuning;
}

std::string regionText(const InstrumentRegion& region, const std::string& path, std::vector<std::string>& notes) {
    std::string text = "<region>\n";
    // The sample path runs to the end of its line, spaces and all.
    text += "sample=" + path + "\n";
    text += formattedC("lokey=%u hikey=%u pitch_keycenter=%u\n", region.keyLow, region.keyHigh, region.rootKey);
    text += formattedC("lovel=%u hivel=%u\n", region.velocityLow, region.velocityHigh);
    const RegionTuning tuning = regionTuningOf(region, notes);
    text += formattedC("transpose=%ld tune=%ld\n", tuning.transpose, tuning.tune);
    text += formattedC("volume=%.2f pan=%.1f\n", region.gainDb, region.pan * 100.0);
    text += formattedC("offset=%u end=%u\n", region.playable.start,
                       region.playable.end > 0 ? region.playable.end - 1 : 0);
    text += std::string("loop_mode=") + loopModeOpcode(region.loop);
    if (region.loopFrames) text += formattedC(" loop_start=%u loop_end=%u", region.loopFrames->start, region.loopFrames->end);
    text += "\n";
    if (region.reverse) text += "direction=reverse\n";
    return text;
}

}  // namespace

std::string sfzText(const Instrument& instrument, const std::function<std::string(YamahaAxkSample*)>& samplePath,
                    std::vector<std::string>& notes) {
    std::string text = "// " + oneLine(instrument.name) + "\n";
    for (const InstrumentGroup& group : instrument.groups) {
        text += "\n// " + oneLine(group.name) + "\n<group>";
        if (group.channel) text += formattedC(" lochan=%u hichan=%u", *group.channel, *group.channel);
        text += "\n";
        for (const InstrumentRegion& region : group.regions) text += regionText(region, samplePath(region.sample), notes);
    }
    return text;
}

}  // namespace zeth
