// Screen helpers for tests, over cairo's image surfaces.
#include "tests/support/ScreenSupport.h"

#include "host/Display.h"

#include <cairo.h>
#include <cstring>

namespace testsupport {

bool SaveSurfacePng(cairo_surface_t* surface, const std::filesystem::path& path)
{
    // A missing screen reaches this point as null from SaveScreenPng, and is turned into false
    // here.
    if (!surface)
        return false;
    cairo_surface_flush(surface);
    return cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

bool SaveScreenPng(const std::filesystem::path& path) { return SaveSurfacePng(HostDisplayScreenSurface(), path); }

cairo_surface_t* LoadPngArgb(const std::filesystem::path& path)
{
    cairo_surface_t* loaded = cairo_image_surface_create_from_png(path.c_str());
    // cairo answers a failed read with an error surface, not null, so the status decides; the
    // error surface is released like a real one.
    if (cairo_surface_status(loaded) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(loaded);
        return nullptr;
    }
    // The file reads back opaque; its pixels are compared as ARGB.
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(loaded),
        cairo_image_surface_get_height(loaded));
    // A PNG without alpha loads as RGB24, for which PixelAt would answer 0. Painting it onto the
    // new, fully transparent ARGB32 surface keeps its colours and makes its alpha 0xFF.
    cairo_t* cr = cairo_create(out);
    cairo_set_source_surface(cr, loaded, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(loaded);
    cairo_surface_flush(out);
    return out;
}

uint32_t PixelAt(cairo_surface_t* surface, int x, int y)
{
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
        return 0;
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0;
    cairo_surface_flush(surface);
    // Rows lie stride bytes apart, which may be more than width * 4. cairo stores ARGB32 as native
    // 32-bit words, so copying four bytes into a uint32_t gives 0xAARRGGBB on either byte order.
    const unsigned char* row = cairo_image_surface_get_data(surface) + size_t(y) * size_t(cairo_image_surface_get_stride(surface));
    uint32_t pixel;
    std::memcpy(&pixel, row + size_t(x) * 4, sizeof pixel);
    return pixel;
}

// Expects a non-null image surface, as the size comes from calls that answer 0 for other kinds.
cairo_surface_t* CopyOfSurface(cairo_surface_t* surface)
{
    cairo_surface_flush(surface);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(surface),
        cairo_image_surface_get_height(surface));
    cairo_t* cr = cairo_create(copy);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(copy);
    return copy;
}

PresentedScreens::PresentedScreens()
{
    // The hook keeps `this`, so the object must stay in place while it is installed. A present
    // without a screen adds nothing.
    HostDisplaySetPresentHook([this] {
        if (cairo_surface_t* screen = HostDisplayScreenSurface())
            fShown.push_back(CopyOfSurface(screen));
    });
}

PresentedScreens::~PresentedScreens()
{
    // Unhooked before the copies go, so that no later present pushes into a destroyed vector.
    HostDisplaySetPresentHook(nullptr);
    Clear();
}

void PresentedScreens::Clear()
{
    // The vector holds plain pointers, so emptying it alone would leak the copies. Pointers handed
    // out earlier by Shown, BeforeLast or Last are invalid afterwards.
    for (cairo_surface_t* s : fShown)
        cairo_surface_destroy(s);
    fShown.clear();
}

uint32_t ColorAt(cairo_surface_t* surface, int x, int y)
{
    const uint32_t argb = PixelAt(surface, x, y);
    // Swaps red and blue and drops alpha: 0xFF112233 gives 0x11 | 0x2200 | 0x330000 = 0x00332211.
    return (argb >> 16 & 0xFF) | (argb & 0xFF00) | (argb & 0xFF) << 16;
}

} // namespace testsupport
