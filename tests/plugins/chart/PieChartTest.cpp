// Pie charts through their type handler: slices of absolute values (an all-zero pie
// included), the start angle, explosions by command, a date value axis refused, the
// saved block with its explosions, hit tests, and slices drawn into pixels with their
// edges where their angles say.
#include "plugins/chart/PieChart.h"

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
#include <vector>

namespace {

// Builds pies from integer series and checks how category totals become start angles and arcs,
// then outlines, centres, hits and pixels. Arcs flattens slices to start and arc pairs, so the
// same comparison serves totals given directly and slices read from a record. The fixture owns the
// records and disposes them after each test. Centres are read from the record's type data and
// serve as the origin for the expected points. Tests that change the data, the angle or an
// explosion read the slices or outlines again, as earlier results are copies.
class PieChartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handlers are installed before the first record is made, as the tests reach the pie
        // through ChartTypeMessage.
        ChartResetView(doc_);
        ChartInstallTypeHandlers();
    }
    void TearDown() override
    {
        for (Handle& r : records_)
            ChartDisposeChartRecord(&doc_, &r);
    }
    Handle Chart(int16_t type, const std::vector<std::vector<int16_t>>& series, TbRect frame = { 0, 0, 200, 200 })
    {
        ChartNewChartArgs args;
        args.type = type;
        args.frame = frame;
        // Each inner vector becomes one column, and its entries are the categories, that is the
        // slices. Several series are summed per category.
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
        EXPECT_EQ(0, ChartNewChartRecord(&doc_, args, &r));
        records_.push_back(r);
        return r;
    }
    uint32_t FillColour(Handle r, int16_t category)
    {
        // For a pie the number passed to ChartSeriesFill is the category, as the slices and not
        // the series have colours. The shift drops the low byte, leaving the 24 bits a port pixel
        // has.
        ChartFillStyle f {};
        EXPECT_TRUE(ChartSeriesFill(r, category, &f));
        return uint32_t(f.colour) >> 8;
    }
    TbPoint Centre(Handle r)
    {
        // The type data holds the centre as two 16-bit words, relative to the frame's corner; a
        // test whose frame starts elsewhere has to add the offset.
        return { ChartRecordGet16(r, kCrTypeData2D + kPieCentreV), ChartRecordGet16(r, kCrTypeData2D + kPieCentreH) };
    }
    int32_t Hit(Handle r, TbPoint p)
    {
        // Starting at -1 keeps an answer of 0, nothing hit, apart from no answer at all.
        int32_t part = -1;
        EXPECT_EQ(0, ChartTypeMessage(&doc_, kChartMsgHitTest, &p, &part, r));
        return part;
    }

    ChartDocument doc_ {};
    std::vector<Handle> records_;
};

std::vector<int16_t> Arcs(const std::vector<ChartSlice>& slices)
{
    std::vector<int16_t> out;
    for (const ChartSlice& s : slices) {
        out.push_back(s.start);
        out.push_back(s.arc);
    }
    return out;
}

TEST(PieSlicesTest, SlicesShareTheCircleByAbsoluteValues)
{
    // The arcs in each row add up to 360. For -1, 1, -2 the sizes sum to 4, giving 90, 90 and 180
    // degrees. With a sum of 0 there is nothing to divide by, and the last slice still runs on to
    // 360.
    struct Case {
        const char* what;
        std::vector<double> totals;
        std::vector<int16_t> arcs;   // start, arc per slice
    } cases[] = {
        { "1, 1, 2", { 1, 1, 2 }, { 0, 90, 90, 90, 180, 180 } },
        { "negative values by size", { -1, 1, -2 }, { 0, 90, 90, 90, 180, 180 } },
        { "all zero: the last takes the circle", { 0, 0, 0 }, { 0, 0, 0, 0, 0, 360 } },
        { "thirds end at whole degrees, the last at 360", { 1, 1, 1 }, { 0, 120, 120, 120, 240, 120 } },
        { "one slice", { 5 }, { 0, 360 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.arcs, Arcs(ChartSlicesOf(c.totals))) << c.what;
}

TEST_F(PieChartTest, TheSlicesOfTheRecordSumTheirSeriesAndTheStartAngleTurnsThem)
{
    // The absolute values are summed per category, 1, 1 + 1 = 2 and 2, so one unit is 360 / 5 = 72
    // degrees. With plain sums the second slice would vanish, since 1 - 1 is 0.
    Handle r = Chart(6, { { 1, 1, 2 }, { 0, -1, 0 } });
    EXPECT_EQ((std::vector<int16_t> { 0, 72, 72, 144, 216, 144 }), Arcs(ChartPieSlices(r)));
    // The outline of the first slice runs clockwise from twelve o'clock.
    Handle p = Chart(6, { { 1, 1, 2 } });
    const TbPoint c = Centre(p);
    std::vector<TbPoint> outline = ChartSliceOutline(p, 1, 4);
    // The outline is the centre followed by five points that cut the arc into the four steps asked
    // for, both ends included.
    ASSERT_EQ(6u, outline.size());
    EXPECT_EQ(c.h, outline[0].h);
    EXPECT_NEAR(c.h, outline[1].h, 1);
    EXPECT_NEAR(c.v - 100, outline[1].v, 1) << "the top";
    EXPECT_NEAR(c.h + 100, outline.back().h, 1) << "three o'clock";
    // Options: an angle beyond 359 is ignored, 90 turns the pie a quarter.
    Handle h = ChartNewHandle(4);
    // The second word is the angle. The first message returns 0 although 400 is not taken, so the
    // stored angle has to be checked to see that it was ignored.
    const int16_t wrong[2] = { 1, 400 }, right[2] = { 1, 90 };
    std::memcpy(*h, wrong, 4);
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgOptionsSet, h, nullptr, p));
    EXPECT_EQ(0, ChartRecordGet16(p, kCrTypeData2D + kPieStartAngle));
    std::memcpy(*h, right, 4);
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgOptionsSet, h, nullptr, p));
    ChartDisposeHandle(h);
    EXPECT_EQ(90, ChartRecordGet16(p, kCrTypeData2D + kPieStartAngle));
    // The outline is computed afresh, because the earlier vector does not follow the record. Slice
    // 1 now covers 90 to 180 degrees.
    outline = ChartSliceOutline(p, 1, 4);
    EXPECT_NEAR(c.h + 100, outline[1].h, 1) << "the first slice starts at three o'clock";
    EXPECT_NEAR(c.v + 100, outline.back().v, 1) << "and ends at six";
}

TEST_F(PieChartTest, ExplosionsMoveSlicesOutAlongTheirMiddle)
{
    Handle r = Chart(6, { { 1, 1, 2 } });
    const TbPoint c = Centre(r);
    // Three slices exist, so -1 and 4 are out of range, and a negative distance is refused as
    // well. Slice 0 is valid and means all of them, as used below.
    EXPECT_FALSE(ChartExplodeSlice(&doc_, r, -1, 50));
    EXPECT_FALSE(ChartExplodeSlice(&doc_, r, 4, 50));
    EXPECT_FALSE(ChartExplodeSlice(&doc_, r, 1, -5));
    for (int16_t s = 1; s <= 3; ++s)
        EXPECT_EQ(0, ChartPieSlices(r)[size_t(s - 1)].explosion);
    ASSERT_TRUE(ChartExplodeSlice(&doc_, r, 2, 100));
    // Slice 2's middle is at 135 degrees clockwise from the top: down and right.
    const TbPoint moved = ChartSliceCentre(r, 2);
    // 100 percent moves the slice by a full radius of 100 pixels. At 135 degrees that is about
    // 70.7 to the right and 70.7 down, and the tolerance covers rounding to whole pixels.
    EXPECT_NEAR(c.h + 100 * std::sqrt(0.5), moved.h, 1.5);
    EXPECT_NEAR(c.v + 100 * std::sqrt(0.5), moved.v, 1.5);
    EXPECT_EQ(c.h, ChartSliceCentre(r, 1).h);
    // The explosion is stored as a fraction of 65536, so 25 percent is 0x4000, which is 16384.
    // Slice 2 loses its earlier 100 percent.
    ASSERT_TRUE(ChartExplodeSlice(&doc_, r, 0, 25));
    for (const ChartSlice& s : ChartPieSlices(r))
        EXPECT_EQ(0x4000, s.explosion);
    // A saved block keeps the explosions.
    Handle block = nullptr;
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgSaveData, &block, nullptr, r));
    // The last term is eight bytes for each of the three slices, so the block grows with the
    // categories; here it is 50 bytes.
    EXPECT_EQ(20 + 4 + 2 + 3 * 8, TbHandleGetSize(block));
    Handle again = Chart(6, { { 1, 1, 2 } });
    // The record was already set up by its creation, so its type data is released before
    // kChartMsgNew loads the saved block into it.
    ChartTypeMessage(&doc_, kChartMsgRelease, nullptr, nullptr, again);
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgNew, block, nullptr, again));
    ChartDisposeHandle(block);
    ASSERT_EQ(3u, ChartPieSlices(again).size());
    EXPECT_EQ(0x4000, ChartPieSlices(again)[2].explosion);
}

// New data with more categories rebuilds the styles: the new slices get colours and
// label entries of their own, the old ones keep what they were given.
TEST_F(PieChartTest, NewCategoriesGetTheirOwnStyles)
{
    Handle r = Chart(6, { { 1, 1, 2 } });
    ChartFillStyle given {};
    given.kind = 1;
    // The colour fills the upper three bytes, which FillColour later returns as 0x123456.
    given.colour = int32_t(0x12345600);
    const int16_t shade = 10000;
    std::memcpy(given.pattern, &shade, 2);
    // Kind 8 with number 2 addresses the second slice, and the flag limits the change to the
    // colour.
    ASSERT_TRUE(ChartSetElementFill(&doc_, 8, 2, given, kChartStyleColour, r));
    Handle column = nullptr;
    ChartNewValueCell(nullptr, kChartValueInteger, 0, 5, &column);
    for (int16_t i = 1; i <= 5; ++i) {
        ChartTypedValue v;
        v.kind = kChartValueInteger;
        std::memcpy(v.value, &i, 2);
        ChartCopyTypedValue(nullptr, i, v, column);
    }
    Handle series = ChartHandleOf(ChartRecordGet32(r, kCrSeries));
    ChartSeriesEntry old {};
    ChartGetSeries(series, 1, &old);
    // The old column is fetched and disposed before ChartSetSeries overwrites the entry, which
    // would otherwise lose the handle to it.
    Handle oldColumn = ChartHandleOf(old.column);
    ChartDisposeDataColumn(&oldColumn);
    ChartSetSeries(series, 1, { 0, 0, ChartHandleValue(column) });
    // Replacing the entry does not by itself update the pie; this message makes the record take in
    // five categories instead of three.
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgNewData, nullptr, nullptr, r));
    ASSERT_EQ(5u, ChartPieSlices(r).size());
    EXPECT_EQ(0x123456u, FillColour(r, 2)) << "a slice's colour given before stays";
    std::vector<uint32_t> colours;
    for (int16_t k = 1; k <= 5; ++k) {
        const uint32_t c = FillColour(r, k);
        EXPECT_NE(0u, c) << "slice " << k;
        // Every colour is compared with those before it, so all five must differ in pairs.
        for (uint32_t earlier : colours)
            EXPECT_NE(earlier, c) << "slice " << k;
        colours.push_back(c);
    }
    ChartTextStyle t {};
    ASSERT_TRUE(ChartGetElementText(&doc_, 9, 5, &t, r)) << "the fifth slice's label entry";
    EXPECT_EQ(9, t.size);
}

TEST_F(PieChartTest, ADateValueAxisIsRefused)
{
    Handle r = Chart(2, { { 1, 2 } });
    // The axis kind is written straight into the record, which sets up a date axis without needing
    // a column of dates.
    ChartRecordBytes(r)[kCrAxisKind] = kChartAxisDate;
    EXPECT_EQ(kChartErrDateAxis, ChartChangeType(&doc_, r, 6));
    EXPECT_EQ(2, ChartRecordBytes(r)[kCrType]);
    // Messages a pie has no use for.
    Handle p = Chart(6, { { 1, 2 } });
    int16_t depth[2] = {};
    EXPECT_EQ(kChartMsgNotHandled, ChartTypeMessage(&doc_, kChartMsgDepthGet, depth, nullptr, p));
    int32_t mask = 0;
    ChartTypeMessage(&doc_, kChartMsgFormatMask, nullptr, &mask, p);
    // The bits outside the constant (0x0026D800) must be clear: 11, 12, 14, 15, 17, 18 and 21. The
    // others may have either value.
    EXPECT_EQ(0, mask & ~int32_t(0xFFD927FFu));
}

TEST_F(PieChartTest, SlicesAreDrawnAndHitWhereTheirAnglesSay)
{
    formtest::RecordingPort port(240, 240);
    port.MakeCurrent();
    Handle r = Chart(6, { { 1, 1, 2 } }, { 20, 20, 220, 220 });
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgDraw, nullptr, nullptr, r));
    const TbPoint c = Centre(r);
    // The frame starts at 20, 20 and the stored centre is relative to that corner, so 20 is added
    // to get port coordinates.
    const int16_t h = int16_t(c.h + 20), v = int16_t(c.v + 20);
    const uint32_t one = FillColour(r, 1), two = FillColour(r, 2), three = FillColour(r, 3);
    EXPECT_NE(one, two);
    EXPECT_NE(two, three);
    // Either side of the edge at 90 degrees (three o'clock) and of the one at 180 (six).
    EXPECT_EQ(one, port.Pixel(int16_t(h + 60), int16_t(v - 4)));
    EXPECT_EQ(two, port.Pixel(int16_t(h + 60), int16_t(v + 4)));
    EXPECT_EQ(two, port.Pixel(int16_t(h + 4), int16_t(v + 60)));
    EXPECT_EQ(three, port.Pixel(int16_t(h - 4), int16_t(v + 60)));
    EXPECT_EQ(three, port.Pixel(int16_t(h - 60), int16_t(v - 4)));
    EXPECT_EQ(three, port.Pixel(int16_t(h - 4), int16_t(v - 60)));
    EXPECT_EQ(one, port.Pixel(int16_t(h + 4), int16_t(v - 60)));
    // The distance is about 113 pixels (80 times the root of 2), beyond the radius of 100.
    EXPECT_EQ(0xFFFFFFu, port.Pixel(int16_t(h + 80), int16_t(v + 80))) << "outside the circle";

    // Points for Hit give v first. Up and right falls in slice 1, down and right in slice 2, and
    // left in slice 3.
    EXPECT_EQ(int32_t(kChartPartData) << 16 | 1, Hit(r, { int16_t(v - 40), int16_t(h + 30) }));
    EXPECT_EQ(int32_t(kChartPartData) << 16 | 2, Hit(r, { int16_t(v + 40), int16_t(h + 30) }));
    EXPECT_EQ(int32_t(kChartPartData) << 16 | 3, Hit(r, { v, int16_t(h - 50) }));
    EXPECT_EQ(0, Hit(r, { int16_t(v + 90), int16_t(h + 90) }));
}

} // namespace
