// Selection, caret and undo of the method document over the real line parser: the
// anchor kept by extension, caret motion, expand and shrink in nested parentheses and
// blocks, the caret's blink and the drag throttle with a clock that goes back, and
// the undo groups of typing, key deletions and pastes with their redo.
#include "design/methodeditor/MethodClipboards.h"
#include "design/methodeditor/MethodDocument.h"
#include "design/methodeditor/MethodSelection.h"
#include "design/methodeditor/MethodUndo.h"

#include "host/DialogProvider.h"
#include "tests/language/code/MethodTextFixture.h"

#include <gtest/gtest.h>

namespace {

using codetest::Wide;

constexpr char16_t kCR = 13;

// The anonymous namespace keeps this copy apart from the helper of the same name in the drop
// tests.
std::string Plain(const std::u16string& text)
{
    std::string out;
    for (char16_t c : WithoutMarkers(text))
        out += c == kCR ? '|' : char(MacCharacterOf(c));
    return out;
}

std::string Selected(const ME_Document& doc) { return Plain(doc.SelectionWideText()); }

// The text offset of the n-th visible character c (from 0), markers skipped.
int32_t OffsetOf(const ME_Document& doc, char16_t c, int n = 0)
{
    const std::u16string& t = doc.Text();
    for (size_t i = 0; i < t.size();) {
        // A marker is a unit n of at most 4, then n units, then n again, so it spans n + 2 units:
        // with n = 3 at i, the closing 3 is at i + 4 and the scan goes on at i + 5. The bounds
        // test comes before the closing unit is read. A low unit without its partner counts as an
        // ordinary character.
        if (t[i] <= 4 && i + t[i] + 1 < t.size() && t[i + t[i] + 1] == t[i]) {
            i += t[i] + 2u;
            continue;
        }
        // The comparison comes first, so n goes down only on a match: with n = 1 the first match
        // is passed over and the second returned.
        if (t[i] == c && n-- == 0)
            return int32_t(i);
        ++i;
    }
    // Callers use the result unchecked as a selection offset, so they must ask for a character
    // that is in the text.
    return -1;
}

class MethodEditingTest : public codetest::MethodTextFixture {
protected:
    void SetUp() override
    {
        MethodTextFixture::SetUp();
        DialogSetEcho(false);
    }
    void TearDown() override
    {
        DialogSetEcho(true);
        MethodTextFixture::TearDown();
    }
    // Sends each character through TypeChar, as keys would arrive, so rendering and undo grouping
    // run as they do for typing. A '\n' in the literal becomes the CR that ends a line.
    void Type(ME_Document& doc, const std::string& text)
    {
        for (char c : text)
            doc.TypeChar(char16_t(c == '\n' ? kCR : c));
    }
};

TEST(MethodSelection, ExtensionKeepsTheAnchorRangeOnEitherSide)
{
    struct Case {
        int32_t to, start, end;
    };
    // The anchor is the word [10, 15).
    const Case cases[] = { { 20, 10, 20 }, { 3, 3, 15 }, { 12, 10, 15 }, { 15, 10, 15 }, { 10, 10, 15 } };
    for (const Case& c : cases) {
        ME_Selection s;
        // The ends are given in reverse on purpose: the range and its anchor must come out as 10
        // and 15.
        s.SetRange(15, 10);
        const int32_t count = s.changeCount;
        s.ExtendTo(c.to);
        EXPECT_EQ(s.start, c.start) << c.to;
        EXPECT_EQ(s.end, c.end) << c.to;
        EXPECT_EQ(s.anchorStart, 10);
        EXPECT_EQ(s.anchorEnd, 15);
        // Each extension counts as one change, even one to 12, which lies within the anchor and
        // leaves the range as it was.
        EXPECT_EQ(s.changeCount, count + 1);
    }
    // Back over the first word after going past it never unselects it.
    ME_Selection s;
    s.SetRange(10, 15);
    s.ExtendTo(30);
    // The new range is built from the anchor, not from the present range [10, 30), so the 30 is
    // forgotten and the end returns to 15.
    s.ExtendTo(2);
    EXPECT_EQ(s.start, 2);
    EXPECT_EQ(s.end, 15);
}

TEST(MethodCaret, BlinksByItsTimeAndSurvivesAClockThatGoesBack)
{
    // Blink takes whether to hide, the time now and the interval, and returns whether the caret
    // changed. Toggles at 100 and 130 make the next ones due at 130 and 160.
    ME_Caret caret;
    EXPECT_FALSE(caret.Blink(false, 100, 30)) << "a caret that is not enabled never blinks";
    caret.Enable();
    EXPECT_FALSE(caret.Blink(true, 100, 30)) << "hiding a caret that is not shown draws nothing";
    EXPECT_TRUE(caret.Blink(false, 100, 30));
    EXPECT_TRUE(caret.shown);
    EXPECT_FALSE(caret.Blink(false, 110, 30)) << "its time has not come";
    EXPECT_TRUE(caret.Blink(false, 130, 30));
    EXPECT_FALSE(caret.shown);
    EXPECT_TRUE(caret.Blink(false, 160, 30));
    // The clock steps back by 100 ticks: the caret goes on blinking.
    EXPECT_TRUE(caret.Blink(false, 60, 30));
    EXPECT_FALSE(caret.Blink(false, 70, 30));
    EXPECT_TRUE(caret.Blink(false, 90, 30));
    EXPECT_TRUE(caret.shown);
    // Hiding does not wait for the toggle due at 120, and it clears the time as well.
    EXPECT_TRUE(caret.Blink(true, 91, 30));
    EXPECT_FALSE(caret.shown);
    EXPECT_EQ(caret.nextToggle, 0u);
}

TEST(MethodCaret, TheDragThrottleWaitsAtMostItsStepAndNeverForAClockThatWentBack)
{
    struct Case {
        uint32_t now, next, wait, nextAfter;
    };
    // With no wait, the next time becomes now + 4, also when the step came late: 200 gives 204,
    // not 108. With a wait, the next time stays as it was. A next time 59 ahead is still waited
    // for, while one 64 ahead is taken as a clock that went back.
    const Case cases[] = {
        { 100, 0, 0, 104 },   // the first step
        { 101, 104, 3, 104 }, // too early: wait
        { 104, 104, 0, 108 }, // on time
        { 200, 104, 0, 204 }, // late
        { 40, 104, 0, 44 },   // the clock went back by 64: no wait
        { 45, 104, 59, 104 }, // 59 ahead is a wait
    };
    for (const Case& c : cases) {
        // DragThrottleWait updates its second argument, so it gets a copy of the table's value.
        uint32_t next = c.next;
        EXPECT_EQ(DragThrottleWait(c.now, next), c.wait) << c.now << " " << c.next;
        EXPECT_EQ(next, c.nextAfter) << c.now << " " << c.next;
    }
}

TEST_F(MethodEditingTest, CaretMotionMovesTheEndAwayFromTheAnchor)
{
    ME_Document doc;
    doc.SetText(Wide("vAlpha:=vBeta"));
    const int32_t b = OffsetOf(doc, u'B');
    doc.SetSelection(b, b);
    // The arguments are the direction, the unit (0 a character, 1 a word) and whether the
    // selection is extended.
    doc.MoveCaret(+1, 0, true);
    EXPECT_EQ(Selected(doc), "B");
    doc.MoveCaret(+1, 0, true);
    EXPECT_EQ(Selected(doc), "Be");
    doc.MoveCaret(-1, 0, true);
    doc.MoveCaret(-1, 0, true);
    // From "Be", the first step back leaves "B", the second an empty selection at the anchor, and
    // the third takes the "v" before it.
    doc.MoveCaret(-1, 0, true);
    EXPECT_EQ(Selected(doc), "v") << "back over the anchor: the start moves";
    // The selection is the "v" that ends at b. The motion only collapses it to b and does not also
    // step one character further.
    doc.MoveCaret(+1, 0, false);
    EXPECT_EQ(doc.Selection().start, b) << "without extension a selection collapses to its end";
    EXPECT_EQ(doc.Selection().end, b);
    doc.SetSelection(0, 0);
    doc.MoveCaret(+1, 1, false);
    EXPECT_EQ(Plain(doc.Text().substr(0, size_t(doc.Selection().start))), "vAlpha") << "one word";
    doc.SetSelection(0, 0);
    doc.MoveCaret(-1, 0, false);
    EXPECT_EQ(doc.Selection().start, 0) << "nothing before the start";
}

TEST_F(MethodEditingTest, ExpandingGrowsThroughNestedParenthesesAndShrinksBack)
{
    ME_Document doc;
    doc.SetText(Wide("vA:=Length(Substring(vB;1;2))"));
    ASSERT_EQ(Plain(doc.Text()), "vA:=Length(Substring(vB;1;2))");
    const int32_t one = OffsetOf(doc, u'1');
    doc.SetSelection(one, one + 1);
    doc.ExpandSelection(false);
    // The enclosing pair is taken with its parentheses; the next expansion goes to the pair around
    // that one, not to the function name in front.
    EXPECT_EQ(Selected(doc), "(vB;1;2)");
    doc.ExpandSelection(false);
    EXPECT_EQ(Selected(doc), "(Substring(vB;1;2))");
    // Each expansion puts the selection it replaces on the history, and shrinking takes them back
    // in reverse order.
    EXPECT_EQ(doc.SelectionHistoryDepth(), 2u);
    doc.ExpandSelection(true);
    EXPECT_EQ(Selected(doc), "(vB;1;2)");
    doc.ExpandSelection(true);
    EXPECT_EQ(Selected(doc), "1");
    doc.ExpandSelection(true);
    EXPECT_EQ(Selected(doc), "1") << "an empty history changes nothing";
    // A caret inside a name takes the name first.
    const int32_t u = OffsetOf(doc, u'u');
    doc.SetSelection(u, u);
    doc.ExpandSelection(false);
    EXPECT_EQ(Selected(doc), "Substring");
    doc.SetSelection(u, u);
    doc.MoveCaret(+1, 0, false);
    EXPECT_EQ(doc.SelectionHistoryDepth(), 0u) << "caret motion empties the history";
}

TEST_F(MethodEditingTest, ExpandingOutsideParenthesesTakesTheEnclosingBlock)
{
    ME_Document doc;
    doc.SetText(Wide("vA:=0\rIf (vA=0)\rvA:=1\rvB:=2\rEnd if\rvC:=3"));
    const int32_t b = OffsetOf(doc, u'B');
    doc.SetSelection(b, b);
    doc.ExpandSelection(false);
    EXPECT_EQ(Selected(doc), "vB");
    // With the name selected and no parentheses around it, the next thing outwards is the block.
    // The lines before and after it stay out, and so does the CR that ends "End if".
    doc.ExpandSelection(false);
    EXPECT_EQ(Selected(doc), "If (vA=0)|vA:=1|vB:=2|End if ") << "the header through the closer (as rendered)";
}

TEST_F(MethodEditingTest, ARunOfTypingUndoesAsOneAndRedoes)
{
    ME_Document doc;
    doc.SetText(Wide("vA:=1"));
    const std::u16string before = doc.Text();
    const int32_t end = int32_t(before.size());
    doc.SetSelection(end, end);
    EXPECT_FALSE(doc.CanUndo()) << "setting the text is no step";
    // The run holds two line breaks, yet the single undo below must take all of it back: typing a
    // CR does not close the group.
    Type(doc, "\nvB:=2\nvC:=3");
    ASSERT_EQ(Plain(doc.Text()), "vA:=1|vB:=2|vC:=3");
    const std::u16string typed = doc.Text();
    doc.Undo();
    EXPECT_EQ(doc.Text(), before);
    EXPECT_EQ(doc.LineCount(), 1);
    EXPECT_EQ(doc.Selection().start, end) << "the selection before the run";
    EXPECT_FALSE(doc.CanUndo());
    ASSERT_TRUE(doc.CanRedo());
    doc.Redo();
    EXPECT_EQ(doc.Text(), typed);
    EXPECT_EQ(doc.LineCount(), 3);
    // Undone once more so that a redo is waiting; otherwise the check after the next edit would
    // prove nothing.
    doc.Undo();
    EXPECT_EQ(doc.Text(), before);
    // A new edit after an undo: nothing to redo.
    doc.SetSelection(0, 0);
    Type(doc, "x");
    EXPECT_FALSE(doc.CanRedo());
    // Undo and redo with nothing on their stacks change nothing.
    ME_Document empty;
    empty.Undo();
    empty.Redo();
    EXPECT_EQ(empty.Text(), u"");
    EXPECT_FALSE(empty.IsDirty());
}

TEST_F(MethodEditingTest, BackspacesOnOneLineUndoAsOneAndALineJoinIsAStepOfItsOwn)
{
    ME_Document doc;
    doc.SetText(Wide("vA:=1\rvBeta:=2"));
    const std::u16string original = doc.Text();
    const int32_t end = int32_t(original.size());
    doc.SetSelection(end, end);
    // KeyDelete(false) deletes backwards: the three calls take "2", "=" and ":" and leave "vBeta".
    for (int i = 0; i < 3; ++i)
        doc.KeyDelete(false);
    EXPECT_EQ(Plain(doc.Text()), "vA:=1|vBeta");
    const std::u16string afterThree = doc.Text();
    // Back to the start of the line, then one more: into the previous line.
    int32_t lineStart, lineEnd;
    doc.LineRange(1, &lineStart, &lineEnd);
    doc.SetSelection(lineStart, lineStart);
    doc.KeyDelete(false);
    EXPECT_EQ(Plain(doc.Text()), "vA:=1vBeta");
    EXPECT_EQ(doc.LineCount(), 1);
    doc.Undo();
    // The raw texts are compared, markers included, so undo must restore the stored form and not
    // just what is visible.
    EXPECT_EQ(doc.Text(), afterThree) << "the join undoes alone";
    EXPECT_EQ(doc.LineCount(), 2);
    doc.Undo();
    EXPECT_EQ(doc.Text(), original) << "the three Backspaces undo as one";
    EXPECT_FALSE(doc.CanUndo());
    doc.Redo();
    EXPECT_EQ(doc.Text(), afterThree);
    // Redo replays the two steps in their first order: the three deletions, then the join.
    doc.Redo();
    EXPECT_EQ(Plain(doc.Text()), "vA:=1vBeta");
}

TEST_F(MethodEditingTest, ReplacingASelectionByTypingOrPastingUndoesToTheOldText)
{
    struct Case {
        const char* what;
        bool paste;
    };
    // Both ways must give the same text and a single step, although the pasted text breaks its
    // line with LF and the typed one with CR.
    for (const Case c : { Case { "typing", false }, Case { "pasting", true } }) {
        SCOPED_TRACE(c.what);
        ME_Document doc;
        doc.SetText(Wide("vA:=1\rvB:=2\rvC:=3"));
        const std::u16string original = doc.Text();
        const int32_t from = OffsetOf(doc, u'1'), to = OffsetOf(doc, u'3');
        doc.SetSelection(from, to);
        if (c.paste)
            doc.PasteText(Wide("7\nvD:=4"));
        else
            for (char ch : std::string("7\rvD:=4"))
                doc.TypeChar(char16_t(ch));
        EXPECT_EQ(Plain(doc.Text()), "vA:=7|vD:=43");
        doc.Undo();
        EXPECT_EQ(doc.Text(), original);
        EXPECT_EQ(doc.LineCount(), 3);
        EXPECT_EQ(doc.Selection().start, from);
        // Both ends come back, so the replaced text is selected again, not just marked by a caret.
        EXPECT_EQ(doc.Selection().end, to);
        EXPECT_FALSE(doc.CanUndo());
        doc.Redo();
        EXPECT_EQ(Plain(doc.Text()), "vA:=7|vD:=43");
    }
}

TEST_F(MethodEditingTest, KeysTypedInALineKeepTheirSpacesAndQuotesUntilTheLineIsLeft)
{
    ME_Document doc;
    Type(doc, "create record");
    EXPECT_EQ(Plain(doc.Text()), "create record") << "as typed while the caret is on the line";
    Type(doc, "\nvA:=\"a b\"");
    EXPECT_EQ(Plain(doc.Text()), "CREATE RECORD|vA:=\"a b\"") << "the line left is rendered";
    // Rendering the line on request must leave the blank inside the quotes alone.
    doc.ReformatLine(1);
    EXPECT_EQ(Plain(doc.Text()), "CREATE RECORD|vA:=\"a b\"");
}

TEST_F(MethodEditingTest, CopiedTextGoesToTheHistoryOnceAndCarriesTheIndentsAsTabs)
{
    // The history and the numbered clipboards are shared by all documents, so entries from another
    // test would upset the counts; they are emptied again at the end.
    ClearMethodClipboards();
    ME_Document doc;
    doc.SetText(Wide("If (True)\rIf (False)\rvA:=1\rEnd if\rEnd if"));
    ASSERT_EQ(doc.Lines()[2].indent, 2);
    int32_t s0, e0, s2, e2;
    doc.LineRange(0, &s0, &e0);
    doc.LineRange(2, &s2, &e2);
    doc.SetSelection(s0, e2 - 1);
    EXPECT_EQ(Plain(doc.CopyText()), "If (True)|\tIf (False)|\t\tvA:=1") << "indents 0, 1 and 2";
    EXPECT_EQ(MethodHistoryCount(), 1);
    doc.CopyText();
    EXPECT_EQ(MethodHistoryCount(), 1) << "the same text twice: the history unchanged";
    // From the middle of a line: no TABs before the first line.
    doc.SetSelection(s0 + 6, e2 - 1);
    const std::string middle = Plain(doc.CopyText());
    EXPECT_NE(middle.front(), '\t');
    EXPECT_EQ(MethodHistoryCount(), 2);
    // The newest entry is number 0, so the first copy has moved to 1.
    EXPECT_EQ(Plain(MethodHistoryEntry(1)), "If (True)|If (False)|vA:=1") << "kept without runs or TABs";
    // Numbered clipboards: 9 is stored and pasted too; an empty one beeps.
    doc.SetSelection(s2, e2 - 1);
    doc.StoreNumbered(9);
    EXPECT_EQ(Plain(MethodNumberedEntry(9)), "vA:=1");
    doc.SetSelection(0, 0);
    doc.PasteNumbered(9);
    // Pasted without a CR, the text runs straight into the old first line, so only its first 5
    // characters are compared.
    EXPECT_EQ(Plain(doc.LineText(0)).substr(0, 5), "vA:=1");
    const std::u16string text = doc.Text();
    // Number 4 was not filled. Besides leaving the text alone, it must record no step, or the undo
    // below would not reach the paste before it.
    doc.PasteNumbered(4);
    EXPECT_EQ(doc.Text(), text);
    doc.Undo();
    EXPECT_EQ(Plain(doc.LineText(0)), "If (True)") << "a paste is one step";
    EXPECT_EQ(Plain(MethodNumberedEntry(12)), "");
    doc.SetSelection(s2, s2);
    SetMethodNumberedEntry(2, std::u16string(50, u'x') + u"\ry");
    // The short form is cut to 40 characters with "..." behind them; the 50 letters here are over
    // that limit, and the second line does not appear.
    EXPECT_EQ(Plain(MethodNumberedEntry(2, true)), std::string(40, 'x') + "...");
    ClearMethodClipboards();
}

TEST_F(MethodEditingTest, AReadOnlyDocumentRefusesKeyDeletionsAndKeepsNoSteps)
{
    ME_Document doc;
    doc.SetText(Wide("vA:=1"));
    doc.SetEditable(false);
    // The caret stands inside the line, so there is text on both sides that a deletion could take.
    doc.SetSelection(3, 3);
    doc.KeyDelete(false);
    doc.KeyDelete(true);
    doc.TypeChar(u'x');
    EXPECT_EQ(Plain(doc.Text()), "vA:=1");
    EXPECT_FALSE(doc.CanUndo());
}

} // namespace
