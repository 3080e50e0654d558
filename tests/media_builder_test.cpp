// SPDX-License-Identifier: MIT
// Checks of the bytes the media builder writes, at the offsets the sampler format defines.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>

#include "tests/media/testmedia.h"
#include "tests/test_support.h"

using namespace testmedia;

namespace {

// Builds disks, volumes, sampler files and archives, mostly in memory, and reads single words back
// at fixed offsets. The tests take positions from the report that comes with the image, then
// compare the bytes there with the description. File contents come from a byte pattern that does
// not repeat after 256 bytes, so a piece read from the wrong place shows up, and gather joins an
// entry's pieces again for comparison. Disk and sampler file words are read big-endian, archive
// words little-endian.
Bytes counting(size_t size) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

// The bytes of an entry put back together from the extents the report lists.
Bytes gather(const Bytes& image, const EntryReport& entry) {
  Bytes out;
  // Extents are taken in the order of the report, which is file order and not disk order, so
  // pieces placed backwards still join correctly. Each must lie inside the image, as nothing here
  // checks the bounds.
  for (const ExtentReport& extent : entry.extents)
    out.insert(out.end(), image.begin() + extent.offset, image.begin() + extent.offset + extent.length);
  return out;
}

// The entry is the only one in the table, so it gets index 0 if its tag is known. It is taken by
// value, which lets a test change its own copy and build again.
Disk oneEntryDisk(Entry entry) {
  Disk disk;
  disk.partitions.resize(1);
  disk.partitions[0].name = "P";
  disk.partitions[0].entries.push_back(std::move(entry));
  return disk;
}

TEST(MediaDisk, HeaderSlotsAndPartitionHeaders) {
  Disk disk;
  disk.partitions.resize(2);
  disk.partitions[0].name = "FIRST";
  disk.partitions[0].slot = 1;
  disk.partitions[1].name = "SECOND";
  disk.partitions[1].slot = 3;
  disk.partitions[1].headerSizeBlocks = 5;
  disk.partitions[1].tableStartBlock = 2;
  // A slot with no partition behind it: start 0 and size 100 are written as given.
  disk.rawSlots.push_back({5, 0, 100});
  DiskReport report;
  Bytes image = buildDisk(disk, &report);

  // Twelve bytes are compared: the eleven characters and the NUL after them.
  EXPECT_EQ(0, std::memcmp(image.data(), "YAMAHA_dev3\0", 12));
  EXPECT_EQ(image.size(), report.imageBytes);
  EXPECT_EQ(image.size() / 512, getU32(image, 160));
  // A slot takes 8 bytes from 168, the start first and the size 4 bytes later. Slots 1 and 3 hold
  // partitions and slot 5 is the raw one, so the other five must have a start of 0.
  for (unsigned slot : {0u, 2u, 4u, 6u, 7u}) EXPECT_EQ(0u, getU32(image, 168 + 8 * slot)) << slot;
  EXPECT_EQ(0u, getU32(image, 168 + 8 * 5));
  EXPECT_EQ(100u, getU32(image, 172 + 8 * 5));

  ASSERT_EQ(2u, report.partitions.size());
  const unsigned slots[] = {1, 3};
  for (size_t p = 0; p < 2; ++p) {
    const PartitionReport& partition = report.partitions[p];
    EXPECT_EQ(slots[p], partition.slot);
    // Slot words count 512-byte sectors, while the table words in the partition header count
    // 1024-byte blocks from the partition's start.
    EXPECT_EQ(partition.start / 512, getU32(image, 168 + 8 * slots[p]));
    EXPECT_EQ(partition.size / 512, getU32(image, 172 + 8 * slots[p]));
    EXPECT_EQ(0, std::memcmp(image.data() + partition.start, "YAMAHA_dev3\0", 12));
    EXPECT_EQ(partition.name, getText(image, partition.start + 64, 16));
    EXPECT_EQ(partition.tableStart, partition.start + 1024 * getU32(image, partition.start + 164));
    EXPECT_EQ(partition.tableEnd, partition.start + 1024 * getU32(image, partition.start + 168));
  }
  // The first partition sets no headerSizeBlocks, so its word at 144 is the real size in blocks.
  // The second shows the 5 it was given, while its slot still held the reported size above.
  EXPECT_EQ(report.partitions[0].size / 1024, getU32(image, report.partitions[0].start + 144));
  EXPECT_EQ(5u, getU32(image, report.partitions[1].start + 144));
  EXPECT_EQ(2u, getU32(image, report.partitions[1].start + 164));
  // Partitions may touch but not overlap.
  EXPECT_LE(report.partitions[0].start + report.partitions[0].size, report.partitions[1].start);
}

TEST(MediaDisk, TableEntryWordsOfAContiguousFile) {
  Entry entry = fileEntry(counting(3000), "F", TagFileAlt);
  entry.attributes = 0x1234;
  DiskReport report;
  Bytes image = buildDisk(oneEntryDisk(entry), &report);
  const EntryReport& written = report.partitions[0].entry("F");
  size_t at = written.entryOffset;

  EXPECT_EQ(report.partitions[0].tableStart, at);
  EXPECT_EQ(0, written.index);
  // An entry starts with the u16 extent count, then the sector total at 2 and the byte length at
  // 6. Four inline extents of 12 bytes follow from 10, and the tag at 66 and attributes at 70 end
  // the 72 bytes.
  EXPECT_EQ(1u, getU16(image, at));
  EXPECT_EQ(6u, getU32(image, at + 2));  // 3000 bytes = 6 sectors
  EXPECT_EQ(3000u, getU32(image, at + 6));
  ASSERT_EQ(1u, written.extents.size());
  EXPECT_EQ(written.extents[0].block, getU32(image, at + 10));
  EXPECT_EQ(6u, getU32(image, at + 14));
  EXPECT_EQ(3000u, getU32(image, at + 18));
  EXPECT_EQ(0u, getU32(image, at + 22));  // inline extent 1 unused
  EXPECT_EQ(TagFileAlt, getU32(image, at + 66));
  EXPECT_EQ(0x1234u, getU16(image, at + 70));
  // Extent blocks are counted from the partition's start, not from the start of the image.
  EXPECT_EQ(report.partitions[0].start + 1024ull * written.extents[0].block, written.extents[0].offset);
  EXPECT_EQ(counting(3000), gather(image, written));
}

TEST(MediaDisk, EntriesOnAndOffTheStride) {
  Disk disk;
  disk.partitions.resize(1);
  std::vector<Entry>& entries = disk.partitions[0].entries;
  entries.push_back(dataEntry(counting(10), "a"));
  entries.push_back(directoryEntry(Bytes(32, 0), 7, "b"));
  entries.push_back(fileEntry(counting(20), "c"));
  entries.back().paddingBefore = 2;
  entries.push_back(fileEntry(counting(20), "d"));
  entries.back().tag = 0x12345678;  // not an entry tag: the scan skips it
  entries.push_back(fileEntry(counting(20), "e"));
  entries.back().paddingBefore = 8;
  DiskReport report;
  Bytes image = buildDisk(disk, &report);
  const PartitionReport& partition = report.partitions[0];

  // The expected place of each entry, its index and its tag; an index of -1 means the entry has
  // none.
  struct Expect {
    const char* label;
    uint64_t offsetInTable;
    int64_t index;
    uint32_t tag;
  };
  // Entries are 72 bytes long, so a and b start at 0 and 72. The 2 padding bytes move c from 144
  // to 146, d follows at 218, and 8 more bytes move e from 290 to 298. Since d has no known tag it
  // uses up no index, and e gets 3 and not 4.
  const Expect table[] = {{"a", 0, 0, TagData},
                          {"b", 72, 1, TagDirectory},
                          {"c", 146, 2, TagFile},
                          {"d", 218, -1, 0x12345678},
                          {"e", 298, 3, TagFile}};
  for (const Expect& expect : table) {
    const EntryReport& entry = partition.entry(expect.label);
    EXPECT_EQ(partition.tableStart + expect.offsetInTable, entry.entryOffset) << expect.label;
    EXPECT_EQ(expect.index, entry.index) << expect.label;
    EXPECT_EQ(expect.tag, getU32(image, entry.entryOffset + 66)) << expect.label;
  }
  EXPECT_EQ(0u, getU16(image, partition.tableStart + 144));  // the padding is zero
}

TEST(MediaDisk, MoreThanFourExtentsUseAnExtentBlock) {
  Entry entry = fileEntry(counting(6000), "F");
  // Six pieces of 1000 bytes, two more than the four inline places can hold.
  entry.layout = ExtentLayout::even(6);
  DiskReport report;
  Bytes image = buildDisk(oneEntryDisk(entry), &report);
  const EntryReport& written = report.partitions[0].entry("F");
  ASSERT_TRUE(written.extentBlockOffset.has_value());
  size_t at = written.entryOffset;
  uint64_t block = *written.extentBlockOffset;
  uint64_t start = report.partitions[0].start;

  EXPECT_EQ(6u, getU16(image, at));
  EXPECT_EQ((block - start) / 1024, getU32(image, at + 10));  // inline 0 points at the block
  // The block opens with three words, the count and two zeros, and its 12-byte records follow from
  // byte 12.
  EXPECT_EQ(6u, getU32(image, block));
  EXPECT_EQ(0u, getU32(image, block + 4));
  EXPECT_EQ(0u, getU32(image, block + 8));
  uint32_t lengthSum = 0, auxSum = 0;
  for (size_t r = 0; r < 6; ++r) {
    size_t record = block + 12 + 12 * r;
    EXPECT_EQ(written.extents[r].block, getU32(image, record)) << r;
    EXPECT_EQ(1000u, getU32(image, record + 8)) << r;
    auxSum += getU32(image, record + 4);
    lengthSum += getU32(image, record + 8);
    // Inline place 0 is taken by the pointer to the block, so only places 1 to 3 repeat their
    // records. For r = 2 the words at 34 in the entry must equal those at 36 in the block. Records
    // 4 and 5 exist in the block alone.
    if (r >= 1 && r <= 3) {
      for (size_t word = 0; word < 3; ++word)
        EXPECT_EQ(getU32(image, record + 4 * word), getU32(image, at + 10 + 12 * r + 4 * word)) << r;
    }
  }
  EXPECT_EQ(6000u, lengthSum);
  // The entry's sector total must be the sum over all six records, not just over the inline ones.
  EXPECT_EQ(getU32(image, at + 2), auxSum);
  EXPECT_EQ(counting(6000), gather(image, written));
}

TEST(MediaDisk, SplitAndOutOfOrderPiecesKeepTheFileBytes) {
  // The lengths are listed in file order; descending asks that each piece lie at a lower block
  // than the one before it.
  struct Case {
    const char* name;
    ExtentLayout layout;
    std::vector<uint32_t> lengths;
    bool descending;
  };
  // Two lengths are given for 3000 bytes, and the remaining 999 become a third piece.
  ExtentLayout reversedThree = ExtentLayout::split({1000, 1001});
  reversedThree.reversed();
  // Five pieces, so this case also goes through an extent block.
  ExtentLayout shuffled = ExtentLayout::even(5);
  shuffled.placement = {3, 0, 4, 1, 2};
  const Case cases[] = {
      {"split at an odd byte", ExtentLayout::splitAt(1537), {1537, 1463}, false},
      {"reversed", reversedThree, {1000, 1001, 999}, true},
      {"shuffled through the extent block", shuffled, {600, 600, 600, 600, 600}, false},
  };
  for (const Case& c : cases) {
    Entry entry = fileEntry(counting(3000), "F");
    entry.layout = c.layout;
    DiskReport report;
    Bytes image = buildDisk(oneEntryDisk(entry), &report);
    const EntryReport& written = report.partitions[0].entry("F");
    ASSERT_EQ(c.lengths.size(), written.extents.size()) << c.name;
    for (size_t i = 0; i < c.lengths.size(); ++i) EXPECT_EQ(c.lengths[i], written.extents[i].length) << c.name;
    if (c.descending) {
      for (size_t i = 1; i < written.extents.size(); ++i)
        EXPECT_GT(written.extents[i - 1].block, written.extents[i].block) << c.name;
    }
    // The bytes match only if each piece was written where its own extent says, whatever the order
    // on the disk.
    EXPECT_EQ(counting(3000), gather(image, written)) << c.name;
  }
}

TEST(MediaDisk, OverridesWriteTheWrongValues) {
  Entry entry = fileEntry(counting(6000), "F");
  entry.layout = ExtentLayout::even(6);
  // Each override below replaces one stored word and leaves the others as they would be. The entry
  // has 6 extents and 6000 bytes, so 7 and 5999 are wrong by one, as is the block's own count of
  // 5.
  entry.layout.extentCount = 7;
  entry.layout.auxTotal = 99;
  entry.layout.length = 5999;
  entry.layout.blockCountWord = 5;
  entry.layout.blockWord2 = 1;
  entry.layout.inlineMismatch = 2;
  DiskReport report;
  Bytes image = buildDisk(oneEntryDisk(entry), &report);
  const EntryReport& written = report.partitions[0].entry("F");
  size_t at = written.entryOffset;
  uint64_t block = *written.extentBlockOffset;

  EXPECT_EQ(7u, getU16(image, at));
  EXPECT_EQ(99u, getU32(image, at + 2));
  EXPECT_EQ(5999u, getU32(image, at + 6));
  EXPECT_EQ(5u, getU32(image, block));
  EXPECT_EQ(0u, getU32(image, block + 4));
  EXPECT_EQ(1u, getU32(image, block + 8));
  // Record 2 starts at block + 36 and its second word is at 40; the inline copy of that word is at
  // 38 in the entry. Only this copy is one too high, so a reader that compares the two finds the
  // difference at extent 2 and not at extent 1.
  EXPECT_EQ(getU32(image, block + 12 + 24 + 4) + 1, getU32(image, at + 10 + 24 + 4));  // inline 2 auxSize
  EXPECT_EQ(getU32(image, block + 12 + 12 + 4), getU32(image, at + 10 + 12 + 4));      // inline 1 intact
}

TEST(MediaDisk, FirstPieceAtAChosenBlock) {
  Entry entry = fileEntry(counting(3000), "F");
  // The first piece of 1500 bytes fills blocks 40 and 41, which puts the second at 42.
  entry.layout = ExtentLayout::splitAt(1500);
  entry.layout.firstBlock = 40;
  DiskReport report;
  Bytes image = buildDisk(oneEntryDisk(entry), &report);
  const EntryReport& written = report.partitions[0].entry("F");

  ASSERT_EQ(2u, written.extents.size());
  EXPECT_EQ(40u, getU32(image, written.entryOffset + 10));
  EXPECT_EQ(40u, written.extents[0].block);
  EXPECT_EQ(42u, written.extents[1].block);  // the next piece follows it
  EXPECT_EQ(counting(3000), gather(image, written));

  // A chosen block that is already in use must be refused and not written over.
  entry.layout.firstBlock = 1;  // the table's own block
  EXPECT_THROW(buildDisk(oneEntryDisk(entry)), std::invalid_argument);
}

TEST(MediaVolumes, RecordsAndIndexesAreConsistent) {
  Volume volume;
  volume.name = "My Volume";
  volume.addWaveform("Wave", 44100, {1, -2, 3});
  volume.addSample(monoSample("Mono", "Wave"));
  Disk disk;
  disk.partitions.resize(1);
  // This entry takes index 0, so the root must get 1 and the records must not assume that counting
  // starts at the root.
  disk.partitions[0].entries.push_back(dataEntry(counting(5), "leading data"));
  VolumeLayoutOptions options;
  // A record whose index has no entry behind it. It is stored as given, after the volume's record.
  options.extraRootRecords.push_back(childRecord(RecordChild17, 0x123456, "Ghost", 0x80));
  uint32_t root = addVolumes(disk.partitions[0], {volume}, options);
  DiskReport report;
  Bytes image = buildDisk(disk, &report);
  const PartitionReport& partition = report.partitions[0];

  EXPECT_EQ(1u, root);
  const EntryReport& volumeDir = partition.entry("My Volume");
  EXPECT_EQ(7u, getU16(image, volumeDir.entryOffset + 70));
  // Entry 0 is the leading data, so the root is entries[1]. Its four records are itself, its
  // parent, the volume and the extra one.
  Bytes rootRecords = gather(image, partition.entries[1]);
  ASSERT_EQ(4u * 32, rootRecords.size());
  // The low half of a record's first word is its kind: 2 for the directory itself, 3 for the
  // parent, 9 for a volume and 0x11, or 17, for the extra record.
  EXPECT_EQ(0x00200002u, getU32(rootRecords, 0));
  EXPECT_EQ(root, getU32(rootRecords, 4));
  EXPECT_EQ(0x00200003u, getU32(rootRecords, 32));
  // The root is its own parent.
  EXPECT_EQ(root, getU32(rootRecords, 36));
  EXPECT_EQ(0x00200009u, getU32(rootRecords, 64));
  EXPECT_EQ(static_cast<uint32_t>(volumeDir.index), getU32(rootRecords, 68));
  EXPECT_EQ("My Volume", getText(rootRecords, 72, 24));
  EXPECT_EQ(0x00200011u, getU32(rootRecords, 96));
  // The flags sit in the top byte of the index word: 0x80 over 0x123456 gives 0x80123456, which
  // leaves 24 bits for the index.
  EXPECT_EQ(0x80123456u, getU32(rootRecords, 100));

  // Every child record of every category directory names the entry that holds the file.
  for (const char* category : {"My Volume/SMPL", "My Volume/SBNK"}) {
    const EntryReport& dir = partition.entry(category);
    Bytes records = gather(image, dir);
    // The index is at byte 4 of each 32-byte record, so 4, 36 and 68 are the directory itself, its
    // parent and its first file.
    EXPECT_EQ(static_cast<uint32_t>(dir.index), getU32(records, 4)) << category;
    EXPECT_EQ(static_cast<uint32_t>(volumeDir.index), getU32(records, 36)) << category;
    // The file is looked up by the name its record holds, so a name that differed between the
    // record and the entry would fail here too.
    std::string fileName = getText(records, 72, 24);
    const EntryReport& file = partition.entry(std::string(category) + "/" + fileName);
    EXPECT_EQ(static_cast<uint32_t>(file.index), getU32(records, 68)) << category;
    EXPECT_EQ(TagFile, getU32(image, file.entryOffset + 66));
  }
}

TEST(MediaFiles, HeadersAreConsistentByDefault) {
  // headerSize is what both size words leave out of the file length: 512 for a waveform and 48 for
  // the rest.
  struct Case {
    const char* kind;
    uint8_t code;
    size_t headerSize;
    Bytes file;
  };
  SamplebankDesc bank{"Bank", {"A", "B"}, {}, {}, {}};
  ProgramDesc program;
  program.name = "Prog";
  const Case cases[] = {
      {"SMPL", 2, 512, waveformFile("Wave", 22050, {1, 2, 3})},
      {"SBNK", 16, 48, sampleFile({"Smp", "L", "R", {}, {}, 320})},
      {"SBAC", 17, 48, samplebankFile(bank)},
      {"PROG", 20, 48, programFile(program)},
      {"SEQU", 19, 48, sequenceFile("Seq", counting(40))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string("FSFSDEV3SPLX") + c.kind, getText(c.file, 0, 16)) << c.kind;
    EXPECT_EQ(c.file.size(), getU32(c.file, 24) + c.headerSize) << c.kind;
    EXPECT_EQ(c.file.size(), getU32(c.file, 28) + c.headerSize) << c.kind;
    EXPECT_EQ(c.code, c.file[48]) << c.kind;
  }
  HeaderFields damaged;
  damaged.sizeWord1 = 7;
  damaged.typeCode = 3;
  damaged.magic = "FSFSDEV3SPLXsmpl";
  // One frame makes a file of 514 bytes, so the second size word, not overridden, still reads 514
  // - 512 = 2 beside the forced 7.
  Bytes wave = waveformFile("Wave", 44100, {0}, damaged);
  EXPECT_EQ(7u, getU32(wave, 24));
  EXPECT_EQ(2u, getU32(wave, 28));
  EXPECT_EQ(3u, wave[48]);
  EXPECT_EQ("FSFSDEV3SPLXsmpl", getText(wave, 0, 16));
}

TEST(MediaFiles, FieldsAtTheirOffsets) {
  Bytes wave = waveformFile("Bright Wave Name", 44100, {-32768, 0x1234});
  // The 512-byte header and two frames of 2 bytes each.
  EXPECT_EQ(516u, wave.size());
  EXPECT_EQ(44100u, getU16(wave, 40));
  EXPECT_EQ("Bright Wave Name", getText(wave, 50, 16));
  // PCM is stored big-endian, so -32768 has its 0x80 byte first.
  EXPECT_EQ(0x8000u, getU16(wave, 512));
  EXPECT_EQ(0x1234u, getU16(wave, 514));

  SampleDesc sample{"Smp", "Left", "Right", {}, {}, 320};
  sample.params.midiChannel = 5;
  sample.params.key = 36;
  sample.params.leftRate = 22050;
  sample.params.rightRate = 11025;
  sample.params.loopMode = 2;
  sample.params.tempo = 12000;
  sample.params.level = 0xF6;
  sample.params.pan = -10;
  sample.params.fineTune = -20;
  sample.params.keyRangeLow = -1;
  sample.params.loopStart = 7;
  sample.params.loopLength = 9;
  Bytes s = sampleFile(sample);
  EXPECT_EQ("Left", getText(s, 120, 16));
  EXPECT_EQ("Right", getText(s, 136, 16));
  // The sample's parameter block starts at 168, so each offset here is 168 plus the field's place
  // in the block: the channel at +42 is 210 and the key at +46 is 214.
  EXPECT_EQ(5u, s[210]);
  EXPECT_EQ(36u, s[214]);
  EXPECT_EQ(22050u, getU16(s, 216));
  EXPECT_EQ(11025u, getU16(s, 218));
  EXPECT_EQ(2u, s[229]);
  EXPECT_EQ(12000u, getU16(s, 230));
  EXPECT_EQ(7u, getU32(s, 248));
  EXPECT_EQ(9u, getU32(s, 256));
  EXPECT_EQ(0xF6u, s[278]);
  // Pan is a signed byte: -10 is stored as 256 - 10 = 246, or 0xF6.
  EXPECT_EQ(0xF6u, s[279]);
  EXPECT_EQ(36u, s[215]);             // right key follows the left
  EXPECT_EQ(0xECu, s[220]);           // fine tune -20, both channels
  EXPECT_EQ(0xECu, s[221]);
  EXPECT_EQ(0xFFu, s[227]);           // key range low -1
  EXPECT_EQ(7u, getU32(s, 168 + 80));
  // The right channel's loop length at +92, next to the left one read at +88 above; both come from
  // the single loopLength.
  EXPECT_EQ(9u, getU32(s, 168 + 92));

  SamplebankDesc bank{"Bank", {"One", "Two", "Three"}, {}, {}, {}};
  bank.params.midiChannel = 9;
  // The count says 2 although three names are written, so the third must still appear at 332 + 2 *
  // 20 = 372.
  bank.countByte = 2;
  Bytes b = samplebankFile(bank);
  // The same block starts at 120 in a samplebank, so the channel at +42 is byte 162.
  EXPECT_EQ(9u, b[162]);
  EXPECT_EQ(2u, b[324]);
  EXPECT_EQ("Three", getText(b, 332 + 40, 16));
  EXPECT_EQ(392u, b.size());

  ProgramDesc program;
  program.name = "Prog File";
  program.programName = "PROGNAME9";  // cut to 8
  program.level = 111;
  program.transpose = -12;
  program.lfoTempo = 133;
  program.assignments = {{"Target", TypeSamplebank, -1, 0xAABBCCDD}, {"Other", TypeSample, 4, 0}};
  program.effects[1] = {5, 6, {}};
  program.extended = true;
  program.extraEffects[2] = {83, 16, {}};
  Bytes p = programFile(program);
  // The 736 bytes of a plain program and three more effect blocks of 40.
  EXPECT_EQ(856u, p.size());
  EXPECT_EQ("PROGNAME", getText(p, 120, 8));
  EXPECT_EQ(111u, p[139]);
  // The transpose of -12 as a signed byte: 256 - 12 = 244, or 0xF4.
  EXPECT_EQ(0xF4u, p[142]);
  EXPECT_EQ(133u, p[148]);
  EXPECT_EQ(2u, getU16(p, 150));
  // The first three effect blocks lie 40 bytes apart and effects[1] is at 192; among the extra
  // blocks, number 2 is at 736 + 2 * 40 = 816.
  EXPECT_EQ(5u, p[192 + 6]);
  EXPECT_EQ(6u, p[192 + 7]);
  EXPECT_EQ("Target", getText(p, 288, 16));
  EXPECT_EQ(0xAABBCCDDu, getU32(p, 288 + 16));
  EXPECT_EQ(17u, p[288 + 20]);
  // A channel of -1 is stored as 0xFF.
  EXPECT_EQ(0xFFu, p[288 + 21]);
  // The second assignment, 56 bytes after the first at 288.
  EXPECT_EQ("Other", getText(p, 344, 16));
  EXPECT_EQ(4u, p[344 + 21]);
  EXPECT_EQ(83u, p[816 + 6]);
  EXPECT_EQ(16u, p[816 + 7]);
}

TEST(MediaFiles, StreamedWaveformEqualsTheInMemoryOne) {
  std::vector<int16_t> frames(1000);
  // From i = 648 the sum passes 32767 and the cast wraps it, so the frames cover negative and
  // positive values.
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<int16_t>(i * 97 - 30000);
  // The generator holds a reference to frames, so frames must outlive every read of streamed.
  Content streamed = waveformContent("W", 22050, frames.size(), [&](uint64_t first, int16_t* out, size_t n) {
    std::copy(frames.begin() + first, frames.begin() + first + n, out);
  });
  Bytes expected = waveformFile("W", 22050, frames);
  ASSERT_EQ(expected.size(), streamed.size());
  EXPECT_EQ(expected, streamed.toBytes());
  uint8_t odd[5];
  // Byte 513 is the second byte of frame 0, and the five bytes run through frames 1 and 2. The
  // generator delivers only whole frames, so the read has to drop the first half of frame 0.
  streamed.read(513, odd, 5);  // starts inside a frame
  EXPECT_EQ(0, std::memcmp(expected.data() + 513, odd, 5));
}

TEST(MediaDisk, FileOutputEqualsMemoryOutput) {
  Volume volume;
  volume.name = "V";
  // A header for no frames with 300000 zero bytes behind it, so the file and memory writers both
  // have to handle a long zero run.
  volume.addWaveform("Big", Content(waveformFile("Big", 8000, {})).append(Content::zeros(300000)));
  Disk disk;
  disk.partitions.resize(1);
  addVolumes(disk.partitions[0], {volume});
  // addVolumes appends depth first, so the last entry is the only file. Seven pieces send it
  // through an extent block as well.
  disk.partitions[0].entries.back().layout = ExtentLayout::even(7);
  std::string path = testsupport::makeTempDir() + "/disk.bin";
  DiskReport fileReport = writeDisk(disk, path);
  DiskReport memoryReport;
  Bytes memory = buildDisk(disk, &memoryReport);
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(memoryReport.imageBytes, fileReport.imageBytes);
  EXPECT_EQ(memory, file);
}

TEST(MediaArchive, HeaderRecordsAndStoredFiles) {
  Volume volume;
  volume.name = "Arc Volume";
  volume.addWaveform("Wave", 44100, {1, 2});
  volume.addSequence("Song", counting(10));
  Archive archive = archiveFromVolume(volume, "info text");
  ArchiveReport report;
  Bytes bytes = buildArchive(archive, &report);

  // The archive header takes 22 bytes: three words, with the record count at 8, and ten characters
  // from 12.
  EXPECT_EQ(1u, getU32LE(bytes, 0));
  EXPECT_EQ(22u, getU32LE(bytes, 4));
  EXPECT_EQ(3u, getU32LE(bytes, 8));
  EXPECT_EQ("A3kTovraPC", std::string(bytes.begin() + 12, bytes.begin() + 22));
  ASSERT_EQ(3u, report.records.size());
  EXPECT_EQ("/A3kFileInfo.txt", getText(bytes, 22, 256));
  // The first name is never compared, as record 0 is the info text, whose name was checked just
  // above.
  const std::string names[] = {"", "/SMPL/Wave", "/SEQU/Song"};
  for (size_t k = 0; k < 3; ++k) {
    const ArchiveRecordReport& record = report.records[k];
    // A record is a 256-byte name field and a 15-byte block, 271 bytes in all, so the three start
    // at 22, 293 and 564.
    EXPECT_EQ(22 + 271 * k, record.recordOffset);
    EXPECT_EQ(record.recordOffset + 256, record.blockOffset);
    size_t block = record.blockOffset;
    // The block holds a u16 extent count, the data offset, the length, a word of 1 and a zero
    // byte: 2 + 4 + 4 + 4 + 1 = 15 bytes.
    EXPECT_EQ(1u, getU16LE(bytes, block));
    EXPECT_EQ(record.dataOffset, getU32LE(bytes, block + 2));
    EXPECT_EQ(record.length, getU32LE(bytes, block + 6));
    EXPECT_EQ(1u, getU32LE(bytes, block + 10));
    EXPECT_EQ(0u, bytes[block + 14]);
    if (k > 0) {
      // In a file's record the name field is split: 16 bytes for the volume name, then 240 for the
      // path.
      EXPECT_EQ("Arc Volume", getText(bytes, record.recordOffset, 16));
      EXPECT_EQ(names[k], getText(bytes, record.recordOffset + 16, 240));
      EXPECT_EQ("FSFSDEV3SPLX", getText(bytes, record.dataOffset, 12));
    }
  }
  // The stored data begins right after the last record, at 22 + 813 = 835.
  EXPECT_EQ(22u + 3 * 271, report.records[0].dataOffset);
  EXPECT_EQ("info text", getText(bytes, report.records[0].dataOffset, 9));
  // Nothing follows the last stored file.
  EXPECT_EQ(bytes.size(), report.records[2].dataOffset + report.records[2].length);
}

TEST(MediaArchive, DamageOptions) {
  Volume volume;
  volume.name = "V";
  volume.addSequence("A", counting(4));
  volume.addSequence("B", counting(4));
  Archive archive = archiveFromVolume(volume, "i");
  archive.formatWord = 2;
  archive.count = 9;
  // A name field one byte too long moves its own block and everything after it; the next record's
  // is one byte too short, which brings later positions back in line.
  archive.records[1].nameFieldSize = 257;
  archive.records[2].nameFieldSize = 255;
  archive.records[2].name = recordName("Other", "SEQU", "B");
  archive.records[2].extentCount = 5;
  archive.records[2].offset = 1000000;
  archive.records[2].length = 77;
  ArchiveReport report;
  Bytes bytes = buildArchive(archive, &report);

  EXPECT_EQ(2u, getU32LE(bytes, 0));
  EXPECT_EQ(9u, getU32LE(bytes, 8));
  // The next record starts 15 bytes after the previous block's start, and its own block follows
  // the name field, here 257 bytes wide.
  EXPECT_EQ(report.records[0].blockOffset + 15 + 257, report.records[1].blockOffset);
  EXPECT_EQ(report.records[1].blockOffset + 15 + 255, report.records[2].blockOffset);
  size_t block = report.records[2].blockOffset;
  EXPECT_EQ(5u, getU16LE(bytes, block));
  // The offset lies far outside this small archive, and the word is still stored as given.
  EXPECT_EQ(1000000u, getU32LE(bytes, block + 2));
  EXPECT_EQ(77u, getU32LE(bytes, block + 6));
  EXPECT_EQ("Other", getText(bytes, report.records[2].recordOffset, 16));
}

}  // namespace

namespace {

// Returns the whole field with its padding, so that NULs and spaces after a name can be told
// apart.
std::string rawField(const Bytes& bytes, size_t offset, size_t width) {
  return std::string(bytes.begin() + offset, bytes.begin() + offset + width);
}

}  // namespace

// Every name field, written with each padding: NULs after the name, or spaces to the name's
// width (16, a program's short name 8) as on the sampler's own disks, the rest of a wider
// field still NUL.
TEST(MediaVolumes, NamesArePaddedWithNulsOrSpaces) {
  struct Case {
    NamePadding padding;
    std::string sixteen;  // "New" in a 16-byte field
    std::string eight;    // "Pgm" in an 8-byte field
  };
  const Case cases[] = {
      {NamePadding::Nul, std::string("New") + std::string(13, '\0'), std::string("Pgm") + std::string(5, '\0')},
      {NamePadding::Spaces, "New" + std::string(13, ' '), "Pgm     "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.padding == NamePadding::Spaces ? "spaces" : "NULs");
    Volume volume("New");
    volume.namePadding = c.padding;
    volume.addWaveform("New", 44100, {1, 2});
    volume.addSample(monoSample("New", "New"));
    SamplebankDesc bank;
    bank.name = "New";
    bank.members = {"New"};
    volume.addSamplebank(bank);
    ProgramDesc program;
    program.name = "New";
    program.programName = "Pgm";
    program.assignments = {{"New", TypeSample, 0, 0}};
    volume.addProgram(program);
    volume.addSequence("New", Bytes(2, 0));
    Disk disk;
    disk.partitions.resize(1);
    disk.partitions[0].name = "New";
    // The partition's own name has its own setting, apart from the volume's.
    disk.partitions[0].namePadding = c.padding;
    addVolumes(disk.partitions[0], {volume});
    DiskReport report;
    Bytes image = buildDisk(disk, &report);
    const PartitionReport& partition = report.partitions[0];
    // A record's name field is 24 bytes wide, but names are padded only to 16, so the last 8 stay
    // NUL in both cases.
    const std::string sixteenInRecord = c.sixteen + std::string(8, '\0');

    EXPECT_EQ(c.sixteen, rawField(image, partition.start + 64, 16));
    Bytes rootRecords = gather(image, partition.entry("ROOT"));
    // The root's third record is the volume, and a record's name starts at its byte 8.
    EXPECT_EQ(sixteenInRecord, rawField(rootRecords, 2 * 32 + 8, 24));
    Bytes volumeRecords = gather(image, partition.entry("New"));
    EXPECT_EQ(sixteenInRecord, rawField(volumeRecords, 8, 24));
    // Category names are written without the volume's padding, so SMPL is followed by NULs even
    // when the other names use spaces.
    EXPECT_EQ(std::string("SMPL") + std::string(20, '\0'), rawField(volumeRecords, 2 * 32 + 8, 24));
    for (const char* category : {"SMPL", "SBNK", "SBAC", "PROG", "SEQU"}) {
      SCOPED_TRACE(category);
      const std::string categoryPath = std::string("New/") + category;
      Bytes records = gather(image, partition.entry(categoryPath));
      EXPECT_EQ(sixteenInRecord, rawField(records, 32 + 8, 24));  // the parent: the volume
      EXPECT_EQ(sixteenInRecord, rawField(records, 2 * 32 + 8, 24));
      // All five file types keep their own name at 50, so one check serves them all.
      EXPECT_EQ(c.sixteen, rawField(gather(image, partition.entry(categoryPath + "/New")), 50, 16));
    }
    Bytes sample = gather(image, partition.entry("New/SBNK/New"));
    EXPECT_EQ(c.sixteen, rawField(sample, 120, 16));
    EXPECT_EQ(std::string(16, '\0'), rawField(sample, 136, 16));  // a mono sample has no right name
    // The names a file refers to follow the same padding as its own: here the samplebank's first
    // member, above the sample's waveform, and below the program's first target.
    EXPECT_EQ(c.sixteen, rawField(gather(image, partition.entry("New/SBAC/New")), 332, 16));
    Bytes programBytes = gather(image, partition.entry("New/PROG/New"));
    EXPECT_EQ(c.eight, rawField(programBytes, 120, 8));
    EXPECT_EQ(c.sixteen, rawField(programBytes, 288, 16));
  }
}
