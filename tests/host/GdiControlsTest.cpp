// The classic controls of the device: MulDiv's rounding and failures, edges and frame
// controls in the system colours, the gradient's ends, the focus frame that a second
// drawing takes away, and the clip and viewport that every one of them obeys.
#include "host/Gdi.h"
#include "host/SystemColors.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <climits>

using namespace gdi;

namespace {

// Gives each test a fresh 64 by 48 device painted white, so a pixel that still reads 0xFFFFFF in a
// place where a control would leave another colour shows that nothing was drawn there.
class GdiControls : public ::testing::Test {
protected:
    void SetUp() override
    {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 48);
        dc_ = CreateSurfaceDC(surface_);
        HBRUSH white = CreateSolidBrush(0xFFFFFF);
        RECT all { 0, 0, 64, 48 };
        FillRect(dc_, &all, white);
        DeleteObject(white);
    }
    void TearDown() override
    {
        // The device context goes first, while the surface it draws on is still held.
        DeleteDC(dc_);
        cairo_surface_destroy(surface_);
    }
    COLORREF At(int x, int y) { return GetPixel(dc_, x, y); }
    cairo_surface_t* surface_ = nullptr;
    HDC dc_ = nullptr;
};

TEST(MulDivTest, RoundsHalfAwayFromZeroAndRefusesZeroAndOverflow)
{
    struct Case {
        // Halves move away from zero: 5 * 1 / 2 is 2.5 and gives 3, and -2.5 gives -3. A zero
        // divisor or a result beyond 32 bits gives -1, but only the result has to fit: INT_MAX *
        // INT_MAX / INT_MAX passes through a product far wider than 32 bits.
        int32_t a, b, c, expected;
    } cases[] = {
        { 10, 96, 96, 10 }, { 5, 1, 2, 3 }, { -5, 1, 2, -3 }, { 5, -1, 2, -3 }, { 7, 1, 3, 2 }, { 8, 1, 3, 3 },
        { 1, 1, 0, -1 }, { 0, 0, 0, -1 }, { INT_MAX, 2, 1, -1 }, { INT_MAX, INT_MAX, INT_MAX, INT_MAX },
        { 100, 120, 96, 125 }, { 72, 96, 72, 96 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
}

TEST_F(GdiControls, EdgesAndFrameControlsUseTheSystemColours)
{
    // Right and bottom are exclusive, so the outer right line is column 23 and the inner one 22.
    // The edge is two pixels thick, and BF_ADJUST moves left from 4 to 6 and bottom from 20 to 18.
    RECT r { 4, 4, 24, 20 };
    ASSERT_TRUE(DrawEdge(dc_, &r, EDGE_RAISED, BF_RECT | BF_ADJUST));
    EXPECT_EQ(At(4, 10), GetSysColor(COLOR_3DLIGHT)) << "outer left";
    EXPECT_EQ(At(5, 10), GetSysColor(COLOR_BTNHIGHLIGHT)) << "inner left";
    EXPECT_EQ(At(23, 10), GetSysColor(COLOR_3DDKSHADOW)) << "outer right";
    EXPECT_EQ(At(22, 10), GetSysColor(COLOR_BTNSHADOW)) << "inner right";
    EXPECT_EQ(r.left, 6);
    EXPECT_EQ(r.bottom, 18) << "adjusted to the inside";
    EXPECT_EQ(At(10, 10), 0xFFFFFFu) << "no middle without BF_MIDDLE";

    RECT s { 30, 4, 46, 20 };
    ASSERT_TRUE(DrawFrameControl(dc_, &s, DFC_SCROLL, DFCS_SCROLLDOWN));
    EXPECT_EQ(At(31, 5), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(At(35, 8), GetSysColor(COLOR_BTNFACE)) << "the face";
    int arrow = 0;
    // The scan stays within the two-pixel edge of the 30..46 box, and counting pixels leaves the
    // exact shape of the glyph free.
    for (int y = 6; y < 18; ++y)
        for (int x = 32; x < 44; ++x)
            arrow += At(x, y) == GetSysColor(COLOR_BTNTEXT);
    EXPECT_GT(arrow, 3) << "the arrow glyph";
    RECT c { 4, 26, 17, 39 };
    ASSERT_TRUE(DrawFrameControl(dc_, &c, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED));
    int ink = 0;
    for (int y = 28; y < 37; ++y)
        for (int x = 6; x < 15; ++x)
            ink += At(x, y) == GetSysColor(COLOR_WINDOWTEXT);
    EXPECT_GT(ink, 8) << "the check mark";
    EXPECT_FALSE(DrawFrameControl(dc_, &c, 99, 0));
}

TEST_F(GdiControls, GradientGoesFromEndToEndAndRefusesBadVertices)
{
    TRIVERTEX v[2];
    v[0].x = 0;
    v[0].y = 0;
    // Vertex channels have 16 bits with the colour in the high byte, so 0xFF00 is full intensity.
    v[0].Red = 0xFF00;
    v[1].x = 64;
    v[1].y = 8;
    v[1].Blue = 0xFF00;
    GRADIENT_RECT g { 0, 1 };
    ASSERT_TRUE(GradientFill(dc_, v, 2, &g, 1, GRADIENT_FILL_RECT_H));
    // A COLORREF holds red in its low byte and blue in bits 16 to 23. Column 32 of 64 is halfway,
    // so its red is near 255 / 2, with a tolerance of 6 for rounding.
    const COLORREF left = At(0, 4), right = At(63, 4), mid = At(32, 4);
    EXPECT_GT(left & 0xFF, 0xF0u);
    EXPECT_LT(left >> 16 & 0xFF, 0x10u);
    EXPECT_GT(right >> 16 & 0xFF, 0xF0u);
    EXPECT_LT(right & 0xFF, 0x10u);
    EXPECT_NEAR(double(mid & 0xFF), 127.0, 6.0);
    EXPECT_EQ(At(10, 8), 0xFFFFFFu) << "nothing below the rectangle";
    // Index 2 lies past the two vertices passed, so the call must fail.
    GRADIENT_RECT bad { 0, 2 };
    EXPECT_FALSE(GradientFill(dc_, v, 2, &bad, 1, GRADIENT_FILL_RECT_H));
    EXPECT_FALSE(GradientFill(dc_, v, 2, &g, 1, 7));
}

TEST_F(GdiControls, FocusFrameIsDottedAndUndoneByASecondDrawing)
{
    RECT r { 10, 10, 30, 20 };
    ASSERT_TRUE(DrawFocusRect(dc_, &r));
    // Drawing inverts every other pixel: white becomes 0 here, and inverting the same pixels again
    // restores the white.
    EXPECT_EQ(At(10, 10), 0u);
    EXPECT_EQ(At(11, 10), 0xFFFFFFu) << "every other pixel";
    EXPECT_EQ(At(12, 10), 0u);
    EXPECT_EQ(At(20, 15), 0xFFFFFFu) << "the inside stays";
    ASSERT_TRUE(DrawFocusRect(dc_, &r));
    for (int x = 10; x < 30; ++x)
        EXPECT_EQ(At(x, 10), 0xFFFFFFu) << x;
    // Left equals right, so the rectangle has no width and is refused.
    RECT empty { 5, 5, 5, 9 };
    EXPECT_FALSE(DrawFocusRect(dc_, &empty));
}

TEST_F(GdiControls, ClipAndViewportHoldForEveryControl)
{
    // The clip is set before the origin moves and stays at device columns 0 to 19; the logical
    // coordinates below are then shifted right by 10.
    ASSERT_NE(IntersectClipRect(dc_, 0, 0, 20, 48), RGN_ERROR);
    SetViewportOrgEx(dc_, 10, 0, nullptr);
    RECT r { 0, 4, 30, 20 }; // device 10..40, clipped at 20
    DrawEdge(dc_, &r, EDGE_SUNKEN, BF_RECT | BF_MIDDLE);
    TRIVERTEX v[2];
    v[1].x = 30;
    v[1].y = 30;
    v[0].y = 24;
    GRADIENT_RECT g { 0, 1 };
    GradientFill(dc_, v, 2, &g, 1, GRADIENT_FILL_RECT_V);
    RECT f { 0, 32, 30, 44 };
    DrawFrameControl(dc_, &f, DFC_BUTTON, DFCS_BUTTONPUSH);
    DrawFocusRect(dc_, &f);
    // Origin and clip are reset before any pixel is read, because GetPixel also goes through them:
    // the coordinates would be shifted, and a point outside the clip reads as CLR_INVALID.
    SetViewportOrgEx(dc_, 0, 0, nullptr);
    SelectClipRgn(dc_, nullptr);
    EXPECT_EQ(At(10, 10), GetSysColor(COLOR_BTNSHADOW)) << "moved by the viewport";
    // Device column 15 is logical 5, past the two-pixel edge, so it shows the face that BF_MIDDLE
    // fills.
    EXPECT_EQ(At(15, 12), GetSysColor(COLOR_BTNFACE)) << "inside the clip";
    for (int y = 0; y < 48; ++y)
        for (int x = 20; x < 64; ++x)
            ASSERT_EQ(At(x, y), 0xFFFFFFu) << "outside the clip at " << x << "," << y;
    // Without the shift the edge would start at device column 0 and its face would cover this
    // pixel.
    EXPECT_EQ(At(5, 10), 0xFFFFFFu) << "left of the moved edge";
}

} // namespace
