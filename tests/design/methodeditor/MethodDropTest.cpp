// Drops into a method document over the real line parser (a selection moved or copied
// within the method, copied from another one, a dropped name), each one undo step;
// the pending error of a failed run shown at its line; the problem of a line the
// parser refuses.
#include "design/methodeditor/MethodDocument.h"
#include "design/methodeditor/MethodEditorView.h"
#include "design/methodeditor/MethodUndo.h"

#include "host/DialogProvider.h"
#include "language/runtime/RuntimeErrors.h"
#include "tests/language/code/MethodTextFixture.h"

#include <gtest/gtest.h>

namespace {

using codetest::Wide;

// The document separates its lines with this one unit, so the helpers below test for it and not
// for LF.
constexpr char16_t kCR = 13;

// Drops the markers first, then narrows each unit to one Mac character and writes a CR as '|', so
// a text of several lines compares with one literal: "vA:=1\rvB:=2" reads "vA:=1|vB:=2". A '|' in
// the method itself would look like a line break, so the sources here have none.
std::string Plain(const std::u16string& text)
{
    std::string out;
    for (char16_t c : WithoutMarkers(text))
        out += c == kCR ? '|' : char(MacCharacterOf(c));
    return out;
}

// The pending method error lives outside any document and outlasts a test, so it is taken both
// before and after each one; an error left over would otherwise show up in the next ShowLastError.
// The dialog echo is off while a test runs and on again before the base class tears down.
class MethodDropTest : public codetest::MethodTextFixture {
protected:
    void SetUp() override
    {
        MethodTextFixture::SetUp();
        DialogSetEcho(false);
        TakePendingMethodError();
    }
    void TearDown() override
    {
        TakePendingMethodError();
        DialogSetEcho(true);
        MethodTextFixture::TearDown();
    }
    // Lines count from 0. The offset holds only until the next edit, so the tests ask for it right
    // before the drop.
    static int32_t LineStart(const ME_Document& doc, int32_t line)
    {
        int32_t s, e;
        doc.LineRange(line, &s, &e);
        return s;
    }
    // Line `line` selected with its CR.
    static void SelectLine(ME_Document& doc, int32_t line)
    {
        int32_t s, e;
        doc.LineRange(line, &s, &e);
        doc.SetSelection(s, e);
    }
};

TEST_F(MethodDropTest, ASelectionDroppedInItsOwnMethodMovesOrCopiesAsOneStep)
{
    const char* source = "vA:=1\rvB:=2\rvC:=3";
    // dropLine and dropInside exclude each other: the one not used is -1. An undoKind of 0 means
    // that no step may be recorded.
    struct Case {
        const char* what;
        int32_t selectedLine;
        int32_t dropLine;   // the drop at that line's start
        int32_t dropInside; // or, when >= 0, that many units into the selection
        bool copy;
        bool taken;
        const char* text;
        int32_t undoKind;
    };
    const Case cases[] = {
        { "moved below", 0, 2, -1, false, true, "vB:=2|vA:=1|vC:=3", kUndoDragMove },
        { "moved up one line", 1, 0, -1, false, true, "vB:=2|vA:=1|vC:=3", kUndoDragMove },
        { "copied below", 0, 2, -1, true, true, "vA:=1|vB:=2|vA:=1|vC:=3", kUndoDrop },
        { "onto its own end", 0, 1, -1, false, true, "vA:=1|vB:=2|vC:=3", 0 },
        { "inside itself", 1, -1, 2, false, false, "vA:=1|vB:=2|vC:=3", 0 },
    };
    for (const Case& c : cases) {
        ME_Document doc;
        doc.SetText(Wide(source));
        SelectLine(doc, c.selectedLine);
        int32_t pos = c.dropLine >= 0 ? LineStart(doc, c.dropLine) : doc.Selection().start;
        // Stepping by NextPosition, not by adding to pos, keeps the drop off the inside of a
        // marker. With dropInside at -1 the loop does not run.
        for (int32_t k = 0; k < c.dropInside; ++k)
            doc.NextPosition(pos);
        // Passing the document as its own source is what makes this a drop within one method. The
        // position is given in the text as it stands before the dragged line is taken out.
        EXPECT_EQ(doc.DropText(doc, pos, c.copy), c.taken) << c.what;
        EXPECT_EQ(Plain(doc.Text()), c.text) << c.what;
        EXPECT_EQ(doc.UndoHistory().TopKind(), c.undoKind) << c.what;
        // Without a step there is nothing to undo, and the checks below would fail for a drop that
        // changed nothing.
        if (c.undoKind == 0)
            continue;
        EXPECT_TRUE(doc.IsDirty()) << c.what;
        doc.Undo();
        EXPECT_EQ(Plain(doc.Text()), "vA:=1|vB:=2|vC:=3") << c.what << ": one undo puts it back";
        // The removal and the insertion of a move must share one step; if they were two, an undo
        // would still be possible here.
        EXPECT_FALSE(doc.CanUndo()) << c.what;
        doc.Redo();
        EXPECT_EQ(Plain(doc.Text()), c.text) << c.what << ": and redo again";
    }
}

TEST_F(MethodDropTest, AMovedLineKeepsItsBlockIndentedAndTheCaretAfterIt)
{
    ME_Document doc;
    doc.SetText(Wide("vA:=1\rIf (True)\rEnd if"));
    SelectLine(doc, 0);
    ASSERT_TRUE(doc.DropText(doc, LineStart(doc, 2), false));
    EXPECT_EQ(Plain(doc.Text()), "If (True)|vA:=1|End if ");
    EXPECT_EQ(doc.Lines()[1].indent, 1) << "the moved line is inside the block now";
    EXPECT_EQ(doc.Selection().start, doc.Selection().end);
    EXPECT_EQ(doc.LineOfOffset(doc.Selection().start), 2) << "the caret after the dropped text";
}

TEST_F(MethodDropTest, TextFromAnotherMethodIsCopiedAndTheSourceStays)
{
    ME_Document from, to;
    from.SetText(Wide("vX:=9\rvY:=8"));
    // Cleared so that the check after the drop can tell whether the source was touched.
    from.SetDirty(false);
    SelectLine(from, 0);
    to.SetText(Wide("vA:=1"));
    ASSERT_TRUE(to.DropText(from, 0, false)) << "copied even without Ctrl";
    EXPECT_EQ(Plain(to.Text()), "vX:=9|vA:=1");
    EXPECT_EQ(to.UndoHistory().TopKind(), kUndoDrop);
    EXPECT_EQ(Plain(from.Text()), "vX:=9|vY:=8");
    EXPECT_FALSE(from.IsDirty());

    // A method that may not change beeps and takes nothing; nor is an empty selection
    // or a position past the end dropped.
    to.SetEditable(false);
    EXPECT_FALSE(to.DropText(from, 0, true));
    to.SetEditable(true);
    from.SetSelection(0, 0);
    EXPECT_FALSE(to.DropText(from, 0, true));
    // A selection with text again, so that only the position can be the reason for the next
    // refusal. The text size itself is a valid position, for a drop at the very end; one more is
    // not.
    SelectLine(from, 1);
    EXPECT_FALSE(to.DropText(from, int32_t(to.Text().size()) + 1, true));
    EXPECT_EQ(Plain(to.Text()), "vX:=9|vA:=1");
}

TEST_F(MethodDropTest, ADroppedNameGoesInAtThePositionAsOneStep)
{
    ME_Document doc;
    doc.SetText(Wide("vA:=1"));
    const int32_t end = int32_t(doc.Text().size());
    // The name brings its own leading CR, which puts it on a new line after "vA:=1".
    ASSERT_TRUE(doc.DropName(end, Wide("\r[Contacts]Name:=\"x\"")));
    EXPECT_EQ(Plain(doc.Text()), "vA:=1|[Contacts]Name:=\"x\"");
    EXPECT_EQ(doc.UndoHistory().TopKind(), kUndoDrop);
    doc.Undo();
    EXPECT_EQ(Plain(doc.Text()), "vA:=1");
    EXPECT_FALSE(doc.DropName(0, u""));
}

TEST_F(MethodDropTest, ThePendingErrorOfARunIsShownAtItsLineAndTakenOnce)
{
    ME_Document doc;
    doc.SetText(Wide("vA:=1\rvB:=2\rvC:=3"));
    struct Case {
        bool set;
        int32_t line;
        bool shown;
    };
    const Case cases[] = { { true, 2, true }, { true, 3, true }, { true, 4, false }, { true, 0, false }, { false, 1, false } };
    for (const Case& c : cases) {
        // Puts the selection back at the start, so that the one left by the case before cannot
        // pass for this one's.
        doc.SetSelection(0, 0);
        if (c.set)
            SetPendingMethodError(c.line, "Boom");
        EXPECT_EQ(doc.ShowLastError(), c.shown) << c.line;
        // An error that cannot be shown is used up as well; otherwise it would turn up at the next
        // call.
        EXPECT_FALSE(TakePendingMethodError().set) << "taken in every case";
        if (!c.shown)
            continue;
        EXPECT_EQ(Plain(doc.ErrorText()), "Boom");
        EXPECT_EQ(doc.LineOfOffset(doc.Selection().start), c.line - 1);
        // The whole line is selected, not just a caret set at its start.
        EXPECT_EQ(Plain(doc.SelectionWideText()), Plain(doc.LineText(c.line - 1)));
    }
    // The line is noted by the one who knows the call chain; nothing pending, nothing noted.
    SetPendingMethodErrorLine(2);
    EXPECT_FALSE(TakePendingMethodError().set);
}

TEST_F(MethodDropTest, TheHelpKeyTellsTheProblemOfARefusedLine)
{
    ME_Document doc;
    EXPECT_FALSE(doc.ShowLineProblem(Wide("vA:=1")));
    EXPECT_TRUE(doc.ErrorText().empty());
    // The text to check is the argument: the document itself is empty throughout.
    EXPECT_TRUE(doc.ShowLineProblem(Wide("vA:=1 ? 2\rvB:=2")));
    EXPECT_FALSE(doc.ErrorText().empty());
}

} // namespace

namespace {

TEST(MethodTextDragScroll, NearAnEdgeThatCanStillScrollThePaneScrollsByTheOvershoot)
{
    struct Case {
        const char* where;
        int32_t x, y, width, height, scrollX, scrollY;
        bool scrolls;
        int32_t dx, dy;
    };
    // A pane of 400 x 300 over a text of 1000 x 2000.
    const Case cases[] = {
        { "the middle", 200, 150, 400, 300, 0, 100, false, 0, 0 },
        { "3 pixels from the bottom", 200, 297, 400, 300, 0, 100, true, 0, 7 },
        { "4 pixels from the top", 200, 4, 400, 300, 0, 100, true, 0, -6 },
        { "the top, already at the start", 200, 4, 400, 300, 0, 0, false, 0, 0 },
        { "the left, scrolled right", 2, 150, 400, 300, 50, 100, true, -8, 0 },
        { "the right at the text's end", 398, 150, 400, 300, 600, 100, false, 0, 0 },
        { "a corner", 398, 298, 400, 300, 0, 100, true, 8, 8 },
        { "the top near the start: no further than it", 200, 0, 400, 300, 0, 4, true, 0, -4 },
        { "a pane of 30 pixels", 5, 5, 30, 300, 50, 100, false, 0, 0 },
    };
    for (const Case& c : cases) {
        // Starting from 99 shows that both amounts are written, as 0, even when the call returns
        // false.
        int32_t dx = 99, dy = 99;
        EXPECT_EQ(TextDragScrollAmount(c.x, c.y, c.width, c.height, c.scrollX, c.scrollY, 1000, 2000, &dx, &dy),
                  c.scrolls)
            << c.where;
        EXPECT_EQ(dx, c.dx) << c.where;
        EXPECT_EQ(dy, c.dy) << c.where;
    }
}

} // namespace
