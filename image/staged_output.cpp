// SPDX-License-Identifier: MIT
#include "image/staged_output.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "image/medium_files.h"

namespace zeth {

namespace {

constexpr const char* StandardOutputName = "-";
// Links followed before giving up, as the kernel does.
constexpr int MostLinksFollowed = 40;

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string namePart(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A symbolic link is followed to the file it names, which is replaced while the link stays,
// as writing through the link would; a link to nowhere creates the file it names.
std::string settledTarget(const std::string& path) {
    std::string target = path;
    for (int followed = 0; followed < MostLinksFollowed; ++followed) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
        char link[PATH_MAX];
        const ssize_t length = ::readlink(target.c_str(), link, sizeof link - 1);
        if (length <= 0) return target;
        const std::string named(link, size_t(length));
        target = named[0] == '/' ? named : folderOf(target) + "/" + named;
    }
    return target;
}

// The process's file mode mask, read once while the program starts, before any thread of its
// own runs: reading it means setting it, which would race with files other threads create.
const mode_t startingUmask = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}();

// The permissions a file created by open(..., 0666) would get.
mode_t newFileMode() { return 0666 & ~startingUmask; }

std::string shownOutput(const std::string& path) {
    return path == StandardOutputName ? "Standard output" : "'" + path + "'";
}

std::string refusalMessage(const std::string& path, const MediumFile& file) {
    const std::string shown = shownOutput(path);
    const std::string medium = "('" + file.medium + "')";
    std::string what;
    switch (file.role) {
    case MediumFileRole::Medium: what = " is a medium open in this program " + medium; break;
    case MediumFileRole::ReadByMedium: what = " is read by a medium open in this program " + medium; break;
    case MediumFileRole::ListedDrive: what = " is a drive listed in this window " + medium; break;
    case MediumFileRole::Input: what = " is an input of the medium being made " + medium; break;
    }
    return shown + what + "; nothing was written. Choose another file.";
}

// Syncing a device or pipe written in place may not be possible at all; that is no failure.
bool syncFailed(int fd) {
    return ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP;
}

}  // namespace

std::string couldNotWriteMessage(const std::string& path, int error) {
    std::string text = "Could not write '" + path + "'";
    if (error != 0) text += std::string(": ") + std::strerror(error);
    return text;
}

StagedOutput::StagedOutput(std::string path) : outputPath(std::move(path)) {}

StagedOutput::~StagedOutput() { abandon(); }

bool StagedOutput::fail(int error) {
    failure = error;
    problemText = couldNotWriteMessage(outputPath, error);
    abandon();
    return false;
}

bool StagedOutput::refuseMediumFile(const struct stat& info) {
    const std::optional<MediumFile> medium = openMediumFileWith(fileIdentityOf(info));
    if (!medium) return false;
    refusedOntoMedium = true;
    failure = 0;
    problemText = refusalMessage(outputPath, *medium);
    abandon();
    return true;
}

bool StagedOutput::open() {
    struct stat existing {};
    if (outputPath == StandardOutputName) {
        std::fflush(stdout);  // what the program printed before comes first
        fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) return fail(errno);
        if (::fstat(fd, &existing) == 0 && refuseMediumFile(existing)) return false;
        return true;
    }
    const bool exists = ::stat(outputPath.c_str(), &existing) == 0;  // through every link
    if (exists && refuseMediumFile(existing)) return false;
    if (exists && !S_ISREG(existing.st_mode)) return openInPlace();
    return openStaged(exists ? &existing : nullptr);
}

bool StagedOutput::openInPlace() {
    fd = ::open(outputPath.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    struct stat opened {};
    // The file actually opened, in case the name was changed meanwhile.
    if (::fstat(fd, &opened) == 0 && refuseMediumFile(opened)) return false;
    return true;
}

bool StagedOutput::openStaged(const struct stat* existing) {
    targetPath = settledTarget(outputPath);
    std::string pattern = folderOf(targetPath) + "/." + namePart(targetPath) + ".partial-XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return fail(errno);
    temporaryPath = pattern;
    // A replaced file keeps its permissions; a new one gets those of any new file.
    ::fchmod(fd, existing ? existing->st_mode & 07777 : newFileMode());
    return true;
}

std::FILE* StagedOutput::stream() {
    if (!file && fd >= 0) file = ::fdopen(fd, "wb");
    return file;
}

bool StagedOutput::closeFile() {
    bool closed = true;
    if (file) {
        closed = std::fclose(file) == 0;
    } else if (fd >= 0) {
        closed = ::close(fd) == 0;
    }
    file = nullptr;
    fd = -1;
    return closed;
}

bool StagedOutput::finish() {
    if (fd < 0) return problemText.empty() ? fail(EBADF) : false;
    errno = 0;
    // A full disk often shows only when the buffered bytes are flushed, or at the close.
    if (file && std::fflush(file) != 0) return fail(errno);
    if (syncFailed(fd)) return fail(errno);
    if (!closeFile()) return fail(errno);
    return true;
}

// The target may have been made a link to a medium's file while the output was written.
bool StagedOutput::targetAllowed() {
    if (!problemText.empty()) return false;
    if (outputPath == StandardOutputName) return true;  // its descriptor was checked when opened
    struct stat now {};
    if (::stat(outputPath.c_str(), &now) == 0 && refuseMediumFile(now)) return false;
    return targetPath.empty() || ::stat(targetPath.c_str(), &now) != 0 || !refuseMediumFile(now);
}

bool StagedOutput::place() {
    if (!targetAllowed()) return false;
    if (temporaryPath.empty()) return true;
    if (::rename(temporaryPath.c_str(), targetPath.c_str()) != 0) return fail(errno);
    temporaryPath.clear();
    // The new name lasts once the folder is synced too.
    const int folder = ::open(folderOf(targetPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

bool StagedOutput::commit() { return finish() && place(); }

void StagedOutput::abandon() {
    const int reason = errno;
    closeFile();
    if (!temporaryPath.empty()) ::unlink(temporaryPath.c_str());
    temporaryPath.clear();
    errno = reason;
}

bool StagedOutput::sameBytesAs(const std::string& path) {
    if (!staged() || (file && std::fflush(file) != 0)) return false;
    const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (other < 0) return false;
    constexpr size_t BlockSize = 64 * 1024;
    std::vector<char> mine(BlockSize), theirs(BlockSize);
    bool same = true;
    for (off_t offset = 0; same;) {
        const ssize_t readMine = ::pread(fd, mine.data(), BlockSize, offset);
        const ssize_t readTheirs = ::pread(other, theirs.data(), BlockSize, offset);
        same = readMine >= 0 && readMine == readTheirs &&
               std::equal(mine.begin(), mine.begin() + readMine, theirs.begin());
        if (readMine <= 0) break;
        offset += readMine;
    }
    ::close(other);
    return same;
}

bool StagedOutput::moveTo(const std::string& path) {
    if (!staged()) return fail(EBADF);
    outputPath = path;
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && refuseMediumFile(existing)) return false;
    const std::string target = settledTarget(path);
    if ((exists && !S_ISREG(existing.st_mode)) || folderOf(target) != folderOf(temporaryPath)) return fail(EXDEV);
    targetPath = target;
    return true;
}

bool StagedOutputGroup::open(const std::string& path) {
    outputs.push_back(std::make_unique<StagedOutput>(path));
    if (outputs.back()->open()) return true;
    return failWith(*outputs.back());
}

void StagedOutputGroup::drop(StagedOutput& output) {
    for (auto member = outputs.begin(); member != outputs.end(); ++member) {
        if (member->get() != &output) continue;
        outputs.erase(member);  // given up as it goes
        return;
    }
}

bool StagedOutputGroup::failWith(const StagedOutput& output) {
    problemText = output.problem();
    abandon();
    return false;
}

bool StagedOutputGroup::commit() {
    for (auto& output : outputs)
        if (!output->finish()) return failWith(*output);
    // Every file is whole and allowed before the first is put in place.
    for (auto& output : outputs)
        if (!output->targetAllowed()) return failWith(*output);
    for (auto& output : outputs)
        if (!output->place()) return failWith(*output);
    return true;
}

void StagedOutputGroup::abandon() {
    for (auto& output : outputs) output->abandon();
}

std::vector<std::string> StagedOutputGroup::paths() const {
    std::vector<std::string> paths;
    for (const auto& output : outputs) paths.push_back(output->path());
    return paths;
}

}  // namespace zeth
