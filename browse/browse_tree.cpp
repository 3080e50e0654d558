#include "browse/browse_tree.h"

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
    clearChildNodes(*computer);
    driveMedia.clear();
    for (const DriveInfo& drive : drives) {
        DriveNode made = makeDriveNode(drive);
        if (made.medium) driveMedia.push_back({made.node.get(), std::move(made.medium)});
        addChildNode(*computer, std::move(made.node));
    }
    // Drives are children the refresh gave; preparing "My Computer" must not drop them.
    computer->childrenBuilt = true;
}

BrowseNode* BrowseTree::adopt(BrowseNode& topNode, std::unique_ptr<OpenedMedium> medium) {
    std::unique_ptr<BrowseNode> node = std::move(medium->node);
    fileMedia.push_back({node.get(), std::move(medium)});
    BrowseNode* added = addChildNode(topNode, std::move(node));
    topNode.childrenBuilt = true;
    return added;
}

OpenedNode BrowseTree::adoptOpened(const std::string& path, OpenResult (*open)(const std::string&)) {
    OpenedNode added;
    added.result = guardDamagedData(fileNamePart(path), [&] {
        OpenResult opened = open(path);
        if (!opened.medium) return BrowseResult::failed(opened.error);
        BrowseNode& topNode = opened.medium->disk ? *images : *archives;
        added.node = adopt(topNode, std::move(opened.medium));
        return BrowseResult::done();
    });
    return added;
}

OpenedNode BrowseTree::openDiskImage(const std::string& path) { return adoptOpened(path, openDiskMedium); }

OpenedNode BrowseTree::openArchive(const std::string& path) { return adoptOpened(path, openArchiveMedium); }

OpenedNode BrowseTree::openFile(const std::string& path) { return adoptOpened(path, openMedium); }

OpenedMedium* BrowseTree::mediumOf(const BrowseNode& node) {
    const BrowseNode* top = &node;
    while (top->parentNode && top->parentNode->parentNode) top = top->parentNode;
    if (!top->parentNode) return nullptr;  // a top node
    for (auto* list : {&driveMedia, &fileMedia})
        for (HeldMedium& held : *list)
            if (held.node == top) return held.medium.get();
    return nullptr;
}

}  // namespace zeth
