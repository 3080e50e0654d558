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

// The opcodes' ranges this writer meets: filter velocity and key tracking in cents, volume in dB.
constexpr double FilterVelocityTrackLimit = 9600, KeyTrackLimit = 1200;
constexpr double QuietestVolume = -144;

double volumeOf(const InstrumentRegion& region, std::vector<std::string>& notes) {
    if (region.gainDb >= QuietestVolume) return region.gainDb;
    notes.push_back(formattedC("Sample '%s': volume %.1f dB raised to %.0f dB, the quietest SFZ holds",
                               region.sampleName.c_str(), region.gainDb, QuietestVolume));
    return QuietestVolume;
}

// `value` held within -limit to limit; when it was not, a sentence in `notes`.
double heldWithin(double value, double limit, const char* what, const InstrumentRegion& region,
                  std::vector<std::string>& notes) {
    const double held = std::clamp(value, -limit, limit);
    if (held != value)
        notes.push_back(formattedC("Sample '%s': %s %+.0f clamped to %+.0f, the most SFZ holds", region.sampleName.c_str(),
                                   what, value, held));
    return held;
}

int lfoWaveNumber(LfoWave wave) {
    switch (wave) {
        case LfoWave::Saw: return 6;  // rising
        case LfoWave::Square: return 3;
        case LfoWave::SampleAndHold: return 12;
        default: return 0;
    }
}

std::string envelopeText(const char* prefix, const RegionEnvelope& envelope) {
    return formattedC("%s_attack=%.4f %s_decay=%.4f %s_sustain=%.2f %s_release=%.4f\n", prefix, envelope.attackSeconds,
                      prefix, envelope.decaySeconds, prefix, envelope.sustainLevel * 100.0, prefix,
                      envelope.releaseSeconds);
}

std::string filterText(const InstrumentRegion& region, std::vector<std::string>& notes) {
    const RegionFilter& filter = *region.filter;
    std::string text = formattedC("fil_type=lpf_2p cutoff=%.1f resonance=%.2f\n", filter.cutoffHz, filter.resonanceDb);
    if (filter.keyTrackCents != 0)
        text += formattedC("fil_keytrack=%.1f fil_keycenter=%u\n",
                           heldWithin(filter.keyTrackCents, KeyTrackLimit, "the cutoff's key tracking (cents a key)", region, notes),
                           filter.keyCenter);
    const double velocityTrack =
        heldWithin(filter.velocityTrackCents, FilterVelocityTrackLimit, "the cutoff's velocity tracking (cents)", region, notes);
    text += formattedC("fil_veltrack=%.0f\n", velocityTrack);
    if (const auto& envelope = region.filterEnvelope) {
        text += formattedC("fileg_depth=%.0f fileg_start=%.2f\n", envelope->depthCents, envelope->startLevel * 100.0);
        text += envelopeText("fileg", envelope->stages);
    }
    return text;
}

std::string lfoText(const RegionLfo& lfo) {
    std::string text = formattedC("lfo01_wave=%d lfo01_freq=%.3f lfo01_delay=%.4f\n", lfoWaveNumber(lfo.wave), lfo.hz,
                                  lfo.delaySeconds);
    if (lfo.pitchCents != 0) text += formattedC("lfo01_pitch=%.1f\n", lfo.pitchCents);
    if (lfo.cutoffCents != 0) text += formattedC("lfo01_cutoff=%.0f\n", lfo.cutoffCents);
    if (lfo.volumeDb != 0) text += formattedC("lfo01_volume=%.2f\n", lfo.volumeDb);
    return text;
}

// The envelopes, filter, velocity tracking and LFO.
std::string soundText(const InstrumentRegion& region, std::vector<std::string>& notes) {
    std::string text = envelopeText("ampeg", region.amplitude);
    text += formattedC("amp_veltrack=%.1f\n", region.velocityTrack * 100.0);
    if (region.filter) text += filterText(region, notes);
    if (region.lfo) text += lfoText(*region.lfo);
    return text;
}

std::string regionText(const InstrumentRegion& region, const std::string& path, std::vector<std::string>& notes) {
    std::string text = "<region>\n";
    // The sample path runs to the end of its line, spaces and all.
    text += "sample=" + path + "\n";
    text += formattedC("lokey=%u hikey=%u pitch_keycenter=%u\n", region.keyLow, region.keyHigh, region.rootKey);
    text += formattedC("lovel=%u hivel=%u\n", region.velocityLow, region.velocityHigh);
    const RegionTuning tuning = regionTuningOf(region, notes);
    text += formattedC("transpose=%ld tune=%ld\n", tuning.transpose, tuning.tune);
    text += formattedC("volume=%.2f pan=%.1f\n", volumeOf(region, notes), region.pan * 100.0);
    text += formattedC("offset=%u end=%u\n", region.playable.start,
                       region.playable.end > 0 ? region.playable.end - 1 : 0);
    text += std::string("loop_mode=") + loopModeOpcode(region.loop);
    if (region.loopFrames) text += formattedC(" loop_start=%u loop_end=%u", region.loopFrames->start, region.loopFrames->end);
    text += "\n";
    if (region.reverse) text += "direction=reverse\n";
    return text + soundText(region, notes);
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
