/*
 * Redirects drawing meant for a port into an offscreen world, then shows the result with one copy.
 * A begin call saves the current port and device, then makes or reuses a world and makes it
 * current; the matching end restores the port, copies the rectangle and may free the world, while
 * a cancel skips the copy. One shared state holds the owning process, nesting depth and mode, so
 * only the outermost pair sets up and finishes, and other processes meanwhile draw directly. The
 * tiling routines repeat a bitmap or picture across a rectangle, and picture tiling skips its own
 * buffer when the port is already the offscreen world.
 */
#include "forms/windows/OffscreenDrawing.h"

#include "app/ProcessTable.h"
#include "forms/windows/VCachedBitmap.h"
#include "framework/graphics/PictRenderer.h"
#include "host/Display.h"
#include "language/commands/SystemServices.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <vector>

namespace {

OffscreenDrawingState& State()
{
    static OffscreenDrawingState s;
    return s;
}

int16_t Me() { return CurrentProcessNumber(); }

// An owner of -1 means no bracket is open. End, cancel and flush calls that fail this test do
// nothing, so one process cannot close another's bracket.
bool Owns(const OffscreenDrawingState& s) { return s.owner != -1 && s.owner == Me(); }

void FreeWorld(OffscreenDrawingState& s)
{
    if (!s.world)
        return;
    TbPort* current = TbPortCurrent();
    TbOffscreenDispose(s.world);
    // The port that was current is put back unless it was the world just disposed, which would
    // leave a dangling current port.
    if (current != s.world)
        TbPortSetCurrent(current);
    s.world = nullptr;
    s.keptSize = TbRect { 0, 0, 0, 0 };
    s.keptDepth = 0;
}

void TakeTextAndColors(TbPort* world, const TbPort* from)
{
    if (!from)
        return;
    world->textFont = from->textFont;
    world->textSize = from->textSize;
    world->textFace = from->textFace;
    world->foreColor = from->foreColor;
    world->backColor = from->backColor;
}

// Makes the world current and erased for the bracket. A false result means no world is available,
// and the caller falls back to direct drawing. Reads savedPort, so that must be set first.
bool StartWorld(OffscreenDrawingState& s, const TbRect& rect, TbPort* port)
{
    if (s.mode == kOffscreenTemporary) {
        if (s.temporaryRequests <= 0)
            return false;
        // This size is only a reuse key; the world itself takes the port's rectangle. On a 640 by
        // 480 screen, rectangles of 100 by 50 and 300 by 200 both give 480 high and 640 wide, so
        // the second bracket can reuse the first one's world.
        const TbRect size { 0, 0, int16_t(std::max<int32_t>(GetFullScreenHeight(), rect.bottom - rect.top)),
            int16_t(std::max<int32_t>(GetFullScreenWidth(), rect.right - rect.left)) };
        // A kept world serves the same screen and the same port's coordinates.
        const bool reuse = s.world && TbRectEqual(s.keptSize, size) && s.keptDepth == 32 &&
                           TbRectEqual(s.world->portRect, port->portRect);
        if (!reuse) {
            FreeWorld(s);
            TbPort* world = nullptr;
            if (TbOffscreenNew(&world, 32, port->portRect, 0) != noErr)
                return false;
            ++s.worldsMade;
            s.world = world;
            s.keptSize = size;
            s.keptDepth = 32;
        }
        TakeTextAndColors(s.world, s.savedPort);
        TbOffscreenSetCurrent(s.world, nullptr);
        // A reused world still carries the clip and pen of the previous bracket, so both are reset
        // before the erase.
        TbClipSetRect(rect);
        TbPenReset();
        TbRectErase(rect);
        return true;
    }
    // From the port's origin to the rectangle's bottom-right corner.
    const TbRect bounds { int16_t(rect.top > 0 ? 0 : rect.top), int16_t(rect.left > 0 ? 0 : rect.left), rect.bottom,
        rect.right };
    TbPort* world = nullptr;
    if (TbOffscreenNew(&world, 32, bounds, 0) != noErr)
        return false;
    ++s.worldsMade;
    s.world = world;
    TakeTextAndColors(world, s.savedPort);
    TbOffscreenSetCurrent(world, nullptr);
    TbRectErase(rect);
    return true;
}

void CopyToTarget(OffscreenDrawingState& s, const TbRect& rect)
{
    if (!s.world || !s.world->surface || !s.targetPort || !s.targetPort->isOpen)
        return;
    const TbBitMap bits = TbPortSurfaceBits(*s.world);
    PortSetter keep(s.targetPort);
    // A bit copy tints its pixels with the current foreground and background colors; black on
    // white leaves them unchanged.
    TbForeColorSet(RGBColor { 0, 0, 0 });
    TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
    TbBitsCopy(bits, rect, rect, kTbSrcCopy, nullptr);
    ++s.copies;
}

void EndBracket(bool copy)
{
    OffscreenDrawingState& s = State();
    if (!Owns(s))
        return;
    // Inner ends only lower the depth. A cancel in an inner bracket therefore discards nothing:
    // its drawing is still copied if the outermost bracket closes with a normal end.
    if (--s.depth > 0)
        return;
    if (s.active > 0) {
        // The order matters: the saved port becomes current before the world can be freed, and the
        // copy reads the world's pixels before that.
        TbOffscreenSetCurrent(s.savedPort, s.savedDevice);
        if (copy)
            CopyToTarget(s, s.targetRect);
        // In temporary mode the world is kept for the next bracket to reuse.
        if (s.mode != kOffscreenTemporary)
            FreeWorld(s);
        s.active = 0;
    }
    s.depth = 0;
    s.owner = -1;
    s.targetPort = nullptr;
}

std::vector<uint8_t> HostBytes(Handle picture)
{
    std::vector<uint8_t> bytes;
    if (picture && *picture && TbHandleGetSize(picture) > 0)
        bytes.assign(reinterpret_cast<const uint8_t*>(*picture),
            reinterpret_cast<const uint8_t*>(*picture) + TbHandleGetSize(picture));
    return bytes;
}

// The tiles of a w x h image whose top-left corners step from rect's corner and that
// meet `within`.
template <typename F>
void ForEachTile(const TbRect& rect, int32_t w, int32_t h, const TbRect& within, F f)
{
    for (int32_t y = rect.top; y < rect.bottom && y < within.bottom; y += h) {
        if (y + h <= within.top)
            continue;
        for (int32_t x = rect.left; x < rect.right && x < within.right; x += w)
            if (x + w > within.left)
                f(TbRect { int16_t(y), int16_t(x), int16_t(y + h), int16_t(x + w) });
    }
}

} // namespace

TbPort* BeginOffscreenDrawing(const TbRect& rect) { return BeginOffscreenDrawingIn(rect, TbPortCurrent()); }

TbPort* BeginOffscreenDrawingIn(const TbRect& rect, TbPort* port)
{
    OffscreenDrawingState& s = State();
    TbPort* current = nullptr;
    void* device = nullptr;
    TbOffscreenGetCurrent(&current, &device);
    const int16_t me = Me();
    // Nothing is counted for a process that is not the owner, and its matching end is ignored for
    // the same reason.
    if (s.owner != -1 && s.owner != me)
        return current;
    if (s.depth == 0) {
        // The mode is fixed when the outermost bracket opens, so a change requested during a
        // bracket waits for the next one.
        s.mode = s.requestedMode;
        s.active = 0;
        if (s.mode == kOffscreenOff) {
            if (s.owner != -1)
                ++s.depth;
            return current;
        }
    }
    ++s.depth;
    s.owner = me;
    if (s.depth > 1) {
        // A nested begin on an unrelated port counts toward the depth, so its end balances, but
        // leaves the current port alone.
        if (port != s.targetPort && port != s.world)
            return current;
        if (s.active > 0) {
            // Inner ends do not lower this count. Two nested begins on one port give depth 2 and
            // active 2; the first end leaves depth 1 and active 2, and the second clears both.
            ++s.active;
            TbOffscreenSetCurrent(s.world, nullptr);
        }
        return current;
    }
    s.savedPort = current;
    s.savedDevice = device;
    if (!port || TbRectIsEmpty(rect) || !StartWorld(s, rect, port)) {
        // Drawing goes directly; the end stays balanced.
        TbOffscreenSetCurrent(current, device);
        // Giving up ownership makes the matching end a no-op.
        if (--s.depth == 0)
            s.owner = -1;
        return current;
    }
    ++s.active;
    s.targetPort = port;
    s.targetRect = rect;
    return current;
}

TbPort* BeginOffscreenDrawingForFrame()
{
    TbPort* port = TbPortCurrent();
    if (!port)
        return nullptr;
    return BeginOffscreenDrawingIn(port->portRect, port);
}

void EndOffscreenDrawing() { EndBracket(true); }

void CancelOffscreenDrawing() { EndBracket(false); }

void FlushOffscreenRect(const TbRect& rect)
{
    OffscreenDrawingState& s = State();
    if (Owns(s) && s.active > 0)
        CopyToTarget(s, rect);
}

int16_t SetOffscreenMode(int16_t mode)
{
    OffscreenDrawingState& s = State();
    if (mode == kOffscreenFast)
        mode = kOffscreenPerBracket;
    const int16_t previous = s.requestedMode;
    s.requestedMode = mode;
    // The kept world is released only with no bracket open and no temporary request outstanding,
    // so it cannot vanish while being drawn into.
    if (s.owner == -1 && mode != kOffscreenTemporary && s.temporaryRequests == 0)
        FreeWorld(s);
    return previous;
}

int16_t GetOffscreenMode() { return State().mode; }
int16_t GetRequestedOffscreenMode() { return State().requestedMode; }

int16_t BeginTemporaryOffscreen()
{
    OffscreenDrawingState& s = State();
    if (s.owner != -1 && s.owner != Me())
        return s.requestedMode;
    // Counted before the mode changes, because temporary mode refuses to start a world without an
    // outstanding request. The returned mode must be handed back to EndTemporaryOffscreen.
    ++s.temporaryRequests;
    return SetOffscreenMode(kOffscreenTemporary);
}

void EndTemporaryOffscreen(int16_t previousMode)
{
    OffscreenDrawingState& s = State();
    if (s.owner != -1 && s.owner != Me())
        return;
    // Lowered before the mode is restored, so that the last request to end lets SetOffscreenMode
    // free the kept world.
    if (s.temporaryRequests > 0)
        --s.temporaryRequests;
    SetOffscreenMode(previousMode);
}

int16_t OffscreenActiveCount()
{
    const OffscreenDrawingState& s = State();
    return Owns(s) ? s.active : 0;
}

TbPort* CurrentOffscreenWorld()
{
    const OffscreenDrawingState& s = State();
    return Owns(s) && s.active > 0 ? s.world : nullptr;
}

TbPort* RealDrawingPort(TbPort* port)
{
    const OffscreenDrawingState& s = State();
    return port && Owns(s) && port == s.world ? s.savedPort : port;
}

bool IsDeepColorPort(const TbRect&) { return TbPortCurrent() != nullptr; }


const OffscreenDrawingState& TheOffscreenDrawingState() { return State(); }

void ResetOffscreenDrawing()
{
    OffscreenDrawingState& s = State();
    // Must come before the assignment, which overwrites the pointer to the world.
    FreeWorld(s);
    s = OffscreenDrawingState {};
}

void TileCachedBitmap(const TbRect& rect, int16_t tileWidth, Handle picture, int16_t tileHeight, int16_t mode)
{
    TbPort* port = TbPortCurrent();
    if (!port || TbRectIsEmpty(rect))
        return;
    VCachedBitmap bitmap(picture, nullptr, 0, 0);
    if (bitmap.IsEmpty())
        return;
    // A tile size of zero or less means the bitmap's own size. Larger tiles leave gaps and smaller
    // ones crop: for a 16-wide bitmap, a width of 20 leaves 4 columns untouched and a width of 10
    // draws only the first 10.
    const int32_t w = tileWidth > 0 ? tileWidth : bitmap.Width(), h = tileHeight > 0 ? tileHeight : bitmap.Height();
    const TbBitMap bits = bitmap.Bits();
    const RGBColor fore = port->foreColor, back = port->backColor;
    TbForeColorSet(RGBColor { 0, 0, 0 });
    TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
    TbScopedRegion saved;
    TbClipGetRegion(saved);
    TbScopedRegion inside;
    TbRegionSetRect(inside, rect);
    // Tiles at the right and bottom edges can overrun rect; the intersection trims them without
    // drawing outside the caller's clip.
    TbRegionIntersect(inside, saved, inside);
    TbClipSetRegion(inside);
    ForEachTile(rect, w, h, rect, [&](const TbRect& tile) {
        const TbRect source { 0, 0, int16_t(std::min<int32_t>(h, bitmap.Height())),
            int16_t(std::min<int32_t>(w, bitmap.Width())) };
        const TbRect dest { tile.top, tile.left, int16_t(tile.top + source.bottom), int16_t(tile.left + source.right) };
        TbBitsCopy(bits, source, dest, mode, nullptr);
    });
    TbClipSetRegion(saved);
    TbForeColorSet(fore);
    TbBackColorSet(back);
}

// Renders the picture once into an image of its frame size, then repeats that image by bit copies.
// Only tiles meeting the visible part of rect are drawn.
void TilePicture(Handle picture, const TbRect& rect, bool transparent)
{
    TbPort* port = TbPortCurrent();
    TbRect frame;
    if (!port || TbRectIsEmpty(rect) || !PictureFrame(picture, false, &frame))
        return;
    const int32_t w = frame.right - frame.left, h = frame.bottom - frame.top;
    if (w < 1 || h < 1)
        return;
    TbRect visible;
    if (!TbRectIntersect(rect, port->portRect, &visible))
        return;
    if (port->clipRegion && !TbRectIntersect(visible, (*port->clipRegion)->bounds, &visible))
        return;
    TbPort* image = nullptr;
    const TbRect imageRect { 0, 0, int16_t(h), int16_t(w) };
    if (TbOffscreenNew(&image, 32, imageRect, 0) != noErr)
        return;
    {
        PortSetter keep(image);
        const std::vector<uint8_t> bytes = HostBytes(picture);
        PictRender(bytes.data(), int32_t(bytes.size()), imageRect);
    }
    const TbBitMap tile = TbPortSurfaceBits(*image);
    const int16_t mode = transparent ? kTbTransparent : kTbSrcCopy;
    auto tileInto = [&] {
        ForEachTile(rect, w, h, visible, [&](const TbRect& t) { TbBitsCopy(tile, imageRect, t, mode, nullptr); });
    };
    if (CurrentOffscreenWorld() == port) {
        tileInto();
    } else {
        // Assembled over what the port shows, then copied in one transfer.
        TbPort* assembly = nullptr;
        if (TbOffscreenNew(&assembly, 32, visible, 0) == noErr) {
            {
                PortSetter keep(assembly);
                // The existing pixels are copied in first so that transparent tiles show them
                // through.
                if (port->surface) {
                    const TbBitMap under = TbPortSurfaceBits(*port);
                    TbBitsCopy(under, visible, visible, kTbSrcCopy, nullptr);
                }
                TbClipSetRect(visible);
                tileInto();
            }
            TbBitsCopy(TbPortSurfaceBits(*assembly), visible, visible, kTbSrcCopy, nullptr);
            TbOffscreenDispose(assembly);
            // The port is made current again after each disposal, as in FreeWorld, so the caller
            // gets back the port it had.
            TbPortSetCurrent(port);
        }
    }
    TbOffscreenDispose(image);
    TbPortSetCurrent(port);
}
