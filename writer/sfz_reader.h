// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zeth {

// SFZ instruments read as their regions: the headers <control>, <global>, <master>, <group> and
// <region>, each region taking the opcodes of the headers above it unless it sets its own;
// comments (// and /* */), #define and #include. What the sampler's sounds can hold is read;
// every other opcode is named once in the instrument's notes as not carried over.

enum class SfzLoopMode { NoLoop, OneShot, Continuous, Sustain };

struct SfzRegion {
    std::string sample;  // the file to read: the SFZ's folder, default_path and sample joined, '\' as '/'
    std::string file;    // the SFZ file (or the file it includes) where the region's header stands
    unsigned line = 0;   // and its line there
    uint8_t keyLow = 0, keyHigh = 127;
    std::optional<uint8_t> rootKey = 60;  // none: "sample", the key the sample file names
    uint8_t velocityLow = 0, velocityHigh = 127;
    int transpose = 0;      // semitones
    double tuneCents = 0;
    std::optional<SfzLoopMode> loopMode;  // none: a loop when the sample file has one
    std::optional<uint64_t> loopStart, loopEnd;  // frames of the sample file; the end is the loop's last frame
    uint64_t offset = 0;                          // the first frame played
    std::optional<uint64_t> end;                  // the last frame played; none: the file's last
    bool reverse = false;
};

struct SfzInstrument {
    std::string name;  // the file's name without its extension
    std::vector<SfzRegion> regions;
    std::vector<std::string> files;  // the SFZ file and those it includes, as read
    // What is left out or changed, one sentence each (an opcode the sampler has no place for is
    // named once however many regions use it).
    std::vector<std::string> notes;
};

// Reads the SFZ file at `path` and the files it includes, listing each as an input while it is
// read. A file that cannot be read, a header or opcode value that makes no sense, a region
// without a sample or an #include past a depth of 16 raises UnexpectedError with a sentence
// naming the file and line.
SfzInstrument readSfz(const std::string& path);

// The same of SFZ text said to come from `path` (its folder is where samples and includes are found).
SfzInstrument parseSfz(const std::string& text, const std::string& path);

// The MIDI note of `text`: a number 0-127 or a name ("c4" is 60, "f#3" 54, "eb-1" 3); none when
// it is neither.
std::optional<int> sfzKeyOf(const std::string& text);

}  // namespace zeth
