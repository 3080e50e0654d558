// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include "browse/instrument_export.h"
#include "gui/tree_node.h"

namespace zeth {

class OpenedMedium;
class WindowServices;

// "Export All Samples": every sample below `node` (on `medium`) written as WAV files into
// `folder`, with the layout and names of the command-line tool's export-all; with `instruments`,
// every samplebank and program below it too, as instruments beside them. A progress dialog can
// cancel between files; a box sums up what was written, and so does the status line.
void exportAllShowingProgress(WindowServices& window, OpenedMedium& medium, wxYamahaAxkTreeNode& node,
                              const std::string& folder, std::optional<InstrumentFormat> instruments);

}  // namespace zeth
