// The chart's small routines: strings, numbers in the local decimal separator, the
// key map, handle byte moves and the page size without a print record.
#include "plugins/chart/ChartUtilities.h"

#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartMemory.h"
#include "tests/plugins/chart/FakeChartHost.h"
#include "toolbox/Memory.h"
#include "toolbox/PrintRecord.h"
#include "toolbox/Scrap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds a length-prefixed string: byte 0 holds the length, the characters follow, and text past
// 255 is cut. The buffer is a full 256 bytes whatever the text, so routines that lengthen a string
// in place have room. P(...).data() used as an argument lasts until the end of that statement,
// which is long enough for the call.
std::vector<uint8_t> P(const std::string& s)
{
    std::vector<uint8_t> out(256, 0);
    out[0] = uint8_t(std::min<size_t>(s.size(), 255));
    std::memcpy(out.data() + 1, s.data(), out[0]);
    return out;
}
// Reads just as many characters as the length byte says, so bytes left behind by a longer string
// don't count.
std::string S(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

TEST(ChartUtilitiesTest, Strings)
{
    std::vector<uint8_t> out(256, 0);
    std::vector<uint8_t> big(301, 'q');
    big[0] = 255; // a length byte holds at most 255
    // The limit of 300 lies above what the length byte can hold, so the result is held to the
    // source's own 255; the next copy has a limit of 3, which does cut.
    ChartStrCopy(big.data(), out.data(), 300);
    EXPECT_EQ(255, out[0]);
    ChartStrCopy(P("abcdef").data(), out.data(), 3);
    EXPECT_EQ("abc", S(out.data()));
    ChartStrAppend(out.data(), P("de").data());
    ChartStrAppendChar(out.data(), 'f');
    EXPECT_EQ("abcdef", S(out.data()));
    // Positions count from 1, which leaves 0 free to mean "not found": "cd" starts at the third
    // character of "abcdef".
    EXPECT_EQ(3, ChartStrFind(out.data(), P("cd").data()));
    EXPECT_EQ(0, ChartStrFind(out.data(), P("x").data()));
    ChartStrDelete(2, 2, out.data());
    EXPECT_EQ("adef", S(out.data()));
    // A count running past the end stops at the end: from position 3 of "adef" just "ef" can go.
    ChartStrDelete(3, 99, out.data());
    EXPECT_EQ("ad", S(out.data()));
    // The inserted text begins at position 2 and pushes the old second character back: a, bc, d.
    ChartStrInsert(out.data(), 2, P("bc").data());
    EXPECT_EQ("abcd", S(out.data()));

    std::vector<uint8_t> message = P("Chart ^0 of ^1");
    EXPECT_TRUE(ChartStrReplaceMarker(P("^0").data(), P("Sales").data(), message.data()));
    EXPECT_EQ("Chart Sales of ^1", S(message.data()));
    EXPECT_FALSE(ChartStrReplaceMarker(P("^2").data(), P("x").data(), message.data()));
    // "Chart " takes 6 characters, so the S is the seventh. Starting at 8 passes it by, and the
    // small s of "Sales" at 11 doesn't match. A miss is 0xFFFF here, not the 0 of ChartStrFind.
    EXPECT_EQ(7, ChartStrFindChar('S', 1, 20, message.data()));
    EXPECT_EQ(0xFFFF, ChartStrFindChar('S', 8, 20, message.data()));

    Handle cell = nullptr;
    EXPECT_EQ(0, ChartStrToHandle(P("kept").data(), &cell));
    ASSERT_NE(nullptr, cell);
    std::vector<uint8_t> back(256, 0);
    ChartStrFromHandle(cell, back.data());
    EXPECT_EQ("kept", S(back.data()));
    // The cell still holds the handle made above; storing an empty string ends it, so the test has
    // nothing left to dispose of.
    EXPECT_EQ(0, ChartStrToHandle(P("").data(), &cell));
    EXPECT_EQ(nullptr, cell) << "an empty string disposes of the handle";
    EXPECT_EQ('A', ChartFoldCase('a'));
}

TEST(ChartUtilitiesTest, NumbersFollowTheDecimalSeparator)
{
    // Zeros go only after a separator, and the separator goes too when no digit is left behind it;
    // the zeros of "1200" are part of the number.
    const struct {
        const char* in;
        const char* out;
    } trims[] = { { "12.500", "12.5" }, { "12.000", "12" }, { "1200", "1200" }, { "0.0", "0" }, { "100.10", "100.1" } };
    for (const auto& t : trims) {
        std::vector<uint8_t> s = P(t.in);
        ChartTrimZeros(s.data());
        EXPECT_EQ(t.out, S(s.data())) << t.in;
    }
    // Fixed numbers have 16 fraction bits: 5 << 15 is 163840, or 2.5 * 65536. One unit less falls
    // below the half and gives 2.
    EXPECT_EQ(3, ChartFixedToInt(5 << 15));  // 2.5
    EXPECT_EQ(2, ChartFixedToInt((5 << 15) - 1));
    EXPECT_EQ(-1, ChartFixedToInt(-(3 << 15))) << "-1.5: halves go up";
    // The nearest multiple of the step: 12 is 2 from 10 and 3 from 15, 13 the reverse. Ties differ
    // from ChartFixedToInt, so the two can't stand in for each other.
    EXPECT_EQ(10, ChartToStep(12, 5));
    EXPECT_EQ(15, ChartToStep(13, 5));
    EXPECT_EQ(10, ChartToStep(15, 10)) << "halves go towards zero";
    EXPECT_EQ(-10, ChartToStep(-15, 10));
    EXPECT_EQ(-20, ChartToStep(-16, 10));

    std::vector<uint8_t> out(256, 0);
    ChartIntToText(-42, out.data());
    EXPECT_EQ("-42", S(out.data()));
    ChartRealToText(3.14159, 2, out.data());
    EXPECT_EQ("3.14", S(out.data()));
    // 0x00018000 is 1.5; the digit count pads with zeros as well as cutting.
    ChartFixedToText(0x00018000, 3, out.data());
    EXPECT_EQ("1.500", S(out.data()));
    double v = 0;
    EXPECT_TRUE(ChartTextToReal(P("2.25").data(), &v));
    EXPECT_EQ(2.25, v);
    // The whole text has to be a number; a good beginning such as "2.2" isn't enough.
    EXPECT_FALSE(ChartTextToReal(P("2.2x").data(), &v));
    EXPECT_FALSE(ChartTextToReal(P("").data(), &v));

    // With a comma as the separator, both ways.
    charttest::FakeChartHost host;
    // Initialising asks the host questions through selectors; this script answers the one for the
    // version, and the assertion below needs a result of 0.
    host.script = [](int16_t selector, ChartParamBlock& b) {
        if (selector == -56)
            charttest::AnswerVersion(b, 0xF0010801u);
    };
    int32_t cell = 0;
    ASSERT_EQ(0, ChartPluginMain(kChartInitialise, nullptr, &cell, nullptr));
    // Set after initialising and before the conversions that read it. Those above ran with a point
    // as the separator.
    TheChartGlobals()->decimalChar = ',';
    ChartRealToText(12.5, 3, out.data());
    EXPECT_EQ("12,500", S(out.data()));
    ChartTrimZeros(out.data());
    EXPECT_EQ("12,5", S(out.data()));
    EXPECT_TRUE(ChartTextToReal(P("7,75").data(), &v));
    EXPECT_EQ(7.75, v);
    // Release gets the same cell that initialising was given, which pairs the two calls.
    ChartPluginMain(kChartRelease, nullptr, &cell, nullptr);
}

TEST(ChartUtilitiesTest, TheKeyMapsModifiers)
{
    // A key's code is byte * 8 + bit, so the four rows stand for the codes 56, 58, 59 and 55.
    const struct {
        int byte, bit;
        bool (*test)(const uint8_t*);
    } keys[] = { { 7, 0, ChartShiftDown }, { 7, 2, ChartOptionDown }, { 7, 3, ChartControlDown }, { 6, 7, ChartCommandDown } };
    uint8_t all[16] = {};
    for (const auto& k : keys) {
        uint8_t map[16] = {};
        map[k.byte] = uint8_t(1 << k.bit);
        all[k.byte] |= uint8_t(1 << k.bit);
        // With a single bit set, each test may answer true for its own key and no other, which
        // catches a wrong byte as well as a wrong bit.
        for (const auto& other : keys)
            EXPECT_EQ(&other == &k, other.test(map));
        EXPECT_FALSE(ChartAllModifiersDown(map));
    }
    EXPECT_TRUE(ChartAllModifiersDown(all));
    uint8_t map[16] = {};
    // Key 36 is bit 4 of byte 4. Key 37 is its neighbour in the same byte, and 500 lies past the
    // 128 keys that 16 bytes can hold.
    map[36 / 8] = 1 << (36 % 8);
    EXPECT_TRUE(ChartKeyDown(map, 36));
    EXPECT_FALSE(ChartKeyDown(map, 37));
    EXPECT_FALSE(ChartKeyDown(map, 500));
}

TEST(ChartUtilitiesTest, BytesOfHandles)
{
    Handle h = ChartNewHandle(4);
    std::memcpy(*h, "abcd", 4);
    // Opens a gap of 3 zero bytes at offset 2, counted from 0, and grows the handle from 4 to 7
    // bytes.
    EXPECT_EQ(0, ChartInsertBytes(h, 2, 3));
    EXPECT_EQ(0, std::memcmp(*h, "ab\0\0\0cd", 7));
    // Takes out "b" and the three zeros, leaving 7 - 4 = 3 bytes.
    EXPECT_EQ(0, ChartDeleteBytes(h, 1, 4));
    EXPECT_EQ(3, TbHandleGetSize(h));
    EXPECT_EQ(0, std::memcmp(*h, "acd", 3));
    // The handle is 3 bytes long here. The refused call leaves it as it was, as the append after
    // it shows.
    EXPECT_EQ(-50, ChartInsertBytes(h, 9, 1)) << "an offset past the end";
    EXPECT_EQ(0, ChartAppendSix(h, reinterpret_cast<const uint8_t*>("123456")));
    EXPECT_EQ(0, std::memcmp(*h, "acd123456", 9));
    // Growing from 9 to 12 bytes fills the new ones with zeros.
    EXPECT_EQ(0, ChartResize(h, 12));
    EXPECT_EQ(0, std::memcmp(*h, "acd123456\0\0\0", 12));
    EXPECT_TRUE(ChartIsHandleLocked(h));
    ChartDisposeHandle(h);
    EXPECT_EQ(-109, ChartResize(reinterpret_cast<Handle>(0x11), 4));

    Handle words = ChartNewWordList(5);
    ASSERT_NE(nullptr, words);
    // A 4-byte count, then 5 words of 2 bytes: 4 + 10 = 14.
    EXPECT_EQ(14, TbHandleGetSize(words));
    int32_t count = 0;
    std::memcpy(&count, *words, 4);
    EXPECT_EQ(5, count);
    ChartDisposeHandle(words);
    EXPECT_TRUE(ChartBytesEqual("ab", "ab", 2));
    EXPECT_FALSE(ChartBytesEqual("ab", "ac", 2));
}

TEST(ChartUtilitiesTest, TheClipboardKeepsWhatIsPutUnderItsType)
{
    // The clipboard belongs to no object of this test, so it is emptied both before and after to
    // keep tests independent.
    TbScrapClear();
    const ResType text = MakeOSType('T', 'E', 'X', 'T');
    Handle none = ChartScrapGet(text);
    ASSERT_NE(nullptr, none) << "an empty result, not a failure";
    EXPECT_EQ(0, TbHandleGetSize(none));
    ChartDisposeHandle(none);
    Handle data = ChartNewHandle(5);
    std::memcpy(*data, "chart", 5);
    EXPECT_EQ(0, ChartScrapPut(text, data));
    Handle back = ChartScrapGet(text);
    ASSERT_EQ(5, TbHandleGetSize(back));
    EXPECT_EQ(0, std::memcmp(*back, "chart", 5));
    EXPECT_NE(0, ChartScrapPut(text, reinterpret_cast<Handle>(0x21))) << "garbage is refused";
    // Getting gives a handle apart from the one that was put, so each is disposed of.
    ChartDisposeHandle(back);
    ChartDisposeHandle(data);
    TbScrapClear();
}

TEST(ChartUtilitiesTest, PageSizes)
{
    // The default page is 576 by 756 points, 8 by 10.5 inches; the paper reaches 18 points further
    // on each side, giving 612 by 792, or 8.5 by 11 inches.
    const ChartPageSize none = ChartGetPageSize(nullptr);
    EXPECT_EQ((std::vector<int16_t> { 0, 0, 756, 576 }),
              (std::vector<int16_t> { none.page.top, none.page.left, none.page.bottom, none.page.right }));
    EXPECT_EQ((std::vector<int16_t> { -18, -18, 774, 594 }),
              (std::vector<int16_t> { none.paper.top, none.paper.left, none.paper.bottom, none.paper.right }));
    // Width and height are those of the page, not the paper, as 16.16 fixed numbers.
    EXPECT_EQ(576 << 16, none.width);
    EXPECT_EQ(756 << 16, none.height);
    // Garbage instead of a record is no record.
    EXPECT_EQ(none.page.bottom, ChartGetPageSize(reinterpret_cast<Handle>(0x33)).page.bottom);

    // A 300 dpi record: its rectangles scaled to points.
    Handle record = ChartNewHandle(kPrintRecordSize);
    uint8_t* p = reinterpret_cast<uint8_t*>(*record);
    // The two resolutions differ so that swapped axes would show. Vertically 3000 * 72 / 300 = 720
    // and -75 becomes -18; horizontally 1200 * 72 / 150 = 576 and -75 becomes -36.
    PrintRecordSet16(p, kPrintVerticalResolution, 300);
    PrintRecordSet16(p, kPrintHorizontalResolution, 150);
    const int16_t page[4] = { 0, 0, 3000, 1200 }, paper[4] = { -75, -75, 3300, 1275 };
    for (int i = 0; i < 4; ++i) {
        // A rectangle in the record is four 16-bit values in a row: top, left, bottom, right.
        PrintRecordSet16(p, kPrintPageRect + 2 * i, page[i]);
        PrintRecordSet16(p, kPrintPaperRect + 2 * i, paper[i]);
    }
    const ChartPageSize s = ChartGetPageSize(record);
    EXPECT_EQ(720, s.page.bottom);
    EXPECT_EQ(576, s.page.right);
    EXPECT_EQ(-18, s.paper.top);
    EXPECT_EQ(-36, s.paper.left);
    EXPECT_EQ(576 << 16, s.width);
    EXPECT_EQ(720 << 16, s.height);
    ChartDisposeHandle(record);
}

} // namespace
