// SPDX-License-Identifier: MIT
#pragma once

#include "cli/commands.h"

namespace zeth::cli {

// Writing samples as WAV files: one sample by its node path, or every sample of the medium;
// and a sample, samplebank or program as an instrument.
Command addExportCommand(CLI::App& app);
Command addExportInstrumentCommand(CLI::App& app);
Command addExportAllCommand(CLI::App& app);

}  // namespace zeth::cli
