// Queries and changes by formula on a database the program opened: a formula typed as
// text, tokenised against the structure, finds records by their own fields or by one
// of their subrecords; applied to the selection it saves only what it changed and
// leaves a record another process holds in "LockedSet". The next run reads the saved
// values back.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/Scheduler.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/NamedSets.h"
#include "engine/records/IndexSearch.h"
#include "engine/records/RecordLocks.h"
#include "host/DialogProvider.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/FormulaQueries.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

template <typename T> void Put(Handle image, int16_t field, T v) { ASSERT_TRUE(SetRecordFieldBytes(image, field, &v, sizeof v)); }

int32_t ReadLong(Handle image, int16_t field)
{
    std::vector<uint8_t> bytes;
    int32_t v = -1;
    if (GetRecordFieldBytes(image, field, bytes) && bytes.size() == 4)
        std::memcpy(&v, bytes.data(), 4);
    return v;
}

Handle Formula(const std::string& text)
{
    Handle line = NewTokenLine();
    EXPECT_TRUE(TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true));
    return line;
}

// T: F, G, Lines { Q }. Record r: F = 10 r, G = r, Q values below (each record has a
// subrecord: a formula on a subfield without one is an error that stops the query).
class FormulaQueriesTest : public DatabaseRunFixture {
protected:
    void MakeTables()
    {
        MakeStructure({ { "F", kFieldLongValue, 0, kFieldFlagIndexed }, { "G", kFieldLongValue, 0, 0 } });
        CreateMemoryMgr();
        InitPseudoResManager();
        int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        int16_t n = 0;
        const uint8_t lines[] = { 5, 'L', 'i', 'n', 'e', 's' }, q[] = { 1, 'Q' };
        ASSERT_EQ(0, CreateField(ref, 1, 0, lines, kFieldSubtable, 0, 0, &n));
        ASSERT_EQ(3, n);
        ASSERT_EQ(0, CreateField(ref, 1, 3, q, kFieldLongValue, 0, 0, &n));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    void RunWithLanguage(std::function<void()> body)
    {
        Run(
            [&] {
                body();
                UnloadRecord(1);
                RequestCacheFlush(false);
            },
            { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    }
    void AddRecords()
    {
        Handle sub = FieldArraySubtable(TableEntryOf(1)->fieldArray, 3);
        ASSERT_NE(sub, nullptr);
        const std::vector<std::vector<int32_t>> qs = { { 1 }, { 7, 3 }, { 5 }, { 3 } };
        for (size_t r = 0; r < qs.size(); ++r) {
            ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
            Handle image = TableState(1).image;
            Put(image, 1, int32_t(10 * r));
            Put(image, 2, int32_t(r));
            for (int32_t v : qs[r]) {
                Handle s = NewRecordImage(sub);
                Put(s, 1, v);
                ASSERT_TRUE(AppendSubrecord(image, 3, s));
            }
            TableState(1).modified = 1;
            ASSERT_EQ(0, SaveRecord(1, nullptr, false));
            UnloadRecord(1);
        }
    }
};

TEST_F(FormulaQueriesTest, AQueryByFormulaKeepsTheRecordsItHoldsFor)
{
    MakeTables();
    RunWithLanguage([&] {
        AddRecords();
        struct Row {
            const char* formula;
            bool withCandidates;
            std::vector<int32_t> expected;
        };
        const std::vector<Row> rows = {
            { "[T]F>15", false, { 2, 3 } },
            { "([T]F>5)&([T]G<3)", false, { 1, 2 } },
            { "[T]Lines'Q=3", false, { 1, 3 } }, // false on the record, true on a subrecord
            { "([T]F=30)|([T]Lines'Q=1)", false, { 0, 3 } },
            { "[T]F>15", true, { 2 } },       // only the candidates 1 and 2
            { "[T]F", false, {} },            // not a boolean: nothing
        };
        for (const Row& row : rows) {
            Handle formula = Formula(row.formula);
            RecordSet candidates;
            candidates.Reset(4);
            candidates.Set(1, true);
            candidates.Set(2, true);
            EXPECT_TRUE(QueryByFormula(formula, row.withCandidates ? &candidates : nullptr, nullptr, 1)) << row.formula;
            EXPECT_EQ(SelectionRecords(1), row.expected) << row.formula;
            TbHandleDispose(formula);
        }
        // An error stops the walk at the first record: nothing found, the error told.
        {
            Handle failing = Formula("([T]F=0)|(\"a\"=1)");
            EXPECT_FALSE(QueryByFormula(failing, nullptr, nullptr, 1));
            TbHandleDispose(failing);
            EXPECT_EQ(SelectionRecords(1), (std::vector<int32_t> {}));
            CurrentLanguageProcess().stopCode = 0;
            CurrentLanguageProcess().lastLanguageError = 0;
        }
        // The query limit stops the walk.
        QueryLimit() = 1;
        Handle formula = Formula("[T]F>=0");
        EXPECT_TRUE(QueryByFormula(formula, nullptr, nullptr, 1));
        EXPECT_EQ(SelectionRecords(1), (std::vector<int32_t> { 0 }));
        QueryLimit() = 0;
        TbHandleDispose(formula);
    });
}

TEST_F(FormulaQueriesTest, ApplyFormulaSavesWhatItChangedAndKeepsHeldRecordsInLockedSet)
{
    MakeTables();
    RunWithLanguage([&] {
        AddRecords();
        SetSelectionRecords(1, { 0, 1, 2, 3 });
        const int16_t me = Sched().current;
        Sched().current = int16_t(me + 1);
        ASSERT_TRUE(LockRecord(1, 2));
        Sched().current = me;
        // G gains 100 for each 20 of F; record 2 is held by another process.
        Handle formula = Formula("[T]G:=[T]G+([T]F\\20*100)");
        EXPECT_TRUE(ApplyFormulaToSelection(formula, 1, false));
        TbHandleDispose(formula);
        EXPECT_TRUE(IsInSet(kLockedSet, 2));
        EXPECT_EQ(CountRecordsInNamedSet(kLockedSet), 1);
        Sched().current = int16_t(me + 1);
        UnlockRecord(2, 1);
        Sched().current = me;
    });
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            std::vector<int32_t> g;
            for (int32_t r = 0; r < 4; ++r) {
                ASSERT_TRUE(LoadRecordImage(r, 1, false, false, nullptr));
                g.push_back(ReadLong(TableState(1).image, 2));
                UnloadRecord(1);
            }
            testsupport::ChildReport("g", g);
        },
        { { StartEngineCore, nullptr }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    EXPECT_EQ(out.Text("g"), "0,1,2,103") << "record 2 was held; 0 and 1 gained nothing";
}

// The commands through the formula editor as the user fills it in: a query formula
// accepted, a change accepted, a cancelled editor that runs nothing.
TEST_F(FormulaQueriesTest, TheFormulaEditorCommandsRunWhatTheUserAccepted)
{
    MakeTables();
    RunWithLanguage([&] {
        AddRecords();
        DialogScript().Reset();
        DialogScript().Push(DialogScriptStep::Form("Calc Editor", { { "vFormula", "[T]F>=20" } }, "bOK"));
        EXPECT_TRUE(RunFormulaEditorCommand(kQueryByFormulaKind, 1));
        EXPECT_EQ(SelectionRecords(1), (std::vector<int32_t> { 2, 3 }));
        DialogScript().Push(DialogScriptStep::Form("Calc Editor", { { "vFormula", "[T]G:=[T]G*10" } }, "bOK"));
        EXPECT_TRUE(RunFormulaEditorCommand(kApplyFormulaKind, 1));
        DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
        EXPECT_FALSE(RunFormulaEditorCommand(kQueryByFormulaKind, 1));
        EXPECT_EQ(SelectionRecords(1), (std::vector<int32_t> { 2, 3 })) << "a cancelled editor queries nothing";
        std::vector<int32_t> g;
        for (int32_t r = 0; r < 4; ++r) {
            ASSERT_TRUE(LoadRecordImage(r, 1, false, false, nullptr));
            g.push_back(ReadLong(TableState(1).image, 2));
            UnloadRecord(1);
        }
        EXPECT_EQ(g, (std::vector<int32_t> { 0, 1, 20, 30 })) << "applied to the selection of records 2 and 3";
        DialogScript().Reset();
    });
}

} // namespace
