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
#include "writer/disk_structures.h"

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
    // Six lower-case hex digits, '1', the slot digit.
    auto tokenForm = [](const std::string& text) {
        return text.size() == 8 && text.substr(0, 6).find_first_not_of("0123456789abcdef") == std::string::npos && text[6] == '1' &&
               text[7] >= '0' && text[7] <= '7';
    };
    std::string prefix;
    for (const PartitionLayout& partition : layout.partitions) {
        SCOPED_TRACE("partition " + std::to_string(partition.slot));
        const uint64_t start = partition.startByte();
        const Bytes token = slice(copy, start - 512, 512);
        const std::string text(token.begin(), token.begin() + 8);
        EXPECT_TRUE(tokenForm(text)) << text;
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

namespace {

// A file of `size` bytes that are a function of their offset, made on demand.
class PatternContent : public NewFileContent {
public:
    explicit PatternContent(uint64_t size, uint8_t seed = 0) : bytes(size), seed(seed) {}
    uint64_t size() const override { return bytes; }
    void copy(uint64_t offset, uint8_t* out, size_t count) const override {
        for (size_t i = 0; i < count; ++i) out[i] = byteAt(offset + i);
    }
    uint8_t byteAt(uint64_t offset) const { return uint8_t((offset * 131 + offset / 977 + seed) & 0xFF); }

private:
    uint64_t bytes;
    uint8_t seed;
};

// A waveform of `dataBytes` bytes of PCM behind the header of a real one, its sizes set to match.
std::shared_ptr<const NewFileContent> waveformOf(const Bytes& realWaveform, uint32_t dataBytes, uint8_t seed) {
    Bytes bytes(512 + uint64_t(dataBytes));
    std::copy(realWaveform.begin(), realWaveform.begin() + 512, bytes.begin());
    for (uint64_t i = 0; i < 4; ++i) bytes[0x1C + i] = bytes[0x20 + i] = uint8_t(dataBytes >> (24 - 8 * i));
    const PatternContent pcm(dataBytes, seed);
    pcm.copy(0, bytes.data() + 512, dataBytes);
    return std::make_shared<BytesContent>(std::move(bytes));
}

struct RealFiles {
    NewFile sine, sineWaveform, longWaveform;
};

}  // namespace

class NewDiskTest : public DiskWriterTest {
protected:
    static RealFiles realFiles() {
        ReadDisk sineDisk(real("a4k-test-08.hds"));
        ReadDisk longDisk(real("a4k-test-22.hds"));
        YamahaAxkVolume& sineVolume = *sineDisk.disk.partition(0)->volume(0);
        YamahaAxkVolume& longVolume = *longDisk.disk.partition(0)->volume(0);
        auto newFile = [](SamplerFileKind kind, YamahaAxkFile& file) {
            return NewFile{kind, file.recordName(), std::make_shared<BytesContent>(fileBytes(file))};
        };
        return {newFile(SamplerFileKind::Sample, *sineVolume.samples.at(0)),
                newFile(SamplerFileKind::Waveform, *sineVolume.waveforms.at(0)),
                newFile(SamplerFileKind::Waveform, *longVolume.waveforms.at(1))};
    }

    // Writes `disk`, reads it back and checks every file's bytes and name; returns the layout.
    DiskLayout writeAndCheck(const NewDisk& disk, const std::string& name) {
        const DiskLayout layout = layOutDisk(disk);
        writeImage(layout, made(name));
        EXPECT_EQ(layout.sizeBytes(), fs::file_size(made(name)));
        ReadDisk copy(made(name));
        EXPECT_EQ(disk.partitions.size(), copy.disk.partitionCount());
        for (size_t p = 0; p < disk.partitions.size() && p < copy.disk.partitionCount(); ++p) {
            SCOPED_TRACE("partition " + std::to_string(p));
            YamahaAxkPartition& partition = *copy.disk.partition(p);
            EXPECT_EQ(layout.partitions[p].name, partition.name());
            EXPECT_TRUE(partition.unreadableEntries.empty());
            EXPECT_EQ(disk.partitions[p].volumes.size(), partition.volumeCount());
            for (size_t v = 0; v < disk.partitions[p].volumes.size() && v < partition.volumeCount(); ++v) {
                const NewVolume& volume = disk.partitions[p].volumes[v];
                std::vector<const NewFile*> expected[5];
                for (const NewFile& file : volume.files) expected[unsigned(file.kind)].push_back(&file);
                std::vector<const NewFile*> ordered;
                for (auto& kind : expected) ordered.insert(ordered.end(), kind.begin(), kind.end());
                const auto files = filesOf(*partition.volume(v));
                EXPECT_EQ(ordered.size(), files.size());
                for (size_t f = 0; f < files.size() && f < ordered.size(); ++f) {
                    SCOPED_TRACE(ordered[f]->name);
                    EXPECT_EQ(ordered[f]->kind, files[f].first);
                    EXPECT_EQ(trimmed(ordered[f]->name), trimmed(files[f].second->recordName()));
                    Bytes bytes(ordered[f]->content->size());
                    ordered[f]->content->copy(0, bytes.data(), bytes.size());
                    EXPECT_TRUE(bytes == fileBytes(*files[f].second));
                }
            }
        }
        return layout;
    }
};

TEST_F(NewDiskTest, EightPartitionsShareTheDiskEachWithItsSlot) {
    const RealFiles files = realFiles();
    NewDisk disk;
    for (int p = 0; p < 8; ++p) {
        const std::string name = "PART " + std::to_string(p + 1);
        disk.partitions.push_back({name, std::nullopt, {{"VOL " + std::to_string(p + 1), {files.sine, files.sineWaveform}}}});
    }
    const DiskLayout layout = writeAndCheck(disk, "eight.hds");
    const Bytes image = readBytes(made("eight.hds"));
    const uint32_t span = (layout.totalSectors - 2) / 8;
    for (const PartitionLayout& partition : layout.partitions) {
        SCOPED_TRACE(partition.slot);
        EXPECT_EQ(3 + partition.slot * span, partition.startSector);
        EXPECT_EQ(span - 1, partition.sectorCount);
        const uint64_t start = partition.startByte();
        EXPECT_EQ('0' + partition.slot, image[start - 512 + 7]);
        EXPECT_EQ(partition.slot, u32(image, start + 0x154));
        EXPECT_EQ(partition.slot, u32(image, start + 0x1A8));
        EXPECT_EQ(0x800 + 0x20 * partition.slot, u32(image, start + 0x114));
        EXPECT_EQ(0x0152A3FC + 0x11 * partition.slot, u32(image, start + 0x134));
        EXPECT_EQ(layout.totalSectors - 6, u32(image, start + 0x14C));
        EXPECT_EQ(0u, u32(image, start + 0x194));
        EXPECT_EQ(partition.slot ? partition.startSector - 4 : 0, u32(image, start + 0x160));
    }
}

// 40 MiB: five bitmap clusters, the index after them, files far past the first bitmap cluster's
// reach, and one waveform of 90 runs whose extent block takes two clusters.
TEST_F(NewDiskTest, APartitionOverEightMebibytesGrowsItsBitmapAndKeepsItsFilesIntact) {
    const RealFiles files = realFiles();
    NewVolume first{"BIG ONE", {}}, second{"BIG TWO", {}};
    for (int copy = 0; copy < 10; ++copy) {
        NewFile waveform = files.longWaveform;
        waveform.name = "LONG " + std::to_string(copy);
        (copy % 2 ? second : first).files.push_back(waveform);
    }
    second.files.push_back({SamplerFileKind::Waveform, "NINETY RUNS", waveformOf(fileBytes(*ReadDisk(real("a4k-test-22.hds")).disk.partition(0)->volume(0)->waveforms.at(1)), 90 * 204800 - 512 - 100, 7)});
    second.files.push_back(files.sine);
    NewDisk disk{std::nullopt, {{"LARGE", 40 * MiB, {first, second}}}};
    const DiskLayout layout = writeAndCheck(disk, "large.hds");
    const PartitionLayout& partition = layout.partitions.at(0);
    EXPECT_EQ(40 * 1024u, partition.clusters);
    const Bytes image = readBytes(made("large.hds"));
    const uint64_t start = partition.startByte();
    EXPECT_EQ(3u, u32(image, start + 0x9C));
    const uint32_t indexCluster = u32(image, start + 0xA4), indexEnd = u32(image, start + 0xA8);
    EXPECT_EQ(3u + 5u, indexCluster);
    EXPECT_EQ(indexCluster + 354, indexEnd);
    EXPECT_EQ(14 * indexEnd, u32(image, start + 0xA0));
    // Clusters from the index on to the payload are zero past the records.
    const Bytes sfserram = recordAt(image, start, indexCluster, 0);
    EXPECT_EQ(indexCluster + indexEnd, u32(sfserram, 10));
    EXPECT_EQ(64u * 80, u32(sfserram, 6));  // 64 bytes per 512 clusters
    EXPECT_EQ(5u, u32(sfserram, 14));
    // The bitmap: exactly the clusters of the records, one run from the payload to the used end.
    const std::set<uint32_t> claimed = claimedClusters(image, start, indexCluster, indexEnd);
    EXPECT_EQ(claimed, bitmapClusters(image, start, partition.clusters));
    ASSERT_FALSE(claimed.empty());
    EXPECT_EQ(indexCluster + indexEnd, *claimed.begin());
    EXPECT_EQ(partition.usedClusters - 1, *claimed.rbegin());
    EXPECT_EQ(partition.usedClusters - *claimed.begin(), claimed.size());
    EXPECT_GT(partition.usedClusters, 3 * 8192u);
    EXPECT_EQ(slice(image, start + 3 * KiB, KiB), slice(image, start + 2 * KiB, KiB));
    // The file of ninety runs lists them in a block of two clusters.
    const Bytes ninety = recordAt(image, start, indexCluster, 3 + 6 + 5 + 6 + 5);
    EXPECT_EQ(90u, u16(ninety, 0));
    EXPECT_EQ(0xBE000000u, u32(ninety, 66));
    const uint64_t block = start + uint64_t(u32(ninety, 10)) * KiB;
    EXPECT_EQ(90u, u32(image, block));
    EXPECT_EQ(u32(ninety, 10) + 2, u32(image, block + 12));
}

namespace {

NewFile patternFile(const std::string& name, uint64_t size, SamplerFileKind kind = SamplerFileKind::Waveform) {
    return {kind, name, std::make_shared<PatternContent>(size, uint8_t(size))};
}

std::string refusalOf(const NewDisk& disk) {
    try {
        layOutDisk(disk);
    } catch (const UnexpectedError& error) {
        return error.sentence;
    }
    return "(laid out)";
}

}  // namespace

// Each case is refused with its sentence before a byte is written: no output, no temporary file.
TEST_F(DiskWriterTest, ContentsThatDoNotFitAreRefusedWithASentenceAndNothingIsWritten) {
    const NewVolume seventyMegabytes{"PADS", {patternFile("HUGE", 70 * MiB)}};
    struct Case {
        const char* what;
        NewDisk disk;
        std::string sentence;
    };
    std::vector<Case> cases = {
        {"a sized partition", {std::nullopt, {{"SYNTHS", 64 * MiB, {seventyMegabytes}}}},
         "Partition 1 'SYNTHS' is too small for its contents: they need 70.51 MBytes, it holds 64.00 MBytes"},
        {"an even share of a given disk", {128 * MiB, {{"DRUMS", std::nullopt, {}}, {"SYNTHS", std::nullopt, {seventyMegabytes}}}},
         "Partition 2 'SYNTHS' is too small for its contents: they need 70.51 MBytes, it holds 64.00 MBytes"},
        {"partitions larger than the disk", {64 * MiB, {{"A", 40 * MiB, {}}, {"B", 40 * MiB, {}}}},
         "The disk of 64.00 MBytes is too small for its partitions: they need 80.00 MBytes"},
        {"no partition", {std::nullopt, {}}, "A disk holds 1 to 8 partitions, not 0"},
        {"nine partitions", {std::nullopt, std::vector<NewPartition>(9)}, "A disk holds 1 to 8 partitions, not 9"},
        {"a long name", {std::nullopt, {{"P", std::nullopt, {{"V", {patternFile("SEVENTEEN LETTERS", 10)}}}}}},
         "The name of file 'SEVENTEEN LETTERS' of volume 'V' of partition 1 is longer than the 16 characters the "
         "sampler holds"},
        {"a disk of part of a sector", {MiB + 100, {{"P", std::nullopt, {}}}},
         "The size of the disk, 1048676 bytes, is not a whole number of 512-byte sectors"},
        {"a file beyond 32-bit lengths", {std::nullopt, {{"P", std::nullopt, {{"V", {patternFile("W", uint64_t(1) << 32)}}}}}},
         "File 'W' of volume 'V' on Partition 1 'P' is 4.00 GBytes, more than the 4.00 GBytes a file of a sampler "
         "disk holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.sentence, refusalOf(c.disk));
        const std::string folder = testsupport::makeTempDir();
        EXPECT_TRUE(testsupport::raises([&] { writeImage(layOutDisk(c.disk), folder + "/new.hds"); }));
        EXPECT_TRUE(fs::is_empty(folder));
    }
}

// Files of up to 200 clusters lie in one run of at least two clusters; larger ones in runs of
// 200, listed in an extent block of as many clusters as the list needs once there are more than four.
TEST(DiskLayoutTest, SmallAndLargeFileRecordsAndTheirExtentBlocks) {
    struct Case {
        uint64_t bytes;
        RecordTag tag;
        size_t runs;
        uint32_t blockClusters;
        uint32_t lastRunBytes;
    };
    const Case cases[] = {
        {1, RecordTag::SmallFile, 1, 0, 1},
        {2048, RecordTag::SmallFile, 1, 0, 2048},
        {200 * KiB, RecordTag::SmallFile, 1, 0, 200 * KiB},
        {200 * KiB + 1, RecordTag::LargeFile, 2, 0, 1},
        {4 * 200 * KiB, RecordTag::LargeFile, 4, 0, 200 * KiB},
        {4 * 200 * KiB + 1, RecordTag::LargeFile, 5, 1, 1},
        {84 * 200 * KiB, RecordTag::LargeFile, 84, 1, 200 * KiB},
        {84 * 200 * KiB + 7, RecordTag::LargeFile, 85, 2, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        NewDisk disk{std::nullopt, {{"P", std::nullopt, {{"V", {patternFile("F", c.bytes)}}}}}};
        const DiskLayout layout = layOutDisk(disk);
        const PartitionLayout& partition = layout.partitions.at(0);
        const IndexRecord& record = partition.records.at(partition.files.at(0).index);
        EXPECT_EQ(c.tag, record.tag);
        EXPECT_EQ(c.bytes, record.length);
        ASSERT_EQ(c.runs, record.extents.size());
        EXPECT_EQ(c.blockClusters, record.extentBlock.clusters);
        EXPECT_EQ(c.lastRunBytes, record.extents.back().bytes);
        const uint32_t runClusters = c.tag == RecordTag::LargeFile ? 200 : std::max<uint32_t>(2, uint32_t((c.bytes + KiB - 1) / KiB));
        uint32_t next = record.extentBlock.clusters ? record.extentBlock.cluster + record.extentBlock.clusters
                                                    : record.extents[0].cluster;
        for (const ClusterRun& run : record.extents) {
            EXPECT_EQ(next, run.cluster);
            EXPECT_EQ(runClusters, run.clusters);
            next += run.clusters;
        }
        EXPECT_EQ(next, partition.usedClusters);
        EXPECT_EQ(uint64_t(next) * KiB, partition.usedBytes());
    }
}

namespace {

// The image assembled byte by byte from the layout, each byte put in its place on its own.
Bytes referenceImage(const DiskLayout& layout) {
    Bytes image(layout.sizeBytes(), 0);
    auto place = [&](uint64_t offset, const Bytes& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) image.at(offset + i) = bytes[i];
    };
    place(0, diskHeaderSector(layout));
    place(512, diskHeaderSector(layout));
    for (const PartitionLayout& partition : layout.partitions) {
        const uint64_t start = partition.startByte();
        place(start - 512, tokenSector(layout, partition.slot));
        place(start, partitionHeaderCluster(layout, partition));
        place(start + KiB, partitionHeaderCluster(layout, partition));
        const Bytes bitmap = bitmapClusters(partition);
        place(start + 2 * KiB, slice(bitmap, 0, KiB));
        place(start + 3 * KiB, bitmap);
        place(start + uint64_t(partition.indexCluster) * KiB, indexClusters(partition));
        for (const LaidOutDirectory& directory : partition.directories)
            place(start + uint64_t(partition.records[directory.index].extents[0].cluster) * KiB,
                  directoryData(partition, directory));
        for (const LaidOutFile& file : partition.files) {
            const IndexRecord& record = partition.records[file.index];
            if (record.extentBlock.clusters) place(start + uint64_t(record.extentBlock.cluster) * KiB, extentBlockData(record));
            uint64_t offset = 0;
            for (const ClusterRun& run : record.extents)
                for (uint32_t i = 0; i < run.bytes; ++i, ++offset)
                    file.content->copy(offset, &image.at(start + uint64_t(run.cluster) * KiB + i), 1);
        }
    }
    return image;
}

// Two partitions of files whose runs start and end at every kind of place within a chunk.
NewDisk mixedDisk() {
    NewVolume volume{"MIXED", {}};
    for (uint64_t size : std::vector<uint64_t>{1, 511, 1500, 4097, 200 * KiB + 3, 5 * 200 * KiB + 1000, 70 * KiB})
        volume.files.push_back(patternFile("F" + std::to_string(size), size));
    volume.files.push_back(patternFile("S", 392, SamplerFileKind::Sample));
    return {12 * MiB, {{"ONE", std::nullopt, {volume, {"EMPTY", {}}}}, {"TWO", 3 * MiB, {volume}}}};
}

}  // namespace

// The chunked writer against the byte-by-byte assembly, with chunks of several sizes, into a new
// staged file (holes where the image is zero) and into a file that already has bytes (every
// byte written).
TEST_F(DiskWriterTest, TheStreamedImageIsTheLayoutByteForByte) {
    const DiskLayout layout = layOutDisk(mixedDisk());
    const Bytes reference = referenceImage(layout);
    for (size_t chunk : {size_t(KiB), size_t(64 * KiB + 512), size_t(4 * MiB)}) {
        SCOPED_TRACE(chunk);
        const std::string staged = made("chunks-" + std::to_string(chunk) + ".hds");
        writeImage(layout, staged, chunk);
        EXPECT_TRUE(readBytes(staged) == reference);
        struct stat info {};
        ASSERT_EQ(0, stat(staged.c_str(), &info));
        if (chunk < MiB) {
            EXPECT_LT(uint64_t(info.st_blocks) * 512, layout.sizeBytes() / 2) << "holes where the image is zero";
        }

        const std::string existing = made("existing-" + std::to_string(chunk) + ".hds");
        testsupport::writeFile(existing, "x");
        const int fd = open(existing.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        std::atomic<double> fraction{0.0};
        std::atomic<bool> stop{false};
        EXPECT_TRUE(writeDiskImage(layout, fd, fraction, stop, chunk));
        close(fd);
        EXPECT_TRUE(readBytes(existing) == reference);
    }
    ReadDisk copy(made("chunks-1024.hds"));
    EXPECT_EQ(2u, copy.disk.partitionCount());
}

namespace {

// A content that sets the stop flag, or raises, once it is copied from.
class InterruptingContent : public NewFileContent {
public:
    InterruptingContent(std::atomic<bool>* stop, bool raise) : stopFlag(stop), raises(raise) {}
    uint64_t size() const override { return 300 * KiB; }
    void copy(uint64_t, uint8_t* out, size_t count) const override {
        if (raises) raiseUnexpectedError("Could not read 'W' of the source medium");
        std::memset(out, 0x55, count);
        *stopFlag = true;
    }

private:
    std::atomic<bool>* stopFlag;
    bool raises;
};

}  // namespace

// Stopped, or a content that cannot be read: the write ends, and the staged output leaves no file.
TEST_F(DiskWriterTest, AStoppedOrFailedWriteLeavesNoFile) {
    for (bool raise : {false, true}) {
        SCOPED_TRACE(raise ? "raises" : "stopped");
        std::atomic<double> fraction{0.0};
        std::atomic<bool> stop{false};
        NewDisk disk{8 * MiB, {{"P", std::nullopt, {{"V", {{SamplerFileKind::Waveform, "W",
                                                                   std::make_shared<InterruptingContent>(&stop, raise)}}}}}}};
        const DiskLayout layout = layOutDisk(disk);
        const std::string folder = testsupport::makeTempDir();
        {
            StagedOutput output(folder + "/new.hds");
            ASSERT_TRUE(output.open());
            if (raise) {
                std::string sentence;
                try {
                    writeDiskImage(layout, output.descriptor(), fraction, stop, 64 * KiB);
                } catch (const UnexpectedError& error) {
                    sentence = error.sentence;
                }
                EXPECT_EQ("Could not read 'W' of the source medium", sentence);
            } else {
                EXPECT_FALSE(writeDiskImage(layout, output.descriptor(), fraction, stop, 64 * KiB));
                EXPECT_GT(fraction.load(), 0.0);
                EXPECT_LT(fraction.load(), 0.5);
            }
        }
        EXPECT_TRUE(fs::is_empty(folder));
    }
}

// The largest disk the 32-bit sector counts address lays out, its bitmap and index grown; one
// sector more is refused. What the window shows comes from sizes alone: no content is read.
TEST(DiskLayoutTest, TheLargestDiskLaysOutFromSizesAlone) {
    std::atomic<bool> stop{false};
    const NewFile unreadable{SamplerFileKind::Waveform, "W", std::make_shared<InterruptingContent>(&stop, true)};
    const uint64_t largest = uint64_t(0xFFFFFFFF) * 512;
    NewDisk disk{largest, {{"ALL", std::nullopt, {{"V", {unreadable, patternFile("S", 392, SamplerFileKind::Sample)}}}}}};
    const DiskLayout layout = layOutDisk(disk);
    EXPECT_EQ(0xFFFFFFFFu, layout.totalSectors);
    const PartitionLayout& partition = layout.partitions.at(0);
    EXPECT_EQ(3u, partition.startSector);
    EXPECT_EQ(0xFFFFFFFFu - 3, partition.sectorCount);
    EXPECT_EQ(partition.sectorCount / 2, partition.clusters);
    const uint32_t bitmapClusters = (partition.clusters + 8191) / 8192;
    EXPECT_EQ(bitmapClusters, partition.bitmapClusters);
    EXPECT_EQ(3 + bitmapClusters, partition.indexCluster);
    EXPECT_EQ(partition.indexCluster + 354, partition.indexEndCluster);
    // sfserram (64 bytes per 512 clusters), the root, the volume, five folders, 300 KiB in runs
    // of 200 clusters, the sample's two clusters.
    const uint32_t sfserram = (64 * ((partition.clusters + 511) / 512) + 1023) / 1024;
    EXPECT_EQ(uint64_t(partition.indexCluster + partition.indexEndCluster + sfserram + 2 + 2 + 10 + 400 + 2) * 1024,
              partition.usedBytes());
    EXPECT_EQ(uint64_t(partition.sectorCount) * 512, partition.totalBytes());
    EXPECT_FALSE(stop.load());

    disk.sizeBytes = largest + 512;
    EXPECT_EQ("The size of the disk, 2.00 TBytes, is more than the 2.00 TBytes a sampler disk can address",
              refusalOf(disk));
}

// A folder of more than 62 files takes two more clusters per 64 records.
TEST_F(NewDiskTest, AFolderOfManyFilesGrowsItsDirectory) {
    const RealFiles files = realFiles();
    NewVolume volume{"MANY", {files.sineWaveform}};
    for (int n = 0; n < 100; ++n) {
        NewFile sample = files.sine;
        sample.name = "SINE " + std::to_string(n);
        volume.files.push_back(sample);
    }
    const DiskLayout layout = writeAndCheck({std::nullopt, {{"P", std::nullopt, {volume}}}}, "many.hds");
    const PartitionLayout& partition = layout.partitions.at(0);
    const IndexRecord& samples = partition.records.at(5);  // SBNK, after the volume and SMPL
    EXPECT_EQ(32u * 102, samples.length);
    EXPECT_EQ(4u, samples.extents.at(0).clusters);
    EXPECT_EQ(2u, partition.records.at(4).extents.at(0).clusters);
    ReadDisk copy(made("many.hds"));
    EXPECT_EQ(100u, copy.disk.partition(0)->volume(0)->samples.size());
}
