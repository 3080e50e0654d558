// SPDX-License-Identifier: MIT
// A volume as one SoundFont bank, played by FluidSynth from a MIDI file with program changes;
// the DecentSampler and multisample formats parsed back (tinyxml2, libzip) and compared region
// by region with the SoundFont of the same instrument.

#include <gtest/gtest.h>
#include <fluidsynth.h>
#include <tinyxml2.h>
#include <zip.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "browse/instrument_export.h"
#include "content/program.h"
#include "tests/media/testmedia.h"
#include "tests/opened_volume.h"
#include "tests/test_support.h"

using namespace zeth;
using namespace testmedia;
using testsupport::OpenedVolume;

namespace {

constexpr uint32_t Rate = 48000;
constexpr int RootKey = 66;
constexpr uint8_t KitChannelStored = 9;  // easy-edit channel A10

// `cycles` periods of a sine of `period` frames and the sampler's four guard frames.
std::vector<int16_t> tone(unsigned period, unsigned cycles) {
    std::vector<int16_t> frames;
    const unsigned wave = period * cycles;
    for (unsigned i = 0; i < wave + 4; ++i)
        frames.push_back(int16_t(std::lround(16000 * std::sin(2 * 3.14159265358979 * (i % wave) / period))));
    return frames;
}

// A sample of waveform `waveform` (one period of `period` frames, looped), at the root key.
SampleDesc loopedTone(const std::string& name, const std::string& waveform, unsigned period) {
    SampleDesc sample = monoSample(name, waveform, Rate);
    sample.length = 392;
    sample.params.key = RootKey;
    sample.params.loopMode = 1;
    sample.params.waveLength = period;
    sample.params.loopLength = period;
    return sample;
}

uint32_t u32At(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8 | uint8_t(bytes[at + 2]) << 16 |
                    uint32_t(uint8_t(bytes[at + 3])) << 24);
}
uint16_t u16At(const std::string& bytes, size_t at) { return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); }

// A SoundFont read back record by record: its presets in file order, each with the zones of
// the instrument it names, each zone with its generators and its sample's header.
struct SoundFontZone {
    std::map<uint16_t, uint16_t> generators;
    uint32_t start = 0, end = 0, loopStart = 0, loopEnd = 0;
    int16_t generator(uint16_t id, int16_t otherwise = 0) const {
        auto found = generators.find(id);
        return found == generators.end() ? otherwise : int16_t(found->second);
    }
    unsigned rangeLow(uint16_t id) const { return generators.count(id) ? generators.at(id) & 0xff : 0; }
    unsigned rangeHigh(uint16_t id) const { return generators.count(id) ? generators.at(id) >> 8 : 127; }
};
struct SoundFontPresetRead {
    std::string name;
    unsigned bank = 0, number = 0;
    std::vector<SoundFontZone> zones;
};

enum : uint16_t { GenPan = 17, GenInstrument = 41, GenKeys = 43, GenVelocities = 44, GenCoarse = 51, GenFine = 52,
                  GenSample = 53, GenModes = 54, GenRoot = 58 };

std::map<std::string, std::string> pdtaChunks(const std::string& file) {
    std::map<std::string, std::string> chunks;
    for (size_t at = 12; at + 8 <= file.size(); at += 8 + u32At(file, at + 4) + u32At(file, at + 4) % 2) {
        if (file.substr(at, 4) != "LIST" || file.substr(at + 8, 4) != "pdta") continue;
        const size_t end = at + 8 + u32At(file, at + 4);
        for (size_t sub = at + 12; sub + 8 <= end; sub += 8 + u32At(file, sub + 4))
            chunks[file.substr(sub, 4)] = file.substr(sub + 8, u32At(file, sub + 4));
    }
    return chunks;
}

// The generators of zone `bag` of a bag list (4-byte records) over a generator list.
std::map<uint16_t, uint16_t> zoneGenerators(const std::string& bags, const std::string& generators, size_t bag) {
    std::map<uint16_t, uint16_t> found;
    for (size_t g = u16At(bags, 4 * bag); g < u16At(bags, 4 * (bag + 1)); ++g)
        found[u16At(generators, 4 * g)] = u16At(generators, 4 * g + 2);
    return found;
}

std::vector<SoundFontZone> instrumentZones(std::map<std::string, std::string>& chunks, size_t instrument) {
    std::vector<SoundFontZone> zones;
    const std::string& inst = chunks["inst"];
    for (size_t bag = u16At(inst, 22 * instrument + 20); bag < u16At(inst, 22 * (instrument + 1) + 20); ++bag) {
        SoundFontZone zone;
        zone.generators = zoneGenerators(chunks["ibag"], chunks["igen"], bag);
        const size_t header = 46 * zone.generators.at(GenSample);
        const std::string& shdr = chunks["shdr"];
        zone.start = u32At(shdr, header + 20);
        zone.end = u32At(shdr, header + 24);
        zone.loopStart = u32At(shdr, header + 28);
        zone.loopEnd = u32At(shdr, header + 32);
        zones.push_back(zone);
    }
    return zones;
}

std::vector<SoundFontPresetRead> soundFontPresets(const std::string& file) {
    std::map<std::string, std::string> chunks = pdtaChunks(file);
    const std::string& phdr = chunks["phdr"];
    std::vector<SoundFontPresetRead> presets;
    for (size_t i = 0; i + 1 < phdr.size() / 38; ++i) {
        SoundFontPresetRead preset;
        preset.name = phdr.substr(38 * i, 20).c_str();
        preset.number = u16At(phdr, 38 * i + 20);
        preset.bank = u16At(phdr, 38 * i + 22);
        for (size_t bag = u16At(phdr, 38 * i + 24); bag < u16At(phdr, 38 * (i + 1) + 24); ++bag) {
            auto generators = zoneGenerators(chunks["pbag"], chunks["pgen"], bag);
            if (generators.count(GenInstrument)) preset.zones = instrumentZones(chunks, generators.at(GenInstrument));
        }
        presets.push_back(preset);
    }
    return presets;
}

// A MIDI file of one track: events at ticks of 1/960 s (480 a quarter note at 120 BPM).
struct MidiEvent {
    uint32_t tick;
    std::vector<uint8_t> message;
};
constexpr double TicksPerSecond = 960;

std::string midiFile(const std::vector<MidiEvent>& events) {
    std::string track;
    uint32_t last = 0;
    auto putVariable = [&](uint32_t value) {
        std::string bytes(1, char(value & 0x7f));
        for (value >>= 7; value; value >>= 7) bytes.insert(bytes.begin(), char(0x80 | (value & 0x7f)));
        track += bytes;
    };
    for (const MidiEvent& event : events) {
        putVariable(event.tick - last);
        last = event.tick;
        track.append(event.message.begin(), event.message.end());
    }
    putVariable(0);
    track += std::string("\xff\x2f\x00", 3);
    auto bigEndian = [](uint32_t value, int bytes) {
        std::string out;
        for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out += char(value >> shift);
        return out;
    };
    return "MThd" + bigEndian(6, 4) + bigEndian(0, 2) + bigEndian(1, 2) + bigEndian(480, 2) + "MTrk" +
           bigEndian(uint32_t(track.size()), 4) + track;
}

// FluidSynth playing a MIDI file through a SoundFont offline, timed by the samples it renders.
std::vector<float> renderMidi(const std::string& soundFont, const std::string& midi, double seconds) {
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    std::unique_ptr<fluid_settings_t, void (*)(fluid_settings_t*)> settings(new_fluid_settings(), delete_fluid_settings);
    fluid_settings_setnum(settings.get(), "synth.sample-rate", Rate);
    fluid_settings_setint(settings.get(), "synth.reverb.active", 0);
    fluid_settings_setint(settings.get(), "synth.chorus.active", 0);
    fluid_settings_setstr(settings.get(), "player.timing-source", "sample");
    std::unique_ptr<fluid_synth_t, void (*)(fluid_synth_t*)> synth(new_fluid_synth(settings.get()), delete_fluid_synth);
    std::vector<float> left;
    if (fluid_synth_sfload(synth.get(), soundFont.c_str(), 1) == FLUID_FAILED) return left;
    std::unique_ptr<fluid_player_t, void (*)(fluid_player_t*)> player(new_fluid_player(synth.get()), delete_fluid_player);
    fluid_player_add_mem(player.get(), midi.data(), midi.size());
    fluid_player_play(player.get());
    constexpr int Block = 64;
    std::vector<float> l(Block), r(Block);
    while (left.size() < size_t(seconds * Rate)) {
        fluid_synth_write_float(synth.get(), Block, l.data(), 0, 1, r.data(), 0, 1);
        left.insert(left.end(), l.begin(), l.end());
    }
    fluid_player_stop(player.get());
    fluid_player_join(player.get());
    return left;
}

// Frequency from the rising zero crossings in [from, to) seconds; 0 for silence.
double frequencyBetween(const std::vector<float>& audio, double from, double to) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = size_t(from * Rate) + 1; i < size_t(to * Rate) && i < audio.size(); ++i) {
        if (!(audio[i - 1] < 0 && audio[i] >= 0) || std::fabs(audio[i] - audio[i - 1]) < 1e-4) continue;
        const double at = (i - 1) + audio[i - 1] / (audio[i - 1] - audio[i]);
        if (first < 0) first = at;
        last = at;
        ++crossings;
    }
    return crossings < 2 ? 0 : (crossings - 1) * Rate / (last - first);
}

// Four tones a volume plays by program and samplebank: 375, 750, 1500 and 500 Hz.
struct BankVolume {
    BankVolume() {
        volume.addWaveform("Low", Rate, tone(128, 1));
        volume.addWaveform("High", Rate, tone(64, 2));
        volume.addWaveform("Top", Rate, tone(32, 4));
        volume.addWaveform("Drum", Rate, tone(96, 1));
        volume.addSample(loopedTone("Low", "Low", 128));
        volume.addSample(loopedTone("High", "High", 128));
        volume.addSample(loopedTone("Top", "Top", 128));
        volume.addSample(loopedTone("Drum", "Drum", 96));
        volume.addSamplebank({"Tops", {"Top"}});
        volume.addProgram({"Lows", "Lows", 100, 0, 120, {{"Low", TypeSample, 0}}});
        volume.addProgram({"Kit", "Kit", 100, 0, 120, {{"Drum", TypeSample, KitChannelStored}}});
        // Channel 10 and channel 1: no kit.
        volume.addProgram({"Mixed", "Mixed", 100, 0, 120,
                           {{"Drum", TypeSample, KitChannelStored}, {"Low", TypeSample, 0}}});
        volume.addProgram({"Highs", "Highs", 100, 0, 120, {{"High", TypeSample, 0}}});
    }
    Volume volume{"BANKS"};
};

std::string cli(const std::string& arguments, std::string* out = nullptr, int* status = nullptr) {
    std::string listed, error;
    const int code = testsupport::runCommand(testsupport::quoted(DELVANE_CLI_PATH) + " " + arguments, &listed, &error);
    if (out) *out = listed;
    if (status) *status = code;
    return error;
}

std::string q(const std::string& text) { return testsupport::quoted(text); }

}  // namespace

// One SoundFont holds the volume: the programs numbered in order, the kit (every entry on
// channel 10) in bank 128, then the samplebank. A MIDI file's program changes pick each preset
// in FluidSynth, and channel 10 plays the kit with no program change at all.
TEST(SoundFontBank, ProgramChangesPickEachPresetAndChannelTenPlaysTheKit) {
    BankVolume bank;
    OpenedVolume opened(bank.volume);
    const std::string out = testsupport::makeTempDir() + "/banks.sf2";
    const Outcome<InstrumentFiles> written = exportSoundFontBank(*opened.volume, out);
    ASSERT_TRUE(written.ok()) << written.message;

    struct Expected {
        const char* name;
        unsigned bank, number;
    };
    const Expected expected[] = {{"Lows", 0, 0}, {"Kit", 128, 0}, {"Mixed", 0, 1}, {"Highs", 0, 2}, {"Tops", 0, 3}};
    const std::vector<SoundFontPresetRead> presets = soundFontPresets(testsupport::readFile(out));
    ASSERT_EQ(std::size(expected), presets.size());
    for (size_t i = 0; i < presets.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(expected[i].name, presets[i].name);
        EXPECT_EQ(expected[i].bank, presets[i].bank);
        EXPECT_EQ(expected[i].number, presets[i].number);
        EXPECT_FALSE(presets[i].zones.empty());
    }
    EXPECT_EQ(2u, presets[2].zones.size());  // both entries of "Mixed"

    auto on = [](uint32_t tick, uint8_t channel) { return MidiEvent{tick, {uint8_t(0x90 | channel), RootKey, 100}}; };
    auto off = [](uint32_t tick, uint8_t channel) { return MidiEvent{tick, {uint8_t(0x80 | channel), RootKey, 0}}; };
    auto program = [](uint32_t tick, uint8_t number) { return MidiEvent{tick, {0xc0, number}}; };
    const uint32_t half = uint32_t(TicksPerSecond / 2);
    const std::string midi = midiFile({program(0, 0), on(0, 0), off(half - 96, 0),
                                       program(half, 2), on(half, 0), off(2 * half - 96, 0),
                                       program(2 * half, 3), on(2 * half, 0), off(3 * half - 96, 0),
                                       on(3 * half, 9), off(4 * half - 96, 9)});
    const std::vector<float> audio = renderMidi(out, midi, 2.1);
    ASSERT_FALSE(audio.empty());
    struct Heard {
        const char* what;
        double from;
        double hertz;
    };
    for (const Heard& heard : {Heard{"program 0: Lows", 0.1, 375}, Heard{"program 2: Highs", 0.6, 750},
                               Heard{"program 3: the samplebank", 1.1, 1500}, Heard{"channel 10: the kit", 1.6, 500}}) {
        SCOPED_TRACE(heard.what);
        EXPECT_NEAR(heard.hertz, frequencyBetween(audio, heard.from, heard.from + 0.25), 3);
    }
}

// The tool writes a bank from a volume, and one per volume from export-all; a format the
// output's extension contradicts, or a bank in another format, is wrong usage and writes nothing.
TEST(SoundFontBank, TheToolWritesBanksAndRefusesContradictions) {
    BankVolume bank;
    OpenedVolume opened(bank.volume);
    struct Case {
        const char* arguments;  // after the medium: {out} is the output folder
        int status;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"'PART/BANKS' {out}/v.sf2 --bank", 0, {"v.sf2"}},
        {"'PART/BANKS' {out}/v --bank", 0, {"v"}},
        {"'PART/BANKS' {out}/v.sfz --bank", 2, {}},
        {"'PART/BANKS' {out}/v.sf2 --bank --format dspreset", 2, {}},
        {"'PART/BANKS/Samples/Low' {out}/v.sf2 --bank", 1, {}},
        {"'PART/BANKS/Samplebanks/Tops' {out}/t.sfz --format sf2", 2, {}},
        {"'PART/BANKS/Samplebanks/Tops' {out}/t.multisample --format dspreset", 2, {}},
        {"'PART/BANKS/Samplebanks/Tops' {out}/t.dspreset", 0, {"t Samples/Top.wav", "t.dspreset"}},
        {"'PART/BANKS/Samplebanks/Tops' {out}/t.MULTISAMPLE", 0, {"t.MULTISAMPLE"}},
        {"'PART/BANKS/Samplebanks/Tops' {out}/t --format Multisample", 0, {"t"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string out = testsupport::makeTempDir();
        std::string arguments = c.arguments;
        arguments.replace(arguments.find("{out}"), 5, q(out));
        int status = -1;
        const std::string error = cli("export-instrument " + q(opened.path) + " " + arguments, nullptr, &status);
        EXPECT_EQ(c.status, status) << error;
        std::vector<std::string> files;
        for (const auto& [path, bytes] : testsupport::filesBelow(out)) files.push_back(path);
        EXPECT_EQ(c.files, files);
    }

    for (const char* options : {"--bank", "--instruments sfz --bank", "--instruments multisample --bank"}) {
        SCOPED_TRACE(options);
        int status = -1;
        const std::string out = testsupport::makeTempDir();
        cli(std::string("export-all ") + options + " " + q(opened.path) + " " + q(out), nullptr, &status);
        EXPECT_EQ(2, status);
        EXPECT_TRUE(testsupport::filesBelow(out).empty());
    }
    const std::string out = testsupport::makeTempDir();
    std::string listed;
    int status = -1;
    const std::string error =
        cli("export-all --instruments sf2 --bank " + q(opened.path) + " " + q(out), &listed, &status);
    ASSERT_EQ(0, status) << error;
    const std::string soundFont = out + "/A - PART/BANKS/BANKS.sf2";
    EXPECT_NE(std::string::npos, listed.find(soundFont + "\n")) << listed;
    EXPECT_EQ(std::string::npos, listed.find("Lows.sf2")) << listed;
    EXPECT_EQ(5u, soundFontPresets(testsupport::readFile(soundFont)).size());
}

// A bank the format's 16-bit record numbers cannot count, and one with no preset at all, are
// refused before anything is written, each with its sentence.
TEST(SoundFontBank, RefusesABankPastTheFormatsCountsOrWithoutPresets) {
    Volume many("MANY");
    many.addWaveform("Cycle", Rate, tone(64, 1));
    std::vector<std::string> members;
    for (int i = 0; i < 128; ++i) {
        members.push_back("S" + std::to_string(i));
        many.addSample(loopedTone(members.back(), "Cycle", 64));
    }
    many.addSamplebank({"All", members});
    // 120 programs of the 128 samples: 15360 zones of six generators each, past the 65535 the
    // format counts.
    for (int i = 0; i < 120; ++i) {
        const std::string name = "P" + std::to_string(i);
        many.addProgram({name, name, 100, 0, 120, {{"All", TypeSamplebank, 0}}});
    }
    Volume none("NONE");
    none.addWaveform("Cycle", Rate, tone(64, 1));
    none.addSample(loopedTone("Alone", "Cycle", 64));
    struct Case {
        const Volume& volume;
        const char* problem;
    };
    for (const Case& c : {Case{many, "counts at most 65535 of each: nothing was written"},
                          Case{none, "'NONE' has no program or samplebank to play: no SoundFont was written"}}) {
        SCOPED_TRACE(c.volume.name);
        OpenedVolume opened(c.volume);
        const std::string out = testsupport::makeTempDir();
        const Outcome<InstrumentFiles> result = exportSoundFontBank(*opened.volume, out + "/bank.sf2");
        EXPECT_EQ(BrowseResult::Kind::Failed, result.kind);
        EXPECT_NE(std::string::npos, result.message.find(c.problem)) << result.message;
        EXPECT_TRUE(std::filesystem::is_empty(out));
    }
}

namespace {

// The elements named `name` below `parent`, depth first, each as its attributes.
void collectElements(const tinyxml2::XMLElement* parent, const char* name,
                     std::vector<std::map<std::string, std::string>>& found) {
    for (const tinyxml2::XMLElement* child = parent->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (std::string(child->Name()) == name) {
            std::map<std::string, std::string> attributes;
            for (const tinyxml2::XMLAttribute* a = child->FirstAttribute(); a; a = a->Next()) attributes[a->Name()] = a->Value();
            // A multisample's sample keeps its mapping in child elements: "key.low", "loop.mode".
            for (const tinyxml2::XMLElement* part = child->FirstChildElement(); part; part = part->NextSiblingElement())
                for (const tinyxml2::XMLAttribute* a = part->FirstAttribute(); a; a = a->Next())
                    attributes[std::string(part->Name()) + "." + a->Name()] = a->Value();
            found.push_back(attributes);
        }
        collectElements(child, name, found);
    }
}

std::vector<std::map<std::string, std::string>> xmlSamples(const std::string& text, const char* root) {
    tinyxml2::XMLDocument document;
    EXPECT_EQ(tinyxml2::XML_SUCCESS, document.Parse(text.c_str(), text.size()));
    std::vector<std::map<std::string, std::string>> samples;
    if (const tinyxml2::XMLElement* top = document.FirstChildElement(root)) collectElements(top, "sample", samples);
    return samples;
}

// The entries of a ZIP file by name, with their bytes and whether they are stored uncompressed.
struct ZipEntry {
    std::string bytes;
    bool stored = false;
};
std::map<std::string, ZipEntry> zipEntries(const std::string& path) {
    std::map<std::string, ZipEntry> entries;
    int error = 0;
    std::unique_ptr<zip_t, void (*)(zip_t*)> archive(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error),
                                                     zip_discard);
    EXPECT_NE(nullptr, archive) << "libzip error " << error;
    if (!archive) return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive.get(), 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive.get(), zip_uint64_t(i), 0, &st);
        ZipEntry entry;
        entry.stored = st.comp_method == ZIP_CM_STORE;
        entry.bytes.resize(size_t(st.size));
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen_index(archive.get(), zip_uint64_t(i), 0),
                                                                zip_fclose);
        EXPECT_EQ(zip_int64_t(st.size), zip_fread(file.get(), entry.bytes.data(), st.size));
        entries[st.name] = entry;
    }
    return entries;
}

// Samples whose fields all differ: keys, velocities, tuning, level, pan, wave start and each loop mode.
struct MappedVolume {
    MappedVolume() {
        volume.addWaveform("Burst", Rate, tone(128, 40));
        struct Fields {
            const char* name;
            uint8_t key, low, high, velocityLow, velocityHigh, loopMode, level;
            int8_t coarse, fine, pan;
            uint32_t waveStart, loopStart;
        };
        const Fields fields[] = {
            {"Plain", 48, 30, 50, 0, 127, 0, 127, 0, 0, 0, 0, 0},
            {"Looped", 60, 51, 70, 10, 90, 1, 100, 2, 10, -32, 128, 256},
            {"Held", 72, 71, 90, 91, 127, 2, 64, -3, -20, 40, 256, 512},
            {"Once", 84, 91, 127, 0, 127, 4, 127, 0, 5, 0, 0, 0},
            {"Back", 36, 0, 29, 0, 127, 5, 127, 0, 0, 0, 0, 0},
        };
        for (const Fields& f : fields) {
            SampleDesc sample = monoSample(f.name, "Burst", Rate);
            sample.length = 392;
            sample.params.key = f.key;
            sample.params.keyRangeLow = int8_t(f.low);
            sample.params.keyRangeHigh = f.high;
            sample.params.velocityLow = f.velocityLow;
            sample.params.velocityHigh = f.velocityHigh;
            sample.params.loopMode = f.loopMode;
            sample.params.level = f.level;
            sample.params.coarseTune = f.coarse;
            sample.params.fineTune = f.fine;
            sample.params.pan = f.pan;
            sample.params.waveStart = f.waveStart;
            sample.params.waveLength = 128 * 40 - f.waveStart;
            sample.params.loopStart = f.loopStart;
            sample.params.loopLength = f.loopStart ? 1024 : 0;
            volume.addSample(sample);
            names.push_back(f.name);
        }
        volume.addSamplebank({"Mapped", names});
        // A program of the samplebank on channel 3: SoundFont and both XML formats drop it.
        volume.addProgram({"Prog", "Prog", 100, 0, 120, {{"Mapped", TypeSamplebank, 2}}});
    }
    Volume volume{"MAPPED"};
    std::vector<std::string> names;
};

// A sample of the tone "Burst" (already in `volume`) played whole, with `change` made to its fields.
void addChangedSample(Volume& volume, const char* name, void (*change)(SampleParams&)) {
    SampleDesc sample = monoSample(name, "Burst", Rate);
    sample.length = 392;
    sample.params.waveLength = 128 * 40;
    change(sample.params);
    volume.addSample(sample);
}

InstrumentFiles exportAs(YamahaAxkFile& file, InstrumentFormat format, std::string& path) {
    path = testsupport::makeTempDir() + "/Prog" + instrumentExtension(format);
    const Outcome<InstrumentFiles> result = exportInstrument(file, format, path);
    EXPECT_TRUE(result.ok()) << result.message;
    return result.value;
}

bool noted(const std::vector<std::string>& notes, const std::string& text) {
    for (const std::string& note : notes)
        if (note.find(text) != std::string::npos) return true;
    return false;
}

int number(const std::map<std::string, std::string>& attributes, const std::string& name) {
    auto found = attributes.find(name);
    return found == attributes.end() ? -1 : std::stoi(found->second);
}

double decimal(const std::map<std::string, std::string>& attributes, const std::string& name) {
    auto found = attributes.find(name);
    return found == attributes.end() ? NAN : std::stod(found->second);
}

}  // namespace

// Each DecentSampler and multisample region maps what the SoundFont of the same program maps:
// keys, velocities, root, tuning, played frames and loop, the volume both XML formats give in
// dB alike; what each format cannot hold is said.
TEST(XmlInstrumentFormats, RegionsMatchTheSoundFontRegionByRegion) {
    MappedVolume mapped;
    OpenedVolume opened(mapped.volume);
    YamahaAxkProgram& program = *opened.program(0);
    std::string sf2Path, dsPath, msPath;
    exportAs(program, InstrumentFormat::SoundFont, sf2Path);
    const InstrumentFiles ds = exportAs(program, InstrumentFormat::DecentSampler, dsPath);
    const InstrumentFiles ms = exportAs(program, InstrumentFormat::Multisample, msPath);
    const std::vector<SoundFontPresetRead> presets = soundFontPresets(testsupport::readFile(sf2Path));
    ASSERT_EQ(1u, presets.size());
    const std::vector<SoundFontZone>& zones = presets[0].zones;
    const auto dsSamples = xmlSamples(testsupport::readFile(dsPath), "DecentSampler");
    const auto msSamples = xmlSamples(zipEntries(msPath)["multisample.xml"].bytes, "multisample");
    ASSERT_EQ(mapped.names.size(), zones.size());
    ASSERT_EQ(zones.size(), dsSamples.size());
    ASSERT_EQ(zones.size(), msSamples.size());

    for (size_t i = 0; i < zones.size(); ++i) {
        SCOPED_TRACE(mapped.names[i]);
        const SoundFontZone& zone = zones[i];
        const auto& d = dsSamples[i];
        const auto& m = msSamples[i];
        EXPECT_EQ("Prog Samples/" + mapped.names[i] + ".wav", d.at("path"));
        EXPECT_EQ(mapped.names[i] + ".wav", m.at("file"));
        EXPECT_EQ(int(zone.rangeLow(GenKeys)), number(d, "loNote"));
        EXPECT_EQ(int(zone.rangeHigh(GenKeys)), number(d, "hiNote"));
        EXPECT_EQ(int(zone.rangeLow(GenKeys)), number(m, "key.low"));
        EXPECT_EQ(int(zone.rangeHigh(GenKeys)), number(m, "key.high"));
        EXPECT_EQ(int(zone.rangeLow(GenVelocities)), number(d, "loVel"));
        EXPECT_EQ(int(zone.rangeHigh(GenVelocities)), number(d, "hiVel"));
        EXPECT_EQ(int(zone.rangeLow(GenVelocities)), number(m, "velocity.low"));
        EXPECT_EQ(int(zone.rangeHigh(GenVelocities)), number(m, "velocity.high"));
        EXPECT_EQ(zone.generator(GenRoot), number(d, "rootNote"));
        EXPECT_EQ(zone.generator(GenRoot), number(m, "key.root"));
        const double cents = zone.generator(GenCoarse) * 100 + zone.generator(GenFine);
        EXPECT_NEAR(cents, decimal(d, "tuning") * 100, 0.5);
        EXPECT_NEAR(cents, decimal(m, "key.tune") * 100, 0.5);
        // The played frames and the loop, counted from the first frame played.
        const int played = int(zone.end - zone.start);
        EXPECT_EQ(played, number(d, "end") + 1 - number(d, "start"));
        EXPECT_EQ(played, number(m, "sample-stop") - number(m, "sample-start"));
        const bool loops = zone.generator(GenModes) != 0;
        EXPECT_EQ(loops ? "true" : "false", d.at("loopEnabled"));
        EXPECT_EQ(loops ? "loop" : "off", m.at("loop.mode"));
        if (loops) {
            EXPECT_EQ(int(zone.loopStart - zone.start), number(d, "loopStart") - number(d, "start"));
            EXPECT_EQ(int(zone.loopEnd - zone.start), number(d, "loopEnd") + 1 - number(d, "start"));
            EXPECT_EQ(int(zone.loopStart - zone.start), number(m, "loop.start") - number(m, "sample-start"));
            EXPECT_EQ(int(zone.loopEnd - zone.start), number(m, "loop.stop") - number(m, "sample-start"));
        }
        EXPECT_NEAR(zone.generator(GenPan) / 5.0, decimal(d, "pan"), 0.2);
        EXPECT_DOUBLE_EQ(decimal(m, "gain"), std::stod(d.at("volume").substr(0, d.at("volume").size() - 2)));
        EXPECT_EQ(mapped.names[i] == "Back" ? "true" : "false", m.at("reverse"));
    }
    // Level 64 of 127 is 40 log10(64/127) dB, and the program's level of 100 adds its own.
    EXPECT_NEAR(40 * std::log10(64.0 / 127) + 40 * std::log10(100.0 / 127), decimal(msSamples[2], "gain"), 0.01);

    for (const auto& [what, notes, says] :
         {std::tuple{"DecentSampler", ds.notes, std::vector<std::string>{"DecentSampler keeps no MIDI channels",
                                                                          "'Once': DecentSampler has no one-shot",
                                                                          "'Back': DecentSampler cannot play backwards",
                                                                          "'Held': DecentSampler has no loop that ends"}},
          std::tuple{"multisample", ms.notes, std::vector<std::string>{"multisample keeps no MIDI channels",
                                                                        "'Looped': a multisample keeps no pan",
                                                                        "'Once': A multisample has no one-shot"}}}) {
        SCOPED_TRACE(what);
        for (const std::string& sentence : says) EXPECT_TRUE(noted(notes, sentence)) << sentence << "\n" << testing::PrintToString(notes);
        EXPECT_FALSE(noted(notes, "'Back': A multisample cannot play backwards"));
    }
}

// The sound of a sample in the XML formats: a DecentSampler sample holds the amplitude envelope
// and the level's velocity response as the SFZ of the same sample has them (a response that
// grows as the key is struck softer is written as none, and said); what a format cannot hold of
// it, a multisample all of it, is said sample by sample, and nothing for a sample at rest.
TEST(XmlInstrumentFormats, TheSoundIsKeptWhereTheFormatHoldsItAndSaidWhereNot) {
    Volume volume{"SOUND"};
    volume.addWaveform("Burst", Rate, tone(128, 40));
    struct Case {
        const char* name;
        void (*change)(SampleParams&);
        const char* dsDropped;  // what DecentSampler says it keeps none of, empty: nothing said
        const char* msDropped;  // the same of a multisample
        bool negativeVelocity;
    };
    const Case cases[] = {
        // An instant envelope and the level wholly following velocity: what a player does unasked.
        {"Rest", [](SampleParams& p) { p.ampReleaseRate = 127, p.velocitySensitivity = 127; }, "", "", false},
        {"Slow", [](SampleParams& p) { p.ampAttackRate = 90, p.ampDecayRate = 80, p.ampSustainLevel = 64; }, "",
         "amplitude envelope, velocity response", false},
        {"Level", [](SampleParams& p) { p.ampReleaseRate = 127; }, "", "velocity response", false},
        {"Soft", [](SampleParams& p) { p.velocitySensitivity = 64; }, "", "amplitude envelope, velocity response", false},
        {"Harder", [](SampleParams& p) { p.velocitySensitivity = -64; }, "", "amplitude envelope, velocity response", true},
        {"Dark", [](SampleParams& p) { p.filterType = 0, p.filterCutoff = 60; }, "filter",
         "amplitude envelope, velocity response, filter", false},
        {"Wobble", [](SampleParams& p) { p.lfoPitchDepth = 40; }, "LFO", "amplitude envelope, velocity response, LFO",
         false},
    };
    for (const Case& c : cases) addChangedSample(volume, c.name, c.change);
    OpenedVolume opened(volume);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string sfzPath, dsPath, msPath;
        exportAs(*opened.sample(c.name), InstrumentFormat::Sfz, sfzPath);
        const InstrumentFiles ds = exportAs(*opened.sample(c.name), InstrumentFormat::DecentSampler, dsPath);
        const InstrumentFiles ms = exportAs(*opened.sample(c.name), InstrumentFormat::Multisample, msPath);
        const std::string sfz = testsupport::readFile(sfzPath);
        const auto dsSamples = xmlSamples(testsupport::readFile(dsPath), "DecentSampler");
        ASSERT_EQ(1u, dsSamples.size());
        const auto& d = dsSamples[0];
        std::vector<std::map<std::string, std::string>> dsGroups;  // the velocity response is a group's
        {
            tinyxml2::XMLDocument document;
            document.Parse(testsupport::readFile(dsPath).c_str());
            collectElements(document.FirstChildElement("DecentSampler"), "group", dsGroups);
        }
        ASSERT_EQ(1u, dsGroups.size());
        auto opcode = [&](const std::string& name) {
            const size_t at = sfz.find(name + "=");
            return at == std::string::npos ? NAN : std::stod(sfz.substr(at + name.size() + 1));
        };
        EXPECT_NEAR(opcode("ampeg_attack"), decimal(d, "attack"), 1e-4);
        EXPECT_NEAR(opcode("ampeg_decay"), decimal(d, "decay"), 1e-4);
        EXPECT_NEAR(opcode("ampeg_sustain") / 100, decimal(d, "sustain"), 1e-4);
        EXPECT_NEAR(opcode("ampeg_release"), decimal(d, "release"), 1e-4);
        EXPECT_NEAR(c.negativeVelocity ? 0.0 : opcode("amp_veltrack") / 100, decimal(dsGroups[0], "ampVelTrack"), 1e-3);
        EXPECT_EQ(c.negativeVelocity, noted(ds.notes, "DecentSampler's level follows velocity only upwards"))
            << testing::PrintToString(ds.notes);

        for (const auto& [format, notes, dropped] : {std::tuple{"DecentSampler", ds.notes, c.dsDropped},
                                                     std::tuple{"A multisample", ms.notes, c.msDropped}}) {
            SCOPED_TRACE(format);
            const std::string prefix = std::string("Sample '") + c.name + "': " + format + " keeps no ";
            std::string said;
            for (const std::string& note : notes)
                if (note.rfind(prefix, 0) == 0) said = note;
            EXPECT_EQ(*dropped != '\0', !said.empty()) << testing::PrintToString(notes);
            // Each part named is in the sentence, and only those.
            for (const char* part : {"amplitude envelope", "velocity response", "filter", "LFO"})
                EXPECT_EQ(std::string(dropped).find(part) != std::string::npos, said.find(part) != std::string::npos)
                    << part << ": " << said;
        }
    }
}

// Each preset of a bank sounds as its own SoundFont does: its zones carry the envelope, filter,
// velocity and LFO generators, and the modulators, of the instrument exported alone.
TEST(SoundFontBank, EachPresetCarriesTheSoundOfItsInstrument) {
    Volume volume{"SOUNDS"};
    volume.addWaveform("Burst", Rate, tone(128, 40));
    const struct {
        const char* name;
        void (*change)(SampleParams&);
    } sounds[] = {
        {"Slow", [](SampleParams& p) { p.ampAttackRate = 90, p.ampSustainLevel = 64, p.velocitySensitivity = 64; }},
        {"Dark", [](SampleParams& p) { p.filterCutoff = 60, p.cutoffVelocitySensitivity = 40; }},
        {"Wobble", [](SampleParams& p) { p.lfoPitchDepth = 40, p.lfoAmpDepth = 30; }},
    };
    for (const auto& sound : sounds) {
        addChangedSample(volume, sound.name, sound.change);
        volume.addSamplebank({sound.name, {sound.name}});
    }
    OpenedVolume opened(volume);
    const std::string out = testsupport::makeTempDir() + "/sounds.sf2";
    const Outcome<InstrumentFiles> written = exportSoundFontBank(*opened.volume, out);
    ASSERT_TRUE(written.ok()) << written.message;
    const std::string bankFile = testsupport::readFile(out);
    const std::vector<SoundFontPresetRead> presets = soundFontPresets(bankFile);
    ASSERT_EQ(std::size(sounds), presets.size());
    constexpr size_t ModulatorBytes = 10;
    size_t modulatorsAlone = 0;
    for (size_t i = 0; i < std::size(sounds); ++i) {
        SCOPED_TRACE(sounds[i].name);
        std::string alone;
        exportAs(*opened.samplebank(sounds[i].name), InstrumentFormat::SoundFont, alone);
        const std::string aloneFile = testsupport::readFile(alone);
        const std::vector<SoundFontPresetRead> own = soundFontPresets(aloneFile);
        ASSERT_EQ(1u, own.size());
        ASSERT_EQ(own[0].zones.size(), presets[i].zones.size());
        for (size_t zone = 0; zone < own[0].zones.size(); ++zone) {
            std::map<uint16_t, uint16_t> expected = own[0].zones[zone].generators, got = presets[i].zones[zone].generators;
            expected.erase(GenSample);  // the bank numbers its samples across presets
            got.erase(GenSample);
            EXPECT_EQ(expected, got);
            EXPECT_GT(got.size(), 6u);  // more than ranges, pan, mode and root: the sound's own
        }
        modulatorsAlone += pdtaChunks(aloneFile)["imod"].size() - ModulatorBytes;  // its terminal record aside
    }
    EXPECT_GT(modulatorsAlone, 0u);
    EXPECT_EQ(modulatorsAlone + ModulatorBytes, pdtaChunks(bankFile)["imod"].size());
}

// What each XML format names is there: a DecentSampler preset's sample paths relative to it,
// a multisample's WAV files inside its ZIP (stored, readable, the very bytes of the WAV files
// an SFZ export writes), from one export and from export-all alike.
TEST(XmlInstrumentFormats, EverySampleNamedIsThere) {
    MappedVolume mapped;
    OpenedVolume opened(mapped.volume);
    std::string sfzPath, dsPath, msPath;
    exportAs(*opened.program(0), InstrumentFormat::Sfz, sfzPath);
    exportAs(*opened.program(0), InstrumentFormat::DecentSampler, dsPath);
    exportAs(*opened.program(0), InstrumentFormat::Multisample, msPath);
    const std::string sfzFolder = std::filesystem::path(sfzPath).parent_path().string();
    const std::string batch = testsupport::makeTempDir();
    std::string error = cli("export-all --instruments dspreset " + q(opened.path) + " " + q(batch));
    error += cli("export-all --instruments multisample " + q(opened.path) + " " + q(batch));
    const std::string volumeFolder = batch + "/A - PART/MAPPED/";

    for (const std::string& preset : {dsPath, volumeFolder + "Prog.dspreset", volumeFolder + "Mapped.dspreset"}) {
        SCOPED_TRACE(preset);
        const std::string folder = std::filesystem::path(preset).parent_path().string();
        const auto samples = xmlSamples(testsupport::readFile(preset), "DecentSampler");
        ASSERT_EQ(mapped.names.size(), samples.size()) << error;
        for (const auto& sample : samples) {
            const std::string name = std::filesystem::path(sample.at("path")).filename().string();
            EXPECT_EQ(testsupport::readFile(sfzFolder + "/" + name), testsupport::readFile(folder + "/" + sample.at("path")))
                << sample.at("path");
        }
    }
    for (const std::string& archive : {msPath, volumeFolder + "Prog.multisample", volumeFolder + "Mapped.multisample"}) {
        SCOPED_TRACE(archive);
        std::map<std::string, ZipEntry> entries = zipEntries(archive);
        const auto samples = xmlSamples(entries["multisample.xml"].bytes, "multisample");
        ASSERT_EQ(mapped.names.size(), samples.size()) << error;
        EXPECT_EQ(mapped.names.size() + 1, entries.size());
        for (const auto& sample : samples) {
            ASSERT_TRUE(entries.count(sample.at("file"))) << sample.at("file");
            const ZipEntry& entry = entries[sample.at("file")];
            EXPECT_TRUE(entry.stored);
            EXPECT_EQ(testsupport::readFile(sfzFolder + "/" + sample.at("file")), entry.bytes);
        }
        EXPECT_EQ(0, testsupport::runCommand("unzip -tqq " + q(archive)));
    }
}

// An export stopped before its first sample is read leaves nothing: no preset, no folder of
// samples, no archive, not even a temporary file. Nor does one refused after the folder of
// samples was made: a preset that would replace the disk image being read.
TEST(XmlInstrumentFormats, AStoppedOrRefusedExportLeavesNothing) {
    MappedVolume mapped;
    OpenedVolume opened(mapped.volume);
    const std::string mediumFolder = std::filesystem::path(opened.path).parent_path().string();
    for (InstrumentFormat format : {InstrumentFormat::DecentSampler, InstrumentFormat::Multisample}) {
        SCOPED_TRACE(instrumentExtension(format));
        const std::string out = testsupport::makeTempDir();
        InstrumentExportProgress progress;
        progress.stop = true;
        const Outcome<InstrumentFiles> result =
            exportInstrument(*opened.program(0), format, out + "/Prog" + instrumentExtension(format), &progress);
        EXPECT_EQ(BrowseResult::Kind::Cancelled, result.kind);
        EXPECT_TRUE(std::filesystem::is_empty(out)) << testing::PrintToString(testsupport::filesBelow(out).size());

        const Outcome<InstrumentFiles> refused = exportInstrument(*opened.program(0), format, opened.path);
        EXPECT_EQ(BrowseResult::Kind::Failed, refused.kind);
        EXPECT_NE(std::string::npos, refused.message.find("is a medium open in this program")) << refused.message;
        const std::vector<std::filesystem::path> left(std::filesystem::directory_iterator(mediumFolder), {});
        ASSERT_EQ(1u, left.size());
        EXPECT_EQ(opened.path, left[0].string());
    }
}

// The save dialog's filter offers every format, the filter at each index picking the format of
// the table at that index; a file named with one's extension in any case is that format.
TEST(InstrumentFormatTable, TheFilterOffersEveryFormatByItsIndex) {
    std::vector<std::string> parts;
    const std::string filter = instrumentFileFilter();
    for (size_t from = 0, bar;; from = bar + 1) {
        bar = filter.find('|', from);
        parts.push_back(filter.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
        if (bar == std::string::npos) break;
    }
    ASSERT_EQ(2 * instrumentFormats().size(), parts.size()) << filter;
    const std::vector<std::string> patterns = {"*.sfz", "*.sf2", "*.dspreset", "*.multisample"};
    ASSERT_EQ(patterns.size(), instrumentFormats().size());
    for (size_t i = 0; i < instrumentFormats().size(); ++i) {
        const InstrumentFormatInfo& info = instrumentFormats()[i];
        SCOPED_TRACE(info.name);
        EXPECT_EQ(patterns[i], parts[2 * i + 1]);
        EXPECT_NE(std::string::npos, parts[2 * i].find("(" + patterns[i] + ")"));
        std::string upper = std::string("/x/Grand") + info.extension;
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(info.format, instrumentFormatOfPath(upper));
        EXPECT_EQ(info.format, instrumentFormatNamed(info.name));
    }
    EXPECT_EQ(std::nullopt, instrumentFormatOfPath("/x/Grand.wav"));
    EXPECT_EQ(std::nullopt, instrumentFormatOfPath("/x/sfz"));
}
