// The form editor's own drawing of its objects, read back from an offscreen painter:
// shapes with their pens, patterns, raised and sunken frames, lines and button grids;
// static texts and group boxes; pictures; fields. Then the shapes', texts' and
// pictures' properties and sizing rules, and their chunks written and read back.
#include "tests/design/formeditor/FormBytes.h"

#include "app/ToolboxStart.h"
#include "design/formobjects/EditableObject.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/ImageObject.h"
#include "design/formobjects/TextObject.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/InterfaceObjects.h"
#include "framework/services/CacheServices.h"
#include "framework/text/IndexedStrings.h"
#include "toolbox/Resources.h"

#include "host/Printing.h"
#include "tests/host/PrintingFixture.h"
#include "tests/support/ScreenSupport.h"
#include "tests/support/TestSupport.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using namespace formbytes;

const uint32_t kWhite = gdi::RGB(255, 255, 255);
const uint32_t kBlack = gdi::RGB(0, 0, 0);
const uint32_t kRed = gdi::RGB(255, 0, 0);
// The ground differs from the white, black, red and mid grey the objects draw with, so a pixel
// that still equals it was left unpainted, and white paint can be told from no paint.
const uint32_t kGround = gdi::RGB(0x30, 0x60, 0x90);
// Objects hold their colours as 0xRRGGBB, while the pixel colours carry red in their low byte, as
// the placeholder's red count further down reads them. The two forms of red are therefore
// different numbers and must not be swapped.
constexpr int32_t kRedLong = 0xFF0000;

// A painter of 200 x 150 painted in a colour none of the objects uses.
std::unique_ptr<VOffscreenPainter> Canvas()
{
    // Each call gives a new painter, so cases drawn in a loop cannot see each other's pixels.
    auto p = std::make_unique<VOffscreenPainter>(200, 150, 32);
    p->SetFillRGBColor(kGround);
    p->PaintRect(0, 0, 200, 150);
    return p;
}

// A picture of 20 x 10 filled red.
Handle RedPicture()
{
    VOffscreenPainter p(20, 10, 32);
    p.SetFillRGB(0xFF, 0, 0);
    p.PaintRect(0, 0, 20, 10);
    // The handle is detached before its wrapper is deleted, so it outlives the wrapper and passes
    // to the caller, who must dispose of it or hand it on. A failed recording gives null.
    VPictData* data = p.MakePict();
    Handle picture = data ? data->DetachHandle() : nullptr;
    delete data;
    return picture;
}

// Counts the pixels of the rect (x, y, w, h) that are not the colour.
int CountOther(VPainter& p, int x, int y, int w, int h, uint32_t colour)
{
    // The rect is half open: x 20 with w 100 covers the columns 20 to 119, matching object bounds
    // whose right and bottom edges lie outside the object.
    int n = 0;
    for (int v = y; v < y + h; ++v)
        for (int u = x; u < x + w; ++u)
            n += p.GetPixel(u, v) != colour;
    return n;
}

// Appends the object to page 1 of the editor, linking it behind the page's last object, or making
// it the first of an empty page. The page list must already have an entry 1, so OnePage is called
// before this. The callers pass objects made with new and do not delete them afterwards.
void Put(LayoutEditor& e, LayoutObject* o)
{
    auto& [first, last] = e.fPages.pages[1];
    o->SetPrevious(last);
    if (last)
        last->SetNext(o);
    else
        first = o;
    last = o;
}

// Opens the resources the drawing depends on, registers the object kinds and keeps a copy of the
// cache services, so that a test may replace single services and still leave the global ones as
// they were. The static helpers turn an editor into bytes and bytes into an editor for the round
// trips.
class FormObjectDrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateMemoryMgr();
        // The program's resource file comes first because the byte order is taken from it in the
        // step after the check.
        fProgram = TbResFileOpenByName((testsupport::ShareDir() / "Res7Q.RSR").string(), kTbResPermRead);
        ASSERT_NE(fProgram, kTbResNoFile);
        UseProgramByteOrder(fProgram);
        // The patterns 'PAT#' 9000 come with the framework's resources.
        fFramework = TbResFileOpenByName((testsupport::ShareDir() / "Framework.RSR").string(), kTbResPermRead);
        ASSERT_NE(fFramework, kTbResNoFile);
        RegisterLayoutObjectKinds();
        // Taken last, after the setup calls, and put back by TearDown; the field tests overwrite
        // two of these functions.
        fCache = gCacheServices;
    }
    void TearDown() override
    {
        gCacheServices = fCache;
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so a file may never have
        // been opened. The files are closed in the reverse of their opening order.
        if (fFramework != kTbResNoFile)
            TbResFileClose(fFramework);
        if (fProgram != kTbResNoFile)
            TbResFileClose(fProgram);
    }
    // Saves into a handle that starts empty and returns a copy of its bytes. A failed save is
    // reported with EXPECT because the ASSERT macros return without a value and cannot be used in
    // a function that returns one.
    static Bytes Written(LayoutEditor& e)
    {
        Handle h = TbHandleNew(0);
        EXPECT_TRUE(e.Save(h));
        Bytes out = BytesOf(h);
        TbHandleDispose(h);
        return out;
    }
    // Returns LoadForm's own result, where 0 means the form was read. The handle is disposed of
    // right after the load, so what a test then finds in the editor has to stand without the
    // stored bytes.
    static int32_t Load(LayoutEditor& e, const Bytes& bytes)
    {
        Handle h = HandleOf(bytes);
        const int32_t r = e.LoadForm(h);
        TbHandleDispose(h);
        return r;
    }
    // Gives the editor entries 0 and 1, both with no first and no last object. Two entries are
    // needed for one page because the pages are counted from 1 and objects are put on entry 1.
    static void OnePage(LayoutEditor& e)
    {
        e.fPages.lastPage = 1;
        e.fPages.pages.assign(2, { nullptr, nullptr });
    }
    // Both start as "no file", which is what lets TearDown tell an opened file from one SetUp
    // never reached.
    int16_t fProgram = kTbResNoFile, fFramework = kTbResNoFile;
    CacheServices fCache;
};

// ---- Shapes

TEST_F(FormObjectDrawingTest, ShapesDrawTheirFillAndFrameAtTheirBounds)
{
    // A factory rather than an object, so the table can name a different class for each case and
    // the loop owns a new object each time.
    struct Case {
        const char* what;
        std::function<DrawingObject*()> make;
        uint8_t filled, framed;
        // Points and the colour each must have (bounds 20, 30 to 60, 110).
        std::vector<std::tuple<int, int, uint32_t>> expect;
    };
    // TbRect is top, left, bottom, right, while the expected points are x, y. These bounds cover x
    // 30 to 109 and y 20 to 59: (109, 59) is the last pixel inside and (110, 60) the first
    // outside.
    const TbRect bounds { 20, 30, 60, 110 };
    const std::vector<Case> cases = {
        { "framed rectangle", [] { return new RectObject(nullptr); }, 0, 1,
          { { 30, 20, kBlack }, { 109, 59, kBlack }, { 70, 40, kGround }, { 29, 19, kGround }, { 110, 60, kGround } } },
        { "filled rectangle", [] { return new RectObject(nullptr); }, 1, 0,
          { { 30, 20, kRed }, { 70, 40, kRed }, { 109, 59, kRed }, { 110, 60, kGround } } },
        { "filled and framed oval", [] { return new OvalObject(nullptr); }, 1, 1,
          { { 70, 40, kRed }, { 31, 21, kGround }, { 108, 58, kGround } } },
        { "filled rounded rectangle", [] { return new RoundRectObject(nullptr); }, 1, 0,
          { { 70, 40, kRed }, { 70, 21, kRed }, { 30, 20, kGround } } },
    };
    // The oval is probed at (31, 21), just inside its bounds but outside the curve: 39/40 and
    // 19/20 of the half axes, squared, add up to about 1.85, which is more than 1. The rounded
    // rectangle is likewise empty at its corner (30, 20) but filled at the middle of its top edge.
    for (const Case& c : cases) {
        std::unique_ptr<DrawingObject> o(c.make());
        o->fBounds = bounds;
        o->fForeColor = kRedLong;
        o->fDrawing.filled = c.filled;
        o->fDrawing.framed = c.framed;
        // All bits set makes the pattern solid, so any point inside a filled shape can be compared
        // with the fore colour; a pattern with clear bits would make the result depend on the
        // point.
        std::memset(o->fDrawing.fillPattern, 0xFF, 8);
        // The frame takes the fore colour as well, so a shape that is only framed is set to black
        // here to match its expected points, while one that is also filled stays red.
        if (c.framed)
            o->fForeColor = c.filled ? kRedLong : 0;
        auto p = Canvas();
        o->Draw(*p, 0, 0);
        for (const auto& [x, y, colour] : c.expect)
            EXPECT_EQ(p->GetPixel(x, y), colour) << c.what << " at " << x << "," << y;
    }
}

TEST_F(FormObjectDrawingTest, APenOfSeveralPixelsFramesInsideAndMovesWithTheOffset)
{
    // The pen is 3 wide and 2 high, and Draw takes the horizontal offset before the vertical one.
    // The unequal values make a swap of either pair visible. The right and bottom edges 60 and 50
    // move to 65 and 57, so (64, 56) is the frame's last pixel.
    RectObject r(nullptr);
    r.fBounds = TbRect { 10, 10, 50, 60 };
    r.SetPenSize(3, 2);
    auto p = Canvas();
    r.Draw(*p, 5, 7);
    // Moved by (5, 7): the frame's left band is x 15..17, its top band y 17..18.
    EXPECT_EQ(p->GetPixel(15, 30), kBlack);
    EXPECT_EQ(p->GetPixel(17, 30), kBlack);
    EXPECT_EQ(p->GetPixel(18, 30), kGround);
    EXPECT_EQ(p->GetPixel(40, 18), kBlack);
    EXPECT_EQ(p->GetPixel(40, 19), kGround);
    EXPECT_EQ(p->GetPixel(14, 30), kGround);
    EXPECT_EQ(p->GetPixel(64, 56), kBlack) << "bottom right corner, inside the bounds";
    EXPECT_EQ(p->GetPixel(65, 57), kGround);
}

TEST_F(FormObjectDrawingTest, NegativePenWidthsDrawThreeDimensionalFramesAndNeitherFillNorFrame)
{
    // The colours tell the styles apart. With -1 and -2 a black edge has a white one inside it,
    // and -2 also whitens the interior. With -3 the top left is dark and the bottom right light,
    // which looks sunken; -4 reverses them and looks raised. A value below the known styles, here
    // -9, draws as -4 does.
    struct Case {
        int16_t pen;
        uint32_t topLeft, innerTopLeft, bottomRight, inside;
    };
    // Bounds 10, 10 to 40, 50: l 10, t 10, r 50, b 40.
    const Case cases[] = {
        { -1, kBlack, kWhite, kWhite, kGround },
        { -2, kBlack, kWhite, kWhite, kWhite },
        { -3, kBlack, kGround, kWhite, kGround },
        { -4, kWhite, kGround, kBlack, kGround },
        { -9, kWhite, kGround, kBlack, kGround },
    };
    for (const Case& c : cases) {
        RectObject r(nullptr);
        r.fBounds = TbRect { 10, 10, 40, 50 };
        r.fDrawing.penWidth = r.fDrawing.penHeight = c.pen;
        // The shape is set up with a solid red fill that would show at (30, 25) if the negative
        // width did not override it; the expected interior there is the ground or white.
        r.fDrawing.filled = 1;
        std::memset(r.fDrawing.fillPattern, 0xFF, 8);
        r.fForeColor = kRedLong;
        auto p = Canvas();
        r.Draw(*p, 0, 0);
        EXPECT_EQ(p->GetPixel(10, 10), c.topLeft) << c.pen;
        EXPECT_EQ(p->GetPixel(11, 11), c.innerTopLeft) << c.pen;
        EXPECT_EQ(p->GetPixel(49, 39), c.bottomRight) << c.pen;
        EXPECT_EQ(p->GetPixel(30, 25), c.inside) << c.pen << ": no fill in the fore colour";
        EXPECT_EQ(CountOther(*p, 0, 0, 200, 10, kGround), 0) << c.pen << ": nothing above the bounds";
    }
}

TEST_F(FormObjectDrawingTest, ALineDrawsBetweenItsEndsInTheirOrder)
{
    // Start (10, 50), end (40, 20) as (top, left) and (bottom, right): it rises from
    // the bottom-left to the top-right.
    LineObject rising(nullptr);
    rising.fBounds = TbRect { 10, 50, 40, 20 };
    LayoutPropertyValue v;
    // As the values show, 210 to 213 are left, top, right and bottom and 214 and 215 are width and
    // height, all taken from the ordered box. The left edge therefore reads 20 although
    // fBounds.left is 50, because this line runs from right to left.
    const std::pair<int32_t, int32_t> coordinates[] = { { 210, 20 }, { 212, 50 }, { 211, 10 }, { 213, 40 }, { 214, 30 }, { 215, 30 } };
    for (const auto& [id, want] : coordinates) {
        ASSERT_TRUE(rising.GetProperty(id, &v));
        EXPECT_EQ(v.number, want) << id;
    }
    auto p = Canvas();
    rising.Draw(*p, 0, 0);
    // The line stays within its half-open box: x 20 to 49 and y 10 to 39. The two corners off the
    // diagonal must keep the ground, which rules out a line drawn from top left to bottom right.
    EXPECT_EQ(p->GetPixel(20, 39), kBlack) << "bottom left";
    EXPECT_EQ(p->GetPixel(49, 10), kBlack) << "top right";
    EXPECT_EQ(p->GetPixel(20, 10), kGround) << "top left stays";
    EXPECT_EQ(p->GetPixel(49, 39), kGround) << "bottom right stays";
    // TbPoint is vertical first. The point (25, 35) lies on the line, where the two coordinates
    // add up to 60, and (12, 22) is near the empty top left corner, so lying inside the bounding
    // box is not enough for a hit.
    EXPECT_TRUE(rising.HitTest(TbPoint { 25, 35 }));
    EXPECT_FALSE(rising.HitTest(TbPoint { 12, 22 }));
    // Knob 1 is the line's start at (10, 50) and knob 4 its end at (40, 20), whichever way the
    // line slopes; both points are a few pixels off and still hit. 0 means that no knob is there.
    EXPECT_EQ(rising.HitKnob(TbPoint { 14, 52 }), 1);
    EXPECT_EQ(rising.HitKnob(TbPoint { 44, 24 }), 4);
    EXPECT_EQ(rising.HitKnob(TbPoint { 25, 35 }), 0);

    // A horizontal line 2 pixels thick: the band is its pen's height.
    LineObject flat(nullptr);
    // Top and bottom are equal, so the box has no height, and the thickness comes from the pen
    // alone, growing downwards from y 70 to 71. The hit test still allows a little slack: 73 hits
    // and 80 does not.
    flat.fBounds = TbRect { 70, 10, 70, 60 };
    flat.SetPenSize(2, 2);
    flat.Draw(*p, 0, 0);
    EXPECT_EQ(p->GetPixel(10, 70), kBlack);
    EXPECT_EQ(p->GetPixel(59, 71), kBlack);
    EXPECT_EQ(p->GetPixel(30, 72), kGround);
    EXPECT_TRUE(flat.HitTest(TbPoint { 73, 30 }));
    EXPECT_FALSE(flat.HitTest(TbPoint { 80, 30 }));

    // Moving and stretching through the coordinate properties.
    bool redraw = false;
    v.number = 5;
    // Setting the left edge moves the whole line and keeps its width of 30: the box goes from
    // 20..50 to 5..35. As the line slopes the other way, fBounds.right receives the 5 and
    // fBounds.left the 35.
    ASSERT_TRUE(rising.SetProperty(210, v, &redraw));
    EXPECT_TRUE(redraw);
    EXPECT_EQ(rising.fBounds.right, 5);
    EXPECT_EQ(rising.fBounds.left, 35);
    v.number = 5;
    // The value is both input and output. The box now starts at 5, so a right edge of 5 would
    // leave no width; the call refuses it and writes the current edge, 35, over the request.
    EXPECT_FALSE(rising.SetProperty(212, v, &redraw)) << "a right edge not past the left";
    EXPECT_EQ(v.number, 35) << "the old value is put back";
    v.number = 60;
    // Setting the height keeps the top and moves the bottom: 10 + 60 = 70.
    ASSERT_TRUE(rising.SetProperty(215, v, &redraw));
    EXPECT_EQ(rising.fBounds.bottom, 70);
}

TEST_F(FormObjectDrawingTest, AButtonGridDrawsItsInnerLinesAndRefusesTooFewCells)
{
    MatrixObject grid(nullptr);
    grid.fBounds = TbRect { 10, 20, 70, 120 };
    grid.fColumns = 3;
    grid.fRows = 2;
    auto p = Canvas();
    grid.Draw(*p, 0, 0);
    // 100 wide in 3 columns: lines at 20 + 33 and 20 + 66; 60 high in 2 rows: at 40.
    for (int x : { 53, 86 }) {
        EXPECT_EQ(p->GetPixel(x, 25), kBlack) << x;
        EXPECT_EQ(p->GetPixel(x + 1, 25), kGround) << x;
    }
    EXPECT_EQ(p->GetPixel(70, 40), kBlack);
    EXPECT_EQ(p->GetPixel(70, 39), kGround);
    EXPECT_EQ(p->GetPixel(70, 25), kGround) << "inside a cell";

    struct Step {
        int32_t id, value;
        bool taken;
        int16_t rows, columns;
    };
    // 360 is the number of columns and 361 the number of rows. The steps share one grid, so each
    // starts from the result of the one before. A count below 1 is refused, and so is one that
    // would leave a single cell: with 2 rows one column is taken, but with 1 row it is not.
    const Step steps[] = {
        { 361, 2, true, 2, 3 }, { 360, 0, false, 2, 3 }, { 360, -1, false, 2, 3 }, { 360, 1, true, 2, 1 },
        { 361, 1, false, 2, 1 }, { 360, 2, true, 2, 2 }, { 361, 1, true, 1, 2 }, { 360, 1, false, 1, 2 },
    };
    for (const Step& s : steps) {
        LayoutPropertyValue v;
        v.number = s.value;
        bool redraw = false;
        // Read before the call, because a refused step must hand this count back in place of the
        // requested value.
        const int16_t before = s.id == 360 ? grid.fColumns : grid.fRows;
        EXPECT_EQ(grid.SetProperty(s.id, v, &redraw), s.taken) << s.id << " = " << s.value;
        EXPECT_EQ(redraw, s.taken);
        if (!s.taken) {
            EXPECT_EQ(v.number, before) << "the old value is put back";
        }
        EXPECT_EQ(grid.fRows, s.rows);
        EXPECT_EQ(grid.fColumns, s.columns);
    }
    grid.fBounds = TbRect { 0, 0, 47, 100 };
    grid.fRows = 3;
    grid.fColumns = 3;
    int16_t w = 0, h = 0;
    // The natural size is a whole number of equal cells plus one pixel. 47 high in 3 rows gives
    // cells of 15 and a height of 46, so the remainder is dropped; 100 wide in 3 columns gives
    // cells of 33 and comes out at 100 again.
    grid.GetNaturalSize(&w, &h);
    EXPECT_EQ(w, 3 * 33 + 1);
    EXPECT_EQ(h, 3 * 15 + 1);
}

TEST_F(FormObjectDrawingTest, PatternsPenSizesAndNewShapeDefaults)
{
    RectObject r(nullptr);
    LayoutPropertyValue v;
    bool redraw = false;
    // The fill by its place in 'PAT#' 9000: item 3 is the 50 % grey.
    v.number = 4;
    // The property's number is one more than the pattern's place in the list, because 1 stands for
    // no pattern. So 4 picks item 3, and setting it also turns the fill on.
    ASSERT_TRUE(r.SetProperty(223, v, &redraw));
    EXPECT_TRUE(r.fDrawing.filled);
    EXPECT_EQ(r.fDrawing.fillPattern[0], 0xAA);
    EXPECT_EQ(r.fDrawing.fillPattern[1], 0x55);
    // The number is found again by comparing the stored pattern with the list, which is why the
    // unlisted pattern further down cannot be named.
    ASSERT_TRUE(r.GetProperty(223, &v));
    EXPECT_EQ(v.number, 4);
    v.number = 1;
    // For the frame, 1 clears the framed flag, and the flag alone is enough for the property to
    // read 1 again.
    ASSERT_TRUE(r.SetProperty(225, v, &redraw));
    EXPECT_FALSE(r.fDrawing.framed);
    ASSERT_TRUE(r.GetProperty(225, &v));
    EXPECT_EQ(v.number, 1);
    // A pattern not in the list reads as index 0, shown as 1.
    std::memset(r.fDrawing.fillPattern, 0x12, 8);
    ASSERT_TRUE(r.GetProperty(223, &v));
    EXPECT_EQ(v.number, 1);

    // Line width 0 is a hairline of a 1 x 1 pen.
    v.number = 0;
    ASSERT_TRUE(r.SetProperty(226, v, &redraw));
    // The hairline flag is what keeps width 0 apart from width 1, since both have a pen of 1 x 1;
    // reading the property has to look at the flag first.
    EXPECT_TRUE(r.fDrawing.hairline);
    EXPECT_EQ(r.fDrawing.penWidth, 1);
    ASSERT_TRUE(r.GetProperty(226, &v));
    EXPECT_EQ(v.number, 0);
    // The item is the width plus one, because the first item is the hairline: width 0 is item 1
    // and width 4 is item 5.
    EXPECT_EQ(r.GetLineWidthItem(), 1);
    v.number = 4;
    ASSERT_TRUE(r.SetProperty(226, v, &redraw));
    EXPECT_FALSE(r.fDrawing.hairline);
    EXPECT_EQ(r.fDrawing.penHeight, 4);
    EXPECT_EQ(r.GetLineWidthItem(), 5);

    // New shapes from the editor's attributes: one that would draw nothing is filled
    // and framed; a line is framed only with a visible pen.
    LayoutEditor e;
    // Cleared attributes have neither fill nor frame, so InitDefaults must step in or the new
    // shape would be invisible.
    e.fDefaultDrawing = DrawingAttributes {};
    RectObject fresh(&e);
    fresh.InitDefaults();
    EXPECT_TRUE(fresh.fDrawing.filled);
    EXPECT_TRUE(fresh.fDrawing.framed);
    EXPECT_EQ(fresh.fDrawing.penWidth, 1);
    EXPECT_EQ(fresh.fDrawing.penPattern[0], 0xFF);
    LineObject line(&e);
    line.InitDefaults();
    EXPECT_FALSE(line.fDrawing.filled);
    EXPECT_TRUE(line.fDrawing.framed);
    MatrixObject grid(&e);
    // Set to something other than the default first, so the 2 rows seen afterwards must come from
    // InitDefaults and not from the constructor.
    grid.fRows = 5;
    grid.InitDefaults();
    EXPECT_EQ(grid.fRows, 2);
    EXPECT_EQ(grid.fColumns, 2);
    EXPECT_FALSE(grid.fDrawing.filled);
}

// ---- Texts and group boxes

TEST_F(FormObjectDrawingTest, AStaticTextDrawsItsCharactersInsideItsBoundsOnly)
{
    TextObject t(nullptr);
    t.InitDefaults();
    t.SetText("Hello", 5);
    t.fSize = 14;
    t.fBounds = TbRect { 20, 20, 60, 120 };
    auto p = Canvas();
    t.Draw(*p, 0, 0);
    // The threshold is low on purpose: it shows that characters were drawn without tying the test
    // to the shapes of a particular font.
    EXPECT_GT(CountOther(*p, 20, 20, 100, 40, kGround), 10) << "the characters";
    EXPECT_EQ(CountOther(*p, 0, 0, 200, 20, kGround), 0);
    EXPECT_EQ(CountOther(*p, 0, 60, 200, 90, kGround), 0);
    // Filled: the background takes the back colour.
    t.fFilled = 1;
    std::memset(t.fFillPattern, 0xFF, 8);
    t.fBackColor = kRedLong;
    t.Draw(*p, 0, 0);
    // This point is in the bottom right corner of the bounds, away from the word, so its colour is
    // that of the background and not of a character.
    EXPECT_EQ(p->GetPixel(118, 58), kRed);
    // A text clipped to its rect: a long text draws nothing right of it.
    TextObject wide(nullptr);
    wide.InitDefaults();
    // An unbroken run of 60 letters offers no space to wrap at and is far wider than the 30 pixels
    // of its rect, so clipping has to stop it. The area checked to its right was not touched by
    // the earlier texts on this canvas, which end at y 60.
    const std::string longer(60, 'W');
    wide.SetText(longer.data(), int32_t(longer.size()));
    wide.fBounds = TbRect { 100, 10, 115, 40 };
    wide.Draw(*p, 0, 0);
    EXPECT_GT(CountOther(*p, 10, 100, 30, 15, kGround), 0);
    EXPECT_EQ(CountOther(*p, 40, 100, 160, 50, kGround), 0);
}

TEST_F(FormObjectDrawingTest, TextHeightsFollowTheirLinesAndJustificationReadsAsItsItem)
{
    TextObject t(nullptr);
    t.InitDefaults();
    // Carriage returns separate the lines, so these five characters make three lines.
    t.SetText("a\rb\rc", 5);
    int16_t small = 0, large = 0, ascent = 0;
    // The field is assigned directly here to choose a size without touching the bounds; SetSize,
    // used below, also changes the height and the stored line height.
    t.fSize = 9;
    t.GetLineHeight(&small, &ascent);
    EXPECT_GT(small, ascent);
    EXPECT_GT(ascent, 0);
    t.fBounds = TbRect { 0, 0, int16_t(3 * small), 80 };
    int16_t w = 0, h = 0;
    t.GetNaturalSize(&w, &h);
    EXPECT_EQ(h, 3 * small);
    EXPECT_GT(w, 0);
    // SetSize counts the whole lines in the current height at the old line height and gives the
    // same number at the new one. The bounds must therefore have been set from the old size first,
    // as they are here with 3 * small.
    t.SetSize(24);
    t.GetLineHeight(&large, nullptr);
    ASSERT_GT(large, small);
    EXPECT_EQ(t.fBounds.bottom, 3 * large) << "the three lines are kept";
    EXPECT_EQ(t.fLineHeight, large);
    // A height of lines and a remainder keeps the remainder.
    t.fBounds.bottom = int16_t(2 * large + 3);
    // The split is into whole lines and spare pixels: 2 * large + 3 holds two lines and 3 over,
    // and only the two lines are scaled.
    t.SetSize(9);
    EXPECT_EQ(t.fBounds.bottom, 2 * small + 3);

    TextObject empty(nullptr);
    empty.SetText("", 0);
    empty.GetNaturalSize(&w, &h);
    empty.GetLineHeight(&small, nullptr);
    EXPECT_EQ(h, small) << "an empty text is one line high";
    int16_t cw = 0, ch = int16_t(small * 2 + 3);
    // The width is raised to at least 1, and the height is cut down to whole lines, so the 3 spare
    // pixels go. SetSize keeps such a remainder, but sizing through this call does not.
    empty.ConstrainSize(&cw, &ch, 1);
    EXPECT_EQ(cw, 1);
    EXPECT_EQ(ch, small * 2);

    // The property counts the items from 1, while the object stores another code for each. The
    // codes are not in the items' order, so both directions need the mapping and neither can be
    // calculated from the other.
    const std::pair<int32_t, int16_t> justifications[] = { { 1, 0 }, { 2, 8 }, { 3, 11 }, { 4, 9 } };
    LayoutPropertyValue v;
    bool redraw = false;
    for (const auto& [item, code] : justifications) {
        v.number = item;
        ASSERT_TRUE(t.SetProperty(237, v, &redraw));
        EXPECT_EQ(t.fJustification, code);
        ASSERT_TRUE(t.GetProperty(237, &v));
        EXPECT_EQ(v.number, item);
    }
    // This code has no item of its own. It reads as item 2, the item whose stored code is 8, so
    // reading and setting it back would change the stored value.
    t.fJustification = 10;
    ASSERT_TRUE(t.GetProperty(237, &v));
    EXPECT_EQ(v.number, 2) << "10 acts as left";
    v.number = 5;
    EXPECT_FALSE(t.SetProperty(237, v, &redraw));
    // The font by name: the name read back sets the same number again.
    t.fFont = 1;
    ASSERT_TRUE(t.GetProperty(231, &v));
    // An empty name would make the round trip below meaningless. The font is then set to 0, so the
    // 1 at the end can only come from looking up the name.
    ASSERT_FALSE(v.text.empty());
    t.fFont = 0;
    ASSERT_TRUE(t.SetProperty(231, v, &redraw));
    EXPECT_EQ(t.fFont, 1);
    // Style bits: 1 sets, anything else clears, other bits stay.
    t.fStyle = 0x40;
    v.number = 1;
    ASSERT_TRUE(t.SetProperty(234, v, &redraw));
    EXPECT_EQ(t.fStyle, 0x42);
    v.number = 7;
    ASSERT_TRUE(t.SetProperty(234, v, &redraw));
    EXPECT_EQ(t.fStyle, 0x40);
}

TEST_F(FormObjectDrawingTest, AGroupBoxHoldsItsWidthToItsTitleOnlyOnceTheTitleIsSet)
{
    GroupBoxObj box(nullptr);
    box.InitDefaults();
    ASSERT_EQ(box.fDefaultTitle, 1);
    int16_t line = 0;
    box.GetLineHeight(&line, nullptr);
    // Both start below the minimum, so any limit that applies must raise them. The height is held
    // to one line plus 5 from the start, but the width is free as long as the title is the default
    // one.
    int16_t w = 10, h = 2;
    box.ConstrainSize(&w, &h, 0);
    EXPECT_EQ(w, 10) << "the default title does not hold the width";
    EXPECT_EQ(h, line + 5);
    box.SetText("Shipping address", 16);
    EXPECT_EQ(box.fDefaultTitle, 0);
    w = 10;
    box.ConstrainSize(&w, &h, 0);
    // The 14 is the 7 pixels kept clear on each side of the title, the same insets that
    // GetTitleRect shows below: from 20 to 27 on the left and from 180 to 173 on the right.
    EXPECT_EQ(w, box.TitleWidth() + 14);
    box.fBounds = TbRect { 20, 20, 100, 180 };
    TbRect title;
    box.GetTitleRect(&title);
    EXPECT_EQ(title.left, 27);
    EXPECT_EQ(title.right, 173);
    EXPECT_EQ(title.bottom, 20 + line);
    auto p = Canvas();
    box.Draw(*p, 0, 0);
    // 146 is the title's width, 173 - 27, and the count covers just its one line. The points below
    // it are taken at y 60, under the title, where only the frame's sides may be painted.
    EXPECT_GT(CountOther(*p, 27, 20, 146, line, kGround), 10) << "the title";
    EXPECT_NE(p->GetPixel(20, 60), kGround) << "the frame's left side";
    EXPECT_NE(p->GetPixel(179, 60), kGround) << "the frame's right side";
    EXPECT_EQ(p->GetPixel(100, 60), kGround) << "the inside";
}

// ---- Pictures

TEST_F(FormObjectDrawingTest, APictureDrawsScaledCentredOrAsAPlaceholder)
{
    Handle red = RedPicture();
    ASSERT_NE(red, nullptr);
    struct Case {
        uint8_t mode, transparent;
        std::vector<std::tuple<int, int, uint32_t>> expect;
    };
    // Bounds 20, 20 to 60, 100 (80 x 40); the picture is 20 x 10.
    const Case cases[] = {
        { 0, 0, { { 21, 21, kRed }, { 98, 58, kRed }, { 100, 60, kGround } } },
        { 1, 0, { { 60, 40, kRed }, { 21, 21, kWhite }, { 98, 58, kWhite } } },
        { 1, 1, { { 60, 40, kRed }, { 21, 21, kGround }, { 98, 58, kGround } } },
        { 2, 0, { { 21, 21, kRed }, { 98, 58, kRed }, { 19, 19, kGround } } },
    };
    for (const Case& c : cases) {
        ImageObject image(nullptr);
        image.fBounds = TbRect { 20, 20, 60, 100 };
        image.fDisplayMode = c.mode;
        image.fTransparent = c.transparent;
        // Each image gets a copy of its own, which the test does not dispose of once SetPicture
        // has it. The source stays with the test for the next case and is disposed of after the
        // loop.
        Handle copy = TbHandleNew(TbHandleGetSize(red));
        std::memcpy(*copy, *red, size_t(TbHandleGetSize(red)));
        image.SetPicture(copy);
        auto p = Canvas();
        image.Draw(*p, 0, 0);
        for (const auto& [x, y, colour] : c.expect)
            EXPECT_EQ(p->GetPixel(x, y), colour) << "mode " << int(c.mode) << " transparent " << int(c.transparent)
                                                 << " at " << x << "," << y;
        EXPECT_EQ(CountOther(*p, 0, 0, 200, 19, kGround), 0) << "nothing above the bounds";
        int16_t w = 0, h = 0;
        // The natural size is the picture's own, 20 x 10, whatever the display mode and however
        // large the bounds are.
        image.GetNaturalSize(&w, &h);
        EXPECT_EQ(w, 20);
        EXPECT_EQ(h, 10);
    }
    TbHandleDispose(red);

    // Without a picture: a grey cross on the top-left corner and a black frame.
    ImageObject none(nullptr);
    none.fBounds = TbRect { 20, 20, 60, 100 };
    auto p = Canvas();
    none.Draw(*p, 0, 0);
    // The cross reaches outside the bounds: both points are 4 pixels before the corner at (20,
    // 20), so a redraw of the placeholder has to allow for more than its rect.
    EXPECT_EQ(p->GetPixel(16, 20), gdi::RGB(0x80, 0x80, 0x80));
    EXPECT_EQ(p->GetPixel(20, 16), gdi::RGB(0x80, 0x80, 0x80));
    EXPECT_EQ(p->GetPixel(60, 59), kBlack);
    EXPECT_EQ(p->GetPixel(99, 40), kBlack);
    EXPECT_EQ(p->GetPixel(60, 40), kWhite);
    int16_t w = 0, h = 0;
    none.GetNaturalSize(&w, &h);
    EXPECT_EQ(w, 80) << "no picture: the current size";

    LayoutPropertyValue v;
    bool redraw = false;
    v.number = 3;
    ASSERT_TRUE(none.SetProperty(350, v, &redraw));
    // The property counts the modes from 1 and the object stores them from 0, so 3 becomes 2 and
    // reads back as 3.
    EXPECT_EQ(none.fDisplayMode, 2);
    ASSERT_TRUE(none.GetProperty(350, &v));
    EXPECT_EQ(v.number, 3);
    v.number = 2;
    ASSERT_TRUE(none.SetProperty(227, v, &redraw));
    EXPECT_EQ(none.fTransparent, 0) << "only 1 makes it transparent";
}

TEST_F(FormObjectDrawingTest, ScalingMovesAPictureAndScalesATextsSize)
{
    struct Case {
        bool flag;
        TbRect want;
    };
    // The scale is a percentage. The top left corner is scaled either way, from (10, 20) to (20,
    // 40). With the flag the size doubles as well, from 20 x 40 to 40 x 80; without it the size
    // stays and the bottom right becomes (40, 80).
    const Case cases[] = { { true, { 20, 40, 60, 120 } }, { false, { 20, 40, 40, 80 } } };
    for (const Case& c : cases) {
        ImageObject image(nullptr);
        image.fBounds = TbRect { 10, 20, 30, 60 };
        image.ScaleBy(200, c.flag);
        EXPECT_EQ(image.fBounds.top, c.want.top) << c.flag;
        EXPECT_EQ(image.fBounds.left, c.want.left) << c.flag;
        EXPECT_EQ(image.fBounds.bottom, c.want.bottom) << c.flag;
        EXPECT_EQ(image.fBounds.right, c.want.right) << c.flag;
    }
    TextObject t(nullptr);
    t.fBounds = TbRect { 10, 20, 30, 60 };
    t.fSize = 12;
    t.ScaleBy(50, true);
    EXPECT_EQ(t.fSize, 6);
    EXPECT_EQ(t.fBounds.right, 30);
    t.fStyleSheet = 2;
    // With a style sheet set, the same call must leave the size at 6 instead of doubling it.
    t.ScaleBy(200, true);
    EXPECT_EQ(t.fSize, 6) << "a style sheet keeps its size";
}

TEST_F(FormObjectDrawingTest, PictureChunksOfNoPictureOrTooLongAPictureReadAsTheirRulesSay)
{
    // Wraps one picture chunk in a small but complete form of one page. The chunk stands before
    // the PAGE chunk numbered 1 and is found on page 1 after loading, so a page's objects come
    // ahead of the PAGE chunk that carries its number.
    auto formWith = [&](const Bytes& chunk) {
        return FormOf({ { "Vers", Vers(3) }, { "Layr", Layr() }, { "FLAG", Flag() }, { "PAG#", Word(1) },
                        { "PAGE", Word(0) }, { "PICT", chunk }, { "PAGE", Word(1) } });
    };
    // Size 0: no picture, and the fields after it are still read.
    Body empty;
    // The bounds come first, then the picture's size, its name and three single bytes. The first
    // byte reads back as the transparency and the last as the display mode, so a reader that lost
    // its place after the empty picture would show it in these values.
    empty.w(5).w(6).w(45).w(66).l(0).p("none").c(1).c(0).c(2);
    LayoutEditor e;
    ASSERT_EQ(Load(e, formWith(empty.b)), 0);
    auto* image = dynamic_cast<ImageObject*>(e.fPages.pages[1].first);
    // The cast gives null both for an empty page and for an object of another kind, so this one
    // check covers both.
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Picture(), nullptr);
    EXPECT_EQ(image->fTransparent, 1);
    EXPECT_EQ(image->fDisplayMode, 2);

    // A size beyond the chunk is refused before anything is allocated.
    Body damaged;
    // The size is 15 below the largest signed 32-bit number while only 14 bytes follow it. A
    // length check that added 16 or more to the size would overflow, so the size has to be
    // compared with what is left in the chunk.
    damaged.w(5).w(6).w(45).w(66).l(0x7FFFFFF0).raw(14, 0);
    Handle h = HandleOf(formWith(damaged.b));
    LayoutEditor refused;
    EXPECT_EQ(refused.LoadForm(h), kIFFShortChunk);
    TbHandleDispose(h);
}

TEST_F(FormObjectDrawingTest, LibraryPicturesBorrowFromTheCacheAndGiveItBack)
{
    PictureCacheServices& cache = ThePictureCacheServices();
    // The whole set of services is copied and put back at the end. The replacement Load refers to
    // the local counter, so it must not stay installed after this test returns.
    const PictureCacheServices saved = cache;
    int loads = 0;
    // Number 7 is the one picture this library holds; any other number gives null, which the
    // missing picture below relies on. Each load makes a new handle, and Free disposes of it.
    cache.Load = [&loads](int16_t id, ConstStringPtr) -> Handle {
        if (id != 7)
            return nullptr;
        ++loads;
        return RedPicture();
    };
    cache.Free = [](Handle h) { TbHandleDispose(h); };
    const int32_t before = CachedPictCount();
    {
        LibraryImageObject original(nullptr);
        original.fBounds = TbRect { 20, 20, 60, 100 };
        original.SetLibraryId(7);
        // Names are stored with their length in the first byte, so the 4 counts the letters and
        // there is no closing zero.
        const uint8_t logo[] = { 4, 'l', 'o', 'g', 'o' };
        original.SetLibraryName(logo);
        original.AcquirePicture();
        EXPECT_NE(original.Picture(), nullptr);
        EXPECT_EQ(CachedPictCount(), before + 1);
        // Copies take the reference, not the borrowed picture.
        std::unique_ptr<LayoutObject> first(original.Clone()), second(original.Clone());
        original.ReleasePicture();
        EXPECT_EQ(original.Picture(), nullptr);
        for (LayoutObject* copy : { first.get(), second.get() }) {
            auto* image = static_cast<LibraryImageObject*>(copy);
            EXPECT_EQ(image->Picture(), nullptr);
            // A clone has borrowed nothing itself, so its use count starts at 0. If it took over
            // the original's count, it would give back a picture it never acquired.
            EXPECT_EQ(image->UseCount(), 0);
            int16_t id = 0;
            uint8_t name[32];
            ASSERT_TRUE(image->GetLibraryReference(&id, name));
            EXPECT_EQ(id, 7);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "logo");
            auto p = Canvas();
            // Drawing without a borrowed picture acquires it by its reference for the length of
            // the call and gives it back, which is why the pixel is red while the picture is null
            // again afterwards.
            image->Draw(*p, 0, 0);
            EXPECT_EQ(p->GetPixel(60, 40), kRed);
            EXPECT_EQ(image->Picture(), nullptr) << "given back after drawing";
            EXPECT_EQ(CachedPictCount(), before);
        }
        // Plain pictures answer no reference.
        ImageObject plain(nullptr);
        // A plain picture answers false before it writes anything, so null pointers may be passed
        // for both results.
        EXPECT_FALSE(plain.GetLibraryReference(nullptr, nullptr));
    }
    // Counted after the block has ended, so the destructors of the original and both clones have
    // run; one of them keeping or returning a picture too often would show here.
    EXPECT_EQ(CachedPictCount(), before);
    // Only a lower bound is checked, which leaves open whether a picture that was given back is
    // loaded again for the next use.
    EXPECT_GE(loads, 1);

    // A picture the library does not hold: white, framed in black, its text (the
    // shipped list's first item) in red.
    uint8_t placeholder[256] = { 0 };
    GetIndexedString(placeholder, 679, 1);
    ASSERT_GT(placeholder[0], 0) << "'STR#' 679 is not shipped";
    LibraryImageObject missing(nullptr);
    missing.fBounds = TbRect { 20, 20, 80, 180 };
    missing.SetLibraryId(8);
    auto p = Canvas();
    missing.Draw(*p, 0, 0);
    EXPECT_EQ(p->GetPixel(20, 50), kBlack);
    EXPECT_EQ(p->GetPixel(179, 50), kBlack);
    EXPECT_EQ(p->GetPixel(170, 70), kWhite);
    int red = 0;
    for (int y = 20; y < 80; ++y)
        for (int x = 20; x < 180; ++x) {
            const uint32_t c = p->GetPixel(x, y);
            // Red is the low byte and green the one above it. The limits are loose so that the
            // softened edges of small characters count, while white and black pixels do not.
            red += (c & 0xFF) > 0x90 && ((c >> 8) & 0xFF) < 0x60 ? 1 : 0;
        }
    EXPECT_GT(red, 0) << "the placeholder's text";
    // The failed load must leave no entry behind in the cache.
    EXPECT_EQ(CachedPictCount(), before);
    cache = saved;
}

TEST_F(FormObjectDrawingTest, ALibraryPictureChunkReadsBackAndRunsAsItsNumberAndName)
{
    LayoutEditor e;
    OnePage(e);
    auto* image = new LibraryImageObject(&e);
    image->fBounds = TbRect { 5, 6, 45, 66 };
    // A negative number shows that it is kept as a signed word through both the editor's reader
    // and the runtime's; read as unsigned it would come back as 65524.
    image->SetLibraryId(-12);
    const uint8_t library[] = { 5, 'c', 'r', 'e', 's', 't' };
    image->SetLibraryName(library);
    image->fTransparent = 1;
    image->fDisplayMode = 2;
    image->fLayer = 3;
    Put(e, image);
    const Bytes written = Written(e);
    LayoutEditor read;
    ASSERT_EQ(Load(read, written), 0);
    auto* back = dynamic_cast<LibraryImageObject*>(read.fPages.pages[1].first);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->fLibraryId, -12);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back->fLibraryName + 1), back->fLibraryName[0]), "crest");
    EXPECT_EQ(back->fTransparent, 1);
    EXPECT_EQ(back->fDisplayMode, 2);
    EXPECT_EQ(back->fLayer, 3);
    EXPECT_EQ(back->fBounds.right, 66);
    // Loading restores the reference alone; the picture is not borrowed until it is needed.
    EXPECT_EQ(back->Picture(), nullptr);

    Handle stored = HandleOf(written);
    // The same bytes go through the runtime's reader, so both readers are held to one layout. The
    // stored handle is disposed of at once, and the records are read from the new form.
    Handle form = ReadFormForRuntime(stored);
    TbHandleDispose(stored);
    ASSERT_NE(form, nullptr);
    Handle record = formrec::PageFirst(form, 1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(formrec::Kind(record), formrec::kKindLibraryPicture);
    EXPECT_EQ(formrec::Word(record, formrec::kLibraryPictureIdOffset), -12);
    uint8_t name[32];
    formrec::Name(record, formrec::kLibraryPictureNameOffset, name);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "crest");
    // The runtime record also starts without a picture and carries just the number and name to
    // find it by.
    EXPECT_EQ(formrec::Long(record, formrec::kPictureHandleOffset), 0u);
    formrec::FreeForm(form, nullptr);
}

// ---- A whole form on the screen's surface and on a printer's PDF

// The objects of a small form: a field, a red rectangle, a blue oval, a green line, a
// text and a magenta picture.
std::vector<std::unique_ptr<LayoutObject>> SmallForm()
{
    // The objects are laid out with gaps between them, so the white points checked later belong to
    // none of them. They are made without an editor and drawn in this order.
    std::vector<std::unique_ptr<LayoutObject>> objects;
    auto rect = std::make_unique<RectObject>(nullptr);
    rect->fBounds = TbRect { 20, 20, 60, 100 };
    rect->fDrawing.filled = 1;
    std::memset(rect->fDrawing.fillPattern, 0xFF, 8);
    rect->fForeColor = 0xFF0000;
    objects.push_back(std::move(rect));
    auto oval = std::make_unique<OvalObject>(nullptr);
    oval->fBounds = TbRect { 20, 120, 60, 200 };
    oval->fDrawing.filled = 1;
    std::memset(oval->fDrawing.fillPattern, 0xFF, 8);
    oval->fForeColor = 0x0000FF;
    objects.push_back(std::move(oval));
    auto line = std::make_unique<LineObject>(nullptr);
    // The line has no height, and its pen makes the band y 79 to 81. The check at y 80 hits its
    // middle, and the one at y 86 lies clear below it.
    line->fBounds = TbRect { 79, 20, 79, 180 };
    line->SetPenSize(3, 3);
    line->fForeColor = 0x00FF00;
    objects.push_back(std::move(line));
    auto text = std::make_unique<TextObject>(nullptr);
    text->InitDefaults();
    text->fSize = 12;
    text->SetText("Printed words", 13);
    text->fBounds = TbRect { 95, 20, 115, 200 };
    objects.push_back(std::move(text));
    auto picture = std::make_unique<ImageObject>(nullptr);
    VOffscreenPainter source(20, 10, 32);
    source.SetFillRGB(0xFF, 0, 0xFF);
    source.PaintRect(0, 0, 20, 10);
    VPictData* data = source.MakePict();
    picture->SetPicture(data ? data->DetachHandle() : nullptr);
    delete data;
    picture->fBounds = TbRect { 130, 20, 150, 60 };
    objects.push_back(std::move(picture));
    auto field = std::make_unique<FieldObject>(nullptr);
    field->fBounds = TbRect { 160, 20, 180, 200 };
    objects.push_back(std::move(field));
    return objects;
}

// Each object's colour inside its bounds (one point each), outside them white; the
// colours as 0x00RRGGBB through `at`.
void ExpectSmallForm(const std::function<uint32_t(int, int)>& at, const std::string& where)
{
    // Compares red, green and blue one at a time and allows 40 steps in each, because a page
    // turned into pixels need not give the exact colours. The test's colours differ by 255 in at
    // least one channel, so they cannot be confused.
    auto near = [](uint32_t got, uint32_t want) {
        for (int s = 0; s <= 16; s += 8)
            if (std::abs(int((got >> s) & 0xFF) - int((want >> s) & 0xFF)) > 40)
                return false;
        return true;
    };
    // The points lie some pixels away from the nearest edge, so a softened edge or a shift of one
    // pixel in the raster does not decide the result.
    const std::tuple<const char*, int, int, uint32_t> points[] = {
        { "rectangle", 60, 40, 0xFF0000 }, { "oval", 160, 40, 0x0000FF }, { "line", 100, 80, 0x00FF00 },
        { "picture", 40, 140, 0xFF00FF }, { "field's inside", 100, 170, 0xFFFFFF },
        { "right of the rectangle", 104, 40, 0xFFFFFF }, { "left of the oval", 116, 40, 0xFFFFFF },
        { "below the line", 100, 86, 0xFFFFFF }, { "below the picture", 40, 154, 0xFFFFFF },
    };
    for (const auto& [what, x, y, want] : points)
        EXPECT_TRUE(near(at(x, y), want)) << where << ": " << what << " at " << x << "," << y << " is " << std::hex
                                          << at(x, y);
}

TEST_F(FormObjectDrawingTest, AFormDrawsToAScreenPictureAndToAPrintedPdfAtTheSameBounds)
{
    testsupport::TempDir dir;
    const auto objects = SmallForm();
    // The screen: a white surface drawn through the painter, saved and read back.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 220, 200);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    gdi::HDC dc = gdi::CreateSurfaceDC(surface);
    {
        // The painter has a block of its own so that it is gone before the DC it draws on is
        // deleted; the printer's painter below ends before its page in the same way.
        VPainter painter(dc, true);
        for (const auto& o : objects)
            o->Draw(painter, 0, 0);
    }
    gdi::DeleteDC(dc);
    // Cairo needs the flush before the pixels are read directly, or drawing that is still pending
    // could be missed.
    cairo_surface_flush(surface);
    ASSERT_TRUE(testsupport::SaveSurfacePng(surface, dir.path() / "form.png"));
    cairo_surface_destroy(surface);
    cairo_surface_t* png = testsupport::LoadPngArgb(dir.path() / "form.png");
    ASSERT_NE(png, nullptr);
    ExpectSmallForm([&](int x, int y) { return testsupport::PixelAt(png, x, y) & 0xFFFFFF; }, "screen");
    int ink = 0;
    // Counts dark pixels in the text's bounds, y 95 to 114. Comparing the whole colour as one
    // number puts most weight on red, which is enough here as the area holds dark text on white.
    for (int y = 95; y < 115; ++y)
        for (int x = 20; x < 200; ++x)
            ink += (testsupport::PixelAt(png, x, y) & 0xFFFFFF) < 0x606060 ? 1 : 0;
    EXPECT_GT(ink, 20) << "the text's characters";
    cairo_surface_destroy(png);

    // The printer: the built-in printer's document written to a PDF file, drawn by
    // the printer's painter; read back at 96 dpi, a pixel for each unit of the page.
    const std::filesystem::path pdf = dir.path() / "form.pdf";
    gdi::HDC printer = gdi::CreateDCA(gdi::kPrinterDriver, gdi::kBuiltInPrinter, nullptr, nullptr);
    ASSERT_NE(printer, nullptr);
    gdi::DOCINFOA info;
    info.lpszDocName = "Form";
    const std::string output = pdf.string();
    // The structure only points to the path, so the string it comes from is a named variable that
    // lives beyond the StartDocA call.
    info.lpszOutput = output.c_str();
    ASSERT_GT(gdi::StartDocA(printer, &info), 0);
    ASSERT_GT(gdi::StartPage(printer), 0);
    {
        // 96 units an inch on the page, as the print session draws them.
        VPrinterPainter painter(printer, gdi::kPrinterDpi / 96.0, gdi::kPrinterDpi / 96.0);
        for (const auto& o : objects)
            o->Draw(painter, 0, 0);
    }
    ASSERT_GT(gdi::EndPage(printer), 0);
    ASSERT_GT(gdi::EndDoc(printer), 0);
    gdi::DeleteDC(printer);
    const printtest::Raster r = printtest::PdfPageRaster(pdf, 1, 96, dir.path());
    ASSERT_GT(r.width, 300);
    // The page's margin moves the form: its origin is the rectangle's corner less (20, 20).
    int ox = -1, oy = -1;
    // The rows are searched from the top, and setting oy ends both loops at the first pure red
    // pixel. That is the rectangle's top left corner, at (20, 20) in the form. Found at (68, 68),
    // for example, it would put the form's origin at (48, 48).
    for (int y = 0; y < r.height && oy < 0; ++y)
        for (int x = 0; x < r.width && oy < 0; ++x)
            if (r.At(x, y) == 0xFF0000) {
                ox = x - 20;
                oy = y - 20;
            }
    ASSERT_GE(oy, 0) << "no rectangle on the page";
    ExpectSmallForm([&](int x, int y) { return r.At(ox + x, oy + y); }, "pdf");
    // The words must be in the PDF as text that can be extracted; characters drawn merely as
    // outlines or pixels would pass the colour checks but fail here.
    EXPECT_NE(printtest::PdfPageText(pdf, 1).find("Printed words"), std::string::npos);
}

// ---- Fields

TEST_F(FormObjectDrawingTest, FieldTablesAreFixedWhenWrittenAndRead)
{
    // A structure of 6 tables, in which table 5 has 4 fields and the others 2. The different
    // counts show whether a field is checked against the table it ends up in. TearDown puts the
    // real services back.
    gCacheServices.TableCount = [] { return int16_t(6); };
    gCacheServices.FieldCount = [](int16_t table) { return int16_t(table == 5 ? 4 : 2); };
    struct Case {
        int16_t table, field;
        int16_t wantTable, wantField;
    };
    // The editor's table is 5: table 0 is written as 5; a table past the structure's
    // becomes the form's, then a field past that table becomes field 1.
    const Case cases[] = { { 0, 3, 5, 3 }, { 2, 2, 2, 2 }, { 9, 3, 5, 3 }, { 9, 7, 5, 1 }, { 6, 2, 6, 2 } };
    for (const Case& c : cases) {
        LayoutEditor e;
        e.SetTable(5);
        OnePage(e);
        auto* f = new FieldObject(&e);
        f->fTableNumber = c.table;
        f->fFieldNumber = c.field;
        f->fBounds = TbRect { 10, 10, 30, 100 };
        Put(e, f);
        const Bytes written = Written(e);
        LayoutEditor read;
        // The reading editor gets the same table, since a correction made on reading needs the
        // form's table too. The round trip checks the final numbers, not whether writing or
        // reading corrected them.
        read.SetTable(5);
        ASSERT_EQ(Load(read, written), 0);
        auto* back = dynamic_cast<FieldObject*>(read.fPages.pages[1].first);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->fTableNumber, c.wantTable) << c.table << "/" << c.field;
        EXPECT_EQ(back->fFieldNumber, c.wantField) << c.table << "/" << c.field;
    }
    // Without a structure a table 0 still becomes the form's table.
    gCacheServices.TableCount = [] { return int16_t(0); };
    LayoutEditor e;
    e.SetTable(3);
    OnePage(e);
    auto* f = new FieldObject(&e);
    f->fFieldNumber = 9;
    Put(e, f);
    const Bytes written = Written(e);
    LayoutEditor read;
    read.SetTable(3);
    ASSERT_EQ(Load(read, written), 0);
    auto* back = dynamic_cast<FieldObject*>(read.fPages.pages[1].first);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->fTableNumber, 3);
    EXPECT_EQ(back->fFieldNumber, 9);
}

TEST_F(FormObjectDrawingTest, AFieldOutsideItsTableDrawsItsAreaButNoLabel)
{
    // Field 40 has no name to show, so the label is empty and drawing must cope with that rather
    // than skip the object: the frame and the white area still appear.
    FieldObject f(nullptr);
    f.fTableNumber = 1;
    f.fFieldNumber = 40;
    f.fBounds = TbRect { 20, 20, 40, 150 };
    EXPECT_EQ(f.Label(), "");
    auto p = Canvas();
    f.Draw(*p, 0, 0);
    EXPECT_EQ(p->GetPixel(20, 20), gdi::RGB(0x80, 0x80, 0x80)) << "the area's frame";
    // The rect leaves out the one-pixel frame on each side: the area is 130 x 20, so the inside is
    // 128 x 18.
    EXPECT_EQ(CountOther(*p, 21, 21, 128, 18, kWhite), 0) << "white inside, no label";
    EXPECT_EQ(p->GetPixel(19, 19), kGround);
}

} // namespace
