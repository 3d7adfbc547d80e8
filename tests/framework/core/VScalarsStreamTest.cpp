// The tagged stream forms of the scalar values.
#include "framework/core/VScalars.h"
#include "framework/files/VHandleStream.h"
#include "tests/framework/files/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Pairs a writer and a reader over in-memory handles, so a test can compare exact bytes and then
// feed them back. Both sides must be given the same order, since the tagged bytes do not name it.
class ScalarStream : public WithMemoryMgr {
protected:
    // Writes the value (tagged or not) in the byte order and answers the bytes.
    std::vector<uint8_t> Written(VValue& value, bool tagged, int16_t order = kStreamOrderNative)
    {
        Handle h = Track(gMemoryMgr->NewEmptyHandle());
        VHandleStream stream(h);
        stream.OpenWriting();
        stream.SetByteOrders(order, kStreamOrderNative);
        // EXPECT is needed here because the ASSERT macros return void and cannot stand in a
        // function with a result. After a failed write the bytes are still answered.
        EXPECT_EQ(stream.WriteObject(value, tagged), 0);
        stream.CloseWriting(true);
        return BytesOf(h);
    }
    // A new value read back by ReadValue from tagged bytes.
    std::unique_ptr<VValue> ReadBack(const std::vector<uint8_t>& bytes, int16_t order = kStreamOrderNative)
    {
        VHandleStream stream(HandleOf(bytes));
        stream.OpenReading();
        stream.SetByteOrders(order, kStreamOrderNative);
        // ReadValue picks the class from the tag and hands over a new object, which the unique_ptr
        // deletes. Callers check for null before using it.
        std::unique_ptr<VValue> value(stream.ReadValue());
        stream.CloseReading();
        return value;
    }
};

std::vector<uint8_t> Le(std::initializer_list<std::pair<int64_t, int>> fields)
{
    // Low byte first: {-2, 2} becomes FE FF. A width must not exceed 8, as shifting a 64-bit value
    // by 64 is undefined.
    std::vector<uint8_t> bytes;
    for (auto [value, width] : fields)
        for (int i = 0; i < width; ++i)
            bytes.push_back(uint8_t(uint64_t(value) >> (8 * i)));
    return bytes;
}

TEST_F(ScalarStream, TaggedPayloadsFollowTheKind)
{
    VBoolean yes(true);
    VWord word(-2);
    VLong number(0x01020304);
    VHour hour(3661);
    VLong8 big(int64_t(1) << 40);
    VDate date(DateRecord{31, 12, 2026});
    VEmpty empty;
    // Each row is the four-byte kind followed by the payload. A date goes out as year, month, day,
    // the reverse of the DateRecord order, and the empty value has no payload.
    struct Case {
        VValue* value;
        std::vector<uint8_t> tagged;
    } cases[] = {
        {&yes, Le({{1, 4}, {1, 2}})},
        {&word, Le({{2, 4}, {-2, 2}})},
        {&number, Le({{3, 4}, {0x01020304, 4}})},
        {&hour, Le({{6, 4}, {3661, 4}})},
        {&big, Le({{12, 4}, {int64_t(1) << 40, 8}})},
        {&date, Le({{7, 4}, {2026, 2}, {12, 2}, {31, 2}})},
        {&empty, Le({{0, 4}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value->GetKind());
        EXPECT_EQ(Written(*c.value, true), c.tagged);
        std::vector<uint8_t> untagged(c.tagged.begin() + 4, c.tagged.end());
        EXPECT_EQ(Written(*c.value, false), untagged);
        std::unique_ptr<VValue> back = ReadBack(c.tagged);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetKind(), c.value->GetKind());
        if (c.value->GetKind() != kValueEmpty) {
            EXPECT_EQ(back->CompareTo(*c.value), 0);
        }
    }
}

TEST_F(ScalarStream, RealsTakeTheStreamsRealForm)
{
    // -0.5 is -1.0 times 2 to the power -1: the sign bit with exponent 16383 - 1 gives BF FE, and
    // the explicit leading mantissa bit gives 80. The value is exact in both forms, so the round
    // trip can be compared for equality.
    VReal real(-0.5);
    // The extended big-endian order writes ten bytes; the others eight.
    std::vector<uint8_t> extended = Written(real, false, kStreamExtendedBigEndian);
    EXPECT_EQ(extended, (std::vector<uint8_t>{0xBF, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Written(real, false).size(), 8u);
    std::vector<uint8_t> tagged = Written(real, true, kStreamExtendedBigEndian);
    std::unique_ptr<VValue> back = ReadBack(tagged, kStreamExtendedBigEndian);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetReal(), -0.5);
}

TEST_F(ScalarStream, BigEndianOrderReversesIntegers)
{
    VLong number(0x01020304);
    // The order applies to the tag as well as to the payload, so kind 3 ends in its low byte.
    EXPECT_EQ(Written(number, true, kStreamOrderBig), (std::vector<uint8_t>{0, 0, 0, 3, 1, 2, 3, 4}));
}

TEST_F(ScalarStream, ReadingLeavesTheNullFlagAlone)
{
    VLong number(7);
    number.SetNull(true);
    VHandleStream stream(HandleOf(Le({{42, 4}})));
    stream.OpenReading();
    EXPECT_EQ(number.ReadFromStream(&stream, 0), 0);
    EXPECT_EQ(*number.GetStorage(), 42);
    EXPECT_TRUE(number.IsNull());
}

TEST_F(ScalarStream, ViewsWithoutStorageWriteZerosAndSkipTheirPayload)
{
    VDateInMem date(nullptr);
    EXPECT_EQ(Written(date, true), Le({{7, 4}, {0, 6}}));

    // A word view without storage skips its 2 bytes, so the long behind it reads right.
    VHandleStream stream(HandleOf(Le({{0x1234, 2}, {99, 4}})));
    stream.OpenReading();
    // If the view left its 2 bytes unread, the long would start on them and come out as 0x00631234
    // instead of 99.
    VWordInMem noWord(nullptr);
    EXPECT_EQ(noWord.ReadFromStream(&stream, 0), 0);
    VLong number;
    EXPECT_EQ(number.ReadFromStream(&stream, 0), 0);
    EXPECT_EQ(number.GetLong(), 99);
}

TEST_F(ScalarStream, AShortPayloadKeepsTheValueAndReportsTheEnd)
{
    VHandleStream stream(HandleOf({1, 2}));
    stream.OpenReading();
    // Two bytes are there and eight are wanted. The 5 must survive whole, with no bytes of the
    // short payload mixed into it.
    VLong8 big(5);
    EXPECT_NE(big.ReadFromStream(&stream, 0), 0);
    EXPECT_EQ(big.GetLong8(), 5);
}

} // namespace
