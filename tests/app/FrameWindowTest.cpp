// The frame window driven headless through the display's InjectEvent.
#include "app/FrameWindow.h"

#include "app/ProcessWindows.h"

#include "app/ApplicationStart.h"
#include "app/ProgramEntry.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/VPainter.h"
#include "framework/windows/VWindow.h"
#include "app/Scheduler.h"
#include "host/Display.h"
#include "host/InputState.h"
#include "toolbox/Events.h"
#include "toolbox/Traps.h"
#include "toolbox/Windows.h"

#include "tests/support/InjectedInput.h"
#include "tests/support/OffscreenDisplay.h"
#include "tests/support/ScreenSupport.h"

#include <cairo.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Fixture for the headless tests: each one gets its own 800 by 600 frame, an empty event queue and
// a list of the documents asked for. The display, the queue, the window list and the frame
// services are global, so whatever a test leaves there has to be undone in TearDown.
class FrameWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HostInputReset();
        // A failed ASSERT here ends SetUp, and gtest then skips the test body but still runs
        // TearDown.
        ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
        ASSERT_EQ(HostDisplayCreateFrame({ 0, 0, 800, 600 }, "7Q", true), 0);
        TbEntryResetAll();
        InstallFrameWindow();
        // Drops whatever the steps above have queued, because several tests count events or expect
        // the first one read to be their own.
        TbEventsFlush(kEveryEvent, 0);
        m_opened.clear();
        // The callback captures this fixture object, so it must not stay installed once the test
        // is over.
        TheFrameServices().openDocument = [this](const std::string& path) { m_opened.push_back(path); };
    }
    void TearDown() override
    {
        // Replaces the services with empty ones, which drops the callback holding a pointer to
        // this fixture.
        TheFrameServices() = FrameServices {};
        TbEventsSetSource(nullptr);
        TbEventsFlush(kEveryEvent, 0);
        TbEntryResetAll();
        // The loop ends only because disposing a window takes it out of the list; it also covers
        // windows that a test made and left open.
        while (TbWindow* w = TbWindowGetFirst())
            TbWindowDisposeLayer(w);
        HostDisplayStop();
        HostInputReset();
    }
    // The button stands before the coordinates here but last in InjectButton, so the arguments are
    // reordered on the way.
    static void Button(uint32_t type, uint8_t button, int x, int y) { testsupport::InjectButton(type, x, y, button); }
    static void Motion(int x, int y, uint32_t buttons) { testsupport::InjectMotion(x, y, buttons); }
    static void Window(uint8_t event)
    {
        SDL_Event e {};
        e.window.type = SDL_WINDOWEVENT;
        e.window.event = event;
        InjectEvent(e);
    }
    // Fills in the key symbol alone. Scancode and modifier bits stay zero, so a test that needs
    // Control sends a press of that key first.
    static void Key(uint32_t type, SDL_Keycode sym, bool repeat = false)
    {
        SDL_Event e {};
        e.key.type = type;
        // Derived from the type, so that a press can't be sent with the state of a release.
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.sym = sym;
        InjectEvent(e);
    }
    static void Text(const char* utf8)
    {
        SDL_Event e {};
        e.text.type = SDL_TEXTINPUT;
        // The text with its terminator has to fit SDL's fixed array of 32 bytes; nothing here
        // checks the length.
        std::strcpy(e.text.text, utf8);
        InjectEvent(e);
    }
    // Makes a visible window and fills its pixels directly, without an update event or a frame.
    // Bounds are given as top, left, bottom, right: { 100, 100, 200, 300 } is 200 wide and 100
    // high. The result is null if no window could be made, so callers check it before use.
    static TbWindow* Painted(TbRect bounds, double r, double g, double b)
    {
        TbWindow* w = TbWindowNew(bounds, nullptr, true, false, false, 0, true);
        if (w) {
            cairo_t* cr = cairo_create(w->port.surface);
            cairo_set_source_rgb(cr, r, g, b);
            cairo_paint(cr);
            cairo_destroy(cr);
        }
        return w;
    }
    // Reads the composed screen, not a window's own surface, so a drawing shows up here only after
    // it has been composited.
    static uint32_t Screen(int x, int y) { return testsupport::PixelAt(HostDisplayScreenSurface(), x, y); }
    std::vector<std::string> m_opened;
};

// A vector can be compared and printed by gtest, so a failed check shows all four edges at once,
// in the order top, left, bottom, right.
std::vector<int> Edges(const TbRect& r) { return { r.top, r.left, r.bottom, r.right }; }

// Pixels as 0xAARRGGBB, all fully opaque; white is what the tests expect of the bare desktop as
// well as of an empty window.
constexpr uint32_t kRed = 0xFFFF0000u, kWhite = 0xFFFFFFFFu, kBlue = 0xFF0000FFu;

TEST_F(FrameWindowTest, InputBecomesLayerEvents)
{
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 50, 60);
    Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 50, 60);
    SDL_Event text {};
    text.text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "q");
    InjectEvent(text);

    TbEventRecord e {};
    // There is no FramePumpEvents before this: asking for the next event has to be enough to get
    // the injected input, in the order it came.
    ASSERT_TRUE(TbEventGetNext(kEveryEvent, &e));
    TbEventRecord copy = e;
    EXPECT_EQ(copy.what, kEventMouseDown);
    EXPECT_EQ(copy.where.h, 50);
    EXPECT_EQ(copy.where.v, 60);
    ASSERT_TRUE(TbEventGetNext(kEveryEvent, &e));
    copy = e;
    EXPECT_EQ(copy.what, kEventMouseUp);
    ASSERT_TRUE(TbEventGetNext(kEveryEvent, &e));
    copy = e;
    // Text without a key press before it still becomes a key-down, with the character in the low
    // byte of the message.
    EXPECT_EQ(copy.what, kEventKeyDown);
    EXPECT_EQ(copy.message & 0xFF, uint32_t('q'));
    // With nothing left the call returns false and also overwrites the record with a null event,
    // so the key-down read before it doesn't linger in e.
    EXPECT_FALSE(TbEventGetNext(kEveryEvent, &e));
    copy = e;
    EXPECT_EQ(copy.what, kEventNull);
}

TEST_F(FrameWindowTest, FocusChangesBecomeSuspendAndResume)
{
    Window(SDL_WINDOWEVENT_FOCUS_LOST);
    Window(SDL_WINDOWEVENT_FOCUS_GAINED);
    std::vector<uint32_t> messages;
    TbEventRecord e {};
    // The mask lets only operating system events through, so other events caused by the focus
    // change would not disturb the comparison.
    while (TbEventGetNext(1u << kEventOperatingSystem, &e)) {
        uint32_t message = e.message;
        messages.push_back(message);
    }
    // Both changes carry the same message; the resume bit alone tells gaining the focus from
    // losing it.
    EXPECT_EQ(messages, (std::vector<uint32_t> { kOsSuspendResumeMessage, kOsSuspendResumeMessage | kOsResumeBit }));
}

TEST_F(FrameWindowTest, ADroppedFileOpensAsADocument)
{
    char path[] = "/tmp/some base.7QB";
    SDL_Event e {};
    e.drop.type = SDL_DROPFILE;
    // The name is a local array and not memory from SDL's allocator, as it would be in a real drop
    // event, so nothing on this path may free it. Its space checks that the path arrives in one
    // piece.
    e.drop.file = path;
    InjectEvent(e);
    FramePumpEvents(0);
    EXPECT_EQ(m_opened, std::vector<std::string> { "/tmp/some base.7QB" });
}

TEST_F(FrameWindowTest, AnotherCopysDocumentsOpenButNotItsOptions)
{
    HostMessage m;
    m.message = kHostMsgInstanceActivate;
    // Only the two paths may reach openDocument, in the order given; the option must not be taken
    // for a file name.
    m.texts = { "--new", "/tmp/a.7QB", "", "/tmp/b.7QD" };
    HostDisplayPostMessage(m);
    FramePumpEvents(0);
    EXPECT_EQ(m_opened, (std::vector<std::string> { "/tmp/a.7QB", "/tmp/b.7QD" }));
}

TEST_F(FrameWindowTest, ControlAndTheRightButtonDragAWindow)
{
    TbWindow* w = TbWindowNew({ 100, 100, 200, 300 }, nullptr, true, false, false, 0, true);
    ASSERT_NE(w, nullptr);
    // Sets the key state directly instead of injecting a key press, so no key event can spoil the
    // empty queue expected at the end.
    HostInputSetKey(kHostKeyControl, true);
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 150, 150);
    // The pointer goes 20 to the right and 40 down from the press, so the left edge moves from 100
    // to 120 and the top from 100 to 140.
    Motion(170, 190, SDL_BUTTON_RMASK);
    FramePumpEvents(0);
    EXPECT_EQ(w->bounds.left, 120);
    EXPECT_EQ(w->bounds.top, 140);
    Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 170, 190);
    // No button is held in this motion; if the release had not ended the drag, the window would
    // follow the pointer to here.
    Motion(300, 300, 0);
    FramePumpEvents(0);
    EXPECT_EQ(w->bounds.left, 120); // released: no more moving
    EXPECT_EQ(FrameDragWindow(), nullptr);
    EXPECT_EQ(TbEventCount(), 0); // a right drag is no layer event
}

// A press in the title bar moves the window with the pointer; the screen shows it at
// the new place only, and the desktop again where it was.
TEST_F(FrameWindowTest, TheTitleBarMovesTheWindowAndTheScreenForgetsItsOldPlace)
{
    TbWindow* w = Painted({ 100, 100, 200, 300 }, 1, 0, 0);
    ASSERT_NE(w, nullptr);
    FramePumpEvents(0);
    ASSERT_EQ(Screen(150, 150), kRed);

    // The bounds cover the content only: y = 90 lies above the top edge at 100 and still hits the
    // window, in its title bar.
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 150, 90); // the title bar
    Motion(250, 190, SDL_BUTTON_LMASK);
    FramePumpEvents(0);
    // Checked while the button is still down, since the tracked window is forgotten at the
    // release.
    EXPECT_EQ(FrameTrackedWindow(), w);
    EXPECT_EQ(w->bounds.left, 200);
    EXPECT_EQ(w->bounds.top, 200);
    // Another 100 in both directions, 200 in all since the press: top and left go from 100 to 300
    // while the size stays 200 by 100. The motion after the release must add nothing.
    Motion(350, 290, SDL_BUTTON_LMASK);
    Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 350, 290);
    Motion(500, 500, 0);
    FramePumpEvents(0);
    EXPECT_EQ(FrameTrackedWindow(), nullptr);
    EXPECT_EQ(Edges(w->bounds), (std::vector<int> { 300, 300, 400, 500 }));
    // The port has its own idea of where the window lies and must move along with the bounds.
    EXPECT_EQ(w->port.globalOffset.h, 300);
    EXPECT_EQ(Screen(150, 150), kWhite); // the old place is desktop again
    EXPECT_EQ(Screen(150, 85), kWhite);  // and so is the old title bar
    EXPECT_EQ(Screen(350, 350), kRed);
    // The point is 10 above the new top edge. What the title bar looks like is left open; it just
    // must not be desktop white.
    EXPECT_NE(Screen(350, 290), kWhite); // the title bar came along

    // The press and the release still reach the processes (they activate the window).
    TbEventRecord e {};
    // The drag itself puts nothing between the two: the release follows the press directly,
    // although several motions came in between.
    ASSERT_TRUE(TbEventGetNext(kEveryEvent, &e));
    EXPECT_EQ(e.what, kEventMouseDown);
    ASSERT_TRUE(TbEventGetNext(kEveryEvent, &e));
    EXPECT_EQ(e.what, kEventMouseUp);

    // Dragged off the top, the title bar stays below the menu bar's edge.
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 350, 290);
    // The press is 10 above the top edge. The pointer counts as no higher than the menu bar's
    // edge, so the top ends at kTbMenuBarHeight + 10, the same distance from the pointer as at the
    // press.
    Motion(350, -200, SDL_BUTTON_LMASK);
    Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 350, -200);
    FramePumpEvents(0);
    EXPECT_EQ(w->bounds.top, 300 - (290 - kTbMenuBarHeight));

    // Closed, hidden or sent behind: the screen shows what is left.
    TbWindow* over = Painted({ 50, 50, 150, 150 }, 0, 0, 1);
    FramePumpEvents(0);
    EXPECT_EQ(Screen(100, 100), kBlue);
    TbWindowDispose(over);
    FramePumpEvents(0);
    EXPECT_EQ(Screen(100, 100), kWhite);
    // Hidden but not disposed: w stays in the window list until TearDown clears it.
    TbWindowHide(w);
    FramePumpEvents(0);
    EXPECT_EQ(Screen(350, 100), kWhite);
}

// What a frame draws into its window reaches the screen at the next pump.
TEST_F(FrameWindowTest, AFramesDrawingReachesTheScreenAtTheNextPump)
{
    struct Blue : VFrame {
        using VFrame::VFrame;
        // Paints in the frame's own coordinates, from its own corner and over its current size, so
        // the fill follows when the frame is resized.
        void Draw(VPainter& p) override
        {
            p.SetFillPattern(5);
            p.SetFillRGB(0, 0, 255);
            p.PaintRect(0, 0, GetWidth(), GetHeight());
        }
    };
    // An earlier test in the same process may have made the memory manager already. It is torn
    // down at the end only if this test brought it into being.
    const bool madeMemory = gMemoryMgr == nullptr;
    CreateMemoryMgr();
    FrameServicesInstall();
    {
        // The inner block ends the window's life before the memory manager may be destroyed below.
        VWindow window(nullptr, 5, false, false, false);
        window.SetPosition(100, 100, 0);
        window.SetSize(200, 100, 0);
        window.SetShown(true);
        FramePumpEvents(0);
        EXPECT_EQ(Screen(130, 130), kWhite);
        // At 20, 20 in a window at 100, 100 and 40 in size, the frame covers 120 up to 160 on the
        // screen: 130 lies inside it and 161 just outside.
        auto* blue = new Blue(&window, VRect(20, 20, 40, 40));
        // Draws into the window's surface at once. The screen isn't touched yet, which is why a
        // composite must be pending before the pump and blue visible after it.
        blue->Invalidate(kInvalImmediate);
        EXPECT_TRUE(TbWindowsCompositePending());
        FramePumpEvents(0);
        EXPECT_EQ(Screen(130, 130), kBlue);
        EXPECT_EQ(Screen(161, 130), kWhite);

        // Sized by its size box through the frame window, the tree follows.
        window.GetToolboxWindow()->growBox = true;
        // The press is 5 inside the corner at 300, 200. Moving 40 left and 20 up makes the window
        // 160 by 80, and the toolbox window's new size must arrive in the framework's window and
        // its child.
        Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 295, 195);
        Motion(255, 175, SDL_BUTTON_LMASK);
        Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 255, 175);
        FramePumpEvents(0);
        EXPECT_EQ(160, window.GetWidth());
        EXPECT_EQ(80, window.GetHeight());
        EXPECT_EQ(160, blue->GetWidth()); // the only child fills the window
    }
    if (madeMemory)
        DestroyMemoryMgr();
}

// The wheel turned over a framework window reaches the frame under the pointer, in its
// own coordinates; over the desktop it reaches nothing.
TEST_F(FrameWindowTest, TheWheelReachesTheFrameUnderThePointer)
{
    struct Wheeled : VFrame {
        using VFrame::VFrame;
        // Keeps the count and the position as the frame receives them, so the test sees both which
        // frame was reached and in whose coordinates.
        void MouseWheel(const VWheelEvent& event) override
        {
            turns.push_back({ event.click.GetWheelCount(), event.click.x, event.click.y });
        }
        std::vector<std::vector<int32_t>> turns;
    };
    const bool madeMemory = gMemoryMgr == nullptr;
    CreateMemoryMgr();
    FrameServicesInstall();
    {
        VWindow window(nullptr, 5, false, false, false);
        window.SetPosition(100, 100, 0);
        window.SetSize(200, 100, 0);
        window.SetShown(true);
        auto* left = new Wheeled(&window, VRect(0, 0, 100, 100));
        auto* right = new Wheeled(&window, VRect(100, 0, 100, 100));
        SDL_Event e {};
        e.wheel.type = SDL_MOUSEWHEEL;
        // The window starts at 100, 100 and the right frame 100 further on. Screen x = 250 is
        // therefore 50 in the right frame, 120 is 20 in the left one and 50 misses the window; y =
        // 130 is 30 in both frames.
        for (const auto& [x, notches] : { std::pair { 250, 2 }, { 120, -1 }, { 50, 3 } }) {
            // The wheel event is given no position here, so the motion before it decides which
            // frame is under the pointer.
            Motion(x, 130, 0);
            e.wheel.y = notches;
            InjectEvent(e);
            FramePumpEvents(0);
        }
        EXPECT_EQ(right->turns, (std::vector<std::vector<int32_t>> { { 2, 50, 30 } }));
        EXPECT_EQ(left->turns, (std::vector<std::vector<int32_t>> { { -1, 20, 30 } })) << "the desktop took none";
        EXPECT_EQ(TbEventCount(), 0) << "the wheel is no layer event";
    }
    if (madeMemory)
        DestroyMemoryMgr();
}

// Four drags follow one another on the same window, each starting from the size the last one left,
// so their order matters.
TEST_F(FrameWindowTest, TheSizeBoxSizesTheWindowWithinItsLimits)
{
    TbWindow* w = Painted({ 100, 100, 200, 300 }, 1, 0, 0);
    ASSERT_NE(w, nullptr);
    w->growBox = true;
    FramePumpEvents(0);
    ASSERT_EQ(Screen(290, 190), kRed);

    // Smaller: the part given up is desktop again.
    w->update = host::Region();
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 295, 195);
    // The pointer moves 50 left and 30 up, and the right and bottom edges move by the same
    // amounts: 300 to 250 and 200 to 170.
    Motion(245, 165, SDL_BUTTON_LMASK);
    Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 245, 165);
    FramePumpEvents(0);
    EXPECT_EQ(Edges(w->bounds), (std::vector<int> { 100, 100, 170, 250 }));
    EXPECT_EQ(Screen(290, 190), kWhite);
    EXPECT_EQ(Screen(240, 160), kRed);

    // Larger: the new strips are white on the screen and pending an update.
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 245, 165);
    Motion(345, 215, SDL_BUTTON_LMASK);
    Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 345, 215);
    FramePumpEvents(0);
    EXPECT_EQ(Edges(w->bounds), (std::vector<int> { 100, 100, 220, 350 }));
    EXPECT_EQ(Screen(330, 150), kWhite);
    // The region is in the window's own coordinates. The width grew from 150 to 250, so x = 200 is
    // in the new strip, while 10, 10 was there before and keeps its pixels.
    EXPECT_TRUE(w->update.Contains(200, 10));
    EXPECT_FALSE(w->update.Contains(10, 10));

    // Never below the smallest size, and a form's limits hold.
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 345, 215);
    // Followed literally, this would take 345 off the width of 250 and 215 off the height of 120,
    // leaving both negative; the smallest size has to stop it.
    Motion(0, 0, SDL_BUTTON_LMASK);
    Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 0, 0);
    FramePumpEvents(0);
    EXPECT_EQ(w->bounds.right - w->bounds.left, 2 * kTbGrowBoxSize);
    EXPECT_EQ(w->bounds.bottom - w->bounds.top, kTbGrowBoxSize);

    // Without a size box the corner is content: a press there sizes nothing.
    w->growBox = false;
    const TbRect before = w->bounds;
    // Taken from the bounds because the window now has the smallest size, which depends on
    // kTbGrowBoxSize.
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, w->bounds.right - 2, w->bounds.bottom - 2);
    Motion(500, 500, SDL_BUTTON_LMASK);
    Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 500, 500);
    FramePumpEvents(0);
    EXPECT_EQ(Edges(before), Edges(w->bounds));
}

// Keys go through the framework's one translation: a key and its character are one
// event with the key's code; keys without characters take the table's character.
// A character the Mac set lacks keeps its UTF-16 units.
TEST_F(FrameWindowTest, KeysAreTranslatedOnceWithTheirKeyCodes)
{
    // One row of the table: input injects the events, and messages and kinds list side by side
    // what the queue must hold afterwards.
    struct Case {
        const char* name;
        std::function<void()> input;
        std::vector<uint32_t> messages; // character | key code << 8, key-downs first
        std::vector<uint16_t> kinds;
    };
    // SDL reports one keystroke as a key press and a text event; together they must give a single
    // event, for q 0x71 | 12 << 8 = 0xC71. Text alone has key code 0, as for U+00E9, which is 0x8E
    // in the Mac set. U+1F600 splits into the pair D83D and DE00, hence two events.
    const Case cases[] = {
        { "q and its text", [] { Key(SDL_KEYDOWN, SDLK_q); Text("q"); }, { 'q' | (12u << 8) }, { kEventKeyDown } },
        { "held q repeats", [] { Key(SDL_KEYDOWN, SDLK_q, true); Text("q"); }, { 'q' | (12u << 8) },
            { kEventAutoKey } },
        { "F1", [] { Key(SDL_KEYDOWN, SDLK_F1); }, { 0x10u | (122u << 8) }, { kEventKeyDown } },
        { "left arrow", [] { Key(SDL_KEYDOWN, SDLK_LEFT); }, { 28u | (123u << 8) }, { kEventKeyDown } },
        { "return", [] { Key(SDL_KEYDOWN, SDLK_RETURN); }, { 13u | (36u << 8) }, { kEventKeyDown } },
        { "shift alone", [] { Key(SDL_KEYDOWN, SDLK_LSHIFT); Key(SDL_KEYUP, SDLK_LSHIFT); }, {}, {} },
        { "e acute typed", [] { Text("\xC3\xA9"); }, { 0x8Eu }, { kEventKeyDown } },
        // A character outside the set is "?" with its own unit in the high half; one
        // beyond U+FFFF is two events, one per unit of its pair.
        { "a character outside the set", [] { Text("\xE4\xB8\x80"); }, { uint32_t('?') | 0x4E00u << 16 },
            { kEventKeyDown } },
        { "a character beyond U+FFFF", [] { Text("\xF0\x9F\x98\x80"); },
            { uint32_t('?') | 0xD83Du << 16, uint32_t('?') | 0xDE00u << 16 }, { kEventKeyDown, kEventKeyDown } },
        { "key up", [] { Key(SDL_KEYUP, SDLK_q); }, { 'q' | (12u << 8) }, { kEventKeyUp } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Some rows press a key without releasing it, so the key state and the queue are cleared
        // before the next row.
        HostInputReset();
        TbEventsFlush(kEveryEvent, 0);
        c.input();
        FramePumpEvents(0);
        std::vector<uint32_t> messages;
        std::vector<uint16_t> kinds;
        TbEventRecord e {};
        while (TbEventGetNext(kEveryEvent, &e)) {
            const uint32_t message = e.message;
            const uint16_t what = e.what;
            messages.push_back(message);
            kinds.push_back(what);
        }
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(kinds, c.kinds);
    }
    // Control with a letter gives the letter itself, with the command bit.
    HostInputReset();
    // Control stays down for the next key and gives no event itself. The letter comes without a
    // text event, so its character has to be worked out from the key: 'A', 0x41, and not the
    // control code 1.
    Key(SDL_KEYDOWN, SDLK_LCTRL);
    Key(SDL_KEYDOWN, SDLK_a);
    FramePumpEvents(0);
    TbEventRecord e {};
    ASSERT_TRUE(TbEventGetNext(kEveryEvent, &e));
    EXPECT_EQ(e.message & 0xFF, uint32_t('A'));
    EXPECT_NE(e.modifiers & kModifierCommand, 0);
    EXPECT_FALSE(TbEventGetNext(kEveryEvent, &e));
}

TEST_F(FrameWindowTest, ClosingTheFrameAsksToQuit)
{
    Window(SDL_WINDOWEVENT_CLOSE);
    // Cleared between the injected close and the pump, so the check is about what the pump makes
    // of the close.
    ProgramEntry().logOffRequested = false;
    Sched().quitAll = 0;
    FramePumpEvents(0);
    // The close is a quit request of the application, not a log-off.
    EXPECT_FALSE(ProgramEntry().logOffRequested);
    HostMessage logOff;
    logOff.message = kHostMsgQueryEndSession;
    // The log-off bit in lParam marks this request as the end of the session; the same pump has to
    // set both the log-off flag and quitAll.
    logOff.lParam = kHostEndSessionLogOff;
    HostDisplayPostMessage(logOff);
    FramePumpEvents(0);
    EXPECT_TRUE(ProgramEntry().logOffRequested);
    EXPECT_EQ(Sched().quitAll, 1);
    // Both flags belong to the whole program and would look like a pending quit to whatever test
    // runs next.
    ProgramEntry().logOffRequested = false;
    Sched().quitAll = 0;
}

TEST_F(FrameWindowTest, TerminationSignalsTakeTheLogOffPath)
{
    for (int signal : { SIGTERM, SIGHUP }) {
        ProgramEntry().logOffRequested = false;
        Sched().quitAll = 0;
        // Has to come before raise: with the default action either signal would end the test
        // process.
        ASSERT_EQ(HostSignalsInstall(), 0);
        // The handler has run by the time raise returns, and the pump after it turns the request
        // into a log-off.
        raise(signal);
        FramePumpEvents(0);
        EXPECT_TRUE(ProgramEntry().logOffRequested) << signal;
        EXPECT_EQ(Sched().quitAll, 1);
        // Handlers and quit request are both taken back, so the second signal has to produce its
        // own request instead of finding the first one.
        HostSignalsRemove();
        HostClearQuitRequest();
    }
    ProgramEntry().logOffRequested = false;
    Sched().quitAll = 0;
}

} // namespace

namespace {

// A fixed width takes the left or right part out of a hit and a fixed height the top or bottom
// part. A corner is left with its other edge, top left becoming top; a hit with nothing left
// becomes nowhere. The caption isn't a sizing edge and passes unchanged.
TEST(FrameHitTest, FixedSizesLoseTheirSizingEdges)
{
    struct Case {
        int16_t hit;
        bool fixedWidth, fixedHeight;
        int16_t expected;
    };
    for (Case c : { Case { kHitLeft, true, false, kHitNowhere }, Case { kHitTopLeft, true, false, kHitTop },
                    Case { kHitBottomRight, true, false, kHitBottom }, Case { kHitTop, false, true, kHitNowhere },
                    Case { kHitBottomLeft, false, true, kHitLeft }, Case { kHitTopRight, false, true, kHitRight },
                    Case { kHitTopLeft, true, true, kHitNowhere }, Case { kHitCaption, true, true, kHitCaption },
                    Case { kHitRight, false, false, kHitRight } })
        EXPECT_EQ(NarrowHitTest(c.hit, c.fixedWidth, c.fixedHeight), c.expected) << c.hit;
}

TEST(FrameTrackSizes, TheFormsLimitsPlusMarginsWithinTheScreen)
{
    TbWindow* w = TbWindowNewLayer({ 40, 10, 140, 210 }, nullptr, true, false, false, 0, true);
    ProcessWindowEntry* e = RegisterProcessWindow(kWindowKindDocument, w, 1, 0);
    ASSERT_NE(e, nullptr);
    e->minWidth = 100;
    e->maxWidth = 400;
    e->minHeight = 50;
    e->maxHeight = 2000;
    // The margins are added to the limits of the content: 100 + 6 = 106 and 400 + 6 = 406 across,
    // 50 + 30 = 80 down. The greatest height would be 2030 and is cut to the screen's 768.
    TrackSizes t = WindowTrackSizes(w, 6, 30, 1024, 768);
    EXPECT_EQ(t.minWidth, 106);
    EXPECT_EQ(t.maxWidth, 406);
    EXPECT_EQ(t.minHeight, 80);
    EXPECT_EQ(t.maxHeight, 768); // limited by the screen
    t = WindowTrackSizes(w, 3, 3, 1024, 768); // equal margins count as 8
    EXPECT_EQ(t.minWidth, 108);
    // Here the limits apply to the content without margins: 900 is cut to 400 and 10 raised to 50.
    SizeProcessWindowWithin(w, 900, 10);
    EXPECT_EQ(w->bounds.right - w->bounds.left, 400);
    EXPECT_EQ(w->bounds.bottom - w->bounds.top, 50);
    EXPECT_EQ(cairo_image_surface_get_width(w->port.surface), 400); // the pixels follow
    EXPECT_EQ(cairo_image_surface_get_height(w->port.surface), 50);
    // The entry refers to w, so the registrations go before the window is disposed.
    ResetProcessWindows();
    TbWindowDisposeLayer(w);
}

} // namespace

namespace {

// On a real SDL window (the offscreen driver): input pushed to SDL reaches the layer's
// queue, and a cursor set is kept.
class FrameOffscreen : public testsupport::OffscreenDisplayTest {};

TEST_F(FrameOffscreen, SdlInputReachesTheLayer)
{
    ASSERT_EQ(HostDisplayStart(), 0);
    ASSERT_FALSE(HostDisplayIsHeadless());
    HostInputReset();
    ASSERT_EQ(HostDisplayCreateFrame({ 0, 0, 320, 200 }, "7Q", true), 0);
    TbEntryResetAll();
    InstallFrameWindow();
    // Making a real window brings events of its own. They are drained along their path, first from
    // SDL, then the host's messages, then the layer's queue, so the press below is the first
    // mouse-down found.
    HostDisplayPump(0);
    HostDisplayFlushMessages();
    TbEventsFlush(kEveryEvent, 0);

    SDL_Event e {};
    e.button.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.clicks = 1;
    e.button.x = 12;
    e.button.y = 34;
    // SDL_PushEvent returns 1 when the event was queued and 0 when a filter dropped it, so success
    // isn't zero here.
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    TbEventRecord got {};
    bool found = false;
    // The press must travel from SDL's queue to the layer's, so a few waits are allowed instead of
    // relying on the first; the mask skips other events.
    for (int i = 0; i < 10 && !found; ++i)
        found = TbEventWaitNext(1u << kEventMouseDown, &got, 6, nullptr);
    ASSERT_TRUE(found);
    TbPoint where = got.where;
    EXPECT_EQ(where.h, 12);
    EXPECT_EQ(where.v, 34);

    TbCursor cross {};
    // One row is set in both data and mask, enough to recognise this cursor when it is read back.
    cross.data[7] = 0xFFFF;
    cross.mask[7] = 0xFFFF;
    cross.hotSpot = { 7, 7 };
    TbCursorSet(&cross); // the offscreen driver has no cursors: it is recorded only
    EXPECT_EQ(TbCursorCurrent().data[7], 0xFFFF);

    TbEventsSetSource(nullptr);
    TbEntryResetAll();
    HostDisplayStop();
    HostInputReset();
}

} // namespace
