// SPDX-License-Identifier: MIT
// The library in the window: "Library" in the tree shows its search in the middle pane, a folder
// is added to it in the background, and a result opens its medium at its node.

#include <wx/dirdlg.h>
#include <wx/utils.h>

#include "browse/library_database.h"
#include "browse/library_results.h"
#include "browse/node_path.h"
#include "gui/frame.h"
#include "gui/ids.h"
#include "gui/library_index_task.h"
#include "gui/library_pane.h"

namespace zeth {

namespace {

constexpr int LibraryWidthPercent = 80;  // of the list and the panel, while the library is shown

}  // namespace

void wxYamahaAxkFrame::buildLibraryCommands() {
    wxMenu* fileMenu = menuBar->GetMenu(menuBar->FindMenu("File"));
    size_t exitPlace = fileMenu->GetMenuItemCount();
    fileMenu->FindChildItem(IdExit, &exitPlace);
    // Between separators, above "Exit".
    fileMenu->Insert(exitPlace - 1, IdAddFolderToLibrary, "Add Folder to &Library...",
                     "Record every medium in a folder in the library, to find its sounds by name");
    fileMenu->InsertSeparator(exitPlace - 1);
    wxMenu* viewMenu = menuBar->GetMenu(menuBar->FindMenu("View"));
    viewMenu->Append(IdFindInLibrary, "&Find in Library\tCtrl+F", "Find sounds by name in every medium of the library");
    Bind(wxEVT_MENU, &wxYamahaAxkFrame::onAddFolderToLibrary, this, IdAddFolderToLibrary);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { findInLibrary(); }, IdFindInLibrary);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { libraryIndexTask->stop(); }, IdStopIndexing);

    const std::string file = defaultLibraryFile();
    libraryPane = new wxYamahaAxkLibraryPane(listSplitter, file, libraryActions());
    libraryPane->Hide();
    libraryIndexTask = std::make_unique<wxYamahaAxkLibraryIndexing>(*this, file, [this] {
        libraryPane->showIndexing(libraryIndexTask->isBusy());
        if (libraryIndexTask->isBusy()) return;
        libraryPane->searchAgain();
        if (currentNode == libraryNode) showLibraryFor(libraryNode);  // its totals anew
    });
}

// A result selected names its whole path on the status bar; opened, it goes to its node.
wxYamahaAxkLibraryPane::Actions wxYamahaAxkFrame::libraryActions() {
    wxYamahaAxkLibraryPane::Actions actions;
    actions.hitOpened = [this](const LibraryHit& hit) { openLibraryHit(hit); };
    actions.hitSelected = [this](const LibraryHit& hit) {
        SetStatusText(displayText(hit.mediumPath + (hit.node.path.empty() ? "" : ": " + hit.node.path)));
    };
    actions.addFolder = [this] {
        wxCommandEvent add(wxEVT_MENU, IdAddFolderToLibrary);
        onAddFolderToLibrary(add);
    };
    actions.stopIndexing = [this] { libraryIndexTask->stop(); };
    return actions;
}

bool wxYamahaAxkFrame::showLibraryFor(wxYamahaAxkTreeNode* node) {
    const bool wanted = node && node == libraryNode;
    wxWindow* leaving = wanted ? static_cast<wxWindow*>(listPane) : libraryPane;
    wxWindow* coming = wanted ? static_cast<wxWindow*>(libraryPane) : listPane;
    if (listSplitter->GetWindow1() == leaving) {
        listSplitter->ReplaceWindow(leaving, coming);
        leaving->Hide();
        coming->Show();
        widenForLibrary(wanted);
    }
    if (!wanted) return false;
    setCurrentNode(node);
    panelPane->show(node, libraryPanel(libraryIndexTask->libraryFile()), browseTree);
    return true;
}

// The results' four columns take more room than a folder's names: the panel beside them, which
// shows only the library's totals, gives way while they are shown, and has its width back after.
void wxYamahaAxkFrame::widenForLibrary(bool wide) {
    if (!wide) {
        if (listWidthBeforeLibrary > 0) listSplitter->SetSashPosition(listWidthBeforeLibrary);
        listWidthBeforeLibrary = 0;
        return;
    }
    listWidthBeforeLibrary = listSplitter->GetSashPosition();
    const int libraryWidth = listSplitter->GetClientSize().x * LibraryWidthPercent / 100;
    if (libraryWidth > listWidthBeforeLibrary) listSplitter->SetSashPosition(libraryWidth);
}

void wxYamahaAxkFrame::findInLibrary() {
    const wxTreeItemId item = treePane->itemOf(*libraryNode);
    if (treePane->GetSelection() != item)
        treePane->SelectItem(item);
    else
        showLibraryFor(libraryNode);
    libraryPane->focusSearch();
}

void wxYamahaAxkFrame::onAddFolderToLibrary(wxCommandEvent&) {
    wxDirDialog dialog(this, "Add Folder to Library", "", wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK || dialog.GetPath().empty()) return;
    addFolderToLibrary(fileSystemPath(dialog.GetPath()));
}

void wxYamahaAxkFrame::addFolderToLibrary(const std::string& folder) { libraryIndexTask->start(folder); }

std::unique_ptr<wxMenu> wxYamahaAxkFrame::libraryMenu() {
    auto menu = std::make_unique<wxMenu>();
    menu->Append(IdAddFolderToLibrary, "Add Folder to &Library...");
    menu->Append(IdStopIndexing, "&Stop Indexing")->Enable(libraryIndexTask->isBusy());
    menu->AppendSeparator();
    menu->Append(IdFindInLibrary, "&Find in Library\tCtrl+F");
    return menu;
}

void wxYamahaAxkFrame::openLibraryHit(const LibraryHit& hit) {
    wxBusyCursor busy;
    const OpenedNode opened = browseTree.openFile(hit.mediumPath);
    if (!opened.ok()) return showError("Library", libraryMediumProblem(hit.mediumPath, opened.result()));
    treePane->showNewChild(*opened.value);
    const Outcome<BrowseNode*> found = resolveNodePath(*opened.value, hit.node.path);
    if (!found.ok()) {
        revealNode(*opened.value);
        return showError("Library", libraryNodeProblem(hit, found.result()));
    }
    revealNode(*found.value);
}

void wxYamahaAxkFrame::revealNode(wxYamahaAxkTreeNode& node) {
    wxYamahaAxkTreeNode* folder = &node;
    while (folder && !folder->inTree) folder = folder->parentNode;
    if (!folder || !treePane->ensureItem(*folder)) return;
    const wxTreeItemId item = treePane->itemOf(*folder);
    treePane->EnsureVisible(item);
    if (treePane->GetSelection() != item)
        treePane->SelectItem(item);
    else
        showNode(folder);
    if (folder == &node) return treePane->SetFocus();
    listPane->selectRowOfNode(node);
    listPane->SetFocus();
}

}  // namespace zeth
