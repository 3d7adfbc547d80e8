// Report areas the way methods and plug-ins reach them: method text tokenised against
// the program's command words and run by the interpreter (the shipped 'SYNT' 0 reads
// the parameters), the plug-in selectors through the gateway's frame, the package's
// messages, focus and preferences file, and the report editor dialog driven round by
// round through the scripted dialog provider.
#include "data/print/PrintCommands.h"
#include "data/report/QRArea.h"
#include "data/report/QRAreaCommands.h"
#include "data/report/QRDialog.h"
#include "data/report/QREditorBars.h"
#include "data/report/QROutput.h"
#include "data/report/QRPackage.h"
#include "data/report/QuickReportStart.h"
#include "app/services/DatabaseServices.h"

#include "language/code/Tokeniser.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/VariableCommands.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginLoader.h"
#include "tests/data/report/ReportFixture.h"
#include "tests/language/commands/CommandHarness.h"
#include "language/dispatch/CommandNumbers.h"
#include "tests/language/runtime/RecordingDialogs.h"
#include "tests/support/TestSupport.h"
#include "framework/files/VMacResFile.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/windows/VCommand.h"
#include "framework/windows/VDockView.h"
#include "framework/text/IndexedStrings.h"
#include "host/DialogProvider.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"
#include "storage/ModuleMgr.h"
#include "storage/PseudoResources.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VEngineRequests.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Puts the report commands and plug-in selectors in place around each test. With an error handler
// marked as installed, a failing command leaves its number in the process, where RunText picks it
// up, and no dialog has to be answered. A test may leave areas of the variable "r" alive: TearDown
// deletes the package, and its areas go with it.
class ReportAreaTest : public reporttest::ReportFixture {
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so the rest of this one has
        // to be skipped by hand; otherwise commands would be registered over a half-built fixture.
        if (HasFatalFailure())
            return;
        const int16_t ref = TbResFileOpenByName((testsupport::ShareDir() / "Syntax.RSR").string(), kTbResPermRead);
        ASSERT_GE(ref, 0) << "Syntax.RSR is shipped";
        fResFiles.push_back(ref);
        InstallVariableCommands();
        RegisterReportCommands();
        RegisterReportSelectors();
        // This flag selects how an error is reported.
        // TheRuntimeDialogNamesTheCommandGivenNoLiveArea clears it for a while to get the error
        // dialog instead of the stored code.
        CurrentLanguageProcess().handlerInstalled = true;
    }
    void TearDown() override
    {
        // The entry points go first, then the package with the areas it still holds, then the
        // documents remembered per table. The last step matters to the editor tests: a document
        // left for table 1 would be the starting report of the next test's editor. Deleting is
        // fine when no package was made, as Current() is then null.
        UnregisterReportSelectors();
        UnregisterReportCommands();
        delete CQuickReportPackage::Current();
        ForgetRememberedReportDocuments();
        ReportFixture::TearDown();
    }

    // The lines as typed, run as one method; the error the last failing command raised.
    int16_t RunText(const std::vector<std::string>& texts)
    {
        // Each text becomes one token line of a single method, so loops such as For and End for
        // can span several strings, and process variables set by one call are there for the next.
        MethodCodeBuilder method;
        for (const std::string& text : texts) {
            Handle line = NewTokenLine();
            TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true);
            method.AddLine(line);
        }
        MethodCode code = method.Take(true);
        // Both codes are cleared before the run, so the value returned below belongs to this
        // method and not to an earlier one that failed.
        CurrentLanguageProcess().stopCode = 0;
        CurrentLanguageProcess().handlerCode = 0;
        CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, 0, nullptr, 0);
        DisposeMethodCode(&code);
        // The stored code may carry either sign and is returned positive: -9850 and 9850 both give
        // 9850. 0 means that no command of the method raised an error.
        const int16_t raised = CurrentLanguageProcess().handlerCode;
        return raised < 0 ? int16_t(-raised) : raised;
    }
    // Reads a process variable of one of the three numeric types as a double. Any other type, such
    // as a text or a variable that was never set, gives -999, which no exact comparison in these
    // tests expects.
    static double Number(const char* name)
    {
        LanguageValueRecord v = Var(kScopeProcess, name);
        return v.type == kLvReal ? v.Real() : v.type == kLvLong ? v.Long() : v.type == kLvInteger ? v.Integer() : -999;
    }
    // Reads a process variable as a string. A text comes from its handle with its own count, so it
    // may be longer than 255 bytes, and a null handle reads as empty. Other types are first
    // rendered into a Pascal string, whose byte 0 is the length.
    static std::string Text(const char* name)
    {
        LanguageValueRecord v = Var(kScopeProcess, name);
        uint8_t s[256] = {};
        if (v.type == kLvText) {
            Handle h = v.TextHandle();
            return h ? std::string(*h, size_t(v.TextCount())) : std::string();
        }
        GetValueText(v, s);
        return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
    }
    // A new offscreen area in the process variable "r".
    CQR_BuilderPlugin* NewArea(const char* variable = "r")
    {
        // The method stores the new reference in the variable and FindArea turns that number into
        // the object, so the result is null when no live area has it. EXPECT is used because
        // ASSERT cannot stand in a function that returns a value.
        EXPECT_EQ(0, RunText({ std::string(variable) + ":=ReportNewArea" }));
        return CQuickReportPackage::FindArea(uint32_t(Number(variable)));
    }
};

// Follows one area through the language: columns are inserted, the document goes through a blob
// into a second area, and the first is deleted. The variable "r" keeps its old number after the
// deletion, which is how the stale reference gets tested.
TEST_F(ReportAreaTest, AnOffscreenAreaLivesFromItsCreationToItsDeletion)
{
    CQR_BuilderPlugin* a = NewArea();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->IsOffscreen());
    EXPECT_GT(Number("r"), 0) << "references are positive longs";
    // Inserting at a position pushes the later columns back. Name goes in at 1, Age at 2, then
    // Total at 1, which leaves Total, Name, Age; that is why Age is found at 3 further down and
    // column 1 of the copy is Total.
    EXPECT_EQ(0, RunText({
        "ReportInsertColumn(r;1;\"[Customers]Name\")",
        "ReportInsertColumn(r;2;\"[Customers]Age\")",
        "ReportInsertColumn(r;1;\"[Invoices]Total\")",
        "vCount:=ReportColumnCount(r)",
        "vFound:=ReportFindColumn(r;\"[Customers]Age\")",
        "vNone:=ReportFindColumn(r;\"[Customers]Orders\")",
        "ReportSetHeaderFooter(r;1;\"left\";\"centre\";\"right\";40)",
    }));
    EXPECT_EQ(0, RunText({
        "ReportToBlob(r;vBlob)",
    }));
    EXPECT_EQ(0, RunText({
        "s:=ReportNewArea",
        "BlobToReport(s;vBlob)",
        "vCopied:=ReportColumnCount(s)",
        "ReportGetHeaderFooter(s;1;vL;vC;vR;vH)",
        "ReportGetColumn(s;1;vTitle;vObject;vHidden;vWidth;vRepeat;vFormat)",
        "vTable:=ReportTable(s)",
        "vKind:=ReportKind(s)",
    }));
    EXPECT_EQ(3, Number("vCount"));
    EXPECT_EQ(3, Number("vFound"));
    // A field that is in no column is answered with -1 and raises no error: the method above it
    // still returned 0.
    EXPECT_EQ(-1, Number("vNone"));
    EXPECT_EQ(3, Number("vCopied")) << "the document came through the blob";
    EXPECT_EQ("centre", Text("vC"));
    EXPECT_EQ(40, Number("vH"));
    EXPECT_EQ("Total", Text("vTitle"));
    EXPECT_EQ("[Invoices]Total", Text("vObject"));
    EXPECT_EQ(1, Number("vTable"));
    EXPECT_EQ(1, Number("vKind")) << "a list report is kind 1 in the language";

    // Deleted, the reference is refused and nothing is dereferenced.
    EXPECT_EQ(0, RunText({ "ReportDeleteArea(r)" }));
    EXPECT_EQ(CQuickReportPackage::FindArea(uint32_t(Number("r"))), nullptr);
    // The lines cover a reference that was valid once, a number that was never handed out, and 0.
    // Commands that return a value are refused in the same way as those that do not.
    for (const char* line : { "ReportRun(r)", "ReportDeleteArea(r)", "vX:=ReportColumnCount(r)", "ReportSetKind(r;2)",
                              "ReportRun(123456)", "ReportRun(0)" })
        EXPECT_EQ(kQRErrArea, RunText({ line })) << line;
    EXPECT_NE(CQuickReportPackage::FindArea(uint32_t(Number("s"))), nullptr) << "the other area lives on";
    EXPECT_EQ(0, RunText({ "ReportDeleteArea(s)" }));
}

TEST_F(ReportAreaTest, TheRuntimeDialogNamesTheCommandGivenNoLiveArea)
{
    // Without an error method the user sees the error with the command's name.
    interptest::RecordingDialogsScope scope;
    // One scripted answer for each of the two failing commands, both ending the error form with
    // its abort button.
    scope.dialogs.Push(DialogScriptStep::Form("s_mess", {}, "bAbort"));
    scope.dialogs.Push(DialogScriptStep::Form("s_mess", {}, "bAbort"));
    // With no handler installed and dialogs allowed, the error takes the way to the user. The
    // handler flag is set again below, because RunText in the other tests depends on it.
    CurrentLanguageProcess().handlerInstalled = false;
    CurrentLanguageProcess().dialogsAllowed = true;
    RunText({ "ReportRun(4242)" });
    RunText({ "vX:=ReportColumnCount(4242)" });
    CurrentLanguageProcess().handlerInstalled = true;
    CurrentLanguageProcess().stopCode = 0;
    std::vector<std::string> messages;
    // Other forms may be among the recorded ones, so only the error form's main text is collected;
    // the count is then asserted before messages[0] and messages[1] are used.
    for (const auto& shown : scope.dialogs.shown)
        if (shown.form == "s_mess")
            messages.push_back(shown.variables.at("mess0"));
    ASSERT_EQ(messages.size(), 2u);
    uint8_t item[256];
    GetIndexedString(item, 14903, 2);
    const std::string systemError(reinterpret_cast<const char*>(item + 1), item[0]);
    // An empty text is found in any string, so without this check the searches below would succeed
    // even if the list item were absent.
    ASSERT_FALSE(systemError.empty());
    for (size_t i = 0; i < 2; ++i) {
        const char* name = i == 0 ? "ReportRun" : "ReportColumnCount";
        EXPECT_NE(messages[i].find(name), std::string::npos) << messages[i];
        EXPECT_NE(messages[i].find(systemError), std::string::npos) << messages[i];
    }
    EXPECT_EQ(messages[0].find("ReportColumnCount"), std::string::npos) << "each error its own command";
}

// Runs a table of refused calls on one area and then looks at the area itself, so a command that
// reports its error but has already changed the report would show in the final checks.
TEST_F(ReportAreaTest, ParametersOutOfRangeRaiseTheirErrorAndChangeNothing)
{
    ASSERT_NE(NewArea(), nullptr);
    // The bounds used by the table come from here: with two columns, column 3 is out of range, and
    // with a single sort entry there is a break level 1 but no level 2.
    ASSERT_EQ(0, RunText({
        "ReportInsertColumn(r;1;\"[Customers]Name\")",
        "ReportInsertColumn(r;2;\"[Customers]Age\")",
        "ARRAY LONG(vSort;1)",
        "vSort{1}:=2",
        "ReportSetSorts(r;vSort)",
    }));
    // In these cases the error tells which parameter was refused: 9850 plus its place, counting
    // the area as 1. In ReportSetTextProperty(r;1;-1;10;4) the property 10 is the fourth
    // parameter, hence 9854. The last case is no refusal: asking for a dropped column when there
    // was no drop raises nothing.
    struct Case {
        const char* line;
        int16_t error;
    } cases[] = {
        { "ReportSetKind(r;3)", 9852 },
        { "ReportSetCrossTotals1(r;64)", 9852 },
        { "ReportSetDestination(r;6)", 9852 },
        { "ReportSetDestination(r;3)", 9852 },  // no spreadsheet plug-in
        { "ReportInsertColumn(r;1;\"\")", 9853 },
        { "ReportDeleteColumn(r;3)", 9852 },
        { "ReportDeleteColumn(r;0)", 9852 },
        { "ReportSetTable(r;4)", 9852 },
        { "ReportSetTextProperty(r;3;-1;1;4)", 9852 },
        { "ReportSetTextProperty(r;1;2;1;4)", 9853 },  // one sort entry: no level 2
        { "ReportSetTextProperty(r;1;-6;1;4)", 9853 },
        { "ReportSetTextProperty(r;1;-1;10;4)", 9854 },
        { "ReportSetBreakSpacing(r;2;4)", 9852 },
        { "ReportSetLineHidden(r;0;1)", 9852 },
        { "ReportSetLineHidden(r;-4;1)", 9852 },
        { "vH:=ReportLineHidden(r;2)", 9852 },
        { "ReportGetTotals(r;1;3;vOp;vText)", 9853 },
        { "ReportSetHeaderFooter(r;3;\"\";\"\";\"\";0)", 9852 },
        { "ReportSetAreaProperty(r;3;1)", 9852 },
        { "ReportExecuteCommand(r;10000)", 9852 },
        { "vS:=ReportCommandState(r;3007)", 9852 },
        { "vP:=ReportPartVisible(r;8)", 9852 },
        { "ReportSetBorders(r;1;-2;0;1)", 9854 },
        { "ReportSetBorders(r;1;-2;64;1)", 9854 },
        { "ReportSetBorders(r;1;-2;1;5)", 9855 },
        { "ReportGetBorder(r;1;-2;3;vT)", 9854 },
        { "BlobToReport(r;vEmpty)", 9852 },
        { "vEmpty:=ReportDropColumn(r)", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.error, RunText({ c.line })) << c.line;
    CQR_BuilderPlugin* a = CQuickReportPackage::FindArea(uint32_t(Number("r")));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(2, a->GetColumnCount());
    // The area counts its kinds from 0 and the language from 1, so the list report that ReportKind
    // answers as 1 is 0 here.
    EXPECT_EQ(a->GetReportKind(), 0);
    EXPECT_EQ(kQROutputPrinter, a->GetOutputKind()) << "a refused destination keeps the output there was";
}

// The two commands without a name in the syntax, as the dispatcher runs them by number.
TEST_F(ReportAreaTest, TheCellAndCommandTextBodiesCheckTheirAreaColumnAndRow)
{
    CQR_BuilderPlugin* a = NewArea();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(0, RunText({ "ReportInsertColumn(r;1;\"[Customers]Name\")", "ReportInsertColumn(r;2;\"[Customers]Age\")" }));
    const int32_t r = int32_t(Number("r"));
    // Runs the registered body for the call's number and returns the error it left. The pending
    // error is cleared before, so an old one is not taken for this call's, and after, so this one
    // does not reach the next. A number without a body fails the expectation and is not called.
    auto run = [](cmdtest::CallBuilder& b) {
        Registers().pendingLanguageError = 0;
        CommandBody body = RegisteredCommandBody(b.Call().number);
        EXPECT_NE(body, nullptr) << b.Call().number;
        if (body)
            body(b.Call());
        const int16_t error = Registers().pendingLanguageError;
        Registers().pendingLanguageError = 0;
        return error;
    };
    // The report has two columns, so columns 0 and 3 are refused as the second parameter. Rows 0
    // and 3 are refused as the third. The last case has valid cell numbers but an area that does
    // not exist.
    struct Case {
        int32_t area, column, row;
        int16_t error;
    } cases[] = { { r, 0, 1, 9852 }, { r, 3, 1, 9852 }, { r, 1, 3, 9853 }, { r, 1, 0, 9853 }, { 4242, 1, 1, 9850 } };
    for (const Case& c : cases) {
        cmdtest::CallBuilder b(767);
        b.Long(c.area).Long(c.column).Long(c.row).Text("x");
        EXPECT_EQ(run(b), c.error) << c.column << "," << c.row;
    }
    EXPECT_EQ(a->GetCellText(0, 0), "") << "a refused call changes nothing";
    {
        // Column 2, row 1 in the call is the cell (1, 0) of the area.
        cmdtest::CallBuilder b(767);
        b.Long(r).Long(2).Long(1).Text("Sum");
        EXPECT_EQ(run(b), 0);
        EXPECT_EQ(a->GetCellText(1, 0), "Sum");
    }
    {
        // The fourth parameter may be a text or a number. A number is stored as the cell's
        // operators and takes the place of the text set just before, so a cell does not keep both.
        cmdtest::CallBuilder b(767);
        b.Long(r).Long(2).Long(1).Long(3);
        EXPECT_EQ(run(b), 0);
        EXPECT_EQ(a->GetCellText(1, 0), "") << "a number empties the text";
        EXPECT_EQ(a->GetCellOperators(1, 0), 3);
    }
    // The same command now meets a cross table, whose rows end at 3: rows 1 and 3 are taken and
    // row 4 is refused as the third parameter.
    a->SetReportKind(CQR_Document::kCrossTable);
    for (int32_t row : { 1, 3, 4 }) {
        cmdtest::CallBuilder b(767);
        b.Long(r).Long(1).Long(row).Text("t");
        EXPECT_EQ(run(b), row == 4 ? 9853 : 0) << row;
    }
    {
        cmdtest::CallBuilder b(790);
        b.Long(r).Text("AreaMethod");
        EXPECT_EQ(run(b), 0);
        EXPECT_EQ(a->CommandMethod(), "AreaMethod");
    }
    {
        // Area 0 addresses the package instead of an area. The two methods are kept apart: setting
        // the package's leaves the one set on the area above.
        cmdtest::CallBuilder b(790);
        b.Long(0).Text("PackageMethod");
        EXPECT_EQ(run(b), 0);
        EXPECT_EQ(CQuickReportPackage::Ensure().CommandMethod(), "PackageMethod");
        EXPECT_EQ(a->CommandMethod(), "AreaMethod");
    }
    cmdtest::CallBuilder gone(790);
    gone.Long(4242).Text("m");
    EXPECT_EQ(run(gone), 9850);
}

// Checks how sort orders are stored and how they follow the columns. The area keeps one signed
// number per entry: its size is the column and its sign the direction, so column 3 with order -1
// becomes -3 and column 1 with order 1 stays 1.
TEST_F(ReportAreaTest, SortsColumnsAndCrossTables)
{
    CQR_BuilderPlugin* a = NewArea();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(0, RunText({
        "ReportInsertColumn(r;1;\"[Customers]Name\")",
        "ReportInsertColumn(r;2;\"[Customers]Age\")",
        "ReportInsertColumn(r;3;\"[Invoices]Total\")",
        "ARRAY LONG(vCols;2)",
        "vCols{1}:=3",
        "vCols{2}:=1",
        "ARRAY LONG(vOrder;2)",
        "vOrder{1}:=-1",
        "vOrder{2}:=1",
        "ReportSetSorts(r;vCols;vOrder)",
    }));
    EXPECT_EQ(a->GetSortArray(), (std::vector<int16_t> { -3, 1 }));
    // Arrays of different sizes change nothing; 31 columns are too many.
    EXPECT_EQ(0, RunText({ "ARRAY LONG(vShort;1)", "vShort{1}:=2", "ReportSetSorts(r;vCols;vShort)" }));
    EXPECT_EQ(a->GetSortArray(), (std::vector<int16_t> { -3, 1 }));
    EXPECT_EQ(9852, RunText({ "ARRAY LONG(vMany;31)", "ReportSetSorts(r;vMany)" }));
    // Three columns exist at this point, so an entry for column 4 is refused, and the stored order
    // is still the earlier one.
    EXPECT_EQ(9852, RunText({ "ARRAY LONG(vBad;1)", "vBad{1}:=4", "ReportSetSorts(r;vBad)" }));
    EXPECT_EQ(a->GetSortArray(), (std::vector<int16_t> { -3, 1 }));
    // Reading splits the signed entry again: -3 comes back as column 3 in the first array and -1
    // in the second.
    ASSERT_EQ(0, RunText({ "ReportGetSorts(r;vGotCols;vGotOrders)", "vFirst:=vGotCols{1}", "vDir:=vGotOrders{1}" }));
    EXPECT_EQ(3, Number("vFirst"));
    EXPECT_EQ(-1, Number("vDir"));
    // Deleting column 2 renumbers the sort entry of the later column.
    ASSERT_EQ(0, RunText({ "ReportDeleteColumn(r;2)" }));
    // The entry for column 3 now has to name column 2, and its sign is kept: -3 becomes -2. The
    // entry for column 1, before the deleted one, does not change.
    EXPECT_EQ(a->GetSortArray(), (std::vector<int16_t> { -2, 1 }));

    // Thirty sort entries are as many as a report takes.
    ASSERT_EQ(0, RunText({ "ARRAY LONG(vThirty;30)", "For($i;1;30)", "vThirty{$i}:=1+($i%2)", "End for",
                           "ReportSetSorts(r;vThirty)" }));
    ASSERT_EQ(a->GetSortArray().size(), 30u);
    // The loop filled the entries with 1+($i%2), which alternates between columns 2 and 1, both
    // valid now that two columns are left. Entry 30 is even and gives 1. No orders were passed,
    // and the entries come out positive.
    EXPECT_EQ(a->GetSortArray().back(), 1);

    // A cross table keeps its three columns.
    ASSERT_EQ(0, RunText({ "ReportSetKind(r;2)", "vKind:=ReportKind(r)", "vCount:=ReportColumnCount(r)",
                           "ReportSetCrossRows(r;\"[Customers]Name\")", "ReportSetCrossCells(r;\"[Customers]Age\")",
                           "ReportSetCrossTotals3(r;3)",
                           "ReportGetColumn(r;1;vT;vObject;vHid;vWidth;vRep;vFmt)" }));
    EXPECT_EQ(2, Number("vKind"));
    // The list report had two columns before the change of kind; a cross table has three whatever
    // it came from.
    EXPECT_EQ(3, Number("vCount"));
    EXPECT_EQ("[Customers]Name", Text("vObject"));
    EXPECT_LE(Number("vWidth"), 0) << "the cross table's columns read their width negated";
    // The totals command given 3 sets the operators of the cell in the third column and third row,
    // which is (2, 2) when counted from 0.
    EXPECT_EQ(3, a->GetCellOperators(2, 2));
    // Deleting is refused for the column itself, as the second parameter, although columns 1 and 3
    // both exist: the fixed layout of a cross table has no removable column.
    for (const char* line : { "ReportDeleteColumn(r;1)", "ReportDeleteColumn(r;3)" })
        EXPECT_EQ(9852, RunText({ line })) << line;
    EXPECT_EQ(3, a->GetColumnCount());
}

// Sets properties by command and checks them twice, as stored in the line's style and as read back
// through the language, because several are stored in another form than the one the language uses.
TEST_F(ReportAreaTest, StylesColoursJustificationAndBorders)
{
    CQR_BuilderPlugin* a = NewArea();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(0, RunText({ "ReportInsertColumn(r;1;\"[Customers]Name\")" }));
    struct Case {
        int attribute;
        int32_t value, stored, read;
    } justifications[] = {
        { 7, 0, 0, 0 }, { 7, 1, 10, 1 }, { 7, 2, 11, 2 }, { 7, 3, 9, 3 },
    };
    // Justification is translated both ways. The language's 2 is stored as 11 and read as 2 again;
    // 0 is stored as it is. In the calls column 1 and line -2 are given, which is GetLineStyle(0,
    // -2) here.
    for (const Case& c : justifications) {
        const std::string v = std::to_string(c.value);
        EXPECT_EQ(0, RunText({ "ReportSetTextProperty(r;1;-2;7;" + v + ")", "vJ:=ReportGetTextProperty(r;1;-2;7)" }));
        EXPECT_EQ(c.stored, a->GetLineStyle(0, -2)->justification) << v;
        EXPECT_EQ(c.read, Number("vJ")) << v;
    }
    // A bad justification is told and stored as 0.
    EXPECT_EQ(9855, RunText({ "ReportSetTextProperty(r;1;-2;7;4)" }));
    // The loop ended with value 3, stored as 9, so a 0 here shows that the refused call did write.
    // This differs from the out-of-range cases above, which leave the report as it was.
    EXPECT_EQ(0, a->GetLineStyle(0, -2)->justification);
    // A property asked of a line the report lacks is told.
    EXPECT_EQ(9853, RunText({ "vNoLine:=ReportGetTextProperty(r;1;-6;2)" }));

    // Colours: 0x00RRGGBB in, kept as 0x00BBGGRR, the same out.
    ASSERT_EQ(0, RunText({ "ReportSetTextProperty(r;1;-1;6;1122867)",  // 0x112233
                           "vC:=ReportGetTextProperty(r;1;-1;6)",
                           "ReportSetTextProperty(r;1;-4;8;1122867)",
                           "vB:=ReportGetTextProperty(r;1;-4;8)",
                           "ReportSetTextProperty(r;1;-1;3;1)",
                           "vBold:=ReportGetTextProperty(r;1;-1;3)",
                           "ReportSetTextProperty(r;1;-1;2;14)" }));
    EXPECT_EQ(0x112233, Number("vC"));
    // The bytes change places: red 0x11, the high byte of 0x112233 in the language, is the low
    // byte of the stored 0x332211. Both directions have to swap, or the value read above would not
    // match the one set.
    EXPECT_EQ(0x332211, a->GetLineStyle(0, -1)->textColor);
    EXPECT_EQ(0x112233, Number("vB"));
    EXPECT_EQ(0x332211, a->Document().headerFont.backColor) << "-4 is the page header's style";
    EXPECT_EQ(1, Number("vBold"));
    // Bold is bit 0 of the style, so with nothing else set the style is 1.
    EXPECT_EQ(1, a->GetLineStyle(0, -1)->style);
    EXPECT_EQ(14, a->GetLineStyle(0, -1)->size);

    // Borders: left and bottom two points red, read back side by side.
    ASSERT_EQ(0, RunText({ "ReportSetBorders(r;1;-2;33;4;16711680)",  // 0xFF0000
                           "ReportGetBorder(r;1;-2;32;vThick;vColour)",
                           "ReportGetBorder(r;1;-2;4;vRight)" }));
    // The sides are bits and can be set together: 33 is 32 + 1. Reading takes one side at a time,
    // which is why 32 is asked for here and why the table of refusals has a case for side 3, two
    // bits at once.
    EXPECT_EQ(4, Number("vThick"));
    EXPECT_EQ(0xFF0000, Number("vColour"));
    EXPECT_EQ(1, Number("vRight")) << "an untouched side keeps its hairline";
}

// Compares who gets the toggle commands 2050 to 2054: the area itself, the process when the
// method's name is "_", and nobody when the area is offscreen. Command 2050 belongs to part 3 and
// 2051 to part 4.
TEST_F(ReportAreaTest, TheCommandMethodUnderscoreHandsTheToggleCommandsToTheProcess)
{
    QRAreaRect rect { 0, 0, 400, 300 };
    CQR_BuilderPlugin windowed(false, 1, rect);
    CQR_BuilderPlugin* offscreen = NewArea();
    ASSERT_NE(offscreen, nullptr);
    EXPECT_TRUE(windowed.GetPartVisible(3));
    EXPECT_NE(windowed.GetCommandString(1005).find("Black"), std::string::npos) << "item 1 of the package's texts";
    EXPECT_TRUE(windowed.IsCommandEnabled(31));
    ASSERT_TRUE(windowed.HandleCommand(2050, 0));
    EXPECT_FALSE(windowed.GetPartVisible(3)) << "without a method the command toggles its part";
    // The name is set on the package, so it applies to an area that has no method of its own, as
    // the windowed one at this point.
    CQuickReportPackage::Current()->SetName("_");
    for (int32_t command = 2050; command <= 2054; ++command) {
        EXPECT_TRUE(windowed.HandleCommand(command, 0)) << command;
        EXPECT_EQ(CurrentLanguageProcess().pendingCommand, command) << "the process holds the command";
        EXPECT_EQ(CurrentLanguageProcess().pendingAction, kPendingBuilderCommand);
    }
    // Part 3 was hidden by the first 2050 and is still hidden. Had the loop's 2050 reached the
    // area, the part would have been toggled back to visible; part 4 in the same way would be
    // hidden by 2051.
    EXPECT_FALSE(windowed.GetPartVisible(3)) << "the process took the commands";
    EXPECT_TRUE(windowed.GetPartVisible(4));
    // The area's own method comes before the package's: a name that is no method
    // intercepts nothing, and the part toggles.
    windowed.SetName("NoSuchMethod");
    EXPECT_TRUE(windowed.HandleCommand(2051, 0));
    EXPECT_FALSE(windowed.GetPartVisible(4));
    // An offscreen area has its toggles disabled and its parts stay.
    EXPECT_FALSE(offscreen->HandleCommand(2050, 0));
    // For the language a disabled command is a wrong second parameter, the same error as a command
    // number out of range.
    EXPECT_EQ(9852, RunText({ "ReportExecuteCommand(r;2051)" }));
    EXPECT_EQ(0, RunText({ "vState:=ReportCommandState(r;2051)", "vOther:=ReportCommandState(r;30)",
                           "ReportSetPartVisible(r;2;0)", "vPart:=ReportPartVisible(r;2)" }));
    // State 0 is a disabled command and 1 an enabled one. Command 30 is asked as well, to show
    // that being offscreen does not disable everything.
    EXPECT_EQ(0, Number("vState"));
    EXPECT_EQ(1, Number("vOther"));
    EXPECT_EQ(1, Number("vPart")) << "part visibility does nothing offscreen";
}

// An offscreen area still has both builder views, and commands, the selection and the destination
// work through them although nothing is drawn.
TEST_F(ReportAreaTest, TheBuilderViewsTakeTheAreasCommandsAndKeepItsSelection)
{
    CQR_BuilderPlugin* a = NewArea();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->ListView(), nullptr);
    ASSERT_NE(a->CrossView(), nullptr);
    ASSERT_EQ(0, RunText({
        "ReportInsertColumn(r;1;\"[Customers]Name\")",
        "ReportInsertColumn(r;2;\"[Customers]Age\")",
        "ReportExecuteCommand(r;2502)",
        "ReportGetDestination(r;vGraph)",
        "ReportSetSelection(r;1;2;2;2)",
        "ReportGetSelection(r;vLeft;vTop;vRight;vBottom)",
        "ReportSetSelection(r;2;1)",
        "ReportGetSelection(r;vOnlyLeft;vOnlyTop)",
    }));
    // The output commands and the language's destinations are numbered differently: 2502 is read
    // back as 4, and 2500 further down as 1.
    EXPECT_EQ(4, Number("vGraph")) << "the list view's destination command";
    EXPECT_EQ(1, Number("vLeft"));
    EXPECT_EQ(2, Number("vTop"));
    EXPECT_EQ(2, Number("vRight"));
    EXPECT_EQ(2, Number("vBottom"));
    // The selection commands also take only the first two corner values; the reading command then
    // fills just the two variables it was given.
    EXPECT_EQ(2, Number("vOnlyLeft"));
    EXPECT_EQ(1, Number("vOnlyTop"));
    // A new report through the builder, and a document read from a blob gets views of
    // its own.
    ASSERT_EQ(0, RunText({ "ReportToBlob(r;vKept)", "ReportExecuteCommand(r;2000)", "vNone:=ReportColumnCount(r)",
                           "BlobToReport(r;vKept)", "vBack:=ReportColumnCount(r)", "ReportExecuteCommand(r;2500)",
                           "ReportGetDestination(r;vPrinter)" }));
    // Command 2000 leaves a report without columns. Loading the blob kept before it brings both
    // columns back, so the blob is a copy that does not follow the area.
    EXPECT_EQ(0, Number("vNone"));
    EXPECT_EQ(2, Number("vBack"));
    EXPECT_EQ(1, Number("vPrinter"));
    // The addresses are compared, not the contents: after the blob has replaced the document, the
    // view must refer to the one the area holds now.
    EXPECT_EQ(&a->ListView()->Document(), &a->Document());
    // 765 takes the object as a text or as the field itself.
    ASSERT_EQ(0, RunText({ "ReportSetColumn(r;1;\"Who\";[Invoices]Total;1;-5;0;\"\")",
                           "ReportSetColumn(r;2;\"Age\";\"[Customers]Age\";0;80;1;\"\")",
                           "ReportGetColumn(r;1;vT1;vO1;vH1;vW1;vR1;vF1)",
                           "ReportGetColumn(r;2;vT2;vO2;vH2;vW2;vR2;vF2)" }));
    EXPECT_EQ("Who", Text("vT1"));
    EXPECT_EQ("[Invoices]Total", Text("vO1"));
    EXPECT_EQ(1, Number("vH1"));
    // Column 1 was given the width -5. It is not refused; it reads back as 0, while the 80 of
    // column 2 comes back unchanged.
    EXPECT_EQ(0, Number("vW1")) << "a negative size is the automatic width";
    EXPECT_EQ(0, Number("vR1"));
    EXPECT_EQ("[Customers]Age", Text("vO2"));
    EXPECT_EQ(80, Number("vW2"));
    // Two columns of one field: the later one is found.
    ASSERT_EQ(0, RunText({ "ReportInsertColumn(r;3;\"[Customers]Name\")",
                           "vLast:=ReportFindColumn(r;\"[Customers]Name\")" }));
    EXPECT_EQ(3, Number("vLast"));
}

// A windowed area draws and clicks the view of its report's kind: a click in a cell of
// the list grid selects that cell in the list view; once a cross table, a click in a
// cell of the nine selects it in the cross view and leaves the list's selection.
TEST_F(ReportAreaTest, AWindowedAreaClicksTheViewOfItsKind)
{
    // The area's rectangle ends with width and height, while the TbRect below is top, left,
    // bottom, right. Both describe an area 600 wide and 300 high.
    CQR_BuilderPlugin area(false, 1, QRAreaRect { 0, 0, 600, 300 });
    const TbRect rect { 0, 0, 300, 600 };
    ASSERT_TRUE(area.InsertColumn(0, "[Customers]Name"));
    ASSERT_TRUE(area.InsertColumn(1, "[Customers]Age"));
    CQR_BuilderListView& list = *area.ListView();
    EXPECT_EQ(area.CurrentView(), &list);
    // The cell rectangle is asked for right after this call, so the grid has to be laid out for
    // the two new columns first; the cross view gets its Relayout for the same purpose.
    list.Refresh();
    int32_t x, y, w, h;
    list.Grid().CellRect(2, 1, &x, &y, &w, &h);
    // The click goes to the middle of the cell. CellRect counts from the grid's corner, so the
    // height of the ruler above it is added to the vertical part, which comes first in a TbPoint.
    area.ClickAt(rect, TbPoint { int16_t(list.RulerHeight() + y + h / 2), int16_t(x + w / 2) }, false, false, false);
    // Taken as a copy, because the list's selection is compared with it again after the click in
    // the cross view.
    const QRSelection picked = list.Selection();
    EXPECT_EQ(picked.firstColumn, 2);
    EXPECT_EQ(picked.firstRow, 1);
    EXPECT_EQ(list.GetWidth(), 600) << "the view takes the area's size";

    area.SetReportKind(CQR_Document::kCrossTable);
    CQR_BuilderXView& cross = *area.CrossView();
    EXPECT_EQ(area.CurrentView(), &cross);
    cross.Relayout();
    cross.CellRect(4, &x, &y, &w, &h);
    area.ClickAt(rect, TbPoint { int16_t(cross.RulerHeight() + y + h / 2), int16_t(x + w / 2) }, false, false, false);
    ASSERT_NE(cross.Cell(4), nullptr);
    EXPECT_TRUE(cross.Cell(4)->selected);
    EXPECT_FALSE(cross.Cell(0)->selected);
    EXPECT_EQ(list.Selection().firstColumn, picked.firstColumn) << "the list view got no click";

    // The editor's "Report" button: the menu of the selected cell of the cross table;
    // none with nothing selected.
    const uint32_t popUps = TbMenuPopUpCount();
    area.ShowSelectionMenu(TbPoint { 100, 200 });
    EXPECT_EQ(TbMenuPopUpCount(), popUps + 1);
    cross.SelectCell(-1);
    area.ShowSelectionMenu(TbPoint { 100, 200 });
    EXPECT_EQ(TbMenuPopUpCount(), popUps + 1) << "no cell, no menu";
}

// The report editor's own bars over the shipped resources: the menu bar's items and
// the buttons perform builder commands (a toggle with its new value, off as well as
// on), and the bars follow the area's tool parts.
TEST_F(ReportAreaTest, TheEditorsBarsPerformBuilderCommandsAndFollowTheParts)
{
    VMacResFile program(TbResFileGetCurrent());
    program.SetSearchChain(true);
    CQR_BuilderPlugin area(false, 1, QRAreaRect { 0, 0, 600, 300 });
    ASSERT_TRUE(area.InsertColumn(0, "[Customers]Name"));
    CQR_EditorBars bars(&area, &program);
    ASSERT_TRUE(bars.HasBars()) << "'XDOK' 14900 and its bars are shipped";
    bars.Place(TbRect { 10, 20, 340, 620 }, TbPoint { 110, 220 });
    ASSERT_NE(bars.Dock()->MenuToolBar(), nullptr);
    EXPECT_EQ(bars.Dock()->BarCount(), 6) << "the menu bar and five tool bars";
    for (int32_t command : { 2000, 2608, 2601, 500, 506, 2500 })
        EXPECT_NE(bars.ControlOf(command), nullptr) << command;
    // What remains of the placed rectangle once the bars have taken their share. It is kept to
    // compare with after a bar has been hidden.
    const TbRect builder = bars.BuilderRect();
    EXPECT_GT(builder.top, 10) << "the bars above the builder";
    EXPECT_GT(builder.left, 20) << "the totals bar on its left";
    EXPECT_LT(builder.bottom, 340) << "the output bar below it";

    // The Output menu's third item: the graph output.
    EXPECT_TRUE(bars.Notify(nullptr, kReportMenuCommand + 1, 3));
    EXPECT_EQ(area.GetOutputKind(), 2502);
    // Bold on the detail cell, with the value the toggle took, then off again.
    // The states as a drawing of the builder leaves them for the selection.
    area.SetSelection(1, 2, 1, 2);
    area.CurrentView()->UpdateCommands();
    VFrame* bold = bars.ControlOf(500);
    ASSERT_NE(bold, nullptr);
    for (int32_t value : { 1, 0 }) {
        // The toggle's value is set on the command before the notification, as a clicked button
        // would have it, because the builder command is performed with that value. Running 1 and
        // then 0 shows that switching off is passed on as well.
        bars.FindCommand(500)->SetLong(nullptr, value, false);
        EXPECT_TRUE(bars.Notify(bold, 500, 0));
        EXPECT_EQ(value, area.GetLineStyle(0, -2)->style & 1) << "bold " << value;
    }
    // A disabled command does nothing: with nothing selected Delete keeps the column.
    area.SetSelection(-1, -1, -1, -1);
    area.CurrentView()->UpdateCommands();
    bars.FollowCommandStates();
    EXPECT_FALSE(bars.FindCommand(2601)->IsEnabled());
    // The notification counts as handled even though the command is disabled, so the true here
    // does not mean that something was done; the column count after it tells that.
    EXPECT_TRUE(bars.Notify(bars.ControlOf(2601), 2601, 0));
    EXPECT_EQ(area.GetColumnCount(), 1);
    // Part 4 is the report bar: hidden with it, its band goes.
    area.SetPartVisible(4, false);
    bars.FollowCommandStates();
    // The button's parent is its bar. With the bar hidden, the builder's top moves up into the
    // band that became free.
    EXPECT_FALSE(bars.ControlOf(2000)->GetParent()->IsShown());
    EXPECT_LT(bars.BuilderRect().top, builder.top);
}

// ---- selectors

class ReportSelectorTest : public ReportAreaTest {
protected:
    // Builds the 12 bytes by which plug-ins name an area: a zero, a tag and the area's reference,
    // each a big-endian long at offsets 0, 4 and 8. The defaults make a valid block; a test passes
    // another tag or zero to spoil one field. The caller disposes of the handle.
    static Handle ReferenceBlock(uint32_t reference, uint32_t tag = 0x4E515220, uint32_t zero = 0)
    {
        Handle h = TbHandleNew(12);
        TbWriteBE32(*h, zero);
        TbWriteBE32(*h + 4, tag);
        TbWriteBE32(*h + 8, reference);
        return h;
    }
    int32_t Call(int16_t selector, PluginParamBlock& block) { return GatewayDispatch(selector, block); }
};

// Three blocks are spoiled in one field each and one is good. First the spoiled ones are refused
// by two selectors, then the good one is used with wrong and finally with right requests.
TEST_F(ReportSelectorTest, BlocksThatNameNoLiveAreaAreRefused)
{
    CQR_BuilderPlugin* a = NewArea();
    ASSERT_NE(a, nullptr);
    const uint32_t live = a->Reference();
    Handle badTag = ReferenceBlock(live, 0x4E515221);
    Handle badZero = ReferenceBlock(live, 0x4E515220, 1);
    // One area exists, so the number after its reference belongs to none, while the zero and the
    // tag of this block are right.
    Handle unknown = ReferenceBlock(live + 1);
    Handle good = ReferenceBlock(live);
    // The two selectors refuse a bad block with different codes: 522 answers with the bad-table
    // error and 530 with -1.
    for (Handle h : { badTag, badZero, unknown }) {
        PluginParamBlock run;
        run.SetHandle(kPbHandle, h);
        run.SetInt16(kPbTable, 1);
        EXPECT_EQ(Call(522, run), kApiErrBadTable);
        PluginParamBlock request;
        request.SetHandle(kPbHandle, h);
        request.SetInt32(kPbArg1, int32_t(MakeOSType('H', 'I', 'D', 'E')));
        request.SetInt32(kPbArg2, -1);
        EXPECT_EQ(Call(530, request), -1);
    }
    // A live block with a table the structure lacks, and requests out of range.
    PluginParamBlock run;
    run.SetHandle(kPbHandle, good);
    run.SetInt16(kPbTable, 9);
    EXPECT_EQ(Call(522, run), kApiErrBadTable);
    // A request is a four-letter name and up to three numbers. The refused ones come first and the
    // accepted ones last, so the checks after the loop see the effect of the last three.
    struct Request {
        const char* what;
        int32_t first, second, third;
        int32_t error;
    } requests[] = {
        { "HIDE", 0, 0, 0, -1 }, { "SHOW", -4, 0, 0, -1 }, { "REPT", 2, 1, 0, -1 }, { "STAT", 1, 1, 3, -1 },
        { "TITL", 1, -3, 0, -1 }, { "XXXX", 1, 0, 0, -1 },
        { "REPT", 1, 0, 0, 0 }, { "TITL", 1, -1, 0, 0 }, { "HIDE", -1, 0, 0, 0 },
    };
    // The requests name column 1 and expect it to exist, so it is inserted before the loop.
    ASSERT_TRUE(a->InsertColumn(0, "[Customers]Name"));
    for (const Request& r : requests) {
        PluginParamBlock b;
        b.SetHandle(kPbHandle, good);
        b.SetInt32(kPbArg1, int32_t(MakeOSType(r.what[0], r.what[1], r.what[2], r.what[3])));
        b.SetInt32(kPbArg2, r.first);
        b.SetInt32(kPbArg3, r.second);
        b.SetInt32(kPbArg4, r.third);
        // A Pascal string whose first byte is its length, 5. The hexadecimal escape ends before
        // the N, which is no hexadecimal digit. The text is passed with each request, though only
        // the title uses it.
        b.SetPString(kPbText, reinterpret_cast<const uint8_t*>("\x05Named"), 247);
        EXPECT_EQ(Call(530, b), r.error) << r.what << " " << r.first << " " << r.second;
    }
    EXPECT_EQ(a->GetColumnTitle(0), "Named");
    EXPECT_FALSE(a->GetColumnFlag(0));
    EXPECT_TRUE(a->GetLineHidden(-1));
    // The handles are still the test's own after the calls, so the spoiled and the good ones are
    // disposed of here together.
    for (Handle h : { badTag, badZero, unknown, good })
        TbHandleDispose(h);
}

// Goes through the life of an area as a plug-in sees it: 526 makes one, 527 adds a field, 520
// makes another from a stored document, and 521 deletes them. An area is handed back in the
// block's handle, as the 12 bytes described at ReferenceBlock.
TEST_F(ReportSelectorTest, PluginsMakeFillAndDeleteAreas)
{
    PluginParamBlock made;
    made.SetInt16(kPbTable, 2);
    ASSERT_EQ(Call(526, made), 0);
    Handle reference = made.GetHandle(kPbHandle);
    ASSERT_NE(reference, nullptr);
    ASSERT_EQ(TbHandleGetSize(reference), 12);
    EXPECT_EQ(TbReadBE32(*reference + 4), 0x4E515220u);
    CQR_BuilderPlugin* a = CQuickReportPackage::FindArea(TbReadBE32(*reference + 8));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetReportTable(), 2);

    // Field 1 of table 2 becomes a column, and with the flag byte set it is also entered in the
    // sort order, as column 1 ascending.
    PluginParamBlock field;
    field.SetHandle(kPbHandle, reference);
    field.SetInt16(kPbTable, 2);
    field.SetInt16(kPbField, 1);
    field.SetByte(kPbFlag1, 1);
    ASSERT_EQ(Call(527, field), 0);
    EXPECT_EQ(a->GetColumnCount(), 1);
    EXPECT_EQ(a->GetColumnObject(0), "[Invoices]Total");
    EXPECT_EQ(a->GetSortArray(), (std::vector<int16_t> { 1 }));

    // 520 reads a stored document into a new area: the size at 272, no more, and a
    // document cut short, or a size past the handle, makes no area.
    Handle stored = TbHandleNew(0);
    ASSERT_TRUE(a->SaveDocument(stored));
    const int32_t storedSize = TbHandleGetSize(stored);
    // Compared after the refused sizes, as an area left behind by a failed load would not show in
    // the return value.
    const size_t areasBefore = CQuickReportPackage::Current()->LiveAreas().size();
    // Nothing, a negative size, half a document, and one byte more than the handle holds. The same
    // handle is used each time, so a refused call must leave both it and the block's handle field
    // as they were.
    for (int32_t size : { 0, -1, storedSize / 2, storedSize + 1 }) {
        PluginParamBlock bad;
        bad.SetInt16(kPbTable, 2);
        bad.SetHandle(kPbHandle, stored);
        bad.SetInt32(kPbArg1, size);
        EXPECT_EQ(Call(520, bad), -1) << size;
        EXPECT_EQ(bad.GetHandle(kPbHandle), stored) << "no reference made";
    }
    EXPECT_EQ(CQuickReportPackage::Current()->LiveAreas().size(), areasBefore);
    // The handle is made longer and the extra bytes are filled with 0xEE, so a reader that went by
    // the handle's size would run into bytes that belong to no document.
    TbHandleSetSize(stored, storedSize + 40);
    std::memset(*stored + storedSize, 0xEE, 40);
    PluginParamBlock fromDocument;
    fromDocument.SetInt16(kPbTable, 2);
    fromDocument.SetHandle(kPbHandle, stored);
    fromDocument.SetInt32(kPbArg1, storedSize);
    ASSERT_EQ(Call(520, fromDocument), 0) << "bytes past the size are not read";
    Handle second = fromDocument.GetHandle(kPbHandle);
    CQR_BuilderPlugin* b = CQuickReportPackage::FindArea(TbReadBE32(*second + 8));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetColumnObject(0), "[Invoices]Total");
    TbHandleDispose(stored);

    for (Handle h : { reference, second }) {
        // The reference is taken out before the deletion, so that the lookup afterwards does not
        // have to read the handle again.
        const uint32_t id = TbReadBE32(*h + 8);
        PluginParamBlock gone;
        gone.SetHandle(kPbHandle, h);
        ASSERT_EQ(Call(521, gone), 0);
        EXPECT_EQ(CQuickReportPackage::FindArea(id), nullptr);
    }
    EXPECT_TRUE(CQuickReportPackage::Current()->LiveAreas().empty());
}

// ---- the package

TEST_F(ReportAreaTest, ReleasingThePackageWithOpenAreasTellsTheUserOnce)
{
    int32_t slot = 0, result = -1;
    CQuickReportPackage::Entry(-1, nullptr, &slot, &result);
    ASSERT_NE(slot, 0);
    ASSERT_NE(CQuickReportPackage::Current(), nullptr);
    NewArea("r");
    NewArea("s");
    // One answer is queued for the two open areas. Nothing is left pending at the end, which shows
    // that the alert came up.
    DialogScript().Push(DialogScriptStep::Alert(1));
    CQuickReportPackage* package = CQuickReportPackage::Current();
    ASSERT_EQ(package->Warnings(), 0);
    // A file of the user's with a list of the same number is current when the host
    // calls: the package speaks from its own resources, and the user's file is
    // current again afterwards.
    testsupport::TempDir dir;
    const std::string user = (dir / "user.rsrc").string();
    TbResFileCreateByName(user);
    const int16_t userFile = TbResFileOpenByName(user, kTbResPermReadWrite);
    ASSERT_GE(userFile, 0);
    TbResFileSetCurrent(userFile);
    // A string list as the Resource Manager stores it: a big-endian count of 4, then four Pascal
    // strings. The fourth, "Wrong", has the number of the alert's own text, so it would be shown
    // if the package looked in the current file.
    const uint8_t texts[] = { 0, 4, 1, 'a', 1, 'b', 1, 'c', 5, 'W', 'r', 'o', 'n', 'g' };
    Handle list = TbHandleNew(int32_t(sizeof texts));
    std::memcpy(*list, texts, sizeof texts);
    TbResourceAdd(list, MakeOSType('S', 'T', 'R', '#'), kReportPackageTexts, reinterpret_cast<const uint8_t*>("\0"));
    CQuickReportPackage::Entry(-2, nullptr, &slot, &result);
    EXPECT_EQ(TbResFileGetCurrent(), userFile);
    const auto shown = DialogScript().LastFormVariables().find("mess0");
    ASSERT_NE(shown, DialogScript().LastFormVariables().end());
    EXPECT_NE(shown->second, "Wrong");
    EXPECT_NE(shown->second.find("Report areas"), std::string::npos) << shown->second;
    TbResFileClose(userFile);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(CQuickReportPackage::Current(), nullptr);
    EXPECT_EQ(DialogScript().Pending(), 0u) << "one alert";
    uint8_t item[256] = {};
    // Read after the user's file has been closed, so this item comes from the program's resources
    // and not from the list added above.
    GetIndexedString(item, kReportPackageTexts, 4);
    EXPECT_GT(item[0], 0) << "the alert's text is shipped";
    EXPECT_EQ(kQRErrArea, RunText({ "ReportRun(r)" })) << "the areas went with the package";

    // Without areas the release is silent.
    CQuickReportPackage::Entry(-200, nullptr, &slot, &result);
    ASSERT_NE(CQuickReportPackage::Current(), nullptr);
    DialogScript().Reset();
    // This time the queued alert must stay unused: still one pending after the release means that
    // no dialog was shown. The script is then reset, so the answer does not wait for a later test.
    DialogScript().Push(DialogScriptStep::Alert(1));
    CQuickReportPackage::Entry(-220, nullptr, &slot, &result);
    EXPECT_EQ(DialogScript().Pending(), 1u);
    DialogScript().Reset();
}

// Feeds clicks to the package and reads what it told the areas. Code 22 goes to the area that
// loses the focus and 21 to the one that gains it, before the click itself is passed on.
TEST_F(ReportAreaTest, ClickingAnotherAreaMovesTheFocus)
{
    QRAreaRect rect { 0, 0, 300, 200 };
    CQR_BuilderPlugin a(false, 1, rect), b(false, 1, rect);
    CQuickReportPackage& package = *CQuickReportPackage::Current();
    QRAreaEvent click;
    click.code = 1;
    package.TrackFocus(&a, click);
    package.ClearHeard();
    QRAreaEvent second;
    second.code = 1;
    package.TrackFocus(&b, second);
    using H = CQuickReportPackage::Heard;
    const std::vector<H>& heard = package.HeardEvents();
    // The list was cleared after the first click, so these three entries come from the click on b
    // alone: 22 to a, 21 to b, then the click.
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].area, a.Reference());
    EXPECT_EQ(heard[0].code, 22);
    EXPECT_EQ(heard[1].area, b.Reference());
    EXPECT_EQ(heard[1].code, 21);
    EXPECT_EQ(heard[2].code, 1) << "the click comes after the focus";
    EXPECT_EQ(package.FocusedArea(), &b);
    // A focused area that dies is forgotten.
    {
        // This area lives only in the inner block. The package holds a plain pointer to the
        // focused area, so the area's end must clear it, or the next event would go to an object
        // that is gone.
        CQR_BuilderPlugin c(false, 1, rect);
        QRAreaEvent gain;
        gain.code = 21;
        package.TrackFocus(&c, gain);
        EXPECT_EQ(package.FocusedArea(), &c);
    }
    EXPECT_EQ(package.FocusedArea(), nullptr);
}

// Loads the preferences three times: with no file, with one of the program's version, and with an
// older one. Resources added to the file in between show whether it was left alone or copied anew.
TEST_F(ReportAreaTest, ThePreferencesFileTakesTheProgramsResourcesWhenOlder)
{
    testsupport::TempDir dir;
    const std::string folder = (dir / "settings").string();
    CQuickReportPackage& package = CQuickReportPackage::Ensure();
    const std::string path = folder + "/" + package.PackageName() + " Prefs";
    uint8_t name[256] = {};
    // The resource is looked up by the package's name, which has to be a Pascal string: the length
    // in byte 0, the characters from byte 1.
    name[0] = uint8_t(package.PackageName().size());
    std::memcpy(name + 1, package.PackageName().data(), name[0]);

    // What a file holds: its 'XPRF' version, whether the extra resources are there.
    auto inspect = [&](uint32_t* version, bool* extraDock, bool* marker, bool* dock) {
        // The lookups below search the current file only, so the tested file is made current, and
        // the earlier one is put back before the lambda ends.
        const int16_t saved = TbResFileGetCurrent();
        const int16_t f = TbResFileOpenByName(path, kTbResPermRead);
        ASSERT_GE(f, 0);
        TbResFileSetCurrent(f);
        Handle x = TbResourceGetByNameFromCurrentFile(MakeOSType('X', 'P', 'R', 'F'), name);
        *version = x ? TbReadBE32(*x) : 0;
        *extraDock = TbResourceGetFromCurrentFile(MakeOSType('X', 'D', 'O', 'K'), 99) != nullptr;
        *dock = TbResourceGetFromCurrentFile(MakeOSType('X', 'D', 'O', 'K'), kReportPackageResource) != nullptr;
        *marker = TbResourceGetFromCurrentFile(MakeOSType('M', 'A', 'R', 'K'), 1) != nullptr;
        // Closing the file releases its resources, so the version and the three flags have been
        // copied out by now.
        TbResFileClose(f);
        TbResFileSetCurrent(saved);
    };
    // Changes the file: its 'XPRF' version and an extra 'XDOK' 99 and 'MARK' 1.
    auto tamper = [&](uint32_t version) {
        const int16_t saved = TbResFileGetCurrent();
        const int16_t f = TbResFileOpenByName(path, kTbResPermReadWrite);
        ASSERT_GE(f, 0);
        TbResFileSetCurrent(f);
        Handle x = TbResourceGetByNameFromCurrentFile(MakeOSType('X', 'P', 'R', 'F'), name);
        ASSERT_NE(x, nullptr);
        TbWriteBE32(*x, version);
        // The changed bytes are only in memory. Without this mark the file would be closed with
        // the old version number in it.
        TbResourceMarkChanged(x);
        Handle extra = TbHandleNew(4);
        TbResourceAdd(extra, MakeOSType('X', 'D', 'O', 'K'), 99, nullptr);
        Handle marker = TbHandleNew(4);
        TbResourceAdd(marker, MakeOSType('M', 'A', 'R', 'K'), 1, nullptr);
        TbResFileClose(f);
        TbResFileSetCurrent(saved);
    };

    package.LoadPreferences(folder);
    ASSERT_GE(package.PreferencesFile(), 0) << "the file is made in the folder";
    package.LoadPreferences("");
    // Loading from an empty folder name closes the preferences file. This is done before each look
    // at the file and each change to it, so that the package does not have it open at the same
    // time.
    EXPECT_LT(package.PreferencesFile(), 0);
    uint32_t version = 0;
    bool extra = false, marker = false, dock = false;
    inspect(&version, &extra, &marker, &dock);
    EXPECT_EQ(version, 1u);
    EXPECT_TRUE(dock) << "the listed resources were copied";

    // Equal: untouched.
    tamper(1);
    package.LoadPreferences(folder);
    package.LoadPreferences("");
    inspect(&version, &extra, &marker, &dock);
    EXPECT_TRUE(extra);
    EXPECT_TRUE(marker);

    // Older: copied anew; the type listed with -1 is replaced whole.
    tamper(0);
    package.LoadPreferences(folder);
    package.LoadPreferences("");
    inspect(&version, &extra, &marker, &dock);
    EXPECT_EQ(version, 1u);
    EXPECT_FALSE(extra) << "every 'XDOK' of the file was replaced";
    EXPECT_TRUE(dock);
    EXPECT_TRUE(marker) << "what no entry lists stays";
}

// Sends the events a form sends for its areas: 16 makes one and puts its reference into the
// answer, 17 releases the one named. The number of live areas after each step tells whether an
// event did more than it should.
TEST_F(ReportAreaTest, AreaEventsMakeReleaseAndReachTheFormsAreas)
{
    CQuickReportPackage& package = CQuickReportPackage::Ensure();
    QRAreaEvent make;
    make.code = 16;
    make.table = 2;
    make.top = 10;
    make.left = 20;
    make.bottom = 110;
    make.right = 220;
    package.HandleAreaEvent(1, make);
    CQR_BuilderPlugin* area = CQuickReportPackage::FindArea(uint32_t(make.answer));
    ASSERT_NE(area, nullptr);
    EXPECT_FALSE(area->IsOffscreen());
    EXPECT_EQ(area->GetReportTable(), 2);
    // The event gives the four edges and the area keeps a width: 220 - 20 = 200.
    EXPECT_EQ(area->Rect().width, 200);
    QRAreaEvent again = make;  // the answer is set already: no second area
    package.HandleAreaEvent(1, again);
    EXPECT_EQ(package.LiveAreas().size(), 1u);
    QRAreaEvent otherKind = make;
    otherKind.answer = 0;
    package.HandleAreaEvent(2, otherKind);
    EXPECT_EQ(otherKind.answer, 0) << "only kind 1 is the package's";
    // 602 makes an area only when one is wanted and none answered yet; the host's
    // entry takes an event with its area kind as the selector.
    struct Again {
        bool answered, wanted, makes;
    };
    for (const Again& c : { Again { true, true, false }, Again { false, false, false }, Again { false, true, true } }) {
        QRAreaEvent e = make;
        e.code = 602;
        // The copied event carries the first area's reference as its answer. It is cleared, so
        // that an area found by it later must be one made in this round.
        e.answer = 0;
        e.answered = c.answered;
        e.wanted = c.wanted;
        int32_t slot = 1, result = 0;
        CQuickReportPackage::Entry(1, &e, &slot, &result);
        CQR_BuilderPlugin* made = CQuickReportPackage::FindArea(uint32_t(e.answer));
        EXPECT_EQ(made != nullptr, c.makes) << c.answered << c.wanted;
        // The area made first is still alive, so one more makes two.
        EXPECT_EQ(package.LiveAreas().size(), c.makes ? 2u : 1u);
        if (made) {
            EXPECT_EQ(made->GetReportTable(), 2);
            // The extra area is released at once, to leave a single live area for the checks and
            // the drag after the loop.
            QRAreaEvent gone;
            gone.code = 17;
            gone.area = made->Reference();
            CQuickReportPackage::Entry(1, &gone, &slot, &result);
        }
    }
    EXPECT_EQ(package.LiveAreas().size(), 1u);
    // A drag over the area answers OK or NO; then the release deletes it, and a
    // release of an area that is gone does nothing.
    QRAreaEvent drag;
    drag.code = 84;
    drag.area = area->Reference();
    drag.hasDrag = true;
    package.HandleAreaEvent(1, drag);
    EXPECT_EQ(drag.answer, 20299);
    QRAreaEvent release;
    release.code = 17;
    release.area = area->Reference();
    package.HandleAreaEvent(1, release);
    EXPECT_TRUE(package.LiveAreas().empty());
    package.HandleAreaEvent(1, release);
    // A form's area that was never released goes with the package.
    QRAreaEvent kept = make;
    kept.answer = 0;
    package.HandleAreaEvent(1, kept);
    ASSERT_NE(CQuickReportPackage::FindArea(uint32_t(kept.answer)), nullptr);
    // The package is deleted here and not in TearDown, to see that it takes the form's area along.
    // The reference named package may not be used after this line; FindArea is static and works
    // without a package.
    delete &package;
    EXPECT_EQ(CQuickReportPackage::FindArea(uint32_t(kept.answer)), nullptr);
}

TEST_F(ReportAreaTest, APlaceholderTellsWhetherItsTableHasTheAreasField)
{
    // Table 4: a picture field named for the object, and a text field for another.
    Handle fields = NewFieldArray(4, { FieldDesc { kFieldPicture }, FieldDesc { kFieldTextValue } });
    // A placeholder looks for the field named like its object with an underscore added: object
    // vShot belongs to field vShot_.
    codetest::SetFieldName(fields, 1, "vShot_");
    codetest::SetFieldName(fields, 2, "vNote_");
    TableEntries().push_back(TableEntry { fields, nullptr, 0 });
    // The index tells the outcome. With vShot, the picture field, wanting pictures gives 1 and
    // wanting only blobs gives 4; vNote, a text field, gives 3 for pictures. Without a field the
    // answers are 5 for both types, 6 for pictures and 7 for blobs. 0 means that no type was asked
    // for. The name "<>vShot" finds no field here, although vShot_ exists.
    struct Case {
        const char* object;
        bool pictures, blobs;
        int32_t index;
    } cases[] = {
        { "vShot", true, false, 1 }, { "vShot", false, true, 4 }, { "vShot", true, true, 1 },
        { "vNote", true, false, 3 }, { "vNone", true, false, 6 }, { "vNone", false, true, 7 },
        { "vNone", true, true, 5 },  { "vShot", false, false, 0 }, { "<>vShot", true, false, 6 },
    };
    for (const Case& c : cases) {
        V7Q_DesignPlugIn placeholder(0, 0, 40, 200, 4, c.object, c.pictures, c.blobs);
        EXPECT_EQ(placeholder.TypeIndex(), c.index) << c.object << " " << c.pictures << c.blobs;
    }
    V7Q_DesignPlugIn found(0, 0, 40, 200, 4, "vNote", true, false);
    found.displayName = "Shots";
    uint8_t item[256] = {};
    GetIndexedString(item, 11000, 3);
    std::string expected(reinterpret_cast<char*>(item + 1), item[0]);
    // The shipped text has a $ where the field's name belongs. The expected caption is built from
    // the resource in the same way, so a change to its wording does not break the test.
    expected.replace(expected.find('$'), 1, "vNote_");
    EXPECT_EQ(found.BuildCaption(found.TypeIndex()), "vNote: Shots" + expected);
    // With index 0 there is nothing to tell about a field, and the caption is the object's name
    // alone.
    CQR_BuilderDP report(0, 0, 40, 200, 4, "<>vArea");
    EXPECT_EQ(report.BuildCaption(0), "<>vArea");
    EXPECT_TRUE(report.CreateDocumentManager()->KeptWithForm()) << "the report's document goes with the form";
    EXPECT_FALSE(found.CreateDocumentManager()->KeptWithForm());
    EXPECT_NE(report.BuildCaption(report.TypeIndex()).find("vArea_"), std::string::npos)
        << "no such field: the object's name and _";
}

TEST_F(ReportAreaTest, APlaceholderDrawsItsFrameTheShippedIconAndItsCaption)
{
    // Drawn by design event 26: the frame, the package's icon inside its top left
    // corner (a report sheet: black frame, grey title band, blue rows), the caption to
    // the icon's right.
    VOffscreenPainter painter(220, 60, 32);
    // The ground gets a green that neither the frame nor the icon uses, so any pixel still green
    // was not drawn on.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 220; ++x)
            painter.SetPixel(x, y, gdi::RGB(0, 160, 0));
    CQR_BuilderDP placeholder(5, 5, 45, 205, 1, "vArea");
    QRDesignEvent draw;
    draw.code = 26;
    draw.painter = &painter;
    placeholder.HandleDesignEvent(draw);
    EXPECT_EQ(draw.answer, 102);
    // The placeholder's corner is at 5 and the icon lies 3 inside it, so its corner is (8, 8) and
    // the pixels below are counted from there.
    const int ix = 5 + 3, iy = 5 + 3; // the icon's corner
    EXPECT_EQ(painter.GetPixel(5, 20), gdi::RGB(0, 0, 0)) << "the frame";
    EXPECT_EQ(painter.GetPixel(ix, iy + 4), gdi::RGB(0, 160, 0)) << "outside the icon's mask the ground stays";
    EXPECT_EQ(painter.GetPixel(ix + 1, iy + 4), gdi::RGB(0, 0, 0)) << "the sheet's edge";
    EXPECT_EQ(painter.GetPixel(ix + 6, iy + 2), gdi::RGB(0xA0, 0xA0, 0xA0)) << "the title band";
    EXPECT_EQ(painter.GetPixel(ix + 6, iy + 6), gdi::RGB(0, 0, 0xC0)) << "a row";
    EXPECT_EQ(painter.GetPixel(ix + 6, iy + 4), gdi::RGB(255, 255, 255)) << "the page";
    // The caption starts right of the icon: ink there, none between icon and caption.
    bool captionInk = false;
    // Looks through the icon's 16 rows, from 19 to the right of its corner up to x = 199, which
    // stops short of the frame's right side at 205 so that the frame is not taken for text.
    for (int y = iy; y < iy + 16 && !captionInk; ++y)
        for (int x = ix + 19; x < 200; ++x)
            if (painter.GetPixel(x, y) != gdi::RGB(0, 160, 0)) {
                captionInk = true;
                break;
            }
    EXPECT_TRUE(captionInk);
    for (int y = iy; y < iy + 16; ++y)
        EXPECT_EQ(painter.GetPixel(ix + 17, y), gdi::RGB(0, 160, 0)) << y;
}

// Sends design events straight to a placeholder: first the properties event 600 with saved data of
// several versions, then the simple events with their answers, and last one event through the
// package.
TEST_F(ReportAreaTest, DesignEventsOfThePlaceholderAndItsAdvancedProperties)
{
    CQR_BuilderDP placeholder(0, 0, 40, 200, 1, "vArea");
    // Makes the 12 bytes of stored properties: signature, version and four bytes of data. The
    // first two are written in the byte order asked for and the last always big-endian, so a later
    // check sees whether the data was swapped along with the head.
    auto record = [](uint32_t first, uint32_t second, bool little) {
        QRPropertiesRecord r;
        r.data = TbHandleNew(12);
        r.size = 12;
        if (little) {
            TbWriteLE32(*r.data, first);
            TbWriteLE32(*r.data + 4, second);
        } else {
            TbWriteBE32(*r.data, first);
            TbWriteBE32(*r.data + 4, second);
        }
        TbWriteBE32(*r.data + 8, 0x12345678);
        return r;
    };
    struct Case {
        bool little;
        uint32_t version;
        bool kept;
    } cases[] = { { false, 1, true }, { true, 1, true }, { false, 2, false }, { false, 0, true } };
    // Versions 0 and 1 are kept and 2 is dropped, leaving a null handle in the record.
    // Little-endian data of version 1 is recognised as well.
    for (const Case& c : cases) {
        QRPropertiesRecord r = record(placeholder.signature, c.version, c.little);
        QRDesignEvent show;
        show.code = 600;
        show.record = &r;
        DialogScript().Reset();
        DialogScript().Push(DialogScriptStep::Alert(1));
        placeholder.HandleDesignEvent(show);
        EXPECT_EQ(DialogScript().Pending(), 0u) << "the alert that there are no properties";
        EXPECT_EQ(show.answer, c.kept ? 1536 : 0) << c.little << " " << c.version;
        EXPECT_EQ(r.data != nullptr, c.kept);
        if (r.data) {
            EXPECT_EQ(TbReadBE32(*r.data + 8), 0x12345678u) << "the data came back whole";
            QRDesignEvent free;
            // The event to free the data is sent in two forms, 610 for the little-endian record
            // and 601 for the big-endian one. After it the big-endian data is gone, while the
            // other is still there and is disposed of by the test.
            free.code = c.little ? 610 : 601;
            free.record = &r;
            placeholder.HandleDesignEvent(free);
            EXPECT_EQ(r.data != nullptr, c.little) << "only data that begins with the signature is freed";
            if (r.data)
                TbHandleDispose(r.data);
        }
    }
    for (const auto& [code, answer] : std::vector<std::pair<int16_t, int32_t>> { { 26, 102 }, { 603, 603 }, { 608, 603 },
                                                                                  { 605, 0 }, { 607, 102 } }) {
        QRDesignEvent e;
        e.code = code;
        e.top = 5;
        e.left = 6;
        e.bottom = 45;
        e.right = 106;
        placeholder.HandleDesignEvent(e);
        EXPECT_EQ(e.answer, answer) << code;
    }
    // Event 607 is the last of the loop, with left 6 and right 106: 106 - 6 = 100.
    EXPECT_EQ(placeholder.width, 100) << "607 moved the placeholder";

    // The package answers the form editor's events through a placeholder of its own.
    QRDesignEvent design;
    design.code = 603;
    QRAreaEvent event;
    event.code = 603;
    event.design = &design;
    event.objectName = "vArea";
    CQuickReportPackage::Ensure().HandleAreaEvent(1, event);
    EXPECT_EQ(event.answer, 603);
    EXPECT_TRUE(CQuickReportPackage::Current()->LiveAreas().empty()) << "no area for a design event";
}

TEST_F(ReportAreaTest, TheBuiltInPackageIsListedInitialisedAndReleasedWithThePlugins)
{
    RegisterBuiltInPackage("7Q Quick Report", kReportPackageResource, CQuickReportPackage::Entry, -1);
    ASSERT_TRUE(RegisterBuiltInPlugins());
    int16_t index = 0;
    for (const LoadedPlugin& p : LoadedPlugins())
        if (p.id == kReportPackageResource)
            index = p.number;
    ASSERT_NE(index, 0) << "listed with the plug-ins";
    // Plug-in numbers start at 1, so the entry in the vector is one lower.
    EXPECT_EQ(LoadedPlugins()[size_t(index - 1)].library, nullptr) << "no library is loaded";
    // Any package made earlier is removed first, so the one found after the initialise message
    // must come from that message.
    delete CQuickReportPackage::Current();
    CallPlugins(kSqInitialise, index);
    ASSERT_NE(CQuickReportPackage::Current(), nullptr) << "the initialise message makes the package";
    UnloadAllPlugins();
    EXPECT_EQ(CQuickReportPackage::Current(), nullptr) << "released with the plug-ins";
    // The registration is undone here, as the unloading above released the package but the list of
    // built-in packages would still name it in later tests.
    UnregisterBuiltInPackage(kReportPackageResource);
}

// ---- the editor dialog

// The user of the editor: each round may edit the area the form made, then ends it
// with the button.
struct EditorUser : ScriptedDialogProvider {
    // One answer to the editor. The edit, which may be empty, works on the live area. Cancel
    // decides whether the form counts as accepted, apart from the button's name, and the values
    // are written into the form's variables at the end.
    struct Round {
        std::function<void(CQR_BuilderPlugin&)> edit;
        std::string button;
        bool cancel = false;
        DialogVariables values {};
    };
    std::vector<Round> rounds;
    size_t next = 0;
    std::vector<DialogVariables> shown;
    FormDialogAnswer RunForm(const std::string& name, DialogVariables& v) override
    {
        FormDialogAnswer answer;
        // Another form, or an editor opened after the last round, gets a default answer, and it is
        // not added to the list of shown ones.
        if (name != "NQR_Dialog" || next >= rounds.size())
            return answer;
        // Copied before the edit and the round's values, so the tests see the variables as the
        // editor was opened with them.
        shown.push_back(v);
        Round& r = rounds[next++];
        // The form's area arrives as a decimal number in a text variable. An edit is left out when
        // that number names no live area.
        CQR_BuilderPlugin* area = CQuickReportPackage::FindArea(uint32_t(std::atol(v["nqr_area"].c_str())));
        if (area && r.edit)
            r.edit(*area);
        answer.accepted = !r.cancel;
        answer.button = r.button;
        // Written last, so a round can replace what the form itself set, for instance the area's
        // number by one that does not exist.
        for (const auto& [key, value] : r.values)
            v[key] = value;
        return answer;
    }
};

// Installs the scripted user as the dialog provider after the base has set up, and puts the
// earlier provider back before the base takes its things down, so no provider points into a
// fixture that is gone.
class ReportEditorTest : public ReportAreaTest {
protected:
    void SetUp() override
    {
        ReportAreaTest::SetUp();
        earlier_ = DialogProviderInstall(&user);
    }
    void TearDown() override
    {
        DialogProviderInstall(earlier_);
        ReportAreaTest::TearDown();
    }
    // The columns of a stored document.
    static int32_t StoredColumns(Handle document)
    {
        // Loads the document into a throwaway offscreen area and counts. -1 stands for no document
        // as well as for one that cannot be read, while a report without columns gives 0.
        if (!document)
            return -1;
        CQR_BuilderPlugin reader(true, 1);
        return reader.LoadDocument(document) ? reader.GetColumnCount() : -1;
    }
    EditorUser user;

private:
    DialogProvider* earlier_ = nullptr;
};

TEST_F(ReportEditorTest, TheSecondRunStartsWithTheDocumentTheFirstLeftEvenWhenCancelled)
{
    user.rounds.push_back({ [](CQR_BuilderPlugin& a) { a.InsertColumn(0, "[Customers]Name"); }, "bOK" });
    user.rounds.push_back({ [](CQR_BuilderPlugin& a) { a.InsertColumn(1, "[Customers]Age"); }, "", true });
    user.rounds.push_back({ nullptr, "bOK" });
    // Starts as neither 0 nor 1, so the first check also shows that the flag was written.
    uint8_t accepted = 9;
    RunQuickReportDialog(1, false, &accepted, 1, 1, 1, 1);
    EXPECT_EQ(accepted, 1);
    // The first run left one column. The second run starts from it: its edit inserts behind an
    // existing column, and the count of 2 below includes both.
    EXPECT_EQ(StoredColumns(RememberedReportDocument(1)), 1);
    RunQuickReportDialog(1, false, &accepted, 1, 1, 1, 1);
    EXPECT_EQ(accepted, 0) << "cancelled";
    EXPECT_EQ(StoredColumns(RememberedReportDocument(1)), 2) << "the cancelled edit is kept";
    RunQuickReportDialog(1, false, &accepted, 1, 1, 1, 1);
    EXPECT_EQ(accepted, 1);
    ASSERT_EQ(user.shown.size(), 3u);
    EXPECT_EQ(user.shown[0]["nqr_hier"], "1");
    EXPECT_EQ(user.shown[0]["nqr_ud"], "1");
    EXPECT_EQ(StoredColumns(RememberedReportDocument(2)), -1) << "another table remembers nothing";
    EXPECT_TRUE(CQuickReportPackage::Current()->LiveAreas().empty()) << "each area went with its dialog";

    // An unusable table opens nothing and reports accepted.
    accepted = 0;
    // The structure has no table 7. The flag was set to 0 just before, so the 1 is the function's
    // own answer.
    RunQuickReportDialog(7, false, &accepted, 0, 0, 0, 0);
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(user.shown.size(), 3u);
}

// QUICK REPORT with the star, or with a name that reads no document, opens the editor
// on the table with the booleans as its options; OK is whether it was accepted.
TEST_F(ReportEditorTest, TheQuickReportCommandOpensTheEditorForTheStarOrAMissingDocument)
{
    InstallPrintCommands();
    struct Case {
        const char* what;
        std::function<void(cmdtest::CallBuilder&)> params;
        bool cancel;
        const char* hierarchy;
        bool ok;
    } cases[] = {
        { "the star, accepted", [](cmdtest::CallBuilder& b) { b.Field(1, 0).Star(); }, false, "1", true },
        { "the star, the first option off",
            [](cmdtest::CallBuilder& b) { b.Field(1, 0).Star().Bool(false); }, false, "0", true },
        { "a missing document, cancelled",
            [](cmdtest::CallBuilder& b) { b.Field(2, 0).Text("/nonexistent/none.9qr"); }, true, "1", false },
    };
    for (const Case& c : cases) {
        user.rounds.push_back({ nullptr, c.cancel ? "" : "bOK", c.cancel });
        cmdtest::CallBuilder b(kCmdQuickReport);
        c.params(b);
        // OK starts as the opposite of what the case expects, so a command that never set it would
        // fail in each of the three cases.
        CurrentLanguageProcess().okCode = c.ok ? 0 : 1;
        RegisteredCommandBody(kCmdQuickReport)(b.Call());
        ASSERT_FALSE(user.shown.empty()) << c.what;
        // The first boolean becomes this variable of the form. Left out it is "1", and given as
        // false it is "0".
        EXPECT_EQ(user.shown.back()["nqr_hier"], c.hierarchy) << c.what;
        EXPECT_EQ(CurrentLanguageProcess().okCode != 0, c.ok) << c.what;
    }
    EXPECT_EQ(user.shown.size(), std::size(cases));

    cmdtest::ErrorRecorder errors;
    errors.Install();
    cmdtest::CallBuilder noTable(kCmdQuickReport);
    noTable.Field(9, 0).Star();
    RegisteredCommandBody(kCmdQuickReport)(noTable.Call());
    EXPECT_EQ(errors.First(), 5) << "no such table";
    EXPECT_EQ(user.shown.size(), std::size(cases)) << "and no editor";
    // The hook is set back to an empty one while the recorder still exists, and the pending error
    // of the refused call is cleared with it.
    TheLanguageErrorHook() = LanguageErrorHook {};
    Registers().pendingLanguageError = 0;
    RemovePrintCommands();
}

TEST_F(ReportEditorTest, AnAreaVariableWithoutALiveAreaClearsTheRememberedDocument)
{
    user.rounds.push_back({ [](CQR_BuilderPlugin& a) { a.InsertColumn(0, "[Customers]Name"); }, "bOK" });
    uint8_t accepted = 0;
    RunQuickReportDialog(1, false, &accepted, 1, 1, 1, 1);
    ASSERT_NE(RememberedReportDocument(1), nullptr);
    // The form ends with an area number that belongs to nothing, though the button is OK. No
    // document can be taken from it, and the one remembered from the first run is dropped.
    user.rounds.push_back({ nullptr, "bOK", false, { { "nqr_area", "12345" } } });
    RunQuickReportDialog(1, false, &accepted, 1, 1, 1, 1);
    EXPECT_EQ(RememberedReportDocument(1), nullptr);
}

TEST_F(ReportEditorTest, ATableTheModulesKeepBackOpensNothing)
{
    // The structure's modules hide table 2 ('FI7Q' 2): the editor does not open on it
    // and answers accepted; table 1 opens as ever.
    CreateMemoryMgr();
    InitPseudoResManager();
    testsupport::TempDir dir;
    const int16_t ref = PseudoCreateResFileByPath((dir / "Base.7QB").string().c_str(), "BAS5"_os, "7Q06"_os);
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    auto put = [](ResType type, int16_t id, std::vector<uint8_t> bytes) {
        ASSERT_EQ(noErr, PseudoWriteResource(bytes.data(), int32_t(bytes.size()), type, id, 0));
    };
    // The module lists object 2 as hidden in its list 2, the list for tables here. The resources
    // written after it give the structure the two tables that the module's entry is checked
    // against.
    Module module;
    module.number = 600;
    module.name = "Billing";
    module.lists[2] = { { 2, kObjectHidden, 0 } };
    put("MOD4"_os, 1, EncodeModule(module, false));
    put("mo7Q"_os, 1, { 0 });
    put("FI7Q"_os, 1, { 0 });
    put("FI7Q"_os, 2, { 0 });
    std::unique_ptr<ModuleMgr> modules(new ModuleMgr);
    ASSERT_EQ(kModulesLoaded, modules->LoadModules(false));
    SetModuleMgr(modules.get());
    uint8_t accepted = 0;
    RunQuickReportDialog(2, false, &accepted, 1, 1, 1, 1);
    // The results are kept in variables and checked after the module manager and the resource file
    // have been taken down. A failed ASSERT in between would leave the test with the global still
    // pointing to the manager.
    const size_t shownHidden = user.shown.size();
    user.rounds.push_back({ nullptr, "bCancel" });
    uint8_t acceptedOpen = 1;
    RunQuickReportDialog(1, false, &acceptedOpen, 1, 1, 1, 1);
    // The global pointer is cleared first, then the manager is destroyed, and the resource file it
    // was loaded from is closed after that.
    SetModuleMgr(nullptr);
    modules.reset();
    PseudoCloseResFile(ref, false);
    DisposePseudoResManager();
    EXPECT_EQ(shownHidden, 0u) << "no editor on a hidden table";
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(RememberedReportDocument(2), nullptr);
    EXPECT_EQ(user.shown.size(), 1u) << "the other table's editor opened";
    // The scripted form was not cancelled, but it ended with another button than OK, and that
    // alone makes the editor answer 0.
    EXPECT_EQ(acceptedOpen, 0);
}

TEST_F(ReportEditorTest, TheRememberedReportsGoWithTheStructure)
{
    // Kept with the structure's tables: a structure that closes takes them along, so
    // the next database's table 1 does not start from this one's report.
    bool before = false;
    // The function is set before InstallQuickReport, which has to keep it and call it from its
    // own. The flag tells whether it was reached, once through the report's function and once
    // directly after the release.
    gDatabaseServices.StructureClosing = [&before] { before = true; };
    InstallQuickReport();
    user.rounds.push_back({ [](CQR_BuilderPlugin& a) { a.InsertColumn(0, "[Customers]Name"); }, "bOK" });
    uint8_t accepted = 0;
    RunQuickReportDialog(1, false, &accepted, 1, 1, 1, 1);
    ASSERT_NE(RememberedReportDocument(1), nullptr);
    gDatabaseServices.StructureClosing();
    EXPECT_EQ(RememberedReportDocument(1), nullptr);
    EXPECT_TRUE(before) << "what closed the structure before goes on";
    ReleaseQuickReport();
    before = false;
    gDatabaseServices.StructureClosing();
    EXPECT_TRUE(before) << "released, the closing is the earlier one again";
    // The earlier function refers to the local flag, so it is replaced before the test ends and
    // the flag goes out of scope.
    gDatabaseServices.StructureClosing = [] {};
    // TearDown unregisters the commands and selectors, so they are put back after the release.
    RegisterReportCommands();
    RegisterReportSelectors();
}

TEST_F(ReportEditorTest, TheReportItemStartsATableWithoutAReportFromItsFields)
{
    std::vector<std::string> objects;
    // The first user notes the columns the editor started with and deletes the second, index 1.
    // The second user notes only the count, which is 1 if the run began with the document left by
    // the first.
    user.rounds.push_back({ [&](CQR_BuilderPlugin& a) {
                               for (int32_t c = 0; c < a.GetColumnCount(); ++c)
                                   objects.push_back(a.GetColumnObject(c));
                               a.DeleteColumn(1);
                           },
                            "bOK" });
    user.rounds.push_back({ [&](CQR_BuilderPlugin& a) { objects.push_back(std::to_string(a.GetColumnCount())); }, "",
                            true });
    RunReportEditorOnTable(1);
    RunReportEditorOnTable(1);
    EXPECT_EQ(objects, (std::vector<std::string> { "[Customers]Name", "[Customers]Age", "1" }))
        << "the fields that make columns, then the document the first run left";
}

TEST_F(ReportEditorTest, Selector519EditsANewReportAndLeavesTheRememberedOne)
{
    user.rounds.push_back({ [](CQR_BuilderPlugin& a) { a.InsertColumn(0, "[Customers]Name"); }, "bOK" });
    uint8_t accepted = 0;
    RunQuickReportDialog(1, false, &accepted, 1, 1, 1, 1);
    Handle remembered = RememberedReportDocument(1);
    ASSERT_EQ(StoredColumns(remembered), 1);

    // Both columns are inserted at 0, so the later one, Name, stands before Age. The new report is
    // edited for the plug-in, and the table's remembered document keeps its one column.
    user.rounds.push_back({ [](CQR_BuilderPlugin& a) {
                               EXPECT_EQ(a.GetColumnCount(), 0) << "a new report";
                               a.InsertColumn(0, "[Customers]Age");
                               a.InsertColumn(0, "[Customers]Name");
                           },
                            "bOK" });
    user.rounds.push_back({ nullptr, "", true });
    Handle document = TbHandleNew(0);
    PluginParamBlock block;
    block.SetInt16(kPbTable, 1);
    block.SetHandle(kPbHandle, document);
    // The gateway's result is 0 whether the user accepts or cancels; the user's answer is in the
    // block's long, 0 for accepted and -1 for cancelled.
    EXPECT_EQ(GatewayDispatch(519, block), 0);
    EXPECT_EQ(block.GetInt32(kPbLong), 0);
    EXPECT_EQ(StoredColumns(document), 2) << "the plug-in's handle receives the edited document";
    EXPECT_EQ(GatewayDispatch(519, block), 0);
    EXPECT_EQ(block.GetInt32(kPbLong), -1) << "cancelled";
    // The handle itself is compared as well as its contents, so a remembered document that was
    // replaced by an equal one would be noticed too.
    EXPECT_EQ(RememberedReportDocument(1), remembered);
    EXPECT_EQ(StoredColumns(RememberedReportDocument(1)), 1);
    // A block without a handle has nothing to receive the document, which is the one call here
    // that the gateway itself reports as an error.
    PluginParamBlock empty;
    empty.SetInt16(kPbTable, 1);
    EXPECT_EQ(GatewayDispatch(519, empty), kApiErrNoMemory);
    TbHandleDispose(document);
}

// The framework's report made in the editor: the document the user confirmed becomes
// a live area of its columns; a cancelled editor leaves no report.
TEST_F(ReportEditorTest, TheFrameworksReportIsTheDocumentTheEditorGave)
{
    user.rounds.push_back({ [](CQR_BuilderPlugin& a) {
                               a.InsertColumn(0, "[Customers]Age");
                               a.InsertColumn(0, "[Customers]Name");
                           },
                            "bOK" });
    VEngineReport report(1);
    ASSERT_TRUE(report.Create());
    // The report gives its reference as a 32-bit value that stands for a handle. The handle is
    // checked before use, and the area's number is then read from offset 8 of the block.
    Handle reference = TbHandleFrom32(report.Reference());
    ASSERT_TRUE(reference != nullptr && TbHandleIsValid(reference));
    CQR_BuilderPlugin* area = CQuickReportPackage::FindArea(TbReadBE32(*reference + 8));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->GetColumnCount(), 2);
    EXPECT_EQ(area->GetColumnObject(0), "[Customers]Name");

    user.rounds.push_back({ nullptr, "", true });
    // The editor is cancelled in this round, so Create fails and the reference stays 0.
    VEngineReport cancelled(1);
    EXPECT_FALSE(cancelled.Create());
    EXPECT_EQ(cancelled.Reference(), 0u);
}

} // namespace
