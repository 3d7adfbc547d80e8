// The printing and print-option commands as a method calls them, over the program's
// print record: margins are all stored or none, the page and subtotal commands refuse
// to run outside printing, papers are set by name to the listed paper of that size,
// an unlisted paper source reads as the form source, and variables of the wrong kind
// are refused.
#include "tests/language/runtime/InterpreterFixture.h"
#include "tests/language/commands/CommandHarness.h"

#include "data/print/BreakAccumulation.h"
#include "data/print/PrintCommands.h"
#include "data/print/PrinterOwnership.h"
#include "language/dispatch/CommandDispatcher.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/LanguageProcess.h"
#include "plugins/gateway/PluginApi.h"
#include "toolbox/Print.h"
#include "toolbox/PrintOptions.h"

#include <gtest/gtest.h>

namespace {

// The tests call command bodies straight from the registration table, so no method has to be
// interpreted. The current print record is reset before each test, so a paper or source chosen by
// one test does not reach the next.
class PrintCommandsTest : public interptest::InterpreterFixture {
protected:
    void SetUp() override
    {
        InterpreterFixture::SetUp();
        StartPrinterOwnership();
        TbPrintRecordReset(CurrentPrintRecord());
        InstallPrintCommands();
        InstallBreakCommands();
    }
    void TearDown() override
    {
        // Taken down in the reverse order of the set-up, so the commands are gone before the
        // printing state they work on.
        RemoveBreakCommands();
        RemovePrintCommands();
        TbPrintPrinterChoose("");
        StopPrinterOwnership();
        Registers().pendingLanguageError = 0;
        InterpreterFixture::TearDown();
    }
    // Looks the body up by the call's number and hands back the error it left in the register. A
    // number with no body fails the expectation and then reads as error 0, so the test goes on
    // without calling a null pointer.
    static int16_t Run(cmdtest::CallBuilder& b)
    {
        Registers().pendingLanguageError = 0;
        CommandBody body = RegisteredCommandBody(b.Call().number);
        EXPECT_NE(body, nullptr) << b.Call().number;
        if (body)
            body(b.Call());
        const int16_t error = Registers().pendingLanguageError;
        // Cleared again so that a refused call leaves no pending error for the next step of the
        // test.
        Registers().pendingLanguageError = 0;
        return error;
    }
    static bool OK() { return CurrentLanguageProcess().okCode != 0; }
    // An ASSERT in a helper returns only from the helper: if the variable cannot be set, the
    // failure is recorded but the calling test carries on.
    static void Let(const char* name, LanguageValueRecord v) { ASSERT_TRUE(SetVariable(kScopeProcess, v, PString(name), 0)); }
};

TEST_F(PrintCommandsTest, MarginsAreStoredAllOrNone)
{
    // The columns follow the command's parameters, not the storage order. The first row is passed
    // as 10, 20, 30, 40 and stored as 20, 10, 40, 30. A -1 is accepted, anything lower is not; the
    // last row has its bad value in the last place, after three good ones.
    struct Case {
        int32_t left, top, right, bottom;
        bool ok;
    } cases[] = { { 10, 20, 30, 40, true }, { -1, 5, -1, 5, true }, { 1, -2, 3, 4, false }, { 0, 0, 0, -9, false } };
    for (const Case& c : cases) {
        // No row uses 7, so a 7 found afterwards shows that the refused call wrote nothing.
        SetPrintMargins(7, 7, 7, 7);
        cmdtest::CallBuilder b(kCmdSetPrintMargins);
        b.Long(c.left).Long(c.top).Long(c.right).Long(c.bottom);
        // A refused margin is told through the OK variable only; the call itself raises no error.
        EXPECT_EQ(Run(b), 0);
        EXPECT_EQ(OK(), c.ok) << c.top;
        const int16_t* m = CurrentPrintProcess().margins; // top, left, bottom, right
        if (c.ok) {
            EXPECT_EQ(m[0], c.top);
            EXPECT_EQ(m[1], c.left);
            EXPECT_EQ(m[2], c.bottom);
            EXPECT_EQ(m[3], c.right);
        } else {
            EXPECT_EQ(m[0], 7) << "nothing stored";
            EXPECT_EQ(m[3], 7);
        }
    }
}

TEST_F(PrintCommandsTest, ThePageAndSubtotalCommandsOutsidePrinting)
{
    cmdtest::CallBuilder page(kCmdPrintingPage);
    page.Result(MakeLong(0));
    EXPECT_EQ(Run(page), -4);
    cmdtest::CallBuilder subtotal(97);
    subtotal.Result(MakeReal(0)).Field(1, 1);
    EXPECT_EQ(Run(subtotal), -7);
    // A page break in a process that does not own the printer does nothing.
    PrinterOwner() = 0;
    cmdtest::CallBuilder pageBreak(kCmdPageBreak);
    EXPECT_EQ(Run(pageBreak), 0);
    EXPECT_EQ(PrinterOwner(), 0);
}

TEST_F(PrintCommandsTest, PapersByNameAndSizeMatchWithinTwoTenths)
{
    struct Case {
        const char* name;
        bool ok;
        int16_t code; // the record's paper afterwards
    } cases[] = { { "A5", true, 11 }, { "Legal", true, 5 }, { "No such paper", false, 5 }, { "A4", true, 9 } };
    // The rows share one record and depend on their order: the unknown name must leave code 5,
    // which the Legal row before it has set.
    for (const Case& c : cases) {
        cmdtest::CallBuilder b(kCmdSetPrintOption);
        b.Long(1).Text(c.name);
        EXPECT_EQ(Run(b), 0);
        EXPECT_EQ(OK(), c.ok) << c.name;
        EXPECT_EQ(TbPrintRecordPaperCode(CurrentPrintRecord()), c.code) << c.name;
    }
    // The difference must stay below two tenths: 2971 against 2970 matches, 2102 against 2100
    // gives 0, the answer for no listed paper.
    EXPECT_EQ(TbPrintPaperOfSize(2100, 2971), 9) << "A4 is 2100 x 2970: one tenth off matches";
    EXPECT_EQ(TbPrintPaperOfSize(2102, 2970), 0) << "two tenths off does not";
    // By size in points: 595 x 842 points is A4.
    cmdtest::CallBuilder bySize(kCmdSetPrintOption);
    bySize.Long(1).Long(419).Long(595); // A5 is 1480 x 2100 tenths
    Run(bySize);
    EXPECT_TRUE(OK());
    EXPECT_EQ(TbPrintRecordPaperCode(CurrentPrintRecord()), 11);
    // Read back by name and in points.
    Let("vPaper", MakeText("", 0));
    // The number of variables picks the form of the answer: one receives the paper's name as text,
    // two receive its width and height in points.
    cmdtest::CallBuilder name(kCmdGetPrintOption);
    name.Long(1).Variable("vPaper");
    EXPECT_EQ(Run(name), 0);
    Str255 text = {};
    ASSERT_TRUE(GetValueText(Var(kScopeProcess, "vPaper"), text));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "A5");
    Let("vW", MakeLong(0));
    Let("vH", MakeLong(0));
    cmdtest::CallBuilder points(kCmdGetPrintOption);
    points.Long(1).Variable("vW").Variable("vH");
    EXPECT_EQ(Run(points), 0);
    // A5 is 1480 x 2100 tenths: 1480 * 72 / 254 is 419.5, cut to 419, and 2100 * 72 / 254 is
    // 595.3, cut to 595.
    EXPECT_EQ(Var(kScopeProcess, "vW").Long(), 419);
    EXPECT_EQ(Var(kScopeProcess, "vH").Long(), 595);
}

TEST_F(PrintCommandsTest, AnUnlistedSourceReadsAsTheFormSourceAndWrongKindsAreRefused)
{
    TbPrintOptionValue unlisted;
    unlisted.first = 260;
    ASSERT_TRUE(TbPrintOptionSet(CurrentPrintRecord(), 5, unlisted));
    // The list holds 16-bit source ids, while the command answers with a position counted from 1,
    // hence the i + 1 below.
    TbPrintOptionList ids;
    ASSERT_TRUE(TbPrintOptionGetList(CurrentPrintRecord(), -6, &ids));
    int32_t formSource = 0;
    for (int32_t i = 0; i < ids.count; ++i) {
        int16_t id = 0;
        std::memcpy(&id, ids.Entry(i), 2);
        if (id == kTbPrintFormSource)
            formSource = i + 1;
    }
    // vSource starts at 0 as well, so without this check a list lacking the form source could pass
    // unnoticed.
    ASSERT_GT(formSource, 0);
    Let("vSource", MakeLong(0));
    cmdtest::CallBuilder source(kCmdGetPrintOption);
    source.Long(5).Variable("vSource");
    EXPECT_EQ(Run(source), 0);
    EXPECT_TRUE(OK());
    EXPECT_EQ(Var(kScopeProcess, "vSource").Long(), formSource);

    Let("vText", MakeText("x", 1));
    Let("vLong", MakeLong(0));
    // Two variables ask for the sizes, so the text in first place is refused even though the
    // second variable is a number.
    cmdtest::CallBuilder wrong(kCmdGetPrintOption);
    wrong.Long(1).Variable("vText").Variable("vLong");
    EXPECT_EQ(Run(wrong), 7) << "sizes go into numbers";
    cmdtest::CallBuilder wrongName(kCmdGetPrintOption);
    wrongName.Long(1).Variable("vLong");
    EXPECT_EQ(Run(wrongName), 8) << "a name goes into a text";
}

TEST_F(PrintCommandsTest, PointsAndTenthsOfAMillimetre)
{
    EXPECT_EQ(PointsToTenths(72), 254);
    EXPECT_EQ(PointsToTenths(595.3), 2100);
    // Cutting makes the way back inexact: 2970 tenths read as 841 points, and 841 points are only
    // about 2967 tenths.
    EXPECT_EQ(TenthsToPoints(2100), 595);
    EXPECT_EQ(TenthsToPoints(2970), 841) << "truncated";
}

TEST_F(PrintCommandsTest, TheBuiltInPrinterIsListedAndCanBeChosen)
{
    cmdtest::CallBuilder list(kCmdPrintersList);
    list.Variable("aPrinters");
    Run(list);
    EXPECT_TRUE(OK());
    LanguageValueRecord printers = Var(kScopeProcess, "aPrinters");
    // A lower bound only, so further printers on the machine do not break the test.
    ASSERT_GE(printers.ArrayCount(), 1);
    cmdtest::CallBuilder choose(kCmdSetCurrentPrinter);
    choose.Text("7Q PDF");
    Run(choose);
    EXPECT_TRUE(OK());
    cmdtest::CallBuilder unknown(kCmdSetCurrentPrinter);
    // The refused name comes after a good one, so the reading at the end also shows that a refusal
    // keeps the earlier choice.
    unknown.Text("No such printer");
    Run(unknown);
    EXPECT_FALSE(OK());
    cmdtest::CallBuilder current(kCmdGetCurrentPrinter);
    current.Result(MakeText("", 0));
    Run(current);
    Str255 text = {};
    ASSERT_TRUE(GetValueText(current.ResultValue(), text));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "7Q PDF");
}

// 563 and 564: a plug-in reads and chooses the current printer, the same option the
// language's 787 and 788 use; a name no printer has is refused and changes nothing.
TEST_F(PrintCommandsTest, APluginReadsAndChoosesTheCurrentPrinter)
{
    auto current = [] {
        PluginParamBlock get;
        // The text field is filled beforehand, so a dispatch that wrote nothing would answer
        // "stale" instead of passing by chance. The first byte is the length, 5.
        get.SetPString(kPbText, reinterpret_cast<const uint8_t*>("\005stale"), 247);
        EXPECT_EQ(0, GatewayDispatch(kApiGetPrinterOption, get));
        return std::string(reinterpret_cast<const char*>(get.bytes + kPbText + 1), get.bytes[kPbText]);
    };
    struct Case {
        const char* name;
        int16_t error;
        const char* after;
    };
    // The second row relies on the first: the printer expected after the refusal is the one the
    // first row chose.
    for (const Case& c : { Case { "7Q PDF", 0, "7Q PDF" }, Case { "No such printer", -1, "7Q PDF" } }) {
        SCOPED_TRACE(c.name);
        PluginParamBlock set;
        set.SetPString(kPbText, PString(c.name).s, 247);
        EXPECT_EQ(c.error, GatewayDispatch(kApiSetPrinterOption, set));
        EXPECT_EQ(current(), c.after);
    }
    cmdtest::CallBuilder language(kCmdGetCurrentPrinter);
    language.Result(MakeText("", 0));
    Run(language);
    Str255 text = {};
    ASSERT_TRUE(GetValueText(language.ResultValue(), text));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "7Q PDF") << "the language sees the same";
}

} // namespace
