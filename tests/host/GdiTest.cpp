#include "host/Gdi.h"

#include <cairo.h>
#include <cstdio>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace gdi;

// A white 16 x 16 device.
class GdiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
        cairo_t* cr = cairo_create(surface_);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_destroy(cr);
        dc_ = CreateSurfaceDC(surface_);
    }
    void TearDown() override
    {
        DeleteDC(dc_);
        cairo_surface_destroy(surface_);
    }
    COLORREF At(int x, int y) { return GetPixel(dc_, x, y); }
    cairo_surface_t* surface_ = nullptr;
    HDC dc_ = nullptr;
};

TEST_F(GdiTest, SelectObjectAnswersTheDisplacedObject)
{
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ first = SelectObject(dc_, red);
    EXPECT_EQ(first, GetStockObject(WHITE_BRUSH));
    EXPECT_FALSE(DeleteObject(red)); // still selected
    EXPECT_EQ(SelectObject(dc_, first), red);
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_EQ(SelectObject(dc_, GetStockObject(NULL_PEN)), GetStockObject(BLACK_PEN));
    EXPECT_TRUE(DeleteObject(GetStockObject(GRAY_BRUSH)));
    EXPECT_EQ(GetObjectType(GetStockObject(GRAY_BRUSH)), OBJ_BRUSH);
    EXPECT_EQ(GetDeviceCaps(dc_, NUMCOLORS), -1);
    EXPECT_EQ(GetDeviceCaps(dc_, RASTERCAPS) & RC_PALETTE, 0);
}

// A painter that kept the font it found selected, which another painter of the same
// device then replaced and deleted, selects it back at its end: nothing is selected
// and the font in the device stays (the deleted object is never reached).
TEST_F(GdiTest, AHandleOfADeletedObjectSelectsNothing)
{
    LOGFONT lf {};
    lf.lfHeight = -12;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "DejaVu Sans");
    HFONT first = CreateFontIndirect(lf);
    HGDIOBJ saved = SelectObject(dc_, first);
    HFONT second = CreateFontIndirect(lf);
    EXPECT_EQ(SelectObject(dc_, second), first);
    EXPECT_TRUE(DeleteObject(first));
    EXPECT_EQ(SelectObject(dc_, first), nullptr) << "a deleted font selects nothing";
    EXPECT_EQ(SelectObject(dc_, saved), second) << "the device kept the live font";
    EXPECT_TRUE(DeleteObject(second));
}

TEST_F(GdiTest, RectangleCoversItsPixelsByThePenRule)
{
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    HGDIOBJ oldBrush = SelectObject(dc_, blue);
    // With the black pen: the frame on [2, 8) x [2, 8), the brush inside.
    Rectangle(dc_, 2, 2, 8, 8);
    EXPECT_EQ(At(2, 2), 0u);
    EXPECT_EQ(At(7, 7), 0u);
    EXPECT_EQ(At(8, 8), 0xFFFFFFu);
    EXPECT_EQ(At(4, 4), RGB(0, 0, 255));
    // Without a pen the last row and column stay empty.
    HGDIOBJ oldPen = SelectObject(dc_, GetStockObject(NULL_PEN));
    Rectangle(dc_, 10, 10, 14, 14);
    EXPECT_EQ(At(10, 10), RGB(0, 0, 255));
    EXPECT_EQ(At(12, 12), RGB(0, 0, 255));
    EXPECT_EQ(At(13, 13), 0xFFFFFFu);
    EXPECT_EQ(At(13, 10), 0xFFFFFFu);
    SelectObject(dc_, oldPen);
    SelectObject(dc_, oldBrush);
    DeleteObject(blue);
}

// Shapes reaching far past the surface build only the rows that are drawn: the old
// walk built billions of rows (and overflowed their count) for these.
TEST_F(GdiTest, FarShapesCostWhatTheSurfaceShows)
{
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    HGDIOBJ oldBrush = SelectObject(dc_, blue);
    HGDIOBJ oldPen = SelectObject(dc_, GetStockObject(NULL_PEN));
    const int32_t far = 2000000000;
    EXPECT_TRUE(Ellipse(dc_, -far, -far, far, far));
    for (auto [x, y] : { std::pair { 0, 0 }, std::pair { 15, 15 }, std::pair { 8, 3 } })
        EXPECT_EQ(At(x, y), RGB(0, 0, 255)) << x << "," << y;

    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(dc_, red);
    // A round rectangle whose top edge is far above: the surface shows its straight middle.
    EXPECT_TRUE(RoundRect(dc_, 4, -far, 12, 12, 4, 4));
    EXPECT_EQ(At(4, 0), RGB(255, 0, 0));
    EXPECT_EQ(At(3, 0), RGB(0, 0, 255));
    // A triangle with a vertex far below: its rows on the surface are filled, the rest dropped.
    const POINT triangle[] = { { 0, 0 }, { 15, 0 }, { 8, far } };
    SelectObject(dc_, blue);
    EXPECT_TRUE(Polygon(dc_, triangle, 3));
    EXPECT_EQ(At(8, 8), RGB(0, 0, 255));
    SelectObject(dc_, oldPen);
    SelectObject(dc_, oldBrush);
    DeleteObject(red);
    DeleteObject(blue);
}

TEST_F(GdiTest, RasterOperationsAndMonochromePatterns)
{
    struct Case {
        int32_t rop;
        COLORREF pen, dest, expected;
    } cases[] = {
        { R2_COPYPEN, 0x123456, 0xFFFFFF, 0x123456 },
        { R2_MASKPEN, 0x00FF0F, 0x0F0FFF, 0x000F0F },
        { R2_NOTXORPEN, 0x00FF00, 0xFFFF00, 0x00FFFF },
        { R2_XORPEN, 0x00FF00, 0xFFFF00, 0xFF0000 },
        { R2_NOT, 0, 0x102030, 0xEFDFCF },
        { R2_NOP, 0, 0x102030, 0x102030 },
    };
    HGDIOBJ oldPen = SelectObject(dc_, GetStockObject(NULL_PEN));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rop);
        SetPixel(dc_, 1, 1, c.dest);
        HBRUSH b = CreateSolidBrush(c.pen);
        HGDIOBJ old = SelectObject(dc_, b);
        SetROP2(dc_, c.rop);
        Rectangle(dc_, 1, 1, 3, 3);
        EXPECT_EQ(At(1, 1), c.expected);
        SelectObject(dc_, old);
        DeleteObject(b);
    }
    SetROP2(dc_, R2_COPYPEN);
    // 0 bits take the text colour, 1 bits the back colour, from the device's (0, 0).
    const uint8_t rows[8] = { 0x80, 0, 0, 0, 0, 0, 0, 0 };
    HBRUSH pattern = CreatePatternBrush8(rows);
    SetTextColor(dc_, RGB(255, 0, 0));
    SetBkColor(dc_, RGB(0, 255, 0));
    RECT r { 0, 0, 16, 16 };
    FillRect(dc_, &r, pattern);
    EXPECT_EQ(At(0, 0), RGB(0, 255, 0));
    EXPECT_EQ(At(8, 8), RGB(0, 255, 0));
    EXPECT_EQ(At(1, 0), RGB(255, 0, 0));
    DeleteObject(pattern);
    SelectObject(dc_, oldPen);
}

TEST_F(GdiTest, TheClipIsOurOwnRegionAndCanGrowAgain)
{
    HRGN probe = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetClipRgn(dc_, probe), 0);
    HRGN left = CreateRectRgn(0, 0, 8, 16);
    SelectClipRgn(dc_, left);
    IntersectClipRect(dc_, 0, 0, 16, 8);
    EXPECT_EQ(GetClipRgn(dc_, probe), 1);
    RECT box;
    GetRgnBox(probe, &box);
    EXPECT_EQ(box.right, 8);
    EXPECT_EQ(box.bottom, 8);
    RECT all { 0, 0, 16, 16 };
    InvertRect(dc_, &all);
    SelectClipRgn(dc_, nullptr);
    EXPECT_EQ(At(7, 7), 0u);
    EXPECT_EQ(At(8, 7), 0xFFFFFFu);
    EXPECT_EQ(At(7, 8), 0xFFFFFFu);
    // A wider clip after a narrower one takes effect (cairo's own clip only shrinks).
    HRGN right = CreateRectRgn(8, 0, 16, 16);
    SelectClipRgn(dc_, right);
    InvertRect(dc_, &all);
    EXPECT_EQ(At(7, 7), CLR_INVALID); // outside the clip
    RECT corner { 15, 15, 16, 16 };
    EXPECT_TRUE(RectVisible(dc_, &corner));
    RECT leftCorner { 0, 15, 1, 16 };
    EXPECT_FALSE(RectVisible(dc_, &leftCorner));
    SelectClipRgn(dc_, nullptr);
    EXPECT_EQ(At(12, 12), 0u);
    EXPECT_EQ(At(12, 4), 0u);
    EXPECT_EQ(At(7, 7), 0u);
    for (HRGN h : { probe, left, right })
        DeleteObject(h);
}

TEST_F(GdiTest, RegionDataOfARegionObject)
{
    HRGN oval = CreateEllipticRgn(0, 0, 10, 6);
    uint32_t size = GetRegionData(oval, 0, nullptr);
    std::vector<uint8_t> data(size);
    EXPECT_EQ(GetRegionData(oval, size, data.data()), size);
    HRGN back = ExtCreateRegion(nullptr, size, data.data());
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(EqualRgn(oval, back));
    EXPECT_EQ(ExtCreateRegion(nullptr, size - 1, data.data()), nullptr);
    DeleteObject(oval);
    DeleteObject(back);
}

} // namespace

namespace {

// Transfers and text stay inside the device's clip; the brush takes part in the
// ternary operations that name it.
TEST_F(GdiTest, TransfersAndTextObeyTheClip)
{
    cairo_surface_t* black = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
    HDC source = CreateSurfaceDC(black);
    cairo_surface_destroy(black);
    RECT all { 0, 0, 16, 16 };
    FillRect(source, &all, GetStockObject(BLACK_BRUSH));

    HRGN clip = CreateRectRgn(0, 0, 8, 16);
    SelectClipRgn(dc_, clip);
    DeleteObject(clip);
    EXPECT_TRUE(BitBlt(dc_, 0, 0, 16, 4, source, 0, 0, SRCCOPY));
    EXPECT_TRUE(StretchBlt(dc_, 0, 4, 16, 4, source, 0, 0, 2, 2, SRCCOPY));
    EXPECT_TRUE(TransparentBlt(dc_, 0, 8, 16, 2, source, 0, 0, 16, 2, 0xFFFFFF));
    BLENDFUNCTION half;
    half.SourceConstantAlpha = 128;
    EXPECT_TRUE(AlphaBlend(dc_, 0, 10, 16, 2, source, 0, 0, 16, 2, half));
    for (int y : { 0, 5, 8, 10 }) {
        EXPECT_EQ(At(7, y), y == 10 ? RGB(127, 127, 127) : 0u) << y;
        EXPECT_EQ(At(8, y), CLR_INVALID) << "outside the clip " << y;
    }
    SelectClipRgn(dc_, nullptr);
    EXPECT_EQ(At(8, 0), 0xFFFFFFu);

    // A pattern operation: PATINVERT xors the brush into the destination.
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(dc_, red);
    EXPECT_TRUE(BitBlt(dc_, 12, 12, 2, 2, nullptr, 0, 0, PATINVERT));
    EXPECT_EQ(At(12, 12), RGB(0, 255, 255));
    // Without a source an operation that reads one does nothing.
    EXPECT_FALSE(BitBlt(dc_, 12, 12, 2, 2, nullptr, 0, 0, SRCCOPY));
    SelectObject(dc_, old);
    DeleteObject(red);

    // Text drawn across the clip's edge inks only inside it.
    LOGFONT lf;
    lf.lfHeight = -14;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "DejaVu Sans Mono");
    HFONT font = CreateFontIndirect(lf);
    HGDIOBJ previousFont = SelectObject(dc_, font);
    FillRect(dc_, &all, GetStockObject(WHITE_BRUSH));
    HRGN left = CreateRectRgn(0, 0, 6, 16);
    SelectClipRgn(dc_, left);
    DeleteObject(left);
    SetBkMode(dc_, TRANSPARENT);
    EXPECT_TRUE(TextOutW(dc_, 0, 12, u"MMMM", 4));
    SelectClipRgn(dc_, nullptr);
    int inside = 0, outside = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            (x < 6 ? inside : outside) += At(x, y) != 0xFFFFFF;
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
    SelectObject(dc_, previousFont);
    EXPECT_TRUE(DeleteObject(font));
    DeleteDC(source);
}

TEST_F(GdiTest, ARunWiderThanAnySurfaceDrawsWhatShows)
{
    // 40,000 characters of about 8 pixels: far past the widest mask cairo makes.
    LOGFONT lf;
    lf.lfHeight = -14;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "DejaVu Sans Mono");
    HFONT font = CreateFontIndirect(lf);
    HGDIOBJ previousFont = SelectObject(dc_, font);
    SetBkMode(dc_, TRANSPARENT);
    const std::u16string run(40000, u'M');
    SIZE extent;
    ASSERT_TRUE(GetTextExtentPoint32W(dc_, run.data(), int32_t(run.size()), &extent));
    ASSERT_GT(extent.cx, 40000 * 6);
    const std::vector<int32_t> dx(run.size(), extent.cx / int32_t(run.size()));
    const int32_t dxWidth = dx[0] * int32_t(run.size());
    RECT all { 0, 0, 16, 16 };
    struct Case {
        const char* name;
        int32_t x;       // where the run starts
        bool withDx;
        int32_t inkFrom, inkTo; // the columns that must carry ink; none outside
    } cases[] = {
        { "starting on the surface", 0, false, 0, 16 },
        { "ending in its middle", 8 - extent.cx, false, 0, 8 },
        { "ending in its middle, each advance given", 8 - dxWidth, true, 0, 8 },
        { "wholly to the left", -extent.cx - 40, false, 16, 16 },
    };
    for (const Case& c : cases) {
        FillRect(dc_, &all, GetStockObject(WHITE_BRUSH));
        if (c.withDx)
            EXPECT_TRUE(ExtTextOutW(dc_, c.x, 0, 0, nullptr, run.data(), int32_t(run.size()), dx.data())) << c.name;
        else
            EXPECT_TRUE(TextOutW(dc_, c.x, 0, run.data(), int32_t(run.size()))) << c.name; // its top at 0
        for (int x = 0; x < 16; ++x) {
            int ink = 0;
            for (int y = 0; y < 16; ++y)
                ink += At(x, y) != 0xFFFFFF;
            if (x < c.inkFrom || x >= c.inkTo) {
                EXPECT_EQ(0, ink) << c.name << " column " << x;
            }
        }
        int inked = 0;
        for (int x = c.inkFrom; x < c.inkTo; ++x)
            for (int y = 0; y < 16; ++y)
                inked += At(x, y) != 0xFFFFFF;
        if (c.inkFrom < c.inkTo) {
            EXPECT_GT(inked, (c.inkTo - c.inkFrom) * 2) << c.name;
        }
    }
    SelectObject(dc_, previousFont);
    EXPECT_TRUE(DeleteObject(font));
}

} // namespace
