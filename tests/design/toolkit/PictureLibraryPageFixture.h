// What the picture library's page tests share: a structure made new for each test,
// solid pictures added to its library, and where a colour lies in a painter.
#pragma once

#include "tests/engine/database/DatabaseRunFixture.h"

#include "design/toolkit/PictureLibrary.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace pictlibtest {

inline const uint32_t kRed = gdi::RGB(255, 0, 0);

inline Handle SolidPicture(int32_t w, int32_t h, uint32_t rgb)
{
    VOffscreenPainter p(w, h, 32);
    p.SetFillRGBColor(rgb);
    p.SetFillPattern(6);
    p.PaintRect(0, 0, w, h);
    VPictData* data = p.MakePict();
    Handle picture = data ? data->DetachHandle() : nullptr;
    delete data;
    return picture;
}

inline void AddPicture(VResLib& library, const char* name, int16_t id, Handle picture)
{
    uint8_t pascal[256];
    pascal[0] = uint8_t(std::strlen(name));
    std::memcpy(pascal + 1, name, pascal[0]);
    ASSERT_TRUE(library.AddItem(pascal, id, picture));
}

// "x,y wxh" of the pixels of the colour inside a part of the painter, "none" without.
inline std::string Extent(VOffscreenPainter& p, int32_t left, int32_t top, int32_t width, int32_t height, uint32_t rgb)
{
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
    for (int32_t y = top; y < top + height; ++y)
        for (int32_t x = left; x < left + width; ++x)
            if ((p.GetPixel(x, y) & 0xFFFFFF) == rgb) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    if (x1 < 0)
        return "none";
    return std::to_string(x0 - left) + "," + std::to_string(y0 - top) + " " + std::to_string(x1 - x0 + 1) + "x" +
           std::to_string(y1 - y0 + 1);
}

class PictureLibraryPageFixture : public dbrun::DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        newDatabase = true;
    }
};

} // namespace pictlibtest
