// SPDX-License-Identifier: MIT
// The disk structure: disk header and partition table, partition file system, directory
// records and file headers, volume catalogue — read from images written by the media builder.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

#include "content/sample.h"
#include "content/waveform.h"
#include "disk/disk.h"
#include "disk/partition.h"
#include "disk/volume.h"
#include "image/size_text.h"
#include "image/unexpected_error.h"
#include "tests/media/testmedia.h"
#include "tests/test_support.h"

using namespace zeth;
namespace media = testmedia;

using testsupport::raises;

namespace {

std::vector<int16_t> ramp(size_t frames) {
    std::vector<int16_t> out(frames);
    for (size_t i = 0; i < frames; ++i) out[i] = int16_t(i * 37);
    return out;
}

// An image on disk plus the disk element opened on it.
struct OpenedDisk {
    std::string path;
    media::DiskReport report;
    std::unique_ptr<YamahaAxkDisk> disk = std::make_unique<YamahaAxkDisk>();
};

OpenedDisk openDisk(const media::Disk& description) {
    OpenedDisk opened;
    opened.path = testsupport::makeTempDir() + "/disk.bin";
    opened.report = media::writeDisk(description, opened.path);
    EXPECT_EQ(opened.disk->openImage(opened.path.c_str()), 0);
    return opened;
}

media::Volume drumsVolume() {
    media::Volume drums{"Drums"};
    drums.addWaveform("Kick", 44100, ramp(100));
    drums.addWaveform("Snare", 22050, ramp(60));
    drums.addSample({"Kick", "Kick", "", {}});
    return drums;
}

media::Volume padsVolume() {
    media::Volume pads{"Pads"};
    pads.addWaveform("Pad L", 44100, ramp(80));
    pads.addWaveform("Pad R", 44100, ramp(80));
    media::SampleDesc pad{"Pad", "Pad L", "Pad R"};
    pads.addSample(pad);
    pads.addSequence("Song", media::Bytes(40, 1));
    return pads;
}

// One partition holding the given volumes.
media::Disk diskWith(std::vector<media::Volume> volumes, const std::string& name = "PART") {
    media::Disk disk;
    disk.partitions.resize(1);
    disk.partitions[0].name = name;
    media::addVolumes(disk.partitions[0], volumes);
    return disk;
}

// Root (0) -> volume directory "VOL" (1, attribute 7) -> category "SMPL" (2) -> the waveform (3).
// `change` may edit the entries before they are written.
media::Disk handMadePartition(const std::function<void(std::vector<media::Entry>&)>& change = nullptr) {
    using media::childRecord;
    std::vector<media::Entry> entries;
    entries.push_back(media::directoryEntry(
        media::directoryBytes({media::selfRecord(0, "ROOT"), media::parentRecord(0, "ROOT"), childRecord(9, 1, "VOL")})));
    entries.push_back(media::directoryEntry(
        media::directoryBytes({media::selfRecord(1, "VOL"), media::parentRecord(0, "ROOT"), childRecord(10, 2, "SMPL")}),
        7));
    entries.push_back(media::directoryEntry(
        media::directoryBytes({media::selfRecord(2, "SMPL"), media::parentRecord(1, "VOL"), childRecord(5, 3, "Wave")})));
    entries.push_back(media::fileEntry(media::waveformFile("Wave", 44100, ramp(10))));
    if (change) change(entries);
    media::Disk disk;
    disk.partitions.resize(1);
    disk.partitions[0].name = "HAND";
    disk.partitions[0].entries = entries;
    return disk;
}

}  // namespace

// ---- disk header and partition table ----

// ---- the loading state of a lazy load ----

std::string sentenceOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const UnexpectedError& error) {
        return error.sentence;
    }
    return "(nothing raised)";
}

// A load asked for while it runs raises a sentence naming the element instead of reading
// again; a failed load stays failed, raising its sentence again without reading; a reset
// lets the next question read afresh.
TEST(LoadGuard, ReentryRaisesAndAFailureStaysWithItsSentence) {
    LoadGuard guard;
    int reads = 0;
    auto describe = [] { return std::string("Volume 'Soft Pads'"); };
    std::function<void()> load = [&] { guard.run([&] { ++reads; load(); }, describe); };
    const std::string expected = "Volume 'Soft Pads' could not be read: its data refers back to itself";
    EXPECT_EQ(expected, sentenceOf(load));
    EXPECT_EQ(LoadState::Failed, guard.state());
    EXPECT_EQ(expected, guard.failure());
    EXPECT_EQ(expected, sentenceOf(load));
    EXPECT_EQ(1, reads);

    guard.reset();
    EXPECT_EQ(LoadState::NotLoaded, guard.state());
    guard.run([&] { ++reads; }, describe);
    guard.run([&] { ++reads; }, describe);
    EXPECT_EQ(LoadState::Loaded, guard.state());
    EXPECT_EQ(2, reads);

    // A failure of another kind than the medium's (memory ran out) may be tried again.
    LoadGuard other;
    EXPECT_THROW(other.run([] { throw std::bad_alloc(); }, describe), std::bad_alloc);
    EXPECT_EQ(LoadState::NotLoaded, other.state());
}

TEST(DiskHeader, RecognisesOnlyTheFullTwelveByteMagic) {
    OpenedDisk good = openDisk(diskWith({drumsVolume()}));
    EXPECT_TRUE(good.disk->isValid());

    media::Disk description = diskWith({drumsVolume()});
    description.magic = std::string("YAMAHA_dev3X", 12);
    OpenedDisk bad = openDisk(description);
    EXPECT_FALSE(bad.disk->isValid());
    EXPECT_FALSE(bad.disk->isValid());  // a failed check is repeated, not remembered
    EXPECT_TRUE(raises([&] { bad.disk->partitionCount(); }));
    EXPECT_TRUE(raises([&] { bad.disk->saveBinary("/dev/null", nullptr, nullptr, false); }));
}

TEST(DiskHeader, OpeningAMissingFileFails) {
    YamahaAxkDisk disk;
    EXPECT_EQ(disk.openImage("/nonexistent/disk.bin"), 1);
    EXPECT_FALSE(disk.isValid());
    EXPECT_TRUE(raises([&] { disk.dataLength(); }));
}

TEST(PartitionTable, SlotsOneAndThreeGiveTwoPartitionsInSlotOrder) {
    media::Disk description;
    description.partitions.resize(2);
    description.partitions[0].name = "SECOND";
    description.partitions[0].slot = 3;
    description.partitions[1].name = "FIRST";
    description.partitions[1].slot = 1;
    media::addVolumes(description.partitions[0], {padsVolume()});
    media::addVolumes(description.partitions[1], {drumsVolume()});
    description.rawSlots.push_back({5, 0, 1000});  // start 0 with a count: empty
    OpenedDisk opened = openDisk(description);
    ASSERT_EQ(opened.disk->partitionCount(), 2u);
    EXPECT_STREQ(opened.disk->partition(0)->name(), "FIRST");
    EXPECT_STREQ(opened.disk->partition(1)->name(), "SECOND");
    EXPECT_EQ(opened.disk->partition(0)->startOffset(), opened.report.partitions[1].start);
    EXPECT_EQ(opened.disk->partition(0)->dataLength(), opened.report.partitions[1].size);
}

TEST(PartitionTable, AllSlotsEmptyAndDiskBytesFromTheTable) {
    media::Disk description;
    description.totalSectors = 12345;
    description.word164 = 0xDEADBEEF;  // has no effect
    description.imageBytes = 4096;
    OpenedDisk opened = openDisk(description);
    EXPECT_EQ(opened.disk->partitionCount(), 0u);
    EXPECT_EQ(opened.disk->dataLength(), 12345u * 512);
    EXPECT_EQ(opened.disk->displaySize(), 12345u * 512);
    std::string dir = testsupport::makeTempDir();
    FILE* out = fopen((dir + "/outline").c_str(), "w");
    opened.disk->print(out, false, 0);
    fclose(out);
    EXPECT_EQ(testsupport::readFile(dir + "/outline"),
              "--> Yamaha Ax000 Disk (" + sizeText(12345u * 512) + ", 0 Partition(s))\n\n");
    // The whole image is copied, whatever the table says.
    EXPECT_EQ(opened.disk->saveBinary((dir + "/copy.bin").c_str(), nullptr, nullptr, false), 0);
    EXPECT_EQ(testsupport::readFile(dir + "/copy.bin"), testsupport::readFile(opened.path));
}

// ---- partition file system ----

TEST(PartitionLoad, ReadsEntriesDirectoriesFilesAndVolumes) {
    media::Disk description = diskWith({drumsVolume(), padsVolume()});
    OpenedDisk opened = openDisk(description);
    YamahaAxkPartition* partition = opened.disk->partition(0);
    EXPECT_STREQ(partition->name(), "PART");
    ASSERT_EQ(partition->volumeCount(), 2u);
    EXPECT_STREQ(partition->volume(0)->name(), "Drums");
    EXPECT_STREQ(partition->volume(1)->name(), "Pads");
    EXPECT_STREQ(partition->rootDirectory()->name(), "<ROOT>");
    EXPECT_EQ(partition->rootDirectory()->parentDirectory, partition->rootDirectory());

    const media::PartitionReport& written = opened.report.partitions[0];
    for (const media::EntryReport& entry : written.entries) {
        YamahaAxkData* element = partition->entryByIndex(uint32_t(entry.index));
        ASSERT_NE(element, nullptr) << entry.path;
        EXPECT_EQ(element->dataLength(), entry.length) << entry.path;
        EXPECT_EQ(element->entryOffset, entry.entryOffset) << entry.path;
        EXPECT_TRUE(element->inTable);
    }
    YamahaAxkData* kick = partition->entryByIndex(uint32_t(written.entry("Drums/SMPL/Kick").index));
    ASSERT_NE(kick->asWaveform(), nullptr);
    EXPECT_EQ(kick->asFile()->volume, partition->volume(0));
    EXPECT_EQ(kick->fileType(), FileTypeWaveform);

    // A directory's size is what its files show, through every level below it; a sample counts
    // its waveform with it.
    auto length = [&](const char* path) { return written.entry(path).length; };
    auto directory = [&](const char* path) {
        return partition->entryByIndex(uint32_t(written.entry(path).index))->asDirectory();
    };
    const uint64_t waveforms = length("Drums/SMPL/Kick") + length("Drums/SMPL/Snare");
    const uint64_t samples = length("Drums/SBNK/Kick") + length("Drums/SMPL/Kick");
    EXPECT_EQ(directory("Drums/SMPL")->displaySize(), waveforms);
    EXPECT_EQ(directory("Drums")->displaySize(), waveforms + samples);
}

TEST(PartitionLoad, FindsEntriesOffTheStrideAndBothFileTags) {
    media::Disk description = diskWith({drumsVolume()});
    auto& entries = description.partitions[0].entries;
    entries.back().paddingBefore = 6;  // off the 72-byte stride
    entries.back().fileTag = media::TagFileAlt;
    entries[entries.size() - 2].fileTag = media::TagFileAlt;
    OpenedDisk opened = openDisk(description);
    YamahaAxkPartition* partition = opened.disk->partition(0);
    ASSERT_EQ(partition->fileCount(), 3u);
    const media::EntryReport& last = opened.report.partitions[0].entries.back();
    EXPECT_NE((last.entryOffset - opened.report.partitions[0].tableStart) % 72, 0u);
    EXPECT_EQ(partition->entryByIndex(uint32_t(last.index))->entryOffset, last.entryOffset);
}

// A value of 0x9400, 0x9E00 or 0xBE00 followed by a zero word inside an entry reads like an
// entry tag to a scan that advances by 2 bytes; such a match overlaps a real entry and must
// not become one, or every later index is off by one and the files lose their folders.
TEST(PartitionLoad, FieldsThatLookLikeTagsMakeNoEntries) {
    struct Case {
        const char* what;
        uint32_t waveBytes;                  // length of "Wave", its 512-byte header included
        std::optional<uint32_t> firstBlock;  // where its one extent starts
        uint32_t leadingDataBytes;           // a data entry of this length first in the table
    };
    const Case cases[] = {
        {"extent at block 0x9400", 1000, 0x9400, 0},
        {"length 0x9400", 0x9400, {}, 0},
        {"length 0x9E00", 0x9E00, {}, 0},
        {"length 0xBE00", 0xBE00, {}, 0},
        {"first entry of the table with length 0x9E00", 1000, {}, 0x9E00},
    };
    // Checks one case; a failed assertion ends only this case.
    auto check = [](const Case& c) {
        media::Volume volume{"Vol"};
        const std::vector<int16_t> frames = ramp((c.waveBytes - 512) / 2);
        volume.addWaveform("Wave", 44100, frames).layout.firstBlock = c.firstBlock;
        volume.addWaveform("Other", 22050, ramp(30));
        volume.addSample({"Smp", "Wave", "", {}});
        media::Disk description;
        description.partitions.resize(1);
        if (c.leadingDataBytes)
            description.partitions[0].entries.push_back(media::dataEntry(media::Bytes(c.leadingDataBytes, 0)));
        media::addVolumes(description.partitions[0], {volume});
        OpenedDisk opened = openDisk(description);  // sparse: the extent at 0x9400 lies 37 MB in
        const media::PartitionReport& written = opened.report.partitions[0];
        YamahaAxkPartition* partition = opened.disk->partition(0);

        ASSERT_FALSE(raises([&] { partition->loadPartition(); }));
        EXPECT_EQ(partition->entriesByIndex.size(), written.entries.size());
        EXPECT_EQ(partition->dataEntries.size(), c.leadingDataBytes ? 1u : 0u);
        EXPECT_EQ(partition->fileCount(), 3u);
        for (const media::EntryReport& entry : written.entries) {
            YamahaAxkData* element = partition->entryByIndex(uint32_t(entry.index));
            ASSERT_NE(element, nullptr) << entry.index;
            EXPECT_EQ(element->entryOffset, entry.entryOffset) << entry.index;
            EXPECT_EQ(element->dataLength(), entry.length) << entry.index;
        }
        ASSERT_EQ(partition->volumeCount(), 1u);
        YamahaAxkVolume* listed = partition->volume(0);
        listed->load();
        ASSERT_EQ(listed->waveformsByName.count("Wave"), 1u);
        EXPECT_EQ(listed->waveformsByName.at("Wave")->frameCount(), frames.size());
        EXPECT_EQ(listed->waveformsByName.count("Other"), 1u);
        EXPECT_EQ(listed->samplesByName.count("Smp"), 1u);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        check(c);
    }
}

TEST(PartitionLoad, FilesWithManyAndScatteredExtentsReadInFileOrder) {
    media::Volume volume{"Frag"};
    std::vector<int16_t> frames = ramp(3000);
    volume.addWaveform("Long", 44100, frames).layout = media::ExtentLayout::even(7).reversed();
    volume.addWaveform("Four", 44100, frames).layout = media::ExtentLayout::even(4);
    volume.addWaveform("Split", 44100, frames).layout = media::ExtentLayout::splitAt(513);
    OpenedDisk opened = openDisk(diskWith({volume}));
    YamahaAxkPartition* partition = opened.disk->partition(0);
    partition->loadPartition();
    media::Bytes expected = media::waveformFile("Long", 44100, frames);
    for (const char* name : {"Frag/SMPL/Long", "Frag/SMPL/Four", "Frag/SMPL/Split"}) {
        YamahaAxkData* file = partition->entryByIndex(uint32_t(opened.report.partitions[0].entry(name).index));
        std::string dir = testsupport::makeTempDir();
        ASSERT_EQ(file->saveBinary((dir + "/file").c_str(), nullptr, nullptr, false), 0);
        std::string bytes = testsupport::readFile(dir + "/file");
        ASSERT_EQ(bytes.size(), expected.size()) << name;
        // Only the header name differs between the three files.
        EXPECT_EQ(bytes.substr(512), std::string(expected.begin() + 512, expected.end())) << name;
    }
}

TEST(PartitionLoad, DataEntriesKeepUncheckedExtents) {
    media::Entry data = media::dataEntry(media::Bytes(6000, 7));
    data.layout = media::ExtentLayout::even(6);
    data.layout.blockWord1 = 99;  // a broken extent block nobody reads
    media::Disk description;
    description.partitions.resize(1);
    description.partitions[0].entries.push_back(data);
    media::addVolumes(description.partitions[0], {drumsVolume()});
    OpenedDisk opened = openDisk(description);
    YamahaAxkPartition* partition = opened.disk->partition(0);
    partition->loadPartition();
    ASSERT_EQ(partition->dataEntries.size(), 1u);
    EXPECT_EQ(partition->dataEntries[0]->index, 0u);
    EXPECT_EQ(partition->dataEntries[0]->entryClass, 0);
    EXPECT_FALSE(partition->dataEntries[0]->image->extentsValid);
    EXPECT_EQ(partition->volumeCount(), 1u);
}

TEST(PartitionLoad, RefusedPartitionsFailAgainWhenAskedAgain) {
    struct Case {
        const char* what;
        std::function<void(media::Disk&)> damage;
        PartitionDamage step;
    };
    const Case cases[] = {
        {"wrong size in the header", [](media::Disk& d) { d.partitions[0].headerSizeBlocks = 3; },
         PartitionDamage::Header},
        {"wrong partition magic", [](media::Disk& d) { d.partitions[0].magic = std::string("YAMAHA_dev4\0", 12); },
         PartitionDamage::Header},
        {"volume directory attribute 5", [](media::Disk& d) {
             for (auto& entry : d.partitions[0].entries)
                 if (entry.attributes == 7) entry.attributes = 5;
         }, PartitionDamage::RootDirectory},
        {"root records", [](media::Disk& d) {
             d.partitions[0].entries[0].content = media::directoryBytes({media::parentRecord(0, "ROOT")});
         }, PartitionDamage::RootDirectory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        media::Disk description = diskWith({drumsVolume()});
        c.damage(description);
        OpenedDisk opened = openDisk(description);
        YamahaAxkPartition* partition = opened.disk->partition(0);
        EXPECT_TRUE(raises([&] { partition->name(); }));
        EXPECT_TRUE(raises([&] { partition->volumeCount(); }));
        EXPECT_FALSE(partition->loadState.isLoaded());
        EXPECT_EQ(c.step, partition->damage);
    }
}

// A file whose entry or header cannot be read costs only that file: the partition and the
// volume load, the file stays untyped, and the volume names it among its unreadable files.
TEST(PartitionLoad, ADamagedFileCostsOnlyItself) {
    struct Case {
        const char* what;
        std::function<void(media::Entry&)> damage;
    };
    const Case cases[] = {
        {"extent block count word", [](media::Entry& e) {
             e.layout = media::ExtentLayout::even(6);
             e.layout.blockCountWord = 5;
         }},
        {"file header type letters", [](media::Entry& e) {
             e.content = media::waveformFile("Kick", 44100, ramp(10), {std::string("FSFSDEV3SPLXsmpl"), {}, {}, {}});
         }},
        {"type code byte", [](media::Entry& e) {
             media::HeaderFields header;
             header.typeCode = 16;
             e.content = media::waveformFile("Kick", 44100, ramp(10), header);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        media::Disk description = diskWith({drumsVolume()});
        c.damage(description.partitions[0].entries.back());  // the sample "Kick"
        OpenedDisk opened = openDisk(description);
        YamahaAxkPartition* partition = opened.disk->partition(0);
        ASSERT_FALSE(raises([&] { partition->loadPartition(); }));
        EXPECT_EQ(PartitionDamage::None, partition->damage);
        ASSERT_EQ(1u, partition->unreadableEntries.size());
        EXPECT_EQ(NoFileType, partition->unreadableEntries[0]->fileType());
        YamahaAxkVolume& volume = *partition->volume(0);
        ASSERT_FALSE(raises([&] { volume.load(); }));
        EXPECT_EQ(2u, volume.waveforms.size());
        EXPECT_TRUE(volume.samples.empty());
        ASSERT_EQ(1u, volume.unreadableFiles.size());
        EXPECT_EQ("SBNK", volume.unreadableFiles[0].category);
        EXPECT_EQ("Kick", volume.unreadableFiles[0].name);
    }
}

TEST(PartitionLoad, ATableEndingBeyondTheMediumStopsAtItsEnd) {
    media::Disk description = diskWith({drumsVolume()});
    description.partitions[0].tableEndBlock = 0x7FFFFFFF;
    OpenedDisk opened = openDisk(description);
    YamahaAxkPartition* partition = opened.disk->partition(0);
    // The scan reads on through the whole rest of the medium, then stops.
    EXPECT_NO_THROW(partition->loadPartition());
    EXPECT_EQ(partition->volumeCount(), 1u);
}

// A partition may reach far beyond 4 GiB (its block numbers count 1 KiB): its table and the
// extents of its files lie where the block numbers say, not 4 GiB lower. Sparse images.
TEST(PartitionLoad, OffsetsBeyondFourGibibytesAreNotWrapped) {
    constexpr uint32_t FourGibibytesInBlocks = 1u << 22;
    struct Case {
        const char* name;
        uint32_t tableStartBlock;
        uint32_t gapBlocks;  // before each of the waveform's six pieces
    };
    const Case cases[] = {
        {"table beyond 4 GiB", FourGibibytesInBlocks + 3, 0},
        {"extents and extent block beyond 4 GiB", 1, FourGibibytesInBlocks / 2},
    };
    const std::vector<int16_t> frames = ramp(5000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        media::Volume volume{"Far"};
        media::ExtentLayout& layout = volume.addWaveform("Wave", 32000, frames).layout;
        layout = media::ExtentLayout::even(6);
        layout.gapBlocks = c.gapBlocks;
        volume.addSample({"Sample", "Wave", "", {}});
        media::Disk description = diskWith({volume});
        description.partitions[0].tableStartBlock = c.tableStartBlock;
        OpenedDisk opened;
        opened.path = testsupport::makeTempDir() + "/far.bin";
        try {
            opened.report = media::writeDisk(description, opened.path);
        } catch (const std::runtime_error&) {
            GTEST_SKIP() << "this file system cannot hold a sparse image beyond 4 GiB";
        }
        ASSERT_EQ(opened.disk->openImage(opened.path.c_str()), 0);
        ASSERT_GT(opened.report.partitions[0].size, uint64_t(1) << 32);

        YamahaAxkPartition* partition = opened.disk->partition(0);
        ASSERT_FALSE(raises([&] { partition->loadPartition(); }));
        EXPECT_EQ(partition->tableStart, opened.report.partitions[0].tableStart);
        ASSERT_EQ(partition->volumeCount(), 1u);
        YamahaAxkVolume* far = partition->volume(0);
        far->load();
        YamahaAxkWaveform* wave = far->waveformsByName.at("Wave");
        const media::EntryReport& entry = opened.report.partitions[0].entry("Far/SMPL/Wave");
        ASSERT_EQ(wave->image->extents.size(), entry.extents.size());
        for (size_t k = 0; k < entry.extents.size(); ++k)
            EXPECT_EQ(wave->image->extents[k].offset, entry.extents[k].offset) << k;
        EXPECT_GT(wave->image->extents.back().offset, uint64_t(1) << 32);

        EXPECT_EQ(far->samplesByName.at("Sample")->sampleRate(), 32000u);
        ASSERT_EQ(wave->frameCount(), frames.size());
        const std::shared_ptr<const HeldBytes> held = wave->holdData();
        for (uint32_t i = 0; i < frames.size(); ++i) {
            if (wave->readFrame(i) != uint16_t(frames[i])) {
                ADD_FAILURE() << "frame " << i;
                break;
            }
        }
    }
}

TEST(PartitionLoad, FilesListedInTheRootOrInAVolumeDirectoryGetNoVolume) {
    media::Disk description = handMadePartition([](std::vector<media::Entry>& entries) {
        entries[0] = media::directoryEntry(media::directoryBytes({media::selfRecord(0, "ROOT"), media::parentRecord(0, "ROOT"),
                                                            media::childRecord(9, 1, "VOL"),
                                                            media::childRecord(5, 4, "Loose")}));
        entries[1] = media::directoryEntry(media::directoryBytes({media::selfRecord(1, "VOL"), media::parentRecord(0, "ROOT"),
                                                            media::childRecord(10, 2, "SMPL"),
                                                            media::childRecord(5, 5, "InVolume")}),
                                        7);
        entries.push_back(media::fileEntry(media::waveformFile("Loose", 8000, ramp(4))));
        entries.push_back(media::fileEntry(media::waveformFile("InVolume", 8000, ramp(4))));
    });
    OpenedDisk opened = openDisk(description);
    YamahaAxkPartition* partition = opened.disk->partition(0);
    ASSERT_EQ(partition->volumeCount(), 1u);
    EXPECT_EQ(partition->entryByIndex(3)->asFile()->volume, partition->volume(0));
    EXPECT_EQ(partition->entryByIndex(4)->asFile()->volume, nullptr);
    EXPECT_EQ(partition->entryByIndex(5)->asFile()->volume, nullptr);
    // The volume directory lists a file, not a category directory.
    EXPECT_TRUE(raises([&] { partition->volume(0)->load(); }));
}

// ---- directory records ----

TEST(DirectoryRecords, RefusedRecordsCostTheirDirectoryOnly) {
    using media::childRecord;
    struct Case {
        const char* what;
        std::vector<media::Record> records;
    };
    media::Record wrongPrefix = childRecord(5, 3, "Wave");
    wrongPrefix.tag = 0x00210005;
    const Case cases[] = {
        {"parent first", {media::parentRecord(1, "VOL"), media::selfRecord(2, "SMPL"), childRecord(5, 3, "Wave")}},
        {"wrong self index", {media::selfRecord(7, "SMPL"), media::parentRecord(1, "VOL"), childRecord(5, 3, "Wave")}},
        {"child before parent", {media::selfRecord(2, "SMPL"), childRecord(5, 3, "Wave"), media::parentRecord(1, "VOL")}},
        {"parent with no entry", {media::selfRecord(2, "SMPL"), media::parentRecord(99, "VOL")}},
        {"wrong tag prefix", {media::selfRecord(2, "SMPL"), media::parentRecord(1, "VOL"), wrongPrefix}},
        {"child record in the parent's place", {media::selfRecord(2, "SMPL"), childRecord(4, 3, "Wave")}},
        {"second self", {media::selfRecord(2, "SMPL"), media::selfRecord(2, "SMPL")}},
    };
    for (const Case& c : cases) {
        media::Disk description = handMadePartition(
            [&](std::vector<media::Entry>& entries) { entries[2].content = media::directoryBytes(c.records); });
        SCOPED_TRACE(c.what);
        OpenedDisk opened = openDisk(description);
        YamahaAxkPartition* partition = opened.disk->partition(0);
        ASSERT_FALSE(raises([&] { partition->loadPartition(); }));
        EXPECT_EQ(1u, partition->unreadableEntries.size());
        // Asking the category again fails again, listing nothing.
        EXPECT_TRUE(raises([&] { partition->directory(2)->childCount(); }));
        EXPECT_TRUE(raises([&] { partition->directory(2)->childCount(); }));
        EXPECT_EQ(LoadState::Failed, partition->directory(2)->loadState.state());
        EXPECT_TRUE(partition->directory(2)->children.empty());
        YamahaAxkVolume& volume = *partition->volume(0);
        ASSERT_FALSE(raises([&] { volume.load(); }));
        EXPECT_TRUE(volume.waveforms.empty());
        EXPECT_EQ(std::vector<std::string>{"SMPL"}, volume.unreadableCategories);
    }
}

// A child record of a kind no record has costs the file it lists: its siblings stay, and the
// volume names it among the files it could not read.
TEST(DirectoryRecords, AChildRecordOfUnknownKindCostsOnlyItsFile) {
    using media::childRecord;
    media::Record kindZero = childRecord(5, 4, "Lost");
    kindZero.tag = 0x00200000;
    const std::pair<const char*, media::Record> cases[] = {
        {"kind 0", kindZero}, {"kind 4", childRecord(4, 4, "Lost")}, {"kind 18", childRecord(18, 4, "Lost")},
        {"kind 255", childRecord(255, 4, "Lost")}};
    for (const auto& [what, damaged] : cases) {
        SCOPED_TRACE(what);
        media::Disk description = handMadePartition([&](std::vector<media::Entry>& entries) {
            entries[2].content = media::directoryBytes(
                {media::selfRecord(2, "SMPL"), media::parentRecord(1, "VOL"), childRecord(5, 3, "Wave"), damaged});
            entries.push_back(media::fileEntry(media::waveformFile("Lost", 44100, ramp(10))));
        });
        OpenedDisk opened = openDisk(description);
        YamahaAxkPartition* partition = opened.disk->partition(0);
        ASSERT_FALSE(raises([&] { partition->loadPartition(); }));
        EXPECT_TRUE(partition->unreadableEntries.empty());
        YamahaAxkDirectory& category = *partition->directory(2);
        ASSERT_EQ(1u, category.childCount());
        EXPECT_STREQ("Wave", category.child(0)->name());
        EXPECT_EQ(std::vector<std::string>{"Lost"}, category.damagedRecords);
        YamahaAxkVolume& volume = *partition->volume(0);
        ASSERT_FALSE(raises([&] { volume.load(); }));
        EXPECT_EQ(1u, volume.waveforms.size());
        EXPECT_TRUE(volume.unreadableCategories.empty());
        ASSERT_EQ(1u, volume.unreadableFiles.size());
        EXPECT_EQ("SMPL", volume.unreadableFiles[0].category);
        EXPECT_EQ("Lost", volume.unreadableFiles[0].name);
    }
}

TEST(DirectoryRecords, SkippedUnlistedAndLongNamedChildren) {
    using media::childRecord;
    media::Disk description = handMadePartition([](std::vector<media::Entry>& entries) {
        entries[2].content = media::directoryBytes({media::selfRecord(2, "SMPL"), media::parentRecord(1, "VOL"),
                                                 childRecord(5, 3, "ABCDEFGHIJKLMNOPQRSTUVWX"),
                                                 childRecord(17, 3, "Skipped", 0x80),
                                                 childRecord(9, 40, "100% Ghost")});
    });
    OpenedDisk opened = openDisk(description);
    YamahaAxkPartition* partition = opened.disk->partition(0);
    partition->loadPartition();
    YamahaAxkDirectory* category = partition->directory(2);
    ASSERT_EQ(category->childCount(), 2u);
    EXPECT_STREQ(category->child(0)->name(), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(category->child(0)->recordKind, 5);
    YamahaAxkData* ghost = category->child(1);
    EXPECT_STREQ(ghost->name(), "100% Ghost");
    EXPECT_FALSE(ghost->inTable);
    EXPECT_EQ(ghost->kind(), KindData);
    EXPECT_EQ(ghost->index, 40u);
    EXPECT_EQ(ghost->recordKind, 9);
    EXPECT_EQ(ghost->parentDirectory, category);
    EXPECT_EQ(partition->entryByIndex(40), nullptr);
    // The unlisted record is not a waveform: the catalogue leaves it out and names it.
    YamahaAxkVolume& volume = *partition->volume(0);
    ASSERT_FALSE(raises([&] { volume.load(); }));
    EXPECT_EQ(1u, volume.waveforms.size());
    ASSERT_EQ(1u, volume.unreadableFiles.size());
    EXPECT_EQ("100% Ghost", volume.unreadableFiles[0].name);
}

TEST(DirectoryRecords, DirectoriesWithOnlyTheirOwnRecordsAreEmpty) {
    media::Disk description = handMadePartition([](std::vector<media::Entry>& entries) {
        entries[2].content = media::directoryBytes({media::selfRecord(2, "SMPL"), media::parentRecord(1, "VOL")});
        entries.pop_back();
    });
    OpenedDisk opened = openDisk(description);
    YamahaAxkPartition* partition = opened.disk->partition(0);
    EXPECT_EQ(partition->directory(2)->childCount(), 0u);
    EXPECT_EQ(partition->directory(2)->displaySize(), 0u);
    EXPECT_EQ(partition->volume(0)->displaySize(), 0u);
    EXPECT_EQ(partition->volume(0)->waveforms.size(), 0u);
}

TEST(DirectoryRecords, CyclesRaiseInsteadOfRecursing) {
    using media::childRecord;
    // The category directory lists its own volume directory as a child.
    media::Disk description = handMadePartition([](std::vector<media::Entry>& entries) {
        entries[2].content = media::directoryBytes({media::selfRecord(2, "SMPL"), media::parentRecord(1, "VOL"),
                                                 childRecord(5, 3, "Wave"), childRecord(5, 1, "VOL")});
    });
    OpenedDisk opened = openDisk(description);
    YamahaAxkPartition* partition = opened.disk->partition(0);
    partition->loadPartition();
    EXPECT_TRUE(raises([&] { partition->rootDirectory()->displaySize(); }));
    EXPECT_TRUE(raises([&] { partition->print(stdout, true, 0); }));
    // The catalogue lists only waveforms from the category: the directory is left out.
    YamahaAxkVolume& volume = *partition->volume(0);
    ASSERT_FALSE(raises([&] { volume.load(); }));
    ASSERT_EQ(1u, volume.unreadableFiles.size());
    EXPECT_EQ("VOL", volume.unreadableFiles[0].name);
    // A directory listing itself.
    media::Disk selfListing = handMadePartition([](std::vector<media::Entry>& entries) {
        entries[2].content = media::directoryBytes({media::selfRecord(2, "SMPL"), media::parentRecord(1, "VOL"),
                                                 childRecord(5, 3, "Wave"), childRecord(5, 2, "SMPL")});
    });
    OpenedDisk second = openDisk(selfListing);
    second.disk->partition(0)->loadPartition();
    EXPECT_TRUE(raises([&] { second.disk->partition(0)->directory(2)->displaySize(); }));
}

// ---- file headers ----

TEST(FileHeader, CorruptWhenNeitherSizeWordFits) {
    struct Case {
        std::optional<uint32_t> first, second;
        bool corrupt;
    };
    const uint32_t fits = 20;  // 10 frames of data after the 512-byte header
    const Case cases[] = {{fits, 999, false}, {999, fits, false}, {999, 998, true}, {{}, {}, false}};
    for (const Case& c : cases) {
        media::HeaderFields header;
        header.sizeWord1 = c.first;
        header.sizeWord2 = c.second;
        media::Disk description = handMadePartition(
            [&](std::vector<media::Entry>& entries) { entries[3].content = media::waveformFile("Wave", 44100, ramp(10), header); });
        OpenedDisk opened = openDisk(description);
        YamahaAxkFile* file = opened.disk->partition(0)->file(0);
        EXPECT_EQ(file->corrupt, c.corrupt);
        EXPECT_EQ(file->asWaveform()->sampleRate(), 44100u);  // corrupt files still load
    }
}

// ---- volume catalogue ----

TEST(VolumeCatalogue, ListsFilesByCategoryAndNameWithLaterDuplicatesWinning) {
    media::Volume volume{"Dup"};
    volume.addWaveform("Same", 44100, ramp(10));
    volume.addWaveform("Same", 22050, ramp(20));
    volume.addSample({"Smp", "Same", "", {}});
    OpenedDisk opened = openDisk(diskWith({volume}));
    YamahaAxkVolume* catalogue = opened.disk->partition(0)->volume(0);
    catalogue->load();
    ASSERT_EQ(catalogue->waveforms.size(), 2u);
    EXPECT_EQ(catalogue->waveformsByName.size(), 1u);
    EXPECT_EQ(catalogue->waveformsByName["Same"], catalogue->waveforms[1]);
    EXPECT_EQ(catalogue->samples.size(), 1u);
    uint64_t expected = 0;
    for (auto* w : catalogue->waveforms) expected += w->dataLength();
    expected += catalogue->samples[0]->dataLength();
    EXPECT_EQ(catalogue->displaySize(), expected);
    EXPECT_TRUE(raises([&] { catalogue->saveBinary("/dev/null", nullptr, nullptr, false); }));
    EXPECT_TRUE(raises([&] { catalogue->dataLength(); }));
}

TEST(VolumeCatalogue, RefusesUnknownCategoriesAndLeavesOutFilesOfTheWrongClass) {
    for (const char* name : {"smpl", "SMPL ", "WAVE"}) {
        media::Volume volume{"Bad"};
        volume.category(name).add("Wave", media::waveformFile("Wave", 44100, ramp(4)));
        OpenedDisk opened = openDisk(diskWith({volume}));
        EXPECT_TRUE(raises([&] { opened.disk->partition(0)->volume(0)->load(); })) << name;
    }
    // A file of another kind than its category's is left out and named.
    media::Volume misplaced{"Bad"};
    misplaced.category("SBNK").add("Wave", media::waveformFile("Wave", 44100, ramp(4)));
    OpenedDisk opened = openDisk(diskWith({misplaced}));
    YamahaAxkVolume& volume = *opened.disk->partition(0)->volume(0);
    EXPECT_EQ(0u, volume.displaySize());
    ASSERT_EQ(1u, volume.unreadableFiles.size());
    EXPECT_EQ("SBNK", volume.unreadableFiles[0].category);
}

// ---- element basics and copies ----

TEST(Elements, FreshDataAndSavedRanges) {
    OpenedDisk opened = openDisk(diskWith({drumsVolume()}));
    YamahaAxkPartition* partition = opened.disk->partition(0);
    YamahaAxkData fresh(partition);
    EXPECT_STREQ(fresh.name(), "???");
    EXPECT_EQ(fresh.kind(), KindData);
    EXPECT_EQ(fresh.fileType(), NoFileType);
    EXPECT_EQ(fresh.index, 0xFFFFFFFFu);

    std::string dir = testsupport::makeTempDir();
    ASSERT_EQ(partition->saveBinary((dir + "/part.bin").c_str(), nullptr, nullptr, false), 0);
    std::string image = testsupport::readFile(opened.path);
    EXPECT_EQ(testsupport::readFile(dir + "/part.bin"), image.substr(partition->start, partition->size));
}

// ---- outlines ----

TEST(Outline, DetailedOutlineOfATwoPartitionDisk) {
    media::Disk description;
    description.partitions.resize(2);
    description.partitions[0].name = "FIRST";
    description.partitions[1].name = "SECOND";
    description.partitions[1].slot = 3;
    media::Volume drums{"Drums"};
    drums.addWaveform("Kick", 44100, ramp(100));
    media::Volume pads{"Pads"};
    pads.addSequence("Song", media::Bytes(40, 1));
    media::addVolumes(description.partitions[0], {drums});
    media::addVolumes(description.partitions[1], {pads});
    OpenedDisk opened = openDisk(description);

    auto line = [&](unsigned indent, const std::string& text) { return std::string(indent, ' ') + text + "\n"; };
    auto hex = [](int64_t index) {
        char text[16];
        snprintf(text, sizeof text, "0x%02lx", (unsigned long)index);
        return std::string(text);
    };
    auto dirLine = [&](const media::PartitionReport& p, const std::string& path, const std::string& name,
                       unsigned children) {
        const media::EntryReport& e = p.entry(path);
        return hex(e.index) + ": '" + name + "' (directory, " + std::to_string(children) + " children, " +
               sizeText(e.length) + ")";
    };
    auto fileLine = [&](const media::PartitionReport& p, const std::string& path, const std::string& name) {
        const media::EntryReport& e = p.entry(path);
        return hex(e.index) + ": '" + name + "' (file, " + sizeText(e.length) + ")";
    };
    const media::PartitionReport& first = opened.report.partitions[0];
    const media::PartitionReport& second = opened.report.partitions[1];
    std::string expected =
        "--> Yamaha Ax000 Disk (" + sizeText(uint64_t(opened.report.totalSectors) * 512) + ", 2 Partition(s))\n\n" +
        line(5, "-> 'FIRST' (" + sizeText(first.size) + ", 3 Directory(ies), 1 File(s))") +
        line(10, "-> " + dirLine(first, "ROOT", "<ROOT>", 1)) +
        line(15, "-> " + dirLine(first, "Drums", "Drums", 1)) +
        line(20, "-> " + dirLine(first, "Drums/SMPL", "SMPL", 1)) +
        line(25, "-> " + fileLine(first, "Drums/SMPL/Kick", "Kick")) + "\n" +
        line(5, "-> 'SECOND' (" + sizeText(second.size) + ", 3 Directory(ies), 1 File(s))") +
        line(10, "-> " + dirLine(second, "ROOT", "<ROOT>", 1)) +
        line(15, "-> " + dirLine(second, "Pads", "Pads", 1)) +
        line(20, "-> " + dirLine(second, "Pads/SEQU", "SEQU", 1)) +
        line(25, "-> " + fileLine(second, "Pads/SEQU/Song", "Song")) + "\n";

    std::string dir = testsupport::makeTempDir();
    FILE* out = fopen((dir + "/outline").c_str(), "w");
    opened.disk->print(out, true, 0);
    fclose(out);
    EXPECT_EQ(testsupport::readFile(dir + "/outline"), expected);
}
