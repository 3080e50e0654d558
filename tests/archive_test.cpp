// SPDX-License-Identifier: MIT
// Volume archives (".a3k"): marker check, entry table scan, information text, catalogue of
// typed files, and archives that are damaged or unusual.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/tovra_volume.h"
#include "content/program.h"
#include "content/sample.h"
#include "content/samplebank.h"
#include "content/sequence.h"
#include "content/waveform.h"
#include "image/disk_image.h"
#include "image/size_text.h"
#include "image/unexpected_error.h"
#include "tests/failing_disk_image.h"
#include "tests/media/testmedia.h"
#include "tests/test_support.h"

using namespace zeth;
namespace media = testmedia;

using testsupport::raises;

namespace {

const char* const InfoText = "Archived for a test\r\n";

std::vector<int16_t> ramp(size_t frames, int step = 37) {
    std::vector<int16_t> out(frames);
    for (size_t i = 0; i < frames; ++i) out[i] = int16_t(i * step);
    return out;
}

std::string writeBytes(const media::Bytes& bytes) {
    std::string path = testsupport::makeTempDir() + "/volume.a3k";
    testsupport::writeFile(path, std::string(bytes.begin(), bytes.end()));
    return path;
}

// An archive volume opened on the given bytes.
std::unique_ptr<YamahaAxkTovraVolume> openBytes(const media::Bytes& bytes) {
    auto volume = std::make_unique<YamahaAxkTovraVolume>();
    EXPECT_EQ(volume->open(writeBytes(bytes).c_str()), 0);
    return volume;
}

std::unique_ptr<YamahaAxkTovraVolume> openArchive(const media::Archive& archive, media::ArchiveReport* report = nullptr) {
    return openBytes(media::buildArchive(archive, report));
}

// Every kind of file: two waveforms, a mono and a stereo sample, a samplebank, a program, a
// sequence.
media::Volume fullVolume(const std::string& name = "Keys") {
    media::Volume volume{name};
    volume.addWaveform("Piano L", 44100, ramp(100));
    volume.addWaveform("Piano R", 22050, ramp(80, -5));
    volume.addSample({"Piano", "Piano L", "Piano R", {}});
    volume.addSample({"Mono", "Piano L", "", {}});
    volume.addSamplebank({"Bank", {"Piano", "Mono"}, {}, {}, {}});
    media::ProgramDesc program;
    program.name = "Prog";
    volume.addProgram(program);
    volume.addSequence("Song", media::Bytes(40, 7));
    return volume;
}

media::Volume threeWaveforms() {
    media::Volume volume{"Drums"};
    volume.addWaveform("Kick", 44100, ramp(50));
    volume.addWaveform("Snare", 32000, ramp(50));
    volume.addWaveform("Hat", 22050, ramp(50));
    return volume;
}

}  // namespace

// ---- opening and the marker ----

TEST(ArchiveOpen, MarkerDecidesValidity) {
    media::Bytes good = media::buildArchive(media::archiveFromVolume(fullVolume(), InfoText));
    EXPECT_TRUE(openBytes(good)->isValid());

    struct Case {
        const char* what;
        media::Bytes bytes;
    };
    media::Bytes wrongMarker = good;
    wrongMarker[21] = 'c';  // "A3kTovraPc"
    media::Disk disk;
    disk.partitions.resize(1);
    disk.partitions[0].name = "PART";
    media::addVolumes(disk.partitions[0], {fullVolume()});
    const Case cases[] = {
        {"text file", media::Bytes({'h', 'e', 'l', 'l', 'o', '\n'})},
        {"empty file", media::Bytes()},
        {"marker cut short", media::Bytes(good.begin(), good.begin() + 20)},
        {"marker one letter off", wrongMarker},
        {"sampler disk image", media::buildDisk(disk)},
    };
    for (const Case& c : cases) {
        auto volume = openBytes(c.bytes);
        EXPECT_FALSE(volume->isValid()) << c.what;
        EXPECT_FALSE(volume->markerFound) << c.what;
        EXPECT_TRUE(raises([&] { volume->load(); })) << c.what;
    }
}

TEST(ArchiveOpen, MissingFileOrNoOpenIsNotValid) {
    YamahaAxkTovraVolume volume;
    EXPECT_FALSE(volume.isValid());
    EXPECT_EQ(volume.source(), nullptr);
    EXPECT_TRUE(raises([&] { volume.load(); }));
    EXPECT_EQ(volume.open("/nonexistent/folder/volume.a3k"), 1);
    EXPECT_FALSE(volume.isValid());
}

// ---- the catalogue ----

TEST(ArchiveLoad, OnlyTheInformationEntry) {
    media::Archive archive = media::archiveFromVolume(media::Volume{"Empty"}, InfoText);
    ASSERT_EQ(archive.records.size(), 1u);
    auto volume = openArchive(archive);
    ASSERT_TRUE(volume->isValid());
    EXPECT_STREQ(volume->infoText(), InfoText);
    EXPECT_STREQ(volume->name(), "");
    EXPECT_TRUE(volume->waveforms.empty());
    EXPECT_TRUE(volume->samples.empty());
    EXPECT_TRUE(volume->samplebanks.empty());
    EXPECT_TRUE(volume->sequences.empty());
    EXPECT_TRUE(volume->programs.empty());
    EXPECT_EQ(volume->displaySize(), 0u);
    EXPECT_TRUE(volume->tableRead);
    ASSERT_EQ(volume->entries.size(), 1u);
    EXPECT_STREQ(volume->entries[0].name, "/A3kFileInfo.txt");
}

TEST(ArchiveLoad, ListsEveryFileTypeAndResolvesSamples) {
    media::Volume description = fullVolume();
    media::ArchiveReport report;
    auto volume = openArchive(media::archiveFromVolume(description, InfoText), &report);
    ASSERT_EQ(volume->load(), 0);
    EXPECT_TRUE(volume->tableRead && volume->infoLoaded && volume->catalogueBuilt && volume->loadState.isLoaded());
    EXPECT_STREQ(volume->name(), "Keys");
    EXPECT_STREQ(volume->infoText(), InfoText);

    ASSERT_EQ(volume->entries.size(), report.records.size());
    for (size_t i = 0; i < report.records.size(); ++i) {
        const ArchiveEntry& entry = volume->entries[i];
        EXPECT_EQ(entry.volume, volume.get());
        EXPECT_EQ(entry.blockOffset, report.records[i].blockOffset) << i;
        EXPECT_EQ(entry.offset, report.records[i].dataOffset) << i;
        EXPECT_EQ(entry.length, report.records[i].length) << i;
        EXPECT_EQ(entry.extentCount, 1u) << i;
        const size_t nameBytes = i == 0 ? 16 : 38;
        std::string written = report.records[i].name.substr(0, nameBytes);
        written.resize(nameBytes, '\0');
        EXPECT_EQ(std::string(entry.name, nameBytes), written) << i;
        EXPECT_EQ(entry.name[nameBytes], '\0') << i;
    }

    ASSERT_EQ(volume->waveforms.size(), 2u);
    ASSERT_EQ(volume->samples.size(), 2u);
    ASSERT_EQ(volume->samplebanks.size(), 1u);
    ASSERT_EQ(volume->programs.size(), 1u);
    ASSERT_EQ(volume->sequences.size(), 1u);
    EXPECT_STREQ(volume->sequences[0]->name(), "Song");
    EXPECT_STREQ(volume->programs[0]->name(), "Prog");
    EXPECT_EQ(volume->samplebanksByName.at("Bank"), volume->samplebanks[0]);

    YamahaAxkWaveform* left = volume->waveformsByName.at("Piano L");
    EXPECT_EQ(left, volume->waveforms[0]);
    EXPECT_EQ(left->sampleRate(), 44100u);
    EXPECT_EQ(left->frameCount(), 100u);
    EXPECT_EQ(int16_t(left->readFrame(99)), int16_t(99 * 37));
    EXPECT_EQ(left->volume, volume.get());
    EXPECT_EQ(left->partition, nullptr);
    EXPECT_EQ(left->entryClass, 2);
    EXPECT_TRUE(left->inTable);
    EXPECT_EQ(left->entryOffset, report.records[1].blockOffset);

    YamahaAxkSample* stereo = volume->samplesByName.at("Piano");
    EXPECT_EQ(stereo->leftWaveform(), left);
    EXPECT_EQ(stereo->rightWaveform(), volume->waveformsByName.at("Piano R"));
    EXPECT_TRUE(volume->samplesByName.at("Mono")->isMono());

    uint64_t total = 0;
    for (size_t i = 1; i < report.records.size(); ++i) total += report.records[i].length;
    EXPECT_EQ(volume->displaySize(), total);
}

TEST(ArchiveLoad, ElementAnswersOfAnArchiveVolume) {
    auto volume = openArchive(media::archiveFromVolume(threeWaveforms(), InfoText));
    EXPECT_EQ(volume->kind(), KindVolume);
    EXPECT_EQ(volume->volumeOrigin(), VolumeFromArchive);
    EXPECT_EQ(volume->hasParent(), 0);
    EXPECT_EQ(volume->directory, nullptr);
    EXPECT_EQ(volume->source(), volume->archive.get());
    EXPECT_TRUE(raises([&] { volume->saveBinary("/dev/null", nullptr, nullptr, false); }));
}

TEST(ArchiveLoad, NameLoadsAndHasAtMostSixteenCharacters) {
    media::Volume description{"ABCDEFGHIJKLMNOPQRSTU"};
    description.addWaveform("Wave", 8000, ramp(4));
    auto volume = openArchive(media::archiveFromVolume(description, InfoText));
    EXPECT_FALSE(volume->loadState.isLoaded());
    EXPECT_STREQ(volume->name(), "ABCDEFGHIJKLMNOP");
    EXPECT_TRUE(volume->loadState.isLoaded());
    EXPECT_EQ(volume->waveforms.size(), 1u);
}

TEST(ArchiveLoad, SameNameTwiceKeepsBothInTheListAndTheLaterInTheMap) {
    media::Volume description{"Dup"};
    description.addWaveform("Kick", 11025, ramp(10));
    description.addWaveform("Kick", 48000, ramp(10));
    auto volume = openArchive(media::archiveFromVolume(description, InfoText));
    volume->load();
    ASSERT_EQ(volume->waveforms.size(), 2u);
    EXPECT_EQ(volume->waveformsByName.size(), 1u);
    EXPECT_EQ(volume->waveformsByName.at("Kick"), volume->waveforms[1]);
    EXPECT_EQ(volume->waveformsByName.at("Kick")->sampleRate(), 48000u);
}

TEST(ArchiveLoad, PrintsTheVolumeOutline) {
    auto volume = openArchive(media::archiveFromVolume(threeWaveforms(), InfoText));
    char* text = nullptr;
    size_t length = 0;
    FILE* stream = open_memstream(&text, &length);
    volume->print(stream, false, 2);
    std::fclose(stream);
    std::string printed(text, length);
    std::free(text);
    char size[32];
    formatSize(volume->displaySize(), size);
    EXPECT_EQ(printed.substr(0, printed.find("       ->")),
              "  --> Volume 'Drums' (" + std::string(size) +
                  ")\n  --> 3 waveform(s), 0 sample(s), 0 samplebank(s), 0 sequence(s), 0 program(s)\n");
    EXPECT_NE(printed.find("       -> Waveform 'Snare', 32000 Hz"), std::string::npos);
}

// ---- damaged archives that raise ----

TEST(ArchiveLoad, DamageThatRaises) {
    struct Case {
        const char* what;
        std::function<void(media::Archive&)> damage;
    };
    const Case cases[] = {
        {"records with different volume names",
         [](media::Archive& a) { a.records[2].name = media::recordName("Other", "SMPL", "Snare"); }},
        {"format word 2", [](media::Archive& a) { a.formatWord = 2; }},
        {"first record not the information entry", [](media::Archive& a) { a.records[0].name = "/A3kFileInfo.TXT"; }},
    };
    for (const Case& c : cases) {
        media::Archive archive = media::archiveFromVolume(threeWaveforms(), InfoText);
        c.damage(archive);
        auto volume = openArchive(archive);
        EXPECT_TRUE(volume->isValid()) << c.what;
        EXPECT_TRUE(raises([&] { volume->load(); })) << c.what;
        EXPECT_FALSE(volume->loadState.isLoaded()) << c.what;
        // Nothing half-built stays listed, and a second attempt fails the same way.
        EXPECT_TRUE(volume->waveforms.empty()) << c.what;
        EXPECT_TRUE(raises([&] { volume->load(); })) << c.what;
        EXPECT_TRUE(volume->waveforms.empty()) << c.what;
    }
}

// An entry whose bytes lie outside the archive, or are no sampler file, costs only itself;
// an information text outside it costs only the text.
TEST(ArchiveLoad, DamagedEntriesCostOnlyThemselves) {
    struct Case {
        const char* what;
        std::function<void(media::Archive&)> damage;
        std::vector<std::string> waveforms;    // read, in order
        std::vector<std::string> unreadable;  // left out
        bool textReadable;
    };
    const Case cases[] = {
        {"information entry beyond the end", [](media::Archive& a) { a.records[0].offset = 0x7FFFFF00u; },
         {"Kick", "Snare", "Hat"}, {}, false},
        {"information entry longer than the archive", [](media::Archive& a) { a.records[0].length = 0x7FFFFFFFu; },
         {"Kick", "Snare", "Hat"}, {}, false},
        {"stored file beyond the end", [](media::Archive& a) { a.records[2].offset = 0x7FFFFF00u; },
         {"Kick", "Hat"}, {"Snare"}, true},
        {"stored file longer than the archive", [](media::Archive& a) { a.records[3].length = 0x7FFFFFFFu; },
         {"Kick", "Snare"}, {"Hat"}, true},
        {"stored file that is not a sampler file", [](media::Archive& a) { a.records[1].content = media::Bytes(600, 'x'); },
         {"Snare", "Hat"}, {"Kick"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        media::Archive archive = media::archiveFromVolume(threeWaveforms(), InfoText);
        c.damage(archive);
        auto volume = openArchive(archive);
        ASSERT_FALSE(raises([&] { volume->load(); }));
        std::vector<std::string> read, unreadable;
        for (YamahaAxkWaveform* waveform : volume->waveforms) read.push_back(waveform->name());
        for (const UnreadableFile& file : volume->unreadableFiles) {
            EXPECT_EQ("SMPL", file.category);
            unreadable.push_back(file.name);
        }
        EXPECT_EQ(c.waveforms, read);
        EXPECT_EQ(c.unreadable, unreadable);
        EXPECT_EQ(!c.textReadable, volume->infoTextUnreadable);
        EXPECT_EQ(c.textReadable ? std::string(InfoText) : std::string(), volume->infoText());
    }
}

TEST(ArchiveLoad, FormatWordOtherThanOneReadsNoEntry) {
    media::Archive archive = media::archiveFromVolume(threeWaveforms(), InfoText);
    archive.formatWord = 2;
    auto volume = openArchive(archive);
    EXPECT_EQ(volume->readTable(), 1);
    EXPECT_TRUE(volume->entries.empty());
    EXPECT_FALSE(volume->tableRead);
    EXPECT_TRUE(raises([&] { volume->infoText(); }));
}

// ---- the entry table scan ----

TEST(ArchiveTable, BlockOffItsPlaceEndsTheTableAndKeepsTheRecordsBefore) {
    for (uint32_t nameField : {255u, 257u, 200u, 300u}) {
        media::Archive archive = media::archiveFromVolume(threeWaveforms(), InfoText);
        archive.records[2].nameFieldSize = nameField;
        auto volume = openArchive(archive);
        EXPECT_EQ(volume->readTable(), 1) << nameField;
        EXPECT_EQ(volume->entries.size(), 2u) << nameField;
        EXPECT_FALSE(volume->tableRead) << nameField;
        // Read again (as a later load does), the table is not appended to.
        EXPECT_EQ(volume->readTable(), 1) << nameField;
        EXPECT_EQ(volume->entries.size(), 2u) << nameField;
        EXPECT_EQ(volume->load(), 0) << nameField;
        ASSERT_EQ(volume->waveforms.size(), 1u) << nameField;
        EXPECT_STREQ(volume->waveforms[0]->name(), "Kick") << nameField;
    }
}

TEST(ArchiveTable, CountBeyondTheRecordsKeepsTheRecordsFound) {
    media::Archive archive = media::archiveFromVolume(threeWaveforms(), InfoText);
    archive.count = 9;
    auto volume = openArchive(archive);
    EXPECT_EQ(volume->readTable(), 1);
    EXPECT_EQ(volume->entries.size(), 4u);
    volume->load();
    EXPECT_EQ(volume->waveforms.size(), 3u);
}

TEST(ArchiveTable, CountBelowTheRecordsStopsAtTheCount) {
    media::Archive archive = media::archiveFromVolume(threeWaveforms(), InfoText);
    archive.count = 2;
    auto volume = openArchive(archive);
    EXPECT_EQ(volume->readTable(), 0);
    EXPECT_EQ(volume->entries.size(), 2u);
    volume->load();
    ASSERT_EQ(volume->waveforms.size(), 1u);
    EXPECT_STREQ(volume->waveforms[0]->name(), "Kick");
}

// The five closing bytes of a fixed block (01 00 00 00 00) inside the stored files, after the
// last record, do not end or extend a valid table: the scan stops at the header's count.
TEST(ArchiveTable, BlockPatternInStoredBytesAfterTheLastRecord) {
    media::Volume description{"Song"};
    description.addSequence("Seq", media::Bytes(400, 0x11));
    std::vector<int16_t> frames = ramp(300);
    frames[100] = 0x0100;  // big-endian 01 00, then 00 00 00 00
    frames[101] = 0;
    frames[102] = 0;
    description.addWaveform("Wave", 44100, frames);
    media::Archive archive = media::archiveFromVolume(description, "short info");
    media::ArchiveReport report;
    media::Bytes bytes = media::buildArchive(archive, &report);
    const uint64_t tableEnd = report.records.back().blockOffset + 15;

    // Exactly where a next record's block would end: 256 bytes after the last one.
    media::Bytes at256 = bytes;
    const uint64_t marker = tableEnd + 256 + 10;
    ASSERT_LT(report.records[1].dataOffset + 66, marker);  // inside the sequence's body
    ASSERT_LT(marker + 5, report.records[1].dataOffset + report.records[1].length);
    std::memcpy(at256.data() + marker, "\x01\x00\x00\x00\x00", 5);

    for (const media::Bytes* variant : {&at256, &bytes}) {
        auto volume = openBytes(*variant);
        EXPECT_EQ(volume->readTable(), 0);
        EXPECT_TRUE(volume->tableRead);
        EXPECT_EQ(volume->archive->getSwapBytes(), 1);
        EXPECT_EQ(volume->entries.size(), 3u);
        ASSERT_EQ(volume->load(), 0);
        EXPECT_EQ(volume->sequences.size(), 1u);
        ASSERT_EQ(volume->waveforms.size(), 1u);
        EXPECT_EQ(int16_t(volume->waveforms[0]->readFrame(100)), 0x0100);
    }
}

TEST(ArchiveTable, ExtentCountAboveFourIsReadAsTheOneStoredRun) {
    for (uint16_t count : {uint16_t(0), uint16_t(4), uint16_t(5), uint16_t(300), uint16_t(0xFFFF)}) {
        media::Archive archive = media::archiveFromVolume(threeWaveforms(), InfoText);
        archive.records[2].extentCount = count;
        auto volume = openArchive(archive);
        ASSERT_EQ(volume->load(), 0) << count;
        EXPECT_EQ(volume->entries[2].extentCount, count);
        YamahaAxkWaveform* snare = volume->waveformsByName.at("Snare");
        ASSERT_EQ(snare->image->extents.size(), 1u) << count;
        EXPECT_EQ(snare->sampleRate(), 32000u) << count;
        EXPECT_EQ(snare->frameCount(), 50u) << count;
        EXPECT_EQ(int16_t(snare->readFrame(49)), int16_t(49 * 37)) << count;
    }
}

// The table scan reads in chunks; it finds what a scan of one byte at a time finds. The
// reference below is that byte-at-a-time scan (window of 15 bytes, fixed block 256 bytes
// after the previous, the next 38 bytes are the next name), stopping at the header's count.
namespace {

struct ScanResult {
    int result = 0;
    std::vector<std::vector<uint32_t>> fields;  // block offset, extent count, offset, length
};

uint32_t le(const media::Bytes& b, size_t at, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | (at + i < b.size() ? b[at + i] : 0);
    return value;
}

ScanResult byteWiseScan(const media::Bytes& b) {
    ScanResult scan;
    const uint64_t tableOffset = le(b, 4, 4), count = le(b, 8, 4);
    uint8_t window[15] = {};
    uint64_t position = tableOffset, previous = tableOffset;
    while (position < b.size()) {
        std::memmove(window, window + 1, 14);
        window[14] = b[position++];
        if (!(window[10] == 1 && window[11] == 0 && window[12] == 0 && window[13] == 0 && window[14] == 0)) continue;
        const uint64_t blockStart = position - 15;
        if (blockStart - previous < 256) continue;  // inside the record itself
        if (blockStart - previous != 256) {
            scan.result = 1;
            return scan;
        }
        previous = position;
        scan.fields.push_back({uint32_t(blockStart), uint32_t(window[0] | window[1] << 8),
                               le(b, blockStart + 2, 4), le(b, blockStart + 6, 4)});
        if (scan.fields.size() == count) break;
        position = std::min<uint64_t>(position + 38, b.size());
        std::memset(window, 0, sizeof window);
    }
    scan.result = scan.fields.size() == count ? 0 : 1;
    return scan;
}

}  // namespace

TEST(ArchiveTable, ChunkedScanFindsWhatAByteWiseScanFinds) {
    std::vector<media::Archive> archives;
    archives.push_back(media::archiveFromVolume(fullVolume(), InfoText));
    for (uint32_t nameField : {255u, 257u, 100u}) {
        archives.push_back(media::archiveFromVolume(fullVolume(), InfoText));
        archives.back().records[3].nameFieldSize = nameField;
    }
    for (uint32_t count : {0u, 3u, 40u}) {
        archives.push_back(media::archiveFromVolume(fullVolume(), InfoText));
        archives.back().count = count;
    }
    // A long waveform full of block patterns, read on through when the count is too high.
    media::Volume patterned{"Pat"};
    std::vector<int16_t> frames(70000, 0);
    for (size_t i = 0; i < frames.size(); i += 1000 + i % 7) frames[i] = 0x0100;
    patterned.addWaveform("Pattern", 8000, frames);
    archives.push_back(media::archiveFromVolume(patterned, InfoText));
    archives.push_back(media::archiveFromVolume(patterned, InfoText));
    archives.back().count = 5;
    // Many records, so that the table crosses the scan's chunk size.
    media::Volume many{"Many"};
    for (int i = 0; i < 400; ++i) many.addSequence("S" + std::to_string(i), media::Bytes(8, 1));
    archives.push_back(media::archiveFromVolume(many, InfoText));

    for (size_t i = 0; i < archives.size(); ++i) {
        media::Bytes bytes = media::buildArchive(archives[i]);
        ScanResult expected = byteWiseScan(bytes);
        auto volume = openBytes(bytes);
        EXPECT_EQ(volume->readTable(), expected.result) << "archive " << i;
        ASSERT_EQ(volume->entries.size(), expected.fields.size()) << "archive " << i;
        for (size_t k = 0; k < expected.fields.size(); ++k) {
            const ArchiveEntry& entry = volume->entries[k];
            EXPECT_EQ((std::vector<uint32_t>{entry.blockOffset, entry.extentCount, entry.offset, entry.length}),
                      expected.fields[k])
                << "archive " << i << " record " << k;
        }
    }
}

// A record with one extent whose stored file starts at a multiple of 16 MiB holds the five
// closing bytes early, inside its own fixed block (01 00 | 00 00 00 01 ...); the table goes on.
TEST(ArchiveTable, StoredOffsetOnA16MiBBoundaryDoesNotEndTheTable) {
    media::Archive archive = media::archiveFromVolume(threeWaveforms(), InfoText);
    const uint64_t tableEnd = archive.tableOffset + 271 * archive.records.size();
    archive.records[0].content = media::Content::zeros((16u << 20) - tableEnd);  // the information text
    media::ArchiveReport report;
    std::string path = testsupport::makeTempDir() + "/aligned.a3k";
    report = media::writeArchive(archive, path);
    ASSERT_EQ(report.records[1].dataOffset, 16u << 20);
    YamahaAxkTovraVolume volume;
    ASSERT_EQ(volume.open(path.c_str()), 0);
    EXPECT_EQ(volume.readTable(), 0);
    EXPECT_EQ(volume.entries.size(), 4u);
    volume.load();
    EXPECT_EQ(volume.waveforms.size(), 3u);
}

// ---- reopening ----

TEST(ArchiveOpen, OpeningAnotherArchiveReplacesEverything) {
    auto volume = openArchive(media::archiveFromVolume(fullVolume("First"), InfoText));
    ASSERT_STREQ(volume->name(), "First");
    ASSERT_EQ(volume->waveforms.size(), 2u);

    std::string second = writeBytes(media::buildArchive(media::archiveFromVolume(threeWaveforms(), "second")));
    ASSERT_EQ(volume->open(second.c_str()), 0);
    EXPECT_FALSE(volume->loadState.isLoaded());
    EXPECT_TRUE(volume->waveforms.empty());
    EXPECT_STREQ(volume->name(), "Drums");
    EXPECT_STREQ(volume->infoText(), "second");
    ASSERT_EQ(volume->waveforms.size(), 3u);
    EXPECT_EQ(volume->waveformsByName.at("Hat")->sampleRate(), 22050u);
}

// A bad sector under a stored waveform: holding it costs the bytes of that 2048-byte block of
// the archive only, and the volume names the block through its source.
TEST(ArchiveVolume, AnUnreadableBlockIsNamedThroughTheVolumesSource) {
    media::Volume description{"Keys"};
    const std::vector<int16_t> frames = ramp(20000);
    description.addWaveform("Long", 44100, frames);
    media::ArchiveReport report;
    const std::string path = writeBytes(media::buildArchive(media::archiveFromVolume(description, InfoText), &report));
    ASSERT_EQ(report.records.size(), 2u);
    const uint64_t dataStart = report.records[1].dataOffset + 512;  // the waveform's data after its header

    YamahaAxkTovraVolume volume;
    ASSERT_EQ(volume.open(path.c_str()), 0);
    auto medium = std::make_unique<testsupport::FailingDiskImage>();  // the same file, with a bad sector
    testsupport::FailingDiskImage& failing = *medium;
    ASSERT_EQ(medium->openFile(path.c_str()), 0);
    medium->setSwapBytes(1);
    volume.archive = std::move(medium);
    volume.load();
    YamahaAxkWaveform* wave = volume.waveformsByName.at("Long");
    const uint64_t bad = dataStart + 20001;
    failing.failing = {{bad, 1}};
    const std::shared_ptr<const HeldBytes> held = wave->holdData();

    const uint64_t block = bad / 2048 * 2048;
    EXPECT_EQ(volume.source()->unreadableRanges(), (std::vector<ByteRange>{{block, 2048}}));
    EXPECT_EQ(volume.source()->unreadableBytes(), 2048u);
    for (uint32_t i = 0; i < wave->dataSize(); ++i) {
        const bool lost = dataStart + i >= block && dataStart + i < block + 2048;
        const uint16_t frame = uint16_t(frames[i / 2]);
        if (held->data()[i] != (lost ? 0 : uint8_t(i % 2 == 0 ? frame >> 8 : frame))) {
            ADD_FAILURE() << "data byte " << i;
            break;
        }
    }
}
