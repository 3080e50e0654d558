// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include "browse/instrument_export.h"

namespace zeth {

// What a save dialog's name and filter ask for when an instrument is exported. The name's own
// extension (any format's, any case) decides the format; a name without one gets the filter's.
// A name whose extension disagrees with the filter is asked about, never written silently.
struct InstrumentNameChoice {
    enum class Decision { Write, Ask };
    Decision decision = Decision::Write;
    InstrumentFormat format = InstrumentFormat::Sfz;  // what is written (after a yes, for Ask)
    std::string path;                                 // where
    std::string question;                             // for Ask: the yes-or-no question
};

// The format whose extension ends the name (any case); none for any other name.
std::optional<InstrumentFormat> instrumentFormatOfName(const std::string& name);

// The decision for `path` (as typed, folder included) chosen under the filter of `filterFormat`.
// A dot elsewhere in a name (a sampler name such as "Str.Ens") is part of the name.
InstrumentNameChoice chooseInstrumentOutput(const std::string& path, InstrumentFormat filterFormat);

// The name the dialog shows when the filter becomes `filterFormat`: an instrument extension is
// replaced by the filter's, a name without one gets it; an empty name stays empty.
std::string instrumentNameForFilter(const std::string& name, InstrumentFormat filterFormat);

}  // namespace zeth
