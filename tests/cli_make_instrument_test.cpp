// SPDX-License-Identifier: MIT
// Instruments in a manifest, run as a user runs make-disk: a samplebank exported as SFZ and as
// SoundFont by the tool comes back on the new disk as samples, samplebanks and a program; the
// files an instrument names are never written over; a bad instrument is a sentence naming it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/media/testmedia.h"
#include "tests/test_support.h"
#include "tests/wav_reader.h"

using testsupport::CliRun;
using testsupport::readFile;
using testsupport::runProgram;
using testsupport::writeFile;

namespace {

// DELVANE_CLI_PATH is a macro that must be defined when this is compiled. The tests start that
// program as a process of its own, so they judge it by exit status, output streams and the files
// it leaves.
const std::string Cli = DELVANE_CLI_PATH;

// `period` is in frames and need not be whole. Keep `amplitude` at or below 32767, since the
// rounded value is narrowed to 16 bits.
std::vector<int16_t> tone(size_t frames, double period, double amplitude) {
    std::vector<int16_t> made(frames);
    for (size_t i = 0; i < frames; ++i) made[i] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * double(i) / period)));
    return made;
}

class CliMakeInstrument : public ::testing::Test {
protected:
    // `medium` is built from `folder`, and members are initialised in the order they are declared,
    // so `folder` must stay first.
    std::string folder = testsupport::makeTempDir();
    std::string medium = folder + "/old.bin";

    // A fatal failure in here makes gtest skip the test body, so no test runs without both
    // exported instruments in place.
    void SetUp() override {
        testmedia::Volume volume("Keys");
        volume.namePadding = testmedia::NamePadding::Spaces;
        volume.addWaveform("Bell", 32000, tone(900, 31, 12000));
        volume.addWaveform("Pad L", 44100, tone(700, 20, 8000));
        // The two channels differ in period and amplitude, so swapped or doubled channels would
        // show up when frames are compared.
        volume.addWaveform("Pad R", 44100, tone(700, 21, 7000));
        volume.addSample(testmedia::monoSample("Bell", "Bell", 32000));
        volume.addSample(testmedia::stereoSample("Pad", "Pad L", "Pad R"));
        volume.addSamplebank({"Layer", {"Pad", "Bell"}});
        testmedia::writeOneVolumeDisk(volume, medium, "KEYS");
        // The two runs differ in nothing but the output's extension. The SFZ export also puts
        // Bell.wav and Pad.wav into `folder`, which the tests below rely on.
        for (const char* out : {"layer.sfz", "layer.sf2"}) {
            const CliRun run = runProgram(Cli, {"export-instrument", medium, "KEYS/Keys/Samplebanks/Layer", folder + "/" + out});
            ASSERT_EQ(run.status, 0) << run.err;
        }
    }

    // Each call replaces the same m.json. The manifest sits beside the instruments, so its items
    // can name them without a folder.
    std::string manifest(const std::string& items) {
        writeFile(folder + "/m.json", R"({ "partitions": [ { "name": "NEW", "volumes": [ { "name": "Sounds", "items": [ )" +
                                          items + " ] } ] } ] }");
        return folder + "/m.json";
    }

    // Every call overwrites out.wav, which works because the frames are read into memory before
    // returning. The check is an EXPECT because gtest's ASSERT macros cannot be used in a function
    // that returns a value.
    std::vector<int16_t> exported(const std::string& image, const std::string& path) {
        const CliRun run = runProgram(Cli, {"export", image, path, folder + "/out.wav"});
        EXPECT_EQ(run.status, 0) << path << ": " << run.err;
        return testsupport::readWav(folder + "/out.wav").samples;
    }
};

TEST_F(CliMakeInstrument, ExportedInstrumentsComeBackAsSamplebanks) {
    // Both instruments hold a Bell and a Pad, so the second item's samples meet names already
    // taken and get a number at the end.
    const std::string m = manifest(R"({ "instrument": "layer.sfz", "program": true }, { "instrument": "layer.sf2", "preset": 0 })");
    const CliRun made = runProgram(Cli, {"make-disk", m, folder + "/new.bin"});
    ASSERT_EQ(made.status, 0) << made.err;
    const CliRun banks = runProgram(Cli, {"ls", folder + "/new.bin", "NEW/Sounds/Samplebanks"});
    ASSERT_EQ(banks.status, 0) << banks.err;
    // A listed name is padded with spaces to 16 characters and followed by a tab: "layer" is 5
    // characters and 11 spaces. The search minds case, so this check and the next each need a
    // samplebank of their own.
    EXPECT_NE(banks.out.find("layer           \t"), std::string::npos) << banks.out;
    EXPECT_NE(banks.out.find("Layer           \t"), std::string::npos) << banks.out;
    const CliRun programs = runProgram(Cli, {"ls", folder + "/new.bin", "NEW/Sounds/Programs"});
    EXPECT_NE(programs.out.find("layer"), std::string::npos) << programs.out;

    // Each sample's frames as the medium's, whichever instrument brought it.
    const struct {
        const char* oldPath;
        const char* newPath;
    } cases[] = {{"KEYS/Keys/Samples/Bell", "NEW/Sounds/Samples/Bell"},
                 {"KEYS/Keys/Samples/Pad", "NEW/Sounds/Samples/Pad"},
                 {"KEYS/Keys/Samples/Bell", "NEW/Sounds/Samples/Bell           1"},
                 {"KEYS/Keys/Samples/Pad", "NEW/Sounds/Samples/Pad            1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.newPath);
        const std::vector<int16_t> before = exported(medium, c.oldPath), after = exported(folder + "/new.bin", c.newPath);
        // The new sample may be longer than the old one, so just its beginning is compared. This
        // size check also keeps std::equal from reading past the end of `after`.
        ASSERT_GE(after.size(), before.size());
        EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    }
}

// The SFZ's WAV files are inputs as much as the SFZ itself: an output that is one is refused.
TEST_F(CliMakeInstrument, NeverWritesOverAFileTheInstrumentNames) {
    // The manifest names the SFZ alone; Bell.wav and Pad.wav are reached through the SFZ's own
    // regions.
    const std::string m = manifest(R"({ "instrument": "layer.sfz" })");
    for (const char* input : {"layer.sfz", "Bell.wav", "Pad.wav"}) {
        SCOPED_TRACE(input);
        const std::string path = folder + "/" + input;
        const std::string bytes = readFile(path);
        const CliRun run = runProgram(Cli, {"make-disk", m, path});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("'" + path + "' is "), std::string::npos) << run.err;
        // Equal bytes show that the refusal came before the file was opened for writing, which
        // would have emptied it.
        EXPECT_EQ(readFile(path), bytes);
    }
}

TEST_F(CliMakeInstrument, ABadInstrumentIsASentenceNamingTheItem) {
    writeFile(folder + "/broken.sfz", "<region> sample=Bell.wav\n<region> sample=gone.wav\n");
    const std::string place = "Manifest '" + folder + "/m.json', partition 1, volume 'Sounds', item ";
    const struct {
        std::string items;
        std::string said;
    } cases[] = {
        {R"({ "instrument": "layer.sf2", "preset": 4 })",
         place + "1: '" + folder + "/layer.sf2' holds 1 presets; there is no preset 4 (they are counted from 0)."},
        {R"({ "instrument": "layer.sfz" }, { "instrument": "broken.sfz" })",
         place + "2: '" + folder + "/broken.sfz' line 2: its sample '" + folder + "/gone.wav' could not be read."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items);
        const CliRun run = runProgram(Cli, {"make-disk", manifest(c.items), folder + "/new.bin"});
        EXPECT_EQ(run.status, 1);
        // rfind with position 0 matches at the very start or not at all, so this is a test for a
        // prefix.
        EXPECT_EQ(run.err.rfind("a5k-delvane-cli: " + c.said, 0), 0u) << run.err;
        // access gives -1 when the file does not exist. In the second case item 1 is good, and
        // still no disk may appear.
        EXPECT_EQ(::access((folder + "/new.bin").c_str(), F_OK), -1);
    }
}

}  // namespace
