// SPDX-License-Identifier: MIT
// The browse layer above the nodes: the tree with its three top nodes and drives, opening
// files, the medium behind a node, rebuilding children, damaged partitions, node content,
// the guard against writing onto the medium, and file names made from names on the medium.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "browse/browse_tree.h"
#include "browse/node_content.h"
#include "browse/node_panel.h"
#include "browse/node_path.h"
#include "browse/output_guard.h"
#include "browse/sample_export.h"
#include "disk/disk.h"
#include "image/disk_image.h"
#include "image/unexpected_error.h"
#include "tests/media/testmedia.h"
#include "tests/opened_volume.h"
#include "tests/test_support.h"

using namespace zeth;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> labelsOf(const BrowseNode& node) {
    std::vector<std::string> labels;
    for (const auto& child : node.childNodes) labels.push_back(child->label);
    return labels;
}

// The node of an open, or null with the result's sentence in `error`.
BrowseNode* nodeOf(const OpenedNode& opened, std::string& error) {
    error = opened.message;
    return opened.value;
}

BrowseNode& reach(BrowseNode& start, const std::string& path) {
    const Outcome<BrowseNode*> found = resolveNodePath(start, path);
    if (!found.ok()) throw std::runtime_error("no node " + path);
    return *found.value;
}

testmedia::Volume keysVolume() {
    testmedia::Volume volume("KEYS");
    volume.addWaveform("Wave", 44100, {1, 2, 3});
    volume.addSample(testmedia::monoSample("Piano", "Wave"));
    testmedia::ProgramDesc program;
    program.name = "Prog";
    program.assignments = {{"Piano", testmedia::TypeSample, 0, 0}};
    volume.addProgram(program);
    // A waveform whose header sizes fit no length, and the sample that uses it.
    testmedia::HeaderFields wrongSizes;
    wrongSizes.sizeWord1 = wrongSizes.sizeWord2 = 3;
    volume.category("SMPL").add("Cracked", testmedia::waveformFile("Cracked", 8000, {9}, wrongSizes));
    volume.addSample(testmedia::monoSample("UsesCracked", "Cracked", 8000));
    return volume;
}

// A folder holding a sampler disk image (partition "MAIN", volume KEYS), an archive of the
// same volume, a file that is neither, and a disk whose first partition cannot be read.
class BrowseLayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new std::string(testsupport::makeTempDir());
        testmedia::Disk disk;
        disk.partitions.resize(1);
        disk.partitions[0].name = "MAIN";
        testmedia::addVolumes(disk.partitions[0], {keysVolume()});
        testmedia::writeDisk(disk, image());
        testmedia::writeArchive(testmedia::archiveFromVolume(keysVolume(), "About these keys\r\n"), archive());
        testmedia::Archive torn = testmedia::archiveFromVolume(keysVolume(), "About these keys\r\n");
        torn.formatWord = 2;  // a table no entry can be read from
        testmedia::writeArchive(torn, tornArchive());
        testsupport::writeFile(notes(), std::string(4096, 'x'));
        // Named like each other: files are told apart by their content.
        fs::copy_file(image(), *dir + "/disk.a3k");
        fs::copy_file(archive(), *dir + "/archive.bin");

        testmedia::Disk damaged;
        damaged.partitions.resize(2);
        damaged.partitions[0].name = "HURT";
        damaged.partitions[0].headerSizeBlocks = 3;  // disagrees with the partition table
        testmedia::addVolumes(damaged.partitions[0], {keysVolume()});
        damaged.partitions[1].name = "FINE";
        testmedia::addVolumes(damaged.partitions[1], {keysVolume()});
        testmedia::writeDisk(damaged, hurt());
    }
    static void TearDownTestSuite() { delete dir; }

    static std::string image() { return *dir + "/keys.bin"; }
    static std::string archive() { return *dir + "/keys.a3k"; }
    static std::string notes() { return *dir + "/notes.txt"; }
    static std::string tornArchive() { return *dir + "/torn.a3k"; }
    static std::string hurt() { return *dir + "/hurt.bin"; }
    static std::string missing() { return *dir + "/missing.bin"; }

    static std::string* dir;
};

std::string* BrowseLayerTest::dir = nullptr;

TEST(BrowseTreeTop, ThreeTopNodesInTheirOrder) {
    BrowseTree tree;
    struct Case {
        BrowseNode* node;
        const char* label;
        NodeImage image;
        NodeImage selectedImage;
    };
    const Case cases[] = {
        {&tree.computerNode(), "My Computer", ImageMyComputer, ImageMyComputer},
        {&tree.imagesNode(), "Disk Images", ImageClosedFolder, ImageOpenFolder},
        {&tree.archivesNode(), "A3kTovra Files", ImageClosedFolder, ImageOpenFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.label, c.node->label);
        EXPECT_EQ(c.image, c.node->imageIndex);
        EXPECT_EQ(c.selectedImage, c.node->selectedImageIndex);
        EXPECT_EQ(NodePlain, c.node->nodeKind);
        EXPECT_TRUE(c.node->inTree);
        EXPECT_EQ(nullptr, c.node->parentNode);
        EXPECT_TRUE(c.node->childNodes.empty());
        EXPECT_FALSE(c.node->grey || c.node->bold || c.node->damaged);
        EXPECT_EQ(nullptr, tree.mediumOf(*c.node));
        prepareNode(*c.node);  // headings keep the (no) children they were given
        EXPECT_TRUE(c.node->childNodes.empty());
    }
}

TEST_F(BrowseLayerTest, DrivesOfEveryKind) {
    // An image file stands in for a drive holding a sampler disk.
    struct Case {
        DriveInfo drive;
        std::string label;
        bool holdsDisk;
        std::string problem;
    };
    const Case cases[] = {
        {{0, missing(), 0, DriveFloppy, "A:"}, "A:", false, "Could not open " + missing() + ": No such file or directory"},
        // A drive holding a sampler disk: its label from the drive list, two spaces, the disk's name.
        {{1, image(), 1, DriveFixed, image() + " (SanDisk SDCFH-004G, 3.73 GBytes)"},
         image() + " (SanDisk SDCFH-004G, 3.73 GBytes)  <NONAME>", true, ""},
        {{2, notes(), 2, DriveCdRom, "cd"}, "cd", false, ""},  // opened, but no sampler disk
        {{3, image(), 3, DriveRemovable, ""}, image() + "  <NONAME>", true, ""},
        {{4, missing(), 4, DriveRemote, ""}, missing(), false, "Could not open " + missing() + ": No such file or directory"},
    };
    BrowseTree tree;
    std::vector<DriveInfo> drives;
    for (const Case& c : cases) drives.push_back(c.drive);
    tree.refreshDrives(drives);
    BrowseNode& computer = tree.computerNode();
    ASSERT_EQ(5u, computer.childNodes.size());
    EXPECT_TRUE(computer.childrenBuilt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drive.index);
        BrowseNode* node = nullptr;
        for (auto& child : computer.childNodes)
            if (child->imageIndex == NodeImage(c.drive.kind + 1)) node = child.get();
        ASSERT_NE(nullptr, node) << "no node with picture " << c.drive.kind + 1;
        EXPECT_EQ(c.label, node->label);
        EXPECT_EQ(node->imageIndex, node->selectedImageIndex);
        EXPECT_EQ(&computer, node->parentNode);
        EXPECT_TRUE(node->inTree);
        EXPECT_EQ(c.holdsDisk, node->bold);
        EXPECT_EQ(!c.holdsDisk, node->grey);
        EXPECT_EQ(c.problem, node->problem);
        EXPECT_EQ(c.holdsDisk ? NodeElement : NodePlain, node->nodeKind);
        OpenedMedium* medium = tree.mediumOf(*node);
        EXPECT_EQ(c.holdsDisk, medium != nullptr);
        if (!medium) continue;
        EXPECT_EQ(c.drive.root, medium->path);
        EXPECT_EQ(medium->disk.get(), node->element);
        prepareNode(*node);
        EXPECT_EQ((std::vector<std::string>{"Partition A : 'MAIN'"}), labelsOf(*node));
        EXPECT_EQ(medium, tree.mediumOf(reach(*node, "A/KEYS/Samples/Piano")));
    }
    // Siblings are sorted by label, like every list of the tree.
    std::vector<std::string> labels = labelsOf(computer);
    EXPECT_TRUE(std::is_sorted(computer.childNodes.begin(), computer.childNodes.end(),
                               [](const auto& a, const auto& b) { return compareNodeLabels(*a, *b); }));
    prepareNode(computer);  // the drives are the refresh's children: preparing keeps them
    EXPECT_EQ(labels, labelsOf(computer));
}

TEST_F(BrowseLayerTest, ARefreshReplacesTheDrivesAndKeepsOpenedFiles) {
    BrowseTree tree;
    std::string error;
    BrowseNode* opened = nodeOf(tree.openFile(image()), error);
    BrowseNode* openedArchive = nodeOf(tree.openFile(archive()), error);
    ASSERT_TRUE(opened && openedArchive) << error;
    OpenedMedium* openedMedium = tree.mediumOf(*opened);

    tree.refreshDrives({{0, image(), 1, DriveFixed, ""}, {1, missing(), 0, DriveFloppy, "A:"}});
    BrowseNode* firstDisk = nullptr;
    for (auto& drive : tree.computerNode().childNodes)
        if (drive->nodeKind == NodeElement) firstDisk = drive.get();
    ASSERT_NE(nullptr, firstDisk);
    EXPECT_EQ("Piano", reach(*firstDisk, "A/KEYS/Samples/Piano").label);

    tree.refreshDrives({{0, notes(), 2, DriveCdRom, "D:"}});
    EXPECT_EQ((std::vector<std::string>{"D:"}), labelsOf(tree.computerNode()));
    EXPECT_EQ(ImageCdRom, tree.computerNode().childNodes[0]->imageIndex);
    tree.refreshDrives({});
    EXPECT_TRUE(tree.computerNode().childNodes.empty());

    ASSERT_EQ(1u, tree.imagesNode().childNodes.size());
    EXPECT_EQ(opened, tree.imagesNode().childNodes[0].get());
    EXPECT_EQ(openedMedium, tree.mediumOf(*opened));
    EXPECT_EQ(openedArchive, tree.archivesNode().childNodes.at(0).get());
    EXPECT_EQ("Piano", reach(*opened, "A/KEYS/Samples/Piano").label);  // its disk still reads
}

TEST_F(BrowseLayerTest, OpeningFilesByKindAndByContent) {
    struct Case {
        const char* how;
        std::string path;
        bool asImage;  // lands below "Disk Images", else "A3kTovra Files"
        std::string error;
    };
    const std::string notADisk = "' is not a valid Yamaha disk image";
    const std::string notAnArchive = "' is not a volume archive";
    const Case cases[] = {
        {"file", image(), true, ""},
        {"file", archive(), false, ""},
        {"file", *dir + "/disk.a3k", true, ""},
        {"file", *dir + "/archive.bin", false, ""},
        {"image", image(), true, ""},
        {"archive", archive(), false, ""},
        {"file", notes(), true, "File '" + notes() + notADisk},
        {"file", missing(), true, "Could not open file '" + missing() + "': No such file or directory"},
        {"file", *dir, true, "Could not open file '" + *dir + "': Is a directory"},
        {"image", archive(), true, "File '" + archive() + notADisk},
        {"image", missing(), true, "Could not open file '" + missing() + "': No such file or directory"},
        {"archive", image(), false, "File '" + image() + notAnArchive},
        {"archive", notes(), false, "File '" + notes() + notAnArchive},
        {"archive", missing(), false, "Could not open file '" + missing() + "': No such file or directory"},
        {"archive", tornArchive(), false, "The archive 'torn.a3k' could not be read: its entry table is damaged"},
        {"file", tornArchive(), false, "The archive 'torn.a3k' could not be read: its entry table is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + " " + c.path);
        BrowseTree tree;
        std::string error;
        const OpenedNode opened = std::string(c.how) == "image"     ? tree.openDiskImage(c.path)
                                  : std::string(c.how) == "archive" ? tree.openArchive(c.path)
                                                                    : tree.openFile(c.path);
        BrowseNode* node = opened.value;
        EXPECT_EQ(c.error, opened.message);
        // An archive that cannot be read says why, as damaged; a file that is no medium fails.
        const BrowseResult::Kind expected = c.error.empty()            ? BrowseResult::Kind::Done
                                            : c.path == tornArchive() ? BrowseResult::Kind::Damaged
                                                                      : BrowseResult::Kind::Failed;
        EXPECT_EQ(expected, opened.kind);
        BrowseNode& top = c.asImage ? tree.imagesNode() : tree.archivesNode();
        BrowseNode& other = c.asImage ? tree.archivesNode() : tree.imagesNode();
        EXPECT_TRUE(other.childNodes.empty());
        if (!c.error.empty()) {
            EXPECT_EQ(nullptr, node);
            EXPECT_TRUE(top.childNodes.empty());
            continue;
        }
        ASSERT_NE(nullptr, node);
        ASSERT_EQ(1u, top.childNodes.size());
        EXPECT_EQ(node, top.childNodes[0].get());
        EXPECT_EQ(&top, node->parentNode);
        EXPECT_EQ(fs::path(c.path).filename().string(), node->label);
        EXPECT_EQ(ImageFile, node->imageIndex);
        EXPECT_EQ(ImageFile, node->selectedImageIndex);
        EXPECT_TRUE(node->inTree);
        EXPECT_TRUE(top.childrenBuilt);
        OpenedMedium* medium = tree.mediumOf(*node);
        ASSERT_NE(nullptr, medium);
        EXPECT_EQ(c.path, medium->path);
        EXPECT_EQ(c.asImage, medium->disk != nullptr);
        EXPECT_EQ(!c.asImage, medium->archive != nullptr);
    }
}

// A file already open, by its path or through a link, is not opened again: its node is given.
TEST_F(BrowseLayerTest, TheSameFileTwiceGivesItsNodeAgain) {
    for (const std::string& path : {image(), archive()}) {
        SCOPED_TRACE(path);
        const std::string link = testsupport::makeTempDir() + "/link";
        ASSERT_EQ(0, symlink(path.c_str(), link.c_str()));
        BrowseTree tree;
        std::string error;
        BrowseNode* first = nodeOf(tree.openFile(path), error);
        ASSERT_TRUE(first) << error;
        EXPECT_EQ(nullptr, tree.alreadyOpen(testsupport::makeTempDir() + "/missing.bin"));
        EXPECT_EQ(first, tree.alreadyOpen(link));
        EXPECT_EQ(first, nodeOf(tree.openFile(link), error));
        EXPECT_EQ(first, path == image() ? nodeOf(tree.openDiskImage(path), error) : nodeOf(tree.openArchive(path), error));
        BrowseNode& top = path == image() ? tree.imagesNode() : tree.archivesNode();
        EXPECT_EQ(1u, top.childNodes.size());
    }
}

TEST_F(BrowseLayerTest, TheMediumOfANode) {
    BrowseTree tree;
    std::string error;
    BrowseNode* disk = nodeOf(tree.openDiskImage(image()), error);
    BrowseNode* file = nodeOf(tree.openArchive(archive()), error);
    ASSERT_TRUE(disk && file) << error;
    tree.refreshDrives({{0, missing(), 0, DriveFloppy, "A:"}});
    OpenedMedium* diskMedium = tree.mediumOf(*disk);
    OpenedMedium* archiveMedium = tree.mediumOf(*file);
    ASSERT_TRUE(diskMedium && archiveMedium);
    EXPECT_NE(diskMedium, archiveMedium);
    struct Case {
        const char* what;
        const BrowseNode* node;
        OpenedMedium* medium;
    };
    const Case cases[] = {
        {"My Computer", &tree.computerNode(), nullptr},
        {"Disk Images", &tree.imagesNode(), nullptr},
        {"A3kTovra Files", &tree.archivesNode(), nullptr},
        {"a grey drive", tree.computerNode().childNodes.at(0).get(), nullptr},
        {"a partition", &reach(*disk, "A"), diskMedium},
        {"a folder", &reach(*disk, "A/KEYS/Waveforms"), diskMedium},
        {"a sample's waveform", &reach(*disk, "A/KEYS/Samples/Piano/Wave"), diskMedium},
        {"the archive's volume", &reach(*file, "KEYS"), archiveMedium},
        {"the archive's text", &reach(*file, "A3kFileInfo.txt"), archiveMedium},
        {"a program's sample", &reach(*file, "KEYS/Programs/Prog/Piano"), archiveMedium},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.medium, tree.mediumOf(*c.node));
    }
    // A node of a medium the tree does not hold.
    MediumOutcome elsewhere = openMedium(image());
    ASSERT_TRUE(elsewhere.value);
    EXPECT_EQ(nullptr, tree.mediumOf(*elsewhere.value->node));
}

TEST_F(BrowseLayerTest, ClearedChildrenAreBuiltAgainAlike) {
    BrowseTree tree;
    std::string error;
    BrowseNode* disk = nodeOf(tree.openDiskImage(image()), error);
    ASSERT_NE(nullptr, disk) << error;
    BrowseNode& volume = reach(*disk, "A/KEYS");
    YamahaAxkElement* volumeElement = volume.element;
    const std::vector<std::string> folders = labelsOf(volume);
    BrowseNode& partition = *disk->childNodes.at(0);
    YamahaAxkElement* partitionElement = partition.element;

    clearChildNodes(*disk);
    EXPECT_TRUE(disk->childNodes.empty());
    EXPECT_FALSE(disk->childrenBuilt);
    EXPECT_EQ(disk, tree.imagesNode().childNodes.at(0).get());  // the node itself stays

    prepareNode(*disk);
    EXPECT_TRUE(disk->childrenBuilt);
    ASSERT_EQ((std::vector<std::string>{"Partition A : 'MAIN'"}), labelsOf(*disk));
    EXPECT_EQ(partitionElement, disk->childNodes[0]->element);  // the elements were not touched
    EXPECT_FALSE(disk->childNodes[0]->childrenBuilt);
    BrowseNode& rebuilt = reach(*disk, "A/KEYS");
    EXPECT_EQ(volumeElement, rebuilt.element);
    EXPECT_EQ(folders, labelsOf(rebuilt));
    prepareNode(*disk);
    EXPECT_EQ(1u, disk->childNodes.size());
}

TEST_F(BrowseLayerTest, ADamagedPartitionIsGreyAndItsSiblingBrowsable) {
    BrowseTree tree;
    std::string error;
    BrowseNode* disk = nodeOf(tree.openDiskImage(hurt()), error);
    ASSERT_NE(nullptr, disk) << error;
    testing::internal::CaptureStdout();
    prepareNode(*disk);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());  // the damage is said by the node, not printed
    ASSERT_EQ((std::vector<std::string>{"Partition A : '?\?\?'", "Partition B : 'FINE'"}), labelsOf(*disk));
    BrowseNode& damaged = *disk->childNodes[0];
    BrowseNode& fine = *disk->childNodes[1];
    EXPECT_TRUE(damaged.damaged);
    EXPECT_TRUE(damaged.grey);
    EXPECT_EQ('A', damaged.partitionLetter);
    EXPECT_EQ(ImagePartition, damaged.imageIndex);
    EXPECT_TRUE(damaged.inTree);
    EXPECT_FALSE(fine.damaged || fine.grey);

    // The healthy sibling reads as usual, by letter and by name.
    EXPECT_EQ("Piano", reach(*disk, "B/KEYS/Samples/Piano").label);
    EXPECT_EQ(&fine, &reach(*disk, "FINE"));
    EXPECT_EQ(&damaged, &reach(*disk, "A"));  // its letter still names it
    // Asking the damaged one for its children reports why, every time, and builds nothing.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_TRUE(testsupport::raises([&] { prepareNode(damaged); }));
        EXPECT_TRUE(damaged.childNodes.empty());
        EXPECT_FALSE(damaged.childrenBuilt);
    }
    // The disk's own rows need no partition.
    NodeContent content = nodeContent(*disk, ModelA5000, [] {});
    ASSERT_EQ(NodeContent::Rows, content.kind);
    EXPECT_EQ("Partitions", content.rows.back().label);
    EXPECT_EQ("2", content.rows.back().value);
}

// Data whose name or size cannot be read, raising the failure with `sentence` (none when empty).
class TornData : public YamahaAxkElement {
public:
    TornData(bool nameTorn, std::string sentence) : nameTorn(nameTorn), sentence(std::move(sentence)) {}
    uint64_t dataOffset() override { return 0; }
    void clear() override {}
    void print(FILE*, bool, unsigned) override {}
    FileImageBase* source() override { return nullptr; }
    int kind() override { return KindData; }
    const char* name() override {
        if (nameTorn) raiseUnexpectedError(sentence);
        return "Torn";
    }
    uint64_t startOffset() override { return 0; }
    uint64_t dataLength() override { return 0; }
    uint64_t displaySize() override { raiseUnexpectedError(sentence); }

private:
    bool nameTorn;
    std::string sentence;
};

// What a node says of its damage is the reading layers' own sentence where they gave one, the
// same in the node's notice and in its panel's outcome; else a sentence of the browsing layer.
TEST_F(BrowseLayerTest, ADamagedNodeSaysTheFailuresOwnSentence) {
    const std::string own = "The record of 'Torn' points past the end of the volume's table";
    struct Case {
        const char* what;
        bool nameTorn;
        std::string sentence;
        std::string notice;
    };
    const Case cases[] = {
        {"name, with a sentence", true, own, own},
        {"size, with a sentence", false, own, own},
        {"name, without one", true, "", "'\?\?\?' could not be read: its data is damaged or not in the expected format"},
        {"size, without one", false, "", "'Torn' could not be read: its data is damaged or not in the expected format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TornData data(c.nameTorn, c.sentence);
        std::unique_ptr<BrowseNode> node = BrowseNode::makeElement(&data);
        EXPECT_FALSE(nodeSizeBytes(*node));
        EXPECT_TRUE(node->damaged && node->grey);
        EXPECT_EQ(c.notice, node->damageNotice);
        const Outcome<NodePanel> panel = describePanel(*node, ModelA5000);
        EXPECT_EQ(BrowseResult::Kind::Damaged, panel.kind);
        EXPECT_EQ(c.notice, panel.message);
        EXPECT_EQ(c.notice, panel.value.notice);
    }
}

TEST_F(BrowseLayerTest, ContentOfEachKindOfNode) {
    BrowseTree tree;
    std::string error;
    BrowseNode* disk = nodeOf(tree.openDiskImage(image()), error);
    BrowseNode* file = nodeOf(tree.openArchive(archive()), error);
    ASSERT_TRUE(disk && file) << error;
    struct Case {
        const char* what;
        BrowseNode* node;
        NodeContent::Kind kind;
        std::string type;  // the "Type" row, for rows
        bool isSample;
        bool corrupt;
    };
    const Case cases[] = {
        {"My Computer", &tree.computerNode(), NodeContent::Nothing, "", false, false},
        {"an archive file", file, NodeContent::Nothing, "", false, false},
        {"a folder", &reach(*disk, "A/KEYS/Samples"), NodeContent::Nothing, "", false, false},
        {"the archive's text", &reach(*file, "A3kFileInfo.txt"), NodeContent::Text, "", false, false},
        {"a disk", disk, NodeContent::Rows, "Disk", false, false},
        {"a partition", &reach(*disk, "A"), NodeContent::Rows, "Partition", false, false},
        {"a volume", &reach(*file, "KEYS"), NodeContent::Rows, "Volume", false, false},
        {"a sample", &reach(*disk, "A/KEYS/Samples/Piano"), NodeContent::Rows, "Sample", true, false},
        {"a program's sample", &reach(*file, "KEYS/Programs/Prog/Piano"), NodeContent::Rows, "Sample", true, false},
        {"a sample's waveform", &reach(*disk, "A/KEYS/Samples/Piano/Wave"), NodeContent::Rows, "Waveform", false,
         false},
        {"a program", &reach(*disk, "A/KEYS/Programs/Prog"), NodeContent::Rows, "Program", false, false},
        {"a corrupted sample", &reach(*disk, "A/KEYS/Samples/UsesCracked"), NodeContent::Rows, "Sample", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int warnings = 0;
        NodeContent content = nodeContent(*c.node, ModelA4000, [&] { ++warnings; });
        EXPECT_EQ(c.kind, content.kind);
        EXPECT_EQ(c.isSample, content.isSample);
        EXPECT_EQ(c.corrupt ? 1 : 0, warnings);
        EXPECT_EQ(c.kind == NodeContent::Text ? "About these keys\r\n" : "", content.text);
        if (c.kind != NodeContent::Rows) {
            EXPECT_TRUE(content.rows.empty());
            continue;
        }
        ASSERT_FALSE(content.rows.empty());
        EXPECT_EQ("Type", content.rows[0].label);
        EXPECT_EQ(c.type, content.rows[0].value);
    }
}

// Names on the medium become one component of a file path.
// Writing one sample answers with a result: written, refused or not written with the reason,
// or damaged data named after the sample; nothing raises past it.
TEST(WriteSampleWav, AnswersWithAResult) {
    testmedia::Volume volume = keysVolume();
    volume.addSample(testmedia::monoSample("Lost", "NoSuchWave"));
    testsupport::OpenedVolume opened(volume);
    const std::string out = testsupport::makeTempDir();
    struct Case {
        const char* sample;
        std::string path;
        BrowseResult::Kind kind;
        std::string message;
    };
    const Case cases[] = {
        {"Piano", out + "/piano.wav", BrowseResult::Kind::Done, ""},
        {"Piano", opened.path, BrowseResult::Kind::Failed,
         "'" + opened.path + "' is a medium open in this program ('" + opened.path +
             "'); nothing was written. Choose another file."},
        {"Piano", out + "/none/piano.wav", BrowseResult::Kind::Failed,
         "Could not write '" + out + "/none/piano.wav': No such file or directory"},
        {"Lost", out + "/lost.wav", BrowseResult::Kind::Damaged,
         "The data of 'Lost' could not be read: the medium looks damaged."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const BrowseResult result = writeSampleWav(*opened.sample(c.sample), c.path);
        EXPECT_EQ(c.kind, result.kind);
        EXPECT_EQ(c.message, result.message);
        EXPECT_EQ(result.ok(), fs::exists(c.path) && c.path != opened.path);
    }
}

TEST(FileNameFor, NamesBecomeSafeFileNames) {
    struct Case {
        std::string name;
        std::string fileName;
    };
    const Case cases[] = {
        {"SINE", "SINE"},
        {"SINE            ", "SINE"},  // the padding of real media
        {"SINESM         1", "SINESM         1"},  // spaces inside stay
        {" Lead", " Lead"},
        {"A/B", "A_B"},
        {"//", "__"},
        {"Two\nLines", "Two_Lines"},
        {std::string("N\0L", 3), "N_L"},
        {"\x1b[2J", "_[2J"},
        {"Del\x7f", "Del_"},
        {"\xe9t\xe9", "\xe9t\xe9"},  // other 8-bit characters as read
        {"a\\b", "a\\b"},
        {"", "_"},
        {"                ", "_"},  // nothing but padding
        {".", "_."},
        {"..", "_.."},
        {".  ", "_."},
        {"...", "..."},
        {".hidden", ".hidden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(escapeControlBytes(c.name));
        EXPECT_EQ(c.fileName, fileNameFor(c.name));
    }
}

}  // namespace
