// SPDX-License-Identifier: MIT
// New hard disks: every real A4000 disk rebuilt from its own files reads back as the original
// (outline, file lists, every file's bytes) and carries every byte the sampler writes the same
// on all its disks; layouts at the edges (eight partitions, a bitmap over one cluster, files
// needing an extent block, the small and large file records); refusals that write nothing; the
// streamed image against a byte-by-byte assembly of the layout.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "content/program.h"
#include "content/sample.h"
#include "content/samplebank.h"
#include "content/sequence.h"
#include "content/waveform.h"
#include "disk/data.h"
#include "disk/disk.h"
#include "disk/partition.h"
#include "disk/volume.h"
#include "image/staged_output.h"
#include "image/unexpected_error.h"
#include "tests/test_support.h"
#include "writer/disk_image_writer.h"
#include "writer/disk_layout.h"

using namespace zeth;
namespace fs = std::filesystem;

namespace {

const char* const RealDisks[] = {"a4k-test-05.hds", "a4k-test-07.hds", "a4k-test-08.hds",
                                 "a4k-test-11.hds", "a4k-test-22.hds", "a4k-test-26.hds"};

constexpr uint64_t KiB = 1024, MiB = 1024 * 1024;

using Bytes = std::vector<uint8_t>;

uint32_t u32(const Bytes& bytes, uint64_t offset) {
    return uint32_t(bytes[offset]) << 24 | uint32_t(bytes[offset + 1]) << 16 | uint32_t(bytes[offset + 2]) << 8 |
           bytes[offset + 3];
}
uint16_t u16(const Bytes& bytes, uint64_t offset) { return uint16_t(bytes[offset] << 8 | bytes[offset + 1]); }
Bytes slice(const Bytes& bytes, uint64_t offset, uint64_t count) {
    return Bytes(bytes.begin() + offset, bytes.begin() + offset + count);
}

Bytes readBytes(const std::string& path) {
    const std::string text = testsupport::readFile(path);
    return Bytes(text.begin(), text.end());
}

Bytes fileBytes(YamahaAxkData& file) {
    Bytes bytes(file.image->length);
    if (!bytes.empty()) file.image->copyBytes(0, bytes.data(), bytes.size());
    return bytes;
}

// A disk read with our reader, every partition and volume loaded.
struct ReadDisk {
    explicit ReadDisk(const std::string& path) {
        disk.openImage(path.c_str());
        EXPECT_TRUE(disk.isValid()) << path;
        disk.loadPartitions();
        for (size_t p = 0; p < disk.partitionCount(); ++p)
            for (size_t v = 0; v < disk.partition(p)->volumeCount(); ++v) disk.partition(p)->volume(v)->load();
    }
    YamahaAxkDisk disk;
};

// Every file of a volume in the order it lists them: waveforms, samples, samplebanks,
// sequences, programs.
std::vector<std::pair<SamplerFileKind, YamahaAxkFile*>> filesOf(YamahaAxkVolume& volume) {
    std::vector<std::pair<SamplerFileKind, YamahaAxkFile*>> files;
    for (auto* file : volume.waveforms) files.push_back({SamplerFileKind::Waveform, file});
    for (auto* file : volume.samples) files.push_back({SamplerFileKind::Sample, file});
    for (auto* file : volume.samplebanks) files.push_back({SamplerFileKind::Samplebank, file});
    for (auto* file : volume.sequences) files.push_back({SamplerFileKind::Sequence, file});
    for (auto* file : volume.programs) files.push_back({SamplerFileKind::Program, file});
    return files;
}

// The disk made again from its own objects: same partitions, volumes, files and size, the files
// in the order the sampler made them (their index records' order).
NewDisk rebuilt(YamahaAxkDisk& disk) {
    NewDisk made;
    made.sizeBytes = disk.diskBytes;
    for (size_t p = 0; p < disk.partitionCount(); ++p) {
        YamahaAxkPartition& partition = *disk.partition(p);
        NewPartition newPartition{partition.name(), partition.size, {}};
        for (size_t v = 0; v < partition.volumeCount(); ++v) {
            YamahaAxkVolume& volume = *partition.volume(v);
            NewVolume newVolume{volume.name(), {}};
            auto files = filesOf(volume);
            std::stable_sort(files.begin(), files.end(),
                             [](const auto& a, const auto& b) { return a.second->index < b.second->index; });
            for (auto& [kind, file] : files)
                newVolume.files.push_back({kind, file->recordName(), std::make_shared<BytesContent>(fileBytes(*file))});
            newPartition.volumes.push_back(std::move(newVolume));
        }
        made.partitions.push_back(std::move(newPartition));
    }
    return made;
}

// Writes `layout` as the program does: through a staged output, committed when whole.
void writeImage(const DiskLayout& layout, const std::string& path, size_t chunkBytes = 4 * MiB) {
    StagedOutput output(path);
    ASSERT_TRUE(output.open()) << output.problem();
    std::atomic<double> fraction{0.0};
    std::atomic<bool> stop{false};
    ASSERT_TRUE(writeDiskImage(layout, output.descriptor(), fraction, stop, chunkBytes));
    EXPECT_EQ(1.0, fraction.load());
    ASSERT_TRUE(output.commit()) << output.problem();
}

testsupport::CliRun cli(const std::vector<std::string>& arguments) {
    return testsupport::runProgram(DELVANE_CLI_PATH, arguments);
}

std::string trimmed(std::string name) {
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// The outline and the rows of every list down to the files, as the tool prints them.
std::string listingOf(const std::string& image, YamahaAxkDisk& disk) {
    std::string text = cli({"outline", image}).out + cli({"outline", "--detailed", image}).out + cli({"ls", image}).out;
    for (size_t p = 0; p < disk.partitionCount(); ++p) {
        const std::string partition(1, char('A' + p));
        text += cli({"ls", image, partition}).out;
        for (size_t v = 0; v < disk.partition(p)->volumeCount(); ++v) {
            const std::string volume = partition + "/" + trimmed(disk.partition(p)->volume(v)->name());
            text += cli({"ls", image, volume}).out;
            for (const char* folder : {"Waveforms", "Samples", "Samplebanks", "Sequences", "Programs"})
                text += cli({"ls", image, volume + "/" + folder}).out;
        }
    }
    return text;
}

// A 72-byte index record of the partition starting at `start`.
Bytes recordAt(const Bytes& image, uint64_t start, uint32_t indexCluster, uint32_t slot) {
    return slice(image, start + (indexCluster + slot / 14) * KiB + 72 * (slot % 14), 72);
}

// The clusters every used record of the partition claims (its extents and extent block), with
// a check that no cluster is claimed twice.
std::set<uint32_t> claimedClusters(const Bytes& image, uint64_t start, uint32_t indexCluster, uint32_t indexEnd) {
    std::set<uint32_t> claimed;
    auto claim = [&](uint32_t first, uint32_t count) {
        for (uint32_t c = first; c < first + count; ++c) EXPECT_TRUE(claimed.insert(c).second) << "cluster " << c;
    };
    for (uint32_t slot = 0; slot < (indexEnd - indexCluster) * 14; ++slot) {
        const Bytes record = recordAt(image, start, indexCluster, slot);
        const uint16_t extents = u16(record, 0);
        if (extents <= 4) {
            for (uint16_t k = 0; k < extents; ++k) claim(u32(record, 10 + 12 * k), u32(record, 14 + 12 * k));
            continue;
        }
        const uint64_t block = start + uint64_t(u32(record, 10)) * KiB;
        claim(u32(record, 10), uint32_t((12 * (extents + 1) + KiB - 1) / KiB));
        for (uint16_t k = 0; k < extents; ++k)
            claim(u32(image, block + 12 * (k + 1)), u32(image, block + 12 * (k + 1) + 4));
    }
    return claimed;
}

std::set<uint32_t> bitmapClusters(const Bytes& image, uint64_t start, uint32_t clusters) {
    std::set<uint32_t> set;
    const uint64_t bitmap = start + 3 * KiB;
    const uint32_t bitmapBytes = ((clusters + 8191) / 8192) * 1024;
    for (uint32_t bit = 0; bit < bitmapBytes * 8; ++bit)
        if (image[bitmap + bit / 8] & (0x80 >> (bit % 8))) set.insert(bit);
    return set;
}

// What a directory's self and parent records hold on most real directories.
const Bytes SelfNameField = {0x2E, 0x00, 0x4F, 0x58, 0, 0, 0, 0, 0x00, 0x17, 0x82, 0x1A,
                             0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};

void expectDirectoryConstants(const Bytes& image, uint64_t start, uint32_t indexCluster, uint32_t slot) {
    const Bytes record = recordAt(image, start, indexCluster, slot);
    const uint64_t data = start + uint64_t(u32(record, 10)) * KiB;
    EXPECT_EQ(0x00200002u, u32(image, data));
    EXPECT_EQ(slot, u32(image, data + 4));
    EXPECT_EQ(SelfNameField, slice(image, data + 8, 24));
    EXPECT_EQ(0x00200003u, u32(image, data + 32));
    Bytes parentName(24, 0);
    parentName[0] = parentName[1] = '.';
    parentName[3] = uint8_t(slot);
    parentName[9] = 0x17, parentName[10] = 0x83, parentName[11] = 0xC8;
    EXPECT_EQ(parentName, slice(image, data + 40, 24));
}

class DiskWriterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new std::string(testsupport::makeTempDir());
        for (const char* name : RealDisks) {
            const std::string source = std::string(DELVANE_FIXTURE_DIR) + "/real-media/" + name + ".gz";
            ASSERT_EQ(0, testsupport::runCommand("(gzip -dc " + testsupport::quoted(source) + " > " +
                                                 testsupport::quoted(real(name)) + ")"));
        }
    }
    static void TearDownTestSuite() { delete dir; }
    static std::string real(const std::string& name) { return *dir + "/" + name; }
    static std::string made(const std::string& name) { return *dir + "/made-" + name; }
    static std::string* dir;
};

std::string* DiskWriterTest::dir = nullptr;

// The bytes every real disk holds the same, compared with the real disk at the same places.
void expectSamplerConstants(const Bytes& original, const Bytes& copy, const DiskLayout& layout) {
    EXPECT_EQ(slice(original, 0, 512), slice(copy, 0, 512));  // disk header
    EXPECT_EQ(slice(copy, 0, 512), slice(copy, 512, 512));
    const std::regex tokenForm("[0-9a-f]{6}1[0-7]");
    std::string prefix;
    for (const PartitionLayout& partition : layout.partitions) {
        SCOPED_TRACE("partition " + std::to_string(partition.slot));
        const uint64_t start = partition.startByte();
        const Bytes token = slice(copy, start - 512, 512);
        const std::string text(token.begin(), token.begin() + 8);
        EXPECT_TRUE(std::regex_match(text, tokenForm)) << text;
        EXPECT_EQ(char('0' + partition.slot), text[7]);
        if (prefix.empty()) prefix = text.substr(0, 6);
        EXPECT_EQ(prefix, text.substr(0, 6));
        EXPECT_EQ(Bytes(504, 0), slice(token, 8, 504));
        EXPECT_EQ(slice(original, start, 0x1BC), slice(copy, start, 0x1BC));
        EXPECT_EQ(Bytes(0x1E4 - 0x1BC, 0), slice(copy, start + 0x1BC, 0x1E4 - 0x1BC));
        EXPECT_EQ(slice(original, start + 0x1E4, KiB - 0x1E4), slice(copy, start + 0x1E4, KiB - 0x1E4));
        EXPECT_EQ(slice(copy, start, KiB), slice(copy, start + KiB, KiB));
        // The bitmap: exactly the clusters the records claim, mirrored in cluster 2.
        EXPECT_EQ(slice(copy, start + 3 * KiB, KiB), slice(copy, start + 2 * KiB, KiB));
        EXPECT_EQ(claimedClusters(copy, start, 4, 358), bitmapClusters(copy, start, partition.clusters));
        // Fixed records, the root, the volume and its category folders lie where the sampler puts them.
        for (uint32_t slot = 0; slot <= 8; ++slot) {
            SCOPED_TRACE("record " + std::to_string(slot));
            EXPECT_EQ(recordAt(original, start, 4, slot), recordAt(copy, start, 4, slot));
        }
        for (uint32_t slot : {1u, 3u, 4u, 5u, 6u, 7u, 8u}) expectDirectoryConstants(copy, start, 4, slot);
        // Root and volume directories hold the same records as the real ones, but for the last
        // byte of the self record, which varies on real disks.
        for (uint32_t slot : {1u, 3u}) {
            const Bytes record = recordAt(copy, start, 4, slot);
            const uint64_t data = start + uint64_t(u32(record, 10)) * KiB;
            EXPECT_EQ(slice(original, data, 31), slice(copy, data, 31));
            EXPECT_EQ(slice(original, data + 32, 2 * KiB - 32), slice(copy, data + 32, 2 * KiB - 32));
        }
        // Every file record: FF x 8, a file tag by size, attribute 1; unused slots all zero.
        for (uint32_t slot = 9; slot < 354 * 14; ++slot) {
            const Bytes record = recordAt(copy, start, 4, slot);
            if (u16(record, 0) == 0) {
                EXPECT_EQ(Bytes(72, 0), record) << slot;
                continue;
            }
            EXPECT_EQ(Bytes(8, 0xFF), slice(record, 58, 8));
            EXPECT_EQ(u32(record, 6) > 200 * KiB ? 0xBE000000u : 0x9E000000u, u32(record, 66));
            EXPECT_EQ(1u, u16(record, 70));
        }
    }
}

TEST_F(DiskWriterTest, EveryRealDiskRebuiltFromItsOwnFilesReadsBackAsTheOriginal) {
    for (const char* name : RealDisks) {
        SCOPED_TRACE(name);
        ReadDisk original(real(name));
        const NewDisk disk = rebuilt(original.disk);
        const DiskLayout layout = layOutDisk(disk);
        writeImage(layout, made(name));
        ASSERT_EQ(fs::file_size(real(name)), fs::file_size(made(name)));
        ReadDisk copy(made(name));

        EXPECT_EQ(listingOf(real(name), original.disk), listingOf(made(name), copy.disk));
        ASSERT_EQ(original.disk.partitionCount(), copy.disk.partitionCount());
        for (size_t p = 0; p < original.disk.partitionCount(); ++p) {
            YamahaAxkPartition& from = *original.disk.partition(p);
            YamahaAxkPartition& to = *copy.disk.partition(p);
            EXPECT_EQ(from.start, to.start);
            EXPECT_EQ(from.size, to.size);
            ASSERT_EQ(from.volumeCount(), to.volumeCount());
            EXPECT_TRUE(to.unreadableEntries.empty());
            for (size_t v = 0; v < from.volumeCount(); ++v) {
                const auto fromFiles = filesOf(*from.volume(v));
                const auto toFiles = filesOf(*to.volume(v));
                ASSERT_EQ(fromFiles.size(), toFiles.size());
                for (size_t f = 0; f < fromFiles.size(); ++f) {
                    SCOPED_TRACE(fromFiles[f].second->recordName());
                    EXPECT_STREQ(fromFiles[f].second->recordName(), toFiles[f].second->recordName());
                    EXPECT_EQ(fileBytes(*fromFiles[f].second), fileBytes(*toFiles[f].second));
                }
            }
        }
        expectSamplerConstants(readBytes(real(name)), readBytes(made(name)), layout);
    }
}

// Without sizes the partitions share the disk as the sampler shares it.
TEST_F(DiskWriterTest, PartitionsWithoutASizeShareTheDiskAsTheSamplerDoes) {
    for (const char* name : RealDisks) {
        SCOPED_TRACE(name);
        ReadDisk original(real(name));
        NewDisk disk = rebuilt(original.disk);
        for (NewPartition& partition : disk.partitions) partition.sizeBytes.reset();
        const DiskLayout layout = layOutDisk(disk);
        ASSERT_EQ(original.disk.partitionCount(), layout.partitions.size());
        for (size_t p = 0; p < layout.partitions.size(); ++p) {
            EXPECT_EQ(original.disk.partition(p)->start, layout.partitions[p].startByte());
            EXPECT_EQ(original.disk.partition(p)->size, layout.partitions[p].totalBytes());
        }
        // Just large enough: whole MiB, as the real disks are, and a MiB less does not do.
        disk.sizeBytes.reset();
        const uint64_t smallest = layOutDisk(disk).sizeBytes();
        EXPECT_EQ(0u, smallest % MiB);
        EXPECT_LE(smallest, original.disk.diskBytes);
        if (smallest > MiB) {
            disk.sizeBytes = smallest - MiB;
            EXPECT_TRUE(testsupport::raises([&] { layOutDisk(disk); }));
        }
    }
}

}  // namespace
