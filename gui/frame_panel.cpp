// The file list's rows, the current node, and the right-hand panel.

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "browse/node_panel.h"
#include "content/sample.h"
#include "disk/element.h"
#include "gui/frame.h"
#include "gui/waveform_view.h"

namespace zeth {

void wxYamahaAxkFrame::fillFileList(wxYamahaAxkTreeNode* node) {
    if (!node) return;
    prepareNode(*node);  // a node whose children cannot be read lists only ".."
    std::vector<wxYamahaAxkFileListCtrl::Row> rows;
    rows.reserve(node->childNodes.size() + 1);
    if (node->parentNode) rows.push_back({node->parentNode, "..", "", ImageParentFolder, true});
    for (auto& child : node->childNodes) {
        const std::string size = nodeSizeText(*child);  // empty, and the child marked, when unreadable
        rows.push_back({child.get(), displayText(child->label), wxString::FromAscii(size.c_str()), child->imageIndex,
                        false});
    }
    fileList->showRows(std::move(rows));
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
        stopWaitingToListen();
        if (YamahaAxkSample* sample = currentSample()) {
            stopPlayback();
            sample->releaseWaveformData();
        }
    }
    saveImageItem->Enable(node && node->nodeKind == NodeElement && node->element &&
                          node->element->kind() == KindDisk);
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
}

// What could be read is shown, and under the notice what could not; no box interrupts the
// user who only looks.
void wxYamahaAxkFrame::showNodePanel(wxYamahaAxkTreeNode* node) {
    wxSizer* sizer = rightPanel->GetSizer();
    sizer->Clear(false);
    for (wxWindow* child : panelControls()) child->Hide();
    shownPanel = node ? describePanel(*node, samplerModel) : NodePanel();
    const NodeContent& content = shownPanel.content;
    if (!shownPanel.notice.empty()) {
        noticeText->SetLabel(displayLines(shownPanel.notice));
        noticeText->Wrap(rightPanel->GetClientSize().x - 8);
        sizer->Add(noticeText, 0, wxEXPAND | wxALL, 4);
        noticeText->Show();
    }
    if (content.kind == NodeContent::Rows) {
        fillParameterList(content.rows);
        sizer->Add(parameterList, 1, wxEXPAND | wxALL, 0);
        parameterList->Show();
    } else {
        parameterList->DeleteAllItems();
    }
    if (content.kind == NodeContent::Text) {
        sizer->Add(textView, 1, wxEXPAND | wxALL, 0);
        textView->Show();
        textView->Clear();
        textView->WriteText(displayLines(content.text));
    }
    if (shownPanel.picture) {
        sizer->Add(waveformView, 0, wxEXPAND | wxTOP, 4);
        waveformView->Show();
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
}

std::vector<wxWindow*> wxYamahaAxkFrame::panelControls() const {
    return {noticeText, textView, parameterList, listenButton, exportButton, waveformView};
}

}  // namespace zeth
