/*
 * Draws pictures with altered colours or transfer modes and builds a picture of the palette. Most
 * of the work is done by swapping a port's bits routine: a scope object or an install and remove
 * pair puts in a replacement, which adjusts the image or mode and passes it to the standard
 * routine. A port without a routine table is lent a shared static one, and a port with its own
 * table has only the bits entry exchanged. Nested swaps must be undone in reverse order, since
 * each one restores what it found.
 */
#include "forms/runtime/PictureDrawing.h"

#include "forms/runtime/TextBox.h"
#include "framework/graphics/PictRenderer.h"
#include "host/SystemColors.h"
#include "support/windows/WindowChores.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The replacements draw through this untouched table and not through the port's, which would lead
// back into the replacement itself.
TbDrawingRoutines& StandardRoutines()
{
    static TbDrawingRoutines routines = [] {
        TbDrawingRoutines r;
        TbDrawingRoutinesDefault(&r);
        return r;
    }();
    return routines;
}

// The mode the innermost scope forces.
int16_t gForcedMode = kTbTransparent;

// The mode the caller asked for is dropped in favour of the one the current scope set.
void TransparentBits(const TbBitMap& source, const TbBitMap* mask, const TbRect& sourceRect, const TbRect& destRect,
    int16_t, TbRgnHandle maskRegion)
{
    StandardRoutines().bits(source, mask, sourceRect, destRect, gForcedMode, maskRegion);
}

// The program's own table, lent to ports that have none.
TbDrawingRoutines& OwnRoutines()
{
    static TbDrawingRoutines routines = [] {
        TbDrawingRoutines r = StandardRoutines();
        r.bits = TransparentBits;
        return r;
    }();
    return routines;
}

constexpr uint16_t kKeyComponent = 0xC000;
constexpr uint16_t kSecondComponent = 0xFFFF;

// The source image and colour table are never written to: changes go into copies that live until
// the standard routine returns. 32-bit images are changed pixel by pixel, images of up to 8 bits
// through their colour table, and others are drawn as they are.
void LightGreyBits(const TbBitMap& source, const TbBitMap* mask, const TbRect& sourceRect, const TbRect& destRect,
    int16_t mode, TbRgnHandle maskRegion)
{
    const int32_t height = source.bounds.bottom - source.bounds.top;
    if (source.baseAddr && source.depth == 32 && source.rowBytes > 0 && height > 0) {
        // The rows from the image's top to the bottom of what is drawn, lightened in a
        // copy of the image.
        const int32_t rows = std::clamp<int32_t>(sourceRect.bottom - source.bounds.top, 0, height);
        std::vector<uint8_t> copy(source.baseAddr, source.baseAddr + size_t(source.rowBytes) * size_t(height));
        const size_t pixels = size_t(source.rowBytes) * size_t(rows) / 4;
        for (size_t i = 0; i < pixels; ++i) {
            uint32_t p;
            std::memcpy(&p, copy.data() + 4 * i, 4);
            if (LightenLightGreyPixel(p))
                std::memcpy(copy.data() + 4 * i, &p, 4);
        }
        TbBitMap lightened = source;
        lightened.baseAddr = copy.data();
        StandardRoutines().bits(lightened, mask, sourceRect, destRect, mode, maskRegion);
        return;
    }
    if (source.depth <= 8 && source.colors && source.colorCount > 0) {
        std::vector<RGBColor> table(source.colors, source.colors + source.colorCount);
        for (RGBColor& c : table)
            LightenLightGreyEntry(c);
        TbBitMap lightened = source;
        lightened.colors = table.data();
        StandardRoutines().bits(lightened, mask, sourceRect, destRect, mode, maskRegion);
        return;
    }
    StandardRoutines().bits(source, mask, sourceRect, destRect, mode, maskRegion);
}

// The light-grey hook's table, lent to ports that have none.
TbDrawingRoutines& LightGreyRoutines()
{
    static TbDrawingRoutines routines = [] {
        TbDrawingRoutines r = StandardRoutines();
        r.bits = LightGreyBits;
        return r;
    }();
    return routines;
}

// The installation records the port and its former bits routine, so that RemoveDrawingHook can
// undo the change even if another port is current by then.
void InstallHook(TbDrawingRoutines& lent, PictureHookInstallation& installation)
{
    TbPortGetCurrent(&installation.port);
    installation.previousBits = nullptr;
    installation.hadRoutines = false;
    TbPort* port = installation.port;
    if (!port || port == PictureHookReferencePort())
        return;
    if (port->routines) {
        installation.hadRoutines = true;
        installation.previousBits = port->routines->bits;
        port->routines->bits = lent.bits;
    } else {
        port->routines = &lent;
    }
}

RGBColor FromSystem(int32_t index)
{
    const gdi::COLORREF c = gdi::GetSysColor(index);
    // Multiplying by 257 repeats the byte in both halves, so 0xFF becomes 0xFFFF. Red is the low
    // byte of a COLORREF.
    return RGBColor { uint16_t((c & 0xFF) * 257), uint16_t(((c >> 8) & 0xFF) * 257), uint16_t(((c >> 16) & 0xFF) * 257) };
}

// High byte first, the order of picture data, whatever the host's own order is.
void Put16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void PutRect(std::vector<uint8_t>& b, int16_t top, int16_t left, int16_t bottom, int16_t right)
{
    Put16(b, uint16_t(top));
    Put16(b, uint16_t(left));
    Put16(b, uint16_t(bottom));
    Put16(b, uint16_t(right));
}
void PutColor(std::vector<uint8_t>& b, uint16_t opcode, const RGBColor& c)
{
    Put16(b, opcode);
    Put16(b, c.red);
    Put16(b, c.green);
    Put16(b, c.blue);
}

} // namespace

TransparentBitsScope::TransparentBitsScope(int16_t mode)
{
    // For these ports nothing is swapped and port_ is not assigned, which the destructor takes as
    // nothing to undo.
    TbPort* port = TbPortCurrent();
    if (!port || DrawingToPrintingPort() || port->ownsRecord)
        return;
    port_ = port;
    previousMode_ = gForcedMode;
    gForcedMode = mode;
    if (port->routines) {
        previous_ = port->routines->bits;
        port->routines->bits = TransparentBits;
    } else {
        port->routines = &OwnRoutines();
        lent_ = true;
    }
}

TransparentBitsScope::~TransparentBitsScope()
{
    if (!port_)
        return;
    gForcedMode = previousMode_;
    if (lent_)
        port_->routines = nullptr;
    else if (port_->routines)
        port_->routines->bits = previous_;
}

void DrawPictureTransparentWhite(Handle picture, const TbRect& rect, bool transparent)
{
    // White must be the back colour because the transparent mode leaves out pixels of that colour.
    // It stays set after the call.
    TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
    if (!transparent) {
        DrawPictureGuarded(picture, rect);
        return;
    }
    TransparentBitsScope scope;
    DrawPictureGuarded(picture, rect);
}

void MapGreyToLookColor(RGBColor* c)
{
    if (c->red != c->green || c->green != c->blue)
        return;
    // Adding 2048 before masking rounds to the nearest step of 0x1000: greys from 0xB800 to 0xC7FF
    // become the button face and 0x3800 to 0x47FF the button shadow. 0x8080 matches neither and is
    // kept.
    const uint16_t v = c->red;
    if (v == 0) {
        *c = RGBColor { 0, 0, 0 };
    } else if (v == 0xFFFF) {
        *c = RGBColor { 0xFFFF, 0xFFFF, 0xFFFF };
    } else if (((uint32_t(v) + 2048) & 0xF000) == 0xC000) {
        *c = FromSystem(gdi::COLOR_BTNFACE);
    } else if (((uint32_t(v) + 2048) & 0xF000) == 0x4000) {
        *c = FromSystem(gdi::COLOR_BTNSHADOW);
    }
}

void DrawPictureInLookColors(Handle picture, const TbRect& rect)
{
    // The mapper is a global setting, so the previous one is put back once the picture is drawn.
    const PictColorTableMapper previous = PictSetColorTableMapper(MapGreyToLookColor);
    DrawPictureGuarded(picture, rect);
    PictSetColorTableMapper(previous);
}

Handle MakePalettePicture(int16_t cell, int16_t gap)
{
    if (cell <= 0) {
        cell = 8;
        gap = 2;
    }
    if (gap < 0)
        gap = 0;
    // The side has to fit a 16-bit coordinate. The defaults of 8 and 2 give a pitch of 10 and a
    // side of 160.
    const int32_t pitch = cell + gap, side = 16 * pitch;
    if (side > 32767)
        return nullptr;
    std::vector<uint8_t> b;
    // The size word and the frame in host order, as a picture handle holds them.
    const int16_t header[5] = { 0, 0, 0, int16_t(side), int16_t(side) };
    b.resize(10);
    std::memcpy(b.data(), header, 10);
    Put16(b, 0x0011);
    Put16(b, 0x02FF);
    Put16(b, 0x0C00);
    for (uint16_t w : std::initializer_list<uint16_t> { 0xFFFF, 0xFFFF, 0, 0, 0, 0, uint16_t(side), 0, uint16_t(side), 0, 0, 0 })
        Put16(b, w);
    Put16(b, 0x0001);
    Put16(b, 10);
    PutRect(b, 0, 0, int16_t(side), int16_t(side));
    Put16(b, 0x0009); // the black pen pattern
    for (int i = 0; i < 4; ++i)
        Put16(b, 0xFFFF);
    PutColor(b, 0x001B, RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
    Put16(b, 0x0032);
    PutRect(b, 0, 0, int16_t(side), int16_t(side));
    for (int16_t i = 0; i < 256; ++i) {
        RGBColor c;
        TbPaletteGetEntry(i, &c);
        PutColor(b, 0x001A, c);
        // Half of the gap goes before each cell. With the defaults, entry 17 is in row 1, column 1
        // and covers 11 to 19 both ways.
        const int32_t top = (i / 16) * pitch + gap / 2, left = (i % 16) * pitch + gap / 2;
        Put16(b, 0x0031);
        PutRect(b, int16_t(top), int16_t(left), int16_t(top + cell), int16_t(left + cell));
    }
    Put16(b, 0x00FF);
    Handle h = TbHandleNew(int32_t(b.size()));
    if (!h)
        return nullptr;
    std::memcpy(*h, b.data(), b.size());
    return h;
}

// Starts as null. The port stored here is left alone by both installing and removing a hook.
TbPort*& PictureHookReferencePort()
{
    static TbPort* reference = nullptr;
    return reference;
}

// Only the high four bits of each colour byte are compared, so 0xFFC0C7CF matches and becomes
// 0xFFDFDFDF. The top byte is kept.
bool LightenLightGreyPixel(uint32_t& pixel)
{
    const uint32_t key = kKeyComponent >> 12;
    for (int shift : { 16, 8, 0 })
        if (((pixel >> (shift + 4)) & 0xF) != key)
            return false;
    const uint32_t mean = (uint32_t(kKeyComponent) + kSecondComponent) >> 9;
    pixel = (pixel & 0xFF000000u) | (mean << 16) | (mean << 8) | mean;
    return true;
}

// Here the components are rounded, so 0xB800 to 0xC7FF match, and a match turns full white, not
// the 0xDF grey used for pixels.
bool LightenLightGreyEntry(RGBColor& c)
{
    const uint32_t key = kKeyComponent >> 12;
    auto near = [key](uint16_t v) { return ((uint32_t(v) + 2048) >> 12) == key; };
    if (!near(c.red) || !near(c.green) || !near(c.blue))
        return false;
    c.red = c.green = c.blue = kSecondComponent;
    return true;
}

void InstallTransparentHook(PictureHookInstallation& installation) { InstallHook(OwnRoutines(), installation); }

void InstallLightGreyHook(PictureHookInstallation& installation) { InstallHook(LightGreyRoutines(), installation); }

void RemoveDrawingHook(PictureHookInstallation& installation)
{
    TbPort* port = installation.port;
    if (!port || port == PictureHookReferencePort())
        return;
    // Where the port had no table, the pointer is cleared only if it still shows one of the two
    // lent tables; a table set by other code in the meantime stays.
    if (installation.hadRoutines) {
        if (port->routines)
            port->routines->bits = installation.previousBits;
    } else if (port->routines == &OwnRoutines() || port->routines == &LightGreyRoutines()) {
        port->routines = nullptr;
    }
}
