#include "browse/opened_medium.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "archive/tovra_volume.h"
#include "browse/archive_node.h"
#include "browse/damage_notice.h"
#include "disk/disk.h"
#include "disk/floppy.h"
#include "image/disk_image.h"
#include "image/unexpected_error.h"

namespace zeth {

OpenedMedium::OpenedMedium() = default;

OpenedMedium::~OpenedMedium() {
    node.reset();  // the nodes point into the elements
}

YamahaAxkElement& OpenedMedium::outlineElement() {
    if (disk) return *disk;
    return *archive;
}

FileImageBase* OpenedMedium::source() {
    if (disk) return disk->source();
    return archive ? archive->source() : nullptr;
}

bool isBlockDevice(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode);
}

namespace {

// Why the byte source refused the path: it opens only regular files and block devices.
std::string openFailureReason(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::strerror(errno);
    if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) return "not a file or a drive";
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    return "its size could not be read";
}

// A drive's node is labelled with the drive's name (its path, or the label the drive list
// gave it), two spaces and the disk's name; an image file's with the file's name.
std::unique_ptr<BrowseNode> diskNode(YamahaAxkDisk& disk, const std::string& path, bool drive) {
    auto node = BrowseNode::makeElement(&disk);
    node->inTree = true;
    if (drive) {
        node->label = path + "  " + disk.name();
        node->imageIndex = node->selectedImageIndex = ImageFixedDisk;
        node->bold = true;
    } else {
        node->label = fileNamePart(path);
        node->imageIndex = node->selectedImageIndex = ImageFile;
    }
    return node;
}

// Opens `disk` on the image file or drive; false with the reason in `error` when it cannot
// be opened.
bool openOn(YamahaAxkDisk& disk, const std::string& path, bool drive, std::string& error) {
    const int opened = drive ? disk.openDrive(path.c_str()) : disk.openImage(path.c_str());
    if (opened != 0) error = couldNotOpenMessage(path);
    return opened == 0;
}

// The sampler disk on the image file or drive: a partitioned sampler disk, else a DOS floppy
// holding sampler files; null when it is neither (`error` empty) or cannot be opened.
std::unique_ptr<YamahaAxkDisk> openSamplerDisk(const std::string& path, bool drive, std::string& error) {
    auto disk = std::make_unique<YamahaAxkDisk>();
    if (!openOn(*disk, path, drive, error)) return nullptr;
    if (disk->isValid()) return disk;
    disk.reset();  // closes the medium before it is opened again
    auto floppy = std::make_unique<YamahaAxkFloppyDisk>(fileNamePart(path));
    if (!openOn(*floppy, path, drive, error)) return nullptr;
    if (floppy->isValid()) return floppy;
    return nullptr;
}

std::string notADiskMessage(const std::string& path) {
    return "File '" + path + "' is not a valid Yamaha disk image";
}

}  // namespace

std::string couldNotOpenMessage(const std::string& path) {
    return "Could not open file '" + path + "': " + openFailureReason(path);
}

OpenResult openDiskMedium(const std::string& path) {
    OpenResult result;
    const bool drive = isBlockDevice(path);
    std::unique_ptr<YamahaAxkDisk> disk = openSamplerDisk(path, drive, result.error);
    if (!disk) {
        if (result.error.empty()) result.error = notADiskMessage(path);
        return result;
    }
    result.medium = std::make_unique<OpenedMedium>();
    result.medium->path = path;
    result.medium->disk = std::move(disk);
    result.medium->node = diskNode(*result.medium->disk, path, drive);
    noteDamage(*result.medium->node);  // a truncated image says so at once
    return result;
}

OpenResult openArchiveMedium(const std::string& path) {
    OpenResult result;
    auto archive = std::make_unique<YamahaAxkTovraVolume>();
    if (archive->open(path.c_str()) != 0) {
        result.error = couldNotOpenMessage(path);
        return result;
    }
    if (!archive->isValid()) {
        result.error = notAnArchiveMessage(path);
        return result;
    }
    auto medium = std::make_unique<OpenedMedium>();
    medium->path = path;
    medium->archive = std::move(archive);
    if (!readsIntact([&] { medium->node = makeArchiveNode(*medium->archive, path); })) {
        result.error = archiveDamagedMessage(path);
        return result;
    }
    result.medium = std::move(medium);
    return result;
}

bool isVolumeArchive(const std::string& path) {
    YamahaAxkTovraVolume archive;
    return archive.open(path.c_str()) == 0 && archive.isValid();
}

OpenResult openMedium(const std::string& path) {
    OpenResult result = openDiskMedium(path);
    if (result.medium || result.error != notADiskMessage(path)) return result;
    // Not a sampler disk (the disk is closed again): perhaps an archive.
    OpenResult archive = openArchiveMedium(path);
    if (archive.medium) return archive;
    return result;
}

DriveNode makeDriveNode(const DriveInfo& drive) {
    DriveNode made;
    const NodeImage picture = NodeImage(ImageFloppy + drive.kind);
    const std::string& driveName = drive.label.empty() ? drive.root : drive.label;
    std::string openError;
    if (std::unique_ptr<YamahaAxkDisk> disk = openSamplerDisk(drive.root, true, openError)) {
        made.medium = std::make_unique<OpenedMedium>();
        made.medium->path = drive.root;
        made.medium->disk = std::move(disk);
        made.node = diskNode(*made.medium->disk, driveName, true);
        made.node->imageIndex = made.node->selectedImageIndex = picture;
        return made;
    }
    made.node = BrowseNode::makePlain(driveName, picture, picture);
    made.node->inTree = true;
    made.node->grey = true;
    int fd = ::open(drive.root.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
    } else if (errno == EACCES || errno == EPERM) {
        made.node->problem = "You may not read " + drive.root +
                             ". Ask for membership of the 'disk' group (then log in again), "
                             "or run the program with the rights to read drives.";
    } else {
        made.node->problem = "Could not open " + drive.root + ": " + std::strerror(errno);
    }
    return made;
}

}  // namespace zeth
