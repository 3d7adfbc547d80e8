// Small helpers for tests that look at the pixels of a port.
#pragma once

#include "toolbox/Ports.h"

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace porttest {

// The pixel at (x, y) of a surface as 0xRRGGBB (opaque pixels only are drawn here).
inline uint32_t PixelAt(cairo_surface_t* surface, int x, int y)
{
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    uint32_t p;
    std::memcpy(&p, data + y * stride + x * 4, 4);
    return p & 0xFFFFFF;
}

// The pixel at local point (h, v) of a port.
inline uint32_t PortPixel(const TbPort& port, int h, int v)
{
    return PixelAt(port.surface, h - port.portRect.left, v - port.portRect.top);
}

// How many pixels of a rectangle (local coordinates) are not `color`.
inline int CountOther(const TbPort& port, const TbRect& r, uint32_t color)
{
    int n = 0;
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h)
            n += PortPixel(port, h, v) != color;
    return n;
}

inline bool SaveSurfacePng(cairo_surface_t* surface, const std::string& path)
{
    return cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// A port over a white surface of the given size, closed at the end of the scope; the
// previous current port comes back then.
class ScopedPort {
public:
    ScopedPort(int16_t width, int16_t height)
    {
        TbPortGetCurrent(&saved_);
        TbPortOpenSized(&port_, width, height);
    }
    ~ScopedPort()
    {
        TbPortClose(&port_);
        TbPortSetCurrent(saved_);
    }
    ScopedPort(const ScopedPort&) = delete;
    ScopedPort& operator=(const ScopedPort&) = delete;
    TbPort& port() { return port_; }
    uint32_t at(int h, int v) const { return PortPixel(port_, h, v); }

private:
    TbPort port_;
    TbPort* saved_ = nullptr;
};

} // namespace porttest
