// Chart records and chart objects: the layout of a new record by type, the sample
// data, copies that survive their source, every handle given back on release, the
// type code told of each step, and the object's bounds kept at the chart's size.
#include "plugins/chart/ChartRecords.h"

#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/chart/ChartTypes.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Builds sample chart records and the objects that hold them, then checks their bytes, their data,
// the messages sent to the type handler and the number of live handles. RecordingHandler stands in
// for the type code: it appends to the list behind Messages() and may refuse a new chart with the
// code in gRefuse. Both are shared by all tests, so SetUp resets them before registering the
// handler. Records are read by byte offset, and the handles they contain are stored as 32-bit
// values that ChartHandleOf turns back. Series, column and list entries count from 1.
std::vector<int16_t>& Messages()
{
    static std::vector<int16_t> seen;
    return seen;
}
// The code RecordingHandler returns for a new chart. Zero lets the chart be made, and other
// messages get 0 whatever is set here.
int16_t gRefuse = 0;

int16_t RecordingHandler(ChartDocument*, int16_t message, void*, int32_t*, Handle)
{
    Messages().push_back(message);
    return message == kChartMsgNew ? gRefuse : int16_t(0);
}

// Registers the handler for types 1, 6 and 101 and takes it out again afterwards, since the
// registrations are not part of the fixture object and would stay for later tests. Type 8 is left
// without one on purpose, so a test can show that a chart works without a handler.
class ChartRecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ChartResetView(doc_);
        Messages().clear();
        gRefuse = 0;
        for (int16_t t : { 1, 6, 101 })
            ChartRegisterTypeHandler(t, RecordingHandler);
    }
    void TearDown() override
    {
        for (int16_t t : { 1, 6, 101 })
            ChartRegisterTypeHandler(t, nullptr);
    }
    ChartDocument doc_ {};
};

// Follows the record to its series list, the series entry to its column, and reads the column's
// numbers in order.
std::vector<double> Values(Handle record, int16_t series)
{
    ChartSeriesEntry e;
    ChartGetSeries(ChartHandleOf(ChartRecordGet32(record, kCrSeries)), series, &e);
    std::vector<double> out;
    Handle c = ChartHandleOf(e.column);
    for (int32_t i = 1; i <= ChartColumnCount(c); ++i)
        out.push_back(ChartColumnNumber(nullptr, false, i, c));
    return out;
}

TEST_F(ChartRecordsTest, NewRecordsTakeTheirTypesLayoutAndDefaults)
{
    struct Case {
        int16_t type;
        int32_t size;
        uint8_t twoD;
    } cases[] = { { 6, 644, 1 }, { 1, 644, 1 }, { 8, 754, 1 }, { 101, 938, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Handle r = nullptr;
        const TbRect frame { 0, 0, 120, 200 };
        ASSERT_EQ(0, ChartNewSampleChart(&doc_, c.type, frame, &r));
        EXPECT_EQ(c.size, TbHandleGetSize(r));
        const uint8_t* p = ChartRecordBytes(r);
        EXPECT_EQ(c.type, p[kCrType]);
        EXPECT_EQ(1, p[kCrOne]);
        EXPECT_EQ(c.twoD, p[kCr2DFlag]);
        EXPECT_EQ(1, p[kCrChanged]);
        // A rectangle is four 16-bit numbers in the order top, left, bottom, right, so offset 6 is
        // the right side. It is 100 although the frame is 200 wide: the scale rectangle does not
        // take its size from the frame.
        EXPECT_EQ(100, ChartRecordGet16(r, kCrScaleRect + 6));
        EXPECT_EQ(kChartRecordVersion, ChartRecordGet32(r, kCrVersion));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(1, p[kCrSwitches + i]);
        // The common block's line style: kind 1, shade 10000, width 256.
        ChartLineStyle line;
        // Copied out instead of read through a cast pointer, because a byte offset within the
        // record need not suit the alignment of the structure.
        std::memcpy(&line, p + kCrCommon + 14, 16);
        EXPECT_EQ(1, line.kind);
        // Adding 0 makes a temporary value, so the macro's reference parameter does not bind to
        // the structure's member itself.
        EXPECT_EQ(256, (line.width + 0));
        int16_t shade = 0;
        // The first two bytes of the pattern are read as one 16-bit number, the shade.
        std::memcpy(&shade, line.pattern, 2);
        EXPECT_EQ(10000, shade);
        EXPECT_EQ(8, ChartRecordGet16(r, kCrCommon + 54));
        EXPECT_EQ(16, ChartRecordGet16(r, kCrCommon + 58));
        if (c.twoD == 0) {
            // The numbers 25 and 10 stand in the upper 16 bits of the first two fields of the type
            // block, which is checked just for the type without the 2D flag.
            EXPECT_EQ(25 << 16, ChartRecordGet32(r, kCrTypeBlock));
            EXPECT_EQ(10 << 16, ChartRecordGet32(r, kCrTypeBlock + 4));
        }
        // Three series of three values each.
        EXPECT_EQ((std::vector<double> { 50, 15, 10 }), Values(r, 1));
        EXPECT_EQ((std::vector<double> { 60, 25, 20 }), Values(r, 2));
        EXPECT_EQ((std::vector<double> { 70, 35, 30 }), Values(r, 3));
        EXPECT_EQ(3, ChartColumnCount(ChartHandleOf(ChartRecordGet32(r, kCrNames))));
        ChartDisposeChartRecord(&doc_, &r);
        EXPECT_EQ(nullptr, r);
    }
    // The handler sees the pair 1, 2 for each of the types 6, 1 and 101, which makes six messages
    // from four rounds.
    EXPECT_EQ((std::vector<int16_t> { 1, 2, 1, 2, 1, 2 }), Messages())
        << "type 8 has no handler here: its steps reach no one";
}

TEST_F(ChartRecordsTest, ARefusedNewChartLeavesNothingBehind)
{
    // The count is taken before anything is allocated, so equality at the end means that every
    // handle made on the way to the refusal was given back.
    const uint32_t live = TbHandleCountLive();
    gRefuse = 31;
    Handle r = nullptr;
    EXPECT_EQ(31, ChartNewSampleChart(&doc_, 6, TbRect { 0, 0, 50, 50 }, &r));
    EXPECT_EQ(nullptr, r);
    EXPECT_EQ(live, TbHandleCountLive());
}

TEST_F(ChartRecordsTest, ACopyKeepsItsTextsAndDataWhenTheSourceGoes)
{
    const uint32_t live = TbHandleCountLive();
    Handle r = nullptr;
    ASSERT_EQ(0, ChartNewSampleChart(&doc_, 6, TbRect { 0, 0, 50, 50 }, &r));
    // A title text and a cached format text.
    Handle title = ChartNewHandle(5);
    std::memcpy(*title, "Sales", 5);
    // From here the title belongs to the record. The test does not dispose it, and the live count
    // at the end shows that the record's release does.
    ChartRecordSet32(r, kCrTitles + 2, ChartHandleValue(title));
    Handle formats = ChartHandleOf(ChartRecordGet32(r, kCrCommonFormats));
    ASSERT_EQ(0, ChartSetStyleListCount(formats, 1, kChartFormatEntrySize, false));
    Handle cached = ChartNewHandle(3);
    const int32_t cv = ChartHandleValue(cached);
    // The list starts with a 2-byte count, and the text handle lies 16 bytes into the first entry,
    // hence 2 + 16. The block's address is taken after the list has grown and the text is
    // allocated, because both steps may move memory.
    std::memcpy(reinterpret_cast<uint8_t*>(*formats) + 2 + 16, &cv, 4);

    Handle copy = nullptr;
    ASSERT_EQ(0, ChartDuplicateChartRecord(&doc_, r, &copy));
    EXPECT_EQ(kChartMsgDuplicate, Messages().back());
    // Different handle values show that the copy has its own series list and title; releasing the
    // source next would otherwise pull them from under the copy.
    EXPECT_NE(ChartRecordGet32(r, kCrSeries), ChartRecordGet32(copy, kCrSeries));
    EXPECT_NE(ChartRecordGet32(r, kCrTitles + 2), ChartRecordGet32(copy, kCrTitles + 2));
    ChartDisposeChartRecord(&doc_, &r);
    Handle copiedTitle = ChartHandleOf(ChartRecordGet32(copy, kCrTitles + 2));
    ASSERT_TRUE(ChartIsValidHandle(copiedTitle));
    EXPECT_EQ(0, std::memcmp(*copiedTitle, "Sales", 5));
    EXPECT_EQ((std::vector<double> { 70, 35, 30 }), Values(copy, 3));
    ChartDisposeChartRecord(&doc_, &copy);
    // Both records also held a cached format text. One that was left behind by either release
    // would keep the count above its start.
    EXPECT_EQ(live, TbHandleCountLive());
}

TEST_F(ChartRecordsTest, GrowingClearsOnlyWhatLiesBeyondTheLayout)
{
    Handle r = nullptr;
    ASSERT_EQ(0, ChartNewSampleChart(&doc_, 6, TbRect { 0, 0, 50, 50 }, &r));
    // Marks byte 643, the last one of this type's 644-byte layout, which has to survive the
    // growing.
    ChartRecordBytes(r)[643] = 0x5A;
    ChartSetHandleSize(r, 700);
    std::memset(reinterpret_cast<uint8_t*>(*r) + 644, 0xEE, 56);
    // Shrinking to 660 leaves the 0xEE filler in bytes 644 to 659, inside the current size but
    // beyond the layout. Growing to 720 must clear from 644 on; clearing from the old size would
    // leave those 16 bytes dirty.
    ChartSetHandleSize(r, 660);
    ASSERT_EQ(0, ChartGrowChartRecord(r, 720));
    EXPECT_EQ(720, TbHandleGetSize(r));
    EXPECT_EQ(0x5A, ChartRecordBytes(r)[643]);
    for (int32_t i = 644; i < 720; ++i)
        ASSERT_EQ(0, ChartRecordBytes(r)[i]) << i;
    ChartDisposeChartRecord(&doc_, &r);
}

TEST_F(ChartRecordsTest, TheObjectsBoundsFollowTheChartsSize)
{
    const uint32_t live = TbHandleCountLive();
    Handle r = nullptr;
    ASSERT_EQ(0, ChartNewSampleChart(&doc_, 6, TbRect { 0, 0, 50, 50 }, &r));
    Handle object = nullptr;
    const ChartDocRect start { 100 * 1024, 10 * 1024, 0, 0 };
    // The object takes over the record, so disposing the object is enough to release both.
    ASSERT_EQ(0, ChartNewChartObject(doc_, start, r, &object));
    // Heights count upward, so the new bounds are 210 - 10 = 200 wide and 100 - 40 = 60 high. The
    // record stores that size in pixels, and the object's right and bottom are worked out again
    // from those pixels while its top and left stay put.
    ChartSetChartBounds(doc_, ChartDocRect { 100 * 1024, 10 * 1024, 40 * 1024, 210 * 1024 }, object);
    const ChartObject* o = ChartObjectOf(object);
    EXPECT_EQ(200, ChartRecordGet16(r, kCrPlotSize + 6));
    EXPECT_EQ(60, ChartRecordGet16(r, kCrPlotSize + 4));
    EXPECT_EQ(10 * 1024 + ChartPixelsToDoc(doc_, 200), o->bounds.right);
    EXPECT_EQ(100 * 1024 - ChartPixelsToDoc(doc_, 60), o->bounds.bottom);

    // The width change comes before the height change: 200 + 20 gives 220 and 60 + 10 gives 70.
    ChartResizeChartBy(doc_, 20 * 1024, 10 * 1024, object);
    EXPECT_EQ(220, ChartRecordGet16(r, kCrPlotSize + 6));
    EXPECT_EQ(70, ChartRecordGet16(r, kCrPlotSize + 4));
    EXPECT_EQ(10 * 1024 + ChartPixelsToDoc(doc_, 220), o->bounds.right);
    EXPECT_EQ(100 * 1024 - ChartPixelsToDoc(doc_, 70), o->bounds.bottom);

    Handle copy = nullptr;
    ASSERT_EQ(0, ChartDuplicateChartObject(doc_, object, &copy));
    EXPECT_NE(ChartRecordOfObject(object), ChartRecordOfObject(copy));
    ChartDisposeObject(doc_, &object);
    EXPECT_EQ((std::vector<double> { 50, 15, 10 }), Values(ChartRecordOfObject(copy), 1));
    ChartDisposeObject(doc_, &copy);
    EXPECT_EQ(live, TbHandleCountLive());
}

TEST_F(ChartRecordsTest, BoundsGoToEveryChartWithTheChangedFlagGroupsIncluded)
{
    // Makes a chart object whose changed flag is set by hand, because a new record starts with the
    // flag at 1.
    auto chart = [&](uint8_t changed) {
        Handle r = nullptr;
        EXPECT_EQ(0, ChartNewSampleChart(&doc_, 6, TbRect { 0, 0, 50, 50 }, &r));
        ChartRecordBytes(r)[kCrChanged] = changed;
        Handle object = nullptr;
        EXPECT_EQ(0, ChartNewChartObject(doc_, ChartDocRect { 0, 0, 0, 0 }, r, &object));
        return object;
    };
    Handle loose = chart(0), other = chart(1), inner = chart(0);
    Handle members = nullptr, group = nullptr, list = nullptr;
    ASSERT_EQ(0, ChartNewHandleList(1, &members));
    ChartSetHandleListEntry(members, 1, inner);
    ASSERT_EQ(0, ChartNewObject(doc_, kChartObjGroup, &group));
    ChartObjectAs<ChartGroupObject>(group)->members = ChartHandleValue(members);
    ASSERT_EQ(0, ChartNewHandleList(3, &list));
    ChartSetHandleListEntry(list, 1, loose);
    ChartSetHandleListEntry(list, 2, other);
    ChartSetHandleListEntry(list, 3, group);
    const ChartDocRect bounds { 100 * 1024, 0, 0, 300 * 1024 };
    // Flag value 0 picks the loose chart and the one inside the group, so 2 is returned; the group
    // is not counted itself. The chart with flag 1 keeps its size.
    EXPECT_EQ(2, ChartSetBoundsWhereChanged(doc_, bounds, 0, list));
    EXPECT_EQ(300, ChartRecordGet16(ChartRecordOfObject(loose), kCrPlotSize + 6));
    EXPECT_EQ(300, ChartRecordGet16(ChartRecordOfObject(inner), kCrPlotSize + 6));
    EXPECT_NE(300, ChartRecordGet16(ChartRecordOfObject(other), kCrPlotSize + 6));
    // The group gets the flag bit too although it has no chart record, while the skipped chart
    // does not.
    EXPECT_NE(0, ChartObjectOf(group)->flags & 0x0004);
    EXPECT_EQ(0, ChartObjectOf(other)->flags & 0x0004);
    // The group takes its member's new size.
    EXPECT_EQ(ChartObjectOf(inner)->bounds.right, ChartObjectOf(group)->bounds.right);
    EXPECT_EQ(ChartObjectOf(inner)->bounds.bottom, ChartObjectOf(group)->bounds.bottom);
    // The group's member is reached through the group, so this one call covers all three charts.
    ChartDisposeObjectList(doc_, &list);
}

} // namespace
