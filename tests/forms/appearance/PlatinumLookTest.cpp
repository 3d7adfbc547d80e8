// The Platinum look: its grey and accent ramps (the accent past level 12 through
// HSL), the colour conversions, look colours and border rule, and its push button read
// back from the pixels: the octagon outline, the 0xDDDD face and its bevel, the pressed
// 0x6666 face with a white title, the disabled default ring; a scroll bar draws nothing.
#include "tests/forms/appearance/AppearanceFixture.h"

#include "forms/appearance/AIcon.h"
#include "forms/appearance/VI_Handler_Platinum.h"

#include "tests/support/ScreenSupport.h"

#include <cairo.h>

#include <cstdlib>
#include <memory>

using namespace appearance;
using namespace formtest;

namespace {

// Takes plain ints because the tests compute their edges; the casts are needed since braces refuse
// to narrow an int to 16 bits. The order is top, left, bottom, right.
TbRect Rect(int t, int l, int b, int r) { return TbRect { int16_t(t), int16_t(l), int16_t(b), int16_t(r) }; }

// An offscreen port that is current for as long as the object lives and starts out entirely red.
// Red is none of the colours the look is expected to draw here, so a pixel that is still red was
// not painted.
class Canvas {
public:
    Canvas(int w, int h)
    {
        // Created while the earlier port is still current, before the new one is opened and
        // selected.
        keep_ = std::make_unique<PortSetter>();
        TbPortOpenSized(&port_, int16_t(w), int16_t(h));
        TbPortSetCurrent(&port_);
        TbBackColorSet(RGBColor { 0xFFFF, 0, 0 });
        TbRectErase(Rect(0, 0, h, w));
        // The background colour goes back to white after the red fill, so that an erase by the
        // drawing code does not produce red and pass for an untouched pixel.
        TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
    }
    // keep_ is released by hand because members are destroyed only after this body has run, which
    // would be after the port was closed.
    ~Canvas()
    {
        keep_.reset();
        TbPortClose(&port_);
    }
    // Takes x before y, the other way round from Rect. The flush makes cairo finish pending
    // drawing before the pixels are read directly, and the mask drops the alpha byte, so results
    // compare with plain 0xRRGGBB values.
    uint32_t At(int x, int y)
    {
        cairo_surface_flush(port_.surface);
        return testsupport::PixelAt(port_.surface, x, y) & 0xFFFFFF;
    }

private:
    TbPort port_;
    std::unique_ptr<PortSetter> keep_;
};

// The canvas's backdrop as At returns it. In an expectation it means that nothing was drawn at
// this point.
constexpr uint32_t kRed = 0xFF0000;

// Turns a 16-bit grey into the pixel it gives, keeping the high byte and repeating it in all three
// channels: 0xDDDD becomes 0xDDDDDD.
uint32_t Px(uint16_t grey) { return uint32_t(grey >> 8) * 0x010101u; }

// The channels widen to int before the subtraction, so a difference can be negative and does not
// wrap around.
bool Near(const RGBColor& a, const RGBColor& b, int slack)
{
    return std::abs(a.red - b.red) <= slack && std::abs(a.green - b.green) <= slack && std::abs(a.blue - b.blue) <= slack;
}

using PlatinumLook = AppearanceFixture;

// Levels 0 and 1 are special in both ramps, black and white; the steps begin at level 2. Later
// tests take accent levels 2, 6 and 9 from the same function instead of repeating their colours.
TEST_F(PlatinumLook, GreyAndAccentRamps)
{
    RGBColor c;
    VI_Handler_Platinum::GetGreyColor(0, &c);
    EXPECT_TRUE(SameColor(c, RGBColor { 0, 0, 0 }));
    VI_Handler_Platinum::GetGreyColor(1, &c);
    EXPECT_TRUE(SameColor(c, RGBColor { 0xFFFF, 0xFFFF, 0xFFFF }));
    for (int n = 2; n <= 15; ++n) {
        VI_Handler_Platinum::GetGreyColor(n, &c);
        // Level 2 gives 0x1111 * 14 = 0xEEEE and level 15 gives 0x1111, so the ramp darkens evenly
        // as the number rises.
        const uint16_t v = uint16_t(0x1111 * (16 - n));
        EXPECT_TRUE(SameColor(c, RGBColor { v, v, v })) << n;
    }
    // The accent goes down in steps of two levels: 3 and 4 are one colour, as are 8 and 9, and 10
    // and 11. Level 2 is the neutral 0xEFEF, slightly lighter than the grey ramp's 0xEEEE at the
    // same level.
    struct Accent {
        int level;
        RGBColor rgb;
    } accents[] = {
        { 0, { 0, 0, 0 } }, { 1, { 0xFFFF, 0xFFFF, 0xFFFF } }, { 2, { 0xEFEF, 0xEFEF, 0xEFEF } },
        { 3, { 0xCECE, 0xCECE, 0xFFFF } }, { 4, { 0xCECE, 0xCECE, 0xFFFF } }, { 5, { 0x9C9C, 0x9C9C, 0xFFFF } },
        { 7, { 0x9C9C, 0x9C9C, 0xFFFF } }, { 8, { 0x6363, 0x6363, 0xCECE } }, { 9, { 0x6363, 0x6363, 0xCECE } },
        { 10, { 0x3131, 0x3131, 0x9C9C } }, { 11, { 0x3131, 0x3131, 0x9C9C } }, { 12, { 0x0000, 0x0000, 0x8C8C } },
    };
    for (const Accent& a : accents) {
        VI_Handler_Platinum::GetAccentColor(a.level, &c);
        EXPECT_TRUE(SameColor(c, a.rgb)) << a.level;
    }
    // Past 12: the lavender of level 8 darkened to the grey ramp's lightness.
    for (int level : { 13, 14, 15 }) {
        // The colour is converted back to HSL because the rule is stated there: hue from level 8,
        // lightness from the grey ramp, so 0x3333, 0x2222 and 0x1111 for 13, 14 and 15. A slack of
        // 2 absorbs the rounding of two conversions. Red equals green because they are equal in
        // level 8 too.
        VI_Handler_Platinum::GetAccentColor(level, &c);
        HSLColor hsl, lavender;
        VI_Handler_Platinum::RGBToHSL(c, &hsl);
        VI_Handler_Platinum::RGBToHSL(RGBColor { 0x6363, 0x6363, 0xCECE }, &lavender);
        EXPECT_NEAR(hsl.lightness, 0x1111 * (16 - level), 2) << level;
        EXPECT_NEAR(hsl.hue, lavender.hue, 2) << level;
        EXPECT_EQ(c.red, c.green) << level;
        EXPECT_GT(c.blue, c.red) << level << ": still blue";
    }
}

// Hue runs once round the circle in 16 bits: green is a third of 65535, 21845, blue two thirds,
// 43690, and magenta five sixths, 54612. Lightness is the mean of the largest and smallest
// channel, so a pure colour gives 0xFFFF / 2 = 0x7FFF. Greys have hue and saturation 0.
TEST_F(PlatinumLook, ColourConversionsGoThereAndBack)
{
    struct Case {
        RGBColor rgb;
        HSLColor hsl;
    } cases[] = {
        { { 0, 0, 0 }, { 0, 0, 0 } },
        { { 0x8080, 0x8080, 0x8080 }, { 0, 0, 0x8080 } },
        { { 0xFFFF, 0, 0 }, { 0, 0xFFFF, 0x7FFF } },
        { { 0, 0xFFFF, 0 }, { 21845, 0xFFFF, 0x7FFF } },
        { { 0, 0, 0xFFFF }, { 43690, 0xFFFF, 0x7FFF } },
        { { 0xFFFF, 0, 0xFFFF }, { 54612, 0xFFFF, 0x7FFF } }, // red and blue tie: blue's formula
    };
    for (const Case& c : cases) {
        HSLColor hsl;
        VI_Handler_Platinum::RGBToHSL(c.rgb, &hsl);
        EXPECT_NEAR(hsl.hue, c.hsl.hue, 2) << c.rgb.red << "," << c.rgb.green << "," << c.rgb.blue;
        EXPECT_NEAR(hsl.saturation, c.hsl.saturation, 2);
        EXPECT_NEAR(hsl.lightness, c.hsl.lightness, 2);
        RGBColor back;
        // Converts the computed HSL value, not the one in the table, so this is a true round trip.
        // The slack of 8 out of 65535 allows for integer rounding in both directions.
        VI_Handler_Platinum::HSLToRGB(hsl, &back);
        EXPECT_TRUE(Near(back, c.rgb, 8)) << back.red << "," << back.green << "," << back.blue;
    }
}

// Negative codes name the look's own colours. The drawing tests below use -1 and -2 as fore and
// back colour, which are black and 0xDDDD here.
TEST_F(PlatinumLook, LookColoursAndBorders)
{
    VI_Handler_Platinum look;
    struct Colour {
        int32_t code;
        uint16_t grey;
    } colours[] = { { -6, 0xEEEE }, { -5, 0xDDDD }, { -4, 0xFFFF }, { -3, 0x8888 }, { -2, 0xDDDD }, { -1, 0 } };
    for (const Colour& c : colours) {
        RGBColor rgb;
        ASSERT_TRUE(look.GetLookColor(c.code, &rgb)) << c.code;
        EXPECT_TRUE(SameColor(rgb, RGBColor { c.grey, c.grey, c.grey })) << c.code;
    }
    RGBColor rgb;
    // Only the codes the look knows are answered. One below the lowest and an ordinary positive
    // colour value both return false.
    EXPECT_FALSE(look.GetLookColor(-7, &rgb));
    EXPECT_FALSE(look.GetLookColor(0x123456, &rgb));
    // Style 6 depends on the object's kind: kinds 0, 1, 22 and kKindNone turn it into 4, while
    // kind 5 gets -1. Kind 5 keeps style 3 as it is.
    struct Border {
        uint8_t kind;
        int16_t style, want;
    } borders[] = { { 0, 6, 4 }, { 1, 6, 4 }, { 22, 6, 4 }, { kKindNone, 6, 4 }, { 5, 6, -1 }, { 5, 3, 3 } };
    for (const Border& b : borders) {
        VIObj o;
        o.Record().kind = b.kind;
        o.Record().borderStyle = b.style;
        EXPECT_EQ(look.GetBorderStyle(o), b.want) << int(b.kind) << " " << b.style;
    }
    // The look number is 4 by default and can be set through the constructor.
    EXPECT_EQ(look.LookNumber(), 4);
    EXPECT_EQ(VI_Handler_Platinum(5).LookNumber(), 5);
}

// Each case draws one button 100 wide and 24 high and samples single pixels whose place follows
// from its bounds. kRed as ringOuter means that there is no ring and the backdrop shows.
TEST_F(PlatinumLook, PushButtonFacesOutlinesAndTheDefaultRing)
{
    VI_Handler_Platinum look;
    struct Case {
        const char* what;
        uint8_t flags;
        int32_t hilite;
        uint32_t face, outline, ringOuter;
        bool bevel;
    } cases[] = {
        { "normal", kVIEnabled, kHiliteNormal, Px(0xDDDD), 0, kRed, true },
        { "pressed", kVIEnabled, kHilitePressed, Px(0x6666), 0, kRed, true },
        { "default", kVIEnabled | kVIDefault, kHiliteNormal, Px(0xDDDD), 0, 0, true },
        { "disabled", 0, kHiliteNormal, Px(0xDDDD), Px(0x8888), kRed, false },
        { "disabled default", kVIDefault, kHiliteNormal, Px(0xDDDD), Px(0x8888), Px(0x8888), false },
    };
    const TbRect r = Rect(20, 20, 44, 120);
    for (const Case& c : cases) {
        // A new canvas for each case, so that a ring or bevel of one button cannot be mistaken for
        // the next one's.
        Canvas canvas(140, 64);
        VIObj o;
        o.SetBounds(r);
        o.Record().drawingClass = kClassPushButton;
        o.Record().flags = c.flags;
        o.Record().foreColor = -1;
        o.Record().backColor = -2;
        o.hilite = c.hilite;
        o.SetTitle(PStr("Go"));
        look.DrawObject(o, false, false);
        // Left of the centred title and halfway down, so neither letters nor bevel reach this
        // pixel.
        EXPECT_EQ(canvas.At(30, 32), c.face) << c.what << ": the face";
        EXPECT_EQ(canvas.At(70, 20), c.outline) << c.what << ": the outline's top";
        // The corner pixel is tested only without the default flag, as a default button has its
        // ring around the outline there. One pixel further right the outline begins, in every
        // case.
        if (!(c.flags & kVIDefault)) {
            EXPECT_EQ(canvas.At(21, 20), kRed) << c.what << ": the corner is cut";
        }
        EXPECT_EQ(canvas.At(22, 20), c.outline) << c.what << ": the octagon's top starts at L + 2";
        // Row 17 is the button's top, 20, less 3. It is black for an enabled default button,
        // 0x8888 for a disabled one and backdrop for the others.
        EXPECT_EQ(canvas.At(70, 17), c.ringOuter) << c.what << ": the ring's top, 3 outside";
        // An exact comparison, not a bit test: it picks the disabled default button, because the
        // enabled one has kVIEnabled set as well.
        if (c.flags == kVIDefault) {
            EXPECT_EQ(canvas.At(70, 18), Px(0xBBBB)) << c.what << ": the 4 x 4 grey ring inside";
        }
        if (c.bevel) {
            // The pressed button's top bevel is darker than its face, 0x5555 against 0x6666, so it
            // looks pushed in; the raised one is white against 0xDDDD.
            const uint32_t topBevel = c.hilite == kHilitePressed ? Px(0x5555) : 0xFFFFFF;
            EXPECT_EQ(canvas.At(40, 22), topBevel) << c.what << ": the bevel at T + 2";
        } else {
            EXPECT_EQ(canvas.At(40, 22), c.face) << c.what << ": no bevel";
        }
        // The title: white on the pressed face, dark on the others.
        int ink = 0;
        for (int y = 24; y < 40; ++y)
            for (int x = 55; x < 85; ++x) {
                const uint32_t p = canvas.At(x, y);
                // The lowest byte is enough for greys. The limit of 0xA0 lies between face and
                // title in both cases: the pressed face at 0x66 is not counted but white letters
                // are, and the normal face at 0xDD is not counted but dark letters are. Asking for
                // just more than 5 pixels keeps the test free of the exact font.
                ink += c.hilite == kHilitePressed ? (p & 0xFF) > 0xA0 : (p & 0xFF) < 0xA0;
            }
        EXPECT_GT(ink, 5) << c.what << ": the title";
    }
}

// Checks the choice of icon first, then that the icons exist, then that a drawn check box shows
// the right one. The choice needs no port, since GlyphIconId works from the object's class, flags,
// value and hilite alone.
TEST_F(PlatinumLook, RadioButtonsAndCheckBoxesAreTheShippedIcons)
{
    // Each class has six icons in the order off, on, disabled off, disabled on, pressed off,
    // pressed on: 880 to 885 for radio buttons and 886 to 891 for check boxes. The mixed state
    // follows as three each, normal, disabled, pressed, from 892 and 895. Activated counts as
    // pressed, and outside as normal.
    struct Case {
        int16_t drawingClass;
        bool threeState, enabled;
        int32_t value, hilite;
        int16_t icon;
    } cases[] = {
        { kClassRadio, false, true, 0, kHiliteNormal, 880 }, { kClassRadio, false, true, 1, kHiliteNormal, 881 },
        { kClassRadio, false, false, 0, kHiliteNormal, 882 }, { kClassRadio, false, false, 1, kHiliteNormal, 883 },
        { kClassRadio, false, true, 0, kHilitePressed, 884 }, { kClassRadio, false, true, 1, kHiliteActivated, 885 },
        { kClassRadio, false, true, 0, kHiliteOutside, 880 },
        { kClassRadio, false, true, 2, kHiliteNormal, 881 }, // value 2 without three states: on
        { kClassRadio, true, true, 2, kHiliteNormal, 892 }, { kClassRadio, true, false, 2, kHiliteNormal, 893 },
        { kClassRadio, true, true, 2, kHilitePressed, 894 },
        { kClassCheckBox, false, true, 0, kHiliteNormal, 886 }, { kClassCheckBox, false, true, 1, kHiliteNormal, 887 },
        { kClassCheckBox, false, false, 0, kHiliteNormal, 888 }, { kClassCheckBox, false, false, 1, kHiliteNormal, 889 },
        { kClassCheckBox, false, true, 0, kHilitePressed, 890 }, { kClassCheckBox, false, true, 1, kHilitePressed, 891 },
        { kClassCheckBox, true, true, 2, kHiliteNormal, 895 }, { kClassCheckBox, true, false, 2, kHiliteNormal, 896 },
        { kClassCheckBox, true, true, 2, kHiliteActivated, 897 },
    };
    for (const Case& c : cases) {
        VIObj o;
        o.Record().drawingClass = c.drawingClass;
        // The mixed value 2 has an effect only together with kVIThreeState; a radio button with
        // value 2 and without the flag gets 881, the same as value 1.
        o.Record().flags = uint8_t((c.enabled ? kVIEnabled : 0) | (c.threeState ? kVIThreeState : 0));
        o.Record().value = c.value;
        o.hilite = c.hilite;
        EXPECT_EQ(VI_Handler_Platinum::GlyphIconId(o), c.icon)
            << c.drawingClass << " value " << c.value << " hilite " << c.hilite << " enabled " << c.enabled;
    }
    // Covers all 18 numbers that the table above can give, so a missing icon fails here by its
    // number and not later as a wrong pixel.
    for (int16_t id = 880; id <= 897; ++id) {
        AIcon icon(id);
        ASSERT_TRUE(icon.IsLoaded()) << "'cicn' " << id << " is not shipped";
        EXPECT_EQ(icon.Height(), 12) << id;
    }

    // Drawn: the box at the left edge, 12 high from T + h / 2 - 6, the title at L + 16.
    VI_Handler_Platinum look;
    // The frame is the box's outline and the well its inside. Disabled, the two come closer
    // together: grey 0x88 around 0xDD instead of black around 0xEE.
    struct Pixels {
        uint8_t flags;
        uint32_t frame, well;
    } looks[] = { { kVIEnabled, 0x000000, 0xEEEEEE }, { 0, 0x888888, 0xDDDDDD } };
    for (const Pixels& p : looks) {
        Canvas canvas(140, 40);
        VIObj o;
        o.SetBounds(Rect(8, 10, 32, 130));
        o.Record().drawingClass = kClassCheckBox;
        o.Record().flags = p.flags;
        o.Record().foreColor = -1;
        o.Record().backColor = -2;
        o.SetTitle(PStr("Option"));
        look.DrawObject(o, false, false);
        // The object runs from 8 to 32, 24 high, so the box starts at 8 + 12 - 6 = 14 and ends at
        // 26. Row top + 6 is its middle, clear of the corners.
        const int top = 8 + 12 - 6;
        EXPECT_EQ(canvas.At(10, top + 6), p.frame) << int(p.flags) << ": the box's left side";
        EXPECT_EQ(canvas.At(15, top + 6), p.well) << int(p.flags) << ": the well";
        int ink = 0;
        for (int y = 8; y < 32; ++y)
            for (int x = 26; x < 80; ++x)
                ink += (canvas.At(x, y) & 0xFF) < 0xC0;
        EXPECT_GT(ink, 10) << int(p.flags) << ": the title";
    }
}

TEST_F(PlatinumLook, ThermometersSplitAtTheValueOrInHalf)
{
    // A horizontal bar 104 long, 14 across from T + 1, shrunk by 2: 100 long from 12.
    const TbRect bounds = Rect(10, 10, 30, 114);
    // The usable length is exactly 100 pixels, so with a range of 0 to 100 the filled width equals
    // the value. A value past the end is held at 100. A range that is empty or reversed fills
    // nothing, so no division by zero or negative width can come out of it.
    struct Case {
        const char* what;
        bool active;
        double minimum, maximum, value;
        int filled;
    } cases[] = {
        { "at the minimum", true, 0, 100, 0, 0 },
        { "a quarter", true, 0, 100, 25, 25 },
        { "past the maximum", true, 0, 100, 150, 100 },
        { "an empty range", true, 5, 5, 5, 0 },
        { "a reversed range", true, 9, 1, 5, 0 },
        { "without the active flag: half", false, 0, 100, 90, 50 },
    };
    for (const Case& c : cases) {
        TbRect empty, filled;
        VI_Handler_Platinum::SplitThermometer(bounds, false, c.active, c.value, c.minimum, c.maximum, &empty, &filled);
        EXPECT_EQ(filled.left, 12) << c.what;
        EXPECT_EQ(filled.right - filled.left, c.filled) << c.what;
        // The two parts must meet without a gap or overlap, whatever the value, and the empty one
        // must end at 114 - 2 = 112.
        EXPECT_EQ(empty.left, filled.right) << c.what;
        EXPECT_EQ(empty.right, 112) << c.what;
        EXPECT_EQ(filled.top, 13) << c.what;
        EXPECT_EQ(filled.bottom, 23) << c.what << ": 14 across, shrunk by 2";
    }
    // A short bar without the active flag fills nothing; a vertical one fills upwards.
    TbRect empty, filled;
    // 24 long leaves 20 after shrinking, and at that size the half that an inactive bar would
    // otherwise show is dropped.
    VI_Handler_Platinum::SplitThermometer(Rect(0, 0, 14, 24), false, false, 0, 0, 1, &empty, &filled);
    EXPECT_EQ(filled.right - filled.left, 0);
    // 104 high leaves rows 2 to 102. The value 1 in 0 to 4 is a quarter, 25 rows, counted from the
    // bottom: 77 to 102. The empty part keeps the top.
    VI_Handler_Platinum::SplitThermometer(Rect(0, 0, 104, 16), true, true, 1, 0, 4, &empty, &filled);
    EXPECT_EQ(filled.bottom, 102);
    EXPECT_EQ(filled.top, 102 - 25);
    EXPECT_EQ(empty.top, 2);
    // A graduated bar leaves its ticks' side free: 3 down, 8 with the ticks above; a
    // vertical one with its ticks on the right starts at the left edge.
    const struct {
        int16_t flags;
        bool vertical;
        int start;
    } graduated[] = { { 0x10, false, 10 + 3 + 2 }, { 0x11, false, 10 + 8 + 2 }, { 0x10, true, 10 + 2 },
        { 0x11, true, 10 + 1 + 2 }, { 0, true, 10 + 1 + 2 } };
    for (const auto& g : graduated) {
        VI_Handler_Platinum::SplitThermometer(g.vertical ? Rect(10, 10, 114, 40) : Rect(10, 10, 40, 114), g.vertical,
            true, 50, 0, 100, &empty, &filled, g.flags);
        // Only the edge across the bar matters here, so a vertical bar is checked at its left and
        // a horizontal one at its top.
        EXPECT_EQ(g.vertical ? filled.left : filled.top, g.start) << g.flags << " " << g.vertical;
    }

    // Drawn: the tube's middle line in accent level 2, the empty part grey 0xBBBB.
    VI_Handler_Platinum look;
    Canvas canvas(130, 40);
    // Minimum, maximum, step, value and flags, in this order. The object's record only points at
    // the range, so the range is declared first and outlives the object; after drawing the pointer
    // is taken out again.
    VI_RangeRecord range { 0, 100, 1, 50, 0, { 0 } };
    VIObj o;
    o.SetBounds(bounds);
    o.Record().drawingClass = kClassThermometer;
    o.Record().flags = kVIEnabled | kVIActive;
    o.Record().foreColor = -1;
    o.Record().backColor = -2;
    o.Record().range = &range;
    o.Record().numericValue = 50;
    look.DrawObject(o, false, false);
    o.Record().range = nullptr;
    RGBColor level2;
    VI_Handler_Platinum::GetAccentColor(2, &level2);
    // Level 2 has three equal channels, so its red byte repeated gives the whole pixel. Row 17
    // lies in the light middle of the tube, whose filled part covers rows 13 to 23.
    EXPECT_EQ(canvas.At(30, 13 + 4), uint32_t(level2.red >> 8) * 0x010101u) << "the tube's light middle";
    // Half of 100 pixels from 12 covers columns 12 to 61 with the end left out, so 12 + 49 is the
    // last filled one.
    EXPECT_EQ(canvas.At(12 + 49, 17), 0x000000u) << "the black leading edge";
    EXPECT_EQ(canvas.At(90, 17), Px(0xBBBB)) << "the empty part";
}

TEST_F(PlatinumLook, TabsAreLaidOutOnTopWhateverTheirDirection)
{
    VI_Handler_Platinum look;
    // No pixel is read from this canvas; it only provides a current port while the tabs are laid
    // out.
    Canvas canvas(220, 100);
    VI_TabInfo tabs;
    tabs.titles = { "One", "Two" };
    tabs.placement = 9;
    VIObj o;
    o.SetBounds(Rect(10, 10, 90, 210));
    o.Record().drawingClass = kClassTabControl;
    o.Record().parameters = &tabs;
    // Writes its results into the caller's VI_TabInfo: a placement of 9 is replaced by 0, and the
    // tab rectangles and the panel are filled in. The test reads them from there.
    look.LayoutTabs(o);
    EXPECT_EQ(tabs.placement, 0);
    // An empty rectangle would make the position checks after it meaningless, so the test stops
    // here.
    ASSERT_FALSE(TbRectIsEmpty(tabs.rects[0]));
    EXPECT_EQ(tabs.rects[0].top, 10) << "along the top";
    EXPECT_GT(tabs.panel.top, 10);
    EXPECT_EQ(tabs.panel.bottom, 90);
}


// The Platinum grid gives each cell (far edge - x - 1) / remaining: one pixel less at
// the far end than the base grid; a hit lands in the cell whose rectangle holds it.
TEST_F(PlatinumLook, GridCellsAndHitsAgree)
{
    VI_Handler_Platinum look;
    // The base class is built beside the look to show the difference between the two layouts on
    // the same bounds.
    VI_Handler base(6);
    const TbRect b = Rect(0, 0, 40, 100);
    TbRect cell;
    // Traced for 100 across and 3 columns: (100 - 0 - 1) / 3 = 33, then (100 - 33 - 1) / 2 = 33,
    // then (100 - 66 - 1) / 1 = 33, so the last cell ends at 99. Down 40 with 2 rows: 39 / 2 = 19,
    // then 20 / 1 = 20, giving 19 and 39.
    struct Case {
        int32_t n, left, right, top, bottom;
    } cases[] = { { 1, 0, 33, 0, 19 }, { 2, 33, 66, 0, 19 }, { 3, 66, 99, 0, 19 }, { 6, 66, 99, 19, 39 } };
    for (const Case& c : cases) {
        ASSERT_TRUE(look.GetGridCellRect(b, c.n, 3, 2, &cell)) << c.n;
        EXPECT_EQ(cell.left, c.left) << c.n;
        EXPECT_EQ(cell.right, c.right) << c.n;
        EXPECT_EQ(cell.top, c.top) << c.n;
        EXPECT_EQ(cell.bottom, c.bottom) << c.n;
    }
    ASSERT_TRUE(base.GetGridCellRect(b, 3, 3, 2, &cell));
    EXPECT_EQ(cell.right, 100) << "the base grid runs to the edge";
    // Cells count from 1 to columns times rows, so 0 and 7 are refused in a 3 x 2 grid. A grid
    // without columns must be refused before the width is divided by them.
    EXPECT_FALSE(look.GetGridCellRect(b, 0, 3, 2, &cell));
    EXPECT_FALSE(look.GetGridCellRect(b, 7, 3, 2, &cell));
    EXPECT_FALSE(look.GetGridCellRect(b, 1, 0, 2, &cell)) << "no columns, no cells";
    // The loops stop short of 39 and 99 because the last pixel row and column belong to no cell.
    // The steps of 3 and 4 make the points fall on both sides of the inner lines.
    for (int16_t y = 0; y < 39; y += 3)
        for (int16_t x = 0; x < 99; x += 4) {
            const int32_t n = look.HitTestGrid(b, 3, 2, -1, TbPoint { y, x });
            ASSERT_TRUE(look.GetGridCellRect(b, n, 3, 2, &cell)) << x << "," << y;
            // A cell owns its left and top edge but not its right and bottom one. Otherwise a
            // point on x = 33 would belong to both cell 1 and cell 2.
            EXPECT_TRUE(x >= cell.left && x < cell.right && y >= cell.top && y < cell.bottom)
                << x << "," << y << " in cell " << n;
        }
    // Row 50 is below the 40-pixel grid, so the fourth argument comes back unchanged.
    EXPECT_EQ(look.HitTestGrid(b, 3, 2, 42, TbPoint { 50, 10 }), 42) << "outside: the fallback";
}

// The button grid: black lines between the cells with a white line after and a grey
// 0x9999 one before each; the selected cell pressed in with its grey edge.
TEST_F(PlatinumLook, ButtonGridsDrawTheirLinesAndThePressedCell)
{
    VI_Handler_Platinum look;
    Canvas canvas(120, 60);
    VIObj o;
    o.SetBounds(Rect(10, 10, 50, 110));
    o.Record().drawingClass = kClassButtonGrid;
    o.Record().flags = kVIEnabled;
    // The title holds the grid's size, 3 columns and 2 rows, and the value names the selected
    // cell, counted from 1.
    o.SetTitle(PStr("3;2"));
    o.Record().value = 2;
    look.DrawObject(o, false, false);
    // Columns at 10, 43, 76 and 109 (the last (110 - 76 - 1) / 1 further).
    EXPECT_EQ(canvas.At(43, 15), Px(0)) << "a column line";
    // The lines beside the black one are read in the second row, at y 45, where no cell is
    // selected. In the first row, the pressed cell 2 draws its own edge right next to the line at
    // 43.
    EXPECT_EQ(canvas.At(42, 45), Px(0x9999)) << "grey before it";
    EXPECT_EQ(canvas.At(44, 45), Px(0xFFFF)) << "white after it";
    // Cell 2 (43..76 x 10..29) pressed: its edge at the inner top-left in 0x9999.
    EXPECT_EQ(canvas.At(60, 11), Px(0x9999)) << "the pressed cell's top edge";
    EXPECT_EQ(canvas.At(60, 12), Px(0xDDDD)) << "and the light line under it";
    // The same row in cell 1, which spans 10 to 43, shows that the edge belongs to the selection
    // and is not drawn in every cell.
    EXPECT_NE(canvas.At(27, 11), Px(0x9999)) << "cell 1 is not pressed";
}

// Tabs: every direction is drawn along the top; the pane's black outline with its
// 0xEEEE highlight, unselected tabs on 0xCCCC, the selected one joined to the pane.
TEST_F(PlatinumLook, TabsDrawAlongTheTopInEveryDirection)
{
    VI_Handler_Platinum look;
    // All four placements must give the same picture, so every check inside the loop uses fixed
    // rows or the rectangles that the drawing stored in tabs.
    for (int16_t placement : { 0, 9, 11, 3 }) {
        Canvas canvas(220, 100);
        VI_TabInfo tabs;
        tabs.titles = { "One", "Two" };
        tabs.placement = placement;
        // The selected tab is counted from 1, while the rectangles are indexed from 0: tab 1 is
        // rects[0].
        tabs.selected = 1;
        VIObj o;
        o.SetBounds(Rect(10, 10, 90, 210));
        o.Record().drawingClass = kClassTabControl;
        o.Record().flags = kVIEnabled;
        o.Record().parameters = &tabs;
        // DrawObject lays the tabs out itself, so the rectangles and the panel hold values only
        // after this call.
        look.DrawObject(o, false, false);
        EXPECT_EQ(tabs.placement, 0) << placement;
        const TbRect one = tabs.rects[0], two = tabs.rects[1];
        EXPECT_EQ(one.top, 10) << placement << ": the selected tab reaches the strip's top";
        // An unselected tab starts 2 pixels lower than the selected one, at 12 instead of 10,
        // which makes the selected tab stand out.
        EXPECT_EQ(two.top, 12) << placement;
        EXPECT_EQ(canvas.At((two.left + two.right) / 2, two.top), Px(0)) << placement << ": its black top";
        // Taken close to the lower right corner of the tab, away from its centred title.
        EXPECT_EQ(canvas.At(two.right - 5, two.bottom - 2), Px(0xCCCC)) << placement << ": the unselected face";
        const TbRect p = tabs.panel;
        EXPECT_EQ(canvas.At(150, p.bottom - 1), Px(0)) << placement << ": the pane's bottom";
        EXPECT_EQ(canvas.At(p.left + 1, 60), Px(0xEEEE)) << placement << ": its highlight";
        // The pane's black top line is interrupted below the selected tab, so the two look like
        // one surface. A black pixel here would mean that the line runs through.
        EXPECT_NE(canvas.At((one.left + one.right) / 2, p.top), Px(0)) << placement << ": open under the selected tab";
    }
}

// Pop-up menus: the grey face in a black octagon with its twin arrows in black;
// disabled, the octagon in 0x8888 and the arrows grey.
TEST_F(PlatinumLook, PopupMenusAndTheirArrows)
{
    VI_Handler_Platinum look;
    for (bool enabled : { true, false }) {
        Canvas canvas(160, 40);
        VIObj o;
        o.SetBounds(Rect(10, 10, 30, 150));
        o.Record().drawingClass = kClassPopupMenu;
        o.Record().flags = enabled ? kVIEnabled : 0;
        o.SetTitle(PStr("Item"));
        look.DrawObject(o, false, false);
        EXPECT_EQ(canvas.At(80, 10), Px(enabled ? 0 : 0x8888)) << enabled << ": the octagon's top";
        EXPECT_NE(canvas.At(10, 10), Px(enabled ? 0 : 0x8888)) << enabled << ": its cut corner";
        // The face is 0xDDDD in both states; disabling changes the outline and the arrows but not
        // the fill.
        EXPECT_EQ(canvas.At(100, 25), Px(0xDDDD)) << enabled << ": the face";
        // a = 130, the arrows centred at (140, 20): the lower one's top row at y 21.
        const int cx = 130 + 10, cy = 20;
        // Both expressions for x come to 138, so the same pixel of the lower arrow is read in
        // either state, at row 21: black when enabled, 0x9999 when disabled.
        EXPECT_EQ(canvas.At(enabled ? cx - 2 : 135 + 3, cy + 1), Px(enabled ? 0 : 0x9999)) << enabled << ": an arrow";
    }
}

// Frames: the raised bevel light on top, 0xAAAA at the bottom; sunken the reverse;
// a focused field shows the accent ring instead of its bevel.
TEST_F(PlatinumLook, FieldFramesAndTheFocusRing)
{
    VI_Handler_Platinum look;
    RGBColor ring;
    VI_Handler_Platinum::GetAccentColor(9, &ring);
    // Packs the high bytes of the three channels as 0xRRGGBB, the form At returns. Level 9 is
    // 0x6363, 0x6363, 0xCECE and gives 0x6363CE.
    const uint32_t ringPx = uint32_t(ring.red >> 8) << 16 | uint32_t(ring.green >> 8) << 8 | (ring.blue >> 8);
    // Style 6 has the same pixels as 4, since the objects are of kind 0 and GetBorderStyle turns 6
    // into 4 for that kind.
    struct Case {
        int16_t border;
        bool focused;
        uint32_t top, bottom;
    } cases[] = { { 3, false, Px(0xFFFF), Px(0xAAAA) }, { 4, false, Px(0xAAAA), Px(0xFFFF) },
        { 6, false, Px(0xAAAA), Px(0xFFFF) } };
    for (const Case& c : cases) {
        Canvas canvas(100, 60);
        VIObj o;
        o.SetBounds(Rect(20, 20, 40, 80));
        o.Record().drawingClass = kClassBordered;
        o.Record().kind = 0;
        o.Record().flags = kVIEnabled;
        o.Record().borderStyle = c.border;
        look.DrawObject(o, false, false);
        // The frame and bevel lie outside the object's bounds of 20 to 40: the black line takes
        // row 19, the bevel row 18 above and row 41 below.
        EXPECT_EQ(canvas.At(50, 19), Px(0)) << c.border << ": the black frame";
        EXPECT_EQ(canvas.At(50, 18), c.top) << c.border << ": the bevel's top";
        EXPECT_EQ(canvas.At(50, 41), c.bottom) << c.border << ": its bottom";
    }
    Canvas canvas(100, 60);
    VIObj o;
    o.SetBounds(Rect(20, 20, 40, 80));
    o.Record().drawingClass = kClassBordered;
    o.Record().kind = 0;
    o.Record().flags = kVIEnabled | kVIFocused;
    o.Record().borderStyle = 4;
    look.DrawObject(o, false, false);
    EXPECT_EQ(canvas.At(50, 17), ringPx) << "the accent ring around the frame";
    // Row 18 held the dark bevel of style 4 in the loop above; with the focus flag the same style
    // must not show it.
    EXPECT_NE(canvas.At(50, 18), Px(0xAAAA)) << "and no bevel";
}

// The dial: the value's share filled in accent level 6 from the left, the rest 0xCCCC,
// a white base line.
TEST_F(PlatinumLook, DialsFillTheirValueInTheAccent)
{
    VI_Handler_Platinum look;
    RGBColor fill;
    VI_Handler_Platinum::GetAccentColor(6, &fill);
    const uint32_t fillPx = uint32_t(fill.red >> 8) << 16 | uint32_t(fill.green >> 8) << 8 | (fill.blue >> 8);
    // The samples are at x 25 and x 75, either side of the dial's middle at 50. At 0 neither is
    // filled, at 50 only the left one, at 100 both, so the fill is seen to grow from the left.
    for (double value : { 0.0, 50.0, 100.0 }) {
        Canvas canvas(120, 60);
        VI_RangeRecord range { 0, 100, 1, value, 0, { 0 } };
        VIObj o;
        o.SetBounds(Rect(10, 10, 50, 90));
        o.Record().drawingClass = kClassDial;
        o.Record().flags = kVIEnabled | kVIActive;
        o.Record().foreColor = -1;
        o.Record().backColor = -2;
        o.Record().range = &range;
        o.Record().numericValue = value;
        look.DrawObject(o, false, false);
        EXPECT_EQ(canvas.At(25, 40), value > 0 ? fillPx : Px(0xCCCC)) << value << ": left";
        EXPECT_EQ(canvas.At(75, 40), value >= 100 ? fillPx : Px(0xCCCC)) << value << ": right";
        // The dial's bounds end at 50, so row 49 is the last one inside them. The line is white
        // whatever the value.
        EXPECT_EQ(canvas.At(30, 49), Px(0xFFFF)) << value << ": the base line";
    }
}

// The ruler: its thumb's face in accent level 6 moves with the value along a track.
TEST_F(PlatinumLook, RulerThumbsFollowTheValue)
{
    VI_Handler_Platinum look;
    RGBColor face;
    VI_Handler_Platinum::GetAccentColor(6, &face);
    const uint32_t facePx = uint32_t(face.red >> 8) << 16 | uint32_t(face.green >> 8) << 8 | (face.blue >> 8);
    // -1 stands for a thumb that was not found. Each drawing fills in one entry, for the values 20
    // and 80.
    int at[2] = { -1, -1 };
    for (int k = 0; k < 2; ++k) {
        Canvas canvas(140, 40);
        const double value = k == 0 ? 20 : 80;
        VI_RangeRecord range { 0, 100, 1, value, 0, { 0 } };
        VIObj o;
        o.SetBounds(Rect(10, 10, 30, 130));
        o.Record().drawingClass = kClassRuler;
        o.Record().flags = kVIEnabled | kVIActive;
        o.Record().foreColor = -1;
        o.Record().backColor = -2;
        o.Record().range = &range;
        o.Record().numericValue = value;
        look.DrawObject(o, false, false);
        // Scans row 18 from the left and stops at the first pixel in the thumb's colour, which is
        // the left side of its face.
        for (int x = 10; x < 130 && at[k] < 0; ++x)
            if (canvas.At(x, 18) == facePx)
                at[k] = x;
    }
    ASSERT_GE(at[0], 0) << "the thumb's face";
    // With a ruler this wide, 60 units of value come to about 62 pixels, so 40 leaves ample slack.
    // If the second thumb was not found, its -1 makes the difference negative and the check fails
    // as well.
    EXPECT_GT(at[1] - at[0], 40) << "further right for the larger value";
}


// A graduated ruler and thermometer tick every step beside their bar: a black line
// with a white one before it and a 0x9999 one after; a disabled one in 0x7777 alone.
TEST_F(PlatinumLook, GraduatedIndicatorsTickEveryStep)
{
    VI_Handler_Platinum look;
    // The spacing is kept in tenths of a pixel, so the tick positions can be worked out in
    // integers: 104 means 10.4.
    struct Case {
        int16_t drawingClass;
        bool enabled;
        int from, spacingTenths, row; // the first tick's x, the spacing, a row of the ticks
    } cases[] = {
        // Ruler: the track 7 high from top + 3; ticks from x 18 every 10.4 pixels.
        { kClassRuler, true, 18, 104, 23 },
        { kClassRuler, false, 18, 104, 23 },
    };
    for (const Case& c : cases) {
        Canvas canvas(140, 50);
        // A step of 10 over 0 to 100 gives eleven ticks, numbered 0 to 10, and 0x10 in the fifth
        // field turns them on.
        VI_RangeRecord range { 0, 100, 10, 50, 0x10, { 0 } };
        VIObj o;
        o.SetBounds(Rect(10, 10, 40, 130));
        o.Record().drawingClass = c.drawingClass;
        o.Record().flags = uint8_t((c.enabled ? kVIEnabled : 0) | kVIActive);
        o.Record().foreColor = -1;
        o.Record().backColor = -2;
        o.Record().range = &range;
        o.Record().numericValue = 50;
        look.DrawObject(o, false, false);
        for (int i = 0; i <= 10; i += 5) {
            // The first, middle and last tick are enough to catch a drift in the spacing: 18, 18 +
            // 520 / 10 = 70, and 18 + 1040 / 10 = 122.
            const int x = c.from + i * c.spacingTenths / 10;
            EXPECT_EQ(canvas.At(x, c.row), c.enabled ? Px(0) : Px(0x7777)) << c.enabled << " tick " << i;
            if (c.enabled) {
                EXPECT_EQ(canvas.At(x - 1, c.row), Px(0xFFFF)) << "tick " << i << ": white before";
                EXPECT_EQ(canvas.At(x + 1, c.row), Px(0x9999)) << "tick " << i << ": grey after";
            }
            // Four pixels on is clear of the tick and its grey shadow but well before the next
            // tick, so the backdrop must show.
            EXPECT_EQ(canvas.At(x + 4, c.row), kRed) << c.enabled << ": nothing between ticks " << i;
        }
    }
    // Without the graduation flag nothing is drawn below the track.
    Canvas canvas(140, 50);
    // The same ruler as above except for the fifth field, which is 0 here.
    VI_RangeRecord range { 0, 100, 10, 50, 0, { 0 } };
    VIObj o;
    o.SetBounds(Rect(10, 10, 40, 130));
    o.Record().drawingClass = kClassRuler;
    o.Record().flags = kVIEnabled | kVIActive;
    o.Record().foreColor = -1;
    o.Record().backColor = -2;
    o.Record().range = &range;
    o.Record().numericValue = 50;
    look.DrawObject(o, false, false);
    EXPECT_EQ(canvas.At(18, 30), kRed);
}

// The look leaves scroll bars alone, so after the call the backdrop must be intact.
TEST_F(PlatinumLook, AScrollBarDrawsNothing)
{
    VI_Handler_Platinum look;
    Canvas canvas(60, 60);
    VIObj o;
    o.SetBounds(Rect(5, 5, 55, 20));
    o.Record().drawingClass = kClassScrollBar;
    o.Record().flags = kVIEnabled;
    look.DrawScrollBar(o);
    // Column 12 runs down the middle of the bar, which spans 5 to 20 across, and is read every 7
    // rows from its top to near its bottom.
    for (int y = 5; y < 55; y += 7)
        EXPECT_EQ(canvas.At(12, y), kRed) << y;
}

} // namespace
