// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "image/disk_image.h"
#include "image/size_text.h"

namespace zeth {

namespace {

constexpr uint64_t SysfsSectorBytes = 512;  // the "size" attribute counts these, whatever the drive's sectors

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The first line of a sysfs attribute without the spaces around it (SCSI pads vendor and
// model to their field widths); empty when it cannot be read.
std::string readAttribute(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    line.erase(line.begin(), std::find_if_not(line.begin(), line.end(), isSpace));
    line.erase(std::find_if_not(line.rbegin(), line.rend(), isSpace).base(), line.end());
    return line;
}

DriveKind driveKind(const std::string& name, const std::filesystem::path& deviceDir) {
    if (startsWith(name, "fd")) return DriveFloppy;
    if (startsWith(name, "sr")) return DriveCdRom;
    if (startsWith(name, "nbd") || startsWith(name, "rbd") || startsWith(name, "drbd")) return DriveRemote;
    if (readAttribute(deviceDir / "removable") == "1") return DriveRemovable;
    return DriveFixed;
}

bool hasRemovableMedia(DriveKind kind) {
    return kind == DriveFloppy || kind == DriveCdRom || kind == DriveRemovable;
}

// Bytes of the medium in the drive; 0 when there is none (or sysfs does not say).
uint64_t mediumBytes(const std::filesystem::path& deviceDir) {
    const std::string sectors = readAttribute(deviceDir / "size");
    uint64_t count = 0;
    for (unsigned char digit : sectors) {
        if (!std::isdigit(digit) || count > (UINT64_MAX / SysfsSectorBytes - 9) / 10) return 0;
        count = count * 10 + (digit - '0');
    }
    return count * SysfsSectorBytes;
}

// Virtual disks give a bus number ("0x1af4" for virtio) where a real drive names its maker.
bool isName(const std::string& text) {
    if (text.empty()) return false;
    const bool hexNumber = startsWith(text, "0x") && text.size() > 2 &&
                           std::all_of(text.begin() + 2, text.end(), [](unsigned char c) { return std::isxdigit(c); });
    return !hexNumber;
}

// "SanDisk SDCFH-004G": vendor and model as far as sysfs names them, else empty.
std::string makerAndModel(const std::filesystem::path& deviceDir) {
    std::string text;
    for (const char* attribute : {"vendor", "model"}) {
        const std::string part = readAttribute(deviceDir / "device" / attribute);
        if (!isName(part)) continue;
        if (!text.empty()) text += ' ';
        text += part;
    }
    return text;
}

// What a drive is called when sysfs names neither maker nor model.
const char* kindWord(DriveKind kind) {
    switch (kind) {
    case DriveFloppy: return "floppy drive";
    case DriveCdRom: return "CD-ROM";
    case DriveRemovable: return "removable drive";
    case DriveRemote: return "network drive";
    default: return "disk";
    }
}

// An empty drive says what is missing in the word its users use: a disc for CD-ROM drives, a
// disk for floppy drives, a medium for card readers and other removable drives.
const char* noMediumText(DriveKind kind) {
    switch (kind) {
    case DriveCdRom: return "no disc";
    case DriveFloppy: return "no disk";
    default: return "no medium";
    }
}

}  // namespace

bool isDriveName(const std::string& name) {
    // Loop devices, RAM disks and device-mapper volumes are views of other storage, not drives.
    return !name.empty() && !startsWith(name, "loop") && !startsWith(name, "ram") && !startsWith(name, "zram") &&
           !startsWith(name, "dm-");
}

std::string driveLabel(const std::string& root, DriveKind kind, const std::string& maker, uint64_t bytes) {
    // The size says more than a kind word, so the kind word is used only for an empty drive.
    std::string details = maker;
    if (bytes > 0) {
        char size[27];
        formatSize(bytes, size);
        details += (details.empty() ? "" : ", ") + std::string(size);
    } else {
        details += (details.empty() ? kindWord(kind) : "") + std::string(", ") + noMediumText(kind);
    }
    return root + " (" + details + ")";
}

void enumerateDrives(std::vector<DriveInfo>& list, const DriveSystemPaths& paths) {
    list.clear();
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(paths.sysBlock, error), end; !error && it != end;
         it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());

    for (const auto& name : names) {
        if (!isDriveName(name)) continue;
        const std::filesystem::path deviceDir = std::filesystem::path(paths.sysBlock) / name;
        const DriveKind kind = driveKind(name, deviceDir);
        const uint64_t bytes = mediumBytes(deviceDir);
        // A drive whose medium is out (empty card reader, CD tray) is still listed; an empty
        // fixed drive is not worth listing.
        if (!hasRemovableMedia(kind) && bytes == 0) continue;
        DriveInfo drive;
        drive.index = int(list.size());
        drive.root = paths.devPrefix + name;
        drive.driveType = kind;
        drive.kind = kind;
        drive.label = driveLabel(drive.root, kind, makerAndModel(deviceDir), bytes);
        list.push_back(drive);
    }
}

}  // namespace zeth
