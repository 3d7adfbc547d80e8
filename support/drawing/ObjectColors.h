// Colours of form objects by index, and a few window and drawing chores that many
// windows share.
//
// Colour index codes: 0-7 the classic colours below; 256-511 entries 0-255 of the
// application palette (codes above 511 use entry 255); 1000 the standard foreground
// and 1001 the standard background. A colour as a long is 0x00RRGGBB; a toolbox
// colour is three 16-bit parts, each byte doubled (byte * 257).
//
// The application palette is resource 'pltt' 1010: a 16-byte header whose first
// 16-bit word (big-endian) is the entry count, then 16-byte entries whose first six
// bytes are the red, green and blue parts (big-endian).
#pragma once

#include "toolbox/Ports.h"
#include "toolbox/Types.h"

#include <cstdint>

inline constexpr int16_t kStandardForeCode = 1000;
inline constexpr int16_t kStandardBackCode = 1001;
inline constexpr int16_t kAppPaletteId = 1010;

// The classic colours by index (0 black ... 7 yellow) as 0x00RRGGBB.
extern const int32_t kClassicColors[8];
// The layer's classic drawing constant for index 0-7 (background: 0 and 1 swapped).
int32_t ClassicDrawingConstant(int16_t index, bool background);

void SetDefaultColors();
void LongToRGB(int32_t value, RGBColor* color);
int32_t RGBToLong(const RGBColor& color);

// The cached 'pltt' 1010 handle, null when there is none. Forget drops the cache (the
// handle stays the resource manager's).
Handle GetAppPalette();
void ForgetAppPalette();
int16_t PaletteEntryCount(Handle palette);
// Entry n as 0x00RRGGBB; a negative n or one not below the count gives the last entry;
// 0 without a palette.
int32_t PaletteColorAsLong(int16_t n);
// (foreground code, background code) -> colours as longs; -1 and -2 stand for the
// standard foreground and background.
void ColorPairByIndex(int16_t foreCode, int16_t backCode, int32_t* fore, int32_t* back);
// The first palette entry equal to the value; -1 when negative or absent.
int16_t FindPaletteIndex(int32_t value);
void SetColorsByIndex(int16_t foreCode, int16_t backCode);
// The index of the layer's palette entry whose parts agree with the colour in their
// high bytes; when none does, the first all-black entry seen; -1 when neither.
int16_t NearestPaletteIndex(const RGBColor& color);

// Scrolls rect by (dh, dv); with keepColors the port's colours are saved, the standard
// ones used for the scroll and restored after. The uncovered part goes into update
// when given.
void ScrollRectKeepingColors(const TbRect& rect, int16_t dh, int16_t dv, bool keepColors, TbRgnHandle update = nullptr);

// The standard foreground and background of the current appearance.
RGBColor StandardForeColor();
RGBColor StandardBackColor();
