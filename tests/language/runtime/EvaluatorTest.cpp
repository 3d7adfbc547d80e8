/*
 * Builds token lines by hand, runs them through the interpreter and checks the value and the
 * process's stop code. Most lines go through Eval, while one test runs a method and another calls
 * ExecuteTokens on a fiber of its own. The stop code stays set in the process after an error, so a
 * loop that expects errors must clear it before each case. The last test checks how texts compare,
 * down to accents and case.
 */
#include "host/Fiber.h"
#include "tests/language/runtime/InterpreterFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using interptest::InterpreterFixture;
using interptest::TextOf;

class EvaluatorTest : public InterpreterFixture {};

struct ExpressionCase {
    const char* what;
    std::function<void(TokenLineBuilder&)> build;
    double expected;
};

TEST_F(EvaluatorTest, ExpressionsRunLeftToRightAndParenthesesGroup)
{
    // There is no operator precedence: 2 + 3 * 4 is (2 + 3) * 4 = 20, and parentheses are needed
    // to get 14. A leading minus applies to its operand alone, so - 5 + 2 is -3 and not -7.
    const ExpressionCase cases[] = {
        {"2 + 3 * 4", [](TokenLineBuilder& b) { b.Long(2).Operator(0).Long(3).Operator(3).Long(4); }, 20},
        {"2 + (3 * 4)",
         [](TokenLineBuilder& b) {
             b.Long(2).Operator(0).Kind(kTokOpenParen).Long(3).Operator(3).Long(4).Kind(kTokCloseParen);
         },
         14},
        {"- 5 + 2", [](TokenLineBuilder& b) { b.Operator(1).Long(5).Operator(0).Long(2); }, -3},
        {"- - 5", [](TokenLineBuilder& b) { b.Operator(1).Operator(1).Long(5); }, 5},
        {":= 4 (a leading assignment is skipped)", [](TokenLineBuilder& b) { b.Kind(kTokAssign).Long(4); }, 4},
        {"10 - 2.5", [](TokenLineBuilder& b) { b.Long(10).Operator(1).Real(2.5); }, 7.5},
    };
    for (const ExpressionCase& c : cases) {
        TokenLineBuilder b;
        c.build(b);
        LanguageValueRecord v = Eval(b);
        EXPECT_EQ(Stop(), 0) << c.what;
        // Long and real results are both read as a double. A result of another type becomes -999,
        // which no case expects, so it fails instead of being misread.
        double got = v.type == kLvLong ? v.Long() : v.type == kLvReal ? v.Real() : -999;
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST_F(EvaluatorTest, ErrorsStopTheExpressionWithTheirNumber)
{
    struct ErrorCase {
        const char* what;
        std::function<void(TokenLineBuilder&)> build;
        int16_t error;
    } cases[] = {
        {"assignment after an operand", [](TokenLineBuilder& b) { b.Long(1).Kind(kTokAssign).Long(2); }, 49},
        {"operator where an operand is expected", [](TokenLineBuilder& b) { b.Operator(6).Long(2); }, 50},
        {"true + false",
         [](TokenLineBuilder& b) { b.Command(214).Operator(0).Command(215); }, 11},
        {"a text compared with a number", [](TokenLineBuilder& b) { b.Alpha("a").Operator(6).Long(1); }, 15},
        {"a line kept as text", [](TokenLineBuilder& b) { b.Text(kTokTextLine, "what?"); }, 48},
    };
    for (const ErrorCase& c : cases) {
        // The stop code left by the previous case would otherwise still be there when this line
        // runs.
        CurrentLanguageProcess().stopCode = 0;
        TokenLineBuilder b;
        c.build(b);
        LanguageValueRecord v = Eval(b);
        ClearValue(v);
        EXPECT_EQ(Stop(), c.error) << c.what;
    }
}

TEST_F(EvaluatorTest, VariablesParametersAndCharacters)
{
    LanguageValueRecord t = MakeText("hello", 5);
    SetVariable(kScopeProcess, t, PString("vText"), 0);
    TokenLineBuilder b;
    // Builds vText[[2]], a single character picked by its position. Positions start at 1, so 2 in
    // "hello" gives "e".
    b.Named(kTokProcessVariable, "vText").Kind(kTokOpenBracket).Long(2).Kind(kTokCloseBracket);
    LanguageValueRecord v = Eval(b);
    EXPECT_EQ(TextOf(v), "e");
    ClearValue(v);

    // A parameter beyond the count is undefined, not an error.
    AddMethod("Param", {TokenLineBuilder().Parameter(0).Kind(kTokAssign).Parameter(5).Take()});
    // One parameter is given while the method reads its fifth, so the result is undefined and the
    // stop code stays 0.
    LanguageValueRecord r = Run("Param", {MakeLong(1)});
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(r.type, kLvUndefined);
}

// Deep parentheses on a process's fiber stop with the stack alert before the guard.
struct DeepState {
    int depth = 0;
    int16_t stop = 0;
    InterpreterFixture* fixture = nullptr;
};
DeepState gDeep;

void DeepEntry(void*)
{
    TokenLineBuilder b;
    // The parentheses are opened but not closed: the run is expected to stop while still going
    // deeper, before it could miss the closing ones.
    for (int i = 0; i < gDeep.depth; ++i)
        b.Kind(kTokOpenParen);
    b.Long(1);
    Handle line = b.Take();
    LanguageValueRecord out;
    ExecuteTokens(nullptr, 0, line, kExpressionMode, out, 0, 0, 0, 0, nullptr, nullptr);
    // Take() handed the line over to this function, so it is disposed here once the run is done
    // with it.
    TbHandleDispose(line);
    gDeep.stop = CurrentLanguageProcess().stopCode;
}

TEST_F(EvaluatorTest, DeepNestingStopsWithTheStackOverflowAlert)
{
    gDeep = DeepState{};
    gDeep.depth = 20000;
    Fiber* fiber = Fiber::Create(DeepEntry, nullptr);
    ASSERT_NE(fiber, nullptr);
    Fiber::SwitchTo(fiber);
    // Control is back here after the switch. The fiber must have run to its end before it is
    // deleted and before the stop code it stored is read.
    ASSERT_TRUE(fiber->Finished());
    Fiber::Delete(fiber);
    EXPECT_EQ(gDeep.stop, kStopStackOverflow);
    EXPECT_EQ(DialogScript().LastAlertRequest().dialogId, 999);
}

}  // namespace

// Texts compare in the system's order: an accented letter between its base letter and
// the next one, case ignored by "=" and weighed by "<" only where nothing else differs.
TEST_F(EvaluatorTest, TextsCompareInTheSystemsOrder)
{
    // The characters above ASCII are single Mac Roman bytes. The literals are split after such a
    // byte because a hex escape takes in every hex digit that follows: "\x8Ecole" would read the
    // "c" as part of the escape.
    struct Case {
        const char* left;
        uint8_t op; // 4 <, 5 >, 6 =, 7 #
        const char* right;
        bool expected;
    } cases[] = {
        { "\x8E", 4, "f", true },          // é < f
        { "e", 4, "\x8E", true },          // e < é
        { "\x8E", 6, "\x83", true },       // é = É
        { "\x8E", 6, "e", false },         // é # e
        { "\x83", 4, "\x8E", false },      // É is not below é: lower case first
        { "\x8E", 4, "\x83", true },
        { "\x8E" "cole", 4, "ecrire", true }, // an accent weighs less than a later letter
        { "\xCF" "uvre", 6, "\xCE" "UVRE", true }, // œuvre = ŒUVRE
        { "\xCB", 4, "b", true },          // À < b
        { "Zebra", 5, "apple", true },
        { "a-b", 4, "ab", true },
        { "a", 7, "A", false },
    };
    for (const Case& c : cases) {
        TokenLineBuilder b;
        b.Alpha(c.left).Operator(c.op).Alpha(c.right);
        LanguageValueRecord v = Eval(b);
        // A comparison that stops has no result worth reading, so the test ends here and names the
        // case.
        ASSERT_EQ(Stop(), 0) << c.left << ' ' << int(c.op) << ' ' << c.right;
        ASSERT_EQ(v.type, kLvBoolean);
        EXPECT_EQ(v.Boolean(), c.expected) << c.left << ' ' << int(c.op) << ' ' << c.right;
    }
}
