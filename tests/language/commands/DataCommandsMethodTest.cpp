// Pointers, two-dimensional arrays, sorts on several keys, variables of a process,
// named selections and record numbers from methods typed as text: tokenised against the
// open structure and the program's command words, run by the interpreter with the
// shipped command syntax, on a database the program opened. Each case answers through
// the variable vR and the runtime errors it raised.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ApplicationStart.h"
#include "app/ProcessLaunch.h"
#include "app/Scheduler.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/DataFile.h"
#include "engine/database/NamedSelections.h"
#include "engine/database/NamedSets.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/RecordLocks.h"
#include "language/code/Tokeniser.h"
#include "language/commands/PointerValues.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "language/runtime/VariableRefs.h"
#include "language/runtime/Variables.h"
#include "toolbox/Memory.h"

#include <string>
#include <vector>

namespace {

using namespace dbrun;

// Shared by the error hook, which appends to it, and RunLines, which empties it before a method
// and copies it afterwards. A test that doesn't install the hook gets its codes from the process's
// handlerCode alone.
std::vector<int16_t> gRaised;

// An empty result has two readings: vR held an empty text, or the method never assigned it. A
// number or other non-text value shows as its type in angle brackets, so the cases wrap their
// numbers in String.
struct Outcome {
    std::string result;
    std::vector<int16_t> raised;
};

// The lines run as one method in the running program; what vR holds then, as text.
Outcome RunLines(const std::vector<std::string>& texts)
{
    // This must run inside the fixture's Run, with the engine and the language started, because
    // the names in the lines are looked up in the open structure. Codes of the previous method are
    // dropped here so that they don't count against this one.
    gRaised.clear();
    MethodCodeBuilder method;
    for (const std::string& text : texts) {
        // The line's handle goes to the builder with AddLine, and nothing below disposes of it
        // separately; the finished method is released as a whole by DisposeMethodCode.
        Handle line = NewTokenLine();
        // The length is passed along, so the text goes in as raw bytes, including those above 0x7F
        // such as the 0xD7 before an interprocess name. Every line is tokenised before the first
        // one runs.
        TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true);
        method.AddLine(line);
    }
    // From here on the code belongs to this function, which has to dispose of it once the call has
    // returned.
    MethodCode code = method.Take(true);
    // Language errors go to the method's error handler: their codes are kept.
    LanguageProcessState& process = CurrentLanguageProcess();
    // The process is shared by the methods of a run, so a stop code left by an earlier one is
    // cleared before this method starts.
    process.stopCode = 0;
    process.handlerInstalled = true;
    // Zero means that no language error came. The value is read after the call, so a code left
    // over from an earlier method would be reported again without this.
    process.handlerCode = 0;
    CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, 0, nullptr, 0);
    // A method that ended on an error can leave its stop code behind. It is cleared here too, for
    // engine calls and methods that follow in the same process.
    process.stopCode = 0;
    process.handlerInstalled = false;
    // The code can go before the result is read, since vR is kept with the process's variables and
    // not in the method.
    DisposeMethodCode(&code);
    Outcome out;
    out.raised = gRaised;
    // The language error's code is a fallback: it is taken when the hook recorded nothing. If both
    // exist, the codes from the hook stand alone.
    if (out.raised.empty() && process.handlerCode != 0)
        out.raised.push_back(process.handlerCode);
    // The variable is read in the process that called RunLines, which is also the one the method
    // ran in.
    LanguageValueRecord v;
    GetProcessVariable(PString("vR"), v);
    if (v.type == kLvText || v.type == kLvAlpha || v.type == kLvFixedString) {
        // A Pascal string: byte 0 holds the length and up to 255 characters follow, hence 256
        // bytes and the text starting at s + 1.
        uint8_t s[256] = {};
        GetValueText(v, s);
        out.result.assign(reinterpret_cast<const char*>(s + 1), s[0]);
    } else if (v.type != kLvUndefined) {
        // A case that leaves a number in vR then fails with the type in the message instead of
        // looking like a method that set nothing.
        out.result = "<type " + std::to_string(v.type) + ">";
    }
    // Variables outlive the method. Without this, a method that stops before it assigns vR would
    // answer with the previous case's text; the cases that expect an empty result after an error
    // rely on it.
    LanguageValueRecord undefined = MakeUndefined();
    SetProcessVariable(PString("vR"), undefined);
    return out;
}

// One method and what it must answer. The cases of a list run in order in one process on one
// database, so a case may build on the records, variables, sets and selections that earlier ones
// left.
struct Case {
    // Printed with a failed comparison, to tell which case of the list it was.
    const char* what;
    std::vector<std::string> lines;
    std::string result;
    int16_t error;  // the first runtime error raised, else the language error's code; 0 none
};

// Turns a list of cases into one run of the program: structure first, then start, preparation, the
// methods in order and a last look at the engine's state. The answers are compared when the run is
// over.
class DataCommandsMethodTest : public DatabaseRunFixture {
protected:
    // Runs the cases in one run of the program (table T: long F, alpha N) that
    // `prepare` filled.
    void RunCases(const std::vector<Case>& cases, const std::function<void()>& prepare = nullptr,
                  const std::vector<FieldDesc>& fields = { { "F", kFieldLongValue, 0, 0 }, { "N", kFieldAlpha, 20, 0 } },
                  const std::function<void()>& after = nullptr)
    {
        MakeStructure(fields);
        // Filled inside the run by reference and checked after it, so a wrong answer doesn't keep
        // the later cases or the closing steps from running.
        std::vector<Outcome> outcomes;
        Run(
            [&] {
                // The hook goes in before the preparation and the cases. It notes just the code;
                // the other two arguments aren't needed here.
                TheLanguageErrorHook().raised = [](int16_t code, int16_t, bool) { gRaised.push_back(code); };
                if (prepare)
                    prepare();
                // The order matters: cases named "... changed nothing" look at what the case
                // before them left behind.
                for (const Case& c : cases)
                    outcomes.push_back(RunLines(c.lines));
                // Called while the database is still open, for tests that read a table's or the
                // process's state after the last method.
                if (after)
                    after();
                // The hook object is reached through a global function and isn't part of the run,
                // so it is put back to its empty state before the run ends.
                TheLanguageErrorHook() = LanguageErrorHook {};
                // The last case may leave a record of table 1 loaded; it is let go before the
                // cache flush is requested and the stop functions run.
                UnloadRecord(1);
                RequestCacheFlush(false);
            },
            { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
        // The loop below indexes both lists together. A run that broke off early would have fewer
        // outcomes than cases, and reading on would go past the end.
        ASSERT_EQ(outcomes.size(), cases.size());
        for (size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(outcomes[i].result, cases[i].result) << cases[i].what;
            // Later codes of the same method are ignored, so a case states the error that came
            // first and not those that followed from it.
            const int16_t first = outcomes[i].raised.empty() ? int16_t(0) : outcomes[i].raised.front();
            EXPECT_EQ(first, cases[i].error) << cases[i].what;
        }
    }
};

// Five records, F 10 ... 50, N "e" ... "a".
void FiveRecords()
{
    // Ascii("f") is 102, so vI = 1 gives F 10 and N Char(101), "e", and vI = 5 gives F 50 and N
    // "a". N therefore runs against F. In a fresh table the records get the numbers 0 to 4. The
    // closing ALL RECORDS makes all five the selection that the first case starts with.
    RunLines({ "vI:=1", "While (vI<=5)", "CREATE RECORD([T])", "[T]F:=vI*10", "[T]N:=Char(Ascii(\"f\")-vI)",
               "SAVE RECORD([T])", "vI:=vI+1", "End while", "ALL RECORDS([T])" });
}

// Pointers are made from names, table and field numbers and the -> operator, then read, written
// through and resolved to a name and two numbers. For a variable the numbers are element and 0;
// for a table they are its number and 0, with an empty name.
TEST_F(DataCommandsMethodTest, PointersDesignateVariablesElementsTablesAndFields)
{
    // "1T2/10" reads: table 1, name T, 2 fields, a slash, an empty vN, vI = 1 and vF = 0. The
    // structure has one table with two fields, so Table(2) and Field(1;3) are the first numbers
    // out of range. A bad element index raises 77 and the method goes on, while after 53 and 17 vR
    // stays unset. The created record is unloaded unsaved, which leaves the table empty.
    RunCases({
        { "through a pointer to a variable",
          { "vX:=5", "vP:=Get pointer(\"vX\")", "vP->:=vP->+1", "vR:=String(vX)" }, "6", 0 },
        { "to an element",
          { "ARRAY LONG(aL;3)", "aL{2}:=7", "vP:=Get pointer(\"aL{2}\")", "vR:=String(vP->)" }, "7", 0 },
        { "an element index that is no number",
          { "vP:=Get pointer(\"aL{x}\")", "vR:=\"went on\"" }, "went on", 77 },
        { "an interprocess name resolved",
          { "vP:=Get pointer(\"\xD7vG{3}\")", "RESOLVE POINTER(vP;vN;vI;vF)",
            "vR:=vN+\"/\"+String(vI)+\"/\"+String(vF)" },
          "\xD7vG/3/0", 0 },
        { "a table pointer and back",
          { "vP:=Table(1)", "RESOLVE POINTER(vP;vN;vI;vF)",
            "vR:=String(Table(vP))+Table name(vP)+String(Count fields(vP))+\"/\"+vN+String(vI)+String(vF)" },
          "1T2/10", 0 },
        { "a field pointer",
          { "vP:=Field(1;2)", "vR:=String(Field(vP))+Field name(1;2)+Field name(vP)" }, "2NN", 0 },
        { "a field pointer written through",
          { "CREATE RECORD([T])", "vP:=Field(1;1)", "vP->:=42", "vR:=String([T]F)", "UNLOAD RECORD([T])" }, "42", 0 },
        { "a declared pointer is nil",
          { "DECLARE POINTER(vQ)", "RESOLVE POINTER(vQ;vN;vI;vF)", "vR:=\"not nil\"",
            "If (Is nil pointer(vQ) & (vN=\"\") & (vI=0))", "vR:=\"nil\"", "End if" },
          "nil", 0 },
        { "the default table's pointer",
          { "vR:=String(Table(Default table pointer))" }, "1", 0 },
        { "a pointer is not nil",
          { "vR:=\"nil\"", "If (Is nil pointer(->vX)=False)", "vR:=\"set\"", "End if" }, "set", 0 },
        { "a table out of range", { "vP:=Table(2)" }, "", 53 },
        { "a field out of range", { "vP:=Field(1;3)" }, "", 53 },
        { "the name of a nil table", { "DECLARE POINTER(vQ)", "vR:=Table name(vQ)" }, "", 17 },
    });
}

// A row such as a2{1} is used as an array of its own: it has a size and can be sorted and searched
// like a one-dimensional one.
TEST_F(DataCommandsMethodTest, TwoDimensionalArraysHoldRowsOfTheDeclaredKind)
{
    // The first case adds 13 and 21 to get 34. Going from 2 by 3 to 3 by 2 keeps a2{2}{2}, because
    // that place exists in both shapes, and the new third row has 2 elements. A string length of 3
    // cuts "abcdef" to "abc". The copy still holds 5 after the source became 6, so the rows aren't
    // shared.
    RunCases({
        { "sizes and elements",
          { "ARRAY LONG(a2;2;3)", "a2{1}{3}:=13", "a2{2}{1}:=21",
            "vR:=String(Size of array(a2))+\",\"+String(Size of array(a2{1}))+\",\"+String(a2{1}{3}+a2{2}{1})" },
          "2,3,34", 0 },
        { "a row sorted and searched",
          { "ARRAY TEXT(t2;1;3)", "t2{1}{1}:=\"c\"", "t2{1}{2}:=\"a\"", "t2{1}{3}:=\"b\"", "SORT ARRAY(t2{1};>)",
            "vR:=t2{1}{1}+t2{1}{2}+t2{1}{3}+String(Find in array(t2{1};\"c\"))" },
          "abc3", 0 },
        { "a new declaration keeps the elements it still has",
          { "ARRAY LONG(a2;2;3)", "a2{2}{2}:=22", "ARRAY LONG(a2;3;2)",
            "vR:=String(Size of array(a2))+\",\"+String(Size of array(a2{3}))+\",\"+String(a2{2}{2})" },
          "3,2,22", 0 },
        { "a string array's rows take the length",
          { "ARRAY STRING(3;s2;1;2)", "s2{1}{1}:=\"abcdef\"", "vR:=s2{1}{1}" }, "abc", 0 },
        { "a copy is deep",
          { "ARRAY LONG(a2;1;1)", "a2{1}{1}:=5", "COPY ARRAY(a2;b2)", "a2{1}{1}:=6", "vR:=String(b2{1}{1})" },
          "5", 0 },
    });
}

// An array followed by > or < is a key; one without a marker is rearranged along with the keys.
// The pointer form says the same with numbers: 1 ascending, -1 descending, 0 moved along.
TEST_F(DataCommandsMethodTest, SortsOnSeveralKeysKeepTheArraysInStep)
{
    // Read across, the rows are (30, b, 1), (20, c, 2), (30, a, 3) and (20, d, 4). Both ages occur
    // twice, so the second key or the original order has to decide within each pair.
    const std::vector<std::string> fill = {
        "ARRAY LONG(aA;4)", "ARRAY TEXT(aN;4)", "ARRAY REAL(aW;4)",
        "aA{1}:=30", "aA{2}:=20", "aA{3}:=30", "aA{4}:=20",
        "aN{1}:=\"b\"", "aN{2}:=\"c\"", "aN{3}:=\"a\"", "aN{4}:=\"d\"",
        "aW{1}:=1", "aW{2}:=2", "aW{3}:=3", "aW{4}:=4",
    };
    // Arrays stay in the process between cases, so every case fills them anew; otherwise it would
    // start from what the last sort left. The added line strings the names and then the weights
    // together, which is "bcad1234" for the unsorted rows.
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> lines = fill;
        lines.insert(lines.end(), more.begin(), more.end());
        lines.push_back("vR:=aN{1}+aN{2}+aN{3}+aN{4}+String(aW{1})+String(aW{2})+String(aW{3})+String(aW{4})");
        return lines;
    };
    // Age up and name down gives d4, c2, b1, a3, hence "dcba4213". With aA descending as the one
    // key, equal ages keep their order: b, a, c, d. There aW isn't named and stays 1234; given
    // through a pointer with direction 1 it is a second key and becomes 1324. After an error the
    // arrays are untouched and the method still reaches its last line, so "bcad1234" comes with
    // the code. In the last case 30 occurs twice, first at 1, which makes "b" into "b21".
    RunCases({
        { "age up, then name down; the weights move along",
          with({ "MULTI SORT ARRAY(aA;>;aN;<;aW)" }), "dcba4213", 0 },
        { "keys in the order given",
          with({ "MULTI SORT ARRAY(aN;aA;<)" }), "bacd1234", 0 },
        { "through pointers and directions",
          with({ "ARRAY POINTER(aP;3)", "aP{1}:=->aN", "aP{2}:=->aA", "aP{3}:=->aW", "ARRAY LONG(aD;3)",
                 "aD{1}:=0", "aD{2}:=-1", "aD{3}:=1", "MULTI SORT ARRAY(aP;aD)" }),
          "bacd1324", 0 },
        { "no key", with({ "MULTI SORT ARRAY(aA;aN)" }), "bcad1234", 78 },
        { "arrays of other sizes",
          with({ "ARRAY LONG(aS;2)", "MULTI SORT ARRAY(aA;>;aS)" }), "bcad1234", 74 },
        { "a parameter that is no array", with({ "vX:=1", "MULTI SORT ARRAY(aA;>;vX)" }), "bcad1234", 76 },
        { "two markers", with({ "MULTI SORT ARRAY(aA;>;<)" }), "bcad1234", 78 },
        { "directions that are no numbers",
          with({ "ARRAY POINTER(aP;1)", "aP{1}:=->aA", "ARRAY TEXT(aT;1)", "MULTI SORT ARRAY(aP;aT)" }),
          "bcad1234", 73 },
        { "a pointer to an undefined variable",
          with({ "ARRAY POINTER(aP;1)", "aP{1}:=->vNothing", "ARRAY LONG(aD;1)", "aD{1}:=1",
                 "MULTI SORT ARRAY(aP;aD)" }),
          "bcad1234", 75 },
        { "matches counted",
          with({ "vC:=Count in array(aA;30)", "vF:=Find in array(aA;30)", "aN{1}:=aN{1}+String(vC)+String(vF)" }),
          "b21cad1234", 0 },
    });
}

// The process addresses itself by number here, which exercises the parameter lists without a
// second process. A later test does the same across two processes.
TEST_F(DataCommandsMethodTest, VariablesOfAProcessAreSetAndRead)
{
    // SET takes pairs of variable and value; GET takes pairs of source and receiver, so vT goes to
    // vS and vQ, 5*3, to vU. An unknown process number raises nothing and leaves the variables
    // alone. With an odd parameter at the end no pair is carried out: vQ keeps its 1 although its
    // own pair was complete.
    RunCases({
        { "set, then read back",
          { "SET PROCESS VARIABLE(Current process;vQ;5*3;vT;\"x\")", "GET PROCESS VARIABLE(Current process;vT;vS;vQ;vU)",
            "vR:=vS+String(vU)" },
          "x15", 0 },
        { "a negative number is the process itself",
          { "SET PROCESS VARIABLE(-Current process;vQ;7)", "vR:=String(vQ)" }, "7", 0 },
        { "from a variable, as references",
          { "vW:=\"w\"", "VARIABLE TO PROCESS(Current process;vV;vW)", "vR:=vV" }, "w", 0 },
        { "an element of an array",
          { "ARRAY LONG(aL;2)", "SET PROCESS VARIABLE(Current process;aL{2};9)", "vR:=String(aL{2})" }, "9", 0 },
        { "no such process: nothing happens",
          { "vQ:=1", "SET PROCESS VARIABLE(999;vQ;2)", "GET PROCESS VARIABLE(999;vQ;vE)", "vR:=String(vQ)" }, "1", 0 },
        { "a pair without its value",
          { "vQ:=1", "SET PROCESS VARIABLE(Current process;vQ;2;vZ)", "vR:=String(vQ)" }, "1", 54 },
    });
}

// What a setting command stored is read back by its counterpart within the same method. The
// handler cases take their handler off again, since later cases share the process.
TEST_F(DataCommandsMethodTest, ProcessSettingsAndDatabaseParametersAreKept)
{
    // The alphabet's 26 letters and "01234" make the 31 characters that are kept. For the flags,
    // each letter of "abc" stands for one passed test, and the second call shows that one flag can
    // be given alone. Setting 1 without a table is given 200000 and reads back as 100000. An
    // unknown setting raises 48 and leaves vR unset.
    RunCases({
        { "an error handler named and removed",
          { "ON ERROR CALL(\"Handler\")", "vR:=Error handler method", "ON ERROR CALL(\"\")",
            "vR:=vR+\"/\"+Error handler method" },
          "Handler/", 0 },
        { "a handler's name is cut to 31 characters",
          { "ON ERROR CALL(\"abcdefghijklmnopqrstuvwxyz0123456789\")", "vR:=Error handler method",
            "ON ERROR CALL(\"\")" },
          "abcdefghijklmnopqrstuvwxyz01234", 0 },
        { "the process's two flags",
          { "SET PROCESS FLAGS(True;False)", "GET PROCESS FLAGS(vA;vB)", "vR:=\"\"", "If (vA)", "vR:=vR+\"a\"",
            "End if", "If (vB=False)", "vR:=vR+\"b\"", "End if", "SET PROCESS FLAGS(False)", "GET PROCESS FLAGS(vA)",
            "If (vA=False)", "vR:=vR+\"c\"", "End if" },
          "abc", 0 },
        { "a table's setting, and the value before",
          { "SET DATABASE PARAMETER([T];1;5)", "vR:=String(Get database parameter([T];1))",
            "SET DATABASE PARAMETER(1;200000)", "vR:=vR+\",\"+String(Get database parameter(1))" },
          "5,100000", 0 },
        { "a setting that does not exist", { "SET DATABASE PARAMETER([T];999;1)" }, "", 48 },
    });
}

// The century cases change a setting that outlasts the method, so their order counts; the last one
// goes back to the program's own rule.
TEST_F(DataCommandsMethodTest, TextsChangeCharacterSetsAndTwoDigitYearsTakeTheCentury)
{
    // The byte 8E is an e with acute accent in Mac Roman, C3 A9 in UTF-8 and E9 in Windows. Set 2
    // turns two characters into four bytes. An unknown set gives an empty text and no error. With
    // century 18 and pivot 50, a year below the pivot goes to the next century: 25 becomes 1925
    // and 75 becomes 1875. With pivot 0 the 18 has no effect, and 2035 holds while the current
    // year is in the 2000s.
    RunCases({
        { "Mac Roman to UTF-8 and on to Windows",
          { "vU:=Convert text(\"\x8E\";0;3)", "vR:=vU+\"/\"+Convert text(vU;3;1)+\"/\"+String(Length(Convert text(\"ab\";0;2)))" },
          "\xC3\xA9/\xE9/4", 0 },
        { "a set it does not know", { "vR:=\"x\"+Convert text(\"ab\";0;9)" }, "x", 0 },
        { "the century and its pivot",
          { "SET DEFAULT CENTURY(18;50)", "vR:=String(Year of(Date(\"1/2/25\")))+\",\"+String(Year of(Date(\"1/2/75\")))" },
          "1925,1875", 0 },
        { "no pivot: the century of this year",
          { "SET DEFAULT CENTURY(18;0)", "vR:=String(Year of(Date(\"1/2/35\")))" }, "2035", 0 },
        { "back to the program's own",
          { "SET DEFAULT CENTURY(-1)", "vR:=String(Year of(Date(\"1/2/25\")))+\",\"+String(Year of(Date(\"1/2/35\")))" },
          "2025,1935", 0 },
    });
}

TEST_F(DataCommandsMethodTest, AProcessReleasesItsLocks)
{
    MakeStructure();
    // The start value -1 is no possible success: if the run breaks off before the lockers are
    // read, the comparisons with 0 fail.
    int16_t lockedOne = -1, lockedAll = -1, secondAfterOne = -1;
    Run(
        [&] {
            FiveRecords();
            // FiveRecords ends with a selection whose first record is loaded. It is let go first,
            // so that the locks under test are the ones taken below.
            UnloadRecord(1);
            // Table 1, record number 3, which is the record with F 40. A failed assertion leaves
            // just this lambda, and the -1 values then fail the test below.
            ASSERT_TRUE(LockRecord(1, 3));
            ASSERT_TRUE(LockRecord(1, 4));
            // Two locks are held, so one call has to release more than a single record of the
            // table.
            RunLines({ "UNLOCK PROCESS RECORDS([T])" });
            // A locker of 0 means that no process holds the record.
            lockedOne = RecordLocker(1, 3);
            secondAfterOne = RecordLocker(1, 4);
            // The table form has already released the first two, so a fresh lock is needed to see
            // the star form, which names no table, do its work.
            ASSERT_TRUE(LockRecord(1, 2));
            RunLines({ "UNLOCK PROCESS RECORDS(*)" });
            lockedAll = RecordLocker(1, 2);
            // This test doesn't go through RunCases and has to request the flush itself before the
            // run stops.
            RequestCacheFlush(false);
        },
        { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    EXPECT_EQ(lockedOne, 0);
    EXPECT_EQ(secondAfterOne, 0);
    EXPECT_EQ(lockedAll, 0);
}

// A second process: it sets vQ, then waits until the main process is done with it
// and reads what it was given in vW.
struct SecondProcess {
    // Set once vQ holds its text; the main process reads vQ no earlier than that.
    bool started = false;
    // Set by the main process after it has written vW. Both flags are plain variables that the
    // other side polls in a loop that yields.
    bool release = false;
    // Filled by the second process before it ends, because its variables can't be read afterwards.
    std::string given;
} gSecond;

// Reads from the process that calls it, so it has to run in the process whose variable is wanted.
// A variable that is undefined or no text gives an empty string, as the length byte stays 0.
std::string TextOfVariable(const char* name)
{
    LanguageValueRecord v;
    GetProcessVariable(PString(name), v);
    uint8_t s[256] = {};
    if (v.type == kLvText || v.type == kLvAlpha || v.type == kLvFixedString)
        GetValueText(v, s);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

void SecondProcessBody()
{
    // The 7 is the number of characters in "from it".
    LanguageValueRecord v = MakeText("from it", 7);
    SetProcessVariable(PString("vQ"), v);
    // This has to follow the assignment of vQ: the main process goes on as soon as it sees the
    // flag.
    gSecond.started = true;
    // The process stays alive here so that its variables can be reached from outside. The limit on
    // the rounds ends the wait if the release never comes.
    for (int i = 0; !gSecond.release && i < 100000; ++i)
        YieldProcess();
    // Read after the release, when the main process's write to vW is done.
    gSecond.given = TextOfVariable("vW");
}

TEST_F(DataCommandsMethodTest, AnotherProcessesVariablesAreReadAndWritten)
{
    MakeStructure();
    // The structure is global, so flags from an earlier pass would let both waits end at once.
    gSecond = {};
    Outcome read, written, ended;
    int16_t process = 0;
    Run(
        [&] {
            TheLanguageErrorHook().raised = [](int16_t code, int16_t, bool) { gRaised.push_back(code); };
            // A Pascal string: the length 6, then the six letters.
            const uint8_t name[] = "\x06" "second";
            // A result of 0 or less means that no process was started; the wait below is then
            // skipped, and the assertion after the run reports it.
            process = LaunchProcess(SecondProcessBody, 1, 64000, name, true, kProcessTypeDefault);
            // The second process gets its turn through these yields. Reading vQ earlier could find
            // it undefined.
            for (int i = 0; process > 0 && !gSecond.started && i < 100000; ++i)
                YieldProcess();
            // The number is known only now, so it reaches the typed lines through a variable, vN.
            LanguageValueRecord n = MakeLong(process);
            SetProcessVariable(PString("vN"), n);
            // Both processes have a variable vQ. The main one is given "own" first, so a command
            // that read the wrong process would answer "own" instead of "from it".
            read = RunLines({ "vQ:=\"own\"", "GET PROCESS VARIABLE(vN;vQ;vR)" });
            // The expression is worked out here and its value stored there. vR then takes this
            // process's vW, which was never assigned, so an empty answer shows that the write went
            // to the other side.
            written = RunLines({ "SET PROCESS VARIABLE(vN;vW;\"to \"+\"it\")", "vR:=vW" });
            // It may come no sooner than the write to vW, since the second process reads vW and
            // ends once it sees this.
            gSecond.release = true;
            // The next method needs a process that is really gone, so this waits until the number
            // has no live task, again with a limit.
            for (int i = 0; LiveTaskUser(process) != nullptr && i < 100000; ++i)
                YieldProcess();
            // An ended process takes nothing and gives nothing.
            ended = RunLines({ "vR:=\"kept\"", "SET PROCESS VARIABLE(vN;vW;1)", "GET PROCESS VARIABLE(vN;vW;vR)" });
            TheLanguageErrorHook() = LanguageErrorHook {};
        },
        { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    ASSERT_GT(process, 0);
    EXPECT_EQ(read.result, "from it");
    EXPECT_EQ(written.result, "") << "the main process's own vW is untouched";
    EXPECT_EQ(gSecond.given, "to it");
    EXPECT_EQ(ended.result, "kept");
    EXPECT_TRUE(read.raised.empty() && written.raised.empty() && ended.raised.empty());
}

// The cases are chained: "small" is made in one, used there to fill an array, and cleared in the
// next.
TEST_F(DataCommandsMethodTest, NamedSelectionsKeepTheirOrderAndPosition)
{
    // "down" still begins with 50 although the selection was sorted upwards in between. Cutting
    // the two records above 30 leaves 0 selected until the name is used, hence "0,2". F below 30
    // gives record numbers 0 and 1 in elements 1 and 2, with -1 in element 0; without a name the
    // array takes the five of the current selection. vR is set before the cleared name is used, so
    // "cleared" comes along with the error.
    RunCases(
        {
            { "copied in order, used later",
              { "ORDER BY([T]F;<)", "COPY NAMED SELECTION([T];\"down\")", "ALL RECORDS([T])", "ORDER BY([T]F;>)",
                "USE NAMED SELECTION(\"down\")", "vR:=String(Records in selection([T]))+\",\"+String([T]F)" },
              "5,50", 0 },
            { "cut leaves the selection empty; used once",
              { "QUERY BY CRITERIA([T]F;>;30)", "CUT NAMED SELECTION([T];\"big\")",
                "vR:=String(Records in selection([T]))", "USE NAMED SELECTION(\"big\")",
                "vR:=vR+\",\"+String(Records in selection([T]))" },
              "0,2", 0 },
            { "to an array of record numbers",
              { "QUERY BY CRITERIA([T]F;<;30)", "COPY NAMED SELECTION([T];\"small\")", "ALL RECORDS([T])",
                "SELECTION TO RECORD NUMBERS([T];aR;\"small\")", "SELECTION TO RECORD NUMBERS([T];aS)",
                "vR:=String(Size of array(aR))+\":\"+String(aR{0})+\",\"+String(aR{1})+\",\"+String(aR{2})+\"/\"+"
                "String(Size of array(aS))" },
              "2:-1,0,1/5", 0 },
            { "cleared",
              { "CLEAR NAMED SELECTION(\"small\")", "vR:=\"cleared\"", "USE NAMED SELECTION(\"small\")" }, "cleared",
              kNoSuchNamedSelection },
            { "clearing a name that is none", { "CLEAR NAMED SELECTION(\"none\")" }, "", kNothingCleared },
        },
        FiveRecords);
}

// Record numbers count from 0, so in the five prepared records number n belongs to F (n+1)*10.
TEST_F(DataCommandsMethodTest, RecordNumbersMoveBetweenArraysSelectionsAndSets)
{
    // The array 4, 0, 2 keeps its order, so the first record is number 4 with F 50; 3, 1 begins
    // with F 40. Numbers run to 4, which makes 5 the first one beyond the table. One bad number
    // rejects the whole array: the selection keeps its 5 records and the set "odd" its 2. A
    // missing set, by contrast, raises 39, empties the array from 3 elements to 0 and lets the
    // method go on.
    RunCases(
        {
            { "numbers give the selection in their order",
              { "ARRAY LONG(aR;3)", "aR{1}:=4", "aR{2}:=0", "aR{3}:=2", "RECORD NUMBERS TO SELECTION([T];aR)",
                "FIRST RECORD([T])", "vR:=String(Records in selection([T]))+\",\"+String([T]F)" },
              "3,50", 0 },
            { "reals give a named selection",
              { "ARRAY REAL(aX;2)", "aX{1}:=3", "aX{2}:=1", "RECORD NUMBERS TO SELECTION([T];aX;\"two\")",
                "ALL RECORDS([T])", "USE NAMED SELECTION(\"two\")",
                "vR:=String(Records in selection([T]))+\",\"+String([T]F)" },
              "2,40", 0 },
            { "a boolean array gives a set",
              { "ARRAY BOOLEAN(aB;5)", "aB{1}:=True", "aB{3}:=True", "RECORD NUMBERS TO SET([T];aB;\"odd\")",
                "SET TO BOOLEAN ARRAY(aC;\"odd\")",
                "vR:=String(Records in set(\"odd\"))+\",\"+String(Size of array(aC))+\",\"",
                "If (aC{3} & (aC{2}=False))", "vR:=vR+\"10\"", "End if" },
              "2,5,10", 0 },
            { "the set of no name is the user set",
              { "ARRAY LONG(aR;1)", "aR{1}:=2", "RECORD NUMBERS TO SET([T];aR)", "vR:=String(Records in set(\"UserSet\"))" },
              "1", 0 },
            // The data error ends the method; the next one sees nothing changed.
            { "a number beyond the table",
              { "ALL RECORDS([T])", "ARRAY LONG(aR;2)", "aR{1}:=1", "aR{2}:=5", "RECORD NUMBERS TO SELECTION([T];aR)",
                "vR:=\"went on\"" },
              "", -10503 },
            { "... changed nothing", { "vR:=String(Records in selection([T]))" }, "5", 0 },
            { "-1", { "ARRAY LONG(aR;1)", "aR{1}:=-1", "RECORD NUMBERS TO SET([T];aR;\"odd\")", "vR:=\"went on\"" }, "",
              -10503 },
            { "... changed nothing", { "vR:=String(Records in set(\"odd\"))" }, "2", 0 },
            { "an array of another kind", { "ARRAY TEXT(aT;1)", "RECORD NUMBERS TO SET([T];aT;\"t\")" }, "", 54 },
            { "a missing set empties the array",
              { "ARRAY BOOLEAN(aC;3)", "SET TO BOOLEAN ARRAY(aC;\"none\")", "vR:=String(Size of array(aC))" }, "0",
              39 },
        },
        FiveRecords);
}

TEST_F(DataCommandsMethodTest, HighlightedRecordsComeFromASet)
{
    MakeStructure({ { "F", kFieldLongValue, 0, 0 }, { "N", kFieldAlpha, 20, 0 } });
    struct Seen {
        std::string result;
        std::vector<int16_t> raised;
    };
    std::vector<Seen> seen;
    // Stays -1 if the run breaks off or the table has no user set, which tells both apart from an
    // empty set.
    int32_t highlighted = -1;
    bool hasThird = false;
    Run(
        [&] {
            TheLanguageErrorHook().raised = [](int16_t code, int16_t, bool) { gRaised.push_back(code); };
            FiveRecords();
            // Three methods: a set that exists, then a missing one given to each of the two
            // commands. They answer through OK, and the codes raised are kept beside it.
            for (const std::vector<std::string>& lines :
                 std::vector<std::vector<std::string>> {
                     { "QUERY BY CRITERIA([T]F;>;20)", "CREATE SET([T];\"big\")", "HIGHLIGHT RECORDS([T];\"big\")",
                       "vR:=String(OK)" },
                     { "HIGHLIGHT SET([T];\"none\")", "vR:=String(OK)" },
                     { "HIGHLIGHT RECORDS([T];\"none\")", "vR:=String(OK)" } }) {
                Outcome o = RunLines(lines);
                seen.push_back({ o.result, o.raised });
                // The user set is looked at straight after the first method, before the ones with
                // a missing set run.
                if (seen.size() == 1) {
                    // perTable counts from 0, so entry 0 belongs to table 1. The set may be
                    // absent, which the next two lines allow for.
                    VUserSet* user = static_cast<VUserSet*>(CurrentTaskUser()->perTable[0]->userSet);
                    highlighted = user ? user->Count() : -1;
                    // F above 20 selects 30, 40 and 50, the records 2, 3 and 4. Number 2 is the
                    // lowest of them and would be missed if the numbers were shifted up by one.
                    hasThird = user && user->Contains(2);
                }
            }
            TheLanguageErrorHook() = LanguageErrorHook {};
            UnloadRecord(1);
            RequestCacheFlush(false);
        },
        { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].result, "1");
    EXPECT_TRUE(seen[0].raised.empty());
    EXPECT_EQ(highlighted, 3);
    EXPECT_TRUE(hasThird);
    // 902 tells only through OK; 656 raises the missing set.
    EXPECT_EQ(seen[1].result, "0");
    EXPECT_TRUE(seen[1].raised.empty());
    EXPECT_EQ(seen[2].result, "0");
    // Needed before front() below, which must not be called on an empty list.
    ASSERT_FALSE(seen[2].raised.empty());
    EXPECT_EQ(seen[2].raised.front(), kNoSuchSet);
}

// Criteria written in the line as a method writes them: a field, a comparison and
// any expression as the value, joined by a lone "&", "|" or "#", held by a star; or
// any formula, which searches record by record. The found records become the
// selection, its first record loaded.
TEST_F(DataCommandsMethodTest, QueriesTakeTheirCriteriaFromTheLine)
{
    // Shared last line of most cases. It runs after a failed query too, where it shows that the
    // selection was left as it was.
    const std::string count = "vR:=String(Records in selection([T]))";
    // F>=20 held by the star and then F#30 leave 20, 40 and 50. Substring("1234";2;2) is "23",
    // plus 7 makes 30; the semicolons inside the parentheses don't end the criterion.
    // Length([T]N)+[T]F=31 fits F 30, as N has one character. Mod(50;60) is 50, so the "or" finds
    // 20 and 50. The cases that expect 5 with code 54 lean on the ALL RECORDS of the first of
    // them. A formula after held lines fails and drops those lines as well.
    RunCases(
        {
            { "a comparison", { "QUERY([T];[T]F>20)", count }, "3", 0 },
            { "the table from the field, lines held by the star",
              { "QUERY([T]F>=20;*)", "QUERY([T];&;[T]F#30)", count }, "3", 0 },
            { "or", { "QUERY([T];[T]F=10;|;[T]F=50)", count }, "2", 0 },
            { "except", { "QUERY([T];[T]F>10;#;[T]F=30)", count }, "3", 0 },
            { "a value with separators inside its parentheses",
              { "vX:=7", "QUERY([T];[T]F=Num(Substring(\"1234\";2;2))+vX)", count }, "1", 0 },
            { "an alpha field", { "QUERY([T];[T]N>\"b\")", count }, "3", 0 },
            { "the wildcard", { "QUERY([T];[T]N=\"@\")", count }, "5", 0 },
            { "the first record found is loaded", { "QUERY([T];[T]F=40)", "vR:=[T]N+String([T]F)" }, "b40", 0 },
            { "nothing found",
              { "QUERY([T];[T]F>100)", "vR:=String(Records in selection([T]))+String(Record number([T]))" },
              "0-1", 0 },
            { "within the selection", { "QUERY([T];[T]F>10)", "QUERY SELECTION([T];[T]F<50)", count }, "3", 0 },
            { "a formula", { "QUERY([T];Length([T]N)+[T]F=31)", count }, "1", 0 },
            { "a formula and an except line", { "QUERY([T];Length([T]N)=1;#;[T]F=10)", count }, "4", 0 },
            { "a formula within the selection",
              { "QUERY([T];[T]F<40)", "QUERY SELECTION([T];Length([T]N)=1;&;[T]F>10)", count }, "2", 0 },
            { "by formula", { "QUERY BY FORMULA([T];[T]F>15;&;[T]F<45)", count }, "3", 0 },
            { "by formula, a comparison as a formula",
              { "QUERY BY FORMULA([T];[T]F=20;|;[T]F=Mod(50;60))", count }, "2", 0 },
            { "a value of the wrong kind", { "ALL RECORDS([T])", "QUERY([T];[T]F>Current date)", count }, "5", 54 },
            { "a conjunction without its line", { "QUERY([T];[T]F>10;&)", count }, "5", 54 },
            { "a formula cannot be held", { "QUERY([T];Length([T]N)=1;*)", count }, "5", 54 },
            { "held lines and then a formula",
              { "QUERY([T];[T]F>10;*)", "QUERY([T];Length([T]N)=1)", "vR:=\"went on\"" }, "went on", 54 },
            { "the held lines were dropped", { "QUERY([T];[T]F=30)", count }, "1", 0 },
        },
        FiveRecords);
}

// Sorts by fields and formulas, each with its direction; the first record is loaded.
TEST_F(DataCommandsMethodTest, SortsByFormulasAndFields)
{
    // Reads the selection from first to last and lists F with commas, so the result shows the
    // order and not just the count.
    const std::vector<std::string> walk = { "vR:=\"\"", "FIRST RECORD([T])", "While (Not(End selection([T])))",
                                            "vR:=vR+String([T]F)+\",\"", "NEXT RECORD([T])", "End while" };
    // Puts ALL RECORDS before the sort and the walk after it, so a case doesn't depend on the
    // order the previous one left.
    auto with = [&](std::vector<std::string> lines) {
        lines.insert(lines.begin(), "ALL RECORDS([T])");
        lines.insert(lines.end(), walk.begin(), walk.end());
        return lines;
    };
    // Built in a loop: thirty times the same field as a key, which is more than the command takes
    // and raises 25.
    std::string thirty = "ORDER BY FORMULA([T]";
    for (int k = 0; k < 30; ++k)
        thirty += ";[T]F";
    thirty += ")";
    // Int([T]F/20) gives 0, 1, 1, 2, 2 for F 10 to 50. Descending, with F ascending inside equal
    // values, that is 40, 50, 20, 30, 10. Sorting N upwards turns F downwards, since "a" belongs
    // to 50. After the errors 25 and 10 the method goes on.
    RunCases(
        {
            { "a formula", with({ "ORDER BY FORMULA([T];0-[T]F)" }), "50,40,30,20,10,", 0 },
            { "a field descending", with({ "ORDER BY FORMULA([T];[T]F;<)" }), "50,40,30,20,10,", 0 },
            { "an alpha field", with({ "SORT BY FORMULA([T];[T]N;>)" }), "50,40,30,20,10,", 0 },
            { "a formula descending, then a field",
              with({ "ORDER BY FORMULA([T];Int([T]F/20);<;[T]F;>)" }), "40,50,20,30,10,", 0 },
            { "the first record loaded", { "ALL RECORDS([T])", "ORDER BY FORMULA([T];[T]N)", "vR:=[T]N" }, "a", 0 },
            { "thirty keys", { thirty, "vR:=\"went on\"" }, "went on", 25 },
            { "a star among the keys", { "ORDER BY FORMULA([T];[T]F;*)", "vR:=\"went on\"" }, "went on", 10 },
        },
        FiveRecords);
}

// A field is modified once a value was stored into it in the loaded record (every
// field of a new record is, as all of them are to be written), until the record is
// loaded again.
TEST_F(DataCommandsMethodTest, ModifiedTellsTheFieldsChangedInTheCurrentRecord)
{
    // Two digits, F first and N second, each 1 if the field is modified; Num turns the truth value
    // into the digit.
    const std::string both = "vR:=String(Num(Modified([T]F)))+String(Num(Modified([T]N)))";
    // The cases follow one record through its life and can't be reordered: the second saves what
    // the first created, the next two store into the record it loaded. A table in place of a field
    // raises 2 and still answers 0.
    RunCases({
        { "a new record", { "CREATE RECORD([T])", both }, "11", 0 },
        { "a record loaded", { "SAVE RECORD([T])", "ALL RECORDS([T])", "FIRST RECORD([T])", both }, "00", 0 },
        { "one field stored", { "[T]F:=3", both }, "10", 0 },
        { "both stored", { "[T]N:=\"x\"", both }, "11", 0 },
        { "no record", { "UNLOAD RECORD([T])", both }, "00", 0 },
        { "a table is no field", { "vR:=String(Num(Modified([T])))" }, "0", 2 },
    });
}

// Old gives what the field held when the record was loaded: numbers and alpha kept
// with the loaded record, a changed text read again as stored.
TEST_F(DataCommandsMethodTest, OldGivesTheValuesTheRecordWasLoadedWith)
{
    // Loading the record again is what renews the old values, so the first cases do it before they
    // ask.
    const std::string load = "FIRST RECORD([T])";
    // The second case leaves its changes unsaved in the loaded record, and the third saves and
    // reloads them; from then on Old gives 9 and "changed". A new record has no loaded values, so
    // Old gives 0 and an empty text. The field list adds a text field X, which the usual table
    // lacks.
    RunCases(
        {
            { "the record made",
              { "CREATE RECORD([T])", "[T]F:=5", "[T]N:=\"a\"", "[T]X:=\"long text\"", "SAVE RECORD([T])",
                "ALL RECORDS([T])", load, "vR:=String(Old([T]F))+Old([T]N)+Old([T]X)" },
              "5along text", 0 },
            { "changed fields",
              { load, "[T]F:=9", "[T]N:=\"b\"", "[T]X:=\"changed\"",
                "vR:=String(Old([T]F))+Old([T]N)+Old([T]X)+\"/\"+String([T]F)+[T]N+[T]X" },
              "5along text/9bchanged", 0 },
            { "saved, then loaded again", { "SAVE RECORD([T])", load, "vR:=String(Old([T]F))+Old([T]X)" }, "9changed",
              0 },
            { "a new record", { "CREATE RECORD([T])", "[T]F:=3", "[T]X:=\"t\"", "vR:=String(Old([T]F))+\"/\"+Old([T]X)" },
              "0/", 0 },
            { "no record", { "UNLOAD RECORD([T])", "vR:=String(Old([T]F))" }, "0", 0 },
            { "a table is no field", { "vR:=String(Old([T]))" }, "", 2 },
        },
        nullptr, { { "F", kFieldLongValue, 0, 0 }, { "N", kFieldAlpha, 20, 0 }, { "X", kFieldTextValue, 0, 0 } });
}

// Queries deliver where the process's destination says: the selection, a named set,
// a named selection or a count into a variable; the limit stops them early.
TEST_F(DataCommandsMethodTest, QueriesDeliverToTheProcesssDestination)
{
    // Added to most results to show whether the query touched the current selection.
    const std::string selected = "String(Records in selection([T]))";
    // Destination 0 is the selection, 1 a set, 2 a named selection, 3 a count. It stays in force
    // for the process, so cases set it back to 0. "52/2025" reads: counts 5 and 2, then F 20,
    // position 2 and 5 records, all as before the queries. A refused or empty destination leaves
    // queries delivering to the selection. The limit of 2 also holds in the next case, until the
    // command without a parameter lifts it.
    RunCases(
        {
            { "a count into a variable",
              { "ALL RECORDS([T])", "SET QUERY DESTINATION(3;vC)", "QUERY([T];[T]F>20)", "SET QUERY DESTINATION(0)",
                "vR:=String(vC)+\"/\"+" + selected },
              "3/5", 0 },
            { "a named set",
              { "SET QUERY DESTINATION(1;\"found\")", "QUERY([T];[T]F<30)", "SET QUERY DESTINATION(0)",
                "vR:=String(Records in set(\"found\"))+\"/\"+" + selected },
              "2/5", 0 },
            { "a named selection",
              { "vN:=\"ns\"", "SET QUERY DESTINATION(2;vN)", "QUERY BY FORMULA([T];[T]F>=40)", "SET QUERY DESTINATION(0)",
                "vR:=" + selected, "USE NAMED SELECTION(\"ns\")", "vR:=vR+\"/\"+" + selected },
              "5/2", 0 },
            { "the current record stays while a query delivers elsewhere",
              { "ALL RECORDS([T])", "NEXT RECORD([T])", "SET QUERY DESTINATION(3;vC)", "QUERY([T];Length([T]N)=1)",
                "vD:=vC", "QUERY BY CRITERIA([T]F;>;30)", "SET QUERY DESTINATION(0)",
                "vR:=String(vD)+String(vC)+\"/\"+String([T]F)+String(Selected record number([T]))+" + selected },
              "52/2025", 0 },
            { "an empty name goes back to the selection",
              { "SET QUERY DESTINATION(1;\"\")", "QUERY([T];[T]F=10)", "vR:=" + selected }, "1", 0 },
            { "a mode out of range", { "SET QUERY DESTINATION(4)", "QUERY([T];[T]F>10)", "vR:=" + selected }, "4", 48 },
            { "a count without a variable", { "SET QUERY DESTINATION(3;5)", "QUERY([T];[T]F>20)", "vR:=" + selected },
              "3", 30 },
            { "a limit", { "SET QUERY LIMIT(2)", "QUERY([T];[T]F>0)", "vR:=" + selected }, "2", 0 },
            { "a limit on a formula", { "QUERY([T];Length([T]N)=1)", "vR:=" + selected }, "2", 0 },
            { "no limit", { "SET QUERY LIMIT", "QUERY([T];[T]F>0)", "vR:=" + selected }, "5", 0 },
        },
        FiveRecords);
}

// The selection in the order of a field's index, and the query editor that a process
// without dialogs cannot show.
TEST_F(DataCommandsMethodTest, TheSelectionTakesTheOrderOfAnIndex)
{
    // Lists N instead of F, as N is the indexed field.
    const std::vector<std::string> walk = { "vR:=\"\"", "FIRST RECORD([T])", "While (Not(End selection([T])))",
                                            "vR:=vR+[T]N", "NEXT RECORD([T])", "End while" };
    // Adds no ALL RECORDS: a case names its own selection, and "descending" works on the one that
    // "ascending" left.
    auto with = [&](std::vector<std::string> lines) {
        lines.insert(lines.end(), walk.begin(), walk.end());
        return lines;
    };
    // F from 30 up has N "c", "b" and "a", and the index order turns this into "abc" without
    // bringing in the other two records. F has no index and raises 19; here and for the editor OK
    // becomes 0 and the method goes on.
    RunCases(
        {
            { "ascending", with({ "ALL RECORDS([T])", "ORDER BY INDEX([T]N)" }), "abcde", 0 },
            { "descending", with({ "ORDER BY INDEX([T]N;<)" }), "edcba", 0 },
            { "within a selection", with({ "QUERY([T];[T]F>=30)", "ORDER BY INDEX([T]N;>)" }), "abc", 0 },
            { "the first record loaded", { "ALL RECORDS([T])", "ORDER BY INDEX([T]N)", "vR:=[T]N" }, "a", 0 },
            { "a field without index", { "ORDER BY INDEX([T]F)", "vR:=String(OK)" }, "0", 19 },
            { "the query editor without dialogs", { "QUERY EDITOR([T])", "vR:=String(OK)" }, "0", 79 },
        },
        [] {
            FiveRecords();
            // An index number below 1 means that the index on field 2 can't be used yet. The loop
            // yields to let other processes work on it, and gives up after a fixed number of
            // rounds, whereupon the index cases would fail.
            for (int i = 0; i < 100000 && FieldIndexNumber(TableEntryOf(1)->fieldArray, 2) < 1; ++i)
                YieldProcess();
        },
        { { "F", kFieldLongValue, 0, 0 }, { "N", kFieldAlpha, 20, kFieldFlagIndexed } });
}

// The states the process and its tables keep for other layers, answered as they stand:
// the three state flags of a table's entry, the process's long and list, the data
// file's segment flag and the event handler's name (none can be installed).
TEST_F(DataCommandsMethodTest, TheStatesOfTheProcessAndItsTablesAreAnswered)
{
    // Writes a method that adds "1" or "0" for each test in turn, so several truth values come
    // back as one text, such as "101".
    auto bits = [](std::vector<std::string> tests) {
        std::vector<std::string> lines = { "vR:=\"\"" };
        for (const std::string& test : tests)
            lines.insert(lines.end(), { "If (" + test + ")", "vR:=vR+\"1\"", "Else", "vR:=vR+\"0\"", "End if" });
        return lines;
    };
    const std::vector<std::string> flags = { "First table flag([T])", "Second table flag([T])", "Third table flag([T])" };
    struct State {
        bool table[3];
        bool segment;
        std::string flags;
        std::string segmentAnswer;
    };
    // The second state is the opposite of the first in every flag, so a command that always gave
    // the same answer would fail in one of the two runs.
    for (const State& state : { State { { true, false, true }, true, "101", "1" },
                                State { { false, true, false }, false, "010", "0" } }) {
        RunCases(
            {
                { "the table's state flags", bits(flags), state.flags, 0 },
                { "the segment flag", bits({ "Data segment flagged" }), state.segmentAnswer, 0 },
                { "the process's long", { "vR:=String(Process long value)" }, "77", 0 },
                { "an entry of the process's list",
                  { "GET PROCESS LIST ENTRY(2;vA;vB;vC)", "vR:=String(vA)+\",\"+String(vB)+\",\"+String(vC)" },
                  "6,7,8", 0 },
                { "an entry past the list's end",
                  { "vA:=-1", "GET PROCESS LIST ENTRY(3;vA;vB;vC)", "GET PROCESS LIST ENTRY(0;vA;vB;vC)",
                    "vR:=String(vA)" },
                  "-1", 0 },
                { "no event handler", { "vR:=\"<\"+Event handler method+\">\"" }, "<>", 0 },
                { "the default table's flag", bits({ "Second table flag" }), state.flags.substr(1, 1), 0 },
            },
            [&] {
                // Stored straight into the table's state after the start and before the first
                // case, since the run builds this state anew.
                for (int i = 0; i < 3; ++i)
                    TableState(1).stateFlags[i] = state.table[i];
                // The flag asked for is that of the first segment, which the open data file must
                // have.
                TheDataFile().segments.front().flag = state.segment ? 1 : 0;
                CurrentLanguageProcess().processLong = 77;
                // The command counts entries from 1: entry 2 is 6, 7, 8. Entries 3 and 0 lie
                // outside the two and leave the receiving variables alone, so vA keeps its -1.
                CurrentLanguageProcess().processList = { { 3, 4, 5 }, { 6, 7, 8 } };
            });
    }
}

// Current object pointer gives what the running form object's method set: its
// variable, or its field, each written through; nil with neither.
TEST_F(DataCommandsMethodTest, TheCurrentObjectPointerDesignatesTheObjectsVariableOrField)
{
    // Hides the outer Case inside this test, because a pointer target is needed with each one.
    // RunCases still gets the outer type, built from the fields in the loop below.
    struct Case {
        const char* what;
        PointerTarget target;
        std::vector<std::string> lines;
        std::string result;
    };
    PointerTarget variable;
    // Together with the name this designates the vX that the lines of the case assign and read
    // directly.
    variable.scope = 1;
    variable.name = "vX";
    PointerTarget field;
    // Says that the target is a field, so that the table and field numbers count and not a name.
    field.variable = false;
    field.table = 1;
    field.field = 1;
    const std::vector<Case> cases = {
        { "a variable", variable, { "vX:=1", "vP:=Current object pointer", "vP->:=5", "vR:=String(vX)" }, "5" },
        { "a field",
          field,
          { "CREATE RECORD([T])", "vP:=Current object pointer", "vP->:=7", "vR:=String([T]F)" },
          "7" },
        { "none", PointerTarget {}, { "vR:=String(Num(Is nil pointer(Current object pointer)))" }, "1" },
    };
    // Each case gets a run of its own, because the object pointer is set up in the preparation,
    // before any method runs.
    for (const Case& c : cases)
        RunCases({ { c.what, c.lines, c.result, 0 } }, [&] {
            // A nil target isn't encoded: the process keeps the object pointer it started with,
            // which must read as nil.
            if (!IsNilPointer(c.target))
                EncodePointerBlock(c.target, CurrentLanguageProcess().objectPointer);
        });
}

// The sequence number of a table whose entry carries the no-increment flag is only
// read while the process's list is empty: the counter stays where it was.
TEST_F(DataCommandsMethodTest, ANoIncrementTableOnlyReadsItsSequenceNumber)
{
    struct Case {
        const char* what;
        bool noIncrement;
        bool listInUse;
        int32_t counter;
    };
    // Both calls answer 1 in all three cases, so the text alone can't tell taking from reading.
    // The table's counter does: 1 after a number was taken, 0 after it was only read. Asking twice
    // for the same new record takes one number, not two.
    for (const Case& c : { Case { "taken", false, false, 1 }, Case { "read", true, false, 0 },
                           Case { "taken while the list is in use", true, true, 1 } }) {
        // The value -1 can't be a right answer, so the check also fails if the last step of the
        // run was never reached.
        int32_t counter = -1;
        RunCases({ { c.what,
                     { "CREATE RECORD([T])",
                       "vR:=String(Sequence number([T]))+\",\"+String(Sequence number([T]))" },
                     "1,1", 0 } },
                 [&] {
                     // Set before the method runs, as CREATE RECORD and the first question for the
                     // number already depend on it.
                     TableState(1).noIncrement = c.noIncrement;
                     if (c.listInUse)
                         CurrentLanguageProcess().processList = { { 1, 1, 1 } };
                 },
                 { { "F", kFieldLongValue, 0, 0 }, { "N", kFieldAlpha, 20, 0 } },
                 [&] { counter = DataTableOf(1)->sequence; });
        // Compared after the run with the value fetched while the table was still open.
        EXPECT_EQ(counter, c.counter) << c.what;
    }
}

} // namespace
