/*
 * Captures drawing on an ordinary image-backed device and turns it into a self-describing byte
 * block that can be stretched into another device. A table keyed by device handle holds each
 * recording's frame and reference sizes from its creation until it is closed, which is the step
 * that drops the entry and deletes the device. Closing writes a header, one pixel record and an
 * end record; playing walks such records by their stored lengths. Writer and reader share the same
 * offsets, so a layout change has to be made in both.
 */
#include "host/Metafile.h"

#include <cairo.h>

#include <algorithm>

#include <cstring>
#include <map>

namespace gdi {

namespace {

constexpr uint32_t kHeaderType = 1, kEndType = 14, kPixelsType = 0x37510001;
constexpr uint32_t kHeaderSize = 88;

// The frame is in 0.01 mm, while width and height are pixels clamped to 1..0x7FFF, the same range
// PlayMetafile accepts.
struct Recording {
    RECT frame;
    int32_t width, height;
    int32_t refPixelsX, refPixelsY, refMmX, refMmY;
};

std::map<HDC, Recording>& Recordings()
{
    static std::map<HDC, Recording> recordings;
    return recordings;
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
// Copying through memcpy allows unaligned addresses, which matter because the caller's block and
// its record lengths need not be multiples of four.
uint32_t Get32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

HDC CreateMetafileDC(HDC reference, const RECT* frame, int32_t width, int32_t height)
{
    // The floor of 1 keeps the millimetre sizes usable as divisors below, even if the device
    // reports 0.
    const int32_t horzRes = std::max(1, reference ? GetDeviceCaps(reference, HORZRES) : 1024);
    const int32_t vertRes = std::max(1, reference ? GetDeviceCaps(reference, VERTRES) : 768);
    const int32_t horzMm = std::max(1, reference ? GetDeviceCaps(reference, HORZSIZE) : 271);
    const int32_t vertMm = std::max(1, reference ? GetDeviceCaps(reference, VERTSIZE) : 203);
    Recording r {};
    r.frame = frame != nullptr ? *frame : RECT { 0, 0, horzMm * 100, vertMm * 100 };
    r.refPixelsX = horzRes;
    r.refPixelsY = vertRes;
    r.refMmX = horzMm;
    r.refMmY = vertMm;
    // Frame units become pixels: with 1024 pixels over 271 mm, a frame 13550 wide gives 13550 *
    // 1024 / 27100 = 512. The product is formed in 64 bits so that large frames do not overflow.
    const int64_t w = int64_t(r.frame.right - r.frame.left) * horzRes / (int64_t(horzMm) * 100);
    const int64_t h = int64_t(r.frame.bottom - r.frame.top) * vertRes / (int64_t(vertMm) * 100);
    // A positive explicit size wins over the computed one. An empty or inverted frame computes to
    // 0 or less and ends up as 1 pixel.
    r.width = int32_t(std::max<int64_t>(1, std::min<int64_t>(width > 0 ? width : w, 0x7FFF)));
    r.height = int32_t(std::max<int64_t>(1, std::min<int64_t>(height > 0 ? height : h, 0x7FFF)));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, r.width, r.height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    // What is not drawn on plays as white.
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    HDC dc = CreateSurfaceDC(s);
    // Only the local reference is given up here; CloseMetafileDC still reads the surface through
    // the device.
    cairo_surface_destroy(s);
    if (dc != nullptr)
        Recordings()[dc] = r;
    return dc;
}

bool IsMetafileDC(HDC dc) { return Recordings().count(dc) != 0; }

std::vector<uint8_t> CloseMetafileDC(HDC dc)
{
    std::vector<uint8_t> b;
    auto it = Recordings().find(dc);
    if (it == Recordings().end())
        return b;
    // Copied first, because erasing the entry invalidates the iterator.
    const Recording r = it->second;
    Recordings().erase(it);
    cairo_surface_t* s = GetDCSurface(dc);
    const size_t pixelsSize = 16 + size_t(r.width) * size_t(r.height) * 4;
    // For a 2 x 1 picture this is 88 + (16 + 8) + 20 = 132 bytes. The zero fill supplies the
    // header fields that are not written below.
    b.assign(kHeaderSize + pixelsSize + 20, 0);
    Put32(b, 0, kHeaderType);
    Put32(b, 4, kHeaderSize);
    Put32(b, 8, 0);
    Put32(b, 12, 0);
    // The bounds are inclusive, hence the last pixel's index and not the size.
    Put32(b, 16, uint32_t(r.width - 1));
    Put32(b, 20, uint32_t(r.height - 1));
    Put32(b, 24, uint32_t(r.frame.left));
    Put32(b, 28, uint32_t(r.frame.top));
    Put32(b, 32, uint32_t(r.frame.right));
    Put32(b, 36, uint32_t(r.frame.bottom));
    std::memcpy(b.data() + 40, " EMF", 4);
    Put32(b, 44, 0x10000);
    Put32(b, 48, uint32_t(b.size()));
    Put32(b, 52, 3);
    Put32(b, 72, uint32_t(r.refPixelsX));
    Put32(b, 76, uint32_t(r.refPixelsY));
    Put32(b, 80, uint32_t(r.refMmX));
    Put32(b, 84, uint32_t(r.refMmY));
    size_t at = kHeaderSize;
    Put32(b, at, kPixelsType);
    Put32(b, at + 4, uint32_t(pixelsSize));
    Put32(b, at + 8, uint32_t(r.width));
    Put32(b, at + 12, uint32_t(r.height));
    at += 16;
    if (s != nullptr) {
        // Cairo requires a flush before its pixels are read directly, and its rows are stride
        // bytes apart, which may exceed width * 4.
        cairo_surface_flush(s);
        const uint8_t* pixels = cairo_image_surface_get_data(s);
        const int32_t stride = cairo_image_surface_get_stride(s);
        for (int32_t y = 0; y < r.height; ++y)
            for (int32_t x = 0; x < r.width; ++x) {
                const uint32_t argb = Get32(pixels + size_t(y) * size_t(stride) + size_t(x) * 4);
                Put32(b, at, argb & 0xFFFFFF);
                at += 4;
            }
    }
    // Placed by the computed size and not by the running offset, which does not advance when there
    // is no surface.
    Put32(b, kHeaderSize + pixelsSize, kEndType);
    Put32(b, kHeaderSize + pixelsSize + 4, 20);
    DeleteDC(dc);
    return b;
}

bool GetMetafileFrame(const uint8_t* bytes, size_t size, RECT* frame)
{
    if (bytes == nullptr || size < kHeaderSize || Get32(bytes) != kHeaderType || std::memcmp(bytes + 40, " EMF", 4) != 0)
        return false;
    // A null frame makes the call a plain header test, as PlayMetafile uses it.
    if (frame != nullptr)
        std::memcpy(frame, bytes + 24, 16);
    return true;
}

bool PlayMetafile(HDC dest, const uint8_t* bytes, size_t size, const RECT& rect)
{
    if (!GetMetafileFrame(bytes, size, nullptr))
        return false;
    size_t at = Get32(bytes + 4);
    while (at + 8 <= size) {
        const uint32_t type = Get32(bytes + at), length = Get32(bytes + at + 4);
        // The minimum of 8 guarantees that the walk advances, and comparing with the bytes left
        // avoids overflowing the offset.
        if (length < 8 || length > size - at)
            return false;
        if (type == kEndType)
            return true;
        if (type == kPixelsType && length >= 16) {
            const int32_t w = int32_t(Get32(bytes + at + 8)), h = int32_t(Get32(bytes + at + 12));
            // Sizes above the signed range turn negative and are refused. The area is computed in
            // 64 bits and must fit the record: 2 x 1 pixels need a length of at least 24.
            if (w <= 0 || h <= 0 || w > 0x7FFF || h > 0x7FFF || 16 + uint64_t(w) * uint64_t(h) * 4 > length)
                return false;
            cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
            if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
                cairo_surface_destroy(s);
                return false;
            }
            uint8_t* pixels = cairo_image_surface_get_data(s);
            const int32_t stride = cairo_image_surface_get_stride(s);
            const uint8_t* from = bytes + at + 16;
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    // The stored words carry no alpha, so each pixel is made opaque again.
                    const uint32_t v = Get32(from + (size_t(y) * size_t(w) + size_t(x)) * 4) | 0xFF000000u;
                    std::memcpy(pixels + size_t(y) * size_t(stride) + size_t(x) * 4, &v, 4);
                }
            // Tells cairo that the pixels were changed behind its back, before the surface is used
            // as a source.
            cairo_surface_mark_dirty(s);
            HDC source = CreateSurfaceDC(s);
            cairo_surface_destroy(s);
            if (source != nullptr) {
                StretchBlt(dest, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, source, 0, 0, w, h,
                    SRCCOPY);
                DeleteDC(source);
            }
        }
        at += length;
    }
    return true;
}

} // namespace gdi
