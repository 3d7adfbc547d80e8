/*
 * Exercises the event queue, the modifier and pointer state, the button polling, the patchable
 * entries and the cursor without a display. Tests post events or set host input, then read the
 * result back through the toolbox calls. Queue, host input and entry table are global, so the
 * fixture puts them back both before and after each test.
 */
#include "toolbox/Events.h"

#include "host/InputState.h"
#include "toolbox/Traps.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class EventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HostInputReset();
        TbEntryResetAll();
        // Serving comes after the reset, so a test starts with the module's own routines whatever
        // an earlier one patched.
        TbEventsServeEntries();
        TbEventsSetSource(nullptr);
        TbEventsFlush(kEveryEvent, 0);
    }
    void TearDown() override
    {
        TbEventsFlush(kEveryEvent, 0);
        TbEventsSetSource(nullptr);
        TbEntryResetAll();
        HostInputReset();
    }
    // Takes the events that match the mask out of the queue and returns their messages in the
    // order fetched; events of other kinds stay behind.
    static std::vector<uint32_t> Drain(uint16_t mask)
    {
        std::vector<uint32_t> out;
        TbEventRecord e;
        while (TbEventFetch(mask, &e, true)) {
            uint32_t m = e.message;
            out.push_back(m);
        }
        return out;
    }
};

TEST_F(EventsTest, TheQueueKeepsOrderAndDropsTheOldestWhenFull)
{
    for (uint32_t i = 0; i < uint32_t(kTbEventQueueSize); ++i)
        ASSERT_TRUE(TbEventPost(kEventKeyDown, i));
    // False reports the loss of an event, not a refusal: message 0 is dropped and 1000 still goes
    // in, so the queue runs from 1 to 1000 at its old size.
    EXPECT_FALSE(TbEventPost(kEventKeyDown, 1000)); // full: the oldest goes
    EXPECT_EQ(TbEventCount(), kTbEventQueueSize);
    std::vector<uint32_t> got = Drain(kEveryEvent);
    ASSERT_EQ(got.size(), size_t(kTbEventQueueSize));
    EXPECT_EQ(got.front(), 1u);
    EXPECT_EQ(got.back(), 1000u);
}

TEST_F(EventsTest, FetchTakesByMaskAndPeeksWithoutRemoving)
{
    TbEventPost(kEventKeyDown, 1);
    TbEventPost(kEventMouseDown, 2);
    TbEventPost(kEventKeyDown, 3);
    TbEventRecord e;
    // A mask has one bit for each event kind, at the position of the kind's number. The last
    // argument decides whether the event is removed; with false the count stays at 3.
    ASSERT_TRUE(TbEventFetch(1u << kEventMouseDown, &e, false));
    EXPECT_EQ(TbEventCount(), 3);
    ASSERT_TRUE(TbEventFetch(1u << kEventMouseDown, &e, true));
    uint32_t message = e.message;
    EXPECT_EQ(message, 2u);
    EXPECT_FALSE(TbEventFetch(1u << kEventMouseUp, &e, true));
    uint16_t what = e.what;
    // A fetch that finds nothing still writes the record, marking it as a null event.
    EXPECT_EQ(what, kEventNull);

    // A flush stops at the first event of the stop mask.
    TbEventPost(kEventMouseUp, 4);
    TbEventPost(kEventKeyDown, 5);
    // The queue holds 1, 3, 4 and 5 here. The flush removes key events 1 and 3 and halts at mouse
    // up 4, so key event 5 survives although its kind matches.
    TbEventsFlush(1u << kEventKeyDown, 1u << kEventMouseUp);
    EXPECT_EQ(Drain(kEveryEvent), (std::vector<uint32_t> { 4, 5 }));
}

TEST_F(EventsTest, ModifiersAndTheKeyMapFollowTheHostInput)
{
    // This modifier works the other way round: it is set while the button is not pressed, as at
    // the start of the test.
    EXPECT_TRUE(TbModifierIsDown(kModifierButtonUp));
    HostInputSetKey(kHostKeyShift, true);
    HostInputSetKey(kHostKeyControl, true);
    HostInputSetKey(kHostKeyLeftButton, true);
    EXPECT_TRUE(TbModifierIsDown(kModifierShift));
    EXPECT_TRUE(TbModifierIsDown(kModifierControl));
    EXPECT_FALSE(TbModifierIsDown(kModifierOption));
    EXPECT_FALSE(TbModifierIsDown(kModifierButtonUp));
    uint8_t map[16];
    TbKeyboardGetState(map);
    // Key n sits in byte n / 8 at bit n % 8: 56 gives byte 7, bit 0, and 59 gives byte 7, bit 3.
    EXPECT_EQ(map[7], 0x01 | 0x08); // shift 56, control 59
    EXPECT_EQ(map[6], 0);
    HostInputSetPointer(30, 40);
    TbPoint p;
    TbMouseGetGlobal(&p);
    EXPECT_EQ(p.h, 30);
    EXPECT_EQ(p.v, 40);
}

TEST_F(EventsTest, StillDownEndsWithTheQueuedMouseUp)
{
    HostInputSetKey(kHostKeyLeftButton, true);
    TbEventPost(kEventMouseDown, 0);
    TbEventRecord e;
    // Takes the mouse down out of the queue, so the polling below starts with no button event
    // waiting.
    TbEventGetNext(kEveryEvent, &e);
    EXPECT_TRUE(TbButtonStillDown());
    TbEventPost(kEventMouseUp, 0);
    // The host still reports the button as pressed; the waiting mouse up alone ends the press, and
    // this call leaves it in the queue for the wait below.
    EXPECT_FALSE(TbButtonStillDown());
    HostInputSetKey(kHostKeyLeftButton, false);
    EXPECT_FALSE(TbButtonWaitUp());
    EXPECT_EQ(TbEventCount(), 0); // the wait took the mouse up
}

// The served calls go through the entry table: a replacement intercepts every caller.
bool gIntercepted = false;
// Entries are plain function pointers without a context, so the replacement reports back through a
// global.
bool Replacement(uint16_t, TbEventRecord* event)
{
    gIntercepted = true;
    event->what = 40;
    return true;
}

TEST_F(EventsTest, APatchedEntryInterceptsTheCall)
{
    // Patching returns the routine that was there before, which is needed to put the entry back
    // afterwards.
    auto saved = TbEntryPatchAs<TbGetNextEventProc>(kTrapGetNextEvent, Replacement);
    ASSERT_NE(saved, nullptr);
    TbEventRecord e;
    EXPECT_TRUE(TbEventGetNext(kEveryEvent, &e));
    EXPECT_TRUE(gIntercepted);
    TbEntryPatch(kTrapGetNextEvent, reinterpret_cast<TbEntryRoutine>(saved));
    // With the old routine back, the empty queue gives false, so the earlier true came from the
    // replacement.
    EXPECT_FALSE(TbEventGetNext(kEveryEvent, &e));
}

TEST_F(EventsTest, HeadlessTheCursorIsRecordedNotShown)
{
    TbCursor hand {};
    hand.hotSpot = { 3, 4 };
    TbCursorSet(&hand);
    EXPECT_EQ(TbCursorCurrent().hotSpot.h, 4);
    EXPECT_FALSE(TbCursorOnDisplay());
    TbCursorSet(nullptr);
    // Null selects the arrow; comparing the first mask row is enough to tell it from the
    // zero-filled hand.
    EXPECT_EQ(TbCursorCurrent().mask[0], TbCursorArrow().mask[0]);
}

} // namespace
