// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "image/medium_files.h"

namespace zeth {

// The files a file or folder given as a source of media offers, each of which is known as a
// medium (or not) later by its content: a file is itself; a folder is walked recursively, every
// regular file below it in path order, except the data files of the CD sheets found there (the
// disc is one medium, opened through its sheet) and whatever lies in a folder passed over.
struct MediaSourceWalk {
    std::string root;  // the source as an absolute, normalised path
    bool folder = false;
    std::vector<std::string> files;     // absolute, normalised
    std::vector<std::string> problems;  // folders that could not be read, a source that is not there
};

// `passOver`: folders not walked, known by identity (an output folder inside the source).
MediaSourceWalk walkMediaSource(const std::string& source, const std::vector<FileIdentity>& passOver = {});

// `path` absolute (against the working folder of now) and without "." and ".." components.
std::string normalAbsolutePath(const std::string& path);

// True when `path` is `folder` or lies below it (both normalised).
bool liesBelow(const std::string& path, const std::string& folder);

// The files the CD sheet at `path` reads (its data tracks, a CloneCD image's .img and .sub);
// none for a file that is not a sheet.
std::vector<std::string> filesReadBySheet(const std::string& path);

}  // namespace zeth
