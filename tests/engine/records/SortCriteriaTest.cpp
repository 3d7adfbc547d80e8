// Sorting by what the order-by editor chose, by formulas, by dates, and stopping a
// sort from its progress window, over real saved records.
#include "engine/records/SelectionSort.h"

#include "engine/records/EntryDialogs.h"
#include "engine/services/LanguageServices.h"
#include "host/DialogProvider.h"
#include "tests/engine/records/TablesFixture.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

namespace {

using enginetest::TablesFixture;

class SortCriteriaTest : public TablesFixture {
protected:
    void SetUp() override
    {
        TablesFixture::SetUp();
        DialogScript().Reset();
    }
    void TearDown() override
    {
        DialogScript().Reset();
        TablesFixture::TearDown();
    }
    int32_t Long(int16_t table)
    {
        std::vector<uint8_t> v;
        int32_t n = 0;
        if (GetRecordFieldBytes(TableState(table).image, 1, v) && v.size() == 4)
            std::memcpy(&n, v.data(), 4);
        return n;
    }
    int32_t AddDate(int16_t t, int16_t day, int16_t month, int16_t year)
    {
        EXPECT_TRUE(LoadRecordImage(kRecordNew, t, false, false, nullptr));
        int16_t d[3] = { day, month, year };
        EXPECT_TRUE(SetRecordFieldBytes(TableState(t).image, 1, d, 6));
        TableState(t).modified = 1;
        EXPECT_EQ(0, SaveRecord(t, nullptr, false));
        int32_t n = TableState(t).currentRecord;
        UnloadRecord(t);
        return n;
    }
};

TEST_F(SortCriteriaTest, TheOrderByEditorChoosesTheCriteria)
{
    int16_t t = AddTable({ { kFieldLongValue }, { kFieldAlpha, 20 } });
    // Records 0..3: (2, "a"), (1, "b"), (2, "c"), (1, "d").
    for (const auto& [v, s] : std::vector<std::pair<int32_t, std::string>> { { 2, "a" }, { 1, "b" }, { 2, "c" }, { 1, "d" } })
        Add(t, v, s);
    struct Case {
        const char* what;
        std::vector<DialogScriptStep> script;
        bool edit;
        bool sorted;
        std::vector<int32_t> order;
    };
    const std::vector<int32_t> asIs { 0, 1, 2, 3 };
    const std::vector<Case> cases = {
        { "no criteria: the editor opens; long up, then alpha down",
          { DialogScriptStep::Form("OrderBy", { { "count", "2" }, { "field1", "1" }, { "ascending1", "1" },
                                                { "field2", "2" }, { "ascending2", "0" } }) },
          false, true, { 3, 1, 2, 0 } },
        { "the edit flag opens it over the kept criteria", {
              DialogScriptStep::Form("OrderBy", { { "count", "1" }, { "field1", "2" }, { "ascending1", "0" } }) },
          true, true, { 3, 2, 1, 0 } },
        { "cancelled: nothing sorted", {}, true, false, asIs },
        { "a field the table lacks", { DialogScriptStep::Form("OrderBy", { { "count", "1" }, { "field1", "9" } }) },
          true, false, asIs },
        { "a formula the table does not hold",
          { DialogScriptStep::Form("OrderBy", { { "count", "1" }, { "field1", "1" }, { "formula1", "1" } }) }, true,
          false, asIs },
        { "not a number", { DialogScriptStep::Form("OrderBy", { { "count", "1" }, { "field1", "1x" } }) }, true, false,
          asIs },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogScript().Reset();
        for (const DialogScriptStep& s : c.script)
            DialogScript().Push(s);
        SetSelectionRecords(t, asIs);
        ok = !c.sorted;
        EXPECT_EQ(c.sorted, SortSelection(t, false, c.edit));
        EXPECT_EQ(c.order, SelectionRecords(t));
        EXPECT_EQ(c.sorted, ok);
        EXPECT_EQ("OrderBy", DialogScript().LastFormName());
    }
    EXPECT_EQ("1", DialogScript().LastFormVariables().at("count")) << "the kept criteria shown";
    EXPECT_EQ("2", DialogScript().LastFormVariables().at("field1"));
}

TEST_F(SortCriteriaTest, FormulasSortAndAFormulaErrorStopsTheSort)
{
    int16_t t = AddTable({ { kFieldLongValue } });
    for (int32_t v : { 30, 10, 20, 40 })
        Add(t, v);
    Handle formula = TbHandleNew(4);
    TableSortFormulas(t) = { formula };
    int32_t failOn = -1;
    int evaluated = 0;
    // "-[t]1" as an 8-byte integer, or as a real when odd: mixed kinds still order.
    gEngineLanguage.EvaluateFormula = [&](Handle f, int16_t table, FormulaResult& out) {
        EXPECT_EQ(formula, f);
        ++evaluated;
        int32_t v = Long(table);
        if (v == failOn)
            return false;
        if (v % 20 == 0) {
            out.kind = FormulaResult::kInteger;
            out.integer = -v;
        } else {
            out.kind = FormulaResult::kReal;
            out.real = -v;
        }
        return true;
    };
    SelectAllRecords(t);
    TableSortCriteria(t) = { { 1, 0, 1, 0 } };
    EXPECT_TRUE(SortSelection(t, false));
    EXPECT_EQ((std::vector<int32_t> { 3, 0, 2, 1 }), SelectionRecords(t));
    EXPECT_EQ(4, evaluated) << "each record's value once";

    SelectAllRecords(t);
    failOn = 20;
    EXPECT_FALSE(SortSelection(t, false));
    EXPECT_FALSE(ok);
    EXPECT_EQ((std::vector<int32_t> { 0, 1, 2, 3 }), SelectionRecords(t)) << "left as it was";

    // Without the language no formula can be had.
    gEngineLanguage = EngineLanguageServices {};
    EXPECT_FALSE(SortSelection(t, false));
    TbHandleDispose(formula);
}

TEST_F(SortCriteriaTest, DatesTakeTheFastPathAndGiveTheBuildItsKeys)
{
    std::vector<KeyValue> keys = { DateKey(1, 2, 2020), DateKey(31, 1, 2020), DateKey(1, 2, 2020),
                                   DateKey(1, 1, 2021), DateKey(0, 0, 0) };
    std::vector<int32_t> records = { 4, 3, 2, 1, 0 };
    SortSucceeded() = true;
    SortDateKeys(keys, records);
    EXPECT_EQ((std::vector<int32_t> { 0, 3, 2, 4, 1 }), records) << "equal dates by record number";

    int16_t t = AddTable({ { kFieldDateValue } });
    AddDate(t, 1, 2, 2020);
    AddDate(t, 31, 1, 2020);
    AddDate(t, 1, 2, 2020);
    AddDate(t, 1, 1, 2021);
    for (uint8_t ascending : { 1, 0 }) {
        SelectAllRecords(t);
        TableSortCriteria(t) = { { ascending, 1, 1, 0 } };
        EXPECT_TRUE(SortSelection(t, false));
        const std::vector<int32_t> up { 1, 0, 2, 3 }, down { 3, 2, 0, 1 };
        EXPECT_EQ(ascending ? up : down, SelectionRecords(t));
    }
    ASSERT_TRUE(SortAllRecordsByField(t, 1, keys));
    ASSERT_EQ(4u, keys.size());
    EXPECT_EQ(31, keys[0].date[0]);
    EXPECT_EQ(2021, keys[3].date[2]);
}

TEST_F(SortCriteriaTest, AStopFromTheProgressWindowEndsTheSort)
{
    const std::string path = (testsupport::ShareDir() / "Framework.RSR").string();
    int16_t file = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_NE(kTbResNoFile, file) << path;
    int16_t t = AddTable({ { kFieldLongValue, 0, -1, kFieldFlagIndexed }, { kFieldAlpha, 20 } });
    std::vector<int32_t> all;
    for (int32_t k = 0; k < 1000; ++k)
        all.push_back(Add(t, (k * 37) % 1000, "n" + std::to_string(k)));
    int updates = 0, stopAt = 0;
    std::string title;
    gEngineEntry.UpdateProgress = [&](int32_t position, int32_t range) {
        EXPECT_LE(position, range);
        title = OpenProgressTitles().empty() ? "" : OpenProgressTitles().back();
        return ++updates == stopAt;
    };
    struct Case {
        const char* what;
        int16_t field;
        int stopAt;
        size_t left; // records in the selection afterwards
    };
    for (const Case& c : { Case { "in memory: the selection as it was", 2, 50, 1000 },
                           Case { "the index walk: no selection", 1, 2, 0 } }) {
        SCOPED_TRACE(c.what);
        updates = 0;
        stopAt = c.stopAt;
        SelectAllRecords(t);
        TableSortCriteria(t) = { { 1, 1, c.field, 0 } };
        EXPECT_FALSE(SortSelection(t, false));
        EXPECT_EQ(c.stopAt, updates);
        EXPECT_EQ("Sorting", title) << "the shipped title";
        EXPECT_EQ(c.left, SelectionRecords(t).size());
        if (c.left != 0) {
            EXPECT_EQ(all, SelectionRecords(t));
        }
        EXPECT_TRUE(OpenProgressTitles().empty()) << "closed";
    }
    TbResFileClose(file);
}

} // namespace
