/*
 * Checks the helpers that read keys, mouse buttons and click events and that choose the cursor,
 * against a simulated keyboard and pointer. The fixture puts two windows on a small desktop and
 * replaces three of the pointer services with small functions that answer from, or write to, the
 * variables at namespace level. A test therefore sets those variables and the input state first,
 * then calls a helper, then looks at its result or at the cursors recorded. Input, desktop,
 * current port and services are shared by the whole process, so they are saved or reset before
 * each test and put back after it.
 */
#include "framework/windows/KeyState.h"

#include "host/InputState.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Two windows on a 640 x 480 desktop: A's content at x 0-99, B's at x 100-399, both
// at y 40-199 (their title bars above), the menu bar at y 0-19.
TbWindow* gFlagged = nullptr;
// The cursors set, in order, copied by the replacement service; an empty list means the helper
// left the cursor alone.
std::vector<TbCursor> gCursorsSet;
TbWindow* gEventWindow = nullptr;

class KeyState : public ::testing::Test {
protected:
    void SetUp() override
    {
        HostInputReset();
        fSaved = ThePointerServices();
        fSavedDesktop = TbDesktopRect();
        fSavedPort = TbPortCurrent();
        TbDesktopSetRect({ 0, 0, 480, 640 });
        // A Pascal string: the length byte 1, then the letter. The octal escape stops at the A,
        // which a hexadecimal one would have taken in as a digit.
        unsigned char title[] = "\1A";
        // Rectangles are given as top, left, bottom, right, so this one is y 40 to 199 and x 0 to
        // 99.
        fA = TbWindowNew({ 40, 0, 200, 100 }, title, true, false, false, 0);
        fB = TbWindowNew({ 40, 100, 200, 400 }, title, true, false, false, 0);
        ASSERT_NE(fA, nullptr);
        ASSERT_NE(fB, nullptr);
        gCursorsSet.clear();
        gFlagged = nullptr;
        gEventWindow = fB;
        PointerServices& s = ThePointerServices();
        // These functions capture nothing, which is why what they use lives outside the fixture.
        s.eventTargetWindow = [](const TbEventRecord&) { return gEventWindow; };
        s.windowFlag = [](TbWindow* w) -> uint8_t { return w == gFlagged ? 1 : 0; };
        s.setCursor = [](const TbCursor& c) { gCursorsSet.push_back(c); };
    }
    void TearDown() override
    {
        TbWindowDispose(fA);
        TbWindowDispose(fB);
        TbDesktopSetRect(fSavedDesktop);
        TbPortSetCurrent(fSavedPort);
        ThePointerServices() = fSaved;
        HostInputReset();
    }

    PointerServices fSaved;
    TbRect fSavedDesktop {};
    TbPort* fSavedPort = nullptr;
    TbWindow* fA = nullptr;
    TbWindow* fB = nullptr;
};

// Points are given vertical first: { 5, 300 } is y 5, x 300.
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
        // Each pass starts with no key down; otherwise the bit of the key before would still be
        // set in byte 7.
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
    // Right is let go before left is pressed, so the last check rests on the left button alone.
    // The middle one stays down throughout and does not count.
    HostInputSetKey(kHostKeyRightButton, false);
    HostInputSetKey(kHostKeyLeftButton, true);
    EXPECT_TRUE(IsMouseButtonDown());
}

TEST_F(KeyState, ReadMouseAndButtonSetsThePortAndGivesLocalCoordinates)
{
    HostInputSetKey(kHostKeyLeftButton, true);
    TbPort* before = TbPortCurrent();
    // Both pointers may be null: the button is still reported and the current port stays as it
    // was.
    EXPECT_TRUE(ReadMouseAndButton(nullptr, nullptr));
    EXPECT_EQ(TbPortCurrent(), before);

    TbPort port;
    TbPortOpen(&port);
    TbPortSetGlobalOffset(&port, 5, 10);
    // The earlier port is made current again, so finding the new one current afterwards proves
    // that the helper set it.
    TbPortSetCurrent(before);
    HostInputSetPointer(70, 50);
    TbPoint local { 0, 0 };
    EXPECT_TRUE(ReadMouseAndButton(&port, &local));
    EXPECT_EQ(TbPortCurrent(), &port); // left current
    // The port's offset is taken off the pointer: 50 - 10 = 40 down and 70 - 5 = 65 across.
    EXPECT_EQ(local.v, 40);
    EXPECT_EQ(local.h, 65);
    HostInputSetKey(kHostKeyLeftButton, false);
    // Without a port the current one serves, still the one with the offset, so the result is 65
    // again.
    EXPECT_FALSE(ReadMouseAndButton(nullptr, &local));
    EXPECT_EQ(local.h, 65);
    TbPortClose(&port);
}

TEST_F(KeyState, ControlClickNeedsAMouseDownWithControl)
{
    EXPECT_TRUE(IsControlClick(Event(kEventMouseDown, kModifierControl)));
    // Other modifier bits beside Control do not matter, and alone they are not enough.
    EXPECT_TRUE(IsControlClick(Event(kEventMouseDown, kModifierControl | 0x0200)));
    EXPECT_FALSE(IsControlClick(Event(kEventMouseDown, 0x0200)));
    EXPECT_FALSE(IsControlClick(Event(3, kModifierControl))); // a key-down
}

TEST_F(KeyState, MenuBarClickGivesTheEventsWindow)
{
    // Preset to the wrong window each time, so that both the event's window on a hit and null on a
    // miss are seen to be written.
    TbWindow* window = fA;
    EXPECT_TRUE(IsMenuBarClick(Event(kEventMouseDown, 0, { 5, 300 }), &window));
    EXPECT_EQ(window, fB);
    window = fA;
    EXPECT_FALSE(IsMenuBarClick(Event(kEventMouseDown, 0, { 100, 300 }), &window));
    EXPECT_EQ(window, nullptr);
    window = fA;
    EXPECT_FALSE(IsMenuBarClick(Event(3, 0, { 5, 300 }), &window));
    EXPECT_EQ(window, nullptr);
}

TEST_F(KeyState, TheCursorStaysWhenTheMouseIsOverAnotherFlaggedWindow)
{
    TbCursor mine {};
    mine.hotSpot = { 7, 8 };
    HostInputSetPointer(300, 100); // over B
    gFlagged = fB;
    // Refused only because three things hold together: a window is given, the pointer is over a
    // different one, and that one is flagged. The calls below drop one condition each, and each
    // sets a cursor.
    SetCursorUnlessOverOtherWindow(&mine, fA);
    EXPECT_TRUE(gCursorsSet.empty());
    SetCursorUnlessOverOtherWindow(&mine, fB); // its own window
    gFlagged = nullptr;
    SetCursorUnlessOverOtherWindow(nullptr, fA); // B not flagged: the arrow
    gFlagged = fB;
    SetCursorUnlessOverOtherWindow(&mine, nullptr); // no window given
    ASSERT_EQ(gCursorsSet.size(), 3u);
    EXPECT_EQ(gCursorsSet[0].hotSpot.v, 7);
    EXPECT_EQ(gCursorsSet[1].hotSpot.v, ArrowCursor().hotSpot.v);
    EXPECT_EQ(gCursorsSet[1].mask[0], ArrowCursor().mask[0]);
    EXPECT_EQ(gCursorsSet[2].hotSpot.h, 8);
}

TEST_F(KeyState, WithoutACursorServiceTheArrowIsTheLayersCursorZero)
{
    ThePointerServices().setCursor = nullptr;
    // Some number other than 0 first, so that the 0 below has to come from the call.
    TbCursorSetNumbered(4);
    SetCursorUnlessOverOtherWindow(nullptr, nullptr);
    EXPECT_EQ(TbCursorGetNumbered(), 0);
}
