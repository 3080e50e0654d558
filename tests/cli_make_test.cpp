// SPDX-License-Identifier: MIT
// make-disk and make-floppy, run as a user runs them: manifests in, new media out, read back by
// the tool's own reading commands.
#include <gtest/gtest.h>
#include <sndfile.h>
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

const std::string Cli = DELVANE_CLI_PATH;

std::vector<int16_t> tone(size_t frames, double period, double amplitude) {
    std::vector<int16_t> made(frames);
    for (size_t i = 0; i < frames; ++i) made[i] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * double(i) / period)));
    return made;
}

// A 16-bit WAV file of interleaved `samples`.
void writeWav(const std::string& path, int channels, int rate, const std::vector<int16_t>& samples) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_writef_short(file, samples.data(), sf_count_t(samples.size() / size_t(channels)));
    sf_close(file);
}

// The root key and first loop a WAV file's `smpl` chunk holds, as libsndfile reads them.
struct WavInstrument {
    int key = -1;
    int loopStart = -1, loopEnd = -1;
};
WavInstrument instrumentOf(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    WavInstrument found;
    if (!file) return found;
    SF_INSTRUMENT instrument{};
    if (sf_command(file, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE) {
        found.key = instrument.basenote;
        if (instrument.loop_count > 0) {
            found.loopStart = int(instrument.loops[0].start);
            found.loopEnd = int(instrument.loops[0].end);
        }
    }
    sf_close(file);
    return found;
}

// The names in `folder`, hidden ones too: what a failed write would have left behind.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : testsupport::filesBelow(folder)) names.push_back(name);
    return names;
}

class CliMake : public ::testing::Test {
protected:
    std::string folder = testsupport::makeTempDir();
    std::string medium = folder + "/old.bin";
    std::string audio = folder + "/pad.wav";
    std::vector<int16_t> padFrames = tone(6000, 50.5, 9000);

    void SetUp() override {
        testmedia::Volume volume("Keys");
        volume.namePadding = testmedia::NamePadding::Spaces;
        volume.addWaveform("Bell", 32000, tone(900, 31, 12000));
        volume.addWaveform("Pad L", 44100, tone(700, 20, 8000));
        volume.addWaveform("Pad R", 44100, tone(700, 21, 7000));
        volume.addSample(testmedia::monoSample("Bell", "Bell", 32000));
        volume.addSample(testmedia::stereoSample("Pad", "Pad L", "Pad R"));
        volume.addSamplebank({"Layer", {"Pad", "Bell"}});
        testmedia::ProgramDesc program;
        program.name = "001";
        program.programName = "Keys 1";
        program.assignments = {{"Layer", 17}};
        volume.addProgram(program);
        testmedia::writeOneVolumeDisk(volume, medium, "KEYS");
        writeWav(audio, 1, 44100, padFrames);
    }

    std::string manifest(const std::string& text, const std::string& name = "m.json") {
        writeFile(folder + "/" + name, text);
        return folder + "/" + name;
    }

    // The text of a disk of one volume holding `items`.
    static std::string diskText(const std::string& items, const std::string& size = "") {
        return "{ " + (size.empty() ? "" : "\"size\": \"" + size + "\", ") +
               R"("partitions": [ { "name": "NEW", "volumes": [ { "name": "Soft Pads", "items": [ )" + items +
               " ] } ] } ] }";
    }
    std::string diskManifest(const std::string& items, const std::string& size = "") {
        return manifest(diskText(items, size));
    }
};

TEST_F(CliMake, BadInputIsASentenceNamingTheItemExitOneAndNoFile) {
    const std::string copy = R"({ "copy": "old.bin", "path": "KEYS/Keys/Samples/Bell" })";
    const std::string m = folder + "/m.json";
    const std::string place = "Manifest '" + m + "', partition 1, volume 'Soft Pads', item 2: ";
    struct Case {
        std::string name;
        std::string text;  // of the manifest; none: there is no manifest
        std::string message;
    } cases[] = {
        {"missing manifest", "", "Could not open file '" + m + "': No such file or directory"},
        {"not JSON", "{ \"partitions\": ", "Manifest '" + m + "' is not JSON: "},
        {"unknown item kind", diskText(copy + R"(, { "sound": "pad.wav" })"),
         place + "an item is one of \"copy\", \"audio\" or \"instrument\""},
        {"bad node path", diskText(copy + R"(, { "copy": "old.bin", "path": "KEYS/Keys/Samples/Nope" })"),
         place + "No such node: 'KEYS/Keys/Samples/Nope'"},
        {"missing medium", diskText(copy + R"(, { "copy": "gone.bin", "path": "A" })"),
         place + "Could not open file '" + folder + "/gone.bin': No such file or directory"},
        {"missing audio", diskText(copy + R"(, { "audio": "gone.wav" })"), place},
        {"not a medium", diskText(copy + R"(, { "copy": "pad.wav", "path": "A" })"),
         place + "File '" + audio + "' is not a valid Yamaha disk image"},
        {"disk too small", diskText(copy + R"(, { "audio": "pad.wav" })", "64K"),
         "Partition 1 'NEW' is too small for its contents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(m.c_str());
        if (!c.text.empty()) manifest(c.text);
        const std::vector<std::string> listed = namesIn(folder);
        const CliRun run = runProgram(Cli, {"make-disk", m, folder + "/new.bin"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.rfind("a5k-delvane-cli: " + c.message, 0), 0u) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one sentence:\n" << run.err;
        EXPECT_EQ(namesIn(folder), listed) << "nothing written, nothing left behind";
    }
}

TEST_F(CliMake, NeverWritesOverAFileItReadsByAnyName) {
    const std::string other = testsupport::makeTempDir();
    ASSERT_EQ(::symlink(audio.c_str(), (other + "/link.wav").c_str()), 0);
    ASSERT_EQ(::link(medium.c_str(), (other + "/hard.bin").c_str()), 0);
    const std::string m =
        diskManifest(R"({ "copy": "old.bin", "path": "KEYS/Keys/Samples/Bell" }, { "audio": "pad.wav" })");
    ASSERT_EQ(::symlink(m.c_str(), (other + "/m-link.json").c_str()), 0);
    struct Case {
        const char* name;
        std::string out;
        std::string original;
    } cases[] = {
        {"the manifest", m, m},
        {"the manifest through a link", other + "/m-link.json", m},
        {"the medium copied from", medium, medium},
        {"the medium through a hard link", other + "/hard.bin", medium},
        {"the audio file", audio, audio},
        {"the audio file through a link", other + "/link.wav", audio},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = readFile(c.original);
        const std::vector<std::string> here = namesIn(folder), there = namesIn(other);
        const CliRun run = runProgram(Cli, {"make-disk", m, c.out});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("'" + c.out + "' is "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("nothing was written. Choose another file."), std::string::npos) << run.err;
        EXPECT_EQ(readFile(c.original), bytes) << "the input is as it was";
        EXPECT_EQ(namesIn(folder), here);
        EXPECT_EQ(namesIn(other), there);
    }
}

TEST_F(CliMake, AudioComesBackWithItsFramesKeyAndLoop) {
    const std::string m = diskManifest(
        R"({ "audio": "pad.wav", "name": "Warm Pad", "key": 57, "loop": { "start": 1000, "length": 5000, "mode": 1 } })");
    const CliRun made = runProgram(Cli, {"make-disk", m, folder + "/new.bin"});
    ASSERT_EQ(made.status, 0) << made.err;
    const CliRun exported = runProgram(Cli, {"export", folder + "/new.bin", "NEW/Soft Pads/Samples/Warm Pad", folder + "/back.wav"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    const testsupport::WavContents back = testsupport::readWav(folder + "/back.wav");
    EXPECT_EQ(back.channels, 1);
    EXPECT_EQ(back.rate, 44100);
    ASSERT_GE(back.samples.size(), padFrames.size());
    EXPECT_TRUE(std::equal(padFrames.begin(), padFrames.end(), back.samples.begin()));
    const WavInstrument instrument = instrumentOf(folder + "/back.wav");
    EXPECT_EQ(instrument.key, 57);
    EXPECT_EQ(instrument.loopStart, 1000);
    EXPECT_EQ(instrument.loopEnd, 6000) << "libsndfile gives the frame after the loop";
}

TEST_F(CliMake, CopiesComeBackByteForByteAndTheToolSaysWhatItDid) {
    const std::string m = manifest(R"({ "partitions": [
        { "name": "FIRST", "volumes": [
            { "name": "Soft Pads", "items": [ { "copy": "old.bin", "path": "KEYS/Keys/Programs/Keys 1" },
                                             { "audio": "pad.wav", "name": "Bell" } ] },
            { "name": "Soft Pads", "items": [ { "copy": "old.bin", "path": "KEYS/Keys" } ] } ] } ] })");
    const CliRun made = runProgram(Cli, {"make-disk", m, folder + "/new.bin"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.err.find("Volume 'Soft Pads' of partition 1 is named 'Soft Pads      1': the partition holds "
                            "another volume of that name."),
              std::string::npos)
        << made.err;
    EXPECT_NE(made.err.find("Sample 'Bell' in volume 'Soft Pads' is named 'Bell           1': the volume holds another "
                            "sample of that name."),
              std::string::npos)
        << made.err;
    EXPECT_NE(made.err.find("Wrote '" + folder + "/new.bin': 1 partition(s), 2 volume(s), 5 sample(s), "), std::string::npos)
        << made.err;
    struct Case {
        const char* oldPath;
        const char* newPath;
    } cases[] = {
        {"KEYS/Keys/Samples/Bell", "FIRST/Soft Pads/Samples/Bell"},
        {"KEYS/Keys/Samples/Pad", "FIRST/Soft Pads/Samples/Pad"},
        {"KEYS/Keys/Samples/Pad", "FIRST/Soft Pads      1/Samples/Pad"},
        {"KEYS/Keys/Programs/Keys 1/Layer/Bell", "FIRST/Soft Pads/Programs/Keys 1/Layer/Bell"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newPath);
        ASSERT_EQ(runProgram(Cli, {"export", medium, c.oldPath, folder + "/a.wav"}).status, 0);
        const CliRun run = runProgram(Cli, {"export", folder + "/new.bin", c.newPath, folder + "/b.wav"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readFile(folder + "/a.wav"), readFile(folder + "/b.wav"));
    }
    const CliRun info = runProgram(Cli, {"info", folder + "/new.bin", "FIRST/Soft Pads/Samples/Bell           1"});
    EXPECT_EQ(info.status, 0) << info.err;
}

TEST_F(CliMake, AFloppyReadsBackWithItsSamples) {
    const std::string m = manifest(R"({ "name": "MY FLOPPY", "items": [
        { "audio": "pad.wav", "name": "Warm Pad", "key": 64 }, { "copy": "old.bin", "path": "KEYS/Keys/Samples/Pad" } ] })");
    const std::string out = folder + "/new.img";
    const CliRun made = runProgram(Cli, {"make-floppy", m, out});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.err.find("Wrote '" + out + "': 2 sample(s), 1.41 MBytes"), std::string::npos) << made.err;
    EXPECT_EQ(readFile(out).size(), 1474560u);
    ASSERT_EQ(runProgram(Cli, {"export", medium, "KEYS/Keys/Samples/Pad", folder + "/a.wav"}).status, 0);
    ASSERT_EQ(runProgram(Cli, {"export", out, "MY FLOPPY/Samples/Pad", folder + "/b.wav"}).status, 0);
    EXPECT_EQ(readFile(folder + "/a.wav"), readFile(folder + "/b.wav"));
    ASSERT_EQ(runProgram(Cli, {"export", out, "MY FLOPPY/Samples/Warm Pad", folder + "/c.wav"}).status, 0);
    const testsupport::WavContents back = testsupport::readWav(folder + "/c.wav");
    ASSERT_GE(back.samples.size(), padFrames.size());
    EXPECT_TRUE(std::equal(padFrames.begin(), padFrames.end(), back.samples.begin()));
    EXPECT_EQ(instrumentOf(folder + "/c.wav").key, 64);
}

TEST_F(CliMake, AFloppyHoldsSamplesAndWaveformsOnly) {
    const std::string m = manifest(R"({ "name": "X", "items": [ { "copy": "old.bin", "path": "KEYS/Keys/Programs/Keys 1" } ] })");
    const std::vector<std::string> before = namesIn(folder);
    const CliRun made = runProgram(Cli, {"make-floppy", m, folder + "/new.img"});
    EXPECT_EQ(made.status, 1);
    EXPECT_EQ(made.err.rfind("a5k-delvane-cli: ", 0), 0u);
    EXPECT_NE(made.err.find("'Layer' cannot go onto a floppy"), std::string::npos) << made.err;
    EXPECT_EQ(namesIn(folder), before);
}

}  // namespace
