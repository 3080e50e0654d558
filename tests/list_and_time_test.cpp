// SPDX-License-Identifier: MIT
// The toolkit-free parts of the window's list and waveform picture: length and ruler texts,
// the zoomed span of frames, and the file list's columns and sort order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browse/browse_node.h"
#include "browse/list_columns.h"
#include "browse/node_path.h"
#include "browse/instrument_name.h"
#include "browse/output_guard.h"
#include "browse/time_ruler.h"
#include "browse/waveform_span.h"
#include "tests/opened_volume.h"

using namespace zeth;

namespace {

TEST(LengthText, MillisecondsSecondsAndMinutes) {
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "0 ms"},          {0.0008, "0.8 ms"},      {0.00275, "2.8 ms"},   {0.008, "8 ms"},
        {0.0123, "12 ms"},    {0.9994, "999 ms"},      {0.9996, "1.00 s"},    {26.894, "26.89 s"},
        {59.994, "59.99 s"},  {59.996, "1:00.00"},     {566.89, "9:26.89"},   {3723.5, "1:02:03.50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(c.text, lengthText(c.seconds));
    }
}

TEST(RulerStep, RoundStepsAtLeastTheMinimum) {
    struct Case {
        double minimum, step;
    };
    const Case cases[] = {
        {0.0003, 0.0005}, {0.001, 0.001}, {0.0011, 0.002}, {0.07, 0.1}, {0.3, 0.5},  {0.9, 1},
        {1.5, 2},         {7, 10},        {11, 15},        {20, 30},    {45, 60},    {61, 120},
        {200, 300},       {700, 900},     {1000, 1800},    {4000, 7200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minimum);
        EXPECT_DOUBLE_EQ(c.step, rulerStep(c.minimum));
    }
}

std::vector<std::string> tickTexts(const std::vector<RulerTick>& ticks) {
    std::vector<std::string> texts;
    for (const RulerTick& tick : ticks) texts.push_back(tick.text);
    return texts;
}

TEST(RulerTicks, LabelsShareTheFormOfTheWholeLength) {
    struct Case {
        const char* what;
        double from, to, total, pixelsPerSecond;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"a short sample in milliseconds", 0, 0.008, 0.008, 40000, {"0 ms", "2 ms", "4 ms", "6 ms", "8 ms"}},
        {"sub-millisecond steps", 0, 0.0006, 0.0006, 400000, {"0.0 ms", "0.2 ms", "0.4 ms", "0.6 ms"}},
        {"seconds", 0, 3, 3, 60, {"0 s", "1 s", "2 s", "3 s"}},
        {"tenths of a second", 1.05, 1.5, 3, 800, {"1.1 s", "1.2 s", "1.3 s", "1.4 s", "1.5 s"}},
        {"minutes", 0, 566.89, 566.89, 0.5, {"0:00", "2:00", "4:00", "6:00", "8:00"}},
        {"zoomed into a long sample", 120, 121, 566.89, 200, {"2:00.0", "2:00.5", "2:01.0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.texts, tickTexts(rulerTicks(c.from, c.to, c.total, c.pixelsPerSecond, 60)));
    }
    EXPECT_TRUE(rulerTicks(1, 1, 1, 100, 60).empty());
    EXPECT_TRUE(rulerTicks(0, 1, 1, 0, 60).empty());
}

TEST(WaveformSpan, ZoomKeepsTheAnchorAndStaysInside) {
    WaveformSpan span(1000);
    EXPECT_TRUE(span.showsAll());
    span.zoom(4, 500);  // the middle stays in the middle
    EXPECT_EQ(375u, span.first());
    EXPECT_EQ(250u, span.count());
    span.zoom(2, 375);  // the left edge stays at the left edge
    EXPECT_EQ(375u, span.first());
    EXPECT_EQ(125u, span.count());
    span.scroll(-1000);
    EXPECT_EQ(0u, span.first());
    span.scroll(5000);
    EXPECT_EQ(875u, span.first());
    EXPECT_EQ(1000u, span.end());
    span.zoom(1000, 990);  // never fewer than the minimum
    EXPECT_EQ(WaveformSpan::MinimumFrames, span.count());
    EXPECT_LE(span.end(), 1000u);
    span.zoom(0.001, 0);  // zoomed out past everything: all of it
    EXPECT_TRUE(span.showsAll());
    EXPECT_EQ(0u, span.first());

    WaveformSpan tiny(5);  // fewer frames than the minimum: all of them, always
    tiny.zoom(10, 2);
    EXPECT_EQ(5u, tiny.count());
    WaveformSpan none(0);
    none.zoom(2, 0);
    none.scroll(3);
    EXPECT_EQ(0u, none.count());
    EXPECT_EQ(0u, none.first());
}

testmedia::Volume listedVolume() {
    testmedia::Volume volume("LISTED");
    volume.addWaveform("BigL", 22050, std::vector<int16_t>(2205, 1));  // 100 ms
    volume.addWaveform("BigR", 22050, std::vector<int16_t>(2205, 2));
    volume.addWaveform("Short", 48000, std::vector<int16_t>(96, 3));  // 2 ms
    volume.addWaveform("Mid", 44100, std::vector<int16_t>(441, 4));   // 10 ms
    volume.addSample(testmedia::stereoSample("big", "BigL", "BigR", 22050));
    volume.addSample(testmedia::monoSample("Alpha", "Short", 48000));
    volume.addSample(testmedia::monoSample("mid", "Mid", 44100));
    return volume;
}

std::vector<std::string> column(const std::vector<ListRow>& rows, ListColumn which) {
    std::vector<std::string> texts;
    for (const ListRow& row : rows) texts.push_back(row.text(which));
    return texts;
}

TEST(ListColumns, SamplesShowRateChannelsAndLengthAndSortWithTheParentFirst) {
    testsupport::OpenedVolume opened(listedVolume());
    std::unique_ptr<BrowseNode> root = BrowseNode::makeElement(opened.volume);
    const Outcome<BrowseNode*> samples = resolveNodePath(*root, "Samples");
    ASSERT_TRUE(samples.ok()) << samples.message;
    BrowseNode& folder = *samples.value;
    prepareNode(folder);
    ASSERT_EQ((std::vector<ListColumn>{ListColumn::Name, ListColumn::Size, ListColumn::Rate, ListColumn::Channels,
                                       ListColumn::Length}),
              listColumnsFor(folder));
    EXPECT_EQ((std::vector<ListColumn>{ListColumn::Name, ListColumn::Size}), listColumnsFor(*root));

    std::vector<ListRow> rows{parentListRow(*root)};
    for (auto& child : folder.childNodes) rows.push_back(listRowFor(*child, true));
    EXPECT_EQ((std::vector<std::string>{"..", "Alpha", "big", "mid"}), column(rows, ListColumn::Name));
    EXPECT_EQ((std::vector<std::string>{"", "48000 Hz", "22050 Hz", "44100 Hz"}), column(rows, ListColumn::Rate));
    EXPECT_EQ((std::vector<std::string>{"", "Mono", "Stereo", "Mono"}), column(rows, ListColumn::Channels));
    EXPECT_EQ((std::vector<std::string>{"", "2 ms", "100 ms", "10 ms"}), column(rows, ListColumn::Length));

    struct Case {
        ListColumn by;
        bool ascending;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {ListColumn::Name, false, {"..", "mid", "big", "Alpha"}},
        {ListColumn::Size, true, {"..", "Alpha", "mid", "big"}},
        {ListColumn::Rate, true, {"..", "big", "mid", "Alpha"}},
        {ListColumn::Rate, false, {"..", "Alpha", "mid", "big"}},
        {ListColumn::Channels, false, {"..", "big", "Alpha", "mid"}},  // equal rows keep their order
        {ListColumn::Length, true, {"..", "Alpha", "mid", "big"}},
        {ListColumn::Name, true, {"..", "Alpha", "big", "mid"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(columnTitle(c.by) + std::string(c.ascending ? " up" : " down"));
        std::vector<ListRow> sorted = rows;
        sortListRows(sorted, c.by, c.ascending);
        EXPECT_EQ(c.names, column(sorted, ListColumn::Name));
    }
}

TEST(ListColumns, AnEmptyFolderSaysWhy) {
    testsupport::OpenedVolume opened(testmedia::Volume("BARE"));
    std::unique_ptr<BrowseNode> root = BrowseNode::makeElement(opened.volume);
    prepareNode(*root);
    BrowseTree tree;
    struct Case {
        BrowseNode* folder;
        const char* text;
    };
    const Case cases[] = {
        {resolveNodePath(*root, "Samples").value, "This volume has no samples"},
        {resolveNodePath(*root, "Programs").value, "This volume has no programs"},
        {&tree.imagesNode(), "No disk image is open (File > Open Disk Image...)"},
        {&tree.archivesNode(), "No A3kTovra file is open (File > Open A3kTovra File...)"},
        {&tree.computerNode(), "No drives were found"},
        {root.get(), ""},  // it lists its folders
    };
    for (const Case& c : cases) {
        ASSERT_NE(nullptr, c.folder);
        SCOPED_TRACE(c.folder->label);
        prepareNode(*c.folder);
        EXPECT_EQ(c.text, emptyListText(*c.folder, tree));
    }
}

TEST(SuggestedImageName, NeverTheMediumItself) {
    struct Case {
        const char* medium;
        const char* name;
    };
    const Case cases[] = {
        {"/home/me/demo.bin", "demo copy.bin"}, {"/dev/sdb", "sdb.bin"},     {"floppy.IMA", "floppy copy.IMA"},
        {"/media/disk", "disk copy.bin"},       {"/home/me/.hidden", ".hidden copy.bin"}, {"", "disk.bin"},
        {"/home/me/disc.cue", "disc copy.bin"}, {"/home/me/DISC.CCD", "DISC copy.bin"}, {"raw.img", "raw copy.img"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.medium);
        EXPECT_EQ(c.name, suggestedImageName(c.medium));
    }
}

TEST(InstrumentOutputName, TheTypedExtensionDecidesAndADisagreementIsAsked) {
    using Decision = InstrumentNameChoice::Decision;
    const InstrumentFormat Sfz = InstrumentFormat::Sfz, Sf2 = InstrumentFormat::SoundFont,
                           Dspreset = InstrumentFormat::DecentSampler, Multisample = InstrumentFormat::Multisample;
    struct Case {
        const char* typed;
        InstrumentFormat filter;
        Decision decision;
        InstrumentFormat format;
        const char* path;
    };
    const Case cases[] = {
        {"/out/Studio Kit", Sfz, Decision::Write, Sfz, "/out/Studio Kit.sfz"},
        {"/out/Studio Kit", Sf2, Decision::Write, Sf2, "/out/Studio Kit.sf2"},
        {"/out/kit.sfz", Sfz, Decision::Write, Sfz, "/out/kit.sfz"},
        {"/out/KIT.SF2", Sf2, Decision::Write, Sf2, "/out/KIT.SF2"},
        {"/out/sb.sf2", Sfz, Decision::Ask, Sf2, "/out/sb.sf2"},
        {"/out/Studio Kit.sfz", Sf2, Decision::Ask, Sfz, "/out/Studio Kit.sfz"},
        // A dot inside a sampler name is part of the name; so is a dotted folder.
        {"/out/Str.Ens", Sf2, Decision::Write, Sf2, "/out/Str.Ens.sf2"},
        {"/out/v.sf2/Pad", Sfz, Decision::Write, Sfz, "/out/v.sf2/Pad.sfz"},
        {"/out/.sf2", Sfz, Decision::Write, Sfz, "/out/.sf2.sfz"},
        {"/out/kit.txt", Sfz, Decision::Write, Sfz, "/out/kit.txt.sfz"},
        {"/out/Pad.DSPRESET", Sf2, Decision::Ask, Dspreset, "/out/Pad.DSPRESET"},
        {"/out/Pad", Multisample, Decision::Write, Multisample, "/out/Pad.multisample"},
        {"/out/Pad.multisample", Multisample, Decision::Write, Multisample, "/out/Pad.multisample"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const InstrumentNameChoice choice = chooseInstrumentOutput(c.typed, c.filter);
        EXPECT_EQ(c.decision, choice.decision);
        EXPECT_EQ(c.format, choice.format);
        EXPECT_EQ(c.path, choice.path);
        EXPECT_EQ(c.decision == Decision::Ask, !choice.question.empty()) << choice.question;
    }
    EXPECT_EQ("'sb.sf2' is named as SoundFont 2 (.sf2), but the filter chosen is SFZ instrument (.sfz).\n\n"
              "Write it as SoundFont 2, as its name says?",
              chooseInstrumentOutput("/out/sb.sf2", Sfz).question);
}

TEST(InstrumentOutputName, ChangingTheFilterChangesTheExtension) {
    struct Case {
        const char* shown;
        InstrumentFormat filter;
        const char* becomes;
    };
    const Case cases[] = {
        {"Studio Kit.sfz", InstrumentFormat::SoundFont, "Studio Kit.sf2"},
        {"Studio Kit.SF2", InstrumentFormat::Sfz, "Studio Kit.sfz"},
        {"Studio Kit.sfz", InstrumentFormat::Sfz, "Studio Kit.sfz"},
        {"Str.Ens", InstrumentFormat::SoundFont, "Str.Ens.sf2"},
        {"", InstrumentFormat::SoundFont, ""},
        {"Studio Kit.dspreset", InstrumentFormat::Multisample, "Studio Kit.multisample"},
        {"Studio Kit.multisample", InstrumentFormat::Sfz, "Studio Kit.sfz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(c.becomes, instrumentNameForFilter(c.shown, c.filter));
    }
}

}  // namespace
