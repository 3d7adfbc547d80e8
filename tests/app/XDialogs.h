// The program's dialogs as a test on an X server finds them: the front dialog's title
// strip, a rectangle's pixels to see it change, and a file the program wrote.
#pragma once

#include "tests/app/XProgram.h"
#include "tests/app/XWindowShots.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace xdialogs {

// The active title strip's colour (as ColorAt gives it).
inline bool IsTitleColour(uint32_t c)
{
    const int r = int(c & 0xFF), g = int(c >> 8 & 0xFF), b = int(c >> 16 & 0xFF);
    return std::abs(r - 204) < 8 && std::abs(g - 204) < 8 && std::abs(b - 219) < 8;
}

// The top left of the front dialog's title strip, centred in the window below its
// menu bar and tool bar; (-1, -1) when there is none.
inline std::pair<int, int> DialogOrigin(const xshots::Shot& shot)
{
    const int middle = shot.Width() / 2;
    for (int y = 80; y < shot.Height(); ++y)
        if (IsTitleColour(shot.At(middle + 150, y)) && IsTitleColour(shot.At(middle - 150, y))) {
            int left = middle - 150; // clear of the title's text
            while (left > 0 && IsTitleColour(shot.At(left - 1, y)))
                --left;
            return { left, y };
        }
    return { -1, -1 };
}

// The pixels of a rectangle of the window, every second one, to see it change.
inline std::vector<uint32_t> Area(const xprogram::XProgram& x, int left, int top, int right, int bottom)
{
    const xshots::Shot shot = x.Shot();
    std::vector<uint32_t> out;
    for (int y = top; y < bottom; y += 2)
        for (int h = left; h < right; h += 2)
            out.push_back(shot.At(h, y));
    return out;
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace xdialogs
