// Shapes, lines, transfers and blending, read back as pixels of a real surface.
#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/VLookHandler.h"
#include "framework/graphics/VPainter.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// A white device of w x h pixels.
struct Surface {
    // Two ways to a device. The mono one lets the device make its surface and skips the white
    // fill; the colour one wraps a cairo image. Either way this object keeps no reference of its
    // own, so surface may be read only while dc lives.
    explicit Surface(int w = 16, int h = 16, bool mono = false)
    {
        if (mono) {
            dc = gdi::CreateMonoDC(w, h);
            surface = gdi::GetDCSurface(dc);
            return;
        }
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        dc = gdi::CreateSurfaceDC(surface);
        cairo_surface_destroy(surface);
        gdi::RECT all { 0, 0, w, h };
        // A new cairo image starts with all its bytes zero, not white, and Ink counts whatever is
        // not 0xFFFFFF, so the device is filled before any drawing.
        gdi::FillRect(dc, &all, gdi::GetStockObject(gdi::WHITE_BRUSH));
    }
    ~Surface() { gdi::DeleteDC(dc); }
    uint32_t At(int x, int y) const { return gdi::GetPixel(dc, x, y); }
    // One line per row: '#' where the pixel is not white.
    std::string Ink() const
    {
        // Each row takes w + 1 characters because of the line break, so on the default surface
        // pixel (x, y) is character y * 17 + x. Tests index and cut the string by that rule.
        std::string out;
        int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                out += At(x, y) == 0xFFFFFF ? '.' : '#';
            out += '\n';
        }
        return out;
    }
    cairo_surface_t* surface = nullptr;
    gdi::HDC dc = nullptr;
};

// Builds the picture Ink should give for a w x h block in the top left corner of a size x size
// surface. Box(0, 0) is a blank page, whose first n * 17 characters serve as n empty rows.
std::string Box(int w, int h, int size = 16)
{
    std::string out;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x)
            out += x < w && y < h ? '#' : '.';
        out += '\n';
    }
    return out;
}

// Creates the memory manager and the look handlers when they are absent and takes down only what
// it created. The flags are read before the create calls, which would otherwise hide who made
// what; teardown goes in reverse order.
class Drawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        madeMemory_ = gMemoryMgr == nullptr;
        CreateMemoryMgr();
        madeLooks_ = !LookHandlersAreMade();
        InitLookHandlers();
    }
    void TearDown() override
    {
        if (madeLooks_)
            ReleaseLookHandlers();
        if (madeMemory_)
            DestroyMemoryMgr();
    }
    // Solid black ink on a white background for fills and lines alike, so that a pixel is either 0
    // or 0xFFFFFF and comparisons need no tolerance.
    static void Solid(VPainter& p)
    {
        p.SetFillPattern(6);
        p.SetLinePattern(6);
        p.SetFillRGB(0, 0, 0);
        p.SetLineRGB(0, 0, 0);
        p.SetBackRGB(255, 255, 255);
    }
    bool madeLooks_ = false, madeMemory_ = false;
};

TEST_F(Drawing, PaintAndFrameCoverTheSamePixels)
{
    Surface paint, frame;
    {
        VPainter p(paint.dc, true);
        Solid(p);
        p.PaintRect(0, 0, 10, 10);
    }
    {
        VPainter p(frame.dc, true);
        Solid(p);
        p.FrameRect(0, 0, 10, 10);
    }
    EXPECT_EQ(paint.Ink(), Box(10, 10));
    // The frame is the outline of the very same square.
    std::string inner = frame.Ink();
    EXPECT_EQ(inner[0], '#');
    EXPECT_EQ(inner[9], '#');
    EXPECT_EQ(inner[10], '.');
    EXPECT_EQ(frame.At(9, 9), 0u);
    EXPECT_EQ(frame.At(10, 9), 0xFFFFFFu);
    EXPECT_EQ(frame.At(9, 10), 0xFFFFFFu);
    EXPECT_EQ(frame.At(5, 5), 0xFFFFFFu);
}

TEST_F(Drawing, ShapesUnderZoomAndOrigin)
{
    // Erase under zoom 2 maps all four edges: 1..3 becomes 2..8 (bottom trunc(8 + 1)).
    Surface s;
    {
        VPainter p(s.dc, true);
        Solid(p);
        p.SetFillRGB(0, 0, 0);
        p.PaintRect(0, 0, 16, 16);
        p.SetZoom(2, 2);
        p.EraseRect(1, 1, 3, 3);
    }
    EXPECT_EQ(s.At(1, 1), 0u);
    EXPECT_EQ(s.At(2, 2), 0xFFFFFFu);
    EXPECT_EQ(s.At(7, 7), 0xFFFFFFu);
    EXPECT_EQ(s.At(8, 8), 0u);

    // A polygon of two points draws nothing; FrameRegion does nothing while zoomed.
    Surface t;
    {
        VPainter p(t.dc, true);
        Solid(p);
        VPolygon two;
        two.AddPoint(1, 1);
        two.AddPoint(10, 10);
        p.PaintPolygon(two);
        p.FramePolygon(two);
        VRegion region(2, 2, 6, 6);
        p.SetZoom(2, 2);
        p.FrameRegion(region);
        p.SetZoom(1, 1);
    }
    EXPECT_EQ(t.Ink(), Box(0, 0));

    // Unzoomed the same region is framed, moved by the origin.
    Surface u;
    {
        VPainter p(u.dc, true);
        Solid(p);
        VRegion region(0, 0, 4, 4);
        p.PushOrigin(3, 3);
        p.FrameRegion(region);
        EXPECT_EQ(region.GetX(), 0) << "the region is moved back";
    }
    EXPECT_EQ(u.At(3, 3), 0u);
    EXPECT_EQ(u.At(6, 6), 0u);
    EXPECT_EQ(u.At(4, 4), 0xFFFFFFu);
    EXPECT_EQ(u.At(2, 2), 0xFFFFFFu);

    // A triangle fills inside its points; an oval stays inside its box.
    Surface v;
    {
        VPainter p(v.dc, true);
        Solid(p);
        VPolygon tri;
        tri.AddPoint(0, 0);
        tri.AddPoint(12, 0);
        tri.AddPoint(0, 12);
        p.PaintPolygon(tri);
        p.PaintOval(4, 4, 12, 12);
    }
    // The triangle's long side runs along x + y = 12, so (2, 2) is inside and (13, 1) outside.
    // (10, 10) is beyond that side and black only through the oval, and (15, 15) is the box corner
    // that the oval's curve misses.
    EXPECT_EQ(v.At(2, 2), 0u);
    EXPECT_EQ(v.At(13, 1), 0xFFFFFFu);
    EXPECT_EQ(v.At(10, 10), 0u);
    EXPECT_EQ(v.At(15, 15), 0xFFFFFFu);
}

// A painted or erased oval inks exactly the pixels of its region, whatever the parity
// of its sizes.
TEST_F(Drawing, AnOvalPaintedOrErasedInksItsRegion)
{
    struct Case {
        int x, y, w, h;
    };
    const Case cases[] = { { 2, 3, 11, 9 }, { 1, 1, 12, 10 }, { 3, 2, 7, 12 }, { 0, 4, 16, 5 }, { 5, 5, 2, 3 } };
    for (bool erase : { false, true }) {
        for (const Case& c : cases) {
            Surface s;
            if (erase) {
                gdi::RECT all { 0, 0, 16, 16 };
                gdi::FillRect(s.dc, &all, gdi::GetStockObject(gdi::BLACK_BRUSH));
            }
            {
                VPainter p(s.dc, true);
                Solid(p);
                if (erase)
                    p.EraseOval(VOval(c.x, c.y, c.w, c.h));
                else
                    p.PaintOval(c.x, c.y, c.w, c.h);
            }
            // The region built from the same oval is the reference. The test therefore ties
            // drawing to VRegion's idea of an oval, and a change to either has to be made in both.
            const VRegion region(VOval(c.x, c.y, c.w, c.h));
            std::string drawn, expected;
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) {
                    // Ink means not white when painting on white, and white when erasing from
                    // black, so one comparison serves both: (white) == false marks the painted
                    // pixels, (white) == true the erased ones.
                    drawn += (s.At(x, y) == 0xFFFFFFu) == erase ? '#' : '.';
                    expected += region.ContainsPoint(VPoint(x, y)) ? '#' : '.';
                }
                drawn += '\n';
                expected += '\n';
            }
            EXPECT_EQ(expected, drawn) << (erase ? "erased " : "painted ") << c.w << "x" << c.h << " at " << c.x
                                       << "," << c.y;
        }
    }
}

TEST_F(Drawing, LinesKeepOrLeaveTheirEndPixel)
{
    // lastInked is the last black column of a line from 0 to 10: a width of 1.0 leaves out the end
    // pixel, 1.5 includes it, and yet row 1 stays white for both.
    struct Case {
        double width;
        int lastInked;
    } cases[] = { { 1.0, 9 }, { 1.5, 10 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Surface s;
        {
            VPainter p(s.dc, true);
            Solid(p);
            p.SetLineSize(c.width);
            p.DrawLine(0, 0, 10, 0);
        }
        EXPECT_EQ(s.At(0, 0), 0u);
        EXPECT_EQ(s.At(c.lastInked, 0), 0u);
        EXPECT_EQ(s.At(c.lastInked + 1, 0), 0xFFFFFFu);
        EXPECT_EQ(s.At(5, 1), 0xFFFFFFu);
    }

    // Far beyond the surface, and a pen far wider than it: what shows is drawn, at once.
    Surface far;
    {
        VPainter p(far.dc, true);
        Solid(p);
        // The length, 4,000,000,000, does not fit a signed 32-bit integer, so working out the span
        // in int32_t would overflow.
        p.DrawLine(-2000000000, 5, 2000000000, 5);
    }
    EXPECT_EQ(far.Ink(), Box(0, 0).substr(0, 5 * 17) + std::string(16, '#') + "\n" + Box(0, 0).substr(0, 10 * 17));
    Surface wide;
    {
        VPainter p(wide.dc, true);
        Solid(p);
        p.SetLineSize(1e9);
        p.DrawLine(0, 8, 15, 8);
    }
    EXPECT_EQ(wide.Ink(), Box(16, 16));

    // Two steps, then the ending pair.
    Surface poly;
    {
        VPainter p(poly.dc, true);
        Solid(p);
        // After the start point come offsets: (5, 0), then (0, 5), and (0, 0) ends the list. The
        // first step inks x 0 to 4, the second y 0 to 4 at x = 5, which makes six pixels in the
        // top row and leaves (5, 5) white.
        p.DrawPolyLineRelative(0, 0, 5, 0, 0, 5, 0, 0);
    }
    // The second step starts on the first one's left-out end pixel.
    EXPECT_EQ(poly.Ink(), "######..........\n"
                          ".....#..........\n"
                          ".....#..........\n"
                          ".....#..........\n"
                          ".....#..........\n"
                          + Box(0, 11).substr(0, 11 * 17));
}

// Source columns black, white; destination rows black, white: every pair once.
TEST_F(Drawing, TransferModesFollowTheirTruthTables)
{
    // f gives the result bit for a source bit s and a destination bit d. In mode 3, for example, s
    // && !d holds only for white over black, so of the four pixels only (1, 0) ends up white.
    struct Case {
        int32_t mode;
        bool (*f)(bool s, bool d);
    } cases[] = {
        { 0, [](bool s, bool) { return s; } },
        { 1, [](bool s, bool d) { return s || d; } },
        { 2, [](bool s, bool d) { return s != d; } },
        { 3, [](bool s, bool d) { return s && !d; } },
        { 4, [](bool s, bool) { return !s; } },
        { 5, [](bool s, bool d) { return !s || d; } },
        { 7, [](bool s, bool d) { return !(s || d); } },
        { 9, [](bool s, bool d) { return s && d; } },
        // Any other mode is a raster-operation code: 6 has operation index 0 (black).
        { 6, [](bool, bool) { return false; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Surface src(2, 2), dst(2, 2);
        gdi::SetPixel(src.dc, 0, 0, 0);
        gdi::SetPixel(src.dc, 0, 1, 0);
        gdi::SetPixel(dst.dc, 0, 0, 0);
        gdi::SetPixel(dst.dc, 1, 0, 0);
        {
            VPainter from(src.dc, true), to(dst.dc, true);
            to.CopyBits(from, VRect(0, 0, 2, 2), VRect(0, 0, 2, 2), c.mode);
        }
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                bool s = x == 1, d = y == 1; // white is the one bit
                EXPECT_EQ(dst.At(x, y), c.f(s, d) ? 0xFFFFFFu : 0u) << "S " << s << " D " << d;
            }
    }
}

TEST_F(Drawing, TransfersStretchBlendAndKeyOutWhite)
{
    // A monochrome source takes the source painter's bits colours.
    Surface mono(2, 1, true), dst(4, 2);
    gdi::SetPixel(mono.dc, 0, 0, 0);
    {
        VPainter from(mono.dc, true), to(dst.dc, true);
        // The black source pixel comes out in the fore colour, red, and the untouched one in the
        // back colour, green. Stretched to four, columns 0 and 1 read source pixel 0 and columns 2
        // and 3 read pixel 1, with no mixed colour between.
        from.SetBitsForeRGB(255, 0, 0);
        from.SetBitsBackRGB(0, 255, 0);
        to.CopyBits(from, VRect(0, 0, 2, 1), VRect(0, 0, 2, 1), 0);
        // Twice the size: nearest neighbour.
        to.CopyBits(from, VRect(0, 0, 2, 1), VRect(0, 1, 4, 1), 0);
    }
    EXPECT_EQ(dst.At(0, 0), gdi::RGB(255, 0, 0));
    EXPECT_EQ(dst.At(1, 0), gdi::RGB(0, 255, 0));
    EXPECT_EQ(dst.At(1, 1), gdi::RGB(255, 0, 0));
    EXPECT_EQ(dst.At(2, 1), gdi::RGB(0, 255, 0));
    EXPECT_EQ(dst.At(3, 1), gdi::RGB(0, 255, 0));

    // White is transparent.
    Surface key(2, 1), under(2, 1);
    gdi::SetPixel(key.dc, 0, 0, gdi::RGB(0, 0, 255));
    gdi::SetPixel(under.dc, 1, 0, gdi::RGB(9, 9, 9));
    {
        VPainter p(under.dc, true);
        p.TransparentCopy(under.dc, VRect(0, 0, 2, 1), key.dc, 0, 0);
    }
    EXPECT_EQ(under.At(0, 0), gdi::RGB(0, 0, 255));
    EXPECT_EQ(under.At(1, 0), gdi::RGB(9, 9, 9));

    // Half-translucent black over white, and red over blue at alpha 255 and 0.
    Surface glass(4, 4);
    {
        VPainter p(glass.dc, true);
        // With alpha 128 the white keeps (255 - 128) / 255 of its 255, which is 127 in each
        // channel.
        p.PaintTranslucentRect(0, 0, 2, 2, 128, 10);
    }
    EXPECT_EQ(glass.At(0, 0), gdi::RGB(127, 127, 127));
    EXPECT_EQ(glass.At(1, 1), gdi::RGB(127, 127, 127));
    EXPECT_EQ(glass.At(2, 2), 0xFFFFFFu);
    // Colours hold red in the low byte. The first argument is weighted by alpha and the second by
    // the rest: at 51, black over white gives 255 * 204 / 255 = 204, or 0xCC. With the last
    // argument true the alpha of 10 is disregarded and the first colour returns whole.
    EXPECT_EQ(BlendColors(0x0000FF, 0xFF0000, 255, false), 0x0000FFu);
    EXPECT_EQ(BlendColors(0x0000FF, 0xFF0000, 0, false), 0xFF0000u);
    EXPECT_EQ(BlendColors(0x123456, 0xFFFFFF, 10, true), 0x123456u);
    EXPECT_EQ(BlendColors(0x000000, 0xFFFFFF, 51, false), 0xCCCCCCu);
}

TEST_F(Drawing, PixelsFloodAndInvert)
{
    Surface s;
    {
        VPainter p(s.dc, true);
        Solid(p);
        p.FrameRect(2, 2, 8, 8);
        p.SetFillRGB(0, 0, 255);
        // The blue brush is made the device's current one just around the call. The fill spreads
        // through the frame's inside, pixels 3 to 8, and the black border at 2 and 9 holds it.
        p.SelectFillBrush(false);
        p.FloodFill(5, 5);
        p.RestoreFillBrush(false);
        p.SetPixel(0, 0, gdi::RGB(1, 2, 3));
        EXPECT_EQ(p.GetPixel(0, 0), gdi::RGB(1, 2, 3));
        p.InvertRect(12, 12, 2, 2);
        p.InvertRect(12, 12, 1, 1);
    }
    EXPECT_EQ(s.At(5, 5), gdi::RGB(0, 0, 255));
    EXPECT_EQ(s.At(3, 3), gdi::RGB(0, 0, 255));
    EXPECT_EQ(s.At(2, 2), 0u) << "the frame stops the fill";
    EXPECT_EQ(s.At(11, 11), 0xFFFFFFu);
    EXPECT_EQ(s.At(12, 12), 0xFFFFFFu) << "inverted twice";
    EXPECT_EQ(s.At(13, 13), 0u);
}

TEST_F(Drawing, ThemeElementsFillWithTheLookColours)
{
    Surface s(32, 32);
    {
        VPainter p(s.dc, true);
        p.SetLook(2);
        p.DrawThemeElement(0, 0, 0, 0, 10, 10, nullptr, nullptr);
        // An element no look knows: white, framed in colour 10.
        p.DrawThemeElement(999, 0, 12, 12, 10, 10, nullptr, nullptr);
    }
    // The expected colour is read from the handler, so the test still holds if the look's colours
    // change. Element 0 must have it at its last corner too: a plain fill without a border.
    VLookHandler* win = GetLookHandler(2);
    EXPECT_EQ(s.At(5, 5), uint32_t(win->GetColor(17)));
    EXPECT_EQ(s.At(9, 9), uint32_t(win->GetColor(17)));
    EXPECT_EQ(s.At(12, 12), 0u);
    EXPECT_EQ(s.At(21, 21), 0u);
    EXPECT_EQ(s.At(16, 16), 0xFFFFFFu);
}

} // namespace
