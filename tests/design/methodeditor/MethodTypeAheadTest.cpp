// Type-ahead in the method document and its pane over the real completion service:
// the prefix, the suggestion while typing, Tab completing one candidate as one step or
// offering several, and the suggestion shown as a tip once the typing rests.
#include "design/methodeditor/MethodEditorWindow.h"
#include "design/methodeditor/MethodStyles.h"
#include "design/methodeditor/MethodTipsWindow.h"
#include "design/methodeditor/MethodUndo.h"

#include "framework/windows/VNativeEvent.h"
#include "host/Clock.h"
#include "host/DialogProvider.h"
#include "host/Display.h"
#include "language/code/CommandTips.h"
#include "tests/framework/views/ViewWorld.h"
#include "tests/language/code/MethodTextFixture.h"
#include "toolbox/Events.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

namespace {

// The first line of ALERT's syntax text, as the tips show it.
std::string AlertSyntax()
{
    // The syntax comes back as a length-prefixed string: byte 0 holds the length and the text
    // starts at byte 1, so 256 bytes hold the longest one, 255 characters.
    uint8_t syntax[256];
    GetCommandSyntax(41, syntax);
    return std::string(reinterpret_cast<const char*>(syntax + 1), syntax[0]);
}

using codetest::Wide;

// Makes document text comparable with a literal: markers are dropped, a carriage return becomes
// '|' and a character from 128 up becomes '?'. The lines vA:=1 and CRe read as "vA:=1|CRe".
std::string Plain(const std::u16string& text)
{
    std::string out;
    for (char16_t c : WithoutMarkers(text))
        out += c == 13 ? '|' : char(c < 128 ? c : '?');
    return out;
}

// The candidates hook is a plain function without a context argument, so what it receives is kept
// at file level. A test that runs several completions has to clear it in between.
std::vector<std::string> gOffered;
// -1 means that nothing was offered; a word's start is an offset from 0 up.
int32_t gOfferedStart = -1;

// Stands in for the list window, so that a document can be tested without a pane. Clearing first
// leaves the last offer alone in gOffered, and skipping separators makes its front the first real
// candidate.
void RecordCandidates(ME_Document&, const CTipInfoArray& candidates, int32_t start)
{
    gOffered.clear();
    for (int32_t i = 0; i < candidates.Count(); ++i)
        if (!candidates.TipAt(i)->separator)
            gOffered.push_back(Plain(candidates.TipAt(i)->text));
    gOfferedStart = start;
}

class MethodTypeAheadTest : public codetest::MethodTextFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes up first and goes down last. The echo, the hook and the
        // type-ahead switch are set through free functions and not on an object of the test, so
        // TearDown has to put them back.
        MethodTextFixture::SetUp();
        DialogSetEcho(false);
        SetMethodCandidatesHook(RecordCandidates);
        gOffered.clear();
        gOfferedStart = -1;
    }
    void TearDown() override
    {
        SetMethodCandidatesHook(nullptr);
        // The pane test turns type-ahead off midway and leaves it so; restoring it here also
        // covers a test that stops early at a failed assertion.
        SetMethodTypeAhead(true);
        DialogSetEcho(true);
        MethodTextFixture::TearDown();
    }
    // Feeds the characters one by one through TypeChar, because a suggestion needs an open run of
    // typing, which SetText alone would not show. A '\n' is typed as 13, the line end of the
    // document.
    static void Type(ME_Document& doc, const std::string& text)
    {
        for (char c : text)
            doc.TypeChar(char16_t(c == '\n' ? 13 : c));
    }
};

TEST_F(MethodTypeAheadTest, TheWordBeforeTheCaretIsSuggestedOnlyWhileItIsTyped)
{
    ME_Document doc;
    doc.SetText(Wide("vA:=1\r"));
    // The end is taken from the document's own text and not from the literal's length, since the
    // stored text may also hold markers.
    doc.SetSelection(int32_t(doc.Text().size()), int32_t(doc.Text().size()));
    Type(doc, "ALER");
    EXPECT_EQ(Plain(doc.TypeAheadPrefix()), "ALER");
    // The command it begins, as its syntax text gives it.
    const std::string alert = AlertSyntax();
    // With an empty syntax text the equalities below would also hold for an empty suggestion, so
    // the test stops here if it is not ALERT's.
    ASSERT_EQ(alert.rfind("ALERT(", 0), 0u) << alert;
    EXPECT_EQ(Plain(doc.UpdateSuggestion()), alert) << "the command it begins";
    EXPECT_TRUE(doc.HasSuggestion());
    EXPECT_EQ(Plain(doc.CompletionText()), alert);
    // A selection, or no run of typing: no suggestion.
    doc.SetSelection(0, 2);
    EXPECT_TRUE(doc.UpdateSuggestion().empty());
    EXPECT_FALSE(doc.HasSuggestion());
    // The caret is back behind ALER, so a selection can no longer explain the empty result: the
    // word is still there, and what is gone is the run of typing.
    doc.SetSelection(int32_t(doc.Text().size()), int32_t(doc.Text().size()));
    doc.EndTypingRun();
    EXPECT_TRUE(doc.UpdateSuggestion().empty());
    EXPECT_TRUE(doc.CompletionText().empty());
}

TEST_F(MethodTypeAheadTest, TabCompletesOneCandidateAsOneStepAndOffersSeveral)
{
    struct Case {
        const char* typed;
        // The return value expected of CompleteWord, which counts the candidates: 1 is inserted at
        // once, several go to the hook with the text left alone, and 0 changes nothing.
        int32_t candidates;
        const char* text;
        bool offered;
    };
    const Case cases[] = {
        { "Compu", 1, "vA:=1|Compute ", false },
        { "CRe", 12, "vA:=1|CRe", true },
        { "zzq", 0, "vA:=1|zzq", false },
        { "", 0, "vA:=1|", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The "CRe" case leaves twelve entries behind, which would make the "zzq" case after it
        // look as if it had offered something.
        gOffered.clear();
        ME_Document doc;
        doc.SetText(Wide("vA:=1\r"));
        const int32_t lineStart = int32_t(doc.Text().size());
        doc.SetSelection(lineStart, lineStart);
        Type(doc, c.typed);
        // Taken after the typing, so that a greater depth below can come from the completion
        // alone.
        const size_t steps = doc.UndoHistory().UndoDepth();
        EXPECT_EQ(doc.CompleteWord(), c.candidates);
        EXPECT_EQ(Plain(doc.Text()), c.text);
        EXPECT_EQ(!gOffered.empty(), c.offered);
        if (c.offered) {
            EXPECT_EQ(gOffered.front(), "CREATE DATA FILE");
            EXPECT_EQ(gOfferedStart, lineStart) << "where the word begins";
        }
        if (c.candidates == 1) {
            EXPECT_GT(doc.UndoHistory().UndoDepth(), steps);
            // A single Undo has to take back the whole replacement: "Compute " with its added
            // space returns to "Compu", not to an empty line.
            doc.Undo();
            EXPECT_EQ(Plain(doc.Text()), std::string("vA:=1|") + c.typed) << "one step back to what was typed";
        }
    }
    ME_Document locked;
    locked.SetText(Wide("Comp"));
    locked.SetSelection(4, 4);
    // Comp begins Compute, as the first case shows with one letter more, yet a document that is
    // not editable reports 0 and keeps its text.
    locked.SetEditable(false);
    EXPECT_EQ(locked.CompleteWord(), 0);
    EXPECT_EQ(Plain(locked.Text()), "Comp");
}

TbEventRecord KeyOf(uint32_t virtualKey)
{
    TbEventRecord r {};
    r.what = kEventKeyDown;
    // The key code goes above the low byte and the key's character into it; the mask keeps the
    // character from running into the key code.
    r.message = (uint32_t(VirtualKeyCode(virtualKey)) << 8) | (VirtualKeyEntry(virtualKey) & 0xFF);
    return r;
}

TbEventRecord CharOf(char c)
{
    TbEventRecord r {};
    r.what = kEventKeyDown;
    // The key code stays 0 here. The cast to uint8_t keeps a negative char from spreading its sign
    // bits over the key code.
    r.message = uint8_t(c);
    return r;
}

class MethodTypeAheadPaneTest : public MethodTypeAheadTest {
protected:
    void SetUp() override
    {
        MethodTypeAheadTest::SetUp();
        // The clock reads the fixture's now, so time stands still until AdvanceTicks and the tip's
        // delay can be tested to the tick. A lambda without captures fits a plain callback, hence
        // the fixture passed as its argument.
        HostClockInstall([](void* self) { return static_cast<MethodTypeAheadPaneTest*>(self)->now; }, this);
        world_.Make();
        ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
        ASSERT_EQ(HostDisplayCreateFrame(HostRect { 0, 0, 1024, 768 }, "7Q", false), 0);
        // The toolbox rectangle is top, left, bottom, right, so the 768 comes before the 1024,
        // unlike in the host rectangle above.
        TbDesktopSetRect(TbRect { 0, 0, 768, 1024 });
        ForgetSyntaxStyles();
        ForgetMethodEditorFont();
        TheSyntaxStyles() = DefaultSyntaxStyles();
        InstallCommandTips();
        editor = new MethodEditor(nullptr);
        ASSERT_TRUE(editor->OpenMethod(0, u"Typed"));
        view = editor->View();
        view->RequestFocus();
    }
    void TearDown() override
    {
        // The tip goes before the editor it was shown for, and the editor before the command tips
        // are released.
        HideCommandTip(false);
        delete editor;
        ReleaseCommandTips();
        HostDisplayDestroyFrame();
        HostDisplayStop();
        world_.End();
        ForgetSyntaxStyles();
        // The callback holds this fixture's address, so it must be gone before the fixture is
        // destroyed.
        HostClockRemove();
        MethodTypeAheadTest::TearDown();
    }
    // A tick is 1/60 second, rounded up to whole nanoseconds so that a full tick has passed. From
    // now = 1000000000, tick 60, 89 ticks add 1483333334 and reach tick 149; rounded down, the
    // clock would still stand just short of it.
    void AdvanceTicks(int ticks) { now += (int64_t(ticks) * 1000000000 + 59) / 60; }

    int64_t now = 1000000000;
    // Null until SetUp reaches the editor: after a fatal failure in SetUp the body is skipped but
    // TearDown still runs, and deleting null does nothing.
    MethodEditor* editor = nullptr;
    // Belongs to the editor and is not deleted here; it must not be used once the editor is gone.
    ME_EditorView* view = nullptr;

private:
    ViewWorld world_;
};

TEST_F(MethodTypeAheadPaneTest, TheSuggestionShowsBelowTheCaretOnceTheTypingRestsAndTabTakesIt)
{
    for (char c : std::string("ALER"))
        view->KeyDown(CharOf(c));
    view->Idle(0); // the change seen: the delay starts
    AdvanceTicks(89);
    view->Idle(0);
    EXPECT_EQ(TipWindow(), nullptr) << "not before the delay";
    // The ninetieth tick, 1.5 seconds after the change was seen, is the first at which the tip may
    // show.
    AdvanceTicks(1);
    view->Idle(0);
    ASSERT_NE(TipWindow(), nullptr);
    ConstStringPtr shown = TipShownText();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(shown + 1), shown[0]), AlertSyntax())
        << "the command's syntax";
    int32_t sx, sy;
    view->ContentToScreen(view->Caret().x, view->Caret().y + view->LineHeight() + 2, &sx, &sy);
    EXPECT_GE(TipWindow()->bounds.top, sy) << "below the caret's line";
    // Tab takes the completion.
    view->KeyDown(KeyOf(0x09));
    // The tip shows the whole syntax, but Tab inserts the command's name alone and takes the tip
    // down.
    EXPECT_EQ(Plain(editor->Document().Text()), "ALERT");
    EXPECT_EQ(TipWindow(), nullptr);
    // Type-ahead off: Tab changes nothing.
    SetMethodTypeAhead(false);
    // Return opens a second line, which keeps the word typed next apart from ALERT.
    view->KeyDown(KeyOf(0x0D));
    for (char c : std::string("Comp"))
        view->KeyDown(CharOf(c));
    view->KeyDown(KeyOf(0x09));
    EXPECT_EQ(Plain(editor->Document().Text()), "ALERT|Comp");
}

} // namespace

namespace {

// The rule, in numbers: 3 pixels below the point if 250 x 150 fits there, so 200 gives 203. From
// 700 the window would end at 853, past 768, so it goes to 700 - 171 = 529. Too little room on the
// right also lifts it and leaves its left edge alone.
TEST(MethodTipsWindowPlace, BelowTheLineWhenItFitsAboveNearTheBottomAtThePointOutside)
{
    struct Case {
        int32_t x, y, left, top;
    };
    // A work area of 1024 x 768; a 12-point font lifts the window 16 + 155 pixels.
    const Case cases[] = {
        { 100, 200, 100, 203 },
        { 100, 700, 100, 700 - 16 - 155 },   // 150 high does not fit below
        { 900, 200, 900, 200 - 16 - 155 },   // 250 wide does not fit right
        { 1100, 200, 1100, 200 },            // outside: the point itself
        { 100, -5, 100, -5 },
    };
    for (const Case& c : cases) {
        int32_t left = 0, top = 0;
        TipsWindowPlace(c.x, c.y, 12, 0, 0, 1024, 768, &left, &top);
        EXPECT_EQ(left, c.left) << c.x << "," << c.y;
        EXPECT_EQ(top, c.top) << c.x << "," << c.y;
    }
}

TEST_F(MethodTypeAheadPaneTest, SeveralCandidatesOpenAListBelowTheWordThatFollowsTheTypingAndTakesTheChoice)
{
    // From here several candidates open the window; the recorder that SetUp installed would merely
    // note them.
    InstallMethodTipsWindow();
    ME_Document& doc = editor->Document();
    auto type = [&](const std::string& text) {
        for (char c : text)
            view->KeyDown(CharOf(c));
        // The view notices a change of the text in Idle, so a round has to follow the typing
        // before the list or the selected row is looked at.
        view->Idle(0);
    };
    auto open = [&] {
        type("CRe");
        view->KeyDown(KeyOf(0x09));
        return ME_TipsWindow::Current();
    };
    ME_TipsWindow* tips = open();
    ASSERT_NE(tips, nullptr) << "Tab with several candidates";
    EXPECT_EQ(tips->RowCount(), 12);
    EXPECT_EQ(tips->SelectedRow(), 0);
    EXPECT_EQ(Plain(tips->CandidateAt(0)->text), "CREATE DATA FILE") << "sorted";
    EXPECT_EQ(tips->GetWidth(), ME_TipsWindow::kWidth);
    EXPECT_EQ(tips->GetHeight(), ME_TipsWindow::kHeight);
    int32_t sx, sy, tx, ty;
    view->ContentToScreen(view->Caret().x, view->Caret().y + view->LineHeight(), &sx, &sy);
    tips->GetScreenOrigin(&tx, &ty);
    // The same gap of 3 pixels that TipsWindowPlace gives a window that fits below.
    EXPECT_EQ(ty, sy + 3) << "just below the caret's line";
    EXPECT_EQ(Plain(doc.Text()), "CRe") << "nothing inserted yet";

    // Typing goes on into the method and picks the first row it begins.
    type("ATE R");
    // It must be the same window, not a new one for each character; the keys still go to the view,
    // which passes typing on to the method.
    ASSERT_EQ(ME_TipsWindow::Current(), tips);
    EXPECT_EQ(Plain(doc.Text()), "CReATE R");
    EXPECT_EQ(Plain(tips->CandidateAt(tips->SelectedRow())->text), "CREATE RECORD");
    // Down: the user's row stays until the next character.
    view->KeyDown(KeyOf(0x28));
    // An idle round without new text must not put the selection back on CREATE RECORD, the first
    // row that the typed text begins.
    view->Idle(0);
    EXPECT_EQ(Plain(tips->CandidateAt(tips->SelectedRow())->text), "CREATE RELATED ONE");
    view->KeyDown(KeyOf(0x0D));
    EXPECT_EQ(ME_TipsWindow::Current(), nullptr) << "Return takes the row and closes the list";
    // rfind at position 0 tests how the text starts; what may follow the command's name is left
    // open.
    EXPECT_EQ(Plain(doc.Text()).rfind("CREATE RELATED ONE", 0), 0u) << Plain(doc.Text());
    doc.Undo();
    EXPECT_EQ(Plain(doc.Text()), "CReATE R") << "one step back";

    // Escape closes without a change; a punctuation mark takes the row and is typed.
    doc.SetText(u"");
    // The text was replaced on the document directly, so the view is told before it gets further
    // keys.
    view->Changed();
    ASSERT_NE(open(), nullptr);
    view->KeyDown(KeyOf(0x1B));
    EXPECT_EQ(ME_TipsWindow::Current(), nullptr);
    EXPECT_EQ(Plain(doc.Text()), "CRe");
    doc.SetText(u"");
    view->Changed();
    ASSERT_NE(open(), nullptr);
    // Two steps down from row 0 reach the third candidate, CREATE EMPTY SET.
    view->KeyDown(KeyOf(0x28));
    view->KeyDown(KeyOf(0x28));
    view->KeyDown(CharOf('('));
    EXPECT_EQ(ME_TipsWindow::Current(), nullptr);
    EXPECT_EQ(Plain(doc.Text()).rfind("CREATE EMPTY SET", 0), 0u) << Plain(doc.Text());
    EXPECT_NE(Plain(doc.Text()).find('('), std::string::npos) << "the mark typed after the choice";

    // The caret on another line closes the list.
    doc.SetText(Wide("vA:=1\r"));
    const int32_t end = int32_t(doc.Text().size());
    doc.SetSelection(end, end);
    view->Changed();
    ASSERT_NE(open(), nullptr);
    doc.SetSelection(0, 0);
    // The caret was moved on the document, not by a key, so the view can find out in Idle alone.
    view->Idle(0);
    view->Idle(0);
    EXPECT_EQ(ME_TipsWindow::Current(), nullptr);

    // Up to ten candidates the column takes the list's width; past ten it leaves room
    // for the scroll bar.
    doc.SetText(u"");
    view->Changed();
    type("CREATE S");
    view->KeyDown(KeyOf(0x09));
    ASSERT_NE(ME_TipsWindow::Current(), nullptr);
    EXPECT_LE(ME_TipsWindow::Current()->RowCount(), ME_TipsWindow::kRowsWithoutScrollBar);
    EXPECT_EQ(ME_TipsWindow::Current()->ColumnWidth(), ME_TipsWindow::kWidth - 2) << "no scroll bar";
    // The short list is closed first, so that the one measured next is opened by the Tab after
    // "C".
    view->KeyDown(KeyOf(0x1B));
    doc.SetText(u"");
    view->Changed();
    type("C");
    view->KeyDown(KeyOf(0x09));
    ASSERT_NE(ME_TipsWindow::Current(), nullptr);
    EXPECT_GT(ME_TipsWindow::Current()->RowCount(), ME_TipsWindow::kRowsWithoutScrollBar);
    // Twelve commands already begin with CRe, so C alone passes ten rows, and the scroll bar's
    // width comes off the column besides the 2 pixels taken before.
    EXPECT_EQ(ME_TipsWindow::Current()->ColumnWidth(),
              ME_TipsWindow::kWidth - 2 - ME_TipsWindow::kScrollBarWidth);
    SetMethodCandidatesHook(nullptr);
}

} // namespace
