// SPDX-License-Identifier: MIT
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "writer/input_file.h"

namespace zeth {

// SoundFont 2 files read as presets of zones that play 16-bit samples. Every count, index and
// offset the file gives is checked against the file before it is used: a file that does not hold
// what it says raises UnexpectedError with a sentence naming it.

// A sample header of the file ("shdr").
struct Sf2SampleHeader {
    std::string name;
    uint32_t start = 0, end = 0;          // frames of the file's sample data; the end one past the last
    uint32_t loopStart = 0, loopEnd = 0;  // the end one past the loop's last frame
    uint32_t rate = 0;
    uint8_t originalPitch = 60;  // a MIDI key; 255 for a sound of no pitch
    int8_t pitchCorrection = 0;  // cents
    uint16_t link = 0;
    uint16_t type = 0;

    bool isRom() const;
    bool isLeft() const;
    bool isRight() const;
};

enum class Sf2SampleMode { NoLoop, Loop, LoopUntilRelease };

// The number of generators the format defines (0-60).
constexpr size_t Sf2GeneratorCount = 61;

// One instrument zone as a preset zone plays it: the generators of both zones and of their
// instrument's and preset's global zones, combined as the format combines them.
struct Sf2Zone {
    uint16_t sample = 0;  // index of its sample header
    uint8_t keyLow = 0, keyHigh = 127;
    uint8_t velocityLow = 0, velocityHigh = 127;
    std::optional<uint8_t> overridingRootKey;
    int coarseTune = 0;  // semitones
    int fineTune = 0;    // cents
    Sf2SampleMode mode = Sf2SampleMode::NoLoop;
    // Frames added to the sample header's points.
    int64_t startOffset = 0, endOffset = 0, loopStartOffset = 0, loopEndOffset = 0;
    // The generators given that the sampler's sounds have no place for, and whether modulators apply.
    std::bitset<Sf2GeneratorCount> uncarried;
    bool modulated = false;
};

struct Sf2Preset {
    std::string name;
    uint16_t bank = 0, number = 0;
    std::vector<Sf2Zone> zones;
    std::vector<std::string> notes;  // zones left out
};

class SoundFontFile {
public:
    // Opens the file, listed as an input while the object lives, and reads its structure.
    explicit SoundFontFile(const std::string& path);

    const std::string& path() const { return file.path(); }
    std::string name() const { return bankName; }  // its INFO's INAM, else empty
    size_t presetCount() const { return presetHeaders.size() - 1; }
    // The preset at `index` (< presetCount()), its zones resolved.
    Sf2Preset preset(size_t index) const;
    size_t sampleCount() const { return sampleHeaders.size(); }
    const Sf2SampleHeader& sample(uint16_t index) const;
    // Frames of the sample data, one past the last at most the data's end.
    uint32_t dataFrames() const { return sampleFrames; }
    std::vector<int16_t> frames(uint32_t first, uint32_t end) const;
    // Notes on the file as a whole (the low bytes of 24-bit samples left out).
    const std::vector<std::string>& notes() const { return fileNotes; }

    struct Generator {
        uint16_t number = 0;
        uint16_t amount = 0;
    };
    struct Bag {
        uint16_t generator = 0, modulator = 0;
    };
    struct Header {
        std::string name;
        uint16_t number = 0, bank = 0;
        uint16_t bag = 0;
    };

private:
    void readChunks();
    void readList(uint64_t at, uint64_t size);
    void readPresetData(uint64_t at, uint64_t size);
    void checkIndices() const;

    InputFile file;
    std::string bankName;
    uint64_t sampleDataAt = 0;
    uint32_t sampleFrames = 0;
    bool hasSampleData = false;
    std::vector<Header> presetHeaders, instrumentHeaders;  // without the terminal records
    std::vector<Bag> presetBags, instrumentBags;             // with them
    std::vector<Generator> presetGenerators, instrumentGenerators;
    size_t presetModulatorCount = 0, instrumentModulatorCount = 0;
    std::vector<Sf2SampleHeader> sampleHeaders;  // without the terminal record
    std::vector<std::string> fileNotes;
};

}  // namespace zeth
