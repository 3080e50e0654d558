// SPDX-License-Identifier: MIT
// Exporting the samples below one node of a medium, the commands a node's context menu offers,
// and the node paths "Copy Path" gives: all without the window.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "browse/browse_tree.h"
#include "browse/export_all.h"
#include "browse/node_commands.h"
#include "browse/node_content.h"
#include "browse/node_path.h"
#include "browse/sample_export.h"
#include "content/sample.h"
#include "disk/element.h"
#include "tests/media/testmedia.h"
#include "tests/test_support.h"

namespace media = testmedia;
namespace fs = std::filesystem;

namespace zeth {
namespace {

std::vector<int16_t> wave(size_t frames, int seed) {
    std::vector<int16_t> out(frames);
    for (size_t i = 0; i < frames; ++i) out[i] = int16_t(i * 37 + seed * 1000);
    return out;
}

// Two volumes named "Keys" in one partition (they share a folder, and the numbering of equal
// names in it), names with '/', control bytes and space padding, samplebanks and programs.
media::Volume keysVolume(const std::string& extraSample) {
    media::Volume keys("Keys");
    keys.addWaveform("Piano L", 44100, wave(300, 1));
    keys.addWaveform("Piano R", 44100, wave(300, 2));
    keys.addWaveform("Organ", 22050, wave(200, 3));
    keys.addSample(media::stereoSample("Piano", "Piano L", "Piano R", 44100));
    keys.addSample(media::monoSample("Organ", "Organ", 22050));
    keys.addSample(media::monoSample("A/B", "Organ", 22050));
    keys.addSample(media::monoSample(extraSample, "Organ", 22050));
    keys.addSamplebank({"Bank", {"Organ", "A/B"}});
    media::ProgramDesc program;
    program.name = "Prog";
    program.assignments = {{"Piano", media::TypeSample, 0, 0}, {"Bank", media::TypeSamplebank, 0, 0}};
    keys.addProgram(program);
    keys.addSequence("Song", media::Bytes(6, 0));
    return keys;
}

std::string writeTestDisk(const std::string& dir) {
    media::Volume padded("Pad\x02/Y");
    padded.namePadding = media::NamePadding::Spaces;
    padded.addWaveform("Wave", 8000, wave(50, 4));
    padded.addSample(media::monoSample("Ctl\x01x", "Wave", 8000));
    padded.addSample(media::monoSample("Plain", "Wave", 8000));
    media::Disk disk;
    disk.partitions.resize(2);
    disk.partitions[0].name = "MAIN";
    media::addVolumes(disk.partitions[0], {keysVolume("Organ"), keysVolume("Organ")});
    disk.partitions[1].name = "B/\x03X";
    disk.partitions[1].namePadding = media::NamePadding::Spaces;
    media::addVolumes(disk.partitions[1], {padded, media::Volume("Empty")});
    const std::string path = dir + "/test.bin";
    media::writeDisk(disk, path);
    return path;
}

// Every node below `node`, depth first, each prepared.
void walk(BrowseNode& node, const std::function<void(BrowseNode&)>& visit) {
    visit(node);
    prepareNode(node);
    for (auto& child : node.childNodes) walk(*child, visit);
}

BrowseNode* childLabelled(BrowseNode& node, const std::string& label, size_t skip = 0) {
    prepareNode(node);
    for (auto& child : node.childNodes)
        if (child->label == label && skip-- == 0) return child.get();
    ADD_FAILURE() << "no child '" << label << "' of '" << node.label << "'";
    return nullptr;
}

using Placed = std::map<const YamahaAxkSample*, std::string>;

Placed placedBy(const BatchExport& batch) {
    Placed placed;
    for (const BatchExport::Job& job : batch.jobs()) placed[job.sample] = job.path;
    return placed;
}

class ExportAllTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new std::string(testsupport::makeTempDir());
        diskPath = new std::string(writeTestDisk(*dir));
        media::Volume archived = keysVolume("Flute");
        media::writeArchive(media::archiveFromVolume(archived, "info\r\n"), *dir + "/keys.a3k");
    }
    static void TearDownTestSuite() {
        delete dir;
        delete diskPath;
    }
    void SetUp() override {
        disk = tree.openDiskImage(*diskPath).value;
        ASSERT_NE(nullptr, disk);
        archive = tree.openArchive(*dir + "/keys.a3k").value;
        ASSERT_NE(nullptr, archive);
    }
    BatchExport gathered(BrowseNode& node, const std::string& mediumPath) {
        BatchExport batch(mediumPath, "/out");
        batch.gatherNode(node);
        return batch;
    }

    static std::string* dir;
    static std::string* diskPath;
    BrowseTree tree;
    BrowseNode* disk = nullptr;
    BrowseNode* archive = nullptr;
};

std::string* ExportAllTest::dir = nullptr;
std::string* ExportAllTest::diskPath = nullptr;

TEST_F(ExportAllTest, ANodeGivesItsSamplesAtThePathsOfTheWholeMediumsExport) {
    OpenedMedium& medium = *tree.mediumOf(*disk);
    BatchExport whole(*diskPath, "/out");
    whole.gatherMedium(medium);
    const Placed all = placedBy(whole);
    ASSERT_EQ(10u, all.size());
    EXPECT_TRUE(whole.problems().empty());

    BrowseNode* main = childLabelled(*disk, "Partition A : 'MAIN'");
    BrowseNode* secondKeys = childLabelled(*main, "Vol : 'Keys'", 1);
    BrowseNode* padded = childLabelled(*disk, "Partition B : 'B/\x03X            '");
    BrowseNode* paddedVolume = childLabelled(*padded, "Vol : 'Pad\x02/Y          '");
    BrowseNode* firstKeys = childLabelled(*main, "Vol : 'Keys'");
    BrowseNode* programs = childLabelled(*secondKeys, "Programs");
    struct Case {
        const char* what;
        BrowseNode* node;
        std::vector<std::string> paths;  // below /out, in the order written
    };
    const std::vector<Case> cases = {
        {"the second of two volumes of one name", secondKeys,
         {"A - MAIN/Keys/Piano (2).wav", "A - MAIN/Keys/Organ (3).wav", "A - MAIN/Keys/A_B (2).wav",
          "A - MAIN/Keys/Organ (4).wav"}},
        {"a partition", padded, {"B - B__X/Pad__Y/Ctl_x.wav", "B - B__X/Pad__Y/Plain.wav"}},
        {"a padded volume", paddedVolume, {"B - B__X/Pad__Y/Ctl_x.wav", "B - B__X/Pad__Y/Plain.wav"}},
        {"the samples folder", childLabelled(*firstKeys, "Samples"),
         {"A - MAIN/Keys/Piano.wav", "A - MAIN/Keys/Organ.wav", "A - MAIN/Keys/A_B.wav",
          "A - MAIN/Keys/Organ (2).wav"}},
        // The bank names "Organ", which of the volume's two is the later one.
        {"a samplebank", childLabelled(*childLabelled(*secondKeys, "Samplebanks"), "Bank"),
         {"A - MAIN/Keys/A_B (2).wav", "A - MAIN/Keys/Organ (4).wav"}},
        {"a program, with its samplebank's samples", childLabelled(*programs, "Prog"),
         {"A - MAIN/Keys/Piano (2).wav", "A - MAIN/Keys/A_B (2).wav", "A - MAIN/Keys/Organ (4).wav"}},
        {"the programs folder", programs,
         {"A - MAIN/Keys/Piano (2).wav", "A - MAIN/Keys/A_B (2).wav", "A - MAIN/Keys/Organ (4).wav"}},
        {"the waveforms folder", childLabelled(*firstKeys, "Waveforms"), {}},
        {"an empty volume", childLabelled(*padded, "Vol : 'Empty'"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(nullptr, c.node);
        BatchExport part = gathered(*c.node, *diskPath);
        std::vector<std::string> paths;
        for (const BatchExport::Job& job : part.jobs()) {
            paths.push_back(job.path.substr(5));
            EXPECT_EQ(all.at(job.sample), job.path);
        }
        EXPECT_EQ(c.paths, paths);
        EXPECT_TRUE(part.problems().empty());
    }
    // The disk's own node gives exactly the whole export.
    BatchExport fromNode = gathered(*disk, *diskPath);
    ASSERT_EQ(whole.jobs().size(), fromNode.jobs().size());
    for (size_t i = 0; i < whole.jobs().size(); ++i) {
        EXPECT_EQ(whole.jobs()[i].sample, fromNode.jobs()[i].sample);
        EXPECT_EQ(whole.jobs()[i].path, fromNode.jobs()[i].path);
    }
}

TEST_F(ExportAllTest, AnArchivesNodesGiveItsVolumeFolder) {
    OpenedMedium& medium = *tree.mediumOf(*archive);
    BatchExport whole(medium.path, "/out");
    whole.gatherMedium(medium);
    ASSERT_EQ(4u, whole.jobs().size());
    BrowseNode* volume = childLabelled(*archive, "Vol: 'Keys'");
    for (BrowseNode* node : {archive, volume}) {
        SCOPED_TRACE(node->label);
        BatchExport part = gathered(*node, medium.path);
        ASSERT_EQ(whole.jobs().size(), part.jobs().size());
        for (size_t i = 0; i < part.jobs().size(); ++i) EXPECT_EQ(whole.jobs()[i].path, part.jobs()[i].path);
    }
    EXPECT_EQ("/out/Keys/Flute.wav", whole.jobs().back().path);
}

TEST_F(ExportAllTest, ACancelKeepsTheFilesWrittenAndWritesNoMore) {
    const std::string out = testsupport::makeTempDir();
    BatchExport batch(*diskPath, out);
    batch.gatherNode(*disk);
    ASSERT_EQ(10u, batch.jobs().size());
    std::vector<size_t> asked;
    BatchExportTotals totals = runBatchExport(batch, [&](size_t done, const std::string&) {
        asked.push_back(done);
        return done < 1;  // cancelled once the first file is written
    });
    EXPECT_EQ((std::vector<size_t>{0, 1}), asked);
    EXPECT_TRUE(totals.cancelled);
    EXPECT_EQ(1u, totals.written);
    EXPECT_EQ(10u, totals.gathered);
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(out))
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    ASSERT_EQ((std::vector<std::string>{batch.jobs()[0].path}), files);
    // The one file is whole: the same bytes as the sample written on its own.
    const BrowseResult alone = writeSampleWav(*batch.jobs()[0].sample, out + "/alone.wav");
    ASSERT_TRUE(alone.ok()) << alone.message;
    EXPECT_EQ(testsupport::readFile(out + "/alone.wav"), testsupport::readFile(files[0]));
}

TEST(BatchExportSummary, SaysWhatWasWrittenSkippedAndUnreadable) {
    struct Case {
        const char* what;
        BatchExportTotals totals;
        std::string text;
    };
    BatchExportTotals clean;
    clean.gathered = clean.written = 4;
    BatchExportTotals damaged;
    damaged.gathered = 3;
    damaged.written = 1;
    damaged.skippedDamaged = 1;
    damaged.failed = 1;
    damaged.unreadableBytes = 1024;
    damaged.problems = {"Skipped sample 'X' of 'd.bin': the data is damaged or not in the expected format",
                        "Could not write '/o/Y.wav': No space left on device"};
    BatchExportTotals cancelled;
    cancelled.gathered = 1;
    cancelled.cancelled = true;
    const std::vector<Case> cases = {
        {"clean", clean,
         "Written: 4 of 4 samples, to '/o'\nSkipped as damaged: 0\n"
         "Bytes that could not be read (written as zeros): 0"},
        {"damaged", damaged,
         "Written: 1 of 3 samples, to '/o'\nSkipped as damaged: 1\nNot written: 1\n"
         "Bytes that could not be read (written as zeros): 1024\n\n" +
             damaged.problems[0] + "\n" + damaged.problems[1]},
        {"cancelled", cancelled,
         "Cancelled: the files written so far are kept.\nWritten: 0 of 1 sample, to '/o'\n"
         "Skipped as damaged: 0\nBytes that could not be read (written as zeros): 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.text, batchExportSummary(c.totals, "/o"));
    }
    EXPECT_EQ(0u, batchExportSummary(damaged, "/o", 1).find("Written"));
    EXPECT_NE(std::string::npos, batchExportSummary(damaged, "/o", 1).find("\n(and 1 more)"));
}

TEST_F(ExportAllTest, EachKindOfNodeOffersItsCommands) {
    using C = NodeCommand;
    BrowseNode* main = childLabelled(*disk, "Partition A : 'MAIN'");
    BrowseNode* keys = childLabelled(*main, "Vol : 'Keys'");
    BrowseNode* samples = childLabelled(*keys, "Samples");
    BrowseNode* piano = childLabelled(*samples, "Piano");
    BrowseNode* sequences = childLabelled(*keys, "Sequences");
    BrowseNode* emptyVolume = childLabelled(*childLabelled(*disk, "Partition B : 'B/\x03X            '"),
                                            "Vol : 'Empty'");
    struct Case {
        const char* what;
        BrowseNode* node;
        std::vector<C> commands;
    };
    const std::vector<Case> cases = {
        {"a top node", &tree.imagesNode(), {}},
        {"a disk", disk, {C::ExportAllSamples, C::SaveDiskImage}},
        {"a partition", main, {C::ExportAllSamples, C::CopyPath}},
        {"a volume", keys, {C::ExportAllSamples, C::CopyPath}},
        {"the samples folder", samples, {C::ExportAllSamples, C::CopyPath}},
        {"the programs folder", childLabelled(*keys, "Programs"), {C::ExportAllSamples, C::CopyPath}},
        {"the samplebanks folder", childLabelled(*keys, "Samplebanks"), {C::ExportAllSamples, C::CopyPath}},
        {"the waveforms folder", childLabelled(*keys, "Waveforms"), {C::CopyPath}},
        {"the sequences folder", sequences, {C::CopyPath}},
        {"an empty samples folder", childLabelled(*emptyVolume, "Samples"), {C::CopyPath}},
        {"a sample", piano, {C::Listen, C::ExportWav, C::ExportInstrument, C::CopyPath}},
        {"a sample's waveform", childLabelled(*piano, "Piano L"), {C::CopyPath}},
        {"a samplebank", childLabelled(*childLabelled(*keys, "Samplebanks"), "Bank"),
         {C::ExportInstrument, C::ExportAllSamples, C::CopyPath}},
        {"a program", childLabelled(*childLabelled(*keys, "Programs"), "Prog"),
         {C::ExportInstrument, C::ExportAllSamples, C::CopyPath}},
        {"a sequence", childLabelled(*sequences, "Song"), {C::CopyPath}},
        {"an archive file", archive, {C::ExportAllSamples}},
        {"an archive's text", childLabelled(*archive, "A3kFileInfo.txt"), {C::CopyPath}},
        {"an archive's volume", childLabelled(*archive, "Vol: 'Keys'"), {C::ExportAllSamples, C::CopyPath}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(nullptr, c.node);
        EXPECT_EQ(c.commands, commandsFor(*c.node));
    }
}

// The rows `info` prints for a node, as the tool prints them.
std::string infoText(BrowseNode& node) {
    NodeContent content = nodeContent(node, ModelA5000, [] {});
    std::string text;
    if (node.nodeKind == NodeText) return node.text;
    for (const ParameterRow& row : content.rows)
        text += escapeControlBytes(row.label) + "\t" + escapeControlBytes(row.value) + "\n";
    return text;
}

bool firstOfItsLabelUpTo(BrowseNode& top, BrowseNode& node) {
    for (BrowseNode* up = &node; up != &top; up = up->parentNode)
        if (childLabelled(*up->parentNode, up->label) != up) return false;
    return true;
}

TEST_F(ExportAllTest, EveryNodesPathLeadsTheToolBackToIt) {
    for (BrowseNode* top : {disk, archive}) {
        OpenedMedium& medium = *tree.mediumOf(*top);
        size_t checked = 0;
        walk(*top, [&](BrowseNode& node) {
            if (&node == top) return;
            const std::string path = nodePathOf(node);
            SCOPED_TRACE(escapeControlBytes(path));
            const Outcome<BrowseNode*> found = resolveNodePath(*top, path);
            ASSERT_TRUE(found.ok()) << found.message;
            // Among siblings of equal labels (two volumes "Keys", two samples "Organ") the path
            // names the first; below the second, it leads to the node of that label below the first.
            if (!firstOfItsLabelUpTo(*top, node)) {
                EXPECT_EQ(node.label, found.value->label);
                return;
            }
            EXPECT_EQ(&node, found.value);
            ++checked;
            testsupport::CliRun run = testsupport::runProgram(DELVANE_CLI_PATH, {"info", medium.path, path});
            EXPECT_EQ(0, run.status) << run.err;
            EXPECT_EQ(infoText(node), run.out);
        });
        EXPECT_GT(checked, 15u);
    }
    EXPECT_EQ("Partition B : 'B\\/\\x03X            '/Vol : 'Pad\\x02\\/Y          '/Samples/Ctl\\x01x           ",
              nodePathOf(*childLabelled(
                  *childLabelled(*childLabelled(*childLabelled(*disk, "Partition B : 'B/\x03X            '"),
                                                "Vol : 'Pad\x02/Y          '"),
                                 "Samples"),
                  "Ctl\x01x           ")));
    EXPECT_EQ("", nodePathOf(*disk));
    EXPECT_EQ("", nodePathOf(tree.imagesNode()));
}

}  // namespace
}  // namespace zeth
