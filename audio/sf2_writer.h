// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "audio/instrument.h"

namespace zeth {

class StagedOutput;

// An instrument as one SoundFont 2 file holding its samples: one preset of one instrument
// whose zones are the regions (a stereo sample gives a zone per channel, panned hard left
// and right). SoundFont has no MIDI channels, no one-shot and no reverse play: what the
// instrument asks of them is added to `notes`. Returns 0 when the file was written whole,
// 1 when it could not be (nothing is left behind); a damaged sample raises the unexpected error.
int writeSoundFont(const Instrument& instrument, const std::string& path, std::vector<std::string>& notes);
// The same into `output`, open already; the caller commits it (or gives it up on a failure).
int writeSoundFont(const Instrument& instrument, StagedOutput& output, std::vector<std::string>& notes);

}  // namespace zeth
