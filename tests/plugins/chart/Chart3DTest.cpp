// The 3D charts: the fixed-point projection and its rounding, the frame's grid lines,
// label frequencies and fitting, the handlers' parts, styles, undo and data checks,
// and the faces of the six types drawn onto a recording port.
#include "plugins/chart/Chart3D.h"

#include "plugins/chart/ChartAxes.h"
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

constexpr Fixed F(double v) { return Fixed(v * 65536.0); }

class Chart3DTest : public ::testing::Test {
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
    static Handle Values(const std::vector<std::vector<int16_t>>& series)
    {
        Handle array = nullptr;
        ChartNewValueArray(int32_t(series.size()), &array);
        for (size_t s = 0; s < series.size(); ++s) {
            Handle c = nullptr;
            ChartNewValueCell(nullptr, kChartValueInteger, 0, int32_t(series[s].size()), &c);
            for (size_t i = 0; i < series[s].size(); ++i) {
                ChartTypedValue v;
                v.kind = kChartValueInteger;
                std::memcpy(v.value, &series[s][i], 2);
                ChartCopyTypedValue(nullptr, int32_t(i + 1), v, c);
            }
            ChartSetSeries(array, int16_t(s + 1), { 0, 0, ChartHandleValue(c) });
        }
        return array;
    }
    // A chart of `type` in a frame, its labels, walls and grid lines off unless asked
    // for, seen at the view angles given (16.16 degrees).
    Handle Chart(int16_t type, const std::vector<std::vector<int16_t>>& series, Fixed horiz = 0, Fixed vert = 0,
                 TbRect frame = { 0, 0, 202, 402 }, int16_t* error = nullptr, bool bare = true)
    {
        ChartNewChartArgs args;
        args.type = type;
        args.frame = frame;
        args.series = Values(series);
        Handle r = nullptr;
        const int16_t e = ChartNewChartRecord(&doc_, args, &r);
        if (error != nullptr)
            *error = e;
        else
            EXPECT_EQ(0, e);
        if (r == nullptr)
            return nullptr;
        records_.push_back(r);
        uint8_t* b = ChartRecordBytes(r);
        std::memcpy(b + kCr3DHoriz, &horiz, 4);
        std::memcpy(b + kCr3DVert, &vert, 4);
        if (bare) {
            for (int16_t axis = 0; axis < 3; ++axis) {
                b[kCr3DLabels + axis * kChart3DLabelSize] = 0;
                b[kCr3DGrids + axis * kCr3DGridSize] = 0;
                b[kCr3DGrids + axis * kCr3DGridSize + 17] = 0;
                b[kCr3DWalls + axis * kCr3DWallSize] = 0;
            }
        }
        EXPECT_EQ(0, ChartTypeMessage(&doc_, kChartMsgRecompute, nullptr, nullptr, r));
        return r;
    }
    void FixAxis(Handle r, double minimum, double maximum)
    {
        uint8_t* b = ChartRecordBytes(r);
        b[kCrAutoMin] = b[kCrAutoMax] = 0;
        std::memcpy(b + kCrAxisMin, &minimum, 8);
        std::memcpy(b + kCrAxisMax, &maximum, 8);
        ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgRecompute, nullptr, nullptr, r));
    }
    int16_t SetOptions(Handle r, std::vector<int16_t> fields)
    {
        Handle h = ChartNewHandle(int32_t(2 * fields.size()));
        std::memcpy(*h, fields.data(), 2 * fields.size());
        const int16_t e = ChartTypeMessage(&doc_, kChartMsgOptionsSet, h, nullptr, r);
        ChartDisposeHandle(h);
        return e;
    }
    std::vector<int16_t> Options(Handle r)
    {
        Handle h = nullptr;
        EXPECT_EQ(0, ChartTypeMessage(&doc_, kChartMsgOptionsGet, &h, nullptr, r));
        std::vector<int16_t> out(size_t(TbHandleGetSize(h) / 2));
        std::memcpy(out.data(), *h, out.size() * 2);
        ChartDisposeHandle(h);
        return out;
    }
    // The filled polygons of a drawing, as their boxes.
    std::vector<TbRect> Fills(Handle r)
    {
        formtest::RecordingPort port(600, 400);
        port.MakeCurrent();
        ChartTypeMessage(&doc_, kChartMsgDraw, nullptr, nullptr, r);
        std::vector<TbRect> out;
        for (const formtest::DrawCall& c : port.Calls())
            if (c.what == "polygon" && c.verb == kTbVerbFill)
                out.push_back(c.rect);
        return out;
    }
    int32_t Hit(Handle r, TbPoint p)
    {
        int32_t part = -1;
        EXPECT_EQ(0, ChartTypeMessage(&doc_, kChartMsgHitTest, &p, &part, r));
        return part;
    }
    ChartFillStyle Fill(Handle r, int16_t kind, int32_t number)
    {
        ChartElementStyleMessage m {};
        m.kind = kind;
        m.number = number;
        ChartTypeMessage(&doc_, kChartMsgFillGet, &m, nullptr, r);
        ChartFillStyle f;
        std::memcpy(&f, m.style, sizeof f);
        return f;
    }
    int16_t SetFill(Handle r, int16_t kind, int32_t number, int32_t colour)
    {
        ChartElementStyleMessage m {};
        m.kind = kind;
        m.number = number;
        m.flags = kChartStyleColour;
        std::memcpy(m.style + 2, &colour, 4);
        return ChartTypeMessage(&doc_, kChartMsgFillSet, &m, nullptr, r);
    }
    static int32_t Part(int16_t code, int16_t index) { return int32_t(uint32_t(code) << 16 | uint16_t(index)); }

    ChartDocument doc_ {};
    std::vector<Handle> records_;
};

TEST(Chart3DProjection, FrontViewPutsTheBackOnTheFrontAndTheSidesOnLines)
{
    const Chart3DView w = Chart3DSetUpView({ 0, 0, 102, 202 }, 0, 0);
    EXPECT_EQ(0x10000, w.scale);
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(w.corner[slot][0], w.corner[slot + 4][0]) << slot;
        EXPECT_EQ(w.corner[slot][1], w.corner[slot + 4][1]) << slot;
    }
    // The front face is the plot less its pixel each side.
    EXPECT_EQ(1, Chart3DRound(w.corner[0][0]));
    EXPECT_EQ(1, Chart3DRound(w.corner[0][1]));
    EXPECT_EQ(101, Chart3DRound(w.corner[2][0]));
    EXPECT_EQ(201, Chart3DRound(w.corner[2][1]));
    // Wider than high: as deep as wide.
    EXPECT_EQ(w.x1 - w.x0, w.z1);
    EXPECT_EQ(F(200), w.z1);
    const Chart3DView tall = Chart3DSetUpView({ 0, 0, 302, 102 }, 0, 0);
    EXPECT_EQ(F(300), tall.z1);
}

TEST(Chart3DProjection, ARotatedBoxFitsThePlotAndShowsItsTopAndRight)
{
    const TbRect plot { 0, 0, 202, 302 };
    const Chart3DView w = Chart3DSetUpView(plot, F(25), F(10));
    int16_t top = 32767, left = 32767, bottom = -32768, right = -32768;
    for (auto& c : w.corner) {
        top = std::min(top, Chart3DRound(c[0]));
        bottom = std::max(bottom, Chart3DRound(c[0]));
        left = std::min(left, Chart3DRound(c[1]));
        right = std::max(right, Chart3DRound(c[1]));
    }
    EXPECT_GE(top, 0);
    EXPECT_GE(left, 0);
    EXPECT_LE(bottom, 202);
    EXPECT_LE(right, 302);
    // One dimension is filled to within the rounding.
    EXPECT_TRUE(bottom - top >= 199 || right - left >= 299) << bottom - top << " " << right - left;
    // The back stands to the right of and above the front.
    EXPECT_GT(w.corner[4][1], w.corner[0][1]);
    EXPECT_LT(w.corner[4][0], w.corner[0][0]);
    // The transform of a corner is its slot, rounded.
    const TbPoint p = Chart3DTransform(w, w.x1, w.y1, w.z1);
    EXPECT_EQ(Chart3DRound(w.corner[7][0]), p.v);
    EXPECT_EQ(Chart3DRound(w.corner[7][1]), p.h);
}

TEST(Chart3DProjection, RoundingAndTheDegreeConstant)
{
    struct Case {
        double value;
        int16_t rounded;
    };
    for (const Case& c : { Case { -2.5, -3 }, Case { 2.5, 3 }, Case { -2.4, -2 }, Case { 0.5, 1 }, Case { -0.5, -1 },
                           Case { 7.49, 7 }, Case { 0, 0 } })
        EXPECT_EQ(c.rounded, Chart3DRound(F(c.value))) << c.value;
    const double radians = double(Chart3DRadians(F(90))) / 65536.0;
    EXPECT_NEAR(1.5714, radians, 0.0001);
    EXPECT_GT(std::fabs(radians - M_PI / 2), 0.0003);
}

TEST(Chart3DFrame, LabelFrequenciesAndTheAutomaticOne)
{
    std::vector<int32_t> drawn;
    for (int32_t i = 1; i <= 10; ++i)
        if (Chart3DLabelDrawn(i, 10, 3))
            drawn.push_back(i);
    EXPECT_EQ((std::vector<int32_t> { 1, 4, 7, 10 }), drawn);
    // 0 is read as 1; a frequency beyond the count is the count.
    for (int32_t i = 1; i <= 4; ++i)
        EXPECT_TRUE(Chart3DLabelDrawn(i, 4, 0));
    drawn.clear();
    for (int32_t i = 1; i <= 4; ++i)
        if (Chart3DLabelDrawn(i, 4, 255))
            drawn.push_back(i);
    EXPECT_EQ((std::vector<int32_t> { 1, 4 }), drawn);
    struct Case {
        int32_t count, widest, span;
        int16_t frequency;
    };
    for (const Case& c : { Case { 10, 10, 100, 1 }, Case { 10, 50, 100, 6 }, Case { 10, 40, 100, 6 },
                           Case { 3, 200, 100, 255 } })
        EXPECT_EQ(c.frequency, Chart3DAutoFrequency(c.count, c.widest, c.span)) << c.count << " " << c.widest;
}

TEST_F(Chart3DTest, CategoryGridOnTheLinesAndTheFirstLabelOnTheCorner)
{
    Handle r = Chart(102, { { 1, 2, 3 } });
    ASSERT_EQ(1, ChartRecordBytes(r)[kCr3DCategoryOnLines]) << "an area chart's categories sit on the lines";
    ChartRecordBytes(r)[kCr3DLabels] = 1;
    const Chart3DContext c = Chart3DContextOf(&doc_, r);
    const auto lines = Chart3DGridLines(c, 0, true);
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(Chart3DRound(c.view.corner[1][1]), lines[0][0].h);
    EXPECT_EQ(Chart3DRound(c.view.corner[2][1]), lines[2][0].h);
    EXPECT_EQ((lines[0][0].h + lines[2][0].h) / 2, lines[1][0].h);
    const auto labels = Chart3DLabels(c, 0);
    ASSERT_EQ(3u, labels.size());
    EXPECT_NEAR((labels[0].box.left + labels[0].box.right) / 2.0, Chart3DRound(c.view.corner[1][1]), 1.0);
    // Between the lines (a column chart): one more line than categories.
    Handle col = Chart(100, { { 1, 2, 3 } });
    EXPECT_EQ(4u, Chart3DGridLines(Chart3DContextOf(&doc_, col), 0, true).size());
}

TEST_F(Chart3DTest, AFrameTooSmallForTheLabelsKeepsATenPixelPlot)
{
    Handle r = Chart(100, { { 10, 20 } }, F(25), F(10), { 0, 0, 200, 300 }, nullptr, false);
    const TbRect plot = [&] { TbRect p; std::memcpy(&p, ChartRecordBytes(r) + kCr3DPlot, 8); return p; }();
    const TbRect bounds = [&] { TbRect p; std::memcpy(&p, ChartRecordBytes(r) + kCrPlotRect, 8); return p; }();
    // Fitted: the labels' margins are taken from the frame.
    EXPECT_LE(bounds.right - bounds.left, 300);
    EXPECT_GE(bounds.right - bounds.left, 298);
    EXPECT_LT(plot.right, 300);
    // A frame narrower than the margins.
    const TbRect narrow { 0, 0, 200, 12 };
    std::memcpy(ChartRecordBytes(r) + kCrFrame, &narrow, 8);
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgFrameChanged, nullptr, nullptr, r));
    TbRect p;
    std::memcpy(&p, ChartRecordBytes(r) + kCr3DPlot, 8);
    EXPECT_EQ(10, p.right);
}

TEST_F(Chart3DTest, ColumnWidthsByGapAndWidthMode)
{
    // One category, one series, front view: the front face is the block.
    Handle r = Chart(100, { { 50 } });
    FixAxis(r, 0, 100);
    const std::vector<TbRect> gap = Fills(r);
    ASSERT_EQ(3u, gap.size());
    const TbRect front = gap[2];
    // The slot is the box's 400 pixels; 1/1.75 of it, centred.
    EXPECT_NEAR(400 / 1.75, front.right - front.left, 1.5);
    EXPECT_NEAR(201, (front.left + front.right) / 2.0, 1.5);
    EXPECT_NEAR(100, front.bottom - front.top, 1.5);
    ASSERT_EQ(0, SetOptions(r, { 5, 0, -1, -1, -1, -1 }));
    const TbRect wide = Fills(r)[2];
    EXPECT_NEAR(300, wide.right - wide.left, 1.5);
    // Percentages beyond 100 and negative values leave the options.
    ASSERT_EQ(0, SetOptions(r, { 5, -1, -1, 150, -3, 1 }));
    EXPECT_EQ((std::vector<int16_t> { 5, 0, 1, 75, 75, 1 }), Options(r));
}

TEST_F(Chart3DTest, ColumnsHangFromZeroAndFlatOnesShowTheirTops)
{
    // A negative value under a minimum below zero: from the zero line down to it.
    Handle r = Chart(100, { { -50, 50 } });
    FixAxis(r, -100, 100);
    const std::vector<TbRect> faces = Fills(r);
    ASSERT_EQ(6u, faces.size());
    const TbRect negative = faces[2], positive = faces[5];
    EXPECT_NEAR(101, negative.top, 1.5) << "the zero line is the box's middle";
    EXPECT_NEAR(151, negative.bottom, 1.5);
    EXPECT_NEAR(51, positive.top, 1.5);
    EXPECT_NEAR(101, positive.bottom, 1.5);
    // Tops only: the top at the value's level, nothing at the base line.
    ASSERT_EQ(0, SetOptions(r, { 5, -1, -1, -1, -1, 1 }));
    const std::vector<TbRect> tops = Fills(r);
    ASSERT_EQ(2u, tops.size());
    EXPECT_NEAR(151, tops[0].top, 1.5);
    // Every value on a minimum not below zero: zero height, only the tops, on the floor.
    Handle flat = Chart(100, { { 10, 10 } });
    FixAxis(flat, 10, 20);
    const std::vector<TbRect> floor = Fills(flat);
    ASSERT_EQ(2u, floor.size());
    for (const TbRect& t : floor)
        EXPECT_NEAR(201, t.top, 1.5);
}

TEST_F(Chart3DTest, DataTheTypeCannotTakeIsRefusedAndTheChartKept)
{
    struct Case {
        int16_t type;
        std::vector<std::vector<int16_t>> values;
        int16_t error;
    };
    const Case cases[] = {
        { 101, { { 5 } }, 27 },       // a line needs two categories
        { 102, { { 5 } }, 27 },       // an area too
        { 103, { { 5, 6 } }, 29 },    // a surface needs two series
        { 103, { { 5 }, { 6 } }, 27 },
        { 100, { { 5 } }, 0 },
        { 105, { { 5 } }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        int16_t error = -1;
        Chart(c.type, c.values, 0, 0, { 0, 0, 202, 402 }, &error);
        EXPECT_EQ(c.error, error);
    }
    Handle r = Chart(103, { { 1, 2 }, { 3, 4 } });
    Chart3DNewDataArgs fresh;
    fresh.series = Values({ { 9, 9, 9 } });
    EXPECT_EQ(29, ChartTypeMessage(&doc_, kChartMsgNewData, &fresh, nullptr, r));
    EXPECT_EQ(2, ChartSeriesCountOf(r));
    EXPECT_NE(nullptr, fresh.series) << "the refused values stay the caller's";
    ChartDisposeValueArray(&fresh.series);
    // Data it can take: the tables grow face block by face block, keeping series 1.
    const int32_t red = int32_t(0xFF000000u);
    ASSERT_EQ(0, SetFill(r, 8, 100, red));
    ASSERT_EQ(0, SetFill(r, 8, 103, red + 0x100));
    fresh.series = Values({ { 1, 2 }, { 3, 4 }, { 5, 6 } });
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgNewData, &fresh, nullptr, r));
    EXPECT_EQ(nullptr, fresh.series);
    EXPECT_EQ(3, ChartSeriesCountOf(r));
    EXPECT_EQ(red, int32_t(Fill(r, 8, 100).colour));
    EXPECT_EQ(red + 0x100, int32_t(Fill(r, 8, 103).colour)) << "the cap of series 1 is entry n + 1 again";
    EXPECT_NE(red + 0x100, int32_t(Fill(r, 8, 203).colour));
    // Messages no 3D type answers.
    for (int16_t message : { int16_t(6), int16_t(23), int16_t(24), int16_t(30), int16_t(34) })
        EXPECT_EQ(kChartMsgNotHandled, ChartTypeMessage(&doc_, message, nullptr, nullptr, r)) << message;
}

TEST_F(Chart3DTest, ElementReferencesStylesAndUndo)
{
    Handle r = Chart(100, { { 1, 2 }, { 3, 4 } });
    // Kind 4: number 1 the series axis labels (index 2), 2 the value labels (index 1).
    ChartElementStyleMessage m {};
    m.kind = 4;
    m.number = 1;
    m.flags = kChartTextSize;
    const int16_t size = 14;
    std::memcpy(m.style + 2, &size, 2);
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgTextSet, &m, nullptr, r));
    int16_t stored = 0;
    std::memcpy(&stored, ChartRecordBytes(r) + kCr3DLabels + 2 * kChart3DLabelSize + kChart3DStyleAt + 2, 2);
    EXPECT_EQ(14, stored);
    std::memcpy(&stored, ChartRecordBytes(r) + kCr3DLabels + 1 * kChart3DLabelSize + kChart3DStyleAt + 2, 2);
    EXPECT_EQ(9, stored);
    // Face code 0 on a column chart sets the front, top and side of the series.
    const int32_t blue = 0x0000FF00;
    ASSERT_EQ(0, SetFill(r, 8, 200, blue));
    for (int32_t number : { 201, 204, 203 })
        EXPECT_EQ(blue, int32_t(Fill(r, 8, number).colour)) << number;
    EXPECT_NE(blue, int32_t(Fill(r, 8, 101).colour));
    // Undo applies the note; twice gives the change back.
    const int32_t before = Fill(r, 1, 2).colour;
    ASSERT_EQ(0, SetFill(r, 1, 2, blue));
    int32_t result = -1;
    ASSERT_EQ(0, ChartTypeMessage(&doc_, 29, nullptr, &result, r));
    EXPECT_EQ(0, result);
    EXPECT_EQ(before, int32_t(Fill(r, 1, 2).colour));
    ASSERT_EQ(0, ChartTypeMessage(&doc_, 29, nullptr, &result, r));
    EXPECT_EQ(blue, int32_t(Fill(r, 1, 2).colour));
    // Parts back to references.
    struct Case {
        int16_t type;
        int32_t part;
        int16_t kind;
        int32_t number;
    };
    Handle surface = Chart(103, { { 1, 2 }, { 3, 4 } });
    const Case cases[] = {
        { 100, Part(4, 2), 4, 1 },   { 100, Part(4, 1), 4, 2 }, { 100, Part(1, 3), 1, 3 },
        { 100, Part(8, 4), 8, 204 }, { 100, Part(8, 5), 8, 103 },
        { 103, Part(8, 5), 8, 101 }, { 103, Part(8, 3), 8, 103 }, { 103, Part(8, 1), 8, 104 },
    };
    for (const Case& c : cases) {
        int32_t data = c.part, number = 0;
        ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgPartReference, &data, &number, c.type == 100 ? r : surface));
        EXPECT_EQ(c.kind, data) << c.part;
        EXPECT_EQ(c.number, number) << c.part;
    }
    // 101 names the skirt of a surface: entry 2n + 1.
    ASSERT_EQ(0, SetFill(surface, 8, 101, blue));
    ChartFillStyle skirt {};
    std::memcpy(&skirt, reinterpret_cast<uint8_t*>(*Chart3DFills(surface)) + 2 + 4 * 14, 14);
    EXPECT_EQ(blue, int32_t(skirt.colour));
}

TEST_F(Chart3DTest, HitTestFindsTheFrontFaceAndATitleBeforeTheData)
{
    Handle r = Chart(100, { { 50 }, { 50 } }, F(25), F(10));
    FixAxis(r, 0, 100);
    const Chart3DContext c = Chart3DContextOf(&doc_, r);
    const Chart3DGeometry g = Chart3DGeometryOf(c);
    // The first series' block: the middle of its front face.
    const Fixed w = g.x1 - g.x0, d = (g.z1 - g.z0) / 2;
    const Fixed depth = Fixed(d / 1.75);
    const Fixed f = (d - depth) / 2;
    const TbPoint front = Chart3DScreen(c, { g.x0 + w / 2, g.Height(25), f });
    EXPECT_EQ(Part(8, 1), Hit(r, front));
    // Its top face (entry n + 1) above the front.
    const TbPoint top = Chart3DScreen(c, { g.x0 + w / 2, g.Height(50), f + depth / 2 });
    EXPECT_EQ(Part(8, 3), Hit(r, top));
    // A title over the same point wins.
    const TbRect title { int16_t(front.v - 5), int16_t(front.h - 5), int16_t(front.v + 5), int16_t(front.h + 5) };
    std::memcpy(ChartRecordBytes(r) + kCr3DTitleRects, &title, 8);
    EXPECT_EQ(Part(5, 0), Hit(r, front));
}

TEST_F(Chart3DTest, LinesAreaAndSurfaceFaces)
{
    // A line above the axis maximum is cut at the box's top.
    Handle line = Chart(101, { { 50, 150 } });
    FixAxis(line, 0, 100);
    const std::vector<TbRect> ribbon = Fills(line);
    ASSERT_EQ(1u, ribbon.size());
    EXPECT_EQ(1, ribbon[0].top);
    // Two categories of an area: front, one top quad, one cap.
    Handle area = Chart(102, { { 40, 60 } });
    EXPECT_EQ(3u, Fills(area).size());
    // A surface of 2 x 2: one quad; with tops off also one cap and one skirt quad.
    Handle surface = Chart(103, { { 10, 20 }, { 30, 40 } }, F(25), F(10));
    EXPECT_EQ(1u, Fills(surface).size());
    ASSERT_EQ(0, SetOptions(surface, { 1, 0 }));
    EXPECT_EQ(3u, Fills(surface).size());
}

TEST_F(Chart3DTest, TrianglesAndSpikes)
{
    // At the minimum with plot zero: a flat triangle; without it, nothing.
    Handle tri = Chart(104, { { 10, 20 } });
    FixAxis(tri, 10, 20);
    EXPECT_EQ(3u, Fills(tri).size());
    ASSERT_EQ(0, SetOptions(tri, { 4, -1, 1, -1, -1 }));
    EXPECT_EQ(6u, Fills(tri).size());
    // No depth: the front triangles alone.
    ASSERT_EQ(0, SetOptions(tri, { 4, -1, -1, 0, 0 }));
    EXPECT_EQ(2u, Fills(tri).size());

    // A spike at the minimum draws nothing; one above the maximum by less than its
    // marker is cut at the top; higher still it is left out.
    Handle spike = Chart(105, { { 0, 50, 101, 200 } });
    FixAxis(spike, 0, 100);
    formtest::RecordingPort port(600, 400);
    port.MakeCurrent();
    ChartTypeMessage(&doc_, kChartMsgDraw, nullptr, nullptr, spike);
    std::vector<TbRect> ovals;
    for (const formtest::DrawCall& c : port.Calls())
        if (c.what == "oval" && c.verb == kTbVerbFill)
            ovals.push_back(c.rect);
    ASSERT_EQ(2u, ovals.size());
    EXPECT_NEAR(1, ovals[1].top, 1.5);
    // Only 0 and 1 are shapes.
    ASSERT_EQ(0, SetOptions(spike, { 1, 2 }));
    EXPECT_EQ((std::vector<int16_t> { 1, 0 }), Options(spike));
    ASSERT_EQ(0, SetOptions(spike, { 1, 1 }));
    EXPECT_EQ(2u, Fills(spike).size());
}

} // namespace

namespace {

TEST_F(Chart3DTest, SelectionMarksWallsAndGridLines)
{
    // Walls and the value grid on, the rest bare, in a rotated view.
    Handle r = Chart(100, { { 50, 70 }, { 30, 20 } }, F(25), F(10));
    FixAxis(r, 0, 100);
    uint8_t* b = ChartRecordBytes(r);
    for (int16_t wall = 0; wall < 3; ++wall) {
        b[kCr3DWalls + wall * kCr3DWallSize] = 1;
        b[kCr3DWalls + wall * kCr3DWallSize + 16] = 1;   // a fill of shade 0
    }
    b[kCr3DGrids + 1 * kCr3DGridSize + 17] = 1;
    const Chart3DContext c = Chart3DContextOf(&doc_, r);
    // The back wall's middle, away from every block and grid line: between two lines.
    const auto lines = Chart3DGridLines(c, 1, true);
    ASSERT_GE(lines.size(), 3u);
    const TbPoint onLine = lines[1][2];
    EXPECT_EQ(Part(6, 1), Hit(r, { onLine.v, int16_t(onLine.h - 3) }));
    TbPoint wall[4];
    Chart3DWallPoints(c, 1, wall);
    const TbPoint left { int16_t((wall[0].v + wall[2].v) / 2), int16_t((wall[0].h + wall[2].h) / 2) };
    const int32_t leftHit = Hit(r, left);
    EXPECT_TRUE(leftHit == Part(1, 2) || leftHit == Part(6, 1)) << leftHit;
    // A data part selected: four marks on each of its faces, the front faces of series 2.
    ChartRecordSet32(r, kCrSelectedPart, Part(8, 2));
    formtest::RecordingPort port(600, 400);
    port.MakeCurrent();
    ChartTypeMessage(&doc_, kChartMsgDrawSelection, nullptr, nullptr, r);
    size_t marks = 0;
    for (const formtest::DrawCall& call : port.Calls())
        if (call.what == "rect" && call.verb == kTbVerbPaint) {
            ++marks;
            EXPECT_EQ(7, call.rect.right - call.rect.left);
        }
    EXPECT_EQ(8u, marks) << "two front faces of four points";
    // The value grid selected: three marks per line.
    port.Clear();
    ChartRecordSet32(r, kCrSelectedPart, Part(6, 1));
    ChartTypeMessage(&doc_, kChartMsgDrawSelection, nullptr, nullptr, r);
    EXPECT_EQ(3 * lines.size(), port.Count("rect"));
    // A tip names the element under the point.
    const Chart3DGeometry g = Chart3DGeometryOf(c);
    const Fixed w = (g.x1 - g.x0) / 2, d = (g.z1 - g.z0) / 2;
    const TbPoint front = Chart3DScreen(c, { g.x0 + w / 2, g.Height(10), (d - Fixed(d / 1.75)) / 2 });
    Chart3DTipRequest tip;
    tip.at = front;
    int32_t found = 0;
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgTip, &tip, &found, r));
    EXPECT_EQ(1, found);
    tip.at = { 0, 0 };
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgTip, &tip, &found, r));
    EXPECT_EQ(0, found);
    EXPECT_EQ(0, tip.text[0]);
    // A line chart has no tips.
    Handle line = Chart(101, { { 1, 2 } });
    EXPECT_EQ(kChartMsgNotHandled, ChartTypeMessage(&doc_, kChartMsgTip, &tip, &found, line));
}

} // namespace

namespace {

TEST(Chart3DGeometry, BlocksByGapOrWidth)
{
    struct Case {
        bool gap;
        int16_t value;
        double share;
    };
    for (const Case& c : { Case { true, 75, 1 / 1.75 }, Case { false, 75, 0.75 }, Case { true, 100, 0.5 },
                           Case { false, 100, 1.0 }, Case { false, 0, 0.0 }, Case { true, 0, 1.0 } })
        EXPECT_NEAR(c.share * 200, Chart3DBlockExtent(F(200), c.gap, c.value) / 65536.0, 0.01) << c.gap << c.value;
}

TEST_F(Chart3DTest, AnOldSurfaceGetsThreeEntriesPerSeriesWithItsSkirtFromTheFirst)
{
    Handle r = Chart(103, { { 1, 2 }, { 3, 4 } });
    // As an old file leaves it: one entry per series, version 0.
    Handle fills = Chart3DFills(r);
    const int32_t colours[2] = { 0x11000000, 0x22000000 };
    for (int i = 0; i < 2; ++i)
        std::memcpy(reinterpret_cast<uint8_t*>(*fills) + 2 + i * 14 + 2, &colours[i], 4);
    const int16_t two = 2;
    std::memcpy(*fills, &two, 2);
    ChartSetHandleSize(fills, 2 + 2 * 14);
    ChartRecordSet32(r, kCrVersion, 0);
    Handle block = ChartNewHandle(2);
    (*block)[1] = 1;
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgNew, block, nullptr, r));
    ChartDisposeHandle(block);
    EXPECT_EQ(2, ChartRecordGet32(r, kCrVersion));
    fills = Chart3DFills(r);
    int16_t count = 0;
    std::memcpy(&count, *fills, 2);
    ASSERT_EQ(6, count);
    for (int i = 0; i < 2; ++i) {
        int32_t skirt = 0;
        std::memcpy(&skirt, reinterpret_cast<uint8_t*>(*fills) + 2 + (4 + i) * 14 + 2, 4);
        EXPECT_EQ(colours[i], skirt);
    }
}

} // namespace

namespace {

TEST_F(Chart3DTest, ChangingTheTypeKeepsTheFrameAndTheFronts)
{
    Handle r = Chart(100, { { 1, 2 }, { 3, 4 } });
    const int32_t green = 0x00FF0000;
    ASSERT_EQ(0, SetFill(r, 1, 1, green));
    ASSERT_EQ(0, SetFill(r, 8, 201, green));
    ASSERT_EQ(0, ChartChangeType(&doc_, r, 103));
    EXPECT_EQ(103, ChartRecordBytes(r)[kCrType]);
    EXPECT_EQ(kChartRecord3DSize + 2, TbHandleGetSize(r));
    EXPECT_EQ(green, int32_t(Fill(r, 1, 1).colour)) << "the back wall";
    EXPECT_EQ(green, int32_t(Fill(r, 8, 200).colour)) << "series 2's first face";
    EXPECT_EQ(1, ChartRecordBytes(r)[kCr3DCategoryOnLines]);
    EXPECT_EQ(1, ChartRecordBytes(r)[kCr3DSeriesOnLines]);
    // To a type the data does not suit: refused, nothing changed.
    Handle single = Chart(100, { { 1, 2 } });
    EXPECT_EQ(29, ChartChangeType(&doc_, single, 103));
    EXPECT_EQ(100, ChartRecordBytes(single)[kCrType]);
}

} // namespace
