// Charts made by command from a table the program's way: the program opens a data
// file whose records hold categories, series and values; commands 26 and 28 read
// the table's selection through the chart's own host calls (the program's
// dispatcher, no stand-in) and build the chart's columns from it.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "engine/database/CurrentSelections.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/LanguageProcess.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartStart.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/SevenQPluginApi.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// Runs chart commands against a real data file in two child processes. The first writes four
// records and flushes them. The second opens the file again, makes a document with command 10,
// builds charts from the selected records with commands 26 and 28, and reports codes and columns
// by name for the parent to compare. The commands share one cell, which initialising fills and
// releasing ends, and each passes its parameters as raw bytes.
class ChartTableRunTest : public DatabaseRunFixture {
protected:
    std::vector<UpperLayer> Layers()
    {
        // Each entry pairs a start with its stop. The chart comes last, after the engine, language
        // and gateway that its commands go through.
        return { { StartEngineCore, StopEngineCore },
                 { StartLanguageRuntime, ReleaseLanguageGlobals },
                 { InstallPluginGateway, ReleasePluginGateway },
                 { InstallChart, ReleaseChart } };
    }
};

// The value's size is passed along as the field's, so T must have the width the field stores:
// int32_t for the long fields here. A failed assertion leaves only this function, not its caller.
template <typename T> void Put(Handle image, int16_t field, T v) { ASSERT_TRUE(SetRecordFieldBytes(image, field, &v, sizeof v)); }

// A command run through the chart's entry; the code it left and its 32-bit result.
struct Ran {
    int32_t code;
    int32_t result;
};
Ran RunCommand(int32_t* cell, int32_t command, std::vector<std::vector<uint8_t>>& args)
{
    // The commands take an array of pointers to their parameters, so the byte vectors must outlive
    // the call.
    std::vector<void*> pointers;
    for (auto& a : args)
        pointers.push_back(a.data());
    uint8_t result[kLanguageRecordSize] = {};
    ChartPluginMain(command, pointers.data(), cell, result);
    std::vector<uint8_t> text(256, 0);
    void* last[1] = { text.data() };
    uint8_t code[kLanguageRecordSize] = {};
    // Command 13 answers with the code of the command before it, so it has to follow directly, on
    // the same cell.
    ChartPluginMain(13, last, cell, code);
    Ran r {};
    std::memcpy(&r.code, code, 4);
    std::memcpy(&r.result, result, 4);
    return r;
}
std::vector<uint8_t> I16(int16_t v)
{
    std::vector<uint8_t> b(2);
    std::memcpy(b.data(), &v, 2);
    return b;
}
std::vector<uint8_t> I32(int32_t v)
{
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

// "category:value,value;..." of the chart's columns.
std::string Columns(ChartDocument& doc, int32_t id)
{
    Handle chart = nullptr;
    // The failure is returned as text, so it reaches the parent through the ordinary report and
    // shows up in the comparison.
    if (ChartResolveObjectRef(doc, kChartObjChart, id, &chart) != 0)
        return "no chart";
    Handle record = ChartRecordOfObject(chart);
    Handle cats = ChartHandleOf(ChartRecordGet32(record, kCrCategories));
    Handle series = ChartHandleOf(ChartRecordGet32(record, kCrSeries));
    std::string out;
    for (int32_t c = 1; c <= ChartColumnCount(cats); ++c) {
        out += std::to_string(int32_t(ChartColumnNumber(nullptr, false, c, cats))) + ":";
        for (int16_t s = 1; s <= ChartSeriesCount(series); ++s) {
            ChartSeriesEntry e {};
            ChartGetSeries(series, s, &e);
            out += (s > 1 ? "," : "") + std::to_string(int32_t(ChartColumnNumber(nullptr, false, c, ChartHandleOf(e.column))));
        }
        out += ";";
    }
    return out;
}

TEST_F(ChartTableRunTest, ChartsAreMadeFromTheSelectionOfATable)
{
    MakeStructure({ { "C", kFieldLongValue, 0, 0 }, { "S", kFieldLongValue, 0, 0 }, { "V", kFieldLongValue, 0, 0 } });
    testsupport::ChildOutcome made = RunInNewProcess(
        [&] {
            const int32_t rows[4][3] = { { 1, 10, 5 }, { 2, 10, 6 }, { 1, 20, 7 }, { 1, 10, 3 } };
            for (const auto& row : rows) {
                ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
                // Fields are numbered from 1, while the row array starts at 0.
                for (int16_t f = 0; f < 3; ++f)
                    Put(TableState(1).image, int16_t(f + 1), row[f]);
                // Put writes straight into the record image, so the record is marked as modified
                // by hand before it is saved.
                TableState(1).modified = 1;
                ASSERT_EQ(0, SaveRecord(1, nullptr, false));
                UnloadRecord(1);
            }
            // The next process sees only what is in the file, so the cached records are sent there
            // before this one ends.
            RequestCacheFlush(false);
        },
        Layers());
    ASSERT_TRUE(made.Bool("open"));

    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            ChartSetHostDispatcher(nullptr);
            int32_t cell = 0;
            ASSERT_EQ(0, ChartPluginMain(kChartInitialise, nullptr, &cell, nullptr));
            // The commands read the table's current selection, so it must be made before they run.
            SelectAllRecords(1);
            std::vector<std::vector<uint8_t>> none;
            const Ran doc = RunCommand(&cell, 10, none);
            LanguageValueRecord series = MakeUndefined();
            ASSERT_TRUE(DeclareArray(series, kLvLong, 1, true, 0, true));
            LanguageValueRecord three = MakeLong(3);
            ASSERT_TRUE(SetArrayElementAt(series, 1, 0, three));
            std::vector<uint8_t> array(kLanguageRecordSize);
            // This copies the record that describes the array and not the array's elements, so
            // series must stay alive through both runs and is cleared once, at the end.
            std::memcpy(array.data(), static_cast<const void*>(&series), kLanguageRecordSize);
            for (int16_t merge : { 0, 1 }) {
                std::vector<std::vector<uint8_t>> args { I32(doc.result), I16(2), I16(3), I16(merge), I16(1), I16(1), array };
                const Ran fields = RunCommand(&cell, 26, args);
                testsupport::ChildReport("fields" + std::to_string(merge) + "Code", int64_t(fields.code));
                testsupport::ChildReport("fields" + std::to_string(merge),
                                         Columns(*ChartDocumentOf(doc.result), fields.result));
            }
            std::vector<std::vector<uint8_t>> args { I32(doc.result), I16(2), I16(3), I16(0), I16(0), I16(1), I16(1),
                                                     I16(2), I16(3) };
            const Ran table = RunCommand(&cell, 28, args);
            testsupport::ChildReport("tableCode", int64_t(table.code));
            testsupport::ChildReport("table", Columns(*ChartDocumentOf(doc.result), table.result));
            ClearValue(series);
            ChartPluginMain(kChartRelease, nullptr, &cell, nullptr);
        },
        Layers());
    EXPECT_EQ(0, out.Int("fields0Code"));
    // The selection keeps the order in which the records were saved, and category 1 appears three
    // times because nothing is merged.
    EXPECT_EQ("1:5;2:6;1:7;1:3;", out.Text("fields0")) << "one category per record";
    EXPECT_EQ(0, out.Int("fields1Code"));
    // Category 1 adds up to 5 + 7 + 3 = 15; category 2 has the single 6.
    EXPECT_EQ("1:15;2:6;", out.Text("fields1")) << "equal categories merged, in the order they first occur";
    EXPECT_EQ(0, out.Int("tableCode"));
    // For category 1, S = 10 gives 5 + 3 = 8 and S = 20 gives 7. Category 2 has no record with S =
    // 20, so that cell is 0.
    EXPECT_EQ("1:8,7;2:6,0;", out.Text("table")) << "a series per distinct S, each cell the sum of V";
}

} // namespace
