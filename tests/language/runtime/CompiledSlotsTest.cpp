// The runtime entry functions of compiled code over their storage forms: rounding,
// tolerance, text concatenation at its 32,767-character bound, fixed strings and their
// capacity, character positions, the integer arithmetic with and without checks, dates
// and the stack check; each error reported with the running method's name and line.
#include "language/runtime/CompiledCode.h"
#include "language/runtime/CompiledSlots.h"

#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Reported {
    int16_t number;
    std::string name;
    int32_t line;
};
// Globals, because the context's callbacks carry no state of their own: Record is a plain function
// and the raise lambda captures nothing. They outlive a test, so SetUp clears them.
std::vector<Reported> gReported;
std::vector<int16_t> gRaised;

void Record(int16_t number, ConstStringPtr name, int32_t line)
{
    // Copies the name during the call, because the slot functions take the mark off the length
    // byte just for the report. With the mark on, the length would read as 0x87, 135 characters.
    gReported.push_back({number, std::string(reinterpret_cast<const char*>(name + 1), name[0]), line});
}

// Supplies what the slot functions need from a running process: callbacks for errors, and an area
// holding a stack reserve and the current method's name and line. Checks are off until a test
// turns them on, and unwind stays set until the test clears it.
class CompiledSlotsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gReported.clear();
        gRaised.clear();
        c.report = Record;
        c.raise = [](int16_t code) { gRaised.push_back(code); };
        std::memset(area, 0, sizeof area);
        const int32_t reserve = kInitialStackReserve;
        std::memcpy(area + kAreaStackReserve, &reserve, 4);
        CompiledModule::SetCurrentName(area, name, 0x20007);
        c.area = area;
    }
    void TearDown() override
    {
        // Both values may own a handle with characters, whatever the test did with them.
        for (auto* v : {text, other})
            SlotReleaseValue(v);
    }
    static void MakeText(uint8_t* value, const std::string& s)
    {
        // The type byte, 2 for a text, is set before the characters are stored.
        value[0] = 2;
        SlotString src{reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size())};
        ASSERT_TRUE(SlotStoreText(value, src));
    }
    static std::string TextOf(const uint8_t* value)
    {
        SlotString s = SlotString::OfText(value);
        // An empty text has no characters at all, so the pointer may be null.
        return s.chars ? std::string(reinterpret_cast<const char*>(s.chars), size_t(s.length)) : std::string();
    }
    // Prepares an empty fixed string, type 24, in a buffer of at least 260 bytes. Clearing it also
    // sets the length to 0.
    static void MakeFixed(uint8_t* value, int16_t capacity)
    {
        std::memset(value, 0, 260);
        value[0] = 24;
        std::memcpy(value + kSlotFixedCapacityOffset, &capacity, 2);
    }
    static std::string FixedOf(const uint8_t* value)
    {
        return std::string(reinterpret_cast<const char*>(value + kSlotFixedLengthOffset + 1),
                           value[kSlotFixedLengthOffset]);
    }
    // Borrows the characters without copying; a temporary string passed here is good until the end
    // of the full expression.
    static SlotString Str(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size())}; }

    CompiledSlotContext c{};
    uint8_t area[64];
    uint8_t name[8] = {0x80 | 7, 'C', 'o', 'm', 'p', 'u', 't', 'e'};
    uint8_t text[260] = {};
    uint8_t other[260] = {};
};

TEST_F(CompiledSlotsTest, ConvertNumberRoundsHalfUpAndSaturates)
{
    struct Case {
        double x;
        // The rule is the floor of x + 0.5, so halves go up for negative numbers too: -2.5 gives
        // -2, while -0.51 gives -1. Values out of range stop at the nearest limit, and NaN gives
        // 0.
        int32_t expected;
    } cases[] = {
        {2.5, 3}, {-2.5, -2}, {2.4999, 2}, {-0.5, 0}, {-0.51, -1}, {1e12, INT32_MAX}, {-1e12, INT32_MIN}, {NAN, 0},
    };
    for (const Case& k : cases) {
        int32_t out = 12345;
        // The first argument picks the conversion: 2 is real to 32-bit, 4 real to 16-bit, 1 32-bit
        // to real, and 5 negates a real.
        SlotConvertNumber(2, &k.x, &out);
        EXPECT_EQ(k.expected, out) << k.x;
    }
    int16_t w = 0;
    const double big = 70000.4;
    SlotConvertNumber(4, &big, &w);
    EXPECT_EQ(32767, w);
    const double d = 2.5;
    SlotConvertNumber(4, &d, &w);
    EXPECT_EQ(3, w);
    double r = 0;
    const int32_t l = -7;
    SlotConvertNumber(1, &l, &r);
    EXPECT_EQ(-7.0, r);
    SlotConvertNumber(5, &d, &r);
    EXPECT_EQ(-2.5, r);
}

TEST_F(CompiledSlotsTest, RealsCompareWithinThePrecision)
{
    EXPECT_EQ(0, SlotCompareReals(c, 1.0000001, 1.0));
    EXPECT_EQ(1, SlotCompareReals(c, 1.00001, 1.0));
    EXPECT_EQ(-1, SlotCompareReals(c, 1.0, 1.00001));
    // 1.4 and 1.0 differ by 0.4, which is now within the precision.
    c.precision = 0.5;
    EXPECT_EQ(0, SlotCompareReals(c, 1.4, 1.0));
    EXPECT_EQ(0, SlotCompareRealsExactly(1.0, 1.0));
    // The exact comparison answers for its second argument against the first, the reverse of
    // SlotCompareReals: 1 means the second is larger.
    EXPECT_EQ(1, SlotCompareRealsExactly(1.0, 1.0000001));
    EXPECT_EQ(-1, SlotCompareRealsExactly(1.0000001, 1.0));
}

TEST_F(CompiledSlotsTest, ConcatenationPutsTheSecondFirstAndStopsAt32767)
{
    const std::string a(20000, 'a'), b(20000, 'b');
    // The 20,000 characters of b come first, which leaves room for 32,767 - 20,000 = 12,767 of a.
    ASSERT_TRUE(SlotConcatenateText(Str(a), Str(b), text));
    const std::string joined = TextOf(text);
    ASSERT_EQ(size_t(kMaxCompiledText), joined.size());
    EXPECT_EQ(std::string(20000, 'b'), joined.substr(0, 20000));
    EXPECT_EQ('a', joined.back());

    // A Pascal source in storage (4 bytes of head) and the text joined into itself.
    uint8_t pascal[] = {0, 0, 0, 0, 3, 'x', 'y', 'z'};
    MakeText(other, "12");
    // The destination is also the second source, so its old characters must be read before they
    // are replaced or freed.
    ASSERT_TRUE(SlotConcatenateText(SlotString::OfPascal(pascal), SlotString::OfText(other), other));
    EXPECT_EQ("12xyz", TextOf(other));

    // An empty source frees the destination's characters.
    ASSERT_TRUE(SlotStoreText(other, SlotString{}));
    EXPECT_EQ(nullptr, SlotString::OfText(other).chars);
    EXPECT_EQ("", TextOf(other));
}

TEST_F(CompiledSlotsTest, FixedStringsKeepToTheirCapacity)
{
    uint8_t fixed[260];
    MakeFixed(fixed, 5);
    SlotStoreFixed(c, fixed, Str("abc"));
    EXPECT_EQ("abc", FixedOf(fixed));
    EXPECT_TRUE(gReported.empty());

    // "abc" goes in first and leaves two places of the five for "12".
    SlotConcatenateFixed(c, Str("12345"), Str("abc"), fixed);
    EXPECT_EQ("abc12", FixedOf(fixed)) << "silently truncated without checks";
    EXPECT_TRUE(gReported.empty());

    c.checks = true;
    SlotStoreFixed(c, fixed, Str("toolong"));
    EXPECT_EQ("toolo", FixedOf(fixed));
    ASSERT_EQ(1u, gReported.size());
    EXPECT_EQ(kCeStringTooLong, gReported[0].number);
    EXPECT_EQ("Compute", gReported[0].name) << "shown without the in-place mark";
    EXPECT_EQ(7, gReported[0].line) << "the low 16 bits of the line";
    EXPECT_EQ(0x80 | 7, name[0]) << "the mark is put back";
    EXPECT_FALSE(c.unwind) << "a truncation goes on";

    uint8_t out[256];
    SlotFixedToPascal(fixed, out);
    EXPECT_EQ("toolo", std::string(reinterpret_cast<char*>(out + 1), out[0]));
}

TEST_F(CompiledSlotsTest, CharacterPositions)
{
    // Position 0 of a Pascal string (a fixed string read without its capacity) is its
    // length byte.
    uint8_t pascal[] = {3, 'x', 'y', 'z'};
    uint8_t out[4];
    struct Case {
        int32_t position;
        std::string expected;
    } cases[] = {{0, "\x03"}, {1, "x"}, {3, "z"}, {4, ""}, {-1, ""}};
    // Checks are off, so positions outside the string give an empty result and no report.
    for (const Case& k : cases) {
        SlotCharacterOfPascal(c, k.position, pascal, out);
        EXPECT_EQ(k.expected, std::string(reinterpret_cast<char*>(out + 1), out[0])) << k.position;
    }
    MakeText(text, "hello");
    SlotCharacterOfText(c, 0, text, out);
    EXPECT_EQ(0, out[0]) << "a text counts from 1";
    SlotCharacterOfText(c, 5, text, out);
    EXPECT_EQ('o', out[1]);
    EXPECT_TRUE(gReported.empty());
    c.checks = true;
    // One past the end of "hello" is now reported.
    SlotCharacterOfText(c, 6, text, out);
    ASSERT_EQ(1u, gReported.size());
    EXPECT_EQ(kCeCharacterPosition, gReported[0].number);

    SlotSetCharacter(c, 1, Str("J"), text);
    EXPECT_EQ("Jello", TextOf(text));
    // Neither call may change the text: the first has no character to put in, the second names a
    // position past the end. Reports add up, so theirs are numbers 1 and 2 after the one above.
    SlotSetCharacter(c, 1, Str(""), text);
    SlotSetCharacter(c, 9, Str("x"), text);
    ASSERT_EQ(3u, gReported.size());
    EXPECT_EQ(kCeEmptyCharacter, gReported[1].number);
    EXPECT_EQ(kCeCharacterPosition, gReported[2].number);
    EXPECT_EQ("Jello", TextOf(text));
}

TEST_F(CompiledSlotsTest, IntegerArithmeticNeverFaults)
{
    EXPECT_EQ(-6, SlotMultiply(2, -3));
    EXPECT_EQ(INT32_MIN, SlotMultiply(INT32_MIN, -1)) << "wraps";
    // The divisor comes before the dividend: 10 / 3 is 3, with remainder 1.
    EXPECT_EQ(3, SlotDivide(c, 3, 10));
    EXPECT_EQ(1, SlotModulo(c, 3, 10));
    // The true quotient, 2147483648, does not fit in 32 bits. A plain division is undefined in C++
    // and faults on x86 processors, so this case must be handled apart.
    EXPECT_EQ(INT32_MIN, SlotDivide(c, -1, INT32_MIN));
    EXPECT_EQ(0, SlotModulo(c, -1, INT32_MIN));
    // Without checks a zero divisor gives 0 and nothing is told.
    EXPECT_EQ(0, SlotDivide(c, 0, 10));
    EXPECT_EQ(0, SlotModulo(c, 0, 10));
    EXPECT_TRUE(gReported.empty());
    EXPECT_FALSE(c.unwind);
    c.checks = true;
    EXPECT_EQ(0, SlotDivide(c, 0, 10));
    EXPECT_TRUE(c.unwind);
    // Cleared so that the check at the end proves the modulo sets it as well.
    c.unwind = false;
    SlotModulo(c, 0, 10);
    ASSERT_EQ(2u, gReported.size());
    EXPECT_EQ(kCeDivisionByZero, gReported[0].number);
    EXPECT_EQ(kCeModuloByZero, gReported[1].number);
    EXPECT_TRUE(c.unwind);

    double r = 99;
    // Operator 22 divides and drops the fraction, 7 / 2 = 3; operator 6 keeps it, 3.5.
    SlotRealArithmetic(22, 7, 2, &r);
    EXPECT_EQ(3, r);
    SlotRealArithmetic(6, 7, 2, &r);
    EXPECT_EQ(3.5, r);
    SlotRealArithmetic(8, 7, 2, &r);
    EXPECT_EQ(3.5, r) << "an unknown operator leaves the result";
    // The exponent comes first: 2 to the power 3 is 8, where the other order would give 9.
    EXPECT_EQ(8.0, SlotPower(3, 2));
}

TEST_F(CompiledSlotsTest, DatesCompareByYearThenMonthThenDay)
{
    // Lays a date out as three 16-bit numbers: day, month, year. The year is stored last but
    // counts first, so the fields cannot be compared in storage order.
    auto date = [](int16_t day, int16_t month, int16_t year) {
        std::vector<uint8_t> d(6);
        std::memcpy(&d[0], &day, 2);
        std::memcpy(&d[2], &month, 2);
        std::memcpy(&d[4], &year, 2);
        return d;
    };
    EXPECT_EQ(-1, SlotCompareDates(date(31, 12, 2020).data(), date(1, 1, 2021).data()));
    // The later date has the smaller day, so the month has to decide.
    EXPECT_EQ(1, SlotCompareDates(date(1, 3, 2021).data(), date(28, 2, 2021).data()));
    EXPECT_EQ(0, SlotCompareDates(date(5, 5, 2021).data(), date(5, 5, 2021).data()));
}

TEST_F(CompiledSlotsTest, IndexAndStackChecksStopTheCall)
{
    // Index 0 and the last element are both valid, so an array of size 3 takes 0 to 3.
    EXPECT_TRUE(SlotIndexCheck(c, 0, 3, 16));
    EXPECT_TRUE(SlotIndexCheck(c, 3, 3, 16));
    EXPECT_FALSE(c.unwind);
    EXPECT_FALSE(SlotIndexCheck(c, 4, 3, 16));
    EXPECT_TRUE(c.unwind);
    c.unwind = false;
    // Type 5 marks an array that is not yet defined; even index 0 is refused for it.
    EXPECT_FALSE(SlotIndexCheck(c, 0, 3, 5)) << "an undefined array";
    ASSERT_EQ(2u, gReported.size());
    EXPECT_EQ(kCeIndexRange, gReported[1].number);

    c.unwind = false;
    EXPECT_TRUE(SlotStackCheck(c, 100000, 1000));
    EXPECT_TRUE(gRaised.empty());
    // A full stack goes through the raise callback, not through report as the index errors do.
    EXPECT_FALSE(SlotStackCheck(c, 11000, 1000));
    ASSERT_EQ(1u, gRaised.size());
    EXPECT_EQ(kCompiledStackFull, gRaised[0]);
    EXPECT_TRUE(c.unwind);
    EXPECT_EQ(kInitialStackReserve, CompiledModule::StackReserve(area)) << "the reserve is restored";

    c.unwind = false;
    SlotAbort(c);
    EXPECT_EQ(kCompiledAbortStatus, c.status);
    EXPECT_TRUE(c.unwind);
}

TEST_F(CompiledSlotsTest, BlobsCopyAndReleaseTheirHandles)
{
    uint8_t from[260] = {30}, to[260] = {30};
    Handle h = TbHandleNew(5);
    std::memcpy(*h, "12345", 5);
    const int32_t size = 5;
    // A blob is type byte 30, the size at offset 2 and the handle at 6. Both are unaligned, hence
    // memcpy throughout.
    std::memcpy(from + 2, &size, 4);
    std::memcpy(from + 6, &h, sizeof h);
    ASSERT_TRUE(SlotCopyBlob(from, to));
    Handle copy;
    std::memcpy(&copy, to + 6, sizeof copy);
    ASSERT_NE(nullptr, copy);
    // The copy has its own handle, so releasing one value leaves the other usable.
    EXPECT_NE(h, copy);
    EXPECT_EQ(0, std::memcmp(*copy, "12345", 5));
    // Frees h and clears the handle in the value, so h must not be used from here on.
    SlotReleaseValue(from);
    Handle none;
    std::memcpy(&none, from + 6, sizeof none);
    EXPECT_EQ(nullptr, none);
    // An empty source frees the destination's.
    ASSERT_TRUE(SlotCopyBlob(from, to));
    std::memcpy(&copy, to + 6, sizeof copy);
    EXPECT_EQ(nullptr, copy);
}

} // namespace
