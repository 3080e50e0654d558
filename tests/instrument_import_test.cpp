// SPDX-License-Identifier: MIT
// Instruments made into sampler sounds: this program's own SFZ and SoundFont exports of a
// samplebank read back as a samplebank of the same keys, velocities, tuning, loops and frames;
// the item's files and what it says; instrument files that cannot be read.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/instrument.h"
#include "content/sample.h"
#include "image/unexpected_error.h"
#include "tests/instrument_fixtures.h"
#include "tests/new_item_volume.h"
#include "tests/opened_volume.h"
#include "tests/test_support.h"
#include "writer/instrument_import.h"

using namespace zeth;
using namespace testmedia;
using namespace instrumenttest;
using testsupport::OpenedVolume;

namespace {

// A sample that plays frames [start, start + length) of its waveform, looped over
// [loopStart, loopStart + loopLength) in `loopMode`.
SampleDesc sampleOf(SampleDesc sample, uint32_t start, uint32_t length, uint32_t loopStart, uint32_t loopLength,
                    uint8_t loopMode) {
    sample.length = 392;
    sample.params.waveStart = start;
    sample.params.waveLength = length;
    sample.params.loopStart = loopStart;
    sample.params.loopLength = loopLength;
    sample.params.loopMode = loopMode;
    return sample;
}

// Four samples of one samplebank: keys split, velocity layers, tuning up and down, a loop from a
// later frame, a loop while held with its tail, one played once, and a stereo one.
struct LayeredVolume : SineVolume {
    LayeredVolume() {
        description.addWaveform("Right", Rate, sineCycles(64, 2, 9000));
        SampleDesc low = sampleOf(monoSample("Low", "Cycle128", Rate), 8, 120, 8, 120, 1);
        low.params.key = 48, low.params.fineTune = -20, low.params.keyRangeHigh = 59;
        SampleDesc high = sampleOf(monoSample("High", "Cycle64", Rate), 0, 128, 64, 32, 2);
        high.params.key = 72, high.params.coarseTune = 2, high.params.fineTune = 30;
        high.params.keyRangeLow = 60, high.params.velocityLow = 10, high.params.velocityHigh = 100;
        SampleDesc once = sampleOf(monoSample("Once", "Burst", Rate), 0, 128 * 75, 0, 128 * 75, 0);
        once.params.key = 66, once.params.coarseTune = -1, once.params.fineTune = 63;
        once.params.keyRangeLow = 30, once.params.keyRangeHigh = 90, once.params.velocityLow = 101;
        SampleDesc wide = sampleOf(stereoSample("Wide", "Cycle128", "Right", Rate), 0, 128, 0, 128, 1);
        wide.params.key = 57, wide.params.fineTune = 5, wide.params.keyRangeLow = 20, wide.params.keyRangeHigh = 100;
        for (const SampleDesc& sample : {low, high, once, wide}) description.addSample(sample);
        description.addSamplebank({"Layers", {"Low", "High", "Once", "Wide"}});
    }
};

std::vector<int16_t> playedFrames(YamahaAxkSample& sample, const InstrumentRegion& region) {
    std::vector<int16_t> frames(size_t(region.playable.end - region.playable.start) * region.channels);
    sample.readFrames(region.playable.start, region.playable.end - region.playable.start, frames.data());
    return frames;
}

double tuningCents(const InstrumentRegion& region) { return region.coarseTune * 100.0 + region.fineTuneCents; }

std::optional<LoopFrames> loopFromPlayStart(const InstrumentRegion& region) {
    if (!region.loopFrames) return std::nullopt;
    return LoopFrames{region.loopFrames->start - region.playable.start, region.loopFrames->end - region.playable.start};
}

void expectSameRegion(const InstrumentRegion& made, const InstrumentRegion& source, bool exactTuning) {
    EXPECT_EQ(made.sampleName, source.sampleName);
    EXPECT_EQ(made.channels, source.channels);
    EXPECT_EQ(made.sampleRate, source.sampleRate);
    EXPECT_EQ(made.keyLow, source.keyLow);
    EXPECT_EQ(made.keyHigh, source.keyHigh);
    EXPECT_EQ(made.rootKey, source.rootKey);
    EXPECT_EQ(made.velocityLow, source.velocityLow);
    EXPECT_EQ(made.velocityHigh, source.velocityHigh);
    if (exactTuning) {
        EXPECT_EQ(made.coarseTune, source.coarseTune);
        EXPECT_DOUBLE_EQ(made.fineTuneCents, source.fineTuneCents);
    } else {  // a SoundFont holds whole cents: the same pitch to within half a step of the sampler's
        EXPECT_NEAR(tuningCents(made), tuningCents(source), 0.6);
    }
    EXPECT_EQ(made.loop, source.loop);
    const std::optional<LoopFrames> madeLoop = loopFromPlayStart(made), sourceLoop = loopFromPlayStart(source);
    ASSERT_EQ(madeLoop.has_value(), sourceLoop.has_value());
    if (madeLoop) {
        EXPECT_EQ(madeLoop->start, sourceLoop->start);
        EXPECT_EQ(madeLoop->end, sourceLoop->end);
    }
}

// Reads the item's files back from a disk and compares its samplebank with `source`'s.
void expectSameSamplebank(const NewItem& item, OpenedVolume& source, const std::string& bank, bool exactTuning) {
    OpenedVolume made(testsupport::volumeOfItem(item));
    ASSERT_EQ(made.volume->samplebanks.size(), 1u);
    YamahaAxkSamplebank& madeBank = *made.volume->samplebanks[0];
    const Instrument madeInstrument = instrumentOfSamplebank(madeBank);
    const Instrument sourceInstrument = instrumentOfSamplebank(*source.samplebank(bank));
    ASSERT_EQ(madeInstrument.groups.size(), 1u);
    const std::vector<InstrumentRegion>& madeRegions = madeInstrument.groups[0].regions;
    const std::vector<InstrumentRegion>& sourceRegions = sourceInstrument.groups[0].regions;
    ASSERT_EQ(madeRegions.size(), sourceRegions.size());
    for (size_t i = 0; i < madeRegions.size(); ++i) {
        SCOPED_TRACE(sourceRegions[i].sampleName);
        expectSameRegion(madeRegions[i], sourceRegions[i], exactTuning);
        EXPECT_EQ(playedFrames(*madeRegions[i].sample, madeRegions[i]), playedFrames(*sourceRegions[i].sample, sourceRegions[i]));
    }
}

size_t filesOfKind(const NewItem& item, SamplerFileKind kind) {
    size_t count = 0;
    for (const ItemFile& file : item.files) count += file.kind == kind;
    return count;
}

// The item of the instrument at `path`; a failure's sentence fails the test.
NewItem imported(const std::string& path, const InstrumentImportOptions& options = {}) {
    try {
        return importInstrument(path, options);
    } catch (const UnexpectedError& error) {
        ADD_FAILURE() << "not imported: " << error.sentence;
        return {};
    }
}

struct RoundTrip {
    const char* label;
    InstrumentFormat format;
    bool exactTuning;
};

}  // namespace

// The round trip the users rely on: a samplebank exported as an instrument and the instrument
// imported again is the same samplebank, sample by sample.
TEST(InstrumentImport, OwnExportsReadBackAsTheSameSamplebank) {
    LayeredVolume volume;
    OpenedVolume source(volume.description);
    const RoundTrip cases[] = {{"SFZ", InstrumentFormat::Sfz, true}, {"SoundFont", InstrumentFormat::SoundFont, false}};
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = exportTo(*source.samplebank("Layers"), c.format, "Layers");
        const NewItem item = imported(path, {std::nullopt, true});
        EXPECT_EQ(filesOfKind(item, SamplerFileKind::Sample), 4u);
        EXPECT_EQ(filesOfKind(item, SamplerFileKind::Waveform), 5u);  // the stereo sample has two
        ASSERT_EQ(filesOfKind(item, SamplerFileKind::Samplebank), 1u);
        ASSERT_EQ(filesOfKind(item, SamplerFileKind::Program), 1u);
        EXPECT_EQ(item.files.back().kind, SamplerFileKind::Program);
        EXPECT_EQ(item.files[item.files.size() - 2].name, "Layers");
        // What the sampler's sounds cannot keep of the export (its envelopes) is said.
        EXPECT_TRUE(anyLineHolds(item.notes, "left out")) << testing::PrintToString(item.notes);
        expectSameSamplebank(item, source, "Layers", c.exactTuning);
    }
}

// Every preset of a bank is a samplebank of its own, named after it; one is chosen by index.
TEST(InstrumentImport, EachPresetIsASamplebankAndOneCanBeChosen) {
    LayeredVolume volume;
    volume.description.addSamplebank({"Pair", {"Low", "Wide"}});
    OpenedVolume source(volume.description);
    SoundFontBank bank{"Bank", {}, {}};
    bank.presets.push_back({instrumentOfSamplebank(*source.samplebank("Layers")), 0, 0});
    bank.presets.push_back({instrumentOfSamplebank(*source.samplebank("Pair")), 0, 1});
    const std::string path = testsupport::makeTempDir() + "/bank.sf2";
    std::vector<std::string> written;
    ASSERT_EQ(writeSoundFontBank(bank, path, written), 0);

    const NewItem every = imported(path);
    std::vector<std::string> banks;
    for (const ItemFile& file : every.files)
        if (file.kind == SamplerFileKind::Samplebank) banks.push_back(file.name);
    EXPECT_EQ(banks, (std::vector<std::string>{"Layers", "Pair"}));
    EXPECT_EQ(filesOfKind(every, SamplerFileKind::Program), 0u);

    const NewItem chosen = imported(path, {1, false});
    EXPECT_EQ(filesOfKind(chosen, SamplerFileKind::Sample), 2u);
    expectSameSamplebank(chosen, source, "Pair", false);
}
