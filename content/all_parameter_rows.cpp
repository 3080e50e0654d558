// SPDX-License-Identifier: MIT
#include <cstdio>

#include "content/parameter_rows.h"
#include "content/program.h"
#include "content/sample.h"
#include "content/samplebank.h"
#include "content/vocabulary.h"
#include "image/c_format.h"

namespace zeth {

namespace {

// A key as the sampler names it; values outside the MIDI notes (a key range low of -1, a high
// of 128) as plain numbers.
std::string keyText(int key) {
    if (key < 0 || key > 127) return formattedC("%d", key);
    char name[16];
    noteName(unsigned(key), name);
    return name;
}

std::string keyRangeText(int low, int high) { return keyText(low) + " - " + keyText(high); }
std::string offsetText(int value) { return formattedC("%+d", value); }
std::string plainText(unsigned value) { return formattedC("%u", value); }
std::string onOff(bool on) { return on ? "On" : "Off"; }

std::string fineTuneText(int steps) {
    return formattedC("%+d (%+.1f cents)", steps, steps * FineTuneStepCents);
}

std::string linkedProgramsText(const std::array<uint32_t, 4>& bits) {
    std::string text;
    for (unsigned program = 0; program < 128; ++program) {
        if (!((bits[program / 32] >> (program % 32)) & 1)) continue;
        if (!text.empty()) text += ", ";
        text += plainText(program + 1);
    }
    return text.empty() ? "---" : text;
}

void addEnvelopeRows(const char* name, const SampleEnvelope& envelope, bool withLevelSensitivity, ParameterRows& rows) {
    const std::string prefix = std::string(name) + " EG ";
    rows.push_back({prefix + "Rates (Attack, Decay, Release)",
                    formattedC("%u, %u, %u", envelope.attackRate, envelope.decayRate, envelope.releaseRate)});
    rows.push_back({prefix + "Levels (Initial, Attack, Sustain, Release)",
                    formattedC("%+d, %+d, %+d, %+d", envelope.initialLevel, envelope.attackLevel,
                               envelope.sustainLevel, envelope.releaseLevel)});
    rows.push_back({prefix + "Rate Key Scaling", offsetText(envelope.rateKeyScaling)});
    rows.push_back({prefix + "Rate Velocity Sensitivity", offsetText(envelope.rateVelocitySensitivity)});
    rows.push_back({prefix + "Attack Level Velocity Sensitivity", offsetText(envelope.attackLevelVelocitySensitivity)});
    if (withLevelSensitivity)
        rows.push_back({prefix + "Level Velocity Sensitivity", offsetText(envelope.levelVelocitySensitivity)});
}

void addPitchRows(const SampleParameterFields& f, ParameterRows& rows) {
    rows.push_back({"Key L", keyText(f.keyLeft)});
    rows.push_back({"Key R", keyText(f.keyRight)});
    rows.push_back({"Key Range", keyRangeText(f.keyRangeLow, f.keyRangeHigh)});
    rows.push_back({"Coarse Tune", formattedC("%+d semitones", f.coarseTune)});
    rows.push_back({"Fine Tune L", fineTuneText(f.fineTuneLeft)});
    rows.push_back({"Fine Tune R", fineTuneText(f.fineTuneRight)});
    rows.push_back({"Fixed Pitch", onOff(f.fixedPitch)});
    rows.push_back({"Pitch Bend Type", plainText(f.pitchBendType)});
    rows.push_back({"Pitch Bend Range", formattedC("%u semitones", f.pitchBendRange)});
    rows.push_back({"Random Pitch", plainText(f.randomPitch)});
    rows.push_back({"Detune", offsetText(f.detune)});
    rows.push_back({"Dephase", offsetText(f.dephase)});
    rows.push_back({"Expand Width", offsetText(f.expandWidth)});
    rows.push_back({"Portamento (Type, Rate, Time)",
                    formattedC("%u, %u, %u", f.portamentoType, f.portamentoRate, f.portamentoTime)});
}

void addWaveRows(const SampleParameterFields& f, ParameterRows& rows) {
    rows.push_back({"Sample Rate L", formattedC("%u Hz", f.rateLeft)});
    rows.push_back({"Sample Rate R", formattedC("%u Hz", f.rateRight)});
    rows.push_back({"Wave Start L", formattedC("%u frames", f.waveStartLeft)});
    rows.push_back({"Wave Start R", formattedC("%u frames", f.waveStartRight)});
    rows.push_back({"Wave Length L", formattedC("%u frames", f.waveLengthLeft)});
    rows.push_back({"Wave Length R", formattedC("%u frames", f.waveLengthRight)});
    rows.push_back({"Loop Start L", formattedC("%u frames", f.loopStartLeft)});
    rows.push_back({"Loop Start R", formattedC("%u frames", f.loopStartRight)});
    rows.push_back({"Loop Length L", formattedC("%u frames", f.loopLengthLeft)});
    rows.push_back({"Loop Length R", formattedC("%u frames", f.loopLengthRight)});
    rows.push_back({"Wave End", formattedC("%u frames", f.waveEnd)});
    rows.push_back({"Loop End", formattedC("%u frames", f.loopEnd)});
    rows.push_back({"Start Velocity Sensitivity", offsetText(f.startVelocitySensitivity)});
}

void addLevelRows(const SampleParameterFields& f, ParameterRows& rows) {
    rows.push_back({"Velocity Range", formattedC("%u - %u", f.velocityRangeLow, f.velocityRangeHigh)});
    rows.push_back({"Velocity Low Limit", plainText(f.velocityLowLimit)});
    rows.push_back({"Velocity Offset", plainText(f.velocityOffset)});
    rows.push_back({"Velocity Sensitivity", offsetText(f.velocitySensitivity)});
    rows.push_back({"Velocity Cross-Fade (Low, High)",
                    formattedC("%u, %u", f.velocityCrossFadeLow, f.velocityCrossFadeHigh)});
    rows.push_back({"Key Cross-Fade", onOff(f.keyCrossFade)});
    rows.push_back({"Level Scaling Break Points", keyText(f.levelBreakPoints[0]) + ", " + keyText(f.levelBreakPoints[1])});
    rows.push_back({"Level Scaling Levels", formattedC("%u, %u", f.levelScalingLevels[0], f.levelScalingLevels[1])});
    rows.push_back({"Amplitude EG Rates (Attack, Decay, Release)",
                    formattedC("%u, %u, %u", f.ampAttackRate, f.ampDecayRate, f.ampReleaseRate)});
    rows.push_back({"Amplitude EG Sustain Level", plainText(f.ampSustainLevel)});
    rows.push_back({"Amplitude EG Attack Mode", plainText(f.ampAttackMode)});
    rows.push_back({"Amplitude EG Rate Key Scaling", offsetText(f.ampRateKeyScaling)});
    rows.push_back({"Amplitude EG Rate Velocity Sensitivity", offsetText(f.ampRateVelocitySensitivity)});
}

void addFilterRows(const SampleParameterFields& f, ParameterRows& rows) {
    rows.push_back({"Filter Type", plainText(f.filterType)});
    rows.push_back({"Filter Cutoff", plainText(f.filterCutoff)});
    rows.push_back({"Filter Q/Width", plainText(f.filterQ)});
    rows.push_back({"Filter Gain", offsetText(f.filterGain)});
    rows.push_back({"Cutoff Distance", offsetText(f.cutoffDistance)});
    rows.push_back({"Cutoff Scaling Break Points", keyText(f.cutoffBreakPoints[0]) + ", " + keyText(f.cutoffBreakPoints[1])});
    rows.push_back({"Cutoff Scaling Levels", formattedC("%+d, %+d", f.cutoffScalingLevels[0], f.cutoffScalingLevels[1])});
    rows.push_back({"Cutoff Velocity Sensitivity", offsetText(f.cutoffVelocitySensitivity)});
    rows.push_back({"Q Velocity Sensitivity", offsetText(f.qVelocitySensitivity)});
    addEnvelopeRows("Filter", f.filterEnvelope, true, rows);
    addEnvelopeRows("Pitch", f.pitchEnvelope, false, rows);
    rows.push_back({"Pitch EG Range", offsetText(f.pitchEnvelopeRange)});
}

void addModulationRows(const SampleParameterFields& f, ParameterRows& rows) {
    rows.push_back({"LFO (Wave, Speed, Delay)", formattedC("%u, %u, %u", f.lfoWave, f.lfoSpeed, f.lfoDelay)});
    rows.push_back({"LFO Flags", formattedC("0x%02x", f.lfoFlags)});
    rows.push_back({"LFO Depths (Cutoff, Pitch, Amplitude)",
                    formattedC("%u, %u, %u", f.lfoCutoffDepth, f.lfoPitchDepth, f.lfoAmpDepth)});
    for (unsigned i = 0; i < f.controls.size(); ++i) {
        const SampleControl& control = f.controls[i];
        rows.push_back({formattedC("Sample Control %u (Device, Function, Type, Range)", i + 1),
                        formattedC("%u, %u, %u, %u", control.device, control.function, control.type, control.range)});
    }
    rows.push_back({"EQ (Type, Frequency, Gain, Width)",
                    formattedC("%u, %u, %+d, %u", f.eqType, f.eqFrequency, f.eqGain, f.eqWidth)});
    rows.push_back({"Outputs (1, Level, 2, Level)",
                    formattedC("%u, %u, %u, %u", f.output1, f.output1Level, f.output2, f.output2Level)});
}

void addSampleBlockRows(const SampleParameterFields& f, ParameterRows& rows) {
    addPitchRows(f, rows);
    addWaveRows(f, rows);
    addLevelRows(f, rows);
    addFilterRows(f, rows);
    addModulationRows(f, rows);
    rows.push_back({"Alternate Group", plainText(f.alternateGroup)});
    rows.push_back({"Mono Mode", onOff(f.monoMode)});
    rows.push_back({"Samplebank Member", onOff(f.samplebankMember)});
    rows.push_back({"Mono Sample", onOff(f.monoSample)});
    rows.push_back({"Expanded", onOff(f.expanded)});
    rows.push_back({"Linked Programs", linkedProgramsText(f.linkedPrograms)});
}

void addEasyEditRows(YamahaAxkProgramParameters& parameters, ParameterRows& rows) {
    for (unsigned j = 0; j < parameters.assignmentCount(); ++j) {
        const YamahaAxkEasyEditParameters& entry = *parameters.assignment(j);
        const EasyEditFields& e = entry.fields();
        const std::string prefix = formattedC("%u ", j + 1) + entry.targetName() + ": ";
        rows.push_back({prefix + "Key Limit", keyRangeText(e.keyLimitLow, e.keyLimitHigh)});
        rows.push_back({prefix + "Key Range Shift", formattedC("%+d semitones", e.keyRangeShift)});
        rows.push_back({prefix + "Velocity Limit", formattedC("%u - %u", e.velocityLimitLow, e.velocityLimitHigh)});
        rows.push_back({prefix + "Level Offset", offsetText(e.levelOffset)});
        rows.push_back({prefix + "Pan Offset", offsetText(e.panOffset)});
        rows.push_back({prefix + "Coarse Tune Offset", formattedC("%+d semitones", e.coarseTuneOffset)});
        rows.push_back({prefix + "Fine Tune Offset", fineTuneText(e.fineTuneOffset)});
        rows.push_back({prefix + "Velocity Sensitivity", offsetText(e.velocitySensitivity)});
        rows.push_back({prefix + "Velocity Cross-Fade Offsets (Low, High)",
                        formattedC("%+d, %+d", e.velocityCrossFadeLowOffset, e.velocityCrossFadeHighOffset)});
        rows.push_back({prefix + "Output 1", plainText(e.output1)});
    }
}

}  // namespace

ParameterRows allParameterRows(YamahaAxkFile* file) {
    ParameterRows rows;
    if (!file) return rows;
    file->load();
    YamahaAxkSampleBase* withBlock = nullptr;
    if (YamahaAxkSample* sample = file->asSample()) withBlock = sample;
    if (YamahaAxkSamplebank* samplebank = file->asSamplebank()) withBlock = samplebank;
    if (withBlock) {
        addSampleBlockRows(withBlock->parameters()->fields(), rows);
    } else if (YamahaAxkProgram* program = file->asProgram()) {
        addEasyEditRows(*program->parameters(), rows);
    }
    return rows;
}

}  // namespace zeth
