// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "writer/new_medium.h"
#include "writer/sampler_names.h"

namespace zeth {

// The sampler files made here (not copied): a waveform per channel and a sample of a sound, a
// samplebank of samples, a program holding a samplebank, laid out as the sampler writes them.

// The most sound the sampler holds: 128 MB of 16-bit frames, all channels together.
constexpr uint64_t SamplerMemoryBytes = 128ull * 1024 * 1024;
// Frames the sampler keeps after a sample's playable end: they continue its loop (its first
// frames again), so that playing between frames never reads past the loop.
constexpr uint32_t GuardFrames = 4;
// Names of sampler files: at most this many characters.
// A program's own name, shown by the sampler, is shorter than its file's name.
constexpr size_t ProgramNameLength = 8;

// The rates the sampler records and plays sounds at: 5512, 11025, 16000, 22050, 32000, 44100
// and 48000 Hz.
bool isSamplerRate(uint32_t rate);
// The rate a sound of `rate` is kept at: the sampler's lowest rate at or above it, 48000 Hz for
// any above.
uint32_t samplerRateFor(uint32_t rate);

// The sampler's loop modes, by the number it stores.
enum class SamplerLoopMode : uint8_t {
    PlayOnce = 0,           // "--->": forward to the end, once
    LoopWhileSounding = 1,  // "-->O": the loop repeats for as long as the note sounds
    LoopWhileHeld = 2,      // "->O->": the loop repeats while the key is held, then on to the end
    PlayBackward = 3,       // "<---"
    OneShot = 4,            // "One->": forward to the end whatever the key does
    OneShotBackward = 5,    // "One-<"
};
// The mode stored as `number`; none for a number the sampler has no mode for.
std::optional<SamplerLoopMode> samplerLoopModeOf(int number);

struct SoundLoop {
    uint32_t start = 0;   // frames
    uint32_t length = 0;  // frames
    SamplerLoopMode mode = SamplerLoopMode::LoopWhileSounding;
};

// One sound to make into a sample: its frames at a rate the sampler plays, and how it plays.
struct NewSound {
    std::string name;     // the sample's; its waveforms are named after it
    uint32_t rate = 44100;
    std::vector<int16_t> left;
    std::vector<int16_t> right;  // empty for a mono sound
    uint8_t rootKey = 60;
    int8_t fineTune = 0;  // the sampler's steps of 1/1024 octave, -63 to +63
    int8_t coarseTune = 0;
    uint8_t keyLow = 0, keyHigh = 127;
    uint8_t velocityLow = 0, velocityHigh = 127;
    std::optional<SoundLoop> loop;  // none: played once to its end
};

// The name of the waveform of `sampleName`'s left or only channel (`right` false) or right
// channel, as the sampler names them: the sample's name cut to 14 characters, then "-L" or
// "-R" at the end of the 16 ("Pad           -L").
std::string waveformNameOf(const std::string& sampleName, bool right);

// Appends the waveform(s) and then the sample of `sound` to `item`; returns the index of the
// sample's file in `item.files`. Each waveform holds the sound's frames and then GuardFrames
// more that continue its loop (or, without one, its first frames); frames after a loop are kept,
// whatever its mode. A sound the sampler cannot hold (no frames, channels of
// different lengths, more than SamplerMemoryBytes, a rate, key, range or tuning outside what
// the sampler stores) raises UnexpectedError with a sentence naming it; a loop outside the
// frames is left out, and a name the sampler cannot hold is made one (samplerNameOf), each with
// a note.
size_t addSound(NewItem& item, const NewSound& sound);
size_t addSound(NewItem& item, NewSound&& sound);
// Appends a samplebank of the samples at `samples` (indexes into `item.files`, made by addSound:
// each is marked as a member of a samplebank); returns its index. Its file is 528 bytes, as the
// sampler's empty one, for up to 8 members, and 20 bytes more for each further one (at most 255).
// The samples' links to programs stay unset.
size_t addSamplebank(NewItem& item, const std::string& name, const std::vector<size_t>& samples);
// Appends a program that plays the samplebank at `samplebank` on MIDI channel A01; returns its
// index. The program's file is named "001", as the sampler numbers programs; `name` is the
// program's own name of ProgramNameLength characters (a longer one is cut, with a note).
size_t addProgram(NewItem& item, const std::string& name, size_t samplebank);

}  // namespace zeth
