// The tree of nodes in the left pane: top nodes, drives, opened files and the levels below.

#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "browse/browse_tree.h"
#include "gui/frame.h"
#include "gui/waveform_view.h"
#include "image/unexpected_error.h"

namespace zeth {

void wxYamahaAxkFrame::createTopNodes() {
    computerNode = &browseTree.computerNode();
    imagesNode = &browseTree.imagesNode();
    archivesNode = &browseTree.archivesNode();
    // The hidden root has no node, so the three top items keep this order.
    for (wxYamahaAxkTreeNode* top : {computerNode, imagesNode, archivesNode})
        appendTreeItem(driveTree->GetRootItem(), *top);
}

void wxYamahaAxkFrame::prepareNode(wxYamahaAxkTreeNode& node) {
    if (browseTree.needsAuthorisation(node)) authoriseDrive(node);
    if (!node.childrenBuilt) {
        zeth::prepareNode(node);  // may raise; the node then stays unprepared
        showChildrenInTree(node);
        return;
    }
    // A re-sort of a level above took the items of these children away: give them new ones.
    wxTreeItemId item = nodeItem(node);
    if (item.IsOk() && !driveTree->ItemHasChildren(item))
        for (auto& child : node.childNodes)
            if (child->inTree) {
                showChildrenInTree(node);
                break;
            }
}

void wxYamahaAxkFrame::forgetItemsBelow(wxYamahaAxkTreeNode& node) {
    for (auto& child : node.childNodes) {
        child->viewItem = nullptr;
        forgetItemsBelow(*child);
    }
}

void wxYamahaAxkFrame::showChildrenInTree(wxYamahaAxkTreeNode& node) {
    wxTreeItemId item = nodeItem(node);
    if (!item.IsOk()) return;
    forgetItemsBelow(node);
    driveTree->CollapseAndReset(item);
    for (auto& child : node.childNodes)
        if (child->inTree) appendTreeItem(item, *child);
}

void wxYamahaAxkFrame::appendTreeItem(const wxTreeItemId& parentItem, wxYamahaAxkTreeNode& child) {
    wxTreeItemId item = driveTree->AppendItem(parentItem, displayText(child.label), child.imageIndex,
                                              child.selectedImageIndex, new wxYamahaAxkTreeItemData(&child));
    child.viewItem = item.GetID();
    if (child.grey) driveTree->SetItemTextColour(item, *wxLIGHT_GREY);
    if (child.bold) driveTree->SetItemBold(item, true);
}

void wxYamahaAxkFrame::addChildNode(wxYamahaAxkTreeNode& parent, std::unique_ptr<wxYamahaAxkTreeNode> child) {
    zeth::addChildNode(parent, std::move(child));
    showChildrenInTree(parent);
}

void wxYamahaAxkFrame::clearChildNodes(wxYamahaAxkTreeNode& node) {
    wxTreeItemId item = nodeItem(node);
    if (item.IsOk()) driveTree->CollapseAndReset(item);
    zeth::clearChildNodes(node);
}

bool wxYamahaAxkFrame::ensureTreeItem(wxYamahaAxkTreeNode& node) {
    if (node.viewItem) return true;
    if (!node.inTree || !node.parentNode || !ensureTreeItem(*node.parentNode)) return false;
    showChildrenInTree(*node.parentNode);
    return node.viewItem != nullptr;
}

void wxYamahaAxkFrame::refreshDrives() {
    wxBusyCursor busy;
    setCurrentNode(nullptr);
    // "My Computer" is selected before the drive items go, so that no deleted item is ever
    // the selection; quietly, so that the old drives are not listed again on the way (one of
    // them may have been unplugged). The rows and items of the old drives go before their nodes.
    wxTreeItemId computerItem = nodeItem(*computerNode);
    if (driveTree->GetSelection() != computerItem) {
        wxEventBlocker quiet(driveTree, wxEVT_TREE_SEL_CHANGED);
        driveTree->SelectItem(computerItem);
    }
    fileList->clearRows();
    waveformView->forgetElements();  // the elements of the old drives go
    replaceDriveNodes();
    fillFileList(computerNode);
    showNodePanel(computerNode);
    setCurrentNode(computerNode);
}

void wxYamahaAxkFrame::replaceDriveNodes() {
    driveTree->CollapseAndReset(nodeItem(*computerNode));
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
    if (!opened.node) {
        showError("Error loading disk image file", opened.result.message);
        return 1;
    }
    showChildrenInTree(*imagesNode);
    return 0;
}

int wxYamahaAxkFrame::openArchive(const std::string& path) {
    const OpenedNode opened = browseTree.openArchive(path);
    if (!opened.node) {
        showError("Error loading A3kTovra file", opened.result.message);
        return 1;
    }
    showChildrenInTree(*archivesNode);
    return 0;
}

int wxYamahaAxkFrame::openFile(const std::string& path) {
    const OpenedNode opened = browseTree.openFile(path);
    if (!opened.node) {
        showError("Error loading disk image file", opened.result.message);
        return 1;
    }
    showChildrenInTree(*opened.node->parentNode);
    selectAndExpand(*opened.node);
    return 0;
}

void wxYamahaAxkFrame::selectAndExpand(wxYamahaAxkTreeNode& node) {
    wxTreeItemId item = nodeItem(node);
    if (driveTree->GetSelection() == item) {
        // Selecting the selected item again sends no event: show its new children directly.
        guardReading(&node, [&] {
            prepareNode(node);
            fillFileList(&node);
            showNodePanel(&node);
        });
        setCurrentNode(&node);
    } else {
        driveTree->SelectItem(item);
    }
    driveTree->Expand(item);
}

bool wxYamahaAxkFrame::guardReading(const wxYamahaAxkTreeNode* node, const std::function<void()>& operation) {
    try {
        operation();
        return true;
    } catch (const UnexpectedError&) {
        showResult("Error", BrowseResult::damaged(damagedDataMessage(node ? node->label : "the medium")));
        return false;
    }
}

}  // namespace zeth
