// The program's masked picture, taken from the resource bitmap cache and drawn inside
// an offscreen bracket over a window painted green, shown on the headless screen,
// saved as PNG and read back: opaque, transparent and half-covered points.
#include "forms/windows/OffscreenDrawing.h"
#include "forms/windows/VCachedBitmap.h"

#include "app/ToolboxStart.h"
#include "host/Display.h"
#include "support/resources/ElementLists.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

#include "tests/support/ScreenSupport.h"
#include "tests/support/TestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

TEST(MaskedPictureOnScreen, OpaqueTransparentAndHalfCoveredPoints)
{
    std::vector<int16_t> files;
    for (const char* file : { "Framework.RSR", "Res7Q.RSR" }) {
        files.push_back(TbResFileOpenByName((testsupport::ShareDir() / file).string(), kTbResPermRead));
        ASSERT_NE(files.back(), kTbResNoFile) << file;
        UseProgramByteOrder(files.back());
    }
    ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
    ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 300, 200 }, "7Q", false), 0);
    const uint8_t title[] = { 1, 'W' };
    TbWindow* window = TbWindowNew(TbRect { 40, 20, 140, 220 }, title, true, false, false, 0);
    ASSERT_NE(window, nullptr);
    TbPortSetCurrent(&window->port);
    TbBackColorSet(RGBColor { 0, 0xA0A0, 0 });
    TbRectErase(window->port.portRect);

    VCachedBitmap* badge = GetCachedPictBitmap(9100);
    ASSERT_NE(badge, nullptr) << "'PICT' 9100 with 'MASK' 9100 are shipped";
    ResetOffscreenDrawing();
    BeginOffscreenDrawing(window->port.portRect);
    ASSERT_NE(CurrentOffscreenWorld(), nullptr);
    badge->DrawInRect(TbRect { 10, 10, 18, 22 }, false, RGBColor {});
    EndOffscreenDrawing();
    badge->Release();
    TbWindowsComposite(HostDisplayScreenSurface());

    const std::filesystem::path png =
        std::filesystem::temp_directory_path() / ("7q-masked-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(testsupport::SaveScreenPng(png));
    cairo_surface_t* shown = testsupport::LoadPngArgb(png);
    std::filesystem::remove(png);
    ASSERT_NE(shown, nullptr);
    // The picture's left third is opaque orange, its middle half covered, its right
    // third transparent; the window's content starts at (20, 40).
    struct Point {
        int x, y;
        uint32_t rgb;
    } const points[] = {
        { 20 + 11, 40 + 13, 0xCC3300 },
        { 20 + 15, 40 + 13, 0x656900 }, // 101 + 0, 25 + 160 x 128 / 255, 0
        { 20 + 20, 40 + 13, 0x00A000 },
        { 20 + 5, 40 + 5, 0x00A000 },
    };
    for (const Point& p : points)
        EXPECT_EQ(testsupport::PixelAt(shown, p.x, p.y) & 0xFFFFFF, p.rgb) << p.x << "," << p.y;
    cairo_surface_destroy(shown);

    TbWindowDispose(window);
    HostDisplayDestroyFrame();
    HostDisplayStop();
    ResetOffscreenDrawing();
    DisposeBitmapCache();
    for (int16_t f : files)
        TbResFileClose(f);
}

} // namespace
