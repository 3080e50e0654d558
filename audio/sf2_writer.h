// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio/instrument.h"
#include "content/pcm.h"

namespace zeth {

class StagedOutput;

// One sample's audio while a SoundFont is written: its channels' frames, asked for once per
// sample, in the file's order, and let go before the next sample is asked for; none when the
// writing is to stop (it then fails, leaving no file).
using SoundFontAudio = std::function<std::optional<std::vector<ChannelFrames>>(YamahaAxkSample&)>;

// An instrument as one SoundFont 2 file holding its samples: one preset of one instrument
// whose zones are the regions (a stereo sample gives a zone per channel, panned hard left
// and right, both moved by its pan); their level, envelopes, filter, velocity response and LFO
// are the zones' generators and modulators (see sf2_zone_sound.h). SoundFont has no MIDI channels, no one-shot and no reverse play: what the
// instrument asks of them is added to `notes`, and so is a tuning past the format's ranges
// (coarse -120 to 120 semitones, fine -99 to 99 cents), clamped. Returns 0 when the file was
// written whole, 1 when it could not be or was refused (see soundFontRefusal; nothing is left
// behind); a damaged sample raises the unexpected error.
// The samples' audio comes from `audioOf`, one sample at a time (by default each sample's own
// frames, read through its waveforms unless it holds them).
int writeSoundFont(const Instrument& instrument, const std::string& path, std::vector<std::string>& notes,
                   const SoundFontAudio& audioOf = {});
// The same into `output`, open already; the caller commits it (or gives it up on a failure).
int writeSoundFont(const Instrument& instrument, StagedOutput& output, std::vector<std::string>& notes,
                   const SoundFontAudio& audioOf = {});

// The bank of percussion kits: a General MIDI player plays it on MIDI channel 10.
constexpr uint16_t PercussionBank = 128;

// A preset of a SoundFont: the instrument it plays, at its MIDI bank and program number.
struct SoundFontPreset {
    Instrument instrument;
    uint16_t bank = 0;
    uint16_t number = 0;
};

// Several instruments as one SoundFont file, each a preset of one instrument (in the file's
// order as given), sharing the samples they have in common. Notes, refusals and results as
// for writeSoundFont; a bank past the format's 65536 zones or samples is refused too.
struct SoundFontBank {
    std::string name;
    std::vector<SoundFontPreset> presets;
    // Values clamped or dropped while the presets' instruments were built, and where they went.
    std::vector<std::string> notes;
    // Each distinct sample of the presets' regions, in order of first use.
    std::vector<YamahaAxkSample*> samples() const;
};
int writeSoundFontBank(const SoundFontBank& bank, const std::string& path, std::vector<std::string>& notes,
                       const SoundFontAudio& audioOf = {});
// The same into `output`, open already; the caller commits it (or gives it up on a failure).
int writeSoundFontBank(const SoundFontBank& bank, StagedOutput& output, std::vector<std::string>& notes,
                       const SoundFontAudio& audioOf = {});
// Why the bank cannot be written (see soundFontRefusal; a bank without presets too), or empty.
std::string soundFontBankRefusal(const SoundFontBank& bank);

// Why the instrument cannot be written as a SoundFont, or empty: a sample rate no player takes
// (the sentence of unplayableRateProblem), or a file past the 4 GiB its 32-bit sizes can say.
std::string soundFontRefusal(const Instrument& instrument);
// The size of the instrument's SoundFont file in bytes, worked out without writing it.
uint64_t soundFontBytes(const Instrument& instrument);

}  // namespace zeth
