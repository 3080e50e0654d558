// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

namespace zeth {

struct ByteRange {
    uint64_t offset = 0;
    uint64_t length = 0;

    uint64_t end() const { return offset + length; }
    bool operator==(const ByteRange& other) const { return offset == other.offset && length == other.length; }
};

// A set of byte ranges, kept sorted by offset with overlapping and touching ranges merged,
// and the number of bytes they cover.
class ByteRangeSet {
public:
    void add(uint64_t offset, uint64_t length);
    void clear();

    const std::vector<ByteRange>& ranges() const { return list; }
    uint64_t totalBytes() const { return total; }

private:
    std::vector<ByteRange> list;
    uint64_t total = 0;
};

}  // namespace zeth
