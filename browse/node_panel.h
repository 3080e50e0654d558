// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "browse/browse_node.h"
#include "browse/browse_result.h"
#include "browse/node_commands.h"
#include "browse/node_content.h"

namespace zeth {

// What a front end's panel shows for a node, decided once for the window and the tool: what
// could be read (rows or text), a notice saying what could not and why, whether a waveform
// picture belongs under the rows, and the commands offered on the node.
struct NodePanel {
    NodeContent content;               // the rows or the text that could be read
    std::string notice;                // what could not be read and why, a corrupted file's warning,
                                       // a drive's problem: one sentence a line; empty when none
    bool picture = false;              // a sample or a waveform: its waveform is drawn
    std::vector<NodeCommand> commands; // in the context menu's order; Listen and the exports
                                       // only for a sample whose waveform data can be reached
    bool offers(NodeCommand command) const;
};

// The panel of `node` for the sampler model (the window's panel and the tool's `info`).
// Prepares the node (its children) on the way. `allParameters` adds every parameter below the
// usual rows (see nodeContent). Never raises: the panel is always given, and the outcome is
// damaged when something of the node could not be read, its message the sentences of the
// notice that say so, one a line (a corrupted file's warning alone leaves it done); failed for
// a drive that cannot be browsed.
Outcome<NodePanel> describePanel(BrowseNode& node, SamplerModel model, bool allParameters = false);

// The children of `node`, prepared, in display order, each with its size read (the tool's
// `ls`): damaged when the node could not be read (then no children) or what it or a child
// holds could not all be read, with their notices one a line; the children are given all the same.
Outcome<std::vector<BrowseNode*>> listChildren(BrowseNode& node);

}  // namespace zeth
