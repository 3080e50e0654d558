#include <algorithm>
#include <filesystem>
#include <fstream>

#include "image/disk_image.h"

namespace zeth {

namespace {

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Loop devices, RAM disks and device-mapper volumes are views of other storage, not drives.
bool isVirtualDevice(const std::string& name) {
    return startsWith(name, "loop") || startsWith(name, "ram") || startsWith(name, "zram") ||
           startsWith(name, "dm-");
}

// The first word of a one-line sysfs attribute, empty when it cannot be read.
std::string readAttribute(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string word;
    in >> word;
    return word;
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

// The "size" attribute counts 512-byte sectors; an empty fixed drive is not worth listing.
bool hasMedium(const std::filesystem::path& deviceDir) {
    const std::string sectors = readAttribute(deviceDir / "size");
    return !sectors.empty() && sectors != "0";
}

}  // namespace

void enumerateDrives(std::vector<DriveInfo>& list, const DriveSystemPaths& paths) {
    list.clear();
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(paths.sysBlock, error), end; !error && it != end;
         it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());

    for (const auto& name : names) {
        if (isVirtualDevice(name)) continue;
        const std::filesystem::path deviceDir = std::filesystem::path(paths.sysBlock) / name;
        const DriveKind kind = driveKind(name, deviceDir);
        // A drive whose medium is out (empty card reader, CD tray) is still listed.
        if (!hasRemovableMedia(kind) && !hasMedium(deviceDir)) continue;
        DriveInfo drive;
        drive.index = int(list.size());
        drive.root = paths.devPrefix + name;
        drive.driveType = kind;
        drive.kind = kind;
        drive.label = drive.root;
        list.push_back(drive);
    }
}

}  // namespace zeth
