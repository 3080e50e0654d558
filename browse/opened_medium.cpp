// SPDX-License-Identifier: MIT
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
#include "image/cd_image.h"
#include "image/disk_image.h"
#include "image/save_range.h"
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

std::optional<FileIdentity> OpenedMedium::fileIdentity() const {
    const DiskImage* image = disk ? disk->image.get() : archive ? archive->archive.get() : nullptr;
    return image ? image->openedFileIdentity() : std::nullopt;
}

std::string saveDiskImageTitle(YamahaAxkDisk& disk) {
    if (dynamic_cast<CdImage*>(disk.source())) return "Save disk image as a plain image (2048-byte sectors)...";
    return "Save disk image...";
}

int saveDiskInto(YamahaAxkDisk& disk, StagedOutput& output, std::atomic<double>* progress, std::atomic<char>* cancel,
                 bool verbose) {
    if (!disk.isValid()) raiseUnexpectedError();
    return saveRange(*disk.image, output, 0, disk.image->size(), progress, cancel, verbose);
}

bool isBlockDevice(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode);
}

namespace {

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
// be opened, and what the disk service answered in `service` for a drive this user may not
// open directly.
bool openOn(YamahaAxkDisk& disk, const std::string& path, bool drive, Authorisation authorisation,
            std::string& error, UdisksAnswer& service) {
    if (!drive) {
        std::string problem;
        if (disk.openSource(openImageFile(path, problem)) == 0) return true;
        error = problem.empty() ? couldNotOpenMessage(path) : problem;
        return false;
    }
    const int opened = disk.openDrive(path.c_str(), authorisation);
    service = disk.image->udisksAnswer().answer;
    if (opened == 0) return true;
    error = diskServiceProblem(path, disk.image->udisksAnswer(), authorisation);
    if (error.empty()) error = couldNotOpenMessage(path);
    return false;
}

// The sampler disk on the medium `disk` has open: a partitioned sampler disk, else a DOS
// floppy holding sampler files; null when it is neither (`error` empty). The medium is opened
// once: the floppy reads through a copy of the first descriptor, so that a drive opened after
// a password prompt is not asked for again.
std::unique_ptr<YamahaAxkDisk> samplerDiskOn(std::unique_ptr<YamahaAxkDisk> disk, const std::string& path,
                                             std::string& error) {
    if (disk->isValid()) return disk;
    auto floppy = std::make_unique<YamahaAxkFloppyDisk>(fileNamePart(path));
    const bool reopened = floppy->openSameMedium(*disk) == 0;
    disk.reset();
    if (!reopened) {
        error = couldNotOpenMessage(path);
        return nullptr;
    }
    if (floppy->isValid()) return floppy;
    return nullptr;
}

// The sampler disk on the image file or drive; null when there is none (`error` empty) or the
// medium cannot be opened.
std::unique_ptr<YamahaAxkDisk> openSamplerDisk(const std::string& path, bool drive, Authorisation authorisation,
                                               std::string& error, UdisksAnswer& service) {
    auto disk = std::make_unique<YamahaAxkDisk>();
    if (!openOn(*disk, path, drive, authorisation, error, service)) return nullptr;
    return samplerDiskOn(std::move(disk), path, error);
}

// A drive's node for the sampler disk on it, pictured as the kind of drive it is.
DriveNode driveDiskNode(const DriveInfo& drive, std::unique_ptr<YamahaAxkDisk> disk) {
    DriveNode made;
    made.medium = std::make_unique<OpenedMedium>();
    made.medium->path = drive.root;
    made.medium->disk = std::move(disk);
    made.node = diskNode(*made.medium->disk, drive.label.empty() ? drive.root : drive.label, true);
    made.node->imageIndex = made.node->selectedImageIndex = NodeImage(ImageFloppy + drive.kind);
    return made;
}

// The grey heading of a drive that holds no sampler disk, or cannot be opened.
DriveNode greyDriveNode(const DriveInfo& drive) {
    DriveNode made;
    const NodeImage picture = NodeImage(ImageFloppy + drive.kind);
    made.node = BrowseNode::makePlain(drive.label.empty() ? drive.root : drive.label, picture, picture);
    made.node->inTree = true;
    made.node->grey = true;
    return made;
}

// Why a drive without a sampler disk cannot be browsed when the disk service was not asked
// (or is not there); empty when it opens.
std::string directOpenProblem(const std::string& root) {
    int fd = ::open(root.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
        return "";
    }
    if (errno == EACCES || errno == EPERM)
        return "You may not read " + root +
               ". Ask for membership of the 'disk' group (then log in again), "
               "or run the program with the rights to read drives.";
    return "Could not open " + root + ": " + std::strerror(errno);
}

std::string notADiskMessage(const std::string& path) {
    return "File '" + path + "' is not a valid Yamaha disk image";
}

}  // namespace

std::string diskServiceProblem(const std::string& path, const UdisksOpening& answer, Authorisation authorisation) {
    const std::string reading = "Reading '" + path + "' ";
    switch (answer.answer) {
    case UdisksAnswer::NeedsAuthorisation:
        if (authorisation == Authorisation::Silent)
            return reading + "needs authorisation: select or open the drive, and the desktop asks for it.";
        return reading + "needs authorisation, and no authentication agent is running to ask for it. "
                         "Start one (in a terminal: pkttyagent --fallback &) and try again, or ask for "
                         "membership of the 'disk' group (then log in again).";
    case UdisksAnswer::Cancelled: return reading + "was not authorised: the password prompt was cancelled.";
    case UdisksAnswer::Refused:
        return reading + "was refused by the system's policy (udisks: " + answer.message +
               "). Ask for membership of the 'disk' group (then log in again), or run the program with the "
               "rights to read drives.";
    case UdisksAnswer::Failed: return "Could not open file '" + path + "' through udisks: " + answer.message;
    default: return "";
    }
}

std::string couldNotOpenMessage(const std::string& path) {
    return "Could not open file '" + path + "': " + openFailureReason(path);
}

namespace {

// The sampler disk at `path`; none, with `error` left empty, when the file holds no sampler disk.
std::unique_ptr<OpenedMedium> openDiskIfThere(const std::string& path, Authorisation authorisation, std::string& error) {
    const bool drive = isBlockDevice(path);
    UdisksAnswer service = UdisksAnswer::Unavailable;
    std::unique_ptr<YamahaAxkDisk> disk = openSamplerDisk(path, drive, authorisation, error, service);
    if (!disk) return nullptr;
    auto medium = std::make_unique<OpenedMedium>();
    medium->path = absolutePath(path);
    medium->disk = std::move(disk);
    medium->node = diskNode(*medium->disk, path, drive);
    return medium;
}

}  // namespace

MediumOutcome openDiskMedium(const std::string& path, Authorisation authorisation) {
    std::string error;
    std::unique_ptr<OpenedMedium> medium = openDiskIfThere(path, authorisation, error);
    if (medium) return MediumOutcome(std::move(medium));
    return BrowseResult::failed(error.empty() ? notADiskMessage(path) : error);
}

MediumOutcome openArchiveMedium(const std::string& path) {
    auto archive = std::make_unique<YamahaAxkTovraVolume>();
    if (archive->open(path.c_str()) != 0) return BrowseResult::failed(couldNotOpenMessage(path));
    if (!archive->isValid()) return BrowseResult::failed(notAnArchiveMessage(path));
    auto medium = std::make_unique<OpenedMedium>();
    medium->path = absolutePath(path);
    medium->archive = std::move(archive);
    if (!readsIntact([&] { medium->node = makeArchiveNode(*medium->archive, path); }))
        return BrowseResult::damaged(archiveDamagedMessage(path));
    return MediumOutcome(std::move(medium));
}

bool isVolumeArchive(const std::string& path) {
    YamahaAxkTovraVolume archive;
    return archive.open(path.c_str()) == 0 && archive.isValid();
}

MediumOutcome openMedium(const std::string& path, Authorisation authorisation) {
    std::string error;
    std::unique_ptr<OpenedMedium> disk = openDiskIfThere(path, authorisation, error);
    if (disk) return MediumOutcome(std::move(disk));
    if (!error.empty()) return BrowseResult::failed(error);
    // Not a sampler disk (the disk is closed again): perhaps an archive.
    MediumOutcome archive = openArchiveMedium(path);
    // A file that carries the archive's marker is an archive, damaged or not: say why it is unreadable.
    if (archive.value || isVolumeArchive(path)) return archive;
    return BrowseResult::failed(notADiskMessage(path));
}

MediumReopening::MediumReopening(Kind kind, std::string path, std::unique_ptr<DiskImage> source)
    : kind(kind), path(std::move(path)), source(std::move(source)) {}

MediumReopening::~MediumReopening() = default;

std::unique_ptr<MediumReopening> MediumReopening::of(OpenedMedium& medium) {
    const DiskImage* shared = medium.disk ? medium.disk->image.get() : medium.archive ? medium.archive->archive.get() : nullptr;
    std::unique_ptr<DiskImage> copy = shared ? shared->duplicate() : nullptr;
    if (!copy) return nullptr;
    const Kind kind = medium.archive ? Kind::Archive : medium.disk->asFloppy() ? Kind::Floppy : Kind::Disk;
    return std::unique_ptr<MediumReopening>(new MediumReopening(kind, medium.path, std::move(copy)));
}

MediumOutcome MediumReopening::open() {
    auto medium = std::make_unique<OpenedMedium>();
    medium->path = path;
    if (kind == Kind::Archive) {
        medium->archive = std::make_unique<YamahaAxkTovraVolume>();
        if (medium->archive->openSource(std::move(source)) != 0 || !medium->archive->isValid())
            return BrowseResult::failed(notAnArchiveMessage(path));
        if (!readsIntact([&] { medium->node = makeArchiveNode(*medium->archive, path); }))
            return BrowseResult::damaged(archiveDamagedMessage(path));
    } else {
        medium->disk = kind == Kind::Floppy ? std::make_unique<YamahaAxkFloppyDisk>(fileNamePart(path))
                                            : std::make_unique<YamahaAxkDisk>();
        if (medium->disk->openSource(std::move(source)) != 0 || !medium->disk->isValid())
            return BrowseResult::failed(notADiskMessage(path));
        medium->node = diskNode(*medium->disk, path, isBlockDevice(path));
    }
    return MediumOutcome(std::move(medium));
}

DriveNode makeDriveNode(const DriveInfo& drive, Authorisation authorisation) {
    std::string openError;
    UdisksAnswer service = UdisksAnswer::Unavailable;
    if (std::unique_ptr<YamahaAxkDisk> disk = openSamplerDisk(drive.root, true, authorisation, openError, service))
        return driveDiskNode(drive, std::move(disk));
    DriveNode made = greyDriveNode(drive);
    if (service == UdisksAnswer::NeedsAuthorisation && authorisation == Authorisation::Silent) {
        // Not grey: the person can still get at it, by asking.
        made.needsAuthorisation = true;
        made.node->grey = false;
        made.node->label += "  needs authorisation";
        made.node->problem = openError;
    } else if (service != UdisksAnswer::Unavailable && service != UdisksAnswer::Opened) {
        made.node->problem = openError;
    } else {
        made.node->problem = directOpenProblem(drive.root);
    }
    return made;
}

DriveNode makeDriveNodeOn(const DriveInfo& drive, int fd) {
    auto image = std::make_unique<DiskImage>(0);
    const bool opened = image->openDriveDescriptor(fd, drive.root) == 0;
    auto disk = std::make_unique<YamahaAxkDisk>();
    std::string error;
    if (opened && disk->openSource(std::move(image)) == 0)
        if ((disk = samplerDiskOn(std::move(disk), drive.root, error))) return driveDiskNode(drive, std::move(disk));
    DriveNode made = greyDriveNode(drive);
    made.node->problem = opened ? error : couldNotOpenMessage(drive.root);
    return made;
}

}  // namespace zeth
