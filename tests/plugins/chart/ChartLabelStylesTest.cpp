// The data labels' own styles: the label list holds one entry per series (a pie's per
// category), addressed as element kind 9; a label is written in its entry's text style
// and its box filled with the entry's fill, changes are undone like any style's, and
// the list comes back from a document file in either byte order.
#include "tests/plugins/chart/ChartCommandFixture.h"

#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDocumentFile.h"
#include "plugins/chart/ChartLegend.h"
#include "plugins/chart/ChartRecords.h"
#include "plugins/chart/ChartTypeHandlers.h"
#include "plugins/chart/ChartTypes.h"
#include "plugins/chart/ColumnChart.h"
#include "tests/support/RecordingPort.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace charttest;

// The element kind under which the style calls address data labels.
constexpr int16_t kLabel = 9;
// Red sits in the top byte of a style colour, with the low byte unused by it, which is why the
// same red reads as 0xFF0000 in the drawn pixels.
constexpr int32_t kRed = int32_t(0xFF000000u);

// Dark means that red, green and blue are all below 0x80. The pure red of a label's box has 0xFF
// in one channel and does not count, so text can be told from its box.
bool Dark(uint32_t pixel) { return (pixel >> 16 & 0xFF) < 0x80 && (pixel >> 8 & 0xFF) < 0x80 && (pixel & 0xFF) < 0x80; }

// A 2D chart of integer series (each a column of values by category).
Handle NewChart(ChartDocument& doc, int16_t type, const std::vector<std::vector<int16_t>>& series)
{
    // Each inner vector becomes one series, a cell holding its values in category order. Indexes
    // passed to the chart start at 1, so the loops add one to both.
    Handle list = nullptr;
    ChartNewValueArray(int32_t(series.size()), &list);
    for (size_t s = 0; s < series.size(); ++s) {
        Handle c = nullptr;
        ChartNewValueCell(nullptr, kChartValueInteger, 0, int32_t(series[s].size()), &c);
        for (size_t i = 0; i < series[s].size(); ++i) {
            ChartTypedValue v;
            v.kind = kChartValueInteger;
            std::memcpy(v.value, &series[s][i], 2);
            ChartCopyTypedValue(nullptr, int32_t(i + 1), v, c);
        }
        ChartSetSeries(list, int16_t(s + 1), { 0, 0, ChartHandleValue(c) });
    }
    ChartNewChartArgs args;
    args.type = type;
    args.frame = TbRect { 0, 0, 220, 320 };
    args.series = list;
    Handle record = nullptr;
    // EXPECT rather than ASSERT, since an ASSERT may only be used in a function returning void. On
    // failure the caller gets whatever was left in the handle.
    EXPECT_EQ(0, ChartNewChartRecord(&doc, args, &record));
    return record;
}

// Reads the 16-bit count at the start of the label list. A record without a list gives -1, which
// keeps it apart from a list with no entries.
int16_t LabelCount(Handle record)
{
    Handle list = ChartHandleOf(ChartRecordGet32(record, kCrLabelStyles));
    if (list == nullptr || *list == nullptr)
        return -1;
    int16_t n = 0;
    std::memcpy(&n, *list, 2);
    return n;
}

// Builds the message that addresses a label by its public number, which is one hundred times the
// entry: 200 is entry 2. The flags name the attributes to change and stay 0 for a query.
ChartElementStyleMessage Message(int32_t number, int16_t flags = 0)
{
    ChartElementStyleMessage m {};
    m.kind = kLabel;
    m.number = number;
    m.flags = flags;
    return m;
}

// Fetches a fill through the chart's message and copies it out of the message's raw style bytes,
// so no pointer into them is kept.
ChartFillStyle Fill(ChartDocument& doc, Handle record, int32_t number)
{
    ChartElementStyleMessage m = Message(number);
    EXPECT_EQ(0, ChartTypeMessage(&doc, kChartMsgFillGet, &m, nullptr, record));
    ChartFillStyle f;
    std::memcpy(&f, m.style, sizeof f);
    return f;
}

// Charts here stand alone without an object in a document, so the fixture keeps their handles and
// disposes them itself. A test must not dispose what Chart returned.
class ChartLabelStylesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ChartResetView(doc_);
        // Needed before the first chart is used, because the messages are dispatched to the
        // handler of the chart's type.
        ChartInstallTypeHandlers();
    }
    void TearDown() override
    {
        // Taken by reference because the dispose call receives the address of the handle.
        for (Handle& r : records_)
            ChartDisposeChartRecord(&doc_, &r);
    }
    Handle Chart(int16_t type, const std::vector<std::vector<int16_t>>& series)
    {
        records_.push_back(NewChart(doc_, type, series));
        return records_.back();
    }
    ChartDocument doc_ {};
    std::vector<Handle> records_;
};

// Charts here are added to a document as objects, so they can be written to a file and selected.
// The document holds them, and there is no list of records to dispose.
class ChartLabelStylesFileTest : public ChartCommandTest {
protected:
    void SetUp() override
    {
        ChartCommandTest::SetUp();
        ChartInstallTypeHandlers();
    }
    Handle AddChart(ChartDocument& doc, const std::vector<std::vector<int16_t>>& series)
    {
        Handle record = NewChart(doc, 2, series);
        Handle object = nullptr;
        // The extent is the frame's 220 and 320 multiplied by 1,024, with the vertical one negated
        // because document coordinates run upward.
        EXPECT_EQ(0, ChartNewChartObject(doc, ChartDocRect { 0, 0, -225280, 327680 }, record, &object));
        EXPECT_EQ(0, ChartAddObject(doc, object));
        return record;
    }
};

// Follows the label list from its creation through addressing, styling, measuring and drawing to
// undo. The steps build on one another: the later checks rely on entry 2 having the red fill and
// entry 1 the larger text.
TEST_F(ChartLabelStylesTest, EachLabelIsWrittenAndFilledInItsEntryOfTheLabelList)
{
    ChartDocument& doc = doc_;
    Handle column = Chart(2, { { 40, 30 }, { 20, 35 } });
    uint8_t* c = ChartRecordBytes(column);
    // Axis labels and grid lines are switched off so they cannot leave ink where the label pixels
    // are examined.
    c[kCrValueLabelPlace] = 0;
    c[kCrCategoryLabelPlace] = 0;
    c[kCrGridShown] = 0;
    ChartValueLabelSettings above { 1, 0, 0 };
    ASSERT_EQ(0, ChartTypeMessage(&doc, kChartMsgDataLabelsSet, &above, nullptr, column));

    // One entry per series, new ones in font 1 size 9 without a fill; a pie's per category.
    EXPECT_EQ(2, LabelCount(column));
    ChartTextStyle t {};
    ASSERT_TRUE(ChartGetElementText(&doc, kLabel, 2, &t, column));
    EXPECT_EQ(1, t.font);
    EXPECT_EQ(9, t.size);
    // Adding 0 makes a temporary copy, because the comparison takes its arguments by reference and
    // a reference cannot bind to a field of a packed struct.
    EXPECT_EQ(0, (Fill(doc, column, 200).kind + 0));
    Handle pie = Chart(6, { { 1, 1, 2, 5 } });
    EXPECT_EQ(4, LabelCount(pie)) << "a slice's label by its category";
    // The entry is the number divided by one hundred. So 250 still means entry 2, while 99 gives
    // entry 0 and 300 gives entry 3, both outside the two the chart has.
    struct {
        int32_t number;
        bool found;
    } refs[] = { { 100, true }, { 250, true }, { 99, false }, { 300, false }, { -100, false } };
    for (const auto& r : refs) {
        SCOPED_TRACE(r.number);
        ChartFillStyle f;
        const ChartElement e = ChartDecodeTypeVariant(kLabel, r.number);
        EXPECT_EQ(r.found, ChartGetElementFill(&doc, e.kind, e.index, &f, column));
    }
    ChartLineStyle pen;
    EXPECT_FALSE(ChartGetElementPen(&doc, kLabel, 1, &pen, column)) << "a label has no pen";

    // The second series' labels get a red box, the first's a larger font.
    ChartElementStyleMessage fill = Message(200, kChartStyleShade | kChartStyleColour);
    ChartFillStyle red {};
    red.kind = 1;
    red.colour = kRed;
    // The shade is a 16-bit number at the start of the pattern bytes, and 10000 is the full shade.
    // It is copied in because the pattern is a plain byte area.
    const int16_t solid = 10000;
    std::memcpy(red.pattern, &solid, 2);
    std::memcpy(fill.style, &red, sizeof red);
    ASSERT_EQ(0, ChartTypeMessage(&doc, kChartMsgFillSet, &fill, nullptr, column));
    EXPECT_EQ(kRed, int32_t(Fill(doc, column, 200).colour)); // a copy: the style is packed
    EXPECT_EQ(0, (Fill(doc, column, 100).kind + 0)) << "the other series' labels keep theirs";

    formtest::RecordingPort port(340, 240);
    // The port must be current before the rectangles are asked for, since text is measured in the
    // current port.
    port.MakeCurrent();
    std::vector<ChartLabelAnchor> anchors;
    const std::vector<TbRect> bars = ChartColumnBars(column);
    ASSERT_EQ(4u, bars.size());
    // The bars come category by category, so the index splits into series i % 2 + 1 and category i
    // / 2 + 1. Bar 1 is series 2 in category 1, and bars 1 and 3 belong to the second series.
    for (size_t i = 0; i < bars.size(); ++i)
        anchors.push_back({ bars[i], int16_t(i % 2 + 1), int32_t(i / 2 + 1), false });
    const std::vector<TbRect> small = ChartDataLabelRects(&doc, column, false, anchors);
    ASSERT_EQ(4u, small.size());
    ChartElementStyleMessage text = Message(100, kChartTextSize);
    const int16_t size = 24;
    // The size follows the 16-bit font number in a text style, hence the offset of 2. The flag
    // limits the change to the size, so the zero font in front of it is ignored.
    std::memcpy(text.style + 2, &size, 2);
    ASSERT_EQ(0, ChartTypeMessage(&doc, kChartMsgTextSet, &text, nullptr, column));
    const std::vector<TbRect> rects = ChartDataLabelRects(&doc, column, false, anchors);
    ASSERT_EQ(4u, rects.size());
    EXPECT_GT(rects[0].bottom - rects[0].top, small[0].bottom - small[0].top) << "the first series' label grew";
    EXPECT_EQ(small[1].bottom - small[1].top, rects[1].bottom - rects[1].top) << "the second's did not";

    ASSERT_EQ(0, ChartTypeMessage(&doc, kChartMsgDraw, nullptr, nullptr, column));
    auto at = [&](const TbRect& r, int dh, int dv) { return port.Pixel(int16_t(r.left + dh), int16_t(r.top + dv)); };
    EXPECT_EQ(0xFF0000u, at(rects[1], 0, 0)) << "the red box behind the second series' label";
    // The right edge lies just outside the rectangle, so the last column is the width minus one.
    // Checking opposite edges shows that the box spans the label.
    EXPECT_EQ(0xFF0000u, at(rects[3], int(rects[3].right - rects[3].left) - 1, 0));
    EXPECT_NE(0xFF0000u, at(rects[0], 0, 0)) << "no box behind the first's";
    // Counts the dark pixels within the red box. The box itself is not dark, so what is counted
    // can come only from something drawn over it.
    int inked = 0;
    for (int16_t v = rects[1].top; v < rects[1].bottom; ++v)
        for (int16_t h = rects[1].left; h < rects[1].right; ++h)
            inked += Dark(port.Pixel(h, v)) ? 1 : 0;
    EXPECT_GT(inked, 3) << "the text over its box";

    // Undone, the box goes; undone again, it comes back.
    int32_t relaid = -1;
    // The last change was the text size, so the first message 29 takes the first series from 24
    // back to 9, and the second one undoes that and restores 24.
    ASSERT_EQ(0, ChartTypeMessage(&doc, 29, nullptr, &relaid, column));
    EXPECT_EQ(1, relaid) << "a text style lays the chart out again";
    ChartGetElementText(&doc, kLabel, 1, &t, column);
    EXPECT_EQ(9, t.size);
    ASSERT_EQ(0, ChartTypeMessage(&doc, 29, nullptr, &relaid, column));
    ChartGetElementText(&doc, kLabel, 1, &t, column);
    EXPECT_EQ(24, t.size);
}

// Writes a document with two charts, one with a changed label entry and one without any label
// list, and reads it into a second document. The reader is not told the byte order and must work
// it out from the bytes.
TEST_F(ChartLabelStylesFileTest, TheLabelListComesBackFromTheFileInEitherByteOrder)
{
    for (bool other : { false, true }) {
        SCOPED_TRACE(other ? "the other byte order" : "this machine's byte order");
        const int32_t d = NewDocument();
        Handle column = AddChart(Doc(d), { { 4, 3 }, { 2, 5 } });
        ChartTextStyle text { 3, 14, 1, 0x00FF0000 };
        ASSERT_TRUE(ChartSetElementText(&Doc(d), kLabel, 2, text,
                                        kChartTextFont | kChartTextSize | kChartTextFace | kChartTextColour, column));
        // The second entry gets a value in every field of the text style and in the shade and
        // colour of the fill, so a field swapped wrongly or left out shows up.
        ChartFillStyle fill {};
        fill.kind = 1;
        fill.colour = kRed;
        const int16_t shade = 10000;
        std::memcpy(fill.pattern, &shade, 2);
        ASSERT_TRUE(ChartSetElementFill(&Doc(d), kLabel, 2, fill, kChartStyleShade | kChartStyleColour, column));
        // A chart as stored before labels kept styles: it reads with blank entries.
        Handle older = AddChart(Doc(d), { { 1 }, { 2 }, { 3 } });
        Handle list = ChartHandleOf(ChartRecordGet32(older, kCrLabelStyles));
        ChartDisposeAndClear(&list);
        // Disposing clears just the local variable. The record's slot still holds the old value
        // and must be zeroed too, or writing the document would follow a dead handle.
        ChartRecordSet32(older, kCrLabelStyles, 0);

        std::vector<uint8_t> bytes;
        ASSERT_EQ(0, ChartWriteDocumentBytes(Doc(d), bytes, other));
        const int32_t e = NewDocument();
        ASSERT_EQ(0, ChartReadDocumentBytes(Doc(e), bytes.data(), int32_t(bytes.size())));
        Handle objects = ChartHandleOf(Doc(e).objects);
        // Objects keep the order in which they were added: entry 1 is the styled chart and entry 2
        // the one without a list.
        ASSERT_EQ(2, ChartHandleListCount(objects));
        Handle read = ChartRecordOfObject(ChartHandleListEntry(objects, 1));
        ASSERT_EQ(2, LabelCount(read));
        ChartTextStyle t {};
        ASSERT_TRUE(ChartGetElementText(&Doc(e), kLabel, 2, &t, read));
        EXPECT_EQ(3, t.font);
        EXPECT_EQ(14, t.size);
        EXPECT_EQ(1, t.face);
        EXPECT_EQ(0x00FF0000, int32_t(t.colour));
        ChartFillStyle f {};
        ASSERT_TRUE(ChartGetElementFill(&Doc(e), kLabel, 2, &f, read));
        EXPECT_EQ(1, (f.kind + 0));
        int16_t readShade = 0;
        std::memcpy(&readShade, f.pattern, 2);
        EXPECT_EQ(10000, readShade);
        ASSERT_TRUE(ChartGetElementText(&Doc(e), kLabel, 1, &t, read));
        EXPECT_EQ(9, t.size) << "the first series' entry as made";

        Handle readOlder = ChartRecordOfObject(ChartHandleListEntry(objects, 2));
        EXPECT_EQ(3, LabelCount(readOlder)) << "one per fill style";
        ASSERT_TRUE(ChartGetElementText(&Doc(e), kLabel, 3, &t, readOlder));
        // The style still held size 9 from the check above, so the 0 comes from the entry itself.
        EXPECT_EQ(0, t.size) << "blank: drawn in the font of the moment, as before";
    }
}

// A label selected inside a selected chart takes the fill and the text size the
// selection is given (the Format menu's way, through the fill and text commands), and
// the language reads it back as the label's element.
TEST_F(ChartLabelStylesFileTest, ASelectedLabelTakesTheSelectionsFillAndText)
{
    const int32_t d = NewDocument();
    Handle column = AddChart(Doc(d), { { 4, 3 }, { 2, 5 } });
    Handle object = ChartHandleListEntry(ChartHandleOf(Doc(d).objects), 1);
    ChartObjectOf(object)->flags |= kChartFlagSelected;
    // The selected part packs the kind into the upper 16 bits and the entry into the lower 16,
    // here 0x00090002: the label of the second series.
    ChartRecordSet32(column, kCrSelectedPart, int32_t(kLabel) << 16 | 2);
    // Object number 0 directs the command to the selection. The colour 255 has its red in the low
    // byte and is stored as 0xFF000000, with the red moved to the top byte.
    Run(74, { I32(d), I32(0), I16(3), I32(255) });
    EXPECT_EQ(0, LastError());
    ChartFillStyle f {};
    ASSERT_TRUE(ChartGetElementFill(&Doc(d), kLabel, 2, &f, column));
    EXPECT_EQ(kRed, int32_t(f.colour));
    EXPECT_EQ(1, (f.kind + 0)) << "pattern code 3: a full shade";
    ASSERT_TRUE(ChartGetElementFill(&Doc(d), kLabel, 1, &f, column));
    EXPECT_EQ(0, (f.kind + 0)) << "the other label keeps no box";
    // Of the text attributes, only the size gets a real value, 20. The font stays 1, which shows
    // that its argument of 0 means no change.
    Run(70, { I32(d), I32(0), I16(0), I16(20), I16(-1), I32(-1), I16(-1) });
    EXPECT_EQ(0, LastError());
    ChartTextStyle t {};
    ASSERT_TRUE(ChartGetElementText(&Doc(d), kLabel, 2, &t, column));
    EXPECT_EQ(20, t.size);
    EXPECT_EQ(1, t.font) << "only the size given";
    ASSERT_TRUE(ChartGetElementText(&Doc(d), kLabel, 1, &t, column));
    EXPECT_EQ(9, t.size);
    int16_t kind = 0;
    int32_t number = 0;
    // Goes the other way from the packed part to the reference: kind 9 and entry 2 become kind 9
    // and number 200.
    ChartPartToReference(ChartRecordGet32(column, kCrSelectedPart), &kind, &number);
    EXPECT_EQ(kLabel, kind);
    EXPECT_EQ(200, number);
    // Nothing selected inside the chart: nothing of it takes the change.
    ChartRecordSet32(column, kCrSelectedPart, 0);
    Run(70, { I32(d), I32(0), I16(0), I16(30), I16(-1), I32(-1), I16(-1) });
    EXPECT_EQ(kChartErrNoAttribute, LastError());
    ASSERT_TRUE(ChartGetElementText(&Doc(d), kLabel, 2, &t, column));
    EXPECT_EQ(20, t.size);
}

} // namespace
