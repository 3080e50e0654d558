// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "content/sample_parameter_fields.h"

namespace zeth {

// How the sampler plays a sample, worked out from its parameter block in frames of the
// waveform as exported. The sampler keeps guard frames after the playable end (a copy of the
// loop's first frames, for interpolation): the playable wave is [wave start, wave start + wave
// length), the loop [loop start, loop start + loop length).

// The pitch the sample's frames sound at, as the MIDI note at which they play unchanged plus
// the fraction of a semitone above it (the WAV "smpl" unity note and pitch fraction). The
// sampler plays the frames at its key shifted by coarse tune and fine tune, so the frames
// themselves sound at key - coarse - fine.
struct RootPitch {
    uint8_t unityNote = 60;
    uint32_t pitchFraction = 0;  // of a semitone, in units of 2^-32
    bool clamped = false;        // the note lay outside 0-127 and was clamped (fraction 0)
};
RootPitch rootPitchOf(const SampleParameterFields& fields);

// The tuning the sampler applies, in cents: coarse tune and fine tune together.
double tuningCents(const SampleParameterFields& fields);

// A forward loop, both ends inclusive.
struct LoopFrames {
    uint32_t start = 0;
    uint32_t end = 0;
};

// Whether the loop mode repeats a loop: 1 ("-->O") while the note sounds, 2 ("->O->") while
// the key is held.
bool loopModeLoops(uint8_t loopMode);
// 3 ("<---") and 5 ("One-<") play backwards.
bool loopModeReverse(uint8_t loopMode);
// 4 ("One->") and 5 play to the end whatever the key does.
bool loopModeOneShot(uint8_t loopMode);

// The sample's loop for a file of `frameCount` frames: none for a mode without a loop; for a
// loop that does not lie inside the frames (or has no length), none and a sentence in
// `dropped` saying why.
std::optional<LoopFrames> loopWithin(const SampleParameterFields& fields, uint32_t frameCount,
                                     const std::string& sampleName, std::string& dropped);

// The frames the sampler plays: [start, end) within `frameCount`. The guard frames after the
// wave are not played; a wave that runs past the frames is cut to them, with a sentence in
// `clampNote`; a wave of no length (a block that says nothing) plays every frame.
struct PlayableFrames {
    uint32_t start = 0;
    uint32_t end = 0;
};
PlayableFrames playableWithin(const SampleParameterFields& fields, uint32_t frameCount,
                              const std::string& sampleName, std::string& clampNote);

}  // namespace zeth
