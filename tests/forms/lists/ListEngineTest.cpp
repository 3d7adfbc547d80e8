// The list engine at work on lists drawn into an offscreen port: set-up and line
// heights, visible lines, scrolling to the selection, keys and clicks, in-place editing,
// drawing (recorded through the port's drawing routines), sorting and pop-up lists.
#include "forms/lists/ListEngine.h"
#include "forms/windows/IconCaches.h"

#include "tests/forms/fixtures/MemoryResources.h"
#include "tests/forms/lists/ListFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/toolbox/PortTestSupport.h"

#include "framework/text/TextCompare.h"
#include "toolbox/DialogItems.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/System.h"
#include "toolbox/TextEditStyled.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"
#include "toolbox/Controls.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using listtest::P;
using listtest::Text;

// What the port's drawing routines were asked to draw.
struct Drawn {
    // The pen is where the text starts, taken before the text is drawn, so tests can compare its h
    // with the expected left edge.
    std::string text;
    TbPoint pen;
};
struct Stroke {
    TbPoint from, to;
};
// The recorders are plain functions without a context argument, so what they see goes to globals.
// SetUp clears the texts and strokes for each test; gPictures is cleared by the test that uses it.
std::vector<Drawn> gTexts;
std::vector<Stroke> gStrokes;
// Filled in SetUp and called by both recorders, so it must be set before a port is given the
// recording routines.
TbDrawingRoutines gStandard;

void RecordText(const char* text, int16_t count)
{
    // The pen is read before the standard routine runs, since drawing text moves it. The text is
    // copied by count, because the drawing call passes a length and not a terminated string.
    gTexts.push_back({ std::string(text, size_t(count)), TbPortCurrent()->penLocation });
    gStandard.text(text, count);
}

void RecordLine(TbPoint to)
{
    // The pen location is the start of the stroke only until the standard routine has drawn the
    // line, so it is recorded first.
    gStrokes.push_back({ TbPortCurrent()->penLocation, to });
    gStandard.line(to);
}

std::vector<TbRect> gPictures;
// Only the destination is kept and nothing is drawn, so the test pictures need no drawing data of
// their own.
void RecordPicture(Handle, const TbRect& dest) { gPictures.push_back(dest); }

// The caller gives the tick count, so a test decides whether two clicks are near enough in time to
// be a double click, without waiting.
TbEventRecord Click(TbPoint at, uint32_t when, uint16_t modifiers = 0)
{
    return TbEventRecord { kEventMouseDown, 0, when, at, modifiers };
}

TbEventRecord Key(uint8_t c, uint32_t when = 0, uint16_t modifiers = 0)
{
    return TbEventRecord { kEventKeyDown, c, when, TbPoint { 0, 0 }, modifiers };
}

// Lists are drawn into an offscreen port. A test builds a list, calls Place to lay it out, then
// Record when it wants the drawing calls listed, and last DrawList or an event routine. Without
// Record the port draws as usual and tests look at its pixels.
class ListEngine : public listtest::ListFixture {
protected:
    void SetUp() override
    {
        // The comparison's tables are loaded once for the run, before the count starts.
        CompareObjectNames(P("a").s, P("b").s);
        // Purged before the base SetUp and again before the base TearDown, so that the icon cache
        // is treated the same way at both ends of a test.
        PurgeIconCache(0);
        ListFixture::SetUp();
        // Fetched before the test port is opened, so that TearDown can make the earlier port
        // current again.
        TbPortGetCurrent(&savedPort_);
        ASSERT_EQ(TbPortOpenSized(&port_, 400, 600), noErr);
        TbDrawingRoutinesDefault(&gStandard);
        // Starts as a copy of the standard routines, with text and line replaced, so all other
        // drawing stays as it was. It is not in use until Record.
        routines_ = gStandard;
        routines_.text = RecordText;
        routines_.line = RecordLine;
        gTexts.clear();
        gStrokes.clear();
        // The characters typed so far are kept outside the lists, so they would otherwise run on
        // from one test into the next.
        ResetListTypeAhead();
    }
    void TearDown() override
    {
        // Open editors are cancelled while the port they were made in is still open.
        for (ListContext& list : lists_)
            CancelListItemEdit(&list);
        PurgeIconCache(0);
        TbPortClose(&port_);
        TbPortSetCurrent(savedPort_);
        ListFixture::TearDown();
    }

    // Called after Place, so that only the drawing asked for by the test is listed. Setting
    // port_.routines to nullptr ends the recording.
    void Record() { port_.routines = &routines_; }

    // A list of `texts` (or n lines "Item 01"...), set up showing `visible` whole lines.
    ListContext* Flat(const std::vector<std::string>& texts, int16_t visible = 10)
    {
        ListContext* list = NewList();
        for (const std::string& t : texts)
            Add(list, t);
        Place(list, visible);
        return list;
    }
    ListContext* Numbered(int n, int16_t visible = 10)
    {
        std::vector<std::string> texts;
        for (int i = 1; i <= n; ++i) {
            char name[16];
            // Two digits keep name order and line order the same up to 99. The longest name used,
            // "Item 100", fits the buffer with room to spare.
            std::snprintf(name, sizeof name, "Item %02d", i);
            texts.push_back(name);
        }
        return Flat(texts, visible);
    }
    // Set-up runs twice because the height of the bounds depends on the line height, which the
    // first run finds. With lines of 16 pixels and 10 visible, bottom becomes 12 + 160 = 172: the
    // lines plus two pixels. The second run then counts the visible lines from the real bounds.
    void Place(ListContext* list, int16_t visible)
    {
        list->active = 1;
        list->boundsRect = TbRect { 10, 10, 12, 210 };
        SetupList(list, 0, nullptr, nullptr, 0, nullptr);
        list->boundsRect.bottom = int16_t(12 + visible * list->lineHeight);
        SetupList(list, 0, nullptr, nullptr, 0, nullptr);
    }
    // The middle of a line (shown or not), a little right of the text's start.
    static TbPoint PointOf(ListContext* list, int16_t line)
    {
        return TbPoint { int16_t(list->linesRect.top + list->lineHeight * (line - list->scrollOffset - 1)
                             + list->lineHeight / 2),
            int16_t(list->linesRect.left + 40) };
    }
    // Puts the state that matters into one string, so a table row can state it whole. Marked lines
    // appear only while multiActive is set, and the item hit only when it is not 0.
    static std::string State(ListContext* list, int16_t hit = 0)
    {
        std::string s = "sel=" + std::to_string(list->selectedLine);
        if (list->multiActive) {
            s += " marked=";
            for (int16_t l = 1; l <= list->lineCount; ++l)
                if (IsLineSelected(l, list))
                    s += std::to_string(l) + ",";
        }
        s += " changed=" + std::to_string(list->selectionChanged);
        if (hit)
            s += " hit=" + std::to_string(hit);
        if (list->editor)
            s += " editing";
        return s;
    }

    TbPort port_;
    TbPort* savedPort_ = nullptr;
    // The port keeps a pointer to this after Record, so it has to live as long as the port does.
    TbDrawingRoutines routines_;
};

// ---- Lines and set-up

TEST_F(ListEngine, CollapsingTakesTheSubtreeAndExpandingShowsOneLevel)
{
    ListContext* list = NewList();
    ListItemHandle a = Add(list, "A");
    ListItemHandle a1 = AddBelow(list, a, "A1");
    AddBelow(list, a1, "A1a");
    Add(list, "B");
    // Both levels are opened before the list is laid out. As A1 is open here, a collapse of A that
    // left A1 alone would bring A1a back at the second toggle.
    SetItemExpanded(a, list, true);
    SetItemExpanded(a1, list, true);
    Place(list, 10);
    EXPECT_EQ(Lines(list), (std::vector<std::string> { "A/0", "A1/1", "A1a/2", "B/0" }));
    list->selectedLine = 1;
    ToggleSelectedExpanded(list, nullptr);
    EXPECT_TRUE(list->userCollapsed);
    EXPECT_EQ(Lines(list), (std::vector<std::string> { "A/0", "B/0" })) << "a collapsed item's descendants get no lines";
    ToggleSelectedExpanded(list, nullptr);
    EXPECT_TRUE(list->userExpanded);
    EXPECT_EQ(Lines(list), (std::vector<std::string> { "A/0", "A1/1", "B/0" })) << "the subtree was collapsed too";
}

TEST_F(ListEngine, PopUpListsShowEverySublist)
{
    ListContext* list = NewList();
    ListItemHandle a = Add(list, "A");
    AddBelow(list, a, "A1");
    Add(list, "B");
    // A is never expanded, so A1 can get its line only through the kind of the list.
    list->kind = kListPopUp;
    EXPECT_EQ(Lines(list), (std::vector<std::string> { "A/0", "A1/1", "B/0" }));
}

TEST_F(ListEngine, AHiddenLastRootItemGivesWayToItsLinkedList)
{
    ListContext* owner = NewRecordList(true);
    Add(owner, "O1");
    Add(owner, "O2");
    ListContext* host = NewList();
    Add(host, "H1");
    ListItemHandle hidden = Add(host, "hidden");
    (**hidden).hidden = 1;
    // The hidden item gets no line, and the linked items stand in its place at level 0, not one
    // level deeper.
    ASSERT_TRUE(LinkList(owner, host));
    EXPECT_EQ(Lines(host), (std::vector<std::string> { "H1/0", "O1/0", "O2/0" }));
    // The link is undone before the owner is disposed of, so that the host no longer refers to the
    // owner's items.
    UnlinkList(host);
    DisposeList(owner);
    FreeListRecord(owner);
}

TEST_F(ListEngine, AMinimumLineHeightCentresTheTextInTheTallerLine)
{
    ListContext* list = Numbered(3);
    const int16_t natural = list->lineHeight, descent = list->descent, leading = list->leading;
    ASSERT_EQ(natural, list->ascent + descent + leading);
    // The five extra pixels are split with whole-number division: 5 / 2 = 2 go to the descent and
    // the other 3 to the leading. The ascent stays, so the three still add up to the line height.
    list->minLineHeight = int16_t(natural + 5);
    SetupList(list, 0, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(list->lineHeight, natural + 5);
    EXPECT_EQ(list->descent, descent + 2);
    EXPECT_EQ(list->leading, leading + 3);
    list->minLineHeight = int16_t(natural - 1);
    SetupList(list, 0, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(list->lineHeight, natural) << "a smaller minimum changes nothing";
}

TEST_F(ListEngine, CentredSelectionNearTheMiddleAndNearTheEnd)
{
    struct Case {
        int16_t selected, firstShown;
    } const cases[] = { { 50, 46 }, { 98, 91 }, { 4, 1 } };
    for (const Case& c : cases) {
        ListContext* list = Numbered(100);
        ASSERT_EQ(list->visibleLines, 10);
        list->selectedLine = c.selected;
        list->centreSelection = 1;
        SetupList(list, 0, nullptr, nullptr, 0, nullptr);
        EXPECT_EQ(list->scrollOffset + 1, c.firstShown) << c.selected;
        // The request holds for one set-up only and is cleared by it, so a later set-up does not
        // move the view again.
        EXPECT_EQ(list->centreSelection, 0);
    }
}

TEST_F(ListEngine, ScrollingToTheSelectionMakesItTheFirstOrLastWholeLine)
{
    ListContext* list = Numbered(40);
    list->selectedLine = 25;
    EXPECT_FALSE(ScrollToSelection(list, false));
    EXPECT_EQ(list->scrollOffset, 15);
    EXPECT_TRUE(ScrollToSelection(list, false)) << "nothing moves the second time";
    list->selectedLine = 3;
    ScrollToSelection(list, false);
    EXPECT_EQ(list->scrollOffset, 2);
    TbRect rect {};
    TbPoint text {};
    ASSERT_TRUE(GetListLineRect(list, 3, &rect, &text));
    EXPECT_EQ(rect.top, list->linesRect.top);
    // The text point is the baseline: leading first, then ascent, below the top of the line. For a
    // line that does not exist the call fails and clears the point.
    EXPECT_EQ(text.v, rect.top + list->leading + list->ascent);
    EXPECT_EQ(text.h, list->linesRect.left + 2);
    EXPECT_FALSE(GetListLineRect(list, 41, &rect, &text));
    EXPECT_EQ(text.h, 0);
}

// ---- Keys and clicks

TEST_F(ListEngine, KeysAndClicks)
{
    // A case builds its list, lets prepare change it, runs act, and compares the string from
    // State. An empty texts means the twenty numbered lines.
    struct Case {
        const char* name;
        std::vector<std::string> texts; // empty: 20 numbered lines
        std::function<void(ListContext*)> prepare;
        std::function<int16_t(ListContext*)> act; // answers the item hit
        std::string expected;
    };
    auto key = [](uint8_t c, uint32_t when = 0) {
        // Captured by value, because the returned function runs after key has returned and its
        // parameters are gone. The changed result is dropped here; State reads the list's own
        // selectionChanged.
        return [=](ListContext* l) {
            bool changed = false;
            ListKey(l, Key(c, when), &changed);
            return int16_t(0);
        };
    };
    auto none = [](ListContext* l) { l->selectedLine = 0; };
    auto keep = [](ListContext*) {};
    const std::vector<std::string> words { "apple", "berry", "bert", "eel" };
    // The expected line follows from ten visible lines: page down moves 10 - 1 = 9 lines, from 1
    // to 10, so one line of the old view stays visible.
    const Case cases[] = {
        { "up with no selection selects the last line", {}, none, key(30), "sel=20 changed=1" },
        { "down with no selection selects line 1", {}, none, key(31), "sel=1 changed=1" },
        { "up at line 1 stays", {}, keep, key(30), "sel=1 changed=0" },
        { "page down moves a view less one line", {}, keep, key(12), "sel=10 changed=1" },
        { "end selects the last line", {}, keep, key(4), "sel=20 changed=1" },
        { "typed 46 ticks apart: the second alone", words, none,
            [](ListContext* l) {
                bool c = false;
                ListKey(l, Key('b', 100), &c);
                ListKey(l, Key('e', 146), &c);
                return int16_t(0);
            },
            "sel=4 changed=1" },
        { "typed 45 ticks apart: both", words, none,
            [](ListContext* l) {
                // At 45 ticks the two letters still belong together. "be" finds "berry", which the
                // b had selected already, so the second key reports no change.
                bool c = false;
                ListKey(l, Key('b', 100), &c);
                ListKey(l, Key('e', 145), &c);
                return int16_t(0);
            },
            "sel=2 changed=0" },
        { "the 11th character of a burst is dropped", { "aaaaaaaaaa", "aaaaaaaaaaz", "b" }, none,
            [](ListContext* l) {
                bool c = false;
                for (uint32_t i = 0; i < 10; ++i)
                    ListKey(l, Key('a', 10 + i), &c);
                ListKey(l, Key('z', 20), &c);
                return int16_t(0);
            },
            "sel=1 changed=0" },
        { "shift-click from line 3 to line 7", {}, [](ListContext* l) { l->multiAllowed = 1; },
            [](ListContext* l) {
                int16_t hit = 0;
                ListClick(l, Click(PointOf(l, 3), 100), &hit);
                ListClick(l, Click(PointOf(l, 7), 200, kModifierShift), &hit);
                return int16_t(0);
            },
            "sel=7 marked=3,4,5,6,7, changed=1" },
        { "a click below the last line clears the selection", { "a", "b", "c" }, keep,
            [](ListContext* l) {
                int16_t hit = 0;
                ListClick(l, Click(PointOf(l, 6), 100), &hit);
                return int16_t(0);
            },
            "sel=0 changed=1" },
        { "a double click in a dialog on a plain item that enables ok presses ok", { "a", "b" },
            [](ListContext* l) {
                l->inDialog = 1;
                (**ItemAtLine(l, 2)).enablesOk = 1;
            },
            [](ListContext* l) {
                int16_t hit = 0;
                ListClick(l, Click(PointOf(l, 2), 100), &hit);
                ListClick(l, Click(PointOf(l, 2), 110), &hit);
                return hit;
            },
            "sel=2 changed=0 hit=1" },
        { "two clicks further apart than a double click are two single clicks", { "a", "b" },
            [](ListContext* l) {
                l->inDialog = 1;
                (**ItemAtLine(l, 2)).enablesOk = 1;
            },
            [](ListContext* l) {
                // One tick more than the double-click time is enough to make the second click a
                // single one, so hit stays 0 and ok is not pressed.
                int16_t hit = 0;
                ListClick(l, Click(PointOf(l, 2), 100), &hit);
                ListClick(l, Click(PointOf(l, 2), 100 + TbDoubleClickTime() + 1), &hit);
                return hit;
            },
            "sel=2 changed=1" },
        { "a double click with dblClickEdits edits the item", { "a", "b" },
            [](ListContext* l) {
                l->editAllowed = 1;
                l->dblClickEdits = 1;
                (**ItemAtLine(l, 2)).editable = 1;
            },
            [](ListContext* l) {
                // With dblClickEdits the same kind of double click opens the editor and answers no
                // item.
                int16_t hit = 0;
                ListClick(l, Click(PointOf(l, 2), 100), &hit);
                ListClick(l, Click(PointOf(l, 2), 105), &hit);
                return hit;
            },
            "sel=2 changed=0 editing" },
        { "an inactive list refuses keys", {}, [](ListContext* l) { l->active = 0; }, key(31), "sel=1 changed=0" },
    };
    for (const Case& c : cases) {
        // Cases reuse small tick values, so letters left from the case before could otherwise join
        // the next one's.
        ResetListTypeAhead();
        ListContext* list = c.texts.empty() ? Numbered(20) : Flat(c.texts);
        c.prepare(list);
        const int16_t hit = c.act(list);
        EXPECT_EQ(State(list, hit), c.expected) << c.name;
    }
}

TEST_F(ListEngine, ASlowSecondClickArmsEditingThatTheIdleRoutineStarts)
{
    ListContext* list = Flat({ "a", "b" });
    list->editAllowed = 1;
    (**ItemAtLine(list, 1)).editable = 1;
    int16_t hit = 0;
    ListClick(list, Click(PointOf(list, 1), 100), &hit);
    // Too late for a double click, but on the line already selected, so it only marks the edit as
    // pending. The editor opens later, from ListIdle.
    ListClick(list, Click(PointOf(list, 1), 100 + TbDoubleClickTime() + 5), &hit);
    EXPECT_TRUE(list->editPending);
    // The start of the wait is set back past the double-click time, so that ListIdle finds it over
    // at once and the test need not wait.
    list->editPendingSince = TbTicksGet() - TbDoubleClickTime() - 1;
    EXPECT_TRUE(ListIdle(list));
    EXPECT_NE(list->editor, nullptr);
    bool changed = false;
    ListKey(list, Key(31), &changed);
    EXPECT_EQ(list->selectedLine, 1) << "arrows go to the editor while editing";
}

// ---- In-place editing

TEST_F(ListEngine, ReturnStoresTheEditAndEscapeDropsIt)
{
    ListContext* list = Numbered(5);
    list->selectedLine = 3;
    ASSERT_NE(BeginListItemEdit(list), nullptr);
    bool changed = false;
    // The first letter replaces the whole of "Item 03": the stored text is "New" alone, so editing
    // has to begin with all of the text selected.
    for (uint8_t c : std::string("New"))
        EXPECT_TRUE(ListKey(list, Key(c), &changed));
    EXPECT_TRUE(changed);
    EXPECT_TRUE(ListKey(list, Key(13), &changed));
    EXPECT_EQ(list->editor, nullptr);
    EXPECT_EQ(Text(ItemAtLine(list, 3)), "New");
    EXPECT_EQ(list->lastEditedLine, 3);

    list->selectedLine = 4;
    ASSERT_NE(BeginListItemEdit(list), nullptr);
    ListKey(list, Key('X'), &changed);
    EXPECT_TRUE(ListKey(list, Key(27), &changed));
    EXPECT_EQ(list->editor, nullptr);
    EXPECT_EQ(Text(ItemAtLine(list, 4)), "Item 04") << "27 leaves the text unchanged";
    EXPECT_EQ(list->lastEditedLine, 3);
}

TEST_F(ListEngine, AClickInTheEditBoxGrownByTwoGoesToTheEditor)
{
    ListContext* list = Numbered(8);
    list->selectedLine = 2;
    TbTextEdit* editor = BeginListItemEdit(list);
    ASSERT_NE(editor, nullptr);
    // Passes no address for the changed result, which ListKey has to accept.
    ListKey(list, Key('Z'), nullptr);
    const TbRect view = editor->viewRect;
    int16_t hit = 0;
    // One pixel to the right of the view rectangle: outside it, but inside the same rectangle
    // grown by two on each side.
    ListClick(list, Click(TbPoint { int16_t(view.top + 2), int16_t(view.right + 1) }, 100), &hit);
    EXPECT_EQ(list->editor, editor) << "still editing";
    EXPECT_EQ(list->selectedLine, 2);
    ListClick(list, Click(PointOf(list, 5), 300), &hit);
    EXPECT_EQ(list->editor, nullptr);
    EXPECT_EQ(Text(ItemAtLine(list, 2)), "Z") << "the text is stored first";
    EXPECT_EQ(list->selectedLine, 5) << "then the click is handled";
}

TEST_F(ListEngine, TheFilterRefusesCharactersOutsideItsSetWithABeep)
{
    ListContext* list = Numbered(3);
    uint8_t set[32] = {};
    for (int c = 'a'; c <= 'z'; ++c)
        set[c / 8] |= uint8_t(1 << (c % 8));
    list->selectedLine = 1;
    SetupList(list, 0, nullptr, nullptr, 1, set);
    EXPECT_TRUE(list->filterOn);
    ASSERT_NE(BeginListItemEdit(list), nullptr);
    const uint32_t beeps = TbBeepCount();
    bool changed = false;
    // A refused character still counts as handled, so the result is true while changed stays
    // false. A caller has to look at changed to know whether the text is different.
    EXPECT_TRUE(ListKey(list, Key('X'), &changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(TbBeepCount(), beeps + 1);
    EXPECT_EQ(TbBeepLastDuration(), 8);
    EXPECT_TRUE(ListKey(list, Key('x'), &changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(TbBeepCount(), beeps + 1);
    EndListItemEdit(list);
    EXPECT_EQ(Text(ItemAtLine(list, 1)), "x");
}

TEST_F(ListEngine, EditingNeedsASelectedLine)
{
    ListContext* list = Numbered(3);
    list->selectedLine = 0;
    EXPECT_EQ(BeginListItemEdit(list), nullptr);
    // With no editor open there is nothing to cancel and the answer is false, so the call can be
    // made at any time, as TearDown does for each list.
    EXPECT_FALSE(CancelListItemEdit(list));
}

// ---- Drawing

TEST_F(ListEngine, AnAnnotationIsDrawnRightAlignedTwoPixelsFromTheRight)
{
    ListContext* list = NewList();
    ListItemHandle item = Add(list, "Text");
    (**item).annotation = -18;
    ListItemHandle numbered = Add(list, "Other");
    (**numbered).annotation = 7;
    Place(list, 5);
    Record();
    DrawList(list);
    // The result points into gTexts, so it is good only until something more is drawn.
    auto find = [](const std::string& t) -> const Drawn* {
        for (const Drawn& d : gTexts)
            if (d.text == t)
                return &d;
        return nullptr;
    };
    // A negative annotation is drawn as the character with that code, so -18 gives character 18,
    // written \x12. A positive one is drawn as its number, so 7 gives the digit.
    for (const char* mark : { "\x12", "7" }) {
        const Drawn* d = find(mark);
        ASSERT_NE(d, nullptr) << int(mark[0]);
        // Right alignment is checked by adding the width of the mark to its starting pen, which
        // must end two pixels inside the lines rectangle.
        EXPECT_EQ(d->pen.h + TbTextMeasureBytes(mark, 0, 1), list->linesRect.right - 2);
    }
    EXPECT_EQ(find("Text")->pen.h, list->linesRect.left + 2);
}

TEST_F(ListEngine, AnItemThatDrawsItselfGetsOnlyItsRoutine)
{
    // Static, because the drawing routine is passed as a plain function and so cannot capture a
    // local. It is cleared since a static outlives one run of the test.
    static std::vector<int> seen;
    seen.clear();
    ListContext* list = NewList();
    Add(list, "plain");
    ListItemHandle own = AppendListItem(list, P("own").s, 9, 0, 0, [](ListDrawRecord* r) { seen.push_back(r->selected); },
        0, 0, 0, &list->firstItem, &list->lastItem);
    (**own).iconId = kListPictId + 1;
    Place(list, 5);
    list->selectedLine = 2;
    Record();
    DrawList(list);
    // One entry with value 1 shows two things: the routine ran once, and it was told that its line
    // is selected.
    ASSERT_EQ(seen, std::vector<int> { 1 });
    EXPECT_EQ(CurrentListItemNumber(), 9);
    for (const Drawn& d : gTexts)
        EXPECT_NE(d.text, "own");
}

TEST_F(ListEngine, PicturesDrawAtTheirOwnSizeAndAMissingOneLeavesTheText)
{
    formtest::MemoryResources store;
    testsupport::TempDir dir;
    const std::string path = (dir / "pictures.rsrc").string();
    TbResFileCreateByName(path);
    const int16_t file = TbResFileOpenByName(path);
    ASSERT_GT(file, 0);
    // Builds the least a picture needs here: a size word and the frame as top, left, bottom,
    // right. From a frame at 0, 0 the engine has to get the height and width it draws with.
    auto picture = [](int16_t height, int16_t width) {
        Handle h = TbHandleNewZeroed(12);
        const int16_t frame[5] = { 12, 0, 0, height, width };
        std::memcpy(*h, frame, sizeof frame);
        return h;
    };
    // The two pictures live in different places, 300 in the open resource file and 301 in the
    // memory store, and the two id bases in the cases below choose between them.
    TbResourceAdd(picture(12, 30), "PICT"_os, 300, nullptr);
    store.Put("PICT"_os, 301, picture(20, 8));
    // The picture drawer is set for the whole program and not for this port, so the old one is put
    // back at the end.
    const TbPictureDrawer saved = TbPictureDrawerSet(RecordPicture);
    struct Case {
        int32_t id;
        int16_t height, width; // 0: missing
    } const cases[] = { { kListPictId + 300, 12, 30 }, { kListOwnPictId + 301, 20, 8 }, { kListPictId + 302, 0, 0 },
        { 0x30005, 0, 0 } };
    for (const Case& c : cases) {
        ListContext* list = NewList();
        ListItemHandle item = Add(list, "pictured");
        (**item).iconId = c.id;
        Place(list, 3);
        // Cleared for each list, so that the sizes and first entries checked below belong to this
        // case alone.
        gPictures.clear();
        gTexts.clear();
        Record();
        DrawList(list);
        port_.routines = nullptr;
        const int16_t base = int16_t(list->linesRect.left + 2);
        ASSERT_EQ(gTexts.size(), 1u);
        if (c.width == 0) {
            EXPECT_TRUE(gPictures.empty()) << std::hex << c.id;
            EXPECT_EQ(gTexts[0].pen.h, base) << "the text where it would be without an icon";
            continue;
        }
        ASSERT_EQ(gPictures.size(), 1u) << std::hex << c.id;
        const TbRect at = gPictures[0];
        EXPECT_EQ(at.left, base);
        EXPECT_EQ(at.right - at.left, c.width);
        EXPECT_EQ(at.bottom - at.top, c.height);
        EXPECT_EQ(at.top, list->linesRect.top + (list->lineHeight - c.height) / 2) << "centred in the line";
        // The text starts four pixels after the picture: at base + 34 for the one 30 pixels wide.
        // A missing picture takes no room at all.
        EXPECT_EQ(gTexts[0].pen.h, base + c.width + 4);
    }
    TbPictureDrawerSet(saved);
    TbResFileClose(file);
}

TEST_F(ListEngine, TreeLinesEndAtTheLastChildsMiddle)
{
    ListContext* list = NewList();
    ListItemHandle a = Add(list, "A");
    AddBelow(list, a, "A1");
    AddBelow(list, a, "A2");
    Add(list, "B");
    SetItemExpanded(a, list, true);
    Place(list, 6);
    ASSERT_TRUE(list->hasHierarchy);
    Record();
    DrawList(list);
    const int16_t lh = list->lineHeight, tw = list->triangleWidth;
    auto lineTop = [&](int16_t line) { return int16_t(list->linesRect.top + lh * (line - 1)); };
    // Finds a stroke by its column and its starting height, because strokes of several lines share
    // a column.
    auto vertical = [&](int16_t x, int16_t from) -> const Stroke* {
        for (const Stroke& s : gStrokes)
            if (s.from.h == x && s.to.h == x && s.from.v == from)
                return &s;
        return nullptr;
    };
    // Each level moves the column right by triangleWidth, so the children's column is the root's,
    // left + 4 + 5, plus one width.
    const int16_t childX = int16_t(list->linesRect.left + tw + 4 + 5);
    const Stroke* first = vertical(childX, lineTop(2));
    const Stroke* last = vertical(childX, lineTop(3));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(first->to.v, lineTop(3)) << "down to the next sibling";
    EXPECT_EQ(last->to.v, (lineTop(3) + lineTop(4)) / 2) << "the last child's stroke ends at its middle";
    const Stroke* root = vertical(int16_t(list->linesRect.left + 4 + 5), lineTop(1));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->to.v, lineTop(4)) << "A's stroke reaches B's line";
}

TEST_F(ListEngine, TheDotPatternFollowsTheScrollPosition)
{
    ListContext* list = Numbered(30);
    list->lineHeight = 15;
    struct Case {
        int16_t offset;
        // The dots must stay in step when the list scrolls by an odd number of pixels. 1 line of
        // 15 pixels is odd and swaps the two row patterns; 2 lines make 30, which is even, and
        // leave them as at offset 0.
        uint32_t pattern;
    } const cases[] = { { 1, 0xAA55AA55u }, { 2, 0x55AA55AAu }, { 0, 0x55AA55AAu } };
    for (const Case& c : cases) {
        list->scrollOffset = c.offset;
        EXPECT_EQ(TreeLinePattern(list), c.pattern) << c.offset;
    }
    // Lines of 16 pixels scroll by an even distance at any offset, so offset 1 gives the pattern
    // of offset 0.
    list->lineHeight = 16;
    list->scrollOffset = 1;
    EXPECT_EQ(TreeLinePattern(list), 0x55AA55AAu) << "an even line height never changes parity";
}

TEST_F(ListEngine, SelectionIsPaintedAndTheRestIsErased)
{
    ListContext* list = Numbered(5);
    list->selectedLine = 2;
    DrawList(list);
    TbRect area {};
    ASSERT_TRUE(GetListLineTextRect(list, 2, &area));
    // The pixel is taken three in from the right edge, well away from the short text, so it shows
    // the background of the line and not a letter.
    const uint32_t selected = porttest::PortPixel(port_, area.right - 3, (area.top + area.bottom) / 2);
    EXPECT_NE(selected, 0xFFFFFFu);
    TbRect other {};
    GetListLineTextRect(list, 4, &other);
    EXPECT_EQ(porttest::PortPixel(port_, other.right - 3, (other.top + other.bottom) / 2), 0xFFFFFFu);
    // The last argument and not selectedLine decides how the line is painted: 2 is still the
    // selected line, yet it is drawn plain.
    DrawListLine(list, 2, false);
    EXPECT_EQ(porttest::PortPixel(port_, area.right - 3, (area.top + area.bottom) / 2), 0xFFFFFFu);
}

// ---- Sorting

TEST_F(ListEngine, SortingKeepsTheSelectedItemSelectedAndInView)
{
    std::vector<std::string> texts { "a", "zz" };
    for (int i = 1; i <= 38; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "m%02d", i);
        texts.push_back(name);
    }
    ListContext* list = Flat(texts);
    list->selectedLine = 2;
    SortList(list, true);
    EXPECT_EQ(list->selectedLine, 40);
    EXPECT_EQ(Text(ItemAtLine(list, 40)), "zz");
    EXPECT_LT(list->scrollOffset, 40);
    EXPECT_LE(40, list->scrollOffset + list->visibleLines);
    // The list's end pointer has to be set anew by the sort, or items added later would follow the
    // wrong item.
    EXPECT_EQ(Text(list->lastItem), "zz");
    SortList(list, false);
    EXPECT_EQ(list->selectedLine, 1);
    EXPECT_EQ(Text(ItemAtLine(list, 40)), "a");
}

TEST_F(ListEngine, TheStableSortKeepsEqualTextsInOrderBothWays)
{
    ListContext* list = NewList();
    Add(list, "b", 1);
    Add(list, "a", 2);
    ListItemHandle b2 = Add(list, "B", 3);
    ListItemHandle below = AddBelow(list, b2, "y", 4);
    AddBelow(list, b2, "x", 5);
    (void)below;
    // Reads the order by following the item links: the top level first, then the children of the
    // item numbered 3.
    auto numbers = [&] {
        std::vector<int> out;
        for (ListItemHandle h = list->firstItem; h; h = (**h).next)
            out.push_back((**h).number);
        for (ListItemHandle h = (**b2).sublist; h; h = (**h).next)
            out.push_back((**h).number);
        return out;
    };
    SortListStable(list, true);
    // Ascending gives a, b, B by number 2, 1, 3, then the children x, y as 5, 4. b and B compare
    // equal, so 1 stays before 3.
    EXPECT_EQ(numbers(), (std::vector<int> { 2, 1, 3, 5, 4 }));
    SortListStable(list, false);
    // Descending is not the reverse of the list: that would put 3 before 1. Equal texts keep their
    // order, and only the different ones change places.
    EXPECT_EQ(numbers(), (std::vector<int> { 1, 3, 2, 4, 5 }));
}

TEST_F(ListEngine, SortingAnEmptyListSelectsNothing)
{
    ListContext* list = NewList();
    list->selectedLine = 0;
    SortList(list, true);
    SortListStable(list, true);
    EXPECT_EQ(list->firstItem, nullptr);
    EXPECT_EQ(list->selectedLine, 0);
}

// ---- Pop-up lists

TEST_F(ListEngine, PopUpChoicesMapToLines)
{
    struct Case {
        const char* name;
        int16_t submenu, item; // submenu 0: the root menu; item 0: nothing chosen
        int16_t line;
    } const cases[] = {
        { "submenu 1, item 2", 1, 2, 4 },
        { "root item 3", 0, 3, 5 },
        { "root item 2", 0, 2, 2 },
        { "nothing chosen keeps the line", 0, 0, 3 },
        { "a submenu no item opens", 2, 1, 3 },
    };
    for (const Case& c : cases) {
        ListContext* list = NewList();
        Add(list, "One");
        ListItemHandle two = Add(list, "Two");
        AddBelow(list, two, "Two a");
        AddBelow(list, two, "Two b");
        Add(list, "Three");
        list->boundsRect = TbRect { 20, 20, 40, 150 };
        SetupPopUpList(list);
        // For a pop-up list the scrollBar field holds a mark that set-up is done and not a real
        // control, so it must not be used as one.
        EXPECT_EQ(list->scrollBar, kPopUpListSetUp);
        ASSERT_EQ(list->lineCount, 5);
        list->selectedLine = 3;
        // The menu choice is scripted beforehand, because tracking returns only once the menu has
        // an answer.
        if (c.submenu != 0)
            TbMenuPopUpScriptSubmenuItem(c.submenu, c.item);
        else
            TbMenuPopUpScriptItem(c.item);
        PopUpListTrack(list);
        EXPECT_EQ(list->selectedLine, c.line) << c.name;
        EXPECT_EQ((**two).annotation, 1) << "the submenu id";
    }
}

TEST_F(ListEngine, ASmallIconCharacterShowsTheShippedIconInTheBoxAndTheMenu)
{
    const int16_t file = TbResFileOpenByName((testsupport::ShareDir() / "Res7Q.RSR").string(), kTbResPermRead);
    ASSERT_NE(file, kTbResNoFile) << "Res7Q.RSR is shipped";
    ASSERT_NE(TbResourceGet("SICN"_os, kListSmallIcons), nullptr) << "'SICN' 256 is shipped";
    ListContext* list = NewList();
    list->fontNumber = kSmallIconFont;
    // Character 0xA5 is 165, and the icons count from 160, so this is icon 5. It is taken off the
    // front of the text, which leaves "Rest".
    Add(list, std::string("\xA5") + "Rest");
    list->boundsRect = TbRect { 20, 20, 40, 150 };
    SetupPopUpList(list);
    list->selectedLine = 1;
    Record();
    DrawPopUpBox(list);
    port_.routines = nullptr;
    ASSERT_EQ(gTexts.size(), 1u);
    EXPECT_EQ(gTexts[0].text, "Rest");
    // The box starts at 20, its content 3 pixels in, and the icon is 16 wide, so the text starts
    // at 39.
    EXPECT_EQ(gTexts[0].pen.h, 20 + 3 + 16) << "the text 16 pixels after the icon";
    // Icon 5's frame: its top row is set, its second row only at the ends.
    EXPECT_EQ(porttest::PortPixel(port_, 23 + 5, 21), 0u);
    EXPECT_EQ(porttest::PortPixel(port_, 23 + 5, 22), 0xFFFFFFu);
    EXPECT_EQ(porttest::PortPixel(port_, 23, 22), 0u);

    // The menu: the character becomes the item's small icon (39 stands for 160).
    Add(list, std::string("\xA0") + "Zero");
    Add(list, "Plain");
    std::vector<TbMenu*> submenus;
    TbMenu* menu = NewPopUpListMenu(list, &submenus);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->id, kPopUpListMenuId);
    // Icon 0 in a menu item means no icon, as "Plain" shows, so the character 160, which would
    // give 0, needs another number.
    struct Item {
        const char* text;
        uint8_t key, icon;
    } const items[] = { { "Rest", kTbMenuKeySmallIcon, 5 }, { "Zero", kTbMenuKeySmallIcon, 39 }, { "Plain", 0, 0 } };
    ASSERT_EQ(TbMenuItemCount(menu), 3);
    for (int16_t i = 1; i <= 3; ++i) {
        Str255 text;
        TbMenuItemGetText(menu, i, text);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), items[i - 1].text);
        EXPECT_EQ(TbMenuItemGetKey(menu, i), items[i - 1].key);
        EXPECT_EQ(TbMenuItemGetIcon(menu, i), items[i - 1].icon);
    }
    EXPECT_TRUE(submenus.empty());
    // The caller owns the menu made by NewPopUpListMenu and disposes of it.
    TbMenuDispose(menu);
    TbResFileClose(file);
}

// ---- Dialog lists

TEST_F(ListEngine, TheDialogRegistryKeepsToTwentyListsAndItemsOneToFifty)
{
    TbDialog dialog;
    ASSERT_TRUE(RegisterDialog(&dialog));
    EXPECT_FALSE(RegisterDialog(&dialog)) << "once";
    // Entries count from 1, so that 0 can mean that the dialog is not registered, as it does after
    // UnregisterDialog.
    EXPECT_EQ(FindDialogEntry(&dialog), 1);
    ListContext* first = NewList();
    EXPECT_FALSE(RegisterDialogList(&dialog, 0, first));
    EXPECT_FALSE(RegisterDialogList(&dialog, 51, first));
    for (int16_t n = 1; n <= 20; ++n)
        EXPECT_TRUE(RegisterDialogList(&dialog, n, NewList())) << n;
    // Item 30 is within 1 to 50 and not taken, so only the limit of twenty lists can refuse it.
    // first was turned down each time, so no dialog is found for it.
    EXPECT_FALSE(RegisterDialogList(&dialog, 30, first)) << "a 21st list";
    EXPECT_EQ(DialogOfList(first), nullptr);
    UnregisterDialog(&dialog);
    EXPECT_EQ(FindDialogEntry(&dialog), 0);
}

TEST_F(ListEngine, TheDialogFilterSetsUpItsListsAndMovesTheFocusWithTab)
{
    TbDialog dialog;
    // Four items, each 80 pixels high and 100 apart. Only 2 and 4 get lists, so the focus has to
    // skip items that have none.
    for (int16_t i = 0; i < 4; ++i)
        TbDialogItemAppend(&dialog, kTbItemUser, nullptr, TbRect { int16_t(10 + 100 * i), 10, int16_t(90 + 100 * i), 200 });
    ASSERT_TRUE(RegisterDialog(&dialog));
    ListContext* a = NewList();
    Add(a, "a1");
    ListContext* b = NewList();
    Add(b, "b1");
    Add(b, "b2");
    a->active = b->active = 1;
    ASSERT_TRUE(RegisterDialogList(&dialog, 2, a));
    ASSERT_TRUE(RegisterDialogList(&dialog, 4, b));
    int16_t hit = 0;
    // An empty event is enough to make the filter set up the registered lists. It reports no item
    // and leaves the event unhandled.
    EXPECT_FALSE(DialogListFilter(&dialog, TbEventRecord {}, &hit));
    EXPECT_EQ(hit, kNoDialogItem);
    EXPECT_TRUE(a->isSetUp && b->isSetUp);
    EXPECT_EQ(DialogListFocus(&dialog), 2) << "the first scrolling list";
    // With no line selected in b, the selection made when Tab brings the focus there can be seen.
    b->selectedLine = 0;
    EXPECT_TRUE(DialogListFilter(&dialog, Key(9), &hit));
    EXPECT_EQ(DialogListFocus(&dialog), 4);
    EXPECT_EQ(b->selectedLine, 1) << "the newly focused list gets line 1";
    EXPECT_TRUE(DialogListFilter(&dialog, Key(31), &hit));
    EXPECT_EQ(hit, 4);
    EXPECT_EQ(b->selectedLine, 2) << "keys go to the focused list";
    // From the last list Tab goes round to the first.
    EXPECT_TRUE(DialogListFilter(&dialog, Key(9), &hit));
    EXPECT_EQ(DialogListFocus(&dialog), 2);
    UnregisterDialog(&dialog);
}

TEST_F(ListEngine, TheIdentifierFilterRefusesOtherCharacters)
{
    struct Case {
        uint8_t c;
        bool refused;
    } const cases[] = { { 'a', false }, { 'Z', false }, { '7', false }, { 95, false }, { 13, false }, { 8, false },
        { '-', true }, { '.', true }, { 200, true } };
    for (const Case& c : cases) {
        const uint32_t beeps = TbBeepCount();
        // Starts at a value the filter would not write, to show that an accepted key leaves hit
        // alone and a refused one sets it to 0.
        int16_t hit = 5;
        EXPECT_EQ(IdentifierKeyFilter(nullptr, Key(c.c), &hit), c.refused) << int(c.c);
        EXPECT_EQ(TbBeepCount(), beeps + (c.refused ? 1 : 0));
        EXPECT_EQ(hit, c.refused ? 0 : 5);
    }
    EXPECT_FALSE(PassAllKeyFilter(nullptr, Key('-'), nullptr));
}

} // namespace

namespace {

// The same tests' lists in a real window, whose port is current instead of the offscreen one. A
// window is needed for scroll bars and buttons, which are controls that belong to it.
class ListInWindow : public ListEngine {
protected:
    void SetUp() override
    {
        ListEngine::SetUp();
        const uint8_t title[] = { 1, 'W' };
        window_ = TbWindowNew(TbRect { 40, 20, 400, 320 }, title, true, false, false, 0);
        ASSERT_NE(window_, nullptr);
        TbPortSetCurrent(&window_->port);
    }
    void TearDown() override
    {
        // Lists are disposed of before the window, because their scroll bars are controls in it.
        // The offscreen port is made current before the window goes, so the current port is never
        // one that no longer exists.
        for (ListContext& list : lists_)
            DisposeList(&list);
        TbPortSetCurrent(&port_);
        TbWindowDispose(window_);
        ListEngine::TearDown();
    }
    TbWindow* window_ = nullptr;
};

TEST_F(ListInWindow, TheScrollBarFollowsTheListAndPagesStopAtTheEnds)
{
    ListContext* list = NewList();
    for (int i = 0; i < 30; ++i)
        Add(list, "line");
    list->active = 1;
    list->boundsRect = TbRect { 10, 10, 12, 210 };
    // The first run finds the line height and, given no control, makes the scroll bar. The second
    // gets that bar passed in and fits it to the final height: 30 lines less 10 visible give a
    // maximum of 20.
    SetupList(list, 7, nullptr, window_, 0, nullptr);
    list->boundsRect.bottom = int16_t(12 + 10 * list->lineHeight);
    TbControl* bar = list->scrollBar;
    ASSERT_NE(bar, nullptr) << "set-up in a window makes the scroll bar";
    SetupList(list, 7, bar, window_, 0, nullptr);
    EXPECT_EQ(bar->refCon, 7);
    EXPECT_EQ(TbControlGetMaximum(bar), 20);
    EXPECT_EQ(bar->viewSize, 10);
    // The bar is 16 pixels wide and shares one with the frame, so the lines end at 210 - 1 - 15 =
    // 194.
    EXPECT_EQ(list->linesRect.right, 210 - 1 - (16 - 1)) << "the lines stop at the scroll bar";
    // The scroll action gets only a control and a part, so it finds the list to scroll through the
    // current one.
    SetCurrentList(list);
    // The steps build on each other. A page is 10 - 1 = 9 lines, so 0 goes to 9, and 19 would go
    // to 28 but stops at 20. A step that cannot move any further must draw nothing.
    struct Step {
        int16_t part;
        int16_t offset;
        bool drawn;
    } const steps[] = {
        { kTbPartPageDown, 9, true },
        { kTbPartDownArrow, 10, true },
        { kTbPartPageDown, 19, true },
        { kTbPartPageDown, 20, true },
        { kTbPartPageDown, 20, false },
        { kTbPartDownArrow, 20, false },
        { kTbPartUpArrow, 19, true },
        { kTbPartPageUp, 10, true },
        { kTbPartPageUp, 1, true },
        { kTbPartPageUp, 0, true },
        { kTbPartPageUp, 0, false },
    };
    // A redraw erases the lines: they are painted red before each step.
    ASSERT_NE(window_->port.surface, nullptr);
    // Arrows move the bits and draw only the line that comes into view (at the top or
    // the bottom).
    const TbPoint probes[] = { { int16_t(list->linesRect.bottom - 2), int16_t(list->linesRect.right - 3) },
        { int16_t(list->linesRect.top + 2), int16_t(list->linesRect.right - 3) } };
    for (const Step& s : steps) {
        TbForeColorSet(RGBColor { 0xFFFF, 0, 0 });
        TbRectPaint(list->linesRect);
        ListScrollAction(bar, s.part);
        EXPECT_EQ(list->scrollOffset, s.offset) << s.part;
        EXPECT_EQ(TbControlGetValue(bar), s.offset);
        bool drawn = false;
        // Two probes are needed, because an arrow draws only one new line, at the bottom going
        // down and at the top going up. One pixel that is no longer red is enough to count as
        // drawn.
        for (const TbPoint& probe : probes)
            drawn = drawn || porttest::PortPixel(window_->port, probe.h, probe.v) != 0xFF0000u;
        EXPECT_EQ(drawn, s.drawn) << s.part << " to " << s.offset;
    }
}

TEST_F(ListInWindow, ADialogListDrivesItsThreeButtons)
{
    const int16_t file = TbResFileOpenByName((testsupport::ShareDir() / "Res7Q.RSR").string(), kTbResPermRead);
    ASSERT_NE(file, kTbResNoFile) << "Res7Q.RSR is shipped";
    TbDialog dialog;
    dialog.window = window_;
    const uint8_t none[] = { 0 };
    // Made first, so that the buttons are items 1 to 3: ok, expand and the third, which enablesAux
    // governs. The list's own item then becomes number 4.
    for (int16_t i = 0; i < 3; ++i) {
        const TbRect r { int16_t(300 + 25 * i), 10, int16_t(320 + 25 * i), 100 };
        const int16_t n = TbDialogItemAppend(&dialog, kTbItemButton, nullptr, r);
        TbDialogItemAt(&dialog, n)->control = TbControlNew(window_, r, none, true, 0, 0, 1, kTbPushButton, 0);
    }
    TbDialogItemAppend(&dialog, kTbItemUser, nullptr, TbRect { 10, 10, 200, 200 });
    ASSERT_TRUE(RegisterDialog(&dialog));
    ListContext* list = NewList();
    ListItemHandle folder = Add(list, "folder");
    AddBelow(list, folder, "inside");
    ListItemHandle leaf = Add(list, "leaf");
    (**folder).enablesOk = 1;
    (**leaf).enablesAux = 1;
    list->active = 1;
    ASSERT_TRUE(RegisterDialogList(&dialog, 4, list));
    int16_t hit = 0;
    // The list is set up by the first event through the filter, and only then has lines to select.
    DialogListFilter(&dialog, TbEventRecord {}, &hit);
    ASSERT_TRUE(list->isSetUp);
    auto control = [&](int16_t n) { return TbDialogItemAt(&dialog, n)->control; };
    auto title = [&](int16_t n) {
        return std::string(reinterpret_cast<const char*>(control(n)->title + 1), control(n)->title[0]);
    };
    list->selectedLine = 1;
    UpdateListButtons(list, &dialog);
    EXPECT_EQ(control(1)->hilite, 0) << "ok: the item enables it";
    EXPECT_EQ(control(2)->hilite, 0) << "expand: the item has a sublist";
    EXPECT_EQ(title(2), "Expand");
    // 255 is the highlight of a disabled control and 0 that of an enabled one. The folder does not
    // set enablesAux, so the third button is dimmed.
    EXPECT_EQ(control(3)->hilite, 255);
    ToggleSelectedExpanded(list, &dialog);
    EXPECT_EQ(title(2), "Collapse");
    list->selectedLine = 3;
    UpdateListButtons(list, &dialog);
    EXPECT_EQ(control(1)->hilite, 255);
    EXPECT_EQ(control(2)->hilite, 255);
    EXPECT_EQ(control(3)->hilite, 0);
    // With ok disabled, a click that reaches the ok button's number reports no item.
    TbEventRecord click = Click(TbPoint { 0, 0 }, 0);
    click.what = kEventNull;
    hit = 1;
    DialogListFilter(&dialog, click, &hit);
    EXPECT_EQ(hit, kNoDialogItem);
    UnregisterDialog(&dialog);
    // The buttons are disposed of while the window still exists; TearDown disposes of it later.
    for (int16_t n = 1; n <= 3; ++n)
        TbControlDispose(control(n));
    TbResFileClose(file);
}

TEST_F(ListEngine, SortingAListLinkedIntoAnotherShowsTheNewOrderThereAndKeepsItsSelection)
{
    ListContext* owner = NewRecordList(true);
    Add(owner, "c");
    Add(owner, "a");
    Add(owner, "b");
    ListContext* host = NewList();
    Add(host, "top");
    Add(host, "shown");
    ASSERT_TRUE(LinkList(owner, host));
    // Here the last root item is not hidden, so the linked items appear as its children, at level
    // 1, once it is expanded.
    SetItemExpanded(host->lastItem, host, true);
    Place(host, 10);
    Place(owner, 10);
    ASSERT_EQ(Lines(host), (std::vector<std::string> { "top/0", "shown/0", "c/1", "a/1", "b/1" }));
    host->selectedLine = 3; // c
    owner->selectedLine = 2; // a
    SortList(owner, true);
    EXPECT_EQ(Lines(host), (std::vector<std::string> { "top/0", "shown/0", "a/1", "b/1", "c/1" }));
    EXPECT_EQ(Text(GetSelectedListItem(host)), "c");
    EXPECT_EQ(Text(GetSelectedListItem(owner)), "a");
    UnlinkList(host);
    DisposeList(owner);
    FreeListRecord(owner);
}

} // namespace

namespace {

TEST_F(ListEngine, AClickInTheIndentColumnOfItsLevelTogglesATreeLineItem)
{
    ListContext* list = NewList();
    ListItemHandle a = Add(list, "A");
    AddBelow(list, a, "A1");
    Add(list, "B");
    Place(list, 6);
    ASSERT_TRUE(list->hasHierarchy);
    ASSERT_EQ(list->lineCount, 2);
    int16_t hit = 0;
    // One pixel into the lines, in the indent column of a level 0 item, where PointOf would be on
    // the text.
    const TbPoint onColumn { PointOf(list, 1).v, int16_t(list->linesRect.left + 1) };
    ListClick(list, Click(onColumn, 100), &hit);
    EXPECT_TRUE(list->userExpanded);
    EXPECT_EQ(Lines(list), (std::vector<std::string> { "A/0", "A1/1", "B/0" }));
    ListClick(list, Click(PointOf(list, 3), 200), &hit);
    EXPECT_EQ(list->selectedLine, 3) << "a click on the text only selects";
    EXPECT_EQ(list->lineCount, 3);
}

TEST_F(ListEngine, SelectingByTextOrDataOpensThePathAndScrolls)
{
    ListContext* list = NewList();
    for (int i = 0; i < 12; ++i)
        Add(list, "filler", 1, i);
    ListItemHandle group = Add(list, "group", 1, 100);
    AddBelow(list, group, "Deep", 2, 200);
    Place(list, 5);
    struct Case {
        const char* name;
        std::function<bool()> select;
        bool found;
        std::string selected;
    } const cases[] = {
        { "by text, names compared without case", [&] { return SelectListItemByText(list, P("deep").s, false); }, true,
            "Deep" },
        { "by data and number", [&] { return SelectListItemByData(list, 100, 1, nullptr, false); }, true, "group" },
        { "by data, the item given first but another number", [&] {
             // The item given first is a filler with number 1, which does not match 2, so the
             // search has to go on through the list to Deep.
             return SelectListItemByData(list, 200, 2, ItemAtLine(list, 1), false);
         },
            true, "Deep" },
        { "no such text", [&] { return SelectListItemByText(list, P("none").s, false); }, false, "Deep" },
    };
    for (const Case& c : cases) {
        // Closed and scrolled back before each case, so that a search for Deep has to open the
        // group and scroll again. The selection is carried over, which is why the failed search is
        // expected to leave Deep selected.
        SetItemExpanded(group, list, false);
        list->dirty = 1;
        list->scrollOffset = 0;
        EXPECT_EQ(c.select(), c.found) << c.name;
        EXPECT_EQ(Text(GetSelectedListItem(list)), c.selected) << c.name;
        if (!c.found)
            continue;
        EXPECT_GT(list->selectedLine, list->scrollOffset) << c.name;
        EXPECT_LE(list->selectedLine, list->scrollOffset + list->visibleLines) << c.name;
    }
}

} // namespace
