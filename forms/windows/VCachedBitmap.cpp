/*
 * Turns pictures, device areas and raw bits into 32-bit cairo surfaces and draws them through
 * GDI-style calls, so that a picture need not be rendered again at each drawing. The makers build
 * a new surface on the side and hand it to Adopt, which owns it from then on. The drawing methods
 * borrow a memory device from OpenContext and give it back with CloseContext; those that draw into
 * a port first set its device up with PortDeviceScope. VResBitmapCache holds plain pointers to
 * finished bitmaps, and the cached_ mark tells a bitmap being destroyed to take itself out.
 */
#include "forms/windows/VCachedBitmap.h"

#include "app/ProcessLaunch.h"
#include "framework/graphics/PictRenderer.h"
#include "host/Region.h"
#include "support/resources/ElementLists.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr ResType kPictType = "PICT"_os;
constexpr ResType kMaskType = "MASK"_os;

cairo_surface_t* NewSurface(int32_t width, int32_t height)
{
    // Sizes from 1 to 32767 pass. Cairo's image surfaces go no further, and the toolbox rectangles
    // made from these sizes have 16-bit sides.
    if (width < 1 || height < 1 || width > 0x7FFF || height > 0x7FFF)
        return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Cairo reports failure through the status of the surface it returns, not through a null
    // pointer, so the status is tested and the error surface released.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

// Address of row y. The stride is in bytes, so it is added before the cast to pixels. The product
// is 64-bit because a surface of the largest size passes 2^31: row 32766 times 131068 bytes.
// Callers flush the surface before reading pixels cairo may have drawn, and mark it dirty after
// writing.
uint32_t* Row(cairo_surface_t* s, int32_t y)
{
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + int64_t(y) * cairo_image_surface_get_stride(s));
}

// The picture's bytes with the header the renderer reads (host order).
std::vector<uint8_t> HostPicture(Handle picture, bool fileOrder)
{
    std::vector<uint8_t> bytes;
    if (!picture || !*picture)
        return bytes;
    const int32_t size = TbHandleGetSize(picture);
    if (size <= 0)
        return bytes;
    // Works on a copy, so the swap below leaves the handle's own bytes in file order.
    bytes.assign(reinterpret_cast<const uint8_t*>(*picture), reinterpret_cast<const uint8_t*>(*picture) + size);
    // Swaps the five header words only (bytes 0 to 9); everything after them stays as stored. The
    // second bound keeps a shorter picture from being read past its end.
    if (fileOrder)
        for (size_t i = 0; i + 1 < 10 && i + 1 < bytes.size(); i += 2)
            std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

// The picture drawn scaled into a new white world of width x height (the standard
// background); null when there is no world.
TbPort* RenderIntoWorld(const std::vector<uint8_t>& picture, int32_t width, int32_t height)
{
    TbPort* world = nullptr;
    const TbRect bounds { 0, 0, int16_t(height), int16_t(width) };
    if (TbOffscreenNew(&world, 32, bounds, 0) != noErr)
        return nullptr;
    // The colours, the erase and the picture go to the current port, so the world has to be
    // current first. The caller disposes of the world.
    PortSetter keep(world);
    TbForeColorSet(RGBColor { 0, 0, 0 });
    TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
    TbRectErase(bounds);
    PictRender(picture.data(), int32_t(picture.size()), bounds);
    // The callers read the pixels directly through Row, so drawing cairo still holds back must
    // reach memory first.
    cairo_surface_flush(world->surface);
    return world;
}

gdi::COLORREF ToColorRef(const RGBColor& c)
{
    // Toolbox colours have 16 bits a part and a COLORREF 8, so the high byte is kept: 0xFFFF
    // becomes 255, 0x80FF becomes 128.
    return gdi::RGB(uint8_t(c.red >> 8), uint8_t(c.green >> 8), uint8_t(c.blue >> 8));
}

// Draws through the current port's device in its local coordinates, within its clip,
// and puts the device's origin and clip back afterwards.
class PortDeviceScope {
public:
    PortDeviceScope()
    {
        // Without a port, a surface or a device the scope stays inert: dc() is null, the
        // destructor does nothing, and users must test dc() before drawing.
        port_ = TbPortCurrent();
        if (!port_ || !port_->surface)
            return;
        dc_ = TbPortGetDC();
        if (!dc_)
            return;
        // Moves the origin so that the port's local coordinates can be passed unchanged. With
        // portRect.left at 10, local x 10 lands on device x 0.
        gdi::SetViewportOrgEx(dc_, -port_->portRect.left, -port_->portRect.top, &origin_);
        savedClip_ = gdi::CreateRectRgn(0, 0, 0, 0);
        // GetClipRgn answers 1 when a clip was set. The difference matters at the end: without
        // one, the clip is removed rather than replaced by the empty savedClip_.
        hadClip_ = gdi::GetClipRgn(dc_, savedClip_) == 1;
        host::Region clip = TbRegionGet(port_->clipRegion);
        if (port_->visRegion)
            clip = host::Region::Combine(clip, TbRegionGet(port_->visRegion), host::Region::Op::kAnd);
        // Clip regions are selected in device coordinates, which the viewport origin does not
        // shift, so the region is moved by the same amount by hand.
        clip.Offset(-port_->portRect.left, -port_->portRect.top);
        gdi::HRGN region = gdi::CreateRegionFrom(clip);
        gdi::SelectClipRgn(dc_, region);
        gdi::DeleteObject(region);
    }
    ~PortDeviceScope()
    {
        // savedClip_ exists only if a device was found, so there is nothing to undo or delete
        // otherwise.
        if (!dc_)
            return;
        gdi::SelectClipRgn(dc_, hadClip_ ? savedClip_ : nullptr);
        gdi::DeleteObject(savedClip_);
        gdi::SetViewportOrgEx(dc_, origin_.x, origin_.y, nullptr);
    }
    PortDeviceScope(const PortDeviceScope&) = delete;
    PortDeviceScope& operator=(const PortDeviceScope&) = delete;
    gdi::HDC dc() const { return dc_; }

private:
    TbPort* port_ = nullptr;
    gdi::HDC dc_ = nullptr;
    gdi::POINT origin_ { 0, 0 };
    gdi::HRGN savedClip_ = nullptr;
    bool hadClip_ = false;
};

} // namespace

bool PictureFrame(Handle picture, bool fileOrder, TbRect* frame)
{
    // The frame ends at byte 10: one word that is skipped, then top, left, bottom and right. On
    // false, *frame is left as it was.
    if (!picture || !*picture || TbHandleGetSize(picture) < 10)
        return false;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*picture);
    // Reads a signed word at a byte offset. In file order the bytes 0x01 0x2C give 300; in host
    // order they are copied by memcpy, which needs no alignment.
    auto word = [&](int at) {
        uint16_t v;
        if (fileOrder)
            v = uint16_t(p[at] << 8 | p[at + 1]);
        else
            std::memcpy(&v, p + at, 2);
        return int16_t(v);
    };
    *frame = TbRect { word(2), word(4), word(6), word(8) };
    return true;
}

// ---- VCachedBitmap

VCachedBitmap::VCachedBitmap() = default;

// The base parts are built afresh instead of copied, and cached_ keeps its initial 0, so the copy
// is independent of the cache. If the source is empty or no surface can be made, the copy is
// empty.
VCachedBitmap::VCachedBitmap(const VCachedBitmap& other) : VObject(), IRefCountable()
{
    if (!other.bitmap_)
        return;
    cairo_surface_t* s = NewSurface(other.width_, other.height_);
    if (!s)
        return;
    cairo_surface_flush(other.bitmap_);
    for (int32_t y = 0; y < other.height_; ++y)
        std::memcpy(Row(s, y), Row(other.bitmap_, y), size_t(other.width_) * 4);
    cairo_surface_mark_dirty(s);
    Adopt(s, other.hasAlpha_ != 0);
}

VCachedBitmap::VCachedBitmap(int16_t pictNumber, int32_t width, int32_t height)
{
    Handle picture = TbResourceGet(kPictType, pictNumber);
    if (!picture)
        return;
    // A missing mask is no failure: the null handle makes the bitmap opaque.
    Handle mask = TbResourceGet(kMaskType, pictNumber);
    MakeFromPictures(picture, false, mask, false, width, height);
}

VCachedBitmap::VCachedBitmap(Handle picture, Handle mask, int32_t width, int32_t height)
{
    MakeFromPictures(picture, false, mask, false, width, height);
}

VCachedBitmap::~VCachedBitmap()
{
    // The cache holds no reference, so its entry must go before this object does. Instance(false)
    // keeps a destructor from making a cache just to leave it.
    if (cached_)
        if (VResBitmapCache* cache = VResBitmapCache::Instance(false))
            cache->Forget(this);
    Clear();
}

// Empties the bitmap but leaves cached_ and resourceNumber_ alone, so a cached bitmap that is
// refilled keeps its place. The memory device draws on the surface and therefore goes first.
void VCachedBitmap::Clear()
{
    if (memoryDC_)
        gdi::DeleteDC(memoryDC_);
    memoryDC_ = nullptr;
    contextUses_ = 0;
    if (bitmap_)
        cairo_surface_destroy(bitmap_);
    bitmap_ = nullptr;
    width_ = height_ = 0;
    hasAlpha_ = 0;
}

// Takes over the surface, which Clear or the destructor will later release. The old surface is
// destroyed before the new one is stored, so the bitmap's own surface must not be passed in. A
// null surface leaves the bitmap empty and answers false.
bool VCachedBitmap::Adopt(cairo_surface_t* surface, bool alpha)
{
    Clear();
    if (!surface)
        return false;
    bitmap_ = surface;
    width_ = cairo_image_surface_get_width(surface);
    height_ = cairo_image_surface_get_height(surface);
    hasAlpha_ = alpha ? 1 : 0;
    return true;
}

bool VCachedBitmap::MakeFromPictures(Handle picture, bool pictureFileOrder, Handle mask, bool maskFileOrder,
    int32_t width, int32_t height)
{
    TbRect frame;
    if (!PictureFrame(picture, pictureFileOrder, &frame))
        return false;
    // One missing dimension is enough to drop both: 0 x 32 takes the whole size from the frame,
    // not a width in proportion.
    if (width <= 0 || height <= 0) {
        width = frame.right - frame.left;
        height = frame.bottom - frame.top;
    }
    if (width < 1 || height < 1)
        return false;
    TbPort* image = RenderIntoWorld(HostPicture(picture, pictureFileOrder), width, height);
    if (!image)
        return false;
    // The mask is rendered at the image's size so that the two can be read pixel by pixel. If its
    // world cannot be made, the result is opaque.
    TbPort* maskImage = mask ? RenderIntoWorld(HostPicture(mask, maskFileOrder), width, height) : nullptr;
    cairo_surface_t* out = NewSurface(width, height);
    if (out) {
        for (int32_t y = 0; y < height; ++y) {
            const uint32_t* src = Row(image->surface, y);
            uint32_t* dst = Row(out, y);
            // The world's top byte is not relied on: without a mask each pixel is forced to alpha
            // 255.
            if (!maskImage) {
                for (int32_t x = 0; x < width; ++x)
                    dst[x] = 0xFF000000u | (src[x] & 0xFFFFFF);
                continue;
            }
            // Masks are grey: the blue part says how transparent.
            const uint32_t* m = Row(maskImage->surface, y);
            for (int32_t x = 0; x < width; ++x) {
                // Cairo's ARGB32 wants colours multiplied by alpha. Mask grey 0x40 gives a = 255 -
                // 64 = 191, and a red of 200 becomes 200 * 191 / 255 = 149. Black in the mask
                // gives 255 and keeps the colour.
                const uint32_t a = 255 - (m[x] & 0xFF);
                const uint32_t r = (src[x] >> 16 & 0xFF) * a / 255, g = (src[x] >> 8 & 0xFF) * a / 255,
                               b = (src[x] & 0xFF) * a / 255;
                dst[x] = a << 24 | r << 16 | g << 8 | b;
            }
        }
        cairo_surface_mark_dirty(out);
    }
    TbOffscreenDispose(image);
    if (maskImage)
        TbOffscreenDispose(maskImage);
    // Reached with a null surface too; Adopt then empties the bitmap and answers false.
    return Adopt(out, maskImage != nullptr);
}

// Lends the memory device shared by nested uses, making it at the first. Each successful call
// needs one CloseContext. A failure counts nothing and can occur only when no use is open, so a
// CloseContext after it does no harm.
gdi::HDC VCachedBitmap::OpenContext()
{
    if (!bitmap_)
        return nullptr;
    if (!memoryDC_)
        memoryDC_ = gdi::CreateSurfaceDC(bitmap_);
    if (memoryDC_)
        ++contextUses_;
    return memoryDC_;
}

void VCachedBitmap::CloseContext()
{
    if (contextUses_ > 0 && --contextUses_ == 0 && memoryDC_) {
        gdi::DeleteDC(memoryDC_);
        memoryDC_ = nullptr;
    }
}

bool VCachedBitmap::Capture(gdi::HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rop)
{
    cairo_surface_t* s = dc ? NewSurface(width, height) : nullptr;
    if (!s) {
        // Any failure empties the bitmap, so an earlier picture is not mistaken for the captured
        // one.
        Clear();
        return false;
    }
    gdi::HDC into = gdi::CreateSurfaceDC(s);
    const gdi::RECT all { 0, 0, width, height };
    // White gives raster operations that combine with the destination a defined start.
    gdi::FillRect(into, &all, gdi::GetStockObject(gdi::WHITE_BRUSH));
    const bool ok = gdi::BitBlt(into, 0, 0, width, height, dc, x, y, rop);
    // The device goes before its surface is destroyed or adopted.
    gdi::DeleteDC(into);
    if (!ok) {
        cairo_surface_destroy(s);
        Clear();
        return false;
    }
    return Adopt(s, false);
}

bool VCachedBitmap::CreateFromBits(int32_t width, int32_t height, int32_t planes, int32_t bitsPerPixel,
    const void* bits)
{
    if (planes != 1 || !bits || (bitsPerPixel != 32 && bitsPerPixel != 1)) {
        Clear();
        return false;
    }
    cairo_surface_t* s = NewSurface(width, height);
    if (!s) {
        Clear();
        return false;
    }
    const uint8_t* in = static_cast<const uint8_t*>(bits);
    // One-bit rows fill whole 16-bit words: width 16 takes 2 bytes, width 17 takes (17 + 15) / 16
    // * 2 = 4.
    const int32_t rowBytes = bitsPerPixel == 32 ? width * 4 : (width + 15) / 16 * 2;
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* dst = Row(s, y);
        const uint8_t* row = in + int64_t(y) * rowBytes;
        for (int32_t x = 0; x < width; ++x) {
            if (bitsPerPixel == 32) {
                uint32_t v;
                // The source may lie at any address, so the word is copied out; its top byte is
                // replaced by full alpha.
                std::memcpy(&v, row + 4 * x, 4);
                dst[x] = 0xFF000000u | (v & 0xFFFFFF);
            } else {
                // Pixel 10 is in byte 1, shifted right by 7 - 2 = 5.
                dst[x] = (row[x / 8] >> (7 - x % 8) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
            }
        }
    }
    cairo_surface_mark_dirty(s);
    return Adopt(s, false);
}

// Blends the whole bitmap into a width x height area. The source is premultiplied, as AC_SRC_ALPHA
// requires, and the constant alpha of 255 adds no further fading.
bool VCachedBitmap::AlphaTo(gdi::HDC dc, int32_t x, int32_t y, int32_t width, int32_t height)
{
    gdi::HDC source = OpenContext();
    if (!source)
        return false;
    gdi::BLENDFUNCTION blend;
    blend.BlendOp = gdi::AC_SRC_OVER;
    blend.SourceConstantAlpha = 255;
    blend.AlphaFormat = gdi::AC_SRC_ALPHA;
    bool ok;
    if (IsRasterDisplay(dc)) {
        ok = gdi::AlphaBlend(dc, x, y, width, height, source, 0, 0, width_, height_, blend);
    } else {
        // A printer is not read back: the bitmap is composed over white paper in a
        // copy, and the copy goes to the page.
        cairo_surface_t* s = NewSurface(std::abs(width), std::abs(height));
        ok = s != nullptr;
        if (s) {
            gdi::HDC paper = gdi::CreateSurfaceDC(s);
            // The paper starts at 0, 0 and has no negative extent, hence the absolute sizes here
            // and in the copy to the page.
            const gdi::RECT all { 0, 0, std::abs(width), std::abs(height) };
            gdi::FillRect(paper, &all, gdi::GetStockObject(gdi::WHITE_BRUSH));
            ok = gdi::AlphaBlend(paper, 0, 0, all.right, all.bottom, source, 0, 0, width_, height_, blend) &&
                 gdi::BitBlt(dc, x, y, all.right, all.bottom, paper, 0, 0, gdi::SRCCOPY);
            gdi::DeleteDC(paper);
            cairo_surface_destroy(s);
        }
    }
    CloseContext();
    return ok;
}

bool VCachedBitmap::Draw(gdi::HDC dc, int32_t x, int32_t y, uint32_t rop)
{
    if (!bitmap_ || !dc)
        return false;
    // With alpha the raster operation is not used; the bitmap is blended.
    if (hasAlpha_)
        return AlphaTo(dc, x, y, width_, height_);
    gdi::HDC source = OpenContext();
    const bool ok = source && gdi::BitBlt(dc, x, y, width_, height_, source, 0, 0, rop);
    CloseContext();
    return ok;
}

bool VCachedBitmap::DrawScaled(gdi::HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rop)
{
    if (!bitmap_ || !dc)
        return false;
    // Either match is enough: a 32 x 32 bitmap asked for at 32 x 64 is drawn 32 x 32.
    if (width == width_ || height == height_)
        return Draw(dc, x, y, rop);
    if (hasAlpha_)
        return AlphaTo(dc, x, y, width, height);
    gdi::HDC source = OpenContext();
    // COLORONCOLOR drops or repeats pixels without mixing them. The call answers the former mode,
    // or 0 on failure, when there is nothing to put back.
    const int32_t mode = gdi::SetStretchBltMode(dc, gdi::COLORONCOLOR);
    const bool ok = source && gdi::StretchBlt(dc, x, y, width, height, source, 0, 0, width_, height_, rop);
    if (mode)
        gdi::SetStretchBltMode(dc, mode);
    CloseContext();
    return ok;
}

void VCachedBitmap::DrawInRect(const TbRect& rect, bool transparent, const RGBColor& key)
{
    if (!bitmap_ || TbRectIsEmpty(rect))
        return;
    PortDeviceScope device;
    gdi::HDC dc = device.dc();
    if (!dc)
        return;
    const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    // Alpha takes precedence over the key colour, so a masked bitmap ignores transparent and key.
    if (hasAlpha_) {
        AlphaTo(dc, rect.left, rect.top, w, h);
    } else if (transparent) {
        gdi::HDC source = OpenContext();
        if (source)
            gdi::TransparentBlt(dc, rect.left, rect.top, w, h, source, 0, 0, width_, height_, ToColorRef(key));
        CloseContext();
    } else if (w == width_ && h == height_) {
        Draw(dc, rect.left, rect.top, gdi::SRCCOPY);
    } else {
        gdi::HDC source = OpenContext();
        const int32_t mode = gdi::SetStretchBltMode(dc, gdi::COLORONCOLOR);
        if (source)
            gdi::StretchBlt(dc, rect.left, rect.top, w, h, source, 0, 0, width_, height_, gdi::SRCCOPY);
        if (mode)
            gdi::SetStretchBltMode(dc, mode);
        CloseContext();
    }
}

void VCachedBitmap::DrawTiled(const TbRect& rect, int32_t tileWidth, int32_t tileHeight, uint32_t rop)
{
    if (!bitmap_ || TbRectIsEmpty(rect))
        return;
    // Steps larger than the bitmap leave gaps and smaller ones overlap. Both must end up positive
    // for the loops below to advance.
    if (tileWidth <= 0)
        tileWidth = width_;
    if (tileHeight <= 0)
        tileHeight = height_;
    PortDeviceScope device;
    gdi::HDC dc = device.dc();
    if (!dc)
        return;
    // The tiles stay inside the rectangle (in the port's coordinates, as the device's
    // origin now reads them).
    gdi::IntersectClipRect(dc, rect.left, rect.top, rect.right, rect.bottom);
    // The last tiles may overhang: 32-pixel steps over 100 pixels start at 0, 32, 64 and 96, and
    // the clip leaves 4 pixels of the last. PortDeviceScope removes that clip on return.
    for (int32_t y = rect.top; y < rect.bottom; y += tileHeight)
        for (int32_t x = rect.left; x < rect.right; x += tileWidth)
            Draw(dc, x, y, rop);
}

void VCachedBitmap::ToGray()
{
    if (!bitmap_)
        return;
    cairo_surface_flush(bitmap_);
    for (int32_t y = 0; y < height_; ++y) {
        uint32_t* row = Row(bitmap_, y);
        for (int32_t x = 0; x < width_; ++x) {
            const uint32_t p = row[x];
            const uint32_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
            // The weights add up to 1000, so white stays 255, while pure red gives 299 * 255 /
            // 1000 = 76. On premultiplied colours the average cannot exceed the largest part, so
            // the grey stays within alpha.
            const uint32_t grey = (299 * r + 587 * g + 114 * b) / 1000;
            if (r == 0 && g == 0 && b == 0)
                continue;
            row[x] = (p & 0xFF000000u) | grey << 16 | grey << 8 | grey;
        }
    }
    cairo_surface_mark_dirty(bitmap_);
}

void VCachedBitmap::ClearToWhite()
{
    if (!bitmap_)
        return;
    cairo_surface_flush(bitmap_);
    // Alpha becomes 255 too, so a masked bitmap turns into a full white rectangle although
    // hasAlpha_ is kept.
    for (int32_t y = 0; y < height_; ++y)
        std::fill_n(Row(bitmap_, y), width_, 0xFFFFFFFFu);
    cairo_surface_mark_dirty(bitmap_);
}

bool VCachedBitmap::IsRasterDisplay(gdi::HDC dc)
{
    return dc && gdi::GetDeviceCaps(dc, gdi::TECHNOLOGY) == gdi::DT_RASDISPLAY;
}

// Describes the surface's own memory, not a copy: baseAddr holds until the bitmap is refilled or
// destroyed. An empty bitmap gives a default TbBitMap.
TbBitMap VCachedBitmap::Bits() const
{
    TbBitMap bits;
    if (!bitmap_)
        return bits;
    cairo_surface_flush(bitmap_);
    bits.baseAddr = cairo_image_surface_get_data(bitmap_);
    bits.rowBytes = cairo_image_surface_get_stride(bitmap_);
    bits.bounds = TbRect { 0, 0, int16_t(height_), int16_t(width_) };
    bits.depth = 32;
    return bits;
}

// ---- VResBitmapCache

VResBitmapCache::~VResBitmapCache()
{
    // Bitmaps can outlive the cache; with the mark cleared their destructors no longer look for
    // it.
    for (auto* map : { &resources_, &others_ })
        for (auto& [number, bitmap] : *map)
            bitmap->cached_ = 0;
    resources_.clear();
    others_.clear();
    if (gResBitmapCache == this)
        gResBitmapCache = nullptr;
}

VResBitmapCache* VResBitmapCache::Instance(bool make)
{
    if (!gResBitmapCache && make)
        gResBitmapCache = new VResBitmapCache;
    // Answers null also when the global holds an object of another class.
    return dynamic_cast<VResBitmapCache*>(gResBitmapCache);
}

VCachedBitmap* VResBitmapCache::Lookup(int16_t number, bool resources)
{
    auto& map = resources ? resources_ : others_;
    auto it = map.find(number);
    if (it == map.end())
        return nullptr;
    // The reference added here is the caller's to release; the map itself counts for none.
    it->second->Retain();
    return it->second;
}

void VResBitmapCache::Enter(int16_t number, VCachedBitmap* bitmap, bool resources)
{
    if (!bitmap)
        return;
    // Removes earlier entries first, so a bitmap stands under one number in one map. It also keeps
    // the search below from finding this same bitmap and clearing its mark.
    Forget(bitmap);
    auto& map = resources ? resources_ : others_;
    auto it = map.find(number);
    if (it != map.end())
        it->second->cached_ = 0; // the older one stays its owners', uncached
    map[number] = bitmap;
    bitmap->cached_ = 1;
    bitmap->resourceNumber_ = number;
}

// Searches both maps by pointer, not by resourceNumber_. erase answers the next position, so the
// loop can go on after a removal.
void VResBitmapCache::Forget(VCachedBitmap* bitmap)
{
    for (auto* map : { &resources_, &others_ })
        for (auto it = map->begin(); it != map->end();)
            it = it->second == bitmap ? map->erase(it) : std::next(it);
    bitmap->cached_ = 0;
}

bool ProcessAllowsBitmapCaching()
{
    const taskuser* record = CurrentTaskUser();
    // No record means no restriction.
    return record == nullptr || record->noBitmapCaching == 0;
}

VCachedBitmap* GetCachedPictBitmap(int16_t number)
{
    VResBitmapCache* cache = VResBitmapCache::Instance(true);
    // The lookup comes before the permission test, so a process that may not enter bitmaps still
    // shares those already there.
    if (cache)
        if (VCachedBitmap* found = cache->Lookup(number))
            return found;
    if (!TbResourceGet(kPictType, number))
        return nullptr;
    // A picture that is found but cannot be converted still gives a bitmap, an empty one; IsEmpty
    // tells.
    VCachedBitmap* bitmap = new VCachedBitmap(number, 0, 0);
    if (bitmap && cache && ProcessAllowsBitmapCaching())
        cache->Enter(number, bitmap);
    return bitmap;
}
