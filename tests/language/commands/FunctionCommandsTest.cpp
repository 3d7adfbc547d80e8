// The number, text and date functions through their bodies, as tables of cases; the
// rounding direction of the caller survives them.
#include "language/commands/FunctionCommands.h"

#include "language/dispatch/CommandNumbers.h"
#include "tests/language/commands/CommandHarness.h"

#include <cfenv>
#include <cmath>
#include <string>

namespace {

using cmdtest::CallBuilder;

class FunctionCommandsTest : public cmdtest::CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        InstallFunctionCommands();
    }
    // Calls the body picked by the command number directly, with no method text or interpreter
    // between.
    static void Run(CallBuilder& b)
    {
        CommandCall& call = b.Call();
        SelectCommandBody(call.number)(call);
    }
    // Long and time results are both read as whole numbers, and other types as a real, so one
    // table can mix functions with different result types.
    static double Number(CallBuilder& b)
    {
        Run(b);
        const LanguageValue& r = b.ResultValue();
        return r.type == kLvLong ? double(r.Long()) : r.type == kLvTime ? double(r.Long()) : r.Real();
    }
    // Types other than text go through a buffer with the length in its first byte, which limits
    // them to 255 characters.
    static std::string Text(CallBuilder& b)
    {
        Run(b);
        const LanguageValue& r = b.ResultValue();
        if (r.type == kLvText)
            return TextOf(r);
        uint8_t s[256] = {};
        GetValueText(r, s);
        return PStr(s);
    }
};

TEST_F(FunctionCommandsTest, NumbersRoundTruncateAndSplit)
{
    struct Row {
        int16_t number;
        double value;
        double second; // places or divisor; NAN when none
        double expected;
    };
    // 94 rounds halves away from zero (-2.5 gives -3) and by decimal digits (1.005 gives 1.01). 95
    // and 8 go down, so -2.5 gives -3 as well, while 9 keeps the sign: -3.25 gives -0.25. 98 takes
    // the sign of the first number and rounds its operands: 7.6 counts as 8, and 8 over 3 leaves
    // 2.
    const Row rows[] = {
        {94, 2.5, 0, 3},          {94, -2.5, 0, -3},      {94, 1.005, 2, 1.01},     {94, 2.4, 0, 2},
        {94, -2.4, 0, -2},        {94, 2.6, 0, 3},        {94, 1234.5678, -2, 1200}, {94, 0.125, 2, 0.13},
        {95, 2.99, 0, 2},         {95, -2.5, 0, -3},      {95, 1.239, 2, 1.23},     {95, 0.3, 1, 0.3},
        {8, 12.9999999999, NAN, 12}, {8, -2.5, NAN, -3},  {8, 7, NAN, 7},           {8, 1e15 + 0.5, NAN, 1e15},
        {9, 3.25, NAN, 0.25},     {9, -3.25, NAN, -0.25}, {9, 4, NAN, 0},           {9, 0.1, NAN, 0.1},
        {98, 7, 3, 1},            {98, -7, 3, -1},        {98, 7.6, 3, 2},          {98, 7, 0, 0},
        {99, -3.5, NAN, 3.5},     {99, 2, NAN, 2},
    };
    for (const Row& row : rows) {
        CallBuilder b(row.number);
        b.Real(row.value);
        // NAN is not equal even to itself, so it must be tested with isnan; a 0 is passed on as a
        // real second parameter.
        if (!std::isnan(row.second))
            b.Real(row.second);
        EXPECT_NEAR(Number(b), row.expected, 1e-12) << row.number << " of " << row.value << ", " << row.second;
    }
}

TEST_F(FunctionCommandsTest, LongsStayLongsAndADivisorOfZeroGivesZero)
{
    // The result slot starts as a long, and the type check at the end shows that it remains one
    // for a long parameter.
    CallBuilder mod(98);
    mod.Long(17).Long(5).Result(MakeLong(0));
    EXPECT_EQ(Number(mod), 2);
    CallBuilder byZero(98);
    byZero.Long(17).Long(0).Result(MakeLong(0));
    EXPECT_EQ(Number(byZero), 0);
    CallBuilder integer(8);
    integer.Long(-9).Result(MakeLong(0));
    EXPECT_EQ(Number(integer), -9);
    EXPECT_EQ(integer.ResultValue().type, kLvLong);
}

TEST_F(FunctionCommandsTest, TheCallersRoundingDirectionIsKept)
{
    // The direction is state of the whole thread. It is put back to nearest at the end, since
    // later tests would otherwise calculate with it.
    std::fesetround(FE_UPWARD);
    for (int16_t number : {94, 95, 8}) {
        CallBuilder b(number);
        b.Real(-1.5).Real(0);
        Run(b);
        EXPECT_EQ(std::fegetround(), FE_UPWARD) << number;
    }
    std::fesetround(FE_TONEAREST);
}

TEST_F(FunctionCommandsTest, TextFunctions)
{
    struct Row {
        int16_t number;
        std::string text;
        int32_t a, b; // -1: not given
        std::string expected;
    };
    // Positions count from 1: 2 and 3 take "ell", 7 lies past the end and gives "", and 0 with 2
    // still gives "he". The literals are split after \x8e and \x83 because a following c would be
    // read as another hex digit.
    const Row rows[] = {
        {12, "hello", 7, -1, ""},       {12, "hello", 2, 3, "ell"},  {12, "hello", 0, 2, "he"},
        {12, "hello", 4, -1, "lo"},     {12, "hello", 2, 0, ""},     {13, "ab\x8e" "c", -1, -1, "AB\x83" "C"},
        {14, "AB\x83" "C", -1, -1, "ab\x8e" "c"}, {13, "1-z", -1, -1, "1-Z"},
    };
    for (const Row& row : rows) {
        CallBuilder b(row.number);
        b.Text(row.text);
        if (row.a >= 0)
            b.Long(row.a);
        if (row.b >= 0)
            b.Long(row.b);
        EXPECT_EQ(Text(b), row.expected) << row.number << " " << row.text << " " << row.a << " " << row.b;
    }
    struct Count {
        int16_t number;
        std::string first, second;
        double expected;
    };
    // 15 gives the position of the first text in the second, 4 for "lo" in "hello", and 0 when it
    // is absent or empty.
    const Count counts[] = {
        {15, "lo", "hello", 4}, {15, "x", "hello", 0}, {15, "", "hello", 0}, {16, "", "", 0},
        {16, "hello", "", 5},   {91, "", "", 0},       {91, "A", "", 65},   {11, "12.5", "", 12.5},
        {11, "-3", "", -3},
    };
    for (const Count& row : counts) {
        CallBuilder b(row.number);
        b.Text(row.first);
        // Only 15 takes two texts; the other rows leave second empty and unused.
        if (row.number == 15)
            b.Text(row.second);
        EXPECT_EQ(Number(b), row.expected) << row.number << " " << row.first;
    }
    CallBuilder character(90);
    character.Long(66);
    EXPECT_EQ(Text(character), "B");
    CallBuilder truth(11);
    truth.Bool(true);
    EXPECT_EQ(Number(truth), 1);
    CallBuilder digits(10);
    digits.Long(-42);
    EXPECT_EQ(Text(digits), "-42");
}

TEST_F(FunctionCommandsTest, DateParts)
{
    struct Row {
        int16_t number;
        int32_t expected;
    };
    // 14 July 2020 was a Tuesday: day 3 of the week from Sunday.
    for (const Row row : {Row{23, 14}, Row{24, 7}, Row{25, 2020}, Row{114, 3}}) {
        CallBuilder b(row.number);
        b.Date(14, 7, 2020);
        EXPECT_EQ(Number(b), row.expected) << row.number;
    }
    // An empty date gives 0, which no weekday uses, as they run from 1.
    CallBuilder empty(114);
    empty.Date(0, 0, 0);
    EXPECT_EQ(Number(empty), 0);
    // The clock has no fixed answer, so only the type and the range are checked: a day has 86400
    // seconds, counted from 0.
    CallBuilder now(178);
    Run(now);
    EXPECT_EQ(now.ResultValue().type, kLvTime);
    EXPECT_GE(now.ResultValue().Long(), 0);
    EXPECT_LT(now.ResultValue().Long(), 86400);
}

TEST_F(FunctionCommandsTest, VarianceOverFewerThanTwoValuesIsZero)
{
    // The parameters are count, sum and sum of squares. The divisor, count × (count - 1), is 0 for
    // both of these counts, hence the fixed answer.
    EXPECT_EQ(VarianceOf(0, 0, 0), 0);
    EXPECT_EQ(VarianceOf(1, 5, 25), 0);
    // 1, 2, 3: (3 × 14 - 36) / (3 × 2).
    EXPECT_DOUBLE_EQ(VarianceOf(3, 6, 14), 1);
}

TEST_F(FunctionCommandsTest, AFunctionWithoutItsParameterRaisesAnError)
{
    for (int16_t number : {8, 12, 16, 94, 98}) {
        // Both the recorded errors and the pending one are cleared, so First reports the error of
        // this number and not one left by the number before.
        errors.raised.clear();
        Registers().pendingLanguageError = 0;
        CallBuilder b(number);
        Run(b);
        EXPECT_EQ(errors.First(), kErrTooFewParameters) << number;
    }
}

} // namespace
