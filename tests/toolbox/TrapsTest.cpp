/*
 * Patches routines into a table indexed by a 16-bit number and calls them through it. The table is
 * shared, so the fixture empties it around each test.
 */
#include "toolbox/Traps.h"

#include <gtest/gtest.h>

namespace {

// Shows that a call through the table really reached AddOne.
int gCalls = 0;

int16_t AddOne(int16_t v)
{
    ++gCalls;
    return int16_t(v + 1);
}

int16_t Double(int16_t v)
{
    return int16_t(v * 2);
}

using Fn = int16_t (*)(int16_t);

class TrapsTest : public ::testing::Test {
protected:
    void SetUp() override { TbEntryResetAll(); }
    void TearDown() override { TbEntryResetAll(); }
};

TEST_F(TrapsTest, PatchAnswersTheReplacedRoutine)
{
    EXPECT_EQ(TbEntryGetAddress(0xA915), nullptr);
    EXPECT_EQ(TbEntryPatchAs<Fn>(0xA915, AddOne), nullptr);
    // Patching returns the routine it displaced, which the caller keeps to put back later; an
    // empty entry gives null.
    EXPECT_EQ(TbEntryPatchAs<Fn>(0xA915, Double), &AddOne);
    EXPECT_EQ(TbEntryAs<Fn>(0xA915)(5), 10);
    // Putting the saved routine back restores the layer's behaviour.
    EXPECT_EQ(TbEntryPatchAs<Fn>(0xA915, AddOne), &Double);
    gCalls = 0;
    EXPECT_EQ(TbEntryAs<Fn>(0xA915)(5), 6);
    EXPECT_EQ(gCalls, 1);
}

TEST_F(TrapsTest, EntriesAreIndependentAcrossTheWholeWordRange)
{
    // Both ends of the range and two neighbours, so that clearing 0xA861 would show if it touched
    // 0xA860.
    for (uint16_t trap : { uint16_t(0x0000), uint16_t(0xA860), uint16_t(0xA861), uint16_t(0xFFFF) })
        TbEntryPatchAs<Fn>(trap, AddOne);
    TbEntryPatch(0xA861, nullptr);
    EXPECT_EQ(TbEntryAs<Fn>(0x0000), &AddOne);
    EXPECT_EQ(TbEntryAs<Fn>(0xA860), &AddOne);
    EXPECT_EQ(TbEntryAs<Fn>(0xA861), nullptr);
    EXPECT_EQ(TbEntryAs<Fn>(0xFFFF), &AddOne);
    TbEntryResetAll();
    EXPECT_EQ(TbEntryGetAddress(0xFFFF), nullptr);
}

} // namespace
