// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "browse/browse_result.h"
#include "browse/library_database.h"
#include "browse/node_panel.h"

namespace zeth {

// What the front ends show of the library's search: the query a typed line makes, the columns
// of its results, the line that sums them up, and why a hit cannot be opened.

// The columns of the results: the medium's file name, the node's path on it, its kind, its size.
enum class LibraryColumn { Medium, Path, Kind, Size };

const std::vector<LibraryColumn>& libraryColumns();
const char* libraryColumnTitle(LibraryColumn column);
// The text of a hit in one column, as read (the front end shows names as it shows every name).
std::string libraryCell(const LibraryHit& hit, LibraryColumn column);

// The words of a typed line (split at white space), and at most `shown` + 1 hits: one more than
// is shown tells that there are more.
LibraryQuery libraryQueryOf(const std::string& typed, size_t shown);
// The hits to show of a search made with libraryQueryOf(..., shown): the first `shown`.
std::vector<LibraryHit> shownHits(std::vector<LibraryHit> hits, size_t shown);

// The line over the results of `typed`: "3 found", "Nothing found for 'bell'", the first of
// many, why the search failed, or what to do while the library does not exist or nothing is typed.
std::string librarySearchSummary(const std::string& typed, const Outcome<std::vector<LibraryHit>>& hits,
                                 size_t shown, bool libraryExists);

// The panel of the library itself: its file, and how many media and nodes it holds; why not,
// when it cannot be read.
NodePanel libraryPanel(const std::string& file);

// Why the medium of a hit could not be opened (`opened` says how it failed): gone, or no longer
// what was indexed; with what to do.
std::string libraryMediumProblem(const std::string& mediumPath, const BrowseResult& opened);
// Why the node of a hit is not on its medium any more (`found` says how it failed).
std::string libraryNodeProblem(const LibraryHit& hit, const BrowseResult& found);

}  // namespace zeth
