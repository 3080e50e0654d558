// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "browse/library_database.h"
#include "browse/library_index.h"

namespace zeth {

// One run of the index on a thread of its own, with a connection to the library of its own, so
// that a front end goes on while it reads the media. Its progress can be watched and stopped
// from any thread; `ended` runs on the run's thread once the report is there.
class BackgroundLibraryIndex {
public:
    BackgroundLibraryIndex(std::string libraryFile, std::vector<std::string> sources, std::function<void()> ended);
    // Stops the run (once the medium being read is recorded) and waits for its thread.
    ~BackgroundLibraryIndex();
    BackgroundLibraryIndex(const BackgroundLibraryIndex&) = delete;
    BackgroundLibraryIndex& operator=(const BackgroundLibraryIndex&) = delete;

    const LibraryIndexProgress& progress() const { return watched; }
    void stop() { watched.stop = true; }
    bool finished() const { return done.load(); }
    // What the run did, once finished; a library that could not be opened is its one problem.
    const LibraryIndexReport& report() const { return made; }
    // The library's own note on opening it (an older layout brought up to date), once finished.
    const std::string& openingNote() const { return note; }

private:
    void run(const std::string& libraryFile, const std::vector<std::string>& sources);

    LibraryIndexProgress watched;
    LibraryIndexReport made;  // written by the run's thread before `done`
    std::string note;         // likewise
    std::atomic<bool> done{false};
    std::function<void()> ended;
    std::thread worker;  // declared last: it starts once everything it uses is there
};

// Searches of the library on a thread of its own, newest first: a search asked for while another
// is under way stops that one, and of several waiting, only the last is made. Each answer (the
// hits, or why there are none) runs `answered` on the search's thread with the number ask() gave.
// The thread starts with the first search; ask() is called from one thread.
class BackgroundLibrarySearch {
public:
    using Answer = std::function<void(uint64_t request, const Outcome<std::vector<LibraryHit>>& hits)>;

    BackgroundLibrarySearch(std::string libraryFile, Answer answered);
    // Stops the search under way and waits for the thread.
    ~BackgroundLibrarySearch();
    BackgroundLibrarySearch(const BackgroundLibrarySearch&) = delete;
    BackgroundLibrarySearch& operator=(const BackgroundLibrarySearch&) = delete;

    // Asks for `query`; the number its answer comes with, greater than every earlier one.
    uint64_t ask(LibraryQuery query);

private:
    void serve();
    Outcome<std::vector<LibraryHit>> answer(const LibraryQuery& query);

    const std::string file;
    const Answer answered;
    std::mutex guard;
    std::condition_variable asked;
    std::optional<LibraryQuery> waiting;  // under `guard`
    uint64_t requests = 0;                // under `guard`
    bool closing = false;                 // under `guard`
    std::atomic<bool> superseded{false};  // the search under way is no longer wanted
    std::thread worker;  // declared last; started by the first ask()
};

}  // namespace zeth
