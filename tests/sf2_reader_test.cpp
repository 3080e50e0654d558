// SPDX-License-Identifier: MIT
// SoundFont 2 files read as presets of sounds, from files the test writes itself: a stereo
// pair, global zones of a preset and an instrument, address offsets fine and coarse, tuning
// added up; and damaged files (cut short, counts and indices past their lists, chunks past
// their list) refused with a sentence naming the file.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "audio/sf2_generators.h"
#include "image/unexpected_error.h"
#include "tests/test_support.h"
#include "writer/instrument_import.h"
#include "writer/sf2_reader.h"

using namespace zeth;

namespace {

constexpr uint16_t MonoSample = 1, RightSample = 2, LeftSample = 4;

struct TestSample {
    std::string name;
    std::vector<int16_t> frames;
    uint32_t loopStart = 0, loopEnd = 0;  // from the sample's first frame; the end one past the loop
    uint32_t rate = 44100;
    uint8_t pitch = 60;
    int8_t correction = 0;
    uint16_t link = 0, type = MonoSample;
};

using TestZone = std::vector<std::pair<uint16_t, uint16_t>>;  // generators in order

struct TestList {
    std::string name;
    std::vector<TestZone> zones;
};

uint16_t range(uint8_t low, uint8_t high) { return uint16_t(low | high << 8); }
uint16_t amount(int value) { return uint16_t(int16_t(value)); }

class Bytes {
public:
    void u16(uint16_t v) { text += char(v & 0xFF), text += char(v >> 8); }
    void u32(uint32_t v) { u16(uint16_t(v)), u16(uint16_t(v >> 16)); }
    void name(const std::string& n) { text += (n + std::string(20, '\0')).substr(0, 20); }
    void chunk(const char* id, const std::string& body) {
        text += id;
        u32(uint32_t(body.size()));
        text += body;
        if (body.size() % 2) text += '\0';
    }
    std::string text;
};

// A SoundFont file as the format lays it out, of the presets, instruments and samples given.
struct TestSoundFont {
    std::vector<TestList> presets, instruments;
    std::vector<TestSample> samples;

    std::string bytes() const {
        Bytes smpl, shdr;
        uint32_t at = 0;
        for (const TestSample& sample : samples) {
            for (const int16_t frame : sample.frames) smpl.u16(uint16_t(frame));
            for (int i = 0; i < 46; ++i) smpl.u16(0);
            shdr.name(sample.name);
            for (uint32_t point : {at, at + uint32_t(sample.frames.size()), at + sample.loopStart, at + sample.loopEnd})
                shdr.u32(point);
            shdr.u32(sample.rate);
            shdr.text += char(sample.pitch);
            shdr.text += char(sample.correction);
            shdr.u16(sample.link);
            shdr.u16(sample.type);
            at += uint32_t(sample.frames.size()) + 46;
        }
        shdr.name("EOS");
        for (int i = 0; i < 13; ++i) shdr.u16(0);
        Bytes pdta;
        lists(presets, true, pdta);
        lists(instruments, false, pdta);
        pdta.chunk("shdr", shdr.text);

        Bytes info, sdta, body;
        Bytes version;
        version.u16(2), version.u16(1);
        info.chunk("ifil", version.text);
        sdta.chunk("smpl", smpl.text);
        body.text = "sfbk";
        body.chunk("LIST", "INFO" + info.text);
        body.chunk("LIST", "sdta" + sdta.text);
        body.chunk("LIST", "pdta" + pdta.text);
        Bytes file;
        file.chunk("RIFF", body.text);
        return file.text;
    }

private:
    // The header, bag, modulator and generator chunks of presets or instruments.
    static void lists(const std::vector<TestList>& all, bool preset, Bytes& pdta) {
        Bytes headers, bags, modulators, generators;
        uint16_t bag = 0, generator = 0;
        for (size_t i = 0; i <= all.size(); ++i) {
            headers.name(i < all.size() ? all[i].name : preset ? "EOP" : "EOI");
            if (preset) headers.u16(uint16_t(i)), headers.u16(0);
            headers.u16(bag);
            if (preset) headers.u32(0), headers.u32(0), headers.u32(0);
            if (i == all.size()) break;
            for (const TestZone& zone : all[i].zones) {
                bags.u16(generator), bags.u16(0);
                ++bag;
                for (const auto& [number, value] : zone) generators.u16(number), generators.u16(value), ++generator;
            }
        }
        bags.u16(generator), bags.u16(0);
        for (int i = 0; i < 5; ++i) modulators.u16(0);
        generators.u32(0);
        pdta.chunk(preset ? "phdr" : "inst", headers.text);
        pdta.chunk(preset ? "pbag" : "ibag", bags.text);
        pdta.chunk(preset ? "pmod" : "imod", modulators.text);
        pdta.chunk(preset ? "pgen" : "igen", generators.text);
    }
};

std::vector<int16_t> ramp(size_t count, int start, int step) {
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = int16_t(start + int(i) * step);
    return out;
}

std::vector<int16_t> slice(const std::vector<int16_t>& frames, size_t first, size_t end) {
    return std::vector<int16_t>(frames.begin() + std::ptrdiff_t(first), frames.begin() + std::ptrdiff_t(end));
}

std::string written(const TestSoundFont& soundFont, const std::string& name = "test.sf2") {
    const std::string path = testsupport::makeTempDir() + "/" + name;
    testsupport::writeFile(path, soundFont.bytes());
    return path;
}

std::vector<InstrumentSounds> soundsOf(const std::string& path, std::vector<std::string>& notes,
                                       InstrumentImportOptions options = {}) {
    try {
        return readInstrumentSounds(path, options, notes);
    } catch (const UnexpectedError& error) {
        ADD_FAILURE() << error.sentence;
        return {};
    }
}

void expectLoop(const std::optional<SoundLoop>& loop, uint32_t start, uint32_t length, SamplerLoopMode mode) {
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->start, start);
    EXPECT_EQ(loop->length, length);
    EXPECT_EQ(loop->mode, mode);
}

// A stereo pad: its halves linked, each a zone of one instrument at the same keys.
TestSoundFont stereoPad() {
    TestSoundFont font;
    font.samples.push_back({"Pad-L", ramp(300, -3000, 20), 100, 250, 32000, 62, 0, 1, LeftSample});
    font.samples.push_back({"Pad-R", ramp(300, 3000, -20), 100, 250, 32000, 62, 0, 0, RightSample});
    font.instruments.push_back({"Pad", {{{GenKeyRange, range(40, 80)}, {GenPan, amount(500)}, {GenSampleModes, 1}, {GenSampleId, 1}},
                                        {{GenKeyRange, range(40, 80)}, {GenPan, amount(-500)}, {GenSampleModes, 1}, {GenSampleId, 0}}}});
    font.presets.push_back({"Stereo Pad", {{{GenInstrument, 0}}}});
    return font;
}

}  // namespace

// The two halves of a stereo sample, zones of one instrument at the same keys, are one stereo
// sound: the left's frames on the left whichever zone comes first, its loop, key and rate.
TEST(Sf2Reader, AStereoPairIsOneSound) {
    const TestSoundFont font = stereoPad();
    std::vector<std::string> notes;
    const std::vector<InstrumentSounds> instruments = soundsOf(written(font), notes);
    ASSERT_EQ(instruments.size(), 1u);
    EXPECT_EQ(instruments[0].name, "Stereo Pad");
    ASSERT_EQ(instruments[0].sounds.size(), 1u);
    const NewSound& sound = instruments[0].sounds[0];
    EXPECT_EQ(sound.name, "Pad");
    EXPECT_EQ(sound.rate, 32000u);
    EXPECT_EQ(sound.left, font.samples[0].frames);
    EXPECT_EQ(sound.right, font.samples[1].frames);
    EXPECT_EQ(sound.rootKey, 62);
    EXPECT_EQ(sound.keyLow, 40);
    EXPECT_EQ(sound.keyHigh, 80);
    expectLoop(sound.loop, 100, 150, SamplerLoopMode::LoopWhileSounding);
    EXPECT_EQ(notes, std::vector<std::string>{});  // the halves' pans are the stereo sound's sides

    // At different keys the halves are two sounds, each mono, and their pans are said.
    TestSoundFont apart = font;
    apart.instruments[0].zones[1][0].second = range(81, 100);
    notes.clear();
    const std::vector<InstrumentSounds> two = soundsOf(written(apart), notes);
    ASSERT_EQ(two.size(), 1u);
    ASSERT_EQ(two[0].sounds.size(), 2u);
    EXPECT_EQ(two[0].sounds[0].left, font.samples[1].frames);
    EXPECT_TRUE(two[0].sounds[0].right.empty());
    EXPECT_EQ(two[0].sounds[1].keyLow, 81);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "Preset 'Stereo Pad': the sampler's sounds keep none of its zones' pan; they were left out.");
}

// Global zones give their generators to the zones after them, which may set their own; a
// preset's tuning adds to its instrument's and its ranges narrow the instrument's; the address
// offsets, coarse ones in 32768 frames, move the sample's points.
TEST(Sf2Reader, GlobalZonesOffsetsAndTuning) {
    TestSoundFont font;
    const std::vector<int16_t> frames = ramp(40000, -20000, 1);
    font.samples.push_back({"Long", frames, 100, 1900, 44100, 70, -7});
    font.instruments.push_back({"Split",
                                {{{GenKeyRange, range(0, 63)}, {GenCoarseTune, 2}, {GenSampleModes, 3}, {GenOverridingRootKey, 50},
                                  {GenInitialFilterFc, 8000}},
                                 {{GenStartOffset, 10}, {GenEndOffset, amount(-10)}, {GenLoopStartOffset, 5}, {GenSampleId, 0}},
                                 {{GenKeyRange, range(64, 127)}, {GenSampleModes, 0}, {GenStartCoarseOffset, 1},
                                  {GenFineTune, amount(-10)}, {GenSampleId, 0}}}});
    font.presets.push_back({"Split Piano",
                            {{{GenVelocityRange, range(0, 100)}, {GenCoarseTune, 1}, {GenAttackVolEnv, amount(-2000)}},
                             {{GenKeyRange, range(10, 100)}, {GenInstrument, 0}}}});
    std::vector<std::string> notes;
    const std::vector<InstrumentSounds> instruments = soundsOf(written(font), notes);
    ASSERT_EQ(instruments.size(), 1u);
    ASSERT_EQ(instruments[0].sounds.size(), 2u);

    const NewSound& low = instruments[0].sounds[0];
    EXPECT_EQ(low.left, slice(frames, 10, 39990));
    expectLoop(low.loop, 95, 1795, SamplerLoopMode::LoopWhileHeld);
    EXPECT_EQ(low.keyLow, 10);
    EXPECT_EQ(low.keyHigh, 63);
    EXPECT_EQ(low.velocityLow, 0);
    EXPECT_EQ(low.velocityHigh, 100);
    EXPECT_EQ(low.rootKey, 50);
    EXPECT_EQ(low.coarseTune, 3);
    EXPECT_EQ(low.fineTune, -6);  // the sample's -7 cents

    const NewSound& high = instruments[0].sounds[1];
    EXPECT_EQ(high.left, slice(frames, 32768, 40000));
    EXPECT_FALSE(high.loop);
    EXPECT_EQ(high.keyLow, 64);
    EXPECT_EQ(high.keyHigh, 100);
    EXPECT_EQ(high.coarseTune, 3);
    EXPECT_EQ(high.fineTune, -15);  // -17 cents
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "Preset 'Split Piano': the sampler's sounds keep none of its zones' filter and volume envelope; "
                        "they were left out.");
}

// A zone the preset's ranges leave no key or velocity of is said and left out; a range byte past
// 127 is held at 127.
TEST(Sf2Reader, ZonesOutsideThePresetsRangesAreLeftOut) {
    TestSoundFont font = stereoPad();
    font.instruments[0].zones[0][0].second = range(10, 20);  // the right half, below the preset's keys
    font.instruments[0].zones[1].insert(font.instruments[0].zones[1].begin() + 1, {GenVelocityRange, range(5, 200)});
    font.presets[0].zones[0].insert(font.presets[0].zones[0].begin(), {GenKeyRange, range(30, 127)});
    std::vector<std::string> notes;
    const std::vector<InstrumentSounds> instruments = soundsOf(written(font), notes);
    ASSERT_EQ(instruments.size(), 1u);
    ASSERT_EQ(instruments[0].sounds.size(), 1u);
    const NewSound& left = instruments[0].sounds[0];
    EXPECT_EQ(left.left, font.samples[0].frames);
    EXPECT_TRUE(left.right.empty());
    EXPECT_EQ(left.keyLow, 40);
    EXPECT_EQ(left.velocityLow, 5);
    EXPECT_EQ(left.velocityHigh, 127);
    ASSERT_GE(notes.size(), 1u);
    EXPECT_EQ(notes[0], "A zone of instrument 'Pad' plays no key or velocity that preset 'Stereo Pad' plays; it was left out.");

    // More zones than a samplebank can hold sounds are refused before their frames are read.
    TestSoundFont crowded = stereoPad();
    crowded.instruments[0].zones.assign(511, {{GenSampleId, 0}});
    const std::string path = written(crowded);
    try {
        importInstrument(path);
        ADD_FAILURE() << "imported";
    } catch (const UnexpectedError& error) {
        EXPECT_EQ(error.sentence, "Preset 'Stereo Pad' of '" + path + "' plays 511 zones; a samplebank of the sampler holds "
                                  "at most 255 sounds.");
    }
}

// Damage of every kind is a sentence naming the file, never a crash or a read past the data.
TEST(Sf2Reader, DamagedFilesAreRefusedWithASentence) {
    const std::string good = stereoPad().bytes();
    auto at = [&](const std::string& id) { return good.find(id); };
    auto patched16 = [](std::string bytes, size_t offset, uint16_t value) {
        bytes[offset] = char(value & 0xFF), bytes[offset + 1] = char(value >> 8);
        return bytes;
    };
    const struct {
        const char* label;
        std::function<std::string()> bytes;
        InstrumentImportOptions options;
        const char* said;
    } cases[] = {
        {"cut short", [&] { return good.substr(0, good.size() / 2); }, {}, "is cut short: it says it holds"},
        {"only its first bytes", [&] { return good.substr(0, 10); }, {}, "is too short to be a SoundFont file."},
        {"another RIFF file", [&] { std::string b = good; b.replace(8, 4, "WAVE"); return b; }, {}, "is not a SoundFont 2 file."},
        {"a preset out of range", [&] { return good; }, {3, false}, "holds 1 presets; there is no preset 3 (they are counted from 0)."},
        {"the presets' zones past their list", [&] { return patched16(good, at("phdr") + 8 + 38 + 24, 40); }, {},
         "preset 0's zones run past the list of zones."},
        {"a zone's generators past their list", [&] { return patched16(good, at("pbag") + 8 + 4, 900); }, {},
         "runs past the list of generators or modulators."},
        {"an instrument index past the instruments", [&] { return patched16(good, at("pgen") + 8 + 2, 5); }, {},
         "is damaged: preset 'Stereo Pad' plays instrument 5 of its 1."},
        {"a sample index past the samples", [&] { return patched16(good, at("igen") + 8 + 4 * 3 + 2, 9); }, {},
         "is damaged: instrument 'Pad' plays sample 9 of its 2."},
        {"a sample's end past the sample data", [&] { return patched16(good, at("shdr") + 8 + 24 + 2, 7); }, {},
         "is damaged: Sample 'Pad-L' of preset 'Stereo Pad' plays frames 0 to"},
        {"a chunk past its list", [&] { return patched16(good, at("igen") + 6, 0x7FFF); }, {},
         "is damaged: its 'igen' chunk runs past the end of its 'pdta' list."},
        {"a chunk of no whole number of records", [&] { return patched16(good, at("phdr") + 4, 75); }, {},
         "is damaged: its 'phdr' chunk of 75 bytes holds no whole number of 38-byte records."},
        {"a chunk left out", [&] { std::string b = good; b.replace(at("imod"), 4, "xmod"); return b; }, {},
         "is damaged: its 'pdta' list has no 'imod' chunk."},
        {"no sample data", [&] { std::string b = good; b.replace(at("smpl"), 4, "smpx"); return b; }, {},
         "holds no sample data (no 'smpl' chunk)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = testsupport::makeTempDir() + "/damaged.sf2";
        testsupport::writeFile(path, c.bytes());
        try {
            importInstrument(path, c.options);
            ADD_FAILURE() << "imported";
        } catch (const UnexpectedError& error) {
            EXPECT_EQ(error.sentence.rfind("'" + path + "' ", 0), 0u) << error.sentence;
            EXPECT_NE(error.sentence.find(c.said), std::string::npos) << error.sentence;
        }
    }
}

// The samples of a preset at a rate the sampler does not play are resampled, and said; a
// preset that plays nothing is said and left out while the others are made.
TEST(Sf2Reader, RatesAreFittedAndEmptyPresetsSaid) {
    TestSoundFont font = stereoPad();
    font.samples.push_back({"Odd", ramp(2400, 0, 5), 0, 0, 24000});
    font.instruments.push_back({"Odd", {{{GenSampleId, 2}}}});
    font.presets.push_back({"Odd Rate", {{{GenInstrument, 1}}}});
    font.presets.push_back({"Silent", {}});
    const NewItem item = importInstrument(written(font));
    std::vector<std::string> banks;
    for (const ItemFile& file : item.files)
        if (file.kind == SamplerFileKind::Samplebank) banks.push_back(file.name);
    EXPECT_EQ(banks, (std::vector<std::string>{"Stereo Pad", "Odd Rate"}));
    bool resampled = false, silent = false;
    for (const std::string& note : item.notes) {
        resampled = resampled || note == "Sample 'Odd' of preset 'Odd Rate' was resampled from 24000 Hz to 32000 Hz.";
        silent = silent || note.find("Preset 'Silent' of '") == 0;
    }
    EXPECT_TRUE(resampled) << testing::PrintToString(item.notes);
    EXPECT_TRUE(silent) << testing::PrintToString(item.notes);
}
