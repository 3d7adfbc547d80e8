// VIcon: a colour icon of a 'cicn' resource, drawn through a monochrome mask, a colour
// bitmap and a one-bit icon bitmap made on first draw; the placement of a picture in
// its box by display format; the rotation of packed bitmaps of rotated text.
//
// 'cicn' (big-endian, as the resource files hold it): a 50-byte pixel map (row bytes
// at 4, bounds top, left, bottom, right at 6, pack type at 16, pixel type at 30,
// pixel size at 32, component count at 34), a 14-byte mask bit map (row bytes at 54,
// bounds at 56), a 14-byte icon bit map (row bytes at 68, bounds at 70) and a 4-byte
// handle, 82 bytes in all; then the mask bits, the icon bits, the colour table (8
// bytes and 8 per entry, its size less one at its offset 6) and the pixel rows. An icon
// whose parts do not fit the resource is taken as missing.
#pragma once

#include "framework/graphics/VShape.h"
#include "host/Gdi.h"
#include "toolbox/Types.h"

#include <cstdint>

class VPainter;
class VPicture;
class VResourceFile;
class VString;

class VIcon : public VShape {
public:
    VIcon(VResourceFile* file, const char* name);
    VIcon(VResourceFile* file, ConstStringPtr name);
    VIcon(VResourceFile* file, const VString& name);
    VIcon(VResourceFile* file, int16_t id);
    // From a 'cicn' resource's bytes already loaded (copied); no data when they are
    // damaged.
    VIcon(const uint8_t* data, int32_t size, int16_t id);
    VIcon(const VIcon& other);
    VIcon& operator=(const VIcon&) = delete;
    ~VIcon() override;

    int16_t GetResourceId() const { return fId; }
    bool HasData() const { return fData != nullptr; }
    // False when the resource's parts cannot be made.
    bool BuildBitmaps(VPainter& painter);
    void DeleteBitmaps();
    // The icon drawn in mode 0 on the background colour, as a picture of its size.
    VPicture* MakePicture(uint32_t backRgb);

    gdi::HDC GetMaskBitmap() const { return fMask; }
    gdi::HDC GetColorBitmap() const { return fColor; }
    gdi::HDC GetIconBitmap() const { return fIcon; }

private:
    void Load(VResourceFile* file, int16_t id);
    void Take(const uint8_t* bytes, int32_t size, int16_t id);
    void LoadNamed(VResourceFile* file, ConstStringPtr name);

    Handle fData = nullptr;
    gdi::HDC fColor = nullptr, fMask = nullptr, fIcon = nullptr;
    int16_t fId = -1;
};

// Whether a 'cicn' resource's parts fit its size.
bool IsValidColorIcon(const uint8_t* data, int32_t size);

// Bytes per row of a packed bitmap, rounded up to a multiple of the alignment (2, 4,
// 8 or 16; another value rounds nothing).
int32_t RowBytesFor(int32_t width, int32_t depth, int32_t alignment);

struct RotatedBits {
    uint8_t* bits = nullptr; // the caller's, delete[]
    int32_t rowBytes = 0;
    int32_t width = 0, height = 0;
    int32_t dx = 0, dy = 0; // the new origin's offset
};
// The bits rotated by the angle in degrees (counter-clockwise on screen), nearest
// neighbour; 90, 180 and 270 (within 0.01) by exact index mappings. Pixels from outside
// the source take the background byte (set bits in a 1-bit result).
RotatedBits RotateBits(const uint8_t* bits, int32_t rowBytes, int32_t width, int32_t height, double angle,
    int32_t depth, int32_t alignment, uint8_t background);
