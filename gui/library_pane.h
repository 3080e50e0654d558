// SPDX-License-Identifier: MIT
#pragma once

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/srchctrl.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browse/library_background.h"

namespace zeth {

class wxYamahaAxkLibraryResults;

// The middle pane while the tree's "Library" is selected: a search field over the list of what
// the library finds, each word typed somewhere in a node's name or path. The list follows the
// typing once it pauses; the searches run on a thread of their own, the newest stopping the one
// before, so typing never waits for the library.
class wxYamahaAxkLibraryPane : public wxPanel {
public:
    // What the pane asks of the window.
    struct Actions {
        std::function<void(const LibraryHit&)> hitOpened;    // a double click or Enter on a result
        std::function<void(const LibraryHit&)> hitSelected;  // a result selected
        std::function<void()> addFolder;                      // "Add Folder..." pressed
        std::function<void()> stopIndexing;                   // "Stop Indexing"
    };
    // Typing that pauses this long is searched for.
    static constexpr int TypingPauseMilliseconds = 150;
    // The list shows at most this many results.
    static constexpr size_t ShownHits = 1000;

    wxYamahaAxkLibraryPane(wxWindow* parent, std::string libraryFile, Actions actions);
    // The search thread ends before the controls it answers go.
    ~wxYamahaAxkLibraryPane() override;

    void focusSearch();
    // The library changed: the words typed are searched for again.
    void searchAgain();
    // While the library is being indexed, "Stop Indexing" is offered.
    void showIndexing(bool indexing);

    // For tests: the controls, the results shown and whether an answer is awaited.
    wxSearchCtrl* searchField() const { return field; }
    wxListCtrl* resultsList() const;
    wxStaticText* summaryText() const { return summary; }
    wxButton* addButton() const { return add; }
    wxButton* stopButton() const { return stop; }
    const std::vector<LibraryHit>& shownHits() const { return hits; }
    bool awaitsAnswer() const;

private:
    void layOut(wxWindow* results);
    // The hit shown in `row`, or null.
    const LibraryHit* hitAt(long row) const;
    void onTyped();
    void onFieldKey(wxKeyEvent& event);
    void ask();
    // On the GUI thread: the answer to request `request`, dropped when a newer one was asked.
    void answered(uint64_t request, const Outcome<std::vector<LibraryHit>>& found);
    void showSummary(const Outcome<std::vector<LibraryHit>>& found);

    std::string file;
    Actions actions;
    wxSearchCtrl* field = nullptr;
    wxStaticText* summary = nullptr;
    wxButton* add = nullptr;
    wxButton* stop = nullptr;
    wxYamahaAxkLibraryResults* results = nullptr;
    std::vector<LibraryHit> hits;  // what the list shows
    wxString askedText;            // the words of the newest search asked for
    uint64_t awaited = 0;          // its number
    uint64_t answeredRequest = 0;  // the newest answered
    wxTimer typingPause;
    std::unique_ptr<BackgroundLibrarySearch> searcher;  // declared last: its thread ends first
};

}  // namespace zeth
