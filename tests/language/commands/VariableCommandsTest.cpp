// The array commands through their bodies on process variables: declarations and
// their element sizes, appending, searching, paired sorts, copies and the errors of
// parameters that are no arrays.
#include "language/commands/VariableCommands.h"

#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/Arrays.h"
#include "tests/language/commands/CommandHarness.h"
#include "toolbox/Reals.h"

#include <cstdio>

#include <string>
#include <vector>

namespace {

using cmdtest::CallBuilder;

// Each test builds a call, lets Run execute the body registered for its number, and then reads the
// process variable, the result slot or the recorded errors. Append and Size wrap two commands that
// several tests share, and Elements flattens an array into one string that can be compared.
// Variables and errors outlast a single call, so a later step works on what an earlier one left,
// and the list of errors must be cleared before a second error can be seen through First().
// ExpectNoLeaks comes last in each test, after the values have been read.
class VariableCommandsTest : public cmdtest::CommandFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes up first. The bodies must be installed before the first Run,
        // which finds them by number alone.
        CommandFixture::SetUp();
        InstallVariableCommands();
    }
    // The body works on the builder's own call record, so the result can be read from b once this
    // returns.
    void Run(CallBuilder& b)
    {
        CommandCall& call = b.Call();
        SelectCommandBody(call.number)(call);
    }
    void Append(const char* name, LanguageValueRecord v)
    {
        CallBuilder b(911);
        b.Variable(name).Value(v);
        Run(b);
    }
    int32_t Size(const char* name)
    {
        // The result slot is prepared as a long because the size is read back from it with Long().
        CallBuilder b(274);
        b.Variable(name).Result(MakeLong(0));
        Run(b);
        return b.ResultValue().Long();
    }
    // The elements 1 ... n as texts.
    std::string Elements(const char* name)
    {
        LanguageValueRecord a = Var(name);
        std::string out;
        for (int32_t i = 1; i <= a.ArrayCount(); ++i) {
            LanguageValueRecord e;
            GetArrayElement(a, i, -1, true, e);
            std::string text;
            // Numbers print as whole numbers and a real loses its fraction, so 5 and 6 read "5,6"
            // whichever of the three kinds holds them.
            if (e.type == kLvLong || e.type == kLvInteger || e.type == kLvReal) {
                text = std::to_string(e.type == kLvReal ? int32_t(e.Real()) : e.type == kLvLong ? e.Long() : e.Integer());
            } else {
                // A Pascal string keeps its length in the first byte, so 256 bytes take the
                // longest one, 255 characters.
                uint8_t s[256] = {};
                GetValueText(e, s);
                text = PStr(s);
            }
            out += (i > 1 ? "," : "") + text;
            // The record ends with this pass, so what it holds is given back here, while it can
            // still be reached.
            ClearValue(e);
        }
        return out;
    }
};

TEST_F(VariableCommandsTest, DeclarationsGiveKindSizeAndElementSize)
{
    struct Row {
        int16_t number;
        int32_t length; // 218 only
        int32_t size;
        uint8_t kind;
        int32_t elementSize; // string arrays
    };
    // The string rows fit a length capped at 255, plus one byte, rounded up to even: 10 gives 11
    // and then 12, 0 gives 1 and then 2, 300 gives 255 and then 256.
    const Row rows[] = {
        {221, 0, 3, kLvLongArray, 0},  {219, 0, 2, kLvRealArray, 0},    {222, 0, 4, kLvTextArray, 0},
        {224, 0, 1, kLvDateArray, 0},  {223, 0, 20, kLvBooleanArray, 0}, {220, 0, 0, kLvIntegerArray, 0},
        {218, 300, 2, kLvStringArray, 256}, {218, 0, 2, kLvStringArray, 2}, {218, 10, 1, kLvStringArray, 12},
    };
    for (const Row& row : rows) {
        CallBuilder b(row.number);
        // The string length comes before the variable, the array size after it; the other
        // declarations take no length.
        if (row.number == 218)
            b.Long(row.length);
        b.Variable("aV").Long(row.size);
        Run(b);
        LanguageValueRecord a = Var("aV");
        EXPECT_EQ(a.type, row.kind) << row.number;
        EXPECT_EQ(a.ArrayCount(), row.size) << row.number;
        if (row.kind == kLvStringArray) {
            // A string array begins its data with the element size as a 16-bit word, ahead of the
            // elements.
            int16_t word = 0;
            std::memcpy(&word, *a.DataHandle(), 2);
            EXPECT_EQ(word, row.elementSize) << row.length;
        }
        // The next row must start from an undefined variable, not from an array of the previous
        // kind.
        LanguageValueRecord undefined = MakeUndefined();
        SetVar("aV", undefined);
    }
    // A negative size leaves the variable alone.
    SetVar("aN", MakeLong(4));
    CallBuilder negative(221);
    negative.Variable("aN").Long(-1);
    Run(negative);
    EXPECT_EQ(Var("aN").type, kLvLong);
    ExpectNoLeaks();
}

TEST_F(VariableCommandsTest, AppendingStartsAnArrayOfTheValuesKind)
{
    Append("aD", MakeDate(3, 4, 2021));
    LanguageValueRecord d = Var("aD");
    EXPECT_EQ(d.type, kLvDateArray);
    EXPECT_EQ(d.ArrayCount(), 1);
    Append("aL", MakeLong(5));
    // The array keeps the kind of its first value: the real 6 is stored as a long and raises no
    // error.
    Append("aL", MakeReal(6));
    EXPECT_EQ(Elements("aL"), "5,6");
    EXPECT_EQ(Size("aL"), 2);
    EXPECT_EQ(errors.First(), 0);
    // Text is not converted to a long. First() reports the earliest error, so the check for 0 has
    // to stand before this append.
    Append("aL", MakeText("x", 1));
    EXPECT_EQ(errors.First(), kErrorWrongElementType);
    ExpectNoLeaks();
}

TEST_F(VariableCommandsTest, ParametersThatAreNoArraysAreRefused)
{
    SetVar("vN", MakeLong(1));
    for (int16_t number : {274, 230, 229, 226}) {
        // Both the recorded errors and the pending one are reset, so First() belongs to this
        // number and not to the one before.
        errors.raised.clear();
        Registers().pendingLanguageError = 0;
        CallBuilder b(number);
        b.Variable("vN").Long(1);
        Run(b);
        EXPECT_EQ(errors.First(), kErrorNotAnArray) << number;
    }
    errors.raised.clear();
    Registers().pendingLanguageError = 0;
    // A plain value in the array's place gives a different error from a variable of the wrong
    // type.
    CallBuilder value(274);
    value.Long(3);
    Run(value);
    EXPECT_EQ(errors.First(), kErrNotAVariable);
    ExpectNoLeaks();
}

TEST_F(VariableCommandsTest, FindGivesTheFirstMatchFromTheStart)
{
    for (int32_t v : {4, 8, 4, 2})
        Append("aF", MakeLong(v));
    struct Row {
        int32_t sought, start, expected;
    };
    // The array is 4, 8, 4, 2. Seeking 4 from element 2 passes over the 8 and gives 3; 9 is absent
    // and a start of 5 lies past the end, so both give -1.
    for (const Row row : {Row{4, -1, 1}, Row{4, 2, 3}, Row{9, -1, -1}, Row{2, 5, -1}, Row{8, 1, 2}}) {
        CallBuilder b(230);
        b.Variable("aF").Long(row.sought);
        // A start of -1 in a row means that the parameter is left out, which searches from the
        // first element.
        if (row.start >= 0)
            b.Long(row.start);
        b.Result(MakeLong(0));
        Run(b);
        EXPECT_EQ(b.ResultValue().Long(), row.expected) << row.sought << " from " << row.start;
    }
    errors.raised.clear();
    {
        // Searching a long array for the text "4" is an error, not a search for the number 4.
        CallBuilder wrongKind(230);
        wrongKind.Variable("aF").Text("4");
        Run(wrongKind);
    }
    EXPECT_EQ(errors.First(), kErrorWrongElementType);
    ExpectNoLeaks();
}

TEST_F(VariableCommandsTest, SortingKeepsPairsTogetherInBothDirections)
{
    const std::vector<std::string> names = {"pear", "apple", "fig"};
    // Prices rank like the names, apple 1, fig 2, pear 3, so a pair torn apart by the sort shows
    // up in one of the two lists.
    const std::vector<int32_t> prices = {3, 1, 2};
    for (size_t i = 0; i < names.size(); ++i) {
        Append("aT", MakeText(names[i].data(), int32_t(names[i].size())));
        Append("aP", MakeLong(prices[i]));
    }
    CallBuilder up(229);
    up.Variable("aT").Variable("aP");
    Run(up);
    EXPECT_EQ(Elements("aT"), "apple,fig,pear");
    EXPECT_EQ(Elements("aP"), "1,2,3");
    CallBuilder down(229);
    // The operator after an array asks for descending order; without it, as above, the order
    // ascends. The arrays enter already sorted upwards, so this call has to reverse both.
    down.Variable("aP").Operator(kOperatorLess).Variable("aT");
    Run(down);
    EXPECT_EQ(Elements("aP"), "3,2,1");
    EXPECT_EQ(Elements("aT"), "pear,fig,apple");
    EXPECT_EQ(errors.First(), 0);
    ExpectNoLeaks();
}

TEST_F(VariableCommandsTest, ACopyIsDeepAndClearingUndefinesTheVariable)
{
    Append("aS", MakeText("one", 3));
    CallBuilder copy(226);
    copy.Variable("aS").Variable("aC");
    Run(copy);
    // The source grows after the copy. If the two variables shared their data, "two" would turn up
    // in aC as well.
    Append("aS", MakeText("two", 3));
    EXPECT_EQ(Elements("aC"), "one");
    EXPECT_EQ(Elements("aS"), "one,two");
    CallBuilder clear(89);
    clear.Variable("aS");
    Run(clear);
    EXPECT_EQ(Var("aS").type, kLvUndefined);
    CallBuilder type(295);
    // The copy is asked for its type after its source was cleared, so it must have survived that
    // too.
    type.Variable("aC").Result(MakeLong(0));
    Run(type);
    EXPECT_EQ(type.ResultValue().Long(), kLvTextArray);
    CallBuilder elementType(295);
    // With an index the variable parameter names element 1, and the answer is the type of that
    // element instead of the array's.
    elementType.Variable("aC", 1).Result(MakeLong(0));
    Run(elementType);
    EXPECT_EQ(elementType.ResultValue().Long(), 2);
    ExpectNoLeaks();
}

} // namespace

namespace {

TEST_F(VariableCommandsTest, DeclarationsConvertWhatTheyCanKeep)
{
    struct Row {
        const char* what;
        int16_t number;
        LanguageValueRecord before;
        uint8_t kind;
        std::string expected; // the value's text
    };
    // Some pairs convert the old value and others start over: the long 7 becomes the real 7, but
    // the long 3 gives False as a boolean and the real 5 gives 0 as an eight-byte integer. The
    // expected long for 2.7 comes from RealToLong, so the row follows that function's rounding.
    const Row rows[] = {
        {"a long as real keeps it", 285, MakeLong(7), kLvReal, "7"},
        {"a real as long", 282, MakeReal(2.7), kLvLong, std::to_string(RealToLong(2.7))},
        {"a real as real is left", 285, MakeReal(2.7), kLvReal, "2.7"},
        {"a time as long", 282, MakeTime(65), kLvLong, "65"},
        {"a string as text", 284, MakeFixedString(20, PString("abc")), kLvText, "abc"},
        {"a text as a shorter string", 293, MakeText("abcdef", 6), kLvFixedString, "abc"},
        {"a long as boolean starts empty", 305, MakeLong(3), kLvBoolean, "False"},
        {"a real as eight-byte integer", 354, MakeReal(5), kLvLong8, "0"},
        {"a new variable as date", 307, MakeUndefined(), kLvDate, ""},
    };
    for (const Row& row : rows) {
        SetVar("vD", row.before);
        CallBuilder b(row.number);
        // As with string arrays, the length precedes the variable; 3 cuts "abcdef" to "abc".
        if (row.number == 293)
            b.Long(3);
        b.Variable("vD");
        Run(b);
        LanguageValueRecord v = Var("vD");
        EXPECT_EQ(v.type, row.kind) << row.what;
        std::string text;
        if (v.type == kLvReal) {
            char buffer[32];
            // %g drops trailing zeros, so 7.0 prints as "7" and 2.7 as "2.7".
            std::snprintf(buffer, sizeof buffer, "%g", v.Real());
            text = buffer;
        } else if (v.type == kLvLong || v.type == kLvTime) {
            text = std::to_string(v.Long());
        } else if (v.type == kLvLong8) {
            text = std::to_string(v.Long8());
        } else if (v.type == kLvBoolean) {
            text = v.Boolean() ? "True" : "False";
        } else if (v.type == kLvText || v.type == kLvFixedString) {
            uint8_t s[256] = {};
            GetValueText(v, s);
            text = PStr(s);
        }
        // A date has no branch above and leaves the text empty, so its word at offset 6 is checked
        // for 0 instead.
        if (row.kind != kLvDate)
            EXPECT_EQ(text, row.expected) << row.what;
        else
            EXPECT_EQ(v.Get<int16_t>(6), 0) << row.what;
        LanguageValueRecord undefined = MakeUndefined();
        SetVar("vD", undefined);
    }
    ExpectNoLeaks();
}

} // namespace
