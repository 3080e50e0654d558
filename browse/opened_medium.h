// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "browse/browse_node.h"
#include "image/medium_files.h"
#include "browse/browse_result.h"
#include "image/udisks_drive.h"

namespace zeth {

class DiskImage;
class StagedOutput;
class YamahaAxkDisk;
class YamahaAxkElement;
class YamahaAxkTovraVolume;
struct DriveInfo;

// A medium opened by path: a sampler disk (image file or drive) or a volume archive, with the
// browsing node the window shows for it. It owns the elements; the nodes point into them.
class OpenedMedium {
public:
    OpenedMedium();
    ~OpenedMedium();
    OpenedMedium(const OpenedMedium&) = delete;
    OpenedMedium& operator=(const OpenedMedium&) = delete;

    std::string path;  // absolute, from the moment it was opened
    std::unique_ptr<YamahaAxkDisk> disk;            // a sampler disk, or
    std::unique_ptr<YamahaAxkTovraVolume> archive;  // an archive's volume
    std::unique_ptr<BrowseNode> node;               // the medium's own node; paths start below it

    // What the outline prints: the disk, or the archive's volume.
    YamahaAxkElement& outlineElement();
    // The byte source of the medium, whose unreadable blocks a command reports.
    class FileImageBase* source();
    // The file or drive it was opened as (a CD image's sheet), by identity; none once closed.
    std::optional<FileIdentity> fileIdentity() const;
};

// An open: the medium, or a failure saying why not (`Damaged` for an archive that cannot be
// read at all, `Failed` for a file that cannot be opened or holds no medium).
using MediumOutcome = Outcome<std::unique_ptr<OpenedMedium>>;

// The title of the dialog that saves `disk` to an image file; a CD image's disk is saved as the
// plain image of its sectors' data, which the title says.
std::string saveDiskImageTitle(YamahaAxkDisk& disk);

// Copies the whole of `disk` (a drive or an image file; a CD image's track as the plain image of
// its sectors' data) into `output`, opened already, as saveRange does (image/save_range.h): 0
// when whole, 1 with errno set otherwise, a refusal's sentence in output.problem(). A disk that
// is not valid raises the unexpected error.
int saveDiskInto(YamahaAxkDisk& disk, StagedOutput& output, std::atomic<double>* progress, std::atomic<char>* cancel,
                 bool verbose);

// A drive (block device) rather than an image or archive file.
bool isBlockDevice(const std::string& path);

// Why the disk service did not open a drive this user may not open directly, in a sentence
// that says what to do; empty when the service was not there to ask (or opened it).
std::string diskServiceProblem(const std::string& path, const UdisksOpening& answer, Authorisation authorisation);

// "Could not open file '<path>': <reason>", the reason taken from the system.
std::string couldNotOpenMessage(const std::string& path);

// A sampler disk from an image file or a drive; its node is labelled with the file's name,
// or for a drive with its path, two spaces and the disk's name. A drive this user may not
// open is asked of the disk service, which may show the desktop's password prompt if
// `authorisation` allows it.
MediumOutcome openDiskMedium(const std::string& path, Authorisation authorisation = Authorisation::Silent);
// A volume archive; its node is the archive file's node. Reads the archive whole; one that
// cannot be read at all gives no medium and says so.
MediumOutcome openArchiveMedium(const std::string& path);
// True when the file is a volume archive (only its marker is read).
bool isVolumeArchive(const std::string& path);

// Either, recognised by its content: a sampler disk by its header, else an archive by its
// marker; "File '<path>' is not a valid Yamaha disk image" when it is neither.
MediumOutcome openMedium(const std::string& path, Authorisation authorisation = Authorisation::Silent);

// An opened medium opened a second time, for a thread of its own (the elements of a medium are
// read through one byte source and are not shared between threads). Made on the thread that owns
// the medium: its byte source is duplicated (DiskImage::duplicate, which a drive opened through
// the disk service allows too), nothing is read. open() then reads the medium anew on whichever
// one thread uses it, as the same kind: a sampler disk, a DOS floppy or a volume archive.
class MediumReopening {
public:
    // Null when the medium's byte source cannot be duplicated.
    static std::unique_ptr<MediumReopening> of(OpenedMedium& medium);
    ~MediumReopening();
    MediumReopening(const MediumReopening&) = delete;
    MediumReopening& operator=(const MediumReopening&) = delete;

    // Once: the medium, its node labelled as when first opened, or a failure saying why not (the
    // medium no longer holds what it held).
    MediumOutcome open();

private:
    enum class Kind { Disk, Floppy, Archive };
    MediumReopening(Kind kind, std::string path, std::unique_ptr<DiskImage> source);

    Kind kind;
    std::string path;
    std::unique_ptr<DiskImage> source;
};

// The node of one drive of the computer: a disk node when it holds a sampler disk (bold,
// its disk kept in `medium`), else a grey heading whose `problem` says why it cannot be
// browsed when the drive could not be opened at all. A drive the disk service would open
// after a password prompt, when `authorisation` allowed none, is labelled "<drive>  needs
// authorisation" and not grey.
struct DriveNode {
    std::unique_ptr<BrowseNode> node;
    std::unique_ptr<OpenedMedium> medium;  // null for a drive without a sampler disk
    bool needsAuthorisation = false;
};
DriveNode makeDriveNode(const DriveInfo& drive, Authorisation authorisation = Authorisation::Silent);
// The same, for a drive opened already: `fd` (which it takes, closed on failure too) is read
// as the drive, and nobody is asked.
DriveNode makeDriveNodeOn(const DriveInfo& drive, int fd);

}  // namespace zeth
