// SPDX-License-Identifier: MIT
#include "image/medium_files.h"

#include <limits.h>
#include <unistd.h>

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

}  // namespace

FileIdentity fileIdentityOf(const struct stat& info) {
    FileIdentity identity;
    if (S_ISBLK(info.st_mode)) {
        identity.blockDevice = true;
        identity.device = info.st_rdev;
        return identity;
    }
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
