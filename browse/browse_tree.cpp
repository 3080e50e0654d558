// SPDX-License-Identifier: MIT
#include "browse/browse_tree.h"

#include <algorithm>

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
    drivesAwaitingAuthorisation.clear();
    driveDevices.clear();
    for (const DriveInfo& drive : drives) {
        driveDevices.push_back(drive.root);
        DriveNode made = makeDriveNode(drive);
        if (made.medium) driveMedia.push_back({made.node.get(), std::move(made.medium)});
        if (made.needsAuthorisation) drivesAwaitingAuthorisation.push_back({made.node.get(), drive});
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

OpenedNode BrowseTree::adoptOpened(const std::string& path, const std::function<OpenResult(const std::string&)>& open) {
    OpenedNode added;
    added.node = alreadyOpen(path);
    if (added.node) return added;
    added.result = guardDamagedData(fileNamePart(path), [&] {
        OpenResult opened = open(path);
        if (!opened.medium) return BrowseResult::failed(opened.error);
        BrowseNode& topNode = opened.medium->disk ? *images : *archives;
        added.node = adopt(topNode, std::move(opened.medium));
        return BrowseResult::done();
    });
    return added;
}

OpenedNode BrowseTree::openDiskImage(const std::string& path) {
    return adoptOpened(path, [](const std::string& file) { return openDiskMedium(file, Authorisation::MayAsk); });
}

OpenedNode BrowseTree::openArchive(const std::string& path) {
    return adoptOpened(path, [](const std::string& file) { return openArchiveMedium(file); });
}

OpenedNode BrowseTree::openFile(const std::string& path) {
    return adoptOpened(path, [](const std::string& file) { return openMedium(file, Authorisation::MayAsk); });
}

bool BrowseTree::needsAuthorisation(const BrowseNode& node) const {
    for (const DriveAwaitingAuthorisation& waiting : drivesAwaitingAuthorisation)
        if (waiting.node == &node) return true;
    return false;
}

bool BrowseTree::authoriseDrive(BrowseNode& node, std::string& problem) {
    auto waiting = std::find_if(drivesAwaitingAuthorisation.begin(), drivesAwaitingAuthorisation.end(),
                                [&](const DriveAwaitingAuthorisation& entry) { return entry.node == &node; });
    if (waiting == drivesAwaitingAuthorisation.end()) return false;
    DriveNode made = makeDriveNode(waiting->drive, Authorisation::MayAsk);
    if (!made.medium && !made.node->problem.empty()) {  // refused, cancelled or unreadable
        problem = node.problem = made.node->problem;
        return false;
    }
    drivesAwaitingAuthorisation.erase(waiting);
    // The node keeps its place and its parent; what it shows is the opened drive's.
    BrowseNode& opened = *made.node;
    node.element = opened.element;
    node.nodeKind = opened.nodeKind;
    node.label = opened.label;
    node.imageIndex = opened.imageIndex;
    node.selectedImageIndex = opened.selectedImageIndex;
    node.bold = opened.bold;
    node.grey = opened.grey;
    node.problem.clear();
    node.childrenBuilt = false;
    clearChildNodes(node);
    if (made.medium) driveMedia.push_back({&node, std::move(made.medium)});  // else a drive without a sampler disk
    return true;
}

BrowseNode* BrowseTree::alreadyOpen(const std::string& path) {
    for (HeldMedium& held : fileMedia)
        if (isSameMedium(held.medium->path, path)) return held.node;
    return nullptr;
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
