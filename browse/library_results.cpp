// SPDX-License-Identifier: MIT
#include "browse/library_results.h"

#include <filesystem>
#include <memory>
#include <sstream>
#include <system_error>

#include "browse/browse_node.h"

namespace zeth {

namespace {

const char* const IndexAgain = "Add its folder to the library again to bring the library up to date.";

}  // namespace

const std::vector<LibraryColumn>& libraryColumns() {
    static const std::vector<LibraryColumn> columns = {LibraryColumn::Medium, LibraryColumn::Path,
                                                       LibraryColumn::Kind, LibraryColumn::Size};
    return columns;
}

const char* libraryColumnTitle(LibraryColumn column) {
    switch (column) {
        case LibraryColumn::Medium: return "Medium";
        case LibraryColumn::Path: return "Path";
        case LibraryColumn::Kind: return "Kind";
        case LibraryColumn::Size: return "Size";
    }
    return "";
}

std::string libraryCell(const LibraryHit& hit, LibraryColumn column) {
    switch (column) {
        case LibraryColumn::Medium: return fileNamePart(hit.mediumPath);
        case LibraryColumn::Path: return hit.node.path;
        case LibraryColumn::Kind: return hit.node.kind;
        case LibraryColumn::Size: return hit.node.sizeText;
    }
    return {};
}

LibraryQuery libraryQueryOf(const std::string& typed, size_t shown) {
    LibraryQuery query;
    std::istringstream words(typed);
    for (std::string word; words >> word;) query.words.push_back(word);
    query.limit = shown + 1;
    return query;
}

std::vector<LibraryHit> shownHits(std::vector<LibraryHit> hits, size_t shown) {
    if (hits.size() > shown) hits.resize(shown);
    return hits;
}

std::string librarySearchSummary(const std::string& typed, const Outcome<std::vector<LibraryHit>>& hits,
                                 size_t shown, bool libraryExists) {
    if (!libraryExists) return "The library is empty: add a folder of media to it to search them here.";
    if (libraryQueryOf(typed, shown).words.empty())
        return "Type words to find them in the names of every medium in the library.";
    if (!hits.ok()) return hits.message;
    if (hits.value.empty()) return "Nothing found for '" + typed + "'.";
    if (hits.value.size() > shown)
        return "The first " + std::to_string(shown) + " found are shown; more words find fewer.";
    return std::to_string(hits.value.size()) + " found.";
}

NodePanel libraryPanel(const std::string& file) {
    NodePanel panel;
    panel.content.kind = NodeContent::Rows;
    panel.content.rows = {{"Library", file}};
    LibraryTotals totals;
    std::error_code error;
    if (std::filesystem::exists(file, error)) {
        // Read on the window's thread: an older library is left for the search thread to bring up to date.
        Outcome<std::unique_ptr<LibraryDatabase>> library =
            LibraryDatabase::open(file, LibraryDatabase::Access::ReadOnly, LibraryDatabase::Upgrade::Never);
        Outcome<LibraryTotals> counted = library.ok() ? library.value->totals() : Outcome<LibraryTotals>(library.result());
        if (!counted.ok()) {
            panel.notice = counted.message;
            return panel;
        }
        totals = counted.value;
    }
    panel.content.rows.push_back({"Media", std::to_string(totals.media)});
    panel.content.rows.push_back({"Nodes", std::to_string(totals.nodes)});
    return panel;
}

std::string libraryMediumProblem(const std::string& mediumPath, const BrowseResult& opened) {
    std::error_code error;
    if (!std::filesystem::exists(mediumPath, error))
        return "The medium '" + mediumPath + "' is no longer there. " + IndexAgain;
    return opened.message + ". " + IndexAgain;
}

std::string libraryNodeProblem(const LibraryHit& hit, const BrowseResult& found) {
    return "The medium '" + hit.mediumPath + "' has changed since it was indexed: " + found.message + ". " + IndexAgain;
}

}  // namespace zeth
