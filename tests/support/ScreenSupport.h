// Looking at the screen in tests: saving it as a PNG file and reading its pixels.
#pragma once

#include <cstdint>
#include <filesystem>

typedef struct _cairo_surface cairo_surface_t;

namespace testsupport {

// Writes the display's screen surface as a PNG file; false without a screen or when
// the file cannot be written.
bool SaveScreenPng(const std::filesystem::path& path);
bool SaveSurfacePng(cairo_surface_t* surface, const std::filesystem::path& path);

// A PNG file read back as an ARGB32 image surface (the caller destroys it); null when
// the file cannot be read.
cairo_surface_t* LoadPngArgb(const std::filesystem::path& path);

// The pixel at x, y of an ARGB32 image surface as stored, 0xAARRGGBB (premultiplied,
// so an opaque pixel reads as its plain colour); 0 outside the surface or for another
// kind of surface.
uint32_t PixelAt(cairo_surface_t* surface, int x, int y);

} // namespace testsupport
