// SPDX-License-Identifier: MIT
#include "content/vocabulary.h"

#include <cstdio>
#include <cstring>

namespace zeth {

void channelName(uint8_t value, char* buffer) {
    if (value <= 15) {
        std::snprintf(buffer, 5, "A%02u", unsigned(value) + 1);
    } else if (value == 16) {
        std::strcpy(buffer, "Bch");
    } else if (value <= 32) {
        std::snprintf(buffer, 5, "B%02u", unsigned(value) - 16);
    } else if (value == 255) {
        std::strcpy(buffer, "=Smp");
    } else {
        std::strcpy(buffer, "???");
    }
}

void sampleChannelName(uint8_t value, char* buffer) {
    // 0 and 34 mean "no channel" and bracket exactly the 33 channel names, so the stored
    // values 1-33 are read as the channels in order: 1 is A01, 17 is Bch, 33 is B16.
    if (value == 0 || value == 34) {
        std::strcpy(buffer, "---");
    } else if (value <= 33) {
        channelName(uint8_t(value - 1), buffer);
    } else {
        std::strcpy(buffer, "???");
    }
}

void noteName(unsigned key, char* buffer) {
    static const char* const pitchClasses[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                                 "F#", "G",  "G#", "A",  "A#", "B"};
    int octave = int(key / 12) - 2;
    std::snprintf(buffer, 16, "%s%d", pitchClasses[key % 12], octave);
}

void loopModeName(uint8_t mode, char* buffer) {
    static const char* const names[6] = {"--->", "-->O", "->O->", "<---", "One->", "One-<"};
    std::strcpy(buffer, mode < 6 ? names[mode] : "???");
}

}  // namespace zeth
