// SPDX-License-Identifier: MIT
#include "browse/browse_tree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "disk/disk.h"
#include "image/disk_image.h"

namespace zeth {

namespace {

// The device an authorised descriptor reads is still the one at `devicePath`, and still
// there: the same device number, and its first byte reads.
bool isSameDeviceStill(const OwnedDescriptor& descriptor, const std::string& devicePath) {
    struct stat atPath {}, kept {};
    if (::stat(devicePath.c_str(), &atPath) != 0 || ::fstat(descriptor.get(), &kept) != 0) return false;
    unsigned char first = 0;
    return S_ISBLK(atPath.st_mode) && atPath.st_rdev == kept.st_rdev && ::pread(descriptor.get(), &first, 1, 0) == 1;
}

}  // namespace

BrowseTree::BrowseTree()
    : computer(BrowseNode::makePlain("My Computer", ImageMyComputer, ImageMyComputer)),
      images(BrowseNode::makePlain("Disk Images", ImageClosedFolder, ImageOpenFolder)),
      archives(BrowseNode::makePlain("A3kTovra Files", ImageClosedFolder, ImageOpenFolder)),
      library(BrowseNode::makePlain("Library", ImageClosedFolder, ImageOpenFolder)) {
    for (BrowseNode* top : {computer.get(), images.get(), archives.get(), library.get()}) top->inTree = true;
    library->childrenBuilt = true;
}

BrowseTree::~BrowseTree() {
    computer.reset();
    images.reset();
    archives.reset();
    library.reset();
}

void BrowseTree::refreshDrives(const std::vector<DriveInfo>& drives) {
    for (auto& drive : computer->childNodes) retiredNodes.push_back(std::move(drive));
    computer->childNodes.clear();
    for (HeldMedium& held : driveMedia) retiredMedia.push_back(std::move(held));
    driveMedia.clear();
    drivesAwaitingAuthorisation.clear();
    driveDevices.clear();
    listedDrives.clear();
    for (const DriveInfo& drive : drives) {
        driveDevices.push_back(drive.root);
        listDriveAsMediumFile(drive.root);
    }
    // Authorised drives no longer listed are let go.
    authorisedDrives.erase(std::remove_if(authorisedDrives.begin(), authorisedDrives.end(),
                                          [&](const OpenedDrive& kept) {
                                              return std::find(driveDevices.begin(), driveDevices.end(),
                                                               kept.devicePath) == driveDevices.end();
                                          }),
                           authorisedDrives.end());
    for (const DriveInfo& drive : drives) {
        DriveNode made = listDrive(drive);
        if (made.medium) driveMedia.push_back({made.node.get(), std::move(made.medium)});
        if (made.needsAuthorisation) drivesAwaitingAuthorisation.push_back({made.node.get(), drive});
        addChildNode(*computer, std::move(made.node));
    }
    // Drives are children the refresh gave; preparing "My Computer" must not drop them.
    computer->childrenBuilt = true;
}

// A listed drive is never an output, a sampler disk in it or not; the device it is now is listed.
void BrowseTree::listDriveAsMediumFile(const std::string& devicePath) {
    struct stat info {};
    if (::stat(devicePath.c_str(), &info) != 0) return;
    listedDrives.emplace_back(MediumFile{fileIdentityOf(info), MediumFileRole::ListedDrive, devicePath});
}

void BrowseTree::freeRetired() {
    retiredNodes.clear();  // the nodes point into the media: they go first
    retiredMedia.clear();
    retiredSessions.clear();
}

BrowseNode* BrowseTree::adopt(BrowseNode& topNode, std::unique_ptr<OpenedMedium> medium) {
    std::unique_ptr<BrowseNode> node = std::move(medium->node);
    fileMedia.push_back({node.get(), std::move(medium)});
    BrowseNode* added = addChildNode(topNode, std::move(node));
    topNode.childrenBuilt = true;
    return added;
}

OpenedNode BrowseTree::adoptOpened(const std::string& path, const std::function<MediumOutcome(const std::string&)>& open) {
    if (BrowseNode* known = alreadyOpen(path)) return OpenedNode(known);
    BrowseNode* added = nullptr;
    BrowseResult result = guardDamagedData(fileNamePart(path), [&] {
        MediumOutcome opened = open(path);
        if (!opened.ok()) return opened.result();
        BrowseNode& topNode = opened.value->disk ? *images : *archives;
        added = adopt(topNode, std::move(opened.value));
        return BrowseResult::done();
    });
    if (!result.ok()) return result;
    return OpenedNode(added);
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

DriveNode BrowseTree::listDrive(const DriveInfo& drive) {
    auto kept = std::find_if(authorisedDrives.begin(), authorisedDrives.end(),
                             [&](const OpenedDrive& entry) { return entry.devicePath == drive.root; });
    if (kept == authorisedDrives.end()) return makeDriveNode(drive);
    if (isSameDeviceStill(kept->descriptor, drive.root)) return makeDriveNodeOn(drive, kept->descriptor.duplicate());
    authorisedDrives.erase(kept);  // another device, or none: it is asked for again
    return makeDriveNode(drive);
}

BrowseTree::DriveAwaitingAuthorisation* BrowseTree::awaitingAuthorisation(const std::string& devicePath) {
    for (DriveAwaitingAuthorisation& waiting : drivesAwaitingAuthorisation)
        if (waiting.drive.root == devicePath) return &waiting;
    return nullptr;
}

bool BrowseTree::askAuthorisation(const BrowseNode& node, std::function<void()> answered, DiskServiceAsk ask) {
    if (!needsAuthorisation(node) || waitsForAuthorisation(node)) return false;
    for (DriveAwaitingAuthorisation& waiting : drivesAwaitingAuthorisation) {
        if (waiting.node != &node) continue;
        waiting.node->problem = "Waiting for authorisation to read '" + waiting.drive.root +
                                "': the desktop asks for the password.";
        authorisationRequests.push_back(
            std::make_unique<DriveAuthorisationRequest>(waiting.drive.root, std::move(answered), std::move(ask)));
    }
    return true;
}

bool BrowseTree::waitsForAuthorisation(const BrowseNode& node) const {
    for (const DriveAwaitingAuthorisation& waiting : drivesAwaitingAuthorisation)
        if (waiting.node == &node)
            for (const auto& request : authorisationRequests)
                if (request->devicePath() == waiting.drive.root) return true;
    return false;
}

std::vector<AuthorisationOutcome> BrowseTree::applyAuthorisationAnswers() {
    std::vector<AuthorisationOutcome> outcomes;
    for (auto request = authorisationRequests.begin(); request != authorisationRequests.end();) {
        if (!(*request)->isAnswered()) {
            ++request;
            continue;
        }
        outcomes.push_back(applyAnswer((*request)->devicePath(), (*request)->takeAnswer()));
        request = authorisationRequests.erase(request);
    }
    return outcomes;
}

void BrowseTree::abandonAuthorisations() { authorisationRequests.clear(); }

AuthorisationOutcome BrowseTree::applyAnswer(const std::string& devicePath, UdisksOpening answer) {
    AuthorisedDrive drive{devicePath, nullptr};
    OwnedDescriptor opened(answer.fd);
    DriveAwaitingAuthorisation* waiting = awaitingAuthorisation(devicePath);
    if (!waiting) return AuthorisationOutcome(drive, BrowseResult::cancelled());  // gone, or opened meanwhile without asking
    drive.node = waiting->node;
    if (answer.answer != UdisksAnswer::Opened) {
        std::string problem = diskServiceProblem(devicePath, answer, Authorisation::MayAsk);
        if (problem.empty()) problem = couldNotOpenMessage(devicePath);
        waiting->node->problem = problem;
        return AuthorisationOutcome(drive, BrowseResult::failed(problem));
    }
    DriveNode made = makeDriveNodeOn(waiting->drive, opened.duplicate());
    authorisedDrives.push_back({devicePath, std::move(opened)});
    becomeOpenedDrive(*waiting->node, std::move(made));
    drivesAwaitingAuthorisation.erase(drivesAwaitingAuthorisation.begin() + (waiting - drivesAwaitingAuthorisation.data()));
    return AuthorisationOutcome(drive);
}

// The node keeps its place and its parent; what it shows is the opened drive's.
void BrowseTree::becomeOpenedDrive(BrowseNode& node, DriveNode made) {
    const BrowseNode& opened = *made.node;
    node.element = opened.element;
    node.nodeKind = opened.nodeKind;
    node.label = opened.label;
    node.imageIndex = opened.imageIndex;
    node.selectedImageIndex = opened.selectedImageIndex;
    node.bold = opened.bold;
    node.grey = opened.grey;
    node.problem = opened.problem;
    node.childrenBuilt = false;
    clearChildNodes(node);
    if (made.medium) driveMedia.push_back({&node, std::move(made.medium)});  // else a drive without a sampler disk
}

BrowseNode* BrowseTree::alreadyOpen(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return nullptr;
    const FileIdentity wanted = fileIdentityOf(info);
    for (HeldMedium& held : fileMedia)
        if (held.medium->fileIdentity() == wanted) return held.node;
    return nullptr;
}

OpenedMedium* BrowseTree::mediumOf(const BrowseNode& node) {
    const BrowseNode* top = &node;
    while (top->parentNode && top->parentNode->parentNode) top = top->parentNode;
    if (!top->parentNode) return nullptr;  // a top node
    for (auto* list : {&driveMedia, &fileMedia})
        for (HeldMedium& held : *list)
            if (held.node == top) return held.medium.get();
    for (NewMedium& held : newMedia)
        if (held.node == top) return held.medium.get();
    return nullptr;
}

BrowseNode* BrowseTree::addNewMedium(std::unique_ptr<NewMediumSession> session, std::unique_ptr<OpenedMedium> medium) {
    auto entry = BrowseNode::makeElement(medium->disk.get());
    entry->label = session->label();
    entry->imageIndex = entry->selectedImageIndex =
        session->kind() == DraftKind::Floppy ? ImageFloppy : ImageFixedDisk;
    entry->inTree = true;
    entry->bold = true;  // new, as a drive holding a sampler disk is shown
    newMedia.push_back({entry.get(), std::move(medium), std::move(session)});
    BrowseNode* added = addChildNode(*images, std::move(entry));
    images->childrenBuilt = true;
    return added;
}

void BrowseTree::retireChildren(BrowseNode& node) {
    for (auto& child : node.childNodes) retiredNodes.push_back(std::move(child));
    node.childNodes.clear();
    node.childrenBuilt = false;
}

void BrowseTree::replaceNewMedium(BrowseNode& entry, std::unique_ptr<OpenedMedium> medium) {
    for (NewMedium& held : newMedia) {
        if (held.node != &entry) continue;
        retireChildren(entry);
        entry.element = medium->disk.get();
        retiredMedia.push_back({nullptr, std::move(held.medium)});
        held.medium = std::move(medium);
        entry.label = held.session->label();
    }
}

BrowseNode* BrowseTree::newMediumEntryOf(const BrowseNode& node) {
    const BrowseNode* top = &node;
    while (top->parentNode && top->parentNode->parentNode) top = top->parentNode;
    for (NewMedium& held : newMedia)
        if (held.node == top) return held.node;
    return nullptr;
}

NewMediumSession* BrowseTree::newMediumOf(const BrowseNode& node) {
    const BrowseNode* entry = newMediumEntryOf(node);
    for (NewMedium& held : newMedia)
        if (held.node == entry) return held.session.get();
    return nullptr;
}

void BrowseTree::closeNewMedium(BrowseNode& entry) {
    auto held = std::find_if(newMedia.begin(), newMedia.end(), [&](const NewMedium& each) { return each.node == &entry; });
    if (held == newMedia.end()) return;
    auto& siblings = images->childNodes;
    auto child = std::find_if(siblings.begin(), siblings.end(), [&](const auto& each) { return each.get() == &entry; });
    if (child != siblings.end()) {
        retiredNodes.push_back(std::move(*child));
        siblings.erase(child);
    }
    retiredMedia.push_back({nullptr, std::move(held->medium)});
    retiredSessions.push_back(std::move(held->session));
    newMedia.erase(held);
}

std::vector<BrowseNode*> BrowseTree::newMediumEntries() const {
    std::vector<BrowseNode*> entries;
    for (const NewMedium& held : newMedia) entries.push_back(held.node);
    return entries;
}

}  // namespace zeth
