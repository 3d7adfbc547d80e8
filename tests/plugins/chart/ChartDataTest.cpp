// Value columns and series lists: entries by kind, copies that own their texts,
// distinct values with their map, sums per group that widen on overflow, and the
// chart's own day numbers (no century rule).
#include "plugins/chart/ChartData.h"

#include "plugins/chart/ChartMemory.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Holds at most 255 characters, since the length goes into a single byte.
ChartTypedValue Str(const std::string& s)
{
    ChartTypedValue v;
    v.kind = kChartValueString;
    v.value[0] = uint8_t(s.size());
    std::memcpy(v.value + 1, s.data(), s.size());
    return v;
}
// The number's bytes are stored in the machine's own order at the start of the value.
ChartTypedValue Int(int16_t i)
{
    ChartTypedValue v;
    v.kind = kChartValueInteger;
    std::memcpy(v.value, &i, 2);
    return v;
}
ChartTypedValue Long(int32_t i)
{
    ChartTypedValue v;
    v.kind = kChartValueLong;
    std::memcpy(v.value, &i, 4);
    return v;
}
// Six bytes: a 16-bit length, then the handle value at offset 2. The handle is new. Storing the
// value in a column passes it on; otherwise the caller has to release it.
ChartTypedValue Text(const std::string& s)
{
    Handle h = TbHandleNew(int32_t(s.size()));
    std::memcpy(*h, s.data(), s.size());
    ChartTypedValue v;
    v.kind = kChartValueText;
    const int16_t n = int16_t(s.size());
    std::memcpy(v.value, &n, 2);
    const int32_t hv = ChartHandleValue(h);
    std::memcpy(v.value + 2, &hv, 4);
    return v;
}
std::string StrOf(const ChartTypedValue& v) { return std::string(reinterpret_cast<const char*>(v.value + 1), v.value[0]); }
// Reads the text through the handle in the entry, and gives an empty string when the entry holds
// none.
std::string TextOf(Handle column, int32_t i)
{
    ChartTypedValue v;
    EXPECT_TRUE(ChartGetColumnValue(nullptr, i, &v, column));
    Handle h = ChartHandleOf(ChartValueHandle(v));
    if (h == nullptr)
        return "";
    return std::string(reinterpret_cast<const char*>(*h), size_t(TbHandleGetSize(h)));
}

// maxLength matters for strings only. The caller owns the column, and any text handles in the
// values pass to it.
Handle Column(int16_t kind, int16_t maxLength, const std::vector<ChartTypedValue>& values)
{
    Handle c = nullptr;
    EXPECT_EQ(0, ChartNewValueCell(nullptr, kind, maxLength, int32_t(values.size()), &c));
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_TRUE(ChartCopyTypedValue(nullptr, int32_t(i + 1), values[i], c));
    return c;
}

TEST(ChartDataTest, ColumnsHoldEntriesByKindAndCutStringsToTheirLength)
{
    // A string entry has a length byte on top of its maximum, so 10 gives 11. Text takes a length
    // and a handle value (2 + 4), a date three 16-bit numbers. A blob has no entry bytes, so its
    // column is just a header that still counts 3 entries.
    struct Case {
        int16_t kind;
        int16_t maxLength;
        int16_t size;
    } cases[] = {
        { kChartValueString, 10, 11 }, { kChartValueReal, 0, 8 },    { kChartValueText, 0, 6 },
        { kChartValueDate, 0, 6 },     { kChartValuePicture, 0, 4 }, { kChartValueLong, 0, 4 },
        { kChartValueTime, 0, 4 },     { kChartValueBoolean, 0, 1 }, { kChartValueInteger, 0, 2 },
        { kChartValueBlob, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Handle h = nullptr;
        ASSERT_EQ(0, ChartNewValueCell(nullptr, c.kind, c.maxLength, 3, &h));
        EXPECT_EQ(c.kind, ChartColumnKindOf(h));
        EXPECT_EQ(c.size, ChartColumnEntrySize(h));
        EXPECT_EQ(3, ChartColumnCount(h));
        EXPECT_EQ(kChartColumnHeader + 3 * c.size, TbHandleGetSize(h));
        ChartDisposeDataColumn(&h);
        // Disposing also clears the caller's variable, so it can't be used or disposed a second
        // time.
        EXPECT_EQ(nullptr, h);
    }

    // With a maximum of 4 the eight characters are cut to "abcd" and the copy still succeeds.
    Handle s = Column(kChartValueString, 4, { Str("abcdefgh"), Str("xy") });
    ChartTypedValue v;
    ASSERT_TRUE(ChartGetColumnValue(nullptr, 1, &v, s));
    EXPECT_EQ("abcd", StrOf(v));
    ASSERT_TRUE(ChartGetColumnValue(nullptr, 2, &v, s));
    EXPECT_EQ("xy", StrOf(v));
    // Entries run from 1 to the count. Reading or writing at 0 or at 3 of 2 answers false.
    EXPECT_FALSE(ChartGetColumnValue(nullptr, 0, &v, s));
    EXPECT_FALSE(ChartGetColumnValue(nullptr, 3, &v, s));
    EXPECT_FALSE(ChartCopyTypedValue(nullptr, 3, Str("z"), s));
    // Growing keeps the entries and zero-fills the new ones.
    ASSERT_EQ(0, ChartResizeColumn(s, 4));
    ASSERT_TRUE(ChartGetColumnValue(nullptr, 2, &v, s));
    EXPECT_EQ("xy", StrOf(v));
    ASSERT_TRUE(ChartGetColumnValue(nullptr, 4, &v, s));
    // A zeroed string entry has length byte 0 and so reads as an empty string.
    EXPECT_EQ("", StrOf(v));
    ChartDisposeDataColumn(&s);
}

TEST(ChartDataTest, ADamagedColumnIsReadAsNone)
{
    // The handle has 8 bytes of entries. Four 2-byte reals would fit it, but a real needs 8 bytes
    // each; 1000 integers would need 2000 bytes; and a 300-byte string entry is longer than a
    // typed value can take.
    struct Case {
        const char* name;
        int16_t kind, size;
        int32_t count;
    } cases[] = {
        { "real entries too small", kChartValueReal, 2, 4 },
        { "count beyond the handle", kChartValueInteger, 2, 1000 },
        { "negative count", kChartValueLong, 4, -1 },
        { "string entries too long", kChartValueString, 300, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Handle h = ChartNewHandle(kChartColumnHeader + 8);
        // The header is written by hand: the kind at offset 0, the entry size at 2, the count at
        // 4.
        std::memcpy(*h, &c.kind, 2);
        std::memcpy(*h + 2, &c.size, 2);
        std::memcpy(*h + 4, &c.count, 4);
        // Every reader checks the header against the handle's real size first, so a bad header
        // looks like an empty column of no kind.
        EXPECT_EQ(0, ChartColumnCount(h));
        EXPECT_EQ(kChartValueNone, ChartColumnKindOf(h));
        ChartTypedValue v;
        EXPECT_FALSE(ChartGetColumnValue(nullptr, 1, &v, h));
        EXPECT_FALSE(ChartCopyTypedValue(nullptr, 1, Int(1), h));
        EXPECT_EQ(0, ChartColumnNumber(nullptr, false, 1, h));
        Handle copy = nullptr;
        // Copying reports an error instead of giving back an empty column.
        EXPECT_NE(0, ChartDuplicateColumn(h, &copy));
        EXPECT_EQ(nullptr, ChartDistinctValues(nullptr, h));
        ChartDisposeDataColumn(&h);
    }
}

TEST(ChartDataTest, TextColumnsOwnTheirHandlesAndCopiesAreIndependent)
{
    const uint32_t live = TbHandleCountLive();
    Handle c = Column(kChartValueText, 0, { Text("north"), Text("south") });
    Handle copy = nullptr;
    ASSERT_EQ(0, ChartDuplicateColumn(c, &copy));
    // Overwriting an entry releases the handle it held.
    ASSERT_TRUE(ChartCopyTypedValue(nullptr, 1, Text("east"), c));
    ChartDisposeDataColumn(&c);
    // The copy has its own text handles. It still reads "north" after the original's entry was
    // overwritten and the original disposed.
    EXPECT_EQ("north", TextOf(copy, 1));
    EXPECT_EQ("south", TextOf(copy, 2));
    // Cutting the column to one entry has to release the handle of "south", or the live count
    // below is off by one.
    ASSERT_EQ(0, ChartResizeColumn(copy, 1));
    ChartDisposeDataColumn(&copy);
    EXPECT_EQ(live, TbHandleCountLive());
}

TEST(ChartDataTest, ColumnNumbersGiveDaysAndLogarithms)
{
    Handle i = Column(kChartValueInteger, 0, { Int(100), Int(-5), Int(0) });
    EXPECT_DOUBLE_EQ(100, ChartColumnNumber(nullptr, false, 1, i));
    // The logarithm is to base 10, so 100 gives 2.
    EXPECT_DOUBLE_EQ(2, ChartColumnNumber(nullptr, true, 1, i));
    // Zero and negative numbers have no logarithm and give 0, which keeps infinities and NaNs out
    // of the chart.
    EXPECT_DOUBLE_EQ(0, ChartColumnNumber(nullptr, true, 2, i));
    EXPECT_DOUBLE_EQ(0, ChartColumnNumber(nullptr, true, 3, i));
    ChartDisposeDataColumn(&i);
    ChartTypedValue d;
    d.kind = kChartValueDate;
    // The order is day, month, year, so this is 2 January of year 1.
    const int16_t date[3] = { 2, 1, 0 + 1 };
    std::memcpy(d.value, date, 6);
    Handle dc = Column(kChartValueDate, 0, { d });
    EXPECT_DOUBLE_EQ(ChartDaysFromDate(2, 1, 1), ChartColumnNumber(nullptr, false, 1, dc));
    ChartDisposeDataColumn(&dc);
}

TEST(ChartDataTest, SeriesListsOwnFormulasAndColumns)
{
    const uint32_t live = TbHandleCountLive();
    Handle list = nullptr;
    ASSERT_EQ(0, ChartNewValueArray(0, &list));
    for (int16_t s = 1; s <= 3; ++s) {
        Handle formula = ChartNewHandle(4);
        Handle column = Column(kChartValueInteger, 0, { Int(s) });
        // The list takes over both the formula and the column; neither is disposed here.
        ASSERT_EQ(0, ChartAppendSeries(list, { int16_t(s - 1), ChartHandleValue(formula), ChartHandleValue(column) }));
    }
    ASSERT_EQ(3, ChartSeriesCount(list));
    // Releases the entry's formula and column and moves the later entries down, so old series 3,
    // with source 2 and value 3, becomes number 2.
    ChartDeleteSeries(list, 2);
    ASSERT_EQ(2, ChartSeriesCount(list));
    ChartSeriesEntry e;
    ASSERT_TRUE(ChartGetSeries(list, 2, &e));
    EXPECT_EQ(2, e.source);
    EXPECT_DOUBLE_EQ(3, ChartColumnNumber(nullptr, false, 1, ChartHandleOf(e.column)));

    Handle copy = nullptr;
    ASSERT_EQ(0, ChartDuplicateValueArray(list, &copy));
    ChartSeriesEntry c;
    ASSERT_TRUE(ChartGetSeries(copy, 2, &c));
    // Different handles show a deep copy. Shared ones would be released twice when both lists are
    // disposed.
    EXPECT_NE(e.formula, c.formula);
    EXPECT_NE(e.column, c.column);
    ChartDisposeValueArray(&list);
    EXPECT_DOUBLE_EQ(3, ChartColumnNumber(nullptr, false, 1, ChartHandleOf(c.column)));
    // Shrinking the list releases the formula and column of the entry it drops.
    ASSERT_EQ(0, ChartResizeValueArray(copy, 1));
    ChartDisposeValueArray(&copy);
    EXPECT_EQ(live, TbHandleCountLive());
}

TEST(ChartDataTest, StyleListsGrowWithDefaultsOrFromThePalette)
{
    // A style list is a 16-bit count followed by entries, here of 14 bytes. This one starts
    // without entries.
    Handle fills = ChartNewHandle(2);
    ASSERT_EQ(0, ChartSetStyleListCount(fills, 2, 14, false));
    EXPECT_EQ(2 + 2 * 14, TbHandleGetSize(fills));
    EXPECT_EQ(1, reinterpret_cast<uint8_t*>(*fills)[2]);

    Handle palette = ChartNewHandle(2 + 2 * 14);
    uint8_t* p = reinterpret_cast<uint8_t*>(*palette);
    p[0] = 2; // count 2 in the machine's order
    p[1] = 0;
    // On a big-endian machine the low byte of the count comes second, so the two bytes change
    // places.
    if (int16_t probe = 1; reinterpret_cast<uint8_t*>(&probe)[0] == 0)
        std::swap(p[0], p[1]);
    // Entries start at offsets 2 and 16. The third byte of each, 0x11 or 0x22, marks which palette
    // entry was copied.
    p[2] = 2;
    p[2 + 2] = 0x11;
    p[16] = 2;
    p[16 + 2] = 0x22;
    // Entries 3 to 5 are new. Counting from zero they are 2, 3 and 4, and modulo the palette's two
    // entries that picks 0, 1, 0.
    ASSERT_EQ(0, ChartSetStyleListCount(fills, 5, 14, true, palette));
    // Fetched after the call, because growing a handle can move its block.
    const uint8_t* f = reinterpret_cast<uint8_t*>(*fills);
    // The palette continues where the existing entries end.
    EXPECT_EQ(0x11, f[2 + 2 * 14 + 2]);
    EXPECT_EQ(0x22, f[2 + 3 * 14 + 2]);
    EXPECT_EQ(0x11, f[2 + 4 * 14 + 2]);
    ChartDisposeHandle(palette);
    ChartDisposeHandle(fills);
}

TEST(ChartDataTest, EqualityFollowsTheKind)
{
    ChartTypedValue a = Str("Abc"), b = Str("Abc"), c = Str("Abd");
    EXPECT_TRUE(ChartValuesEqual(kChartValueString, a.value, b.value));
    EXPECT_FALSE(ChartValuesEqual(kChartValueString, a.value, c.value));
    // t1 and t2 have different handles with the same characters, so the texts are compared and not
    // the handle values.
    ChartTypedValue t1 = Text("same"), t2 = Text("same"), t3 = Text("other");
    EXPECT_TRUE(ChartValuesEqual(kChartValueText, t1.value, t2.value));
    EXPECT_FALSE(ChartValuesEqual(kChartValueText, t1.value, t3.value));
    uint8_t none[6] = {};
    // Two missing texts are equal to each other, but a missing text differs from one that is
    // there.
    EXPECT_TRUE(ChartValuesEqual(kChartValueText, none, none));
    EXPECT_FALSE(ChartValuesEqual(kChartValueText, none, t1.value));
    // Pictures are not compared at all: even two identical empty values count as different.
    EXPECT_FALSE(ChartValuesEqual(kChartValuePicture, none, none));
    // These values never went into a column, so nobody else releases their handles.
    for (ChartTypedValue* v : { &t1, &t2, &t3 }) {
        Handle h = ChartHandleOf(ChartValueHandle(*v));
        ChartDisposeHandle(h);
    }
}

TEST(ChartDataTest, DistinctValuesGiveTheGroupMap)
{
    Handle c = Column(kChartValueString, 8, { Str("b"), Str("a"), Str("b") });
    Handle map = ChartDistinctValues(nullptr, c);
    ASSERT_NE(nullptr, map);
    const int32_t* m = reinterpret_cast<const int32_t*>(*map);
    // The map starts with the number of original entries. After it comes, for each of them, the
    // one-based number of the entry that now stands for it.
    EXPECT_EQ(3, m[0]);
    EXPECT_EQ((std::vector<int32_t> { 1, 2, 1 }), std::vector<int32_t>(m + 1, m + 4));
    // The column is cut in place to its distinct values, in order of first appearance and not
    // sorted: b stays before a.
    ASSERT_EQ(2, ChartColumnCount(c));
    ChartTypedValue v;
    ChartGetColumnValue(nullptr, 1, &v, c);
    EXPECT_EQ("b", StrOf(v));
    ChartGetColumnValue(nullptr, 2, &v, c);
    EXPECT_EQ("a", StrOf(v));
    ChartDisposeHandle(map);
    // Already distinct: no map, column untouched.
    EXPECT_EQ(nullptr, ChartDistinctValues(nullptr, c));
    EXPECT_EQ(2, ChartColumnCount(c));
    ChartDisposeDataColumn(&c);

    // Reals: -0 is 0, a NaN equals nothing.
    std::vector<ChartTypedValue> reals;
    // Zero and -0.0 share group 1, the two NaNs get groups 2 and 3, and both 1.5 get group 4,
    // which gives 1, 1, 2, 3, 4, 4.
    for (double d : { 0.0, -0.0, std::nan(""), std::nan(""), 1.5, 1.5 }) {
        ChartTypedValue r;
        r.kind = kChartValueReal;
        std::memcpy(r.value, &d, 8);
        reals.push_back(r);
    }
    Handle rc = Column(kChartValueReal, 0, reals);
    map = ChartDistinctValues(nullptr, rc);
    ASSERT_NE(nullptr, map);
    m = reinterpret_cast<const int32_t*>(*map);
    EXPECT_EQ((std::vector<int32_t> { 1, 1, 2, 3, 4, 4 }), std::vector<int32_t>(m + 1, m + 7));
    ASSERT_EQ(4, ChartColumnCount(rc));
    EXPECT_DOUBLE_EQ(1.5, ChartColumnNumber(nullptr, false, 4, rc));
    ChartDisposeHandle(map);
    ChartDisposeDataColumn(&rc);

    // Texts: duplicates' handles are released, the kept ones survive the cut.
    const uint32_t live = TbHandleCountLive();
    Handle t = Column(kChartValueText, 0, { Text("x"), Text("y"), Text("x"), Text("y"), Text("z") });
    map = ChartDistinctValues(nullptr, t);
    ASSERT_NE(nullptr, map);
    ASSERT_EQ(3, ChartColumnCount(t));
    EXPECT_EQ("x", TextOf(t, 1));
    EXPECT_EQ("y", TextOf(t, 2));
    // z moves from entry 5 to entry 3 together with its handle, while the handles of the second x
    // and y are released.
    EXPECT_EQ("z", TextOf(t, 3));
    ChartDisposeHandle(map);
    ChartDisposeDataColumn(&t);
    EXPECT_EQ(live, TbHandleCountLive());
}

TEST(ChartDataTest, SumsPerGroupWidenOnOverflow)
{
    // Values with the same group number are added, so 1, 2, 3 in groups 1, 2, 1 give 4 and 2. One
    // sum out of range widens the whole column: -60000 turns the 5 of the other group into a long
    // as well. 2147483000 + 2000 is beyond a long and gives reals.
    struct Case {
        const char* name;
        int16_t kind;
        std::vector<double> values;
        std::vector<int32_t> groups;
        int16_t resultKind;
        std::vector<double> sums;
    } cases[] = {
        { "integers fit", kChartValueInteger, { 1, 2, 3 }, { 1, 2, 1 }, kChartValueInteger, { 4, 2 } },
        { "integers overflow", kChartValueInteger, { 30000, 30000, 10 }, { 1, 1, 1 }, kChartValueLong, { 60010 } },
        { "integers underflow", kChartValueInteger, { -30000, -30000, 5 }, { 1, 1, 2 }, kChartValueLong, { -60000, 5 } },
        { "longs overflow", kChartValueLong, { 2147483000, 2000, 1 }, { 1, 1, 2 }, kChartValueReal,
          { 2147485000.0, 1 } },
        { "reals add", kChartValueReal, { 0.5, 0.25, 1 }, { 2, 2, 1 }, kChartValueReal, { 1, 0.75 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Handle column = nullptr;
        ASSERT_EQ(0, ChartNewValueCell(nullptr, c.kind, 0, int32_t(c.values.size()), &column));
        for (size_t i = 0; i < c.values.size(); ++i) {
            ChartTypedValue v;
            v.kind = c.kind;
            if (c.kind == kChartValueInteger)
                v = Int(int16_t(c.values[i]));
            else if (c.kind == kChartValueLong)
                v = Long(int32_t(c.values[i]));
            else
                std::memcpy(v.value, &c.values[i], 8);
            ChartCopyTypedValue(nullptr, int32_t(i + 1), v, column);
        }
        Handle list = nullptr;
        ASSERT_EQ(0, ChartNewValueArray(1, &list));
        ChartSetSeries(list, 1, { 1, 0, ChartHandleValue(column) });
        // The same layout ChartDistinctValues returns: the count, then a one-based group for each
        // entry.
        Handle map = ChartNewHandle(4 + 4 * int32_t(c.groups.size()));
        int32_t* m = reinterpret_cast<int32_t*>(*map);
        m[0] = int32_t(c.groups.size());
        std::copy(c.groups.begin(), c.groups.end(), m + 1);
        ASSERT_EQ(0, ChartSumByGroup(nullptr, int32_t(c.sums.size()), map, list));
        ChartSeriesEntry e;
        // The entry is read after the sum, since its column is replaced by one with an entry per
        // group, possibly of a wider kind.
        ChartGetSeries(list, 1, &e);
        Handle sums = ChartHandleOf(e.column);
        EXPECT_EQ(c.resultKind, ChartColumnKindOf(sums));
        ASSERT_EQ(int32_t(c.sums.size()), ChartColumnCount(sums));
        for (size_t g = 0; g < c.sums.size(); ++g)
            EXPECT_DOUBLE_EQ(c.sums[g], ChartColumnNumber(nullptr, false, int32_t(g + 1), sums));
        ChartDisposeHandle(map);
        ChartDisposeValueArray(&list);
    }
}

TEST(ChartDataTest, DayNumbersHaveNoCenturyRule)
{
    // Day numbers start at 1 with 1 January of year 0. That leaves 0 free to mean no date.
    EXPECT_EQ(1, ChartDaysFromDate(1, 1, 0));
    EXPECT_EQ(ChartDaysFromDate(29, 2, 2000) + 1, ChartDaysFromDate(1, 3, 2000));
    // 1900 has a 29 February here, unlike in the Gregorian calendar, because every fourth year is
    // a leap year.
    EXPECT_EQ(ChartDaysFromDate(29, 2, 1900) + 1, ChartDaysFromDate(1, 3, 1900));
    EXPECT_EQ(ChartDaysFromDate(28, 2, 1901) + 1, ChartDaysFromDate(1, 3, 1901));
    // 31 February of a common year is 3 March.
    EXPECT_EQ(ChartDaysFromDate(3, 3, 1901), ChartDaysFromDate(31, 2, 1901));
    // A day or month of 0 or a negative year falls back to the first day instead of reporting an
    // error.
    for (auto [d, m, y] : { std::tuple { 0, 1, 2000 }, std::tuple { 1, 0, 2000 }, std::tuple { 1, 1, -3 } })
        EXPECT_EQ(1, ChartDaysFromDate(d, m, y));
    // A four-year cycle holds 1461 days.
    EXPECT_EQ(1461, ChartDaysFromDate(1, 1, 2004) - ChartDaysFromDate(1, 1, 2000));
    // 366 + 3 * 365, with 1900 as the leap year. The Gregorian calendar would give 1460.
    EXPECT_EQ(1461, ChartDaysFromDate(1, 1, 1904) - ChartDaysFromDate(1, 1, 1900));

    for (auto [d, m, y] : { std::tuple { 1, 1, 1 }, std::tuple { 29, 2, 1900 }, std::tuple { 31, 12, 1999 },
                            std::tuple { 1, 3, 2000 }, std::tuple { 31, 12, 4 }, std::tuple { 15, 6, 2024 } }) {
        // Goes to the day number and back. The dates include both ends of a year and 29 February
        // 1900, where a leap year slip of one day would show.
        const ChartDate back = ChartDateFromDays(ChartDaysFromDate(d, m, y));
        EXPECT_EQ(d, back.day);
        EXPECT_EQ(m, back.month);
        EXPECT_EQ(y, back.year);
    }
}

TEST(ChartDataTest, IntervalsMoveByUnit)
{
    const int32_t jan31 = ChartDaysFromDate(31, 1, 2003);
    EXPECT_EQ(jan31 + 3, ChartAddInterval(jan31, kChartIntervalDays, 3));
    EXPECT_EQ(jan31 + 14, ChartAddInterval(jan31, kChartIntervalWeeks, 2));
    // Months carry into the year and keep the day of the month.
    EXPECT_EQ(ChartDaysFromDate(31, 2, 2004), ChartAddInterval(jan31, kChartIntervalMonths, 13));
    // Two months before January 2003 is November 2002. The day stays 31 although November has 30,
    // so the result runs over into December rather than being cut to the month's end.
    EXPECT_EQ(ChartDaysFromDate(31, 11, 2002), ChartSubtractInterval(jan31, kChartIntervalMonths, 2));
    // Unit 1 counts years, so 2003 becomes 2013.
    EXPECT_EQ(ChartDaysFromDate(31, 1, 2013), ChartAddInterval(jan31, 1, 10));
    // 5 - 10 would be negative, so the result stops at day 1.
    EXPECT_EQ(1, ChartSubtractInterval(5, kChartIntervalDays, 10));
}

TEST(ChartDataTest, DateTextsFollowTheDateOrder)
{
    // The orders are 0 month/day/year, 1 day/month/year, 2 year/month/day, 3 month/year/day, 4
    // day/year/month and 5 year/day/month. A two-digit year belongs to the 1900s, while "004" has
    // three digits and means year 4. Anything but three numbers parted by slashes gives 0, which
    // is no valid day.
    struct Case {
        const char* text;
        int16_t order;
        int32_t days;
    } cases[] = {
        { "12/3/04", 1, ChartDaysFromDate(12, 3, 1904) },
        { "12/3/2004", 1, ChartDaysFromDate(12, 3, 2004) },
        { "3/12/2004", 0, ChartDaysFromDate(12, 3, 2004) },
        { "2004/3/12", 2, ChartDaysFromDate(12, 3, 2004) },
        { "3/2004/12", 3, ChartDaysFromDate(12, 3, 2004) },
        { "12/2004/3", 4, ChartDaysFromDate(12, 3, 2004) },
        { "2004/12/3", 5, ChartDaysFromDate(12, 3, 2004) },
        { "12/3/004", 1, ChartDaysFromDate(12, 3, 4) },
        { "12/3", 1, 0 },
        { "12//2004", 1, 0 },
        { "12/3/2004/1", 1, 0 },
        { "12-3-2004", 1, 0 },
        { "12/3/", 1, 0 },
        { "", 1, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The first byte is the length and the rest of the buffer starts as zero.
        uint8_t p[256] = { uint8_t(std::strlen(c.text)) };
        std::memcpy(p + 1, c.text, p[0]);
        EXPECT_EQ(c.days, ChartParseDate(p, c.order));
    }
    for (int16_t order = 0; order <= 5; ++order) {
        uint8_t text[256];
        // Both 7 and 11 are possible months, so swapping them would give another valid date and
        // fail the comparison, not just a parse error.
        const int32_t days = ChartDaysFromDate(7, 11, 1987);
        ChartDateText(days, text, order);
        EXPECT_EQ(days, ChartParseDate(text, order)) << int(order);
    }
}

} // namespace

namespace {

TEST(ChartDataTest, CrossTablesSumEachCellAndWiden)
{
    // The system's text comparison loads (and keeps) its tables on first use.
    const ChartTypedValue warm = Str("a");
    ChartValuesEqual(kChartValueString, warm.value, warm.value);
    const uint32_t live = TbHandleCountLive();
    // The three columns run in parallel: record 3 adds 30000 to the cell jan/west.
    Handle rows = Column(kChartValueString, 8, { Str("jan"), Str("feb"), Str("jan"), Str("jan") });
    Handle columns = Column(kChartValueString, 8, { Str("east"), Str("east"), Str("west"), Str("west") });
    Handle values = Column(kChartValueInteger, 0, { Int(1), Int(2), Int(30000), Int(30000) });
    Handle cats = nullptr, series = nullptr, names = nullptr;
    // The distinct rows become the categories, the distinct columns the series with their names,
    // and each value is added to the cell where they meet.
    ASSERT_EQ(0, ChartCrossTable(nullptr, rows, columns, values, &cats, &series, &names));
    ASSERT_EQ(2, ChartColumnCount(cats));
    ASSERT_EQ(2, ChartColumnCount(names));
    ChartTypedValue v;
    ChartGetColumnValue(nullptr, 2, &v, names);
    EXPECT_EQ("west", StrOf(v));
    ChartSeriesEntry east, west;
    ChartGetSeries(series, 1, &east);
    ChartGetSeries(series, 2, &west);
    // Widening goes by series: east keeps its integers while west needs longs for 30000 + 30000.
    EXPECT_EQ(kChartValueInteger, ChartColumnKindOf(ChartHandleOf(east.column)));
    EXPECT_EQ(1, ChartColumnNumber(nullptr, false, 1, ChartHandleOf(east.column)));
    EXPECT_EQ(2, ChartColumnNumber(nullptr, false, 2, ChartHandleOf(east.column)));
    EXPECT_EQ(kChartValueLong, ChartColumnKindOf(ChartHandleOf(west.column)));
    EXPECT_EQ(60000, ChartColumnNumber(nullptr, false, 1, ChartHandleOf(west.column)));
    // No record has feb and west, so that cell stays 0.
    EXPECT_EQ(0, ChartColumnNumber(nullptr, false, 2, ChartHandleOf(west.column)));
    EXPECT_EQ(4, ChartColumnCount(rows)) << "the inputs stay";
    for (Handle* h : { &rows, &columns, &values, &cats, &names })
        ChartDisposeDataColumn(h);
    ChartDisposeValueArray(&series);
    EXPECT_EQ(live, TbHandleCountLive());
}

} // namespace
