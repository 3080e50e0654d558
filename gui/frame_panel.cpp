// The file list's rows, the current node, and the right-hand panel.

#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include "browse/list_columns.h"
#include "browse/node_content.h"
#include "content/sample.h"
#include "disk/element.h"
#include "gui/frame.h"
#include "gui/waveform_view.h"

namespace zeth {

void wxYamahaAxkFrame::fillFileList(wxYamahaAxkTreeNode* node) {
    if (!node) return;
    prepareNode(*node);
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
    for (auto& child : node->childNodes)
        addRow(listRowFor(*child, sampleColumns), child->imageIndex);  // marks unreadable children
    fileList->showRows(std::move(rows), std::move(columns), displayText(emptyListText(*node, browseTree)));
}

YamahaAxkSample* wxYamahaAxkFrame::currentSample() {
    if (!currentNode || currentNode->nodeKind != NodeElement || !currentNode->element) return nullptr;
    return currentNode->element->asSample();
}

void wxYamahaAxkFrame::setCurrentNode(wxYamahaAxkTreeNode* node) {
    if (node != currentNode) {
        // Leaving a sample stops its playback and lets the sample's hold on its audio go.
        if (YamahaAxkSample* sample = currentSample()) {
            stopPlayback();
            sample->releaseWaveformData();
        }
    }
    saveImageItem->Enable(node && node->nodeKind == NodeElement && node->element &&
                          node->element->kind() == KindDisk);
    currentNode = node;
}

void wxYamahaAxkFrame::fillParameterList(wxYamahaAxkTreeNode& node) {
    prepareNode(node);
    parameterList->DeleteAllItems();
    NodeContent content = nodeContent(node, samplerModel, [this] {
        wxMessageDialog warning(parameterList, "Warning: this file is corrupted!", "Warning",
                                wxOK | wxICON_EXCLAMATION);
        warning.ShowModal();
    });
    long index = 0;
    for (const ParameterRow& row : content.rows) {
        parameterList->InsertItem(index, displayText(row.label));
        parameterList->SetItem(index, 1, displayText(row.value));
        ++index;
    }
}

void wxYamahaAxkFrame::showNodePanel(wxYamahaAxkTreeNode* node) {
    wxSizer* sizer = rightPanel->GetSizer();
    sizer->Clear(false);
    for (wxWindow* child : {static_cast<wxWindow*>(textView), static_cast<wxWindow*>(parameterList),
                            static_cast<wxWindow*>(listenButton), static_cast<wxWindow*>(exportButton),
                            static_cast<wxWindow*>(waveformView)})
        child->Hide();
    YamahaAxkElement* pictured = nullptr;
    if (node) {
        prepareNode(*node);
        if (node->nodeKind == NodeElement && node->element) {
            fillParameterList(*node);
            parameterList->Show();
            if (node->element->asSample() || node->element->asWaveform()) {
                // The rows take their own height (a scroll bar when the panel is short); the
                // picture takes the rest and grows with the window.
                pictured = node->element;
                sizer->Add(parameterList, 0, wxEXPAND | wxALL, 0);
                sizer->Add(waveformView, 1, wxEXPAND | wxTOP, 4);
                waveformView->Show();
            } else {
                sizer->Add(parameterList, 1, wxEXPAND | wxALL, 0);
            }
            if (node->element->asSample()) {
                sizer->Add(listenButton, 0, wxEXPAND | wxTOP, 4);
                sizer->Add(exportButton, 0, wxEXPAND | wxTOP, 4);
                listenButton->Show();
                exportButton->Show();
            }
        } else if (node->nodeKind == NodeText || !node->problem.empty()) {
            // A text node shows its text; a drive that cannot be read says why.
            sizer->Add(textView, 1, wxEXPAND | wxALL, 0);
            textView->Show();
            textView->Clear();
            textView->WriteText(displayLines(node->nodeKind == NodeText ? node->text : node->problem));
        } else if (node->childrenBuilt && node->childNodes.empty()) {
            // An empty folder says why, here as in the list.
            sizer->Add(textView, 1, wxEXPAND | wxALL, 0);
            textView->Show();
            textView->Clear();
            textView->WriteText(displayText(emptyListText(*node, browseTree)));
        }
    }
    const OpenedMedium* medium = node ? browseTree.mediumOf(*node) : nullptr;
    waveformView->showElement(pictured, medium ? medium->path : "");
    sizer->Layout();
    fitParameterRows();
}

void wxYamahaAxkFrame::fitParameterRows() {
    if (!waveformView->IsShown()) return;
    wxRect row;
    const int rowHeight = parameterList->GetItemCount() > 0 && parameterList->GetItemRect(0, row) ? row.height
                                                                                                  : GetCharHeight() + 6;
    const int rowsHeight = rowHeight * parameterList->GetItemCount() + 6;
    // At most what leaves the picture its least height and the buttons their room.
    int room = rightPanel->GetClientSize().y - wxYamahaAxkWaveformView::ViewHeight - 4;
    for (wxWindow* button : {static_cast<wxWindow*>(listenButton), static_cast<wxWindow*>(exportButton)})
        if (button->IsShown()) room -= button->GetBestSize().y + 4;
    parameterList->SetMinSize(wxSize(-1, std::max(rowHeight * 3, std::min(rowsHeight, room))));
    rightPanel->Layout();
}

}  // namespace zeth
