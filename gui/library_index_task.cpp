// SPDX-License-Identifier: MIT
#include "gui/library_index_task.h"

#include <wx/msgdlg.h>

#include <utility>

#include "gui/tree_node.h"
#include "gui/window_services.h"

namespace zeth {

wxString indexingProgressText(const LibraryIndexProgress& progress) {
    const size_t files = progress.files.load();
    if (files == 0) return "Indexing: finding the media...";
    return wxString::Format("Indexing: %zu of %zu media", progress.looked.load(), files);
}

wxYamahaAxkLibraryIndexing::wxYamahaAxkLibraryIndexing(WindowServices& services, std::string libraryFile,
                                                       std::function<void()> whenChanged)
    : window(services), file(std::move(libraryFile)), changed(std::move(whenChanged)), progressTimer(this) {
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { poll(); }, progressTimer.GetId());
}

wxYamahaAxkLibraryIndexing::~wxYamahaAxkLibraryIndexing() {
    progressTimer.Stop();
    running.reset();  // stops the run and waits for its thread
}

void wxYamahaAxkLibraryIndexing::start(const std::string& folder) {
    if (running) {
        window.showStatus("Indexing is under way; stop it first to index another folder.");
        return;
    }
    running = std::make_unique<BackgroundLibraryIndex>(file, std::vector<std::string>{folder}, nullptr);
    window.showStatus(indexingProgressText(running->progress()));
    progressTimer.Start(ProgressPollMilliseconds);
    changed();
}

void wxYamahaAxkLibraryIndexing::stop() {
    if (!running) return;
    running->stop();
    window.showStatus("Stopping the indexing once the medium being read is recorded...");
}

void wxYamahaAxkLibraryIndexing::poll() {
    if (!running) return;
    if (running->finished()) return finish();
    if (!running->progress().stop) window.showStatus(indexingProgressText(running->progress()));
}

// The summary on the status bar; what could not be read or recorded in a box.
void wxYamahaAxkLibraryIndexing::finish() {
    progressTimer.Stop();
    const std::unique_ptr<BackgroundLibraryIndex> ended = std::move(running);
    const LibraryIndexReport& report = ended->report();
    window.showStatus("Library: " + displayText(libraryIndexSummary(report)));
    changed();
    std::string sentences = ended->openingNote();
    for (const std::string& problem : report.problems) sentences += (sentences.empty() ? "" : "\n") + problem;
    if (sentences.empty()) return;
    wxMessageDialog box(window.boxParent(), displayText(libraryIndexSummary(report)), "Add Folder to Library",
                        wxOK | (report.problems.empty() ? wxICON_INFORMATION : wxICON_EXCLAMATION));
    box.SetExtendedMessage(displayLines(sentences));
    box.ShowModal();
}

}  // namespace zeth
