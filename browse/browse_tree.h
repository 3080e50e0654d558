#pragma once

#include <memory>
#include <string>
#include <vector>

#include "browse/browse_node.h"
#include "browse/opened_medium.h"

namespace zeth {

struct DriveInfo;

// The whole browsing tree of the window: the three top nodes "My Computer", "Disk Images" and
// "A3kTovra Files", the drives below the first, the image and archive files opened in this run
// below the others, and the media those nodes show, which it owns.
class BrowseTree {
public:
    BrowseTree();
    ~BrowseTree();
    BrowseTree(const BrowseTree&) = delete;
    BrowseTree& operator=(const BrowseTree&) = delete;

    BrowseNode& computerNode() { return *computer; }
    BrowseNode& imagesNode() { return *images; }
    BrowseNode& archivesNode() { return *archives; }

    // Replaces the drives below "My Computer" (and the disks opened on them) with one node per
    // drive, sorted by label like every list of siblings. Opened image and archive files stay.
    // The replaced nodes and media are retired, not freed: an operation still running on one
    // of them (in a dialog, a menu, a progress loop) goes on safely until freeRetired().
    void refreshDrives(const std::vector<DriveInfo>& drives);
    // Frees the nodes and media replaced since the last call; the front end calls it when
    // nothing can hold them any more (the window: idle in its main loop).
    void freeRetired();
    size_t retiredCount() const { return retiredNodes.size(); }

    // The node of an image or archive file opened before that is the file `path` names (by any
    // path or link), or null.
    BrowseNode* alreadyOpen(const std::string& path);

    // Opens an image file (or a drive) as a disk and adds its node below "Disk Images"; returns
    // the node, or null with the message in `error`. A file already open is not opened again:
    // its node is returned.
    BrowseNode* openDiskImage(const std::string& path, std::string& error);
    // Opens an archive and adds its file node below "A3kTovra Files"; returns the node, or
    // null with the message in `error` (the tree is then unchanged). Reads the archive whole.
    BrowseNode* openArchive(const std::string& path, std::string& error);
    // Either, recognised by content (files named on the command line).
    BrowseNode* openFile(const std::string& path, std::string& error);

    // The medium whose nodes include `node`, or null (top nodes, drives without a disk).
    OpenedMedium* mediumOf(const BrowseNode& node);
    // Every opened image and archive file and every listed drive's device: none of them may
    // become the output of a save or an export.
    std::vector<std::string> openMediaPaths() const;
    // Why `outputPath` may not be written while `node`'s medium is read (see the output guard),
    // or an empty string.
    std::string refuseOutput(const BrowseNode& node, const std::string& outputPath);

private:
    // A medium whose own node now belongs to the tree, below one of the top nodes.
    struct HeldMedium {
        BrowseNode* node;
        std::unique_ptr<OpenedMedium> medium;
    };

    BrowseNode* adopt(BrowseNode& topNode, std::unique_ptr<OpenedMedium> medium);
    // Adds an opened disk below "Disk Images", an archive below "A3kTovra Files"; null with
    // the reason in `error` when the open failed.
    BrowseNode* adoptOrExplain(OpenResult opened, std::string& error);

    // Declared first, destroyed last: the nodes point into the media.
    std::vector<HeldMedium> driveMedia;
    std::vector<HeldMedium> fileMedia;
    std::vector<std::string> driveDevices;  // every listed drive, with or without a sampler disk
    // Replaced drive nodes and their media, freed by freeRetired(); media before nodes' end.
    std::vector<HeldMedium> retiredMedia;
    std::vector<std::unique_ptr<BrowseNode>> retiredNodes;
    std::unique_ptr<BrowseNode> computer;
    std::unique_ptr<BrowseNode> images;
    std::unique_ptr<BrowseNode> archives;
};

}  // namespace zeth
