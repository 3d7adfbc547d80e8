// The value axis's scale: base units, linear steps chosen by their pixel spacing or
// by their labels, logarithmic decades, date steps, fixed bounds that meet, the value
// range of stacked and proportional data, and damaged stored steps that still end.
#include "plugins/chart/ChartAxes.h"

#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypeHandlers.h"
#include "plugins/chart/ChartTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Feeds hand-made requests to the axis scale computation and compares steps, bounds and pixel
// factors with numbers worked out beforehand. Request sets the data range and leaves the other
// fields at their defaults; cases with fixed values clear the automatic flags and preload the
// ChartScale, which ChartComputeScale reads and then overwrites. ChartValueSteps turns a finished
// scale into the positions of its marks. The last test works on real chart records and reads back
// the data range stored in them.
ChartScaleRequest Request(double lo, double hi, uint8_t kind = kChartAxisLinear)
{
    ChartScaleRequest q;
    q.kind = kind;
    q.dataMin = lo;
    q.dataMax = hi;
    return q;
}

TEST(ChartAxesTest, TheBaseUnitIsTheLargestPowerOfTenBelowTheData)
{
    // The larger magnitude of the two ends decides, so -250..20 gives 100. The power lies strictly
    // below it: 12 gives 10, but 10 itself gives 1. Data that are all zero have no such power and
    // get 0.1.
    struct Case {
        double lo, hi, base;
    } cases[] = { { 3, 97, 10 }, { -0.03, 0.04, 0.01 }, { 0, 12, 10 }, { 0, 10, 1 },
                  { 0, 0.5, 0.1 }, { 0, 0, 0.1 }, { -250, 20, 100 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
        EXPECT_NEAR(c.base, ChartBaseUnit(c.lo, c.hi), c.base * 1e-9);
    }
}

TEST(ChartAxesTest, LinearStepsGrowUntilTheyAreSixteenPixelsApart)
{
    // The bounds are rounded outwards to each candidate step before the spacing is measured. For
    // 3..97 a step of 2 gives 2..98, which is 48 steps on 300 pixels, or 6.25 each; a step of 10
    // gives 0..100 and 30 pixels. For 0..1000 on 40 pixels, 200 gives 8 pixels and 500 gives 20.
    struct Case {
        double lo, hi;
        int32_t length;
        double step, min, max;
    } cases[] = {
        // 1, 2 and 5 give 3.2, 6.25 and 15 pixels: all too close.
        { 3, 97, 300, 10, 0, 100 },
        { -0.03, 0.04, 300, 0.005, -0.03, 0.04 },
        { 0, 1, 300, 0.1, 0, 1 },
        { 0, 1000, 40, 500, 0, 1000 },
        // Nothing fits: the largest candidate stays.
        { 0, 1000, 10, 1000, 0, 1000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi << " on " << c.length);
        ChartScale s;
        ChartComputeScale(Request(c.lo, c.hi), c.length, kChartMinTickSpacing, &s);
        EXPECT_NEAR(c.step, s.majorStep, c.step * 1e-9);
        EXPECT_NEAR(c.min, s.minimum, c.step * 1e-6);
        EXPECT_NEAR(c.max, s.maximum, c.step * 1e-6);
        EXPECT_NEAR(s.majorStep * 0.2, s.minorStep, 1e-12);
        // The factor is pixels per unit of value: 300 pixels for 0..100 make 3.
        EXPECT_NEAR(c.length / (s.maximum - s.minimum), s.factor, 1e-9);
    }
}

TEST(ChartAxesTest, WithLabelsShownTheFirstStepWhoseLabelsDoNotOverlapIsTaken)
{
    ChartScaleRequest q = Request(3, 97);
    q.measureLabels = true;
    std::vector<double> tried;
    // The lambda captures nothing; the vector reaches it through the void pointer passed as the
    // last argument.
    ChartLabelOverlap overlapBelow20 = [](const ChartScale& s, void* seen) {
        static_cast<std::vector<double>*>(seen)->push_back(s.majorStep);
        return s.majorStep < 20;
    };
    ChartScale s;
    ChartComputeScale(q, 300, kChartMinTickSpacing, &s, overlapBelow20, &tried);
    // The callback replaces the 16 pixel rule here: a step of 10, which that rule accepts for the
    // same data, is turned down and 20 is taken.
    EXPECT_EQ((std::vector<double> { 1, 2, 5, 10, 20 }), tried);
    EXPECT_DOUBLE_EQ(20, s.majorStep);
    EXPECT_DOUBLE_EQ(100, s.maximum);
}

TEST(ChartAxesTest, BoundsThatMeetFollowTheDegenerateRangeRule)
{
    // A range without width becomes one unit wide. A fixed minimum stays and the maximum moves to
    // one above it, even when the maximum is fixed too: 9 and 4 give 9..10. With a fixed maximum
    // alone the minimum gives way: 3 rounds down to 0, meets the maximum 0 and becomes -1.
    struct Case {
        const char* what;
        bool autoMin, autoMax;
        double storedMin, storedMax, lo, hi, min, max;
    } cases[] = {
        { "both fixed and equal", false, false, 5, 5, 0, 10, 5, 6 },
        { "fixed minimum above the data", false, true, 200, 0, 3, 97, 200, 201 },
        { "fixed maximum at the rounded minimum", true, false, 0, 0, 3, 97, -1, 0 },
        { "fixed minimum above a fixed maximum", false, false, 9, 4, 0, 10, 9, 10 },
        { "all data zero", true, true, 0, 0, 0, 0, 0, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChartScaleRequest q = Request(c.lo, c.hi);
        q.autoMin = c.autoMin;
        q.autoMax = c.autoMax;
        ChartScale s;
        // Fixed bounds travel in the scale, not in the request, which carries just the flags. The
        // value stored for an automatic side is ignored.
        s.minimum = c.storedMin;
        s.maximum = c.storedMax;
        ChartComputeScale(q, 300, kChartMinTickSpacing, &s);
        EXPECT_DOUBLE_EQ(c.min, s.minimum);
        EXPECT_NEAR(c.max, s.maximum, 1e-12);
        EXPECT_LT(s.minimum, s.maximum);
    }
}

TEST(ChartAxesTest, LogarithmicAxesRunInWholeDecades)
{
    ChartScale s;
    // The request takes the logarithms of the data: about -0.3 and 3.3, which round outwards to -1
    // and 4. Five decades on 250 pixels give the factor 50.
    ChartComputeScale(Request(std::log10(0.5), std::log10(2000.0), kChartAxisLog), 250, kChartMinTickSpacing, &s);
    EXPECT_DOUBLE_EQ(-1, s.minimum);
    EXPECT_DOUBLE_EQ(4, s.maximum);
    EXPECT_DOUBLE_EQ(1, s.majorStep);
    EXPECT_DOUBLE_EQ(50, s.factor);
    EXPECT_EQ((std::vector<double> { -1, 0, 1, 2, 3, 4 }), ChartValueSteps(s, kChartAxisLog, true));
    const std::vector<double> minor = ChartValueSteps(s, kChartAxisLog, false);
    ASSERT_EQ(5u * 8u, minor.size()) << "2 to 9 above each of the five decades";
    EXPECT_NEAR(-1 + std::log10(2.0), minor[0], 1e-12);
    // Eight marks to a decade put index 15 at the end of the second decade, the one from 1 to 10,
    // where the mark is 9.
    EXPECT_NEAR(std::log10(9.0), minor[15], 1e-12);
}

TEST(ChartAxesTest, DateAxesStepInCalendarUnitsUntilOneStepSpansSixteenPixels)
{
    const int32_t from = ChartDaysFromDate(5, 3, 2000), to = ChartDaysFromDate(5, 3, 2002);
    ChartScaleRequest q = Request(from, to, kChartAxisDate);
    ChartScale s;
    // Two years on 300 pixels leave about 0.4 pixels a day, so a month takes about 12 pixels and
    // two months about 24.
    ChartComputeScale(q, 300, kChartMinTickSpacing, &s);
    // Days, weeks, two weeks and a month are too close; two months are not.
    EXPECT_EQ(kChartUnitMonths, s.majorUnit);
    EXPECT_DOUBLE_EQ(2, s.majorStep);
    EXPECT_EQ(ChartDaysFromDate(5, 1, 2000), int32_t(s.minimum)) << "one step before the first date";
    EXPECT_EQ(ChartDaysFromDate(5, 3, 2002), int32_t(s.maximum));
    EXPECT_EQ(kChartUnitMonths, s.minorUnit);
    EXPECT_DOUBLE_EQ(1, s.minorStep);
    EXPECT_DOUBLE_EQ(s.minimum, s.crossing) << "an automatic crossing follows the minimum";
    const std::vector<double> majors = ChartValueSteps(s, kChartAxisDate, true);
    ASSERT_GE(majors.size(), 2u);
    // The first mark is the minimum, 5 January; one step of two months later the walk is back on
    // the first date of the data.
    EXPECT_EQ(ChartDaysFromDate(5, 3, 2000), int32_t(majors[1]));

    // A span of centuries starts with years.
    ChartScale old;
    // 400 years on 300 pixels leave 0.75 pixels a year, so 16 pixels need more than 21 years.
    ChartComputeScale(Request(ChartDaysFromDate(1, 1, 1500), ChartDaysFromDate(1, 1, 1900), kChartAxisDate), 300,
                      kChartMinTickSpacing, &old);
    EXPECT_EQ(kChartUnitYears, old.majorUnit);
    EXPECT_GE(old.majorStep, 20);
}

TEST(ChartAxesTest, StoredStepsThatCannotBeUsedAreTakenAsAutomaticAndAxisWalksEnd)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        double major, minimum;
    } cases[] = { { "step 0", 0, 0 }, { "negative step", -5, 0 }, { "NaN step", nan, 0 },
                  { "NaN minimum", 10, nan }, { "infinite step", std::numeric_limits<double>::infinity(), 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChartScaleRequest q = Request(3, 97);
        q.autoMajor = false;
        // The NaN case alone turns the automatic minimum off, so that its NaN is offered as a
        // fixed bound; the step of 10 stored with it is usable.
        q.autoMin = std::isfinite(c.minimum) ? true : false;
        ChartScale s;
        s.majorStep = c.major;
        s.minimum = c.minimum;
        ChartComputeScale(q, 300, kChartMinTickSpacing, &s);
        EXPECT_DOUBLE_EQ(10, s.majorStep);
        // All cases end at 0..100 in steps of 10, which is 11 marks with both ends counted.
        EXPECT_EQ(11u, ChartValueSteps(s, kChartAxisLinear, true).size());
    }
    // A date axis whose stored bounds and step are far beyond any calendar.
    ChartScaleRequest dates = Request(ChartDaysFromDate(1, 1, 2000), ChartDaysFromDate(1, 1, 2001), kChartAxisDate);
    dates.autoMajor = dates.autoMin = dates.autoMax = false;
    ChartScale far;
    far.majorUnit = kChartUnitYears;
    far.majorStep = 1e200;
    far.minimum = -1e200;
    far.maximum = 1e200;
    ChartComputeScale(dates, 300, kChartMinTickSpacing, &far);
    EXPECT_LE(far.majorStep, 10000);
    EXPECT_GE(far.minimum, 1);
    // The maximum must still fit a 32-bit day number, hence a limit below 2147483647.
    EXPECT_LE(far.maximum, 2e9);
    EXPECT_LE(ChartValueSteps(far, kChartAxisDate, true).size(), size_t(kChartMaxAxisSteps));
    // A tiny step walks a bounded number of steps.
    ChartScale tiny;
    // This scale skips ChartComputeScale, so ChartValueSteps has to hold the limit by itself.
    // Adding 1e-300 soon stops changing the sum, and a walk waiting for the maximum would not end.
    tiny.minimum = 0;
    tiny.maximum = 1;
    tiny.majorStep = 1e-300;
    EXPECT_EQ(size_t(kChartMaxAxisSteps), ChartValueSteps(tiny, kChartAxisLinear, true).size());
    tiny.majorUnit = kChartUnitDays;
    // A step of one day is usable, but a thousand million of them are not; the same limit applies.
    tiny.maximum = 1e9;
    tiny.majorStep = 1;
    EXPECT_EQ(size_t(kChartMaxAxisSteps), ChartValueSteps(tiny, kChartAxisDate, true).size());
}

TEST(ChartAxesTest, CategoryLabelsKeepAnIntervalThatFits)
{
    // Ten labels of 30 fit on 300, so up to ten categories get the interval 1. Beyond that it is
    // the whole quotient plus one: 100 / 10 + 1 = 11, and 11 / 10 + 1 = 2. Where not even one
    // label fits, the interval is 255.
    struct Case {
        int32_t length, widest, categories, interval;
    } cases[] = { { 300, 30, 100, 11 }, { 300, 30, 10, 1 }, { 300, 30, 5, 1 }, { 20, 30, 4, 255 }, { 300, 30, 11, 2 } };
    for (const Case& c : cases)
        EXPECT_EQ(c.interval, ChartCategoryLabelInterval(c.length, c.widest, c.categories))
            << c.categories << " categories of " << c.widest << " on " << c.length;
}

// A chart record of integer series (one vector per series) without a type.
Handle Record(const std::vector<std::vector<int16_t>>& series)
{
    ChartNewChartArgs args;
    args.type = 2;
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
    // Type 2 must have no handler when the record is made, so that the range comes from
    // ChartValueRangePass and no type code takes part.
    ChartRegisterTypeHandler(2, nullptr);
    Handle r = nullptr;
    EXPECT_EQ(0, ChartNewChartRecord(nullptr, args, &r));
    return r;
}

double Real(Handle record, int32_t at)
{
    // The field is found by its byte offset in the record, which need not suit a double's
    // alignment, so it is copied out.
    double v = 0;
    std::memcpy(&v, ChartRecordBytes(record) + at, 8);
    return v;
}

TEST(ChartAxesTest, TheValueRangeOfPlainStackedAndProportionalData)
{
    // Each inner vector is a series and sums run across the series for one category. Stacked, the
    // first category gives 3 + 7 = 10 and the second -2 - 1 = -3. Proportional ranges are in
    // percent and reach down to -100 as soon as one value is negative. Data that are all zero get
    // 0..1, so that the axis has a width.
    struct Case {
        const char* what;
        std::vector<std::vector<int16_t>> series;
        int16_t stacking;
        double lo, hi;
    } cases[] = {
        { "plain", { { 3, -2 }, { 7, 1 } }, kChartStackNone, -2, 7 },
        { "stacked sums per sign", { { 3, -2 }, { 7, -1 } }, kChartStacked, -3, 10 },
        { "proportional", { { 1, 2 }, { 3, 4 } }, kChartStackProportional, 0, 100 },
        { "proportional with negatives", { { 1, -2 }, { 3, 4 } }, kChartStackProportional, -100, 100 },
        { "all zero", { { 0, 0 }, { 0, 0 } }, kChartStackNone, 0, 1 },
        { "all zero proportional", { { 0 }, { 0 } }, kChartStackProportional, 0, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Handle r = Record(c.series);
        ASSERT_NE(r, nullptr);
        ChartValueRangePass(nullptr, r, c.stacking);
        EXPECT_DOUBLE_EQ(c.lo, Real(r, kCrDataMin));
        EXPECT_DOUBLE_EQ(c.hi, Real(r, kCrDataMax));
        ChartDisposeChartRecord(nullptr, &r);
    }
}

} // namespace
