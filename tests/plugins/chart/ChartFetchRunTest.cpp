// A chart's series fetched the program's way: the program opens a data file whose
// records hold values, the table's selection is read through the chart's own host
// calls (the program's dispatcher, no stand-in), and a later run sees a record that an
// earlier one changed.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "engine/database/CurrentSelections.h"
#include "language/runtime/LanguageProcess.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDataModel.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartStart.h"
#include "plugins/gateway/PluginApi.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

class ChartFetchRunTest : public DatabaseRunFixture {
protected:
    // Each entry pairs a start with its stop. The chart comes last, after the gateway that its
    // host calls go through.
    std::vector<UpperLayer> Layers()
    {
        return { { StartEngineCore, StopEngineCore },
                 { StartLanguageRuntime, ReleaseLanguageGlobals },
                 { InstallPluginGateway, ReleasePluginGateway },
                 { InstallChart, ReleaseChart } };
    }

    // Every record of T selected, the selection put at `position`; then the fetch of
    // category C with the series V and the formula V*2. Reports the columns.
    void FetchAndReport(int32_t position)
    {
        ChartSetHostDispatcher(nullptr);
        SelectAllRecords(1);
        // The position is set before the fetch, which walks the same selection and has to put it
        // back.
        ASSERT_EQ(0, ChartHostGotoSelectedRecord(1, position));
        Handle series = nullptr;
        ASSERT_EQ(0, ChartNewValueArray(2, &series));
        const std::string formula = "[T]V*2";
        // The handle is exactly as long as the text, 6 bytes here, with no terminating zero.
        Handle text = ChartNewHandle(int32_t(formula.size()));
        std::memcpy(*text, formula.data(), formula.size());
        // The first entry names field 2, which is V. The second has field 0 and carries the
        // formula's handle instead.
        ChartSetSeries(series, 1, { 2, 0, 0 });
        ChartSetSeries(series, 2, { 0, ChartHandleValue(text), 0 });
        Handle cats = nullptr, fetched = nullptr;
        testsupport::ChildReport("error", int64_t(ChartFetchSelection(nullptr, 1, 1, series, true, &cats, &fetched)));
        // -1 is neither of the positions the tests ask for, so a call that stores nothing cannot
        // pass as a restored position.
        int32_t after = -1;
        ChartHostSelectedRecordNumber(1, &after);
        testsupport::ChildReport("position", after);
        auto column = [](Handle c) {
            std::vector<int32_t> values;
            // Column entries count from 1. The numbers are cut to whole values, which loses
            // nothing for the long fields used here.
            for (int32_t i = 1; i <= ChartColumnCount(c); ++i)
                values.push_back(int32_t(ChartColumnNumber(nullptr, false, i, c)));
            return values;
        };
        ChartSeriesEntry v, f;
        ChartGetSeries(fetched, 1, &v);
        ChartGetSeries(fetched, 2, &f);
        testsupport::ChildReport("categories", column(cats));
        testsupport::ChildReport("values", column(ChartHandleOf(v.column)));
        testsupport::ChildReport("valueKind", int64_t(ChartColumnKindOf(ChartHandleOf(v.column))));
        testsupport::ChildReport("doubled", column(ChartHandleOf(f.column)));
        // The entries v and f hold only handle values taken from the fetched array, so their
        // columns are read before anything is disposed.
        ChartDisposeDataColumn(&cats);
        ChartDisposeValueArray(&fetched);
        ChartDisposeValueArray(&series);
    }
};

// The size written is that of T, so a long field needs a 4-byte argument. A failed assertion
// leaves only this function; the caller goes on.
template <typename T> void Put(Handle image, int16_t field, T v) { ASSERT_TRUE(SetRecordFieldBytes(image, field, &v, sizeof v)); }

TEST_F(ChartFetchRunTest, TheSeriesHoldTheRecordsValuesAndALaterRunSeesAChange)
{
    // The fields are numbered in this order: C is 1 and V is 2.
    MakeStructure({ { "C", kFieldLongValue, 0, 0 }, { "V", kFieldLongValue, 0, 0 } });
    // Each run is a process of its own, so the records reach the later runs through the data file
    // and not through memory.
    testsupport::ChildOutcome made = RunInNewProcess(
        [&] {
            for (int32_t r = 1; r <= 3; ++r) {
                ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
                Put(TableState(1).image, 1, r);
                Put(TableState(1).image, 2, r * 10);
                // Put gets only the image, so the table's modified mark is set by hand before the
                // save.
                TableState(1).modified = 1;
                ASSERT_EQ(0, SaveRecord(1, nullptr, false));
                UnloadRecord(1);
            }
            // Asked for last, after all three saves, because the next process sees only what is in
            // the file.
            RequestCacheFlush(false);
        },
        Layers());
    ASSERT_TRUE(made.Bool("open"));

    // Position 2 lies in the middle of the three records, so a fetch that stopped at the first or
    // last one would be noticed.
    testsupport::ChildOutcome first = RunInNewProcess([&] { FetchAndReport(2); }, Layers());
    EXPECT_EQ(0, first.Int("error"));
    EXPECT_EQ("1,2,3", first.Text("categories"));
    EXPECT_EQ("10,20,30", first.Text("values"));
    EXPECT_EQ(kChartValueLong, first.Int("valueKind"));
    EXPECT_EQ("20,40,60", first.Text("doubled"));
    EXPECT_EQ(2, first.Int("position")) << "the selection stands where it stood";

    testsupport::ChildOutcome changed = RunInNewProcess(
        [&] {
            // Record numbers count from 0: number 1 is the second record made, with C 2 and V 20.
            // Its V becomes 25, so the next fetch gives 25 and, by the formula, 50.
            ASSERT_TRUE(LoadRecordImage(1, 1, false, false, nullptr));
            Put(TableState(1).image, 2, int32_t(25));
            TableState(1).modified = 1;
            ASSERT_EQ(0, SaveRecord(1, nullptr, false));
            UnloadRecord(1);
            RequestCacheFlush(false);
        },
        Layers());
    ASSERT_TRUE(changed.Bool("ran"));

    // Starting at position 0, the fetch still reads all three records and must return to 0, not
    // stay on one of them.
    testsupport::ChildOutcome second = RunInNewProcess([&] { FetchAndReport(0); }, Layers());
    EXPECT_EQ(0, second.Int("error"));
    EXPECT_EQ("10,25,30", second.Text("values"));
    EXPECT_EQ("20,50,60", second.Text("doubled"));
    EXPECT_EQ(0, second.Int("position"));
}

// The structure has its table but no record is made and nothing is selected, so the fetch has no
// rows to read.
TEST_F(ChartFetchRunTest, AnEmptySelectionIsTold)
{
    MakeStructure({ { "C", kFieldLongValue, 0, 0 }, { "V", kFieldLongValue, 0, 0 } });
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            ChartSetHostDispatcher(nullptr);
            Handle series = nullptr;
            ChartNewValueArray(1, &series);
            ChartSetSeries(series, 1, { 2, 0, 0 });
            Handle cats = nullptr, fetched = nullptr;
            testsupport::ChildReport("error",
                                     int64_t(ChartFetchSelection(nullptr, 1, 1, series, true, &cats, &fetched)));
            // Both handles start null and must still be null after the error, which is why only
            // the series array is disposed.
            testsupport::ChildReport("nothing", cats == nullptr && fetched == nullptr);
            ChartDisposeValueArray(&series);
        },
        Layers());
    EXPECT_EQ(kChartErrEmptySelection, out.Int("error"));
    EXPECT_TRUE(out.Bool("nothing"));
}

} // namespace
