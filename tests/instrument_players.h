// SPDX-License-Identifier: MIT
#pragma once

// The real players that instrument tests render with: FluidSynth's and TiMidity++'s command
// lines, each playing one note of a SoundFont from a MIDI file into a WAV file read back with
// libsndfile; and what the tests measure in what they rendered.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/instrument_fixtures.h"
#include "tests/test_support.h"
#include "tests/wav_reader.h"

namespace testsupport {

constexpr int PlayerRate = int(instrumenttest::Rate);

// A one-track MIDI file of one note on channel 1: struck at 0, released after `heldSeconds`,
// the track ending `afterSeconds` later. One tick is one millisecond.
inline std::string oneNoteMidi(int key, int velocity, double heldSeconds, double afterSeconds) {
    auto u32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    auto delta = [](uint32_t ticks) {
        std::string bytes(1, char(ticks & 0x7f));
        while (ticks >>= 7) bytes.insert(bytes.begin(), char(0x80 | (ticks & 0x7f)));
        return bytes;
    };
    const uint32_t held = uint32_t(std::lround(heldSeconds * 1000)), after = uint32_t(std::lround(afterSeconds * 1000));
    std::string track;
    track += delta(0) + std::string("\xff\x51\x03\x0f\x42\x40", 6);  // 1,000,000 us a quarter note
    track += delta(0) + std::string{char(0x90), char(key), char(velocity)};
    track += delta(held) + std::string{char(0x80), char(key), char(64)};
    track += delta(after) + std::string("\xff\x2f\x00", 3);
    return std::string("MThd") + u32(6) + std::string("\x00\x00\x00\x01\x03\xe8", 6) + "MTrk" + u32(uint32_t(track.size())) +
           track;
}

enum class Player { FluidSynth, TiMidity };

inline const char* playerName(Player player) { return player == Player::FluidSynth ? "FluidSynth" : "TiMidity++"; }

// The left (or only) channel of one note of preset 0 of `soundFont`, as `player` renders it at
// 48 kHz without reverb or chorus, in -1..1.
inline std::vector<float> renderNote(Player player, const std::string& soundFont, int key, int velocity,
                                     double heldSeconds, double afterSeconds) {
    const std::string dir = makeTempDir();
    const std::string midi = dir + "/note.mid", wav = dir + "/note.wav";
    writeFile(midi, oneNoteMidi(key, velocity, heldSeconds, afterSeconds));
    std::string command;
    if (player == Player::FluidSynth) {
        command = "fluidsynth -ni -q -R 0 -C 0 -g 1 -r 48000 -F " + quoted(wav) + " " + quoted(soundFont) + " " + quoted(midi);
    } else {
        // The system's configuration maps every program of bank 0 to its own SoundFont.
        writeFile(dir + "/timidity.cfg", "bank 0\n0 %font \"" + soundFont + "\" 0 0\n");
        command = "timidity -c " + quoted(dir + "/timidity.cfg") + " -Ow --output-mono -s 48000 -EFreverb=0 -EFchorus=0 -A100 -o " +
                  quoted(wav) + " " + quoted(midi);
    }
    std::string out, err;
    EXPECT_EQ(runCommand(command, &out, &err), 0) << command << "\n" << err;
    const WavContents contents = readWav(wav);
    std::vector<float> left;
    for (size_t i = 0; contents.channels > 0 && i < contents.samples.size(); i += size_t(contents.channels))
        left.push_back(contents.samples[i] / 32768.0f);
    return left;
}

inline double decibels(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-9)); }

// The spectral centroid in Hz of `frames` frames from `from` seconds, Hann-windowed.
inline double spectralCentroid(const std::vector<float>& audio, double from, size_t frames = 2048) {
    const size_t first = size_t(from * PlayerRate);
    if (first + frames > audio.size()) return 0;
    constexpr double Pi = 3.14159265358979323846;
    double weighted = 0, total = 0;
    for (size_t bin = 1; bin < frames / 2; ++bin) {
        double re = 0, im = 0;
        for (size_t i = 0; i < frames; ++i) {
            const double window = 0.5 - 0.5 * std::cos(2 * Pi * i / (frames - 1));
            const double phase = 2 * Pi * double(bin) * double(i) / double(frames);
            re += window * audio[first + i] * std::cos(phase);
            im -= window * audio[first + i] * std::sin(phase);
        }
        const double magnitude = std::sqrt(re * re + im * im);
        weighted += magnitude * bin * PlayerRate / double(frames);
        total += magnitude;
    }
    return total > 0 ? weighted / total : 0;
}

}  // namespace testsupport
