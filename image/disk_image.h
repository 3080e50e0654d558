// SPDX-License-Identifier: MIT
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/byte_range_set.h"
#include "image/file_image_base.h"
#include "image/medium_files.h"
#include "image/udisks_drive.h"

namespace zeth {

enum DriveKind { DriveFloppy = 0, DriveFixed = 1, DriveCdRom = 2, DriveRemovable = 3, DriveRemote = 4 };

// One drive of this computer, as the drive tree lists it.
struct DriveInfo {
    int index = 0;          // position in the enumeration order
    std::string root;       // device path, for example /dev/sdb
    int driveType = 0;      // the kind the system reports (same value as `kind` here)
    DriveKind kind = DriveFixed;
    std::string label;      // the path and what the system says of the drive: "/dev/sdb (SanDisk SDCFH-004G, 3.73 GBytes)"
};

// The byte source over a whole sampler disk: an image file or a block device, always
// opened read-only, read in fixed blocks through a one-block cache. A block that cannot be
// read (2048 bytes of a file, one track of a drive) is noted in unreadableRanges().
class DiskImage : public FileImageBase {
public:
    // Block indexes are 64-bit so that sources beyond 8 TiB never alias a low block.
    static constexpr uint64_t NoBlock = ~uint64_t(0);
    static constexpr uint32_t FileBlockSize = 2048;
    static constexpr uint32_t MaxTrackBytes = 64512;

    explicit DiskImage(int writable = 0);
    ~DiskImage() override;
    DiskImage(const DiskImage&) = delete;
    DiskImage& operator=(const DiskImage&) = delete;

    void reset();
    int openFile(const char* path);
    // Opens a block device (or any file standing in for one) and sizes the cache to one
    // track of its geometry. A device this user may not open is asked of the system's disk
    // service (udisks2) instead, read-only; what it answered is kept in udisksAnswer().
    int openDrive(const char* devicePath, Authorisation authorisation = Authorisation::Silent);
    // Takes `fd`, a drive opened already (by the disk service, say), as the medium `devicePath`,
    // read like one opened here; it is closed with this image, also when this fails.
    int openDriveDescriptor(int fd, const std::string& devicePath);
    // A second, independent reader of the medium `other` has open (a thread reads through
    // it), without opening the path again: a drive opened through the disk service cannot be.
    int openDuplicate(const DiskImage& other);
    // The same as a new source of this one's kind (a CD image presents its sectors' data again);
    // null when the descriptor cannot be duplicated.
    virtual std::unique_ptr<DiskImage> duplicate() const;

    uint64_t tell() override { return position; }
    uint64_t seek(uint64_t offset, int origin) override;
    uint64_t size() override { return totalSize; }
    unsigned read(void* buffer, unsigned count, unsigned elementSize) override;
    uint64_t setPosition(uint64_t newPosition) override { return position = newPosition; }
    // An unreadable block costs its own bytes only: they read as 0 and the copy goes on
    // behind it. Leaves the position at the end of the range.
    void readRange(uint64_t offset, uint8_t* out, uint64_t count) override;

    // Every block that failed to read since the medium was opened (or since the last
    // forgetUnreadableRanges), in byte offsets of the medium; a disk, an archive volume and
    // every file on them report through the image they read from.
    const std::vector<ByteRange>& unreadableRanges() const override { return unreadable.ranges(); }
    uint64_t unreadableBytes() const override { return unreadable.totalBytes(); }
    void forgetUnreadableRanges() { unreadable.clear(); }
    bool mediumGone() const override { return gone; }

    uint32_t getBlockSize() const { return blockSize; }
    // True for an image file (as opposed to a block device).
    bool isRegularFile() const { return regularFile; }
    // Lists the open file as read for the medium `medium` (a CD sheet that names it), no longer
    // as a medium of its own.
    void readFor(const std::string& medium);
    // The identity of the file or drive this source was opened as (a CD track named by a sheet:
    // the sheet's); none while nothing is open.
    virtual std::optional<FileIdentity> openedFileIdentity() const;
    // What the disk service answered the last openDrive that was refused by the system;
    // Unavailable when it was not asked (or is not there).
    const UdisksOpening& udisksAnswer() const { return udisks; }

    // Copies up to `bytes` of the medium from `offset` into `outFd` at its current position
    // with the kernel's in-file copy, without passing through this process; the result and
    // errno are those of copy_file_range.
    virtual ssize_t copyMediumTo(int outFd, uint64_t offset, size_t bytes);

    int handle = -1;
    uint64_t position = 0;
    uint64_t cachedBlock = NoBlock;
    uint32_t blockSize = FileBlockSize;
    uint64_t totalSize = 0;
    unsigned char* blockBuffer = nullptr;

protected:
    // The one place bytes come from the medium (pread); tests stand in a failing medium here.
    virtual ssize_t readMedium(void* out, size_t bytes, uint64_t offset);

private:
    uint64_t readBytes(unsigned char* out, uint64_t wanted);
    bool loadBlock(uint64_t block);
    uint64_t readWholeBlocks(unsigned char* out, uint64_t bytes);
    // Takes the open drive `handle` as the medium: its size and one track of cache.
    int adoptDrive(const struct stat& info);
    int openThroughDiskService(const char* devicePath, Authorisation authorisation, struct stat& info);
    void allocateBlockBuffer(uint32_t bytes);
    void freeBlockBuffer();
    // After a read that failed with `error` or ended before the medium's end: notes the
    // medium gone when the drive or its medium is no longer there.
    void noteFailedRead(int error);

    // Lists the open `handle` as the medium's file.
    void listOpenFile(MediumFileRole role, const std::string& medium);

    bool regularFile = false;
    bool gone = false;
    MediumFileRegistration reading;
    ByteRangeSet unreadable;
    UdisksOpening udisks;
};

// Why a path cannot be opened as an image file or drive, in the system's words ("No such file
// or directory"): only regular files and block devices can be.
std::string openFailureReason(const std::string& path);

// Where enumerateDrives looks; tests point it at a fake tree.
struct DriveSystemPaths {
    std::string sysBlock = "/sys/block";
    std::string devPrefix = "/dev/";
};

// Lists the drives under `paths.sysBlock`, each labelled by driveLabel from its sysfs entry.
void enumerateDrives(std::vector<DriveInfo>& list, const DriveSystemPaths& paths = DriveSystemPaths());

// True for a block device name that can be a drive; loop devices, RAM disks and device-mapper
// volumes are views of other storage.
bool isDriveName(const std::string& name);

// "/dev/sdb (SanDisk SDCFH-004G, 3.73 GBytes)": the root, then the maker and model where the
// system names them, then the medium's size, or for an empty drive what is missing
// ("/dev/sr0 (CD-ROM, no disc)"). `bytes` is 0 for a drive without a medium.
std::string driveLabel(const std::string& root, DriveKind kind, const std::string& makerAndModel, uint64_t bytes);

// Cache block size for a device track: sectors per track (63 where the driver reports
// none) times the logical sector size, capped at 64512.
uint32_t trackBlockSize(unsigned sectorsPerTrack, unsigned bytesPerSector);

}  // namespace zeth
