// GIF output of pictures for the web server: a picture is drawn into an 8-bit
// off-screen world and the world's pixels are encoded as a GIF file (LZW compressed)
// in a TextBuffer, whose 16-bit numbers are then little-endian as the format wants.
//
// The file written:
//   "GIF87a", or "GIF89a" when a colour is transparent
//   logical screen: width, height (16-bit LE), packed byte
//     0x80 | (((b - 1) * 32) & 0xFF) | (b - 1), background index, aspect 0
//   global colour table: 2^b entries of red, green, blue (the high bytes)
//   [transparent: 0x21 0xF9 4, flags 1, delay 0 (16-bit), index t, 0]
//   image descriptor: 0x2C, left 0, top 0, width, height (16-bit LE), 0x40 or 0
//   LZW minimum code size max(b, 2); data in sub-blocks of at most 254 bytes; 0
//   trailer 0x3B
// where b, the bits per pixel, is the least with 2^b entries >= the table's entries.
//
// Each encoding keeps its own state; the off-screen world is one per process, so
// pictures are converted one at a time.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

struct TextBuffer;

// A colour table: `lastIndex` is the entry count - 1 (0..255).
struct GifColorTable {
    int16_t lastIndex = 0;
    RGBColor entries[256] = {};
};

// One byte per pixel, rows from the top; the two top bits of rowBytes are flags.
struct GifPixelMap {
    const uint8_t* pixels = nullptr;
    int16_t rowBytes = 0;
    const GifColorTable* table = nullptr;
};

// An 8-bit off-screen world: its frame moved to the origin, its pixels (rowBytes
// with the pixel-map flag set) and the 256-colour system table, white at 0 and black
// at 255.
struct GifOffscreen {
    TbRect frame = {};
    int16_t rowBytes = 0;
    uint8_t* pixels = nullptr;
    GifColorTable table;
    GifPixelMap Map() const { return GifPixelMap{pixels, rowBytes, &table}; }
};

// Errors of our own (the TextBuffer's memory errors come through unchanged).
// No pixels, bad sizes, or a pixel, background or transparency index past the table.
constexpr OSErr kGifBadImage = paramErr;

// Encodes width x height pixels of the map. transparencyStart < 0: nothing is
// transparent; else the first pixel's colour when it is white, else the first white
// entry, else transparencyStart. Interlaced images are written in the four interlace
// passes. 0, the buffer's error, or kGifBadImage (nothing is written then).
OSErr EncodeGif(TextBuffer* buffer, const GifPixelMap& map, int16_t width, int16_t height, bool interlace,
                int16_t background, int16_t transparencyStart, const GifColorTable* table);

// The classic 256-colour system table: the 6 x 6 x 6 cube from white down (black
// left out), ramps of ten reds, greens, blues and greys, then black.
const GifColorTable& GifSystemColorTable();

// Makes the world for a frame, erased to white (index 0); null when memory is short
// or the frame is empty. Closing disposes it.
GifOffscreen* OpenGifOffscreen(const TbRect& frame);
void CloseGifOffscreen();

// Draws a picture into the world. The program's own drawer plays the picture back
// through the toolbox layer (TbPictureDraw, which needs the picture layer's drawer;
// without one nothing can be drawn and PictureToGif answers null) into a port of the
// frame's size, and gives each pixel the index of the nearest colour of the world's
// table. Another drawer may take its place; null puts the program's own back.
using GifPictureDrawer = bool (*)(Handle picture, const TbRect& frame, GifOffscreen& world);
GifPictureDrawer SetGifPictureDrawer(GifPictureDrawer drawer);

// The GIF bytes of a picture (16-bit size word, then its frame as top, left, bottom,
// right, in host order as every toolbox picture handle holds them), always asking for
// transparency; the caller owns the handle.
// Null when the picture is too short or empty, cannot be drawn, or memory runs out.
Handle PictureToGif(Handle picture);
