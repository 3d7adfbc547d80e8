// The flowchart editor's record: deleting, duplicating, making the start box and undo
// on small charts whose links show every renumbering; the stored form of an empty and
// a filled chart (read back after the structure file is reopened, and in the file's
// byte order); the scrap record copied, read back from the program's scrap and pasted,
// pasted near the edge of a scrolled view, and refused whole when it is malformed.
#include "forms/lists/FlowchartEditor.h"

#include "framework/core/VMemoryMgr.h"
#include "language/runtime/TokenisedCode.h"
#include "host/Imaging.h"
#include "storage/ByteSwapTemplates.h"
#include "storage/CPseudoResManager.h"
#include "storage/PseudoResources.h"
#include "storage/ResourceByteOrder.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Scrap.h"
#include "toolbox/System.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Builds an action-sized box, 30 high and 140 wide, with no code in it. Links are box numbers
// counted from 1, so 0 means that the exit leads nowhere.
FlowchartBox Box(int16_t top, int16_t left, int16_t next = 0, int16_t other = 0, uint8_t kind = kActionBox)
{
    FlowchartBox b;
    b.rect = TbRect { top, left, int16_t(top + 30), int16_t(left + 140) };
    b.next = next;
    b.other = other;
    b.kind = kind;
    return b;
}

// "next/other" of every box.
std::string Links(const FlowchartWindow& f)
{
    // Each box adds a trailing space, so the expected strings must end in one too: a chart without
    // boxes gives "", a single unlinked box "0/0 ".
    std::string out;
    for (const FlowchartBox& b : f.Boxes())
        out += std::to_string(b.next) + "/" + std::to_string(b.other) + " ";
    return out;
}

// Order is top, left, bottom, right, as in the TbRect initialisers, not the h, v order that the
// window's mouse methods take.
std::string R(const TbRect& r)
{
    return std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
           std::to_string(r.right);
}

// Box numbers in the order the window reports them, each with a trailing space; an empty selection
// gives "".
std::string Selection(const FlowchartWindow& f)
{
    std::string out;
    for (int16_t n : f.Selection())
        out += std::to_string(n) + " ";
    return out;
}

// 1 -> 2 -> 3 -> 4, box 3 a test whose other box is 1.
FlowchartWindow Chain()
{
    // Each call builds a new chart, so a test can change one and still compare it with
    // Links(Chain()), which is "2/0 3/0 4/1 0/0 ".
    FlowchartWindow f;
    f.Boxes() = { Box(0, 0, 2), Box(50, 0, 3), Box(100, 0, 4, 1, kTestBox), Box(150, 0) };
    return f;
}

// Links to the deleted box take over its next, then numbers above it drop by one. Deleting 2 from
// the chain: box 1's next becomes 3, which is now numbered 2; the old box 3 keeps its exits as
// 3/1. Deleting 1 sends box 3's other exit to box 2, now numbered 1. A box whose next is itself
// has nowhere to pass its callers on to, so their links become 0.
TEST(FlowchartEditing, DeletingABoxRedirectsWhatLedToItAndRenumbers)
{
    // The selection is checked with the links because it holds box numbers as well: with 4 and 2
    // selected and 2 deleted, 2 drops out and 4 must become 3.
    struct Case {
        const char* what;
        std::vector<FlowchartBox> boxes;
        std::vector<int16_t> selected;
        int16_t deleted;
        const char* links;
        const char* selection;
    };
    const Case cases[] = {
        { "a box in the chain", Chain().Boxes(), { 4, 2 }, 2, "2/0 3/1 0/0 ", "3 " },
        { "the box others lead back to", Chain().Boxes(), { 1 }, 1, "2/0 3/1 0/0 ", "" },
        { "the last box", Chain().Boxes(), {}, 4, "2/0 3/0 0/1 ", "" },
        { "a box leading to itself", { Box(0, 0, 2), Box(50, 0, 2, 0), Box(100, 0, 2) }, {}, 2, "0/0 0/0 ", "" },
        { "a box whose other exit is itself", { Box(0, 0, 2), Box(50, 0, 3, 2, kTestBox), Box(100, 0) }, {}, 2,
          "2/0 0/0 ", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlowchartWindow f;
        f.Boxes() = c.boxes;
        // With true as second argument the box joins those already selected, so the loop builds up
        // the whole list.
        for (int16_t n : c.selected)
            f.Select(n, true);
        ASSERT_TRUE(f.DeleteBox(c.deleted));
        EXPECT_EQ(Links(f), c.links);
        EXPECT_EQ(Selection(f), c.selection);
    }
}

// Each deletion renumbers the boxes above it, so the numbers still to be deleted must move along.
// Once 2 is gone the old box 3 is number 2; deleting number 3 then would remove the old box 4 and
// leave "2/0 0/1 ".
TEST(FlowchartEditing, ClearDeletesEverySelectedBox)
{
    FlowchartWindow f = Chain();
    f.Select(2, true);
    f.Select(3, true);
    ASSERT_TRUE(f.RunCommand(kFlowchartClear));
    EXPECT_EQ(Links(f), "2/0 0/0 ") << "1 led to 2, then to 3's next";
    EXPECT_TRUE(f.Selection().empty());
}

// Copies go to the end of the list, so 1 and 2 become 4 and 5. A link between two copied boxes is
// carried over to the copies: 1 -> 2 becomes 4 -> 5, and 2's other exit to 1 becomes 5's to 4. The
// originals keep their links, and the copies become the selection.
TEST(FlowchartEditing, DuplicatesKeepTheirLinksAmongThemselvesOnly)
{
    FlowchartWindow f;
    f.Boxes() = { Box(0, 0, 2), Box(50, 0, 3, 1, kTestBox), Box(100, 0) };
    f.Select(1, true);
    f.Select(2, true);
    ASSERT_TRUE(f.Duplicate());
    ASSERT_EQ(f.Boxes().size(), 5u);
    EXPECT_EQ(Links(f), "2/0 3/1 0/0 5/0 0/4 ") << "4 leads to 5; 5's link to box 3 is dropped";
    EXPECT_EQ(Selection(f), "4 5 ");
    // A copy lies 10 pixels right of and 20 below its original, so the second one goes from top 50
    // to 70.
    EXPECT_EQ(f.Boxes()[3].rect.left, 10);
    EXPECT_EQ(f.Boxes()[3].rect.top, 20);
    EXPECT_EQ(f.Boxes()[4].rect.top, 70);
    EXPECT_EQ(f.Boxes()[4].kind, kTestBox);
}

// The start box is box 1, whatever its kind. With two boxes selected, or with box 1 itself, the
// command returns false, and the first block checks that the links stay as they were.
TEST(FlowchartEditing, MakeStartNeedsExactlyOneBoxOtherThanTheFirst)
{
    {
        FlowchartWindow f = Chain();
        f.Select(2, true);
        f.Select(3, true);
        EXPECT_FALSE(f.RunCommand(kFlowchartMakeStart));
        EXPECT_EQ(Links(f), Chain().Boxes().size() == 4 ? Links(Chain()) : "");
    }
    {
        FlowchartWindow f = Chain();
        f.Select(1, false);
        EXPECT_FALSE(f.MakeStart());
    }
    // Swapping 1 and 3 has to rewrite links in both directions. The old box 3 (4/1) is now first
    // and its other exit follows the old box 1 to number 3, giving 4/3; box 2 led to 3 and now
    // leads to 1; the old box 1 still leads to 2.
    FlowchartWindow f = Chain();
    f.Select(3, false);
    ASSERT_TRUE(f.RunCommand(kFlowchartMakeStart));
    // Boxes 1 and 3 change places and every link follows them.
    EXPECT_EQ(Links(f), "4/3 1/0 2/0 0/0 ");
    EXPECT_EQ(f.Boxes()[0].kind, kTestBox);
    // The selection follows the box, not the number: 3 was selected and is now 1.
    EXPECT_EQ(Selection(f), "1 ");
}

// One earlier state is exchanged with the present one, so a second undo works as a redo. The
// selection is part of that state: the deleted box 2 comes back selected.
TEST(FlowchartEditing, UndoSwapsWithTheStateBeforeSoTwiceGivesTheStateAfter)
{
    FlowchartWindow f = Chain();
    f.Select(2, false);
    ASSERT_TRUE(f.ClearSelected());
    const std::string after = Links(f);
    ASSERT_TRUE(f.RunCommand(kFlowchartUndo));
    EXPECT_EQ(Links(f), Links(Chain()));
    EXPECT_EQ(Selection(f), "2 ");
    ASSERT_TRUE(f.RunCommand(kFlowchartUndo));
    EXPECT_EQ(Links(f), after);
}

TEST(FlowchartEditing, NewBoxesShowingBoxesAndTheEditableFlag)
{
    FlowchartWindow f;
    f.scrollH = 100;
    f.scrollV = 40;
    // NewBox takes h before v, in view coordinates, and returns the new box's number, or 0 when
    // the chart may not be changed. Here h 37 + 100 gives 137, rounded down to 130, and v 15 + 40
    // gives 55, rounded down to 50.
    ASSERT_EQ(f.NewBox(kTestBox, 37, 15), 1);
    EXPECT_EQ(R(f.Boxes()[0].rect), R(TbRect { 50, 130, 110, 230 })) << "at the click rounded down to 10, 100 x 60";
    ASSERT_EQ(f.NewBox(kActionBox, 0, 0), 2);
    EXPECT_EQ(R(f.Boxes()[1].rect), R(TbRect { 40, 100, 70, 240 }));
    EXPECT_EQ(f.tool, kToolSelect);
    // A number above the count must leave the selection alone; box 2, the one made last, is still
    // selected afterwards.
    EXPECT_FALSE(f.ShowBox(3)) << "above the count";
    EXPECT_EQ(Selection(f), "2 ");
    // Half of this view is 50 by 60. Box 1 has its corner at h 130, v 50, so the scroll would be
    // 80 across and 50 - 60 = -10 down, and the latter is held at 0.
    f.viewWidth = 100;
    f.viewHeight = 120;
    ASSERT_TRUE(f.ShowBox(1));
    EXPECT_EQ(Selection(f), "1 ");
    EXPECT_EQ(f.scrollH, 130 - 50) << "the box's corner in the middle of the view";
    EXPECT_EQ(f.scrollV, 0) << "never above the diagram";
    // The move follows from ShowBox having selected box 1. Its left edge would land at 130 - 500 =
    // -370.
    ASSERT_TRUE(f.MoveSelected(-500, 20));
    EXPECT_EQ(f.Boxes()[0].rect.left, 0) << "stopped at the left edge";
    // A chart that may not be changed refuses the commands and new boxes, but Copy stays enabled
    // because it leaves the chart as it is.
    f.editable = false;
    for (int32_t command : { kFlowchartUndo, kFlowchartClear, kFlowchartActionTool, kFlowchartMakeStart })
        EXPECT_FALSE(f.RunCommand(command)) << std::hex << command;
    EXPECT_EQ(f.NewBox(kActionBox, 0, 0), 0);
    EXPECT_TRUE(f.CommandEnabled(kFlowchartCopy));
}

// A press on a box moves it, draws a link or resizes it depending on the zone. An action box has
// its link zone along the bottom; a test box has one for next along the bottom and one for its
// other exit at either side, and otherExit tells them apart.
TEST(FlowchartEditing, APressActsByWhereItFallsOnTheBox)
{
    FlowchartWindow f;
    // An action box at (0, 0, 30, 140) and a test box at (100, 0, 160, 100).
    f.Boxes() = { Box(0, 0), Box(100, 0, 0, 0, kTestBox) };
    // Box() gives each kind the action size, so the test box's 100 x 60 is set by hand.
    f.Boxes()[1].rect = TbRect { 100, 0, 160, 100 };
    // The resize handle belongs to a selected box; without this line the press at (140, 30) would
    // have no handle to hit.
    f.Select(1, false);
    struct Case {
        const char* what;
        int16_t h, v;
        FlowchartWindow::Zone zone;
        int16_t box;
        bool otherExit;
        int16_t cursor;
    };
    const Case cases[] = {
        { "inside an action box", 70, 10, FlowchartWindow::kZoneBox, 1, false, 0 },
        { "the bottom 10 pixels of an action box", 70, 22, FlowchartWindow::kZoneLink, 1, false, kLinkCursor },
        { "a selected box's handle", 140, 30, FlowchartWindow::kZoneResize, 1, false, kResizeCursor },
        { "inside a test box", 50, 120, FlowchartWindow::kZoneBox, 2, false, 0 },
        { "near a test box's left side", 10, 120, FlowchartWindow::kZoneLink, 2, true, kLinkCursor },
        { "near its right side", 90, 120, FlowchartWindow::kZoneLink, 2, true, kLinkCursor },
        { "its bottom 15 pixels", 50, 150, FlowchartWindow::kZoneLink, 2, false, kLinkCursor },
        { "empty space", 300, 300, FlowchartWindow::kZoneNone, 0, false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both results start out wrong on purpose, so a ZoneAt that left them unwritten would
        // fail, also for empty space, where 0 and false are expected.
        int16_t box = -1;
        bool otherExit = !c.otherExit;
        EXPECT_EQ(f.ZoneAt(c.h, c.v, &box, &otherExit), c.zone);
        EXPECT_EQ(box, c.box);
        EXPECT_EQ(otherExit, c.otherExit);
        EXPECT_EQ(f.CursorAt(c.h, c.v), c.cursor);
    }
    // With a box tool chosen, empty space shows the new-box cursor instead of the arrow it gave
    // above.
    f.tool = kToolTestBox;
    EXPECT_EQ(f.CursorAt(300, 300), kNewBoxCursor);
    // The same point gave the link cursor while the chart was editable.
    f.editable = false;
    EXPECT_EQ(f.CursorAt(70, 22), 0) << "the arrow when the chart may not change";
}

// The chain's boxes start at 0, 50, 100 and 150, each 30 high and 140 wide. Edges count as
// meeting: the band from (130, 140) shares just the bottom right corner with box 3 and still
// selects it.
TEST(FlowchartEditing, ABandSelectsTheBoxesItMeets)
{
    struct Case {
        const char* what;
        TbRect band;
        bool toggle;
        const char* selection;
    };
    const Case cases[] = {
        { "a band over the first two", { 0, 0, 60, 10 }, false, "1 2 " },
        { "drawn from the bottom right", { 60, 10, 0, 0 }, false, "1 2 " },
        { "touching a corner only", { 130, 140, 140, 200 }, false, "3 " },
        { "on empty space", { 500, 500, 600, 600 }, false, "" },
        { "with Shift, toggled", { 40, 0, 110, 10 }, true, "1 3 " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlowchartWindow f = Chain();
        // Boxes 1 and 2 are selected before each band. Without toggle the band's result replaces
        // them, so empty space clears the selection. With toggle the band from 40 to 110 meets 2
        // and 3: 2 goes off, 3 comes on and 1 is left alone.
        f.Select(1, false);
        f.Select(2, true);
        f.SelectInBand(c.band, c.toggle);
        EXPECT_EQ(Selection(f), c.selection);
    }
}

// The far limit is 30,000 less the view's size: 30,000 - 335 = 29,665 across and 30,000 - 205 =
// 29,795 down. ScrollBy stops at a limit and returns whether an offset changed, so a step cut
// short still counts as moved, while one from the limit outwards does not.
TEST(FlowchartEditing, TheViewScrollsWithinItsLimits)
{
    struct Case {
        const char* what;
        int16_t fromH, fromV;
        int32_t dh, dv;
        bool moved;
        int16_t h, v;
    };
    // A view of 335 x 205: the offsets run from 0 to 29,665 and 29,795.
    const Case cases[] = {
        { "an arrow right", 0, 0, 20, 0, true, 20, 0 },
        { "an arrow up at the top", 0, 0, 0, -20, false, 0, 0 },
        { "past the left edge", 10, 40, -20, 0, true, 0, 40 },
        { "past the far end", 29600, 29700, 200, 200, true, 29665, 29795 },
        { "at the far end already", 29665, 29795, 20, 20, false, 29665, 29795 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlowchartWindow f;
        f.scrollH = c.fromH;
        f.scrollV = c.fromV;
        EXPECT_EQ(f.ScrollBy(c.dh, c.dv), c.moved);
        EXPECT_EQ(f.scrollH, c.h);
        EXPECT_EQ(f.scrollV, c.v);
    }
    // A new window has the 335 x 205 view, so a page is 16 steps of 20 across (320) and 10 down
    // (200).
    FlowchartWindow f;
    EXPECT_EQ(f.PageStep(true), 320) << "the view's width rounded down to 20";
    EXPECT_EQ(f.PageStep(false), 200);
}

// --- Stored form -------------------------------------------------------------------

// What follows the mouse is drawn in exclusive-or: drawn once it shows where the boxes
// would go (on the grid, never past the diagram's left and top edges), drawn again the
// port is as it was.
TEST(FlowchartFeedback, DragOutlinesAndTheBandTakeThemselvesAway)
{
    TbPort port {};
    ASSERT_EQ(noErr, TbPortOpenSized(&port, 300, 200));
    // The outlines, the band and the line take no port argument: they go to the current port,
    // which must be this one before anything is drawn.
    TbPortSetCurrent(&port);
    TbRectErase(port.portRect);
    const TbBitMap bits = TbPortSurfaceBits(port);
    // dark() steps four bytes per pixel, which is right at this depth alone.
    ASSERT_EQ(bits.depth, 32);
    // Averages the first three bytes of a pixel, so the order of the colour channels does not
    // matter. The port is erased first, which gives the light background this test of darkness
    // depends on.
    auto dark = [&](int h, int v) {
        const uint8_t* p = bits.baseAddr + v * bits.rowBytes + h * 4;
        return (p[0] + p[1] + p[2]) / 3 < 200;
    };
    // Copies whole rows, including bytes past the visible width, so a pixel left behind anywhere
    // in the 200 rows shows up in the comparison.
    auto snapshot = [&] { return std::vector<uint8_t>(bits.baseAddr, bits.baseAddr + size_t(bits.rowBytes) * 200); };
    const std::vector<uint8_t> blank = snapshot();
    FlowchartWindow f;
    f.Boxes() = { Box(20, 10), Box(100, 60) };
    f.Select(1, false);
    // Box 1 has its corner at h 10, v 20. Moved by 23 and 17 it would be at 33, 37, which the grid
    // takes down to 30, 30; moved by -40 and -50 it would be at -30, -30 and stops at 0, 0.
    struct Case {
        int16_t dh, dv;
        int h, v; // the moved outline's top-left corner
        const char* what;
    } cases[] = {
        { 23, 17, 30, 30, "on the grid" },
        { -40, -50, 0, 0, "stopped at the left and top edges" },
    };
    for (const Case& c : cases) {
        f.DrawMoveOutlines(c.dh, c.dv);
        // Six pixels of the top edge and six of the left edge are sampled. Which of them the
        // pattern marks depends on position, so the test asks for at least one rather than a fixed
        // number.
        int marked = 0;
        // The gray pattern marks every other pixel along the edges.
        for (int i = 0; i < 6; ++i)
            marked += dark(c.h + 40 + i, c.v) + dark(c.h, c.v + 10 + i);
        EXPECT_GT(marked, 0) << c.what;
        EXPECT_FALSE(dark(c.h + 70, c.v + 15)) << c.what << ": only the outline";
        EXPECT_FALSE(dark(160, 125)) << c.what << ": an unselected box has none";
        f.DrawMoveOutlines(c.dh, c.dv);
        EXPECT_TRUE(snapshot() == blank) << c.what << ": drawn twice, gone";
    }
    // Top 150 lies below bottom 40 and left 200 right of right 50: a drag up and to the left must
    // draw a band as well.
    FlowchartWindow::DrawRubberBand(TbRect { 150, 200, 40, 50 });
    EXPECT_FALSE(snapshot() == blank) << "the band is drawn from any corner";
    FlowchartWindow::DrawRubberBand(TbRect { 150, 200, 40, 50 });
    FlowchartWindow::DrawRubberLine(TbPoint { 10, 10 }, TbPoint { 90, 250 });
    FlowchartWindow::DrawRubberLine(TbPoint { 10, 10 }, TbPoint { 90, 250 });
    // Checks the band and the line together: each was drawn twice, so both must have cancelled
    // out.
    EXPECT_TRUE(snapshot() == blank);
    TbPortClose(&port);
}

// Gives each test a new structure file in its own temporary folder and makes it the current
// resource file, so the charts saved under fixed numbers cannot meet those of another test.
class FlowchartStructureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The templates outlive a single test, so they are loaded just once; the conversion to the
        // file's byte order depends on them.
        if (CountByteSwapTemplates() == 0) {
            ASSERT_EQ(noErr, LoadByteSwapTemplates());
        }
        path = (dir.path() / "Base.7QR").string();
        CreateMemoryMgr();
        InitPseudoResManager();
        ref = PseudoCreateResFileByPath(path.c_str(), "BAS5"_os, "7Q06"_os);
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
    }
    void TearDown() override
    {
        // TearDown runs even when an ASSERT in SetUp or Reopen failed, and ref may then hold no
        // open file.
        if (ref > 0)
            PseudoCloseResFile(ref, false);
        DisposePseudoResManager();
    }
    // Closes the file and opens it again by its path, so that what a test reads next comes from
    // the file and not from resources still in memory. The file gets a new ref, which has to be
    // made current again.
    void Reopen()
    {
        ASSERT_EQ(noErr, PseudoCloseResFile(ref, true));
        ref = PseudoOpenResFileByPath(path.c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
    }
    testsupport::TempDir dir;
    std::string path;
    int16_t ref = 0;
};

// Reads two bytes, high byte first, whatever the machine's own order; the caller must make sure
// that at + 1 lies within b.
uint16_t Big16(const Bytes& b, size_t at) { return uint16_t((b[at] << 8) | b[at + 1]); }

// The method editor opens a method in the flowchart window only when its stored code
// is a flowchart; line code, empty code and what is not a method stay with the editor.
TEST_F(FlowchartStructureTest, TheStoredCountTellsAFlowchartFromLineCode)
{
    const int16_t chart = NewFlowchartMethodCode();
    ASSERT_GT(chart, 0);
    auto lineCode = [](int16_t id, int lines) {
        MethodCodeBuilder builder;
        for (int i = 0; i < lines; ++i)
            builder.AddLine(NewTokenLine());
        MethodCode code = builder.Take(true);
        // The result is kept until the code has been disposed of, so the memory is released when
        // saving fails too.
        const OSErr e = SaveMethodCode(&id, code);
        DisposeMethodCode(&code);
        return e;
    };
    ASSERT_EQ(noErr, lineCode(710, 2));
    ASSERT_EQ(noErr, lineCode(711, 0));
    // The count sits at offset 8, after the rectangle, so a resource of 4 bytes ends before it and
    // must be rejected by its length.
    Handle tiny = TbHandleNew(4);
    std::memset(*tiny, 0, 4);
    ASSERT_EQ(noErr, PseudoAddResource(tiny, kFlowchartType, 712));
    Reopen();
    // The resources 710 to 712 exist and have to be told apart by content; 713 was not created,
    // and 0 stands for no method.
    const struct {
        int16_t method;
        bool flowchart;
        const char* what;
    } cases[] = {
        { chart, true, "a new flowchart method" },
        { 710, false, "line code" },
        { 711, false, "an empty method" },
        { 712, false, "a resource too short for a count" },
        { 713, false, "no code at all" },
        { 0, false, "no method" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsFlowchartMethod(c.method), c.flowchart) << c.what;
    std::vector<FlowchartBox> boxes;
    TbRect rect {};
    // LoadFlowchart reads a chart without a window, and the start box has the same rectangle as
    // the one an empty chart is saved with.
    ASSERT_EQ(noErr, LoadFlowchart(chart, &boxes, &rect));
    ASSERT_EQ(boxes.size(), 1u) << "a new flowchart starts with its start box";
    EXPECT_EQ(R(boxes[0].rect), R(TbRect { 50, 50, 150, 150 }));
}

TEST_F(FlowchartStructureTest, AnEmptyFlowchartIsSavedWithOneActionBox)
{
    // The constructor's number is the one the chart is stored under, so a second window made with
    // 700 reads this chart back.
    FlowchartWindow f(700);
    // Save stores nothing unless this flag is set, and filling in the fields directly does not set
    // it.
    f.modified = true;
    f.windowRect = TbRect { 40, 30, 260, 380 };
    ASSERT_EQ(noErr, f.Save());
    Reopen();
    FlowchartWindow read(700);
    ASSERT_TRUE(read.Load());
    ASSERT_EQ(read.Boxes().size(), 1u);
    EXPECT_EQ(R(read.Boxes()[0].rect), R(TbRect { 50, 50, 150, 150 }));
    EXPECT_EQ(read.Boxes()[0].kind, kActionBox);
    EXPECT_EQ(R(read.windowRect), R(TbRect { 40, 30, 260, 380 }));
    // An unmodified chart is not stored again.
    read.Boxes().clear();
    EXPECT_EQ(noErr, read.Save());
    FlowchartWindow again(700);
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.Boxes().size(), 1u);
}

TEST_F(FlowchartStructureTest, AFilledFlowchartKeepsItsStoredLayout)
{
    // The record is a head of 10 bytes (rectangle 8, count 2), then for each box a size word, 18
    // bytes of fields and its code. The first box has code and the second none, so the second is
    // found only if the first one's length is right.
    FlowchartWindow f(701);
    f.Boxes() = { Box(10, 20, 2, 0), Box(60, 20, 0, 1, kTestBox) };
    f.Boxes()[0].code = BoxCodeOfText("vFirst:=1");
    ASSERT_FALSE(f.Boxes()[0].code.empty()) << "the text is tokenised";
    f.windowRect = TbRect { 1, 2, 3, 4 };
    f.modified = true;
    ASSERT_EQ(noErr, f.Save());

    // In the file's byte order: the rectangle, the count, per box its size and fields.
    Bytes stored = StoredFlowchart(f.windowRect, f.Boxes());
    // StoredFlowchart gives the machine's byte order; this call turns the same buffer into the
    // file's order in place, which is what Big16 expects.
    ASSERT_TRUE(ConvertResourceToFileOrder(true, kFlowchartType, int32_t(stored.size()), stored.data()));
    const size_t code = f.Boxes()[0].code.size();
    // With n bytes of code this is n + 50: 10 for the head, 2 + n + 18 for the first box and 2 +
    // 18 for the second.
    ASSERT_EQ(stored.size(), 10 + 2 + code + 18 + 2 + 18);
    EXPECT_EQ(Big16(stored, 0), 1);
    EXPECT_EQ(Big16(stored, 6), 4);
    EXPECT_EQ(Big16(stored, 8), 2) << "the count";
    // The size word does not count itself: the box takes n + 20 bytes in the record and says n +
    // 18.
    EXPECT_EQ(Big16(stored, 10), code + 18) << "the box's size";
    EXPECT_EQ(Big16(stored, 12), 2) << "next";
    EXPECT_EQ(Big16(stored, 14), code) << "code length";
    EXPECT_EQ(Big16(stored, 20), 10) << "top";
    EXPECT_EQ(Big16(stored, 22), 20) << "left";
    EXPECT_EQ(Big16(stored, 24), 40) << "bottom";
    EXPECT_EQ(Big16(stored, 26), 160) << "right";
    // The second box starts at 30 + n. Past its size word, the other link is at offset 4 and the
    // kind, a single byte that needs no swapping, at offset 6.
    const size_t second = 10 + 2 + code + 18;
    EXPECT_EQ(stored[second + 2 + 6], kTestBox);
    EXPECT_EQ(Big16(stored, second + 2 + 4), 1) << "other";

    Reopen();
    FlowchartWindow read(701);
    ASSERT_TRUE(read.Load());
    EXPECT_EQ(read.Boxes(), f.Boxes());
    EXPECT_EQ(BoxCodeText(read.Boxes()[0].code), BoxCodeText(f.Boxes()[0].code));
}

TEST_F(FlowchartStructureTest, ADamagedStoredFlowchartIsRefusedWhole)
{
    // Two boxes without code make 50 bytes: the first box's size is at 10, its next at 12, code
    // length at 14 and other at 16; the second box starts at 30.
    const Bytes good = StoredFlowchart(TbRect {}, { Box(0, 0, 2), Box(50, 0) });
    // Writes in the machine's byte order, since the parser is given the record as it is in memory
    // and not as it is in the file.
    auto with = [&](size_t at, int16_t v) {
        Bytes b = good;
        std::memcpy(b.data() + at, &v, 2);
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        { "shorter than its head", Bytes(good.begin(), good.begin() + 9) },
        { "a negative count", with(8, -1) },
        { "a count past the data", with(8, 3) },
        { "a box size past the data", with(10, 400) },
        { "a box size below its header", with(10, 4) },
        { "a code length past the box", with(14, 6) },
        { "a link above the count", with(12, 3) },
        { "a negative link", with(16, -2) },
    };
    for (const Case& c : cases) {
        // The list starts with one box so that a parser that cleared it, or added boxes before
        // finding the damage, would be noticed. The rectangle is not wanted here, hence the null
        // pointer.
        std::vector<FlowchartBox> boxes = { Box(5, 5) };
        EXPECT_EQ(kFlowchartDamaged, ParseStoredFlowchart(c.bytes.data(), c.bytes.size(), nullptr, &boxes)) << c.what;
        EXPECT_EQ(boxes.size(), 1u) << c.what << ": nothing taken";
    }
}

// --- Scrap -----------------------------------------------------------------------------

TEST(FlowchartScrap, CopiedBoxesComeBackFromTheScrapWithTheirLinks)
{
    // Boxes 2 and 3 are copied from a scrolled chart. Box 2 leads to 3, which is copied too, and
    // its other exit to 1, which is not, so one link has to survive and one has to go.
    FlowchartWindow f;
    f.Boxes() = { Box(100, 100, 2), Box(150, 100, 3, 1, kTestBox), Box(200, 100) };
    f.Boxes()[1].code = BoxCodeOfText("vTest:=2");
    f.scrollH = 30;
    f.scrollV = 60;
    f.Select(2, true);
    f.Select(3, true);
    ASSERT_TRUE(f.RunCommand(kFlowchartCopy));
    // The record the program's scrap holds now.
    Handle h = TbHandleNew(0);
    int32_t offset = 0;
    // The handle starts empty and is filled by the call; a length above 0 means that the scrap
    // holds a record of this type. The same handle then takes the picture.
    const int32_t length = TbScrapGet(h, kFlowchartType, &offset);
    ASSERT_GT(length, 0);
    // Its picture: the two boxes with 10 pixels round them, the last one's left edge
    // at x = 10.
    offset = 0;
    const int32_t pictureLength = TbScrapGet(h, kFlowchartPictureType, &offset);
    ASSERT_GT(pictureLength, 0);
    host::PixelImage picture;
    ASSERT_TRUE(host::DecodeImage(reinterpret_cast<const uint8_t*>(*h), size_t(pictureLength), picture));
    // The boxes span 140 across and from 150 to 230 down, so with the margins the picture is 160 x
    // 100.
    EXPECT_EQ(picture.width, 160);
    EXPECT_EQ(picture.height, 100);
    auto level = [&](int x, int y) {
        const uint32_t p = picture.pixels[size_t(y * picture.width + x)];
        return int(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
    };
    // Row 75 of the picture is 150 - 10 + 75 = 215 in the chart, halfway down box 3, which runs
    // from 200 to 230.
    EXPECT_LT(level(10, 75), 100) << "the action box's outline";
    EXPECT_GT(level(2, 2), 200) << "the margin";
    TbHandleDispose(h);

    FlowchartWindow other;
    other.Boxes() = { Box(0, 0) };
    // The scrap holds places relative to the view: box 2 at left 100 - 30 = 70 and top 150 - 60 =
    // 90. With the same scroll here, pasting adds the same amounts back.
    other.scrollH = 30;
    other.scrollV = 60;
    ASSERT_TRUE(other.CommandEnabled(kFlowchartPaste));
    ASSERT_TRUE(other.RunCommand(kFlowchartPaste));
    ASSERT_EQ(other.Boxes().size(), 3u);
    // Links in the scrap count from its own first box, so the copied pair is 1 -> 2 there and
    // becomes 2 -> 3 after the one box this chart already has.
    EXPECT_EQ(Links(other), "0/0 3/0 0/0 ") << "2 -> 3 kept, the link to box 1 of the copy's chart dropped";
    EXPECT_EQ(Selection(other), "2 3 ");
    EXPECT_EQ(R(other.Boxes()[1].rect), R(f.Boxes()[1].rect)) << "the same place under the same scroll";
    EXPECT_EQ(other.Boxes()[1].kind, kTestBox);
    EXPECT_EQ(BoxCodeText(other.Boxes()[1].code), BoxCodeText(f.Boxes()[1].code));
    EXPECT_TRUE(other.modified);
}

TEST(FlowchartScrap, BoxesPastedNearTheEdgeOfAScrolledViewStayInTheDiagram)
{
    FlowchartWindow f;
    f.Boxes() = { Box(5, 8, 2), Box(45, 20) };
    f.scrollH = 200;
    f.scrollV = 300;
    f.SelectAll();
    // Box 1 is stored at left 8 - 200 = -192 and top 5 - 300 = -295, box 2 at -180 and -255.
    const Bytes scrap = f.ScrapOfSelection(); // rectangles in view coordinates, negative
    FlowchartWindow target;
    ASSERT_TRUE(target.Paste(scrap.data(), scrap.size()));
    ASSERT_EQ(target.Boxes().size(), 2u);
    EXPECT_EQ(target.Boxes()[0].rect.left, 0);
    EXPECT_EQ(target.Boxes()[0].rect.top, 0);
    // The whole group is shifted by 192 and 295, which keeps the boxes' distance: -180 + 192 = 12
    // and -255 + 295 = 40. Stopping each box at the edge separately would have put both at 0, 0.
    EXPECT_EQ(target.Boxes()[1].rect.left, 12) << "moved together";
    EXPECT_EQ(target.Boxes()[1].rect.top, 40);
    EXPECT_EQ(Links(target), "2/0 0/0 ");
}

TEST(FlowchartScrap, AMalformedRecordIsRefusedWithABeepAndChangesNothing)
{
    FlowchartWindow source;
    source.Boxes() = { Box(0, 0, 2), Box(40, 0) };
    source.SelectAll();
    const Bytes good = source.ScrapOfSelection();
    auto with = [&](size_t at, int16_t v) {
        Bytes b = good;
        std::memcpy(b.data() + at, &v, 2);
        return b;
    };
    // Start of the second box: 2 bytes of count, 16 of the first box's fields, then its text,
    // whose length is at offset 16, low byte first. Cutting at second + 10 leaves 10 of the second
    // box's 16 field bytes.
    const size_t second = 2 + 16 + size_t(good[16] | (good[17] << 8));
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        { "empty", {} },
        { "a negative count", with(0, -1) },
        { "a count past the data", with(0, 3) },
        { "a text past the data", with(16, 200) },
        { "a negative text length", with(16, -1) },
        { "a box cut short", Bytes(good.begin(), good.begin() + std::ptrdiff_t(second + 10)) },
        { "a link above the count", with(12, 3) },
        { "an other link below 0", with(14, -1) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The target has its own links and a selection, so a paste that took some boxes before
        // meeting the damage would show in one of them.
        FlowchartWindow f = Chain();
        f.Select(1, false);
        // The beep counter runs on from case to case, so the test looks at the difference: one
        // beep for each refusal.
        const uint32_t beeps = TbBeepCount();
        EXPECT_FALSE(f.Paste(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(TbBeepCount(), beeps + 1);
        EXPECT_EQ(Links(f), Links(Chain()));
        EXPECT_EQ(Selection(f), "1 ");
        EXPECT_FALSE(f.modified);
    }
}

} // namespace
