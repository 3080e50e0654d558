// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browse/browse_node.h"
#include "browse/browse_result.h"
#include "browse/opened_medium.h"
#include "image/disk_image.h"

namespace zeth {

// A medium added to the tree: its node, or null with the result saying why not.
struct OpenedNode {
    BrowseNode* node = nullptr;
    BrowseResult result;
};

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

    // Opens an image file (or a drive) as a disk and adds its node below "Disk Images". A file
    // already open is not opened again: its node is given.
    OpenedNode openDiskImage(const std::string& path);
    // Opens an archive (reading it whole) and adds its file node below "A3kTovra Files".
    OpenedNode openArchive(const std::string& path);
    // Either, recognised by content (files named on the command line). A drive named here may
    // show the desktop's password prompt: the person asked for it.
    OpenedNode openFile(const std::string& path);

    // A drive node labelled "needs authorisation": the disk service would open it after a
    // password prompt.
    bool needsAuthorisation(const BrowseNode& node) const;
    // Asks the disk service to open that drive, which may show the desktop's password prompt;
    // on success the node becomes the drive's ordinary node in place (the same node, so the
    // window's item stays), else it stays as it was with the reason in its `problem` and in
    // `problem` too. False for any other node.
    bool authoriseDrive(BrowseNode& node, std::string& problem);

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
    // Opens the file at `path` with `open` and adds the disk below "Disk Images", an archive
    // below "A3kTovra Files"; the tree is unchanged when the open fails.
    OpenedNode adoptOpened(const std::string& path, const std::function<OpenResult(const std::string&)>& open);

    struct DriveAwaitingAuthorisation {
        const BrowseNode* node;
        DriveInfo drive;
    };

    // Declared first, destroyed last: the nodes point into the media.
    std::vector<HeldMedium> driveMedia;
    std::vector<DriveAwaitingAuthorisation> drivesAwaitingAuthorisation;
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
