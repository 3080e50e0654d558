// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "browse/browse_node.h"
#include "browse/node_commands.h"
#include "browse/node_content.h"

namespace zeth {

// What a front end's panel shows for a node, decided once for the window and the tool: what
// could be read (rows or text), a notice saying what could not and why, whether a waveform
// picture belongs under the rows, and the commands offered on the node. Describing a node
// never raises: damage becomes the notice.
struct NodePanel {
    NodeContent content;               // the rows or the text that could be read
    std::string notice;                // what could not be read, and why; empty when all could
    bool picture = false;              // a sample or a waveform: its waveform is drawn
    std::vector<NodeCommand> commands; // in the context menu's order; Listen and the exports
                                       // only for a sample whose waveform data can be reached
    bool offers(NodeCommand command) const;
};

// The panel of `node` for the sampler model. Prepares the node (its children) on the way.
// `allParameters` adds every parameter below the usual rows (see nodeContent).
NodePanel describePanel(BrowseNode& node, SamplerModel model, bool allParameters = false);

}  // namespace zeth
