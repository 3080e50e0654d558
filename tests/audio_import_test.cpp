// SPDX-License-Identifier: MIT
// Audio files made into sampler sounds: WAV, FLAC and AIFF files written here with libsndfile,
// mono and stereo, with and without a `smpl` chunk, wider than 16 bits, at rates the sampler
// does not play; the sound read back as a sample from a disk; and files that are no audio.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "audio/wav_exporter.h"
#include "content/parameter_rows.h"
#include "image/unexpected_error.h"
#include "tests/opened_volume.h"
#include "tests/test_support.h"
#include "tests/wav_reader.h"
#include "writer/audio_import.h"

using namespace zeth;

namespace {

constexpr double Pi = 3.14159265358979323846;

struct AudioFileDesc {
    int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    int rate = 44100;
    int channels = 1;
    std::vector<int32_t> samples;  // interleaved, full scale at 2^31
    std::optional<SF_INSTRUMENT> instrument;
    std::vector<float> floats;  // written instead of `samples` when given, full scale at 1
};

void writeAudio(const std::string& path, const AudioFileDesc& desc) {
    SF_INFO info{};
    info.samplerate = desc.rate;
    info.channels = desc.channels;
    info.format = desc.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    if (desc.instrument) {
        SF_INSTRUMENT instrument = *desc.instrument;
        EXPECT_EQ(sf_command(file, SFC_SET_INSTRUMENT, &instrument, sizeof instrument), SF_TRUE);
    }
    if (!desc.floats.empty()) {
        EXPECT_EQ(sf_writef_float(file, desc.floats.data(), sf_count_t(desc.floats.size() / desc.channels)),
                  sf_count_t(desc.floats.size() / desc.channels));
    } else {
        EXPECT_EQ(sf_writef_int(file, desc.samples.data(), sf_count_t(desc.samples.size() / desc.channels)),
                  sf_count_t(desc.samples.size() / desc.channels));
    }
    sf_close(file);
}

std::vector<int32_t> sixteenBit(const std::vector<int16_t>& frames) {
    std::vector<int32_t> out;
    for (const int16_t value : frames) out.push_back(int32_t(uint32_t(uint16_t(value)) << 16));
    return out;
}

std::vector<int16_t> ramp(size_t count, int start, int step) {
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = int16_t(start + int(i) * step);
    return out;
}

std::vector<int16_t> interleaved(const std::vector<int16_t>& left, const std::vector<int16_t>& right) {
    std::vector<int16_t> out;
    for (size_t i = 0; i < left.size(); ++i) {
        out.push_back(left[i]);
        out.push_back(right[i]);
    }
    return out;
}

std::vector<int16_t> sine(size_t count, double frequency, int rate, double amplitude = 20000) {
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = int16_t(std::lround(amplitude * std::sin(2 * Pi * frequency * i / rate)));
    return out;
}

// The frequency of a sine from its rising zero crossings (interpolated), past the first and
// last `margin` frames.
double frequencyOf(const std::vector<int16_t>& frames, int rate, size_t margin) {
    std::vector<double> crossings;
    for (size_t i = margin; i + 1 + margin < frames.size(); ++i)
        if (frames[i] < 0 && frames[i + 1] >= 0) crossings.push_back(i + double(-frames[i]) / (frames[i + 1] - frames[i]));
    if (crossings.size() < 2) return 0;
    return (crossings.size() - 1) * double(rate) / (crossings.back() - crossings.front());
}

SF_INSTRUMENT instrumentWith(int baseNote, int detune, std::optional<std::pair<uint32_t, uint32_t>> loop,
                             int mode = SF_LOOP_FORWARD) {
    SF_INSTRUMENT instrument{};
    instrument.basenote = char(baseNote);
    instrument.detune = char(detune);
    instrument.velocity_hi = 127;
    instrument.key_hi = 127;
    if (loop) {
        instrument.loop_count = 1;
        instrument.loops[0].mode = mode;
        instrument.loops[0].start = loop->first;
        instrument.loops[0].end = loop->second;  // one past the loop's last frame
    }
    return instrument;
}

struct ImportCase {
    const char* label;
    const char* file;
    AudioFileDesc desc;
    AudioImportOptions options;
    // What the sound holds.
    const char* name;
    uint32_t rate;
    size_t frames;
    std::vector<int16_t> left, right;  // exact frames; empty: not compared (resampled)
    double sineFrequency = 0;          // of a resampled sine
    std::vector<int16_t> near;         // what a resampled sine is close to, in time with it
    int key = 60, fine = 0;
    std::optional<SoundLoop> loop;
    std::vector<std::string> noted;  // what the notes say, in order
};

std::vector<ImportCase> importCases() {
    std::vector<ImportCase> cases;
    const std::vector<int16_t> mono = ramp(1000, -30000, 61);
    cases.push_back({"mono WAV", "mono.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, sixteenBit(mono)}, {},
                     "mono", 44100, 1000, mono, {}});

    const std::vector<int16_t> left = ramp(700, 100, 40), right = ramp(700, -100, -41);
    cases.push_back({"stereo WAV", "two channels.wav",
                     {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, sixteenBit(interleaved(left, right))}, {},
                     "two channels", 48000, 700, left, right});

    ImportCase tuned{"WAV with key, detune and loop", "tuned.wav",
                     {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, sixteenBit(mono), instrumentWith(57, 30, {{100, 600}})},
                     {}, "tuned", 22050, 1000, mono, {}};
    tuned.key = 57;
    tuned.fine = -26;  // 30 cents above A2: A2, tuned up 25.6 steps of 1.17 cents
    tuned.loop = SoundLoop{100, 500, SamplerLoopMode::LoopWhileSounding};
    cases.push_back(tuned);

    ImportCase sharp{"detune past half a semitone, a loop back and forth", "sharp.wav",
                     {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 32000, 1, sixteenBit(mono),
                      instrumentWith(69, 75, {{0, 1000}}, SF_LOOP_ALTERNATING)},
                     {}, "sharp", 32000, 1000, mono, {}};
    sharp.key = 70;
    sharp.fine = 21;  // a quarter semitone below B-flat
    sharp.loop = SoundLoop{0, 1000, SamplerLoopMode::LoopWhileSounding};
    sharp.noted = {"back and forth"};
    cases.push_back(sharp);

    cases.push_back({"FLAC", "mono.flac", {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 1, sixteenBit(mono)}, {},
                     "mono", 22050, 1000, mono, {}});
    cases.push_back({"AIFF", "pair.aiff",
                     {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 32000, 2, sixteenBit(interleaved(left, right))}, {},
                     "pair", 32000, 700, left, right});

    // 24-bit values a little below, on and a little above a 16-bit value round to the nearest.
    std::vector<int32_t> wide;
    std::vector<int16_t> rounded;
    for (int i = 0; i < 300; ++i) {
        const int value16 = -20000 + 130 * (i / 3), low = (i % 3) * 100;  // 0, 100 or 200 of 256
        wide.push_back(int32_t(uint32_t(value16 * 256 + low) << 8));
        rounded.push_back(int16_t(value16 + (low > 128 ? 1 : 0)));
    }
    ImportCase deep{"24-bit WAV", "deep.wav", {SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 1, wide}, {},
                    "deep", 44100, 300, rounded, {}};
    deep.noted = {"24-bit samples; they were rounded to 16 bits"};
    cases.push_back(deep);

    ImportCase floating{"floating point beyond full scale", "float.wav", {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, {}},
                        {}, "float", 44100, 5, {16384, 32767, -32768, 8192, -1}, {}};
    floating.desc.floats = {0.5f, 1.5f, -2.0f, 0.25f, -1.0f / 32768};
    floating.noted = {"32-bit floating-point samples; they were rounded to 16 bits", "beyond full scale at 2 points"};
    cases.push_back(floating);

    ImportCase fast{"96 kHz, resampled down", "fast.wav",
                    {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 96000, 1, sixteenBit(sine(9600, 1000, 96000)),
                     instrumentWith(60, 0, {{960, 8640}})},
                    {}, "fast", 48000, 4800, {}, {}};
    fast.sineFrequency = 1000;
    fast.near = sine(4800, 1000, 48000);
    fast.loop = SoundLoop{480, 3840, SamplerLoopMode::LoopWhileSounding};
    fast.noted = {"'" "FAST" "' was resampled from 96000 Hz to 48000 Hz; its loop now starts at frame 480 and holds 3840 frames."};
    cases.push_back(fast);

    ImportCase slow{"8 kHz, resampled up", "slow.flac", {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 1, sixteenBit(sine(1600, 500, 8000))},
                    {}, "slow", 11025, 2205, {}, {}};
    slow.sineFrequency = 500;
    slow.near = sine(2205, 500, 11025);
    slow.noted = {"resampled from 8000 Hz to 11025 Hz."};
    cases.push_back(slow);

    ImportCase given{"options given", "tuned again.wav",
                     {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, sixteenBit(mono), instrumentWith(57, 30, {{100, 600}})},
                     {"Given", 48, 10, SoundLoop{10, 50, SamplerLoopMode::LoopWhileHeld}}, "Given", 44100, 1000, mono, {}};
    given.key = 48;
    given.fine = 10;
    given.loop = SoundLoop{10, 50, SamplerLoopMode::LoopWhileHeld};
    cases.push_back(given);
    return cases;
}

void expectSoundOf(const ImportCase& c, const NewSound& sound, const std::vector<std::string>& notes, const std::string& path) {
    EXPECT_EQ(sound.name, c.name);
    EXPECT_EQ(sound.rate, c.rate);
    ASSERT_EQ(sound.left.size(), c.frames);
    EXPECT_EQ(sound.right.size(), c.desc.channels == 2 ? c.frames : 0u);
    if (!c.left.empty()) {
        EXPECT_EQ(sound.left, c.left);
        EXPECT_EQ(sound.right, c.right);
    }
    if (c.sineFrequency > 0) {
        EXPECT_NEAR(frequencyOf(sound.left, int(sound.rate), 50), c.sineFrequency, 0.05);
        ASSERT_EQ(c.near.size(), sound.left.size());
        int worst = 0;
        for (size_t i = 100; i + 100 < c.near.size(); ++i) worst = std::max(worst, std::abs(sound.left[i] - c.near[i]));
        EXPECT_LT(worst, 20);
    }
    EXPECT_EQ(sound.rootKey, c.key);
    EXPECT_EQ(sound.fineTune, c.fine);
    ASSERT_EQ(sound.loop.has_value(), c.loop.has_value());
    if (c.loop) {
        EXPECT_EQ(sound.loop->start, c.loop->start);
        EXPECT_EQ(sound.loop->length, c.loop->length);
        EXPECT_EQ(sound.loop->mode, c.loop->mode);
    }
    ASSERT_EQ(notes.size(), c.noted.size()) << (notes.empty() ? "" : notes[0]);
    for (size_t i = 0; i < notes.size(); ++i) {
        std::string expected = c.noted[i];
        if (const size_t at = expected.find("'FAST'"); at != std::string::npos) expected.replace(at, 6, "'" + path + "'");
        EXPECT_NE(notes[i].find(expected), std::string::npos) << notes[i];
        EXPECT_NE(notes[i].find(path), std::string::npos) << notes[i];
    }
}

TEST(AudioImport, AudioFilesBecomeSounds) {
    const std::string dir = testsupport::makeTempDir();
    for (const ImportCase& c : importCases()) {
        SCOPED_TRACE(c.label);
        const std::string path = dir + "/" + c.file;
        writeAudio(path, c.desc);
        std::vector<std::string> notes;
        const NewSound sound = readAudioSound(path, c.options, notes);
        expectSoundOf(c, sound, notes, path);
    }
}

// A sound held in memory at a rate the sampler does not play (an instrument's) is resampled with
// its loop; one at a sampler's rate stays as it is.
TEST(AudioImport, SoundsInMemoryAreFittedToTheSamplersRates) {
    NewSound held;
    held.name = "Held";
    held.rate = 24000;
    held.left = sine(2400, 600, 24000);
    held.right = sine(2400, 300, 24000, 10000);
    held.loop = SoundLoop{600, 1200, SamplerLoopMode::LoopWhileHeld};
    std::vector<std::string> notes;
    fitSoundRate(held, "Sample 'Held'", notes);
    EXPECT_EQ(held.rate, 32000u);
    ASSERT_EQ(held.left.size(), 3200u);
    ASSERT_EQ(held.right.size(), 3200u);
    EXPECT_NEAR(frequencyOf(held.left, 32000, 50), 600, 0.05);
    EXPECT_NEAR(frequencyOf(held.right, 32000, 50), 300, 0.05);
    ASSERT_TRUE(held.loop);
    EXPECT_EQ(held.loop->start, 800u);
    EXPECT_EQ(held.loop->length, 1600u);
    EXPECT_EQ(held.loop->mode, SamplerLoopMode::LoopWhileHeld);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "Sample 'Held' was resampled from 24000 Hz to 32000 Hz; its loop now starts at frame 800 and holds 1600 frames.");

    const std::vector<int16_t> kept = held.left;
    fitSoundRate(held, "Sample 'Held'", notes);
    EXPECT_EQ(held.left, kept);
    EXPECT_EQ(notes.size(), 1u);
}

// A rate the resampler cannot bring to the sampler's (more than 256 times below it) is refused
// before any frame is made, in the file read and the sound held alike.
TEST(AudioImport, ARateTooFarFromTheSamplersIsRefusedBeforeAnyFrameIsMade) {
    const std::string dir = testsupport::makeTempDir();
    const std::string slow = dir + "/slow.wav";
    writeAudio(slow, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 10, 1, sixteenBit(ramp(100, 0, 10))});
    NewSound held;
    held.rate = 1;
    held.left = ramp(100, 0, 10);
    const struct {
        const char* label;
        std::function<void()> import;
        std::string said;
    } cases[] = {
        {"a WAV file at 10 Hz", [&] { importAudio(slow); },
         "'" + slow + "' is at 10 Hz, too far from the sampler's 5512 Hz to be resampled."},
        {"a sound held at 1 Hz", [&] { std::vector<std::string> notes; fitSoundRate(held, "Sample 'Slow'", notes); },
         "Sample 'Slow' is at 1 Hz, too far from the sampler's 5512 Hz to be resampled."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string sentence;
        try {
            c.import();
            ADD_FAILURE() << "imported";
        } catch (const UnexpectedError& error) {
            sentence = error.sentence;
        }
        EXPECT_EQ(sentence, c.said);
    }
}

// An imported stereo sound with a loop, as the sampler holds it on a disk: its rows, and its
// frames and loop exported again.
TEST(AudioImport, AnImportedSoundReadsBackAsASample) {
    const std::string dir = testsupport::makeTempDir();
    const std::string path = dir + "/Strings.wav";
    const std::vector<int16_t> left = sine(3000, 441, 44100), right = sine(3000, 882, 44100, 9000);
    writeAudio(path, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, sixteenBit(interleaved(left, right)),
                      instrumentWith(64, 0, {{1000, 3000}})});
    const NewItem item = importAudio(path);
    EXPECT_TRUE(item.notes.empty());
    ASSERT_EQ(item.files.size(), 3u);

    testmedia::Volume volume("NEW");
    volume.namePadding = testmedia::NamePadding::Spaces;
    for (const ItemFile& file : item.files) {
        testmedia::Bytes bytes(size_t(file.content->size()));
        file.content->copy(0, bytes.data(), bytes.size());
        volume.category(categoryFolderOf(file.kind)).add(file.name, bytes);
    }
    testsupport::OpenedVolume opened(volume);
    YamahaAxkSample* sample = opened.sample("Strings         ");
    std::map<std::string, std::string> rows;
    for (const ParameterRow& row : elementRows(sample, ModelA4000, nullptr)) rows[row.label] = row.value;
    for (const ParameterRow& row : allParameterRows(sample)) rows[row.label] = row.value;
    EXPECT_EQ(rows.at("SampleRate"), "44100 Hz");
    EXPECT_EQ(rows.at("Track(s)"), "Stereo");
    EXPECT_EQ(rows.at("Key"), "E3");
    EXPECT_EQ(rows.at("Loop Mode"), "-->O");
    EXPECT_EQ(rows.at("Loop Start L"), "1000 frames");
    EXPECT_EQ(rows.at("Loop Length L"), "2000 frames");
    EXPECT_EQ(rows.at("Key Range"), "C-2 - G8");

    const std::string exported = dir + "/exported.wav";
    ASSERT_EQ(exportWav(*sample, exported.c_str()), 0);
    const testsupport::WavContents wav = testsupport::readWav(exported);
    ASSERT_EQ(wav.samples.size(), 2 * (left.size() + GuardFrames));
    EXPECT_EQ(std::vector<int16_t>(wav.samples.begin(), wav.samples.begin() + 2 * left.size()), interleaved(left, right));
    SF_INFO info{};
    SNDFILE* file = sf_open(exported.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    SF_INSTRUMENT instrument{};
    ASSERT_EQ(sf_command(file, SFC_GET_INSTRUMENT, &instrument, sizeof instrument), SF_TRUE);
    sf_close(file);
    EXPECT_EQ(instrument.basenote, 64);
    ASSERT_EQ(instrument.loop_count, 1);
    EXPECT_EQ(instrument.loops[0].start, 1000u);
    EXPECT_EQ(instrument.loops[0].end, 3000u);
}

// A WAV header saying `frames` frames of 16-bit mono at 48 kHz, the data a hole in the file.
void writeSparseWav(const std::string& path, uint32_t frames) {
    std::string header = "RIFF....WAVEfmt ";
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) header += char(v >> (8 * i)); };
    auto u16 = [&](uint16_t v) { header += char(v); header += char(v >> 8); };
    u32(16); u16(1); u16(1); u32(48000); u32(96000); u16(2); u16(16);
    header += "data";
    u32(2 * frames);
    const uint32_t riff = uint32_t(header.size() - 8 + 2 * uint64_t(frames));
    for (int i = 0; i < 4; ++i) header[4 + i] = char(riff >> (8 * i));
    testsupport::writeFile(path, header);
    ASSERT_EQ(::truncate(path.c_str(), off_t(header.size() + 2 * uint64_t(frames))), 0);
}

// A FLAC file of `frames` whose stream information says its length is unknown (a count of 0),
// as a stream written without seeking back says it.
void writeFlacOfUnknownLength(const std::string& path, const std::vector<int32_t>& frames) {
    writeAudio(path, {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, frames});
    std::string bytes = testsupport::readFile(path);
    // "fLaC", a block header, then 10 bytes before the rate, channels, depth and 36-bit count.
    constexpr size_t CountAt = 4 + 4 + 10 + 3;
    ASSERT_GT(bytes.size(), CountAt + 5);
    bytes[CountAt] = char(bytes[CountAt] & 0xF0);
    for (size_t i = 1; i <= 4; ++i) bytes[CountAt + i] = 0;
    testsupport::writeFile(path, bytes);
}

TEST(AudioImport, WhatIsNoSoundIsRefusedWithASentence) {
    const std::string dir = testsupport::makeTempDir();
    struct Case {
        const char* label;
        std::string file;
        std::function<void(const std::string&)> make;
        AudioImportOptions options;
        const char* said;
    };
    const std::vector<int32_t> someFrames = sixteenBit(ramp(100, 0, 10));
    const Case cases[] = {
        {"a missing file", "missing.wav", [](const std::string&) {}, {}, "No such file or directory"},
        {"a text file named .wav", "notes.wav", [](const std::string& p) { testsupport::writeFile(p, "Just some words.\n"); },
         {}, "is not a WAV, FLAC or AIFF file"},
        {"an empty file", "empty.wav", [](const std::string& p) { testsupport::writeFile(p, ""); }, {}, "is empty"},
        {"a folder", "folder.wav", [](const std::string& p) { std::filesystem::create_directory(p); }, {}, "is not a file"},
        {"a WAV of no frames", "silent.wav",
         [&](const std::string& p) { writeAudio(p, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, {}}); }, {},
         "holds no sound"},
        {"too short for its rate", "blip.wav",
         [&](const std::string& p) { writeAudio(p, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 192000, 1, sixteenBit({1000})}); }, {},
         "holds too few frames to be resampled from 192000 Hz to 48000 Hz"},
        {"three channels", "three.wav",
         [&](const std::string& p) { writeAudio(p, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 3, sixteenBit(ramp(300, 0, 1))}); },
         {}, "has 3 channels"},
        {"another format", "sound.au",
         [&](const std::string& p) { writeAudio(p, {SF_FORMAT_AU | SF_FORMAT_PCM_16, 44100, 1, someFrames}); }, {},
         "is not a WAV, FLAC or AIFF file."},
        {"more than the sampler's memory", "huge.wav", [](const std::string& p) { writeSparseWav(p, 70000000); }, {},
         "more than the sampler's memory of 128 MB"},
        {"a FLAC stream of unknown length", "stream.flac",
         [&](const std::string& p) { writeFlacOfUnknownLength(p, someFrames); }, {}, "does not say how many frames it holds"},
        {"a loop given past the end", "short.wav",
         [&](const std::string& p) { writeAudio(p, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, someFrames}); },
         {std::nullopt, std::nullopt, std::nullopt, SoundLoop{90, 20}}, "does not lie inside its 100 frames"},
        {"a key outside the sampler's", "key.wav",
         [&](const std::string& p) { writeAudio(p, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, someFrames}); },
         {std::nullopt, 128}, "root key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir + "/" + c.file;
        c.make(path);
        std::string sentence;
        try {
            importAudio(path, c.options);
            ADD_FAILURE() << "imported";
        } catch (const UnexpectedError& error) {
            sentence = error.sentence;
        }
        EXPECT_NE(sentence.find("'" + path + "'"), std::string::npos) << sentence;
        EXPECT_NE(sentence.find(c.said), std::string::npos) << sentence;
        EXPECT_EQ(sentence.back(), '.') << sentence;
    }
}

}  // namespace
