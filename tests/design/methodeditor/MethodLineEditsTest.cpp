// Whole-line edits, replacements and searches of the method document as undo steps:
// a line rendered when it is left, the syntax check's normalising, comments, swapped
// assignments, the opener of a typed closer, and find and replace with their shared
// search state and dialogs.
#include "design/methodeditor/MethodDocument.h"
#include "design/methodeditor/MethodFind.h"
#include "design/methodeditor/MethodUndo.h"

#include "host/DialogProvider.h"
#include "language/code/MethodParser.h"
#include "tests/language/code/MethodTextFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using codetest::Wide;

// Carriage return, the line separator of a method's text. The helpers below show it as '|' in
// narrow strings and read it back from there, so "vA:=1|vB:=2" stands for two lines and a literal
// '|' cannot be tested through them.
constexpr char16_t kCR = 13;

// Markers take up units in a document's text but are dropped here, so an index into this result is
// not an offset into the document.
std::string Plain(const std::u16string& text)
{
    std::string out;
    for (char16_t c : WithoutMarkers(text))
        out += c == kCR ? '|' : char(MacCharacterOf(c));
    return out;
}

// The same without the no-break spaces the rendering puts before a comment.
std::string Bare(const std::u16string& text)
{
    // The no-break spaces go while the text is still in 16-bit units, since Plain turns each
    // character into its one-byte Mac code, where 0xA0 would no longer identify them.
    std::u16string t = WithoutMarkers(text);
    t.erase(std::remove(t.begin(), t.end(), char16_t(0xA0)), t.end());
    return Plain(t);
}

// Widens byte by byte without decoding, so it suits ASCII literals only.
std::u16string U(const std::string& text)
{
    std::u16string out;
    for (char c : text)
        out += char16_t(c == '|' ? kCR : c);
    return out;
}

// The dialog script and the search state are shared by the whole process, not held by a document.
// Both are therefore reset before and after each test; otherwise a find text or a queued answer
// from one test would steer the next.
class MethodLineEditsTest : public codetest::MethodTextFixture {
protected:
    void SetUp() override
    {
        MethodTextFixture::SetUp();
        DialogSetEcho(false);
        DialogScript().Reset();
        ForgetSearchState();
    }
    void TearDown() override
    {
        // Asked before the reset below, so that an answer the test queued but no dialog took up
        // fails the test.
        EXPECT_EQ(DialogScript().Pending(), 0u) << "every scripted dialog was shown";
        DialogScript().Reset();
        ForgetSearchState();
        DialogSetEcho(true);
        MethodTextFixture::TearDown();
    }
    // Goes through TypeChar one character at a time, which records typing in the undo history;
    // SetText leaves nothing to undo. A '|' is typed as a return.
    static void Type(ME_Document& doc, const std::string& text)
    {
        for (char c : text)
            doc.TypeChar(char16_t(c == '|' ? kCR : c));
    }
    // Selects from the start of the first line to the end of the last, both inclusive; b and c
    // only receive the ends that are not needed.
    static void SelectLines(ME_Document& doc, int32_t first, int32_t last)
    {
        int32_t a, b, c, d;
        doc.LineRange(first, &a, &b);
        doc.LineRange(last, &c, &d);
        doc.SetSelection(a, d);
    }
    static void CaretAtEnd(ME_Document& doc)
    {
        // Measured on the document's own text, markers included, because selections are offsets
        // into that text.
        const int32_t end = int32_t(doc.Text().size());
        doc.SetSelection(end, end);
    }
};

TEST_F(MethodLineEditsTest, ALineRenderedWhenLeftJoinsItsTypingElseIsAStepOfItsOwn)
{
    // Typed and left: the rendering is part of the typing's step.
    ME_Document typed;
    Type(typed, "create record");
    // Leaving the line is played by this direct call. Nothing came between the typing and the
    // rendering, so one undo goes back to the empty text and empties the history.
    typed.ReformatLine(0);
    EXPECT_EQ(Plain(typed.Text()), "CREATE RECORD");
    typed.Undo();
    EXPECT_EQ(Plain(typed.Text()), "");
    EXPECT_FALSE(typed.CanUndo());
    typed.Redo();
    EXPECT_EQ(Plain(typed.Text()), "CREATE RECORD");

    // Typed, then another step on another line: the rendering undoes alone.
    ME_Document doc;
    doc.SetText(Wide("vA:=1\rvB:=2"));
    CaretAtEnd(doc);
    Type(doc, " + 1");
    const std::u16string raw = doc.Text();
    doc.SetSelection(0, 0);
    doc.KeyDelete(true);
    const std::u16string deleted = doc.Text();
    doc.ReformatLine(1);
    EXPECT_EQ(doc.UndoHistory().TopKind(), kUndoNormalise);
    EXPECT_NE(doc.Text(), deleted);
    doc.Undo();
    EXPECT_EQ(doc.Text(), deleted) << "the rendering undone alone";
    doc.Undo();
    EXPECT_EQ(doc.Text(), raw) << "then the deletion";
    doc.Undo();
    EXPECT_EQ(Plain(doc.Text()), "vA:=1|vB:=2") << "then the typing";
    // A line that renders as it stands records nothing.
    ME_Document same;
    same.SetText(Wide("vA:=1"));
    same.ReformatLine(0);
    EXPECT_FALSE(same.CanUndo());
}

TEST_F(MethodLineEditsTest, TheSyntaxCheckNormalisesEveryLineAsOneStep)
{
    ME_Document doc;
    doc.SetText(Wide("vA:=1"));
    // Lines put in raw, as a stored text not yet rendered.
    doc.ReplaceLines(0, 1, U("create record|vb  :=   2"));
    // Taken after ReplaceLines, which records no step of its own: the single undo below returns to
    // this text and leaves the history empty.
    const std::u16string raw = doc.Text();
    doc.CheckSyntax();
    EXPECT_EQ(Plain(doc.Text()), "CREATE RECORD|vb:=2");
    EXPECT_EQ(doc.UndoHistory().TopKind(), kUndoNormalise);
    doc.Undo();
    EXPECT_EQ(doc.Text(), raw) << "both lines back in one step";
    EXPECT_FALSE(doc.CanUndo());
}

TEST_F(MethodLineEditsTest, CommentAndUncommentTheTouchedLinesAsOneStep)
{
    struct Case {
        const char* text;
        int32_t first, last;
        const char* expected;
    };
    const Case cases[] = {
        { "vA:=1|vB:=2|vC:=3", 0, 1, "`vA:=1|`vB:=2|vC:=3" },
        { "`vA:=1|`vB:=2|vC:=3", 0, 1, "vA:=1|vB:=2|vC:=3" },
        { "`vA:=1|vB:=2", 0, 1, "``vA:=1|`vB:=2" }, // one line not commented: all get the mark
        { "vA:=1|vB:=2", 1, 1, "vA:=1|`vB:=2" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ME_Document doc;
        doc.SetText(U(c.text));
        const std::u16string before = doc.Text();
        SelectLines(doc, c.first, c.last);
        doc.ToggleComment();
        EXPECT_EQ(Bare(doc.Text()), c.expected);
        EXPECT_EQ(doc.LineOfOffset(doc.Selection().start), c.first) << "the lines stay selected";
        EXPECT_EQ(doc.LineOfOffset(doc.Selection().end, true), c.last);
        EXPECT_EQ(doc.UndoHistory().TopKind(), kUndoComment);
        doc.Undo();
        EXPECT_EQ(doc.Text(), before);
        EXPECT_FALSE(doc.CanUndo());
    }
    // The menu's Uncomment takes the mark off the lines that have one, after spaces.
    ME_Document doc;
    doc.SetText(U("`vA:=1|vB:=2"));
    SelectLines(doc, 0, 1);
    doc.CommentLines(false);
    EXPECT_EQ(Bare(doc.Text()), "vA:=1|vB:=2");
}

TEST_F(MethodLineEditsTest, SwappedAssignmentsReplaceTheSelectedLinesAsOneStep)
{
    ME_Document doc;
    doc.SetText(U("vA:=vB|vC:=vD|vE:=vF"));
    const std::u16string before = doc.Text();
    SelectLines(doc, 0, 1);
    doc.SwapSelectedLines();
    // Each selected line has its two sides exchanged around the :=, while the third line, outside
    // the selection, is untouched.
    EXPECT_EQ(Plain(doc.Text()), "vB:=vA|vD:=vC|vE:=vF");
    EXPECT_EQ(Plain(doc.SelectionWideText()), "vB:=vA|vD:=vC") << "the result selected";
    EXPECT_EQ(doc.UndoHistory().TopKind(), kUndoSwapLines);
    doc.Undo();
    EXPECT_EQ(doc.Text(), before);
    // A line without an assignment stays as it is.
    ME_Document plain;
    plain.SetText(U("CREATE RECORD"));
    plain.SwapSelectedLines();
    EXPECT_EQ(Plain(plain.Text()), "CREATE RECORD");
}

TEST_F(MethodLineEditsTest, ATypedCloserFindsItsOpenerOnItsLine)
{
    struct Case {
        const char* typed;
        int32_t opener; // visible index, -1 none
    };
    // The opener is found by nesting, not by nearness: in "f(a(b))" the last closer skips the
    // inner pair and gives index 1, while in "f(a(b)" the only closer belongs to the inner opener
    // at 3.
    const Case cases[] = {
        { "f(a(b))", 1 },
        { "f(a(b)", 3 },
        { "x:=(a)+(b)", 7 },
        { "a[1]", 1 },
        { "{a}", 0 },
        { "vA:=\"ab\"", 4 },
        { "vA:=\"a\\\"b\"", 4 }, // an escaped quote is inside the literal
        { "a)", -1 },
        { "a(b", -1 },           // not a closer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ME_Document doc;
        doc.SetText(Wide("vA:=1\r"));
        CaretAtEnd(doc);
        Type(doc, c.typed);
        const std::string typed = c.typed;
        const int32_t at = doc.MatchingOpener(char16_t(typed.back()));
        if (c.opener < 0) {
            EXPECT_EQ(at, -1);
            continue;
        }
        int32_t ls, le;
        doc.LineRange(1, &ls, &le);
        ASSERT_GE(at, ls);
        // Compares the text before the opener instead of the offset, since markers may lie
        // between. For "f(a(b))" the part before index 1 is "f".
        EXPECT_EQ(Plain(doc.Text().substr(size_t(ls), size_t(at - ls))), typed.substr(0, size_t(c.opener)));
    }
}

TEST_F(MethodLineEditsTest, TheFindHistoryKeepsTheFifteenMostRecentAndDoesNotReorder)
{
    // Sixteen texts for fifteen places: text0 drops out, text15 is at the front and text1 at the
    // back.
    for (int i = 0; i < 16; ++i)
        SetFindText(Wide("text" + std::to_string(i)));
    const ME_SearchState& state = TheSearchState();
    ASSERT_EQ(state.findHistory.size(), kSearchHistoryLimit);
    EXPECT_EQ(state.findHistory.front(), Wide("text15"));
    EXPECT_EQ(state.findHistory.back(), Wide("text1"));
    SetFindText(Wide("text9"));
    EXPECT_EQ(state.findText, Wide("text9"));
    EXPECT_EQ(state.findHistory.front(), Wide("text15")) << "a text already there stays where it was";
    EXPECT_EQ(state.findHistory.size(), kSearchHistoryLimit);
}

TEST_F(MethodLineEditsTest, TheFindDialogSearchesAndACancelKeepsTheFindText)
{
    ME_Document doc;
    doc.SetText(U("vAlpha:=1|vBeta:=vAlpha"));
    int32_t ls, le;
    doc.LineRange(1, &ls, &le);
    doc.SetSelection(ls, ls);
    // The answer is queued before the command runs, as the dialog takes it from the script when it
    // opens.
    DialogScript().Push(DialogScriptStep::Form(kFindForm, { { "cFind", "valpha" } }, "bOK"));
    ASSERT_TRUE(FindCommand(doc));
    EXPECT_EQ(doc.LineOfOffset(doc.Selection().start), 1) << "from the caret's end onward, case ignored";
    EXPECT_EQ(Plain(doc.SelectionWideText()), "vAlpha");
    EXPECT_TRUE(TheSearchState().hasFind);
    // Find next wraps nowhere: the first one lies before the selection.
    EXPECT_FALSE(FindAgain(doc, false));
    EXPECT_TRUE(FindAgain(doc, true));
    EXPECT_EQ(doc.LineOfOffset(doc.Selection().start), 0);
    // The selection is proposed; the dialog cancelled: the find text from before stays.
    doc.SetSelection(int32_t(doc.Text().size()) - 1, int32_t(doc.Text().size()));
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    EXPECT_FALSE(FindCommand(doc));
    // The last character of the text was selected, so the field opened with "a" although the
    // search state still held "valpha".
    EXPECT_EQ(DialogScript().LastFormVariables().at("cFind"), "a");
    EXPECT_EQ(TheSearchState().findText, Wide("valpha"));
    // Case sensitive and whole words from the dialog.
    doc.SetSelection(0, 0);
    DialogScript().Push(DialogScriptStep::Form(kFindForm, { { "cFind", "vAlph" }, { "bWhole", "1" } }, "bOK"));
    // "vAlph" occurs only as the beginning of vAlpha, so the whole-word option alone makes this
    // search fail. The option is kept in the search state even so.
    EXPECT_FALSE(FindCommand(doc)) << "no whole word";
    EXPECT_TRUE(TheSearchState().wholeWord);
    // An empty find text is no search.
    DialogScript().Push(DialogScriptStep::Form(kFindForm, { { "cFind", "" } }, "bOK"));
    // Confirmed with an empty field, the dialog reports the same as a cancelled one.
    EXPECT_FALSE(RunFindDialog());
}

TEST_F(MethodLineEditsTest, ReplaceAllWithNothingDeletesEveryMatchAsOneStep)
{
    ME_Document doc;
    doc.SetText(U("vA:=1+1|vB:=1"));
    const std::u16string before = doc.Text();
    DialogScript().Push(DialogScriptStep::Form(kReplaceForm, { { "cFind", "1" }, { "cReplace", "2" } }, "bReplaceAll"));
    ASSERT_TRUE(ReplaceCommand(doc));
    EXPECT_EQ(Plain(doc.Text()), "vA:=2+2|vB:=2");
    doc.Undo();
    EXPECT_EQ(doc.Text(), before) << "every replacement and the check undo as one";
    EXPECT_FALSE(doc.CanUndo());
    // An empty replacement deletes.
    DialogScript().Push(DialogScriptStep::Form(kReplaceForm, { { "cFind", "+1" }, { "cReplace", "" } }, "bReplaceAll"));
    ASSERT_TRUE(ReplaceCommand(doc));
    EXPECT_EQ(Plain(doc.Text()), "vA:=1|vB:=1");
    // An empty replacement counts as a replacement set, unlike an empty find text, which counts as
    // no search.
    EXPECT_TRUE(TheSearchState().hasReplace);
    // Replace next: one match after the selection.
    doc.SetSelection(0, 0);
    SetFindText(Wide("1"));
    // Set directly in the shared state, which ReplaceNext reads without a dialog. Each call goes
    // on behind the last replacement, and the third finds nothing since it does not wrap.
    TheSearchState().replaceText = Wide("7");
    ASSERT_TRUE(ReplaceNext(doc, false));
    EXPECT_EQ(Plain(doc.Text()), "vA:=7|vB:=1");
    ASSERT_TRUE(ReplaceNext(doc, false));
    EXPECT_EQ(Plain(doc.Text()), "vA:=7|vB:=7");
    EXPECT_FALSE(ReplaceNext(doc, false)) << "no match left";
    EXPECT_EQ(ReplaceAll(doc), 0);
    // A read-only method is not replaced in.
    ME_Document locked;
    locked.SetText(U("vA:=1"));
    locked.SetEditable(false);
    // The find text is still "1", which this method contains, so the 0 comes from the lock and not
    // from a lack of matches.
    EXPECT_EQ(ReplaceAll(locked), 0);
    EXPECT_EQ(Plain(locked.Text()), "vA:=1");
}

TEST_F(MethodLineEditsTest, TheSearchFieldWrapsOnceAndLeavesTheFindText)
{
    ME_Document doc;
    doc.SetText(U("vAlpha:=1|vBeta:=2|vGamma:=3"));
    SetFindText(Wide("Gamma"));
    CaretAtEnd(doc);
    ASSERT_TRUE(SearchFieldFind(doc, Wide("Beta")));
    EXPECT_EQ(Plain(doc.SelectionWideText()), "Beta") << "found above the caret from the start";
    EXPECT_EQ(TheSearchState().findText, Wide("Gamma")) << "the dialogs' find text from before";
    EXPECT_EQ(TheSearchState().findHistory.front(), Wide("Beta")) << "the field's text joins the history";
    EXPECT_FALSE(SearchFieldFind(doc, Wide("Delta")));
    EXPECT_EQ(Plain(doc.SelectionWideText()), "Beta") << "no match leaves the selection";
    // The find dialog still shows the find text from before the field's search.
    doc.SetSelection(0, 0);
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    EXPECT_FALSE(FindCommand(doc));
    // With nothing selected the dialog proposes the stored find text, not the front of the
    // history, which is no longer the same text.
    EXPECT_EQ(DialogScript().LastFormVariables().at("cFind"), "Gamma");
}

TEST_F(MethodLineEditsTest, ACutCopiesAndUndoesAsACut)
{
    ME_Document doc;
    doc.SetText(U("vA:=1|vB:=2"));
    const std::u16string before = doc.Text();
    SelectLines(doc, 0, 0);
    EXPECT_EQ(Plain(doc.Cut()), "vA:=1|");
    EXPECT_EQ(Plain(doc.Text()), "vB:=2");
    EXPECT_EQ(doc.UndoHistory().TopKind(), kUndoCut);
    doc.Undo();
    EXPECT_EQ(doc.Text(), before);
    doc.SetEditable(false);
    // Selected again, so that the empty result below is due to the lock and not to an empty
    // selection.
    SelectLines(doc, 0, 0);
    EXPECT_TRUE(doc.Cut().empty()) << "a read-only method keeps its text";
    EXPECT_EQ(doc.Text(), before);
}

} // namespace
