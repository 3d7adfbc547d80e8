// Screen helpers for tests, over cairo's image surfaces.
#include "tests/support/ScreenSupport.h"

#include "host/Display.h"

#include <cairo.h>
#include <cstring>

namespace testsupport {

bool SaveSurfacePng(cairo_surface_t* surface, const std::filesystem::path& path)
{
    if (!surface)
        return false;
    cairo_surface_flush(surface);
    return cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

bool SaveScreenPng(const std::filesystem::path& path) { return SaveSurfacePng(HostDisplayScreenSurface(), path); }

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
    const unsigned char* row = cairo_image_surface_get_data(surface) + size_t(y) * size_t(cairo_image_surface_get_stride(surface));
    uint32_t pixel;
    std::memcpy(&pixel, row + size_t(x) * 4, sizeof pixel);
    return pixel;
}

} // namespace testsupport
