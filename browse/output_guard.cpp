// SPDX-License-Identifier: MIT
#include "browse/output_guard.h"

#include <sys/stat.h>
#include <unistd.h>

namespace zeth {

namespace {

bool statOutput(const std::string& path, struct stat& info) {
    if (path == StandardOutputName) return ::fstat(STDOUT_FILENO, &info) == 0;
    return ::stat(path.c_str(), &info) == 0;  // follows symbolic links
}

// Two device nodes of one drive are the same medium, whatever their inodes.
bool sameMedium(const struct stat& a, const struct stat& b) {
    if (S_ISBLK(a.st_mode) && S_ISBLK(b.st_mode)) return a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool isSameMedium(const std::string& a, const std::string& b) {
    struct stat first {}, second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && sameMedium(first, second);
}

namespace {

bool isMedium(const std::string& mediumPath, const std::string& outputPath) {
    struct stat medium {}, output {};
    if (::stat(mediumPath.c_str(), &medium) != 0) return false;
    if (!statOutput(outputPath, output)) return false;  // a new file cannot be the medium
    return sameMedium(medium, output);
}

std::string shownOutput(const std::string& outputPath) {
    return outputPath == StandardOutputName ? "Standard output" : "'" + outputPath + "'";
}

}  // namespace

std::string refuseOutputOntoMedium(const std::string& mediumPath, const std::string& outputPath) {
    if (!isMedium(mediumPath, outputPath)) return "";
    return shownOutput(outputPath) + " is the medium itself; nothing was written. Choose another file.";
}

std::string refuseOutputOntoOpenMedia(const std::string& mediumPath, const std::vector<std::string>& openMedia,
                                      const std::string& outputPath) {
    std::string refusal = refuseOutputOntoMedium(mediumPath, outputPath);
    if (!refusal.empty()) return refusal;
    for (const std::string& open : openMedia)
        if (isMedium(open, outputPath))
            return shownOutput(outputPath) + " is a medium open in this window ('" + open +
                   "'); nothing was written. Choose another file.";
    return "";
}

std::string suggestedImageName(const std::string& mediumPath) {
    const size_t slash = mediumPath.rfind('/');
    const std::string name = slash == std::string::npos ? mediumPath : mediumPath.substr(slash + 1);
    if (name.empty()) return "disk.bin";
    if (mediumPath.compare(0, 5, "/dev/") == 0) return name + ".bin";
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name + " copy.bin";
    // A cue sheet or CloneCD control file only names the disc's image; the copy is of its sectors.
    std::string extension = name.substr(dot);
    for (char& c : extension) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    if (extension == ".cue" || extension == ".ccd") return name.substr(0, dot) + " copy.bin";
    return name.substr(0, dot) + " copy" + name.substr(dot);
}

}  // namespace zeth
