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

// "Export All Samples" of a folder of media: every medium in it (its folders walked, media
// known by their content) written into a folder of its own below `folder`, several at a time
// on threads of their own, with the manifest that lets a second export pass over what is done
// and unchanged; the layout, files and manifest of the command-line tool's export-all of the
// folder. A progress dialog counts the media done and can stop the export between files; a
// box sums up, and so does the status line.
void exportShelfShowingProgress(WindowServices& window, const std::string& mediaFolder, const std::string& folder,
                                std::optional<InstrumentFormat> instruments);

}  // namespace zeth
