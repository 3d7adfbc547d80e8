// Column and picture charts through their type handler: the cluster layout, stacked
// and proportional bars (an all-zero category included), the options record and its
// ranges, the saved type block, hit tests, and the bars drawn into pixels with their
// series' colours at the heights of their values, also from a damaged record.
#include "plugins/chart/ColumnChart.h"

#include "plugins/chart/ChartAxes.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypeHandlers.h"
#include "plugins/chart/ChartTypes.h"
#include "tests/support/RecordingPort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The colour of port pixels that nothing was drawn on, in the same 0x00RRGGBB form as FillColour.
constexpr uint32_t kWhite = 0xFFFFFF;

// Builds charts from plain integer vectors and drives them through type messages, then compares
// the bar rectangles with positions worked out from the frame layout and the scale, or with pixels
// in a recording port. Bars and layouts are relative to the chart's frame, while drawing and hit
// tests use port coordinates, so tests with a frame away from 0, 0 add its origin. A layout or
// scale is a snapshot: after an option changes it has to be read again. Changes written straight
// into a record's bytes may need a message before the layout follows them.
class ColumnChartTest : public ::testing::Test {
protected:
    // The handlers must be in place before the first chart is made, since the tests reach the
    // chart types through them.
    void SetUp() override
    {
        ChartResetView(doc_);
        ChartInstallTypeHandlers();
    }
    // Disposes the records gathered in records_, so a test must not dispose one of those itself,
    // and must add any record it makes without Chart.
    void TearDown() override
    {
        for (Handle& r : records_)
            ChartDisposeChartRecord(&doc_, &r);
    }

    // A chart of integer series (one vector per series, one value per category).
    Handle Chart(int16_t type, const std::vector<std::vector<int16_t>>& series, TbRect frame = { 0, 0, 200, 300 })
    {
        ChartNewChartArgs args;
        args.type = type;
        args.frame = frame;
        // Series and categories are numbered from 1 in the chart's calls, hence the + 1 on the
        // vector indexes below.
        ChartNewValueArray(int32_t(series.size()), &args.series);
        for (size_t s = 0; s < series.size(); ++s) {
            Handle c = nullptr;
            ChartNewValueCell(nullptr, kChartValueInteger, 0, int32_t(series[s].size()), &c);
            for (size_t i = 0; i < series[s].size(); ++i) {
                ChartTypedValue v;
                v.kind = kChartValueInteger;
                // An integer value occupies the first two bytes of the value's storage, matching
                // the kind set above.
                std::memcpy(v.value, &series[s][i], 2);
                ChartCopyTypedValue(nullptr, int32_t(i + 1), v, c);
            }
            // The series entry carries the cell's handle as a number, so the cell must outlive
            // this loop and is not disposed here.
            ChartSetSeries(args.series, int16_t(s + 1), { 0, 0, ChartHandleValue(c) });
        }
        Handle r = nullptr;
        // EXPECT, because ASSERT returns without a value and cannot be used in a method that
        // returns a Handle.
        EXPECT_EQ(0, ChartNewChartRecord(&doc_, args, &r));
        records_.push_back(r);
        return r;
    }
    // Labels off, so that no font decides where the plot lies.
    void Plain(Handle r)
    {
        ChartRecordBytes(r)[kCrValueLabelPlace] = 0;
        ChartRecordBytes(r)[kCrCategoryLabelPlace] = 0;
        // Writing the bytes does not move the plot; the recompute lays the chart out again without
        // the labels.
        EXPECT_EQ(0, ChartTypeMessage(&doc_, kChartMsgRecompute, nullptr, nullptr, r));
    }
    // Sends the fields as a packed array of 16-bit numbers. As the tests show, index 1 makes the
    // bars horizontal, index 2 is the stacking (0 none, 1 stacked, 2 proportional), index 3 the
    // overlap and index 4 the gap, both in percent. The result is the message's code, which is 0
    // even when a field was ignored.
    int16_t SetOptions(Handle r, std::vector<int16_t> fields)
    {
        Handle h = ChartNewHandle(int32_t(2 * fields.size()));
        std::memcpy(*h, fields.data(), 2 * fields.size());
        const int16_t e = ChartTypeMessage(&doc_, kChartMsgOptionsSet, h, nullptr, r);
        ChartDisposeHandle(h);
        return e;
    }
    // The handler makes the handle and stores it through the pointer; disposing it falls to the
    // caller. The number of fields follows from its size: five for a column chart, nine for a
    // picture chart.
    std::vector<int16_t> Options(Handle r)
    {
        Handle h = nullptr;
        EXPECT_EQ(0, ChartTypeMessage(&doc_, kChartMsgOptionsGet, &h, nullptr, r));
        std::vector<int16_t> out(size_t(TbHandleGetSize(h) / 2));
        std::memcpy(out.data(), *h, size_t(TbHandleGetSize(h)));
        ChartDisposeHandle(h);
        return out;
    }
    // The series' fill colour as a pixel (0x00RRGGBB).
    uint32_t FillColour(Handle r, int16_t series)
    {
        ChartFillStyle f {};
        EXPECT_TRUE(ChartSeriesFill(r, series, &f));
        // Drops the low byte of the stored colour: 0x80C08000 becomes 0x80C080.
        return uint32_t(f.colour) >> 8;
    }

    ChartDocument doc_ {};
    std::vector<Handle> records_;
};

TEST(ColumnLayoutTest, ClustersShareTheirSlotByOverlapAndGap)
{
    // The expected widths follow from slot = width * (series - (series - 1) * overlap / 100 + gap
    // / 100). For a slot of 70 with 2 series, overlap 50 and gap 25 that is 70 / 1.75 = 40; the
    // step is the half not overlapped, 20, and half of the gap, 5, stands before the first bar.
    struct Case {
        double slot;
        int16_t series, overlap, gap;
        double width, step, first;
    } cases[] = {
        { 100, 3, 0, 25, 100 / 3.25, 100 / 3.25, 100 / 3.25 * 0.125 },
        { 100, 3, 100, 25, 80, 0, 10 },
        { 70, 2, 50, 25, 40, 20, 5 },
        { 100, 1, 0, 0, 100, 100, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.series << " series, overlap " << c.overlap << ", gap " << c.gap);
        const ChartClusterLayout l = ChartLayOutCluster(c.slot, c.series, c.overlap, c.gap);
        EXPECT_NEAR(c.width, l.width, 1e-9);
        EXPECT_NEAR(c.step, l.step, 1e-9);
        EXPECT_NEAR(c.first, l.first, 1e-9);
        // The cluster stands centred in its slot.
        EXPECT_NEAR(c.slot - (l.first + l.step * (c.series - 1) + l.width), l.first, 1e-9);
    }
}

TEST_F(ColumnChartTest, BarsStandFromTheAxisToTheirValuesInCategoryThenSeriesOrder)
{
    // With a 0 among the values the automatic minimum is 0.
    Handle r = Chart(2, { { 0, 40 }, { 20, 80 }, { 30, 60 } });
    Plain(r);
    const ChartFrameLayout f = ChartFrameOf(r, false);
    const ChartScale s = ChartReadScale(r);
    const std::vector<TbRect> bars = ChartColumnBars(r);
    ASSERT_EQ(6u, bars.size());
    // Listed as the bars come, the series running fastest: index 4 is category 2, series 2, which
    // is 80.
    const int16_t values[6] = { 0, 20, 30, 40, 80, 60 };
    // Overlap 0 and gap 25 are what a new column chart starts with, so no options are set here.
    const ChartClusterLayout c = ChartLayOutCluster(ChartDivision(f), 3, 0, 25);
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(f.categoryLine, bars[size_t(n)].bottom);
        EXPECT_EQ(ChartValuePosition(f, s, values[n]), bars[size_t(n)].top);
        const double left = ChartCategoryStart(f, n / 3 + 1) + c.first + c.step * (n % 3);
        // Each edge is cut to a whole pixel on its own. The right edge must be derived from the
        // uncut left, or it could be a pixel off.
        EXPECT_EQ(int16_t(left), bars[size_t(n)].left);
        EXPECT_EQ(int16_t(left + c.width), bars[size_t(n)].right);
    }
    // Heights follow the values: 80 is twice 40.
    EXPECT_NEAR(2.0 * (bars[3].bottom - bars[3].top), bars[4].bottom - bars[4].top, 1.0);
}

TEST_F(ColumnChartTest, StackedAndProportionalBarsAndAnAllZeroCategory)
{
    // Proportional bars take their share of the sum of magnitudes. The first category has 1 + 3 =
    // 4, so shares of 25 and 75; the second sums to 0; the third has 2 + 1 = 3, so 66.7 upwards
    // and 33.3 downwards.
    Handle r = Chart(2, { { 1, 0, 2 }, { 3, 0, -1 } });
    Plain(r);
    ASSERT_EQ(0, SetOptions(r, { 4, 0, 2, 100, 25 }));
    const ChartFrameLayout f = ChartFrameOf(r, false);
    const ChartScale s = ChartReadScale(r);
    std::vector<TbRect> bars = ChartColumnBars(r);
    ASSERT_EQ(6u, bars.size());
    // 1 and 3 fill 0 to 25 and 25 to 100.
    EXPECT_EQ(ChartValuePosition(f, s, 0), bars[0].bottom);
    EXPECT_EQ(ChartValuePosition(f, s, 25), bars[0].top);
    EXPECT_EQ(ChartValuePosition(f, s, 25), bars[1].bottom);
    EXPECT_EQ(ChartValuePosition(f, s, 100), bars[1].top);
    // The category of zeros: no division, bars of no height.
    EXPECT_EQ(bars[2].top, bars[2].bottom);
    EXPECT_EQ(bars[3].top, bars[3].bottom);
    // 2 and -1: the positive bar on the positive sum, the negative one below 0.
    EXPECT_NEAR(ChartValuePosition(f, s, 100 * 2.0 / 3), bars[4].top, 1);
    EXPECT_EQ(ChartValuePosition(f, s, 0), bars[5].top);
    EXPECT_NEAR(ChartValuePosition(f, s, -100.0 / 3), bars[5].bottom, 1);
    // Overlap 100: the bars of a category stand at the same place.
    EXPECT_EQ(bars[0].left, bars[1].left);

    // Plain stacking.
    ASSERT_EQ(0, SetOptions(r, { 4, 0, 1, 100, 25 }));
    // The axis now counts sums instead of percentages, so the scale read before the change no
    // longer fits. In the first category the second bar spans 1 to 1 + 3 = 4.
    const ChartScale st = ChartReadScale(r);
    bars = ChartColumnBars(r);
    EXPECT_EQ(ChartValuePosition(f, st, 1), bars[1].bottom);
    EXPECT_EQ(ChartValuePosition(f, st, 4), bars[1].top);
}

TEST_F(ColumnChartTest, OptionsKeepTheirRanges)
{
    Handle r = Chart(2, { { 1, 2 } });
    // The defaults: upright, unstacked, no overlap, a gap of 25.
    EXPECT_EQ((std::vector<int16_t> { 4, 0, 0, 0, 25 }), Options(r));
    struct Case {
        const char* what;
        std::vector<int16_t> given, kept;
    } cases[] = {
        { "all in range", { 4, 1, 2, 40, 60 }, { 4, 1, 2, 40, 60 } },
        { "a gap of 150 is held to 100", { 4, 1, 2, 40, 150 }, { 4, 1, 2, 40, 100 } },
        { "negative fields are ignored", { 4, -1, -1, -1, -1 }, { 4, 1, 2, 40, 100 } },
        { "a stacking of 3 is ignored", { 4, 0, 3, 0, 0 }, { 4, 0, 2, 0, 0 } },
    };
    // The cases run in order on one record and build on each other. The negative fields keep what
    // the second case left, and the last case keeps the stacking of 2 while its zeros are taken,
    // so the order must stay.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(0, SetOptions(r, c.given));
        EXPECT_EQ(c.kept, Options(r));
    }
    // With a date value axis a column chart takes no stacking.
    ChartRecordBytes(r)[kCrAxisKind] = kChartAxisDate;
    // The record still has the stacking of 2 from the cases above, so it is cleared first. The
    // next call then returns 0 as well, though its stacking of 1 is not taken.
    ASSERT_EQ(0, SetOptions(r, { 4, 0, 0, 0, 0 }));
    ASSERT_EQ(0, SetOptions(r, { 4, 0, 1, 0, 0 }));
    EXPECT_EQ(0, Options(r)[2]);
}

TEST_F(ColumnChartTest, TheSavedBlockMakesTheSameChartAgainWithoutItsGeometryHandle)
{
    Handle r = Chart(2, { { 5, 7 }, { 6, 8 } });
    // Every setting after the leading 4 differs from its default, so a block that was not read
    // back would show in the comparison below.
    ASSERT_EQ(0, SetOptions(r, { 4, 1, 1, 30, 70 }));
    Handle block = nullptr;
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgSaveData, &block, nullptr, r));
    ASSERT_EQ(10, TbHandleGetSize(block));
    int32_t geometry = -1;
    // The first four bytes are the place of the geometry handle. A handle means nothing outside
    // the running chart that owns it, so the saved block must hold 0 there.
    std::memcpy(&geometry, *block, 4);
    EXPECT_EQ(0, geometry);

    Handle again = Chart(2, { { 5, 7 }, { 6, 8 } });
    // The record already has type data from its making; that is released before the block sets it
    // up anew.
    ChartTypeMessage(&doc_, kChartMsgRelease, nullptr, nullptr, again);
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgNew, block, nullptr, again));
    EXPECT_EQ(Options(r), Options(again));
    // Two series of two categories give four bars, so a layout was made although the block brought
    // none.
    EXPECT_EQ(4u, ChartColumnBars(again).size());
    // Starts at 0 so that the 1 can only come from the message: the horizontal option travelled
    // with the block.
    int32_t horizontal = 0;
    ChartTypeMessage(&doc_, kChartMsgAxesSwapped, nullptr, &horizontal, again);
    EXPECT_EQ(1, horizontal);
    ChartDisposeHandle(block);

    // A copy lays out its own bars.
    Handle copy = nullptr;
    ASSERT_EQ(0, ChartDuplicateChartRecord(&doc_, r, &copy));
    records_.push_back(copy);
    // A shared handle would tie the two records' layouts and lifetimes together, although each is
    // disposed on its own.
    EXPECT_NE(ChartTypeGeometry(copy), ChartTypeGeometry(r));
    EXPECT_EQ(ChartColumnBars(r).size(), ChartColumnBars(copy).size());
}

TEST_F(ColumnChartTest, HitTestsFindTheBarItsSeriesAndThePlot)
{
    Handle r = Chart(2, { { 50, 0 }, { 100, 0 } }, { 20, 30, 220, 330 });
    Plain(r);
    const std::vector<TbRect> bars = ChartColumnBars(r);
    const ChartFrameLayout f = ChartFrameOf(r, false);
    // Takes a point relative to the chart and adds the frame's origin, 20 down and 30 across;
    // TbPoint has the vertical part first. The part starts at -1, which no check expects, so an
    // answer that was never written is noticed.
    auto hit = [&](int16_t h, int16_t v) {
        TbPoint p { int16_t(v + 20), int16_t(h + 30) };
        int32_t part = -1;
        EXPECT_EQ(0, ChartTypeMessage(&doc_, kChartMsgHitTest, &p, &part, r));
        return part;
    };
    const TbRect& second = bars[1];
    // The high word tells the kind of part and the low word its number, here the series. The
    // second bar is category 1 of series 2, hence 2.
    EXPECT_EQ(int32_t(kChartPartData) << 16 | 2, hit(int16_t((second.left + second.right) / 2), int16_t(second.bottom - 10)));
    EXPECT_EQ(int32_t(kChartPartData) << 16 | 1, hit(int16_t(bars[0].left + 1), int16_t(bars[0].bottom - 10)));
    // The axes come before what stands in the plot: the category axis line at a bar's foot.
    EXPECT_EQ(int32_t(kChartPartAxis) << 16 | 0, hit(int16_t(bars[0].left + 1), int16_t(f.categoryLine - 1)));
    // The low word tells the axes apart: 0 is the category axis, 1 the value axis.
    EXPECT_EQ(int32_t(kChartPartAxis) << 16 | 1, hit(int16_t(f.valueLine + 2), int16_t((f.plot.top + f.plot.bottom) / 2)));
    // Above the first bar, away from any grid line: the plot.
    const ChartScale s = ChartReadScale(r);
    // The first bar ends at 50, so a point near 65 in its column meets no bar, although the bar of
    // 100 stands next to it.
    const int16_t v = int16_t((ChartValuePosition(f, s, 60) + ChartValuePosition(f, s, 70)) / 2 + 1);
    EXPECT_EQ(int32_t(kChartPartPlot) << 16, hit(int16_t(bars[0].left + 1), v));
    // Beyond the plot's bottom right corner there is nothing to hit, and the answer is a plain 0.
    EXPECT_EQ(0, hit(int16_t(f.plot.right + 5), int16_t(f.plot.bottom + 5)));
}

TEST_F(ColumnChartTest, BarsAreDrawnInTheirSeriesColoursAtTheHeightsOfTheirValues)
{
    formtest::RecordingPort port(360, 260);
    port.MakeCurrent();
    // The last category holds only zeros. It brings the axis minimum to 0, without which heights
    // would not be in proportion to values; its own two bars are left out of the loop.
    Handle r = Chart(2, { { 25, 75, 0 }, { 50, 100, 0 } }, { 10, 20, 230, 340 });
    Plain(r);
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgDraw, nullptr, nullptr, r));
    const std::vector<TbRect> bars = ChartColumnBars(r);
    ASSERT_EQ(6u, bars.size());
    const int16_t values[4] = { 25, 50, 75, 100 };
    int heights[4] = {};
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        // Bars alternate between the two series, so an even index is series 1 and an odd one
        // series 2.
        const uint32_t colour = FillColour(r, int16_t(n % 2 + 1));
        // The 20 is the frame's left edge; the 10 added to rows below is its top.
        const int16_t h = int16_t((bars[size_t(n)].left + bars[size_t(n)].right) / 2 + 20);
        for (int16_t v = 10; v < 240; ++v)
            heights[n] += port.Pixel(h, v) == colour ? 1 : 0;
        EXPECT_EQ(kWhite, port.Pixel(h, int16_t(bars[size_t(n)].top + 10 - 3))) << "above the bar";
    }
    // Counting by colour tells neighbouring bars apart only if the two series differ.
    EXPECT_NE(FillColour(r, 1), FillColour(r, 2));
    // The framed bar's colour fills its inside: heights in proportion to the values.
    const double perUnit = double(heights[3]) / values[3];
    for (int n = 0; n < 3; ++n)
        EXPECT_NEAR(values[n] * perUnit, heights[n], 3.0) << n;
    EXPECT_GT(heights[3], 100);
}

TEST_F(ColumnChartTest, ADamagedStoredScaleStillDrawsItsBars)
{
    formtest::RecordingPort port(320, 220);
    port.MakeCurrent();
    Handle r = Chart(2, { { 40, 80, 0 } });
    Plain(r);
    uint8_t* p = ChartRecordBytes(r);
    const double nan = std::numeric_limits<double>::quiet_NaN(), zero = 0;
    // With the automatic flags off, the stored numbers below are the ones the scale is read from.
    p[kCrAutoMajor] = 0;
    p[kCrAutoMinor] = 0;
    p[kCrAutoMin] = 0;
    // Copied as bytes because the record is a byte block, whose offsets need not be aligned for a
    // double.
    std::memcpy(p + kCrMajorStep, &zero, 8);
    std::memcpy(p + kCrMinorStep, &nan, 8);
    std::memcpy(p + kCrAxisMin, &nan, 8);
    // Grid lines and minor ticks are switched on so that drawing has to walk along both steps. A
    // step of 0 or NaN would never advance such a walk.
    p[kCrGridShown] = 0x0F;
    p[kCrMinorTick] = 1;
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgRecompute, nullptr, nullptr, r));
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgDraw, nullptr, nullptr, r));
    const ChartScale s = ChartReadScale(r);
    // The stored step is still 0 in the record, so a positive one shows that a usable step was put
    // in its place.
    EXPECT_GT(s.majorStep, 0);
    EXPECT_TRUE(std::isfinite(s.minimum));
    const std::vector<TbRect> bars = ChartColumnBars(r);
    ASSERT_EQ(3u, bars.size());
    // The bar of 80 is twice as high as the bar of 40 only if the minimum used instead of NaN is
    // 0.
    EXPECT_NEAR(2.0 * (bars[0].bottom - bars[0].top), bars[1].bottom - bars[1].top, 1.0);
    EXPECT_EQ(FillColour(r, 1), port.Pixel(int16_t((bars[1].left + bars[1].right) / 2), int16_t(bars[1].bottom - 3)));
}

TEST_F(ColumnChartTest, PictureChartsTileTheirSeriesPicturesAndTakeNewOnes)
{
    // Width mode 2 centred: the middle tile is centred, the first one starts before it.
    const std::vector<TbRect> tiles = ChartPictureTiles({ 0, 10, 100, 60 }, 20, 10, 1, 2, 2, 1);
    ASSERT_EQ(3u, tiles.size());
    EXPECT_EQ(5, tiles[0].left);
    EXPECT_EQ(25, tiles[1].left);
    EXPECT_EQ(45, tiles[2].left);
    EXPECT_EQ(0, tiles[1].top);
    EXPECT_EQ(100, tiles[1].bottom) << "stretched to the bar's height";
    // Here a single tile keeps the picture's own size in the bar's bottom right corner: left 60 -
    // 20 = 40, top 100 - 10 = 90.
    const std::vector<TbRect> one = ChartPictureTiles({ 0, 10, 100, 60 }, 20, 10, 2, 2, 0, 0);
    ASSERT_EQ(1u, one.size());
    EXPECT_EQ((TbRect { 90, 40, 100, 60 }).left, one[0].left);
    EXPECT_EQ(90, one[0].top);

    Handle r = Chart(3, { { 1, 2 }, { 3, 4 } });
    // A picture chart's options begin like a column chart's and go on with four more fields.
    EXPECT_EQ((std::vector<int16_t> { 8, 0, 0, 0, 25, 1, 2, 0, 1 }), Options(r));
    // The get below must return this very handle, so the chart keeps it and the test does not
    // dispose it.
    ChartSeriesPictureMessage q { 200, ChartNewHandle(12) };
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgPictureSet, &q, nullptr, r));
    ChartSeriesPictureMessage back { 200, nullptr };
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgPictureGet, &back, nullptr, r));
    EXPECT_EQ(q.picture, back.picture);
    // No series answers to this number. The message's code is not looked at; what counts is that
    // the picture stays null.
    ChartSeriesPictureMessage none { 900, nullptr };
    ChartTypeMessage(&doc_, kChartMsgPictureGet, &none, nullptr, r);
    EXPECT_EQ(nullptr, none.picture);
    // A column chart has no pictures; neither has a depth.
    Handle c = Chart(2, { { 1 } });
    // A message the type does not know gives its own code, distinct from the 0 of success: column
    // charts refuse pictures, picture charts refuse a depth.
    EXPECT_EQ(kChartMsgNotHandled, ChartTypeMessage(&doc_, kChartMsgPictureGet, &back, nullptr, c));
    int16_t depth[2] = { 5, 5 };
    EXPECT_EQ(kChartMsgNotHandled, ChartTypeMessage(&doc_, kChartMsgDepthSet, depth, nullptr, r));
    EXPECT_EQ(0, ChartTypeMessage(&doc_, kChartMsgDepthSet, depth, nullptr, c));
}

TEST_F(ColumnChartTest, ManyCategoriesGetRotatedLabelsAndSelectionsShowTheirMarks)
{
    formtest::RecordingPort port(340, 240);
    port.MakeCurrent();
    Handle few = Chart(2, { { 1, 2, 3 } });
    // The orientation is already chosen when the record is made. Three categories share a frame
    // 300 wide and stay level; twelve in 320 have less than 27 pixels each and are turned.
    EXPECT_EQ(0, ChartRecordBytes(few)[kCrCategoryLabelOrientation]);
    Handle many = Chart(2, { { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 } }, { 0, 0, 220, 320 });
    EXPECT_EQ(3, ChartRecordBytes(many)[kCrCategoryLabelOrientation]);
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgDraw, nullptr, nullptr, many));
    const ChartFrameLayout f = ChartFrameOf(many, false);
    int inked = 0;
    // Starting 6 below the plot leaves out the axis line; 220 is the frame's bottom. The frame
    // begins at 0, 0, so layout and port coordinates are the same.
    for (int16_t v = int16_t(f.plot.bottom + 6); v < 220; ++v)
        for (int16_t h = f.plot.left; h < f.plot.right; ++h)
            inked += port.Pixel(h, v) != kWhite ? 1 : 0;
    EXPECT_GT(inked, 20) << "the rotated labels under the plot";

    // The legend selected: its eight marks.
    uint8_t* r = ChartRecordBytes(few);
    r[kCrLegendShown] = 1;
    r[kCrLegendHPlace] = 3;
    r[kCrLegendVPlace] = 3;
    // The bytes alone do not place the legend; this message lays it out, and ChartLegendRect is
    // read after it.
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgLegendChanged, nullptr, nullptr, few));
    ChartRecordSet32(few, kCrSelectedPart, int32_t(kChartPartLegend) << 16);
    // A fresh port, so that nothing drawn for the other chart can pass for a mark.
    formtest::RecordingPort marks(340, 240);
    marks.MakeCurrent();
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgDrawSelection, nullptr, nullptr, few));
    const TbRect legend = ChartLegendRect(few);
    EXPECT_EQ(0u, marks.Pixel(legend.left, legend.top));
    EXPECT_EQ(0u, marks.Pixel(legend.right, legend.bottom));
    // The message draws the marks alone, not the legend, so the inside stays white. The point is a
    // little below the middle.
    EXPECT_EQ(kWhite, marks.Pixel(int16_t((legend.left + legend.right) / 2), int16_t((legend.top + legend.bottom) / 2 + 6)));
}

TEST_F(ColumnChartTest, BarsWithDepthShowTheirFrontAndTopFaces)
{
    formtest::RecordingPort port(340, 240);
    port.MakeCurrent();
    Handle r = Chart(2, { { 0, 80, 40 } });
    Plain(r);
    // The horizontal offset comes first, then the vertical: the front lies 12 to the right and 12
    // up.
    int16_t depth[2] = { 12, -12 };
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgDepthSet, depth, nullptr, r));
    int16_t back[2] = {};
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgDepthGet, back, nullptr, r));
    EXPECT_EQ(12, back[0]);
    EXPECT_EQ(-12, back[1]);
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgDraw, nullptr, nullptr, r));
    const std::vector<TbRect> bars = ChartColumnBars(r);
    ASSERT_EQ(3u, bars.size());
    const TbRect& bar = bars[1];
    const uint32_t colour = FillColour(r, 1);
    const int16_t h = int16_t((bar.left + bar.right) / 2);
    // The rectangles from ChartColumnBars are the back faces. The front face is the same rectangle
    // moved by the depth, hence + 12 and - 12.
    EXPECT_EQ(colour, port.Pixel(int16_t(h + 12), int16_t((bar.top + bar.bottom) / 2 - 12))) << "the front face";
    // The top face slants from the back's top edge to the front's. At 6 above the back it has
    // moved 6 to the right and still covers the bar's middle.
    EXPECT_EQ(colour, port.Pixel(h, int16_t(bar.top - 6))) << "the top face between back and front";
    // At 9 above the back the slanted face starts at left + 9, so left - 3 is clear of it.
    EXPECT_EQ(kWhite, port.Pixel(int16_t(bar.left - 3), int16_t(bar.top - 9))) << "beside the top face";
    // The front face is hit as the bar.
    TbPoint p { int16_t((bar.top + bar.bottom) / 2 - 12), int16_t(h + 12) };
    // The chart's frame starts at 0, 0, so the point needs no origin added.
    int32_t part = 0;
    ChartTypeMessage(&doc_, kChartMsgHitTest, &p, &part, r);
    EXPECT_EQ(int32_t(kChartPartData) << 16 | 1, part);
}

TEST_F(ColumnChartTest, APlotWithDepthHasSideWallsInItsFill)
{
    formtest::RecordingPort port(340, 240);
    port.MakeCurrent();
    Handle r = Chart(2, { { 0, 80, 40 } }, { 20, 20, 220, 320 });
    Plain(r);
    ChartFillStyle wall {};
    wall.kind = 1;
    // The pattern's first two bytes take the shade; it is copied in because the field is raw
    // bytes.
    const int16_t solid = 10000;
    std::memcpy(wall.pattern, &solid, 2);
    wall.colour = int32_t(0x80C08000u);
    // Written into the record before the draw. The pixels expected below are this colour without
    // its low byte, 0x80C080.
    std::memcpy(ChartRecordBytes(r) + kCrPlotFill2D, &wall, sizeof wall);
    // The front lies down and to the left: the walls stand out left of and below the plot.
    int16_t depth[2] = { -12, 12 };
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgDepthSet, depth, nullptr, r));
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgDraw, nullptr, nullptr, r));
    // In the port: the frame's origin added; rows between the axis's ticks.
    const ChartFrameLayout f = ChartFrameOf(r, false);
    const ChartScale s = ChartReadScale(r);
    const int16_t left = int16_t(f.plot.left + 20), top = int16_t(f.plot.top + 20), bottom = int16_t(f.plot.bottom + 20);
    // Two and a half major steps lie midway between two ticks, so no tick mark covers the wall at
    // this row.
    const int16_t between = int16_t(ChartValuePosition(f, s, (s.majorStep * 2.5)) + 20);
    EXPECT_EQ(0x80C080u, port.Pixel(int16_t(left - 6), between)) << "the left wall";
    // The bottom wall slants to the left on its way down: 6 below the plot it starts at left - 6,
    // so left + 2 lies inside it.
    EXPECT_EQ(0x80C080u, port.Pixel(int16_t(left + 2), int16_t(bottom + 6))) << "the bottom wall";
    // At left - 6 the left wall starts 6 below the plot's top, so 3 above the top is outside.
    EXPECT_EQ(kWhite, port.Pixel(int16_t(left - 6), int16_t(top - 3))) << "above the left wall";
}

} // namespace

namespace {

// A framed plot with a depth: the frame's far corners join the front face, closing the
// side walls, in the frame's pen.
TEST_F(ColumnChartTest, AFramedPlotWithADepthJoinsItsCornersToTheFront)
{
    formtest::RecordingPort port(320, 220);
    port.MakeCurrent();
    Handle r = Chart(2, { { 1, 5 } });
    Plain(r);
    // A red pen, so the joining lines cannot be taken for axes or for the bars' frames.
    ChartLineStyle pen {};
    pen.kind = 1;
    const int16_t shade = 10000;
    std::memcpy(pen.pattern, &shade, 2);
    pen.colour = int32_t(0xFF000000u);
    pen.width = 256;
    // The pen goes into the record after Plain and before the draw, which takes it from there.
    std::memcpy(ChartRecordBytes(r) + kCrPlotPen2D, &pen, sizeof pen);
    int16_t depth[2] = { 12, -12 };
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgDepthSet, depth, nullptr, r));
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgDraw, nullptr, nullptr, r));
    const ChartFrameLayout f = ChartFrameOf(r, false);
    // The pixel checks rest on these offsets, so the test stops here if the layout has others.
    ASSERT_EQ(12, f.dx);
    ASSERT_EQ(-12, f.dy);
    // A line from a corner to its place on the front runs 12 right and 12 up, so its midpoint is 6
    // right and 6 up of the corner.
    EXPECT_EQ(0xFF0000u, port.Pixel(int16_t(f.plot.left + 6), int16_t(f.plot.top - 6))) << "from the top left corner";
    EXPECT_EQ(0xFF0000u, port.Pixel(int16_t(f.plot.right + 6), int16_t(f.plot.bottom - 6)))
        << "from the bottom right corner";
}

} // namespace
