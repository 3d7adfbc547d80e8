// The icon editor's canvas driven by a scripted mouse on small white pictures: the
// pencil's squares, the line's Shift snapping, the flood fill's edge, a selection
// dragged past the picture, the confirmation before a first edit, undo of the last
// stroke only, the zoom limits and the edit-command bits.
#include "design/toolkit/IconEditorView.h"

#include "design/toolkit/IconEditorData.h"
#include "design/toolkit/IconSelection.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

const uint32_t kWhite = gdi::RGB(255, 255, 255);
const uint32_t kBlack = gdi::RGB(0, 0, 0);

Handle WhitePicture(int32_t w, int32_t h)
{
    VOffscreenPainter p(w, h, 32);
    p.SetFillRGBColor(kWhite);
    p.SetFillPattern(6);
    p.PaintRect(0, 0, w, h);
    VPictData* data = p.MakePict();
    Handle picture = data ? data->DetachHandle() : nullptr;
    delete data;
    return picture;
}

class IconEditorViewTest : public ::testing::Test {
protected:
    void SetUp() override { CreateMemoryMgr(); }
    void TearDown() override { TbHandleDispose(fPicture); }

    // A canvas of 100 x 100 view points over a picture, at zoom 1 with the picture at
    // the view's top-left (view points are then picture points).
    std::unique_ptr<VIconEditorView> Canvas(int32_t w, int32_t h, bool approved = true)
    {
        fPicture = WhitePicture(w, h);
        fData = std::make_unique<VIconEditorPictData>(*fPicture, TbHandleGetSize(fPicture), 1, approved);
        auto view = std::make_unique<VIconEditorView>();
        view->SetViewSize(w, h);
        view->SetPictData(fData.get());
        return view;
    }
    // Pixels of the working bitmap as rows of '#' (black), '.' (white), '?' other.
    std::string Pixels(int32_t x0, int32_t y0, int32_t w, int32_t h) const
    {
        std::string out;
        for (int32_t y = y0; y < y0 + h; ++y) {
            for (int32_t x = x0; x < x0 + w; ++x) {
                const uint32_t p = fData->GetWorkingPainter()->GetPixel(x, y) & 0xFFFFFF;
                out += p == kBlack ? '#' : (p == kWhite ? '.' : '?');
            }
            out += '/';
        }
        return out;
    }
    static void Stroke(VIconEditorView& view, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t mods = 0)
    {
        view.MouseDown(x1, y1, mods);
        view.MouseMove(x2, y2, mods);
        view.MouseUp(x2, y2, mods);
    }

    Handle fPicture = nullptr;
    std::unique_ptr<VIconEditorPictData> fData;
};

TEST_F(IconEditorViewTest, APencilClickPaintsOneSquareOfThePenSizeAroundThePixel)
{
    auto view = Canvas(8, 8);
    view->DoCommand(kCmdPenSize, 3);
    view->MouseDown(4, 4, 0);
    view->MouseUp(4, 4, 0);
    EXPECT_EQ(Pixels(2, 2, 5, 5), "...../.###./.###./.###./...../") << "top-left at x - 1, y - 1";
    EXPECT_TRUE(view->Modified());

    // Pen size 1, a diagonal stroke: one pixel per step of the longer axis.
    view->DoCommand(kCmdPenSize, 1);
    view->DoCommand(kCmdUndo, 0);
    Stroke(*view, 0, 0, 4, 2);
    EXPECT_EQ(Pixels(0, 0, 5, 3), "#..../.##../...##/") << "the error starts at half the longer distance";
}

TEST_F(IconEditorViewTest, TheLineToolSnapsWithShiftAndStaysInsideThePicture)
{
    struct Case {
        int32_t x, y;
        uint16_t mods;
        const char* status;
    };
    // From (0, 0): a small vertical distance snaps horizontal, a large one diagonal.
    const Case cases[] = {
        { 10, 4, kIconShift, "10,0" },
        { 10, 7, kIconShift, "7,7" },
        { 3, 9, kIconShift, "0,9" },
        { 10, 4, 0, "10,4" },
        { 40, 2, 0, "16,2" },
    };
    for (const Case& c : cases) {
        auto view = Canvas(16, 16);
        view->SelectTool(kToolLine, true);
        view->MouseDown(0, 0, c.mods);
        view->MouseMove(c.x, c.y, c.mods);
        EXPECT_EQ(view->Status(kStatusShape), c.status) << c.x << "," << c.y;
        view->MouseUp(c.x, c.y, c.mods);
        EXPECT_EQ(view->Status(kStatusShape), "") << "emptied at the end";
    }
    auto view = Canvas(16, 16);
    view->SelectTool(kToolLine, true);
    Stroke(*view, 0, 0, 10, 7, kIconShift);
    EXPECT_EQ(Pixels(6, 6, 3, 3), "#../.#./.../") << "the diagonal ends at (7, 7)";
}

TEST_F(IconEditorViewTest, TheFillStopsAtOtherColoursAndAtThePicturesEdge)
{
    auto view = Canvas(6, 4);
    // A vertical wall at x = 2, then the fill to its left in red.
    Stroke(*view, 2, 0, 2, 3);
    view->DoCommand(kCmdFillColour, 0xFF0000);
    view->SelectTool(kToolFill, true);
    view->MouseDown(0, 1, 0);
    view->MouseUp(0, 1, 0);
    EXPECT_EQ(Pixels(0, 0, 6, 4), "??#.../??#.../??#.../??#.../");
    EXPECT_EQ(fData->GetWorkingPainter()->GetPixel(1, 1) & 0xFFFFFF, gdi::RGB(255, 0, 0));
    // Undo takes the fill back, not the wall.
    view->DoCommand(kCmdUndo, 0);
    EXPECT_EQ(Pixels(0, 0, 6, 4), "..#.../..#.../..#.../..#.../");
}

TEST_F(IconEditorViewTest, UndoAfterTwoStrokesRemovesOnlyTheSecond)
{
    auto view = Canvas(8, 8);
    Stroke(*view, 0, 0, 3, 0);
    Stroke(*view, 0, 2, 3, 2);
    view->DoCommand(kCmdUndo, 0);
    EXPECT_EQ(Pixels(0, 0, 4, 3), "####/..../..../");
}

TEST_F(IconEditorViewTest, ASelectionDraggedPastTheEdgeIsCutToThePicture)
{
    auto view = Canvas(16, 16);
    view->SetViewSize(40, 16);
    view->SetPictData(fData.get());
    // The picture centred: its left edge at 12.
    ASSERT_EQ(view->PictureRect().x, 12);
    view->SelectTool(kToolRectSelection, true);
    view->MouseDown(12 + 10, 4, 0);
    view->MouseMove(12 + 25, 9, 0);
    view->MouseUp(12 + 25, 9, 0);
    ASSERT_NE(fData->Selection(), nullptr);
    const VRect r = fData->Selection()->Position();
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.x + r.width, 16) << "no wider than the picture";
    EXPECT_EQ(view->EditCommandBits(), 61u) << "undo, cut, copy, paste, clear";
    // A click outside the selection drops it.
    view->MouseDown(12 + 1, 14, 0);
    EXPECT_EQ(fData->Selection(), nullptr);
    EXPECT_EQ(view->EditCommandBits(), 113u);
}

TEST_F(IconEditorViewTest, AFirstClickOnAPictureThatNeedsConfirmationOnlyOpensIt)
{
    auto view = Canvas(8, 8, false);
    int asked = 0;
    std::string notices;
    view->confirmEditing = [&] { return ++asked == 1 ? false : true; };
    view->notify = [&](int16_t n) -> int32_t {
        notices += std::to_string(n) + " ";
        return 1;
    };
    // Refused: nothing opens, 925 told.
    view->MouseDown(1, 1, 0);
    EXPECT_FALSE(fData->IsOpen());
    EXPECT_NE(notices.find("925"), std::string::npos);
    // Confirmed: opened (answer 2), nothing drawn yet; the next click draws.
    view->MouseDown(1, 1, 0);
    view->MouseUp(1, 1, 0);
    EXPECT_TRUE(fData->IsOpen());
    EXPECT_TRUE(view->Editing());
    EXPECT_EQ(Pixels(1, 1, 1, 1), "./");
    view->MouseDown(1, 1, 0);
    view->MouseUp(1, 1, 0);
    EXPECT_EQ(Pixels(1, 1, 1, 1), "#/");
    EXPECT_NE(notices.find("923"), std::string::npos);
    // A holder answering 0 to 920 keeps the picture closed.
    view.reset();
    TbHandleDispose(fPicture);
    auto closed = Canvas(8, 8, false);
    closed->notify = [](int16_t n) -> int32_t { return n == kNoticeMayEdit ? 0 : 1; };
    EXPECT_EQ(closed->BeginEditing(), 0);
}

TEST_F(IconEditorViewTest, ZoomLimitsAndTheEditCommandBits)
{
    VIconEditorView empty;
    EXPECT_EQ(empty.EditCommandBits(), 49u);
    EXPECT_FALSE(empty.IsCommandEnabled(kCmdZoomIn)) << "no picture";

    auto view = Canvas(4, 4);
    EXPECT_EQ(view->EditCommandBits(), 113u);
    view->DoCommand(kCmdZoom, 19);
    EXPECT_EQ(view->Zoom(), 1) << "the zoom command takes 1 to 10";
    view->DoCommand(kCmdZoom, 10);
    for (int i = 0; i < 20; ++i)
        view->DoCommand(kCmdZoomIn, 0);
    EXPECT_EQ(view->Zoom(), 20) << "the zoom-in command stops at 20";
    EXPECT_FALSE(view->IsCommandEnabled(kCmdZoomIn));
    view->SelectTool(kToolZoom, true);
    for (int i = 0; i < 30; ++i)
        view->MouseDown(1, 1, 0);
    EXPECT_EQ(view->Zoom(), kMaxZoom) << "the zoom tool goes on to 40";
    for (int i = 0; i < 50; ++i)
        view->DoCommand(kCmdZoomOut, 0);
    EXPECT_EQ(view->Zoom(), 1);
    EXPECT_FALSE(view->IsCommandEnabled(kCmdZoomOut));

    // Tool buttons follow a tool chosen with the update flag.
    view->SelectTool(kToolEraser, true);
    EXPECT_EQ(view->CommandValue(kCmdToolButtons), kCmdToolButtons + int32_t(kToolEraser));
    EXPECT_EQ(view->CommandValue(int16_t(kCmdToolButtons + int32_t(kToolZoom))), 0);
    // At zoom 4 view points map to picture pixels by 4.
    view->SetViewSize(16, 16);
    view->SetZoom(4);
    EXPECT_EQ(view->ToPicture(13, 5).x, 3);
    EXPECT_EQ(view->ToPicture(13, 5).y, 1);
}

} // namespace
