// Pop-ups, drop-down lists and combo boxes over arrays: where the list window goes and
// how many rows it shows, separators skipped by the arrows and the mouse, type-ahead
// and its time-out, the menu of at most 255 items, the list window tracked from queued
// clicks and keys, keys on a closed pop-up, and a combo box's element 0.
#include "tests/forms/runtime/ControlFixture.h"
#include "tests/support/RecordingPort.h"
#include "tests/forms/fixtures/ScriptedMouse.h"

#include "forms/appearance/ArrayPopups.h"
#include "forms/appearance/ControlProcedures.h"
#include "forms/runtime/ControlDrawing.h"
#include "forms/runtime/VFormObject_Control.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/Variables.h"
#include "toolbox/Events.h"
#include "toolbox/Menus.h"
#include "toolbox/Windows.h"
#include "host/Display.h"
#include "app/FrameWindow.h"

#include "tests/app/XWindowShots.h"
#include "tests/host/ScopedEnv.h"
#include "tests/support/ProgramRunInChild.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <unistd.h>
#include <string>
#include <vector>

using namespace formtest;
using namespace formrec;

namespace {

// Checks list layout and type-ahead by plain calls first, then whole controls built over process
// arrays. A control test loads a form object, puts an array into the variable it is bound to,
// queues mouse clicks, keys or a menu choice, and only then calls Click, which works through the
// queue before it returns. The outcome is read from the array's current element or element 0, the
// object's modified flag and the events noted in `order_`. One test repeats a choice in a child
// process with a real display and a real mouse.
TEST(ListWindowLayout, RowsScrollBarAndPlaceFollowTheElementsAndTheDesktop)
{
    // Rectangles are written top, left, bottom, right.
    const TbRect desktop { 0, 0, 600, 800 };
    const TbRect object { 100, 50, 120, 250 };
    struct Case {
        const char* what;
        TbRect object;
        int32_t count;
        int16_t itemHeight, widest;
        int32_t rows;
        bool bar;
        int32_t maximum;
        TbRect bounds;
    };
    // Ten rows of 20 pixels would need 200, but the list stops at 120, so 6 rows show and the
    // bar's maximum is 10 - 6 = 4. Counted as 1 pixel high, 120 of 300 rows fit, which leaves 180.
    // The wide case is 371 - 51 = 320 across, 20 more than its text. In the last case 520 + 120
    // passes the desktop's 600, so the list ends at the object's top, 500, and starts at 380.
    const Case cases[] = {
        { "3 elements of 20 pixels", object, 3, 20, 40, 3, false, 0, { 120, 51, 180, 249 } },
        { "10 elements: 6 rows and a bar", object, 10, 20, 40, 6, true, 4, { 120, 51, 240, 249 } },
        { "no element, no list", object, 0, 20, 40, 0, false, 0, { 0, 0, 0, 0 } },
        { "an item height of 0 counts as 1", object, 300, 0, 40, 120, true, 180, { 120, 51, 240, 249 } },
        { "a wide element widens the list, its bar beside", object, 10, 20, 300, 6, true, 4, { 120, 51, 240, 371 } },
        { "near the desktop's bottom the list goes above", { 500, 50, 520, 250 }, 10, 20, 40, 6, true, 4,
            { 380, 51, 500, 249 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const appearance::ListWindowGeometry g =
            appearance::LayoutListWindow(c.object, c.count, c.itemHeight, c.widest, desktop);
        EXPECT_EQ(g.rows, c.rows);
        EXPECT_EQ(g.scrollBar, c.bar);
        EXPECT_EQ(g.maximum, c.maximum);
        // Without rows no window opens, so its bounds are not compared.
        if (c.rows > 0) {
            EXPECT_EQ(g.bounds.top, c.bounds.top);
            EXPECT_EQ(g.bounds.left, c.bounds.left);
            EXPECT_EQ(g.bounds.bottom, c.bounds.bottom);
            EXPECT_EQ(g.bounds.right, c.bounds.right);
        }
    }
}

TEST(TypeAhead, AKeyAfterMoreThan45TicksStartsOverAndTenCharactersAreKept)
{
    appearance::TypeAheadBuffer b;
    auto text = [&] { return std::string(reinterpret_cast<const char*>(b.Text() + 1), b.Text()[0]); };
    b.Add('b', 100);
    b.Add('o', 145);
    EXPECT_EQ(text(), "bo") << "45 ticks later the buffer is kept";
    // The pause is counted from the last key, not the first: 145 - 100 is 45 and keeps the buffer,
    // 191 - 145 is 46 and clears it.
    b.Add('c', 191);
    EXPECT_EQ(text(), "c") << "46 ticks later it starts over";
    // With the "c" already there these ten letters make eleven, so the final "s" is dropped.
    for (char k : std::string("ommodities"))
        b.Add(uint8_t(k), 192);
    EXPECT_EQ(text(), "commoditie") << "at most 10 characters";
}

// Draws into a recording port with the control procedures installed. Queued events and the
// scripted menu choice are emptied before and after each test, because either would otherwise be
// taken up by the next control that tracks the mouse.
class ArrayPopups : public ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        port_ = std::make_unique<RecordingPort>(400, 400);
        port_->MakeCurrent();
        appearance::InstallControlProcedures();
        TbEventsFlush(kEveryEvent, 0);
        TbMenuPopUpScriptClear();
    }
    void TearDown() override
    {
        TbEventsFlush(kEveryEvent, 0);
        TbMenuPopUpScriptClear();
        appearance::ReleaseControlProcedures();
        port_.reset();
        ControlFixture::TearDown();
    }
    // A text array of the given elements, `current` selected.
    static void SetTexts(const char* name, const std::vector<std::string>& texts, int16_t current)
    {
        LanguageValueRecord a;
        ASSERT_TRUE(DeclareArray(a, kLvText, int32_t(texts.size()), true, 0, true));
        for (size_t i = 0; i < texts.size(); ++i) {
            LanguageValueRecord t = MakeText(texts[i].data(), int32_t(texts[i].size()));
            ASSERT_TRUE(SetArrayElementAt(a, int32_t(i + 1), 0, t));
            ClearValue(t);
        }
        // The current element belongs to the array value itself, so it is set before the array is
        // handed to the variable.
        a.Set<int16_t>(kLvArrayCurrent, current);
        ASSERT_TRUE(SetVariable(kScopeProcess, a, PString(name), 0));
    }
    static int32_t Current(const char* name) { return Var(kScopeProcess, name).ArrayCurrent(); }
    // Goes through the display text, so elements of number arrays can be compared as strings too,
    // for example "42".
    static std::string Element(const char* name, int32_t index)
    {
        LanguageValueRecord a = Var(kScopeProcess, name);
        LanguageValueRecord e;
        GetArrayElement(a, index, 0, true, e);
        uint8_t text[256];
        ValueDisplayText(e, text);
        ClearValue(e);
        return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
    }
    // The global point of row n of the list window opened under an object at the
    // fixture's (10, 10, 30, 110): the context has no window, so its coordinates are
    // the screen's.
    TbPoint Row(VFormObject_Control* o, int32_t n)
    {
        // The middle of the row: with items 16 pixels high, row 3 is at 30 + 32 + 8 = 70. The
        // point is written vertical first, and 40 across lies inside the object's width.
        const int16_t h = appearance::ListItemHeight(*o);
        return TbPoint { int16_t(30 + (n - 1) * h + h / 2), 40 };
    }

    std::unique_ptr<RecordingPort> port_;
};

// The order matters. The separator sits between two names with the same first letter, so arrows
// have to jump it and type-ahead needs a second letter to reach "Bonn"; the names are sorted,
// which the type-ahead cases build on.
const std::vector<std::string> kCities { "Berlin", "-", "Bonn", "Cairo", "Dakar" };

TEST_F(ArrayPopups, ElementTextsSeparatorsAndTheSelectableNeighbours)
{
    Load({ Active(21, "drop", "aCity") });
    SetTexts("aCity", kCities, 1);
    VFormObject_Control* o = Control("drop");
    LanguageValueRecord a = Var(kScopeProcess, "aCity");
    uint8_t text[256];
    ASSERT_TRUE(ArrayElementText(*o, 3, a, text));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Bonn");
    EXPECT_FALSE(ArrayElementText(*o, 6, a, text)) << "past the elements";
    EXPECT_TRUE(appearance::IsSeparatorElement(*o, a, 2));
    EXPECT_FALSE(appearance::IsSeparatorElement(*o, a, 3));
    struct Case {
        int32_t from, direction, expected;
    };
    // From 1 down, element 2 is a separator and 3 is taken. At either end the element stays the
    // same, and from 0, no current element, the first is reached.
    const Case cases[] = {
        { 1, 1, 3 }, { 3, -1, 1 }, { 4, 1, 5 }, { 5, 1, 5 }, { 1, -1, 1 }, { 0, 1, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.direction));
        EXPECT_EQ(appearance::NeighbourSelectable(*o, a, c.from, c.direction), c.expected);
    }
    struct Typed {
        const char* typed;
        int32_t expected;
    };
    // The answer is the first selectable element that does not sort before the typed text,
    // whatever the case of its letters. "cz" falls after "Cairo" and gives "Dakar"; nothing
    // follows "e", so 0. "-" gives "Berlin", because the separator itself is never an answer.
    const Typed typed[] = { { "b", 1 }, { "bo", 3 }, { "C", 4 }, { "cz", 5 }, { "e", 0 }, { "-", 1 } };
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.typed);
        EXPECT_EQ(appearance::TypeAheadElement(*o, a, PString(t.typed)), t.expected);
    }
    LanguageValueRecord flags;
    ASSERT_TRUE(DeclareArray(flags, kLvBoolean, 2, true, 0, true));
    EXPECT_FALSE(ArrayElementText(*o, 1, flags, text)) << "a Boolean array is not a choice";
    ClearValue(flags);
}

TEST_F(ArrayPopups, TheMenuOffersTheFirst255ElementsAndAChoiceBecomesCurrent)
{
    Load({ Active(5, "pop", "aMany") });
    std::vector<std::string> many;
    // Element 7 is a separator and element 8 an empty text; the other elements carry their number,
    // so the last menu item can be recognised.
    for (int i = 1; i <= 300; ++i)
        many.push_back(i == 7 ? "-" : i == 8 ? "" : "item " + std::to_string(i));
    SetTexts("aMany", many, 3);
    VFormObject_Control* o = Control("pop");
    LanguageValueRecord a = Var(kScopeProcess, "aMany");
    TbMenu* menu = appearance::MakeArrayMenu(*o, a);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->id, 990);
    // 300 elements, but the menu stops at 255; elements 256 to 300 are not offered.
    EXPECT_EQ(TbMenuItemCount(menu), 255);
    EXPECT_EQ(TbMenuItemGetMark(menu, 3), kTbMenuCheckMark) << "the current element is marked";
    EXPECT_FALSE(TbMenuItemIsEnabled(menu, 7)) << "a separator is never chosen";
    uint8_t text[256];
    TbMenuItemGetText(menu, 8, text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), " ") << "an empty text has a placeholder";
    TbMenuItemGetText(menu, 255, text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "item 255");
    TbMenuDispose(menu);

    struct Case {
        const char* what;
        int16_t scripted;
        int32_t current;
        bool counts;
    };
    // The cases run on the same array one after the other: "dismissed" expects the 200 that the
    // case before it chose. A dismissed menu must leave no event either.
    const Case cases[] = {
        { "item 200 chosen", 200, 200, true },
        { "dismissed", 0, 200, false },
        { "item 2 chosen", 2, 2, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        order_.clear();
        TbMenuPopUpScriptItem(c.scripted);
        // The counter is compared with its value just before the click, as it keeps running from
        // one case to the next.
        const uint32_t shown = TbMenuPopUpCount();
        o->Click(TbPoint { 20, 20 }, false);
        EXPECT_EQ(TbMenuPopUpCount(), shown + 1) << "a pop-up list (subtype 5) always pops the menu up";
        EXPECT_EQ(Current("aMany"), c.current);
        EXPECT_EQ(!order_.empty(), c.counts);
    }
    o->SetDisabled(true);
    const uint32_t shown = TbMenuPopUpCount();
    // This choice is never taken up, since no menu opens; TearDown clears it.
    TbMenuPopUpScriptItem(9);
    o->Click(TbPoint { 20, 20 }, false);
    EXPECT_EQ(TbMenuPopUpCount(), shown) << "a disabled pop-up shows nothing";
    EXPECT_EQ(Current("aMany"), 2);
}

TEST_F(ArrayPopups, TheListWindowTakesClicksAndKeysAndSkipsTheSeparator)
{
    Load({ Active(21, "drop", "aCity") });
    VFormObject_Control* o = Control("drop");
    // A click uses `row` and a key uses `key`; the other member is 0.
    struct Step {
        enum { kClick, kKey } what;
        int32_t row;
        uint8_t key;
    };
    struct Case {
        const char* what;
        int16_t start;
        std::vector<Step> steps;
        int32_t current;
        bool counts;
    };
    // Two downs from "Berlin" go 1, 3, 4, the separator being passed in one step. A click on the
    // separator neither chooses nor closes, so that case needs Escape. Return on the element that
    // is current already closes the list without an event, which is why `counts` is false there.
    // Row 40 lies far below the five rows.
    const Case cases[] = {
        { "a click on row 3", 1, { { Step::kClick, 3, 0 } }, 3, true },
        { "a click on the separator, then Escape", 1, { { Step::kClick, 2, 0 }, { Step::kKey, 0, 27 } }, 1, false },
        { "down twice past the separator, Return", 1,
            { { Step::kKey, 0, 31 }, { Step::kKey, 0, 31 }, { Step::kKey, 0, 13 } }, 4, true },
        { "up from Bonn jumps the separator, Enter", 3, { { Step::kKey, 0, 30 }, { Step::kKey, 0, 3 } }, 1, true },
        { "type-ahead 'd', Return", 1, { { Step::kKey, 0, 'd' }, { Step::kKey, 0, 13 } }, 5, true },
        { "backspace does nothing, Return keeps the current", 4, { { Step::kKey, 0, 8 }, { Step::kKey, 0, 13 } }, 4,
            false },
        { "a click outside the list", 4, { { Step::kClick, 40, 0 } }, 4, false },
        { "nothing comes: closed as cancelled", 4, {}, 4, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set anew for each case, because a choice made in one would be the starting point of the
        // next.
        SetTexts("aCity", kCities, c.start);
        order_.clear();
        // The whole script has to be queued before the Click below, which tracks the list until it
        // closes and only then returns.
        ScriptedMouse mouse({});
        for (const Step& s : c.steps) {
            if (s.what == Step::kClick) {
                const TbPoint p = Row(o, s.row);
                mouse.Click(p.h, p.v);
            } else {
                mouse.Key(s.key, 0, 0, 60);
            }
        }
        o->Click(TbPoint { 20, 20 }, false);
        EXPECT_EQ(appearance::OpenListWindowView(), nullptr) << "the list window is closed";
        EXPECT_EQ(Current("aCity"), c.current);
        EXPECT_EQ(!order_.empty(), c.counts);
        // Events that the closed list did not use must not reach the next case.
        TbEventsFlush(kEveryEvent, 0);
    }
}

// On a real X server: the drop-down's list window shows its rows on the screen (the
// current one highlighted) and a click of the X server's mouse on a row chooses it.
TEST_F(ArrayPopups, OnAnXServerTheListWindowShowsItsRowsAndARealClickChooses)
{
    testsupport::XvfbDisplay x;
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start (scripts/setup installs it)";
    ASSERT_FALSE(xshots::Output("command -v xdotool").empty()) << "xdotool is missing (scripts/setup installs it)";
    ASSERT_FALSE(xshots::Output("command -v import").empty()) << "ImageMagick is missing (scripts/setup installs it)";
    Load({ Active(21, "drop", "aCity") });
    SetTexts("aCity", kCities, 1);
    ScopedEnv env;
    // The environment is set before the child starts, so that its display start finds this server
    // and not the one of the person running the tests.
    env.Set("DISPLAY", x.Display());
    env.Set("SDL_VIDEODRIVER", "x11");
    env.Unset("SEVENQ_HEADLESS");
    env.Unset("WAYLAND_DISPLAY");
    testsupport::TempDir dir;
    const std::filesystem::path png = dir / "shot.png";
    VFormObject_Control* o = Control("drop");
    // Worked out before the child starts and shared by its two threads, so the thread that plays
    // the user need not touch the control.
    const int16_t itemHeight = appearance::ListItemHeight(*o);
    // The display, its window and its event source live and end in the child. Its findings come
    // back as named reports, which are checked after it has ended.
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        ASSERT_EQ(HostDisplayStart(), 0);
        ASSERT_FALSE(HostDisplayIsHeadless());
        ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 400, 300 }, "7Q", true), 0);
        // The program's own event source: the display's events and the screen shown.
        InstallFrameWindow();
        FitDesktopToFrame();
        // The X side: once the rows are on the screen, their ink is read and row 3 is
        // clicked with the server's own mouse.
        std::thread user([&] {
            std::string window;
            // One deadline for both loops, the wait for the window and the wait for the rows, so
            // neither can run on for good.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (window.empty() && std::chrono::steady_clock::now() < until)
                window = xshots::WindowOfProcess(getpid());
            // Counts the pixels that are not white in a row, leaving out one line at its top and
            // bottom and looking only at columns 14 to 99. The mask drops the top byte, so only
            // the colour counts.
            auto rowInk = [&](const xshots::Shot& shot, int row) {
                int ink = 0;
                for (int y = 30 + (row - 1) * itemHeight + 1; y < 30 + row * itemHeight - 1; ++y)
                    for (int xx = 14; xx < 100; ++xx)
                        ink += (shot.At(xx, y) & 0xFFFFFF) != 0xFFFFFF ? 1 : 0;
                return ink;
            };
            bool shown = false;
            while (!shown && !window.empty() && std::chrono::steady_clock::now() < until) {
                xshots::Shot shot(window, png);
                // A picture too short to hold all five rows is thrown away and another is taken.
                if (!shot.surface || shot.Height() < 30 + 5 * itemHeight)
                    continue;
                // A window not drawn yet is dark all over: the rows are shown once a
                // row and the separator's line have their white.
                const int whole = (itemHeight - 2) * (100 - 14);
                shown = rowInk(shot, 3) > 5 && rowInk(shot, 5) > 5 && rowInk(shot, 3) < whole && rowInk(shot, 2) < whole;
                if (shown)
                    for (int row = 1; row <= 5; ++row)
                        testsupport::ChildReport("ink " + std::to_string(row), int64_t(rowInk(shot, row)));
            }
            testsupport::ChildReport("shown", shown);
            // The middle of row 3, the same sum as in Row: two whole rows and a half below 30.
            const int y = 30 + 2 * itemHeight + itemHeight / 2;
            std::system(("xdotool mousemove --window " + window + " 40 " + std::to_string(y) + " click 1").c_str());
        });
        o->Click(TbPoint { 20, 20 }, false);
        // The thread still uses variables of this block and the window, so it is waited for before
        // the frame goes.
        user.join();
        // The event source is taken away before the display that feeds it is stopped.
        TbEventsSetSource(nullptr);
        // Asked in the child, because the choice changes the child's copy of the variable and not
        // the parent's.
        testsupport::ChildReport("current", int64_t(Current("aCity")));
        HostDisplayDestroyFrame();
        HostDisplayStop();
    });
    EXPECT_TRUE(out.Bool("shown")) << "the rows did not come on the screen";
    // Row 1 is the current element (highlighted), row 2 the separator's line.
    EXPECT_GT(out.Int("ink 1"), out.Int("ink 3")) << "the current row is highlighted";
    EXPECT_GT(out.Int("ink 3"), out.Int("ink 2")) << "a row's text has more ink than the separator";
    EXPECT_EQ(out.Int("current"), 3) << "the clicked row is the current element";
}

TEST_F(ArrayPopups, AComboBoxCopiesTheChosenElementIntoElementZeroAndIsModified)
{
    Load({ Active(25, "combo", "aCity") });
    SetTexts("aCity", kCities, 1);
    VFormObject_Control* o = Control("combo");
    // Cleared first, so that the flag found set later comes from the choice.
    o->SetModified(false);
    {
        // A click on the edit part is the editor's: no list opens.
        ScriptedMouse mouse({});
        const TbPoint p = Row(o, 4);
        mouse.Click(p.h, p.v);
        // The point is 40 across, in the edit part; the second click, at 100, is near the object's
        // right edge at 110 and opens the list.
        o->Click(TbPoint { 20, 40 }, false);
        EXPECT_EQ(Element("aCity", 0), "");
        // The queued click was not used, as no list opened; left in the queue it would disturb the
        // next block.
        TbEventsFlush(kEveryEvent, 0);
    }
    {
        ScriptedMouse mouse({});
        const TbPoint p = Row(o, 4);
        mouse.Click(p.h, p.v);
        o->Click(TbPoint { 20, 100 }, false);
    }
    EXPECT_EQ(Element("aCity", 0), "Cairo");
    // Here a combo box differs from a drop-down list: the choice lands in element 0 as a copy, and
    // the array's current element is still the 1 it began with.
    EXPECT_EQ(Current("aCity"), 1) << "the current element stays";
    EXPECT_TRUE(o->Modified());
    EXPECT_EQ(order_, std::vector<std::string> { "event 4 combo" });

    // Edited text goes into element 0, cut to what the array holds.
    o->SetModified(false);
    const uint8_t typed[] = "Lima";
    // The text comes as bytes and a count without a length byte in front; the null pointer means
    // that no filter applies.
    EXPECT_TRUE(appearance::SetComboFromText(typed, 4, *o, nullptr));
    EXPECT_EQ(Element("aCity", 0), "Lima");
    EXPECT_TRUE(o->Modified());
    o->SetModified(false);
    // The result tells whether element 0 changed, and the modified flag follows it.
    EXPECT_FALSE(appearance::SetComboFromText(typed, 4, *o, nullptr)) << "the same text changes nothing";
    EXPECT_FALSE(o->Modified());
    // The filter is a set of 256 bits in 32 bytes, one bit for each character code. The letter 'a'
    // is 97, so it is bit 1 of byte 12.
    uint8_t letters[32] = {};
    for (int ch = 'a'; ch <= 'z'; ++ch)
        letters[ch >> 3] |= uint8_t(1 << (ch & 7));
    // The set holds small letters only, so the capital "L" falls out along with the digits.
    const uint8_t mixed[] = "L1i2m3a";
    EXPECT_TRUE(appearance::SetComboFromText(mixed, 7, *o, letters));
    EXPECT_EQ(Element("aCity", 0), "ima") << "only the filter's characters are kept";
}

TEST_F(ArrayPopups, WhatIsTypedInAComboBoxIsElementZero)
{
    Load({ Active(25, "combo", "aCity") });
    SetTexts("aCity", kCities, 4);
    VFormObject_Control* o = Control("combo");
    LanguageValueRecord a = Var(kScopeProcess, "aCity");
    // Element 0 gets "Bonn" while the current element is "Cairo", so the text shown tells which of
    // the two the control reads.
    ASSERT_TRUE(appearance::CopyElementToZero(a, 3));
    uint8_t shown[256];
    o->DisplayText(shown, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(shown + 1), shown[0]), "Bonn") << "the edit text, not the current";
    o->SetModified(false);
    o->BeginEntry(0);
    // The keys replace the text that was there: the result is "Rome" and not "BonnRome".
    for (char k : std::string("Rome")) {
        TbEventRecord e {};
        e.what = kEventKeyDown;
        e.message = uint8_t(k);
        o->KeyPress(e);
    }
    // Ending the entry with `true` stores the text, and for a combo box the place to store it is
    // element 0.
    o->EndEntry(true);
    EXPECT_EQ(Element("aCity", 0), "Rome");
    EXPECT_EQ(Element("aCity", 4), "Cairo") << "the elements stay";
    EXPECT_EQ(Current("aCity"), 4);
    EXPECT_TRUE(o->Modified());
}

// A pop-up or list that had the focus keeps its array when the focus moves on: the
// text it shows is no value to store (the array turned into that text, and the next
// choice read as none).
TEST_F(ArrayPopups, LeavingAPopUpKeepsItsArrayAndItsChoice)
{
    // The combo box, subtype 25, is left out because its entry does store a text.
    for (const uint8_t subtype : { uint8_t(5), uint8_t(21), uint8_t(26) }) {
        SCOPED_TRACE(int(subtype));
        Load({ Active(subtype, "pop", "aCity") });
        SetTexts("aCity", kCities, 3);
        VFormObject_Control* o = Control("pop");
        o->BeginEntry(0);
        // The array is replaced between the two calls, so an EndEntry that wrote back what it saw
        // at the start would bring 3 back or lose the array.
        SetTexts("aCity", kCities, 4); // the program chose another element meanwhile
        o->EndEntry(true);
        EXPECT_EQ(Var(kScopeProcess, "aCity").type, kLvTextArray);
        EXPECT_EQ(Current("aCity"), 4);
        EXPECT_EQ(Element("aCity", 5), "Dakar");
    }
}

TEST_F(ArrayPopups, ElementZeroOfStringAndNumberArrays)
{
    Load({ Active(25, "names", "aShort"), Active(25, "numbers", "aNumber") });
    LanguageValueRecord shortNames;
    // Two strings of at most 5 characters; the cut to "abcde" below comes from that length.
    ASSERT_TRUE(DeclareArray(shortNames, kLvAlpha, 2, true, 5, true));
    LanguageValueRecord ab = MakeAlpha(PString("ab"));
    ASSERT_TRUE(SetArrayElementAt(shortNames, 2, 0, ab));
    ASSERT_TRUE(SetVariable(kScopeProcess, shortNames, PString("aShort"), 0));
    LanguageValueRecord numbers;
    ASSERT_TRUE(DeclareArray(numbers, kLvLong, 3, true, 0, true));
    LanguageValueRecord n = MakeLong(77);
    ASSERT_TRUE(SetArrayElementAt(numbers, 3, 0, n));
    ASSERT_TRUE(SetVariable(kScopeProcess, numbers, PString("aNumber"), 0));

    LanguageValueRecord s = Var(kScopeProcess, "aShort");
    ASSERT_TRUE(appearance::CopyElementToZero(s, 2));
    EXPECT_EQ(Element("aShort", 0), "ab");
    EXPECT_FALSE(appearance::CopyElementToZero(s, 3)) << "no element 3";
    const uint8_t longer[] = "abcdefgh";
    EXPECT_TRUE(appearance::SetComboFromText(longer, 8, *Control("names"), nullptr));
    EXPECT_EQ(Element("aShort", 0), "abcde") << "a string is cut to its declared length";
    const uint8_t digits[] = "42";
    // The text is turned into the array's own type, a long, and reads back as "42".
    EXPECT_TRUE(appearance::SetComboFromText(digits, 2, *Control("numbers"), nullptr));
    EXPECT_EQ(Element("aNumber", 0), "42");
    LanguageValueRecord v = Var(kScopeProcess, "aNumber");
    // Overwrites the 42 just stored, so the 77 read next can only come from element 3.
    ASSERT_TRUE(appearance::CopyElementToZero(v, 3));
    EXPECT_EQ(Element("aNumber", 0), "77");
}

TEST_F(ArrayPopups, KeysOnAClosedPopUpMoveTheCurrentElementOrTypeAhead)
{
    Load({ Active(26, "menu", "aCity") });
    SetTexts("aCity", kCities, 1);
    VFormObject_Control* o = Control("menu");
    struct Case {
        uint8_t key;
        uint32_t when;
        int32_t current;
        bool handled;
    };
    // Each case starts where the one before ended. The times decide what is typed: 'z' comes 100
    // ticks after 'c' and stands alone, 'b' starts over as well, and 'o' only 10 ticks later makes
    // "bo", which is "Bonn".
    const Case cases[] = {
        { 31, 0, 3, true },    // down, past the separator
        { 29, 0, 4, true },    // right
        { 28, 0, 3, true },    // left
        { 30, 0, 1, true },    // up, past the separator
        { 30, 0, 1, true },    // up at the first stays
        { 8, 0, 1, true },     // backspace does nothing
        { 'c', 1000, 4, true }, // type-ahead
        { 'z', 1100, 4, true }, // nothing sorts after "z": unchanged
        { 'b', 1200, 1, true }, // more than 45 ticks later: "b" alone
        { 'o', 1210, 3, true }, // "bo"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, char(c.key)));
        TbEventRecord e {};
        e.what = kEventKeyDown;
        e.message = c.key;
        e.when = c.when;
        // A key counts as handled even when it changes nothing, such as the backspace or the up
        // arrow on the first element.
        EXPECT_EQ(appearance::PopUpKey(*o, e), c.handled);
        EXPECT_EQ(Current("aCity"), c.current);
    }
    // The control object hands its keys over.
    TbEventRecord down {};
    down.what = kEventKeyDown;
    down.message = 31;
    o->KeyPress(down);
    // The last case left element 3 current, so one step down gives 4.
    EXPECT_EQ(Current("aCity"), 4);
}

} // namespace
