// SPDX-License-Identifier: MIT
// libFuzzer target: the input is a CD image, its sheet and its data file in one (see
// exerciseCdImage).
#include <string>

#include "tests/fuzz/exercise_media.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::exerciseCdImage(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
