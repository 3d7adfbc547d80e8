// Pictures drawn often (icons and button faces from the program's 'PICT' resources,
// pattern tiles) turned once into a bitmap and then drawn with one transfer.
//
// A bitmap is a cairo ARGB32 image surface. With a mask ('MASK' of the same number,
// grey: black opaque, white transparent) it has alpha and its colours are
// premultiplied (c x a / 255, truncated), drawn by host/Gdi's AlphaBlend; without one
// it is opaque and drawn by BitBlt / StretchBlt. Every drawing operation opens a
// memory device over the bitmap, counts the use and deletes the device when the last
// use ends.
//
// VResBitmapCache keeps the bitmaps of resource pictures by number so that each is
// converted once. It holds no reference: a cached bitmap that is destroyed takes
// itself out of the cache.
#pragma once

#include "framework/core/VObject.h"
#include "host/Gdi.h"
#include "toolbox/Ports.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <map>

typedef struct _cairo_surface cairo_surface_t;

class VCachedBitmap : public VObject, public IRefCountable {
public:
    VCachedBitmap();
    // A new bitmap holding the other's pixels, size and alpha flag (never cached).
    VCachedBitmap(const VCachedBitmap& other);
    // 'PICT' number with 'MASK' number when there is one, from the resource chain;
    // width or height 0: the picture's frame size.
    VCachedBitmap(int16_t pictNumber, int32_t width, int32_t height);
    // A toolbox picture handle (header in host order) and a mask picture (may be null).
    VCachedBitmap(Handle picture, Handle mask, int32_t width, int32_t height);
    ~VCachedBitmap() override;
    VCachedBitmap& operator=(const VCachedBitmap&) = delete;

    // A bitmap made by one transfer of the device's (x, y, width, height).
    bool Capture(gdi::HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rop = gdi::SRCCOPY);
    // Bits of one plane: 32 bits per pixel (top-down rows of 0x00RRGGBB words) or 1
    // bit (rows padded to 16 bits, bit 7 the leftmost pixel, 1 white). False for any
    // other form; the bitmap is then empty.
    bool CreateFromBits(int32_t width, int32_t height, int32_t planes, int32_t bitsPerPixel, const void* bits);

    // The whole bitmap at (x, y); alpha blended when it has alpha.
    bool Draw(gdi::HDC dc, int32_t x, int32_t y, uint32_t rop = gdi::SRCCOPY);
    // Stretched to width x height, except that a width or a height equal to the
    // bitmap's draws it at its own size.
    bool DrawScaled(gdi::HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rop = gdi::SRCCOPY);
    // Into the current port's rectangle (local coordinates, within its clip): alpha
    // blended, or with the key colour left out, or copied (stretched when the sizes
    // differ). Nothing without a bitmap.
    void DrawInRect(const TbRect& rect, bool transparent, const RGBColor& key);
    // Copies of the bitmap over the rectangle of the current port, every tileWidth by
    // tileHeight (0: the bitmap's size) from its top-left corner.
    void DrawTiled(const TbRect& rect, int32_t tileWidth = 0, int32_t tileHeight = 0, uint32_t rop = gdi::SRCCOPY);

    // Every pixel that is not black becomes the grey of its luminance
    // (0.299 R + 0.587 G + 0.114 B, truncated).
    void ToGray();
    void ClearToWhite();
    // The device draws on a raster display (image surfaces and the screen; not a printer).
    static bool IsRasterDisplay(gdi::HDC dc);

    bool IsEmpty() const { return bitmap_ == nullptr; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    bool HasAlpha() const { return hasAlpha_ != 0; }
    bool IsCached() const { return cached_ != 0; }
    int16_t ResourceNumber() const { return resourceNumber_; }
    // The pixels (premultiplied ARGB32), null when empty.
    cairo_surface_t* Surface() const { return bitmap_; }
    // The bitmap's pixels as a toolbox bit map with bounds (0, 0, height, width).
    TbBitMap Bits() const;
    int32_t ContextUses() const { return contextUses_; }

private:
    friend class VResBitmapCache;
    void Clear();
    bool Adopt(cairo_surface_t* surface, bool alpha);
    bool MakeFromPictures(Handle picture, bool pictureFileOrder, Handle mask, bool maskFileOrder, int32_t width,
        int32_t height);
    gdi::HDC OpenContext();
    void CloseContext();
    bool AlphaTo(gdi::HDC dc, int32_t x, int32_t y, int32_t width, int32_t height);

    gdi::HDC memoryDC_ = nullptr;
    int32_t contextUses_ = 0;
    cairo_surface_t* bitmap_ = nullptr;
    int32_t width_ = 0, height_ = 0;
    uint8_t hasAlpha_ = 0;
    uint8_t cached_ = 0;
    int16_t resourceNumber_ = 0;
};

class VResBitmapCache : public VObject {
public:
    VResBitmapCache() = default;
    // Clears the cached mark of every bitmap first; the bitmaps stay their owners'.
    ~VResBitmapCache() override;

    // The bitmap entered under number (retained for the caller), or null. Without
    // `resources` the second map, of bitmaps entered by other owners, is consulted.
    VCachedBitmap* Lookup(int16_t number, bool resources = true);
    void Enter(int16_t number, VCachedBitmap* bitmap, bool resources = true);
    void Forget(VCachedBitmap* bitmap);
    size_t Count() const { return resources_.size() + others_.size(); }

    // The program-wide instance (support's gResBitmapCache), made when asked for.
    static VResBitmapCache* Instance(bool make);

private:
    std::map<int16_t, VCachedBitmap*> resources_;
    std::map<int16_t, VCachedBitmap*> others_;
};

// The cache's bitmap for 'PICT' number (with 'MASK' number): a second call answers the
// same object retained once more; null when there is no such picture. A bitmap is
// entered only when the current process's record allows caching.
VCachedBitmap* GetCachedPictBitmap(int16_t number);
// Whether the current process's record lets bitmaps into the cache (the main fiber's
// always does).
bool ProcessAllowsBitmapCaching();

// A picture's frame from its header (host order, or the file's big-endian order).
bool PictureFrame(Handle picture, bool fileOrder, TbRect* frame);
