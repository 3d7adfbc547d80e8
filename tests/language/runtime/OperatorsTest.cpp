/*
 * Checks the binary operators of the language by calling EvalBinaryOperator directly, with no
 * method or token lines around it. A table of operand pairs covers promotion between types,
 * wrapping, division by zero, tolerance and error codes; SameScalar then compares the result's
 * type and value. Separate tests cover the negated right operand, the choice between fixed string
 * and text, and the length limit. Results that hold text own a handle, so they are released with
 * ClearValue after the check.
 */
#include "language/runtime/Interpreter.h"
#include "tests/language/runtime/InterpreterFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using interptest::TextOf;

LanguageValueRecord Text(const std::string& s) { return MakeText(s.data(), int32_t(s.size())); }

// The capacity is the full 255, so the length of a join, not the declared size of an operand,
// decides what type the result gets.
LanguageValueRecord Fixed(const std::string& s) { return MakeFixedString(255, PString(s)); }

// In the rows that expect an error, the expected value is undefined, so a failing operator must
// also leave no partial result behind.
struct OperatorCase {
    const char* what;
    LanguageValueRecord left;
    uint8_t op;
    LanguageValueRecord right;
    int16_t error;
    LanguageValueRecord expected;  // compared by type and payload for scalars
};

// Reals are compared exactly here, without the language's own tolerance, so rows need results that
// a double can reproduce. Dates are compared as six bytes, three 16-bit numbers. Types without a
// case, fixed strings among them, count as different even when equal, so a row expecting one would
// fail until a case is added.
bool SameScalar(const LanguageValue& a, const LanguageValue& b)
{
    if (a.type != b.type)
        return false;
    switch (a.type) {
    case kLvReal: return a.Real() == b.Real();
    case kLvLong:
    case kLvTime: return a.Long() == b.Long();
    case kLvLong8: return a.Long8() == b.Long8();
    case kLvBoolean: return a.Boolean() == b.Boolean();
    case kLvDate: return std::memcmp(a.payload, b.payload, 6) == 0;
    case kLvText: return TextOf(a) == TextOf(b);
    case kLvUndefined: return true;
    default: return false;
    }
}

TEST(OperatorsTest, OperandPairsPromoteAndCombine)
{
    const OperatorCase cases[] = {
        {"long / long is a real", MakeLong(7), 2, MakeLong(2), 0, MakeReal(3.5)},
        {"long \\ long truncates", MakeLong(7), 16, MakeLong(2), 0, MakeLong(3)},
        {"negative quotient truncates", MakeLong(-7), 16, MakeLong(2), 0, MakeLong(-3)},
        {"remainder by 0", MakeLong(7), 17, MakeLong(0), 0, MakeLong(0)},
        {"quotient by 0", MakeLong(7), 16, MakeLong(0), 0, MakeLong(0)},
        {"MIN \\ -1", MakeLong(INT32_MIN), 16, MakeLong(-1), 0, MakeLong(INT32_MIN)},
        {"MIN % -1", MakeLong(INT32_MIN), 17, MakeLong(-1), 0, MakeLong(0)},
        {"sum wraps", MakeLong(INT32_MAX), 0, MakeLong(1), 0, MakeLong(INT32_MIN)},
        {"product wraps", MakeLong(65536), 3, MakeLong(65536), 0, MakeLong(0)},
        {"difference wraps", MakeLong(INT32_MIN), 1, MakeLong(1), 0, MakeLong(INT32_MAX)},
        {"shift by 33 shifts by 1", MakeLong(1), 21, MakeLong(33), 0, MakeLong(2)},
        {"shift right is unsigned", MakeLong(-1), 20, MakeLong(28), 0, MakeLong(15)},
        {"set bit 31", MakeLong(0), 22, MakeLong(31), 0, MakeLong(INT32_MIN)},
        {"clear bit", MakeLong(7), 23, MakeLong(1), 0, MakeLong(5)},
        {"test bit", MakeLong(4), 24, MakeLong(2), 0, MakeBoolean(true)},
        {"real & long rounds", MakeReal(5.7), 8, MakeLong(3), 0, MakeLong(2)},
        {"exclusive or", MakeLong(6), 18, MakeLong(3), 0, MakeLong(5)},
        {"long + real is real", MakeLong(1), 0, MakeReal(0.5), 0, MakeReal(1.5)},
        {"real remainder of rounded", MakeReal(7.6), 17, MakeReal(3.2), 0, MakeReal(2)},
        {"real quotient truncated", MakeReal(-7.5), 16, MakeReal(2), 0, MakeReal(-3)},
        {"reals equal within tolerance", MakeReal(1.0), 6, MakeReal(1.0000001), 0, MakeBoolean(true)},
        {"reals do not accept ^|", MakeReal(1), 13, MakeReal(2), 12, MakeUndefined()},
        {"long8 + long widens", MakeLong8(int64_t(1) << 40), 0, MakeLong(1), 0, MakeLong8((int64_t(1) << 40) + 1)},
        {"long + long8 widens", MakeLong(2), 3, MakeLong8(int64_t(1) << 40), 0, MakeLong8(int64_t(1) << 41)},
        {"long8 MIN / -1", MakeLong8(INT64_MIN), 2, MakeLong8(-1), 0, MakeLong8(INT64_MIN)},
        {"long8 MIN % -1", MakeLong8(INT64_MIN), 17, MakeLong8(-1), 0, MakeLong8(0)},
        {"long8 + real is real", MakeLong8(3), 0, MakeReal(0.5), 0, MakeReal(3.5)},
        {"true & false", MakeBoolean(true), 8, MakeBoolean(false), 0, MakeBoolean(false)},
        {"true | false", MakeBoolean(true), 9, MakeBoolean(false), 0, MakeBoolean(true)},
        {"true + false", MakeBoolean(true), 0, MakeBoolean(false), 11, MakeUndefined()},
        {"text + number", Text("a"), 0, MakeLong(1), 15, MakeUndefined()},
        {"text = number", Text("a"), 6, MakeReal(1), 15, MakeUndefined()},
        {"text - text", Text("a"), 1, Text("b"), 13, MakeUndefined()},
        {"ab + cd", Text("ab"), 0, Text("cd"), 0, Text("abcd")},
        {"ab * 3", Text("ab"), 3, MakeLong(3), 0, Text("ababab")},
        {"3 * ab", MakeLong(3), 3, Text("ab"), 0, Text("ababab")},
        {"ab * 0", Text("ab"), 3, MakeReal(0), 0, Text("")},
        {"texts order", Text("abc"), 4, Text("abd"), 0, MakeBoolean(true)},
        {"date + 1.6 adds 2 days", MakeDate(30, 12, 2026), 0, MakeReal(1.6), 0, MakeDate(1, 1, 2027)},
        {"number - date is date - number", MakeLong(1), 1, MakeDate(1, 3, 2024), 0, MakeDate(29, 2, 2024)},
        {"null date + 10", MakeDate(0, 0, 0), 0, MakeLong(10), 0, MakeDate(0, 0, 0)},
        {"date - date", MakeDate(1, 3, 2024), 1, MakeDate(1, 2, 2024), 0, MakeReal(29)},
        {"date * date", MakeDate(1, 3, 2024), 3, MakeDate(1, 2, 2024), 14, MakeUndefined()},
        {"date * number", MakeDate(1, 3, 2024), 3, MakeLong(2), 15, MakeUndefined()},
        {"time + time", MakeTime(60), 0, MakeTime(30), 0, MakeTime(90)},
        {"time \\ 0", MakeTime(60), 16, MakeTime(0), 0, MakeTime(0)},
        {"time + number is real", MakeTime(60), 0, MakeLong(1), 0, MakeReal(61)},
        {"undefined then * copies", MakeUndefined(), 3, MakeLong(9), 0, MakeLong(9)},
        {"undefined + long", MakeUndefined(), 0, MakeLong(9), 15, MakeUndefined()},
        {"integer left", MakeInteger(1), 0, MakeLong(1), 15, MakeUndefined()},
    };
    for (const OperatorCase& c : cases) {
        LanguageValueRecord result;
        // The last argument asks for the right operand to be negated first; this table leaves it
        // off.
        int16_t error = EvalBinaryOperator(c.left, c.right, c.op, result, false);
        EXPECT_EQ(error, c.error) << c.what;
        // Compared even when an error was expected, which proves that the result is undefined in
        // those rows.
        EXPECT_TRUE(SameScalar(result, c.expected)) << c.what << ": type " << int(result.type);
        ClearValue(result);
    }
}

TEST(OperatorsTest, NegatedRightOperandAndFixedStrings)
{
    LanguageValueRecord r;
    EXPECT_EQ(EvalBinaryOperator(MakeLong(5), MakeLong(INT32_MIN), 0, r, true), 0);
    // Negating INT32_MIN gives INT32_MIN again, so the sum is 5 - 2147483648 = -2147483643. The
    // expected value is computed unsigned, because the signed form would overflow.
    EXPECT_EQ(r.Long(), int32_t(5u + 2147483648u)) << "negating MIN wraps";

    // 200 + 100 characters exceed the 255 that a length byte can express, so the join has to
    // change its type to text instead of being cut.
    LanguageValueRecord a = Fixed(std::string(200, 'a')), b = Fixed(std::string(100, 'b'));
    ASSERT_EQ(EvalBinaryOperator(a, b, 0, r, false), 0);
    ASSERT_EQ(r.type, kLvText);
    EXPECT_EQ(r.TextCount(), 300);
    ClearValue(r);

    ASSERT_EQ(EvalBinaryOperator(Fixed("ab"), Fixed("cd"), 0, r, false), 0);
    ASSERT_EQ(r.type, kLvFixedString) << "short joins stay fixed strings";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.FixedText() + 1), r.FixedText()[0]), "abcd");

    LanguageValueRecord t = Text("x");
    ASSERT_EQ(EvalBinaryOperator(Fixed("ab"), t, 0, r, false), 0);
    EXPECT_EQ(TextOf(r), "abx") << "a fixed string beside a text is a text";
    ClearValue(r);
    // The operand is released separately from the result: the join made its own storage and did
    // not take over that of t.
    ClearValue(t);
}

// Both operations cut silently and return 0. 31990 + 20 characters would be 32010, so the last ten
// are lost; 20000 times "ab" would be 40000, so the repetition ends after 16000 copies. A caller
// cannot tell from the error code that text is missing.
TEST(OperatorsTest, ConcatenationAndRepetitionStopAt32000Characters)
{
    LanguageValueRecord big = MakeText(std::string(31990, 'a').data(), 31990);
    LanguageValueRecord tail = Text(std::string(20, 'b'));
    LanguageValueRecord r;
    ASSERT_EQ(EvalBinaryOperator(big, tail, 0, r, false), 0);
    EXPECT_EQ(r.TextCount(), 32000);
    ClearValue(r);
    LanguageValueRecord ab = Text("ab");
    ASSERT_EQ(EvalBinaryOperator(ab, MakeLong(20000), 3, r, false), 0);
    EXPECT_EQ(r.TextCount(), 32000);
    ClearValue(r);
    ClearValue(big);
    ClearValue(tail);
    ClearValue(ab);
}

}  // namespace
