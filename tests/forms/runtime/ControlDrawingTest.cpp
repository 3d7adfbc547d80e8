// The drawing of fields and active objects: what reaches the look (recorded), and the
// pixels of a port for what is drawn by the port itself.
#include "tests/forms/runtime/ControlFixture.h"

#include "forms/runtime/ControlDrawing.h"
#include "forms/runtime/InterfaceObjects.h"
#include "forms/runtime/TextBox.h"
#include "support/windows/SystemText.h"

#include "tests/toolbox/PortTestSupport.h"

#include <gtest/gtest.h>

using namespace formtest;
using namespace formrec;

namespace {

// One request as it reached the interface object handler, cut down to the three fields the tests
// compare. They are copied during the call, so a test can read them after the draw has returned.
struct Drawn {
    int16_t kind;
    uint32_t state;
    int16_t value;
};

// Gives each test two kinds of evidence. The interface object handler is replaced by one that
// records the request and returns true, so whatever goes through the look ends up in drawn_. What
// a control paints itself lands in port_, where at(x, y) reads it back as a colour.
class ControlDrawing : public ControlFixture {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        // The handler is reached through a reference to one shared function object, so the
        // previous one has to be kept before the assignment overwrites it.
        saved_ = TheInterfaceObjectHandler();
        TheInterfaceObjectHandler() = [this](IObjDrawRequest& o, VLookHandler*) {
            drawn_.push_back({ o.kind, o.stateBits, o.value });
            return true;
        };
        port_ = std::make_unique<porttest::ScopedPort>(300, 200);
    }
    void TearDown() override
    {
        // The recording handler captures this fixture, so it must be out of the shared slot before
        // the fixture and its drawn_ are destroyed.
        TheInterfaceObjectHandler() = saved_;
        port_.reset();
        // Text direction and double-byte mode are settings outside the fixture; a test that
        // changed them would otherwise alter the drawing of the next one.
        SetSystemRightToLeft(false);
        SetDoubleByteTextMode(false);
        ControlFixture::TearDown();
    }
    // Samples every second pixel both ways, 150 x 100 of the 300 x 200. False proves that
    // something was painted; true is only a sample, since a mark on odd rows or columns alone is
    // not seen.
    bool PortIsWhite()
    {
        for (int y = 0; y < 200; y += 2)
            for (int x = 0; x < 300; x += 2)
                if (port_->at(x, y) != 0xFFFFFFu)
                    return false;
        return true;
    }

    InterfaceObjectHandler saved_;
    std::vector<Drawn> drawn_;
    std::unique_ptr<porttest::ScopedPort> port_;
};

// The object is first drawn visible, to prove that it makes two requests. Only then does an empty
// record after hiding it mean anything.
TEST_F(ControlDrawing, AHiddenObjectDrawsNothingNotEvenItsFrame)
{
    Load({ Active(2, "b", "vB") });
    VFormObject_Control* b = Control("b");
    SetLong(b->Record(), kActiveControl.frameStyle, 3);
    SetVar("vB", 0);
    b->DrawWithPainter(nullptr, 1);
    ASSERT_EQ(drawn_.size(), 2u) << "the button and its frame";
    EXPECT_EQ(drawn_[0].kind, kIObjButton);
    EXPECT_EQ(drawn_[1].kind, kIObjFrame);
    // From here the record holds only what the hidden object asks for, by either way of drawing:
    // with a painter or by DrawControlObject directly.
    drawn_.clear();
    // The whole flags word is overwritten, so the hidden flag is the only one left in it.
    SetWord(b->Record(), kFlagsOffset, kHiddenFlag);
    b->DrawWithPainter(nullptr, 1);
    DrawControlObject(*b, b);
    EXPECT_TRUE(drawn_.empty());
}

// DrawControlObject is told which object has the focus, null for none, and derives the ring from
// that and the subtype. Subtype 28 shows it until a subtype 2 button is the focused object;
// subtype 2 shows it only when it is that object itself.
TEST_F(ControlDrawing, ADefaultButtonShowsItsRingOnlyWhileNoOtherButtonHasTheFocus)
{
    Load({ Active(28, "ok", "vOK"), Active(2, "other", "vOther"), Active(0, "entry", "vEntry") });
    VFormObject_Control *ok = Control("ok"), *other = Control("other"), *entry = Control("entry");
    struct Case {
        VFormObject_Control* drawn;
        VFormObject* focused;
        bool ring;
    } const cases[] = {
        { ok, nullptr, true },
        { ok, entry, true },   // an entry area does not take the ring
        { ok, ok, true },
        { ok, other, false },  // another button does
        { other, nullptr, false },
        { other, other, true }, // a plain button rings only with the focus
    };
    for (const Case& c : cases) {
        // Without this, drawn_[0] would stay the request of the first case.
        drawn_.clear();
        DrawControlObject(*c.drawn, c.focused);
        ASSERT_FALSE(drawn_.empty());
        EXPECT_EQ(drawn_[0].kind, kIObjButton);
        // The state is a set of bits, so the ring bit is masked out and the others are left free
        // to vary.
        EXPECT_EQ((drawn_[0].state & kIObjStateDefaultRing) != 0, c.ring)
            << (c.drawn == ok ? "default" : "button") << " focused " << (c.focused ? "yes" : "no");
    }
}

// A label's references show the current values whenever it is drawn; the stored label
// keeps them.
TEST_F(ControlDrawing, AButtonsLabelShowsItsReferencesValues)
{
    Load({ Active(2, "b", "vB") });
    VFormObject_Control* b = Control("b");
    // The reference is stored while vWho has no value yet; nothing is resolved until the object is
    // drawn.
    ASSERT_TRUE(b->SetTextP(PString("Go to <vWho>")));
    SetVar("vB", 0);
    std::vector<std::string> titles;
    // Drawn holds no title, so this test puts its own handler in place of the fixture's. It refers
    // to locals of the test, and TearDown puts back the handler kept in saved_, not this one.
    TheInterfaceObjectHandler() = [&](IObjDrawRequest& o, VLookHandler*) {
        // A title is a Pascal string, its length in byte 0 and its characters from byte 1. The
        // length is passed on because no terminator is promised.
        if (o.kind == kIObjButton)
            titles.emplace_back(reinterpret_cast<const char*>(o.title + 1), o.title[0]);
        return true;
    };
    SetText("vWho", "Ann");
    DrawControlObject(*b, nullptr);
    SetText("vWho", "Bob");
    DrawControlObject(*b, nullptr);
    EXPECT_EQ(titles, (std::vector<std::string> { "Go to Ann", "Go to Bob" }));
    uint8_t stored[256];
    // Reading the label back shows that the values went into a copy made for drawing. Had the
    // first draw written "Go to Ann" into the object, the second could not have shown Bob.
    b->GetTextP(stored);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored + 1), stored[0]), "Go to <vWho>");
}

// Subtype 8 sends nothing to the look, so the test reads pixels. Rectangles are top, left, bottom,
// right while at() takes x, y: the patch covers rows 20 to 29 and columns 20 to 59, so (30, 25) is
// on it and (12, 12) is on the bare part of the button.
TEST_F(ControlDrawing, AHighlightButtonDrawsOnlyItsDisabledLook)
{
    Load({ Active(8, "h", "vH", TbRect { 10, 10, 40, 80 }) });
    VFormObject_Control* h = Control("h");
    TbForeColorSet(RGBColor { 0, 0, 0 });
    TbRectPaint(TbRect { 20, 20, 30, 60 });
    const uint32_t before = port_->at(30, 25);
    DrawControlObject(*h, nullptr);
    EXPECT_EQ(port_->at(30, 25), before) << "enabled: the picture under it shows as it is";
    EXPECT_EQ(port_->at(12, 12), 0xFFFFFFu);
    EXPECT_TRUE(drawn_.empty());
    // The same object is drawn again over the same picture, so any pixel that differs now comes
    // from the disabled state alone.
    h->SetDisabled(true);
    DrawControlObject(*h, nullptr);
    EXPECT_NE(port_->at(30, 25), before) << "disabled: greyed";
    EXPECT_NE(port_->at(12, 12), 0xFFFFFFu);
}

// A boolean cell goes to the look as a check box, a long is painted as text, and the two leave
// their traces in different places: drawn_ for the first, the port for the second.
TEST_F(ControlDrawing, ABooleanCellWithoutValueShowsTheMixedState)
{
    ObjectDesc field;
    field.kind = kKindField;
    field.name = "f";
    field.rect = TbRect { 10, 10, 40, 110 };
    Load({ field });
    auto* f = dynamic_cast<VFormObject_Control*>(RuntimeObjectOf(FindObjectByName(context_->Form(), PString("f"))));
    ASSERT_NE(f, nullptr);
    LanguageValueRecord on = MakeBoolean(true), off = MakeBoolean(false);
    // A null value stands for a cell without one and is shown as 2, apart from 1 for true and 0
    // for false. The two records are locals that outlive the loop, so their addresses can be kept
    // in the table.
    struct Case {
        const LanguageValue* value;
        int16_t shown;
    } const cases[] = { { nullptr, 2 }, { &on, 1 }, { &off, 0 } };
    for (const Case& c : cases) {
        drawn_.clear();
        // The type is passed beside the value. That is how a null value can still be drawn as a
        // check box.
        DrawFieldCell(*f, kLvBoolean, c.value);
        ASSERT_EQ(drawn_.size(), 1u);
        EXPECT_EQ(drawn_[0].kind, kIObjCheckBox);
        EXPECT_EQ(drawn_[0].value, c.shown);
        EXPECT_EQ((drawn_[0].state & kIObjStateMixed) != 0, c.value == nullptr);
    }
    drawn_.clear();
    LanguageValueRecord number = MakeLong(42);
    DrawFieldCell(*f, kLvLong, &number);
    EXPECT_TRUE(drawn_.empty()) << "other values are text";
    EXPECT_FALSE(PortIsWhite()) << "drawn as text";
    uint8_t text[256];
    ValueDisplayText(number, text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "42");
}

// Code 0 follows the text direction, -2 normally and -1 right to left, while code 10 gives -2 in
// both. One flag of the table drives both the direction and the double-byte mode.
TEST(ControlDrawingHelpers, SystemJustificationOfStoredCodes)
{
    struct Case {
        int16_t code;
        bool rtlDoubleByte;
        int16_t just;
    } const cases[] = {
        { 10, false, -2 }, { 11, false, 1 }, { 9, false, -1 }, { 0, false, -2 }, { 0, true, -1 }, { 10, true, -2 },
    };
    for (const Case& c : cases) {
        SetSystemRightToLeft(c.rtlDoubleByte);
        SetDoubleByteTextMode(c.rtlDoubleByte);
        EXPECT_EQ(SystemJustification(c.code), c.just) << c.code << " " << c.rtlDoubleByte;
    }
    // There is no fixture here to put the settings back, so the test does it and then confirms
    // that the direction reads 1 again.
    SetSystemRightToLeft(false);
    SetDoubleByteTextMode(false);
    EXPECT_EQ(GetSystemTextDirection(), 1);
}

// An object's kind decides how its rectangle is read. { 5, 0, 5, 20 } has no height: as a
// rectangle it is empty and meets nothing, as a line it still covers row 5. { 20, 5, 5, 5 } gives
// its lower end first and still meets the area, running through rows 5 to 9 of it.
TEST(ControlDrawingHelpers, ObjectsMeetRectanglesAndIndicatorFormatsParse)
{
    EXPECT_TRUE(ObjectMeetsRect(TbRect { 0, 0, 10, 10 }, TbRect { 5, 0, 5, 20 }, kKindLine))
        << "a horizontal line covers one pixel row";
    EXPECT_FALSE(ObjectMeetsRect(TbRect { 0, 0, 10, 10 }, TbRect { 5, 0, 5, 20 }, kKindRect));
    EXPECT_TRUE(ObjectMeetsRect(TbRect { 0, 0, 10, 10 }, TbRect { 20, 5, 5, 5 }, kKindLine)) << "points in any order";
}

TEST(ControlDrawingHelpers, IndicatorParametersAreReadInTheirOrder)
{
    struct Case {
        const char* text;
        double minimum, maximum, division, step;
        int16_t options;
        const char* format;
    };
    // The values are cut at semicolons; an empty one keeps its default, 0 or, for the maximum,
    // 100. Whatever follows the fifth semicolon is the format, further semicolons included, as in
    // "Level;x". Text without digits reads as 0. Options are limited to 16 bits, so 99999 becomes
    // 32767, and a minus sign counts even between digits: "6-3" gives -63.
    const Case cases[] = {
        { "1;50;10;2;19;Level;x", 1, 50, 10, 2, 19, "Level;x" },
        { "", 0, 100, 0, 0, 0, "" },
        { ";;;;", 0, 100, 0, 0, 0, "" },
        { "-5;;;0.5", -5, 100, 0, 0.5, 0, "" },
        { "abc;7", 0, 7, 0, 0, 0, "" },
        { "0;1;0;0;99999", 0, 1, 0, 0, 32767, "" },
        { "0;1;0;0;-99999;###", 0, 1, 0, 0, -32768, "###" },
        { "0;1;0;0;6-3", 0, 1, 0, 0, -63, "" },
        { "2;4;1;1;0;", 2, 4, 1, 1, 0, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const IndicatorParameters p = GetIndicatorParameters(PString(c.text));
        // The doubles are compared exactly, which holds because whole numbers and 0.5 have exact
        // binary forms. A new case with 0.1 would depend on how the parser rounds.
        EXPECT_EQ(p.minimum, c.minimum);
        EXPECT_EQ(p.maximum, c.maximum);
        EXPECT_EQ(p.division, c.division);
        EXPECT_EQ(p.step, c.step);
        EXPECT_EQ(p.options, c.options);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.format + 1), p.format[0]), c.format);
    }
}

TEST(ControlDrawingHelpers, TheHighlightLookIsReadFromThePixels)
{
    porttest::ScopedPort port(40, 40);
    const TbRect r { 0, 0, 20, 20 };
    EXPECT_FALSE(LooksLikeHighlight(r)) << "white on a white back colour is only the background";
    RGBColor hilite { 0xFFFF, 0, 0 };
    TbHiliteColorSet(hilite);
    // Painting with the highlight colour itself leaves pixels that match it exactly.
    TbForeColorSet(hilite);
    // One row by five columns, which stays just below the amount that counts.
    TbRectPaint(TbRect { 0, 0, 1, 5 });
    EXPECT_FALSE(LooksLikeHighlight(r)) << "five pixels are not enough";
    TbRectPaint(TbRect { 0, 0, 2, 3 });
    EXPECT_TRUE(LooksLikeHighlight(r)) << "six pixels of the highlight colour";
    EXPECT_FALSE(LooksLikeHighlight(TbRect { 10, 10, 20, 20 })) << "only the rectangle is read";
}

} // namespace

namespace {

// The expected edges are computed from the measured line height and title width, so the test does
// not depend on a font. With a title 30 wide, a horizontal indicator of 200 starts at 35 when the
// title is on the left and ends at 165 when it is on the right. A vertical one gives up a line
// height plus 5 in width, and half the title plus 5, here 20, at top and bottom.
TEST(ControlDrawingHelpers, IndicatorTitlesTakeTheirRoomOnTheSideAsked)
{
    porttest::ScopedPort port(200, 200);
    const int16_t line = TextBoxLineHeight();
    const uint8_t label[] = { 4, 'L', 'e', 'v', 'l' };
    const int16_t w = TbTextMeasurePascal(label);
    const TbRect horizontal { 0, 0, 20, 200 }, vertical { 0, 0, 200, 20 };
    EXPECT_TRUE(TbRectEqual(IndicatorTitleRect(horizontal, 0, label), horizontal)) << "no title asked";
    const TbRect h = IndicatorTitleRect(horizontal, 0x10 | 1, label);
    EXPECT_EQ(h.left, w + 5);
    EXPECT_EQ(h.right, 200);
    EXPECT_EQ(h.top, line / 2);
    const TbRect hr = IndicatorTitleRect(horizontal, 2, label);
    EXPECT_EQ(hr.right, 200 - w - 5) << "on the right without flag 1";
    const TbRect v = IndicatorTitleRect(vertical, 0x10, label);
    EXPECT_EQ(v.right, 20 - line - 5);
    EXPECT_EQ(v.top, w / 2 + 5);
    EXPECT_EQ(v.bottom, 200 - (w / 2 + 5));
}

// The semicolon in the label makes two choices, so the height of 40 is split into rows of 20 and
// each test point of the second box lies 20 below that of the first. State 1 marks the first box.
TEST(ControlDrawingHelpers, ABooleanChoiceShowsOneBoxPerLabelCheckedByItsState)
{
    porttest::ScopedPort port(120, 60);
    const uint8_t label[] = { 6, 'Y', 'e', 's', ';', 'N', 'o' };
    DrawBooleanChoice(TbRect { 0, 0, 40, 120 }, 1, label);
    // Two 12 x 12 boxes four pixels in, one per row of 20; the first shows its diagonals.
    EXPECT_EQ(port.at(4, 4), 0x000000u) << "the first box's corner";
    EXPECT_EQ(port.at(10, 10), 0x000000u) << "its diagonals cross";
    EXPECT_EQ(port.at(4, 24), 0x000000u) << "the second box's corner";
    EXPECT_EQ(port.at(10, 30), 0xFFFFFFu) << "the second box is empty";
}

} // namespace
