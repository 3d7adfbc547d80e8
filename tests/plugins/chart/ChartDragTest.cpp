// Dragging a chart's parts with the mouse: the legend moves by the drag and keeps its
// new place (undoing gives the old one back), and a pie slice pulled outward explodes
// by the distance the mouse went along the slice's middle.
#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartLegend.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypeHandlers.h"
#include "plugins/chart/ChartTypes.h"
#include "plugins/chart/PieChart.h"
#include "host/Display.h"
#include "tests/forms/fixtures/ScriptedMouse.h"
#include "tests/support/RecordingPort.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class ChartDragTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(HostDisplayStart({ .headless = true }), 0);
        ChartResetView(doc_);
        ChartInstallTypeHandlers();
    }
    void TearDown() override
    {
        for (Handle& r : records_)
            ChartDisposeChartRecord(&doc_, &r);
        HostDisplayStop();
    }
    Handle Chart(int16_t type, const std::vector<int16_t>& values, TbRect frame)
    {
        ChartNewChartArgs args;
        args.type = type;
        args.frame = frame;
        ChartNewValueArray(1, &args.series);
        Handle c = nullptr;
        ChartNewValueCell(nullptr, kChartValueInteger, 0, int32_t(values.size()), &c);
        for (size_t i = 0; i < values.size(); ++i) {
            ChartTypedValue v;
            v.kind = kChartValueInteger;
            std::memcpy(v.value, &values[i], 2);
            ChartCopyTypedValue(nullptr, int32_t(i + 1), v, c);
        }
        ChartSetSeries(args.series, 1, { 0, 0, ChartHandleValue(c) });
        Handle r = nullptr;
        EXPECT_EQ(0, ChartNewChartRecord(&doc_, args, &r));
        records_.push_back(r);
        return r;
    }
    int32_t Drag(Handle r, TbPoint from, std::vector<formtest::MouseStep> steps)
    {
        formtest::ScriptedMouse mouse(std::move(steps));
        int32_t changed = -1;
        EXPECT_EQ(0, ChartTypeMessage(&doc_, kChartMsgDrag, &from, &changed, r));
        return changed;
    }

    ChartDocument doc_ {};
    std::vector<Handle> records_;
};

TEST_F(ChartDragTest, TheLegendMovesByTheDragAndUndoingPutsItBack)
{
    formtest::RecordingPort port(400, 300);
    port.MakeCurrent();
    Handle r = Chart(2, { 10, 20, 30 }, { 0, 0, 200, 300 });
    uint8_t* p = ChartRecordBytes(r);
    p[kCrLegendShown] = 1;
    p[kCrLegendHPlace] = 3;
    p[kCrLegendVPlace] = 3;
    ASSERT_EQ(0, ChartTypeMessage(&doc_, kChartMsgLegendChanged, nullptr, nullptr, r));
    const TbRect before = ChartLegendRect(r);
    ChartRecordSet32(r, kCrSelectedPart, int32_t(kChartPartLegend) << 16);
    const TbPoint from { int16_t(before.top + 2), int16_t(before.left + 2) };
    EXPECT_EQ(1, Drag(r, from, { { int16_t(from.h - 20), int16_t(from.v + 5), true },
                                 { int16_t(from.h - 40), int16_t(from.v + 10), true },
                                 { int16_t(from.h - 40), int16_t(from.v + 10), false } }));
    const TbRect after = ChartLegendRect(r);
    EXPECT_EQ(before.left - 40, after.left);
    EXPECT_EQ(before.top + 10, after.top);
    EXPECT_EQ(0, p[kCrLegendHPlace]) << "a free place";
    // The inverted outlines were all taken away again.
    EXPECT_EQ(0u, uint32_t(port.CountPixels({ 0, 0, 300, 400 }, [](uint32_t px) { return px != 0xFFFFFFu; })));
    ASSERT_TRUE(ChartUndoElementStyle(&doc_, r));
    EXPECT_EQ(3, p[kCrLegendHPlace]);
    EXPECT_EQ(before.left, ChartLegendRect(r).left);
    // A press without a move changes nothing.
    EXPECT_EQ(0, Drag(r, from, { { from.h, from.v, false } }));
}

TEST_F(ChartDragTest, APieSliceExplodesByTheMouseMovementAlongItsMiddle)
{
    formtest::RecordingPort port(300, 300);
    port.MakeCurrent();
    // Slice 1 runs from 12 to 3 o'clock, slice 2 from 3 to 6, slice 3 the left half:
    // its middle points left, so a drag to the left pulls it out.
    Handle r = Chart(6, { 1, 1, 2 }, { 0, 0, 200, 200 });
    ChartRecordSet32(r, kCrSelectedPart, int32_t(kChartPartData) << 16 | 3);
    const TbPoint from { 100, 50 };
    EXPECT_EQ(1, Drag(r, from, { { 40, 100, true }, { 25, 100, false } }));
    // 25 pixels of a radius of 100.
    EXPECT_NEAR(0.25, ChartPieSlices(r)[2].explosion / 65536.0, 0.01);
    EXPECT_EQ(0, ChartPieSlices(r)[0].explosion);
    // Dragged inward beyond the centre: back in the pie.
    EXPECT_EQ(1, Drag(r, from, { { 120, 100, false } }));
    EXPECT_EQ(0, ChartPieSlices(r)[2].explosion);
}

} // namespace
