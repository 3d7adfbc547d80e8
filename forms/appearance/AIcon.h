// AIcon: a colour icon ('cicn') of the open resource files, drawn into a rectangle of a
// device. The looks draw their glyphs and thumbs with it, the lists their item icons.
// The icon is taken from the program-wide icon cache (forms/windows/IconCaches.h) for
// as long as the AIcon lives; it is the framework's VIcon, its parts checked when read
// and its bitmaps made on first draw.
#pragma once

#include "host/Gdi.h"
#include "toolbox/Types.h"

#include <cstdint>
struct TbColorIcon;

namespace appearance {

class AIcon {
public:
    // The icon of that number in the current resource file and the files below it, then
    // the application's file; `size` 0 keeps the icon's own size, another value is the
    // side of the square it is drawn in.
    AIcon(int16_t id, int16_t size = 0);
    ~AIcon();
    AIcon(const AIcon&) = delete;
    AIcon& operator=(const AIcon&) = delete;

    bool IsLoaded() const;
    int16_t Width() const;
    int16_t Height() const;
    // The icon's own rectangle with its top left at (left, top).
    TbRect RectAt(int16_t top, int16_t left) const;
    // Draws through its mask at the rectangle's top left, at the icon's size or the one
    // asked for; nothing when the icon is not loaded. False when nothing was drawn.
    bool Draw(gdi::HDC dc, const TbRect& r) const;

private:
    TbColorIcon* icon_ = nullptr; // one use of the cache's entry
    int16_t id_ = 0;
    int16_t size_ = 0;
};

} // namespace appearance
