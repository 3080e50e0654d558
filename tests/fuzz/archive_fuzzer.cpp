// SPDX-License-Identifier: MIT
// libFuzzer target: the input is a volume archive.
#include "tests/fuzz/exercise_media.h"
#include "tests/fuzz/memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::MemoryFile file(data, size);
    fuzzing::exerciseArchive(file.path());
    return 0;
}
