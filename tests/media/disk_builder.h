// SPDX-License-Identifier: MIT
#pragma once

// Sampler disk images: disk header with 8 partition slots, partitions with a header, a table
// of 72-byte entries and the entries' data in 1024-byte blocks, extents and extent blocks.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/media/content.h"

namespace testmedia {

enum class EntryKind { Data, Directory, File };

constexpr uint32_t TagData = 0x94000000;
constexpr uint32_t TagDirectory = 0x94646972;
constexpr uint32_t TagFile = 0x9E000000;
constexpr uint32_t TagFileAlt = 0xBE000000;

// How an entry's bytes lie on the partition. Default: one contiguous extent.
// Every extent gets auxSize = its length in 512-byte sectors, rounded up; the entry's auxTotal
// is their sum. More than four extents go to an extent block that the first inline extent
// points at (inline extent 0 = {block of the extent block, its sectors, its byte length};
// inline 1-3 = records 1-3).
struct ExtentLayout {
  // Lengths of the pieces in file order; any remainder of the content becomes one more piece.
  std::vector<uint32_t> pieces;
  // When nonzero (and `pieces` is empty): split into this many near-equal pieces.
  unsigned evenPieces = 0;
  // Order in which the pieces are placed on the partition (a permutation of piece numbers);
  // empty = file order (or reverse file order when `reverse` is set).
  std::vector<size_t> placement;
  bool reverse = false;
  // Free blocks left before each piece, so neighbouring files do not touch.
  uint32_t gapBlocks = 0;
  // When set, the first piece placed starts at this block (it must not lie below the next
  // free one), e.g. to give an extent's block number a chosen value; the blocks skipped stay
  // unwritten, so an image file keeps a hole there.
  std::optional<uint32_t> firstBlock;

  // Overrides that make the entry or its extent block wrong.
  std::optional<uint16_t> extentCount;  // word 0 of the entry
  std::optional<uint32_t> auxTotal;     // words 1-2
  std::optional<uint32_t> length;       // words 3-4
  std::optional<uint32_t> blockCountWord;  // extent block word 0 (default: the extent count)
  std::optional<uint32_t> blockWord1;      // extent block word 1 (default 0)
  std::optional<uint32_t> blockWord2;      // extent block word 2 (default 0)
  int inlineMismatch = 0;  // 1..3: inline extent k gets auxSize + 1, differing from record k

  static ExtentLayout contiguous() { return {}; }
  static ExtentLayout split(std::vector<uint32_t> pieceLengths);
  static ExtentLayout splitAt(uint32_t byte) { return split({byte}); }
  static ExtentLayout even(unsigned count);
  // Place the pieces on the partition in reverse file order.
  ExtentLayout& reversed();
};

struct Entry {
  EntryKind kind = EntryKind::File;
  Content content;
  uint16_t attributes = 0;  // word 35; 7 marks a volume directory
  ExtentLayout layout;
  uint32_t fileTag = TagFile;  // TagFile or TagFileAlt, for files
  std::optional<uint32_t> tag;  // raw tag override (any kind)
  // Zero bytes written in the table before this entry: 0 keeps the 72-byte stride; an even
  // number moves the entry off the stride where the word scan still finds it.
  uint32_t paddingBefore = 0;
  std::string label;  // name for the layout report
  std::string path;   // e.g. "VOL/SMPL/Piano" for entries made from volumes

  uint32_t effectiveTag() const;
};

Entry dataEntry(Content content, const std::string& label = "");
Entry directoryEntry(Content records, uint16_t attributes = 0, const std::string& label = "");
Entry fileEntry(Content content, const std::string& label = "", uint32_t tag = TagFile);

struct Partition {
  std::string name;  // 16 characters at 64 of the header
  NamePadding namePadding = NamePadding::Nul;  // of the name in the header
  std::vector<Entry> entries;  // in table order

  int slot = -1;  // slot 0..7 of the partition table; -1 = the next free one
  std::optional<uint32_t> startSector;  // default: after the previous partition
  std::optional<uint32_t> sizeBlocks;   // default: the blocks used plus spareBlocks
  uint32_t spareBlocks = 8;
  std::optional<uint32_t> slotSectorCount;   // sector count in the slot; default sizeBlocks * 2
  std::optional<uint32_t> headerSizeBlocks;  // word at 144; default sizeBlocks
  uint32_t tableStartBlock = 1;              // word at 164
  std::optional<uint32_t> tableEndBlock;     // word at 168; default: first block after the table
  std::string magic = std::string("YAMAHA_dev3\0", 12);
};

// A slot written as given, after the partitions' own slots (e.g. start 0 with a count).
struct RawSlot {
  unsigned slot = 0;
  uint32_t startSector = 0;
  uint32_t sectorCount = 0;
};

struct Disk {
  std::vector<Partition> partitions;
  std::vector<RawSlot> rawSlots;
  std::optional<uint32_t> totalSectors;  // word at 160; default image size / 512
  uint32_t word164 = 0;
  uint32_t firstPartitionSector = 2;     // where automatic placement starts
  std::optional<uint64_t> imageBytes;    // size of the image; default: end of the last partition
  std::string magic = std::string("YAMAHA_dev3\0", 12);
};

// What was written, for tests that compare outlines. Offsets are absolute image offsets.
struct ExtentReport {
  uint64_t offset = 0;
  uint32_t length = 0;
  uint32_t block = 0;
};

struct EntryReport {
  int64_t index = -1;  // the index the table scan gives the entry; -1 when its tag is unknown
  EntryKind kind = EntryKind::File;
  std::string label;
  std::string path;
  uint64_t length = 0;       // content length
  uint64_t entryOffset = 0;  // where the 72-byte entry starts
  uint16_t attributes = 0;
  std::vector<ExtentReport> extents;  // in file order
  std::optional<uint64_t> extentBlockOffset;
};

struct PartitionReport {
  unsigned slot = 0;
  std::string name;
  uint64_t start = 0;  // bytes
  uint64_t size = 0;   // bytes
  uint64_t tableStart = 0;
  uint64_t tableEnd = 0;
  std::vector<EntryReport> entries;  // in table order

  // The entry with this label or path; throws std::out_of_range when missing.
  const EntryReport& entry(const std::string& labelOrPath) const;
};

struct DiskReport {
  uint64_t imageBytes = 0;
  uint32_t totalSectors = 0;
  std::vector<PartitionReport> partitions;  // in description order
};

// Writes the image to a file, streaming entry contents; throws std::runtime_error on I/O
// failure and std::invalid_argument on an impossible description.
DiskReport writeDisk(const Disk& disk, const std::string& path);
// Builds the image in memory.
Bytes buildDisk(const Disk& disk, DiskReport* report = nullptr);

}  // namespace testmedia
