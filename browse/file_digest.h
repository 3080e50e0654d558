// SPDX-License-Identifier: MIT
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "browse/browse_result.h"

namespace zeth {

// The SHA-256 of the file's bytes in lower-case hex, or why it could not be read
// ("Could not read file '<path>': <reason>").
Outcome<std::string> fileSha256(const std::string& path);

// The SHA-256 of `bytes` in lower-case hex.
std::string textSha256(const std::string& bytes);

// When the file was last modified, in nanoseconds since the epoch: with its size, what a re-run
// looks at before it reads the file again.
inline int64_t modifiedNanoseconds(const struct stat& info) {
    return int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

}  // namespace zeth
