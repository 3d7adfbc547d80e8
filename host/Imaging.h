// The imaging backend: picture files of the common formats to pixels and back, over
// libpng, libjpeg and giflib, and our own reader and writer of uncompressed BMP files.
// The framework's picture library (framework/graphics/VQuickTime.h) turns these pixels
// into PICT pictures and back.
//
// Pixels are 32-bit words 0xAARRGGBB (the order of cairo's ARGB32 surfaces on this
// host), not premultiplied, rows top-down. Decoding stops with a reason at the first
// sign of a damaged file and keeps nothing of it; a picture of more than
// kMaxImagePixels pixels or wider or higher than 32767 is refused before any pixel
// is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct PixelImage {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

enum class ImageFormat { kNone, kPng, kJpeg, kGif, kBmp };

constexpr int64_t kMaxImagePixels = int64_t(1) << 26;

// The format of a file's first bytes (its signature); kNone when none matches.
ImageFormat SniffImageFormat(const uint8_t* data, size_t size);

// False, with the reason, for data that is no picture of a known format or is
// damaged; `out` is then empty. A GIF gives its first image; a BMP of 1, 4, 8, 24 or
// 32 bits without compression (or 16 and 32 with bit fields).
bool DecodeImage(const uint8_t* data, size_t size, PixelImage& out, std::string* reason = nullptr);

// The image in the format: PNG with its alpha, JPEG at `quality` (1 to 100) over
// white (from 90 up without chroma subsampling), GIF with an exact palette when the image has at most 256 colours (one of
// them transparent for the pixels whose alpha is below 128) and a quantised one
// otherwise, BMP as 24 bits over white. False, with the reason, on failure.
bool EncodeImage(ImageFormat format, const PixelImage& image, std::vector<uint8_t>& out, int quality = 90,
    std::string* reason = nullptr);

} // namespace host
