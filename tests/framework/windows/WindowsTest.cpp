// The screen painter's offscreen pass, the focus manager, windows and the compositor,
// on real surfaces.
#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/VScreenPainter.h"
#include "framework/windows/VFocusMgr.h"
#include "framework/windows/VWindow.h"
#include "host/Display.h"
#include "host/Gdi.h"
#include "host/InputState.h"
#include "toolbox/Events.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include "tests/support/ScreenSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The painter's stacks live in the framework's memory manager.
class MemoryScope {
public:
    // made_ is initialised before the body runs, so it records whether a manager existed before
    // this scope asked for one.
    MemoryScope() : made_(gMemoryMgr == nullptr) { CreateMemoryMgr(); }
    ~MemoryScope()
    {
        // A manager that was already there when the scope began is left alone; only one that this
        // scope brought into being is destroyed.
        if (made_)
            DestroyMemoryMgr();
    }

private:
    bool made_;
};

// Reads one pixel as 0xRRGGBB, with the alpha byte masked off. The coordinates are not checked, so
// they must lie inside the surface.
uint32_t Pixel(cairo_surface_t* s, int x, int y)
{
    // Cairo may still hold back drawing; without the flush the bytes read below could be stale.
    cairo_surface_flush(s);
    // The stride counts bytes and may include padding, so the row is found on the byte pointer
    // before the cast to 32-bit pixels.
    const auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
}

// The caller owns the surface and must destroy it. An untouched pixel reads 0xFFFFFF, which the
// tests take as "nothing was drawn here".
cairo_surface_t* WhiteSurface(int w, int h)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    return s;
}

class ScreenPainterTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The memory member is constructed before SetUp and destroyed after TearDown, so the
        // manager outlives each painter that a test makes.
        FrameServicesInstall();
        surface = WhiteSurface(200, 120);
        dc = gdi::CreateSurfaceDC(surface);
    }
    void TearDown() override
    {
        // The device context draws on the surface, so it goes first and the surface after it.
        gdi::DeleteDC(dc);
        cairo_surface_destroy(surface);
    }
    // Sets colour and pattern on every call, since a test may have left the painter with another
    // fill. The coordinates are taken from the painter's current origin.
    void Red(VPainter& p, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        p.SetFillRGB(255, 0, 0);
        p.SetFillPattern(5); // solid
        p.PaintRect(x, y, w, h);
    }
    MemoryScope memory;
    cairo_surface_t* surface = nullptr;
    gdi::HDC dc = nullptr;
};

} // namespace

TEST_F(ScreenPainterTest, OffscreenDrawingReachesTheWindowOnlyAtTheFinalFlush)
{
    VView root(nullptr, VRect(0, 0, 200, 120));
    VFrame frame(&root, VRect(100, 50, 40, 30));
    VScreenPainter painter(dc);
    // The pass gets a bitmap for the frame's area, 40 by 30 at window (100, 50). The painter goes
    // on taking window coordinates while GetDC answers the bitmap's device.
    painter.BeginOffscreen(&frame);
    ASSERT_TRUE(painter.IsDrawingOffscreen());
    Red(painter, 100, 50, 2, 2); // window (100, 50) is the bitmap's (0, 0)
    cairo_surface_t* bitmap = gdi::GetDCSurface(painter.GetDC());
    EXPECT_EQ(0xFF0000u, Pixel(bitmap, 0, 0));
    EXPECT_EQ(0xFFFFFFu, Pixel(surface, 100, 50)); // not yet on the window
    painter.BeginOffscreen(&root); // ignored: offscreen drawing does not nest
    EXPECT_EQ(bitmap, gdi::GetDCSurface(painter.GetDC()));
    painter.Flush(0);
    EXPECT_FALSE(painter.IsDrawingOffscreen());
    // The 2 by 2 square covers 100 to 101 across and 50 to 51 down, so these two checks are its
    // opposite corners and (99, 50) is the first pixel to its left.
    EXPECT_EQ(0xFF0000u, Pixel(surface, 100, 50));
    EXPECT_EQ(0xFF0000u, Pixel(surface, 101, 51));
    EXPECT_EQ(0xFFFFFFu, Pixel(surface, 99, 50));
    // Drawing is direct again.
    Red(painter, 10, 10, 1, 1);
    EXPECT_EQ(0xFF0000u, Pixel(surface, 10, 10));
    // The child is unlinked from its parent while both are still alive; the locals are then
    // destroyed in reverse order, painter, child, root.
    frame.SetParentQuietly(nullptr);
}

TEST_F(ScreenPainterTest, FlushWithoutBeginDoesNothingAndPartialFlushesKeepGoing)
{
    VView root(nullptr, VRect(0, 0, 200, 120));
    VFrame frame(&root, VRect(20, 20, 40, 40));
    VScreenPainter painter(dc);
    // With no pass open both kinds of flush must leave the painter as it was, rather than start or
    // end anything.
    painter.Flush(0);
    painter.FlushRect(VRect(0, 0, 10, 10), 0);
    EXPECT_FALSE(painter.IsDrawingOffscreen());

    // From here the painter's (0, 0) is window (20, 20), so the red square painted next covers 20
    // to 59 both ways.
    painter.PushOrigin(20, 20); // the frame's own coordinates, as its window lends the painter
    painter.BeginOffscreen(&frame);
    Red(painter, 0, 0, 40, 40); // the whole frame
    // The rectangle follows the pushed origin: 0 to 9 becomes window 20 to 29, which takes in (25,
    // 25) but not (45, 45). The second argument, 1, keeps the pass open, where 0 in the later
    // Flush ends it.
    painter.FlushRect(VRect(0, 0, 10, 10), 1);
    EXPECT_TRUE(painter.IsDrawingOffscreen());
    EXPECT_EQ(0xFF0000u, Pixel(surface, 25, 25));
    EXPECT_EQ(0xFFFFFFu, Pixel(surface, 45, 45)); // outside the rectangle copied
    painter.Flush(0);
    EXPECT_EQ(0xFF0000u, Pixel(surface, 45, 45));
    EXPECT_FALSE(painter.IsDrawingOffscreen());

    // Ending without a flush copies nothing.
    painter.BeginOffscreen(&frame);
    // Blue goes to the new pass's bitmap only. EndOffscreen drops it, so the window keeps the red
    // of the earlier flush.
    painter.SetFillRGB(0, 0, 255);
    painter.SetFillPattern(5);
    painter.PaintRect(0, 0, 40, 40);
    painter.EndOffscreen();
    EXPECT_EQ(0xFF0000u, Pixel(surface, 30, 30));
    frame.SetParentQuietly(nullptr);
}

namespace {

// A focusable frame that may refuse to give the focus up and that records what it hears.
class Field : public VFrame {
public:
    // Each field is 10 wide, so the tests place them 20 apart to keep them from overlapping.
    Field(VFrame* parent, int32_t x) : VFrame(parent, VRect(x, 0, 10, 10)) { SetFocusable(true); }
    bool CanLoseFocus() const override { return letGo; }
    // Keeps the pairs in the order they arrive, old holder first. Either side may be null, as when
    // the holder is deleted.
    void FocusChanged(VFrame* oldFocus, VFrame* newFocus) override { heard.push_back({ oldFocus, newFocus }); }
    bool letGo = true;
    std::vector<std::pair<VFrame*, VFrame*>> heard;
};

// Builds a Tab key press without going through the event queue.
TbEventRecord Tab(bool shift)
{
    TbEventRecord r {};
    r.what = kEventKeyDown;
    // The character code sits in the low byte and the key code in the next one: 9 + 48 * 256 =
    // 12297.
    r.message = 9 | (48 << 8);
    r.modifiers = shift ? kModifierShift : 0;
    return r;
}

class WindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        FrameServicesInstall();
        // A TbRect lists top, left, bottom, right, so this desktop is 1024 wide and 768 high.
        TbDesktopSetRect(TbRect { 0, 0, 768, 1024 });
    }
    MemoryScope memory;
};

} // namespace

// The fields are visited in the order they were made: a, b, hidden, c.
TEST_F(WindowTest, TabWrapsSkipsAndRespectsRefusals)
{
    VWindow window(nullptr, 5, true, true, true);
    auto* a = new Field(&window, 0);
    auto* b = new Field(&window, 20);
    auto* hidden = new Field(&window, 40);
    auto* c = new Field(&window, 60);
    hidden->SetShown(false);
    VFocusMgr* mgr = window.GetFocusManager();
    // The hidden field is still counted here; it is passed over only when Tab looks for the next
    // holder.
    ASSERT_EQ(4u, mgr->Focusables().size());

    EXPECT_TRUE(c->RequestFocus());
    EXPECT_EQ(c, window.GetFocus());
    EXPECT_EQ(0, mgr->HandleKey(Tab(false), true)); // from the last to the first
    EXPECT_EQ(a, mgr->GetFocus());
    EXPECT_TRUE(a->IsFocused());
    EXPECT_FALSE(c->IsFocused());
    mgr->HandleKey(Tab(false), true);
    EXPECT_EQ(b, mgr->GetFocus());
    mgr->HandleKey(Tab(false), true); // the hidden one is skipped
    EXPECT_EQ(c, mgr->GetFocus());
    mgr->HandleKey(Tab(true), true); // Shift+Tab goes back
    EXPECT_EQ(b, mgr->GetFocus());

    b->letGo = false;
    // The result tells the outcomes apart: 0 came back above when the focus moved, and 1 comes
    // back here because b refuses and keeps it.
    EXPECT_EQ(1, mgr->HandleKey(Tab(false), true));
    EXPECT_EQ(b, mgr->GetFocus());
    // A direct request is bound by the same refusal as the Tab key, and reports it by returning
    // false.
    EXPECT_FALSE(a->RequestFocus());
    EXPECT_EQ(b, mgr->GetFocus());
    EXPECT_EQ(1, mgr->HandleKey(Tab(false), false)); // nor does it leave the manager
    b->letGo = true;
    // The manager asks the holder first, so this 3 is reached only now that b lets go; while b
    // refused, passing false as the second argument still gave 1.
    EXPECT_EQ(3, mgr->HandleKey(Tab(true), false));
}

TEST_F(WindowTest, DeletingTheFocusTellsListeners)
{
    VWindow window(nullptr, 5, false, false, false);
    auto* a = new Field(&window, 0);
    auto* listener = new Field(&window, 20);
    listener->SetFocusListener(true);
    ASSERT_TRUE(a->RequestFocus());
    // Drops whatever was heard while a took the focus, so that the single notice counted below
    // belongs to the deletion.
    listener->heard.clear();
    delete a;
    ASSERT_EQ(1u, listener->heard.size());
    // Only the address is compared; the field behind it is gone by now.
    EXPECT_EQ(a, listener->heard[0].first);
    EXPECT_EQ(nullptr, listener->heard[0].second);
    EXPECT_EQ(nullptr, window.GetFocus());
    // The deleted field has also left the list of focusable frames, and the listener alone
    // remains.
    EXPECT_EQ(1u, window.GetFocusManager()->Focusables().size());
}

TEST_F(WindowTest, KindsGiveTheirDefinitions)
{
    // For kind 5 the definition is a sum: no grow box adds 4 and a zoom box adds 8, so grow with
    // zoom gives 8, neither gives 4, and zoom alone gives 12. Kind 1 keeps its definition even
    // with both flags set.
    struct Case {
        int32_t kind;
        bool grow, zoom;
        int16_t definition;
    } cases[] = { { 5, true, true, 8 }, { 5, true, false, 0 }, { 5, false, false, 4 }, { 5, false, true, 12 },
        { 6, false, false, 720 }, { 1, true, true, 1 }, { 2, false, false, 5 }, { 3, false, false, 2 },
        { 4, false, false, 3 }, { 7, false, false, 2 } };
    // Kinds 3 and 7 share definition 2, so a borrowed window of kind 7 reads back as 3. Definition
    // 720 of kind 6 reads back as 0.
    for (const Case& c : cases) {
        VWindow window(nullptr, c.kind, c.grow, c.zoom, true);
        ASSERT_NE(nullptr, window.GetToolboxWindow());
        EXPECT_EQ(c.definition, window.GetToolboxWindow()->definition) << c.kind;
        EXPECT_FALSE(window.GetToolboxWindow()->visible); // made hidden
        // Made elsewhere, the same window gives the kind back.
        VWindow borrowed(nullptr, window.GetToolboxWindow());
        // A floating window's definition names no kind of its own.
        EXPECT_EQ(c.kind == 7 ? 3 : c.kind == 6 ? 0 : c.kind, borrowed.GetKindNumber()) << c.kind;
        // Both objects stand for one toolbox window, and the lookup answers the one attached last.
        // The borrowed object is also destroyed first, at the end of each round.
        EXPECT_EQ(&borrowed, VWindow::FindWindowOfHWND(window.GetHWND()));
    }
}

TEST_F(WindowTest, OneChildFillsTheWindowAndZoomRestoresExactly)
{
    VWindow window(nullptr, 5, true, true, true);
    window.SetPosition(40, 60, 1);
    window.SetSize(300, 200, 1);
    auto* only = new VFrame(&window, VRect(5, 5, 10, 10));
    // The only child started as 10 by 10 at (5, 5); the resize moves it to the window's corner and
    // stretches it to 320 by 240.
    window.SetSize(320, 240, 1);
    EXPECT_EQ(0, only->GetX());
    EXPECT_EQ(320, only->GetWidth());
    EXPECT_EQ(240, only->GetHeight());
    auto* second = new VFrame(&window, VRect(5, 5, 10, 10));
    window.SetSize(330, 250, 1);
    EXPECT_EQ(10, second->GetWidth()); // with two children they keep their sizes

    window.SetShown(true);
    // A copy, not a reference, because the zoom below changes the window's own bounds.
    const TbRect before = window.GetToolboxWindow()->bounds;
    window.ToggleZoom();
    EXPECT_TRUE(window.IsZoomed());
    EXPECT_NE(before.right, window.GetToolboxWindow()->bounds.right);
    // The second toggle must bring back all four edges, not merely the size, so each is compared
    // with the copy.
    window.ToggleZoom();
    const TbRect after = window.GetToolboxWindow()->bounds;
    EXPECT_EQ(before.left, after.left);
    EXPECT_EQ(before.top, after.top);
    EXPECT_EQ(before.right, after.right);
    EXPECT_EQ(before.bottom, after.bottom);
    EXPECT_EQ(330, window.GetWidth());
}

namespace {

// All hover frames write to one log, so the order of events between different frames can be
// checked as well as the events of each.
class Hover : public VFrame {
public:
    Hover(VFrame* parent, const VRect& r, std::vector<std::string>& log, const char* name)
        : VFrame(parent, r), log(log), name(name)
    {
    }
    void MouseMoved(const VPoint& p, bool entered) override
    {
        // The logged x is relative to the frame: window x 110 over a frame that starts at 100 is
        // written as 10.
        log.push_back(std::string(name) + (entered ? " entered " : " moved ") + std::to_string(p.x));
    }
    void MouseLeft() override { log.push_back(std::string(name) + " left"); }
    // Held by reference, so the vector must outlive the frame.
    std::vector<std::string>& log;
    const char* name;
};

} // namespace

TEST_F(WindowTest, TrackingTheMouseGivesLeftAndEntered)
{
    // Declared before the window, and so destroyed after it and the frames that write to it.
    std::vector<std::string> log;
    VWindow window(nullptr, 5, false, false, false);
    window.SetPosition(0, 40, 0);
    window.SetSize(200, 100, 0);
    new Hover(&window, VRect(0, 0, 50, 50), log, "A");
    new Hover(&window, VRect(100, 0, 50, 50), log, "B");
    window.SetShown(true);
    auto move = [&](int32_t x, int32_t y) {
        VClic c(x, y, 0, true, false, false, false, false, 0, 0);
        window.TrackMouse(c);
    };
    move(10, 10);
    move(12, 10);
    move(110, 10);
    // x 500 is beyond the window's width of 200. No frame takes over, so B only hears that the
    // mouse left and the hover frame becomes null.
    move(500, 10);
    EXPECT_EQ((std::vector<std::string> { "A entered 10", "A moved 12", "A left", "B entered 10", "B left" }), log);
    EXPECT_EQ(nullptr, window.GetHoverFrame());
}

TEST_F(WindowTest, UpdatesFollowInvalidationAndValidation)
{
    VWindow window(nullptr, 5, false, false, false);
    window.SetPosition(10, 40, 0);
    window.SetSize(100, 80, 0);
    TbWindow* tw = window.GetToolboxWindow();
    // Clears what making and sizing the window may have marked, so the region below shows the
    // frame's invalidation alone.
    tw->update = host::Region();
    auto* frame = new VFrame(&window, VRect(10, 10, 20, 20));
    // The frame spans 10 to 29 both ways in the window, so (15, 15) is marked and (5, 5) is not.
    frame->Invalidate(kInvalDeferred);
    EXPECT_TRUE(tw->update.Contains(15, 15));
    EXPECT_FALSE(tw->update.Contains(5, 5));
    // With true as its last argument the call validates instead of invalidating, and a null
    // rectangle means the whole window; this leaves the update region empty.
    frame->InvalidateWindowRect(window.GetHWND(), nullptr, true);
    EXPECT_TRUE(tw->update.IsEmpty());
}

TEST_F(WindowTest, AnImmediateRedrawPaintsThroughTheOffscreenPass)
{
    // Paints its whole area in its own coordinates, so the pixels below show where the window
    // placed it.
    struct Blue : VFrame {
        using VFrame::VFrame;
        void Draw(VPainter& p) override
        {
            p.SetFillRGB(0, 0, 255);
            p.SetFillPattern(5);
            p.PaintRect(0, 0, GetWidth(), GetHeight());
        }
    };
    VWindow window(nullptr, 5, false, false, false);
    window.SetPosition(10, 40, 0);
    window.SetSize(100, 80, 0);
    window.SetShown(true);
    auto* blue = new Blue(&window, VRect(10, 10, 20, 20));
    auto* cover = new Blue(&window, VRect(20, 10, 20, 20)); // over the right half
    // Hidden, the cover must not be cut out of the drawing: (29, 29) lies under it and still has
    // to turn blue.
    cover->SetShown(false);
    blue->Invalidate(kInvalImmediate);
    cairo_surface_t* port = window.GetToolboxWindow()->port.surface;
    EXPECT_EQ(0x0000FFu, Pixel(port, 10, 10));
    EXPECT_EQ(0x0000FFu, Pixel(port, 29, 29));
    // The frame ends at 29, so (30, 30) and (9, 10) are the nearest pixels outside it on either
    // side.
    EXPECT_EQ(0xFFFFFFu, Pixel(port, 30, 30));
    EXPECT_EQ(0xFFFFFFu, Pixel(port, 9, 10));
}

TEST_F(WindowTest, TheCompositorDrawsTheFrontWindowOnTop)
{
    cairo_surface_t* screen = WhiteSurface(400, 300);
    // In top, left, bottom, right order the windows span x 50 to 199, y 50 to 149, and x 100 to
    // 249, y 100 to 199. They overlap around (120, 120), while (60, 60) belongs to the first one
    // alone.
    TbRect r1 { 50, 50, 150, 200 }, r2 { 100, 100, 200, 250 };
    TbWindow* back = TbWindowNew(r1, nullptr, true, false, false, 0, true);
    TbWindow* front = TbWindowNew(r2, nullptr, true, false, false, 0, true);
    auto fill = [](TbWindow* w, double r, double g, double b) {
        cairo_t* cr = cairo_create(w->port.surface);
        cairo_set_source_rgb(cr, r, g, b);
        cairo_paint(cr);
        cairo_destroy(cr);
    };
    fill(back, 1, 0, 0);
    fill(front, 0, 1, 0);
    TbWindowsComposite(screen);
    EXPECT_EQ(0xFF0000u, Pixel(screen, 60, 60));
    EXPECT_EQ(0x00FF00u, Pixel(screen, 120, 120)); // the overlap is the front window's
    EXPECT_EQ(0xFFFFFFu, Pixel(screen, 10, 10));
    // Selecting the back window raises it, so the same overlap pixel turns from green to red in
    // the next pass.
    TbWindowSelect(back);
    TbWindowsComposite(screen);
    EXPECT_EQ(0xFF0000u, Pixel(screen, 120, 120));
    TbWindowHide(back);
    // The red of the last pass is wiped by hand, so white at (60, 60) afterwards means that the
    // hidden window was left out.
    cairo_t* cr = cairo_create(screen);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    TbWindowsComposite(screen);
    EXPECT_EQ(0xFFFFFFu, Pixel(screen, 60, 60));
    TbWindowDispose(back);
    TbWindowDispose(front);
    cairo_surface_destroy(screen);
}

TEST_F(WindowTest, ScrollingPixelsMovesThemAndAnswersTheUncoveredBand)
{
    VWindow window(nullptr, 5, false, false, false);
    window.SetPosition(10, 40, 0);
    window.SetSize(100, 80, 0);
    auto* frame = new VFrame(&window, VRect(10, 10, 40, 40));
    TbWindow* tw = window.GetToolboxWindow();
    cairo_t* cr = cairo_create(tw->port.surface);
    cairo_set_source_rgb(cr, 1, 0, 0);
    // The frame starts at window y 10, so this band fills window rows 10 to 14.
    cairo_rectangle(cr, 10, 10, 40, 5); // the frame's top band
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_mark_dirty(tw->port.surface);

    VRegion update;
    // Rows move down by 10, so the band lands on 20 to 24. The frame's rows 0 to 9 have no source
    // and come back in update, which holds (5, 5) but not (5, 15).
    frame->ScrollPixels(0, 10, update);
    EXPECT_EQ(0xFF0000u, Pixel(tw->port.surface, 20, 22)); // from y 12 to 22
    EXPECT_TRUE(update.ContainsPoint(VPoint(5, 5))); // the uncovered band, frame coordinates
    EXPECT_FALSE(update.ContainsPoint(VPoint(5, 15)));

    // A shift of 40 equals the frame's height, so no row survives and even (5, 35) must be
    // redrawn.
    frame->ScrollPixels(0, 40, update); // as far as its height: all of it
    EXPECT_TRUE(update.ContainsPoint(VPoint(5, 35)));
}

TEST_F(WindowTest, TheSizeBoxIsDrawnOnlyWithAGrowBox)
{
    VWindow grows(nullptr, 5, true, false, false);
    grows.SetPosition(10, 40, 0);
    grows.SetSize(100, 80, 0);
    grows.SetShown(true);
    EXPECT_TRUE(grows.GetToolboxWindow()->growBox);
    EXPECT_TRUE(grows.Notify(&grows, kNotifyDrawGrowBox, 0));
    cairo_surface_t* port = grows.GetToolboxWindow()->port.surface;
    // The box is 16 square in the bottom right corner, so in a window of 100 by 80 it begins at
    // (84, 64).
    EXPECT_EQ(0xE4E4E4u, Pixel(port, 100 - 16, 80 - 16)); // the box's corner
    EXPECT_EQ(0xFFFFFFu, Pixel(port, 100 - 17, 80 - 16)); // just outside it
    // This pixel and the next lie 4 and 14, then 14 and 4, from the box's corner: one diagonal,
    // checked at both ends.
    EXPECT_EQ(0x808080u, Pixel(port, 100 - 16 + 4, 80 - 2)); // a ridge at the bottom
    EXPECT_EQ(0x808080u, Pixel(port, 100 - 2, 80 - 16 + 4)); // reaching the right edge
    EXPECT_EQ(0xE4E4E4u, Pixel(port, 100 - 1, 80 - 1));      // the box reaches the corner

    VWindow plain(nullptr, 5, false, false, false);
    plain.SetPosition(10, 40, 0);
    plain.SetSize(100, 80, 0);
    plain.SetShown(true);
    // The notification is answered with true here too although nothing is drawn, so the pixel has
    // to be checked and not just the result.
    EXPECT_TRUE(plain.Notify(&plain, kNotifyDrawGrowBox, 0));
    EXPECT_EQ(0xFFFFFFu, Pixel(plain.GetToolboxWindow()->port.surface, 100 - 16, 80 - 16));
    EXPECT_FALSE(plain.GetToolboxWindow()->growBox);
}

// A resize gives the window new pixels and a new device; its painter follows, before
// and during a loan.
TEST_F(WindowTest, ThePainterFollowsTheWindowThroughAResize)
{
    VWindow window(nullptr, 5, true, false, false);
    window.SetPosition(10, 40, 0);
    window.SetSize(100, 80, 0);
    window.SetShown(true);
    ASSERT_NE(nullptr, window.GetPainter());
    // Ends the first loan, so that the resize below happens while nobody holds the painter.
    window.ReleasePainter();
    window.SetSize(120, 90, 0); // the painter made before is not used on the old device
    EXPECT_TRUE(window.Notify(&window, kNotifyDrawGrowBox, 0));
    EXPECT_EQ(0xE4E4E4u, Pixel(window.GetToolboxWindow()->port.surface, 120 - 16, 90 - 16));

    VPainter* lent = window.GetPainter();
    ASSERT_NE(nullptr, lent);
    // The resize comes in the middle of a loan: the pointer in lent stays in use and must now draw
    // on the new pixels, where the box begins at (124, 84).
    window.SetSize(140, 100, 0);
    window.DrawGrowBox(lent); // drawn on the new pixels
    window.ReleasePainter();
    EXPECT_EQ(0xE4E4E4u, Pixel(window.GetToolboxWindow()->port.surface, 140 - 16, 100 - 16));
}

// The toolbox draws into the whole of a window whatever size it took, and an update
// gives the port back the clip it had.
TEST_F(WindowTest, ThePortsClipFollowsTheSizeAndOutlivesAnUpdate)
{
    VWindow window(nullptr, 5, false, false, false);
    window.SetPosition(10, 40, 0);
    window.SetSize(300, 200, 0);
    window.SetShown(true);
    TbWindow* w = window.GetToolboxWindow();
    ASSERT_NE(nullptr, w);
    // The current port is global state. It is put back at the end, before this window and its port
    // go away.
    TbPort* saved = TbPortCurrent();
    TbPortSetCurrent(&w->port);
    const RGBColor red { 0xFFFF, 0, 0 }, blue { 0, 0, 0xFFFF };
    TbForeColorSet(red);
    TbRectPaint(TbRect { 150, 150, 160, 160 });
    EXPECT_EQ(0xFF0000u, Pixel(w->port.surface, 155, 155)) << "past the first 100 x 100";

    // An update of a corner limits drawing to it while it lasts.
    TbWindowValidateRectLayer(w, w->port.portRect);
    TbWindowInvalidateRectLayer(w, TbRect { 0, 0, 20, 20 });
    TbWindowUpdateBegin(w);
    TbForeColorSet(blue);
    // The rectangle is the whole window, 300 wide and 200 high, yet only the corner turns blue:
    // (10, 10) changes and (155, 155) keeps its red.
    TbRectPaint(TbRect { 0, 0, 200, 300 });
    TbWindowUpdateEnd(w);
    EXPECT_EQ(0x0000FFu, Pixel(w->port.surface, 10, 10));
    EXPECT_EQ(0xFF0000u, Pixel(w->port.surface, 155, 155));
    // The colour is still blue, and the same spot now takes it, which shows that the update's
    // limit was lifted.
    TbRectPaint(TbRect { 150, 150, 160, 160 });
    EXPECT_EQ(0x0000FFu, Pixel(w->port.surface, 155, 155)) << "after the update";

    // A clip of the caller's own comes back after an update, and sizing follows it too.
    TbClipSetRect(TbRect { 0, 0, 50, 50 });
    // Nothing was invalidated since the last update; this pair only checks that ending an update
    // restores the 50 by 50 clip and not the whole port.
    TbWindowUpdateBegin(w);
    TbWindowUpdateEnd(w);
    TbForeColorSet(red);
    TbRectPaint(TbRect { 0, 0, 200, 300 });
    EXPECT_EQ(0xFF0000u, Pixel(w->port.surface, 40, 40));
    EXPECT_EQ(0x0000FFu, Pixel(w->port.surface, 155, 155));
    // Sizing opens the clip to the whole port again, so (350, 220) is painted although it is far
    // outside the 50 by 50 set above.
    window.SetSize(400, 250, 0);
    TbRectPaint(TbRect { 0, 0, 250, 400 });
    EXPECT_EQ(0xFF0000u, Pixel(w->port.surface, 350, 220));
    TbPortSetCurrent(saved);
}

TEST_F(WindowTest, TheTextIsTheToolboxWindowsTitle)
{
    VWindow window(nullptr, 5, false, false, false);
    VStr<255> text;
    text.FromAnsiCString("Orders");
    window.SetText(text);
    // A title is a length byte followed by up to 255 characters, hence 256 bytes, with the text
    // starting at title + 1.
    uint8_t title[256];
    TbWindowGetTitle(window.GetToolboxWindow(), title);
    EXPECT_EQ("Orders", std::string(reinterpret_cast<char*>(title + 1), title[0]));
    // Borrowed by another window object, the title is read back as the text.
    VWindow borrowed(nullptr, window.GetToolboxWindow());
    ASSERT_NE(nullptr, borrowed.GetText());
    EXPECT_EQ(6, borrowed.GetText()->GetLength());
}

TEST_F(WindowTest, DraggingAFrameMovesItByTheWayTheMouseWent)
{
    VWindow window(nullptr, 5, false, false, false);
    window.SetPosition(100, 100, 0);
    window.SetSize(200, 100, 0);
    window.SetShown(true);
    struct Case {
        int16_t upH, upV;
        int32_t x, y; // where the window ends
    };
    // The rows build on each other, because the window is not put back between them. Each press is
    // at (150, 150): the first release moves the window from (100, 100) to (130, 120), the aborted
    // ones leave it there, and the last adds (300, 450) to reach (430, 570).
    const Case cases[] = {
        { 180, 170, 130, 120 },  // released on the desktop: moved by (30, 20)
        { 150, 150, 130, 120 },  // released where it began: nothing
        { 2000, 150, 130, 120 }, // released off the desktop: aborted
        { 450, 450, 130, 120 },  // released over a window in front: aborted
        { 450, 395, 130, 120 },  // over that window's title bar: aborted too
        { 450, 600, 430, 570 },  // below it: moved
    };
    // Covers 400 to 499 both ways. A release at y 395 is above that and hits the title bar, while
    // one at y 600 is clear of the window.
    TbWindow* front = TbWindowNew(TbRect { 400, 400, 500, 500 }, nullptr, true, false, false, 0, true);
    for (const Case& c : cases) {
        // The pointer and button are set as polled state besides the queued events, so both
        // sources tell of the same press.
        HostInputSetPointer(150, 150);
        HostInputSetKey(kHostKeyLeftButton, true);
        TbEventRecord down {};
        down.what = kEventMouseDown;
        down.where = TbPoint { 150, 150 };
        TbEventPostRecord(down);
        TbEventRecord taken {};
        // Takes the press out of the queue, so that the drag finds only the release there.
        TbEventFetch(kEveryEvent, &taken, true);
        TbEventRecord up {};
        up.what = kEventMouseUp;
        // A TbPoint has its vertical part first, the reverse of the order in the table.
        up.where = TbPoint { c.upV, c.upH };
        // The release is queued before the drag begins, since nothing else would post one while
        // DragWindowFrame is running.
        TbEventPostRecord(up);
        window.DragWindowFrame(&window);
        HostInputSetKey(kHostKeyLeftButton, false);
        EXPECT_EQ(c.x, window.GetX()) << c.upH;
        EXPECT_EQ(c.y, window.GetY());
        // The window object and its toolbox window each hold a position, and the two must agree
        // after every drag.
        EXPECT_EQ(c.x, window.GetToolboxWindow()->bounds.left);
        EXPECT_EQ(0, TbEventCount()); // the release was taken
    }
    EXPECT_TRUE(window.IsFocused());
    // Leaves no event behind for a later test, as the queue outlives the window.
    TbEventsFlush(kEveryEvent, 0);
    TbWindowDispose(front);
}

namespace {

std::vector<uint32_t> gProcCalls;
// Sampled inside the stored procedure, because the flag it copies is set only while the call
// lasts.
bool gFlagInside = false;
intptr_t StoredProc(intptr_t, uint32_t message, uint64_t, int64_t)
{
    gProcCalls.push_back(message);
    gFlagInside = VWindow::IsCallingStoredWindowProc();
    return 77;
}
intptr_t NextHook(uint32_t message, uint64_t, int64_t)
{
    // The extra bit separates messages passed on to the next hook from those given to the stored
    // procedure, as both share one list.
    gProcCalls.push_back(message | 0x10000);
    // A result of 5 therefore shows that the hook passed a message on, and 0 that it kept it.
    return 5;
}
// The stub services below capture nothing, so they are steered and observed through these globals.
bool gOverItem = true;
std::vector<std::pair<uint32_t, int32_t>> gPosted;

} // namespace

TEST_F(WindowTest, TheStoredProcedureAndTheMenuIdleHook)
{
    EXPECT_EQ(0, VWindow::CallStoredWindowProc(0, 1, 0, 0)); // none stored
    VWindow::SetStoredWindowProc(StoredProc);
    EXPECT_EQ(77, VWindow::CallStoredWindowProc(0, 0x0200, 0, 0));
    EXPECT_TRUE(gFlagInside);
    EXPECT_FALSE(VWindow::IsCallingStoredWindowProc());
    // Removed again, because the stored procedure is shared by all windows.
    VWindow::SetStoredWindowProc(nullptr);

    // Drops the stored procedure's entry, so the count at the end is of messages passed on alone.
    gProcCalls.clear();
    // Without a tool bar of menu titles every message goes on.
    EXPECT_EQ(5, VWindow::MenuIdleHook(NextHook, kMessageEnterIdle, kEnterIdleMenu, 0));
    MenuTitleBarServices& bar = TheMenuTitleBarServices();
    bar.itemAt = [](int32_t, int32_t) { return gOverItem; };
    bar.postButton = [](uint32_t message, int32_t x, int32_t) { gPosted.push_back({ message, x }); };
    HostInputSetPointer(33, 5);
    HostInputSetKey(kHostKeyLeftButton, true);
    // With the button down over a title the message is kept: a release and then a press are posted
    // at the pointer's x, 33.
    EXPECT_EQ(0, VWindow::MenuIdleHook(NextHook, kMessageEnterIdle, kEnterIdleMenu, 0));
    EXPECT_EQ((std::vector<std::pair<uint32_t, int32_t>> { { kHostMsgLButtonUp, 33 }, { kHostMsgLButtonDown, 33 } }),
        gPosted);
    gOverItem = false; // not over a title: passed on
    EXPECT_EQ(5, VWindow::MenuIdleHook(NextHook, kMessageEnterIdle, kEnterIdleMenu, 0));
    gOverItem = true;
    HostInputSetKey(kHostKeyLeftButton, false); // button up and no clicks counted
    EXPECT_EQ(5, VWindow::MenuIdleHook(NextHook, kMessageEnterIdle, kEnterIdleMenu, 0));
    EXPECT_EQ(5, VWindow::MenuIdleHook(NextHook, 0x0200, kEnterIdleMenu, 0)); // another message
    // The four are the call with no tool bar, the one off a title, the one with the button up and
    // the one with another message.
    EXPECT_EQ(4u, gProcCalls.size());
    // The services are shared too, so the stubs are taken out again.
    bar = MenuTitleBarServices {};
    gPosted.clear();
}

// Text drawn in a frame lands on the screen inside the frame, or inside the rectangle
// given, where its justification puts it.
TEST_F(WindowTest, TextDrawnInAFrameReachesTheScreenWhereItIsPlaced)
{
    ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
    ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 400, 300 }, "7Q", false), 0);
    cairo_surface_t* screen = HostDisplayScreenSurface();
    ASSERT_NE(nullptr, screen);
    struct Case {
        const char* text;
        int16_t h, v;
        bool withRect;
        uint32_t options;
        // The range is half open. It follows from the frame's width of 160: 0 to 80 for left, 80
        // to 160 for right, 40 to 120 for centred. The boxed text has 20 to 20 + 50 = 70.
        int inkLeft, inkRight; // where ink must be, in frame coordinates (x)
    };
    // The frame is 160 x 40; the rectangle (20, 10, 50, 20).
    const Case cases[] = {
        { "Orders", 0, 0, false, 0, 0, 80 },                // left: the right half stays blank
        { "Orders", 2, 0, false, 0, 80, 160 },              // right: the left half stays blank
        { "Orders", 1, 1, false, 0, 40, 120 },              // centred
        { "Orders of the whole week", 0, 0, true, 1, 20, 70 }, // cut by its ellipsis inside the box
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        VWindow window(nullptr, 5, false, false, false);
        window.SetPosition(100, 80, 0);
        window.SetSize(220, 100, 0);
        window.SetShown(true);
        auto* frame = new VFrame(&window, VRect(30, 20, 160, 40));
        VPainter* painter = frame->GetPainter();
        ASSERT_NE(nullptr, painter);
        // Black text on white lets ink be told from background by a single colour channel.
        painter->SetTextRGB(0, 0, 0);
        VStr<255> text;
        text.FromAnsiCString(c.text);
        const VRect box(20, 10, 50, 20);
        frame->DrawTextInFrame(*painter, c.h, c.v, text, c.withRect ? &box : nullptr, c.options);
        frame->ReleasePainter();
        TbWindowsMarkScreenChanged();
        // The text is in the window's own pixels until the compositor copies them to the screen
        // that is examined below.
        TbWindowsComposite(screen);
        // Dark pixels of the screen in a band of frame x, over the window's whole height.
        const int fx = 100 + 30, fy = 80 + 20;
        // Counts pixels whose blue is below half, so faint edges of the letters do not count.
        // Frame (0, 0) is screen (130, 100), the window's corner plus the frame's place in it.
        auto dark = [&](int left, int right, int top, int bottom) {
            int n = 0;
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x)
                    n += (testsupport::PixelAt(screen, fx + x, fy + y) & 0xFF) < 0x80;
            return n;
        };
        EXPECT_GT(dark(c.inkLeft, c.inkRight, 0, 40), 10);
        // Nothing outside the band, the frame or the rectangle.
        const int top = c.withRect ? 10 : 0, bottom = c.withRect ? 30 : 40;
        // Four strips surround the allowed area: left, right, above and below. Together they reach
        // the window's edges, as frame x -30 to 190 is screen 100 to 320 and y -20 to 80 is screen
        // 80 to 180.
        EXPECT_EQ(0, dark(-30, c.inkLeft, -20, 80));
        EXPECT_EQ(0, dark(c.inkRight, 190, -20, 80));
        EXPECT_EQ(0, dark(c.inkLeft, c.inkRight, -20, top));
        EXPECT_EQ(0, dark(c.inkLeft, c.inkRight, bottom, 80));
    }
    HostDisplayDestroyFrame();
    HostDisplayStop();
}
