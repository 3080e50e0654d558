// SPDX-License-Identifier: MIT
#include "image/cd_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zeth {

namespace {

constexpr uint32_t UserDataBytes = 2048;
constexpr uint8_t SyncPattern[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr size_t AddressOffset = 12;     // minutes, seconds, sectors, in BCD
constexpr size_t ModeOffset = 15;
constexpr size_t SubmodeOffset = 2;      // of the subheader
constexpr uint8_t SubmodeForm2 = 0x20;
constexpr size_t SubheaderCopyBytes = 4;  // a mode-2 subheader is stored twice
constexpr uint64_t AddressOfLbaZero = 150;  // the two seconds of lead-in before the first sector
constexpr uint64_t SectorsPerSecond = 75;
// Sectors looked at to tell whether a file holds the mode a sheet gives: the first sectors
// may be damaged, so one sound sector among them is enough.
constexpr uint64_t SectorsToRecogniseMode = 16;
constexpr uint64_t MostSectorsPerRead = 32;
// Sheets are small text files; anything larger is an image.
constexpr uint64_t MostSheetBytes = 64 * 1024;

bool hasSync(const uint8_t* stored) { return std::memcmp(stored, SyncPattern, sizeof SyncPattern) == 0; }

// A BCD sector address as a sector count from 00:00:00; false when it is no valid address.
bool headerAddress(const uint8_t* stored, uint64_t& address) {
    uint64_t part[3];
    for (size_t i = 0; i < 3; ++i) {
        const uint8_t bcd = stored[AddressOffset + i];
        if ((bcd >> 4) > 9 || (bcd & 0x0F) > 9) return false;
        part[i] = (bcd >> 4) * 10 + (bcd & 0x0F);
    }
    if (part[1] >= 60 || part[2] >= SectorsPerSecond) return false;
    address = (part[0] * 60 + part[1]) * SectorsPerSecond + part[2];
    return true;
}

// A mode-2 form-1 subheader: both copies agree and the form bit says form 1.
bool form1Subheader(const uint8_t* subheader) {
    return std::memcmp(subheader, subheader + SubheaderCopyBytes, SubheaderCopyBytes) == 0 &&
           (subheader[SubmodeOffset] & SubmodeForm2) == 0;
}

// Fills `out` from the file as far as it reaches; the bytes read, or -1 with errno.
ssize_t readFully(int fd, uint8_t* out, size_t bytes, uint64_t offset) {
    size_t done = 0;
    while (done < bytes) {
        const ssize_t got = ::pread(fd, out + done, bytes - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return done > 0 ? ssize_t(done) : -1;
        if (got == 0) break;
        done += size_t(got);
    }
    return ssize_t(done);
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// A file the sheet names, beside the sheet unless the name is absolute.
std::string besideSheet(const std::string& sheetPath, const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    return folderOf(sheetPath) + "/" + name;
}

bool fileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// A CloneCD image's sectors are in the file named like its control file, with ".img".
std::string cloneCdDataFile(const std::string& sheetPath) {
    const size_t slash = sheetPath.rfind('/');
    const size_t dot = sheetPath.rfind('.');
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                 ? sheetPath.substr(0, dot)
                                 : sheetPath;
    const std::string name = stem.substr(slash == std::string::npos ? 0 : slash + 1);
    if (!fileExists(stem + ".img") && fileExists(stem + ".IMG")) return name + ".IMG";
    return name + ".img";
}

// The files a sheet names besides the track's own, which is read already.
std::vector<std::string> namedFilesOf(const std::string& sheetPath, CdSheetKind kind, const std::string& text) {
    std::vector<std::string> paths;
    if (kind != CdSheetKind::Cue) return paths;
    for (const std::string& name : cueSheetFileNames(text)) paths.push_back(besideSheet(sheetPath, name));
    return paths;
}

std::string sheetMessage(const std::string& sheetPath, const std::string& phrase) {
    return "CD sheet '" + sheetPath + "' " + phrase;
}

std::unique_ptr<CdImage> openSheetTrack(const std::string& sheetPath, CdSheetKind kind, const std::string& text,
                                        std::string& problem) {
    CdDataTrack track;
    std::string phrase;
    const bool parsed = kind == CdSheetKind::Cue
                            ? parseCueSheet(text, track, phrase)
                            : parseCloneCdSheet(text, cloneCdDataFile(sheetPath), track, phrase);
    if (!parsed) {
        problem = sheetMessage(sheetPath, phrase);
        return nullptr;
    }
    const std::string dataPath = besideSheet(sheetPath, track.dataFile);
    auto image = std::make_unique<CdImage>();
    if (image->openTrack(dataPath.c_str(), track.mode, track.firstSector, track.sectorCount, phrase)) return image;
    if (phrase.empty()) {
        problem = sheetMessage(sheetPath, "names the data file '" + track.dataFile +
                                              "', which could not be opened: " + openFailureReason(dataPath));
    } else {
        problem = sheetMessage(sheetPath, "gives track " + std::to_string(track.number) + " as " +
                                              cdTrackModeName(track.mode) + ", but '" + track.dataFile + "' " +
                                              phrase);
    }
    return nullptr;
}

}  // namespace

CdImage::CdImage() : DiskImage(0) {}

std::unique_ptr<DiskImage> CdImage::duplicate() const {
    auto copy = std::make_unique<CdImage>();
    if (copy->openDuplicate(*this) != 0) return nullptr;
    copy->mode = mode;
    copy->layout = layout;
    copy->trackStart = trackStart;
    copy->sectors = sectors;
    copy->wholeSectors = wholeSectors;
    copy->firstAddress = firstAddress;
    copy->stored.resize(stored.size());
    for (const MediumFileRegistration& listed : sheetFiles)
        if (listed.listed()) copy->sheetFiles.emplace_back(listed.file());
    return copy;
}

std::optional<FileIdentity> CdImage::openedFileIdentity() const {
    if (!sheetFiles.empty() && sheetFiles.front().listed()) return sheetFiles.front().file().identity;
    return DiskImage::openedFileIdentity();
}

void CdImage::listSheet(int sheetFd, const std::string& sheetPath, const std::vector<std::string>& namedFiles) {
    const std::string medium = absolutePath(sheetPath);
    readFor(medium);
    sheetFiles.push_back(MediumFileRegistration::ofDescriptor(sheetFd, MediumFileRole::Medium, medium));
    for (const std::string& path : namedFiles) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;  // a file the sheet names but nobody reads
        sheetFiles.push_back(MediumFileRegistration::ofDescriptor(fd, MediumFileRole::ReadByMedium, medium));
        ::close(fd);
    }
}

bool CdImage::openTrack(const char* path, CdTrackMode trackMode, uint64_t firstSector, uint64_t sectorCount,
                        std::string& problem) {
    problem.clear();
    if (openFile(path) != 0) return false;
    mode = trackMode;
    layout = sectorLayoutOf(mode);
    const uint64_t fileSize = totalSize;
    totalSize = 0;  // nothing reads until the track is known
    if (firstSector >= (fileSize + layout.sectorBytes - 1) / layout.sectorBytes) {
        problem = "ends before the track begins";
        return false;
    }
    trackStart = firstSector * layout.sectorBytes;
    const uint64_t storedBytes = fileSize - trackStart;
    wholeSectors = storedBytes / layout.sectorBytes;
    sectors = wholeSectors + (storedBytes % layout.sectorBytes != 0 ? 1 : 0);
    if (sectorCount != 0 && sectorCount < sectors) {
        sectors = sectorCount;
        wholeSectors = std::min(wholeSectors, sectors);
    }
    stored.resize(size_t(MostSectorsPerRead) * layout.sectorBytes);
    bool recognised = false;
    firstAddress = firstSector + AddressOfLbaZero;
    // Sectors stored without a header have nothing to tell them by but the first one's missing sync.
    const uint64_t looked = std::min(wholeSectors, layout.headerMode != 0 ? SectorsToRecogniseMode : 1);
    for (uint64_t sector = 0; sector < looked && !recognised; ++sector) {
        if (readFully(handle, stored.data(), layout.sectorBytes, storedOffset(sector)) != ssize_t(layout.sectorBytes))
            break;
        uint64_t address = 0;
        recognised = sectorFitsMode(stored.data());
        if (recognised && layout.headerMode != 0 && headerAddress(stored.data(), address) && address >= sector)
            firstAddress = address - sector;
    }
    if (!recognised) {
        problem = "does not hold sectors of that mode";
        return false;
    }
    totalSize = sectors * UserDataBytes;
    cachedBlock = NoBlock;
    return true;
}

// Tells the mode apart, not the sector's soundness: sync and mode byte of a raw sector, the
// subheader of a mode-2 sector, and no sync before the data of a sector stored without one.
bool CdImage::sectorFitsMode(const uint8_t* sector) const {
    switch (mode) {
    case CdTrackMode::Mode1Cooked: return !hasSync(sector);
    case CdTrackMode::Mode2Form1Cooked: return form1Subheader(sector);
    case CdTrackMode::Mode1Raw: return hasSync(sector) && sector[ModeOffset] == layout.headerMode;
    case CdTrackMode::Mode2Form1Raw:
        return hasSync(sector) && sector[ModeOffset] == layout.headerMode &&
               form1Subheader(sector + layout.dataOffset - 8);
    }
    return false;
}

bool CdImage::sectorIsSound(const uint8_t* sector, uint64_t index) const {
    if (mode == CdTrackMode::Mode1Cooked) return true;
    if (!sectorFitsMode(sector)) return false;
    if (layout.headerMode == 0) return true;
    uint64_t address = 0;
    return headerAddress(sector, address) && address == firstAddress + index;
}

ssize_t CdImage::readMedium(void* out, size_t bytes, uint64_t offset) {
    auto* target = static_cast<uint8_t*>(out);
    size_t done = 0;
    while (done < bytes) {
        const uint64_t at = offset + done;
        const uint64_t first = at / UserDataBytes;
        if (first >= sectors) break;
        const uint64_t wanted = (at % UserDataBytes + (bytes - done) + UserDataBytes - 1) / UserDataBytes;
        const uint64_t count = std::min({sectors - first, wanted, MostSectorsPerRead});
        const ssize_t got = readFully(handle, stored.data(), size_t(count * layout.sectorBytes), storedOffset(first));
        if (got < 0) return done > 0 ? ssize_t(done) : -1;
        const uint64_t complete = uint64_t(got) / layout.sectorBytes;
        for (uint64_t k = 0; k < count && done < bytes; ++k) {
            if (k >= complete && first + k < wholeSectors) return ssize_t(done);  // the file shrank
            const uint8_t* sector = stored.data() + k * layout.sectorBytes;
            if (k >= complete || !sectorIsSound(sector, first + k)) {
                if (done > 0) return ssize_t(done);
                errno = EIO;
                return -1;
            }
            const uint64_t inSector = (offset + done) % UserDataBytes;
            const size_t chunk = size_t(std::min<uint64_t>(UserDataBytes - inSector, bytes - done));
            std::memcpy(target + done, sector + layout.dataOffset + inSector, chunk);
            done += chunk;
        }
    }
    return ssize_t(done);
}

ssize_t CdImage::copyMediumTo(int outFd, uint64_t offset, size_t bytes) {
    if (mode != CdTrackMode::Mode1Cooked) {
        errno = EINVAL;
        return -1;
    }
    if (offset >= totalSize) return 0;
    loff_t from = loff_t(trackStart + offset);
    return ::copy_file_range(handle, &from, outFd, nullptr, size_t(std::min<uint64_t>(bytes, totalSize - offset)), 0);
}

bool rawCdModeOf(const uint8_t* head, size_t headBytes, uint64_t fileSize, CdTrackMode& mode) {
    const uint32_t rawBytes = sectorLayoutOf(CdTrackMode::Mode1Raw).sectorBytes;
    if (headBytes <= ModeOffset || !hasSync(head)) return false;
    if (fileSize >= 2 * uint64_t(rawBytes) && (headBytes < rawBytes + sizeof SyncPattern || !hasSync(head + rawBytes)))
        return false;
    if (head[ModeOffset] == 1) {
        mode = CdTrackMode::Mode1Raw;
        return true;
    }
    if (head[ModeOffset] == 2) {
        mode = CdTrackMode::Mode2Form1Raw;
        return true;
    }
    return false;
}

std::unique_ptr<DiskImage> openImageFile(const std::string& path, std::string& problem) {
    problem.clear();
    auto plain = std::make_unique<DiskImage>(0);
    if (plain->openFile(path.c_str()) != 0) return nullptr;
    if (!plain->isRegularFile()) return plain;
    const uint64_t size = plain->size();
    std::vector<uint8_t> head(size_t(std::min(size, MostSheetBytes)));
    const ssize_t got = readFully(plain->handle, head.data(), head.size(), 0);
    if (got < 0) return plain;  // the reads that follow meet the same error and note it
    head.resize(size_t(got));
    if (size <= MostSheetBytes) {
        const std::string text(head.begin(), head.end());
        const CdSheetKind kind = cdSheetKindOf(text);
        if (kind != CdSheetKind::None) {
            std::unique_ptr<CdImage> track = openSheetTrack(path, kind, text, problem);
            if (track) track->listSheet(plain->handle, path, namedFilesOf(path, kind, text));
            return track;
        }
    }
    CdTrackMode mode = CdTrackMode::Mode1Raw;
    if (!rawCdModeOf(head.data(), head.size(), size, mode)) return plain;
    auto cd = std::make_unique<CdImage>();
    std::string ignored;
    if (cd->openTrack(path.c_str(), mode, 0, 0, ignored)) return cd;
    return plain;
}

}  // namespace zeth
