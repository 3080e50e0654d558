// SPDX-License-Identifier: MIT
#include "tests/media/damage.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace testmedia {

// Patches a finished file in place, then shortens it if a cut is set. Both are checked against the
// size taken at the start; patches before a refused one stay written.
void writeDamage(const std::string& path, const Damage& damage) {
  const uint64_t size = std::filesystem::file_size(path);
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  if (!file) throw std::runtime_error("cannot open " + path);
  for (const BytePatch& patch : damage.patches) {
    if (patch.offset > size || patch.bytes.size() > size - patch.offset)
      throw std::invalid_argument("patch beyond the end of " + path);
    file.seekp(std::streamoff(patch.offset));
    file.write(reinterpret_cast<const char*>(patch.bytes.data()), std::streamsize(patch.bytes.size()));
  }
  // Flushes the patches first, so write errors show up and no late write follows the cut.
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path);
  if (damage.cutAt) {
    if (*damage.cutAt > size) throw std::invalid_argument("cut beyond the end of " + path);
    std::filesystem::resize_file(path, *damage.cutAt);
  }
}

}  // namespace testmedia
