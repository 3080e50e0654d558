// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "browse/browse_result.h"

namespace zeth {

// The SHA-256 of the file's bytes in lower-case hex, or why it could not be read
// ("Could not read file '<path>': <reason>").
Outcome<std::string> fileSha256(const std::string& path);

// The SHA-256 of `bytes` in lower-case hex.
std::string textSha256(const std::string& bytes);

}  // namespace zeth
