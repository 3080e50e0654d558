// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace zeth {

// The stretch of frames a waveform picture shows: all of them at first, fewer once zoomed in,
// moved along by scrolling. It never leaves the frames [0, total) and never shows fewer than
// `MinimumFrames` (or all, when there are fewer).
class WaveformSpan {
public:
    static constexpr uint64_t MinimumFrames = 16;

    explicit WaveformSpan(uint64_t total = 0) : totalFrames(total), shownCount(total) {}

    uint64_t total() const { return totalFrames; }
    uint64_t first() const { return firstFrame; }
    uint64_t count() const { return shownCount; }
    uint64_t end() const { return firstFrame + shownCount; }
    bool showsAll() const { return shownCount == totalFrames; }

    // Shows `factor` times fewer frames (more when below 1), keeping `anchor` (a frame) at the
    // same place in the picture.
    void zoom(double factor, uint64_t anchor);
    // Moves by `frames` (back when negative), stopping at either end.
    void scroll(int64_t frames);
    // Shows `count` frames from `first`, kept inside the frames there are.
    void show(uint64_t first, uint64_t count);

private:
    uint64_t totalFrames;
    uint64_t firstFrame = 0;
    uint64_t shownCount;
};

}  // namespace zeth
