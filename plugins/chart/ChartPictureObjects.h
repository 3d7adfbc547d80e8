// Picture objects: a picture drawn in its frame (scaled, natural size centred or at
// the top-left), a placeholder text for a bound or subscribed picture while values
// are not shown, rotated pictures through a cached rotated image, and pictures drawn
// again shape by shape into the port current (so that a recording keeps them).
#pragma once

#include "plugins/chart/ChartDocument.h"
#include "plugins/chart/ChartObjects.h"
#include "toolbox/Types.h"

#include <cstdint>

enum : uint8_t {
    kChartPictureScaled = 0,
    kChartPictureCentred = 1,
    kChartPictureTopLeft = 2,
};

// The field a picture object is bound to (0, 0: none); the object's edition link is
// its extra information block (a name; empty: not subscribed).
void ChartPictureBinding(Handle object, int16_t* table, int16_t* field);
void ChartSetPictureBinding(Handle object, int16_t table, int16_t field);

void ChartDrawPictureObject(ChartDocument& doc, Handle object);
// The content at actual position: the placeholder, the frame or the picture by its
// mode; `redirect` draws the picture shape by shape into the current port.
void ChartDrawPictureContent(bool redirect, ChartDocument& doc, Handle object);
// The picture's shapes drawn again, each through the standard routine of the port
// current now, from a scratch port whose ten drawing routines hand them over.
void ChartDrawPictureRedirected(ChartDocument& doc, Handle picture, const TbRect& rect);
// Frees the rotated image a picture, image or text object keeps.
void ChartDropRotationCache(Handle object);
