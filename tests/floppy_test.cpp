// SPDX-License-Identifier: MIT
// DOS floppies as the samplers write them: the two floppy images of a real A4000
// (tests/fixtures/real-media) and floppies from the media builder, through the browsing
// layer and the tool: recognition, the catalogue's names, the same audio as on a hard disk,
// fragmented files, and damaged FATs, chains, catalogues and files.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "browse/browse_node.h"
#include "browse/node_path.h"
#include "browse/opened_medium.h"
#include "disk/floppy.h"
#include "image/disk_image.h"
#include "image/fat_file_system.h"
#include "tests/media/disk_builder.h"
#include "tests/media/floppy_builder.h"
#include "tests/media/volume_builder.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;
using testsupport::CliRun;
using testsupport::quoted;

namespace {

CliRun cli(const std::vector<std::string>& arguments) { return testsupport::runProgram(DELVANE_CLI_PATH, arguments); }

std::vector<int16_t> ramp(size_t frames, int start, int step) {
    std::vector<int16_t> pcm(frames);
    for (size_t i = 0; i < frames; ++i) pcm[i] = int16_t(start + int(i) * step);
    return pcm;
}

// A volume with every kind of file, its waveforms' headers as long as `waveformHeader`.
testmedia::Volume everyKindOfFile(uint32_t waveformHeader) {
    testmedia::Volume volume("FLOPPY VOL");
    volume.namePadding = testmedia::NamePadding::Spaces;
    volume.waveformHeaderLength = waveformHeader;
    volume.addWaveform("Kick", 44100, ramp(3000, -3000, 2));
    volume.addWaveform("Pad L", 32000, ramp(1200, 100, 7));
    volume.addWaveform("Pad R", 32000, ramp(1200, -100, -7));
    volume.addSample(testmedia::monoSample("Kick", "Kick", 44100));
    volume.addSample(testmedia::stereoSample("Pad", "Pad L", "Pad R", 32000));
    testmedia::SamplebankDesc bank;
    bank.name = "Drum Bank";
    bank.members = {"Kick"};
    volume.addSamplebank(bank);
    testmedia::ProgramDesc program;
    program.name = "Program";
    program.programName = "Prog";
    volume.addProgram(program);
    volume.addSequence("Song", testmedia::Bytes(100, 0x11));
    return volume;
}

class FloppyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new std::string(testsupport::makeTempDir());
        for (const char* name : {"a4k-test-20.IMA", "a4k-test-30.IMA", "a4k-test-08.hds"}) {
            const std::string source = std::string(DELVANE_FIXTURE_DIR) + "/real-media/" + name + ".gz";
            ASSERT_EQ(0, testsupport::runCommand("(gzip -dc " + quoted(source) + " > " + quoted(path(name)) + ")"));
        }
    }
    static void TearDownTestSuite() {
        fs::remove_all(*dir);
        delete dir;
        dir = nullptr;
    }
    static std::string path(const std::string& name) { return *dir + "/" + name; }

    static std::string writeFloppy(const std::string& name, const testmedia::Floppy& floppy,
                                   testmedia::FloppyReport* report = nullptr) {
        testmedia::FloppyReport made = testmedia::writeFloppy(floppy, path(name));
        if (report) *report = made;
        return path(name);
    }
    static std::string writeHardDisk(const std::string& name, const testmedia::Volume& volume) {
        testmedia::Disk disk;
        disk.partitions.resize(1);
        disk.partitions[0].name = "P";
        testmedia::addVolumes(disk.partitions[0], {volume});
        testmedia::writeDisk(disk, path(name));
        return path(name);
    }

    static std::string* dir;
};

std::string* FloppyTest::dir = nullptr;

// ---- the real floppies ----

TEST_F(FloppyTest, RealFloppiesShowTheirCatalogueNamesAndFiles) {
    struct Case {
        std::string image;
        std::string outline;
        std::string volumeSize;  // the size column of the volume's row
        std::string samples;     // ls of the Samples folder
    };
    const Case cases[] = {
        {"a4k-test-20.IMA",
         "--> Yamaha Ax000 Floppy Disk (1.41 MBytes, FAT12)\n\n"
         "     --> Volume 'a4k-test-20' (173.43 KBytes)\n"
         "     --> 2 waveform(s), 2 sample(s), 0 samplebank(s), 0 sequence(s), 0 program(s)\n"
         "          -> Waveform 'SMP 255582    -L', 44100 Hz (86.33 KBytes)\n"
         "          -> Waveform 'SMP 307960    -L', 44100 Hz (86.33 KBytes)\n"
         "          -> Sample 'SINE            ' (392 Bytes, Mono)\n"
         "            -> 'SMP 255582    -L', 44100 Hz\n"
         "          -> Sample 'SINE           1' (392 Bytes, Mono)\n"
         "            -> 'SMP 307960    -L', 44100 Hz\n",
         "173.43 KBytes", "SINE            \t86.71 KBytes\nSINE           1\t86.71 KBytes\n"},
        {"a4k-test-30.IMA",
         "--> Yamaha Ax000 Floppy Disk (1.41 MBytes, FAT12)\n\n"
         "     --> Volume 'a4k-test-30' (20.11 KBytes)\n"
         "     --> 1 waveform(s), 1 sample(s), 0 samplebank(s), 0 sequence(s), 0 program(s)\n"
         "          -> Waveform 'SMP 126133    -L', 44100 Hz (19.72 KBytes)\n"
         "          -> Sample '00009997        ' (392 Bytes, Mono)\n"
         "            -> 'SMP 126133    -L', 44100 Hz\n",
         "20.11 KBytes", "00009997        \t20.11 KBytes\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        const std::string image = path(c.image);
        const std::string volume = fs::path(c.image).stem().string();
        CliRun outline = cli({"outline", image});
        EXPECT_EQ(outline.status, 0) << outline.err;
        EXPECT_EQ(outline.out, c.outline);
        EXPECT_EQ(cli({"ls", image}).out, "Vol : '" + volume + "'\t" + c.volumeSize + "\n");
        EXPECT_EQ(cli({"ls", image, "Vol : '" + volume + "'/Samples"}).out, c.samples);
        EXPECT_EQ(cli({"info", image}).out, "Type\tFloppy disk\nSize\t1.41 MBytes\nFile system\tFAT12\n");
    }
    CliRun sample = cli({"info", path("a4k-test-20.IMA"), "a4k-test-20/Samples/SINE           1"});
    EXPECT_EQ(sample.status, 0) << sample.err;
    EXPECT_NE(sample.out.find("Type\tSample\nName\tSINE           1\nSize\t86.71 KBytes\nSampleRate\t44100 Hz\n"),
              std::string::npos)
        << sample.out;
    EXPECT_NE(sample.out.find("Track(s)\tMono\n"), std::string::npos);
}

TEST_F(FloppyTest, RealFloppySinesExportAsTheHardDiskSine) {
    const std::string hardDiskWav = path("hds-sine.wav");
    ASSERT_EQ(cli({"export", path("a4k-test-08.hds"), "A/New Volume/Samples/SINE", hardDiskWav}).status, 0);
    for (const char* name : {"SINE", "SINE           1"}) {
        SCOPED_TRACE(name);
        const std::string wav = path(std::string("floppy-") + name + ".wav");
        CliRun run = cli({"export", path("a4k-test-20.IMA"), std::string("a4k-test-20/Samples/") + name, wav});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(testsupport::readFile(wav), testsupport::readFile(hardDiskWav));
    }
}

TEST_F(FloppyTest, RealFloppySilentSampleIsNineThousandNineHundredNinetySevenZeros) {
    const std::string wav = path("zeros.wav");
    ASSERT_EQ(cli({"export", path("a4k-test-30.IMA"), "a4k-test-30/Samples/00009997", wav}).status, 0);
    const std::string bytes = testsupport::readFile(wav);
    const size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    const uint32_t dataBytes = uint32_t(uint8_t(bytes[data + 4])) | uint32_t(uint8_t(bytes[data + 5])) << 8 |
                               uint32_t(uint8_t(bytes[data + 6])) << 16 | uint32_t(uint8_t(bytes[data + 7])) << 24;
    EXPECT_EQ(dataBytes, 9997u * 2);
    ASSERT_GE(bytes.size(), data + 8 + dataBytes);
    EXPECT_EQ(bytes.substr(data + 8, dataBytes), std::string(dataBytes, '\0'));
}

// The floppy's own sampler files, their waveforms given the hard disks' 512-byte header, on a
// hard disk: every sample exports the same WAV from both.
TEST_F(FloppyTest, RealFloppyFilesExportTheSameFromAHardDisk) {
    for (const std::string name : {"a4k-test-20.IMA", "a4k-test-30.IMA"}) {
        SCOPED_TRACE(name);
        zeth::DiskImage medium;
        ASSERT_EQ(medium.openFile(path(name).c_str()), 0);
        std::optional<zeth::FatRootFolder> folder = zeth::readFatRootFolder(medium);
        ASSERT_TRUE(folder);
        testmedia::Volume volume("New Volume");
        std::vector<std::string> samples;
        for (const zeth::FatFile& file : folder->files) {
            testmedia::Bytes bytes(file.length);
            uint64_t done = 0;
            for (const zeth::ByteRun& run : file.runs) {
                medium.readRange(run.offset, bytes.data() + done, run.length);
                done += run.length;
            }
            if (bytes.size() < 66 || std::string(bytes.begin(), bytes.begin() + 12) != "FSFSDEV3SPLX") continue;
            const std::string kind(bytes.begin() + 12, bytes.begin() + 16);
            const std::string headerName(bytes.begin() + 50, bytes.begin() + 66);
            if (kind == "SMPL") {
                ASSERT_EQ(testmedia::getU32(bytes, 16), testmedia::kFloppyWaveformHeader);
                bytes.insert(bytes.begin() + testmedia::kFloppyWaveformHeader, 512 - testmedia::kFloppyWaveformHeader, 0);
                testmedia::putU32(bytes, 16, 512);
            } else {
                samples.push_back(headerName);
            }
            volume.category(kind).add(headerName, bytes);
        }
        ASSERT_FALSE(samples.empty());
        const std::string disk = writeHardDisk(name + ".hds", volume);
        for (const std::string& sample : samples) {
            SCOPED_TRACE(sample);
            const std::string fromFloppy = path("from-floppy.wav");
            const std::string fromDisk = path("from-disk.wav");
            const std::string volumeName = fs::path(name).stem().string();
            ASSERT_EQ(cli({"export", path(name), volumeName + "/Samples/" + sample, fromFloppy}).status, 0);
            ASSERT_EQ(cli({"export", disk, "A/New Volume/Samples/" + sample, fromDisk}).status, 0);
            EXPECT_EQ(testsupport::readFile(fromFloppy), testsupport::readFile(fromDisk));
        }
    }
}

// ---- floppies of the media builder ----

// Every file's clusters dealt out in turn, so that each file lies in many runs.
void fragment(testmedia::Floppy& floppy) {
    std::vector<size_t> clustersLeft;
    for (const testmedia::FloppyFile& file : floppy.files) clustersLeft.push_back((file.content.size() + 511) / 512);
    uint16_t next = testmedia::kFirstDataCluster;
    for (bool dealt = true; dealt;) {
        dealt = false;
        for (size_t i = 0; i < floppy.files.size(); ++i) {
            if (clustersLeft[i] == 0) continue;
            floppy.files[i].clusters.push_back(next++);
            --clustersLeft[i];
            dealt = true;
        }
    }
}

TEST_F(FloppyTest, FragmentedFloppyReadsAsTheSameVolumeOnAHardDisk) {
    testmedia::Floppy floppy = testmedia::floppyFromVolume(everyKindOfFile(testmedia::kFloppyWaveformHeader));
    fragment(floppy);
    testmedia::FloppyReport report;
    const std::string image = writeFloppy("fragmented.ima", floppy, &report);
    size_t mostClusters = 0;
    for (const testmedia::FloppyFileReport& file : report.files) mostClusters = std::max(mostClusters, file.clusters.size());
    ASSERT_GT(mostClusters, 5u);  // in as many runs: the clusters were dealt out in turn
    const std::string disk = writeHardDisk("same.hds", everyKindOfFile(512));

    // The same files under the same names (sizes differ by the waveform headers).
    auto labels = [](const std::string& rows) {
        std::string column;
        for (size_t at = 0; at < rows.size(); at = rows.find('\n', at) + 1) column += rows.substr(at, rows.find('\t', at) - at) + "\n";
        return column;
    };
    for (const char* folder : {"Programs", "Samplebanks", "Samples", "Sequences", "Waveforms", "Samples/Pad"}) {
        SCOPED_TRACE(folder);
        CliRun onFloppy = cli({"ls", image, std::string("fragmented/") + folder});
        CliRun onDisk = cli({"ls", disk, std::string("A/FLOPPY VOL/") + folder});
        ASSERT_EQ(onFloppy.status, 0) << onFloppy.err;
        EXPECT_FALSE(onFloppy.out.empty());
        EXPECT_EQ(labels(onFloppy.out), labels(onDisk.out));
    }
    for (const char* sample : {"Kick", "Pad"}) {
        SCOPED_TRACE(sample);
        CliRun floppyRows = cli({"info", image, std::string("fragmented/Samples/") + sample});
        CliRun diskRows = cli({"info", disk, std::string("A/FLOPPY VOL/Samples/") + sample});
        ASSERT_EQ(floppyRows.status, 0) << floppyRows.err;
        // All but the size, which counts the shorter waveform headers of the floppy.
        auto withoutSize = [](std::string rows) {
            const size_t at = rows.find("Size\t");
            return rows.erase(at, rows.find('\n', at) - at + 1);
        };
        EXPECT_EQ(withoutSize(floppyRows.out), withoutSize(diskRows.out));
    }
    const std::string floppyOut = path("all-floppy");
    const std::string diskOut = path("all-disk");
    ASSERT_EQ(cli({"export-all", image, floppyOut}).status, 0);
    ASSERT_EQ(cli({"export-all", disk, diskOut}).status, 0);
    for (const char* sample : {"Kick.wav", "Pad.wav"}) {
        SCOPED_TRACE(sample);
        const std::string exported = floppyOut + "/fragmented/" + sample;
        ASSERT_TRUE(fs::exists(exported));
        EXPECT_EQ(testsupport::readFile(exported), testsupport::readFile(diskOut + "/A - P/FLOPPY VOL/" + sample));
    }
    CliRun copy = cli({"save", image, path("copy.ima")});
    ASSERT_EQ(copy.status, 0) << copy.err;
    EXPECT_EQ(testsupport::readFile(path("copy.ima")), testsupport::readFile(image));
}

TEST_F(FloppyTest, RecognitionAndNames) {
    testmedia::Volume volume("V");
    volume.namePadding = testmedia::NamePadding::Spaces;
    volume.waveformHeaderLength = testmedia::kFloppyWaveformHeader;
    volume.addWaveform("Wave", 44100, ramp(100, 0, 1));
    volume.addSample(testmedia::monoSample("Header Name", "Wave", 44100));

    struct Case {
        std::string name;
        testmedia::Floppy floppy;
        std::string expectedLs;  // of the medium's own node; empty: not a sampler medium
        std::string samples;     // ls of the Samples folder
    };
    std::vector<Case> cases;
    cases.push_back({"named.ima", testmedia::floppyFromVolume(volume, "MY FLOPPY"),
                     "Vol : 'MY FLOPPY       '", "Header Name     \t"});
    {
        testmedia::Floppy signed_ = testmedia::floppyFromVolume(volume);
        signed_.bootSignature = true;
        cases.push_back({"signed.ima", signed_, "Vol : 'signed'", "Header Name     \t"});
    }
    {
        // Without a catalogue the files keep the names of their headers.
        testmedia::Floppy bare = testmedia::floppyFromVolume(volume);
        bare.files.erase(bare.files.begin());
        cases.push_back({"bare.ima", bare, "Vol : 'bare'", "Header Name     \t"});
    }
    {
        // The catalogue names the sample otherwise than its header does.
        testmedia::Floppy renamed = testmedia::floppyFromVolume(volume);
        renamed.files[0].content = testmedia::floppyCatalogue(
            {{2, "\\A3000.SYM"}, {3, "\\SMPL\\Wave            "}, {4, "\\SBNK\\Catalogue Name  "}}, "");
        cases.push_back({"renamed.ima", renamed, "Vol : 'renamed'", "Catalogue Name  \t"});
    }
    {
        // A free catalogue slot leaves the header's name.
        testmedia::Floppy freed = testmedia::floppyFromVolume(volume);
        freed.files[0].content = testmedia::floppyCatalogue({{2, "\\A3000.SYM"}, {3, "\\SMPL\\Wave            "}}, "");
        cases.push_back({"freed.ima", freed, "Vol : 'freed'", "Header Name     \t"});
    }
    {
        testmedia::Floppy dosOnly;
        dosOnly.files.push_back({"README.TXT", testmedia::Bytes(700, 'x'), {}, {}});
        cases.push_back({"dos-only.ima", dosOnly, "", ""});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = writeFloppy(c.name, c.floppy);
        CliRun top = cli({"ls", image});
        if (c.expectedLs.empty()) {
            EXPECT_EQ(top.status, 1);
            EXPECT_EQ(top.err, "a5k-delvane-cli: File '" + image + "' is not a valid Yamaha disk image\n");
            continue;
        }
        ASSERT_EQ(top.status, 0) << top.err;
        EXPECT_EQ(top.out.substr(0, top.out.find('\t')), c.expectedLs);
        CliRun samples = cli({"ls", image, c.expectedLs + "/Samples"});
        ASSERT_EQ(samples.status, 0) << samples.err;
        EXPECT_EQ(samples.out.substr(0, samples.out.find('\t') + 1), c.samples);
    }
}

TEST_F(FloppyTest, DamagedFloppiesSayWhatCouldNotBeRead) {
    testmedia::Volume volume("V");
    volume.namePadding = testmedia::NamePadding::Spaces;
    volume.waveformHeaderLength = testmedia::kFloppyWaveformHeader;
    volume.addWaveform("Wave", 44100, ramp(2000, 0, 3));  // 8 clusters
    volume.addWaveform("Other", 44100, ramp(2000, 5, 3));
    volume.addSample(testmedia::monoSample("Sound", "Wave", 44100));
    const testmedia::Floppy sound = testmedia::floppyFromVolume(volume);
    testmedia::FloppyReport layout;
    testmedia::buildFloppy(sound, &layout);
    const std::vector<uint16_t>& wave = layout.files[2].clusters;  // files: catalogue, A3000_SY, Wave, ...
    const std::vector<uint16_t>& other = layout.files[3].clusters;
    ASSERT_EQ(layout.files[2].dosName, "WAVE____.003");

    struct Case {
        std::string name;
        testmedia::Floppy floppy;
        std::string waveDamage;  // what the FAT reader says of the waveform's file
    };
    std::vector<Case> cases;
    auto withFat = [&](uint16_t cluster, uint16_t value) {
        testmedia::Floppy damaged = sound;
        damaged.fatOverrides[cluster] = value;
        return damaged;
    };
    cases.push_back({"chain into a free cluster", withFat(wave[3], 0), "its cluster chain ends before the file does"});
    cases.push_back({"chain off the disk", withFat(wave[3], 0xF00), "its cluster chain ends before the file does"});
    cases.push_back({"chain into a bad cluster", withFat(wave[3], 0xFF7), "its cluster chain cannot be followed"});
    cases.push_back({"chain ends early", withFat(wave[3], 0xFFF), "its cluster chain ends before the file does"});
    cases.push_back({"chain in a loop", withFat(wave[5], wave[1]), "its cluster chain ends before the file does"  /* the library stops at the loop */});
    cases.push_back({"cross-linked chains", withFat(wave[5], other[0]), "it shares clusters with 'OTHER___.004'"});
    {
        testmedia::Floppy shortCatalogue = sound;
        shortCatalogue.files[0].content.resize(120);  // slot 3 ends at 152
        cases.push_back({"catalogue shorter than a record", shortCatalogue, ""});
    }
    {
        testmedia::Floppy shortFile = sound;
        shortFile.files[4].content.resize(40);  // the sample: its magic, not its header
        cases.push_back({"file shorter than its header", shortFile, ""});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = writeFloppy("damaged.ima", c.floppy);
        zeth::DiskImage medium;
        ASSERT_EQ(medium.openFile(image.c_str()), 0);
        std::optional<zeth::FatRootFolder> folder = zeth::readFatRootFolder(medium);
        ASSERT_TRUE(folder);
        ASSERT_EQ(folder->files[1].name, "WAVE____.003");
        EXPECT_EQ(folder->files[1].damage, c.waveDamage);
        // The floppy opens and lists its volume. A damaged file costs only itself: the volume
        // is read without it and says so; a damaged catalogue costs the volume.
        const bool volumeReads = !c.waveDamage.empty() || c.name == "file shorter than its header";
        CliRun top = cli({"ls", image});
        EXPECT_EQ(top.status, 1);
        CliRun all = cli({"export-all", image, path("damaged-out")});
        EXPECT_EQ(all.status, 1) << all.out;
        zeth::MediumOutcome opened = zeth::openMedium(image);
        ASSERT_TRUE(opened.value) << opened.message;
        zeth::prepareNode(*opened.value->node);
        ASSERT_EQ(opened.value->node->childNodes.size(), 1u);
        zeth::BrowseNode& volumeNode = *opened.value->node->childNodes[0];
        if (volumeReads) {
            EXPECT_EQ(0u, top.out.find("Vol : 'damaged'\t")) << top.out;
            EXPECT_NE(top.err.find("Not all of volume 'damaged' could be read: the file"), std::string::npos)
                << top.err;
            EXPECT_FALSE(testsupport::raises([&] { zeth::prepareNode(volumeNode); }));
            continue;
        }
        EXPECT_EQ(top.out, "Vol : 'damaged'\t\n");
        CliRun samples = cli({"ls", image, "damaged/Samples"});
        EXPECT_EQ(samples.status, 1);
        // The way to the folder says what on it could not be read.
        EXPECT_EQ(samples.err, "a5k-delvane-cli: Volume 'damaged' could not be read: its directory is damaged\n");
        EXPECT_TRUE(testsupport::raises([&] { zeth::prepareNode(volumeNode); }));
    }
}

TEST_F(FloppyTest, FatReaderListsRunsAndNamesDamage) {
    testmedia::Floppy floppy;
    floppy.files.push_back({"ONE.BIN", testmedia::Bytes(1300, 1), {10, 11, 40}, {}});
    floppy.files.push_back({"TWO.BIN", testmedia::Bytes(100, 2), {12}, {}});
    // An empty file with no date, as the sampler writes "A3000_SY.002", is not listed at all.
    floppy.files.push_back({"EMPTY.BIN", {}, {}, {}});
    floppy.files.push_back({"CROSS.BIN", testmedia::Bytes(600, 3), {50, 12}, {}});
    floppy.files.push_back({"TINY.BIN", testmedia::Bytes(1, 4), {60}, {}});
    const std::string image = writeFloppy("runs.ima", floppy);
    zeth::DiskImage medium;
    ASSERT_EQ(medium.openFile(image.c_str()), 0);
    std::optional<zeth::FatRootFolder> folder = zeth::readFatRootFolder(medium);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->fileSystem, "FAT12");
    ASSERT_EQ(folder->files.size(), 4u);
    EXPECT_EQ(folder->files[3].name, "TINY.BIN");
    auto dataByte = [](uint64_t cluster) { return 33 * 512 + (cluster - 2) * 512; };
    const zeth::FatFile& one = folder->files[0];
    EXPECT_EQ(one.name, "ONE.BIN");
    EXPECT_EQ(one.damage, "");
    ASSERT_EQ(one.runs.size(), 2u);
    EXPECT_EQ(one.runs[0].offset, dataByte(10));
    EXPECT_EQ(one.runs[0].length, 1024u);
    EXPECT_EQ(one.runs[1].offset, dataByte(40));
    EXPECT_EQ(one.runs[1].length, 276u);  // cut to the file's length
    EXPECT_EQ(folder->files[1].damage, "it shares clusters with 'CROSS.BIN'");
    EXPECT_EQ(folder->files[2].damage, "it shares clusters with 'TWO.BIN'");
    EXPECT_TRUE(folder->files[2].runs.empty());
    ASSERT_EQ(folder->files[3].runs.size(), 1u);
    EXPECT_EQ(folder->files[3].runs[0].length, 1u);

    // Not FAT at all: a sampler hard disk, a file of zeros.
    testmedia::Volume volume("V");
    for (const std::string& other : {writeHardDisk("not-fat.hds", volume), path("zeros.bin")}) {
        SCOPED_TRACE(other);
        if (!fs::exists(other)) testsupport::writeFile(other, std::string(1474560, '\0'));
        zeth::DiskImage notFat;
        ASSERT_EQ(notFat.openFile(other.c_str()), 0);
        EXPECT_FALSE(zeth::readFatRootFolder(notFat));
    }
}

TEST_F(FloppyTest, FloppyDriveIsABoldDiskWithOneVolume) {
    zeth::DriveInfo drive;
    drive.root = path("a4k-test-20.IMA");  // an image file stands in for /dev/fd0
    drive.kind = zeth::DriveFloppy;
    drive.label = drive.root;
    zeth::DriveNode made = zeth::makeDriveNode(drive);
    ASSERT_TRUE(made.medium);
    EXPECT_TRUE(made.node->bold);
    EXPECT_EQ(made.node->label, drive.root + "  <NONAME>");
    EXPECT_EQ(made.node->imageIndex, zeth::ImageFloppy);
    zeth::prepareNode(*made.node);
    ASSERT_EQ(made.node->childNodes.size(), 1u);
    EXPECT_EQ(made.node->childNodes[0]->label, "Vol : 'a4k-test-20'");
    EXPECT_EQ(made.node->childNodes[0]->imageIndex, zeth::ImageVolume);
}

}  // namespace
