// Sum, average, maximum, minimum and the statistics of a field over its table's
// current selection, on a database the program opened; the current record is kept.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/CommandHarness.h"

#include "engine/database/CurrentSelections.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/RecordImage.h"
#include "toolbox/Arena.h"
#include "language/commands/ContextCommands.h"
#include "language/commands/FunctionCommands.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/LanguageProcess.h"

#include <cmath>
#include <tuple>

namespace {

using namespace dbrun;
using cmdtest::CallBuilder;

// Calls the command bodies directly by command number, with parameters built by CallBuilder, and
// compares the values they return. The first test saves real records in a database and changes the
// selection before each call; the second builds a cache heap, a table and a loaded record by hand
// and hangs subrecords on it. Errors arrive through the global language error hook, which is set
// around a call and emptied again afterwards. The pending error is cleared before each call, so
// that one refusal does not affect the next.
class AggregateFunctionsTest : public DatabaseRunFixture {};

TEST_F(AggregateFunctionsTest, OverTheSelectionAndOverNone)
{
    MakeStructure({ { "F", kFieldLongValue, 0, 0 }, { "A", kFieldAlpha, 10, 0 } });
    // Over 2, 4 and 9, command 28 gives the sum of squares, 4 + 16 + 81 = 101. Command 27 divides
    // by one less than the count: 2 and 4 lie 1 from their mean 3, so (1 + 1) / 1 = 2, and 26 is
    // its square root. A single record gives 0. With no records, the minimum is 1e50 and the
    // maximum -1e50.
    struct Row {
        int16_t number;
        std::vector<int32_t> selection;
        double expected;
    };
    // F holds 2, 4, 9 in records 0, 1, 2.
    const std::vector<Row> rows = {
        { 1, { 0, 1, 2 }, 15 },   { 2, { 0, 1, 2 }, 5 }, { 3, { 0, 1, 2 }, 9 },   { 4, { 0, 1, 2 }, 2 },
        { 28, { 0, 1, 2 }, 101 }, { 27, { 0, 1 }, 2 },   { 26, { 0, 1 }, std::sqrt(2.0) },
        { 2, {}, 0 },             { 4, {}, 1e50 },       { 3, {}, -1e50 },        { 27, { 1 }, 0 },
        { 26, {}, 0 },
    };
    std::vector<double> got;
    // No record has this number, so it shows when the body below stopped early: a failed ASSERT
    // leaves only the lambda, and the test goes on.
    int32_t currentAfter = -9;
    int16_t refused = 0;
    Run(
        [&] {
            for (int32_t f : { 2, 4, 9 }) {
                ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
                ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 1, &f, 4));
                // SetRecordFieldBytes is handed only the image, so the record is marked as
                // modified here, before it is saved.
                TableState(1).modified = 1;
                ASSERT_EQ(0, SaveRecord(1, nullptr, false));
                UnloadRecord(1);
            }
            for (const Row& row : rows) {
                SetSelectionRecords(1, row.selection);
                // An empty selection has no record to go to, so the current record stays the one
                // of the row before.
                if (!row.selection.empty()) {
                    SelectionOf(1)->position = 0;
                    GotoRecord(row.selection.front(), 1);
                }
                CallBuilder b(row.number);
                b.Field(1, 1);
                Registers().pendingLanguageError = 0;
                SelectCommandBody(row.number)(b.Call());
                got.push_back(b.ResultValue().Real());
            }
            // The last row with records went to record 1, and the row after it has an empty
            // selection, so 1 is still current.
            currentAfter = TableState(1).currentRecord;
            static int16_t sFirst = 0;
            TheLanguageErrorHook().raised = [](int16_t code, int16_t, bool) {
                // Keeps the first code only, as one refusal may raise more; 0 means none so far.
                if (sFirst == 0)
                    sFirst = code;
            };
            CallBuilder alpha(27);
            alpha.Field(1, 2);
            Registers().pendingLanguageError = 0;
            SelectCommandBody(27)(alpha.Call());
            refused = sFirst;
            TheLanguageErrorHook() = LanguageErrorHook {};
            UnloadRecord(1);
        },
        { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    // Checked before the loop, which would otherwise index past the end of a shorter list.
    ASSERT_EQ(got.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_NEAR(got[i], rows[i].expected, 1e-9) << rows[i].number << " over " << rows[i].selection.size();
    EXPECT_EQ(currentAfter, 1) << "the record current before the last statistics stays current";
    EXPECT_EQ(refused, 2) << "an alpha field has no statistics";
}

// A subfield's values over the subrecords of the table's current record.
TEST(AggregateSubfieldsTest, OverTheSubrecordsOfTheCurrentRecord)
{
    // 4 << 20 is 4,194,304 bytes; the heap is told the same size and lives in this block, so the
    // block is freed last.
    void* block = TbArenaAllocate(4 << 20, 4096);
    ASSERT_TRUE(InitCacheHeapAt(block, 4 << 20));
    ResetEngineProcesses();
    Handle sub = NewFieldArray(0, { { kFieldLongValue }, { kFieldTimeValue }, { kFieldAlpha } });
    // Field 1 of table 1 is the subtable and field 2 a plain long, which the count at the end must
    // refuse.
    Handle fa = NewFieldArray(1, { { kFieldSubtable, 0, -1, 0, sub }, { kFieldLongValue } });
    TableEntries().assign(1, TableEntry { fa, nullptr, 0 });
    Handle image = NewRecordImage(fa);
    // The state is set by hand to look like record 0 loaded, as no database is open here.
    TableState(1).image = image;
    TableState(1).currentRecord = 0;
    TableState(1).loaded = 1;
    auto call = [](int16_t number, int16_t subfield, int16_t* error) {
        LanguageValueRecord path = MakeUndefined();
        path.type = kOperandField;
        path.Set<int16_t>(2, 1);
        path.Set<int16_t>(4, 1);
        path.Set<int16_t>(6, 1);
        // The subfield goes in the last slot; the three before it are the same for every call.
        path.Set<int16_t>(8, subfield);
        CallBuilder b(number);
        b.Value(path, false);
        static int16_t sFirst;
        // A static is initialised only once, so it has to be cleared on each call.
        sFirst = 0;
        TheLanguageErrorHook().raised = [](int16_t code, int16_t, bool) {
            if (sFirst == 0)
                sFirst = code;
        };
        Registers().pendingLanguageError = 0;
        SelectCommandBody(number)(b.Call());
        TheLanguageErrorHook() = LanguageErrorHook {};
        *error = sFirst;
        const LanguageValueRecord& r = b.ResultValue();
        // A time comes back as a long and a real as it is; -12345 stands for any other type, which
        // is what a refused call leaves.
        return r.type == kLvTime ? double(r.Long()) : r.type == kLvReal ? r.Real() : -12345.0;
    };
    InstallFunctionCommands();
    int16_t error = 0;
    // No subrecords yet.
    EXPECT_EQ(call(4, 1, &error), 1e50);
    EXPECT_EQ(call(2, 1, &error), 0);
    for (int32_t v : { 7, 2, 12 }) {
        Handle r = NewRecordImage(sub);
        ASSERT_TRUE(SetRecordFieldBytes(r, 1, &v, 4));
        // The time subfield holds 420, 120 and 720 seconds for 7, 2 and 12.
        const int32_t seconds = v * 60;
        ASSERT_TRUE(SetRecordFieldBytes(r, 2, &seconds, 4));
        ASSERT_TRUE(AppendSubrecord(image, 1, r));
    }
    struct Row {
        int16_t number;
        int16_t subfield;
        double expected;
        int16_t error;
    };
    // The times add up to 21 * 60 = 1260 and their maximum is 720. The alpha subfield is refused
    // with 3, and so is command 28 even on the long one, though it works on a field.
    for (const Row& row : { Row { 1, 1, 21, 0 }, Row { 2, 1, 7, 0 }, Row { 3, 1, 12, 0 }, Row { 4, 1, 2, 0 },
                            Row { 1, 2, 21 * 60, 0 }, Row { 3, 2, 720, 0 }, Row { 1, 3, -12345.0, 3 },
                            Row { 28, 1, -12345.0, 3 } }) {
        EXPECT_EQ(call(row.number, row.subfield, &error), row.expected) << row.number << " of " << row.subfield;
        EXPECT_EQ(error, row.error) << row.number << " of " << row.subfield;
    }
    // The subrecords counted; a field that is no subtable field refused.
    InstallContextCommands();
    for (const auto& [field, expected, raised] : { std::tuple<int16_t, int32_t, int16_t> { 1, 3, 0 },
                                                   std::tuple<int16_t, int32_t, int16_t> { 2, -1, 6 } }) {
        CallBuilder b(7);
        // The result is preset to -1, so a refused call shows as a value left untouched.
        b.Field(1, field).Result(MakeLong(-1));
        static int16_t sRaised;
        sRaised = 0;
        TheLanguageErrorHook().raised = [](int16_t code, int16_t, bool) { sRaised = code; };
        Registers().pendingLanguageError = 0;
        SelectCommandBody(7)(b.Call());
        TheLanguageErrorHook() = LanguageErrorHook {};
        EXPECT_EQ(b.ResultValue().Long(), expected) << field;
        EXPECT_EQ(sRaised, raised) << field;
    }
    // Detached first, so that the table state never points to a disposed image.
    TableState(1).image = nullptr;
    DisposeRecordBuffer(image);
    TableEntries().clear();
    DisposeFieldArray(fa);
    ResetEngineProcesses();
    DropCacheHeap();
    TbArenaFree(block);
}

} // namespace
