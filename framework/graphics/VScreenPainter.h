// VScreenPainter: the painter of a window. It draws on the window's device and can
// redirect one frame's drawing into a bitmap of the frame's size, then copy the
// bitmap, or parts of it, back to the window in one transfer. Offscreen drawing does
// not nest: a second begin is ignored and the first final flush or end ends it.
#pragma once

#include "framework/graphics/VPainter.h"

class VScreenPainter : public VPainter {
public:
    explicit VScreenPainter(gdi::HDC windowDC) : VPainter(windowDC, true) { }
    ~VScreenPainter() override;

    void BeginOffscreen(VFrame* frame) override;
    // Mode 0 ends offscreen drawing after the copy; another mode keeps it going.
    void FlushRegion(const VRegion& region, int16_t mode) override;
    void FlushRect(const VRect& rect, int16_t mode) override;
    void Flush(int16_t mode) override;
    void Reset() override;
    void EndOffscreen() override;

    VFrame* GetOffscreenFrame() const { return fFrame; }

private:
    // Copies a part of the bitmap (bitmap coordinates) to the window through the
    // clip; then, with mode 0, ends offscreen drawing.
    void Transfer(const gdi::RECT& source, const VRegion* region, int16_t mode);
    // The flushes of a rectangle and a region: an area in drawing coordinates.
    void FlushArea(int32_t x, int32_t y, int32_t width, int32_t height, const VRegion* region, int16_t mode);
    void Release();

    gdi::HDC fMemDC = nullptr;
    VFrame* fFrame = nullptr;
    int32_t fX = 0, fY = 0, fWidth = 0, fHeight = 0;
    gdi::HRGN fSavedClip = nullptr; // the window device's clip at the begin, null for none
};
