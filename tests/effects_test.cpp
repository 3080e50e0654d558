// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "content/effects.h"
#include "image/unexpected_error.h"

using namespace zeth;

namespace {

// Narrows both codes to the byte width effectTypeText takes, so the case tables below can use
// plain numbers. The 40 bytes must hold the longest line and its terminating zero.
std::string text(int model, unsigned codeA4000, unsigned codeA3000) {
    char buffer[40];
    effectTypeText(model, uint8_t(codeA4000), uint8_t(codeA3000), buffer);
    return buffer;
}

}  // namespace

TEST(EffectTypeText, ShowsTheTableNumberAndNameOfTheModel) {
    struct Case {
        int model;
        unsigned codeA4000;
        unsigned codeA3000;
        const char* text;
    };
    const Case cases[] = {
        {ModelA3000, 5, 5, "005 : Flanging Pan"},
        {ModelA4000, 5, 5, "056 : Flanging Pan"},
        {ModelA5000, 5, 5, "056 : Flanging Pan"},
        {ModelA4000, 200, 0, "000 : Through"},
        {ModelA5000, 200, 0, "000 : Through"},
        {ModelA5000, 97, 0, "000 : Through"},
        {ModelA3000, 0, 60, "060 : ???"},
        {ModelA3000, 0, 55, "055 : ???"},
        {ModelA3000, 0, 54, "054 : Canyon"},
        {ModelA3000, 0, 255, "255 : ???"},
        {ModelA5000, 83, 0, "016 : Low Pass Filter"},
        {ModelA5000, 96, 0, "096 : Tempo Flanging Pan"},
        {ModelA5000, 88, 0, "088 : Tempo Delay (Mono)"},
        {ModelA4000, 13, 0, "006 : Jump"},
        {ModelA3000, 0, 16, "016 : 3Band Eq"},
        {ModelA4000, 16, 0, "026 : 3Band EQ"},
        {ModelA3000, 0, 18, "018 : Auto Wha + Dist"},
        {ModelA4000, 18, 0, "019 : Auto Wah + Dist"},
        {ModelA3000, 0, 15, "015 : Voice Canceller"},
        {ModelA4000, 15, 0, "029 : Voice Cancel"},
        {ModelA3000, 0, 32, "032 : Phaser 1"},
        {ModelA4000, 32, 0, "053 : Phaser1"},
        {ModelA4000, 60, 0, "015 : LoFi"},
        {ModelA4000, 65, 0, "044 : Dist + Delay"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(c.model, c.codeA4000, c.codeA3000), c.text)
            << "model " << c.model << " codes " << c.codeA4000 << "/" << c.codeA3000;
    }
}

TEST(EffectTypeText, TheLongestNameFitsTheBuffer) {
    // The text is 37 characters, 38 bytes with its terminating zero, which leaves two of the 40
    // spare.
    EXPECT_EQ(text(ModelA5000, 79, 0), "065 : Overdrive + 2Way Rotary Speaker");
}

TEST(EffectTypeNumber, TheModelChoosesTheStoredByte) {
    // The two codes differ so that reading the wrong one shows: 7 comes back untouched, while 5 is
    // translated to 56.
    EXPECT_EQ(effectTypeNumber(ModelA3000, 5, 7), 7);
    EXPECT_EQ(effectTypeNumber(ModelA4000, 5, 7), 56);
    EXPECT_EQ(effectTypeNumber(ModelA5000, 5, 7), 56);
}

TEST(EffectTypeNumber, OtherModelsRaise) {
    char buffer[40];
    // Values on both sides of the known models; all three functions must refuse them instead of
    // falling back to some table.
    for (int model : {-1, 3, 99}) {
        EXPECT_THROW(effectTypeNumber(model, 0, 0), UnexpectedError);
        EXPECT_THROW(effectTypeText(model, 0, 0, buffer), UnexpectedError);
        EXPECT_THROW(effectTypeName(model, 0), UnexpectedError);
    }
}

TEST(A4000EffectCodeTranslation, IsABijectionOf0To96) {
    // The codes 0 to 96 are 97 inputs. If no result exceeds 96 and the set still holds 97
    // different numbers, each number is hit exactly once; neither check proves that alone.
    std::set<unsigned> numbers;
    for (unsigned code = 0; code <= 96; ++code) {
        unsigned number = translateA4000EffectCode(uint8_t(code));
        EXPECT_LE(number, 96u) << "code " << code;
        numbers.insert(number);
    }
    EXPECT_EQ(numbers.size(), 97u);
}

TEST(A4000EffectCodeTranslation, CodesAbove96GiveThrough) {
    // The counter is wider than a byte on purpose: a uint8_t would wrap from 255 to 0 and the loop
    // would not end.
    for (unsigned code = 97; code < 256; ++code) EXPECT_EQ(translateA4000EffectCode(uint8_t(code)), 0);
}

TEST(EffectTypeName, TablesEndWhereTheModelsEnd) {
    EXPECT_STREQ(effectTypeName(ModelA3000, 0), "Through");
    EXPECT_STREQ(effectTypeName(ModelA3000, 54), "Canyon");
    EXPECT_EQ(effectTypeName(ModelA3000, 55), nullptr);
    EXPECT_STREQ(effectTypeName(ModelA4000, 96), "Tempo Flanging Pan");
    EXPECT_EQ(effectTypeName(ModelA4000, 97), nullptr);
}
