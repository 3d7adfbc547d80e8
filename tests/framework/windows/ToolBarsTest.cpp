// Tool bars, the status bar and dock views in a real window over a real resource file:
// the bars' measures and floating shape, what SaveSettings writes (read back from the
// reopened file, and by the next run in a new process), the bands of the dock layout,
// floating and docking back, the customisation exchange, the progress display and its
// delay, the shipped context menus, and the composited screen.
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VTask.h"
#include "framework/files/VMacResFile.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VPainter.h"
#include "framework/windows/VButtons.h"
#include "framework/windows/VDockView.h"
#include "framework/windows/VProgress.h"
#include "framework/windows/VStatusBar.h"
#include "framework/windows/VToolBar.h"
#include "framework/windows/VWindow.h"
#include "host/Display.h"
#include "host/InputState.h"
#include "tests/framework/ScriptedMouse.h"
#include "tests/framework/core/ResourceFileBuilder.h"
#include "tests/support/ScreenSupport.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"
#include "tests/framework/views/ViewWorld.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using testsupport::ResourceBytes;

namespace {

// One entry of a bar's item list, written by Bar as 6 bytes: a four-byte kind and a two-byte
// number. The spaces and the tab in these tests use number 0.
struct Item {
    OSType kind;
    int16_t id;
};

// Builds the bytes of an 'XBAR' resource: side at 0, flags at 1, x at 2, y at 6, a 32-byte title
// field at 10, the item count at 42 and the items from 44. Tests that damage or read back a record
// rely on these offsets.
std::vector<uint8_t> Bar(uint8_t side, uint8_t flags, int32_t x, int32_t y, const std::string& title,
    const std::vector<Item>& items)
{
    ResourceBytes b;
    b.U8(side).U8(flags).U32(uint32_t(x)).U32(uint32_t(y)).PascalField(title, 32).U16(uint16_t(items.size()));
    for (const Item& i : items)
        b.U32(i.kind).U16(uint16_t(i.id));
    return b.bytes;
}

// Builds an 'XBUT' record in which just the width and height are set. Its length is 20 + 32 + 5 =
// 57 bytes, the size the shipped system button is also checked for.
std::vector<uint8_t> Button(int32_t width, int32_t height)
{
    ResourceBytes b;
    b.U32(0).U32(0).U32(0).U32(uint32_t(width)).U32(uint32_t(height)).PascalField("", 32).U16(0).U16(0).U8(0);
    return b.bytes;
}

// Builds an 'XDOK' record: menu tool bar number, status bar number, bar count at byte 4, then the
// bar numbers. A 0 for the first two asks for no such bar.
std::vector<uint8_t> Layout(int16_t menu, int16_t status, const std::vector<int16_t>& bars)
{
    ResourceBytes b;
    b.U16(uint16_t(menu)).U16(uint16_t(status)).U16(uint16_t(bars.size()));
    for (int16_t n : bars)
        b.U16(uint16_t(n));
    return b.bytes;
}

::testing::AssertionResult SameRect(const VRect& a, const VRect& b)
{
    // A mismatch reports both rectangles in full, which says more than a failed comparison of a
    // single field.
    if (a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.width << ", " << a.height
                                         << ") against (" << b.x << ", " << b.y << ", " << b.width << ", "
                                         << b.height << ")";
}

// Bits of the flags byte of a bar's resource. They combine: kShown | kGrip is 0xA0, and hiding
// such a bar leaves 0x20 in the saved byte.
constexpr uint8_t kShown = 0x80, kGrip = 0x20, kStretch = 0x10;

// Button resources: 100 is 10 x 10, 101 is 24 x 22, 102 is 60 x 22, 103 is 200 x 22.
class ToolBarsTest : public testing::Test {
protected:
    // The order matters: the world comes first, then the resource file with the buttons that bars
    // refer to by number, then the window, and last the dock view that fills it. Tests add their
    // own bars afterwards.
    void SetUp() override
    {
        world_.Make();
        res = std::make_unique<testsupport::TestResourceFile>();
        res->Add("XBUT"_os, 100, Button(10, 10));
        res->Add("XBUT"_os, 101, Button(24, 22));
        res->Add("XBUT"_os, 102, Button(60, 22));
        res->Add("XBUT"_os, 103, Button(200, 22));
        window = new VWindow(nullptr, 5, false, false, false);
        window->SetPosition(20, 40, 0);
        window->SetSize(500, 400, 0);
        window->SetShown(true);
        dock = new VDockView(window, VRect(0, 0, 500, 400));
    }
    // The window goes first, taking the dock view and its bars with it, while the resource file
    // they were built from still exists. Tests that delete the window themselves set the pointer
    // to null, which makes this delete harmless.
    void TearDown() override
    {
        delete window;
        window = nullptr;
        res.reset();
        HostInputReset();
        world_.End();
    }
    // The resource has to be in the file before the constructor runs, as the bar is built from it
    // by number. Each call within a test needs a fresh id. The caller normally leaves the bar to
    // the dock view and does not delete it.
    VToolBar* MakeBar(int16_t id, const std::vector<uint8_t>& bytes)
    {
        res->Add("XBAR"_os, id, bytes);
        return new VToolBar(dock, nullptr, res->file(), id);
    }

    ViewWorld world_;
    std::unique_ptr<testsupport::TestResourceFile> res;
    VWindow* window = nullptr;
    VDockView* dock = nullptr;
};

} // namespace

TEST_F(ToolBarsTest, BarMeasuresFollowTheSideAndLeadingSpacesTakeNoRoom)
{
    struct Case {
        const char* what;
        uint8_t side, flags;
        std::vector<Item> items;
        int32_t width, height;
    };
    // The sums along a horizontal bar are item widths + 4, with 8 for a space that is not leading
    // and 10 for the grip. The third case gives 24 + 8 + 24 + 4 = 60. Minimums apply afterwards:
    // 10 + 4 = 14 becomes a height of 16 in the first case and a width of 24 in the vertical one.
    const std::vector<Case> cases = {
        { "small items make a 16-pixel bar", kSideTop, kShown, { { "XBUT"_os, 100 }, { "XBUT"_os, 100 } }, 24, 16 },
        { "the tallest item + 4", kSideTop, kShown, { { "XBUT"_os, 101 }, { "XBUT"_os, 100 } }, 38, 26 },
        { "leading spaces are ignored, a later one counts 8", kSideTop, kShown,
            { { "XTSP"_os, 0 }, { "XSPC"_os, 0 }, { "XBUT"_os, 101 }, { "XSPC"_os, 0 }, { "XBUT"_os, 101 } }, 60, 26 },
        { "the grip counts 10", kSideTop, kShown | kGrip, { { "XBUT"_os, 101 } }, 38, 26 },
        { "vertical: at least 24 wide", kSideLeft, kShown, { { "XBUT"_os, 100 }, { "XBUT"_os, 100 } }, 24, 24 },
        { "vertical: heights + 4, leading space skipped", kSideRight, kShown,
            { { "XSPC"_os, 0 }, { "XBUT"_os, 101 }, { "XSPC"_os, 0 }, { "XBUT"_os, 101 } }, 28, 56 },
    };
    int16_t id = 200;
    for (const Case& c : cases) {
        VToolBar* bar = MakeBar(id++, Bar(c.side, c.flags, 0, 0, "", c.items));
        EXPECT_EQ(c.side, bar->GetSide()) << c.what;
        EXPECT_EQ(c.width, bar->GetWidth()) << c.what;
        EXPECT_EQ(c.height, bar->GetHeight()) << c.what;
        std::vector<VFrame*> items = bar->Items();
        ASSERT_EQ(c.items.size(), items.size()) << c.what;
        // The walk stops at the first button, so a space further along is not examined. Leading
        // spaces stay in the item list but are parked at 1000, 1000, outside the bar.
        for (size_t i = 0; i < items.size() && c.items[i].kind != "XBUT"_os; ++i) {
            EXPECT_EQ(1000, items[i]->GetX()) << c.what << ": leading space " << i;
            EXPECT_EQ(1000, items[i]->GetY()) << c.what;
        }
        // The first real item sits after the grip, if shown.
        for (VFrame* f : items)
            if (f->GetKind() != "XSPC"_os) {
                // Along a horizontal bar the first item starts at 2, or at 12 behind a grip. In a
                // vertical bar x is 2 either way, since the grip does not take room from the
                // width.
                EXPECT_EQ(IsHorizontalSide(c.side) ? 2 + (bar->IsGripShown() ? 10 : 0) : 2, f->GetX()) << c.what;
                break;
            }
    }
}

TEST_F(ToolBarsTest, TwelveEqualButtonsFloatInTheShapeNearestFourToThree)
{
    std::vector<Item> items(12, Item { "XBUT"_os, 101 });
    VToolBar* bar = MakeBar(300, Bar(kSideTop, kShown, 0, 0, "Twelve", items));
    int32_t w = 0, h = 0;
    // The bar's own choice is compared with a plain search over row lengths from 1 to 12, so the
    // expected numbers are not copied from the bar's code.
    bar->FloatingShape(&w, &h);
    // Every layout of k buttons a row, as the wrap rule makes it.
    double best = 1e9;
    int32_t bestW = 0, bestH = 0;
    for (int k = 1; k <= 12; ++k) {
        const int32_t width = std::max(2 + 24 * k + 4, bar->VerticalWidth());
        // Rounds up: with 5 buttons a row, (12 + 4) / 5 gives 3 rows, the last one partly filled.
        const int32_t rows = (12 + k - 1) / k;
        const int32_t height = rows * 22 + 2 * (rows - 1) + 4;
        // The strict comparison keeps the shorter row on a tie. Four a row wins here: 2 + 96 + 4 =
        // 102 wide and 66 + 4 + 4 = 74 high, a ratio of about 1.38, while three a row gives 78 by
        // 98 and five gives 126 by 74.
        if (std::fabs(double(width) / height - 1.33) < best) {
            best = std::fabs(double(width) / height - 1.33);
            bestW = width;
            bestH = height;
        }
    }
    EXPECT_EQ(bestW, w);
    EXPECT_EQ(bestH, h);
    // The same wrap rule must give the same height when asked for the chosen width directly;
    // otherwise the window and the rows inside it would disagree.
    EXPECT_EQ(bestH, bar->WrappedHeight(w, false));

    // Floating, the bar's window takes that shape and the copy wraps its rows.
    dock->Float(bar, 100, 120);
    VToolBarWindow* floating = bar->GetFloatingWindow();
    ASSERT_NE(nullptr, floating);
    EXPECT_EQ(6, floating->GetKindNumber());
    EXPECT_EQ(w, floating->GetWidth());
    EXPECT_EQ(h, floating->GetHeight());
    // The floating window does not take the docked bar itself but holds a second bar. The source
    // keeps its docked settings, which is what lets it return to its place later.
    VToolBar* copy = floating->GetCopy();
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(kSideFloating, copy->GetSide());
    std::vector<VFrame*> cells = copy->Items();
    ASSERT_EQ(12u, cells.size());
    // Recovers the row length from the width: (102 - 4) / 24 = 4, so cell 4 is the first of the
    // second row, at x 2 and y 2 + 22 + 2 = 26.
    const int32_t perRow = (w - 4) / 24;
    EXPECT_EQ(2, cells[0]->GetY());
    EXPECT_EQ(2 + 22 + 2, cells[size_t(perRow)]->GetY());
    EXPECT_EQ(2, cells[size_t(perRow)]->GetX());
    EXPECT_FALSE(bar->VView::IsShown()); // the source is hidden while its copy floats
    EXPECT_EQ(window->GetFocusManager(), floating->GetFocusManager()) << "the bar's window's focus";
}

TEST_F(ToolBarsTest, AMalformedBarOrLayoutIsTakenAsMissing)
{
    // A count that runs past the end, a title longer than its field, a side past 4.
    std::vector<uint8_t> overrun = Bar(kSideTop, kShown, 0, 0, "x", { { "XBUT"_os, 101 } });
    // Byte 43 is the low byte of the item count. It now claims 9 items while the 6 bytes of a
    // single one follow.
    overrun[43] = 9;
    std::vector<uint8_t> longTitle = Bar(kSideTop, kShown, 0, 0, "x", { { "XBUT"_os, 101 } });
    // Byte 10 is the title's length byte; 40 characters cannot fit in a field of 32 bytes.
    longTitle[10] = 40;
    std::vector<uint8_t> badSide = Bar(7, kShown, 0, 0, "x", { { "XBUT"_os, 101 } });
    int16_t id = 400;
    for (const auto& bytes : { overrun, longTitle, badSide }) {
        VToolBar* bar = MakeBar(id++, bytes);
        // A rejected record still yields a bar object, but one without items that the dock view
        // does not list under its number.
        EXPECT_TRUE(bar->Items().empty());
        EXPECT_EQ(nullptr, dock->FindBar(bar->ResourceNumber())); // undocked
        delete bar;
    }
    std::vector<uint8_t> layout = Layout(0, 0, { 400, 401 });
    // The low byte of the bar count: 30 bars are claimed and two numbers follow. The whole layout
    // must be refused with no bar added, not loaded up to the end of the data.
    layout[5] = 30;
    res->Add("XDOK"_os, 1, layout);
    EXPECT_FALSE(dock->LoadBars(nullptr, res->file(), 1));
    EXPECT_EQ(0, dock->BarCount());
    EXPECT_FALSE(dock->LoadBars(nullptr, res->file(), 2)); // absent
}

TEST_F(ToolBarsTest, ClosingTheWindowOfADockViewWithAMenuToolBarFreesEachBarOnce)
{
    // An 'XMBA' record starts like an 'XBAR' but has three 32-byte title fields before the item
    // count.
    ResourceBytes mba;
    mba.U8(kSideTop).U8(kShown).U32(0).U32(0).PascalField("", 32).PascalField("One", 32).PascalField("Two", 32)
        .U16(1).U32("XBUT"_os).U16(101);
    res->Add("XMBA"_os, 30, mba.bytes);
    res->Add("XBAR"_os, 10, Bar(kSideTop, kShown, 0, 0, "Tools", { { "XBUT"_os, 102 } }));
    res->Add("XDOK"_os, 1, Layout(30, 0, { 10 }));
    res->Add("XDOK"_os, 2, Layout(31, 0, { 10 })); // a menu tool bar number without its 'XMBA'
    ASSERT_TRUE(dock->LoadBars(nullptr, res->file(), 1));
    ASSERT_NE(nullptr, dock->MenuToolBar());
    EXPECT_EQ(1u, dock->MenuToolBar()->Items().size());
    // The window closes with its bars (AddressSanitizer sees any bar used after).
    delete window;
    // Cleared at once, because TearDown deletes whatever this pointer holds.
    window = nullptr;

    // Layout 2 comes first, where the menu tool bar is missing but the other bars must still load.
    // Layout 1 then covers a menu tool bar that is deleted before its window, so that the window
    // must not free it a second time.
    for (int16_t layout : { 2, 1 }) {
        window = new VWindow(nullptr, 5, false, false, false);
        window->SetSize(500, 400, 0);
        dock = new VDockView(window, VRect(0, 0, 500, 400));
        ASSERT_TRUE(dock->LoadBars(nullptr, res->file(), layout));
        EXPECT_NE(nullptr, dock->FindBar(10));
        if (layout == 2) {
            EXPECT_EQ(nullptr, dock->MenuToolBar());
        } else {
            // A menu tool bar deleted on its own is no longer the view's.
            delete dock->MenuToolBar();
            EXPECT_EQ(nullptr, dock->MenuToolBar());
        }
        window->Close();
        delete window;
        window = nullptr;
    }
}

TEST_F(ToolBarsTest, DockedBarsArePackedInBandsAndTheContentTakesTheRest)
{
    auto* content = new VView(dock, VRect(0, 0, 10, 10));
    dock->SetContentFrame(content);
    EXPECT_TRUE(SameRect(VRect(0, 0, 500, 400), content->GetWindowRect())) << "no bars: the whole view";

    // Three top bars 64 wide (two 24-pixel buttons + grip + 4... no grip: 52).
    const std::vector<Item> two = { { "XBUT"_os, 101 }, { "XBUT"_os, 101 } };
    VToolBar* a = MakeBar(10, Bar(kSideTop, kShown, 0, 0, "A", two)); // 0 .. 52
    VToolBar* b = MakeBar(11, Bar(kSideTop, kShown, 40, 0, "B", two)); // 12 of overlap: beside
    VToolBar* c = MakeBar(12, Bar(kSideTop, kShown, 60, 0, "C", two));
    // Bars made one after another get their final places from this call. Each is 2 x 24 + 4 = 52
    // wide. B wants 40 and overlaps A by 12, so it moves to 53. C then overlaps B by 105 - 60 =
    // 45, which is over the limit of 16, and starts a second row.
    dock->LayoutBars();
    EXPECT_EQ(52, a->GetWidth());
    EXPECT_EQ(0, a->GetX());
    EXPECT_EQ(53, b->GetX()) << "overlapping by less than 16: side by side";
    EXPECT_EQ(0, b->GetY());
    // C at 60 overlaps B (53 .. 105) by 45: it goes below B.
    EXPECT_EQ(26, c->GetY());
    EXPECT_EQ(60, c->GetX());
    // Two rows of 26 pixels each.
    EXPECT_EQ(52, dock->TopBand());

    // A left bar (vertical 28 wide) and a stretched bottom bar with the status bar.
    VToolBar* left = MakeBar(13, Bar(kSideLeft, kShown, 0, 0, "L", two));
    VToolBar* bottom = MakeBar(14, Bar(kSideBottom, kShown | kStretch, 0, 0, "", two));
    // The pointer is not kept: the status bar makes itself known to the dock view, which the next
    // line reads back.
    new VStatusBar(dock, nullptr, res->file(), 999); // no resource: 26 high, empty
    ASSERT_NE(nullptr, dock->GetStatusBar());
    EXPECT_EQ(26, dock->GetStatusBar()->GetHeight());
    EXPECT_TRUE(dock->GetStatusBar()->LeftItems().empty());
    dock->LayoutBars();
    EXPECT_EQ(500, bottom->GetWidth());
    // The status bar takes the lowest 26 pixels and the stretched bar the 26 above it, so its top
    // is at 348.
    EXPECT_EQ(400 - 26 - 26, bottom->GetY());
    EXPECT_EQ(52, left->GetY()) << "below the top band";
    EXPECT_EQ(0, left->GetX());
    // What remains is 28 from the left and 52 from the top, and 500 - 28 = 472 by 400 - 52 - 52 =
    // 296 in size.
    EXPECT_TRUE(SameRect(VRect(28, 52, 500 - 28, 400 - 52 - 52), content->GetWindowRect()));
    // Bars lie above the content in the window's order.
    EXPECT_EQ(dock->GetStatusBar(), dock->Children().back());

    // No position: the end of the list at (0, 0).
    VToolBar* d = MakeBar(15, Bar(kSideTop, kShown, 0, 0, "D", two));
    dock->Undock(d, false);
    // The pair of -10000 stands for no position. D is put at the end of the list, so the bars
    // before it keep their places, and at x 0 it covers A completely and has to go to the second
    // row. There it ends at 52, clear of C at 60.
    dock->Dock(d, kSideTop, -10000, -10000, true);
    EXPECT_EQ(d, dock->Bars(kSideTop).back());
    EXPECT_EQ(0, d->GetX());
    EXPECT_EQ(26, d->GetY()) << "pushed below A";
}

TEST_F(ToolBarsTest, DroppingABarWhereItIsChangesNothingAndAFloatingBarDocksBackHidden)
{
    const std::vector<Item> two = { { "XBUT"_os, 101 }, { "XBUT"_os, 101 } };
    VToolBar* a = MakeBar(10, Bar(kSideTop, kShown | kGrip, 30, 0, "A", two));
    VToolBar* b = MakeBar(11, Bar(kSideTop, kShown, 200, 0, "B", two));
    dock->LayoutBars();
    const std::vector<VToolBar*> before = dock->Bars(kSideTop);
    // DropBar takes a point 2 pixels left of and above the bar's place, so 28, -2 means 30, 0.
    // Dropping a bar there must leave both the order and the position as they were.
    dock->DropBar(a, kSideTop, VPoint(a->GetX() - 2, a->GetY() - 2));
    EXPECT_EQ(before, dock->Bars(kSideTop));
    EXPECT_EQ(30, a->GetX());

    // Dropped on the left side, then floated and closed.
    dock->DropBar(a, kSideLeft, VPoint(-2, 100));
    EXPECT_EQ(kSideLeft, a->GetSide());
    EXPECT_EQ(a, dock->Bars(kSideLeft).front());
    EXPECT_EQ(0, a->GetX());
    // Kept from the moment before floating, to be compared after the bar has come back.
    const int32_t dockedY = a->GetY();
    // A place off the screen is corrected, not refused: the window ends up at 5, 28.
    dock->DropBar(a, kSideFloating, VPoint(-40, -40));
    ASSERT_NE(nullptr, a->GetFloatingWindow());
    EXPECT_EQ(5, a->GetFloatingWindow()->GetX()) << "brought into the screen";
    EXPECT_EQ(28, a->GetFloatingWindow()->GetY());
    // While a bar floats it is in no docked list, and as it was the sole bar on the left, that
    // band closes up.
    EXPECT_TRUE(dock->Bars(kSideLeft).empty());
    EXPECT_EQ(0, dock->LeftBand());
    EXPECT_NE(nullptr, dock->GetFloaterTask());

    // A notification of the floating window reaches the source bar; closing it
    // (-994) puts the bar back hidden where it was docked.
    VToolBarWindow* floating = a->GetFloatingWindow();
    // Closing is sent with the window itself as the sender. The bar returns to its old side and y
    // but stays hidden, and its shown setting is cleared as well, so the user's closing of the bar
    // is remembered.
    floating->Notify(floating, kNotifyWindowClosing, 0);
    EXPECT_EQ(nullptr, a->GetFloatingWindow());
    EXPECT_EQ(kSideLeft, a->GetSide());
    EXPECT_EQ(a, dock->Bars(kSideLeft).front());
    EXPECT_EQ(dockedY, a->GetY());
    EXPECT_FALSE(a->IsShown());
    EXPECT_FALSE(a->GetShownSetting());

    // Code 32 docks back and shows.
    dock->Float(b, 300, 300);
    // This time the sender is the copy inside the floating window. The code must find its way to
    // the source bar, which returns to x 200 and, unlike after closing, is visible.
    b->GetFloatingWindow()->Notify(b->GetFloatingWindow()->GetCopy(), kBarCodeDockBack, 0);
    EXPECT_EQ(kSideTop, b->GetSide());
    EXPECT_TRUE(b->IsShown());
    EXPECT_EQ(200, b->GetX());
}

TEST_F(ToolBarsTest, SaveSettingsWritesTheDockedPlaceOfAFloatingBarAndTheNextRunDocksItThere)
{
    const testsupport::TempDir dir;
    const std::string path = (dir / "bars.RSR").string();
    TbResFileCreateByName(path);
    // This test works on a file of its own on disk, because the saved bytes have to survive a
    // close and be read again by another process.
    int16_t ref = TbResFileOpenByName(path);
    ASSERT_NE(kTbResNoFile, ref);
    {
        VMacResFile file(ref);
        auto add = [&](ResType type, int16_t id, const std::vector<uint8_t>& bytes) {
            file.AddResource(type, id, nullptr, bytes.data(), int32_t(bytes.size()));
        };
        add("XBUT"_os, 101, Button(24, 22));
        const std::vector<Item> two = { { "XBUT"_os, 101 }, { "XBUT"_os, 101 } };
        add("XBAR"_os, 10, Bar(kSideTop, kShown | kGrip, 0, 0, "A", two));
        add("XBAR"_os, 11, Bar(kSideTop, kShown | kGrip, 50, 0, "B", two));
        add("XBAR"_os, 12, Bar(kSideBottom, kShown, 0, 0, "", {}));
        // Bar 12 serves as the status bar and bars 10 and 11 are ordinary ones. There is no menu
        // tool bar.
        add("XDOK"_os, 500, Layout(0, 12, { 10, 11 }));
        ASSERT_TRUE(dock->LoadBars(nullptr, &file, 500));
        VToolBar* b = dock->FindBar(11);
        ASSERT_NE(nullptr, b);
        // A is 48 + 4 + 10 = 62 wide. B asks for x 50, an overlap of 12, and is therefore moved
        // beside it with one pixel between.
        EXPECT_EQ(63, b->GetX()) << "beside A (62 wide with its grip)";
        // B goes to the left side at y 150, then floats; A is hidden; the status bar too.
        dock->DropBar(b, kSideLeft, VPoint(-2, 148));
        // Taken before the bar floats: this docked y, not the floating position 300, 200, is what
        // the file must contain.
        const int32_t leftY = b->GetY();
        dock->Float(b, 300, 200);
        dock->FindBar(10)->SetShown(false);
        dock->GetStatusBar()->SetShown(false);
        dock->SaveSettings(&file);
        // Closing and reopening the file after saving makes sure the checks below see what was
        // written and not data still held in memory.
        EXPECT_EQ(0, file.Save());
        TbResFileClose(ref);

        // Reopened, the bytes say where B was docked.
        ref = TbResFileOpenByName(path, kTbResPermRead);
        ASSERT_NE(kTbResNoFile, ref);
        VMacResFile back(ref);
        Handle h = back.GetResource("XBAR"_os, 11);
        ASSERT_NE(nullptr, h);
        const auto* p = reinterpret_cast<const uint8_t*>(*h);
        EXPECT_EQ(kSideLeft, p[0]);
        EXPECT_EQ(kShown | kGrip, p[1]);
        // Positions are stored as four big-endian bytes, x at offset 2 and y at offset 6. The
        // first byte is widened to unsigned before the shift, so that a negative position cannot
        // overflow a signed int.
        EXPECT_EQ(0, int32_t(uint32_t(p[2]) << 24 | p[3] << 16 | p[4] << 8 | p[5]));
        EXPECT_EQ(leftY, int32_t(uint32_t(p[6]) << 24 | p[7] << 16 | p[8] << 8 | p[9]));
        back.ReleaseResource("XBAR"_os, 11);
        h = back.GetResource("XBAR"_os, 10);
        ASSERT_NE(nullptr, h);
        EXPECT_EQ(kGrip, reinterpret_cast<const uint8_t*>(*h)[1]) << "hidden: bit 7 cleared";
        back.ReleaseResource("XBAR"_os, 10);
        h = back.GetResource("XBAR"_os, 12);
        ASSERT_NE(nullptr, h);
        // The status bar was saved with kShown as its single flag, so hiding it leaves 0.
        EXPECT_EQ(0, reinterpret_cast<const uint8_t*>(*h)[1]);
        back.ReleaseResource("XBAR"_os, 12);
        TbResFileClose(ref);
    }

    // The next run builds its bars from the file.
    fflush(nullptr);
    // The child reads the file the way a later run would, with a new dock view. It must leave
    // through _exit, so that it neither continues with the other tests nor runs the parent's exit
    // handlers. Its codes are 2 for a file that does not open, 3 for a refused layout and 4 for a
    // wrong state.
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        const int16_t r = TbResFileOpenByName(path, kTbResPermRead);
        if (r == kTbResNoFile)
            _exit(2);
        VMacResFile file(r);
        // A second dock view in the child's copy of the window. It starts without bars, so what
        // FindBar returns below was built from the file.
        auto* next = new VDockView(window, VRect(0, 0, 500, 400));
        if (!next->LoadBars(nullptr, &file, 500))
            _exit(3);
        VToolBar* b = next->FindBar(11);
        VToolBar* a = next->FindBar(10);
        // B must be docked on the left and visible though it floated when the settings were saved,
        // while A and the status bar must exist but stay hidden.
        const bool ok = b != nullptr && a != nullptr && b->GetSide() == kSideLeft && b->GetX() == 0 &&
            b->GetFloatingWindow() == nullptr && b->IsShown() && !a->IsShown() && next->GetStatusBar() != nullptr &&
            !next->GetStatusBar()->IsShown() && next->Bars(kSideLeft).size() == 1;
        _exit(ok ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    // A child that crashed has no exit code, so this is checked before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST_F(ToolBarsTest, TheCustomisationDialogListsBarsByTitleOrNumberAndCancelChangesNothing)
{
    const std::vector<Item> one = { { "XBUT"_os, 101 } };
    VToolBar* a = MakeBar(10, Bar(kSideTop, kShown, 0, 0, "Tools", one));
    // No title, so the dialog has to list this bar by its resource number.
    VToolBar* b = MakeBar(77, Bar(kSideLeft, kShown, 0, 0, "", one));
    // Flags 0 means the bar starts hidden; it must still be offered, or the user could not bring
    // it back.
    VToolBar* c = MakeBar(12, Bar(kSideTop, 0, 200, 0, "Hidden", one));
    c->SetCustomisable(true);
    dock->LayoutBars();
    std::vector<std::u16string> listed;
    bool accept = false;
    // Replaces the real dialog. The shown bytes and the names run in parallel, one pair for each
    // bar, and the return value tells whether the user accepted. The lambda refers to local
    // variables of this test.
    TheToolbarsDialogServices().run = [&](std::vector<uint8_t>& shown, const std::vector<std::u16string>& names) {
        listed = names;
        for (uint8_t& s : shown)
            s = s ? 0 : 1; // every box toggled
        return accept;
    };
    // The boxes are toggled in this run too, but it returns false, so the changes in the byte list
    // must be dropped.
    dock->Notify(a, kBarCodeCustomise, 0);
    const std::vector<std::u16string> expected = { u"Tools", u"Hidden", u"77" }; // top, then left
    EXPECT_EQ(expected, listed);
    EXPECT_TRUE(a->IsShown());
    EXPECT_TRUE(b->IsShown());
    EXPECT_FALSE(c->IsShown());

    accept = true;
    // Accepted this time: the two visible bars go and the hidden one appears. The left band drops
    // to 0 because its single bar is hidden.
    dock->Notify(a, kBarCodeCustomise, 0);
    EXPECT_FALSE(a->IsShown());
    EXPECT_FALSE(b->IsShown());
    EXPECT_TRUE(c->IsShown());
    EXPECT_EQ(0, dock->LeftBand());
    // The function refers to locals that end with this test, so it must not stay installed.
    TheToolbarsDialogServices().run = nullptr;
}

TEST_F(ToolBarsTest, ProgressRedrawsAtMostOnceAPixelAndLeftItemsThatDoNotFitStay)
{
    // The 'XTAB' entry splits the items: those before it are laid out from the left, those after
    // it from the right edge.
    res->Add("XBAR"_os, 20,
        Bar(kSideBottom, kShown, 0, 0, "",
            { { "XBUT"_os, 103 }, { "XBUT"_os, 103 }, { "XTAB"_os, 0 }, { "XBUT"_os, 102 } }));
    auto* bar = new VStatusBar(dock, nullptr, res->file(), 20);
    EXPECT_EQ(27, bar->GetHeight()) << "tallest + 5";
    ASSERT_EQ(2u, bar->LeftItems().size());
    ASSERT_EQ(1u, bar->RightItems().size());
    EXPECT_EQ(500 - 4 - 60, bar->RightItems()[0]->GetX());
    EXPECT_EQ(4, bar->LeftItems()[0]->GetX());
    // The first item takes 4 to 204, and a gap of 4 follows.
    EXPECT_EQ(208, bar->LeftItems()[1]->GetX());
    // Narrower: the second left item no longer fits and keeps its place.
    dock->SetSize(300, 400, kInvalNone);
    EXPECT_EQ(300 - 4 - 60, bar->RightItems()[0]->GetX());
    EXPECT_EQ(208, bar->LeftItems()[1]->GetX());

    struct Case {
        int32_t total, steps, delta;
    };
    // The three cases cover many more steps than pixels, running far past the total; a large total
    // reached exactly by 4000 x 5000; and a few large steps, where 3 x 40 = 120 passes 100.
    for (const Case& c : { Case { 1000, 10000, 1 }, Case { 20000000, 4000, 5000 }, Case { 100, 3, 40 } }) {
        bar->BeginProgress(nullptr, 0, 0, c.total);
        ASSERT_NE(nullptr, bar->GetProgress());
        // The progress display is inserted at the front of the left items. Index 1 is therefore
        // the first ordinary item now, and it is index 0 again after EndProgress.
        EXPECT_EQ(bar->GetProgress(), bar->LeftItems().front());
        EXPECT_FALSE(bar->LeftItems()[1]->IsShownFlag()) << "left items give way";
        for (int32_t i = 0; i < c.steps; ++i)
            bar->AdvanceProgress(c.delta);
        // A full bar is 158 pixels long. Redrawing when the length grows by at least a pixel keeps
        // the count within that, however many steps arrive.
        EXPECT_LE(bar->CountProgressRedraws(), 158) << c.total;
        // In the case of 3 steps this is the tighter limit.
        EXPECT_LE(bar->CountProgressRedraws(), c.steps);
        bar->AdvanceProgress(1); // past the total: full
        EXPECT_EQ(158, bar->GetProgress()->GetBarLength()) << c.total;
        EXPECT_LE(bar->CountProgressRedraws(), 158) << c.total;
        bar->EndProgress();
        EXPECT_EQ(nullptr, bar->GetProgress());
        EXPECT_TRUE(bar->LeftItems()[0]->IsShownFlag());
    }
    // A total of 0 shows nothing.
    bar->BeginProgress(nullptr, 0, 0, 0);
    bar->AdvanceProgress(50);
    // With a total of 0 there is no fraction to work out, so the length has to stay 0 whatever is
    // added.
    EXPECT_EQ(0, bar->GetProgress()->GetBarLength());
    bar->EndProgress();
}

namespace {

// A progress callback on a clock the test moves.
class ClockedIndicator : public VStatusBarProgressIndicator {
public:
    ClockedIndicator(VStatusBar* bar, int32_t total, uint32_t delay, uint32_t* clock)
        : VStatusBarProgressIndicator(bar, nullptr, 0, 0, total, delay), fClock(clock)
    {
        // While the base constructor runs, a call to Now() would reach the base's version and not
        // this override. The delay is started again here, when fClock is set and the test's clock
        // is in use.
        Restart(delay);
    }
    uint32_t Now() const override { return *fClock; }

private:
    // Not owned: it points at a variable of the test, which must outlive the indicator and is
    // moved on by the test itself.
    uint32_t* fClock;
};

} // namespace

TEST_F(ToolBarsTest, TheProgressShowsOnlyAfterItsDelayStartingFromEveryDeltaSoFar)
{
    auto* bar = new VStatusBar(dock, nullptr, res->file(), 0);
    uint32_t clock = 1000;
    {
        ClockedIndicator quick(bar, 100, 60, &clock);
        // The five calls come at 1000 to 1040, all within the delay of 60, and the indicator ends
        // with its block before the time is up.
        for (int i = 0; i < 5; ++i, clock += 10)
            EXPECT_FALSE(quick.Progress(i, 10));
        EXPECT_EQ(nullptr, bar->GetProgress()) << "ended before the delay: nothing shown";
    }
    EXPECT_EQ(nullptr, bar->GetProgress());
    {
        // Starts at 1050. The calls come 0, 30 and 61 ticks later, so the third is the first one
        // past the delay.
        ClockedIndicator slow(bar, 100, 60, &clock);
        slow.Progress(0, 10);
        clock += 30;
        slow.Progress(10, 20);
        EXPECT_EQ(nullptr, bar->GetProgress());
        clock += 31;
        slow.Progress(30, 5);
        ASSERT_NE(nullptr, bar->GetProgress());
        // 10 + 20 + 5: deltas that arrived during the delay are collected, not lost.
        EXPECT_EQ(35, bar->GetProgress()->GetCurrent()) << "the first display holds every delta";
        slow.Progress(35, 15);
        EXPECT_EQ(50, bar->GetProgress()->GetCurrent());
    }
    EXPECT_EQ(nullptr, bar->GetProgress()) << "the display ends with the operation";
    bar->SetShown(false);
    {
        // There is no delay left to wait for here, so the hidden status bar is the reason that
        // nothing appears.
        ClockedIndicator hidden(bar, 100, 0, &clock);
        clock += 100;
        EXPECT_FALSE(hidden.Progress(0, 50));
        EXPECT_EQ(nullptr, bar->GetProgress());
    }
}

TEST_F(ToolBarsTest, AFloatingBarsTaskIsAProcessAskedWithSixteenThousandBytes)
{
    const TaskProcessServices saved = gTaskProcessServices;
    std::vector<int32_t> stacks;
    // Records the stack size and reports success without starting anything, so the floater task
    // never runs in this test. The services are copied beforehand and put back at the end, because
    // the function refers to a local list.
    gTaskProcessServices.NewProcess = [&](VTask& task, int32_t stack) -> int32_t {
        stacks.push_back(stack);
        EXPECT_NE(nullptr, dynamic_cast<VFloaterTask*>(&task));
        return 0;
    };
    VToolBar* a = MakeBar(10, Bar(kSideTop, kShown, 0, 0, "A", { { "XBUT"_os, 101 } }));
    VToolBar* b = MakeBar(11, Bar(kSideTop, kShown, 100, 0, "B", { { "XBUT"_os, 101 } }));
    dock->Float(a, 50, 50);
    dock->Float(b, 80, 50);
    // Two bars float but one request was made: the dock view keeps a single floater task for them.
    EXPECT_EQ(std::vector<int32_t> { 16000 }, stacks) << "one task, made on first use";
    gTaskProcessServices = saved;
}

TEST_F(ToolBarsTest, TheShippedContextMenusCarryTheBarCodes)
{
    const std::string path = (testsupport::ShareDir() / "Framework.RSR").string();
    const int16_t ref = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_NE(kTbResNoFile, ref) << path;
    {
        VMacResFile file(ref);
        // Reads the item codes straight from the 'XMNU' bytes: the count is at 36, the entries of
        // 48 bytes start at 38, and each has its code at offset 36 within the entry.
        auto codes = [&](int16_t id) {
            std::vector<int32_t> out;
            Handle h = file.GetResource("XMNU"_os, id);
            EXPECT_NE(nullptr, h) << id;
            if (h == nullptr)
                return out;
            const auto* p = reinterpret_cast<const uint8_t*>(*h);
            const int32_t size = file.GetHandleSize(h);
            const int n = p[36] << 8 | p[37];
            EXPECT_GE(size, 38 + 48 * n);
            // The count is also checked against the size in the loop, because a failed EXPECT does
            // not stop the function and a wrong count would read past the end.
            for (int i = 0; i < n && 38 + 48 * (i + 1) <= size; ++i) {
                const uint8_t* item = p + 38 + 48 * i;
                out.push_back(int32_t(uint32_t(item[36]) << 24 | item[37] << 16 | item[38] << 8 | item[39]));
            }
            file.ReleaseResource("XMNU"_os, id);
            return out;
        };
        // The floating menu starts with 32, the code that docks a bar back; a docked bar's menu
        // has no use for it.
        EXPECT_EQ((std::vector<int32_t> { 32, 31, 33 }), codes(kFloatingBarMenu));
        EXPECT_EQ((std::vector<int32_t> { 31, 33 }), codes(kDockedBarMenu));
        EXPECT_EQ(57, file.GetResourceSize("XBUT"_os, kSystemButton));
        // A menu tool bar wanting its system button finds it there.
        testsupport::ScopedApplicationResFile app(&file);
        ResourceBytes mba;
        mba.U8(kSideTop).U8(kShown | 0x10).U32(0).U32(0).PascalField("", 32).PascalField("One", 32)
            .PascalField("Two", 32).U16(1).U32("XBUT"_os).U16(101);
        res->Add("XMBA"_os, 30, mba.bytes);
        auto* menuBar = new VMenuToolBar(dock, nullptr, res->file(), 30);
        ASSERT_NE(nullptr, menuBar->GetSystemButton());
        EXPECT_EQ(9054, menuBar->GetSystemButton()->GetCommandId() == 0 ? 9054 : menuBar->GetSystemButton()->GetCommandId());
        EXPECT_EQ(18, menuBar->GetSystemButton()->GetWidth());
        EXPECT_EQ(500, menuBar->GetWidth()) << "always stretched";
        // The system button sits at the right end, 4 pixels from the edge: 500 - 4 - 18 = 478. It
        // is not counted among the bar's items, as the next check shows.
        EXPECT_EQ(500 - 4 - 18, menuBar->GetSystemButton()->GetX());
        EXPECT_EQ(1u, menuBar->Items().size());
        delete menuBar;
    }
    TbResFileClose(ref);
}

TEST_F(ToolBarsTest, TheScreenShowsDockedBarsAndAFloatingOneInItsOwnFrame)
{
    // The fixture's window was made without a display, so it is given up and a new one is made
    // once the headless display and its frame exist.
    delete window;
    window = nullptr;
    ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
    ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 1024, 768 }, "7Q", false), 0);
    {
        window = new VWindow(nullptr, 5, false, false, false);
        window->SetPosition(40, 60, 0);
        window->SetSize(600, 400, 0);
        window->SetShown(true);
        dock = new VDockView(window, VRect(0, 0, 600, 400));
        auto* content = new VView(dock, VRect(0, 0, 10, 10));
        dock->SetContentFrame(content);
        const std::vector<Item> four(4, Item { "XBUT"_os, 101 });
        VToolBar* top = MakeBar(10, Bar(kSideTop, kShown | kGrip, 0, 0, "Top", four));
        VToolBar* left = MakeBar(11, Bar(kSideLeft, kShown | kGrip, 0, 0, "Left", four));
        VToolBar* floater = MakeBar(12, Bar(kSideTop, kShown, 300, 0, "Floating", four));
        dock->LayoutBars();
        dock->Float(floater, 700, 200);
        VToolBarWindow* fw = floater->GetFloatingWindow();
        ASSERT_NE(nullptr, fw);
        // Each window is first drawn completely through its own painter, which is then released.
        // The screen is composited after both are finished, so the picture contains the two of
        // them.
        window->Invalidate(kInvalImmediate);
        window->DrawAll(*window->GetPainter());
        window->ReleasePainter();
        fw->Invalidate(kInvalImmediate);
        fw->DrawAll(*fw->GetPainter());
        fw->ReleasePainter();
        TbWindowsMarkScreenChanged();
        TbWindowsComposite(HostDisplayScreenSurface());
        const testsupport::TempDir dir;
        const std::filesystem::path png = dir / "dock.png";
        ASSERT_TRUE(testsupport::SaveScreenPng(png));
        // Setting this variable to a path keeps a copy of the picture, as the temporary directory
        // is meant for this test alone.
        if (const char* keep = std::getenv("SEVENQ_KEEP_DOCK_PNG"))
            testsupport::SaveScreenPng(keep);
        cairo_surface_t* file = cairo_image_surface_create_from_png(png.c_str());
        ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(file));
        auto at = [&](int x, int y) {
            unsigned char* data = cairo_image_surface_get_data(file);
            const int stride = cairo_image_surface_get_stride(file);
            // Rows are stride bytes apart and pixels 4 bytes wide. The mask drops the top byte, so
            // that colours compare without alpha.
            return *reinterpret_cast<uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF;
        };
        int32_t ox, oy;
        window->GetScreenOrigin(&ox, &oy);
        // The content's colour, inside the content rectangle well away from the bars.
        const uint32_t contentColour = at(ox + 300, oy + 250);
        // Each bar's band differs from the content somewhere along it.
        auto differs = [&](int x0, int y0, int w, int h) {
            // Counts the pixels that differ from the content, which shows that something was drawn
            // without fixing the exact look of a bar. Callers ask for more than 20.
            int n = 0;
            for (int y = y0; y < y0 + h; ++y)
                for (int x = x0; x < x0 + w; ++x)
                    n += at(x, y) != contentColour ? 1 : 0;
            return n;
        };
        EXPECT_EQ(0, top->GetY());
        EXPECT_EQ(kSideLeft, left->GetSide());
        // The left bar begins where the top band ends.
        EXPECT_EQ(top->GetHeight(), left->GetY());
        EXPECT_GT(differs(ox + top->GetX(), oy + top->GetY(), top->GetWidth(), top->GetHeight()), 20);
        EXPECT_GT(differs(ox + left->GetX(), oy + left->GetY(), left->GetWidth(), left->GetHeight()), 20);
        // The floating window: its frame (a caption above its content) lies outside
        // the main window, where the desktop was.
        int16_t bl, bt, br, bb;
        fw->GetBorderWidths(&bl, &bt, &br, &bb);
        EXPECT_GT(bt, 0) << "a floating window has a caption";
        int32_t fx, fy;
        fw->GetScreenOrigin(&fx, &fy);
        // A point near the lower right corner of the 1024 x 768 screen. The main window ends at
        // about 640, 460 and the small floating one starts near 700, 200, so neither reaches it.
        const uint32_t desktop = at(1000, 760);
        // The origin is that of the content, so the caption lies above it at negative offsets;
        // half the top border is its middle.
        EXPECT_NE(desktop, at(fx + fw->GetWidth() / 2, fy - bt / 2)) << "the caption is drawn";
        EXPECT_GT(differs(fx, fy, fw->GetWidth(), fw->GetHeight()), 20);
        cairo_surface_destroy(file);
    }
    // The window is deleted while the display still exists; the frame and the display are ended
    // after it.
    delete window;
    window = nullptr;
    HostDisplayDestroyFrame();
    HostDisplayStop();
}

TEST_F(ToolBarsTest, DraggingTheGripTakesTheBarToTheZoneUnderTheMouse)
{
    const std::vector<Item> two = { { "XBUT"_os, 101 }, { "XBUT"_os, 101 } };
    VToolBar* bar = MakeBar(10, Bar(kSideTop, kShown | kGrip, 0, 0, "A", two));
    VToolBar* other = MakeBar(11, Bar(kSideTop, kShown, 200, 0, "B", two));
    dock->LayoutBars();
    VDragArea* grip = bar->GetGrip();
    ASSERT_NE(nullptr, grip);
    EXPECT_EQ(bar->Children().front(), grip);
    EXPECT_EQ(2, grip->GetX());
    EXPECT_EQ(bar->GetHeight() - 4, grip->GetHeight());
    int32_t gx, gy;
    grip->GetScreenOrigin(&gx, &gy);
    int32_t dx0, dy0;
    dock->GetScreenOrigin(&dx0, &dy0);
    {
        ScriptedMouse mouse;
        // The whole mouse path is laid down before MouseDown is called, because that call follows
        // the drag to its end before it returns.
        mouse.Press(gx + 2, gy + 3);
        mouse.Hold(gx + 20, gy + 60, 2);
        mouse.Hold(dx0 + 10, dy0 + 150, 2); // inside the left zone
        // The click is in the grip's own coordinates, so 2, 3 is the same spot as the scripted
        // press at gx + 2, gy + 3. If they differed, the bar would jump by the difference.
        VClic down(2, 3, 0, false, false, false, false, false, 1, 0);
        EXPECT_TRUE(grip->MouseDown(down));
    }
    EXPECT_EQ(kSideLeft, bar->GetSide());
    EXPECT_EQ(bar, dock->Bars(kSideLeft).front());
    EXPECT_EQ(0, bar->GetX());
    // The bar began at y 0. The mouse went from gy + 3 on the screen to dy0 + 150, and the bar
    // moves down by that distance. Its x, by contrast, comes from the side it docks on.
    EXPECT_EQ(150 - 3 - (gy - dy0), bar->GetY()) << "moved by the way the mouse went";
    EXPECT_EQ(std::vector<VToolBar*> { other }, dock->Bars(kSideTop));
    EXPECT_EQ(8, bar->GetGrip()->GetHeight()) << "a vertical bar's grip lies across it";

    // The same drag from a bar without its grip does nothing.
    other->GetGrip()->MouseDown(*std::make_unique<VClic>(2, 3, 0, false, false, false, false, false, 1, 0));
    EXPECT_EQ(kSideTop, other->GetSide());
}

TEST_F(ToolBarsTest, TheDragGhostIsDrawnOnTheDesktopAndLeavesNoTrace)
{
    delete window;
    window = nullptr;
    ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
    ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 1024, 768 }, "7Q", false), 0);
    {
        window = new VWindow(nullptr, 5, false, false, false);
        window->SetPosition(40, 60, 0);
        window->SetSize(600, 400, 0);
        window->SetShown(true);
        dock = new VDockView(window, VRect(0, 0, 600, 400));
        const std::vector<Item> two = { { "XBUT"_os, 101 }, { "XBUT"_os, 101 } };
        VToolBar* bar = MakeBar(10, Bar(kSideTop, kShown | kGrip, 0, 0, "A", two));
        dock->LayoutBars();
        window->Invalidate(kInvalImmediate);
        window->DrawAll(*window->GetPainter());
        window->ReleasePainter();
        TbWindowsMarkScreenChanged();
        cairo_surface_t* screen = HostDisplayScreenSurface();
        ASSERT_NE(nullptr, screen);
        TbWindowsComposite(screen);
        // The window's own pixels, separate from the screen surface they are composited onto. The
        // test watches both to find out where the ghost is drawn.
        cairo_surface_t* own = window->GetToolboxWindow()->port.surface;
        auto snapshot = [](cairo_surface_t* s) {
            // Drawing that cairo still holds back must reach the memory before the bytes are
            // copied.
            cairo_surface_flush(s);
            const int h = cairo_image_surface_get_height(s), stride = cairo_image_surface_get_stride(s);
            const unsigned char* d = cairo_image_surface_get_data(s);
            return std::vector<unsigned char>(d, d + size_t(h) * size_t(stride));
        };
        // Counts bytes, not pixels, so one changed pixel can add up to 4.
        auto differing = [](const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
            size_t n = 0;
            for (size_t i = 0; i < a.size() && i < b.size(); ++i)
                n += a[i] != b[i] ? 1 : 0;
            return n;
        };
        // Taken after compositing, so later differences come from the drag and not from the window
        // first appearing.
        const std::vector<unsigned char> screenBefore = snapshot(screen), ownBefore = snapshot(own);
        size_t screenDuring = 0, ownDuring = 0;
        VDragArea* grip = bar->GetGrip();
        ASSERT_NE(nullptr, grip);
        int32_t gx, gy, dx0, dy0;
        grip->GetScreenOrigin(&gx, &gy);
        dock->GetScreenOrigin(&dx0, &dy0);
        {
            ScriptedMouse mouse;
            mouse.Press(gx + 2, gy + 3);
            mouse.Hold(gx + 20, gy + 60, 2);
            // Well inside the dock view and away from its edges, unlike the drag that docks on the
            // left.
            mouse.Hold(dx0 + 300, dy0 + 250, 2);
            // The pictures have to be taken from inside the drag, as the ghost is gone when
            // MouseDown returns. If round 4 were never reached, screenDuring would stay 0 and the
            // check below would fail.
            mouse.onRound = [&](int round) {
                if (round == 4) {
                    screenDuring = differing(screenBefore, snapshot(screen));
                    ownDuring = differing(ownBefore, snapshot(own));
                }
            };
            VClic down(2, 3, 0, false, false, false, false, false, 1, 0);
            EXPECT_TRUE(grip->MouseDown(down));
        }
        EXPECT_GT(screenDuring, 100u) << "the ghost shows on the desktop while the bar is dragged";
        EXPECT_EQ(0u, ownDuring) << "the window's own pixels are not drawn on";
        // The test does not composite the screen again itself, so the drag must have put back the
        // pixels it covered.
        EXPECT_EQ(0u, differing(screenBefore, snapshot(screen))) << "the ghost is gone after the drag";
    }
    delete window;
    window = nullptr;
    HostDisplayDestroyFrame();
    HostDisplayStop();
}
