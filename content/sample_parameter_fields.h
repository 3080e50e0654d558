// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>

namespace zeth {

// Every field of the 224-byte sample parameter block, decoded from its bytes (offsets are
// relative to the block; big-endian). "Left" is the left or only channel; a mono sample's
// right fields are not used by the sampler.
struct SampleEnvelope {
    uint8_t attackRate = 0, decayRate = 0, releaseRate = 0;
    int8_t initialLevel = 0, attackLevel = 0, sustainLevel = 0, releaseLevel = 0;
    int8_t rateKeyScaling = 0, rateVelocitySensitivity = 0, attackLevelVelocitySensitivity = 0;
    int8_t levelVelocitySensitivity = 0;  // the filter envelope's; the pitch envelope has a range there
};

struct SampleControl {
    uint8_t device = 0, function = 0, type = 0, range = 0;
};

struct SampleParameterFields {
    static constexpr unsigned BlockSize = 224;

    std::array<uint32_t, 4> linkedPrograms{};  // +24: bit 0 of the first is program 1
    bool samplebankMember = false, monoSample = false, expanded = false;  // +40
    bool monoMode = false, keyCrossFade = false, fixedPitch = false;       // +41
    uint8_t eqType = 0;                                                     // +41 bits 6-7
    uint8_t midiChannel = 0, pitchBendType = 0, pitchBendRange = 0;         // +42..44
    int8_t coarseTune = 0;                                                  // +45, semitones
    uint8_t keyLeft = 0, keyRight = 0;                                      // +46, MIDI notes
    uint16_t rateLeft = 0, rateRight = 0;                                   // +48, Hz
    int8_t fineTuneLeft = 0, fineTuneRight = 0;                             // +52, steps of 1/1024 octave
    uint8_t keyRangeHigh = 127;                                             // +58 (128 occurs)
    int8_t keyRangeLow = 0;                                                 // +59 (-1 occurs)
    uint8_t loopMode = 0;                                                   // +61
    uint16_t tempo = 0;                                                     // +62, BPM x 100
    uint32_t waveStartLeft = 0, waveStartRight = 0;                         // +64, frames
    uint32_t waveLengthLeft = 0, waveLengthRight = 0;                       // +72
    uint32_t loopStartLeft = 0, loopStartRight = 0;                         // +80
    uint32_t loopLengthLeft = 0, loopLengthRight = 0;                       // +88
    int8_t startVelocitySensitivity = 0;                                    // +96
    uint8_t filterType = 0, filterCutoff = 0, filterQ = 0;                  // +97..99
    std::array<uint8_t, 2> cutoffBreakPoints{};                             // +100
    std::array<int8_t, 2> cutoffScalingLevels{};                            // +102
    int8_t cutoffVelocitySensitivity = 0, qVelocitySensitivity = 0;         // +104
    int8_t detune = 0, dephase = 0, expandWidth = 0;                        // +106
    uint8_t randomPitch = 0;                                                // +109
    uint8_t level = 0;                                                      // +110
    int8_t pan = 0;                                                         // +111
    uint8_t velocityLowLimit = 0, velocityOffset = 0;                       // +112
    uint8_t velocityRangeHigh = 127, velocityRangeLow = 0;                  // +114
    std::array<uint8_t, 2> levelBreakPoints{};                              // +116
    std::array<uint8_t, 2> levelScalingLevels{};                            // +118
    int8_t velocitySensitivity = 0;                                         // +120
    uint8_t alternateGroup = 0;                                             // +121
    uint8_t eqFrequency = 0;                                                // +122
    int8_t eqGain = 0;                                                      // +123
    uint8_t eqWidth = 0;                                                    // +124
    int8_t cutoffDistance = 0;                                              // +125
    SampleEnvelope filterEnvelope;                                          // +126..136
    SampleEnvelope pitchEnvelope;                                           // +137..146
    int8_t pitchEnvelopeRange = 0;                                          // +147
    uint8_t ampAttackRate = 0, ampDecayRate = 0, ampReleaseRate = 0;        // +148..150
    uint8_t ampSustainLevel = 0;                                            // +153
    uint8_t ampAttackMode = 0;                                              // +155
    int8_t ampRateKeyScaling = 0, ampRateVelocitySensitivity = 0;           // +156
    uint8_t lfoWave = 0, lfoSpeed = 0, lfoDelay = 0, lfoFlags = 0;          // +158..161
    uint8_t lfoCutoffDepth = 0, lfoPitchDepth = 0, lfoAmpDepth = 0;         // +162..164
    int8_t filterGain = 0;                                                  // +169
    uint32_t waveEnd = 0, loopEnd = 0;                                      // +180, +184
    std::array<SampleControl, 6> controls{};                                // +188
    uint8_t velocityCrossFadeHigh = 0, velocityCrossFadeLow = 0;            // +212
    uint8_t output1 = 0, output1Level = 0, output2 = 0, output2Level = 0;   // +214
    uint8_t portamentoType = 0, portamentoRate = 0, portamentoTime = 0;     // +218
};

// The fields of a whole block; `block` holds BlockSize bytes (zeros where a file ends early).
SampleParameterFields decodeSampleParameters(const uint8_t* block);

// The part of a program's easy-edit entry after its name, type and channel: offsets applied
// to the assigned sample(s), and the limits of the keys and velocities it answers.
struct EasyEditFields {
    int8_t levelOffset = 0;                // +22
    int8_t velocitySensitivity = 0;        // +23
    int8_t panOffset = 0;                  // +24
    int8_t velocityCrossFadeHighOffset = 0;// +25
    int8_t fineTuneOffset = 0;             // +26, steps of 1/1024 octave
    int8_t velocityCrossFadeLowOffset = 0; // +27
    int8_t coarseTuneOffset = 0;           // +28, semitones
    uint8_t output1 = 0;                   // +29
    uint8_t keyLimitHigh = 127;            // +30
    uint8_t keyLimitLow = 0;               // +31
    int8_t keyRangeShift = 0;              // +32, semitones
    uint8_t velocityLimitHigh = 127;       // +33
    uint8_t velocityLimitLow = 0;          // +34
};

// The fine-tune step in cents: 1/1024 octave. Not published by the maker; the sampler's own
// single-cycle waveforms (128 frames at 48 kHz, key 66, fine tune -20) agree with it.
constexpr double FineTuneStepCents = 1200.0 / 1024.0;

}  // namespace zeth
