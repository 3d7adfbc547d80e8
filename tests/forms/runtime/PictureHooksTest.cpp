// The picture drawing hooks on a real port: light grey drawn lighter from a copy (the
// image and its colour table stay as they were), the transparent hook leaving the
// back colour undrawn, and the port's routines as they were once a hook is removed.
#include "forms/runtime/PictureDrawing.h"
#include "tests/toolbox/PortTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using porttest::ScopedPort;

namespace {

TEST(PictureHooksTest, LightGreyPixelsAndEntries)
{
    struct Case {
        uint32_t pixel, drawn;
    } cases[] = {
        { 0xFFC0C0C0, 0xFFDFDFDF },
        { 0x80C5C5C5, 0x80DFDFDF }, // the top four bits decide; alpha stays
        { 0xFFCFC0CC, 0xFFDFDFDF },
        { 0xFFB0B0B0, 0xFFB0B0B0 },
        { 0xFFC0C0B0, 0xFFC0C0B0 }, // one component off
        { 0xFFD0D0D0, 0xFFD0D0D0 },
    };
    for (const Case& c : cases) {
        uint32_t p = c.pixel;
        EXPECT_EQ(LightenLightGreyPixel(p), c.pixel != c.drawn) << std::hex << c.pixel;
        EXPECT_EQ(p, c.drawn) << std::hex << c.pixel;
    }
    struct Entry {
        RGBColor in;
        bool white;
    } entries[] = {
        { { 0xC000, 0xC000, 0xC000 }, true },
        { { 0xB800, 0xC7FF, 0xC100 }, true },  // rounds to 0xC000
        { { 0xB7FF, 0xC000, 0xC000 }, false }, // rounds to 0xB000
        { { 0xC000, 0xC000, 0xC800 }, false }, // rounds to 0xD000
    };
    for (const Entry& e : entries) {
        RGBColor c = e.in;
        EXPECT_EQ(LightenLightGreyEntry(c), e.white) << std::hex << e.in.red << " " << e.in.blue;
        EXPECT_EQ(c.red == 0xFFFF && c.green == 0xFFFF && c.blue == 0xFFFF, e.white);
    }
}

TEST(PictureHooksTest, TheLightGreyHookDrawsFromACopy)
{
    ScopedPort port(4, 2);
    // A 32-bit image: light grey, dark grey, light grey, red.
    std::vector<uint32_t> pixels = { 0xFFC0C0C0, 0xFF404040, 0xFFC5C5C5, 0xFFFF0000 };
    const std::vector<uint32_t> before = pixels;
    TbBitMap direct;
    direct.baseAddr = reinterpret_cast<const uint8_t*>(pixels.data());
    direct.rowBytes = 16;
    direct.bounds = TbRect { 0, 0, 1, 4 };
    direct.depth = 32;
    // An 8-bit image of entries 0 and 1 of its table, entry 1 light grey.
    const RGBColor table[2] = { { 0, 0, 0 }, { 0xC000, 0xC000, 0xC000 } };
    const uint8_t indexes[4] = { 1, 0, 1, 1 };
    TbBitMap indexed;
    indexed.baseAddr = indexes;
    indexed.rowBytes = 4;
    indexed.bounds = TbRect { 0, 0, 1, 4 };
    indexed.depth = 8;
    indexed.colors = table;
    indexed.colorCount = 2;

    PictureHookInstallation hook;
    InstallLightGreyHook(hook);
    TbBitsCopy(direct, direct.bounds, TbRect { 0, 0, 1, 4 }, kTbSrcCopy, nullptr);
    TbBitsCopy(indexed, indexed.bounds, TbRect { 1, 0, 2, 4 }, kTbSrcCopy, nullptr);
    RemoveDrawingHook(hook);
    EXPECT_EQ(port.at(0, 0), 0xDFDFDFu);
    EXPECT_EQ(port.at(1, 0), 0x404040u);
    EXPECT_EQ(port.at(2, 0), 0xDFDFDFu);
    EXPECT_EQ(port.at(3, 0), 0xFF0000u);
    EXPECT_EQ(port.at(0, 1), 0xFFFFFFu) << "the grey entry draws white";
    EXPECT_EQ(port.at(1, 1), 0x000000u);
    EXPECT_EQ(pixels, before) << "the image itself is not lightened";
    EXPECT_EQ(table[1].red, 0xC000) << "nor its colour table";
    // Without the hook the same image draws as it is.
    TbBitsCopy(direct, direct.bounds, TbRect { 0, 0, 1, 4 }, kTbSrcCopy, nullptr);
    EXPECT_EQ(port.at(0, 0), 0xC0C0C0u);
}

TEST(PictureHooksTest, TheTransparentHookLeavesTheBackColourUndrawn)
{
    ScopedPort port(2, 1);
    TbForeColorSet(RGBColor { 0xFFFF, 0, 0 });
    TbRectPaint(TbRect { 0, 0, 1, 2 });
    TbForeColorSet(RGBColor { 0, 0, 0 });
    const uint32_t pixels[2] = { 0xFFFFFFFF, 0xFF0000FF };
    TbBitMap image;
    image.baseAddr = reinterpret_cast<const uint8_t*>(pixels);
    image.rowBytes = 8;
    image.bounds = TbRect { 0, 0, 1, 2 };
    image.depth = 32;
    PictureHookInstallation hook;
    InstallTransparentHook(hook);
    TbBitsCopy(image, image.bounds, image.bounds, kTbSrcCopy, nullptr);
    RemoveDrawingHook(hook);
    EXPECT_EQ(port.at(0, 0), 0xFF0000u) << "white, the back colour, is the key colour";
    EXPECT_EQ(port.at(1, 0), 0x0000FFu);
}

TEST(PictureHooksTest, RemovingAHookLeavesThePortsRoutinesAsTheyWere)
{
    ScopedPort port(1, 1);
    // A port without a routines record gets the hook's and loses it again.
    PictureHookInstallation hook;
    InstallLightGreyHook(hook);
    EXPECT_EQ(hook.port, &port.port());
    ASSERT_NE(port.port().routines, nullptr);
    RemoveDrawingHook(hook);
    EXPECT_EQ(port.port().routines, nullptr);
    // A record of its own (standard bits, null) keeps it and its bits routine, nested
    // hooks included.
    TbDrawingRoutines own {};
    port.port().routines = &own;
    PictureHookInstallation outer, inner;
    InstallTransparentHook(outer);
    const auto transparent = own.bits;
    EXPECT_NE(transparent, nullptr);
    InstallLightGreyHook(inner);
    EXPECT_NE(own.bits, transparent);
    RemoveDrawingHook(inner);
    EXPECT_EQ(own.bits, transparent);
    RemoveDrawingHook(outer);
    EXPECT_EQ(port.port().routines, &own);
    EXPECT_EQ(own.bits, nullptr);
    // The reference port is never changed.
    port.port().routines = nullptr;
    PictureHookReferencePort() = &port.port();
    InstallTransparentHook(hook);
    EXPECT_EQ(port.port().routines, nullptr);
    RemoveDrawingHook(hook);
    PictureHookReferencePort() = nullptr;
}

} // namespace
