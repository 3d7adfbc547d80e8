// Items over toolbox controls and text-edit records: values when hit, the scroll bar's
// steps and what its client is asked, bounds, the text item's whole lines, its keys,
// the clipboard and drops, and the static text's size.
#include "tests/forms/windows/DescriptionFixture.h"

#include "host/InputState.h"
#include "toolbox/Controls.h"
#include "toolbox/Fonts.h"
#include "toolbox/Scrap.h"
#include "toolbox/System.h"
#include "toolbox/TextEditStyled.h"

#include "tests/support/ScreenSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace descfix;

// Top, left, bottom, right: 300 high and 400 wide. Its top left corner turns local points into
// screen points.
constexpr TbRect kWindow { 100, 100, 400, 500 };

class ControlTextItems : public DescriptionFixture {
protected:
    void SetUp() override
    {
        DescriptionFixture::SetUp();
        HostInputReset();
        window_ = NewWindow(kWindow, true);
        ASSERT_NE(window_, nullptr);
        desc_.SetWindow(window_);
    }
    void TearDown() override
    {
        HostInputReset();
        DescriptionFixture::TearDown();
    }
    // Makes an item by type and installs it. A null result means a failed install or an item of
    // another class than T, so callers check it before use.
    template <typename T>
    T* Add(OSType type, const TbRect& bounds, ConstStringPtr data = nullptr)
    {
        AView* v = desc_.NewItemOfType(type);
        EXPECT_NE(v, nullptr);
        // A negative result counts as a failed install, and the view is then freed here; an
        // installed one is left to the description.
        if (!v || v->Install(&desc_, bounds, true, data, nullptr, -1) < 0) {
            delete v;
            return nullptr;
        }
        return dynamic_cast<T*>(v);
    }
    // A click at a local point with the pointer there (released at once).
    void ClickAt(AView* item, TbPoint local)
    {
        // The pointer is in screen coordinates and the click in local ones: local v 20, h 16 is
        // screen v 120, h 116. Points, like rectangles, give the vertical value first.
        HostInputSetPointer(kWindow.left + local.h, kWindow.top + local.v);
        item->Click(local, 0, false);
    }
    // Font calls act on the current port, so the window's port is made current for the measuring
    // and the former one is put back.
    int16_t LineHeight()
    {
        TbPort* saved = TbPortCurrent();
        TbPortSetCurrent(&window_->port);
        TbTextSetFont(kItemDefaultFont);
        TbTextSetSize(kItemDefaultSize);
        TbTextSetStyle(0);
        TbFontInfo info {};
        TbFontGetMetrics(&info);
        TbPortSetCurrent(saved);
        return int16_t(info.ascent + info.descent + info.leading);
    }

    TbWindow* window_ = nullptr;
    TestDesc desc_ { 0 };
};

TEST_F(ControlTextItems, ButtonsMakeTheirControlAndHitsReportTheValue)
{
    // A check box toggles, a radio button that is on stays on, and a push button keeps 0. The row
    // with maximum 2 starts from the mixed value.
    struct Case {
        OSType type;
        int16_t kind;
        int32_t maximum, before, after;
    } const cases[] = {
        { "chck"_os, 9, 1, 0, 1 }, { "chck"_os, 9, 1, 1, 0 }, { "chck"_os, 9, 2, 2, 1 }, // mixed becomes on
        { "rdio"_os, 10, 1, 0, 1 }, { "rdio"_os, 10, 1, 1, 1 }, { "push"_os, 8, 1, 0, 0 },
    };
    static const uint8_t title[] = { 2, 'O', 'n' };
    int16_t top = 10;
    for (const Case& c : cases) {
        const TbRect bounds { top, 10, int16_t(top + 20), 150 };
        // The items are 20 high and 24 apart, so none overlaps the next and a click reaches the
        // intended one.
        top = int16_t(top + 24);
        auto* item = Add<AControlView>(c.type, bounds, title);
        ASSERT_NE(item, nullptr);
        TbControl* control = item->Control();
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->procID, c.kind);
        EXPECT_EQ(control->window, window_);
        EXPECT_EQ(item->Title(), "On");
        EXPECT_FALSE(item->IsFocusable());
        // Raised before the value is set, so that the mixed case's 2 lies within the control's
        // range.
        TbControlSetMaximum(control, c.maximum);
        item->SetValue(c.before);
        // The command is derived from the control kind (48, 49 or 50), which ties the reported
        // command to the item that was clicked.
        item->SetCommand(40 + c.kind);
        desc_.commands.clear();
        ClickAt(item, TbPoint { int16_t(bounds.top + 10), 16 });
        EXPECT_NE(item->LastPart(), 0);
        EXPECT_EQ(item->GetValue(), c.after) << item->ClassName() << " from " << c.before;
        ASSERT_EQ(desc_.commands.size(), 1u);
        EXPECT_EQ(desc_.commands[0], std::make_pair(int32_t(40 + c.kind), c.after));
    }
}

TEST_F(ControlTextItems, AReleaseOffTheControlReportsNothing)
{
    auto* box = Add<ACheckBoxView>("chck"_os, TbRect { 10, 10, 30, 150 });
    ASSERT_NE(box, nullptr);
    // The click starts inside the box at v 20, h 16, but the pointer is already at v 200, h 300,
    // outside it, so tracking ends off the control.
    HostInputSetPointer(kWindow.left + 300, kWindow.top + 200);
    box->Click(TbPoint { 20, 16 }, 0, false);
    EXPECT_EQ(box->LastPart(), 0);
    EXPECT_EQ(box->GetValue(), 0);
    EXPECT_TRUE(desc_.commands.empty());
    // Nor does a mouse-up.
    HostInputSetPointer(kWindow.left + 16, kWindow.top + 20);
    // The pointer is now over the box, so only the mouse-up flag can keep the value at 0.
    box->Click(TbPoint { 20, 16 }, 0, true);
    EXPECT_EQ(box->GetValue(), 0);
}

TEST_F(ControlTextItems, EnablingSetsTheHighlightAndTheSameBoundsTouchNothing)
{
    auto* button = Add<APushButtonView>("push"_os, TbRect { 10, 10, 30, 90 });
    ASSERT_NE(button, nullptr);
    TbControl* control = button->Control();
    button->SetEnabled(false, true);
    // 255 is the toolbox's highlight for an inactive control, 0 the one for a normal control.
    EXPECT_EQ(control->hilite, 255);
    button->SetEnabled(true, true);
    EXPECT_EQ(control->hilite, 0);
    EXPECT_FALSE(button->GetRegion(nullptr));

    // The redraw count shows whether the toolbox control was touched at all, which comparing
    // rectangles could not reveal when the bounds are equal.
    const int32_t redraws = control->redrawCount;
    button->SetBounds(TbRect { 10, 10, 30, 90 }, true);
    EXPECT_EQ(control->redrawCount, redraws) << "neither moved nor resized";
    button->SetBounds(TbRect { 50, 60, 80, 100 }, true);
    EXPECT_TRUE(TbRectEqual(control->rect, TbRect { 50, 60, 80, 100 }));
    EXPECT_TRUE(control->visible);
    EXPECT_TRUE(TbRectEqual(button->GetBounds(), control->rect));
}

// A scroll bar's client that records what it is asked and answers as told.
struct RecordingClient : AUserItemView {
    bool ScrollRequest(int16_t part, int32_t oldValue, int32_t* newValue, bool horizontal) override
    {
        // The proposed value is read through the pointer and left alone, so when the client allows
        // the step the bar takes exactly what it offered.
        asked.push_back({ part, oldValue, *newValue, horizontal });
        return allow;
    }
    struct Ask {
        int16_t part;
        int32_t old, offered;
        bool horizontal;
    };
    std::vector<Ask> asked;
    bool allow = true;
};

TEST_F(ControlTextItems, ScrollBarStepsAskTheClient)
{
    auto* client = new RecordingClient;
    ASSERT_GE(client->Install(&desc_, TbRect { 10, 10, 110, 200 }, true, nullptr, nullptr, -1), 0);
    auto* bar = desc_.NewScroller(TbRect { 10, 200, 110, 216 }, true, 0, 0, 10, nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Control()->procID, 16);
    client->AttachVerticalScroller(bar);
    // The range is 0 to 10. Parts 20 and 21 step by one and ask nothing when already at the limit.
    // Parts 22 and 23 offer the old value unchanged. Parts 1 and 2 offer the minimum and maximum
    // under code 129. Part 129 adds the delta and clamps: 5 + 20 gives 10, 5 - 20 gives 0, 5 + 2
    // gives 7. Part 7 is asked with code 0.
    struct Case {
        int16_t part;
        int32_t delta, start;
        bool asked;
        int16_t code;
        int32_t offered;
    } const cases[] = {
        { 20, 0, 0, false, 0, 0 },    { 20, 0, 5, true, 20, 4 },    { 21, 0, 10, false, 0, 10 },
        { 21, 0, 3, true, 21, 4 },    { 22, 0, 5, true, 22, 5 },    { 23, 0, 5, true, 23, 5 },
        { 1, 0, 5, true, 129, 0 },    { 2, 0, 5, true, 129, 10 },   { 129, 20, 5, true, 129, 10 },
        { 129, -20, 5, true, 129, 0 }, { 129, 2, 5, true, 129, 7 }, { 7, 0, 5, true, 0, 5 },
    };
    for (const Case& c : cases) {
        bar->SetValue(c.start);
        client->asked.clear();
        bar->Step(c.part, c.delta);
        // Fatal on purpose: the checks below read asked[0], which must exist.
        ASSERT_EQ(client->asked.size(), c.asked ? 1u : 0u) << "part " << c.part << " from " << c.start;
        if (!c.asked) {
            EXPECT_EQ(bar->GetValue(), c.start);
            continue;
        }
        EXPECT_EQ(client->asked[0].part, c.code);
        EXPECT_EQ(client->asked[0].old, c.start);
        EXPECT_EQ(client->asked[0].offered, c.offered);
        EXPECT_FALSE(client->asked[0].horizontal);
        // The client allowed the step, so the offered value has become the bar's own.
        EXPECT_EQ(bar->GetValue(), c.offered);
    }
    // A client that refuses keeps the value.
    client->allow = false;
    bar->SetValue(5);
    // Part 21 would offer 6 from here; the refusal leaves 5.
    bar->Step(21, 0);
    EXPECT_EQ(bar->GetValue(), 5);
}

TEST_F(ControlTextItems, AClickOnTheArrowRunsTheSharedActionAndRangesKeepTheirOrder)
{
    auto* client = new RecordingClient;
    ASSERT_GE(client->Install(&desc_, TbRect { 10, 10, 110, 200 }, true, nullptr, nullptr, -1), 0);
    // The same call as for the vertical bar, with no direction given: bounds 16 high and 190 wide
    // make it a horizontal one.
    auto* bar = desc_.NewScroller(TbRect { 120, 10, 136, 200 }, true, 0, 0, 50, nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->ItemType(), "hScr"_os);
    client->AttachHorizontalScroller(bar);
    // The bar ends at h 200, so 195 falls on the arrow at its right end. One step is expected,
    // from 0 to 1, which shows that a real click takes the same path as Step.
    ClickAt(bar, TbPoint { 128, 195 }); // the right arrow
    ASSERT_EQ(client->asked.size(), 1u);
    EXPECT_EQ(client->asked[0].part, 21);
    EXPECT_TRUE(client->asked[0].horizontal);
    EXPECT_EQ(bar->GetValue(), 1);
    EXPECT_TRUE(desc_.commands.empty()) << "a scroll bar reports through its client only";

    // A range below the present one: the maximum first would be lifted by the minimum.
    bar->SetRangeAndView(-20, -10, 5);
    EXPECT_EQ(bar->GetMinimum(), -20);
    EXPECT_EQ(bar->GetMaximum(), -10);
    EXPECT_EQ(bar->Control()->viewSize, 5);
    // Now the new range lies above the present one, the opposite case. The old value is below 100,
    // so it ends at the new minimum.
    bar->SetRange(100, 200);
    EXPECT_EQ(bar->GetMinimum(), 100);
    EXPECT_EQ(bar->GetMaximum(), 200);
    EXPECT_EQ(bar->GetValue(), 100);
}

TEST_F(ControlTextItems, TextItemsHoldWholeLines)
{
    const int16_t lh = LineHeight();
    // The table needs lines higher than one pixel: with a height of 1, the first case would ask
    // for three whole lines instead of two and a bit. For a line of 12, the heights 25, 24, 35 and
    // 11 become 24, 24, 24 and 0.
    ASSERT_GT(lh, 4);
    struct Case {
        int16_t height, made;
    } const cases[] = { { int16_t(2 * lh + 1), int16_t(2 * lh) }, { int16_t(2 * lh), int16_t(2 * lh) },
                        { int16_t(3 * lh - 1), int16_t(2 * lh) }, { int16_t(lh - 1), 0 } };
    for (const Case& c : cases) {
        auto* edit = Add<ATextEditView>("Edit"_os, TbRect { 20, 20, int16_t(20 + c.height), 220 });
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->GetBounds().bottom - edit->GetBounds().top, c.made) << "asked " << c.height;
        // Checked for the item of height 0 too: with no room for a line it still has its text
        // record.
        ASSERT_NE(edit->Record(), nullptr);
        EXPECT_TRUE(TbRectEqual(edit->Record()->viewRect, edit->GetBounds()));
        EXPECT_EQ(edit->BorderKind(), kItemBorder3D);
        EXPECT_TRUE(edit->CanFocus());
    }
}

TEST_F(ControlTextItems, TextItemKeys)
{
    auto* edit = Add<ATextEditView>("Edit"_os, TbRect { 20, 20, 60, 220 });
    ASSERT_NE(edit, nullptr);
    for (char ch : std::string("abc"))
        EXPECT_TRUE(edit->KeyDown(int16_t(ch), 0));
    EXPECT_EQ(edit->Text(), "abc");
    // Keys 28 to 31 are left, right, up and down. With "abc", left at 0 and right at 3 cannot move
    // and beep. A selection from 1 to 2 collapses to the edge on the key's side. In a single line,
    // up goes to the start and down to the end.
    struct Case {
        int32_t start, end;
        int16_t key;
        int32_t toStart, toEnd;
        bool beeps;
    } const cases[] = {
        { 3, 3, 29, 3, 3, true },  { 0, 0, 28, 0, 0, true },  { 1, 1, 29, 2, 2, false }, { 1, 1, 28, 0, 0, false },
        { 1, 2, 28, 1, 1, false }, { 1, 2, 29, 2, 2, false }, { 2, 2, 30, 0, 0, false }, { 1, 1, 31, 3, 3, false },
    };
    for (const Case& c : cases) {
        TbTextEditSelectRange(edit->Record(), c.start, c.end);
        // The beep counter runs on across cases, so each case compares the difference.
        const uint32_t beeps = TbBeepCount();
        // The key counts as handled even when the caret cannot move, unlike the keys further down,
        // which the item passes up by returning false.
        EXPECT_TRUE(edit->KeyDown(c.key, 0));
        EXPECT_EQ(edit->Record()->selStart, c.toStart) << "key " << c.key << " at " << c.start << "-" << c.end;
        EXPECT_EQ(edit->Record()->selEnd, c.toEnd);
        EXPECT_EQ(TbBeepCount() - beeps, c.beeps ? 1u : 0u);
        if (c.beeps) {
            EXPECT_EQ(TbBeepLastDuration(), 1);
        }
    }
    EXPECT_EQ(edit->Text(), "abc");
    for (int16_t key : { kKeyEnter, kKeyTab, kKeyReturn, kKeyEscape })
        EXPECT_FALSE(edit->KeyDown(key, 0)) << "key " << key << " is the window's";
    // The caret is put at the end, so backspace (8) removes the "c".
    TbTextEditSelectRange(edit->Record(), 3, 3);
    EXPECT_TRUE(edit->KeyDown(8, 0));
    EXPECT_EQ(edit->Text(), "ab");
}

TEST_F(ControlTextItems, TextItemClipboardAndDrops)
{
    auto* edit = Add<ATextEditView>("Edit"_os, TbRect { 20, 20, 60, 220 });
    ASSERT_NE(edit, nullptr);
    static const uint8_t hello[] = { 5, 'h', 'e', 'l', 'l', 'o' };
    edit->SetText(hello);
    EXPECT_EQ(edit->Text(), "hello");
    // Emptied first, so the 5 bytes found afterwards can only come from Copy.
    TbScrapClear();
    EXPECT_TRUE(edit->SelectAll());
    EXPECT_TRUE(edit->Copy());
    // With no handle to fill, the call only reports the size of the text.
    EXPECT_EQ(TbScrapGet(nullptr, "TEXT"_os, nullptr), 5);
    // Copy leaves the selection in place, so Cut still acts on the whole text.
    EXPECT_TRUE(edit->Cut());
    EXPECT_EQ(edit->Text(), "");
    EXPECT_TRUE(edit->Paste());
    // The first paste leaves the caret after the inserted text and the clipboard keeps its
    // contents, so the second one appends: "hello" becomes "hellohello".
    EXPECT_TRUE(edit->Paste());
    EXPECT_EQ(edit->Text(), "hellohello");
    TbTextEditSelectRange(edit->Record(), 0, 5);
    EXPECT_TRUE(edit->Clear());
    EXPECT_EQ(edit->Text(), "hello");

    // Drops of text replace the selection; other kinds and empty data change nothing.
    EXPECT_EQ(edit->AcceptDrag(TbPoint { 30, 30 }, 0, nullptr, nullptr), "text"_os);
    TbTextEditSelectRange(edit->Record(), 1, 4);
    const char data[] = "EY";
    // Refused drops return 0 just as the accepted one below does, so only the text tells whether
    // something was inserted.
    EXPECT_EQ(edit->ReceiveDrop(nullptr, TbPoint { 30, 30 }, data, 2, "PICT"_os), 0);
    EXPECT_EQ(edit->ReceiveDrop(nullptr, TbPoint { 30, 30 }, data, 0, "text"_os), 0);
    EXPECT_EQ(edit->Text(), "hello");
    // The selection from 1 to 4 covers "ell", which "EY" replaces, giving "hEYo". The size of 2
    // leaves out the literal's terminating zero.
    EXPECT_EQ(edit->ReceiveDrop(nullptr, TbPoint { 30, 30 }, data, 2, "text"_os), 0);
    EXPECT_EQ(edit->Text(), "hEYo");
}

TEST_F(ControlTextItems, ActivationSelectsAllAndDisablingMovesTheFocusOn)
{
    auto* first = Add<ATextEditView>("Edit"_os, TbRect { 20, 20, 60, 220 });
    auto* second = Add<ATextEditView>("Edit"_os, TbRect { 80, 20, 120, 220 });
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    static const uint8_t text[] = { 3, 'x', 'y', 'z' };
    first->SetText(text);
    ASSERT_TRUE(desc_.SetFocus(first));
    // Activation selects the whole text: 0 to 3 for "xyz".
    desc_.SetActiveTextItem(first);
    EXPECT_TRUE(first->IsActive());
    EXPECT_TRUE(first->Record()->active);
    EXPECT_EQ(first->Record()->selStart, 0);
    EXPECT_EQ(first->Record()->selEnd, 3);
    // The item being disabled holds the focus, which therefore moves to the other enabled text
    // item.
    first->SetEnabled(false, true);
    EXPECT_FALSE(first->IsEnabled());
    EXPECT_EQ(desc_.GetFocusItem(), second);
    // The point is inside the first item's bounds (v 20 to 60), so the miss comes from its being
    // disabled; the next check hits the second item in the same manner.
    EXPECT_FALSE(first->HitTest(TbPoint { 30, 30 }));
    EXPECT_TRUE(second->HitTest(TbPoint { 90, 30 }));
}

TEST_F(ControlTextItems, StaticTextTakesTheSizeOfItsText)
{
    // The bounds are 60 high and 360 wide, far larger than the text needs, so the shrinking shows
    // in both directions.
    auto* label = Add<AStaticTextView>("sTxt"_os, TbRect { 30, 40, 90, 400 });
    ASSERT_NE(label, nullptr);
    TbPort* saved = TbPortCurrent();
    TbPortSetCurrent(&window_->port);
    TbTextSetFont(kItemDefaultFont);
    TbTextSetSize(kItemDefaultSize);
    TbTextSetStyle(0);
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    // Measured in the window's port with the items' default font, size and style, so the expected
    // width matches what the item works with.
    const int16_t width = TbTextMeasureBytes("Name", 0, 4);
    TbPortSetCurrent(saved);
    // Exactly the length byte and its characters: a shorter buffer is not read past.
    std::vector<uint8_t> text { 4, 'N', 'a', 'm', 'e' };
    label->SetText(text.data());
    EXPECT_EQ(label->Text(), "Name");
    // The top left corner stays where it was installed; only bottom and right move. The height is
    // one line without its leading, and the width is that of the text plus 5.
    const TbRect b = label->GetBounds();
    EXPECT_EQ(b.top, 30);
    EXPECT_EQ(b.left, 40);
    EXPECT_EQ(b.bottom - b.top, info.ascent + info.descent);
    EXPECT_EQ(b.right - b.left, width + 5);
}

} // namespace
