// Lines of long arithmetic run by a method (decoded once) give what the general
// evaluator gives for the same tokens, fall back when their values are of other
// types, and are decoded again when their tokens change.
#include "language/runtime/InterpreterInternal.h"
#include "language/services/DebuggerHookServices.h"
#include "tests/language/runtime/InterpreterFixture.h"
#include "tests/language/runtime/RecordingDialogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using interptest::InterpreterFixture;
using Expr = std::function<void(TokenLineBuilder&)>;

// Runs the same tokens in two ways, as lines of a method and through the general evaluator, and
// compares type, payload and stop code. Many tests therefore need no expected values of their own;
// those that have them check that the two ways are not wrong together.
class FastLinesTest : public InterpreterFixture {
protected:
    void SetUp() override
    {
        InterpreterFixture::SetUp();
        // The smallest long is the edge case for wrapping: it has no positive counterpart, so both
        // subtracting 1 and multiplying by -1 leave the range.
        Set("vMin", MakeLong(INT32_MIN));
        Set("vM1", MakeLong(-1));
        Set("vSeven", MakeLong(7));
    }
    static void Set(const char* name, LanguageValueRecord v) { SetVariable(kScopeProcess, v, PString(name), 0); }
    // Returns the builder so that calls nest from the inside out: V(V(t, a).Operator(op), b) adds
    // a, then the operator, then b.
    static TokenLineBuilder& V(TokenLineBuilder& b, const char* name) { return b.Named(kTokProcessVariable, name); }

    // $0 := expr, run as a method; its result.
    LanguageValueRecord RunAsMethod(const std::string& name, const Expr& expr)
    {
        TokenLineBuilder b;
        b.Parameter(0).Kind(kTokAssign);
        expr(b);
        AddMethod(name, {b.Take()});
        return Run(name);
    }
    // The same expression through the general evaluator.
    LanguageValueRecord Evaluate(const Expr& expr)
    {
        // Here the tokens are the bare expression, without the "$0 :=" that the method's line has
        // in front.
        TokenLineBuilder b;
        expr(b);
        return Eval(b);
    }
};

struct OperatorCase {
    const char* what;
    Expr expr;
};

TEST_F(FastLinesTest, LongArithmeticMatchesTheGeneralEvaluator)
{
    // The returned function captures by value because it is called after this lambda has ended.
    // References to a, op and b would be dangling by then.
    auto binary = [](const char* a, uint8_t op, const char* b) {
        return [=](TokenLineBuilder& t) { V(V(t, a).Operator(op), b); };
    };
    auto withConstant = [](const char* a, uint8_t op, int32_t n) {
        return [=](TokenLineBuilder& t) { V(t, a).Operator(op).Long(n); };
    };
    // The cases sit at the edges of long arithmetic: wrapping, a zero divisor, a shift count above
    // 31, a shift of the sign bit. Some results are no longs, such as the comparisons and 7 / 2,
    // and their type has to agree too.
    const OperatorCase cases[] = {
        {"min - 1 wraps", withConstant("vMin", 1, 1)},
        {"min * -1 wraps", binary("vMin", 3, "vM1")},
        {"min \\ -1", binary("vMin", 16, "vM1")},
        {"min % -1", binary("vMin", 17, "vM1")},
        {"7 \\ 0", withConstant("vSeven", 16, 0)},
        {"shift left by 33", withConstant("vSeven", 21, 33)},
        {"shift right is logical", withConstant("vMin", 20, 31)},
        {"exclusive or", binary("vSeven", 18, "vM1")},
        {"bit set", withConstant("vSeven", 22, 4)},
        {"bit cleared", withConstant("vSeven", 23, 0)},
        {"bit test", withConstant("vSeven", 24, 2)},
        {"less", binary("vMin", 4, "vSeven")},
        {"greater", binary("vMin", 5, "vSeven")},
        {"equal", withConstant("vSeven", 6, 7)},
        {"not equal", withConstant("vSeven", 7, 7)},
        {"at most", withConstant("vSeven", 11, 7)},
        {"at least", withConstant("vM1", 12, 0)},
        {"division gives a real", withConstant("vSeven", 2, 2)},
        {"left to right with parentheses",
         [](TokenLineBuilder& t) {
             t.Kind(kTokOpenParen);
             V(t, "vSeven").Operator(0).Long(1).Kind(kTokCloseParen).Operator(3).Kind(kTokOpenParen);
             // (7 + 1) * (7 - 1) + 2 * 3 runs left to right: 8 * 6 = 48, then 50, then 150.
             // Ordinary precedence would give 54.
             V(t, "vSeven").Operator(1).Long(1).Kind(kTokCloseParen).Operator(0).Long(2).Operator(3).Long(3);
         }},
        {"an undefined operand raises its error", binary("vSeven", 0, "vNone")},
        {"nested parentheses on the right",
         [](TokenLineBuilder& t) {
             V(t, "vSeven").Operator(1).Kind(kTokOpenParen);
             V(t, "vM1").Operator(3).Kind(kTokOpenParen);
             // 7 - (-1 * (7 + 1)) is 7 - (-8) = 15. The left operands have to be kept while the
             // inner parentheses are worked out.
             V(t, "vSeven").Operator(0).Long(1).Kind(kTokCloseParen).Kind(kTokCloseParen);
         }},
        {"a comparison's boolean in arithmetic",
         [](TokenLineBuilder& t) {
             t.Kind(kTokOpenParen);
             V(t, "vSeven").Operator(4).Long(8).Kind(kTokCloseParen).Operator(0).Long(1);
         }},
        {"a variable read twice", binary("vSeven", 3, "vSeven")},
    };
    int n = 0;
    for (const OperatorCase& c : cases) {
        // Each case gets a method name of its own, "M0", "M1" and so on, so that a run cannot find
        // the method of an earlier case.
        LanguageValueRecord fast = RunAsMethod("M" + std::to_string(n++), c.expr);
        const int16_t fastStop = Stop();
        // The fast run's stop code is saved above and then cleared, so that the second run starts
        // without it and sets its own.
        CurrentLanguageProcess().stopCode = 0;
        LanguageValueRecord general = Evaluate(c.expr);
        EXPECT_EQ(fastStop, Stop()) << c.what;
        CurrentLanguageProcess().stopCode = 0;
        EXPECT_EQ(fast.type, general.type) << c.what;
        // Compares ten raw bytes of the payload and not a decoded number, so a difference that
        // Long() or Real() would not show also fails.
        EXPECT_EQ(std::memcmp(fast.payload, general.payload, 10), 0) << c.what;
        ClearValue(fast);
        ClearValue(general);
    }
}

TEST_F(FastLinesTest, OtherTypesAndTargetsTakeTheGeneralPath)
{
    // vT := vSeven + 1 with vT a text, vR := vX * 2 with vX a real, and vSeven := vSeven + 0
    // (unchanged: not counted).
    Set("vT", MakeText("ab", 2));
    Set("vX", MakeReal(1.5));
    TokenLineBuilder toText, fromReal, same;
    // The target holds a text before the line and must hold the long 7 + 1 = 8 after it: an
    // assignment replaces the type along with the value.
    V(V(toText, "vT").Kind(kTokAssign), "vSeven").Operator(0).Long(1);
    V(V(fromReal, "vR").Kind(kTokAssign), "vX").Operator(3).Long(2);
    V(V(same, "vSeven").Kind(kTokAssign), "vSeven").Operator(0).Long(0);
    AddMethod("Mixed", {toText.Take(), fromReal.Take(), same.Take()});
    uint32_t before = 0, after = 0;
    LanguageValueRecord v;
    // The last argument receives the variable's change count. It is read before and after the run,
    // because storing 7 over 7 must leave it as it was.
    GetVariableByName(nullptr, kScopeProcess, PString("vSeven"), v, nullptr, nullptr, &before);
    Run("Mixed");
    GetVariableByName(nullptr, kScopeProcess, PString("vSeven"), v, nullptr, nullptr, &after);
    EXPECT_EQ(Stop(), 0);
    LanguageValueRecord t = Var(kScopeProcess, "vT");
    ASSERT_EQ(t.type, kLvLong);
    EXPECT_EQ(t.Long(), 8);
    LanguageValueRecord r = Var(kScopeProcess, "vR");
    ASSERT_EQ(r.type, kLvReal);
    // 1.5 * 2 has a real on the left, so the result is the real 3.0 although the constant is a
    // long.
    EXPECT_EQ(r.Real(), 3.0);
    EXPECT_EQ(after, before);
}

TEST_F(FastLinesTest, CallsWithLongParametersGoOnAsTheGeneralPathDoes)
{
    TokenLineBuilder add, text, caller;
    add.Parameter(0).Kind(kTokAssign).Parameter(1).Operator(0).Parameter(2);
    AddMethod("Add", {add.Take()});
    text.Parameter(0).Kind(kTokAssign).Alpha("ab");
    AddMethod("Text", {text.Take()});
    // Builds target := method(vSeven; second) and returns the builder, so that a caller can add
    // the rest of the line behind the call.
    auto call = [](TokenLineBuilder& b, const char* target, const char* method, int32_t second) -> TokenLineBuilder& {
        V(b, target).Kind(kTokAssign).Named(kTokMethodCall, method).Kind(kTokOpenParen);
        V(b, "vSeven").Kind(kTokSeparator).Long(second).Kind(kTokCloseParen);
        return b;
    };
    Set("vR", MakeLong(0));
    Set("vS", MakeText("old", 3));
    TokenLineBuilder masked, toText, joined, unknown, general;
    // 7 + 300 = 307, and 307 & 255 = 51. The mask is applied to the call's result and not to its
    // last parameter.
    call(masked, "vR", "Add", 300).Operator(8).Long(255);
    call(toText, "vS", "Add", 1);
    // The method gives the text "ab" where the other calls give a long, so the rest of the line
    // has to join texts: "ab" + "c" is "abc".
    call(joined, "vU", "Text", 0).Operator(0).Alpha("c");
    // The rest meets a real: started again by the general evaluator on the call's result.
    Set("vX", MakeReal(1.5));
    TokenLineBuilder withReal;
    // The call gives 7 + 1 = 8, and the real is then added to it: 9.5. The call's result has to be
    // carried over when the general evaluator takes up the rest.
    V(call(withReal, "vQ", "Add", 1).Operator(0), "vX");
    AddMethod("Caller", {masked.Take(), toText.Take(), joined.Take(), withReal.Take()});
    Run("Caller");
    EXPECT_EQ(Stop(), 0);
    LanguageValueRecord r = Var(kScopeProcess, "vR");
    ASSERT_EQ(r.type, kLvLong);
    EXPECT_EQ(r.Long(), 51);
    LanguageValueRecord sv = Var(kScopeProcess, "vS");
    ASSERT_EQ(sv.type, kLvLong) << "a text target takes the long";
    EXPECT_EQ(sv.Long(), 8);
    EXPECT_EQ(interptest::TextOf(Var(kScopeProcess, "vU")), "abc");
    LanguageValueRecord q = Var(kScopeProcess, "vQ");
    ASSERT_EQ(q.type, kLvReal);
    EXPECT_EQ(q.Real(), 9.5);

    // An unknown method raises the general path's error and leaves the target alone.
    AddMethod("Unknown", {call(unknown, "vR", "Missing", 1).Take()});
    Run("Unknown");
    const int16_t fastStop = Stop();
    CurrentLanguageProcess().stopCode = 0;
    call(general, "vR", "Missing", 1);
    Exec(general);
    // Two runs that both ended without an error would agree as well, so the error itself is
    // checked first.
    EXPECT_NE(fastStop, 0);
    EXPECT_EQ(fastStop, Stop());
    // Still the 51 of the first run: neither failed call has stored anything in its target.
    EXPECT_EQ(Var(kScopeProcess, "vR").Long(), 51);
}

TEST_F(FastLinesTest, ChangedTokensAreDecodedAgain)
{
    LanguageValueRecord first = RunAsMethod("Edited", [](TokenLineBuilder& t) { V(t, "vSeven").Operator(0).Long(1); });
    ASSERT_EQ(first.type, kLvLong);
    EXPECT_EQ(first.Long(), 8);
    // The line's constant written over in place: the same handle, other tokens.
    Handle line = MethodLine(Method(1)->code, 0);
    ASSERT_NE(line, nullptr);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(*line);
    const int32_t size = TbHandleGetSize(line);
    bool patched = false;
    // Looks for a constant token whose 32-bit value, four bytes further on, is 1. Starting at 4
    // keeps bytes[i - 4] inside the line, and the upper limit keeps the four value bytes inside
    // it. The value is moved with memcpy because it may lie at an odd address.
    for (int32_t i = 4; i + 4 <= size && !patched; ++i) {
        int32_t n;
        std::memcpy(&n, bytes + i, 4);
        if (n == 1 && bytes[i - 4] == kTokConstant) {
            n = 100;
            std::memcpy(bytes + i, &n, 4);
            patched = true;
        }
    }
    // If the constant was not found the line is unchanged, and the run below would say nothing
    // about decoding again.
    ASSERT_TRUE(patched);
    LanguageValueRecord second = Run("Edited");
    ASSERT_EQ(second.type, kLvLong);
    // 7 + 100 = 107. A decoded form kept from the first run would still give 8.
    EXPECT_EQ(second.Long(), 107);
}

TEST_F(FastLinesTest, CallsFollowTheMethodsAsTheyChange)
{
    // Builds the one line $0 := $1 op $2, so that the methods below differ in nothing but their
    // operator.
    auto binary = [](uint8_t op) {
        TokenLineBuilder b;
        b.Parameter(0).Kind(kTokAssign).Parameter(1).Operator(op).Parameter(2);
        return b.Take();
    };
    AddMethod("Add", {binary(0)});
    AddMethod("Sub", {binary(1)});
    TokenLineBuilder call;
    V(call, "vR").Kind(kTokAssign).Named(kTokMethodCall, "Add").Kind(kTokOpenParen);
    V(call, "vSeven").Kind(kTokSeparator).Long(3).Kind(kTokCloseParen);
    AddMethod("Caller", {call.Take()});
    Set("vSeven", MakeLong(7));
    Set("vR", MakeLong(0));
    Run("Caller");
    EXPECT_EQ(Var(kScopeProcess, "vR").Long(), 10);
    // The second run meets what the first one has prepared, and must give 7 + 3 = 10 again.
    Run("Caller");
    EXPECT_EQ(Var(kScopeProcess, "vR").Long(), 10);

    // The method's code freed and built again (its handles may be the freed ones).
    DisposeMethodCode(&Method(1)->code);
    MethodCodeBuilder times;
    times.AddLine(binary(3));
    Method(1)->code = times.Take(true);
    Run("Caller");
    // 7 * 3 = 21. The caller's own tokens have not changed, so whatever was kept for it must
    // notice the callee's new code.
    EXPECT_EQ(Var(kScopeProcess, "vR").Long(), 21);

    // The table changed: the name now stands for the other method.
    std::swap(fMethods[0].name, fMethods[1].name);
    // The names are swapped in the fixture's list first and the records are built from it again
    // afterwards. The run below depends on this order.
    RebuildRecords();
    Run("Caller");
    EXPECT_EQ(Stop(), 0);
    // "Add" is now the name of the method that subtracts: 7 - 3 = 4. Holding on to the method
    // found earlier would give 21.
    EXPECT_EQ(Var(kScopeProcess, "vR").Long(), 4);
}

// The callee's single line is $0 := body, and the caller passes it the variable named by first and
// the constant second.
struct OneLineCase {
    const char* what;
    Expr body;  // $0 := body
    const char* first;
    int32_t second;
};

TEST_F(FastLinesTest, OneLineMethodsCalledFromADecodedLineGiveWhatTheirRunGives)
{
    Set("vX", MakeReal(1.5));
    // With 7 and 3 the sum is 10. The other cases leave that plain path: a boolean result, a zero
    // divisor, a third parameter when two are given, a real operand, and $0 read before anything
    // was stored in it.
    const OneLineCase cases[] = {
        {"a sum", [](TokenLineBuilder& t) { t.Parameter(1).Operator(0).Parameter(2); }, "vSeven", 3},
        {"a comparison", [](TokenLineBuilder& t) { t.Parameter(1).Operator(4).Parameter(2); }, "vSeven", 3},
        {"a quotient by zero", [](TokenLineBuilder& t) { t.Parameter(1).Operator(16).Parameter(2); }, "vSeven", 0},
        {"a parameter not given", [](TokenLineBuilder& t) { t.Parameter(3); }, "vSeven", 3},
        {"a real parameter", [](TokenLineBuilder& t) { t.Parameter(1).Operator(0).Parameter(2); }, "vX", 3},
        {"the result read", [](TokenLineBuilder& t) { t.Parameter(0).Operator(0).Parameter(1); }, "vSeven", 3},
    };
    int n = 0;
    for (const OneLineCase& c : cases) {
        const std::string name = "F" + std::to_string(n++);
        TokenLineBuilder body;
        body.Parameter(0).Kind(kTokAssign);
        c.body(body);
        AddMethod(name, {body.Take()});
        auto call = [&](TokenLineBuilder& b) {
            V(b, "vR").Kind(kTokAssign).Named(kTokMethodCall, name).Kind(kTokOpenParen);
            V(b, c.first).Kind(kTokSeparator).Long(c.second).Kind(kTokCloseParen);
        };
        // Called twice in one run: the second call finds the method's lines prepared.
        TokenLineBuilder first, second, general;
        call(first);
        call(second);
        AddMethod("Call" + name, {first.Take(), second.Take()});
        // -5 is a result that no case gives, so a target that the call left alone can be told from
        // one it wrote. It is set again before the general run, so that both start alike.
        Set("vR", MakeLong(-5));
        Run("Call" + name);
        const int16_t fastStop = Stop();
        LanguageValueRecord fast = Var(kScopeProcess, "vR");
        CurrentLanguageProcess().stopCode = 0;
        Set("vR", MakeLong(-5));
        call(general);
        // Runs the same tokens as a single statement and not as a line of a method, which gives
        // the result to compare with.
        Exec(general);
        LanguageValueRecord slow = Var(kScopeProcess, "vR");
        EXPECT_EQ(fastStop, Stop()) << c.what;
        CurrentLanguageProcess().stopCode = 0;
        EXPECT_EQ(fast.type, slow.type) << c.what;
        EXPECT_EQ(std::memcmp(fast.payload, slow.payload, 10), 0) << c.what;
        ClearValue(fast);
        ClearValue(slow);
    }
}

// The two functions add the tokens of the first and second parameter, so a case can pass a whole
// expression and not just a name or a number.
struct ParameterCase {
    const char* what;
    Expr first, second;
};

// Each shape of parameter (a variable, a constant, an expression, one in parentheses,
// one that is not a long), given to a method of one line and to one of two lines that
// writes over its first parameter: the caller's variables and result as the general
// path leaves them.
TEST_F(FastLinesTest, CallParametersOfEveryShapeGiveWhatTheGeneralPathGives)
{
    Set("vX", MakeReal(1.5));
    TokenLineBuilder oneLine, overwrite, difference;
    // $0 := $1 * 3 + $2, so 7 and 3 give 24. With the smallest long and -1 the product wraps back
    // to the smallest long, and adding -1 wraps once more to 2147483647.
    oneLine.Parameter(0).Kind(kTokAssign).Parameter(1).Operator(3).Long(3).Operator(0).Parameter(2);
    AddMethod("OneLine", {oneLine.Take()});
    // $1 := $1 + 100 is a line of its own before the result is worked out. If the parameter shared
    // storage with the caller's variable, vSeven would become 107.
    overwrite.Parameter(1).Kind(kTokAssign).Parameter(1).Operator(0).Long(100);
    difference.Parameter(0).Kind(kTokAssign).Parameter(1).Operator(1).Parameter(2);
    AddMethod("TwoLines", {overwrite.Take(), difference.Take()});
    auto var = [](const char* name) { return [=](TokenLineBuilder& t) { V(t, name); }; };
    auto constant = [](int32_t n) { return [=](TokenLineBuilder& t) { t.Long(n); }; };
    const ParameterCase cases[] = {
        {"a variable and a constant", var("vSeven"), constant(3)},
        {"a constant and a variable", constant(-4), var("vSeven")},
        {"one variable twice", var("vSeven"), var("vSeven")},
        {"values that wrap", var("vMin"), var("vM1")},
        {"an expression first", [](TokenLineBuilder& t) { V(t, "vSeven").Operator(0).Long(1); }, var("vM1")},
        {"a variable in parentheses",
         [](TokenLineBuilder& t) {
             t.Kind(kTokOpenParen);
             V(t, "vSeven").Kind(kTokCloseParen);
         },
         constant(2)},
        {"a real variable", var("vX"), constant(1)},
        {"an undefined variable", var("vNone"), constant(1)},
    };
    int n = 0;
    for (const char* method : {"OneLine", "TwoLines"}) {
        for (const ParameterCase& c : cases) {
            // The lambda captures by reference, which holds because it is used only within this
            // pass of the loop, while method and c still stand for the same case.
            auto call = [&](TokenLineBuilder& b) {
                V(b, "vR").Kind(kTokAssign).Named(kTokMethodCall, method).Kind(kTokOpenParen);
                c.first(b);
                b.Kind(kTokSeparator);
                c.second(b);
                b.Kind(kTokCloseParen);
            };
            // Twice in one run: the second call finds the callee's lines prepared.
            TokenLineBuilder first, second, general;
            call(first);
            call(second);
            const std::string caller = "Caller" + std::to_string(n++);
            AddMethod(caller, {first.Take(), second.Take()});
            Set("vR", MakeLong(-5));
            Run(caller);
            const int16_t fastStop = Stop();
            LanguageValueRecord fast = Var(kScopeProcess, "vR");
            CurrentLanguageProcess().stopCode = 0;
            // The general run must start from the same value, since a call that stops may leave
            // the target as it was.
            Set("vR", MakeLong(-5));
            call(general);
            Exec(general);
            LanguageValueRecord slow = Var(kScopeProcess, "vR");
            const std::string what = std::string(method) + ": " + c.what;
            EXPECT_EQ(fastStop, Stop()) << what;
            CurrentLanguageProcess().stopCode = 0;
            EXPECT_EQ(fast.type, slow.type) << what;
            EXPECT_EQ(std::memcmp(fast.payload, slow.payload, 10), 0) << what;
            // Checked after both runs, so neither way may let the callee's write to $1 reach the
            // caller's variable. It also keeps the later cases correct, as they read vSeven again.
            EXPECT_EQ(Var(kScopeProcess, "vSeven").Long(), 7) << what << ": a parameter is a copy";
            ClearValue(fast);
            ClearValue(slow);
        }
    }
    // The cases' values themselves, not only agreement.
    Set("vR", MakeLong(0));
    TokenLineBuilder check;
    V(check, "vR").Kind(kTokAssign).Named(kTokMethodCall, "TwoLines").Kind(kTokOpenParen);
    V(check, "vSeven").Kind(kTokSeparator).Long(3).Kind(kTokCloseParen);
    AddMethod("Check", {check.Take()});
    Run("Check");
    // $1 becomes 7 + 100 = 107 and the result is 107 - 3 = 104.
    EXPECT_EQ(Var(kScopeProcess, "vR").Long(), 104);
}

// `v := Method(p; ...) > n` with v a long: the comparison's boolean is stored as the
// general path stores it, also when the call and the rest run as one program.
TEST_F(FastLinesTest, ACallWhoseRestComparesStoresItsBoolean)
{
    TokenLineBuilder add;
    add.Parameter(0).Kind(kTokAssign).Parameter(1).Operator(0).Parameter(2);
    AddMethod("Add", {add.Take()});
    // The call gives 7 + 3 = 10, so the two limits cover both outcomes: 10 > 5 is true and 10 > 50
    // is false.
    for (int32_t limit : {5, 50}) {
        auto call = [&](TokenLineBuilder& b) {
            V(b, "vR").Kind(kTokAssign).Named(kTokMethodCall, "Add").Kind(kTokOpenParen);
            V(b, "vSeven").Kind(kTokSeparator).Long(3).Kind(kTokCloseParen).Operator(5).Long(limit);
        };
        // Passes of `vR := -5` and the call: from the second on, the callee's line is
        // kept and the variable a long when the call comes.
        TokenLineBuilder loop, reset, line, end, general;
        // Builds For ($i; 1; 3), which makes three passes.
        loop.Kind(kTokFor).Kind(kTokOpenParen).Named(kTokLocalVariable, "$i").Kind(kTokSeparator).Long(1);
        loop.Kind(kTokSeparator).Long(3).Kind(kTokCloseParen);
        V(reset, "vR").Kind(kTokAssign).Long(-5);
        call(line);
        end.Kind(kTokEndFor);
        const std::string caller = "Compares" + std::to_string(limit);
        AddMethod(caller, {loop.Take(), reset.Take(), line.Take(), end.Take()});
        Run(caller);
        LanguageValueRecord fast = Var(kScopeProcess, "vR");
        Set("vR", MakeLong(-5));
        call(general);
        Exec(general);
        LanguageValueRecord slow = Var(kScopeProcess, "vR");
        // Checks the general result's type by itself, so that the comparison after it cannot pass
        // with two values that are both still the long -5.
        EXPECT_EQ(slow.type, kLvBoolean);
        EXPECT_EQ(fast.type, slow.type) << limit;
        EXPECT_EQ(std::memcmp(fast.payload, slow.payload, 10), 0) << limit;
    }
}

// The table owns its start values: each case works on duplicates, and the loop at the end of the
// test clears the originals.
struct AppendCase {
    const char* what;
    LanguageValueRecord start;  // vT before the line
    Expr right;                 // vT := vT + right
};

TEST_F(FastLinesTest, AppendingToATextVariableEndsAsTheStatementDoes)
{
    Set("vU", MakeText("xyz", 3));
    Set("vSeven", MakeLong(7));
    // One character below the limit of 32,000. Adding "cd" would make 32,001, so the "c" still
    // fits and the "d" is cut.
    const std::string full(31999, 'a');
    // Not const, because clearing the start values at the end changes them.
    AppendCase cases[] = {
        {"a string constant", MakeText("ab", 2), [](TokenLineBuilder& t) { t.Alpha("cd"); }},
        {"a text variable", MakeText("ab", 2), [](TokenLineBuilder& t) { V(t, "vU"); }},
        {"itself", MakeText("ab", 2), [](TokenLineBuilder& t) { V(t, "vT"); }},
        {"to an empty text", MakeText(nullptr, 0), [](TokenLineBuilder& t) { t.Alpha("cd"); }},
        {"cut at 32,000 characters", MakeText(full.data(), int32_t(full.size())),
         [](TokenLineBuilder& t) { t.Alpha("cd"); }},
        {"a long variable", MakeText("ab", 2), [](TokenLineBuilder& t) { V(t, "vSeven"); }},
        {"a long target", MakeLong(3), [](TokenLineBuilder& t) { t.Alpha("cd"); }},
        {"an unknown variable", MakeText("ab", 2), [](TokenLineBuilder& t) { V(t, "vNone"); }},
    };
    int n = 0;
    for (const AppendCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Builds vT := vT + right. The same tokens serve the method and the single statement.
        auto line = [&](TokenLineBuilder& b) { c.right(V(V(b, "vT").Kind(kTokAssign), "vT").Operator(0)); };
        LanguageValueRecord start;
        // The start value is needed for both runs, so vT is given a duplicate and c.start stays as
        // it was for the second one.
        ASSERT_TRUE(DuplicateValue(c.start, start));
        Set("vT", start);
        TokenLineBuilder method;
        line(method);
        AddMethod("A" + std::to_string(n++), {method.Take()});
        // n was raised when the method was added, so n - 1 gives back the name just used.
        Run("A" + std::to_string(n - 1));
        const int16_t fastStop = Stop();
        CurrentLanguageProcess().stopCode = 0;
        LanguageValueRecord fast;
        // Keeps a copy of the first result, because vT is about to get its start value back and
        // then the second result.
        ASSERT_TRUE(DuplicateValue(Var(kScopeProcess, "vT"), fast));

        ASSERT_TRUE(DuplicateValue(c.start, start));
        Set("vT", start);
        TokenLineBuilder statement;
        line(statement);
        Exec(statement);
        EXPECT_EQ(fastStop, Stop());
        CurrentLanguageProcess().stopCode = 0;
        LanguageValueRecord general = Var(kScopeProcess, "vT");
        EXPECT_EQ(fast.type, general.type);
        EXPECT_EQ(interptest::TextOf(fast), interptest::TextOf(general));
        // Texts were compared by their characters above. Their payload is left out, as ten bytes
        // cannot hold a text of 32,000 characters and so need not be equal for equal texts.
        if (fast.type != kLvText) {
            EXPECT_EQ(std::memcmp(fast.payload, general.payload, 10), 0);
        }
        ClearValue(fast);
    }
    // Clears the originals after the last case, when no further duplicate is made from them.
    for (AppendCase& c : cases)
        ClearValue(c.start);
}

// The change is made while the loop is running. result is the value expected at the end, and it is
// checked only for cases that do not stop.
struct SiteChangeCase {
    const char* what;
    std::function<void(InterpreterFixture&)> change;  // before the third pass
    int32_t result;
    bool stops;
};

// One call line run over and over keeps what it found of its callee between passes
// (a one-line method, worked out without a run); what changes in the middle of the
// run (the names, the callee's code, the record's group) is what the next pass calls.
TEST_F(FastLinesTest, ACallSiteFollowsTheMethodsAsTheyChangeWithinARun)
{
    auto binary = [](uint8_t op) {
        TokenLineBuilder b;
        b.Parameter(0).Kind(kTokAssign).Parameter(1).Operator(op).Parameter(2);
        return b.Take();
    };
    // Two passes with Add give 1 and then 3. Left alone, the loop goes on to 6 and 10. With the
    // names swapped it gives 3 - 3 = 0 and then -4 & 1023 = 1020. With the code replaced it gives
    // 3 * 3 = 9 and then 36.
    const SiteChangeCase cases[] = {
        {"nothing", [](InterpreterFixture&) {}, 10, false},
        {"the names swapped",
         [](InterpreterFixture& t) {
             std::swap(t.fMethods[0].name, t.fMethods[1].name);
             t.RebuildRecords();
         },
         1020, false},
        {"the callee's code replaced",
         [&](InterpreterFixture& t) {
             // The old code is disposed before the new code takes its place in the same method, so
             // the name and the number stay the same and only the code differs.
             DisposeMethodCode(&t.Method(1)->code);
             MethodCodeBuilder times;
             times.AddLine(binary(3));
             t.Method(1)->code = times.Take(true);
         },
         36, false},
        {"a group the user lacks written into the record",
         [](InterpreterFixture& t) {
             const int16_t group = 5;
             // Writes two bytes straight into the first record, that of "Add". The records are not
             // built again here, so the next call has to notice the group from the record itself.
             std::memcpy(*t.fRecords + 40, &group, 2);
         },
         3, true},
    };
    // The hook captures nothing, so it reaches the pass count, the current case and the fixture
    // through these statics.
    static int sPass = 0;
    static const SiteChangeCase* sCase = nullptr;
    static InterpreterFixture* sFixture = nullptr;
    sFixture = this;
    gDebuggerHookServices.LineHook = [](RunContext&, int16_t, Handle) {
        // Room in the slice, so that no pass is made as a run for the slice's sake.
        interp::gSliceCountdown = 1000;
        // The marked line comes before the call in the loop's body. The change made at the third
        // mark is therefore in place for the third call, after two calls with the old methods.
        if (++sPass == 3)
            sCase->change(*sFixture);
        return true;
    };
    gDebuggerHookServices.StopPoint = [](RunContext&, int32_t, uint8_t) {};
    int n = 0;
    for (const SiteChangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        sCase = &c;
        // The count starts over for each case; otherwise the third pass would be recognised in the
        // first case alone.
        sPass = 0;
        // Emptying the list makes "Add" the first method and "Sub" the second again, which the
        // changes rely on through Method(1) and fMethods[0].
        fMethods.clear();
        AddMethod("Add", {binary(0)});
        AddMethod("Sub", {binary(1)});
        // $r := 0; For ($i; 1; 4): (a marked line), $r := Add($r; $i) & 1023; $0 := $r
        TokenLineBuilder zero, loop, marked, call, result;
        zero.Named(kTokLocalVariable, "$r").Kind(kTokAssign).Long(0);
        loop.Kind(kTokFor).Kind(kTokOpenParen).Named(kTokLocalVariable, "$i").Kind(kTokSeparator).Long(1);
        loop.Kind(kTokSeparator).Long(4).Kind(kTokCloseParen);
        // Assigns to a variable that nothing else reads. The line is there for its mark, which
        // brings the hook in once per pass.
        marked.Named(kTokLocalVariable, "$m").Kind(kTokAssign).Long(0).BreakMark(1);
        call.Named(kTokLocalVariable, "$r").Kind(kTokAssign).Named(kTokMethodCall, "Add").Kind(kTokOpenParen);
        call.Named(kTokLocalVariable, "$r").Kind(kTokSeparator).Named(kTokLocalVariable, "$i");
        // The mask is worked out after the call within the same line. It also turns the negative
        // result of a subtraction into a value from 0 to 1023.
        call.Kind(kTokCloseParen).Operator(8).Long(1023);
        result.Parameter(0).Kind(kTokAssign).Named(kTokLocalVariable, "$r");
        TokenLineBuilder end;
        end.Kind(kTokEndFor);
        const std::string name = "Loop" + std::to_string(n++);
        AddMethod(name, {zero.Take(), loop.Take(), marked.Take(), call.Take(), end.Take(), result.Take()});
        interptest::RecordingDialogsScope dialogs;
        LanguageValueRecord r = Run(name);
        // The hook counts marked lines and not finished calls: a case that stops at its third call
        // has already counted that pass, so it ends at 3.
        EXPECT_EQ(sPass, c.stops ? 3 : 4);
        EXPECT_EQ(Stop() != 0, c.stops);
        // The case that stops leaves its code in the process, so it is cleared before anything
        // else runs.
        CurrentLanguageProcess().stopCode = 0;
        if (!c.stops) {
            ASSERT_EQ(r.type, kLvLong);
            EXPECT_EQ(r.Long(), c.result);
        }
        // Frees the code of this case's methods, replaced code included. The list still names them
        // until it is cleared, at the start of the next case or after the loop.
        for (interptest::FakeMethod& m : fMethods)
            DisposeMethodCode(&m.code);
    }
    fMethods.clear();
    // The hooks are global, and this test's hook refers to a fixture that ends with the test.
    // Putting the defaults back keeps later runs from calling it.
    gDebuggerHookServices = DebuggerHookServices{};
}

}  // namespace
