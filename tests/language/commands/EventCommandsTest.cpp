// The event posting, keyboard, mouse, cursor and beep commands, typed as a user writes
// them and run by the interpreter: posted events are read back from the process's own
// queue, the keys and buttons are injected into the display as SDL delivers them.
#include "tests/language/commands/StructureFixture.h"
#include "tests/support/InjectedInput.h"

#include "app/ProcessEvents.h"
#include "app/ProcessTable.h"
#include "app/ProcessWindows.h"
#include "framework/windows/EventServices.h"
#include "framework/windows/VCursor.h"
#include "host/InputState.h"
#include "language/commands/EventCommands.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"
#include "toolbox/Windows.h"

#include <SDL.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace structtest;
using typedmethods::VariableNumber;

// Each test hands this one table to MakeTables before Run; no typed line names T or Out.
const std::vector<TableDesc> kTables = { { "T", true, { { "Out", kFieldTextValue } } } };

// The oldest event of the running process's queue, taken out.
std::optional<TbEventRecord> TakePosted()
{
    // The queue is picked by the number of the process that makes the call, so this has to be
    // called from the process whose events are wanted. The mask lets every kind through, so an
    // event of an unexpected kind is found too and not passed over.
    V7QEvent* e = PeekOrTakeProcessEvent(CurrentProcessNumber(), kEveryEvent, true);
    if (e == nullptr)
        return std::nullopt;
    // The record is copied before the release, since e must not be read once it has been given
    // back.
    const TbEventRecord r = e->Record();
    V7QEvent::Release(e);
    return r;
}

// Leaves the queue empty, so that the next TakePosted can only give what the command under test
// has posted. The loop ends when TakePosted finds no event and returns an empty optional.
void DrainPosted()
{
    while (TakePosted()) {
    }
}

bool SameCursor(const TbCursor& a, const TbCursor& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Sends one half of a key press: a key held during a command needs a call with down true before it
// and one with false after it. No text event is sent. mod is the modifier state SDL would report
// with the key, which Caps Lock needs.
void InjectKey(SDL_Keycode sym, bool down, uint16_t mod = KMOD_NONE)
{
    SDL_Event e {};
    e.key.keysym.mod = mod;
    e.key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    InjectEvent(e);
}

class EventCommandsTest : public StructureFixture {};

// Runs each line alone on an emptied queue, takes the oldest event and compares it field by field,
// then requires that the queue is empty again.
TEST_F(EventCommandsTest, PostedKeysAndEventsReachTheQueueAsBuilt)
{
    MakeTables(kTables, {});
    Run(
        [&] {
        // h stands before v here, in the order in which POST EVENT takes them, while a TbPoint is
        // built with v first.
        struct Case {
            std::string line;
            uint16_t what;
            uint32_t message;
            uint16_t modifiers;
            int16_t h, v;
            std::optional<uint32_t> when; // checked when given
        };
        // POST EVENT takes kind, message, time, h, v and modifiers. The cut to 8 bits in numbers:
        // 321 is 0x141 and leaves 0x41, which is 65; 4660 is 0x1234 and leaves 0x34. The
        // mouse-down keeps its message of 7 whole and its time of 99.
        const std::vector<Case> cases = {
            { "POST KEY(65)", kEventKeyDown, 65, 0, 0, 0, {} },
            // Only the character's low 8 bits, and key code 0.
            { "POST KEY(321)", kEventKeyDown, 0x41, 0, 0, 0, {} },
            { "POST KEY(97;512)", kEventKeyDown, 97, 512, 0, 0, {} },
            { "POST KEY(98;0;" + std::to_string(CurrentProcessNumber()) + ")", kEventKeyDown, 98, 0, 0, 0, {} },
            // A key-down event keeps only the character, with key code 0.
            { "POST EVENT(3;4660;0;5;6;256)", kEventKeyDown, 0x34, 256, 5, 6, {} },
            { "POST EVENT(1;7;99;-5;600;4096)", kEventMouseDown, 7, 4096, -5, 600, 99u },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.line);
            DrainPosted();
            ASSERT_EQ(0, RunTyped({ c.line }));
            const std::optional<TbEventRecord> got = TakePosted();
            ASSERT_TRUE(got.has_value());
            // The event record is packed: its fields are compared as copies.
            const uint16_t what = got->what, modifiers = got->modifiers;
            const uint32_t message = got->message, when = got->when;
            const int16_t h = got->where.h, v = got->where.v;
            EXPECT_EQ(what, c.what);
            EXPECT_EQ(message, c.message);
            EXPECT_EQ(modifiers, c.modifiers);
            EXPECT_EQ(h, c.h);
            EXPECT_EQ(v, c.v);
            // Just the mouse-down case gives a time to compare; the other cases leave the event's
            // time unchecked.
            if (c.when) {
                EXPECT_EQ(when, *c.when);
            }
            EXPECT_FALSE(TakePosted().has_value()) << "one command, one event";
        }
        // A process that has ended (or never was) takes nothing, and nothing fails.
        DrainPosted();
        // Nor does a number beyond the process numbers, which would name process 1 or
        // another cut to 16 bits.
        const std::string me = std::to_string(CurrentProcessNumber());
        // For process 5 this is 65541, whose low 16 bits are 5 again. If the number were cut
        // before it was tested, the event would land in this very queue and the check below would
        // see it.
        const std::string wrapped = std::to_string(65536 + CurrentProcessNumber());
        // The lines run together and one look at the queue follows, as an event from any of them
        // to this process would still be waiting there.
        EXPECT_EQ(0, RunTyped({ "POST KEY(65;0;4000)", "POST EVENT(3;65;0;0;0;0;4000)", "POST KEY(65;0;" + wrapped + ")",
                                "POST EVENT(3;65;0;0;0;0;" + wrapped + ")", "POST CLICK(150;50;" + wrapped + ")",
                                "POST KEY(65;0;-" + me + ")" }));
        EXPECT_FALSE(TakePosted().has_value());
        },
        kGatewayLayers);
}

// Two overlapping windows, one owned by this process and one by nobody, are set up once; each
// click is then run on an emptied queue and either gives one mouse-down at the global point or
// nothing.
TEST_F(EventCommandsTest, APostedClickLandsOnlyInTheProcessWindowUnderThePoint)
{
    MakeTables(kTables, {});
    Run(
        [&] {
        const int16_t me = CurrentProcessNumber();
        // A Pascal string: the first byte is the length, 3, and must change with the text.
        uint8_t title[] = "\003Own";
        // The process's window at 100,100 - 300,200 (global), and a window of nobody's
        // in front of its left half.
        TbWindow* own = TbWindowNew(TbRect { 100, 100, 200, 300 }, title, true, true, false, 0);
        ASSERT_NE(own, nullptr);
        // The window is made directly, so its owner is registered by hand; the clicks find their
        // process through this entry.
        RegisterProcessWindow(kWindowKindDocument, own, me, 0);
        ASSERT_EQ(ProcessOfWindow(own), me);
        TbWindow* other = TbWindowNew(TbRect { 90, 90, 210, 180 }, title, true, true, false, 0);
        ASSERT_NE(other, nullptr);
        // With no entry the owner is 0, so a click that lands on this window has no process to go
        // to.
        UnregisterWindow(other);
        ASSERT_EQ(ProcessOfWindow(other), 0);
        // The unowned window has to be in front. Rectangles are top, left, bottom, right, so it
        // spans 90 to 180 across: a click at 120,150 meets it first, while one at 250,150 passes
        // it and meets the process's own window.
        TbWindowSelect(other);
        ASSERT_EQ(TbWindowGetFirst(), other);
        const std::string p = std::to_string(me);
        // h and v are global and are compared only when posted is true.
        struct Click {
            std::string line;
            bool posted;
            int16_t h, v;
        };
        // A local point is moved by the own window's corner at 100,100. So 10,50 becomes 110,150,
        // which is inside that window but under the other one, and nothing is posted.
        const std::vector<Click> clicks = {
            // Global with the process: its window under the point.
            { "POST CLICK(250;150;" + p + ";*)", true, 250, 150 },
            // Global with the process, the point covered by the other window.
            { "POST CLICK(120;150;" + p + ";*)", false, 0, 0 },
            // Local to the process's front window: 150,50 is 250,150 on the screen.
            { "POST CLICK(150;50;" + p + ")", true, 250, 150 },
            // Local, the point under the other window.
            { "POST CLICK(10;50;" + p + ")", false, 0, 0 },
            // No process, local to the running process's front window.
            { "POST CLICK(150;50)", true, 250, 150 },
            { "POST CLICK(10;50)", false, 0, 0 },
            // No process, global: the owner of the window there.
            { "POST CLICK(250;150;*)", true, 250, 150 },
            // Nobody's window there: no process to post to.
            { "POST CLICK(120;150;*)", false, 0, 0 },
            // No window at all there.
            { "POST CLICK(2000;2000;*)", false, 0, 0 },
            // A process with no window.
            { "POST CLICK(150;50;4000)", false, 0, 0 },
        };
        for (const Click& c : clicks) {
            SCOPED_TRACE(c.line);
            DrainPosted();
            ASSERT_EQ(0, RunTyped({ c.line }));
            const std::optional<TbEventRecord> got = TakePosted();
            ASSERT_EQ(got.has_value(), c.posted);
            if (got) {
                // EXPECT_EQ takes its arguments by reference, and a field of the packed record may
                // not be aligned for that, hence the copies.
                const uint16_t what = got->what, modifiers = got->modifiers;
                const uint32_t message = got->message;
                const int16_t h = got->where.h, v = got->where.v;
                EXPECT_EQ(what, kEventMouseDown);
                EXPECT_EQ(message, 0u);
                EXPECT_EQ(modifiers, 0);
                EXPECT_EQ(h, c.h);
                EXPECT_EQ(v, c.v);
            }
        }
        // The entry is removed while the window still exists, so that the register does not keep a
        // pointer to a disposed window. The other window has had no entry since the setup.
        UnregisterWindow(own);
        TbWindowDispose(other);
        TbWindowDispose(own);
        },
        kGatewayLayers);
}

TEST_F(EventCommandsTest, TheBeepSoundsOnlyForAPositiveDuration)
{
    MakeTables(kTables, {});
    Run(
        [&] {
        struct Case {
            const char* line;
            bool sounds;
            int16_t duration;
        };
        // Without an argument the duration is 30. The 0 in the two silent rows is a filler that is
        // not compared.
        const std::vector<Case> cases = {
            { "BEEP", true, 30 },
            { "BEEP(12)", true, 12 },
            { "BEEP(1)", true, 1 },
            { "BEEP(0)", false, 0 },
            { "BEEP(-4)", false, 0 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.line);
            // The count runs on from case to case, so each case measures only its own difference:
            // 1 for a beep, 0 for silence.
            const uint32_t before = TbBeepCount();
            ASSERT_EQ(0, RunTyped({ c.line }));
            EXPECT_EQ(TbBeepCount(), before + (c.sounds ? 1 : 0));
            // A silent case has no duration of its own to compare.
            if (c.sounds) {
                EXPECT_EQ(TbBeepLastDuration(), c.duration);
            }
        }
        },
        kGatewayLayers);
}

// Input state outlasts a typed line, so each case releases what it pressed before the next one
// begins. The Caps Lock toggle is the exception and is left to the reset at the end.
TEST_F(EventCommandsTest, TheMouseButtonsAndModifierKeysAreReadAsTheyAreNow)
{
    MakeTables(kTables, {});
    Run(
        [&] {
        // The first row of each table expects nothing to be held, so earlier input must be
        // cleared.
        HostInputReset();
        struct Buttons {
            const char* what;
            std::vector<uint8_t> down;
            int32_t state;
        };
        // The state is a sum: 1 for the primary button and 2 for the secondary, so both together
        // give 3.
        const std::vector<Buttons> buttons = {
            { "none", {}, 0 },
            { "primary", { SDL_BUTTON_LEFT }, 1 },
            { "secondary", { SDL_BUTTON_RIGHT }, 2 },
            { "both", { SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT }, 3 },
        };
        for (const Buttons& b : buttons) {
            SCOPED_TRACE(b.what);
            for (uint8_t button : b.down)
                testsupport::InjectButton(SDL_MOUSEBUTTONDOWN, 40, 70, button);
            ASSERT_EQ(0, RunTyped({ "GET MOUSE(vX;vY;vB;*)" }));
            EXPECT_EQ(VariableNumber("vB"), b.state);
            // With no button pressed the case injects no position either, so there is no known
            // point to compare.
            if (!b.down.empty()) {
                EXPECT_EQ(VariableNumber("vX"), 40);
                EXPECT_EQ(VariableNumber("vY"), 70);
            }
            // Released only after GET MOUSE has read the state. A primary button left down would
            // turn the next case's 2 into 3.
            for (uint8_t button : b.down)
                testsupport::InjectButton(SDL_MOUSEBUTTONUP, 40, 70, button);
        }

        // The modifier functions, each with one key held.
        const char* functions = "vS:=Num(Shift down)+(2*Num(Control down))+(4*Num(Option down))+(8*Num(Command down))"
                                "+(16*Num(Windows Alt down))+(32*Num(Windows Ctrl down))";
        struct Keys {
            const char* what;
            SDL_Keycode key;
            int32_t bits;
        };
        // The bits follow the sum in the typed line. Alt gives 4 for Option and 16 for Windows
        // Alt, 20 in all; Ctrl gives 2, 8 and 32, which is 42. Comparing the whole sum also shows
        // that the other functions answer false.
        const std::vector<Keys> keys = {
            { "nothing", SDLK_UNKNOWN, 0 },
            { "shift", SDLK_LSHIFT, 1 },
            { "alt plays option", SDLK_LALT, 4 + 16 },
            { "ctrl plays control and command", SDLK_LCTRL, 2 + 8 + 32 },
        };
        for (const Keys& k : keys) {
            SCOPED_TRACE(k.what);
            if (k.key != SDLK_UNKNOWN)
                InjectKey(k.key, true);
            ASSERT_EQ(0, RunTyped({ functions }));
            EXPECT_EQ(VariableNumber("vS"), k.bits);
            if (k.key != SDLK_UNKNOWN)
                InjectKey(k.key, false);
        }
        ASSERT_EQ(0, RunTyped({ "vC:=Num(Caps lock down)" }));
        EXPECT_EQ(VariableNumber("vC"), 0);
        // Caps Lock is a toggle: both halves of the press carry KMOD_CAPS, and the function must
        // still answer true after the key is up.
        InjectKey(SDLK_CAPSLOCK, true, KMOD_CAPS);
        InjectKey(SDLK_CAPSLOCK, false, KMOD_CAPS);
        ASSERT_EQ(0, RunTyped({ "vC:=Num(Caps lock down)" }));
        EXPECT_EQ(VariableNumber("vC"), 1) << "toggled on";

        // The secondary-click flags follow the last mouse down that routing saw.
        struct Press {
            const char* what;
            uint8_t button;
            int32_t flags;
        };
        // Contextual click counts 1 and Right click 2. The secondary press comes first, so the 0
        // for the primary one shows that the flags are cleared again.
        for (const Press& p : std::vector<Press> { { "secondary", SDL_BUTTON_RIGHT, 3 }, { "primary", SDL_BUTTON_LEFT, 0 } }) {
            SCOPED_TRACE(p.what);
            // Mouse-downs injected by the cases above may still be queued; without the flush the
            // wait below could take one of those in place of this press.
            TbEventsFlush(kEveryEvent, 0);
            testsupport::InjectButton(SDL_MOUSEBUTTONDOWN, 30, 30, p.button);
            TbEventRecord down {};
            ASSERT_TRUE(TbEventWaitNextLayer(1u << kEventMouseDown, &down, 0, nullptr));
            RouteEvent(down);
            ASSERT_EQ(0, RunTyped({ "vR:=Num(Contextual click)+(2*Num(Right click))" }));
            EXPECT_EQ(VariableNumber("vR"), p.flags);
            testsupport::InjectButton(SDL_MOUSEBUTTONUP, 30, 30, p.button);
        }
        // Also takes back the Caps Lock toggle, which was left on above.
        HostInputReset();
        },
        kGatewayLayers);
}

// The steps build on one another: each relies on the cursor the step before it left showing, so
// their order matters.
TEST_F(EventCommandsTest, SetCursorShowsTheCursorResourceAndKeepsItForAMissingOne)
{
    MakeTables(kTables, {});
    Run(
        [&] {
        // A 'CURS' of the program's own resources.
        Handle stored = TbResourceGet("CURS"_os, int16_t(kCursorDragArea));
        ASSERT_NE(stored, nullptr) << "the program's cursors are shipped";
        TbCursor drag {};
        // The resource's bytes are read into a TbCursor first, because that is the form in which
        // the shown cursor is compared.
        ASSERT_TRUE(ReadCursorResource(reinterpret_cast<const uint8_t*>(*stored), TbHandleGetSize(stored), &drag));
        // If the two were alike, the checks below could not tell a change of cursor from none.
        ASSERT_FALSE(SameCursor(drag, TbCursorArrow()));

        ASSERT_EQ(0, RunTyped({ "SET CURSOR(" + std::to_string(kCursorDragArea) + ")" }));
        EXPECT_TRUE(SameCursor(TbCursorCurrent(), drag));
        ASSERT_EQ(0, RunTyped({ "SET CURSOR(31999)" }));
        EXPECT_TRUE(SameCursor(TbCursorCurrent(), drag)) << "a missing cursor leaves the one shown";
        ASSERT_EQ(0, RunTyped({ "SET CURSOR(2)" }));
        EXPECT_TRUE(SameCursor(TbCursorCurrent(), *TbCursorGet(2)));
        ASSERT_EQ(0, RunTyped({ "SET CURSOR" }));
        EXPECT_TRUE(SameCursor(TbCursorCurrent(), TbCursorArrow()));
        // The arrow is already showing here, so the drag cursor is set first; otherwise SET
        // CURSOR(0) could do nothing and still pass.
        ASSERT_EQ(0, RunTyped({ "SET CURSOR(" + std::to_string(kCursorDragArea) + ")", "SET CURSOR(0)" }));
        EXPECT_TRUE(SameCursor(TbCursorCurrent(), TbCursorArrow()));
        },
        kGatewayLayers);
}

} // namespace
