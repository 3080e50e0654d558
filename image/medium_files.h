// SPDX-License-Identifier: MIT
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace zeth {

// Which file a descriptor or a path reaches, whatever names it: a block device by the whole disk
// it is or lies on (st_rdev), so that every node of one drive and every partition of it is the
// same; a loop device as the file behind it; any other file by its file system and inode, so that
// every path, symbolic and hard link and /proc/<pid>/fd entry of it is the same.
struct FileIdentity {
    bool blockDevice = false;
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const FileIdentity& other) const {
        return blockDevice == other.blockDevice && device == other.device && inode == other.inode;
    }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

FileIdentity fileIdentityOf(const struct stat& info);
// The identity of the block device `device`, as the kernel's device tree at `sysDevBlock` places it.
FileIdentity blockDeviceIdentity(dev_t device, const std::string& sysDevBlock = "/sys/dev/block");
// The identity of the file open as `fd`; none when fstat fails.
std::optional<FileIdentity> identityOfDescriptor(int fd);

// How an open medium uses a file it reads.
enum class MediumFileRole {
    Medium,        // the file or drive the medium was opened as: an image, a CD sheet, an archive, a drive
    ReadByMedium,  // a file read for the medium: the data files a CD sheet names
    ListedDrive,   // a drive of the computer that the window lists, a sampler disk in it or not
    Input,         // a file read to make a new medium: a manifest, an audio file, an instrument
};

struct MediumFile {
    FileIdentity identity;
    MediumFileRole role = MediumFileRole::Medium;
    std::string medium;  // the medium's path as it was opened
};

// One entry of the process-wide, thread-safe list of the files that open media read: listed
// from its construction until its destruction, so that a byte source that holds one lists it for
// exactly as long as it can read it. Move-only; a default one lists nothing.
class MediumFileRegistration {
public:
    MediumFileRegistration() = default;
    explicit MediumFileRegistration(MediumFile file);
    // The file open as `fd`, as fstat sees it; lists nothing when fstat fails.
    static MediumFileRegistration ofDescriptor(int fd, MediumFileRole role, const std::string& medium);
    ~MediumFileRegistration();
    MediumFileRegistration(MediumFileRegistration&& other) noexcept;
    MediumFileRegistration& operator=(MediumFileRegistration&& other) noexcept;
    MediumFileRegistration(const MediumFileRegistration&) = delete;
    MediumFileRegistration& operator=(const MediumFileRegistration&) = delete;

    bool listed() const { return key != 0; }
    // What is listed; only when listed().
    MediumFile file() const;

private:
    void unlist();

    uint64_t key = 0;
};

// `path` as an absolute path, against the working folder of now; symbolic links are kept. A
// medium is named by it from the moment it is opened, wherever the working folder goes later.
std::string absolutePath(const std::string& path);

// The listed file of this identity, the medium's own file first when several media list it;
// none when no open medium reads it.
std::optional<MediumFile> openMediumFileWith(const FileIdentity& identity);

}  // namespace zeth
