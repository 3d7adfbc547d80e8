// AIcon: a colour icon ('cicn') of the open resource files, drawn into a rectangle of a
// device. The looks draw their glyphs and thumbs with it, the lists their item icons.
// The icon is taken from the program-wide icon cache (forms/windows/IconCaches.h) for
// as long as the AIcon lives; it is the framework's VIcon, its parts checked when read
// and its bitmaps made on first draw.
#pragma once

#include "host/Gdi.h"
#include "toolbox/Types.h"

#include <cstdint>

struct TbPort;
struct TbColorIcon;

namespace appearance {

// The four colours icons drawn in look colours take for their greys; the form runtime
// may put its own, else they come from the current look (text, highlight, face and
// shadow).
struct LookIconColours {
    RGBColor black, white, light, dark;
};
using LookIconColoursSource = LookIconColours (*)();
LookIconColoursSource& TheLookIconColoursSource();
LookIconColours CurrentLookIconColours();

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

    // The operations below draw into the current port.
    // A direct-plot icon without a cached icon is loaded for each drawing and scaled
    // into the rectangle.
    void SetDirectPlot(bool on) { direct_ = on; }
    void GetSize(int16_t* width, int16_t* height) const;
    // Centred: the icon's own size in the middle of the rectangle (else at its top left).
    // Etched: the rectangle erased, then the icon in black and white by luminance once
    // one pixel right and down and once in place in dark grey.
    bool Draw(const TbRect& rect, bool etched, bool centred) const;
    // Into the 16 by 16 box at that point.
    bool DrawAt(int16_t v, int16_t h, bool etched) const;
    // Lighten: every colour halfway to white (the disabled look); otherwise each colour
    // through the support library's colour transform.
    bool DrawTransformed(const TbRect& rect, bool centred, bool lighten) const;
    // Every pure grey of the icon in the colour that plays its part: black, white, the
    // light greys (0xC000 to 0xCFFF less 2048) and the dark greys (0x4000 to 0x4FFF less
    // 2048); other colours as they are.
    bool DrawInLookColours(const TbRect& rect, bool centred) const;
    // The icon's pixels (white where its mask is clear) into `destination` at `where`, at
    // its size, in a transfer mode (kTbSrcCopy ...); the current port is left as it was.
    bool CopyImageTo(TbPort& destination, TbPoint where, int16_t mode) const;
    // The image, or (image false) the mask in the foreground colour.
    bool DrawImageOrMask(const TbRect& rect, bool image) const;
    // Whether a point of the icon (0, 0 its top left) falls on its mask.
    bool HitsMask(TbPoint point) const;

private:
    TbColorIcon* icon_ = nullptr; // one use of the cache's entry
    int16_t id_ = 0;
    int16_t size_ = 0;
    bool direct_ = false;
};

} // namespace appearance
