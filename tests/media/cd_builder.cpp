// SPDX-License-Identifier: MIT
#include "tests/media/cd_builder.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "tests/media/output.h"

namespace testmedia {

namespace {

// Turns a plain disk image into CD files: one data file of 2,048-byte or raw 2,352-byte sectors
// and, for the raw kinds, a text sheet describing its tracks. writeCdImage stores leading audio,
// data and trailing audio in that order, then builds the sheet from the same sector counts, so
// sheet, sector headers and cdSectorOffset agree. Sectors are numbered from the start of the file,
// and the 150-sector lead-in is added just for the address in a raw header. An ".iso" ignores the
// audio options.
constexpr size_t kSyncBytes = 12;
constexpr size_t kHeaderEnd = 16;
constexpr size_t kSubheaderBytes = 8;
constexpr uint8_t kSubmodeData = 0x08;
constexpr uint8_t kAudioFill = 0x5A;  // music: anything but a sync pattern
constexpr uint64_t kSectorsPerSecond = 75;

// Packs two decimal digits into one byte, 59 becoming 0x59; the value must stay below 100.
uint8_t bcd(uint64_t value) { return uint8_t((value / 10) << 4 | (value % 10)); }

bool isRaw(CdKind kind) { return kind != CdKind::Iso; }

uint32_t storedSectorBytes(CdKind kind) { return isRaw(kind) ? kCdRawBytes : kCdUserBytes; }

// Minutes, seconds and 1/75-second frames from the start of the file, without the lead-in: sector
// 150 gives 00:02:00.
std::string cueTime(uint64_t sector) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", unsigned(sector / kSectorsPerSecond / 60),
                unsigned(sector / kSectorsPerSecond % 60), unsigned(sector % kSectorsPerSecond));
  return text;
}

std::string fileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string cueSheet(CdKind kind, const std::string& dataName, uint64_t dataSectors, const CdOptions& options) {
  std::string sheet = "REM written by the test media builder\r\nFILE \"" + dataName + "\" BINARY\r\n";
  unsigned track = 1;
  char number[8];
  // Numbers the tracks as they are added, so the data track is 01, or 02 behind leading audio.
  const auto trackLine = [&](const char* mode) {
    std::snprintf(number, sizeof number, "%02u", track++);
    sheet += std::string("  TRACK ") + number + " " + mode + "\r\n";
  };
  if (options.audioSectorsBefore > 0) {
    trackLine("AUDIO");
    sheet += "    INDEX 01 00:00:00\r\n";
  }
  trackLine(kind == CdKind::Mode2Cue ? "MODE2/2352" : "MODE1/2352");
  sheet += "    INDEX 01 " + cueTime(options.audioSectorsBefore) + "\r\n";
  // With 1,000 data sectors and no leading audio, INDEX 00 is 00:13:25 and INDEX 01 is 00:15:25.
  // The pregap comes out of audioSectorsAfter, which must exceed 150 for INDEX 01 to lie inside
  // the file.
  if (options.audioSectorsAfter > 0) {  // two seconds of its pregap are stored too
    const uint64_t end = options.audioSectorsBefore + dataSectors;
    trackLine("AUDIO");
    sheet += "    INDEX 00 " + cueTime(end) + "\r\n    INDEX 01 " + cueTime(end + 2 * kSectorsPerSecond) + "\r\n";
  }
  return sheet;
}

std::string cloneCdEntry(unsigned entry, unsigned point, unsigned control, uint64_t lba) {
  char text[256];
  std::snprintf(text, sizeof text,
                "[Entry %u]\r\nSession=1\r\nPoint=0x%02x\r\nADR=0x01\r\nControl=0x%02x\r\nTrackNo=0\r\n"
                "AMin=0\r\nASec=0\r\nAFrame=0\r\nALBA=-150\r\nZero=0\r\nPLBA=%llu\r\n",
                entry, point, control, (unsigned long long)lba);
  return text;
}

std::string cloneCdSheet(uint64_t dataSectors, const CdOptions& options) {
  const bool audioFirst = options.audioSectorsBefore > 0;
  const unsigned tracks = 1 + (audioFirst ? 1 : 0) + (options.audioSectorsAfter > 0 ? 1 : 0);
  std::string sheet = "[CloneCD]\r\nVersion=3\r\n[Disc]\r\nTocEntries=" + std::to_string(tracks) +
                      "\r\nSessions=1\r\nDataTracksScrambled=0\r\nCDTextLength=0\r\n"
                      "[Session 1]\r\nPreGapMode=1\r\nPreGapSubC=0\r\n";
  uint64_t start = 0;
  // Collected apart from the entries, so that one loop fills both while all the entries still come
  // before the first track section.
  std::string trackSections;
  for (unsigned track = 1; track <= tracks; ++track) {
    const bool data = audioFirst ? track == 2 : track == 1;
    sheet += cloneCdEntry(track - 1, track, data ? 0x04 : 0x00, start);
    trackSections += "[TRACK " + std::to_string(track) + "]\r\nMODE=" + (data ? "1" : "0") +
                     "\r\nINDEX 1=" + std::to_string(start) + "\r\n";
    // Moves to the next track's first sector: 300 audio sectors, then 1,000 of data, give starts
    // 0, 300 and 1300.
    start += data ? dataSectors : (track == 1 ? options.audioSectorsBefore : options.audioSectorsAfter);
  }
  return sheet + trackSections;
}

void writeText(const std::string& path, const std::string& text) {
  FileOutput out(path);
  out.write(0, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  out.finish(text.size());
}

}  // namespace

const char* cdKindName(CdKind kind) {
  switch (kind) {
    case CdKind::Iso: return "iso";
    case CdKind::Mode1Cue: return "mode 1 bin+cue";
    case CdKind::Mode2Cue: return "mode 2 bin+cue";
    case CdKind::CloneCd: return "CloneCD img+ccd";
  }
  return "";
}

Bytes rawCdSector(CdKind kind, uint64_t lba, const uint8_t* data) {
  Bytes sector(kCdRawBytes, 0);
  // Bytes 0 and 11 stay zero, which makes the sync pattern 00, ten times FF, 00.
  for (size_t i = 1; i + 1 < kSyncBytes; ++i) sector[i] = 0xFF;
  // For lba 0 the address is 150, stored as 00 02 00.
  const uint64_t address = lba + kCdAddressOfSectorZero;
  sector[12] = bcd(address / kSectorsPerSecond / 60);
  sector[13] = bcd(address / kSectorsPerSecond % 60);
  sector[14] = bcd(address % kSectorsPerSecond);
  size_t dataAt = kHeaderEnd;
  if (kind == CdKind::Mode2Cue) {
    sector[15] = 2;
    // The subheader is four bytes stored twice, so the submode goes to the third byte of both
    // copies, offsets 18 and 22.
    sector[kHeaderEnd + 2] = sector[kHeaderEnd + 6] = kSubmodeData;
    dataAt += kSubheaderBytes;
  } else {
    sector[15] = 1;
  }
  std::copy(data, data + kCdUserBytes, sector.begin() + dataAt);
  return sector;
}

uint64_t cdSectorOffset(CdKind kind, uint64_t sector, const CdOptions& options) {
  // Sector 16 behind 100 audio sectors lies at 116 * 2,352 = 272,832 in a raw image, and at 16 *
  // 2,048 = 32,768 in an ".iso".
  return (sector + (isRaw(kind) ? options.audioSectorsBefore : 0)) * storedSectorBytes(kind);
}

CdFiles writeCdImage(const Bytes& plain, CdKind kind, const std::string& stem, const CdOptions& options) {
  CdFiles files;
  files.data = stem + (kind == CdKind::Iso ? ".iso" : kind == CdKind::CloneCd ? ".img" : ".bin");
  // Rounds up: 2,049 bytes take two sectors, an empty image none.
  const uint64_t dataSectors = (plain.size() + kCdUserBytes - 1) / kCdUserBytes;
  const uint32_t stored = storedSectorBytes(kind);
  const uint64_t audioSectors = isRaw(kind) ? uint64_t(options.audioSectorsBefore) + options.audioSectorsAfter : 0;
  {
    // The enclosing block ends this output's life before the sheet is written.
    FileOutput file(files.data);
    Output& out = file;
    const Bytes music(stored, kAudioFill);
    // Being 64 bits wide, it also keeps the offset products below from overflowing 32 bits.
    uint64_t sector = 0;  // of the whole file, which begins at disc address 0
    for (uint32_t i = 0; isRaw(kind) && i < options.audioSectorsBefore; ++i) out.write(stored * sector++, music);
    Bytes data(kCdUserBytes);
    for (uint64_t i = 0; i < dataSectors; ++i, ++sector) {
      const size_t from = size_t(i * kCdUserBytes);
      const size_t count = std::min<size_t>(kCdUserBytes, plain.size() - from);
      // The buffer is reused, so without this a short last sector would end in bytes of the sector
      // before it.
      std::fill(data.begin(), data.end(), 0);
      std::copy(plain.begin() + from, plain.begin() + from + count, data.begin());
      // The sector number includes the leading audio, so the header address matches the place on
      // the disc.
      out.write(stored * sector, isRaw(kind) ? rawCdSector(kind, sector, data.data()) : data);
    }
    for (uint32_t i = 0; isRaw(kind) && i < options.audioSectorsAfter; ++i) out.write(stored * sector++, music);
    out.finish(stored * (dataSectors + audioSectors));
  }
  if (kind == CdKind::Iso) {
    files.open = files.data;
    return files;
  }
  files.sheet = stem + (kind == CdKind::CloneCd ? ".ccd" : ".cue");
  if (kind == CdKind::CloneCd) {
    writeText(files.sheet, cloneCdSheet(dataSectors, options));
  } else {
    writeText(files.sheet, cueSheet(kind, fileNameOf(files.data), dataSectors, options));
  }
  files.open = files.sheet;
  return files;
}

}  // namespace testmedia
