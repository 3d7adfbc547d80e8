/*
 * Checks the key, button, click and cursor helpers against a faked host. The fixture replaces
 * entries of the shared pointer-services table with small fakes that answer from, or record into,
 * the globals below; keys and buttons are set through the host input state. Each test arranges
 * that state, calls a helper and compares its answer or the recorded calls. Table and input state
 * outlive a test, so both are put back after it.
 */
#include "support/KeyState.h"

#include "host/InputState.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A window layer of two windows: the menu bar is the strip y < 20, window A covers
// x < 100 below it, window B the rest.
int gWindowA, gWindowB;
uint8_t gFlagB = 0;
std::vector<TbPortRef> gPortsSet;
std::vector<TbCursor> gCursorsSet;
TbPoint gMouse { 0, 0 };

// Over the menu bar this reports no window, so a window seen after a menu bar click must have come
// from another service.
int16_t FindWindow(TbPoint point, TbWindowRef* window)
{
    if (point.v < 20) {
        *window = nullptr;
        return kWindowPartMenuBar;
    }
    *window = point.h < 100 ? static_cast<void*>(&gWindowA) : static_cast<void*>(&gWindowB);
    return 3;
}

class KeyState : public ::testing::Test {
protected:
    void SetUp() override
    {
        HostInputReset();
        // The copy must be taken before the entries below are replaced, or TearDown would put the
        // fakes back.
        fSaved = ThePointerServices();
        gPortsSet.clear();
        gCursorsSet.clear();
        gFlagB = 0;
        gMouse = { 0, 0 };
        PointerServices& s = ThePointerServices();
        s.setCurrentPort = [](TbPortRef port) { gPortsSet.push_back(port); };
        s.mouseGlobal = [] { return gMouse; };
        // The offsets for v and h differ, so swapped coordinates or a skipped conversion would
        // show.
        s.globalToLocal = [](TbPortRef, TbPoint p) { return TbPoint { int16_t(p.v - 10), int16_t(p.h - 5) }; };
        s.findWindowAtPoint = FindWindow;
        s.eventTargetWindow = [](const TbEventRecord&) -> TbWindowRef { return &gWindowB; };
        s.windowFlag = [](TbWindowRef w) -> uint8_t { return w == &gWindowB ? gFlagB : 0; };
        s.setCursor = [](const TbCursor& c) { gCursorsSet.push_back(c); };
    }
    void TearDown() override
    {
        ThePointerServices() = fSaved;
        HostInputReset();
    }

    PointerServices fSaved;
};

TbEventRecord Event(uint16_t what, uint16_t modifiers, TbPoint where = { 0, 0 })
{
    TbEventRecord event {};
    event.what = what;
    event.modifiers = modifiers;
    event.where = where;
    return event;
}

} // namespace

TEST_F(KeyState, ShiftAndOptionAreTheirBitsOfByteSevenOfTheKeyMap)
{
    struct Case {
        uint8_t key;
        uint8_t byte7;
        bool shift, option, control;
    };
    const Case cases[] = {
        { kHostKeyShift, 0x01, true, false, false },
        { kHostKeyAlt, 0x04, false, true, false },
        { kHostKeyControl, 0x08, false, false, true },
    };
    for (const Case& c : cases) {
        // Without this reset the first case's shift key would still be down in the second, and
        // byte 7 would read 0x05 instead of 0x04.
        HostInputReset();
        HostInputSetKey(c.key, true);
        uint8_t map[16];
        ReadKeyMap(map);
        EXPECT_EQ(map[7], c.byte7) << int(c.key);
        for (int i = 0; i < 16; ++i) {
            if (i != 7) {
                EXPECT_EQ(map[i], 0) << i;
            }
        }
        EXPECT_EQ(IsShiftKeyDown(), c.shift);
        EXPECT_EQ(IsOptionKeyDown(), c.option);
        EXPECT_EQ(IsControlKeyDown(), c.control);
    }
}

TEST_F(KeyState, EitherMouseButtonCountsAsDown)
{
    EXPECT_FALSE(IsMouseButtonDown());
    HostInputSetKey(kHostKeyMiddleButton, true);
    EXPECT_FALSE(IsMouseButtonDown());
    HostInputSetKey(kHostKeyRightButton, true);
    EXPECT_TRUE(IsMouseButtonDown());
    // Released first, so that the left button alone has to give the answer; the middle one is
    // still down.
    HostInputSetKey(kHostKeyRightButton, false);
    HostInputSetKey(kHostKeyLeftButton, true);
    EXPECT_TRUE(IsMouseButtonDown());
}

TEST_F(KeyState, ReadMouseAndButtonSetsThePortAndGivesLocalCoordinates)
{
    HostInputSetKey(kHostKeyLeftButton, true);
    // With no port and nowhere to store the point, the button is still answered and no port is
    // set.
    EXPECT_TRUE(ReadMouseAndButton(nullptr, nullptr));
    EXPECT_TRUE(gPortsSet.empty());

    int port;
    gMouse = { 50, 70 };
    TbPoint local { 0, 0 };
    EXPECT_TRUE(ReadMouseAndButtonAt(&port, &local));
    ASSERT_EQ(gPortsSet.size(), 1u);
    EXPECT_EQ(gPortsSet[0], &port);
    // From the fake conversion: 50 - 10 = 40 and 70 - 5 = 65.
    EXPECT_EQ(local.v, 40);
    EXPECT_EQ(local.h, 65);
}

TEST_F(KeyState, ControlClickNeedsAMouseDownWithControl)
{
    EXPECT_TRUE(IsControlClick(Event(kEventMouseDown, kModifierControl)));
    EXPECT_TRUE(IsControlClick(Event(kEventMouseDown, kModifierControl | 0x0200)));
    EXPECT_FALSE(IsControlClick(Event(kEventMouseDown, 0x0200)));
    EXPECT_FALSE(IsControlClick(Event(3, kModifierControl))); // a key-down
}

TEST_F(KeyState, MenuBarClickGivesTheEventsWindow)
{
    TbWindowRef window = &gWindowA;
    EXPECT_TRUE(IsMenuBarClick(Event(kEventMouseDown, 0, { 5, 300 }), &window));
    EXPECT_EQ(window, &gWindowB);
    // Set to A again before each call, so that a null afterwards proves the helper wrote it.
    window = &gWindowA;
    EXPECT_FALSE(IsMenuBarClick(Event(kEventMouseDown, 0, { 50, 300 }), &window));
    EXPECT_EQ(window, nullptr);
    window = &gWindowA;
    EXPECT_FALSE(IsMenuBarClick(Event(3, 0, { 5, 300 }), &window));
    EXPECT_EQ(window, nullptr);
}

TEST_F(KeyState, TheCursorStaysWhenTheMouseIsOverAnotherFlaggedWindow)
{
    TbCursor mine {};
    mine.hotSpot = { 7, 8 };
    gMouse = { 50, 300 }; // over B
    gFlagB = 1;
    SetCursorUnlessOverOtherWindow(&mine, &gWindowA);
    EXPECT_TRUE(gCursorsSet.empty());
    SetCursorUnlessOverOtherWindow(&mine, &gWindowB); // its own window
    gFlagB = 0;
    SetCursorUnlessOverOtherWindow(nullptr, &gWindowA); // B not flagged: the arrow
    SetCursorUnlessOverOtherWindow(&mine, nullptr);
    // The blocked first call left no record: these are the later three, in order.
    ASSERT_EQ(gCursorsSet.size(), 3u);
    EXPECT_EQ(gCursorsSet[0].hotSpot.v, 7);
    EXPECT_EQ(gCursorsSet[1].hotSpot.v, ArrowCursor().hotSpot.v);
    EXPECT_EQ(gCursorsSet[1].mask[0], ArrowCursor().mask[0]);
    EXPECT_EQ(gCursorsSet[2].hotSpot.h, 8);
}
