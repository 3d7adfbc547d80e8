// The commands that walk a table's current selection and move its current record, run
// as the user writes them: method text tokenised in the running program against its
// structure and word lists, run by its interpreter over a real data file. The last
// test stores such a method as the structure's "On Startup" method; the next run of
// the program runs it and the run after that reads the records back.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/app/ProgramRun.h"
#include "tests/language/commands/ProjectMethodRecord.h"
#include "tests/language/commands/TypedMethods.h"

#include "engine/database/CurrentSelections.h"
#include "engine/database/NamedSets.h"
#include "engine/records/RecordDelete.h"
#include "engine/records/RecordLocks.h"
#include "engine/records/Transactions.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "framework/text/IndexedStrings.h"
#include "host/DialogProvider.h"
#include "language/services/PrintServices.h"
#include "language/code/Tokeniser.h"
#include "language/commands/RecordCommands.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/RecordStack.h"
#include "language/runtime/TokenisedCode.h"
#include "language/services/DispatcherServices.h"
#include "plugins/gateway/PluginApi.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using namespace typedmethods;

// The layers a run needs on top of the database, each a start and a stop function: the engine core
// first, then the language runtime.
const std::vector<UpperLayer> kLanguageLayers = { { StartEngineCore, StopEngineCore },
                                                  { StartLanguageRuntime, ReleaseLanguageGlobals } };

int32_t FieldF(int16_t table)
{
    // The answer is also 0 without a loaded record or when the field does not hold four bytes, so
    // callers check the current record number as well before they rely on it.
    int32_t f = 0;
    std::vector<uint8_t> value;
    if (TableState(table).image != nullptr) {
        GetRecordFieldBytes(TableState(table).image, 1, value);
        if (value.size() == 4)
            std::memcpy(&f, value.data(), 4);
    }
    return f;
}

// Acts as the cache manager's process while `run` runs (the scheduler's current entry).
void AsOtherProcess(const std::function<void()>& run)
{
    // The number is put back after `run` returns. A failed ASSERT inside `run` returns from it
    // normally, so the switch back still happens.
    const int16_t me = Sched().current;
    Sched().current = gCacheManagerProcessNumber;
    run();
    Sched().current = me;
}

// In a new data file these become records 0, 1 and 2 with F 10, 20 and 30, so record n holds 10 *
// (n + 1). The tests below work out their expected values from that.
const std::vector<std::string> kThreeRecords = {
    "CREATE RECORD([T])", "[T]F := 10", "SAVE RECORD([T])", "CREATE RECORD([T])", "[T]F := 20",
    "SAVE RECORD([T])",   "CREATE RECORD([T])", "[T]F := 30", "SAVE RECORD([T])",
};

// One method and the state it must leave. Selection positions count from 0, while GOTO SELECTED
// RECORD counts from 1: its 2 leads to position 1.
struct WalkCase {
    const char* what;
    std::vector<std::string> lines;
    bool fails;
    int32_t count;    // selection size afterwards
    int32_t position; // selection position afterwards
    int32_t current;  // current record number afterwards
    int32_t f = -1;   // its field F; -1: that of the record of the run's start
};

class CurrentRecordCommandsTest : public DatabaseRunFixture {};

TEST_F(CurrentRecordCommandsTest, TypedCommandsWalkAndChangeTheSelection)
{
    // With three records, LAST RECORD stands at position 2; NEXT RECORD goes to 3, where no record
    // is current, and a further one stays there. The cases share one data file, so their order
    // matters. The last two add records: the new one becomes number 3 with F 0, and the duplicate
    // of record 0 becomes number 4 with F 10. A case that expects three records has to come before
    // them.
    const std::vector<WalkCase> cases = {
        { "all records", { "ALL RECORDS([T])" }, false, 3, 0, -1 },
        { "first record", { "ALL RECORDS([T])", "FIRST RECORD([T])" }, false, 3, 0, 0 },
        { "last record", { "ALL RECORDS([T])", "LAST RECORD([T])" }, false, 3, 2, 2 },
        { "next past the end", { "ALL RECORDS([T])", "LAST RECORD([T])", "NEXT RECORD([T])" }, false, 3, 3, -1 },
        { "next stays past the end",
          { "ALL RECORDS([T])", "LAST RECORD([T])", "NEXT RECORD([T])", "NEXT RECORD([T])" }, false, 3, 3, -1 },
        { "previous before the first", { "ALL RECORDS([T])", "FIRST RECORD([T])", "PREVIOUS RECORD([T])" }, false, 3,
          kBeforeFirstPosition, -1 },
        { "next from before the first reaches the first",
          { "ALL RECORDS([T])", "FIRST RECORD([T])", "PREVIOUS RECORD([T])", "NEXT RECORD([T])" }, false, 3, 0, 0 },
        { "previous inside", { "ALL RECORDS([T])", "LAST RECORD([T])", "PREVIOUS RECORD([T])" }, false, 3, 1, 1 },
        { "the default table", { "ALL RECORDS", "LAST RECORD" }, false, 3, 2, 2 },
        { "goto selected record", { "ALL RECORDS([T])", "GOTO SELECTED RECORD([T];2)" }, false, 3, 1, 1 },
        { "goto selected record past the size keeps the position",
          { "ALL RECORDS([T])", "GOTO SELECTED RECORD([T];3)", "GOTO SELECTED RECORD([T];9)" }, false, 3, 2, 2 },
        { "goto selected record 0", { "ALL RECORDS([T])", "GOTO SELECTED RECORD([T];2)", "GOTO SELECTED RECORD([T];0)" },
          false, 3, -1, -1 },
        { "load record", { "ALL RECORDS([T])", "GOTO SELECTED RECORD([T];3)", "UNLOAD RECORD([T])", "LOAD RECORD([T])" },
          false, 3, 2, 2 },
        { "unload record", { "ALL RECORDS([T])", "FIRST RECORD([T])", "UNLOAD RECORD([T])" }, false, 3, 0, -1 },
        { "goto record selects it", { "ALL RECORDS([T])", "GOTO RECORD([T];2)" }, false, 1, 0, 2 },
        { "goto record out of range", { "ALL RECORDS([T])", "FIRST RECORD([T])", "GOTO RECORD([T];3)" }, true, 3, 0, -1 },
        { "goto record negative", { "ALL RECORDS([T])", "GOTO RECORD([T];-1)" }, true, 3, 0, -1 },
        { "reduce selection", { "ALL RECORDS([T])", "REDUCE SELECTION([T];2)" }, false, 2, 0, 0 },
        { "reduce beyond the size", { "ALL RECORDS([T])", "REDUCE SELECTION([T];5)" }, false, 3, 0, 0 },
        { "reduce to none", { "ALL RECORDS([T])", "REDUCE SELECTION([T];0)" }, false, 0, 0, -1 },
        { "next on an empty selection", { "REDUCE SELECTION([T];0)", "NEXT RECORD([T])" }, false, 0, 0, -1 },
        { "first on an empty selection", { "REDUCE SELECTION([T];0)", "FIRST RECORD([T])" }, false, 0, 0, -1 },
        { "one record select", { "ALL RECORDS([T])", "LAST RECORD([T])", "ONE RECORD SELECT([T])" }, false, 1, 0, 2 },
        { "one record select without a record", { "ALL RECORDS([T])", "ONE RECORD SELECT([T])" }, false, 0, 0, -1 },
        { "one record select of a new record", { "ALL RECORDS([T])", "CREATE RECORD([T])", "ONE RECORD SELECT([T])" },
          false, 0, 0, -3 },
        { "push without a record", { "ALL RECORDS([T])", "PUSH RECORD([T])" }, true, 3, 0, -1 },
        { "pop on an empty stack", { "ALL RECORDS([T])", "FIRST RECORD([T])", "POP RECORD([T])" }, false, 3, 0, 0 },
        { "push, walk, pop", { "ALL RECORDS([T])", "FIRST RECORD([T])", "PUSH RECORD([T])", "LAST RECORD([T])",
                               "POP RECORD([T])" }, false, 3, 2, 0 },
        { "the pushed record is a copy", { "ALL RECORDS([T])", "FIRST RECORD([T])", "PUSH RECORD([T])",
                                           "[T]F := 99", "POP RECORD([T])" }, false, 3, 0, 0 },
        { "relate one of the table keeps the record", { "ALL RECORDS([T])", "LAST RECORD([T])", "RELATE ONE([T])" },
          false, 3, 2, 2 },
        { "relate many of the default table", { "ALL RECORDS([T])", "FIRST RECORD([T])", "RELATE MANY" }, false, 3, 0, 0 },
        { "a new record saved becomes the selection", { "ALL RECORDS([T])", "CREATE RECORD([T])", "SAVE RECORD([T])" },
          false, 1, 0, 3, 0 },
        { "a duplicated record saved is a new record with the same values",
          { "ALL RECORDS([T])", "FIRST RECORD([T])", "DUPLICATE RECORD([T])", "SAVE RECORD([T])" }, false, 1, 0, 4, 10 },
    };
    MakeStructure();
    std::vector<std::string> told;
    Run(
        [&] {
            ASSERT_EQ(0, RunTypedLines(kThreeRecords));
            for (const WalkCase& c : cases) {
                // A record left current by the case before would otherwise change the outcome of
                // cases that start without one, such as the push that must fail.
                UnloadRecord(1);
                const int16_t stop = RunTypedLines(c.lines);
                TableSelection* sel = SelectionOf(1);
                ASSERT_NE(sel, nullptr);
                EXPECT_EQ(stop != 0, c.fails) << c.what << ": stop " << stop;
                EXPECT_EQ(sel->count, c.count) << c.what;
                EXPECT_EQ(sel->position, c.position) << c.what;
                EXPECT_EQ(TableState(1).currentRecord, c.current) << c.what;
                // Negative numbers mean no record, or a new one not saved yet, so F is compared
                // from 0 up. Without a value in the case, record 2 must hold 10 * (2 + 1) = 30;
                // this also shows that the copy popped in the push case still holds 10 and not 99.
                if (c.current >= 0) {
                    EXPECT_EQ(FieldF(1), c.f >= 0 ? c.f : 10 * (c.current + 1)) << c.what;
                }
                // Pushes and pops must balance, and a push that fails must leave nothing on the
                // stack for the next case.
                EXPECT_EQ(PushedRecordCount(1), 0) << c.what;
            }
            UnloadRecord(1);
            RequestCacheFlush(false);
        },
        kLanguageLayers);
    EXPECT_TRUE(gOpenSeen);
}

// Holds no error code: these cases ask that the method stops, not with which number.
struct ErrorCase {
    const char* what;
    std::vector<std::string> lines;
};

TEST_F(CurrentRecordCommandsTest, CommandsThatCannotRunStopTheMethod)
{
    // A table the structure lacks, and record entry while no entry form can run: the
    // method learns the command failed, never that it worked.
    const std::vector<ErrorCase> cases = {
        { "goto record of a missing record", { "GOTO RECORD([T];100)" } },
        { "add record without record entry", { "ADD RECORD([T])" } },
        { "modify record without record entry", { "ALL RECORDS([T])", "FIRST RECORD([T])", "MODIFY RECORD([T])" } },
        { "relate one through a field without relation", { "ALL RECORDS([T])", "FIRST RECORD([T])", "RELATE ONE([T]F)" } },
        { "save related one through a field without relation", { "ALL RECORDS([T])", "SAVE RELATED ONE([T]F)" } },
    };
    MakeStructure();
    Run(
        [&] {
            // Gives records 0 to 2, so that number 100 names no record, and the cases that load a
            // first record have one to load.
            ASSERT_EQ(0, RunTypedLines(kThreeRecords));
            for (const ErrorCase& c : cases) {
                UnloadRecord(1);
                EXPECT_NE(0, RunTypedLines(c.lines)) << c.what;
            }
            UnloadRecord(1);
            RequestCacheFlush(false);
        },
        kLanguageLayers);
}

TEST_F(CurrentRecordCommandsTest, ReadOnlyStateOfOneTableOrOfEveryTable)
{
    MakeStructure();
    Run(
        [&] {
            EXPECT_EQ(0, RunTypedLines({ "READ ONLY([T])" }));
            EXPECT_EQ(TableState(1).tableReadOnly, 1);
            EXPECT_EQ(0, RunTypedLines({ "READ WRITE([T])" }));
            EXPECT_EQ(TableState(1).tableReadOnly, 0);
            // The star names no table. The state of table 1 changes all the same, which shows that
            // the command reached it without being given it.
            EXPECT_EQ(0, RunTypedLines({ "READ ONLY(*)" }));
            EXPECT_EQ(TableState(1).tableReadOnly, 1);
            EXPECT_EQ(0, RunTypedLines({ "READ WRITE(*)" }));
            EXPECT_EQ(TableState(1).tableReadOnly, 0);
        },
        kLanguageLayers);
}

TEST_F(CurrentRecordCommandsTest, InsideATransactionGotoRecordReachesTheRecordsItMade)
{
    // `stop` is compared exactly here, since a number that is out of range and a number whose
    // record was deleted give different answers.
    struct Case {
        const char* what;
        std::string line;
        int16_t stop; // the data error of a number out of range
        int32_t current;
        int32_t f;
    };
    // The transaction made one record (temporary number 18,000,000, F 40) and gave a
    // second number to a record it did not save.
    const std::vector<Case> inside = {
        { "the record the transaction made", "GOTO RECORD([T];18000000)", 0, 18000000, 40 },
        { "a record of the data file", "GOTO RECORD([T];1)", 0, 1, 20 },
        { "a number the transaction never gave", "GOTO RECORD([T];18000002)", -10503, -1, 0 },
        { "past the data file's records", "GOTO RECORD([T];3)", -10503, -1, 0 },
    };
    MakeStructure();
    Run(
        [&] {
            ASSERT_EQ(0, RunTypedLines(kThreeRecords));
            // The language's transaction commands come with another part of the program.
            StartTransaction(false);
            // The two records saved here get the numbers 18000000 and 18000001. The second is then
            // loaded by its number and deleted, which leaves a number that was given but has no
            // record behind it, while 18000002 was not given at all.
            ASSERT_EQ(0, RunTypedLines({ "CREATE RECORD([T])", "[T]F := 40", "SAVE RECORD([T])",
                                    "CREATE RECORD([T])", "[T]F := 50", "SAVE RECORD([T])",
                                    "GOTO RECORD([T];18000001)", "DELETE RECORD([T])" }));
            for (const Case& c : inside) {
                // Each case starts without a current record, so the -1 expected after a failed
                // GOTO RECORD, or the number after a good one, comes from the line itself.
                UnloadRecord(1);
                EXPECT_EQ(RunTypedLines({ c.line }), c.stop) << c.what;
                EXPECT_EQ(TableState(1).currentRecord, c.current) << c.what;
                // F and the selection are compared only where a record was reached; a successful
                // GOTO RECORD makes that record the whole selection.
                if (c.current >= 0) {
                    EXPECT_EQ(FieldF(1), c.f) << c.what;
                    EXPECT_EQ(SelectionOf(1)->count, 1) << c.what;
                }
            }
            UnloadRecord(1);
            // The method does not stop, unlike with 18000002: the number is within the range given
            // out, so the answer is simply no current record.
            EXPECT_EQ(0, RunTypedLines({ "GOTO RECORD([T];18000001)" })) << "given, then deleted: no record";
            EXPECT_EQ(TableState(1).currentRecord, -1);
            CancelTransaction();
            // Once the transaction is cancelled its numbers are no longer given, so the number
            // that worked above is now out of range and stops the method with -10503.
            EXPECT_EQ(-10503, RunTypedLines({ "GOTO RECORD([T];18000000)" })) << "the transaction is gone";
            EXPECT_EQ(TableState(1).currentRecord, -1);
            UnloadRecord(1);
            RequestCacheFlush(false);
        },
        kLanguageLayers);
}

TEST_F(CurrentRecordCommandsTest, DeleteRecordAndDeleteSelectionRemoveRecordsFromTheDataFile)
{
    MakeStructure();
    // Set to -1, which no count can be, so that a run that ends early fails the checks after it.
    int32_t afterDelete = -1, afterSelection = -1, selectionAfter = -1;
    Run(
        [&] {
            ASSERT_EQ(0, RunTypedLines(kThreeRecords));
            // Without a loaded record: the record at the position goes, and the selection.
            EXPECT_EQ(0, RunTypedLines({ "ALL RECORDS([T])", "GOTO SELECTED RECORD([T];2)", "UNLOAD RECORD([T])",
                                    "DELETE RECORD([T])" }));
            afterDelete = CountTableRecords(1);
            EXPECT_EQ(SelectionOf(1)->count, 0);
            EXPECT_EQ(TableState(1).currentRecord, -1);
            // Record numbers keep their place: the last one is still reached by its
            // number, the deleted one is no record.
            EXPECT_EQ(0, RunTypedLines({ "GOTO RECORD([T];2)" }));
            EXPECT_EQ(TableState(1).currentRecord, 2);
            // Record 2 still holds 30, so the later records did not move down into the gap.
            EXPECT_EQ(FieldF(1), 30);
            // Number 1 is within the range of the file, so the command does not stop the method,
            // but it leaves no current record and an empty selection.
            EXPECT_EQ(0, RunTypedLines({ "GOTO RECORD([T];1)" }));
            EXPECT_EQ(TableState(1).currentRecord, -1);
            EXPECT_EQ(SelectionOf(1)->count, 0);
            // A record another process holds stays, in "LockedSet"; the rest go.
            ASSERT_EQ(0, RunTypedLines(kThreeRecords));
            // Two records were left and three were added, which makes five. With record 3 held,
            // DELETE SELECTION removes four, keeps one and puts that one in the set.
            AsOtherProcess([] { ASSERT_TRUE(LockRecord(1, 3)); });
            EXPECT_EQ(0, RunTypedLines({ "ALL RECORDS([T])", "DELETE SELECTION([T])" }));
            EXPECT_EQ(CountTableRecords(1), 1);
            EXPECT_TRUE(IsInSet(kLockedSet, 3));
            EXPECT_EQ(CountRecordsInNamedSet(kLockedSet), 1);
            EXPECT_EQ(SelectionOf(1)->count, 0);
            EXPECT_EQ(TableState(1).currentRecord, -1);
            // The arguments are the record and then the table, the reverse of LockRecord's order.
            // Swapped, record 3 would stay locked and the next deletion would leave it behind.
            AsOtherProcess([] { UnlockRecord(3, 1); });
            EXPECT_EQ(0, RunTypedLines({ "ALL RECORDS([T])", "DELETE SELECTION([T])" }));
            afterSelection = CountTableRecords(1);
            selectionAfter = SelectionOf(1)->count;
            // The set is filled anew by each deletion: record 3 from the first one must not remain
            // in it once nothing is locked.
            EXPECT_EQ(CountRecordsInNamedSet(kLockedSet), 0);
            RequestCacheFlush(false);
        },
        kLanguageLayers);
    EXPECT_EQ(afterDelete, 2);
    EXPECT_EQ(afterSelection, 0);
    EXPECT_EQ(selectionAfter, 0);
    // Another process opens the data file and counts again, so the result comes from what was
    // written and not from this process's memory.
    testsupport::ChildOutcome out = RunInNewProcess([] { testsupport::ChildReport("count", CountTableRecords(1)); });
    EXPECT_EQ(out.Int("count"), 0);
}

// What the scripted entry and list forms were asked.
struct FormCall {
    // The defaults describe a form that was not asked: table 0, mode -1, current record -9 and no
    // calls. An entry form has no mode and a list form records no current record, so those stay at
    // -1 and -9 even when the form runs.
    int16_t table = 0;
    bool flag = false; // new record (entry), modifiable (list)
    int16_t mode = -1;
    bool option = false;
    bool enterable = false;
    int32_t current = -9; // the current record when the form ran
    int calls = 0;
};
// Global because the service functions below capture nothing. It is reset before each command, so
// `calls` counts the forms of that command alone.
FormCall gForm;
// What the forms answer: true for an accepted entry, false for a cancelled one.
bool gAccept = true;

// `before` runs after the records are set up and right before the line. It does nothing by
// default, so it can be called without a check. An empty `dialog` means that no dialog may appear.
struct FormCase {
    const char* what;
    std::string line;
    bool fails;
    FormCall expected;
    int16_t ok;
    std::function<void()> before = [] {};
    std::string dialog = "";  // the dialog the user was shown instead of the entry
    std::string message = ""; // its message
    std::string process = ""; // the process it names
};

TEST_F(CurrentRecordCommandsTest, EntryAndListCommandsHandTheirRecordsToTheForms)
{
    // Equals a FormCall with its defaults, which is what gForm holds after its reset: the
    // expectation that the command ran no form.
    const FormCall none { 0, false, -1, false, false, -9, 0 };
    // Each command starts at position 1 with nothing loaded and OK at 1. MODIFY RECORD must
    // therefore load record 1 itself before the form runs, while ADD RECORD shows the form the new
    // record, -3. Commands that refuse the entry expect OK 0, those that skip it without complaint
    // leave the 1.
    const std::vector<FormCase> cases = {
        { "add record", "ADD RECORD([T])", false, { 1, true, -1, false, false, -3, 1 }, 1 },
        { "add record with the star", "ADD RECORD([T];*)", false, { 1, true, -1, false, false, -3, 1 }, 1 },
        { "add record with the star alone", "ADD RECORD(*)", false, { 1, true, -1, false, false, -3, 1 }, 1 },
        { "add record while entry is blocked", "ADD RECORD([T])", false, none, 0,
          [] { CurrentTaskUser()->entryBlocked[1] = 1; } },
        { "add record while the process prints", "ADD RECORD([T])", false, none, 1,
          [] { ThePrintServices().ProcessPrinting = [] { return true; }; } },
        { "modify record", "MODIFY RECORD([T])", false, { 1, false, -1, false, false, 1, 1 }, 1 },
        { "modify record of a read-only table", "MODIFY RECORD([T])", false, none, 0,
          [] { TableState(1).tableReadOnly = 1; }, "attention",
          "This table is read-only here: its records cannot be modified." },
        { "modify record another process holds", "MODIFY RECORD([T])", false, none, 0,
          [] { AsOtherProcess([] { ASSERT_TRUE(LockRecord(1, 1)); }); }, "messdejaoccupe2",
          "This record is being changed in another process. It cannot be changed here now.",
          "Cache Manager" },
        { "modify record deleted since it was selected", "MODIFY RECORD([T])", false, none, 0,
          [] {
              // Deleted by a direct call, so the selection still lists the record and the command
              // finds out only when it tries to load it.
              ASSERT_TRUE(DeleteRecord(1, 1, false, true));
              UnloadRecord(1);
          },
          "attention", "The record was deleted by another user." },
        { "display selection", "DISPLAY SELECTION([T])", false, { 1, false, 2, false, false, -9, 1 }, 1 },
        { "modify selection with a mode", "MODIFY SELECTION([T];1)", false, { 1, true, 1, false, false, -9, 1 }, 1 },
        { "display selection with all parameters", "DISPLAY SELECTION([T];0;True;*)", false,
          { 1, false, 0, true, true, -9, 1 }, 1 },
        { "a mode out of range", "DISPLAY SELECTION([T];3)", true, none, 0 },
        { "display record without a loaded record", "DISPLAY RECORD([T])", false, none, 1 },
        { "display record before the forms draw", "DISPLAY RECORD([T])", true, none, 0,
          [] { ASSERT_EQ(0, RunTypedLines({ "LOAD RECORD([T])" })); } },
        { "display record in a web connection", "DISPLAY RECORD([T])", false, none, 1,
          [] {
              ASSERT_EQ(0, RunTypedLines({ "LOAD RECORD([T])" }));
              // The same loaded record makes DISPLAY RECORD fail in the case above; with this
              // answer the command returns without stopping the method.
              gDispatcherServices.RecordEntryAsPage = [] { return true; };
          } },
    };
    MakeStructure();
    Run(
        [&] {
            // Notes the current record at the moment the form runs, which shows that the command
            // loaded or created the record beforehand. The old count is read before gForm is
            // replaced, so `calls` goes up by one.
            gDispatcherServices.RunRecordEntry = [](int16_t table, bool newRecord) {
                gForm = { table, newRecord, -1, false, false, TableState(table).currentRecord, gForm.calls + 1 };
                return gAccept;
            };
            gDispatcherServices.RunListForm = [](int16_t table, bool modifiable, int16_t mode, bool option,
                                                 bool enterable) {
                gForm = { table, modifiable, mode, option, enterable, -9, gForm.calls + 1 };
                return gAccept;
            };
            for (const FormCase& c : cases) {
                SCOPED_TRACE(c.what);
                // The cases delete, lock and load records, so the table is emptied and filled
                // again for each of them; the expectations need record 1 at position 1.
                ASSERT_EQ(0, RunTypedLines({ "ALL RECORDS([T])", "DELETE SELECTION([T])" }));
                ASSERT_EQ(0, RunTypedLines(kThreeRecords));
                gForm = {};
                UnloadRecord(1);
                ASSERT_EQ(0, RunTypedLines({ "ALL RECORDS([T])", "GOTO SELECTED RECORD([T];2)", "UNLOAD RECORD([T])" }));
                // Reset after the setup and before `before`, so the dialogs counted below belong
                // to the case.
                DialogScript().Reset();
                c.before();
                // Set to 1 so that an expected 0 must come from the command itself.
                CurrentLanguageProcess().okCode = 1;
                const int16_t stop = RunTypedLines({ c.line });
                // What `before` may have changed is put back here and in the next lines, whether
                // or not this case changed it. It comes ahead of the checks, and the setup of the
                // next case needs it: a lock left on record 1 would keep it from being deleted.
                CurrentTaskUser()->entryBlocked[1] = 0;
                ThePrintServices().ProcessPrinting = PrintServices {}.ProcessPrinting;
                TableState(1).tableReadOnly = 0;
                gDispatcherServices.RecordEntryAsPage = nullptr;
                AsOtherProcess([] { UnlockRecord(1, 1); });
                EXPECT_EQ(stop != 0, c.fails) << "stop " << stop;
                EXPECT_EQ(gForm.calls, c.expected.calls);
                EXPECT_EQ(gForm.table, c.expected.table);
                EXPECT_EQ(gForm.flag, c.expected.flag);
                EXPECT_EQ(gForm.mode, c.expected.mode);
                EXPECT_EQ(gForm.option, c.expected.option);
                EXPECT_EQ(gForm.enterable, c.expected.enterable);
                EXPECT_EQ(gForm.current, c.expected.current);
                EXPECT_EQ(CurrentLanguageProcess().okCode, c.ok);
                // For a command that stops the method the dialog is not compared, since these
                // cases say nothing about one.
                if (!c.fails) {
                    EXPECT_EQ(DialogScript().DialogsRun() > 0 ? DialogScript().LastFormName() : "", c.dialog);
                }
                // The dialog is recognised by its form name and its text by the variable mess0;
                // mess3 carries the name of the process that holds the record.
                if (!c.dialog.empty()) {
                    DialogVariables shown = DialogScript().LastFormVariables();
                    EXPECT_EQ(shown["mess0"], c.message);
                    EXPECT_FALSE(c.message.empty()) << "the message is in the program's resources";
                    if (!c.process.empty()) {
                        EXPECT_EQ(shown["mess3"], c.process);
                    }
                }
            }
            // A cancelled entry answers OK 0; modify past the selection runs no entry.
            gAccept = false;
            // The form did run, so `calls` is 1; the OK of 0 comes from its false answer.
            gForm = {};
            EXPECT_EQ(0, RunTypedLines({ "ADD RECORD([T])" }));
            EXPECT_EQ(CurrentLanguageProcess().okCode, 0);
            EXPECT_EQ(gForm.calls, 1);
            gForm = {};
            // NEXT RECORD after the last record leaves position 3 of three, where no record can be
            // loaded. The command then sets OK to 0 without running the form or stopping the
            // method.
            EXPECT_EQ(0, RunTypedLines({ "ALL RECORDS([T])", "LAST RECORD([T])", "NEXT RECORD([T])", "MODIFY RECORD([T])" }));
            EXPECT_EQ(CurrentLanguageProcess().okCode, 0);
            EXPECT_EQ(gForm.calls, 0);
            // A process told to stop enters nothing.
            gAccept = true;
            gForm = {};
            // The stop codes of the next three methods are not compared; what counts is that no
            // form runs while the request stands. It is withdrawn before further methods run.
            CurrentLanguageProcess().abortRequested = true;
            RunTypedLines({ "ALL RECORDS([T])", "FIRST RECORD([T])", "MODIFY RECORD([T])" });
            RunTypedLines({ "ADD RECORD([T])" });
            RunTypedLines({ "DISPLAY SELECTION([T])" });
            CurrentLanguageProcess().abortRequested = false;
            EXPECT_EQ(gForm.calls, 0);
            // The services point at functions that write this test's globals, so they are removed.
            // A missing list form must also make the command fail instead of passing as done.
            gDispatcherServices.RunRecordEntry = nullptr;
            gDispatcherServices.RunListForm = nullptr;
            EXPECT_NE(0, RunTypedLines({ "DISPLAY SELECTION([T])" })) << "no list form: not available";
            UnloadRecord(1);
            DialogScript().Reset();
        },
        kLanguageLayers);
}

// A method run by the entry form may show another menu bar: modify record puts back the
// bar it ran under, and shows it again; add record leaves the bar the entry chose.
TEST_F(CurrentRecordCommandsTest, ModifyRecordPutsBackTheMenuBarItRanUnder)
{
    MakeStructure();
    Run(
        [&] {
            ASSERT_EQ(0, RunTypedLines(kThreeRecords));
            // Static, so that the functions below can count in it without capturing anything.
            static int sShown;
            // Plays an entry whose method shows another menu bar: it leaves 7 where the command
            // found 3, and accepts.
            gDispatcherServices.RunRecordEntry = [](int16_t, bool) {
                CurrentTaskUser()->menus.processBar = 7;
                return true;
            };
            gDispatcherServices.ShowProcessMenuBar = [] { ++sShown; };
            // After MODIFY RECORD the bar must be 3 again and shown once; after ADD RECORD it
            // stays 7 and is not shown.
            const struct {
                const char* line;
                int16_t bar;
                int shown;
            } cases[] = { { "MODIFY RECORD([T])", 3, 1 }, { "ADD RECORD([T])", 7, 0 } };
            for (const auto& c : cases) {
                SCOPED_TRACE(c.line);
                sShown = 0;
                // Set again for each case, because ADD RECORD is expected to leave 7 behind.
                CurrentTaskUser()->menus.processBar = 3;
                ASSERT_EQ(0, RunTypedLines({ "ALL RECORDS([T])", "FIRST RECORD([T])", c.line }));
                EXPECT_EQ(CurrentTaskUser()->menus.processBar, c.bar);
                EXPECT_EQ(sShown, c.shown);
                EXPECT_EQ(CurrentLanguageProcess().okCode, 1);
            }
            CurrentTaskUser()->menus.processBar = 0;
            gDispatcherServices.RunRecordEntry = nullptr;
            gDispatcherServices.ShowProcessMenuBar = nullptr;
            UnloadRecord(1);
        },
        kLanguageLayers);
}

TEST_F(CurrentRecordCommandsTest, EntryAndListCommandsNeedDialogsAndStack)
{
    struct Case {
        const char* what;
        std::string line;
        bool noDialogs; // else: the stack is short
        int16_t stop;   // 79, or language error 43's code
    };
    // Without dialogs the four commands stop with 79. With a short stack the two list commands
    // stop with -9996.
    const std::vector<Case> cases = {
        { "add record without dialogs", "ADD RECORD([T])", true, 79 },
        { "modify record without dialogs", "MODIFY RECORD([T])", true, 79 },
        { "display selection without dialogs", "DISPLAY SELECTION([T])", true, 79 },
        { "modify selection without dialogs", "MODIFY SELECTION([T])", true, 79 },
        { "display selection on a short stack", "DISPLAY SELECTION([T])", false, -9996 },
        { "modify selection on a short stack", "MODIFY SELECTION([T];1)", false, -9996 },
    };
    MakeStructure();
    Run(
        [&] {
            ASSERT_EQ(0, RunTypedLines(kThreeRecords));
            static int sForms;
            // Counts the call and accepts, as the count is above 0 after the increase. A form that
            // ran by mistake would thus show in sForms.
            gDispatcherServices.RunRecordEntry = [](int16_t, bool) { return ++sForms > 0; };
            gDispatcherServices.RunListForm = [](int16_t, bool, int16_t, bool, bool) { return ++sForms > 0; };
            ProcessEntry* entry = ProcessEntryOf(CurrentProcessNumber());
            ASSERT_NE(entry, nullptr);
            for (const Case& c : cases) {
                SCOPED_TRACE(c.what);
                sForms = 0;
                // Run while dialogs and stack are still as usual, so that only the tested line
                // meets the restriction.
                ASSERT_EQ(0, RunTypedLines({ "ALL RECORDS([T])", "FIRST RECORD([T])" }));
                // The limit is kept because the short-stack cases replace it with an address 6000
                // bytes below this frame. The stack grows downwards, so that distance is what
                // seems to be left.
                const uintptr_t limit = entry->stackLimit;
                if (c.noDialogs)
                    CurrentLanguageProcess().dialogsAllowed = false;
                else // what is left below this frame reads as less than the list forms need
                    entry->stackLimit = reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) - 6000;
                const int16_t stop = RunTypedLines({ c.line });
                // Both settings are restored before the checks and before the next case, whose
                // setup runs methods of its own.
                entry->stackLimit = limit;
                CurrentLanguageProcess().dialogsAllowed = true;
                EXPECT_EQ(stop, c.stop);
                EXPECT_EQ(sForms, 0) << "no form ran";
            }
            gDispatcherServices.RunRecordEntry = nullptr;
            gDispatcherServices.RunListForm = nullptr;
            UnloadRecord(1);
        },
        kLanguageLayers);
}

// The typed method goes into the structure as its "On Startup" method; the next run
// of the program runs it over the records of the run before, the run after reads them.
TEST_F(CurrentRecordCommandsTest, AStartupMethodWalksTheRecordsOfTheDataFileAndTheNextRunReadsThem)
{
    MakeStructure();
    // The loop adds 1 to three records, 10, 20 and 30, giving 11, 21 and 31; then record 0 is
    // deleted. SAVE RECORD stands before NEXT RECORD because the next command makes another record
    // current.
    const std::vector<std::string> texts = {
        "ALL RECORDS([T])",   "FIRST RECORD([T])",  "For ($i;1;3)",        "[T]F := [T]F+1",
        "SAVE RECORD([T])",   "NEXT RECORD([T])",   "End for",             "GOTO RECORD([T];0)",
        "DELETE RECORD([T])",
        // Headless, nothing else ends the program: it quits the normal way, the data
        // file closed.
        "QUIT 7Q",
    };
    std::vector<std::vector<uint8_t>> tokenised;
    Run(
        [&] {
            ASSERT_EQ(0, RunTypedLines(kThreeRecords));
            // The lines are tokenised while the database is open, since the words, tables and
            // fields in them are looked up there.
            for (const std::string& text : texts) {
                Handle line = TypedLine(text);
                // The bytes are copied out at the handle's full size, because the handle is
                // disposed right after and the method is stored once the run is over.
                tokenised.emplace_back(reinterpret_cast<uint8_t*>(*line),
                                       reinterpret_cast<uint8_t*>(*line) + TbHandleGetSize(line));
                TbHandleDispose(line);
            }
            UnloadRecord(1);
            RequestCacheFlush(false);
        },
        kLanguageLayers);
    // A failed ASSERT in the lambda does not end the test, so a short method is caught here before
    // it is stored.
    ASSERT_EQ(tokenised.size(), texts.size());

    // Written to the structure file between the runs, so that the program started below finds the
    // method when it opens the structure.
    StoreTokenisedMethod((home.path() / "Base.7QR").string(), "On Startup", tokenised);
    {
        // The built program opens the structure given on its command line and runs the
        // method headless.
        const fs::path sandbox = home.path() / "sandbox";
        programrun::MakeSandbox(sandbox);
        const programrun::Result ran = programrun::RunProgram(sandbox, { structure });
        EXPECT_EQ(ran.code, 0) << ran.errors;
        // Checked besides the exit code: a "7q:" message in the error output also counts as a
        // failed run.
        EXPECT_EQ(ran.errors.find("7q:"), std::string::npos) << "the method ran to its end: " << ran.errors;
    }

    // The run after: the method is kept under another name, so that nothing walks the
    // records again before they are read.
    StoreTokenisedMethod((home.path() / "Base.7QR").string(), "Walk", tokenised);
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            testsupport::ChildReport("count", CountTableRecords(1));
            std::string fields;
            // Goes over the numbers 0 to 2 and not up to the count: with record 0 deleted the
            // count is 2, and record 2 would be missed.
            for (int32_t record = 0; record < 3; ++record) {
                VValue* f = GotoRecord(record, 1) && !TableState(1).deleted ? gEngine->GetFieldValue(1, 1, false)
                                                                             : nullptr;
                fields += (f != nullptr ? std::to_string(f->GetLong()) : std::string("-")) + ",";
                // The value is the caller's to delete; for a missing record the pointer is null
                // and delete does nothing.
                delete f;
                UnloadRecord(1);
            }
            testsupport::ChildReport("fields", fields);
        },
        { { StartEngineCore, StopEngineCore },
          { StartLanguageRuntime, ReleaseLanguageGlobals },
          { InstallPluginGateway, ReleasePluginGateway } });
    EXPECT_EQ(out.Int("count"), 2);
    // The dash is the deleted record 0; the others hold 20 + 1 and 30 + 1.
    EXPECT_EQ(out.Text("fields"), "-,21,31,");
}

} // namespace

namespace {

// Transactions as a method starts, cancels and validates them, run by the built program
// over the records of the run before: what a cancelled transaction saved is gone, what
// a validated one saved is in the data file, and a transaction still open when the
// program quits is dropped with its process.
TEST_F(CurrentRecordCommandsTest, AStartupMethodsTransactionsReachTheDataFileOnlyWhenValidated)
{
    MakeStructure();
    // The cancelled part leaves nothing: no record with 99, and record 0 back at 10. The validated
    // part adds record 3 with 77 and turns record 1 from 20 into 25. OK is then stored in record 4
    // and must read 1, the sign of a validation that worked. The record with 55 is saved in a
    // transaction still open at QUIT and must not appear.
    const std::vector<std::string> texts = {
        "START TRANSACTION", "CREATE RECORD([T])", "[T]F := 99", "SAVE RECORD([T])",
        "GOTO RECORD([T];0)", "[T]F := [T]F+1", "SAVE RECORD([T])", "CANCEL TRANSACTION",
        // a second start inside one does nothing: one validation ends both
        "START TRANSACTION", "START TRANSACTION", "CREATE RECORD([T])", "[T]F := 77", "SAVE RECORD([T])",
        "GOTO RECORD([T];1)", "[T]F := [T]F+5", "SAVE RECORD([T])", "VALIDATE TRANSACTION",
        "CREATE RECORD([T])", "[T]F := OK", "SAVE RECORD([T])",
        "START TRANSACTION", "CREATE RECORD([T])", "[T]F := 55", "SAVE RECORD([T])", "QUIT 7Q",
    };
    std::vector<std::vector<uint8_t>> tokenised;
    Run(
        [&] {
            ASSERT_EQ(0, RunTypedLines(kThreeRecords));
            for (const std::string& text : texts) {
                Handle line = TypedLine(text);
                tokenised.emplace_back(reinterpret_cast<uint8_t*>(*line),
                                       reinterpret_cast<uint8_t*>(*line) + TbHandleGetSize(line));
                // Disposed only after its bytes were copied into `tokenised`.
                TbHandleDispose(line);
            }
            UnloadRecord(1);
            RequestCacheFlush(false);
        },
        kLanguageLayers);
    ASSERT_EQ(tokenised.size(), texts.size());

    StoreTokenisedMethod((home.path() / "Base.7QR").string(), "On Startup", tokenised);
    {
        const fs::path sandbox = home.path() / "sandbox";
        programrun::MakeSandbox(sandbox);
        const programrun::Result ran = programrun::RunProgram(sandbox, { structure });
        EXPECT_EQ(ran.code, 0) << ran.errors;
        EXPECT_EQ(ran.errors.find("7q:"), std::string::npos) << "the method ran to its end: " << ran.errors;
    }

    // Replaces the startup method by the same lines under another name, so that opening the
    // database again does not repeat the transactions before the records are read.
    StoreTokenisedMethod((home.path() / "Base.7QR").string(), "Transactions", tokenised);
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            testsupport::ChildReport("count", CountTableRecords(1));
            std::string fields;
            // Here the count can serve as the bound, because no record is deleted and the numbers
            // 0 to 4 have no gap.
            for (int32_t record = 0; record < CountTableRecords(1); ++record) {
                VValue* f = GotoRecord(record, 1) && !TableState(1).deleted ? gEngine->GetFieldValue(1, 1, false)
                                                                             : nullptr;
                fields += (f != nullptr ? std::to_string(f->GetLong()) : std::string("-")) + ",";
                delete f;
                UnloadRecord(1);
            }
            testsupport::ChildReport("fields", fields);
        },
        { { StartEngineCore, StopEngineCore },
          { StartLanguageRuntime, ReleaseLanguageGlobals },
          { InstallPluginGateway, ReleasePluginGateway } });
    // Three records from the first run, the one with 77 and the one that holds OK.
    EXPECT_EQ(out.Int("count"), 5);
    EXPECT_EQ(out.Text("fields"), "10,25,30,77,1,");
}

} // namespace
