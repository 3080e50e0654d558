// SPDX-License-Identifier: MIT
// Names on the sampler's own disks are padded with spaces to their full width; the media
// builder writes them with NULs unless told otherwise. The same disk written both ways must
// browse alike: paths without the padding, the labels and rows as read, and export file names
// without the padding.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "browse/node_path.h"
#include "browse/opened_medium.h"
#include "tests/media/testmedia.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;
using testmedia::NamePadding;

namespace {

using testsupport::CliRun;
using testsupport::quoted;

CliRun cli(const std::vector<std::string>& arguments) { return testsupport::runProgram(DELVANE_CLI_PATH, arguments); }

// Partition A "New Partition" with volume "New Volume": waveform and sample "SINE", a second
// sample "SINE" (the sampler numbers repeated names, the builder need not), samplebank "Bank"
// of SINE, and program file "001" whose short name is "Pgm 001", assigning SINE.
// Partition B "Other" with an empty volume "Empty".
class NamePaddingTest : public ::testing::TestWithParam<NamePadding> {
protected:
    void SetUp() override {
        dir = testsupport::makeTempDir();
        testmedia::Volume volume("New Volume");
        volume.namePadding = GetParam();
        volume.addWaveform("SINE", 44100, {0, 100, 200, 100, 0, -100});
        volume.addSample(testmedia::monoSample("SINE", "SINE", 44100));
        volume.addSample(testmedia::monoSample("SINE", "SINE", 44100));
        testmedia::SamplebankDesc bank;
        bank.name = "Bank";
        bank.members = {"SINE"};
        volume.addSamplebank(bank);
        testmedia::ProgramDesc program;
        program.name = "001";
        program.programName = "Pgm 001";
        program.assignments = {{"SINE", testmedia::TypeSample, 0, 0}};
        volume.addProgram(program);
        testmedia::Volume empty("Empty");
        empty.namePadding = GetParam();

        testmedia::Disk disk;
        disk.partitions.resize(2);
        disk.partitions[0].name = "New Partition";
        disk.partitions[1].name = "Other";
        for (testmedia::Partition& partition : disk.partitions) partition.namePadding = GetParam();
        testmedia::addVolumes(disk.partitions[0], {volume});
        testmedia::addVolumes(disk.partitions[1], {empty});
        image = dir + "/padded.bin";
        testmedia::writeDisk(disk, image);
    }

    // A name as the medium holds it.
    std::string held(const std::string& name, size_t width = testmedia::kNameWidth) {
        return testmedia::paddedName(name, width, GetParam());
    }

    std::string dir;
    std::string image;
};

TEST_P(NamePaddingTest, PathsWithoutThePaddingNameTheNodes) {
    struct Case {
        std::string path;
        std::string nameRow;  // the "Name" row of the node reached
    };
    const Case cases[] = {
        {"A", held("New Partition")},
        {"New Partition", held("New Partition")},
        {"Partition A : 'New Partition'", held("New Partition")},
        {"Partition A : '" + held("New Partition") + "'", held("New Partition")},
        {"A/New Volume", held("New Volume")},
        {"A/Vol : 'New Volume'", held("New Volume")},
        {"A/New Volume/Samples/SINE", held("SINE")},
        {"A/New Volume/Samples/" + held("SINE"), held("SINE")},
        {"Partition A : 'New Partition'/Vol : 'New Volume'/Samples/SINE", held("SINE")},
        {"A/New Volume/Samples/SINE/SINE", held("SINE")},  // the sample's waveform
        {"A/New Volume/Waveforms/SINE", held("SINE")},
        {"A/New Volume/Samplebanks/Bank", held("Bank")},
        {"A/New Volume/Samplebanks/Bank/SINE", held("SINE")},
        {"A/New Volume/Programs/Pgm 001", held("Pgm 001", testmedia::kProgramNameWidth)},
        {"A/New Volume/Programs/Pgm 001/SINE", held("SINE")},
        {"Other/Empty", held("Empty")},
        {"B/Vol : 'Empty'", held("Empty")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CliRun run = cli({"info", image, c.path});
        EXPECT_EQ(0, run.status) << run.err;
        EXPECT_NE(std::string::npos, run.out.find("\nName\t" + c.nameRow + "\n")) << run.out;
    }
    // The browse layer itself: a trimmed path and the full label reach the same node.
    zeth::MediumOutcome opened = zeth::openMedium(image);
    ASSERT_TRUE(opened.value) << opened.message;
    zeth::BrowseNode& top = *opened.value->node;
    const zeth::Outcome<zeth::BrowseNode*> trimmed = zeth::resolveNodePath(top, "A/New Volume/Samples/SINE");
    const zeth::Outcome<zeth::BrowseNode*> full = zeth::resolveNodePath(
        top, "Partition A : '" + held("New Partition") + "'/Vol : '" + held("New Volume") + "'/Samples/" + held("SINE"));
    ASSERT_TRUE(trimmed.ok()) << trimmed.message;
    EXPECT_EQ(trimmed.value, full.value);
    EXPECT_EQ(held("SINE"), trimmed.value->label);
}

// Only trailing spaces may be left out or added; every other difference still names nothing.
TEST_P(NamePaddingTest, OnlyTrailingSpacesAreForgiven) {
    zeth::MediumOutcome opened = zeth::openMedium(image);
    ASSERT_TRUE(opened.value) << opened.message;
    zeth::BrowseNode& top = *opened.value->node;
    struct Case {
        std::string path;
        bool found;
    };
    const Case cases[] = {
        {"New Partition   /New Volume  /Samples/SINE ", true},
        {"Other/Vol : 'Empty  '", true},
        {"A/New Volume/Samples/SIN", false},
        {"A/New Volume/Samples/sine", false},
        {"A/New Volume/Samples/ SINE", false},
        {"A/New  Volume", false},
        {"Partition A: 'New Partition'", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const zeth::Outcome<zeth::BrowseNode*> result = zeth::resolveNodePath(top, c.path);
        EXPECT_EQ(c.found, result.ok());
        EXPECT_EQ(c.found ? "" : "No such node: '" + c.path + "'", result.message);
    }
}

TEST_P(NamePaddingTest, ListingsShowTheLabelsAsRead) {
    struct Case {
        std::string path;
        std::string out;
    };
    const std::string sampleSize = "844 Bytes";  // 320 + 524
    const Case cases[] = {
        {"", "Partition A : '" + held("New Partition") + "'\t"},
        {"A", "Vol : '" + held("New Volume") + "'\t"},
        {"A/New Volume/Samples", held("SINE") + "\t" + sampleSize + "\n" + held("SINE") + "\t" + sampleSize + "\n"},
        {"A/New Volume/Samples/SINE", held("SINE") + "\t524 Bytes\n"},
        {"A/New Volume/Programs", held("Pgm 001", testmedia::kProgramNameWidth) + "\t"},
        {"A/New Volume/Samplebanks/Bank", held("SINE") + "\t" + sampleSize + "\n"},
        {"Other", "Vol : '" + held("Empty") + "'\t0 Bytes\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CliRun run = cli({"ls", image, c.path});
        EXPECT_EQ(0, run.status) << run.err;
        EXPECT_EQ(0u, run.out.find(c.out)) << run.out;  // sizes depend on the layout: the start
    }
    CliRun disk = cli({"ls", image});
    EXPECT_NE(std::string::npos, disk.out.find("\nPartition B : '" + held("Other") + "'\t")) << disk.out;
}

TEST_P(NamePaddingTest, RowsShowTheNamesAsRead) {
    CliRun program = cli({"info", image, "A/New Volume/Programs/Pgm 001"});
    EXPECT_EQ(0, program.status) << program.err;
    EXPECT_NE(std::string::npos, program.out.find("Name\t" + held("Pgm 001", testmedia::kProgramNameWidth) + "\n"))
        << program.out;
    EXPECT_NE(std::string::npos, program.out.find("Internal Name\t" + held("001") + "\n")) << program.out;
    EXPECT_NE(std::string::npos, program.out.find("NbSample(bank)s\t1\n > " + held("SINE") + "\t")) << program.out;

    CliRun sample = cli({"info", image, "A/New Volume/Samples/SINE"});
    EXPECT_EQ("Type\tSample\nName\t" + held("SINE") +
                  "\nSize\t844 Bytes\nSampleRate\t44100 Hz\nLevel\t127\nPan\t0\nMIDI Ch\t---\n"
                  "Tempo\t120.00 BPM\nLoop Mode\t--->\nTrack(s)\tMono\nKey\tC3\n",
              sample.out);
    CliRun bank = cli({"info", image, "A/New Volume/Samplebanks/Bank"});
    EXPECT_NE(std::string::npos, bank.out.find("Name\t" + held("Bank") + "\n")) << bank.out;
    EXPECT_NE(std::string::npos, bank.out.find("NbSamples\t1\n")) << bank.out;
}

TEST_P(NamePaddingTest, ExportedFilesAreNamedWithoutThePadding) {
    CliRun run = cli({"export-all", image, dir + "/out"});
    EXPECT_EQ(0, run.status) << run.err;
    std::vector<std::string> written;
    for (const auto& entry : fs::recursive_directory_iterator(dir + "/out"))
        if (entry.is_regular_file()) written.push_back(fs::relative(entry.path(), dir + "/out").string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ((std::vector<std::string>{"A - New Partition/New Volume/SINE (2).wav",
                                        "A - New Partition/New Volume/SINE.wav"}),
              written);
    EXPECT_FALSE(fs::exists(dir + "/out/B - Other"));  // no samples, no folder

    CliRun one = cli({"export", image, "A/New Volume/Samples/SINE", dir + "/one.wav"});
    EXPECT_EQ(0, one.status) << one.err;
    EXPECT_EQ(testsupport::readFile(dir + "/one.wav"),
              testsupport::readFile(dir + "/out/A - New Partition/New Volume/SINE.wav"));
}

INSTANTIATE_TEST_SUITE_P(Paddings, NamePaddingTest, ::testing::Values(NamePadding::Nul, NamePadding::Spaces),
                         [](const ::testing::TestParamInfo<NamePadding>& info) {
                             return std::string(info.param == NamePadding::Spaces ? "Spaces" : "Nuls");
                         });

}  // namespace
