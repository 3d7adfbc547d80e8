/*
 * Checks what a painter leaves on a device and what it reports about itself: selected brush and
 * pen, raster operation, scale and origin, clip, begin count, look and a few pixels. A test
 * usually attaches a VPainter to the fixture's device, changes settings through its setters, then
 * reads the result back from the painter, the gdi layer or the cairo surface. Brush and pen
 * selections come in pairs, with the restore call before the next change. The frame services and
 * the engine are process-wide globals, so the tests that swap them put the old value back before
 * they end.
 */
#include "framework/graphics/VPainter.h"

#include "framework/core/VEngine.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/services/FrameServices.h"
#include "tests/support/ScreenSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// A painter on a white 32 x 32 device, with the look handler table made.
class VPainterTest : public ::testing::Test {
protected:
    // The flags are taken before the create calls so that TearDown can tell its own globals from
    // those already there. The fixture keeps its reference to the surface for reading pixels and
    // gives it up after the device is gone.
    void SetUp() override
    {
        madeMemory_ = gMemoryMgr == nullptr;
        CreateMemoryMgr();
        madeLooks_ = !LookHandlersAreMade();
        InitLookHandlers();
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
        cairo_t* cr = cairo_create(surface_);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_destroy(cr);
        dc_ = gdi::CreateSurfaceDC(surface_);
    }
    void TearDown() override
    {
        gdi::DeleteDC(dc_);
        cairo_surface_destroy(surface_);
        if (madeLooks_)
            ReleaseLookHandlers();
        if (madeMemory_)
            DestroyMemoryMgr();
    }
    cairo_surface_t* surface_ = nullptr;
    gdi::HDC dc_ = nullptr;
    bool madeLooks_ = false;
    bool madeMemory_ = false;
};

enum BrushKind { kSolid, kStockWhite, kHatch, kStockLight, kStockGray, kStockDark, kPattern };

TEST_F(VPainterTest, TheFillBrushFollowsThePattern)
{
    // The choice depends on the rows and the zoom together: the rows 0x55, 0xAA give a pattern
    // brush unzoomed and the stock gray one zoomed, while the last case has zoomed rows that match
    // no stock brush and stay a pattern.
    struct Case {
        uint8_t rows[8];
        bool zoomed;
        BrushKind kind;
        int32_t hatch;
    } cases[] = {
        { { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }, false, kSolid, 0 },
        { { 0, 0, 0, 0, 0, 0, 0, 0 }, false, kStockWhite, 0 },
        { { 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88 }, false, kHatch, gdi::HS_VERTICAL },
        { { 0, 0, 0, 0xFF, 0, 0, 0, 0xFF }, false, kHatch, gdi::HS_HORIZONTAL },
        { { 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88, 0xFF }, false, kHatch, gdi::HS_CROSS },
        { { 0x08, 0x04, 0x02, 0x01, 0x80, 0x40, 0x20, 0x10 }, false, kHatch, gdi::HS_FDIAGONAL },
        { { 0x10, 0x20, 0x40, 0x80, 0x01, 0x02, 0x04, 0x08 }, false, kHatch, gdi::HS_BDIAGONAL },
        { { 0x10, 0x28, 0x44, 0x82, 0x01, 0x82, 0x44, 0x28 }, false, kHatch, gdi::HS_DIAGCROSS },
        { { 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA }, false, kPattern, 0 },
        { { 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA }, true, kStockGray, 0 },
        { { 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88 }, true, kStockLight, 0 },
        { { 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77 }, true, kStockDark, 0 },
        { { 0x01, 0, 0, 0, 0, 0, 0, 0 }, true, kPattern, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "case " << (&c - cases));
        VPainter painter(dc_, true);
        painter.SetFillRGB(10, 20, 30);
        painter.SetFillPatternBits(c.rows);
        if (c.zoomed)
            painter.SetZoom(2, 2);
        painter.SelectFillBrush(false);
        gdi::HBRUSH selected = gdi::GetCurrentObject(dc_, gdi::OBJ_BRUSH);
        EXPECT_EQ(selected, painter.GetFillBrush());
        gdi::LOGBRUSH info;
        ASSERT_TRUE(gdi::GetBrushInfo(selected, &info));
        switch (c.kind) {
        case kSolid:
            EXPECT_EQ(info.lbStyle, uint32_t(gdi::BS_SOLID));
            EXPECT_EQ(info.lbColor, gdi::RGB(10, 20, 30));
            EXPECT_FALSE(gdi::IsStockObject(selected));
            break;
        case kStockWhite: EXPECT_EQ(selected, gdi::GetStockObject(gdi::WHITE_BRUSH)); break;
        case kStockLight: EXPECT_EQ(selected, gdi::GetStockObject(gdi::LTGRAY_BRUSH)); break;
        case kStockGray: EXPECT_EQ(selected, gdi::GetStockObject(gdi::GRAY_BRUSH)); break;
        case kStockDark: EXPECT_EQ(selected, gdi::GetStockObject(gdi::DKGRAY_BRUSH)); break;
        case kHatch:
            EXPECT_EQ(info.lbStyle, uint32_t(gdi::BS_HATCHED));
            EXPECT_EQ(info.lbHatch, uint32_t(c.hatch));
            break;
        case kPattern:
            EXPECT_EQ(info.lbStyle, uint32_t(gdi::BS_PATTERN));
            // The brush stores the rows inverted. The cast matters because ~ works on int: ~0x55
            // is negative, and only its low byte, 0xAA, can equal a row.
            EXPECT_EQ(info.rows[0], uint8_t(~c.rows[0]));
            break;
        }
        // Mode 2 puts the fill colour in the text colour.
        EXPECT_EQ(gdi::GetTextColor(dc_), gdi::RGB(10, 20, 30));
        painter.RestoreFillBrush(false);
        // Restoring goes back to the black brush that the painter selected when it attached, not
        // to the device's own white one, which returns with the last End.
        EXPECT_EQ(gdi::GetCurrentObject(dc_, gdi::OBJ_BRUSH), gdi::GetStockObject(gdi::BLACK_BRUSH));
    }
}

TEST_F(VPainterTest, ThePenFollowsWidthZoomAndPattern)
{
    // pixels is width times zoom, cut down to a whole number: 1.9 gives 1, and 1.0 at zoom 2 gives
    // 2. The caps follow the width before zoom, which is why two pens of 2 pixels differ: width
    // 2.0 has flat ends, width 1.0 zoomed has round ones.
    struct Case {
        double width, zoom;
        int16_t pattern;
        int32_t pixels;
        uint32_t caps, brushStyle;
    } cases[] = {
        { 1.0, 1.0, 5, 1, gdi::PS_ENDCAP_ROUND, gdi::BS_SOLID },
        { 1.9, 1.0, 5, 1, gdi::PS_ENDCAP_ROUND, gdi::BS_SOLID },
        { 2.0, 1.0, 5, 2, gdi::PS_ENDCAP_FLAT, gdi::BS_SOLID },
        { 1.0, 2.0, 5, 2, gdi::PS_ENDCAP_ROUND, gdi::BS_SOLID },
        { 1.0, 1.0, 0, 1, gdi::PS_ENDCAP_ROUND, gdi::BS_NULL },
        { 1.0, 1.0, 3, 1, gdi::PS_ENDCAP_ROUND, gdi::BS_PATTERN },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x" << c.zoom << " pattern " << c.pattern);
        VPainter painter(dc_, true);
        painter.SetLineRGBColor(0x0000FF);
        painter.SetLineSize(c.width);
        painter.SetZoom(c.zoom, c.zoom);
        painter.SetLinePattern(c.pattern);
        painter.SelectPen(true);
        gdi::PenInfo pen;
        ASSERT_TRUE(gdi::GetPenInfo(gdi::GetCurrentObject(dc_, gdi::OBJ_PEN), &pen));
        EXPECT_EQ(pen.width, c.pixels);
        EXPECT_EQ(pen.style & gdi::PS_ENDCAP_MASK, c.caps);
        EXPECT_EQ(pen.style & gdi::PS_JOIN_MASK, uint32_t(gdi::PS_JOIN_MITER));
        EXPECT_EQ(pen.brush.lbStyle, c.brushStyle);
        EXPECT_EQ(gdi::GetCurrentObject(dc_, gdi::OBJ_BRUSH), gdi::GetStockObject(gdi::NULL_BRUSH));
        EXPECT_EQ(gdi::GetTextColor(dc_), 0x0000FFu);
        painter.RestorePen(true);
    }
    // The pen mode picks the device's raster operation.
    VPainter painter(dc_, true);
    // The frame-region brush follows the pen's pattern and colour, and only them.
    painter.SetLinePattern(8);
    painter.SetLineRGBColor(0x00FF00);
    gdi::HBRUSH frame = painter.GetFrameRegionBrush();
    gdi::LOGBRUSH info;
    ASSERT_TRUE(gdi::GetBrushInfo(frame, &info));
    EXPECT_EQ(info.lbStyle, uint32_t(gdi::BS_HATCHED));
    EXPECT_EQ(info.lbColor, 0x00FF00u);
    painter.SetFillRGBColor(0x123456);
    // An equal handle means the brush was kept, since the fill colour has no part in it. After the
    // line colour changes the handle is asked for again, because frame need not be valid any more.
    EXPECT_EQ(painter.GetFrameRegionBrush(), frame);
    painter.SetLineRGBColor(0x0000FF);
    ASSERT_TRUE(gdi::GetBrushInfo(painter.GetFrameRegionBrush(), &info));
    EXPECT_EQ(info.lbColor, 0x0000FFu);
    painter.SetPenMode(2);
    painter.SelectPen(false);
    EXPECT_EQ(gdi::GetROP2(dc_), gdi::R2_NOTXORPEN);
    painter.RestorePen(false);
    painter.SetPenMode(8);
    painter.SelectPen(false);
    EXPECT_EQ(gdi::GetROP2(dc_), gdi::R2_MASKPEN);
    painter.RestorePen(false);
}

TEST_F(VPainterTest, ScaleAndOriginStacks)
{
    VPainter painter(dc_, true);
    painter.PushScale(1.5, 1.5);
    painter.PushOrigin(7, 7); // 10.5 truncated
    int32_t ox, oy;
    painter.GetOrigin(&ox, &oy);
    EXPECT_EQ(ox, 10);
    EXPECT_EQ(oy, 10);
    painter.PushScale(2, 2);
    painter.GetOrigin(&ox, &oy);
    EXPECT_EQ(ox, 20);
    EXPECT_EQ(oy, 20);
    double sx, sy;
    painter.GetScale(&sx, &sy);
    EXPECT_EQ(sx, 3.0);
    // Pushing the scale of 2 had also doubled the origin, from 10 to 20. Popping gives the scale
    // 1.5 back but leaves the origin at 20, so code that pushes a scale after an origin has to
    // allow for this.
    painter.PopScale();
    painter.GetOrigin(&ox, &oy);
    EXPECT_EQ(ox, 20);
    EXPECT_EQ(oy, 20);
    painter.GetScale(&sx, &sy);
    EXPECT_EQ(sx, 1.5);
    EXPECT_EQ(sy, 1.5);
    int32_t dx, dy;
    painter.MapPoint(3, -3, &dx, &dy);
    EXPECT_EQ(dx, 24); // trunc(20 + 4.5)
    EXPECT_EQ(dy, 15); // trunc(20 - 4.5)
    int32_t lx, ly;
    painter.GetLogicalOrigin(&lx, &ly);
    EXPECT_EQ(lx, 13);
    // An unpaired pop subtracts nothing.
    painter.PopOrigin();
    // The first pop took off the 10 that its push had added, 20 - 10 = 10; this second one finds
    // nothing recorded and leaves the origin there.
    painter.PopOrigin();
    painter.GetOrigin(&ox, &oy);
    EXPECT_EQ(ox, 10);
}

TEST_F(VPainterTest, ClipRegionAndStack)
{
    VPainter painter(dc_, true);
    VRegion clip;
    painter.GetClipRegion(clip);
    EXPECT_TRUE(clip.Equals(VRect(-32768, -32768, 65535, 65535)));

    painter.PushOrigin(4, 4);
    painter.SetClipRect(VRect(0, 0, 10, 10), false);
    painter.GetClipRegion(clip);
    EXPECT_TRUE(clip.Equals(VRect(4, 4, 10, 10)));
    // The clip comes back in device pixels, 4 to 13, but the rectangles to test are given in
    // logical ones. (5, 5) moves to 9 and shows; (10, 10) moves to 14 and does not, though unmoved
    // it would have been inside.
    EXPECT_TRUE(painter.IsRectVisible(VRect(5, 5, 2, 2)));
    EXPECT_FALSE(painter.IsRectVisible(VRect(10, 10, 2, 2)));
    painter.SaveClip(false);
    painter.SetClipRect(VRect(0, 0, 2, 2), true);
    painter.GetClipRegion(clip);
    EXPECT_TRUE(clip.Equals(VRect(4, 4, 2, 2)));
    EXPECT_FALSE(painter.ClipIntersects(VRegion(8, 8, 4, 4)));
    painter.RestoreClip();
    painter.GetClipRegion(clip);
    EXPECT_TRUE(clip.Equals(VRect(4, 4, 10, 10)));
    EXPECT_TRUE(painter.ClipIntersects(VRegion(8, 8, 4, 4)));
    // A region in frame coordinates moves by the origin for the call only.
    VRegion frameRegion(0, 0, 3, 3);
    painter.SetClipRegion(frameRegion, false);
    EXPECT_EQ(frameRegion.x, 0);
    painter.GetClipRegion(clip);
    EXPECT_TRUE(clip.Equals(VRect(4, 4, 3, 3)));
    // An unpaired restore removes the clip.
    painter.RestoreClip();
    painter.GetClipRegion(clip);
    EXPECT_TRUE(clip.Equals(VRect(-32768, -32768, 65535, 65535)));
}

// Frames as the frame tree will answer for them: one frame at (5, 6) of its window,
// (1, 2) of its parent, 10 x 8 pixels, its contents scrolled by (2, 0).
struct FakeFrameServices {
    // saved is filled before the body overwrites the table, and the destructor writes it back, so
    // the fakes last exactly as long as this object. They ignore the frame they are handed.
    FakeFrameServices() : saved(gFrameServices)
    {
        gFrameServices.GetPositionInParent = [](const VFrame&, int32_t* x, int32_t* y) { *x = 1, *y = 2; };
        gFrameServices.GetPositionInWindow = [](const VFrame&, int32_t* x, int32_t* y) { *x = 5, *y = 6; };
        gFrameServices.GetSize = [](const VFrame&, int32_t* w, int32_t* h) { *w = 10, *h = 8; };
        gFrameServices.GetScrollOffset = [](const VFrame&, int32_t* dx, int32_t* dy) {
            *dx = 2, *dy = 0;
            return true;
        };
    }
    ~FakeFrameServices() { gFrameServices = saved; }
    FrameServices saved;
};

TEST_F(VPainterTest, ClipToAFrame)
{
    FakeFrameServices services;
    int token = 0;
    const VFrame& frame = reinterpret_cast<const VFrame&>(token); // never looked into
    EXPECT_TRUE(VRect(frame).Equals(VRect(1, 2, 10, 8)));
    VPainter painter(dc_, true);
    painter.ClipToFrame(frame, nullptr, false);
    VRegion clip;
    painter.GetClipRegion(clip);
    EXPECT_TRUE(clip.Equals(VRect(5, 6, 10, 8)));
    EXPECT_TRUE(painter.IsFrameVisible(frame));
    // A rectangle in the frame moves by the frame's scroll offset first.
    VRect inside(0, 0, 4, 4);
    // Scrolled by 2, the columns 0 to 4 become -2 to 2, or 3 to 7 in the window. The frame begins
    // at 5, so a width of 2 is left; the height stays 4 as there is no vertical scroll.
    painter.ClipToFrame(frame, &inside, true);
    painter.GetClipRegion(clip);
    EXPECT_TRUE(clip.Equals(VRect(5, 6, 2, 4)));
    VRegion region(0, 0, 3, 3);
    // The region form does not apply the scroll offset: all 3 columns remain, where a shift by 2
    // would have left 1.
    painter.ClipToFrameRegion(frame, region, false);
    painter.GetClipRegion(clip);
    EXPECT_TRUE(clip.Equals(VRect(5, 6, 3, 3)));
    EXPECT_EQ(region.x, 0);
}

TEST_F(VPainterTest, EndAtBeginCountTwoKeepsTheDevice)
{
    VPainter painter;
    EXPECT_EQ(painter.GetDC(), nullptr);
    painter.Begin(dc_);
    // A nested Begin without a device keeps the attached one and raises the count to 2. The first
    // End lowers it to 1 and the painter's objects stay selected; the End that brings it to 0
    // hands the device back.
    painter.Begin();
    EXPECT_EQ(painter.GetBeginCount(), 2);
    EXPECT_EQ(gdi::GetCurrentObject(dc_, gdi::OBJ_BRUSH), gdi::GetStockObject(gdi::BLACK_BRUSH));
    painter.End();
    EXPECT_EQ(painter.GetDC(), dc_);
    EXPECT_TRUE(painter.IsStateSaved());
    EXPECT_EQ(gdi::GetCurrentObject(dc_, gdi::OBJ_BRUSH), gdi::GetStockObject(gdi::BLACK_BRUSH));
    painter.End();
    EXPECT_FALSE(painter.IsStateSaved());
    // The device has its own objects and settings back.
    EXPECT_EQ(gdi::GetCurrentObject(dc_, gdi::OBJ_BRUSH), gdi::GetStockObject(gdi::WHITE_BRUSH));
    EXPECT_EQ(gdi::GetTextAlign(dc_), 0u);
    painter.End();
    EXPECT_EQ(painter.GetBeginCount(), 0);
}

// A global, because LookDouble is a plain function with no parameter through which a test could
// pass the answer.
int16_t gAnsweredLook = 0;
// Plays the engine for a single selector, putting the look in kPbTable; any other is refused
// through both the error field and the result of -1.
int32_t LookDouble(int16_t selector, PluginParamBlock* block)
{
    if (selector != kEngineSelectorApplicationLook) {
        block->SetInt16(kPbError, kEngineNotServed);
        return -1;
    }
    block->SetInt16(kPbError, 0);
    block->SetInt16(kPbTable, gAnsweredLook);
    return 0;
}

TEST_F(VPainterTest, LooksNarrowToPlatinumOrXP)
{
    VPainter painter;
    EXPECT_EQ(painter.GetLook(), 6);
    EXPECT_EQ(painter.GetLookHandler(), GetLookHandler(6));
    // SetLook returns the look held before the call, which makes the narrowing visible: 5 is
    // stored as 4, and 2 and -2 as 6.
    EXPECT_EQ(painter.SetLook(5), 6);
    VLookHandler* platinum = painter.GetLookHandler();
    EXPECT_EQ(platinum->GetKind(), VLookHandler::kPlatinum);
    EXPECT_EQ(painter.SetLook(4), 4);
    EXPECT_EQ(painter.GetLookHandler(), platinum);
    EXPECT_EQ(painter.SetLook(2), 4);
    EXPECT_EQ(painter.GetLook(), 6);
    EXPECT_EQ(painter.SetLook(-2), 6);
    EXPECT_EQ(painter.GetLook(), 6);
    EXPECT_EQ(GetLookHandler(99), GetLookHandler(6));

    // The application's look comes from the engine (selector -164).
    VEngine* saved = gEngine;
    // The former engine is held aside so that CreateEngine starts from an empty gEngine.
    // DestroyEngine, which takes no argument, has to run before the pointer goes back, or it would
    // act on the former engine.
    gEngine = nullptr;
    CreateEngine(LookDouble);
    struct Case {
        int16_t look;
        VLookHandler::Kind kind;
    } cases[] = { { 1, VLookHandler::kMac }, { 3, VLookHandler::kWindows }, { 5, VLookHandler::kPlatinum }, { 0, VLookHandler::kXP } };
    for (const Case& c : cases) {
        gAnsweredLook = c.look;
        EXPECT_EQ(EngineGetApplicationLook(), c.look);
        EXPECT_EQ(GetCurrentLookHandler()->GetKind(), c.kind) << c.look;
    }
    DestroyEngine();
    gEngine = saved;
    EXPECT_EQ(painter.MapColorCode(5), 0x808080u);
    EXPECT_EQ(painter.MapColorCode(13), 0xFF0000u);
}

TEST_F(VPainterTest, AZoomedRectangleInksExactlyItsPixels)
{
    VPainter painter(dc_, true);
    painter.SetZoom(2, 2);
    painter.PushOrigin(5, 5); // zoomed: (10, 10) on the device
    painter.SetFillRGB(255, 0, 0);
    painter.SetFillPattern(5);
    painter.PaintRect(VRect(1, 2, 5, 3));
    // Device x from 10 + 2 to 10 + 12, y from 10 + 4 to 10 + 10.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            bool inked = x >= 12 && x < 22 && y >= 14 && y < 20;
            // PixelAt gives alpha, red, green and blue from the top byte down, so red is
            // 0xFFFF0000 here and not the 0x0000FF of the gdi calls.
            ASSERT_EQ(testsupport::PixelAt(surface_, x, y), inked ? 0xFFFF0000u : 0xFFFFFFFFu) << x << "," << y;
        }
    // Unzoomed the null-pen rectangle gets its extra pixel.
    painter.SetZoom(1, 1);
    painter.PopOrigin();
    painter.SetFillRGB(0, 0, 255);
    // This covers x 0 to 2 and y 0 to 1 from device (0, 0), so the origin pushed under zoom 2 is
    // fully gone although it was popped at zoom 1.
    painter.PaintRect(0, 0, 3, 2);
    EXPECT_EQ(testsupport::PixelAt(surface_, 2, 1), 0xFF0000FFu);
    EXPECT_EQ(testsupport::PixelAt(surface_, 3, 1), 0xFFFFFFFFu);
    EXPECT_EQ(testsupport::PixelAt(surface_, 2, 2), 0xFFFFFFFFu);
}

} // namespace
