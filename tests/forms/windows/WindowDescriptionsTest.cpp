// Window descriptions built from stored item lists read from a resource file: the
// items each stored kind gives, counts, padding, missing and damaged lists, the
// described size and the items' record; focus order, close codes and activation
// through the shell's event handler.
#include "tests/forms/windows/DescriptionFixture.h"

#include "app/OwnWindows.h"
#include "toolbox/Events.h"

#include "tests/support/ScreenSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

namespace {

using namespace descfix;

// The cast through uint8_t keeps a character above 127 from being sign-extended into the upper
// bits of message where char is signed. The fields not set here stay zero.
TbEventRecord KeyEvent(char c, uint16_t modifiers = 0)
{
    TbEventRecord e {};
    e.what = kEventKeyDown;
    e.message = uint32_t(uint8_t(c));
    e.modifiers = modifiers;
    return e;
}

// Activation and deactivation share one event kind; only the kModifierActive bit in the modifiers
// tells them apart.
TbEventRecord ActivateEvent(bool on)
{
    TbEventRecord e {};
    e.what = kEventActivate;
    e.modifiers = on ? kModifierActive : 0;
    return e;
}

class WindowDescriptions : public DescriptionFixture {
protected:
    // The description of list `id` attached to a new hidden window.
    std::unique_ptr<TestDesc> Attach(int16_t id, int32_t* result = nullptr)
    {
        auto d = std::make_unique<TestDesc>(id);
        TbWindow* w = NewWindow(TbRect { 300, 300, 340, 340 }, false);
        // An EXPECT is used since the ASSERT macros return without a value and so do not compile
        // in a function that returns one. The attach result is handed back unjudged, as some lists
        // are meant to fail.
        EXPECT_NE(w, nullptr);
        const int32_t r = d->AttachWindow(w);
        if (result)
            *result = r;
        return d;
    }
};

// Fifteen stored entries give fourteen items, because kind 7 is skipped and leaves no gap: "Check"
// is the fourth entry but item 3. The 0x80 bit of a kind means disabled, so 0x84 is kind 4 (push
// button) and 0x90 is kind 16 (text). Kind 64 splits by its number: 824, 826 and 828 become lines,
// 825 a frame, 827 and 900 pictures.
TEST_F(WindowDescriptions, StoredKindsGiveTheirItems)
{
    // The entries share three rectangles and so lie on top of one another. That does no harm here,
    // since the test looks only at what is built and neither clicks nor draws.
    const TbRect r1 { 10, 10, 30, 90 }, r2 { 40, 10, 60, 90 }, r3 { 70, 10, 90, 200 };
    Open({ { "DITL"_os, 500, "",
             ItemList({
                 { 0x84, r1, Text("Go") },          // a disabled push button
                 { 7, r2, Text("none") },           // no item of that kind
                 { 8, r3, Text("odd") },            // three bytes, then one of padding
                 { 5, r1, Text("Check") },
                 { 6, r2, Text("Radio") },
                 { 16, r3, Text("ignored") },       // text items start empty
                 { 0, r1, Text("") },
                 { 32, r2, Number(128) },
                 { 64, r3, Number(824) },
                 { 64, r1, Number(825) },
                 { 64, r2, Number(826) },
                 { 64, r3, Number(827) },
                 { 64, r1, Number(828) },
                 { 64, r2, Number(900) },
                 { 0x90, r3, Text("") },             // a second text item, disabled
             }) } });
    int32_t result = 99;
    auto d = Attach(500, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(d->afterBuilds, 1);
    struct Expect {
        const char* className;
        bool enabled;
        TbRect bounds;
    } const expected[] = {
        { "APushButtonView", false, r1 }, { "AStaticTextView", true, r3 }, { "ACheckBoxView", true, r1 },
        { "ARadioButtonView", true, r2 },  { "ATextEditView", true, r3 },   { "AUserItemView", true, r1 },
        { "AIconView", true, r2 },         { "ALineView", true, r3 },       { "AFrameView", true, r1 },
        { "ALineView", true, r2 },         { "APictureView", true, r3 },    { "ALineView", true, r1 },
        { "APictureView", true, r2 },      { "ATextEditView", false, r3 },
    };
    ASSERT_EQ(d->ItemCount(), int32_t(std::size(expected)));
    // Two numberings meet in this loop: GetItem counts from 1, while ItemIndex and the focus index
    // count from 0. Array entry 4 is therefore item 5, with ItemIndex 4.
    for (size_t i = 0; i < std::size(expected); ++i) {
        AView* item = d->GetItem(int32_t(i + 1));
        ASSERT_NE(item, nullptr) << i;
        EXPECT_EQ(item->ClassName(), expected[i].className) << "item " << i + 1;
        EXPECT_EQ(item->IsEnabled(), expected[i].enabled) << "item " << i + 1;
        // Texts take their own height (a static text also its width) from the top left.
        const TbRect& got = item->GetBounds();
        // The two text classes are compared by their top left corner only, because their far edges
        // come from the font and the text and not from the stored rectangle.
        const std::string name = item->ClassName();
        if (name == "AStaticTextView" || name == "ATextEditView")
            EXPECT_TRUE(got.top == expected[i].bounds.top && got.left == expected[i].bounds.left) << "item " << i + 1;
        else
            EXPECT_TRUE(TbRectEqual(got, expected[i].bounds)) << "item " << i + 1;
        EXPECT_EQ(item->ItemIndex(), int32_t(i));
    }
    EXPECT_EQ(dynamic_cast<AControlView*>(d->GetItem(1))->Title(), "Go");
    EXPECT_EQ(dynamic_cast<AStaticTextView*>(d->GetItem(2))->Text(), "odd");
    EXPECT_EQ(dynamic_cast<AControlView*>(d->GetItem(3))->Title(), "Check") << "read after the padding byte";
    EXPECT_EQ(d->GetItemTextEdit(5)->Text(), "");
    EXPECT_EQ(d->GetItemTextEdit(2), nullptr);
    EXPECT_EQ(dynamic_cast<AIconView*>(d->GetItem(7))->IconNumber(), 128);
    EXPECT_EQ(dynamic_cast<APictureView*>(d->GetItem(11))->PictureNumber(), 827);
    EXPECT_EQ(dynamic_cast<APictureView*>(d->GetItem(13))->PictureNumber(), 900);
    // The first text item shows the caret; the only enabled one takes the focus.
    EXPECT_EQ(d->ActiveTextItem(), d->GetItem(5));
    EXPECT_EQ(d->GetFocusItem(), d->GetItem(5));
    // The window holds the description's rectangle and points back at it.
    EXPECT_TRUE(TbRectEqual(d->Window()->referenceRect, TbRect { 100, 100, 1000, 1000 }));
    EXPECT_EQ(AStdWindowDesc::OfWindow(d->Window()), d.get());
}

// A negative count is a valid list with no items: attaching succeeds and the step after the build
// still runs. A list that is absent or cannot be read to its end gives kItemListMissing, and that
// step is left out. Both end with no items and no focus.
TEST_F(WindowDescriptions, ListsWithoutItems)
{
    // Losing three bytes damages only the second of the two items, yet the expected count is 0 and
    // not 1: the list is taken whole or not at all.
    Bytes truncated = ItemList({ { 4, { 10, 10, 30, 90 }, Text("OK") }, { 4, { 40, 10, 60, 90 }, Text("No") } });
    truncated.resize(truncated.size() - 3);
    Open({
        { "DITL"_os, 600, "", ItemList({}, -1) },
        { "DITL"_os, 601, "", ItemList({ { 4, { 10, 10, 30, 90 }, Text("OK") } }, -5) },
        { "DITL"_os, 602, "", truncated },
        { "DITL"_os, 603, "", Bytes { 0 } },
    });
    struct Case {
        int16_t id;
        int32_t result;
        int afterBuilds;
    } const cases[] = {
        { 600, 0, 1 },      // count field -1
        { 601, 0, 1 },      // any negative count
        { 602, kItemListMissing, 0 }, // items running past the end: none built
        { 603, kItemListMissing, 0 }, // no count field
        { 604, kItemListMissing, 0 }, // no list
    };
    for (const Case& c : cases) {
        int32_t result = 99;
        auto d = Attach(c.id, &result);
        EXPECT_EQ(result, c.result) << c.id;
        EXPECT_EQ(d->ItemCount(), 0) << c.id;
        EXPECT_EQ(d->afterBuilds, c.afterBuilds) << c.id;
        EXPECT_EQ(d->FocusIndex(), -1);
    }
}

// List 700 has neither a "DLOG" for its size nor an "Item" record for its item, so size, font,
// spares, reference number and limit must all come from defaults.
TEST_F(WindowDescriptions, MissingSizeAndRecordGiveTheDefaults)
{
    Open({ { "DITL"_os, 700, "", ItemList({ { 8, { 10, 10, 30, 90 }, Text("Hi") } }) } });
    auto d = Attach(700);
    // 200 x 200, moved below the tool bar's line.
    const TbRect b = d->Window()->bounds;
    EXPECT_EQ(b.right - b.left, 200);
    EXPECT_EQ(b.bottom - b.top, 200);
    EXPECT_GE(b.top, ToolBar7Q::GetHeight() + 50);
    AView* item = d->GetItem(1);
    ASSERT_NE(item, nullptr);
    int16_t font = 0, size = 0;
    // Starts at a value other than the expected 0, so the check below passes only if GetFont
    // really writes the style.
    uint8_t style = 9;
    item->GetFont(&font, &size, &style);
    EXPECT_EQ(font, kItemDefaultFont);
    EXPECT_EQ(size, kItemDefaultSize);
    EXPECT_EQ(style, 0);
    EXPECT_EQ(item->Spare(0), -1);
    EXPECT_EQ(item->Spare(1), -1);
    EXPECT_EQ(item->GetRefNumber(), 0);
    AItemRecord record;
    EXPECT_FALSE(d->ReadItemRecord(1, &record));
    EXPECT_EQ(record.limit, -1);
}

// Rectangles are written top, left, bottom, right, so { 150, 200, 390, 520 } is 240 high and 320
// wide. The record's values are chosen to differ from one another, so a field read from the wrong
// place shows up as a wrong number.
TEST_F(WindowDescriptions, StoredSizeAndRecord)
{
    // The record's order matters: font 3, size 18, one byte of style (2) and one of padding, then
    // eight words. Of these the checks below find the limit 40 in the second, the justification 1
    // in the third, the spares 11 and 12 in the sixth and seventh, and the reference number 77 in
    // the last.
    Bytes record;
    for (int v : { 3, 18 })
        Put16(record, v);
    record.push_back(2);
    record.push_back(0);
    for (int v : { 7, 40, 1, 5, 6, 11, 12, 77 })
        Put16(record, v);
    Open({
        { "DITL"_os, 710, "", ItemList({ { 16, { 10, 10, 30, 90 }, Text("") } }) },
        { "DLOG"_os, 710, "", WindowSize(TbRect { 150, 200, 390, 520 }) },
        { "Item"_os, 1, "", record },
        // Above the line under the tool bar: it comes down, keeping its height.
        { "DITL"_os, 711, "", ItemList({}, -1) },
        { "DLOG"_os, 711, "", WindowSize(TbRect { 30, 40, 130, 340 }) },
    });
    auto d = Attach(710);
    EXPECT_TRUE(TbRectEqual(d->Window()->bounds, TbRect { 150, 200, 390, 520 }));
    AView* item = d->GetItem(1);
    ASSERT_NE(item, nullptr);
    int16_t font = 0, size = 0;
    uint8_t style = 0;
    item->GetFont(&font, &size, &style);
    EXPECT_EQ(font, 3);
    EXPECT_EQ(size, 18);
    EXPECT_EQ(style, 0) << "a text item is always plain";
    EXPECT_EQ(item->Justification(), 1);
    EXPECT_EQ(item->Spare(0), 11);
    EXPECT_EQ(item->Spare(1), 12);
    EXPECT_EQ(item->GetRefNumber(), 77);
    EXPECT_EQ(d->GetItemTextEdit(1)->Limit(), 40);

    // The stored top of 30 is above the allowed line, so the window moves straight down: left
    // stays 40, the height 130 - 30 = 100 and the width 340 - 40 = 300. With a tool bar 40 high,
    // for example, it would span 90 to 190.
    auto high = Attach(711);
    const TbRect b = high->Window()->bounds;
    EXPECT_EQ(b.top, ToolBar7Q::GetHeight() + 50);
    EXPECT_EQ(b.left, 40);
    EXPECT_EQ(b.bottom - b.top, 100);
    EXPECT_EQ(b.right - b.left, 300);
}

// Two text items around a push button, a disabled text item and a static text.
class Focus : public WindowDescriptions {
protected:
    void SetUp() override
    {
        WindowDescriptions::SetUp();
        // In list 800 only indexes 0 and 3 can take the focus: index 1 is a button, 2 a disabled
        // text item and 4 a static text. The focus tests rely on these positions. List 801 has no
        // item that can take it.
        Open({
            { "DITL"_os, 800, "",
              ItemList({
                  { 16, { 10, 10, 30, 200 }, {} },
                  { 4, { 40, 10, 60, 90 }, Text("OK") },
                  { 0x90, { 70, 10, 90, 200 }, {} },
                  { 16, { 100, 10, 120, 200 }, {} },
                  { 8, { 130, 10, 150, 200 }, Text("Note") },
              }) },
            { "DITL"_os, 801, "", ItemList({ { 4, { 40, 10, 60, 90 }, Text("OK") }, { 8, { 10, 10, 30, 90 }, Text("T") } }) },
        });
    }
};

// Forward from 0, Tab passes the button and the disabled text to reach 3; from 3 it passes the
// static text, runs off the end and comes back to 0. The steps share one description, so each
// starts from the focus the step before it left, and reordering them changes the expected values.
TEST_F(Focus, TabAndShiftTabWrap)
{
    auto d = Attach(800);
    EXPECT_EQ(d->FocusIndex(), 0) << "the first focusable item";
    struct Step {
        char key;
        uint16_t modifiers;
        int16_t focus;
    } const steps[] = {
        { '\t', 0, 3 }, { '\t', 0, 0 },                         // forward, wrapping past the end
        { '\t', kModifierShift, 3 }, { '\t', kModifierShift, 0 }, // back, wrapping below 0
        { '\t', kModifierShift, 3 },
    };
    for (const Step& s : steps) {
        d->DispatchEvent(KeyEvent(s.key, s.modifiers));
        EXPECT_EQ(d->FocusIndex(), s.focus);
        EXPECT_EQ(d->CloseCode(), kCloseRunning);
    }
}

// The search for the next focusable item has to give up after going round the list. One that
// stopped only on finding an item would never return from these two Tabs.
TEST_F(Focus, NoFocusableItemLeavesNone)
{
    auto d = Attach(801);
    EXPECT_EQ(d->FocusIndex(), -1);
    d->DispatchEvent(KeyEvent('\t'));
    d->DispatchEvent(KeyEvent('\t', kModifierShift));
    EXPECT_EQ(d->FocusIndex(), -1);
    EXPECT_EQ(d->GetFocusItem(), nullptr);
}

TEST_F(Focus, EscapeAndReturnCloseThroughATextItem)
{
    struct Case {
        char key;
        int32_t code;
    } const cases[] = { { 27, kCloseCancel }, { 13, kCloseAccept }, { 'x', kCloseRunning } };
    for (const Case& c : cases) {
        // A fresh description for each key, so that the close code set by one key cannot be taken
        // for the result of the next.
        auto d = Attach(800);
        ASSERT_NE(d->GetFocusItem(), nullptr);
        d->DispatchEvent(KeyEvent(c.key));
        EXPECT_EQ(d->CloseCode(), c.code) << int(c.key);
        EXPECT_EQ(d->Done(), c.code != kCloseRunning);
    }
    // Typing goes to the focus item.
    auto d = Attach(800);
    d->DispatchEvent(KeyEvent('h'));
    d->DispatchEvent(KeyEvent('i'));
    EXPECT_EQ(d->GetItemTextEdit(1)->Text(), "hi");
    // Close, called without any key, leaves the same code as Escape.
    d->Close();
    EXPECT_EQ(d->CloseCode(), kCloseCancel);
}

// The Tab comes first so that the remembered item (index 3) differs from the first focusable one
// (index 0). Otherwise an activation that merely chose the first item again would pass too. While
// the window is inactive the focus index reads -1.
TEST_F(Focus, DeactivationKeepsTheFocusItem)
{
    auto d = Attach(800);
    d->DispatchEvent(KeyEvent('\t'));
    ASSERT_EQ(d->FocusIndex(), 3);
    d->DispatchEvent(ActivateEvent(false));
    EXPECT_EQ(d->FocusIndex(), -1);
    d->DispatchEvent(ActivateEvent(true));
    EXPECT_EQ(d->FocusIndex(), 3);
    EXPECT_EQ(d->GetFocusItem(), d->GetItem(4));
}

// Item numbers run from 1 to 5 in list 800, so 0 and 6 are the nearest ones outside it. Getters
// answer with null, -1 or an empty rectangle, and the setters have to return without touching an
// item.
TEST_F(Focus, ItemNumbersOutsideTheListNameNothing)
{
    auto d = Attach(800);
    for (int32_t n : { -1, 0, 6, 1000 }) {
        EXPECT_EQ(d->GetItem(n), nullptr) << n;
        EXPECT_EQ(d->GetItemValue(n), -1);
        EXPECT_EQ(d->GetItemControl(n), nullptr);
        EXPECT_TRUE(TbRectIsEmpty(d->GetItemBounds(n)));
        EXPECT_EQ(d->ReplaceItem(n, "push"_os), nullptr);
        d->SetItemText(n, nullptr);
        d->SetItemValue(n, 1);
    }
    // A replaced item keeps its place, bounds and enabled state; the focus moves off it.
    const TbRect before = d->GetItemBounds(1);
    AView* replaced = d->ReplaceItem(1, "chck"_os);
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(d->GetItem(1), replaced);
    EXPECT_EQ(replaced->ItemIndex(), 0);
    EXPECT_TRUE(TbRectEqual(replaced->GetBounds(), before));
    // The focus is dropped and not passed on, although item 4 could take it.
    EXPECT_EQ(d->FocusIndex(), -1);
    EXPECT_EQ(d->ActiveTextItem(), nullptr);
    EXPECT_EQ(d->ReplaceItem(2, "zzzz"_os), nullptr);
    EXPECT_EQ(d->GetItem(2)->ClassName(), "APushButtonView") << "an unknown type keeps the old item";
    EXPECT_EQ(d->ItemCount(), 5);
}

// Counts the calls of DrawItems and then hands on to the real drawing, so a test can tell a redraw
// that draws the items from one that only clears the waiting update.
struct CountingDesc : TestDesc {
    using TestDesc::TestDesc;
    void DrawItems() override
    {
        ++draws;
        TestDesc::DrawItems();
    }
    int draws = 0;
};

TEST_F(Focus, AMinimisedWindowOnlyEmptiesItsUpdate)
{
    // Built by hand because Attach makes a plain TestDesc in a hidden window, while this test
    // needs the counter and a visible window.
    CountingDesc d(800);
    TbWindow* w = NewWindow(TbRect { 300, 300, 340, 340 }, true);
    ASSERT_EQ(d.AttachWindow(w), 0);
    EXPECT_FALSE(FlushWindowUpdate(w, w, 0));
    TbWindowCollapse(w, true);
    InvalidateWindowRect(w, w->port.portRect);
    d.Redraw();
    // The count runs from construction, so 0 also shows that attaching and flushing did not draw
    // the items.
    EXPECT_EQ(d.draws, 0);
    EXPECT_EQ(FindUpdateNode(w), nullptr) << "the update bracket ran";
    // Activating a minimised window restores it first.
    d.DispatchEvent(ActivateEvent(true));
    EXPECT_FALSE(w->collapsed);
    // The earlier redraw used up the update although it drew nothing, so a new area has to be
    // invalidated before this one. A total of exactly 1 also shows that the activation did not
    // draw the items itself.
    InvalidateWindowRect(w, w->port.portRect);
    d.Redraw();
    EXPECT_EQ(d.draws, 1);
}

// Points are written vertical first and in the window's own coordinates: { 110, 50 } falls in item
// 4 (top 100, bottom 120), { 50, 50 } in the push button (top 40, bottom 60). The target is worked
// out anew at each TrackDrag, and a Drop ends the drag even over an item that refused it.
TEST_F(Focus, DragsReachTheItemThatAcceptsTheirKind)
{
    auto d = Attach(800);
    AEventHandler* handler = d->EventHandler();
    ASSERT_NE(handler, nullptr);
    handler->BeginDrag({ "text"_os }, 7);
    handler->TrackDrag(TbPoint { 110, 50 }); // the second text item
    ASSERT_NE(handler->DragData(), nullptr);
    EXPECT_EQ(handler->DragData()->target, d->GetItem(4));
    EXPECT_EQ(handler->DragData()->chosen, "text"_os);
    handler->TrackDrag(TbPoint { 50, 50 }); // the push button takes nothing
    EXPECT_EQ(handler->DragData()->target, nullptr);
    EXPECT_EQ(handler->DragData()->chosen, "Rjct"_os);
    handler->Drop(TbPoint { 50, 50 });
    EXPECT_EQ(handler->DragData(), nullptr);
    handler->BeginDrag({ "PICT"_os }, 7);
    handler->TrackDrag(TbPoint { 110, 50 });
    EXPECT_EQ(handler->DragData()->target, nullptr) << "a text item takes only text";
    handler->Drop(TbPoint { 110, 50 });
}

TEST_F(Focus, TheDragMarkGoesWhenToggledAgain)
{
    auto d = Attach(800);
    TbWindow* w = d->Window();
    TbWindowShow(w);
    InvalidateWindowRect(w, w->port.portRect);
    d->Redraw();
    // The mark is toggled here outside any redraw, so the test itself makes the window's port the
    // current one for drawing.
    TbPortSetCurrent(&w->port);
    AView* target = d->GetItem(4);
    const TbRect b = target->GetBounds();
    // Reads one row of pixels 5 above the item, from 5 left of it to 5 right of it. The focus is
    // on item 1, so item 4 has no focus ring there to confuse the comparison.
    auto pixels = [&] {
        std::vector<uint32_t> out;
        for (int x = b.left - 5; x < b.right + 5; ++x)
            out.push_back(testsupport::PixelAt(w->port.surface, x, b.top - 5));
        return out;
    };
    // Cairo may hold drawing back, so the surface is flushed before its pixels are read directly,
    // here and after each toggle.
    cairo_surface_flush(w->port.surface);
    const std::vector<uint32_t> before = pixels();
    target->ToggleDragHilite(nullptr);
    cairo_surface_flush(w->port.surface);
    EXPECT_NE(pixels(), before) << "the mark is drawn on the frame";
    target->ToggleDragHilite(nullptr);
    cairo_surface_flush(w->port.surface);
    EXPECT_EQ(pixels(), before);
}

// An item that follows the mouse itself after a click, and records what reaches it.
struct Tracker : AUserItemView {
    void Click(TbPoint, int16_t, bool up) override
    {
        calls.push_back(up ? "up" : "down");
        // Tracking is switched on for the press only. Doing it on the release as well would start
        // following the mouse again just as it should end.
        if (!up)
            Owner()->SetMouseTracking(true);
    }
    void MouseMoved(TbPoint) override { calls.push_back("moved"); }
    bool Hit(TbPoint, int16_t) override
    {
        calls.push_back("hit");
        return true;
    }
    void ExtraMouseEvent(int32_t message, int16_t) override { calls.push_back("39:" + std::to_string(message)); }
    std::vector<std::string> calls;
};

// The item's log is the evidence: the press gives "down", the idle call gives "up" and ends the
// tracking, and the extra event gives "39:5". "hit" must be absent, since an item that follows the
// mouse handles the click itself.
TEST_F(Focus, AnItemFollowingTheMouseGetsItsMouseUpAtIdle)
{
    auto d = Attach(801);
    TbWindow* w = d->Window();
    TbWindowShow(w);
    TbWindowSelect(w);
    auto* tracker = new Tracker;
    // List 801 holds two items, at indexes 0 and 1, so position -1 appends the tracker and Install
    // returns its index, 2.
    ASSERT_EQ(tracker->Install(d.get(), TbRect { 100, 10, 140, 190 }, true, nullptr, nullptr, -1), 2);
    TbEventRecord down {};
    down.what = kEventMouseDown;
    // Mouse events carry screen coordinates, so the window's corner is added: the local point 120
    // down and 50 across lies inside the tracker's rectangle.
    down.where = TbPoint { int16_t(w->bounds.top + 120), int16_t(w->bounds.left + 50) };
    d->DispatchEvent(down);
    EXPECT_EQ(d->TrackedItem(), tracker);
    EXPECT_TRUE(d->MouseTracking());
    // The front window's idle: the button is up, so the mouse-up comes now.
    d->Idle();
    EXPECT_EQ(d->TrackedItem(), nullptr);
    EXPECT_FALSE(d->MouseTracking());
    TbEventRecord extra = down;
    extra.what = kEventKind39;
    extra.message = 5;
    d->DispatchEvent(extra);
    // From here the tracker is disabled, so neither the extra event nor the second press may add
    // to its log.
    tracker->SetEnabled(false, false);
    d->DispatchEvent(extra);
    d->DispatchEvent(down);
    EXPECT_EQ(tracker->calls, (std::vector<std::string> { "down", "up", "39:5" }))
        << "no hit while it follows the mouse; nothing for a disabled item";
    // A plain click without following the mouse ends in Hit.
    tracker->SetEnabled(true, false);
    // Overrides only Click, so tracking is never asked for; Hit is inherited and still writes to
    // the log.
    struct Plain : Tracker {
        void Click(TbPoint, int16_t, bool up) override { calls.push_back(up ? "up" : "down"); }
    };
    auto* plain = new Plain;
    // Takes the same rectangle as the tracker, which has just been enabled again. The press must
    // therefore go to the item added last because it is on top, and not because the one below is
    // disabled. "hit" follows "down" within the one dispatched press.
    plain->Install(d.get(), TbRect { 100, 10, 140, 190 }, true, nullptr, nullptr, -1);
    d->DispatchEvent(down);
    EXPECT_EQ(plain->calls, (std::vector<std::string> { "down", "hit" })) << "the topmost item is hit";
}

} // namespace
