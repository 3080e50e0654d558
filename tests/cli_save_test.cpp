// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.h"

using testsupport::makeTempDir;
using testsupport::readFile;
using testsupport::runCommand;
using testsupport::writeFile;

namespace {

// Tests the tool's save, drives and usage handling by running it through the shell and checking
// exit status and output. The save tests write a made-up disk with samplerDiskBytes, copy it, and
// compare the two files by checksum. The same size yields the same bytes each time, so a test can
// also rebuild the content to show that a medium was left alone.
const std::string Cli = DELVANE_CLI_PATH;

using testsupport::quoted;

// A file that starts like a sampler disk, followed by bytes that differ from their neighbours.
std::string samplerDiskBytes(size_t size) {
    // The length is given because the text ends in a zero byte, at which a plain string
    // constructor would stop.
    std::string bytes("YAMAHA_dev3\0", 12);
    uint32_t state = 1;
    while (bytes.size() < size) {
        // Unsigned arithmetic wraps at 32 bits, which the generator relies on. The byte comes from
        // bits 23 to 30, since the low bits of such a generator repeat after short cycles.
        state = state * 1103515245u + 12345u;
        bytes += char(state >> 23);
    }
    return bytes;
}

std::string sha256(const std::string& path) {
    std::string out;
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
    EXPECT_EQ(runCommand("sha256sum " + quoted(path), &out), 0);
    // The digest is 64 hex digits and the file's name follows it; with the name kept, two equal
    // files would never match.
    return out.substr(0, 64);
}

TEST(CliSave, CopiesTheDiskByteForByteQuietlyWhenNotOnATerminal) {
    const std::string dir = makeTempDir();
    const std::string media = dir + "/disk.bin", copy = dir + "/copy.bin";
    // 300,000 is not a multiple of 512, so the copy must also get a partial last block right.
    writeFile(media, samplerDiskBytes(300000));
    std::string out, err;
    ASSERT_EQ(runCommand(Cli + " save " + quoted(media) + " " + quoted(copy), &out, &err), 0) << err;
    EXPECT_EQ(sha256(copy), sha256(media));
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

TEST(CliSave, StandardOutputReceivesTheImageAlone) {
    const std::string dir = makeTempDir();
    const std::string media = dir + "/disk.bin", piped = dir + "/piped.bin";
    writeFile(media, samplerDiskBytes(300000));
    std::string err;
    // The status is that of `cat`, so the checksum below is what proves the save.
    ASSERT_EQ(runCommand("(" + Cli + " save " + quoted(media) + " - | cat > " + quoted(piped) + ")", nullptr, &err), 0)
        << err;
    EXPECT_EQ(sha256(piped), sha256(media));
    EXPECT_EQ(err, "");
}

TEST(CliSave, FailuresExitWithOneAndSaySo) {
    const std::string dir = makeTempDir();
    const std::string disk = dir + "/disk.bin", other = dir + "/notes.txt", missing = dir + "/missing.bin";
    writeFile(disk, samplerDiskBytes(5000));
    writeFile(other, "These are not the bytes of a sampler disk.\n");
    struct Case {
        std::string media, out, message;
    };
    const Case cases[] = {
        {missing, dir + "/a.bin", "Could not open file '" + missing + "'"},
        {dir, dir + "/b.bin", "Could not open file '" + dir + "'"},
        {other, dir + "/c.bin", "File '" + other + "' is not a valid Yamaha disk image"},
        {disk, "/dev/full", "/dev/full"},
        {disk, dir + "/no/such/dir/d.bin", dir + "/no/such/dir/d.bin"},
        {disk, disk, disk},  // the copy would overwrite the medium
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.media + " -> " + c.out);
        std::string err;
        EXPECT_EQ(runCommand(Cli + " save " + quoted(c.media) + " " + quoted(c.out), nullptr, &err), 1);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    // Checked after all the cases, the last of which names the disk as its own output.
    EXPECT_EQ(readFile(disk), samplerDiskBytes(5000));
}

TEST(CliUsage, WrongUsageExitsWithTwoAndHelpWithZero) {
    struct Case {
        const char* arguments;
        int status;
    };
    // "save only-one.bin" gives 2 although no such file was made, so arguments are counted before
    // the medium is opened.
    const Case cases[] = {
        {"", 2}, {"save", 2}, {"save only-one.bin", 2}, {"save a b c", 2}, {"frobnicate", 2},
        {"--no-such-option", 2}, {"--help", 0}, {"save --help", 0},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(runCommand(Cli + " " + c.arguments, &out), c.status) << c.arguments;
        if (c.status == 0) {
            EXPECT_NE(out.find("Usage"), std::string::npos) << c.arguments;
        }
    }
}

TEST(CliDrives, PrintsPathKindAndLabelPerLine) {
    std::string out;
    ASSERT_EQ(runCommand(Cli + " drives", &out), 0);
    size_t start = 0;
    // The drives depend on the machine; with none, the loop does not run and the test passes.
    while (start < out.size()) {
        const size_t end = out.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = out.substr(start, end - start);
        // Without any tab, tab1 + 1 wraps to 0 and the second search fails too, so checking tab2
        // covers both.
        const size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
        ASSERT_NE(tab2, std::string::npos) << line;
        const std::string kind = line.substr(tab1 + 1, tab2 - tab1 - 1);
        EXPECT_TRUE(kind == "floppy" || kind == "fixed" || kind == "cdrom" || kind == "removable" ||
                    kind == "remote")
            << line;
        EXPECT_EQ(line.substr(0, 5), "/dev/") << line;
        // The label names the drive by its path, then what the system says of it in brackets.
        const std::string path = line.substr(0, tab1), label = line.substr(tab2 + 1);
        EXPECT_EQ(label.substr(0, path.size() + 2), path + " (") << line;
        EXPECT_NE(label.find(')'), std::string::npos) << line;
        start = end + 1;
    }
}

}  // namespace
