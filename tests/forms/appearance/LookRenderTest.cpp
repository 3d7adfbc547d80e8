// One object of every drawing class drawn by the base look onto the headless screen,
// saved as PNG and read back from the file: each shows at its bounds and nowhere else,
// the combo box with its sunken frame, arrow box, title and focus pattern, the tab
// control with its panel edge and titles, the Boolean as two buttons sized by their
// labels, the disabled bevel greyed, the scroll bar (drawn by the looks) empty.
#include "tests/forms/appearance/AppearanceFixture.h"

#include "host/Display.h"
#include "host/SystemColors.h"

#include "tests/framework/graphics/PictTestSupport.h"
#include "tests/support/ScreenSupport.h"
#include "forms/appearance/VI_Handler_2000.h"
#include "framework/graphics/GraphicsStart.h"
#include "framework/services/StorageServices.h"
#include "toolbox/Memory.h"

#include <cairo.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include <unistd.h>

using namespace appearance;
using namespace formtest;

namespace {

// A COLORREF keeps red in its lowest byte, while the saved pixels are read as 0xRRGGBB, so red and
// blue change places: 0x00112233 becomes 0x332211.
uint32_t Rgb(gdi::COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
uint32_t Sys(int32_t index) { return Rgb(gdi::GetSysColor(index)); }

// Shared steps for the pixel tests: a test starts the headless display, draws into the screen
// port, calls SaveAndReload once the drawing is done, and then reads pixels through At and Count.
// Those two look at saved_, not at the live screen, so drawing after the save doesn't show in
// them.
class LookRender : public AppearanceFixture {
protected:
    void TearDown() override
    {
        if (saved_)
            cairo_surface_destroy(saved_);
        AppearanceFixture::TearDown();
    }
    // The screen written to a PNG file and read back from it.
    void SaveAndReload()
    {
        // The process id keeps test processes running side by side from overwriting each other's
        // file. Within one process the name stays the same, so a second save replaces the first.
        png_ = std::filesystem::temp_directory_path() / ("7q-base-look-" + std::to_string(::getpid()) + ".png");
        ASSERT_TRUE(testsupport::SaveScreenPng(png_));
        cairo_surface_t* loaded = cairo_image_surface_create_from_png(png_.c_str());
        // On a missing or broken file cairo returns an error surface and not null, so the status
        // has to be asked for.
        ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(loaded));
        // The loader picks the surface format from the PNG. Painting the result onto an ARGB32
        // surface gives the pixel reader one known 32-bit layout whatever was loaded.
        saved_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(loaded),
            cairo_image_surface_get_height(loaded));
        cairo_t* cr = cairo_create(saved_);
        cairo_set_source_surface(cr, loaded, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(loaded);
        // Cairo requires a flush before the pixel memory is read directly.
        cairo_surface_flush(saved_);
    }
    // Drops the alpha byte, so an opaque red of 0xFFFF0000 compares equal to 0xFF0000.
    uint32_t At(int x, int y) { return testsupport::PixelAt(saved_, x, y) & 0xFFFFFF; }
    // Counts the pixels that pass the test. The bottom row and right column are excluded, as in a
    // toolbox rectangle: { 10, 10, 12, 13 } covers 2 rows of 3, or 6 pixels. An empty rectangle
    // gives 0.
    int Count(const TbRect& r, const std::function<bool(uint32_t)>& test)
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += test(At(x, y)) ? 1 : 0;
        return n;
    }
    std::filesystem::path png_;
    cairo_surface_t* saved_ = nullptr;
};

// Takes off one pixel on each side, so that a tab's own border line isn't counted as ink of its
// title: { 10, 10, 30, 60 } becomes { 11, 11, 29, 59 }.
TbRect Inset(TbRect r)
{
    TbRectInset(&r, 1, 1);
    return r;
}

// The limit applies to all three channels. This accepts the not quite black edge pixels of
// smoothed text, such as 0x404040, but neither a mid grey of 0x808080 nor a pure red.
bool Dark(uint32_t p) { return ((p >> 16) & 0xFF) < 0x50 && ((p >> 8) & 0xFF) < 0x50 && (p & 0xFF) < 0x50; }

TEST_F(LookRender, EveryDrawingClassOfTheBaseLookShowsWhereItShould)
{
    ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
    // The frame is 920 wide and 400 high; the TbRect erased below gives the same area with the
    // height first. The inner block ends the port setter, the look and the objects before the
    // frame is destroyed.
    ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 920, 400 }, "7Q", false), 0);
    {
        TbPort* screen = TbOrd669();
        ASSERT_NE(screen, nullptr);
        ASSERT_NE(screen->surface, nullptr);
        PortSetter keep(screen);
        TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
        TbRectErase(TbRect { 0, 0, 400, 920 });
        VI_Handler look(3);

        // Lays the objects out in rows of seven, 110 by 60 each, with 20 clear pixels between
        // columns and 30 between rows. Index 9 is column 2 of row 1: left 270, top 100, so { 100,
        // 270, 160, 380 }. The gaps matter, because the checks expect white just outside the
        // bounds.
        auto cell = [](int i) {
            const int16_t l = int16_t((i % 7) * 130 + 10), t = int16_t((i / 7) * 90 + 10);
            return TbRect { t, l, int16_t(t + 60), int16_t(l + 110) };
        };
        // Lives outside the draw calls because the tab control gets only a pointer to it, and the
        // tab rectangles are read back from it after drawing. The selection counts from 1, so 2
        // means "Cd".
        VI_TabInfo tabs;
        tabs.titles = { "Ab", "Cd", "Ef" };
        tabs.selected = 2;
        std::vector<TbRect> bounds;
        // Draws one object in cell i. The adjust callback runs after the common settings, so it
        // can replace them, as the bevel does with its flags. Bounds are appended in call order;
        // the calls must therefore run from 0 upwards without a gap for bounds[c] to belong to
        // class c.
        auto draw = [&](int i, int16_t drawingClass, std::function<void(VIObj&)> adjust) {
            VIObj o;
            o.SetBounds(cell(i));
            o.Record().drawingClass = drawingClass;
            o.Record().flags = kVIEnabled | kVIActive;
            o.Record().foreColor = -1;
            o.Record().backColor = -2;
            if (adjust)
                adjust(o);
            look.DrawObject(o, false, false);
            bounds.push_back(o.Record().rect);
        };
        for (int16_t c = 0; c <= 20; ++c) {
            draw(c, c, [&](VIObj& o) {
                // The semicolon separates the labels of the two buttons.
                if (c == kClassBoolean)
                    o.SetTitle(PStr("Oui;Non"));
                if (c == kClassComboBox) {
                    o.Record().kind = 25;
                    o.SetTitle(PStr("Paris"));
                }
                if (c == kClassTabControl)
                    o.Record().parameters = &tabs;
                if (c == kClassBevel)
                    o.Record().flags = 0; // disabled
            });
        }
        // A focused drop-down list (kind 26) shows the focus pattern in its text area.
        draw(21, kClassComboBox, [](VIObj& o) {
            o.Record().kind = 26;
            o.Record().flags = kVIEnabled | kVIFocused;
            o.SetTitle(PStr("Rome"));
        });
        SaveAndReload();

        // The classes of 0 to 20 whose whole rectangle is inverted. Numbers 7, 15, 18, 19 and 20
        // are left out, as they don't end as a plain black box.
        const std::set<int16_t> inverting { 0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 16, 17 };
        for (int16_t c : inverting) {
            const TbRect r = bounds[size_t(c)];
            // Inverting the white screen gives black, so the black pixels must equal the area,
            // here 60 * 110 = 6600. A single pixel of another colour fails the check.
            EXPECT_EQ(Count(r, [](uint32_t p) { return p == 0; }), (r.bottom - r.top) * (r.right - r.left))
                << "class " << c << " inverts its whole bounds";
            // Bounds exclude their right and bottom edge, so r.right and r.bottom are already the
            // first pixels outside, while on the left it takes r.left - 1.
            EXPECT_EQ(At(r.left - 1, r.top + 5), 0xFFFFFFu) << "class " << c << ": nothing left of it";
            EXPECT_EQ(At(r.right, r.top + 5), 0xFFFFFFu) << "class " << c << ": nothing right of it";
            EXPECT_EQ(At(r.left + 5, r.bottom), 0xFFFFFFu) << "class " << c << ": nothing below it";
        }

        // The Boolean: two buttons as wide as their labels plus 40, side by side.
        {
            const TbRect r = bounds[kClassBoolean];
            // Text is measured with the current port's font, so font 0 is chosen first to get the
            // widths the labels are drawn with.
            TbTextSetFont(0);
            const int16_t w1 = int16_t(TbTextMeasurePascal(PStr("Oui")) + 40);
            const int16_t w2 = int16_t(TbTextMeasurePascal(PStr("Non")) + 40);
            const int mid = (r.top + r.bottom) / 2;
            EXPECT_EQ(At(r.left + 2, mid), 0u);
            EXPECT_EQ(At(r.left + w1 + w2 - 2, mid), 0u);
            // The label widths depend on the font in use. When the two buttons fill the 110 pixel
            // cell there is no free pixel to look at, and the check is left out.
            if (r.left + w1 + w2 + 2 < r.right) {
                EXPECT_EQ(At(r.left + w1 + w2 + 2, mid), 0xFFFFFFu) << "nothing past the second button";
            }
            EXPECT_EQ(At(r.left + 2, r.top + 2), 0xFFFFFFu) << "the buttons are centred, not the whole bounds";
        }

        // The combo box: sunken frame, arrow box, the title in the text area.
        {
            const TbRect r = bounds[kClassComboBox];
            const int mid = (r.top + r.bottom) / 2;
            EXPECT_EQ(At(r.left, mid), Sys(gdi::COLOR_BTNSHADOW)) << "outer left edge";
            EXPECT_EQ(At(r.left + 1, mid), Sys(gdi::COLOR_3DDKSHADOW)) << "inner left edge";
            EXPECT_EQ(At(r.left + 20, r.top), Sys(gdi::COLOR_BTNSHADOW)) << "outer top edge";
            EXPECT_EQ(At(r.right - 1, mid), Sys(gdi::COLOR_BTNHIGHLIGHT)) << "outer right edge";
            // The 18 pixel wide strip inside the two pixel frame at the right. The text area below
            // ends at r.right - 21, one pixel short of it, so the arrow is never counted as title
            // ink.
            const TbRect arrow { int16_t(r.top + 2), int16_t(r.right - 20), int16_t(r.bottom - 2), int16_t(r.right - 2) };
            EXPECT_GT(Count(arrow, [](uint32_t p) { return p == Sys(gdi::COLOR_BTNFACE); }), 0) << "the arrow box's face";
            EXPECT_GT(Count(arrow, Dark), 0) << "its arrow";
            const TbRect text { int16_t(r.top + 3), int16_t(r.left + 3), int16_t(r.bottom - 3), int16_t(r.right - 21) };
            EXPECT_GT(Count(text, Dark), 10) << "the title";
            EXPECT_EQ(Count(text, [](uint32_t p) { return p == Sys(gdi::COLOR_HIGHLIGHT); }), 0)
                << "no focus pattern without the focus";
            EXPECT_EQ(At(r.right - 30, r.top + 4), 0xFFFFFFu) << "the text area is white";
        }
        {
            const TbRect r = bounds[21];
            // The same text area as above, in the focused object. The unfocused one must hold no
            // highlight colour at all, so the two checks together tie the pattern to the focus
            // flag.
            const TbRect text { int16_t(r.top + 3), int16_t(r.left + 3), int16_t(r.bottom - 3), int16_t(r.right - 21) };
            EXPECT_GT(Count(text, [](uint32_t p) { return p == Sys(gdi::COLOR_HIGHLIGHT); }), 100)
                << "the focused list's dotted pattern";
        }

        // The tab control: the panel's shadowed edges and the three titles in their tabs.
        {
            const TbRect r = bounds[kClassTabControl];
            // The test never fills rects; drawing the tab control does, with one rectangle per
            // title. The size is asserted before the entries are indexed.
            ASSERT_EQ(tabs.rects.size(), 3u);
            EXPECT_EQ(At(r.right - 1, r.bottom - 10), Sys(gdi::COLOR_3DDKSHADOW)) << "the panel's right edge";
            EXPECT_EQ(At(r.left + 10, r.bottom - 2), Sys(gdi::COLOR_BTNSHADOW)) << "its inner bottom edge";
            for (const TbRect& t : tabs.rects) {
                ASSERT_FALSE(TbRectIsEmpty(t));
                EXPECT_GT(Count(Inset(t), Dark), 3) << "a title in tab at " << t.left;
            }
            EXPECT_EQ(At(tabs.rects[2].right + 2, tabs.rects[2].top + 3), 0xFFFFFFu) << "nothing beside the tabs";
        }

        // The disabled bevel is greyed over its inverted frame; the scroll bar is the looks'.
        {
            const TbRect r = bounds[kClassBevel];
            // An enabled inverting class leaves just black and white, so any other colour here
            // comes from the greying.
            EXPECT_GT(Count(r, [](uint32_t p) { return p != 0 && p != 0xFFFFFF; }), 100) << "grey in the bevel";
            const TbRect s = bounds[kClassScrollBar];
            EXPECT_EQ(Count(s, [](uint32_t p) { return p != 0xFFFFFF; }), 0) << "the base draws no scroll bar";
        }
        // The picture is deleted only after a clean run. On a failure it stays on disk, and the
        // extra message tells where to find it.
        if (!HasFailure())
            std::filesystem::remove(png_);
        else
            ADD_FAILURE() << "the screen is kept in " << png_;
    }
    HostDisplayDestroyFrame();
    HostDisplayStop();
}

// A form's tab control, bevel button and thermometer as the themed look draws them on
// the headless screen, saved as PNG and read back: the selected tab stands apart from
// the others, the bevel's title shows on two lines and the thermometer is filled to its
// value and no further.
TEST_F(LookRender, TabsABevelTitleAndAThermometerShowInThePng)
{
    ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
    ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 400, 200 }, "7Q", false), 0);
    {
        TbPort* screen = TbOrd669();
        ASSERT_NE(screen, nullptr);
        PortSetter keep(screen);
        TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
        TbRectErase(TbRect { 0, 0, 200, 400 });
        VI_Handler_2000 look;
        // Gives an object the common flags and colours; the caller then sets the kind and the data
        // that differ by class.
        auto make = [](VIObj& o, int16_t drawingClass, TbRect r) {
            o.SetBounds(r);
            o.Record().drawingClass = drawingClass;
            o.Record().flags = kVIEnabled | kVIActive;
            o.Record().foreColor = -1;
            o.Record().backColor = -2;
        };
        VI_TabInfo tabs;
        tabs.titles = { "One", "Two", "Three" };
        tabs.selected = 2;
        VIObj tab;
        make(tab, kClassTabControl, TbRect { 10, 10, 100, 250 });
        tab.Record().kind = 16;
        tab.Record().parameters = &tabs;
        look.DrawObject(tab, false, false);
        VIObj bevel;
        make(bevel, kClassBevel, TbRect { 110, 10, 170, 150 });
        bevel.Record().kind = 18;
        // The C++ literal holds a single backslash, which splits the title into two lines. The
        // first semicolon ends the title, and bevel parameters follow.
        bevel.SetTitle(PStr("First\\Second;;;0;1"));
        look.DrawObject(bevel, false, false);
        VIObj thermo;
        make(thermo, kClassThermometer, TbRect { 120, 200, 140, 380 });
        thermo.Record().kind = 12;
        VI_RangeRecord range;
        // The thermometer is 180 wide from x 200, so a value of 25 out of 100 ends near 200 + 45 =
        // 245. The checks below stay clear of that edge: they expect fill up to 240 and none from
        // 290, the middle, onwards.
        range.minimum = 0;
        range.maximum = 100;
        range.value = 25;
        thermo.Record().numericValue = 25;
        thermo.Record().range = &range;
        look.DrawObject(thermo, false, false);
        // range is declared after thermo and is destroyed before it, so the pointer is cleared to
        // keep the object from holding a dead address.
        thermo.Record().range = nullptr;
        SaveAndReload();
        tab.Record().parameters = nullptr;

        // The first row of a rectangle holding dark ink, or -1.
        auto firstInk = [&](const TbRect& r) {
            // Rows are scanned from the top, so the first hit is the highest ink, and a smaller
            // result means a title that sits higher.
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x)
                    if (Dark(At(x, y)))
                        return y;
            return -1;
        };
        ASSERT_EQ(tabs.rects.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_GT(Count(Inset(tabs.rects[i]), Dark), 3) << "the title of tab " << i + 1;
        // Tab 2 is selected, which is rects[1]. The counts above already demand ink in both tabs,
        // so a -1 can't pass unnoticed as a raised title.
        const int one = firstInk(Inset(tabs.rects[0])), two = firstInk(Inset(tabs.rects[1]));
        EXPECT_LT(two, one) << "the selected tab is raised above the others";
        // The title's two lines, with a clear row between them.
        const TbRect face { 113, 13, 167, 147 };
        const int top = firstInk(face);
        ASSERT_GT(top, 0) << "the bevel shows no title";
        int gap = -1;
        // Walks down from the first inked row, testing strips one pixel high, and stops at the
        // first without ink. That row parts the two lines; a title drawn on one line would have no
        // ink below it and fail the count that follows.
        for (int y = top; y < face.bottom && gap < 0; ++y)
            if (Count(TbRect { int16_t(y), face.left, int16_t(y + 1), face.right }, Dark) == 0)
                gap = y;
        ASSERT_GT(gap, top);
        EXPECT_GT(Count(TbRect { int16_t(gap), face.left, face.bottom, face.right }, Dark), 10) << "no second line";
        // A quarter filled: ink in the first quarter of the track, none past the half.
        const uint32_t empty = At(370, 130);
        auto filled = [&](uint32_t p) { return p != empty && p != 0xFFFFFF; };
        EXPECT_NE(empty, 0xFFFFFFu) << "the empty track has its own colour";
        EXPECT_GT(Count(TbRect { 123, 203, 137, 240 }, filled), 100) << "the filled part";
        EXPECT_EQ(Count(TbRect { 123, 290, 137, 376 }, filled), 0) << "nothing filled past the value";
        if (!HasFailure())
            std::filesystem::remove(png_);
        else
            ADD_FAILURE() << "the screen is kept in " << png_;
    }
    HostDisplayDestroyFrame();
    HostDisplayStop();
}

TEST_F(LookRender, ABevelWithAPopUpModeShowsItsArrow)
{
    ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
    ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 400, 200 }, "7Q", false), 0);
    {
        TbPort* screen = TbOrd669();
        ASSERT_NE(screen, nullptr);
        PortSetter keep(screen);
        TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
        TbRectErase(TbRect { 0, 0, 200, 400 });
        VI_Handler_2000 look;
        // Type 2 bevels 40 high, no title: the arrow (7 wide) sits in the bottom right.
        struct Case {
            const char* parameters;
            TbRect rect;
        };
        // The parameters differ only in the eleventh field, the pop-up mode, 1 against 0; the
        // seventh field is the bevel type. With all else equal, the second bevel proves that dark
        // pixels in the corner belong to the arrow and not to the frame.
        const Case cases[] = { { ";;;0;0;0;2;10;10;0;1;", { 10, 10, 50, 110 } },
            { ";;;0;0;0;2;10;10;0;0;", { 10, 200, 50, 300 } } };
        for (const Case& c : cases) {
            VIObj bevel;
            bevel.SetBounds(c.rect);
            bevel.Record().drawingClass = kClassBevel;
            bevel.Record().flags = kVIEnabled | kVIActive;
            bevel.Record().foreColor = -1;
            bevel.Record().backColor = -2;
            bevel.Record().kind = 18;
            bevel.SetTitle(PStr(c.parameters));
            look.DrawObject(bevel, false, false);
        }
        SaveAndReload();
        // A patch 9 wide and 5 high that stops 2 pixels short of the right and bottom edges,
        // leaving the frame out. For the first bevel it is { 43, 99, 48, 108 }.
        auto corner = [](const TbRect& r) {
            return TbRect { int16_t(r.bottom - 7), int16_t(r.right - 11), int16_t(r.bottom - 2), int16_t(r.right - 2) };
        };
        EXPECT_GT(Count(corner(cases[0].rect), Dark), 5) << "the arrow of pop-up mode 1";
        EXPECT_EQ(Count(corner(cases[1].rect), Dark), 0) << "no arrow without a pop-up mode";
        if (!HasFailure())
            std::filesystem::remove(png_);
        else
            ADD_FAILURE() << "the screen is kept in " << png_;
    }
    HostDisplayDestroyFrame();
    HostDisplayStop();
}

// A toolbox picture handle of w x h pixels (0xRRGGBB).
Handle PictureHandle(int16_t w, int16_t h, const std::vector<uint32_t>& pixels)
{
    // Builds the picture with the test's own writer, then copies its bytes into a new handle. The
    // vector must hold at least w * h pixels, row by row. The handle belongs to the caller, and
    // the tests free it with TbHandleDispose.
    picttest::Pict p(w, h);
    p.DirectBits(w, h, pixels.data());
    const std::vector<uint8_t> bytes = picttest::HostForm(p.End());
    Handle handle = TbHandleNew(int32_t(bytes.size()));
    std::memcpy(*handle, bytes.data(), bytes.size());
    return handle;
}

// A toolbar-style check or radio that is set shows its icon's light grey lightened, as
// the face of a checked button; unset, or another bevel type, the icon is drawn as it is.
TEST_F(LookRender, ASetToolbarBevelDrawsItsIconsLightGreyLighter)
{
    // '?5' is a 4-frame strip (8 x 32) of light grey with a dark grey column, no mask.
    std::vector<uint32_t> strip;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 8; ++x)
            strip.push_back(x == 0 ? 0x404040 : 0xC0C0C0);
    // Static, so that the lambda below can use it without a capture. The picture is assigned in a
    // separate statement because a static initializer runs once, while a repeated test needs a new
    // handle after the old one was disposed of.
    static Handle sPicture = nullptr;
    sPicture = PictureHandle(8, 32, strip);
    StartGraphics();
    const StorageServices saved = gStorageServices;
    // Stands in for the resource lookup: picture 5 is found, anything else is null. A request for
    // a mask gets null too, so the icon is drawn without one.
    gStorageServices.PseudoGetResource = [](ResType type, int16_t id) -> Handle {
        return id == 5 && type == "PICT"_os ? sPicture : nullptr;
    };
    ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
    ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 200, 100 }, "7Q", false), 0);
    // The seventh parameter is the bevel type. Types 8 and 9 with value 1 lighten the grey; value
    // 0, or type 0, leaves it. 0xDF is halfway from 0xC0 to white: (192 + 255) / 2 = 223, rounded
    // down.
    struct Case {
        const char* parameters;
        int32_t value;
        uint32_t grey;
    } cases[] = {
        { ";?5;;0;0;1;8;10;10;0;0;", 1, 0xDFDFDF },
        { ";?5;;0;0;1;9;10;10;0;0;", 1, 0xDFDFDF },
        { ";?5;;0;0;1;8;10;10;0;0;", 0, 0xC0C0C0 },
        { ";?5;;0;0;1;0;10;10;0;0;", 1, 0xC0C0C0 },
    };
    for (const Case& c : cases) {
        {
            TbPort* screen = TbOrd669();
            ASSERT_NE(screen, nullptr);
            PortSetter keep(screen);
            TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
            TbRectErase(TbRect { 0, 0, 100, 200 });
            // Remembered before drawing, because the lightening works through a hook in the port's
            // routines. Were it left in place, later drawing on this port would be changed as
            // well.
            const TbDrawingRoutines* routines = screen->routines;
            VI_Handler_2000 look;
            VIObj bevel;
            bevel.SetBounds(TbRect { 10, 10, 50, 90 });
            bevel.Record().drawingClass = kClassBevel;
            bevel.Record().flags = kVIEnabled | kVIActive;
            bevel.Record().foreColor = -1;
            bevel.Record().backColor = -2;
            bevel.Record().kind = 18;
            bevel.Record().value = c.value;
            bevel.SetTitle(PStr(c.parameters));
            look.DrawObject(bevel, false, false);
            EXPECT_EQ(screen->routines, routines) << "the hook is removed after the icon";
            SaveAndReload();
        }
        // The 8 x 8 icon lies centred at (46..54, 26..34): its first column dark grey.
        EXPECT_EQ(At(50, 30), c.grey) << c.parameters << " value " << c.value;
        EXPECT_EQ(At(46, 30), 0x404040u) << c.parameters << " value " << c.value;
        if (!HasFailure())
            std::filesystem::remove(png_);
        else
            ADD_FAILURE() << "the screen is kept in " << png_;
        // SaveAndReload overwrites saved_ without freeing it, so the surface is released between
        // cases. The null keeps TearDown from destroying it a second time.
        cairo_surface_destroy(saved_);
        saved_ = nullptr;
    }
    // The lookup is put back before the picture is freed, so that no call can be handed a disposed
    // handle.
    gStorageServices = saved;
    TbHandleDispose(sPicture);
    StopGraphics();
    HostDisplayDestroyFrame();
    HostDisplayStop();
}

TEST_F(LookRender, ABevelIconWithAMaskShowsTheFaceThroughItsClearPart)
{
    // '?5' is a 4-frame strip (8 x 32, each frame 8 x 8): red on its left half, the
    // mask clear on its right half.
    std::vector<uint32_t> strip, clear;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 8; ++x) {
            strip.push_back(0xFF0000);
            // Black in the mask marks the opaque pixels and white the clear ones. The strip itself
            // is red throughout, so red showing on the right half would mean the mask was ignored.
            clear.push_back(x < 4 ? 0x000000 : 0xFFFFFF);
        }
    static Handle sPicture = nullptr, sMask = nullptr;
    sPicture = PictureHandle(8, 32, strip);
    sMask = PictureHandle(8, 32, clear);
    StartGraphics(); // the bits routine of ports
    const StorageServices saved = gStorageServices;
    // The picture and its mask share the number 5 and differ by resource type alone.
    gStorageServices.PseudoGetResource = [](ResType type, int16_t id) -> Handle {
        if (id != 5)
            return nullptr;
        return type == "PICT"_os ? sPicture : type == "MASK"_os ? sMask : nullptr;
    };
    ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
    ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 200, 100 }, "7Q", false), 0);
    {
        TbPort* screen = TbOrd669();
        ASSERT_NE(screen, nullptr);
        PortSetter keep(screen);
        TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
        TbRectErase(TbRect { 0, 0, 100, 200 });
        VI_Handler_2000 look;
        // No title, the icon shown alone in the middle of a type 0 bevel.
        VIObj bevel;
        bevel.SetBounds(TbRect { 10, 10, 50, 90 });
        bevel.Record().drawingClass = kClassBevel;
        bevel.Record().flags = kVIEnabled | kVIActive;
        bevel.Record().foreColor = -1;
        bevel.Record().backColor = -2;
        bevel.Record().kind = 18;
        bevel.SetTitle(PStr(";?5;;0;0;1;0;10;10;0;0;"));
        look.DrawObject(bevel, false, false);
        SaveAndReload();
    }
    // The pixels are checked after this cleanup, which works because saved_ is a copy of its own
    // and needs neither the handles nor the screen.
    gStorageServices = saved;
    TbHandleDispose(sPicture);
    TbHandleDispose(sMask);
    StopGraphics();
    // The 8 x 8 icon lies centred: (46..54, 26..34). Its left half red, its right half
    // the bevel's face.
    const uint32_t face = At(30, 20);
    EXPECT_NE(face, 0xFF0000u);
    int red = 0, faced = 0;
    // Rows 27 to 32 leave out the icon's first and last row. Of the left columns, 46 to 49 hold
    // icon, which makes up to 6 * 4 = 24 red pixels. On the right, columns 50 to 53 lie under the
    // clear half, where a single red pixel fails.
    for (int y = 27; y < 33; ++y) {
        for (int x = 40; x < 50; ++x)
            red += At(x, y) == 0xFF0000 ? 1 : 0;
        for (int x = 50; x < 60; ++x) {
            faced += At(x, y) == face ? 1 : 0;
            EXPECT_NE(At(x, y), 0xFF0000u) << x << "," << y;
        }
    }
    EXPECT_GT(red, 10) << "the opaque half";
    EXPECT_GT(faced, 10) << "the face through the clear half";
    if (!HasFailure())
        std::filesystem::remove(png_);
    else
        ADD_FAILURE() << "the screen is kept in " << png_;
    HostDisplayDestroyFrame();
    HostDisplayStop();
}

TEST_F(LookRender, ABevelOfAPictureTypeShowsTheFrameOfItsBackgroundForItsState)
{
    // '?6' is a strip of four 40 x 20 frames: red, green, blue, yellow from the top.
    const uint32_t colours[4] = { 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00 };
    std::vector<uint32_t> strip;
    // Whole-number division picks the frame: row 45 gives 45 / 20 = 2, blue.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 40; ++x)
            strip.push_back(colours[y / 20]);
    static Handle sStrip = nullptr;
    sStrip = PictureHandle(40, 80, strip);
    StartGraphics(); // the bits routine of ports
    const StorageServices saved = gStorageServices;
    gStorageServices.PseudoGetResource = [](ResType type, int16_t id) -> Handle {
        return id == 6 && type == "PICT"_os ? sStrip : nullptr;
    };
    ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
    ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 300, 100 }, "7Q", false), 0);
    struct Case {
        const char* parameters;
        int32_t hilite;
        bool enabled;
        uint32_t shown; // at the middle of the object
    };
    // The third parameter names the background picture and the seventh the type. For type 4 the
    // state picks the frame from the top: normal, pressed, activated, and disabled as the fourth.
    const Case cases[] = {
        { ";;?6;0;0;0;4;10;10;0;0;", kHiliteNormal, true, 0xFF0000 },
        { ";;?6;0;0;0;4;10;10;0;0;", kHilitePressed, true, 0x00FF00 },
        { ";;?6;0;0;0;4;10;10;0;0;", kHiliteActivated, true, 0x0000FF },
        { ";;?6;0;0;0;4;10;10;0;0;", kHiliteNormal, false, 0xFFFF00 },
        // Type 1966 stretches the whole picture over the object: its top quarter is red.
        { ";;?6;0;0;0;1966;10;10;0;0;", kHiliteNormal, true, 0xFF0000 },
    };
    {
        TbPort* screen = TbOrd669();
        ASSERT_NE(screen, nullptr);
        PortSetter keep(screen);
        TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
        TbRectErase(TbRect { 0, 0, 100, 300 });
        VI_Handler_2000 look;
        int16_t left = 10;
        for (const Case& c : cases) {
            VIObj bevel;
            // Each object is 40 by 20, the size of one frame, and starts 50 to the right of the
            // last, which leaves 10 white pixels between them. The loop that reads the pixels must
            // step by the same 50.
            bevel.SetBounds(TbRect { 10, left, 30, int16_t(left + 40) });
            bevel.Record().drawingClass = kClassBevel;
            bevel.Record().flags = c.enabled ? kVIEnabled | kVIActive : kVIActive;
            bevel.Record().foreColor = -1;
            bevel.Record().backColor = -2;
            bevel.Record().kind = 18;
            bevel.hilite = c.hilite;
            bevel.SetTitle(PStr(c.parameters));
            look.DrawObject(bevel, false, false);
            left = int16_t(left + 50);
        }
        SaveAndReload();
    }
    gStorageServices = saved;
    TbHandleDispose(sStrip);
    StopGraphics();
    int16_t left = 10;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Row 13 is chosen for type 1966: its 80 picture rows are squeezed into 20, so red covers
        // just rows 10 to 14. For type 4 a single frame fills the object, and any row would do.
        EXPECT_EQ(At(left + 20, 13), cases[i].shown) << "case " << i;
        EXPECT_EQ(At(left + 20, 40), 0xFFFFFFu) << "case " << i << ": nothing below the object";
        left = int16_t(left + 50);
    }
    if (!HasFailure())
        std::filesystem::remove(png_);
    else
        ADD_FAILURE() << "the screen is kept in " << png_;
    HostDisplayDestroyFrame();
    HostDisplayStop();
}

} // namespace
