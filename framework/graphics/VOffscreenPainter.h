// The painters over devices other than a window: VOffscreenPainter draws into a
// bitmap of a chosen size and depth and turns it into a PICT picture;
// VComputingPainter is a one-pixel device for measuring text and layout;
// VPrinterPainter draws on a printer device with a zoom set at construction. Each is
// a VPainter and overrides only its kind's answers.
//
// MakePict writes PICT version 2 (big-endian opcodes; the handle's size word and frame
// in host order, as every PICT handle of the framework holds them):
//     size word 0, frame (0, 0, height, width)
//     0x0011 0x02FF; 0x0C00 version -1, bounds as 16.16 left, top, right, bottom, 0
//     0x0001 clip: size 10, (0, 0, height, width)
//     2, 4, 8 bits: 0x0098 pixel map with a colour table of the layer's palette, rows
//         packed (8-bit counts up to 250 row bytes, 16-bit above; rows under 8 bytes
//         unpacked)
//     16 bits: 0x009A, pack type 1, big-endian words
//     24, 32 bits: 0x009A, pack type 4, each row's red, green and blue planes packed
//         together
//     1 bit: no pixels
//     a zero byte to an even length, 0x00FF
// Row bytes above 0x3FFF cannot be written in the pixel map's 14 bits: such a bitmap
// gives no picture.
#pragma once

#include "framework/graphics/VPainter.h"

#include "toolbox/Types.h"

#include <cstdint>

class VPictData;

class VOffscreenPainter : public VPainter {
public:
    // bitsPerPixel 0: the screen's depth. Depths 1, 2, 4, 8, 16, 24, 32.
    VOffscreenPainter(int32_t width, int32_t height, int32_t bitsPerPixel = 0);
    ~VOffscreenPainter() override;

    int32_t GetWidth() const override { return fWidth; }
    int32_t GetHeight() const override { return fHeight; }

    // A new picture of the bitmap, or null (no bitmap, a depth without a picture
    // form, rows too long).
    VPictData* MakePict();
    // The same picture as a bare handle (the caller's), or null.
    Handle MakePictHandle();
    // A frame of a window drawn here (DrawAll) lands with its top left at the bitmap's:
    // what was at the frame's window position is at (0, 0).
    void PlaceFrameAtOrigin(const class VFrame& frame);
    int32_t GetDepth() const { return fDepth; }
    // The bitmap's own size (at least 8 x 1).
    int32_t GetBitmapWidth() const { return fBitmapWidth; }
    int32_t GetBitmapHeight() const { return fBitmapHeight; }
    // DIB bytes per row at the depth (4-byte aligned).
    int32_t GetRowBytes() const;

private:
    int32_t fWidth, fHeight;
    int32_t fDepth = 0;
    int32_t fBitmapWidth = 0, fBitmapHeight = 0;
    cairo_surface_t* fBits = nullptr;
    gdi::HDC fDevice = nullptr;
};

class VEmfData;
class VPicture;

// Records what is drawn on it into a metafile (host/Metafile.h) that becomes a
// picture. The recording covers (x, y, width, height) of the reference device, whose
// millimetre size and resolution give the metafile's frame in 0.01 mm.
class VPictureRecorder : public VPainter {
public:
    // reference null: the current port's device.
    VPictureRecorder(gdi::HDC reference, int32_t x, int32_t y, int32_t width, int32_t height, bool useScreen = false);
    // Over a recording device that stays its owner's.
    explicit VPictureRecorder(gdi::HDC metafileDevice);
    ~VPictureRecorder() override;

    bool IsRecorder() const override { return true; }
    bool IsRecording() const { return fRecording; }
    // The metafile (a new handle, the caller's), or null when not recording.
    Handle CloseRecording();
    VEmfData* CloseToEmfData();
    VPicture* CloseToPicture();
    const gdi::RECT& GetFrame() const { return fFrame; }

private:
    bool fRecording = false;
    gdi::HDC fDevice = nullptr;
    gdi::RECT fFrame { 0, 0, 0, 0 };
};

class VComputingPainter : public VPainter {
public:
    VComputingPainter();
    ~VComputingPainter() override;

private:
    gdi::HDC fDevice = nullptr;
};

class VPrinterPainter : public VPainter {
public:
    explicit VPrinterPainter(gdi::HDC printer);
    VPrinterPainter(gdi::HDC printer, double zx, double zy);
    int32_t IsPrinter() const override { return 1; }
};

// Entry i (0 to 255) of the layer's fixed palette, as a COLORREF: the 6 x 6 x 6 cube
// from white without black, ramps of red, green, blue and grey, then black.
uint32_t LayerPaletteColor(int32_t index);
