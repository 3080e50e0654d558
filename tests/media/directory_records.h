// SPDX-License-Identifier: MIT
#pragma once

// Directory data: a sequence of 32-byte records (tag 0x002000kk, word flags<<24 | index,
// 24-byte NUL-padded name).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/media/content.h"

namespace testmedia {

enum RecordKind : uint8_t {
  RecordSelf = 2,
  RecordParent = 3,
  RecordChild5 = 5,
  RecordChild9 = 9,
  RecordChild10 = 10,
  RecordChild17 = 17,
};

struct Record {
  uint8_t kind = RecordChild5;
  uint8_t flags = 0;            // a child is used only when 0
  uint32_t index = 0;           // table entry index, 24 bits
  std::string name;             // up to 24 characters
  std::optional<uint32_t> tag;  // raw tag override (e.g. 0x00210005); default 0x00200000 | kind
};

Record selfRecord(uint32_t index, const std::string& name);
Record parentRecord(uint32_t index, const std::string& name);
Record childRecord(uint8_t kind, uint32_t index, const std::string& name, uint8_t flags = 0);

Bytes directoryBytes(const std::vector<Record>& records);

}  // namespace testmedia
