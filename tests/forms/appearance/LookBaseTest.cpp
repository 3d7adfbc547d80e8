// The look handler base: colour codes and blends, the printing white, button-grid
// geometry, the dispatch by drawing class, what DrawObject puts back, text in a box
// with its ellipsis, indicator geometry, numeric fields and the system colours.
#include "tests/forms/appearance/AppearanceFixture.h"
#include "tests/support/RecordingPort.h"
#include "tests/forms/fixtures/ScriptedMouse.h"

#include "host/SystemColors.h"

#include <set>
#include <string>
#include <vector>

using namespace appearance;
using namespace formtest;

namespace {

// Uses the base handler itself for look 3, not a derived look, so the drawings tested are the
// base's own.
class LookBase : public AppearanceFixture {
protected:
    VI_Handler look { 3 };
};

// Finds the expected colour through the registered handler's GetColor, a different route from the
// ResolveColor and GetColors calls it is compared with. GetColor answers in COLORREF order, with
// red in the low byte, hence the conversion.
RGBColor Framework(int32_t look, int32_t code)
{
    return ColorRefToRGB(gdi::COLORREF(GetLookHandler(look)->GetColor(code)));
}

TEST_F(LookBase, ColourCodesResolveToWidenedRGBLookColoursAndBlends)
{
    // ResolveColor writes through its pointer or leaves it alone, and only a value known
    // beforehand tells the two apart.
    const RGBColor sentinel { 1, 2, 3 };
    RGBColor c = sentinel;
    // A code of zero or more reads as red, green, blue from the high byte down. 0x80 is 128, and
    // 128 * 257 = 32896 = 0x8080, so 0xFF reaches the full 0xFFFF.
    look.ResolveColor(0x00FF8000, &c);
    EXPECT_TRUE(SameColor(c, RGBColor { 0xFFFF, 0x8080, 0x0000 })) << "8-bit parts times 257";
    look.ResolveColor(0x00010203, &c);
    EXPECT_TRUE(SameColor(c, RGBColor { 257, 514, 771 }));
    for (int32_t code = -6; code <= -1; ++code) {
        c = sentinel;
        look.ResolveColor(code, &c);
        EXPECT_TRUE(SameColor(c, sentinel)) << "standard code " << code << " leaves the caller's colour";
    }
    // Indexed by code + 15: code -15 takes 65 and code -7 takes 30.
    const int32_t frameworkCodes[9] = { 65, 59, 62, 61, 60, 32, 34, 28, 30 };
    for (int32_t code = -15; code <= -7; ++code) {
        look.ResolveColor(code, &c);
        EXPECT_TRUE(SameColor(c, Framework(3, frameworkCodes[code + 15]))) << code;
    }
    // The share of the highlight colour out of 255, indexed by code + 52; the button face gets the
    // rest. Code -52 takes 45, -51 takes 130 and -50 takes 75.
    const int32_t weights[3] = { 45, 130, 75 };
    const SystemColors& sys = TheSystemColors();
    for (int32_t code = -52; code <= -50; ++code) {
        look.ResolveColor(code, &c);
        const int32_t w = weights[code + 52];
        auto part = [&](uint16_t a, uint16_t b) {
            // The weighted sum is cut to a whole 8-bit value before it is widened; widening first
            // would give other low bits. A highlight part of 255 over a face part of 0 at weight
            // 45 gives 45, then 45 * 257 = 11565.
            return uint16_t(uint32_t((a >> 8) * w / 255.0 + (b >> 8) * (255 - w) / 255.0) * 257);
        };
        const RGBColor expected { part(sys.highlight.red, sys.buttonFace.red),
            part(sys.highlight.green, sys.buttonFace.green), part(sys.highlight.blue, sys.buttonFace.blue) };
        EXPECT_TRUE(SameColor(c, expected)) << code;
    }
    EXPECT_FALSE(SameColor(sys.highlight, sys.buttonFace)) << "the blends are told apart only on distinct colours";
}

TEST_F(LookBase, TheStandardBackgroundIsWhiteOnlyOnAPrintingPort)
{
    const RGBColor sentinel { 1, 2, 3 };
    RGBColor c = sentinel;
    look.ResolveColor(-2, &c);
    EXPECT_TRUE(SameColor(c, sentinel));
    SetPrinting(true);
    // The same handler is asked before and after the switch, so the printing state has to be
    // looked up at the call and not kept from construction.
    look.ResolveColor(-2, &c);
    EXPECT_TRUE(SameColor(c, RGBColor { 0xFFFF, 0xFFFF, 0xFFFF }));
    c = sentinel;
    look.ResolveColor(-1, &c);
    EXPECT_TRUE(SameColor(c, sentinel)) << "only the background turns white";
}

TEST_F(LookBase, StandardColoursOfAnObjectByClassAndKind)
{
    struct Case {
        int16_t drawingClass;
        uint8_t kind, flags;
        int32_t fore, back;
    };
    // The last two columns are framework colour codes. For the bordered class, background 27
    // replaces 17 in two ways: kinds 6, 23 and 25 have it without any flag, while kind 0 and no
    // kind need kVIActive. Kind 1 keeps 17 even when active.
    const Case cases[] = {
        { kClassEmpty, 0, 0, 26, 17 },
        { kClassPushButton, 2, 0, 26, 17 },
        { kClassRadio, 3, 0, 25, 17 },
        { kClassBordered, 0, 0, 25, 17 },
        { kClassBordered, 0, kVIActive, 25, 27 },
        { kClassBordered, kKindNone, kVIActive, 25, 27 },
        { kClassBordered, 1, kVIActive, 25, 17 },
        { kClassBordered, 6, 0, 25, 27 },
        { kClassBordered, 23, 0, 25, 27 },
        { kClassBordered, 25, 0, 25, 27 },
        { kClassBordered, 12, 0, 25, 17 },
    };
    for (const Case& k : cases) {
        VIObj o;
        o.Record().drawingClass = k.drawingClass;
        o.Record().kind = k.kind;
        o.Record().flags = k.flags;
        // Only the standard codes -1 and -2 let class and kind choose the colours; explicit ones,
        // as in the object after this loop, are used as they are.
        o.Record().foreColor = -1;
        o.Record().backColor = -2;
        RGBColor f {}, b {};
        look.GetColors(o, &f, &b);
        EXPECT_TRUE(SameColor(f, Framework(3, k.fore))) << k.drawingClass << "/" << int(k.kind);
        EXPECT_TRUE(SameColor(b, Framework(3, k.back))) << k.drawingClass << "/" << int(k.kind);
    }
    VIObj o;
    // Colour fields of a record run red, green, blue from the high byte, so 0x0000FF is blue here;
    // the same number handed to BlendColors is red.
    o.Record().foreColor = 0x0000FF;
    o.Record().backColor = 0xFF0000;
    RGBColor f {}, b {};
    look.GetColors(o, &f, &b);
    EXPECT_TRUE(SameColor(f, RGBColor { 0, 0, 0xFFFF }));
    EXPECT_TRUE(SameColor(b, RGBColor { 0xFFFF, 0, 0 }));
}

TEST_F(LookBase, BlendsWeighEachComponentAndKeepNoColourUnchanged)
{
    // The weight belongs to the first colour: 255 gives it whole and 0 gives the second whole.
    EXPECT_EQ(VI_Handler::BlendColors(0x0000FF, 0xFF0000, 255), 0x0000FFu);
    EXPECT_EQ(VI_Handler::BlendColors(0x0000FF, 0xFF0000, 0), 0xFF0000u);
    // 255*75/255 = 75 on red, 255*180/255 = 180 on blue.
    EXPECT_EQ(VI_Handler::BlendColors(0x0000FF, 0xFF0000, 75), (180u << 16) | 75u);
    // All bits set in the first argument means no colour. It comes back as it is, whatever the
    // second colour and the weight.
    EXPECT_EQ(VI_Handler::BlendColors(0xFFFFFFFF, 0x123456, 100), 0xFFFFFFFFu);
    RecordingPort rec(10, 10);
    rec.MakeCurrent();
    // The three parts test the average of fore and back: (0 + 65535) / 2 is cut to 32767, (100 +
    // 201) / 2 to 150, and 65535 + 65535 does not fit 16 bits, so the sum has to be made in a
    // wider type.
    TbForeColorSet(RGBColor { 0, 100, 65535 });
    TbBackColorSet(RGBColor { 65535, 201, 65535 });
    VI_Handler::SetMiddleForeColor();
    RGBColor m;
    TbForeColorGet(&m);
    EXPECT_TRUE(SameColor(m, RGBColor { 32767, 150, 65535 }));
}

TEST_F(LookBase, GridCellsAreLaidOutRowByRowAndABadGridIsNoGrid)
{
    // The box is 60 high and 100 wide. With 3 columns the edges fall at 100/3 = 33, 200/3 = 66 and
    // 100, so the last column is one pixel wider than the others.
    const TbRect b { 0, 0, 60, 100 };
    TbRect cell;
    // Cells count from 1, so with 3 columns and 2 rows both 0 and 7 lie outside the grid.
    EXPECT_FALSE(look.GetGridCellRect(b, 0, 3, 2, &cell));
    EXPECT_FALSE(look.GetGridCellRect(b, 7, 3, 2, &cell));
    struct Case {
        int32_t n;
        TbRect rect;
    };
    // Cell 5 is the second of the second row: rows are 60 / 2 = 30 high, so it spans 30 to 60 down
    // and 33 to 66 across.
    for (const Case& c : { Case { 1, { 0, 0, 30, 33 } }, Case { 2, { 0, 33, 30, 66 } }, Case { 3, { 0, 66, 30, 100 } },
             Case { 5, { 30, 33, 60, 66 } }, Case { 6, { 30, 66, 60, 100 } } }) {
        ASSERT_TRUE(look.GetGridCellRect(b, c.n, 3, 2, &cell)) << c.n;
        EXPECT_TRUE(TbRectEqual(cell, c.rect)) << c.n << ": " << cell.top << "," << cell.left << "," << cell.bottom
                                               << "," << cell.right;
        // The middle of each cell hits it.
        EXPECT_EQ(look.HitTestGrid(b, 3, 2, -1, TbPoint { int16_t((cell.top + cell.bottom) / 2),
                                                          int16_t((cell.left + cell.right) / 2) }),
            c.n);
    }
    // TbPoint takes the vertical part first: 70 is below the box, whose bottom is 60.
    EXPECT_EQ(look.HitTestGrid(b, 3, 2, 4, TbPoint { 70, 10 }), 4) << "outside: the default";
    // Dividing 99 by a fixed cell width of 33 would give a fourth column. The hit test has to
    // agree with the cell rectangles, where the last column runs to 100.
    EXPECT_EQ(look.HitTestGrid(b, 3, 2, 4, TbPoint { 59, 99 }), 6) << "the last pixel is the last cell";
    // Columns or rows below 1, or more than the pixels, make no grid and divide nothing.
    for (auto [cols, rows] : { std::pair { 0, 2 }, std::pair { 3, 0 }, std::pair { -4, 2 }, std::pair { 101, 1 },
             std::pair { 1, 61 }, std::pair { 30000, 30000 } }) {
        EXPECT_FALSE(look.GetGridCellRect(b, 1, cols, rows, &cell)) << cols << "x" << rows;
        EXPECT_EQ(look.HitTestGrid(b, cols, rows, 9, TbPoint { 10, 10 }), 9) << cols << "x" << rows;
    }
    // A title that is not a number gives 0 columns and rows: still no grid.
    VIObj o;
    o.SetTitle(PStr("abc"));
    double cols = 0, rows = 0;
    o.GetRangeFromTitle(&cols, &rows);
    EXPECT_FALSE(look.GetGridCellRect(b, 1, int32_t(cols), int32_t(rows), &cell));
    RecordingPort rec(120, 80);
    rec.MakeCurrent();
    look.DrawGridCell(b, 1, int32_t(cols), int32_t(rows), true);
    EXPECT_TRUE(rec.Calls().empty()) << "nothing drawn for no grid";
}

TEST_F(LookBase, AGridCellIsDrawnRaisedOrPressed)
{
    RecordingPort rec(120, 80);
    rec.MakeCurrent();
    // Paints the port white first, so that the check on another cell at the end has a known colour
    // to find.
    TbRectErase(TbRect { 0, 0, 80, 120 });
    const TbRect b { 0, 0, 60, 100 };
    look.DrawGridCell(b, 5, 3, 2, false);
    // Cell 5 is 30,33 - 60,66.
    EXPECT_EQ(rec.Pixel(33, 40), 0xFFFFFFu) << "released: left edge white";
    EXPECT_EQ(rec.Pixel(65, 40), 0x000000u) << "right edge black";
    EXPECT_EQ(rec.Pixel(50, 59), 0x000000u) << "bottom edge black";
    EXPECT_EQ(rec.Pixel(64, 40), 0x404040u) << "the dark inner line along the right";
    // Drawn over the released cell without an erase in between, so the pressed drawing has to
    // cover the edge pixels the released one left.
    look.DrawGridCell(b, 5, 3, 2, true);
    EXPECT_EQ(rec.Pixel(33, 40), 0x000000u) << "pressed: left edge black";
    EXPECT_EQ(rec.Pixel(34, 40), 0x404040u) << "the dark inner line along the left";
    EXPECT_EQ(rec.Pixel(65, 40), 0xFFFFFFu) << "right edge white";
    EXPECT_EQ(rec.Pixel(10, 10), 0xFFFFFFu) << "another cell is untouched";
}

TEST_F(LookBase, EachDrawingClassReachesItsOperationAndOthersDrawNothing)
{
    RecordingPort rec(200, 100);
    rec.MakeCurrent();
    const TbRect r { 10, 10, 40, 110 };
    // The base's own drawings (Boolean, combo box, tab control, bevel, scroll bar) are
    // tested on pixels; every other class inverts exactly the bounds.
    const std::set<int16_t> own { kClassBoolean, kClassComboBox, kClassTabControl, kClassBevel, kClassScrollBar };
    // Runs two past the last class, 20, to show that the dispatch does nothing with numbers beyond
    // its table.
    for (int16_t c = 0; c <= 22; ++c) {
        VIObj o;
        o.SetBounds(r);
        o.Record().drawingClass = c;
        o.Record().flags = kVIEnabled;
        rec.Clear();
        look.Draw(o);
        if (c > 20) {
            EXPECT_TRUE(rec.Calls().empty()) << "class " << c << " draws nothing";
            continue;
        }
        if (own.count(c)) {
            // A new object has no tab block in parameters, so the tab control has nothing to lay
            // out and must cope with the null pointer.
            if (c == kClassScrollBar || c == kClassTabControl) {
                EXPECT_TRUE(rec.Calls().empty()) << "class " << c << " (no tab block) draws nothing";
            }
            continue;
        }
        ASSERT_EQ(rec.Calls().size(), 1u) << "class " << c;
        EXPECT_EQ(rec.Calls()[0].what, "rect");
        EXPECT_EQ(rec.Calls()[0].verb, kTbVerbInvert);
        EXPECT_TRUE(TbRectEqual(rec.Calls()[0].rect, r));
    }
}

TEST_F(LookBase, TheBevelTypeChoosesThePlainFrameTheLooksFaceOrThePicture)
{
    // Records which of the bevel's two drawings the look is asked for, and the state.
    struct BevelLog : VI_Handler {
        // Both overrides only write to the log, so an empty log means that the picture path, or
        // nothing, was taken.
        BevelLog() : VI_Handler(3) { }
        void DrawBevelFrame(VIObj&) override { log.push_back("frame"); }
        void DrawBevelFace(VIObj&, const TbRect&, int32_t hilite, bool, int16_t type, int16_t) override
        {
            log.push_back("face " + std::to_string(type) + "/" + std::to_string(hilite));
        }
        std::vector<std::string> log;
    };
    RecordingPort rec(200, 100);
    rec.MakeCurrent();
    struct Case {
        const char* parameters;
        uint8_t kind;
        int32_t value, hilite;
        const char* drawn; // empty: neither
    };
    // The seventh field of the parameter text is the bevel type: ";;;0;1;0;7;10;10;0;0;" has type
    // 7. Type 1, or a text that does not parse, gives the plain frame; 0, 7, 9 and 2011 give the
    // face; 4 and 1966 give neither. The number after the slash is the hilite the face is handed,
    // which for a radio bevel that is on drops from 3 to 0.
    const Case cases[] = {
        { "OK", 18, 0, 0, "frame" }, // not a whole parameter text
        { ";;;0;1;0;1;10;10;0;0;", 18, 0, 0, "frame" },
        { ";;;0;1;0;0;10;10;0;0;", 18, 0, 1, "face 0/1" },
        { ";;;0;1;0;7;10;10;0;0;", 19, 1, 3, "face 7/3" },
        { ";;;0;1;0;2011;10;10;0;0;", 18, 0, 0, "face 2011/0" },
        { ";;;0;1;0;9;10;10;0;0;", 20, 1, 3, "face 9/0" }, // a radio that is on: not activated
        { ";;;0;1;0;9;10;10;0;0;", 20, 0, 3, "face 9/3" },
        { ";;;0;1;0;4;10;10;0;0;", 18, 0, 0, "" },
        { ";;;0;1;0;1966;10;10;0;0;", 18, 0, 0, "" },
    };
    for (const Case& c : cases) {
        // A new log for each row, as only its first entry is compared.
        BevelLog l;
        VIObj o;
        o.SetBounds(TbRect { 10, 10, 40, 110 });
        o.Record().drawingClass = kClassBevel;
        o.Record().flags = kVIEnabled | kVIActive;
        o.Record().kind = c.kind;
        o.Record().value = c.value;
        o.hilite = c.hilite;
        o.SetTitle(PStr(c.parameters));
        l.DrawBevelButton(o);
        const std::string drawn = l.log.empty() ? "" : l.log[0];
        EXPECT_EQ(drawn, c.drawn) << c.parameters << " kind " << int(c.kind);
        EXPECT_LE(l.log.size(), 1u) << c.parameters;
        // The radio row hands the face a 0 while the object says 3, so this catches a handler that
        // stored the lowered state in the object for the drawing and left it there.
        EXPECT_EQ(o.hilite, c.hilite) << "the object's state is put back";
    }
}

TEST_F(LookBase, APressedPictureBevelMovesItsTitleByTheTextOffset)
{
    RecordingPort rec(200, 100);
    rec.MakeCurrent();
    // Where the title is written for a bevel type and hilite state.
    auto titleAt = [&](const char* parameters, int32_t hilite) {
        VIObj o;
        o.SetBounds(TbRect { 10, 10, 50, 110 });
        o.Record().drawingClass = kClassBevel;
        o.Record().flags = kVIEnabled | kVIActive;
        o.Record().kind = 18;
        o.hilite = hilite;
        o.SetTitle(PStr(parameters));
        rec.Clear();
        look.DrawBevelButton(o);
        for (const DrawCall& c : rec.Calls())
            if (c.what == "text")
                return c.penAt;
        // An ASSERT macro returns without a value and cannot be used in a lambda that returns a
        // point, so the failure is added by hand and a dummy point follows.
        ADD_FAILURE() << parameters << ": no title";
        return TbPoint { 0, 0 };
    };
    // The seventh field is the type, 4, and the tenth the text offset, 3, so a pressed title moves
    // 3 pixels right and 3 down from its place at rest.
    const char* picture = "Go;;;0;1;0;4;10;10;3;0;";
    const TbPoint rest = titleAt(picture, kHiliteNormal);
    struct Case {
        const char* parameters;
        int32_t hilite;
        int16_t moved;
    };
    // The last row keeps the offset of 3 but has type 0 and stays put: the move belongs to the
    // picture types, not to every pressed bevel.
    for (const Case& c : { Case { picture, kHilitePressed, 3 }, Case { picture, kHiliteActivated, 3 },
             Case { picture, kHiliteOutside, 0 }, Case { "Go;;;0;1;0;0;10;10;3;0;", kHilitePressed, 0 } }) {
        const TbPoint at = titleAt(c.parameters, c.hilite);
        EXPECT_EQ(at.h - rest.h, c.moved) << c.parameters << " hilite " << c.hilite;
        EXPECT_EQ(at.v - rest.v, c.moved) << c.parameters << " hilite " << c.hilite;
    }
}

TEST_F(LookBase, ABooleanWithoutTwoLabelsIsDrawnAsACheckBox)
{
    RecordingPort rec(300, 100);
    rec.MakeCurrent();
    VIObj o;
    o.SetBounds(TbRect { 10, 10, 40, 290 });
    o.Record().drawingClass = kClassBoolean;
    o.SetTitle(PStr("Alone"));
    o.Record().value = 1;
    // The handler changes the object's class, title, value and rectangle for the length of each
    // call and then restores them. Only an override that copies them during the call can see what
    // each part was drawn with.
    struct Spy : VI_Handler {
        Spy() : VI_Handler(3) { }
        void DrawRadioOrCheck(VIObj& x) override
        {
            classes.push_back(x.Record().drawingClass);
            titles.push_back(P(x.Record().title));
            values.push_back(x.Record().value);
            rects.push_back(x.Record().rect);
        }
        std::vector<int16_t> classes;
        std::vector<std::string> titles;
        std::vector<int32_t> values;
        std::vector<TbRect> rects;
    } spy;
    // SplitTitle answers false for "Alone", as it has no semicolon, and the Boolean drawing then
    // falls back to a single check box.
    spy.Draw(o);
    ASSERT_EQ(spy.classes.size(), 1u);
    EXPECT_EQ(spy.classes[0], kClassCheckBox);
    EXPECT_EQ(o.Record().drawingClass, kClassBoolean) << "the class is put back";

    // Only classes and titles are emptied. values and rects still hold the fallback's entry at
    // index 0, so the two radio buttons are at 1 and 2 below.
    spy.classes.clear();
    spy.titles.clear();
    o.SetTitle(PStr("Oui;Non"));
    spy.Draw(o);
    ASSERT_EQ(spy.classes.size(), 2u);
    EXPECT_EQ(spy.classes, (std::vector<int16_t> { kClassRadio, kClassRadio }));
    EXPECT_EQ(spy.titles, (std::vector<std::string> { "Oui", "Non" }));
    EXPECT_EQ(spy.values, (std::vector<int32_t> { 1, 1, 0 })) << "the fallback, then on and off";
    const TbRect first = spy.rects[1], second = spy.rects[2];
    EXPECT_EQ(first.left, 10);
    // Each radio button is as wide as its label plus 40, and does not share out the 280 pixels of
    // the object.
    EXPECT_EQ(first.right - first.left, TbTextMeasurePascal(PStr("Oui")) + 40);
    EXPECT_EQ(second.left, first.right) << "the second starts where the first ends";
    // The object runs from 10 to 40, whose middle is (10 + 40) / 2 = 25.
    EXPECT_EQ((first.top + first.bottom) / 2, 25) << "centred on the object";
    EXPECT_GE(first.bottom - first.top, 12);
    EXPECT_EQ(P(o.Record().title), "Oui;Non") << "the title is put back";
    EXPECT_EQ(o.Record().value, 1);
    EXPECT_TRUE(TbRectEqual(o.Record().rect, TbRect { 10, 10, 40, 290 }));
}

TEST_F(LookBase, DrawObjectPutsBackPenTextModeFontAndColours)
{
    RecordingPort rec(200, 100);
    rec.MakeCurrent();
    // The pen, text and colour values here are unlike those given to the object further down, so
    // settings left over from the drawing would not pass for the caller's own.
    TbPenSetSize(3, 2);
    TbPenSetMode(kTbPatXor);
    TbPenSetLocation(7, 9);
    TbTextSetMode(kTbSrcCopy);
    TbTextSetFont(4);
    TbTextSetSize(18);
    TbTextSetStyle(1);
    const RGBColor fore { 100, 200, 300 }, back { 400, 500, 600 };
    TbForeColorSet(fore);
    TbBackColorSet(back);
    // Kept to check that the drawing leaves the same port current as well as its settings.
    TbPort* port = TbPortCurrent();
    VIObj o;
    o.SetBounds(TbRect { 10, 10, 40, 150 });
    o.Record().drawingClass = kClassComboBox;
    o.Record().kind = 25;
    o.Record().flags = kVIEnabled;
    o.SetTitle(PStr("Some title"));
    o.Record().foreColor = 0x00FF0000;
    o.Record().backColor = 0x0000FF00;
    // Font, size and style 3, 9 and 2 differ from the port's 4, 18 and 1 in each part, so drawing
    // the title has to change all three before they are put back.
    o.SetFont(3, 9, 2);
    look.DrawObject(o, false, false);
    EXPECT_EQ(port->penSize.h, 3);
    EXPECT_EQ(port->penSize.v, 2);
    EXPECT_EQ(port->penMode, kTbPatXor);
    EXPECT_EQ(port->penLocation.h, 7);
    EXPECT_EQ(port->penLocation.v, 9);
    EXPECT_EQ(port->textMode, kTbSrcCopy);
    EXPECT_EQ(port->textFont, 4);
    EXPECT_EQ(port->textSize, 18);
    EXPECT_EQ(port->textFace, 1);
    EXPECT_TRUE(SameColor(port->foreColor, fore));
    EXPECT_TRUE(SameColor(port->backColor, back));
    EXPECT_EQ(TbPortCurrent(), port);
    // A drawing that returned early would also leave the port unchanged, so the checks above count
    // only once a title is known to have been drawn.
    bool sawFont = false;
    for (const DrawCall& c : rec.Calls())
        sawFont |= c.what == "text";
    EXPECT_TRUE(sawFont) << "the title was drawn";
    // ApplyColors leaves the object's colours for the caller.
    o.ApplyColors(&look);
    EXPECT_TRUE(SameColor(port->foreColor, RGBColor { 0xFFFF, 0, 0 }));
    EXPECT_TRUE(SameColor(port->backColor, RGBColor { 0, 0xFFFF, 0 }));
}

TEST_F(LookBase, ForcedOffscreenDrawingLandsInThePort)
{
    RecordingPort rec(100, 60);
    rec.MakeCurrent();
    // White ground turns the inversion of the bounds into black pixels, which the checks below can
    // read.
    TbRectErase(TbRect { 0, 0, 60, 100 });
    VIObj o;
    o.SetBounds(TbRect { 10, 10, 30, 50 });
    o.Record().drawingClass = kClassRectangle;
    // The last argument forces the offscreen way. The class has no drawing of its own in the base,
    // so it inverts its bounds from 10,10 to 50,30 across and down.
    look.DrawObject(o, false, true);
    EXPECT_EQ(rec.Pixel(20, 20), 0x000000u) << "the inverted bounds were copied back";
    EXPECT_EQ(rec.Pixel(5, 5), 0xFFFFFFu);
    EXPECT_EQ(rec.Count("bits"), 1u) << "one copy back into the port";
}

TEST_F(LookBase, TextTooWideIsShortenedAndEndsWithTheEllipsis)
{
    RecordingPort rec(300, 60);
    rec.MakeCurrent();
    const std::string text = "A rather long title for a narrow box";
    const TbRect box { 10, 10, 30, 70 };
    // The text is given as bytes with a length, not as a Pascal string, so no length byte comes
    // first.
    look.DrawTextInBox(reinterpret_cast<const uint8_t*>(text.data()), int16_t(text.size()), box, 0, 0, true);
    // The shortened text and the ellipsis are drawn as two calls, in that order. The ellipsis is
    // the single byte 0xC9, its code in Mac Roman.
    ASSERT_EQ(rec.Count("text"), 2u);
    const std::string shown = rec.Calls()[0].text, tail = rec.Calls()[1].text;
    EXPECT_EQ(tail, std::string(1, char(0xC9)));
    ASSERT_LT(shown.size(), text.size());
    EXPECT_EQ(text.compare(0, shown.size(), shown), 0) << "a prefix of the text";
    const int16_t ell = TbTextMeasureBytes("\xC9", 0, 1);
    // The box is 70 - 10 = 60 wide. The two checks together pin the cut to the longest prefix that
    // still leaves room for the ellipsis.
    EXPECT_LE(TbTextMeasureBytes(shown.data(), 0, int16_t(shown.size())) + ell, 60);
    EXPECT_GT(TbTextMeasureBytes(text.data(), 0, int16_t(shown.size() + 1)) + ell, 60)
        << "one more character would not fit";

    // Without the ellipsis, or when it fits, the text is drawn whole; alignment places it.
    rec.Clear();
    // Alignment 9 puts the text at the right edge and 11 in the middle, both at the top of the
    // box; the 0 used before starts at the left.
    look.DrawTextInBox(reinterpret_cast<const uint8_t*>("Hi"), 2, box, 9, 0, true);
    ASSERT_EQ(rec.Count("text"), 1u);
    EXPECT_EQ(rec.Calls()[0].penAt.h, box.right - TbTextMeasureBytes("Hi", 0, 2)) << "right aligned";
    rec.Clear();
    look.DrawTextInBox(reinterpret_cast<const uint8_t*>("Hi"), 2, box, 11, 0, true);
    EXPECT_EQ(rec.Calls()[0].penAt.h, box.left + (60 - TbTextMeasureBytes("Hi", 0, 2)) / 2) << "centred";
    TbFontInfo fi;
    TbFontGetMetrics(&fi);
    // The pen stands on the baseline, so the first line lies one leading and one ascent below the
    // top of the box.
    EXPECT_EQ(rec.Calls()[0].penAt.v, box.top + fi.ascent + fi.leading) << "top";
    // The clip is put back.
    TbScopedRegion clip;
    TbClipGetRegion(clip);
    // The text is clipped to the box while it is drawn; a clip left at the box would cut off
    // whatever the caller draws next.
    EXPECT_FALSE(TbRectEqual(clip->bounds, box));
}

TEST_F(LookBase, IndicatorGeometryWithAnEmptyRangeAndAValueOutside)
{
    struct Case {
        double minimum, maximum, value;
        int32_t position;
    };
    // 110 wide, margin 10: a track of 100 pixels starting at 5.
    for (const Case& c : { Case { 0, 100, 50, 55 }, Case { 0, 100, 250, 105 }, Case { 0, 100, -30, 5 },
             Case { 10, 10, 10, 5 }, Case { 20, 10, 15, 5 } }) {
        // The third number is the step between ticks. The object keeps only a pointer to this
        // record, so the record has to outlive every use of the object.
        VI_RangeRecord range { c.minimum, c.maximum, 10, 0, 0x10, { 0 } };
        VIObj o;
        o.SetBounds(TbRect { 0, 0, 20, 110 });
        o.Record().range = &range;
        o.Record().flags = kVIActive;
        o.Record().numericValue = c.value;
        VI_ThermoRulerInfo info;
        info.Compute(o, 10);
        EXPECT_FALSE(info.vertical);
        EXPECT_EQ(info.length, 100);
        EXPECT_EQ(info.position, c.position) << c.minimum << ".." << c.maximum << " at " << c.value;
        RecordingPort rec(120, 30);
        rec.MakeCurrent();
        look.DrawRulerTicks(o, info, 0, true, false);
        // From 0 to 100 in steps of 10 there are 100 / 10 + 1 = 11 ticks. An empty or reversed
        // range must be turned away before any stepping starts.
        if (c.maximum <= c.minimum)
            EXPECT_TRUE(rec.Calls().empty()) << "no ticks over an empty range";
        else
            EXPECT_EQ(rec.Count("line"), 11u) << "a tick per step of 10, both ends";
    }
    // Without the value shown, the middle of the range.
    VIObj o;
    // Now 110 high and 20 wide, so the indicator runs vertically. This object has no range record
    // and takes its range from the title: (0 + 100) / 2 = 50.
    o.SetBounds(TbRect { 0, 0, 110, 20 });
    o.SetTitle(PStr("0;100"));
    VI_ThermoRulerInfo info;
    info.Compute(o, 10);
    EXPECT_TRUE(info.vertical);
    EXPECT_EQ(info.value, 50);
}

TEST_F(LookBase, NumericFieldsCountEveryDigitAndSaturate)
{
    struct Case {
        const char* text;
        int16_t v16;
        int32_t v32;
    };
    // Characters that are not digits are skipped, so "1a2" reads as 12. A minus sign anywhere
    // flips the sign, so "--5" is 5 and "7-" is -7. The row of nines is too long even for 64 bits,
    // so the limit has to be applied while the digits are added up and not at the end. The lowest
    // 32-bit value is written as a subtraction because 2147483648 does not fit an int.
    for (const Case& c : { Case { "12", 12, 12 }, Case { "1a2", 12, 12 }, Case { "-5", -5, -5 }, Case { "--5", 5, 5 },
             Case { "7-", -7, -7 }, Case { "", 0, 0 }, Case { "40000", 32767, 40000 },
             Case { "-40000", -32768, -40000 },
             Case { "99999999999999999999999999", 32767, 2147483647 },
             Case { "-99999999999999999999999999", -32768, -2147483647 - 1 } }) {
        const auto* t = reinterpret_cast<const uint8_t*>(c.text);
        const int32_t n = int32_t(std::strlen(c.text));
        // Both widths read the same text: 40000 stops at 32767 in 16 bits and passes unchanged in
        // 32.
        EXPECT_EQ(ParseField16(t, n), c.v16) << c.text;
        EXPECT_EQ(ParseField32(t, n), c.v32) << c.text;
    }
}

TEST_F(LookBase, SystemColoursAreRefreshedFromTheHostTable)
{
    // Refreshed first because the shared table is a copy, which can differ from the host's colours
    // until it is read again.
    RefreshSystemColors();
    const SystemColors& s = TheSystemColors();
    struct Case {
        const RGBColor* color;
        int32_t index;
    };
    for (const Case& c : { Case { &s.buttonFace, gdi::COLOR_BTNFACE }, Case { &s.buttonShadow, gdi::COLOR_BTNSHADOW },
             Case { &s.buttonHighlight, gdi::COLOR_BTNHIGHLIGHT }, Case { &s.buttonText, gdi::COLOR_BTNTEXT },
             Case { &s.highlight, gdi::COLOR_HIGHLIGHT }, Case { &s.highlightText, gdi::COLOR_HIGHLIGHTTEXT },
             Case { &s.darkShadow, gdi::COLOR_3DDKSHADOW } })
        EXPECT_TRUE(SameColor(*c.color, ColorRefToRGB(gdi::GetSysColor(c.index)))) << c.index;
    // Light grey is a fixed value and not one of the host's colours, so a refresh must leave it at
    // 0xAAAA.
    EXPECT_TRUE(SameColor(s.lightGrey, RGBColor { 0xAAAA, 0xAAAA, 0xAAAA }));
}

TEST_F(LookBase, TheSharedItemListsComeFromTheShippedList)
{
    VIObj o;
    o.Record().drawingClass = kClassBordered;
    // Starts at 1 so that the 0 after InitObject is known to have been written by it.
    o.Record().leftToCaller = 1;
    look.InitObject(o);
    EXPECT_EQ(o.Record().leftToCaller, 0);
    // For this class parameters holds a handle to an item list: a 16-bit count in the machine's
    // byte order, then the items as Pascal strings. The first item therefore starts 2 bytes in.
    Handle h = static_cast<Handle>(o.Record().parameters);
    ASSERT_NE(h, nullptr);
    int16_t count = 0;
    std::memcpy(&count, *h, 2);
    EXPECT_EQ(count, 5);
    const uint8_t* first = reinterpret_cast<const uint8_t*>(*h + 2);
    EXPECT_EQ(P(first), "None") << "item 27 of 'STR#' 803";
    VIObj other;
    other.Record().drawingClass = kClassBordered;
    look.InitObject(other);
    // Both objects hold the same handle, so neither may dispose of it while the other is in use.
    EXPECT_EQ(other.Record().parameters, o.Record().parameters) << "built once";
    VIObj gauge;
    gauge.Record().drawingClass = kClassRuler;
    // Any recognisable address will do here, as InitObject must neither replace it nor read it as
    // a list.
    gauge.Record().parameters = &count;
    look.InitObject(gauge);
    EXPECT_EQ(gauge.Record().parameters, &count) << "classes above 8 keep their parameters";
}

TEST_F(LookBase, APolygonIsRecordedFromTheLinesDrawn)
{
    RecordingPort rec(50, 50);
    rec.MakeCurrent();
    // From here to the end call, lines are collected and not drawn. The pen has to be placed
    // first, because its position becomes the first corner.
    TbPolygonRecordBegin();
    TbPenSetLocation(5, 5);
    TbLineDrawToPoint(20, 5);
    TbLineDrawToPoint(12, 18);
    TbLineDrawToPoint(5, 5);
    TbPolygon p = TbPolygonRecordEnd();
    EXPECT_TRUE(rec.Calls().empty()) << "recording draws nothing";
    // The start and the ends of three lines make four points, the last equal to the first. The
    // bounds run from 5 to 20 across and from 5 to 18 down, written top, left, bottom, right.
    ASSERT_EQ(p.points.size(), 4u);
    EXPECT_TRUE(TbRectEqual(p.bounds, TbRect { 5, 5, 18, 20 }));
    TbPenState saved;
    TbPenStateGet(&saved);
    TbPenSetSize(4, 4);
    TbPenSetMode(kTbPatOr);
    // The thick pen and the Or mode set after the save must both be gone: a fresh port has a pen
    // of size 1 in copy mode, and that is what was saved.
    TbPenStateSet(saved);
    EXPECT_EQ(TbPortCurrent()->penSize.h, 1);
    EXPECT_EQ(TbPortCurrent()->penMode, kTbPatCopy);
    TbPolygonPaint(p);
    EXPECT_EQ(rec.Pixel(12, 9), 0x000000u) << "the recorded triangle paints";
}

} // namespace

namespace {

// The tracking loop over a scripted mouse: the tracker hears the press, the way in and
// out and the release, and the answer is "released inside and counted".
struct SpyTracker : VI_Tracker {
    // The log belongs to the look and the tracker only points at it, so the entries can still be
    // read after the tracker is gone.
    explicit SpyTracker(std::vector<std::string>* log) : log_(log) { }
    void MouseDown(TbPoint p) override { Log("down", p); }
    void Enter(TbPoint p) override { Log("enter", p); }
    void MoveInside(TbPoint p) override { Log("move", p); }
    void Exit(TbPoint p) override { Log("exit", p); }
    void MouseUp(TbPoint p) override
    {
        Log("up", p);
        // partA is how the tracker reports its result: 1 for a release inside makes TrackObject
        // answer true, 0 makes it false. object is not set by this constructor, so it has to be
        // filled in before the release arrives.
        object->partA = TbPointInRect(p, object->Record().rect) ? 1 : 0;
    }
    void Log(const char* what, TbPoint p)
    {
        // Writes the horizontal part first, the reverse of TbPoint's own order, so the entries
        // read like the steps of the mouse script.
        log_->push_back(std::string(what) + " " + std::to_string(p.h) + "," + std::to_string(p.v));
    }
    std::vector<std::string>* log_;
};

struct TrackingLook : VI_Handler {
    TrackingLook() : VI_Handler(3) { }
    // Makes a new tracker for a push button; null for another class tells TrackObject that there
    // is nothing to follow.
    VI_Tracker* CreateTracker(VIObj& o) override
    {
        return o.Record().drawingClass == kClassPushButton ? new SpyTracker(&log) : nullptr;
    }
    std::vector<std::string> log;
};

TEST_F(LookBase, TheTrackingLoopFollowsTheMouseInAndOutUntilTheRelease)
{
    RecordingPort rec(200, 100);
    rec.MakeCurrent();
    TrackingLook tracking;
    VIObj o;
    o.SetBounds(TbRect { 10, 10, 30, 90 });
    o.Record().drawingClass = kClassPushButton;
    {
        // Each step gives the horizontal and vertical position and whether the button is down. The
        // object spans 10 to 90 across, so 150 leaves it and 40 comes back. The release at 40,15
        // is where the mouse already was, so it adds no move before the "up".
        ScriptedMouse mouse({ { 20, 20, true, 1 }, { 25, 20, true, 1 }, { 150, 20, true, 1 }, { 40, 15, true, 1 },
            { 40, 15, false, 1 } });
        EXPECT_TRUE(tracking.TrackObject(o, TbPoint { 20, 20 }));
        EXPECT_EQ(tracking.log, (std::vector<std::string> { "down 20,20", "enter 20,20", "move 25,20", "exit 150,20",
                                    "enter 40,15", "up 40,15" }));
        // Four ticks of a sixtieth of a second are 4 * 1000000000 / 60 = 66666666 nanoseconds.
        EXPECT_GE(mouse.Clock().Now(), 4 * 1000000000ll / 60) << "the clock followed the script";
    }
    tracking.log.clear();
    {
        // The press is given as 20,20, inside, but the mouse is already at 150,50 when first read,
        // so the answer must come from the release point and not from the press.
        ScriptedMouse mouse({ { 150, 50, true, 1 }, { 150, 50, false, 1 } });
        EXPECT_FALSE(tracking.TrackObject(o, TbPoint { 20, 20 })) << "released outside";
        EXPECT_EQ(tracking.log.back(), "up 150,50");
    }
    o.Record().drawingClass = kClassRuler;
    tracking.log.clear();
    EXPECT_FALSE(tracking.TrackObject(o, TbPoint { 20, 20 })) << "no tracker: false at once";
    EXPECT_TRUE(tracking.log.empty());
}

} // namespace

namespace {

TEST_F(LookBase, TheBevelFaceTakesItsColourFromTheStateAndValue)
{
    struct Case {
        int32_t hilite;
        int32_t value;
        bool printing;
        int32_t faceCode; // 0: not erased
    };
    // The value counts only in the normal state: on gives -52, off leaves the ground as it is.
    // Pressed gives -51, and the arrow, outside and activated states give -50 whatever the value.
    // Printing gives -50 even to a normal button that is off.
    const Case cases[] = { { kHilitePressed, 0, false, -51 }, { kHiliteNormal, 1, false, -52 },
        { kHiliteNormal, 0, false, 0 }, { kHiliteArrow, 0, false, -50 }, { kHiliteOutside, 1, false, -50 },
        { kHiliteActivated, 0, false, -50 }, { kHiliteNormal, 0, true, -50 } };
    for (const Case& c : cases) {
        RecordingPort rec(120, 80);
        rec.MakeCurrent();
        VIObj o;
        o.SetBounds(TbRect { 10, 10, 50, 90 });
        o.Record().value = c.value;
        o.printing = c.printing;
        look.DrawBevelFace(o, o.Record().rect, c.hilite, true, 7, 0);
        // The loop keeps the last erasing rectangle, so an earlier erase would be passed over in
        // favour of the one that stays visible.
        const DrawCall* erase = nullptr;
        for (const DrawCall& d : rec.Calls())
            if (d.what == "rect" && d.verb == kTbVerbErase)
                erase = &d;
        if (c.faceCode == 0) {
            EXPECT_EQ(erase, nullptr) << "a released button that is off is not erased";
            continue;
        }
        ASSERT_NE(erase, nullptr) << c.hilite;
        // No starting value is needed: codes -52 to -50 write the colour in full, unlike the
        // standard codes, which may leave it as it was.
        RGBColor face;
        look.ResolveColor(c.faceCode, &face);
        EXPECT_TRUE(SameColor(erase->back, face)) << "hilite " << c.hilite << " value " << c.value;
        EXPECT_TRUE(SameColor(erase->fore, VI_Handler::FrameworkColor(3, 30)));
    }
    RecordingPort rec(120, 80);
    rec.MakeCurrent();
    VIObj o;
    o.SetBounds(TbRect { 10, 10, 50, 90 });
    look.DrawBevelFace(o, o.Record().rect, kHilitePressed, true, 3, 2);
    EXPECT_TRUE(rec.Calls().empty()) << "the base draws the face of bevel type 7 only";
    look.DrawBevelFace(o, o.Record().rect, kHilitePressed, true, 7, 2);
    EXPECT_EQ(rec.Count("line"), 1u + 5u) << "the strip's separator and a five-row arrow";

    TbRect content;
    // The bounds run from 10 to 50 down and 10 to 90 across. Type 7 with the flag set takes 2
    // pixels off each side and another 11 off the bottom, from 48 to 37. Type 2 without the flag
    // loses only the 2 pixels, and type 0 keeps the whole bounds.
    look.GetBevelContentRect(&content, o, 7, true);
    EXPECT_TRUE(TbRectEqual(content, TbRect { 12, 12, 37, 88 }));
    look.GetBevelContentRect(&content, o, 2, false);
    EXPECT_TRUE(TbRectEqual(content, TbRect { 12, 12, 48, 88 }));
    look.GetBevelContentRect(&content, o, 0, false);
    EXPECT_TRUE(TbRectEqual(content, o.Record().rect));
}

TEST_F(LookBase, ATabIsFoundUnderThePointAndAClickSelectsAnEnabledOne)
{
    RecordingPort rec(300, 120);
    rec.MakeCurrent();
    // The object only borrows this block, which is declared before it and so is still there when
    // the object is destroyed.
    VI_TabInfo tabs;
    tabs.titles = { "One", "Two", "Three" };
    tabs.disabled = { false, false, true };
    VIObj o;
    o.SetBounds(TbRect { 10, 10, 110, 290 });
    o.Record().drawingClass = kClassTabControl;
    o.Record().parameters = &tabs;
    TbRect hit;
    // Asked before this test lays out the tabs itself. The point is 100 down, below the row of
    // tabs but still inside the object.
    const int32_t none = o.HitTestTab(TbPoint { 100, 100 }, &hit, &look);
    EXPECT_EQ(none, -1) << "the panel is no tab";
    look.LayoutTabs(o);
    ASSERT_EQ(tabs.rects.size(), 3u);
    for (int32_t i = 0; i < 3; ++i) {
        const TbRect& t = tabs.rects[size_t(i)];
        const TbPoint mid { int16_t((t.top + t.bottom) / 2), int16_t((t.left + t.right) / 2) };
        // Tabs count from 1 in the hit test, as they do in partCode and selected, while rects
        // counts from 0.
        EXPECT_EQ(o.HitTestTab(mid, &hit, &look), i + 1);
        EXPECT_TRUE(TbRectEqual(hit, t));
    }
    EXPECT_EQ(tabs.rects[1].left, tabs.rects[0].right) << "side by side";
    const TbRect& two = tabs.rects[1];
    // A point 3 pixels inside the second tab. The click reports the tab in partCode and also
    // stores it as the selected one.
    look.TrackTabClick(o, TbPoint { int16_t(two.top + 3), int16_t(two.left + 3) });
    EXPECT_EQ(o.Record().partCode, 2);
    EXPECT_EQ(tabs.selected, 2);
    const TbRect& three = tabs.rects[2];
    look.TrackTabClick(o, TbPoint { int16_t(three.top + 3), int16_t(three.left + 3) });
    EXPECT_EQ(o.Record().partCode, -1) << "a disabled tab takes no click";
    // The refused click leaves the earlier choice of 2 standing; only partCode changes, to -1.
    EXPECT_EQ(tabs.selected, 2);
    VIObj plain;
    plain.Record().drawingClass = kClassTabControl;
    EXPECT_EQ(plain.HitTestTab(TbPoint { 0, 0 }, &hit, &look), -1) << "no block, no tab";
}

} // namespace
