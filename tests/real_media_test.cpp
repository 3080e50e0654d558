// SPDX-License-Identifier: MIT
// Hard-disk images written by a real A4000 (tests/fixtures/real-media, see its README): their
// outlines, every sample's frames, rate and channels, the rows of their programs and
// samplebank, both partitions of a two-partition disk, and ls, info, export and export-all
// with paths and file names that leave out the padding of the sampler's names.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "browse/browse_tree.h"
#include "browse/node_path.h"
#include "browse/opened_medium.h"
#include "browse/sample_export.h"
#include "content/sample.h"
#include "disk/element.h"
#include "tests/media/cd_builder.h"
#include "tests/test_support.h"
#include "tests/wav_reader.h"

namespace fs = std::filesystem;

namespace {

const char* const Images[] = {"a4k-test-05.hds", "a4k-test-07.hds", "a4k-test-08.hds",
                              "a4k-test-11.hds", "a4k-test-22.hds", "a4k-test-26.hds"};

using testsupport::CliRun;
using testsupport::quoted;

CliRun cli(const std::vector<std::string>& arguments) { return testsupport::runProgram(DELVANE_CLI_PATH, arguments); }

// A name as the sampler writes it: padded with spaces to 16 characters.
std::string padded(const std::string& name) { return name + std::string(16 - std::min<size_t>(16, name.size()), ' '); }

struct SampleFacts {
    std::string image;
    std::string name;  // unpadded
    uint32_t frames;
    uint32_t rate;
};

// Every sample of the images, as the images' README lists them.
std::vector<SampleFacts> allSamples() {
    std::vector<SampleFacts> samples = {
        {"a4k-test-08.hds", "SINE", 44100, 44100},
        {"a4k-test-22.hds", "SINE2", 176400, 44100},
        {"a4k-test-22.hds", "SINEL", 793800, 44100},
        {"a4k-test-26.hds", "SINESM", 4410, 44100},
    };
    // The sampler numbers repeated names at the end of the 16 characters.
    for (int n = 1; n <= 29; ++n) {
        std::string number = std::to_string(n);
        samples.push_back({"a4k-test-26.hds", "SINESM" + std::string(10 - number.size(), ' ') + number, 4410, 44100});
    }
    for (const char* wave : {"pulse 1", "pulse 2", "pulse 3", "saw up", "sine wave", "square", "triangle"})
        samples.push_back({"a4k-test-26.hds", wave, 132, 48000});
    return samples;
}

using testsupport::readWav;
using testsupport::WavContents;

class RealMediaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new std::string(testsupport::makeTempDir());
        for (const char* name : Images) {
            const std::string source = std::string(DELVANE_FIXTURE_DIR) + "/real-media/" + name + ".gz";
            // In a subshell: the command's own output goes to the runner's files.
            ASSERT_EQ(0, testsupport::runCommand("(gzip -dc " + quoted(source) + " > " + quoted(image(name)) + ")"))
                << source;
        }
    }
    static void TearDownTestSuite() { delete dir; }

    static std::string image(const std::string& name) { return *dir + "/" + name; }

    static std::string* dir;
};

std::string* RealMediaTest::dir = nullptr;

TEST_F(RealMediaTest, OutlinesOfTheSmallImages) {
    const std::string head1 = "--> Yamaha Ax000 Disk (1.00 MBytes, 1 Partition(s))\n\n"
                              "     -> 'New Partition   ' (1022.50 KBytes, 1 Volume(s))\n";
    struct Case {
        const char* image;
        std::string outline;
    };
    const Case cases[] = {
        {"a4k-test-05.hds",
         head1 + "          --> Volume 'New Volume      ' (528 Bytes)\n"
                 "          --> 0 waveform(s), 0 sample(s), 1 samplebank(s), 0 sequence(s), 0 program(s)\n"
                 "               -> Samplebank 'New SmpBank     ' (528 Bytes)\n\n"},
        {"a4k-test-07.hds",
         head1 + "          --> Volume 'New Volume      ' (1.78 KBytes)\n"
                 "          --> 0 waveform(s), 0 sample(s), 0 samplebank(s), 0 sequence(s), 2 program(s)\n"
                 "               -> Program 'Pgm 001 ' (912 Bytes, '001             ')\n"
                 "               -> Program 'Pgm 003 ' (912 Bytes, '002             ')\n\n"},
        {"a4k-test-08.hds",
         head1 + "          --> Volume 'New Volume      ' (87.02 KBytes)\n"
                 "          --> 1 waveform(s), 1 sample(s), 0 samplebank(s), 0 sequence(s), 0 program(s)\n"
                 "               -> Waveform 'SMP 144200    -L', 44100 Hz (86.63 KBytes)\n"
                 "               -> Sample 'SINE            ' (392 Bytes, Mono)\n"
                 "                 -> 'SMP 144200    -L', 44100 Hz\n\n"},
        {"a4k-test-11.hds",
         "--> Yamaha Ax000 Disk (1.00 MBytes, 2 Partition(s))\n\n"
         "     -> 'New Partition   ' (511.00 KBytes, 1 Volume(s))\n"
         "          --> Volume 'New Volume      ' (0 Bytes)\n"
         "          --> 0 waveform(s), 0 sample(s), 0 samplebank(s), 0 sequence(s), 0 program(s)\n\n"
         "     -> 'New Partition  1' (511.00 KBytes, 1 Volume(s))\n"
         "          --> Volume 'New Volume      ' (0 Bytes)\n"
         "          --> 0 waveform(s), 0 sample(s), 0 samplebank(s), 0 sequence(s), 0 program(s)\n\n"},
        {"a4k-test-22.hds",
         "--> Yamaha Ax000 Disk (3.00 MBytes, 1 Partition(s))\n\n"
         "     -> 'New Partition   ' (3.00 MBytes, 1 Volume(s))\n"
         "          --> Volume 'New Volume      ' (1.85 MBytes)\n"
         "          --> 2 waveform(s), 2 sample(s), 0 samplebank(s), 0 sequence(s), 0 program(s)\n"
         "               -> Waveform 'SMP 162382    -L', 44100 Hz (345.03 KBytes)\n"
         "               -> Waveform 'SMP 150661    -L', 44100 Hz (1.51 MBytes)\n"
         "               -> Sample 'SINE2           ' (392 Bytes, Mono)\n"
         "                 -> 'SMP 162382    -L', 44100 Hz\n"
         "               -> Sample 'SINEL           ' (392 Bytes, Mono)\n"
         "                 -> 'SMP 150661    -L', 44100 Hz\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        CliRun run = cli({"outline", image(c.image)});
        EXPECT_EQ(0, run.status) << run.err;
        EXPECT_EQ(c.outline, run.out);
        EXPECT_EQ("", run.err);
    }
}

// The outline of the disk with 37 samples: each sample line is followed by its waveform's,
// with the rate of the table.
TEST_F(RealMediaTest, OutlineOfTheImageWithThirtySevenSamples) {
    CliRun run = cli({"outline", image("a4k-test-26.hds")});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(0u, run.out.find("--> Yamaha Ax000 Disk (2.00 MBytes, 1 Partition(s))\n\n"
                               "     -> 'New Partition   ' (2.00 MBytes, 1 Volume(s))\n"
                               "          --> Volume 'New Volume      ' (292.87 KBytes)\n"
                               "          --> 37 waveform(s), 37 sample(s), 0 samplebank(s), 0 sequence(s), "
                               "0 program(s)\n"))
        << run.out;
    size_t samples = 0;
    for (const SampleFacts& sample : allSamples()) {
        if (sample.image != "a4k-test-26.hds") continue;
        SCOPED_TRACE(sample.name);
        ++samples;
        const std::string line = "               -> Sample '" + padded(sample.name) + "' (392 Bytes, Mono)\n";
        size_t at = run.out.find(line);
        ASSERT_NE(std::string::npos, at);
        size_t next = at + line.size();
        std::string waveformLine = run.out.substr(next, run.out.find('\n', next) + 1 - next);
        EXPECT_NE(std::string::npos, waveformLine.find("', " + std::to_string(sample.rate) + " Hz\n")) << waveformLine;
    }
    EXPECT_EQ(37u, samples);
}

// Read through the browse layer, as the window does.
TEST_F(RealMediaTest, EverySampleHasTheFramesRateAndChannelsOfTheTable) {
    std::map<std::string, std::unique_ptr<zeth::OpenedMedium>> media;
    for (const SampleFacts& sample : allSamples()) {
        SCOPED_TRACE(sample.image + " " + sample.name);
        std::unique_ptr<zeth::OpenedMedium>& medium = media[sample.image];
        if (!medium) {
            zeth::MediumOutcome opened = zeth::openMedium(image(sample.image));
            ASSERT_TRUE(opened.value) << opened.message;
            medium = std::move(opened.value);
        }
        const zeth::Outcome<zeth::BrowseNode*> found = zeth::resolveNodePath(*medium->node, "A/New Volume/Samples/" + sample.name);
        ASSERT_TRUE(found.ok()) << found.message;
        EXPECT_EQ(padded(sample.name), found.value->label);
        zeth::YamahaAxkSample* element = found.value->element->asSample();
        ASSERT_NE(nullptr, element);
        EXPECT_EQ(sample.frames, element->frameCount());
        EXPECT_EQ(sample.rate, element->sampleRate());
        EXPECT_EQ(1u, element->channelCount());
        EXPECT_TRUE(element->isMono());
    }
}

// The sines come out whole: the right number of frames, starting at 0 and never jumping (a
// piece of the waveform read out of place or twice would), at the rate of the table.
TEST_F(RealMediaTest, ExportedSinesAreWholeAndSmooth) {
    struct Case {
        const char* image;
        const char* path;
        size_t frames;
    };
    const Case cases[] = {
        {"a4k-test-08.hds", "A/New Volume/Samples/SINE", 44100},
        {"a4k-test-22.hds", "A/New Volume/Samples/SINE2", 176400},
        {"a4k-test-22.hds", "New Partition/New Volume/Samples/SINEL", 793800},  // larger than a floppy
        {"a4k-test-26.hds", "Partition A : 'New Partition'/Vol : 'New Volume'/Samples/SINESM        29", 4410},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string out = *dir + "/sine.wav";
        CliRun run = cli({"export", image(c.image), c.path, out});
        ASSERT_EQ(0, run.status) << run.err;
        WavContents wav = readWav(out);
        EXPECT_EQ(1, wav.channels);
        EXPECT_EQ(44100, wav.rate);
        ASSERT_EQ(c.frames, wav.samples.size());
        EXPECT_EQ(0, wav.samples[0]);
        const int firstStep = std::abs(wav.samples[1] - wav.samples[0]);
        ASSERT_GT(firstStep, 0);
        int largestStep = 0, peak = 0;
        for (size_t i = 1; i < wav.samples.size(); ++i) {
            largestStep = std::max(largestStep, std::abs(wav.samples[i] - wav.samples[i - 1]));
            peak = std::max(peak, std::abs(int(wav.samples[i])));
        }
        EXPECT_LE(largestStep, firstStep + 1);  // a sine is steepest where it crosses zero
        EXPECT_GT(peak, 1000);
    }
}

TEST_F(RealMediaTest, RowsOfTheProgramsTheSamplebankAndASample) {
    const std::string programRows =
        "Size\t912 Bytes\nInternal Name\t%s\nLevel\t127\nLFO Tempo\t120 BPM\nTranspose\t+0\n"
        "Effect 1\t000 : Through\nEffect 2\t000 : Through\nEffect 3\t000 : Through\n"
        "Effect 4\t000 : Through\nEffect 5\t000 : Through\nEffect 6\t000 : Through\nNbSample(bank)s\t0\n";
    auto program = [&](const std::string& name, const std::string& internal) {
        std::string rows = programRows;
        rows.replace(rows.find("%s"), 2, padded(internal));
        return "Type\tProgram\nName\t" + name + "\n" + rows;
    };
    struct Case {
        const char* image;
        const char* path;
        std::string rows;
    };
    const Case cases[] = {
        {"a4k-test-07.hds", "A/New Volume/Programs/Pgm 001", program("Pgm 001 ", "001")},
        {"a4k-test-07.hds", "A/New Volume/Programs/Pgm 003", program("Pgm 003 ", "002")},
        {"a4k-test-05.hds", "A/New Volume/Samplebanks/New SmpBank",
         "Type\tSamplebank\nName\tNew SmpBank     \nSize\t528 Bytes\nLevel\t100\nPan\t0\nMIDI Ch\t---\n"
         "Tempo\t90.00 BPM\nNbSamples\t0\n"},
        {"a4k-test-08.hds", "A/New Volume/Samples/SINE",
         "Type\tSample\nName\tSINE            \nSize\t87.02 KBytes\nSampleRate\t44100 Hz\nLevel\t100\nPan\t0\n"
         "MIDI Ch\t---\nTempo\t90.00 BPM\nLoop Mode\t--->\nTrack(s)\tMono\nKey\tC3\n"},
        {"a4k-test-08.hds", "A/New Volume/Samples/SINE/SMP 144200    -L",
         "Type\tWaveform\nName\tSMP 144200    -L\nSize\t86.63 KBytes\nSampleRate\t44100 Hz\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CliRun run = cli({"info", image(c.image), c.path});
        EXPECT_EQ(0, run.status) << run.err;
        EXPECT_EQ(c.rows, run.out);
        EXPECT_EQ("", run.err);
    }
    // Programs and samplebanks of these disks hold no samples.
    EXPECT_EQ("", cli({"ls", image("a4k-test-07.hds"), "A/New Volume/Programs/Pgm 001"}).out);
    EXPECT_EQ("", cli({"ls", image("a4k-test-05.hds"), "A/New Volume/Samplebanks/New SmpBank"}).out);
}

TEST_F(RealMediaTest, BothPartitionsOfTheTwoPartitionDisk) {
    const std::string disk = image("a4k-test-11.hds");
    CliRun top = cli({"ls", disk});
    EXPECT_EQ(0, top.status) << top.err;
    EXPECT_EQ("Partition A : 'New Partition   '\t511.00 KBytes\nPartition B : 'New Partition  1'\t511.00 KBytes\n",
              top.out);
    struct Case {
        const char* path;
        const char* partitionName;
    };
    const Case cases[] = {
        {"A", "New Partition   "},
        {"b", "New Partition  1"},
        {"New Partition", "New Partition   "},  // its padding left out
        {"New Partition  1", "New Partition  1"},
        {"Partition B : 'New Partition  1'", "New Partition  1"},
        {"Partition A : 'New Partition'", "New Partition   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CliRun info = cli({"info", disk, c.path});
        EXPECT_EQ(0, info.status) << info.err;
        EXPECT_EQ(std::string("Type\tPartition\nName\t") + c.partitionName + "\nSize\t511.00 KBytes\nVolumes\t1\n",
                  info.out);
        CliRun volumes = cli({"ls", disk, c.path});
        EXPECT_EQ("Vol : 'New Volume      '\t0 Bytes\n", volumes.out);
        CliRun folders = cli({"ls", disk, std::string(c.path) + "/New Volume"});
        EXPECT_EQ("Programs\t\nSamplebanks\t\nSamples\t\nSequences\t\nWaveforms\t\n", folders.out);
    }

    // The two volumes are distinct elements of distinct partitions.
    zeth::BrowseTree tree;
    const zeth::OpenedNode opened = tree.openDiskImage(disk);
    zeth::BrowseNode* node = opened.value;
    ASSERT_NE(nullptr, node) << opened.message;
    const zeth::Outcome<zeth::BrowseNode*> first = zeth::resolveNodePath(*node, "A/New Volume");
    const zeth::Outcome<zeth::BrowseNode*> second = zeth::resolveNodePath(*node, "B/New Volume");
    ASSERT_TRUE(first.ok()) << first.message;
    ASSERT_TRUE(second.ok()) << second.message;
    EXPECT_NE(first.value->element, second.value->element);
    EXPECT_EQ(node->childNodes[1].get(), second.value->parentNode);

    CliRun exportAll = cli({"export-all", disk, *dir + "/empty-out"});
    EXPECT_EQ(0, exportAll.status) << exportAll.err;
    EXPECT_NE(std::string::npos, exportAll.err.find("Exported 0 of 0 sample(s)")) << exportAll.err;
}

TEST_F(RealMediaTest, TrimmedPathsForLsInfoAndExport) {
    const std::string disk = image("a4k-test-08.hds");
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
    };
    const Case cases[] = {
        {{"ls", disk}, "Partition A : 'New Partition   '\t1022.50 KBytes\n"},
        {{"ls", disk, "A"}, "Vol : 'New Volume      '\t87.02 KBytes\n"},
        {{"ls", disk, "A/New Volume/Samples"}, "SINE            \t87.02 KBytes\n"},
        {{"ls", disk, "A/New Volume/Waveforms"}, "SMP 144200    -L\t86.63 KBytes\n"},
        {{"ls", disk, "A/New Volume/Samples/SINE"}, "SMP 144200    -L\t86.63 KBytes\n"},
        {{"ls", disk, "Partition A : 'New Partition'/Vol : 'New Volume'/Samples"}, "SINE            \t87.02 KBytes\n"},
        {{"info", disk, "A/New Volume"},
         "Type\tVolume\nName\tNew Volume      \nSize\t87.02 KBytes\nPrograms\t0\nSamplebanks\t0\nSamples\t1\n"
         "Sequences\t0\nWaveforms\t1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        CliRun run = cli(c.arguments);
        EXPECT_EQ(0, run.status) << run.err;
        EXPECT_EQ(c.out, run.out);
    }
    // Written trimmed or in full, the path names the same sample and the same WAV bytes.
    const std::string trimmed = *dir + "/trimmed.wav", full = *dir + "/full.wav";
    ASSERT_EQ(0, cli({"export", disk, "A/New Volume/Samples/SINE", trimmed}).status);
    ASSERT_EQ(0, cli({"export", disk, "Partition A : 'New Partition   '/Vol : 'New Volume      '/Samples/SINE            ",
                      full})
                     .status);
    EXPECT_EQ(testsupport::readFile(trimmed), testsupport::readFile(full));
    EXPECT_EQ(44100u, readWav(trimmed).samples.size());
    CliRun missing = cli({"info", disk, "A/New Volume/Samples/SIN"});
    EXPECT_EQ(1, missing.status);
    EXPECT_EQ("a5k-delvane-cli: No such node: 'A/New Volume/Samples/SIN'\n", missing.err);
}

TEST_F(RealMediaTest, ExportAllWritesEverySampleUnderItsTrimmedName) {
    std::map<std::string, std::vector<SampleFacts>> byImage;
    for (const SampleFacts& sample : allSamples()) byImage[sample.image].push_back(sample);
    for (const auto& [name, samples] : byImage) {
        SCOPED_TRACE(name);
        const std::string out = *dir + "/all-" + name;
        CliRun run = cli({"export-all", image(name), out});
        EXPECT_EQ(0, run.status) << run.err;
        const std::string count = std::to_string(samples.size());
        EXPECT_NE(std::string::npos, run.err.find("Exported " + count + " of " + count + " sample(s)")) << run.err;

        std::set<std::string> written;
        for (const auto& entry : fs::recursive_directory_iterator(out))
            if (entry.is_regular_file()) written.insert(fs::relative(entry.path(), out).string());
        std::set<std::string> expected;
        for (const SampleFacts& sample : samples) {
            const std::string file = "A - New Partition/New Volume/" + sample.name + ".wav";
            expected.insert(file);
            SCOPED_TRACE(file);
            WavContents wav = readWav(out + "/" + file);
            EXPECT_EQ(1, wav.channels);
            EXPECT_EQ(int(sample.rate), wav.rate);
            EXPECT_EQ(sample.frames, wav.samples.size());
        }
        EXPECT_EQ(samples.size(), expected.size());  // every name distinct
        EXPECT_EQ(expected, written);
    }
}

// The batch export's own plan for the disk with repeated names: 37 distinct paths, none of
// them needing a " (2)".
TEST_F(RealMediaTest, BatchExportPlansDistinctPathsForRepeatedNames) {
    zeth::MediumOutcome opened = zeth::openMedium(image("a4k-test-26.hds"));
    ASSERT_TRUE(opened.value) << opened.message;
    zeth::BatchExport batch(image("a4k-test-26.hds"), "/out");
    batch.gatherMedium(*opened.value);
    EXPECT_TRUE(batch.problems().empty());
    ASSERT_EQ(37u, batch.jobs().size());
    std::set<std::string> paths;
    for (const zeth::BatchExport::Job& job : batch.jobs()) {
        EXPECT_EQ("/out/A - New Partition/New Volume", job.folder);
        EXPECT_EQ(std::string::npos, job.path.find(" (")) << job.path;
        paths.insert(job.path);
    }
    EXPECT_EQ(37u, paths.size());
    EXPECT_EQ(1u, paths.count("/out/A - New Partition/New Volume/SINESM         1.wav"));
    EXPECT_EQ(1u, paths.count("/out/A - New Partition/New Volume/SINESM.wav"));
}

// The images as sample CD-ROMs are kept: each hard disk and floppy wrapped as raw mode-1 and
// mode-2 sectors with a cue sheet, as a CloneCD image and as an ISO image gives the outline,
// the WAVs and, saved, the image of the plain file.
TEST_F(RealMediaTest, EveryImageWrappedAsACdReadsAsThePlainImage) {
    std::vector<std::string> names(std::begin(Images), std::end(Images));
    for (const char* floppy : {"a4k-test-20.IMA", "a4k-test-30.IMA"}) {
        const std::string source = std::string(DELVANE_FIXTURE_DIR) + "/real-media/" + floppy + ".gz";
        ASSERT_EQ(0, testsupport::runCommand("(gzip -dc " + quoted(source) + " > " + quoted(image(floppy)) + ")"));
        names.push_back(floppy);
    }
    const testmedia::CdKind kinds[] = {testmedia::CdKind::Mode1Cue, testmedia::CdKind::Mode2Cue,
                                       testmedia::CdKind::CloneCd, testmedia::CdKind::Iso};
    for (const std::string& name : names) {
        const std::string plainBytes = testsupport::readFile(image(name));
        ASSERT_EQ(0u, plainBytes.size() % testmedia::kCdUserBytes) << name;
        const CliRun outline = cli({"outline", image(name)});
        ASSERT_EQ(0, outline.status) << outline.err;
        const std::string plainWavs = *dir + "/" + name + "-wavs";
        ASSERT_EQ(0, cli({"export-all", image(name), plainWavs}).status);
        for (testmedia::CdKind kind : kinds) {
            SCOPED_TRACE(name + " as " + testmedia::cdKindName(kind));
            // Named as the plain image: a floppy's volume is named after its medium.
            const std::string folder = *dir + "/cd-" + std::to_string(int(kind));
            fs::create_directories(folder);
            const std::string stem = folder + "/" + fs::path(name).stem().string();
            const testmedia::CdFiles files = testmedia::writeCdImage(
                testmedia::Bytes(plainBytes.begin(), plainBytes.end()), kind, stem);
            const CliRun wrapped = cli({"outline", files.open});
            EXPECT_EQ(0, wrapped.status) << wrapped.err;
            EXPECT_EQ(outline.out, wrapped.out);
            const CliRun exported = cli({"export-all", files.open, stem + "-wavs"});
            EXPECT_EQ(0, exported.status) << exported.err;
            EXPECT_TRUE(testsupport::filesBelow(plainWavs) == testsupport::filesBelow(stem + "-wavs"));
            fs::remove_all(stem + "-wavs");
            const CliRun saved = cli({"save", files.open, stem + "-saved"});
            EXPECT_EQ(0, saved.status) << saved.err;
            EXPECT_TRUE(plainBytes == testsupport::readFile(stem + "-saved"));
        }
    }
}

}  // namespace
