// SPDX-License-Identifier: MIT
#include "image/medium_files.h"

#include <limits.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>

namespace zeth {

namespace {

class MediumFileList {
public:
    uint64_t add(MediumFile file) {
        std::lock_guard<std::mutex> lock(mutex);
        files.emplace(++lastKey, std::move(file));
        return lastKey;
    }
    void remove(uint64_t key) {
        std::lock_guard<std::mutex> lock(mutex);
        files.erase(key);
    }
    MediumFile at(uint64_t key) const {
        std::lock_guard<std::mutex> lock(mutex);
        return files.at(key);
    }
    std::optional<MediumFile> find(const FileIdentity& identity) const {
        std::lock_guard<std::mutex> lock(mutex);
        std::optional<MediumFile> found;
        for (const auto& [key, file] : files)
            if (file.identity == identity && (!found || file.role < found->role)) found = file;
        return found;
    }

private:
    mutable std::mutex mutex;
    std::map<uint64_t, MediumFile> files;
    uint64_t lastKey = 0;
};

// Never destroyed: a registration in a static object may outlive every other static.
MediumFileList& mediumFileList() {
    static MediumFileList* list = new MediumFileList;
    return *list;
}

std::string sysfsEntryOf(dev_t device, const std::string& sysDevBlock) {
    return sysDevBlock + "/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

std::string firstLineOf(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// The whole disk a partition lies on, from the "dev" of its sysfs entry's parent; the device
// itself when it is a whole disk, or when sysfs does not say.
dev_t wholeDiskOf(dev_t device, const std::string& sysDevBlock) {
    const std::string entry = sysfsEntryOf(device, sysDevBlock);
    if (::access((entry + "/partition").c_str(), F_OK) != 0) return device;
    unsigned diskMajor = 0, diskMinor = 0;
    if (std::sscanf(firstLineOf(entry + "/../dev").c_str(), "%u:%u", &diskMajor, &diskMinor) != 2) return device;
    return makedev(diskMajor, diskMinor);
}

}  // namespace

FileIdentity blockDeviceIdentity(dev_t device, const std::string& sysDevBlock) {
    FileIdentity identity;
    identity.blockDevice = true;
    identity.device = wholeDiskOf(device, sysDevBlock);
    // A loop device reads and writes the file behind it: it is that file.
    const std::string backingFile = firstLineOf(sysfsEntryOf(identity.device, sysDevBlock) + "/loop/backing_file");
    struct stat backing {};
    if (!backingFile.empty() && ::stat(backingFile.c_str(), &backing) == 0 && S_ISREG(backing.st_mode))
        return fileIdentityOf(backing);
    return identity;
}

FileIdentity fileIdentityOf(const struct stat& info) {
    if (S_ISBLK(info.st_mode)) return blockDeviceIdentity(info.st_rdev);
    FileIdentity identity;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    return identity;
}

std::optional<FileIdentity> identityOfDescriptor(int fd) {
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) return std::nullopt;
    return fileIdentityOf(info);
}

MediumFileRegistration::MediumFileRegistration(MediumFile file) : key(mediumFileList().add(std::move(file))) {}

MediumFileRegistration MediumFileRegistration::ofDescriptor(int fd, MediumFileRole role, const std::string& medium) {
    const std::optional<FileIdentity> identity = identityOfDescriptor(fd);
    if (!identity) return {};
    return MediumFileRegistration(MediumFile{*identity, role, medium});
}

MediumFileRegistration::~MediumFileRegistration() { unlist(); }

MediumFileRegistration::MediumFileRegistration(MediumFileRegistration&& other) noexcept : key(other.key) {
    other.key = 0;
}

MediumFileRegistration& MediumFileRegistration::operator=(MediumFileRegistration&& other) noexcept {
    if (this != &other) {
        unlist();
        key = other.key;
        other.key = 0;
    }
    return *this;
}

MediumFile MediumFileRegistration::file() const { return mediumFileList().at(key); }

void MediumFileRegistration::unlist() {
    if (key != 0) mediumFileList().remove(key);
    key = 0;
}

std::string absolutePath(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char here[PATH_MAX];
    if (!::getcwd(here, sizeof here)) return path;
    return std::string(here) + "/" + path;
}

std::optional<MediumFile> openMediumFileWith(const FileIdentity& identity) {
    return mediumFileList().find(identity);
}

}  // namespace zeth
