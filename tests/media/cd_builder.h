// SPDX-License-Identifier: MIT
#pragma once

// CD images of a plain disk image, as rippers and CD writers keep them: raw 2,352-byte
// sectors (mode 1, or mode 2 form 1) with a cue sheet or a CloneCD control file, or the plain
// 2,048-byte sectors of an ".iso". Every raw sector carries the sync pattern and a header
// with its address and mode; the error-correction bytes are left zero.

#include <cstdint>
#include <string>

#include "tests/media/content.h"

namespace testmedia {

enum class CdKind {
  Iso,         // name.iso: the user data alone
  Mode1Cue,    // name.bin (MODE1/2352) + name.cue
  Mode2Cue,    // name.bin (MODE2/2352, form 1) + name.cue
  CloneCd,     // name.img (mode 1 raw) + name.ccd
};

// Files of a CD image and the one to open.
struct CdFiles {
  std::string data;   // the sectors
  std::string sheet;  // the cue sheet or control file; empty for an ".iso"
  std::string open;   // the sheet where there is one, else the data
};

struct CdOptions {
  // Sectors of an audio track stored in the same file before the data track (a disc whose
  // first track is music), and after it.
  uint32_t audioSectorsBefore = 0;
  uint32_t audioSectorsAfter = 0;
};

constexpr uint32_t kCdUserBytes = 2048;
constexpr uint32_t kCdRawBytes = 2352;
constexpr uint64_t kCdAddressOfSectorZero = 150;  // sector addresses count the 2-second lead-in

// `plain`'s bytes in 2,048-byte sectors (the last one padded with zeros), written as a CD
// image of `kind` at `stem` + the kind's extensions. Throws std::runtime_error when a file
// cannot be written.
CdFiles writeCdImage(const Bytes& plain, CdKind kind, const std::string& stem, const CdOptions& options = {});

// One raw sector of `kind` (Mode1Cue, Mode2Cue or CloneCd) at disc address `lba` holding
// `data` (2,048 bytes).
Bytes rawCdSector(CdKind kind, uint64_t lba, const uint8_t* data);

// Byte offset in the data file of the data track's sector `sector`.
uint64_t cdSectorOffset(CdKind kind, uint64_t sector, const CdOptions& options = {});

const char* cdKindName(CdKind kind);

}  // namespace testmedia
