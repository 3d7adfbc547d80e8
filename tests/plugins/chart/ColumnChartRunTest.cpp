// A column chart the program's way: one run stores records in a data file, a new run
// with the chart started reads the table's selection through the chart's host calls,
// makes a column chart of it in a chart object, draws the object into pixels, and the
// bars read back from the pixels stand as high as the records' values say.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "engine/database/CurrentSelections.h"
#include "language/runtime/LanguageProcess.h"
#include "plugins/chart/ChartAxes.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDataModel.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartStart.h"
#include "plugins/chart/ChartTypeHandlers.h"
#include "plugins/chart/ColumnChart.h"
#include "plugins/gateway/PluginApi.h"
#include "tests/support/RecordingPort.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// Each test here runs two child processes. The first creates records, saves them and flushes the
// cache; the second starts the same layers, selects the records, fetches the selection into
// category and series columns, builds a chart record from them, places it in an object and draws
// it. Results come back to the parent as named reports, so the comparisons of values, labels and
// pixels stand after the runs. Inside a child, the view must be reset before any conversion
// between pixels and document units, and a port must be current before drawing.
class ColumnChartRunTest : public DatabaseRunFixture {
protected:
    // Both runs are given this same list. It climbs from the engine core to the chart, and each
    // entry pairs a start function with the function that ends that layer.
    std::vector<UpperLayer> Layers()
    {
        return { { StartEngineCore, StopEngineCore },
                 { StartLanguageRuntime, ReleaseLanguageGlobals },
                 { InstallPluginGateway, ReleasePluginGateway },
                 { InstallChart, ReleaseChart } };
    }
};

// Writes exactly sizeof v bytes, so T must have the field's stored width: the long fields here are
// given int32_t. ASSERT_TRUE leaves Put only, so the caller goes on to its next statement after a
// failure.
template <typename T> void Put(Handle image, int16_t field, T v) { ASSERT_TRUE(SetRecordFieldBytes(image, field, &v, sizeof v)); }

// The bars of the chart drawn at `origin`: each bar's height in pixels of its
// series' colour, scanned down the middle of the bar.
std::vector<int32_t> PixelHeights(formtest::RecordingPort& port, Handle record, TbPoint origin)
{
    std::vector<int32_t> heights;
    ChartFillStyle fill {};
    ChartSeriesFill(record, 1, &fill);
    // The colour sits in the upper three bytes; the shift brings it into the form Pixel returns.
    // The cast to unsigned comes first so that a set top bit is not smeared downwards.
    const uint32_t colour = uint32_t(fill.colour) >> 8;
    // Bars are in the chart's own coordinates, so only the horizontal origin is added: the scan
    // covers the whole column and needs no vertical one. The colour is that of series 1, so this
    // suits charts with a single series.
    for (const TbRect& bar : ChartColumnBars(record)) {
        const int16_t h = int16_t((bar.left + bar.right) / 2 + origin.h);
        int32_t n = 0;
        // 300 is the height of the port the test draws into; a taller port would need a longer
        // scan.
        for (int16_t v = 0; v < 300; ++v)
            n += port.Pixel(h, v) == colour ? 1 : 0;
        heights.push_back(n);
    }
    return heights;
}

TEST_F(ColumnChartRunTest, TheBarsOfAStartedChartFollowTheRecordsValues)
{
    MakeStructure({ { "C", kFieldLongValue, 0, 0 }, { "V", kFieldLongValue, 0, 0 } });
    // The 0 lets the automatic axis start at 0 and the 100 lets it end at 100, so a value is also
    // its percentage of the plot's height.
    const int32_t values[4] = { 0, 60, 20, 100 };
    testsupport::ChildOutcome made = RunInNewProcess(
        [&] {
            for (int32_t r = 1; r <= 4; ++r) {
                ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
                Put(TableState(1).image, 1, r);
                Put(TableState(1).image, 2, values[r - 1]);
                TableState(1).modified = 1;
                ASSERT_EQ(0, SaveRecord(1, nullptr, false));
                UnloadRecord(1);
            }
            // The next run is another process and shares no memory with this one: the records have
            // to reach the data file before this run ends.
            RequestCacheFlush(false);
        },
        Layers());
    ASSERT_TRUE(made.Bool("open"));

    testsupport::ChildOutcome drawn = RunInNewProcess(
        [&] {
            ChartSetHostDispatcher(nullptr);
            // The fetch below reads the current selection, so the records must be selected first.
            SelectAllRecords(1);
            Handle series = nullptr;
            ASSERT_EQ(0, ChartNewValueArray(1, &series));
            // The 2 names field V, the second field of the structure; the fetch below takes its
            // category from field 1.
            ChartSetSeries(series, 1, { 2, 0, 0 });
            ChartNewChartArgs args;
            args.type = 2;
            args.frame = { 0, 0, 240, 320 };
            ASSERT_EQ(0, ChartFetchSelection(nullptr, 1, 1, series, true, &args.categories, &args.series));
            // This array only told the fetch which field to read. The chart is built from the two
            // outputs in args.
            ChartDisposeValueArray(&series);

            formtest::RecordingPort port(400, 300);
            // ChartDrawObject is given no port, so the recording one has to be current before the
            // drawing starts.
            port.MakeCurrent();
            ChartDocument doc {};
            ChartResetView(doc);
            Handle record = nullptr;
            // The code is reported, not asserted, so that the parent can show it; the null check
            // after it stops the child before the record is used.
            testsupport::ChildReport("made", int64_t(ChartNewChartRecord(&doc, args, &record)));
            ASSERT_NE(record, nullptr);
            // Labels off: where the plot lies then depends on no font.
            ChartRecordBytes(record)[kCrValueLabelPlace] = 0;
            ChartRecordBytes(record)[kCrCategoryLabelPlace] = 0;
            Handle object = nullptr;
            // Document units grow upwards, so the bottom edge is negative. The size equals
            // args.frame, 240 by 320 pixels.
            const ChartDocRect bounds { 0, 0, -ChartPixelsToDoc(doc, 240), ChartPixelsToDoc(doc, 320) };
            ASSERT_EQ(0, ChartNewChartObject(doc, bounds, record, &object));
            ChartSetChartBounds(doc, bounds, object);
            ChartDrawObject(doc, object);

            const TbPoint origin = ChartDocToWindowPoint(doc, { bounds.top, bounds.left });
            const ChartFrameLayout f = ChartFrameOf(record, false);
            const ChartScale s = ChartReadScale(record);
            std::vector<int32_t> expected;
            // Window positions grow downwards, so the position of the minimum less that of the
            // value is a height of 0 or more.
            for (int32_t i = 1; i <= ChartCategoryCountOf(record); ++i)
                expected.push_back(ChartValuePosition(f, s, s.minimum) - ChartValuePosition(f, s, ChartAxisValue(nullptr, record, 1, i)));
            testsupport::ChildReport("expected", expected);
            testsupport::ChildReport("pixels", PixelHeights(port, record, origin));
            testsupport::ChildReport("minimum", int64_t(s.minimum));
            testsupport::ChildReport("plotHeight", int64_t(f.plot.bottom - f.plot.top));
            // The chart is reached through the object, so it goes before the object's own handle
            // does.
            ChartDisposeChartOfObject(doc, object);
            ChartDisposeHandle(object);
        },
        Layers());
    EXPECT_EQ(0, drawn.Int("made"));
    EXPECT_EQ(0, drawn.Int("minimum"));
    const std::vector<int32_t> expected = drawn.Ints("expected");
    const std::vector<int32_t> pixels = drawn.Ints("pixels");
    ASSERT_EQ(4u, expected.size());
    ASSERT_EQ(4u, pixels.size());
    const int64_t plot = drawn.Int("plotHeight");
    // With a plot 200 pixels high, for instance, the value 60 should stand about 120 pixels high.
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The value's share of the axis, less the bar's frame.
        EXPECT_NEAR(double(values[i]) / 100 * plot, double(expected[i]), 1.0);
        // The frame takes one pixel at the top and one at the foot, which leaves the fill 2 short.
        // The max keeps the bar of value 0 at 0 instead of -2.
        EXPECT_NEAR(double(std::max(expected[i] - 2, 0)), double(pixels[i]), 2.0);
    }
    // The checks above follow the plot's height, so they would also pass on a tiny plot; this one
    // demands a bar of real size.
    EXPECT_GT(pixels[3], 150);
}

// The same chart with its categories from an alpha field: the categories hold the
// records' texts whole (one as long as the field allows) and the chart draws them as
// its category labels.
TEST_F(ColumnChartRunTest, TextCategoriesOfAStartedChartAreTheRecordsTexts)
{
    MakeStructure({ { "Region", kFieldAlpha, 20, 0 }, { "V", kFieldLongValue, 0, 0 } });
    const std::vector<std::string> names = { "North", "South", "Twenty characters ok" };
    testsupport::ChildOutcome made = RunInNewProcess(
        [&] {
            for (size_t r = 0; r < names.size(); ++r) {
                ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
                // An alpha value is a length byte followed by its characters: "North" becomes 6
                // bytes, the first of them 5. The size passed on includes the length byte.
                const std::string alpha = char(names[r].size()) + names[r];
                ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 1, alpha.data(), int32_t(alpha.size())));
                Put(TableState(1).image, 2, int32_t(10 * (r + 1)));
                TableState(1).modified = 1;
                ASSERT_EQ(0, SaveRecord(1, nullptr, false));
                UnloadRecord(1);
            }
            RequestCacheFlush(false);
        },
        Layers());
    ASSERT_TRUE(made.Bool("open"));

    testsupport::ChildOutcome drawn = RunInNewProcess(
        [&] {
            ChartSetHostDispatcher(nullptr);
            SelectAllRecords(1);
            Handle series = nullptr;
            ASSERT_EQ(0, ChartNewValueArray(1, &series));
            ChartSetSeries(series, 1, { 2, 0, 0 });
            ChartNewChartArgs args;
            args.type = 2;
            // Labels stay on in this test, since they are what it checks; their place does not
            // matter.
            args.frame = { 0, 0, 300, 600 };
            ASSERT_EQ(0, ChartFetchSelection(nullptr, 1, 1, series, true, &args.categories, &args.series));
            ChartDisposeValueArray(&series);
            testsupport::ChildReport("kind", int64_t(ChartColumnKindOf(args.categories)));
            for (int32_t i = 1; i <= ChartColumnCount(args.categories); ++i) {
                ChartTypedValue v;
                ASSERT_TRUE(ChartGetColumnValue(nullptr, i, &v, args.categories));
                // The fetched text has the same shape as the stored one: the length in byte 0, the
                // characters from byte 1.
                testsupport::ChildReport("category", std::string(reinterpret_cast<char*>(v.value + 1), v.value[0]));
            }

            formtest::RecordingPort port(700, 400);
            port.MakeCurrent();
            ChartDocument doc {};
            ChartResetView(doc);
            Handle record = nullptr;
            ASSERT_EQ(0, ChartNewChartRecord(&doc, args, &record));
            Handle object = nullptr;
            const ChartDocRect bounds { 0, 0, -ChartPixelsToDoc(doc, 300), ChartPixelsToDoc(doc, 600) };
            ASSERT_EQ(0, ChartNewChartObject(doc, bounds, record, &object));
            ChartSetChartBounds(doc, bounds, object);
            ChartDrawObject(doc, object);
            for (const formtest::DrawCall& c : port.Calls())
                if (c.what == "text")
                    testsupport::ChildReport("drawn", c.text);
            ChartDisposeChartOfObject(doc, object);
            ChartDisposeHandle(object);
        },
        Layers());
    EXPECT_EQ(kChartValueString, drawn.Int("kind"));
    // Repeated reports under one name are gathered in order, so this also checks that the
    // categories follow the order in which the records were saved.
    EXPECT_EQ(names, drawn.All("category"));
    const std::vector<std::string> texts = drawn.All("drawn");
    for (const std::string& name : names) {
        // A search, not a comparison of lists, because other texts may be drawn too. The name must
        // match one text call whole, so a label cut short or split over two calls would fail.
        EXPECT_NE(std::find(texts.begin(), texts.end(), name), texts.end()) << name << " is drawn as a label";
    }
}

} // namespace
