// Variables as the form editor draws them, read back from an offscreen painter: each
// control's own marks inside its bounds and nothing outside, the label the editor's
// display mode picks, a plug-in area's placeholder; the badges drawn over an object's
// corner; the parameter items that bevel, picture and range controls keep in their
// display format; the text attributes, tips and table numbers of editable objects and
// a list box's own sub-objects.
#include "tests/design/formeditor/FormBytes.h"

#include "app/ToolboxStart.h"
#include "design/explorer/HelpTips.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/ListBoxObject.h"
#include "design/formobjects/VarObject.h"
#include "forms/runtime/FormRecords.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "toolbox/Fonts.h"
#include "toolbox/Resources.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Tests take a pixel of this colour as untouched, so it must differ from the colours the controls
// and badges paint.
const uint32_t kGround = gdi::RGB(0x30, 0x60, 0x90);
const uint32_t kWhite = gdi::RGB(255, 255, 255);
const uint32_t kBlack = gdi::RGB(0, 0, 0);

// The size must agree with the loops in Outside and in the moved-drawing check, which repeat 220
// and 120. Each call gives a fresh canvas, so no drawing shows through into the next check.
std::unique_ptr<VOffscreenPainter> Canvas()
{
    auto p = std::make_unique<VOffscreenPainter>(220, 120, 32);
    p->SetFillRGBColor(kGround);
    p->PaintRect(0, 0, 220, 120);
    return p;
}

// The area runs from (x, y) up to but not including (x + w, y + h). Each comparison adds 0 or 1 to
// the count.
int CountOther(VPainter& p, int x, int y, int w, int h, uint32_t colour)
{
    int n = 0;
    for (int v = y; v < y + h; ++v)
        for (int u = x; u < x + w; ++u)
            n += p.GetPixel(u, v) != colour;
    return n;
}

int CountColour(VPainter& p, int x, int y, int w, int h, uint32_t colour)
{
    return w * h - CountOther(p, x, y, w, h, colour);
}

// Pixels changed outside (l, t, r, b) on the canvas.
int Outside(VPainter& p, int l, int t, int r, int b)
{
    // The right and bottom edges count as outside, as they do for a rectangle's bounds. An empty
    // rectangle such as (0, 0, 0, 0) excludes nothing, so the whole canvas is checked.
    int n = 0;
    for (int v = 0; v < 120; ++v)
        for (int u = 0; u < 220; ++u)
            if ((u < l || u >= r || v < t || v >= b) && p.GetPixel(u, v) != kGround)
                ++n;
    return n;
}

uint32_t Rgb(int r, int g, int b) { return gdi::RGB(uint8_t(r), uint8_t(g), uint8_t(b)); }

void Format(EditableObject& o, const std::string& s) { o.SetDisplayFormat(s); }

LayoutPropertyValue Number(int32_t n)
{
    LayoutPropertyValue v;
    v.number = n;
    return v;
}

LayoutPropertyValue Words(const std::string& s)
{
    LayoutPropertyValue v;
    v.text.assign(s.begin(), s.end());
    return v;
}

// Tips kept in memory, as the structure's design file keeps them.
class MemoryTips : public DesignTipsManager {
protected:
    bool ReadStored(ResType type, int16_t id, std::vector<uint8_t>& out) override
    {
        // The key joins type and number, so resources of different types can share a number. When
        // nothing is stored, out is left as it was and false is returned.
        auto it = fStored.find({ type, id });
        if (it == fStored.end())
            return false;
        out = it->second;
        return true;
    }
    OSErr WriteStored(ResType type, int16_t id, const std::vector<uint8_t>& bytes) override
    {
        fStored[{ type, id }] = bytes;
        return noErr;
    }
    OSErr RemoveStored(ResType type, int16_t id) override
    {
        // Removing something that is not stored still gives noErr.
        fStored.erase({ type, id });
        return noErr;
    }
    // The counter is raised before it is returned, so the first number handed out is 101.
    int16_t NewTextNumber() override { return ++fNext; }

private:
    std::map<std::pair<ResType, int16_t>, std::vector<uint8_t>> fStored;
    int16_t fNext = 100;
};

class VariableControlsDrawingTest : public ::testing::Test {
protected:
    // The memory manager comes first, and the program file must be open before its byte order can
    // be applied. The pictures, string lists and other resources the tests look up need these
    // shipped files, so a missing one stops the test here.
    void SetUp() override
    {
        CreateMemoryMgr();
        fProgram = TbResFileOpenByName((testsupport::ShareDir() / "Res7Q.RSR").string(), kTbResPermRead);
        ASSERT_NE(fProgram, kTbResNoFile);
        UseProgramByteOrder(fProgram);
        fFramework = TbResFileOpenByName((testsupport::ShareDir() / "Framework.RSR").string(), kTbResPermRead);
        ASSERT_NE(fFramework, kTbResNoFile);
        RegisterLayoutObjectKinds();
    }
    void TearDown() override
    {
        // A test may have installed its own tips manager, which is global, so it is taken away
        // before the next test.
        SetDesignTipsManager(nullptr);
        // TearDown also runs when an assertion in SetUp has failed, so either file may not have
        // been opened.
        if (fFramework != kTbResNoFile)
            TbResFileClose(fFramework);
        if (fProgram != kTbResNoFile)
            TbResFileClose(fProgram);
    }
    // A variable of the sub-kind in (20, 30)-(180, 50) unless other bounds are given.
    static std::unique_ptr<VarObject> Control(LayoutEditor& e, int32_t subKind, TbRect bounds = { 30, 20, 50, 180 })
    {
        // TbRect lists top, left, bottom, right, so { 30, 20, 50, 180 } is 160 wide and 20 high.
        // The bounds are set last so that neither the defaults nor the sub-kind can replace them.
        auto v = std::make_unique<VarObject>(&e);
        v->InitDefaults();
        v->SetDataType(subKind, true);
        v->fBounds = bounds;
        return v;
    }
    int16_t fProgram = kTbResNoFile, fFramework = kTbResNoFile;
};

// ---- Drawing

TEST_F(VariableControlsDrawingTest, EachControlDrawsItsOwnMarksInsideItsBounds)
{
    // The editor is declared before the controls because each of them is given a pointer to it and
    // must not outlive it.
    LayoutEditor e;
    struct Case {
        const char* what;
        int32_t subKind;
        std::function<void(VarObject&)> setUp;
        // A mark of the control: true when the canvas shows it.
        std::function<bool(VPainter&)> shows;
    };
    // The probes assume the bounds (20, 30)-(180, 50). The range case holds the value 75 between 0
    // and 100, which puts the thumb near 20 + 160 x 3/4 = 140; x = 136 must therefore be white and
    // x = 40 must not.
    const std::vector<Case> cases = {
        { "check box: a white box framed in black at the left, vertically centred", 4, nullptr,
            [](VPainter& p) {
                // The box is 12 pixels square. Centred in a height of 20 it starts (20 - 12) / 2 =
                // 4 pixels down, so its corners are (20, 34) and (31, 45).
                return p.GetPixel(20, 34) == kBlack && p.GetPixel(31, 45) == kBlack && p.GetPixel(25, 40) == kWhite &&
                       p.GetPixel(40, 32) != kBlack;
            } },
        { "radio button: a round mark, its corner not drawn", 3, nullptr,
            [](VPainter& p) { return p.GetPixel(25, 40) == kWhite && p.GetPixel(20, 34) != kBlack; } },
        { "button: a rounded frame, its corners left out", 2, nullptr,
            [](VPainter& p) { return p.GetPixel(100, 30) == kBlack && p.GetPixel(20, 30) == kGround; } },
        { "default button: a ring at the bounds round a button 6 pixels smaller", 28, nullptr,
            [](VPainter& p) {
                // Six pixels smaller means three on each side, so the inner button's frame is at
                // row 30 + 3 = 33. Row 32 must be the gap between it and the ring.
                return p.GetPixel(20, 30) == kBlack && p.GetPixel(21, 31) == kBlack && p.GetPixel(100, 33) == kBlack &&
                       p.GetPixel(100, 32) != kBlack;
            } },
        { "pop-up list: a framed white field with the triangle at the right", 5, nullptr,
            [](VPainter& p) {
                // In the same column, row 38 lies in the triangle and row 44 below it, so a solid
                // black block at the right would not pass.
                return p.GetPixel(20, 30) == kBlack && p.GetPixel(172, 38) == kBlack && p.GetPixel(172, 44) == kWhite;
            } },
        { "array area: the scroll bar at the right", 6, nullptr,
            [](VPainter& p) { return p.GetPixel(172, 40) == Rgb(0xDD, 0xDD, 0xDD) && p.GetPixel(160, 40) == kWhite; } },
        { "array area without its scroll bar", 6, [](VarObject& v) { v.fHideScrollBar = 1; },
            [](VPainter& p) { return p.GetPixel(172, 40) == kWhite; } },
        { "patterned-frame button: one grey pixel round it", 8, nullptr,
            [](VPainter& p) { return p.GetPixel(20, 30) == Rgb(0x80, 0x80, 0x80) && p.GetPixel(21, 31) == kGround; } },
        { "plug-in area of the list: picture 6001", 10, nullptr,
            [](VPainter& p) { return CountColour(p, 20, 30, 160, 20, Rgb(0x44, 0x44, 0x88)) > 20; } },
        { "plug-in area no plug-in answers: the placeholder 6015's cross", 11, nullptr,
            [](VPainter& p) {
                // The 32 x 32 placeholder centred in 160 x 20 shows its diagonals' middle.
                return CountColour(p, 20, 30, 160, 20, Rgb(0x88, 0x88, 0x88)) > 20 && p.GetPixel(100, 40) != kWhite;
            } },
        { "range at its value: the thumb three quarters along", 12, [](VarObject& v) { Format(v, "0;100;75;10;18"); },
            [](VPainter& p) { return p.GetPixel(136, 31) == kWhite && p.GetPixel(40, 31) != kWhite && p.GetPixel(60, 38) == Rgb(0x80, 0x80, 0x80); } },
        { "bevel button: its lit edge", 18, nullptr,
            [](VPainter& p) { return p.GetPixel(100, 31) == kWhite && p.GetPixel(100, 48) == Rgb(0x80, 0x80, 0x80); } },
        { "enterable variable: an entry area framed in grey", 0, nullptr,
            [](VPainter& p) { return p.GetPixel(20, 30) == Rgb(0x80, 0x80, 0x80) && p.GetPixel(25, 48) == kWhite; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto v = Control(e, c.subKind);
        // A case given nullptr has an empty function, which must not be called.
        if (c.setUp)
            c.setUp(*v);
        auto p = Canvas();
        v->Draw(*p, 0, 0);
        EXPECT_TRUE(c.shows(*p));
        EXPECT_EQ(Outside(*p, 20, 30, 180, 50), 0) << "nothing outside the bounds";
        // Moved by (dh, dv) into the painter, the same pixels lie moved.
        auto moved = Canvas();
        // The bounds move 10 up and 10 left, and the offset of (10, 10) adds that back, so both
        // canvases must agree in every pixel. A control that ignored the offset in one of its
        // parts would differ here.
        v->fBounds = TbRect { 20, 10, 40, 170 };
        v->Draw(*moved, 10, 10);
        int differ = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 220; ++x)
                differ += p->GetPixel(x, y) != moved->GetPixel(x, y);
        EXPECT_EQ(differ, 0) << "the offset moves the drawing";
    }
}

TEST_F(VariableControlsDrawingTest, TheTitleFollowsTheEditorsDisplayMode)
{
    LayoutEditor e;
    auto v = Control(e, 2);
    // The text refers to item 5 of string list 130. Each mode below turns the same control into a
    // different label.
    Format(*v, ":130,5");
    const uint8_t name[] = "\006vTotal";
    v->SetVariableName(name);
    // The mode belongs to the editor and is read when the label is asked for, so changing it needs
    // no call on the control.
    e.displayItemMode = 0;
    EXPECT_EQ(v->GetLabelText(), ":130,5") << "the display format as it stands";
    e.displayItemMode = 1;
    EXPECT_EQ(v->GetLabelText(), "Check Box") << "the reference resolved";
    e.displayItemMode = 2;
    EXPECT_EQ(v->GetLabelText(), "vTotal");
    auto bevel = Control(e, 18);
    Format(*bevel, "Go;;;;1;1;8;;;;;0");
    // Mode 0 also matters for the drawing below: there the display format itself is the title, so
    // changing the format changes the ink.
    e.displayItemMode = 0;
    EXPECT_EQ(bevel->GetLabelText(), "Go") << "a bevel's title is its first item";

    // A title drawn: ink in the button, and none once the title is empty.
    auto inked = [&](VarObject& o) {
        // The counted area, x 40 to 159 and y 33 to 46, keeps clear of the button's frame. Pixels
        // that are not the face's grey are taken as ink.
        auto p = Canvas();
        o.Draw(*p, 0, 0);
        return CountOther(*p, 40, 33, 120, 14, Rgb(0xDD, 0xDD, 0xDD));
    };
    Format(*v, "MMMMMM");
    const int withTitle = inked(*v);
    Format(*v, "");
    // The empty button gives the baseline, so shading that belongs to the button itself does not
    // count as title.
    EXPECT_GT(withTitle, inked(*v) + 10);
}

TEST_F(VariableControlsDrawingTest, BadgesFollowEachOtherFromTheCornerByTheMarkerOptions)
{
    LayoutEditor e;
    auto v = Control(e, 0);
    const uint32_t method = Rgb(0x22, 0x44, 0xCC), tip = Rgb(0xFF, 0xCC, 0x00), filter = Rgb(0x22, 0x99, 0x33);
    const uint32_t order = Rgb(0xAA, 0x11, 0x11), sheet = Rgb(0x88, 0x22, 0x99);
    // Each option bit allows one badge: 1 the method, 2 the tip, 4 the entry order, 64 the style
    // sheet and 128 the filter. A badge appears only when its bit is set and the object has
    // something to show.
    auto draw = [&](int32_t options, int32_t entryOrder) {
        auto p = Canvas();
        v->DrawMarkers(*p, 20, 30, 160, options, entryOrder);
        return p;
    };
    {
        SCOPED_TRACE("nothing to show");
        // All five bits are set, but the object has no method, tip, filter or style sheet, and an
        // entry order of 0 gives no badge.
        auto p = draw(1 | 2 | 4 | 64 | 128, 0);
        EXPECT_EQ(Outside(*p, 0, 0, 0, 0), 0);
    }
    v->fMethodNumber = 7;
    v->fTipId = 3;
    const uint8_t amp[] = "\002&9";
    v->SetEntryFilter(amp);
    {
        SCOPED_TRACE("method, tip and filter one after the other");
        auto p = draw(1 | 2 | 128, 0);
        EXPECT_EQ(p->GetPixel(21, 31), method);
        // A badge takes 13 pixels and a gap of 1, so the second starts at 20 + 14 and the third at
        // 20 + 28. The extra 1 steps inside the badge.
        EXPECT_EQ(p->GetPixel(20 + 14 + 1, 31), tip);
        EXPECT_EQ(p->GetPixel(20 + 28 + 1, 31), filter);
        EXPECT_EQ(Outside(*p, 20, 30, 20 + 42, 43), 0) << "each 13 x 13 with a pixel between";
    }
    {
        SCOPED_TRACE("the tip alone starts at the corner");
        // The method and filter are still set on the object but not asked for, and no empty place
        // is kept for them.
        auto p = draw(2, 0);
        EXPECT_EQ(p->GetPixel(21, 31), tip);
    }
    {
        SCOPED_TRACE("an entry order of two digits: the wider badge, the number in white");
        auto p = draw(4, 12);
        EXPECT_EQ(p->GetPixel(21, 31), order);
        // With 19 pixels from x = 20 the badge covers x 20 to 38. Column 37 would be past the end
        // of a 13-pixel badge.
        EXPECT_EQ(p->GetPixel(37, 31), order) << "19 wide";
        EXPECT_GT(CountColour(*p, 21, 31, 17, 11, kWhite), 3);
        EXPECT_EQ(Outside(*p, 20, 30, 39, 43), 0);
    }
    {
        SCOPED_TRACE("the style sheet's badge at the top right, only with a style sheet");
        // This badge has its own place at the right end of the 160 pixels and does not follow the
        // others.
        EXPECT_EQ(draw(64, 0)->GetPixel(170, 31), kGround);
        // Style sheet 0 is a real one. Having none is -1, so a test for non-zero would miss this
        // case.
        v->fStyleSheet = 0;
        EXPECT_EQ(draw(64, 0)->GetPixel(170, 31), sheet);
    }
}

// ---- Parameter items

TEST_F(VariableControlsDrawingTest, ParameterPropertiesReadAndWriteTheirItems)
{
    LayoutEditor e;
    struct Case {
        const char* what;
        int32_t subKind;
        const char* before;
        int32_t id;
        LayoutPropertyValue value;
        const char* after;
        int32_t readBack;
    };
    // Items are separated by semicolons and counted from 1. Writing past the end fills the gap
    // with zeros, so item 4 of "Go" gives "Go;0;0;3". Some ids share one item as bits: 302 turns
    // 76 (64 + 8 + 4) into 65 (64 + 1), and 306 turns 194 into 66 by dropping 128. Id 297 turns 73
    // into 17, losing 64 and 8 as well as gaining 16.
    const std::vector<Case> cases = {
        { "bevel 499 item 4", 18, "Go", 499, Number(3), "Go;0;0;3", 3 },
        { "bevel 500: choice 1 is 0", 18, "Go;0;0;0;1;1;8;0;0;0;0;0", 500, Number(1), "Go;0;0;0;1;1;0;0;0;0;0;0", 1 },
        { "bevel 500: choice 10 is 9", 18, "Go;0;0;0;1;1;8;0;0;0;0;0", 500, Number(10), "Go;0;0;0;1;1;9;0;0;0;0;0", 10 },
        { "bevel 500: a stored 1 reads as 2", 18, "Go;0;0;0;1;1;8;0;0;0;0;0", 500, Number(2), "Go;0;0;0;1;1;1;0;0;0;0;0", 2 },
        { "bevel 513: shown one more than stored", 18, "Go", 513, Number(3), "Go;0;0;0;0;0;0;0;0;0;2", 3 },
        { "bevel 501: a picture by number", 18, "Go;5", 501, Number(3), "Go;:5", 3 },
        { "bevel 501: by name, the prefix replaced", 18, "Go;:5", 501, Number(2), "Go;?5", 2 },
        { "bevel 501: none empties the item", 18, "Go;:5;x", 501, Number(1), "Go;0;x", 1 },
        { "picture button 300 item 2", 27, "2;1;:806;66", 300, Number(4), "2;4;:806;66", 4 },
        { "picture button 302 sets bit 0 and clears bits 2 and 3", 27, "2;1;:806;76", 302, Number(1),
            "2;1;:806;65", 1 },
        { "picture button 306 clears bit 7", 27, "2;1;:806;194;0", 306, Number(0), "2;1;:806;66;0", 0 },
        { "picture button 307 item 5", 27, "2;1;:806;66", 307, Number(9), "2;1;:806;66;9", 9 },
        { "picture pop-up 322 item 4", 17, "1;4;:899;4;4;64", 322, Number(7), "1;4;:899;7;4;64", 7 },
        { "range 292 item 3", 12, "0;100;10;10;18;### ##0", 292, Number(55), "0;100;55;10;18;### ##0", 55 },
        { "range 297 sets bit 4 and keeps only the shown bits", 12, "0;100;10;10;73;x", 297, Number(1),
            "0;100;10;10;17;x", 1 },
        { "range 294: choice 1 sets bit 0", 12, "0;100;10;10;18;x", 294, Number(1), "0;100;10;10;19;x", 1 },
        { "range 294: choice 2 clears it", 12, "0;100;10;10;19;x", 294, Number(2), "0;100;10;10;18;x", 2 },
        { "two-parameter 311 item 1", 22, "2;2", 311, Number(5), "5;2", 5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto v = Control(e, c.subKind);
        Format(*v, c.before);
        bool refresh = false, redraw = false;
        ASSERT_TRUE(v->SetProperty(c.id, c.value, &refresh, &redraw));
        // The whole string is compared, so a write that disturbed a neighbouring item would show.
        EXPECT_EQ(v->DisplayFormat(), c.after);
        LayoutPropertyValue read;
        // The value read back is the one shown to the user, which may differ from the one stored:
        // id 500 stores choice 10 as 9 and must read 10 again.
        ASSERT_TRUE(v->GetProperty(c.id, &read));
        EXPECT_EQ(read.number, c.readBack);
    }
    {
        SCOPED_TRACE("a reference's text: the item without its prefix; a name becomes its picture's number");
        auto v = Control(e, 27);
        Format(*v, "2;1;:806;66");
        LayoutPropertyValue read;
        // The stored item is ":806", and the colon marks a picture given by number; the text shown
        // leaves it out.
        ASSERT_TRUE(v->GetProperty(354, &read));
        EXPECT_EQ(std::string(read.text.begin(), read.text.end()), "806");
        bool refresh = false, redraw = false;
        ASSERT_TRUE(v->SetProperty(354, Words("812"), &refresh, &redraw));
        EXPECT_EQ(v->DisplayFormat(), "2;1;:812;66") << "a number typed stays a number";
        uint8_t name[256] = { 0 };
        int16_t id = 0;
        ResType type = 0;
        // The name is asked from the picture itself, so the test does not depend on what picture
        // 812 is called, only on its having a name.
        Handle knob = TbResourceGet(MakeOSType('P', 'I', 'C', 'T'), 812);
        ASSERT_NE(knob, nullptr) << "the shipped knob picture";
        TbResourceGetInfo(knob, &id, &type, name);
        ASSERT_GT(name[0], 0);
        ASSERT_TRUE(v->SetProperty(354, Words(std::string(reinterpret_cast<char*>(name + 1), name[0])), &refresh, &redraw));
        EXPECT_EQ(v->DisplayFormat(), "2;1;:812;66") << "the picture's name gives its number";
        // A name that matches no picture is still accepted by the call, but the reference becomes
        // number 0 and the picture set before is lost.
        ASSERT_TRUE(v->SetProperty(354, Words("No Such Picture"), &refresh, &redraw));
        EXPECT_EQ(v->DisplayFormat(), "2;1;:0;66");
    }
    {
        SCOPED_TRACE("ids of another kind are not a button's parameters");
        auto v = Control(e, 2);
        bool refresh = false, redraw = false;
        // The parameter functions are called directly here. False tells the caller that the id is
        // not a parameter of this sub-kind.
        EXPECT_FALSE(v->SetParameterProperty(292, Number(5), &refresh, &redraw));
        LayoutPropertyValue read;
        EXPECT_FALSE(v->GetParameterProperty(300, &read));
    }
}

TEST_F(VariableControlsDrawingTest, TheOrientationChoicesShowForTheirShapeOnlyWithTheirBits)
{
    LayoutEditor e;
    // The first rectangle is 100 wide and 20 high, the second 20 wide and 100 high. The shape
    // decides which of 294 and 295 can be offered.
    auto wide = Control(e, 12, TbRect { 0, 0, 20, 100 });
    auto tall = Control(e, 12, TbRect { 0, 0, 100, 20 });
    for (VarObject* v : { wide.get(), tall.get() })
        Format(*v, "0;100;10;10;1");
    // The last item is 1, so only bit 0 is set and the choice stays hidden although the shape
    // fits. The value 16 used next sets bit 4. The answer is compared with 1 because results other
    // than 1 also mean not applicable.
    EXPECT_NE(wide->IsPropertyApplicable(295), 1) << "neither bit 1 nor bit 4";
    for (VarObject* v : { wide.get(), tall.get() })
        Format(*v, "0;100;10;10;16");
    EXPECT_EQ(wide->IsPropertyApplicable(295), 1);
    EXPECT_NE(wide->IsPropertyApplicable(294), 1);
    EXPECT_EQ(tall->IsPropertyApplicable(294), 1);
    EXPECT_NE(tall->IsPropertyApplicable(295), 1);
}

TEST_F(VariableControlsDrawingTest, ALookMakesAPopUpListTheListKindAndIsReadAsItsChoice)
{
    LayoutEditor e;
    auto popup = Control(e, 5);
    bool refresh = false, redraw = false;
    // The choice number is not the look number: choice 4 gives look 2. It also turns sub-kind 5
    // into 26, so the properties offered change and a refresh is asked for.
    ASSERT_TRUE(popup->SetProperty(220, Number(4), &refresh, &redraw));
    EXPECT_EQ(popup->LookNumber(), 2);
    EXPECT_EQ(popup->fSubKind, 26);
    EXPECT_TRUE(refresh);
    LayoutPropertyValue read;
    ASSERT_TRUE(popup->GetProperty(220, &read));
    EXPECT_EQ(read.number, 4);
    // The same look is read through 181 as choice 2, so the two properties number their choices
    // differently.
    ASSERT_TRUE(popup->GetProperty(181, &read));
    EXPECT_EQ(read.number, 2);

    auto button = Control(e, 2);
    // The flag is still true from the pop-up above and has to be cleared, or the check below would
    // prove nothing.
    refresh = false;
    ASSERT_TRUE(button->SetProperty(181, Number(3), &refresh, &redraw));
    EXPECT_EQ(button->LookNumber(), 7);
    EXPECT_TRUE(refresh) << "a button's look changes the list";
    EXPECT_EQ(button->fSubKind, 2);
    // A refused choice returns false and leaves the look set before in place.
    EXPECT_FALSE(button->SetProperty(181, Number(4), &refresh, &redraw)) << "no fourth choice";
    EXPECT_EQ(button->LookNumber(), 7);
}

TEST_F(VariableControlsDrawingTest, AListReferenceTitleReachesTheRuntimeAsItsItemExceptABevels)
{
    struct Case {
        int32_t subKind;
        const char* format;
        const char* runtime;
    };
    // The first two formats are references and reach the record as the words they point to. In a
    // bevel's format the title is only the first of several items, so the whole string is passed
    // on with its reference unresolved.
    const Case cases[] = {
        { 2, ":130,3", "Button" },
        { 4, ":130,5", "Check Box" },
        { 2, "Plain", "Plain" },
        { 18, ":130,3;;;;1;1;8;;;;;0", ":130,3;;;;1;1;8;;;;;0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // There is no editor here, so the reference is resolved without any display mode.
        VarObject v(nullptr);
        v.SetDataType(c.subKind, true);
        v.SetDisplayFormat(c.format);
        Handle h = v.MakeRuntimeRecord();
        ASSERT_NE(h, nullptr);
        // The record keeps its text as a Pascal string at this offset, with the length in the
        // first byte.
        const uint8_t* text = reinterpret_cast<const uint8_t*>(*h) + formrec::kActiveControl.text;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(text + 1), text[0]), c.runtime);
        EXPECT_EQ(v.DisplayFormat(), c.format) << "the stored format stays";
        // The caller owns the record and releases it through the function meant for object
        // records.
        formrec::DisposeObjectRecord(h);
    }
}

// ---- Editable objects

TEST_F(VariableControlsDrawingTest, TextAttributesScalingAndFontsByName)
{
    LayoutEditor e;
    auto v = Control(e, 0, TbRect { 0, 0, 40, 100 });
    v->fSize = 12;
    // The scale is a percentage: 200 takes the size from 12 to 24 and the bottom edge from 40 to
    // 80.
    v->ScaleBy(200, true);
    EXPECT_EQ(v->fSize, 24) << "no style sheet: the size scales";
    EXPECT_EQ(v->fBounds.bottom, 80);
    // Any style sheet number from 0 up fixes the text size, so halving the object now leaves the
    // size at 24.
    v->fStyleSheet = 0;
    v->ScaleBy(50, true);
    EXPECT_EQ(v->fSize, 24) << "a style sheet keeps its size";

    // Attributes set directly cannot stand beside a style sheet, so the object gives it up and
    // holds -1 again.
    v->SetTextAttributes(1, 9, 10, 2);
    EXPECT_EQ(v->fStyleSheet, -1);
    EXPECT_EQ(v->fJustification, 9);
    EXPECT_EQ(v->fSize, 10);
    EXPECT_EQ(v->fStyle, 2);

    uint8_t name[256] = { 0 };
    // The name of font 1 is asked from the font functions, so the test works whatever that font is
    // called.
    TbFontGetName(1, name);
    ASSERT_GT(name[0], 0);
    bool refresh = false, redraw = false;
    // A style sheet is put back first, so that choosing a font by name has one to give up and a
    // reason to ask for a refresh.
    v->fStyleSheet = 0;
    ASSERT_TRUE(v->SetProperty(231, Words(std::string(reinterpret_cast<char*>(name + 1), name[0])), &refresh, &redraw));
    EXPECT_EQ(v->fFont, 1);
    EXPECT_EQ(v->fStyleSheet, -1);
    EXPECT_TRUE(refresh) << "the style sheet was given up";
    LayoutPropertyValue read;
    ASSERT_TRUE(v->GetProperty(231, &read));
    EXPECT_EQ(read.number, 1);
    EXPECT_EQ(std::string(read.text.begin(), read.text.end()), std::string(reinterpret_cast<char*>(name + 1), name[0]));

    bool filled = false;
    uint8_t pattern[8];
    v->fTransparent = 1;
    // True means that the object can answer the question; whether it is filled comes back in the
    // flag, which is false for a transparent object.
    EXPECT_TRUE(v->GetFillPattern(pattern, &filled));
    EXPECT_FALSE(filled);
    v->SetFillPattern(true);
    EXPECT_EQ(v->fTransparent, 0);
}

TEST_F(VariableControlsDrawingTest, ATipTakesItsSettingsFromTheStructuresTips)
{
    // The tests' own manager replaces the global one, which takes ownership, so the pointer is
    // fetched again through TheDesignTipsManager.
    SetDesignTipsManager(std::make_unique<MemoryTips>());
    DesignTipsManager* tips = TheDesignTipsManager();
    ASSERT_TRUE(tips->Open());
    int16_t plain = 0, listed = 0;
    ASSERT_TRUE(tips->CreateTip(&plain, "Total", "The sum"));
    // A title of the form ":130,4" is a reference to item 4 of list 130, and the object keeps the
    // two numbers apart in fTipA and fTipB.
    ASSERT_TRUE(tips->CreateTip(&listed, ":130,4", ""));
    LayoutEditor e;
    auto v = Control(e, 0);
    v->SetTipId(listed);
    EXPECT_EQ(v->fTipId, listed);
    EXPECT_EQ(v->fTipA, 130);
    EXPECT_EQ(v->fTipB, 4);
    // Changing to a tip with its own text must clear both numbers, or the object would still point
    // to the earlier tip's list.
    v->SetTipId(plain);
    EXPECT_EQ(v->fTipA, 0) << "a tip of its own text has no list";
    EXPECT_EQ(v->fTipB, 0);
    v->SetTipId(0);
    EXPECT_EQ(v->fTipId, 0);

    // Property 246 takes the tip at its place in the list by name (":130,4" before "Total").
    bool refresh = false, redraw = false;
    // Places count from 1 in name order, not in order of creation. The listed tip was made second
    // but comes first, since ':' sorts before 'T'. Place 0 takes the tip away.
    ASSERT_TRUE(v->SetProperty(246, Number(1), &refresh, &redraw));
    EXPECT_EQ(v->fTipId, listed);
    EXPECT_EQ(v->fTipA, 130);
    ASSERT_TRUE(v->SetProperty(246, Number(2), &refresh, &redraw));
    EXPECT_EQ(v->fTipId, plain);
    ASSERT_TRUE(v->SetProperty(246, Number(0), &refresh, &redraw));
    EXPECT_EQ(v->fTipId, 0);
}

TEST_F(VariableControlsDrawingTest, MethodTitlesTableNumbersAndAListBoxsOwnSubObjects)
{
    LayoutEditor e;
    auto v = Control(e, 0);
    const uint8_t name[] = "\005Total";
    v->SetName(name);
    // The object has a name, but without a method there is nothing to give a title to.
    EXPECT_TRUE(v->MethodTitle().empty()) << "no method";
    EXPECT_EQ(v->GetObjectMethodReference(), 0);
    v->fMethodNumber = 12;
    const uint8_t variable[] = "\006vTotal";
    // The object name "Total" and the variable name "vTotal" differ so that the check below shows
    // which of them is used.
    v->SetVariableName(variable);
    EXPECT_EQ(v->MethodTitle(), u"vTotal") << "a variable's method is shown under the variable";
    EXPECT_EQ(v->GetObjectMethodReference(), 12);

    FieldObject field(&e);
    // The count is compared with its value from before, as making the objects may already have
    // raised it.
    const int32_t changes = e.Log().objectChanges;
    // The numbers are set through the base type, as code that only knows LayoutObject would do it,
    // and must still reach the field's own members.
    LayoutObject& placed = field;
    placed.SetTableNumber(2);
    placed.SetFieldNumber(3);
    EXPECT_EQ(field.fTableNumber, 2);
    EXPECT_EQ(field.fFieldNumber, 3);
    EXPECT_EQ(e.Log().objectChanges, changes + 2) << "each change is counted";

    ListBoxObject list(&e);
    list.InitDefaults();
    // The sub-objects are counted by following the sibling links from the first child. The checks
    // compare with the count from before, because the list box's defaults may already include
    // some.
    auto count = [&] {
        int n = 0;
        for (LayoutObject* o = list.GetFirstChild(); o; o = o->GetNext())
            ++n;
        return n;
    };
    const int before = count();
    auto* extra = new VarObject(&e);
    list.AppendSubObject(extra);
    EXPECT_EQ(count(), before + 1);
    EXPECT_EQ(list.GetLastChild(), extra);
    // This object shares the editor but was not added to the list box. The removal must refuse it
    // and leave the chain of sub-objects as it was.
    VarObject stranger(&e);
    EXPECT_FALSE(list.RemoveSubObject(&stranger)) << "not one of the list box's";
    EXPECT_EQ(count(), before + 1);
    EXPECT_TRUE(list.RemoveSubObject(extra));
    EXPECT_EQ(count(), before);
}

} // namespace
