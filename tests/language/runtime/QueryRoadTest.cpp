// The query road on a database the program opened: given lines run at once and stay
// with the table as its last query, the editor starts from them, query by form and the
// editor come through the record-entry services; lines through subtables, on related
// tables, and in locked-records mode.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/Scheduler.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/NamedSets.h"
#include "engine/records/RecordLocks.h"
#include "engine/records/Relations.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/QueryExecution.h"
#include "language/runtime/QueryRoad.h"
#include "language/services/QueryServices.h"

#include <cstring>
#include <functional>
#include <vector>

namespace {

using namespace dbrun;

// Builds a length-prefixed name: one count byte, then the characters without a terminating zero,
// so "Lines" becomes 5, L, i, n, e, s. The count is a single byte, so a name must stay within 255
// characters.
std::vector<uint8_t> Name(const char* s)
{
    std::vector<uint8_t> p { uint8_t(std::strlen(s)) };
    p.insert(p.end(), s, s + std::strlen(s));
    return p;
}

// The byte count written comes from the type of v, so callers have to pass exactly the field's
// width; the long fields here get an int32_t. A failed ASSERT leaves only this helper, and the
// calling test runs on.
template <typename T> void Put(Handle image, int16_t field, T v) { ASSERT_TRUE(SetRecordFieldBytes(image, field, &v, sizeof v)); }

// The defaults make a line that is joined by and, with table 0 for a line that names no related
// table. A negative field stands for a subtable field and needs a matching path entry beside the
// line.
QueryLine Line(int16_t field, uint8_t comparison, int32_t value, uint8_t connector = kQueryAnd, int16_t table = 0)
{
    QueryLine line;
    line.field = field;
    line.table = table;
    line.comparison = comparison;
    line.connector = connector;
    SetQueryLineValue(line, MakeLong(value));
    return line;
}

// Paths run parallel to lines, one entry per line, even where no subtable is involved. The
// positive count marks lines that are to run at once; after a run RunQuery changes it to -2 for a
// kept last query or 0 for freed lines.
CallerQueryLines Given(std::vector<QueryLine> lines)
{
    CallerQueryLines caller;
    caller.set.lines = std::move(lines);
    caller.set.paths.resize(caller.set.lines.size());
    caller.count = int16_t(caller.set.lines.size());
    return caller;
}

class QueryRoadTest : public DatabaseRunFixture {
protected:
    // Runs the body inside the fixture's Run, with the engine core listed ahead of the language
    // runtime. Current records are unloaded and the cache flushed while the body's callback is
    // still running, so no test leaves a loaded record behind for the stop functions.
    void RunWithLanguage(std::function<void()> body)
    {
        Run(
            [&] {
                body();
                for (int16_t t = 1; t <= int16_t(TableEntries().size()); ++t)
                    UnloadRecord(t);
                RequestCacheFlush(false);
            },
            { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
        // The services are a global, so a fake editor or form installed by one test would
        // otherwise still answer in the next, and the NoDialog checks would fail.
        gQueryServices = QueryServices {};
    }
    // The value at position f goes to field f + 1, because fields count from 1. Saved records
    // number from 0 in the order given, which is what the expected selections rely on: with { 10,
    // 1 }, { 20, 2 }, the value 20 is in record 1.
    void AddLongs(int16_t table, const std::vector<std::vector<int32_t>>& records)
    {
        for (const std::vector<int32_t>& values : records) {
            ASSERT_TRUE(LoadRecordImage(kRecordNew, table, false, false, nullptr));
            for (size_t f = 0; f < values.size(); ++f)
                Put(TableState(table).image, int16_t(f + 1), values[f]);
            // The values went straight into the image, so the modified flag is set by hand before
            // the save.
            TableState(table).modified = 1;
            ASSERT_EQ(0, SaveRecord(table, nullptr, false));
            UnloadRecord(table);
        }
    }
};

// What the fake editor saw and does.
struct EditorScript {
    std::vector<int16_t> fieldsSeen;
    bool accept = true;
    // Copied into the process's searchInSelection on each call, as if the user had chosen to
    // search within the current selection.
    bool inSelection = false;
    std::vector<QueryLine> lines; // put in place of the lines when not empty
    int calls = 0;
};
// The editor callback receives nothing but the context, so its instructions and what it saw travel
// through this global. Cases reset it to a fresh EditorScript before use, or lines from an earlier
// case would be put in again.
EditorScript gScript;

bool FakeEditor(QueryEditorContext& context)
{
    ++gScript.calls;
    // The fields are noted before any replacement, so fieldsSeen shows what the road handed to the
    // editor and not what the script put there.
    gScript.fieldsSeen.clear();
    for (const QueryLine& line : context.lines.lines)
        gScript.fieldsSeen.push_back(line.field);
    if (!gScript.lines.empty()) {
        context.lines.lines = gScript.lines;
        context.lines.paths.assign(gScript.lines.size(), QueryPathEntry {});
    }
    ProcessQueryRoad().searchInSelection = gScript.inSelection;
    return gScript.accept;
}

TEST_F(QueryRoadTest, GivenLinesRunAndStayAsTheLastQueryThatTheEditorStartsFrom)
{
    MakeStructure({ { "F", kFieldLongValue, 0, kFieldFlagIndexed }, { "G", kFieldLongValue, 0, 0 } });
    RunWithLanguage([&] {
        AddLongs(1, { { 10, 1 }, { 20, 2 }, { 30, 3 }, { 40, 4 } });
        // A reference to the table's own lines, not a copy: what one RunQuery leaves here is the
        // starting state of the next.
        CallerQueryLines& caller = TableQueryLines(1);
        // F > 10 leaves records 1, 2 and 3; G < 4 then drops record 3, whose G is 4.
        caller = Given({ Line(1, kQueryGreater, 10, kQueryFirst), Line(2, kQueryLess, 4) });
        EXPECT_EQ(QueryRoadResult::Ran, RunQuery(1, false, caller, false, 0));
        EXPECT_EQ(SelectionRecords(1), (std::vector<int32_t> { 1, 2 }));
        EXPECT_EQ(caller.count, -2) << "kept as the last query";
        ASSERT_EQ(caller.set.lines.size(), 2u);

        // Without an editor the road refuses and runs nothing; the lines stay.
        EXPECT_EQ(QueryRoadResult::NoDialog, RunQuery(1, false, caller, false, 0));
        EXPECT_EQ(caller.count, -2);

        gQueryServices.RunQueryEditor = FakeEditor;
        gScript = EditorScript {};
        // With count at -2 and an editor installed, the same call that gave NoDialog above now
        // opens the editor. Refusing must leave both the kept lines and the selection as they
        // were.
        gScript.accept = false;
        EXPECT_EQ(QueryRoadResult::NotRun, RunQuery(1, false, caller, false, 0));
        EXPECT_EQ(gScript.fieldsSeen, (std::vector<int16_t> { 1, 2 })) << "the editor shows the last query";
        EXPECT_EQ(caller.count, -2) << "a cancelled editor keeps them";
        EXPECT_EQ(SelectionRecords(1), (std::vector<int32_t> { 1, 2 })) << "nothing ran";

        // Accepted within the selection: an or-line adds nothing from outside it.
        gScript = EditorScript {};
        gScript.inSelection = true;
        // The selection is still { 1, 2 } from the first query. G = 3 finds record 2; F = 40 would
        // add record 3, but that lies outside the selection and must stay out.
        gScript.lines = { Line(2, kQueryEqual, 3, kQueryFirst), Line(1, kQueryEqual, 40, kQueryOr) };
        EXPECT_EQ(QueryRoadResult::Ran, RunQuery(1, false, caller, false, 0));
        EXPECT_EQ(SelectionRecords(1), (std::vector<int32_t> { 2 }));
        EXPECT_FALSE(ProcessQueryRoad().searchInSelection) << "it holds for one query";

        // freeAfter: the lines go.
        caller = Given({ Line(1, kQueryEqual, 40, kQueryFirst) });
        // Record 3 is not in the selection { 2 } left by the previous query, so finding it also
        // shows that the search covers the whole table again.
        EXPECT_EQ(QueryRoadResult::Ran, RunQuery(1, false, caller, true, 0));
        EXPECT_EQ(SelectionRecords(1), (std::vector<int32_t> { 3 }));
        EXPECT_EQ(caller.count, 0);
        EXPECT_TRUE(caller.set.lines.empty());

        // A first opening: one empty line owned by the context; no line accepted runs nothing.
        gScript = EditorScript {};
        // The freed query left count at 0, so the editor has no last query to start from and gets
        // a single line with field 0.
        gScript.accept = false;
        EXPECT_EQ(QueryRoadResult::NotRun, RunQuery(1, false, caller, false, 0));
        EXPECT_EQ(gScript.fieldsSeen, (std::vector<int16_t> { 0 }));
        EXPECT_EQ(caller.count, -1) << "the empty line the user left";
    });
}

TEST_F(QueryRoadTest, BeginAndEndQueryLines)
{
    MakeStructure();
    RunWithLanguage([&] {
        CallerQueryLines caller = Given({ Line(1, kQueryEqual, 5, kQueryFirst), Line(1, kQueryEqual, 6, kQueryOr) });
        // Given sets a count of 2; -2 makes the same lines look like a kept last query, which
        // BeginQueryLines then loads as they are.
        caller.count = -2;
        QueryEditorContext context;
        context.caller = &caller;
        BeginQueryLines(context);
        EXPECT_EQ(context.LineCount(), 2);
        EXPECT_FALSE(context.ownsHandles);
        // Lines and paths are emptied together to keep them parallel, as an editor would leave
        // them after the user removed every line.
        context.lines.lines.clear();
        context.lines.paths.clear();
        EndQueryLines(context);
        EXPECT_EQ(caller.count, 0) << "not the context's own: an empty query stays empty";

        CallerQueryLines none;
        QueryEditorContext fresh;
        fresh.caller = &none;
        BeginQueryLines(fresh);
        ASSERT_EQ(fresh.LineCount(), 1);
        EXPECT_TRUE(fresh.ownsHandles);
        const QueryLine& empty = fresh.lines.lines[0];
        EXPECT_EQ(empty.field, 0);
        EXPECT_EQ(empty.comparison, kQueryNone);
        EXPECT_EQ(empty.connector, kQueryFirst);
        EXPECT_EQ(empty.type, kLvUndefined);
        // Removing the one empty line separates this case from a cancelled first opening, where
        // the line is still there and count ends at -1.
        fresh.lines = QueryLineSet {};
        EndQueryLines(fresh);
        EXPECT_EQ(none.count, 0) << "made here and left without a line: freed";
    });
}

// Query by form: the typed entries become lines joined by and; a cancelled form runs
// nothing and frees the earlier query's lines.
bool FormAcceptsTwoEntries(QueryEditorContext& context, int16_t)
{
    // F >= 20 leaves records 1, 2 and 3, and "#3", not equal to 3, drops record 2, giving { 1, 3
    // }. EXPECT is used because ASSERT cannot return from a function with a bool result.
    QueryLine a, b;
    EXPECT_TRUE(QueryLineFromFormEntry(1, kLvLong, ">=20", true, a));
    EXPECT_TRUE(QueryLineFromFormEntry(2, kLvLong, "#3", false, b));
    context.lines.lines = { a, b };
    context.lines.paths.resize(2);
    return true;
}
bool FormCancelled(QueryEditorContext&, int16_t) { return false; }

TEST_F(QueryRoadTest, QueryByFormRunsTheTypedEntries)
{
    MakeStructure({ { "F", kFieldLongValue, 0, kFieldFlagIndexed }, { "G", kFieldLongValue, 0, 0 } });
    RunWithLanguage([&] {
        AddLongs(1, { { 10, 1 }, { 20, 2 }, { 30, 3 }, { 40, 4 } });
        CallerQueryLines& caller = TableQueryLines(1);
        EXPECT_EQ(QueryRoadResult::NoDialog, RunQuery(1, true, caller, false, 0));
        gQueryServices.RunQueryByForm = FormAcceptsTwoEntries;
        EXPECT_EQ(QueryRoadResult::Ran, RunQuery(1, true, caller, false, 0));
        EXPECT_EQ(SelectionRecords(1), (std::vector<int32_t> { 1, 3 }));
        EXPECT_EQ(caller.count, -2);
        // Unlike a cancelled editor, which keeps the last query at -2, a cancelled form takes
        // count to 0. The selection survives in both cases.
        gQueryServices.RunQueryByForm = FormCancelled;
        EXPECT_EQ(QueryRoadResult::NotRun, RunQuery(1, true, caller, false, 0));
        EXPECT_EQ(caller.count, 0);
        EXPECT_EQ(SelectionRecords(1), (std::vector<int32_t> { 1, 3 }));
    });
}

// T: F, Lines { Q }: lines on Q.
TEST_F(QueryRoadTest, LinesThroughSubtablesMatchAnySubrecord)
{
    MakeStructure();
    // The subtable is added to the structure file before the database runs, so the memory and
    // resource managers are started by hand here. The file is closed and the resource manager
    // disposed before RunWithLanguage opens the database.
    CreateMemoryMgr();
    InitPseudoResManager();
    int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    int16_t n = 0;
    ASSERT_EQ(0, CreateField(ref, 1, 0, Name("Lines").data(), kFieldSubtable, 0, 0, &n));
    ASSERT_EQ(2, n);
    // The third argument is 2, the number Lines received, where a top-level field passes 0.
    // Numbering starts again inside the subtable, so Q is field 1 there.
    ASSERT_EQ(0, CreateField(ref, 1, 2, Name("Q").data(), kFieldLongValue, 0, 0, &n));
    ASSERT_EQ(1, n);
    PseudoCloseResFile(ref, true);
    DisposePseudoResManager();
    RunWithLanguage([&] {
        // This is the subtable's own field array; the subrecord images below are built from it,
        // not from the table's.
        Handle lines = FieldArraySubtable(TableEntryOf(1)->fieldArray, 2);
        ASSERT_NE(lines, nullptr);
        // Record r: its Q values.
        const std::vector<std::vector<int32_t>> qs = { { 1, 2 }, { 3 }, {} };
        for (size_t r = 0; r < qs.size(); ++r) {
            ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
            Handle image = TableState(1).image;
            Put(image, 1, int32_t(r));
            for (int32_t q : qs[r]) {
                Handle sub = NewRecordImage(lines);
                Put(sub, 1, q);
                ASSERT_TRUE(AppendSubrecord(image, 2, sub));
            }
            TableState(1).modified = 1;
            ASSERT_EQ(0, SaveRecord(1, nullptr, false));
            UnloadRecord(1);
        }
        struct Row {
            const char* what;
            QueryLine line;
            QueryPathEntry path;
            std::vector<int32_t> expected;
        };
        // Field -2 names the subtable and the path { 1, { 1 } } goes one step down, to Q. Record 0
        // holds 1 and 2, so it matches Q # 1 through its second subrecord: not-equal is no
        // negation of equal. Record 2 has no subrecords and matches nothing.
        const std::vector<Row> rows = {
            { "Q = 3", Line(-2, kQueryEqual, 3, kQueryFirst), { 1, { 1 } }, { 1 } },
            { "Q = 2: the second subrecord", Line(-2, kQueryEqual, 2, kQueryFirst), { 1, { 1 } }, { 0 } },
            { "Q < 3", Line(-2, kQueryLess, 3, kQueryFirst), { 1, { 1 } }, { 0 } },
            { "Q # 1: any subrecord other than 1", Line(-2, kQueryNotEqual, 1, kQueryFirst), { 1, { 1 } }, { 0, 1 } },
            { "a path to a field that is not there", Line(-2, kQueryEqual, 3, kQueryFirst), { 2, { 1, 1 } }, {} },
            { "no path: nothing", Line(-2, kQueryEqual, 3, kQueryFirst), { 0, {} }, {} },
        };
        for (const Row& row : rows) {
            QueryLineSet set;
            set.lines = { row.line };
            set.paths = { row.path };
            // The result is true for the rows that find nothing as well, so an empty selection is
            // an answer, not a failure.
            EXPECT_TRUE(ExecuteQuery(1, set, {}));
            EXPECT_EQ(SelectionRecords(1), row.expected) << row.what;
        }
        // With a plain line before it, through the index-free road.
        QueryLineSet set;
        // F holds the record number, so F >= 1 leaves records 1 and 2. Q > 0 then drops record 2,
        // which has no subrecords, while record 0 would pass on Q but fails on F.
        set.lines = { Line(1, kQueryGreaterOrEqual, 1, kQueryFirst), Line(-2, kQueryGreater, 0) };
        set.paths = { QueryPathEntry {}, QueryPathEntry { 1, { 1 } } };
        EXPECT_TRUE(ExecuteQuery(1, set, {}));
        EXPECT_EQ(SelectionRecords(1), (std::vector<int32_t> { 1 }));
    });
}

// T: F (a relation target, indexed), G; M: K (automatic to T's F both ways), V. A line
// on M in a query of T reads the many records of each T; a line on T in a query of M
// reads the one record.
TEST_F(QueryRoadTest, LinesOnRelatedTablesReadTheRelatedRecords)
{
    MakeStructure({ { "F", kFieldLongValue, 0, uint16_t(kFieldFlagIndexed | kFieldFlagRelationTarget) },
                    { "G", kFieldLongValue, 0, 0 } });
    CreateMemoryMgr();
    InitPseudoResManager();
    int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    int16_t n = 0;
    ASSERT_EQ(0, CreateTable(ref, Name("M").data(), false, true, 10, 10, &n));
    ASSERT_EQ(2, n);
    ASSERT_EQ(0, CreateField(ref, 2, 0, Name("K").data(), kFieldLongValue, 0,
                             uint16_t(kFieldFlagIndexed | kFieldFlagAutoOne | kFieldFlagAutoMany), &n));
    ASSERT_EQ(0, CreateField(ref, 2, 0, Name("V").data(), kFieldLongValue, 0, 0, &n));
    // Relates field 1 of table 2, K, to field 1 of table 1, F.
    ASSERT_EQ(0, CreateRelation(ref, 2, 1, 1, 1));
    PseudoCloseResFile(ref, true);
    DisposePseudoResManager();
    RunWithLanguage([&] {
        ASSERT_TRUE(FieldHasRelation(TableEntryOf(2)->fieldArray, 1));
        AddLongs(1, { { 1, 100 }, { 2, 200 }, { 3, 300 } });
        // Records 0 and 1 of M belong to F = 1 and record 2 to F = 2. F = 3 has no M record at
        // all, which the V = 0 row needs.
        AddLongs(2, { { 1, 10 }, { 1, 20 }, { 2, 30 } });
        // The result depends on direction: 2 when the line's table holds the many records, 1 when
        // it holds the one record, 0 when the line names no other table.
        EXPECT_EQ(ClassifyLineRelation(1, 2), 2);
        EXPECT_EQ(ClassifyLineRelation(2, 1), 1);
        EXPECT_EQ(ClassifyLineRelation(1, 0), 0);
        struct Row {
            const char* what;
            int16_t table;
            QueryLine line;
            std::vector<int32_t> expected;
        };
        // V >= 20 matches T's record 0 through its V of 20 and record 1 through 30. V = 0 must
        // find nothing: a T without many records may not be read as if it had a zero V. G = 100
        // finds M's records 0 and 1, which share one T record.
        const std::vector<Row> rows = {
            { "T whose many records hold V = 20", 1, Line(2, kQueryEqual, 20, kQueryFirst, 2), { 0 } },
            { "T with a V of at least 20", 1, Line(2, kQueryGreaterOrEqual, 20, kQueryFirst, 2), { 0, 1 } },
            { "T without many records: none matches", 1, Line(2, kQueryEqual, 0, kQueryFirst, 2), {} },
            { "M whose one record has G = 100", 2, Line(2, kQueryEqual, 100, kQueryFirst, 1), { 0, 1 } },
            { "M whose one record has G > 100", 2, Line(2, kQueryGreater, 100, kQueryFirst, 1), { 2 } },
        };
        for (const Row& row : rows) {
            QueryLineSet set;
            set.lines = { row.line };
            set.paths.resize(1);
            EXPECT_TRUE(ExecuteQuery(row.table, set, {}));
            EXPECT_EQ(SelectionRecords(row.table), row.expected) << row.what;
        }
    });
}

// In locked-records mode a record another process holds is not found but lands in
// "LockedSet"; without the mode it is found.
TEST_F(QueryRoadTest, LockedRecordsModeKeepsHeldRecordsInLockedSet)
{
    MakeStructure({ { "F", kFieldLongValue, 0, kFieldFlagIndexed } });
    RunWithLanguage([&] {
        AddLongs(1, { { 10 }, { 20 }, { 30 } });
        const int16_t me = Sched().current;
        // The lock is taken under another process number, so that to the test's own process the
        // record counts as held elsewhere. The number has to be put back before the queries run,
        // or the holder itself would be searching.
        Sched().current = int16_t(me + 1);
        ASSERT_TRUE(LockRecord(1, 1));
        Sched().current = me;
        // Both roads, with and without the index, must treat the held record alike. F >= 20 fits
        // records 1 and 2; record 1 is held, so it goes to the set and only record 2 is selected.
        for (bool indexed : { true, false }) {
            CallerQueryLines caller = Given({ Line(1, kQueryGreaterOrEqual, 20, kQueryFirst) });
            ProcessQueryRoad().lockedMode = true;
            QueryLineSet& set = caller.set;
            QueryOptions options;
            options.lockedMode = true;
            options.noIndex = !indexed;
            EXPECT_TRUE(ExecuteQuery(1, set, options));
            EXPECT_EQ(SelectionRecords(1), (std::vector<int32_t> { 2 })) << indexed;
            EXPECT_TRUE(IsInSet(kLockedSet, 1));
            EXPECT_EQ(CountRecordsInNamedSet(kLockedSet), 1);
        }
        CallerQueryLines caller = Given({ Line(1, kQueryGreaterOrEqual, 20, kQueryFirst) });
        // RunQuery is given no options here, so the mode reaches it through the process state,
        // which it clears again after the query.
        ProcessQueryRoad().lockedMode = true;
        EXPECT_EQ(QueryRoadResult::Ran, RunQuery(1, false, caller, false, 0));
        EXPECT_EQ(SelectionRecords(1), (std::vector<int32_t> { 2 }));
        EXPECT_FALSE(ProcessQueryRoad().lockedMode) << "it holds for one query";
        // The lines are given afresh because a run without freeAfter keeps them as a last query,
        // and running that again would ask for an editor. Record 1 is still locked, yet it is
        // found now that the mode is off.
        caller = Given({ Line(1, kQueryGreaterOrEqual, 20, kQueryFirst) });
        EXPECT_EQ(QueryRoadResult::Ran, RunQuery(1, false, caller, false, 0));
        EXPECT_EQ(SelectionRecords(1), (std::vector<int32_t> { 1, 2 }));
        // The lock is released under the process number that took it, and the test's own number is
        // restored before the fixture shuts down.
        Sched().current = int16_t(me + 1);
        UnlockRecord(1, 1);
        Sched().current = me;
    });
}

} // namespace
