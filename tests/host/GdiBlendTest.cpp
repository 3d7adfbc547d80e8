// Blending a premultiplied source (AC_SRC_ALPHA) under a constant alpha, and the
// device's technology.
#include "host/Gdi.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace gdi;

struct Surface {
    Surface(int w, int h) : s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), dc(CreateSurfaceDC(s)) { }
    ~Surface()
    {
        DeleteDC(dc);
        cairo_surface_destroy(s);
    }
    void Put(int x, int y, uint32_t argb)
    {
        cairo_surface_flush(s);
        std::memcpy(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + 4 * x, &argb, 4);
        cairo_surface_mark_dirty(s);
    }
    cairo_surface_t* s;
    HDC dc;
};

TEST(GdiBlend, APremultipliedSourceKeepsWhatItsAlphaLeaves)
{
    // d = s c / 255 + d (255 - a c / 255) / 255, each term truncated.
    struct Case {
        uint32_t source; // premultiplied 0xAARRGGBB
        uint8_t constant;
        COLORREF dest, out;
    } const cases[] = {
        { 0xFFCC3300, 255, RGB(0, 0, 255), RGB(0xCC, 0x33, 0) },
        { 0x00000000, 255, RGB(0, 0, 255), RGB(0, 0, 255) },
        { 0x7F651900, 255, RGB(0, 160, 0), RGB(101, 25 + 80, 0) },
        // c 128 of an opaque white over black: 255 x 128 / 255 = 128.
        { 0xFFFFFFFF, 128, RGB(0, 0, 0), RGB(128, 128, 128) },
        // c 128 of alpha 127 over white: a c / 255 = 63; 101 x 128 / 255 = 50, + 255 x 192 / 255 = 192.
        { 0x7F650000, 128, RGB(255, 255, 255), RGB(50 + 192, 192, 192) },
    };
    for (const Case& c : cases) {
        Surface src(1, 1), dst(1, 1);
        src.Put(0, 0, c.source);
        SetPixel(dst.dc, 0, 0, c.dest);
        BLENDFUNCTION blend;
        blend.SourceConstantAlpha = c.constant;
        blend.AlphaFormat = AC_SRC_ALPHA;
        ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 1, 1, blend));
        EXPECT_EQ(GetPixel(dst.dc, 0, 0), c.out) << std::hex << c.source << " " << int(c.constant);
    }
}

TEST(GdiBlend, ImageDevicesAreRasterDisplays)
{
    Surface s(1, 1);
    EXPECT_EQ(GetDeviceCaps(s.dc, TECHNOLOGY), DT_RASDISPLAY);
    EXPECT_EQ(GetDeviceCaps(s.dc, RASTERCAPS) & RC_BITBLT, RC_BITBLT);
}

} // namespace
