// Pictures drawn in ways the plain picture call cannot: with white left transparent,
// with the standard greys of their colour tables in the current look's colours, and a
// recorded picture of the 256 palette colours for colour menus.
#pragma once

#include "toolbox/Ports.h"
#include "toolbox/Types.h"

#include <cstdint>

// Draws the picture into the rectangle on the default background; with `transparent`
// every bits rectangle of it is drawn in transfer mode 36, so that pixels of the
// background colour leave what lies below. The printing port and offscreen worlds draw
// it plainly.
void DrawPictureTransparentWhite(Handle picture, const TbRect& rect, bool transparent);

// While it lives, the current port's bits routine forces transfer mode 36, or the
// mode given (the port is lent the program's own routine table when it has none);
// nothing on the printing port or an offscreen world.
class TransparentBitsScope {
public:
    explicit TransparentBitsScope(int16_t mode = kTbTransparent);
    ~TransparentBitsScope();
    TransparentBitsScope(const TransparentBitsScope&) = delete;
    TransparentBitsScope& operator=(const TransparentBitsScope&) = delete;
    bool Active() const { return port_ != nullptr; }

private:
    TbPort* port_ = nullptr;
    bool lent_ = false;
    int16_t previousMode_ = kTbTransparent;
    decltype(TbDrawingRoutines::bits) previous_ = nullptr;
};

// The grey mapping of a colour-table entry: equal red, green and blue of 0 become
// black, 0xFFFF the default background, ((v + 2048) AND 0xF000) = 0xC000 the look's
// button face and = 0x4000 its button shadow; other entries stay.
void MapGreyToLookColor(RGBColor* color);
// Draws the picture with its colour tables mapped so (a picture without one as it is).
void DrawPictureInLookColors(Handle picture, const TbRect& rect);

// A new picture handle (the caller's) of 16 x 16 swatches of the palette, each cell x
// cell pixels at a pitch of cell + gap from gap / 2; cell 0 means 8 with gap 2.
Handle MakePalettePicture(int16_t cell, int16_t gap);
