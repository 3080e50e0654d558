// SPDX-License-Identifier: MIT
#include "image/byte_range_set.h"

#include <algorithm>

namespace zeth {

void ByteRangeSet::add(uint64_t offset, uint64_t length) {
    if (length == 0) return;
    ByteRange added{offset, std::min(length, ~uint64_t(0) - offset)};  // never past the last offset
    // The first range that ends at or after the new one starts: everything before it stays.
    auto first = std::lower_bound(list.begin(), list.end(), added.offset,
                                  [](const ByteRange& range, uint64_t at) { return range.end() < at; });
    auto last = first;
    uint64_t end = added.end();
    for (; last != list.end() && last->offset <= end; ++last) {
        added.offset = std::min(added.offset, last->offset);
        end = std::max(end, last->end());
        total -= last->length;
    }
    added.length = end - added.offset;
    total += added.length;
    list.insert(list.erase(first, last), added);
}

void ByteRangeSet::clear() {
    list.clear();
    total = 0;
}

}  // namespace zeth
