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

constexpr size_t SaveDiskImagePosition = 3;  // the File menu's item after "Save Disk Image..."

}  // namespace

void wxYamahaAxkFrame::buildNodeCommands() {
    wxMenu* fileMenu = menuBar->GetMenu(0);
    // Always there: without a node to export, the dialog offers a folder of media.
    fileMenu->Insert(SaveDiskImagePosition, IdExportAllSamples, "&Export All Samples...",
                     "Export every sample below the selected node, or of every medium in a folder, as WAV files");

    Bind(wxEVT_MENU, &wxYamahaAxkFrame::onExportAllSamples, this, IdExportAllSamples);
    Bind(wxEVT_MENU, &wxYamahaAxkFrame::onCopyPath, this, IdCopyPath);
    Bind(wxEVT_MENU, &wxYamahaAxkFrame::onListen, this, IdListen);
    Bind(wxEVT_MENU, &wxYamahaAxkFrame::onExportWav, this, IdExportWav);

    wxAcceleratorEntry keys[] = {wxAcceleratorEntry(wxACCEL_CTRL, 'E', IdExportWav)};
    SetAcceleratorTable(wxAcceleratorTable(int(std::size(keys)), keys));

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
}

std::unique_ptr<wxMenu> wxYamahaAxkFrame::nodeMenu(const wxYamahaAxkTreeNode& node) {
    if (&node == libraryNode) return libraryMenu();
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
    appendNewMediumCommands(*menu, node);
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
