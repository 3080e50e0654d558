// SPDX-License-Identifier: MIT
// Samples, samplebanks and programs as instruments: SoundFont files rendered by FluidSynth and
// judged by pitch, length and which sample sounds; SFZ files parsed back opcode by opcode.

#include <gtest/gtest.h>
#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "audio/sf2_writer.h"
#include "browse/browse_tree.h"
#include "browse/instrument_export.h"
#include "browse/opened_medium.h"
#include "browse/private_instrument_export.h"
#include "content/program.h"
#include "content/waveform.h"
#include "image/disk_image.h"
#include "tests/instrument_fixtures.h"
#include "tests/media/floppy_builder.h"
#include "tests/media/testmedia.h"
#include "tests/opened_volume.h"
#include "tests/test_support.h"

using namespace zeth;
using namespace testmedia;
using namespace instrumenttest;
using testsupport::OpenedVolume;

namespace {

// FluidSynth, rendering offline at 48 kHz with no reverb or chorus.
class Renderer {
public:
    explicit Renderer(const std::string& soundFont) {
        // Kept, not printed ("no preset on the drum channel" comes with every file).
        fluid_set_log_function(FLUID_WARN, collectWarning, &warnings);
        settings = new_fluid_settings();
        fluid_settings_setnum(settings, "synth.sample-rate", Rate);
        fluid_settings_setint(settings, "synth.reverb.active", 0);
        fluid_settings_setint(settings, "synth.chorus.active", 0);
        synth = new_fluid_synth(settings);
        loaded = fluid_synth_sfload(synth, soundFont.c_str(), 1) != FLUID_FAILED;
    }
    ~Renderer() {
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
        fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    }
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // The left channel of a note held for `heldSeconds`, then `afterSeconds` after its release.
    std::vector<float> note(int key, int velocity, double heldSeconds, double afterSeconds = 0.1) {
        fluid_synth_system_reset(synth);
        std::vector<float> out;
        fluid_synth_noteon(synth, 0, key, velocity);
        render(heldSeconds, out);
        fluid_synth_noteoff(synth, 0, key);
        render(afterSeconds, out);
        return out;
    }

    bool loaded = false;
    std::vector<std::string> warnings;  // FluidSynth's, while it loaded and played the file

private:
    static void collectWarning(int, const char* message, void* warnings) {
        static_cast<std::vector<std::string>*>(warnings)->push_back(message);
    }

    void render(double seconds, std::vector<float>& out) {
        const size_t frames = size_t(seconds * Rate);
        std::vector<float> left(frames), right(frames);
        fluid_synth_write_float(synth, int(frames), left.data(), 0, 1, right.data(), 0, 1);
        out.insert(out.end(), left.begin(), left.end());
    }

    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
};






}  // namespace

// A note at the root key plays the frames at their own pitch; an octave up doubles it; fine
// tune moves it by steps of 1/1024 octave.
TEST(SoundFontExport, PitchFollowsKeyAndFineTune) {
    SineVolume volume;
    struct Case {
        const char* name;
        int8_t fine;
        int8_t coarse;
        int key;
        double hz;
    };
    const Case cases[] = {
        {"AtRoot", 0, 0, 66, 375.0},
        {"OctaveUp", 0, 0, 78, 750.0},
        {"OctaveDown", 0, 0, 54, 187.5},
        {"FineDown", -20, 0, 66, 375.0 * std::pow(2.0, -20 / 1024.0)},
        {"FineUp", 40, 0, 66, 375.0 * std::pow(2.0, 40 / 1024.0)},
        {"CoarseUp", 0, 7, 66, 375.0 * std::pow(2.0, 7 / 12.0)},
    };
    for (const Case& c : cases) {
        SampleDesc sample = playedSample(c.name, "Cycle128", 128, 1);
        sample.params.fineTune = c.fine;
        sample.params.coarseTune = c.coarse;
        volume.description.addSample(sample);
    }
    OpenedVolume opened(volume.description);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Renderer renderer(exportTo(*opened.sample(c.name), InstrumentFormat::SoundFont, c.name));
        ASSERT_TRUE(renderer.loaded);
        const std::vector<float> audio = renderer.note(c.key, 100, 1.0);
        EXPECT_NEAR(frequencyOf(audio, 0.2, 0.9), c.hz, 0.2);
    }
}

// A looping sample keeps sounding from its loop while the note is held; a sample without a
// loop sounds for its own length and stops. The rendered level follows the frames.
TEST(SoundFontExport, LoopKeepsSoundingAndNoLoopStops) {
    SineVolume volume;
    volume.description.addSample(playedSample("Looped", "Cycle128", 128, 1));
    volume.description.addSample(playedSample("Once", "Burst", 128 * 75, 0));
    volume.description.addSample(playedSample("HeldLoop", "Burst", 128 * 75, 2));
    OpenedVolume opened(volume.description);

    Renderer looped(exportTo(*opened.sample("Looped"), InstrumentFormat::SoundFont, "Looped"));
    std::vector<float> audio = looped.note(66, 127, 1.0);
    EXPECT_GT(rmsOf(audio, 0.8, 0.95), 0.02);
    EXPECT_NEAR(rmsOf(audio, 0.8, 0.95), rmsOf(audio, 0.1, 0.25), 0.02);

    Renderer once(exportTo(*opened.sample("Once"), InstrumentFormat::SoundFont, "Once"));
    audio = once.note(66, 127, 1.0);
    EXPECT_GT(rmsOf(audio, 0.05, 0.15), 0.02);        // its 0.2 s of frames sound
    EXPECT_LT(rmsOf(audio, 0.25, 0.9), 1e-4);         // then nothing, though the key is held
    EXPECT_NEAR(frequencyOf(audio, 0.02, 0.18), 375.0, 0.5);

    // Looping while the key is held, playing on to the end after release.
    Renderer held(exportTo(*opened.sample("HeldLoop"), InstrumentFormat::SoundFont, "HeldLoop"));
    audio = held.note(66, 127, 0.6, 0.5);
    EXPECT_GT(rmsOf(audio, 0.45, 0.55), 0.02);
}

// The key ranges and velocity ranges of a samplebank's members pick the member that sounds.
TEST(SoundFontExport, KeyAndVelocityRangesPickTheSample) {
    SineVolume volume;
    SampleDesc low = playedSample("Low", "Cycle128", 128, 1);
    low.params.keyRangeHigh = 65;
    SampleDesc highSoft = playedSample("HighSoft", "Cycle128", 128, 1);
    highSoft.params.keyRangeLow = 66;
    highSoft.params.velocityHigh = 63;
    SampleDesc highLoud = playedSample("HighLoud", "Cycle64", 128, 1);
    highLoud.params.keyRangeLow = 66;
    highLoud.params.velocityLow = 64;
    for (const SampleDesc& sample : {low, highSoft, highLoud}) volume.description.addSample(sample);
    volume.description.addSamplebank({"Layers", {"Low", "HighSoft", "HighLoud"}});
    OpenedVolume opened(volume.description);

    Renderer renderer(exportTo(*opened.samplebank("Layers"), InstrumentFormat::SoundFont, "Layers"));
    struct Case {
        int key, velocity;
        double hz;
    };
    for (const Case& c : {Case{65, 100, 375.0 * std::pow(2.0, -1 / 12.0)}, Case{66, 40, 375.0}, Case{66, 100, 750.0},
                          Case{70, 127, 750.0 * std::pow(2.0, 4 / 12.0)}}) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " velocity " << c.velocity);
        EXPECT_NEAR(frequencyOf(renderer.note(c.key, c.velocity, 0.5), 0.1, 0.45), c.hz, 0.3);
    }
}

// The sampler's own single-cycle waveforms: 128 frames looped, key 66 sounding at 369.9 Hz.
TEST(SoundFontExport, RealSingleCycleWaveformsSoundAtTheirKey) {
    const std::string disk = testsupport::makeTempDir() + "/a4k-test-26.hds";
    ASSERT_EQ(testsupport::runCommand("(gzip -dc " + testsupport::quoted(DELVANE_FIXTURE_DIR "/real-media/a4k-test-26.hds.gz") +
                                      " > " + testsupport::quoted(disk) + ")"),
              0);
    const std::string out = testsupport::makeTempDir();
    auto exportAs = [&](const std::string& node, const std::string& path) {
        std::string error;
        EXPECT_EQ(testsupport::runCommand(testsupport::quoted(DELVANE_CLI_PATH) + " export-instrument " +
                                              testsupport::quoted(disk) + " " + testsupport::quoted(node) + " " +
                                              testsupport::quoted(path),
                                          nullptr, &error),
                  0)
            << error;
    };
    for (const char* name : {"sine wave", "triangle"}) {
        SCOPED_TRACE(name);
        const std::string node = std::string("A/New Volume/Samples/") + name;
        const std::string sf2 = out + "/" + name + ".sf2", sfz = out + "/" + name + ".sfz";
        exportAs(node, sf2);
        Renderer renderer(sf2);
        ASSERT_TRUE(renderer.loaded);
        EXPECT_NEAR(frequencyOf(renderer.note(66, 100, 1.0), 0.2, 0.9), 369.9, 1.0);

        exportAs(node, sfz);
        auto regions = sfzRegions(testsupport::readFile(sfz));
        ASSERT_EQ(regions.size(), 1u);
        EXPECT_EQ(std::stoi(regions[0]["loop_end"]) - std::stoi(regions[0]["loop_start"]) + 1, 128);
        EXPECT_EQ(regions[0]["pitch_keycenter"], "66");
        EXPECT_EQ(regions[0]["tune"], "-23");
    }
}

// Every opcode of a region, from the sample's fields and a program entry's offsets and limits.
TEST(SfzExport, RegionsCarryEveryMappedField) {
    SineVolume volume;
    SampleDesc sample = playedSample("Pad", "Burst", 128 * 70, 2);
    sample.params.key = 60;
    sample.params.coarseTune = -2;
    sample.params.fineTune = 10;
    sample.params.keyRangeLow = 48;
    sample.params.keyRangeHigh = 72;
    sample.params.velocityLow = 10;
    sample.params.velocityHigh = 120;
    sample.params.level = 64;
    sample.params.pan = -32;
    sample.params.waveStart = 128;
    sample.params.loopStart = 256;
    sample.params.loopLength = 1280;
    sample.params.ampAttackRate = 60;
    sample.params.ampDecayRate = 80;
    sample.params.ampReleaseRate = 50;
    sample.params.ampSustainLevel = 64;
    sample.params.velocitySensitivity = 64;
    sample.params.filterCutoff = 64;
    sample.params.filterQ = 127;
    sample.params.cutoffVelocitySensitivity = 10;
    sample.params.filterEnvelopeRates = {100, 90, 127};
    sample.params.filterEnvelopeLevels = {0, 40, 20, 0};
    sample.params.lfoSpeed = 127;
    sample.params.lfoPitchDepth = 127;
    volume.description.addSample(sample);
    SampleDesc backwards = playedSample("Back", "Burst", 128 * 75, 5);
    volume.description.addSample(backwards);
    volume.description.addSamplebank({"Bank", {"Back"}});
    AssignmentDesc entry{"Pad", TypeSample, 2};
    entry.levelOffset = 10;
    entry.panOffset = 100;  // clamped at the right
    entry.fineTuneOffset = -20;
    entry.coarseTuneOffset = 1;
    entry.keyRangeShift = 12;
    entry.keyLimitLow = 62;
    entry.keyLimitHigh = 80;
    entry.velocityLimitLow = 30;
    AssignmentDesc bankEntry{"Bank", TypeSamplebank, 20};
    volume.description.addProgram({"Prog", "Prog", 127, -12, 120, {entry, bankEntry}});
    OpenedVolume opened(volume.description);

    std::vector<std::string> notes;
    const std::string path = exportTo(*opened.program(0), InstrumentFormat::Sfz, "Prog", &notes);
    auto regions = sfzRegions(testsupport::readFile(path));
    ASSERT_EQ(regions.size(), 2u);
    // Rates: 20 s at 0, half as long each 10 steps up; cutoff 20 Hz to 20 kHz over 0-127 (94.17
    // cents a step); Q 127 is 24 dB; LFO speed 127 is 40 Hz, depth 127 an octave each way.
    const std::map<std::string, std::string> pad = {
        {"sample", "Pad.wav"},      {"lochan", "3"},          {"hichan", "3"},
        {"lokey", "62"},            {"hikey", "80"},          {"pitch_keycenter", "72"},
        {"lovel", "30"},            {"hivel", "120"},         {"transpose", "-13"},
        {"tune", "-12"},            {"volume", "-9.38"},      {"pan", "98.4"},
        {"offset", "128"},          {"end", "9087"},          {"loop_mode", "loop_sustain"},
        {"loop_start", "256"},      {"loop_end", "1535"},
        {"ampeg_attack", "0.3125"}, {"ampeg_decay", "0.0781"}, {"ampeg_sustain", "50.39"},
        {"ampeg_release", "0.6250"}, {"amp_veltrack", "50.4"},
        {"fil_type", "lpf_2p"},     {"cutoff", "649.9"},      {"resonance", "24.00"},
        {"fil_veltrack", "942"},    {"fileg_depth", "3767"},  {"fileg_start", "0.00"},
        {"fileg_attack", "0.0195"}, {"fileg_decay", "0.0391"}, {"fileg_sustain", "50.00"},
        {"fileg_release", "0.0000"},
        {"lfo01_wave", "0"},        {"lfo01_freq", "40.000"}, {"lfo01_delay", "0.0000"},
        {"lfo01_pitch", "1200.0"},
    };
    EXPECT_EQ(regions[0], pad);
    // Channel B04 keeps its number; the one-shot played backwards keeps both.
    EXPECT_EQ(regions[1]["lochan"], "4");
    EXPECT_EQ(regions[1]["loop_mode"], "one_shot");
    EXPECT_EQ(regions[1]["direction"], "reverse");
    EXPECT_EQ(regions[1]["sample"], "Back.wav");
    bool panNote = false, channelNote = false;
    for (const std::string& note : notes) {
        panNote = panNote || note.find("pan 68 clamped to 63") != std::string::npos;
        channelNote = channelNote || note.find("channel B04") != std::string::npos;
    }
    EXPECT_TRUE(panNote);
    EXPECT_TRUE(channelNote);
    EXPECT_EQ(testsupport::readFile(path.substr(0, path.rfind('/')) + "/Pad.wav").substr(0, 4), "RIFF");
}

// Values outside their ranges are clamped or dropped, with a note each; the rest is written. A
// loop starts no earlier than the played wave (one that lies wholly before it is left out): the
// SoundFont of each sample plays with no loop FluidSynth finds outside its sample.
TEST(SfzExport, OutOfRangeValuesAreClampedAndSaid) {
    SineVolume volume;
    struct Case {
        const char* name;
        int8_t low;
        uint8_t high;
        uint32_t waveStart, waveLength, loopStart, loopLength;
        const char* lokey;
        const char* hikey;
        const char* loopMode;
        const char* loopStartOpcode;  // empty: none
        const char* note;
    };
    const Case cases[] = {
        {"Wide", -1, 128, 0, 128, 0, 128, "0", "127", "loop_continuous", "0", "key range low -1 clamped to 0"},
        {"Upturned", 70, 50, 0, 128, 0, 128, "70", "70", "loop_continuous", "0", "key range high 50 below low 70"},
        {"LoopPastEnd", 0, 127, 0, 128, 100, 100, "0", "127", "no_loop", "", "does not lie inside"},
        {"EarlyLoop", 0, 127, 32, 96, 0, 128, "0", "127", "loop_continuous", "32",
         "starts at frame 0, before its wave; it starts with the wave at frame 32"},
        {"LoopBefore", 0, 127, 64, 64, 0, 32, "0", "127", "no_loop", "", "(frames 0-31) lies before its wave"},
    };
    for (const Case& c : cases) {
        SampleDesc sample = playedSample(c.name, "Cycle128", 128, 1);
        sample.params.keyRangeLow = c.low;
        sample.params.keyRangeHigh = c.high;
        sample.params.waveStart = c.waveStart;
        sample.params.waveLength = c.waveLength;
        sample.params.loopStart = c.loopStart;
        sample.params.loopLength = c.loopLength;
        volume.description.addSample(sample);
    }
    OpenedVolume opened(volume.description);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> notes;
        auto regions = sfzRegions(testsupport::readFile(exportTo(*opened.sample(c.name), InstrumentFormat::Sfz, c.name, &notes)));
        ASSERT_EQ(regions.size(), 1u);
        EXPECT_EQ(regions[0]["lokey"], c.lokey);
        EXPECT_EQ(regions[0]["hikey"], c.hikey);
        EXPECT_EQ(regions[0]["loop_mode"], c.loopMode);
        EXPECT_EQ(regions[0].count("loop_start") ? regions[0]["loop_start"] : "", c.loopStartOpcode);
        EXPECT_EQ(regions[0]["offset"], std::to_string(c.waveStart));
        bool said = false;
        for (const std::string& note : notes) said = said || note.find(c.note) != std::string::npos;
        EXPECT_TRUE(said) << testing::PrintToString(notes);
        // The SoundFont of the same sample loads and plays, its loop inside its sample.
        Renderer renderer(exportTo(*opened.sample(c.name), InstrumentFormat::SoundFont, c.name));
        ASSERT_TRUE(renderer.loaded);
        EXPECT_GT(rmsOf(renderer.note(std::stoi(c.lokey), 100, 0.2), 0.0, 0.1), 0.01);
        for (const std::string& warning : renderer.warnings) EXPECT_EQ(warning.find("loop"), std::string::npos) << warning;
    }
}

// The batch export writes every samplebank and program beside the WAV files; an SFZ names
// them by the paths the batch gave them, and a SoundFont plays.
TEST(BatchInstrumentExport, InstrumentsBesideTheWavFiles) {
    SineVolume volume;
    volume.description.addSample(playedSample("Tone", "Cycle128", 128, 1));
    volume.description.addSample(playedSample("Tone ", "Cycle64", 128, 1));  // the same file name: "Tone (2).wav"
    volume.description.addSamplebank({"Bank", {"Tone", "Tone "}});
    volume.description.addProgram({"Prog", "Prog", 100, 0, 120, {{"Bank", TypeSamplebank, 0}, {"Tone", TypeSample, 1}}});
    OpenedVolume opened(volume.description);
    for (const char* format : {"sfz", "sf2"}) {
        SCOPED_TRACE(format);
        const std::string out = testsupport::makeTempDir();
        std::string listed, error;
        ASSERT_EQ(testsupport::runCommand(testsupport::quoted(DELVANE_CLI_PATH) + " export-all --instruments " + format +
                                              " " + testsupport::quoted(opened.path) + " " + testsupport::quoted(out),
                                          &listed, &error),
                  0)
            << error;
        const std::string folder = out + "/A - PART/VOL/";
        for (const char* name : {"Tone.wav", "Tone (2).wav"})
            EXPECT_NE(listed.find(folder + name), std::string::npos) << listed;
        for (const char* name : {"Bank", "Prog"}) {
            const std::string instrument = folder + name + "." + format;
            EXPECT_NE(listed.find(instrument), std::string::npos) << listed;
            if (std::string(format) == "sf2") {
                Renderer renderer(instrument);
                EXPECT_TRUE(renderer.loaded);
                continue;
            }
            for (auto& region : sfzRegions(testsupport::readFile(instrument)))
                EXPECT_EQ(testsupport::readFile(folder + region["sample"]).substr(0, 4), "RIFF") << region["sample"];
        }
    }
}

namespace {

// The files below `root`, by their paths relative to it, with their bytes.
std::map<std::string, std::string> filesIn(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& [path, bytes] : testsupport::filesBelow(root)) files[path] = bytes;
    return files;
}

// The first node labelled `label` below `node`, reading the tree on the way.
BrowseNode* findLabelled(BrowseNode& node, const std::string& label) {
    prepareNode(node);
    for (auto& child : node.childNodes) {
        if (child->label == label) return child.get();
        if (BrowseNode* found = findLabelled(*child, label)) return found;
    }
    return nullptr;
}

// A volume whose samplebank "Bank" plays two samples, written as each kind of medium the
// window opens: a disk image, a volume archive and a floppy image.
struct BankMedia {
    BankMedia() {
        SineVolume sines;
        sines.description.addSample(playedSample("Tone", "Cycle128", 128, 1));
        sines.description.addSample(playedSample("Burst", "Burst", 128 * 75, 0));
        sines.description.addSamplebank({"Bank", {"Tone", "Burst"}});
        const std::string dir = testsupport::makeTempDir();
        Disk disk;
        disk.partitions.resize(1);
        disk.partitions[0].name = "PART";
        addVolumes(disk.partitions[0], {sines.description});
        writeDisk(disk, paths[0] = dir + "/bank.bin");
        writeArchive(archiveFromVolume(sines.description, "Bank\r\n"), paths[1] = dir + "/bank.a3k");
        writeFloppy(floppyFromVolume(sines.description), paths[2] = dir + "/bank.img");
    }
    std::string paths[3];
};

}  // namespace

// The export on a second opening of the medium writes what the export writes on the window's
// own: disk, archive and floppy alike, the node found again by its path.
TEST(PrivateInstrumentExport, WritesOnASecondOpeningWhatTheExportWritesOnTheFirst) {
    BankMedia media;
    for (const std::string& path : media.paths) {
        SCOPED_TRACE(path);
        BrowseTree tree;
        BrowseNode* opened = tree.openFile(path).value;
        ASSERT_NE(nullptr, opened);
        BrowseNode* bank = findLabelled(*opened, "Bank");
        ASSERT_NE(nullptr, bank);
        OpenedMedium* medium = tree.mediumOf(*bank);
        ASSERT_NE(nullptr, medium);
        const std::map<InstrumentFormat, size_t> filesWritten = {{InstrumentFormat::Sfz, 3},
                                                                 {InstrumentFormat::SoundFont, 1},
                                                                 {InstrumentFormat::DecentSampler, 3},
                                                                 {InstrumentFormat::Multisample, 1}};
        for (const auto& [format, fileCount] : filesWritten) {
            SCOPED_TRACE(instrumentExtension(format));
            const std::string expected = testsupport::makeTempDir(), privately = testsupport::makeTempDir();
            const std::string name = std::string("/bank") + instrumentExtension(format);
            ASSERT_TRUE(exportInstrument(*bank->element->asFile(), format, expected + name).ok());
            Outcome<std::unique_ptr<PrivateInstrumentExport>> prepared =
                PrivateInstrumentExport::prepare(*medium, *bank, format, privately + name);
            ASSERT_TRUE(prepared.ok()) << prepared.message;
            PrivateInstrumentExport* job = prepared.value.get();
            const Outcome<InstrumentFiles> exported = job->run();
            EXPECT_TRUE(exported.ok()) << exported.message;
            EXPECT_EQ(2u, job->progress.samplesRead.load());
            EXPECT_EQ(job->progress.bytesToRead.load(), job->progress.bytesRead.load());
            EXPECT_TRUE(filesIn(expected) == filesIn(privately));
            EXPECT_EQ(fileCount, filesIn(privately).size());
        }
    }
}

// A stopped export, and one refused before it starts, leave the folder as it was: nothing
// written, and the files of the same names that were there stay as they were.
TEST(PrivateInstrumentExport, AStoppedOrRefusedExportLeavesTheFolderAsItWas) {
    BankMedia media;
    BrowseTree tree;
    BrowseNode* bank = findLabelled(*tree.openFile(media.paths[0]).value, "Bank");
    ASSERT_NE(nullptr, bank);
    OpenedMedium* medium = tree.mediumOf(*bank);
    const std::string out = testsupport::makeTempDir();
    testsupport::writeFile(out + "/bank.sfz", "an instrument of the same name");
    testsupport::writeFile(out + "/Tone.wav", "a WAV file of the same name");
    const std::map<std::string, std::string> before = filesIn(out);

    Outcome<std::unique_ptr<PrivateInstrumentExport>> job =
        PrivateInstrumentExport::prepare(*medium, *bank, InstrumentFormat::Sfz, out + "/bank.sfz");
    ASSERT_TRUE(job.ok()) << job.message;
    job.value->progress.stop = true;
    const Outcome<InstrumentFiles> stopped = job.value->run();
    EXPECT_EQ(BrowseResult::Kind::Cancelled, stopped.kind);
    EXPECT_TRUE(stopped.value.files.empty());
    EXPECT_EQ("Export cancelled: nothing was written", stopped.message);
    EXPECT_TRUE(before == filesIn(out));

    // A WAV beside the instrument would land on an open medium: refused before anything is read.
    const std::string openMedium = out + "/Burst.wav";
    testsupport::writeFile(openMedium, "an open medium");
    auto reading = std::make_unique<DiskImage>();
    ASSERT_EQ(0, reading->openFile(openMedium.c_str()));
    const Outcome<std::unique_ptr<PrivateInstrumentExport>> refused =
        PrivateInstrumentExport::prepare(*medium, *bank, InstrumentFormat::Sfz, out + "/bank.sfz");
    EXPECT_EQ(BrowseResult::Kind::Failed, refused.kind);
    EXPECT_EQ(nullptr, refused.value);
    EXPECT_EQ("'" + openMedium + "' is a medium open in this program ('" + openMedium +
                  "'); nothing was written. Choose another file.",
              refused.message);
    EXPECT_EQ("an open medium", testsupport::readFile(openMedium));
    reading.reset();
    std::remove(openMedium.c_str());
    EXPECT_TRUE(before == filesIn(out));
}

namespace {

// The instrument zones' tuning generators of a SoundFont file, zone by zone in file order.
struct ZoneTuning {
    int coarse = 0, fine = 0;
};
std::vector<ZoneTuning> zoneTunings(const std::string& file) {
    constexpr uint16_t GenCoarseTune = 51, GenFineTune = 52;
    std::vector<ZoneTuning> tunings;
    for (const auto& zone : soundFontZones(file))
        tunings.push_back({zone.count(GenCoarseTune) ? zone.at(GenCoarseTune) : 0, zone.count(GenFineTune) ? zone.at(GenFineTune) : 0});
    return tunings;
}

}  // namespace

// A tuning past what a format holds is clamped to its range and said; a fine tune of a
// semitone or more moves its whole semitones to the coarse tune instead, losing nothing.
TEST(InstrumentExport, TuningIsClampedToEachFormatsRange) {
    SineVolume volume;
    struct Case {
        const char* name;
        int8_t coarse, fine, coarseOffset, fineOffset;
        ZoneTuning soundFont;
        const char* transpose;
        const char* tune;
        const char* soundFontNote;  // empty: none
        const char* sfzNote;
    };
    const Case cases[] = {
        {"Highest", 127, 0, 127, 0, {120, 99}, "127", "0", "tuning +25400 cents clamped to +12099",
         "transpose +254 clamped to +127"},
        {"Lowest", -128, 0, -128, 0, {-120, -99}, "-127", "0", "tuning -25600 cents clamped to -12099",
         "transpose -256 clamped to -127"},
        {"AlmostASemitone", 0, 85, 0, 0, {1, 0}, "0", "100", "", ""},  // 99.6 cents
        {"ThreeSemitonesFine", 0, 127, 0, 127, {2, 98}, "2", "98", "", ""},  // 254 steps, 297.7 cents
        {"Within", -3, 10, 1, -20, {-2, -12}, "-2", "-12", "", ""},
    };
    ProgramDesc program{"Tunes", "Tunes", 100, 0, 120, {}};
    for (const Case& c : cases) {
        SampleDesc sample = playedSample(c.name, "Cycle128", 128, 1);
        sample.params.coarseTune = c.coarse;
        sample.params.fineTune = c.fine;
        volume.description.addSample(sample);
        AssignmentDesc entry{c.name, TypeSample, 0};
        entry.coarseTuneOffset = c.coarseOffset;
        entry.fineTuneOffset = c.fineOffset;
        program.assignments.push_back(entry);
    }
    volume.description.addProgram(program);
    OpenedVolume opened(volume.description);

    std::vector<std::string> soundFontNotes, sfzNotes;
    const std::string sf2 = exportTo(*opened.program(0), InstrumentFormat::SoundFont, "Tunes", &soundFontNotes);
    const auto regions = sfzRegions(testsupport::readFile(exportTo(*opened.program(0), InstrumentFormat::Sfz, "Tunes", &sfzNotes)));
    const std::vector<ZoneTuning> zones = zoneTunings(testsupport::readFile(sf2));
    ASSERT_EQ(zones.size(), std::size(cases));
    ASSERT_EQ(regions.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zones[i].coarse, c.soundFont.coarse);
        EXPECT_EQ(zones[i].fine, c.soundFont.fine);
        EXPECT_EQ(regions[i].at("transpose"), c.transpose);
        EXPECT_EQ(regions[i].at("tune"), c.tune);
        const std::string sample = std::string("Sample '") + c.name + "': ";
        EXPECT_EQ(anyLineHolds(soundFontNotes, sample + "tuning"), *c.soundFontNote != '\0');
        EXPECT_EQ(anyLineHolds(sfzNotes, sample + "transpose"), *c.sfzNote != '\0');
        if (*c.soundFontNote) {
            EXPECT_TRUE(anyLineHolds(soundFontNotes, sample + c.soundFontNote)) << testing::PrintToString(soundFontNotes);
        }
        if (*c.sfzNote) {
            EXPECT_TRUE(anyLineHolds(sfzNotes, sample + c.sfzNote)) << testing::PrintToString(sfzNotes);
        }
    }
    Renderer renderer(sf2);
    EXPECT_TRUE(renderer.loaded);
}

// Where a SoundFont's 32-bit sizes end: the size worked out before writing is the size
// written, and an instrument whose file would reach 4 GiB is refused before a byte of it is
// written; the last size below the limit is not.
TEST(SoundFontExport, SizesPastFourGibAreRefusedBeforeWriting) {
    SineVolume volume;
    volume.description.addSample(playedSample("Tone", "Cycle128", 128, 1));
    volume.description.addWaveform("Right", Rate, sineCycles(64, 2));
    volume.description.addSample(stereoSample("Wide", "Cycle128", "Right", Rate));
    volume.description.addSamplebank({"Both", {"Tone", "Wide"}});
    OpenedVolume opened(volume.description);
    Instrument instrument = *instrumentOf(*opened.samplebank("Both"));
    const std::string dir = testsupport::makeTempDir();
    std::vector<std::string> notes;
    ASSERT_EQ(writeSoundFont(instrument, dir + "/small.sf2", notes), 0);
    const std::string small = testsupport::readFile(dir + "/small.sf2");
    EXPECT_EQ(soundFontBytes(instrument), small.size());
    EXPECT_EQ(uint8_t(small[4]) | uint8_t(small[5]) << 8 | uint8_t(small[6]) << 16 | uint32_t(uint8_t(small[7])) << 24,
              small.size() - 8);

    // The stereo sample stores two channels: each frame more is 4 bytes of file.
    InstrumentRegion& wide = instrument.groups[0].regions[1];
    ASSERT_EQ(wide.channels, 2u);
    const uint64_t lastPlainFile = 0xFFFFFFFEull + 8;
    const uint64_t room = lastPlainFile - soundFontBytes(instrument);
    wide.frameCount += uint32_t(room / 4);
    if (room % 4) instrument.groups[0].regions[0].frameCount += uint32_t(room % 4 / 2);
    ASSERT_EQ(soundFontBytes(instrument), lastPlainFile);
    EXPECT_EQ(soundFontRefusal(instrument), "");

    instrument.groups[0].regions[0].frameCount += 1;
    EXPECT_EQ(soundFontBytes(instrument), lastPlainFile + 2);
    EXPECT_EQ(soundFontRefusal(instrument), "'Both' would make a SoundFont of 4.00 GiB; the format holds at most 4 GiB: "
                                            "nothing was written");
    EXPECT_EQ(writeSoundFont(instrument, dir + "/large.sf2", notes), 1);
    EXPECT_FALSE(std::filesystem::exists(dir + "/large.sf2"));
}

namespace {

// A medium that runs `onRead` before each of its reads.
class WatchedDiskImage : public DiskImage {
public:
    std::function<void()> onRead;

protected:
    ssize_t readMedium(void* out, size_t bytes, uint64_t offset) override {
        if (onRead) onRead();
        return DiskImage::readMedium(out, bytes, offset);
    }
};

}  // namespace

// An instrument's export holds at most one sample's audio at any time: whenever the medium is
// read, the waveforms held in memory (by anyone) add up to no more than the largest sample's
// audio, in either format; the files are those of an export on a plain medium.
TEST(InstrumentExport, HoldsNoMoreThanOneSamplesAudioAtATime) {
    SineVolume volume;
    std::vector<std::string> members;
    for (int i = 0; i < 5; ++i) {
        const std::string name = "Big" + std::to_string(i);
        volume.description.addWaveform(name, Rate, sineCycles(100 + i, 600));  // ~120 KB each
        volume.description.addSample(playedSample(name, name, 128, 0));
        members.push_back(name);
    }
    volume.description.addWaveform("BigRight", Rate, sineCycles(90, 600));
    volume.description.addSample(stereoSample("Wide", "Big0", "BigRight", Rate));
    members.push_back("Wide");
    volume.description.addSamplebank({"Many", members});
    auto watched = std::make_unique<WatchedDiskImage>();
    WatchedDiskImage& medium = *watched;
    OpenedVolume opened(volume.description, std::move(watched));
    OpenedVolume plain(volume.description);

    uint64_t largestSample = 0;
    for (const std::string& member : members) {
        YamahaAxkSample* sample = opened.sample(member);
        uint64_t bytes = sample->leftWaveform()->dataSize();
        if (sample->rightWaveform()) bytes += sample->rightWaveform()->dataSize();
        largestSample = std::max(largestSample, bytes);
    }
    uint64_t mostHeld = 0;
    unsigned reads = 0;
    medium.onRead = [&] {
        uint64_t held = 0;
        for (YamahaAxkWaveform* waveform : opened.volume->waveforms)
            if (waveform->isDataHeld()) held += waveform->dataSize();
        mostHeld = std::max(mostHeld, held);
        ++reads;
    };
    for (InstrumentFormat format : {InstrumentFormat::Sfz, InstrumentFormat::SoundFont}) {
        SCOPED_TRACE(instrumentExtension(format));
        mostHeld = reads = 0;
        const std::string dir = testsupport::makeTempDir(), plainDir = testsupport::makeTempDir();
        const std::string name = std::string("/many") + instrumentExtension(format);
        InstrumentExportProgress progress;
        const Outcome<InstrumentFiles> written = exportInstrument(*opened.samplebank("Many"), format, dir + name, &progress);
        ASSERT_TRUE(written.ok()) << written.message;
        EXPECT_GE(reads, members.size());
        EXPECT_LE(mostHeld, largestSample);
        EXPECT_EQ(progress.samplesRead.load(), members.size());
        EXPECT_EQ(progress.bytesRead.load(), progress.bytesToRead.load());
        ASSERT_TRUE(exportInstrument(*plain.samplebank("Many"), format, plainDir + name).ok());
        EXPECT_TRUE(filesIn(dir) == filesIn(plainDir));
        for (const std::string& member : members) EXPECT_FALSE(opened.sample(member)->isWaveformDataHeld()) << member;
    }
}
