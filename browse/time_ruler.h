// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zeth {

// Lengths and times of audio as people read them: "8 ms" under a second, "26.89 s" under a
// minute, "9:26.89" from a minute on ("1:02:03.50" from an hour on).
std::string lengthText(double seconds);

// One labelled mark of the time ruler under a waveform picture.
struct RulerTick {
    double seconds;
    std::string text;
};

// The marks between `from` and `to` seconds (both shown, `to` included when it falls on a mark),
// at a round step (1, 2 or 5 of a unit; 15 and 30 for seconds and minutes) chosen so that marks
// lie at least `minimumSpacing` pixels apart at `pixelsPerSecond`. The labels share one form,
// chosen by `total` (the whole length): milliseconds under a second, seconds under a minute,
// minutes and seconds from there, with as many decimals as the step needs.
std::vector<RulerTick> rulerTicks(double from, double to, double total, double pixelsPerSecond,
                                  double minimumSpacing);

// The step rulerTicks chooses: the smallest round step at least `minimumSeconds` long.
double rulerStep(double minimumSeconds);

}  // namespace zeth
