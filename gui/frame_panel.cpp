// The file list's rows, the current node, and the right-hand panel.

#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include "browse/node_content.h"
#include "content/sample.h"
#include "disk/element.h"
#include "gui/frame.h"
#include "gui/waveform_view.h"

namespace zeth {

void wxYamahaAxkFrame::fillFileList(wxYamahaAxkTreeNode* node) {
    if (!node) return;
    prepareNode(*node);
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
            sizer->Add(parameterList, 1, wxEXPAND | wxALL, 0);
            parameterList->Show();
            if (node->element->asSample() || node->element->asWaveform()) {
                pictured = node->element;
                sizer->Add(waveformView, 0, wxEXPAND | wxTOP, 4);
                waveformView->Show();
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
        }
    }
    const OpenedMedium* medium = node ? browseTree.mediumOf(*node) : nullptr;
    waveformView->showElement(pictured, medium ? medium->path : "");
    sizer->Layout();
}

}  // namespace zeth
