// SPDX-License-Identifier: MIT
#include "browse/archive_node.h"

#include "archive/tovra_volume.h"
#include "browse/damage_notice.h"

namespace zeth {

// Builds the subtree of one opened archive: a plain file heading whose two children, the volume
// and the information text, are checked for damage once both are attached.
std::unique_ptr<BrowseNode> makeArchiveNode(YamahaAxkTovraVolume& volume, const std::string& path) {
    auto fileNode = BrowseNode::makePlain(fileNamePart(path), ImageFile, ImageFile);
    fileNode->inTree = true;

    auto volumeNode = BrowseNode::makeElement(&volume);
    volumeNode->label = volumeLabel(volume);
    volumeNode->imageIndex = volumeNode->selectedImageIndex = ImageVolume;
    volumeNode->inTree = true;
    addChildNode(*fileNode, std::move(volumeNode));

    // addChildNode hands back the node's own address, which stays good after ownership moves into
    // childNodes.
    BrowseNode* text = addChildNode(*fileNode, BrowseNode::makeText(volume.infoText(), "A3kFileInfo.txt"));
    noteDamage(*text);
    for (auto& child : fileNode->childNodes) noteDamage(*child);
    return fileNode;
}

}  // namespace zeth
