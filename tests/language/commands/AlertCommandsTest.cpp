// The alert, confirm and request commands typed as method text and answered by the
// dialog script (a headless run); the layout of messages in a window and the text
// position, as tables.
#include "language/commands/AlertCommands.h"

#include "host/DialogProvider.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/TokenisedCode.h"
#include "language/services/LanguageDialogServices.h"
#include "tests/language/commands/CommandHarness.h"
#include "tests/language/runtime/InterpreterFixture.h"

#include <string>
#include <vector>

namespace {

// Adds to the interpreter fixture what a typed dialog command needs: the shipped resource files,
// the installed alert commands and a way to run one line of method text. Tests queue an answer in
// DialogScript, call RunText and then read the process's OK code and variables.
class AlertCommandsTest : public interptest::InterpreterFixture {
protected:
    void SetUp() override
    {
        InterpreterFixture::SetUp();
        // A failed assertion in the base SetUp only returns from that function, so without this
        // check the lines below would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        for (const char* name : { "Intl.RSR", "Syntax.RSR" }) {
            const int16_t ref = TbResFileOpenByName((testsupport::ShareDir() / name).string(), kTbResPermRead);
            ASSERT_GE(ref, 0) << name << " is shipped";
            fResFiles.push_back(ref);
        }
        InstallAlertCommands();
        // RunText clears this too, but a test such as the aborted one calls a command's function
        // directly and needs the register to start at zero.
        Registers().pendingLanguageError = 0;
    }
    void TearDown() override
    {
        Registers().pendingLanguageError = 0;
        // The services are a global that outlives the test. Putting back an empty set removes the
        // functions a test has installed, so a later test does not call them.
        gLanguageDialogServices = LanguageDialogServices {};
        InterpreterFixture::TearDown();
    }
    // Runs one line of text as a whole method and returns its stop code, 0 when nothing stopped
    // it. The code is disposed of before the return, which is fine because the stop code lives in
    // the process and not in the method.
    int16_t RunText(const std::string& text)
    {
        MethodCodeBuilder method;
        Handle line = NewTokenLine();
        TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true);
        method.AddLine(line);
        MethodCode code = method.Take(true);
        // Both error places are cleared first, so the returned code belongs to this run and not to
        // an earlier one.
        CurrentLanguageProcess().stopCode = 0;
        Registers().pendingLanguageError = 0;
        CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, 0, nullptr, 0);
        DisposeMethodCode(&code);
        return CurrentLanguageProcess().stopCode;
    }
    // A text value is read whole. Another type goes through GetValueText into a Pascal string,
    // whose length is in byte 0, so that path gives at most 255 characters.
    static std::string TextVar(const char* name)
    {
        LanguageValueRecord v = Var(kScopeProcess, name);
        if (v.type == kLvText)
            return interptest::TextOf(v);
        uint8_t s[256] = {};
        GetValueText(v, s);
        return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
    }
    static int16_t OK() { return CurrentLanguageProcess().okCode; }
};

TEST_F(AlertCommandsTest, TheScriptAnswersTheThreeDialogsByTheirForms)
{
    // An answer of nullptr marks the row that checks the length limits instead of an exact answer.
    // For the rows that do not ask for text, the answer is not compared.
    struct Row {
        std::string text;
        DialogScriptStep step;
        const char* form;
        const char* message;
        int16_t ok;
        const char* answer;
    };
    // The Request rows tell three cases apart. A form accepted without values keeps the default
    // "Ann", one that sets Ent0 to an empty string gives an empty answer with OK 1, and a cancel
    // gives an empty answer with OK 0.
    const Row rows[] = {
        { "ALERT(\"Stock is low\")", DialogScriptStep::Form("runAlert", {}), "runAlert", "Stock is low", 7, "" },
        { "CONFIRM(\"Delete it?\";\"Delete\";\"Keep\")", DialogScriptStep::Form("doconfirm", {}), "doconfirm",
          "Delete it?", 1, "" },
        { "CONFIRM(\"Delete it?\")", DialogScriptStep::Cancel(DialogKind::Form), "doconfirm", "Delete it?", 0, "" },
        { "vAnswer:=Request(\"Your name?\";\"Ann\")", DialogScriptStep::Form("Ask2", { { "Ent0", "Bea" } }), "Ask2",
          "Your name?", 1, "Bea" },
        { "vAnswer:=Request(\"Your name?\";\"Ann\")", DialogScriptStep::Form("Ask2", {}), "Ask2", "Your name?", 1,
          "Ann" },
        { "vAnswer:=Request(\"Your name?\";\"Ann\")", DialogScriptStep::Form("Ask2", { { "Ent0", "" } }), "Ask2",
          "Your name?", 1, "" },
        { "vAnswer:=Request(\"Your name?\";\"Ann\")", DialogScriptStep::Cancel(DialogKind::Form), "Ask2", "Your name?",
          0, "" },
        { "vAnswer:=Request(\"Long\";\"" + std::string(100, 'x') + "\")", DialogScriptStep::Form("Ask2", {}), "Ask2",
          "Long", 1, nullptr },
    };
    for (const Row& row : rows) {
        DialogScript().Reset();
        DialogScript().Push(row.step);
        // 7 is neither of the values the dialogs set, so finding it afterwards shows that the
        // alert did not write OK, while 1 or 0 must have come from the command.
        CurrentLanguageProcess().okCode = 7;
        // The dash makes an empty answer meaningful: had the command not assigned vAnswer, the
        // dash would still be there.
        LanguageValueRecord before = MakeText("-", 1);
        SetProcessVariable(PString("vAnswer"), before);
        EXPECT_EQ(0, RunText(row.text)) << row.text;
        EXPECT_EQ(DialogScript().LastFormName(), row.form) << row.text;
        EXPECT_EQ(DialogScript().LastFormVariables().at("mess0"), row.message) << row.text;
        EXPECT_EQ(OK(), row.ok) << row.text << " (the alert leaves OK alone)";
        // The form is compared as a std::string because comparing two char pointers would compare
        // their addresses and not the names.
        if (row.answer != nullptr && row.form == std::string("Ask2")) {
            EXPECT_EQ(TextVar("vAnswer"), row.answer) << row.text;
        }
        // The default has 100 characters. The form receives 80 of them, and the variable gets back
        // 79, so the two limits differ by one.
        if (row.answer == nullptr) {
            EXPECT_EQ(DialogScript().LastFormVariables().at("Ent0").size(), size_t(80)) << "the default is cut to 80";
            EXPECT_EQ(TextVar("vAnswer").size(), size_t(79)) << "the answer is cut to 79";
        }
    }
}

TEST_F(AlertCommandsTest, AProcessWithoutDialogsGetsError79)
{
    for (const char* text : { "ALERT(\"x\")", "CONFIRM(\"x\")", "vAnswer:=Request(\"x\")", "MESSAGE(\"x\")" }) {
        DialogScript().Reset();
        CurrentLanguageProcess().dialogsAllowed = false;
        EXPECT_EQ(79, RunText(text)) << text;
        // No step is queued and the count stays 0, which shows that the command raises 79 before
        // it opens a dialog.
        EXPECT_EQ(DialogScript().DialogsRun(), 0) << text;
        // Restored inside the loop, since the flag belongs to the process and not to the run.
        CurrentLanguageProcess().dialogsAllowed = true;
    }
}

TEST_F(AlertCommandsTest, AnAbortedProcessEndsTheDialogCancelled)
{
    DialogScript().Reset();
    // The queued step would accept with "Bea". The abort has to win over it, so AskText returns
    // false and empties the answer, which held a dash before.
    DialogScript().Push(DialogScriptStep::Form("Ask2", { { "Ent0", "Bea" } }));
    CurrentLanguageProcess().abortRequested = true;
    std::string answer = "-";
    EXPECT_FALSE(AskText("Your name?", "Ann", "", "", answer));
    EXPECT_EQ(answer, "");
    CurrentLanguageProcess().abortRequested = false;
}

// A fixed width of 7 pixels a character stands in for font measuring, so the expected positions
// can be worked out by hand: "abc" is 21 wide.
int16_t Width(const std::string& s) { return int16_t(s.size() * 7); }

TEST(MessageLayoutTest, PiecesWrapAtTheLastCharacterThatFitsAndLinesScroll)
{
    struct Piece {
        int16_t x, y;
        std::string text;
    };
    // The first x and y are the position before the message; endX and endY are where the next
    // message would go on. The scrolls field counts the lines the window had to move up.
    struct Row {
        const char* what;
        std::string text;
        int16_t x, y, width, height;
        std::vector<Piece> pieces;
        int16_t endX, endY;
        int32_t scrolls;
    };
    // In a width of 50, seven characters take 49 pixels and an eighth would need 56, so "abcdefg"
    // is cut off and "hij" goes to y 12, ending at x 21. In a height of 30, a line at y 24 would
    // reach 36, so the text scrolls once and "cd" is placed at y 12 again. A window too small for
    // the layout gives no pieces at all.
    const Row rows[] = {
        { "one piece", "abc", 0, 0, 100, 100, { { 0, 0, "abc" } }, 21, 0, 0 },
        { "goes on from the position", "de", 21, 0, 100, 100, { { 21, 0, "de" } }, 35, 0, 0 },
        { "a carriage return", "ab\rcd", 0, 0, 100, 100, { { 0, 0, "ab" }, { 0, 12, "cd" } }, 14, 12, 0 },
        { "two in a row leave an empty line", "ab\r\rcd", 0, 0, 100, 100, { { 0, 0, "ab" }, { 0, 24, "cd" } }, 14,
          24, 0 },
        { "wraps at the last character that fits", "abcdefghij", 0, 0, 50, 100,
          { { 0, 0, "abcdefg" }, { 0, 12, "hij" } }, 21, 12, 0 },
        { "wraps from the position", "abcd", 35, 0, 50, 100, { { 35, 0, "ab" }, { 0, 12, "cd" } }, 14, 12, 0 },
        { "the last line scrolls up", "ab\rcd", 0, 12, 100, 30, { { 0, 12, "ab" }, { 0, 12, "cd" } }, 14, 12, 1 },
        { "too narrow", "abc", 0, 0, 10, 100, {}, 0, 0, 0 },
        { "too low", "abc", 0, 0, 100, 12, {}, 0, 0, 0 },
        { "empty", "", 5, 6, 100, 100, {}, 5, 6, 0 },
    };
    for (const Row& row : rows) {
        const MessageLayout got = LayOutMessage(row.text, row.x, row.y, row.width, row.height, 12, Width);
        // This one must end the test on failure, because the loop below uses the number of pieces
        // it got to index the expected ones.
        ASSERT_EQ(got.pieces.size(), row.pieces.size()) << row.what;
        for (size_t i = 0; i < got.pieces.size(); ++i) {
            EXPECT_EQ(got.pieces[i].text, row.pieces[i].text) << row.what;
            EXPECT_EQ(got.pieces[i].x, row.pieces[i].x) << row.what << " piece " << i;
            EXPECT_EQ(got.pieces[i].y, row.pieces[i].y) << row.what << " piece " << i;
        }
        EXPECT_EQ(got.x, row.endX) << row.what;
        EXPECT_EQ(got.y, row.endY) << row.what;
        EXPECT_EQ(got.scrolls, row.scrolls) << row.what;
    }
}

// Column and line count from 0 and are multiplied by the cell size, so 2 and 1 give 14 and 12. The
// result is held to the last whole cell: 14 columns fit in 100 pixels and the last starts at 91,
// and 4 lines fit in 50 and the last starts at 36. Negative values end at 0.
TEST(MessageLayoutTest, TheTextPositionStaysInsideTheWindow)
{
    struct Row {
        int32_t column, line;
        int16_t x, y;
    };
    // 100 x 50 pixels, characters 7 wide, lines 12 high.
    const Row rows[] = { { 2, 1, 14, 12 }, { -3, -1, 0, 0 }, { 40, 9, 91, 36 }, { 13, 3, 91, 36 }, { 0, 0, 0, 0 } };
    for (const Row& row : rows) {
        // No expected position is negative, so a value that was not written shows up as -1.
        int16_t x = -1, y = -1;
        TextPositionOf(row.column, row.line, 100, 50, 7, 12, &x, &y);
        EXPECT_EQ(x, row.x) << row.column;
        EXPECT_EQ(y, row.y) << row.line;
    }
}

TEST_F(AlertCommandsTest, AMessageWithoutAWindowGoesToTheMessageBoxAndWithOneIntoIt)
{
    // The functions installed below capture nothing, and static variables can be used without a
    // capture. They also survive a repeated run of the test, hence the two clears.
    static std::vector<std::string> sBox, sDrawn;
    sBox.clear();
    sDrawn.clear();
    gLanguageDialogServices.ShowMessageBox = [](const std::string& text) { sBox.push_back(text); };
    EXPECT_EQ(0, RunText("MESSAGE(\"Counting\")"));
    EXPECT_EQ(sBox, std::vector<std::string>({ "Counting" }));
    // Until now no window size was available and the message went to the box. Once this function
    // returns true, the same command draws its pieces into the window.
    gLanguageDialogServices.MessageWindowSize = [](int16_t* w, int16_t* h) {
        *w = 100;
        *h = 100;
        return true;
    };
    gLanguageDialogServices.DrawMessagePiece = [](int16_t x, int16_t y, const std::string& text) {
        sDrawn.push_back(std::to_string(x) + "," + std::to_string(y) + " " + text);
    };
    EXPECT_EQ(0, RunText("GOTO TEXT POSITION(2;1)"));
    EXPECT_EQ(0, RunText("MESSAGE(\"ab\")"));
    EXPECT_EQ(0, RunText("MESSAGE(\"cd\")"));
    // The text position 2;1 is the pixel position 14,12. Drawing "ab" moves x on by 14, so "cd"
    // starts at 28 on the same line although it comes from a separate method run.
    EXPECT_EQ(sDrawn, std::vector<std::string>({ "14,12 ab", "28,12 cd" })) << "the position stays between calls";
}

} // namespace
