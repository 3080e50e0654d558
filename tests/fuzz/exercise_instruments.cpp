// SPDX-License-Identifier: MIT
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "image/unexpected_error.h"
#include "tests/fuzz/exercise_media.h"
#include "tests/fuzz/private_folder.h"
#include "writer/instrument_import.h"

namespace fuzzing {

namespace {

// A WAV file of 64 frames of 16-bit mono at 44100 Hz, for the SFZ regions to name.
std::string toneWav() {
    std::string bytes = "RIFF";
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) bytes += char(v >> (8 * i)); };
    auto u16 = [&](uint16_t v) { bytes += char(v), bytes += char(v >> 8); };
    constexpr uint32_t Frames = 64;
    u32(36 + 2 * Frames);
    bytes += "WAVEfmt ";
    u32(16), u16(1), u16(1), u32(44100), u32(88200), u16(2), u16(16);
    bytes += "data";
    u32(2 * Frames);
    for (uint32_t i = 0; i < Frames; ++i) u16(uint16_t(i * 1000));
    return bytes;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void importEveryWay(const std::string& path) {
    for (const zeth::InstrumentImportOptions& options :
         {zeth::InstrumentImportOptions{}, zeth::InstrumentImportOptions{0, true}, zeth::InstrumentImportOptions{1, false}}) {
        try {
            zeth::importInstrument(path, options);
        } catch (const zeth::UnexpectedError&) {
        }
    }
}

}  // namespace

void exerciseInstrument(const std::string& input) {
    const PrivateFolder folder;
    writeFile(folder.file("tone.wav"), toneWav());
    for (const char* name : {"input.sf2", "input.sfz"}) {
        writeFile(folder.file(name), input);
        importEveryWay(folder.file(name));
    }
}

}  // namespace fuzzing
