// SPDX-License-Identifier: MIT
// The command-line tool's export and export-all: WAV files that a standard reader opens with
// the waveform data, the output layout, and damaged samples skipped.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <filesystem>

#include "tests/media/cd_builder.h"
#include "tests/media/testmedia.h"
#include "tests/test_support.h"
#include "tests/wav_reader.h"

namespace media = testmedia;
namespace fs = std::filesystem;

namespace {

std::vector<int16_t> wave(size_t frames, int seed) {
    std::vector<int16_t> out(frames);
    for (size_t i = 0; i < frames; ++i) out[i] = int16_t((i * 2654435761u + seed * 977) >> 8);
    return out;
}

// Runs the tool in a subshell, so that `arguments` may end with redirections or a pipe of its own.
std::string cli(const std::string& arguments, std::string* out = nullptr, std::string* err = nullptr,
                int* status = nullptr) {
    std::string output;
    int code = testsupport::runCommand("(" + std::string(DELVANE_CLI_PATH) + " " + arguments + ")", &output, err);
    if (status) *status = code;
    if (out) *out = output;
    return output;
}

using testsupport::readWav;
using testsupport::WavContents;

// A disk of one partition, "MAIN", holding `volume`, written at `path`.

// Partition "MAIN" with volume "Keys": a stereo piano, a mono organ, and two samples whose
// names need care as file names.
std::string writeKeysDisk(const std::string& dir) {
    media::Volume keys("Keys");
    keys.addWaveform("Piano L", 44100, wave(300, 1));
    keys.addWaveform("Piano R", 44100, wave(300, 2));
    keys.addWaveform("Organ", 22050, wave(200, 3));
    keys.addSample(media::stereoSample("Piano", "Piano L", "Piano R", 44100));
    keys.addSample(media::monoSample("Organ", "Organ", 22050));
    keys.addSample(media::monoSample("A/B", "Organ", 22050));
    keys.addSample(media::monoSample("Organ", "Organ", 22050));
    std::string path = dir + "/keys.bin";
    media::writeOneVolumeDisk(keys, path, "MAIN");
    return path;
}

}  // namespace

TEST(CliExport, WritesTheSampleThatAStandardReaderOpens) {
    std::string dir = testsupport::makeTempDir();
    std::string disk = writeKeysDisk(dir);
    int status = -1;
    cli("export " + disk + " 'A/Keys/Samples/Piano' " + dir + "/piano.wav", nullptr, nullptr, &status);
    ASSERT_EQ(status, 0);
    WavContents piano = readWav(dir + "/piano.wav");
    EXPECT_EQ(piano.channels, 2);
    EXPECT_EQ(piano.rate, 44100);
    std::vector<int16_t> left = wave(300, 1), right = wave(300, 2);
    ASSERT_EQ(piano.samples.size(), 600u);
    for (size_t i = 0; i < 300; ++i) {
        ASSERT_EQ(piano.samples[2 * i], left[i]) << i;
        ASSERT_EQ(piano.samples[2 * i + 1], right[i]) << i;
    }

    cli("export " + disk + " \"Partition A : 'MAIN'/Vol : 'Keys'/Samples/Organ\" " + dir + "/organ.wav", nullptr,
        nullptr, &status);
    ASSERT_EQ(status, 0);
    WavContents organ = readWav(dir + "/organ.wav");
    EXPECT_EQ(organ.channels, 1);
    EXPECT_EQ(organ.rate, 22050);
    EXPECT_EQ(organ.samples, wave(200, 3));
}

TEST(CliExport, RefusesWhatIsNotASampleAndOutputsThatCannotBeWritten) {
    std::string dir = testsupport::makeTempDir();
    std::string disk = writeKeysDisk(dir);
    struct Case {
        std::string arguments;
        std::string message;
    };
    const Case cases[] = {
        {"'A/Keys/Waveforms/Organ' " + dir + "/x.wav", "is not a sample"},
        {"'A/Keys/Samples' " + dir + "/x.wav", "is not a sample"},
        {"'A/Keys/Samples/Nothing' " + dir + "/x.wav", "No such node"},
        {"'A/Keys/Samples/Piano' " + dir + "/missing/x.wav",
         "Could not write '" + dir + "/missing/x.wav': No such file or directory"},
        {"'A/Keys/Samples/Piano' /dev/full", "Could not write '/dev/full': No space left on device"},
    };
    for (const Case& c : cases) {
        std::string err;
        int status = -1;
        cli("export " + disk + " " + c.arguments, nullptr, &err, &status);
        EXPECT_EQ(status, 1) << c.arguments;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.arguments << ": " << err;
    }
    int status = -1;
    cli("export " + disk, nullptr, nullptr, &status);
    EXPECT_EQ(status, 2);
}

TEST(CliExportAll, WritesEverySampleOfEveryVolumeWithSafeUniqueNames) {
    std::string dir = testsupport::makeTempDir();
    std::string disk = writeKeysDisk(dir);
    std::string out, err;
    int status = -1;
    cli("export-all " + disk + " " + dir + "/out", &out, &err, &status);
    EXPECT_EQ(status, 0) << err;
    std::string folder = dir + "/out/A - MAIN/Keys";
    for (const char* name : {"Piano.wav", "Organ.wav", "A_B.wav", "Organ (2).wav"})
        EXPECT_TRUE(fs::exists(folder + "/" + name)) << name << "\n" << out;
    EXPECT_EQ(readWav(folder + "/Organ (2).wav").samples, wave(200, 3));
    // Standard output: the files written, one per line and nothing else; the summary goes to
    // standard error.
    std::string expected;
    for (const char* name : {"Piano.wav", "Organ.wav", "A_B.wav", "Organ (2).wav"}) expected += folder + "/" + name + "\n";
    EXPECT_EQ(out, expected);
    EXPECT_NE(err.find("a5k-delvane-cli: Exported 4 of 4 sample(s)"), std::string::npos) << err;
}

// A script reads the same list whether or not standard error is a terminal (with a live bar).
TEST(CliExportAll, StandardOutputListsTheFilesWhateverStandardErrorIs) {
    std::string dir = testsupport::makeTempDir();
    std::string disk = writeKeysDisk(dir);
    std::string plain;
    int status = -1;
    cli("export-all " + disk + " " + dir + "/plain", &plain, nullptr, &status);
    ASSERT_EQ(status, 0);
    // `script` gives the tool a terminal; standard output alone goes to a file.
    const std::string command = std::string(DELVANE_CLI_PATH) + " export-all " + disk + " " + dir + "/tty > " + dir +
                                "/tty.txt";
    ASSERT_EQ(0, testsupport::runCommand("script -qec " + testsupport::quoted(command) + " /dev/null > /dev/null"));
    std::string onTerminal = testsupport::readFile(dir + "/tty.txt");
    for (size_t at; (at = plain.find(dir + "/plain/")) != std::string::npos;) plain.replace(at, dir.size() + 7, dir + "/tty/");
    EXPECT_EQ(onTerminal, plain);
    EXPECT_EQ(std::count(plain.begin(), plain.end(), '\n'), 4);
}

TEST(CliExportAll, SkipsDamagedSamplesAndWritesTheOthers) {
    std::string dir = testsupport::makeTempDir();
    media::Volume volume("Mixed");
    volume.addWaveform("Good", 44100, wave(50, 4));
    volume.addSample(media::monoSample("Fine", "Good", 44100));
    volume.addSample(media::monoSample("Broken", "Missing", 44100));
    media::Archive archive = media::archiveFromVolume(volume, "info");
    std::string path = dir + "/mixed.a3k";
    media::writeArchive(archive, path);
    std::string out, err;
    int status = -1;
    cli("export-all " + path + " " + dir + "/out", &out, &err, &status);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(fs::exists(dir + "/out/Mixed/Fine.wav"));
    EXPECT_FALSE(fs::exists(dir + "/out/Mixed/Broken.wav"));
    EXPECT_NE(err.find("Broken"), std::string::npos) << err;
    EXPECT_EQ(out, dir + "/out/Mixed/Fine.wav\n");
    EXPECT_NE(err.find("a5k-delvane-cli: Exported 1 of 2 sample(s) to '" + dir + "/out'; 1 problem(s) reported\n"),
              std::string::npos)
        << err;
}

TEST(CliExportAll, TheDemoDiskGivesOnePlayableWavPerSample) {
    std::string dir = testsupport::makeTempDir();
    ASSERT_EQ(testsupport::runCommand(std::string(DELVANE_DEMO_DISK_TOOL) + " " + dir + "/demo.bin"), 0);
    // Count the demo's samples through the tool's own listing of every volume's Samples folder.
    size_t samples = 0;
    for (std::string partition : {"A", "B"}) {
        std::string volumes = cli("ls " + dir + "/demo.bin " + partition);
        for (size_t start = 0, end; (end = volumes.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string label = volumes.substr(start, volumes.find('\t', start) - start);
            std::string listing = cli("ls " + dir + "/demo.bin '" + partition + "/" +
                                      label.substr(7, label.size() - 8) + "/Samples'");
            samples += size_t(std::count(listing.begin(), listing.end(), '\n'));
        }
    }
    ASSERT_GT(samples, 3u);

    std::string out, err;
    int status = -1;
    cli("export-all " + dir + "/demo.bin " + dir + "/out", &out, &err, &status);
    EXPECT_EQ(status, 0) << err;
    size_t written = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir + "/out")) {
        if (!entry.is_regular_file()) continue;
        ++written;
        WavContents wav = readWav(entry.path().string());
        EXPECT_GT(wav.samples.size(), 0u) << entry.path();
        EXPECT_TRUE(wav.rate == 44100 || wav.rate == 22050) << entry.path();
    }
    EXPECT_EQ(written, samples);
    EXPECT_EQ(size_t(std::count(out.begin(), out.end(), '\n')), samples) << out;
    EXPECT_NE(err.find("Exported " + std::to_string(samples) + " of " + std::to_string(samples)), std::string::npos)
        << err;
}

// No output of the tool may be a file the medium reads: not by its own path, a symbolic or hard
// link, or standard output redirected onto it. The medium stays as it was.
TEST(CliOutputGuard, RefusesEveryOutputThatIsTheMediumItself) {
    std::string dir = testsupport::makeTempDir();
    std::string disk = writeKeysDisk(dir);
    media::Volume keys("Keys");
    keys.addWaveform("Organ", 22050, wave(200, 3));
    keys.addSample(media::monoSample("Organ", "Organ", 22050));
    std::string archive = dir + "/keys.a3k";
    media::writeArchive(media::archiveFromVolume(keys, "info"), archive);
    fs::create_symlink(disk, dir + "/link.bin");
    fs::create_hard_link(disk, dir + "/hard.bin");
    const std::string diskBytes = testsupport::readFile(disk), archiveBytes = testsupport::readFile(archive);

    struct Case {
        std::string command;
    };
    const Case cases[] = {
        {"export " + disk + " A/Keys/Samples/Organ " + disk},
        {"export " + disk + " A/Keys/Samples/Organ " + dir + "/link.bin"},
        {"export " + dir + "/link.bin A/Keys/Samples/Organ " + dir + "/hard.bin"},
        {"export " + archive + " \"Vol: 'Keys'/Samples/Organ\" " + archive},
        {"export " + disk + " A/Keys/Samples/Organ - >>" + disk},
        {"save " + disk + " " + dir + "/hard.bin"},
        {"save " + dir + "/link.bin " + disk},
        {"save " + disk + " - >>" + dir + "/link.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::string err;
        int status = -1;
        cli(c.command, nullptr, &err, &status);
        EXPECT_EQ(status, 1);
        EXPECT_NE(err.find("is a medium open in this program"), std::string::npos) << err;
        EXPECT_TRUE(testsupport::readFile(disk) == diskBytes);
        EXPECT_TRUE(testsupport::readFile(archive) == archiveBytes);
    }
}

// A CD image is read through its sheet and its data file: neither is ever an output, by its
// name relative to the working folder, a symbolic or a hard link. Every file stays as it was.
TEST(CliOutputGuard, RefusesEveryFileOfACdImage) {
    const std::string dir = testsupport::makeTempDir();
    const std::string plain = testsupport::readFile(writeKeysDisk(dir));
    const media::Bytes bytes(plain.begin(), plain.end());
    const media::CdFiles cue = media::writeCdImage(bytes, media::CdKind::Mode1Cue, dir + "/disc");
    const media::CdFiles clone = media::writeCdImage(bytes, media::CdKind::CloneCd, dir + "/clone");
    fs::create_symlink("disc.bin", dir + "/link.bin");
    fs::create_hard_link(cue.data, dir + "/hard.bin");
    const std::string organ = " A/Keys/Samples/Organ ";
    struct Case {
        std::string command;
        const char* what;
    };
    const char* const read = "is read by a medium open in this program";
    const char* const medium = "is a medium open in this program";
    const Case cases[] = {
        {"save disc.cue disc.bin", read},
        {"save disc.cue disc.cue", medium},
        {"save disc.cue link.bin", read},
        {"save disc.cue hard.bin", read},
        {"save clone.ccd clone.img", read},
        {"save clone.ccd clone.ccd", medium},
        {"export disc.cue" + organ + "disc.bin", read},
        {"export disc.cue" + organ + "hard.bin", read},
        {"export clone.ccd" + organ + "clone.img", read},
        {"export disc.cue" + organ + "- >>disc.bin", read},
    };
    const std::vector<std::pair<std::string, std::string>> before = testsupport::filesBelow(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::string err;
        int status = -1;
        status = testsupport::runCommand(
            "(cd " + testsupport::quoted(dir) + " && " + DELVANE_CLI_PATH + " " + c.command + ")", nullptr, &err);
        EXPECT_EQ(1, status);
        EXPECT_NE(std::string::npos, err.find(c.what)) << err;
        EXPECT_NE(std::string::npos, err.find("nothing was written. Choose another file.")) << err;
        EXPECT_TRUE(testsupport::filesBelow(dir) == before);
    }
}

// An export that fails half-way (a full disk) keeps the file it was to replace as it was.
TEST(CliExport, AFailedExportKeepsTheFileItWouldReplace) {
    const std::string dir = testsupport::makeTempDir();
    media::Volume big("Big");
    big.addWaveform("Long", 44100, wave(200000, 5));
    big.addSample(media::monoSample("Long", "Long", 44100));
    const std::string image = dir + "/big.bin";
    media::writeOneVolumeDisk(big, image, "MAIN");
    testsupport::ScratchMount full(dir + "/full", "size=128k");
    if (!full.mounted) GTEST_SKIP() << "mounting a tmpfs needs root";
    // Each command's own output is there already: export's file, and the sample's WAV file of
    // an export-all into the same folder.
    const std::string old = full.path + "/old.wav", oldOfBatch = full.path + "/A - MAIN/Big/Long.wav";
    fs::create_directories(full.path + "/A - MAIN/Big");
    for (const std::string& earlier : {old, oldOfBatch}) testsupport::writeFile(earlier, "an earlier export");
    for (const char* command : {"export", "export-all"}) {
        SCOPED_TRACE(command);
        const std::string out = std::string(command) == "export" ? old : full.path;
        std::string err;
        int status = -1;
        cli(std::string(command) + " " + image + (std::string(command) == "export" ? " A/Big/Samples/Long " : " ") +
                out,
            nullptr, &err, &status);
        EXPECT_EQ(1, status);
        EXPECT_NE(std::string::npos, err.find("No space left on device")) << err;
        EXPECT_EQ("an earlier export", testsupport::readFile(old));
        EXPECT_EQ("an earlier export", testsupport::readFile(oldOfBatch));
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(full.path))
            if (entry.is_regular_file()) left.push_back(entry.path().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ((std::vector<std::string>{oldOfBatch, old}), left);
    }
}

TEST(CliExport, StandardOutputReceivesTheWavAlone) {
    std::string dir = testsupport::makeTempDir();
    std::string disk = writeKeysDisk(dir);
    int status = -1;
    std::string err;
    cli("export " + disk + " A/Keys/Samples/Piano " + dir + "/file.wav", nullptr, &err, &status);
    ASSERT_EQ(status, 0) << err;
    cli("export " + disk + " A/Keys/Samples/Piano - | cat > " + dir + "/piped.wav", nullptr, &err, &status);
    ASSERT_EQ(status, 0) << err;
    EXPECT_EQ(err, "");
    EXPECT_TRUE(testsupport::readFile(dir + "/piped.wav") == testsupport::readFile(dir + "/file.wav"));
}

// Names padded with spaces, as the sampler writes them, become file names without the padding.
TEST(CliExportAll, FileNamesDropThePaddingOfNames) {
    std::string dir = testsupport::makeTempDir();
    media::Volume volume("New Volume      ");
    volume.addWaveform("SINE            ", 44100, wave(50, 1));
    volume.addSample(media::monoSample("SINE            ", "SINE            ", 44100));
    volume.addSample(media::monoSample("SINE", "SINE            ", 44100));
    volume.addSample(media::monoSample("                ", "SINE            ", 44100));
    media::Disk disk;
    disk.partitions.resize(1);
    disk.partitions[0].name = "New Partition   ";
    media::addVolumes(disk.partitions[0], {volume});
    media::writeDisk(disk, dir + "/padded.bin");
    int status = -1;
    std::string err;
    cli("export-all " + dir + "/padded.bin " + dir + "/out", nullptr, &err, &status);
    EXPECT_EQ(status, 0) << err;
    const std::string folder = dir + "/out/A - New Partition/New Volume";
    for (const char* name : {"SINE.wav", "SINE (2).wav", "_.wav"}) EXPECT_TRUE(fs::exists(folder + "/" + name)) << name;
}

// A bad sector costs only its own bytes: the outputs are complete, those bytes are zeros, the
// unreadable range is named, and the exit status says something was lost.
TEST(CliBadSector, OnlyTheUnreadableBlockIsLostAndItIsNamed) {
    std::string dir = testsupport::makeTempDir();
    media::Volume keys("Keys");
    keys.addWaveform("Long", 44100, wave(20000, 5));  // 40,000 bytes of audio: many blocks
    keys.addSample(media::monoSample("Long", "Long", 44100));
    const std::string path = dir + "/disk.bin";
    media::DiskReport report = media::writeOneVolumeDisk(keys, path, "MAIN");
    const media::EntryReport& entry = report.partitions[0].entry("Keys/SMPL/Long");
    // A 2 KiB block of the file system's cache, well inside the waveform's audio.
    const uint64_t badBlock = (entry.extents.at(0).offset + 512 + 10000) / 2048 * 2048;
    const std::string failing = "DELVANE_FAIL_FILE=" + path + " DELVANE_FAIL_OFFSET=" + std::to_string(badBlock) +
                                " DELVANE_FAIL_LENGTH=2048 ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" +
                                DELVANE_FAILING_READS_SHIM + " ";
    const std::string named = "bytes " + std::to_string(badBlock) + " to " + std::to_string(badBlock + 2047);

    std::string err;
    int status = testsupport::runCommand("(" + failing + DELVANE_CLI_PATH + " save " + path + " " + dir + "/copy.bin)",
                                     nullptr, &err);
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find(named), std::string::npos) << err;
    std::string expected = testsupport::readFile(path);
    expected.replace(badBlock, 2048, std::string(2048, '\0'));
    EXPECT_TRUE(testsupport::readFile(dir + "/copy.bin") == expected);

    status = testsupport::runCommand(
        "(" + failing + DELVANE_CLI_PATH + " export " + path + " A/Keys/Samples/Long " + dir + "/long.wav)", nullptr,
        &err);
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find(named), std::string::npos) << err;
    std::vector<int16_t> heard = readWav(dir + "/long.wav").samples, written = wave(20000, 5);
    ASSERT_EQ(heard.size(), written.size());
    size_t zeroed = 0;
    for (size_t i = 0; i < heard.size(); ++i) {
        const uint64_t at = entry.extents.at(0).offset + 512 + 2 * i;  // the frame's bytes on the disk
        if (at >= badBlock && at < badBlock + 2048) {
            EXPECT_EQ(heard[i], 0) << i;
            ++zeroed;
        } else {
            ASSERT_EQ(heard[i], written[i]) << i;
        }
    }
    EXPECT_EQ(zeroed, 1024u);
}

// A waveform that gives a rate no player takes is damage: every export says so in a sentence
// naming the sample, writes nothing of it, and fails; the sample beside it is still written by
// the batch export.
TEST(CliExport, ARateNoPlayerTakesIsSaidAndNothingOfTheSampleIsWritten) {
    for (uint32_t rate : {0u, 999u}) {
        SCOPED_TRACE(rate);
        const std::string dir = testsupport::makeTempDir();
        media::Volume volume("Rates");
        volume.addWaveform("Good", 44100, wave(50, 4));
        volume.addWaveform("Still", rate, wave(50, 5));
        volume.addSample(media::monoSample("Fine", "Good", 44100));
        volume.addSample(media::monoSample("Stopped", "Still", 44100));
        volume.addSamplebank({"Bank", {"Fine", "Stopped"}});
        const std::string path = dir + "/rates.a3k";
        media::writeArchive(media::archiveFromVolume(volume, "info"), path);
        const std::string sentence = "Sample 'Stopped' gives a sample rate of " + std::to_string(rate) + " Hz";
        struct Case {
            std::string arguments;
            std::string output;  // must not exist afterwards
        };
        const Case cases[] = {
            {"export " + path + " 'Vol: '\\''Rates'\\''/Samples/Stopped' " + dir + "/one.wav", dir + "/one.wav"},
            {"export-all " + path + " " + dir + "/all", dir + "/all/Rates/Stopped.wav"},
            {"export-instrument " + path + " 'Vol: '\\''Rates'\\''/Samplebanks/Bank' " + dir + "/bank.sfz",
             dir + "/bank.sfz"},
            {"export-instrument " + path + " 'Vol: '\\''Rates'\\''/Samplebanks/Bank' " + dir + "/bank.sf2",
             dir + "/bank.sf2"},
            {"export-all --instruments sf2 " + path + " " + dir + "/banks", dir + "/banks/Rates/Bank.sf2"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.arguments);
            std::string err;
            int status = -1;
            cli(c.arguments, nullptr, &err, &status);
            EXPECT_EQ(status, 1);
            EXPECT_NE(err.find(sentence), std::string::npos) << err;
            EXPECT_FALSE(fs::exists(c.output));
        }
        EXPECT_TRUE(fs::exists(dir + "/all/Rates/Fine.wav"));
        EXPECT_FALSE(fs::exists(dir + "/Fine.wav"));  // the SFZ export wrote none of its WAV files
    }
}
