// The cursor object against the layer's cursor entry, with the shipped 'CURS'
// resources, and the tip object's request to the engine.
#include "framework/core/VEngine.h"
#include "framework/core/VFramework.h"
#include "framework/windows/VCursor.h"
#include "framework/windows/VFrame.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Traps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Shared record of what reached the cursor entry. The recorder appends one copy for each call, so
// the size counts the calls and the index gives their order. SetUp empties it, because it outlives
// a single test.
std::vector<TbCursor> gShown;

void RecordCursor(const TbCursor* cursor) { gShown.push_back(*cursor); }

bool Same(const TbCursor& a, const TbCursor& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The layer's cursor entry replaced by a recorder, and the framework's resources open.
class CursorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        gShown.clear();
        // The patch hands back the entry it replaces, which TearDown needs to put the real one
        // back. It happens before the file check, so previous_ is already set if that check ends
        // SetUp early.
        previous_ = TbEntryPatchAs<TbSetCursorProc>(kTrapSetCursor, RecordCursor);
        const std::string path = (testsupport::ShareDir() / "Framework.RSR").string();
        file_ = TbResFileOpenByName(path, kTbResPermRead);
        ASSERT_NE(kTbResNoFile, file_) << path;
    }
    void TearDown() override
    {
        TbEntryPatchAs<TbSetCursorProc>(kTrapSetCursor, previous_);
        if (file_ != kTbResNoFile)
            TbResFileClose(file_);
    }

    TbSetCursorProc previous_ = nullptr;
    int16_t file_ = kTbResNoFile;
};

// Decodes a 'CURS' resource without going through VCursor, to give the tests an independent value
// to compare with. If the resource is absent the test is marked as failed and a zeroed cursor
// comes back.
TbCursor Shipped(int16_t id)
{
    TbCursor c {};
    Handle h = TbResourceGet("CURS"_os, id);
    EXPECT_NE(nullptr, h) << "'CURS' " << id << " is not shipped";
    if (h != nullptr) {
        EXPECT_TRUE(ReadCursorResource(reinterpret_cast<const uint8_t*>(*h), TbHandleGetSize(h), &c)) << id;
        TbResourceRelease(h);
    }
    return c;
}

} // namespace

TEST_F(CursorFixture, StartsWithTheWatchAndSwitchesOnlyOnANewId)
{
    VCursor cursor;
    // Construction alone makes one call, showing cursor 4, yet the stored id stays kCursorNone.
    ASSERT_EQ(1u, gShown.size());
    EXPECT_TRUE(Same(*TbCursorGet(4), gShown[0]));
    EXPECT_EQ(kCursorNone, cursor.GetCursor());

    cursor.SetCursor(kCursorText);
    cursor.SetCursor(kCursorText);
    // Two calls with the same id add one record: 1 from construction plus 1 makes 2.
    ASSERT_EQ(2u, gShown.size());
    EXPECT_TRUE(Same(*TbCursorGet(1), gShown[1]));

    // -1 is kept and shows nothing; the next id is applied again.
    cursor.SetCursor(kCursorStore);
    EXPECT_EQ(kCursorStore, cursor.GetCursor());
    EXPECT_EQ(2u, gShown.size());
    cursor.SetCursor(kCursorText);
    // The text cursor was shown before, but kCursorStore replaced it as the current id, so asking
    // for it again counts as a change.
    EXPECT_EQ(3u, gShown.size());

    cursor.SetCursor(kCursorArrow);
    ASSERT_EQ(4u, gShown.size());
    EXPECT_TRUE(Same(TbCursorArrow(), gShown[3]));
}

TEST_F(CursorFixture, EveryShippedCursorShowsItsResourceAndAMissingOneTheArrow)
{
    VCursor cursor;
    for (int16_t id : { 601, 9001, 9005, 9006, 9008, 9009, 9010, 9011 }) {
        const TbCursor expected = Shipped(id);
        gShown.clear();
        cursor.SetCursor(id);
        ASSERT_EQ(1u, gShown.size()) << id;
        EXPECT_TRUE(Same(expected, gShown[0])) << id;
        // Without this check a resource that failed to load could go unnoticed, since a missing
        // one shows the arrow.
        EXPECT_FALSE(Same(TbCursorArrow(), gShown[0])) << id;
        EXPECT_TRUE(gShown[0].hotSpot.h >= 0 && gShown[0].hotSpot.h < 16) << id;
    }
    gShown.clear();
    cursor.SetCursor(31999);
    ASSERT_EQ(1u, gShown.size());
    EXPECT_TRUE(Same(TbCursorArrow(), gShown[0]));
}

TEST_F(CursorFixture, TheBusyFramesAlternate)
{
    VCursor cursor;
    cursor.ToggleBusyFrame(); // not busy: stays
    EXPECT_EQ(kCursorNone, cursor.GetCursor());
    cursor.SetCursor(kCursorBusyFirst);
    const int32_t expected[] = { kCursorBusySecond, kCursorBusyFirst, kCursorBusySecond };
    for (int32_t id : expected) {
        cursor.ToggleBusyFrame();
        EXPECT_EQ(id, cursor.GetCursor());
    }
    // The ids alternating is not enough: the last two images shown must differ too.
    EXPECT_FALSE(Same(gShown[gShown.size() - 1], gShown[gShown.size() - 2]));
    cursor.SetCursor(9010);
    cursor.ToggleBusyFrame();
    EXPECT_EQ(9010, cursor.GetCursor());
}

TEST(CursorResource, ShortDataIsNoCursor)
{
    // The smallest complete resource is 68 bytes: 32 of data, 32 of mask, then the hot spot as v
    // and h. Words are big-endian, so 0x80 in byte 0 gives data[0] = 0x8000 and 1 in byte 33 gives
    // mask[0] = 0x0001.
    uint8_t bytes[68] {};
    bytes[0] = 0x80;
    bytes[33] = 0x01;
    bytes[65] = 3;
    bytes[67] = 9;
    TbCursor c {};
    EXPECT_FALSE(ReadCursorResource(bytes, 67, &c));
    EXPECT_FALSE(ReadCursorResource(nullptr, 68, &c));
    ASSERT_TRUE(ReadCursorResource(bytes, 68, &c));
    EXPECT_EQ(0x8000, c.data[0]);
    EXPECT_EQ(0x0001, c.mask[0]);
    EXPECT_EQ(3, c.hotSpot.v);
    EXPECT_EQ(9, c.hotSpot.h);
}

namespace {

PluginParamBlock gTipBlock;
int gTipCalls = 0;

// Stands in for the engine. It copies the whole block, so the test can read the request after Show
// has returned, and it answers any other selector with an error and no count.
int32_t TipEngine(int16_t selector, PluginParamBlock* block)
{
    if (selector != kEngineSelectorShowTip) {
        block->SetInt16(kPbError, kEngineNotServed);
        return -1;
    }
    ++gTipCalls;
    gTipBlock = *block;
    return 0;
}

} // namespace

TEST(Tip, AsksTheEngineWithTheFramesWindowRectangleAndPoint)
{
    VEngine* saved = gEngine;
    VEngine engine(TipEngine);
    gEngine = &engine;
    VView root(nullptr, VRect(0, 0, 300, 200));
    VView box(&root, VRect(20, 30, 100, 50));
    VFrame button(&box, VRect(5, 6, 40, 12));
    VStr<255> text;
    text.FromAnsiCString("Save the record");

    VTip tip;
    EXPECT_FALSE(tip.GetDelayFlag());
    EXPECT_TRUE(tip.SetDelayFlag(true));
    EXPECT_TRUE(tip.GetDelayFlag());
    tip.Show(text, &button, nullptr);
    ASSERT_EQ(1, gTipCalls);
    const uint8_t* p = gTipBlock.bytes + kPbText;
    // The text travels as a Pascal string: p[0] is the length and the characters start at p + 1.
    EXPECT_EQ(std::string("Save the record"), std::string(reinterpret_cast<const char*>(p + 1), p[0]));
    // The rectangle is sent as left, top, right, bottom in window coordinates: 20 + 5 = 25, 30 + 6
    // = 36, 25 + 40 = 65 and 36 + 12 = 48.
    EXPECT_EQ(25, gTipBlock.GetInt32(kPbArg1));
    EXPECT_EQ(36, gTipBlock.GetInt32(kPbArg2));
    EXPECT_EQ(65, gTipBlock.GetInt32(kPbArg3));
    EXPECT_EQ(48, gTipBlock.GetInt32(kPbArg4));
    EXPECT_EQ(0, gTipBlock.GetInt32(kPbLong));

    VPoint at(3, 4);
    tip.Show(text, &button, &at);
    EXPECT_EQ(int32_t(kTipPointMarker), gTipBlock.GetInt32(kPbLong));
    // The point is given relative to the frame and sent relative to the window: 25 + 3 = 28 and 36
    // + 4 = 40.
    EXPECT_EQ(28, gTipBlock.GetInt16(kPbTable));
    EXPECT_EQ(40, gTipBlock.GetInt16(kPbField));
    gEngine = saved;
}

TEST(TipsAndCursors, TheFrameworkStartMakesAndEndsBoth)
{
    const FrameworkSteps s = DefaultFrameworkSteps();
    ASSERT_NE(nullptr, s.createCursor);
    ASSERT_NE(nullptr, s.createTip);
    ASSERT_EQ(nullptr, gCursor);
    s.createCursor();
    s.createTip();
    ASSERT_NE(nullptr, gCursor);
    ASSERT_NE(nullptr, gTip);
    EXPECT_EQ(kCursorNone, gCursor->GetCursor());
    // No recorder is patched in here, so the check reads the layer's own current cursor.
    EXPECT_TRUE(Same(*TbCursorGet(4), TbCursorCurrent()));
    s.deleteTip();
    s.deleteCursor();
    EXPECT_EQ(nullptr, gCursor);
    EXPECT_EQ(nullptr, gTip);
}
