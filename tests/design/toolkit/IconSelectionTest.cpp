// The icon editor's selections on small pixel buffers: the handles' hit order, undo of
// a tool's selection and of a move, the outline's phases from the shipped patterns,
// ovals drawn through their mask, and the clipboard's shape record: a lasso and a
// region come back as they went, a damaged record pastes a rectangle.
#include "design/toolkit/IconSelection.h"

#include "app/ToolboxStart.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/windows/VScrap.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// EraseArea leaves this white where pixels were lifted. GetPixel's result is compared with it
// directly, with no mask.
const uint32_t kWhite = gdi::RGB(255, 255, 255);

// Red tells x, green tells y, so a wrong pixel shows where it came from. For 0 to 15 nothing
// leaves a byte: 15 * 15 is 225 and blue ends at 100 + 30 = 130. Colour(5, 5) is RGB(75, 75, 110).
uint32_t Colour(int32_t x, int32_t y) { return gdi::RGB(uint8_t(x * 15), uint8_t(y * 15), uint8_t(100 + x + y)); }

// A 16 x 16 picture whose every pixel differs.
std::unique_ptr<VOffscreenPainter> Picture()
{
    auto p = std::make_unique<VOffscreenPainter>(16, 16, 0);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            p->SetPixel(x, y, Colour(x, y));
    return p;
}

// Pixels go in row by row, so (x, y) stands at y * w + x and two calls of the same size can be
// compared as a whole.
std::vector<uint32_t> Pixels(VPainter& p, int32_t w, int32_t h)
{
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            out.push_back(p.GetPixel(x, y));
    return out;
}

// Gives each test a memory manager and the open program resource file, from which the outline test
// reads its patterns.
class IconSelectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateMemoryMgr();
        fProgram = TbResFileOpenByName((testsupport::ShareDir() / "Res7Q.RSR").string(), kTbResPermRead);
        ASSERT_NE(fProgram, kTbResNoFile);
        UseProgramByteOrder(fProgram);
    }
    void TearDown() override
    {
        // When the assertion in SetUp fails, gtest skips the test's body but still runs TearDown,
        // so the file number may be kTbResNoFile here.
        if (fProgram != kTbResNoFile)
            TbResFileClose(fProgram);
    }
    int16_t fProgram = kTbResNoFile;
};

TEST_F(IconSelectionTest, HandlesAreHitInTheirOrderAroundATextBox)
{
    // The box covers x 20 to 49 and y 20 to 29. The handles lie wholly outside it, 4 x 4 at each
    // corner: columns 16 to 19 and 50 to 53, rows 16 to 19 and 30 to 33.
    VIconTexteSelection text(VRect(20, 20, 30, 10));
    EXPECT_EQ(text.KindTag(), kTextSelectionTag);
    struct Case {
        int32_t x, y;
        SelectionHit hit;
    };
    // The pairs for a corner are the first and last pixel of its handle, so a handle shifted or
    // resized by one pixel fails. (52, 25) has a handle's column but no handle's row, and (54, 25)
    // is past the last column.
    const Case cases[] = {
        { 18, 18, kHitTopLeft },     // 2 pixels outside the top-left corner
        { 14, 14, kHitNothing },     // 6 pixels outside
        { 16, 16, kHitTopLeft },     { 19, 19, kHitTopLeft },
        { 50, 16, kHitTopRight },    { 53, 19, kHitTopRight },
        { 16, 30, kHitBottomLeft },  { 19, 33, kHitBottomLeft },
        { 50, 30, kHitBottomRight }, { 53, 33, kHitBottomRight },
        { 25, 25, kHitInside },      { 52, 25, kHitNothing }, // in the grown band, on no handle
        { 54, 25, kHitNothing },
    };
    for (const Case& c : cases)
        EXPECT_EQ(text.HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
    // A 4 x 4 handle square at each corner: where the top-left one ends.
    EXPECT_EQ(text.HitTest(20, 18), kHitNothing) << "x 20 is inside the position's column, not the handle";

    // Without handles only the shape counts.
    auto picture = Picture();
    // The rectangle covers 4 to 9 both ways, its far edge at 4 + 6 = 10 being excluded. (3, 3)
    // would fall on a top-left handle if this selection had one.
    VIconRectSelection rect(picture.get(), VRect(4, 4, 6, 6));
    EXPECT_EQ(rect.HitTest(3, 3), kHitNothing);
    EXPECT_EQ(rect.HitTest(4, 4), kHitInside);
    EXPECT_EQ(rect.HitTest(9, 9), kHitInside);
    EXPECT_EQ(rect.HitTest(10, 9), kHitNothing);
}

TEST_F(IconSelectionTest, UndoGivesAToolsSelectionBackAndSwapsAMoveBothWays)
{
    auto committed = Picture();
    const std::vector<uint32_t> before = Pixels(*committed, 16, 16);
    // The selection must be made before EraseArea runs: it lifts its pixels from the painter, and
    // after the erase it would find only white.
    VIconRectSelection selection(committed.get(), VRect(4, 4, 6, 6));
    selection.EraseArea(*committed); // the creator lifts the pixels
    EXPECT_EQ(committed->GetPixel(5, 5), kWhite);
    // Content coordinates start at the selection's own corner, so (1, 1) there is (4 + 1, 4 + 1)
    // in the picture.
    EXPECT_EQ(selection.Content()->GetPixel(1, 1), Colour(5, 5)) << "the lifted pixels";
    // Undo answers -1 when the selection itself is taken back, with its pixels written into the
    // painter again, and 1 when only the last step is undone and the selection goes on.
    EXPECT_EQ(selection.Undo(*committed), -1) << "the tool's selection is cancelled";
    EXPECT_EQ(Pixels(*committed, 16, 16), before) << "the picture looks as before the selection";

    // This starts from the restored picture. Undo exchanges the present and the former place, so
    // repeated calls go 8, 0, 8 and the selection ends at (8, 8).
    VIconRectSelection moved(committed.get(), VRect(0, 0, 4, 4));
    moved.MoveTo(VRect(8, 8, 4, 4));
    EXPECT_EQ(moved.Undo(*committed), 1);
    EXPECT_EQ(moved.Position().x, 0);
    EXPECT_EQ(moved.Undo(*committed), 1);
    EXPECT_EQ(moved.Position().x, 8) << "a second undo moves it back to the moved place";
    EXPECT_EQ(moved.Position().y, 8);

    // Fill, clear and clones undo their own step; a pasted one has nothing to undo.
    moved.FillWithColour(gdi::RGB(255, 0, 0), 0, nullptr);
    EXPECT_TRUE(moved.IsFilled());
    EXPECT_EQ(moved.Undo(*committed), 1);
    EXPECT_FALSE(moved.IsFilled());
    // The fill has been undone before this, and the clear is undone before the clones, so each
    // Undo has just the step made directly before it to take back.
    moved.SetCleared(true);
    EXPECT_EQ(moved.Undo(*committed), 1);
    EXPECT_FALSE(moved.IsCleared());
    // There is no move between the two calls, so both would note the same rectangle; one Undo then
    // empties the list.
    moved.AddClone();
    moved.AddClone();
    EXPECT_EQ(moved.CloneCount(), 1) << "an equal rectangle is listed once";
    EXPECT_EQ(moved.Undo(*committed), 1);
    EXPECT_EQ(moved.CloneCount(), 0);
}

TEST_F(IconSelectionTest, TheOutlineCyclesThroughSevenPhasesOfTheShippedPatterns)
{
    Handle patterns = TbResourceGet("PAT#"_os, kOutlinePatternsId);
    ASSERT_NE(patterns, nullptr) << "'PAT#' 550 is shipped";
    // A 'PAT#' resource is a two-byte count followed by patterns of 8 bytes each, so this asks for
    // at least eight patterns.
    ASSERT_GE(TbHandleGetSize(patterns), 2 + 64);
    auto picture = Picture();
    VIconRectSelection selection(picture.get(), VRect(2, 2, 8, 8));
    std::string phases;
    // Draw advances the phase before it is read here, so the first value is 1. The seventh draw
    // wraps from 6 to 0, and the eighth shows that the cycle goes on from there.
    for (int i = 0; i < 8; ++i) {
        selection.Draw(*picture);
        phases += std::to_string(selection.Phase());
    }
    EXPECT_EQ(phases, "12345601");
    // Without the outline the phase stays.
    selection.ShowOutline(false);
    // The phase was 1 after the loop; a draw without the outline must not advance it.
    selection.Draw(*picture);
    EXPECT_EQ(selection.Phase(), 1);
}

TEST_F(IconSelectionTest, AnOvalDrawsOnlyItsInsidePixels)
{
    auto picture = Picture();
    VIconOvalSelection oval(picture.get(), VRect(0, 0, 12, 12));
    EXPECT_TRUE(oval.Contains(6, 6));
    EXPECT_FALSE(oval.Contains(0, 0)) << "the corner lies outside the ellipse";
    VOffscreenPainter target(16, 16, 0);
    // This blue occurs in no Colour value, whose blue ends at 130, so a pixel still holding it was
    // not drawn over.
    target.SetFillRGBColor(gdi::RGB(0, 0, 255));
    target.PaintRect(0, 0, 16, 16);
    // The pixels were lifted at (0, 0), so the move by 2 puts content pixel (6, 6) at (8, 8) and
    // the corner outside the ellipse at (2, 2).
    oval.MoveTo(VRect(2, 2, 12, 12));
    oval.DrawContent(target);
    EXPECT_EQ(target.GetPixel(2, 2), gdi::RGB(0, 0, 255)) << "outside pixels leave the picture";
    EXPECT_EQ(target.GetPixel(8, 8), Colour(6, 6)) << "inside pixels replace it";
    // Erasing follows the same ellipse at the moved place: the middle turns white and the corner
    // keeps its blue.
    oval.EraseArea(target);
    EXPECT_EQ(target.GetPixel(8, 8), kWhite);
    EXPECT_EQ(target.GetPixel(2, 2), gdi::RGB(0, 0, 255));
}

// Adds a clipboard to the base fixture; the inherited TearDown still closes the resource file.
class SelectionClipboard : public IconSelectionTest {
protected:
    void SetUp() override
    {
        // This override hides the base's SetUp, so without the call there would be no memory
        // manager and no open resource file.
        IconSelectionTest::SetUp();
        fScrap = std::make_unique<VClipScrap>();
    }
    std::unique_ptr<VClipScrap> fScrap;
};

TEST_F(SelectionClipboard, ALassoComesBackAsALassoAtTheTopLeftCorner)
{
    auto picture = Picture();
    VPolygon polygon;
    for (auto [x, y] : { std::pair { 4, 3 }, { 12, 5 }, { 8, 13 } })
        polygon.AddPoint(x, y);
    // The rectangle is the polygon's bounding box with both end points counted: x 4 to 12 gives
    // width 9, y 3 to 13 gives height 11.
    VIconLassoSelection lasso(picture.get(), VRect(4, 3, 9, 11), polygon);
    ASSERT_TRUE(lasso.Copy(*fScrap));

    Handle record = fScrap->GetData(kSelectionShapeKind);
    ASSERT_NE(record, nullptr);
    // The bytes are copied out first because the handle is disposed right after; the caller owns
    // what GetData returns.
    const std::vector<uint8_t> bytes(*record, *record + TbHandleGetSize(record));
    TbHandleDispose(record);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t> { 0x59, 0x4C, 0x4F, 0x50 }))
        << "'POLY' stored low byte first";
    EXPECT_EQ(bytes, SelectionShapeRecord(lasso));

    std::unique_ptr<VIconSelection> pasted = VIconSelection::Paste(*fScrap);
    ASSERT_NE(pasted, nullptr);
    // The cast pointer owns nothing and is valid only as long as pasted lives.
    auto* back = dynamic_cast<VIconLassoSelection*>(pasted.get());
    ASSERT_NE(back, nullptr) << "a lasso, not a rectangle";
    EXPECT_EQ(back->LastOperation(), kSelectionPasted);
    EXPECT_EQ(back->Position().x, 0);
    EXPECT_EQ(back->Position().y, 0);
    EXPECT_EQ(back->Position().width, 9);
    EXPECT_EQ(back->Position().height, 11);
    ASSERT_EQ(back->Polygon().GetCount(), lasso.Polygon().GetCount());
    for (int32_t i = 0; i < lasso.Polygon().GetCount(); ++i) {
        // The points come back unchanged although the position has gone from (4, 3) to (0, 0).
        EXPECT_EQ(back->Polygon().GetPoint(i).x, lasso.Polygon().GetPoint(i).x);
        EXPECT_EQ(back->Polygon().GetPoint(i).y, lasso.Polygon().GetPoint(i).y);
    }
    // Content (4, 3) was lifted from picture pixel (4 + 4, 3 + 3).
    EXPECT_EQ(back->Content()->GetPixel(4, 3), Colour(8, 6)) << "the lifted pixels come back";
}

TEST_F(SelectionClipboard, ARegionRecordHoldsItsLengthAndADamagedRecordPastesARectangle)
{
    auto picture = Picture();
    VRegion region(2, 2, 6, 4);
    // The region is a T: a bar over x 2 to 7, y 2 to 5, and a stem over x 4 to 5 down to y 11. Its
    // bounding box is the 6 x 10 rectangle given to the selection.
    region.Union(4, 2, 2, 10);
    VIconRegionSelection shaped(picture.get(), VRect(2, 2, 6, 10), region);
    ASSERT_TRUE(shaped.Copy(*fScrap));
    Handle record = fScrap->GetData(kSelectionShapeKind);
    ASSERT_NE(record, nullptr);
    const std::vector<uint8_t> bytes(*record, *record + TbHandleGetSize(record));
    TbHandleDispose(record);
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t> { 0x5F, 0x4E, 0x47, 0x52 }));
    // The length follows the four-byte code, low byte first like the code itself. Those 8 bytes
    // are not counted in it.
    const uint32_t n = uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8 | uint32_t(bytes[6]) << 16 | uint32_t(bytes[7]) << 24;
    EXPECT_EQ(n + 8, bytes.size()) << "the length counts the region's bytes";
    std::unique_ptr<VIconSelection> pasted = VIconSelection::Paste(*fScrap);
    auto* back = dynamic_cast<VIconRegionSelection*>(pasted.get());
    ASSERT_NE(back, nullptr);
    // Pasted at the top-left corner, the shape has moved by -2 both ways: (3, 1) was (5, 3) in the
    // bar, and (0, 8) was (2, 10), left of the stem.
    EXPECT_TRUE(back->Contains(3, 1)) << "in the region's top bar";
    EXPECT_FALSE(back->Contains(0, 8)) << "beside its stem";

    // Records that do not hold together: a rectangle selection of the picture.
    VPolygon triangle;
    for (auto [x, y] : { std::pair { 0, 0 }, { 7, 0 }, { 0, 7 } })
        triangle.AddPoint(x, y);
    const std::vector<uint8_t> polygonRecord =
        SelectionShapeRecord(VIconLassoSelection(picture.get(), VRect(0, 0, 8, 8), triangle));
    struct Case {
        const char* what;
        std::vector<uint8_t> record;
        bool rectangle;
    };
    std::vector<uint8_t> shortPolygon(polygonRecord.begin(), polygonRecord.end() - 5);
    std::vector<uint8_t> longRegion = bytes;
    // The record now announces one byte more than follows, as long as the low length byte was
    // below 255.
    longRegion[4] = uint8_t(longRegion[4] + 1);
    // Ten bytes keep the code, the full length and just two bytes of the region.
    std::vector<uint8_t> shortRegion(bytes.begin(), bytes.begin() + 10);
    // A known shape with damaged data, or a code too short to read, falls back to a rectangle. A
    // complete code that is not known gives no selection.
    const Case cases[] = {
        { "a polygon cut short", shortPolygon, true },
        { "a region longer than its record", longRegion, true },
        { "a region cut short", shortRegion, true },
        { "a code of two bytes", { 0x59, 0x4C }, true },
        { "the whole polygon", polygonRecord, false },
        { "an unknown code pastes nothing", { 'X', 'X', 'X', 'X' }, false },
    };
    for (const Case& c : cases) {
        // Only the shape record is put anew. The picture from shaped.Copy stays on the clipboard,
        // which gives the rectangle cases their pixels.
        ASSERT_TRUE(fScrap->PutData(kSelectionShapeKind, c.record.data(), int32_t(c.record.size()))) << c.what;
        std::unique_ptr<VIconSelection> s = VIconSelection::Paste(*fScrap);
        EXPECT_EQ(s != nullptr && dynamic_cast<VIconRectSelection*>(s.get()) != nullptr, c.rectangle) << c.what;
        // The flag is false both for a lasso and for no selection, so these two cases need a check
        // of their own.
        if (std::string(c.what) == "the whole polygon") {
            EXPECT_NE(dynamic_cast<VIconLassoSelection*>(s.get()), nullptr) << c.what;
        } else if (std::string(c.what) == "an unknown code pastes nothing") {
            EXPECT_EQ(s, nullptr);
        }
    }
}

} // namespace
