// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "writer/new_medium.h"

namespace zeth {

// The sampler files made here (not copied): a waveform per channel and a sample of a sound, a
// samplebank of samples, a program holding a samplebank, laid out as the sampler writes them.

struct SoundLoop {
    uint32_t start = 0;   // frames
    uint32_t length = 0;  // frames
    uint8_t mode = 1;     // the sampler's loop mode number (1 loops for as long as the note sounds)
};

// One sound to make into a sample: its frames at a rate the sampler plays, and how it plays.
struct NewSound {
    std::string name;     // the sample's; its waveforms are named after it
    uint32_t rate = 44100;
    std::vector<int16_t> left;
    std::vector<int16_t> right;  // empty for a mono sound
    uint8_t rootKey = 60;
    int8_t fineTune = 0;  // the sampler's steps of 1/1024 octave
    int8_t coarseTune = 0;
    uint8_t keyLow = 0, keyHigh = 127;
    uint8_t velocityLow = 0, velocityHigh = 127;
    std::optional<SoundLoop> loop;  // none: played once to its end
};

// Appends the waveform(s) and then the sample of `sound` to `item`; returns the index of the
// sample's file in `item.files`.
size_t addSound(NewItem& item, const NewSound& sound);
// Appends a samplebank of the samples at `samples` (indexes into `item.files`); returns its index.
size_t addSamplebank(NewItem& item, const std::string& name, const std::vector<size_t>& samples);
// Appends a program that plays the samplebank at `samplebank`; returns its index.
size_t addProgram(NewItem& item, const std::string& name, size_t samplebank);

}  // namespace zeth
