// SPDX-License-Identifier: MIT
// export-all of a whole shelf: a nested folder of media with duds among them, each medium's
// files as its own export writes them, the manifest checked file by file, re-runs that pass
// over what is unchanged, and several jobs at once giving the same bytes as one.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "browse/export_manifest.h"
#include "browse/shelf_export.h"
#include "tests/media/cd_builder.h"
#include "tests/media/floppy_builder.h"
#include "tests/media/testmedia.h"
#include "tests/test_support.h"

namespace media = testmedia;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::vector<int16_t> wave(size_t frames, int seed) {
    std::vector<int16_t> out(frames);
    for (size_t i = 0; i < frames; ++i) out[i] = int16_t((i * 2654435761u + unsigned(seed) * 977) >> 9);
    return out;
}

// A volume of two mono samples and a stereo one, its audio told apart by `seed`.
media::Volume soundsVolume(const std::string& name, int seed) {
    media::Volume volume(name);
    volume.addWaveform("Lo", 22050, wave(400 + seed, seed));
    volume.addWaveform("Hi L", 44100, wave(300, seed + 1));
    volume.addWaveform("Hi R", 44100, wave(300, seed + 2));
    volume.addSample(media::monoSample("Lo", "Lo", 22050));
    volume.addSample(media::monoSample("Lo", "Lo", 22050));  // a second of one name: "Lo (2).wav"
    volume.addSample(media::stereoSample("Hi", "Hi L", "Hi R", 44100));
    volume.addSamplebank({"Bank", {"Hi"}});  // an instrument, with --instruments
    return volume;
}

media::Bytes diskBytes(int seed) {
    media::Disk disk;
    disk.partitions.resize(2);
    disk.partitions[0].name = "MAIN";
    disk.partitions[1].name = "MORE";
    media::addVolumes(disk.partitions[0], {soundsVolume("Keys", seed)});
    media::addVolumes(disk.partitions[1], {soundsVolume("Pads", seed + 10)});
    return media::buildDisk(disk);
}

void writeBytes(const std::string& path, const media::Bytes& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    testsupport::writeFile(path, std::string(bytes.begin(), bytes.end()));
}

// What the shelf holds and what its export should make of it.
struct ShelfEntry {
    std::string file;    // below the shelf
    std::string output;  // below OUTDIR; empty for no folder
    std::string status;
};

// A nested library of a dozen media and two files that are none: disks, one named .wav; a CD
// rip behind its cue sheet and one behind a CloneCD sheet; an ISO; a floppy; archives; a disk
// cut short (a truncated rip); a text file named .bin.
std::vector<ShelfEntry> writeShelf(const std::string& shelf) {
    writeBytes(shelf + "/keys.bin", diskBytes(1));
    writeBytes(shelf + "/keys.iso", diskBytes(2));  // the same name in the same folder: "keys (2)"
    writeBytes(shelf + "/zip/one.bin", diskBytes(3));
    writeBytes(shelf + "/zip/deeper/two.bin", diskBytes(4));
    writeBytes(shelf + "/misnamed/synth.wav", diskBytes(5));
    fs::create_directories(shelf + "/cd");
    media::writeCdImage(diskBytes(6), media::CdKind::Mode1Cue, shelf + "/cd/rip");
    media::writeCdImage(diskBytes(7), media::CdKind::CloneCd, shelf + "/cd/clone");
    media::writeCdImage(diskBytes(8), media::CdKind::Iso, shelf + "/cd/disc");
    fs::create_directories(shelf + "/floppies");
    media::writeFloppy(media::floppyFromVolume(soundsVolume("FLOP", 9)), shelf + "/floppies/f1.img");
    fs::create_directories(shelf + "/archives");
    media::writeArchive(media::archiveFromVolume(soundsVolume("ARCH", 11), "An archive\r\n"),
                        shelf + "/archives/vol.a3k");
    media::writeArchive(media::archiveFromVolume(soundsVolume("ARC2", 12), "Another\r\n"),
                        shelf + "/archives/vol2.x");
    media::Bytes cut = diskBytes(13);
    cut.resize(cut.size() / 2);  // the second partition's volume is lost
    writeBytes(shelf + "/duds/half.bin", cut);
    testsupport::writeFile(shelf + "/duds/readme.bin", "These are my disks.\n");
    return {
        {"archives/vol.a3k", "archives/vol", "written"},  {"archives/vol2.x", "archives/vol2", "written"},
        {"cd/clone.ccd", "cd/clone", "written"},          {"cd/disc.iso", "cd/disc", "written"},
        {"cd/rip.cue", "cd/rip", "written"},              {"duds/half.bin", "duds/half", "partly"},
        {"duds/readme.bin", "", "skipped-not-media"},     {"floppies/f1.img", "floppies/f1", "written"},
        {"keys.bin", "keys", "written"},                  {"keys.iso", "keys (2)", "written"},
        {"misnamed/synth.wav", "misnamed/synth", "written"}, {"zip/deeper/two.bin", "zip/deeper/two", "written"},
        {"zip/one.bin", "zip/one", "written"},
    };
}

testsupport::CliRun cli(const std::vector<std::string>& arguments) {
    return testsupport::runProgram(DELVANE_CLI_PATH, arguments);
}

json manifestOf(const std::string& outDir) {
    return json::parse(testsupport::readFile(outDir + "/" + zeth::ExportManifestName));
}

// The manifest's record of each medium, by its path below the shelf.
std::map<std::string, json> recordsOf(const std::string& outDir, const std::string& shelf) {
    std::map<std::string, json> records;
    const json manifest = manifestOf(outDir);
    for (const json& record : manifest.at("media"))
        records[fs::path(record.at("path").get<std::string>()).lexically_relative(shelf).string()] = record;
    return records;
}

std::string sha256Of(const std::string& path) {
    std::string out;
    testsupport::runCommand("sha256sum " + testsupport::quoted(path), &out);
    return out.substr(0, 64);
}

int64_t modifiedNs(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return -1;
    return int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// The exported files below OUTDIR and their bytes, without the manifest's own files.
std::vector<std::pair<std::string, std::string>> exportedFiles(const std::string& outDir) {
    std::vector<std::pair<std::string, std::string>> files;
    for (auto& file : testsupport::filesBelow(outDir))
        if (file.first.rfind("a5k-delvane-manifest", 0) != 0) files.push_back(std::move(file));
    return files;
}

std::map<std::string, int64_t> modificationTimes(const std::string& outDir) {
    std::map<std::string, int64_t> times;
    for (const auto& file : exportedFiles(outDir)) times[file.first] = modifiedNs(outDir + "/" + file.first);
    return times;
}

std::map<std::string, std::string> statusesOf(const std::string& outDir, const std::string& shelf) {
    std::map<std::string, std::string> statuses;
    for (const auto& [file, record] : recordsOf(outDir, shelf)) statuses[file] = record.at("status").get<std::string>();
    return statuses;
}

class ShelfExport : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testsupport::makeTempDir();
        shelf = dir + "/shelf";
        entries = writeShelf(shelf);
    }

    testsupport::CliRun exportShelf(const std::vector<std::string>& options = {}, const std::string& outDir = "") {
        std::vector<std::string> arguments = {"export-all"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(shelf);
        arguments.push_back(outDir.empty() ? out() : outDir);
        return cli(arguments);
    }
    std::string out() const { return dir + "/out"; }

    std::string dir, shelf;
    std::vector<ShelfEntry> entries;
};

TEST_F(ShelfExport, WritesEachMediumAsItsOwnExportAndRecordsEveryFile) {
    const testsupport::CliRun run = exportShelf({"--jobs", "1"});
    EXPECT_EQ(run.status, 1) << "a medium is only partly written: " << run.err;
    EXPECT_NE(run.err.find("'" + shelf + "/duds/readme.bin' is not a valid Yamaha disk image; skipped"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Media: 13 (written: 11, partly written: 1, failed: 0, unchanged: 0, not media: 1)"),
              std::string::npos)
        << run.err;

    const json manifest = manifestOf(out());
    EXPECT_EQ(manifest.at("version"), 1);
    const std::map<std::string, json> records = recordsOf(out(), shelf);
    ASSERT_EQ(records.size(), entries.size()) << "the CD sheets' data files are no media of their own";
    std::set<std::string> printed;
    for (size_t start = 0, end; start < run.out.size(); start = end + 1) {
        end = run.out.find('\n', start);
        printed.insert(run.out.substr(start, end - start));
    }
    std::set<std::string> recordedFiles;
    for (const ShelfEntry& entry : entries) {
        SCOPED_TRACE(entry.file);
        const json& record = records.at(entry.file);
        EXPECT_EQ(record.at("status"), entry.status);
        EXPECT_EQ(record.at("size"), fs::file_size(shelf + "/" + entry.file));
        EXPECT_EQ(record.at("mtime"), modifiedNs(shelf + "/" + entry.file));
        if (entry.output.empty()) {
            EXPECT_FALSE(record.at("reasons").empty());
            continue;
        }
        EXPECT_EQ(record.at("sha256"), sha256Of(shelf + "/" + entry.file));
        EXPECT_EQ(record.at("output").at("path"), entry.output);
        // Byte for byte what exporting that medium alone writes.
        const std::string alone = dir + "/alone/" + entry.output;
        const testsupport::CliRun single = cli({"export-all", shelf + "/" + entry.file, alone});
        EXPECT_EQ(single.status, entry.status == "written" ? 0 : 1) << single.err;
        const auto files = testsupport::filesBelow(out() + "/" + entry.output);
        EXPECT_EQ(files, testsupport::filesBelow(alone));
        EXPECT_FALSE(files.empty());
        // Every file written is recorded with its size, time and digest, and printed.
        std::set<std::string> listed;
        for (const json& file : record.at("files")) {
            const std::string path = file.at("path").get<std::string>();
            listed.insert(path);
            recordedFiles.insert(path);
            SCOPED_TRACE(path);
            EXPECT_EQ(file.at("size"), fs::file_size(out() + "/" + path));
            EXPECT_EQ(file.at("mtime"), modifiedNs(out() + "/" + path));
            EXPECT_EQ(file.at("sha256"), sha256Of(out() + "/" + path));
            EXPECT_TRUE(printed.count(out() + "/" + path));
        }
        std::set<std::string> below;
        for (const auto& file : files) below.insert(entry.output + "/" + file.first);
        EXPECT_EQ(listed, below);
    }
    EXPECT_EQ(printed.size(), recordedFiles.size()) << "standard output is one written path per line";
    const json& rip = records.at("cd/rip.cue");
    ASSERT_EQ(rip.at("data_files").size(), 1u);
    EXPECT_EQ(rip.at("data_files")[0].at("sha256"), sha256Of(shelf + "/cd/rip.bin"));
}

TEST_F(ShelfExport, ReRunsRedoOnlyWhatChanged) {
    ASSERT_EQ(exportShelf().status, 1);
    const std::map<std::string, int64_t> firstTimes = modificationTimes(out());
    std::map<std::string, std::string> allSkipped;
    for (const ShelfEntry& entry : entries) allSkipped[entry.file] = "skipped-unchanged";

    // Nothing changed: every medium passed over, no file written again, nothing printed.
    testsupport::CliRun again = exportShelf();
    EXPECT_EQ(again.status, 1) << "the cut disk is still only partly written";
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(statusesOf(out(), shelf), allSkipped);
    EXPECT_EQ(modificationTimes(out()), firstTimes);

    struct Change {
        const char* what;
        std::function<void()> make;
        std::vector<std::string> options;
        std::string redone;  // the one medium written again
    };
    const std::string keysFile = out() + "/zip/one/A - MAIN/Keys/Lo.wav";
    const Change changes[] = {
        {"one medium replaced", [&] { writeBytes(shelf + "/zip/deeper/two.bin", diskBytes(40)); }, {}, "zip/deeper/two.bin"},
        {"one output removed", [&] { fs::remove(out() + "/keys (2)/B - MORE/Pads/Hi.wav"); }, {}, "keys.iso"},
        {"a file's bytes changed, its size and time restored, found by --verify",
         [&] {
             const int64_t time = modifiedNs(keysFile);
             std::string bytes = testsupport::readFile(keysFile);
             bytes[bytes.size() - 1] ^= 0x55;
             testsupport::writeFile(keysFile, bytes);
             const struct timespec times[2] = {{time / 1000000000, time % 1000000000},
                                               {time / 1000000000, time % 1000000000}};
             ASSERT_EQ(utimensat(AT_FDCWD, keysFile.c_str(), times, 0), 0);
             // Judged by size and time, the changed file passes for unchanged.
             EXPECT_EQ(exportShelf().out, "");
         },
         {"--verify"},
         "zip/one.bin"},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const auto before = exportedFiles(out());
        const std::map<std::string, int64_t> timesBefore = modificationTimes(out());
        change.make();
        const testsupport::CliRun rerun = exportShelf(change.options);
        EXPECT_EQ(rerun.status, 1) << rerun.err;
        std::map<std::string, std::string> expected = allSkipped;
        expected[change.redone] = "written";
        // A file that is no medium was never hashed: --verify looks at it again.
        if (!change.options.empty()) expected["duds/readme.bin"] = "skipped-not-media";
        EXPECT_EQ(statusesOf(out(), shelf), expected);
        const std::string folder = recordsOf(out(), shelf).at(change.redone).at("output").at("path");
        for (const auto& [path, bytes] : exportedFiles(out())) {
            if (path.rfind(folder + "/", 0) != 0) {
                EXPECT_EQ(modifiedNs(out() + "/" + path), timesBefore.at(path)) << path;
            }
        }
        if (change.redone != "zip/deeper/two.bin") {
            EXPECT_EQ(exportedFiles(out()), before) << "the files are whole again";
        }
    }

    // --force: every medium exported again.
    const testsupport::CliRun forced = exportShelf({"--force"});
    EXPECT_EQ(forced.status, 1);
    for (const auto& [file, status] : statusesOf(out(), shelf)) EXPECT_NE(status, "skipped-unchanged") << file;
}

TEST_F(ShelfExport, OptionsChangedExportAgainAndTheOldFilesGo) {
    ASSERT_EQ(exportShelf({"--instruments", "sfz"}).status, 1);
    auto instruments = [&] {
        std::set<std::string> found;
        for (const auto& file : exportedFiles(out()))
            if (fs::path(file.first).extension() == ".sfz") found.insert(file.first);
        return found;
    };
    EXPECT_EQ(instruments().size(), 20u) << "a samplebank in each of the 20 volumes that can be read";
    // A file of the user's own in a medium's folder is none of the export's.
    testsupport::writeFile(out() + "/zip/one/notes.txt", "mine");
    const testsupport::CliRun plain = exportShelf();
    EXPECT_EQ(plain.status, 1) << plain.err;
    for (const auto& [file, status] : statusesOf(out(), shelf))
        EXPECT_NE(status, "skipped-unchanged") << file << ": the options are not those recorded";
    // The instruments of the last export are gone, but where the medium was written only in part:
    // what it could not write again stays as it was.
    EXPECT_EQ(instruments(), std::set<std::string>{"duds/half/A - MAIN/Keys/Bank.sfz"});
    EXPECT_TRUE(fs::exists(out() + "/zip/one/A - MAIN/Keys/Hi.wav"));
    EXPECT_EQ(testsupport::readFile(out() + "/zip/one/notes.txt"), "mine");
}

// A medium written whole, then only in part, then whole again without its second partition:
// the part run keeps the files it could not write again, and still knows them, so that the
// whole run after it removes them.
TEST(ShelfExportFiles, FilesAPartRunKeptGoOnceAWholeRunNoLongerWritesThem) {
    const std::string dir = testsupport::makeTempDir();
    const std::string medium = dir + "/shelf/m.bin", outDir = dir + "/out";
    const auto exportOnce = [&] { return cli({"export-all", dir + "/shelf", outDir}); };
    const std::string lost = outDir + "/m/B - MORE/Pads/Lo.wav";

    writeBytes(medium, diskBytes(1));
    ASSERT_EQ(exportOnce().status, 0);
    ASSERT_TRUE(fs::exists(lost));

    media::Bytes cut = diskBytes(2);
    cut.resize(cut.size() / 2);  // the second partition's volume cannot be read
    writeBytes(medium, cut);
    EXPECT_EQ(exportOnce().status, 1);
    EXPECT_EQ(statusesOf(outDir, dir + "/shelf").at("m.bin"), "partly");
    EXPECT_TRUE(fs::exists(lost)) << "a part run keeps what it could not write again";

    media::Disk disk;
    disk.partitions.resize(1);
    disk.partitions[0].name = "MAIN";
    media::addVolumes(disk.partitions[0], {soundsVolume("Keys", 3)});
    writeBytes(medium, media::buildDisk(disk));
    EXPECT_EQ(exportOnce().status, 0);
    EXPECT_EQ(statusesOf(outDir, dir + "/shelf").at("m.bin"), "written");
    EXPECT_FALSE(fs::exists(lost)) << "the whole run after it removes the files no longer the medium's";
    EXPECT_TRUE(fs::exists(outDir + "/m/A - MAIN/Keys/Lo.wav"));
}

TEST_F(ShelfExport, AnOutputFolderInsideTheShelfIsNeverWalked) {
    const std::string inside = shelf + "/exports";
    EXPECT_EQ(exportShelf({}, inside).status, 1);
    const testsupport::CliRun again = exportShelf({}, inside);
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(recordsOf(inside, shelf).size(), entries.size());
    for (const auto& [file, record] : recordsOf(inside, shelf)) EXPECT_EQ(file.rfind("exports", 0), std::string::npos);
    // Nor is the output folder given as a source of media (by another name too).
    const testsupport::CliRun itself = cli({"export-all", shelf + "/../shelf/exports", shelf, inside});
    EXPECT_EQ(itself.status, 1);
    EXPECT_NE(itself.err.find("'" + shelf + "/../shelf/exports' is the output folder; it is not searched for media"),
              std::string::npos)
        << itself.err;
    EXPECT_EQ(recordsOf(inside, shelf).size(), entries.size());
}

TEST_F(ShelfExport, AManifestItCannotReadStopsTheRunWithItsReason) {
    struct Case {
        const char* text;
        const char* said;
    };
    const Case cases[] = {
        {"{\"version\": 2, \"media\": []}", "it is of version 2, and this program reads version 1"},
        {"{\"version\": 1, \"media\": [", "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        fs::remove_all(out());
        fs::create_directories(out());
        testsupport::writeFile(out() + "/a5k-delvane-manifest.json", c.text);
        const testsupport::CliRun run = exportShelf();
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(testsupport::readFile(out() + "/a5k-delvane-manifest.json"), c.text) << "left as it was";
        EXPECT_EQ(exportShelf({"--force"}).status, 1);
        EXPECT_EQ(manifestOf(out()).at("version"), 1);
    }
}

// Two machines sharing OUTDIR, each exporting its own share of the shelf at the same time.
TEST_F(ShelfExport, RunsSharingAnOutputFolderMergeTheirRecords) {
    std::string err;
    const std::string tool = DELVANE_CLI_PATH;
    const int status = testsupport::runCommand(
        "(" + tool + " export-all " + testsupport::quoted(shelf + "/zip") + " " + testsupport::quoted(shelf + "/cd") +
            " " + out() + " >/dev/null & " + tool + " export-all " + testsupport::quoted(shelf + "/archives") + " " +
            testsupport::quoted(shelf + "/keys.bin") + " " + out() + " >/dev/null; b=$?; wait $!; exit $(($? | b)))",
        nullptr, &err);
    EXPECT_EQ(status, 0) << "neither run failed: " << err;
    const std::map<std::string, json> records = recordsOf(out(), shelf);
    const std::set<std::string> expected = {"zip/one.bin", "zip/deeper/two.bin", "cd/rip.cue", "cd/clone.ccd",
                                            "cd/disc.iso", "archives/vol.a3k", "archives/vol2.x", "keys.bin"};
    std::set<std::string> found;
    for (const auto& entry : records) found.insert(entry.first);
    EXPECT_EQ(found, expected);
    EXPECT_FALSE(fs::exists(out() + "/a5k-delvane-manifest.d")) << "every record merged";
}

// Several media at once give the very files of one at a time (run under the thread sanitizer
// too: the tool's and this program's own threads).
TEST_F(ShelfExport, SeveralJobsWriteTheSameBytesAsOne) {
    const testsupport::CliRun one = exportShelf({"--jobs", "1"}, dir + "/one");
    const testsupport::CliRun four = exportShelf({"--jobs", "4"}, dir + "/four");
    EXPECT_EQ(one.status, 1) << one.err;
    EXPECT_EQ(four.status, 1) << four.err;
    EXPECT_EQ(four.err.find("ThreadSanitizer"), std::string::npos) << four.err;
    const auto files = exportedFiles(dir + "/one");
    EXPECT_EQ(files.size(), 60u) << "three samples of each volume but the one the cut disk lost";
    EXPECT_EQ(exportedFiles(dir + "/four"), files);

    // The same through the core in this process, with a listener that counts from every job.
    struct Counting : zeth::ShelfListener {
        size_t written = 0, media = 0;
        void fileWritten(const std::string&) override { ++written; }
        void mediumDone(const zeth::ShelfMedium&, const zeth::MediumRecord&) override { ++media; }
    } counting;
    zeth::ShelfRun run;
    run.jobs = 4;
    const zeth::ShelfReport report =
        zeth::exportShelf(zeth::planShelf({shelf}, dir + "/inside"), dir + "/inside", run, counting);
    EXPECT_EQ(counting.media, entries.size());
    EXPECT_EQ(counting.written, files.size());
    EXPECT_EQ(report.records.size(), entries.size());
    EXPECT_FALSE(report.whole());
    EXPECT_EQ(exportedFiles(dir + "/inside"), files);
}

// A run stopped half-way (the window's Cancel) keeps what it finished, and the next run goes on
// from there to the very files of a run never stopped.
TEST_F(ShelfExport, AStoppedRunIsTakenUpWhereItStopped) {
    struct StopAfter : zeth::ShelfListener {
        explicit StopAfter(size_t files) : left(files) {}
        size_t left;
        bool keepGoing() override {
            if (left == 0) return false;
            --left;
            return true;
        }
    };
    zeth::ShelfRun run;
    run.jobs = 2;
    const zeth::ShelfPlan plan = zeth::planShelf({shelf}, out());
    StopAfter stop(20);
    const zeth::ShelfReport stopped = zeth::exportShelf(plan, out(), run, stop);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_LT(stopped.records.size(), entries.size());
    const std::map<std::string, json> records = recordsOf(out(), shelf);
    EXPECT_EQ(records.size(), stopped.records.size()) << "every medium begun is recorded";
    size_t retried = 0;
    for (const auto& [file, record] : records) retried += record.at("retry").get<bool>();
    EXPECT_GE(retried, 1u) << "a medium cut short is done again";

    const testsupport::CliRun rest = exportShelf();
    EXPECT_EQ(rest.status, 1) << rest.err;
    ASSERT_EQ(exportShelf({}, dir + "/whole").status, 1);
    EXPECT_EQ(exportedFiles(out()), exportedFiles(dir + "/whole"));
    for (const auto& [file, record] : recordsOf(out(), shelf)) EXPECT_FALSE(record.at("retry").get<bool>()) << file;
}

}  // namespace
