// SPDX-License-Identifier: MIT
// The file list's rows, the current node, and the right-hand panel.

#include <algorithm>

#include "browse/node_panel.h"
#include "browse/list_columns.h"
#include "browse/node_content.h"
#include "content/sample.h"
#include "disk/element.h"
#include "gui/frame.h"

namespace zeth {

void wxYamahaAxkFrame::fillFileList(wxYamahaAxkTreeNode* node) {
    if (!node) return;
    prepareNode(*node);  // a node whose children cannot be read lists only ".."
    listPane->showChildrenOf(*node, displayText(emptyListText(*node, browseTree)));
    for (auto& child : node->childNodes)
        if (child->grey) treePane->markDamaged(*child);  // found unreadable by its row
}

void wxYamahaAxkFrame::openListedNode(wxYamahaAxkTreeNode& node) {
    prepareNode(node);
    // Opening a node in the tree refills the list: the row and its node may go away. A
    // damaged node is opened all the same: the list shows what of it could be read.
    if (node.inTree && treePane->ensureItem(node)) {
        treePane->SelectItem(treePane->itemOf(node));
        treePane->Expand(treePane->itemOf(node));
    }
    setCurrentNode(&node);
}

void wxYamahaAxkFrame::showNode(wxYamahaAxkTreeNode* node) {
    if (showLibraryFor(node)) return;
    wxBusyCursor busy;
    fillFileList(node);
    setCurrentNode(node);
    showNodePanel(node);
}

YamahaAxkSample* wxYamahaAxkFrame::currentSample() { return currentNode ? sampleOfNode(*currentNode) : nullptr; }

void wxYamahaAxkFrame::setCurrentNode(wxYamahaAxkTreeNode* node) {
    if (node != currentNode) {
        // Leaving a sample stops its playback and lets the sample's hold on its audio go.
        sampleExport->sampleLeft();
        if (YamahaAxkSample* sample = currentSample()) {
            stopPlayback();
            sample->releaseWaveformData();
        }
    }
const std::vector<NodeCommand> commands = node ? commandsFor(*node) : std::vector<NodeCommand>();
    saveImageItem->Enable(std::find(commands.begin(), commands.end(), NodeCommand::SaveDiskImage) != commands.end());
    currentNode = node;
}

// The panel shows the core's description; a node found damaged by it turns grey in the tree.
void wxYamahaAxkFrame::showNodePanel(wxYamahaAxkTreeNode* node) {
    NodePanel described = node ? describePanel(*node, samplerModel, allParameters).value : NodePanel();
    if (node && node->grey) markDamagedInTree(*node);
    panelPane->show(node, std::move(described), browseTree);
    showFreeSpace(node);
}

}  // namespace zeth
