// SPDX-License-Identifier: MIT
// libFuzzer target: the input is an instrument file, read as a SoundFont and as SFZ text.
#include "tests/fuzz/exercise_media.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::exerciseInstrument(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
