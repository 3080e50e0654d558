// SPDX-License-Identifier: MIT
// The library: `index` over a folder of media written by the media builder, `search` over what
// it recorded, run as the tool; and the database itself.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "browse/library_database.h"
#include "tests/media/archive_builder.h"
#include "tests/media/cd_builder.h"
#include "tests/media/disk_builder.h"
#include "tests/media/volume_builder.h"
#include "tests/test_support.h"

namespace {

using testsupport::CliRun;

// Status, standard output and standard error are what the tests judge, so the words and line ends
// they expect are those a user of the tool sees.
CliRun cli(const std::vector<std::string>& arguments) { return testsupport::runProgram(DELVANE_CLI_PATH, arguments); }

// Expectations that start with this pin the beginning of a message too; those without it look for
// a piece anywhere in standard error.
const std::string Said = "a5k-delvane-cli: ";

// A stereo sample over two waveforms of three frames each. Other tests read these numbers back:
// rate 44100, 2 channels, 3 frames. Another `sampleName` gives a disk of the same shape with other
// names: "Upright" brings "UprightL" and "UprightR".
testmedia::Volume pianosVolume(const std::string& sampleName = "Grand") {
    testmedia::Volume volume;
    volume.name = "PIANOS";
    volume.addWaveform(sampleName + "L", 44100, {1, 2, 3});
    volume.addWaveform(sampleName + "R", 44100, {4, 5, 6});
    volume.addSample({sampleName, sampleName + "L", sampleName + "R", {}, {}, 320});
    return volume;
}

testmedia::Volume drumsVolume() {
    testmedia::Volume volume;
    volume.name = "DRUMS";
    // Four frames at 22050: the layout test expects them back as "22050 1 4".
    volume.addWaveform("Kick", 22050, {7, 8, 9, 10});
    // The sample and its waveform share the name Kick, so a test that wants a single hit has to
    // filter by kind.
    volume.addSample({"Kick", "Kick", "", {}, {}, 320});
    return volume;
}

// A line of `search` split at its tabs.
struct Hit {
    // In the order of the columns, which `hitsOf` relies on when it fills them. `path` is empty
    // for a medium's own node, and `size` is the text shown, not a number of bytes.
    std::string medium, path, kind, size;
};

// Empty output gives no hits, and a last line without its newline still counts.
std::vector<Hit> hitsOf(const std::string& out) {
    std::vector<Hit> hits;
    size_t start = 0;
    while (start < out.size()) {
        const size_t end = out.find('\n', start);
        // Without a newline `end` is npos; the length is then far too large, and substr cuts it to
        // what is left.
        const std::string line = out.substr(start, end - start);
        std::vector<std::string> fields;
        size_t from = 0;
        // Each tab closes one field and the rest of the line is added after the loop, so three
        // tabs make four fields even where the last one is empty.
        for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            fields.push_back(line.substr(from, tab - from));
        fields.push_back(line.substr(from));
        EXPECT_EQ(fields.size(), 4u) << line;
        // The expectation above does not end the function, so a short line is filled up here
        // before fields 0 to 3 are read.
        fields.resize(4);
        hits.push_back({fields[0], fields[1], fields[2], fields[3]});
        // npos + 1 would wrap round to 0 and read the output from its start again without end.
        start = end == std::string::npos ? out.size() : end + 1;
    }
    return hits;
}

// Both have to match whole, not in part: GrandL does not pass for Grand. Other hits may stand
// beside the one looked for.
bool holdsPath(const std::vector<Hit>& hits, const std::string& medium, const std::string& path) {
    for (const Hit& hit : hits)
        if (hit.medium == medium && hit.path == path) return true;
    return false;
}

// Leaves the file's modification time as `from`'s, as a copy that keeps times would.
void copyModificationTime(const std::string& from, const std::string& to) {
    struct stat info;
    ASSERT_EQ(stat(from.c_str(), &info), 0);
    // Access time first, then modification time, as utimensat takes them. Both keep their
    // nanoseconds; a time cut to whole seconds could count as a change.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, to.c_str(), times, 0), 0);
}

// A shelf of media: a disk at the top, an archive and a text file named .bin a folder further
// down, and the library beside it.
class LibraryTest : public ::testing::Test {
protected:
    // Nothing is indexed here, so a test can still change the files or move the library before its
    // first run. The library lies outside `shelf`, where a walk through the folder does not meet
    // it.
    void SetUp() override {
        dir = testsupport::makeTempDir();
        shelf = dir + "/shelf";
        std::filesystem::create_directories(shelf + "/deep");
        pianos = shelf + "/pianos.bin";
        drums = shelf + "/deep/drums.a3k";
        notes = shelf + "/deep/notes.bin";
        database = dir + "/library.sqlite";
        testmedia::writeOneVolumeDisk(pianosVolume(), pianos, "SYSTEM");
        testmedia::writeArchive(testmedia::archiveFromVolume(drumsVolume(), "Drums by hand\r\n"), drums);
        testsupport::writeFile(notes, "Just some notes, not a disk.\n");
    }

    // `database` is read at each call, so a test may point it elsewhere first. The sources go
    // last, after the option.
    CliRun index(const std::vector<std::string>& sources) {
        std::vector<std::string> arguments = {"index", "--db", database};
        arguments.insert(arguments.end(), sources.begin(), sources.end());
        return cli(arguments);
    }
    // Taken by value because the command and the library are put in front of it; a test's own
    // options, such as --kind, then stand before its words.
    CliRun search(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"search", "--db", database});
        return cli(arguments);
    }

    std::string dir, shelf, pianos, drums, notes, database;
};

// Put together from the partition name given in SetUp and the names in `pianosVolume`; a change to
// either has to be made here too. The medium's file is not part of it, as a hit names that in a
// column of its own.
const std::string GrandPath = "Partition A : 'SYSTEM'/Vol : 'PIANOS'/Samples/Grand";

// The disk and the archive are the two indexed, the notes the one that is no medium. A file that
// was never in the library and cannot be read as a medium does not fail the run: the status stays
// 0.
TEST_F(LibraryTest, IndexesEveryMediumOfANestedFolderAndNamesTheFileThatIsNone) {
    const CliRun run = index({shelf});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(Said + "File '" + notes + "' is not a valid Yamaha disk image; skipped\n"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Indexed: 2, unchanged: 0, dropped: 0, not media: 1"), std::string::npos) << run.err;
    EXPECT_EQ(testsupport::readFile(notes), "Just some notes, not a disk.\n");
}

TEST_F(LibraryTest, ALibraryInsideTheFolderIsNotTakenForAMedium) {
    database = shelf + "/library.sqlite";
    // The second run meets a library that already stood in the folder when it began. In both, the
    // one file counted as no medium must still be the notes.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const CliRun indexed = index({shelf});
        EXPECT_EQ(indexed.status, 0) << indexed.err;
        EXPECT_EQ(indexed.err.find("library.sqlite"), std::string::npos) << indexed.err;
        EXPECT_NE(indexed.err.find("not media: 1"), std::string::npos) << indexed.err;
    }
    EXPECT_EQ(search({"grand"}).status, 0);
}

// Each case is checked both ways: the node named must be among the hits, and no hit may lack one
// of the words.
TEST_F(LibraryTest, SearchFindsEveryWordInNameOrPathWhateverItsCase) {
    ASSERT_EQ(index({shelf}).status, 0);
    struct Case {
        std::vector<std::string> words;
        std::string medium, path;  // a node it must find
    };
    const Case cases[] = {
        {{"grand"}, pianos, GrandPath},
        {{"GRAND", "pianos"}, pianos, GrandPath},      // one word from the name, one from the path
        {{"ran"}, pianos, GrandPath},                  // a word inside a name
        {{"nd"}, pianos, GrandPath},                   // shorter than the index's trigrams
        {{"kick", "drums"}, drums, "Vol: 'DRUMS'/Samples/Kick"},
        {{"fileinfo"}, drums, "A3kFileInfo.txt"},
        {{"drums.a3k"}, drums, ""},                    // the archive's own node, by its file name
        {{"pianos.bin"}, pianos, ""},                  // and the disk's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.front());
        const CliRun run = search(c.words);
        EXPECT_EQ(run.status, 0) << run.err;
        const std::vector<Hit> hits = hitsOf(run.out);
        EXPECT_TRUE(holdsPath(hits, c.medium, c.path)) << run.out;
        for (const Hit& hit : hits) {
            // A medium's own node has an empty path and is found by its file name, so that name is
            // joined on. The newline keeps a word from matching across the two.
            const std::string haystack = zeth::foldedSearchText(
                hit.path + "\n" + std::filesystem::path(hit.medium).filename().string());
            for (const std::string& word : c.words)
                EXPECT_NE(haystack.find(zeth::foldedSearchText(word)), std::string::npos) << hit.path;
        }
    }
    // Each word is found in the library, but on different media: the words have to meet in one
    // node. Nothing found is status 1 with no output.
    const CliRun none = search({"grand", "kick"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
}

// A CD image is one medium, known by its sheet: its data file is not indexed again on its own.
TEST_F(LibraryTest, ACdImageIsIndexedOnceBehindItsSheet) {
    std::filesystem::create_directories(shelf + "/cd");
    // The disk is built by a function called on the spot, since the partition has to be filled
    // before the disk takes it.
    const testmedia::CdFiles cd = testmedia::writeCdImage(testmedia::buildDisk([] {
        testmedia::Disk disk;
        testmedia::Partition partition;
        partition.name = "ONCD";
        testmedia::addVolumes(partition, {drumsVolume()});
        disk.partitions = {partition};
        return disk;
    }()), testmedia::CdKind::Mode1Cue, shelf + "/cd/disc");
    const CliRun run = index({shelf});
    EXPECT_EQ(run.status, 0) << run.err;
    // The archive on the shelf holds a Kick sample too; "oncd" stands only in the paths of the CD.
    // A data file indexed on its own would bring a second hit.
    const CliRun found = search({"--kind", "sample", "kick", "oncd"});
    const std::vector<Hit> hits = hitsOf(found.out);
    ASSERT_EQ(hits.size(), 1u) << found.out;
    EXPECT_EQ(hits[0].medium, cd.sheet);
    // Cutting at the last slash takes off the sample's name and leaves its folder, which `ls` must
    // be able to open through the sheet.
    EXPECT_EQ(cli({"ls", hits[0].medium, hits[0].path.substr(0, hits[0].path.rfind('/'))}).status, 0);
}

// The shelf has a sample Grand and waveforms GrandL and GrandR, so the same word gives different
// hits for each kind.
TEST_F(LibraryTest, KindFiltersAndSizesAreTheFileListsOwn) {
    ASSERT_EQ(index({shelf}).status, 0);
    const CliRun waveforms = search({"--kind", "waveform", "grand"});
    ASSERT_EQ(waveforms.status, 0) << waveforms.err;
    const std::vector<Hit> hits = hitsOf(waveforms.out);
    ASSERT_FALSE(hits.empty());
    for (const Hit& hit : hits) {
        SCOPED_TRACE(hit.path);
        EXPECT_EQ(hit.kind, "waveform");
    }
    EXPECT_FALSE(holdsPath(hits, pianos, GrandPath));
    // The size column is what `ls` shows for the same node in its folder.
    const CliRun samples = search({"--kind", "sample", "grand"});
    const std::vector<Hit> sampleHits = hitsOf(samples.out);
    ASSERT_EQ(sampleHits.size(), 1u) << samples.out;
    // The same folder in the short spelling: the partition's letter and the volume's bare name.
    const CliRun listed = cli({"ls", pianos, "A/PIANOS/Samples"});
    EXPECT_NE(listed.out.find("Grand\t" + sampleHits[0].size + "\n"), std::string::npos) << listed.out;
    // Two empty sizes would have agreed in the comparison above.
    EXPECT_FALSE(sampleHits[0].size.empty());
    // A known kind with no match is status 1, as any search that finds nothing; an unknown kind is
    // a wrong call, status 2.
    EXPECT_EQ(search({"--kind", "program", "grand"}).status, 1);
    EXPECT_EQ(search({"--kind", "nonsense", "grand"}).status, 2);
}

TEST_F(LibraryTest, JsonGivesBytesAndTheSoundOfSamples) {
    ASSERT_EQ(index({shelf}).status, 0);
    const CliRun run = search({"--json", "--kind", "sample", "grand"});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json document = nlohmann::json::parse(run.out);
    // Has to stop the test when it fails: reading element 0 of an empty constant array is
    // undefined.
    ASSERT_EQ(document["nodes"].size(), 1u) << run.out;
    const nlohmann::json& grand = document["nodes"][0];
    EXPECT_EQ(grand["medium"], pianos);
    EXPECT_EQ(grand["path"], GrandPath);
    EXPECT_EQ(grand["name"], "Grand");
    EXPECT_EQ(grand["kind"], "sample");
    EXPECT_EQ(grand["rate"], 44100);
    EXPECT_EQ(grand["channels"], 2);
    // Frames are counted for each channel: two waveforms of three frames give 3, not 6.
    EXPECT_EQ(grand["frames"], 3);
    EXPECT_EQ(grand["keyLow"], 0);
    EXPECT_EQ(grand["keyHigh"], 127);
    // A plain number here, where the tab-separated output gives the size as display text.
    EXPECT_TRUE(grand["size"].is_number_unsigned());
    EXPECT_GT(grand["size"].get<uint64_t>(), 0u);
    // A search that finds nothing still prints a whole document; parse would throw on empty
    // output.
    const nlohmann::json none = nlohmann::json::parse(search({"--json", "upright"}).out);
    EXPECT_TRUE(none["nodes"].empty());
}

// The two words lead to a disk and to an archive, so both spellings of a volume in a path are
// taken back by `export`.
TEST_F(LibraryTest, ThePathFoundIsThePathExportTakes) {
    ASSERT_EQ(index({shelf}).status, 0);
    for (const std::string word : {"grand", "kick"}) {
        SCOPED_TRACE(word);
        const std::vector<Hit> hits = hitsOf(search({"--kind", "sample", word}).out);
        ASSERT_EQ(hits.size(), 1u);
        const std::string wav = dir + "/" + word + ".wav";
        const CliRun exported = cli({"export", hits[0].medium, hits[0].path, wav});
        EXPECT_EQ(exported.status, 0) << exported.err;
        // The four bytes a WAV file begins with.
        EXPECT_EQ(testsupport::readFile(wav).substr(0, 4), "RIFF");
    }
}

// A name holding a control byte is printed as the tool prints it, and the path still works.
TEST_F(LibraryTest, ControlBytesArePrintedEscapedAndThePathStillWorks) {
    testmedia::Volume volume;
    volume.name = "ODD";
    // The escape ends at the W, and at the T below, because neither is a hex digit. A letter from
    // A to F in that place would be read as part of the escape.
    volume.addWaveform("Bell\x01W", 22050, {1, 2});
    volume.addSample({"Bell\x01Two", "Bell\x01W", "", {}, {}, 320});
    const std::string odd = dir + "/odd.bin";
    testmedia::writeOneVolumeDisk(volume, odd, "PART");
    ASSERT_EQ(index({odd}).status, 0);
    const CliRun run = search({"--kind", "sample", "bell"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find('\x01'), std::string::npos);
    const std::vector<Hit> hits = hitsOf(run.out);
    ASSERT_EQ(hits.size(), 1u) << run.out;
    // Here the backslash, x, 0 and 1 are four printed characters; `export` below takes this
    // spelling and finds the node with the real byte.
    EXPECT_EQ(hits[0].path, "Partition A : 'PART'/Vol : 'ODD'/Samples/Bell\\x01Two");
    EXPECT_EQ(cli({"export", odd, hits[0].path, dir + "/odd.wav"}).status, 0);
    const nlohmann::json document = nlohmann::json::parse(search({"--json", "--kind", "sample", "bell"}).out);
    EXPECT_EQ(document["nodes"][0]["name"], "Bell\x01Two");  // as read
}

// Three reruns over one library, each starting from what the one before left. They follow the
// order of the checks: size and time first, then the checksum, and only then a new reading.
TEST_F(LibraryTest, ARerunReadsOnlyWhatChangedAndDropsWhatIsGone) {
    ASSERT_EQ(index({shelf}).status, 0);
    // Same size and time: not read again, even though its bytes are now nonsense.
    const std::string original = testsupport::readFile(pianos);
    // Writing to the disk's file changes its time, so the old time is kept on a file of its own
    // and put back afterwards.
    testsupport::writeFile(dir + "/stamp", "");
    copyModificationTime(pianos, dir + "/stamp");
    // The same length, so that the size gives nothing away. Had the run read these bytes, the disk
    // would have been dropped and "grand" not found.
    testsupport::writeFile(pianos, std::string(original.size(), 'x'));
    copyModificationTime(dir + "/stamp", pianos);
    CliRun again = index({shelf});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find("Indexed: 0, unchanged: 2, dropped: 0"), std::string::npos) << again.err;
    EXPECT_EQ(search({"grand"}).status, 0);

    // Touched but the same bytes: its checksum keeps it.
    testsupport::writeFile(pianos, original);
    // The write gave the file a new time, so the size and time no longer settle it and the bytes
    // are compared by checksum.
    again = index({shelf});
    EXPECT_NE(again.err.find("Indexed: 0, unchanged: 2"), std::string::npos) << again.err;

    // Replaced by another disk: read again. Removed: dropped.
    testmedia::writeOneVolumeDisk(pianosVolume("Upright"), pianos, "SYSTEM");
    std::filesystem::remove(drums);
    again = index({shelf});
    EXPECT_EQ(again.status, 0) << again.err;
    // The disk is the one indexed and the archive the one dropped, which leaves none unchanged.
    EXPECT_NE(again.err.find("Indexed: 1, unchanged: 0, dropped: 1"), std::string::npos) << again.err;
    EXPECT_NE(again.err.find("'" + drums + "' is gone"), std::string::npos) << again.err;
    EXPECT_TRUE(holdsPath(hitsOf(search({"upright"}).out), pianos, "Partition A : 'SYSTEM'/Vol : 'PIANOS'/Samples/Upright"));
    // The disk's old nodes went when the new ones were recorded; they are not kept side by side.
    EXPECT_EQ(search({"grand"}).status, 1);
    EXPECT_EQ(search({"kick"}).status, 1);
}

// Unlike the notes, this file was in the library before. Losing it makes the status 1 and has a
// sentence of its own, while the archive's nodes stay.
TEST_F(LibraryTest, AMediumThatBecameADudIsReportedAndDropped) {
    ASSERT_EQ(index({shelf}).status, 0);
    testsupport::writeFile(pianos, "no longer a disk\n");
    const CliRun again = index({shelf});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find(Said + "File '" + pianos +
                             "' is not a valid Yamaha disk image; it is no longer in the library\n"),
              std::string::npos)
        << again.err;
    EXPECT_EQ(search({"grand"}).status, 1);
    EXPECT_EQ(search({"kick"}).status, 0);
    EXPECT_EQ(testsupport::readFile(pianos), "no longer a disk\n");
}

TEST_F(LibraryTest, ADamagedVolumeCostsOnlyItsOwnNodes) {
    testmedia::Volume bad;
    bad.name = "BAD";
    bad.category("smpl");  // not a category name: the catalogue cannot be read
    testmedia::Partition partition;
    partition.name = "MIXED";
    // Both volumes are in one partition, so what is lost is shown to end at the volume and not at
    // the partition.
    testmedia::addVolumes(partition, {pianosVolume(), bad});
    testmedia::Disk disk;
    disk.partitions = {partition};
    const std::string mixed = dir + "/mixed.bin";
    testmedia::writeDisk(disk, mixed);
    const CliRun run = index({mixed});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Volume 'BAD' could not be read"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("what could be read is indexed\n"), std::string::npos) << run.err;
    EXPECT_TRUE(holdsPath(hitsOf(search({"grand"}).out), mixed, "Partition A : 'MIXED'/Vol : 'PIANOS'/Samples/Grand"));
    // The volume that could not be read keeps its own node, so a search for its name still leads
    // to the medium.
    EXPECT_TRUE(holdsPath(hitsOf(search({"bad"}).out), mixed, "Partition A : 'MIXED'/Vol : 'BAD'"));
}

TEST_F(LibraryTest, WrongSourcesAndLibrariesAreRefusedAndLeftAsTheyWere) {
    CliRun run = search({"grand"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("No library at '" + database + "'"), std::string::npos) << run.err;
    // A search must not leave an empty library behind at the path it was given.
    EXPECT_FALSE(std::filesystem::exists(database));

    const std::string missing = dir + "/nowhere";
    run = index({missing});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(Said + "Could not open file '" + missing + "': No such file or directory\n"),
              std::string::npos)
        << run.err;

    struct Case {
        std::string name;
        std::string sql;  // what makes the file what it is; empty: a text file
        std::string said;
    };
    // Three refusals: no SQLite file at all, a database with foreign tables and no version set,
    // and a layout later than this one. The last sentence names the current version and changes
    // with it.
    const Case cases[] = {
        {"text.sqlite", "", "file is not a database"},
        {"other.sqlite", "CREATE TABLE songs(title TEXT);", "is a database, but not a library of this program"},
        {"later.sqlite", "PRAGMA user_version = 7; CREATE TABLE media(x);", "has layout version 7; this program reads version 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir + "/" + c.name;
        if (c.sql.empty()) {
            testsupport::writeFile(file, "a text file\n");
        } else {
            sqlite3* handle = nullptr;
            ASSERT_EQ(sqlite3_open(file.c_str(), &handle), SQLITE_OK);
            // Does not stop the test on failure, so the handle is closed in any case.
            EXPECT_EQ(sqlite3_exec(handle, c.sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(handle);
        }
        // Read after the handle is closed, when its changes are in the file. `index` opens the
        // library to write, so equal bytes show that the refusal comes before any change.
        const std::string before = testsupport::readFile(file);
        for (const std::string command : {"index", "search"}) {
            run = cli({command, "--db", file, command == "index" ? shelf : "grand"});
            EXPECT_EQ(run.status, 1) << command;
            EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        }
        EXPECT_EQ(testsupport::readFile(file), before);
    }
}

TEST_F(LibraryTest, TheLibraryLivesInTheUsersDataFolderByDefault) {
    const std::string data = dir + "/data";
    {
        testsupport::ScopedEnvironment dataHome("XDG_DATA_HOME", data);
        // Without --db both commands have to arrive at the same file. Nothing here creates `data`,
        // so the index has to make the folders on the way.
        EXPECT_EQ(cli({"index", pianos}).status, 0);
        EXPECT_EQ(cli({"search", "grand"}).status, 0);
    }
    EXPECT_TRUE(std::filesystem::exists(data + "/a5k-delvane/library.sqlite"));
    testsupport::ScopedEnvironment noDataHome("XDG_DATA_HOME", "");
    testsupport::ScopedEnvironment home("HOME", dir + "/home");
    // Asked in the test's own process, not through the tool. With no data folder named, the path
    // is built below HOME, which need not exist for that.
    EXPECT_EQ(zeth::defaultLibraryFile(), dir + "/home/.local/share/a5k-delvane/library.sqlite");
}

// The layout is a contract: its tables, their columns and its version.
TEST_F(LibraryTest, TheLayoutIsVersionedAndRecordsEachMediumOnce) {
    ASSERT_EQ(index({shelf}).status, 0);
    ASSERT_EQ(index({shelf, pianos}).status, 0);  // the same medium named twice
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(database.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // The first column of the first row as text, so counts are compared as strings; no row and a
    // NULL both give an empty one. The text is copied before finalize, which ends the life of
    // SQLite's pointer.
    auto single = [&](const char* sql) {
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr), SQLITE_OK) << sql;
        std::string value;
        if (statement && sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            value = text ? reinterpret_cast<const char*>(text) : "";
        }
        sqlite3_finalize(statement);
        return value;
    };
    EXPECT_EQ(single("PRAGMA user_version"), "2");
    EXPECT_EQ(single("SELECT count(*) FROM media"), "2");
    // One row of search words for each node. The counts are compared with each other, so the
    // builders may add nodes without a change here.
    EXPECT_EQ(single("SELECT count(*) FROM nodes"), single("SELECT count(*) FROM node_words"));
    // SHA-256 written in hex: 32 bytes, two digits each.
    EXPECT_EQ(single("SELECT length(sha256) FROM media LIMIT 1"), "64");
    EXPECT_EQ(single("SELECT size FROM media WHERE path LIKE '%pianos.bin'"),
              std::to_string(std::filesystem::file_size(pianos)));
    // Joined with ||, a NULL in one of the three columns would make the whole value NULL and the
    // expectation fail.
    EXPECT_EQ(single("SELECT rate || ' ' || channels || ' ' || frames FROM nodes WHERE kind = 'waveform' AND name = 'Kick'"),
              "22050 1 4");
    sqlite3_close(handle);
}

TEST(LibraryText, FoldsCaseAndSpellsHighBytesAsLatin1) {
    EXPECT_EQ(zeth::foldedSearchText("Grand PIANO 1"), "grand piano 1");
    // The one byte C4 becomes the two bytes C3 84, its UTF-8 form. The small letter would be C3
    // A4, so a search for one does not find the other.
    EXPECT_EQ(zeth::foldedSearchText("\xC4rger"), "\xC3\x84rger");  // U+00C4; only A-Z are folded
    // Control bytes pass through as they are; escaping belongs to the tool's printing, not to the
    // text searched.
    EXPECT_EQ(zeth::foldedSearchText(std::string("a\x01z", 3)), std::string("a\x01z", 3));
}

}  // namespace
