// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "image/cd_sheet.h"
#include "image/disk_image.h"

namespace zeth {

// The byte source over one data track of a CD image file: the 2,048 bytes of user data of
// each sector, one after the other, as a drive reading the disc delivers them. Raw sectors
// are checked as they are read: a sector whose sync, header (mode and address) or mode-2
// subheader is wrong is unreadable, exactly like a bad block of a drive, and so is a last
// sector the file holds only part of.
class CdImage : public DiskImage {
public:
    CdImage();

    // Opens the track of `mode` whose first sector is sector `firstSector` of the file at
    // `path`, `sectorCount` sectors long (0: up to the end of the file). False with the reason
    // in `problem` (empty when the file itself cannot be opened) when the file does not hold
    // sectors of that mode there.
    bool openTrack(const char* path, CdTrackMode mode, uint64_t firstSector, uint64_t sectorCount,
                   std::string& problem);

    CdTrackMode trackMode() const { return mode; }
    // The track was named by the CD sheet open as `sheetFd`: the sheet is listed as the medium,
    // its data file as read for it, and so is every other file of `namedFiles` (paths) there is.
    void listSheet(int sheetFd, const std::string& sheetPath, const std::vector<std::string>& namedFiles);
    std::unique_ptr<DiskImage> duplicate() const override;
    std::optional<FileIdentity> openedFileIdentity() const override;

    // The kernel copies only a track stored without headers; raw sectors go through the source.
    ssize_t copyMediumTo(int outFd, uint64_t offset, size_t bytes) override;

protected:
    ssize_t readMedium(void* out, size_t bytes, uint64_t offset) override;

private:
    bool sectorIsSound(const uint8_t* stored, uint64_t sector) const;
    bool sectorFitsMode(const uint8_t* stored) const;
    uint64_t storedOffset(uint64_t sector) const { return trackStart + sector * layout.sectorBytes; }
    // The address the header of the track's first sector gives, from the first sound one.
    void findFirstAddress();

    CdTrackMode mode = CdTrackMode::Mode1Raw;
    CdSectorLayout layout{};
    uint64_t trackStart = 0;     // byte offset of the track's first sector in the file
    uint64_t sectors = 0;        // sectors of the track, the last perhaps stored only in part
    uint64_t wholeSectors = 0;   // sectors the file holds completely
    uint64_t firstAddress = 0;   // sector address (minutes, seconds, sectors) of the first sector
    std::vector<uint8_t> stored;  // sectors as read from the file, before their data is taken out
    std::vector<MediumFileRegistration> sheetFiles;  // the sheet, and the other files it names
};

// The CD track mode of a file of raw sectors, told by the sync pattern at its start and one
// sector later and by the first header's mode byte; false for anything else.
bool rawCdModeOf(const uint8_t* head, size_t headBytes, uint64_t fileSize, CdTrackMode& mode);

// The byte source over an image file, chosen by its content: a cue sheet or CloneCD control
// file opens its first data track, a file of raw CD sectors its sectors, anything else
// (a plain image of 512 or 2,048-byte sectors, an ".iso") is read as it is. Null when it
// cannot be opened; `problem` then says why in a sentence, or is empty when the file itself
// could not be opened (the system says why).
std::unique_ptr<DiskImage> openImageFile(const std::string& path, std::string& problem);

}  // namespace zeth
