#include "browse/browse_tree.h"

#include "browse/output_guard.h"
#include "image/disk_image.h"

namespace zeth {

BrowseTree::BrowseTree()
    : computer(BrowseNode::makePlain("My Computer", ImageMyComputer, ImageMyComputer)),
      images(BrowseNode::makePlain("Disk Images", ImageClosedFolder, ImageOpenFolder)),
      archives(BrowseNode::makePlain("A3kTovra Files", ImageClosedFolder, ImageOpenFolder)) {
    for (BrowseNode* top : {computer.get(), images.get(), archives.get()}) top->inTree = true;
}

BrowseTree::~BrowseTree() {
    computer.reset();
    images.reset();
    archives.reset();
}

void BrowseTree::refreshDrives(const std::vector<DriveInfo>& drives) {
    for (auto& drive : computer->childNodes) retiredNodes.push_back(std::move(drive));
    computer->childNodes.clear();
    for (HeldMedium& held : driveMedia) retiredMedia.push_back(std::move(held));
    driveMedia.clear();
    driveDevices.clear();
    for (const DriveInfo& drive : drives) {
        driveDevices.push_back(drive.root);
        DriveNode made = makeDriveNode(drive);
        if (made.medium) driveMedia.push_back({made.node.get(), std::move(made.medium)});
        addChildNode(*computer, std::move(made.node));
    }
    // Drives are children the refresh gave; preparing "My Computer" must not drop them.
    computer->childrenBuilt = true;
}

void BrowseTree::freeRetired() {
    retiredNodes.clear();  // the nodes point into the media: they go first
    retiredMedia.clear();
}

BrowseNode* BrowseTree::adopt(BrowseNode& topNode, std::unique_ptr<OpenedMedium> medium) {
    std::unique_ptr<BrowseNode> node = std::move(medium->node);
    fileMedia.push_back({node.get(), std::move(medium)});
    BrowseNode* added = addChildNode(topNode, std::move(node));
    topNode.childrenBuilt = true;
    return added;
}

BrowseNode* BrowseTree::adoptOrExplain(OpenResult opened, std::string& error) {
    if (!opened.medium) {
        error = opened.error;
        return nullptr;
    }
    BrowseNode& topNode = opened.medium->disk ? *images : *archives;
    return adopt(topNode, std::move(opened.medium));
}

BrowseNode* BrowseTree::alreadyOpen(const std::string& path) {
    for (HeldMedium& held : fileMedia)
        if (isSameMedium(held.medium->path, path)) return held.node;
    return nullptr;
}

BrowseNode* BrowseTree::openDiskImage(const std::string& path, std::string& error) {
    if (BrowseNode* open = alreadyOpen(path)) return open;
    return adoptOrExplain(openDiskMedium(path), error);
}

BrowseNode* BrowseTree::openArchive(const std::string& path, std::string& error) {
    if (BrowseNode* open = alreadyOpen(path)) return open;
    return adoptOrExplain(openArchiveMedium(path), error);
}

BrowseNode* BrowseTree::openFile(const std::string& path, std::string& error) {
    if (BrowseNode* open = alreadyOpen(path)) return open;
    return adoptOrExplain(openMedium(path), error);
}

OpenedMedium* BrowseTree::mediumOf(const BrowseNode& node) {
    const BrowseNode* top = &node;
    while (top->parentNode && top->parentNode->parentNode) top = top->parentNode;
    if (!top->parentNode) return nullptr;  // a top node
    for (auto* list : {&driveMedia, &fileMedia})
        for (HeldMedium& held : *list)
            if (held.node == top) return held.medium.get();
    return nullptr;
}

std::vector<std::string> BrowseTree::openMediaPaths() const {
    std::vector<std::string> paths = driveDevices;
    for (const HeldMedium& held : fileMedia) paths.push_back(held.medium->path);
    return paths;
}

std::string BrowseTree::refuseOutput(const BrowseNode& node, const std::string& outputPath) {
    const OpenedMedium* medium = mediumOf(node);
    return refuseOutputOntoOpenMedia(medium ? medium->path : "", openMediaPaths(), outputPath);
}

}  // namespace zeth
