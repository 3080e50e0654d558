// SPDX-License-Identifier: MIT
#include "audio/sample_playing.h"

#include <cmath>

#include "image/c_format.h"

namespace zeth {

double tuningCents(const SampleParameterFields& fields) {
    return fields.coarseTune * 100.0 + fields.fineTuneLeft * FineTuneStepCents;
}

RootPitch rootPitchOf(const SampleParameterFields& fields) {
    const double note = fields.keyLeft - tuningCents(fields) / 100.0;
    double whole = std::floor(note);
    double fraction = std::round((note - whole) * 4294967296.0);
    if (fraction >= 4294967296.0) {
        whole += 1;
        fraction = 0;
    }
    RootPitch pitch;
    if (whole < 0 || whole > 127) {
        pitch.unityNote = whole < 0 ? 0 : 127;
        pitch.clamped = true;
        return pitch;
    }
    pitch.unityNote = uint8_t(whole);
    pitch.pitchFraction = uint32_t(fraction);
    return pitch;
}

bool loopModeLoops(uint8_t loopMode) { return loopMode == 1 || loopMode == 2; }
bool loopModeReverse(uint8_t loopMode) { return loopMode == 3 || loopMode == 5; }
bool loopModeOneShot(uint8_t loopMode) { return loopMode == 4 || loopMode == 5; }

std::optional<LoopFrames> loopWithin(const SampleParameterFields& fields, uint32_t frameCount,
                                     const std::string& sampleName, std::string& dropped) {
    dropped.clear();
    if (!loopModeLoops(fields.loopMode)) return std::nullopt;
    const uint64_t start = fields.loopStartLeft;
    const uint64_t end = start + fields.loopLengthLeft;  // one past the last frame
    if (fields.loopLengthLeft == 0 || end > frameCount) {
        dropped = formattedC("The loop of sample '%s' (frames %u, length %u) does not lie inside its %u frames; "
                             "written without it",
                             sampleName.c_str(), fields.loopStartLeft, fields.loopLengthLeft, frameCount);
        return std::nullopt;
    }
    return LoopFrames{uint32_t(start), uint32_t(end - 1)};
}

PlayableFrames playableWithin(const SampleParameterFields& fields, uint32_t frameCount,
                              const std::string& sampleName, std::string& clampNote) {
    clampNote.clear();
    if (fields.waveLengthLeft == 0) return {0, frameCount};
    const uint64_t start = fields.waveStartLeft;
    const uint64_t end = start + fields.waveLengthLeft;
    if (end <= frameCount) return {uint32_t(start), uint32_t(end)};
    clampNote = formattedC("The wave of sample '%s' (frames %u, length %u) runs past its %u frames; cut to them",
                           sampleName.c_str(), fields.waveStartLeft, fields.waveLengthLeft, frameCount);
    return {uint32_t(start < frameCount ? start : 0), frameCount};
}

}  // namespace zeth
