// The selection tool and its geometry: the magnetic anchors' choices as a table, the
// followers of a resized object, the selection's bounds and hit tests, the bounds
// snapshots (a two-page form's order, a column header's width, memory running out),
// and presses of the selection tool that select, move, resize and draw a marquee,
// each change one undo step named from the shipped list.
#include "design/formeditor/ObjectKnobs.h"
#include "design/formeditor/Selection.h"
#include "design/formeditor/UndoRecords.h"
#include "design/formeditor/FormEditorWindow.h"

#include "app/ToolboxStart.h"
#include "design/formobjects/FieldObject.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"
#include "toolbox/Scrap.h"
#include "toolbox/Ticks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes a rectangle as top, left, bottom, right, so that one comparison covers all four edges and
// a failure prints them together.
std::string RectText(const TbRect& r)
{
    return std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + ","
           + std::to_string(r.right);
}

// An editor of one page (and a background page 0) whose layers all show and select.
struct Page {
    // The page owns the editor and deletes it at the end. Objects made by `Add` pass to the editor
    // and are not deleted by the tests, so pointers to them are good only while the page lives.
    LayoutEditor* editor = new LayoutEditor();
    Page()
    {
        InitFormLayers(&editor->fProperties);
        editor->fPages.lastPage = 1;
        // Entry 0 is the background page and entry 1 the page worked on, each with its first and
        // last object. The entries have to exist before page 1 is made current.
        editor->fPages.pages.assign(2, { nullptr, nullptr });
        editor->SetCurrentPage(1);
        editor->loaded = editor->editable = true;
    }
    ~Page() { delete editor; }
    RectObject* Add(TbRect bounds, bool selected = false, uint8_t layer = 0)
    {
        // The fields are written directly and not through an editing operation, so building a page
        // leaves no undo step. Each object is appended at the end of the chain and therefore lies
        // on top of the earlier ones.
        auto* o = new RectObject(editor);
        o->fBounds = bounds;
        o->fSelected = selected ? 1 : 0;
        o->fLayer = layer;
        editor->InsertObjectAfter(o, kAfterLastObject);
        return o;
    }
};

class SelectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the memory manager comes before the resource file, and the file is
        // open with its byte order set before the knob pictures are loaded from it.
        CreateMemoryMgr();
        const std::string program = (testsupport::ShareDir() / "Res7Q.RSR").string();
        fProgram = TbResFileOpenByName(program, kTbResPermRead);
        ASSERT_NE(fProgram, kTbResNoFile) << program;
        UseProgramByteOrder(fProgram);
        StartObjectKnobs();
        ASSERT_TRUE(ResizeKnobs() && ResizeKnobs()->PicturesLoaded()) << "the shipped resize knob 'PICT' 812 is missing";
    }
    // Google Test calls this even when an assertion in `SetUp` has failed, so the file is closed
    // only if it was opened.
    void TearDown() override
    {
        // The switch is global and the tests that turn it on leave it on. Without this reset the
        // snapshots of later tests would fail too.
        SetSnapshotAllocationFails(false);
        StopObjectKnobs();
        if (fProgram != kTbResNoFile)
            TbResFileClose(fProgram);
    }
    int16_t fProgram = kTbResNoFile;
};

TEST_F(SelectionTest, TheAnchorsSnapWithinFourPixelsToEdgesCentresAndSpacings)
{
    // The other object lies at (100, 100, 140, 200).
    struct Case {
        // -1 in `bestV` or `bestH` means that nothing was chosen on that axis. `delta` is the
        // moving edge less its target, so it is negative for an edge lying before the target.
        const char* what;
        TbRect moving;
        bool otherSelected;
        uint8_t otherLayer;
        bool snaps;
        int16_t bestV, bestH;
        int32_t delta;         // of the chosen anchor (vertical, else horizontal)
        uint32_t target;
        int shownVertical;     // vertical records with shown set
    };
    // A top at 96 against 100 gives -4 and still snaps; 95 is one too far. A rectangle from 98 to
    // 138 is off by -2 at top, centre and bottom, and the lowest index wins while all three are
    // shown. The left edge 222 aims at 200 + 20 = 220. In that case the vertical centres already
    // agree at 120, so one vertical record is shown although `bestV` stays -1.
    const Case cases[] = {
        { "4 above the top snaps", { 96, 300, 106, 340 }, false, 0, true, 0, -1, -4, 100, 1 },
        { "5 above the top does not", { 95, 300, 105, 340 }, false, 0, false, -1, -1, 0, 0, 0 },
        { "top, centre and bottom at one distance: the top wins", { 98, 300, 138, 340 }, false, 0, true, 0, -1, -2, 100, 3 },
        { "vertical centres align", { 118, 300, 124, 340 }, false, 0, true, 1, -1, 1, 120, 1 },
        { "horizontal centres never align", { 300, 148, 320, 152 }, false, 0, false, -1, -1, 0, 0, 0 },
        { "a left edge 20 right of the right edge beside it", { 110, 222, 130, 260 }, false, 0, true, -1, 4, 2, 220, 1 },
        { "no spacing without the spans overlapping", { 200, 222, 220, 260 }, false, 0, false, -1, -1, 0, 0, 0 },
        { "a hidden layer offers nothing", { 96, 300, 106, 340 }, false, 3, false, -1, -1, 0, 0, 0 },
        { "a selected object offers nothing", { 96, 300, 106, 340 }, true, 0, false, -1, -1, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        Page page;
        // Layer 3 is hidden in every case, but only the case that puts the other object there is
        // affected.
        page.editor->fProperties.layerVisible[3] = false;
        page.Add({ 100, 100, 140, 200 }, c.otherSelected, c.otherLayer);
        CMagneticAnchors anchors(page.editor, c.moving);
        EXPECT_EQ(anchors.Compute(page.editor->PageFirst(), nullptr, kAllAnchors), c.snaps) << c.what;
        EXPECT_EQ(anchors.bestV, c.bestV) << c.what;
        EXPECT_EQ(anchors.bestH, c.bestH) << c.what;
        // Where an axis was chosen its record is checked, the vertical one first. With -1 on both
        // there is no record to look at.
        const int16_t chosen = c.bestV >= 0 ? c.bestV : c.bestH;
        if (chosen >= 0) {
            EXPECT_EQ(anchors.anchors[chosen].delta, c.delta) << c.what;
            EXPECT_EQ(anchors.anchors[chosen].target, c.target) << c.what;
        }
        int shown = 0;
        // Records 0 to 3 belong to the vertical axis; the horizontal ones start at 4.
        for (int i = 0; i < 4; ++i)
            shown += anchors.anchors[i].shown;
        EXPECT_EQ(shown, c.shownVertical) << c.what;
    }
}

// Only the selected objects near the area drawn again get their knobs: the object's
// rectangle grown by 3 must meet the area grown by 5; groups' children are reached.
TEST_F(SelectionTest, TheSelectionMarksAreDrawnForTheObjectsNearTheAreaOnly)
{
    const TbRect area { 0, 0, 60, 80 };
    const struct {
        const char* what;
        TbRect object;
        bool selected;
        bool marked;
    } cases[] = {
        { "inside", { 10, 10, 30, 50 }, true, true },
        { "8 to the right: its grown edge meets the grown area", { 20, 87, 40, 120 }, true, true },
        { "9 to the right: no longer", { 20, 88, 40, 120 }, true, false },
        { "far below", { 120, 10, 140, 50 }, true, false },
        { "inside but not selected", { 10, 10, 30, 50 }, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Page page;
        page.Add(c.object, c.selected);
        // The bitmap is larger than the area, and the top left corners of all the objects lie
        // within it. A white pixel there therefore means that no knob was drawn, not that it fell
        // outside the bitmap.
        VOffscreenPainter p(220, 160, 32);
        p.SetFillRGB(255, 255, 255);
        p.PaintRect(0, 0, 220, 160);
        page.editor->RedrawSelectionIn(p, area, page.editor->PageFirst());
        // The top left corner is where a knob would sit. `GetPixel` takes the horizontal position
        // first, while rectangles and points list the vertical one first.
        EXPECT_EQ(p.GetPixel(c.object.left, c.object.top) != gdi::RGB(255, 255, 255), c.marked);
    }
}

// The objects being placed follow the mouse as a whole: their union's top left corner
// lands under the area point, at the editor's zoom and scroll.
TEST_F(SelectionTest, PlacedObjectsFollowTheMouseByTheirUnionsTopLeftCorner)
{
    const struct {
        const char* what;
        double zoom;
        int16_t hOrigin, vOrigin;
        TbPoint where;
        bool moved;
        TbRect first, second;
    } cases[] = {
        { "at 100%", 1, 0, 0, { 200, 300 }, true, { 200, 300, 220, 340 }, { 230, 320, 250, 400 } },
        { "at 200%, scrolled", 2, -40, 20, { 220, 140 }, true, { 100, 90, 120, 130 }, { 130, 110, 150, 190 } },
        { "already there", 1, 0, 0, { 10, 10 }, false, { 10, 10, 30, 50 }, { 40, 30, 60, 110 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Page page;
        RectObject* first = page.Add({ 10, 10, 30, 50 });
        RectObject* second = page.Add({ 40, 30, 60, 110 });
        page.editor->zoom = c.zoom;
        page.editor->hOrigin = c.hOrigin;
        page.editor->vOrigin = c.vOrigin;
        // The result tells whether the objects moved: false if they already lie at the point, and
        // false for an empty list.
        EXPECT_EQ(page.editor->FollowMouse({ first, second }, c.where), c.moved);
        EXPECT_EQ(RectText(first->fBounds), RectText(c.first));
        EXPECT_EQ(RectText(second->fBounds), RectText(c.second));
    }
    Page page;
    EXPECT_FALSE(page.editor->FollowMouse({}, TbPoint { 5, 5 })) << "nothing to place";
}

TEST_F(SelectionTest, ASelectedLineShowsTheKnobsOfItsTwoEndsOnly)
{
    struct Case {
        const char* what;
        // A line keeps its direction in its bounds, so top may be greater than bottom, as in the
        // line that slants up. Putting the edges in order would turn it into the other diagonal.
        TbRect line;      // start (top, left), end (bottom, right)
        int32_t knobs;
        TbPoint shown[2]; // where knobs are
        // Upright and flat lines have no corners besides their ends, so their middle is tested
        // instead, given twice to fill the array.
        TbPoint bare[2];  // corners of the rectangle that are no ends
    };
    const Case cases[] = {
        { "upright", { 20, 50, 120, 50 }, 5, { { 20, 50 }, { 120, 50 } }, { { 70, 50 }, { 70, 50 } } },
        { "flat", { 40, 20, 40, 180 }, 3, { { 40, 20 }, { 40, 180 } }, { { 40, 100 }, { 40, 100 } } },
        { "slanted down", { 20, 20, 120, 180 }, 9, { { 20, 20 }, { 120, 180 } }, { { 20, 180 }, { 120, 20 } } },
        { "slanted up", { 120, 20, 20, 180 }, 9, { { 120, 20 }, { 20, 180 } }, { { 20, 20 }, { 120, 180 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page page;
        auto* line = new LineObject(page.editor);
        line->fBounds = c.line;
        line->fSelected = 1;
        page.editor->InsertObjectAfter(line, kAfterLastObject);
        EXPECT_EQ(line->SelectionKnobs(c.line), c.knobs);
        // Only the selection marks are drawn here, not the line itself, which is why the middle of
        // a line must stay white.
        page.editor->selectionShown = true;
        VOffscreenPainter p(220, 160, 32);
        p.SetFillRGB(255, 255, 255);
        p.PaintRect(0, 0, 220, 160);
        page.editor->DrawSelectionAndDrag(p);
        for (const TbPoint& at : c.shown)
            EXPECT_NE(p.GetPixel(at.h, at.v), gdi::RGB(255, 255, 255)) << "a knob at " << at.h << "," << at.v;
        for (const TbPoint& at : c.bare)
            EXPECT_EQ(p.GetPixel(at.h, at.v), gdi::RGB(255, 255, 255)) << "no knob at " << at.h << "," << at.v;
    }
}

TEST_F(SelectionTest, SnappingMovesThePointByTheChosenDeltasAndAGuideSpansTheAlignedObjects)
{
    Page page;
    page.Add({ 100, 100, 140, 200 });
    page.Add({ 100, 400, 120, 450 });
    // The moving top 97 is 3 before the two tops at 100. The guide runs from the left of the first
    // object, 100, to the right of the second, 450, and so spans the moving rectangle at 250 to
    // 300 as well.
    CMagneticAnchors anchors(page.editor, TbRect { 97, 250, 110, 300 });
    ASSERT_TRUE(anchors.Compute(page.editor->PageFirst(), nullptr, kAllAnchors));
    ASSERT_EQ(anchors.bestV, 0);
    EXPECT_EQ(anchors.anchors[0].count, 2) << "both tops at 100";
    EXPECT_EQ(anchors.anchors[0].extentStart, 100);
    EXPECT_EQ(anchors.anchors[0].extentEnd, 450);
    TbPoint p { 97, 250 };
    // The delta is taken away from the point: 97 - (-3) is 100. No horizontal anchor was chosen,
    // so 250 stays.
    anchors.ApplySnap(&p);
    EXPECT_EQ(p.v, 100);
    EXPECT_EQ(p.h, 250);
    // Only the moving corner's edges match: the bottom-right corner near the other
    // object's right edge snaps it, while the far top-left edges take no part.
    CMagneticAnchors corner(page.editor, TbRect {});
    // The second point is the corner being dragged. Its 198 is 2 short of the right edge 200 and
    // matches record 6, while record 4, for the left edge, is not even tried.
    ASSERT_TRUE(corner.ComputeForCorner({ 10, 10 }, { 60, 198 }, page.editor->PageFirst(), nullptr));
    EXPECT_EQ(corner.bestH, 6);
    EXPECT_EQ(corner.anchors[4].delta, kNoAnchorMatch);
}

TEST_F(SelectionTest, FollowersOfAResizedObjectMoveOrGrowByWhereTheyLie)
{
    Page page;
    RectObject* resized = page.Add({ 100, 100, 140, 200 }, true);
    RectObject* left = page.Add({ 100, 20, 140, 60 }, true);
    RectObject* right = page.Add({ 100, 250, 140, 300 }, true);
    RectObject* straddling = page.Add({ 100, 150, 140, 260 }, true);
    RectObject* inside = page.Add({ 110, 120, 130, 180 }, true);
    RectObject* unselected = page.Add({ 100, 250, 140, 300 });
    // The right edge grows by 30 and the bottom by 10. A follower's edge at or past the old right
    // edge 200 moves by 30, and one at or past the old bottom 140 by 10. So 250 to 300 becomes 280
    // to 330, 150 to 260 becomes 150 to 290, and the object inside keeps all its edges.
    const TbRect oldRect = resized->fBounds, newRect { 100, 100, 150, 230 };
    // The resized object gets its new bounds first and by itself; the resizer is told about it
    // only to leave it out, although it is selected.
    resized->SetBounds(newRect);
    CSelectionResizer followers(resized);
    followers.ResizeFollowers(page.editor->PageFirst(), oldRect, newRect);
    EXPECT_EQ(RectText(resized->fBounds), "100,100,150,230") << "the resized object itself is not a follower";
    EXPECT_EQ(RectText(left->fBounds), "100,20,150,60") << "left of it: only its height follows";
    EXPECT_EQ(RectText(right->fBounds), "100,280,150,330");
    EXPECT_EQ(RectText(straddling->fBounds), "100,150,150,290");
    EXPECT_EQ(RectText(inside->fBounds), "110,120,130,180");
    EXPECT_EQ(RectText(unselected->fBounds), "100,250,140,300");
    // The rectangle to draw again covers the followers that changed: from the left of the
    // leftmost, 20, to the new right of the rightmost, 330, and down to the new bottom 150.
    EXPECT_EQ(RectText(followers.TakeDirtyRect()), "100,20,150,330");
    // The next step repairs the previous step's rectangle too.
    followers.ResizeFollowers(page.editor->PageFirst(), newRect, newRect);
    EXPECT_EQ(RectText(followers.TakeDirtyRect()), "100,20,150,330");

    // Below a dragged marker: an object crossing the start grows, one below moves.
    CSelectionResizer marker(int16_t(120), int16_t(125));
    RectObject* below = page.Add({ 130, 10, 140, 20 }, true);
    // The earlier followers are still selected. They are dropped here so that only the two objects
    // chosen next can shift.
    page.editor->SelectAllSelectable(false);
    below->fSelected = straddling->fSelected = 1;
    marker.ShiftBelowLine(page.editor->PageFirst(), 135);
    EXPECT_EQ(RectText(below->fBounds), "140,10,150,20");
    EXPECT_EQ(RectText(straddling->fBounds), "100,150,160,290");
}

TEST_F(SelectionTest, BoundsAndHitTestsFollowTheSelectionAndTheLayers)
{
    Page page;
    TbRect bounds;
    // For an empty list the result is an inverted rectangle, not 0,0,0,0. A caller has to expect
    // it when a page or a selection is empty.
    BoundsOf(page.editor->PageFirst(), false, &bounds);
    EXPECT_EQ(RectText(bounds), "32767,32767,0,0") << "nothing";
    RectObject* lower = page.Add({ 10, 10, 50, 50 });
    RectObject* upper = page.Add({ 20, 20, 60, 90 }, true);
    RectObject* locked = page.Add({ 200, 200, 210, 210 }, false, 2);
    // Closing a layer to selection keeps its objects out of hit tests and Select All, but they
    // still count in the bounds of the page, as the 210 below shows.
    page.editor->fProperties.layerSelectable[2] = false;
    BoundsOf(page.editor->PageFirst(), true, &bounds);
    EXPECT_EQ(RectText(bounds), "20,20,60,90");
    BoundsOf(page.editor->PageFirst(), false, &bounds);
    EXPECT_EQ(RectText(bounds), "10,10,210,210");

    EXPECT_EQ(page.editor->HitObject({ 30, 30 }, false), upper) << "the later object lies on top";
    // Under the selected upper object the search goes on to the one beneath, so a second press at
    // the same place can reach a covered object. Where no selected object is hit it acts like a
    // plain hit test.
    EXPECT_EQ(page.editor->HitObjectBelowSelection({ 30, 30 }), lower);
    EXPECT_EQ(page.editor->HitObjectBelowSelection({ 55, 80 }), nullptr) << "only the selected object is there";
    EXPECT_EQ(page.editor->HitObject({ 205, 205 }, false), nullptr) << "its layer cannot be selected";
    EXPECT_EQ(page.editor->HitObjectBelowSelection({ 15, 15 }), lower) << "no selected object there";

    // The bottom-right knob of the selected object; none on the unselected one.
    LayoutObject* knobObject = nullptr;
    // The point is the bottom right corner of `upper`. The object owning the knob comes back
    // through the pointer, and 0 means that no knob was hit.
    EXPECT_EQ(page.editor->HitKnob({ 60, 90 }, &knobObject), 4);
    EXPECT_EQ(knobObject, upper);
    EXPECT_EQ(page.editor->HitKnob({ 50, 50 }, &knobObject), 0);

    page.editor->SelectAllSelectable(true);
    EXPECT_TRUE(lower->fSelected && upper->fSelected);
    EXPECT_FALSE(locked->fSelected);
}

TEST_F(SelectionTest, EntryObjectsAreHitAndCountedWithTheBackgroundFirstAndLayersDeselect)
{
    Page page;
    LayoutEditor& e = *page.editor;
    // Links a field straight into the table entry of any page, whether current or not. First and
    // last are references into the table, so an empty page gets the field as both its ends, and
    // otherwise it goes behind the last object.
    auto field = [&](size_t onPage, TbRect bounds) {
        auto* f = new FieldObject(&e);
        f->fBounds = bounds;
        LayoutObject*& first = e.fPages.pages[onPage].first;
        LayoutObject*& last = e.fPages.pages[onPage].second;
        if (!first) {
            first = last = f;
        } else {
            last->SetNext(f);
            f->SetPrevious(last);
            last = f;
        }
        return f;
    };
    // The current page is written back before the table is changed directly, and it is made
    // current again afterwards so that the editor takes up the new ends of the chain.
    e.StoreCurrentPage();
    FieldObject* background = field(0, { 0, 0, 10, 10 });
    e.SetCurrentPage(1);
    RectObject* shape = page.Add({ 20, 20, 40, 40 }, true, 4);
    FieldObject* first = field(1, { 20, 20, 30, 30 });
    e.SetCurrentPage(1);
    page.Add({ 25, 25, 28, 28 }, true, 5);

    // Three objects cover this point: the large shape, the field, and the small rectangle on top.
    // Only the field takes entry, so the other two are passed over.
    EXPECT_EQ(e.HitEntryObject({ 26, 26 }), first) << "the shape on top takes no entry";
    EXPECT_EQ(e.HitEntryObject({ 35, 35 }), nullptr);
    e.SetDisplayOptions(uint8_t(e.displayOptions | kDisplayBackgroundPage));
    // Numbers start at 1 and run through the background page first. With that page switched off,
    // the same field moves from 2 to 1; an object that takes no entry gives -1.
    EXPECT_EQ(e.EntryOrderIndex(background), 1);
    EXPECT_EQ(e.EntryOrderIndex(first), 2);
    e.SetDisplayOptions(uint8_t(e.displayOptions & ~kDisplayBackgroundPage));
    EXPECT_EQ(e.EntryOrderIndex(first), 1) << "without the background page under it";
    EXPECT_EQ(e.EntryOrderIndex(shape), -1);

    e.DeselectLayer(10);
    EXPECT_TRUE(shape->fSelected) << "no layer 10";
    e.DeselectLayer(4);
    EXPECT_FALSE(shape->fSelected);
    // The remaining one is the small rectangle on layer 5, which deselecting layer 4 did not
    // touch.
    EXPECT_EQ(e.CountSelectedObjects(), 1);
    // Null stands for every object: the whole selection is dropped.
    e.DeselectObject(nullptr);
    EXPECT_EQ(e.CountSelectedObjects(), 0);
}

TEST_F(SelectionTest, BoundsSnapshotsListThePagesFromTheLastAndPutTheRectanglesBack)
{
    LayoutEditor e;
    e.fPages.lastPage = 2;
    e.fPages.pages.assign(3, { nullptr, nullptr });
    std::vector<RectObject*> objects;
    for (int page = 0; page < 3; ++page) {
        auto* o = new RectObject(&e);
        // The top edge carries the page number, so each rectangle shows which page it came from.
        o->fBounds = TbRect { int16_t(page), 0, 10, 10 };
        e.fPages.pages[size_t(page)] = { o, o };
        objects.push_back(o);
    }
    Handle all = SnapshotAllBounds(e);
    ASSERT_NE(all, nullptr);
    ASSERT_EQ(TbHandleGetSize(all), 3 * kBoundsEntrySize);
    for (int i = 0; i < 3; ++i) {
        LayoutObject* o;
        // An entry begins with the pointer to its object. The handle is plain bytes, so the
        // pointer is copied out with `memcpy` and not read through a cast.
        std::memcpy(&o, *all + i * kBoundsEntrySize, sizeof o);
        EXPECT_EQ(o, objects[size_t(2 - i)]) << "entry " << i;
    }
    for (RectObject* o : objects)
        o->Offset(5, 5);
    // The refresh makes a second snapshot of the same objects at their present place and leaves
    // the first one as it was. Restoring one and then the other is how a change can be undone and
    // redone.
    Handle now = RefreshBoundsSnapshot(all);
    ASSERT_NE(now, nullptr);
    RestoreBounds(all);
    EXPECT_EQ(RectText(objects[1]->fBounds), "1,0,10,10");
    RestoreBounds(now);
    EXPECT_EQ(RectText(objects[1]->fBounds), "6,5,15,15");
    // Both snapshots belong to the caller, and restoring from one does not use it up.
    TbHandleDispose(all);
    TbHandleDispose(now);

    SetSnapshotAllocationFails(true);
    EXPECT_EQ(SnapshotAllBounds(e), nullptr);
}

// A press of the selection tool at `from`, dragged through `to`.
void Drag(LayoutEditor& e, TbPoint from, std::vector<TbPoint> to, bool shift = false)
{
    SelectionDrag drag(e, from, shift);
    for (size_t i = 0; i + 1 < to.size(); ++i)
        drag.Step(to[i]);
    drag.End(to.empty() ? from : to.back());
}

TEST_F(SelectionTest, PressesSelectMoveResizeAndMarqueeEachAsOneUndoStep)
{
    Page page;
    LayoutEditor& e = *page.editor;
    RectObject* a = page.Add({ 10, 10, 30, 50 });
    RectObject* b = page.Add({ 100, 300, 140, 400 });

    Drag(e, { 20, 20 }, {});
    EXPECT_TRUE(a->fSelected);
    EXPECT_FALSE(e.Undo().CanUndo()) << "a click changes nothing to undo";
    Drag(e, { 120, 350 }, {}, true);
    EXPECT_TRUE(a->fSelected && b->fSelected) << "Shift adds";
    Drag(e, { 120, 350 }, {}, true);
    EXPECT_FALSE(b->fSelected) << "Shift takes away";

    // Moved through several points: one step, whose undo puts it back and whose redo
    // moves it again. A top 3 above b's top is pulled onto it.
    Drag(e, { 20, 20 }, { { 40, 60 }, { 80, 150 }, { 107, 170 } });
    EXPECT_EQ(RectText(a->fBounds), "100,160,120,200") << "snapped to b's top";
    ASSERT_TRUE(e.Undo().CanUndo());
    EXPECT_EQ(e.Undo().UndoTop()->CountCommands(), 1);
    EXPECT_EQ(UndoMenuText(e.Undo(), false), u"Undo Move");
    e.UndoRedo(true);
    EXPECT_EQ(RectText(a->fBounds), "10,10,30,50");
    EXPECT_EQ(UndoMenuText(e.Undo(), true), u"Redo Move");
    e.UndoRedo(false);
    EXPECT_EQ(RectText(a->fBounds), "100,160,120,200");
    // The move is undone once more, so that the resize below starts from the known place.
    e.UndoRedo(true);

    // The bottom-right knob: a grows; b, selected too and right of and below a,
    // moves by the growth and grows by none.
    b->fSelected = 1;
    // The press is on the corner 30, 50 and ends 17 further down and 30 further right. All edges
    // of `b` lie past that corner, so each of them shifts by these amounts and its size stays.
    Drag(e, { 30, 50 }, { { 35, 60 }, { 47, 80 } });
    EXPECT_EQ(RectText(a->fBounds), "10,10,47,80");
    EXPECT_EQ(RectText(b->fBounds), "117,330,157,430");
    EXPECT_EQ(UndoMenuText(e.Undo(), false), u"Undo Resize");
    e.UndoRedo(true);
    EXPECT_EQ(RectText(a->fBounds), "10,10,30,50");
    EXPECT_EQ(RectText(b->fBounds), "100,300,140,400");

    // A marquee over empty ground selects what it touches, and nothing else.
    Drag(e, { 200, 5 }, { { 150, 200 }, { 90, 320 } });
    EXPECT_FALSE(a->fSelected);
    EXPECT_TRUE(b->fSelected);
    EXPECT_TRUE(IsEmptyRect(e.dragMarquee)) << "the marquee is gone with the release";

    // A form that may not change selects but does not move.
    e.editable = false;
    Drag(e, { 20, 20 }, { { 60, 60 } });
    EXPECT_TRUE(a->fSelected);
    EXPECT_EQ(RectText(a->fBounds), "10,10,30,50");
}

// Joins the names along the chain, so that one string shows both which objects are on the page and
// their order. The first byte of a name is its length.
std::string Names(LayoutEditor& e)
{
    std::string out;
    for (LayoutObject* o = e.PageFirst(); o; o = o->GetNext()) {
        uint8_t name[32];
        o->GetName(name);
        out += std::string(reinterpret_cast<const char*>(name + 1), name[0]);
    }
    return out;
}

TEST_F(SelectionTest, BackspaceClearsTheSelectionAsOneStepThatUndoPutsBackInItsPlace)
{
    Page page;
    LayoutEditor* e = page.editor;
    for (const char* name : { "a", "b", "c", "d" }) {
        RectObject* o = page.Add({ 0, 0, 10, 10 }, name[0] == 'b' || name[0] == 'c' || name[0] == 'd');
        const uint8_t n[32] = { 1, uint8_t(name[0]) };
        o->SetName(n);
    }
    // Through the area, as the key reaches it.
    FormAreaEvent key;
    key.code = kAreaKeyDown;
    key.event.what = kEventKeyDown;
    // Character 8 is Backspace. The callback gets the address of the editor pointer, which is why
    // `e` is a pointer in this test.
    key.event.message = 8;
    EditorAreaCallback(&e, key);
    EXPECT_EQ(Names(*e), "a");
    EXPECT_EQ(UndoMenuText(e->Undo(), false), u"Undo Clear");
    EXPECT_EQ(e->Undo().UndoTop()->CountCommands(), 4) << "the page's order and the three objects";
    e->UndoRedo(true);
    EXPECT_EQ(Names(*e), "abcd") << "back in their places";
    // A redo must work after the objects have come back, so the step has to keep track of them in
    // both directions.
    e->UndoRedo(false);
    EXPECT_EQ(Names(*e), "a");
    // Nothing selected: nothing to clear.
    EXPECT_FALSE(e->ClearSelection());
    // A form that may not change keeps its objects.
    e->UndoRedo(true);
    e->SelectAllSelectable(true);
    e->editable = false;
    // Beeps add up over the life of the editor, so the refusal is measured as one more than
    // before.
    const int32_t beeps = e->beeps;
    EXPECT_FALSE(e->ClearSelection());
    EXPECT_EQ(Names(*e), "abcd");
    EXPECT_EQ(e->beeps, beeps + 1);
    // Objects held by the undo side go with the editor, once.
    e->editable = true;
    EXPECT_TRUE(e->ClearSelection());
    EXPECT_EQ(Names(*e), "");
}

TEST_F(SelectionTest, TheEditMenuNamesTheStepsAndOffersWhatTheSelectionAllows)
{
    TbMenuList* list = TbMenuListNew();
    ASSERT_NE(list, nullptr);
    // The current menu list is global. It is kept here and set back at the end, before the test's
    // own list and menu are disposed of.
    TbMenuList* before = TbMenuBarGetCurrent();
    TbMenuBarSetCurrent(list);
    const uint8_t title[] = { 4, 'E', 'd', 'i', 't' };
    TbMenu* edit = TbMenuNew(1500, title);
    // The items start with the letters a to h, so a text the editor has not touched can be
    // recognised.
    for (int i = 0; i < 8; ++i) {
        const uint8_t item[] = { 1, uint8_t('a' + i) };
        TbMenuAppend(edit, item);
    }
    TbMenuInsert(edit, 0);
    auto text = [&](int16_t item) {
        uint8_t t[256] = { 0 };
        TbMenuItemGetText(edit, item, t);
        return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
    };
    TbScrapClear();
    // One digit for each item, 1 for enabled: Undo, Redo, Cut, Copy, Paste, Clear, Select All.
    // Item 3 is left out, so the third digit stands for item 4.
    auto enabled = [&] {
        std::string out;
        for (int16_t item : { 1, 2, 4, 5, 6, 7, 8 })
            out += TbMenuItemIsEnabled(edit, item) ? '1' : '0';
        return out;
    };
    {
        Page page;
        LayoutEditor& e = *page.editor;
        e.UpdateEditMenuItems();
        EXPECT_EQ(text(1), "a") << "the menus of another window are not the editor's";
        e.menuBarMode = true;
        e.UpdateEditMenuItems();
        EXPECT_EQ(text(1), "Undo");
        EXPECT_EQ(text(2), "Redo");
        EXPECT_EQ(enabled(), "0000000") << "nothing on the page";
        page.Add({ 10, 10, 30, 50 });
        e.UpdateEditMenuItems();
        EXPECT_EQ(enabled(), "0000001") << "Select All";
        e.SelectAllSelectable(true);
        e.UpdateEditMenuItems();
        EXPECT_EQ(enabled(), "0011011") << "Cut, Copy and Clear with a selection; nothing to paste";
        // No update is called after the drag or after the undo below: both bring the menu up to
        // date themselves.
        Drag(e, { 20, 20 }, { { 40, 60 } });
        EXPECT_EQ(text(1), "Undo Move");
        EXPECT_EQ(enabled(), "1011011");
        e.UndoRedo(true);
        EXPECT_EQ(text(2), "Redo Move");
        EXPECT_EQ(enabled(), "0111011");
        // Copying is no change to the form, so the redo step survives it, and Paste is the only
        // item that turns on.
        ASSERT_TRUE(e.CopySelection());
        e.UpdateEditMenuItems();
        EXPECT_EQ(enabled(), "0111111") << "the copied objects can be pasted";
        e.editable = false;
        e.UpdateEditMenuItems();
        EXPECT_EQ(enabled(), "0011001") << "a form that may not change: only copied from";
    }
    TbMenuBarSetCurrent(before);
    TbMenuListDispose(list);
    TbMenuDispose(edit);
}

TEST_F(SelectionTest, OutOfMemoryForTheSnapshotRecordsNothingWhileTheMoveHappens)
{
    Page page;
    RectObject* a = page.Add({ 10, 10, 30, 50 }, true);
    SetSnapshotAllocationFails(true);
    // The drag is 200 down and 300 across, far from any other object, so nothing snaps. The move
    // goes ahead and marks the form as modified; only the undo step is missing.
    Drag(*page.editor, { 20, 20 }, { { 220, 320 } });
    EXPECT_EQ(RectText(a->fBounds), "210,310,230,350");
    EXPECT_TRUE(page.editor->modified);
    EXPECT_FALSE(page.editor->Undo().CanUndo());
}

} // namespace

namespace {

TEST(EditorGeometryTest, CoordinatesConvertExactlyAtEveryZoomStep)
{
    LayoutEditor e;
    e.hOrigin = 20;
    e.vOrigin = -380;
    for (const double zoom : { 0.5, 1.0, 2.0, 4.0, 8.0 }) {
        e.zoom = zoom;
        for (const int16_t v : { int16_t(0), int16_t(7), int16_t(-12), int16_t(333) }) {
            const TbPoint window = e.FormToWindow(TbPoint { v, v });
            // A window position is the origin plus the form position times the zoom, cut towards
            // zero: at 0.5, 7 becomes 3 and -12 becomes -6.
            EXPECT_EQ(window.h, int16_t(20 + int32_t(v * zoom))) << zoom << " " << v;
            EXPECT_EQ(window.v, int16_t(-380 + int32_t(v * zoom))) << zoom << " " << v;
            // Below 1 several form positions share a window pixel, as 6 and 7 both give 3 at 0.5,
            // so the way back is checked only from 1 upwards.
            if (zoom >= 1) {
                const TbPoint back = e.WindowToForm(window);
                EXPECT_EQ(back.h, v) << zoom;
                EXPECT_EQ(back.v, v) << zoom;
            }
        }
    }
    // At 2 only every other window pixel is a form pixel: 23 snaps up to 24, down to 22.
    e.zoom = 2;
    // With the origin at 20 and a zoom of 2, form pixels lie at 20, 22, 24 and so on. The second
    // argument chooses the direction for a position in between.
    EXPECT_EQ(e.SnapToPixel(23, true, true), 24);
    EXPECT_EQ(e.SnapToPixel(23, false, true), 22);
    // The press of the selection tool lands on the zoomed object.
    InitFormLayers(&e.fProperties);
    e.fPages.lastPage = 0;
    auto* r = new RectObject(&e);
    r->fBounds = TbRect { 10, 10, 20, 20 };
    e.fPages.pages.assign(1, { r, r });
    // 30 window pixels from the origin are 15 in the form, inside the object's 10 to 20; 50 are 25
    // and miss it.
    EXPECT_EQ(e.HitObject(e.FormPoint(TbPoint { int16_t(-380 + 30), int16_t(20 + 30) }), false), r);
    EXPECT_EQ(e.HitObject(e.FormPoint(TbPoint { int16_t(-380 + 50), int16_t(20 + 50) }), false), nullptr);
}

TEST(EditorGeometryTest, ZoomStepsStopAtTheEndsAndAnUnknownZoomGivesOne)
{
    const struct {
        double from;
        bool down;
        double to;
    } cases[] = { { 8, false, 8 }, { 8, true, 4 }, { 0.5, true, 0.5 }, { 0.5, false, 1 }, { 1, false, 2 },
                  { 2, true, 1 }, { 1.5, false, 1 }, { 1.5, true, 1 } };
    for (const auto& c : cases)
        EXPECT_EQ(LayoutEditor::NextZoom(c.from, c.down), c.to) << c.from << (c.down ? " down" : " up");
}

TEST(EditorGeometryTest, DisplayModesOutsideAByteChangeNothingAndPasteAsksTheClipboardOncePerSecond)
{
    LayoutEditor e;
    // The method returns the mode that was set before the call. Values outside 0 to 255 leave it
    // alone, so they return the mode still in force.
    EXPECT_EQ(e.SetDisplayMode(8), 0);
    EXPECT_EQ(e.SetDisplayMode(300), 8);
    EXPECT_EQ(e.displayMode, 8);
    EXPECT_EQ(e.SetDisplayMode(-1), 8);

    // The variable is static so that the lambda can read it without a capture. Setting it by hand
    // makes the passing of time exact.
    static uint32_t ticks = 1000;
    TbTicksSetSource([] { return ticks; });
    TbScrapClear();
    EXPECT_FALSE(e.CanPaste());
    // Ticks run at about 60 a second, so after 30 the earlier answer is used again and the query
    // count stays at 1. The steps of 61 below go past a second and force a new look at the
    // clipboard.
    ticks += 30;
    EXPECT_FALSE(e.CanPaste());
    EXPECT_EQ(e.pasteQueries, 1) << "asked twice within a second";
    const uint8_t objects[4] = { 1, 2, 3, 4 };
    ASSERT_EQ(TbScrapPut(4, MakeOSType('O', 'B', '7', 'Q'), objects), noErr);
    ticks += 61;
    EXPECT_TRUE(e.CanPaste()) << "objects on the clipboard";
    EXPECT_EQ(e.pasteQueries, 2);
    e.textEditing = true;
    ticks += 61;
    EXPECT_FALSE(e.CanPaste()) << "while a text is edited only text pastes";
    TbScrapClear();
    // The tick source is global; left in place, it would stop the clock for the tests that follow.
    TbTicksSetSource(nullptr);
}

} // namespace
