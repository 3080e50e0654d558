// SPDX-License-Identifier: MIT
#include "image/disk_image.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <cstdlib>
#include <cstring>
#include <new>

namespace zeth {

namespace {

constexpr unsigned DefaultSectorsPerTrack = 63;
constexpr unsigned DefaultBytesPerSector = 512;

// Media are only ever read. Only regular files and block devices qualify: a directory,
// pipe or terminal has no fixed size. O_NONBLOCK keeps the open of a FIFO from hanging.
int openReadOnly(const char* path, struct stat& info) {
    if (!path) return -1;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    if (::fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISBLK(info.st_mode))) {
        ::close(fd);
        errno = ENOTBLK;  // not a refusal of access: the disk service is no help here
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool mediumSize(int fd, const struct stat& info, uint64_t& size) {
    if (S_ISREG(info.st_mode)) {
        size = uint64_t(info.st_size);
        return true;
    }
    return ::ioctl(fd, BLKGETSIZE64, &size) == 0;
}

unsigned logicalSectorSize(int fd, const struct stat& info) {
    int bytes = 0;
    if (S_ISBLK(info.st_mode) && ::ioctl(fd, BLKSSZGET, &bytes) == 0 && bytes > 0) return unsigned(bytes);
    return DefaultBytesPerSector;
}

unsigned sectorsPerTrack(int fd, const struct stat& info) {
    struct hd_geometry geometry {};
    if (S_ISBLK(info.st_mode) && ::ioctl(fd, HDIO_GETGEO, &geometry) == 0) return geometry.sectors;
    return DefaultSectorsPerTrack;
}

}  // namespace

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

uint32_t trackBlockSize(unsigned sectors, unsigned bytesPerSector) {
    if (sectors == 0) sectors = DefaultSectorsPerTrack;  // many drivers report no geometry
    if (bytesPerSector == 0) bytesPerSector = DefaultBytesPerSector;
    uint64_t bytes = uint64_t(sectors) * bytesPerSector;
    return uint32_t(std::min<uint64_t>(bytes, DiskImage::MaxTrackBytes));
}

DiskImage::DiskImage(int writable) : FileImageBase(writable) {
    reset();
}

DiskImage::~DiskImage() {
    if (handle >= 0) ::close(handle);
    freeBlockBuffer();
}

void DiskImage::reset() {
    if (handle >= 0) ::close(handle);
    handle = -1;
    reading = MediumFileRegistration();
    position = 0;
    cachedBlock = NoBlock;
    totalSize = 0;
    swapBytes = 0;
    blockSize = FileBlockSize;
    regularFile = false;
    gone = false;
    unreadable.clear();
    udisks = UdisksOpening();
    allocateBlockBuffer(FileBlockSize);
}

int DiskImage::openFile(const char* path) {
    reset();
    struct stat info {};
    handle = openReadOnly(path, info);
    if (handle < 0) return 1;
    listOpenFile(MediumFileRole::Medium, path);
    regularFile = S_ISREG(info.st_mode);
    if (!mediumSize(handle, info, totalSize)) {
        totalSize = 0;
        return 1;
    }
    return 0;
}

int DiskImage::openDrive(const char* devicePath, Authorisation authorisation) {
    reset();
    struct stat info {};
    handle = openReadOnly(devicePath, info);
    if (handle < 0 && (errno == EACCES || errno == EPERM))
        handle = openThroughDiskService(devicePath, authorisation, info);
    if (handle < 0) return 1;
    listOpenFile(MediumFileRole::Medium, devicePath);
    return adoptDrive(info);
}

int DiskImage::openDuplicate(const DiskImage& other) {
    reset();
    if (other.handle < 0) return 1;
    handle = ::fcntl(other.handle, F_DUPFD_CLOEXEC, 0);
    if (handle < 0) return 1;
    if (other.reading.listed()) {
        const MediumFile listed = other.reading.file();
        listOpenFile(listed.role, listed.medium);
    }
    regularFile = other.regularFile;
    totalSize = other.totalSize;
    blockSize = other.blockSize;
    allocateBlockBuffer(blockSize);
    return 0;
}

std::unique_ptr<DiskImage> DiskImage::duplicate() const {
    auto copy = std::make_unique<DiskImage>(0);
    if (copy->openDuplicate(*this) != 0) return nullptr;
    return copy;
}

int DiskImage::adoptDrive(const struct stat& info) {
    regularFile = S_ISREG(info.st_mode);
    // A failed size query leaves the handle open and the size 0, so every read returns 0.
    if (!mediumSize(handle, info, totalSize)) {
        totalSize = 0;
        return 1;
    }
    blockSize = trackBlockSize(sectorsPerTrack(handle, info), logicalSectorSize(handle, info));
    allocateBlockBuffer(blockSize);
    return 0;
}

// The read-only descriptor the disk service opened for us, or -1.
int DiskImage::openThroughDiskService(const char* devicePath, Authorisation authorisation, struct stat& info) {
    udisks = openThroughUdisks(devicePath, authorisation);
    const int fd = udisks.fd;
    udisks.fd = -1;
    if (fd < 0) return -1;
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int DiskImage::openDriveDescriptor(int fd, const std::string& devicePath) {
    reset();
    struct stat info {};
    if (fd < 0) return 1;
    handle = fd;
    listOpenFile(MediumFileRole::Medium, devicePath);
    if (::fstat(fd, &info) != 0) return 1;
    return adoptDrive(info);
}

void DiskImage::listOpenFile(MediumFileRole role, const std::string& medium) {
    reading = MediumFileRegistration::ofDescriptor(handle, role, absolutePath(medium));
}

std::optional<FileIdentity> DiskImage::openedFileIdentity() const {
    if (!reading.listed()) return std::nullopt;
    return reading.file().identity;
}

void DiskImage::readFor(const std::string& medium) { listOpenFile(MediumFileRole::ReadByMedium, medium); }

uint64_t DiskImage::seek(uint64_t offset, int origin) {
    switch (origin) {
    case SeekSet: position = offset; break;
    case SeekFromEnd: position = totalSize - offset; break;
    case SeekForward: position += offset; break;
    case SeekBackward: position -= offset; break;
    default: break;  // unknown origins leave the position alone
    }
    return position;
}

unsigned DiskImage::read(void* buffer, unsigned count, unsigned elementSize) {
    const uint64_t wanted = uint64_t(count) * elementSize;
    if (wanted == 0) return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    const uint64_t done = readBytes(out, wanted);
    if (done > 0 && swapBytes) reverseElements(out, done, elementSize);
    return unsigned(done / elementSize);
}

void DiskImage::readRange(uint64_t offset, uint8_t* out, uint64_t count) {
    uint64_t done = 0;
    while (done < count) {
        const uint64_t at = offset + done;
        if (at >= totalSize) {
            std::memset(out + done, 0, count - done);
            break;
        }
        position = at;
        const uint64_t wanted = std::min(count - done, totalSize - at);
        done += readBytes(out + done, wanted);
        if (done == count || offset + done >= totalSize) continue;
        // The read stopped in front of a block that cannot be read: it reads as 0.
        const uint64_t failedAt = offset + done;
        const uint64_t blockEnd = (failedAt / blockSize + 1) * blockSize;
        const uint64_t lost = std::min(blockEnd - failedAt, count - done);
        std::memset(out + done, 0, lost);
        done += lost;
    }
    position = offset + count;
}

// Bytes from the position on, unconverted; stops at the end of the medium or in front of a
// block that cannot be read.
uint64_t DiskImage::readBytes(unsigned char* out, uint64_t wanted) {
    uint64_t done = 0;
    while (done < wanted && position < totalSize) {
        if (position % blockSize == 0) {
            const uint64_t whole = std::min(wanted - done, totalSize - position) / blockSize * blockSize;
            const uint64_t got = readWholeBlocks(out + done, whole);
            position += got;
            done += got;
            if (got > 0) continue;
        }
        const uint64_t block = position / blockSize;
        if (block != cachedBlock && !loadBlock(block)) break;
        const uint64_t offsetInBlock = position % blockSize;
        const uint64_t chunk = std::min({blockSize - offsetInBlock, wanted - done, totalSize - position});
        std::memcpy(out + done, blockBuffer + offsetInBlock, chunk);
        position += chunk;
        done += chunk;
    }
    return done;
}

// Whole blocks a read asks for go straight into the caller's buffer with one platform read;
// what comes out is what the block cache would have delivered. Returns the bytes of the
// blocks read completely; the cache path takes over from there.
uint64_t DiskImage::readWholeBlocks(unsigned char* out, uint64_t bytes) {
    if (handle < 0 || gone || bytes == 0) return 0;
    uint64_t filled = 0;
    while (filled < bytes) {
        ssize_t got = readMedium(out + filled, bytes - filled, position + filled);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        filled += uint64_t(got);
    }
    return filled / blockSize * blockSize;
}

// Reads one whole block; a short read at the end of the medium leaves zeros behind it.
// A block that fails to load is noted and forgotten, so the next read tries the medium again.
bool DiskImage::loadBlock(uint64_t block) {
    cachedBlock = NoBlock;
    if (handle < 0) return false;
    const uint64_t start = block * blockSize;
    const auto lose = [&] {
        if (start < totalSize) unreadable.add(start, std::min<uint64_t>(blockSize, totalSize - start));
        return false;
    };
    if (gone) return lose();  // a medium that went away is not asked again
    uint32_t filled = 0;
    while (filled < blockSize) {
        ssize_t got = readMedium(blockBuffer + filled, blockSize - filled, start + filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            noteFailedRead(errno);
            return lose();
        }
        if (got == 0) {
            if (start + filled >= totalSize) break;
            noteFailedRead(0);  // the medium ends before the size it had when opened
            return lose();
        }
        filled += uint32_t(got);
    }
    std::memset(blockBuffer + filled, 0, blockSize - filled);
    cachedBlock = block;
    return true;
}

// A drive that was unplugged, or whose card or disc was taken out, answers ENODEV, ENXIO or
// ENOMEDIUM, or plain EIO with its size dropped to nothing; a medium that ends early has
// shrunk. A bad sector answers EIO on a drive that still has its size.
void DiskImage::noteFailedRead(int error) {
    if (error == 0 || error == ENODEV || error == ENXIO || error == ENOMEDIUM) {
        gone = true;
        return;
    }
    uint64_t sizeNow = 0;
    if (!regularFile && (::ioctl(handle, BLKGETSIZE64, &sizeNow) != 0 || sizeNow == 0)) gone = true;
}

ssize_t DiskImage::readMedium(void* out, size_t bytes, uint64_t offset) {
    return ::pread(handle, out, bytes, off_t(offset));
}

ssize_t DiskImage::copyMediumTo(int outFd, uint64_t offset, size_t bytes) {
    loff_t from = loff_t(offset);
    return ::copy_file_range(handle, &from, outFd, nullptr, bytes, 0);
}

void DiskImage::allocateBlockBuffer(uint32_t bytes) {
    freeBlockBuffer();
    void* memory = nullptr;
    const long page = ::sysconf(_SC_PAGESIZE);
    if (::posix_memalign(&memory, page > 0 ? size_t(page) : 4096, bytes) != 0) throw std::bad_alloc();
    blockBuffer = static_cast<unsigned char*>(memory);
    cachedBlock = NoBlock;
}

void DiskImage::freeBlockBuffer() {
    std::free(blockBuffer);
    blockBuffer = nullptr;
}

}  // namespace zeth
