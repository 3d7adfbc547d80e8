// The method pane and its window on the headless screen: the stored style settings of
// each size and their defaults, the margins, a typed keyword line drawn in its colour
// where the margins put it (the screen saved as PNG and read back), the keys, go to
// line, and the window's commands and smallest size.
#include "design/debugger/BreakManager.h"
#include "design/methodeditor/MethodClipboards.h"
#include "design/methodeditor/MethodFind.h"
#include "design/methodeditor/MethodEditorWindow.h"
#include "design/methodeditor/MethodLists.h"
#include "design/methodeditor/MethodStyles.h"
#include "design/methodeditor/MethodUndo.h"

#include "framework/core/VString.h"
#include "framework/windows/VClic.h"
#include "framework/windows/VDragDrop.h"
#include "framework/windows/VNativeEvent.h"
#include "host/DialogProvider.h"
#include "host/Display.h"
#include "language/code/MethodParser.h"
#include "tests/framework/views/ViewWorld.h"
#include "tests/language/code/MethodTextFixture.h"
#include "tests/design/debugger/DebuggerFixture.h"
#include "tests/support/ScreenSupport.h"
#include "toolbox/Events.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

namespace {

using codetest::Wide;

// Makes text comparable with plain literals: markers are stripped, character 13 becomes '|', and a
// character of 128 or more becomes '?'. Thus a two-line method reads "vA:=1|vB:=2". A '?' in a
// result can therefore stand for a non-ASCII character.
std::string Plain(const std::u16string& text)
{
    std::string out;
    for (char16_t c : WithoutMarkers(text))
        out += c == 13 ? '|' : char(c < 128 ? c : '?');
    return out;
}

// Builds a key press from a virtual key: the key code goes in the bits from 8 up, the low byte of
// the key's entry into bits 0 to 7. Letters and digits used as shortcuts go through here too, as
// in Key('3', kModifierCommand).
TbEventRecord Key(uint32_t virtualKey, uint16_t modifiers = 0)
{
    TbEventRecord r {};
    r.what = kEventKeyDown;
    r.message = (uint32_t(VirtualKeyCode(virtualKey)) << 8) | (VirtualKeyEntry(virtualKey) & 0xFF);
    r.modifiers = modifiers;
    return r;
}

// Builds a press that carries a character and no key code. The cast to uint8_t keeps a char above
// 127 from being sign-extended into the key code bits.
TbEventRecord Char(char c)
{
    TbEventRecord r {};
    r.what = kEventKeyDown;
    r.message = uint8_t(c);
    return r;
}

// Checks the defaults first, then encodes changed settings once and decodes ever shorter pieces of
// the same bytes, so each case shows which fields a given size still supplies.
TEST(MethodStyles, StoredSettingsOfEachSizeAndTheDefaults)
{
    const ME_SyntaxStyles d = DefaultSyntaxStyles();
    for (int i = 0; i < kSyntaxKinds; ++i) {
        const ME_StyleEntry& e = d.entries[size_t(i)];
        EXPECT_EQ(e.red, i == 8 ? 255 : 0) << i;
        // Or-ing the two channels checks both at once: the result is 0 just when green and blue
        // are both 0.
        EXPECT_EQ(e.green | e.blue, 0) << i;
    }
    const uint8_t faces[kSyntaxKinds] = { 0, 0, 0, 0, 2, 1, 1, 3, 0, 0, 0, 0, 0, 4 };
    for (int i = 0; i < kSyntaxKinds; ++i)
        EXPECT_EQ(d.entries[size_t(i)].face, faces[i]) << i;
    EXPECT_FALSE(d.showLineNumbers);
    EXPECT_TRUE(d.allowDrag);
    EXPECT_TRUE(d.expandCollapse);
    EXPECT_EQ(d.indentation, 20);

    ME_SyntaxStyles stored;
    // Entry 3 holds four different values, and the other settings are set away from their defaults
    // (indentation 25, not 20), so a decoded value shows whether it came from the bytes or from
    // the defaults.
    stored.entries[3] = { 10, 20, 30, 5 };
    stored.showLineNumbers = true;
    stored.allowDrag = false;
    stored.expandCollapse = false;
    stored.indentation = 25;
    const auto bytes = EncodeSyntaxStyles(stored);
    ASSERT_EQ(bytes.size(), 60u);
    // An entry takes four bytes, so entry 3 starts at byte 3 * 4 = 12 with its red value, and its
    // fourth value, 5, is at byte 15.
    EXPECT_EQ(bytes[12], 10);
    EXPECT_EQ(bytes[15], 5);
    struct Case {
        int32_t size;
        bool lineNumbers, allowDrag, expandCollapse;
        int16_t indentation;
        // Whether the style entries come from the bytes: entry 3 then has red 10, otherwise the
        // default 0.
        bool entriesRead;
    };
    // The flags and the indentation sit behind the entries, so cutting the end loses them first:
    // 59 bytes lose the indentation, 58 also the drag and folding flags, while 20 bytes are
    // refused whole, line numbers included.
    const Case cases[] = {
        { 60, true, false, false, 25, true },
        { 59, true, false, false, 20, true },  // the indentation kept
        { 58, true, true, true, 20, true },    // drag and indentation kept, folding on
        { 20, false, true, true, 20, false },  // too short: the defaults
        { 0, false, true, true, 20, false },
    };
    for (const Case& c : cases) {
        // Size 0 is passed with a null pointer, so the decoder must give the defaults without
        // reading anything.
        const ME_SyntaxStyles s = DecodeSyntaxStyles(c.size ? bytes.data() : nullptr, c.size);
        EXPECT_EQ(s.showLineNumbers, c.lineNumbers) << c.size;
        EXPECT_EQ(s.allowDrag, c.allowDrag) << c.size;
        EXPECT_EQ(s.expandCollapse, c.expandCollapse) << c.size;
        EXPECT_EQ(s.indentation, c.indentation) << c.size;
        EXPECT_EQ(s.entries[3].red, c.entriesRead ? 10 : 0) << c.size;
    }
}

// The line number column grows with the digits of the line count, and the gutter and text
// positions are sums built on that width.
TEST(MethodStyles, MarginsFollowTheLineCountAndTheOptions)
{
    // The digit width handed to the function. The expected widths are digits * 7 + 4: one digit
    // gives 11, two give 18, six give 46.
    const int32_t w9 = 7;
    struct Case {
        int32_t lines, width;
    };
    // The pairs stand on both sides of each power of ten, where the column must widen: 99 lines
    // still take 18, 100 take 25.
    const Case cases[] = { { 1, 11 }, { 9, 11 }, { 10, 18 }, { 99, 18 }, { 100, 25 }, { 999, 25 }, { 1000, 32 },
                           { 9999, 32 }, { 10000, 39 }, { 99999, 39 }, { 100000, 46 } };
    for (const Case& c : cases)
        EXPECT_EQ(MethodLineNumberWidth(c.lines, w9), c.width) << c.lines;
    // The gutter is 14 wide by itself; with line numbers shown their column is added, 14 + 18 =
    // 32.
    EXPECT_EQ(MethodGutterWidth(false, 18), 14);
    EXPECT_EQ(MethodGutterWidth(true, 18), 32);
    EXPECT_EQ(MethodTextLeft(false, 18, false, 0, 20), 14) << "without folding: at the gutter's edge";
    EXPECT_EQ(MethodTextLeft(false, 18, true, 0, 20), 31) << "folding: 17 further";
    // All parts together: line numbers 18, gutter 14 and folding 17 (31 for those two), then
    // nesting depth 2 at 20 each, 40, which makes 89.
    EXPECT_EQ(MethodTextLeft(true, 18, true, 2, 20), 18 + 31 + 40);
}

// Fixture with a headless 1024 by 768 screen and one open, empty method. The styles, the dialog
// script and the echo are shared by the whole process, so SetUp puts them in a known state and
// TearDown puts them back.
class MethodEditorViewTest : public codetest::MethodTextFixture {
protected:
    // The order matters: the world and the display exist before the editor's window is made, and
    // the styles are set before the editor reads them. A failing ASSERT leaves SetUp early and the
    // test body is not run, but TearDown still is.
    void SetUp() override
    {
        MethodTextFixture::SetUp();
        DialogSetEcho(false);
        world_.Make();
        ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
        ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 1024, 768 }, "7Q", false), 0);
        // The vertical coordinate comes first in a TbRect, so the 1024 by 768 screen is written 0,
        // 0, 768, 1024.
        TbDesktopSetRect(TbRect { 0, 0, 768, 1024 });
        ForgetSyntaxStyles();
        ForgetMethodEditorFont();
        TheSyntaxStyles() = DefaultSyntaxStyles();
        // Gives keywords a colour that nothing else on the screen should have, so the drawing test
        // can find them by exact pixel value.
        TheSyntaxStyles().entries[6] = { 0, 0, 200, 1 };
        editor = new MethodEditor(nullptr);
        ASSERT_TRUE(editor->OpenMethod(0, u"Typed"));
        view = editor->View();
    }
    // Undoes SetUp from the inside out: the editor goes while its display and world still exist,
    // then the shared settings are reset for the next test.
    void TearDown() override
    {
        delete editor;
        HostDisplayDestroyFrame();
        HostDisplayStop();
        world_.End();
        ForgetSyntaxStyles();
        // Drops scripted answers that a failed test may have left unused; they would otherwise
        // answer the dialogs of a later test.
        DialogScript().Reset();
        DialogSetEcho(true);
        MethodTextFixture::TearDown();
    }
    // Sends the text to the pane one key at a time. A '\r' goes as the Return key with its key
    // code, because Char would send a bare character 13 without one.
    void Type(const std::string& text)
    {
        for (char c : text)
            view->KeyDown(c == '\r' ? Key(0x0D) : Char(c));
    }
    ME_Document& Doc() { return editor->Document(); }
    // The text offset of the n-th visible character of a line (markers skipped).
    int32_t OffsetInLine(int32_t line, int32_t n)
    {
        int32_t ls, le;
        Doc().LineRange(line, &ls, &le);
        int32_t p = ls;
        // NextPosition moves p forward in place. Adding n to the line start would be wrong, as the
        // stored text can hold markers that are not visible.
        for (int32_t k = 0; k < n; ++k)
            Doc().NextPosition(p);
        return p;
    }

    // Owned by the fixture and deleted in TearDown. It starts as null so that TearDown can run
    // after a SetUp that failed before the editor was made.
    MethodEditor* editor = nullptr;
    // Belongs to the editor's window and is not deleted here; it is not valid once the editor is
    // gone.
    ME_EditorView* view = nullptr;

private:
    ViewWorld world_;
};

// Goes the whole way from typed keys to pixels: type, draw the window, composite it to the screen,
// save it and look for the keyword colour.
TEST_F(MethodEditorViewTest, ATypedKeywordLineIsDrawnInItsColourWhereTheMarginsPutIt)
{
    Type("If (True)\rEnd if");
    ASSERT_EQ(Plain(Doc().Text()), "If (True)|End if");
    // The whole window drawn as its update does it, then the screen read back.
    TbWindow* w = editor->GetToolboxWindow();
    ASSERT_NE(w, nullptr);
    // The painter must be released before the compositing below, and is released only if one was
    // given.
    if (VPainter* painter = editor->GetPainter()) {
        editor->DrawAll(*painter);
        editor->ReleasePainter();
    }
    // Drawing reaches the window's own image; compositing brings it to the screen surface that is
    // saved.
    TbWindowsComposite(HostDisplayScreenSurface());
    testsupport::TempDir dir;
    const std::filesystem::path png = dir.path() / "screen.png";
    ASSERT_TRUE(testsupport::SaveScreenPng(png));
    cairo_surface_t* screen = testsupport::LoadPngArgb(png);
    ASSERT_NE(screen, nullptr);
    // The pane's (0, 0) on the screen: below the tool bar.
    const int32_t paneTop = view->GetParent()->GetY();
    EXPECT_EQ(paneTop, editor->Toolbar()->GetHeight());
    // TbPoint takes the vertical value first, hence top before left.
    const TbPoint origin { int16_t(w->bounds.top + paneTop), w->bounds.left };
    const int32_t left = origin.h + view->TextLeft(0), top = origin.v, bottom = top + view->LineHeight();
    // leftMost starts far to the right, so if no pixel matches, the check against left + 3 fails
    // too and does not pass by accident.
    int blue = 0, leftMost = 1 << 30, belowFirstLine = 0;
    // The scan starts two rows above the text and covers four line heights, so that coloured
    // pixels outside the first line would be seen as well.
    for (int y = top - 2; y < top + 4 * view->LineHeight(); ++y)
        for (int x = origin.h; x < origin.h + 300; ++x) {
            const uint32_t c = testsupport::ColorAt(screen, x, y);
            // ColorAt has blue in the high byte: the style's blue 200 is 0xC8, which gives
            // 0xC80000. Blended edge pixels have other values and are not counted.
            if (c != 0xC80000)
                continue;
            ++blue;
            leftMost = std::min(leftMost, x);
            if (y >= bottom)
                ++belowFirstLine;
        }
    cairo_surface_destroy(screen);
    EXPECT_GT(blue, 20) << "the keyword in its colour";
    EXPECT_GE(leftMost, left) << "not left of the margins";
    // The first pixel in the full colour may lie a little inside the letter, so up to 3 pixels are
    // allowed.
    EXPECT_LE(leftMost, left + 3) << "the keyword starts where the margins put the text";
    EXPECT_EQ(belowFirstLine, 0) << "the second line is not rendered yet: it is drawn plain";
}

// One long run over a single document; each step starts from the text and selection that the
// previous one left, so steps cannot be reordered or removed freely.
TEST_F(MethodEditorViewTest, KeysDriveTheDocument)
{
    Type("vA:=1\rvB:=2");
    EXPECT_EQ(Plain(Doc().Text()), "vA:=1|vB:=2") << "Return breaks the line";
    // The input method composes at the caret: on the second line, right of its text.
    const HostRect ime = HostDisplayTextInputRect();
    const TbRect b = editor->GetToolboxWindow()->bounds;
    EXPECT_EQ(ime.top, b.top + view->GetParent()->GetY() + view->LineHeight());
    EXPECT_EQ(ime.Height(), view->LineHeight());
    // The caret's position is relative to the pane, so the window's left edge is added to compare
    // it with a screen rectangle.
    EXPECT_EQ(ime.left, b.left + view->Caret().x);
    EXPECT_GT(view->Caret().x, view->TextLeft(0));
    view->KeyDown(Key(0x1B)); // Escape: ignored
    view->KeyDown(Char(7));   // a control character: not typed
    EXPECT_EQ(Plain(Doc().Text()), "vA:=1|vB:=2");
    view->KeyDown(Key(0x24, kModifierShift)); // Shift+Home
    EXPECT_EQ(Plain(Doc().SelectionWideText()), "vB:=2");
    view->KeyDown(Key(0x08)); // Backspace deletes the selection
    EXPECT_EQ(Plain(Doc().Text()), "vA:=1|");
    // With nothing selected and the caret at the start of the empty second line, Backspace removes
    // the line break and joins the lines.
    view->KeyDown(Key(0x08));
    EXPECT_EQ(Plain(Doc().Text()), "vA:=1");
    view->KeyDown(Key(0x24)); // Home
    view->KeyDown(Key(0x27, kModifierShift)); // Shift+Right
    view->KeyDown(Key(0x27, kModifierShift));
    EXPECT_EQ(Plain(Doc().SelectionWideText()), "vA");
    view->KeyDown(Key(0x23)); // End
    EXPECT_EQ(Doc().Selection().start, int32_t(Doc().Text().size()));
    TbEventRecord undo = Char('z');
    // kModifierCommand stands for the Control key here, as in the other shortcuts of these tests.
    undo.modifiers = kModifierCommand;
    view->KeyDown(undo);
    // Only the second Backspace comes back, which is the line break; the deleted "vB:=2" stays
    // away.
    EXPECT_EQ(Plain(Doc().Text()), "vA:=1|") << "Control-Z undoes the last Backspace";
    TbEventRecord all = Char('a');
    all.modifiers = kModifierCommand;
    view->KeyDown(all);
    EXPECT_EQ(Plain(Doc().SelectionWideText()), "vA:=1|");
    // Up and Down keep the column they started from.
    Doc().SetText(Wide("vLonger:=12\rvA:=1\rvThird:=33"));
    // The caret goes well into the long first line. The middle line has just five visible
    // characters, so Down must stop at its end, yet the next Down has to return to the old
    // horizontal position.
    Doc().SetSelection(9, 9);
    int32_t x0, y0;
    view->PointOf(Doc().Selection().start, &x0, &y0);
    view->KeyDown(Key(0x28)); // Down: to the end of the short line
    EXPECT_EQ(Doc().LineOfOffset(Doc().Selection().start), 1);
    view->KeyDown(Key(0x28)); // Down again: back at the first column
    int32_t x2, y2;
    view->PointOf(Doc().Selection().start, &x2, &y2);
    EXPECT_EQ(Doc().LineOfOffset(Doc().Selection().start), 2);
    // Compared in pixels with one line height of tolerance, because character edges in two
    // different lines need not fall on the same x.
    EXPECT_NEAR(x2, x0, view->LineHeight()) << "the remembered column";
    view->KeyDown(Key(0x28)); // past the end: nothing
    EXPECT_EQ(Doc().LineOfOffset(Doc().Selection().start), 2);
    // Enter checks the whole method: an If without its end is told.
    Doc().SetText(Wide("If (True)\rvA:=1"));
    TbEventRecord enter {};
    enter.what = kEventKeyDown;
    // Enter is built by hand as key code 76 with character 3. It is a different key from Return
    // (0x0D), which breaks the line instead of checking the method.
    enter.message = (76u << 8) | 3;
    view->KeyDown(enter);
    EXPECT_FALSE(Doc().ErrorText().empty()) << "the block left open";
}

// A click held for the call (MouseDown takes it by reference).
VClic Click(int32_t x, int32_t y, int16_t count = 1, bool shift = false, bool control = false)
{
    // The flags in order are: fifth the right button, sixth Control, seventh Alt, eighth Shift,
    // and ninth the click count. Other tests that build a VClic directly rely on the same
    // positions.
    return VClic(x, y, 0, false, false, control, false, shift, count, 0);
}

// Rows are addressed by y: row n is hit at n * h + h / 2, its middle. That counts visible rows,
// which is why the folding at the end changes the line a given y finds.
TEST_F(MethodEditorViewTest, ClicksSelectByCharactersWordsAndLinesAndFoldBlocks)
{
    Doc().SetText(Wide("vAlpha:=1\rIf (vAlpha=1)\rvBeta:=2\rEnd if\rvGamma:=3"));
    // The text was set on the document directly and not through the pane, so the pane is told
    // before positions are asked of it.
    view->Changed(false);
    const int32_t h = view->LineHeight();
    int32_t x, y;
    // A double click on a word selects it.
    view->PointOf(OffsetInLine(0, 2), &x, &y);
    // PointOf gives the top of the line; half a line height is added so the click lands inside it.
    VClic two = Click(x, y + h / 2, 2);
    view->MouseDown(two);
    EXPECT_EQ(Plain(Doc().SelectionWideText()), "vAlpha");
    // A triple click, then a drag two lines down: whole lines.
    VClic three = Click(x, y + h / 2, 3);
    view->MouseDown(three);
    EXPECT_EQ(Plain(Doc().SelectionWideText()), "vAlpha:=1|");
    view->MouseDragged(Click(x, 2 * h + h / 2));
    EXPECT_EQ(Plain(Doc().SelectionWideText()), "vAlpha:=1|If (vAlpha=1)|vBeta:=2|");
    // A single click puts the caret (inside the selection, once released); Shift
    // extends from it.
    VClic one = Click(view->TextLeft(0) + 1, h / 2);
    view->MouseDown(one);
    // The press alone is not enough: inside a selection it may be the start of a text drag, and
    // the caret is set when the button comes up.
    view->MouseUp(one);
    EXPECT_EQ(Doc().Selection().start, Doc().Selection().end);
    const int32_t caret = Doc().Selection().start;
    VClic shifted = Click(view->TextLeft(0) + 1, 4 * h + h / 2, 1, true);
    view->MouseDown(shifted);
    EXPECT_EQ(Doc().Selection().start, caret);
    EXPECT_EQ(Doc().LineOfOffset(Doc().Selection().end), 4);
    // The fold marker of the If line collapses its block: the next line is hidden and
    // the line after the block comes right below.
    ASSERT_EQ(Doc().Lines()[1].header, 1);
    // Eight pixels right of the gutter is about the middle of the 17 pixels that folding adds
    // between the gutter and the text.
    VClic marker = Click(view->GutterWidth() + 8, h + h / 2);
    view->MouseDown(marker);
    EXPECT_EQ(Doc().Lines()[1].expanded, 0);
    EXPECT_EQ(Doc().Lines()[2].visible, 0);
    EXPECT_EQ(view->LineAtY(2 * h + h / 2), 3);
    // The same press again opens the block: the marker toggles.
    view->MouseDown(marker);
    EXPECT_EQ(Doc().Lines()[2].visible, 1);
}

// The clipboards are numbered from 0 and the keys from 1, so key 3 works on entry 2.
TEST_F(MethodEditorViewTest, ControlDigitsPasteAndStoreNumberedClipboardsAndAltDigitsDoNothing)
{
    // The numbered clipboards outlive an editor, so they are cleared before the test and again at
    // its end.
    ClearMethodClipboards();
    Doc().SetText(Wide("vA:=1"));
    Doc().SetSelection(0, int32_t(Doc().Text().size()));
    view->KeyDown(Key('3', kModifierCommand | kModifierShift));
    EXPECT_EQ(Plain(MethodNumberedEntry(2)), "vA:=1") << "Ctrl+Shift+3 stores into clipboard 2";
    // Moves the caret behind the text; with the whole text still selected the paste below would
    // replace it instead of adding to it.
    Doc().SetSelection(int32_t(Doc().Text().size()), int32_t(Doc().Text().size()));
    view->KeyDown(Key('3', kModifierOption));
    EXPECT_EQ(Plain(Doc().Text()), "vA:=1") << "Alt+3 does nothing";
    view->KeyDown(Key(0x0D));
    view->KeyDown(Key('3', kModifierCommand));
    EXPECT_EQ(Plain(Doc().Text()), "vA:=1|vA:=1") << "Ctrl+3 pastes clipboard 2";
    ClearMethodClipboards();
}

TEST_F(MethodEditorViewTest, GoToLineTakesTheNearestLine)
{
    Doc().SetText(Wide("vA:=1\rvB:=2\rvC:=3"));
    struct Case {
        const char* typed;
        int32_t line; // -1: nothing moves
    };
    const Case cases[] = { { "0", 0 }, { "2", 1 }, { "99", 2 }, { "x", -1 } };
    for (const Case& c : cases) {
        // Starts each case at offset 1, which is no line start, so that "x" can be told apart from
        // a jump to the first line.
        Doc().SetSelection(1, 1);
        // The answer has to be queued before the command, because the dialog runs inside the call.
        DialogScript().Push(DialogScriptStep::Form("Ask2", { { "Ent0", c.typed } }, "bOK"));
        EXPECT_TRUE(view->HandleMenuCommand(kMethodGoToLineCommand));
        if (c.line < 0) {
            EXPECT_EQ(Doc().Selection().start, 1) << c.typed;
            continue;
        }
        int32_t ls, le;
        Doc().LineRange(c.line, &ls, &le);
        EXPECT_EQ(Doc().Selection().start, ls) << c.typed;
        // The line is not just reached but selected whole.
        EXPECT_EQ(Plain(Doc().SelectionWideText()), Plain(Doc().LineText(c.line))) << c.typed;
    }
}

// Drives the window through its numbered commands, then checks that the command states and the
// Edit menu agree with the undo history those commands left.
TEST_F(MethodEditorViewTest, TheWindowsCommandsAndItsSmallestSize)
{
    // Asks for less than the minimum in both directions; the window takes its smallest size.
    editor->SetSize(300, 200);
    EXPECT_EQ(editor->GetWidth(), kMethodEditorMinWidth);
    EXPECT_EQ(editor->GetHeight(), kMethodEditorMinHeight);
    Type("vAlpha:=1");
    Handle record = editor->Record();
    // 200 is 0xC8, so bit 7 is set; such a number is refused with 0, like an unknown one.
    EXPECT_EQ(OpenMethodEditor(record, 200, nullptr, 0, nullptr), 0) << "a command with its high bit set";
    EXPECT_EQ(OpenMethodEditor(record, 55, nullptr, 0, nullptr), 0) << "an unknown command";
    // A length-prefixed string: the first byte, 5, is the count of characters, and no terminating
    // zero follows.
    const uint8_t pattern[] = { 5, 'A', 'l', 'p', 'h', 'a' };
    EXPECT_EQ(OpenMethodEditor(record, 15, const_cast<uint8_t*>(pattern), 0, nullptr) & 0xFF, 1);
    // Room for the longest length-prefixed string: the length byte and up to 255 characters.
    uint8_t out[256] = {};
    EXPECT_EQ(OpenMethodEditor(record, 127, out, 0, nullptr) & 0xFF, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), "Alpha");
    EXPECT_EQ(OpenMethodEditor(record, 19, nullptr, 0x554E444F, nullptr) & 0xFF, 1) << "'UNDO'";
    // The nine typed characters go in one step, so a run of typing counts as a single undo.
    EXPECT_EQ(Plain(Doc().Text()), "");
    EXPECT_EQ(OpenMethodEditor(record, 19, nullptr, 0x5245444F, nullptr) & 0xFF, 1) << "'REDO'";
    EXPECT_EQ(Plain(Doc().Text()), "vAlpha:=1");
    EXPECT_TRUE(view->IsCommandEnabled(kMethodUndoCommand));
    EXPECT_FALSE(view->IsCommandEnabled(kMethodRedoCommand));
    // The Edit menu's items follow.
    static const uint8_t kTitle[] = { 4, 'E', 'd', 'i', 't' };
    TbMenu* edit = TbMenuNew(1500, kTitle);
    for (const char* item : { "Undo", "Redo", "-", "Cut", "Copy" }) {
        // Makes the length-prefixed text that menus take: the length in the first byte, the
        // characters copied behind it.
        uint8_t text[32] = { uint8_t(std::strlen(item)) };
        std::memcpy(text + 1, item, text[0]);
        TbMenuAppend(edit, text);
    }
    TbMenuInsert(edit, 0);
    // Without a selection there is nothing to cut, while undo stays possible; the item states
    // below follow from that.
    Doc().SetSelection(0, 0);
    view->UpdateCommandStates();
    EXPECT_TRUE(TbMenuItemIsEnabled(edit, 1));
    EXPECT_FALSE(TbMenuItemIsEnabled(edit, 2)) << "nothing to redo";
    // Menu items count from 1 and the separator counts too, so Undo is 1, Redo 2 and Cut 4.
    EXPECT_FALSE(TbMenuItemIsEnabled(edit, 4)) << "no selection to cut";
    view->UpdateCommandStates(true);
    EXPECT_TRUE(TbMenuItemIsEnabled(edit, 2)) << "all enabled again when the pane leaves";
    // The menu is taken out of the menu bar before it is disposed of, so the bar does not keep a
    // menu that is gone.
    TbMenuRemove(1500);
    TbMenuDispose(edit);
    // The commands sent to the record worked on the open editor and opened no further one.
    EXPECT_EQ(CountMethodEditors(), 1);
}

// The steps share one document, so each expected text builds on the step before: undo and redo
// work on the comment that the first step made.
TEST_F(MethodEditorViewTest, TheContextMenuRunsItsChoiceAndGreysWhatCannotBeDone)
{
    // Resource names are length-prefixed: "ME_Find" has 7 characters (\x07) and "ME_FindReplace"
    // 14 (\x0E).
    ASSERT_NE(TbResourceGetByName(0x464F3751, reinterpret_cast<ConstStringPtr>("\x07ME_Find")), nullptr)
        << "the find form is shipped";
    ASSERT_NE(TbResourceGetByName(0x464F3751, reinterpret_cast<ConstStringPtr>("\x0EME_FindReplace")), nullptr);
    Type("vA:=1\rvB:=2");
    int32_t ls, le;
    Doc().LineRange(0, &ls, &le);
    Doc().SetSelection(ls, le);
    VClic right(view->TextLeft(0) + 5, 5, 0, false, true, false, false, false, 1, 0);
    struct Step {
        int16_t item; // of menu 1312
        const char* text;
        // Whether the selection's change count moves. It is separate from the text: "select all"
        // changes the count and leaves the text as it was.
        bool changes;
    };
    const Step steps[] = {
        { 9, "`vA:=1|vB:=2", true },   // comment or uncomment
        { 2, "vA:=1|vB:=2", true },    // undo
        { 3, "`vA:=1|vB:=2", true },   // redo
        { 1, "`vA:=1|vB:=2", false },  // method properties: greyed, nothing chosen
        { 17, "`vA:=1|vB:=2", false }, // the lists' layout saved: the text stays
        { 18, "`vA:=1|vB:=2", true },  // select all
        { 0, "`vA:=1|vB:=2", false },  // dismissed
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.item);
        const uint32_t shown = TbMenuPopUpCount();
        const int32_t changes = Doc().Selection().changeCount;
        // The choice is set before the click, since the menu runs and returns within
        // RightMouseDown.
        TbMenuPopUpScriptItem(step.item);
        EXPECT_TRUE(view->RightMouseDown(right));
        EXPECT_EQ(TbMenuPopUpCount(), shown + 1);
        std::u16string bare = WithoutMarkers(Doc().Text());
        // Takes out non-breaking spaces (0xA0), so the expected strings need to show just the
        // visible characters.
        bare.erase(std::remove(bare.begin(), bare.end(), char16_t(0xA0)), bare.end());
        EXPECT_EQ(Plain(bare), step.text);
        EXPECT_EQ(Doc().Selection().changeCount != changes, step.changes);
    }
    EXPECT_EQ(Plain(Doc().SelectionWideText()).size(), Plain(Doc().Text()).size()) << "all selected";
    TbMenuPopUpScriptClear();
}

TEST_F(MethodEditorViewTest, ATypedCloserFlashesItsOpenerInFourPhasesThatAKeyEnds)
{
    // Static, so the lambda can read it without a capture and still convert to a plain function
    // pointer.
    static uint32_t now = 5000;
    // Replaces the tick clock, so the phases advance when the test says so. The real source must
    // be put back at the end, or later tests would run on a stopped clock.
    TbTicksSetSource([] { return now; });
    struct Case {
        int32_t mode;
        // Whether the flash reaches from the opener to the caret (mode 2) or covers the opener
        // alone (mode 1).
        bool toCaret;
    };
    for (const Case c : { Case { 1, false }, Case { 2, true } }) {
        SCOPED_TRACE(c.mode);
        SetBracketFlashMode(c.mode);
        Doc().SetText(u"");
        view->Changed(false);
        Type("vA:=(1+2");
        EXPECT_EQ(view->FlashPhase(), 0);
        Type(")");
        ASSERT_EQ(view->FlashPhase(), 4);
        // The text before the flash must be "vA:=", so the flash starts at the opening bracket
        // itself.
        EXPECT_EQ(Plain(Doc().Text().substr(0, size_t(view->FlashFrom()))), "vA:=");
        EXPECT_EQ(view->FlashTo(), c.toCaret ? Doc().Selection().start : view->FlashFrom() + 1);
        view->Idle(0);
        EXPECT_EQ(view->FlashPhase(), 4) << "not yet 15 ticks";
        // 15 ticks is exactly the length of a phase: the idle before at 0 ticks kept phase 4, this
        // one steps to 3.
        now += 15;
        view->Idle(0);
        EXPECT_EQ(view->FlashPhase(), 3);
        // Now lies before the time of the last step. The phase must still go from 3 to 2, or a
        // clock set back would leave the flash standing until the time caught up.
        now -= 200; // the clock went back: the phase does not wait for it
        view->Idle(0);
        EXPECT_EQ(view->FlashPhase(), 2);
        view->KeyDown(Key(0x25)); // Left ends the flash
        EXPECT_EQ(view->FlashPhase(), 0);
    }
    SetBracketFlashMode(0);
    Type(")");
    EXPECT_EQ(view->FlashPhase(), 0) << "mode 0 shows nothing";
    ForgetBracketFlashMode();
    TbTicksSetSource(nullptr);
}

// Covers the way from shortcut to dialog to document, then the comment commands and their state in
// a method that may not be edited.
TEST_F(MethodEditorViewTest, FindKeysAndCommentItemsReachTheDocument)
{
    // The find text is kept outside the editor, so a search from another test has to be forgotten
    // first.
    ForgetSearchState();
    Type("vAlpha:=1\rvBeta:=vAlpha");
    Doc().SetSelection(0, 0);
    DialogScript().Push(DialogScriptStep::Form(kFindForm, { { "cFind", "vAlpha" } }, "bOK"));
    view->KeyDown(Key('F', kModifierCommand));
    EXPECT_EQ(DialogScript().LastFormName(), kFindForm);
    EXPECT_EQ(Doc().LineOfOffset(Doc().Selection().start), 0);
    EXPECT_TRUE(view->IsCommandEnabled(kMethodFindNextCommand));
    view->KeyDown(Key('G', kModifierCommand)); // find next
    EXPECT_EQ(Doc().LineOfOffset(Doc().Selection().start), 1);
    EXPECT_TRUE(view->HandleMenuCommand(kMethodCommentCommand));
    EXPECT_NE(Plain(Doc().LineText(1)).find('`'), std::string::npos);
    EXPECT_TRUE(view->HandleMenuCommand(kMethodUncommentCommand));
    EXPECT_EQ(Plain(Doc().LineText(1)).find('`'), std::string::npos);
    Doc().SetEditable(false);
    // Both commands change the text, so they are disabled as soon as the document is not editable.
    EXPECT_FALSE(view->IsCommandEnabled(kMethodReplaceCommand));
    EXPECT_FALSE(view->IsCommandEnabled(kMethodCommentCommand));
    Doc().SetEditable(true);
    ForgetSearchState();
}

// Adds a running debugger to the editor fixture and gives the open method the number 1, because
// breaks are kept by method number and line.
class MethodGutterTest : public MethodEditorViewTest, public debugtest::DebuggerInPlace {
protected:
    void SetUp() override
    {
        // An ASSERT that fails in the base SetUp returns from that function alone. Without the
        // check here this SetUp would go on with an editor or view that may be null.
        MethodEditorViewTest::SetUp();
        if (HasFatalFailure())
            return;
        StartDebugging();
        AddMethod("Typed", {});
        Doc().SetMethodId(1);
        Doc().SetName(u"Typed");
        Doc().SetText(Wide("vA:=1\rvB:=2\rvC:=3"));
        view->Changed(false);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the debugger stops while the editor still exists.
        StopDebugging();
        MethodEditorViewTest::TearDown();
    }
    // A press in the gutter on a line (from 0).
    void Press(int32_t line, bool alt, bool shift)
    {
        // x = 2 is inside the gutter, which is at least 14 wide, and y is the middle of the line.
        // This holds as long as no line is folded and the pane is not scrolled.
        VClic click(2, line * view->LineHeight() + view->LineHeight() / 2, 0, false, false, false, alt, shift, 1, 0);
        view->MouseDown(click);
    }
};

// The steps run on the same breaks: each starts from the state that the one before left, with at
// most one break set at a time.
TEST_F(MethodGutterTest, GutterClicksSetAndClearBreaksAndAltOpensTheirDialog)
{
    struct Step {
        const char* what;
        int32_t line;
        bool alt, shift;
        // Three states in one pointer: null expects no dialog, "" cancels it, and other text names
        // the button to press.
        const char* dialog; // the button pressed in "BreakPoint", null: no dialog expected
        bool breakAfter;
    };
    const Step steps[] = {
        { "a click sets a break", 1, false, false, nullptr, true },
        { "a click on it clears it", 1, false, false, nullptr, false },
        { "Alt on a line without: made, its dialog cancelled, taken back", 2, true, false, "", false },
        { "Alt on a line without: made and kept", 2, true, false, "bOK", true },
        { "Alt on a break: its dialog, the break stays", 2, true, false, "bOK", true },
        { "Alt and Shift on a break: cleared without a dialog", 2, true, true, nullptr, false },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int32_t dialogs = DialogScript().DialogsRun();
        // The answer is queued before the press, as the dialog runs inside the click.
        if (step.dialog && *step.dialog)
            DialogScript().Push(DialogScriptStep::Form("BreakPoint", {}, step.dialog));
        else if (step.dialog)
            DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
        Press(step.line, step.alt, step.shift);
        // Counts the dialogs of this step alone, so an unexpected dialog is caught as well as a
        // missing one.
        EXPECT_EQ(DialogScript().DialogsRun() - dialogs, step.dialog ? 1 : 0);
        EXPECT_EQ(Doc().BreakIdAt(step.line) != 0, step.breakAfter);
        EXPECT_EQ(Manager().BreakCount(), step.breakAfter ? 1 : 0);
        if (step.breakAfter) {
            ABreakDesc* d = Manager().BreakAt(0);
            EXPECT_EQ(d->CodeNumber(), 1);
            EXPECT_EQ(d->Line(), step.line + 1);
            EXPECT_TRUE(d->Persistent());
        }
        // The scripted answer was used up; one left over would answer the next step's dialog.
        EXPECT_EQ(DialogScript().Pending(), 0u);
    }
    // A method not yet saved has no number: no break is made for it.
    Doc().SetMethodId(0);
    Press(0, false, false);
    EXPECT_EQ(Manager().BreakCount(), 0);
}

// The clicks and keys go to the window here and not to the pane, because what is tested is which
// of the two, field or pane, gets them.
TEST_F(MethodEditorViewTest, TheSearchFieldFindsWhatIsTypedThereAndGivesTheFocusBack)
{
    ForgetSearchState();
    Type("vAlpha:=1\rvBeta:=2\rvGamma:=3");
    ME_SearchField* field = editor->SearchField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetY() + field->GetHeight(), editor->GetHeight()) << "along the window's bottom";
    // A press in the field, through the window, takes the focus there.
    VClic press(field->GetX() + 20, field->GetY() + 8, 0, false, false, false, false, false, 1, 0);
    editor->DispatchClick(press);
    ASSERT_TRUE(field->IsFocused());
    // The window passes the keys to whatever has the focus; calling the pane's KeyDown would
    // bypass that.
    for (char c : std::string("Beta"))
        editor->KeyDown(Char(c));
    EXPECT_EQ(Plain(Doc().Text()), "vAlpha:=1|vBeta:=2|vGamma:=3") << "typed into the field, not the method";
    editor->KeyDown(Key(0x0D));
    EXPECT_EQ(Plain(Doc().SelectionWideText()), "Beta") << "found above the caret";
    EXPECT_TRUE(TheSearchState().findText.empty()) << "the dialogs' find text stays";
    editor->KeyDown(Key(0x1B)); // Escape: back to the pane
    EXPECT_TRUE(view->IsFocused());
    ForgetSearchState();
}

// The submenu shows the copy history first, then a separator, then the numbered clipboards that
// hold something, so item numbers depend on what is filled.
TEST_F(MethodEditorViewTest, TheContextMenusClipboardsListPastesTheChosenEntry)
{
    ClearMethodClipboards();
    Type("vA:=1");
    VClic right(view->TextLeft(0) + 5, 5, 0, false, true, false, false, false, 1, 0);
    // Nothing copied yet: the list is greyed and nothing comes of it.
    TbMenuPopUpScriptSubmenuItem(kMethodClipboardsSubmenu, 1);
    view->RightMouseDown(right);
    EXPECT_EQ(Plain(Doc().Text()), "vA:=1");
    Doc().SetSelection(0, int32_t(Doc().Text().size()));
    Doc().CopyText();
    // Stored as entry 4; entries 0 to 3 are empty and are not listed, so it becomes item 3, right
    // after the separator.
    SetMethodNumberedEntry(4, u"vN:=4");
    struct Step {
        int16_t item;
        const char* text;
    };
    // The history's entry, a separator, numbered clipboard 4.
    const Step steps[] = { { 1, "vA:=1vA:=1" }, { 2, "vA:=1vA:=1" }, { 3, "vA:=1vA:=1vN:=4" } };
    // Puts the caret at the end, so that each paste adds to the text. The right click near the
    // line's start does not move it: "vN:=4" also lands at the end.
    Doc().SetSelection(int32_t(Doc().Text().size()), int32_t(Doc().Text().size()));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.item);
        TbMenuPopUpScriptSubmenuItem(kMethodClipboardsSubmenu, step.item);
        view->RightMouseDown(right);
        EXPECT_EQ(Plain(Doc().Text()), step.text);
    }
    EXPECT_EQ(TbMenuFindSubmenu(kMethodClipboardsSubmenu), nullptr) << "the list goes with the menu";
    TbMenuPopUpScriptClear();
    ClearMethodClipboards();
}

// A press inside the selection, a move and the release, the points in the pane's own
// coordinates (Ctrl: a copy).
void DragInPane(ME_EditorView* view, int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, bool copy = false)
{
    // The press and the release are named variables because MouseDown and MouseUp take their click
    // by reference; MouseDragged accepts a temporary.
    VClic press = Click(fromX, fromY, 1, false, copy);
    view->MouseDown(press);
    view->MouseDragged(Click(toX, toY, 1, false, copy));
    VClic release = Click(toX, toY, 1, false, copy);
    view->MouseUp(release);
}

// Each case sets up the same three lines, selects the first with its break and presses two
// characters into it; the cases differ in where the button is released and in what is allowed.
TEST_F(MethodEditorViewTest, ASelectionDraggedInThePaneMovesIsCopiedOrStays)
{
    const int32_t h = view->LineHeight();
    struct Case {
        const char* what;
        int32_t toLine;  // the release at the start of that line, or
        int32_t toUnits; // when toLine < 0, that many units into the dragged line
        bool copy, allowDrag, editable;
        const char* text;
        // Whether the drag ends without a drop, which leaves an empty selection at the pressed
        // character, as a plain click would.
        bool caretAtPress;
    };
    const Case cases[] = {
        { "moved", 2, 0, false, true, true, "vB:=2|vA:=1|vC:=3", false },
        { "copied with Ctrl", 2, 0, true, true, true, "vA:=1|vB:=2|vA:=1|vC:=3", false },
        { "released where pressed", -1, 2, false, true, true, "vA:=1|vB:=2|vC:=3", true },
        { "onto itself", -1, 4, false, true, true, "vA:=1|vB:=2|vC:=3", true },
        { "a method that may not change", 2, 0, false, true, false, "vA:=1|vB:=2|vC:=3", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TheSyntaxStyles().allowDrag = c.allowDrag;
        // The case before may have left the document locked; it is opened for the set-up, and the
        // case's own setting follows once text and selection are in place.
        Doc().SetEditable(true);
        Doc().SetText(Wide("vA:=1\rvB:=2\rvC:=3"));
        view->Changed(false);
        int32_t ls, le;
        Doc().LineRange(0, &ls, &le);
        // The range takes in the line break, so a moved line arrives as a whole line: "vA:=1|" put
        // before "vC:=3" gives "vB:=2|vA:=1|vC:=3".
        Doc().SetSelection(ls, le);
        Doc().SetEditable(c.editable);
        int32_t px, py;
        const int32_t press = OffsetInLine(0, 2);
        view->PointOf(press, &px, &py);
        // Over the selection the move cursor shows.
        EXPECT_EQ(view->GetCursorAt(VPoint(px, py + h / 2)), kMethodDragMoveCursor);
        int32_t tx = view->TextLeft(0) + 1, ty = c.toLine * h + h / 2;
        if (c.toLine < 0)
            view->PointOf(OffsetInLine(0, c.toUnits), &tx, &ty), ty += h / 2;
        VClic down = Click(px, py + h / 2, 1, false, c.copy);
        view->MouseDown(down);
        EXPECT_TRUE(view->IsDraggingText());
        view->MouseDragged(Click(tx, ty, 1, false, c.copy));
        // A mark is expected just where a drop would change something. Inside the dragged text, or
        // in a method that may not change, it is -1.
        if (c.toLine >= 0 && c.editable) {
            Doc().LineRange(c.toLine, &ls, &le);
            EXPECT_EQ(view->DropMark(), view->OffsetAt(tx, ty)) << "the insertion mark where it would go";
            EXPECT_EQ(Doc().LineOfOffset(view->DropMark()), c.toLine);
        } else {
            EXPECT_EQ(view->DropMark(), -1);
        }
        VClic up = Click(tx, ty, 1, false, c.copy);
        view->MouseUp(up);
        EXPECT_FALSE(view->IsDraggingText());
        EXPECT_EQ(view->DropMark(), -1);
        EXPECT_EQ(Plain(Doc().Text()), c.text);
        if (c.caretAtPress) {
            EXPECT_EQ(Doc().Selection().start, press) << "not dropped: the caret at the press";
            EXPECT_EQ(Doc().Selection().end, press);
        }
    }
    Doc().SetEditable(true);
    // Without drags a press in the selection starts a new one there.
    TheSyntaxStyles().allowDrag = false;
    Doc().SetText(Wide("vA:=1\rvB:=2"));
    view->Changed(false);
    Doc().SetSelection(0, int32_t(Doc().Text().size()));
    int32_t px, py;
    view->PointOf(OffsetInLine(0, 2), &px, &py);
    EXPECT_EQ(view->GetCursorAt(VPoint(px, py + h / 2)), 1);
    VClic down = Click(px, py + h / 2);
    view->MouseDown(down);
    EXPECT_FALSE(view->IsDraggingText());
    // The press collapsed the selection at once, where with dragging allowed it would have been
    // kept until the release.
    EXPECT_EQ(Doc().Selection().start, Doc().Selection().end);
    TheSyntaxStyles().allowDrag = true;
    // Both drag cursors are shipped.
    for (int16_t id : { int16_t(kMethodDragMoveCursor), int16_t(kMethodDragCopyCursor) }) {
        Handle cursor = TbResourceGet("CURS"_os, id);
        ASSERT_NE(cursor, nullptr) << "'CURS' " << id << " is not shipped";
        // A 'CURS' resource is 32 bytes of image, 32 of mask and 4 for the hot spot, 68 in all.
        EXPECT_EQ(TbResourceGetSize(cursor), 68) << id;
        TbResourceRelease(cursor);
    }
}

// The drag starts in one pane and ends over another window, so the target point is converted
// twice: to the screen, then into the source pane's coordinates.
TEST_F(MethodEditorViewTest, TextDraggedIntoAnotherMethodsWindowIsCopiedThere)
{
    // Made after the fixture's editor, so its window is in front; the fixture does not own it, and
    // it is deleted at the end of the test.
    auto* other = new MethodEditor(nullptr);
    ASSERT_TRUE(other->OpenMethod(0, u"Other"));
    ME_EditorView* target = other->View();
    other->Document().SetText(Wide("vZ:=0"));
    target->Changed(false);
    Doc().SetText(Wide("vA:=1\rvB:=2"));
    view->Changed(false);
    int32_t ls, le;
    Doc().LineRange(0, &ls, &le);
    Doc().SetSelection(ls, le);
    // The target's first line start on the screen, in the source pane's coordinates.
    const int32_t h = view->LineHeight();
    int32_t sx, sy, ox, oy;
    target->ContentToScreen(target->TextLeft(0) + 1, h / 2, &sx, &sy);
    view->GetScreenOrigin(&ox, &oy);
    ASSERT_EQ(ME_EditorView::PaneAtScreen(sx, sy), target) << "the other window is in front there";
    int32_t px, py;
    view->PointOf(OffsetInLine(0, 2), &px, &py);
    // Subtracting the source pane's screen origin and adding its scroll position turns the screen
    // point into the content coordinates that the mouse methods take.
    DragInPane(view, px, py + h / 2, sx - ox + view->GetScrollX(), sy - oy + view->GetScrollY());
    EXPECT_EQ(Plain(other->Document().Text()), "vA:=1|vZ:=0") << "copied";
    // The drop is recorded in the undo history of the method that received the text.
    EXPECT_EQ(other->Document().UndoHistory().TopKind(), kUndoDrop);
    EXPECT_EQ(Plain(Doc().Text()), "vA:=1|vB:=2") << "the source stays";
    delete other;
}

// The framework's drags over a pane: a scrap with text goes in at the selection at the
// pane's next idle as one paste; an object's name at the drop; another method's
// selection is copied; no text, or a method that is not editable, takes nothing.
TEST_F(MethodEditorViewTest, FrameworkDragsDropAScrapsTextAnObjectsNameAndAnotherMethodsSelection)
{
    // Builds a drag that offers the given flavors with all action bits set. A null text leaves the
    // scrap empty, which differs from offering an empty text.
    auto dragOf = [](VFrame* source, std::initializer_list<const char16_t*> flavors, const char* text) {
        auto d = std::make_unique<VDragDropDragger>(source, 0xFFFFFFFFu);
        VDragDropProperties offered;
        for (const char16_t* f : flavors)
            offered.AddFlavor(1, 0, f);
        offered.SetActions(0xFFFFFFFFu);
        d->SetFlavors(offered);
        if (text)
            d->GetDragScrap()->PutData("TEXT"_os, text, int32_t(std::strlen(text)));
        return d;
    };
    Doc().SetText(Wide("vA:=1\rvB:=2"));
    view->Changed(false);
    Doc().SetSelection(0, 0);
    const int32_t h = view->LineHeight();
    int32_t sx = 0, sy = 0;
    // A point at the start of the second line, away from the selection at 0. It tells a paste at
    // the selection from an insertion at the drop.
    view->ContentToScreen(view->TextLeft(1) + 1, h + h / 2, &sx, &sy);

    auto empty = dragOf(nullptr, { u"__SCRAP__" }, nullptr);
    EXPECT_FALSE(view->AcceptsDrop(*empty, VPoint(sx, sy))) << "a scrap without text";
    auto foreign = dragOf(nullptr, { u"somethingElse" }, "vX:=1");
    EXPECT_FALSE(view->AcceptsDrop(*foreign, VPoint(sx, sy)));

    auto scrap = dragOf(nullptr, { u"__SCRAP__" }, "vQ:=9\r");
    ASSERT_TRUE(view->AcceptsDrop(*scrap, VPoint(sx, sy)));
    // The drop is accepted now, but the text goes in at the next Idle, so the document must still
    // be unchanged right after this call.
    view->Drop(*scrap, VPoint(sx, sy), 0);
    EXPECT_EQ(Plain(Doc().Text()), "vA:=1|vB:=2") << "not before the pane's idle";
    view->Idle(0);
    EXPECT_EQ(Plain(Doc().Text()), "vQ:=9|vA:=1|vB:=2") << "at the selection";
    Doc().Undo();
    EXPECT_EQ(Plain(Doc().Text()), "vA:=1|vB:=2") << "one paste, one undo";

    // An object's name only when a list dragged its line: the Explorer's, or one of
    // this window's own lists (another window's lists are refused).
    auto object = dragOf(nullptr, { u"__OBJECT7Q__" }, "Thing");
    ForgetListLineDrag();
    EXPECT_FALSE(view->AcceptsDrop(*object, VPoint(sx, sy))) << "a form object's drag is no name";
    // The list's name and its window are recorded separately from the drag itself; the same object
    // drag is refused or accepted by this record alone.
    RecordListLineDrag("me_lh_liste2", nullptr);
    EXPECT_FALSE(view->AcceptsDrop(*object, VPoint(sx, sy))) << "another window's list";
    RecordListLineDrag("me_lh_liste2", view->GetWindow());
    EXPECT_TRUE(view->AcceptsDrop(*object, VPoint(sx, sy))) << "this window's list";
    RecordListLineDrag("explo_lh_method");
    ASSERT_TRUE(view->AcceptsDrop(*object, VPoint(sx, sy)));
    // The expected text is built before the drop, as the offset under the point is that of the
    // unchanged text.
    std::u16string expected = Doc().Text();
    const int32_t at = view->OffsetAtScreen(sx, sy);
    ASSERT_GT(at, OffsetInLine(1, 0) - 1);
    expected.insert(size_t(at), u"Thing");
    view->Drop(*object, VPoint(sx, sy), 0);
    EXPECT_EQ(Plain(Doc().Text()), Plain(expected)) << "the name at the drop";
    EXPECT_EQ(Doc().UndoHistory().TopKind(), kUndoDrop);
    ForgetListLineDrag();

    // Another method's selected line, dragged by its pane, is copied here.
    auto* other = new MethodEditor(nullptr);
    ASSERT_TRUE(other->OpenMethod(0, u"Other"));
    other->Document().SetText(Wide("vZ:=0"));
    other->View()->Changed(false);
    other->Document().SetSelection(0, int32_t(other->Document().Text().size()));
    Doc().SetText(Wide("vA:=1\rvB:=2"));
    view->Changed(false);
    // The text was replaced, so the screen point is worked out again from the new layout.
    view->ContentToScreen(view->TextLeft(1) + 1, h + h / 2, &sx, &sy);
    auto pane = dragOf(other->View(), { u"__METHOD_EDITOR__" }, nullptr);
    int32_t ox = 0, oy = 0;
    other->View()->GetWindow()->GetScreenOrigin(&ox, &oy);
    // A drag that has a source pane gives its point relative to that pane's window, so the
    // window's origin is subtracted. The drags above have no source and use screen coordinates.
    ASSERT_TRUE(view->AcceptsDrop(*pane, VPoint(sx - ox, sy - oy)));
    expected = Doc().Text();
    expected.insert(size_t(view->OffsetAtScreen(sx, sy)), u"vZ:=0");
    view->Drop(*pane, VPoint(sx - ox, sy - oy), 0);
    EXPECT_EQ(Plain(Doc().Text()), Plain(expected)) << "copied at the drop";
    EXPECT_EQ(Plain(other->Document().Text()), "vZ:=0") << "the source stays";

    Doc().SetEditable(false);
    // The same scrap was accepted earlier in this test, so the refusal comes from the document's
    // state and not from the drag.
    EXPECT_FALSE(view->AcceptsDrop(*scrap, VPoint(sx, sy))) << "a method that is not editable";
    Doc().SetEditable(true);
    delete other;
}

// The document stores line widths that its main pane measures, and the pane's scroll extent
// follows from the widest of them.
TEST_F(MethodEditorViewTest, TheDocumentMeasuresItsLinesThroughItsMainPaneAndWidensTheExtent)
{
    EXPECT_TRUE(Doc().HasPane(view));
    EXPECT_EQ(Doc().MainPane(), view);
    std::string longLine = "vA:=\"";
    // 300 characters make the line wider than the pane, which the check on longWidth confirms
    // before the extent is looked at.
    longLine.append(300, 'x');
    longLine += "\"";
    Doc().SetText(Wide("vB:=1\r" + longLine));
    view->Changed(false);
    const int32_t shortWidth = Doc().Lines()[0].width, longWidth = Doc().Lines()[1].width;
    EXPECT_EQ(shortWidth, view->MeasureLine(0));
    EXPECT_GT(longWidth, view->GetWidth());
    EXPECT_GT(longWidth, shortWidth);
    EXPECT_EQ(Doc().WidestLine(), longWidth + 50);
    // The extent is the document's widest line (longWidth + 50) plus another 100, so 150 over the
    // measured line.
    EXPECT_EQ(view->GetExtentWidth(), longWidth + 150) << "the pane scrolls to the widest line";
    Doc().SetText(Wide("vB:=1"));
    view->Changed(false);
    EXPECT_EQ(Doc().WidestLine(), Doc().Lines()[0].width + 50);
    EXPECT_EQ(view->GetExtentWidth(), view->GetWidth()) << "narrow lines: the width follows the pane again";
}

// The registration is process-wide and holds one callback. Each refusal gives 0xFFFF and leaves
// the state as it was; the test forgets the callback before and after.
TEST(MethodEditorPluginCallback, OneCallbackIsKeptWithItsFlags)
{
    ForgetMethodEditorPluginCallback();
    auto callback = [](int32_t, void*) { return int32_t(1); };
    auto other = [](int32_t, void*) { return int32_t(2); };
    EXPECT_EQ(SetMethodEditorPluginCallback(nullptr, 0), 0xFFFF);
    // 0x8001 has bit 15 and bit 0 set. The callback is valid, so the refusal comes from the flags.
    EXPECT_EQ(SetMethodEditorPluginCallback(callback, 0x8001), 0xFFFF) << "flag bit 15 refused";
    EXPECT_EQ(MethodEditorPluginCallbackOf(), nullptr);
    EXPECT_EQ(SetMethodEditorPluginCallback(callback, 0x0003), 0);
    EXPECT_EQ(SetMethodEditorPluginCallback(other, 0), 0xFFFF) << "one is registered already";
    uint16_t flags = 0;
    // The refused second call replaced neither the callback nor its flags. The cast turns the
    // lambda into the function pointer that was stored.
    EXPECT_EQ(MethodEditorPluginCallbackOf(&flags), static_cast<MethodEditorPluginCallback>(callback));
    EXPECT_EQ(flags, 3);
    ForgetMethodEditorPluginCallback();
    EXPECT_EQ(SetMethodEditorPluginCallback(other, 0), 0);
    ForgetMethodEditorPluginCallback();
}

TEST_F(MethodEditorViewTest, AListEntryDroppedOnThePaneGoesInWhereItWasLetGo)
{
    Doc().SetText(Wide("vA:=1\rvB:=2"));
    view->Changed(false);
    ME_ElementList* list = nullptr;
    int32_t entry = -1;
    // Both loops stop once entry is set, so list still points to the list that holds the entry. If
    // none is found, the ASSERT below ends the test before list is used.
    for (int32_t k = 0; k < kMaxMethodLists && entry < 0; ++k)
        if ((list = editor->List(k)))
            for (size_t i = 0; i < list->Entries().size() && entry < 0; ++i)
                if (list->Entries()[i].insert == u"[Customers]")
                    entry = int32_t(i);
    ASSERT_GE(entry, 0) << "no list shows the table";
    // Let go at the start of the second line.
    int32_t x, y;
    view->PointOf(OffsetInLine(1, 0), &x, &y);
    int32_t sx, sy;
    view->ContentToScreen(x, y + view->LineHeight() / 2, &sx, &sy);
    ASSERT_TRUE(list->DropEntryAt(entry, sx, sy));
    EXPECT_EQ(Plain(Doc().Text()), "vA:=1|[Customers]vB:=2");
    // Nowhere near a pane, or into a method that may not change: nothing.
    EXPECT_FALSE(list->DropEntryAt(entry, 1020, 760));
    Doc().SetEditable(false);
    EXPECT_FALSE(list->DropEntryAt(entry, sx, sy));
    Doc().SetEditable(true);
    // Neither refused drop changed the text left by the first one.
    EXPECT_EQ(Plain(Doc().Text()), "vA:=1|[Customers]vB:=2");
}

} // namespace
