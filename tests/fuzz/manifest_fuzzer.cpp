// SPDX-License-Identifier: MIT
// libFuzzer target: the input is a new medium's manifest with the files it names (see
// exerciseManifest).
#include <string>

#include "tests/fuzz/exercise_media.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::exerciseManifest(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
