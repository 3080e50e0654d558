// SPDX-License-Identifier: MIT
#include "browse/waveform_span.h"

#include <algorithm>
#include <cmath>

namespace zeth {

void WaveformSpan::show(uint64_t first, uint64_t count) {
    shownCount = std::clamp<uint64_t>(count, std::min(MinimumFrames, totalFrames), totalFrames);
    firstFrame = std::min(first, totalFrames - shownCount);
}

void WaveformSpan::zoom(double factor, uint64_t anchor) {
    if (!(factor > 0) || totalFrames == 0) return;
    anchor = std::clamp(anchor, firstFrame, end());
    const double place = shownCount ? double(anchor - firstFrame) / double(shownCount) : 0;
    const double wanted = std::round(double(shownCount) / factor);
    const uint64_t count = wanted >= double(totalFrames) ? totalFrames : uint64_t(std::max(1.0, wanted));
    const double start = double(anchor) - place * double(std::clamp(count, std::min(MinimumFrames, totalFrames),
                                                                     totalFrames));
    show(uint64_t(std::max(0.0, std::round(start))), count);
}

void WaveformSpan::scroll(int64_t frames) {
    if (frames < 0)
        firstFrame -= std::min(firstFrame, uint64_t(-frames));
    else
        firstFrame = std::min(firstFrame + uint64_t(frames), totalFrames - shownCount);
}

}  // namespace zeth
