// SPDX-License-Identifier: MIT
#pragma once

// What the instrument tests build and read: samples as the sampler keeps them, exports into a
// fresh folder, and an SFZ file's regions parsed back opcode by opcode.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "browse/instrument_export.h"
#include "tests/media/testmedia.h"
#include "tests/opened_volume.h"
#include "tests/test_support.h"

namespace instrumenttest {

using namespace zeth;
using namespace testmedia;
using testsupport::OpenedVolume;

constexpr uint32_t Rate = 48000;
constexpr double Pi = 3.14159265358979323846;

// `cycles` periods of a sine of `period` frames, then the four guard frames the sampler keeps
// (a copy of the first frames).
inline std::vector<int16_t> sineCycles(unsigned period, unsigned cycles, double amplitude = 20000) {
    std::vector<int16_t> frames;
    for (unsigned i = 0; i < period * cycles + 4; ++i)
        frames.push_back(int16_t(std::lround(amplitude * std::sin(2 * Pi * (i % (period * cycles)) / period))));
    return frames;
}

// A sample played as the sampler keeps it: wave and loop over the frames before the guard frames.
inline SampleDesc playedSample(const std::string& name, const std::string& waveform, uint32_t frames, uint8_t loopMode) {
    SampleDesc sample = monoSample(name, waveform, Rate);
    sample.length = 392;
    sample.params.key = 66;
    sample.params.loopMode = loopMode;
    sample.params.waveLength = frames;
    sample.params.loopLength = frames;
    return sample;
}

inline std::string exportTo(YamahaAxkFile& file, InstrumentFormat format, const std::string& name,
                            std::vector<std::string>* notes = nullptr) {
    const std::string path = testsupport::makeTempDir() + "/" + name + instrumentExtension(format);
    const Outcome<InstrumentFiles> exported = exportInstrument(file, format, path);
    EXPECT_TRUE(exported.ok()) << exported.message;
    if (notes) *notes = exported.value.notes;
    return path;
}

// The regions of an SFZ file, each as its opcodes (a region inherits its group's).
inline std::vector<std::map<std::string, std::string>> sfzRegions(const std::string& text) {
    std::vector<std::map<std::string, std::string>> regions;
    std::map<std::string, std::string> group, *current = &group;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("//", 0) == 0 || line.empty()) continue;
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            if (word == "<group>") {
                group.clear();
                current = &group;
            } else if (word == "<region>") {
                regions.push_back(group);
                current = &regions.back();
            } else if (word.rfind("sample=", 0) == 0) {
                (*current)["sample"] = line.substr(line.find('=') + 1);  // to the end of the line
                break;
            } else {
                const size_t equals = word.find('=');
                (*current)[word.substr(0, equals)] = word.substr(equals + 1);
            }
        }
    }
    return regions;
}

// Two single-cycle sines (375 Hz and 750 Hz at 48 kHz), looped or played once.
struct SineVolume {
    SineVolume() {
        description.addWaveform("Cycle128", Rate, sineCycles(128, 1));
        description.addWaveform("Cycle64", Rate, sineCycles(64, 2));
        description.addWaveform("Burst", Rate, sineCycles(128, 75));  // 0.2 s
    }
    Volume description{"VOL"};
};

// Frequency from the rising zero crossings in [from, to) seconds, placed between frames.
inline double frequencyOf(const std::vector<float>& audio, double from, double to) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = size_t(from * Rate) + 1; i < size_t(to * Rate) && i < audio.size(); ++i) {
        if (!(audio[i - 1] < 0 && audio[i] >= 0)) continue;
        const double at = (i - 1) + audio[i - 1] / (audio[i - 1] - audio[i]);
        if (first < 0) first = at;
        last = at;
        ++crossings;
    }
    return crossings < 2 ? 0 : (crossings - 1) * Rate / (last - first);
}

inline double rmsOf(const std::vector<float>& audio, double from, double to) {
    double sum = 0;
    size_t count = 0;
    for (size_t i = size_t(from * Rate); i < size_t(to * Rate) && i < audio.size(); ++i, ++count) sum += audio[i] * audio[i];
    return count ? std::sqrt(sum / count) : 0;
}

// The sub-chunks of a SoundFont file's "pdta" list, by name, with their bodies.
inline std::map<std::string, std::string> soundFontRecords(const std::string& file) {
    auto u32At = [&](size_t at) {
        return uint32_t(uint8_t(file[at]) | uint8_t(file[at + 1]) << 8 | uint8_t(file[at + 2]) << 16 |
                        uint32_t(uint8_t(file[at + 3])) << 24);
    };
    std::map<std::string, std::string> records;
    for (size_t at = 12; at + 8 <= file.size(); at += 8 + u32At(at + 4) + u32At(at + 4) % 2) {
        if (file.substr(at, 4) != "LIST" || file.substr(at + 8, 4) != "pdta") continue;
        const size_t end = at + 8 + u32At(at + 4);
        for (size_t sub = at + 12; sub + 8 <= end; sub += 8 + u32At(sub + 4))
            records[file.substr(sub, 4)] = file.substr(sub + 8, u32At(sub + 4));
    }
    return records;
}

inline int16_t s16In(const std::string& bytes, size_t at) { return int16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); }
inline uint32_t u32In(const std::string& bytes, size_t at) {
    return uint32_t(uint16_t(s16In(bytes, at))) | uint32_t(uint16_t(s16In(bytes, at + 2))) << 16;
}

// The instrument zones' generators, zone by zone in file order (each zone ends with its sample).
inline std::vector<std::map<uint16_t, int16_t>> soundFontZones(const std::string& file) {
    const std::string igen = soundFontRecords(file)["igen"];
    std::vector<std::map<uint16_t, int16_t>> zones(1);
    for (size_t record = 0; record + 4 <= igen.size(); record += 4) {
        const uint16_t generator = uint16_t(s16In(igen, record));
        zones.back()[generator] = s16In(igen, record + 2);
        if (generator == 53) zones.emplace_back();
    }
    zones.pop_back();  // the terminal record's
    return zones;
}

// A sample header's frames: start, end, loop start, loop end, as the file holds them.
struct SoundFontSampleFrames {
    uint32_t start, end, loopStart, loopEnd;
};
inline std::vector<SoundFontSampleFrames> soundFontSamples(const std::string& file) {
    constexpr size_t HeaderBytes = 46, NameBytes = 20;
    const std::string shdr = soundFontRecords(file)["shdr"];
    std::vector<SoundFontSampleFrames> samples;
    for (size_t at = 0; at + 2 * HeaderBytes <= shdr.size(); at += HeaderBytes)  // the last is the terminal
        samples.push_back({u32In(shdr, at + NameBytes), u32In(shdr, at + NameBytes + 4), u32In(shdr, at + NameBytes + 8),
                           u32In(shdr, at + NameBytes + 12)});
    return samples;
}

// Seconds of a SoundFont time generator (absent: the format's default of -12000 timecents).
inline double zoneSeconds(const std::map<uint16_t, int16_t>& zone, uint16_t generator) {
    auto found = zone.find(generator);
    return std::pow(2.0, (found == zone.end() ? -12000 : found->second) / 1200.0);
}

inline bool anyLineHolds(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace instrumenttest
