// Sorting a table's selection by a formula on a database the program opened: the
// formula, a tokenised line, runs in the interpreter for each record (the language's
// start lends it to the engine); a formula that raises a language error stops the
// sort and leaves the selection as it was.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "engine/database/CurrentSelections.h"
#include "engine/records/SelectionSort.h"
#include "engine/services/LanguageServices.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "toolbox/Memory.h"

namespace {

using namespace dbrun;

class SortByFormulaTest : public DatabaseRunFixture {
protected:
    void TearDown() override
    {
        gEngineLanguage = EngineLanguageServices {};
        DatabaseRunFixture::TearDown();
    }
};

void AddRecord(int32_t f)
{
    ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
    ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 1, &f, 4));
    TableState(1).modified = 1;
    ASSERT_EQ(0, SaveRecord(1, nullptr, false));
    UnloadRecord(1);
}

TEST_F(SortByFormulaTest, AFormulaRunsInTheInterpreterForEachRecord)
{
    MakeStructure();
    std::vector<int32_t> byFormula, afterError;
    bool sorted = true, sortedWithError = true;
    int16_t stop = 0;
    Run(
        [&] {
            for (int32_t f : { 5, 1, 3 })
                AddRecord(f);
            // 0 - [T]F ascending: F descending.
            Handle formula = TokenLineBuilder().Long(0).Operator(1).Field(1, 1).Take();
            // A field of a table the structure lacks.
            Handle wrong = TokenLineBuilder().Long(0).Operator(1).Field(1, 9).Take();
            TableSortFormulas(1) = { formula, wrong };
            SelectAllRecords(1);
            TableSortCriteria(1) = { { 1, 0, 1, 0 } };
            sorted = SortSelection(1, false);
            byFormula = SelectionRecords(1);

            SelectAllRecords(1);
            TableSortCriteria(1) = { { 1, 0, 2, 0 } };
            sortedWithError = SortSelection(1, false);
            afterError = SelectionRecords(1);
            stop = CurrentLanguageProcess().stopCode;
            CurrentLanguageProcess().stopCode = 0;
            TableSortCriteria(1).clear();
            TableSortFormulas(1).clear();
            TbHandleDispose(formula);
            TbHandleDispose(wrong);
            RequestCacheFlush(false);
        },
        { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
    EXPECT_TRUE(gOpenSeen);
    EXPECT_TRUE(sorted);
    EXPECT_EQ((std::vector<int32_t> { 0, 2, 1 }), byFormula);
    EXPECT_FALSE(sortedWithError);
    EXPECT_NE(0, stop) << "the language error stays the process's";
    EXPECT_EQ((std::vector<int32_t> { 0, 1, 2 }), afterError);
}

} // namespace
