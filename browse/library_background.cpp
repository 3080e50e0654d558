// SPDX-License-Identifier: MIT
#include "browse/library_background.h"

#include <memory>
#include <utility>

namespace zeth {

BackgroundLibraryIndex::BackgroundLibraryIndex(std::string libraryFile, std::vector<std::string> sources,
                                               std::function<void()> whenEnded)
    : ended(std::move(whenEnded)),
      worker([this, libraryFile = std::move(libraryFile), sources = std::move(sources)] { run(libraryFile, sources); }) {}

BackgroundLibraryIndex::~BackgroundLibraryIndex() {
    stop();
    worker.join();
}

void BackgroundLibraryIndex::run(const std::string& libraryFile, const std::vector<std::string>& sources) {
    Outcome<std::unique_ptr<LibraryDatabase>> library =
        LibraryDatabase::open(libraryFile, LibraryDatabase::Access::ReadWrite);
    if (library.ok()) {
        note = library.value->openingNote();
        made = indexLibrarySources(*library.value, sources, &watched);
    } else {
        made.problems.push_back(library.message);
    }
    library.value.reset();  // the connection is closed before anyone hears of the end
    done = true;
    if (ended) ended();
}

BackgroundLibrarySearch::BackgroundLibrarySearch(std::string libraryFile, Answer whenAnswered)
    : file(std::move(libraryFile)), answered(std::move(whenAnswered)) {}

BackgroundLibrarySearch::~BackgroundLibrarySearch() {
    {
        std::lock_guard<std::mutex> lock(guard);
        closing = true;
        superseded = true;
    }
    asked.notify_one();
    if (worker.joinable()) worker.join();
}

uint64_t BackgroundLibrarySearch::ask(LibraryQuery query) {
    uint64_t request;
    {
        std::lock_guard<std::mutex> lock(guard);
        waiting = std::move(query);
        request = ++requests;
        superseded = true;
    }
    if (!worker.joinable()) worker = std::thread([this] { serve(); });  // no thread until the first search
    asked.notify_one();
    return request;
}

void BackgroundLibrarySearch::serve() {
    std::unique_lock<std::mutex> lock(guard);
    while (true) {
        asked.wait(lock, [this] { return closing || waiting.has_value(); });
        if (closing) return;
        const LibraryQuery query = std::move(*waiting);
        waiting.reset();
        const uint64_t request = requests;
        superseded = false;
        lock.unlock();
        const Outcome<std::vector<LibraryHit>> hits = answer(query);
        // A search stopped for a newer one has no answer: the newer one answers.
        if (hits.kind != BrowseResult::Kind::Cancelled) answered(request, hits);
        lock.lock();
    }
}

// The library is opened for each search: one made or brought up to date meanwhile is read as it is now.
Outcome<std::vector<LibraryHit>> BackgroundLibrarySearch::answer(const LibraryQuery& query) {
    Outcome<std::unique_ptr<LibraryDatabase>> library = LibraryDatabase::open(file, LibraryDatabase::Access::ReadOnly);
    if (!library.ok()) return library.result();
    return library.value->search(query, &superseded);
}

}  // namespace zeth
