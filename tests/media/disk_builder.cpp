// SPDX-License-Identifier: MIT
#include "tests/media/disk_builder.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "tests/media/output.h"

namespace testmedia {

namespace {

// Lays out a whole disk image: a disk header with eight partition slots, and partitions with their
// own header, entry table, extent blocks and contents. writeDiskTo runs one PartitionWriter per
// partition, uses the space it took to place the next, and writes the disk header once the sizes
// are known. Inside a partition nextBlock_ marks the first free block and moves forward as extent
// blocks and pieces are placed, which keeps them apart. Many optional fields replace just the
// stored word, so an image can contradict its real layout, while the reported extents tell where
// content went.
constexpr uint64_t kBlock = 1024;
constexpr uint64_t kSector = 512;
constexpr size_t kEntrySize = 72;
constexpr unsigned kSlots = 8;

// Rounds up: 1,025 bytes take two blocks, 0 bytes none.
uint32_t blocksFor(uint64_t bytes) { return static_cast<uint32_t>((bytes + kBlock - 1) / kBlock); }
uint32_t sectorsFor(uint64_t bytes) { return static_cast<uint32_t>((bytes + kSector - 1) / kSector); }

bool isKnownTag(uint32_t tag) {
  return tag == TagData || tag == TagDirectory || tag == TagFile || tag == TagFileAlt;
}

// Splits a content into extent lengths that add up to its size. Explicit pieces win over an even
// split, and empty content without either gives no extents.
std::vector<uint32_t> pieceLengths(uint64_t size, const ExtentLayout& layout) {
  std::vector<uint32_t> pieces;
  if (!layout.pieces.empty()) {
    uint64_t sum = 0;
    for (uint32_t piece : layout.pieces) {
      if (sum + piece > size) throw std::invalid_argument("extent pieces longer than the content");
      pieces.push_back(piece);
      sum += piece;
    }
    // The rest becomes a last piece: 100 and 50 for 200 bytes give 100, 50, 50.
    if (sum < size) pieces.push_back(static_cast<uint32_t>(size - sum));
  } else if (layout.evenPieces > 1) {
    // The last piece takes the remainder: 10 bytes in three pieces give 3, 3, 4. Contents smaller
    // than the count get zero-length pieces.
    uint64_t base = size / layout.evenPieces;
    for (unsigned i = 0; i < layout.evenPieces; ++i)
      pieces.push_back(static_cast<uint32_t>(i + 1 == layout.evenPieces ? size - base * i : base));
  } else if (size > 0) {
    pieces.push_back(static_cast<uint32_t>(size));
  }
  return pieces;
}

// Lists piece numbers in the order they are laid on the disk: {2, 0, 1} puts piece 2 lowest. An
// explicit placement wins over `reverse`.
std::vector<size_t> placementOrder(const ExtentLayout& layout, size_t count) {
  std::vector<size_t> order(count);
  std::iota(order.begin(), order.end(), size_t{0});
  if (layout.placement.empty()) {
    if (layout.reverse) std::reverse(order.begin(), order.end());
    return order;
  }
  std::vector<size_t> sorted = layout.placement;
  std::sort(sorted.begin(), sorted.end());
  // Equal to 0..count-1 once sorted means that the length is right and no piece is missing or
  // repeated.
  if (sorted != order) throw std::invalid_argument("extent placement is not a permutation of the pieces");
  return layout.placement;
}

// One extent as stored in 12 bytes. By default auxSize is the length in 512-byte sectors, rounded
// up, so 1,500 bytes give 3.
struct ExtentRecord {
  uint32_t block = 0;
  uint32_t auxSize = 0;
  uint32_t length = 0;
};

void putExtent(Bytes& bytes, size_t at, const ExtentRecord& extent) {
  putU32(bytes, at, extent.block);
  putU32(bytes, at + 4, extent.auxSize);
  putU32(bytes, at + 8, extent.length);
}

// Writes one partition: its entries' data, extent blocks, table and header.
class PartitionWriter {
 public:
  // Keeps references, so output and partition must outlive the writer. Call write() once per
  // writer, as nextBlock_ and report_ carry over.
  PartitionWriter(Output& out, const Partition& partition, uint64_t start)
      : out_(out), partition_(partition), start_(start) {}

  PartitionReport write() {
    report_.name = partition_.name;
    report_.start = start_;
    uint64_t tableBytes = 0;
    for (const Entry& entry : partition_.entries) tableBytes += entry.paddingBefore + kEntrySize;
    uint32_t tableBlocks = std::max<uint32_t>(1, blocksFor(tableBytes));
    // Block 0 is kept for the header. Twenty unpadded entries take 1,440 bytes, or two blocks, so
    // with the table at block 1 the data starts at block 3.
    nextBlock_ = std::max<uint32_t>(1, partition_.tableStartBlock + tableBlocks);
    // An override moves the recorded end and decides which entries get an index below, but the
    // data still starts behind the real table.
    uint32_t tableEndBlock = partition_.tableEndBlock.value_or(partition_.tableStartBlock + tableBlocks);
    report_.tableStart = start_ + partition_.tableStartBlock * kBlock;
    report_.tableEnd = start_ + tableEndBlock * kBlock;

    Bytes table;
    int64_t index = 0;
    for (const Entry& entry : partition_.entries) {
      size_t at = table.size() + entry.paddingBefore;
      table.resize(at + kEntrySize, 0);
      EntryReport entryReport = writeEntry(entry, table, at);
      // An entry gets an index if its tag is known, its table offset is even and it ends within
      // the table. Others get -1 and use up no number. As entries are 72 bytes, one odd padding
      // also shifts the later ones to odd offsets until another odd padding.
      bool found = isKnownTag(entry.effectiveTag()) && at % 2 == 0 &&
                   entryReport.entryOffset + kEntrySize <= report_.tableEnd;
      entryReport.index = found ? index++ : -1;
      report_.entries.push_back(std::move(entryReport));
    }
    out_.write(report_.tableStart, table);

    uint32_t sizeBlocks = partition_.sizeBlocks.value_or(nextBlock_ + partition_.spareBlocks);
    report_.size = sizeBlocks * kBlock;
    // Covers the blocks really used, so a partition declared too small is not overrun by the next
    // one.
    usedBytes_ = std::max<uint64_t>(report_.size, nextBlock_ * kBlock);
    writeHeader(sizeBlocks, tableEndBlock);
    return report_;
  }

  // Valid after write(), which sets the size.
  uint32_t sizeBlocks() const { return static_cast<uint32_t>(report_.size / kBlock); }
  // Bytes from the partition start to the end of everything written or reserved.
  uint64_t usedBytes() const { return usedBytes_; }

 private:
  EntryReport writeEntry(const Entry& entry, Bytes& table, size_t at) {
    EntryReport entryReport;
    entryReport.kind = entry.kind;
    entryReport.label = entry.label;
    entryReport.path = entry.path;
    entryReport.length = entry.content.size();
    entryReport.entryOffset = report_.tableStart + at;
    entryReport.attributes = entry.attributes;
    if (entry.content.size() > UINT32_MAX) throw std::invalid_argument("entry content beyond 4 GiB");

    const ExtentLayout& layout = entry.layout;
    std::vector<uint32_t> pieces = pieceLengths(entry.content.size(), layout);
    std::optional<uint32_t> extentBlock;
    uint64_t extentBlockBytes = 12 + 12 * pieces.size();
    // An entry has room for four extents. The block for a longer list is reserved here, ahead of
    // the pieces: five pieces need 12 + 60 = 72 bytes, one block.
    if (pieces.size() > 4) {
      extentBlock = nextBlock_;
      nextBlock_ += blocksFor(extentBlockBytes);
    }
    std::vector<ExtentRecord> records(pieces.size());
    bool firstPlaced = false;
    for (size_t piece : placementOrder(layout, pieces.size())) {
      // The gap comes before every piece, the first included, so a wanted first block must lie at
      // or above the free block after that gap.
      nextBlock_ += layout.gapBlocks;
      // Applies to the piece placed first, which is the last piece of the content when the order
      // is reversed.
      if (layout.firstBlock && !firstPlaced) {
        if (*layout.firstBlock < nextBlock_) throw std::invalid_argument("first block lies below the free blocks");
        nextBlock_ = *layout.firstBlock;
      }
      firstPlaced = true;
      // Stored by piece number, not by placement, so the extent list stays in content order
      // however the pieces are scattered.
      records[piece] = {nextBlock_, sectorsFor(pieces[piece]), pieces[piece]};
      nextBlock_ += blocksFor(pieces[piece]);
    }
    uint64_t from = 0;
    for (const ExtentRecord& record : records) {
      uint64_t offset = start_ + record.block * kBlock;
      out_.writeContent(offset, entry.content, from, record.length);
      entryReport.extents.push_back({offset, record.length, record.block});
      // Advances through the content in piece order: pieces of 1,000 and 2,000 bytes read from 0
      // and from 1,000.
      from += record.length;
    }

    uint32_t auxTotal = 0;
    // Each piece is rounded up by itself, so two pieces of 100 bytes count 2 sectors although 200
    // bytes would fit in one.
    for (const ExtentRecord& record : records) auxTotal += record.auxSize;
    putU16(table, at, layout.extentCount.value_or(static_cast<uint16_t>(records.size())));
    putU32(table, at + 2, layout.auxTotal.value_or(auxTotal));
    putU32(table, at + 6, layout.length.value_or(static_cast<uint32_t>(entry.content.size())));
    std::vector<ExtentRecord> inlineExtents(records.begin(), records.begin() + std::min<size_t>(4, records.size()));
    if (extentBlock) {
      // Slot 0 now points to the extent block, while slots 1 to 3 keep copies of extents 1 to 3.
      // Extent 0 is then listed in the block alone.
      inlineExtents[0] = {*extentBlock, sectorsFor(extentBlockBytes), static_cast<uint32_t>(extentBlockBytes)};
      writeExtentBlock(*extentBlock, records, layout);
      entryReport.extentBlockOffset = start_ + *extentBlock * kBlock;
    }
    // Changes the entry's copy after the extent block was written, so the two disagree. Slot 0
    // cannot be chosen.
    if (layout.inlineMismatch >= 1 && static_cast<size_t>(layout.inlineMismatch) < inlineExtents.size())
      inlineExtents[layout.inlineMismatch].auxSize += 1;
    // Four extents fill bytes 10 to 57; bytes 58 to 65 stay zero, and tag and attributes end the
    // 72 bytes exactly.
    for (size_t k = 0; k < inlineExtents.size(); ++k) putExtent(table, at + 10 + 12 * k, inlineExtents[k]);
    putU32(table, at + 66, entry.effectiveTag());
    putU16(table, at + 70, entry.attributes);
    return entryReport;
  }

  void writeExtentBlock(uint32_t block, const std::vector<ExtentRecord>& records, const ExtentLayout& layout) {
    Bytes bytes;
    putU32(bytes, 0, layout.blockCountWord.value_or(static_cast<uint32_t>(records.size())));
    putU32(bytes, 4, layout.blockWord1.value_or(0));
    putU32(bytes, 8, layout.blockWord2.value_or(0));
    // Holds the full list, including the extents that the entry repeats.
    for (size_t i = 0; i < records.size(); ++i) putExtent(bytes, 12 + 12 * i, records[i]);
    out_.write(start_ + block * kBlock, bytes);
  }

  void writeHeader(uint32_t sizeBlocks, uint32_t tableEndBlock) {
    Bytes header;
    putText(header, 0, partition_.magic, 12);
    putText(header, 64, paddedName(partition_.name, kNameWidth, partition_.namePadding), kNameWidth);
    // An override makes the header disagree with the size used for layout and report.
    putU32(header, 144, partition_.headerSizeBlocks.value_or(sizeBlocks));
    putU32(header, 164, partition_.tableStartBlock);
    putU32(header, 168, tableEndBlock);
    out_.write(start_, header);
  }

  Output& out_;
  const Partition& partition_;
  uint64_t start_;
  uint32_t nextBlock_ = 1;
  uint64_t usedBytes_ = 0;
  PartitionReport report_;
};

// A negative wish takes the lowest free slot. Partitions are served in list order, so an automatic
// one may take slot 0 before a later one asks for it, which then throws.
unsigned chooseSlot(int wanted, std::vector<bool>& used) {
  if (wanted >= static_cast<int>(kSlots)) throw std::invalid_argument("partition slot beyond 7");
  if (wanted >= 0) {
    if (used[wanted]) throw std::invalid_argument("partition slot used twice");
    used[wanted] = true;
    return static_cast<unsigned>(wanted);
  }
  for (unsigned slot = 0; slot < kSlots; ++slot)
    if (!used[slot]) {
      used[slot] = true;
      return slot;
    }
  throw std::invalid_argument("more than eight partitions");
}

DiskReport writeDiskTo(const Disk& disk, Output& out) {
  DiskReport report;
  Bytes header;
  putText(header, 0, disk.magic, 12);
  putU32(header, 164, disk.word164);
  putU32(header, 168 + 8 * kSlots - 4, 0);  // the table is always present, zero when empty

  std::vector<bool> usedSlots(kSlots, false);
  uint64_t nextSector = disk.firstPartitionSector;
  // Even a disk without partitions keeps its 512-byte header sector.
  uint64_t end = 512;
  for (const Partition& partition : disk.partitions) {
    unsigned slot = chooseSlot(partition.slot, usedSlots);
    uint64_t startSector = partition.startSector.value_or(nextSector);
    PartitionWriter writer(out, partition, startSector * kSector);
    PartitionReport partitionReport = writer.write();
    partitionReport.slot = slot;
    putU32(header, 168 + 8 * slot, static_cast<uint32_t>(startSector));
    // A block is two sectors, hence the factor.
    putU32(header, 172 + 8 * slot, partition.slotSectorCount.value_or(writer.sizeBlocks() * 2));
    // Exact, since usedBytes() is a multiple of 1,024.
    nextSector = startSector + writer.usedBytes() / kSector;
    // A maximum, because explicit start sectors may put a later partition below an earlier one.
    end = std::max(end, startSector * kSector + writer.usedBytes());
    report.partitions.push_back(std::move(partitionReport));
  }
  // Done after the partitions, so a raw slot replaces the values of a partition in the same slot.
  for (const RawSlot& raw : disk.rawSlots) {
    if (raw.slot >= kSlots) throw std::invalid_argument("raw slot beyond 7");
    putU32(header, 168 + 8 * raw.slot, raw.startSector);
    putU32(header, 172 + 8 * raw.slot, raw.sectorCount);
  }
  report.imageBytes = disk.imageBytes.value_or(end);
  report.totalSectors = disk.totalSectors.value_or(static_cast<uint32_t>(report.imageBytes / kSector));
  putU32(header, 160, report.totalSectors);
  out.write(0, header);
  out.finish(report.imageBytes);
  return report;
}

}  // namespace

ExtentLayout ExtentLayout::split(std::vector<uint32_t> pieceLengths) {
  ExtentLayout layout;
  layout.pieces = std::move(pieceLengths);
  return layout;
}

ExtentLayout ExtentLayout::even(unsigned count) {
  ExtentLayout layout;
  layout.evenPieces = count;
  return layout;
}

ExtentLayout& ExtentLayout::reversed() {
  reverse = true;
  return *this;
}

// An explicit tag wins over the kind, so an entry can carry a tag that does not fit its kind.
uint32_t Entry::effectiveTag() const {
  if (tag) return *tag;
  switch (kind) {
    case EntryKind::Data: return TagData;
    case EntryKind::Directory: return TagDirectory;
    case EntryKind::File: return fileTag;
  }
  return fileTag;
}

Entry dataEntry(Content content, const std::string& label) {
  Entry entry;
  entry.kind = EntryKind::Data;
  entry.content = std::move(content);
  entry.label = label;
  return entry;
}

Entry directoryEntry(Content records, uint16_t attributes, const std::string& label) {
  Entry entry;
  entry.kind = EntryKind::Directory;
  entry.content = std::move(records);
  entry.attributes = attributes;
  entry.label = label;
  return entry;
}

Entry fileEntry(Content content, const std::string& label, uint32_t tag) {
  Entry entry;
  entry.kind = EntryKind::File;
  entry.content = std::move(content);
  entry.fileTag = tag;
  entry.label = label;
  return entry;
}

// The first match wins when labels or paths repeat. The reference points into this report and must
// not outlive it.
const EntryReport& PartitionReport::entry(const std::string& labelOrPath) const {
  for (const EntryReport& e : entries)
    if (e.label == labelOrPath || e.path == labelOrPath) return e;
  throw std::out_of_range("no entry " + labelOrPath);
}

DiskReport writeDisk(const Disk& disk, const std::string& path) {
  FileOutput out(path);
  return writeDiskTo(disk, out);
}

Bytes buildDisk(const Disk& disk, DiskReport* report) {
  Bytes bytes;
  MemoryOutput out(bytes);
  DiskReport written = writeDiskTo(disk, out);
  // Reached once the build has succeeded, so after an exception the caller's report is unchanged.
  if (report) *report = std::move(written);
  return bytes;
}

}  // namespace testmedia
