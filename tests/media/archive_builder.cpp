// SPDX-License-Identifier: MIT
#include "tests/media/archive_builder.h"

#include <stdexcept>

#include "tests/media/output.h"

namespace testmedia {

namespace {

// Lays an archive description out as bytes, in a file or in memory, through one shared routine.
// That routine adds up the table size first, because the contents start right behind the table. It
// then walks the records once, filling the table in memory and sending each content to the output,
// and writes header and table last. The report gives the positions used, even where a record's
// stored fields are overridden.
constexpr size_t kBlockSize = 15;

ArchiveReport writeArchiveTo(const Archive& archive, Output& out) {
  ArchiveReport report;
  Bytes head;
  putU32LE(head, 0, archive.formatWord);
  putU32LE(head, 4, archive.tableOffset);
  putU32LE(head, 8, archive.count.value_or(static_cast<uint32_t>(archive.records.size())));
  putText(head, 12, archive.marker, 10);

  uint64_t tableBytes = 0;
  // One record with a 256-byte name field makes 271 bytes, so with the table at 22 its content
  // starts at 293.
  for (const ArchiveRecord& record : archive.records) tableBytes += record.nameFieldSize + kBlockSize;
  uint64_t dataAt = archive.tableOffset + tableBytes;

  Bytes table;
  for (const ArchiveRecord& record : archive.records) {
    ArchiveRecordReport recordReport;
    recordReport.recordOffset = archive.tableOffset + table.size();
    recordReport.blockOffset = recordReport.recordOffset + record.nameFieldSize;
    recordReport.dataOffset = dataAt;
    recordReport.length = record.content.size();
    recordReport.name = record.name;
    // Keeps the 32-bit casts of offset and length below from truncating.
    if (dataAt + record.content.size() > UINT32_MAX) throw std::invalid_argument("archive beyond 4 GiB");

    size_t at = table.size();
    putText(table, at, record.name, record.nameFieldSize);
    size_t block = at + record.nameFieldSize;
    putU16LE(table, block, record.extentCount.value_or(1));
    putU32LE(table, block + 2, record.offset.value_or(static_cast<uint32_t>(dataAt)));
    putU32LE(table, block + 6, record.length.value_or(static_cast<uint32_t>(record.content.size())));
    putU32LE(table, block + 10, 1);
    putU8(table, block + 14, 0);

    // Goes to dataAt even when the record's offset or length field says otherwise.
    out.writeContent(dataAt, record.content, 0, record.content.size());
    dataAt += record.content.size();
    report.records.push_back(std::move(recordReport));
  }
  out.write(0, head);
  out.write(archive.tableOffset, table);
  // The header sets the minimum: no records and a table offset of 0 still give 22 bytes.
  report.fileBytes = std::max<uint64_t>(dataAt, head.size());
  out.finish(report.fileBytes);
  return report;
}

}  // namespace

std::string recordName(const std::string& volumeName, const std::string& category, const std::string& fileName) {
  // Longer volume names are cut, so the first slash stands at index 16 for any name length.
  std::string name = volumeName.substr(0, 16);
  name.resize(16, '\0');
  return name + "/" + category + "/" + fileName;
}

Archive archiveFromVolume(const Volume& volume, const std::string& infoText) {
  Archive archive;
  ArchiveRecord info;
  info.name = "/A3kFileInfo.txt";
  info.content = Bytes(infoText.begin(), infoText.end());
  archive.records.push_back(std::move(info));
  for (const Category& category : volume.categories)
    for (const VolumeFile& file : category.files) {
      ArchiveRecord record;
      record.name = recordName(volume.name, category.name, file.name);
      record.content = file.content;
      archive.records.push_back(std::move(record));
    }
  return archive;
}

ArchiveReport writeArchive(const Archive& archive, const std::string& path) {
  FileOutput out(path);
  return writeArchiveTo(archive, out);
}

Bytes buildArchive(const Archive& archive, ArchiveReport* report) {
  Bytes bytes;
  MemoryOutput out(bytes);
  ArchiveReport written = writeArchiveTo(archive, out);
  if (report) *report = std::move(written);
  return bytes;
}

}  // namespace testmedia
