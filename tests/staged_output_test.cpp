// SPDX-License-Identifier: MIT
// The one way files are written: staged beside the target and renamed when whole, and never
// onto a file an open medium reads, known by its identity.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "image/cd_image.h"
#include "image/disk_image.h"
#include "image/medium_files.h"
#include "image/staged_output.h"
#include "tests/media/cd_builder.h"
#include "tests/test_support.h"

using namespace zeth;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool writeAll(StagedOutput& output, const std::string& bytes) {
    return ::write(output.descriptor(), bytes.data(), bytes.size()) == ssize_t(bytes.size());
}

std::string refusal(const std::string& output, const char* what, const std::string& medium) {
    return "'" + output + "' " + what + " ('" + medium + "'); nothing was written. Choose another file.";
}

// Changes the working folder for its life.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& folder) : previous(fs::current_path()) { fs::current_path(folder); }
    ~WorkingFolder() { fs::current_path(previous); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    fs::path previous;
};

}  // namespace

// ---- staging ----

// A write that fails half-way (a full disk, in the data or only when the buffered bytes are
// flushed) leaves the file it was to replace exactly as it was, and nothing beside it.
TEST(StagedOutput, AFailedWriteLeavesTheReplacedFileAsItWas) {
    testsupport::ScratchMount full(testsupport::makeTempDir() + "/full", "size=64k");
    if (!full.mounted) GTEST_SKIP() << "mounting a tmpfs needs root";
    const std::string target = full.path + "/old.bin";
    const std::string tooMuch(256 * 1024, 'x');
    std::vector<char> buffer(2 * tooMuch.size());
    struct Case {
        const char* name;
        bool buffered;
    };
    for (const Case& c : {Case{"written through the descriptor", false}, Case{"flushed at the commit", true}}) {
        SCOPED_TRACE(c.name);
        testsupport::writeFile(target, "old");
        StagedOutput output(target);
        ASSERT_TRUE(output.open()) << output.problem();
        if (c.buffered) {
            std::FILE* stream = output.stream();
            ASSERT_NE(nullptr, stream);
            // Nothing reaches the disk before the flush.
            ASSERT_EQ(0, std::setvbuf(stream, buffer.data(), _IOFBF, buffer.size()));
            ASSERT_EQ(tooMuch.size(), std::fwrite(tooMuch.data(), 1, tooMuch.size(), stream));
            EXPECT_FALSE(output.commit());
            EXPECT_EQ(ENOSPC, output.error());
            EXPECT_EQ("Could not write '" + target + "': No space left on device", output.problem());
        } else {
            EXPECT_FALSE(writeAll(output, tooMuch));
            output.abandon();  // as every writer does when a write fails
        }
        EXPECT_TRUE(testsupport::readFile(target) == "old");
        EXPECT_EQ(std::vector<std::string>{"old.bin"}, namesIn(full.path));
    }
}

// An output given up (cancelled, or gone out of scope) leaves nothing: no new file, no
// temporary one, and a file of the same name as it was.
TEST(StagedOutput, AGivenUpOutputLeavesNothing) {
    const std::string folder = testsupport::makeTempDir();
    testsupport::writeFile(folder + "/kept.wav", "kept");
    struct Case {
        const char* name;
        bool cancelled;  // given up on purpose, else only gone out of scope
    };
    for (const Case& c : {Case{"new.wav", true}, Case{"new.wav", false}, Case{"kept.wav", true},
                          Case{"kept.wav", false}}) {
        SCOPED_TRACE(std::string(c.name) + (c.cancelled ? ", cancelled" : ", out of scope"));
        {
            StagedOutput output(folder + "/" + c.name);
            ASSERT_TRUE(output.open());
            ASSERT_TRUE(writeAll(output, "half of it"));
            EXPECT_EQ(2u, namesIn(folder).size()) << "the temporary file lies beside the target";
            if (c.cancelled) output.abandon();
        }
        EXPECT_EQ(std::vector<std::string>{"kept.wav"}, namesIn(folder));
        EXPECT_EQ("kept", testsupport::readFile(folder + "/kept.wav"));
    }
}

// A whole output takes its target's place: the file a link names is replaced and the link
// stays, a replaced file keeps its permissions, and a device is written in place.
TEST(StagedOutput, AWholeOutputTakesItsTargetsPlace) {
    const std::string folder = testsupport::makeTempDir(), elsewhere = testsupport::makeTempDir();
    testsupport::writeFile(elsewhere + "/named.wav", "old");
    ::chmod((elsewhere + "/named.wav").c_str(), 0640);
    fs::create_symlink(elsewhere + "/named.wav", folder + "/link.wav");
    struct Case {
        std::string output;
        std::string written;  // where the bytes end up
    };
    const Case cases[] = {
        {folder + "/new.wav", folder + "/new.wav"},
        {folder + "/link.wav", elsewhere + "/named.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        StagedOutput output(c.output);
        ASSERT_TRUE(output.open()) << output.problem();
        ASSERT_TRUE(writeAll(output, "new"));
        ASSERT_TRUE(output.commit()) << output.problem();
        EXPECT_EQ("new", testsupport::readFile(c.written));
    }
    EXPECT_TRUE(fs::is_symlink(folder + "/link.wav"));
    struct stat info {};
    ASSERT_EQ(0, ::stat((elsewhere + "/named.wav").c_str(), &info));
    EXPECT_EQ(0640u, info.st_mode & 07777);
    EXPECT_EQ((std::vector<std::string>{"link.wav", "new.wav"}), namesIn(folder));
    EXPECT_EQ(std::vector<std::string>{"named.wav"}, namesIn(elsewhere));

    StagedOutput device("/dev/null");
    ASSERT_TRUE(device.open()) << device.problem();
    ASSERT_TRUE(writeAll(device, "gone"));
    EXPECT_TRUE(device.commit()) << device.problem();
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// Files placed together: none is in place before all are whole, and a group given up or
// refused leaves every one as it was.
TEST(StagedOutputGroup, PlacesItsFilesTogetherOrNotAtAll) {
    const std::string folder = testsupport::makeTempDir();
    testsupport::writeFile(folder + "/a.wav", "old a");
    testsupport::writeFile(folder + "/medium.bin", "medium");
    DiskImage medium;
    ASSERT_EQ(0, medium.openFile((folder + "/medium.bin").c_str()));
    {
        StagedOutputGroup group;
        ASSERT_TRUE(group.open(folder + "/a.wav"));
        ASSERT_TRUE(group.open(folder + "/b.wav"));
        EXPECT_FALSE(group.open(folder + "/medium.bin"));
        EXPECT_EQ(refusal(folder + "/medium.bin", "is a medium open in this program", folder + "/medium.bin"),
                  group.problem());
    }
    EXPECT_EQ((std::vector<std::string>{"a.wav", "medium.bin"}), namesIn(folder));
    EXPECT_EQ("old a", testsupport::readFile(folder + "/a.wav"));

    StagedOutputGroup group;
    for (const char* name : {"a.wav", "b.wav"}) {
        ASSERT_TRUE(group.open(folder + "/" + name));
        ASSERT_TRUE(writeAll(group.last(), std::string("new ") + name));
    }
    ASSERT_TRUE(group.commit()) << group.problem();
    EXPECT_EQ("new a.wav", testsupport::readFile(folder + "/a.wav"));
    EXPECT_EQ("new b.wav", testsupport::readFile(folder + "/b.wav"));
    EXPECT_EQ((std::vector<std::string>{"a.wav", "b.wav", "medium.bin"}), namesIn(folder));
}

// An output's bytes, still buffered or already written, are compared with another file's: equal
// only when every byte and the length agree, across the blocks compared at a time.
TEST(StagedOutput, ComparesTheBytesWrittenWithAnotherFile) {
    const std::string folder = testsupport::makeTempDir();
    const std::string large(200000, 'x');
    const struct {
        const char* name;
        std::string written;
        std::optional<std::string> other;  // none: no such file
        bool same;
    } cases[] = {
        {"the same bytes", "RIFF data", "RIFF data", true},
        {"both empty", "", "", true},
        {"a byte differs", "RIFF data", "RIFF dat4", false},
        {"the other is longer", "RIFF", "RIFF data", false},
        {"the other is shorter", "RIFF data", "RIFF", false},
        {"nothing written", "", "RIFF", false},
        {"no other file", "RIFF", std::nullopt, false},
        {"many blocks, the same", large, large, true},
        {"many blocks, the last byte differs", large, large.substr(0, large.size() - 1) + "y", false},
        {"many blocks, one more byte", large, large + "x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string other = folder + "/other.wav";
        std::filesystem::remove(other);
        if (c.other) testsupport::writeFile(other, *c.other);
        StagedOutput output(folder + "/out.wav");
        ASSERT_TRUE(output.open()) << output.problem();
        // Through the stream, so that some bytes are still buffered when compared.
        ASSERT_EQ(c.written.size(), std::fwrite(c.written.data(), 1, c.written.size(), output.stream()));
        EXPECT_EQ(c.same, output.sameBytesAs(other));
        EXPECT_TRUE(output.commit()) << output.problem();
        EXPECT_EQ(c.written, testsupport::readFile(folder + "/out.wav"));
    }
}

// A member of a group can be left out (its target stays as it was) or put at another name of
// its folder; a name an open medium reads, one in another folder, and one that is no regular
// file are refused as a new output would be, and the group then places nothing.
TEST(StagedOutputGroup, AMemberLeftOutOrMovedKeepsEveryPromise) {
    const std::string folder = testsupport::makeTempDir();
    testsupport::writeFile(folder + "/b.wav", "old b");
    testsupport::writeFile(folder + "/medium.bin", "medium");
    fs::create_directory(folder + "/sub");
    DiskImage medium;
    ASSERT_EQ(0, medium.openFile((folder + "/medium.bin").c_str()));
    {
        StagedOutputGroup group;
        for (const char* name : {"a.wav", "b.wav"}) {
            ASSERT_TRUE(group.open(folder + "/" + name));
            ASSERT_TRUE(writeAll(group.last(), std::string("new ") + name));
        }
        StagedOutput& b = group.last();
        ASSERT_TRUE(group.open(folder + "/c.wav"));
        StagedOutput& c = group.last();
        ASSERT_TRUE(writeAll(c, "new c"));
        group.drop(b);
        ASSERT_TRUE(c.moveTo(folder + "/d.wav")) << c.problem();
        EXPECT_EQ(folder + "/d.wav", c.path());
        ASSERT_TRUE(group.commit()) << group.problem();
        EXPECT_EQ((std::vector<std::string>{folder + "/a.wav", folder + "/d.wav"}), group.paths());
    }
    EXPECT_EQ((std::vector<std::string>{"a.wav", "b.wav", "d.wav", "medium.bin", "sub"}), namesIn(folder));
    EXPECT_EQ("new a.wav", testsupport::readFile(folder + "/a.wav"));
    EXPECT_EQ("old b", testsupport::readFile(folder + "/b.wav"));
    EXPECT_EQ("new c", testsupport::readFile(folder + "/d.wav"));

    const struct {
        const char* name;
        std::string to;
        std::string problem;
    } refused[] = {
        {"a medium's file", folder + "/medium.bin",
         refusal(folder + "/medium.bin", "is a medium open in this program", folder + "/medium.bin")},
        {"another folder", folder + "/sub/e.wav", couldNotWriteMessage(folder + "/sub/e.wav", EXDEV)},
        {"a folder", folder + "/sub", couldNotWriteMessage(folder + "/sub", EXDEV)},
    };
    const std::vector<std::string> before = namesIn(folder);
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        StagedOutputGroup group;
        ASSERT_TRUE(group.open(folder + "/e.wav"));
        ASSERT_TRUE(writeAll(group.last(), "new e"));
        EXPECT_FALSE(group.last().moveTo(r.to));
        EXPECT_EQ(r.problem, group.last().problem());
        EXPECT_FALSE(group.commit());
        EXPECT_EQ(before, namesIn(folder));
        EXPECT_TRUE(namesIn(folder + "/sub").empty());
        EXPECT_EQ("medium", testsupport::readFile(folder + "/medium.bin"));
    }
}

// ---- the files of open media ----

// A file an open medium reads is refused by any name: its path, relative to a working folder
// changed since, a symbolic or hard link, a path through "..", and the /proc entry of the very
// descriptor the medium reads through. Nothing is written, nothing is left beside it, and once
// the medium is closed the same outputs are allowed.
TEST(StagedOutput, AFileAnOpenMediumReadsIsRefusedByAnyName) {
    const std::string folder = testsupport::makeTempDir();
    const std::string path = folder + "/medium.bin";
    testsupport::writeFile(path, "medium");
    fs::create_directory(folder + "/sub");
    fs::create_symlink(path, folder + "/link.bin");
    fs::create_hard_link(path, folder + "/hard.bin");
    auto medium = std::make_unique<DiskImage>();
    {
        WorkingFolder here(folder);
        ASSERT_EQ(0, medium->openFile("medium.bin"));  // opened by a relative path
    }
    const std::string byDescriptor = "/proc/self/fd/" + std::to_string(medium->handle);
    const std::vector<std::string> names = {
        path, "medium.bin", folder + "/link.bin", folder + "/hard.bin", folder + "/sub/../medium.bin", byDescriptor,
    };
    const std::vector<std::string> before = namesIn(folder);
    WorkingFolder here(folder);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        StagedOutput output(name);
        EXPECT_FALSE(output.open());
        EXPECT_TRUE(output.refused());
        // Named by its absolute path, as it was when the medium was opened.
        EXPECT_EQ(refusal(name, "is a medium open in this program", path), output.problem());
        EXPECT_EQ("medium", testsupport::readFile(path));
        EXPECT_EQ(before, namesIn(folder));
    }
    StagedOutput other(folder + "/other.bin");
    EXPECT_TRUE(other.open()) << other.problem();
    other.abandon();

    medium.reset();
    for (const std::string& name : {path, folder + "/hard.bin"}) {
        SCOPED_TRACE("closed: " + name);
        StagedOutput output(name);
        EXPECT_TRUE(output.open()) << output.problem();
    }
}

// The target is looked at again just before the rename: a name that has become a link to a
// medium's file while the output was written is refused then, and the medium stays as it was.
TEST(StagedOutput, ATargetThatBecameAMediumIsRefusedBeforeTheRename) {
    const std::string folder = testsupport::makeTempDir();
    testsupport::writeFile(folder + "/medium.bin", "medium");
    DiskImage medium;
    ASSERT_EQ(0, medium.openFile((folder + "/medium.bin").c_str()));
    for (const char* how : {"hard", "symbolic"}) {
        SCOPED_TRACE(how);
        const std::string target = folder + "/" + how + ".wav";
        StagedOutput output(target);
        ASSERT_TRUE(output.open()) << output.problem();
        ASSERT_TRUE(writeAll(output, "an export"));
        if (std::string(how) == "hard")
            fs::create_hard_link(folder + "/medium.bin", target);
        else
            fs::create_symlink(folder + "/medium.bin", target);
        EXPECT_FALSE(output.commit());
        EXPECT_EQ(refusal(target, "is a medium open in this program", folder + "/medium.bin"), output.problem());
        EXPECT_EQ("medium", testsupport::readFile(folder + "/medium.bin"));
    }
    EXPECT_EQ((std::vector<std::string>{"hard.wav", "medium.bin", "symbolic.wav"}), namesIn(folder));
}

// A CD image opened through its sheet reads the sheet and the data file it names: both are
// refused, the data file as read for the sheet's medium, and so are they for a second reader
// of the image once the first is closed.
TEST(StagedOutput, ACdSheetAndItsDataFileAreRefused) {
    const testmedia::Bytes plain(16 * testmedia::kCdUserBytes, 0x5a);
    for (testmedia::CdKind kind : {testmedia::CdKind::Mode1Cue, testmedia::CdKind::CloneCd}) {
        SCOPED_TRACE(testmedia::cdKindName(kind));
        const testmedia::CdFiles files = testmedia::writeCdImage(plain, kind, testsupport::makeTempDir() + "/disc");
        std::string problem;
        std::unique_ptr<DiskImage> first = openImageFile(files.sheet, problem);
        ASSERT_NE(nullptr, first) << problem;
        std::unique_ptr<DiskImage> second = first->duplicate();
        ASSERT_NE(nullptr, second);
        first.reset();
        const std::string dataBytes = testsupport::readFile(files.data), sheetBytes = testsupport::readFile(files.sheet);
        struct Case {
            std::string output;
            const char* what;
        };
        for (const Case& c : {Case{files.sheet, "is a medium open in this program"},
                              Case{files.data, "is read by a medium open in this program"}}) {
            SCOPED_TRACE(c.output);
            StagedOutput output(c.output);
            EXPECT_FALSE(output.open());
            EXPECT_EQ(refusal(c.output, c.what, files.sheet), output.problem());
        }
        EXPECT_TRUE(testsupport::readFile(files.data) == dataBytes);
        EXPECT_EQ(sheetBytes, testsupport::readFile(files.sheet));
    }
}

// Every file a cue sheet names is the medium's, an audio track's file the track never reads too.
TEST(StagedOutput, EveryFileACueSheetNamesIsRefused) {
    const std::string folder = testsupport::makeTempDir();
    const testmedia::Bytes plain(16 * testmedia::kCdUserBytes, 0x5a);
    const testmedia::CdFiles files = testmedia::writeCdImage(plain, testmedia::CdKind::Mode1Cue, folder + "/disc");
    testsupport::writeFile(folder + "/music.wav", "music");
    testsupport::writeFile(files.sheet, testsupport::readFile(files.sheet) +
                                            "FILE \"music.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
    std::string problem;
    std::unique_ptr<DiskImage> image = openImageFile(files.sheet, problem);
    ASSERT_NE(nullptr, image) << problem;
    StagedOutput output(folder + "/music.wav");
    EXPECT_FALSE(output.open());
    EXPECT_EQ(refusal(folder + "/music.wav", "is read by a medium open in this program", files.sheet),
              output.problem());
    EXPECT_EQ("music", testsupport::readFile(folder + "/music.wav"));
}

// A drive is its device, whatever node names it: another node of the same device is refused.
TEST(StagedOutput, ADriveIsKnownByItsDeviceNumber) {
    const std::string folder = testsupport::makeTempDir();
    testsupport::writeFile(folder + "/card.img", std::string(64 * 1024, 'c'));
    std::string loop;
    if (testsupport::runCommand("losetup -f --show " + testsupport::quoted(folder + "/card.img"), &loop) != 0 ||
        loop.empty())
        GTEST_SKIP() << "no loop device to attach";
    loop.erase(loop.find_last_not_of('\n') + 1);
    struct Detach {
        std::string device;
        ~Detach() { testsupport::runCommand("losetup -d " + device); }
    } detach{loop};
    struct stat info {};
    ASSERT_EQ(0, ::stat(loop.c_str(), &info));
    const std::string otherNode = folder + "/card-node";
    ASSERT_EQ(0, ::mknod(otherNode.c_str(), S_IFBLK | 0600, info.st_rdev)) << std::strerror(errno);
    DiskImage drive;
    ASSERT_EQ(0, drive.openDrive(loop.c_str()));
    // The loop device reads and writes its file: that file is the medium too.
    for (const std::string& name : {loop, otherNode, folder + "/card.img"}) {
        SCOPED_TRACE(name);
        StagedOutput output(name);
        EXPECT_FALSE(output.open());
        EXPECT_EQ(refusal(name, "is a medium open in this program", loop), output.problem());
    }
    EXPECT_EQ(std::string(64 * 1024, 'c'), testsupport::readFile(folder + "/card.img"));
}

// A partition lies on its disk: writing either overwrites the other, so each is the same drive.
// The kernel's device tree is stood in by a folder laid out as /sys/dev/block is.
TEST(MediumFiles, APartitionIsTheDriveItLiesOn) {
    namespace fs = std::filesystem;
    const std::string sys = testsupport::makeTempDir();
    fs::create_directories(sys + "/block/sdb/sdb1");
    fs::create_directories(sys + "/block/sdc");
    fs::create_directories(sys + "/block/loop3/loop");
    fs::create_directories(sys + "/dev/block");
    testsupport::writeFile(sys + "/block/sdb/dev", "8:16\n");
    testsupport::writeFile(sys + "/block/sdb/sdb1/dev", "8:17\n");
    testsupport::writeFile(sys + "/block/sdb/sdb1/partition", "1\n");
    testsupport::writeFile(sys + "/block/sdc/dev", "8:32\n");
    testsupport::writeFile(sys + "/block/loop3/dev", "7:3\n");
    testsupport::writeFile(sys + "/disk.img", "image");
    testsupport::writeFile(sys + "/block/loop3/loop/backing_file", sys + "/disk.img\n");
    fs::create_directory_symlink("../../block/sdb", sys + "/dev/block/8:16");
    fs::create_directory_symlink("../../block/sdb/sdb1", sys + "/dev/block/8:17");
    fs::create_directory_symlink("../../block/sdc", sys + "/dev/block/8:32");
    fs::create_directory_symlink("../../block/loop3", sys + "/dev/block/7:3");
    struct stat image {};
    ASSERT_EQ(0, ::stat((sys + "/disk.img").c_str(), &image));
    const FileIdentity sdb = blockDeviceIdentity(makedev(8, 16), sys + "/dev/block");
    const struct Case {
        dev_t device;
        FileIdentity expected;
    } cases[] = {
        {makedev(8, 16), FileIdentity{true, makedev(8, 16), 0}},
        {makedev(8, 17), FileIdentity{true, makedev(8, 16), 0}},
        {makedev(8, 32), FileIdentity{true, makedev(8, 32), 0}},
        {makedev(9, 0), FileIdentity{true, makedev(9, 0), 0}},  // not in the tree: itself
        {makedev(7, 3), fileIdentityOf(image)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(major(c.device)) + ":" + std::to_string(minor(c.device)));
        EXPECT_EQ(c.expected, blockDeviceIdentity(c.device, sys + "/dev/block"));
    }
    EXPECT_EQ(sdb, blockDeviceIdentity(makedev(8, 17), sys + "/dev/block"));
}

// The list is shared by every thread: media opened and closed on some while outputs are
// checked on others always find the medium that stays open, and never one that went.
TEST(MediumFiles, ThreadsListAndLookUpTogether) {
    const std::string folder = testsupport::makeTempDir();
    testsupport::writeFile(folder + "/kept.bin", "kept");
    testsupport::writeFile(folder + "/other.bin", "other");
    DiskImage kept;
    ASSERT_EQ(0, kept.openFile((folder + "/kept.bin").c_str()));
    std::atomic<bool> wrong{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                DiskImage opened;
                if (opened.openFile((folder + "/other.bin").c_str()) != 0) wrong = true;
                StagedOutput output(folder + "/kept.bin");
                if (output.open() || !output.refused()) wrong = true;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_FALSE(wrong.load());
    StagedOutput afterwards(folder + "/other.bin");
    EXPECT_TRUE(afterwards.open()) << afterwards.problem();
}
