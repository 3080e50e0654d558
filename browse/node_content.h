// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "browse/browse_node.h"
#include "content/parameter_rows.h"

namespace zeth {

// What the right-hand panel (and `info`) shows for a node: the parameter rows of an element,
// the text of a text node, or nothing for a heading (a folder, an archive file, a drive).
struct NodeContent {
    enum Kind { Nothing, Text, Rows };
    Kind kind = Nothing;
    std::string text;     // Text
    ParameterRows rows;   // Rows
    bool isSample = false;  // a sample: the window offers "Listen" and "Export as .wav"
};

// The content of `node` for the sampler model. The rows need no children, so a disk with a
// damaged partition still shows its own rows. `onCorrupt` runs before the rows of a corrupted
// file are returned. Reading a damaged element raises the unexpected error.
// `allParameters` adds, below the usual rows, every parameter of a sample, samplebank or
// program (allParameterRows).
NodeContent nodeContent(BrowseNode& node, SamplerModel model, const CorruptFileReport& onCorrupt,
                        bool allParameters = false);

}  // namespace zeth
