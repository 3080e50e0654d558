// SPDX-License-Identifier: MIT
#include "audio/sample_rate.h"

namespace zeth {

bool isPlayableRate(uint32_t rate) { return rate >= LowestPlayableRate && rate <= HighestPlayableRate; }

std::string unplayableRateProblem(uint32_t rate, const std::string& sampleName) {
    if (isPlayableRate(rate)) return "";
    return "Sample '" + sampleName + "' gives a sample rate of " + std::to_string(rate) +
           " Hz, which no player takes (" + std::to_string(LowestPlayableRate) + " to " +
           std::to_string(HighestPlayableRate) + " Hz): its waveform is damaged; nothing was written";
}

}  // namespace zeth
