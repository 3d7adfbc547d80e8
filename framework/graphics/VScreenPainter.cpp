/*
 * Redirects a frame's drawing into a memory bitmap and copies the result to the window in one
 * step. BeginOffscreen makes the bitmap, shuts the window's clip and moves the origin so that the
 * frame's corner falls on the bitmap's (0, 0). The flushes turn their area into bitmap coordinates
 * and hand it to Transfer, which puts the saved clip back on the window for the copy. Release
 * drops the bitmap and undoes the origin; a mode 0 flush and EndOffscreen both end in it.
 */
#include "framework/graphics/VScreenPainter.h"

#include "framework/services/FrameServices.h"

#include <cairo.h>

VScreenPainter::~VScreenPainter()
{
    if (IsDrawingOffscreen())
        EndOffscreen();
}

void VScreenPainter::BeginOffscreen(VFrame* frame)
{
    ClearTextCarry();
    if (frame == nullptr || IsDrawingOffscreen() || GetWindowDC() == nullptr)
        return;
    int32_t x, y, w, h;
    FramePositionInWindow(*frame, &x, &y);
    FrameSize(*frame, &w, &h);
    if (w <= 0 || h <= 0)
        return;
    gdi::GdiFlush();
    cairo_surface_t* bitmap = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(bitmap) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(bitmap);
        return;
    }
    gdi::HDC mem = gdi::CreateSurfaceDC(bitmap);
    // The device holds its own reference to the surface, so the bitmap lives on until the device
    // is deleted.
    cairo_surface_destroy(bitmap);
    if (mem == nullptr)
        return;
    gdi::SetTextAlign(mem, gdi::TA_BASELINE | gdi::TA_UPDATECP);
    // Nothing reaches the window directly while offscreen.
    fSavedClip = gdi::CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn gives 1 only when a clip is set. A null fSavedClip then means no clip, and a copy
    // is limited only by its rectangle and region.
    if (gdi::GetClipRgn(GetWindowDC(), fSavedClip) != 1) {
        gdi::DeleteObject(fSavedClip);
        fSavedClip = nullptr;
    }
    if (fSavedClip != nullptr) {
        gdi::RECT box;
        gdi::GetRgnBox(fSavedClip, &box);
        gdi::ExcludeClipRect(GetWindowDC(), box.left, box.top, box.right, box.bottom);
    } else {
        gdi::ExcludeClipRect(GetWindowDC(), -32768, -32768, 32767, 32767);
    }
    fMemDC = mem;
    SetDrawingDC(mem);
    PushOrigin(-x, -y);
    fFrame = frame;
    fX = x;
    fY = y;
    fWidth = w;
    fHeight = h;
    SetOffscreenOrigin(x, y);
    MarkObjectsDirty();
    gdi::HRGN all = gdi::CreateRectRgn(0, 0, w, h);
    gdi::SelectClipRgn(mem, all);
    gdi::DeleteObject(all);
}

void VScreenPainter::Transfer(const gdi::RECT& source, const VRegion* region, int16_t mode)
{
    gdi::GdiFlush();
    gdi::HDC window = GetWindowDC();
    // The clip of the copy: the saved window clip, within the region when given.
    gdi::HRGN clip = nullptr;
    if (region != nullptr) {
        int32_t ox, oy;
        GetOrigin(&ox, &oy);
        int32_t dx = 0, dy = 0;
        FrameScrollOffset(*fFrame, &dx, &dy);
        VRegion moved(*region);
        // From drawing coordinates to the window's: the origin leads to the bitmap, fX and fY on
        // to the window, less the scroll offset. With ox 5, fX 40 and dx 10, a region at x 30
        // moves to 65.
        moved.SetPosition(region->x + ox + fX - dx, region->y + oy + fY - dy);
        clip = gdi::CreateRectRgn(0, 0, 0, 0);
        gdi::CombineRgn(clip, moved.GetHandle(), nullptr, gdi::RGN_COPY);
        if (fSavedClip != nullptr)
            gdi::CombineRgn(clip, clip, fSavedClip, gdi::RGN_AND);
    } else if (fSavedClip != nullptr) {
        clip = gdi::CreateRectRgn(0, 0, 0, 0);
        gdi::CombineRgn(clip, fSavedClip, nullptr, gdi::RGN_COPY);
    }
    gdi::SelectClipRgn(window, clip);

    cairo_surface_t* target = gdi::GetDCSurface(window);
    cairo_surface_t* bitmap = gdi::GetDCSurface(fMemDC);
    if (target != nullptr && bitmap != nullptr) {
        cairo_surface_flush(bitmap);
        cairo_surface_flush(target);
        cairo_t* cr = cairo_create(target);
        if (clip != nullptr) {
            if (const host::Region* r = gdi::RegionOf(clip))
                r->ForEachRect([&](int32_t l, int32_t t, int32_t rt, int32_t b) { cairo_rectangle(cr, l, t, rt - l, b - t); });
            // A clip without rectangles leaves the path empty, and clipping to that shuts
            // everything out, so nothing is copied.
            cairo_clip(cr);
        }
        cairo_rectangle(cr, fX + source.left, fY + source.top, source.right - source.left, source.bottom - source.top);
        cairo_clip(cr);
        // The bitmap's pixels replace the window's, alpha included, instead of blending with them.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, bitmap, fX, fY);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_mark_dirty(target);
    }
    if (clip != nullptr)
        gdi::DeleteObject(clip);

    if (mode == 0) {
        if (fSavedClip != nullptr)
            gdi::DeleteObject(fSavedClip);
        fSavedClip = nullptr;
        Release();
    }
}

void VScreenPainter::Release()
{
    // Stock objects replace the current brush and pen, so neither is still selected when the
    // device is deleted.
    gdi::SelectObject(fMemDC, gdi::GetStockObject(gdi::WHITE_BRUSH));
    gdi::SelectObject(fMemDC, gdi::GetStockObject(gdi::BLACK_PEN));
    // Back to the window first: the painter's font leaves the bitmap's device.
    SetDrawingDC(GetWindowDC());
    gdi::DeleteDC(fMemDC);
    fMemDC = nullptr;
    fFrame = nullptr;
    SetOffscreenOrigin(0, 0);
    MarkObjectsDirty();
    PopOrigin();
}

void VScreenPainter::Flush(int16_t mode)
{
    ClearTextCarry();
    if (!IsDrawingOffscreen() || fMemDC == nullptr)
        return;
    Transfer(gdi::RECT { 0, 0, fWidth, fHeight }, nullptr, mode);
}

void VScreenPainter::FlushArea(int32_t x, int32_t y, int32_t width, int32_t height, const VRegion* region,
                               int16_t mode)
{
    ClearTextCarry();
    if (!IsDrawingOffscreen() || fMemDC == nullptr)
        return;
    int32_t ox, oy, dx = 0, dy = 0;
    GetOrigin(&ox, &oy);
    FrameScrollOffset(*fFrame, &dx, &dy);
    // Bitmap coordinates, not the window's: Transfer adds fX and fY itself.
    const int32_t sx = ox + x - dx, sy = oy + y - dy;
    Transfer(gdi::RECT { sx, sy, sx + width, sy + height }, region, mode);
}

void VScreenPainter::FlushRect(const VRect& rect, int16_t mode)
{
    FlushArea(rect.x, rect.y, rect.width, rect.height, nullptr, mode);
}

void VScreenPainter::FlushRegion(const VRegion& region, int16_t mode)
{
    // The bounds limit the copied rectangle, and the region itself clips within it.
    FlushArea(region.x, region.y, region.width, region.height, &region, mode);
}

void VScreenPainter::EndOffscreen()
{
    ClearTextCarry();
    if (!IsDrawingOffscreen() || fMemDC == nullptr)
        return;
    Release();
    // Nothing is copied here, so drawing not yet flushed is lost. A null handle removes the
    // window's clip.
    gdi::SelectClipRgn(GetWindowDC(), fSavedClip);
    if (fSavedClip != nullptr)
        gdi::DeleteObject(fSavedClip);
    fSavedClip = nullptr;
}

void VScreenPainter::Reset()
{
    if (IsDrawingOffscreen())
        EndOffscreen();
    VPainter::Reset();
}
