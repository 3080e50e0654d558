// SPDX-License-Identifier: MIT
#pragma once

// DOS floppies as the samplers write them: a 1.44 MB FAT12 disk (2880 sectors of 512 bytes,
// one sector per cluster, one reserved sector, two FATs of 9 sectors, a 224-entry root
// folder, data from sector 33 = cluster 2) whose boot sector has no 0x55 0xAA signature. The
// root folder holds "YAMAHA.SYM", the sampler's empty "A3000_SY.002" and one DOS file per
// sampler file, named with a mangled 8.3 form of its name and a numeric extension n.
// "YAMAHA.SYM" is 257 slots of 38 bytes: slot 0 holds the floppy's name at 1-16; slot n + 1
// describes file n: a byte 0x00 (0xFF while the slot is free), then the NUL-terminated path
// "\CATEGORY\NAME" with the 16-character name.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/media/content.h"
#include "tests/media/volume_builder.h"

namespace testmedia {

struct FloppyFile {
  std::string dosName;             // "SINE____.003"; at most 8 + 3 characters
  Bytes content;
  std::vector<uint16_t> clusters;  // where its bytes go; empty: the next free clusters in order
  std::optional<uint32_t> sizeField;  // the folder's size for it; default the content's size
};

struct Floppy {
  std::vector<FloppyFile> files;
  bool bootSignature = false;  // the samplers write none
  // FAT entries written over the chains (cluster -> 12-bit value), for broken FATs.
  std::map<uint16_t, uint16_t> fatOverrides;
};

struct FloppyFileReport {
  std::string dosName;
  std::vector<uint16_t> clusters;
  uint64_t firstByte = 0;  // image offset of its first cluster
};

struct FloppyReport {
  std::vector<FloppyFileReport> files;
};

constexpr uint32_t kFloppyBytes = 2880 * 512;
constexpr uint32_t kFloppyWaveformHeader = 204;
constexpr uint16_t kFirstDataCluster = 2;
constexpr uint16_t kLastDataCluster = 2848;

// The sampler's DOS name for file `number` named `name`: upper case, characters DOS does not
// take and spaces as '_', cut or padded with '_' to 8, then the number in three digits.
std::string dosNameFor(const std::string& name, unsigned number);

// The floppy the sampler writes for `volume` (whose waveforms should have 204-byte headers:
// Volume::waveformHeaderLength): its files numbered from 3 category by category, a catalogue
// naming each with its category and its name padded as the volume pads names, and `floppyName` (16 characters, blank by
// default) in the catalogue's first slot.
Floppy floppyFromVolume(const Volume& volume, const std::string& floppyName = "");

// The catalogue bytes for files numbered as in `paths` (number -> full path).
Bytes floppyCatalogue(const std::map<unsigned, std::string>& paths, const std::string& floppyName);

Bytes buildFloppy(const Floppy& floppy, FloppyReport* report = nullptr);
FloppyReport writeFloppy(const Floppy& floppy, const std::string& path);

}  // namespace testmedia
