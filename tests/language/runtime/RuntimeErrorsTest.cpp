/*
 * Checks how an error raised while the language runs turns into a form with texts, a stop code or
 * a recorded damaged record. A test sets up the state of the current language process, raises an
 * error, then reads ProcessLastError and the forms and variables the recording provider kept.
 * Where the ending button matters, its answer is pushed before the error is raised. Expected texts
 * come from the indexed string lists, with literals where the meaning of an item is pinned.
 * ShowRuntimeError gives way to a pending stop code, so tests put it back to 0 between such
 * errors.
 */
#include "engine/records/EngineProcess.h"
#include "framework/text/IndexedStrings.h"
#include "tests/language/runtime/InterpreterFixture.h"
#include "tests/language/runtime/RecordingDialogs.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using interptest::InterpreterFixture;
using interptest::RecordingDialogsScope;

class RuntimeErrorsTest : public InterpreterFixture {
protected:
    // GetIndexedString fills a length byte followed by the characters, so 256 bytes hold the
    // longest possible item. An empty result would make two missing texts compare equal, which is
    // why some tests also check that an item is not empty.
    std::string Item(int16_t list, int16_t item)
    {
        uint8_t s[256];
        GetIndexedString(s, list, item);
        return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
    }
    // Lives as long as the fixture object, which is new for each test: the list of shown forms
    // starts empty and the previous provider returns at the end.
    RecordingDialogsScope fScope;
};

TEST_F(RuntimeErrorsTest, APendingErrorIsKeptAndNothingShown)
{
    // The earlier error wins: 52 is raised while 53 is pending, and 53 comes back.
    CurrentLanguageProcess().stopCode = 53;
    EXPECT_EQ(ShowRuntimeError(52, 0, nullptr, 0, nullptr, 0), 53);
    EXPECT_TRUE(fScope.dialogs.shown.empty());

    CurrentLanguageProcess().stopCode = 0;
    CurrentLanguageProcess().dialogsAllowed = false;
    // With dialogs not allowed the error is still recorded. The negative number -10 comes back as
    // 1010, that is 1000 plus its magnitude.
    EXPECT_EQ(ShowRuntimeError(-10, 0, nullptr, 0, nullptr, 0), 1010);
    EXPECT_EQ(ProcessLastError(), 1010);
    EXPECT_TRUE(fScope.dialogs.shown.empty());
}

TEST_F(RuntimeErrorsTest, TheRuntimeDialogShowsTheMessageAndContinueClearsTheError)
{
    fScope.dialogs.Push(DialogScriptStep::Form("s_mess", {}, "bContinue"));
    EXPECT_EQ(ShowRuntimeError(52, 0, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(ProcessLastError(), 0);
    ASSERT_EQ(fScope.dialogs.shown.size(), 1u);
    EXPECT_EQ(fScope.dialogs.shown[0].form, "s_mess");
    // The variable names differ in case between forms: s_mess is read through mess0, the
    // ErrorAction forms through Mess0.
    EXPECT_EQ(fScope.dialogs.shown[0].variables["mess0"], Item(kListRuntimeErrors, 52));
    EXPECT_FALSE(Item(kListRuntimeErrors, 52).empty());

    // Any other ending keeps the error.
    EXPECT_EQ(ShowRuntimeError(53, 0, nullptr, 0, nullptr, 0), 53);

    // The phrase of expected types.
    CurrentLanguageProcess().stopCode = 0;
    // The 0 in the middle is skipped and adds no separator. The phrase is item 3, the name of type
    // 2, item 5 as the joint, the name of type 9 and item 4 as the ending.
    const uint8_t types[] = {2, 0, 9};
    ShowRuntimeError(1, 0, nullptr, 0, types, 3);
    EXPECT_EQ(fScope.dialogs.shown.back().variables["mess0"],
              Item(kListExpectedTypes, 3) + Item(kListTypeNames, 2) + Item(kListExpectedTypes, 5) +
                  Item(kListTypeNames, 9) + Item(kListExpectedTypes, 4));
}

TEST_F(RuntimeErrorsTest, AnErrorMethodReceivesTheCodeWithoutADialog)
{
    // An installed handler takes the place of the dialog but not of the stop code: 33 reaches both
    // handlerCode and ProcessLastError.
    CurrentLanguageProcess().handlerInstalled = true;
    RaiseLanguageError(5, 33);
    EXPECT_TRUE(fScope.dialogs.shown.empty());
    EXPECT_EQ(CurrentLanguageProcess().handlerCode, 33);
    EXPECT_EQ(ProcessLastError(), 33);

    // A fresh state drops the handler and the pending 33 together, so the same call now has to
    // show its form.
    CurrentLanguageProcess() = LanguageProcessState{};
    RaiseLanguageError(5, 33);
    ASSERT_EQ(fScope.dialogs.shown.size(), 1u);
    EXPECT_EQ(fScope.dialogs.shown[0].form, "ErrorAction");
    EXPECT_EQ(fScope.dialogs.shown[0].variables["Mess0"], Item(kListLanguageErrors, 5));
}

TEST_F(RuntimeErrorsTest, OdbcErrorsShowTheirOwnMeaningNotTheWebServiceClients)
{
    // 9910 to 9913 share their numbers with the web service client's codes.
    struct Case {
        int16_t code;
        bool firstIsMeaning; // the first text is list 49's item and the driver's message
        bool codeTextIsMeaning;
    };
    const Case cases[] = {
        {9901, false, false}, {9902, true, false}, {9905, true, false},
        {9910, true, true},   {9911, true, true},  {9912, false, true}, {9913, false, true},
    };
    // Receives the general text for the same number, to prove that the two meanings differ and the
    // dialog did not pick the wrong one.
    uint8_t soap[256];
    for (const Case& c : cases) {
        CurrentLanguageProcess() = LanguageProcessState{};
        // The driver's message brings its own leading space, so the expected text is the meaning
        // directly followed by " xy". The handle stays the test's to dispose after the call.
        Handle message = TbHandleNew(3);
        std::memcpy(*message, " xy", 3);
        RaiseOdbcError(c.code, message, nullptr, 0);
        TbHandleDispose(message);
        ASSERT_FALSE(fScope.dialogs.shown.empty()) << c.code;
        auto& v = fScope.dialogs.shown.back().variables;
        // The item is the distance from 9901, so 9910 reads item 9. For 9901 itself that gives 0,
        // but neither of its flags uses the meaning.
        const std::string meaning = Item(kListOdbcMessages, int16_t(c.code - 9901));
        EXPECT_EQ(v["Mess0"], "7Q ODBC error") << c.code;
        EXPECT_EQ(v["Mess1"], c.firstIsMeaning ? meaning + " xy" : "") << c.code;
        if (c.codeTextIsMeaning) {
            EXPECT_FALSE(meaning.empty()) << c.code << " has a shipped text";
            EXPECT_EQ(v["Mess2"], meaning) << c.code;
            ErrorCodeText(c.code, soap);
            EXPECT_NE(v["Mess2"], std::string(reinterpret_cast<char*>(soap + 1), soap[0])) << c.code;
        }
        EXPECT_EQ(ProcessLastError(), c.code);
    }
}

TEST_F(RuntimeErrorsTest, FileErrorsRecordTheirIncidentAndCode)
{
    // The hook's lambda captures nothing, so the list it fills has to be static. Clearing it lets
    // the test run again in one program.
    static std::vector<int32_t> damaged;
    damaged.clear();
    gInterpreterServices.RecordDamagedRecord = [](int16_t table, int32_t record) {
        // Packs table and record into one number, so table 2, record 8 is expected as 2008.
        damaged.push_back(table * 1000 + record);
    };
    // The literal is split because C is a hex digit and would otherwise be read as part of the
    // escape. Eight bytes are the length byte and seven letters.
    gInterpreterServices.TableName = [](int16_t, StringPtr out) { std::memcpy(out, "\x07" "Clients", 8); };
    ReportFileError(22, 9999, 1, 5);
    // The positive 9999 is recorded negated, and unlike -10503 below it reports no damaged record.
    EXPECT_EQ(ProcessLastError(), -9999);
    ASSERT_EQ(fScope.dialogs.shown.size(), 1u);
    EXPECT_EQ(fScope.dialogs.shown[0].form, "ErrorAction1");
    EXPECT_EQ(fScope.dialogs.shown[0].variables["Mess1"],
              Item(kListConnectingTexts, 7) + "Clients" + Item(kListConnectingTexts, 8) + "5");
    EXPECT_TRUE(damaged.empty());

    CurrentLanguageProcess().stopCode = 0;
    ReportFileError(22, -10503, 2, 8);
    EXPECT_EQ(damaged, std::vector<int32_t>{2008});
    ReportDamagedRecord(22, -39, 3, 1);
    EXPECT_EQ(fScope.dialogs.shown.back().form, "ErrorRuntime") << "a third line picks the runtime form";
    EXPECT_EQ(fScope.dialogs.shown.back().variables["Mess3"], Item(kListDataErrorLines, 6));
}

TEST_F(RuntimeErrorsTest, ErrorCodeTexts)
{
    struct {
        int16_t code;
        int16_t list, item;
    } cases[] = {{33, 90, 2}, {-9991, 90, 31}, {10502, 90, 36}, {9753, 196, 4}, {9759, 600, 10}};
    uint8_t text[256];
    for (auto& c : cases) {
        ErrorCodeText(c.code, text);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), Item(c.list, c.item)) << c.code;
    }
    // The shipped texts say what each code means (a list shifted by one item would not).
    const struct {
        int16_t code;
        const char* text;
    } meanings[] = {
        {9925, "The element reference names no element"}, {9935, "XML parse error or warning"},
        {9913, "The web service could not be reached"},   {9918, "Not a valid XML name or element path"},
        {10502, "Record damaged"},                         {-10503, "Record number out of range"},
        {-9998, "Duplicated value in a unique index"},     {9999, "Not enough room on the disk"},
        {-9997, "The table is full"},                      {-9987, "Related records exist"},
        {-9948, "Not possible while the process shows a dialog"}, {-9990, "Time-out"},
        {-43, "File not found"},                           {-128, "Cancelled by the user"},
        {200, "End of data"},
    };
    for (auto& m : meanings) {
        ErrorCodeText(m.code, text);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), m.text) << m.code;
    }
    // A duplicate key names its table, record and field and then says what went wrong.
    gInterpreterServices.TableName = [](int16_t, StringPtr out) { std::memcpy(out, "\x01" "T", 2); };
    // Table and record are both 1 here. The second line joins connecting texts 7, 8 and 9 with the
    // table name "T", the record number and the field name "Code".
    ReportFieldError(23, -9998, 1, 1, reinterpret_cast<ConstStringPtr>("\x04" "Code"));
    ASSERT_FALSE(fScope.dialogs.shown.empty());
    EXPECT_EQ(fScope.dialogs.shown.back().variables["Mess0"], "The record could not be saved.");
    EXPECT_EQ(fScope.dialogs.shown.back().variables["Mess1"], Item(kListConnectingTexts, 7) + "T" +
                                                               Item(kListConnectingTexts, 8) + "1" +
                                                               Item(kListConnectingTexts, 9) + "Code");
    EXPECT_EQ(fScope.dialogs.shown.back().variables["Mess2"], "Duplicated value in a unique index");

    // A number without a text of its own falls back to item 1 as a prefix, followed by the digits.
    ErrorCodeText(12345, text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), Item(kListErrorCodes, 1) + "12345");
    EXPECT_FALSE(Item(kListErrorCodes, 1).empty()) << "the shipped list holds the prefix";
}

TEST_F(RuntimeErrorsTest, AnOperationShowingItsDialogOnlyRecordsASecondError)
{
    // Static because a member function of a local class cannot use the enclosing function's
    // automatic variables.
    static bool nested = false;
    nested = false;
    struct Reentering : interptest::RecordingDialogs {
        FormDialogAnswer RunForm(const std::string& name, DialogVariables& variables) override
        {
            if (!nested) {
                // Set before the nested raise, so that a second form, if one opened, would not
                // raise again without end.
                nested = true;
                RaiseLanguageError(5, 40);
            }
            // The form is recorded after the nested raise has returned. One entry at the end
            // therefore proves that the inner error opened no form, and the code left behind is
            // the outer 33.
            return RecordingDialogs::RunForm(name, variables);
        }
    } dialogs;
    DialogProvider* previous = DialogProviderInstall(&dialogs);
    RaiseLanguageError(5, 33);
    // The provider is a local object, so it must be uninstalled before the test returns.
    DialogProviderInstall(previous);
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(ProcessLastError(), 33);
}

TEST_F(RuntimeErrorsTest, TheErrorDialogLeavesTheProcessRecordsAsTheyWere)
{
    ProcessTableState& mine = TableState(2);
    mine.currentRecord = 12;
    mine.modified = 1;
    // Starts at 0, so the -1 checked later can come just from the callback having run.
    int32_t seenDuring = 0;
    fScope.dialogs.whileShown = [&](const std::string&) {
        seenDuring = TableState(2).currentRecord;
        TableState(2).currentRecord = 99;  // what the dialog's own work leaves
    };
    fScope.dialogs.Push(DialogScriptStep::Form("ErrorAction", {}, "bOK"));
    ShowErrorDialog("first", "", "", 5);
    ASSERT_EQ(fScope.dialogs.shown.size(), 1u);
    EXPECT_EQ(seenDuring, -1) << "the dialog sees no current record of the process";
    EXPECT_EQ(TableState(2).currentRecord, 12);
    EXPECT_EQ(TableState(2).modified, 1);
    // The records must be set aside by swapping contents and not by moving the state, because the
    // engine keeps references such as mine across a dialog.
    EXPECT_EQ(&TableState(2), &mine) << "references the engine holds stay valid";
    ResetEngineProcesses();
}

}  // namespace

namespace {

// Trace is offered only where a stop can show the debugger's window: without one, the
// method would only run on, so the button is dimmed and its press stops nothing.
TEST_F(RuntimeErrorsTest, TraceIsDimmedWhenNoDebuggerWindowCanShowTheStop)
{
    const ErrorDialogServices saved = gErrorDialogServices;
    static int stops = 0;
    stops = 0;
    gErrorDialogServices.HasCallChain = [] { return true; };
    gErrorDialogServices.StopInCurrentProcess = [] { ++stops; };
    for (const bool window : { false, true }) {
        // The unary plus turns each lambda into a function pointer. Two lambdas have different
        // types, and the conditional operator needs a common one.
        gErrorDialogServices.CanShowDebugger = window ? +[] { return true; } : +[] { return false; };
        // The pass without a window keeps its 53. Left pending, it would be returned at once in
        // the second pass and no form would show.
        CurrentLanguageProcess().stopCode = 0;
        fScope.dialogs.Push(DialogScriptStep::Form("s_mess", {}, "bTrace"));
        const int16_t result = ShowRuntimeError(53, 0, nullptr, 0, nullptr, 0);
        ASSERT_FALSE(fScope.dialogs.shown.empty());
        EXPECT_EQ(fScope.dialogs.shown.back().variables["bTrace.enabled"], window ? "1" : "0");
        // The counter is not reset between passes, so false has to come first: 0 after it, then 1.
        EXPECT_EQ(stops, window ? 1 : 0) << "a press stops only where the stop can be shown";
        EXPECT_EQ(result == 0, window);
    }
    gErrorDialogServices = saved;
}

}  // namespace
