// SPDX-License-Identifier: MIT
// Putting items into the volumes of a new medium: names, copies of a medium's objects with
// everything they name, and manifests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include "browse/new_medium_draft.h"
#include "browse/opened_medium.h"
#include "browse/output_guard.h"
#include "tests/media/floppy_builder.h"
#include "tests/media/testmedia.h"
#include "tests/test_support.h"
#include "writer/object_copy.h"
#include "writer/volume_assembly.h"

using namespace zeth;

namespace {

std::vector<uint8_t> contentBytes(const NewFileContent& content) {
    std::vector<uint8_t> bytes(content.size());
    if (!bytes.empty()) content.copy(0, bytes.data(), bytes.size());
    return bytes;
}

std::string textAt(const std::vector<uint8_t>& bytes, size_t offset, size_t length = SamplerNameLength) {
    if (offset + length > bytes.size()) return "<beyond the file>";
    return std::string(bytes.begin() + long(offset), bytes.begin() + long(offset + length));
}

// A small file of `kind` whose header holds `name` at 0x32, as long as a sample so that the names
// it holds of others fit.
// A sample also holds the name of its waveform at 120.
std::shared_ptr<const NewFileContent> namedFile(const std::string& name, size_t size = 400) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + 3);
    const std::string padded = paddedName(name);
    std::copy(padded.begin(), padded.end(), bytes.begin() + FileNameAt);
    std::copy(padded.begin(), padded.end(), bytes.begin() + SampleLeftNameAt);
    return std::make_shared<BytesContent>(std::move(bytes));
}

// A mono sound as an item: its waveform, then its sample naming it at 120.
NewItem soundItem(const std::string& name, const std::string& identity = "") {
    NewItem item;
    item.files.push_back({SamplerFileKind::Waveform, name, namedFile(name), {}, identity.empty() ? "" : identity + "/w"});
    item.files.push_back({SamplerFileKind::Sample, name, namedFile(name), {{SampleLeftNameAt, 0}},
                          identity.empty() ? "" : identity + "/s"});
    return item;
}

const NewFile* fileNamed(const NewVolume& volume, SamplerFileKind kind, const std::string& name) {
    for (const NewFile& file : volume.files)
        if (file.kind == kind && file.name == name) return &file;
    return nullptr;
}

TEST(SamplerNames, AreCutToSixteenPrintableAsciiCharacters) {
    struct Case {
        const char* given;
        const char* expected;
    } cases[] = {
        {"Grand Piano", "Grand Piano"},
        {"A very long sample name", "A very long samp"},
        {"Sixteen chars ok", "Sixteen chars ok"},
        {"Caf\xc3\xa9 Cr\xc3\xa8me", "Cafe Creme"},             // UTF-8 letters with marks
        {"Stra\xc3\x9f" "e \xc3\x86ON", "Strase AON"},          // sharp s, ligature
        {"\xe6\x97\xa5\xe6\x9c\xac Koto", "__ Koto"},           // letters with no plain form
        {"Pad\x01\x7f" "x", "Pad__x"},                          // control bytes
        {"\xe9t\xe9 \xff\x80", "ete y_"},                       // not UTF-8: Latin-1 byte by byte
        {"Pad   ", "Pad"},                                      // trailing spaces are padding
        {"Long name ending    here", "Long name ending"},       // cut, then padding dropped
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(samplerNameOf(c.given), c.expected);
    }
}

TEST(SamplerNames, RepeatsAreNumberedRightAlignedInSixteenCharacters) {
    struct Case {
        const char* name;
        unsigned number;
        const char* expected;
    } cases[] = {
        {"SINE", 1, "SINE           1"},
        {"New Volume", 12, "New Volume    12"},
        {"ABCDEFGHIJKLMNOP", 1, "ABCDEFGHIJKLMNO1"},
        {"ABCDEFGHIJKLMNOP", 123, "ABCDEFGHIJKLM123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.number));
        EXPECT_EQ(numberedName(c.name, c.number), c.expected);
    }
    EXPECT_EQ(programFileName(7), "007");
}

TEST(VolumeAssembly, GivesEveryFileADistinctNameAndSaysSo) {
    struct Case {
        std::vector<std::string> names;  // one sound item each
        std::vector<std::string> placed;
        size_t notes;
    } cases[] = {
        {{"SINE", "SINE", "SINE"}, {"SINE", "SINE           1", "SINE           2"}, 4},
        {{"SINE", "SINE  "}, {"SINE", "SINE           1"}, 2},
        {{"A very long sample name", "A very long sample too"}, {"A very long samp", "A very long sam1"}, 4},
        {{"Kick", "Snare"}, {"Kick", "Snare"}, 0},
        {{"Pad           -L", "Pad           -L"}, {"Pad           -L", "Pad          1-L"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.front() + " and more");
        VolumeAssembly assembly("Drums");
        std::vector<std::string> notes;
        for (const std::string& name : c.names) assembly.add(soundItem(name), notes);
        const NewVolume& volume = assembly.volume();
        ASSERT_EQ(volume.files.size(), 2 * c.names.size());
        for (size_t i = 0; i < c.placed.size(); ++i) {
            SCOPED_TRACE(c.placed[i]);
            const NewFile& waveform = volume.files[2 * i];
            const NewFile& sample = volume.files[2 * i + 1];
            EXPECT_EQ(waveform.name, c.placed[i]);
            EXPECT_EQ(sample.name, c.placed[i]);
            // The renamed files say their new name, and the sample names its waveform by it.
            EXPECT_EQ(textAt(contentBytes(*waveform.content), FileNameAt), paddedName(c.placed[i]));
            EXPECT_EQ(textAt(contentBytes(*sample.content), FileNameAt), paddedName(c.placed[i]));
            EXPECT_EQ(textAt(contentBytes(*sample.content), SampleLeftNameAt), paddedName(c.placed[i]));
        }
        EXPECT_EQ(notes.size(), c.notes);
    }
}

TEST(VolumeAssembly, NotesSayWhatWasRenamedAndWhy) {
    VolumeAssembly assembly("Soft Pads");
    std::vector<std::string> notes;
    NewItem first = soundItem("Warm Pad");
    first.files.pop_back();
    assembly.add(first, notes);
    NewItem second = soundItem("Warm Pad");
    second.files.pop_back();
    assembly.add(second, notes);
    NewItem third = soundItem("Caf\xc3\xa9 Strings that go on and on");
    third.files.pop_back();
    assembly.add(third, notes);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], "Waveform 'Warm Pad' in volume 'Soft Pads' is named 'Warm Pad       1': the volume holds "
                        "another waveform of that name.");
    EXPECT_EQ(notes[1], "Waveform 'Caf\xc3\xa9 Strings that go on and on' in volume 'Soft Pads' is named 'Cafe "
                        "Strings tha': the sampler holds 16 characters of a name; the sampler shows only printable "
                        "ASCII characters.");
}

TEST(VolumeAssembly, AFileNotRenamedKeepsItsBytesExactly) {
    VolumeAssembly assembly("Drums");
    std::vector<std::string> notes;
    const NewItem item = soundItem("Kick");
    assembly.add(item, notes);
    ASSERT_EQ(assembly.volume().files.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(assembly.volume().files[i].content, item.files[i].content) << "the very same content, unwrapped";
    }
    // A renamed file differs from its source in its name fields alone.
    assembly.add(soundItem("Kick"), notes);
    const std::vector<uint8_t> original = contentBytes(*item.files[1].content);
    const std::vector<uint8_t> renamed = contentBytes(*assembly.volume().files[3].content);
    ASSERT_EQ(renamed.size(), original.size());
    for (size_t at = 0; at < original.size(); ++at) {
        const bool nameField = (at >= FileNameAt && at < FileNameAt + 16) ||
                               (at >= SampleLeftNameAt && at < SampleLeftNameAt + 16);
        if (!nameField) {
            ASSERT_EQ(renamed[at], original[at]) << "byte " << at;
        }
    }
}

TEST(VolumeAssembly, PatchedBytesAreTheSameWhateverStretchIsAskedFor) {
    VolumeAssembly assembly("Drums");
    std::vector<std::string> notes;
    assembly.add(soundItem("Kick"), notes);
    assembly.add(soundItem("Kick"), notes);
    const NewFileContent& content = *assembly.volume().files[3].content;
    const std::vector<uint8_t> whole = contentBytes(content);
    for (uint64_t start : {0u, 49u, 50u, 57u, 65u, 66u, 119u, 130u, 136u, 399u}) {
        for (size_t count : {1u, 3u, 17u, 100u}) {
            if (start + count > whole.size()) continue;
            SCOPED_TRACE(std::to_string(start) + "+" + std::to_string(count));
            std::vector<uint8_t> part(count);
            content.copy(start, part.data(), count);
            EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + long(start)));
        }
    }
}

TEST(VolumeAssembly, ProgramsAreNamedByTheirNumberInTheVolume) {
    VolumeAssembly assembly("Keys");
    std::vector<std::string> notes;
    for (const char* name : {"Piano", "001", "Organ"}) {
        NewItem item;
        item.files.push_back({SamplerFileKind::Program, name, namedFile(name, 736), {}, ""});
        assembly.add(item, notes);
    }
    const std::vector<std::string> expected = {"001", "002", "003"};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(assembly.volume().files[i].name, expected[i]);
        EXPECT_EQ(textAt(contentBytes(*assembly.volume().files[i].content), FileNameAt), paddedName(expected[i]));
    }
    EXPECT_TRUE(notes.empty()) << "the program's own name, which the sampler shows, is unchanged";
}

TEST(VolumeAssembly, OneObjectCopiedTwiceIsOneFileOfTheVolume) {
    VolumeAssembly assembly("Drums");
    std::vector<std::string> notes;
    assembly.add(soundItem("Kick", "disk#1@100"), notes);
    // The same sample again, and another sample of the same waveform.
    assembly.add(soundItem("Kick", "disk#1@100"), notes);
    NewItem other = soundItem("Kick", "disk#1@100");
    other.files[1] = {SamplerFileKind::Sample, "Kick soft", namedFile("Kick soft"), {{SampleLeftNameAt, 0}},
                      "disk#1@200/s"};
    assembly.add(other, notes);
    const NewVolume& volume = assembly.volume();
    ASSERT_EQ(volume.files.size(), 3u);
    EXPECT_NE(fileNamed(volume, SamplerFileKind::Waveform, "Kick"), nullptr);
    EXPECT_NE(fileNamed(volume, SamplerFileKind::Sample, "Kick soft"), nullptr);
    EXPECT_TRUE(notes.empty());
}

TEST(VolumeAssembly, ASharedWaveformRenamedOnceIsNamedSoByEverySampleOfIt) {
    VolumeAssembly assembly("Drums");
    std::vector<std::string> notes;
    assembly.add(soundItem("Kick"), notes);  // a waveform "Kick" of another source
    NewItem copied = soundItem("Kick", "disk#1@100");
    assembly.add(copied, notes);
    NewItem again = soundItem("Kick", "disk#1@100");
    again.files[1] = {SamplerFileKind::Sample, "Kick soft", namedFile("Kick soft"), {{SampleLeftNameAt, 0}},
                      "disk#1@200/s"};
    assembly.add(again, notes);
    const NewFile* soft = fileNamed(assembly.volume(), SamplerFileKind::Sample, "Kick soft");
    ASSERT_NE(soft, nullptr);
    EXPECT_EQ(textAt(contentBytes(*soft->content), SampleLeftNameAt), "Kick           1");
}

// ---- copies of a medium's objects ----

std::vector<int16_t> ramp(size_t frames, int step) {
    std::vector<int16_t> made(frames);
    for (size_t i = 0; i < frames; ++i) made[i] = int16_t(int(i) * step - 3000);
    return made;
}

// A disk of one volume "Keys": a stereo sample "Pad" (waveforms "Pad L", "Pad R"), a mono
// sample "Bell" (waveform "Bell"), a samplebank "Layer" of both, a program "Keys 1" playing the
// samplebank and the sample "Bell", another sample "Lone" (waveform "Lone") and a sequence.
struct KeysDisk {
    std::string path;
    testmedia::Volume volume{"Keys"};
    std::map<std::string, std::vector<uint8_t>> bytes;  // by folder and name: "SMPL/Pad L"

    explicit KeysDisk(const std::string& folder, testmedia::NamePadding padding = testmedia::NamePadding::Spaces,
                      const std::string& name = "keys.bin") {
        volume.namePadding = padding;
        volume.addWaveform("Pad L", 44100, ramp(300, 5));
        volume.addWaveform("Pad R", 44100, ramp(300, -5));
        volume.addWaveform("Bell", 32000, ramp(120, 11));
        volume.addWaveform("Lone", 22050, ramp(50, 2));
        volume.addSample(testmedia::stereoSample("Pad", "Pad L", "Pad R"));
        volume.addSample(testmedia::monoSample("Bell", "Bell", 32000));
        volume.addSample(testmedia::monoSample("Lone", "Lone", 22050));
        volume.addSamplebank({"Layer", {"Pad", "Bell"}});
        testmedia::ProgramDesc program;
        program.name = "001";
        program.programName = "Keys 1";
        program.assignments = {{"Layer", 17}, {"Bell", 16}};
        volume.addProgram(program);
        volume.addSequence("Song", testmedia::Bytes(40, 9));
        path = folder + "/" + name;
        testmedia::writeOneVolumeDisk(volume, path, "KEYS");
        for (const testmedia::Category& category : volume.categories)
            for (const testmedia::VolumeFile& file : category.files)
                bytes[category.name + "/" + file.name] = file.content.toBytes();
    }
};

Outcome<NewItem> copyOf(const std::string& medium, const std::string& path) {
    DraftItem item;
    item.source = DraftItemSource::Copy;
    item.file = medium;
    item.path = path;
    const BrowseResult loaded = loadDraftItem(item);
    if (!loaded.ok()) return loaded;
    return Outcome<NewItem>(item.content);
}

std::string folderAndName(const ItemFile& file) { return std::string(categoryFolderOf(file.kind)) + "/" + file.name; }

class ObjectCopy : public ::testing::Test {
protected:
    std::string folder = testsupport::makeTempDir();
    KeysDisk disk{folder};
};

TEST_F(ObjectCopy, BringsEverythingTheObjectNamesByteForByte) {
    struct Case {
        const char* path;
        std::vector<std::string> files;  // in item order: every named file before the one naming it
    } cases[] = {
        {"KEYS/Keys/Waveforms/Bell", {"SMPL/Bell"}},
        {"KEYS/Keys/Samples/Pad", {"SMPL/Pad L", "SMPL/Pad R", "SBNK/Pad"}},
        {"KEYS/Keys/Samplebanks/Layer", {"SMPL/Pad L", "SMPL/Pad R", "SBNK/Pad", "SMPL/Bell", "SBNK/Bell", "SBAC/Layer"}},
        {"KEYS/Keys/Programs/Keys 1",
         {"SMPL/Pad L", "SMPL/Pad R", "SBNK/Pad", "SMPL/Bell", "SBNK/Bell", "SBAC/Layer", "PROG/001"}},
        {"KEYS/Keys/Sequences/Song", {"SEQU/Song"}},
        {"KEYS/Keys",
         {"SMPL/Pad L", "SMPL/Pad R", "SMPL/Bell", "SMPL/Lone", "SBNK/Pad", "SBNK/Bell", "SBNK/Lone", "SBAC/Layer",
          "SEQU/Song", "PROG/001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Outcome<NewItem> copy = copyOf(disk.path, c.path);
        ASSERT_TRUE(copy.ok()) << copy.message;
        std::vector<std::string> files;
        for (const ItemFile& file : copy.value.files) files.push_back(folderAndName(file));
        EXPECT_EQ(files, c.files);
        for (const ItemFile& file : copy.value.files) {
            SCOPED_TRACE(folderAndName(file));
            EXPECT_EQ(contentBytes(*file.content), disk.bytes.at(folderAndName(file)));
            EXPECT_FALSE(file.identity.empty());
        }
    }
}

TEST_F(ObjectCopy, SaysWhereEachFileNamesTheOthers) {
    Outcome<NewItem> copy = copyOf(disk.path, "KEYS/Keys/Programs/Keys 1");
    ASSERT_TRUE(copy.ok()) << copy.message;
    const std::vector<ItemFile>& files = copy.value.files;
    ASSERT_EQ(files.size(), 7u);
    const auto references = [&](size_t i) {
        std::vector<std::pair<uint32_t, std::string>> named;
        for (const NameReference& reference : files[i].references)
            named.emplace_back(reference.offset, folderAndName(files.at(reference.target)));
        return named;
    };
    using Named = std::vector<std::pair<uint32_t, std::string>>;
    EXPECT_EQ(references(2), (Named{{120, "SMPL/Pad L"}, {136, "SMPL/Pad R"}}));
    EXPECT_EQ(references(4), (Named{{120, "SMPL/Bell"}}));
    EXPECT_EQ(references(5), (Named{{332, "SBNK/Pad"}, {352, "SBNK/Bell"}}));
    EXPECT_EQ(references(6), (Named{{288, "SBAC/Layer"}, {344, "SBNK/Bell"}}));
    // Each offset holds the name it says it holds.
    for (size_t i = 0; i < files.size(); ++i)
        for (const NameReference& reference : files[i].references) {
            SCOPED_TRACE(folderAndName(files[i]) + " at " + std::to_string(reference.offset));
            EXPECT_EQ(textAt(contentBytes(*files[i].content), reference.offset), paddedName(files[reference.target].name));
        }
}

TEST_F(ObjectCopy, TheSameWaveformCopiedTwiceIsOneFileInAVolumeAndOneInEach) {
    Outcome<NewItem> bell = copyOf(disk.path, "KEYS/Keys/Waveforms/Bell");
    Outcome<NewItem> bellSample = copyOf(disk.path, "KEYS/Keys/Samples/Bell");
    ASSERT_TRUE(bell.ok() && bellSample.ok());
    NewMediumDraft draft;
    DraftItem first, second;
    first.content = bell.value;
    second.content = bellSample.value;
    draft.partitions.push_back({"ONE", std::nullopt, {{"Both", {first, second}}, {"Other", {second}}}});
    std::vector<std::string> notes;
    const NewDisk made = diskOf(draft, notes);
    ASSERT_EQ(made.partitions.at(0).volumes.size(), 2u);
    const NewVolume& both = made.partitions[0].volumes[0];
    const NewVolume& other = made.partitions[0].volumes[1];
    ASSERT_EQ(both.files.size(), 2u) << "the waveform once, then the sample";
    EXPECT_EQ(both.files[0].name, "Bell");
    EXPECT_EQ(both.files[1].name, "Bell");
    ASSERT_EQ(other.files.size(), 2u) << "the other volume holds its own copy of the waveform";
    EXPECT_EQ(other.files[0].kind, SamplerFileKind::Waveform);
    EXPECT_TRUE(notes.empty());
}

TEST_F(ObjectCopy, ADamagedOrMissingObjectIsASentenceNamingIt) {
    testmedia::Volume broken("Broken");
    broken.namePadding = testmedia::NamePadding::Spaces;
    broken.addWaveform("Here", 44100, ramp(40, 3));
    broken.addSample(testmedia::monoSample("Orphan", "Gone"));
    broken.addSample(testmedia::monoSample("Fine", "Here"));
    broken.addSamplebank({"Bank", {"Fine", "Orphan"}});
    testmedia::ProgramDesc program;
    program.name = "001";
    program.programName = "Prog";
    program.assignments = {{"Fine", 16}, {"Nobody", 16}};
    broken.addProgram(program);
    const std::string path = folder + "/broken.bin";
    testmedia::writeOneVolumeDisk(broken, path, "BROKEN");
    struct Case {
        const char* path;
        const char* sentence;
    } cases[] = {
        {"BROKEN/Broken/Samples/Orphan", "Sample 'Orphan' could not be read from '"},
        {"BROKEN/Broken/Samplebanks/Bank", "Sample 'Orphan', which Samplebank 'Bank' names, could not be read from '"},
        {"BROKEN/Broken/Programs/Prog", "Program 'Prog' names 'Nobody', which its volume on '"},
        {"BROKEN/Broken/Samples/Nothing", "No such node: 'BROKEN/Broken/Samples/Nothing'"},
        {"BROKEN/Broken/Samples", "'BROKEN/Broken/Samples' is not a waveform, sample, samplebank, program, sequence or volume"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Outcome<NewItem> copy = copyOf(path, c.path);
        ASSERT_FALSE(copy.ok());
        EXPECT_EQ(copy.message.rfind(c.sentence, 0), 0u) << copy.message;
    }
}

TEST_F(ObjectCopy, TheCopyReadsThroughItsOwnOpeningOfTheMedium) {
    Outcome<NewItem> copy = copyOf(disk.path, "KEYS/Keys/Samples/Pad");
    ASSERT_TRUE(copy.ok());
    // The medium's file stays listed as read while the copy lives: no output may be it.
    Outcome<std::unique_ptr<StagedOutput>> output = openOutput(disk.path);
    EXPECT_FALSE(output.ok());
    EXPECT_NE(output.message.find("is a medium open in this program"), std::string::npos) << output.message;
    // A medium renamed away still gives the copy its bytes.
    ASSERT_EQ(::rename(disk.path.c_str(), (disk.path + ".moved").c_str()), 0);
    EXPECT_EQ(contentBytes(*copy.value.files[0].content), disk.bytes.at("SMPL/Pad L"));
}

// ---- manifests ----

class Manifest : public ::testing::Test {
protected:
    std::string folder = testsupport::makeTempDir();
    KeysDisk disk{folder};

    std::string manifest(const std::string& text, const std::string& name = "m.json") {
        const std::string path = folder + "/" + name;
        testsupport::writeFile(path, text);
        return path;
    }
};

TEST_F(Manifest, ReadsPartitionsVolumesAndItemsWithTheirFilesBesideIt) {
    const std::string path = manifest(R"({ "size": "3M", "partitions": [
        { "name": "SYNTHS", "size": "1024K", "volumes": [
            { "name": "Soft Pads", "items": [ { "copy": "keys.bin", "path": "KEYS/Keys/Samples/Pad" } ] } ] },
        { "volumes": [ { "items": [] } ] } ] })");
    Outcome<NewMediumDraft> draft = readManifest(path, DraftKind::Disk);
    ASSERT_TRUE(draft.ok()) << draft.message;
    EXPECT_EQ(draft.value.sizeBytes, 3u << 20);
    ASSERT_EQ(draft.value.partitions.size(), 2u);
    EXPECT_EQ(draft.value.partitions[0].name, "SYNTHS");
    EXPECT_EQ(draft.value.partitions[0].sizeBytes, 1u << 20);
    EXPECT_EQ(draft.value.partitions[1].name, "New Partition");
    EXPECT_EQ(draft.value.partitions[1].sizeBytes, std::nullopt);
    const DraftItem& item = draft.value.partitions[0].volumes.at(0).items.at(0);
    EXPECT_EQ(item.file, disk.path);
    EXPECT_EQ(item.content.files.size(), 3u);
}

TEST_F(Manifest, EveryMistakeNamesItsPlace) {
    const std::string m = folder + "/m.json";
    const std::string copy = R"({ "copy": "keys.bin", "path": "KEYS/Keys/Samples/Pad" })";
    const auto disk = [&](const std::string& items) {
        return R"({ "partitions": [ { "name": "P", "volumes": [ { "name": "Soft Pads", "items": [ )" + copy + ", " +
               copy + ", " + items + " ] } ] } ] }";
    };
    struct Case {
        std::string text;
        std::string sentence;
    } cases[] = {
        {"{ \"partitions\": [ ", "Manifest '" + m + "' is not JSON: "},
        {disk(R"({ "copy": "keys.bin", "path": "KEYS/Keys/Samples/Nope" })"),
         "Manifest '" + m + "', partition 1, volume 'Soft Pads', item 3: No such node: 'KEYS/Keys/Samples/Nope'"},
        {disk(R"({ "copy": "gone.bin", "path": "A" })"),
         "Manifest '" + m + "', partition 1, volume 'Soft Pads', item 3: Could not open file '" + folder +
             "/gone.bin': No such file or directory"},
        {disk(R"({ "sound": "pad.wav" })"), "Manifest '" + m +
                                                "', partition 1, volume 'Soft Pads', item 3: an item is one of \"copy\", "
                                                "\"audio\" or \"instrument\""},
        {disk(R"({ "copy": "keys.bin", "path": "A", "colour": "red" })"),
         "Manifest '" + m + "', partition 1, volume 'Soft Pads', item 3: unknown key \"colour\" (a copy takes \"copy\", "
                            "\"path\")"},
        {disk(R"({ "audio": "pad.wav", "key": 200 })"),
         "Manifest '" + m + "', partition 1, volume 'Soft Pads', item 3: \"key\" must be a whole number from 0 to 127"},
        {disk(R"({ "audio": "pad.wav", "loop": { "start": 5 } })"),
         "Manifest '" + m + "', partition 1, volume 'Soft Pads', item 3: a loop needs its \"start\" and \"length\" in frames"},
        {R"({ "partitions": [] })", "Manifest '" + m + "': a disk holds 1 to 8 partitions, not 0"},
        {R"({ "size": "12X", "partitions": [ { "volumes": [ {} ] } ] })",
         "Manifest '" + m + "': size '12X' is not a size: a size is a number of bytes, or one with K, M or G (\"128M\")"},
        // 2^34 G is 2^64 bytes and 1 G more: no wrap to a disk of 1 G.
        {R"({ "size": "17179869185G", "partitions": [ { "volumes": [ {} ] } ] })",
         "Manifest '" + m + "': size '17179869185G' is larger than any disk"},
        {R"({ "partitions": [ { "volumes": [ {} ] }, { "name": "B", "volumes": "x" } ] })",
         "Manifest '" + m + "', partition 2: a partition needs a list of \"volumes\", at least one"},
        {R"({ "partitions": [ { "volumes": [ { "name": 5 } ] } ] })",
         "Manifest '" + m + "', partition 1, volume 1: \"name\" must be a text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        manifest(c.text);
        Outcome<NewMediumDraft> draft = readManifest(m, DraftKind::Disk);
        ASSERT_FALSE(draft.ok());
        EXPECT_EQ(draft.message.substr(0, c.sentence.size()), c.sentence) << draft.message;
    }
    const Outcome<NewMediumDraft> missing = readManifest(folder + "/none.json", DraftKind::Disk);
    EXPECT_EQ(missing.message, "Could not open file '" + folder + "/none.json': No such file or directory");
}

size_t openDescriptors() {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) count += entry.is_symlink() ? 1 : 0;
    return count;
}

TEST_F(Manifest, AMediumManyItemsCopyFromIsOpenedOnce) {
    // An opening holds the medium's tables: megabytes for a disk of thousands of files.
    std::string items;
    for (int i = 0; i < 40; ++i)
        items += std::string(i ? ", " : "") + R"({ "copy": "keys.bin", "path": "KEYS/Keys/Samples/)" +
                 (i % 2 ? "Bell" : "Pad") + R"(" })";
    const std::string path = manifest(R"({ "partitions": [ { "volumes": [ { "items": [ )" + items + " ] } ] } ] }");
    const size_t before = openDescriptors();
    Outcome<NewMediumDraft> draft = readManifest(path, DraftKind::Disk);
    ASSERT_TRUE(draft.ok()) << draft.message;
    EXPECT_LE(openDescriptors(), before + 2) << "one opening of the medium for all 40 items";
    std::vector<std::string> notes;
    const NewDisk made = diskOf(draft.value, notes);
    EXPECT_EQ(made.partitions.at(0).volumes.at(0).files.size(), 5u) << "each object once";
}

TEST_F(Manifest, AFloppysManifestIsOneVolume) {
    const std::string path = manifest(R"({ "name": "MY FLOPPY", "items": [
        { "copy": "keys.bin", "path": "KEYS/Keys/Samples/Bell" }, { "copy": "keys.bin", "path": "KEYS/Keys/Samples/Lone" } ] })");
    Outcome<NewMediumDraft> draft = readManifest(path, DraftKind::Floppy);
    ASSERT_TRUE(draft.ok()) << draft.message;
    std::vector<std::string> notes;
    const NewFloppy floppy = floppyOf(draft.value, notes);
    EXPECT_EQ(floppy.label, "MY FLOPPY");
    EXPECT_EQ(floppy.volume.files.size(), 4u);
    Outcome<std::vector<PartitionSpace>> space = spaceOf(draft.value);
    ASSERT_TRUE(space.ok()) << space.message;
    ASSERT_EQ(space.value.size(), 1u);
    EXPECT_EQ(space.value[0].name, "MY FLOPPY");
    EXPECT_GT(space.value[0].usedBytes, disk.bytes.at("SMPL/Bell").size() + disk.bytes.at("SMPL/Lone").size());
    EXPECT_LT(space.value[0].usedBytes, space.value[0].totalBytes);
    EXPECT_LT(space.value[0].totalBytes, 1474560u);
    const Outcome<NewMediumDraft> wrong = readManifest(manifest(R"({ "name": "X", "partitions": [] })"), DraftKind::Floppy);
    EXPECT_EQ(wrong.message, "Manifest '" + folder + "/m.json': unknown key \"partitions\" (a floppy's manifest takes "
                             "\"name\", \"items\")");
}

TEST_F(Manifest, EveryFileItReadsIsRefusedAsAnOutputByAnyName) {
    const std::string other = testsupport::makeTempDir();
    ASSERT_EQ(::symlink((folder + "/keys.bin").c_str(), (other + "/link.bin").c_str()), 0);
    ASSERT_EQ(::link((folder + "/keys.bin").c_str(), (other + "/hard.bin").c_str()), 0);
    const std::string path = manifest(R"({ "partitions": [ { "volumes": [ { "items": [
        { "copy": ")" + other + R"(/link.bin", "path": "KEYS/Keys/Samples/Bell" } ] } ] } ] })");
    ASSERT_EQ(::symlink(path.c_str(), (other + "/m-link.json").c_str()), 0);
    Outcome<NewMediumDraft> draft = readManifest(path, DraftKind::Disk);
    ASSERT_TRUE(draft.ok()) << draft.message;
    for (const std::string& output : {path, other + "/m-link.json", folder + "/keys.bin", other + "/hard.bin"}) {
        SCOPED_TRACE(output);
        Outcome<std::unique_ptr<StagedOutput>> opened = openOutput(output);
        EXPECT_FALSE(opened.ok());
        EXPECT_NE(opened.message.find("nothing was written"), std::string::npos) << opened.message;
    }
    EXPECT_FALSE(writeManifest(draft.value, path).ok());
    draft.value.manifest.reset();
    EXPECT_TRUE(writeManifest(draft.value, path).ok()) << "a draft that lets go of its manifest may be saved over it";
    draft.value = NewMediumDraft();
    EXPECT_TRUE(openOutput(folder + "/keys.bin").ok()) << "once the draft is gone, the medium is a file like any other";
}

TEST_F(Manifest, AWrittenManifestReadsBackAsTheSameDraft) {
    const std::string path = manifest(R"({ "size": "2M", "partitions": [
        { "name": "SYNTHS", "size": "1M", "volumes": [
            { "name": "Soft Pads", "items": [ { "copy": "keys.bin", "path": "KEYS/Keys/Programs/Keys 1" } ] },
            { "name": "More", "items": [ { "copy": "keys.bin", "path": "KEYS/Keys/Waveforms/Lone" } ] } ] },
        { "name": "SECOND", "volumes": [ { "name": "Empty" } ] } ] })");
    Outcome<NewMediumDraft> draft = readManifest(path, DraftKind::Disk);
    ASSERT_TRUE(draft.ok()) << draft.message;
    const std::string elsewhere = testsupport::makeTempDir() + "/again.json";
    ASSERT_TRUE(writeManifest(draft.value, elsewhere).ok());
    const std::string written = testsupport::readFile(elsewhere);
    EXPECT_NE(written.find("\"copy\": \"../"), std::string::npos) << "names relative to its own folder:\n" << written;
    Outcome<NewMediumDraft> again = readManifest(elsewhere, DraftKind::Disk);
    ASSERT_TRUE(again.ok()) << again.message;
    std::vector<std::string> notes;
    const NewDisk first = diskOf(draft.value, notes), second = diskOf(again.value, notes);
    EXPECT_EQ(first.sizeBytes, second.sizeBytes);
    ASSERT_EQ(first.partitions.size(), second.partitions.size());
    for (size_t p = 0; p < first.partitions.size(); ++p) {
        SCOPED_TRACE(first.partitions[p].name);
        EXPECT_EQ(first.partitions[p].name, second.partitions[p].name);
        EXPECT_EQ(first.partitions[p].sizeBytes, second.partitions[p].sizeBytes);
        ASSERT_EQ(first.partitions[p].volumes.size(), second.partitions[p].volumes.size());
        for (size_t v = 0; v < first.partitions[p].volumes.size(); ++v) {
            const NewVolume& a = first.partitions[p].volumes[v];
            const NewVolume& b = second.partitions[p].volumes[v];
            EXPECT_EQ(a.name, b.name);
            ASSERT_EQ(a.files.size(), b.files.size());
            for (size_t f = 0; f < a.files.size(); ++f) {
                EXPECT_EQ(a.files[f].name, b.files[f].name);
                EXPECT_EQ(contentBytes(*a.files[f].content), contentBytes(*b.files[f].content));
            }
        }
    }
}

}  // namespace

namespace {

TEST(ObjectCopyFromFloppy, AWaveformIsGivenTheHeaderHardDisksGiveIt) {
    const std::string folder = testsupport::makeTempDir();
    testmedia::Volume volume("FLOPPY");
    volume.namePadding = testmedia::NamePadding::Spaces;
    volume.waveformHeaderLength = testmedia::kFloppyWaveformHeader;
    volume.addWaveform("Bell", 32000, ramp(333, 7));
    volume.addSample(testmedia::monoSample("Bell", "Bell", 32000));
    const std::string path = folder + "/floppy.img";
    testmedia::writeFloppy(testmedia::floppyFromVolume(volume), path);
    const std::vector<uint8_t> source = volume.categories.at(0).files.at(0).content.toBytes();
    ASSERT_EQ(source.size(), testmedia::kFloppyWaveformHeader + 666);

    Outcome<NewItem> copy = copyOf(path, "floppy/Samples/Bell");
    ASSERT_TRUE(copy.ok()) << copy.message;
    ASSERT_EQ(copy.value.files.size(), 2u);
    const NewFileContent& waveform = *copy.value.files[0].content;
    const std::vector<uint8_t> widened = contentBytes(waveform);
    ASSERT_EQ(widened.size(), 512u + 666u);
    for (size_t at = 0; at < widened.size(); ++at) {
        SCOPED_TRACE(at);
        uint8_t expected = 0;
        if (at >= HeaderLengthWordAt && at < HeaderLengthWordAt + 4) expected = at == HeaderLengthWordAt + 2 ? 2 : 0;
        else if (at < testmedia::kFloppyWaveformHeader) expected = source[at];
        else if (at >= 512) expected = source[at - 512 + testmedia::kFloppyWaveformHeader];
        ASSERT_EQ(widened[at], expected);
    }
    // Any stretch reads as the whole does.
    for (uint64_t start : {0u, 15u, 200u, 511u, 512u, 1000u}) {
        SCOPED_TRACE(start);
        std::vector<uint8_t> part(widened.size() - start);
        waveform.copy(start, part.data(), part.size());
        EXPECT_TRUE(std::equal(part.begin(), part.end(), widened.begin() + long(start)));
    }
}

}  // namespace

namespace {

// ---- writing ----

// Writes `draft` to `path` on a thread of its own, as the window and the tool do.
BrowseResult writeOnWorker(const NewMediumDraft& draft, const std::string& path, bool stopAtOnce = false) {
    Outcome<std::unique_ptr<StagedOutput>> output = openOutput(path);
    if (!output.ok()) return output.result();
    NewMediumProgress progress;
    progress.stop.store(stopAtOnce);
    std::vector<std::string> notes;
    BrowseResult result;
    std::thread worker([&] { result = writeNewMedium(draft, *output.value, progress, notes); });
    worker.join();
    if (result.ok()) {
        EXPECT_EQ(progress.fraction.load(), 1.0);
    }
    return result;
}

class WriteNewMedium : public ::testing::Test {
protected:
    std::string folder = testsupport::makeTempDir();
    KeysDisk disk{folder};
    std::string manifestPath = folder + "/m.json";

    void SetUp() override {
        testsupport::writeFile(manifestPath, R"({ "partitions": [
            { "name": "SYNTHS", "volumes": [
                { "name": "Soft Pads", "items": [ { "copy": "keys.bin", "path": "KEYS/Keys/Programs/Keys 1" } ] },
                { "name": "More", "items": [ { "copy": "keys.bin", "path": "KEYS/Keys/Samples/Lone" } ] } ] },
            { "name": "SECOND", "size": "1M", "volumes": [ { "name": "All", "items": [ { "copy": "keys.bin", "path": "KEYS/Keys" } ] } ] } ] })");
    }
};

TEST_F(WriteNewMedium, AManifestWrittenBackMakesTheSameImageAgain) {
    Outcome<NewMediumDraft> draft = readManifest(manifestPath, DraftKind::Disk);
    ASSERT_TRUE(draft.ok()) << draft.message;
    const std::string first = folder + "/first.bin";
    ASSERT_TRUE(writeOnWorker(draft.value, first).ok());
    const std::string elsewhere = testsupport::makeTempDir();
    ASSERT_TRUE(writeManifest(draft.value, elsewhere + "/again.json").ok());
    Outcome<NewMediumDraft> again = readManifest(elsewhere + "/again.json", DraftKind::Disk);
    ASSERT_TRUE(again.ok()) << again.message;
    const std::string second = elsewhere + "/second.bin";
    ASSERT_TRUE(writeOnWorker(again.value, second).ok());
    const std::string bytes = testsupport::readFile(first);
    EXPECT_GT(bytes.size(), 1u << 20);
    EXPECT_TRUE(bytes == testsupport::readFile(second));
}

TEST_F(WriteNewMedium, TheCopiedObjectsReadBackAsTheyWere) {
    Outcome<NewMediumDraft> draft = readManifest(manifestPath, DraftKind::Disk);
    ASSERT_TRUE(draft.ok()) << draft.message;
    const std::string made = folder + "/made.bin";
    ASSERT_TRUE(writeOnWorker(draft.value, made).ok());
    // The source may go now: the new disk is read as any other.
    draft.value = NewMediumDraft();
    struct Case {
        const char* path;
        const char* file;  // of the old disk's bytes
    } cases[] = {
        {"SYNTHS/Soft Pads/Waveforms/Pad L", "SMPL/Pad L"}, {"SYNTHS/Soft Pads/Samples/Bell", "SBNK/Bell"},
        {"SYNTHS/Soft Pads/Samplebanks/Layer", "SBAC/Layer"}, {"SYNTHS/More/Waveforms/Lone", "SMPL/Lone"},
        {"SECOND/All/Sequences/Song", "SEQU/Song"},         {"SECOND/All/Programs/Keys 1", "PROG/001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Outcome<NewItem> copy = copyOf(made, c.path);
        ASSERT_TRUE(copy.ok()) << copy.message;
        EXPECT_EQ(contentBytes(*copy.value.files.back().content), disk.bytes.at(c.file));
    }
}

TEST_F(WriteNewMedium, NamesPaddedWithNulsOnTheSourceStillNameTheirFiles) {
    // Some media pad names with NULs; the new disk pads its folders' names with spaces, as the
    // sampler does, so the names files hold of each other must be padded so too.
    KeysDisk nulPadded(folder, testmedia::NamePadding::Nul, "nul.bin");
    testsupport::writeFile(manifestPath, R"({ "partitions": [ { "name": "NEW", "volumes": [ { "name": "V", "items": [
        { "copy": "nul.bin", "path": "KEYS/Keys/Programs/Keys 1" } ] } ] } ] })");
    Outcome<NewMediumDraft> draft = readManifest(manifestPath, DraftKind::Disk);
    ASSERT_TRUE(draft.ok()) << draft.message;
    const std::string made = folder + "/made.bin";
    ASSERT_TRUE(writeOnWorker(draft.value, made).ok());
    for (const char* path : {"NEW/V/Programs/Keys 1", "NEW/V/Samplebanks/Layer", "NEW/V/Samples/Pad"}) {
        SCOPED_TRACE(path);
        Outcome<NewItem> copy = copyOf(made, path);
        ASSERT_TRUE(copy.ok()) << copy.message;
        // Everything but the names held of others is the source's.
        const std::vector<uint8_t> bytes = contentBytes(*copy.value.files.back().content);
        const std::vector<uint8_t>& source = nulPadded.bytes.at(folderAndName(copy.value.files.back()));
        ASSERT_EQ(bytes.size(), source.size());
        for (size_t at = 0; at < bytes.size(); ++at) {
            bool nameHeld = false;
            for (const NameReference& reference : copy.value.files.back().references)
                nameHeld |= at >= reference.offset && at < reference.offset + SamplerNameLength;
            if (!nameHeld && bytes[at] != source[at]) {
                ADD_FAILURE() << "byte " << at;
                break;
            }
        }
    }
}

TEST_F(WriteNewMedium, ASourceThatFailsHalfWayIsNamedAndLeavesNoFile) {
    Outcome<NewMediumDraft> draft = readManifest(manifestPath, DraftKind::Disk);
    ASSERT_TRUE(draft.ok()) << draft.message;
    // The medium copied from loses its second half once the draft holds its files.
    ASSERT_EQ(::truncate(disk.path.c_str(), 20 * 1024), 0);
    const BrowseResult written = writeOnWorker(draft.value, folder + "/out.bin");
    EXPECT_EQ(written.kind, BrowseResult::Kind::Failed);
    EXPECT_NE(written.message.find(" could not be read from '" + disk.path + "'"), std::string::npos) << written.message;
    for (const auto& [name, bytes] : testsupport::filesBelow(folder)) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(name == "keys.bin" || name == "m.json") << "nothing left behind";
    }
}

TEST_F(WriteNewMedium, AStopOrADiskTooSmallLeavesNoFile) {
    Outcome<NewMediumDraft> draft = readManifest(manifestPath, DraftKind::Disk);
    ASSERT_TRUE(draft.ok()) << draft.message;
    const std::string target = folder + "/out.bin";
    EXPECT_EQ(writeOnWorker(draft.value, target, true).kind, BrowseResult::Kind::Cancelled);
    draft.value.sizeBytes = 4 << 20;
    draft.value.partitions[1].sizeBytes = 64 * 1024;
    const BrowseResult small = writeOnWorker(draft.value, target);
    EXPECT_EQ(small.kind, BrowseResult::Kind::Failed);
    EXPECT_EQ(small.message.rfind("Partition 2 'SECOND' is too small for its contents", 0), 0u) << small.message;
    for (const auto& [name, bytes] : testsupport::filesBelow(folder)) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(name == "keys.bin" || name == "m.json") << "nothing left behind";
    }
    Outcome<std::vector<PartitionSpace>> space = spaceOf(draft.value);
    EXPECT_FALSE(space.ok());
    draft.value.partitions[1].sizeBytes = std::nullopt;
    space = spaceOf(draft.value);
    ASSERT_TRUE(space.ok()) << space.message;
    ASSERT_EQ(space.value.size(), 2u);
    for (const PartitionSpace& partition : space.value) {
        SCOPED_TRACE(partition.name);
        EXPECT_GT(partition.usedBytes, 0u);
        EXPECT_LE(partition.usedBytes, partition.totalBytes);
    }
}

}  // namespace

namespace {

TEST(ObjectCopyOfAnOpenMedium, ReadsOnOnceTheWindowHasClosedItsMedium) {
    const std::string folder = testsupport::makeTempDir();
    KeysDisk disk(folder);
    MediumOutcome opened = openMedium(disk.path);
    ASSERT_TRUE(opened.ok()) << opened.message;
    DraftItem item;
    item.path = "KEYS/Keys/Samplebanks/Layer";
    const BrowseResult loaded = loadDraftCopy(item, *opened.value);
    ASSERT_TRUE(loaded.ok()) << loaded.message;
    EXPECT_EQ(item.source, DraftItemSource::Copy);
    EXPECT_EQ(item.file, disk.path);
    opened.value.reset();
    // Read on another thread, as a write does.
    std::vector<std::vector<uint8_t>> read;
    std::thread reader([&] {
        for (const ItemFile& file : item.content.files) read.push_back(contentBytes(*file.content));
    });
    reader.join();
    ASSERT_EQ(read.size(), 6u);
    for (size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(folderAndName(item.content.files[i]));
        EXPECT_EQ(read[i], disk.bytes.at(folderAndName(item.content.files[i])));
    }
}

}  // namespace

namespace {

TEST(ObjectCopyFromArchive, BringsTheSampleAndItsWaveformsByteForByte) {
    const std::string folder = testsupport::makeTempDir();
    testmedia::Volume volume("Keys");
    volume.namePadding = testmedia::NamePadding::Spaces;
    volume.addWaveform("Pad L", 44100, ramp(300, 5));
    volume.addWaveform("Pad R", 44100, ramp(300, -5));
    volume.addSample(testmedia::stereoSample("Pad", "Pad L", "Pad R"));
    const std::string path = folder + "/keys.a3k";
    testmedia::writeArchive(testmedia::archiveFromVolume(volume, "Made for a test\r\n"), path);
    Outcome<NewItem> copy = copyOf(path, "Vol: 'Keys'/Samples/Pad");
    ASSERT_TRUE(copy.ok()) << copy.message;
    ASSERT_EQ(copy.value.files.size(), 3u);
    const std::vector<std::vector<uint8_t>> expected = {volume.categories[0].files[0].content.toBytes(),
                                                        volume.categories[0].files[1].content.toBytes(),
                                                        volume.categories[1].files[0].content.toBytes()};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(copy.value.files[i].name);
        EXPECT_EQ(contentBytes(*copy.value.files[i].content), expected[i]);
    }
}

}  // namespace
