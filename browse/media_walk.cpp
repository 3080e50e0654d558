// SPDX-License-Identifier: MIT
#include "browse/media_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>

#include "image/cd_sheet.h"

namespace zeth {

namespace {

// A CD sheet is a short text; anything longer is not read as one.
constexpr uintmax_t MaxSheetBytes = 64 * 1024;

// An unreadable file, one above the limit and one that gives fewer bytes than its size said all
// come back as empty text, just like an empty file, so callers cannot tell them apart.
std::string smallFileText(const std::string& path) {
    std::error_code error;
    // The size is checked before the buffer is made, so a disc image of many gigabytes costs
    // neither memory nor reading.
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > MaxSheetBytes) return {};
    std::string text(size, '\0');
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file || std::fread(text.data(), 1, text.size(), file.get()) != text.size()) return {};
    return text;
}

bool isPassedOver(const std::filesystem::path& folder, const std::vector<FileIdentity>& passOver) {
    if (passOver.empty()) return false;
    struct stat info;
    // stat follows links, so a folder reached by another path still matches. One that cannot be
    // examined counts as not passed over and is walked.
    if (stat(folder.c_str(), &info) != 0) return false;
    return std::find(passOver.begin(), passOver.end(), fileIdentityOf(info)) != passOver.end();
}

void walkFolder(MediaSourceWalk& walk, const std::vector<FileIdentity>& passOver) {
    std::error_code error;
    const auto options = std::filesystem::directory_options::skip_permission_denied;
    // The increment overwrites whatever error the type queries in the body left, so one entry that
    // cannot be examined does not end the walk. A failed increment does, and the files found until
    // then are kept.
    for (auto entry = std::filesystem::recursive_directory_iterator(walk.root, options, error);
         !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
        if (entry->is_directory(error) && isPassedOver(entry->path(), passOver)) {
            entry.disable_recursion_pending();
        } else if (entry->is_regular_file(error)) {
            walk.files.push_back(entry->path().lexically_normal().string());
        }
    }
    if (error) walk.problems.push_back("Could not read the folder '" + walk.root + "': " + error.message());
    // The iterator promises no order, so the sort is what makes the result repeatable.
    std::sort(walk.files.begin(), walk.files.end());
    std::set<std::string> readBySheets;
    // Names are gathered from all files before any is removed, as a sheet may sort after its data.
    // With "/cds/a.bin" and "/cds/a.cue" naming "a.bin", only the sheet stays. The comparison is
    // of whole strings, which works because both sides are normalised.
    for (const std::string& file : walk.files)
        for (std::string& read : filesReadBySheet(file)) readBySheets.insert(std::move(read));
    walk.files.erase(std::remove_if(walk.files.begin(), walk.files.end(),
                                    [&](const std::string& file) { return readBySheets.count(file) > 0; }),
                     walk.files.end());
}

}  // namespace

std::string normalAbsolutePath(const std::string& path) {
    // Normalising is purely textual: "/a/link/../b" becomes "/a/b" even where "link" leads
    // elsewhere. If no absolute path can be made, the path as given is normalised instead.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

bool liesBelow(const std::string& path, const std::string& folder) {
    if (path == folder) return true;
    // The closing slash keeps "/media/set2/x" from counting as below "/media/set". `folder` must
    // not be empty, since its last character is read.
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    return path.compare(0, prefix.size(), prefix) == 0;
}

// The paths come from the sheet's text and name alone; whether the files exist is not checked.
std::vector<std::string> filesReadBySheet(const std::string& path) {
    const std::string text = smallFileText(path);
    const std::filesystem::path sheet(path);
    std::vector<std::string> read;
    switch (cdSheetKindOf(text)) {
    case CdSheetKind::Cue:
        for (const std::string& named : cueSheetFileNames(text))
            read.push_back((sheet.parent_path() / named).lexically_normal().string());
        break;
    case CdSheetKind::CloneCd:
        for (const char* extension : {".img", ".sub"})
            read.push_back(std::filesystem::path(sheet).replace_extension(extension).string());
        break;
    case CdSheetKind::None: break;
    }
    return read;
}

// `passOver` applies to folders met during the walk, not to the source itself.
MediaSourceWalk walkMediaSource(const std::string& source, const std::vector<FileIdentity>& passOver) {
    MediaSourceWalk walk;
    walk.root = normalAbsolutePath(source);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(walk.root, error);
    if (error) {
        walk.problems.push_back("Could not open file '" + walk.root + "': " + error.message());
        return walk;
    }
    walk.folder = std::filesystem::is_directory(status);
    if (walk.folder) {
        walkFolder(walk, passOver);
    } else {
        walk.files.push_back(walk.root);
    }
    return walk;
}

}  // namespace zeth
