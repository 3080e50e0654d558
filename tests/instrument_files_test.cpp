// SPDX-License-Identifier: MIT
// The files an instrument export leaves: WAV files beside an SFZ that never replace another
// sample's, names every player takes, SoundFont sample headers and zones as readers ask, and
// what the export says of the rest.

#include <gtest/gtest.h>
#include <libinstpatch/libinstpatch.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "browse/instrument_export.h"
#include "tests/instrument_fixtures.h"
#include "tests/opened_volume.h"
#include "tests/test_support.h"

using namespace zeth;
using namespace testmedia;
using namespace instrumenttest;
using testsupport::OpenedVolume;

namespace {

std::vector<std::string> fileNamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Outcome<InstrumentFiles> exportInto(const std::string& folder, YamahaAxkFile& file, const std::string& name) {
    Outcome<InstrumentFiles> written = exportInstrument(file, InstrumentFormat::Sfz, folder + "/" + name);
    EXPECT_TRUE(written.ok()) << written.message;
    return written;
}

// What libinstpatch says while it reads the SoundFont at `path`: its warnings, one a line;
// "not read" when it cannot read the file at all.
std::vector<std::string> libInstPatchWarnings(const std::string& path) {
    static const bool initialised = (ipatch_init(), true);
    (void)initialised;
    std::vector<std::string> warnings;
    auto collect = [](const gchar*, GLogLevelFlags, const gchar* message, gpointer out) {
        static_cast<std::vector<std::string>*>(out)->push_back(message);
    };
    const GLogFunc previous = g_log_set_default_handler(collect, &warnings);
    GError* error = nullptr;
    IpatchSF2File* file = ipatch_sf2_file_new();
    IpatchFileHandle* handle = ipatch_file_open(IPATCH_FILE(file), path.c_str(), "r", &error);
    IpatchSF2Reader* reader = handle ? ipatch_sf2_reader_new(handle) : nullptr;
    IpatchSF2* soundFont = reader ? ipatch_sf2_reader_load(reader, &error) : nullptr;
    if (!soundFont) warnings.push_back("not read");
    if (soundFont) g_object_unref(soundFont);
    if (reader) g_object_unref(reader);
    if (error) g_error_free(error);
    g_object_unref(file);
    g_log_set_default_handler(previous, nullptr);
    return warnings;
}

}  // namespace

// Two exports into one folder whose samples share a name: the second's WAV gets " (2)" and the
// first SFZ still plays its own audio; a third export of the first sample shares its WAV file.
TEST(InstrumentFiles, ASampleOfTheSameNameNeverReplacesAnothersWav) {
    SineVolume first, second;
    first.description.addSample(playedSample("Tone", "Cycle128", 128, 1));
    second.description.addSample(playedSample("Tone", "Cycle64", 128, 1));
    OpenedVolume openedFirst(first.description), openedSecond(second.description);
    const std::string folder = testsupport::makeTempDir();

    exportInto(folder, *openedFirst.sample("Tone"), "first.sfz");
    const std::string firstWav = testsupport::readFile(folder + "/Tone.wav");
    const Outcome<InstrumentFiles> secondWrite = exportInto(folder, *openedSecond.sample("Tone"), "second.sfz");
    EXPECT_TRUE(anyLineHolds(secondWrite.value.notes, "'Tone.wav' beside it holds another sample; this one is 'Tone (2).wav'"))
        << testing::PrintToString(secondWrite.value.notes);
    const Outcome<InstrumentFiles> thirdWrite = exportInto(folder, *openedFirst.sample("Tone"), "third.sfz");
    EXPECT_TRUE(anyLineHolds(thirdWrite.value.notes, "'Tone.wav' beside it already holds this sample; it is shared"))
        << testing::PrintToString(thirdWrite.value.notes);
    EXPECT_EQ(thirdWrite.value.files, std::vector<std::string>{folder + "/third.sfz"});

    EXPECT_EQ(fileNamesIn(folder),
              (std::vector<std::string>{"Tone (2).wav", "Tone.wav", "first.sfz", "second.sfz", "third.sfz"}));
    EXPECT_EQ(testsupport::readFile(folder + "/Tone.wav"), firstWav);
    EXPECT_NE(testsupport::readFile(folder + "/Tone (2).wav"), firstWav);
    const std::pair<const char*, const char*> samples[] = {
        {"first.sfz", "Tone.wav"}, {"second.sfz", "Tone (2).wav"}, {"third.sfz", "Tone.wav"}};
    for (const auto& [instrument, wav] : samples) {
        SCOPED_TRACE(instrument);
        const auto regions = sfzRegions(testsupport::readFile(folder + "/" + instrument));
        ASSERT_EQ(regions.size(), 1u);
        EXPECT_EQ(regions[0].at("sample"), wav);
    }
}

// A WAV file beside an SFZ is named with characters every player and file system takes; the
// others become '_', and the summary says so.
TEST(InstrumentFiles, WavNamesHoldOnlyPortableCharacters) {
    SineVolume volume;
    const struct {
        const char* sample;
        const char* wav;
        const char* replaced;  // empty: nothing
    } cases[] = {
        {"Back\\Slash", "Back_Slash.wav", "'\\'"},
        {"Time: 1", "Time_ 1.wav", "':'"},
        {"\"Q\"", "_Q_.wav", "'\"'"},
        {"Caf\xe9", "Caf_.wav", "byte 0xE9"},
        {"A|B*C?|", "A_B_C__.wav", "'|', '*', '?'"},
        {"Plain (1)", "Plain (1).wav", ""},
        {"A/B\x1b", "A_B_.wav", "'/', byte 0x1B"},
    };
    for (const auto& c : cases) volume.description.addSample(playedSample(c.sample, "Cycle128", 128, 1));
    OpenedVolume opened(volume.description);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wav);
        const std::string folder = testsupport::makeTempDir();
        const Outcome<InstrumentFiles> written = exportInto(folder, *opened.sample(c.sample), "x.sfz");
        const auto regions = sfzRegions(testsupport::readFile(folder + "/x.sfz"));
        ASSERT_EQ(regions.size(), 1u);
        EXPECT_EQ(regions[0].at("sample"), c.wav);
        EXPECT_TRUE(std::filesystem::exists(folder + "/" + c.wav));
        const std::string note = std::string("its WAV file is named '") + c.wav + "': " + c.replaced + " became '_'";
        EXPECT_EQ(anyLineHolds(written.value.notes, note), *c.replaced != '\0') << testing::PrintToString(written.value.notes);
        EXPECT_EQ(anyLineHolds(written.value.notes, "its WAV file is named"), *c.replaced != '\0');
    }
}

// The batch export names the WAV files its SFZ instruments name as every player reads them, and
// says so; without instruments it keeps each name as the sampler gave it.
TEST(InstrumentFiles, TheBatchNamesTheWavFilesItsSfzNamesPortably) {
    SineVolume volume;
    volume.description.addSample(playedSample("Back\\Slash", "Cycle128", 128, 1));
    volume.description.addSamplebank({"Bank", {"Back\\Slash"}});
    OpenedVolume opened(volume.description);
    const struct {
        std::vector<std::string> options;
        const char* wav;
        bool said;
    } cases[] = {{{"--instruments", "sfz"}, "Back_Slash.wav", true}, {{}, "Back\\Slash.wav", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wav);
        const std::string out = testsupport::makeTempDir();
        std::vector<std::string> arguments = {"export-all"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), {opened.path, out});
        const testsupport::CliRun run = testsupport::runProgram(DELVANE_CLI_PATH, arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<std::string> wavs, sfzs;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) {
            if (entry.path().extension() == ".wav") wavs.push_back(entry.path().filename().string());
            if (entry.path().extension() == ".sfz") sfzs.push_back(entry.path().string());
        }
        EXPECT_EQ(wavs, std::vector<std::string>{c.wav});
        EXPECT_EQ(run.err.find(std::string("its WAV file is named '") + c.wav + "'") != std::string::npos, c.said)
            << run.err;
        if (c.options.empty()) continue;
        ASSERT_EQ(sfzs.size(), 1u);
        const auto regions = sfzRegions(testsupport::readFile(sfzs[0]));
        ASSERT_EQ(regions.size(), 1u);
        EXPECT_EQ(regions[0].at("sample"), c.wav);
    }
}

// A SoundFont's sample headers keep their loop points inside the sample, looped or not, and
// libinstpatch reads it without a warning; a stereo sample's pan moves both its channels' zones.
TEST(InstrumentFiles, SoundFontLoopPointsAndStereoPan) {
    SineVolume volume;
    volume.description.addSample(playedSample("Once", "Burst", 128 * 75, 0));
    volume.description.addSample(playedSample("Looped", "Cycle128", 128, 1));
    volume.description.addWaveform("Right", Rate, sineCycles(64, 2));
    SampleDesc wide = stereoSample("Wide", "Cycle128", "Right", Rate);
    wide.length = 392;
    wide.params.pan = -32;
    volume.description.addSample(wide);
    volume.description.addSamplebank({"All", {"Once", "Looped", "Wide"}});
    OpenedVolume opened(volume.description);

    const std::string path = exportTo(*opened.samplebank("All"), InstrumentFormat::SoundFont, "All");
    EXPECT_EQ(libInstPatchWarnings(path), std::vector<std::string>{});
    const std::string file = testsupport::readFile(path);
    const std::vector<SoundFontSampleFrames> samples = soundFontSamples(file);
    ASSERT_EQ(samples.size(), 4u);
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(samples[i].start, samples[i].loopStart);
        EXPECT_LT(samples[i].loopStart, samples[i].loopEnd);
        EXPECT_LE(samples[i].loopEnd, samples[i].end);
    }
    EXPECT_EQ(samples[0].loopEnd, samples[0].end);  // the played wave, for a sample that does not loop
    const auto zones = soundFontZones(file);
    ASSERT_EQ(zones.size(), 4u);
    constexpr uint16_t GenPan = 17;
    EXPECT_EQ(zones[2].at(GenPan), -500);  // the left channel stays at the left
    EXPECT_EQ(zones[3].at(GenPan), 250);   // the right one moves half way: pan -32 is -50%
}

// What an export leaves out, changes or clamps is said: an instrument with no samples, a region
// no velocity plays, a WAV unity note past 127, a level too quiet for a format, a tracking past
// an opcode's range, and the fields neither format can follow.
TEST(InstrumentFiles, WhatAnExportCannotKeepIsSaid) {
    SineVolume volume;
    struct Case {
        const char* name;
        std::function<void(SampleParams&)> change;
        InstrumentFormat format;
        const char* note;
    };
    const Case cases[] = {
        {"Deaf", [](SampleParams& p) { p.velocityHigh = 0; }, InstrumentFormat::Sfz, "its top velocity is 0, so no note plays it"},
        {"High", [](SampleParams& p) { p.key = 127, p.coarseTune = -12; }, InstrumentFormat::Sfz,
         "the unity note of its WAV file lies outside 0-127; 127 written"},
        {"Faint", [](SampleParams& p) { p.level = 1; }, InstrumentFormat::SoundFont,
         "level -84.2 dB raised to -57.6 dB, the quietest a SoundFont plays"},
        {"Keen", [](SampleParams& p) { p.filterCutoff = 60, p.cutoffVelocitySensitivity = 127; }, InstrumentFormat::Sfz,
         "the cutoff's velocity tracking (cents) +11959 clamped to +9600, the most SFZ holds"},
        {"Bright", [](SampleParams& p) { p.cutoffVelocitySensitivity = 20; }, InstrumentFormat::SoundFont,
         "filter cutoff +15391 cents clamped to +13500, the SoundFont range"},
        {"Banded", [](SampleParams& p) { p.filterType = 3, p.filterCutoff = 60; }, InstrumentFormat::Sfz,
         "filter type 3 has no counterpart here; written without its filter"},
        {"Odd", [](SampleParams& p) { p.ampAttackMode = 2; }, InstrumentFormat::Sfz,
         "amplitude attack mode 2 is not known; its attack is read as a rate"},
        {"Wobble", [](SampleParams& p) { p.lfoWave = 9, p.lfoPitchDepth = 10; }, InstrumentFormat::Sfz,
         "LFO wave 9 is not known; written as a triangle"},
        {"Ramp", [](SampleParams& p) { p.lfoWave = 0, p.lfoPitchDepth = 10; }, InstrumentFormat::SoundFont,
         "SoundFont's LFO is a triangle; the LFO's wave is not kept"},
        {"Bent", [](SampleParams& p) { p.otherBytes.push_back({141, 40}); }, InstrumentFormat::Sfz,  // pitch EG attack level
         "the pitch envelope is not carried over"},
    };
    for (const Case& c : cases) {
        SampleDesc sample = playedSample(c.name, "Cycle128", 128, 1);
        c.change(sample.params);
        volume.description.addSample(sample);
    }
    volume.description.addSamplebank({"Empty", {}});
    OpenedVolume opened(volume.description);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string("x") + instrumentExtension(c.format);
        const Outcome<InstrumentFiles> written =
            exportInstrument(*opened.sample(c.name), c.format, testsupport::makeTempDir() + "/" + name);
        ASSERT_TRUE(written.ok()) << written.message;
        EXPECT_TRUE(anyLineHolds(written.value.notes, std::string("Sample '") + c.name + "': " + c.note))
            << testing::PrintToString(written.value.notes);
    }
    const Outcome<InstrumentFiles> empty = exportInto(testsupport::makeTempDir(), *opened.samplebank("Empty"), "x.sfz");
    EXPECT_TRUE(anyLineHolds(empty.value.notes, "'Empty' plays no sample: the instrument is written empty"))
        << testing::PrintToString(empty.value.notes);
}
