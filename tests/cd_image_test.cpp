// SPDX-License-Identifier: MIT
// CD images of sampler disks: the cue sheet and CloneCD control file reader, the sector
// reader against the plain bytes it stands for (whole reads, byte by byte, damaged sectors),
// what opening a broken sheet says, and the tool on builder disks wrapped in every kind:
// outline, every exported WAV and the saved image equal those of the plain image.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "browse/node_path.h"
#include "browse/opened_medium.h"
#include "browse/waveform_peaks.h"
#include "disk/disk.h"
#include "image/cd_image.h"
#include "image/cd_sheet.h"
#include "tests/media/cd_builder.h"
#include "tests/media/testmedia.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;
namespace media = testmedia;
using testsupport::CliRun;
using testsupport::filesBelow;
using zeth::CdDataTrack;
using zeth::CdTrackMode;

namespace {

const media::CdKind AllKinds[] = {media::CdKind::Iso, media::CdKind::Mode1Cue, media::CdKind::Mode2Cue,
                                  media::CdKind::CloneCd};
const media::CdKind RawKinds[] = {media::CdKind::Mode1Cue, media::CdKind::Mode2Cue, media::CdKind::CloneCd};

CliRun cli(const std::vector<std::string>& arguments) { return testsupport::runProgram(DELVANE_CLI_PATH, arguments); }

media::Bytes randomBytes(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    media::Bytes bytes(count);
    for (uint8_t& byte : bytes) byte = uint8_t(random());
    return bytes;
}

media::Bytes paddedToSectors(media::Bytes bytes) {
    bytes.resize((bytes.size() + media::kCdUserBytes - 1) / media::kCdUserBytes * media::kCdUserBytes, 0);
    return bytes;
}

std::vector<int16_t> wave(size_t frames, unsigned seed) {
    std::vector<int16_t> out(frames);
    for (size_t i = 0; i < frames; ++i) out[i] = int16_t((i * 2654435761u + seed * 977) >> 8);
    return out;
}

// Two partitions: a stereo and a mono sample on the first, a long mono one on the second.
media::Disk samplerDisk() {
    media::Volume keys("Keys");
    keys.addWaveform("Piano L", 44100, wave(3000, 1));
    keys.addWaveform("Piano R", 44100, wave(3000, 2));
    keys.addWaveform("Organ", 22050, wave(2000, 3));
    keys.addSample(media::stereoSample("Piano", "Piano L", "Piano R", 44100));
    keys.addSample(media::monoSample("Organ", "Organ", 22050));
    media::Volume pads("Pads");
    pads.addWaveform("Long", 48000, wave(30000, 4));
    pads.addSample(media::monoSample("Long", "Long", 48000));
    media::Disk disk;
    disk.partitions.resize(2);
    disk.partitions[0].name = "MAIN";
    disk.partitions[1].name = "SECOND";
    disk.partitions[1].slot = 2;
    media::addVolumes(disk.partitions[0], {keys});
    media::addVolumes(disk.partitions[1], {pads});
    return disk;
}

std::string bytesText(const media::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

// ---- Sheets --------------------------------------------------------------------------------

TEST(CdSheet, CueSheetsGiveTheirFirstDataTrack) {
    struct Case {
        const char* name;
        std::string text;
        std::string file;
        unsigned number;
        CdTrackMode mode;
        uint64_t firstSector, sectorCount;
    };
    const Case cases[] = {
        {"one raw track", "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n", "disc.bin", 1,
         CdTrackMode::Mode1Raw, 0, 0},
        {"lower case, CR LF, byte-order mark, comments",
         "\xEF\xBB\xBFREM GENRE Sampler\r\ntitle \"Drums\"\r\nfile \"My Disc.bin\" binary\r\n track 1 mode2/2352\r\n"
         "  index 1 00:00:00\r\n",
         "My Disc.bin", 1, CdTrackMode::Mode2Form1Raw, 0, 0},
        {"unquoted name, ISO mode", "FILE disc.iso BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n", "disc.iso", 1,
         CdTrackMode::Mode1Cooked, 0, 0},
        {"mode 2 without sync", "FILE d.bin BINARY\nTRACK 01 MODE2/2336\nINDEX 01 00:00:00\n", "d.bin", 1,
         CdTrackMode::Mode2Form1Cooked, 0, 0},
        {"music first, data second, music after in the same file",
         "FILE \"mixed.bin\" BINARY\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n TRACK 02 MODE1/2352\n"
         "  INDEX 00 00:10:00\n  INDEX 01 00:12:00\n TRACK 03 AUDIO\n  INDEX 00 01:00:10\n  INDEX 01 01:02:10\n",
         "mixed.bin", 2, CdTrackMode::Mode1Raw, 900, 4510 - 900},
        {"next track without a pregap ends the data at its INDEX 01",
         "FILE a.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:02:05\n", "a.bin", 1,
         CdTrackMode::Mode1Raw, 0, 155},
        {"one file per track: the data file runs to its end",
         "FILE \"t1.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE \"t2.bin\" BINARY\nTRACK 02 MODE2/2352\n"
         "INDEX 01 00:00:00\nFILE \"t3.bin\" BINARY\nTRACK 03 AUDIO\nINDEX 01 00:00:00\n",
         "t2.bin", 2, CdTrackMode::Mode2Form1Raw, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zeth::CdSheetKind::Cue, zeth::cdSheetKindOf(c.text));
        CdDataTrack track;
        std::string problem;
        ASSERT_TRUE(zeth::parseCueSheet(c.text, track, problem)) << problem;
        EXPECT_EQ(c.file, track.dataFile);
        EXPECT_EQ(c.number, track.number);
        EXPECT_EQ(int(c.mode), int(track.mode));
        EXPECT_EQ(c.firstSector, track.firstSector);
        EXPECT_EQ(c.sectorCount, track.sectorCount);
    }
}

TEST(CdSheet, BrokenSheetsSayWhatIsWrong) {
    struct Case {
        bool cloneCd;
        std::string text;
        std::string problem;
    };
    const Case cases[] = {
        {false, "FILE a.bin BINARY\nTRACK 01 MODE3/2352\nINDEX 01 00:00:00\n",
         "gives track 1 the mode 'MODE3/2352', which is not a CD data or audio mode"},
        {false, "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:10:00\n",
         "has no data track"},
        {false, "FILE a.bin BINARY\nTRACK 01 MODE1/2352\n", "gives track 1 no INDEX 01"},
        {false, "TRACK 01 MODE1/2352\nINDEX 01 00:00:00\nFILE a.bin BINARY\n", "names no FILE before track 1"},
        {false, "FILE a.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:61:00\n",
         "has an INDEX line without an index number and a time mm:ss:ff"},
        {false, "FILE a.bin BINARY\nTRACK MODE1/2352\nINDEX 01 00:00:00\n",
         "has a TRACK line without a track number and mode"},
        {false, "FILE a.wav WAVE\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
         "names 'a.wav' as a WAVE file; a data track is stored as BINARY"},
        {false, "FILE a.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:05:00\nTRACK 02 AUDIO\nINDEX 01 00:05:00\n",
         "gives track 1 no sectors before track 2"},
        {true, "[CloneCD]\nVersion=3\n[TRACK 1]\nMODE=3\nINDEX 1=0\n",
         "gives track 1 the mode '3', which is not a CD data or audio mode"},
        {true, "[CloneCD]\nVersion=3\n[TRACK 1]\nMODE=0\nINDEX 1=0\n", "has no data track"},
        {true, "[CloneCD]\n[TRACK 1]\nMODE=1\nINDEX 1=-150\n",
         "gives track 1 the index '-150', which is not a sector number"},
        {true, "[CloneCD]\n[Disc]\nDataTracksScrambled=1\n[TRACK 1]\nMODE=1\nINDEX 1=0\n",
         "describes scrambled data tracks, which this program does not read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CdDataTrack track;
        std::string problem;
        const bool parsed = c.cloneCd ? zeth::parseCloneCdSheet(c.text, "a.img", track, problem)
                                      : zeth::parseCueSheet(c.text, track, problem);
        EXPECT_FALSE(parsed);
        EXPECT_EQ(c.problem, problem);
    }
}

TEST(CdSheet, CloneCdControlFilesGiveTheirFirstDataTrack) {
    const std::string text =
        "[CloneCD]\r\nVersion=3\r\n[Disc]\r\nTocEntries=3\r\nDataTracksScrambled=0\r\n[Entry 0]\r\nPoint=0x01\r\n"
        "[TRACK 1]\r\nMODE=0\r\nINDEX 1=0\r\n[TRACK 2]\r\nMODE=2\r\nINDEX 0=1000\r\nINDEX 1=1150\r\n"
        "[TRACK 3]\r\nMODE=0\r\nINDEX 0=5000\r\nINDEX 1=5150\r\n";
    EXPECT_EQ(zeth::CdSheetKind::CloneCd, zeth::cdSheetKindOf(text));
    CdDataTrack track;
    std::string problem;
    ASSERT_TRUE(zeth::parseCloneCdSheet(text, "disc.img", track, problem)) << problem;
    EXPECT_EQ("disc.img", track.dataFile);
    EXPECT_EQ(2u, track.number);
    EXPECT_EQ(int(CdTrackMode::Mode2Form1Raw), int(track.mode));
    EXPECT_EQ(1150u, track.firstSector);
    EXPECT_EQ(5000u - 1150u, track.sectorCount);
}

TEST(CdSheet, OnlySheetsAreTakenForSheets) {
    const std::pair<std::string, zeth::CdSheetKind> cases[] = {
        {"YAMAHA_dev3", zeth::CdSheetKind::None},
        {"FILE a.bin BINARY\n", zeth::CdSheetKind::None},  // no track
        {std::string("FILE a.bin BINARY\nTRACK 01 MODE1/2352\0", 39), zeth::CdSheetKind::None},
        {"\n\n  [clonecd]\nVersion=3\n", zeth::CdSheetKind::CloneCd},
        {"Version=3\n[CloneCD]\n", zeth::CdSheetKind::None},
    };
    for (const auto& [text, kind] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(int(kind), int(zeth::cdSheetKindOf(text)));
    }
}

// ---- The sector reader ----------------------------------------------------------------------

class CdSectorsTest : public ::testing::Test {
protected:
    void SetUp() override { dir = testsupport::makeTempDir(); }

    std::unique_ptr<zeth::DiskImage> open(const std::string& path) {
        std::string problem;
        std::unique_ptr<zeth::DiskImage> image = zeth::openImageFile(path, problem);
        EXPECT_TRUE(image) << problem;
        return image;
    }

    std::string dir;
};

// Every kind, with and without music around the data, delivers exactly the plain bytes
// (padded to whole sectors): in one read, byte by byte, and in reads that cross sectors.
TEST_F(CdSectorsTest, DeliverThePlainBytesHoweverTheyAreRead) {
    const media::Bytes plain = randomBytes(7 * media::kCdUserBytes + 123, 1);
    const media::Bytes expected = paddedToSectors(plain);
    const media::CdOptions layouts[] = {{0, 0}, {300, 0}, {40, 200}};
    for (media::CdKind kind : AllKinds) {
        for (const media::CdOptions& options : layouts) {
            SCOPED_TRACE(std::string(media::cdKindName(kind)) + ", music sectors " +
                         std::to_string(options.audioSectorsBefore) + "/" + std::to_string(options.audioSectorsAfter));
            const media::CdFiles files = media::writeCdImage(plain, kind, dir + "/disc", options);
            std::unique_ptr<zeth::DiskImage> image = open(files.open);
            ASSERT_TRUE(image);
            ASSERT_EQ(expected.size(), image->size());
            media::Bytes whole(expected.size());
            image->readRange(0, whole.data(), whole.size());
            EXPECT_TRUE(whole == expected);
            for (size_t at = 0; at < expected.size(); ++at) {
                uint8_t byte = 0;
                image->seek(at, zeth::SeekSet);
                ASSERT_EQ(1u, image->read(&byte, 1, 1)) << at;
                ASSERT_EQ(expected[at], byte) << at;
            }
            for (uint64_t at : {uint64_t(1), uint64_t(2047), uint64_t(2048 * 3 - 5), uint64_t(5000)}) {
                media::Bytes piece(6000);
                image->readRange(at, piece.data(), piece.size());
                EXPECT_TRUE(std::equal(piece.begin(), piece.end(), expected.begin() + at)) << at;
            }
            EXPECT_TRUE(image->unreadableRanges().empty());
        }
    }
}

// A sector whose sync, header or subheader is wrong, and a last sector the file holds only
// in part, are unreadable like a bad block: exactly their 2,048 bytes read as 0 and are named.
TEST_F(CdSectorsTest, DamagedSectorsAreUnreadableAndNamed) {
    const media::Bytes plain = randomBytes(10 * media::kCdUserBytes, 2);
    struct Case {
        const char* name;
        media::CdKind kind;
        size_t byteInSector;  // the byte changed in sector 4; past the sector: the file is cut there
        uint8_t value;
    };
    const Case cases[] = {
        {"sync", media::CdKind::Mode1Cue, 5, 0x7F},
        {"mode byte", media::CdKind::Mode1Cue, 15, 2},
        {"address", media::CdKind::CloneCd, 14, 0x01},
        {"address not BCD", media::CdKind::Mode2Cue, 13, 0x6A},
        {"subheader copies differ", media::CdKind::Mode2Cue, 18, 0x09},
        {"form 2 subheader", media::CdKind::Mode2Cue, 18, 0x28},
    };
    const uint64_t damaged = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const media::CdFiles files = media::writeCdImage(plain, c.kind, dir + "/disc");
        std::string data = testsupport::readFile(files.data);
        const uint64_t at = media::cdSectorOffset(c.kind, damaged) + c.byteInSector;
        if (c.byteInSector == 18) data[at + 4] = char(c.value);  // both copies, or one
        if (c.value != 0x09) data[at] = char(c.value);
        testsupport::writeFile(files.data, data);
        std::unique_ptr<zeth::DiskImage> image = open(files.open);
        ASSERT_TRUE(image);
        media::Bytes whole(plain.size());
        image->readRange(0, whole.data(), whole.size());
        media::Bytes expected = plain;
        std::fill_n(expected.begin() + damaged * 2048, 2048, 0);
        EXPECT_TRUE(whole == expected);
        ASSERT_EQ(1u, image->unreadableRanges().size());
        EXPECT_EQ(damaged * 2048, image->unreadableRanges()[0].offset);
        EXPECT_EQ(2048u, image->unreadableRanges()[0].length);
        EXPECT_FALSE(image->mediumGone());
    }
}

TEST_F(CdSectorsTest, ATruncatedLastSectorIsUnreadable) {
    const media::Bytes plain = randomBytes(5 * media::kCdUserBytes, 3);
    for (media::CdKind kind : RawKinds) {
        SCOPED_TRACE(media::cdKindName(kind));
        const media::CdFiles files = media::writeCdImage(plain, kind, dir + "/disc");
        fs::resize_file(files.data, fs::file_size(files.data) - 300);
        std::unique_ptr<zeth::DiskImage> image = open(files.open);
        ASSERT_TRUE(image);
        ASSERT_EQ(plain.size(), image->size());
        media::Bytes whole(plain.size());
        image->readRange(0, whole.data(), whole.size());
        EXPECT_TRUE(std::equal(plain.begin(), plain.end() - 2048, whole.begin()));
        EXPECT_TRUE(std::all_of(whole.end() - 2048, whole.end(), [](uint8_t b) { return b == 0; }));
        ASSERT_EQ(1u, image->unreadableRanges().size());
        EXPECT_EQ(4u * 2048, image->unreadableRanges()[0].offset);
    }
}

// Raw sectors are found by their sync without a sheet; other files are read as they are.
TEST_F(CdSectorsTest, RawSectorsAreFoundWithoutASheet) {
    const media::Bytes plain = randomBytes(3 * media::kCdUserBytes, 4);
    for (media::CdKind kind : AllKinds) {
        SCOPED_TRACE(media::cdKindName(kind));
        const media::CdFiles files = media::writeCdImage(plain, kind, dir + "/disc");
        std::unique_ptr<zeth::DiskImage> image = open(files.data);
        ASSERT_TRUE(image);
        EXPECT_EQ(kind != media::CdKind::Iso, dynamic_cast<zeth::CdImage*>(image.get()) != nullptr);
        media::Bytes whole(plain.size());
        image->readRange(0, whole.data(), whole.size());
        EXPECT_TRUE(whole == plain);
    }
}

// ---- Opening ------------------------------------------------------------------------------

TEST_F(CdSectorsTest, SheetsThatCannotBeFollowedSayWhy) {
    media::Bytes plain = media::buildDisk(samplerDisk());
    const media::CdFiles mode1 = media::writeCdImage(plain, media::CdKind::Mode1Cue, dir + "/mode1");
    const media::CdFiles iso = media::writeCdImage(plain, media::CdKind::Iso, dir + "/plain");
    const media::CdFiles clone = media::writeCdImage(plain, media::CdKind::CloneCd, dir + "/clone");
    fs::remove(clone.data);
    struct Case {
        const char* name;
        std::string sheet;  // written as sheet.cue unless empty
        std::string open;
        std::string message;
    };
    const std::string sheet = dir + "/sheet.cue";
    const Case cases[] = {
        {"missing file", "FILE \"gone.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n", sheet,
         "CD sheet '" + sheet + "' names the data file 'gone.bin', which could not be opened: No such file or directory"},
        {"unknown mode", "FILE \"mode1.bin\" BINARY\nTRACK 01 MODE3/2352\nINDEX 01 00:00:00\n", sheet,
         "CD sheet '" + sheet + "' gives track 1 the mode 'MODE3/2352', which is not a CD data or audio mode"},
        {"raw sectors given as ISO", "FILE \"mode1.bin\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n", sheet,
         "CD sheet '" + sheet + "' gives track 1 as MODE1/2048, but 'mode1.bin' does not hold sectors of that mode"},
        {"mode 1 given as mode 2", "FILE \"mode1.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n", sheet,
         "CD sheet '" + sheet + "' gives track 1 as MODE2/2352, but 'mode1.bin' does not hold sectors of that mode"},
        {"ISO given as raw", "FILE \"plain.iso\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n", sheet,
         "CD sheet '" + sheet + "' gives track 1 as MODE1/2352, but 'plain.iso' does not hold sectors of that mode"},
        {"track past the end", "FILE \"mode1.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 70:00:00\n", sheet,
         "CD sheet '" + sheet + "' gives track 1 as MODE1/2352, but 'mode1.bin' ends before the track begins"},
        {"music only", "FILE \"mode1.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", sheet,
         "CD sheet '" + sheet + "' has no data track"},
        {"CloneCD without its image", "", clone.sheet,
         "CD sheet '" + clone.sheet + "' names the data file 'clone.img', which could not be opened: "
                                      "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.sheet.empty()) testsupport::writeFile(sheet, c.sheet);
        zeth::MediumOutcome opened = zeth::openMedium(c.open);
        EXPECT_FALSE(opened.value);
        EXPECT_EQ(c.message, opened.message);
        CliRun run = cli({"outline", c.open});
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_NE(std::string::npos, run.err.find(c.message)) << run.err;
    }
}

// ---- The tool on wrapped builder disks ------------------------------------------------------

class CdDiskTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new std::string(testsupport::makeTempDir());
        report = new media::DiskReport;
        plain = new media::Bytes(media::buildDisk(samplerDisk(), report));
        testsupport::writeFile(*dir + "/plain.bin", bytesText(*plain));
    }
    static void TearDownTestSuite() {
        delete dir;
        delete report;
        delete plain;
    }
    static std::string* dir;
    static media::DiskReport* report;
    static media::Bytes* plain;
};

std::string* CdDiskTest::dir = nullptr;
media::DiskReport* CdDiskTest::report = nullptr;
media::Bytes* CdDiskTest::plain = nullptr;

TEST_F(CdDiskTest, EveryKindGivesTheOutlineWavsAndImageOfThePlainDisk) {
    const std::string plainPath = *dir + "/plain.bin";
    const CliRun plainOutline = cli({"outline", "--detailed", plainPath});
    ASSERT_EQ(0, plainOutline.status) << plainOutline.err;
    ASSERT_EQ(0, cli({"export-all", plainPath, *dir + "/plain-wavs"}).status);
    const auto plainWavs = filesBelow(*dir + "/plain-wavs");
    ASSERT_EQ(3u, plainWavs.size());
    const std::string plainBytes = bytesText(paddedToSectors(*plain));
    int n = 0;
    for (media::CdKind kind : AllKinds) {
        for (bool bare : {false, true}) {
            SCOPED_TRACE(std::string(media::cdKindName(kind)) + (bare ? ", data file opened directly" : ""));
            const std::string stem = *dir + "/disc" + std::to_string(++n);
            const media::CdFiles files = media::writeCdImage(*plain, kind, stem, {bare ? 0u : 150u, 0});
            const std::string opened = bare ? files.data : files.open;
            const CliRun outline = cli({"outline", "--detailed", opened});
            EXPECT_EQ(0, outline.status) << outline.err;
            EXPECT_EQ(plainOutline.out, outline.out);
            const CliRun exported = cli({"export-all", opened, stem + "-wavs"});
            EXPECT_EQ(0, exported.status) << exported.err;
            EXPECT_TRUE(plainWavs == filesBelow(stem + "-wavs"));
            const CliRun saved = cli({"save", opened, stem + "-saved.bin"});
            EXPECT_EQ(0, saved.status) << saved.err;
            EXPECT_TRUE(plainBytes == testsupport::readFile(stem + "-saved.bin"));
        }
    }
}

// A damaged sector inside a waveform: the export and the save finish, write zeros for that
// sector's 2,048 bytes only, name them, and exit 1; the other samples are whole.
TEST_F(CdDiskTest, ADamagedSectorIsReportedLikeABadBlock) {
    const media::EntryReport& entry = report->partitions[1].entry("Pads/SMPL/Long");
    const uint64_t sector = (entry.extents.at(0).offset + 512 + 20000) / 2048;
    const std::string named = "bytes " + std::to_string(sector * 2048) + " to " + std::to_string(sector * 2048 + 2047);
    for (media::CdKind kind : RawKinds) {
        SCOPED_TRACE(media::cdKindName(kind));
        const std::string stem = *dir + "/damaged";
        const media::CdFiles files = media::writeCdImage(*plain, kind, stem);
        std::string data = testsupport::readFile(files.data);
        data[media::cdSectorOffset(kind, sector) + 3] = 0x12;  // inside the sync
        testsupport::writeFile(files.data, data);

        const CliRun outline = cli({"outline", files.open});
        EXPECT_EQ(0, outline.status) << outline.err;
        const CliRun saved = cli({"save", files.open, stem + "-saved.bin"});
        EXPECT_EQ(1, saved.status);
        EXPECT_NE(std::string::npos, saved.err.find("2048 byte(s) of '" + files.open + "' could not be read")) << saved.err;
        EXPECT_NE(std::string::npos, saved.err.find(named)) << saved.err;
        std::string expected = bytesText(paddedToSectors(*plain));
        expected.replace(sector * 2048, 2048, std::string(2048, '\0'));
        EXPECT_TRUE(expected == testsupport::readFile(stem + "-saved.bin"));

        const CliRun exported = cli({"export", files.open, "B/Pads/Samples/Long", stem + "-long.wav"});
        EXPECT_EQ(1, exported.status);
        EXPECT_NE(std::string::npos, exported.err.find(named)) << exported.err;
        const CliRun whole = cli({"export", files.open, "A/Keys/Samples/Piano", stem + "-piano.wav"});
        EXPECT_EQ(0, whole.status) << whole.err;
    }
}

TEST_F(CdDiskTest, ATruncatedLastSectorFailsTheSave) {
    for (media::CdKind kind : RawKinds) {
        SCOPED_TRACE(media::cdKindName(kind));
        const media::CdFiles files = media::writeCdImage(*plain, kind, *dir + "/cut");
        fs::resize_file(files.data, fs::file_size(files.data) - 1000);
        const uint64_t last = paddedToSectors(*plain).size() - 2048;
        const CliRun saved = cli({"save", files.open, *dir + "/cut-saved.bin"});
        EXPECT_EQ(1, saved.status);
        EXPECT_NE(std::string::npos,
                  saved.err.find("bytes " + std::to_string(last) + " to " + std::to_string(last + 2047)))
            << saved.err;
    }
}

// The waveform view reads on a thread of its own through a second opening of the medium,
// which must be a CD image again.
TEST_F(CdDiskTest, TheWaveformViewReadsTheSectorsData) {
    const media::CdFiles files = media::writeCdImage(*plain, media::CdKind::Mode2Cue, *dir + "/peaks");
    zeth::MediumOutcome plainMedium = zeth::openMedium(*dir + "/plain.bin");
    zeth::MediumOutcome cdMedium = zeth::openMedium(files.open);
    ASSERT_TRUE(plainMedium.value && cdMedium.value) << cdMedium.message;
    std::vector<zeth::WaveformPeaks> peaks;
    for (zeth::MediumOutcome* opened : {&plainMedium, &cdMedium}) {
        const zeth::Outcome<zeth::BrowseNode*> found = zeth::resolveNodePath(*opened->value->node, "A/Keys/Samples/Piano");
        ASSERT_TRUE(found.ok()) << found.message;
        auto reader = zeth::PrivatePeaksReader::prepare(*found.value->element, opened->value->path);
        ASSERT_TRUE(reader.ok()) << reader.message;
        std::atomic<bool> cancel{false};
        peaks.push_back(reader.value->read(200, cancel));
        EXPECT_EQ("", peaks.back().problem);
    }
    ASSERT_EQ(2u, peaks[1].channels.size());
    for (size_t channel = 0; channel < 2; ++channel) {
        ASSERT_EQ(peaks[0].channels[channel].size(), peaks[1].channels[channel].size());
        for (size_t column = 0; column < peaks[0].channels[channel].size(); ++column) {
            EXPECT_EQ(peaks[0].channels[channel][column].minimum, peaks[1].channels[channel][column].minimum);
            EXPECT_EQ(peaks[0].channels[channel][column].maximum, peaks[1].channels[channel][column].maximum);
        }
    }
}

TEST_F(CdDiskTest, TheSaveDialogSaysACdImageIsSavedAsPlainSectors) {
    const media::CdFiles iso = media::writeCdImage(*plain, media::CdKind::Iso, *dir + "/title");
    const media::CdFiles raw = media::writeCdImage(*plain, media::CdKind::CloneCd, *dir + "/title");
    const std::pair<std::string, std::string> cases[] = {
        {*dir + "/plain.bin", "Save disk image..."},
        {iso.open, "Save disk image..."},
        {raw.open, "Save disk image as a plain image (2048-byte sectors)..."},
        {raw.data, "Save disk image as a plain image (2048-byte sectors)..."},
    };
    for (const auto& [path, title] : cases) {
        SCOPED_TRACE(path);
        zeth::MediumOutcome opened = zeth::openMedium(path);
        ASSERT_TRUE(opened.value) << opened.message;
        EXPECT_EQ(title, zeth::saveDiskImageTitle(*opened.value->disk));
    }
}

// A CD drive reads 2,048-byte sectors: an ISO image on a loop device stands in for one.
TEST_F(CdDiskTest, AnIsoOnALoopDeviceReadsAsTheDisk) {
    if (::geteuid() != 0) GTEST_SKIP() << "attaching a loop device needs root";
    const media::CdFiles files = media::writeCdImage(*plain, media::CdKind::Iso, *dir + "/loop");
    std::string device;
    if (testsupport::runCommand("losetup -f --show -r -b 2048 " + testsupport::quoted(files.data), &device) != 0 ||
        device.empty())
        GTEST_SKIP() << "no loop device could be attached here";
    device.erase(device.find_last_not_of("\n") + 1);
    const CliRun outline = cli({"outline", device});
    const CliRun plainOutline = cli({"outline", *dir + "/plain.bin"});
    const CliRun saved = cli({"save", device, *dir + "/loop-saved.bin"});
    testsupport::runCommand("losetup -d " + testsupport::quoted(device));
    EXPECT_EQ(0, outline.status) << outline.err;
    EXPECT_EQ(plainOutline.out, outline.out);
    EXPECT_EQ(0, saved.status) << saved.err;
    EXPECT_TRUE(bytesText(paddedToSectors(*plain)) == testsupport::readFile(*dir + "/loop-saved.bin"));
}
