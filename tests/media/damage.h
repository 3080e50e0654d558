// SPDX-License-Identifier: MIT
#pragma once

// Damage written over a finished image or archive file, as a failing drive or a copy broken
// off half-way leaves it: bytes replaced at absolute offsets, and a cut.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/media/content.h"

namespace testmedia {

struct BytePatch {
  uint64_t offset = 0;
  Bytes bytes;
};

struct Damage {
  std::vector<BytePatch> patches;
  std::optional<uint64_t> cutAt;  // the file ends here
};

// Applies `damage` to the file at `path`; throws std::runtime_error on I/O failure and
// std::invalid_argument for a patch or cut beyond the end of the file.
void writeDamage(const std::string& path, const Damage& damage);

}  // namespace testmedia
