// SPDX-License-Identifier: MIT
#include "content/sample_parameter_fields.h"

namespace zeth {

namespace {

// Big-endian reads from a block of known size; every offset below lies inside it.
class BlockReader {
public:
    explicit BlockReader(const uint8_t* block) : block(block) {}
    uint8_t u8(unsigned offset) const { return block[offset]; }
    int8_t s8(unsigned offset) const { return int8_t(block[offset]); }
    uint16_t u16(unsigned offset) const { return uint16_t(block[offset] << 8 | block[offset + 1]); }
    uint32_t u32(unsigned offset) const { return uint32_t(u16(offset)) << 16 | u16(offset + 2); }
    bool bit(unsigned offset, unsigned number) const { return (block[offset] >> number) & 1; }

private:
    const uint8_t* block;
};

// Rates, levels, then scalings and sensitivities: eleven bytes from `at` (the pitch envelope
// keeps its range in the eleventh).
SampleEnvelope envelopeAt(const BlockReader& read, unsigned at) {
    SampleEnvelope envelope;
    envelope.attackRate = read.u8(at);
    envelope.decayRate = read.u8(at + 1);
    envelope.releaseRate = read.u8(at + 2);
    envelope.initialLevel = read.s8(at + 3);
    envelope.attackLevel = read.s8(at + 4);
    envelope.sustainLevel = read.s8(at + 5);
    envelope.releaseLevel = read.s8(at + 6);
    envelope.rateKeyScaling = read.s8(at + 7);
    envelope.rateVelocitySensitivity = read.s8(at + 8);
    envelope.attackLevelVelocitySensitivity = read.s8(at + 9);
    envelope.levelVelocitySensitivity = read.s8(at + 10);
    return envelope;
}

}  // namespace

SampleParameterFields decodeSampleParameters(const uint8_t* block) {
    const BlockReader read(block);
    SampleParameterFields f;
    for (unsigned i = 0; i < 4; ++i) f.linkedPrograms[i] = read.u32(24 + 4 * i);
    f.samplebankMember = read.bit(40, 0);
    f.monoSample = read.bit(40, 1);
    f.expanded = read.bit(40, 2);
    f.monoMode = read.bit(41, 1);
    f.keyCrossFade = read.bit(41, 2);
    f.fixedPitch = read.bit(41, 4);
    f.eqType = uint8_t(read.u8(41) >> 6);
    f.midiChannel = read.u8(42);
    f.pitchBendType = read.u8(43);
    f.pitchBendRange = read.u8(44);
    f.coarseTune = read.s8(45);
    f.keyLeft = read.u8(46);
    f.keyRight = read.u8(47);
    f.rateLeft = read.u16(48);
    f.rateRight = read.u16(50);
    f.fineTuneLeft = read.s8(52);
    f.fineTuneRight = read.s8(53);
    f.keyRangeHigh = read.u8(58);
    f.keyRangeLow = read.s8(59);
    f.loopMode = read.u8(61);
    f.tempo = read.u16(62);
    f.waveStartLeft = read.u32(64);
    f.waveStartRight = read.u32(68);
    f.waveLengthLeft = read.u32(72);
    f.waveLengthRight = read.u32(76);
    f.loopStartLeft = read.u32(80);
    f.loopStartRight = read.u32(84);
    f.loopLengthLeft = read.u32(88);
    f.loopLengthRight = read.u32(92);
    f.startVelocitySensitivity = read.s8(96);
    f.filterType = read.u8(97);
    f.filterCutoff = read.u8(98);
    f.filterQ = read.u8(99);
    f.cutoffBreakPoints = {read.u8(100), read.u8(101)};
    f.cutoffScalingLevels = {read.s8(102), read.s8(103)};
    f.cutoffVelocitySensitivity = read.s8(104);
    f.qVelocitySensitivity = read.s8(105);
    f.detune = read.s8(106);
    f.dephase = read.s8(107);
    f.expandWidth = read.s8(108);
    f.randomPitch = read.u8(109);
    f.level = read.u8(110);
    f.pan = read.s8(111);
    f.velocityLowLimit = read.u8(112);
    f.velocityOffset = read.u8(113);
    f.velocityRangeHigh = read.u8(114);
    f.velocityRangeLow = read.u8(115);
    f.levelBreakPoints = {read.u8(116), read.u8(117)};
    f.levelScalingLevels = {read.u8(118), read.u8(119)};
    f.velocitySensitivity = read.s8(120);
    f.alternateGroup = read.u8(121);
    f.eqFrequency = read.u8(122);
    f.eqGain = read.s8(123);
    f.eqWidth = read.u8(124);
    f.cutoffDistance = read.s8(125);
    f.filterEnvelope = envelopeAt(read, 126);
    f.pitchEnvelope = envelopeAt(read, 137);
    f.pitchEnvelopeRange = f.pitchEnvelope.levelVelocitySensitivity;
    f.pitchEnvelope.levelVelocitySensitivity = 0;
    f.ampAttackRate = read.u8(148);
    f.ampDecayRate = read.u8(149);
    f.ampReleaseRate = read.u8(150);
    f.ampSustainLevel = read.u8(153);
    f.ampAttackMode = read.u8(155);
    f.ampRateKeyScaling = read.s8(156);
    f.ampRateVelocitySensitivity = read.s8(157);
    f.lfoWave = read.u8(158);
    f.lfoSpeed = read.u8(159);
    f.lfoDelay = read.u8(160);
    f.lfoFlags = read.u8(161);
    f.lfoCutoffDepth = read.u8(162);
    f.lfoPitchDepth = read.u8(163);
    f.lfoAmpDepth = read.u8(164);
    f.filterGain = read.s8(169);
    f.waveEnd = read.u32(180);
    f.loopEnd = read.u32(184);
    for (unsigned i = 0; i < 6; ++i) {
        const unsigned at = 188 + 4 * i;
        f.controls[i] = {read.u8(at), read.u8(at + 1), read.u8(at + 2), read.u8(at + 3)};
    }
    f.velocityCrossFadeHigh = read.u8(212);
    f.velocityCrossFadeLow = read.u8(213);
    f.output1 = read.u8(214);
    f.output1Level = read.u8(215);
    f.output2 = read.u8(216);
    f.output2Level = read.u8(217);
    f.portamentoType = read.u8(218);
    f.portamentoRate = read.u8(219);
    f.portamentoTime = read.u8(220);
    return f;
}

}  // namespace zeth
