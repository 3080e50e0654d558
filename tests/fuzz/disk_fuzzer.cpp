// SPDX-License-Identifier: MIT
// libFuzzer target: the input is a disk image (plain, or CD sectors), and a CD image's sheet.
#include "tests/fuzz/exercise_media.h"
#include "tests/fuzz/memory_file.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::MemoryFile file(data, size);
    fuzzing::exerciseDiskImage(file.path());
    fuzzing::exerciseCdSheets(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
