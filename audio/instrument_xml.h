// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "audio/instrument.h"

namespace zeth {

// What the XML instrument formats share.

// A name from the medium as XML text: the control bytes XML 1.0 cannot hold become '_'.
std::string xmlSafeText(const std::string& text);
// A tuning in semitones, as both XML formats hold it: the coarse tune and the fine tune's cents.
double tuningSemitones(const InstrumentRegion& region);
// Notes for what a format without MIDI channels, one-shot play, backward play or sustain loops
// (`format` names it in each sentence) does instead; `keepsReverse` when it plays backwards.
void addXmlFormatNotes(const Instrument& instrument, const char* format, bool keepsReverse,
                       std::vector<std::string>& notes);

// What of a region's sound an XML format holds: DecentSampler its amplitude envelope and level
// velocity response, a multisample none of it.
enum class XmlSoundKept { EnvelopeAndVelocity, Nothing };
// Notes for each sample whose amplitude envelope, velocity response, filter or LFO (where not at
// rest) `format` does not hold; it plays without them.
void addXmlSoundNotes(const Instrument& instrument, const char* format, XmlSoundKept kept,
                      std::vector<std::string>& notes);

}  // namespace zeth
