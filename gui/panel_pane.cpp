// SPDX-License-Identifier: MIT
#include "browse/waveform_peaks.h"
#include "gui//panel_pane.h"

#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>

#include "browse/browse_tree.h"
#include "browse/node_content.h"
#include "gui/ids.h"
#include "gui/pane_controls.h"
#include "gui/waveform_view.h"

namespace zeth {

namespace {

constexpr long SplitterStyle = wxSP_LIVE_UPDATE | wxSP_3DSASH | wxSP_NO_XP_THEME;
constexpr int SmallestRowsOrPicture = 48;  // the rows over the picture, or the picture under them
constexpr int NoticeMargin = 4;
constexpr int ButtonGap = 4;

}  // namespace

wxYamahaAxkPanelPane::wxYamahaAxkPanelPane(wxWindow* parent, Actions actions)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel") {
    rowsAndPicture = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, SplitterStyle,
                                          "rowsAndPicture");
    parameters = new wxYamahaAxkParameterListCtrl(rowsAndPicture, IdParameterList, wxDefaultPosition, wxDefaultSize);
    text = new wxRichTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                              wxVSCROLL | wxHSCROLL | wxWANTS_CHARS | wxRE_READONLY, wxDefaultValidator, "text");
    listen = new wxButton(this, IdListen, "Listen", wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
    exportWav = new wxButton(this, IdExportWav, "Export as .wav", wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "button");
    waveform = new wxYamahaAxkWaveformView(rowsAndPicture, std::move(actions.framesPlayed));
    waveform->readEnded = std::move(actions.audioReadEnded);
    notice = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, "notice");
    notice->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    listen->Bind(wxEVT_BUTTON, [listenPressed = std::move(actions.listen)](wxCommandEvent&) { listenPressed(); });
    exportWav->Bind(wxEVT_BUTTON, [exportPressed = std::move(actions.exportWav)](wxCommandEvent&) { exportPressed(); });

    // The rows over the picture; the user's drag of the sash between them is kept.
    rowsAndPicture->SetSashGravity(0.0);
    rowsAndPicture->SetMinimumPaneSize(SmallestRowsOrPicture);
    rowsAndPicture->Initialize(parameters);
    rowsAndPicture->Bind(wxEVT_SPLITTER_SASH_POS_CHANGED, [this](wxSplitterEvent& event) {
        event.Skip();
        rowsHeight = event.GetSashPosition();
    });

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(rowsAndPicture, 1, wxFIXED_MINSIZE | wxEXPAND | wxALL, 0);
    sizer->Add(text, 1, wxFIXED_MINSIZE | wxEXPAND | wxALL, 0);
    sizer->Add(listen, 0, wxEXPAND | wxALL, 0);
    sizer->Add(exportWav, 0, wxEXPAND | wxALL, 0);
    for (wxWindow* child : controls()) child->Hide();
    SetSizer(sizer);
    sizer->Layout();
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        CallAfter([this] { fitParameterRows(); });
    });
}

// What could be read is shown, and under the notice what could not; no box interrupts the
// user who only looks.
void wxYamahaAxkPanelPane::show(const wxYamahaAxkTreeNode* node, NodePanel described, BrowseTree& tree) {
    wxSizer* sizer = GetSizer();
    sizer->Clear(false);
    for (wxWindow* child : controls()) child->Hide();
    shownPanel = std::move(described);
    const NodeContent& content = shownPanel.content;
    if (!shownPanel.notice.empty()) {
        notice->SetLabelText(displayLines(shownPanel.notice));  // a name's '&' is no mnemonic
        notice->Wrap(GetClientSize().x - 2 * NoticeMargin);
        sizer->Add(notice, 0, wxEXPAND | wxALL, NoticeMargin);
        notice->Show();
    }
    const bool rows = content.kind == NodeContent::Rows;
    if (rows) fillParameterList(content.rows);
    else parameters->DeleteAllItems();
    if (rows || shownPanel.picture) {
        showRowsAndPicture(rows, shownPanel.picture);
        sizer->Add(rowsAndPicture, 1, wxEXPAND | wxALL, 0);
        rowsAndPicture->Show();
    }
    if (content.kind == NodeContent::Text) {
        showText(displayLines(content.text));
    } else if (node && content.kind != NodeContent::Rows && shownPanel.notice.empty() && node->childrenBuilt &&
               node->childNodes.empty()) {
        showText(displayText(emptyListText(*node, tree)));  // an empty folder says why, here as in the list
    }
    if (shownPanel.offers(NodeCommand::Listen)) {
        sizer->Add(listen, 0, wxEXPAND | wxTOP, ButtonGap);
        listen->Show();
    }
    if (shownPanel.offers(NodeCommand::ExportWav)) {
        sizer->Add(exportWav, 0, wxEXPAND | wxTOP, ButtonGap);
        exportWav->Show();
    }
    const OpenedMedium* medium = node ? tree.mediumOf(*node) : nullptr;
    waveform->showElement(shownPanel.picture ? node->element : nullptr, medium ? medium->path : "");
    sizer->Layout();
    fitParameterRows();
}

void wxYamahaAxkPanelPane::showText(const wxString& shownText) {
    GetSizer()->Add(text, 1, wxEXPAND | wxALL, 0);
    text->Show();
    text->Clear();
    text->WriteText(shownText);
}

void wxYamahaAxkPanelPane::clearRows() { parameters->DeleteAllItems(); }

void wxYamahaAxkPanelPane::fillParameterList(const ParameterRows& rows) {
    parameters->DeleteAllItems();
    long index = 0;
    for (const ParameterRow& row : rows) {
        parameters->InsertItem(index, displayText(row.label));
        parameters->SetItem(index, 1, displayText(row.value));
        ++index;
    }
    parameters->fitLabelColumn();
}

void wxYamahaAxkPanelPane::showRowsAndPicture(bool rows, bool picture) {
    if (rowsAndPicture->IsSplit()) rowsAndPicture->Unsplit(waveform);
    wxWindow* single = rows ? static_cast<wxWindow*>(parameters) : waveform;
    wxWindow* shownWindow = rowsAndPicture->GetWindow1();
    if (shownWindow != single) {
        rowsAndPicture->ReplaceWindow(shownWindow, single);
        shownWindow->Hide();
    }
    single->Show();
    if (rows && picture) {
        waveform->Show();
        rowsAndPicture->SplitHorizontally(parameters, waveform, rowsPlace());
    }
}

// Where the sash over the picture goes: where the user left it, else under the last row, as
// long as that leaves the picture its least height.
int wxYamahaAxkPanelPane::rowsPlace() const {
    if (rowsHeight > 0) return rowsHeight;
    wxRect row;
    const int rowHeight =
        parameters->GetItemCount() > 0 && parameters->GetItemRect(0, row) ? row.height : GetCharHeight() + 6;
    const int allRowsHeight = rowHeight * parameters->GetItemCount() + 6;
    const int room = rowsAndPicture->GetClientSize().y - wxYamahaAxkWaveformView::ViewHeight -
                     rowsAndPicture->GetSashSize();
    return std::max(rowHeight * 3, std::min(allRowsHeight, room));
}

void wxYamahaAxkPanelPane::fitParameterRows() {
    if (!rowsAndPicture->IsSplit()) return;
    rowsAndPicture->SetSashPosition(rowsPlace());
    Layout();
}

std::vector<wxWindow*> wxYamahaAxkPanelPane::controls() const {
    return {notice, text, rowsAndPicture, parameters, waveform, listen, exportWav};
}

void wxYamahaAxkPanelPane::setListenLabel(const wxString& label) { listen->SetLabel(label); }

void wxYamahaAxkPanelPane::enableListen(bool enable) { listen->Enable(enable); }

void wxYamahaAxkPanelPane::setExportLabel(const wxString& label) { exportWav->SetLabel(label); }

std::shared_ptr<const Pcm> wxYamahaAxkPanelPane::shownAudio() const { return waveform->shownAudio(); }

double wxYamahaAxkPanelPane::audioReadFraction() const { return waveform->readFraction(); }

void wxYamahaAxkPanelPane::readShownAudioAgain() { waveform->readShownAgain(); }

bool wxYamahaAxkPanelPane::isReadingAudio() const { return waveform->isReading(); }

std::shared_ptr<const Pcm> wxYamahaAxkPanelPane::audioBeingRead() const { return waveform->audioBeingRead(); }

void wxYamahaAxkPanelPane::finishReadingAudio() { waveform->finishReading(); }

const WaveformPeaks* wxYamahaAxkPanelPane::shownPeaks() const { return waveform->shownPeaks(); }

void wxYamahaAxkPanelPane::followPlayback() { waveform->followPlayback(); }

void wxYamahaAxkPanelPane::forgetPictures() { waveform->forgetElements(); }

void wxYamahaAxkPanelPane::forgetPicturesExceptShown() { waveform->forgetElementsExceptShown(); }

}  // namespace zeth
