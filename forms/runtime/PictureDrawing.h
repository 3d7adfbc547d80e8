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

// The hooks of a picture's drawing, installed on the current port around it and
// removed after it: the transparent hook (every image in transfer mode 36, the routine
// TransparentBitsScope lends) and the light-grey hook, which draws light grey (0xC000
// in each component) as the mean of light grey and white. The light-grey hook changes
// a copy of the image for the draw, never the image: a cached or shared picture draws
// as it is elsewhere.
struct PictureHookInstallation {
    TbPort* port = nullptr;
    // The port's bits routine before the hook, when it had a routines record of its
    // own (whose bits routine may be null, the standard one).
    decltype(TbDrawingRoutines::bits) previousBits = nullptr;
    bool hadRoutines = false;
};
void InstallTransparentHook(PictureHookInstallation& installation);
void InstallLightGreyHook(PictureHookInstallation& installation);
void RemoveDrawingHook(PictureHookInstallation& installation);
// The port the hooks never change (the program's process-wide reference port; null:
// none).
TbPort*& PictureHookReferencePort();
// A 32-bit pixel (0xAARRGGBB) whose red, green and blue agree with light grey in their
// top four bits becomes the mean of light grey and white; true when changed.
bool LightenLightGreyPixel(uint32_t& pixel);
// A colour-table entry that rounds to light grey (to the nearest 4096) becomes white.
bool LightenLightGreyEntry(RGBColor& colour);
