// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browse/browse_node.h"
#include "browse/browse_result.h"
#include "browse/drive_authorisation.h"
#include "browse/new_medium_session.h"
#include "browse/opened_medium.h"
#include "image/disk_image.h"

namespace zeth {

// A medium added to the tree: its node, or a failure (and no node) saying why not.
using OpenedNode = Outcome<BrowseNode*>;

// The drive a disk service's answer is about.
struct AuthorisedDrive {
    std::string devicePath;
    BrowseNode* node = nullptr;  // the drive's node; null when the drive is no longer listed
};
// What became of a drive's authorisation once the disk service answered: done when the drive
// was opened, else failed with the reason (cancelled when the drive is gone or no longer waits).
using AuthorisationOutcome = Outcome<AuthorisedDrive>;

// The whole browsing tree of the window: the top nodes "My Computer", "Disk Images",
// "A3kTovra Files" and "Library" (the window's search of the library; no children), the drives below the first, the image and archive files opened in this run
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
    BrowseNode& libraryNode() { return *library; }

    // Replaces the drives below "My Computer" (and the disks opened on them) with one node per
    // drive, sorted by label like every list of siblings. Opened image and archive files stay,
    // and so does a drive opened after authorisation while the same device is there: it is
    // read afresh through the descriptor the disk service gave, and nobody is asked.
    // The replaced nodes and media are retired, not freed: an operation still running on one
    // of them (in a dialog, a menu, a progress loop) goes on safely until freeRetired().
    void refreshDrives(const std::vector<DriveInfo>& drives);
    // Frees the nodes and media replaced since the last call; the front end calls it when
    // nothing can hold them any more (the window: idle in its main loop).
    void freeRetired();
    size_t retiredCount() const { return retiredNodes.size(); }

    // The node of an image or archive file opened before that is the file `path` names (by its
    // identity: any path or link), or null.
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
    // Asks the disk service to open that drive, which may show the desktop's password prompt.
    // The request waits on a thread of its own; `answered` runs on that thread once the answer
    // is in, and the front end then calls applyAuthorisationAnswers on its own thread. False,
    // and nothing asked, for any other node and while the drive's request still waits: one
    // prompt per drive at a time. `ask` stands in for the disk service in tests.
    bool askAuthorisation(const BrowseNode& node, std::function<void()> answered,
                          DiskServiceAsk ask = askUdisksWithPrompt);
    // True while a request for the node's drive waits for its answer.
    bool waitsForAuthorisation(const BrowseNode& node) const;
    // Applies the answers that are in, one outcome each. An opened drive's node becomes the
    // drive's ordinary node in place (the same node, so the window's item stays); a refused
    // or cancelled one stays as it was, the reason in its `problem` and the outcome's.
    std::vector<AuthorisationOutcome> applyAuthorisationAnswers();
    // Gives up the requests still waiting: whoever would hear their answers goes away.
    void abandonAuthorisations();

    // The medium whose nodes include `node`, or null (top nodes, drives without a disk).
    OpenedMedium* mediumOf(const BrowseNode& node);

    // New media being put together: each one's entry below "Disk Images" shows the medium its
    // draft makes, and is labelled by the session.
    BrowseNode* addNewMedium(std::unique_ptr<NewMediumSession> session, std::unique_ptr<OpenedMedium> medium);
    // The entry shows `medium` from now on; its old medium and nodes retire (see freeRetired).
    void replaceNewMedium(BrowseNode& entry, std::unique_ptr<OpenedMedium> medium);
    // The entry of the new medium `node` belongs to, or null.
    BrowseNode* newMediumEntryOf(const BrowseNode& node);
    NewMediumSession* newMediumOf(const BrowseNode& node);
    // The entry, its nodes, its medium and its session retire.
    void closeNewMedium(BrowseNode& entry);
    // Every new medium's entry, in the order they were made.
    std::vector<BrowseNode*> newMediumEntries() const;

private:
    // A medium whose own node now belongs to the tree, below one of the top nodes.
    struct HeldMedium {
        BrowseNode* node;
        std::unique_ptr<OpenedMedium> medium;
    };

    BrowseNode* adopt(BrowseNode& topNode, std::unique_ptr<OpenedMedium> medium);
    // Opens the file at `path` with `open` and adds the disk below "Disk Images", an archive
    // below "A3kTovra Files"; the tree is unchanged when the open fails.
    OpenedNode adoptOpened(const std::string& path, const std::function<MediumOutcome(const std::string&)>& open);

    struct DriveAwaitingAuthorisation {
        BrowseNode* node;
        DriveInfo drive;
    };
    // A drive the disk service opened after authorisation, kept open for the refreshes to come.
    struct OpenedDrive {
        std::string devicePath;
        OwnedDescriptor descriptor;
    };

    // The node of one listed drive: read through its kept descriptor when it was authorised
    // and is still the same device, else opened as any drive (nobody asked).
    DriveNode listDrive(const DriveInfo& drive);
    DriveAwaitingAuthorisation* awaitingAuthorisation(const std::string& devicePath);
    AuthorisationOutcome applyAnswer(const std::string& devicePath, UdisksOpening answer);
    // The drive's node becomes the ordinary node of the drive the disk service opened.
    void becomeOpenedDrive(BrowseNode& node, DriveNode made);

    // Declared first, destroyed last: the nodes point into the media.
    std::vector<HeldMedium> driveMedia;
    std::vector<DriveAwaitingAuthorisation> drivesAwaitingAuthorisation;
    std::vector<OpenedDrive> authorisedDrives;
    std::vector<std::unique_ptr<DriveAuthorisationRequest>> authorisationRequests;
    std::vector<HeldMedium> fileMedia;
    struct NewMedium {
        BrowseNode* node;
        std::unique_ptr<OpenedMedium> medium;
        std::unique_ptr<NewMediumSession> session;
    };
    std::vector<NewMedium> newMedia;
    std::vector<std::unique_ptr<NewMediumSession>> retiredSessions;
    void retireChildren(BrowseNode& node);
    std::vector<std::string> driveDevices;  // every listed drive, with or without a sampler disk
    // Their devices among the files of open media: no output is ever one of them.
    std::vector<MediumFileRegistration> listedDrives;
    void listDriveAsMediumFile(const std::string& devicePath);
    // Replaced drive nodes and their media, freed by freeRetired(); media before nodes' end.
    std::vector<HeldMedium> retiredMedia;
    std::vector<std::unique_ptr<BrowseNode>> retiredNodes;
    std::unique_ptr<BrowseNode> computer;
    std::unique_ptr<BrowseNode> images;
    std::unique_ptr<BrowseNode> archives;
    std::unique_ptr<BrowseNode> library;
};

}  // namespace zeth
