// SPDX-License-Identifier: MIT
// Damaged media cost only what is damaged: the tool and the browsing layer on a demo disk with
// one byte of a directory record changed, cut off half-way, and archives whose entries point
// outside the file; and copies that cannot be written say why and leave nothing behind.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "browse/damage_notice.h"
#include "browse/export_all.h"
#include "browse/node_path.h"
#include "browse/opened_medium.h"
#include "browse/sample_export.h"
#include "disk/disk.h"
#include "tests/media/testmedia.h"
#include "tests/test_support.h"

using namespace zeth;
using testsupport::CliRun;
namespace fs = std::filesystem;

namespace {

// Checks how reading and saving behave when a medium is damaged or the target cannot be written.
// The fixture has a demo disk generated once into a shared temporary folder, and tests make their
// damaged copies from it there. Some checks run the command line tool as a separate process and
// compare its exit status, output and error text; others open the medium in-process and look at
// node notices, export totals or errno. The expected texts and sizes belong to that one generated
// disk, so a change to its contents means changing the tables here too.
CliRun cli(const std::vector<std::string>& arguments) { return testsupport::runProgram(DELVANE_CLI_PATH, arguments); }

// The byte of the demo disk that holds the table index of the waveform "Nylon Pluck" in its
// category's directory record: changed, the record names no file.
constexpr uint64_t NylonPluckRecordIndex = 0x6f847;
// The kind byte of the sample "Kick 808ish"'s record in the Samples directory of 'Studio Kit'.
constexpr uint64_t KickSampleRecordKind = 0xbe443;
// The name of the category record of the programs of 'Soft Pads': renamed "SBNK", its program
// is listed among the samples, and naming it must not read the program (which reads the volume).
constexpr uint64_t SoftPadsProgramCategoryName = 0x1488;
// The kind bytes of the records of 'Soft Pads' in the root directory and of its waveforms'
// category in its own.
constexpr uint64_t SoftPadsVolumeRecordKind = 0x1043;
constexpr uint64_t SoftPadsWaveformCategoryKind = 0x1443;
// 779 KBytes. The truncation notices quote this number, and half of it, literally.
constexpr uint64_t DemoDiskBytes = 797696;

class DamagedMediaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new std::string(testsupport::makeTempDir());
        ASSERT_EQ(0, testsupport::runCommand(std::string(DELVANE_DEMO_DISK_TOOL) + " " + demo()));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static std::string demo() { return *dir + "/demo.bin"; }
    static std::string damagedCopy(const std::string& name, const testmedia::Damage& damage) {
        const std::string path = *dir + "/" + name;
        fs::copy_file(demo(), path, fs::copy_options::overwrite_existing);
        testmedia::writeDamage(path, damage);
        return path;
    }
    static std::string oneBadRecord() {
        return damagedCopy("damaged.bin", {{{NylonPluckRecordIndex, {0xf2}}}, {}});
    }
    static std::string badKindOfSample() {
        return damagedCopy("bad-kind.bin", {{{KickSampleRecordKind, {0x42}}}, {}});
    }
    static std::string badKindOfVolume() {
        return damagedCopy("bad-volume-kind.bin", {{{SoftPadsVolumeRecordKind, {0x42}}}, {}});
    }
    static std::string badKindOfCategory() {
        return damagedCopy("bad-category-kind.bin", {{{SoftPadsWaveformCategoryKind, {0x42}}}, {}});
    }
    static std::string programsRenamedSamples() {
        return damagedCopy("renamed.bin", {{{SoftPadsProgramCategoryName, {'S', 'B', 'N', 'K'}}}, {}});
    }
    static std::string cutInHalf() { return damagedCopy("half.bin", {{}, DemoDiskBytes / 2}); }
    // Cut 2,296 bytes into partition B, which starts at 696 KBytes.
    static std::string cutThroughB() { return damagedCopy("cut.bin", {{}, 715000}); }

    // Null outside the suite's run, so the helpers above work only between SetUpTestSuite and
    // TearDownTestSuite.
    static std::string* dir;
};
std::string* DamagedMediaTest::dir = nullptr;

TEST_F(DamagedMediaTest, TheToolListsWhatCouldBeReadAndSaysWhatCouldNot) {
    const std::string bad = oneBadRecord();
    const std::string half = cutInHalf();
    const std::string cut = cutThroughB();
    const std::string badKind = badKindOfSample();
    const std::string renamed = programsRenamedSamples();
    const std::string lostVolume = badKindOfVolume();
    const std::string lostCategory = badKindOfCategory();
    struct Case {
        std::string medium, path;
        int status;
        std::string out;
        std::vector<std::string> notices;  // on standard error
    };
    const std::vector<Case> cases = {
        {bad, "", 0, "Partition A : 'SYNTHS'\t696.00 KBytes\nPartition B : 'DRUMS'\t82.00 KBytes\n", {}},
        {bad, "A/Soft Pads/Samples", 0, "Warm Pad\t431.98 KBytes\n", {}},
        {bad, "A/Plucks & Bells/Waveforms", 1, "Glass Bell\t172.77 KBytes\n",
         {"Not all of the Waveforms could be read: the file 'Nylon Pluck' is damaged"}},
        {bad, "A/Plucks & Bells", 1, "Programs\t\nSamplebanks\t\nSamples\t\nSequences\t\nWaveforms\t\n",
         {"Not all of volume 'Plucks & Bells' could be read: the file 'Nylon Pluck' is damaged"}},
        {bad, "B/Studio Kit/Samples", 0, "Clap Room\t11.58 KBytes\nHiHat Closed\t5.98 KBytes\nHiHat Open\t5.98 KBytes\n"
                                         "Kick 808ish\t20.19 KBytes\nSnare Tight\t13.73 KBytes\n", {}},
        {half, "", 1, "Partition A : 'SYNTHS'\t696.00 KBytes\nPartition B : '\?\?\?'\t82.00 KBytes\n",
         {"The image is truncated: it ends 389.50 KBytes before the end of the disk (398848 of 797696 bytes)",
          "Partition B could not be read: it lies beyond the end of the image, which is truncated"}},
        {half, "A/Soft Pads/Waveforms", 0, "Warm Pad L\t215.83 KBytes\nWarm Pad R\t215.83 KBytes\n", {}},
        {half, "A", 1, "Vol : 'Plucks & Bells'\t\nVol : 'Soft Pads'\t431.66 KBytes\n",
         {"Volume 'Plucks & Bells' could not be read: its directory is damaged"}},
        {half, "B", 1, "", {"Partition B could not be read: it lies beyond the end of the image, which is truncated"}},
        {cut, "B", 1, "", {"Partition B could not be read: it runs past the end of the image, which is truncated"}},
        {cut, "A/Soft Pads/Samples", 0, "Warm Pad\t431.98 KBytes\n", {}},
        // One record of the samples costs that sample; its samplebank keeps the others.
        {badKind, "B/Studio Kit/Samples", 1,
         "Clap Room\t11.58 KBytes\nHiHat Closed\t5.98 KBytes\nHiHat Open\t5.98 KBytes\nSnare Tight\t13.73 KBytes\n",
         {"Not all of the Samples could be read: the file 'Kick 808ish' is damaged"}},
        {badKind, "B/Studio Kit/Samplebanks", 1, "Studio Kit\t37.69 KBytes\n",
         {"Not all of samplebank 'Studio Kit' could be read: the sample 'Kick 808ish' is damaged"}},
        {badKind, "B/Studio Kit/Samplebanks/Studio Kit", 1,
         "Clap Room\t11.58 KBytes\nHiHat Closed\t5.98 KBytes\nHiHat Open\t5.98 KBytes\nSnare Tight\t13.73 KBytes\n",
         {"Not all of samplebank 'Studio Kit' could be read: the sample 'Kick 808ish' is damaged"}},
        {badKind, "B/Studio Kit/Programs", 0, "KIT 01\t49.99 KBytes\n", {}},
        {renamed, "A", 1, "Vol : 'Plucks & Bells'\t238.49 KBytes\nVol : 'Soft Pads'\t432.13 KBytes\n",
         {"Not all of volume 'Soft Pads' could be read: the file 'Pad Program' is damaged"}},
        {renamed, "A/Soft Pads/Samples", 1, "Warm Pad\t431.98 KBytes\n",
         {"Not all of the Samples could be read: the file 'Pad Program' is damaged"}},
        {renamed, "A/Soft Pads/Programs", 0, "", {}},
        // A damaged record of a volume or category costs what it lists.
        {lostVolume, "", 1, "Partition A : 'SYNTHS'\t696.00 KBytes\nPartition B : 'DRUMS'\t82.00 KBytes\n",
         {"Not all of partition A could be read: the volume 'Soft Pads' is damaged"}},
        {lostVolume, "A", 1, "Vol : 'Plucks & Bells'\t238.49 KBytes\n",
         {"Not all of partition A could be read: the volume 'Soft Pads' is damaged"}},
        {lostCategory, "A/Soft Pads", 1, "Programs\t\nSamplebanks\t\nSamples\t\nSequences\t\nWaveforms\t\n",
         {"Not all of volume 'Soft Pads' could be read: the SMPL directory is damaged"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.medium + " " + c.path);
        CliRun run = cli({"ls", c.medium, c.path});
        EXPECT_EQ(c.status, run.status) << run.err;
        EXPECT_EQ(c.out, run.out);
        for (const std::string& notice : c.notices) EXPECT_NE(std::string::npos, run.err.find(notice + "\n")) << run.err;
        EXPECT_EQ(std::string::npos, run.err.find("Could not read")) << run.err;
    }
}

// `info` prints what of a node could be read, then says what could not, and exits 1.
TEST_F(DamagedMediaTest, InfoSaysWhatOfANodeCouldNotBeRead) {
    struct Case {
        std::string medium, path, row;
        int status;
        std::string notice;
    };
    const std::vector<Case> cases = {
        {programsRenamedSamples(), "A/Soft Pads", "Programs\t0\n", 1,
         "Not all of volume 'Soft Pads' could be read: the file 'Pad Program' is damaged"},
        {badKindOfSample(), "B/Studio Kit/Samplebanks/Studio Kit", "Name\tStudio Kit\n", 1,
         "Not all of samplebank 'Studio Kit' could be read: the sample 'Kick 808ish' is damaged"},
        {demo(), "B/Studio Kit/Samplebanks/Studio Kit", "Name\tStudio Kit\n", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.medium + " " + c.path);
        CliRun run = cli({"info", c.medium, c.path});
        EXPECT_EQ(c.status, run.status);
        EXPECT_NE(std::string::npos, run.out.find(c.row)) << run.out;
        EXPECT_EQ(c.notice.empty() ? "" : "a5k-delvane-cli: " + c.notice + "\n", run.err);
    }
}

TEST_F(DamagedMediaTest, NodesCarryTheirNotices) {
    OpenResult opened = openMedium(cutInHalf());
    ASSERT_TRUE(opened.medium) << opened.error;
    BrowseNode& disk = *opened.medium->node;
    EXPECT_EQ("", disk.damageNotice);  // opening reads no more than the disk's header
    // Succeeds although the image is truncated, because the partitions can still be listed. For
    // partition B below the same call returns false, as nothing in it can be read.
    ASSERT_TRUE(prepareNodeNotingDamage(disk));
    EXPECT_EQ("The image is truncated: it ends 389.50 KBytes before the end of the disk (398848 of 797696 bytes)",
              disk.damageNotice);
    BrowseNode& b = *resolveNodePath(disk, "B").node;
    // Checked before this test prepares B: the node is marked as soon as its disk has been
    // prepared.
    EXPECT_TRUE(b.damaged && b.grey);
    EXPECT_FALSE(prepareNodeNotingDamage(b));
    EXPECT_TRUE(b.childNodes.empty());
    EXPECT_EQ("Partition B could not be read: it lies beyond the end of the image, which is truncated", b.damageNotice);
    // A holds a volume lost to the cut, as listing "A" in the test above shows, but A's contents
    // have not been prepared here, so the node carries no notice yet.
    BrowseNode& a = *resolveNodePath(disk, "A").node;
    EXPECT_TRUE(a.damageNotice.empty());
    EXPECT_FALSE(a.damaged);
}

TEST_F(DamagedMediaTest, ExportAllCountsEverySampleFoundAndEveryPartNotWalked) {
    struct Case {
        std::string medium;
        size_t gathered, written, skipped, parts;
        std::vector<std::string> skippedParts;  // each named on standard error
    };
    const std::vector<Case> cases = {
        {demo(), 8, 8, 0, 0},
        {oneBadRecord(), 8, 7, 1, 0, {"sample 'Nylon Pluck'"}},  // it names a waveform no directory lists
        {badKindOfSample(), 8, 7, 1, 0, {"sample 'Kick 808ish'"}},
        {programsRenamedSamples(), 9, 8, 1, 0, {"sample 'Pad Program'"}},  // the program, as the samples list it
        {badKindOfVolume(), 7, 7, 0, 1, {"volume 'Soft Pads' of partition A"}},
        {badKindOfCategory(), 8, 7, 1, 0, {"sample 'Warm Pad'"}},  // its waveforms are not known
        // Beyond the cut: one volume, the samples directory of the other, and partition B.
        {cutInHalf(), 0, 0, 0, 3,
         {"volume 'Plucks & Bells' of partition A", "the samples of volume 'Soft Pads'", "partition B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.medium);
        OpenResult opened = openMedium(c.medium);
        ASSERT_TRUE(opened.medium) << opened.error;
        const std::string out = testsupport::makeTempDir();
        BatchExport batch(c.medium, out);
        batch.gatherMedium(*opened.medium);
        BatchExportTotals totals = runBatchExport(batch, [](size_t, const std::string&) { return true; });
        EXPECT_EQ(c.gathered, totals.gathered);
        EXPECT_EQ(c.written, totals.written);
        EXPECT_EQ(c.skipped, totals.skippedDamaged);
        EXPECT_EQ(c.parts, totals.unreadableParts);
        CliRun run = cli({"export-all", c.medium, testsupport::makeTempDir()});
        EXPECT_NE(std::string::npos, run.err.find("Exported " + std::to_string(c.written) + " of " +
                                                  std::to_string(c.gathered) + " sample(s)"))
            << run.err;
        EXPECT_EQ(c.skipped + c.parts == 0 ? 0 : 1, run.status) << run.err;
        for (const std::string& part : c.skippedParts)
            EXPECT_NE(std::string::npos, run.err.find("Skipped " + part + " of '" + c.medium + "'")) << run.err;
    }
}

// A samplebank with a member that cannot be read is written as an instrument of the others, and
// the summary says what it lacks.
TEST_F(DamagedMediaTest, AnInstrumentLackingADamagedMemberIsWrittenAndSaysSo) {
    const std::string medium = badKindOfSample();
    const std::string out = testsupport::makeTempDir();
    CliRun run = cli({"export-all", "--instruments", "sfz", medium, out});
    EXPECT_EQ(1, run.status);
    const std::string instrument = out + "/B - DRUMS/Studio Kit/Studio Kit.sfz";
    const std::string text = testsupport::readFile(instrument);
    for (const char* member : {"Snare Tight", "Clap Room", "HiHat Closed", "HiHat Open"})
        EXPECT_NE(std::string::npos, text.find(std::string("sample=") + member + ".wav")) << member;
    EXPECT_EQ(std::string::npos, text.find("Kick 808ish"));
    EXPECT_NE(std::string::npos, run.err.find("'" + instrument + "' is written without what could not be read: "
                                              "the sample 'Kick 808ish' is damaged\n"))
        << run.err;
}

// ---- archives ----

testmedia::Volume drums() {
    testmedia::Volume volume{"Drums"};
    // The order matters to the archive test: record 2 there is "Snare", the second one added. Each
    // waveform has 64 samples of 2 bytes, 128 bytes in all; the listed 640 Bytes include 512 more
    // that are not sample data.
    volume.addWaveform("Kick", 44100, std::vector<int16_t>(64, 100));
    volume.addWaveform("Snare", 44100, std::vector<int16_t>(64, -100));
    return volume;
}

TEST_F(DamagedMediaTest, AnArchiveEntryOutsideTheFileCostsThatEntry) {
    struct Case {
        const char* what;
        size_t record;  // whose length points outside the file
        std::string waveforms;
        std::string notice;
        int waveformsStatus;
    };
    const std::vector<Case> cases = {
        {"a stored file", 2, "Kick\t640 Bytes\n",
         "Not all of the Waveforms could be read: the file 'Snare' is damaged", 1},
        {"the information text", 0, "Kick\t640 Bytes\nSnare\t640 Bytes\n",
         "The archive's information text could not be read: its length points outside the archive", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testmedia::Archive archive = testmedia::archiveFromVolume(drums(), "Notes\n");
        archive.records[c.record].length = 0x7fffffff;
        const std::string path = *dir + "/damaged.a3k";
        testmedia::writeArchive(archive, path);
        CliRun top = cli({"ls", path});
        EXPECT_EQ(0u, top.out.find("A3kFileInfo.txt\t\nVol: 'Drums'\t")) << top.out;
        CliRun waveforms = cli({"ls", path, "Drums/Waveforms"});
        EXPECT_EQ(c.waveforms, waveforms.out) << waveforms.err;
        EXPECT_NE(std::string::npos, (top.err + waveforms.err).find(c.notice)) << top.err << waveforms.err;
        EXPECT_EQ(1, top.status);
        EXPECT_EQ(c.waveformsStatus, waveforms.status);
        // The text is shown when it could be read; else `info` says why and fails.
        CliRun text = cli({"info", path, "A3kFileInfo.txt"});
        EXPECT_EQ(c.record == 0 ? 1 : 0, text.status);
        EXPECT_EQ(c.record == 0 ? "" : "Notes\n", text.out);
        EXPECT_EQ(c.record == 0 ? "a5k-delvane-cli: " + c.notice + "\n" : "", text.err);
    }
}

// A stored sample whose bytes lie outside the archive costs that sample: the samplebank that
// holds it keeps its other members and says which one is missing, and the program that plays
// the samplebank is read as before.
TEST_F(DamagedMediaTest, AnArchiveSampleOutsideTheFileCostsOnlyThatMember) {
    testmedia::Volume volume = drums();
    volume.addSample(testmedia::monoSample("Kick", "Kick"));
    volume.addSample(testmedia::monoSample("Snare", "Snare"));
    volume.addSamplebank({"Kit", {"Kick", "Snare"}});
    testmedia::ProgramDesc program{"KIT"};
    program.assignments.push_back({"Kit", testmedia::TypeSamplebank});
    volume.addProgram(program);
    testmedia::Archive archive = testmedia::archiveFromVolume(volume, "Notes\n");
    ASSERT_EQ(7u, archive.records.size());  // the text, two waveforms, two samples, the samplebank, the program
    archive.records[4].length = 0x7fffffff;  // the sample "Snare"
    const std::string path = *dir + "/member.a3k";
    testmedia::writeArchive(archive, path);

    CliRun bank = cli({"ls", path, "Drums/Samplebanks/Kit"});
    EXPECT_EQ(1, bank.status);
    EXPECT_EQ(0u, bank.out.find("Kick\t")) << bank.out;
    EXPECT_EQ(std::string::npos, bank.out.find("Snare")) << bank.out;
    EXPECT_NE(std::string::npos, bank.err.find("Not all of samplebank 'Kit' could be read: the sample 'Snare' is damaged\n"))
        << bank.err;
    CliRun programs = cli({"ls", path, "Drums/Programs"});
    EXPECT_EQ(0, programs.status) << programs.err;
    EXPECT_EQ(0u, programs.out.find("KIT\t")) << programs.out;
    CliRun kit = cli({"ls", path, "Drums/Programs/KIT"});
    EXPECT_EQ(1, kit.status);
    EXPECT_EQ(0u, kit.out.find("Kit\t")) << kit.out;
}

TEST_F(DamagedMediaTest, ATextFileIsNotAVolumeArchive) {
    const std::string path = *dir + "/notes.a3k";
    testsupport::writeFile(path, "Just some notes\n");
    OpenResult opened = openArchiveMedium(path);
    EXPECT_FALSE(opened.medium);
    EXPECT_EQ("File '" + path + "' is not a volume archive", opened.error);
}

// ---- saving where it cannot be written ----

class ScratchMount {
public:
    // Mounting needs privileges. A failure only leaves `mounted` false, which lets the test skip
    // and keeps the destructor from unmounting something it did not mount.
    ScratchMount(const std::string& where, const char* options) : path(where) {
        fs::create_directories(path);
        mounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, options) == 0;
    }
    ~ScratchMount() {
        if (mounted) ::umount(path.c_str());
    }
    // A remount keeps the contents, so files meant to be there must be written before this call.
    void makeReadOnly() {
        mounted = mounted && ::mount("tmpfs", path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    std::string path;
    bool mounted = false;
};

TEST_F(DamagedMediaTest, AFailedSaveSaysWhyAndLeavesNoFile) {
    // Writes to /dev/full fail with ENOSPC for every user, so this check comes before the part
    // that needs root.
    CliRun full = cli({"save", demo(), "/dev/full"});
    EXPECT_EQ(1, full.status);
    EXPECT_EQ("a5k-delvane-cli: Could not write '/dev/full': No space left on device\n", full.err);

    // 256 KBytes cannot hold the 779 KByte disk. The 1 MByte mount below could, so there only the
    // read-only state can make the save fail.
    ScratchMount small(*dir + "/small", "size=256k");
    ScratchMount readOnly(*dir + "/read-only", "size=1m");
    if (!small.mounted || !readOnly.mounted) GTEST_SKIP() << "mounting a tmpfs needs root";
    // A file the failed save was to replace stays as it was.
    testsupport::writeFile(small.path + "/old.bin", "old");
    testsupport::writeFile(readOnly.path + "/old.bin", "old");
    readOnly.makeReadOnly();
    ASSERT_TRUE(readOnly.mounted);
    struct Case {
        std::string folder, reason;
    };
    for (const Case& c : {Case{small.path, "No space left on device"}, Case{readOnly.path, "Read-only file system"}}) {
        SCOPED_TRACE(c.folder);
        for (const std::string name : {"new.bin", "old.bin"}) {
            CliRun run = cli({"save", demo(), c.folder + "/" + name});
            EXPECT_EQ(1, run.status);
            EXPECT_EQ("a5k-delvane-cli: Could not write '" + c.folder + "/" + name + "': " + c.reason + "\n", run.err);
        }
        // Comparing the whole folder also catches a temporary file left under an unexpected name.
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(c.folder)) left.push_back(entry.path().filename().string());
        EXPECT_EQ(std::vector<std::string>{"old.bin"}, left);
        EXPECT_EQ("old", testsupport::readFile(c.folder + "/old.bin"));
    }
}

TEST_F(DamagedMediaTest, ASaveReplacesAFileOnlyWhenWholeAndACancelLeavesNothing) {
    const std::string out = *dir + "/copy.bin";
    // Twice the disk's size, so a save that wrote over the old file without shortening it would
    // leave a tail of 'x' and fail the comparison.
    testsupport::writeFile(out, std::string(DemoDiskBytes * 2, 'x'));
    CliRun run = cli({"save", demo(), out});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(testsupport::readFile(demo()), testsupport::readFile(out));
    // The mask can only be read by setting it, so it is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(0, ::stat(out.c_str(), &info));
    // The saved file gets the permissions of a normally created one: with a mask of 022, 0644.
    EXPECT_EQ(0666u & ~mask, info.st_mode & 0777u);

    OpenResult opened = openMedium(demo());
    ASSERT_TRUE(opened.medium) << opened.error;
    // Already set before the save begins, so both saves below are cancelled from the start.
    std::atomic<char> cancel{1};
    const std::string cancelled = *dir + "/cancelled.bin";
    EXPECT_EQ(1, opened.medium->disk->saveBinary(cancelled.c_str(), nullptr, &cancel, false));
    // errno is read directly after the save, before another call can change it.
    EXPECT_EQ(ECANCELED, errno);
    EXPECT_EQ(1, opened.medium->disk->saveBinary(out.c_str(), nullptr, &cancel, false));
    EXPECT_FALSE(fs::exists(cancelled));
    EXPECT_EQ(testsupport::readFile(demo()), testsupport::readFile(out));  // the file it would replace stays
    // Looks at the shared folder itself, not its subfolders, for temporary files left by the
    // finished or cancelled saves.
    for (const auto& entry : fs::directory_iterator(*dir))
        EXPECT_EQ(std::string::npos, entry.path().string().find(".partial-")) << entry.path();
}

}  // namespace
