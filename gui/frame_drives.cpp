// SPDX-License-Identifier: MIT
// Drives plugged in and out while the window runs: the system's events reach the window from
// the monitor's thread, and the drive list is refreshed on the GUI thread.

#include <wx/evtloop.h>
#include <wx/statusbr.h>

#include "gui/frame.h"
#include "gui/waveform_view.h"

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
    if (isBelowOrAt(driveTree->nodeOf(driveTree->GetSelection()), *computerNode)) return true;
    for (const auto& row : fileList->rows())
        if (isBelowOrAt(row.node, *computerNode)) return true;
    return false;
}

// Whoever browses an opened file keeps the place, the panel and a playing sample; whoever
// looks at the drives gets the fresh list, as from "Refresh". "My Computer" stays open if it was.
void wxYamahaAxkFrame::refreshDrivesAfterChange() {
    const bool wasExpanded = driveTree->IsExpanded(driveTree->itemOf(*computerNode));
    if (showsDrives()) {
        refreshDrives();
    } else {
        wxBusyCursor busy;
        waveformView->forgetElementsExceptShown();  // the shown one belongs to an opened file
        replaceDriveNodes();
    }
    if (wasExpanded) driveTree->Expand(driveTree->itemOf(*computerNode));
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

// Refused or cancelled, the node stays as it was and its panel says why.
void wxYamahaAxkFrame::authoriseDrive(wxYamahaAxkTreeNode& node) {
    std::string problem;
    const bool opened = browseTree.authoriseDrive(node, problem);
    if (GetStatusBar()) SetStatusText(displayText(problem));
    wxTreeItemId item = driveTree->itemOf(node);
    if (!opened || !item.IsOk()) return;
    driveTree->SetItemText(item, displayText(node.label));
    driveTree->SetItemImage(item, node.imageIndex);
    driveTree->SetItemImage(item, node.selectedImageIndex, wxTreeItemIcon_Selected);
    driveTree->SetItemBold(item, node.bold);
    if (node.grey) driveTree->SetItemTextColour(item, *wxLIGHT_GREY);
}

}  // namespace zeth
