// SPDX-License-Identifier: MIT
// The file list's rows, the current node, and the right-hand panel.

#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

#include "browse/node_panel.h"
#include "browse/list_columns.h"
#include "browse/node_content.h"
#include "content/sample.h"
#include "disk/element.h"
#include "gui/frame.h"
#include "gui/waveform_view.h"

namespace zeth {

void wxYamahaAxkFrame::fillFileList(wxYamahaAxkTreeNode* node) {
    if (!node) return;
    prepareNode(*node);  // a node whose children cannot be read lists only ".."
    std::vector<ListColumn> columns = listColumnsFor(*node);
    const bool sampleColumns = columns.size() > 2;
    std::vector<wxYamahaAxkFileListCtrl::Row> rows;
    rows.reserve(node->childNodes.size() + 1);
    auto addRow = [&rows](ListRow values, int image) {
        wxYamahaAxkFileListCtrl::Row row;
        static_cast<ListRow&>(row) = std::move(values);
        row.shownName = displayText(row.name);
        row.image = image;
        rows.push_back(std::move(row));
    };
    if (node->parentNode) addRow(parentListRow(*node->parentNode), ImageParentFolder);
    for (auto& child : node->childNodes) {
        addRow(listRowFor(*child, sampleColumns), child->imageIndex);  // marks unreadable children
        if (child->grey) markDamagedInTree(*child);
    }
    fileList->showRows(std::move(rows), std::move(columns), displayText(emptyListText(*node, browseTree)));
}

void wxYamahaAxkFrame::showNode(wxYamahaAxkTreeNode* node) {
    wxBusyCursor busy;
    fillFileList(node);
    setCurrentNode(node);
    showNodePanel(node);
}

YamahaAxkSample* wxYamahaAxkFrame::currentSample() {
    if (!currentNode || currentNode->nodeKind != NodeElement || !currentNode->element) return nullptr;
    return currentNode->element->asSample();
}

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

void wxYamahaAxkFrame::fillParameterList(const ParameterRows& rows) {
    parameterList->DeleteAllItems();
    long index = 0;
    for (const ParameterRow& row : rows) {
        parameterList->InsertItem(index, displayText(row.label));
        parameterList->SetItem(index, 1, displayText(row.value));
        ++index;
    }
    parameterList->fitLabelColumn();
}

// What could be read is shown, and under the notice what could not; no box interrupts the
// user who only looks.
void wxYamahaAxkFrame::showNodePanel(wxYamahaAxkTreeNode* node) {
    wxSizer* sizer = rightPanel->GetSizer();
    sizer->Clear(false);
    for (wxWindow* child : panelControls()) child->Hide();
    shownPanel = node ? describePanel(*node, samplerModel, allParameters).value : NodePanel();
    if (node && node->grey) markDamagedInTree(*node);  // found damaged by its description
    const NodeContent& content = shownPanel.content;
    if (!shownPanel.notice.empty()) {
        noticeText->SetLabelText(displayLines(shownPanel.notice));  // a name's '&' is no mnemonic
        noticeText->Wrap(rightPanel->GetClientSize().x - 8);
        sizer->Add(noticeText, 0, wxEXPAND | wxALL, 4);
        noticeText->Show();
    }
    const bool rows = content.kind == NodeContent::Rows;
    if (rows) fillParameterList(content.rows);
    else parameterList->DeleteAllItems();
    if (rows || shownPanel.picture) {
        showRowsAndPicture(rows, shownPanel.picture);
        sizer->Add(pictureSplitter, 1, wxEXPAND | wxALL, 0);
        pictureSplitter->Show();
    }
    if (content.kind == NodeContent::Text) {
        sizer->Add(textView, 1, wxEXPAND | wxALL, 0);
        textView->Show();
        textView->Clear();
        textView->WriteText(displayLines(content.text));
    } else if (node && content.kind != NodeContent::Rows && shownPanel.notice.empty() && node->childrenBuilt &&
               node->childNodes.empty()) {
        // An empty folder says why, here as in the list.
        sizer->Add(textView, 1, wxEXPAND | wxALL, 0);
        textView->Show();
        textView->Clear();
        textView->WriteText(displayText(emptyListText(*node, browseTree)));
    }
    if (shownPanel.offers(NodeCommand::Listen)) {
        sizer->Add(listenButton, 0, wxEXPAND | wxTOP, 4);
        listenButton->Show();
    }
    if (shownPanel.offers(NodeCommand::ExportWav)) {
        sizer->Add(exportButton, 0, wxEXPAND | wxTOP, 4);
        exportButton->Show();
    }
    const OpenedMedium* medium = node ? browseTree.mediumOf(*node) : nullptr;
    waveformView->showElement(shownPanel.picture ? node->element : nullptr, medium ? medium->path : "");
    sizer->Layout();
    fitParameterRows();
}

void wxYamahaAxkFrame::showRowsAndPicture(bool rows, bool picture) {
    if (pictureSplitter->IsSplit()) pictureSplitter->Unsplit(waveformView);
    wxWindow* single = rows ? static_cast<wxWindow*>(parameterList) : waveformView;
    wxWindow* shown = pictureSplitter->GetWindow1();
    if (shown != single) {
        pictureSplitter->ReplaceWindow(shown, single);
        shown->Hide();
    }
    single->Show();
    if (rows && picture) {
        waveformView->Show();
        pictureSplitter->SplitHorizontally(parameterList, waveformView, rowsPlace());
    }
}

// Where the sash over the picture goes: where the user left it, else under the last row, as
// long as that leaves the picture its least height.
int wxYamahaAxkFrame::rowsPlace() const {
    if (chosenRowsHeight > 0) return chosenRowsHeight;
    wxRect row;
    const int rowHeight = parameterList->GetItemCount() > 0 && parameterList->GetItemRect(0, row) ? row.height
                                                                                                  : GetCharHeight() + 6;
    const int rowsHeight = rowHeight * parameterList->GetItemCount() + 6;
    const int room = pictureSplitter->GetClientSize().y - wxYamahaAxkWaveformView::ViewHeight -
                     pictureSplitter->GetSashSize();
    return std::max(rowHeight * 3, std::min(rowsHeight, room));
}

void wxYamahaAxkFrame::fitParameterRows() {
    if (!pictureSplitter->IsSplit()) return;
    pictureSplitter->SetSashPosition(rowsPlace());
    rightPanel->Layout();
}

std::vector<wxWindow*> wxYamahaAxkFrame::panelControls() const {
    return {noticeText, textView, pictureSplitter, parameterList, waveformView, listenButton, exportButton};
}

}  // namespace zeth
