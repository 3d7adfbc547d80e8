/*
 * Swaps the bits routine of the current port for one that alters how images are drawn, and puts
 * the earlier state back afterwards. Installing notes the port and what it held in a
 * PictureHookInstallation, which the removal needs unchanged. The replacement routines adjust the
 * mode, the pixels or the colour table and then call the standard routine. The hook records are
 * shared by the whole process, so nested hooks on one port must be removed in the reverse order of
 * their installation.
 */
#include "support/drawing/PictureHooks.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint16_t kKeyComponent = 0xC000;
constexpr uint16_t kSecondComponent = 0xFFFF;

// Each hook's own routines record, filled with the standard routines on first use.
struct HookRecord {
    TbDrawingRoutines routines {};
    int32_t filled = 0;
};

HookRecord gTransparent, gLightGrey;

// The standard routine comes from a fresh default record and not from the port, whose bits routine
// is by then the hook itself and would call itself again.
decltype(TbDrawingRoutines::bits) StandardBits()
{
    static TbDrawingRoutines standard = [] {
        TbDrawingRoutines r {};
        TbDrawingRoutinesDefault(&r);
        return r;
    }();
    return standard.bits;
}

void TransparentBits(const TbBitMap& source, const TbBitMap* mask, const TbRect& sourceRect, const TbRect& destRect,
                     int16_t, TbRgnHandle maskRegion)
{
    StandardBits()(source, mask, sourceRect, destRect, kTbTransparent, maskRegion);
}

void LightGreyBits(const TbBitMap& source, const TbBitMap* mask, const TbRect& sourceRect, const TbRect& destRect,
                   int16_t mode, TbRgnHandle maskRegion)
{
    const int32_t height = source.bounds.bottom - source.bounds.top;
    if (source.baseAddr && source.depth == 32 && source.rowBytes > 0 && height > 0) {
        // The rows from the image's top to the bottom of what is drawn, lightened in a
        // copy of the image.
        const int32_t rows = std::clamp<int32_t>(sourceRect.bottom - source.bounds.top, 0, height);
        // The whole image is copied because the draw still gets the full bounds; only the rows
        // down to sourceRect.bottom are searched for light grey.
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
        StandardBits()(lightened, mask, sourceRect, destRect, mode, maskRegion);
        return;
    }
    if (source.depth <= 8 && source.colors && source.colorCount > 0) {
        std::vector<RGBColor> table(source.colors, source.colors + source.colorCount);
        for (RGBColor& c : table)
            LightenLightGreyEntry(c);
        TbBitMap lightened = source;
        lightened.colors = table.data();
        StandardBits()(lightened, mask, sourceRect, destRect, mode, maskRegion);
        return;
    }
    StandardBits()(source, mask, sourceRect, destRect, mode, maskRegion);
}

void Install(HookRecord& hook, decltype(TbDrawingRoutines::bits) bits, PictureHookInstallation& installation)
{
    TbPortGetCurrent(&installation.port);
    installation.previousBits = nullptr;
    installation.hadRoutines = false;
    if (!hook.filled) {
        TbDrawingRoutinesDefault(&hook.routines);
        hook.routines.bits = bits;
        hook.filled = 1;
    }
    TbPort* port = installation.port;
    // The port is already noted, and RemoveDrawingHook makes the same test, so a skipped
    // installation is also skipped on removal.
    if (!port || port == PictureHookReferencePort())
        return;
    if (port->routines) {
        installation.hadRoutines = true;
        installation.previousBits = port->routines->bits;
        port->routines->bits = bits;
    } else {
        port->routines = &hook.routines;
    }
}

} // namespace

TbPort*& PictureHookReferencePort()
{
    static TbPort* reference = nullptr;
    return reference;
}

bool LightenLightGreyPixel(uint32_t& pixel)
{
    const uint32_t key = kKeyComponent >> 12;
    for (int shift : { 16, 8, 0 })
        if (((pixel >> (shift + 4)) & 0xF) != key)
            return false;
    // One shift halves the sum and eight more keep the high byte: 0x1BFFF >> 9 = 0xDF, so
    // 0xFFC8CFC0 becomes 0xFFDFDFDF.
    const uint32_t mean = (uint32_t(kKeyComponent) + kSecondComponent) >> 9;
    pixel = (pixel & 0xFF000000u) | (mean << 16) | (mean << 8) | mean;
    return true;
}

bool LightenLightGreyEntry(RGBColor& c)
{
    const uint32_t key = kKeyComponent >> 12;
    // Parts from 0xB800 to 0xC7FF round to 0xC000; the sum is made in 32 bits so that 0xFFFF does
    // not wrap round.
    auto near = [key](uint16_t v) { return ((uint32_t(v) + 2048) >> 12) == key; };
    if (!near(c.red) || !near(c.green) || !near(c.blue))
        return false;
    c.red = c.green = c.blue = kSecondComponent;
    return true;
}

void InstallTransparentHook(PictureHookInstallation& installation) { Install(gTransparent, TransparentBits, installation); }

void InstallLightGreyHook(PictureHookInstallation& installation) { Install(gLightGrey, LightGreyBits, installation); }

void RemoveDrawingHook(PictureHookInstallation& installation)
{
    TbPort* port = installation.port;
    if (!port || port == PictureHookReferencePort())
        return;
    // A record of the port's own gets its old bits routine back, even a null one. Otherwise the
    // record is detached only if it is one of the two hook records, so one set by other code
    // meanwhile stays.
    if (installation.hadRoutines) {
        if (port->routines)
            port->routines->bits = installation.previousBits;
    } else if (port->routines == &gTransparent.routines || port->routines == &gLightGrey.routines) {
        port->routines = nullptr;
    }
}
