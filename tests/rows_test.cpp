// SPDX-License-Identifier: MIT
// The parameter rows of every element kind and file type, under the three sampler models.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "content/parameter_rows.h"
#include "content/program.h"
#include "content/sample.h"
#include "content/samplebank.h"
#include "content/sequence.h"
#include "content/waveform.h"
#include "disk/disk.h"
#include "disk/partition.h"
#include "disk/volume.h"
#include "image/size_text.h"
#include "image/unexpected_error.h"
#include "tests/media/disk_builder.h"
#include "tests/media/volume_builder.h"
#include "tests/opened_volume.h"
#include "tests/test_support.h"

using namespace zeth;
using Rows = std::vector<std::pair<std::string, std::string>>;

namespace {

// Builds the one volume that the RowsTest and FileRowsTest cases read. The totals matter as much
// as the contents: three waveforms, three samples, one samplebank, one sequence and four programs,
// counting the damaged files. Adding a file here changes the count rows that
// PartitionAndVolumeShowTheirCounts expects.
testmedia::Volume rowsVolume() {
    testmedia::Volume volume;
    volume.name = "ROWS";
    // Each 16-bit frame takes two bytes and the rest of the file takes 512, so four frames give
    // 512 + 8 = 520 and the two frames of WaveR give 516.
    volume.addWaveform("WaveL", 44100, {1, 2, 3, 4});  // 520 bytes
    volume.addWaveform("WaveR", 22050, {5, 6});        // 516 bytes

    testmedia::SampleDesc stereo;
    stereo.name = "Stereo";
    stereo.left = "WaveL";
    stereo.right = "WaveR";
    // Samples and banks count channels from one, with zero meaning none: 1 shows as "A01", 17 as
    // "Bch" and the default 0 as "---".
    stereo.params.midiChannel = 1;
    // Key 60 shows as "C3", so 61 is one semitone up, "C#3".
    stereo.params.key = 61;
    stereo.params.loopMode = 2;
    // Sample and bank tempos are in hundredths of a BPM: 9999 shows as "99.99 BPM". The LFO tempo
    // of a program is in whole BPM instead.
    stereo.params.tempo = 9999;
    stereo.params.level = 100;
    stereo.params.pan = -5;
    // The right side gets a rate of its own, different from the left, so the expected "44100 Hz"
    // proves that the sample's rate row follows the left side.
    stereo.params.rightRate = 22050;
    volume.addSample(stereo);  // 320 bytes

    testmedia::SampleDesc mono;
    mono.name = "Mono";
    mono.left = "WaveR";
    volume.addSample(mono);  // defaults: channel 0, key 60, loop 0, tempo 12000, level 127, pan 0

    testmedia::SamplebankDesc bank;
    bank.name = "Bank";
    // Both members use WaveR, and its 516 bytes count in each of them when the bank's size is
    // summed.
    bank.members = {"Mono", "Stereo"};  // 372 bytes
    bank.params.level = 90;
    bank.params.pan = 3;
    bank.params.midiChannel = 17;
    bank.params.tempo = 100;
    volume.addSamplebank(bank);

    testmedia::ProgramDesc program;
    program.name = "Prog";
    program.programName = "PROG1";
    program.level = 100;
    program.transpose = 3;
    program.lfoTempo = 125;
    // The first number is the effect type for the A4000 and A5000, the second the one for the
    // A3000. The newer models can show another number than the one stored: 5 appears as 056 and 83
    // as 016, while the A3000 shows its 5 and 16 unchanged.
    program.effects[0] = {5, 5, {}};
    program.effects[1] = {83, 16, {}};
    program.effects[2] = {200, 60, {}};
    // Program entries count channels from zero, one lower than samples do: 16 is "Bch", 2 would be
    // "A03", and -1 means the sample's own channel, shown as "=Smp". Stereo is listed directly and
    // is also a member of Bank, so its size is counted twice in the program's total.
    program.assignments = {{"Bank", testmedia::TypeSamplebank, 16, 0}, {"Stereo", testmedia::TypeSample, -1, 0}};
    volume.addProgram(program);  // 736 bytes

    testmedia::ProgramDesc zero;
    zero.name = "Zero";
    // A transpose of zero still gets a sign in its row, "+0".
    zero.transpose = 0;
    volume.addProgram(zero);

    testmedia::ProgramDesc extended;
    extended.name = "Ext";
    extended.lfoTempo = 90;
    extended.transpose = -12;
    // The extended form makes the file 856 bytes instead of 736 and holds the three further
    // effects, which show only under the A5000.
    extended.extended = true;
    extended.extraEffects[0] = {83, 0, {}};
    extended.extraEffects[1] = {88, 0, {}};
    extended.extraEffects[2] = {5, 0, {}};
    volume.addProgram(extended);

    volume.addSequence("Seq", testmedia::Bytes(10, 0));  // 76 bytes

    // Damaged files: a waveform whose header sizes fit no length, a sample using it, and a
    // program with an entry naming no file of the volume.
    testmedia::HeaderFields wrongSizes;
    // These sizes contradict the two frames stored, which is what makes the file count as
    // corrupted. The size row still reads 516 Bytes, so it does not depend on them.
    wrongSizes.sizeWord1 = 1;
    wrongSizes.sizeWord2 = 1;
    volume.category("SMPL").add("Broken", testmedia::waveformFile("Broken", 32000, {7, 8}, wrongSizes));
    testmedia::SampleDesc usesBroken;
    usesBroken.name = "UsesBroken";
    usesBroken.left = "Broken";
    volume.addSample(usesBroken);
    testmedia::ProgramDesc lost;
    lost.name = "Lost";
    lost.assignments = {{"Missing", testmedia::TypeSample, 2, 0}};
    volume.addProgram(lost);
    return volume;
}

// Opens one disk image for a whole suite and turns its elements into label and value pairs that
// can be compared as a list. The tests share the opened disk, so whatever one test loads stays
// loaded for the next, and no test may change the elements.
class RowsTest : public ::testing::Test {
protected:
    // The image has to be written before it can be opened. The report from writing it is kept
    // because the tests take the expected disk and partition sizes from there.
    static void SetUpTestSuite() {
        testmedia::Disk description;
        testmedia::Partition partition;
        partition.name = "SYSTEM";
        testmedia::addVolumes(partition, {rowsVolume()});
        description.partitions.push_back(partition);
        std::string path = testsupport::makeTempDir() + "/rows.bin";
        report = new testmedia::DiskReport(testmedia::writeDisk(description, path));
        disk = new YamahaAxkDisk();
        ASSERT_EQ(0, disk->openImage(path.c_str()));
        ASSERT_TRUE(disk->isValid());
    }
    // The pointers are not reset here. That works because a later suite built on this fixture runs
    // its own set-up, which assigns both again before any of its tests start.
    static void TearDownTestSuite() {
        delete disk;
        delete report;
    }

    static YamahaAxkVolume& volume() { return *disk->partition(0)->volume(0); }

    // Searches the lists of all five file types by the name in nameBuffer, which for a program is
    // the "Internal Name", so "Prog" finds it and "PROG1" does not. The first match wins, so names
    // must be unique across types in rowsVolume. A missing name records a failure and returns
    // null, for which elementRows gives no rows.
    static YamahaAxkFile* file(const std::string& name) {
        YamahaAxkVolume& v = volume();
        // Runs on every lookup, so the tests rely on repeated loading being harmless and keeping
        // the lists free of duplicates.
        v.load();
        std::vector<YamahaAxkFile*> all;
        all.insert(all.end(), v.waveforms.begin(), v.waveforms.end());
        all.insert(all.end(), v.samples.begin(), v.samples.end());
        all.insert(all.end(), v.samplebanks.begin(), v.samplebanks.end());
        all.insert(all.end(), v.sequences.begin(), v.sequences.end());
        all.insert(all.end(), v.programs.begin(), v.programs.end());
        for (YamahaAxkFile* candidate : all)
            if (name == candidate->nameBuffer) return candidate;
        ADD_FAILURE() << "no file " << name;
        return nullptr;
    }

    // Keeps the order of the rows, so a comparison also checks their sequence. If warnings is
    // given, it goes up by one for each report of a corrupted file; it is not reset here, so
    // callers start it at zero.
    static Rows rowsOf(YamahaAxkElement* element, SamplerModel model = ModelA5000, int* warnings = nullptr) {
        Rows rows;
        for (const ParameterRow& row : elementRows(element, model, [warnings] {
                 if (warnings) ++*warnings;
             }))
            rows.emplace_back(row.label, row.value);
        return rows;
    }

    static YamahaAxkDisk* disk;
    static testmedia::DiskReport* report;
};

YamahaAxkDisk* RowsTest::disk = nullptr;
testmedia::DiskReport* RowsTest::report = nullptr;

TEST_F(RowsTest, DiskShowsTypeSizeAndPartitionCountButNoName) {
    char size[32];
    // The cast comes before the multiplication so that the byte count is computed in 64 bits.
    formatSize(uint64_t(report->totalSectors) * 512, size);
    EXPECT_EQ((Rows{{"Type", "Disk"}, {"Size", size}, {"Partitions", "1"}}), rowsOf(disk));
}

TEST_F(RowsTest, PartitionAndVolumeShowTheirCounts) {
    char size[32];
    // Unlike the disk's sector count, this size is already in bytes.
    formatSize(report->partitions[0].size, size);
    EXPECT_EQ((Rows{{"Type", "Partition"}, {"Name", "SYSTEM"}, {"Size", size}, {"Volumes", "1"}}),
              rowsOf(disk->partition(0)));

    Rows volumeRows = rowsOf(&volume());
    // Stops the test before the iterator arithmetic below could run past the end. The eight rows
    // are checked as the first two and the last five; the third is left out.
    ASSERT_EQ(8u, volumeRows.size());
    EXPECT_EQ((Rows{{"Type", "Volume"}, {"Name", "ROWS"}}), Rows(volumeRows.begin(), volumeRows.begin() + 2));
    EXPECT_EQ((Rows{{"Programs", "4"}, {"Samplebanks", "1"}, {"Samples", "3"}, {"Sequences", "1"}, {"Waveforms", "3"}}),
              Rows(volumeRows.begin() + 3, volumeRows.end()));
}

TEST_F(RowsTest, DirectoriesAndNullShowNoRows) {
    EXPECT_TRUE(rowsOf(disk->partition(0)->rootDirectory()).empty());
    EXPECT_TRUE(rowsOf(nullptr).empty());
}

// One expectation: the rows must match completely and in order for this file under this model.
struct FileRowsCase {
    const char* file;
    SamplerModel model;
    Rows rows;
};

// Names the case in test listings by its file and model.
void PrintTo(const FileRowsCase& c, std::ostream* out) {
    // Indexed by the enum value, so the order here must follow that of SamplerModel.
    static const char* const models[] = {"A3000", "A4000", "A5000"};
    *out << c.file << " under " << models[c.model];
}

// Inherits the disk and helpers of RowsTest, but as a suite of its own it runs the set-up again
// and works on its own image.
class FileRowsTest : public RowsTest, public ::testing::WithParamInterface<FileRowsCase> {};

TEST_P(FileRowsTest, ShowsTheRowsOfItsType) {
    int warnings = 0;
    EXPECT_EQ(GetParam().rows, rowsOf(file(GetParam().file), GetParam().model, &warnings));
    // The files listed for this test are all intact, so a single report would be a false alarm.
    EXPECT_EQ(0, warnings);
}

// Also expected for the A4000, which shows this program the same way. The size is 736 + 2564 +
// 1356 = 4656 bytes, and 4656 / 1024 rounds to 4.55.
const Rows progA5000 = {{"Type", "Program"},
                        {"Name", "PROG1"},
                        {"Size", "4.55 KBytes"},  // 736 + bank (372 + 836 + 1356) + stereo 1356
                        {"Internal Name", "Prog"},
                        {"Level", "100"},
                        {"LFO Tempo", "125 BPM"},
                        {"Transpose", "+3"},
                        {"Effect 1", "056 : Flanging Pan"},
                        {"Effect 2", "016 : Low Pass Filter"},
                        {"Effect 3", "000 : Through"},
                        {"NbSample(bank)s", "2"},
                        {" > Bank", "MIDI Ch : Bch"},
                        {" > Stereo", "MIDI Ch : =Smp"}};

// Differs from progA5000 in two ways: the LFO tempo row is absent, and the effects come from the
// second number of each pair.
const Rows progA3000 = {{"Type", "Program"},
                        {"Name", "PROG1"},
                        {"Size", "4.55 KBytes"},
                        {"Internal Name", "Prog"},
                        {"Level", "100"},
                        {"Transpose", "+3"},
                        {"Effect 1", "005 : Flanging Pan"},
                        {"Effect 2", "016 : 3Band Eq"},
                        {"Effect 3", "060 : ???"},
                        {"NbSample(bank)s", "2"},
                        {" > Bank", "MIDI Ch : Bch"},
                        {" > Stereo", "MIDI Ch : =Smp"}};

// Builds the expected rows for the extended program step by step, because each model shows a
// different set. The size stays at 856 bytes even where the extra effects are hidden.
Rows extendedRows(SamplerModel model) {
    Rows rows = {{"Type", "Program"}, {"Name", "Ext"}, {"Size", "856 Bytes"}, {"Internal Name", "Ext"},
                 {"Level", "100"}};
    if (model != ModelA3000) rows.push_back({"LFO Tempo", "90 BPM"});
    rows.push_back({"Transpose", "-12"});
    for (const char* label : {"Effect 1", "Effect 2", "Effect 3"}) rows.push_back({label, "000 : Through"});
    // The A4000 shares the effect names of the A5000 but stops at three effects. The types 83, 88
    // and 5 appear here as 016, 088 and 056.
    if (model == ModelA5000) {
        rows.push_back({"Effect 4", "016 : Low Pass Filter"});
        rows.push_back({"Effect 5", "088 : Tempo Delay (Mono)"});
        rows.push_back({"Effect 6", "056 : Flanging Pan"});
    }
    rows.push_back({"NbSample(bank)s", "0"});
    return rows;
}

const Rows zeroRows = {{"Type", "Program"},  {"Name", "Zero"},           {"Size", "736 Bytes"},
                       {"Internal Name", "Zero"}, {"Level", "100"},      {"LFO Tempo", "120 BPM"},
                       {"Transpose", "+0"},  {"Effect 1", "000 : Through"}, {"Effect 2", "000 : Through"},
                       {"Effect 3", "000 : Through"}, {"NbSample(bank)s", "0"}};

// Prog and Ext run under all three models because their rows depend on the model; the other files
// run under one model each.
INSTANTIATE_TEST_SUITE_P(
    EveryType, FileRowsTest,
    ::testing::Values(
        FileRowsCase{"WaveL", ModelA5000,
                     {{"Type", "Waveform"}, {"Name", "WaveL"}, {"Size", "520 Bytes"}, {"SampleRate", "44100 Hz"}}},
        FileRowsCase{"Stereo", ModelA3000,
                     {{"Type", "Sample"},
                      {"Name", "Stereo"},
                      {"Size", "1.32 KBytes"},  // 320 + 520 + 516
                      {"SampleRate", "44100 Hz"},
                      {"Level", "100"},
                      {"Pan", "-5"},
                      {"MIDI Ch", "A01"},
                      {"Tempo", "99.99 BPM"},
                      {"Loop Mode", "->O->"},
                      {"Track(s)", "Stereo"},
                      {"Key", "C#3"}}},
        FileRowsCase{"Mono", ModelA5000,
                     {{"Type", "Sample"},
                      {"Name", "Mono"},
                      {"Size", "836 Bytes"},
                      {"SampleRate", "22050 Hz"},
                      {"Level", "127"},
                      {"Pan", "0"},
                      {"MIDI Ch", "---"},
                      {"Tempo", "120.00 BPM"},
                      {"Loop Mode", "--->"},
                      {"Track(s)", "Mono"},
                      {"Key", "C3"}}},
        FileRowsCase{"Bank", ModelA4000,
                     {{"Type", "Samplebank"},
                      {"Name", "Bank"},
                      {"Size", "2.50 KBytes"},  // 372 + 836 + 1356
                      {"Level", "90"},
                      {"Pan", "3"},
                      {"MIDI Ch", "Bch"},
                      {"Tempo", "1.00 BPM"},
                      {"NbSamples", "2"}}},
        FileRowsCase{"Seq", ModelA3000, {{"Type", "Sequence"}, {"Name", "Seq"}, {"Size", "76 Bytes"}}},
        FileRowsCase{"Prog", ModelA5000, progA5000}, FileRowsCase{"Prog", ModelA4000, progA5000},
        FileRowsCase{"Prog", ModelA3000, progA3000}, FileRowsCase{"Zero", ModelA5000, zeroRows},
        FileRowsCase{"Ext", ModelA3000, extendedRows(ModelA3000)},
        FileRowsCase{"Ext", ModelA4000, extendedRows(ModelA4000)},
        FileRowsCase{"Ext", ModelA5000, extendedRows(ModelA5000)}));

// Covers three ways to be corrupted: in the file itself, through a waveform it uses, and through
// an entry that finds no file. Each must give exactly one report per call and still produce its
// rows.
TEST_F(RowsTest, CorruptFilesAreReportedOnceBeforeTheirRows) {
    // The sample is found corrupted only while it loads its waveform, so the report has to
    // come after the loading the name and size texts do.
    for (const char* name : {"Broken", "UsesBroken", "Lost"}) {
        SCOPED_TRACE(name);
        int warnings = 0;
        Rows rows = rowsOf(file(name), ModelA5000, &warnings);
        EXPECT_EQ(1, warnings);
        // Guards the access to rows[1] below.
        ASSERT_GE(rows.size(), 3u);
        EXPECT_EQ("Name", rows[1].first);
    }
    int warnings = 0;
    // Damage does not shorten the list: the waveform shows the same four rows as an intact one.
    EXPECT_EQ((Rows{{"Type", "Waveform"}, {"Name", "Broken"}, {"Size", "516 Bytes"}, {"SampleRate", "32000 Hz"}}),
              rowsOf(file("Broken"), ModelA5000, &warnings));
    // An entry that names no file is still listed.
    Rows lost = rowsOf(file("Lost"));
    // Entry rows come last, so back() is the single entry; its channel 2, counted from zero, shows
    // as "A03".
    EXPECT_EQ((std::pair<std::string, std::string>(" > Missing", "MIDI Ch : A03")), lost.back());
}

TEST_F(RowsTest, AWarningWithoutListenerIsSkipped) {
    // Broken is used because it does trigger a report, so the null callback is really put to the
    // test. All four waveform rows must still come back.
    EXPECT_EQ(4u, elementRows(file("Broken"), ModelA5000, nullptr).size());
}

}  // namespace

// Every parameter: the fields of a sample's whole block (also those past the ten the usual
// rows show) and a program entry's settings, each in the sampler's words with its unit.
TEST(AllParameterRows, EveryFieldInTheSamplersWords) {
    testmedia::Volume description{"VOL"};
    description.addWaveform("W", 44100, std::vector<int16_t>(200, 0));
    testmedia::SampleDesc sample = testmedia::monoSample("Full", "W");
    sample.length = 392;
    sample.params.key = 66;
    // Differs from the left key, so mixing up the two sides would show: 66 is "F#3" and 61 is
    // "C#3".
    sample.params.keyRight = 61;
    sample.params.coarseTune = -3;
    // One step is about 1.17 cents, so -20 reads as -23.4 cents and the entry's offset of 10 below
    // as +11.7 cents.
    sample.params.fineTune = -20;
    // These limits lie one step outside the MIDI notes 0 to 127 and are shown as plain numbers,
    // not as note names.
    sample.params.keyRangeLow = -1;
    sample.params.keyRangeHigh = 128;
    sample.params.waveLength = 196;
    // The loop end is derived, not stored here: 10 + 100 = 110 frames.
    sample.params.loopStart = 10;
    sample.params.loopLength = 100;
    sample.params.velocityLow = 5;
    sample.params.velocityHigh = 99;
    // Pairs of byte offset and value for fields without a named member. Some bytes are signed:
    // 0xF4 reads as -12 and 0xE1 as -31. The 0x05 is a bit mask with bits 0 and 2 set, which gives
    // the linked programs 1 and 3.
    sample.params.otherBytes = {{24 + 3, 0x05}, {41, 0x10}, {44, 12}, {147, 0xF4}, {153, 90}, {169, 0xE1},
                                {188, 74}, {189, 4}, {190, 1}, {191, 32}, {218, 2}, {219, 50}, {220, 60}};
    description.addSample(sample);
    testmedia::AssignmentDesc entry{"Full", testmedia::TypeSample, 0};
    entry.keyLimitLow = 36;
    entry.keyLimitHigh = 96;
    entry.keyRangeShift = -12;
    entry.fineTuneOffset = 10;
    entry.levelOffset = -20;
    description.addProgram({"Prog", "Prog", 100, 0, 120, {entry}});
    testsupport::OpenedVolume opened(description);

    // Unlike the fixture's helper, this one looks rows up by label, so their order is not checked
    // and a repeated label would keep only its last value.
    auto rowsOf = [](YamahaAxkFile* file) {
        std::map<std::string, std::string> byLabel;
        for (const ParameterRow& row : allParameterRows(file)) byLabel[row.label] = row.value;
        return byLabel;
    };
    const std::map<std::string, std::string> sampleRows = rowsOf(opened.sample("Full"));
    const std::pair<const char*, const char*> expected[] = {
        {"Key L", "F#3"},
        {"Key R", "C#3"},
        {"Key Range", "-1 - 128"},
        {"Coarse Tune", "-3 semitones"},
        {"Fine Tune L", "-20 (-23.4 cents)"},
        {"Fixed Pitch", "On"},
        {"Pitch Bend Range", "12 semitones"},
        {"Wave Length L", "196 frames"},
        {"Loop Start L", "10 frames"},
        {"Loop Length L", "100 frames"},
        {"Wave End", "196 frames"},
        {"Loop End", "110 frames"},
        {"Velocity Range", "5 - 99"},
        {"Pitch EG Range", "-12"},
        {"Amplitude EG Sustain Level", "90"},
        {"Filter Gain", "-31"},
        {"Sample Control 1 (Device, Function, Type, Range)", "74, 4, 1, 32"},
        {"Portamento (Type, Rate, Time)", "2, 50, 60"},
        {"Linked Programs", "1, 3"},
    };
    for (const auto& [label, value] : expected) {
        SCOPED_TRACE(label);
        // at() throws for a missing key, so the label is checked first and the trace names the one
        // that is absent.
        ASSERT_TRUE(sampleRows.count(label));
        EXPECT_EQ(sampleRows.at(label), value);
    }

    const std::map<std::string, std::string> programRows = rowsOf(opened.program(0));
    // Entry labels start with the entry's position, counted from one, and its name. Key limits use
    // note names: 36 is two octaves below C3 and 96 three above, hence "C1 - C6".
    EXPECT_EQ(programRows.at("1 Full: Key Limit"), "C1 - C6");
    EXPECT_EQ(programRows.at("1 Full: Key Range Shift"), "-12 semitones");
    EXPECT_EQ(programRows.at("1 Full: Fine Tune Offset"), "+10 (+11.7 cents)");
    EXPECT_EQ(programRows.at("1 Full: Level Offset"), "-20");
    // A waveform has no parameters to list here, although elementRows does show rows for it.
    EXPECT_TRUE(allParameterRows(opened.waveform("W")).empty());
}
