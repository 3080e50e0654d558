// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "writer/new_medium.h"
#include "writer/sampler_objects.h"

namespace zeth {

// Instrument files (SFZ, SoundFont 2) made into sampler sounds: each region or zone a sound at
// a rate the sampler plays, with its keys, velocities, root key, tuning and loop; the sounds of
// one instrument (an SFZ file, an SF2 preset) a samplebank, and a program holding it when asked.

struct InstrumentImportOptions {
    std::optional<int> preset;  // an SF2 file's preset by its index from 0; none: every preset
    bool program = false;       // a program that holds each samplebank
};

// One instrument's sounds, in the file's order, before they are made into files.
struct InstrumentSounds {
    std::string name;  // the SFZ file's name, the preset's
    std::vector<NewSound> sounds;
    std::vector<std::string> files;  // read for it: the instrument file, those it includes, its samples
};

// The instruments of the SFZ or SF2 file at `path`: one for an SFZ file, one per preset chosen
// of an SF2 file. What is changed or left out on the way in (a tuning past the sampler's, a loop
// outside the frames, the opcodes or generators a sampler's sound has no place for, a rate the
// sampler does not play) is one sentence each in `notes`. A file that cannot be read, is neither,
// names a sample that cannot be read, a preset it does not hold, or plays nothing raises
// UnexpectedError with a sentence naming it. Every file is listed as an input while it is read.
std::vector<InstrumentSounds> readInstrumentSounds(const std::string& path, const InstrumentImportOptions& options,
                                                   std::vector<std::string>& notes);

// The instrument file as an item: each sound's waveform(s) and sample, then each instrument's
// samplebank of them (named after it), then its program when `options.program` is set. Every
// file read for it stays listed as an input while the item lives (NewItem::inputs).
NewItem importInstrument(const std::string& path, const InstrumentImportOptions& options = {});

}  // namespace zeth
