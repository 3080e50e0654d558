// SPDX-License-Identifier: MIT
#include "content/effects.h"

#include <cstdio>

#include "disk/data.h"
#include "image/unexpected_error.h"

namespace zeth {

namespace {

const uint8_t a4000CodeToNumber[97] = {
    0,  1,  2,  3,  4,  56, 57, 5,  10, 11,  // 0-9
    12, 13, 14, 6,  7,  29, 26, 28, 19, 20,  // 10-19
    21, 22, 38, 39, 40, 30, 31, 36, 46, 48,  // 20-29
    52, 49, 53, 54, 8,  9,  50, 58, 59, 55,  // 30-39
    67, 75, 69, 70, 71, 72, 68, 80, 81, 82,  // 40-49
    83, 84, 85, 86, 87, 76, 77, 78, 79, 25,  // 50-59
    15, 23, 24, 32, 33, 44, 45, 37, 51, 73,  // 60-69
    74, 60, 41, 42, 43, 61, 62, 63, 64, 65,  // 70-79
    66, 34, 35, 16, 17, 18, 47, 27, 88, 89,  // 80-89
    90, 91, 92, 93, 94, 95, 96,              // 90-96
};

const char* const a3000Names[] = {
    "Through", "Digital Scratch", "Auto Synth", "Tech Modulation", "Noisy Mod Delay",
    "Flanging Pan", "Flow Pan", "Noise Ambient", "Low Resolution", "Noisy",
    "Attack LoFi", "Radio", "Digital Turntable", "Jump", "Beat Change",
    "Voice Canceller", "3Band Eq", "Aural Exciter", "Auto Wha + Dist", "Auto Wha + Overdrive",
    "Touch Wha + Dist", "Touch Wha + Overdrive", "Distortion", "Overdrive", "Amp Simulator",
    "Compressor", "Comp + Dist", "Noise Gate", "Chorus", "Celeste",
    "Flanger", "Symphonic", "Phaser 1", "Phaser 2", "Pitch Change 1",
    "Pitch Change 2", "Ensemble Detune", "Rotary Speaker", "2Way Rotary Speaker", "Tremolo",
    "Auto Pan", "Ambience", "Delay L,C,R", "Delay L,R", "Echo",
    "Cross Delay", "Delay + Auto Pan", "Hall", "Room", "Stage",
    "Plate", "White Room", "Tunnel", "Basement", "Canyon",
};

const char* const a4000Names[] = {
    "Through", "Digital Scratch", "Auto Synth", "Tech Modulation", "Noisy Mod Delay",
    "Noise Ambient", "Jump", "Beat Change", "Pitch Change 1", "Pitch Change 2",
    "Low Resolution", "Noisy", "Attack LoFi", "Radio", "Digital Turntable",
    "LoFi", "Low Pass Filter", "High Pass Filter", "Band Pass Filter", "Auto Wah + Dist",
    "Auto Wah + Overdrive", "Touch Wah + Dist", "Touch Wah + Overdrive", "Wah + Dist + Delay",
    "Wah + Overdrive + Delay",
    "Talking Modulator", "3Band EQ", "Isolator", "Harmonic Enhancer", "Voice Cancel",
    "Compressor", "Comp + Dist", "Comp + Dist + Delay", "Comp + Overdrive + Delay", "Clipper1",
    "Clipper2", "Noise Gate", "V-Distortion", "Distortion", "Overdrive",
    "Amp Simulator", "Stereo Distortion", "Stereo Overdrive", "Stereo Amp Simulator",
    "Dist + Delay",
    "Overdrive + Delay", "Chorus", "Celeste", "Chorus2", "Symphonic",
    "Ensemble Detune", "Flanger", "V-Flanger", "Phaser1", "Phaser2",
    "Tremolo", "Flanging Pan", "Flow Pan", "Rotary Speaker", "2Way Rotary Speaker",
    "Dual Rotors Speaker", "Dist + Rotary Speaker", "Overdrive + Rotary Speaker",
    "Amp Sim + Rotary Speaker", "Dist + 2Way Rotary Speaker",
    "Overdrive + 2Way Rotary Speaker", "Amp Sim + 2Way Rotary Speaker", "Auto Pan",
    "Delay + Auto Pan", "Delay L,C,R",
    "Delay L,R", "Echo", "Cross Delay", "Control Delay (Mono)", "Control Delay (Stereo)",
    "Ambience", "Karaoke", "Early Reflection", "Gate Reverb", "Reverse Gate",
    "Hall", "Room", "Stage", "Plate", "White Room",
    "Tunnel", "Basement", "Canyon", "Tempo Delay (Mono)", "Tempo Delay (Stereo)",
    "Tempo Cross Delay", "Tempo Flanger", "Tempo Phaser", "Tempo Auto Wah",
    "Tempo Digital Scratch",
    "Tempo Auto Synth", "Tempo Flanging Pan",
};

static_assert(sizeof(a3000Names) / sizeof(a3000Names[0]) == 55, "A3000 table has 55 names");
static_assert(sizeof(a4000Names) / sizeof(a4000Names[0]) == 97, "A4000/A5000 table has 97 names");

void checkModel(int model) {
    if (model != ModelA3000 && model != ModelA4000 && model != ModelA5000) raiseUnexpectedError();
}

}  // namespace

uint8_t translateA4000EffectCode(uint8_t code) {
    return code < sizeof(a4000CodeToNumber) ? a4000CodeToNumber[code] : 0;
}

const char* effectTypeName(int model, unsigned number) {
    checkModel(model);
    if (model == ModelA3000) return number < 55 ? a3000Names[number] : nullptr;
    return number < 97 ? a4000Names[number] : nullptr;
}

uint8_t effectTypeNumber(int model, uint8_t typeCodeA4000, uint8_t typeCodeA3000) {
    checkModel(model);
    return model == ModelA3000 ? typeCodeA3000 : translateA4000EffectCode(typeCodeA4000);
}

void effectTypeText(int model, uint8_t typeCodeA4000, uint8_t typeCodeA3000, char* buffer) {
    unsigned number = effectTypeNumber(model, typeCodeA4000, typeCodeA3000);
    const char* name = effectTypeName(model, number);
    std::snprintf(buffer, 40, "%03u : %s", number, name ? name : "???");
}

YamahaAxkEffectParameters::YamahaAxkEffectParameters(YamahaAxkFile* owner, uint32_t baseOffset)
    : YamahaAxkFileParameterBlockBase(owner, baseOffset) {}

void YamahaAxkEffectParameters::clear() {
    for (uint16_t& value : values) value = 0;
}

int YamahaAxkEffectParameters::load() {
    if (loaded) return 0;
    FileImageBase& source = seekTo(0);
    for (uint8_t& byte : kept) byte = readU8(source);
    readU8(source);
    readS8(source);
    storedA4000Code = readU8(source);
    storedA3000Code = readU8(source);
    for (uint16_t& value : values) value = readU16(source);
    loaded = true;
    return 0;
}

uint8_t YamahaAxkEffectParameters::effectTypeNumber(int model) const {
    return zeth::effectTypeNumber(model, storedA4000Code, storedA3000Code);
}

void YamahaAxkEffectParameters::effectTypeText(int model, char* buffer) const {
    zeth::effectTypeText(model, storedA4000Code, storedA3000Code, buffer);
}

}  // namespace zeth
