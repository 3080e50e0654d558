// SPDX-License-Identifier: MIT
// The command-line tool's outline, ls and info commands, run as a program on media written
// by the media builder.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/tovra_volume.h"
#include "disk/disk.h"
#include "image/size_text.h"
#include "tests/media/archive_builder.h"
#include "tests/media/disk_builder.h"
#include "tests/media/volume_builder.h"
#include "tests/opened_volume.h"
#include "tests/test_support.h"

namespace {

using zeth::sizeText;
using testsupport::CliRun;
using testsupport::quoted;

// Starts the built tool as a separate process and hands back its exit status, standard output and
// standard error, which is how nearly all checks below see it. The media builders write images and
// archives first, the tool reads them, and the text is compared with literals or with sizes taken
// from the builder's report. Arguments go as a list, so paths with spaces, quotes or control bytes
// need no shell quoting here.
CliRun cli(const std::vector<std::string>& arguments) { return testsupport::runProgram(DELVANE_CLI_PATH, arguments); }

// Every message of the tool starts with its name.
const std::string Said = "a5k-delvane-cli: ";

// What the element layer itself prints for an element, for comparison with the tool.
template <class Element>
std::string printed(Element& element, bool detailed) {
    // print() writes to a FILE*, so the text takes a detour through a temporary file, which the C
    // library removes when it is closed.
    FILE* stream = std::tmpfile();
    element.print(stream, detailed, 0);
    std::fflush(stream);
    // A stream open for update must be repositioned between writing and reading; without this the
    // loop would also start at the end and read nothing.
    std::rewind(stream);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, n);
    std::fclose(stream);
    return text;
}

// Builds the same volume on each call. The disk, the archive and the expected outline each call it
// anew, so it must stay deterministic. A change to a name or length here shifts the literal sizes
// in the ls, info and JSON tests.
testmedia::Volume pianosVolume() {
    testmedia::Volume volume;
    volume.name = "PIANOS";
    volume.addWaveform("GrandL", 44100, {1, 2, 3});  // 518 bytes
    volume.addWaveform("GrandR", 44100, {4, 5, 6});
    // A stereo sample: it names a left and a right waveform, so its listed size is 320 + 518 + 518
    // = 1356 bytes.
    volume.addSample({"Grand", "GrandL", "GrandR", {}, {}, 320});
    testmedia::SampleParams soft;
    soft.pan = -5;
    // Info shows this as 99.99 BPM, in hundredths; samples with default parameters show 120.00
    // BPM.
    soft.tempo = 9999;
    // With an empty right waveform the sample is mono. It shares GrandL with Grand, so the
    // waveform counts in both samples' sizes but only once in the volume's.
    volume.addSample({"Soft", "GrandL", "", soft, {}, 320});
    testmedia::ProgramDesc program;
    program.name = "Prog";
    program.transpose = 3;
    // The same effect is numbered by model: info prints it as 005 for the A3000 and as 056 when no
    // model is given, under one name.
    program.effects[0] = {5, 5, {}};
    program.assignments = {{"Grand", testmedia::TypeSample, 0, 0}};
    volume.addProgram(program);
    volume.addSequence("Song", testmedia::Bytes(6, 0));  // 72 bytes
    // A waveform whose header sizes fit no length, and the sample that uses it.
    testmedia::HeaderFields wrongSizes;
    // Only the header is wrong. The file keeps its 514 bytes, so it is still listed with a size,
    // and the damage shows as a warning when info reads a sample that uses it.
    wrongSizes.sizeWord1 = wrongSizes.sizeWord2 = 3;
    // Added straight to the category, with a file built by hand, because the header fields have to
    // be passed in.
    volume.category("SMPL").add("Cracked", testmedia::waveformFile("Cracked", 8000, {9}, wrongSizes));
    volume.addSample({"UsesCracked", "Cracked", "", {}, {}, 320});
    return volume;
}

// The smallest volume with a samplebank. Its files are 514 bytes of waveform, 320 of sample and
// 352 of samplebank, 1186 in all, which the tests expect as 1.16 KBytes.
testmedia::Volume drumsVolume() {
    testmedia::Volume volume;
    volume.name = "DRUMS";
    volume.addWaveform("Kick", 32000, {7});
    volume.addSample({"Kick", "Kick", "", {}, {}, 320});
    testmedia::SamplebankDesc kit;
    kit.name = "Kit";
    // Refers to the sample by name, so the sample must be in the volume under exactly this name.
    kit.members = {"Kick"};
    volume.addSamplebank(kit);
    return volume;
}

testmedia::Volume keysVolume() {
    testmedia::Volume volume;
    volume.name = "KEYS";
    // The slash belongs to the name, so a node path has to write it as a\/b. The two data bytes
    // give a file of 68 bytes, just as six give 72 for Song.
    volume.addSequence("a/b", testmedia::Bytes(2, 0));
    return volume;
}

// A volume that the file system can still walk but the catalogue cannot. The detailed outline
// therefore lists it and succeeds, while the short outline, ls and info fail on it.
testmedia::Volume damagedVolume() {
    testmedia::Volume volume;
    volume.name = "BAD";
    volume.category("smpl");  // not a category name: the catalogue cannot be read
    return volume;
}

// Writes the media once per suite and shares them through static pointers. The shared image and
// archive are only read by the tests; those needing other contents write their own files into the
// same directory under other names.
class CliViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Must come first: image() and archive() build their paths from this directory.
        dir = new std::string(testsupport::makeTempDir());
        description = new testmedia::Disk;
        testmedia::Partition system;
        system.name = "SYSTEM";
        testmedia::addVolumes(system, {pianosVolume(), drumsVolume()});
        testmedia::Partition user;
        user.name = "USER";
        // The partition sits in slot 2 of the table, yet the tool letters it B, right after A.
        user.slot = 2;
        testmedia::addVolumes(user, {keysVolume(), damagedVolume()});
        // The order matters: the report's partitions are matched with these by index when the
        // expected outline is built.
        description->partitions = {system, user};
        // The report keeps what only the builder knows, such as entry indexes, partition sizes and
        // the sector count, so expected texts need not hard-code them.
        report = new testmedia::DiskReport(testmedia::writeDisk(*description, image()));

        // The CRLF line ends are deliberate: info must print this text byte for byte.
        testmedia::writeArchive(testmedia::archiveFromVolume(pianosVolume(), "Archived by hand\r\nsecond line\r\n"),
                                archive());
        // A file that opens normally but holds no disk structure, for the message about an invalid
        // image.
        testsupport::writeFile(*dir + "/notes.bin", std::string(4096, 'x'));
    }
    static void TearDownTestSuite() {
        delete report;
        delete description;
        delete dir;
    }

    static std::string image() { return *dir + "/disk.img"; }
    static std::string archive() { return *dir + "/piano.a3k"; }

    // The detailed outline as the builder laid the disk out: the partition line, then the
    // file system's directories and files by table index, each level 5 spaces further in.
    static std::string expectedDetailedOutline() {
        // The cast comes before the multiplication, so the byte count is computed in 64 bits
        // whatever the width of the sector count.
        std::string text = "--> Yamaha Ax000 Disk (" + sizeText(uint64_t(report->totalSectors) * 512) + ", " +
                           std::to_string(report->partitions.size()) + " Partition(s))\n\n";
        for (size_t p = 0; p < report->partitions.size(); ++p) {
            // Two views of one partition: the report supplies indexes and lengths, the description
            // supplies names and order.
            const testmedia::PartitionReport& partition = report->partitions[p];
            const testmedia::Partition& written = description->partitions[p];
            size_t directories = 0, files = 0;
            for (const testmedia::EntryReport& entry : partition.entries)
                (entry.kind == testmedia::EntryKind::Directory ? directories : files)++;
            text += "     -> '" + partition.name + "' (" + sizeText(partition.size) + ", " +
                    std::to_string(directories) + " Directory(ies), " + std::to_string(files) + " File(s))\n";
            const testmedia::EntryReport& root = partition.entry("ROOT");
            // The partition names its root "<ROOT>", whatever the root's records say.
            text += directoryLine(10, root, "<ROOT>", 2 + volumesOf(written).size());
            for (const testmedia::Volume& volume : volumesOf(written)) {
                text += directoryLine(15, partition.entry(volume.name), volume.name, 2 + volume.categories.size());
                for (const testmedia::Category& category : volume.categories) {
                    // The report is keyed by names joined with plain slashes. Nothing is escaped
                    // here, so the file a/b is looked up with its own slash as it stands.
                    const std::string categoryPath = volume.name + "/" + category.name;
                    text += directoryLine(20, partition.entry(categoryPath), category.name, 2 + category.files.size());
                    for (const testmedia::VolumeFile& file : category.files) {
                        const testmedia::EntryReport& entry = partition.entry(categoryPath + "/" + file.name);
                        text += std::string(25, ' ') + "-> " + hexIndex(entry.index) + ": '" + file.name + "' (file, " +
                                sizeText(entry.length) + ")\n";
                    }
                }
            }
            text += "\n";
        }
        return text;
    }

    // Rebuilds the volumes that the suite setup put into a partition. Both places must agree: a
    // volume added there but not here gives a wrong child count, and any name other than SYSTEM is
    // taken for USER.
    static std::vector<testmedia::Volume> volumesOf(const testmedia::Partition& partition) {
        return partition.name == "SYSTEM" ? std::vector<testmedia::Volume>{pianosVolume(), drumsVolume()}
                                          : std::vector<testmedia::Volume>{keysVolume(), damagedVolume()};
    }
    static std::string hexIndex(int64_t index) {
        char text[32];
        // At least two hex digits, more when needed: index 5 becomes 0x05 and 300 becomes 0x12c.
        // The cast matches the type that %lx expects.
        std::snprintf(text, sizeof text, "0x%02lx", (unsigned long)index);
        return text;
    }
    // Formats one directory line and also checks the builder's length against the record count.
    // Callers pass children plus two; anything below two would wrap around in the unsigned
    // subtraction.
    static std::string directoryLine(unsigned indent, const testmedia::EntryReport& entry, const std::string& name,
                                     size_t records) {
        // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT.
        // After a mismatch the line is still built, so the outline comparison runs too.
        EXPECT_EQ(records * 32, entry.length) << name;
        return std::string(indent, ' ') + "-> " + hexIndex(entry.index) + ": '" + name + "' (directory, " +
               std::to_string(records - 2) + " children, " + sizeText(entry.length) + ")\n";
    }

    // Set in the suite setup and deleted in its teardown, so they may be used only from tests and
    // helpers that run in between.
    static std::string* dir;
    static testmedia::Disk* description;
    static testmedia::DiskReport* report;
};

std::string* CliViewTest::dir = nullptr;
testmedia::Disk* CliViewTest::description = nullptr;
testmedia::DiskReport* CliViewTest::report = nullptr;

TEST_F(CliViewTest, DetailedOutlineShowsTheFileSystemAsWritten) {
    // This succeeds although the image contains the unreadable volume BAD, since the listing
    // follows directories and files and needs no catalogue.
    CliRun run = cli({"outline", "--detailed", image()});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(expectedDetailedOutline(), run.out);
    EXPECT_EQ("", run.err);
}

TEST_F(CliViewTest, OutlineIsWhatTheElementLayerPrints) {
    // Opens the same archive in this process, so the expected text comes from the library itself
    // and follows any change in its layout.
    zeth::YamahaAxkTovraVolume volume;
    ASSERT_EQ(0, volume.open(archive().c_str()));
    CliRun archiveRun = cli({"outline", archive()});
    EXPECT_EQ(0, archiveRun.status) << archiveRun.err;
    EXPECT_EQ(printed(volume, false), archiveRun.out);
    EXPECT_NE(std::string::npos, archiveRun.out.find("--> Volume 'PIANOS'"));

    // The short outline of the disk stops at the volume that cannot be read; what was printed
    // up to there stays on standard output, the diagnostics go to standard error.
    CliRun diskRun = cli({"outline", image()});
    EXPECT_EQ(1, diskRun.status);
    EXPECT_NE(std::string::npos, diskRun.out.find("--> Volume 'PIANOS'"));
    // The marker line belongs to the reading layers; it must not reach standard output, where
    // scripts would take it for part of the outline.
    EXPECT_EQ(std::string::npos, diskRun.out.find("Unexpected error!"));
    EXPECT_EQ(Said + "Could not read '" + image() +
                  "': the data is damaged or not in the expected format\n",
              diskRun.err);
    // --debug adds the reading layers' own line before the sentence, on standard error.
    CliRun debugRun = cli({"--debug", "outline", image()});
    EXPECT_EQ(1, debugRun.status);
    // Finding the text at position 0 means the output starts with it; the tool's own sentence may
    // follow.
    EXPECT_EQ(0u, debugRun.err.find("Unexpected error!\n")) << debugRun.err;
    // Turning on --debug must leave standard output unchanged, even on a run that fails halfway.
    EXPECT_EQ(diskRun.out, debugRun.out);
}

struct LsCase {
    const char* path;  // null: no PATH argument
    std::string expected;
};

// Names the case in test listings by the path it lists.
void PrintTo(const LsCase& c, std::ostream* out) { *out << (c.path ? c.path : "(medium)"); }

// Being a suite of its own, it runs the inherited setup and teardown again and gets a fresh
// directory and media.
class CliLsTest : public CliViewTest, public ::testing::WithParamInterface<LsCase> {};

TEST_P(CliLsTest, ListsChildrenInDisplayOrder) {
    std::vector<std::string> arguments = {"ls", image()};
    // Leaving the argument out is different from passing an empty one, so it is added only when
    // the case has a path.
    if (GetParam().path) arguments.push_back(GetParam().path);
    CliRun run = cli(arguments);
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(GetParam().expected, run.out);
    EXPECT_EQ("", run.err);
}

// Rows are sorted by name, so Cracked precedes GrandL though it was added later. Headings have an
// empty size column. Samples, programs and samplebank members count what they use: Kick in Kit is
// 320 + 514 = 834. A node without children, such as Song, lists nothing and still succeeds. The
// paths also cover the accepted spellings: letter, bare name, full label and escaped slash.
INSTANTIATE_TEST_SUITE_P(
    Nodes, CliLsTest,
    ::testing::Values(
        LsCase{"A/DRUMS", "Programs\t\nSamplebanks\t\nSamples\t\nSequences\t\nWaveforms\t\n"},
        LsCase{"A/PIANOS/Samples",
               "Grand\t1.32 KBytes\nSoft\t838 Bytes\nUsesCracked\t834 Bytes\n"},  // 320 + 2 x 518; 320 + 518; 320 + 514
        LsCase{"Partition A : 'SYSTEM'/Vol : 'PIANOS'/Samples/Grand", "GrandL\t518 Bytes\nGrandR\t518 Bytes\n"},
        LsCase{"A/PIANOS/Waveforms", "Cracked\t514 Bytes\nGrandL\t518 Bytes\nGrandR\t518 Bytes\n"},
        LsCase{"SYSTEM/PIANOS/Programs", "Prog\t2.04 KBytes\n"},  // 736 + 1356
        LsCase{"A/DRUMS/Samplebanks/Kit", "Kick\t834 Bytes\n"},
        LsCase{"B/KEYS/Sequences", "a/b\t68 Bytes\n"},
        LsCase{"B/KEYS/Sequences/a\\/b", ""},
        LsCase{"A/PIANOS/Sequences/Song", ""}));

// Partition sizes come from the builder's report. Volume sizes add up each file once, unlike
// sample rows: PIANOS is 1036 + 514 + 960 + 736 + 72 = 3318 bytes, with GrandL counted once though
// two samples use it.
TEST_F(CliViewTest, LsOfTheDiskAndAPartitionShowsTheirSizes) {
    CliRun disk = cli({"ls", image()});
    EXPECT_EQ(0, disk.status) << disk.err;
    EXPECT_EQ("Partition A : 'SYSTEM'\t" + sizeText(report->partitions[0].size) + "\nPartition B : 'USER'\t" +
                  sizeText(report->partitions[1].size) + "\n",
              disk.out);
    CliRun partition = cli({"ls", image(), "A"});
    EXPECT_EQ(0, partition.status) << partition.err;
    // A volume's size is the sum of its files' own lengths: 514 + 320 + 352 for DRUMS.
    EXPECT_EQ(std::string("Vol : 'DRUMS'\t") + "1.16 KBytes" + "\nVol : 'PIANOS'\t" + sizeText(518 * 2 + 514 + 320 * 3 + 736 + 72) +
                  "\n",
              partition.out);
}

TEST_F(CliViewTest, LsOfAnArchive) {
    // At the top of an archive the text entry comes first, without a size. The volume label here
    // is "Vol: ", while on a disk it is "Vol : "; the literals must keep that difference.
    CliRun top = cli({"ls", archive()});
    EXPECT_EQ(0, top.status) << top.err;
    EXPECT_EQ("A3kFileInfo.txt\t\nVol: 'PIANOS'\t" + sizeText(518 * 2 + 514 + 320 * 3 + 736 + 72) + "\n", top.out);
    CliRun samples = cli({"ls", archive(), "PIANOS/Samples"});
    EXPECT_EQ("Grand\t1.32 KBytes\nSoft\t838 Bytes\nUsesCracked\t834 Bytes\n", samples.out);
}

TEST_F(CliViewTest, InfoShowsRowsForTheModel) {
    CliRun disk = cli({"info", image()});
    EXPECT_EQ(0, disk.status) << disk.err;
    EXPECT_EQ("Type\tDisk\nSize\t" + sizeText(uint64_t(report->totalSectors) * 512) + "\nPartitions\t2\n", disk.out);

    // The model changes the rows, not the data. For the A3000 there is no LFO Tempo row and the
    // effect has another number than in the run without --model below.
    CliRun a3000 = cli({"info", "--model", "A3000", image(), "A/PIANOS/Programs/Prog"});
    EXPECT_EQ(0, a3000.status) << a3000.err;
    EXPECT_EQ("Type\tProgram\nName\tProg\nSize\t2.04 KBytes\nInternal Name\tProg\nLevel\t100\nTranspose\t+3\n"
              "Effect 1\t005 : Flanging Pan\nEffect 2\t000 : Through\nEffect 3\t000 : Through\n"
              "NbSample(bank)s\t1\n > Grand\tMIDI Ch : A01\n",
              a3000.out);
    // Model names are accepted in either case.
    EXPECT_EQ(a3000.out, cli({"info", "--model", "a3000", image(), "A/PIANOS/Programs/Prog"}).out);
    // Without --model, and read from the archive instead of the disk, so it also shows that both
    // media give the same program.
    CliRun a5000 = cli({"info", archive(), "PIANOS/Programs/Prog"});
    EXPECT_EQ(0, a5000.status) << a5000.err;
    EXPECT_EQ("Type\tProgram\nName\tProg\nSize\t2.04 KBytes\nInternal Name\tProg\nLevel\t100\nLFO Tempo\t120 BPM\n"
              "Transpose\t+3\nEffect 1\t056 : Flanging Pan\nEffect 2\t000 : Through\nEffect 3\t000 : Through\n"
              "NbSample(bank)s\t1\n > Grand\tMIDI Ch : A01\n",
              a5000.out);

    // Soft has the non-default values: tempo 9999 prints as 99.99 BPM, pan as -5, and its single
    // waveform as Mono. The sample rate is that of the waveform.
    CliRun sample = cli({"info", "--model", "a4000", image(), "A/PIANOS/Samples/Soft"});
    EXPECT_EQ(0, sample.status) << sample.err;
    EXPECT_EQ("Type\tSample\nName\tSoft\nSize\t838 Bytes\nSampleRate\t44100 Hz\nLevel\t127\nPan\t-5\nMIDI Ch\t---\n"
              "Tempo\t99.99 BPM\nLoop Mode\t--->\nTrack(s)\tMono\nKey\tC3\n",
              sample.out);

    // Empty categories still get a row with 0, so the set of rows does not depend on the contents.
    CliRun volume = cli({"info", image(), "B/KEYS"});
    EXPECT_EQ("Type\tVolume\nName\tKEYS\nSize\t68 Bytes\nPrograms\t0\nSamplebanks\t0\nSamples\t0\nSequences\t1\n"
              "Waveforms\t0\n",
              volume.out);
}

// The sample itself is intact; the waveform it uses has the bad header. The warning goes to
// standard error and the status stays 0, so the rows on standard output remain usable.
TEST_F(CliViewTest, InfoWarnsAboutACorruptedFileFirst) {
    CliRun run = cli({"info", image(), "A/PIANOS/Samples/UsesCracked"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ(Said + "Warning: this file is corrupted!\n", run.err);
    EXPECT_EQ("Type\tSample\nName\tUsesCracked\nSize\t834 Bytes\nSampleRate\t8000 Hz\nLevel\t127\nPan\t0\n"
              "MIDI Ch\t---\nTempo\t120.00 BPM\nLoop Mode\t--->\nTrack(s)\tMono\nKey\tC3\n",
              run.out);
}

TEST_F(CliViewTest, InfoOfTheArchiveTextAndOfHeadings) {
    CliRun text = cli({"info", archive(), "A3kFileInfo.txt"});
    EXPECT_EQ(0, text.status) << text.err;
    EXPECT_EQ("Archived by hand\r\nsecond line\r\n", text.out);
    // The empty path stands for the archive itself. Neither it nor a category heading has rows,
    // which counts as success with no output.
    for (const char* heading : {"", "Vol: 'PIANOS'/Samples"}) {
        CliRun run = cli({"info", archive(), heading});
        EXPECT_EQ(0, run.status) << heading;
        EXPECT_EQ("", run.out) << heading;
    }
}

TEST_F(CliViewTest, MediaAndPathsThatCannotBeUsed) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string out;
        std::string err;
    };
    const std::string notes = *dir + "/notes.bin";
    const std::string missing = *dir + "/missing.bin";
    // Each case must leave standard output empty and print exactly one sentence. A path that goes
    // on below a waveform is reported in full as typed, not just the part that failed.
    const Case cases[] = {
        {{"ls", notes}, 1, "", Said + "File '" + notes + "' is not a valid Yamaha disk image\n"},
        {{"info", missing}, 1, "", Said + "Could not open file '" + missing + "': No such file or directory\n"},
        {{"outline", *dir}, 1, "", Said + "Could not open file '" + *dir + "': Is a directory\n"},
        {{"ls", image(), "A/Nope"}, 1, "", Said + "No such node: 'A/Nope'\n"},
        {{"info", image(), "A/PIANOS/Samples/Grand/GrandL/x"}, 1, "", Said + "No such node: 'A/PIANOS/Samples/Grand/GrandL/x'\n"},
        {{"ls", image(), "B/BAD"}, 1, "", Said + "Volume 'BAD' could not be read: its directory is damaged\n"},
        // Both say what the window's panel says of it.
        {{"info", image(), "B/BAD"}, 1, "", Said + "Volume 'BAD' could not be read: its directory is damaged\n"},
    };
    for (const Case& c : cases) {
        // Names the failing case by its command and last argument, since the loop runs them all in
        // one test.
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments.back());
        CliRun run = cli(c.arguments);
        EXPECT_EQ(c.status, run.status);
        EXPECT_EQ(c.out, run.out);
        EXPECT_EQ(c.err, run.err);
    }
}

TEST_F(CliViewTest, ADamagedPartitionSpoilsOnlyWhatReadsIt) {
    testmedia::Disk damaged;
    testmedia::Partition hurt, healthy;
    // The damaged partition comes first, so the test also proves that an error there does not stop
    // the reading of the next one.
    hurt.name = "HURT";
    hurt.headerSizeBlocks = 3;  // disagrees with the partition table: the partition cannot load
    testmedia::addVolumes(hurt, {keysVolume()});
    healthy.name = "FINE";
    testmedia::addVolumes(healthy, {pianosVolume()});
    damaged.partitions = {hurt, healthy};
    const std::string path = *dir + "/hurt.img";
    testmedia::DiskReport written = testmedia::writeDisk(damaged, path);

    // The disk's own rows need only its size and the number of partitions, so the damaged header
    // goes unnoticed and the run succeeds.
    CliRun info = cli({"info", path});
    EXPECT_EQ(0, info.status) << info.err;
    EXPECT_EQ("Type\tDisk\nSize\t" + sizeText(uint64_t(written.totalSectors) * 512) + "\nPartitions\t2\n", info.out);

    // Every row is listed, the damaged partition under the name not yet known; the listing
    // says what could not be read and fails.
    CliRun ls = cli({"ls", path});
    EXPECT_EQ(1, ls.status);
    EXPECT_EQ("Partition A : '?\?\?'\t" + sizeText(written.partitions[0].size) + "\nPartition B : 'FINE'\t" +
                  sizeText(written.partitions[1].size) + "\n", 
              ls.out);
    EXPECT_NE(std::string::npos, ls.err.find("Partition A could not be read: its header is damaged\n")) << ls.err;

    // Below the healthy sibling everything works; the damaged one reports its error.
    CliRun below = cli({"ls", path, "B/PIANOS/Samples"});
    EXPECT_EQ(0, below.status) << below.err;
    EXPECT_NE(std::string::npos, below.out.find("Grand\t"));
    EXPECT_EQ(0, cli({"info", path, "FINE/PIANOS/Samples/Grand"}).status);
    // Export is tried as well, since it reads the sample's data and not just its listing.
    EXPECT_EQ(0, cli({"export", path, "B/PIANOS/Samples/Grand", *dir + "/grand-beside-hurt.wav"}).status);
    CliRun broken = cli({"ls", path, "A"});
    EXPECT_EQ(1, broken.status);
    EXPECT_EQ("", broken.out);
    EXPECT_NE(std::string::npos, broken.err.find("Partition A could not be read: its header is damaged\n")) << broken.err;
}

// Names may hold bytes that a terminal would obey: ESC [2J clears the screen and a newline would
// split a row. Lines show them as \x1b and \x0a, and JSON uses its own escapes.
TEST_F(CliViewTest, ControlBytesInNamesArePrintedEscapedAndAcceptedInPaths) {
    testmedia::Volume volume;
    volume.name = "ESC";
    volume.addWaveform("W\x1b[2J", 44100, {1, 2, 3});
    volume.addSample({"Clear\x1b[2J", "W\x1b[2J", "", {}, {}, 320});
    volume.addSample({"Two\nLines", "W\x1b[2J", "", {}, {}, 320});
    testmedia::Disk disk;
    testmedia::Partition partition;
    partition.name = "P";
    testmedia::addVolumes(partition, {volume});
    disk.partitions = {partition};
    const std::string path = *dir + "/escapes.img";
    testmedia::writeDisk(disk, path);

    CliRun ls = cli({"ls", path, "A/ESC/Samples"});
    EXPECT_EQ(0, ls.status) << ls.err;
    EXPECT_EQ(0u, ls.out.find("Clear\\x1b[2J\t")) << ls.out;
    EXPECT_NE(std::string::npos, ls.out.find("\nTwo\\x0aLines\t")) << ls.out;
    // Two samples, two line ends. A newline printed raw from the second name would make it three.
    EXPECT_EQ(2, std::count(ls.out.begin(), ls.out.end(), '\n'));

    CliRun outline = cli({"outline", path});
    EXPECT_EQ(std::string::npos, outline.out.find('\x1b'));
    EXPECT_NE(std::string::npos, outline.out.find("Clear\\x1b[2J"));

    // The printed form of a label names its node.
    CliRun info = cli({"info", path, "A/ESC/Samples/Two\\x0aLines"});
    EXPECT_EQ(0, info.status) << info.err;
    EXPECT_NE(std::string::npos, info.out.find("Name\tTwo\\x0aLines\n")) << info.out;
    // Here the raw byte is in the argument, and the error message must escape it too when it
    // repeats the path.
    CliRun missing = cli({"info", path, "A/ESC/Samples/\x1b"});
    EXPECT_EQ(Said + "No such node: 'A/ESC/Samples/\\x1b'\n", missing.err);

    // In JSON, names are as read, escaped as JSON escapes them.
    CliRun json = cli({"ls", "--json", path, "A/ESC/Samples"});
    EXPECT_EQ(0, json.status) << json.err;
    EXPECT_NE(std::string::npos, json.out.find("\"Clear\\u001b[2J\"")) << json.out;
    const nlohmann::json listed = nlohmann::json::parse(json.out);
    // Parsing undoes the JSON escapes, so the label is the original name with a real newline.
    // Index 1 relies on Clear sorting before Two.
    EXPECT_EQ("Two\nLines", listed["children"][1]["label"]);
}

// --json: one document, sizes in bytes, the same children and rows as the lines.
TEST_F(CliViewTest, JsonListsChildrenRowsAndDrives) {
    CliRun ls = cli({"ls", "--json", image(), "A"});
    ASSERT_EQ(0, ls.status) << ls.err;
    const nlohmann::json volumes = nlohmann::json::parse(ls.out);
    // ASSERT, because the checks below index into this array.
    ASSERT_EQ(2u, volumes["children"].size());
    EXPECT_EQ("Vol : 'DRUMS'", volumes["children"][0]["label"]);
    EXPECT_EQ(514 + 320 + 352, volumes["children"][0]["size"]);
    EXPECT_EQ(false, volumes["children"][0]["damaged"]);
    CliRun folders = cli({"ls", "--json", image(), "A/PIANOS"});
    // A heading has no size, which is null in JSON and not 0, so a reader can tell it from an
    // empty file.
    EXPECT_TRUE(nlohmann::json::parse(folders.out)["children"][0]["size"].is_null()) << folders.out;

    CliRun lines = cli({"info", image(), "A/PIANOS/Samples/Grand"});
    CliRun info = cli({"info", "--json", image(), "A/PIANOS/Samples/Grand"});
    ASSERT_EQ(0, info.status) << info.err;
    const nlohmann::json grand = nlohmann::json::parse(info.out);
    EXPECT_EQ("Grand", grand["label"]);
    EXPECT_EQ(1356, grand["size"]);  // "1.32 KBytes" in the lines
    // Joins the JSON rows back into the line format, so the whole output is compared and a row
    // missing from either form fails the test.
    std::string rowLines;
    for (const auto& row : grand["rows"])
        rowLines += row["label"].get<std::string>() + "\t" + row["value"].get<std::string>() + "\n";
    EXPECT_EQ(lines.out, rowLines);

    CliRun text = cli({"info", "--json", archive(), "A3kFileInfo.txt"});
    ASSERT_EQ(0, text.status) << text.err;
    EXPECT_TRUE(nlohmann::json::parse(text.out).contains("text")) << text.out;

    CliRun drives = cli({"drives", "--json"});
    ASSERT_EQ(0, drives.status) << drives.err;
    const nlohmann::json listed = nlohmann::json::parse(drives.out);
    // The drives depend on the machine, so nothing is hard-coded: the two forms are compared by
    // count, and an empty list passes.
    CliRun driveLines = cli({"drives"});
    EXPECT_EQ(size_t(std::count(driveLines.out.begin(), driveLines.out.end(), '\n')), listed["drives"].size());
    for (const auto& drive : listed["drives"]) {
        EXPECT_EQ(0u, drive["path"].get<std::string>().find("/dev/"));
        EXPECT_TRUE(drive.contains("kind") && drive.contains("label"));
    }
}

// The completion scripts ask the tool for the paths a half-typed PATH may go on to.
TEST_F(CliViewTest, CompletePathListsChildrenQuietly) {
    // Answers keep what was typed and add the full label. The closing slash lets the user go on
    // typing the next level.
    CliRun volumes = cli({"complete-path", image(), "A/"});
    EXPECT_EQ(0, volumes.status);
    EXPECT_EQ("A/Vol : 'DRUMS'/\nA/Vol : 'PIANOS'/\n", volumes.out);
    CliRun samples = cli({"complete-path", archive(), "PIANOS/Samples/G"});
    EXPECT_EQ("PIANOS/Samples/Grand/\n", samples.out);
    // A volume that cannot be read and a directory given as the medium. Any message would land in
    // the middle of the user's command line, so only the status tells of the failure.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"complete-path", image(), "B/BAD/"}, {"complete-path", *dir, ""}}) {
        SCOPED_TRACE(arguments[2]);
        CliRun nothing = cli(arguments);
        EXPECT_EQ(1, nothing.status);
        EXPECT_EQ("", nothing.out);
        EXPECT_EQ("", nothing.err);
    }
    EXPECT_EQ(std::string::npos, cli({"--help"}).out.find("complete-path")) << "kept out of the usage";
}

// The names fill 16 characters with trailing spaces, as the partition, the volume and one sample
// do here. Paths may leave the padding out, but two samples differ only by it, so the order of
// matching decides which one is found.
TEST_F(CliViewTest, NamesPaddedWithSpacesMatchWithoutTheirPadding) {
    testmedia::Disk disk;
    testmedia::Partition partition;
    partition.name = "New Partition   ";
    testmedia::Volume volume;
    volume.name = "New Volume      ";
    volume.addWaveform("SINE            ", 44100, {1, 2, 3});
    volume.addSample({"SINE            ", "SINE            ", "", {}, {}, 320});
    volume.addSample({"SINE", "SINE            ", "", {}, {}, 320});  // an exact label wins
    testmedia::addVolumes(partition, {volume});
    disk.partitions = {partition};
    const std::string path = *dir + "/padded.img";
    testmedia::writeDisk(disk, path);

    struct Case {
        const char* nodePath;
        const char* name;
    };
    // "SINE" matches one label exactly. "SINE" with two spaces matches neither exactly and both
    // without padding, so the first in display order wins. With all twelve spaces it is again an
    // exact match, this time of the padded name.
    for (const Case& c : {Case{"A/New Volume/Samples/SINE", "SINE"},
                          // The first label in display order that matches without padding.
                          Case{"New Partition/New Volume/Samples/SINE  ", "SINE"},
                          Case{"Partition A : 'New Partition'/Vol : 'New Volume'/Samples/SINE            ",
                               "SINE            "}}) {
        SCOPED_TRACE(c.nodePath);
        CliRun run = cli({"info", path, c.nodePath});
        EXPECT_EQ(0, run.status) << run.err << run.out;
        // The line end right after the name matters: without it, the padded name would also pass
        // as "SINE".
        EXPECT_NE(std::string::npos, run.out.find(std::string("Name\t") + c.name + "\n")) << run.out;
    }
}

TEST_F(CliViewTest, AmbiguousShorthandIsRefused) {
    // "USER" names partition B; a partition named like a letter would make "B" ambiguous.
    testmedia::Disk letters;
    testmedia::Partition first, second;
    // The first partition has letter A and name B, while the second has letter B. The path "B"
    // therefore fits both, and the tool refuses it instead of picking one.
    first.name = "B";
    second.name = "OTHER";
    testmedia::addVolumes(first, {keysVolume()});
    testmedia::addVolumes(second, {keysVolume()});
    letters.partitions = {first, second};
    const std::string path = *dir + "/letters.img";
    testmedia::writeDisk(letters, path);
    CliRun run = cli({"ls", path, "B"});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("", run.out);
    // Only the start is compared, so further text may follow the sentence.
    EXPECT_EQ(0u, run.err.find(Said + "No such node: 'B'\n"));
    // The full label is the way out, as it fits only one partition.
    CliRun full = cli({"ls", path, "Partition B : 'OTHER'"});
    EXPECT_EQ("Vol : 'KEYS'\t68 Bytes\n", full.out);
}

// Status 2 is for a command line that makes no sense, 1 for a sound command that fails. The cases
// are an unknown model, a missing medium, an unknown option and one argument too many.
TEST_F(CliViewTest, WrongUsageExitsWithTwo) {
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"info", "--model", "A6000", image()}, {"ls"}, {"outline", "--fast", image()}, {"ls", image(), "A", "B"}}) {
        SCOPED_TRACE(arguments[0]);
        EXPECT_EQ(2, cli(arguments).status);
    }
    // Asking for help is not an error: it succeeds and prints to standard output.
    CliRun help = cli({"info", "--help"});
    EXPECT_EQ(0, help.status);
    EXPECT_NE(std::string::npos, help.out.find("--model"));
    EXPECT_NE(std::string::npos, help.out.find("A/PIANOS/Samples/Grand"));

    CliRun unknown = cli({"lss", image()});
    EXPECT_EQ(2, unknown.status);
    EXPECT_EQ(0u, unknown.err.find(Said + "Unknown command 'lss'")) << unknown.err;
    CliRun badOption = cli({"outline", "--fast", image()});
    EXPECT_EQ(0u, badOption.err.find(Said)) << badOption.err;
    CliRun version = cli({"--version"});
    EXPECT_EQ(0, version.status);
    EXPECT_EQ(0u, version.out.find("a5k-delvane-cli 1.0")) << version.out;
}

// Output that cannot be written is an error, said once, whatever printed it; a reader that
// went away (a closed pipe) ends the tool without a word.
TEST_F(CliViewTest, AFailedWriteToStandardOutputIsAnError) {
    // These runs go through a shell for the redirections and pipes, so the paths have to be
    // quoted.
    const std::string tool = testsupport::quoted(DELVANE_CLI_PATH);
    const std::string disk = testsupport::quoted(image());
    // One run for each way of producing output: lines, the library's own printing, info rows,
    // JSON, and the help and version texts.
    const std::vector<std::string> runs = {"ls " + disk, "outline " + testsupport::quoted(archive()), "info " + disk + " A", "ls --json " + disk,
                                           "--help", "--version", "ls --help"};
    for (const std::string& arguments : runs) {
        SCOPED_TRACE(arguments);
        std::string err;
        // Every write to /dev/full fails with ENOSPC. Output is buffered, so the tool has to
        // notice a failure that may show only at the final flush.
        EXPECT_EQ(1, testsupport::runCommand("(" + tool + " " + arguments + " > /dev/full)", nullptr, &err));
        EXPECT_EQ(Said + "could not write standard output: No space left on device\n", err);

        // The reader is gone before the tool writes; SIGPIPE ignored, as some shells and
        // services start programs, makes the write fail with EPIPE instead of ending the tool.
        std::string pipeErr;
        // The pause gives true time to exit and close the pipe, and exec passes the ignored signal
        // on to the tool. The pipeline's status is that of true, so only standard error is
        // checked.
        testsupport::runCommand("(trap '' PIPE; sleep 0.2; exec " + tool + " " + arguments + ") | true", nullptr,
                                &pipeErr);
        EXPECT_EQ("", pipeErr);
    }
}

}  // namespace

// `info --all` keeps the usual rows exactly and adds every parameter below them.
TEST(CliInfoAll, AddsEveryParameterBelowTheUsualRows) {
    // Has its own small volume instead of the shared media, with one sample whose fine tune
    // differs from the default and so gives a row that can be recognised.
    testmedia::Volume description{"VOL"};
    description.addWaveform("W", 44100, std::vector<int16_t>(50, 0));
    testmedia::SampleDesc sample = testmedia::monoSample("Tone", "W");
    sample.params.fineTune = 7;
    description.addSample(sample);
    testsupport::OpenedVolume opened(description);
    const std::string command = testsupport::quoted(DELVANE_CLI_PATH) + " info ";
    const std::string node = " " + testsupport::quoted("A/VOL/Samples/Tone");
    std::string usual, all;
    ASSERT_EQ(testsupport::runCommand(command + testsupport::quoted(opened.path) + node, &usual), 0);
    ASSERT_EQ(testsupport::runCommand(command + "--all " + testsupport::quoted(opened.path) + node, &all), 0);
    // Checked first, because substr below needs the longer text and because equal outputs would
    // mean --all added nothing.
    ASSERT_GT(all.size(), usual.size());
    EXPECT_EQ(all.substr(0, usual.size()), usual);
    // The search starts one character early, at the last newline of the usual rows. The pattern
    // begins with a newline, so it would otherwise miss the row if it came first among the added
    // ones.
    EXPECT_NE(all.find("\nFine Tune L\t+7 (+8.2 cents)\n", usual.size() - 1), std::string::npos) << all;
}
