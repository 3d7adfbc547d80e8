// Array views, check lists and choosers in a real window: columns, rows, the keys and
// clicks that move the current row or the selection, what they send, and pixels.
#include "framework/core/VArrayValue.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VPainter.h"
#include "framework/views/VScrollBar.h"
#include "framework/views/VScroller.h"
#include "framework/windows/VArrayView.h"
#include "framework/windows/VChooser.h"
#include "framework/windows/VNativeEvent.h"
#include "framework/windows/VWindow.h"
#include "tests/support/ScreenSupport.h"
#include "toolbox/Windows.h"
#include "tests/framework/views/ViewWorld.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

TbEventRecord Key(uint32_t virtualKey, bool shift = false)
{
    TbEventRecord r {};
    r.what = kEventKeyDown;
    r.message = (uint32_t(VirtualKeyCode(virtualKey)) << 8) | (VirtualKeyEntry(virtualKey) & 0xFF);
    r.modifiers = shift ? kModifierShift : 0;
    return r;
}

// A click held for the call (MouseDown takes it by reference).
struct Click {
    Click(int32_t x, int32_t y, int16_t count = 1) : clic(x, y, 0, false, false, false, false, false, count, 0) { }
    operator VClic&() { return clic; }
    VClic clic;
};

// Records the notifications that pass on to the window.
class Recorder : public VViewScroller {
public:
    using VViewScroller::VViewScroller;
    bool Notify(VFrame* sender, int32_t code, intptr_t data) override
    {
        if (code > 0)
            sent.push_back({ code, data });
        return VViewScroller::Notify(sender, code, data);
    }
    std::vector<std::pair<int32_t, intptr_t>> sent;
};

class ArrayViewsTest : public testing::Test {
protected:
    void SetUp() override
    {
        world_.Make();
        window = new VWindow(nullptr, 5, false, false, false);
        window->SetPosition(20, 40, 0);
        window->SetSize(300, 240, 0);
        window->SetShown(true);
        scroller = new Recorder(window, true, false, false, nullptr);
        scroller->SetPosition(10, 10, 0);
        scroller->SetSize(200, 80, 0);
    }
    void TearDown() override
    {
        delete window;
        world_.End();
    }
    uint32_t PortPixel(int x, int y)
    {
        cairo_surface_t* s = window->GetToolboxWindow()->port.surface;
        cairo_surface_flush(s);
        return testsupport::PixelAt(s, x, y) & 0xFFFFFF;
    }
    ViewWorld world_;
    VWindow* window = nullptr;
    Recorder* scroller = nullptr;
};

} // namespace

TEST_F(ArrayViewsTest, ACheckListHasItsBoxColumnAndTheNamesFillingTheRest)
{
    VArrayBoolean flags;
    VArrayString names;
    for (const char* n : { "one", "two", "three", "four", "five", "six", "seven" }) {
        flags.AppendBoolean(false);
        VStr<255> s;
        s.FromAnsiCString(n);
        names.AppendString(s);
    }
    flags.SetCurrentIndex(1);
    names.SetCurrentIndex(1);
    auto* list = new VCheckList(scroller, 5, 6);
    scroller->SetScrolledView(list, true);
    list->SetItems(&flags, &names);
    ASSERT_EQ(2, list->CountColumns());
    EXPECT_EQ(20, list->GetColumnWidth(0));
    EXPECT_EQ(list->GetWidth() - 20, list->GetColumnWidth(1));
    EXPECT_EQ(7 * 14, list->GetExtentHeight());
    EXPECT_TRUE(scroller->GetVerticalBar()->IsScrollable());
    // A wider list: the names' column takes the difference.
    scroller->SetSize(240, 80, 0);
    EXPECT_EQ(20, list->GetColumnWidth(0));
    EXPECT_EQ(list->GetWidth() - 20, list->GetColumnWidth(1));

    // A click in the names of row 3: the row becomes current, the click is told.
    list->MouseDown(Click(60, 2 * 14 + 3));
    EXPECT_EQ(3, flags.GetCurrentIndex());
    EXPECT_EQ(3, names.GetCurrentIndex());
    EXPECT_EQ(&names, list->GetCurrentArray());
    ASSERT_EQ(1u, scroller->sent.size());
    EXPECT_EQ(5, scroller->sent[0].first);
    EXPECT_FALSE(flags.GetBoolean(3));
    // The same row again outside the boxes: nothing.
    scroller->sent.clear();
    list->MouseDown(Click(80, 2 * 14 + 5));
    EXPECT_TRUE(scroller->sent.empty());
    // The space bar toggles the current row's box although the click was in the names.
    EXPECT_EQ(0, list->KeyDown(Key(32)));
    EXPECT_TRUE(flags.GetBoolean(3));
    ASSERT_EQ(1u, scroller->sent.size());
    EXPECT_EQ(reinterpret_cast<intptr_t>(&flags), scroller->sent[0].second);
    // A click on a box toggles it, even in the current row.
    scroller->sent.clear();
    list->MouseDown(Click(5, 2 * 14 + 5));
    EXPECT_FALSE(flags.GetBoolean(3));
    EXPECT_EQ(1u, scroller->sent.size());

    // Down to the last row scrolls it into view; Down on the last row sends nothing.
    scroller->sent.clear();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0, list->KeyDown(Key(40)));
    EXPECT_EQ(7, flags.GetCurrentIndex());
    EXPECT_EQ(4u, scroller->sent.size());
    EXPECT_EQ(7 * 14 - list->GetHeight(), list->GetScrollY());
    scroller->sent.clear();
    EXPECT_EQ(0, list->KeyDown(Key(40)));
    EXPECT_TRUE(scroller->sent.empty());
    EXPECT_EQ(7, flags.GetCurrentIndex());
    // Enter with a double-click code sends it; other keys are not the list's.
    EXPECT_EQ(0, list->KeyDown(Key(13)));
    ASSERT_EQ(1u, scroller->sent.size());
    EXPECT_EQ(6, scroller->sent[0].first);
    EXPECT_EQ(1, list->KeyDown(Key(65)));
}

TEST_F(ArrayViewsTest, TheCurrentRowIsHighlightedOnThePort)
{
    VArrayLong numbers;
    for (int32_t v : { 10, 20, 30 })
        numbers.AppendLong(v);
    numbers.SetCurrentIndex(2);
    auto* view = new VArrayView(scroller, 0, 0);
    scroller->SetScrolledView(view, true);
    view->AddColumn(&numbers, 100, true);
    view->Invalidate(kInvalImmediate);
    int32_t ox, oy;
    view->GetWindowOrigin(&ox, &oy);
    const uint32_t plain = PortPixel(ox + 90, oy + 5);       // row 1, right of its text
    const uint32_t current = PortPixel(ox + 90, oy + 14 + 5); // row 2
    EXPECT_NE(plain, current);
    EXPECT_EQ(plain, PortPixel(ox + 90, oy + 28 + 5));
    // No columns: a click does nothing.
    view->RemoveAllColumns();
    EXPECT_TRUE(view->MouseDown(Click(5, 5)));
    EXPECT_TRUE(scroller->sent.empty());
}

namespace {

// Cells painted green, the selected one red.
class Swatches : public VChooser {
public:
    using VChooser::VChooser;
    void DrawCell(VPainter& p, VObject*, bool selected) override
    {
        if (selected)
            p.SetFillRGB(255, 0, 0);
        else
            p.SetFillRGB(0, 255, 0);
        p.SetFillPattern(5);
        int16_t w, h;
        CellSize(&w, &h);
        p.PaintRect(1, 1, w - 2, h - 2);
    }
};

} // namespace

TEST_F(ArrayViewsTest, AChooserWrapsItsCellsAndMovesTheSelectionByKeysAsByClicks)
{
    std::vector<VObject> objects(10);
    std::vector<VObject*> items;
    for (VObject& o : objects)
        items.push_back(&o);
    auto* chooser = new Swatches(scroller, 30, 20, &items, 7, 8);
    scroller->SetScrolledView(chooser, true);
    const int32_t width = chooser->GetWidth();
    int32_t rows, columns;
    chooser->Grid(&rows, &columns);
    EXPECT_EQ(width / 30, columns);
    EXPECT_EQ((10 + columns - 1) / columns, rows);
    EXPECT_EQ(rows * 20, chooser->GetExtentHeight());
    EXPECT_EQ(0, chooser->Selection());

    // A click on the second cell selects it and tells the parent.
    chooser->MouseDown(Click(35, 5));
    EXPECT_EQ(2, chooser->Selection());
    EXPECT_EQ(&objects[1], chooser->SelectedItem());
    ASSERT_EQ(1u, scroller->sent.size());
    EXPECT_EQ(7, scroller->sent[0].first);
    EXPECT_EQ(2, scroller->sent[0].second);
    // The selected cell is red on the port, the others green.
    chooser->Invalidate(kInvalImmediate);
    int32_t ox, oy;
    chooser->GetWindowOrigin(&ox, &oy);
    EXPECT_EQ(0xFF0000u, PortPixel(ox + 45, oy + 10));
    EXPECT_EQ(0x00FF00u, PortPixel(ox + 15, oy + 10));

    // Keys move it and send exactly what a click sends.
    struct Case {
        uint32_t vk;
        bool shift;
        int32_t selection; // afterwards; unchanged sends nothing
    };
    const Case cases[] = {
        { 39, false, 3 },                   // Right
        { 9, true, 2 },                     // Shift-Tab
        { 40, false, 2 + columns },         // Down
        { 38, false, 2 },                   // Up
        { 38, false, 2 },                   // Up in the first row: nothing
        { 34, false, 10 },                  // Page Down: the last
        { 39, false, 10 },                  // Right on the last: nothing
        { 40, false, 10 },                  // Down in the last row: nothing
        { 33, false, 1 },                   // Page Up: the first
        { 37, false, 1 },                   // Left on the first: nothing
    };
    for (const Case& c : cases) {
        scroller->sent.clear();
        const int32_t before = chooser->Selection();
        EXPECT_EQ(0, chooser->KeyDown(Key(c.vk, c.shift)));
        EXPECT_EQ(c.selection, chooser->Selection()) << c.vk;
        if (c.selection == before) {
            EXPECT_TRUE(scroller->sent.empty()) << c.vk;
        } else {
            ASSERT_EQ(1u, scroller->sent.size()) << c.vk;
            EXPECT_EQ((std::pair<int32_t, intptr_t> { 7, c.selection }), scroller->sent[0]);
        }
    }
    // Enter and a double click on the selection activate it.
    scroller->sent.clear();
    EXPECT_EQ(0, chooser->KeyDown(Key(13)));
    chooser->MouseDown(Click(5, 5, 2));
    EXPECT_EQ((std::vector<std::pair<int32_t, intptr_t>> { { 8, 1 }, { 8, 1 } }), scroller->sent);
    // A click past the last cell changes nothing while the first is kept selected.
    scroller->sent.clear();
    chooser->MouseDown(Click(width - 1, rows * 20 - 1));
    EXPECT_EQ(1, chooser->Selection());
    EXPECT_EQ(1, chooser->KeyDown(Key(65)));
}

TEST_F(ArrayViewsTest, AChooserNarrowerThanOneCellStillHasOneColumn)
{
    std::vector<VObject> objects(3);
    std::vector<VObject*> items { &objects[0], &objects[1], &objects[2] };
    auto* chooser = new Swatches(scroller, 500, 20, &items, 7, 0);
    scroller->SetScrolledView(chooser, true);
    int32_t rows, columns;
    chooser->Grid(&rows, &columns);
    EXPECT_EQ(1, columns);
    EXPECT_EQ(3, rows);
    EXPECT_EQ(60, chooser->GetExtentHeight());
    // The page step is the height rounded up to whole cells.
    EXPECT_EQ((chooser->GetHeight() + 19) / 20 * 20, chooser->GetVerticalPageStep(false));
    EXPECT_EQ(20, chooser->GetVerticalLineStep(false));
    chooser->SetItemsSelectingFirst(&items);
    EXPECT_EQ(1, chooser->Selection());
    chooser->SetItems(&items);
    EXPECT_EQ(0, chooser->Selection());
    chooser->SetItems(nullptr);
    EXPECT_EQ(0, chooser->GetExtentHeight());
    EXPECT_EQ(nullptr, chooser->SelectedItem());
}
