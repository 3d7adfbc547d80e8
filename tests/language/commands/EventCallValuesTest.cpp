// What the event method reads of each event: a function key is minus its key code, any
// other key its character; a mouse-down its point in the local coordinates of the
// window under it and 1; the modifiers as they came.
#include "language/commands/ContextCommands.h"

#include "toolbox/Events.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

namespace {

TEST(EventCallValuesTest, KeysAndMouseDownsGiveTheirValues)
{
    struct Case {
        const char* what;
        uint16_t kind;
        uint32_t message;
        int32_t keyCode, mouseDown;
    } cases[] = {
        { "a letter", kEventKeyDown, 0x0061, 97, 0 },
        { "a function key", kEventKeyDown, 0x7A10, -0x7A, 0 },
        { "a repeated function key", kEventAutoKey, 0x6010, -0x60, 0 },
        { "a mouse-down", kEventMouseDown, 0, 0, 1 },
    };
    for (const Case& c : cases) {
        TbEventRecord event {};
        event.what = c.kind;
        event.message = c.message;
        event.modifiers = 0x0100;
        event.where = TbPoint { 40, 30 };
        const EventCallValues v = EventCallValuesOf(event);
        EXPECT_EQ(v.keyCode, c.keyCode) << c.what;
        EXPECT_EQ(v.mouseDown, c.mouseDown) << c.what;
        EXPECT_EQ(v.modifiers, 0x0100) << c.what;
    }
    const uint8_t title[] = { 1, 'W' };
    TbWindow* window = TbWindowNew(TbRect { 20, 10, 200, 300 }, title, true, false, false, 0, true);
    ASSERT_NE(window, nullptr);
    TbEventRecord down {};
    down.what = kEventMouseDown;
    down.where = TbPoint { 50, 35 }; // v, h
    const EventCallValues v = EventCallValuesOf(down);
    EXPECT_EQ(v.mouseX, 35 - window->bounds.left);
    EXPECT_EQ(v.mouseY, 50 - window->bounds.top);
    TbWindowDispose(window);
}

} // namespace
