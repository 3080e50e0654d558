// SPDX-License-Identifier: MIT
// Drives plugged in and out while the window runs: the system's events reach the window from
// the monitor's thread, and the drive list is refreshed on the GUI thread.

#include <wx/evtloop.h>
#include <wx/statusbr.h>

#include "gui/frame.h"

namespace zeth {

namespace {

bool isBelowOrAt(const wxYamahaAxkTreeNode* node, const wxYamahaAxkTreeNode& top) {
    for (; node; node = node->parentNode)
        if (node == &top) return true;
    return false;
}

const char* changeText(DriveChangeKind kind) {
    switch (kind) {
    case DriveChangeKind::Added: return "Drive plugged in: ";
    case DriveChangeKind::Removed: return "Drive removed: ";
    default: return "Medium changed: ";
    }
}

}  // namespace

void wxYamahaAxkFrame::watchDrives(std::unique_ptr<DriveEventSource> source) {
    driveMonitor.reset();
    // The monitor's thread only queues the call; the frame stops the monitor before it goes.
    driveMonitor = std::make_unique<DriveMonitor>(std::move(source), [this](const std::vector<DriveChange>& changes) {
        CallAfter([this, changes] { drivesChanged(changes); });
    });
}

void wxYamahaAxkFrame::drivesChanged(const std::vector<DriveChange>& changes) {
    if (IsBeingDeleted()) return;
    refreshDrivesAfterChange();
    showDriveChanges(changes);
}

void wxYamahaAxkFrame::onIdle(wxIdleEvent& event) {
    event.Skip();
    const wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop && loop->IsMain() && !loop->IsYielding()) browseTree.freeRetired();
}

bool wxYamahaAxkFrame::showsDrives() {
    if (!currentNode || isBelowOrAt(currentNode, *computerNode)) return true;
    if (isBelowOrAt(treePane->selectedNode(), *computerNode)) return true;
    for (const auto& row : listPane->rows())
        if (isBelowOrAt(row.node, *computerNode)) return true;
    return false;
}

// Whoever browses an opened file keeps the place, the panel and a playing sample; whoever
// looks at the drives gets the fresh list, as from "Refresh". "My Computer" stays open if it was.
void wxYamahaAxkFrame::refreshDrivesAfterChange() {
    const bool wasExpanded = treePane->isExpanded(*computerNode);
    if (showsDrives()) {
        refreshDrives();
    } else {
        wxBusyCursor busy;
        panelPane->forgetPicturesExceptShown();  // the shown one belongs to an opened file
        replaceDriveNodes();
    }
    if (wasExpanded) treePane->expand(*computerNode);
}

// "Drive plugged in: /dev/sdc (SanDisk SDCFH-004G, 3.73 GBytes)", as the fresh list names it.
void wxYamahaAxkFrame::showDriveChanges(const std::vector<DriveChange>& changes) {
    wxString text;
    for (const DriveChange& change : changes) {
        std::string shown = drivePaths.devPrefix + change.name;
        for (const DriveInfo& drive : listedDrives)
            if (drive.root == shown) shown = drive.label;
        if (!text.empty()) text += "; ";
        text += changeText(change.kind) + displayText(shown);
    }
    if (GetStatusBar()) SetStatusText(text);
}

// The disk service is asked off the GUI thread: the window goes on while the desktop's
// password prompt waits for the person. The answer comes back through the event queue.
void wxYamahaAxkFrame::askAuthorisation(wxYamahaAxkTreeNode& node) {
    if (!browseTree.askAuthorisation(node, [this] { CallAfter([this] { authorisationAnswered(); }); })) return;
    if (GetStatusBar()) SetStatusText(displayText(node.problem));
}

// Opened, the node's item shows the drive and the list and the panel follow it where they
// show it; refused or cancelled, the node stays as it was and the panel says why.
void wxYamahaAxkFrame::authorisationAnswered() {
    if (IsBeingDeleted()) return;
    for (const AuthorisationOutcome& outcome : browseTree.applyAuthorisationAnswers()) {
        if (!outcome.value.node) continue;
        wxYamahaAxkTreeNode& node = *outcome.value.node;
        if (GetStatusBar()) SetStatusText(displayText(outcome.ok() ? "Opened " + node.label : outcome.message));
        const bool shownInTree = treePane->itemOf(node).IsOk();
        if (outcome.ok() && shownInTree) treePane->showOpenedDrive(node);
        // Shown anew, a refused drive is not asked for again: only the person asks.
        const bool wasShowingAnswer = showingAuthorisationAnswer;
        showingAuthorisationAnswer = true;
        if (shownInTree && treePane->selectedNode() == &node) {
            showNode(&node);
            if (outcome.ok()) treePane->expand(node);
        } else if (currentNode == &node || currentNode == node.parentNode) {
            fillFileList(node.parentNode);  // the drive's row shows its new name
            showNodePanel(currentNode);
        }
        showingAuthorisationAnswer = wasShowingAnswer;
    }
}

}  // namespace zeth
