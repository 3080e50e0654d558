// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "image/c_format.h"
#include "image/data_image.h"
#include "image/disk_image.h"
#include "image/file_image_base.h"
#include "image/save_range.h"
#include "image/size_text.h"
#include "image/unexpected_error.h"
#include "tests/failing_disk_image.h"
#include "tests/test_support.h"

using namespace zeth;
using testsupport::makeTempDir;
using testsupport::readFile;
using testsupport::writeFile;

using testsupport::FailingDiskImage;
using testsupport::raises;

namespace {

// Deterministic bytes that differ from their neighbours, so misplaced bytes show.
std::string patternBytes(size_t count, uint32_t seed = 7) {
    std::string bytes(count, '\0');
    uint32_t state = seed;
    for (auto& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = char(state >> 23);
    }
    return bytes;
}

std::string writeTempFile(const std::string& bytes, const std::string& name = "disk.bin") {
    const std::string path = makeTempDir() + "/" + name;
    writeFile(path, bytes);
    return path;
}

uint8_t byteAt(const std::string& bytes, size_t at) {
    return uint8_t(bytes[at]);
}

uint32_t bigEndian32(const std::string& bytes, size_t at) {
    return uint32_t(byteAt(bytes, at)) << 24 | uint32_t(byteAt(bytes, at + 1)) << 16 |
           uint32_t(byteAt(bytes, at + 2)) << 8 | byteAt(bytes, at + 3);
}

void putBigEndian32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char(value >> (24 - 8 * i));
}

// An image file of the given bytes, opened as a disk image.
struct ImageFixture {
    explicit ImageFixture(const std::string& content, bool swap = false) : bytes(content) {
        path = writeTempFile(bytes);
        EXPECT_EQ(image.openFile(path.c_str()), 0);
        image.setSwapBytes(swap ? 1 : 0);
    }
    std::string bytes;
    std::string path;
    DiskImage image;
};

// ---------------------------------------------------------------- byte sources, helpers

TEST(UnexpectedError, ThrowsOneWithItsSentenceAndPrintsOnlyWhenDebugging) {
    struct Case {
        bool debugging;
        std::string sentence;
        std::string printed;
    };
    const Case cases[] = {
        {false, "", ""},
        {false, "Volume 'X' is damaged", ""},
        {true, "", "Unexpected error!\n"},
        {true, "Volume 'X' is damaged", "Unexpected error!\n  Volume 'X' is damaged\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence + (c.debugging ? " (debugging)" : ""));
        setDebugDiagnostics(c.debugging);
        testing::internal::CaptureStdout();
        UnexpectedError caught{0, "unset"};
        try {
            raiseUnexpectedError(c.sentence);
        } catch (const UnexpectedError& error) {
            caught = error;
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(caught.code, 1);
        EXPECT_EQ(caught.sentence, c.sentence);
    }
    setDebugDiagnostics(false);
}

// Messages are made with the C locale's numbers; a long one (a path, several names) is kept whole.
TEST(CFormat, KeepsTextsOfEveryLength) {
    for (size_t length : {0u, 1u, 126u, 127u, 128u, 129u, 4000u}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        EXPECT_EQ(formattedC("'%s' %.2f", name.c_str(), 1.5), "'" + name + "' 1.50");
    }
}

TEST(ReadingHelpers, ConvertBigEndianValuesOfEveryType) {
    std::string bytes;
    bytes += std::string("\xFE", 1);                          // S8 -2
    bytes += std::string("\xFF\xFE", 2);                      // S16 -2
    bytes += std::string("\xFF\xFF\xFF\xFD", 4);              // S32 -3
    bytes += std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFC", 8);  // S64 -4
    bytes += std::string("\x3F\xC0\x00\x00", 4);              // F32 1.5
    bytes += std::string("\xC0\x04\x00\x00\x00\x00\x00\x00", 8);  // F64 -2.5
    bytes += std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8);  // U64
    bytes += std::string("\xAB", 1);                          // U8
    ImageFixture fixture(bytes, true);
    DiskImage& image = fixture.image;
    EXPECT_EQ(readS8(image), -2);
    EXPECT_EQ(readS16(image), -2);
    EXPECT_EQ(readS32(image), -3);
    EXPECT_EQ(readS64(image), -4);
    EXPECT_EQ(readF32(image), 1.5f);
    EXPECT_EQ(readF64(image), -2.5);
    EXPECT_EQ(readU64(image), 0x0102030405060708ull);
    EXPECT_EQ(readU8(image), 0xAB);
    EXPECT_TRUE(atEnd(image));
    EXPECT_EQ(readU8(image, 0x5A), 0x5A);  // nothing left: the fallback
}

TEST(ReadingHelpers, ArrayFormsReturnTheSourcesCount) {
    ImageFixture fixture(std::string("\x00\x01\x00\x02\x00\x03\x09", 7), true);
    uint16_t values[4] = {};
    EXPECT_EQ(readU16Array(fixture.image, values, 4), 3u);  // the seventh byte is half a value
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 2);
    EXPECT_EQ(values[2], 3);
}

TEST(ReadingHelpers, FourCCTextIsLowestByteFirst) {
    char text[5];
    fourCCText(0x45564157u, text);
    EXPECT_STREQ(text, "WAVE");
}

TEST(Write, SwapsTheCallersElementsInPlaceAndWritesThem) {
    struct Case {
        int swap;
        unsigned elementSize;
    };
    for (const Case& c : {Case{1, 2}, Case{0, 2}, Case{1, 1}}) {
        SCOPED_TRACE(testing::Message() << "swap " << c.swap << " size " << c.elementSize);
        const std::string path = makeTempDir() + "/out.bin";
        DiskImage writer(1);
        writer.output.reset(std::fopen(path.c_str(), "wb"));
        ASSERT_NE(writer.output, nullptr);
        writer.setSwapBytes(c.swap);
        uint8_t data[4] = {0x34, 0x12, 0xCD, 0xAB};
        const std::string before(reinterpret_cast<char*>(data), 4);
        EXPECT_EQ(writer.write(data, 4 / c.elementSize, c.elementSize), 4 / c.elementSize);
        writer.output.reset();
        const std::string after(reinterpret_cast<char*>(data), 4);
        const bool swapped = c.swap && c.elementSize == 2;
        EXPECT_EQ(after, swapped ? std::string("\x12\x34\xAB\xCD", 4) : before);
        EXPECT_EQ(readFile(path), after);
    }
}

// ---------------------------------------------------------------- disk image

TEST(DiskImageRead, ElementAcrossABlockBoundaryIsReversedAsOneValue) {
    ImageFixture fixture(patternBytes(3 * 2048), true);
    fixture.image.seek(2046, SeekSet);
    EXPECT_EQ(readU32(fixture.image), bigEndian32(fixture.bytes, 2046));
    EXPECT_EQ(fixture.image.tell(), 2050u);
}

TEST(DiskImageRead, LongReadSpansBlocksContiguously) {
    ImageFixture fixture(patternBytes(3 * 2048 + 100));
    std::vector<char> buffer(5000);
    fixture.image.seek(1000, SeekSet);
    ASSERT_EQ(fixture.image.read(buffer.data(), 5000, 1), 5000u);
    EXPECT_EQ(std::string(buffer.data(), 5000), fixture.bytes.substr(1000, 5000));
}

TEST(DiskImageRead, ReadsNearTheEndDeliverOnlyWhatIsThere) {
    ImageFixture fixture(patternBytes(100), true);
    DiskImage& image = fixture.image;

    image.seek(99, SeekSet);
    EXPECT_EQ(readU16(image, 0xBEEF), 0xBEEF);  // half a value is no value

    image.seek(100, SeekSet);
    char buffer[8];
    EXPECT_EQ(image.read(buffer, 1, 1), 0u);
    EXPECT_EQ(readU8(image, 0x77), 0x77);

    image.seek(97, SeekSet);
    EXPECT_EQ(image.read(buffer, 3, 1), 3u);
    EXPECT_EQ(std::string(buffer, 3), fixture.bytes.substr(97, 3));
}

TEST(DiskImageRead, CountZeroTouchesNeitherPositionNorCache) {
    ImageFixture fixture(patternBytes(100));
    fixture.image.seek(10, SeekSet);
    char buffer[4];
    EXPECT_EQ(fixture.image.read(buffer, 0, 4), 0u);
    EXPECT_EQ(fixture.image.tell(), 10u);
    EXPECT_EQ(fixture.image.cachedBlock, DiskImage::NoBlock);
}

TEST(DiskImageSeek, OriginsMoveThePositionWithWrappingArithmetic) {
    struct Case {
        int origin;
        uint64_t offset;
        uint64_t expected;  // from position 20 on a 100-byte image
    };
    const Case cases[] = {
        {SeekSet, 5, 5},           {SeekFromEnd, 10, 90},  {SeekForward, 3, 23},
        {SeekBackward, 30, ~uint64_t(0) - 9},  // wraps below zero
        {7, 5, 20},                {-1, 5, 20},
    };
    ImageFixture fixture(patternBytes(100));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "origin " << c.origin);
        fixture.image.seek(20, SeekSet);
        EXPECT_EQ(fixture.image.seek(c.offset, c.origin), c.expected);
        EXPECT_EQ(fixture.image.tell(), c.expected);
    }
    fixture.image.seek(30, SeekBackward);
    char byte;
    EXPECT_EQ(fixture.image.read(&byte, 1, 1), 0u);  // far past the end: nothing, no fault
}

TEST(DiskImageOpen, RefusesWhatIsNotAFileOrBlockDevice) {
    DiskImage image;
    const std::string dir = makeTempDir();
    for (const std::string& path : {dir + "/missing.bin", dir, std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(image.openFile(path.c_str()), 1);
        EXPECT_EQ(image.openDrive(path.c_str()), 1);
        EXPECT_EQ(image.size(), 0u);
    }
}

TEST(DiskImageOpen, ReopeningResetsPositionSwapAndCache) {
    ImageFixture fixture(patternBytes(5000), true);
    readU32(fixture.image);
    const std::string other = writeTempFile(patternBytes(300, 99));
    ASSERT_EQ(fixture.image.openFile(other.c_str()), 0);
    EXPECT_EQ(fixture.image.tell(), 0u);
    EXPECT_EQ(fixture.image.getSwapBytes(), 0);
    EXPECT_EQ(fixture.image.size(), 300u);
    EXPECT_EQ(readU8(fixture.image), byteAt(patternBytes(300, 99), 0));
}

TEST(DiskImageOpen, NeverWritesTheMedium) {
    ImageFixture fixture(patternBytes(100));
    EXPECT_EQ(::fcntl(fixture.image.handle, F_GETFL) & O_ACCMODE, O_RDONLY);
}

TEST(DiskImageRead, ABlockThatFailedToLoadIsReadAgainLater) {
    ImageFixture fixture(patternBytes(3 * 2048));
    DiskImage& image = fixture.image;
    EXPECT_EQ(readU8(image), byteAt(fixture.bytes, 0));  // block 0 cached

    // A handle that cannot be read stands in for a failing medium.
    const int goodHandle = image.handle;
    image.handle = ::open(makeTempDir().c_str(), O_RDONLY | O_DIRECTORY);
    image.seek(2048, SeekSet);
    char buffer[4096];
    for (unsigned count : {16u, 4096u}) {  // part of a block, and whole blocks
        EXPECT_EQ(image.read(buffer, count, 1), 0u);
        EXPECT_EQ(image.tell(), 2048u);  // the read stopped where it failed
        EXPECT_EQ(image.cachedBlock, DiskImage::NoBlock);
    }

    ::close(image.handle);
    image.handle = goodHandle;
    ASSERT_EQ(image.read(buffer, 16, 1), 16u);
    EXPECT_EQ(std::string(buffer, 16), fixture.bytes.substr(2048, 16));
}

TEST(DiskImageRead, BlocksBeyondEightTebibytesAreNotConfusedWithLowOnes) {
    const std::string path = makeTempDir() + "/sparse.bin";
    const uint64_t far = uint64_t(1) << 43;  // block 2^32 of 2048 bytes
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const bool made = ::pwrite(fd, "low", 3, 0) == 3 && ::pwrite(fd, "far", 3, off_t(far)) == 3;
    ::close(fd);
    if (!made) GTEST_SKIP() << "this file system cannot hold a sparse 8 TiB file";
    DiskImage image;
    ASSERT_EQ(image.openFile(path.c_str()), 0);
    char text[3];
    image.seek(0, SeekSet);
    ASSERT_EQ(image.read(text, 3, 1), 3u);
    EXPECT_EQ(std::string(text, 3), "low");
    image.seek(far, SeekSet);
    ASSERT_EQ(image.read(text, 3, 1), 3u);
    EXPECT_EQ(std::string(text, 3), "far");
}

TEST(DriveGeometry, TrackBlockSizeIsOneTrackCapped) {
    struct Case {
        unsigned sectors, bytesPerSector;
        uint32_t expected;
    };
    const Case cases[] = {
        {63, 512, 32256}, {126, 512, 64512}, {200, 512, 64512}, {8, 4096, 32768},
        {0, 512, 32256},  // no geometry reported: 63 sectors
        {63, 0, 32256},   // no sector size reported: 512 bytes
        {255, 65535, 64512},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trackBlockSize(c.sectors, c.bytesPerSector), c.expected)
            << c.sectors << " x " << c.bytesPerSector;
}

TEST(DriveGeometry, ARegularFileServesAsADriveWithTheDefaultTrack) {
    const std::string bytes = patternBytes(3 * 32256 + 77);
    const std::string path = writeTempFile(bytes);
    DiskImage drive;
    ASSERT_EQ(drive.openDrive(path.c_str()), 0);
    EXPECT_EQ(drive.getBlockSize(), 32256u);
    EXPECT_EQ(drive.size(), bytes.size());
    drive.setSwapBytes(1);
    drive.seek(32254, SeekSet);
    EXPECT_EQ(readU32(drive), bigEndian32(bytes, 32254));
    std::vector<char> all(bytes.size() + 10);
    drive.seek(0, SeekSet);
    ASSERT_EQ(drive.read(all.data(), unsigned(all.size()), 1), bytes.size());
    EXPECT_EQ(std::string(all.data(), bytes.size()), bytes);
}

TEST(DiskImageOpen, ADuplicateReadsTheSameMediumOnItsOwn) {
    const std::string bytes = patternBytes(2 * 32256 + 100);
    const std::string path = writeTempFile(bytes);
    struct Case {
        const char* name;
        bool drive;
    };
    for (const Case& c : {Case{"image file", false}, Case{"drive", true}}) {
        SCOPED_TRACE(c.name);
        auto original = std::make_unique<DiskImage>();
        ASSERT_EQ(c.drive ? original->openDrive(path.c_str()) : original->openFile(path.c_str()), 0);
        original->seek(1000, SeekSet);
        DiskImage copy;
        ASSERT_EQ(copy.openDuplicate(*original), 0);
        EXPECT_EQ(copy.tell(), 0u);  // a position of its own
        EXPECT_EQ(copy.size(), bytes.size());
        EXPECT_EQ(copy.getBlockSize(), original->getBlockSize());
        EXPECT_EQ(copy.isRegularFile(), original->isRegularFile());
        original.reset();  // the copy's descriptor outlives the original's
        std::string all(bytes.size(), '\0');
        copy.readRange(0, reinterpret_cast<uint8_t*>(all.data()), all.size());
        EXPECT_EQ(all, bytes);
        EXPECT_EQ(copy.unreadableBytes(), 0u);
    }
    DiskImage closed, copy;
    EXPECT_EQ(copy.openDuplicate(closed), 1);
}

// ---------------------------------------------------------------- unreadable blocks

TEST(ByteRangeSet, KeepsRangesSortedAndMerged) {
    struct Case {
        const char* name;
        std::vector<ByteRange> added;
        std::vector<ByteRange> expected;
    };
    const Case cases[] = {
        {"one", {{10, 5}}, {{10, 5}}},
        {"apart, added out of order", {{100, 10}, {10, 5}, {50, 1}}, {{10, 5}, {50, 1}, {100, 10}}},
        {"touching", {{10, 5}, {15, 5}, {5, 5}}, {{5, 15}}},
        {"overlapping", {{10, 10}, {15, 10}, {8, 4}}, {{8, 17}}},
        {"the same twice", {{2048, 2048}, {2048, 2048}}, {{2048, 2048}}},
        {"one swallowing several", {{10, 1}, {20, 1}, {30, 1}, {40, 1}, {15, 20}}, {{10, 1}, {15, 20}, {40, 1}}},
        {"empty ranges count for nothing", {{10, 0}, {30, 2}}, {{30, 2}}},
        {"up to the last offset", {{~uint64_t(0) - 4, 100}}, {{~uint64_t(0) - 4, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteRangeSet set;
        for (const ByteRange& range : c.added) set.add(range.offset, range.length);
        EXPECT_EQ(set.ranges(), c.expected);
        uint64_t total = 0;
        for (const ByteRange& range : c.expected) total += range.length;
        EXPECT_EQ(set.totalBytes(), total);
        set.clear();
        EXPECT_TRUE(set.ranges().empty());
        EXPECT_EQ(set.totalBytes(), 0u);
    }
}

// What reading each byte on its own gives: 0 for a byte that cannot be read.
std::string readEachByte(DiskImage& image, uint64_t offset, uint64_t count) {
    std::string bytes;
    for (uint64_t i = 0; i < count; ++i) {
        image.seek(offset + i, SeekSet);
        bytes += char(readU8(image, 0));
    }
    return bytes;
}

// `bytes` with the given ranges zeroed, cut to [offset, offset + count), zeros past the end.
std::string withZeros(std::string bytes, const std::vector<ByteRange>& zeroed, uint64_t offset, uint64_t count) {
    for (const ByteRange& range : zeroed)
        for (uint64_t at = range.offset; at < range.end() && at < bytes.size(); ++at) bytes[at] = '\0';
    std::string out = offset < bytes.size() ? bytes.substr(offset, count) : "";
    out.resize(count, '\0');
    return out;
}

TEST(DiskImageReadRange, AnUnreadableBlockCostsOnlyItsOwnBytes) {
    constexpr uint64_t Block = DiskImage::FileBlockSize;
    constexpr uint64_t Track = 32256;  // a regular file opened as a drive: 63 sectors of 512
    struct Case {
        const char* name;
        bool drive;
        uint64_t size;
        std::vector<ByteRange> badSectors;
        std::vector<ByteRange> lostBlocks;  // what the image reports
        uint64_t offset, count;
    };
    const Case cases[] = {
        {"one sector inside a block", false, 40 * Block, {{10 * Block + 512, 512}}, {{10 * Block, Block}}, 0,
         40 * Block},
        {"two blocks apart", false, 40 * Block, {{3 * Block, 1}, {20 * Block + 2047, 1}},
         {{3 * Block, Block}, {20 * Block, Block}}, 100, 30 * Block},
        {"neighbouring blocks", false, 40 * Block, {{7 * Block + 2000, 100}}, {{7 * Block, 2 * Block}}, 0, 40 * Block},
        {"range starting in the bad block", false, 40 * Block, {{5 * Block, 512}}, {{5 * Block, Block}}, 5 * Block + 7,
         10 * Block},
        {"the short last block, range past the end", false, 10 * Block + 300, {{10 * Block + 100, 1}},
         {{10 * Block, 300}}, 9 * Block, 3 * Block},
        {"one track of a drive", true, 6 * Track, {{2 * Track + 4096, 512}}, {{2 * Track, Track}}, 1, 6 * Track - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = patternBytes(c.size, 11);
        const std::string path = writeTempFile(bytes);
        FailingDiskImage image;
        ASSERT_EQ(c.drive ? image.openDrive(path.c_str()) : image.openFile(path.c_str()), 0);
        image.setSwapBytes(1);  // byte order plays no part in a range
        image.failing = c.badSectors;

        std::string bulk(c.count, '\x55');
        image.readRange(c.offset, reinterpret_cast<uint8_t*>(bulk.data()), c.count);
        EXPECT_EQ(image.tell(), c.offset + c.count);
        EXPECT_TRUE(bulk == withZeros(bytes, c.lostBlocks, c.offset, c.count));
        EXPECT_TRUE(bulk == readEachByte(image, c.offset, c.count));
        EXPECT_EQ(image.unreadableRanges(), c.lostBlocks);
        uint64_t lost = 0;
        for (const ByteRange& range : c.lostBlocks) lost += range.length;
        EXPECT_EQ(image.unreadableBytes(), lost);
    }
}

TEST(DiskImageReadRange, TheRecordStartsAfreshWithEveryMedium) {
    const std::string path = writeTempFile(patternBytes(8 * 2048));
    FailingDiskImage image;
    ASSERT_EQ(image.openFile(path.c_str()), 0);
    image.failing = {{2048, 1}};
    uint8_t buffer[4096];
    image.readRange(0, buffer, sizeof buffer);
    EXPECT_EQ(image.unreadableRanges(), (std::vector<ByteRange>{{2048, 2048}}));
    image.forgetUnreadableRanges();
    EXPECT_TRUE(image.unreadableRanges().empty());
    image.readRange(0, buffer, sizeof buffer);
    EXPECT_EQ(image.unreadableBytes(), 2048u);
    ASSERT_EQ(image.openFile(path.c_str()), 0);
    EXPECT_TRUE(image.unreadableRanges().empty());
    EXPECT_EQ(image.unreadableBytes(), 0u);
}

// A bad sector is tried again on the next read; a drive that went away (unplugged, its card
// or disc taken out) is not asked again, and every block from there on reads as lost.
TEST(DiskImageRead, AMediumThatWentAwayIsNotAskedAgain) {
    struct Case {
        const char* name;
        int error;
        bool gone;
    };
    const Case cases[] = {
        {"bad sector", EIO, false},
        {"drive unplugged", ENODEV, true},
        {"device gone", ENXIO, true},
        {"card taken out", ENOMEDIUM, true},
    };
    const std::string bytes = patternBytes(8 * 2048);
    const std::string path = writeTempFile(bytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailingDiskImage image;
        ASSERT_EQ(image.openFile(path.c_str()), 0);
        image.failing = {{3 * 2048 + 10, 1}};
        image.readError = c.error;
        std::string read(bytes.size(), '\x55');
        image.readRange(0, reinterpret_cast<uint8_t*>(read.data()), read.size());
        EXPECT_EQ(image.mediumGone(), c.gone);
        const std::vector<ByteRange> lost =
            c.gone ? std::vector<ByteRange>{{3 * 2048, 5 * 2048}} : std::vector<ByteRange>{{3 * 2048, 2048}};
        EXPECT_EQ(image.unreadableRanges(), lost);
        EXPECT_TRUE(read == withZeros(bytes, lost, 0, bytes.size()));

        image.mediumReads = 0;
        image.seek(0, SeekSet);
        char buffer[16];
        EXPECT_EQ(image.read(buffer, sizeof buffer, 1), c.gone ? 0u : sizeof buffer);
        EXPECT_EQ(image.mediumReads, c.gone ? 0u : 1u);
    }
}

// An image file that shrinks while open (a fake drive's stand-in cut short) is a medium that
// went away: its missing end is lost, never a silent run of zeros.
TEST(DiskImageRead, AFileCutShortAfterOpeningIsAMediumThatWentAway) {
    ImageFixture fixture(patternBytes(8 * 2048));
    ASSERT_EQ(::truncate(fixture.path.c_str(), 3 * 2048 + 100), 0);
    std::string read(fixture.bytes.size(), '\x55');
    fixture.image.readRange(0, reinterpret_cast<uint8_t*>(read.data()), read.size());
    EXPECT_TRUE(fixture.image.mediumGone());
    const std::vector<ByteRange> lost = {{3 * 2048, 5 * 2048}};
    EXPECT_EQ(fixture.image.unreadableRanges(), lost);
    EXPECT_TRUE(read == withZeros(fixture.bytes, lost, 0, read.size()));

    ImageFixture whole(patternBytes(3 * 2048 + 100));  // reading up to the end as opened is not that
    whole.image.readRange(0, reinterpret_cast<uint8_t*>(read.data()), read.size());
    EXPECT_FALSE(whole.image.mediumGone());
    EXPECT_TRUE(whole.image.unreadableRanges().empty());
}

// ---------------------------------------------------------------- drive list

TEST(EnumerateDrives, ListsRealDrivesFromTheSystemTree) {
    struct Device {
        const char* name;
        const char* size;       // nullptr: no attribute
        const char* removable;  // nullptr: no attribute
    };
    const Device devices[] = {
        {"sda", "976773168", "0"}, {"sdb", "15728640", "1"}, {"sdc", "0", "1"},
        {"sdd", "0", "0"},         {"fd0", "0", "1"},        {"sr0", "0", "1"},
        {"nbd0", "2048", "0"},     {"nbd1", "0", "0"},       {"rbd0", "4096", "0"},
        {"loop0", "2048", "0"},    {"ram0", "2048", "0"},    {"zram0", "2048", "0"},
        {"dm-0", "2048", "0"},     {"nvme0n1", "2048", nullptr}, {"vda", nullptr, "0"},
    };
    const std::string root = makeTempDir();
    for (const Device& device : devices) {
        const std::string dir = root + "/" + device.name;
        std::filesystem::create_directories(dir);
        if (device.size) writeFile(dir + "/size", std::string(device.size) + "\n");
        if (device.removable) writeFile(dir + "/removable", std::string(device.removable) + "\n");
    }
    struct Expected {
        const char* name;
        int kind;
        const char* details;  // the label's words after the path
    };
    const Expected expected[] = {
        {"fd0", DriveFloppy, "(floppy drive, no disk)"},
        {"nbd0", DriveRemote, "(1.00 MBytes)"},
        {"nvme0n1", DriveFixed, "(1.00 MBytes)"},
        {"rbd0", DriveRemote, "(2.00 MBytes)"},
        {"sda", DriveFixed, "(465.76 GBytes)"},
        {"sdb", DriveRemovable, "(7.50 GBytes)"},
        {"sdc", DriveRemovable, "(removable drive, no medium)"},
        {"sr0", DriveCdRom, "(CD-ROM, no disc)"},
    };

    std::vector<DriveInfo> list(3);  // whatever was there before is dropped
    enumerateDrives(list, DriveSystemPaths{root, "/fake/dev/"});
    ASSERT_EQ(list.size(), std::size(expected));
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(list[i].index, int(i));
        EXPECT_EQ(list[i].root, std::string("/fake/dev/") + expected[i].name);
        EXPECT_EQ(list[i].label, list[i].root + " " + expected[i].details);
        EXPECT_EQ(list[i].kind, expected[i].kind);
        EXPECT_EQ(list[i].driveType, expected[i].kind);
    }
}

// What sysfs says of a drive: maker and model as far as they are names (SCSI pads them with
// spaces; a virtual disk gives a bus number), the medium's size, or what is missing.
TEST(EnumerateDrives, LabelsSayMakerModelAndSizeOrWhatIsMissing) {
    struct Device {
        const char* name;
        const char* size;       // 512-byte sectors; nullptr: no attribute
        const char* removable;  // nullptr: no attribute
        const char* vendor;     // nullptr: no attribute
        const char* model;      // nullptr: no attribute
        const char* label;      // expected, after "/fake/dev/"
    };
    const Device devices[] = {
        {"sdb", "7813120", "1", "SanDisk \n", "SDCFH-004G      \n", "sdb (SanDisk SDCFH-004G, 3.73 GBytes)"},
        {"vda", "536870912", "0", "0x1af4\n", nullptr, "vda (256.00 GBytes)"},
        {"vdb", "2048", "0", "0x1AF4", "0x2", "vdb (1.00 MBytes)"},
        {"sdc", "0", "1", "Generic-\n", "STORAGE DEVICE\n", "sdc (Generic- STORAGE DEVICE, no medium)"},
        {"sdd", "2048", "0", "ATA     \n", "   \n", "sdd (ATA, 1.00 MBytes)"},
        {"sde", "2880", "1", "TEAC", "FD-05PUB", "sde (TEAC FD-05PUB, 1.41 MBytes)"},
        {"sdf", "not a number", "1", "Iomega", "ZIP 100", "sdf (Iomega ZIP 100, no medium)"},
        {"sdg", "99999999999999999999999", "1", nullptr, nullptr, "sdg (removable drive, no medium)"},
        {"sr0", "0", "1", nullptr, nullptr, "sr0 (CD-ROM, no disc)"},
        {"sr1", "0", "1", "HL-DT-ST", "DVDRAM GH24NSD1", "sr1 (HL-DT-ST DVDRAM GH24NSD1, no disc)"},
        {"sr2", "1300000", "1", "HL-DT-ST", "DVDRAM GH24NSD1", "sr2 (HL-DT-ST DVDRAM GH24NSD1, 634.77 MBytes)"},
        {"fd0", "2880", "1", nullptr, nullptr, "fd0 (1.41 MBytes)"},
        {"nvme0n1", "1953525168", "0", nullptr, "Samsung SSD 970 EVO Plus 1TB  ",
         "nvme0n1 (Samsung SSD 970 EVO Plus 1TB, 931.51 GBytes)"},
    };
    const std::string root = makeTempDir();
    for (const Device& device : devices) {
        const std::string dir = root + "/" + device.name;
        std::filesystem::create_directories(dir + "/device");
        if (device.size) writeFile(dir + "/size", std::string(device.size) + "\n");
        if (device.removable) writeFile(dir + "/removable", std::string(device.removable) + "\n");
        if (device.vendor) writeFile(dir + "/device/vendor", device.vendor);
        if (device.model) writeFile(dir + "/device/model", device.model);
    }
    std::vector<DriveInfo> list;
    enumerateDrives(list, DriveSystemPaths{root, "/fake/dev/"});
    ASSERT_EQ(list.size(), std::size(devices));
    for (const Device& device : devices) {
        SCOPED_TRACE(device.name);
        auto found = std::find_if(list.begin(), list.end(),
                                  [&](const DriveInfo& drive) { return drive.root == std::string("/fake/dev/") + device.name; });
        ASSERT_NE(found, list.end());
        EXPECT_EQ(found->label, std::string("/fake/dev/") + device.label);
    }
}

TEST(EnumerateDrives, AMissingSystemTreeGivesAnEmptyList) {
    std::vector<DriveInfo> list(2);
    enumerateDrives(list, DriveSystemPaths{makeTempDir() + "/none", "/dev/"});
    EXPECT_TRUE(list.empty());
}

// ---------------------------------------------------------------- data image

// Reading byte by byte as the data image is defined to: cross into the next extent whenever
// the parent reaches the end of the current one, take each byte with readU8 from the parent.
unsigned referenceRead(YamahaAxkDataImage& data, void* buffer, unsigned count, unsigned elementSize) {
    const unsigned wanted = count * elementSize;
    if (wanted == 0 || data.position >= data.length) raiseUnexpectedError();
    auto* out = static_cast<uint8_t*>(buffer);
    for (unsigned i = 0; i < wanted; ++i) {
        if (data.currentExtent >= data.extents.size()) raiseUnexpectedError();
        for (;;) {
            const Extent& extent = data.extents[data.currentExtent];
            if (data.parent->tell() < extent.offset + extent.length) break;
            if (++data.currentExtent >= data.extents.size()) raiseUnexpectedError();
            data.parent->seek(data.extents[data.currentExtent].offset, SeekSet);
        }
        out[i] = readU8(*data.parent, 0);
        ++data.position;
    }
    reverseElements(out, wanted, elementSize);
    return wanted;
}

// Copying a range as independent seek-and-read-one-byte steps.
void referenceCopy(YamahaAxkDataImage& data, uint64_t offset, uint8_t* out, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        data.seek(offset + i, SeekSet);
        referenceRead(data, out + i, 1, 1);
    }
}

struct ExtentLayout {
    const char* name;
    uint32_t parentSize;
    std::vector<Extent> extents;  // offset, length (auxSize unused here)
    uint32_t length;              // 0: the sum of the extent lengths
};

std::vector<ExtentLayout> extentLayouts() {
    return {
        {"fragmented", 20000, {{100, 1}, {300, 3}, {1000, 700}, {5000, 2}, {6000, 5000}}, 0},
        {"out of order", 20000, {{9000, 3000}, {200, 1500}, {4096, 2048}, {3000, 7}}, 0},
        {"zero-length extent inside", 8000, {{10, 50}, {500, 0}, {700, 60}}, 0},
        {"last extent runs past the parent", 6000, {{100, 2000}, {5900, 500}}, 0},
        {"extents shorter than the file", 6000, {{100, 300}, {1000, 200}}, 900},
    };
}

struct DataFixture {
    explicit DataFixture(const ExtentLayout& layout)
        : parentBytes(patternBytes(layout.parentSize, 3)), parentPath(writeTempFile(parentBytes)),
          data(&parent, 0) {
        EXPECT_EQ(parent.openFile(parentPath.c_str()), 0);
        parent.setSwapBytes(1);
        data.extents = layout.extents;
        data.extentCount = uint16_t(layout.extents.size());
        uint32_t sum = 0;
        for (const Extent& extent : layout.extents) sum += extent.length;
        data.length = layout.length ? layout.length : sum;
        data.extentsValid = true;
    }
    std::string parentBytes;
    std::string parentPath;
    FailingDiskImage parent;  // reads like any disk image until told which bytes fail
    YamahaAxkDataImage data;
};

// What a read leaves behind: the bytes, the result, and where everything stands.
struct ReadOutcome {
    bool raised = false;
    unsigned result = 0;
    std::vector<uint8_t> bytes;
    uint32_t position = 0, currentExtent = 0;
    uint64_t parentPosition = 0;

    bool operator==(const ReadOutcome& other) const {
        return raised == other.raised && result == other.result && bytes == other.bytes &&
               position == other.position && currentExtent == other.currentExtent &&
               parentPosition == other.parentPosition;
    }
};

std::ostream& operator<<(std::ostream& out, const ReadOutcome& outcome) {
    return out << "{raised " << outcome.raised << ", result " << outcome.result << ", position "
               << outcome.position << ", extent " << outcome.currentExtent << ", parent at "
               << outcome.parentPosition << "}";
}

using ReadFunction = std::function<unsigned(YamahaAxkDataImage&, void*, unsigned, unsigned)>;

// Seeks to `start` and does the reads (count, elementSize) one after the other.
ReadOutcome readSequence(YamahaAxkDataImage data, uint64_t start,
                         const std::vector<std::pair<unsigned, unsigned>>& reads, const ReadFunction& read) {
    ReadOutcome outcome;
    outcome.raised = raises([&] {
        data.seek(start, SeekSet);
        for (const auto& [count, elementSize] : reads) {
            std::vector<uint8_t> buffer(size_t(count) * elementSize, 0xAA);
            outcome.result += read(data, buffer.data(), count, elementSize);
            outcome.bytes.insert(outcome.bytes.end(), buffer.begin(), buffer.end());
        }
    });
    outcome.position = data.position;
    outcome.currentExtent = data.currentExtent;
    outcome.parentPosition = data.parent->tell();
    return outcome;
}

TEST(DataImageRead, RunsOfBytesMatchReadingByteByByte) {
    const ReadFunction fast = [](YamahaAxkDataImage& data, void* buffer, unsigned count, unsigned size) {
        return data.read(buffer, count, size);
    };
    const std::vector<std::vector<std::pair<unsigned, unsigned>>> readPlans = {
        {{1, 1}},
        {{6, 1}},
        {{2, 2}, {3, 4}, {1, 8}},
        {{500, 4}, {1000, 1}},
        {{4000, 1}},
        {{20000, 1}},  // runs past the last extent
        {{1, 2}, {1, 2}, {1, 2}, {300, 1}},
    };
    for (const ExtentLayout& layout : extentLayouts()) {
        DataFixture fixture(layout);
        const uint32_t length = fixture.data.length;
        for (uint64_t start : {uint64_t(0), uint64_t(1), uint64_t(3), uint64_t(length / 2), uint64_t(length - 2)}) {
            for (const auto& plan : readPlans) {
                SCOPED_TRACE(testing::Message() << layout.name << ", start " << start << ", first read "
                                                << plan[0].first << " x " << plan[0].second);
                EXPECT_EQ(readSequence(fixture.data, start, plan, fast),
                          readSequence(fixture.data, start, plan, referenceRead));
            }
        }
    }
}

struct CopyOutcome {
    bool raised;
    std::vector<uint8_t> bytes;
    uint32_t position, currentExtent;
};

TEST(DataImageCopyBytes, MatchesSeekingAndReadingEachByte) {
    for (const ExtentLayout& layout : extentLayouts()) {
        DataFixture fixture(layout);
        const uint64_t length = fixture.data.length;
        const std::pair<uint64_t, uint64_t> ranges[] = {
            {0, 1}, {0, length}, {1, length - 1}, {2, 5}, {length / 3, length / 3}, {length - 1, 1},
        };
        for (const auto& [offset, count] : ranges) {
            SCOPED_TRACE(testing::Message() << layout.name << ", " << count << " bytes at " << offset);
            auto run = [&](bool reference) {
                YamahaAxkDataImage data = fixture.data;
                CopyOutcome outcome{false, std::vector<uint8_t>(count, 0xAA), 0, 0};
                outcome.raised = raises([&] {
                    if (reference)
                        referenceCopy(data, offset, outcome.bytes.data(), count);
                    else
                        data.copyBytes(offset, outcome.bytes.data(), count);
                });
                outcome.position = data.position;
                outcome.currentExtent = data.currentExtent;
                return outcome;
            };
            const CopyOutcome fast = run(false), reference = run(true);
            EXPECT_EQ(fast.raised, reference.raised);
            if (fast.raised) {
                // The whole range is checked before anything is copied.
                EXPECT_EQ(std::count(fast.bytes.begin(), fast.bytes.end(), 0xAA), ptrdiff_t(count));
                continue;
            }
            EXPECT_EQ(fast.bytes, reference.bytes);
            EXPECT_EQ(fast.position, reference.position);
            EXPECT_EQ(fast.currentExtent, reference.currentExtent);
        }
    }
}

TEST(DataImageCopyBytes, AnUnreadableBlockCostsOnlyItsOwnBytes) {
    // Bad sectors in blocks 0, 2 and 4 of the parent (2048 bytes each): in the middle of
    // extents, at an extent's first byte, and under extents that lie out of order.
    const std::vector<ByteRange> badSectors = {{1000, 1}, {4096 + 600, 512}, {9000 - 50, 100}};
    const std::vector<ByteRange> lostBlocks = {{0, 2048}, {4096, 2048}, {8192, 2048}};
    for (const ExtentLayout& layout : extentLayouts()) {
        if (layout.length != 0) continue;  // the extents must cover the file
        SCOPED_TRACE(layout.name);
        DataFixture fixture(layout);
        fixture.parent.failing = badSectors;
        const uint64_t length = fixture.data.length;

        std::vector<uint8_t> bulk(length, 0xAA), reference(length, 0x55);
        YamahaAxkDataImage data = fixture.data;
        data.copyBytes(0, bulk.data(), length);
        referenceCopy(fixture.data, 0, reference.data(), length);
        EXPECT_EQ(bulk, reference);

        // Every byte is the parent's, but those in a lost block, which are 0.
        const std::string parent = withZeros(fixture.parentBytes, lostBlocks, 0, fixture.parentBytes.size());
        std::string expected;
        for (const Extent& extent : layout.extents) expected += withZeros(parent, {}, extent.offset, extent.length);
        EXPECT_TRUE(std::string(bulk.begin(), bulk.end()) == expected);
        // Only lost blocks the file lies on are noted, each (up to the parent's end) whole.
        EXPECT_FALSE(fixture.parent.unreadableRanges().empty());
        for (const ByteRange& range : fixture.parent.unreadableRanges()) {
            SCOPED_TRACE(range.offset);
            EXPECT_EQ(range.offset % 2048, 0u);
            EXPECT_EQ(range.length, std::min<uint64_t>(2048, layout.parentSize - range.offset));
            EXPECT_TRUE(std::any_of(lostBlocks.begin(), lostBlocks.end(),
                                    [&](const ByteRange& lost) { return lost.offset == range.offset; }));
        }
        EXPECT_EQ(data.unreadableRanges(), fixture.parent.unreadableRanges());
    }
}

TEST(DataImageCopyBytes, RefusesRangesBeyondTheFile) {
    DataFixture fixture(extentLayouts()[0]);
    const uint64_t length = fixture.data.length;
    uint8_t buffer[8];
    EXPECT_TRUE(raises([&] { fixture.data.copyBytes(length, buffer, 1); }));
    EXPECT_TRUE(raises([&] { fixture.data.copyBytes(length - 1, buffer, 2); }));
    EXPECT_TRUE(raises([&] { fixture.data.copyBytes(1, buffer, ~uint64_t(0)); }));
    EXPECT_FALSE(raises([&] { fixture.data.copyBytes(length, buffer, 0); }));
}

// A file of two extents: byte 0x12 alone, then 0x34 0x56 0x78.
struct TwoExtentFile {
    TwoExtentFile() : path(writeTempFile(std::string("\x12......\x34\x56\x78", 10))), data(&parent, 0) {
        EXPECT_EQ(parent.openFile(path.c_str()), 0);
        data.extents = {{0, 1}, {7, 3}};
        data.extentCount = 2;
        data.length = 4;
    }
    std::string path;
    DiskImage parent;
    YamahaAxkDataImage data;
};

TEST(DataImageRead, AValueAcrossTwoExtentsIsJoinedAndReversed) {
    TwoExtentFile file;  // the parent's byte-order switch is off: file data is converted anyway
    file.data.seek(0, SeekSet);
    EXPECT_EQ(readU16(file.data), 0x1234);
    file.data.seek(0, SeekSet);
    EXPECT_EQ(readU32(file.data), 0x12345678u);
}

TEST(DataImageRead, CountsBytesNotElements) {
    TwoExtentFile file;
    file.data.seek(0, SeekSet);
    uint8_t bytes[3];
    EXPECT_EQ(file.data.read(bytes, 3, 1), 3u);
    uint16_t values[2];
    file.data.seek(0, SeekSet);
    EXPECT_EQ(file.data.read(values, 2, 2), 4u);
}

TEST(DataImageRead, RefusesWhatItCannotServe) {
    TwoExtentFile file;
    uint8_t bytes[8];
    EXPECT_TRUE(raises([&] { file.data.tell(); }));  // extents not checked yet
    EXPECT_TRUE(raises([&] { file.data.seek(4, SeekSet); }));
    EXPECT_TRUE(raises([&] { file.data.read(bytes, 0, 1); }));
    EXPECT_TRUE(raises([&] { file.data.setPosition(0); }));
    file.data.seek(1, SeekSet);
    EXPECT_TRUE(raises([&] { file.data.read(bytes, 4, 1); }));  // past the last extent
    file.data.seek(3, SeekSet);
    EXPECT_EQ(file.data.read(bytes, 1, 1), 1u);
    EXPECT_TRUE(raises([&] { file.data.read(bytes, 1, 1); }));  // starts at the end

    file.data.loadExtents();
    EXPECT_EQ(file.data.tell(), 4u);
}

// Bad blocks of the medium, as the file's own byte ranges: extents at 1000 (100 bytes, file
// 0-99), 5000 (50 bytes, file 100-149) and 300 (20 bytes, file 150-169).
TEST(DataImageRanges, MediumRangesBecomeTheFilesOwnRanges) {
    DiskImage parent;
    YamahaAxkDataImage data(&parent, 0);
    data.extents = {{1000, 100}, {5000, 50}, {300, 20}};
    struct Case {
        const char* name;
        std::vector<ByteRange> medium;
        std::vector<ByteRange> file;
    };
    const std::vector<Case> cases = {
        {"outside every extent", {{0, 300}, {1100, 3900}, {5050, 100}}, {}},
        {"inside one extent", {{1010, 5}}, {{10, 5}}},
        {"across an extent's start and end", {{990, 20}, {5040, 100}}, {{0, 10}, {140, 10}}},
        {"ends of two extents touching in the file", {{1090, 10}, {5000, 5}}, {{90, 15}}},
        {"a later extent lower on the medium", {{0, 310}, {1000, 1}}, {{0, 1}, {150, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.file, data.fileRangesWithin(c.medium));
    }
}

TEST(DataImageSeek, AnEmptyFileRefusesEvenOffsetZero) {
    DiskImage parent;
    YamahaAxkDataImage data(&parent, 0);
    data.extents = {{0, 10}};
    EXPECT_TRUE(raises([&] { data.seek(0, SeekSet); }));
}

TEST(DataImageSeek, OriginIsIgnoredAndOffsetsOutsideTheExtentsRaise) {
    TwoExtentFile file;
    EXPECT_EQ(file.data.seek(2, SeekFromEnd), 2u);
    EXPECT_EQ(file.data.currentExtent, 1u);
    EXPECT_EQ(file.parent.tell(), 8u);
    file.data.length = 6;  // the extents hold only 4 of them
    EXPECT_TRUE(raises([&] { file.data.seek(4, SeekSet); }));
}

// ---------------------------------------------------------------- extent blocks

// A file of six extents on a partition at `Base`: the inline table holds the first four,
// the extent block (at block 2 of the partition) holds all six.
struct ExtentBlockFixture {
    static constexpr uint64_t Base = 4096;
    static constexpr uint32_t BlockNumber = 2;
    static constexpr uint64_t BlockOffset = Base + BlockNumber * 1024;

    struct Record {
        uint32_t block, aux, length;
    };

    ExtentBlockFixture() : bytes(patternBytes(32768, 11)) {
        records = {{BlockNumber, 1, 0}, {5, 2, 100}, {7, 3, 200}, {9, 4, 300}, {11, 5, 400}, {20, 6, 500}};
        header = {6, 0, 0};
    }

    // Writes the block as it stands and makes the data image with its inline extents.
    YamahaAxkDataImage& build(uint16_t extentCount = 6, size_t inlineCount = 4) {
        for (int i = 0; i < 3; ++i) putBigEndian32(bytes, BlockOffset + 4 * i, header[i]);
        for (size_t r = 0; r < records.size(); ++r) {
            putBigEndian32(bytes, BlockOffset + 12 + 12 * r, records[r].block);
            putBigEndian32(bytes, BlockOffset + 16 + 12 * r, records[r].aux);
            putBigEndian32(bytes, BlockOffset + 20 + 12 * r, records[r].length);
        }
        path = writeTempFile(bytes);
        EXPECT_EQ(parent.openFile(path.c_str()), 0);
        parent.setSwapBytes(1);
        data = std::make_unique<YamahaAxkDataImage>(&parent, Base);
        data->extentCount = extentCount;
        data->extents = {{BlockOffset, 0, 1}, {Base + 5 * 1024, 100, 2}, {Base + 7 * 1024, 200, 3},
                         {Base + 9 * 1024, 300, 4}};
        data->extents.resize(inlineCount);
        data->length = 1500;
        data->auxTotal = 21;
        return *data;
    }

    std::string bytes, path;
    std::vector<Record> records;
    std::vector<uint32_t> header;
    DiskImage parent;
    std::unique_ptr<YamahaAxkDataImage> data;
};

TEST(LoadExtents, ReadsTheExtentBlockOfALongList) {
    ExtentBlockFixture fixture;
    YamahaAxkDataImage& data = fixture.build();
    data.loadExtents();
    ASSERT_TRUE(data.extentsValid);
    ASSERT_EQ(data.extents.size(), 6u);
    EXPECT_EQ(data.extents[0].offset, ExtentBlockFixture::BlockOffset);
    EXPECT_EQ(data.extents[4].offset, ExtentBlockFixture::Base + 11 * 1024);
    EXPECT_EQ(data.extents[5].length, 500u);
    EXPECT_EQ(data.extents[5].auxSize, 6u);

    // The last byte of the file is the last byte of the sixth extent.
    data.seek(1499, SeekSet);
    EXPECT_EQ(readU8(data), byteAt(fixture.bytes, ExtentBlockFixture::Base + 20 * 1024 + 499));
}

TEST(LoadExtents, RefusesAnInconsistentExtentBlock) {
    struct Case {
        const char* name;
        std::function<void(ExtentBlockFixture&)> damage;
        uint16_t extentCount = 6;
        size_t inlineCount = 4;
    };
    const Case cases[] = {
        {"count word differs", [](auto& f) { f.header[0] = 7; }},
        {"second word not zero", [](auto& f) { f.header[1] = 1; }},
        {"third word not zero", [](auto& f) { f.header[2] = 1; }},
        {"record 1 offset differs", [](auto& f) { f.records[1].block = 6; }},
        {"record 2 length differs", [](auto& f) { f.records[2].length = 201; }},
        {"record 3 aux size differs", [](auto& f) { f.records[3].aux = 9; }},
        {"lengths do not add up", [](auto& f) { f.records[5].length = 501; }},
        {"aux sizes do not add up", [](auto& f) { f.records[4].aux = 50; }},
        {"fewer than four inline extents", [](auto&) {}, 6, 3},
        {"count larger than the medium holds", [](auto& f) { f.header[0] = 60000; }, 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExtentBlockFixture fixture;
        c.damage(fixture);
        YamahaAxkDataImage& data = fixture.build(c.extentCount, c.inlineCount);
        const std::vector<Extent> before = data.extents;
        EXPECT_TRUE(raises([&] { data.loadExtents(); }));
        EXPECT_FALSE(data.extentsValid);
        EXPECT_EQ(data.extents.size(), before.size());
        EXPECT_EQ(data.extents[0].offset, before[0].offset);
    }
}

TEST(LoadExtents, FourOrFewerExtentsNeverReadABlock) {
    ExtentBlockFixture fixture;
    fixture.header = {0xFFFFFFFF, 1, 1};  // would fail every check if it were read
    YamahaAxkDataImage& data = fixture.build(4);
    fixture.parent.seek(123, SeekSet);
    data.loadExtents();
    EXPECT_TRUE(data.extentsValid);
    EXPECT_EQ(fixture.parent.tell(), 123u);
    EXPECT_EQ(fixture.parent.cachedBlock, DiskImage::NoBlock);
    EXPECT_EQ(data.extents.size(), 4u);
}

// ---------------------------------------------------------------- size text

TEST(FormatSize, PicksTheLargestUnitBelow1024) {
    struct Case {
        uint64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {0, "0 Bytes"},
        {1023, "1023 Bytes"},
        {1024, "1.00 KBytes"},
        {1536, "1.50 KBytes"},
        {1048575, "1024.00 KBytes"},
        {1048576, "1.00 MBytes"},
        {uint64_t(1) << 30, "1.00 GBytes"},
        {uint64_t(5) << 39, "2.50 TBytes"},
        {uint64_t(1) << 50, "1125899906842624 Bytes"},
        {~uint64_t(0), "18446744073709551616 Bytes"},
    };
    for (const Case& c : cases) {
        char text[27];
        formatSize(c.bytes, text);
        EXPECT_STREQ(text, c.text) << c.bytes;
    }
}

// ---------------------------------------------------------------- byte-range copy

// Passes reads through to another source and notes what the copy had reported by then.
class WatchedSource : public FileImageBase {
public:
    WatchedSource(FileImageBase& inner, std::atomic<double>& progress) : inner(inner), progress(progress) {}
    uint64_t tell() override { return inner.tell(); }
    uint64_t seek(uint64_t offset, int origin) override { return inner.seek(offset, origin); }
    uint64_t size() override { return inner.size(); }
    unsigned read(void* buffer, unsigned count, unsigned elementSize) override {
        progressAtRead.push_back(progress.load());
        deliveredBefore.push_back(delivered);
        if (onRead) onRead(delivered);
        const unsigned got = inner.read(buffer, count, elementSize);
        delivered += uint64_t(got) * elementSize;
        return got;
    }

    FileImageBase& inner;
    std::atomic<double>& progress;
    std::function<void(uint64_t delivered)> onRead;
    std::vector<double> progressAtRead;
    std::vector<uint64_t> deliveredBefore;
    uint64_t delivered = 0;
};

struct SaveFixture {
    explicit SaveFixture(size_t size) : source(patternBytes(size, 5)), out(makeTempDir() + "/copy.bin") {}
    int save(uint64_t start, uint64_t length, bool verbose = false) {
        return saveRange(source.image, out.c_str(), start, length, &progress, &cancel, verbose);
    }
    ImageFixture source;
    std::string out;
    std::atomic<double> progress{0.5};
    std::atomic<char> cancel{0};
};

TEST(SaveRange, CopiesTheRangeAndZerosWhatTheSourceLacks) {
    struct Case {
        uint64_t start, length;
    };
    const size_t size = 300000;
    for (const Case& c : {Case{0, size}, Case{1234, 200000}, Case{size - 50, 200}, Case{size + 10, 30}}) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes from " << c.start);
        SaveFixture fixture(size);
        fixture.source.image.setSwapBytes(1);  // byte order must not matter to a copy
        EXPECT_EQ(fixture.save(c.start, c.length), 0);
        std::string expected = c.start < size ? fixture.source.bytes.substr(c.start, c.length) : "";
        expected.resize(c.length, '\0');
        EXPECT_EQ(readFile(fixture.out), expected);
        EXPECT_EQ(fixture.progress.load(), 1.0);
    }
}

TEST(SaveRange, AnEmptyRangeMakesAnEmptyFile) {
    SaveFixture fixture(100);
    EXPECT_EQ(fixture.save(40, 0), 0);
    EXPECT_TRUE(std::filesystem::exists(fixture.out));
    EXPECT_EQ(readFile(fixture.out), "");
    EXPECT_EQ(fixture.progress.load(), 0.0);
}

TEST(SaveRange, ACancelSetBeforehandLeavesNoFile) {
    SaveFixture fixture(100);
    fixture.cancel = 1;
    EXPECT_EQ(fixture.save(0, 100), 1);
    EXPECT_EQ(ECANCELED, errno);
    EXPECT_FALSE(std::filesystem::exists(fixture.out));
    EXPECT_EQ(fixture.progress.load(), 1.0 / 100);
}

// A cancel stops the copy within one step, and a cancelled copy leaves no partial file.
TEST(SaveRange, ACancelDuringTheCopyStopsWithinAStepAndLeavesNoFile) {
    struct Case {
        size_t size;
        uint64_t cancelAfter;
    };
    // The second copy is cancelled past several batches of steps written together.
    for (const Case& c : {Case{500000, 200000}, Case{3000000, 2500000}}) {
        SCOPED_TRACE(c.size);
        SaveFixture fixture(c.size);
        WatchedSource watched(fixture.source.image, fixture.progress);
        uint64_t deliveredAtCancel = 0, deliveredInAll = 0;
        watched.onRead = [&](uint64_t delivered) {
            deliveredInAll = delivered;
            if (delivered < c.cancelAfter || fixture.cancel) return;
            fixture.cancel = 1;
            deliveredAtCancel = delivered;
        };
        EXPECT_EQ(saveRange(watched, fixture.out.c_str(), 0, c.size, &fixture.progress, &fixture.cancel, false), 1);
        ASSERT_GE(deliveredAtCancel, c.cancelAfter);
        EXPECT_LE(deliveredInAll, deliveredAtCancel + 65536u);  // stops within one step
        EXPECT_LT(fixture.progress.load(), 1.0);
        EXPECT_FALSE(std::filesystem::exists(fixture.out));
        EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(fixture.out).parent_path()));
    }
}

TEST(SaveRange, ProgressRisesAndIsNeverBehindTheCopy) {
    for (size_t size : {size_t(1), size_t(3), size_t(70000), size_t(1000003)}) {
        SCOPED_TRACE(size);
        SaveFixture fixture(size);
        WatchedSource watched(fixture.source.image, fixture.progress);
        ASSERT_EQ(saveRange(watched, fixture.out.c_str(), 0, size, &fixture.progress, &fixture.cancel, false), 0);
        const auto& seen = watched.progressAtRead;
        ASSERT_FALSE(seen.empty());
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_GE(seen[i], double(watched.deliveredBefore[i]) / double(size));
            if (i > 0) {
                EXPECT_LE(watched.deliveredBefore[i] - watched.deliveredBefore[i - 1], 65536u);
            }
        }
        EXPECT_EQ(fixture.progress.load(), 1.0);
    }
}

// The percentages a byte-by-byte copy of `length` bytes shows, in order.
std::vector<unsigned> percentsShownByteByByte(uint64_t length) {
    std::vector<unsigned> shown;
    for (uint64_t done = 1; done <= length; ++done) {
        const unsigned percent = unsigned(double(done) / double(length) * 100);
        if (shown.empty() || shown.back() != percent) shown.push_back(percent);
    }
    return shown;
}

// The percentages of the progress lines "\r> Progress: %3u%% (time: N sec, left: N sec)".
std::vector<unsigned> printedPercents(const std::string& output) {
    const std::string lead = "\r> Progress: ";
    std::vector<unsigned> printed;
    for (size_t at = output.find(lead); at != std::string::npos; at = output.find(lead, at + 1)) {
        unsigned percent = 0, time = 0, left = 0;
        char close = 0;
        if (std::sscanf(output.c_str() + at + lead.size(), "%u%% (time: %u sec, left: %u sec%c", &percent, &time,
                        &left, &close) == 4 && close == ')')
            printed.push_back(percent);
        else
            ADD_FAILURE() << "unexpected progress line at " << at;
    }
    return printed;
}

TEST(SaveRange, VerboseLinesShowEveryPercentOfAByteByByteCopy) {
    for (uint64_t length : {1, 3, 7, 99, 100, 101, 250, 1000, 196613}) {
        SCOPED_TRACE(length);
        SaveFixture fixture(200000);
        testing::internal::CaptureStdout();
        const int result = fixture.save(17, length, true);
        const std::string output = testing::internal::GetCapturedStdout();
        ASSERT_EQ(result, 0);

        char sizeText[27];
        formatSize(length, sizeText);
        const std::string opening =
            "\n> Starting saving binary '" + fixture.out + "'...\n> Size : " + sizeText + "\n";
        EXPECT_EQ(output.substr(0, opening.size()), opening);
        EXPECT_NE(output.find("\n>... Done!\n> Time: 0 sec\n"), std::string::npos);

        EXPECT_EQ(printedPercents(output), percentsShownByteByByte(length));
    }
}

TEST(SaveRange, AFailingWriteIsReported) {
    for (uint64_t length : {10, 1 << 20}) {  // fails at the close, or already on the way
        SCOPED_TRACE(length);
        ImageFixture source(patternBytes(1 << 20));
        std::atomic<double> progress{0};
        EXPECT_EQ(saveRange(source.image, "/dev/full", 0, length, &progress, nullptr, false), 1);
    }
}

TEST(SaveRange, AnOutputThatCannotBeCreatedFails) {
    ImageFixture source(patternBytes(10));
    EXPECT_EQ(saveRange(source.image, (makeTempDir() + "/no/such/dir.bin").c_str(), 0, 10, nullptr, nullptr, false),
              1);
}

// Reads like a disk image with unreadable bytes: a read stops in front of the first one in
// its way, and a read starting at one delivers nothing.
class SourceWithBadBytes : public FileImageBase {
public:
    SourceWithBadBytes(std::string bytes, std::vector<uint64_t> bad) : bytes(std::move(bytes)), bad(std::move(bad)) {}
    uint64_t tell() override { return position; }
    uint64_t seek(uint64_t offset, int) override { return position = offset; }
    uint64_t size() override { return bytes.size(); }
    unsigned read(void* buffer, unsigned count, unsigned) override {
        uint64_t end = std::min<uint64_t>(position + count, bytes.size());
        for (uint64_t at : bad)
            if (position <= at && at < end) end = at;
        if (position >= end) return 0;
        std::memcpy(buffer, bytes.data() + position, end - position);
        const unsigned got = unsigned(end - position);
        position = end;
        return got;
    }
    std::string bytes;
    std::vector<uint64_t> bad;  // ascending
    uint64_t position = 0;
};

TEST(SaveRange, AnUnreadableByteOfAnySourceCostsOnlyItself) {
    struct Case {
        size_t size;
        std::vector<uint64_t> bad;
    };
    const uint64_t batch = 1 << 20;  // steps are written a batch at a time: bad bytes on both sides of a seam
    const Case cases[] = {
        {400000, {100000}},
        {3 * batch + 12345, {100000, batch - 3, batch + 65536 + 5, 2 * batch + 200000, 3 * batch + 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string bytes = patternBytes(c.size);
        SourceWithBadBytes source(bytes, c.bad);
        const std::string out = makeTempDir() + "/copy.bin";
        ASSERT_EQ(saveRange(source, out.c_str(), 0, bytes.size(), nullptr, nullptr, false), 0);
        const std::string copy = readFile(out);
        ASSERT_EQ(copy.size(), bytes.size());
        std::string expected = bytes;
        for (uint64_t at : c.bad) expected[at] = '\0';
        // Everything else is in place, not shifted or lost.
        EXPECT_TRUE(copy == expected);
    }
}

// A copy of a disk image with bad sectors, through the kernel's in-file copy, block by block
// where the kernel refuses, and from a drive (whose blocks are tracks).
TEST(SaveRange, AnUnreadableBlockCostsOnlyItsOwnBytes) {
    constexpr uint64_t Track = 32256;
    struct Case {
        const char* name;
        bool drive;
        int kernelRefusal;
        uint64_t blockSize;
    };
    const Case cases[] = {
        {"kernel copy", false, 0, 2048},
        {"kernel refuses", false, EXDEV, 2048},
        {"drive", true, 0, Track},
    };
    const size_t size = 20000000;  // the kernel copies chunks of 8 MiB
    const std::string bytes = patternBytes(size, 21);
    const std::string path = writeTempFile(bytes);
    const std::vector<ByteRange> badSectors = {{1234567, 512}, {(8 << 20) - 100, 1}, {size - 10, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailingDiskImage image;
        ASSERT_EQ(c.drive ? image.openDrive(path.c_str()) : image.openFile(path.c_str()), 0);
        image.failing = badSectors;
        image.kernelRefusal = c.kernelRefusal;
        std::vector<uint64_t> kernelCopyOffsets;
        image.beforeKernelCopy = [&](uint64_t offset) { kernelCopyOffsets.push_back(offset); };
        const std::string out = makeTempDir() + "/copy.bin";
        ASSERT_EQ(saveWholeSource(image, out.c_str(), nullptr, nullptr, false), 0);

        ByteRangeSet lost;
        for (const ByteRange& bad : badSectors) {  // every block a bad sector touches
            for (uint64_t block = bad.offset / c.blockSize; block <= (bad.end() - 1) / c.blockSize; ++block)
                lost.add(block * c.blockSize, std::min<uint64_t>(c.blockSize, size - block * c.blockSize));
        }
        EXPECT_TRUE(readFile(out) == withZeros(bytes, lost.ranges(), 0, size));
        EXPECT_EQ(image.unreadableRanges(), lost.ranges());
        EXPECT_EQ(image.unreadableBytes(), lost.totalBytes());
        if (c.kernelRefusal) {
            EXPECT_EQ(kernelCopyOffsets.size(), 1u);  // refused once, never asked again
        } else {
            // The kernel took up again after the chunks with an unreadable block.
            EXPECT_GE(kernelCopyOffsets.back(), uint64_t(16) << 20);
        }
    }
}

TEST(SaveRange, TheKernelCopyAndTheBlockWiseCopyGiveTheSameBytes) {
    const size_t size = (17 << 20) + 12345;  // chunks of 8 MiB and a short one
    const std::string bytes = patternBytes(size, 33);
    const std::string path = writeTempFile(bytes);
    struct Range {
        uint64_t start, length;
    };
    const Range ranges[] = {{0, size}, {4097, (9 << 20) + 1}, {size - 1000, 70000}, {size + 5, 10}, {5, 300}};
    for (const Range& r : ranges) {
        SCOPED_TRACE(testing::Message() << r.length << " bytes from " << r.start);
        std::vector<std::string> copies;
        std::vector<unsigned> kernelCopies;
        // Every way the kernel refuses, on the first range; one stands for them on the others.
        const std::vector<int> refusals =
            r.start == 0 ? std::vector<int>{0, EXDEV, EINVAL, ENOSYS, EOPNOTSUPP} : std::vector<int>{0, EXDEV};
        for (int refusal : refusals) {
            FailingDiskImage image;
            ASSERT_EQ(image.openFile(path.c_str()), 0);
            image.kernelRefusal = refusal;
            std::atomic<double> progress{0};
            const std::string out = makeTempDir() + "/copy.bin";
            ASSERT_EQ(saveRange(image, out.c_str(), r.start, r.length, &progress, nullptr, false), 0);
            EXPECT_EQ(progress.load(), 1.0);
            copies.push_back(readFile(out));
            kernelCopies.push_back(image.kernelCopies);
        }
        EXPECT_TRUE(copies[0] == withZeros(bytes, {}, r.start, r.length));
        for (size_t i = 1; i < copies.size(); ++i) {
            EXPECT_TRUE(copies[i] == copies[0]) << i;
            EXPECT_LE(kernelCopies[i], 1u) << i;
        }
        if (r.start < size) {
            EXPECT_GE(kernelCopies[0], 1u);
        }
    }
}

TEST(SaveRange, ACancelBetweenKernelCopiesStopsThereAndLeavesNoFile) {
    const size_t size = (40 << 20) + 1000;  // five chunks of 8 MiB and a short one
    const std::string bytes = patternBytes(size, 44);
    SaveFixture fixture(0);
    FailingDiskImage image;
    const std::string path = writeTempFile(bytes);
    ASSERT_EQ(image.openFile(path.c_str()), 0);
    std::vector<uint64_t> offsets;
    image.beforeKernelCopy = [&](uint64_t offset) {
        offsets.push_back(offset);
        if (offsets.size() == 2) fixture.cancel = 1;
    };
    EXPECT_EQ(saveRange(image, fixture.out.c_str(), 0, size, &fixture.progress, &fixture.cancel, false), 1);
    ASSERT_EQ(offsets.size(), 2u);  // nothing is copied once the cancel is seen
    // The chunk under way when the cancel came was completed.
    EXPECT_NEAR(fixture.progress.load(), double(uint64_t(16) << 20) / size, 1e-6);
    EXPECT_FALSE(std::filesystem::exists(fixture.out));
}

// A drive unplugged or an image cut short during a save ends the copy as a failure: the file
// keeps what was read before, and the rest of the medium is not written as zeros.
TEST(SaveRange, AMediumThatGoesAwayStopsTheCopyAsAFailure) {
    const size_t size = (40 << 20) + 1000;  // five chunks of 8 MiB and a short one
    const std::string bytes = patternBytes(size, 45);
    const uint64_t wentAt = (17 << 20) + 4096;
    struct Case {
        const char* name;
        bool drive;
        bool cutShort;  // the image file is truncated; else reads fail with ENODEV
    };
    const Case cases[] = {
        {"image file cut short", false, true},
        {"drive unplugged, kernel copy", false, false},
        {"drive unplugged, block-wise", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeTempFile(bytes);
        SaveFixture fixture(0);
        FailingDiskImage image;
        ASSERT_EQ(c.drive ? image.openDrive(path.c_str()) : image.openFile(path.c_str()), 0);
        if (c.drive) image.kernelRefusal = EXDEV;
        if (c.cutShort) {
            ASSERT_EQ(::truncate(path.c_str(), off_t(wentAt)), 0);
        } else {
            image.failing = {{wentAt, size - wentAt}};
            image.readError = ENODEV;
        }
        EXPECT_EQ(saveRange(image, fixture.out.c_str(), 0, size, &fixture.progress, nullptr, false), 1);
        EXPECT_TRUE(image.mediumGone());
        // What was read before, up to a step of 64 KiB and a track short of where the medium
        // went (the track around it is read whole), and no zeros for what it no longer gave.
        const std::string written = readFile(fixture.out);
        EXPECT_LE(written.size(), wentAt);
        EXPECT_GE(written.size(), wentAt - 65536 - DiskImage::MaxTrackBytes);
        EXPECT_TRUE(written == bytes.substr(0, written.size()));
        EXPECT_LT(fixture.progress.load(), 1.0);
    }
}

// Runs a verbose saveRange(image, "-") in a child whose standard output is `stdoutFd` and
// whose standard error goes to `stderrPath`; returns its result.
int saveToStandardOutputIn(DiskImage& image, int stdoutFd, const std::string& stderrPath) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(stdoutFd, STDOUT_FILENO);
        ::close(stdoutFd);
        const int errFd = ::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(errFd, STDERR_FILENO);
        const int result = saveWholeSource(image, "-", nullptr, nullptr, true);
        std::_Exit(result);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SaveRange, DashWritesTheCopyToStandardOutput) {
    const std::string bytes = patternBytes(1500000, 55);
    const std::string path = writeTempFile(bytes);
    DiskImage image;
    ASSERT_EQ(image.openFile(path.c_str()), 0);

    // A pipe, which the kernel copy refuses: read it while the child writes.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::string piped;
    std::thread reader([&] {
        char chunk[65536];
        for (ssize_t got; (got = ::read(ends[0], chunk, sizeof chunk)) > 0;) piped.append(chunk, size_t(got));
    });
    const std::string messages = makeTempDir() + "/stderr.txt";
    const int pipeResult = saveToStandardOutputIn(image, ends[1], messages);
    ::close(ends[1]);
    reader.join();
    ::close(ends[0]);
    EXPECT_EQ(pipeResult, 0);
    EXPECT_TRUE(piped == bytes);
    EXPECT_NE(readFile(messages).find("> Progress: 100%"), std::string::npos);  // not among the bytes

    // A regular file, where the kernel copies.
    const std::string redirected = makeTempDir() + "/stdout.bin";
    const int fd = ::open(redirected.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "head", 4), 4);  // what the program wrote before stays in front
    EXPECT_EQ(saveToStandardOutputIn(image, fd, messages), 0);
    ::close(fd);
    EXPECT_TRUE(readFile(redirected) == "head" + bytes);
}

TEST(SaveRange, CopiesAFileThroughItsExtents) {
    DataFixture fixture(extentLayouts()[1]);
    const std::string out = makeTempDir() + "/file.bin";
    ASSERT_EQ(saveWholeSource(fixture.data, out.c_str(), nullptr, nullptr, false), 0);
    std::vector<uint8_t> expected(fixture.data.length);
    referenceCopy(fixture.data, 0, expected.data(), expected.size());
    EXPECT_EQ(readFile(out), std::string(expected.begin(), expected.end()));
}

size_t openDescriptorCount() {
    return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                std::filesystem::directory_iterator()));
}

TEST(SaveRange, AnUnexpectedErrorFromTheSourceLeavesNoFile) {
    SaveFixture fixture(3000000);
    WatchedSource watched(fixture.source.image, fixture.progress);
    uint64_t deliveredAtError = 0;
    watched.onRead = [&](uint64_t delivered) {
        if (delivered < 1500000) return;  // inside the second batch of steps
        deliveredAtError = delivered;
        raiseUnexpectedError();
    };
    EXPECT_TRUE(raises([&] { saveRange(watched, fixture.out.c_str(), 0, 3000000, nullptr, nullptr, false); }));
    ASSERT_GE(deliveredAtError, 1500000u);
    EXPECT_FALSE(std::filesystem::exists(fixture.out));
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(fixture.out).parent_path()));
}

TEST(SaveRange, AnUnexpectedErrorFromTheSourceStillClosesTheOutput) {
    DataFixture fixture(extentLayouts()[4]);  // the extents hold less than the file's length
    const std::string out = makeTempDir() + "/file.bin";
    const size_t descriptorsBefore = openDescriptorCount();
    EXPECT_TRUE(raises([&] { saveWholeSource(fixture.data, out.c_str(), nullptr, nullptr, false); }));
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
