// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "content/vocabulary.h"

using namespace zeth;

namespace {

struct Case {
    unsigned value;
    const char* text;
};

std::string channel(unsigned value) {
    char buffer[5];
    channelName(uint8_t(value), buffer);
    return buffer;
}

std::string sampleChannel(unsigned value) {
    char buffer[5];
    sampleChannelName(uint8_t(value), buffer);
    return buffer;
}

std::string note(unsigned key) {
    char buffer[16];
    noteName(key, buffer);
    return buffer;
}

std::string loopMode(unsigned mode) {
    char buffer[6];
    loopModeName(uint8_t(mode), buffer);
    return buffer;
}

}  // namespace

TEST(ChannelName, NamesTheEasyEditChannels) {
    const Case cases[] = {{0, "A01"},  {9, "A10"},  {15, "A16"}, {16, "Bch"}, {17, "B01"},
                          {32, "B16"}, {33, "???"}, {34, "???"}, {254, "???"}, {255, "=Smp"}};
    for (const Case& c : cases) EXPECT_EQ(channel(c.value), c.text) << "value " << c.value;
}

TEST(ChannelName, NoValueGivesA17OrB17) {
    for (unsigned value = 0; value < 256; ++value) {
        EXPECT_NE(channel(value), "A17");
        EXPECT_NE(channel(value), "B17");
    }
}

TEST(SampleChannelName, ZeroAnd34MeanNoChannelAndTheValuesBetweenAreTheChannelsInOrder) {
    const Case cases[] = {{0, "---"},  {34, "---"}, {1, "A01"},  {2, "A02"},   {16, "A16"},
                          {17, "Bch"}, {18, "B01"}, {33, "B16"}, {35, "???"}, {254, "???"},
                          {255, "???"}};
    for (const Case& c : cases) EXPECT_EQ(sampleChannel(c.value), c.text) << "value " << c.value;
}

TEST(SampleChannelName, EveryChannelNameAppearsExactlyOnce) {
    for (unsigned value = 1; value <= 33; ++value) EXPECT_EQ(sampleChannel(value), channel(value - 1));
}

TEST(NoteName, PitchClassAndOctave) {
    const Case cases[] = {{0, "C-2"},  {1, "C#-2"}, {11, "B-2"}, {12, "C-1"}, {23, "B-1"},
                          {24, "C0"},  {36, "C1"},  {60, "C3"},  {61, "C#3"}, {70, "A#3"},
                          {127, "G8"}, {255, "D#19"}};
    for (const Case& c : cases) EXPECT_EQ(note(c.value), c.text) << "key " << c.value;
}

TEST(NoteName, LargeKeysStayInsideTheBuffer) {
    EXPECT_EQ(note(4294967295u), "D#357913939");
}

TEST(LoopModeName, ArrowPictures) {
    const Case cases[] = {{0, "--->"}, {1, "-->O"}, {2, "->O->"}, {3, "<---"},
                          {4, "One->"}, {5, "One-<"}, {6, "???"},  {255, "???"}};
    for (const Case& c : cases) EXPECT_EQ(loopMode(c.value), c.text) << "mode " << c.value;
}
