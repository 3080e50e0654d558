// SPDX-License-Identifier: MIT
#pragma once

#include <vector>

#include "audio/sf2_writer.h"

namespace zeth {

// A volume's programs and samplebanks as the presets of one SoundFont, for a player that picks
// them by MIDI bank and program change: the programs numbered in their order, then the
// samplebanks, from preset 0 of bank 0 (the 129th goes on in bank 1); a program whose entries
// all play on MIDI channel 10 is a kit, numbered in the percussion bank instead, so that
// channel 10 plays it. Where each went, and its instrument's notes, go to the bank's notes.
SoundFontBank soundFontBankOf(const std::string& name, std::vector<Instrument> programs,
                              std::vector<Instrument> samplebanks);

// Whether every entry of the instrument plays on MIDI channel 10 (none answering every channel).
bool playsAsKit(const Instrument& instrument);

}  // namespace zeth
