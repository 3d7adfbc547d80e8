// A window built from a small stored item list (a push button, a check box, two text
// items) on the headless screen, driven through the shell's event handler as the
// program drives it, saved as PNG and read back: each item in its rectangle, the focus
// ring on the text item that holds the focus, and moving with Tab.
#include "tests/forms/windows/DescriptionFixture.h"

#include "forms/lists/ListEngine.h"
#include "forms/windows/OffscreenDrawing.h"
#include "forms/windows/TreeViews.h"
#include "framework/core/VMemoryMgr.h"
#include "host/Display.h"
#include "host/InputState.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"

#include "tests/support/ScreenSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

using namespace descfix;

constexpr TbRect kButton { 20, 20, 40, 100 };
constexpr TbRect kCheck { 50, 20, 70, 150 };
constexpr TbRect kFirstText { 80, 20, 100, 200 };
constexpr TbRect kSecondText { 120, 20, 140, 200 };

bool Dark(uint32_t argb)
{
    const uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return r < 0x60 && g < 0x60 && b < 0x60;
}

class WindowOnScreen : public DescriptionFixture {
protected:
    void SetUp() override
    {
        DescriptionFixture::SetUp();
        // The tree lists' trees keep their records in the framework's arrays.
        madeMemory_ = gMemoryMgr == nullptr;
        CreateMemoryMgr();
        ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
        ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 640, 480 }, "7Q", false), 0);
        TbDesktopSetRect(TbRect { 0, 0, 480, 640 });
        ResetOffscreenDrawing();
        Open({
            { "DITL"_os, 900, "",
              ItemList({
                  { 4, kButton, Text("Push") },
                  { 5, kCheck, Text("Check") },
                  { 16, kFirstText, {} },
                  { 16, kSecondText, {} },
              }) },
            { "DLOG"_os, 900, "", WindowSize(TbRect { 120, 40, 300, 300 }) },
        });
    }
    void TearDown() override
    {
        DescriptionFixture::TearDown();
        HostDisplayDestroyFrame();
        HostDisplayStop();
        ResetOffscreenDrawing();
        if (madeMemory_)
            DestroyMemoryMgr();
    }
    // The screen as a PNG file read back.
    cairo_surface_t* Shown()
    {
        TbWindowsComposite(HostDisplayScreenSurface());
        const std::filesystem::path png = dir_ / ("screen-" + std::to_string(shots_++) + ".png");
        EXPECT_TRUE(testsupport::SaveScreenPng(png));
        return testsupport::LoadPngArgb(png);
    }
    // The whole window drawn again, as its update event does it.
    void Update(AStdWindowDesc& d)
    {
        InvalidateWindowRect(d.Window(), d.Window()->port.portRect);
        TbEventRecord e {};
        e.what = kEventUpdate;
        e.message = d.Window()->id;
        d.DispatchEvent(e);
    }
    TbEventRecord Mouse(uint16_t what, const AStdWindowDesc& d, const TbRect& item)
    {
        TbEventRecord e {};
        e.what = what;
        TbWindow* w = const_cast<AStdWindowDesc&>(d).Window();
        e.where = TbPoint { int16_t(w->bounds.top + (item.top + item.bottom) / 2),
                            int16_t(w->bounds.left + item.left + 30) };
        // The pointer is where the click is: a control follows it until the release.
        HostInputSetPointer(e.where.h, e.where.v);
        return e;
    }
    // Dark pixels of the frame ring round `bounds` (the line 5 pixels outside it).
    int RingPixels(cairo_surface_t* s, const TbRect& bounds) const
    {
        int n = 0;
        for (int x = bounds.left - 5; x < bounds.right + 5; ++x)
            for (int y : { bounds.top - 5, bounds.top - 4, bounds.top - 3, bounds.bottom + 2, bounds.bottom + 3,
                           bounds.bottom + 4 })
                n += Dark(testsupport::PixelAt(s, origin_.h + x, origin_.v + y));
        return n;
    }
    int DarkIn(cairo_surface_t* s, const TbRect& r) const
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += Dark(testsupport::PixelAt(s, origin_.h + x, origin_.v + y));
        return n;
    }
    uint32_t At(cairo_surface_t* s, int x, int y) const
    {
        return testsupport::PixelAt(s, origin_.h + x, origin_.v + y) & 0xFFFFFF;
    }

    TbPoint origin_ { 0, 0 };
    int shots_ = 0;
    bool madeMemory_ = false;
};

TEST_F(WindowOnScreen, ItemsInTheirRectanglesAndTheRingOnTheFocusedText)
{
    TestDesc d(900);
    TbWindow* w = NewWindow(TbRect { 300, 300, 340, 340 }, false);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(d.AttachWindow(w), 0);
    ASSERT_EQ(d.ItemCount(), 4);
    EXPECT_TRUE(TbRectEqual(w->bounds, TbRect { 120, 40, 300, 300 }));
    origin_ = TbPoint { w->bounds.top, w->bounds.left };
    TbWindowShow(w);
    TbWindowSelect(w);
    Update(d);

    cairo_surface_t* s = Shown();
    ASSERT_NE(s, nullptr);
    // Background between the items; the button's face, frame and title.
    const uint32_t background = At(s, 250, 10);
    EXPECT_FALSE(Dark(background));
    EXPECT_TRUE(Dark(At(s, kButton.left, (kButton.top + kButton.bottom) / 2))) << "the button's frame";
    EXPECT_EQ(At(s, kButton.left + 3, kButton.top + 10), 0xDDDDDDu) << "the button's face";
    EXPECT_GT(DarkIn(s, TbRect { kButton.top + 3, kButton.left + 10, kButton.bottom - 3, kButton.right - 10 }), 10)
        << "the title";
    EXPECT_EQ(DarkIn(s, TbRect { kButton.top - 8, kButton.left, kButton.top - 2, kButton.right }), 0);
    // The check box: its box at the left, empty, and its title after it.
    const int boxTop = kCheck.top + 4;
    EXPECT_TRUE(Dark(At(s, kCheck.left, boxTop + 6)));
    EXPECT_EQ(At(s, kCheck.left + 6, boxTop + 6), 0xFFFFFFu) << "not checked";
    EXPECT_GT(DarkIn(s, TbRect { kCheck.top, kCheck.left + 16, kCheck.bottom, kCheck.right }), 10);
    // The text items: white inside a frame; the ring only round the focused one.
    EXPECT_EQ(At(s, kFirstText.left + 50, kFirstText.top + 10), 0xFFFFFFu);
    EXPECT_TRUE(Dark(At(s, kFirstText.left, kFirstText.top + 10)));
    EXPECT_EQ(d.FocusIndex(), 2);
    EXPECT_GT(RingPixels(s, kFirstText), 100);
    EXPECT_EQ(RingPixels(s, kSecondText), 0);
    // Nothing outside the frame rectangle, which is what a focus change redraws.
    EXPECT_EQ(DarkIn(s, TbRect { kFirstText.top - 8, kFirstText.left - 8, kFirstText.top - 5, kFirstText.right + 8 }),
              0);
    cairo_surface_destroy(s);

    // A click on the push button reports it and changes nothing else.
    d.DispatchEvent(Mouse(kEventMouseDown, d, kButton));
    d.DispatchEvent(Mouse(kEventMouseUp, d, kButton));
    ASSERT_EQ(d.commands.size(), 1u);
    EXPECT_EQ(d.GetItemValue(2), 0);
    EXPECT_EQ(d.FocusIndex(), 2) << "a button takes no focus";
    EXPECT_EQ(d.TrackedItem(), nullptr);

    // Tab moves the ring to the second text item.
    TbEventRecord tab {};
    tab.what = kEventKeyDown;
    tab.message = '\t';
    d.DispatchEvent(tab);
    EXPECT_EQ(d.FocusIndex(), 3);
    Update(d);
    s = Shown();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(RingPixels(s, kFirstText), 0);
    EXPECT_GT(RingPixels(s, kSecondText), 100);
    EXPECT_EQ(At(s, kCheck.left + 6, boxTop + 6), 0xFFFFFFu);
    EXPECT_EQ(At(s, 250, 10), background);
    cairo_surface_destroy(s);
}

// A check box, a scroll bar, an editable text, a tree list and a splitter: each drawn in
// its place, and the check box marked after a click on it.
TEST_F(WindowOnScreen, ControlsTextsAndListsInPlaceAfterAClick)
{
    TestDesc d(900);
    TbWindow* w = NewWindow(TbRect { 300, 300, 340, 340 }, false);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(d.AttachWindow(w), 0);
    constexpr TbRect kBar { 20, 230, 120, 246 };
    constexpr TbRect kTree { 150, 20, 175, 200 };
    constexpr TbRect kSplitter { 145, 20, 147, 200 };
    AScrollerView* bar = d.NewScroller(kBar, true, 0, 0, 10, nullptr);
    ASSERT_NE(bar, nullptr);
    for (const auto& [type, r] : { std::pair { "LsTV"_os, kTree }, std::pair { "eSEP"_os, kSplitter } }) {
        AView* v = d.NewItemOfType(type);
        ASSERT_NE(v, nullptr);
        ASSERT_GE(v->Install(&d, r, true, nullptr, nullptr, -1), 0);
    }
    origin_ = TbPoint { w->bounds.top, w->bounds.left };
    TbWindowShow(w);
    TbWindowSelect(w);
    for (char ch : std::string("WWW")) {
        TbEventRecord key {};
        key.what = kEventKeyDown;
        key.message = uint32_t(uint8_t(ch));
        d.DispatchEvent(key);
    }
    ASSERT_EQ(d.GetItemTextEdit(3)->Text(), "WWW");

    d.DispatchEvent(Mouse(kEventMouseDown, d, kCheck));
    d.DispatchEvent(Mouse(kEventMouseUp, d, kCheck));
    EXPECT_EQ(d.GetItemValue(2), 1);
    Update(d);
    cairo_surface_t* s = Shown();
    ASSERT_NE(s, nullptr);
    const int boxTop = kCheck.top + 4;
    EXPECT_TRUE(Dark(At(s, kCheck.left + 6, boxTop + 6))) << "checked";
    EXPECT_TRUE(Dark(At(s, kCheck.left, boxTop + 6)));
    // The scroll bar: framed, its face inside.
    EXPECT_TRUE(Dark(At(s, kBar.left, (kBar.top + kBar.bottom) / 2)));
    EXPECT_EQ(At(s, kBar.left - 3, (kBar.top + kBar.bottom) / 2), At(s, 250, 10)) << "nothing left of it";
    EXPECT_GT(DarkIn(s, TbRect { kBar.top, kBar.left, int16_t(kBar.top + 16), kBar.right }), 10) << "its arrow";
    // The text typed, in the text item.
    EXPECT_GT(DarkIn(s, TbRect { kFirstText.top, kFirstText.left, int16_t(kFirstText.top + 14), int16_t(kFirstText.left + 40) }), 10);
    EXPECT_EQ(At(s, kFirstText.left + 120, kFirstText.top + 6), 0xFFFFFFu);
    // The tree list's white inside, the splitter's line.
    EXPECT_EQ(At(s, kTree.left + 50, kTree.top + 10), 0xFFFFFFu);
    EXPECT_NE(At(s, kSplitter.left + 50, kSplitter.top), At(s, 250, 10));
    cairo_surface_destroy(s);
}

// A list item and a tree list with a header in one window: the lines and their texts, the
// clicked line selected, the header's titles and the tree's item.
class TitledTree : public ATreeListView {
public:
    TitledTree() : ATreeListView(true) {}
    void GetHeaderTitles(StringPtr first, StringPtr second) override
    {
        std::memcpy(first, "\x04Name", 5);
        std::memcpy(second, "\x05Value", 6);
    }
};

TEST_F(WindowOnScreen, AListAndATreeListWithItsHeader)
{
    Open({
        { "DITL"_os, 901, "", ItemList({ { 8, TbRect { 5, 20, 20, 100 }, Text("Lists") } }) },
        { "DLOG"_os, 901, "", WindowSize(TbRect { 60, 40, 360, 440 }) },
    });
    TestDesc d(901);
    TbWindow* w = NewWindow(TbRect { 300, 300, 340, 340 }, false);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(d.AttachWindow(w), 0);
    constexpr TbRect kLines { 30, 20, 150, 200 };
    constexpr TbRect kTreeList { 30, 220, 200, 380 };
    auto* list = new AItemListView;
    ASSERT_GE(list->Install(&d, kLines, true, nullptr, nullptr, -1), 0);
    for (const char* text : { "Alpha", "Beta", "Gamma" }) {
        Str255 t {};
        t[0] = uint8_t(std::strlen(text));
        std::memcpy(t + 1, text, t[0]);
        ListContext* ctx = list->List();
        ASSERT_NE(AppendListItem(ctx, t, 0, 0, 0, nullptr, 1, 0, 0, &ctx->firstItem, &ctx->lastItem), nullptr);
    }
    list->RefreshList();
    auto* tree = new TitledTree;
    ASSERT_GE(tree->Install(&d, kTreeList, true, nullptr, nullptr, -1), 0);
    TreeItemDesc item;
    uint8_t label[] = "Watch";
    item.label = label;
    item.labelLength = 5;
    ASSERT_GE(tree->ListObject()->InsertItem(-1, -1, &item), 0);

    origin_ = TbPoint { w->bounds.top, w->bounds.left };
    TbWindowShow(w);
    TbWindowSelect(w);
    // A click on the second line, through the window's events.
    TbRect line2 {}, line1 {};
    ASSERT_TRUE(GetListLineRect(list->List(), 2, &line2, nullptr));
    ASSERT_TRUE(GetListLineRect(list->List(), 1, &line1, nullptr));
    for (uint16_t what : { kEventMouseDown, kEventMouseUp }) {
        TbEventRecord e {};
        e.what = what;
        e.where = TbPoint { int16_t(w->bounds.top + (line2.top + line2.bottom) / 2), int16_t(w->bounds.left + line2.left + 60) };
        HostInputSetPointer(e.where.h, e.where.v);
        d.DispatchEvent(e);
    }
    EXPECT_EQ(list->List()->selectedLine, 2);
    Update(d);

    cairo_surface_t* s = Shown();
    ASSERT_NE(s, nullptr);
    // The first line: its text on white.
    EXPECT_GT(DarkIn(s, TbRect { line1.top, line1.left, line1.bottom, int16_t(line1.left + 50) }), 10);
    EXPECT_EQ(At(s, line1.left + 120, (line1.top + line1.bottom) / 2), 0xFFFFFFu);
    // The selected line is marked across its width.
    EXPECT_NE(At(s, line2.left + 120, (line2.top + line2.bottom) / 2), 0xFFFFFFu);
    // The list's scroll bar along its right edge, framed.
    EXPECT_TRUE(Dark(At(s, list->ScrollBar()->rect.left, (kLines.top + kLines.bottom) / 2)));
    // Nothing of the list below its last line and its frame.
    EXPECT_EQ(DarkIn(s, TbRect { int16_t(list->GetBounds().bottom + 8), kLines.left, int16_t(list->GetBounds().bottom + 20),
                                 kLines.right }),
              0);
    // The tree list: the titles on the header line, the item's label below it.
    const TbRect head = tree->HeaderRect();
    EXPECT_GT(DarkIn(s, TbRect { head.top, head.left, head.bottom, int16_t(head.left + 60) }), 10) << "a title";
    const TbRect body = tree->ListRect();
    EXPECT_GT(DarkIn(s, TbRect { body.top, body.left, int16_t(body.top + 20), int16_t(body.left + 100) }), 10)
        << "the item";
    EXPECT_EQ(At(s, body.left + 60, body.bottom - 10), 0xFFFFFFu) << "the tree's white below its rows";
    cairo_surface_destroy(s);
}

// A tree list longer than its item, drawn with the window through the description's
// offscreen drawing: its scroll bar shows along the right edge (frame, arrows, thumb),
// and a press on the down arrow, through the window's events, moves the rows by one.
TEST_F(WindowOnScreen, ATreeListsScrollBarShowsThroughTheWindowsDrawingAndItsArrowScrolls)
{
    Open({
        { "DITL"_os, 902, "", ItemList({ { 8, TbRect { 5, 20, 20, 100 }, Text("Tree") } }) },
        { "DLOG"_os, 902, "", WindowSize(TbRect { 60, 40, 360, 440 }) },
    });
    TestDesc d(902);
    TbWindow* w = NewWindow(TbRect { 300, 300, 340, 340 }, false);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(d.AttachWindow(w), 0);
    constexpr TbRect kTreeList { 30, 20, 200, 300 };
    auto* tree = new ATreeListView;
    ASSERT_GE(tree->Install(&d, kTreeList, true, nullptr, nullptr, -1), 0);
    for (int i = 30; i >= 1; --i) {
        TreeItemDesc item;
        uint8_t label[8] = {};
        const int n = std::snprintf(reinterpret_cast<char*>(label), sizeof label, "Row %d", i);
        item.label = label;
        item.labelLength = int16_t(n);
        ASSERT_GE(tree->ListObject()->InsertItem(-1, -1, &item), 0);
    }
    TbControl* bar = tree->ListObject()->GetScrollBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_GT(TbControlGetMaximum(bar), 0) << "30 rows outrun the list";
    origin_ = TbPoint { w->bounds.top, w->bounds.left };
    TbWindowShow(w);
    TbWindowSelect(w);
    Update(d);

    cairo_surface_t* s = Shown();
    ASSERT_NE(s, nullptr);
    const TbRect b = bar->rect;
    const int middle = (b.top + b.bottom) / 2;
    EXPECT_TRUE(Dark(At(s, b.left, middle))) << "the bar's frame along its left edge";
    const int arrow = b.right - b.left;
    EXPECT_TRUE(Dark(At(s, (b.left + b.right) / 2, b.top + arrow - 1))) << "the up arrow's box";
    EXPECT_TRUE(Dark(At(s, (b.left + b.right) / 2, b.bottom - arrow))) << "the down arrow's box";
    EXPECT_EQ(At(s, b.left + 3, b.top + arrow + 3), 0xFFFFFFu) << "the thumb at the top, white";
    EXPECT_NE(At(s, b.left + 3, middle), 0xFFFFFFu) << "the track's face below it";
    // The first row's label shows; the press on the down arrow brings the second up.
    const TbRect body = tree->ListRect();
    const TbRect firstRow { int16_t(body.top + 2), int16_t(body.left + 2), int16_t(body.top + 18), int16_t(body.left + 80) };
    const int before = DarkIn(s, firstRow);
    EXPECT_GT(before, 10) << "\"Row 1\" on the first line";
    cairo_surface_destroy(s);
    for (uint16_t what : { kEventMouseDown, kEventMouseUp }) {
        TbEventRecord e {};
        e.what = what;
        e.where = TbPoint { int16_t(w->bounds.top + b.bottom - arrow / 2), int16_t(w->bounds.left + (b.left + b.right) / 2) };
        HostInputSetPointer(e.where.h, e.where.v);
        d.DispatchEvent(e);
    }
    EXPECT_EQ(TbControlGetValue(bar), 1) << "the press reached the tree's bar";
    Update(d);
    s = Shown();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(Dark(At(s, b.left, middle))) << "the bar is drawn again with the rows";
    EXPECT_NE(DarkIn(s, firstRow), before) << "the first line shows another row";
    cairo_surface_destroy(s);
}

} // namespace
