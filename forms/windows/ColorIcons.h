// Colour icons by number: the one loader of 'cicn' icons that the forms layer's icon
// cache, icon views and drawn items use, over the framework's VIcon. An icon is looked
// for in the current resource file and the files below it, then in the application's
// file; a damaged resource counts as missing.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <memory>

class VIcon;

struct TbColorIcon {
    std::unique_ptr<VIcon> icon;
    int16_t id = 0;
    int32_t bytes = 0; // the resource's size
    ~TbColorIcon();
};

// A new icon, null when there is none of that number.
TbColorIcon* TbIconLoadColor(int16_t id);
void TbIconDisposeColor(TbColorIcon* icon);
// The icon's width and height; 0 and 0 for null.
void TbIconGetSize(const TbColorIcon* icon, int16_t* width, int16_t* height);
// Plots the icon through its mask, scaled into the rectangle of the current port;
// false (nothing drawn) without an icon or a port.
bool TbIconPlotColor(const TbRect& rect, TbColorIcon* icon);
// The colour icon of that number drawn into the bounds (loaded and freed for the call).
bool TbOrd866(const TbRect& bounds, int16_t id);
bool TbOrd880(const TbRect& bounds, int16_t id);
