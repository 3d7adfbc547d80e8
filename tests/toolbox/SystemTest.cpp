/*
 * Checks seeded random numbers, attribute and script queries, layer options, the beep counter and
 * key translation. Seed, options and beep count persist between calls, so each test sets them
 * first or compares with a value read beforehand.
 */
#include "toolbox/System.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(TbSystem, RandomValuesAreSigned16BitAndRepeatWithTheSeed)
{
    TbRandomSetSeed(7);
    std::vector<int16_t> first;
    bool negative = false, positive = false;
    for (int i = 0; i < 200; ++i) {
        first.push_back(TbRandomNext());
        negative = negative || first.back() < 0;
        positive = positive || first.back() > 0;
    }
    // Both signs must turn up among the 200 values, which a generator giving only 0 to 32767 would
    // fail.
    EXPECT_TRUE(negative && positive);
    TbRandomSetSeed(7);
    for (int16_t v : first)
        EXPECT_EQ(v, TbRandomNext());
}

TEST(TbSystem, TheSystemVersionIsAThemedOne)
{
    int32_t v = 0;
    EXPECT_EQ(noErr, TbSystemAttributeGet("sysv"_os, &v));
    EXPECT_GE(v, 0x1000);
    int32_t other = 99;
    EXPECT_EQ(kTbAttrUnknown, TbSystemAttributeGet("zzzz"_os, &other));
    // An unknown selector also overwrites the result, here 99 with 0.
    EXPECT_EQ(0, other);
}

TEST(TbSystem, LayerOptionsAnswerTheirValueBeforeTheCall)
{
    TbLayerOptionsReset();
    EXPECT_EQ(0, TbLayerOption(kTbOptionMainWindow, false));
    // Setting returns the old value: storing 1 answers 0, then storing 0 answers 1. Passing false
    // only reads.
    EXPECT_EQ(0, TbLayerOption(kTbOptionDialogStyle, true, 1));
    EXPECT_EQ(1, TbLayerOption(kTbOptionDialogStyle, true, 0));
    EXPECT_EQ(0, TbLayerOption(kTbOptionDialogStyle, false));
    TbLayerOptionsReset();
}

TEST(TbSystem, TheBeepIsCounted)
{
    const uint32_t before = TbBeepCount();
    TbBeep(0);
    EXPECT_EQ(before + 1, TbBeepCount());
}

TEST(TbSystem, KeyTranslationGivesTheCharacterInTheTopByte)
{
    const int32_t table = TbScriptVariableGet(kTbScriptVarKeyTable);
    EXPECT_EQ(0, TbScriptVariableGet(kTbScriptVarSystemScript));
    // Caps Lock raises letters only: code 18 gives '!' with Shift but stays '1' with Caps Lock.
    // Codes 10 and 60 give no character.
    struct Case {
        uint16_t code;
        char expected;
    } cases[] = {
        { 0, 'a' },
        { 0 | kTbKeyModShift, 'A' },
        { 0 | kTbKeyModCapsLock, 'A' },
        { 18 | kTbKeyModShift, '!' },
        { 18 | kTbKeyModCapsLock, '1' },
        { 46 | kTbKeyModShift | 0x80, 'M' }, // the release bit is no part of the key
        { 49, ' ' },
        { 10, 0 },
        { 60, 0 },
    };
    for (const Case& c : cases) {
        uint32_t state = 5;
        // 'a' is 0x61, so the result is 0x61000000. The state passed in as 5 must come back as 0.
        EXPECT_EQ(uint32_t(uint8_t(c.expected)) << 24, TbKeyCodeToChar(table, c.code, &state)) << c.code;
        EXPECT_EQ(0u, state);
    }
    uint32_t state = 0;
    // A value that is not the key table's gives no character, even for a key that has one.
    EXPECT_EQ(0u, TbKeyCodeToChar(table + 1, 0, &state));
    EXPECT_EQ(kTbDoubleClickTicks, TbDoubleClickTime());
}

} // namespace
