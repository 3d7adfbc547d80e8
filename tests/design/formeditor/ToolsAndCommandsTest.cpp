// The editor's page moves (clamped, asked for, appended) and their undo, the zoom steps
// and the zoom tool's band, the tool lock of the palette, the entry-order tool's sort
// into reading order, and the commands that copy and scale objects.
#include "tests/design/formeditor/EditingPage.h"

#include "design/formeditor/EditorCommands.h"
#include "design/formeditor/FormMarkers.h"
#include "design/formeditor/PagesAndLayers.h"
#include "design/formeditor/ToolsAndZoom.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/ListBoxObject.h"
#include "design/formobjects/VarObject.h"

#include <algorithm>
#include <vector>

namespace {

using namespace editingpage;

class ToolsAndCommandsTest : public EditingTest {};

// Pages 0 to 3, each with one rectangle named after its page.
struct ThreePages : Page {
    ThreePages()
    {
        // The last page number and the vector's size go together: pages 0 to 3 make four entries.
        editor->fPages.lastPage = 3;
        editor->fPages.pages.assign(4, { nullptr, nullptr });
        for (int16_t p = 0; p <= 3; ++p) {
            // Made current before the Add, because the object goes on the current page. The
            // fixture ends on page 2, which the tests use as the page left.
            editor->SetCurrentPage(p);
            Add(std::to_string(p), { 0, 0, 10, 10 });
        }
        editor->SetCurrentPage(2);
    }
};

TEST_F(ToolsAndCommandsTest, PageMovesAreClampedAskedForAndUndoneBackToThePageLeft)
{
    ThreePages f;
    LayoutEditor& e = *f.editor;
    // A number past the end stops at page 3 and a negative one at page 1, not 0; page 0 is shown
    // when 0 itself is asked for. The cases run in one editor, so the path is 2, 3, 1, 0, 2, and
    // the undo loop below walks it backwards.
    struct Case {
        int16_t asked, shown;
    } const cases[] = { { 99, 3 }, { -5, 1 }, { 0, 0 }, { 2, 2 } };
    for (const Case& c : cases) {
        e.GoToPage(c.asked, true);
        EXPECT_EQ(e.currentPage, c.shown) << "asked " << c.asked;
        EXPECT_EQ(NameOf(e.PageFirst()), std::to_string(c.shown));
    }
    // Undo walks back through the pages left: 0, then 1, then 3.
    for (const int16_t back : { 0, 1, 3 }) {
        e.UndoRedo(true);
        EXPECT_EQ(e.currentPage, back);
    }
    // -1 asks with "Go to page:", the current page as the answer offered.
    DialogScript().Push(DialogScriptStep::Form("Ask2", { { "Ent0", "2" } }));
    EXPECT_TRUE(e.GoToPage(-1, true));
    EXPECT_EQ(DialogScript().LastFormVariables().at("mess0"), "Go to page:");
    EXPECT_EQ(e.currentPage, 2);
    // Answers are queued before the call that opens the dialog, which takes them from the script.
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    EXPECT_FALSE(e.GoToPage(-1, true));
    EXPECT_EQ(e.currentPage, 2) << "a cancelled request stays";
}

TEST_F(ToolsAndCommandsTest, AppendingAPageAsksOnlyForAStepPastTheLastAndUndoTakesItAway)
{
    ThreePages f;
    LayoutEditor& e = *f.editor;
    // 1000 appends without a question.
    ASSERT_TRUE(e.GoToRelativePage(kAppendPageDelta));
    EXPECT_EQ(DialogScript().DialogsRun(), 0);
    EXPECT_EQ(e.fPages.lastPage, 4);
    EXPECT_EQ(e.currentPage, 4);
    EXPECT_EQ(e.PageFirst(), nullptr) << "the new page is empty";
    EXPECT_TRUE(e.modified);
    // One undo reverses both effects of the append: page 4 goes, and the editor returns to page 2,
    // where the append was asked for.
    e.UndoRedo(true);
    EXPECT_EQ(e.fPages.lastPage, 3);
    EXPECT_EQ(e.currentPage, 2) << "back on the page left";
    // +1 from the last page asks; refused, nothing changes.
    e.GoToPage(3);
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    EXPECT_FALSE(e.GoToRelativePage(1));
    EXPECT_EQ(DialogScript().DialogsRun(), 1);
    EXPECT_EQ(e.fPages.lastPage, 3);
    DialogScript().Push(DialogScriptStep::Form("daccord", {}));
    EXPECT_TRUE(e.GoToRelativePage(1));
    EXPECT_EQ(e.fPages.lastPage, 4);
    EXPECT_EQ(e.currentPage, 4);
    // Before page 0: a beep, nothing else.
    const int32_t beeps = e.beeps;
    // From page 4 this would be page -5. A relative move is refused there, where GoToPage clamps a
    // negative number to page 1.
    EXPECT_FALSE(e.GoToRelativePage(-9));
    EXPECT_EQ(e.beeps, beeps + 1);
    EXPECT_EQ(e.currentPage, 4);
    // A form that may not change gets no page.
    e.editable = false;
    EXPECT_FALSE(e.GoToRelativePage(kAppendPageDelta));
    EXPECT_EQ(e.fPages.lastPage, 4);
    // The Form menu's Append Page.
    e.editable = true;
    // A command carries the menu number in its upper 16 bits and the item in the lower 16: here
    // menu 289, item 15.
    ASSERT_TRUE(e.DoCommand(289 << 16 | 15));
    EXPECT_EQ(e.fPages.lastPage, 5);
}

TEST_F(ToolsAndCommandsTest, ZoomStepsAndTheZoomBandFitTheContent)
{
    // The steps double from 0.5 to 8 and stop at both ends, so 8 stays 8 and 0.5 stays 0.5. A zoom
    // that is no step, such as 1.5, goes to 1.
    struct Step {
        double from;
        bool out;
        double to;
    } const steps[] = { { 1, false, 2 }, { 1, true, 0.5 }, { 8, false, 8 }, { 0.5, true, 0.5 }, { 1.5, false, 1 } };
    for (const Step& s : steps)
        EXPECT_EQ(LayoutEditor::NextZoom(s.from, s.out), s.to) << s.from << (s.out ? " out" : " in");
    const TbRect content { 0, 0, 600, 600 };
    struct Band {
        TbRect band;
        double zoom;
    } const bands[] = {
        { { 0, 0, 150, 300 }, 2 },      // ratios 4 and 2
        { { 0, 0, 590, 590 }, 1 },      // just under 1.02
        { { 0, 0, 1000, 100 }, 0.5 },   // 0.6 is no step: 0.5
        { { 0, 0, 2000, 2000 }, 0.5 },  // even 0.5 is too large
        { { 0, 0, 60, 70 }, 8 },
    };
    // The smaller of the two ratios of content to band decides, rounded down to a step. For 60 by
    // 70 they are 10 and about 8.6, so the zoom is 8; for 2000 by 2000 both are 0.3, and the
    // lowest step is used.
    for (const Band& b : bands)
        EXPECT_EQ(ZoomForBand(b.band, content), b.zoom) << b.band.bottom << " x " << b.band.right;

    Page page;
    LayoutEditor& e = *page.editor;
    e.contentRect = content;
    // A band zooms about its centre: the form point there stays where it was.
    const TbRect band { 100, 100, 250, 400 };
    // The band's middle, (100 + 250) / 2 = 175 down and (100 + 400) / 2 = 250 across. It must be
    // converted before the zoom, since zooming changes the mapping between window and form.
    const TbPoint centre = e.WindowToForm(TbPoint { 175, 250 });
    e.ZoomToBand(band, false);
    EXPECT_EQ(e.zoom, 2);
    const TbPoint after = e.FormToWindow(centre);
    // The centre may land up to 4 pixels off in either direction.
    EXPECT_LE(std::abs(after.h - 250), 4);
    EXPECT_LE(std::abs(after.v - 175), 4);
    EXPECT_LE(e.hOrigin, 0);
    // A click steps; with Shift it steps out.
    e.ZoomToBand(TbRect { 10, 10, 15, 15 }, false);
    EXPECT_EQ(e.zoom, 4);
    // Two steps out from 4 pass through 2 and end at 1. A band of 5 by 5 counts as a click; fitted
    // by its ratio of 120 it would have jumped to 8 instead of stepping.
    e.ZoomToBand(TbRect { 10, 10, 15, 15 }, true);
    e.ZoomToBand(TbRect { 10, 10, 15, 15 }, true);
    EXPECT_EQ(e.zoom, 1);
    // The menu's steps.
    ASSERT_TRUE(e.DoCommand(289 << 16 | 18));
    EXPECT_EQ(e.zoom, 2);
    ASSERT_TRUE(e.DoCommand(289 << 16 | 19));
    // The second step out: 2 goes to 1, then to 0.5.
    ASSERT_TRUE(e.DoCommand(289 << 16 | 19));
    EXPECT_EQ(e.zoom, 0.5);
}

TEST_F(ToolsAndCommandsTest, TheArrowsLockKeepsOtherToolsUntilThePaletteFreesIt)
{
    Page page;
    LayoutEditor& e = *page.editor;
    // Starts on another tool, so that choosing the arrow is a real change and sets the lock.
    e.currentTool = 100;
    e.SelectTool(kArrowTool);
    EXPECT_EQ(e.toolLockButton, kArrowButton);
    e.SelectTool(100);
    EXPECT_EQ(e.currentTool, kArrowTool) << "a menu or key choice is kept out by the lock";
    // Button 3, variant 0 is tool 100, the same one SelectTool has just refused. Choosing it
    // through the palette releases the lock first and also remembers the variant under the button.
    PaletteChoosesTool(e, 3, 0);
    EXPECT_EQ(e.currentTool, 100);
    EXPECT_EQ(e.toolLockButton, 0);
    EXPECT_EQ(e.toolVariants[3], 0);
    PaletteChoosesTool(e, 4, 2);
    EXPECT_EQ(e.currentTool, 112);
    EXPECT_EQ(e.toolVariants[4], 2);
    // The user-mode editor has no lock.
    e.SelectTool(kArrowTool);
    // The arrow has just been chosen again, which would keep tool 100 out as it did above if the
    // mode did not lift the lock.
    e.userFormMode = true;
    e.SelectTool(100);
    EXPECT_EQ(e.currentTool, 100);
    int16_t button = 0, index = 0;
    // The way back from a tool number to its palette button and variant; a number that no button
    // carries gives false.
    EXPECT_TRUE(ToolButtonOf(173, &button, &index));
    EXPECT_EQ(button, 9);
    EXPECT_EQ(index, 3);
    EXPECT_FALSE(ToolButtonOf(999, &button, &index));
}

TEST_F(ToolsAndCommandsTest, TheEntryOrderToolSortsRowsWithinFourPixelsUntilItIsLeft)
{
    // Tops of 10 and 13 differ by 3 and count as one row, so the left edges decide and b at 50
    // comes before a at 200. Tops of 10 and 15 differ by 5, so the higher object comes first
    // whatever its left edge.
    struct Case {
        int16_t topA, leftA, topB, leftB;
        const char* order;
    } const cases[] = {
        { 10, 200, 13, 50, "ba" },  // one row: left to right
        { 10, 200, 15, 50, "ab" },  // two rows: top to bottom
        { 13, 200, 10, 50, "ba" },
        { 20, 10, 10, 10, "ba" },
    };
    for (const Case& c : cases) {
        Page page;
        LayoutEditor& e = *page.editor;
        e.customOrder = false; // the form's order is the reading order
        page.Add<FieldObject>("a", { c.topA, c.leftA, int16_t(c.topA + 10), int16_t(c.leftA + 40) }, true);
        // Stands between the two fields in the chain, so the sort is also tried with an object in
        // the way that is no field. The loop below skips it when it collects the names.
        page.Add("r", { 300, 300, 310, 310 });
        page.Add<FieldObject>("b", { c.topB, c.leftB, int16_t(c.topB + 10), int16_t(c.leftB + 40) });
        ASSERT_TRUE(e.DoCommand(289 << 16 | 1));
        EXPECT_EQ(e.currentTool, kEntryOrderTool);
        std::string fields;
        for (LayoutObject* o = e.PageFirst(); o; o = o->GetNext())
            if (dynamic_cast<FieldObject*>(o))
                fields += NameOf(o);
        EXPECT_EQ(fields, c.order) << c.topA << "/" << c.leftA << " " << c.topB << "/" << c.leftB;
        EXPECT_EQ(e.CountSelectedObjects(), 0) << "the tool starts with nothing selected";
        // While the tool is active the order still counts as the reading order; leaving the tool
        // is what sets the flag.
        EXPECT_FALSE(e.customOrder);
        // Leaving the tool makes the order the form's own: choosing it again sorts nothing.
        ASSERT_TRUE(e.DoCommand(289 << 16 | 1));
        EXPECT_EQ(e.currentTool, kArrowTool);
        EXPECT_TRUE(e.customOrder);
        // Relinked by hand into an order that the sort might not give. With customOrder now set,
        // choosing the tool must leave this chain as it is.
        e.LinkObjects(page.Find("b"), page.Find("a"));
        const std::string linked = page.Chain();
        e.SelectTool(kEntryOrderTool);
        EXPECT_EQ(page.Chain(), linked);
    }
}

TEST_F(ToolsAndCommandsTest, DuplicatingRepeatsTheStepGivenToTheLastCopy)
{
    Page page;
    LayoutEditor& e = *page.editor;
    page.Add("a", { 10, 10, 20, 30 }, true);
    ASSERT_TRUE(e.DoCommand(288 << 16 | 16));
    EXPECT_EQ(page.Chain(), "aa1") << "the copy goes last, with a name of its own";
    LayoutObject* copy = page.Find("a1");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->fBounds.left, 30) << "the default step is 20 right and down";
    EXPECT_EQ(copy->fBounds.top, 30);
    EXPECT_EQ(copy->fSelected, 1);
    EXPECT_EQ(page.Find("a")->fSelected, 0);
    // The copy moved to (+30, +5) from its source: the next copy takes that step.
    e.OffsetSelection(10, -15);
    ASSERT_TRUE(e.DuplicateSelection());
    LayoutObject* second = e.PageLast();
    EXPECT_EQ(second->fBounds.left, 70);
    EXPECT_EQ(second->fBounds.top, 20);
    EXPECT_EQ(second->fBounds.right - second->fBounds.left, 20) << "the size is kept";
    // Undone: the second copy goes.
    e.UndoRedo(true);
    EXPECT_EQ(page.Chain(), "aa1");
    // A copy that would fall off the left edge is pushed back until its right edge is 0.
    Page left;
    // A page of its own, so the default step applies again. The first copy lands at left 20, top
    // 70 and is moved to left -40, top 50, a step of -40 and 0. The next would span -80 to -70
    // across and is pushed right until it spans -10 to 0.
    left.Add("b", { 50, 0, 60, 10 }, true);
    ASSERT_TRUE(left.editor->DuplicateSelection());
    left.editor->OffsetSelection(-60, -20);
    ASSERT_TRUE(left.editor->DuplicateSelection());
    const TbRect r = left.editor->PageLast()->fBounds;
    EXPECT_EQ(r.right, 0);
    EXPECT_EQ(r.left, -10);
    EXPECT_EQ(r.top, 50);
    // Nothing selected, nothing copied.
    left.Select("");
    EXPECT_FALSE(left.editor->DuplicateSelection());
}

TEST_F(ToolsAndCommandsTest, DuplicatingByAMatrixFillsItsCellsWithCopies)
{
    Page page;
    LayoutEditor& e = *page.editor;
    auto* grid = page.Add<MatrixObject>("m", { 100, 100, 160, 220 }, true);
    LayoutPropertyValue v;
    v.number = 3;
    bool redraw = false;
    // Property 360 is the number of columns and 361 the number of rows: 120 / 3 gives cells 40
    // wide and 60 / 2 gives cells 30 high, exactly the size of the button added below.
    ASSERT_TRUE(grid->SetProperty(360, v, &redraw));
    v.number = 2;
    ASSERT_TRUE(grid->SetProperty(361, v, &redraw));
    page.Add("b", { 100, 100, 130, 140 }, true);
    // The command works through values it shares with others, so they are noted here to show that
    // it puts them back.
    const DuplicateManyParams before = TheDuplicateManyParams();
    ASSERT_TRUE(e.DuplicateByMatrix(false));
    // Six cells of 40 by 30: the button and five copies, the grid itself not copied.
    std::vector<std::pair<int16_t, int16_t>> corners;
    for (LayoutObject* o = e.PageFirst(); o; o = o->GetNext())
        if (o != grid)
            corners.emplace_back(o->fBounds.top, o->fBounds.left);
    // Sorted by top, then left, so the check does not depend on the order in which the copies were
    // linked into the page.
    std::sort(corners.begin(), corners.end());
    const std::vector<std::pair<int16_t, int16_t>> cells { { 100, 100 }, { 100, 140 }, { 100, 180 },
                                                           { 130, 100 }, { 130, 140 }, { 130, 180 } };
    EXPECT_EQ(corners, cells);
    EXPECT_EQ(TheDuplicateManyParams().rows, before.rows) << "the shared values come back";
    EXPECT_EQ(TheDuplicateManyParams().hStep, before.hStep);
    // All five copies form one undo step.
    e.UndoRedo(true);
    EXPECT_EQ(page.Chain(), "mb");
    // Without a matrix in the selection: a beep.
    page.Select("b");
    const int32_t beeps = e.beeps;
    EXPECT_FALSE(e.DuplicateByMatrix(false));
    EXPECT_EQ(e.beeps, beeps + 1);
}

TEST_F(ToolsAndCommandsTest, PrintingLaysTheObjectsOutOnAsManySheetsAsTheyTake)
{
    // Sheets are counted by rounding up. The extent is top, left, bottom, right, so in the third
    // case 1000 across over 600 takes 2 sheets and 801 down over 800 takes 2. An extent of 800 by
    // exactly 600 still fits on one.
    struct Case {
        TbRect extent;
        int16_t width, height, across, down;
    } const cases[] = {
        { { 0, 0, 500, 400 }, 600, 800, 1, 1 },
        { { 0, 0, 800, 600 }, 600, 800, 1, 1 },  // exactly one sheet
        { { 0, 0, 801, 1000 }, 600, 800, 2, 2 },
        { { 0, 0, 0, 0 }, 600, 800, 1, 1 },      // nothing: still one sheet
        { { 0, 0, 500, 500 }, 0, 0, 100, 100 },  // no printable size: capped, never a division by 0
    };
    for (const Case& c : cases) {
        const PrintSheets s = LayOutPrintSheets(c.extent, c.width, c.height);
        EXPECT_EQ(s.across, c.across) << c.extent.right << " x " << c.extent.bottom;
        EXPECT_EQ(s.down, c.down) << c.extent.right << " x " << c.extent.bottom;
    }
}

TEST_F(ToolsAndCommandsTest, ScalingChangesEveryPageAndUndoPutsTheBoundsBack)
{
    ThreePages f;
    LayoutEditor& e = *f.editor;
    // Chosen so that 75 % leaves fractions: 7.5, 15, 22.5 and 30.75 are cut to 7, 15, 22 and 30.
    for (const auto& p : e.fPages.pages)
        p.first->fBounds = TbRect { 10, 20, 30, 41 };
    // The list form's bands: header 1, detail 2, one break 3 and the end 0.
    MarkerSet bands = MarkerSet::Of(e);
    bands.breakCount = 1;
    bands.headerCount = 0;
    bands.markers[1] = 100, bands.markers[2] = 140, bands.markers[3] = 160, bands.markers[0] = 200;
    // The set is a copy of the editor's bands, so changed positions count only once they are
    // stored back.
    bands.StoreInto(e);
    // Reads the bands anew from the editor at each call, in the order they stand on the form, with
    // the end, index 0, last.
    auto positions = [&] {
        const MarkerSet m = MarkerSet::Of(e);
        return std::vector<int16_t> { m.markers[1], m.markers[2], m.markers[3], m.markers[0] };
    };
    // An empty answer accepts the dialog as it was offered, which is 75 %.
    DialogScript().Push(DialogScriptStep::Form(kScaleForm, {}));
    ASSERT_TRUE(e.DoCommand(289 << 16 | 16));
    EXPECT_EQ(DialogScript().LastFormVariables().at("r2"), "1") << "75 % is offered";
    EXPECT_EQ(positions(), (std::vector<int16_t> { 75, 105, 120, 150 })) << "the bands scale too";
    e.UndoRedo(true);
    EXPECT_EQ(positions(), (std::vector<int16_t> { 100, 140, 160, 200 }));
    e.UndoRedo(false);
    EXPECT_EQ(positions(), (std::vector<int16_t> { 75, 105, 120, 150 }));
    // A further round trip, which would show up if a redo scaled from bounds or bands that were
    // already scaled.
    e.UndoRedo(true);
    e.UndoRedo(false);
    for (const auto& p : e.fPages.pages) {
        EXPECT_EQ(p.first->fBounds.top, 7);
        EXPECT_EQ(p.first->fBounds.left, 15);
        EXPECT_EQ(p.first->fBounds.bottom, 22);
        EXPECT_EQ(p.first->fBounds.right, 30);
    }
    e.UndoRedo(true);
    // 41 cannot be calculated back from the scaled 30, since 30 / 0.75 is 40; undo has to restore
    // the bounds it kept.
    for (const auto& p : e.fPages.pages)
        EXPECT_EQ(p.first->fBounds.right, 41);
    e.UndoRedo(false);
    for (const auto& p : e.fPages.pages)
        EXPECT_EQ(p.first->fBounds.right, 30) << "redo scales again";
    EXPECT_EQ(DialogScript().LastFormVariables().at("vRatio.enabled"), "0") << "no ratio typed at first";
    // "r3" chosen opens the ratio to typing; the ratio typed then scales.
    DialogScript().Push(DialogScriptStep::Form(kScaleForm, { { "r2", "0" }, { "r3", "1" } }, "r3"));
    // One command uses up both answers: the first clicks "r3", which leaves the dialog open, and
    // the second types the ratio and accepts. The right edge then goes from 30 to 60.
    DialogScript().Push(DialogScriptStep::Form(kScaleForm, { { "vRatio", "200" } }));
    ASSERT_TRUE(e.DoCommand(289 << 16 | 16));
    EXPECT_EQ(DialogScript().LastFormVariables().at("vRatio.enabled"), "1");
    EXPECT_EQ(e.PageFirst()->fBounds.right, 60);
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    // The command counts as handled even when its dialog is cancelled, so the return value is
    // still true and the unchanged bounds are the proof.
    ASSERT_TRUE(e.DoCommand(289 << 16 | 16));
    EXPECT_EQ(e.PageFirst()->fBounds.right, 60);
}

} // namespace

namespace {

// The children's names in chain order, with a "?" after a child whose parent link does not point
// back to the group. Comparing with "ac" thus checks both directions of the links.
std::string Children(const LayoutObject* group)
{
    std::string out;
    for (const LayoutObject* c = group->GetFirstChild(); c; c = c->GetNext())
        out += NameOf(c) + (c->GetParent() == group ? "" : "?");
    return out;
}

} // namespace

TEST_F(ToolsAndCommandsTest, GroupingTakesThePlaceOfTheFirstSelectedAndUngroupingGivesTheChildrenBackInOrder)
{
    Page page;
    LayoutEditor& e = *page.editor;
    page.Add("a", { 10, 10, 20, 30 }, true);
    // Lies inside the rectangle that the group will cover but is not selected, so it must stay
    // outside the group. It also stands between a and c in the chain, which shows where the group
    // is put.
    page.Add("b", { 50, 50, 60, 60 });
    page.Add("c", { 40, 100, 70, 140 }, true);
    e.fCurrentLayer = 3;
    ASSERT_TRUE(e.DoCommand(288 << 16 | 13));
    LayoutObject* group = e.PageFirst();
    ASSERT_TRUE(group->IsGroup());
    // The default name is not fixed by the test; it is taken from the group and used to build the
    // expected chains.
    const std::string name = NameOf(group);
    EXPECT_FALSE(name.empty()) << "a default name";
    EXPECT_EQ(page.Chain(), name + "b");
    EXPECT_EQ(Children(group), "ac");
    // The smallest top and left and the largest bottom and right of a, 10, 10, 20, 30, and c, 40,
    // 100, 70, 140.
    const TbRect& r = group->fBounds;
    EXPECT_EQ((std::vector<int16_t> { r.top, r.left, r.bottom, r.right }), (std::vector<int16_t> { 10, 10, 70, 140 }))
        << "the children's union";
    EXPECT_EQ(group->Layer(), 3);
    EXPECT_EQ(page.Find("b")->Layer(), 0);
    EXPECT_EQ(group->GetFirstChild()->Layer(), 3) << "the layer goes to the children";
    EXPECT_EQ(group->fSelected, 1);
    EXPECT_TRUE(e.modified);

    // One step back: the objects in their order, the grouped ones selected.
    e.UndoRedo(true);
    EXPECT_EQ(page.Chain(), "abc");
    EXPECT_TRUE(page.Find("a")->fSelected && page.Find("c")->fSelected);
    EXPECT_EQ(page.Find("a")->GetParent(), nullptr);
    e.UndoRedo(false);
    // The group is fetched again through PageFirst from here on, because undo took it off the page
    // and the earlier pointer may no longer be good.
    ASSERT_EQ(page.Chain(), name + "b");
    EXPECT_EQ(Children(e.PageFirst()), "ac");

    // Ungrouped: the children stand where the group stood, selected.
    page.Select("");
    e.PageFirst()->fSelected = 1;
    ASSERT_TRUE(e.DoCommand(288 << 16 | 14));
    // Both children take the group's place ahead of b, so c now stands before b; ungrouping does
    // not bring back the order abc, which undoing the grouping does.
    EXPECT_EQ(page.Chain(), "acb");
    EXPECT_TRUE(page.Find("a")->fSelected && page.Find("c")->fSelected);
    EXPECT_FALSE(page.Find("b")->fSelected);
    EXPECT_EQ(page.Find("c")->GetParent(), nullptr);
    e.UndoRedo(true);
    EXPECT_EQ(page.Chain(), name + "b");
    EXPECT_EQ(Children(e.PageFirst()), "ac");
    e.UndoRedo(false);
    EXPECT_EQ(page.Chain(), "acb");
}

TEST_F(ToolsAndCommandsTest, GroupingNeedsTwoObjectsAndUngroupingAGroupOnAFormThatMayChange)
{
    struct Case {
        const char* what;
        const char* selected;
        bool editable;
        int16_t item;
    };
    const Case cases[] = {
        { "one object does not group", "a", true, 13 },
        { "nothing selected", "", true, 13 },
        { "a locked form", "ab", false, 13 },
        { "no group to ungroup", "ab", true, 14 },
    };
    // Each case gets a fresh page, so no undo step or change mark carries over. A refusal must
    // leave chain, undo and mark alone and beep exactly once.
    for (const Case& c : cases) {
        Page page;
        LayoutEditor& e = *page.editor;
        page.Add("a", { 0, 0, 10, 10 });
        page.Add("b", { 20, 20, 30, 30 });
        page.Select(c.selected);
        e.editable = c.editable;
        const int32_t beeps = e.beeps;
        e.DoCommand(288 << 16 | c.item);
        EXPECT_EQ(page.Chain(), "ab") << c.what;
        EXPECT_FALSE(e.Undo().CanUndo()) << c.what << ": no undo step";
        EXPECT_FALSE(e.modified) << c.what;
        EXPECT_EQ(e.beeps, beeps + 1) << c.what;
    }
}

TEST_F(ToolsAndCommandsTest, OneContainerIsOpenAtATimeAndAChoiceFromOutsideClosesIt)
{
    Page page;
    LayoutEditor& e = *page.editor;
    auto* first = page.Add<ListBoxObject>("list1", { 10, 10, 100, 200 }, true);
    auto* second = page.Add<ListBoxObject>("list2", { 120, 10, 200, 200 });
    page.Add("r", { 220, 10, 240, 40 });
    e.OpenContainer(first);
    EXPECT_EQ(e.OpenedContainer(), first);
    EXPECT_FALSE(first->fSelected) << "opening deselects";
    // Opened without closing the first, which must then happen by itself.
    e.OpenContainer(second);
    EXPECT_EQ(e.OpenedContainer(), second);
    EXPECT_FALSE(first->fSubObjectEditing) << "the one open before is closed";
    // Chosen from outside: the open container stays open only when it is chosen.
    e.SelectObject(second);
    EXPECT_TRUE(second->fSubObjectEditing);
    EXPECT_TRUE(second->fSelected);
    // Selecting an object outside the open list box both closes the box and takes its selection
    // away.
    e.SelectObject(page.Find("r"));
    EXPECT_EQ(e.OpenedContainer(), nullptr);
    EXPECT_TRUE(page.Find("r")->fSelected);
    EXPECT_FALSE(second->fSelected);
}

TEST_F(ToolsAndCommandsTest, FillingAMatrixPutsACopyOfTheVariableInEveryCellInTheOrderAsked)
{
    for (const bool byColumns : { false, true }) {
        Page page;
        LayoutEditor& e = *page.editor;
        // Three columns over 100 pixels (33, 33, 34) and two rows over 61 (30, 31).
        auto* grid = page.Add<MatrixObject>("m", { 100, 100, 161, 200 }, true);
        // The cell edges are cut to whole pixels: columns start at 100, 133 and 166, rows at 100
        // and 130, and the last column and row take the pixel left over.
        grid->fColumns = 3;
        grid->fRows = 2;
        // Placed above the grid, so the test on top >= 100 below tells the copies from the
        // variable itself.
        page.Add<VarObject>("button12", { 0, 0, 20, 30 }, true);
        // Object > Fill Matrix; with Option held the cells go column after column.
        if (byColumns)
            ASSERT_TRUE(e.FillMatrix(true));
        else
            ASSERT_TRUE(e.DoCommand(288 << 16 | 31));
        std::vector<std::string> cells;
        for (LayoutObject* o = e.PageFirst(); o; o = o->GetNext())
            if (o != grid && o->fBounds.top >= 100) {
                cells.push_back(NameOf(o) + "@" + std::to_string(o->fBounds.top) + "," + std::to_string(o->fBounds.left));
                // The copies keep the width of 30 and are not stretched to cells of 33 or 34.
                EXPECT_EQ(o->fBounds.right - o->fBounds.left, 30) << "the variable's size";
            }
        // The variable becomes button1, so the six copies count from 2 to 7. The numbers follow
        // the order of filling: button3 is to the right of button2 here and below it when filled
        // by columns.
        const std::vector<std::string> rowsFirst { "button2@100,100", "button3@100,133", "button4@100,166",
                                                   "button5@130,100", "button6@130,133", "button7@130,166" };
        const std::vector<std::string> columnsFirst { "button2@100,100", "button3@130,100", "button4@100,133",
                                                      "button5@130,133", "button6@100,166", "button7@130,166" };
        EXPECT_EQ(cells, byColumns ? columnsFirst : rowsFirst);
        EXPECT_NE(page.Find("button1"), nullptr) << "the variable's digits become 1";
        // One step back: the copies go and the name comes back.
        e.UndoRedo(true);
        // The same single step also has to turn button1 back into button12.
        EXPECT_EQ(page.Chain(), "mbutton12");
    }
    // A matrix without a variable: a beep, nothing made.
    Page alone;
    alone.Add<MatrixObject>("m", { 0, 0, 50, 50 }, true);
    const int32_t beeps = alone.editor->beeps;
    EXPECT_FALSE(alone.editor->FillMatrix(false));
    EXPECT_EQ(alone.editor->beeps, beeps + 1);
    EXPECT_FALSE(alone.editor->Undo().CanUndo());
}

TEST_F(ToolsAndCommandsTest, AnOleAreaIsInsertedSelectedAndNamedAndOneUndoTakesItAway)
{
    Page page;
    LayoutEditor& e = *page.editor;
    // Selected beforehand, so the check further down shows that the new area takes the selection
    // over.
    page.Add("r", { 0, 0, 10, 10 }, true);
    ASSERT_TRUE(e.DoCommand(288 << 16 | 32));
    // The new area goes to the end of the chain; the cast gives null, and the test stops, if the
    // last object is of another kind.
    auto* area = dynamic_cast<VarObject*>(e.PageLast());
    ASSERT_NE(area, nullptr);
    const TbRect& b = area->fBounds;
    // Top and left at 20, with a height of 200 and a width of 300.
    EXPECT_EQ((std::vector<int16_t> { b.top, b.left, b.bottom, b.right }), (std::vector<int16_t> { 20, 20, 220, 320 }));
    EXPECT_EQ(area->DisplayFormat(), kOleAreaName) << "the OLE tools plug-in's area";
    EXPECT_EQ(area->fSubKind, kPluginAreaSubKind);
    uint8_t variable[256] = { 0 };
    area->GetVariableName(variable);
    // The name is length-prefixed as well: byte 0 is the count and the text starts at byte 1.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(variable + 1), variable[0]), "vOLEObj");
    EXPECT_TRUE(area->fSelected);
    EXPECT_FALSE(page.Find("r")->fSelected) << "alone selected";
    EXPECT_TRUE(e.modified);
    e.UndoRedo(true);
    EXPECT_EQ(page.Chain(), "r");
    // A form that may not change takes none.
    e.editable = false;
    // Called directly instead of through the menu, so that the refusal can be read from the return
    // value.
    EXPECT_FALSE(e.InsertOleArea());
    EXPECT_EQ(page.Chain(), "r");
}
