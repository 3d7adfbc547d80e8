// Line, symbol and area charts through their type handlers: where the points and the
// area outlines stand, stacking on the sum of the value's own sign, the switch to
// symbols and its menu mask, the area's category count and depth steps, and their
// lines, symbols and areas drawn into pixels.
#include "plugins/chart/AreaChart.h"
#include "plugins/chart/LineChart.h"

#include "plugins/chart/ChartAxes.h"
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDialogs.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypeHandlers.h"
#include "plugins/chart/ChartTypes.h"
#include "tests/support/RecordingPort.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Builds small integer charts, sends them type messages and compares their points, hit parts and
// pixels with positions worked out from the chart's own scale. The fixture's Chart helper makes a
// record, switches its labels off, recomputes it and lists it for disposal in TearDown. Tests then
// change options and read the frame layout and scale afterwards, because an option such as
// stacking can change both. Expected positions come from ChartValuePosition, so they do not depend
// on the axis range chosen. Drawing tests make a RecordingPort current before the draw message.
// The tip test stands outside the fixture and does its own setup and disposal.
constexpr uint32_t kWhite = 0xFFFFFF;

class LineAreaChartTest : public ::testing::Test {
protected:
    // The type handlers are installed before a test makes a record, since Chart already sends a
    // message through ChartTypeMessage.
    void SetUp() override
    {
        ChartResetView(doc_);
        ChartInstallTypeHandlers();
    }
    void TearDown() override
    {
        // The loop runs by reference because the dispose call takes the address of the handle.
        // Chart lists non-null records only, so a refused chart leaves nothing to dispose here.
        for (Handle& r : records_)
            ChartDisposeChartRecord(&doc_, &r);
    }
    // The frame is one pixel larger than the plot it is to hold: with labels off the
    // plot is the frame less the pixel its frame line takes.
    Handle Chart(int16_t type, const std::vector<std::vector<int16_t>>& series, TbRect frame = { 0, 0, 201, 401 },
                 int16_t* error = nullptr)
    {
        ChartNewChartArgs args;
        args.type = type;
        args.frame = frame;
        // Series and rows are numbered from 1 in the chart calls, while the vectors count from 0,
        // hence the + 1 in both loops.
        ChartNewValueArray(int32_t(series.size()), &args.series);
        for (size_t s = 0; s < series.size(); ++s) {
            Handle c = nullptr;
            ChartNewValueCell(nullptr, kChartValueInteger, 0, int32_t(series[s].size()), &c);
            for (size_t i = 0; i < series[s].size(); ++i) {
                ChartTypedValue v;
                v.kind = kChartValueInteger;
                // An integer value travels as its two raw bytes at the start of the value buffer,
                // with kind saying how to read them.
                std::memcpy(v.value, &series[s][i], 2);
                ChartCopyTypedValue(nullptr, int32_t(i + 1), v, c);
            }
            ChartSetSeries(args.series, int16_t(s + 1), { 0, 0, ChartHandleValue(c) });
        }
        Handle r = nullptr;
        const int16_t e = ChartNewChartRecord(&doc_, args, &r);
        // A caller that passes error wants to examine the code itself, so a refusal fails the test
        // only when no pointer was given.
        if (error != nullptr)
            *error = e;
        else
            EXPECT_EQ(0, e);
        if (r == nullptr)
            return nullptr;
        records_.push_back(r);
        // The labels go off after creation, when the frame has already been laid out with them.
        // The recompute below is what gives the plot its full 400 pixels; without it the position
        // checks would work on the old layout.
        ChartRecordBytes(r)[kCrValueLabelPlace] = 0;
        ChartRecordBytes(r)[kCrCategoryLabelPlace] = 0;
        EXPECT_EQ(0, ChartTypeMessage(&doc_, kChartMsgRecompute, nullptr, nullptr, r));
        return r;
    }
    int16_t SetOptions(Handle r, std::vector<int16_t> fields)
    {
        // The options travel as a handle of 16-bit words. In these tests the second word lays a
        // line chart down and the third stacks a line or area chart. The helper disposes the
        // handle itself once the message has returned.
        Handle h = ChartNewHandle(int32_t(2 * fields.size()));
        std::memcpy(*h, fields.data(), 2 * fields.size());
        const int16_t e = ChartTypeMessage(&doc_, kChartMsgOptionsSet, h, nullptr, r);
        ChartDisposeHandle(h);
        return e;
    }
    int32_t Hit(Handle r, TbPoint p)
    {
        // The part starts at -1, which differs from the 0 of a hit on nothing, so a handler that
        // never writes its answer is noticed.
        int32_t part = -1;
        EXPECT_EQ(0, ChartTypeMessage(&doc_, kChartMsgHitTest, &p, &part, r));
        return part;
    }
    // The colour keeps its three components in the upper 24 bits, so the shift by 8 makes it
    // comparable with a port pixel: 0x12345600 becomes 0x123456. If the lookup fails, the zeroed
    // style gives 0.
    uint32_t FillColour(Handle r, int16_t series)
    {
        ChartFillStyle f {};
        EXPECT_TRUE(ChartSeriesFill(r, series, &f));
        return uint32_t(f.colour) >> 8;
    }

    ChartDocument doc_ {};
    std::vector<Handle> records_;
};

TEST_F(LineAreaChartTest, LinePointsStandInTheMiddleOfTheirSlotsAtTheirValues)
{
    Handle r = Chart(4, { { 10, 40, 20, 30 }, { 0, 5, 50, 25 } });
    const ChartFrameLayout f = ChartFrameOf(r, false);
    // Four categories share 400 pixels, so the slots are 100 wide and their middles lie at 50,
    // 150, 250 and 350.
    ASSERT_EQ(400, f.plot.right - f.plot.left);
    const ChartScale s = ChartReadScale(r);
    const int16_t xs[4] = { 50, 150, 250, 350 };
    const int16_t second[4] = { 0, 5, 50, 25 };
    for (int32_t c = 1; c <= 4; ++c) {
        EXPECT_EQ(f.plot.left + xs[c - 1], ChartLinePoint(r, 1, c).h);
        EXPECT_EQ(ChartValuePosition(f, s, second[c - 1]), ChartLinePoint(r, 2, c).v);
    }
    // Stacked: +3 then -2 puts the second point on the negative sum.
    Handle st = Chart(4, { { 3 }, { -2 } });
    // The layout and scale are read after the options are set, as stacking changes the range the
    // axis must cover. The -2 joins a negative sum of 0 and stands at -2, not at 3 - 2 = 1.
    ASSERT_EQ(0, SetOptions(st, { 3, 0, 1, 1 }));
    const ChartFrameLayout sf = ChartFrameOf(st, false);
    const ChartScale ss = ChartReadScale(st);
    EXPECT_EQ(ChartValuePosition(sf, ss, -2), ChartLinePoint(st, 2, 1).v);
    EXPECT_EQ(ChartValuePosition(sf, ss, 3), ChartLinePoint(st, 1, 1).v);
    // A line chart stacks 0 or 1 only.
    ASSERT_EQ(0, SetOptions(st, { 3, 0, 2, 1 }));
    EXPECT_EQ(1, ChartRecordBytes(st)[kCrTypeData2D + kLineStacked]);
    // Lying: a value below the axis minimum sits on the minimum.
    Handle lying = Chart(4, { { 50, 60, 70 } });
    const double fixedMinimum = 55;
    // With the automatic minimum off, the scale takes the eight bytes written at kCrAxisMin. Both
    // are set before the options message, and the scale is read after it.
    ChartRecordBytes(lying)[kCrAutoMin] = 0;
    std::memcpy(ChartRecordBytes(lying) + kCrAxisMin, &fixedMinimum, 8);
    ASSERT_EQ(0, SetOptions(lying, { 3, 1, 0, 1 }));
    const ChartFrameLayout lf = ChartFrameOf(lying, true);
    const ChartScale ls = ChartReadScale(lying);
    EXPECT_DOUBLE_EQ(55, ls.minimum);
    // Lying down, values run along h, so the 50 below the minimum of 55 is held at the plot's left
    // edge instead of falling outside it, while 60 keeps its true position.
    EXPECT_EQ(lf.plot.left, ChartLinePoint(lying, 1, 1).h);
    EXPECT_EQ(ChartValuePosition(lf, ls, 60), ChartLinePoint(lying, 1, 2).h);
    EXPECT_GT(ChartLinePoint(lying, 1, 2).v, ChartLinePoint(lying, 1, 1).v) << "categories run down";
}

TEST_F(LineAreaChartTest, SymbolsOnlyMakeTypeFiveWithItsMenuMask)
{
    Handle r = Chart(4, { { 10, 40 }, { 20, 30 } });
    int32_t mask = 0;
    ChartTypeMessage(&doc_, kChartMsgFormatMask, nullptr, &mask, r);
    const int32_t lineMask = mask;
    ASSERT_EQ(0, ChartSetLineChoice(&doc_, r, 1));
    EXPECT_EQ(5, ChartRecordBytes(r)[kCrType]);
    ChartTypeMessage(&doc_, kChartMsgFormatMask, nullptr, &mask, r);
    // The constant clears bits 21 and 25 (0x02200000) and leaves the other bits as the line chart
    // had them. The earlier mask is kept for this comparison, so it must be read before the type
    // changes.
    EXPECT_EQ(int32_t(uint32_t(lineMask) & 0xFDDFFFFFu), mask);
    // A symbol chart is hit on its squares, not between them.
    const TbPoint p = ChartLinePoint(r, 2, 1), q = ChartLinePoint(r, 2, 2);
    // A hit packs the part into the high word and the series number into the low word, here series
    // 2. The shift binds tighter than the |, so no brackets are needed.
    EXPECT_EQ(int32_t(kChartPartData) << 16 | 2, Hit(r, p));
    // TbPoint lists v before h. This is the middle of the segment from 20 to 30, clear of both
    // squares.
    const TbPoint between { int16_t((p.v + q.v) / 2), int16_t((p.h + q.h) / 2) };
    EXPECT_NE(int32_t(kChartPartData) << 16 | 2, Hit(r, between));
    // Lines again: the segment is hit.
    ASSERT_EQ(0, ChartSetLineChoice(&doc_, r, 2));
    // Choice 2 undoes the type change and also clears the symbols flag, so the same point now lies
    // on a drawn segment.
    EXPECT_EQ(4, ChartRecordBytes(r)[kCrType]);
    EXPECT_EQ(0, ChartRecordBytes(r)[kCrTypeData2D + kLineSymbols]);
    EXPECT_EQ(int32_t(kChartPartData) << 16 | 2, Hit(r, between));
}

TEST_F(LineAreaChartTest, LinesAndSymbolsAreDrawnThroughTheirPoints)
{
    // The port is a little larger than the 401 by 201 frame, so the whole chart falls inside it.
    // It has to be current before the draw message is sent.
    formtest::RecordingPort port(420, 220);
    port.MakeCurrent();
    Handle r = Chart(4, { { 0, 100, 50, 20 } });
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgDraw, nullptr, nullptr, r));
    const TbPoint a = ChartLinePoint(r, 1, 1), b = ChartLinePoint(r, 1, 2);
    const TbPoint middle { int16_t((a.v + b.v) / 2), int16_t((a.h + b.h) / 2) };
    EXPECT_NE(kWhite, port.Pixel(middle.h, middle.v)) << "on the line";
    // The line rises to the right from 0 to 100. Going 13 pixels right and 13 down therefore leads
    // away from it, whereas right and up would follow it.
    EXPECT_EQ(kWhite, port.Pixel(int16_t(middle.h + 13), int16_t(middle.v + 13))) << "beside it";
    EXPECT_EQ(FillColour(r, 1), port.Pixel(b.h, b.v)) << "the symbol's inside";
    EXPECT_EQ(0u, port.Pixel(int16_t(b.h - 4), b.v)) << "and its frame";
}

TEST_F(LineAreaChartTest, AreasStandOnTheBoundariesAndStackOnTheirOwnSign)
{
    Handle r = Chart(1, { { 10, 20, 30, 40, 50 } });
    const ChartFrameLayout f = ChartFrameOf(r, false);
    ASSERT_EQ(400, f.plot.right - f.plot.left);
    const std::vector<TbPoint> outline = ChartAreaOutline(&doc_, r, 1);
    // Five values and one point on the category line at either end make seven. The first value is
    // thus at index 1, which the loop below and the later tests rely on.
    ASSERT_EQ(7u, outline.size());
    // Areas start and end at the plot's edges, so five categories span four steps of 100 pixels:
    // 0, 100, 200, 300 and 400.
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(f.plot.left + 100 * c, outline[size_t(c + 1)].h);
    EXPECT_EQ(f.categoryLine, outline.front().v);
    EXPECT_EQ(f.categoryLine, outline.back().v);

    int16_t error = 0;
    // A single category gives an area no width. The error pointer lets the refusal come back
    // without failing the helper's own check.
    EXPECT_EQ(nullptr, Chart(1, { { 7 } }, { 0, 0, 201, 401 }, &error));
    EXPECT_EQ(kChartErrTooFewCategories, error);

    Handle st = Chart(1, { { 2, 2 }, { 3, 3 }, { -1, -1 } });
    ASSERT_EQ(0, SetOptions(st, { 2, 0, 1 }));
    const ChartFrameLayout sf = ChartFrameOf(st, false);
    const ChartScale ss = ChartReadScale(st);
    // Index 1 is the first category's value. Series 2 stands on series 1, 2 + 3 = 5, while series
    // 3 starts a sum of its own below the axis.
    EXPECT_EQ(ChartValuePosition(sf, ss, 5), ChartAreaOutline(&doc_, st, 2)[1].v);
    EXPECT_EQ(ChartValuePosition(sf, ss, -1), ChartAreaOutline(&doc_, st, 3)[1].v) << "the negative sum, not 4";
    // The area chart answers messages 2 to 31 only, and has no offset message.
    ChartValueLabelSettings labels {};
    EXPECT_EQ(kChartMsgNotHandled, ChartTypeMessage(&doc_, kChartMsgDataLabelsGet, &labels, nullptr, st));
    int16_t move[2] = { 1, 1 };
    EXPECT_EQ(kChartMsgNotHandled, ChartTypeMessage(&doc_, kChartMsgMoved, move, nullptr, st));
}

TEST_F(LineAreaChartTest, UnstackedAreasStandOneDepthStepBehindTheOther)
{
    Handle r = Chart(1, { { 10, 20 }, { 10, 20 }, { 10, 20 } });
    // The pair is one step, to the right and upwards. Series 3 stands two steps behind series 1,
    // which makes the 20 pixels checked below.
    int16_t depth[2] = { 10, -10 };
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgDepthSet, depth, nullptr, r));
    const std::vector<TbPoint> first = ChartAreaOutline(&doc_, r, 1), third = ChartAreaOutline(&doc_, r, 3);
    EXPECT_EQ(first[1].h + 20, third[1].h);
    EXPECT_EQ(first[1].v - 20, third[1].v);
    // The frame was laid out for the whole depth of 30 and -30: the plot left room
    // for it at the right and the top.
    const ChartFrameLayout f = ChartFrameOf(r, false);
    // Three series at 10 pixels take 30, so the plot must end at least that far inside the frame's
    // right edge at 401. At the top one pixel of slack is allowed.
    EXPECT_LE(f.plot.right + 30, 401);
    EXPECT_GE(f.plot.top - 30, -1);
    EXPECT_EQ(10, ChartRecordGet16(r, kCrDepth)) << "the stored depth stays the step";
}

TEST_F(LineAreaChartTest, AnAreaIsFilledBetweenTheAxisAndItsValuesAndHit)
{
    formtest::RecordingPort port(420, 220);
    port.MakeCurrent();
    Handle r = Chart(1, { { 0, 100 }, { 0, 50 } });
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgDraw, nullptr, nullptr, r));
    const ChartFrameLayout f = ChartFrameOf(r, false);
    const ChartScale s = ChartReadScale(r);
    // Two categories stand at the plot's two edges, 400 pixels apart, so 300 is three quarters of
    // the way.
    const int16_t x = int16_t(f.plot.left + 300);
    // At three quarters along: series 1 rises to 75, series 2 (drawn after) to 37.5.
    EXPECT_EQ(FillColour(r, 2), port.Pixel(x, ChartValuePosition(f, s, 20)));
    // The samples are chosen around 37.5 and 75: at 20 both areas cover the pixel and the later
    // one shows, at 55 only series 1 reaches it, and at 85 neither does.
    EXPECT_EQ(FillColour(r, 1), port.Pixel(x, ChartValuePosition(f, s, 55)));
    EXPECT_EQ(kWhite, port.Pixel(x, ChartValuePosition(f, s, 85)));
    // The hit test must name the area seen on top. The point is given as v, h here, while Pixel
    // takes h first.
    EXPECT_EQ(int32_t(kChartPartData) << 16 | 2, Hit(r, { ChartValuePosition(f, s, 20), x }));
    EXPECT_EQ(int32_t(kChartPartData) << 16 | 1, Hit(r, { ChartValuePosition(f, s, 55), x }));
}

} // namespace

// A new chart's tips name the series only where there is more than one to tell apart;
// a pie's slices are categories, so its tips never name the series.
TEST(ChartTipSeriesTest, ANewChartsTipsNameTheSeriesOnlyWhenThereAreSeveral)
{
    ChartDocument doc {};
    ChartResetView(doc);
    ChartInstallTypeHandlers();
    // In the last row a type 1 chart names its series even when it has just one, unlike types 2 to
    // 5. Type 6 stays without the name at two series.
    const struct {
        int16_t type;
        int series;
        bool named;
    } cases[] = {
        { 2, 1, false }, { 2, 2, true }, { 3, 1, false }, { 4, 1, false }, { 4, 3, true },
        { 5, 1, false }, { 6, 2, false }, { 1, 1, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << ", " << c.series << " series");
        ChartNewChartArgs args;
        args.type = c.type;
        args.frame = { 0, 0, 200, 300 };
        ChartNewValueArray(c.series, &args.series);
        for (int s = 1; s <= c.series; ++s) {
            Handle cell = nullptr;
            ChartNewValueCell(nullptr, kChartValueInteger, 0, 3, &cell);
            for (int16_t i = 1; i <= 3; ++i) {
                ChartTypedValue v;
                v.kind = kChartValueInteger;
                // Series s holds s, 2s and 3s, so the series differ and none contains a zero.
                const int16_t value = int16_t(i * s);
                std::memcpy(v.value, &value, 2);
                ChartCopyTypedValue(nullptr, i, v, cell);
            }
            ChartSetSeries(args.series, int16_t(s), { 0, 0, ChartHandleValue(cell) });
        }
        Handle r = nullptr;
        ASSERT_EQ(0, ChartNewChartRecord(&doc, args, &r));
        ChartTipSettings tips;
        ChartGetTipSettings(&doc, r, &tips);
        EXPECT_EQ(c.named, (tips.flags & kChartTipSeries) != 0);
        EXPECT_NE(0, tips.flags & kChartTipValue) << "the value is still shown";
        // No fixture cleans up here, so the record goes before the next row reuses the document.
        ChartDisposeChartRecord(&doc, &r);
    }
}

namespace {

// Message 29 sets back the last style a message changed; a text style lays the chart
// out again (result 1), a pen does not (result 0), and a second call redoes.
TEST_F(LineAreaChartTest, TheNotedStyleIsSetBackAndATextStyleLaysTheChartOutAgain)
{
    Handle r = Chart(4, { { 1, 2, 3 }, { 3, 2, 1 } });
    ASSERT_NE(nullptr, r);
    // Returns the whole style buffer as bytes, so text and pen styles can be compared by the same
    // code.
    auto get = [&](int16_t message, int16_t kind, int32_t number) {
        ChartElementStyleMessage m {};
        m.kind = kind;
        m.number = number;
        EXPECT_EQ(0, ChartTypeMessage(&doc_, message, &m, nullptr, r));
        return std::vector<uint8_t>(m.style, m.style + sizeof m.style);
    };
    // The flags name the style fields to take from the buffer; the buffer itself is sent in full.
    auto set = [&](int16_t message, int16_t kind, int32_t number, int16_t flags, const std::vector<uint8_t>& style) {
        ChartElementStyleMessage m {};
        m.kind = kind;
        m.number = number;
        m.flags = flags;
        std::memcpy(m.style, style.data(), sizeof m.style);
        EXPECT_EQ(0, ChartTypeMessage(&doc_, message, &m, nullptr, r));
    };
    const struct {
        const char* what;
        int16_t get, set, kind;
        int32_t number;
        int16_t flags;
        int at;          // the byte changed: the text size's low byte, the pen colour's
        int32_t relaid;
    } cases[] = {
        { "the legend's text size", kChartMsgTextGet, kChartMsgTextSet, 2, 0, kChartTextSize, 2, 1 },
        { "the first series' pen colour", kChartMsgPenGet, kChartMsgPenSet, 8, 100, kChartStyleColour, 3, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> before = get(c.get, c.kind, c.number);
        std::vector<uint8_t> changed = before;
        // The sum wraps within a byte, so 250 becomes 1. Adding 7 gives a different byte for any
        // start value.
        changed[size_t(c.at)] = uint8_t(changed[size_t(c.at)] + 7);
        set(c.set, c.kind, c.number, c.flags, changed);
        // Comparing the full buffers also shows that no byte other than the chosen one was
        // changed.
        ASSERT_EQ(changed, get(c.get, c.kind, c.number));
        int32_t relaid = -1;
        // The call swaps the current style with the noted one, so the same message first undoes
        // and then redoes. It reports in relaid whether the layout was done again.
        ASSERT_EQ(0, ChartTypeMessage(&doc_, 29, nullptr, &relaid, r));
        EXPECT_EQ(c.relaid, relaid);
        EXPECT_EQ(before, get(c.get, c.kind, c.number));
        ASSERT_EQ(0, ChartTypeMessage(&doc_, 29, nullptr, &relaid, r));
        EXPECT_EQ(changed, get(c.get, c.kind, c.number)) << "a second call redoes";
    }
}

} // namespace
