// The operator bodies of the second command switch against the evaluator: each
// operator runs as a method expression typed as text and by its number, and both
// give the same answer.
#include "language/commands/OperatorCommands.h"

#include "language/code/Tokeniser.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/TokenisedCode.h"
#include "tests/language/commands/CommandHarness.h"
#include "tests/language/runtime/InterpreterFixture.h"

#include <string>
#include <vector>

namespace {

// Most operators run twice here, once as a typed expression through the tokeniser and the
// interpreter and once by calling the registered body with the same values, so the expression
// supplies the expected answer. RunText leaves its results in process variables, which the tests
// read with Var, while ByNumber returns the body's answer itself. The tests of result kinds,
// raised errors and characters of a field call the bodies alone and compare with literal values.
class OperatorCommandsTest : public interptest::InterpreterFixture {
protected:
    void SetUp() override
    {
        InterpreterFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before more is built on the fixture.
        if (HasFatalFailure())
            return;
        for (const char* name : { "Intl.RSR", "Syntax.RSR" }) {
            const int16_t ref = TbResFileOpenByName((testsupport::ShareDir() / name).string(), kTbResPermRead);
            ASSERT_GE(ref, 0) << name << " is shipped";
            fResFiles.push_back(ref);
        }
        BuildDefaultCompareTables();
        InstallOperatorCommands();
        Registers().pendingLanguageError = 0;
    }
    void TearDown() override
    {
        // The test of command 2061 ends with 17 still pending; clearing it here keeps it out of
        // the base teardown.
        Registers().pendingLanguageError = 0;
        InterpreterFixture::TearDown();
    }
    int16_t RunText(const std::string& text)
    {
        // Runs one typed line as a whole method and answers the process's stop code. The code is
        // zeroed before the call, so a stop left by an earlier line is not taken for this one's;
        // the tests take 0 as having run through.
        MethodCodeBuilder method;
        Handle line = NewTokenLine();
        TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true);
        method.AddLine(line);
        MethodCode code = method.Take(true);
        CurrentLanguageProcess().stopCode = 0;
        CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, 0, nullptr, 0);
        DisposeMethodCode(&code);
        return CurrentLanguageProcess().stopCode;
    }
    static void SetVar(const char* name, LanguageValueRecord v)
    {
        SetProcessVariable(PString(name), v);
    }
    // What the body of `number` answers for the two values.
    static LanguageValueRecord ByNumber(int16_t number, LanguageValueRecord a, LanguageValueRecord b,
                                        LanguageValueRecord result = MakeUndefined())
    {
        // The result slot is filled before the call because its kind can change the answer: a
        // fixed string bounds a repetition by its capacity, for instance. Without one the slot
        // starts undefined.
        cmdtest::CallBuilder call(number);
        call.Value(a).Value(b).Result(result);
        RegisteredCommandBody(number)(call.Call());
        LanguageValueRecord out = MakeUndefined();
        // The answer is duplicated before the local builder goes out of scope.
        DuplicateValue(call.ResultValue(), out);
        return out;
    }
    static std::string Text(const LanguageValue& v)
    {
        // Texts need this separate path: the buffer below begins with a length byte and so holds
        // at most 255 characters, while a repeated text here can run to thousands.
        if (v.type == kLvText)
            return interptest::TextOf(v);
        uint8_t s[256] = {};
        GetValueText(v, s);
        return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
    }
};

LanguageValueRecord Fixed(const std::string& s) { return MakeFixedString(80, PString(s)); }
LanguageValueRecord Txt(const std::string& s) { return MakeText(s.data(), int32_t(s.size())); }

TEST_F(OperatorCommandsTest, ComparisonsAnswerAsTheExpressionsOrderThem)
{
    struct Row {
        int16_t number;
        std::function<LanguageValueRecord()> a, b;
    };
    // The operands are functions, not values, because each row needs fresh ones several times: for
    // the variables, for the body and for the failure message. The number goes with the operand
    // kinds: 2051 and 2053 take two fixed strings, 2054 a fixed string and a text, 2055 the
    // reverse, and 2052 two dates.
    const Row rows[] = {
        {2051, [] { return Fixed("abc"); }, [] { return Fixed("abd"); }},
        {2051, [] { return Fixed("b"); }, [] { return Fixed("a"); }},
        {2051, [] { return Fixed("Same"); }, [] { return Fixed("Same"); }},
        {2053, [] { return Fixed("bAlpha"); }, [] { return Fixed("bBeta"); }},
        {2054, [] { return Fixed("abc"); }, [] { return Txt("abd"); }},
        {2054, [] { return Fixed("x"); }, [] { return Txt(""); }},
        {2054, [] { return Fixed(""); }, [] { return Txt(""); }},
        {2055, [] { return Txt(""); }, [] { return Fixed("x"); }},
        {2055, [] { return Txt("zz"); }, [] { return Fixed("za"); }},
        {2055, [] { return Txt(""); }, [] { return Fixed(""); }},
        {2052, [] { return MakeDate(1, 2, 2020); }, [] { return MakeDate(31, 1, 2020); }},
        {2052, [] { return MakeDate(1, 2, 2019); }, [] { return MakeDate(1, 1, 2020); }},
        {2052, [] { return MakeDate(9, 9, 2009); }, [] { return MakeDate(9, 9, 2009); }},
    };
    for (const Row& row : rows) {
        SetVar("vA", row.a());
        SetVar("vB", row.b());
        ASSERT_EQ(0, RunText("vLess:=vA<vB"));
        ASSERT_EQ(0, RunText("vSame:=vA=vB"));
        const bool less = Var(kScopeProcess, "vLess").Boolean(), same = Var(kScopeProcess, "vSame").Boolean();
        const LanguageValueRecord r = ByNumber(row.number, row.a(), row.b());
        ASSERT_EQ(r.type, kLvInteger) << row.number;
        // The body gives one three-way answer where the language has two comparisons, so both are
        // folded into -1, 0 or 1. 1 February 2020 against 31 January 2020 is neither less nor the
        // same, hence 1, though its day number is the smaller.
        EXPECT_EQ(r.Integer(), same ? 0 : less ? -1 : 1) << row.number << " " << Text(row.a()) << " / " << Text(row.b());
    }
}

TEST_F(OperatorCommandsTest, RepetitionAndDateArithmeticGiveTheExpressionsValues)
{
    struct Row {
        int16_t number;
        const char* expression;
        std::function<LanguageValueRecord()> a, b;
    };
    // Repetition is tried with the count on either side and with counts of 0 and -4. The dates
    // cross the awkward places of the calendar: 1 March 2024 less one day is 29 February, and 31
    // December 2020 plus 366 days is 1 January 2022. The last row adds to the empty date.
    const Row rows[] = {
        {2056, "vR:=vA*vB", [] { return Txt("ab"); }, [] { return MakeLong(3); }},
        {2056, "vR:=vB*vA", [] { return MakeLong(2); }, [] { return Txt("xyz"); }},
        {2056, "vR:=vA*vB", [] { return Txt("ab"); }, [] { return MakeLong(0); }},
        {2056, "vR:=vA*vB", [] { return Txt("ab"); }, [] { return MakeLong(-4); }},
        {2057, "vR:=vA-vB", [] { return MakeDate(1, 3, 2024); }, [] { return MakeDate(1, 2, 2024); }},
        {2057, "vR:=vA-vB", [] { return MakeDate(1, 1, 2020); }, [] { return MakeDate(1, 1, 2021); }},
        {2057, "vR:=vA-vB", [] { return MakeDate(5, 5, 2005); }, [] { return MakeDate(5, 5, 2005); }},
        {2058, "vR:=vA-vB", [] { return MakeDate(1, 3, 2024); }, [] { return MakeLong(1); }},
        {2059, "vR:=vA+vB", [] { return MakeDate(31, 12, 2020); }, [] { return MakeLong(366); }},
        {2059, "vR:=vA+vB", [] { return MakeDate(0, 0, 0); }, [] { return MakeLong(3); }},
    };
    for (const Row& row : rows) {
        SetVar("vA", row.a());
        SetVar("vB", row.b());
        ASSERT_EQ(0, RunText(row.expression)) << row.expression;
        const LanguageValueRecord expression = Var(kScopeProcess, "vR");
        const LanguageValueRecord body =
            row.number == 2056 && row.a().type != kLvText ? ByNumber(row.number, row.a(), row.b())
                                                          : ByNumber(row.number, row.a(), row.b());
        // The kinds must agree before the values are read, since the branch is chosen by the
        // body's kind and then applied to both.
        ASSERT_EQ(body.type, expression.type) << row.number << " " << row.expression;
        if (body.type == kLvText)
            EXPECT_EQ(Text(body), Text(expression)) << row.number;
        else if (body.type == kLvReal)
            EXPECT_DOUBLE_EQ(body.Real(), expression.Real()) << row.number;
        else if (body.type == kLvDate) {
            // The three 16-bit parts of a date lie at offsets 2, 4 and 6 and are compared
            // together.
            EXPECT_EQ(std::vector<int16_t>({body.Get<int16_t>(2), body.Get<int16_t>(4), body.Get<int16_t>(6)}),
                      std::vector<int16_t>(
                          {expression.Get<int16_t>(2), expression.Get<int16_t>(4), expression.Get<int16_t>(6)}))
                << row.number;
        }
    }
}

TEST_F(OperatorCommandsTest, TheResultsKindBoundsTheRepetitionAndTheDifference)
{
    // A string of capacity 5 takes "ab" twice: a third copy would not fit.
    EXPECT_EQ(Text(ByNumber(2056, Txt("ab"), MakeLong(3), MakeFixedString(5, PString("")))), "abab");
    // A text stops at 32,767 characters, in whole copies.
    const LanguageValueRecord longText = ByNumber(2056, Txt("abc"), MakeLong(20000));
    // 20,000 copies of three characters would make 60,000. The most that fits in whole copies is
    // 10,922 of them, 32,766 characters.
    EXPECT_LE(Text(longText).size(), size_t(32767));
    EXPECT_EQ(Text(longText).size() % 3, size_t(0));
    EXPECT_EQ(ByNumber(2057, MakeDate(10, 1, 2020), MakeDate(1, 1, 2020), MakeLong(0)).Long(), 9);
    // With this result kind the same nine days answer 0. The slot starts at 7 so that a written
    // zero can be told from a slot left alone.
    EXPECT_EQ(ByNumber(2057, MakeDate(10, 1, 2020), MakeDate(1, 1, 2020), MakeLong8(7)).Long8(), 0);
}

TEST_F(OperatorCommandsTest, RaisingAnErrorByNumberKeepsTheLastError)
{
    // The 3 is a marker: the body must put 17 in the pending error and leave this one as it was.
    CurrentLanguageProcess().lastLanguageError = 3;
    cmdtest::CallBuilder call(2061);
    call.Long(17);
    RegisteredCommandBody(2061)(call.Call());
    EXPECT_EQ(Registers().pendingLanguageError, 17);
    EXPECT_EQ(CurrentLanguageProcess().lastLanguageError, 3);
}

TEST_F(OperatorCommandsTest, ACharacterOfATextFieldIsReadAndWrittenInPlace)
{
    cmdtest::FakeTableStore store;
    store.Install();
    store.fields[{1, 2}] = {kLvText, Txt("hello")};
    struct Read {
        int32_t position, code;
    };
    // Positions count from 0, so 4 is the last letter of "hello"; 5 and -1 lie outside it and read
    // as code 0.
    for (const Read& r : {Read{0, 'h'}, Read{4, 'o'}, Read{5, 0}, Read{-1, 0}}) {
        // The starting -7 shows that the 0 for a position outside the text was really written.
        SetVar("vC", MakeLong(-7));
        cmdtest::CallBuilder call(2064);
        call.Field(1, 2).Variable("vC").Long(r.position);
        RegisteredCommandBody(2064)(call.Call());
        EXPECT_EQ(Var(kScopeProcess, "vC").Long(), r.code) << "position " << r.position;
    }
    // Position 0 makes "Jello", 5 and -1 are passed over, and 4 makes "Jelly". The valid write
    // comes last, so it also shows that the refused ones did not stop later writes.
    for (int32_t position : {0, 5, -1, 4}) {
        cmdtest::CallBuilder call(2065);
        call.Field(1, 2).Long(position == 0 ? 'J' : 'y').Long(position);
        RegisteredCommandBody(2065)(call.Call());
    }
    EXPECT_EQ(Text(store.fields[{1, 2}].value), "Jelly") << "positions outside the text change nothing";
    // Positions outside the text raise no error either, in reading or in writing.
    EXPECT_EQ(Registers().pendingLanguageError, 0);
}

} // namespace
