// The text attributes and colours of the selection through the editor's menus: bold
// toggled over a mixed selection, plain on the defaults, the size that keeps a text's
// lines, the colour menu's item codes, the hairline of line width item 1, patterns,
// each one undo step; with nothing selected the defaults of new objects change.
#include "tests/design/formeditor/EditingPage.h"

#include "design/formeditor/TextAttributes.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/TextObject.h"
#include "support/drawing/ObjectColors.h"

namespace {

using namespace editingpage;

class TextAttributesTest : public EditingTest {};

constexpr int32_t Command(int16_t menu, int16_t item) { return int32_t(menu) << 16 | item; }

TEST_F(TextAttributesTest, BoldGoesToAllUnlessAllHaveItAndPlainClearsTheDefaults)
{
    Page page;
    auto* a = page.Add<TextObject>("a", { 0, 0, 20, 50 }, true);
    auto* b = page.Add<TextObject>("b", { 30, 0, 50, 50 }, true);
    auto* f = page.Add<FieldObject>("f", { 60, 0, 80, 50 }, true);
    page.Add("r", { 90, 0, 99, 50 }, true); // carries no text attributes
    a->fStyle = 1 | 2;
    b->fStyle = 1;
    f->fStyle = 4;
    // Style menu (107) item 2: bold.
    ASSERT_TRUE(page.editor->DoCommand(Command(107, 2)));
    EXPECT_EQ(a->fStyle, 1 | 2) << "the other bits stay";
    EXPECT_EQ(b->fStyle, 1);
    EXPECT_EQ(f->fStyle, 1 | 4);
    EXPECT_EQ(UndoMenuText(page.editor->Undo(), false), u"Undo Style");
    ASSERT_TRUE(page.editor->DoCommand(Command(107, 2)));
    EXPECT_EQ(a->fStyle, 2) << "all had it: it goes from all";
    EXPECT_EQ(b->fStyle, 0);
    EXPECT_EQ(f->fStyle, 4);
    page.editor->UndoRedo(true);
    EXPECT_EQ(f->fStyle, 1 | 4) << "undone";
    // Plain clears every bit; a value that is no single style does nothing.
    page.editor->SetTextStyle(3);
    EXPECT_EQ(a->fStyle, 1 | 2);
    ASSERT_TRUE(page.editor->DoCommand(Command(107, 1)));
    EXPECT_EQ(a->fStyle | b->fStyle | f->fStyle, 0);
    // Nothing selected: the defaults for new objects.
    page.Select("");
    page.editor->fDefaultText.style = 1 | 4;
    page.editor->SetTextStyle(0);
    EXPECT_EQ(page.editor->fDefaultText.style, 0);
    page.editor->SetTextStyle(2);
    EXPECT_EQ(page.editor->fDefaultText.style, 2);
    EXPECT_EQ(a->fStyle, 0) << "objects untouched";
    // Justification: items 8 to 11 are codes 0, 8, 11, 9.
    page.Select("a");
    for (auto [item, code] : { std::pair { 9, 8 }, { 10, 11 }, { 11, 9 }, { 8, 0 } }) {
        ASSERT_TRUE(page.editor->DoCommand(Command(107, int16_t(item))));
        EXPECT_EQ(a->fJustification, code) << item;
    }
}

TEST_F(TextAttributesTest, ASizeKeepsTheTextsLinesAndUndoPutsTheHeightBack)
{
    Page page;
    auto* t = page.Add<TextObject>("t", { 10, 10, 10, 100 }, true);
    t->fSize = 12;
    int16_t line = 0;
    t->GetLineHeight(&line, nullptr);
    ASSERT_GT(line, 8);
    // Two lines and 8 pixels.
    t->fBounds.bottom = int16_t(10 + 2 * line + 8);
    // Style menu item 18 is 24 points.
    ASSERT_TRUE(page.editor->DoCommand(Command(107, 18)));
    EXPECT_EQ(t->fSize, 24);
    int16_t bigger = 0;
    t->GetLineHeight(&bigger, nullptr);
    ASSERT_GT(bigger, line);
    EXPECT_EQ(t->fBounds.bottom - t->fBounds.top, 2 * bigger + 8);
    page.editor->UndoRedo(true);
    EXPECT_EQ(t->fSize, 12);
    EXPECT_EQ(t->fBounds.bottom - t->fBounds.top, 2 * line + 8);
    // "Other Size..." cancelled changes nothing; answered, it is taken.
    TheTextAttributeHooks().askSize = [](int16_t) { return kAskCancelled; };
    page.editor->ApplySizeMenuItem(20);
    EXPECT_EQ(t->fSize, 12);
    TheTextAttributeHooks().askSize = [](int16_t proposed) { return int16_t(proposed + 1); };
    page.editor->ApplySizeMenuItem(20);
    EXPECT_EQ(t->fSize, 13) << "the selection's size proposed";
    TheTextAttributeHooks() = TextAttributeHooks {};
}

TEST_F(TextAttributesTest, UndoingASizeGivesAFieldItsStyleSheetAndHeightBack)
{
    Page page;
    auto* f = page.Add<FieldObject>("f", { 10, 10, 60, 100 }, true);
    f->fSize = 12;
    f->fStyleSheet = 4;
    const int16_t bottom = f->fBounds.bottom;
    ASSERT_TRUE(page.editor->DoCommand(Command(107, 18)));
    ASSERT_EQ(f->fSize, 24);
    ASSERT_EQ(f->fStyleSheet, -1) << "a size of its own leaves the style sheet";
    const int16_t sized = f->fBounds.bottom;
    ASSERT_NE(sized, bottom) << "the height follows the size";
    page.editor->UndoRedo(true);
    EXPECT_EQ(f->fSize, 12);
    EXPECT_EQ(f->fStyleSheet, 4) << "the style sheet comes back with the size";
    EXPECT_EQ(f->fBounds.bottom, bottom);
    page.editor->UndoRedo(false);
    EXPECT_EQ(f->fSize, 24);
    EXPECT_EQ(f->fBounds.bottom, sized);
}

TEST_F(TextAttributesTest, ColourItemsGiveTheirCodesAndLineWidthOneIsTheHairline)
{
    struct Case {
        int16_t item;
        bool background;
        int16_t code;
    };
    for (const Case& c : { Case { 1, true, 256 }, Case { 256, true, 511 }, Case { 257, false, 256 },
                           Case { 1000, true, 1000 }, Case { 1001, false, 1001 }, Case { 300, false, 299 } }) {
        bool background = !c.background;
        EXPECT_EQ(ColorMenuCode(c.item, &background), c.code) << c.item;
        EXPECT_EQ(background, c.background) << c.item;
    }
    Page page;
    auto* r = page.Add("r", { 0, 0, 20, 20 }, true);
    r->fDrawing.penWidth = r->fDrawing.penHeight = 3;
    page.editor->SetColors(256);
    EXPECT_EQ(r->fBackColor, PaletteColorAsLong(255));
    page.editor->SetColors(257);
    EXPECT_EQ(r->fForeColor, PaletteColorAsLong(0));
    EXPECT_EQ(UndoMenuText(page.editor->Undo(), false), u"Undo Foreground Color");
    // The colour menu's rows: 2 the second palette colour as background, 11 as text.
    ASSERT_TRUE(page.editor->DoCommand(Command(108, 2)));
    EXPECT_EQ(r->fBackColor, PaletteColorAsLong(1));
    ASSERT_TRUE(page.editor->DoCommand(Command(108, 11)));
    EXPECT_EQ(r->fForeColor, PaletteColorAsLong(1));
    // Line width: item 1 the hairline (1 by 1), item 3 two points.
    ASSERT_TRUE(page.editor->DoCommand(Command(101, 1)));
    EXPECT_EQ(r->fDrawing.hairline, 1);
    EXPECT_EQ(r->fDrawing.penWidth, 1);
    EXPECT_EQ(r->fDrawing.penHeight, 1);
    ASSERT_TRUE(page.editor->DoCommand(Command(101, 3)));
    EXPECT_EQ(r->fDrawing.hairline, 0);
    EXPECT_EQ(r->fDrawing.penWidth, 2);
    page.editor->UndoRedo(true);
    EXPECT_EQ(r->fDrawing.hairline, 1) << "undone to the hairline";
    // Fill: item 1 none, item 3 the second pattern with the flag set.
    ASSERT_TRUE(page.editor->DoCommand(Command(103, 3)));
    EXPECT_EQ(r->fDrawing.filled, 1);
    EXPECT_EQ(std::memcmp(r->fDrawing.fillPattern, PatternOfTable(1), 8), 0);
    ASSERT_TRUE(page.editor->DoCommand(Command(103, 1)));
    EXPECT_EQ(r->fDrawing.filled, 0);
    // Nothing selected: the defaults, with the hairline flag of item 1.
    page.Select("");
    page.editor->SetLineWidth(1);
    EXPECT_EQ(page.editor->fDefaultDrawing.hairline, 1);
    page.editor->SetColors(5);
    EXPECT_EQ(page.editor->fDefaultDrawing.backColor, PaletteColorAsLong(4));
    EXPECT_TRUE(page.editor->modified) << "a default change marks the form too";
    // A form that may not change refuses with the beep.
    page.Select("r");
    page.editor->editable = false;
    const int32_t beeps = page.editor->beeps;
    const int32_t back = r->fBackColor;
    ASSERT_TRUE(page.editor->DoCommand(Command(108, 3)));
    EXPECT_EQ(r->fBackColor, back);
    EXPECT_EQ(page.editor->beeps, beeps + 1);
}

TEST_F(TextAttributesTest, WhileATextIsEditedInPlaceOnlyItChangesWithinTheEditingsStep)
{
    Page page;
    auto* a = page.Add<TextObject>("a", { 0, 0, 20, 50 }, true);
    auto* b = page.Add<TextObject>("b", { 30, 0, 50, 50 }, true);
    a->SetText("one", 3);
    page.editor->BeginTextEditing(a, true);
    EXPECT_EQ(page.editor->editedText, a);
    EXPECT_EQ(b->fSelected, 0) << "the others are deselected";
    EXPECT_EQ(UndoMenuText(page.editor->Undo(), false), u"Undo Text Editing");
    ASSERT_TRUE(page.editor->DoCommand(Command(107, 2)));
    EXPECT_EQ(a->fStyle, 1);
    EXPECT_EQ(b->fStyle, 0);
    EXPECT_EQ(UndoMenuText(page.editor->Undo(), false), u"Undo Text Editing") << "no step of its own";
    a->SetText("two", 3);
    page.editor->EndTextEditing(true);
    EXPECT_EQ(page.editor->editedText, nullptr);
    EXPECT_EQ(a->fSelected, 1) << "the object stays selected";
    page.editor->UndoRedo(true);
    EXPECT_EQ(a->Text(), "one");
    EXPECT_EQ(a->fStyle, 0);
    // A static text only: a rectangle is not edited.
    page.editor->BeginTextEditing(page.Add("r", { 60, 0, 70, 10 }), true);
    EXPECT_EQ(page.editor->editedText, nullptr);
}

TEST_F(TextAttributesTest, TheTextColourGoesToTheTextsAsOneStepThatUndoTakesBack)
{
    Page page;
    auto* a = page.Add<TextObject>("a", { 0, 0, 20, 50 }, true);
    auto* f = page.Add<FieldObject>("f", { 30, 0, 50, 50 }, true);
    auto* r = page.Add("r", { 60, 0, 70, 50 }, true); // carries no text
    a->fForeColor = 0x112233;
    f->fForeColor = -1;
    r->fForeColor = 0x000000;
    page.editor->SetTextColor(0xCC0000);
    EXPECT_EQ(a->fForeColor, 0xCC0000);
    EXPECT_EQ(f->fForeColor, 0xCC0000);
    EXPECT_EQ(r->fForeColor, 0x000000) << "only what carries text";
    EXPECT_TRUE(page.editor->modified);
    page.editor->UndoRedo(true);
    EXPECT_EQ(a->fForeColor, 0x112233);
    EXPECT_EQ(f->fForeColor, -1);
    EXPECT_FALSE(page.editor->Undo().CanUndo()) << "one step";
    page.editor->UndoRedo(false);
    EXPECT_EQ(f->fForeColor, 0xCC0000);
    // Edited in place: that text only, within the editing's step.
    page.editor->UndoRedo(true);
    page.editor->BeginTextEditing(a, true);
    page.editor->SetTextColor(0x00AA00);
    EXPECT_EQ(a->fForeColor, 0x00AA00);
    EXPECT_EQ(f->fForeColor, -1);
    page.editor->EndTextEditing(true);
    EXPECT_EQ(UndoMenuText(page.editor->Undo(), false), u"Undo Text Editing");
    page.editor->UndoRedo(true);
    EXPECT_EQ(a->fForeColor, 0x112233);
    // Nothing selected: the colour new objects take.
    page.Select("");
    page.editor->SetTextColor(0x0000FF);
    EXPECT_EQ(page.editor->fDefaultDrawing.foreColor, 0x0000FF);
    EXPECT_EQ(a->fForeColor, 0x112233);
}

} // namespace
