// SPDX-License-Identifier: MIT
// The browsing model: node shapes, labels, pictures, sibling order and node paths.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "browse/archive_node.h"
#include "archive/tovra_volume.h"
#include "browse/browse_node.h"
#include "browse/node_path.h"
#include "browse/path_completion.h"
#include "content/program.h"
#include "content/sample.h"
#include "content/samplebank.h"
#include "content/waveform.h"
#include "disk/disk.h"
#include "disk/partition.h"
#include "disk/volume.h"
#include "image/unexpected_error.h"
#include "tests/media/archive_builder.h"
#include "tests/media/disk_builder.h"
#include "tests/media/volume_builder.h"
#include "tests/test_support.h"

using namespace zeth;

namespace {

std::vector<std::string> labelsOf(const BrowseNode& node) {
    std::vector<std::string> labels;
    for (const auto& child : node.childNodes) labels.push_back(child->label);
    return labels;
}

BrowseNode& child(BrowseNode& node, const std::string& label) {
    prepareNode(node);
    for (auto& candidate : node.childNodes)
        if (candidate->label == label) return *candidate;
    throw std::runtime_error("no child " + label);
}

std::unique_ptr<BrowseNode> nodeWithLabel(const std::string& label) {
    return BrowseNode::makePlain(label, ImageFile, ImageFile);
}

TEST(CompareNodeLabels, FoldsOnlyLatinLettersAndPutsPrefixesFirst) {
    struct Case {
        const char* a;
        const char* b;
        bool aFirst;
    };
    const Case cases[] = {
        {"SAMPLE", "Sample1", true},  {"Sample1", "samples2", true}, {"samples2", "SAMPLE", false},
        {"abc", "ABC", false},        {"ABC", "abc", false},         {"a", "B", true},
        {"Z", "a", false},            {"_", "a", true},  // '_' (0x5F) sorts before 'a', not after 'Z'
        {"", "a", true},              {"\xE9", "\xC9", false},  // no folding beyond A-Z
        {"\xC9", "\xE9", true},       {"z", "\x80", true},      // high characters compare unsigned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(c.aFirst, compareNodeLabels(*nodeWithLabel(c.a), *nodeWithLabel(c.b)));
    }
}

TEST(CompareNodeLabels, SortsSiblingsAndKeepsEqualLabelsInTheirOrder) {
    BrowseNode parent;
    for (const char* label : {"samples2", "Sample1", "SAMPLE", "same", "SAME"}) addChildNode(parent, nodeWithLabel(label));
    EXPECT_EQ((std::vector<std::string>{"same", "SAME", "SAMPLE", "Sample1", "samples2"}), labelsOf(parent));
    for (auto& node : parent.childNodes) EXPECT_EQ(&parent, node->parentNode);
}

// A disk with partitions in table slots 1, 3 and 5 (lettered A, B, C):
//   A "SYSTEM": volumes PIANOS (every file type), DUP, DUP (a second one) and "A/B";
//   B "C": volume DRUMS;  C "USER": volume KEYS.
// So "C" could mean partition C (by letter) or partition B (by name).
class BrowseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testmedia::Volume pianos;
        pianos.name = "PIANOS";
        pianos.addWaveform("GrandL", 44100, {1, 2});
        pianos.addWaveform("GrandR", 44100, {3, 4});
        pianos.addWaveform("Dup", 22050, {5});
        pianos.addWaveform("Dup", 11025, {6});
        testmedia::SampleDesc grand{"Grand", "GrandL", "GrandR", {}, {}, 320};
        pianos.addSample(grand);
        testmedia::SampleDesc upright{"Upright", "GrandL", "", {}, {}, 320};
        pianos.addSample(upright);
        testmedia::SampleDesc slash{"Hi/Lo", "GrandR", "", {}, {}, 320};
        pianos.addSample(slash);
        testmedia::SamplebankDesc bank;
        bank.name = "Zbank";
        bank.members = {"Upright", "Grand"};
        pianos.addSamplebank(bank);
        testmedia::ProgramDesc program;
        program.name = "Prog";
        program.assignments = {{"Upright", testmedia::TypeSample, 0, 0}, {"Zbank", testmedia::TypeSamplebank, 1, 0}};
        pianos.addProgram(program);
        pianos.addSequence("Song", testmedia::Bytes(4, 0));

        testmedia::Volume dup1, dup2, slashed;
        dup1.name = "DUP";
        dup2.name = "DUP";
        dup2.addSequence("Second", testmedia::Bytes(4, 0));
        slashed.name = "A/B";

        testmedia::Disk description;
        description.partitions.push_back(partition("SYSTEM", 1, {pianos, dup1, dup2, slashed}));
        description.partitions.push_back(partition("C", 3, {namedVolume("DRUMS")}));
        description.partitions.push_back(partition("USER", 5, {namedVolume("KEYS")}));
        std::string path = testsupport::makeTempDir() + "/browse.bin";
        testmedia::writeDisk(description, path);
        disk = new YamahaAxkDisk();
        ASSERT_EQ(0, disk->openImage(path.c_str()));
        ASSERT_TRUE(disk->isValid());
    }
    static void TearDownTestSuite() { delete disk; }

    static testmedia::Volume namedVolume(const std::string& name) {
        testmedia::Volume volume;
        volume.name = name;
        return volume;
    }
    static testmedia::Partition partition(const std::string& name, int slot,
                                          const std::vector<testmedia::Volume>& volumes) {
        testmedia::Partition result;
        result.name = name;
        result.slot = slot;
        testmedia::addVolumes(result, volumes);
        return result;
    }

    void SetUp() override {
        root = BrowseNode::makeElement(disk);
        root->imageIndex = root->selectedImageIndex = ImageFile;
    }

    BrowseNode& pianos() { return child(child(*root, "Partition A : 'SYSTEM'"), "Vol : 'PIANOS'"); }

    static YamahaAxkDisk* disk;
    std::unique_ptr<BrowseNode> root;
};

YamahaAxkDisk* BrowseTest::disk = nullptr;

TEST_F(BrowseTest, PartitionsAreLetteredByPositionNotBySlot) {
    prepareNode(*root);
    EXPECT_EQ((std::vector<std::string>{"Partition A : 'SYSTEM'", "Partition B : 'C'", "Partition C : 'USER'"}),
              labelsOf(*root));
    for (auto& partition : root->childNodes) {
        EXPECT_EQ(NodeElement, partition->nodeKind);
        EXPECT_EQ(ImagePartition, partition->imageIndex);
        EXPECT_EQ(ImagePartition, partition->selectedImageIndex);
        EXPECT_TRUE(partition->inTree);
        EXPECT_EQ(root.get(), partition->parentNode);
    }
    EXPECT_TRUE(root->childrenBuilt);
}

TEST_F(BrowseTest, PartitionListsItsVolumesInLabelOrder) {
    BrowseNode& system = child(*root, "Partition A : 'SYSTEM'");
    prepareNode(system);
    EXPECT_EQ((std::vector<std::string>{"Vol : 'A/B'", "Vol : 'DUP'", "Vol : 'DUP'", "Vol : 'PIANOS'"}),
              labelsOf(system));
    // Equal labels keep the partition's volume order.
    EXPECT_EQ(system.element->asPartition()->volume(1), system.childNodes[1]->element);
    EXPECT_EQ(system.element->asPartition()->volume(2), system.childNodes[2]->element);
    for (auto& volume : system.childNodes) {
        EXPECT_EQ(ImageVolume, volume->imageIndex);
        EXPECT_TRUE(volume->inTree);
    }
}

TEST_F(BrowseTest, VolumeShowsFiveFoldersWithTheirFiles) {
    BrowseNode& volume = pianos();
    prepareNode(volume);
    EXPECT_EQ((std::vector<std::string>{"Programs", "Samplebanks", "Samples", "Sequences", "Waveforms"}),
              labelsOf(volume));
    struct Folder {
        const char* label;
        int image;
        bool filesInTree;
        std::vector<std::string> files;
    };
    const Folder folders[] = {
        {"Programs", ImageProgram, true, {"Prog"}},
        {"Samplebanks", ImageSamplebank, true, {"Zbank"}},
        {"Samples", ImageSample, true, {"Grand", "Hi/Lo", "Upright"}},
        {"Sequences", ImageSequence, false, {"Song"}},
        {"Waveforms", ImageWaveform, false, {"Dup", "Dup", "GrandL", "GrandR"}},
    };
    for (const Folder& expected : folders) {
        SCOPED_TRACE(expected.label);
        BrowseNode& folder = child(volume, expected.label);
        EXPECT_EQ(NodePlain, folder.nodeKind);
        EXPECT_EQ(ImageClosedFolder, folder.imageIndex);
        EXPECT_EQ(ImageOpenFolder, folder.selectedImageIndex);
        EXPECT_TRUE(folder.inTree);
        EXPECT_EQ("", nodeSizeText(folder));
        prepareNode(folder);
        EXPECT_EQ(expected.files, labelsOf(folder));
        for (auto& file : folder.childNodes) {
            EXPECT_EQ(NodeElement, file->nodeKind);
            EXPECT_EQ(expected.image, file->imageIndex);
            EXPECT_EQ(expected.filesInTree, file->inTree);
        }
    }
    // The two waveforms named alike stay in catalogue order (rates 22050, then 11025).
    BrowseNode& waveforms = child(volume, "Waveforms");
    YamahaAxkVolume& catalogue = *volume.element->asVolume();
    EXPECT_EQ(catalogue.waveforms[2], waveforms.childNodes[0]->element);
    EXPECT_EQ(catalogue.waveforms[3], waveforms.childNodes[1]->element);
}

TEST_F(BrowseTest, SamplesHoldTheirWaveformsUnderTheSamplesNames) {
    BrowseNode& samples = child(pianos(), "Samples");
    BrowseNode& grand = child(samples, "Grand");
    prepareNode(grand);
    EXPECT_EQ((std::vector<std::string>{"GrandL", "GrandR"}), labelsOf(grand));
    YamahaAxkSample& sample = *grand.element->asSample();
    EXPECT_EQ(sample.leftWaveform(), grand.childNodes[0]->element);
    EXPECT_EQ(sample.rightWaveform(), grand.childNodes[1]->element);
    for (auto& waveform : grand.childNodes) {
        EXPECT_FALSE(waveform->inTree);
        EXPECT_EQ(ImageWaveform, waveform->imageIndex);
        EXPECT_EQ(ImageWaveform, waveform->selectedImageIndex);
    }
    BrowseNode& upright = child(samples, "Upright");
    prepareNode(upright);
    EXPECT_EQ((std::vector<std::string>{"GrandL"}), labelsOf(upright));
}

TEST_F(BrowseTest, ProgramsListSamplebanksBeforeSamplesUntilSorted) {
    BrowseNode& program = child(child(pianos(), "Programs"), "Prog");
    buildChildNodes(program);  // as built, before the sort
    EXPECT_EQ((std::vector<std::string>{"Zbank", "Upright"}), labelsOf(program));
    EXPECT_EQ(ImageSamplebank, program.childNodes[0]->imageIndex);
    EXPECT_EQ(ImageSample, program.childNodes[1]->imageIndex);
    for (auto& node : program.childNodes) EXPECT_TRUE(node->inTree);

    BrowseNode& bank = child(child(pianos(), "Samplebanks"), "Zbank");
    prepareNode(bank);
    EXPECT_EQ((std::vector<std::string>{"Grand", "Upright"}), labelsOf(bank));
    EXPECT_EQ(ImageSample, bank.childNodes[0]->imageIndex);
}

TEST_F(BrowseTest, WaveformsAndSequencesHaveNoChildren) {
    BrowseNode& song = child(child(pianos(), "Sequences"), "Song");
    BrowseNode& wave = child(child(pianos(), "Waveforms"), "GrandL");
    prepareNode(song);
    prepareNode(wave);
    EXPECT_TRUE(song.childNodes.empty());
    EXPECT_TRUE(wave.childNodes.empty());
}

TEST_F(BrowseTest, PreparingTwiceBuildsOnce) {
    prepareNode(*root);
    prepareNode(*root);
    EXPECT_EQ(3u, root->childNodes.size());
}

TEST_F(BrowseTest, SizeTextIsTheElementsDisplaySize) {
    BrowseNode& grand = child(child(pianos(), "Samples"), "Grand");
    EXPECT_EQ("1.32 KBytes", nodeSizeText(grand));  // 320 + 516 + 516
    EXPECT_EQ("", nodeSizeText(*BrowseNode::makeText("hello", "A3kFileInfo.txt")));
}

TEST_F(BrowseTest, UnknownElementKindsHaveNoChildren) {
    auto directory = BrowseNode::makeElement(disk->partition(0)->rootDirectory());
    testing::internal::CaptureStdout();
    prepareNode(*directory);
    EXPECT_EQ("Reading unknown element type 2\n", testing::internal::GetCapturedStdout());
    EXPECT_TRUE(directory->childNodes.empty());
}

TEST(BrowseDamaged, AVolumeThatCannotBeReadLeavesNoChildrenAndFailsAgain) {
    testmedia::Volume volume;
    volume.name = "BAD";
    volume.addSequence("Song", testmedia::Bytes(4, 0));
    volume.category("smpl");  // not a category name: the catalogue refuses it
    testmedia::Partition partition;
    partition.name = "P";
    testmedia::addVolumes(partition, {volume});
    testmedia::Disk description;
    description.partitions.push_back(partition);
    std::string path = testsupport::makeTempDir() + "/bad.bin";
    testmedia::writeDisk(description, path);
    YamahaAxkDisk disk;
    ASSERT_EQ(0, disk.openImage(path.c_str()));
    auto node = BrowseNode::makeElement(disk.partition(0)->volume(0));
    testing::internal::CaptureStdout();
    EXPECT_THROW(prepareNode(*node), UnexpectedError);
    EXPECT_THROW(prepareNode(*node), UnexpectedError);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_TRUE(node->childNodes.empty());
    EXPECT_FALSE(node->childrenBuilt);
}

TEST(VolumeLabel, ArchiveVolumesHaveNoSpaceBeforeTheColon) {
    struct ArchiveLike : YamahaAxkVolume {
        ArchiveLike() : YamahaAxkVolume(nullptr) {}
        VolumeOrigin volumeOrigin() override { return VolumeFromArchive; }
        const char* name() override { return "NAME"; }
    } archiveVolume;
    EXPECT_EQ("Vol: 'NAME'", volumeLabel(archiveVolume));
}

TEST(ArchiveNode, HoldsTheVolumeAndTheInformationText) {
    testmedia::Volume volume;
    volume.name = "PIANOS";
    volume.addWaveform("Wave", 44100, {1, 2});
    volume.addSequence("Song", testmedia::Bytes(4, 0));
    std::string path = testsupport::makeTempDir() + "/piano.a3k";
    testmedia::writeArchive(testmedia::archiveFromVolume(volume, "Made by hand\r\n"), path);
    YamahaAxkTovraVolume archive;
    ASSERT_EQ(0, archive.open(path.c_str()));
    ASSERT_TRUE(archive.isValid());

    std::unique_ptr<BrowseNode> fileNode = makeArchiveNode(archive, path);
    EXPECT_EQ("piano.a3k", fileNode->label);
    EXPECT_EQ(NodePlain, fileNode->nodeKind);
    EXPECT_EQ(ImageFile, fileNode->imageIndex);
    EXPECT_EQ(ImageFile, fileNode->selectedImageIndex);
    EXPECT_TRUE(fileNode->inTree);
    EXPECT_EQ("", nodeSizeText(*fileNode));
    prepareNode(*fileNode);
    ASSERT_EQ((std::vector<std::string>{"A3kFileInfo.txt", "Vol: 'PIANOS'"}), labelsOf(*fileNode));

    BrowseNode& info = *fileNode->childNodes[0];
    EXPECT_EQ(NodeText, info.nodeKind);
    EXPECT_EQ("Made by hand\r\n", info.text);
    EXPECT_EQ(ImageTextFile, info.imageIndex);
    EXPECT_EQ(ImageTextFile, info.selectedImageIndex);
    EXPECT_FALSE(info.inTree);

    BrowseNode& volumeNode = *fileNode->childNodes[1];
    EXPECT_EQ(&archive, volumeNode.element);
    EXPECT_EQ(ImageVolume, volumeNode.imageIndex);
    EXPECT_TRUE(volumeNode.inTree);
    EXPECT_EQ(fileNode.get(), volumeNode.parentNode);
    prepareNode(volumeNode);
    EXPECT_EQ((std::vector<std::string>{"Programs", "Samplebanks", "Samples", "Sequences", "Waveforms"}),
              labelsOf(volumeNode));
    EXPECT_EQ(archive.waveforms[0], resolveNodePath(*fileNode, "PIANOS/Waveforms/Wave").value->element);
}

// Node paths.

TEST(SplitNodePath, EscapedSlashesStayInTheirComponent) {
    struct Case {
        const char* path;
        std::vector<std::string> components;
    };
    const Case cases[] = {
        {"", {}},
        {"A", {"A"}},
        {"A/PIANOS/Samples", {"A", "PIANOS", "Samples"}},
        {"A/", {"A"}},
        {"Hi\\/Lo", {"Hi/Lo"}},
        {"Vol : 'A\\/B'/Samples", {"Vol : 'A/B'", "Samples"}},
        {"A\\B", {"A\\B"}},
        {"A//B", {"A", "", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.components, splitNodePath(c.path));
    }
    EXPECT_EQ("Vol : 'A\\/B'", escapeNodeLabel("Vol : 'A/B'"));
    EXPECT_EQ((std::vector<std::string>{"Vol : 'A/B'"}), splitNodePath(escapeNodeLabel("Vol : 'A/B'")));
}

// Half-typed paths complete from the medium: children of the node before the last "/" whose
// escaped labels start with the rest, in display order, with "/" after those with children.
TEST_F(BrowseTest, HalfTypedPathsCompleteFromTheMedium) {
    struct Case {
        const char* partial;
        std::vector<std::string> offered;
    };
    const Case cases[] = {
        {"", {"Partition A : 'SYSTEM'/", "Partition B : 'C'/", "Partition C : 'USER'/"}},
        {"Partition C", {"Partition C : 'USER'/"}},
        {"A/Vol : 'D", {"A/Vol : 'DUP'/", "A/Vol : 'DUP'/"}},
        {"A/Vol : 'A", {"A/Vol : 'A\\/B'/"}},  // a "/" in a label is escaped
        {"SYSTEM/PIANOS/Sa", {"SYSTEM/PIANOS/Samplebanks/", "SYSTEM/PIANOS/Samples/"}},
        {"A/PIANOS/Samples/", {"A/PIANOS/Samples/Grand/", "A/PIANOS/Samples/Hi\\/Lo/", "A/PIANOS/Samples/Upright/"}},
        {"A/PIANOS/Samples/Grand/", {"A/PIANOS/Samples/Grand/GrandL", "A/PIANOS/Samples/Grand/GrandR"}},
        {"A/PIANOS/Samples/Hi\\/", {"A/PIANOS/Samples/Hi\\/Lo/"}},
        {"A/PIANOS/Sequences/", {"A/PIANOS/Sequences/Song"}},
        {"A/PIANOS/Samples/X", {}},
        {"Nowhere/", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.partial);
        EXPECT_EQ(c.offered, completeNodePath(*root, c.partial));
    }
}

TEST_F(BrowseTest, PathsFollowLabelsAndShorthands) {
    YamahaAxkPartition* system = disk->partition(0);
    YamahaAxkPartition* second = disk->partition(1);
    YamahaAxkPartition* user = disk->partition(2);
    struct Case {
        const char* path;
        YamahaAxkElement* element;  // null: the starting node
    };
    const Case cases[] = {
        {"", nullptr},
        {"Partition A : 'SYSTEM'", system},
        {"A", system},
        {"a", system},
        {"SYSTEM", system},
        {"B", second},
        {"USER", user},
        {"A/PIANOS", system->volume(0)},
        {"Partition A : 'SYSTEM'/Vol : 'PIANOS'", system->volume(0)},
        {"SYSTEM/PIANOS/", system->volume(0)},
        {"A/DUP", system->volume(1)},  // two volumes alike: the first in display order
        {"A/Vol : 'DUP'", system->volume(1)},
        {"A/A\\/B", system->volume(3)},
        {"A/Vol : 'A\\/B'", system->volume(3)},
        {"USER/KEYS", user->volume(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Outcome<BrowseNode*> result = resolveNodePath(*root, c.path);
        ASSERT_TRUE(result.ok()) << result.message;
        if (c.element)
            EXPECT_EQ(c.element, result.value->element);
        else
            EXPECT_EQ(root.get(), result.value);
    }
    const Outcome<BrowseNode*> sample = resolveNodePath(*root, "A/PIANOS/Samples/Hi\\/Lo");
    ASSERT_TRUE(sample.ok()) << sample.message;
    EXPECT_EQ("Hi/Lo", sample.value->label);
    const Outcome<BrowseNode*> wave = resolveNodePath(*root, "A/PIANOS/Samples/Grand/GrandR");
    ASSERT_TRUE(wave.ok()) << wave.message;
    EXPECT_EQ(system->volume(0)->waveforms[1], wave.value->element);
}

TEST_F(BrowseTest, PathsReportMissingAndAmbiguousComponents) {
    struct Case {
        const char* path;
        const char* sentence;
    };
    const Case cases[] = {
        // partition C by letter, partition B by name
        {"C", "No such node: 'C'\n'C' could name more than one node; write its full label"},
        {"Partition A : 'SYSTEM'/Nope", "No such node: 'Partition A : 'SYSTEM'/Nope'"},
        {"A/PIANOS/samples", "No such node: 'A/PIANOS/samples'"},  // labels match exactly
        {"A/PIANOS/Samples/Grand/GrandL/More", "No such node: 'A/PIANOS/Samples/Grand/GrandL/More'"},
        {"A/Hi/Lo", "No such node: 'A/Hi/Lo'"},
        {"A/PIANOS/Samples/Hi/Lo", "No such node: 'A/PIANOS/Samples/Hi/Lo'"},
        {"Partition B : 'SYSTEM'", "No such node: 'Partition B : 'SYSTEM''"},
        {"PIANOS", "No such node: 'PIANOS'"},  // a volume's name is no shorthand at disk level
        {"A/PIANOS/\x01", "No such node: 'A/PIANOS/\\x01'"},  // a control byte is said as "\\xHH"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Outcome<BrowseNode*> result = resolveNodePath(*root, c.path);
        EXPECT_EQ(BrowseResult::Kind::Failed, result.kind);
        EXPECT_EQ(c.sentence, result.message);
        EXPECT_EQ(nullptr, result.value);
    }
    // The full label still reaches partition C.
    EXPECT_EQ(disk->partition(2), resolveNodePath(*root, "Partition C : 'USER'").value->element);
}

}  // namespace
