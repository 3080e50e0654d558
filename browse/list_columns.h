// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "browse/browse_node.h"
#include "browse/browse_tree.h"

namespace zeth {

// The columns of the file list: every folder has Name and Size; a folder holding samples also
// Rate, Channels and Length.
enum class ListColumn { Name, Size, Rate, Channels, Length };

const char* columnTitle(ListColumn column);
// The columns for the children of `folder`.
std::vector<ListColumn> listColumnsFor(BrowseNode& folder);

// One row of the file list: its texts and the values it sorts by.
struct ListRow {
    BrowseNode* node = nullptr;  // not owned
    bool parentRow = false;      // the ".." row, which stays first whatever the order
    std::string name, size, rate, channels, length;
    uint64_t bytes = 0;
    uint32_t rateHz = 0;
    unsigned channelCount = 0;
    uint64_t frames = 0;  // with rateHz, the length

    const std::string& text(ListColumn column) const;
};

// The ".." row that leads to `parent`.
ListRow parentListRow(BrowseNode& parent);
// The row of `child`; a sample's Rate, Channels and Length only `withSampleColumns`. What cannot
// be read stays empty, and the child is marked damaged (as nodeSizeText does).
ListRow listRowFor(BrowseNode& child, bool withSampleColumns);

// The order of two rows by one column's value. Names sort as the tree does (compareNodeLabels).
bool listRowBefore(const ListRow& a, const ListRow& b, ListColumn column);

// Sorts by `column`, ascending or not; rows that compare equal keep their order, and the ".."
// row stays first. `Row` is ListRow or a kind of it.
template <class Row>
void sortListRows(std::vector<Row>& rows, ListColumn column, bool ascending) {
    auto firstSorted = std::find_if(rows.begin(), rows.end(), [](const Row& row) { return !row.parentRow; });
    std::stable_sort(firstSorted, rows.end(), [&](const Row& a, const Row& b) {
        return ascending ? listRowBefore(a, b, column) : listRowBefore(b, a, column);
    });
}

// Why the prepared `folder` of `tree` lists nothing ("This volume has no samples"); empty when
// it lists something.
std::string emptyListText(const BrowseNode& folder, BrowseTree& tree);

}  // namespace zeth
