// Looking at the screen in tests: saving it as a PNG file and reading its pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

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

// A new image surface holding the pixels of `surface` (the caller destroys it).
cairo_surface_t* CopyOfSurface(cairo_surface_t* surface);

// A copy of the display's screen at every present while it lives: what a modal loop
// (a menu being tracked) showed, looked at after it returned.
class PresentedScreens {
public:
    PresentedScreens();
    ~PresentedScreens();
    PresentedScreens(const PresentedScreens&) = delete;
    PresentedScreens& operator=(const PresentedScreens&) = delete;

    size_t Count() const { return fShown.size(); }
    // Screen `i` in the order shown; null past the end.
    cairo_surface_t* Shown(size_t i) const { return i < fShown.size() ? fShown[i] : nullptr; }
    // The one before the latest: the last open state of a loop that presents once
    // more when it closes.
    cairo_surface_t* BeforeLast() const { return fShown.size() >= 2 ? fShown[fShown.size() - 2] : nullptr; }
    cairo_surface_t* Last() const { return fShown.empty() ? nullptr : fShown.back(); }
    void Clear();

private:
    std::vector<cairo_surface_t*> fShown;
};

// The colour of a pixel as the device layer writes colours (0x00BBGGRR), 0 outside.
uint32_t ColorAt(cairo_surface_t* surface, int x, int y);

} // namespace testsupport
