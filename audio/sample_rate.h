// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace zeth {

// The sample rates an exported file may carry: those players and sound cards work at. The
// sampler itself records at 5.5 to 48 kHz; a rate below 1 kHz or above 192 kHz is no rate any
// player takes, and on a medium it means a damaged waveform header.
constexpr uint32_t LowestPlayableRate = 1000;
constexpr uint32_t HighestPlayableRate = 192000;

bool isPlayableRate(uint32_t rate);

// Why a sample of rate `rate` cannot be exported, naming it; empty for a playable rate.
std::string unplayableRateProblem(uint32_t rate, const std::string& sampleName);

}  // namespace zeth
