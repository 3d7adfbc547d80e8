// Editing a chart area with the mouse and keys: clicks and double clicks, the busy
// cursor, hit testing of objects and handles, tools that draw new objects by a drag,
// moving and resizing the selection, arrow-key nudges against the page, and the one
// pending operation whose undo puts things back. The mouse is the display's own
// input (InjectEvent), the area's events go through the chart's entry, and the
// window's pixels are read back from the screen saved as a PNG.
#include "plugins/chart/ChartEditing.h"

#include "framework/windows/VCursor.h"
#include "host/Display.h"
#include "plugins/chart/ChartAreas.h"
#include "plugins/chart/ChartCommands.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartTypes.h"
#include "plugins/chart/ChartTypeHandlers.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartLegend.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartShapes.h"
#include "plugins/chart/ChartTextEdit.h"
#include "plugins/chart/ChartTextObjects.h"
#include "plugins/chart/ChartView.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "tests/forms/fixtures/ScriptedMouse.h"
#include "tests/plugins/chart/FakeChartHost.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/RecordingPort.h"
#include "tests/support/ScreenSupport.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/Scrap.h"
#include "toolbox/System.h"
#include "toolbox/Windows.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t kPt = 1024;

std::vector<int> Box(const TbRect& r) { return { r.top, r.left, r.bottom, r.right }; }

class ChartEditingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
        ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 800, 600 }, "7Q", false), 0);
        TbDesktopSetRect(TbRect { 0, 0, 600, 800 });
        host_.script = [](int16_t selector, ChartParamBlock& b) {
            if (selector == -56)
                charttest::AnswerVersion(b, 0xF0010801u);
        };
        resources_ = TbResFileOpenByName((testsupport::ShareDir() / "Res7Q.RSR").string(), kTbResPermRead);
        ASSERT_GE(resources_, 0) << "the program's resource file";
        ChartInstallAreas();
        ChartInstallEditing();
        ChartInstallView();
        ASSERT_EQ(ChartPluginMain(kChartInitialise, nullptr, &cell_, nullptr), 0);
        Globals().menuBarStyle[0] = 20;
        window_ = TbWindowNew(TbRect { 40, 40, 440, 640 }, reinterpret_cast<ConstStringPtr>("\x05" "Chart"), true, false,
            false, 0, true);
        ASSERT_NE(window_, nullptr);
        TbPortSetCurrent(&window_->port);
        Send(kSqAreaInit, 0);
        ASSERT_TRUE(ChartIsDocument(data_));
        Doc().interaction = 1;
        Doc().active = 1;
        Doc().settings.showMenuBar = 0;
        ChartResetView(Doc());
        ChartSetWindowOffset(Doc(), area_.left, area_.top);
    }
    void TearDown() override
    {
        if (data_ != 0)
            Send(kSqAreaDeinit, kChartCloseNoCancel);
        if (typeHandlers_)
            for (int16_t type : { 1, 2, 3, 4, 6 })
                ChartRegisterTypeHandler(type, nullptr);
        ChartPluginMain(kChartRelease, nullptr, &cell_, nullptr);
        TheChartEntryHooks() = ChartEntryHooks {};
        TheChartDocumentHooks() = ChartDocumentHooks {};
        if (window_ != nullptr)
            TbWindowDispose(window_);
        if (resources_ >= 0)
            TbResFileClose(resources_);
        HostDisplayDestroyFrame();
        HostDisplayStop();
    }

    SqAreaEvent Send(int16_t what, int32_t message, TbPoint where = { 0, 0 }, int16_t modifiers = 1, int32_t when = 0)
    {
        SqAreaEvent e {};
        e.what = what;
        e.message = message;
        e.when = when;
        e.modifiers = modifiers;
        e.whereV = where.v;
        e.whereH = where.h;
        TbRect rect = area_;
        uint8_t name[8] = { 5, 'C', 'h', 'a', 'r', 't' };
        void* slots[4] = { &e, &rect, name, &data_ };
        ChartPluginMain(kChartAreaEvent, slots, &cell_, nullptr);
        return e;
    }
    // A press at a window point, the pointer through `path` and the release at its last
    // point: SDL events as a person's mouse gives them, then the click to the area.
    void Drag(TbPoint from, const std::vector<TbPoint>& path, int16_t modifiers = 1)
    {
        const TbPoint g { int16_t(from.v + window_->bounds.top), int16_t(from.h + window_->bounds.left) };
        testsupport::InjectMotion(g.h, g.v);
        testsupport::InjectButton(SDL_MOUSEBUTTONDOWN, g.h, g.v);
        TbPoint last = from;
        for (TbPoint p : path) {
            testsupport::InjectMotion(p.h + window_->bounds.left, p.v + window_->bounds.top, SDL_BUTTON_LMASK);
            last = p;
        }
        testsupport::InjectButton(SDL_MOUSEBUTTONUP, last.h + window_->bounds.left, last.v + window_->bounds.top);
        TbEventRecord down {};
        TbEventGetNext(kEveryEvent, &down);
        Send(kSqAreaClick, 0, from, modifiers, int32_t(clickTime_ += 1000));
        TbEventRecord rest {};
        while (TbEventGetNext(kEveryEvent, &rest)) {
        }
    }
    void Click(TbPoint at, int16_t modifiers = 1) { Drag(at, {}, modifiers); }

    ChartDocument& Doc() { return *ChartDocumentOf(data_); }
    ChartGlobals& Globals() { return *reinterpret_cast<ChartGlobals*>(*ChartHandleOf(cell_)); }
    Handle Objects() { return ChartHandleOf(Doc().objects); }
    int16_t Count() { return ChartHandleListCount(Objects()); }
    Handle Object(int16_t i) { return ChartHandleListEntry(Objects(), i); }
    TbRect Pixels(Handle object) { return ChartDocToWindowRect(Doc(), ChartObjectOf(object)->bounds); }
    // A rectangle of `w` by `h` points whose top-left corner is at window pixel `at`.
    Handle AddRect(TbPoint at, int32_t w, int32_t h)
    {
        const ChartDocPoint p = ChartWindowToDocPoint(Doc(), at);
        Handle object = nullptr;
        EXPECT_EQ(0, ChartNewRectShape(Doc(), ChartDocRect { p.v, p.h, p.v - h * kPt, p.h + w * kPt }, 0, &object));
        // Framed by a solid black line of 1 pt.
        auto* r = ChartObjectAs<ChartRectObject>(object);
        r->line.kind = 1;
        const int16_t solid = 10000;
        std::memcpy(r->line.pattern, &solid, 2);
        r->line.width = int16_t(kPt);
        EXPECT_EQ(0, ChartAddObject(Doc(), object));
        return object;
    }
    // A column chart of one series, 300 x 200 pt, its top-left corner at window pixel
    // `at`; the chart types answer for it until the test ends.
    Handle AddColumnChart(TbPoint at)
    {
        ChartInstallTypeHandlers();
        typeHandlers_ = true;
        ChartNewChartArgs args;
        args.type = 2;
        args.frame = TbRect { 0, 0, 200, 300 };
        ChartNewValueArray(1, &args.series);
        Handle cells = nullptr;
        ChartNewValueCell(nullptr, kChartValueInteger, 0, 3, &cells);
        ChartSetSeries(args.series, 1, { 0, 0, ChartHandleValue(cells) });
        Handle record = nullptr;
        if (ChartNewChartRecord(&Doc(), args, &record) != 0)
            return nullptr;
        const ChartDocPoint p = ChartWindowToDocPoint(Doc(), at);
        Handle chart = nullptr;
        if (ChartNewChartObject(Doc(), ChartDocRect { p.v, p.h, p.v - 200 * kPt, p.h + 300 * kPt }, record, &chart) != 0 ||
            ChartAddObject(Doc(), chart) != 0)
            return nullptr;
        return chart;
    }
    void Redraw()
    {
        TbPortSetCurrent(&window_->port);
        ChartDrawArea(Doc());
    }
    // The screen as a PNG, read back.
    cairo_surface_t* Screen()
    {
        Redraw();
        TbWindowsComposite(HostDisplayScreenSurface());
        const std::filesystem::path png = dir_.path() / "screen.png";
        EXPECT_TRUE(testsupport::SaveScreenPng(png));
        return testsupport::LoadPngArgb(png);
    }
    bool Black(cairo_surface_t* s, int16_t h, int16_t v)
    {
        return testsupport::ColorAt(s, h + window_->bounds.left, v + window_->bounds.top) == 0;
    }

    charttest::FakeChartHost host_;
    testsupport::TempDir dir_;
    int16_t resources_ = -1;
    int32_t cell_ = 0;
    int32_t data_ = 0;
    int32_t clickTime_ = 0;
    bool typeHandlers_ = false;
    TbWindow* window_ = nullptr;
    const TbRect area_ { 10, 10, 390, 590 };
};

TEST_F(ChartEditingTest, AClickCloseInTimeAndPlaceIsADoubleClickButNotAThird)
{
    const int32_t t = int32_t(TbDoubleClickTime());
    struct Case {
        int32_t when;
        TbPoint where;
        bool doubleClick;
    };
    const std::vector<Case> cases {
        { 1000, { 50, 50 }, false },
        { 1000 + t / 2, { 54, 46 }, true },  // 4 pixels in each direction
        { 1000 + t, { 54, 46 }, false },     // a third quick click
        { 1000 + t + 1, { 54, 46 }, true },
        { 5000, { 50, 50 }, false },
        { 5001, { 50, 55 }, false },         // 5 pixels off
        { 5002 + t, { 50, 55 }, false },     // too late
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.doubleClick, ChartNoteClick(Doc(), c.when, c.where)) << c.when;
}

TEST_F(ChartEditingTest, TheBusyCursorNestsAndTheLastEndShowsTheCursorAsked)
{
    ChartBeginBusy(Doc());
    ChartBeginBusy(Doc());
    EXPECT_EQ(kChartCursorWatch, TbCursorGetNumbered());
    ChartEndBusy(Doc(), kChartCursorCross);
    EXPECT_EQ(kChartCursorWatch, TbCursorGetNumbered()) << "one phase is still open";
    ChartEndBusy(Doc(), kChartCursorCross);
    EXPECT_EQ(kChartCursorCross, TbCursorGetNumbered());
    ChartEndBusy(Doc(), 0);
    EXPECT_EQ(0, Globals().busyDepth) << "never below 0";
    EXPECT_EQ(kChartCursorCross, TbCursorGetNumbered());
}

TEST_F(ChartEditingTest, HandlesAreFoundWithinTwoPixelsAndTellWhichEdgesMove)
{
    Handle r = AddRect({ 60, 60 }, 100, 50);
    ChartSelectObject(Doc(), r, true);
    const TbRect px = Pixels(r);
    ASSERT_EQ(px.right - px.left, 100) << "100 % zoom";
    ASSERT_EQ(px.bottom - px.top, 50);
    struct Case {
        TbPoint at;
        int16_t number, vertical, horizontal;
    };
    const std::vector<Case> cases {
        { { int16_t(px.bottom + 2), int16_t(px.right + 2) }, 4, 4, 8 },
        { { int16_t(px.bottom + 3), int16_t(px.right + 3) }, -1, 0, 0 },
        { { int16_t(px.top - 2), int16_t(px.left - 1) }, 0, 1, 2 },
        { { px.top, int16_t(px.left + 50) }, 1, 1, 0 },
        { { int16_t(px.top + 25), px.left }, 7, 0, 2 },
        { { int16_t(px.bottom - 1), px.left }, 6, 4, 2 },
    };
    for (const Case& c : cases) {
        ChartHandleHit hit;
        Handle found = ChartFindHandleAt(Doc(), c.at, ChartHandleOf(ChartObjectAs<ChartGroupObject>(ChartHandleOf(Doc().selection))->members), 2, &hit);
        if (c.number < 0) {
            EXPECT_EQ(nullptr, found) << c.at.h;
            EXPECT_EQ(0, hit.kind);
            continue;
        }
        EXPECT_EQ(r, found) << c.number;
        EXPECT_EQ(2, hit.kind);
        EXPECT_EQ(c.number, hit.number);
        EXPECT_EQ(c.vertical, hit.vertical) << c.number;
        EXPECT_EQ(c.horizontal, hit.horizontal) << c.number;
    }
    // A locked object has no handles.
    ChartObjectOf(r)->flags |= kChartFlagLocked;
    ChartHandleHit hit;
    EXPECT_EQ(nullptr, ChartFindHandleAt(Doc(), { px.bottom, px.right }, Objects(), 2, &hit));
}

TEST_F(ChartEditingTest, TheTopmostUnlockedObjectIsHitAndTextIsFoundJustBelowIt)
{
    Handle below = AddRect({ 60, 60 }, 100, 50);
    Handle above = AddRect({ 80, 80 }, 100, 50);
    EXPECT_EQ(above, ChartFindObjectAt(Doc(), { 90, 90 })) << "the later one wins";
    EXPECT_EQ(below, ChartFindObjectAt(Doc(), { 65, 65 }));
    ChartObjectOf(above)->flags |= kChartFlagLocked;
    EXPECT_EQ(below, ChartFindObjectAt(Doc(), { 90, 90 })) << "a locked object hides nothing";
    // 7 pt outside the edge: inside the grown bounds, outside the exact test.
    const TbRect px = Pixels(below);
    EXPECT_EQ(nullptr, ChartFindObjectAt(Doc(), { int16_t(px.top + 10), int16_t(px.left - 7) }));

    // A text object is found for editing 5 pt below its bottom, not 7 pt.
    const ChartDocPoint p = ChartWindowToDocPoint(Doc(), { 200, 300 });
    Handle text = nullptr;
    ASSERT_EQ(0, ChartNewTextObject(Doc(), ChartDocRect { p.v, p.h, p.v - 20 * kPt, p.h + 80 * kPt }, nullptr, &text));
    ASSERT_EQ(0, ChartAddObject(Doc(), text));
    const TbRect tx = Pixels(text);
    EXPECT_EQ(text, ChartFindTextAt(Doc(), { int16_t(tx.bottom + 5), int16_t(tx.left + 10) }));
    EXPECT_EQ(nullptr, ChartFindTextAt(Doc(), { int16_t(tx.bottom + 7), int16_t(tx.left + 10) }));
}

TEST_F(ChartEditingTest, ARectangleToolDragsANewRectangleThatMovesAndUndoPutsItBack)
{
    Doc().tool = 3;
    Drag({ 50, 60 }, { { 80, 90 }, { 110, 160 } });
    ASSERT_EQ(1, Count());
    Handle r = Object(1);
    EXPECT_EQ(kChartObjRect, ChartObjectOf(r)->kind);
    EXPECT_EQ(Box(TbRect { 50, 60, 110, 160 }), Box(Pixels(r)));
    EXPECT_EQ(0, Doc().tool) << "the select tool again";
    EXPECT_EQ(kChartPendingCreated, Doc().pendingKind);
    EXPECT_EQ(kChartEventInserted, Doc().eventCode);
    EXPECT_EQ(1, Doc().changed);

    cairo_surface_t* s = Screen();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(Black(s, 100, 50)) << "its top edge";
    EXPECT_TRUE(Black(s, 60, 70)) << "its left edge";
    cairo_surface_destroy(s);

    // Dragged from inside: it moves by the drag.
    Drag({ 80, 100 }, { { 90, 120 }, { 100, 140 } });
    EXPECT_EQ(Box(TbRect { 70, 100, 130, 200 }), Box(Pixels(r)));
    EXPECT_EQ(kChartPendingMoved, Doc().pendingKind);
    EXPECT_EQ(kChartEventMoved, Doc().eventCode);
    s = Screen();
    EXPECT_TRUE(Black(s, 120, 70));
    EXPECT_FALSE(Black(s, 80, 55)) << "the old top edge is gone";
    cairo_surface_destroy(s);

    ChartUndoPendingEdit(Doc());
    EXPECT_EQ(Box(TbRect { 50, 60, 110, 160 }), Box(Pixels(r)));
    s = Screen();
    EXPECT_TRUE(Black(s, 100, 50));
    EXPECT_FALSE(Black(s, 120, 70));
    cairo_surface_destroy(s);
    ChartUndoPendingEdit(Doc());
    EXPECT_EQ(Box(TbRect { 70, 100, 130, 200 }), Box(Pixels(r))) << "redone";
}

TEST_F(ChartEditingTest, TheRulersMarksFollowADragAndStayWhereItWasLetGo)
{
    Doc().settings.showRulerH = Doc().settings.showRulerV = 1;
    ChartLayoutDocument(Doc());
    Handle r = AddRect({ int16_t(Doc().drawRect.top + 40), int16_t(Doc().drawRect.left + 40) }, 60, 40);
    const TbRect box = Pixels(r);
    const TbRect ruler = Doc().rulerH, side = Doc().rulerV;
    cairo_surface_t* before = Screen();
    ASSERT_NE(before, nullptr);
    const TbPoint from { int16_t(box.top + 10), int16_t(box.left + 10) };
    const TbPoint to { int16_t(from.v + 50), int16_t(from.h + 70) };
    Drag(from, { { int16_t(from.v + 20), int16_t(from.h + 30) }, to });
    EXPECT_EQ(Box(TbRect { int16_t(box.top + 50), int16_t(box.left + 70), int16_t(box.bottom + 50), int16_t(box.right + 70) }), Box(Pixels(r)));
    EXPECT_EQ(to.h, Doc().rulerMarkH);
    EXPECT_EQ(to.v, Doc().rulerMarkV);
    cairo_surface_t* after = Screen();
    ASSERT_NE(after, nullptr);
    // Pixels of a ruler's column (row) that differ between the two screens.
    auto changedAcross = [&](int16_t h) {
        int n = 0;
        for (int16_t v = ruler.top; v < ruler.bottom; ++v)
            n += Black(before, h, v) != Black(after, h, v) ? 1 : 0;
        return n;
    };
    auto changedAlong = [&](int16_t v) {
        int n = 0;
        for (int16_t h = side.left; h < side.right; ++h)
            n += Black(before, h, v) != Black(after, h, v) ? 1 : 0;
        return n;
    };
    EXPECT_GE(changedAcross(to.h), 4) << "the horizontal ruler's mark at the release";
    EXPECT_GE(changedAlong(to.v), 4) << "the vertical ruler's mark";
    EXPECT_EQ(0, changedAcross(int16_t(from.h + 30))) << "none where the pointer passed";
    EXPECT_EQ(0, changedAlong(int16_t(from.v + 20)));
    cairo_surface_destroy(before);
    cairo_surface_destroy(after);
}

TEST_F(ChartEditingTest, TheSquareBetweenTheScrollBarsTakesNoClick)
{
    Doc().settings.showScrollH = Doc().settings.showScrollV = 1;
    ChartLayoutDocument(Doc());
    const ChartScrollBarPlaces bars = ChartPlaceScrollBars(Doc());
    Handle r = AddRect({ 100, 100 }, 60, 40);
    auto selected = [&] { return (ChartObjectOf(r)->flags & kChartFlagSelected) != 0; };
    Click({ 110, 110 });
    ASSERT_TRUE(selected());
    // A click on nothing in the view deselects; one in the square leaves it be.
    Click(TbPoint { int16_t(bars.h.top + 6), int16_t(bars.v.left + 6) });
    EXPECT_TRUE(selected()) << "the square took no click";
    Click({ 300, 300 });
    EXPECT_FALSE(selected()) << "the view's own click";
}

TEST_F(ChartEditingTest, AClickWithAToolMakesAnObjectOfTheDefaultSizeAndAZeroDragMakesNone)
{
    Doc().tool = 3;
    Click({ 100, 100 });
    ASSERT_EQ(1, Count());
    const ChartDocRect b = ChartObjectOf(Object(1))->bounds;
    EXPECT_EQ(kChartClickObjectSize, b.right - b.left);
    EXPECT_EQ(kChartClickObjectSize, b.top - b.bottom);
    EXPECT_EQ(ChartWindowToDocPoint(Doc(), { 100, 100 }).h, b.left) << "at the point";
    // The arc tool makes a whole ellipse.
    Doc().tool = 5;
    Click({ 200, 200 });
    ASSERT_EQ(2, Count());
    const auto* arc = ChartObjectAs<ChartArcObject>(Object(2));
    EXPECT_EQ(kChartObjArc, arc->head.kind);
    EXPECT_EQ(360, arc->arc);

    // A drag along a line, no width: nothing.
    Doc().tool = 3;
    Drag({ 150, 150 }, { { 200, 150 } });
    EXPECT_EQ(2, Count());
    EXPECT_EQ(0, ChartSelectionCount(Doc())) << "the tool deselected first";
}

TEST_F(ChartEditingTest, UndoingACreationAndThenChangingSomethingDeletesTheObjectForGood)
{
    Handle kept = AddRect({ 200, 200 }, 40, 40);
    Doc().tool = 3;
    Drag({ 50, 50 }, { { 100, 100 } });
    ASSERT_EQ(2, Count());
    ChartUndoPendingEdit(Doc());
    EXPECT_EQ(1, Count());
    EXPECT_EQ(kept, Object(1));
    ChartUndoPendingEdit(Doc());
    EXPECT_EQ(2, Count()) << "redone";
    ChartUndoPendingEdit(Doc());
    // A move of the other object ends the pending creation: the undone object is freed.
    ChartSelectObject(Doc(), kept, true);
    ASSERT_EQ(0, ChartNudgeSelection(Doc(), 29, false));
    EXPECT_EQ(kChartPendingMoved, Doc().pendingKind);
    EXPECT_EQ(1, Count());
    ChartUndoPendingEdit(Doc());
    EXPECT_EQ(1, Count()) << "the created object does not come back";
}

TEST_F(ChartEditingTest, ADraggedCornerHandleResizesTheRectangleShownWithItsMarks)
{
    Handle r = AddRect({ 60, 60 }, 100, 50);
    Click({ 80, 80 });
    ASSERT_EQ(1, ChartSelectionCount(Doc()));
    EXPECT_EQ(kChartFlagSelected, ChartObjectOf(r)->flags & kChartFlagSelected);
    // The bottom-right handle pulled 40 right and 30 down.
    Drag({ 110, 160 }, { { 120, 180 }, { 140, 200 } });
    EXPECT_EQ(Box(TbRect { 60, 60, 140, 200 }), Box(Pixels(r)));
    EXPECT_EQ(kChartPendingResized, Doc().pendingKind);
    EXPECT_EQ(kChartEventResized, Doc().eventCode);

    cairo_surface_t* s = Screen();
    ASSERT_NE(s, nullptr);
    // The frame lies inside the bounds: its last row and column.
    EXPECT_TRUE(Black(s, 170, 139)) << "the new bottom edge";
    EXPECT_TRUE(Black(s, 199, 120)) << "the new right edge";
    EXPECT_FALSE(Black(s, 130, 109)) << "the old bottom edge is gone";
    // The marks: 5 by 5 squares at the corners and the edge middles.
    for (TbPoint m : { TbPoint { 60, 60 }, TbPoint { 60, 200 }, TbPoint { 140, 200 }, TbPoint { 140, 130 }, TbPoint { 100, 60 } })
        EXPECT_TRUE(Black(s, int16_t(m.h + 2), int16_t(m.v + 2)) && Black(s, int16_t(m.h - 2), int16_t(m.v - 2)))
            << m.h << "," << m.v;
    EXPECT_FALSE(Black(s, 160 + 2, 110 + 2)) << "no mark where the corner was";
    cairo_surface_destroy(s);

    ChartUndoPendingEdit(Doc());
    EXPECT_EQ(Box(TbRect { 60, 60, 110, 160 }), Box(Pixels(r)));

    // A click away from everything deselects.
    Click({ 300, 300 });
    EXPECT_EQ(0, ChartSelectionCount(Doc()));
}

TEST_F(ChartEditingTest, AMarqueeTakesTheObjectsWhollyInsideIt)
{
    Handle a = AddRect({ 60, 60 }, 20, 20);
    Handle b = AddRect({ 60, 120 }, 20, 20);
    Handle c = AddRect({ 200, 200 }, 20, 20);
    Drag({ 50, 50 }, { { 100, 160 } });
    EXPECT_NE(0, ChartObjectOf(a)->flags & kChartFlagSelected);
    EXPECT_NE(0, ChartObjectOf(b)->flags & kChartFlagSelected);
    EXPECT_EQ(0, ChartObjectOf(c)->flags & kChartFlagSelected);
    EXPECT_EQ(2, ChartSelectionCount(Doc()));
    // Touching one is not enough, unless the command key is down.
    Drag({ 190, 190 }, { { 205, 205 } });
    EXPECT_EQ(0, ChartSelectionCount(Doc()));
    Drag({ 190, 190 }, { { 205, 205 } }, kModifierCommand);
    EXPECT_NE(0, ChartObjectOf(c)->flags & kChartFlagSelected);
    EXPECT_EQ(1, ChartSelectionCount(Doc()));
    // With the preference the touch counts unless control is down.
    Globals().prefs[0] |= 0x80;
    Drag({ 50, 50 }, { { 65, 65 } });
    EXPECT_NE(0, ChartObjectOf(a)->flags & kChartFlagSelected);
    Drag({ 50, 50 }, { { 65, 65 } }, kModifierControl);
    EXPECT_EQ(0, ChartSelectionCount(Doc()));
}

TEST_F(ChartEditingTest, ArrowKeysStepByAPointOrTheGridAndNeverLeaveThePage)
{
    Handle r = AddRect({ 60, 60 }, 20, 20);
    ChartSelectObject(Doc(), r, true);
    Doc().settings.gridOn = 1;
    Doc().settings.gridStep = 9 * kPt;
    struct Case {
        uint8_t key;
        int16_t modifiers;
        int32_t dh, dv;
    };
    const std::vector<Case> cases {
        { 29, 0, kPt, 0 },
        { 28, 0, -kPt, 0 },
        { 30, 0, 0, kPt },
        { 31, kModifierControl, 0, -9 * kPt },
    };
    for (const Case& c : cases) {
        const ChartDocRect before = ChartObjectOf(r)->bounds;
        const SqAreaEvent e = Send(kSqAreaKey, c.key, { 0, 0 }, c.modifiers);
        EXPECT_NE(kChartAnswerHostKey, e.message + 0) << "taken";
        EXPECT_EQ(before.left + c.dh, ChartObjectOf(r)->bounds.left) << int(c.key);
        EXPECT_EQ(before.top + c.dv, ChartObjectOf(r)->bounds.top) << int(c.key);
        EXPECT_EQ(kChartPendingMoved, Doc().pendingKind);
    }
    // Past the page's left edge: error 23, nothing moves.
    const ChartDocRect page = ChartDocumentRect(Doc());
    const ChartDocRect before = ChartObjectOf(r)->bounds;
    EXPECT_EQ(kChartErrOutsidePage,
        ChartMoveSelectionBy(Doc(), page.left - before.left - 1, 0, ChartHandleOf(ChartObjectAs<ChartGroupObject>(ChartHandleOf(Doc().selection))->members)));
    EXPECT_EQ(0, std::memcmp(&before, &ChartObjectOf(r)->bounds, sizeof before));
    // A drag against the page's edge stops at it.
    const TbPoint in { int16_t(Pixels(r).top + 5), int16_t(Pixels(r).left + 5) };
    Doc().settings.gridOn = 0;
    Drag(in, { { int16_t(in.v), int16_t(in.h - 300) } });
    EXPECT_EQ(page.left, ChartObjectOf(r)->bounds.left);
    // Without a selection an arrow is still the chart's; a letter with no text in
    // edit goes to the host.
    ChartSelectObject(Doc(), r, false);
    EXPECT_NE(kChartAnswerHostKey, Send(kSqAreaKey, 29).message + 0);
    EXPECT_EQ(kChartAnswerHostKey, Send(kSqAreaKey, 'x').message + 0);
}

TEST_F(ChartEditingTest, ShiftMakesALineStraightOrDiagonal)
{
    struct Case {
        int32_t dh, dv;
        int32_t wantH, wantV;
    };
    const std::vector<Case> cases {
        { 100 * kPt, -50 * kPt, 100 * kPt, 0 },
        { 100 * kPt, -70 * kPt, 100 * kPt, -100 * kPt },
        { -30 * kPt, 90 * kPt, 0, 90 * kPt },
        { 0, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        int32_t dh = c.dh, dv = c.dv;
        ChartConstrainDelta(&dh, &dv);
        EXPECT_EQ(c.wantH, dh) << c.dh << "," << c.dv;
        EXPECT_EQ(c.wantV, dv) << c.dh << "," << c.dv;
    }
    // A line dragged out with the mouse; a press without a move makes none.
    const TbPoint press { 100, 100 };
    formtest::ScriptedMouse mouse({ { int16_t(press.h + window_->bounds.left + 80), int16_t(press.v + window_->bounds.top + 40), true },
        { int16_t(press.h + window_->bounds.left + 80), int16_t(press.v + window_->bounds.top + 40), false } });
    ASSERT_TRUE(ChartLineTool(Doc(), press));
    ASSERT_EQ(1, Count());
    const auto* line = ChartObjectAs<ChartLineObject>(Object(1));
    EXPECT_EQ(80, ChartDocToWindowPoint(Doc(), line->second).h - ChartDocToWindowPoint(Doc(), line->first).h);
    EXPECT_EQ(40, ChartDocToWindowPoint(Doc(), line->second).v - ChartDocToWindowPoint(Doc(), line->first).v);
    EXPECT_EQ(kChartPendingCreated, Doc().pendingKind);
}

// The polygon tool as a person's mouse and keys work it: the press places the first
// vertex, each click one more; Enter ends (Option closes), a click on the first vertex
// closes, Backspace takes the last vertex back, and fewer than three make nothing.
TEST_F(ChartEditingTest, ThePolygonToolPlacesAVertexPerClickAndEndsOnEnterOrTheFirstVertex)
{
    using Step = std::function<void()>;
    auto at = [&](int16_t h, int16_t v) { return TbPoint { int16_t(v + window_->bounds.top), int16_t(h + window_->bounds.left) }; };
    // Posted as the event queue holds them once the display translated them: the
    // pointer stays where the press left it.
    auto click = [&](int16_t h, int16_t v) -> Step {
        return [=] {
            TbEventRecord e {};
            e.what = kEventMouseDown;
            e.where = at(h, v);
            TbEventPostRecord(e);
        };
    };
    auto key = [](uint8_t c, bool option = false) -> Step {
        return [=] {
            TbEventRecord e {};
            e.what = kEventKeyDown;
            e.message = c;
            e.modifiers = option ? kModifierOption : 0;
            TbEventPostRecord(e);
        };
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        size_t vertices; // 0: no polygon
        bool closed;
    };
    const std::vector<Case> cases {
        { "Enter ends it open", { click(200, 100), click(200, 200), key(3) }, 3, false },
        { "the first vertex closes it", { click(200, 100), click(150, 220), click(102, 101) }, 3, true },
        { "Backspace takes one back, Option-Enter closes",
          { click(200, 100), click(200, 200), click(160, 240), key(8), key(3, true) }, 3, true },
        { "two vertices make nothing", { click(200, 100), key(3) }, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int16_t before = Count();
        const TbPoint press { 100, 100 };
        const TbPoint g = at(press.h, press.v);
        testsupport::InjectMotion(g.h, g.v);
        TbEventRecord drained {};
        while (TbEventGetNext(kEveryEvent, &drained)) {
        }
        for (const Step& step : c.steps)
            step();
        const bool made = ChartPolygonTool(Doc(), press);
        EXPECT_EQ(made, c.vertices != 0);
        if (!made) {
            EXPECT_EQ(Count(), before);
            continue;
        }
        ASSERT_EQ(Count(), before + 1);
        Handle h = Object(Count());
        ASSERT_EQ(ChartObjectOf(h)->kind, kChartObjPolygon);
        Handle points = ChartHandleOf(ChartObjectAs<ChartPolygonObject>(h)->points);
        ASSERT_EQ(size_t(ChartPointCount(points)), c.vertices);
        EXPECT_EQ((ChartObjectOf(h)->flags & kChartFlagClosed) != 0, c.closed);
        const TbPoint first = ChartDocToWindowPoint(Doc(), *ChartPointAt(points, 1));
        EXPECT_EQ(first.h, press.h);
        EXPECT_EQ(first.v, press.v);
        const TbPoint second = ChartDocToWindowPoint(Doc(), *ChartPointAt(points, 2));
        EXPECT_EQ(second.h, 200);
        EXPECT_EQ(second.v, 100);
        EXPECT_EQ(kChartPendingCreated, Doc().pendingKind);
        EXPECT_TRUE(ChartObjectOf(h)->flags & kChartFlagSelected);
    }
}

TEST_F(ChartEditingTest, RotatingAligningAndSnappingAndUndoGivesEachObjectItsOwnAngleBack)
{
    Handle a = AddRect({ 60, 60 }, 20, 20);
    Handle b = AddRect({ 100, 90 }, 40, 20);
    ChartObjectOf(b)->angle = 30;
    ChartSelectObject(Doc(), a, true);
    ChartSelectObject(Doc(), b, true);
    ChartRotateSelection(Doc(), -90, true);
    EXPECT_EQ(270, ChartObjectOf(a)->angle);
    EXPECT_EQ(300, ChartObjectOf(b)->angle);
    EXPECT_EQ(kChartPendingRotated, Doc().pendingKind);
    ChartRotateSelection(Doc(), 45, false);
    EXPECT_EQ(45, ChartObjectOf(a)->angle);
    EXPECT_EQ(45, ChartObjectOf(b)->angle);
    ChartUndoPendingEdit(Doc());
    EXPECT_EQ(270, ChartObjectOf(a)->angle);
    EXPECT_EQ(300, ChartObjectOf(b)->angle);

    // Aligned on their left edges, then their bottoms.
    ASSERT_EQ(0, ChartAlignSelection(Doc(), 1, 3));
    EXPECT_EQ(ChartObjectOf(a)->bounds.left, ChartObjectOf(b)->bounds.left);
    EXPECT_EQ(ChartObjectOf(a)->bounds.bottom, ChartObjectOf(b)->bounds.bottom);
    EXPECT_EQ(Pixels(a).left, 60);

    // The grid takes each top-left corner to its nearest line.
    Doc().settings.gridOn = 1;
    Doc().settings.gridStep = 36 * kPt;
    EXPECT_TRUE(ChartSnapSelection(Doc()));
    const ChartDocPoint corner { ChartObjectOf(a)->bounds.top, ChartObjectOf(a)->bounds.left };
    const ChartDocPoint snapped = ChartSnapToGrid(Doc(), corner);
    EXPECT_EQ(snapped.h, corner.h);
    EXPECT_EQ(snapped.v, corner.v);
    EXPECT_FALSE(ChartSnapSelection(Doc())) << "already on the grid";
}

TEST_F(ChartEditingTest, UndoingAGroupAndChangingSomethingDiscardsTheGroup)
{
    Handle a = AddRect({ 60, 60 }, 20, 20);
    Handle b = AddRect({ 100, 90 }, 40, 20);
    ChartSelectObject(Doc(), a, true);
    ChartSelectObject(Doc(), b, true);
    ASSERT_TRUE(ChartGroupSelection(Doc()));
    ASSERT_EQ(1, Count());
    EXPECT_EQ(kChartUndoGroup, Doc().pendingKind);
    ChartUndoPendingEdit(Doc());
    ASSERT_EQ(2, Count());
    EXPECT_EQ(2, ChartSelectionCount(Doc())) << "the selection as it was";
    ChartUndoPendingEdit(Doc());
    EXPECT_EQ(1, Count()) << "grouped again";
    EXPECT_EQ(kChartObjGroup, ChartObjectOf(Object(1))->kind);
    ChartUndoPendingEdit(Doc());
    ASSERT_EQ(0, ChartNudgeSelection(Doc(), 29, false));
    EXPECT_EQ(2, Count());
    EXPECT_EQ(kChartPendingMoved, Doc().pendingKind);
    // Ungrouping, undone and redone, then ended.
    ASSERT_TRUE(ChartGroupSelection(Doc()));
    ChartObjectOf(Object(1))->flags |= kChartFlagMarked;
    ASSERT_TRUE(ChartUngroup(Doc()));
    EXPECT_EQ(2, Count());
    ChartUndoPendingEdit(Doc());
    EXPECT_EQ(1, Count());
    ChartUndoPendingEdit(Doc());
    EXPECT_EQ(2, Count());
    ChartEndPendingEdit(Doc());
    EXPECT_EQ(0, Doc().pendingKind);
}

TEST_F(ChartEditingTest, TheToolBarChoosesToolsTheRulersMoveTheZeroPointAndTheCursorFollowsTheTool)
{
    Doc().settings.showToolButtons = 1;
    Doc().settings.showToolBox = 1;
    Doc().settings.showRulerH = Doc().settings.showRulerV = 1;
    ChartLayoutDocument(Doc());
    const ChartViewGeometry g = ChartComputeViewGeometry(Doc());
    auto centre = [](const TbRect& r) { return TbPoint { int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2) }; };
    Click(centre(g.buttons[3]));
    EXPECT_EQ(3, Doc().tool);
    EXPECT_EQ(0, Doc().toolStays);
    // The cursor over the drawing: the cross for a creation tool, else the arrow.
    Send(18, 0, centre(g.drawRect));
    EXPECT_EQ(kChartCursorCross, TbCursorGetNumbered());
    // The shipped cursor is the one shown.
    Handle shipped = TbResourceGet("CURS"_os, kChartCursorCross);
    ASSERT_NE(shipped, nullptr) << "the chart's cursor resource";
    TbCursor record;
    ASSERT_TRUE(ReadCursorResource(reinterpret_cast<const uint8_t*>(*shipped), TbHandleGetSize(shipped), &record));
    EXPECT_EQ(0, std::memcmp(&record, &TbCursorCurrent(), sizeof record));
    // A press on one button released away from the bar chooses nothing new.
    Drag(centre(g.buttons[5]), { centre(g.drawRect) });
    EXPECT_EQ(3, Doc().tool);
    // Used once, the select tool comes back; chosen by a double click it stays.
    Drag({ int16_t(g.drawRect.top + 40), int16_t(g.drawRect.left + 40) }, { { int16_t(g.drawRect.top + 80), int16_t(g.drawRect.left + 90) } });
    EXPECT_EQ(0, Doc().tool);
    Send(18, 0, centre(g.drawRect));
    EXPECT_EQ(0, TbCursorGetNumbered());
    Click(centre(g.buttons[4]));
    clickTime_ -= 1000 - 2;
    Click(centre(g.buttons[4]));
    EXPECT_EQ(4, Doc().tool);
    EXPECT_EQ(1, Doc().toolStays);
    Drag({ int16_t(g.drawRect.top + 100), int16_t(g.drawRect.left + 40) }, { { int16_t(g.drawRect.top + 140), int16_t(g.drawRect.left + 90) } });
    EXPECT_EQ(4, Doc().tool) << "it stays";
    EXPECT_EQ(2, Count());

    // Released in the horizontal ruler, the zero point moves across only.
    const int32_t v0 = Doc().settings.gridOriginV;
    const TbPoint in { int16_t(g.rulerH.top + 5), int16_t(g.rulerH.left + 100) };
    Drag(in, { { in.v, int16_t(in.h + 20) } });
    EXPECT_EQ(ChartWindowToDocH(Doc(), int16_t(in.h + 20)), int32_t(Doc().settings.gridOriginH));
    EXPECT_EQ(v0, int32_t(Doc().settings.gridOriginV));
    // Locked rulers take no clicks.
    Doc().rulersLocked = 1;
    Drag(in, { { in.v, int16_t(in.h + 50) } });
    EXPECT_EQ(ChartWindowToDocH(Doc(), int16_t(in.h + 20)), int32_t(Doc().settings.gridOriginH));
}

TEST_F(ChartEditingTest, ALinesEndIsDraggedAndUndoPutsItBack)
{
    const ChartDocPoint a = ChartWindowToDocPoint(Doc(), { 100, 100 });
    const ChartDocPoint b = ChartWindowToDocPoint(Doc(), { 100, 200 });
    Handle line = nullptr;
    ASSERT_EQ(0, ChartNewLineShape(Doc(), a, b, &line));
    ASSERT_EQ(0, ChartAddObject(Doc(), line));
    Click({ 100, 150 });
    ASSERT_EQ(1, ChartSelectionCount(Doc())) << "a click on the line selects it";
    // Its second end pulled down and to the right.
    Drag({ 101, 201 }, { { 130, 240 } });
    const auto* l = ChartObjectAs<ChartLineObject>(line);
    EXPECT_EQ(240, ChartDocToWindowPoint(Doc(), l->second).h);
    EXPECT_EQ(130, ChartDocToWindowPoint(Doc(), l->second).v);
    EXPECT_EQ(a.h, l->first.h) << "the other end stays";
    EXPECT_EQ(kChartPendingLineEnd, Doc().pendingKind);
    EXPECT_EQ(13, Doc().eventCode);
    EXPECT_EQ(130, Pixels(line).bottom) << "the bounds follow";
    // Dropped on the other end: pushed 1 pt away along the line's own axis.
    Drag({ 130, 240 }, { { 100, 100 } });
    EXPECT_EQ(a.v, l->second.v);
    EXPECT_EQ(a.h + kPt, l->second.h);
    ChartUndoPendingEdit(Doc());
    EXPECT_EQ(240, ChartDocToWindowPoint(Doc(), l->second).h);
}

TEST_F(ChartEditingTest, TheTextToolMakesATextWhereItClicksAndTheKeysTypeIntoIt)
{
    Doc().tool = 1;
    Click({ 100, 100 });
    ASSERT_EQ(1, Count());
    Handle text = Object(1);
    EXPECT_EQ(kChartObjText, ChartObjectOf(text)->kind);
    EXPECT_EQ(ChartHandleValue(text), Doc().editedText);
    for (char c : std::string("Hi"))
        EXPECT_NE(kChartAnswerHostKey, Send(kSqAreaKey, c).message + 0);
    EXPECT_EQ("Hi", ChartTextOf(Doc(), text));
    // Enter ends the editing and chooses the select tool.
    EXPECT_NE(kChartAnswerHostKey, Send(kSqAreaKey, 3).message + 0);
    EXPECT_EQ(0, Doc().editedText);
    EXPECT_EQ(0, Doc().tool);
    EXPECT_EQ(kChartAnswerHostKey, Send(kSqAreaKey, 'x').message + 0) << "no text in edit";
    // Back with the text tool, a click on it edits it again, and nothing new is made.
    Doc().tool = 1;
    const TbRect r = Pixels(text);
    Click({ int16_t(r.top + 2), int16_t(r.left + 4) });
    EXPECT_EQ(1, Count());
    EXPECT_EQ(ChartHandleValue(text), Doc().editedText);
}

TEST_F(ChartEditingTest, UndoingANewTextWhileItIsEditedLetsItGoFirst)
{
    Doc().tool = 1;
    Click({ 100, 100 });
    ASSERT_EQ(1, Count());
    ASSERT_NE(0, Doc().editedText);
    ChartUndoPendingEdit(Doc());
    EXPECT_EQ(0, Count());
    EXPECT_EQ(0, Doc().editedText);
    // Another change ends the undone creation and frees the text.
    Handle r = AddRect({ 200, 200 }, 20, 20);
    ChartSelectObject(Doc(), r, true);
    ASSERT_EQ(0, ChartNudgeSelection(Doc(), 28, false));
    EXPECT_EQ(1, Count());
}

TEST_F(ChartEditingTest, ScalingKeepsTheAnchoredEdgeAndStaysWithinItsLimits)
{
    struct Case {
        Fixed w, h;
        int16_t anchorH, anchorV;
        int32_t left, top, width, height; // points
    };
    const std::vector<Case> cases {
        { 0x20000, 0x20000, 1, 1, 50, 50, 200, 100 },
        { 0x8000, 0x10000, 3, 3, 100, 50, 50, 50 },
        { 0x8000, 0x8000, 2, 2, 75, 62, 50, 25 },
        { 1, 1, 1, 1, 50, 50, 1, 1 },             // never below 1 pt
        { 0x7FFFFFFF, 0x10000, 1, 1, 50, 50, 7776, 50 },
    };
    for (const Case& c : cases) {
        Handle r = AddRect({ 60, 60 }, 100, 50);
        const ChartDocRect before = ChartObjectOf(r)->bounds;
        Handle one = nullptr;
        ASSERT_EQ(0, ChartNewHandleList(1, &one));
        ChartSetHandleListEntry(one, 1, r);
        ChartScaleObjects(Doc(), one, c.w, c.h, c.anchorH, c.anchorV);
        ChartDisposeHandle(one);
        const ChartDocRect b = ChartObjectOf(r)->bounds;
        EXPECT_EQ(before.left + (c.left - 50) * kPt, b.left) << c.w;
        EXPECT_NEAR(double(before.top - (c.top - 50) * kPt), double(b.top), kPt) << c.w;
        EXPECT_EQ(c.width * kPt, b.right - b.left) << c.w;
        EXPECT_EQ(c.height * kPt, b.top - b.bottom) << c.w;
    }
}

// Backspace clears the selection (swallowed with the command key) and F1 to F4 undo,
// cut, copy and paste as the edit menu does; the help key, with no help shipped, is
// left to the host.
TEST_F(ChartEditingTest, BackspaceAndTheFunctionKeysRunTheEditCommands)
{
    Handle a = AddRect({ 60, 60 }, 20, 20);
    AddRect({ 150, 150 }, 20, 20);
    ChartSelectObject(Doc(), a, true);
    auto function = [](int32_t code) { return 16 | code << 8; };
    struct Case {
        const char* what;
        int32_t message;
        int16_t modifiers;
        int16_t count, selected;
        int16_t pending; // -1: not looked at
    };
    const std::vector<Case> cases {
        { "command-backspace is swallowed", 8, kModifierCommand, 2, 1, 0 },
        { "backspace clears the selection", 8, 0, 1, 0, kChartUndoClear },
        { "F1 undoes the clear", function(0x7A), 0, 2, 1, kChartUndoClear },
        { "F2 cuts it", function(0x78), 0, 1, 0, kChartUndoCut },
        { "F1 again puts it back", function(0x7A), 0, 2, 1, kChartUndoCut },
        { "F3 copies, nothing changes", function(0x63), 0, 2, 1, -1 },
        { "F4 pastes the copy", function(0x76), 0, 3, 1, -1 },
    };
    for (const Case& c : cases) {
        const SqAreaEvent e = Send(kSqAreaKey, c.message, { 0, 0 }, c.modifiers);
        EXPECT_NE(kChartAnswerHostKey, e.message + 0) << c.what << ": taken";
        EXPECT_EQ(c.count, Count()) << c.what;
        EXPECT_EQ(c.selected, ChartSelectionCount(Doc())) << c.what;
        if (c.pending >= 0) {
            EXPECT_EQ(c.pending, Doc().pendingKind) << c.what;
        }
    }
    // Nothing selected: backspace deletes nothing and is still taken.
    for (int16_t i = 1; i <= Count(); ++i)
        ChartSelectObject(Doc(), Object(i), false);
    EXPECT_NE(kChartAnswerHostKey, Send(kSqAreaKey, 8).message + 0);
    EXPECT_EQ(3, Count());
    EXPECT_EQ(kChartAnswerHostKey, Send(kSqAreaKey, function(0x72)).message + 0) << "help";
    TbScrapClear();
}

std::vector<std::string> gHelpOpened;

// The help key opens the file the chart's help reference names and is taken; with no
// reference, or one whose file is missing, it beeps and is left to the host.
TEST_F(ChartEditingTest, TheHelpKeyOpensTheChartsHelpWhenItHasOne)
{
    testsupport::TempDir dir;
    const std::string help = (dir / "Chart help.htm").string();
    { std::ofstream(help) << "<html></html>"; }
    const std::string resources = (dir / "Help.rsrc").string();
    TbResFileCreateByName(resources);
    const int16_t file = TbResFileOpenByName(resources);
    ASSERT_GE(file, 0);
    gHelpOpened.clear();
    ChartSetHelpOpener([](const std::string& path) {
        gHelpOpened.push_back(path);
        return 0;
    });
    const struct {
        const char* what;
        const char* reference; // null: no help resource
        bool taken;
    } cases[] = {
        { "no help resource", nullptr, false },
        { "the help file is there", "", true },
        { "the help file is missing", "/no/such/help.htm", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string reference = c.reference == nullptr ? std::string() : c.reference[0] != 0 ? c.reference : help;
        Handle h = nullptr;
        if (c.reference != nullptr) {
            h = TbHandleNewZeroed(int32_t(reference.size() + 1));
            (*h)[0] = char(reference.size());
            std::memcpy(*h + 1, reference.data(), reference.size());
            TbResFileSetCurrent(file);
            TbResourceAdd(h, MakeOSType('9', 'H', 'L', 'P'), 14500, nullptr);
        }
        gHelpOpened.clear();
        const uint32_t beeps = TbBeepCount();
        const SqAreaEvent e = Send(kSqAreaKey, 16 | 0x72 << 8);
        EXPECT_EQ(c.taken, e.message + 0 != kChartAnswerHostKey);
        EXPECT_EQ(c.taken ? 0u : 1u, TbBeepCount() - beeps);
        EXPECT_EQ(c.taken ? std::vector<std::string> { help } : std::vector<std::string> {}, gHelpOpened);
        if (h != nullptr) {
            TbResourceRemove(h);
            TbHandleDispose(h);
        }
    }
    ChartSetHelpOpener(nullptr);
    TbResFileClose(file);
}

// A drag that goes beyond the drawing scrolls the view 32 pixels a poll towards the
// pointer, as far as the scroll range goes, and the new object spans what was scrolled.
TEST_F(ChartEditingTest, ADragBeyondTheDrawingScrollsTheViewTowardsThePointer)
{
    struct Case {
        const char* what;
        int32_t scrolledFirst; // pixels down before the drag
        TbPoint press;
        std::vector<TbPoint> outside; // polls with the button down
        TbPoint release;
        int32_t scrolled;              // pixels the drag scrolled down (negative: up)
        TbRect want;                   // the rectangle in the pixels after
    };
    const int16_t below = int16_t(Doc().drawRect.bottom + 5), above = int16_t(Doc().drawRect.top - 5);
    const std::vector<Case> cases {
        { "down twice", 0, { 300, 100 }, { { below, 200 }, { below, 200 }, { below, 200 } }, { below, 200 }, 64,
            { 236, 100, below, 200 } },
        { "up only as far as the range", 40, { 200, 100 }, { { above, 150 }, { above, 150 }, { above, 150 }, { above, 150 } },
            { 100, 150 }, -40, { 100, 100, 240, 150 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Doc().tool = 3;
        ChartResetView(Doc());
        ChartSetWindowOffset(Doc(), area_.left, area_.top);
        if (c.scrolledFirst != 0)
            ChartScrollBy(Doc(), 0, c.scrolledFirst);
        int32_t h0 = 0, v0 = 0;
        ChartGetOrigin(Doc(), &h0, &v0);
        auto global = [&](TbPoint p, bool down) {
            return formtest::MouseStep { int16_t(p.h + window_->bounds.left), int16_t(p.v + window_->bounds.top), down };
        };
        std::vector<formtest::MouseStep> steps;
        for (TbPoint p : c.outside)
            steps.push_back(global(p, true));
        steps.push_back(global(c.release, false));
        const int16_t before = Count();
        {
            formtest::ScriptedMouse mouse(steps);
            formtest::ScriptedMouse::MoveTo(int16_t(c.press.h + window_->bounds.left), int16_t(c.press.v + window_->bounds.top));
            Send(kSqAreaClick, 0, c.press, 1, int32_t(clickTime_ += 1000));
        }
        int32_t h1 = 0, v1 = 0;
        ChartGetOrigin(Doc(), &h1, &v1);
        EXPECT_EQ(h0, h1);
        EXPECT_EQ(c.scrolled * kPt, v0 - v1) << "the vertical axis grows upward";
        ASSERT_EQ(before + 1, Count());
        EXPECT_EQ(Box(c.want), Box(Pixels(Object(Count()))));
    }
}

// F1 while a text is edited swaps the typed text with what it replaced, and a style
// change with the styles before; each press turns the other way.
TEST_F(ChartEditingTest, UndoSwapsTheTypedTextAndTheStylesBackAndForth)
{
    const int32_t undo = 16 | 0x7A << 8;
    Doc().tool = 1;
    Click({ 100, 100 });
    ASSERT_EQ(1, Count());
    Handle text = Object(1);
    for (char c : std::string("Hi"))
        Send(kSqAreaKey, c);
    EXPECT_EQ(kChartPendingTyping, Doc().pendingKind);
    for (const char* want : { "", "Hi", "" }) {
        Send(kSqAreaKey, undo);
        EXPECT_EQ(want, ChartTextOf(Doc(), text));
    }
    Send(kSqAreaKey, undo);
    // Typing over a selection: the undo brings the selected text back.
    ChartTextSelect(Doc(), 0, 1);
    Send(kSqAreaKey, 'J');
    Send(kSqAreaKey, 'o');
    EXPECT_EQ("Joi", ChartTextOf(Doc(), text));
    Send(kSqAreaKey, undo);
    EXPECT_EQ("Hi", ChartTextOf(Doc(), text));
    Send(kSqAreaKey, undo);
    EXPECT_EQ("Joi", ChartTextOf(Doc(), text));

    ChartTextSelect(Doc(), 0, 3);
    TbTextStyle bold {};
    bold.face = 1;
    ChartTextApplyStyle(Doc(), kTbStyleFace, bold);
    EXPECT_EQ(kChartPendingTextStyle, Doc().pendingKind);
    // The selection moved meanwhile: the undo still takes the styled range.
    ChartTextSelect(Doc(), 1, 1);
    for (int want : { 0, 1, 0 }) {
        Send(kSqAreaKey, undo);
        EXPECT_EQ(want, ChartTEStyleOf(ChartTextRecord(Doc(), text), true).facesCommon & 1);
    }
    EXPECT_EQ("Joi", ChartTextOf(Doc(), text));
}

// A command-click on the one selected chart selects the part under the pointer: its
// legend, then no part outside its parts; on a chart not yet selected it only selects
// the chart.
TEST_F(ChartEditingTest, ACommandClickOnTheSelectedChartSelectsItsPart)
{
    Handle chart = AddColumnChart({ 60, 60 });
    ASSERT_NE(nullptr, chart);
    Handle record = ChartRecordOfObject(chart);
    ChartRecordBytes(record)[kCrLegendShown] = 1;
    ChartRecordBytes(record)[kCrLegendHPlace] = 3;
    ChartRecordBytes(record)[kCrLegendVPlace] = 3;
    ASSERT_EQ(0, ChartTypeMessage(&Doc(), kChartMsgLegendChanged, nullptr, nullptr, record));
    const TbRect legend = ChartLegendRect(record);
    const TbRect at = Pixels(chart);
    const TbPoint onLegend { int16_t(at.top + legend.top + 2), int16_t(at.left + legend.left + 2) };
    struct Case {
        const char* what;
        TbPoint where;
        int16_t part; // the selected part's kind
    };
    const std::vector<Case> cases {
        { "not yet selected: the chart only", onLegend, 0 },
        { "the legend", onLegend, kChartPartLegend },
        { "outside its parts", { int16_t(at.top + 1), int16_t(at.left + 100) }, 0 },
    };
    for (const Case& c : cases) {
        Click(c.where, int16_t(1 | kModifierCommand));
        EXPECT_EQ(1, ChartSelectionCount(Doc())) << c.what;
        EXPECT_EQ(c.part, ChartRecordGet32(record, kCrSelectedPart) >> 16) << c.what;
    }
}

// While a rectangle is dragged out, H holds the pointer's horizontal position where it
// was when typed and V its vertical one; typed twice, the pointer is followed again.
TEST_F(ChartEditingTest, HAndVTypedWhileDrawingHoldThePointersPosition)
{
    struct Case {
        const char* what;
        std::string keys;
        TbRect want;
    };
    const std::vector<Case> cases {
        { "no key", "", { 100, 100, 220, 260 } },
        { "H", "h", { 100, 100, 220, 200 } },
        { "V", "V", { 100, 100, 180, 260 } },
        { "H twice", "hh", { 100, 100, 220, 260 } },
    };
    for (const Case& c : cases) {
        Doc().tool = 3;
        auto global = [&](TbPoint p, bool down) {
            return formtest::MouseStep { int16_t(p.h + window_->bounds.left), int16_t(p.v + window_->bounds.top), down };
        };
        const int16_t before = Count();
        {
            formtest::ScriptedMouse mouse({ global({ 150, 150 }, true), global({ 180, 200 }, true), global({ 220, 260 }, false) });
            formtest::ScriptedMouse::MoveTo(int16_t(100 + window_->bounds.left), int16_t(100 + window_->bounds.top));
            for (char k : c.keys)
                mouse.Key(uint8_t(k));
            Send(kSqAreaClick, 0, { 100, 100 }, 1, int32_t(clickTime_ += 1000));
        }
        TbEventRecord rest {};
        while (TbEventGetNext(kEveryEvent, &rest)) {
        }
        ASSERT_EQ(before + 1, Count()) << c.what;
        EXPECT_EQ(Box(c.want), Box(Pixels(Object(Count())))) << c.what;
    }
}

// The marquee's dots run: each clock tick while it is dragged, even with the pointer
// still, its frame is erased and drawn again with the next pattern.
TEST_F(ChartEditingTest, TheMarqueeIsDrawnAgainAtEachTickWhileItIsDragged)
{
    struct Case {
        std::vector<int32_t> stillTicks; // polls with the pointer at rest: the ticks before each
        size_t frames;                   // XOR frames of the final band, drawn and erased
    };
    const std::vector<Case> cases {
        { {}, 2 },
        { { 0 }, 2 },
        { { 1 }, 4 },
        { { 1, 0, 2 }, 6 },
    };
    const TbPoint press { 100, 100 }, to { 150, 180 };
    for (const Case& c : cases) {
        formtest::RecordingPort recording(800, 600);
        TbPort* own = Doc().port;
        Doc().port = recording.Port();
        auto global = [&](TbPoint p, bool down, int32_t ticks) {
            return formtest::MouseStep { int16_t(p.h + window_->bounds.left), int16_t(p.v + window_->bounds.top), down, ticks };
        };
        std::vector<formtest::MouseStep> steps { global(to, true, 1), global(to, true, 1) };
        for (int32_t t : c.stillTicks)
            steps.push_back(global(to, true, t));
        steps.push_back(global(to, false, 0));
        {
            formtest::ScriptedMouse mouse(steps);
            formtest::ScriptedMouse::MoveTo(int16_t(press.h + window_->bounds.left), int16_t(press.v + window_->bounds.top));
            Send(kSqAreaClick, 0, press, 1, int32_t(clickTime_ += 1000));
        }
        Doc().port = own;
        // The band from the press, as the last frame drawn has it (the recording port
        // reads the pointer in its own coordinates).
        std::vector<TbRect> bands;
        for (const formtest::DrawCall& call : recording.Calls())
            if (call.what == "rect" && call.penMode == kTbPatXor && call.rect.top == press.v && call.rect.left == press.h)
                bands.push_back(call.rect);
        ASSERT_FALSE(bands.empty());
        const TbRect band = bands.back();
        const size_t frames = size_t(std::count_if(bands.begin(), bands.end(),
            [&](const TbRect& r) { return std::memcmp(&r, &band, sizeof band) == 0; }));
        EXPECT_EQ(c.frames, frames) << c.stillTicks.size() << " polls at rest";
    }
}

// A rotated rectangle is hit inside its turned outline: along its long side it is
// found, across it, still inside the box around the turned corners, it is not.
TEST_F(ChartEditingTest, ARotatedObjectIsHitInsideItsTurnedOutlineOnly)
{
    Handle r = AddRect({ 200, 200 }, 100, 20);
    ChartObjectOf(r)->angle = 45;
    const ChartDocRect b = ChartObjectOf(r)->bounds;
    const ChartDocPoint centre { (b.top + b.bottom) / 2, (b.left + b.right) / 2 };
    struct Case {
        const char* what;
        int32_t dh, dv; // from the centre before turning, points
        bool hit;
    };
    const std::vector<Case> cases {
        { "along the long side", 40, 0, true },
        { "across it, beyond its height", 0, 30, false },
        { "the centre", 0, 0, true },
    };
    for (const Case& c : cases) {
        const ChartDocPoint turned =
            ChartRotatePointDoc(ChartDocPoint { centre.v + c.dv * kPt, centre.h + c.dh * kPt }, centre, 45);
        EXPECT_EQ(c.hit ? r : nullptr, ChartFindObjectAt(Doc(), ChartDocToWindowPoint(Doc(), turned))) << c.what;
    }
}

} // namespace
