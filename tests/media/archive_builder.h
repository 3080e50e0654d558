// SPDX-License-Identifier: MIT
#pragma once

// Volume archives (".a3k"): a little-endian header (format word, table offset T, count N,
// "A3kTovraPC"), N records of 271 bytes from T (256-byte name field, then the fixed block:
// u16 extent count, u32 offset, u32 length, u32 1, u8 0), then the stored files' bytes.
// Record 0 is the information text "/A3kFileInfo.txt"; the stored files keep their own
// big-endian sampler format.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/media/content.h"
#include "tests/media/volume_builder.h"

namespace testmedia {

struct ArchiveRecord {
  std::string name;  // text of the name field, NUL-padded (see recordName)
  Content content;   // the stored bytes, written after the table in record order
  uint32_t nameFieldSize = 256;  // 255 or 257 moves this record's fixed block off its place
  std::optional<uint16_t> extentCount;  // default 1; more than 4 for the open case
  std::optional<uint32_t> offset;       // default: where the content is written
  std::optional<uint32_t> length;       // default: the content's size
};

struct Archive {
  std::vector<ArchiveRecord> records;  // record 0 is the information entry
  uint32_t formatWord = 1;
  uint32_t tableOffset = 22;           // T; the header is 22 bytes
  std::optional<uint32_t> count;       // N in the header; default records.size()
  std::string marker = "A3kTovraPC";
};

// The name field of a volume's file: the volume name NUL-padded to 16 bytes, then
// "/CATEGORY/filename" (16 + 1 + 4 + 1 + 16 = the 38 bytes a reader looks at).
std::string recordName(const std::string& volumeName, const std::string& category, const std::string& fileName);

// The information record followed by one record per file of the volume, category by category.
Archive archiveFromVolume(const Volume& volume, const std::string& infoText);

struct ArchiveRecordReport {
  uint64_t recordOffset = 0;  // start of the name field
  uint64_t blockOffset = 0;   // start of the fixed block
  uint64_t dataOffset = 0;    // where the content was written
  uint64_t length = 0;        // content size
  std::string name;
};

struct ArchiveReport {
  uint64_t fileBytes = 0;
  std::vector<ArchiveRecordReport> records;
};

ArchiveReport writeArchive(const Archive& archive, const std::string& path);
Bytes buildArchive(const Archive& archive, ArchiveReport* report = nullptr);

}  // namespace testmedia
