// Polar and XY charts through their type handlers: where polar points stand by angle
// and radius, pairs of series, the refusals of both types, the XY coordinates, its
// options record, its regression lines (a vertical one when X has no spread), its
// stored type block as extended reals read back, and both drawn into pixels.
#include "plugins/chart/PolarChart.h"
#include "plugins/chart/XYChart.h"

#include "plugins/chart/ChartAxes.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartLegend.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypeHandlers.h"
#include "plugins/chart/ChartTypes.h"
#include "support/data/RealConversions.h"
#include "tests/support/RecordingPort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds polar charts (type 7) and XY charts (type 8) from columns of typed values and checks them
// by geometry, hit parts, stored bytes and recorded drawing. MakeColumn turns a Column into a
// value handle, and Chart assembles columns into a record that the fixture disposes. In both types
// two neighbouring series form one curve, except for an XY chart with shared X, where the
// categories supply X. Expected places are derived from the scales, which have to be read after
// the options or the axis bytes have changed and been recomputed.
constexpr uint32_t kWhite = 0xFFFFFF;

// For text and booleans the values serve only to set the number of rows, as MakeColumn reads them
// for reals and dates alone.
struct Column {
    int16_t kind = kChartValueReal;
    std::vector<double> values;
};
Column Reals(std::vector<double> v) { return { kChartValueReal, std::move(v) }; }

class PolarXYChartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ChartResetView(doc_);
        ChartInstallTypeHandlers();
    }
    void TearDown() override
    {
        for (Handle& r : records_)
            ChartDisposeChartRecord(&doc_, &r);
    }
    static Handle MakeColumn(const Column& c)
    {
        Handle h = nullptr;
        ChartNewValueCell(nullptr, c.kind, 20, int32_t(c.values.size()), &h);
        for (size_t i = 0; i < c.values.size(); ++i) {
            ChartTypedValue v;
            v.kind = c.kind;
            if (c.kind == kChartValueReal) {
                // A real is copied as its eight raw bytes, the machine's own double.
                std::memcpy(v.value, &c.values[i], 8);
            } else if (c.kind == kChartValueString) {
                // Text is stored with its length in the first byte, so each row holds the one
                // letter a, whatever number stands in values.
                v.value[0] = 1;
                v.value[1] = 'a';
            } else if (c.kind == kChartValueDate) {
                // The value counts years from 2000, with the other two words fixed at 1.
                const int16_t d[3] = { 1, 1, int16_t(2000 + c.values[i]) };
                std::memcpy(v.value, d, 6);
            }
            ChartCopyTypedValue(nullptr, int32_t(i + 1), v, h);
        }
        return h;
    }
    // A chart of the type over the columns; the error of its creation in *error.
    Handle Chart(int16_t type, const std::vector<Column>& series, int16_t* error = nullptr,
                 const Column* categories = nullptr, TbRect frame = { 0, 0, 301, 401 })
    {
        ChartNewChartArgs args;
        args.type = type;
        args.frame = frame;
        ChartNewValueArray(int32_t(series.size()), &args.series);
        for (size_t s = 0; s < series.size(); ++s)
            ChartSetSeries(args.series, int16_t(s + 1), { 0, 0, ChartHandleValue(MakeColumn(series[s])) });
        // Without categories the field keeps its default, which lets the charts of plain series be
        // made with the same helper.
        if (categories != nullptr)
            args.categories = MakeColumn(*categories);
        Handle r = nullptr;
        const int16_t e = ChartNewChartRecord(&doc_, args, &r);
        // Given a pointer, the caller checks the code; otherwise any refusal fails the test. A
        // null record is not listed for disposal.
        if (error != nullptr)
            *error = e;
        else
            EXPECT_EQ(0, e);
        if (r != nullptr)
            records_.push_back(r);
        return r;
    }
    int16_t SetOptions(Handle r, std::vector<int16_t> fields)
    {
        // The words go over as one handle, which the helper disposes after the message. For an XY
        // chart the second word is the marker, the third the line kind and the fourth the
        // regression line.
        Handle h = ChartNewHandle(int32_t(2 * fields.size()));
        std::memcpy(*h, fields.data(), 2 * fields.size());
        const int16_t e = ChartTypeMessage(&doc_, kChartMsgOptionsSet, h, nullptr, r);
        ChartDisposeHandle(h);
        return e;
    }
    std::vector<int16_t> Options(Handle r)
    {
        // The handler creates the handle and stores it through the pointer, and the caller has to
        // dispose it. Its size in bytes, halved, is the number of words.
        Handle h = nullptr;
        EXPECT_EQ(0, ChartTypeMessage(&doc_, kChartMsgOptionsGet, &h, nullptr, r));
        std::vector<int16_t> out(size_t(TbHandleGetSize(h) / 2));
        std::memcpy(out.data(), *h, out.size() * 2);
        ChartDisposeHandle(h);
        return out;
    }
    uint32_t FillColour(Handle r, int16_t series)
    {
        // The number is that of the curve or pair, not of the single series. The shift leaves the
        // 24 bits a port pixel holds.
        ChartFillStyle f {};
        EXPECT_TRUE(ChartSeriesFill(r, series, &f));
        return uint32_t(f.colour) >> 8;
    }

    ChartDocument doc_ {};
    std::vector<Handle> records_;
};

TEST_F(PolarXYChartTest, PolarAnglesStartUpAndGrowClockwise)
{
    // Vertical offsets grow downwards, so straight up is -100. Angles outside the circle wrap: 450
    // - 360 = 90 and -90 + 360 = 270.
    struct Case {
        double angle;
        int dh, dv;
    } cases[] = { { 0, 0, -100 }, { 90, 100, 0 }, { 180, 0, 100 }, { 270, -100, 0 }, { 450, 100, 0 }, { -90, -100, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        const TbPoint o = ChartPolarOffset(100, c.angle);
        EXPECT_NEAR(c.dh, o.h, 1);
        EXPECT_NEAR(c.dv, o.v, 1);
    }
    // The same through a chart: radius 10 of a scale from 0, angles 90, 180 and 450.
    Handle r = Chart(7, { Reals({ 0, 10, 10, 10 }), Reals({ 0, 90, 180, 450 }) });
    ASSERT_NE(r, nullptr);
    const TbPoint c = ChartPolarCentre(r);
    // Points are numbered from 1 within the pair, so 2, 3 and 4 are the angles 90, 180 and 450.
    const TbPoint right = ChartPolarPoint(&doc_, r, 1, 2), below = ChartPolarPoint(&doc_, r, 1, 3),
                  again = ChartPolarPoint(&doc_, r, 1, 4);
    EXPECT_GT(right.h, c.h + 20);
    EXPECT_NEAR(c.v, right.v, 1);
    EXPECT_GT(below.v, c.v + 20);
    EXPECT_NEAR(c.h, below.h, 1);
    // 90 and 450 degrees must give the very same pixel, not merely one nearby.
    EXPECT_EQ(right.h, again.h);
    EXPECT_EQ(right.v, again.v);
    // The plot is the largest square the frame holds; its radius is half a side.
    const ChartScale s = ChartReadScale(r);
    // The distance from the centre is the radius less the scale's minimum, times the pixels per
    // unit.
    EXPECT_NEAR((10 - s.minimum) * s.factor, right.h - c.h, 1.0);
    EXPECT_LE(s.maximum * s.factor, ChartPolarOuterRadius(r) + 1.0);
}

TEST_F(PolarXYChartTest, PolarSeriesPairUpAndSmallRadiiSitAtTheCentre)
{
    // Three series: one pair, the third ignored.
    Handle r = Chart(7, { Reals({ 20, 40 }), Reals({ 0, 90 }), Reals({ 1000, 1000 }) });
    ASSERT_NE(r, nullptr);
    // Had the third series been counted, its 1000 would have forced the maximum up to at least
    // that value.
    EXPECT_LT(ChartReadScale(r).maximum, 1000) << "the third series takes no part in the radial range";
    formtest::RecordingPort port(420, 320);
    port.MakeCurrent();
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgDraw, nullptr, nullptr, r));
    size_t points = 0;
    // Point markers are told from the grid's circles by their height of 10 pixels. Two points,
    // each drawn twice, give 4.
    for (const formtest::DrawCall& call : port.Calls())
        points += call.what == "arc" && call.rect.bottom - call.rect.top == 10 ? 1 : 0;
    EXPECT_EQ(4u, points) << "two points, each filled and framed";
    const TbPoint p = ChartPolarPoint(&doc_, r, 1, 2);
    EXPECT_EQ(FillColour(r, 1), port.Pixel(p.h, p.v)) << "the pair's fill";
    int32_t part = 0;
    // The message takes a non-const pointer, hence the cast on a point declared const.
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgHitTest, const_cast<TbPoint*>(&p), &part, r));
    EXPECT_EQ((kChartPartData << 16) | 1, part);
    // The radial labels stand right of the centre, the angle labels around the circle;
    // the middle between two rings is nothing.
    const TbPoint c = ChartPolarCentre(r);
    const int16_t outer = ChartPolarOuterRadius(r);
    // The low word separates the two kinds of labels: 1 for the radial ones and 0 for those around
    // the circle. The second point lies 12 pixels above the outer circle, where the label for 0
    // degrees stands.
    struct Hit {
        TbPoint at;
        int32_t part;
    } hits[] = {
        { { c.v, int16_t(c.h + outer / 2) }, kChartPartAxisLabels << 16 | 1 },
        { { int16_t(c.v - outer - 12), c.h }, kChartPartAxisLabels << 16 },
        { { int16_t(c.v + 40), int16_t(c.h - 3) }, 0 },
    };
    for (Hit& h : hits) {
        // The reset makes sure that the 0 expected in the last row was really written by the
        // handler.
        part = -1;
        ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgHitTest, &h.at, &part, r));
        EXPECT_EQ(h.part, part) << h.at.h << "," << h.at.v;
    }

    // A fixed minimum of 30: radii 20 and 30 stand at the centre, 40 does not.
    Handle low = Chart(7, { Reals({ 20, 30, 40 }), Reals({ 45, 45, 45 }) });
    // Switching the automatic minimum off makes the scale use the stored 30. The recompute is
    // needed for the scale to pick up bytes written past the handlers.
    ChartRecordBytes(low)[kCrAutoMin] = 0;
    const double minimum = 30;
    std::memcpy(ChartRecordBytes(low) + kCrAxisMin, &minimum, 8);
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgRecompute, nullptr, nullptr, low));
    const TbPoint centre = ChartPolarCentre(low);
    // Radius 20 would be at distance -10 and so land on the opposite side of the centre; it is
    // held at 0. Radius 30 gives 0 by itself.
    for (int32_t k : { 1, 2 }) {
        EXPECT_EQ(centre.h, ChartPolarPoint(&doc_, low, 1, k).h) << k;
        EXPECT_EQ(centre.v, ChartPolarPoint(&doc_, low, 1, k).v) << k;
    }
    // At 45 degrees the point moves up and to the right, so a larger h shows that it left the
    // centre.
    EXPECT_GT(ChartPolarPoint(&doc_, low, 1, 3).h, centre.h);
}

TEST_F(PolarXYChartTest, PolarAndXYRefuseWhatTheyCannotDraw)
{
    // Code 29 answers a lack of series and 66 a kind of value that cannot be placed. The text
    // stands in the second column and the booleans in the first, so both members of a pair are
    // seen to be checked.
    struct Case {
        const char* what;
        int16_t type;
        std::vector<Column> series;
        int16_t code;
    } cases[] = {
        { "polar of one series", 7, { Reals({ 1, 2 }) }, 29 },
        { "XY of one series", 8, { Reals({ 1, 2 }) }, 29 },
        { "XY of text", 8, { Reals({ 1, 2 }), { kChartValueString, { 0, 0 } } }, 66 },
        { "XY of booleans", 8, { { kChartValueBoolean, { 0, 0 } }, Reals({ 1, 2 }) }, 66 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int16_t error = 0;
        Handle r = Chart(c.type, c.series, &error);
        EXPECT_EQ(c.code, error);
        EXPECT_EQ(r, nullptr);
    }
    // A polar chart whose value axis became a date axis is refused by the check, and
    // nothing of it changes.
    Handle r = Chart(7, { Reals({ 1, 2 }), Reals({ 0, 90 }) });
    ChartRecordBytes(r)[kCrAxisKind] = kChartAxisDate;
    // The copy is taken after the axis kind was changed, so the comparison covers just what the
    // two refused messages might have done.
    const std::vector<uint8_t> before(ChartRecordBytes(r), ChartRecordBytes(r) + TbHandleGetSize(r));
    EXPECT_EQ(66, ChartTypeMessage(&doc_, kChartMsgTypeChanging, nullptr, nullptr, r));
    EXPECT_EQ(66, ChartTypeMessage(&doc_, kChartMsgNewData, nullptr, nullptr, r));
    EXPECT_EQ(0, std::memcmp(before.data(), ChartRecordBytes(r), before.size()));
    // Too few series at drawing time draw no points.
    Handle one = Chart(7, { Reals({ 1, 2 }), Reals({ 0, 90 }) });
    Handle series = ChartHandleOf(ChartRecordGet32(one, kCrSeries));
    ChartSeriesEntry second {};
    ChartGetSeries(series, 2, &second);
    // The second series is removed by hand from a finished chart, since creation refuses a single
    // one. Its entry is read and its column disposed while the array still holds it; then the
    // array is cut to one entry.
    Handle column = ChartHandleOf(second.column);
    ChartDisposeDataColumn(&column);
    // The array is a two-byte count followed by its entries. The count has to be lowered together
    // with the size, or it would still announce an entry beyond the end.
    ChartSetHandleSize(series, 2 + kChartSeriesEntrySize);
    const int16_t count = 1;
    std::memcpy(*series, &count, 2);
    formtest::RecordingPort port(420, 320);
    port.MakeCurrent();
    ChartTypeMessage(&doc_, kChartMsgDraw, nullptr, nullptr, one);
    // The axes may still be drawn; only arcs of the marker's height of 10 pixels are ruled out.
    for (const formtest::DrawCall& call : port.Calls())
        EXPECT_FALSE(call.what == "arc" && call.rect.bottom - call.rect.top == 10);
}

TEST_F(PolarXYChartTest, XYPointsStandAtTheirTwoValues)
{
    // Three series: one curve of X then Y; the third is ignored.
    Handle r = Chart(8, { Reals({ 0, 5, 10 }), Reals({ 0, 50, 100 }), Reals({ 7, 7, 7 }) });
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(754, TbHandleGetSize(r));
    EXPECT_EQ(1, ChartXYCurveCount(r));
    const ChartFrameLayout f = ChartFrameOf(r, false);
    // The horizontal scale belongs to the XY type itself, while the vertical one is the record's
    // ordinary value scale.
    const ChartScale xs = ChartXYScale(r), ys = ChartReadScale(r);
    EXPECT_LE(xs.minimum, 0);
    EXPECT_GE(xs.maximum, 10);
    // The factor is pixels per unit, so the whole range times the factor gives the plot's width,
    // to within a pixel.
    EXPECT_NEAR(double(f.plot.right - f.plot.left), (xs.maximum - xs.minimum) * xs.factor, 1.0);
    for (int32_t k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        // The three points are (0, 0), (5, 50) and (10, 100).
        const double x = 5.0 * (k - 1), y = 50.0 * (k - 1);
        const TbPoint p = ChartXYPoint(&doc_, r, 1, k);
        EXPECT_NEAR(f.plot.left + (x - xs.minimum) * xs.factor, p.h, 1.0);
        // Values grow upwards and pixels downwards, so the distance is taken off the plot's
        // bottom.
        EXPECT_NEAR(f.plot.bottom - (y - ys.minimum) * ys.factor, p.v, 1.0);
    }
    // Created as 80 the X values are the categories and every series is a curve.
    const Column x = Reals({ 1, 2, 3 });
    Handle shared = Chart(8, { Reals({ 1, 2, 3 }), Reals({ 3, 2, 1 }) }, nullptr, &x);
    // The type byte is set to 80 on a finished record and the creation step run again, which takes
    // the X values from the categories and puts the type back to 8.
    ChartRecordBytes(shared)[kCrType] = 80;
    ASSERT_EQ(0, ChartTypeCreate(&doc_, shared));
    EXPECT_EQ(8, ChartRecordBytes(shared)[kCrType]);
    EXPECT_TRUE(ChartXYSharedX(shared));
    // Both series are curves now; paired as X and Y they would make one.
    EXPECT_EQ(2, ChartXYCurveCount(shared));
    EXPECT_EQ(ChartXYPoint(&doc_, shared, 1, 3).h, ChartXYPoint(&doc_, shared, 2, 3).h);
}

TEST_F(PolarXYChartTest, XYOptionsAreCheckedAsTheyAreSet)
{
    Handle r = Chart(8, { Reals({ 1, 2 }), Reals({ 3, 4 }) });
    // A bad word is replaced and not refused, so SetOptions returns 0 for each row. A missing
    // marker is kept when there is a line, as in the third row; without either the points would be
    // invisible.
    struct Case {
        std::vector<int16_t> given, kept;
    } cases[] = {
        { { 3, 2, 1, 0 }, { 3, 2, 1, 0 } },
        { { 3, 0, 0, 1 }, { 3, 1, 0, 1 } },    // no marker and no line: a circle
        { { 3, 0, 2, 0 }, { 3, 0, 2, 0 } },
        { { 3, 7, -1, 0 }, { 3, 1, 0, 0 } },   // out of range: circle, no line
        { { 3, 3, 5, 1 }, { 3, 3, 0, 1 } },
    };
    // The rows share one record, so each row's words must replace those left by the row before.
    for (const Case& c : cases) {
        ASSERT_EQ(0, SetOptions(r, c.given));
        EXPECT_EQ(c.kept, Options(r));
    }
}

TEST_F(PolarXYChartTest, XYRegressionLinesIncludingAVerticalOne)
{
    // The first pair lies exactly on y = 2x + 1 with a mean X of 2.5. In the second pair each X is
    // 6, so its spread is 0.
    Handle r = Chart(8, { Reals({ 1, 2, 3, 4 }), Reals({ 3, 5, 7, 9 }), Reals({ 6, 6, 6, 6 }), Reals({ 1, 4, 2, 8 }) });
    ASSERT_EQ(2, ChartXYCurveCount(r));
    ChartRegression g;
    EXPECT_FALSE(ChartXYStoredRegression(r, 1, &g)) << "built only when shown";
    ASSERT_EQ(0, SetOptions(r, { 3, 1, 0, 1 }));
    ASSERT_TRUE(ChartXYStoredRegression(r, 1, &g));
    EXPECT_FALSE(g.vertical);
    EXPECT_NEAR(2.0, g.slope, 1e-9);
    EXPECT_NEAR(1.0, g.intercept, 1e-9);
    EXPECT_NEAR(2.5, g.meanX, 1e-9);
    // A slope would need a division by the spread of X, which is 0 here. The record is marked
    // vertical instead, and meanX tells where the line stands.
    ASSERT_TRUE(ChartXYStoredRegression(r, 2, &g));
    EXPECT_TRUE(g.vertical) << "X without spread";
    EXPECT_DOUBLE_EQ(6.0, g.meanX);

    // Drawn: the vertical line stands at x = 6 in the second curve's fill colour.
    formtest::RecordingPort port(420, 320);
    port.MakeCurrent();
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgDraw, nullptr, nullptr, r));
    const ChartFrameLayout f = ChartFrameOf(r, false);
    const TbPoint at = ChartXYScreenPoint(r, 6, 0);
    const uint32_t colour = FillColour(r, 2);
    int inked = 0;
    // Two pixels are left out at either end to stay off the plot's edges.
    for (int16_t v = int16_t(f.plot.top + 2); v < f.plot.bottom - 2; ++v)
        inked += port.Pixel(at.h, v) == colour ? 1 : 0;
    // Three quarters are enough, as the markers of the second curve stand at x = 6 too and may
    // cover part of the line.
    EXPECT_GT(inked, (f.plot.bottom - f.plot.top) * 3 / 4);
    // The first line passes through y = 2x + 1 at x = 2.5.
    const TbPoint mid = ChartXYScreenPoint(r, 2.5, 6);
    EXPECT_EQ(FillColour(r, 1), port.Pixel(mid.h, mid.v));
    // Turned off, the records go.
    ASSERT_EQ(0, SetOptions(r, { 3, 1, 0, 0 }));
    EXPECT_FALSE(ChartXYStoredRegression(r, 1, &g));
}

TEST_F(PolarXYChartTest, XYTypeBlockIsStoredAsExtendedRealsAndReadBack)
{
    Handle r = Chart(8, { Reals({ -3, 12.5 }), Reals({ 1, 2 }) });
    ASSERT_EQ(0, SetOptions(r, { 3, 2, 2, 1 }));
    // The scale is noted before saving, to be compared with the stored bytes and later with the
    // record that loads them.
    const ChartScale before = ChartXYScale(r);
    Handle stored = nullptr;
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgSaveData, &stored, nullptr, r));
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(kChartXYBlockSize, TbHandleGetSize(stored));
    const uint8_t* b = reinterpret_cast<const uint8_t*>(*stored);
    // Every real as a 10-byte big-endian extended; the handle never stored.
    struct Slot {
        int32_t at;
        double value;
    } slots[] = { { kXYDataMin, -3 }, { kXYDataMax, 12.5 }, { kXYMin, before.minimum }, { kXYMax, before.maximum },
                  { kXYMajorStep, before.majorStep }, { kXYFactor, before.factor } };
    for (const Slot& s : slots) {
        SCOPED_TRACE(s.at);
        uint8_t expected[10];
        // The expected bytes come from the same conversion the program offers, so the check covers
        // the ten bytes exactly, not just the value they stand for.
        DoubleToExtended(s.value, expected);
        EXPECT_EQ(0, std::memcmp(expected, b + s.at, 10));
    }
    EXPECT_EQ(0, b[kXYMajorUnit]) << "the unit's high byte first";
    EXPECT_EQ(before.majorUnit, b[kXYMajorUnit + 1]);
    // The four bytes of the regression handle are joined with |, so a single set bit in any of
    // them would show. A handle's value would mean nothing to a later load.
    EXPECT_EQ(0, b[kXYRegression] | b[kXYRegression + 1] | b[kXYRegression + 2] | b[kXYRegression + 3]);
    EXPECT_EQ(2, b[kXYShape]);
    EXPECT_EQ(2, b[kXYLineKind]);
    EXPECT_EQ(1, b[kXYShowRegression]);

    // A fresh record of the same data takes the block back as it loads.
    Handle copy = Chart(8, { Reals({ -3, 12.5 }), Reals({ 1, 2 }) });
    // The version is altered so that the later check can tell that loading set it to the current
    // one.
    ChartRecordBytes(copy)[kCrVersion] = 1;
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgNew, stored, nullptr, copy));
    ChartDisposeHandle(stored);
    // The block is already disposed when the scale is read, so the record must have taken its own
    // copy of the numbers.
    const ChartScale after = ChartXYScale(copy);
    EXPECT_DOUBLE_EQ(before.minimum, after.minimum);
    EXPECT_DOUBLE_EQ(before.maximum, after.maximum);
    EXPECT_DOUBLE_EQ(before.majorStep, after.majorStep);
    EXPECT_EQ(before.majorUnit, after.majorUnit);
    // The marker, line and regression words come back from the block, as this record was created
    // with no options set.
    EXPECT_EQ((std::vector<int16_t> { 3, 2, 2, 1 }), Options(copy));
    EXPECT_EQ(kChartRecordVersion, ChartRecordGet32(copy, kCrVersion));
    ChartRegression g;
    EXPECT_TRUE(ChartXYStoredRegression(copy, 1, &g)) << "rebuilt, never read from the block";
}

TEST_F(PolarXYChartTest, XYDrawsMarkersLinesAndArrowHeads)
{
    Handle r = Chart(8, { Reals({ 0, 4, 10 }), Reals({ 0, 4, 10 }) });
    ASSERT_EQ(0, SetOptions(r, { 3, 2, 2, 0 }));
    formtest::RecordingPort port(420, 320);
    port.MakeCurrent();
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgDraw, nullptr, nullptr, r));
    // The first point lies on the axes' corner; the second and third inside.
    const TbPoint a = ChartXYPoint(&doc_, r, 1, 2), b = ChartXYPoint(&doc_, r, 1, 3);
    // The sample is taken beside the centre, as the curve's line runs through the point itself.
    EXPECT_EQ(FillColour(r, 1), port.Pixel(int16_t(a.h - 2), int16_t(a.v - 1))) << "the square's inside";
    // Three points are joined by two segments, and each segment ends in one head.
    EXPECT_EQ(2u, port.Count("polygon")) << "an arrow head at every point but the first";
    // The line's middle is inked, a point beside it is not.
    const int16_t mh = int16_t((a.h + b.h) / 2), mv = int16_t((a.v + b.v) / 2);
    EXPECT_NE(kWhite, port.Pixel(mh, mv));
    // The line rises to the right, so a step right and down leads away from it.
    EXPECT_EQ(kWhite, port.Pixel(int16_t(mh + 12), int16_t(mv + 12)));
    // Hit: the marker and the segment name the curve; without lines, so does its
    // regression line, and the segment's middle is the plot.
    auto hit = [&](TbPoint p) {
        int32_t part = 0;
        EXPECT_EQ(0, ChartTypeMessage(&doc_, kChartMsgHitTest, &p, &part, r));
        return part;
    };
    EXPECT_EQ((kChartPartData << 16) | 1, hit(a));
    EXPECT_EQ((kChartPartData << 16) | 1, hit({ mv, mh }));
    // Points (0, 0), (4, 8), (10, 10): the line y = 0.87 x + 1.6 runs apart from them.
    Handle apart = Chart(8, { Reals({ 0, 4, 10 }), Reals({ 0, 8, 10 }) });
    ASSERT_EQ(0, SetOptions(apart, { 3, 2, 0, 1 }));
    ChartRegression g;
    ASSERT_TRUE(ChartXYStoredRegression(apart, 1, &g));
    r = apart;
    // The point is computed from the stored slope and intercept, so it lies on the line as drawn.
    const TbPoint onLine = ChartXYScreenPoint(apart, 7, g.slope * 7 + g.intercept);
    EXPECT_EQ((kChartPartData << 16) | 1, hit(onLine));
    // At x = 7.5 a segment from (4, 8) to (10, 10) would pass close by, at about 9.17. With the
    // line kind 0 that segment does not exist, and the plot is what is hit.
    const TbPoint between = ChartXYScreenPoint(apart, 7.5, 9.5);
    EXPECT_EQ(kChartPartPlot << 16, hit(between)) << "no segments without lines";
}

TEST_F(PolarXYChartTest, TipsNameThePointItsCurveAndBothValues)
{
    auto strings = [](std::vector<std::string> texts) {
        Handle h = nullptr;
        ChartNewValueCell(nullptr, kChartValueString, 20, int32_t(texts.size()), &h);
        for (size_t i = 0; i < texts.size(); ++i) {
            ChartTypedValue v;
            v.kind = kChartValueString;
            // The text is written as a length byte followed by its characters, without a closing
            // zero.
            v.value[0] = uint8_t(texts[i].size());
            std::memcpy(v.value + 1, texts[i].data(), texts[i].size());
            ChartCopyTypedValue(nullptr, int32_t(i + 1), v, h);
        }
        return h;
    };
    auto chart = [&](int16_t type, std::vector<double> first, std::vector<double> second, std::vector<std::string> names) {
        ChartNewChartArgs args;
        args.type = type;
        args.frame = { 0, 0, 301, 401 };
        ChartNewValueArray(2, &args.series);
        // The first column gives X or the radius, the second Y or the angle; the names follow in
        // the same order.
        ChartSetSeries(args.series, 1, { 0, 0, ChartHandleValue(MakeColumn(Reals(first))) });
        ChartSetSeries(args.series, 2, { 0, 0, ChartHandleValue(MakeColumn(Reals(second))) });
        args.categories = strings({ "a", "b" });
        args.names = strings(names);
        Handle r = nullptr;
        EXPECT_EQ(0, ChartNewChartRecord(&doc_, args, &r));
        records_.push_back(r);
        return r;
    };
    // The point comes in the result cell, which the type message would clear first: the
    // types are asked directly, as the tip's caller will.
    auto tip = [&](Handle r, TbPoint at) {
        uint8_t text[256] = {};
        int32_t cell = 0;
        // A point is two 16-bit words and fits the four-byte cell exactly. The cell carries the
        // point in and the answer out.
        std::memcpy(&cell, &at, sizeof at);
        const bool isXY = ChartRecordBytes(r)[kCrType] == 8;
        EXPECT_EQ(0, isXY ? ChartXYMessage(&doc_, kChartMsgTip, text, &cell, r)
                          : ChartPolarMessage(&doc_, kChartMsgTip, text, &cell, r));
        // A 1 in the cell means that the tip was written, its length in the first byte. Any other
        // value is turned into the text (none).
        return cell == 1 ? std::string(reinterpret_cast<const char*>(text + 1), text[0]) : std::string("(none)");
    };
    Handle xy = chart(8, { 1, 2 }, { 10, 20 }, { "Dose", "Effect" });
    EXPECT_EQ("b / Dose-Effect : 2 * 20", tip(xy, ChartXYPoint(&doc_, xy, 1, 2)));
    // Away from the points: the values under the mouse, to the span of a pixel.
    const std::string at = tip(xy, ChartXYScreenPoint(xy, 1.5, 12));
    const size_t star = at.find(" * ");
    ASSERT_NE(std::string::npos, star) << at;
    EXPECT_NEAR(1.5, std::stod(at.substr(0, star)), 0.02);
    EXPECT_NEAR(12, std::stod(at.substr(star + 3)), 0.2);
    Handle polar = chart(7, { 10, 20 }, { 0, 90 }, { "Radius", "Angle" });
    EXPECT_EQ("b * Radius-Angle : 20 / 90", tip(polar, ChartPolarPoint(&doc_, polar, 1, 2)));
    // The corner lies outside the circle, where a polar chart has no tip to give.
    EXPECT_EQ("(none)", tip(polar, { 2, 2 }));
}

TEST_F(PolarXYChartTest, XYPointLabelsShowTheCoordinatesOrTheCategory)
{
    // Both rows get the text a, as MakeColumn ignores the numbers for strings, which is why the
    // expected labels repeat.
    const Column cats { kChartValueString, { 0, 0 } };
    Handle r = Chart(8, { Reals({ 2, 6 }), Reals({ 3, 7.5 }) }, nullptr, &cats);
    struct Case {
        uint8_t place, content;
        std::vector<std::string> texts;
    } cases[] = {
        { 9, 0, { "(2 ; 3)", "(6 ; 7.5)" } },
        { 8, 2, { "a", "a" } },
        { 4, 3, { "a", "a" } },   // a percentage has no meaning here: the category
        { 0, 0, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.place));
        ChartValueLabelSettings s { c.place, c.content, 0 };
        ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgDataLabelsSet, &s, nullptr, r));
        formtest::RecordingPort port(420, 320);
        port.MakeCurrent();
        ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgDraw, nullptr, nullptr, r));
        std::vector<std::string> drawn;
        // Axis labels and other text are drawn into the same port. The rfind from position 0 tests
        // for a leading bracket, so coordinate labels and the category text are picked out and the
        // rest is left.
        for (const formtest::DrawCall& call : port.Calls())
            if (call.what == "text" && (call.text.rfind("(", 0) == 0 || call.text == "a"))
                drawn.push_back(call.text);
        EXPECT_EQ(c.texts, drawn);
    }
    // Right of the second point its label is hit, before the plot.
    ChartValueLabelSettings right { 9, 0, 0 };
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgDataLabelsSet, &right, nullptr, r));
    const TbPoint p = ChartXYPoint(&doc_, r, 1, 2);
    // 14 pixels to the right of the point is past its marker and inside the label placed at its
    // right.
    TbPoint at { p.v, int16_t(p.h + 14) };
    int32_t part = 0;
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgHitTest, &at, &part, r));
    // The low word counts the points here: the chart has one curve, so 2 can only be the second
    // point.
    EXPECT_EQ(kChartPartDataLabel << 16 | 2, part);
}

TEST_F(PolarXYChartTest, TheSelectedPartIsMarked)
{
    Handle xy = Chart(8, { Reals({ 0, 4, 10 }), Reals({ 0, 4, 10 }) });
    Handle polar = Chart(7, { Reals({ 0, 10, 10 }), Reals({ 0, 90, 180 }) });
    // The counts follow the marks expected: one for each of three points, one for the radial
    // labels together and one for each of twelve angle labels. Two series make one curve, so a
    // selected curve 2 has nothing to mark.
    struct Case {
        const char* what;
        Handle record;
        int32_t part;
        const char* shape;
        size_t count;
    } cases[] = {
        { "an XY curve's points", xy, kChartPartData << 16 | 1, "rect", 3 },
        { "a polar pair's points", polar, kChartPartData << 16 | 1, "rect", 3 },
        { "the radial labels", polar, kChartPartAxisLabels << 16 | 1, "rect", 1 },
        { "the angle labels", polar, kChartPartAxisLabels << 16, "rect", 12 },
        { "no such curve", xy, kChartPartData << 16 | 2, "rect", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The selection is kept in the record, and the message gets no part passed to it, so the
        // field has to be set first.
        ChartRecordSet32(c.record, kCrSelectedPart, c.part);
        // A new port for each row starts the count from nothing.
        formtest::RecordingPort port(420, 320);
        port.MakeCurrent();
        ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgDrawSelection, nullptr, nullptr, c.record));
        EXPECT_EQ(c.count, port.Count(c.shape));
    }
    // The marks stand on the points.
    ChartRecordSet32(polar, kCrSelectedPart, kChartPartData << 16 | 1);
    formtest::RecordingPort port(420, 320);
    port.MakeCurrent();
    ChartTypeMessage(&doc_, kChartMsgDrawSelection, nullptr, nullptr, polar);
    const TbPoint right = ChartPolarPoint(&doc_, polar, 1, 2);
    // Only the selection was drawn into this port, not the chart, so the black pixel at the point
    // comes from its mark.
    EXPECT_EQ(0u, port.Pixel(right.h, right.v));
}

} // namespace
