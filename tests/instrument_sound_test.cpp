// SPDX-License-Identifier: MIT
// Instruments as the sampler plays them: envelopes, filter, velocity response, a program's
// level and transpose, rendered from the SoundFont by FluidSynth and TiMidity++, with the SFZ
// written beside it parsed back and compared region by region.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "browse/instrument_export.h"
#include "tests/instrument_fixtures.h"
#include "tests/instrument_players.h"
#include "tests/opened_volume.h"
#include "tests/test_support.h"

using namespace zeth;
using namespace testmedia;
using namespace instrumenttest;
using testsupport::OpenedVolume;
using testsupport::Player;

namespace {

constexpr Player Players[] = {Player::FluidSynth, Player::TiMidity};

// SoundFont generators the tests read.
enum : uint16_t {
    GenFilterFc = 8,
    GenAttackVolEnv = 34,
    GenDecayVolEnv = 36,
    GenSustainVolEnv = 37,
    GenReleaseVolEnv = 38,
};

// A sample's SoundFont and SFZ, exported into folders of their own.
struct BothFormats {
    std::string soundFont;
    std::map<std::string, std::string> region;  // the SFZ's only region
    std::map<uint16_t, int16_t> zone;           // the SoundFont's only zone
    std::vector<std::string> notes;             // the SFZ export's
};

BothFormats exportBoth(YamahaAxkFile& file, const std::string& name) {
    BothFormats both;
    both.soundFont = exportTo(file, InstrumentFormat::SoundFont, name);
    const auto regions = sfzRegions(testsupport::readFile(exportTo(file, InstrumentFormat::Sfz, name, &both.notes)));
    const auto zones = soundFontZones(testsupport::readFile(both.soundFont));
    EXPECT_EQ(regions.size(), 1u);
    EXPECT_EQ(zones.size(), 1u);
    if (!regions.empty()) both.region = regions[0];
    if (!zones.empty()) both.zone = zones[0];
    return both;
}

// The formats of a sample of `waveform`, and of the same sample with `change` made to it.
struct PlainAndChanged {
    BothFormats plain, changed;
};
PlainAndChanged exportPlainAndChanged(SineVolume& volume, const std::string& waveform,
                                      const std::function<void(SampleParams&)>& change) {
    SampleDesc plain = playedSample("Plain", waveform, 128, 1);
    SampleDesc changed = playedSample("Changed", waveform, 128, 1);
    change(changed.params);
    volume.description.addSample(plain);
    volume.description.addSample(changed);
    OpenedVolume opened(volume.description);
    return {exportBoth(*opened.sample("Plain"), "Plain"), exportBoth(*opened.sample("Changed"), "Changed")};
}

double opcode(const std::map<std::string, std::string>& region, const std::string& name, double absent) {
    auto found = region.find(name);
    return found == region.end() ? absent : std::stod(found->second);
}

// The SFZ's envelope against the SoundFont's: the same times and the same sustain.
void expectSameEnvelope(const BothFormats& both) {
    const struct {
        const char* opcode;
        uint16_t generator;
    } times[] = {{"ampeg_attack", GenAttackVolEnv}, {"ampeg_decay", GenDecayVolEnv}, {"ampeg_release", GenReleaseVolEnv}};
    for (const auto& time : times) {
        SCOPED_TRACE(time.opcode);
        const double seconds = opcode(both.region, time.opcode, 0);
        EXPECT_NEAR(zoneSeconds(both.zone, time.generator), std::max(seconds, 0.001), 0.001 + 0.01 * seconds);
    }
    const auto sustain = both.zone.find(GenSustainVolEnv);
    const double soundFontSustain = std::pow(10.0, -(sustain == both.zone.end() ? 0 : sustain->second) / 200.0);
    EXPECT_NEAR(soundFontSustain * 100, opcode(both.region, "ampeg_sustain", 100), 0.6);
}

}  // namespace

// The amplitude envelope: a release rate of 127 stops the note at once, a low one lets it ring
// on; a low attack rate swells, 127 sounds at once; a sustain level below 127 holds lower.
TEST(InstrumentSound, TheAmplitudeEnvelopeAsBothPlayersPlayIt) {
    SineVolume volume;
    struct Case {
        const char* name;
        uint8_t attack, decay, sustain, release;
    };
    const Case cases[] = {
        {"Snap", 127, 127, 127, 127},
        {"Ring", 127, 127, 127, 40},
        {"Swell", 40, 127, 127, 127},
        {"Held", 127, 100, 64, 127},
    };
    for (const Case& c : cases) {
        SampleDesc sample = playedSample(c.name, "Cycle128", 128, 1);
        sample.params.ampAttackRate = c.attack;
        sample.params.ampDecayRate = c.decay;
        sample.params.ampSustainLevel = c.sustain;
        sample.params.ampReleaseRate = c.release;
        volume.description.addSample(sample);
    }
    OpenedVolume opened(volume.description);
    std::map<std::string, BothFormats> exported;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exported[c.name] = exportBoth(*opened.sample(c.name), c.name);
        expectSameEnvelope(exported[c.name]);
    }
    constexpr double Held = 1.5;
    for (Player player : Players) {
        SCOPED_TRACE(testsupport::playerName(player));
        std::map<std::string, std::vector<float>> audio;
        for (const Case& c : cases)
            audio[c.name] = testsupport::renderNote(player, exported[c.name].soundFont, 66, 127, Held, 0.4);
        const double full = rmsOf(audio["Snap"], 1.3, 1.45);
        ASSERT_GT(full, 0.01);
        EXPECT_LT(rmsOf(audio["Snap"], Held + 0.02, Held + 0.04), 0.01 * full);
        EXPECT_GT(rmsOf(audio["Ring"], Held + 0.1, Held + 0.12), 0.2 * full);
        EXPECT_GT(rmsOf(audio["Snap"], 0.005, 0.05), 0.8 * full);
        EXPECT_LT(rmsOf(audio["Swell"], 0.005, 0.05), 0.2 * full);
        EXPECT_NEAR(rmsOf(audio["Swell"], 1.3, 1.45), full, 0.1 * full);
        EXPECT_NEAR(rmsOf(audio["Held"], 1.0, 1.45) / full, 64 / 127.0, 0.06);
    }
}

// A low cutoff darkens the sound: the spectral centroid of a bright wave falls; the SFZ and
// the SoundFont name the same cutoff.
TEST(InstrumentSound, ALowCutoffLowersTheSpectralCentroid) {
    SineVolume volume;
    std::vector<int16_t> saw;
    for (unsigned i = 0; i < 128 + 4; ++i) saw.push_back(int16_t((int(i % 128) - 64) * 300));
    volume.description.addWaveform("Saw", Rate, saw);
    const PlainAndChanged exported =
        exportPlainAndChanged(volume, "Saw", [](SampleParams& params) { params.filterCutoff = 50; });
    const BothFormats& bright = exported.plain;
    const BothFormats& darkened = exported.changed;
    EXPECT_EQ(bright.region.count("cutoff"), 0u);
    EXPECT_EQ(bright.zone.count(GenFilterFc), 0u);
    ASSERT_EQ(darkened.zone.count(GenFilterFc), 1u);
    const double cutoff = opcode(darkened.region, "cutoff", 0);
    EXPECT_NEAR(cutoff, 20.0 * std::pow(1000.0, 50 / 127.0), 1.0);
    EXPECT_NEAR(8.176 * std::pow(2.0, darkened.zone.at(GenFilterFc) / 1200.0), cutoff, 0.01 * cutoff);
    for (Player player : Players) {
        SCOPED_TRACE(testsupport::playerName(player));
        const double brightCentroid =
            testsupport::spectralCentroid(testsupport::renderNote(player, bright.soundFont, 66, 127, 0.6, 0.1), 0.3);
        const double darkCentroid =
            testsupport::spectralCentroid(testsupport::renderNote(player, darkened.soundFont, 66, 127, 0.6, 0.1), 0.3);
        EXPECT_GT(brightCentroid, 1500);
        EXPECT_LT(darkCentroid, 0.6 * brightCentroid);
    }
}

// A program's transpose and level apply to every entry: Transpose -12 sounds an octave lower,
// Level 64 is 40 log10(64/127) = -11.9 dB, in the SFZ's opcodes and in both players' renders.
TEST(InstrumentSound, AProgramsTransposeAndLevelApplyToItsEntries) {
    SineVolume volume;
    volume.description.addSample(playedSample("Tone", "Cycle128", 128, 1));
    volume.description.addProgram({"Plain", "Plain", 127, 0, 120, {{"Tone", TypeSample, 0}}});
    volume.description.addProgram({"Lower", "Lower", 64, -12, 120, {{"Tone", TypeSample, 0}}});
    OpenedVolume opened(volume.description);

    const BothFormats plain = exportBoth(*opened.program(0), "Plain");
    const BothFormats lower = exportBoth(*opened.program(1), "Lower");
    EXPECT_EQ(lower.region.at("transpose"), "-12");
    EXPECT_NEAR(opcode(lower.region, "volume", 0) - opcode(plain.region, "volume", 0), -11.9, 0.05);
    for (Player player : Players) {
        SCOPED_TRACE(testsupport::playerName(player));
        const std::vector<float> plainAudio = testsupport::renderNote(player, plain.soundFont, 66, 127, 0.6, 0.1);
        const std::vector<float> lowerAudio = testsupport::renderNote(player, lower.soundFont, 66, 127, 0.6, 0.1);
        EXPECT_NEAR(frequencyOf(plainAudio, 0.1, 0.5), 375.0, 1.0);
        EXPECT_NEAR(frequencyOf(lowerAudio, 0.1, 0.5), 187.5, 1.0);
        EXPECT_NEAR(testsupport::decibels(rmsOf(lowerAudio, 0.1, 0.5) / rmsOf(plainAudio, 0.1, 0.5)), -11.9, 1.0);
    }
}

// The SoundFont plays at the level the SFZ's opcodes ask, within 1 dB in both players, sample
// level and program level alike; level 0 is silence, left out of both and said.
TEST(InstrumentSound, SfzAndSoundFontLevelsAgree) {
    SineVolume volume;
    struct Case {
        const char* name;
        uint8_t sampleLevel, programLevel;
    };
    const Case cases[] = {{"Full", 127, 127}, {"Hundred", 100, 127}, {"Half", 64, 127}, {"Both", 100, 90}};
    for (const Case& c : cases) {
        SampleDesc sample = playedSample(c.name, "Cycle128", 128, 1);
        sample.params.level = c.sampleLevel;
        volume.description.addSample(sample);
        volume.description.addProgram({c.name, c.name, c.programLevel, 0, 120, {{c.name, TypeSample, 0}}});
    }
    SampleDesc silent = playedSample("Silent", "Cycle128", 128, 1);
    silent.params.level = 0;
    volume.description.addSample(silent);
    OpenedVolume opened(volume.description);

    std::map<std::string, BothFormats> exported;
    for (size_t i = 0; i < std::size(cases); ++i) exported[cases[i].name] = exportBoth(*opened.program(unsigned(i)), cases[i].name);
    for (Player player : Players) {
        SCOPED_TRACE(testsupport::playerName(player));
        const double reference = rmsOf(testsupport::renderNote(player, exported["Full"].soundFont, 66, 127, 0.5, 0.1), 0.1, 0.45);
        const double referenceVolume = opcode(exported["Full"].region, "volume", 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const double intended = opcode(exported[c.name].region, "volume", 0) - referenceVolume;
            const double played = rmsOf(testsupport::renderNote(player, exported[c.name].soundFont, 66, 127, 0.5, 0.1), 0.1, 0.45);
            EXPECT_NEAR(testsupport::decibels(played / reference), intended, 1.0);
        }
    }
    std::vector<std::string> notes;
    const std::string sfz = exportTo(*opened.sample("Silent"), InstrumentFormat::Sfz, "Silent", &notes);
    EXPECT_TRUE(sfzRegions(testsupport::readFile(sfz)).empty());
    EXPECT_TRUE(anyLineHolds(notes, "Sample 'Silent': level 0 is silence; left out")) << testing::PrintToString(notes);
    const std::string sf2 = exportTo(*opened.sample("Silent"), InstrumentFormat::SoundFont, "Silent");
    EXPECT_TRUE(soundFontZones(testsupport::readFile(sf2)).empty());
}

// Velocity sensitivity 0 plays every velocity alike; 127 plays a soft note quieter. TiMidity++
// reads no modulators and follows velocity whatever the file says: it judges only the latter.
TEST(InstrumentSound, VelocitySensitivityShapesTheLevel) {
    SineVolume volume;
    const PlainAndChanged exported =
        exportPlainAndChanged(volume, "Cycle128", [](SampleParams& params) { params.velocitySensitivity = 127; });
    const BothFormats& flatBoth = exported.plain;
    const BothFormats& keenBoth = exported.changed;
    EXPECT_EQ(flatBoth.region.at("amp_veltrack"), "0.0");
    EXPECT_EQ(keenBoth.region.at("amp_veltrack"), "100.0");
    for (Player player : Players) {
        SCOPED_TRACE(testsupport::playerName(player));
        auto softBelowLoud = [&](const std::string& soundFont) {
            const double soft = rmsOf(testsupport::renderNote(player, soundFont, 66, 40, 0.4, 0.1), 0.1, 0.35);
            const double loud = rmsOf(testsupport::renderNote(player, soundFont, 66, 127, 0.4, 0.1), 0.1, 0.35);
            return testsupport::decibels(loud / soft);
        };
        if (player == Player::FluidSynth) {
            EXPECT_NEAR(softBelowLoud(flatBoth.soundFont), 0.0, 0.5);
        }
        EXPECT_GT(softBelowLoud(keenBoth.soundFont), 6.0);
    }
}

// The LFO moves the pitch and the level while the note holds: the frequency of short stretches
// wanders by its depth (16/127 of an octave each way), and the level swings between the whole
// and (1 - 100/127) of it, 13.4 dB. TiMidity++ swings the level less than the file says: it
// judges only that the level moves.
TEST(InstrumentSound, TheLfoMovesPitchAndLevel) {
    SineVolume volume;
    const PlainAndChanged exported = exportPlainAndChanged(volume, "Cycle128", [](SampleParams& params) {
        params.lfoSpeed = 64;  // about 2 Hz
        params.lfoPitchDepth = 16;
        params.lfoAmpDepth = 100;
    });
    EXPECT_EQ(exported.changed.region.at("lfo01_pitch"), "151.2");
    EXPECT_EQ(exported.changed.region.at("lfo01_volume"), "6.72");
    // The widest span of the frequency (in cents) or of the level (in dB) over short stretches.
    auto span = [](const std::vector<float>& audio, bool pitch) {
        double lowest = 1e9, highest = 0;
        for (double from = 0.2; from < 1.4; from += 0.01) {
            const double value = pitch ? frequencyOf(audio, from, from + 0.03) : rmsOf(audio, from, from + 0.01);
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
        return pitch ? 1200.0 * std::log2(highest / lowest) : testsupport::decibels(highest / lowest);
    };
    for (Player player : Players) {
        SCOPED_TRACE(testsupport::playerName(player));
        const std::vector<float> plain = testsupport::renderNote(player, exported.plain.soundFont, 66, 127, 1.5, 0.1);
        const std::vector<float> moved = testsupport::renderNote(player, exported.changed.soundFont, 66, 127, 1.5, 0.1);
        EXPECT_LT(span(plain, true), 10.0);
        EXPECT_NEAR(span(moved, true), 2 * 151.2, 0.15 * 2 * 151.2);  // short stretches round the peaks off
        EXPECT_LT(span(plain, false), 0.5);
        if (player == Player::FluidSynth) {
            EXPECT_NEAR(span(moved, false), 13.4, 1.5);
        } else {
            EXPECT_GT(span(moved, false), 2.0);
        }
    }
}
