// Colours by index and palette look-ups.
#include "support/drawing/ObjectColors.h"

#include "support/services/DrawingHelperServices.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

const int32_t kClassicColors[8] = { 0x000000, 0xFFFFFF, 0xDD0806, 0x008011, 0x0000D4, 0x02ABEA, 0xF20884, 0xFCF305 };

namespace {

// The order is that of kClassicColors, so index 2 is 205 here and 0xDD0806 there; an entry moved
// in one table must be moved in the other.
const int32_t kClassicConstants[8] = { 33, 30, 205, 341, 409, 273, 137, 69 };
constexpr int32_t kPaletteHeader = 16, kPaletteEntry = 16;

Handle gAppPalette = nullptr;

uint16_t ReadBig16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// The usable entry count: the stored count, cut to the entries the handle holds.
int16_t UsableEntries(Handle palette)
{
    if (!palette || !*palette)
        return 0;
    int32_t size = TbHandleGetSize(palette);
    if (size < kPaletteHeader)
        return 0;
    // The stored count is not used alone: a 64-byte handle has room for (64 - 16) / 16 = 3
    // entries, so a stored count of 256 gives 3 and no read goes past the block.
    int32_t stored = ReadBig16(reinterpret_cast<const uint8_t*>(*palette));
    int32_t room = (size - kPaletteHeader) / kPaletteEntry;
    return int16_t(stored < room ? stored : room);
}

// There is no range check here: the index must already be below UsableEntries for the same
// palette. Entry 2 starts at byte 16 + 2 * 16 = 48.
int32_t EntryAsLong(Handle palette, int16_t index)
{
    const uint8_t* e = reinterpret_cast<const uint8_t*>(*palette) + kPaletteHeader + int32_t(index) * kPaletteEntry;
    RGBColor c { ReadBig16(e), ReadBig16(e + 2), ReadBig16(e + 4) };
    return RGBToLong(c);
}

// Sets the fore (or back) colour for a palette code.
void SetPaletteColor(int16_t code, bool background)
{
    // Code 256 gives entry 0 and 300 gives 44; every code outside 256-511 ends at 255.
    // PaletteColorAsLong then cuts 255 to the last entry when the resource holds fewer.
    int16_t entry = (code >= 256 && code <= 511) ? int16_t(code - 256) : 255;
    RGBColor c;
    if (TheDrawingHelperServices().ColorPaletteMode())
        TbPaletteGetEntry(entry, &c);
    else
        LongToRGB(PaletteColorAsLong(entry), &c);
    if (background)
        TbBackColorSet(c);
    else
        TbForeColorSet(c);
}

} // namespace

int32_t ClassicDrawingConstant(int16_t index, bool background)
{
    // An index outside 0-7 comes back unchanged, so SetColorsByIndex passes codes 8-255 to the
    // toolbox as they are.
    if (index < 0 || index > 7)
        return index;
    if (background && index < 2)
        index = int16_t(1 - index);
    return kClassicConstants[index];
}

RGBColor StandardForeColor() { return RGBColor { 0, 0, 0 }; }

RGBColor StandardBackColor()
{
    // The look's background is the light grey of its window faces.
    if (TheDrawingHelperServices().AppearanceColors())
        return RGBColor { 0xDDDD, 0xDDDD, 0xDDDD };
    return RGBColor { 0xFFFF, 0xFFFF, 0xFFFF };
}

void SetDefaultColors()
{
    TbForeColorSet(StandardForeColor());
    TbBackColorSet(StandardBackColor());
}

void LongToRGB(int32_t value, RGBColor* color)
{
    uint32_t v = uint32_t(value);
    color->red = uint16_t(((v >> 16) & 0xFF) * 257);
    color->green = uint16_t(((v >> 8) & 0xFF) * 257);
    color->blue = uint16_t((v & 0xFF) * 257);
}

// Only the high bytes are kept. A colour made by LongToRGB comes back exactly, but parts of 0xDD12
// and 0xDDDD both become 0xDD.
int32_t RGBToLong(const RGBColor& c) { return int32_t((c.red >> 8) << 16 | (c.green >> 8) << 8 | (c.blue >> 8)); }

Handle GetAppPalette()
{
    // The cached handle is tested on each call and fetched again once it is no longer valid. A
    // failed fetch leaves null, so the next call tries again.
    if (!gAppPalette || !TbHandleIsValid(gAppPalette))
        gAppPalette = TbResourceGet("pltt"_os, kAppPaletteId);
    return gAppPalette;
}

void ForgetAppPalette() { gAppPalette = nullptr; }

int16_t PaletteEntryCount(Handle palette) { return UsableEntries(palette); }

int32_t PaletteColorAsLong(int16_t n)
{
    Handle palette = GetAppPalette();
    int16_t count = UsableEntries(palette);
    // Without this return an empty palette would turn the index into -1 below.
    if (count == 0)
        return 0;
    if (n < 0 || n >= count)
        n = int16_t(count - 1);
    return EntryAsLong(palette, n);
}

void ColorPairByIndex(int16_t foreCode, int16_t backCode, int32_t* fore, int32_t* back)
{
    auto one = [](int16_t code, bool background) -> int32_t {
        // The two markers are negative, while a real colour leaves the top byte zero, so they
        // cannot be mistaken for one. FindPaletteIndex answers -1 for both.
        if (code == kStandardForeCode)
            return -1;
        if (code == kStandardBackCode)
            return -2;
        if (code >= 0 && code <= 7) {
            if (background && code < 2)
                code = int16_t(1 - code);
            return kClassicColors[code];
        }
        return PaletteColorAsLong(int16_t(code - 256));
    };
    if (fore)
        *fore = one(foreCode, false);
    if (back)
        *back = one(backCode, true);
}

int16_t FindPaletteIndex(int32_t value)
{
    if (value < 0)
        return -1;
    Handle palette = GetAppPalette();
    int16_t count = UsableEntries(palette);
    for (int16_t i = 0; i < count; ++i)
        if (EntryAsLong(palette, i) == value)
            return i;
    return -1;
}

void SetColorsByIndex(int16_t foreCode, int16_t backCode)
{
    auto one = [](int16_t code, bool background) {
        if (code >= 0 && code < 256) {
            int32_t constant = ClassicDrawingConstant(code, background);
            if (background)
                TbBackColorSetClassic(constant);
            else
                TbForeColorSetClassic(constant);
        } else if (code == kStandardForeCode || code == kStandardBackCode) {
            RGBColor c = code == kStandardForeCode ? StandardForeColor() : StandardBackColor();
            if (background)
                TbBackColorSet(c);
            else
                TbForeColorSet(c);
        } else {
            SetPaletteColor(code, background);
        }
    };
    one(foreCode, false);
    one(backCode, true);
}

int16_t NearestPaletteIndex(const RGBColor& color)
{
    int16_t black = -1;
    for (int16_t i = 0; i < 256; ++i) {
        RGBColor e;
        TbPaletteGetEntry(i, &e);
        if ((e.red >> 8) == (color.red >> 8) && (e.green >> 8) == (color.green >> 8) && (e.blue >> 8) == (color.blue >> 8))
            return i;
        // Black is only remembered, as a match may still come later in the table. Its parts must
        // be zero in all 16 bits, while the match above looks at the high bytes alone.
        if (black < 0 && e.red == 0 && e.green == 0 && e.blue == 0)
            black = i;
    }
    return black;
}

void ScrollRectKeepingColors(const TbRect& rect, int16_t dh, int16_t dv, bool keepColors, TbRgnHandle update)
{
    RGBColor fore, back;
    if (keepColors) {
        TbForeColorGet(&fore);
        TbBackColorGet(&back);
        SetDefaultColors();
    }
    // The scroll gets a region of its own, so update may be null; a given one receives a copy and
    // stays the caller's.
    TbRgnHandle temporary = TbRegionNew();
    TbRectScroll(rect, dh, dv, temporary);
    if (update)
        TbRegionCopy(temporary, update);
    TbRegionDispose(temporary);
    if (keepColors) {
        TbForeColorSet(fore);
        TbBackColorSet(back);
    }
}
