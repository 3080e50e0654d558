// SPDX-License-Identifier: MIT
#include "tests/media/content.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace testmedia {

namespace {

// Holds the byte-level helpers for building and reading fields, and the content model the builders
// write from. The put functions grow the buffer with zeros through this helper, so fields can be
// set in any order, while the numeric get functions return 0 for a field that runs past the end. A
// Content is a row of segments, which are stored bytes, a generator or plain zeros. add() gives
// each segment its start position, and read() finds the first one by binary search and walks on
// from there.
void ensureSize(Bytes& bytes, size_t end) {
  if (bytes.size() < end) bytes.resize(end, 0);
}

}  // namespace

void putU8(Bytes& bytes, size_t offset, uint8_t value) {
  ensureSize(bytes, offset + 1);
  bytes[offset] = value;
}

void putU16(Bytes& bytes, size_t offset, uint16_t value) {
  ensureSize(bytes, offset + 2);
  bytes[offset] = static_cast<uint8_t>(value >> 8);
  bytes[offset + 1] = static_cast<uint8_t>(value);
}

// High half first: 0x00200005 is stored as 00 20 00 05.
void putU32(Bytes& bytes, size_t offset, uint32_t value) {
  putU16(bytes, offset, static_cast<uint16_t>(value >> 16));
  putU16(bytes, offset + 2, static_cast<uint16_t>(value));
}

void putU16LE(Bytes& bytes, size_t offset, uint16_t value) {
  ensureSize(bytes, offset + 2);
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void putU32LE(Bytes& bytes, size_t offset, uint32_t value) {
  putU16LE(bytes, offset, static_cast<uint16_t>(value));
  putU16LE(bytes, offset + 2, static_cast<uint16_t>(value >> 16));
}

// Sets exactly `width` bytes: longer text is cut without a closing NUL, and shorter text clears
// the rest of the field.
void putText(Bytes& bytes, size_t offset, const std::string& text, size_t width) {
  ensureSize(bytes, offset + width);
  for (size_t i = 0; i < width; ++i) bytes[offset + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
}

std::string paddedName(const std::string& name, size_t width, NamePadding padding) {
  // Other paddings are left to putText's zero fill. The length test also keeps the subtraction
  // below from wrapping.
  if (padding != NamePadding::Spaces || name.size() >= width) return name;
  return name + std::string(width - name.size(), ' ');
}

uint16_t getU16(const Bytes& bytes, size_t offset) {
  if (offset + 2 > bytes.size()) return 0;
  return static_cast<uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

uint32_t getU32(const Bytes& bytes, size_t offset) {
  // Tests all four bytes at once; with just two left, the halves read singly would give a partial
  // value instead of 0.
  if (offset + 4 > bytes.size()) return 0;
  return static_cast<uint32_t>(getU16(bytes, offset)) << 16 | getU16(bytes, offset + 2);
}

uint16_t getU16LE(const Bytes& bytes, size_t offset) {
  if (offset + 2 > bytes.size()) return 0;
  return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

uint32_t getU32LE(const Bytes& bytes, size_t offset) {
  if (offset + 4 > bytes.size()) return 0;
  return getU16LE(bytes, offset) | static_cast<uint32_t>(getU16LE(bytes, offset + 2)) << 16;
}

std::string getText(const Bytes& bytes, size_t offset, size_t width) {
  std::string text;
  for (size_t i = 0; i < width && offset + i < bytes.size() && bytes[offset + i] != 0; ++i)
    text.push_back(static_cast<char>(bytes[offset + i]));
  return text;
}

Content::Content(Bytes bytes) {
  Segment segment;
  // Taken before the bytes are moved away on the next line.
  segment.size = bytes.size();
  segment.bytes = std::make_shared<const Bytes>(std::move(bytes));
  add(std::move(segment));
}

Content Content::zeros(uint64_t size) {
  Content content;
  Segment segment;
  segment.size = size;
  content.add(std::move(segment));
  return content;
}

Content Content::generated(uint64_t size, Generator fill) {
  Content content;
  Segment segment;
  segment.size = size;
  segment.fill = std::move(fill);
  content.add(std::move(segment));
  return content;
}

Content& Content::append(const Content& other) {
  for (const Segment& segment : other.segments_) add(segment);
  return *this;
}

void Content::add(Segment segment) {
  // Dropping empty segments keeps the start positions strictly rising, which the search in
  // segmentAt relies on.
  if (segment.size == 0) return;
  // Replaces any earlier start, so segments taken from another content fit in here.
  segment.start = size_;
  size_ += segment.size;
  segments_.push_back(std::move(segment));
}

size_t Content::segmentAt(uint64_t offset) const {
  // Finds the first segment starting after the offset; the one before it holds the offset. With
  // starts 0 and 10, offset 9 gives index 0 and offset 10 gives index 1.
  auto after = std::upper_bound(segments_.begin(), segments_.end(), offset,
                                [](uint64_t value, const Segment& s) { return value < s.start; });
  if (after == segments_.begin() || offset >= size_) throw std::out_of_range("content offset");
  return static_cast<size_t>(after - segments_.begin()) - 1;
}

void Content::read(uint64_t offset, uint8_t* out, size_t count) const {
  if (count == 0) return;
  if (offset + count > size_) throw std::out_of_range("content read past its end");
  size_t index = segmentAt(offset);
  while (count > 0) {
    const Segment& segment = segments_[index];
    // Generators get positions counted from their own segment. After the first round this is 0, as
    // reading goes on at the next segment's start.
    uint64_t inside = offset - segment.start;
    size_t n = static_cast<size_t>(std::min<uint64_t>(count, segment.size - inside));
    if (segment.bytes)
      std::memcpy(out, segment.bytes->data() + inside, n);
    else if (segment.fill)
      segment.fill(inside, out, n);
    else
      std::memset(out, 0, n);
    out += n;
    offset += n;
    count -= n;
    ++index;
  }
}

// Counts to the end of the current segment, so a neighbouring zero segment needs another call.
// Generated content gives 0 even if it produces zeros.
uint64_t Content::zeroRunAt(uint64_t offset) const {
  if (offset >= size_) return 0;
  const Segment& segment = segments_[segmentAt(offset)];
  if (segment.bytes || segment.fill) return 0;
  return segment.start + segment.size - offset;
}

Bytes Content::toBytes() const {
  Bytes bytes(static_cast<size_t>(size_));
  read(0, bytes.data(), bytes.size());
  return bytes;
}

}  // namespace testmedia
