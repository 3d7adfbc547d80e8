/*
 * Builds small methods from tokenized lines, runs them in the interpreter and reads back process
 * variables and stop codes to check control flow. A test stores its lines with AddMethod under a
 * name, starts them with Run, and then inspects what the run left in variables such as vCount or
 * vAfter. Loops, branches, unmatched ends, strict conditions and the error handler run on the
 * ordinary stack. The endless recursion runs on a fiber, with the fixture handed over through a
 * global.
 */
#include "host/Fiber.h"
#include "tests/language/runtime/InterpreterFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using interptest::InterpreterFixture;

// The helpers return finished token lines as handles, so a method body can be written as a list of
// them. In those lines operator 0 adds, 4 is less than and 6 is equal, while commands 214 and 215
// serve as true and false.
class MethodLoopTest : public InterpreterFixture {
protected:
    // vCount := vCount + 1
    static Handle CountLine()
    {
        return TokenLineBuilder()
            .Named(kTokProcessVariable, "vCount")
            .Kind(kTokAssign)
            .Named(kTokProcessVariable, "vCount")
            .Operator(0)
            .Long(1)
            .Take();
    }
    static Handle Keyword(uint8_t kind) { return TokenLineBuilder().Kind(kind).Take(); }
    static Handle SetLong(const char* name, int32_t value)
    {
        return TokenLineBuilder().Named(kTokProcessVariable, name).Kind(kTokAssign).Long(value).Take();
    }
    int32_t Count() { return Long("vCount"); }
    int32_t Long(const char* name)
    {
        // A real is cut to its whole part, and a value that is neither long nor real gives -999. A
        // variable the method did not reach therefore reads -999, which no test here assigns.
        LanguageValueRecord v = Var(kScopeProcess, name);
        return v.type == kLvLong ? v.Long() : v.type == kLvReal ? int32_t(v.Real()) : -999;
    }
};

struct ForCase {
    const char* what;
    double start, end, step;
    bool withStep;
    bool realEnd;
    int32_t passes;
};

// The end value is reached when the counter is within about a millionth of it. Counting up to
// 2.9999995, the counter 3 lies 0.0000005 beyond the end and still passes, so there are 3 passes;
// with 2.999998 it lies 0.000002 beyond and the loop stops after 2. Counting down to 1.0000015,
// the counter 1 is 0.0000015 too low, which again leaves 2.
TEST_F(MethodLoopTest, ForLoopsCountTheirPassesWithTheTolerance)
{
    const ForCase cases[] = {
        {"1 to 3", 1, 3, 1, false, false, 3},
        {"3 to 1", 3, 1, 1, false, false, 0},
        {"1 to 1", 1, 1, 1, false, false, 1},
        {"1 to 2.9999995", 1, 2.9999995, 1, false, true, 3},
        {"3 to 1 step -1", 3, 1, -1, true, false, 3},
        {"1 to 10 step 3", 1, 10, 3, true, false, 4},
        {"1 to 2.999998", 1, 2.999998, 1, false, true, 2},
        {"3 to 0.9999995 step -1", 3, 0.9999995, -1, true, true, 3},
        {"3 to 1.0000015 step -1", 3, 1.0000015, -1, true, true, 2},
        {"-5 to -7.5 step -2", -5, -7.5, -2, true, true, 2},
    };
    int n = 0;
    for (const ForCase& c : cases) {
        std::string name = "For" + std::to_string(n++);
        TokenLineBuilder f;
        f.Kind(kTokFor).Kind(kTokOpenParen).Named(kTokLocalVariable, "$i").Kind(kTokSeparator).Long(int32_t(c.start));
        f.Kind(kTokSeparator);
        if (c.realEnd)
            f.Real(c.end);
        else
            f.Long(int32_t(c.end));
        // Without this part the line has no step at all, so those cases also check that the
        // interpreter takes 1 by itself, even for 3 to 1, where it must skip the body.
        if (c.withStep)
            f.Kind(kTokSeparator).Long(int32_t(c.step));
        f.Kind(kTokCloseParen);
        AddMethod(name, {SetLong("vCount", 0), f.Take(), CountLine(), Keyword(kTokEndFor)});
        Run(name);
        EXPECT_EQ(Stop(), 0) << c.what;
        EXPECT_EQ(Count(), c.passes) << c.what;
    }
}

// While tests before the body and Repeat after it, so counting from 0 gives 5 passes for "less
// than 5" and 4 for "until equal to 4". In the Case, the first true branch sets vB to 2; the later
// true branch would make it 3 if execution fell through.
TEST_F(MethodLoopTest, WhileRepeatIfAndCase)
{
    // While (vCount < 5) ... End while
    AddMethod("While", {SetLong("vCount", 0),
                        TokenLineBuilder().Kind(kTokWhile).Named(kTokProcessVariable, "vCount").Operator(4).Long(5).Take(),
                        CountLine(), Keyword(kTokEndWhile), SetLong("vAfter", 1)});
    Run("While");
    EXPECT_EQ(Count(), 5);
    EXPECT_EQ(Long("vAfter"), 1);

    // Repeat ... Until (vCount = 4)
    AddMethod("Repeat", {SetLong("vCount", 0), Keyword(kTokRepeat), CountLine(),
                         TokenLineBuilder().Kind(kTokUntil).Named(kTokProcessVariable, "vCount").Operator(6).Long(4).Take()});
    Run("Repeat");
    EXPECT_EQ(Count(), 4);

    // If false with an Else; a nested If inside the chosen Case branch.
    AddMethod("IfCase", {
        SetLong("vA", 0), SetLong("vB", 0), SetLong("vC", 0),
        TokenLineBuilder().Kind(kTokIf).Command(215).Take(), SetLong("vA", 1), Keyword(kTokElse), SetLong("vA", 2),
        Keyword(kTokEndIf),
        Keyword(kTokCase),
        TokenLineBuilder().Kind(kTokCaseBranch).Command(215).Take(), SetLong("vB", 1),
        TokenLineBuilder().Kind(kTokCaseBranch).Command(214).Take(),
        TokenLineBuilder().Kind(kTokIf).Command(214).Take(), SetLong("vB", 2), Keyword(kTokEndIf),
        TokenLineBuilder().Kind(kTokCaseBranch).Command(214).Take(), SetLong("vB", 3),
        Keyword(kTokEndCase),
        // A Case with no true branch and no Else goes on after End case.
        Keyword(kTokCase), TokenLineBuilder().Kind(kTokCaseBranch).Command(215).Take(), SetLong("vC", 1),
        Keyword(kTokEndCase), SetLong("vC", 2),
    });
    Run("IfCase");
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(Long("vA"), 2);
    EXPECT_EQ(Long("vB"), 2);
    EXPECT_EQ(Long("vC"), 2);
}

TEST_F(MethodLoopTest, UnmatchedEndsStopTheMethod)
{
    for (uint8_t end : {uint8_t(kTokEndWhile), uint8_t(kTokEndFor), uint8_t(kTokUntil)}) {
        std::string name = "End" + std::to_string(end);
        AddMethod(name, {SetLong("vBefore", 1), Keyword(end), SetLong("vAfter", int32_t(end))});
        SetLong("vAfter", 0);
        LanguageValueRecord zero = MakeLong(0);
        // Written from outside the method, so vAfter has a known 0 before the run and a different
        // value can come only from the line behind the unmatched end.
        SetVariable(kScopeProcess, zero, PString("vAfter"), 0);
        Run(name);
        EXPECT_EQ(Long("vBefore"), 1);
        EXPECT_EQ(Long("vAfter"), 0) << "kind " << int(end);
    }
}

TEST_F(MethodLoopTest, ConditionsThatAreNotBooleansFailOnlyWhenStrict)
{
    AddMethod("Cond", {SetLong("vA", 0), TokenLineBuilder().Kind(kTokIf).Long(1).Take(), SetLong("vA", 1),
                       Keyword(kTokEndIf), SetLong("vB", 1)});
    Run("Cond");
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(Long("vA"), 0) << "a condition that is not a boolean is false";
    // The stored method is run again unchanged; the answer of this service alone turns the false
    // condition into stop code 55.
    gInterpreterServices.StrictConditions = [] { return true; };
    Run("Cond");
    EXPECT_EQ(Stop(), 55);
}

TEST_F(MethodLoopTest, TheErrorHandlerRunsOnceAndTheMethodGoesOn)
{
    // The handler counts its runs and keeps ERROR.
    AddMethod("Handler", {
        TokenLineBuilder().Named(kTokProcessVariable, "vRuns").Kind(kTokAssign).Named(kTokProcessVariable, "vRuns")
            .Operator(0).Long(1).Take(),
        TokenLineBuilder().Named(kTokProcessVariable, "vSeen").Kind(kTokAssign).Named(kTokProcessVariable, "ERROR").Take(),
    });
    AddMethod("Failing", {
        SetLong("vRuns", 0),
        TokenLineBuilder().Named(kTokProcessVariable, "vX").Operator(0).Long(1).Take(),  // error 37
        SetLong("vAfter", 7),
    });
    LanguageProcessState& p = CurrentLanguageProcess();
    p.handlerInstalled = true;
    // Eight bytes are the length byte and the seven letters of "Handler". A longer handler name
    // needs a larger count here.
    std::memcpy(p.handlerName, PString("Handler"), 8);
    Run("Failing");
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(Long("vRuns"), 1);
    EXPECT_EQ(Long("vSeen"), 37);
    EXPECT_EQ(Long("vAfter"), 7) << "the failing method continues with its next line";
    EXPECT_EQ(DialogScript().DialogsRun(), 0) << "no dialog while a handler is installed";
    EXPECT_TRUE(p.handlerInstalled) << "the handler is armed again";
}

// The handler's second line fails while the handler is already running. A second call would raise
// vRuns to 2 or recurse; instead the error falls back to the dialog, and the stop code 37 also
// ends the calling method, so vAfter is never set and reads -999.
TEST_F(MethodLoopTest, AnErrorInsideTheHandlerDoesNotCallItAgain)
{
    AddMethod("Handler", {
        TokenLineBuilder().Named(kTokProcessVariable, "vRuns").Kind(kTokAssign).Named(kTokProcessVariable, "vRuns")
            .Operator(0).Long(1).Take(),
        TokenLineBuilder().Named(kTokProcessVariable, "vErr").Operator(0).Take(),  // error 37 in the handler
    });
    AddMethod("Failing", {SetLong("vRuns", 0), TokenLineBuilder().Named(kTokProcessVariable, "vX").Operator(0).Take(),
                          SetLong("vAfter", 7)});
    LanguageProcessState& p = CurrentLanguageProcess();
    p.handlerInstalled = true;
    std::memcpy(p.handlerName, PString("Handler"), 8);
    Run("Failing");
    EXPECT_EQ(Long("vRuns"), 1);
    EXPECT_EQ(Stop(), 37) << "the handler's own error stays and stops the method";
    EXPECT_EQ(Long("vAfter"), -999);
    EXPECT_EQ(DialogScript().DialogsRun(), 1) << "the handler's error is shown";
    EXPECT_EQ(DialogScript().LastFormName(), "s_mess");
}

// A method that calls itself without end stops with -9996 before the guard page.
int16_t gRecursionStop = 0;
InterpreterFixture* gFixture = nullptr;

void RecursionEntry(void*)
{
    // The fiber is created with a null argument, so the fixture comes from gFixture. The cast
    // holds because the test stores its own this there, and a TEST_F class derives from
    // MethodLoopTest.
    LanguageValueRecord unused = static_cast<MethodLoopTest*>(gFixture)->Run("Deep");
    ClearValue(unused);
    // Copied out while still on the fiber, so the test can check it after the fiber is deleted.
    gRecursionStop = CurrentLanguageProcess().stopCode;
}

TEST_F(MethodLoopTest, EndlessRecursionStopsAtTheStackReserve)
{
    AddMethod("Deep", {SetLong("vDepth", 0),
                       TokenLineBuilder().Named(kTokMethodCall, "Deep").Take()});
    gFixture = this;
    gRecursionStop = 0;
    Fiber* fiber = Fiber::Create(RecursionEntry, nullptr);
    ASSERT_NE(fiber, nullptr);
    // Control comes back here once the fiber gives it up. The check that follows makes sure the
    // entry function ran to its end, because deleting a half-run fiber would leave its frames
    // unfinished.
    Fiber::SwitchTo(fiber);
    ASSERT_TRUE(fiber->Finished());
    Fiber::Delete(fiber);
    EXPECT_EQ(gRecursionStop, kStopStackOverflow);
    EXPECT_EQ(LastError(), kStopStackOverflow);
    EXPECT_EQ(DialogScript().LastAlertRequest().dialogId, 999);
}

}  // namespace
