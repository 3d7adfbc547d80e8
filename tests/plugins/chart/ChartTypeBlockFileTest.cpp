// The pie, column and picture charts' own blocks in a chart document: written in this
// machine's byte order and in the other one, each block stands in the file in the
// order the file is written in, and reads back with the start angle, the explosions,
// the options and the series' pictures as they were; an area's settings come back too.
#include "tests/plugins/chart/ChartCommandFixture.h"

#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDocumentFile.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypeHandlers.h"
#include "plugins/chart/ChartTypes.h"
#include "plugins/chart/ColumnChart.h"
#include "plugins/chart/PieChart.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace charttest;

// The helpers drive the type handlers through ChartTypeMessage and copy what comes back into
// vectors, so a test compares plain values and holds no handle to an options or saved block.
class ChartTypeBlockFileTest : public ChartCommandTest {
protected:
    void SetUp() override
    {
        // The handler table outlives a single test, and other tests empty slots in it, so the
        // handlers are installed again before each test here. Without one, a message answers 0 and
        // does nothing, and Options would return an empty vector.
        ChartCommandTest::SetUp();
        ChartInstallTypeHandlers();
    }
    // Builds a chart of three values per series, scaled by the series number, so series 2 holds
    // 20, 40 and 10. The object goes into the document; the caller gets its record, on which the
    // type messages work.
    Handle AddChart(ChartDocument& doc, int16_t type, int16_t seriesCount)
    {
        Handle series = nullptr;
        ChartNewValueArray(seriesCount, &series);
        for (int16_t s = 1; s <= seriesCount; ++s) {
            Handle c = nullptr;
            ChartNewValueCell(&doc, kChartValueReal, 0, 3, &c);
            const double v[3] = { 10.0 * s, 20.0 * s, 5.0 * s };
            // The values start past the column header, and 24 bytes are the three doubles.
            std::memcpy(*c + kChartColumnHeader, v, 24);
            ChartSetSeries(series, s, { 0, 0, ChartHandleValue(c) });
        }
        ChartNewChartArgs args;
        args.type = type;
        args.frame = TbRect { 0, 0, 200, 300 };
        args.series = series;
        Handle record = nullptr;
        EXPECT_EQ(0, ChartNewChartRecord(&doc, args, &record));
        Handle object = nullptr;
        // The extents are the frame's 200 and 300 times 1024, the first one negated.
        EXPECT_EQ(0, ChartNewChartObject(doc, ChartDocRect { 0, 0, -204800, 307200 }, record, &object));
        EXPECT_EQ(0, ChartAddObject(doc, object));
        ChartRecomputeChart(doc, object);
        return record;
    }
    // The get message is handed the address of a handle and fills it in; this function then owns
    // the handle and disposes it. If none comes back the result is empty, so a comparison fails
    // instead of a null handle being read.
    static std::vector<int16_t> Options(ChartDocument& doc, Handle record)
    {
        Handle h = nullptr;
        EXPECT_EQ(0, ChartTypeMessage(&doc, kChartMsgOptionsGet, &h, nullptr, record));
        if (h == nullptr)
            return {};
        std::vector<int16_t> out(size_t(TbHandleGetSize(h) / 2));
        std::memcpy(out.data(), *h, out.size() * 2);
        TbHandleDispose(h);
        return out;
    }
    // Here the handle itself is passed, not its address, and it is still this function's to
    // dispose after the call. The number of fields sets its size: two fields make 4 bytes, nine
    // make 18.
    static void SetOptions(ChartDocument& doc, Handle record, const std::vector<int16_t>& fields)
    {
        Handle h = TbHandleNew(int32_t(2 * fields.size()));
        std::memcpy(*h, fields.data(), 2 * fields.size());
        EXPECT_EQ(0, ChartTypeMessage(&doc, kChartMsgOptionsSet, h, nullptr, record));
        TbHandleDispose(h);
    }
    // Returns the block in this machine's byte order, whatever order the document is written in.
    static std::vector<uint8_t> SavedBlock(ChartDocument& doc, Handle record)
    {
        Handle h = nullptr;
        EXPECT_EQ(0, ChartTypeMessage(&doc, kChartMsgSaveData, &h, nullptr, record));
        if (h == nullptr)
            return {};
        std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + TbHandleGetSize(h));
        TbHandleDispose(h);
        return bytes;
    }
    // Series count from 1. Unlike the handles above, the picture's is not disposed here, because
    // the chart goes on using it.
    static std::vector<uint8_t> PictureBytes(Handle record, int16_t series)
    {
        Handle p = ChartSeriesPicture(record, series);
        if (p == nullptr)
            return {};
        return std::vector<uint8_t>(reinterpret_cast<uint8_t*>(*p), reinterpret_cast<uint8_t*>(*p) + TbHandleGetSize(p));
    }
    // The empty check matters: std::search finds an empty part at the very start, so a lost block
    // would otherwise count as found.
    static bool Holds(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& part)
    {
        return !part.empty() && std::search(stream.begin(), stream.end(), part.begin(), part.end()) != stream.end();
    }
    // Reads the stream into a new document, whose number goes out through the pointer, and returns
    // the record of the object at a list index counted from 1, or null if the list is shorter.
    Handle ReadChart(const std::vector<uint8_t>& bytes, int32_t* document, int32_t index)
    {
        *document = NewDocument();
        EXPECT_EQ(0, ChartReadDocumentBytes(Doc(*document), bytes.data(), int32_t(bytes.size())));
        Handle list = ChartHandleOf(Doc(*document).objects);
        if (ChartHandleListCount(list) < index)
            return nullptr;
        return ChartRecordOfObject(ChartHandleListEntry(list, index));
    }
};

// Runs the whole trip once per byte order: build, write, look for the blocks, read into a second
// document, compare, and write again.
TEST_F(ChartTypeBlockFileTest, PieColumnAndPictureBlocksComeBackInEitherByteOrder)
{
    for (bool other : { false, true }) {
        SCOPED_TRACE(other ? "the other byte order" : "this machine's byte order");
        const int32_t d = NewDocument();
        // The order of adding matters: after reading, the charts are found by list entry, pie 1,
        // column 2, picture 3 and area 4.
        Handle pie = AddChart(Doc(d), 6, 1);
        Handle column = AddChart(Doc(d), 2, 2);
        Handle picture = AddChart(Doc(d), 3, 2);
        Handle area = AddChart(Doc(d), 1, 2);
        // A field whose bytes were left in the wrong order would show at once: 90 is 0x005A and
        // would read back as 0x5A00, which is 23040.
        SetOptions(Doc(d), pie, { 1, 90 });
        SetOptions(Doc(d), area, { 2, 1, 2 });
        ASSERT_TRUE(ChartExplodeSlice(&Doc(d), pie, 2, 50));
        SetOptions(Doc(d), column, { 4, 1, 1, 30, 60 });
        SetOptions(Doc(d), picture, { 8, 0, 0, 10, 40, 2, 0, 2, 0 });
        // Both checks below keep the later comparisons meaningful: empty pictures would match even
        // if lost, and equal ones even if exchanged.
        const std::vector<uint8_t> first = PictureBytes(picture, 1), second = PictureBytes(picture, 2);
        ASSERT_FALSE(first.empty()) << "the shipped series picture";
        ASSERT_NE(first, second) << "each series its own picture";

        std::vector<uint8_t> bytes;
        ASSERT_EQ(0, ChartWriteDocumentBytes(Doc(d), bytes, other));
        // Each block stands in the file in the file's own order.
        for (Handle record : { pie, column, picture }) {
            SCOPED_TRACE(int(ChartRecordBytes(record)[kCrType]));
            // The handler saves in this machine's order, so for a file in the other order the copy
            // is swapped before the search.
            std::vector<uint8_t> block = SavedBlock(Doc(d), record);
            ASSERT_FALSE(block.empty());
            if (other)
                ChartSwap2DTypeBlock(record, block.data(), int32_t(block.size()), false);
            EXPECT_TRUE(Holds(bytes, block));
        }

        int32_t e = 0;
        Handle readPie = ReadChart(bytes, &e, 1);
        Handle list = ChartHandleOf(Doc(e).objects);
        ASSERT_EQ(4, ChartHandleListCount(list));
        ASSERT_NE(nullptr, readPie);
        Handle readColumn = ChartRecordOfObject(ChartHandleListEntry(list, 2));
        Handle readPicture = ChartRecordOfObject(ChartHandleListEntry(list, 3));
        EXPECT_EQ((std::vector<int16_t> { 1, 90 }), Options(Doc(e), readPie));
        // Sizes are asserted before the loop, as it indexes both vectors by the same number.
        const std::vector<ChartSlice> before = ChartPieSlices(pie), after = ChartPieSlices(readPie);
        ASSERT_EQ(before.size(), after.size());
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(before[i].explosion, after[i].explosion) << "slice " << i + 1;
            EXPECT_EQ(before[i].arc, after[i].arc) << "slice " << i + 1;
        }
        // Explosions are 16.16 fixed point, so the 50 percent given to slice 2 is 32768 of 65536.
        EXPECT_EQ(Fixed(1) << 15, after[1].explosion) << "half a radius";
        EXPECT_EQ(ChartRecordGet32(pie, kCrTypeData2D + kPieRadius), ChartRecordGet32(readPie, kCrTypeData2D + kPieRadius));
        EXPECT_EQ((std::vector<int16_t> { 4, 1, 1, 30, 60 }), Options(Doc(e), readColumn));
        EXPECT_EQ((std::vector<int16_t> { 8, 0, 0, 10, 40, 2, 0, 2, 0 }), Options(Doc(e), readPicture));
        EXPECT_EQ(first, PictureBytes(readPicture, 1));
        EXPECT_EQ(second, PictureBytes(readPicture, 2));
        EXPECT_EQ((std::vector<int16_t> { 2, 1, 2 }), Options(Doc(e), ChartRecordOfObject(ChartHandleListEntry(list, 4))))
            << "an area's block is its settings";

        // Writing the read document in the same order also covers fields that the comparisons
        // above do not look at.
        std::vector<uint8_t> again;
        ASSERT_EQ(0, ChartWriteDocumentBytes(Doc(e), again, other));
        EXPECT_EQ("", testsupport::ByteDiff(bytes, again)) << "written anew, the same stream";
    }
}

// A damaged picture list after the block loses what it cannot hold and nothing else:
// the chart loads, keeps the pictures that fit and makes no picture of the rest.
TEST_F(ChartTypeBlockFileTest, APictureLongerThanTheBlockHoldsIsLeftOut)
{
    const int32_t d = NewDocument();
    Handle picture = AddChart(Doc(d), 3, 2);
    std::vector<uint8_t> block = SavedBlock(Doc(d), picture);
    ASSERT_GE(block.size(), 24u);
    // The second picture's length reaches past the end.
    const std::vector<uint8_t> first = PictureBytes(picture, 1);
    // The second length follows 18 bytes, the size of nine 16-bit options, then 2 bytes, the first
    // picture's 4-byte length and its bytes. With a first picture of 100 bytes it would stand at
    // offset 124.
    const size_t secondLength = 18 + 2 + 4 + first.size();
    ASSERT_GE(block.size(), secondLength + 4);
    const int32_t tooLong = 1 << 20;
    std::memcpy(block.data() + secondLength, &tooLong, 4);
    // Release comes before New, the order ChartChangeType also uses, so the pictures checked below
    // come from the damaged block and not from the chart as built.
    ASSERT_EQ(0, ChartTypeMessage(&Doc(d), kChartMsgRelease, nullptr, nullptr, picture));
    Handle saved = TbHandleNew(int32_t(block.size()));
    std::memcpy(*saved, block.data(), block.size());
    EXPECT_EQ(0, ChartTypeMessage(&Doc(d), kChartMsgNew, saved, nullptr, picture));
    TbHandleDispose(saved);
    EXPECT_EQ(first, PictureBytes(picture, 1));
    // PictureBytes gives an empty vector for a null handle, which is how a picture left out
    // appears here.
    EXPECT_TRUE(PictureBytes(picture, 2).empty());
}

} // namespace
