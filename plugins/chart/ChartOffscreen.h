// Offscreen buffers of the chart: pixel data of depth 1, 2, 4, 8, 16 or 32 in a
// handle, rows padded to 16 bits, drawn into through an offscreen world of the
// toolbox layer, copied to ports and to each other, trimmed to the pixels set and
// rotated pixel by pixel. One-bit data have bit 7 of a byte as the leftmost pixel and
// 1 for black; 32-bit data hold host-order 0xAARRGGBB words.
#pragma once

#include "plugins/chart/ChartDocument.h"
#include "toolbox/Ports.h"
#include "toolbox/Types.h"

#include <cstdint>

// Held in memory only (never stored byte for byte): its fields keep their natural
// alignment, so that they are read and passed by reference safely.
struct ChartOffscreen {
    int32_t pixels;       // handle of the pixel data
    int32_t size;         // bytes of pixel data (row bytes x height)
    uint8_t inTempMemory; // the data came from temporary memory
    int16_t depth;
    int16_t rowBytes;
    TbRect bounds;
};

inline constexpr int16_t kChartErrRowTooLong = 25;
inline constexpr int32_t kChartMaxRowBytes = 8190;

// Row bytes of a buffer: 2 x ((depth x width - 1) div 16) + 2; 0 when the row would
// be longer than 8,190 bytes (or the width is not positive).
int32_t ChartOffscreenRowBytes(int16_t depth, int32_t width);

// 25 when the row would be too long, paramErr for another depth or an empty
// rectangle; else the memory error (0 on success, the record filled). The data start
// cleared (white).
OSErr ChartNewOffscreen(ChartDocument& doc, bool useTempMemory, int16_t depth, const TbRect& bounds,
    ChartOffscreen* record);
void ChartDisposeOffscreen(ChartOffscreen* record);
void ChartLockOffscreen(ChartOffscreen* record);
void ChartUnlockOffscreen(ChartOffscreen* record);

// Draws into the buffer: the routine runs with a port on the buffer current (its
// port rectangle and clip the bounds; text state and pen those of the port current
// before). A one-bit buffer takes what is drawn darker than mid-grey as set. A
// deeper buffer is drawn only at the screen's depth. False when nothing was drawn.
using ChartOffscreenRoutine = void (*)(ChartDocument& doc, void* argument);
bool ChartDrawIntoOffscreen(ChartDocument& doc, ChartOffscreen& record, ChartOffscreenRoutine routine, void* argument);

// Copies the buffer into the current port (a deeper buffer only at the screen's
// depth); false when nothing was copied.
bool ChartCopyFromOffscreen(ChartDocument& doc, const ChartOffscreen& record, const TbRect& sourceRect,
    const TbRect& destRect, int16_t mode, TbRgnHandle mask);
// Copies between two buffers.
bool ChartCopyOffscreen(ChartDocument& doc, const ChartOffscreen& source, ChartOffscreen& dest, const TbRect& sourceRect,
    const TbRect& destRect, int16_t mode, TbRgnHandle mask);

// The smallest rectangle holding every set pixel of a one-bit buffer (empty when
// none is set); a deeper buffer's bounds.
void ChartTrimOffscreen(ChartDocument& doc, TbRect* trimmed, const ChartOffscreen& record);

// A new buffer of the source's depth holding sourceRect turned counter-clockwise by
// `degrees` about its centre; its bounds are the rotated rectangle's box placed at
// (0, 0). On failure the output's pixels handle is 0 and the answer the error.
OSErr ChartRotateOffscreen(ChartDocument& doc, int16_t degrees, const ChartOffscreen& source, const TbRect& sourceRect,
    ChartOffscreen* out);

// The buffer as a bit map for the toolbox's copies (data locked meanwhile by the
// caller); a 1-bit one draws its set pixels in the fore colour.
TbBitMap ChartOffscreenBits(const ChartOffscreen& record);
// A pixel's value (the index, or the 32-bit word); 0 outside the bounds.
uint32_t ChartOffscreenPixel(const ChartOffscreen& record, int16_t h, int16_t v);
void ChartSetOffscreenPixel(ChartOffscreen& record, int16_t h, int16_t v, uint32_t value);
