// SPDX-License-Identifier: MIT
#pragma once

#include <wx/event.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <string>

#include "browse/library_background.h"

namespace zeth {

class WindowServices;

// "Indexing: 120 of 431 media" in the status bar while `BackgroundLibraryIndex` reads the media of
// a folder into the library, the window going on meanwhile. Its end is told on the status bar,
// and in a box when something could not be read or recorded; a stop ends it once the medium being
// read is recorded, and so does the window's closing.
class wxYamahaAxkLibraryIndexing : public wxEvtHandler {
public:
    static constexpr int ProgressPollMilliseconds = 100;

    // `changed` runs on the GUI thread when a run starts or ends (the library changed).
    wxYamahaAxkLibraryIndexing(WindowServices& window, std::string libraryFile, std::function<void()> changed);
    // A run under way is stopped, and waited for.
    ~wxYamahaAxkLibraryIndexing() override;
    wxYamahaAxkLibraryIndexing(const wxYamahaAxkLibraryIndexing&) = delete;
    wxYamahaAxkLibraryIndexing& operator=(const wxYamahaAxkLibraryIndexing&) = delete;

    // Indexes `folder` in the background; while a run is under way, the status bar says so instead.
    void start(const std::string& folder);
    void stop();
    bool isBusy() const { return running != nullptr; }
    const std::string& libraryFile() const { return file; }

private:
    void poll();
    void finish();

    WindowServices& window;
    std::string file;
    std::function<void()> changed;
    std::unique_ptr<BackgroundLibraryIndex> running;
    wxTimer progressTimer;
};

// "Indexing: 120 of 431 media", and "Finding the media..." before they are counted.
wxString indexingProgressText(const LibraryIndexProgress& progress);

}  // namespace zeth
