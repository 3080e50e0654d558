// SPDX-License-Identifier: MIT
#include "tests/media/directory_records.h"

namespace testmedia {

// Makes directory records and packs them in the given order into 32-byte big-endian slots, the
// form in which a directory entry stores its content.
Record selfRecord(uint32_t index, const std::string& name) { return Record{RecordSelf, 0, index, name, {}}; }

Record parentRecord(uint32_t index, const std::string& name) { return Record{RecordParent, 0, index, name, {}}; }

Record childRecord(uint8_t kind, uint32_t index, const std::string& name, uint8_t flags) {
  return Record{kind, flags, index, name, {}};
}

Bytes directoryBytes(const std::vector<Record>& records) {
  Bytes bytes(32 * records.size(), 0);
  for (size_t i = 0; i < records.size(); ++i) {
    const Record& record = records[i];
    size_t at = 32 * i;
    putU32(bytes, at, record.tag.value_or(0x00200000u | record.kind));
    // The mask keeps a large index out of the flags byte: flags 1 and index 5 give 0x01000005.
    putU32(bytes, at + 4, static_cast<uint32_t>(record.flags) << 24 | (record.index & 0xFFFFFF));
    putText(bytes, at + 8, record.name, 24);
  }
  return bytes;
}

}  // namespace testmedia
