// SPDX-License-Identifier: MIT
#include "audio/sf2_zone_sound.h"

#include <algorithm>
#include <cmath>

#include "audio/sf2_generators.h"
#include "image/c_format.h"

namespace zeth {

namespace {


// Modulator sources (section 8.2.1): the controller's index, then direction (bit 8) and curve
// (bits 10-15).
constexpr uint16_t SourceVelocity = 2, SourceKey = 3;
constexpr uint16_t SourceFalling = 1 << 8;
constexpr uint16_t CurveConcave = 1 << 10;
constexpr uint16_t DestinationAttenuation = 48, DestinationFilterFc = 8;
// The default modulators this writer overrides: velocity to attenuation (960 cB, concave,
// falling) and velocity to filter cutoff (-2400 cents, linear, falling).
constexpr uint16_t VelocityToAttenuationSource = SourceVelocity | SourceFalling | CurveConcave;
constexpr int16_t VelocityToAttenuationCb = 960;
constexpr uint16_t VelocityToCutoffSource = SourceVelocity | SourceFalling;

constexpr double PlayedAttenuationShare = 0.4;
constexpr long AttenuationLimit = 1440;  // cB, the generator's range
constexpr long TimecentsShortest = -12000, TimecentsLongest = 8000;
constexpr long FilterFcLowest = 1500, FilterFcHighest = 13500;  // cents above 8.176 Hz
constexpr long FilterQHighest = 960;  // cB
constexpr long InaudibleCents = 10;
constexpr long LfoFreqLowest = -16000, LfoFreqHighest = 4500;
constexpr long ModulationCentsLimit = 12000, LfoVolumeLimit = 960;
constexpr double CentsReferenceHz = 8.176;
constexpr double KeySourceSteps = 128;  // a key source reads key / 128

uint16_t signedAmount(long value) { return uint16_t(int16_t(value)); }


long timecents(double seconds) {
    if (seconds <= 0) return TimecentsShortest;
    return std::clamp<long>(std::lround(1200.0 * std::log2(seconds)), TimecentsShortest, TimecentsLongest);
}

long absoluteCents(double hz) { return std::lround(1200.0 * std::log2(hz / CentsReferenceHz)); }

class ZoneSoundBuilder {
public:
    ZoneSoundBuilder(const InstrumentRegion& region, std::vector<std::string>& notes) : region(region), notes(notes) {}

    void add(Generator generator, long amount) { sound.generators.push_back({generator, signedAmount(amount)}); }
    // A time generator, left out at the format's default (its shortest).
    void addTime(Generator generator, double seconds) {
        const long amount = timecents(seconds);
        if (amount != TimecentsShortest) add(generator, amount);
    }
    void addModulator(uint16_t source, uint16_t destination, long amount) {
        sound.modulators.push_back({source, destination, int16_t(std::clamp<long>(amount, -32768, 32767))});
    }
    void note(const std::string& text) { notes.push_back("Sample '" + region.sampleName + "': " + text); }

    void addAmplitude();
    void addVelocity();
    void addFilter();
    void addFilterEnvelope();
    void addLfo();

    const InstrumentRegion& region;
    std::vector<std::string>& notes;
    SoundFontZoneSound sound;
};

void ZoneSoundBuilder::addAmplitude() {
    const RegionEnvelope& envelope = region.amplitude;
    addTime(GenAttackVolEnv, envelope.attackSeconds);
    addTime(GenDecayVolEnv, envelope.decaySeconds);
    const long sustain = envelope.sustainLevel <= 0
                             ? AttenuationLimit
                             : std::clamp<long>(std::lround(-200.0 * std::log10(envelope.sustainLevel)), 0, AttenuationLimit);
    if (sustain) add(GenSustainVolEnv, sustain);
    addTime(GenReleaseVolEnv, envelope.releaseSeconds);
}

// The default velocity curve at full depth; a shallower one scales it, a negative one turns it
// round (louder as the key is struck softer).
void ZoneSoundBuilder::addVelocity() {
    if (region.velocityTrack == 1) return;
    const long depth = std::lround(VelocityToAttenuationCb * std::abs(region.velocityTrack));
    addModulator(VelocityToAttenuationSource, DestinationAttenuation, region.velocityTrack > 0 ? depth : 0);
    if (region.velocityTrack < 0) addModulator(SourceVelocity | CurveConcave, DestinationAttenuation, depth);
}

void ZoneSoundBuilder::addFilter() {
    const RegionFilter& filter = *region.filter;
    // Velocity adds its cents at 127 and none at 0: the base holds them, a falling source takes
    // them off as velocity falls.
    const double keyShift = -filter.keyTrackCents * filter.keyCenter;
    const long wanted = absoluteCents(filter.cutoffHz) + std::lround(filter.velocityTrackCents + keyShift);
    const long cutoff = std::clamp<long>(wanted, FilterFcLowest, FilterFcHighest);
    // The top of the sampler's range lies 8 cents past the format's: that much is not heard.
    if (std::abs(cutoff - wanted) > InaudibleCents)
        note(formattedC("filter cutoff %+ld cents clamped to %+ld, the SoundFont range", wanted, cutoff));
    add(GenInitialFilterFc, cutoff);
    const long q = std::clamp<long>(std::lround(filter.resonanceDb * 10.0), 0, FilterQHighest);
    if (q) add(GenInitialFilterQ, q);
    addModulator(VelocityToCutoffSource, DestinationFilterFc, std::lround(-filter.velocityTrackCents));
    if (filter.keyTrackCents != 0)
        addModulator(SourceKey, DestinationFilterFc, std::lround(filter.keyTrackCents * KeySourceSteps));
    if (region.filterEnvelope) addFilterEnvelope();
}

void ZoneSoundBuilder::addFilterEnvelope() {
    const RegionFilterEnvelope& envelope = *region.filterEnvelope;
    add(GenModEnvToFilterFc, std::clamp<long>(std::lround(envelope.depthCents), -ModulationCentsLimit, ModulationCentsLimit));
    addTime(GenAttackModEnv, envelope.stages.attackSeconds);
    addTime(GenDecayModEnv, envelope.stages.decaySeconds);
    const long sustain = std::lround((1.0 - envelope.stages.sustainLevel) * 1000.0);  // 0.1% below the peak
    if (sustain) add(GenSustainModEnv, sustain);
    addTime(GenReleaseModEnv, envelope.stages.releaseSeconds);
    if (envelope.startLevel > 0) note("SoundFont's filter envelope starts at 0; its start level is not kept");
}

// The sampler's one LFO as both of the format's, at the same speed and delay: the vibrato LFO
// moves the pitch (the one TiMidity++ follows), the modulation LFO the cutoff and the level.
void ZoneSoundBuilder::addLfo() {
    const RegionLfo& lfo = *region.lfo;
    if (lfo.wave != LfoWave::Triangle) note("SoundFont's LFO is a triangle; the LFO's wave is not kept");
    const long frequency = std::clamp<long>(absoluteCents(lfo.hz), LfoFreqLowest, LfoFreqHighest);
    if (lfo.pitchCents != 0) {
        add(GenFreqVibLfo, frequency);
        addTime(GenDelayVibLfo, lfo.delaySeconds);
        add(GenVibLfoToPitch, std::clamp<long>(std::lround(lfo.pitchCents), -ModulationCentsLimit, ModulationCentsLimit));
    }
    if (lfo.cutoffCents == 0 && lfo.volumeDb == 0) return;
    add(GenFreqModLfo, frequency);
    addTime(GenDelayModLfo, lfo.delaySeconds);
    if (lfo.cutoffCents != 0)
        add(GenModLfoToFilterFc, std::clamp<long>(std::lround(lfo.cutoffCents), -ModulationCentsLimit, ModulationCentsLimit));
    // FluidSynth swings the level by the whole amount from top to bottom, not each way.
    if (lfo.volumeDb != 0)
        add(GenModLfoToVolume, std::clamp<long>(std::lround(2 * lfo.volumeDb * 10.0), -LfoVolumeLimit, LfoVolumeLimit));
}

}  // namespace

SoundFontZoneSound soundFontZoneSound(const InstrumentRegion& region, std::vector<std::string>& notes) {
    ZoneSoundBuilder builder(region, notes);
    builder.addAmplitude();
    builder.addVelocity();
    if (region.filter) {
        builder.addFilter();
    } else {
        builder.addModulator(VelocityToCutoffSource, DestinationFilterFc, 0);  // no filter: velocity moves none
    }
    if (region.lfo) builder.addLfo();
    return builder.sound;
}

uint16_t soundFontAttenuation(const InstrumentRegion& region, std::vector<std::string>& notes) {
    const long wanted = std::lround(std::max(-region.gainDb, 0.0) * 10.0 / PlayedAttenuationShare);
    const long held = std::min(wanted, AttenuationLimit);
    if (held != wanted)
        notes.push_back(formattedC("Sample '%s': level %.1f dB raised to %.1f dB, the quietest a SoundFont plays",
                                   region.sampleName.c_str(), region.gainDb, -held * PlayedAttenuationShare / 10.0));
    return uint16_t(held);
}

}  // namespace zeth
