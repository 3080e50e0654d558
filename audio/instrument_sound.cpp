// SPDX-License-Identifier: MIT
#include "audio/instrument_sound.h"

#include <algorithm>
#include <cmath>

#include "image/c_format.h"

namespace zeth {

namespace {

constexpr int MaxValue = 127;
constexpr double RateLongestSeconds = 20.0;
constexpr double RateStepsPerDoubling = 10.0;
constexpr double CutoffLowestHz = 20.0, CutoffHighestHz = 20000.0;
constexpr double LfoSlowestHz = 0.1, LfoFastestHz = 40.0;
constexpr double ResonanceHighestDb = 24.0;  // at Q 127; approximate
constexpr double LfoPitchFullCents = 1200.0;  // at depth 127, each way
constexpr double LfoVolumeDeepestShare = 0.99;  // of the level, at the trough
constexpr uint8_t FilterTypeLowPass = 0;
constexpr uint8_t AttackModeRate = 0, AttackModeTime = 1;

double share(int value) { return std::min(std::max(value, -MaxValue), MaxValue) / double(MaxValue); }

void note(const SoundLabel& label, const std::string& text) { label.notes.push_back(label.text + ": " + text); }

bool filterEnvelopeMoves(const SampleEnvelope& e) {
    return e.initialLevel || e.attackLevel || e.sustainLevel || e.releaseLevel;
}

// The level the filter envelope's others are shares of: its attack level, or else the largest.
int filterEnvelopePeak(const SampleEnvelope& e) {
    if (e.attackLevel) return e.attackLevel;
    int peak = 0;
    for (int level : {int(e.initialLevel), int(e.sustainLevel), int(e.releaseLevel)})
        if (std::abs(level) > std::abs(peak)) peak = level;
    return peak;
}

bool keyScalingMoves(const SampleParameterFields& f) {
    return f.cutoffScalingLevels[0] || f.cutoffScalingLevels[1];
}

// The attack's seconds: mode 0 reads the value as a rate like the others (127 instant), mode 1
// as a time (0 instant, 127 longest); what mode 2 means is not known, and it is read as a rate.
double attackSeconds(const SampleParameterFields& f, const SoundLabel& label) {
    if (f.ampAttackMode == AttackModeTime) return f.ampAttackRate == 0 ? 0 : rateSeconds(MaxValue - f.ampAttackRate);
    if (f.ampAttackMode != AttackModeRate)
        note(label, formattedC("amplitude attack mode %u is not known; its attack is read as a rate", f.ampAttackMode));
    return rateSeconds(f.ampAttackRate);
}

LfoWave lfoWaveOf(uint8_t wave, const SoundLabel& label) {
    switch (wave) {
        case 0: return LfoWave::Saw;
        case 1: return LfoWave::Triangle;
        case 2: return LfoWave::Square;
        case 3: return LfoWave::SampleAndHold;
        default:
            note(label, formattedC("LFO wave %u is not known; written as a triangle", wave));
            return LfoWave::Triangle;
    }
}

// The values a sample the sampler records starts with (as the real disks show them).
SampleParameterFields recordedSoundFields() {
    SampleParameterFields f;
    f.filterCutoff = MaxValue;
    f.filterQ = 4;
    f.cutoffBreakPoints = {0, MaxValue};
    f.levelBreakPoints = {0, MaxValue};
    f.levelScalingLevels = {MaxValue, MaxValue};
    f.filterEnvelope.attackRate = f.filterEnvelope.decayRate = f.filterEnvelope.releaseRate = MaxValue;
    f.pitchEnvelope.attackRate = f.pitchEnvelope.decayRate = f.pitchEnvelope.releaseRate = MaxValue;
    f.ampAttackRate = f.ampDecayRate = MaxValue;
    f.ampReleaseRate = 126;
    f.ampSustainLevel = MaxValue;
    f.lfoWave = 1;
    f.lfoSpeed = 39;
    return f;
}

}  // namespace

double rateSeconds(int rate) {
    if (rate >= MaxValue) return 0;
    return RateLongestSeconds * std::pow(2.0, -std::max(rate, 0) / RateStepsPerDoubling);
}

double cutoffHz(int cutoff) {
    return CutoffLowestHz * std::pow(CutoffHighestHz / CutoffLowestHz, std::clamp(cutoff, 0, MaxValue) / double(MaxValue));
}

double cutoffStepCents() { return 1200.0 * std::log2(CutoffHighestHz / CutoffLowestHz) / MaxValue; }

double lfoSpeedHz(int speed) {
    return LfoSlowestHz * std::pow(LfoFastestHz / LfoSlowestHz, std::clamp(speed, 0, MaxValue) / double(MaxValue));
}

SampleParameterFields withRecordedSound(SampleParameterFields f) {
    const SampleParameterFields recorded = recordedSoundFields();
    f.filterType = recorded.filterType;
    f.filterCutoff = recorded.filterCutoff;
    f.filterQ = recorded.filterQ;
    f.cutoffBreakPoints = recorded.cutoffBreakPoints;
    f.cutoffScalingLevels = recorded.cutoffScalingLevels;
    f.cutoffVelocitySensitivity = recorded.cutoffVelocitySensitivity;
    f.qVelocitySensitivity = recorded.qVelocitySensitivity;
    f.levelBreakPoints = recorded.levelBreakPoints;
    f.levelScalingLevels = recorded.levelScalingLevels;
    f.velocitySensitivity = recorded.velocitySensitivity;
    f.filterEnvelope = recorded.filterEnvelope;
    f.pitchEnvelope = recorded.pitchEnvelope;
    f.ampAttackRate = recorded.ampAttackRate;
    f.ampDecayRate = recorded.ampDecayRate;
    f.ampReleaseRate = recorded.ampReleaseRate;
    f.ampSustainLevel = recorded.ampSustainLevel;
    f.ampAttackMode = recorded.ampAttackMode;
    f.ampRateKeyScaling = recorded.ampRateKeyScaling;
    f.ampRateVelocitySensitivity = recorded.ampRateVelocitySensitivity;
    f.lfoWave = recorded.lfoWave;
    f.lfoSpeed = recorded.lfoSpeed;
    f.lfoDelay = recorded.lfoDelay;
    f.lfoCutoffDepth = recorded.lfoCutoffDepth;
    f.lfoPitchDepth = recorded.lfoPitchDepth;
    f.lfoAmpDepth = recorded.lfoAmpDepth;
    f.filterGain = recorded.filterGain;
    return f;
}

RegionEnvelope amplitudeEnvelopeOf(const SampleParameterFields& f, const SoundLabel& label) {
    RegionEnvelope envelope;
    envelope.attackSeconds = attackSeconds(f, label);
    envelope.decaySeconds = rateSeconds(f.ampDecayRate);
    envelope.sustainLevel = std::min<int>(f.ampSustainLevel, MaxValue) / double(MaxValue);
    envelope.releaseSeconds = rateSeconds(f.ampReleaseRate);
    return envelope;
}

double velocityTrackOf(int sensitivity) { return share(sensitivity); }

std::optional<RegionFilter> filterOf(const SampleParameterFields& f, const SoundLabel& label) {
    const bool moved = f.filterCutoff < MaxValue || f.cutoffVelocitySensitivity || keyScalingMoves(f) ||
                       filterEnvelopeMoves(f.filterEnvelope) || f.lfoCutoffDepth;
    if (!moved) return std::nullopt;
    if (f.filterType != FilterTypeLowPass) {
        note(label, formattedC("filter type %u has no counterpart here; written without its filter", f.filterType));
        return std::nullopt;
    }
    RegionFilter filter;
    const double step = cutoffStepCents();
    filter.cutoffHz = cutoffHz(f.filterCutoff);
    filter.resonanceDb = ResonanceHighestDb * std::min<int>(f.filterQ, MaxValue) / MaxValue;
    // The cutoff scales between the two break points; the formats scale it on from there.
    const int low = f.cutoffBreakPoints[0], high = f.cutoffBreakPoints[1];
    if (keyScalingMoves(f) && high > low) {
        filter.keyCenter = uint8_t(std::min(low, MaxValue));
        filter.cutoffHz *= std::pow(2.0, f.cutoffScalingLevels[0] * step / 1200.0);
        filter.keyTrackCents = (f.cutoffScalingLevels[1] - f.cutoffScalingLevels[0]) * step / (high - low);
    }
    filter.velocityTrackCents = f.cutoffVelocitySensitivity * step;
    if (f.qVelocitySensitivity) note(label, "the Q's velocity sensitivity is not carried over");
    return filter;
}

std::optional<RegionFilterEnvelope> filterEnvelopeOf(const SampleParameterFields& f, const SoundLabel& label) {
    const SampleEnvelope& e = f.filterEnvelope;
    if (!filterEnvelopeMoves(e)) return std::nullopt;
    const int peak = filterEnvelopePeak(e);
    RegionFilterEnvelope envelope;
    envelope.depthCents = peak * cutoffStepCents();
    envelope.startLevel = std::clamp(double(e.initialLevel) / peak, 0.0, 1.0);
    envelope.stages.attackSeconds = rateSeconds(e.attackRate);
    envelope.stages.decaySeconds = rateSeconds(e.decayRate);
    envelope.stages.sustainLevel = std::clamp(double(e.sustainLevel) / peak, 0.0, 1.0);
    envelope.stages.releaseSeconds = rateSeconds(e.releaseRate);
    if (e.releaseLevel) note(label, formattedC("the filter envelope's release level %+d is taken as 0", e.releaseLevel));
    if (e.initialLevel * peak < 0 || e.sustainLevel * peak < 0 || std::abs(e.initialLevel) > std::abs(peak) ||
        std::abs(e.sustainLevel) > std::abs(peak))
        note(label, "the filter envelope's levels beyond its attack level are held at it or at 0");
    return envelope;
}

std::optional<RegionLfo> lfoOf(const SampleParameterFields& f, const SoundLabel& label) {
    if (!f.lfoPitchDepth && !f.lfoCutoffDepth && !f.lfoAmpDepth) return std::nullopt;
    RegionLfo lfo;
    lfo.wave = lfoWaveOf(f.lfoWave, label);
    lfo.hz = lfoSpeedHz(f.lfoSpeed);
    lfo.delaySeconds = f.lfoDelay == 0 ? 0 : rateSeconds(MaxValue - f.lfoDelay);
    lfo.pitchCents = share(f.lfoPitchDepth) * LfoPitchFullCents;
    lfo.cutoffCents = std::min<int>(f.lfoCutoffDepth, MaxValue) * cutoffStepCents();
    // The level swings from whole down to (1 - depth share): half that in dB each way.
    const double trough = 1.0 - std::min(share(f.lfoAmpDepth), LfoVolumeDeepestShare);
    lfo.volumeDb = -10.0 * std::log10(trough);
    return lfo;
}

void noteUncarriedFields(const SampleParameterFields& f, const SoundLabel& label) {
    if (f.ampRateKeyScaling || f.ampRateVelocitySensitivity)
        note(label, "the amplitude envelope's rate key scaling and velocity sensitivity are not carried over");
    if (f.levelScalingLevels[0] != MaxValue || f.levelScalingLevels[1] != MaxValue)
        note(label, "the level's key scaling is not carried over");
    const SampleEnvelope& e = f.filterEnvelope;
    if (e.rateKeyScaling || e.rateVelocitySensitivity || e.attackLevelVelocitySensitivity || e.levelVelocitySensitivity)
        note(label, "the filter envelope's key scaling and velocity sensitivities are not carried over");
    const SampleEnvelope& p = f.pitchEnvelope;
    if (p.initialLevel || p.attackLevel || p.sustainLevel || p.releaseLevel)
        note(label, "the pitch envelope is not carried over");
}

}  // namespace zeth
