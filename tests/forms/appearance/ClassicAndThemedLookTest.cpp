// The classic look and the themed look: the glyph icons of check boxes and radio
// buttons, the border rules and look colours, indicators at their limits and with an
// empty range; the themed look's states on a recording theme backend, and without a
// theme the very pixels of the classic look, which the looks not built yet draw too.
#include "tests/forms/appearance/AppearanceFixture.h"
#include "framework/graphics/GraphicsStart.h"
#include "forms/runtime/PictureDrawing.h"
#include "language/runtime/Variables.h"
#include "language/code/StructureHelpers.h"

#include "forms/appearance/AIcon.h"
#include "forms/appearance/VI_Handler_2000.h"
#include "forms/appearance/VI_Handler_311.h"
#include "forms/appearance/VI_Handler_MacOS.h"
#include "forms/appearance/VI_Handler_Platinum.h"
#include "forms/appearance/VI_Handler_Printer.h"
#include "framework/files/VResourceFile.h"
#include "forms/appearance/VI_Handler_XP.h"
#include "forms/windows/IconCaches.h"
#include "forms/appearance/VI_Manager.h"
#include "framework/graphics/CXPTheme.h"
#include "host/SystemColors.h"

#include "tests/support/ScreenSupport.h"

#include <cairo.h>

#include <cstdlib>
#include <tuple>
#include <vector>

using namespace appearance;
using namespace formtest;

namespace {

// A COLORREF keeps red in its lowest byte, while the pixels read by Canvas::At have red in the
// highest of three. Swapping the two lets them be compared directly: 0x0000FF becomes 0xFF0000.
uint32_t Rgb(gdi::COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
// Expected colours are asked for at run time and not written as constants, so the checks follow
// whatever system colours are in force.
uint32_t Sys(int32_t index) { return Rgb(gdi::GetSysColor(index)); }

// The order is top, left, bottom, right, whereas Canvas::At takes x before y. Rect(10, 10, 26,
// 110) is therefore 16 high and 100 wide, and its last pixel inside is At(109, 25).
TbRect Rect(int t, int l, int b, int r) { return TbRect { int16_t(t), int16_t(l), int16_t(b), int16_t(r) }; }

// An offscreen port of w x h, white, current while it lives.
class Canvas {
public:
    // The PortSetter is made before the new port becomes current, so the switch to port_ happens
    // within its lifetime. The white fill lets the tests read 0xFFFFFF as "nothing was drawn
    // here".
    Canvas(int w, int h)
    {
        keep_ = std::make_unique<PortSetter>();
        TbPortOpenSized(&port_, int16_t(w), int16_t(h));
        TbPortSetCurrent(&port_);
        TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
        TbRectErase(Rect(0, 0, h, w));
    }
    ~Canvas()
    {
        // Ended by hand before the port is closed. Left to the member's own destructor it would
        // run after this body, when port_ is already closed.
        keep_.reset();
        TbPortClose(&port_);
    }
    uint32_t At(int x, int y)
    {
        // Cairo may still hold drawing back, so the surface is flushed before its memory is read.
        // The mask drops the top byte, leaving a plain RGB value to compare with Rgb and Sys.
        cairo_surface_flush(port_.surface);
        return testsupport::PixelAt(port_.surface, x, y) & 0xFFFFFF;
    }
    std::vector<uint32_t> Pixels()
    {
        // Row by row from the top left. Two canvases of the same size give vectors that can be
        // compared whole, which is how one look is checked against another.
        std::vector<uint32_t> out;
        for (int y = 0; y < cairo_image_surface_get_height(port_.surface); ++y)
            for (int x = 0; x < cairo_image_surface_get_width(port_.surface); ++x)
                out.push_back(At(x, y));
        return out;
    }

private:
    TbPort port_;
    std::unique_ptr<PortSetter> keep_;
};

// The colours -1 and -2 are look codes, which VI_Handler_2000::GetLookColor resolves to button
// text and button face. Value, title, kind and border style are left to the caller. The returned
// pointer is the object passed in, so a call can be chained.
VIObj* Make(VIObj& o, int16_t drawingClass, const TbRect& r, uint8_t flags = kVIEnabled | kVIActive)
{
    o.SetBounds(r);
    o.Record().drawingClass = drawingClass;
    o.Record().flags = flags;
    o.Record().foreColor = -1;
    o.Record().backColor = -2;
    return &o;
}

using ClassicLook = AppearanceFixture;

TEST_F(ClassicLook, GlyphIconsOfCheckBoxesAndRadioButtons)
{
    // A two-state glyph is a base, 130 for check boxes and 134 for radio buttons, plus 1 when the
    // value is not 0 and plus 2 when hilite is 1. Hilite 2 does not count as pressed: value 5
    // gives 131. A three-state box adds its value, limited to 0 to 2, so -3 gives 130 and 9 gives
    // 132; with value 2 it stays 132 even when pressed.
    struct Case {
        int16_t drawingClass;
        bool threeState;
        int32_t value, hilite;
        int16_t icon;
    } cases[] = {
        { kClassCheckBox, false, 0, 0, 130 }, { kClassCheckBox, false, 1, 0, 131 },
        { kClassCheckBox, false, 0, 1, 132 }, { kClassCheckBox, false, 1, 1, 133 },
        { kClassCheckBox, false, 5, 2, 131 }, { kClassRadio, false, 0, 0, 134 }, { kClassRadio, false, 1, 0, 135 },
        { kClassRadio, false, 0, 1, 136 }, { kClassRadio, false, 1, 1, 137 }, { kClassCheckBox, true, 2, 0, 132 },
        { kClassCheckBox, true, 2, 1, 132 }, { kClassCheckBox, true, -3, 0, 130 }, { kClassCheckBox, true, 9, 0, 132 },
    };
    for (const Case& c : cases) {
        VIObj o;
        Make(o, c.drawingClass, Rect(0, 0, 20, 80), uint8_t(kVIEnabled | (c.threeState ? kVIThreeState : 0)));
        o.Record().value = c.value;
        o.hilite = c.hilite;
        EXPECT_EQ(VI_Handler_2000::GlyphIconId(o), c.icon)
            << "class " << c.drawingClass << " value " << c.value << " hilite " << c.hilite;
    }

    // Plotted 12 x 12 at the left edge, top = top + h / 2 - 6; the title still drawn.
    Canvas canvas(120, 40);
    VI_Handler_2000 look;
    look.Initialize();
    VIObj o;
    Make(o, kClassCheckBox, Rect(5, 10, 29, 110));
    o.Record().value = 1;
    o.SetTitle(PStr("Yes"));
    look.DrawObject(o, false, false);
    // The object runs from row 5 to 29, so its middle is 17 and the glyph starts 6 rows above it,
    // at row 11.
    const int top = 5 + 24 / 2 - 6;
    EXPECT_EQ(canvas.At(10, top + 5), Sys(gdi::COLOR_BTNSHADOW)) << "the glyph's sunken left edge";
    EXPECT_EQ(canvas.At(9, top + 5), 0xFFFFFFu) << "nothing left of the object";
    EXPECT_EQ(canvas.At(15, top - 1), 0xFFFFFFu) << "nothing above the glyph";
    int mark = 0, title = 0;
    // Counts exact text-colour pixels inside the glyph only, away from its edges. The title is
    // counted more loosely below, as anything not white, because the edges of letters may be drawn
    // in shades between text and background.
    for (int y = top + 2; y < top + 11; ++y)
        for (int x = 12; x < 21; ++x)
            mark += canvas.At(x, y) == Sys(gdi::COLOR_WINDOWTEXT);
    for (int y = 5; y < 29; ++y)
        for (int x = 26; x < 60; ++x)
            title += canvas.At(x, y) != 0xFFFFFF;
    EXPECT_GT(mark, 8) << "the check mark of glyph 131";
    EXPECT_GT(title, 10) << "the title at left + 16";
}

// The glyphs and thumbs are the shipped colour icons, drawn at their own size.
TEST_F(ClassicLook, GlyphsAndThumbsAreTheShippedIcons)
{
    for (int16_t id : { 130, 131, 132, 133, 134, 135, 136, 137, 819, 821 }) {
        AIcon icon(id);
        EXPECT_TRUE(icon.IsLoaded()) << "'cicn' " << id << " is not shipped";
    }
    // RectAt takes the top before the left, so 10 is the left edge and the icon is 13 wide.
    EXPECT_EQ(AIcon(130).RectAt(5, 10).right, 10 + 13);
    EXPECT_EQ(AIcon(821).Height(), 11);
    // An id without an icon has to report that it is not loaded; otherwise the checks in the loop
    // above would prove nothing.
    EXPECT_FALSE(AIcon(1234).IsLoaded());

    const uint32_t black = Sys(gdi::COLOR_BTNTEXT), white = Sys(gdi::COLOR_WINDOW), face = Sys(gdi::COLOR_BTNFACE);
    const uint32_t shadow = Sys(gdi::COLOR_BTNSHADOW), dark = Sys(gdi::COLOR_3DDKSHADOW);
    const uint32_t red = 0xFF0000;
    VI_Handler_2000 look;
    look.Initialize();
    // The object at (10, 5) of 24 high: the glyph's top is 5 + 12 - 6.
    const int top = 11, left = 10;
    // Drawn on red, so that what lies outside the icon's mask shows.
    auto draw = [&](int16_t drawingClass, int32_t value, int32_t hilite) {
        // Paints the current port, so a 120 x 40 Canvas must have been made just before the call.
        // The red goes down first and the object on top of it, which makes each pixel the icon
        // leaves out show as red.
        TbForeColorSet(RGBColor { 0xFFFF, 0, 0 });
        TbRectPaint(Rect(0, 0, 40, 120));
        VIObj o;
        Make(o, drawingClass, Rect(5, left, 29, 110));
        o.Record().value = value;
        o.hilite = hilite;
        o.SetTitle(PStr("Yes"));
        look.DrawObject(o, false, false);
    };
    // Where the box is off, the mark is expected in the colour of the well, so the same four mark
    // pixels show both that a mark is there and that it is absent. Pressing changes the well from
    // window white to button face.
    struct Case {
        int16_t drawingClass;
        int32_t value, hilite;
        uint32_t well, mark;
        const char* what;
    } cases[] = {
        { kClassCheckBox, 0, 0, white, white, "130: off" },
        { kClassCheckBox, 1, 0, white, black, "131: on" },
        { kClassCheckBox, 0, 1, face, face, "132: pressed off, a grey well" },
        { kClassCheckBox, 1, 1, face, black, "133: pressed on" },
    };
    for (const Case& c : cases) {
        Canvas canvas(120, 40);
        draw(c.drawingClass, c.value, c.hilite);
        EXPECT_EQ(canvas.At(left, top), shadow) << c.what << ": the outer edge, top and left";
        EXPECT_EQ(canvas.At(left + 1, top + 1), dark) << c.what << ": the inner dark edge";
        EXPECT_EQ(canvas.At(left + 12, top + 6), white) << c.what << ": the light outer edge, right";
        EXPECT_EQ(canvas.At(left + 11, top + 6), face) << c.what << ": the light inner edge, right";
        EXPECT_EQ(canvas.At(left + 3, top + 3), c.well) << c.what << ": the well";
        // The check mark's pixels: its right tip, its bottom point and its left arm.
        for (auto [x, y] : { std::pair { 9, 3 }, { 5, 9 }, { 3, 5 }, { 7, 5 } })
            EXPECT_EQ(canvas.At(left + x, top + y), c.mark) << c.what << ": the mark at " << x << "," << y;
        // Column 9 of this row is the tip of the mark and column 8 must already be well, so a mark
        // moved or widened by one pixel is noticed.
        EXPECT_EQ(canvas.At(left + 8, top + 3), c.well) << c.what << ": beside the mark's tip";
        EXPECT_EQ(canvas.At(left, top - 1), red) << c.what << ": nothing above the glyph";
    }
    struct Radio {
        int32_t value, hilite;
        uint32_t well, dot;
        const char* what;
    } radios[] = {
        { 0, 0, white, white, "134: off" },
        { 1, 0, white, black, "135: on" },
        { 0, 1, face, face, "136: pressed off" },
        { 1, 1, face, black, "137: pressed on" },
    };
    for (const Radio& c : radios) {
        Canvas canvas(120, 40);
        draw(kClassRadio, c.value, c.hilite);
        EXPECT_EQ(canvas.At(left + 5, top + 5), c.dot) << c.what << ": the dot";
        EXPECT_EQ(canvas.At(left + 6, top + 6), c.dot) << c.what << ": the dot";
        EXPECT_EQ(canvas.At(left + 3, top + 5), c.well) << c.what << ": the well around it";
        EXPECT_EQ(canvas.At(left + 5, top), shadow) << c.what << ": the ring, top";
        EXPECT_EQ(canvas.At(left + 5, top + 11), white) << c.what << ": the ring, bottom";
        // The radio icon is round, so the corner of its rectangle still shows the red painted
        // underneath. A glyph drawn without its mask would cover it.
        EXPECT_EQ(canvas.At(left, top), red) << c.what << ": the corner is outside the mask";
    }
    // The horizontal ruler's thumb (819, 11 x 14) half-way along a bar of 100.
    {
        Canvas canvas(130, 40);
        // The first two members are the minimum and maximum, the fourth is the value and the fifth
        // the flags. The value is also put into numericValue, and the tests keep the two equal.
        VI_RangeRecord range { 0, 100, 1, 50, 0, { 0 } };
        VIObj o;
        Make(o, kClassRuler, Rect(10, 10, 26, 110));
        o.Record().range = &range;
        o.Record().numericValue = 50;
        look.DrawObject(o, false, false);
        // The thumb can travel 100 - 11 = 89 pixels. Half of that is 44 in whole numbers, so the
        // thumb covers columns 54 to 64, and columns 53 and 65 must not belong to it.
        const int at = 10 + (100 - 11) / 2;
        EXPECT_EQ(canvas.At(at, 12), white) << "the thumb's light left edge";
        EXPECT_EQ(canvas.At(at + 5, 10), white) << "its light top";
        EXPECT_EQ(canvas.At(at + 5, 16), face) << "its face";
        EXPECT_EQ(canvas.At(at + 9, 16), shadow) << "its inner shadow";
        EXPECT_EQ(canvas.At(at + 10, 16), dark) << "its dark right edge";
        EXPECT_EQ(canvas.At(at + 5, 23), dark) << "its dark bottom";
        EXPECT_NE(canvas.At(at + 11, 23), dark) << "the thumb is 11 wide";
        EXPECT_NE(canvas.At(at - 1, 23), dark) << "and starts at its place";
    }
    // The vertical one (821, 14 x 11) at its minimum sits at the bottom.
    {
        Canvas canvas(40, 130);
        VI_RangeRecord range { 0, 100, 1, 0, 0, { 0 } };
        VIObj o;
        Make(o, kClassRuler, Rect(10, 10, 110, 26));
        o.Record().range = &range;
        o.Record().numericValue = 0;
        look.DrawObject(o, false, false);
        // A vertical ruler grows upwards, so the minimum puts the 11-pixel thumb on rows 99 to
        // 109, against the bottom at 110. Its 14 columns run from 10 to 23.
        EXPECT_EQ(canvas.At(15, 110 - 11), white) << "the thumb's light top at bottom - 11";
        EXPECT_EQ(canvas.At(15, 110 - 1), dark) << "its dark bottom";
        EXPECT_EQ(canvas.At(23, 110 - 6), dark) << "its dark right edge at left + 13";
    }
}

// Without the icons (no resource file open) the glyph is left out, the title drawn, and
// the ruler draws nothing.
TEST_F(ClassicLook, AMissingIconLeavesTheGlyphOut)
{
    // An icon could still come from three places: the fixture's resource file, the icon cache and
    // the application's file. All three are cut off here before the look is asked to draw.
    TbResFileClose(resources_);
    resources_ = 0;
    PurgeIconCache(0); // the icons earlier tests left in the program's cache
    // The initialiser of saved runs before the constructor's body, so it holds the old pointer by
    // the time the body clears the global. The destructor puts it back even when a failing ASSERT
    // leaves the test early, so later tests find the application file again.
    struct NoAppFile {
        NoAppFile() { gApplicationResFile = nullptr; }
        ~NoAppFile() { gApplicationResFile = saved; }
        VResourceFile* saved = gApplicationResFile;
    } noAppFile;
    // Checks the starting point. If the icon could still be found, the empty glyph area below
    // would be expected for the wrong reason.
    ASSERT_FALSE(AIcon(131).IsLoaded());
    VI_Handler_2000 look;
    look.Initialize();
    {
        Canvas canvas(120, 40);
        VIObj o;
        Make(o, kClassCheckBox, Rect(5, 10, 29, 110));
        o.Record().value = 1;
        o.SetTitle(PStr("Yes"));
        look.DrawObject(o, false, false);
        int glyph = 0, title = 0;
        // The columns up to 23 cover the glyph's 13 pixels from column 10 as well as the margin
        // left of the object. The title is looked for from column 26, the same place as when the
        // icon is there, so it does not move left to fill the gap.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 24; ++x)
                glyph += canvas.At(x, y) != 0xFFFFFF;
        for (int y = 5; y < 29; ++y)
            for (int x = 26; x < 60; ++x)
                title += canvas.At(x, y) != 0xFFFFFF;
        EXPECT_EQ(glyph, 0) << "no glyph and no substitute";
        EXPECT_GT(title, 10) << "the title at left + 16";
    }
    {
        Canvas canvas(130, 40);
        VI_RangeRecord range { 0, 100, 1, 50, 0, { 0 } };
        VIObj o;
        Make(o, kClassRuler, Rect(10, 10, 26, 110));
        o.Record().range = &range;
        o.Record().numericValue = 50;
        look.DrawObject(o, false, false);
        int drawn = 0;
        for (int y = 10; y < 26; ++y)
            for (int x = 10; x < 110; ++x)
                drawn += canvas.At(x, y) != 0xFFFFFF;
        EXPECT_EQ(drawn, 0) << "no thumb icon: nothing more of the ruler";
    }
}

TEST_F(ClassicLook, BorderRulesAndLookColours)
{
    VI_Handler_2000 look;
    // Border style 6 depends on the kind of object: the kinds listed here get style 4, while 2, 5
    // and 12 get -1 and no border. Another style is passed through, as style 3 on kind 5 shows
    // further down.
    for (uint8_t kind : { 0, 1, 6, 18, 22, 23, 255 }) {
        VIObj o;
        o.Record().kind = kind;
        o.Record().borderStyle = 6;
        EXPECT_EQ(look.GetBorderStyle(o), 4) << "kind " << int(kind);
    }
    for (uint8_t kind : { 2, 5, 12 }) {
        VIObj o;
        o.Record().kind = kind;
        o.Record().borderStyle = 6;
        EXPECT_EQ(look.GetBorderStyle(o), -1) << "kind " << int(kind) << " draws no system border";
    }
    VIObj plain;
    plain.Record().kind = 5;
    plain.Record().borderStyle = 3;
    EXPECT_EQ(look.GetBorderStyle(plain), 3);

    const std::tuple<int32_t, RGBColor> colours[] = {
        { -1, ColorRefToRGB(gdi::GetSysColor(gdi::COLOR_BTNTEXT)) },
        { -2, ColorRefToRGB(gdi::GetSysColor(gdi::COLOR_BTNFACE)) },
        { -3, ColorRefToRGB(gdi::GetSysColor(gdi::COLOR_BTNSHADOW)) },
        { -4, ColorRefToRGB(gdi::GetSysColor(gdi::COLOR_HIGHLIGHTTEXT)) },
        { -5, RGBColor { 0xAAAA, 0xAAAA, 0xAAAA } },
        { -6, ColorRefToRGB(gdi::GetSysColor(gdi::COLOR_BTNHIGHLIGHT)) },
    };
    for (const auto& [code, expected] : colours) {
        // Filled with values that none of the expected colours has, so a call that returned true
        // without writing a colour would fail the comparison.
        RGBColor got { 1, 2, 3 };
        EXPECT_TRUE(look.GetLookColor(code, &got)) << code;
        EXPECT_TRUE(SameColor(got, expected)) << code;
    }
    RGBColor none { 1, 2, 3 };
    // The codes known here run from -1 down to -6. Both neighbours of that range, 0 and -7, are
    // refused.
    EXPECT_FALSE(look.GetLookColor(-7, &none));
    EXPECT_FALSE(look.GetLookColor(0, &none));

    // Style 6 on a field draws the sunken well; on a static text nothing.
    Canvas canvas(100, 60);
    VIObj field, text;
    // Kind 0 turns style 6 into the sunken well and kind 5 turns it into nothing, so the two
    // objects differ only in place and kind.
    Make(field, kClassBordered, Rect(10, 10, 30, 60))->Record().kind = 0;
    field.Record().borderStyle = 6;
    Make(text, kClassBordered, Rect(40, 10, 55, 60))->Record().kind = 5;
    text.Record().borderStyle = 6;
    look.DrawObject(field, false, false);
    look.DrawObject(text, false, false);
    // The well lies outside the object's rectangle. The field covers columns 10 to 59, so 9 and 8
    // are the inner and outer left edges and 61 is the outer right one.
    EXPECT_EQ(canvas.At(9, 20), Sys(gdi::COLOR_BTNTEXT)) << "the well's inner left";
    EXPECT_EQ(canvas.At(8, 20), Sys(gdi::COLOR_BTNSHADOW)) << "the well's outer left";
    EXPECT_EQ(canvas.At(61, 20), Sys(gdi::COLOR_BTNHIGHLIGHT)) << "the well's outer right";
    // Searches 4 pixels beyond the text's rectangle at top and bottom, since a border would be
    // drawn outside it. Row 36 is still clear of the field's well, whose rectangle ends at row 30.
    for (int x = 5; x < 70; ++x)
        for (int y = 36; y < 59; ++y)
            ASSERT_EQ(canvas.At(x, y), 0xFFFFFFu) << "static text with the system border: none, at " << x << "," << y;
}

TEST_F(ClassicLook, IndicatorsAtTheirLimitsAndWithAnEmptyRange)
{
    // The arguments are value, minimum, maximum and bar length. A block of 6 pixels and a gap of 3
    // take 9, and 100 / 9 gives 11 blocks for a full bar of 100. The value is limited to the range
    // first, so 500 gives 11 as well.
    EXPECT_EQ(VI_Handler_2000::ThermometerBlocks(0, 0, 100, 100), 0);
    EXPECT_EQ(VI_Handler_2000::ThermometerBlocks(100, 0, 100, 100), 11);
    EXPECT_EQ(VI_Handler_2000::ThermometerBlocks(500, 0, 100, 100), 11) << "clamped into the range";
    EXPECT_EQ(VI_Handler_2000::ThermometerBlocks(5, 7, 7, 100), 0);
    // The last argument is the distance the thumb can travel: 50 of 100 along 40 pixels is 20. A
    // value below the minimum stays at 0, and so does an empty range, where there is nothing to
    // divide by.
    EXPECT_EQ(VI_Handler_2000::ScrollThumbOffset(50, 0, 100, 40), 20);
    EXPECT_EQ(VI_Handler_2000::ScrollThumbOffset(50, 3, 3, 40), 0);
    EXPECT_EQ(VI_Handler_2000::ScrollThumbOffset(-9, 0, 100, 40), 0);
    // The dial covers half a circle, from 0 degrees at the minimum to 180 at the maximum. An empty
    // range gives 0.
    EXPECT_EQ(VI_Handler_2000::DialAngle(100, 0, 100), 180);
    EXPECT_EQ(VI_Handler_2000::DialAngle(5, 5, 5), 0);

    const uint32_t fill = Sys(gdi::COLOR_HIGHLIGHT);
    VI_Handler_2000 look;
    look.Initialize();
    // Draws one bar and counts the highlight pixels along row 18, its middle. The canvas passed in
    // must be the current one, because the look draws to the current port and the count reads from
    // the argument. The range has to live until DrawObject returns, as the record only points to
    // it.
    auto thermometer = [&](Canvas& canvas, double value, double lo, double hi) {
        VI_RangeRecord range { lo, hi, 1, value, 0, { 0 } };
        VIObj o;
        Make(o, kClassThermometer, Rect(10, 10, 26, 110));
        o.Record().range = &range;
        o.Record().numericValue = value;
        look.DrawObject(o, false, false);
        int n = 0;
        for (int x = 10; x < 110; ++x)
            n += canvas.At(x, 18) == fill;
        return n;
    };
    {
        Canvas canvas(130, 40);
        EXPECT_EQ(thermometer(canvas, 0, 0, 100), 0) << "at its minimum no block";
    }
    {
        Canvas canvas(130, 40);
        EXPECT_GT(thermometer(canvas, 100, 0, 100), 60);
        // Blocks start at column 13 and every 9 columns after it, so the eleventh starts at 103.
        // It would reach column 108 but is cut off at 107. That leaves 10 full blocks and one of 5
        // pixels, 65 in all, which is why more than 60 are expected above.
        EXPECT_EQ(canvas.At(107, 18), fill) << "the last block reaches 2 pixels inside the bar";
        EXPECT_NE(canvas.At(108, 18), fill) << "and stops there";
        EXPECT_EQ(canvas.At(13, 18), fill) << "the first block starts at left + 3";
        EXPECT_NE(canvas.At(19, 18), fill) << "a 3-pixel gap after 6 pixels";
    }
    {
        Canvas canvas(130, 40);
        EXPECT_EQ(thermometer(canvas, 50, 20, 20), 0) << "an empty range shows no value";
    }
    // The ruler, dial and scroll bar with minimum = maximum draw without a fault, the
    // thumb at the start.
    for (int16_t c : { kClassRuler, kClassDial, kClassScrollBar }) {
        Canvas canvas(130, 40);
        // Minimum, maximum and value are all 8, so placing the value in proportion to the range
        // would mean dividing 0 by 0. Each of the three classes has to catch that by itself.
        VI_RangeRecord range { 8, 8, 1, 8, 0, { 0 } };
        VIObj o;
        Make(o, c, Rect(10, 10, 26, 110));
        o.Record().range = &range;
        o.Record().numericValue = 8;
        look.DrawObject(o, false, false);
        if (c == kClassScrollBar) {
            // The bar is 16 high and its arrow is as wide as that, so the thumb begins at 10 + 16
            // = 26.
            EXPECT_EQ(canvas.At(26, 14), Sys(gdi::COLOR_3DLIGHT)) << "the thumb right after the first arrow";
        }
        if (c == kClassDial) {
            EXPECT_NE(canvas.At(14, 24), fill) << "no value wedge";
        }
    }
}

TEST_F(ClassicLook, ButtonGridCellsAreRaisedAndTheCurrentCellIsPressedIn)
{
    VI_Handler_2000 look;
    const uint32_t red = 0xFF0000, shadow = Sys(gdi::COLOR_BTNSHADOW), text = Sys(gdi::COLOR_BTNTEXT),
                   light = Sys(gdi::COLOR_BTNHIGHLIGHT);
    // The raised and pressed edges are told apart by which of these two colours is outside and
    // which inside. If the system used one colour for both, the checks below could not see the
    // difference.
    ASSERT_NE(shadow, text);
    // 3 columns and 2 rows over (10, 10)-(100, 40): cells 30 wide and 15 high.
    auto draw = [&](Canvas& canvas, const char* title, int16_t value) {
        // Only the grid's own rectangle is painted red, since the faces of the cells are expected
        // to stay untouched. The title gives columns and rows, and the value is the number of the
        // current cell counted from 1, with 0 for none.
        TbForeColorSet(RGBColor { 0xFFFF, 0, 0 });
        TbRectPaint(Rect(10, 10, 40, 100));
        VIObj o;
        Make(o, kClassButtonGrid, Rect(10, 10, 40, 100));
        o.SetTitle(PStr(title));
        o.Record().value = value;
        look.DrawObject(o, false, false);
        (void)canvas;
    };
    {
        Canvas canvas(120, 50);
        draw(canvas, "3;2", 0);
        // The first cell covers columns 10 to 39 and rows 10 to 24. A raised cell has a light line
        // at left and top, the text colour on the last column and row, and a shadow line just
        // inside those.
        EXPECT_EQ(canvas.At(10, 17), light) << "a cell's left edge";
        EXPECT_EQ(canvas.At(20, 10), light) << "its top edge";
        EXPECT_EQ(canvas.At(39, 17), text) << "its right edge";
        EXPECT_EQ(canvas.At(38, 17), shadow) << "shadow inside the right edge";
        EXPECT_EQ(canvas.At(40, 17), light) << "the next cell starts raised";
        EXPECT_EQ(canvas.At(20, 24), text) << "the bottom edge of row 1";
        EXPECT_EQ(canvas.At(20, 23), shadow);
        EXPECT_EQ(canvas.At(20, 25), light) << "row 2 starts raised";
        EXPECT_EQ(canvas.At(99, 39), text) << "the grid's bottom-right corner";
        EXPECT_EQ(canvas.At(20, 17), red) << "faces are left as they are";
    }
    {
        Canvas canvas(120, 50);
        // Cells are counted along the rows: (5 - 1) / 3 = 1 gives the second row and the remainder
        // 1 the second column. The pressed cell turns the edges round, with shadow outside and
        // text colour inside at top and left, and light at bottom and right.
        draw(canvas, "3;2", 5); // row 2, column 2: (40, 25)-(70, 40)
        EXPECT_EQ(canvas.At(55, 25), shadow) << "the pressed cell's top edge";
        EXPECT_EQ(canvas.At(55, 26), text);
        EXPECT_EQ(canvas.At(40, 32), shadow) << "its left edge";
        EXPECT_EQ(canvas.At(41, 32), text);
        EXPECT_EQ(canvas.At(55, 39), light) << "its bottom edge";
        EXPECT_EQ(canvas.At(69, 32), light) << "its right edge";
        EXPECT_EQ(canvas.At(20, 17), red);
        EXPECT_EQ(canvas.At(10, 17), light) << "the other cells stay raised";
    }
    // Counts that give no cells leave the rectangle untouched.
    for (const char* title : { "", "0;2", "3;0", "200;2", "abc" }) {
        // Besides missing and zero counts, the titles include 200 columns over 90 pixels, which
        // would make each cell less than one pixel wide. Any pixel that is not red afterwards
        // counts as drawn.
        Canvas canvas(120, 50);
        draw(canvas, title, 1);
        bool untouched = true;
        for (int y = 10; y < 40; ++y)
            for (int x = 10; x < 100; ++x)
                untouched = untouched && canvas.At(x, y) == red;
        EXPECT_TRUE(untouched) << "title \"" << title << "\"";
    }
}

// A backend that answers "themed" and records every drawn (class, part, state).
class RecordingTheme : public ThemeBackend {
public:
    // The rectangle is stored by value, because the caller hands over only a pointer that need not
    // outlive the call.
    struct Call {
        int32_t classIndex, part, state;
        gdi::RECT rect;
    };
    // Clearing this makes the backend say that no theme is in use and makes Open return null, so a
    // test can switch between the themed and the classic paths.
    bool themed = true;
    int32_t margins[4] = { 0, 0, 0, 0 };
    std::vector<Call> drawn;
    gdi::RECT lastContent {};

    bool IsAppThemed() override { return themed; }
    // The handle is a number in disguise: 100 plus the class index, which ClassOf turns back. The
    // 100 keeps class index 0 from becoming a null handle, which would read as "no theme". The
    // handle is not a real address and must not be followed.
    HTHEME Open(int32_t classIndex) override { return themed ? reinterpret_cast<HTHEME>(intptr_t(100 + classIndex)) : nullptr; }
    static int32_t ClassOf(HTHEME t) { return int32_t(reinterpret_cast<intptr_t>(t) - 100); }
    int32_t DrawBackground(HTHEME t, void*, int32_t part, int32_t state, const void* rect) override
    {
        drawn.push_back({ ClassOf(t), part, state, *static_cast<const gdi::RECT*>(rect) });
        return 0;
    }
    // Sends the look to the plain DrawBackground. The Ex form forwards to the same recorder, so
    // the list stays complete whichever of the two is called.
    bool HasDrawBackgroundEx() override { return false; }
    int32_t DrawBackgroundEx(HTHEME t, void* dc, int32_t part, int32_t state, const void* rect) override
    {
        return DrawBackground(t, dc, part, state, rect);
    }
    // Takes 3 pixels off each side. The button at (10, 10)-(90, 40) gets the content (13, 13)-(87,
    // 37), and a right edge of 110 becomes 107 for the progress bar and the combo box. The last
    // answer is kept for tests that do not see the call itself.
    int32_t ContentRect(HTHEME, int32_t, int32_t, const void* bounds, void* content) override
    {
        gdi::RECT r = *static_cast<const gdi::RECT*>(bounds);
        r.left += 3;
        r.top += 3;
        r.right -= 3;
        r.bottom -= 3;
        *static_cast<gdi::RECT*>(content) = lastContent = r;
        return 0;
    }
    int32_t Extent(HTHEME, int32_t, int32_t, const void* content, void* extent) override
    {
        *static_cast<gdi::RECT*>(extent) = *static_cast<const gdi::RECT*>(content);
        return 0;
    }
    // Every part is 13 x 13, whatever is asked for. This is where the 13 in the expected check
    // box, ruler, combo box and pop-up rectangles comes from.
    int32_t PartSize(HTHEME, int32_t, int32_t, int32_t, void* size) override
    {
        *static_cast<gdi::SIZE*>(size) = gdi::SIZE { 13, 13 };
        return 0;
    }
    int32_t DrawEdge(HTHEME, void*, int32_t, int32_t, const void*, uint32_t, uint32_t) override { return 0; }
    // Colours and integers are refused, so a look that asks for them has to manage with its own
    // values.
    int32_t Color(HTHEME, int32_t, int32_t, int32_t, uint32_t*) override { return kThemeEFail; }
    int32_t Int(HTHEME, int32_t, int32_t, int32_t, int32_t*) override { return kThemeEFail; }
    // Copies four integers, so the receiver must have room for 16 bytes. They are zero unless a
    // test changes them, and GetTabMargins replaces zeros with its own defaults.
    int32_t Margins(HTHEME, int32_t, int32_t, int32_t, void* m) override
    {
        std::memcpy(m, margins, sizeof margins);
        return 0;
    }
};

class ThemedLook : public AppearanceFixture {
protected:
    // The backend is set after the fixture's own set-up and taken away before its tear-down. It is
    // a member of this fixture, so the pointer must be cleared before the fixture is destroyed or
    // the next test would reach a dead object.
    void SetUp() override
    {
        AppearanceFixture::SetUp();
        SetThemeBackend(&backend);
    }
    void TearDown() override
    {
        SetThemeBackend(nullptr);
        AppearanceFixture::TearDown();
    }
    RecordingTheme backend;
};

TEST_F(ThemedLook, PushButtonAndCheckBoxStates)
{
    Canvas canvas(120, 60);
    VI_Handler_XP look;
    look.Initialize();
    // Without a theme the look would draw the classic button and record nothing, so it is
    // pointless to go on.
    ASSERT_TRUE(look.Themed());
    // Disabled wins over default, giving 4. Of the enabled buttons, a focused or default one gets
    // 5, hilite 1 gives the pressed state 3, and hilites 2 and 3 both give the hot state 2.
    struct Case {
        uint8_t flags;
        int32_t hilite, state;
    } buttons[] = {
        { kVIDefault, 0, 4 }, // default and disabled
        { kVIEnabled | kVIFocused, 0, 5 }, { kVIEnabled | kVIDefault, 0, 5 }, { kVIEnabled, 0, 1 },
        { kVIEnabled, 1, 3 }, { kVIEnabled, 2, 2 }, { kVIEnabled, 3, 2 },
    };
    for (const Case& c : buttons) {
        backend.drawn.clear();
        VIObj o;
        Make(o, kClassPushButton, Rect(10, 10, 40, 90), uint8_t(c.flags | kVIActive));
        o.hilite = c.hilite;
        o.SetTitle(PStr("OK"));
        look.DrawObject(o, false, false);
        ASSERT_EQ(backend.drawn.size(), 1u);
        EXPECT_EQ(backend.drawn[0].classIndex, kThemeButton);
        EXPECT_EQ(backend.drawn[0].part, 1);
        EXPECT_EQ(backend.drawn[0].state, c.state) << "flags " << int(c.flags) << " hilite " << c.hilite;
    }
    // The focused button's focus frame lies on the content rectangle (13, 13)-(87, 37).
    {
        // A second canvas, current while this block lasts, so the buttons drawn before cannot
        // leave ink at the tested pixels. The backend paints nothing itself, so the black pixel
        // can only be the look's own focus frame.
        Canvas focus(120, 60);
        VIObj o;
        Make(o, kClassPushButton, Rect(10, 10, 40, 90), kVIEnabled | kVIFocused | kVIActive);
        look.DrawObject(o, false, false);
        EXPECT_EQ(backend.lastContent.left, 13);
        EXPECT_EQ(focus.At(13, 13), 0u) << "the dotted frame's first pixel";
        EXPECT_EQ(focus.At(14, 13), 0xFFFFFFu);
        EXPECT_EQ(focus.At(12, 13), 0xFFFFFFu) << "nothing outside the content";
    }

    // A three-state check box with value 2 draws the mixed glyph in every state.
    struct Mixed {
        uint8_t flags;
        int32_t hilite, state;
    } mixed[] = { { kVIEnabled, 0, 9 }, { kVIEnabled, 1, 11 }, { kVIEnabled, 3, 10 }, { 0, 0, 12 } };
    for (const Mixed& m : mixed) {
        backend.drawn.clear();
        VIObj o;
        Make(o, kClassCheckBox, Rect(10, 10, 30, 100), uint8_t(m.flags | kVIThreeState | kVIActive));
        o.Record().value = 2;
        o.hilite = m.hilite;
        look.DrawObject(o, false, false);
        ASSERT_EQ(backend.drawn.size(), 1u);
        EXPECT_EQ(backend.drawn[0].part, 3) << "the check-box part";
        EXPECT_EQ(backend.drawn[0].state, m.state) << "hilite " << m.hilite;
        // The object is 20 high and the glyph 13. Half of the remaining 7 is 3 in whole numbers,
        // so the top is 13.
        EXPECT_EQ(backend.drawn[0].rect.top, 10 + (20 - 13) / 2) << "vertically centred";
    }
    VIObj radio;
    Make(radio, kClassRadio, Rect(10, 10, 30, 100));
    radio.Record().value = 1;
    backend.drawn.clear();
    look.DrawObject(radio, false, false);
    ASSERT_EQ(backend.drawn.size(), 1u);
    EXPECT_EQ(backend.drawn[0].part, 2);
    EXPECT_EQ(backend.drawn[0].state, 5);
}

TEST_F(ThemedLook, TabMarginsThermometerAndClassTable)
{
    VI_Handler_XP look;
    look.Initialize();
    int32_t m[4];
    look.GetTabMargins(m);
    EXPECT_EQ(std::vector<int32_t>(m, m + 4), (std::vector<int32_t> { 4, 4, 3, 1 })) << "zero margins give the defaults";
    // Only the first margin is changed, so the 6 shows that a value from the theme is used in
    // place of the default 4.
    backend.margins[0] = 6;
    look.GetTabMargins(m);
    EXPECT_EQ(m[0], 6);

    // Tabs with icon codes: the list engine's least answer is "no icon", so only the
    // titles are drawn; an icon it knows is asked for and drawn before the title.
    {
        Canvas canvas(200, 60);
        VI_TabInfo tabs;
        tabs.titles = { "Ab", "Cd" };
        tabs.icons = { 0x10080, 0 };
        VIObj o;
        Make(o, kClassTabControl, Rect(10, 10, 55, 190));
        o.Record().parameters = &tabs;
        std::vector<int32_t> drawnIcons;
        look.DrawObject(o, false, false);
        EXPECT_TRUE(drawnIcons.empty());
        // An answer of 0 x 0 means that the code has no icon, which is how the second tab keeps
        // only its title.
        TheAppearanceServices().GetItemIconSize = [](int32_t icon, int16_t* w, int16_t* h) {
            *w = *h = icon == 0x10080 ? 8 : 0;
        };
        TheAppearanceServices().DrawItemIcon = [&](int32_t icon, const TbRect& r, bool, bool) {
            drawnIcons.push_back(icon);
            EXPECT_EQ(r.right - r.left, 8);
        };
        look.DrawObject(o, false, false);
        EXPECT_EQ(drawnIcons, (std::vector<int32_t> { 0x10080 }));
        // DrawObject lays the tabs out again and overwrites rects, so the widths wanted for
        // comparison have to be taken before the next draw.
        const int16_t withTitle = int16_t(tabs.rects[0].right - tabs.rects[0].left);
        // Icons only: the tab with an icon is as wide as the icon and its margins; the
        // one without keeps its title.
        tabs.iconsOnly = true;
        const int16_t titleOnly = int16_t(tabs.rects[1].right - tabs.rects[1].left);
        look.DrawObject(o, false, false);
        // The icon mode drops the title and the 4-pixel gap between icon and title, and leaves the
        // icon and margins. The second tab has no icon to stand for it, so its width must not
        // change.
        const int16_t titleWidth = TbTextMeasureBytes("Ab", 0, 2);
        EXPECT_EQ(tabs.rects[0].right - tabs.rects[0].left, withTitle - titleWidth - 4) << "no title, no gap";
        EXPECT_EQ(tabs.rects[1].right - tabs.rects[1].left, titleOnly);
    }

    // A value past the range fills only the bar's content rectangle.
    Canvas canvas(140, 40);
    // The value 50 lies far beyond the maximum of 10, so it is treated as full. The track is drawn
    // first and the chunk after it, ending at 110 - 3 = 107.
    VI_RangeRecord range { 0, 10, 1, 50, 0, { 0 } };
    VIObj o;
    Make(o, kClassThermometer, Rect(10, 10, 26, 110));
    o.Record().range = &range;
    o.Record().numericValue = 50;
    backend.drawn.clear();
    look.DrawObject(o, false, false);
    ASSERT_EQ(backend.drawn.size(), 2u);
    EXPECT_EQ(backend.drawn[0].classIndex, kThemeProgress);
    EXPECT_EQ(backend.drawn[0].part, 1);
    EXPECT_EQ(backend.drawn[1].part, 3);
    EXPECT_EQ(backend.drawn[1].rect.right, 107) << "never beyond the content";

    // Class 13 is outside the wrapper's table: refused, the class unchanged.
    CXPTheme& theme = look.Theme();
    ASSERT_TRUE(theme.OpenClass(0, kThemeTab));
    EXPECT_FALSE(theme.OpenClass(0, 13));
    EXPECT_EQ(theme.GetClassIndex(), kThemeTab);
    theme.CloseClass();
}

TEST_F(ThemedLook, RulerComboBoxPopupMenuAndGroupBoxParts)
{
    Canvas canvas(160, 140);
    VI_Handler_XP look;
    look.Initialize();
    using Drawn = std::vector<std::tuple<int32_t, int32_t, int32_t>>;
    // Leaves out the rectangles but keeps the order of the calls, so a comparison also fails when
    // parts are drawn in the wrong order. The helper below clears the list first, which limits the
    // answer to the last object drawn.
    auto parts = [&] {
        Drawn out;
        for (const RecordingTheme::Call& c : backend.drawn)
            out.emplace_back(c.classIndex, c.part, c.state);
        return out;
    };
    auto draw = [&](VIObj& o) {
        backend.drawn.clear();
        look.DrawObject(o, false, false);
    };

    // Ruler: the track, then the thumb centred on the value; the part by orientation
    // and tick side, the state by hilite and enabling.
    struct RulerCase {
        // The longer side decides the orientation. Flag 0x10 asks for a pointed thumb and 0x11 for
        // one pointing to the other side: parts 3, 4 and 5 when horizontal, 6 and 7 when vertical.
        // Hilite 3 gives the thumb state 2 and a disabled object state 5, while the track does not
        // change with either.
        TbRect rect;
        int16_t flags;
        uint8_t objFlags;
        int32_t hilite;
        Drawn want;
    } rulers[] = {
        { Rect(10, 10, 30, 110), 0, kVIEnabled, 0, { { kThemeTrackbar, 1, 0 }, { kThemeTrackbar, 3, 1 } } },
        { Rect(10, 10, 30, 110), 0, kVIEnabled, 3, { { kThemeTrackbar, 1, 0 }, { kThemeTrackbar, 3, 2 } } },
        { Rect(10, 10, 30, 110), 0, 0, 0, { { kThemeTrackbar, 1, 0 }, { kThemeTrackbar, 3, 5 } } },
        { Rect(10, 10, 30, 110), 0x11, kVIEnabled, 0, { { kThemeTrackbar, 1, 0 }, { kThemeTrackbar, 5, 1 } } },
        { Rect(10, 10, 30, 110), 0x10, kVIEnabled, 0, { { kThemeTrackbar, 1, 0 }, { kThemeTrackbar, 4, 1 } } },
        { Rect(10, 10, 110, 30), 0, kVIEnabled, 0, { { kThemeTrackbar, 2, 1 }, { kThemeTrackbar, 6, 1 } } },
        { Rect(10, 10, 110, 30), 0x11, kVIEnabled, 0, { { kThemeTrackbar, 2, 1 }, { kThemeTrackbar, 7, 1 } } },
    };
    for (const RulerCase& c : rulers) {
        VI_RangeRecord range { 0, 10, 5, 5, c.flags, { 0 } };
        VIObj o;
        Make(o, kClassRuler, c.rect, uint8_t(c.objFlags | kVIActive));
        o.Record().range = &range;
        o.Record().numericValue = 5;
        o.hilite = c.hilite;
        draw(o);
        EXPECT_EQ(parts(), c.want) << "flags " << c.flags << " hilite " << c.hilite;
    }
    {
        VI_RangeRecord range { 0, 10, 1, 5, 0, { 0 } };
        VIObj o;
        Make(o, kClassRuler, Rect(10, 10, 30, 110));
        o.Record().range = &range;
        o.Record().numericValue = 5;
        draw(o);
        ASSERT_EQ(backend.drawn.size(), 2u);
        // A 13-pixel thumb halfway along 100 pixels: (100 - 13) / 2 = 43 in.
        EXPECT_EQ(backend.drawn[1].rect.left, 53);
        EXPECT_EQ(backend.drawn[1].rect.right, 66);
        // The 7 spare rows are split into 4 above and 3 below, giving 14 to 27. The check box
        // rounds the other way and starts its 13-pixel glyph 3 rows down.
        EXPECT_EQ(backend.drawn[0].rect.top, 14) << "the 13-pixel track centred across the 20";
        EXPECT_EQ(backend.drawn[0].rect.bottom, 27);
    }

    // Combo box: the field, then the button right-aligned in the field's content.
    struct ComboCase {
        uint8_t flags;
        int32_t hilite;
        Drawn want;
    } combos[] = {
        { kVIEnabled, 0, { { kThemeEdit, 1, 1 }, { kThemeCombobox, 1, 1 } } },
        { kVIEnabled, 1, { { kThemeEdit, 1, 1 }, { kThemeCombobox, 1, 3 } } },
        { kVIEnabled, 3, { { kThemeEdit, 1, 1 }, { kThemeCombobox, 1, 2 } } },
        { 0, 0, { { kThemeEdit, 1, 4 }, { kThemeCombobox, 1, 4 } } },
        { 0, 3, { { kThemeEdit, 1, 4 }, { kThemeCombobox, 1, 2 } } },
    };
    for (const ComboCase& c : combos) {
        VIObj o;
        Make(o, kClassComboBox, Rect(10, 10, 32, 110), uint8_t(c.flags | kVIActive));
        o.Record().kind = 25;
        o.SetTitle(PStr("Item"));
        o.hilite = c.hilite;
        draw(o);
        EXPECT_EQ(parts(), c.want) << "flags " << int(c.flags) << " hilite " << c.hilite;
        ASSERT_EQ(backend.drawn.size(), 2u);
        // The field ends at 110 and its content at 107, so the 13-pixel button covers 94 to 107.
        EXPECT_EQ(backend.drawn[1].rect.right, 107) << "inside the field's content";
        EXPECT_EQ(backend.drawn[1].rect.left, 107 - 13);
    }
    {
        // A focused drop-down list fills its text in the highlight colour.
        VIObj o;
        Make(o, kClassComboBox, Rect(10, 10, 32, 110), kVIEnabled | kVIActive | kVIFocused);
        o.Record().kind = 26;
        draw(o);
        // The object has no title, so no letter can cover the tested pixel inside the field.
        // GetColor answers in COLORREF order, hence the conversion.
        EXPECT_EQ(canvas.At(20, 20), Rgb(gdi::COLORREF(GetLookHandler(3)->GetColor(30))));
    }

    // Pop-up menu: the split button's body and arrow.
    for (const auto& [flags, state] : { std::pair<uint8_t, int32_t> { kVIEnabled, 2 }, { 0, 4 } }) {
        // Body and arrow get the same state, 2 when enabled and 4 when disabled. The arrow takes
        // its 13 pixels from the right end, so the body stops at 97 and the two meet without a
        // gap.
        VIObj o;
        Make(o, kClassPopupMenu, Rect(10, 10, 30, 110), uint8_t(flags | kVIActive));
        o.SetTitle(PStr("Choice"));
        draw(o);
        EXPECT_EQ(parts(), (Drawn { { kThemeToolbar, 3, state }, { kThemeToolbar, 4, state } }));
        ASSERT_EQ(backend.drawn.size(), 2u);
        EXPECT_EQ(backend.drawn[0].rect.right, 110 - 13);
        EXPECT_EQ(backend.drawn[1].rect.left, 110 - 13);
        EXPECT_EQ(backend.drawn[1].rect.right, 110);
    }

    // Group box: the frame from half a line down, its title's gap left out.
    for (const auto& [flags, state] : { std::pair<uint8_t, int32_t> { kVIEnabled, 1 }, { 0, 2 } }) {
        // Each round has its own canvas. The recording backend paints nothing, so any pixel found
        // in the title's rows must come from the title.
        Canvas box(160, 140);
        VIObj o;
        Make(o, kClassGroupBox, Rect(10, 10, 100, 150), uint8_t(flags | kVIActive));
        o.SetTitle(PStr("Group"));
        draw(o);
        EXPECT_EQ(parts(), (Drawn { { kThemeButton, 4, state } }));
        ASSERT_EQ(backend.drawn.size(), 1u);
        TbFontInfo fi;
        TbFontGetMetrics(&fi);
        // The title is centred on the frame's top line, so the frame starts half a line of text
        // below the object's top while its bottom stays at 100.
        EXPECT_EQ(backend.drawn[0].rect.top, 10 + (fi.ascent + fi.descent + fi.leading) / 2);
        EXPECT_EQ(backend.drawn[0].rect.bottom, 100);
        bool inked = false;
        for (int y = 10; y < 10 + fi.ascent + fi.descent; ++y)
            for (int x = 18; x < 18 + TbTextMeasurePascal(PStr("Group")); ++x)
                inked = inked || box.At(x, y) != 0xFFFFFFu;
        EXPECT_TRUE(inked) << "the title is drawn 2 pixels into the gap";
    }
}

TEST_F(ThemedLook, BevelFacesByKindStateAndValue)
{
    Canvas canvas(160, 60);
    VI_Handler_XP look;
    look.Initialize();
    using Drawn = std::vector<std::tuple<int32_t, int32_t, int32_t>>;
    // Kind is the bevel type and objectKind the kind of the object itself. On type 2 the value 1
    // shows as pressed (3), on the toolbar types as checked (5, or 6 when hot), and disabled (4)
    // comes before both. Arrow 2 splits the button into parts 3 and 4; with state 4 the body stays
    // hot while the arrow is pressed. Object kinds 19 and 20 add a second explorer bar part, and
    // type 7 draws nothing through the theme.
    struct Case {
        int16_t kind;
        int32_t state;
        bool enabled;
        int16_t value, arrow, objectKind;
        Drawn want;
    } cases[] = {
        { 2, 0, true, 0, 0, 0, { { kThemeButton, 1, 1 } } },
        { 2, 0, true, 1, 0, 0, { { kThemeButton, 1, 3 } } },
        { 2, 0, false, 1, 0, 0, { { kThemeButton, 1, 4 } } },
        { 2, 2, true, 0, 0, 0, { { kThemeButton, 1, 2 } } },
        { 2, 3, true, 1, 0, 0, { { kThemeButton, 1, 3 } } },
        { 2, 4, true, 0, 0, 0, { { kThemeButton, 1, 3 } } },
        { 3, 0, true, 1, 0, 0, { { kThemeToolbar, 1, 5 } } },
        { 3, 0, false, 1, 0, 0, { { kThemeToolbar, 1, 4 } } },
        { 8, 2, true, 1, 1, 0, { { kThemeToolbar, 1, 6 } } },
        { 3, 3, true, 1, 2, 0, { { kThemeToolbar, 3, 5 }, { kThemeToolbar, 3, 6 }, { kThemeToolbar, 4, 6 } } },
        { 3, 4, true, 0, 2, 0, { { kThemeToolbar, 3, 2 }, { kThemeToolbar, 4, 3 } } },
        { 1969, 1, true, 0, 1, 0, { { kThemeToolbar, 2, 3 } } },
        { 1970, 0, true, 1, 0, 0, { { kThemeHeader, 3, 3 } } },
        { 1970, 2, true, 1, 0, 0, { { kThemeHeader, 3, 1 } } },
        { 2002, 3, true, 0, 0, 0, { { kThemeExplorerbar, 5, 0 } } },
        { 2001, 3, true, 0, 0, 19, { { kThemeExplorerbar, 8, 0 }, { kThemeExplorerbar, 6, 2 } } },
        { 2010, 0, true, 1, 0, 20, { { kThemeExplorerbar, 12, 0 }, { kThemeExplorerbar, 11, 1 } } },
        { 7, 0, true, 0, 0, 0, {} },
    };
    for (const Case& c : cases) {
        VIObj o;
        Make(o, kClassBevel, Rect(10, 10, 40, 110), uint8_t((c.enabled ? kVIEnabled : 0) | kVIActive));
        o.Record().value = c.value;
        o.Record().kind = c.objectKind;
        backend.drawn.clear();
        // DrawBevelFace is called directly here and not through DrawObject, so the test has to
        // open and close the drawing context around it.
        o.Context().Begin(nullptr);
        look.DrawBevelFace(o, o.Record().rect, c.state, c.enabled, c.kind, c.arrow);
        o.Context().End(true);
        Drawn got;
        for (const RecordingTheme::Call& d : backend.drawn)
            got.emplace_back(d.classIndex, d.part, d.state);
        EXPECT_EQ(got, c.want) << "kind " << c.kind << " state " << c.state << " value " << c.value;
    }
    // The content: the button's content rectangle, the explorer header's inset.
    VIObj o;
    Make(o, kClassBevel, Rect(10, 10, 40, 110));
    TbRect content;
    look.GetBevelContentRect(&content, o, 2, false);
    // Type 2 takes the content the backend reports, 3 pixels in on each side. Type 2010 has its
    // own inset of 1 at top and bottom and 4 at left and right.
    EXPECT_EQ(std::tie(content.top, content.left, content.bottom, content.right),
        std::make_tuple(int16_t(13), int16_t(13), int16_t(37), int16_t(107)));
    look.GetBevelContentRect(&content, o, 2010, false);
    EXPECT_EQ(std::tie(content.top, content.left, content.bottom, content.right),
        std::make_tuple(int16_t(11), int16_t(14), int16_t(39), int16_t(106)));
    EXPECT_FALSE(look.SetBevelTextColor(o, o.Record().rect, 0, true, 2, 0));
    EXPECT_TRUE(look.SetBevelTextColor(o, o.Record().rect, 0, true, 2010, 0));

    // Without a theme: the classic faces and content, nothing to the theme.
    backend.themed = false;
    backend.drawn.clear();
    VI_Handler_2000 classic;
    for (int16_t kind : { 2, 3, 1970, 2002 }) {
        std::vector<uint32_t> pixels[2];
        TbRect rects[2];
        // Both rounds draw the same object on a new canvas of equal size, and only the handler
        // differs. The pixels are copied out before the canvas goes away at the end of the round.
        for (int i = 0; i < 2; ++i) {
            Canvas plain(160, 60);
            VI_Handler& h = i == 0 ? static_cast<VI_Handler&>(classic) : look;
            o.Context().Begin(nullptr);
            h.DrawBevelFace(o, o.Record().rect, 0, true, kind, 0);
            o.Context().End(true);
            h.GetBevelContentRect(&rects[i], o, kind, false);
            pixels[i] = plain.Pixels();
        }
        EXPECT_EQ(pixels[0], pixels[1]) << "kind " << kind;
        EXPECT_TRUE(backend.drawn.empty()) << "kind " << kind;
        EXPECT_EQ(std::tie(rects[0].top, rects[0].left, rects[0].bottom, rects[0].right),
            std::tie(rects[1].top, rects[1].left, rects[1].bottom, rects[1].right));
    }
    EXPECT_TRUE(look.SetBevelTextColor(o, o.Record().rect, 0, true, 2001, 0)) << "the classic caption colour";
}

TEST_F(ThemedLook, TabLayoutUsesTheThemeMarginsAndScrollsWhenFull)
{
    Canvas canvas(220, 80);
    VI_Handler_XP look;
    look.Initialize();
    TbFontInfo fi;
    TbFontGetMetrics(&fi);
    const int16_t line = int16_t(fi.ascent + fi.descent + fi.leading);
    auto width = [](const char* t) { return int16_t(TbTextMeasureBytes(t, 0, int16_t(std::strlen(t)))); };

    // Zero margins read as 4, 4, 3, 1: the strip is the line plus 3 + 1 + 2, on top even
    // when asked for the bottom; the selected tab is 2 wider on each side.
    VI_TabInfo tabs;
    tabs.titles = { "Ab", "Cd" };
    // Tabs are counted from 1, so this selects Cd. The first visible tab is set to 2 and the
    // placement to 9 to show that the layout corrects both, to 1 and 0.
    tabs.selected = 2;
    tabs.firstVisible = 2;
    tabs.placement = 9;
    VIObj o;
    Make(o, kClassTabControl, Rect(10, 10, 70, 210));
    o.Record().parameters = &tabs;
    look.LayoutTabs(o);
    EXPECT_EQ(tabs.placement, 0);
    EXPECT_EQ(tabs.firstVisible, 1) << "everything fits: from the first tab";
    EXPECT_FALSE(tabs.overflow);
    ASSERT_EQ(tabs.rects.size(), 2u);
    // The title plus the side margins 4 + 4. The row starts 2 pixels in from the object's left
    // edge, at 12, which leaves room for a selected first tab to grow.
    const int16_t w0 = int16_t(width("Ab") + 8);
    EXPECT_EQ(tabs.rects[0].left, 12);
    EXPECT_EQ(tabs.rects[0].right, 12 + w0);
    EXPECT_EQ(tabs.rects[0].bottom - tabs.rects[0].top, line + 6);
    // The selected tab reaches 2 pixels over its left neighbour and 2 beyond its own right end,
    // while the place it takes up in the row stays as it was.
    EXPECT_EQ(tabs.rects[1].left, 12 + w0 - 2);
    EXPECT_EQ(tabs.rects[1].right, 12 + w0 + width("Cd") + 8 + 2);
    EXPECT_EQ(tabs.panel.top, 10 + line + 6);

    // Margins of the theme and an icon: its width plus 4 joins the title's.
    backend.margins[0] = 6;
    backend.margins[1] = 5;
    backend.margins[2] = 2;
    backend.margins[3] = 2;
    tabs.icons = { 0x10080, 0 };
    TheAppearanceServices().GetItemIconSize = [line](int32_t icon, int16_t* w, int16_t* h) {
        *w = icon == 0x10080 ? 10 : 0;
        *h = icon == 0x10080 ? int16_t(line + 4) : 0;
    };
    look.LayoutTabs(o);
    // Icon width 10, gap 4 and side margins 6 + 5 = 11 are added to the title. Ab is not the
    // selected tab, so the extra 2 pixels on each side do not come in.
    EXPECT_EQ(tabs.rects[0].right - tabs.rects[0].left, width("Ab") + 10 + 4 + 11);
    // The margins 2 + 2 and the fixed 2 make 6, as before. The icon is line + 4 high and needs 2
    // more, so it decides the height in place of the text line.
    EXPECT_EQ(tabs.rects[0].bottom - tabs.rects[0].top, line + 6 + 4 + 2) << "the icon's height + 2 rules";

    // Too many tabs: two 16-pixel arrows at the end; the last tab shown is the first
    // reaching into the last 37 pixels.
    backend.margins[0] = backend.margins[1] = backend.margins[2] = backend.margins[3] = 0;
    tabs.icons.clear();
    tabs.titles.assign(12, "Tab");
    tabs.selected = 1;
    look.LayoutTabs(o);
    EXPECT_TRUE(tabs.overflow);
    EXPECT_EQ(tabs.arrows.left, 210 - 32);
    EXPECT_EQ(tabs.arrows.right, 210);
    size_t shown = 0;
    // A tab that is not shown has an empty rectangle. Layout starts at the first tab, so the tabs
    // shown are the first ones in the list and their number also gives the index of the last.
    for (const TbRect& r : tabs.rects)
        shown += TbRectIsEmpty(r) ? 0 : 1;
    // At least two tabs must be shown, because shown - 2 is used as an index below. Fewer than
    // twelve must be shown, or nothing was scrolled out.
    ASSERT_GT(shown, 1u);
    ASSERT_LT(shown, tabs.rects.size());
    EXPECT_GT(tabs.rects[shown - 1].right, 210 - 37);
    // The limit is 210 - 37 = 173. The tab that first ends past it is still shown and the rest are
    // left out, so the one before it must end at 173 or earlier.
    EXPECT_LE(tabs.rects[shown - 2].right, 210 - 37);
    backend.drawn.clear();
    look.DrawObject(o, false, false);
    // The tabs and the panel are recorded too, so only the scroll bar calls are picked out. The
    // two arrows give one call each, in drawing order.
    std::vector<int32_t> arrowStates;
    for (const RecordingTheme::Call& c : backend.drawn)
        if (c.classIndex == kThemeScrollbar)
            arrowStates.push_back(c.state);
    EXPECT_EQ(arrowStates, (std::vector<int32_t> { 9, 13 }));
}

// One object of a drawing class (0 to 20) drawn by a look on a canvas of its own: its
// pixels.
std::vector<uint32_t> PixelsOfClass(VI_Handler& look, int16_t c)
{
    // Declared before the object that points to it, like the range below, so both outlive it. One
    // set-up serves each drawing class, and a class uses what it needs of it.
    VI_TabInfo tabs;
    tabs.titles = { "Ab", "Cd" };
    Canvas canvas(140, 70);
    VI_RangeRecord range { 0, 10, 1, 4, 0x10, { 0 } };
    VIObj o;
    // The focus flag is set so that the focus marks are part of the comparison too.
    Make(o, c, Rect(10, 10, 50, 120), kVIEnabled | kVIActive | kVIFocused);
    o.Record().kind = 0;
    // The bordered class gets the system border 6, which kind 0 turns into the sunken well, and
    // the others get the plain style 3.
    o.Record().borderStyle = c == kClassBordered ? 6 : 3;
    o.Record().range = &range;
    o.Record().numericValue = 4;
    o.Record().value = 1;
    o.SetTitle(PStr(c == kClassBoolean ? "A;B" : "Title"));
    if (c == kClassTabControl)
        o.Record().parameters = &tabs;
    look.DrawObject(o, false, false);
    return canvas.Pixels();
}

TEST_F(ThemedLook, WithoutAThemeEveryClassDrawsAsTheClassicLook)
{
    // Cleared before the looks are initialised, so the themed look starts without a theme. The
    // bevel test takes the theme away after the start instead.
    backend.themed = false;
    VI_Handler_2000 classic;
    VI_Handler_XP themed;
    classic.Initialize();
    themed.Initialize();
    ASSERT_FALSE(themed.Themed());
    for (int16_t c = 0; c <= 20; ++c)
        EXPECT_EQ(PixelsOfClass(classic, c), PixelsOfClass(themed, c)) << "drawing class " << c;
    // The recording backend leaves no pixels, so a stray call to the theme would not show in the
    // comparison above. The empty list is what rules it out.
    EXPECT_TRUE(backend.drawn.empty()) << "nothing went to the theme";
}

// The manager's entries: each look its own class, carrying its number (the printer
// look 1, the two Platinum entries 4); none draws as the base look's inverted box.
TEST_F(ClassicLook, TheManagersLooksAreTheirOwnClassesWithTheirNumbers)
{
    CreateLookManager();
    VI_Manager* m = TheLookManager();
    ASSERT_NE(m, nullptr);
    // The base look itself, not one of the manager's. Its push button is the picture that each of
    // the seven entries must differ from, and an entry without drawing code of its own would match
    // it.
    VI_Handler base(1);
    const std::vector<uint32_t> inverted = PixelsOfClass(base, kClassPushButton);
    EXPECT_NE(dynamic_cast<VI_Handler_MacOS*>(m->looks[1]), nullptr);
    EXPECT_NE(dynamic_cast<VI_Handler_311*>(m->looks[2]), nullptr);
    // A dynamic_cast also succeeds for a derived class. The null result shows that the 3.11 look
    // is not built on the Mac one and that entry 2 did not get the wrong object.
    EXPECT_EQ(dynamic_cast<VI_Handler_MacOS*>(m->looks[2]), nullptr);
    EXPECT_NE(dynamic_cast<VI_Handler_Platinum*>(m->looks[4]), nullptr);
    EXPECT_NE(dynamic_cast<VI_Handler_Platinum*>(m->looks[5]), nullptr);
    EXPECT_NE(dynamic_cast<VI_Handler_Printer*>(m->looks[7]), nullptr);
    // Indexed by the manager's entry. Entry 0 is only a filler because the loop starts at 1;
    // entries 4 and 5 share number 4, and entries 3 and 6 share number 3.
    const int16_t numbers[8] = { 0, 1, 2, 3, 4, 4, 3, 1 };
    for (int32_t n = 1; n <= 7; ++n) {
        ASSERT_NE(m->looks[n], nullptr) << n;
        EXPECT_EQ(GetLookNumber(m->looks[n]), numbers[n]) << n;
        EXPECT_NE(PixelsOfClass(*m->looks[n], kClassPushButton), inverted) << "look " << n;
    }
    DestroyLookManager();
}

// The explorer header's band runs from the active caption colour to its gradient
// colour, with the raised edge on the left.
TEST_F(ClassicLook, AnExplorerBandRunsFromTheCaptionColourToItsGradient)
{
    Canvas canvas(220, 40);
    VI_Handler_2000 look;
    look.Initialize();
    VIObj band;
    Make(band, kClassBevel, Rect(5, 10, 35, 210));
    // The face is drawn without going through DrawObject, so the drawing has to be begun and ended
    // here.
    band.BeginDrawing(nullptr);
    look.DrawBevelFace(band, band.Record().rect, 0, true, 2001, 0);
    band.EndDrawing(true);
    const uint32_t from = Sys(gdi::COLOR_ACTIVECAPTION), to = Sys(gdi::COLOR_GRADIENTACTIVECAPTION);
    // Compares each colour channel with a tolerance of 8, since the samples lie a little way into
    // the gradient. At column 205 of a band from 10 to 210 there are 5 of 200 pixels to go, at
    // most about 255 * 5 / 200 = 6 steps from the end colour.
    auto near = [](uint32_t p, uint32_t q) {
        for (int shift : { 0, 8, 16 })
            if (std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) > 8)
                return false;
        return true;
    };
    EXPECT_TRUE(near(canvas.At(12, 20), from)) << "the band starts in the active caption colour";
    EXPECT_TRUE(near(canvas.At(205, 20), to)) << "and ends in its gradient colour";
    EXPECT_EQ(canvas.At(10, 20), Sys(gdi::COLOR_3DLIGHT)) << "the raised edge on the left";
    EXPECT_EQ(canvas.At(215, 20), 0xFFFFFFu) << "nothing beside it";
}

} // namespace

namespace {

// Dark pixels in the rows [top, bottom) of the canvas.
template <class C> int DarkRows(C& canvas, int top, int bottom, int left, int right)
{
    // A pixel counts as dark when all three channels are below 0x60. Pale letter edges and strong
    // single colours are left out, so the count follows the solid strokes of the text.
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const uint32_t p = canvas.At(x, y);
            n += ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60 ? 1 : 0;
        }
    return n;
}

} // namespace

TEST_F(ClassicLook, ABevelIconShowsTheFrameOfItsStripThatTheStateAsksFor)
{
    // A 16 x 16 picture of the palette, one entry a pixel: a strip of 4 frames of 16 x 4.
    StartGraphics();
    LanguageValueRecord v;
    // The picture is stored in a process variable, and the second field of the parameter text
    // names that variable as the icon. The object finds it by name when it is drawn, so it must be
    // set before the loop.
    ASSERT_TRUE(MakePictureValue(MakePalettePicture(1, 0), v));
    ASSERT_TRUE(SetVariable(kScopeProcess, v, PString("vIcon"), 0));
    const char* parameters = "x;vIcon;;0;0;1;1;10;10;0;0"; // the icon shown, the title not
    struct Case {
        const char* what;
        int32_t hilite;
        uint8_t flags;
        int16_t frame;
    };
    // The frames lie in the strip as released, pressed, activated and disabled. The disabled case
    // only drops the enabled flag, and hilite stays 0.
    const Case cases[] = {
        { "released", 0, kVIEnabled | kVIActive, 0 },
        { "pressed", 1, kVIEnabled | kVIActive, 1 },
        { "activated", 3, kVIEnabled | kVIActive, 2 },
        { "disabled", 0, kVIActive, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas canvas(160, 80);
        VI_Handler_2000 look;
        VIObj o;
        o.SetBounds(Rect(10, 10, 70, 150));
        o.Record().drawingClass = kClassBevel;
        o.Record().kind = 18;
        o.Record().flags = c.flags;
        o.Record().foreColor = -1;
        o.Record().backColor = -2;
        o.hilite = c.hilite;
        o.SetTitle(PStr(parameters));
        look.DrawObject(o, false, false);
        // The icon is centred in the button: its row 1 starts 2 rows above the middle.
        const int left = 80 - 8, top = 40 - 2;
        // Three columns spread over the 16, taken in the second row of the frame. The next row of
        // the picture holds entries that are 16 higher, so a frame that is off by a row or more is
        // seen as well.
        for (int dx : { 1, 6, 13 }) {
            RGBColor want;
            // Pixel n of the picture, counted along its 16-pixel rows, has palette entry n. Frame
            // 2 starts at row 8, so its second row is row 9 and column 6 gives 9 * 16 + 6 = 150.
            TbPaletteGetEntry(int16_t((c.frame * 4 + 1) * 16 + dx), &want);
            // The palette's channels have 16 bits, and the high byte of each is what a canvas
            // pixel holds.
            const uint32_t rgb = uint32_t(want.red >> 8) << 16 | uint32_t(want.green >> 8) << 8 | uint32_t(want.blue >> 8);
            EXPECT_EQ(canvas.At(left + dx, top + 1), rgb) << "column " << dx;
        }
    }
    StopGraphics();
}

TEST_F(ClassicLook, ABevelTitleWithABreakIsDrawnOnTwoCentredLines)
{
    struct Case {
        const char* parameters;
        bool upper, lower; // ink above and below the middle
    };
    // The button runs from row 10 to 70, so its middle is row 40. A single line crosses it and
    // leaves ink on both sides, just as two lines do, which is why Middle needs a further check
    // below. In Hidden the fifth field is 0 and nothing is drawn although there is a title.
    const Case cases[] = {
        { "Top\\Bottom;;;0;1", true, true },
        { "Middle", true, true }, // one line across the middle
        { "", false, false },
        { "Shown;;;0;1;0;1;10;10;0;0", true, true }, // a whole text, its title shown
        { "Hidden;;;0;0;0;1;10;10;0;0", false, false }, // the title-shown field is 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        Canvas canvas(160, 80);
        VI_Handler_2000 look;
        VIObj o;
        o.SetBounds(Rect(10, 10, 70, 150));
        o.Record().drawingClass = kClassBevel;
        o.Record().kind = 18;
        o.Record().flags = kVIEnabled | kVIActive;
        o.Record().foreColor = -1;
        o.Record().backColor = -2;
        o.SetTitle(PStr(c.parameters));
        look.DrawObject(o, false, false);
        // Inside the frame: above and below the middle row, away from the edges.
        const int upper = DarkRows(canvas, 14, 38, 14, 146), lower = DarkRows(canvas, 42, 66, 14, 146);
        // Up to 5 dark pixels are allowed as no text. Rows 38 to 41 belong to neither half, so ink
        // exactly on the middle does not decide the result.
        EXPECT_EQ(upper > 5, c.upper) << upper;
        EXPECT_EQ(lower > 5, c.lower) << lower;
        if (std::string(c.parameters) == "Middle") {
            EXPECT_GT(DarkRows(canvas, 36, 44, 14, 146), 5) << "a single line sits across the middle";
        }
        // True for a text that begins with Top. The gap between its two lines falls on the middle,
        // so the 8 rows from 36 hold less ink than the upper half; a title drawn on one line there
        // would not show that.
        if (std::string(c.parameters).rfind("Top", 0) == 0) {
            EXPECT_EQ(DarkRows(canvas, 36, 44, 14, 146) < upper, true) << "two lines leave the middle lighter";
        }
    }
}
