/*
 * Checks the display layer from SDL events to the messages a program reads. Most tests run
 * headless: they start the display, create a frame, inject events, then drain the message queue,
 * while drawing is checked on the cairo screen surface. Others cover quit signals, watched
 * descriptors and a real SDL window on the offscreen driver. Display, key state and quit flag
 * belong to the process, so each test starts and stops the display it uses and resets the input it
 * touches.
 */
#include "host/Display.h"

#include "host/InputState.h"
#include "tests/host/ScopedEnv.h"
#include "tests/support/OffscreenDisplay.h"
#include "tests/support/ScreenSupport.h"
#include "tests/support/TestSupport.h"

#include <SDL.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

// Gives each test a started headless display with an 800 by 600 frame at the origin. If an
// assertion in SetUp fails, the test body is skipped but TearDown still runs.
class HeadlessDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Keys left down by an earlier test would otherwise still count as held.
        HostInputReset();
        ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
        ASSERT_TRUE(HostDisplayIsHeadless());
        ASSERT_EQ(HostDisplayCreateFrame({ 0, 0, 800, 600 }, "Test", true), 0);
    }
    void TearDown() override
    {
        HostDisplayStop();
        HostInputReset();
    }

    // Drains the queue, oldest message first. A second call returns just what arrived after the
    // first.
    static std::vector<HostMessage> Take()
    {
        std::vector<HostMessage> all;
        HostMessage m;
        while (HostDisplayGetMessage(m))
            all.push_back(m);
        return all;
    }

    // Builds a key event as SDL would send it. The modifier bits stay zero, so a held modifier has
    // to be injected as a key of its own.
    static SDL_Event Key(uint32_t type, SDL_Keycode sym, SDL_Scancode scancode, uint32_t time = 0, bool repeat = false)
    {
        SDL_Event e {};
        e.key.type = type;
        e.key.timestamp = time;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = scancode;
        return e;
    }
    static SDL_Event Text(const char* utf8)
    {
        SDL_Event e {};
        e.text.type = SDL_TEXTINPUT;
        // The text field is a fixed array. Copying one byte less than its size keeps the zero at
        // the end, and longer text is cut.
        std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
        return e;
    }
    // SDL's own click count stays zero here, so a double click has to be recognised from the time,
    // the place and the button.
    static SDL_Event Button(uint32_t type, uint8_t button, int32_t x, int32_t y, uint32_t time)
    {
        SDL_Event e {};
        e.button.type = type;
        e.button.timestamp = time;
        e.button.button = button;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    // The two numbers are the new width and height for a size event and the new left and top for a
    // move.
    static SDL_Event Window(uint8_t event, int32_t a = 0, int32_t b = 0)
    {
        SDL_Event e {};
        e.window.type = SDL_WINDOWEVENT;
        e.window.event = event;
        e.window.data1 = a;
        e.window.data2 = b;
        return e;
    }
};

TEST(HeadlessScreen, DefaultSizeAndWhitePixels)
{
    ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
    const HostRect area = HostDisplayWorkArea({});
    EXPECT_EQ(area, (HostRect { 0, 0, 1024, 768 }));
    EXPECT_EQ(HostDisplayWorkArea({ 5000, 5000, 5100, 5100 }), area); // one headless monitor
    ASSERT_EQ(HostDisplayCreateFrame(area, "7Q", true), 0);
    cairo_surface_t* screen = HostDisplayScreenSurface();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(screen), 1024);
    EXPECT_EQ(cairo_image_surface_get_height(screen), 768);
    EXPECT_EQ(testsupport::PixelAt(screen, 0, 0), 0xFFFFFFFFu);
    // The last pixel inside: the right and bottom edges of a rectangle are exclusive, so 1024 and
    // 768 lie outside.
    EXPECT_EQ(testsupport::PixelAt(screen, 1023, 767), 0xFFFFFFFFu);
    // Zero is fully transparent, which cannot be confused with an opaque white or black pixel of
    // the screen.
    EXPECT_EQ(testsupport::PixelAt(screen, 1024, 0), 0u); // outside
    EXPECT_EQ(testsupport::PixelAt(screen, -1, 0), 0u);

    // There is one frame at a time; a second request is refused and the first stays.
    EXPECT_EQ(HostDisplayCreateFrame(area, "again", true), EEXIST);
    HostDisplayStop();
}

TEST(HeadlessScreen, SizeFromOptionsAndRefusedFrames)
{
    ASSERT_EQ(HostDisplayStart({ .headless = true, .headlessWidth = 640, .headlessHeight = 480 }), 0);
    EXPECT_EQ(HostDisplayWorkArea({}), (HostRect { 0, 0, 640, 480 }));
    // Left and right are both 10, so the width is zero. A refused frame must leave neither a frame
    // nor a surface behind.
    EXPECT_EQ(HostDisplayCreateFrame({ 10, 10, 10, 50 }, "", true), EINVAL);
    EXPECT_FALSE(HostDisplayHasFrame());
    EXPECT_EQ(HostDisplayScreenSurface(), nullptr);
    HostDisplayStop();
    // A size of zero is an error and is not replaced by the default of 1024; the display stays
    // stopped, so no stop call follows.
    EXPECT_EQ(HostDisplayStart({ .headless = true, .headlessWidth = 0 }), EINVAL);
    EXPECT_FALSE(HostDisplayIsStarted());
}

TEST(HeadlessScreen, HeadlessFromTheEnvironmentOrWithoutDisplay)
{
    // The first pass removes both display variables, so there is no screen to open. The second
    // names a driver that can give a window, and the headless variable has to win over it.
    for (int withVariable = 0; withVariable < 2; ++withVariable) {
        ScopedEnv env;
        if (withVariable) {
            env.Set("SEVENQ_HEADLESS", "1");
            env.Set("SDL_VIDEODRIVER", "offscreen");
        } else {
            env.Unset("SEVENQ_HEADLESS");
            env.Unset("SDL_VIDEODRIVER");
            env.Unset("DISPLAY");
            env.Unset("WAYLAND_DISPLAY");
        }
        ASSERT_EQ(HostDisplayStart(), 0);
        EXPECT_TRUE(HostDisplayIsHeadless()) << withVariable;
        HostDisplayStop();
    }
}

TEST_F(HeadlessDisplay, DrawnPixelsReadBackAndSaveAsPng)
{
    cairo_surface_t* screen = HostDisplayScreenSurface();
    cairo_t* cr = cairo_create(screen);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 10, 10, 10, 10);
    cairo_fill(cr);
    cairo_destroy(cr);
    EXPECT_EQ(testsupport::PixelAt(screen, 10, 10), 0xFFFF0000u);
    // The square covers pixels 10 to 19 in both directions, so 19 is its last red pixel and 20 is
    // white again.
    EXPECT_EQ(testsupport::PixelAt(screen, 19, 19), 0xFFFF0000u);
    EXPECT_EQ(testsupport::PixelAt(screen, 20, 20), 0xFFFFFFFFu);

    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::SaveScreenPng(dir / "screen.png"));
    const std::vector<uint8_t> png = testsupport::ReadFileBytes(dir / "screen.png");
    // Guards the comparison of the eight signature bytes below against a shorter file.
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    HostDisplayPresent(); // nothing to show headless, but counted
    EXPECT_GE(HostDisplayPresentCount(), 1u);
}

TEST_F(HeadlessDisplay, KeysBecomeKeyAndCharMessages)
{
    InjectEvent(Key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, 100));
    InjectEvent(Text("a"));
    // The key state changes when the event is injected, before any message has been read.
    EXPECT_TRUE(HostInputIsKeyDown('A'));
    InjectEvent(Key(SDL_KEYUP, SDLK_a, SDL_SCANCODE_A, 150));
    EXPECT_FALSE(HostInputIsKeyDown('A'));
    const auto m = Take();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].message, kHostMsgKeyDown);
    EXPECT_EQ(m[0].wParam, uint64_t('A'));
    // The low word is the repeat count, 1, and the scancode starts at bit 16. SDL numbers the A
    // key 4, so the value is 0x40001.
    EXPECT_EQ(m[0].lParam, 1 | (int64_t(SDL_SCANCODE_A) << 16));
    EXPECT_EQ(m[0].time, 100u);
    EXPECT_EQ(m[1].message, kHostMsgChar);
    EXPECT_EQ(m[1].wParam, uint64_t('a'));
    EXPECT_EQ(m[2].message, kHostMsgKeyUp);
    // A release also says that the key was down before and is now going up.
    EXPECT_EQ(m[2].lParam, 1 | (int64_t(SDL_SCANCODE_A) << 16) | kHostKeyWasDown | kHostKeyGoesUp);
}

// Each row presses one key, with a modifier held if it names one, and gives the messages expected.
// Printable keys without Control show no character here, because theirs comes with a separate text
// event.
TEST_F(HeadlessDisplay, KeyTranslationTable)
{
    struct Case {
        const char* what;
        SDL_Keycode modifier; // held down first (0 for none)
        SDL_Scancode modifierScan;
        SDL_Keycode sym;
        SDL_Scancode scan;
        // Alt turns a press into the system variant, and F10 is one even without Alt.
        uint32_t message;
        uint64_t vk;
        // Tells apart keys that share a code: return and keypad enter are both 0x0D, but only the
        // keypad key is extended.
        bool extended;
        // Control keeps the low five bits of the character: C is 0x43 and gives 3, [ is 0x5B and
        // gives 27. Alt rows expect none.
        uint32_t character; // the WM_CHAR that follows, 0 for none
    };
    const Case cases[] = {
        { "return", 0, SDL_SCANCODE_UNKNOWN, SDLK_RETURN, SDL_SCANCODE_RETURN, kHostMsgKeyDown, 0x0D, false, 13 },
        { "escape", 0, SDL_SCANCODE_UNKNOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, kHostMsgKeyDown, 0x1B, false, 27 },
        { "backspace", 0, SDL_SCANCODE_UNKNOWN, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, kHostMsgKeyDown, 0x08, false, 8 },
        { "left arrow", 0, SDL_SCANCODE_UNKNOWN, SDLK_LEFT, SDL_SCANCODE_LEFT, kHostMsgKeyDown, 0x25, true, 0 },
        { "delete", 0, SDL_SCANCODE_UNKNOWN, SDLK_DELETE, SDL_SCANCODE_DELETE, kHostMsgKeyDown, 0x2E, true, 0 },
        { "F1", 0, SDL_SCANCODE_UNKNOWN, SDLK_F1, SDL_SCANCODE_F1, kHostMsgKeyDown, 0x70, false, 0 },
        { "F10", 0, SDL_SCANCODE_UNKNOWN, SDLK_F10, SDL_SCANCODE_F10, kHostMsgSysKeyDown, 0x79, false, 0 },
        { "keypad enter", 0, SDL_SCANCODE_UNKNOWN, SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, kHostMsgKeyDown, 0x0D, true, 13 },
        { "control C", SDLK_LCTRL, SDL_SCANCODE_LCTRL, SDLK_c, SDL_SCANCODE_C, kHostMsgKeyDown, 'C', false, 3 },
        { "control [", SDLK_RCTRL, SDL_SCANCODE_RCTRL, SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, kHostMsgKeyDown, 0xDB, false, 27 },
        { "alt F", SDLK_LALT, SDL_SCANCODE_LALT, SDLK_f, SDL_SCANCODE_F, kHostMsgSysKeyDown, 'F', false, 0 },
        { "alt return", SDLK_LALT, SDL_SCANCODE_LALT, SDLK_RETURN, SDL_SCANCODE_RETURN, kHostMsgSysKeyDown, 0x0D, false, 0 },
        // A key of another layout: its place gives the letter.
        { "cyrillic a", 0, SDL_SCANCODE_UNKNOWN, SDL_Keycode(0x0444), SDL_SCANCODE_A, kHostMsgKeyDown, 'A', false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous row never releases its modifier, so without this reset Control or Alt would
        // carry over into the next row.
        HostInputReset();
        HostDisplayFlushMessages();
        if (c.modifier)
            InjectEvent(Key(SDL_KEYDOWN, c.modifier, c.modifierScan));
        // Drops the modifier's own message but not its key state, so the key under test comes
        // first in the queue.
        HostDisplayFlushMessages();
        InjectEvent(Key(SDL_KEYDOWN, c.sym, c.scan));
        const auto m = Take();
        // Fatal on a mismatch, because m[1] is read below whenever a character is expected.
        ASSERT_EQ(m.size(), c.character ? 2u : 1u);
        EXPECT_EQ(m[0].message, c.message);
        EXPECT_EQ(m[0].wParam, c.vk);
        EXPECT_EQ((m[0].lParam & kHostKeyExtended) != 0, c.extended);
        EXPECT_EQ((m[0].lParam & kHostKeyAltDown) != 0, c.modifier == SDLK_LALT);
        if (c.character) {
            EXPECT_EQ(m[1].message, kHostMsgChar);
            EXPECT_EQ(m[1].wParam, c.character);
        }
    }
}

TEST_F(HeadlessDisplay, ModifiersFollowTheKeyState)
{
    InjectEvent(Key(SDL_KEYDOWN, SDLK_RSHIFT, SDL_SCANCODE_RSHIFT));
    // One press marks two entries, the side that was pressed and the common Shift; the other side
    // must stay up.
    EXPECT_TRUE(HostInputIsKeyDown(kHostKeyShift));
    EXPECT_TRUE(HostInputIsKeyDown(kHostKeyRightShift));
    EXPECT_FALSE(HostInputIsKeyDown(kHostKeyLeftShift));
    InjectEvent(Key(SDL_KEYDOWN, SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 0, true));
    InjectEvent(Key(SDL_KEYUP, SDLK_RSHIFT, SDL_SCANCODE_RSHIFT));
    EXPECT_FALSE(HostInputIsKeyDown(kHostKeyShift));
    const auto m = Take();
    ASSERT_EQ(m.size(), 3u);
    // The message carries the common Shift code, although the key state knows which side it was.
    EXPECT_EQ(m[0].wParam, 0x10u);
    // The first press finds the key up; the repeat below finds it down, and that flag is how a
    // program can tell them apart.
    EXPECT_EQ(m[0].lParam & kHostKeyWasDown, 0);
    EXPECT_NE(m[1].lParam & kHostKeyWasDown, 0); // auto-repeat

    SDL_Event caps = Key(SDL_KEYDOWN, SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK);
    // The helper leaves the modifier bits empty, so the lock bit that SDL reports is set by hand.
    caps.key.keysym.mod = KMOD_CAPS;
    InjectEvent(caps);
    EXPECT_TRUE(HostInputIsLockOn(kHostKeyCapsLock));
}

// A chord typed faster than the program reads it: by the time the messages are read
// Control is up again, yet each message keeps the keys that were down when it came.
TEST_F(HeadlessDisplay, MessagesKeepTheModifiersOfTheirMoment)
{
    InjectEvent(Key(SDL_KEYDOWN, SDLK_LCTRL, SDL_SCANCODE_LCTRL));
    InjectEvent(Key(SDL_KEYDOWN, SDLK_q, SDL_SCANCODE_Q));
    InjectEvent(Key(SDL_KEYUP, SDLK_q, SDL_SCANCODE_Q));
    InjectEvent(Key(SDL_KEYUP, SDLK_LCTRL, SDL_SCANCODE_LCTRL));
    InjectEvent(Key(SDL_KEYDOWN, SDLK_q, SDL_SCANCODE_Q));
    // Proves that the live key state would give the wrong answer for the first Q by the time the
    // messages are read.
    ASSERT_FALSE(HostInputIsKeyDown(kHostKeyControl));
    std::vector<int16_t> downs;
    // Control's own presses are in the queue too, so the messages are filtered down to the two
    // presses of Q.
    for (const HostMessage& m : Take())
        if (m.message == kHostMsgKeyDown && m.wParam == 'Q')
            downs.push_back(m.keys);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0] & kHostMsgKeyControl, kHostMsgKeyControl) << "Control was down when Q went down";
    EXPECT_EQ(downs[1] & kHostMsgKeyControl, 0) << "and up for the second Q";
}

TEST_F(HeadlessDisplay, TextBecomesOneCharPerCodePoint)
{
    InjectEvent(Text("\xC3\xA9\xE2\x82\xAC"));        // é €
    // The lead byte C3 has no continuation byte, so it is dropped and the y after it survives. The
    // four-byte emoji stays one value, 0x1F600, and is not split in two. The encoded surrogate at
    // the end is dropped whole.
    InjectEvent(Text("x\xC3y\xF0\x9F\x98\x80\xED\xA0\x80")); // a cut sequence, an emoji, a surrogate
    const auto m = Take();
    std::vector<uint64_t> chars;
    for (const HostMessage& msg : m) {
        EXPECT_EQ(msg.message, kHostMsgChar);
        chars.push_back(msg.wParam);
    }
    EXPECT_EQ(chars, (std::vector<uint64_t> { 0xE9, 0x20AC, 'x', 'y', 0x1F600 }));
}

TEST_F(HeadlessDisplay, MouseClickReachesTheQueue)
{
    SDL_Event motion {};
    motion.motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 100;
    motion.motion.y = 50;
    InjectEvent(motion);
    InjectEvent(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 50, 1000));
    EXPECT_TRUE(HostInputIsKeyDown(kHostKeyLeftButton));
    // The pointer is one pixel further on, with no motion event in between. The release itself
    // moves the stored pointer to 101 and adds no move message.
    InjectEvent(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 101, 50, 1050));
    EXPECT_FALSE(HostInputIsKeyDown(kHostKeyLeftButton));
    const auto m = Take();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].message, kHostMsgMouseMove);
    EXPECT_EQ(m[1].message, kHostMsgLButtonDown);
    // The mask shows the buttons held once the event has been applied: the left one after the
    // press, none after the release.
    EXPECT_EQ(m[1].wParam, kHostMkLButton);
    // The position is packed with x in the low half and y in the high half.
    EXPECT_EQ(HostLParamLow(m[1].lParam), 100);
    EXPECT_EQ(HostLParamHigh(m[1].lParam), 50);
    EXPECT_EQ(m[1].time, 1000u);
    EXPECT_EQ(m[2].message, kHostMsgLButtonUp);
    EXPECT_EQ(m[2].wParam, 0u);
    EXPECT_EQ(m[2].x, 101);
    int32_t x, y;
    HostInputGetPointer(x, y);
    EXPECT_EQ(x, 101);
    EXPECT_EQ(y, 50);
}

TEST_F(HeadlessDisplay, DoubleClicks)
{
    struct Case {
        const char* what;
        uint8_t secondButton;
        // Milliseconds from the first press to the second, not from the release: at 501 the
        // release was just 491 ago, yet the press counts as too late.
        uint32_t delay;
        // Offset of the second press from the first: 2 pixels still count as the same place, 3 do
        // not.
        int32_t dx, dy;
        uint32_t expected;
    };
    const Case cases[] = {
        { "quick and near", SDL_BUTTON_LEFT, 300, 2, -2, kHostMsgLButtonDblClk },
        { "at the time limit", SDL_BUTTON_LEFT, 500, 0, 0, kHostMsgLButtonDblClk },
        { "too late", SDL_BUTTON_LEFT, 501, 0, 0, kHostMsgLButtonDown },
        { "too far", SDL_BUTTON_LEFT, 100, 3, 0, kHostMsgLButtonDown },
        { "another button", SDL_BUTTON_RIGHT, 100, 0, 0, kHostMsgRButtonDown },
        { "right twice", SDL_BUTTON_RIGHT, 100, 0, 0, kHostMsgRButtonDblClk },
    };
    uint32_t t = 10000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Ten seconds between rows keep a row's first press from pairing with the last press of
        // the row before.
        t += 10000;
        // The first press is on the right button only where a right double click is expected;
        // "another button" needs left, then right.
        const uint8_t first = c.expected == kHostMsgRButtonDblClk ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT;
        InjectEvent(Button(SDL_MOUSEBUTTONDOWN, first, 200, 200, t));
        InjectEvent(Button(SDL_MOUSEBUTTONUP, first, 200, 200, t + 10));
        // Removes the first click, so the next message read is the second press.
        HostDisplayFlushMessages();
        InjectEvent(Button(SDL_MOUSEBUTTONDOWN, c.secondButton, 200 + c.dx, 200 + c.dy, t + c.delay));
        InjectEvent(Button(SDL_MOUSEBUTTONUP, c.secondButton, 200 + c.dx, 200 + c.dy, t + c.delay + 10));
        HostMessage m;
        ASSERT_TRUE(HostDisplayGetMessage(m));
        EXPECT_EQ(m.message, c.expected);
        HostDisplayFlushMessages();
    }
    // A third quick press is a plain press again.
    InjectEvent(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 5, 90000));
    InjectEvent(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 5, 90100));
    // Only 100 ms after the second press, so time alone would allow another pair. A double click
    // has to use up the press before it, or a fast series would report one double click after
    // another.
    InjectEvent(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 5, 90200));
    const auto m = Take();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].message, kHostMsgLButtonDown);
    EXPECT_EQ(m[1].message, kHostMsgLButtonDblClk);
    EXPECT_EQ(m[2].message, kHostMsgLButtonDown);
}

TEST_F(HeadlessDisplay, WheelCountsNotchesOf120)
{
    SDL_Event e {};
    e.wheel.type = SDL_MOUSEWHEEL;
    e.wheel.y = -2;
    InjectEvent(e);
    e.wheel.y = 1;
    e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    // The flipped direction reverses the sign, so one notch up is reported as -120.
    InjectEvent(e);
    const auto m = Take();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].message, kHostMsgMouseWheel);
    // The distance is the signed high word of wParam, two notches of -120 here. The narrow casts
    // bring back a sign that the unsigned shift loses.
    EXPECT_EQ(int16_t(uint16_t(m[0].wParam >> 16)), -240);
    EXPECT_EQ(int16_t(uint16_t(m[1].wParam >> 16)), -120);
}

TEST_F(HeadlessDisplay, WindowEventsChangeTheFrameAndTheScreen)
{
    cairo_t* cr = cairo_create(HostDisplayScreenSurface());
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, 5, 5, 1, 1);
    cairo_fill(cr);
    cairo_destroy(cr);

    InjectEvent(Window(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 900));
    // The surface is fetched again after the size change, since a pointer taken earlier may no
    // longer be the screen.
    cairo_surface_t* screen = HostDisplayScreenSurface();
    EXPECT_EQ(cairo_image_surface_get_width(screen), 640);
    EXPECT_EQ(cairo_image_surface_get_height(screen), 900);
    EXPECT_EQ(testsupport::PixelAt(screen, 5, 5), 0xFF0000FFu); // kept
    // The frame was 600 high, so this row is new and must be filled with white, not left
    // transparent.
    EXPECT_EQ(testsupport::PixelAt(screen, 639, 899), 0xFFFFFFFFu);
    InjectEvent(Window(SDL_WINDOWEVENT_MOVED, 30, 40));
    // A move keeps the size: 30 + 640 is 670 and 40 + 900 is 940.
    EXPECT_EQ(HostDisplayFrameRect(), (HostRect { 30, 40, 670, 940 }));
    InjectEvent(Window(SDL_WINDOWEVENT_EXPOSED));
    InjectEvent(Window(SDL_WINDOWEVENT_EXPOSED));
    InjectEvent(Window(SDL_WINDOWEVENT_CLOSE));

    const auto m = Take();
    // Five events give four messages, still in the order in which they came.
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].message, kHostMsgSize);
    EXPECT_EQ(m[0].wParam, kHostSizeRestored);
    EXPECT_EQ(HostLParamLow(m[0].lParam), 640);
    EXPECT_EQ(HostLParamHigh(m[0].lParam), 900);
    EXPECT_EQ(m[1].message, kHostMsgMove);
    EXPECT_EQ(m[2].message, kHostMsgPaint); // one paint for both exposures
    EXPECT_EQ(m[3].message, kHostMsgClose);
}

TEST_F(HeadlessDisplay, DroppedFileCarriesItsPath)
{
    char path[] = "/tmp/some file.7QB";
    SDL_Event e {};
    e.drop.type = SDL_DROPFILE;
    // SDL hands out drop paths that the receiver frees, but this one is an array on the stack, so
    // the code behind InjectEvent must not free it.
    e.drop.file = path;
    InjectEvent(e);
    HostMessage m;
    ASSERT_TRUE(HostDisplayGetMessage(m));
    EXPECT_EQ(m.message, kHostMsgDropFiles);
    // The message holds the path as its own string, space included, and does not depend on the
    // event staying alive.
    EXPECT_EQ(m.texts, std::vector<std::string> { path });
}

TEST(DisplaySignals, QuitSignalsSetTheQuitFlagThroughThePipe)
{
    ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
    // The pump has to find the signal pipe, so the handlers are installed before any signal is
    // raised; without them SIGTERM would end the test program.
    ASSERT_EQ(HostSignalsInstall(), 0);
    HostClearQuitRequest();
    HostDisplayFlushMessages();
    ASSERT_EQ(raise(SIGTERM), 0);
    // The handler has already run when raise returns, so this shows that it does not set the flag
    // itself.
    EXPECT_FALSE(HostQuitRequested()); // only the pump acts on it
    EXPECT_TRUE(HostDisplayPump(10000)); // the pipe is ready: no wait
    EXPECT_TRUE(HostQuitRequested());
    EXPECT_EQ(HostQuitSignal(), SIGTERM);
    ASSERT_EQ(raise(SIGHUP), 0);
    ASSERT_EQ(raise(SIGHUP), 0);
    HostDisplayPump(0);
    // The latest signal replaces the SIGTERM remembered before.
    EXPECT_EQ(HostQuitSignal(), SIGHUP);

    std::vector<HostMessage> all;
    HostMessage m;
    while (HostDisplayGetMessage(m))
        all.push_back(m);
    // Three signals, one message: SIGTERM sets the flag without queueing anything, and the second
    // hangup adds nothing to the first.
    ASSERT_EQ(all.size(), 1u); // one log-off request
    EXPECT_EQ(all[0].message, kHostMsgQueryEndSession);
    EXPECT_EQ(all[0].lParam, kHostEndSessionLogOff);
    // The value has to stay negative in the 64-bit lParam; a 32-bit constant widened without its
    // sign would come out positive.
    EXPECT_LT(all[0].lParam, 0);

    HostSignalsRemove();
    HostClearQuitRequest();
    HostDisplayStop();
}

TEST(DisplayWatches, ReadableDescriptorCallsItsWatcher)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int calls = 0;
    HostDisplayWatchFd(fds[0], [&] {
        char c;
        // The watcher must take the byte out, or the descriptor would stay readable and the next
        // pump would call it again.
        ASSERT_EQ(read(fds[0], &c, 1), 1);
        ++calls;
    });
    HostDisplayPump(0);
    EXPECT_EQ(calls, 0);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    // The byte is already in the pipe, so the long timeout is a limit and not a delay.
    HostDisplayPump(10000);
    EXPECT_EQ(calls, 1);
    // The watcher refers to locals and to this descriptor, so it is removed before the pipe is
    // closed and its number can be reused.
    HostDisplayUnwatchFd(fds[0]);
    // This byte is never read, so the descriptor is ready during the pump and the unchanged count
    // shows that the watcher is gone.
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    HostDisplayPump(0);
    EXPECT_EQ(calls, 1);
    close(fds[0]);
    close(fds[1]);
}

// The live path with SDL's offscreen driver: a real window, real SDL events.
class OffscreenDisplay : public testsupport::OffscreenDisplayTest {};

TEST_F(OffscreenDisplay, SdlWindowShowsTheScreenAndDeliversInput)
{
    ASSERT_EQ(HostDisplayStart(), 0);
    ASSERT_FALSE(HostDisplayIsHeadless()) << "the offscreen driver gave no window";
    HostInputReset();
    const HostRect area = HostDisplayWorkArea({});
    EXPECT_FALSE(area.IsEmpty());
    ASSERT_EQ(HostDisplayCreateFrame({ 0, 0, 320, 200 }, "7Q", true), 0);
    EXPECT_EQ(HostDisplayFrameRect().Width(), 320);
    EXPECT_EQ(HostDisplayFrameRect().Height(), 200);
    EXPECT_EQ(cairo_image_surface_get_width(HostDisplayScreenSurface()), 320);
    HostDisplayPresent();
    HostDisplayPump(0);
    // Clears whatever creating and showing the window has queued.
    HostDisplayFlushMessages();

    SDL_Event e {};
    e.button.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.state = SDL_PRESSED;
    e.button.x = 12;
    e.button.y = 34;
    // The event goes through SDL's own queue, so the pump has to fetch and translate it, which the
    // injected events skip. SDL returns 1 when it has accepted the event.
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    HostDisplayPump(100);
    bool found = false;
    HostMessage m;
    while (HostDisplayGetMessage(m))
        found = found || (m.message == kHostMsgRButtonDown && HostLParamLow(m.lParam) == 12);
    EXPECT_TRUE(found);
    HostDisplayStop();
    // The right button was pressed and never released, so without the reset it would count as held
    // in later tests.
    HostInputReset();
}

} // namespace
