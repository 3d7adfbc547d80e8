// The legend's size and place, the texts of data labels (values, names, percentages)
// and where labels stand, a label above a negative column turned below it included.
#include "plugins/chart/ChartLegend.h"

#include "plugins/chart/ChartAxes.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypeHandlers.h"
#include "plugins/chart/ChartTypes.h"
#include "plugins/chart/ColumnChart.h"
#include "tests/support/RecordingPort.h"
#include "toolbox/Ports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Text is smoothed: a pixel of it is dark in every channel, not always black.
bool Dark(uint32_t pixel) { return (pixel >> 16 & 0xFF) < 0x80 && (pixel >> 8 & 0xFF) < 0x80 && (pixel & 0xFF) < 0x80; }

// Records made by Chart() belong to the fixture: it keeps each handle in records_ and disposes of
// them in TearDown, so a test must not dispose of one itself.
class ChartLegendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ChartResetView(doc_);
        ChartInstallTypeHandlers();
    }
    void TearDown() override
    {
        // Taken by reference, because the dispose call wants the address of the stored handle and
        // not that of a copy.
        for (Handle& r : records_)
            ChartDisposeChartRecord(&doc_, &r);
    }
    // Builds a column chart from one inner vector per series. Each series becomes a cell of
    // integers, and both the series and the values within a cell are numbered from 1, hence the s
    // + 1 and i + 1.
    Handle Chart(const std::vector<std::vector<int16_t>>& series)
    {
        ChartNewChartArgs args;
        args.type = 2;
        // Top, left, bottom, right: 200 high and 300 wide. The legend test's expected positions
        // count from this right edge of 300.
        args.frame = { 0, 0, 200, 300 };
        ChartNewValueArray(int32_t(series.size()), &args.series);
        for (size_t s = 0; s < series.size(); ++s) {
            Handle c = nullptr;
            ChartNewValueCell(nullptr, kChartValueInteger, 0, int32_t(series[s].size()), &c);
            for (size_t i = 0; i < series[s].size(); ++i) {
                ChartTypedValue v;
                v.kind = kChartValueInteger;
                std::memcpy(v.value, &series[s][i], 2);
                ChartCopyTypedValue(nullptr, int32_t(i + 1), v, c);
            }
            ChartSetSeries(args.series, int16_t(s + 1), { 0, 0, ChartHandleValue(c) });
        }
        Handle r = nullptr;
        // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that
        // returns void.
        EXPECT_EQ(0, ChartNewChartRecord(&doc_, args, &r));
        records_.push_back(r);
        return r;
    }
    TbRect Legend(Handle r) { return ChartLegendRect(r); }

    ChartDocument doc_ {};
    std::vector<Handle> records_;
};

TEST_F(ChartLegendTest, TheLegendIsAsHighAsItsEntriesAndStandsBesideTheChart)
{
    formtest::RecordingPort port(100, 100);
    port.MakeCurrent();
    Handle r = Chart({ { 1 }, { 2 }, { 3 } });
    // A raw pointer into the record's block, kept across the calls below. It stays good only as
    // long as the block does not move.
    uint8_t* p = ChartRecordBytes(r);
    p[kCrLegendShown] = 1;
    // Two 16-bit margins lie side by side, the second 2 bytes on. With 4 in each they make up the
    // 8 in every expected size.
    ChartRecordSet16(r, kCrLegendMargins, 4);
    ChartRecordSet16(r, kCrLegendMargins + 2, 4);
    ChartLayOutLegend(&doc_, r, false, 2, { 0, 0 });
    // The ascent is measured in the current port instead of being written down, so the expected
    // sizes hold for whatever font is there.
    TbFontInfo info {};
    TbFontGetMetrics(&info);
    const int16_t a = info.ascent;
    EXPECT_EQ(a, ChartRecordGet16(r, kCrLegendSwatch));
    // A vertical list: 2 x 4 + three swatches and two gaps of 6 (47 with an ascent of 9).
    EXPECT_EQ(8 + 3 * a + 12, Legend(r).bottom - Legend(r).top);
    // Side by side: one swatch high, the entries and two gaps of 14 wide.
    p[kCrLegendVertical] = 0;
    // With an ascent of 9 the legend becomes 8 + 9 = 17 high and 8 + 3 x 17 + 28 = 87 wide.
    ChartLayOutLegend(&doc_, r, false, 2, { 0, 0 });
    EXPECT_EQ(8 + a, Legend(r).bottom - Legend(r).top);
    // The series have no names: swatches only.
    EXPECT_EQ(8 + 3 * (a + 8) + 2 * 14, Legend(r).right - Legend(r).left);

    // Placed right of the chart, centred on it; the plot gives it room.
    p[kCrLegendVertical] = 1;
    p[kCrLegendHPlace] = 3;
    p[kCrLegendVPlace] = 3;
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgLegendChanged, nullptr, nullptr, r));
    const TbRect legend = Legend(r);
    int16_t w = 0, h = 0;
    ChartLegendExtent(r, &w, &h);
    // The room taken is the legend's width, a gap of 5 towards the plot and 1 at the frame's edge.
    // A legend 25 wide takes 31, so it runs from 300 - 31 + 5 = 274 to 299. Standing beside the
    // plot, it takes no height.
    EXPECT_EQ(legend.right - legend.left + 5 + 1, w);
    EXPECT_EQ(0, h);
    EXPECT_EQ(300 - w + 5, legend.left);
    EXPECT_LE(ChartFrameOf(r, false).plot.right, 300 - w);
    int32_t part = 0;
    TbPoint inside { int16_t((legend.top + legend.bottom) / 2), int16_t(legend.left + 2) };
    ChartTypeMessage(&doc_, kChartMsgHitTest, &inside, &part, r);
    // A part code has the kind in its high word and an index in its low word. The legend's index
    // is 0.
    EXPECT_EQ(int32_t(kChartPartLegend) << 16, part);
}

TEST(ChartLabelTextTest, PercentagesHaveAtMostTwoDecimals)
{
    // Trailing zeros are dropped (12.5, not 12.50), the last decimal is rounded (2 of 3 gives
    // 66.67), and a total of 0 gives "0" instead of a division by zero.
    struct Case {
        double value, total;
        const char* text;
    } cases[] = { { 50, 100, "50" }, { 1, 3, "33.33" }, { 25, 200, "12.5" }, { 1, 0, "0" }, { -1, 4, "-25" },
                  { 2, 3, "66.67" } };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, ChartPercentText(c.value, c.total)) << c.value << " of " << c.total;
    EXPECT_EQ("12,5", ChartPercentText(25, 200, ','));
}

TEST_F(ChartLegendTest, LabelTextsFollowTheirContent)
{
    // The share is taken across the series for one category: 25 of 25 + 175 is 12.5%. Within its
    // own series it would be 25 of 29. The chart has no names, so the name contents show the
    // number 1.
    Handle r = Chart({ { 25, 4 }, { 175, 0 } });
    uint8_t* p = ChartRecordBytes(r);
    struct Case {
        uint8_t content, orientation;
        const char* text;
    } cases[] = {
        { 0, 0, "25" }, { 1, 0, "12.5%" }, { 2, 0, "1" }, { 3, 0, "25\r (12.5%)" }, { 3, 1, "25 (12.5%)" },
        { 4, 0, "1\r (12.5%)" },
    };
    for (const Case& c : cases) {
        // Contents 3 and 4 join two texts. Orientation 0 breaks the line between them, while
        // orientation 1 keeps them on one line with a space.
        p[kCrDataLabelContent] = c.content;
        p[kCrDataLabelOrientation] = c.orientation;
        EXPECT_EQ(c.text, ChartLabelText(&doc_, r, 1, 1, false)) << int(c.content) << "/" << int(c.orientation);
    }
}

TEST_F(ChartLegendTest, LabelsBeyondTheirElementTurnAroundForNegativeValues)
{
    // The bar spans 50 to 100 down and 10 to 30 across, so an upright label 10 wide is centred on
    // 20, from 15 to 25. Place 1 leaves a gap of 3 beyond the end: 50 - 3 = 47 is the label's
    // bottom, or 100 + 3 = 103 its top when negative. Place 2 stays above for a negative value,
    // place 3 hugs the end from inside, and place 4 is centred on the bar. Place 6 is centred on
    // the axis line: 60 gives 55 to 65.
    const TbRect bar { 50, 10, 100, 30 };
    struct Case {
        uint8_t place;
        bool negative, horizontal;
        TbRect label;   // for a label 10 wide and 8 high, axis line at 100 (60 lying)
    } cases[] = {
        { 1, false, false, { 39, 15, 47, 25 } },
        { 1, true, false, { 103, 15, 111, 25 } },
        { 2, true, false, { 39, 15, 47, 25 } },
        { 3, false, false, { 50, 15, 58, 25 } },
        { 3, true, false, { 92, 15, 100, 25 } },
        { 4, false, false, { 71, 15, 79, 25 } },
        { 1, false, true, { 71, 33, 79, 43 } },
        { 1, true, true, { 71, -3, 79, 7 } },
        { 6, false, true, { 71, 55, 79, 65 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.place) << (c.negative ? " negative" : "") << (c.horizontal ? " lying" : ""));
        const TbRect r = ChartPlaceDataLabel(c.place, c.negative, c.horizontal, bar, 10, 8, c.horizontal ? 60 : 100);
        EXPECT_EQ(c.label.top, r.top);
        EXPECT_EQ(c.label.left, r.left);
        EXPECT_EQ(c.label.bottom, r.bottom);
        EXPECT_EQ(c.label.right, r.right);
    }

    // On a chart: the label of the negative column lies under it and is hit there.
    formtest::RecordingPort port(320, 220);
    port.MakeCurrent();
    Handle chart = Chart({ { 40 }, { -10 } });
    uint8_t* c = ChartRecordBytes(chart);
    // Axis labels and grid are turned off so that the ink counted further down can only come from
    // the data label.
    c[kCrValueLabelPlace] = 0;
    c[kCrCategoryLabelPlace] = 0;
    c[kCrGridShown] = 0;
    // Room in the plot above and below the columns for their labels.
    const double minimum = -40, maximum = 80;
    // The fixed range leaves 80 - 40 = 40 units above the tall column and 40 - 10 = 30 below the
    // negative one.
    c[kCrAutoMin] = 0;
    c[kCrAutoMax] = 0;
    std::memcpy(c + kCrAxisMin, &minimum, 8);
    std::memcpy(c + kCrAxisMax, &maximum, 8);
    // Place 1 with orientation 0, the place that turns around in the table above.
    ChartValueLabelSettings above { 1, 0, 0 };
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgDataLabelsSet, &above, nullptr, chart));
    const std::vector<TbRect> bars = ChartColumnBars(chart);
    ASSERT_EQ(2u, bars.size());
    // Takes the horizontal coordinate first, while TbPoint stores the vertical one first.
    auto hit = [&](int16_t h, int16_t v) {
        TbPoint p { v, h };
        int32_t part = 0;
        ChartTypeMessage(&doc_, kChartMsgHitTest, &p, &part, chart);
        return part;
    };
    const int16_t middle0 = int16_t((bars[0].left + bars[0].right) / 2), middle1 = int16_t((bars[1].left + bars[1].right) / 2);
    // The low word tells which series was hit. The label starts 3 pixels beyond the column's end,
    // so a point 5 pixels out falls inside it.
    EXPECT_EQ(int32_t(kChartPartDataLabel) << 16 | 1, hit(middle0, int16_t(bars[0].top - 5)));
    EXPECT_EQ(int32_t(kChartPartDataLabel) << 16 | 2, hit(middle1, int16_t(bars[1].bottom + 5)));
    // Above the negative column is where its label would be if it had not turned around.
    EXPECT_NE(int32_t(kChartPartDataLabel) << 16 | 2, hit(middle1, int16_t(bars[1].top - 5)));
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgDraw, nullptr, nullptr, chart));
    int inked = 0;
    // A strip 20 wide and 12 high, starting 3 pixels down to miss the column's own frame. Anything
    // not white counts, smoothed edges included.
    for (int16_t v = int16_t(bars[1].bottom + 3); v < bars[1].bottom + 15; ++v)
        for (int16_t h = int16_t(middle1 - 10); h < middle1 + 10; ++h)
            inked += port.Pixel(h, v) != 0xFFFFFFu ? 1 : 0;
    EXPECT_GT(inked, 5) << "the label's text under the negative column";
}

TEST_F(ChartLegendTest, RotatedAndStackedLabelsStandUpright)
{
    formtest::RecordingPort port(340, 260);
    port.MakeCurrent();
    // A 0 among the values keeps the axis from 0: the bars are tall, their frames far
    // from the labels.
    Handle chart = Chart({ { 12345, 20000, 0 } });
    uint8_t* c = ChartRecordBytes(chart);
    c[kCrValueLabelPlace] = 0;
    c[kCrCategoryLabelPlace] = 0;
    c[kCrGridShown] = 0;
    for (uint8_t orientation : { uint8_t(2), uint8_t(1) }) {
        SCOPED_TRACE(int(orientation));
        ChartValueLabelSettings centred { 4, 0, orientation };
        ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgDataLabelsSet, &centred, nullptr, chart));
        std::vector<ChartLabelAnchor> anchors;
        // The size is read before the new anchor goes in, so the bars are numbered 1, 2, 3.
        for (const TbRect& bar : ChartColumnBars(chart))
            anchors.push_back({ bar, 1, int32_t(anchors.size() + 1), false });
        const std::vector<TbRect> rects = ChartDataLabelRects(&doc_, chart, false, anchors);
        ASSERT_EQ(3u, rects.size());
        // The label of 12345: five digits standing upright must be more than twice as tall as
        // wide.
        const TbRect label = rects[0];
        EXPECT_GT(label.bottom - label.top, 2 * (label.right - label.left)) << "taller than wide";
        // Each pass draws into a port of its own, so ink from the first orientation cannot be
        // counted in the second.
        formtest::RecordingPort drawn(340, 260);
        drawn.MakeCurrent();
        ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgDraw, nullptr, nullptr, chart));
        int inked = 0;
        for (int16_t v = label.top; v < label.bottom; ++v)
            for (int16_t h = label.left; h < label.right; ++h)
                inked += Dark(drawn.Pixel(h, v)) ? 1 : 0;
        EXPECT_GT(inked, 10) << "the text inside its upright rectangle";
        int beside = 0;
        // Digits drawn lying down would be wider than the upright rectangle and run into this
        // strip to its right.
        for (int16_t v = label.top; v < label.bottom; ++v)
            for (int16_t h = int16_t(label.right + 2); h < label.right + 20; ++h)
                beside += Dark(drawn.Pixel(h, v)) ? 1 : 0;
        EXPECT_EQ(0, beside) << "and none of it beside";
        // The outer port becomes current again before the pass's own port is destroyed, and the
        // next pass measures its labels in it.
        port.MakeCurrent();
    }
}

} // namespace
