// What the geometry and the painter ask of frames (the frame tree is built on top of
// them): a frame's place in its parent and in its window, its size and its scroll
// offset. The frame classes fill gFrameServices when they start; until then every
// frame sits at (0, 0) with no size and no scroll offset.
#pragma once

#include <cstdint>

class VFrame;

struct FrameServices {
    void (*GetPositionInParent)(const VFrame& frame, int32_t* x, int32_t* y) = nullptr;
    void (*GetPositionInWindow)(const VFrame& frame, int32_t* x, int32_t* y) = nullptr;
    void (*GetSize)(const VFrame& frame, int32_t* width, int32_t* height) = nullptr;
    // True, with the offset, for a frame that scrolls its contents.
    bool (*GetScrollOffset)(const VFrame& frame, int32_t* dx, int32_t* dy) = nullptr;
};

inline FrameServices gFrameServices;

inline void FramePositionInParent(const VFrame& frame, int32_t* x, int32_t* y)
{
    *x = *y = 0;
    if (gFrameServices.GetPositionInParent)
        gFrameServices.GetPositionInParent(frame, x, y);
}
inline void FramePositionInWindow(const VFrame& frame, int32_t* x, int32_t* y)
{
    *x = *y = 0;
    if (gFrameServices.GetPositionInWindow)
        gFrameServices.GetPositionInWindow(frame, x, y);
}
inline void FrameSize(const VFrame& frame, int32_t* width, int32_t* height)
{
    *width = *height = 0;
    if (gFrameServices.GetSize)
        gFrameServices.GetSize(frame, width, height);
}
inline bool FrameScrollOffset(const VFrame& frame, int32_t* dx, int32_t* dy)
{
    *dx = *dy = 0;
    return gFrameServices.GetScrollOffset && gFrameServices.GetScrollOffset(frame, dx, dy);
}
