// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>

#include "browse/browse_node.h"

namespace zeth {

class YamahaAxkTovraVolume;

// The node of an opened archive file: a heading labelled with the file's name (without its
// directory), pictures 8/8, in the tree, holding the archive's volume ("Vol: 'NAME'", in the
// tree) and its information text ("A3kFileInfo.txt", listed only). Taking the text reads the
// whole archive, which may raise the unexpected error. The node does not own the volume.
std::unique_ptr<BrowseNode> makeArchiveNode(YamahaAxkTovraVolume& volume, const std::string& path);

}  // namespace zeth
