// The order-by editor's criteria on a database the program opened: fields added at a
// position and refused (a duplicate, an unsortable type, a 31st), formulas stored as a
// field criterion when they are one field and as a formula criterion otherwise, moves,
// removal and the direction; the sort then runs by what the editor left.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "engine/database/CurrentSelections.h"
#include "engine/records/SelectionSort.h"
#include "forms/entry/OrderByEditor.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

Handle Formula(const std::string& text)
{
    Handle line = NewTokenLine();
    EXPECT_TRUE(TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true));
    return line;
}

// Criteria as "field/table+" (ascending) or "field/table-", formulas as "f<n>".
std::string Shown(int16_t table)
{
    std::string out;
    for (const SortCriterion& c : TableSortCriteria(table)) {
        if (!out.empty())
            out += " ";
        out += c.isField ? std::to_string(c.field) + "/" + std::to_string(c.table) : "f" + std::to_string(c.field);
        out += c.ascending ? "+" : "-";
    }
    return out;
}

class OrderByEditorTest : public DatabaseRunFixture {};

TEST_F(OrderByEditorTest, CriteriaAreAddedRefusedStoredMovedAndRemoved)
{
    // F long, A alpha, X text, P picture, B BLOB.
    MakeStructure({ { "F", kFieldLongValue, 0, kFieldFlagIndexed },
                    { "A", kFieldAlpha, 20, 0 },
                    { "X", kFieldTextValue, 0, 0 },
                    { "P", kFieldPicture, 0, 0 },
                    { "B", kFieldBlob, 0, 0 } });
    Run(
        [&] {
            for (int32_t v : { 30, 10, 20 }) {
                ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
                ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 1, &v, 4));
                TableState(1).modified = 1;
                ASSERT_EQ(0, SaveRecord(1, nullptr, false));
                UnloadRecord(1);
            }
            RemoveAllCriteria(1);
            EXPECT_TRUE(AddFieldCriterion(1, 1, 1, 0));
            EXPECT_TRUE(AddFieldCriterion(1, 2, 1, 1)) << "at position 1";
            EXPECT_EQ(Shown(1), "2/0+ 1/0+");
            struct Refusal {
                const char* what;
                int16_t field;
                int16_t table;
            };
            for (const Refusal& r : { Refusal { "a field already there", 1, 1 }, Refusal { "text", 3, 1 },
                                      Refusal { "picture", 4, 1 }, Refusal { "BLOB", 5, 1 },
                                      Refusal { "no such field", 9, 1 }, Refusal { "no such table", 1, 7 } })
                EXPECT_FALSE(AddFieldCriterion(1, r.field, r.table, 0)) << r.what;
            EXPECT_EQ(Shown(1), "2/0+ 1/0+");

            // One field alone becomes a field criterion; inside a longer formula it stays a formula.
            RemoveAllCriteria(1);
            EXPECT_TRUE(StoreFormulaAsCriterion(1, Formula("[T]F"), -1));
            EXPECT_TRUE(StoreFormulaAsCriterion(1, Formula("[T]F*-1"), -1));
            EXPECT_EQ(Shown(1), "1/0+ f1+");
            ASSERT_EQ(TableSortFormulas(1).size(), 1u);
            // Editing the formula criterion into one field frees its formula.
            EXPECT_TRUE(StoreFormulaAsCriterion(1, Formula("[T]A"), 1));
            EXPECT_EQ(Shown(1), "1/0+ 2/0+");
            EXPECT_EQ(TableSortFormulas(1)[0], nullptr);

            ToggleCriterionDirection(1, 1);
            EXPECT_EQ(Shown(1), "1/0- 2/0+");
            EXPECT_TRUE(MoveCriterion(1, 1, 3)) << "dropped after the last";
            EXPECT_EQ(Shown(1), "2/0+ 1/0-");
            EXPECT_TRUE(MoveCriterion(1, 2, 1));
            EXPECT_EQ(Shown(1), "1/0- 2/0+");
            EXPECT_TRUE(MoveCriterion(1, 2, -2)) << "dragged out";
            EXPECT_EQ(Shown(1), "1/0-");

            // The sort runs by what the editor left: F descending.
            SelectAllRecords(1);
            ASSERT_TRUE(SortSelection(1, false));
            EXPECT_EQ(SelectionRecords(1), (std::vector<int32_t> { 0, 2, 1 }));

            // At most thirty criteria, whatever their kind.
            RemoveAllCriteria(1);
            for (int k = 0; k < kMaxOrderByCriteria; ++k)
                ASSERT_TRUE(StoreFormulaAsCriterion(1, Formula("[T]F+" + std::to_string(k)), -1));
            EXPECT_FALSE(StoreFormulaAsCriterion(1, Formula("[T]F+99"), -1)) << "a 31st formula";
            EXPECT_FALSE(AddFieldCriterion(1, 1, 1, 0)) << "a 31st field";
            RemoveCriterion(1, 1);
            EXPECT_TRUE(AddFieldCriterion(1, 1, 1, 0));
            RemoveAllCriteria(1);
            for (Handle h : TableSortFormulas(1))
                EXPECT_EQ(h, nullptr) << "every formula freed";
            TableSortFormulas(1).clear();
            RequestCacheFlush(false);
        },
        { { StartEngineCore, StopEngineCore }, { StartLanguageRuntime, ReleaseLanguageGlobals } });
}

} // namespace
