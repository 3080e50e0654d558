#pragma once

#include "cli/commands.h"

namespace zeth::cli {

// Writing samples as WAV files: one sample by its node path, or every sample of the medium.
Command addExportCommand(CLI::App& app);
Command addExportAllCommand(CLI::App& app);

}  // namespace zeth::cli
