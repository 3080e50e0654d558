#include "archive/archive_node.h"

#include "archive/tovra_volume.h"

namespace zeth {

namespace {

std::string fileNamePart(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::unique_ptr<BrowseNode> makeArchiveNode(YamahaAxkTovraVolume& volume, const std::string& path) {
    auto fileNode = BrowseNode::makePlain(fileNamePart(path), ImageFile, ImageFile);
    fileNode->inTree = true;

    auto volumeNode = BrowseNode::makeElement(&volume);
    volumeNode->label = volumeLabel(volume);
    volumeNode->imageIndex = volumeNode->selectedImageIndex = ImageVolume;
    volumeNode->inTree = true;
    addChildNode(*fileNode, std::move(volumeNode));

    addChildNode(*fileNode, BrowseNode::makeText(volume.infoText(), "A3kFileInfo.txt"));
    return fileNode;
}

}  // namespace zeth
