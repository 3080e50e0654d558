// SPDX-License-Identifier: MIT
// make-disk and make-floppy, run as a user runs them: manifests in, new media out, read back by
// the tool's own reading commands.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/instrument_fixtures.h"
#include "tests/media/testmedia.h"
#include "tests/test_support.h"
#include "tests/wav_reader.h"

using testsupport::CliRun;
using testsupport::readFile;
using testsupport::runProgram;
using testsupport::writeFile;

namespace {

// Taken from a macro that must be defined at compile time. Each test starts this program afresh,
// so nothing but files carries over from one command to the next.
const std::string Cli = DELVANE_CLI_PATH;

// A sine that starts at 0 and repeats every `period` frames. Tones of different periods let a
// comparison tell one waveform from another; the amplitude has to fit 16 bits.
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
    // sf_writef_short counts frames, not single values: 1400 values in 2 channels are 700 frames.
    // Values that do not fill a last frame are dropped by the division.
    sf_writef_short(file, samples.data(), sf_count_t(samples.size() / size_t(channels)));
    sf_close(file);
}

// The root key and first loop a WAV file's `smpl` chunk holds, as libsndfile reads them.
struct WavInstrument {
    // -1 means that nothing was found, which no real key or loop position can be. A file that
    // cannot be opened gives the same result as one without instrument data, so a test expecting
    // real values fails either way.
    int key = -1;
    int loopStart = -1, loopEnd = -1;
};
WavInstrument instrumentOf(const std::string& path) {
    // libsndfile wants the format field to be zero when a file is opened for reading, hence the
    // empty braces.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    WavInstrument found;
    if (!file) return found;
    SF_INSTRUMENT instrument{};
    if (sf_command(file, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE) {
        found.key = instrument.basenote;
        // The loop array has a fixed size whatever the file holds, so its first entry means
        // something only when the count is above zero.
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
    // The contents are dropped, so comparing two of these lists shows files that came or went but
    // not files that changed. Tests that care about contents compare the bytes as well.
    std::vector<std::string> names;
    for (const auto& [name, bytes] : testsupport::filesBelow(folder)) names.push_back(name);
    return names;
}

// The samplebank "Layer" exported by the tool as an SFZ file with its WAVs and as a SoundFont.
void exportLayerOf(const std::string& medium, const std::string& folder) {
    // The path inside the medium is the one CliMake::SetUp builds, so `medium` has to be that
    // disk. The WAV files of the SFZ land in `folder` too and serve some tests as inputs.
    for (const char* out : {"layer.sfz", "layer.sf2"}) {
        const CliRun run = runProgram(Cli, {"export-instrument", medium, "KEYS/Keys/Samplebanks/Layer", folder + "/" + out});
        ASSERT_EQ(run.status, 0) << run.err;
    }
}

// The frames of the sample at `path` of `image`, as the tool exports them.
std::vector<int16_t> exportedFrames(const std::string& image, const std::string& path, const std::string& folder) {
    // out.wav is replaced on every call, so two samples can be compared in one folder because each
    // is held in memory once read.
    const CliRun run = runProgram(Cli, {"export", image, path, folder + "/out.wav"});
    EXPECT_EQ(run.status, 0) << path << ": " << run.err;
    return testsupport::readWav(folder + "/out.wav").samples;
}

class CliMake : public ::testing::Test {
protected:
    std::string folder = testsupport::makeTempDir();
    std::string medium = folder + "/old.bin";
    std::string audio = folder + "/pad.wav";
    // Kept in memory as the reference for what comes back from a disk. With a period of 50.5
    // frames the tone repeats exactly only after 101 frames, so a small shift in the audio would
    // not go unnoticed.
    std::vector<int16_t> padFrames = tone(6000, 50.5, 9000);

    // Builds the two inputs the manifests draw on: a disk with samples, a samplebank and a program
    // that refer to each other, and a plain mono WAV file. If a step fails fatally, gtest does not
    // run the test body.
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
        // The paths in the tests find this program as "Keys 1", not as "001".
        program.programName = "Keys 1";
        // The program leads to Layer, and Layer to Pad and Bell, so copying the program alone has
        // to bring the samplebank and both samples along.
        program.assignments = {{"Layer", 17}};
        volume.addProgram(program);
        testmedia::writeOneVolumeDisk(volume, medium, "KEYS");
        writeWav(audio, 1, 44100, padFrames);
    }

    // Files named in the text without a folder are looked for beside the manifest, so it is
    // written to the folder that holds the media and audio. A second call with the same name
    // replaces the first manifest.
    std::string manifest(const std::string& text, const std::string& name = "m.json") {
        writeFile(folder + "/" + name, text);
        return folder + "/" + name;
    }

    // The text of a disk of one volume holding `items`.
    static std::string diskText(const std::string& items, const std::string& size = "") {
        // An empty `size` leaves the key out altogether rather than writing an empty one. The text
        // is only built here, not written, so a table of cases can hold many of them.
        return "{ " + (size.empty() ? "" : "\"size\": \"" + size + "\", ") +
               R"("partitions": [ { "name": "NEW", "volumes": [ { "name": "Soft Pads", "items": [ )" + items +
               " ] } ] } ] }";
    }
    std::string diskManifest(const std::string& items, const std::string& size = "") {
        return manifest(diskText(items, size));
    }
};

TEST_F(CliMake, BadInputIsASentenceNamingTheItemExitOneAndNoFile) {
    // A good first item in front of each bad one shows that the message counts items from 1 and
    // points at the one that failed, not just at the first.
    const std::string copy = R"({ "copy": "old.bin", "path": "KEYS/Keys/Samples/Bell" })";
    const std::string m = folder + "/m.json";
    const std::string place = "Manifest '" + m + "', partition 1, volume 'Soft Pads', item 2: ";
    // `message` is the beginning of what is expected, so it can stop where the wording is left
    // open, as after "is not JSON: ". The missing audio case checks just the place. A disk that is
    // too small is reported for its partition, as no single item is at fault.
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
        // The manifest of the case before has just been removed, so a case without text really
        // runs without a manifest, whatever the order of the cases.
        if (!c.text.empty()) manifest(c.text);
        // Taken after the manifest is written; otherwise m.json itself would count as something
        // the tool left behind.
        const std::vector<std::string> listed = namesIn(folder);
        const CliRun run = runProgram(Cli, {"make-disk", m, folder + "/new.bin"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.rfind("a5k-delvane-cli: " + c.message, 0), 0u) << run.err;
        // The first line break must also be the last character, so the message is exactly one
        // line.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one sentence:\n" << run.err;
        EXPECT_EQ(namesIn(folder), listed) << "nothing written, nothing left behind";
    }
}

// The output is compared with the inputs as files, not as names: a symbolic link and a hard link
// in another folder have different paths but lead to the same data, and both must be refused.
TEST_F(CliMake, NeverWritesOverAFileItReadsByAnyName) {
    // The links get a folder of their own, so that both folders can be checked for leftovers and
    // the inputs keep a single name in the first.
    const std::string other = testsupport::makeTempDir();
    ASSERT_EQ(::symlink(audio.c_str(), (other + "/link.wav").c_str()), 0);
    // A hard link cannot cross file systems, so both temporary folders have to be on the same one.
    ASSERT_EQ(::link(medium.c_str(), (other + "/hard.bin").c_str()), 0);
    const std::string m =
        diskManifest(R"({ "copy": "old.bin", "path": "KEYS/Keys/Samples/Bell" }, { "audio": "pad.wav" })");
    ASSERT_EQ(::symlink(m.c_str(), (other + "/m-link.json").c_str()), 0);
    // `out` is the name handed to the tool, and `original` is the input whose bytes must survive.
    // They differ in the cases that go through a link.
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
        // The message quotes the output as the user typed it, so for a link it shows the link's
        // name and not the file behind it.
        EXPECT_NE(run.err.find("'" + c.out + "' is "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("nothing was written. Choose another file."), std::string::npos) << run.err;
        EXPECT_EQ(readFile(c.original), bytes) << "the input is as it was";
        EXPECT_EQ(namesIn(folder), here);
        EXPECT_EQ(namesIn(other), there);
    }
}

TEST_F(CliMake, AudioComesBackWithItsFramesKeyAndLoop) {
    // The loop begins at frame 1000 and is 5000 long, so it ends at 1000 + 5000 = 6000, exactly
    // the length of pad.wav. This is the longest loop that still fits the audio from that start.
    const std::string m = diskManifest(
        R"({ "audio": "pad.wav", "name": "Warm Pad", "key": 57, "loop": { "start": 1000, "length": 5000, "mode": 1 } })");
    const CliRun made = runProgram(Cli, {"make-disk", m, folder + "/new.bin"});
    ASSERT_EQ(made.status, 0) << made.err;
    const CliRun exported = runProgram(Cli, {"export", folder + "/new.bin", "NEW/Soft Pads/Samples/Warm Pad", folder + "/back.wav"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    const testsupport::WavContents back = testsupport::readWav(folder + "/back.wav");
    EXPECT_EQ(back.channels, 1);
    EXPECT_EQ(back.rate, 44100);
    // The sample may come back with extra frames at its end, so the original has to match its
    // beginning. The size is checked first because std::equal reads as many values from the second
    // range as the first one has.
    ASSERT_GE(back.samples.size(), padFrames.size());
    EXPECT_TRUE(std::equal(padFrames.begin(), padFrames.end(), back.samples.begin()));
    const WavInstrument instrument = instrumentOf(folder + "/back.wav");
    EXPECT_EQ(instrument.key, 57);
    EXPECT_EQ(instrument.loopStart, 1000);
    EXPECT_EQ(instrument.loopEnd, 6000) << "libsndfile gives the frame after the loop";
}

TEST_F(CliMake, CopiesComeBackByteForByteAndTheToolSaysWhatItDid) {
    // The names clash at two levels. Both volumes ask for "Soft Pads", and the copied program
    // brings a Bell into the first volume before the audio item asks for that name.
    const std::string m = manifest(R"({ "partitions": [
        { "name": "FIRST", "volumes": [
            { "name": "Soft Pads", "items": [ { "copy": "old.bin", "path": "KEYS/Keys/Programs/Keys 1" },
                                             { "audio": "pad.wav", "name": "Bell" } ] },
            { "name": "Soft Pads", "items": [ { "copy": "old.bin", "path": "KEYS/Keys" } ] } ] } ] })");
    const CliRun made = runProgram(Cli, {"make-disk", m, folder + "/new.bin"});
    ASSERT_EQ(made.status, 0) << made.err;
    // The number goes into the last of 16 characters, with spaces before it: "Soft Pads" is 9
    // characters, then 6 spaces and "1". "Bell" gets 11 spaces in the same way.
    EXPECT_NE(made.err.find("Volume 'Soft Pads' of partition 1 is named 'Soft Pads      1': the partition holds "
                            "another volume of that name."),
              std::string::npos)
        << made.err;
    EXPECT_NE(made.err.find("Sample 'Bell' in volume 'Soft Pads' is named 'Bell           1': the volume holds another "
                            "sample of that name."),
              std::string::npos)
        << made.err;
    // The first volume has Bell and Pad from the program and the renamed audio sample, the second
    // has Bell and Pad from the whole volume: 3 + 2 = 5.
    EXPECT_NE(made.err.find("Wrote '" + folder + "/new.bin': 1 partition(s), 2 volume(s), 5 sample(s), "), std::string::npos)
        << made.err;
    // Pad is looked up in both volumes, as each must hold its own copy. The last case walks from
    // program to samplebank to sample, so it fails if the copied objects no longer refer to each
    // other.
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
        // Whole files are compared, so the sample rate and any key and loop data in the WAV must
        // match as well as the frames.
        EXPECT_EQ(readFile(folder + "/a.wav"), readFile(folder + "/b.wav"));
    }
    // The audio item's sample must be reachable under its numbered name; the plain "Bell" is the
    // one copied from the old disk.
    const CliRun info = runProgram(Cli, {"info", folder + "/new.bin", "FIRST/Soft Pads/Samples/Bell           1"});
    EXPECT_EQ(info.status, 0) << info.err;
}

TEST_F(CliMake, StandardOutputReceivesTheSameImage) {
    const std::string m = diskManifest(R"({ "audio": "pad.wav" }, { "copy": "old.bin", "path": "KEYS/Keys/Samples/Pad" })");
    ASSERT_EQ(runProgram(Cli, {"make-disk", m, folder + "/new.bin"}).status, 0);
    // With "-" the image goes to standard output, so messages have to stay on standard error or
    // they would end up inside the image.
    const CliRun piped = runProgram(Cli, {"make-disk", m, "-"});
    ASSERT_EQ(piped.status, 0) << piped.err;
    // Two separate runs must give identical bytes, so nothing that changes from run to run may
    // enter the image. Comparing inside EXPECT_TRUE keeps a failure from printing two binary
    // images.
    EXPECT_TRUE(piped.out == readFile(folder + "/new.bin"));
    EXPECT_NE(piped.err.find("Wrote '-': 1 partition(s), 1 volume(s), 2 sample(s)\n"), std::string::npos) << piped.err;
}

TEST_F(CliMake, AFloppyReadsBackWithItsSamples) {
    const std::string m = manifest(R"({ "name": "MY FLOPPY", "items": [
        { "audio": "pad.wav", "name": "Warm Pad", "key": 64 }, { "copy": "old.bin", "path": "KEYS/Keys/Samples/Pad" } ] })");
    const std::string out = folder + "/new.img";
    const CliRun made = runProgram(Cli, {"make-floppy", m, out});
    ASSERT_EQ(made.status, 0) << made.err;
    // 1474560 bytes divided by 1048576 is 1.40625, shown as 1.41.
    EXPECT_NE(made.err.find("Wrote '" + out + "': 2 sample(s), 1.41 MBytes"), std::string::npos) << made.err;
    // The image has the full size of a 1.44 MB floppy, 2880 sectors of 512 bytes, however little
    // is on it.
    EXPECT_EQ(readFile(out).size(), 1474560u);
    ASSERT_EQ(runProgram(Cli, {"export", medium, "KEYS/Keys/Samples/Pad", folder + "/a.wav"}).status, 0);
    // A floppy has no partition, so its path starts with the name from the manifest, where a
    // disk's path has partition and volume.
    ASSERT_EQ(runProgram(Cli, {"export", out, "MY FLOPPY/Samples/Pad", folder + "/b.wav"}).status, 0);
    EXPECT_EQ(readFile(folder + "/a.wav"), readFile(folder + "/b.wav"));
    ASSERT_EQ(runProgram(Cli, {"export", out, "MY FLOPPY/Samples/Warm Pad", folder + "/c.wav"}).status, 0);
    const testsupport::WavContents back = testsupport::readWav(folder + "/c.wav");
    ASSERT_GE(back.samples.size(), padFrames.size());
    EXPECT_TRUE(std::equal(padFrames.begin(), padFrames.end(), back.samples.begin()));
    EXPECT_EQ(instrumentOf(folder + "/c.wav").key, 64);
}

TEST_F(CliMake, AFloppyHoldsSamplesAndWaveformsOnly) {
    // The item names a program, but the program brings Layer with it, and the message is expected
    // to name that samplebank.
    const std::string m = manifest(R"({ "name": "X", "items": [ { "copy": "old.bin", "path": "KEYS/Keys/Programs/Keys 1" } ] })");
    const std::vector<std::string> before = namesIn(folder);
    const CliRun made = runProgram(Cli, {"make-floppy", m, folder + "/new.img"});
    EXPECT_EQ(made.status, 1);
    EXPECT_EQ(made.err.rfind("a5k-delvane-cli: ", 0), 0u);
    EXPECT_NE(made.err.find("'Layer' cannot go onto a floppy"), std::string::npos) << made.err;
    EXPECT_EQ(namesIn(folder), before);
}

// ---- instruments ----

// A disk whose samplebank "Split" plays "Low" (looped) below middle C and "High" from it, as this
// program's instrument exports give them, so that an instrument made into a disk again can be
// exported again and compared.
class CliMakeInstrument : public CliMake {
protected:
    // The base class builds its disk and WAV file as for the other tests; the second disk goes to
    // a file of its own. Both use the names KEYS and Keys, so the file alone tells them apart.
    void SetUp() override {
        CliMake::SetUp();
        testmedia::Volume volume("Keys");
        volume.namePadding = testmedia::NamePadding::Spaces;
        volume.addWaveform("Low", 48000, instrumenttest::sineCycles(100, 20));
        volume.addWaveform("High", 48000, instrumenttest::sineCycles(50, 30));
        testmedia::SampleDesc low = instrumenttest::playedSample("Low", "Low", 2000, 1);
        low.params.key = 48;
        // Low ends at key 59 and High begins at 60, so the ranges meet without a gap or an
        // overlap. A bound that moves by one key on the way through an export changes a region's
        // lokey or hikey and fails the comparison.
        low.params.keyRangeHigh = 59;
        testmedia::SampleDesc high = instrumenttest::playedSample("High", "High", 1500, 0);
        high.params.key = 72;
        high.params.keyRangeLow = 60;
        volume.addSample(low);
        volume.addSample(high);
        volume.addSamplebank({"Split", {"Low", "High"}});
        testmedia::writeOneVolumeDisk(volume, split, "KEYS");
    }

    // The mapping of the samplebank at `path` of `disk` exported as SFZ: each region's keys,
    // velocities, pitch, loop and the frames of its WAV file (in place of the file's name).
    std::vector<std::map<std::string, std::string>> exportedRegions(const std::string& disk, const std::string& path) {
        // Each call exports into a new folder, so the WAV files of one export cannot replace those
        // of another before they are read.
        const std::string out = testsupport::makeTempDir() + "/bank.sfz";
        const CliRun run = runProgram(Cli, {"export-instrument", disk, path, out});
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<std::map<std::string, std::string>> regions;
        // Opcodes that are not listed here are ignored. To have a further property survive the
        // round trip under test, add its opcode to this list.
        const std::vector<std::string> mapping = {"lokey", "hikey", "lovel", "hivel", "pitch_keycenter", "tune",
                                                  "transpose", "offset", "end", "loop_mode", "loop_start", "loop_end", "sample"};
        for (const auto& exported : instrumenttest::sfzRegions(readFile(out))) {
            std::map<std::string, std::string> region;
            // An opcode the export leaves out stays out of the map. A region without it therefore
            // differs from one that states it, even if the stated value is the default.
            for (const std::string& opcode : mapping)
                if (exported.count(opcode)) region[opcode] = exported.at(opcode);
            regions.push_back(std::move(region));
        }
        for (auto& region : regions) {
            // The region names its WAV file relative to the SFZ, so the folder is cut from `out`,
            // up to and including the last slash.
            const testsupport::WavContents wav = testsupport::readWav(out.substr(0, out.rfind('/') + 1) + region["sample"]);
            // A file name may change between exports while its audio must not, so the name gives
            // way to the channels, the rate and a hash of the frames. Each value is 2 bytes, hence
            // the size times 2. std::hash is sure to repeat only within one run of a program, so
            // these texts must not be stored as expected values.
            region["sample"] = std::to_string(wav.channels) + " channel(s) at " + std::to_string(wav.rate) + " Hz, " +
                               std::to_string(std::hash<std::string>()(std::string(
                                   reinterpret_cast<const char*>(wav.samples.data()), wav.samples.size() * 2)));
        }
        return regions;
    }

    // Set from the base class's `folder`, which exists by then because base classes are
    // constructed first.
    std::string split = folder + "/split.bin";
};

TEST_F(CliMakeInstrument, ThisProgramsInstrumentExportsMakeTheSameInstrumentAgain) {
    const std::vector<std::map<std::string, std::string>> original = exportedRegions(split, "KEYS/Keys/Samplebanks/Split");
    // Without this, an export that yields no regions on both sides would compare as equal and
    // pass.
    ASSERT_EQ(original.size(), 2u);
    for (const char* format : {"sfz", "sf2"}) {
        SCOPED_TRACE(format);
        const std::string exported = folder + "/split." + format;
        const CliRun run = runProgram(Cli, {"export-instrument", split, "KEYS/Keys/Samplebanks/Split", exported});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string m = manifest(R"({ "partitions": [ { "name": "NEW", "volumes": [ { "name": "Bank", "items": [
            { "instrument": "split.)" + std::string(format) + R"(", "program": true } ] } ] } ] })");
        const std::string out = folder + "/new-" + format + ".bin";
        const CliRun made = runProgram(Cli, {"make-disk", m, out});
        ASSERT_EQ(made.status, 0) << made.err;
        const CliRun banks = runProgram(Cli, {"ls", out, "NEW/Bank/Samplebanks"});
        ASSERT_EQ(banks.status, 0) << banks.err;
        // The name is taken from the first line of the listing, up to the tab, since it can depend
        // on the format the instrument came from. Any padding spaces stay on it and go into the
        // path below.
        const std::string bank = banks.out.substr(0, banks.out.find('\t'));
        // The lists are compared in order, so the regions must come back in the same sequence, not
        // just with the same contents.
        EXPECT_EQ(exportedRegions(out, "NEW/Bank/Samplebanks/" + bank), original);
        const CliRun programs = runProgram(Cli, {"ls", out, "NEW/Bank/Programs"});
        // The listing has one line for each program, so one line break means that "program": true
        // made exactly one.
        EXPECT_EQ(std::count(programs.out.begin(), programs.out.end(), '\n'), 1) << programs.out;
    }
}

// ---- media the A4000 wrote ----

// A volume of a floppy and one of a hard disk the sampler wrote, copied onto a new disk: every
// sample exports as it did from its own medium.
TEST(CliMakeRealMedia, VolumesTheSamplerWroteCopyWhole) {
    const std::string folder = testsupport::makeTempDir();
    for (const char* name : {"a4k-test-20.IMA", "a4k-test-26.hds"}) {
        const std::string source = std::string(DELVANE_FIXTURE_DIR) + "/real-media/" + name + ".gz";
        // The compressed fixture is only read; the unpacked medium goes to the temporary folder,
        // beside the manifest that names it.
        ASSERT_EQ(testsupport::runCommand("(gzip -dc " + testsupport::quoted(source) + " > " +
                                          testsupport::quoted(folder + "/" + name) + ")"),
                  0);
    }
    // A floppy's volume is the first step of its path, while on the hard disk it comes after the
    // partition "A".
    writeFile(folder + "/m.json", R"({ "partitions": [ { "name": "REAL", "volumes": [
        { "name": "From floppy", "items": [ { "copy": "a4k-test-20.IMA", "path": "a4k-test-20" } ] },
        { "name": "From disk", "items": [ { "copy": "a4k-test-26.hds", "path": "A/New Volume" } ] } ] } ] })");
    const CliRun made = runProgram(Cli, {"make-disk", folder + "/m.json", folder + "/new.bin"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.err.find("2 volume(s), 39 sample(s)"), std::string::npos) << made.err;
    struct Case {
        const char* medium;
        const char* volume;
        const char* copy;
    } cases[] = {{"a4k-test-20.IMA", "a4k-test-20", "REAL/From floppy"}, {"a4k-test-26.hds", "A/New Volume", "REAL/From disk"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.medium);
        const std::string medium = folder + "/" + c.medium;
        const CliRun listed = runProgram(Cli, {"ls", medium, std::string(c.volume) + "/Samples"});
        ASSERT_EQ(listed.status, 0) << listed.err;
        std::istringstream lines(listed.out);
        size_t compared = 0;
        // The counter goes up after each line that passed, as a failed ASSERT leaves the test at
        // once.
        for (std::string line; std::getline(lines, line); ++compared) {
            // The name ends at the tab. It may keep trailing spaces, and the same text is used to
            // find the sample on both media.
            const std::string sample = line.substr(0, line.find('\t'));
            SCOPED_TRACE(sample);
            ASSERT_EQ(runProgram(Cli, {"export", medium, std::string(c.volume) + "/Samples/" + sample, folder + "/a.wav"}).status, 0);
            ASSERT_EQ(runProgram(Cli, {"export", folder + "/new.bin", std::string(c.copy) + "/Samples/" + sample, folder + "/b.wav"}).status, 0);
            ASSERT_TRUE(readFile(folder + "/a.wav") == readFile(folder + "/b.wav"));
        }
        // An empty listing would skip the loop and compare nothing, so a minimum of two samples is
        // required.
        EXPECT_GT(compared, 1u);
    }
}

}  // namespace

// Standing outside the unnamed namespace makes no difference here, as its names stay visible to
// the end of the same source file.
TEST_F(CliMake, ExportedInstrumentsComeBackAsSamplebanks) {
    exportLayerOf(medium, folder);
    // The program is asked for on the first item only. Both items bring a Bell and a Pad, so the
    // second pair is stored with a "1" as the 16th character of each name.
    const std::string m = diskManifest(R"({ "instrument": "layer.sfz", "program": true }, { "instrument": "layer.sf2", "preset": 0 })");
    const CliRun made = runProgram(Cli, {"make-disk", m, folder + "/new.bin"});
    ASSERT_EQ(made.status, 0) << made.err;
    const CliRun banks = runProgram(Cli, {"ls", folder + "/new.bin", "NEW/Soft Pads/Samplebanks"});
    ASSERT_EQ(banks.status, 0) << banks.err;
    EXPECT_NE(banks.out.find("layer           \t"), std::string::npos) << banks.out;
    EXPECT_NE(banks.out.find("Layer           \t"), std::string::npos) << banks.out;
    const CliRun programs = runProgram(Cli, {"ls", folder + "/new.bin", "NEW/Soft Pads/Programs"});
    EXPECT_NE(programs.out.find("layer"), std::string::npos) << programs.out;

    // Each sample's frames as the medium's, whichever instrument brought it.
    const struct {
        const char* oldPath;
        const char* newPath;
    } cases[] = {{"KEYS/Keys/Samples/Bell", "NEW/Soft Pads/Samples/Bell"},
                 {"KEYS/Keys/Samples/Pad", "NEW/Soft Pads/Samples/Pad"},
                 {"KEYS/Keys/Samples/Bell", "NEW/Soft Pads/Samples/Bell           1"},
                 {"KEYS/Keys/Samples/Pad", "NEW/Soft Pads/Samples/Pad            1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.newPath);
        const std::vector<int16_t> before = exportedFrames(medium, c.oldPath, folder),
                                    after = exportedFrames(folder + "/new.bin", c.newPath, folder);
        // Extra frames at the end are accepted, missing ones are not. Stopping here also keeps the
        // comparison below within `after`.
        ASSERT_GE(after.size(), before.size());
        EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    }
}

// The SFZ's WAV files are inputs as much as the SFZ itself: an output that is one is refused.
TEST_F(CliMake, NeverWritesOverAFileTheInstrumentNames) {
    exportLayerOf(medium, folder);
    // Just the SFZ appears in the manifest, so the tool has to take the names of Bell.wav and
    // Pad.wav from the SFZ before it can refuse them as outputs.
    const std::string m = diskManifest(R"({ "instrument": "layer.sfz" })");
    for (const char* input : {"layer.sfz", "Bell.wav", "Pad.wav"}) {
        SCOPED_TRACE(input);
        const std::string path = folder + "/" + input;
        const std::string bytes = readFile(path);
        const CliRun run = runProgram(Cli, {"make-disk", m, path});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("'" + path + "' is "), std::string::npos) << run.err;
        // Opening an output for writing would already empty it, so unchanged bytes mean the check
        // comes before that.
        EXPECT_EQ(readFile(path), bytes);
    }
}

TEST_F(CliMake, ABadInstrumentIsASentenceNamingTheItem) {
    // The export must come first: it puts layer.sfz, layer.sf2 and the Bell.wav that broken.sfz
    // refers to into the folder.
    exportLayerOf(medium, folder);
    writeFile(folder + "/broken.sfz", "<region> sample=Bell.wav\n<region> sample=gone.wav\n");
    const std::string place = "Manifest '" + folder + "/m.json', partition 1, volume 'Soft Pads', item ";
    // The SoundFont holds one preset, numbered 0, so 4 is out of range. In the second case the bad
    // instrument is item 2, after a good one.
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
        // diskManifest writes m.json while the arguments are being built, so the file is in place
        // before the tool starts.
        const CliRun run = runProgram(Cli, {"make-disk", diskManifest(c.items), folder + "/new.bin"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.rfind("a5k-delvane-cli: " + c.said, 0), 0u) << run.err;
        // The good first item of the second case must not lead to a partly filled disk: after an
        // error there is no output file at all.
        EXPECT_EQ(::access((folder + "/new.bin").c_str(), F_OK), -1);
    }
}
