// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "browse/browse_node.h"

namespace zeth {

// What a shell offers when a node path is half typed: the paths of the children of the node
// named before the last "/" whose escaped labels start with what follows it, in display
// order. Each keeps what was typed before the last "/" as it was (shorthands too) and ends
// with "/" when the child has children of its own. Nothing when the part before the last
// "/" names no node. Reading the nodes on the way may raise the unexpected error.
std::vector<std::string> completeNodePath(BrowseNode& start, const std::string& partial);

}  // namespace zeth
