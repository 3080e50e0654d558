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
    libraryNode = &browseTree.libraryNode();
    // The hidden root has no node, so the top items keep this order.
    treePane->addTopNodes({computerNode, imagesNode, archivesNode, libraryNode});
}

bool wxYamahaAxkFrame::prepareNode(wxYamahaAxkTreeNode& node) {
    if (browseTree.needsAuthorisation(node) && !showingAuthorisationAnswer) askAuthorisation(node);
    if (!node.childrenBuilt) {
        const bool prepared = prepareNodeNotingDamage(node).ok();  // a damaged node stays unprepared
        if (!prepared) markDamagedInTree(node);
        treePane->showChildren(node);
        return prepared;
    }
    treePane->restoreChildItems(node);
    return true;
}

void wxYamahaAxkFrame::markDamagedInTree(wxYamahaAxkTreeNode& node) {
    treePane->markDamaged(node);
    listPane->Refresh();  // its row turns grey too
}

void wxYamahaAxkFrame::refreshDrives() {
    wxBusyCursor busy;
    setCurrentNode(nullptr);
    // "My Computer" is selected before the drive items go, so that no deleted item is ever
    // the selection; quietly, so that the old drives are not listed again on the way (one of
    // them may have been unplugged). The rows and items of the old drives go before their nodes.
    treePane->selectQuietly(*computerNode);
    listPane->clearRows();
    panelPane->forgetPictures();  // the elements of the old drives go
    replaceDriveNodes();
    fillFileList(computerNode);
    showNodePanel(computerNode);
    setCurrentNode(computerNode);
}

void wxYamahaAxkFrame::replaceDriveNodes() {
    treePane->removeChildItems(*computerNode);
    enumerateDrives(listedDrives, drivePaths);
    browseTree.refreshDrives(listedDrives);
    treePane->showChildren(*computerNode);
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
    treePane->showNewChild(*opened.value);
    return 0;
}

int wxYamahaAxkFrame::openArchive(const std::string& path) {
    const OpenedNode opened = browseTree.openArchive(path);
    if (!opened.ok()) {
        showError("Error loading A3kTovra file", opened.message);
        return 1;
    }
    treePane->showNewChild(*opened.value);
    return 0;
}

int wxYamahaAxkFrame::openFile(const std::string& path) {
    const OpenedNode opened = browseTree.openFile(path);
    if (!opened.ok()) {
        showError("Error loading disk image file", opened.message);
        return 1;
    }
    treePane->showNewChild(*opened.value);
    treePane->selectAndExpand(*opened.value);
    return 0;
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
