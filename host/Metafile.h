// Recorded pictures of the device layer (the metafiles of the Win32 drawing model): a
// metafile device records what is drawn on it and closes into a block of bytes that can
// be played, scaled, into any device.
//
// Our serialisation, little-endian like the layer's own records: a header record laid
// out as the enhanced-metafile header (type 1 at 0, its size 88 at 4, the bounds in
// device pixels at 8, the frame in 0.01 mm at 24, the signature " EMF" at 40, version
// 0x10000, total bytes, record count, 0 handles, the description's length and offset
// (0), no palette, the reference device's size in pixels at 72 and in millimetres at
// 80); one record of the drawing (type 0x37510001, its size, width and height, then
// the pixels as 32-bit 0x00RRGGBB words, rows top-down); the end record (type 14, size
// 20). What is drawn is kept as pixels at the reference device's resolution: the least
// display list that replays every raster operation exactly. Bytes of other metafiles
// (stored from elsewhere) are kept as they are and play as nothing.
#pragma once

#include "host/Gdi.h"

#include <cstdint>
#include <vector>

namespace gdi {

// A recording device over `frame` (0.01 mm; null: the whole reference device) at the
// reference device's resolution, or of width x height pixels when they are given;
// null when it cannot be made.
HDC CreateMetafileDC(HDC reference, const RECT* frame, int32_t width = 0, int32_t height = 0);
bool IsMetafileDC(HDC dc);
// Ends the recording, deletes the device and answers the bytes (empty when dc is no
// recording device).
std::vector<uint8_t> CloseMetafileDC(HDC dc);
// Plays the bytes scaled into rect of dest; false for bytes that are not ours.
bool PlayMetafile(HDC dest, const uint8_t* bytes, size_t size, const RECT& rect);
// The frame (0.01 mm) of a metafile's header; false without one.
bool GetMetafileFrame(const uint8_t* bytes, size_t size, RECT* frame);

} // namespace gdi
