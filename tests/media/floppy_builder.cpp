// SPDX-License-Identifier: MIT
#include "tests/media/floppy_builder.h"

#include <cctype>
#include <fstream>
#include <stdexcept>

namespace testmedia {

namespace {

// Builds a FAT12 floppy image as one flat byte vector. floppyFromVolume turns a volume into an
// ordered file list with a catalogue in front, and buildFloppy lays that list out as boot sector,
// two FAT copies, root folder and data clusters. The constants here and the literals in
// writeBootSector describe the same disk, so they have to change together. writeFloppy builds the
// whole image before it saves it.
constexpr uint32_t kSector = 512;
constexpr uint32_t kFatStart = 1 * kSector;
constexpr uint32_t kFatBytes = 9 * kSector;
constexpr uint32_t kRootStart = 19 * kSector;
constexpr uint32_t kRootEntries = 224;
// The root folder takes 224 * 32 = 7168 bytes, which is 14 sectors, so data starts at sector 19 +
// 14 = 33.
constexpr uint32_t kDataStart = 33 * kSector;
constexpr uint16_t kEndOfChain = 0xFFF;
constexpr size_t kSlotBytes = 38;
constexpr size_t kSlots = 257;
constexpr uint8_t kFreeSlot = 0xFF;

// Two 12-bit entries share three bytes, so the nibble belonging to the neighbouring entry is
// masked and kept. Cluster 2 starts at byte 3 and owns it plus the low nibble of byte 4; cluster 3
// starts at byte 3 * 3 / 2 = 4 and owns its high nibble plus byte 5. Bits of value above the
// twelfth are dropped.
void putFat12(Bytes& image, uint32_t fatStart, uint16_t cluster, uint16_t value) {
  const size_t at = fatStart + cluster * 3 / 2;
  if (cluster % 2 == 0) {
    image[at] = static_cast<uint8_t>(value);
    image[at + 1] = static_cast<uint8_t>((image[at + 1] & 0xF0) | ((value >> 8) & 0x0F));
  } else {
    image[at] = static_cast<uint8_t>((image[at] & 0x0F) | ((value << 4) & 0xF0));
    image[at + 1] = static_cast<uint8_t>(value >> 4);
  }
}

// Writes both FAT copies, so they stay identical even for overridden entries.
void putFatEntry(Bytes& image, uint16_t cluster, uint16_t value) {
  putFat12(image, kFatStart, cluster, value);
  putFat12(image, kFatStart + kFatBytes, cluster, value);
}

void writeBootSector(Bytes& image, bool signature) {
  const uint8_t jump[] = {0xEB, 0x44, 0x90};
  for (size_t i = 0; i < sizeof jump; ++i) image[i] = jump[i];
  putText(image, 3, "YAMAHA  ", 8);
  putU16LE(image, 11, kSector);
  putU8(image, 13, 1);     // sectors per cluster
  putU16LE(image, 14, 1);  // reserved sectors
  putU8(image, 16, 2);     // FATs
  putU16LE(image, 17, kRootEntries);
  putU16LE(image, 19, kFloppyBytes / kSector);
  putU8(image, 21, 0xF0);  // media descriptor
  putU16LE(image, 22, kFatBytes / kSector);
  putU16LE(image, 24, 18);  // sectors per track
  putU16LE(image, 26, 2);   // heads
  putText(image, 43, std::string(11, ' '), 11);
  if (signature) {
    image[510] = 0x55;
    image[511] = 0xAA;
  }
}

// Splits the name at its first dot and pads both parts with spaces, as FAT stores no dot. An empty
// name gives eleven spaces, which buildFloppy uses for the label. Date and time bytes stay zero.
void putDirectoryEntry(Bytes& image, size_t slot, const std::string& dosName, uint8_t attributes,
                       uint16_t firstCluster, uint32_t size) {
  const size_t at = kRootStart + 32 * slot;
  const size_t dot = dosName.find('.');
  const std::string base = dosName.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : dosName.substr(dot + 1);
  if (base.size() > 8 || extension.size() > 3) throw std::invalid_argument("not an 8.3 name: " + dosName);
  putText(image, at, base + std::string(8 - base.size(), ' '), 8);
  putText(image, at + 8, extension + std::string(3 - extension.size(), ' '), 3);
  putU8(image, at + 11, attributes);
  putU16LE(image, at + 26, firstCluster);
  putU32LE(image, at + 28, size);
}

std::string categoryPath(const std::string& category, const std::string& name, NamePadding padding) {
  return "\\" + category + "\\" + paddedName(name, kNameWidth, padding);
}

}  // namespace

// "Sine 1" with number 3 becomes "SINE_1__.003". Names that mangle to the same base still differ
// by their number, which repeats after 1000 files.
std::string dosNameFor(const std::string& name, unsigned number) {
  std::string base;
  for (char c : name) {
    if (base.size() == 8) break;
    // std::isalnum and std::toupper are undefined for negative values, which a plain char above
    // 0x7F can have.
    const unsigned char u = static_cast<unsigned char>(c);
    base += std::isalnum(u) ? static_cast<char>(std::toupper(u)) : '_';
  }
  base.resize(8, '_');
  char extension[8];
  std::snprintf(extension, sizeof extension, ".%03u", number % 1000);
  return base + extension;
}

Bytes floppyCatalogue(const std::map<unsigned, std::string>& paths, const std::string& floppyName) {
  Bytes catalogue(kSlots * kSlotBytes, 0);
  putText(catalogue, 1, paddedName(floppyName, kNameWidth, NamePadding::Spaces), kNameWidth);
  // Slot 0 is taken by the floppy's name, so file 3 goes to slot 4 at byte 152, and the 257 slots
  // cover numbers 0 to 255.
  for (unsigned number = 0; number + 1 < kSlots; ++number) {
    const size_t slot = kSlotBytes * (number + 1);
    auto path = paths.find(number);
    if (path == paths.end()) {
      catalogue[slot] = kFreeSlot;
      continue;
    }
    putText(catalogue, slot + 1, path->second, kSlotBytes - 2);  // NUL-terminated
  }
  return catalogue;
}

Floppy floppyFromVolume(const Volume& volume, const std::string& floppyName) {
  Floppy floppy;
  std::map<unsigned, std::string> paths;
  // Number 2 matches the extension of "A3000_SY.002" below. Numbers 0 and 1 get no path, so their
  // slots are marked free.
  paths[2] = "\\A3000.SYM";
  // Held back because the catalogue must come first in the folder but can only be built once every
  // path is known.
  std::vector<FloppyFile> samplerFiles;
  unsigned number = 3;
  for (const Category& category : volume.categories) {
    for (const VolumeFile& file : category.files) {
      paths[number] = categoryPath(category.name, file.name, volume.namePadding);
      samplerFiles.push_back({dosNameFor(file.name, number), file.content.toBytes(), {}, {}});
      ++number;
    }
  }
  floppy.files.push_back({"YAMAHA.SYM", floppyCatalogue(paths, floppyName), {}, {}});
  floppy.files.push_back({"A3000_SY.002", {}, {}, {}});
  for (FloppyFile& file : samplerFiles) floppy.files.push_back(std::move(file));
  return floppy;
}

Bytes buildFloppy(const Floppy& floppy, FloppyReport* report) {
  Bytes image(kFloppyBytes, 0);
  writeBootSector(image, floppy.bootSignature);
  // Entries 0 and 1 stand for no data cluster. Together they give the bytes F0 FF FF, the first
  // repeating the media descriptor of the boot sector.
  putFatEntry(image, 0, 0xFF0);
  putFatEntry(image, 1, 0xFFF);
  putDirectoryEntry(image, 0, "", 0x28, 0, 0);  // the blank volume label
  if (floppy.files.size() + 1 > kRootEntries) throw std::invalid_argument("too many files for the root folder");

  // Advanced only by files without a cluster list of their own; an explicit list reserves nothing
  // here.
  uint16_t nextFree = kFirstDataCluster;
  FloppyReport made;
  for (size_t i = 0; i < floppy.files.size(); ++i) {
    const FloppyFile& file = floppy.files[i];
    std::vector<uint16_t> clusters = file.clusters;
    if (clusters.empty()) {
      // Rounds up: 513 bytes need 2 clusters, so the first such file gets 2 and 3, entry 2 holds 3
      // and entry 3 holds the end mark. An empty file gets no cluster and a first cluster of 0.
      const size_t needed = (file.content.size() + kSector - 1) / kSector;
      for (size_t c = 0; c < needed; ++c) clusters.push_back(nextFree++);
    }
    if (clusters.size() * kSector < file.content.size()) throw std::invalid_argument("clusters too few for " + file.dosName);
    for (size_t c = 0; c < clusters.size(); ++c) {
      const uint16_t cluster = clusters[c];
      if (cluster < kFirstDataCluster || cluster > kLastDataCluster) throw std::invalid_argument("no such cluster");
      putFatEntry(image, cluster, c + 1 < clusters.size() ? clusters[c + 1] : kEndOfChain);
      const size_t from = c * kSector;
      // The inner min keeps the unsigned subtraction from wrapping when an explicit list has more
      // clusters than the content fills; those extra clusters are chained but receive no bytes.
      const size_t count = std::min<size_t>(kSector, file.content.size() - std::min(from, file.content.size()));
      const size_t at = kDataStart + size_t(cluster - kFirstDataCluster) * kSector;
      for (size_t b = 0; b < count; ++b) image[at + b] = file.content[from + b];
    }
    const uint16_t first = clusters.empty() ? 0 : clusters.front();
    putDirectoryEntry(image, i + 1, file.dosName, 0x20, first,
                      file.sizeField.value_or(static_cast<uint32_t>(file.content.size())));
    made.files.push_back({file.dosName, clusters,
                          first ? kDataStart + uint64_t(first - kFirstDataCluster) * kSector : 0});
  }
  // Runs after all chains are written, since a chain would otherwise overwrite the override.
  for (const auto& [cluster, value] : floppy.fatOverrides) putFatEntry(image, cluster, value);
  // Reached only on success, so a description that throws leaves the caller's report untouched.
  if (report) *report = made;
  return image;
}

FloppyReport writeFloppy(const Floppy& floppy, const std::string& path) {
  FloppyReport report;
  // Built before the file is opened, so an invalid description does not truncate an existing file.
  const Bytes image = buildFloppy(floppy, &report);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
  return report;
}

}  // namespace testmedia
