// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "browse/browse_result.h"
#include "browse/library_database.h"
#include "browse/opened_medium.h"

namespace zeth {

// The kinds of node the library records, as `search --kind` takes them.
const std::vector<std::string>& libraryNodeKinds();

// Every node of the medium, its own node first and then each node's children in display
// order below it, with what the library records of each. A part that cannot be read is left
// out and its sentence said in the damaged result; everything else is still given.
Outcome<std::vector<LibraryNode>> libraryNodesOf(OpenedMedium& medium);

// What one run of the index did.
struct LibraryIndexReport {
    size_t indexed = 0;    // media read and recorded
    size_t unchanged = 0;  // recorded media found as they were, not read again
    size_t dropped = 0;    // recorded media that are gone or no longer media
    size_t notMedia = 0;   // files that hold no medium, skipped
    std::vector<std::string> problems;  // what could not be read or recorded
    std::vector<std::string> notes;     // files skipped, media dropped
    bool stopped = false;  // asked to stop before the end: what was not looked at stays as it was

    bool whole() const { return problems.empty() && !stopped; }
};

// How far a run has come, for a watcher on another thread, and its stop.
struct LibraryIndexProgress {
    std::atomic<size_t> files{0};   // the files found below the sources, each a medium or not
    std::atomic<size_t> looked{0};  // those looked at so far
    std::atomic<bool> stop{false};  // set to end the run once the medium being read is recorded
};

// Records every medium in the files and folders given (folders walked recursively, media
// known by their content) in the library. A medium recorded before is read again only when it
// changed: the same size and modification time, or else the same SHA-256, leave it as it is.
// Recorded media below the sources that are no longer there, and those whose file is gone,
// are dropped; so is a medium that no longer holds one. The library's own files are passed over,
// and so are the data files of the CD sheets in a folder: the disc is indexed through its sheet.
// Every file is found before the first is read, so that `progress` knows the whole count; a run
// stopped through it drops nothing.
LibraryIndexReport indexLibrarySources(LibraryDatabase& library, const std::vector<std::string>& sources,
                                       LibraryIndexProgress* progress = nullptr);

// "Indexed: 3, unchanged: 2, dropped: 1, not media: 1", and "; stopped before the end" when it was.
std::string libraryIndexSummary(const LibraryIndexReport& report);

}  // namespace zeth
