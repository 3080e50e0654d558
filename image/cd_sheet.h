// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zeth {

// How the sectors of a CD data track are stored in an image file.
enum class CdTrackMode {
    Mode1Cooked,       // 2,048 bytes of user data per sector (".iso", MODE1/2048)
    Mode1Raw,          // 2,352 bytes: sync, header, 2,048 bytes of data, error correction
    Mode2Form1Raw,     // 2,352 bytes: sync, header, subheader, 2,048 bytes of data, error correction
    Mode2Form1Cooked,  // 2,336 bytes: subheader, 2,048 bytes of data, error correction
};

// Where a sector's 2,048 bytes of user data lie in its stored bytes.
struct CdSectorLayout {
    uint32_t sectorBytes;  // stored bytes per sector
    uint32_t dataOffset;   // the user data's offset inside them
    uint8_t headerMode;    // the mode byte of the sector header; 0 for sectors stored without one
};
CdSectorLayout sectorLayoutOf(CdTrackMode mode);
// "MODE1/2352" and its siblings, as a cue sheet writes the mode.
const char* cdTrackModeName(CdTrackMode mode);

// The first data track of a disc as a sheet describes it.
struct CdDataTrack {
    std::string dataFile;      // as the sheet names it; relative names are relative to the sheet
    unsigned number = 0;       // the track's number on the disc
    CdTrackMode mode = CdTrackMode::Mode1Raw;
    uint64_t firstSector = 0;  // the track's first sector in the data file
    uint64_t sectorCount = 0;  // sectors of the track; 0: up to the end of the data file
};

enum class CdSheetKind { None, Cue, CloneCd };

// Tells a sheet by its text: CloneCD's starts with the section "[CloneCD]", a cue sheet has
// FILE and TRACK commands. Text holding a NUL byte is no sheet.
CdSheetKind cdSheetKindOf(const std::string& text);

// Reads the first data track from a cue sheet (FILE, TRACK and INDEX commands) or a CloneCD
// control file ([TRACK n] sections with MODE and INDEX 1; the data file is `dataFile`, named
// after the control file). False with the reason in `problem`, a phrase that follows the
// sheet's name: "has no data track".
bool parseCueSheet(const std::string& text, CdDataTrack& track, std::string& problem);
bool parseCloneCdSheet(const std::string& text, const std::string& dataFile, CdDataTrack& track,
                       std::string& problem);
// Every file a cue sheet's FILE commands name, data and audio tracks alike, as the sheet names them.
std::vector<std::string> cueSheetFileNames(const std::string& text);

}  // namespace zeth
