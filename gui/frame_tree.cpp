// SPDX-License-Identifier: MIT
// The tree of nodes in the left pane: top nodes, drives, opened files and the levels below.

#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "browse/browse_tree.h"
#include "browse/damage_notice.h"
#include "gui/frame.h"
#include "image/unexpected_error.h"

namespace zeth {

void wxYamahaAxkFrame::createTopNodes() {
    computerNode = &browseTree.computerNode();
    imagesNode = &browseTree.imagesNode();
    archivesNode = &browseTree.archivesNode();
    // The hidden root has no node, so the three top items keep this order.
    size_t place = 0;
    for (wxYamahaAxkTreeNode* top : {computerNode, imagesNode, archivesNode})
        driveTree->addNodeItem(driveTree->GetRootItem(), place++, *top);
}

bool wxYamahaAxkFrame::prepareNode(wxYamahaAxkTreeNode& node) {
    if (browseTree.needsAuthorisation(node) && !showingAuthorisationAnswer) askAuthorisation(node);
    if (!node.childrenBuilt) {
        const bool prepared = prepareNodeNotingDamage(node).ok();  // a damaged node stays unprepared
        if (!prepared) markDamagedInTree(node);
        showChildrenInTree(node);
        return prepared;
    }
    // A re-sort of a level above took the items of these children away: give them new ones.
    wxTreeItemId item = driveTree->itemOf(node);
    if (item.IsOk() && !driveTree->ItemHasChildren(item))
        for (auto& child : node.childNodes)
            if (child->inTree) {
                showChildrenInTree(node);
                break;
            }
    return true;
}

void wxYamahaAxkFrame::markDamagedInTree(wxYamahaAxkTreeNode& node) {
    const wxTreeItemId item = driveTree->itemOf(node);
    if (item.IsOk() && driveTree->GetItemTextColour(item) != *wxLIGHT_GREY)
        driveTree->SetItemTextColour(item, *wxLIGHT_GREY);
    fileList->Refresh();  // its row turns grey too
}

void wxYamahaAxkFrame::showChildrenInTree(wxYamahaAxkTreeNode& node) {
    wxTreeItemId item = driveTree->itemOf(node);
    if (!item.IsOk()) return;
    driveTree->CollapseAndReset(item);  // the items below forget their nodes as they go
    size_t place = 0;
    for (auto& child : node.childNodes)
        if (child->inTree) driveTree->addNodeItem(item, place++, *child);
}

// The other items keep their subtrees, expanded or not; a node shown already keeps its item.
void wxYamahaAxkFrame::showNewChildInTree(wxYamahaAxkTreeNode& child) {
    wxYamahaAxkTreeNode* parent = child.parentNode;
    if (driveTree->itemOf(child).IsOk() || !parent || !driveTree->itemOf(*parent).IsOk()) return;
    size_t place = 0;
    for (const auto& sibling : parent->childNodes) {
        if (sibling.get() == &child) break;
        if (sibling->inTree) ++place;
    }
    driveTree->addNodeItem(driveTree->itemOf(*parent), place, child);
}

void wxYamahaAxkFrame::addChildNode(wxYamahaAxkTreeNode& parent, std::unique_ptr<wxYamahaAxkTreeNode> child) {
    zeth::addChildNode(parent, std::move(child));
    showChildrenInTree(parent);
}

void wxYamahaAxkFrame::clearChildNodes(wxYamahaAxkTreeNode& node) {
    wxTreeItemId item = driveTree->itemOf(node);
    if (item.IsOk()) driveTree->CollapseAndReset(item);
    zeth::clearChildNodes(node);
}

bool wxYamahaAxkFrame::ensureTreeItem(wxYamahaAxkTreeNode& node) {
    if (driveTree->itemOf(node).IsOk()) return true;
    if (!node.inTree || !node.parentNode || !ensureTreeItem(*node.parentNode)) return false;
    showChildrenInTree(*node.parentNode);
    return driveTree->itemOf(node).IsOk();
}

void wxYamahaAxkFrame::refreshDrives() {
    wxBusyCursor busy;
    setCurrentNode(nullptr);
    // "My Computer" is selected before the drive items go, so that no deleted item is ever
    // the selection; quietly, so that the old drives are not listed again on the way (one of
    // them may have been unplugged). The rows and items of the old drives go before their nodes.
    wxTreeItemId computerItem = driveTree->itemOf(*computerNode);
    if (driveTree->GetSelection() != computerItem) {
        wxEventBlocker quiet(driveTree, wxEVT_TREE_SEL_CHANGED);
        driveTree->SelectItem(computerItem);
    }
    fileList->clearRows();
    panelPane->forgetPictures();  // the elements of the old drives go
    replaceDriveNodes();
    fillFileList(computerNode);
    showNodePanel(computerNode);
    setCurrentNode(computerNode);
}

void wxYamahaAxkFrame::replaceDriveNodes() {
    driveTree->CollapseAndReset(driveTree->itemOf(*computerNode));
    enumerateDrives(listedDrives, drivePaths);
    browseTree.refreshDrives(listedDrives);
    showChildrenInTree(*computerNode);
}

void wxYamahaAxkFrame::showError(const wxString& caption, const std::string& message) {
    wxMessageDialog dialog(this, displayText(message), caption, wxOK | wxICON_ERROR);
    dialog.ShowModal();
}

void wxYamahaAxkFrame::showResult(const wxString& failureCaption, const BrowseResult& result) {
    if (result.ok()) return;
    showError(result.kind == BrowseResult::Kind::Damaged ? wxString("Damaged data") : failureCaption, result.message);
}

int wxYamahaAxkFrame::openDiskImage(const std::string& path) {
    const OpenedNode opened = browseTree.openDiskImage(path);
    if (!opened.ok()) {
        showError("Error loading disk image file", opened.message);
        return 1;
    }
    showNewChildInTree(*opened.value);
    return 0;
}

int wxYamahaAxkFrame::openArchive(const std::string& path) {
    const OpenedNode opened = browseTree.openArchive(path);
    if (!opened.ok()) {
        showError("Error loading A3kTovra file", opened.message);
        return 1;
    }
    showNewChildInTree(*opened.value);
    return 0;
}

int wxYamahaAxkFrame::openFile(const std::string& path) {
    const OpenedNode opened = browseTree.openFile(path);
    if (!opened.ok()) {
        showError("Error loading disk image file", opened.message);
        return 1;
    }
    showNewChildInTree(*opened.value);
    selectAndExpand(*opened.value);
    return 0;
}

void wxYamahaAxkFrame::selectAndExpand(wxYamahaAxkTreeNode& node) {
    wxTreeItemId item = driveTree->itemOf(node);
    if (driveTree->GetSelection() == item) {
        // Selecting the selected item again sends no event: show its new children directly.
        showNode(&node);
    } else {
        driveTree->SelectItem(item);
    }
    driveTree->Expand(item);
}

bool wxYamahaAxkFrame::guardReading(const wxYamahaAxkTreeNode* node, const std::function<void()>& operation) {
    const BrowseResult read = guardDamagedData(node ? node->label : "the medium", [&] {
        operation();
        return BrowseResult::done();
    });
    if (!read.ok()) showResult("Error", read);
    return read.ok();
}

}  // namespace zeth
