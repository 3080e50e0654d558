// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace zeth {

// The SoundFont 2 generators the writers and the reader use, by their numbers in the format's table.
enum Generator : uint16_t {
    GenStartOffset = 0,
    GenEndOffset = 1,
    GenLoopStartOffset = 2,
    GenLoopEndOffset = 3,
    GenStartCoarseOffset = 4,
    GenVibLfoToPitch = 6,
    GenInitialFilterFc = 8,
    GenInitialFilterQ = 9,
    GenEndCoarseOffset = 12,
    GenModLfoToFilterFc = 10,
    GenModEnvToFilterFc = 11,
    GenModLfoToVolume = 13,
    GenPan = 17,
    GenDelayModLfo = 21,
    GenFreqModLfo = 22,
    GenDelayVibLfo = 23,
    GenFreqVibLfo = 24,
    GenAttackModEnv = 26,
    GenDecayModEnv = 28,
    GenSustainModEnv = 29,
    GenReleaseModEnv = 30,
    GenAttackVolEnv = 34,
    GenDecayVolEnv = 36,
    GenSustainVolEnv = 37,
    GenReleaseVolEnv = 38,
    GenInstrument = 41,
    GenKeyRange = 43,
    GenVelocityRange = 44,
    GenLoopStartCoarseOffset = 45,
    GenKeynum = 46,
    GenVelocity = 47,
    GenInitialAttenuation = 48,
    GenLoopEndCoarseOffset = 50,
    GenCoarseTune = 51,
    GenFineTune = 52,
    GenSampleId = 53,
    GenSampleModes = 54,
    GenExclusiveClass = 57,
    GenOverridingRootKey = 58,
};

}  // namespace zeth
