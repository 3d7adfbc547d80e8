// Reading what the built 7q shows on an X server (Xvfb): a command's output, the
// window's pixels through ImageMagick's import, and the titles of the menu bar strip.
#pragma once

#include "tests/support/ScreenSupport.h"

#include "host/SystemColors.h"

#include <cairo.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace xshots {

// What a command printed on its standard output (the command line is fixed here).
inline std::string Output(const std::string& command)
{
    std::string out;
    if (std::FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p))
            out += buffer;
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// The window's pixels as the X server shows them; null when they cannot be read.
struct Shot {
    explicit Shot(const std::string& window, const std::filesystem::path& file)
    {
        if (std::system(("timeout 30 import -window " + window + " " + file.string() + " 2>/dev/null").c_str()) == 0)
            surface = testsupport::LoadPngArgb(file);
    }
    ~Shot()
    {
        if (surface)
            cairo_surface_destroy(surface);
    }
    Shot(const Shot&) = delete;
    Shot& operator=(const Shot&) = delete;
    uint32_t At(int x, int y) const { return testsupport::ColorAt(surface, x, y); }
    int Width() const { return surface ? cairo_image_surface_get_width(surface) : 0; }
    int Height() const { return surface ? cairo_image_surface_get_height(surface) : 0; }
    cairo_surface_t* surface = nullptr;
};

// The strip's titles as the columns of their text: runs of inked columns set apart by
// the 14 pixels each title adds to its text.
inline std::vector<std::pair<int, int>> TitleInk(const Shot& shot, uint32_t strip)
{
    std::vector<std::pair<int, int>> runs;
    int gap = 100;
    for (int x = 0; x < shot.Width(); ++x) {
        bool ink = false;
        for (int y = 2; y < 17 && !ink; ++y)
            ink = shot.At(x, y) != strip;
        if (!ink) {
            ++gap;
            continue;
        }
        if (gap >= 6)
            runs.push_back({ x, x });
        runs.back().second = x;
        gap = 0;
    }
    return runs;
}

// The first visible window of process `pid` on the display, empty when none shows yet.
inline std::string WindowOfProcess(int pid)
{
    return Output("xdotool search --onlyvisible --pid " + std::to_string(pid) + " | head -1");
}

// The menu bar's titles as the window shows them now (shot into `png`); none while the
// strip is not drawn across the window yet.
inline std::vector<std::pair<int, int>> MenuTitles(const std::string& window, const std::filesystem::path& png)
{
    const uint32_t strip = gdi::GetSysColor(gdi::COLOR_MENU);
    Shot shot(window, png);
    if (shot.Width() < 100 || shot.At(shot.Width() - 3, 3) != strip)
        return {};
    return TitleInk(shot, strip);
}

// Bands of text rows in the left half of the shot from row `top` down: rows with dark
// pixels, set apart by at least 3 rows without.
inline int TextBands(const Shot& shot, int top)
{
    int count = 0, gap = 100;
    for (int y = top; y < shot.Height(); ++y) {
        bool ink = false;
        for (int x = 0; x < shot.Width() / 2 && !ink; ++x) {
            const uint32_t c = shot.At(x, y);
            ink = (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 3 * 96;
        }
        if (ink && gap >= 3)
            ++count;
        gap = ink ? 0 : gap + 1;
    }
    return count;
}

// The pixels of column x from row `top` to `bottom` (a menu opening over them changes
// them); empty when the shot is too small.
inline std::vector<uint32_t> ColumnPixels(const Shot& shot, int x, int top, int bottom)
{
    std::vector<uint32_t> column;
    if (x < 0 || x >= shot.Width() || bottom > shot.Height())
        return column;
    for (int y = top; y < bottom; ++y)
        column.push_back(shot.At(x, y));
    return column;
}

} // namespace xshots
