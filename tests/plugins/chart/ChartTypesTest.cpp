// The chart type messages: the table of handlers by type code (shared and missing
// ones), the language's element references and pattern codes, series styles changed
// with an undo note, and the selection marks.
#include "plugins/chart/ChartTypes.h"

#include "plugins/chart/ChartCoordinates.h"
#include "plugins/chart/ChartData.h"
#include "plugins/chart/ChartDrawing.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartAxes.h"
#include "plugins/chart/ChartRecords.h"
#include "tests/plugins/chart/FakeChartHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One logged call. The first field usually holds the record's type code, but FrameSeer stores the
// frame's left edge there.
struct Seen {
    int16_t type;
    int16_t message;
};
// Handlers are plain functions without a context argument, so they report through this shared log.
// It lives as long as the process, and a test has to clear it before counting entries.
std::vector<Seen>& Log()
{
    static std::vector<Seen> log;
    return log;
}

// Leaves two traces that a missing handler cannot: 77 in the result cell and an entry in the log.
// Message 99 is answered as not handled, so a test can see whether that code reaches the caller.
int16_t Handler(ChartDocument*, int16_t message, void*, int32_t* result, Handle record)
{
    Log().push_back({ ChartRecordBytes(record)[kCrType], message });
    if (result != nullptr)
        *result = 77;
    return message == 99 ? kChartMsgNotHandled : int16_t(0);
}

// Gives a bare record of the 3D size with its type byte set, enough for choosing a handler but
// without series or styles. The code is stored in one byte, so 255 is the largest that fits. The
// caller disposes the handle.
Handle RecordOfType(int16_t type)
{
    Handle r = ChartNewHandle(kChartRecord3DSize);
    reinterpret_cast<uint8_t*>(*r)[kCrType] = uint8_t(type);
    return r;
}

TEST(ChartTypesTest, MessagesReachTheHandlerOfTheTypeCode)
{
    Log().clear();
    // Code 4 shares its slot with others: the cases below expect 5 and 8 to reach this handler
    // too, though neither is registered here.
    ASSERT_TRUE(ChartRegisterTypeHandler(4, Handler));
    ASSERT_TRUE(ChartRegisterTypeHandler(80, Handler));
    ASSERT_TRUE(ChartRegisterTypeHandler(103, Handler));
    // A code whose slot holds no handler (the installed types may have filled it).
    ASSERT_TRUE(ChartRegisterTypeHandler(102, nullptr));
    ASSERT_TRUE(ChartRegisterTypeHandler(1, nullptr));
    // Code 9 has no slot at all, so registering fails, whereas 1 and 102 have slots that are
    // merely empty. A message to either sort answers 0.
    EXPECT_FALSE(ChartRegisterTypeHandler(9, Handler));
    struct Case {
        int16_t type;
        bool reached;
    } cases[] = { { 4, true }, { 5, true }, { 8, true }, { 80, true }, { 103, true }, { 1, false },
                  { 102, false }, { 9, false }, { 0, false }, { 106, false }, { 255, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Log().clear();
        Handle r = RecordOfType(c.type);
        // Starting at -5 shows that the call itself writes the cell: 0 must appear even when no
        // handler is there to do it.
        int32_t result = -5;
        EXPECT_EQ(0, ChartTypeMessage(nullptr, kChartMsgRecompute, nullptr, &result, r));
        EXPECT_EQ(c.reached ? 77 : 0, result) << "the cell is cleared first";
        EXPECT_EQ(c.reached ? 1u : 0u, Log().size());
        // The handler's not-handled code is passed on unchanged, while an empty slot gives 0, so a
        // caller can tell the two apart. This call also passes no result cell, which the handler
        // must allow for.
        EXPECT_EQ(c.reached ? kChartMsgNotHandled : 0, ChartTypeMessage(nullptr, 99, nullptr, nullptr, r));
        ChartDisposeHandle(r);
    }
    // The table is shared by the tests in this process, so the slots are emptied again, or later
    // tests would reach Handler. The calls after this show that an empty slot and a null record
    // both answer 0.
    for (int16_t t : { 4, 80, 103 })
        ChartRegisterTypeHandler(t, nullptr);
    Handle r = RecordOfType(4);
    EXPECT_EQ(0, ChartTypeMessage(nullptr, kChartMsgNew, nullptr, nullptr, r));
    ChartDisposeHandle(r);
    EXPECT_EQ(0, ChartTypeMessage(nullptr, kChartMsgNew, nullptr, nullptr, nullptr));
}

// Every message notes in the document whether the chart's value axis is logarithmic,
// whether or not a handler answers it.
TEST(ChartTypesTest, AMessageNotesWhetherTheValueAxisIsLogarithmic)
{
    ChartDocument doc {};
    // Type 9 has no handler slot, so in its rounds the flag cannot have been set by a handler.
    for (int16_t type : { 2, 9 }) {
        for (uint8_t kind : { uint8_t(kChartAxisLog), uint8_t(kChartAxisLinear), uint8_t(kChartAxisDate) }) {
            SCOPED_TRACE(testing::Message() << type << " " << int(kind));
            Handle r = RecordOfType(type);
            reinterpret_cast<uint8_t*>(*r)[kCrAxisKind] = kind;
            // The 7 is neither expected value, so a call that left the flag alone would fail for
            // every axis kind.
            doc.valueAxisLog = 7;
            ChartTypeMessage(&doc, kChartMsgRecompute, nullptr, nullptr, r);
            EXPECT_EQ(kind == kChartAxisLog ? 1 : 0, doc.valueAxisLog);
            ChartDisposeHandle(r);
        }
    }
}

// Checks the decoding by kind. Kinds 8 and 9 divide the number by 100, so 250 gives index 2 and 99
// gives 0. Kinds 3 and 4 take 0 for index 0 and 2 for index 1. Kinds 1 and 2 ignore the number. A
// reference that fits none of these, such as 8 with -100 or 4 with 1, comes back as kind 0, index
// 0.
TEST(ChartTypesTest, ElementReferencesDecode)
{
    struct Case {
        int16_t kind;
        int32_t number;
        int16_t outKind;
        int16_t index;
    } cases[] = {
        { 8, 250, 8, 2 }, { 8, 0, 8, 0 },  { 8, 99, 8, 0 }, { 8, -100, 0, 0 }, { 9, 300, 9, 3 },
        { 4, 0, 4, 0 },   { 4, 2, 4, 1 },  { 4, 1, 0, 0 },  { 7, 3, 0, 0 },    { 3, 2, 3, 1 },
        { 1, 5, 1, 0 },   { 2, 900, 2, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << "/" << c.number);
        const ChartElement e = ChartDecodeTypeVariant(c.kind, c.number);
        EXPECT_EQ(c.outKind, e.kind);
        EXPECT_EQ(c.index, e.index);
    }
    int16_t kind = 0;
    int32_t number = 0;
    // The way back: the high 16 bits of a part are its kind and the low 16 its index. Thus 0x40001
    // is kind 4, index 1, which is written as number 2, and 0x80002 is kind 8, index 2, written as
    // 200.
    ChartPartToReference(0x40001, &kind, &number);
    EXPECT_EQ(4, kind);
    EXPECT_EQ(2, number);
    ChartPartToReference(0x30000, &kind, &number);
    EXPECT_EQ(3, kind);
    EXPECT_EQ(0, number);
    ChartPartToReference(0x80002, &kind, &number);
    EXPECT_EQ(8, kind);
    EXPECT_EQ(200, number);
    ChartPartToReference(0x20000, &kind, &number);
    EXPECT_EQ(2, kind);
    EXPECT_EQ(0, number);
    // A selected label names its entry the way the style commands decode it.
    ChartPartToReference(0x90003, &kind, &number);
    EXPECT_EQ(9, kind);
    EXPECT_EQ(300, number);
    EXPECT_EQ(3, ChartDecodeTypeVariant(kind, number).index);
}

// Codes 1 to 3 stand for styles outside the table, and from 4 on a code names table entry code
// minus 4. With 33 patterns the last valid code is therefore 36.
TEST(ChartTypesTest, PatternCodesGoBothWays)
{
    uint8_t patterns[33][8];
    // Each pattern is filled with its own position counted from 1, so one byte tells which entry
    // was copied: code 4 must give 1 and code 36 must give 33.
    for (int i = 0; i < 33; ++i)
        std::memset(patterns[i], i + 1, 8);
    uint8_t kind = 9, pattern[8];
    ASSERT_TRUE(ChartStyleFromPatternCode(1, patterns, 33, &kind, pattern));
    EXPECT_EQ(0, kind);
    ASSERT_TRUE(ChartStyleFromPatternCode(2, patterns, 33, &kind, pattern));
    EXPECT_EQ(1, kind);
    EXPECT_EQ(2, ChartPatternCodeOfStyle(kind, pattern, patterns, 33));
    ASSERT_TRUE(ChartStyleFromPatternCode(3, patterns, 33, &kind, pattern));
    int16_t shade = 0;
    // For this code the first two pattern bytes hold a shade as a 16-bit number, not a bitmap. The
    // way back has to read it, since the kind alone does not name the code.
    std::memcpy(&shade, pattern, 2);
    EXPECT_EQ(10000, shade);
    EXPECT_EQ(3, ChartPatternCodeOfStyle(kind, pattern, patterns, 33));
    ASSERT_TRUE(ChartStyleFromPatternCode(4, patterns, 33, &kind, pattern));
    EXPECT_EQ(2, kind);
    EXPECT_EQ(1, pattern[0]);
    ASSERT_TRUE(ChartStyleFromPatternCode(36, patterns, 33, &kind, pattern));
    EXPECT_EQ(33, pattern[0]);
    EXPECT_EQ(36, ChartPatternCodeOfStyle(kind, pattern, patterns, 33));
    // One past the end: 37 would need a thirty-fourth pattern. Code 0 is refused as well, and it
    // is also the answer for a pattern that is not found.
    EXPECT_FALSE(ChartStyleFromPatternCode(37, patterns, 33, &kind, pattern));
    EXPECT_FALSE(ChartStyleFromPatternCode(0, patterns, 33, &kind, pattern));
    // Kind 0 settles code 1 by itself; the pattern passed here is just what the calls above left
    // behind.
    EXPECT_EQ(1, ChartPatternCodeOfStyle(0, pattern, patterns, 33));
    const uint8_t foreign[8] = { 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55 };
    EXPECT_EQ(0, ChartPatternCodeOfStyle(2, foreign, patterns, 33)) << "a pattern not in the table";
}

// Covers which element numbers are accepted, how flags limit a change, and an undo that exchanges
// the current style with the noted one.
TEST(ChartTypesTest, SeriesStylesChangeByFlagsAndUndoTwiceRedoes)
{
    ChartDocument doc {};
    ChartResetView(doc);
    Handle r = nullptr;
    ASSERT_EQ(0, ChartNewSampleChart(&doc, 6, TbRect { 0, 0, 50, 50 }, &r));
    ChartLineStyle before;
    ASSERT_TRUE(ChartGetElementPen(&doc, 8, 2, &before, r));
    // Series are numbered from 1, and this sample has three, so both 0 and 4 are refused.
    EXPECT_FALSE(ChartGetElementPen(&doc, 8, 0, &before, r));
    EXPECT_FALSE(ChartGetElementPen(&doc, 8, 4, &before, r));
    EXPECT_FALSE(ChartGetElementPen(&doc, 4, 0, &before, r)) << "axis labels have no pen";

    // A pen set with flag 4 only changes the colour.
    ChartLineStyle request {};
    // The request also fills in the kind, width and pattern, so the comparisons with the earlier
    // pen show that fields without a flag are ignored.
    request.kind = 2;
    request.colour = 0x00FF0000;
    request.width = 4096;
    std::memset(request.pattern, 0x33, 8);
    ASSERT_TRUE(ChartSetElementPen(&doc, 8, 2, request, kChartStyleColour, r));
    ChartLineStyle after;
    ChartGetElementPen(&doc, 8, 2, &after, r);
    // Adding 0 hands the macro a value; it would otherwise bind a reference to the field itself.
    EXPECT_EQ(0x00FF0000, (after.colour + 0));
    EXPECT_EQ((before.kind + 0), (after.kind + 0));
    EXPECT_EQ((before.width + 0), (after.width + 0));
    EXPECT_EQ(0, std::memcmp(before.pattern, after.pattern, 8));

    // Undoing a fill twice gives back the changed fill.
    ChartFillStyle fill {};
    fill.kind = 2;
    std::memset(fill.pattern, 0x77, 8);
    fill.colour = 0x0000FF00;
    ChartFillStyle original;
    // The original has to be read before the change, as it is what the first undo is compared
    // with.
    ASSERT_TRUE(ChartGetElementFill(&doc, 8, 1, &original, r));
    ASSERT_TRUE(ChartSetElementFill(&doc, 8, 1, fill, kChartStylePattern | kChartStyleColour, r));
    ChartFillStyle changed;
    ChartGetElementFill(&doc, 8, 1, &changed, r);
    ASSERT_TRUE(ChartUndoElementStyle(&doc, r));
    ChartFillStyle now;
    ChartGetElementFill(&doc, 8, 1, &now, r);
    EXPECT_EQ(0, std::memcmp(&original, &now, sizeof now));
    // Undo writes a note of its own, so the second call brings the changed fill back. Comparing
    // the whole struct covers the fields that were not in the flags too.
    ASSERT_TRUE(ChartUndoElementStyle(&doc, r));
    ChartGetElementFill(&doc, 8, 1, &now, r);
    EXPECT_EQ(0, std::memcmp(&changed, &now, sizeof now));
    EXPECT_EQ(2, (now.kind + 0));
    EXPECT_EQ(0x0000FF00, (now.colour + 0));
    ChartDisposeChartRecord(&doc, &r);
}

// What ChangeHandler answers to the type-changing message: nonzero refuses the change. It is a
// global because a handler gets no context, and the test sets it back to 0.
int16_t gRefuseChange = 0;
// Logs the type byte as it stands in the record during the call, which shows whether a message
// went out before or after the code was changed.
int16_t ChangeHandler(ChartDocument*, int16_t message, void*, int32_t*, Handle record)
{
    Log().push_back({ ChartRecordBytes(record)[kCrType], message });
    return message == kChartMsgTypeChanging ? gRefuseChange : int16_t(0);
}

// The type-changing message goes out with the new code already in the record, so it is logged as
// 6. If the answer is 0, Release follows under the old code 1 and New under 6.
TEST(ChartTypesTest, ChangingTheTypeAsksTheOldTypeThenTellsBoth)
{
    ChartRegisterTypeHandler(1, ChangeHandler);
    ChartRegisterTypeHandler(6, ChangeHandler);
    Handle r = RecordOfType(1);
    Log().clear();
    EXPECT_EQ(0, ChartChangeType(nullptr, r, 1));
    EXPECT_TRUE(Log().empty()) << "an unchanged code does nothing";

    gRefuseChange = 31;
    // A refusal returns the handler's own number and puts the old code back. The single log entry
    // shows that nothing was released or created.
    EXPECT_EQ(31, ChartChangeType(nullptr, r, 6));
    EXPECT_EQ(1, ChartRecordBytes(r)[kCrType]);
    ASSERT_EQ(1u, Log().size());
    EXPECT_EQ(6, Log()[0].type);
    EXPECT_EQ(kChartMsgTypeChanging, Log()[0].message);

    gRefuseChange = 0;
    Log().clear();
    ChartRecordBytes(r)[kCr2DFlag] = 1;
    // This field must be cleared, or the new type would take the old one's data for its own.
    // ChangeHandler stores nothing on New, so the 0 expected below comes from the change itself.
    ChartRecordSet32(r, kCrTypeData2D, 1234);
    ChartRecordSet32(r, kCrLabelStyles, 4321);
    EXPECT_EQ(0, ChartChangeType(nullptr, r, 6));
    EXPECT_EQ(6, ChartRecordBytes(r)[kCrType]);
    EXPECT_EQ(0, ChartRecordGet32(r, kCrTypeData2D)) << "the old type's data reference";
    EXPECT_EQ(4321, ChartRecordGet32(r, kCrLabelStyles)) << "the labels keep their styles";
    ASSERT_EQ(3u, Log().size());
    EXPECT_EQ(6, Log()[0].type);
    EXPECT_EQ(kChartMsgTypeChanging, Log()[0].message);
    EXPECT_EQ(1, Log()[1].type);
    EXPECT_EQ(kChartMsgRelease, Log()[1].message);
    EXPECT_EQ(6, Log()[2].type);
    EXPECT_EQ(kChartMsgNew, Log()[2].message);
    ChartDisposeHandle(r);
    ChartRegisterTypeHandler(1, nullptr);
    ChartRegisterTypeHandler(6, nullptr);
}

// Two small calculations: the mask for a selected part, and the plot size after a frame change.
TEST(ChartTypesTest, EnabledMasksAndPlotFitting)
{
    struct Case {
        int16_t kind;
        bool threeD;
        // A mask is a base for the dimension plus low bits for the kind. Kind 8 adds 0x3E0 to
        // 0x2F6D800 in 2D and to 0x2BFF800 in 3D; kinds without bits of their own leave the base.
        int32_t mask;
    } cases[] = { { 1, false, 0x2F6DBE0 }, { 8, false, 0x2F6DBE0 }, { 2, false, 0x2F6DBEF }, { 6, false, 0x2F6DB80 },
                  { 5, false, 0x2F6D80F }, { 9, false, 0x2F6D86F }, { 0, false, 0x2F6D800 }, { 8, true, 0x2BFFBE0 },
                  { 2, true, 0x2BFFBEF },  { 4, true, 0x2BFF80F },  { 7, true, 0x2BFFB80 },  { 9, true, 0x2BFF800 } };
    for (const Case& c : cases)
        EXPECT_EQ(c.mask, ChartEnabledMaskOfPart(c.kind, c.threeD)) << c.kind << " " << c.threeD;

    int16_t w = 100, h = 50;
    // Both frames are 80 high and 120 wide, so a frame that has merely moved changes nothing and
    // the answer is false.
    EXPECT_FALSE(ChartFitPlotToFrame(TbRect { 0, 0, 80, 120 }, TbRect { 10, 10, 90, 130 }, &w, &h));
    // The plot takes on the frame's change in size: 120 to 100 wide turns 100 into 80, and 80 to
    // 100 high turns 50 into 70.
    EXPECT_TRUE(ChartFitPlotToFrame(TbRect { 0, 0, 80, 120 }, TbRect { 0, 0, 100, 100 }, &w, &h));
    EXPECT_EQ(80, w);
    EXPECT_EQ(70, h);
    // Shrinking by 95 would make both sizes negative, so they stop at 10.
    EXPECT_TRUE(ChartFitPlotToFrame(TbRect { 0, 0, 100, 100 }, TbRect { 0, 0, 5, 5 }, &w, &h));
    EXPECT_EQ(10, w);
    EXPECT_EQ(10, h);
}

TEST(ChartTypesTest, TipTextsJoinCategoryNameAndValue)
{
    charttest::FakeChartHost host;
    std::vector<std::string> formats;
    // Stands in for the host's number formatting: it notes the format asked for and answers with #
    // and the integer, so the expected texts show which number went into which place.
    host.script = [&](int16_t selector, ChartParamBlock& b) {
        if (selector != -47)
            return;
        uint8_t format[256];
        b.GetPString(kCbName, format, 81);
        formats.emplace_back(reinterpret_cast<char*>(format + 1), format[0]);
        const std::string out = "#" + std::to_string(b.Get16(kCbInteger));
        // Text in the block is a Pascal string, with the length in the first byte and the
        // characters after it.
        b.bytes[kCbName] = uint8_t(out.size());
        std::memcpy(b.bytes + kCbName + 1, out.data(), out.size());
    };
    ChartDocument doc {};
    ChartResetView(doc);
    Handle r = nullptr;
    ASSERT_EQ(0, ChartNewSampleChart(&doc, 6, TbRect { 0, 0, 50, 50 }, &r));
    const uint8_t tipFormat[] = { 3, '#', '#', '0' };
    // Bit 1 adds the category, bit 2 the series name and bit 4 the value. A slash joins the first
    // two, and the colon appears only between name and value, so flags 5 give #2#15 with nothing
    // between.
    struct Case {
        int16_t flags;
        const char* text;
    } cases[] = { { 1, "#2" }, { 2, "#1" }, { 3, "#2 / #1" }, { 4, "#15" }, { 6, "#1 : #15" }, { 7, "#2 / #1 : #15" },
                  { 5, "#2#15" }, { 0, "" } };
    for (const Case& c : cases) {
        uint8_t text[256];
        ChartTipText(&doc, c.flags, r, 1, 2, tipFormat, text);
        EXPECT_EQ(c.text, std::string(reinterpret_cast<char*>(text + 1), text[0])) << c.flags;
    }
    // Only the value takes the tip format.
    formats.clear();
    uint8_t text[256];
    ChartTipText(&doc, 7, r, 1, 2, tipFormat, text);
    EXPECT_EQ((std::vector<std::string> { "", "", "##0" }), formats);
    ChartDisposeChartRecord(&doc, &r);
}

// The offsets are horizontal first, then vertical: 5 and -3 take left from 20 to 25 and top from
// 10 to 7, while the size stays the same.
TEST(ChartTypesTest, MovingARecordMovesItsFrameAndTellsTheType)
{
    Log().clear();
    ChartRegisterTypeHandler(2, Handler);
    Handle r = RecordOfType(2);
    const TbRect frame { 10, 20, 110, 220 };
    std::memcpy(ChartRecordBytes(r) + kCrFrame, &frame, 8);
    ChartMoveChartRecord(nullptr, r, 5, -3);
    TbRect moved;
    std::memcpy(&moved, ChartRecordBytes(r) + kCrFrame, 8);
    EXPECT_EQ(7, moved.top);
    EXPECT_EQ(25, moved.left);
    EXPECT_EQ(107, moved.bottom);
    EXPECT_EQ(225, moved.right);
    ASSERT_EQ(1u, Log().size());
    EXPECT_EQ(kChartMsgMoved, Log()[0].message);
    ChartRegisterTypeHandler(2, nullptr);
    ChartDisposeHandle(r);
}

// Logs the frame's left edge as it is during the call. The rectangle begins with top, so left lies
// 2 bytes in. Setting the result for the axes-swapped message is what makes that wrapper return
// true.
int16_t FrameSeer(ChartDocument*, int16_t message, void*, int32_t* result, Handle record)
{
    int16_t left = 0;
    std::memcpy(&left, ChartRecordBytes(record) + kCrFrame + 2, 2);
    Log().push_back({ left, message });
    if (message == kChartMsgAxesSwapped && result != nullptr)
        *result = 1;
    return 0;
}

TEST(ChartTypesTest, WrappersSendTheirMessagesWhereTheChartIsDrawn)
{
    Log().clear();
    ChartRegisterTypeHandler(3, FrameSeer);
    Handle r = RecordOfType(3);
    const TbRect frame { 0, 40, 10, 90 };
    std::memcpy(ChartRecordBytes(r) + kCrFrame, &frame, 8);
    EXPECT_EQ(0, ChartTypeCreate(nullptr, r));
    EXPECT_EQ(0, ChartTypeMessageAt(nullptr, kChartMsgHitTest, nullptr, nullptr, r, 7, 3));
    EXPECT_TRUE(ChartTypeAxesSwapped(nullptr, r));
    // Three calls make four entries, because ChartTypeCreate sends New and then Recompute.
    ASSERT_EQ(4u, Log().size());
    EXPECT_EQ(kChartMsgNew, Log()[0].message);
    EXPECT_EQ(kChartMsgRecompute, Log()[1].message);
    EXPECT_EQ(kChartMsgHitTest, Log()[2].message);
    // The offset of 7 is added to the left edge of 40 while the handler runs. Without the step
    // back, repeated calls would make the chart drift.
    EXPECT_EQ(47, Log()[2].type) << "the frame moved by the offset during the call";
    EXPECT_EQ(40, ChartRecordGet16(r, kCrFrame + 2)) << "and back after";
    ChartRegisterTypeHandler(3, nullptr);
    ChartDisposeHandle(r);
}

TEST(ChartTypesTest, DefaultFillsTakeThePaletteInItsOrder)
{
    // Four colours: red, green, blue, white.
    const uint16_t rgb[4][3] = { { 0xFFFF, 0, 0 }, { 0, 0xFFFF, 0 }, { 0, 0, 0xFFFF }, { 0xFFFF, 0xFFFF, 0xFFFF } };
    // The palette is a 16-bit count followed by three 16-bit components per colour, 6 bytes each.
    Handle palette = ChartNewHandle(2 + 6 * 4);
    const int16_t four = 4;
    std::memcpy(*palette, &four, 2);
    std::memcpy(*palette + 2, rgb, sizeof rgb);
    Handle list = nullptr;
    ASSERT_EQ(0, ChartDefaultFillList(palette, nullptr, 0, &list));
    int16_t count = 0;
    std::memcpy(&count, *list, 2);
    // Of the four colours three become fills; white is not among them.
    ASSERT_EQ(3, count);
    const int order[3] = { 1, 0, 2 }; // palette entries 2, 1, 3
    for (int16_t i = 0; i < 3; ++i) {
        ChartFillStyle f;
        // The list also starts with a 16-bit count, and each fill takes 14 bytes, so the second
        // one lies at offset 16.
        std::memcpy(&f, *list + 2 + 14 * i, 14);
        EXPECT_EQ(1, (f.kind + 0));
        int16_t shade = 0;
        std::memcpy(&shade, f.pattern, 2);
        EXPECT_EQ(10000, shade);
        const uint16_t* c = rgb[order[i]];
        EXPECT_EQ(ChartRGBToPacked(RGBColor { c[0], c[1], c[2] }), (f.colour + 0)) << i;
    }
    // Disposed before the next call, which puts a new handle into the same variable.
    ChartDisposeHandle(list);
    ChartDisposeHandle(palette);

    // Without a palette: the patterns.
    uint8_t patterns[2][8];
    std::memset(patterns[0], 0x11, 8);
    std::memset(patterns[1], 0x22, 8);
    ASSERT_EQ(0, ChartDefaultFillList(nullptr, patterns, 2, &list));
    ChartFillStyle f;
    std::memcpy(&f, *list + 2 + 14, 14);
    EXPECT_EQ(2, (f.kind + 0));
    EXPECT_EQ(0x22, f.pattern[0]);
    ChartDisposeHandle(list);
}

// Goes through which of pen, fill and text an element has, then changes an axis pen and a label
// text in the 2D chart.
TEST(ChartTypesTest, TheElementsOfA2DChartHaveTheirStyles)
{
    ChartDocument doc {};
    ChartResetView(doc);
    Handle r = nullptr, r3 = nullptr;
    ASSERT_EQ(0, ChartNewSampleChart(&doc, 6, TbRect { 0, 0, 50, 50 }, &r));
    ASSERT_EQ(0, ChartNewSampleChart(&doc, 101, TbRect { 0, 0, 50, 50 }, &r3));
    struct Case {
        int16_t kind, index;
        // The flags also mark the index limits: kind 3 has two axes, so index 2 has no pen, and
        // kind 8 starts at 1, so index 0 has nothing.
        bool pen, fill, text;
    } cases[] = {
        { 1, 0, true, true, false },   { 1, 1, false, false, false }, { 2, 0, true, true, true },
        { 3, 0, true, false, false },  { 3, 1, true, false, false },  { 3, 2, false, false, false },
        { 4, 1, false, false, true },  { 5, 0, false, false, true },  { 6, 1, true, false, false },
        { 7, 0, true, false, false },  { 8, 3, true, true, false },   { 8, 0, false, false, false },
        { 0, 0, false, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << "/" << c.index);
        ChartLineStyle pen;
        ChartFillStyle fill;
        ChartTextStyle text;
        EXPECT_EQ(c.pen, ChartGetElementPen(&doc, c.kind, c.index, &pen, r));
        EXPECT_EQ(c.fill, ChartGetElementFill(&doc, c.kind, c.index, &fill, r));
        EXPECT_EQ(c.text, ChartGetElementText(&doc, c.kind, c.index, &text, r));
        // A 3D chart's parts are its type's own: only its series are reached here.
        EXPECT_EQ(c.kind == 8 && c.pen, ChartGetElementPen(&doc, c.kind, c.index, &pen, r3));
    }
    // The second axis's line is the pen its label block begins with.
    ChartLineStyle pen;
    ASSERT_TRUE(ChartGetElementPen(&doc, 3, 1, &pen, r));
    EXPECT_EQ(256, (pen.width + 0));
    pen.width = 2048;
    pen.colour = 0x123456;
    // The colour is set in the request but not in the flags, so it must still read 0 afterwards.
    ASSERT_TRUE(ChartSetElementPen(&doc, 3, 1, pen, kChartStyleWidth, r));
    // Read straight from the record: the second axis's block starts 26 bytes after the first, and
    // the width lies 14 bytes into the pen.
    EXPECT_EQ(2048, ChartRecordGet16(r, kCrAxisLabels2D + 26 + 14));
    ChartGetElementPen(&doc, 3, 1, &pen, r);
    EXPECT_EQ(0, (pen.colour + 0));

    // A toggled face undoes to what it was, and undoing again toggles it back.
    ChartTextStyle text {};
    text.font = 4;
    text.face = 1;
    ASSERT_TRUE(ChartSetElementText(&doc, 4, 0, text, kChartTextFont | kChartTextFace, r));
    ChartTextStyle bold {};
    bold.face = 2;
    // With the toggle flag the face bits are combined with those present, so 1 and 2 give 3, where
    // a plain set would give 2. The font flag is absent, so font 4 stays.
    ASSERT_TRUE(ChartSetElementText(&doc, 4, 0, bold, kChartTextFace | kChartTextToggle, r));
    ChartGetElementText(&doc, 4, 0, &text, r);
    EXPECT_EQ(3, (text.face + 0));
    EXPECT_EQ(4, (text.font + 0));
    ASSERT_TRUE(ChartUndoElementStyle(&doc, r));
    ChartGetElementText(&doc, 4, 0, &text, r);
    EXPECT_EQ(1, (text.face + 0));
    ASSERT_TRUE(ChartUndoElementStyle(&doc, r));
    ChartGetElementText(&doc, 4, 0, &text, r);
    EXPECT_EQ(3, (text.face + 0));
    ChartDisposeChartRecord(&doc, &r);
    ChartDisposeChartRecord(&doc, &r3);
}

// A mark is a square of 7 by 7 around its point, given as horizontal, then vertical. Around 10 and
// 20 it runs from 7 to 14 across and from 17 to 24 down, the far edges lying outside.
TEST(ChartTypesTest, SelectionMarks)
{
    const TbRect m = ChartMarkAround(10, 20);
    EXPECT_EQ(17, m.top);
    EXPECT_EQ(7, m.left);
    EXPECT_EQ(24, m.bottom);
    EXPECT_EQ(14, m.right);
    TbRect marks[8];
    ChartRectangleMarks(TbRect { 0, 0, 10, 20 }, marks);
    // The rectangle is 20 wide and 10 high, so mark 1 is centred at 10 across, half its width, and
    // mark 4 lies on the bottom edge.
    EXPECT_EQ(ChartMarkAround(10, 0).left, marks[1].left);
    EXPECT_EQ(ChartMarkAround(20, 10).top, marks[4].top);
    TbRect ends[2];
    // The longer side decides the direction. This one is 40 wide and 4 high, so the marks sit at 0
    // and 40 across, halfway through the thickness; the tall one below puts them at its top and
    // bottom.
    ChartLineMarks(TbRect { 0, 0, 4, 40 }, ends);
    EXPECT_EQ(ChartMarkAround(0, 2).left, ends[0].left);
    EXPECT_EQ(ChartMarkAround(40, 2).left, ends[1].left);
    ChartLineMarks(TbRect { 0, 0, 40, 4 }, ends);
    EXPECT_EQ(ChartMarkAround(2, 0).top, ends[0].top);
    EXPECT_EQ(ChartMarkAround(2, 40).top, ends[1].top);
}

} // namespace
