// SPDX-License-Identifier: MIT
// SFZ files read as regions: headers passing their opcodes down, note names, sample paths with
// backslashes and spaces, comments, #define and #include, loops and play ranges; what cannot be
// read is said with the file and line; a region's sound made from its sample file.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image/unexpected_error.h"
#include "tests/test_support.h"
#include "writer/instrument_import.h"
#include "writer/sfz_reader.h"

using namespace zeth;

namespace {

// What a test says of one region; none: the reader's default.
struct ExpectedRegion {
    std::string sample;  // below the instrument's folder
    uint8_t keyLow = 0, keyHigh = 127;
    // Key 60 is what a region gets when neither key nor pitch_keycenter says otherwise; nullopt is
    // expected only for pitch_keycenter=sample.
    std::optional<uint8_t> rootKey = 60;
    uint8_t velocityLow = 0, velocityHigh = 127;
    int transpose = 0;
    double tuneCents = 0;
    std::optional<SfzLoopMode> loopMode;
    std::optional<uint64_t> loopStart, loopEnd;
    uint64_t offset = 0;
    std::optional<uint64_t> end;
    bool reverse = false;
    // Zero stands for "not stated", and the line is then not compared; real line numbers start at
    // 1.
    unsigned line = 0;
};

// Compares every field with EXPECT, so one run shows all the differences of a region. The sample
// path is compared as plain text, so the reader must already have joined it to the folder, turned
// backslashes into slashes and resolved any "..".
void expectRegion(const SfzRegion& region, const ExpectedRegion& expected, const std::string& folder) {
    EXPECT_EQ(region.sample, folder + "/" + expected.sample);
    EXPECT_EQ(region.keyLow, expected.keyLow);
    EXPECT_EQ(region.keyHigh, expected.keyHigh);
    EXPECT_EQ(region.rootKey, expected.rootKey);
    EXPECT_EQ(region.velocityLow, expected.velocityLow);
    EXPECT_EQ(region.velocityHigh, expected.velocityHigh);
    EXPECT_EQ(region.transpose, expected.transpose);
    EXPECT_DOUBLE_EQ(region.tuneCents, expected.tuneCents);
    EXPECT_EQ(region.loopMode, expected.loopMode);
    EXPECT_EQ(region.loopStart, expected.loopStart);
    EXPECT_EQ(region.loopEnd, expected.loopEnd);
    EXPECT_EQ(region.offset, expected.offset);
    EXPECT_EQ(region.end, expected.end);
    EXPECT_EQ(region.reverse, expected.reverse);
    if (expected.line) {
        EXPECT_EQ(region.line, expected.line);
    }
}

// One SFZ text and the regions it must give, in file order. Without `noted`, the instrument must
// come back with no notes at all.
struct ParseCase {
    const char* label;
    std::string text;
    std::vector<ExpectedRegion> regions;
    const char* noted = nullptr;  // a note holds this
};

// The expected regions are filled by position, in the order of ExpectedRegion's fields, so a field
// added anywhere but at its end shifts the values of the longer rows.
std::vector<ParseCase> parseCases() {
    std::vector<ParseCase> cases;
    // b.wav overrides the group's hikey and the global's lovel but keeps tune=-5. The empty second
    // group drops hikey and tune, so c.wav is left with lovel=10 from the global alone.
    cases.push_back({"global, group and region opcodes pass down; a new group starts afresh",
                     "<global> lovel=10\n<group> hikey=72 tune=-5\n<region> sample=a.wav\n"
                     "<region> sample=b.wav hikey=70 lovel=20\n<group>\n<region> sample=c.wav\n",
                     {{"a.wav", 0, 72, 60, 10, 127, 0, -5},
                      {"b.wav", 0, 70, 60, 20, 127, 0, -5},
                      {"c.wav", 0, 127, 60, 10}}});
    // The second master clears both transpose=12 and the group's lokey=36, while hivel=100 stays
    // until the second global clears that too, leaving c.wav with the defaults.
    cases.push_back({"a master's opcodes reach its groups; a new master drops them, the global's stay",
                     "<global> hivel=100 <master> transpose=12 <group> lokey=36 <region> sample=a.wav\n"
                     "<master> <region> sample=b.wav\n<global> <region> sample=c.wav",
                     {{"a.wav", 36, 127, 60, 0, 100, 12}, {"b.wav", 0, 127, 60, 0, 100}, {"c.wav"}}});
    // A note is (octave + 1) * 12 plus its semitone: c#3 is 4 * 12 + 1 = 49, eb4 is 63 and a-1 is
    // 9. key=100 sets low, high and root together, and the hikey=g9 after it widens only the high
    // end to 127.
    cases.push_back({"note names and numbers; key sets the range and the root",
                     "<region> sample=a.wav lokey=c#3 hikey=Eb4 pitch_keycenter=a-1\n"
                     "<region> sample=b.wav key=f#3\n<region> sample=c.wav key=100 hikey=g9\n"
                     "<region> sample=d.wav pitch_keycenter=sample\n",
                     {{"a.wav", 49, 63, 9}, {"b.wav", 54, 54, 54}, {"c.wav", 100, 127, 100}, {"d.wav", 0, 127, std::nullopt}}});
    // default_path is put in front of the sample as it stands, so its closing backslash is what
    // parts folder from file. "Soft Notes\C 4.wav" runs over its spaces and ends where "lokey="
    // begins; the ".." of the second region takes Piano out of the path.
    cases.push_back({"paths: default_path and backslashes, spaces up to the next opcode",
                     "<control> default_path=Samples\\Piano\\\n"
                     "<region> sample=Soft Notes\\C 4.wav lokey=1\n"
                     "<region>sample=..\\Shared\\hit.wav\n",
                     {{"Samples/Piano/Soft Notes/C 4.wav", 1}, {"Samples/Shared/hit.wav"}}});
    cases.push_back({"comments of both kinds, over lines too",
                     "// an SFZ file\n<region> sample=a.wav // hikey=10\n/* <region> sample=b.wav\n"
                     "lokey=5 */ <region> sample=c.wav /* a */ lokey=5 // the end\n",
                     {{"a.wav", 0, 127, 60, 0, 127, 0, 0, {}, {}, {}, 0, {}, false, 2},
                      {"c.wav", 5, 127, 60, 0, 127, 0, 0, {}, {}, {}, 0, {}, false, 4}}});
    // $KEY is defined first and is also the start of $KEYHIGH; replacing it first would turn hikey
    // into "60HIGH" instead of 72.
    cases.push_back({"#define names a value used afterwards, the longest name first",
                     "#define $KEY 60\n#define $KEYHIGH 72\n<region> sample=a.wav lokey=$KEY hikey=$KEYHIGH\n",
                     {{"a.wav", 60, 72}}});
    // loop_end and end are kept here as the file writes them, the numbers of the last frames; they
    // become lengths only when a sound is made from the region.
    cases.push_back({"loops, play ranges, tuning and direction; older opcode names",
                     "<region> sample=a.wav loop_mode=loop_sustain loop_start=100 loop_end=199 offset=10 end=500 "
                     "transpose=-3 tune=12.5\n<region> sample=b.wav loopmode=one_shot direction=reverse\n"
                     "<region> sample=c.wav loop_mode=loop_continuous loopstart=4 loopend=8\n"
                     "<region> sample=d.wav loop_mode=no_loop\n",
                     {{"a.wav", 0, 127, 60, 0, 127, -3, 12.5, SfzLoopMode::Sustain, 100, 199, 10, 500},
                      {"b.wav", 0, 127, 60, 0, 127, 0, 0, SfzLoopMode::OneShot, {}, {}, 0, {}, true},
                      {"c.wav", 0, 127, 60, 0, 127, 0, 0, SfzLoopMode::Continuous, 4, 8},
                      {"d.wav", 0, 127, 60, 0, 127, 0, 0, SfzLoopMode::NoLoop}}});
    // Two of the four regions remain: lokey=-1 marks a region that no key plays, and *sine names
    // no file. The note lists the opcodes sorted and each once, though cutoff and volume reach
    // several regions.
    cases.push_back({"what the sounds cannot keep is named once; a region of no key is left out",
                     "<group> cutoff=500 volume=-6 <region> sample=a.wav ampeg_release=1\n<region> sample=b.wav\n"
                     "<region> sample=c.wav lokey=-1\n<region> sample=*sine\n",
                     {{"a.wav"}, {"b.wav"}},
                     "keep no values of the opcodes ampeg_release, cutoff, volume; they were left out."});
    return cases;
}

// Parses text from memory. Neither piano.sfz nor any sample exists in the new folder, so parsing
// must not open samples; the path serves to name the instrument and to place its samples.
TEST(SfzReader, RegionsTakeTheirHeadersOpcodes) {
    const std::string folder = testsupport::makeTempDir();
    for (const ParseCase& c : parseCases()) {
        SCOPED_TRACE(c.label);
        SfzInstrument instrument;
        try {
            instrument = parseSfz(c.text, folder + "/piano.sfz");
        } catch (const UnexpectedError& error) {
            // A text that is refused fails its own case only, and the loop goes on to the next
            // one.
            ADD_FAILURE() << error.sentence;
            continue;
        }
        EXPECT_EQ(instrument.name, "piano");
        // An ASSERT, because the loop below indexes both lists; a mismatch ends the whole test,
        // later cases included.
        ASSERT_EQ(instrument.regions.size(), c.regions.size());
        for (size_t i = 0; i < c.regions.size(); ++i) {
            SCOPED_TRACE(i);
            expectRegion(instrument.regions[i], c.regions[i], folder);
        }
        if (c.noted) {
            bool found = false;
            // One note holding the text is enough; other notes may stand beside it.
            for (const std::string& note : instrument.notes) found = found || note.find(c.noted) != std::string::npos;
            EXPECT_TRUE(found) << testing::PrintToString(instrument.notes);
        } else {
            EXPECT_EQ(instrument.notes, std::vector<std::string>{});
        }
    }
}

// The table covers both ends of the range: c-1 is 0 and g9 is 127, while g#9 would be 128 and c10
// would be 132, so they are no keys. A leading b is the note and a b after the letter a flat: b2
// is 47, Bb2 is 46.
TEST(SfzReader, NoteNames) {
    const struct {
        const char* text;
        std::optional<int> key;
    } cases[] = {{"c4", 60},   {"C4", 60},     {"c-1", 0},  {"g9", 127},      {"f#3", 54}, {"eb-1", 3},
                 {"Bb2", 46},  {"b2", 47},     {"0", 0},    {"127", 127},     {"128", std::nullopt},
                 {"g#9", std::nullopt}, {"h4", std::nullopt}, {"c", std::nullopt}, {"c10", std::nullopt},
                 {"-1", std::nullopt}, {"", std::nullopt},    {"c#", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(sfzKeyOf(c.text), c.key);
    }
}

// Each case must throw, and its sentence must hold both the expected words and the folder of the
// file concerned.
TEST(SfzReader, WhatCannotBeReadIsSaidWithItsLine) {
    const std::string folder = testsupport::makeTempDir();
    const std::string path = folder + "/bad.sfz";
    const struct {
        const char* label;
        const char* text;
        // Only a part of the sentence, since the full one also holds the temporary folder's path.
        const char* said;
    } cases[] = {
        {"a header without its end", "<region> sample=a.wav\n<group", "line 2: a header's '<' has no '>'."},
        {"an unknown header", "\n<regoin> sample=a.wav", "line 2: <regoin> is not an SFZ header."},
        {"a word that is no opcode", "<region> lokey sample=a.wav", "line 1: 'lokey' is no opcode (name=value)."},
        {"a key that is none", "<region>\nsample=a.wav\nlokey=h4", "line 3: lokey=h4 is not a key"},
        {"a velocity past 127", "<region> sample=a.wav hivel=128", "hivel=128 is not a whole number from 0 to 127."},
        {"a loop mode that is none", "<region> sample=a.wav loop_mode=forever", "loop_mode=forever is not no_loop"},
        {"a tuning that is no number", "<region> sample=a.wav tune=sharp", "tune=sharp is not a number."},
        {"a region without a sample", "<group> sample=a.wav <group>\n\n<region> lokey=3", "line 3: the region names no sample."},
        {"an unknown directive", "#pragma once\n<region> sample=a.wav", "line 1: '#pragma' is not a directive"},
        {"an include of a missing file", "#include \"missing.sfz\"", "Could not open '" },
        {"an include of itself", "#include \"bad.sfz\"", "#include goes deeper than 16 files"},
        {"a define without a value", "#define $X", "line 1: #define takes a name starting with '$' and a value."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Every case overwrites the same file. Its name matters: the case that includes itself
        // spells out "bad.sfz".
        testsupport::writeFile(path, c.text);
        std::string sentence;
        try {
            readSfz(path);
            // Reached only when the faulty text was accepted; the sentence then stays empty and
            // both checks below fail as well.
            ADD_FAILURE() << "read";
        } catch (const UnexpectedError& error) {
            sentence = error.sentence;
        }
        EXPECT_NE(sentence.find(c.said), std::string::npos) << sentence;
        EXPECT_NE(sentence.find(folder), std::string::npos) << sentence;
    }
}

// Regions and the opcodes they inherit may come from an included file, named in what is said.
TEST(SfzReader, IncludedFilesAddTheirRegions) {
    const std::string folder = testsupport::makeTempDir();
    std::filesystem::create_directory(folder + "/parts");
    // This group's hikey=59 is still in force after the #include returns, which is why mid.wav in
    // main.sfz is expected with 59 as its high key.
    testsupport::writeFile(folder + "/parts/low.sfz", "<group> hikey=59\n<region> sample=low.wav\n");
    testsupport::writeFile(folder + "/parts/high.sfz", "<region> sample=high.wav lokey=60\n<region> sample=x.wav lokey=z\n");
    // The include path needs two steps before it can be opened: $FILE becomes low, and the
    // backslash becomes a slash.
    testsupport::writeFile(folder + "/main.sfz", "#define $FILE low\n#include \"parts\\$FILE.sfz\"\n<region> sample=mid.wav\n");
    const SfzInstrument instrument = readSfz(folder + "/main.sfz");
    ASSERT_EQ(instrument.regions.size(), 2u);
    // The sample is expected beside main.sfz and not in parts/, so paths in an included file start
    // from the folder of the file read first. The line, however, is counted within low.sfz.
    expectRegion(instrument.regions[0], {"low.wav", 0, 59, 60, 0, 127, 0, 0, {}, {}, {}, 0, {}, false, 2}, folder);
    EXPECT_EQ(instrument.regions[0].file, folder + "/parts/low.sfz");
    expectRegion(instrument.regions[1], {"mid.wav", 0, 59, 60, 0, 127, 0, 0, {}, {}, {}, 0, {}, false, 3}, folder);
    EXPECT_EQ(instrument.regions[1].file, folder + "/main.sfz");

    // The first region of high.sfz is good, and the second has the key z, which must be reported
    // against high.sfz and its own line rather than against the #include.
    testsupport::writeFile(folder + "/main.sfz", "#include \"parts/high.sfz\"\n");
    try {
        readSfz(folder + "/main.sfz");
        ADD_FAILURE() << "read";
    } catch (const UnexpectedError& error) {
        EXPECT_EQ(error.sentence, "'" + folder + "/parts/high.sfz' line 2: lokey=z is not a key (a number 0-127 or a note "
                                  "name such as c4 or f#3).");
    }

    // Files that include others many times over are stopped before they are read without end.
    std::string wide;
    for (int i = 0; i < 300; ++i) wide += "#include \"parts/low.sfz\"\n";
    testsupport::writeFile(folder + "/main.sfz", wide);
    try {
        readSfz(folder + "/main.sfz");
        ADD_FAILURE() << "read";
    } catch (const UnexpectedError& error) {
        EXPECT_EQ(error.sentence, "'" + folder + "/main.sfz' line 256: #include reads more than 256 files; do the files "
                                  "include each other?");
    }
}

// --- regions made into sounds -----------------------------------------------------------------

void writeWav(const std::string& path, int rate, const std::vector<int16_t>& frames, int channels = 1,
              std::optional<std::pair<uint32_t, uint32_t>> loop = std::nullopt) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // A failed ASSERT returns from this helper only; the test that called it carries on without
    // the file.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // The loop is stored in the WAV file itself, as the sampler's data of an instrument over the
    // full key and velocity range.
    if (loop) {
        SF_INSTRUMENT instrument{};
        instrument.basenote = 64;
        instrument.velocity_hi = instrument.key_hi = 127;
        instrument.loop_count = 1;
        instrument.loops[0].mode = SF_LOOP_FORWARD;
        instrument.loops[0].start = loop->first;
        // The end is one past the last looped frame: {200, 700} is read back as a loop of 500
        // frames.
        instrument.loops[0].end = loop->second;
        // Set before any audio is written, because the header that carries it stands ahead of the
        // frames.
        EXPECT_EQ(sf_command(file, SFC_SET_INSTRUMENT, &instrument, sizeof instrument), SF_TRUE);
    }
    // The call counts frames, not single values: with two channels, 200 interleaved values are 100
    // frames.
    sf_writef_short(file, frames.data(), sf_count_t(frames.size() / channels));
    sf_close(file);
}

// With a step other than zero each frame has its own value, so a cut at the wrong place shows in
// the comparison. The values must fit 16 bits: ramp(1000, -5000, 10) runs from -5000 to 4990.
std::vector<int16_t> ramp(size_t count, int start, int step) {
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = int16_t(start + int(i) * step);
    return out;
}

// A region's opcodes and the sound they must give. The loop is counted from the first frame of the
// cut sound, not of tone.wav, and is given as start and length.
struct SoundCase {
    const char* label;
    std::string region;  // opcodes after sample=tone.wav
    size_t first, frames;  // the frames of tone.wav the sound holds
    std::optional<SoundLoop> loop;
    int rootKey = 60, coarse = 0, fine = 0;
    // Text the single note must hold; null demands that there are no notes.
    const char* noted = nullptr;
};

// A region's sound: its frames cut by offset and end, its loop within them, its tuning in the
// sampler's steps; the sample file's own loop when the region names none.
TEST(SfzReader, RegionsBecomeSounds) {
    const std::string folder = testsupport::makeTempDir();
    std::filesystem::create_directory(folder + "/Sub Folder");
    writeWav(folder + "/Sub Folder/tone.wav", 44100, ramp(1000, -5000, 10));
    writeWav(folder + "/Sub Folder/looped.wav", 44100, ramp(1000, -5000, 10), 1, {{200, 700}});
    // Ends in SFZ are inclusive: offset=100 end=899 leaves 899 - 100 + 1 = 800 frames, and the
    // loop 300 to 599 becomes start 300 - 100 = 200, length 300. In the tuning rows 30 cents come
    // out as 26 fine steps, and -90 cents as one semitone down plus 10 cents up, which is 9 steps.
    const SoundCase cases[] = {
        {"the whole file, played once", "", 0, 1000, std::nullopt},
        {"offset and end cut it; the loop moves with them",
         "offset=100 end=899 loop_mode=loop_sustain loop_start=300 loop_end=599", 100, 800,
         SoundLoop{200, 300, SamplerLoopMode::LoopWhileHeld}},
        {"one shot backwards", "loop_mode=one_shot direction=reverse", 0, 1000,
         SoundLoop{0, 1000, SamplerLoopMode::OneShotBackward}},
        {"a loop outside the frames played is left out", "offset=500 loop_mode=loop_continuous loop_start=100 loop_end=200",
         500, 500, std::nullopt, 60, 0, 0, "does not lie inside the frames played"},
        {"a loop mode without points loops all it plays", "end=499 loop_mode=loop_continuous", 0, 500,
         SoundLoop{0, 500, SamplerLoopMode::LoopWhileSounding}},
        {"tuning: semitones and cents in the sampler's steps", "pitch_keycenter=c5 transpose=-2 tune=30", 0, 1000,
         std::nullopt, 72, -2, 26},
        {"cents past the fine tune's range move to the coarse tune", "tune=-90", 0, 1000, std::nullopt, 60, -1, 9},
        {"an end past the file ends with it", "end=5000", 0, 1000, std::nullopt, 60, 0, 0, "lies past the 1000 frames"},
    };
    for (const SoundCase& c : cases) {
        SCOPED_TRACE(c.label);
        testsupport::writeFile(folder + "/tone.sfz", "<region> sample=Sub Folder\\tone.wav " + c.region + "\n");
        // Made anew for each case, so notes of an earlier one cannot be counted here.
        std::vector<std::string> notes;
        std::vector<InstrumentSounds> instruments;
        try {
            instruments = readInstrumentSounds(folder + "/tone.sfz", {}, notes);
        } catch (const UnexpectedError& error) {
            ADD_FAILURE() << error.sentence;
            continue;
        }
        ASSERT_EQ(instruments.size(), 1u);
        ASSERT_EQ(instruments[0].sounds.size(), 1u);
        const NewSound& sound = instruments[0].sounds[0];
        EXPECT_EQ(sound.name, "tone");
        EXPECT_EQ(sound.rate, 44100u);
        // The expected frames are computed from the ramp: a sound that begins at frame 100 starts
        // with -5000 + 10 * 100 = -4000. The backward case expects them in file order too, since
        // its direction is carried by the loop mode alone.
        EXPECT_EQ(sound.left, ramp(c.frames, -5000 + 10 * int(c.first), 10));
        // Must hold before the block below, which reads the sound's loop whenever the case has
        // one.
        ASSERT_EQ(sound.loop.has_value(), c.loop.has_value());
        if (c.loop) {
            EXPECT_EQ(sound.loop->start, c.loop->start);
            EXPECT_EQ(sound.loop->length, c.loop->length);
            EXPECT_EQ(sound.loop->mode, c.loop->mode);
        }
        EXPECT_EQ(sound.rootKey, c.rootKey);
        EXPECT_EQ(sound.coarseTune, c.coarse);
        EXPECT_EQ(sound.fineTune, c.fine);
        if (c.noted) {
            ASSERT_EQ(notes.size(), 1u) << testing::PrintToString(notes);
            EXPECT_NE(notes[0].find(c.noted), std::string::npos) << notes[0];
            // A note has to lead back to the SFZ file and line, not just to the sample.
            EXPECT_NE(notes[0].find("tone.sfz' line 1"), std::string::npos) << notes[0];
        } else {
            EXPECT_EQ(notes, std::vector<std::string>{});
        }
    }

    // Without a loop mode, the sample file's own loop plays.
    testsupport::writeFile(folder + "/tone.sfz", "<region> sample=Sub Folder/looped.wav offset=100\n");
    std::vector<std::string> notes;
    const std::vector<InstrumentSounds> looped = readInstrumentSounds(folder + "/tone.sfz", {}, notes);
    ASSERT_TRUE(looped[0].sounds[0].loop);
    // The file's loop starts at frame 200 and the sound at frame 100, so the loop moves to 100;
    // its length stays 700 - 200 = 500.
    EXPECT_EQ(looped[0].sounds[0].loop->start, 100u);
    EXPECT_EQ(looped[0].sounds[0].loop->length, 500u);
}

// A sample that cannot be read fails the whole instrument, naming the SFZ file, its line and
// the sample; so does a preset asked of an SFZ file and a file of neither kind.
TEST(SfzReader, AnInstrumentThatCannotBeMadeIsRefused) {
    const std::string folder = testsupport::makeTempDir();
    writeWav(folder + "/tone.wav", 44100, ramp(100, 0, 1));
    testsupport::writeFile(folder + "/gone.sfz", "<region> sample=tone.wav\n\n<region> sample=Missing\\gone.wav\n");
    testsupport::writeFile(folder + "/empty.sfz", "// nothing\n<group> lokey=3\n");
    // The 100 frames are numbered 0 to 99, so offset=100 is the first value that leaves nothing to
    // play.
    testsupport::writeFile(folder + "/past.sfz", "<region> sample=tone.wav offset=100\n");
    // The content is valid SFZ; the file is refused for its name.
    testsupport::writeFile(folder + "/words.txt", "<region> sample=tone.wav\n");
    std::string many;
    // One region more than the 255 sounds a samplebank can hold, all of them using the same
    // readable sample so that only their number is at fault.
    for (int i = 0; i < 256; ++i) many += "<region> sample=tone.wav\n";
    testsupport::writeFile(folder + "/many.sfz", many);
    // gone.sfz appears twice: when a preset is asked for, that is what must be reported, and not
    // the missing sample.
    const struct {
        const char* file;
        InstrumentImportOptions options;
        std::string said;
    } cases[] = {
        {"gone.sfz", {}, "'" + folder + "/gone.sfz' line 3: its sample '" + folder + "/Missing/gone.wav' could not be read. "
                         "Could not open '" + folder + "/Missing/gone.wav': No such file or directory."},
        {"empty.sfz", {}, "'" + folder + "/empty.sfz' holds no region that plays a sample."},
        {"past.sfz", {}, "'" + folder + "/past.sfz' line 1: offset=100 lies past the 100 frames of '" + folder + "/tone.wav'."},
        {"gone.sfz", {2, false}, "'" + folder + "/gone.sfz' is an SFZ file: it is one instrument, with no presets to choose from."},
        {"words.txt", {}, "'" + folder + "/words.txt' is neither an SFZ file (named .sfz) nor a SoundFont 2 file."},
        {"nowhere.sf2", {}, "Could not open '" + folder + "/nowhere.sf2': No such file or directory."},
        {"many.sfz", {}, "'" + folder + "/many.sfz' holds 256 regions; a samplebank of the sampler holds at most 255 sounds."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            importInstrument(folder + "/" + c.file, c.options);
            ADD_FAILURE() << "imported";
        } catch (const UnexpectedError& error) {
            // Compared whole, unlike in the parsing tests, so any change to the wording of these
            // messages has to be made here as well.
            EXPECT_EQ(error.sentence, c.said);
        }
    }
}

}  // namespace
