// Toolbox windows reach the screen: composited back to front into the frame window's
// screen, presented through SDL's offscreen driver and read back from the window.
#include "host/Display.h"
#include "host/Gdi.h"
#include "host/InputState.h"
#include "tests/support/OffscreenDisplay.h"
#include "toolbox/Windows.h"

#include <SDL.h>
#include <cairo.h>
#include <gtest/gtest.h>

namespace {

class WindowComposite : public testsupport::OffscreenDisplayTest {};

void Fill(TbWindow* w, double r, double g, double b)
{
    cairo_t* cr = cairo_create(w->port.surface);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    cairo_destroy(cr);
}

// The window's pixel as SDL shows it, through a renderer over the window's surface.
uint32_t ShownPixel(SDL_Window* window, int x, int y)
{
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(SDL_GetWindowSurface(window));
    if (!renderer)
        return 0xDEADBEEF;
    SDL_Rect one { x, y, 1, 1 };
    uint32_t pixel = 0;
    const int rc = SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_RGB888, &pixel, 4);
    SDL_DestroyRenderer(renderer);
    return rc == 0 ? (pixel & 0xFFFFFF) : 0xDEADBEEF;
}

} // namespace

TEST_F(WindowComposite, TwoOverlappingWindowsShowTheFrontOneOnTop)
{
    ASSERT_EQ(HostDisplayStart(), 0);
    ASSERT_FALSE(HostDisplayIsHeadless());
    ASSERT_EQ(HostDisplayCreateFrame({ 0, 0, 320, 240 }, "7Q", true), 0);
    TbWindow* back = TbWindowNew(TbRect { 40, 20, 140, 160 }, nullptr, true, false, false, 0, true);
    TbWindow* front = TbWindowNew(TbRect { 90, 80, 200, 240 }, nullptr, true, false, false, 0, true);
    ASSERT_TRUE(back && front);
    Fill(back, 1, 0, 0);
    Fill(front, 0, 0, 1);
    TbWindowsComposite(HostDisplayScreenSurface());
    HostDisplayPresent();

    SDL_Window* window = nullptr;
    for (uint32_t id = 1; id < 16 && !window; ++id)
        window = SDL_GetWindowFromID(id);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(0xFF0000u, ShownPixel(window, 30, 50));   // the back window alone
    EXPECT_EQ(0x0000FFu, ShownPixel(window, 100, 100)); // the overlap: the front window
    EXPECT_EQ(0xFFFFFFu, ShownPixel(window, 300, 10));  // the screen around them

    // Brought forward, the back window covers the overlap.
    TbWindowSelect(back);
    TbWindowsComposite(HostDisplayScreenSurface());
    HostDisplayPresent();
    EXPECT_EQ(0xFF0000u, ShownPixel(window, 100, 100));

    // Moved away and closed: the desktop shows again where they were.
    TbWindowMove(back, 200, 160, false);
    TbWindowDispose(front);
    front = nullptr;
    ASSERT_TRUE(TbWindowsCompositePending());
    TbWindowsComposite(HostDisplayScreenSurface());
    HostDisplayPresent();
    EXPECT_FALSE(TbWindowsCompositePending());
    EXPECT_EQ(0xFFFFFFu, ShownPixel(window, 30, 50));   // the back window's old place
    EXPECT_EQ(0xFFFFFFu, ShownPixel(window, 150, 120)); // the closed window's
    EXPECT_EQ(0xFF0000u, ShownPixel(window, 210, 170)); // the back window's new place

    TbWindowDispose(back);
    TbWindowDispose(front);
    HostDisplayStop();
    HostInputReset();
}

TEST(PortSetterScope, MakesTheWindowPortCurrentAndGivesTheSavedOneBack)
{
    TbWindow* a = TbWindowNew(TbRect { 0, 0, 10, 10 }, nullptr, false, false, false, 0, true);
    TbWindow* b = TbWindowNew(TbRect { 0, 0, 10, 10 }, nullptr, false, false, false, 0, true);
    TbPortSetCurrent(&a->port);
    a->port.penSize = TbPoint { 3, 3 };
    {
        StPortSetter scope(&b->port);
        EXPECT_EQ(&b->port, TbPortCurrent());
        a->port.penSize = TbPoint { 9, 9 }; // changed behind the scope's back
    }
    EXPECT_EQ(&a->port, TbPortCurrent());
    EXPECT_EQ(3, a->port.penSize.h);
    TbWindowDispose(a);
    TbWindowDispose(b);
}

namespace {

uint32_t PortPixel(TbWindow* w, int x, int y)
{
    cairo_surface_flush(w->port.surface);
    const auto* row = cairo_image_surface_get_data(w->port.surface) + y * cairo_image_surface_get_stride(w->port.surface);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
}

} // namespace

TEST(WindowFamily, MoveResizeScrollAndUpdates)
{
    TbWindow* w = TbWindowNew(TbRect { 10, 10, 50, 70 }, nullptr, true, false, false, 0, true);
    ASSERT_TRUE(w);
    Fill(w, 1, 0, 0);
    TbWindowMove(w, 100, 200, false);
    EXPECT_EQ(100, w->bounds.left);
    EXPECT_EQ(200, w->bounds.top);
    EXPECT_EQ(160, w->bounds.right); // the size is kept
    EXPECT_EQ(100, w->port.globalOffset.h);

    // Growing keeps the pixels and leaves only the new strips to draw.
    w->update = host::Region();
    ASSERT_TRUE(TbWindowResize(w, 80, 50, false));
    EXPECT_EQ(0xFF0000u, PortPixel(w, 59, 39));
    EXPECT_EQ(0xFFFFFFu, PortPixel(w, 70, 10));
    EXPECT_TRUE(w->update.Contains(70, 10));
    EXPECT_TRUE(w->update.Contains(10, 45));
    EXPECT_FALSE(w->update.Contains(10, 10));
    EXPECT_FALSE(TbWindowResize(w, -1, 10, false)); // refused, nothing changes
    EXPECT_EQ(180, w->bounds.right);

    // Scrolling moves the pixels and the uncovered band joins the update.
    w->update = host::Region();
    host::Region uncovered;
    TbWindowScrollRect(w, TbRect { 0, 0, 50, 80 }, 0, 10, &uncovered);
    EXPECT_EQ(0xFFFFFFu, PortPixel(w, 70, 45)); // what was at (70, 35), in the new white strip
    EXPECT_EQ(0xFF0000u, PortPixel(w, 10, 49)); // what was at y 39
    EXPECT_TRUE(uncovered.Contains(5, 5));
    EXPECT_FALSE(uncovered.Contains(5, 15));
    EXPECT_TRUE(w->update.Contains(5, 5));

    // An update ends with nothing pending; a collapsed window shows only its title bar.
    TbWindowUpdateBegin(w);
    TbWindowUpdateEnd(w);
    EXPECT_TRUE(w->update.IsEmpty());
    TbWindowCollapse(w, true);
    EXPECT_TRUE(w->collapsed);
    TbWindowDispose(w);
}

TEST(WindowTitleBars, AnActiveWindowShowsItsCloseAndZoomBoxes)
{
    cairo_surface_t* screen = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 200);
    TbWindow* w = TbWindowNew(TbRect { 50, 40, 150, 240 }, nullptr, true, true, true, 0, true);
    ASSERT_TRUE(w);
    auto at = [&](int x, int y) {
        cairo_surface_flush(screen);
        const auto* row = cairo_image_surface_get_data(screen) + y * cairo_image_surface_get_stride(screen);
        return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
    };
    TbWindowSelect(w);
    TbWindowsComposite(screen);
    const int bar = 50 - kTbTitleBarHeight;
    EXPECT_EQ(0x404040u, at(40 + 5, bar + 7));                    // the close box's left edge
    EXPECT_EQ(0x404040u, at(240 - kTbTitleBarHeight + 5, bar + 7)); // the zoom box's
    EXPECT_NE(0x404040u, at(140, bar + 7));                       // the bar between them
    TbWindow* hit = nullptr;
    EXPECT_EQ(kTbInGoAway, TbWindowFindAtPoint(TbPoint { int16_t(bar + 7), 45 }, &hit));
    w->hilited = false; // inactive: no boxes
    TbWindowsMarkScreenChanged();
    TbWindowsComposite(screen);
    EXPECT_NE(0x404040u, at(40 + 5, bar + 7));

    // A title is drawn dark in the middle of its bar, between the boxes.
    auto darkIn = [&](int left, int right) {
        int dark = 0;
        for (int y = bar; y < 50; ++y)
            for (int x = left; x < right; ++x)
                if ((at(x, y) & 0xFF) < 0x80)
                    ++dark;
        return dark;
    };
    EXPECT_EQ(0, darkIn(60, 220));
    static const uint8_t kTitle[] = { 6, 'O', 'r', 'd', 'e', 'r', 's' };
    TbWindowSetTitle(w, kTitle);
    TbWindowsComposite(screen);
    EXPECT_GT(darkIn(100, 180), 10);
    EXPECT_EQ(0, darkIn(40, 60)); // centred: nothing near the ends
    TbWindowDispose(w);
    cairo_surface_destroy(screen);
}

// A window's device stays the same object when the window is sized, drawing into the
// new pixels: what holds it (a painter) keeps working.
TEST(WindowFamily, TheDeviceOutlivesASize)
{
    TbWindow* w = TbWindowNew(TbRect { 10, 10, 50, 70 }, nullptr, true, false, false, 0, true);
    ASSERT_TRUE(w);
    TbPort* saved = TbPortCurrent();
    TbPortSetCurrent(&w->port);
    gdi::HDC dc = TbPortGetDC();
    ASSERT_NE(nullptr, dc);
    ASSERT_TRUE(TbWindowResize(w, 90, 30, false));
    EXPECT_EQ(dc, TbPortGetDC());
    EXPECT_EQ(w->port.surface, gdi::GetDCSurface(dc));
    gdi::RECT r { 80, 20, 85, 25 };
    gdi::HBRUSH red = gdi::CreateSolidBrush(gdi::RGB(255, 0, 0));
    gdi::FillRect(dc, &r, red);
    gdi::DeleteObject(red);
    EXPECT_EQ(0xFF0000u, PortPixel(w, 82, 22)); // beyond the old width
    TbPortSetCurrent(saved);
    TbWindowDispose(w);
}
