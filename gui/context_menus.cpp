// SPDX-License-Identifier: MIT
// The commands on a node outside the panel: the File menu's "Export All Samples...", the
// context menus of the tree and the file list, "Copy Path", and the keys Space and Ctrl+E.
//
// A context menu's commands act on the current node, like the panel's buttons and the File
// menu: a right-click first makes its node current (selecting its tree item or list row), so
// the panel, the Listen button's "Stop" and the release of a sample's held data all follow
// the node the menu is for.

#include <wx/accel.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include "browse/node_commands.h"
#include "browse/node_path.h"
#include "gui/frame.h"
#include "gui/ids.h"

namespace zeth {

namespace {

constexpr size_t SaveDiskImagePosition = 3;
const wxPoint MenuBelowRow(24, 0);  // where the menu key opens a row's menu, from its top left  // the File menu's item after "Save Disk Image..."

}  // namespace

void wxYamahaAxkFrame::buildNodeCommands() {
    wxMenu* fileMenu = menuBar->GetMenu(0);
    wxMenuItem* exportAll = fileMenu->Insert(SaveDiskImagePosition, IdExportAllSamples, "&Export All Samples...",
                                             "Export every sample below the selected node as WAV files");
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
        event.Enable(currentNode && canExportAllSamples(*currentNode));
    }, exportAll->GetId());

    Bind(wxEVT_MENU, &wxYamahaAxkFrame::onExportAllSamples, this, IdExportAllSamples);
    Bind(wxEVT_MENU, &wxYamahaAxkFrame::onCopyPath, this, IdCopyPath);
    Bind(wxEVT_MENU, &wxYamahaAxkFrame::onListen, this, IdListen);
    Bind(wxEVT_MENU, &wxYamahaAxkFrame::onExportWav, this, IdExportWav);

    wxAcceleratorEntry keys[] = {wxAcceleratorEntry(wxACCEL_CTRL, 'E', IdExportWav)};
    SetAcceleratorTable(wxAcceleratorTable(int(std::size(keys)), keys));

    treePane->Bind(wxEVT_TREE_ITEM_MENU, [this](wxTreeEvent& event) {
        if (wxYamahaAxkTreeNode* node = treePane->nodeOf(event.GetItem())) showNodeMenu(*node, treePane);
    });
    listPane->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, [this](wxListEvent& event) {
        const long row = event.GetIndex();
        if (row < 0 || size_t(row) >= listPane->rows().size() || listPane->rows()[size_t(row)].parentRow) return;
        showNodeMenu(*listPane->nodeAt(row), listPane);
    });
    // Space plays and stops the current sample; on any other node, and with a modifier, the
    // pane keeps the key.
    auto playOnSpace = [this](wxKeyEvent& event) {
        if (event.GetKeyCode() != WXK_SPACE || event.GetModifiers() != wxMOD_NONE || !currentSample()) {
            event.Skip();
            return;
        }
        wxCommandEvent listen(wxEVT_MENU, IdListen);
        onListen(listen);
    };
    treePane->Bind(wxEVT_KEY_DOWN, playOnSpace);
    listPane->Bind(wxEVT_KEY_DOWN, playOnSpace);
    bindNavigationKeys();
}

// Backspace and Alt+Up go to the parent, Enter opens, the menu key (or Shift+F10) shows the
// selected node's menu; in the tree and in the list alike.
void wxYamahaAxkFrame::bindNavigationKeys() {
    auto isParentKey = [](const wxKeyEvent& event) {
        return (event.GetKeyCode() == WXK_BACK && event.GetModifiers() == wxMOD_NONE) ||
               (event.GetKeyCode() == WXK_UP && event.GetModifiers() == wxMOD_ALT);
    };
    auto isMenuKey = [](const wxKeyEvent& event) {
        return (event.GetKeyCode() == WXK_MENU && event.GetModifiers() == wxMOD_NONE) ||
               (event.GetKeyCode() == WXK_F10 && event.GetModifiers() == wxMOD_SHIFT);
    };
    listPane->Bind(wxEVT_KEY_DOWN, [this, isParentKey, isMenuKey](wxKeyEvent& event) {
        if (isParentKey(event)) {
            listPane->openParent();
        } else if (isMenuKey(event)) {
            const long row = listPane->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
            wxRect place;
            if (row < 0 || listPane->rows()[size_t(row)].parentRow || !listPane->GetItemRect(row, place)) return;
            showNodeMenu(*listPane->nodeAt(row), listPane, place.GetBottomLeft() + MenuBelowRow);
        } else {
            event.Skip();
        }
    });
    treePane->Bind(wxEVT_KEY_DOWN, [this, isParentKey, isMenuKey](wxKeyEvent& event) {
        const wxTreeItemId item = treePane->GetSelection();
        if (isParentKey(event)) {
            const wxTreeItemId parent = item.IsOk() ? treePane->GetItemParent(item) : wxTreeItemId();
            if (parent.IsOk() && parent != treePane->GetRootItem()) treePane->SelectItem(parent);
        } else if (isMenuKey(event)) {
            wxRect place;
            wxYamahaAxkTreeNode* node = treePane->nodeOf(item);
            if (node && treePane->GetBoundingRect(item, place, true))
                showNodeMenu(*node, treePane, place.GetBottomLeft() + MenuBelowRow);
        } else {
            event.Skip();
        }
    });
    // Enter (or a double click) on a tree item opens or closes it.
    treePane->Bind(wxEVT_TREE_ITEM_ACTIVATED, [this](wxTreeEvent& event) {
        treePane->Toggle(event.GetItem());
    });
}

std::unique_ptr<wxMenu> wxYamahaAxkFrame::nodeMenu(const wxYamahaAxkTreeNode& node) {
    auto menu = std::make_unique<wxMenu>();
    // The node is current: the panel's description says what it offers.
    const std::vector<NodeCommand> offered = currentNode == &node ? panelPane->shown().commands : commandsFor(node);
    for (NodeCommand command : offered) {
        switch (command) {
            case NodeCommand::Listen: {
                const bool playing = node.element && currentNode == &node && playThread && playThread->isPlaying();
                menu->Append(IdListen, playing ? "&Stop\tSpace" : "&Listen\tSpace");
                break;
            }
            case NodeCommand::ExportWav: menu->Append(IdExportWav, "&Export as .wav...\tCtrl+E"); break;
            case NodeCommand::ExportInstrument: menu->Append(IdExportInstrument, "Export as &Instrument..."); break;
            case NodeCommand::ExportAllSamples: menu->Append(IdExportAllSamples, "Export &All Samples..."); break;
            case NodeCommand::SaveDiskImage: menu->Append(IdSaveDiskImage, "Save &Disk Image..."); break;
            case NodeCommand::CopyPath:
                if (menu->GetMenuItemCount() > 0) menu->AppendSeparator();
                menu->Append(IdCopyPath, "&Copy Path");
                break;
        }
    }
    return menu;
}

bool wxYamahaAxkFrame::makeNodeCurrent(wxYamahaAxkTreeNode& node, wxWindow* pane) {
    if (pane == treePane) {
        if (treePane->GetSelection() != treePane->itemOf(node)) treePane->SelectItem(treePane->itemOf(node));
    } else {
        listPane->selectRowOfNode(node);
    }
    return currentNode == &node;
}

void wxYamahaAxkFrame::showNodeMenu(wxYamahaAxkTreeNode& node, wxWindow* pane, const wxPoint& place) {
    if (!makeNodeCurrent(node, pane)) return;
    std::unique_ptr<wxMenu> menu = nodeMenu(node);
    if (menu->GetMenuItemCount() == 0) return;
    pane->PopupMenu(menu.get(), place);
}

void wxYamahaAxkFrame::onCopyPath(wxCommandEvent&) {
    if (currentNode) copyPath(*currentNode);
}

void wxYamahaAxkFrame::copyPath(const wxYamahaAxkTreeNode& node) {
    wxClipboardLocker locker(wxTheClipboard);
    if (!locker) {
        showError("Copy Path", "The clipboard could not be opened.");
        return;
    }
    wxTheClipboard->SetData(new wxTextDataObject(displayText(nodePathOf(node))));
}

}  // namespace zeth
