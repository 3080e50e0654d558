// SPDX-License-Identifier: MIT
#include "gui/library_pane.h"

#include <wx/sizer.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "browse/library_results.h"
#include "gui/tree_node.h"

namespace zeth {

namespace {

constexpr long ResultsStyle = wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL;
constexpr int Gap = 4;
// Widths of the columns, in characters of the list's font; the path takes the width the others leave.
constexpr int ColumnCharacters[] = {13, 24, 11, 13};
constexpr size_t PathColumn = 1;

bool libraryExists(const std::string& file) {
    std::error_code error;
    return std::filesystem::exists(file, error);
}

}  // namespace

// The results, drawn from the pane's hits (a virtual list: a thousand rows show at once).
class wxYamahaAxkLibraryResults : public wxListCtrl {
public:
    wxYamahaAxkLibraryResults(wxWindow* parent, const std::vector<LibraryHit>& shown)
        : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, ResultsStyle, wxDefaultValidator,
                     "libraryResults"),
          hits(shown) {
        const int character = GetCharWidth();
        for (size_t i = 0; i < libraryColumns().size(); ++i)
            AppendColumn(libraryColumnTitle(libraryColumns()[i]), wxLIST_FORMAT_LEFT, ColumnCharacters[i] * character);
        Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            event.Skip();
            fitPathColumn();
        });
    }

    void showHits() {
        SetItemCount(long(hits.size()));
        Refresh();
    }

protected:
    wxString OnGetItemText(long item, long column) const override {
        if (item < 0 || size_t(item) >= hits.size() || column < 0 || size_t(column) >= libraryColumns().size())
            return {};
        return displayText(libraryCell(hits[size_t(item)], libraryColumns()[size_t(column)]));
    }

private:
    void fitPathColumn() {
        int others = 0;
        for (int column = 0; column < GetColumnCount(); ++column)
            if (size_t(column) != PathColumn) others += GetColumnWidth(column);
        const int least = ColumnCharacters[PathColumn] * GetCharWidth();
        SetColumnWidth(int(PathColumn), std::max(least, GetClientSize().x - others));
    }

    const std::vector<LibraryHit>& hits;
};

wxYamahaAxkLibraryPane::wxYamahaAxkLibraryPane(wxWindow* parent, std::string libraryFile, Actions paneActions)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "libraryPane"),
      file(std::move(libraryFile)), actions(std::move(paneActions)), typingPause(this) {
    field = new wxSearchCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER, wxDefaultValidator,
                             "librarySearch");
    field->SetDescriptiveText("Find in the library");
    field->ShowCancelButton(true);
    summary = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxST_ELLIPSIZE_END);
    add = new wxButton(this, wxID_ANY, "Add Folder...");
    stop = new wxButton(this, wxID_ANY, "Stop Indexing");
    stop->Hide();
    results = new wxYamahaAxkLibraryResults(this, hits);
    layOut(results);
    field->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { onTyped(); });
    field->Bind(wxEVT_SEARCH, [this](wxCommandEvent&) { ask(); });  // Enter searches at once
    field->Bind(wxEVT_SEARCH_CANCEL, [this](wxCommandEvent&) { field->Clear(); });
    field->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) { onFieldKey(event); });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ask(); }, typingPause.GetId());
    results->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& event) {
        if (const LibraryHit* hit = hitAt(event.GetIndex())) actions.hitOpened(*hit);
    });
    results->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
        if (const LibraryHit* hit = hitAt(event.GetIndex())) actions.hitSelected(*hit);
    });
    add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { actions.addFolder(); });
    stop->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { actions.stopIndexing(); });
    searcher = std::make_unique<BackgroundLibrarySearch>(
        file, [this](uint64_t request, const Outcome<std::vector<LibraryHit>>& found) {
            CallAfter([this, request, found] { answered(request, found); });
        });
    showSummary({});
}

wxYamahaAxkLibraryPane::~wxYamahaAxkLibraryPane() {
    typingPause.Stop();
    searcher.reset();  // no answer comes after this; those queued go with the pane
}

// The field and the stop button over the summary line, the results below.
void wxYamahaAxkLibraryPane::layOut(wxWindow* list) {
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(field, 1, wxALIGN_CENTER_VERTICAL);
    top->Add(add, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, Gap);
    top->Add(stop, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, Gap);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(top, 0, wxEXPAND | wxBOTTOM, Gap);
    sizer->Add(summary, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, Gap);
    sizer->Add(list, 1, wxEXPAND);
    SetSizer(sizer);
}

wxListCtrl* wxYamahaAxkLibraryPane::resultsList() const { return results; }

const LibraryHit* wxYamahaAxkLibraryPane::hitAt(long row) const {
    return row >= 0 && size_t(row) < hits.size() ? &hits[size_t(row)] : nullptr;
}

void wxYamahaAxkLibraryPane::focusSearch() {
    field->SetFocus();
    field->SelectAll();
}

void wxYamahaAxkLibraryPane::searchAgain() {
    askedText.clear();  // the same words are asked for again
    ask();
}

void wxYamahaAxkLibraryPane::showIndexing(bool indexing) {
    if (stop->IsShown() == indexing) return;
    stop->Show(indexing);
    Layout();
}

bool wxYamahaAxkLibraryPane::awaitsAnswer() const { return typingPause.IsRunning() || awaited != answeredRequest; }

// Down goes from the field to the results, their first row selected.
void wxYamahaAxkLibraryPane::onFieldKey(wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_DOWN || event.GetModifiers() != wxMOD_NONE || hits.empty()) {
        event.Skip();
        return;
    }
    results->SetFocus();
    results->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

void wxYamahaAxkLibraryPane::onTyped() { typingPause.StartOnce(TypingPauseMilliseconds); }

void wxYamahaAxkLibraryPane::ask() {
    typingPause.Stop();
    const wxString typed = field->GetValue();
    if (typed == askedText && awaited) return;  // Enter after the pause: asked already
    askedText = typed;
    const LibraryQuery query = libraryQueryOf(fileSystemPath(typed), ShownHits);
    if (query.words.empty() || !libraryExists(file)) {
        awaited = answeredRequest = 0;  // nothing is asked, and what was asked before is not wanted
        hits.clear();
        results->showHits();
        showSummary({});
        return;
    }
    awaited = searcher->ask(query);
}

void wxYamahaAxkLibraryPane::answered(uint64_t request, const Outcome<std::vector<LibraryHit>>& found) {
    if (request != awaited) return;
    answeredRequest = request;
    hits = zeth::shownHits(found.value, ShownHits);
    results->showHits();
    showSummary(found);
}

void wxYamahaAxkLibraryPane::showSummary(const Outcome<std::vector<LibraryHit>>& found) {
    const std::string typed = fileSystemPath(askedText);
    summary->SetLabel(displayText(librarySearchSummary(typed, found, ShownHits, libraryExists(file))));
}

}  // namespace zeth
