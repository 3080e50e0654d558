// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "writer/new_medium.h"
#include "writer/sampler_objects.h"

namespace zeth {

// Audio files (WAV, FLAC, AIFF; mono or stereo) made into sampler sounds.

// What is given instead of what the file says; each left out is taken from the file.
struct AudioImportOptions {
    std::optional<std::string> name;  // else the file's name without its extension
    std::optional<int> key;           // the root key, 0-127; else the `smpl` chunk's unity note, else 60
    std::optional<int> fine;          // fine tune in the sampler's steps of 1/1024 octave, -63 to +63
    std::optional<SoundLoop> loop;    // in frames of the file as it is; else the `smpl` chunk's first loop
};

// The sound of the audio file at `path`, read whole: its frames rounded to 16 bits, at the
// sampler's rate for it (samplerRateFor: resampled, its loop moved with it, when the file's rate
// is not one), its pitch and loop from the file or the options. Every change on the way in is one
// sentence in `notes` ("'pad.wav' was resampled from 96000 Hz to 48000 Hz."). A file that cannot
// be read, is no WAV, FLAC or AIFF file, has more than two channels or more sound than the
// sampler's memory holds raises UnexpectedError with a sentence naming it, as do options outside
// the sampler's ranges. While the file is read it is listed as read by a medium, so no output
// of this program can replace it.
NewSound readAudioSound(const std::string& path, const AudioImportOptions& options, std::vector<std::string>& notes);

// The same sound at the file's own rate, however the sampler plays it (`rate` may be none of
// its rates): for a caller that cuts the frames first and then fits them (fitSoundRate).
NewSound readAudioAsItIs(const std::string& path, std::vector<std::string>& notes);

// The audio file as an item: its waveform(s) and sample (see addSound), with the notes.
NewItem importAudio(const std::string& path, const AudioImportOptions& options = {});

// A sound held in memory (from an instrument file) at the sampler's rate for it: resampled, its
// loop moved with it, and said in `notes` as "<what> was resampled from ... Hz to ... Hz."; a
// sound at one of the sampler's rates is left as it is.
void fitSoundRate(NewSound& sound, const std::string& what, std::vector<std::string>& notes);

}  // namespace zeth
