// The Windows 3.1 look, the Mac OS look and the printer look, read back from the
// pixels they draw: the Windows 3.1 button pressed (shadow on top, title moved) and its
// line-drawn check boxes; the
// rounded push buttons and the default ring, the blue dithered thermometer, the border
// rule, and the printer's black-on-white colours, greyed titles that keep their black
// glyphs, mixed check boxes and right-to-left boxes; a print port draws in look 7.
#include "tests/forms/appearance/AppearanceFixture.h"

#include "forms/appearance/AIcon.h"
#include "forms/appearance/FormObjectLooks.h"
#include "forms/appearance/VI_Handler_311.h"
#include "forms/appearance/VI_Handler_MacOS.h"
#include "forms/appearance/VI_Handler_Printer.h"
#include "forms/appearance/VI_Manager.h"
#include "host/SystemColors.h"
#include "support/windows/SystemText.h"

#include "tests/support/ScreenSupport.h"

#include <cairo.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace appearance;
using namespace formtest;

namespace {

// The arguments run top, left, bottom, right, and are narrowed to 16 bits. The Canvas counting
// methods take left, top, right, bottom instead, so the two orders must not be mixed: Rect(10, 10,
// 40, 110) covers x 10 to 110 and y 10 to 40.
TbRect Rect(int t, int l, int b, int r) { return TbRect { int16_t(t), int16_t(l), int16_t(b), int16_t(r) }; }

// Written as 0xRRGGBB without an alpha byte, because Canvas::At masks that byte off before a pixel
// is compared.
constexpr uint32_t kWhitePx = 0xFFFFFF, kBlackPx = 0x000000;

// An offscreen port of w x h, white, current while it lives.
class Canvas {
public:
    Canvas(int w, int h) : w_(w), h_(h)
    {
        // The setter is created before the new port is opened and made current, and the destructor
        // resets it before closing the port. Keep both orders, so that the port is no longer the
        // one being drawn into when it is closed.
        keep_ = std::make_unique<PortSetter>();
        TbPortOpenSized(&port_, int16_t(w), int16_t(h));
        TbPortSetCurrent(&port_);
        // The background colour has to be set before the erase, which paints with it. The checks
        // for kWhitePx on untouched pixels depend on this white start.
        TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
        TbRectErase(Rect(0, 0, h, w));
    }
    ~Canvas()
    {
        // Reset by hand, since a member would otherwise be destroyed only after this body has run,
        // when the port is already closed.
        keep_.reset();
        TbPortClose(&port_);
    }
    uint32_t At(int x, int y)
    {
        // Cairo may hold back drawing, so the surface is flushed before its pixel memory is read
        // directly. The mask then leaves plain 0xRRGGBB.
        cairo_surface_flush(port_.surface);
        return testsupport::PixelAt(port_.surface, x, y) & 0xFFFFFF;
    }
    // Pixels of the colour inside [l, r) x [t, b).
    int Count(int l, int t, int r, int b, uint32_t colour)
    {
        // The right and bottom edges are excluded, so Count(40, 11, 80, 12, c) looks at a single
        // row of 40 pixels and can return 40 at most. An empty or reversed area gives 0.
        int n = 0;
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x)
                n += At(x, y) == colour;
        return n;
    }
    // Pixels darker (or, light, lighter) than middle grey inside [l, r) x [t, b): text
    // is smoothed, so its ink is counted by lightness.
    int Ink(int l, int t, int r, int b, bool light = false)
    {
        int n = 0;
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x) {
                const uint32_t p = At(x, y);
                // The three channels are summed and compared with 3 * 128 = 384, strictly on both
                // sides. A pixel of exactly 0x808080 therefore counts neither as dark ink nor as
                // light ink.
                const int sum = int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
                n += light ? sum > 3 * 128 : sum < 3 * 128;
            }
        return n;
    }
    // Pixels neither white nor a grey (r = g = b) anywhere.
    int Coloured()
    {
        int n = 0;
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                const uint32_t p = At(x, y);
                // The red byte needs no mask here because At has already cleared everything above
                // it. Smoothed black text on white passes as grey as long as its three channels
                // stay equal.
                n += !((p >> 16) == ((p >> 8) & 0xFF) && ((p >> 8) & 0xFF) == (p & 0xFF));
            }
        return n;
    }

private:
    int w_, h_;
    TbPort port_;
    std::unique_ptr<PortSetter> keep_;
};

// Prepares an object with the colour codes -1 and -2 instead of real colours, which leaves the
// choice to the look under test. Passing flags replaces the default pair completely: a case that
// gives only kVIEnabled is drawn without kVIActive.
VIObj& Make(VIObj& o, int16_t drawingClass, const TbRect& r, uint8_t flags = kVIEnabled | kVIActive)
{
    o.SetBounds(r);
    o.Record().drawingClass = drawingClass;
    o.Record().flags = flags;
    o.Record().foreColor = -1;
    o.Record().backColor = -2;
    return o;
}

bool Same(const RGBColor& a, const RGBColor& b) { return SameColor(a, b); }

using Win31Look = AppearanceFixture;
using MacLook = AppearanceFixture;
using PrinterLook = AppearanceFixture;

// The ink's centre of a rectangle of the canvas, in tenths of a pixel.
std::pair<int, int> InkCentre(Canvas& c, int l, int t, int r, int b)
{
    // Averages the positions of pixels whose channel sum is below 300, a stricter limit than the
    // 384 of Canvas::Ink, so fainter smoothed edges weigh nothing. The factor of ten keeps a
    // fraction in integer arithmetic: ink at x = 40 and x = 41 gives 81 * 10 / 2 = 405.
    long sx = 0, sy = 0, n = 0;
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x) {
            const uint32_t p = c.At(x, y);
            if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 100) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    // Without ink the centre is (0, 0), which avoids a division by zero. If the title were missing
    // in both states of the button test, the difference would be 0 and fall outside the expected
    // 10 plus or minus 2.
    return n ? std::pair<int, int> { int(sx * 10 / n), int(sy * 10 / n) } : std::pair<int, int> { 0, 0 };
}

TEST_F(Win31Look, APressedButtonShadowsItsTopAndMovesItsTitle)
{
    VI_Handler_311 look;
    // System colours have 16-bit channels. Taking the high byte of each and packing them as
    // 0xRRGGBB gives the form that Canvas::At returns.
    const uint32_t shadow = uint32_t(VI_Handler_2000::SystemColor(1).red >> 8) << 16 |
        uint32_t(VI_Handler_2000::SystemColor(1).green >> 8) << 8 | uint32_t(VI_Handler_2000::SystemColor(1).blue >> 8);
    std::pair<int, int> centres[2];
    for (int pressed = 0; pressed < 2; ++pressed) {
        // A new canvas and object for each state, so that nothing drawn for the unpressed button
        // can be mistaken for part of the pressed one.
        Canvas canvas(120, 50);
        VIObj o;
        Make(o, kClassPushButton, Rect(10, 10, 40, 110));
        o.hilite = pressed ? kHilitePressed : kHiliteNormal;
        o.SetTitle(PStr("Press"));
        look.DrawObject(o, false, false);
        // Comparing two booleans checks both directions at once: the shadow has to be on row 12
        // when pressed and must be absent there when not. Row 38 is tested the opposite way round.
        EXPECT_EQ(canvas.At(60, 12) == shadow, pressed == 1) << "the shadow along the top when pressed";
        EXPECT_EQ(canvas.At(60, 38) == shadow, pressed == 0) << "the shadow along the bottom when not";
        // The area lies inside the button's 10 to 110 by 10 to 40, clear of the edge lines, so
        // that the centre follows the title and not the shadow that changes sides.
        centres[pressed] = InkCentre(canvas, 14, 14, 106, 36);
    }
    // The centres are in tenths of a pixel, so 10 stands for one pixel and the tolerance is a
    // fifth of a pixel, which leaves room for the smoothing of the glyphs.
    EXPECT_NEAR(centres[1].first - centres[0].first, 10, 2) << "one pixel right";
    EXPECT_NEAR(centres[1].second - centres[0].second, 10, 2) << "one pixel down";
}

TEST_F(Win31Look, CheckBoxesAreDrawnWithLines)
{
    VI_Handler_311 look;
    // Value 2 is grey only when the three-state flag is set. Without it, a value other than 0
    // means checked, and that includes 2 and -4.
    struct Case {
        bool threeState;
        int32_t value;
        const char* want; // "empty", "cross" or "grey"
    } cases[] = { { false, 0, "empty" }, { false, 1, "cross" }, { false, 2, "cross" }, { true, 2, "grey" },
        { true, 1, "cross" }, { false, -4, "cross" } };
    for (const Case& c : cases) {
        Canvas canvas(140, 30);
        VIObj o;
        Make(o, kClassCheckBox, Rect(3, 10, 27, 130), uint8_t(kVIEnabled | (c.threeState ? kVIThreeState : 0)));
        o.Record().value = c.value;
        look.DrawObject(o, false, false);
        // The box starts 4 right of the object's left edge, 10 + 4 = 14, and is centred in its
        // height: the object runs from 3 to 27, so its middle is 3 + 12 = 15, and half of the
        // 12-pixel box above that gives 9.
        const int l = 14, t = 3 + 12 - 6;
        EXPECT_EQ(canvas.At(l, t), kBlackPx) << c.value << ": the frame";
        // The area leaves out the frame and holds 8 x 8 = 64 pixels. A pattern of alternating
        // pixels blackens about 32 of them, hence the limits of 20 and 44 for grey. The further
        // comparison of two neighbouring pixels rules out a flat fill.
        const int inside = canvas.Count(l + 2, t + 2, l + 10, t + 10, kBlackPx);
        const std::string want = c.want;
        if (want == "empty")
            EXPECT_EQ(inside, 0) << c.value;
        else if (want == "grey")
            EXPECT_TRUE(inside > 20 && inside < 44 && canvas.At(l + 3, t + 6) != canvas.At(l + 4, t + 6))
                << c.value << ": a grey pattern, " << inside;
        else
            EXPECT_TRUE(canvas.At(l + 6, t + 6) == kBlackPx && canvas.At(l + 3, t + 6) != kBlackPx &&
                canvas.At(l + 6, t + 3) != kBlackPx)
                << c.value << ": the cross only";
    }
}

// The shapes in border styles 3 to 5 (raised, sunken, double); any other style leaves
// the plain shape to the caller and draws nothing. Each case names pixels that must be
// black and pixels that must stay white.
TEST_F(Win31Look, ShapesDrawTheirRaisedSunkenAndDoubleBorders)
{
    VI_Handler_311 look;
    struct Spot {
        int x, y;
    };
    // toCaller is the expected leftToCaller flag of the record, through which DrawObject reports
    // that it has not drawn the shape. A sunken border is drawn for a rectangle, but for a round
    // rectangle it is handed back, so the white spot there proves that nothing was painted.
    struct Case {
        const char* what;
        int16_t drawingClass, border;
        std::vector<Spot> black, white;
        bool toCaller;
    } cases[] = {
        // The object 10..50 x 10..40.
        { "rectangle sunken", kClassRectangle, 4, { { 10, 10 }, { 48, 20 }, { 49, 25 }, { 30, 39 } }, { { 30, 12 } },
            false },
        { "rectangle raised", kClassRectangle, 3, { { 10, 20 }, { 30, 10 }, { 11, 20 }, { 49, 25 } }, { { 30, 13 } },
            false },
        { "rectangle double", kClassRectangle, 5, { { 10, 20 }, { 12, 20 }, { 49, 25 }, { 47, 25 } },
            { { 11, 20 }, { 30, 25 } }, false },
        { "rectangle plain", kClassRectangle, 1, {}, { { 10, 20 } }, true },
        { "round rectangle double", kClassRoundRect, 5, { { 30, 10 }, { 30, 12 } }, { { 30, 11 }, { 10, 10 } },
            false },
        { "round rectangle sunken", kClassRoundRect, 4, {}, { { 30, 10 } }, true },
        { "oval double", kClassOval, 5, { { 30, 10 }, { 30, 12 }, { 30, 39 } }, { { 30, 11 }, { 10, 10 } }, false },
        { "oval plain", kClassOval, 0, {}, { { 30, 10 } }, true },
        { "line double", kClassLine, 5, { { 30, 10 }, { 30, 11 } }, { { 30, 12 } }, false },
    };
    for (const Case& c : cases) {
        Canvas canvas(70, 60);
        VIObj o;
        // A line gets a rectangle one row high, 10 to 11. Its double border still blackens rows 10
        // and 11, one row beyond its bounds, and row 12 has to stay white.
        Make(o, c.drawingClass, c.drawingClass == kClassLine ? Rect(10, 10, 11, 50) : Rect(10, 10, 40, 50));
        o.Record().borderStyle = c.border;
        look.DrawObject(o, false, false);
        EXPECT_EQ(o.Record().leftToCaller != 0, c.toCaller) << c.what;
        for (const Spot& p : c.black)
            EXPECT_EQ(canvas.At(p.x, p.y), kBlackPx) << c.what << " at " << p.x << "," << p.y;
        for (const Spot& p : c.white)
            EXPECT_EQ(canvas.At(p.x, p.y), kWhitePx) << c.what << " at " << p.x << "," << p.y;
    }
}

// A field's border: the system style is the sunken well of a black frame with a line
// outside its top and left; raised puts a drop shadow outside its bottom and right.
TEST_F(Win31Look, FieldBordersFrameAndShadowOutsideTheField)
{
    VI_Handler_311 look;
    // Style 6 is expected to look the same as style 4, and style 1 has only the frame, with
    // neither an outer line nor a shadow.
    struct Case {
        int16_t border;
        bool outsideTopLeft, outsideBottomRight;
    } cases[] = { { 6, true, false }, { 4, true, false }, { 3, false, true }, { 1, false, false } };
    for (const Case& c : cases) {
        Canvas canvas(80, 60);
        VIObj o;
        Make(o, kClassBordered, Rect(20, 20, 40, 60));
        o.Record().kind = 0;
        o.Record().borderStyle = c.border;
        look.DrawObject(o, false, false);
        EXPECT_EQ(canvas.At(40, 19), kBlackPx) << c.border << ": the frame one pixel out";
        // The field spans 20 to 60 by 20 to 40, so the frame is on row 19 and the extra line one
        // further out, at row 18 and column 18. The bottom and right edges are exclusive: a frame
        // one pixel out falls on row 40 and column 60, and the drop shadow on row 41 and column
        // 61.
        EXPECT_EQ(canvas.At(40, 18) == kBlackPx, c.outsideTopLeft) << c.border;
        EXPECT_EQ(canvas.At(18, 30) == kBlackPx, c.outsideTopLeft) << c.border;
        EXPECT_EQ(canvas.At(40, 41) == kBlackPx, c.outsideBottomRight) << c.border;
        EXPECT_EQ(canvas.At(61, 30) == kBlackPx, c.outsideBottomRight) << c.border;
    }
}

// The pop-up menu: a framed face, two separators before the arrow box, the downward
// arrow in button text; disabled, the arrow is embossed in highlight and shadow.
TEST_F(Win31Look, PopupMenusFrameTheirFaceAndDrawTheArrow)
{
    VI_Handler_311 look;
    const RGBColor face = VI_Handler_2000::SystemColor(2), shadow = VI_Handler_2000::SystemColor(1);
    auto px = [](const RGBColor& c) {
        return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | uint32_t(c.blue >> 8);
    };
    for (bool enabled : { true, false }) {
        Canvas canvas(160, 40);
        VIObj o;
        Make(o, kClassPopupMenu, Rect(10, 10, 30, 150), enabled ? uint8_t(kVIEnabled) : uint8_t(0));
        o.SetTitle(PStr("Item"));
        look.DrawObject(o, false, false);
        EXPECT_EQ(canvas.At(80, 10), kBlackPx) << "the frame";
        EXPECT_EQ(canvas.At(20, 15), px(face)) << "the face";
        // r.right = 149: the shadow separator at 134, the arrow box from 136.
        EXPECT_EQ(canvas.At(134, 20), px(shadow)) << "the separator";
        // Locates the arrow's top left corner from the box: cx = 283 / 2 - 3 = 138 and cy = 39 / 2
        // - 2 = 17, both divisions rounding down. The samples are then (141, 18), in the arrow's
        // second row, and (141, 21), just below its tip.
        const int cx = (136 + 147) / 2 - 3, cy = (11 + 28) / 2 - 2;
        const uint32_t arrow = canvas.At(cx + 3, cy + 1);
        EXPECT_EQ(arrow, enabled ? kBlackPx : px(shadow)) << "the arrow's second row";
        EXPECT_EQ(canvas.At(cx + 3, cy + 4), px(face)) << "below its point";
        if (enabled) {
            EXPECT_GT(canvas.Ink(14, 12, 130, 28), 0) << "the title";
        } else {
            EXPECT_GT(canvas.Count(14, 12, 130, 28, px(VI_Handler_2000::SystemColor(5))), 0) << "the grey title";
            // Ink counts pixels darker than middle grey, so this holds only while system colour 5
            // itself is no darker than that. The area ends at x = 130, before the separator at 134
            // and the arrow, whose dark pixels would otherwise be counted too.
            EXPECT_EQ(canvas.Ink(14, 12, 130, 28), 0) << "nothing of it in black";
        }
    }
}

// The dial: the value's share of the half circle filled in the highlight colour from
// the left, the rest in the background colour, under a dark rim and base line.
TEST_F(Win31Look, DialsFillTheirValueInTheHighlightColour)
{
    VI_Handler_311 look;
    const uint32_t highlight = [] {
        const gdi::COLORREF c = gdi::GetSysColor(gdi::COLOR_HIGHLIGHT);
        // A COLORREF keeps red in its lowest byte and blue in its third, so those two are
        // exchanged to match At: 0x800000 becomes 0x000080. Green stays where it is.
        return uint32_t(c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
    }();
    struct Case {
        double value;
        bool leftFilled, rightFilled;
    } cases[] = { { 0, false, false }, { 50, true, false }, { 100, true, true } };
    for (const Case& c : cases) {
        Canvas canvas(120, 60);
        // The record stores only a pointer to this range, so it is declared before the object and
        // outlives it. The value is set here and again in numericValue.
        VI_RangeRecord range { 0, 100, 1, c.value, 0, { 0 } };
        VIObj o;
        Make(o, kClassDial, Rect(10, 10, 50, 90));
        o.Record().range = &range;
        o.Record().numericValue = c.value;
        look.DrawObject(o, false, false);
        // Both samples sit 20 pixels from the centre at x = 50 and 5 rows above the base line at
        // 49, close to the two ends of the half circle. Filling from the left, a value of 50
        // reaches the first sample but not the second, and 100 covers both.
        EXPECT_EQ(canvas.At(30, 44) == highlight, c.leftFilled) << c.value << ": left of the centre";
        EXPECT_EQ(canvas.At(70, 44) == highlight, c.rightFilled) << c.value << ": right of it";
        if (!c.rightFilled) {
            EXPECT_NE(canvas.At(70, 44), kBlackPx) << c.value << ": the rest in the background colour";
        }
        EXPECT_EQ(canvas.At(50, 49), kBlackPx) << c.value << ": the base line";
    }
}

// The ruler's thumb is the look's own icon (818, 11 x 14): a black outline, white
// inside its top and left, over a groove in button shadow and highlight.
TEST_F(Win31Look, RulersShowTheirOwnThumb)
{
    VI_Handler_311 look;
    // The pixel checks below depend on this icon, so the test stops here if it cannot be loaded
    // instead of reporting a row of misleading colour failures.
    ASSERT_TRUE(AIcon(818).IsLoaded()) << "the thumb is shipped";
    ASSERT_TRUE(AIcon(820).IsLoaded());
    EXPECT_EQ(AIcon(820).Height(), 11);
    Canvas canvas(130, 40);
    VI_RangeRecord range { 0, 100, 1, 50, 0, { 0 } };
    VIObj o;
    Make(o, kClassRuler, Rect(10, 10, 26, 110));
    o.Record().range = &range;
    o.Record().numericValue = 50;
    look.DrawObject(o, false, false);
    // The thumb's left edge travels the ruler's width less its own, 100 - 11 = 89. At the middle
    // of the range that is 89 / 2 = 44 rounded down, so it starts at x = 54, has its right outline
    // at 64, and 65 is the first column past it.
    const int at = 10 + (100 - 11) / 2;
    EXPECT_EQ(canvas.At(at, 16), kBlackPx) << "the outline's left";
    EXPECT_EQ(canvas.At(at + 5, 10), kBlackPx) << "its top";
    EXPECT_EQ(canvas.At(at + 1, 16), kWhitePx) << "white inside";
    EXPECT_EQ(canvas.At(at + 10, 16), kBlackPx) << "its right";
    EXPECT_NE(canvas.At(at + 11, 23), kBlackPx) << "the thumb is 11 wide";
}

TEST_F(MacLook, LookColoursAndTheSystemBorder)
{
    VI_Handler_MacOS look;
    // Codes -1 to -6 are colours the look defines itself. For -7 and for the positive code 5
    // GetLookColor returns false, and the colour is then not compared, so a caller has to look at
    // the result before using it.
    struct Colour {
        int32_t code;
        bool known;
        RGBColor rgb;
    } colours[] = {
        { -1, true, { 0, 0, 0 } }, { -2, true, { 0xFFFF, 0xFFFF, 0xFFFF } }, { -3, true, { 0x7FFF, 0x7FFF, 0x7FFF } },
        { -4, true, { 0xFFFF, 0xFFFF, 0xFFFF } }, { -5, true, { 0xAAAA, 0xAAAA, 0xAAAA } },
        { -6, true, { 0xFFFF, 0xFFFF, 0xFFFF } }, { -7, false, {} }, { 5, false, {} },
    };
    for (const Colour& c : colours) {
        RGBColor rgb { 1, 2, 3 };
        EXPECT_EQ(look.GetLookColor(c.code, &rgb), c.known) << c.code;
        if (c.known) {
            EXPECT_TRUE(Same(rgb, c.rgb)) << c.code << ": " << rgb.red << "," << rgb.green << "," << rgb.blue;
        }
    }
    // Style 6 is resolved by the object's kind, to 1 for some kinds and to -1 for others such as 2
    // and 9. The explicit styles tried here, 3 and 0, come back unchanged, even for kind 2, which
    // has no system border.
    struct Border {
        uint8_t kind;
        int16_t style, want;
    } borders[] = { { 0, 6, 1 }, { 1, 6, 1 }, { 6, 6, 1 }, { 18, 6, 1 }, { 22, 6, 1 }, { 23, 6, 1 },
        { kKindNone, 6, 1 }, { 2, 6, -1 }, { 9, 6, -1 }, { 2, 3, 3 }, { 0, 0, 0 } };
    for (const Border& b : borders) {
        VIObj o;
        o.Record().kind = b.kind;
        o.Record().borderStyle = b.style;
        EXPECT_EQ(look.GetBorderStyle(o), b.want) << "kind " << int(b.kind) << " style " << b.style;
    }
}

// Both looks draw push buttons alike: a 10 x 10 rounded outline, black with a white
// title when pressed, a 3-pixel ring 4 outside a default button, grey when disabled.
TEST_F(MacLook, PushButtonsOfTheMacAndThePrinterLook)
{
    VI_Handler_MacOS mac;
    VI_Handler_Printer printer;
    struct Case {
        const char* what;
        uint8_t flags;
        int32_t hilite;
        uint32_t body;     // inside, away from the title: black, or white for the background
        bool ring;         // black pixels on the ring's straight top edge
        bool ringDotted;   // the ring alternates black and white
    } cases[] = {
        { "normal", kVIEnabled, kHiliteNormal, kWhitePx, false, false },
        { "pressed", kVIEnabled, kHilitePressed, kBlackPx, false, false },
        { "pressed default", kVIEnabled | kVIDefault, kHilitePressed, kBlackPx, true, false },
        { "disabled default", kVIDefault, kHiliteNormal, kWhitePx, true, true },
    };
    for (VI_Handler* look : { static_cast<VI_Handler*>(&mac), static_cast<VI_Handler*>(&printer) }) {
        for (const Case& c : cases) {
            Canvas canvas(120, 60);
            VIObj o;
            // The button starts at 15 so that a ring 4 pixels outside it, beginning at row 11,
            // still fits on the canvas on all four sides.
            Make(o, kClassPushButton, Rect(15, 15, 45, 105), c.flags);
            o.hilite = c.hilite;
            o.SetTitle(PStr("OK"));
            look->DrawObject(o, false, false);
            const bool isPrinter = look == &printer;
            const char* name = isPrinter ? "printer" : "mac";
            EXPECT_EQ(canvas.At(60, 15), kBlackPx) << name << " " << c.what << ": the outline's top";
            EXPECT_EQ(canvas.At(15, 15), kWhitePx) << name << " " << c.what << ": the rounded corner is open";
            // Unpressed, the body is the look's background: the Mac look's own, paper white
            // on the printer.
            RGBColor fore {}, back {};
            // The background is asked of the look instead of being assumed white, because only the
            // printer look is required to return paper white.
            look->GetColors(o, &fore, &back);
            const uint32_t paper = uint32_t((back.red >> 8) << 16 | (back.green >> 8) << 8 | (back.blue >> 8));
            if (isPrinter) {
                EXPECT_EQ(paper, kWhitePx);
            }
            // The sample at x = 25 lies left of the centred title, so it shows the button's body
            // and not a glyph.
            EXPECT_EQ(canvas.At(25, 30), c.body == kWhitePx ? paper : kBlackPx) << name << " " << c.what << ": the body";
            // The title: white pixels on a black body, black ones on a white body.
            EXPECT_GT(canvas.Ink(45, 20, 75, 40, c.body == kBlackPx), 4) << name << " " << c.what << ": the title";
            // Row 11 is the ring's outermost top row, 15 - 4, and the span from 40 to 80 avoids
            // its rounded corners. A solid ring blackens all 40 pixels, while a grey pattern
            // leaves roughly half of them white.
            const int ring = canvas.Count(40, 11, 80, 12, kBlackPx);
            if (!c.ring)
                EXPECT_EQ(ring, 0) << name << " " << c.what << ": no ring";
            else if (c.ringDotted)
                EXPECT_TRUE(ring > 5 && ring < 35) << name << " " << c.what << ": a grey-pattern ring, " << ring;
            else
                EXPECT_EQ(ring, 40) << name << " " << c.what << ": a solid ring";
        }
    }
}

TEST_F(MacLook, ThermometerFillsBlueDitherOverItsValue)
{
    VI_Handler_MacOS look;
    // Two of the cases have no usable range: maximum equal to minimum, where a plain share would
    // divide by zero, and maximum below minimum. Both have to draw an empty bar.
    struct Case {
        const char* what;
        double minimum, maximum, value;
        int darkBlue; // expected count of dark-blue pixels: none, or some
    } cases[] = {
        { "at the minimum", 0, 100, 0, 0 },
        { "half", 0, 100, 50, 1 },
        { "an empty range", 10, 10, 10, 0 },
        { "a reversed range", 10, 0, 5, 0 },
    };
    const uint32_t light = 0xC0CAFF, dark = 0x001BB0;
    for (const Case& c : cases) {
        Canvas canvas(120, 30);
        VI_RangeRecord range { c.minimum, c.maximum, 1, c.value, 0, { 0 } };
        VIObj o;
        Make(o, kClassThermometer, Rect(5, 10, 21, 110));
        o.Record().range = &range;
        o.Record().numericValue = c.value;
        look.DrawObject(o, false, false);
        o.Record().range = nullptr;
        EXPECT_EQ(canvas.At(60, 5), kBlackPx) << c.what << ": the frame";
        // The inside runs from column 11 to 109, which is 98 pixels. At the value 50 the fill is
        // 49 long and ends at column 60, where the checks of the empty part begin.
        const int darks = canvas.Count(11, 6, 109, 20, dark);
        EXPECT_EQ(darks > 0, c.darkBlue > 0) << c.what << ": dark blue " << darks;
        EXPECT_GT(canvas.Count(60, 6, 109, 20, light), 100) << c.what << ": the empty part's light blue";
        EXPECT_GT(canvas.Count(60, 6, 109, 20, kWhitePx), 100) << c.what << ": on white";
    }
    // The filled length is held within the bar: a value above the maximum gives the full 98 pixels
    // and one below the minimum gives 0, so the fill never runs over the frame.
    EXPECT_EQ(VI_Handler_MacOS::FilledLength(150, 0, 100, 98), 98);
    EXPECT_EQ(VI_Handler_MacOS::FilledLength(-5, 0, 100, 98), 0);
}

TEST_F(PrinterLook, StandardColoursAreBlackOnWhite)
{
    VI_Handler_Printer look;
    // The unset colour is a marker no case expects as a real result. For the scroll bar it has to
    // survive, which shows that GetColors leaves both outputs untouched for that class; callers
    // must therefore initialise them.
    const RGBColor unset { 1, 2, 3 }, black { 0, 0, 0 }, white { 0xFFFF, 0xFFFF, 0xFFFF };
    struct Case {
        int16_t drawingClass;
        int32_t fore, back;
        RGBColor wantFore, wantBack;
    } cases[] = {
        { kClassEmpty, -1, -2, white, white },
        { kClassLine, -1, -2, black, white },
        { kClassPushButton, -1, -2, black, white },
        { kClassComboBox, -1, -2, black, white },
        { kClassScrollBar, -1, -2, unset, unset },
        { kClassPushButton, 0xFF0000, 0x00FF00, { 0xFFFF, 0, 0 }, { 0, 0xFFFF, 0 } },
    };
    for (const Case& c : cases) {
        VIObj o;
        Make(o, c.drawingClass, Rect(0, 0, 10, 10));
        o.Record().foreColor = c.fore;
        o.Record().backColor = c.back;
        RGBColor f = unset, b = unset;
        look.GetColors(o, &f, &b);
        EXPECT_TRUE(Same(f, c.wantFore)) << "class " << c.drawingClass << " fore " << f.red << "," << f.green << ","
                                         << f.blue;
        EXPECT_TRUE(Same(b, c.wantBack)) << "class " << c.drawingClass << " back";
    }
    EXPECT_EQ(look.LookNumber(), 1) << "prints as the look it derives from";
}

// Radio buttons and check boxes: the 12 x 12 box at L + 4 (R - 16 right to left), its
// mark, and a disabled title greyed while box and mark stay black.
TEST_F(PrinterLook, RadioButtonsAndCheckBoxes)
{
    VI_Handler_Printer look;
    struct Case {
        const char* what;
        int16_t drawingClass;
        uint8_t flags;
        int32_t value;
        bool rtl;
    } cases[] = {
        { "check box off", kClassCheckBox, kVIEnabled, 0, false },
        { "check box on", kClassCheckBox, kVIEnabled, 1, false },
        { "mixed check box", kClassCheckBox, kVIEnabled | kVIThreeState, 2, false },
        { "value 2 without three states", kClassCheckBox, kVIEnabled, 2, false },
        { "radio on", kClassRadio, kVIEnabled, 1, false },
        { "mixed radio", kClassRadio, kVIEnabled | kVIThreeState, 2, false },
        { "disabled radio on", kClassRadio, 0, 1, false },
        { "disabled check box on", kClassCheckBox, 0, 1, false },
        { "right-to-left check box on", kClassCheckBox, kVIEnabled, 1, true },
    };
    for (const Case& c : cases) {
        // The reading direction is a system-wide setting outside the object. It is switched on for
        // a single draw and reset straight after it, so that later cases and tests are not laid
        // out from the right.
        SetSystemRightToLeft(c.rtl);
        Canvas canvas(160, 30);
        VIObj o;
        Make(o, c.drawingClass, Rect(3, 10, 27, 150), c.flags);
        o.Record().value = c.value;
        o.SetTitle(PStr("Choose"));
        look.DrawObject(o, false, false);
        SetSystemRightToLeft(false);
        // With edges at 10 and 150 the box starts at x = 14, or at 150 - 16 = 134 from right to
        // left. The title then starts at 30 or ends at 130, which is where the ink areas below
        // begin and end.
        const int boxLeft = c.rtl ? 150 - 16 : 14, boxTop = 3 + 12 - 6;
        const bool radio = c.drawingClass == kClassRadio;
        // The frame: a rectangle's corner, an oval's side.
        if (radio)
            EXPECT_EQ(canvas.At(boxLeft, boxTop + 6), kBlackPx) << c.what << ": the oval's left side";
        else
            EXPECT_EQ(canvas.At(boxLeft, boxTop), kBlackPx) << c.what << ": the box's corner";
        EXPECT_EQ(canvas.At(boxLeft - 1, boxTop + 6), kWhitePx) << c.what << ": nothing left of the box";
        const int inside = canvas.Count(boxLeft + 2, boxTop + 2, boxLeft + 10, boxTop + 10, kBlackPx);
        // Only a check box that has the three-state flag shows the grey pattern. A radio button
        // with the same flag and value 2 is expected to show its normal dot.
        const bool mixedBox = !radio && (c.flags & kVIThreeState) && c.value == 2;
        if (c.value == 0)
            EXPECT_EQ(inside, 0) << c.what << ": an empty box";
        else if (mixedBox)
            EXPECT_TRUE(inside > 20 && inside < 44) << c.what << ": a grey-pattern box, " << inside;
        else if (radio)
            EXPECT_GT(inside, 20) << c.what << ": the dot, black after the greying";
        else
            EXPECT_EQ(canvas.At(boxLeft + 6, boxTop + 6), kBlackPx) << c.what << ": the cross, black";
        // The title: 20 from the left, or ending 20 from the right.
        const int titleInk = c.rtl ? canvas.Ink(60, 3, 130, 27) : canvas.Ink(30, 3, 100, 27);
        EXPECT_GT(titleInk, 10) << c.what << ": the title";
        if (c.rtl) {
            EXPECT_EQ(canvas.Ink(10, 3, 60, 27), 0) << c.what << ": nothing on the left";
        }
        // How much ink a greyed title keeps depends on the font, so it is measured against an
        // enabled twin drawn on its own canvas. The title must have less ink than the twin, yet
        // more than the 10 pixels required above. The area fits left-to-right titles, which the
        // disabled cases use.
        if (!(c.flags & kVIEnabled)) {
            VIObj e;
            Make(e, c.drawingClass, Rect(3, 10, 27, 150));
            e.Record().value = c.value;
            e.SetTitle(PStr("Choose"));
            Canvas plain(160, 30);
            look.DrawObject(e, false, false);
            EXPECT_LT(titleInk, plain.Ink(30, 3, 100, 27)) << c.what << ": the title is greyed";
        }
        EXPECT_EQ(canvas.Coloured(), 0) << c.what << ": greys only";
    }
}

TEST_F(PrinterLook, GroupBoxAndTabsAreSingleBlackLines)
{
    VI_Handler_Printer look;
    {
        Canvas canvas(140, 80);
        VIObj o;
        Make(o, kClassGroupBox, Rect(5, 5, 75, 135));
        o.SetTitle(PStr("Group"));
        look.DrawObject(o, false, false);
        TbFontInfo fi;
        // Read after the drawing while the canvas is still current, so the font has to be the one
        // the title was drawn in. The top line runs through the middle of the title's line height:
        // for a height of 16 it would be at 5 + 8 = 13.
        TbFontGetMetrics(&fi);
        const int y = 5 + (fi.ascent + fi.descent + fi.leading) / 2;
        EXPECT_EQ(canvas.At(5, 40), kBlackPx) << "the left side";
        EXPECT_EQ(canvas.At(6, 40), kWhitePx) << "no second, lighter line";
        EXPECT_EQ(canvas.At(133, 40), kBlackPx) << "the right side at R - 2";
        EXPECT_EQ(canvas.At(70, 73), kBlackPx) << "the bottom at B - 2";
        EXPECT_EQ(canvas.At(74, 74), kWhitePx) << "nothing under the bottom line";
        EXPECT_EQ(canvas.At(125, y), kBlackPx) << "the top line after the title";
        EXPECT_GT(canvas.Ink(12, 5, 60, 5 + fi.ascent + fi.descent + fi.leading), 10) << "the title";
        EXPECT_EQ(canvas.Coloured(), 0);
    }
    {
        Canvas canvas(200, 80);
        VI_TabInfo tabs;
        // Only the titles are supplied. The pane and tab rectangles are read back from the same
        // structure after the draw, so the checks follow the layout and do not rest on fixed
        // positions.
        tabs.titles = { "One", "Two" };
        VIObj o;
        Make(o, kClassTabControl, Rect(5, 5, 75, 195));
        o.Record().parameters = &tabs;
        look.DrawObject(o, false, false);
        ASSERT_FALSE(TbRectIsEmpty(tabs.rects[0]));
        const TbRect p = tabs.panel, t = tabs.rects[1];
        // The bottom of a rectangle is exclusive, so its last row is bottom - 1. White on the row
        // above shows that the pane has no second, bevelled line.
        EXPECT_EQ(canvas.At(100, p.bottom - 1), kBlackPx) << "the pane's bottom line";
        EXPECT_EQ(canvas.At(100, p.bottom - 2), kWhitePx) << "one line only";
        EXPECT_EQ(canvas.At((t.left + t.right) / 2, t.top), kBlackPx) << "the second tab's top";
        EXPECT_EQ(canvas.Coloured(), 0);
    }
}

// While the port prints, objects ask for look 7 whatever the current look is.
TEST_F(PrinterLook, APrintPortDrawsInLookSeven)
{
    // The manager has to exist before its looks can be selected or compared, and it is destroyed
    // at the end so that it does not carry over into another test.
    CreateLookManager();
    VI_Manager* m = TheLookManager();
    ASSERT_NE(m, nullptr);
    // Look 3 is chosen so that the current look and the printing look differ. The same null
    // request then has to return slot 3 when not printing and slot 7 when printing.
    SelectLook(3);
    SetPrinting(false);
    EXPECT_EQ(LookForRequest(nullptr), m->looks[3]);
    SetPrinting(true);
    EXPECT_EQ(LookForRequest(nullptr), m->looks[7]);
    // Even a request that names look 3 explicitly is answered with the printer look while
    // printing. The cast checks the type of the handler, since LookNumber would not tell: the
    // printer look reports 1 although it sits in slot 7.
    EXPECT_NE(dynamic_cast<VI_Handler_Printer*>(LookForRequest(GetLookHandler(3))), nullptr);
    DestroyLookManager();
}

} // namespace
