// Real conversions: single values, handles, rows and query lines.
#include "support/data/RealConversions.h"

#include "framework/services/CacheServices.h"
#include "support/services/EntryServices.h"
#include "support/services/RuntimeServices.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Gives the ten bytes that DoubleToExtended writes. Later tests use them both as input and as the
// expected result, so the fixed byte patterns in the first test are what ties the format down.
Bytes ExtendedOf(double value)
{
    Bytes bytes(10);
    DoubleToExtended(value, bytes.data());
    return bytes;
}

// The caller owns the handle and must dispose of it. With a size of 0 nothing is copied, so data
// is not touched.
Handle HandleOf(const void* data, int32_t size)
{
    Handle h = TbHandleNew(size);
    if (size > 0)
        std::memcpy(*h, data, size_t(size));
    return h;
}

// Copies the bytes out instead of casting, since handle data need not be aligned for a double. The
// index counts 8-byte elements and is not checked against the handle's size.
double DoubleAt(Handle h, int32_t i)
{
    double v;
    std::memcpy(&v, *h + 8 * i, 8);
    return v;
}

TEST(RealConversions, ExtendedBytesOfKnownValues)
{
    // The bytes run from high to low: sign and 15-bit exponent with a bias of 0x3FFF, then the
    // mantissa with its leading 1 written out. So 3.0, which is 1.5 * 2^1, has exponent 0x4000 and
    // mantissa 0xC0, and -0.5 has 0x3FFE with the sign bit, 0xBFFE.
    struct Case {
        double value;
        Bytes extended;
    } cases[] = {
        {1.0, {0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {-0.5, {0xBF, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {3.0, {0x40, 0x00, 0xC0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ExtendedOf(c.value), c.extended);
        double back = 0;
        ExtendedToDouble(c.extended.data(), &back);
        EXPECT_EQ(back, c.value);
    }
}

TEST(RealConversions, InPlaceConversionLeavesTheDoubleInTheFirstBytes)
{
    // The buffer needs the ten bytes of the larger format although it ends up holding eight. The
    // mantissa of 0.1 fills many bytes, so a conversion that overwrote its source before reading
    // it would show.
    uint8_t buffer[10];
    DoubleToExtended(0.1, buffer);
    ExtendedToDouble(buffer, buffer);
    double v;
    std::memcpy(&v, buffer, 8);
    EXPECT_EQ(v, 0.1);
}

TEST(RealConversions, ExtremeDoublesRoundTripExactly)
{
    // The smallest denormal is the special one here: the extended exponent has a wider range, so
    // the value becomes a normal number there and has to turn denormal again on the way back.
    const double values[] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                             -std::numeric_limits<double>::min(), std::numeric_limits<double>::infinity()};
    for (double value : values) {
        Bytes e = ExtendedOf(value);
        double back = 0;
        ExtendedToDouble(e.data(), &back);
        EXPECT_EQ(back, value);
    }
}

TEST(RealConversions, HandleCountsIgnoreAPartialElement)
{
    // Two extendeds take 20 bytes and the 0xEE filler adds five, so 25 / 10 gives two elements and
    // a result of 16 bytes.
    Bytes data;
    for (double v : {1.5, -2.25}) {
        Bytes e = ExtendedOf(v);
        data.insert(data.end(), e.begin(), e.end());
    }
    data.resize(25, 0xEE);
    Handle original = HandleOf(data.data(), 25);
    Handle h = original;
    ASSERT_EQ(ExtendedHandleToDoubles(&h), 0);
    // The conversion puts a new handle into the variable and leaves the old one to the caller.
    // That is why three handles are disposed of below.
    ASSERT_NE(h, original);
    EXPECT_EQ(TbHandleGetSize(h), 16);
    EXPECT_EQ(DoubleAt(h, 0), 1.5);
    EXPECT_EQ(DoubleAt(h, 1), -2.25);

    Handle back = h;
    ASSERT_EQ(DoublesToExtendedHandle(&back), 0);
    EXPECT_EQ(TbHandleGetSize(back), 20);
    EXPECT_EQ(std::memcmp(*back, data.data(), 20), 0);
    TbHandleDispose(original);
    TbHandleDispose(h);
    TbHandleDispose(back);

    // A null handle is no error: the result is 0 and the variable stays null.
    Handle none = nullptr;
    EXPECT_EQ(DoublesToExtendedHandle(&none), 0);
    EXPECT_EQ(none, nullptr);
}

TEST(RealConversions, ConvertIntoResizesTheTarget)
{
    // The target starts at 40 bytes and must shrink to 8 for the single value. It is passed by
    // value, so the caller's handle stays the same and only its contents and size change.
    Bytes e = ExtendedOf(7.0);
    Handle source = HandleOf(e.data(), 10);
    Handle target = TbHandleNew(40);
    ASSERT_EQ(ConvertExtendedsInto(source, target), 0);
    EXPECT_EQ(TbHandleGetSize(target), 8);
    EXPECT_EQ(DoubleAt(target, 0), 7.0);
    TbHandleDispose(source);
    TbHandleDispose(target);
}

// A 12-byte array cell of a row handle.
void PutCell(Handle cells, int32_t i, uint8_t kind, int32_t last, Handle row, int16_t current)
{
    // The size entry holds the index of the last element, not a count: two doubles give 1 and an
    // empty row gives -1. The row's handle is stored in its 32-bit form, which CellRow turns back.
    uint8_t cell[kArrayCellSize] = {kind, 0};
    std::memcpy(cell + kCellSize, &last, 4);
    uint32_t h = TbHandleTo32(row);
    std::memcpy(cell + kCellDataHandle, &h, 4);
    std::memcpy(cell + kCellCurrent, &current, 2);
    std::memcpy(*cells + i * kArrayCellSize, cell, kArrayCellSize);
}

// The row still belongs to its cell, so a test that disposes of the cells must fetch and dispose
// of the rows first.
Handle CellRow(Handle cells, int32_t i)
{
    uint32_t h;
    std::memcpy(&h, *cells + i * kArrayCellSize + kCellDataHandle, 4);
    return TbHandleFrom32(h);
}

TEST(RealConversions, RowsGoToExtendedsAndBack)
{
    double row0[] = {1.0, 2.0};
    double row1[] = {-3.5};
    Handle doubles0 = HandleOf(row0, sizeof row0);
    Handle doubles1 = HandleOf(row1, sizeof row1);
    Handle rows = TbHandleNewZeroed(2 * kArrayCellSize);
    PutCell(rows, 0, kCellRealArray, 1, doubles0, 1);
    PutCell(rows, 1, kCellRealArray, 0, doubles1, 0);

    // The doubles and their cells stay with the test, which disposes of them at the end. The
    // converted rows are separate handles of 2 * 10 and 1 * 10 bytes.
    Handle extended = rows;
    ASSERT_EQ(ConvertDoubleRows(&extended), 0);
    ASSERT_NE(extended, rows);
    EXPECT_EQ(TbHandleGetSize(CellRow(extended, 0)), 20);
    EXPECT_EQ(TbHandleGetSize(CellRow(extended, 1)), 10);

    // Back into a target of one cell: the second cell is new and takes the source's
    // kind and current element; the source is consumed.
    Handle target = TbHandleNewZeroed(kArrayCellSize);
    PutCell(target, 0, kCellRealArray, -1, TbHandleNew(0), 0);
    ASSERT_EQ(ConvertExtendedRows(extended, target), 0);
    ASSERT_EQ(TbHandleGetSize(target), 2 * kArrayCellSize);
    EXPECT_EQ(DoubleAt(CellRow(target, 0), 1), 2.0);
    EXPECT_EQ(DoubleAt(CellRow(target, 1), 0), -3.5);
    int32_t last;
    // The last index of the first cell was -1 and must now follow the source row, which has two
    // elements.
    std::memcpy(&last, *target + kCellSize, 4);
    EXPECT_EQ(last, 1);
    EXPECT_EQ(uint8_t((*target)[kArrayCellSize]), kCellRealArray);

    for (int i = 0; i < 2; ++i)
        TbHandleDispose(CellRow(target, i));
    TbHandleDispose(target);
    TbHandleDispose(doubles0);
    TbHandleDispose(doubles1);
    TbHandleDispose(rows);
}

TEST(RealConversions, ShortOrForeignRowHandlesAreLeftAlone)
{
    // Five bytes are less than one cell, and the text array is a whole cell of another kind. Both
    // calls return 0 and keep the same handle, so a caller can't tell from the result whether
    // anything was converted.
    Handle tiny = TbHandleNewZeroed(5);
    Handle ref = tiny;
    EXPECT_EQ(ConvertDoubleRows(&ref), 0);
    EXPECT_EQ(ref, tiny);
    Handle texts = TbHandleNewZeroed(kArrayCellSize);
    (*texts)[0] = char(kCellTextArray);
    ref = texts;
    EXPECT_EQ(ConvertDoubleRows(&ref), 0);
    EXPECT_EQ(ref, texts);
    // A source without a whole cell neither resizes the target nor is consumed.
    Handle target = TbHandleNewZeroed(kArrayCellSize);
    EXPECT_EQ(ConvertExtendedRows(tiny, target), 0);
    EXPECT_EQ(TbHandleGetSize(target), kArrayCellSize);
    EXPECT_EQ(TbHandleGetSize(tiny), 5);
    TbHandleDispose(target);
    TbHandleDispose(tiny);
    TbHandleDispose(texts);
}

// Replaces the table and field counts with a small structure: table 1 has three fields and table 2
// has five. The whole service table is saved and put back, so other tests don't see the change.
class QueryLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        fSaved = gCacheServices;
        gCacheServices.TableCount = [] { return int16_t(2); };
        gCacheServices.FieldCount = [](int16_t table) { return int16_t(table == 1 ? 3 : 5); };
    }
    void TearDown() override { gCacheServices = fSaved; }

    // Writes a line in native byte order with the value as an 8-byte double. Converted to an
    // extended, the same slot holds ten bytes, which is why the tests compare ten.
    static void SetLine(Handle lines, int i, int16_t field, int16_t table, uint8_t kind, double value)
    {
        char* line = *lines + i * kQueryLineSize;
        std::memcpy(line + kQueryLineField, &field, 2);
        std::memcpy(line + kQueryLineTable, &table, 2);
        line[kQueryLineKind] = char(kind);
        std::memcpy(line + kQueryLineValue, &value, 8);
    }
    static Bytes ValueBytes(Handle lines, int i, int n)
    {
        const char* v = *lines + i * kQueryLineSize + kQueryLineValue;
        return Bytes(v, v + n);
    }

    CacheServices fSaved;
};

TEST_F(QueryLines, OnlyValidLinesAreConverted)
{
    Handle lines = TbHandleNewZeroed(4 * kQueryLineSize);
    SetLine(lines, 0, 2, 0, 1, 1.0);   // default table 1, field 2: valid
    SetLine(lines, 1, 4, 1, 1, 1.0);   // field 4 of table 1: unknown
    SetLine(lines, 2, -1, 7, 1, 1.0);  // table 7: unknown
    SetLine(lines, 3, -3, 2, 1, 1.0);  // a special line of table 2
    QueryLinesToExtendeds(lines, 4, 1);
    Bytes one = ExtendedOf(1.0);
    EXPECT_EQ(ValueBytes(lines, 0, 10), one);
    EXPECT_NE(ValueBytes(lines, 1, 10), one);
    EXPECT_NE(ValueBytes(lines, 2, 10), one);
    EXPECT_EQ(ValueBytes(lines, 3, 10), one);
    QueryLinesToDoubles(lines, 4, 1);
    double v;
    std::memcpy(&v, *lines + kQueryLineValue, 8);
    EXPECT_EQ(v, 1.0);
    TbHandleDispose(lines);
}

TEST_F(QueryLines, ACountBeyondTheHandleStopsAtItsEnd)
{
    Handle lines = TbHandleNewZeroed(kQueryLineSize);
    SetLine(lines, 0, 1, 1, 1, 2.0);
    // The count claims 1000 lines while the handle holds one. The line names table 1 itself, so
    // the default table of 0 plays no part.
    QueryLinesToExtendeds(lines, 1000, 0);
    EXPECT_EQ(ValueBytes(lines, 0, 10), ExtendedOf(2.0));
    TbHandleDispose(lines);
}

TEST_F(QueryLines, SwappingSavesBigEndianAndLoadsBack)
{
    Handle lines = TbHandleNewZeroed(2 * kQueryLineSize);
    SetLine(lines, 0, 1, 2, 9, 0);
    int32_t number = 0x01020304;
    std::memcpy(*lines + kQueryLineValue, &number, 4);
    SetLine(lines, 1, 2, 0, 1, -0.5);
    // The last argument gives the direction: false goes from native to saved form, true goes back.
    SwapQueryLines(lines, 2, 1, false);
    EXPECT_EQ(TbReadBE16(*lines + kQueryLineTable), 2);
    EXPECT_EQ(ValueBytes(lines, 0, 4), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(ValueBytes(lines, 1, 10), ExtendedOf(-0.5));
    SwapQueryLines(lines, 2, 1, true);
    int32_t back;
    std::memcpy(&back, *lines + kQueryLineValue, 4);
    EXPECT_EQ(back, number);
    double real;
    std::memcpy(&real, *lines + kQueryLineSize + kQueryLineValue, 8);
    EXPECT_EQ(real, -0.5);
    TbHandleDispose(lines);
}

TEST(RealConversions, RealToLongRoundsThenTruncates)
{
    // After rounding, the low bits are kept: 2^32 + 5 gives 5. NaN and 1e300 give 0. The results
    // also fit 16 bits, so both functions can share the table.
    struct Case {
        double value;
        int32_t expected;
    } cases[] = {
        {2.4, 2}, {-2.4, -2}, {2.6, 3}, {4294967296.0 + 5, 5}, {std::nan(""), 0}, {1e300, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RealToLong(&c.value), c.expected) << c.value;
        EXPECT_EQ(RealToInteger(&c.value), c.expected) << c.value;
    }
}

TEST(RealConversions, SmallOperations)
{
    // The argument must be taken as unsigned; read as a signed long it would be -1.
    EXPECT_EQ(UnsignedToReal(0xFFFFFFFFu), 4294967295.0);
    double two = 2.0, ten = 10.0, zero = 0.0;
    EXPECT_EQ(RealPower(&two, &ten), 1024.0);
    EXPECT_EQ(RealExp(&zero), 1.0);
    EXPECT_EQ(RealLn(&two), std::log(2.0));
    EXPECT_EQ(RealArcTan(&zero), 0.0);
}

} // namespace
