// For loops whose bodies are decoded lines of long arithmetic run as one program over
// their variables' values. They end as the same loops run line by line end (values,
// change counters, the slice, what the run reports, the error of a failing line), take
// the general path when a value or the run needs it, and follow their code and their
// variables' types as these change.
#include "app/Scheduler.h"
#include "host/Clock.h"
#include "language/runtime/InterpreterInternal.h"
#include "language/services/DebuggerHookServices.h"
#include "tests/language/runtime/InterpreterFixture.h"
#include "tests/language/runtime/RecordingDialogs.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using interptest::InterpreterFixture;

// Both helpers append one named token and hand the same builder back, so calls chain: V(b,
// "vS").Operator(kAdd) goes on filling b. V writes a process variable, L a local one, whose name
// keeps its leading $.
TokenLineBuilder& V(TokenLineBuilder& b, const char* name) { return b.Named(kTokProcessVariable, name); }
TokenLineBuilder& L(TokenLineBuilder& b, const char* name) { return b.Named(kTokLocalVariable, name); }
Handle Keyword(uint8_t kind) { return TokenLineBuilder().Kind(kind).Take(); }

// For (<var>; from; to[; step])
Handle ForLine(bool local, const char* var, int32_t from, int32_t to, int32_t step = 1)
{
    TokenLineBuilder b;
    b.Kind(kTokFor).Kind(kTokOpenParen);
    (local ? L(b, var) : V(b, var)).Kind(kTokSeparator).Long(from).Kind(kTokSeparator).Long(to);
    // A step of 1 is left out of the line, so most loops here use the form of For with two bounds,
    // and a step such as -3 adds the third argument.
    if (step != 1)
        b.Kind(kTokSeparator).Long(step);
    b.Kind(kTokCloseParen);
    return b.Take();
}

// target := a op b, each operand a variable name or a number.
struct Operand {
    // A null name marks the operand as the number n. The two constructors are implicit so that
    // calls can mix names and numbers; a literal 0 picks the int32_t one, an exact match, and not
    // the pointer.
    const char* name = nullptr;
    int32_t n = 0;
    Operand(const char* v) : name(v) {}
    Operand(int32_t v) : n(v) {}
};
TokenLineBuilder& Put(TokenLineBuilder& b, const Operand& o)
{
    if (!o.name)
        return b.Long(o.n);
    // The first character alone decides the kind: "$k" becomes a local variable token, "vS" a
    // process variable token. A local written without its $ would name a different variable.
    return o.name[0] == '$' ? L(b, o.name) : V(b, o.name);
}
Handle Assign(const char* target, const Operand& a, uint8_t op, const Operand& b)
{
    TokenLineBuilder t;
    Put(t, target).Kind(kTokAssign);
    // The nested calls write from the inside out: operand a, the operator, then b. Assign("vC",
    // "vC", kAdd, 1) gives the tokens of vC := vC + 1.
    Put(Put(t, a).Operator(op), b);
    return t.Take();
}
// If (a op b)
Handle If(const Operand& a, uint8_t op, const Operand& b)
{
    TokenLineBuilder t;
    t.Kind(kTokIf).Kind(kTokOpenParen);
    Put(Put(t, a).Operator(op), b).Kind(kTokCloseParen);
    return t.Take();
}

// Operator codes.
constexpr uint8_t kAdd = 0, kSub = 1, kMul = 3, kDivide = 16, kAnd = 8, kXor = 18, kShr = 20, kLess = 4,
                  kGreater = 5, kEqual = 6, kRemainder = 17, kShl = 21, kOr = 9, kNotEqual = 7, kAtMost = 11,
                  kAtLeast = 12, kBitSet = 22, kBitClear = 23, kBitTest = 24;

// RunWay records these variables after a run and no others. A loop whose effect lands only in a
// local such as $k would compare equal whatever it did, so the bodies carry their results into
// names on this list.
const char* const kWatched[] = {"vS", "vC", "vA", "vB", "vD", "vQ", "vR", "vI"};

// What one run leaves behind, taken while the process state still holds it. ExpectSameBothWays
// compares two of these field by field, so a new thing to compare needs a field here, a line in
// RunWay and an expectation there.
struct Outcome {
    LanguageValueRecord result;
    int16_t stop = 0;
    std::vector<std::string> values;  // each watched variable: type, value, counter
    // What remains of the countdown RunWay starts at 5. Equal remainders show that both ways
    // charged the slice alike.
    int32_t slice = 0;
    bool fixedType = false;
    std::string errorText;
};

class FastLoopsTest : public InterpreterFixture {
protected:
    // The debugger's globals outlive a test, and the break point test leaves its hooks set, so
    // they are put back here before the base class takes down the rest.
    void TearDown() override
    {
        gDebuggerHookServices = DebuggerHookServices{};
        gDebuggerAttention = 0;
        gDebuggerBreakPoints = 0;
        InterpreterFixture::TearDown();
    }

    static void Set(const char* name, LanguageValueRecord v) { SetVariable(kScopeProcess, v, PString(name), 0); }

    // Describes a variable as text so that a mismatch prints readably. A missing table or entry
    // gives "none". Only longs and reals show their value; any other type shows "?", so for a
    // boolean just the type and the change counter are compared.
    static std::string Watched(const char* name)
    {
        V7QVariables* table = VariableTable(nullptr, kScopeProcess);
        Handle entry = table ? table->FindEntry(PString(name)) : nullptr;
        if (!entry)
            return std::string(name) + " none";
        uint32_t counter;
        // The counter lies at a byte offset inside the entry's block, so it is copied out and not
        // read through a cast pointer.
        std::memcpy(&counter, *entry + kEntryCounter, 4);
        LanguageValueRecord v = Var(kScopeProcess, name);
        std::string value = v.type == kLvLong   ? std::to_string(v.Long())
                            : v.type == kLvReal ? std::to_string(v.Real())
                                                : std::string("?");
        return std::string(name) + " type " + std::to_string(v.type) + " = " + value + " counter " +
               std::to_string(counter);
    }

    // Runs the method from the variables `setUp` gives, as the program runs it or line by
    // line (a debugger looking at every line); what it leaves.
    Outcome RunWay(const std::string& name, const std::function<void()>& setUp, bool lineByLine)
    {
        // The table is released before the state that points to it is overwritten, or the pointer
        // would be lost. Both ways then begin with no process variables but those setUp makes.
        if (V7QVariables* t = CurrentLanguageProcess().processTable)
            t->Release();
        CurrentLanguageProcess() = LanguageProcessState{};
        setUp();
        if (lineByLine) {
            // With attention set, the run has to offer its lines to the hook, which rules out
            // running the loop as one program. The hook just answers true and the stop point does
            // nothing, so the looking itself changes no values.
            gDebuggerHookServices.LineHook = [](RunContext&, int16_t, Handle) { return true; };
            gDebuggerHookServices.StopPoint = [](RunContext&, int32_t, uint8_t) {};
            gDebuggerAttention = 1;
        }
        // A small count makes the slice run out within the first passes, so even the short loops
        // go through slice checks. Both ways must start from the same number for the remainders to
        // be comparable.
        interp::gSliceCountdown = 5;
        interptest::RecordingDialogsScope dialogs;
        Outcome o;
        o.result = Run(name);
        o.stop = Stop();
        o.slice = interp::gSliceCountdown;
        o.fixedType = CurrentLanguageProcess().lastReadFixedType;
        // Each dialog becomes a line of its form and its variables, so two runs agree only if they
        // raised the same errors with the same details in the same order.
        for (const auto& d : dialogs.dialogs.shown) {
            o.errorText += d.form + ":";
            for (const auto& [key, value] : d.variables)
                o.errorText += " " + key + "=" + value;
            o.errorText += "\n";
        }
        // The code is already kept in o.stop; clearing it keeps a failed run's stop from affecting
        // what follows.
        CurrentLanguageProcess().stopCode = 0;
        for (const char* w : kWatched)
            o.values.push_back(Watched(w));
        gDebuggerHookServices = DebuggerHookServices{};
        gDebuggerAttention = 0;
        return o;
    }

    // Both ways give the same; the program's way made `fastRuns` loop programs run.
    void ExpectSameBothWays(const std::string& what, const std::string& name, const std::function<void()>& setUp,
                            bool fast)
    {
        SCOPED_TRACE(what);
        // The line by line run goes first, and the program counter is read after it, so the
        // difference below belongs to the second run alone.
        Outcome slow = RunWay(name, setUp, true);
        const uint64_t runsBefore = interp::gFastLoopRuns;
        Outcome quick = RunWay(name, setUp, false);
        // Only a change of the counter is asked for, not a number: a nested loop may start its
        // inner program once per outer pass.
        EXPECT_EQ(interp::gFastLoopRuns != runsBefore, fast) << "the loop ran as one program";
        EXPECT_EQ(quick.stop, slow.stop);
        EXPECT_EQ(quick.result.type, slow.result.type);
        EXPECT_EQ(std::memcmp(quick.result.payload, slow.result.payload, 10), 0);
        EXPECT_EQ(quick.values, slow.values);
        EXPECT_EQ(quick.slice, slow.slice) << "the slice's units";
        EXPECT_EQ(quick.fixedType, slow.fixedType);
        EXPECT_EQ(quick.errorText, slow.errorText);
        ClearValue(quick.result);
        ClearValue(slow.result);
    }
};

// One loop to try. The lines come from a function because their handles are built just before the
// method is added; fast says whether any loop program is expected to run for it.
struct LoopCase {
    const char* what;
    std::function<std::vector<Handle>()> lines;
    std::function<void()> setUp;
    bool fast;
};

// target := Method(a; b) & mask
Handle CallLine(const char* target, const char* method, const Operand& a, const Operand& b, int32_t mask)
{
    // The mask follows the call on the same line, so the call is one operand of a longer
    // expression. With 1023, a call result of 45157 is stored as 101.
    TokenLineBuilder t;
    Put(t, target).Kind(kTokAssign).Named(kTokMethodCall, method).Kind(kTokOpenParen);
    Put(t, a).Kind(kTokSeparator);
    Put(t, b).Kind(kTokCloseParen).Operator(kAnd).Long(mask);
    return t.Take();
}

// Each case becomes a method of its own and is run four times: line by line and as the program
// runs it, under both slice conditions. Most expected results are not written down; the line by
// line run supplies them.
TEST_F(FastLoopsTest, LoopsEndAsTheirLinesRunOneByOneEnd)
{
    // $0 := $1 + $2, and a method of two lines.
    TokenLineBuilder add, first, second;
    add.Parameter(0).Kind(kTokAssign).Parameter(1).Operator(kAdd).Parameter(2);
    AddMethod("Add", {add.Take()});
    first.Parameter(0).Kind(kTokAssign).Parameter(1).Operator(kMul).Long(3);
    second.Parameter(0).Kind(kTokAssign).Parameter(0).Operator(kSub).Parameter(2);
    AddMethod("TwoLines", {first.Take(), second.Take()});
    // The common starting values. vR and vI are left out on purpose of the comparison: unless a
    // case makes them they must read "none" after both ways, so a case that uses vR in arithmetic
    // sets it itself.
    auto longs = [] {
        Set("vS", MakeLong(0));
        Set("vC", MakeLong(0));
        Set("vA", MakeLong(3));
        Set("vB", MakeLong(-4));
        Set("vD", MakeLong(0));
        Set("vQ", MakeLong(0));
    };
    const LoopCase cases[] = {
        {"the arithmetic benchmark's body",
         [] {
             // vS := (vS * 31 + $i) ^| ($i >> 3); If ((vS & 255) = 7): vC := vC + 1
             TokenLineBuilder body;
             // From vS = 0 the passes give 1, 33, 1026, 31810 and so on, and the product leaves
             // the 32-bit range on the eighth pass. Most of the 20000 passes therefore depend on
             // both ways treating overflow alike.
             V(body, "vS").Kind(kTokAssign).Kind(kTokOpenParen);
             V(body, "vS").Operator(kMul).Long(31).Operator(kAdd);
             L(body, "$i").Kind(kTokCloseParen).Operator(kXor).Kind(kTokOpenParen);
             L(body, "$i").Operator(kShr).Long(3).Kind(kTokCloseParen);
             TokenLineBuilder cond;
             cond.Kind(kTokIf).Kind(kTokOpenParen).Kind(kTokOpenParen);
             V(cond, "vS").Operator(kAnd).Long(255).Kind(kTokCloseParen).Operator(kEqual).Long(7);
             cond.Kind(kTokCloseParen);
             return std::vector<Handle>{ForLine(true, "$i", 1, 20000), body.Take(), cond.Take(),
                                        Assign("vC", "vC", kAdd, 1), Keyword(kTokEndIf), Keyword(kTokEndFor)};
         },
         longs, true},
        {"both branches of an If with an Else, nested",
         [] {
             // The passes with vI from -7 to 99 take the first branch, and the inner If holds
             // twice, at vI = 64 and 90. The 201 passes from 100 on take the Else. The comment
             // line must not keep the loop from running as one program.
             return std::vector<Handle>{ForLine(false, "vI", -7, 300),
                                        If("vI", kLess, 100),
                                        Assign("vA", "vA", kAdd, "vI"),
                                        If("vA", kGreater, 2000),
                                        Assign("vA", "vA", kSub, 1999),
                                        Keyword(kTokEndIf),
                                        Keyword(kTokElse),
                                        Assign("vB", "vB", kMul, 3),
                                        Keyword(kTokEndIf),
                                        TokenLineBuilder().Text(kTokComment, "a note").Take(),
                                        Assign("vS", "vS", kXor, "vB"),
                                        Keyword(kTokEndFor)};
         },
         longs, true},
        {"a negative step, the loop variable moved in the body",
         [] {
             // The body writes the For's own variable, so both ways must agree on the value from
             // which the next step is taken and against which the end is tested.
             return std::vector<Handle>{ForLine(true, "$k", 500, -60, -3), Assign("$k", "$k", kSub, 1),
                                        Assign("vS", "vS", kAdd, "$k"), Keyword(kTokEndFor)};
         },
         longs, true},
        {"a value that does not change is not counted",
         [] {
             // vA * 1 is vA, and $k & 0 is the 0 that vC already holds. Both variables are
             // assigned on all 50 passes without changing, which the compared counters make
             // visible.
             return std::vector<Handle>{ForLine(true, "$k", 1, 50), Assign("vA", "vA", kMul, 1),
                                        Assign("vC", "$k", kAnd, 0), Keyword(kTokEndFor)};
         },
         longs, true},
        {"a division by zero stops the loop at its line with its error",
         [] {
             // vD is 7 - vI, so it reaches 0 when vI is 7 and the division fails there. The values
             // then left in vI, vD and vQ, the stop code and the dialog must match, and vS must
             // not receive that pass.
             return std::vector<Handle>{ForLine(false, "vI", 1, 100), Assign("vD", 7, kSub, "vI"),
                                        Assign("vQ", 700, kDivide, "vD"), Assign("vS", "vS", kAdd, "vQ"),
                                        Keyword(kTokEndFor)};
         },
         longs, true},
        {"the integer operators at their edges: the smallest long over -1, remainders and shifts of "
         "negative and large counts, every comparison",
         [] {
             // With vA the smallest long and vB -1, the true quotient 2147483648 does not fit a
             // long. $k serves as shift count and bit number from -40 to 40, which goes past both
             // ends of 0 to 31.
             return std::vector<Handle>{ForLine(true, "$k", -40, 40),
                                        Assign("vQ", "vA", kDivide, "vB"),
                                        Assign("vD", "vA", kRemainder, "vB"),
                                        Assign("vD", "vD", kAdd, "$k"),
                                        Assign("vD", "vD", kRemainder, 7),
                                        Assign("vC", "$k", kShl, "$k"),
                                        Assign("vC", "vC", kOr, "vQ"),
                                        Assign("vS", "vS", kXor, "vC"),
                                        Assign("vS", "vS", kShr, 35),
                                        Assign("vS", "vS", kBitSet, "$k"),
                                        Assign("vS", "vS", kBitClear, "vD"),
                                        Assign("vS", "vS", kMul, "vA"),
                                        If("$k", kAtMost, -3),
                                        Assign("vS", "vS", kSub, "vD"),
                                        Keyword(kTokEndIf),
                                        If("$k", kAtLeast, 30),
                                        Assign("vS", "vS", kAdd, 1),
                                        Keyword(kTokEndIf),
                                        If("vS", kNotEqual, "vQ"),
                                        Assign("vR", "vR", kAdd, 1),
                                        Keyword(kTokEndIf),
                                        If("vS", kBitTest, "$k"),
                                        Assign("vR", "vR", kSub, "$k"),
                                        Keyword(kTokEndIf),
                                        Assign("vS", "vS", kSub, "vD"),
                                        Assign("vS", "vS", kDivide, -1),
                                        Keyword(kTokEndFor)};
         },
         [longs] {
             // The common values come first because vA and vB are then replaced. vR is added since
             // the body does arithmetic on it.
             longs();
             Set("vA", MakeLong(INT32_MIN));
             Set("vB", MakeLong(-1));
             Set("vR", MakeLong(0));
         },
         true},
        {"a real in the body: line by line",
         [] {
             return std::vector<Handle>{ForLine(true, "$k", 1, 40), Assign("vR", "vR", kAdd, "$k"),
                                        Keyword(kTokEndFor)};
         },
         [longs] {
             longs();
             Set("vR", MakeReal(0.5));
         },
         false},
        {"a variable the loop finds undefined: line by line",
         [] {
             return std::vector<Handle>{ForLine(true, "$k", 1, 40), Assign("vC", "vC", kAdd, "vNone"),
                                        Keyword(kTokEndFor)};
         },
         longs, false},
        {"a comparison stored: line by line",
         [] {
             // The comparison yields a boolean, not a long, and the setup gives vC that type
             // beforehand. Its value is shown as "?" in the outcome, so this case checks the type,
             // the counter and which path ran.
             return std::vector<Handle>{ForLine(true, "$k", 1, 40), Assign("vC", "$k", kGreater, 20),
                                        Keyword(kTokEndFor)};
         },
         [longs] {
             longs();
             Set("vC", MakeBoolean(false));
         },
         false},
        {"a parameter read in the body: line by line",
         [] {
             TokenLineBuilder b;
             V(b, "vS").Kind(kTokAssign);
             V(b, "vS").Operator(kAdd).Parameter(1);
             return std::vector<Handle>{ForLine(true, "$k", 1, 40), b.Take(), Keyword(kTokEndFor)};
         },
         longs, false},
        {"a call of a method of one line, with the rest of its line",
         [] {
             // After 300 passes vS is 45150, the sum of 1 to 300, still below the mask. The last
             // vC is (7 + 45150) & 1023 = 101.
             return std::vector<Handle>{ForLine(true, "$k", 1, 300), CallLine("vS", "Add", "vS", "$k", 16777215),
                                        CallLine("vC", "Add", 7, "vS", 1023), Keyword(kTokEndFor)};
         },
         longs, true},
        {"a call of a method of two lines: line by line",
         [] {
             return std::vector<Handle>{ForLine(true, "$k", 1, 30), CallLine("vS", "TwoLines", "vS", "$k", 65535),
                                        Keyword(kTokEndFor)};
         },
         longs, false},
        {"a nested loop: the inner one runs as one program",
         [] {
             // The flag of this case is met by the inner loop's programs. The inner loop adds 465
             // per outer pass, so vS ends at 9300 and vC at 210.
             return std::vector<Handle>{ForLine(true, "$j", 1, 20), ForLine(true, "$k", 1, 30),
                                        Assign("vS", "vS", kAdd, "$k"), Keyword(kTokEndFor),
                                        Assign("vC", "vC", kAdd, "$j"), Keyword(kTokEndFor)};
         },
         longs, true},
    };
    int n = 0;
    for (const LoopCase& c : cases) {
        const std::string name = "Loop" + std::to_string(n++);
        // The method is added once and stays for all four runs, so later runs can meet whatever an
        // earlier one has kept for it.
        AddMethod(name, c.lines());
        // At a slice check the slice is over (as it always is for the main process), or
        // a process's slice goes on and nothing else runs.
        for (const bool sliceGoesOn : {false, true}) {
            SCOPED_TRACE(sliceGoesOn ? "the slice goes on" : "the slice is over at each check");
            if (sliceGoesOn) {
                // The clock value is divided by a million to milliseconds while still 64 bits
                // wide, then cut to 32 bits. The end lies an hour ahead, so the slice cannot run
                // out during the test.
                Sched().current = 1;
                Sched().sliceEnd = uint32_t(uint64_t(HostClockNow()) / 1000000u) + 3600u * 1000u;
            }
            ExpectSameBothWays(c.what, name, c.setUp, c.fast);
            Sched().current = 0;
        }
    }
}

TEST_F(FastLoopsTest, AnEditedLineAndAVariableOfAnotherTypeAreFollowed)
{
    // For ($k; 1; 100): vS := vS + 3
    Handle body = Assign("vS", "vS", kAdd, 3);
    AddMethod("Edited", {ForLine(true, "$k", 1, 100), body, Keyword(kTokEndFor)});
    Set("vS", MakeLong(0));
    Run("Edited");
    EXPECT_EQ(Var(kScopeProcess, "vS").Long(), 300);
    // The line's tokens patched in place (vS := vS + 5): the next run reads them.
    Handle edited = Assign("vS", "vS", kAdd, 5);
    // The patch copies over the existing block, so both lines must have the same size; a longer
    // one would write past its end.
    ASSERT_EQ(TbHandleGetSize(edited), TbHandleGetSize(body));
    std::memcpy(*body, *edited, size_t(TbHandleGetSize(edited)));
    TbHandleDispose(edited);
    Set("vS", MakeLong(0));
    Run("Edited");
    EXPECT_EQ(Var(kScopeProcess, "vS").Long(), 500);
    // A real in the variable: the loop adds as the language adds to a real.
    Set("vS", MakeReal(0.25));
    const uint64_t runs = interp::gFastLoopRuns;
    Run("Edited");
    LanguageValueRecord v = Var(kScopeProcess, "vS");
    ASSERT_EQ(v.type, kLvReal);
    EXPECT_DOUBLE_EQ(v.Real(), 500.25);
    // An unchanged counter shows that the real sent the loop down the general path, even though
    // the same loop had run before with a long.
    EXPECT_EQ(interp::gFastLoopRuns, runs);
    // And a long again: one program again.
    Set("vS", MakeLong(1));
    Run("Edited");
    EXPECT_EQ(Var(kScopeProcess, "vS").Long(), 501);
    EXPECT_GT(interp::gFastLoopRuns, runs);
}

TEST_F(FastLoopsTest, ACalledMethodEditedBetweenRunsIsFollowed)
{
    TokenLineBuilder add;
    add.Parameter(0).Kind(kTokAssign).Parameter(1).Operator(kAdd).Parameter(2);
    AddMethod("Add", {add.Take()});
    AddMethod("Calls", {ForLine(true, "$k", 1, 100), CallLine("vS", "Add", "vS", "$k", 1048575), Keyword(kTokEndFor)});
    Set("vS", MakeLong(0));
    Run("Calls");
    // 1 to 100 add up to 5050, below the mask 1048575, so the mask does not show yet.
    EXPECT_EQ(Var(kScopeProcess, "vS").Long(), 5050);
    // Add becomes $0 := $1 - $2.
    TokenLineBuilder sub;
    sub.Parameter(0).Kind(kTokAssign).Parameter(1).Operator(kSub).Parameter(2);
    MethodCodeBuilder code;
    code.AddLine(sub.Take());
    // Method 1 is Add, the first one added. Its old code is disposed of before the pointer is
    // replaced, and the change is then announced, because the lines of Calls themselves have not
    // changed.
    DisposeMethodCode(&Method(1)->code);
    Method(1)->code = code.Take(true);
    NoteMethodCodeChanged();
    Set("vS", MakeLong(0));
    Run("Calls");
    // The first pass gives (0 - 1) & 1048575 = 1048575. Masking on each pass keeps the arithmetic
    // modulo 2 to the 20th, so the end equals one mask over the whole difference: 1043526.
    EXPECT_EQ(Var(kScopeProcess, "vS").Long(), (0 - 5050) & 1048575);
}

TEST_F(FastLoopsTest, ABreakPointInTheBodyStopsAtEveryPass)
{
    // For ($k; 1; 25): vS := vS + $k (marked)
    TokenLineBuilder marked;
    V(marked, "vS").Kind(kTokAssign);
    V(marked, "vS").Operator(kAdd);
    L(marked, "$k").BreakMark(1);
    AddMethod("Marked", {ForLine(true, "$k", 1, 25), marked.Take(), Keyword(kTokEndFor)});
    Set("vS", MakeLong(0));
    // The hook lambda captures nothing, so its count has to be static. It is set to 0 separately
    // because the initializer runs once, even if the test is repeated in one process.
    static int sStops = 0;
    sStops = 0;
    gDebuggerHookServices.LineHook = [](RunContext&, int16_t marker, Handle) {
        if (marker != 0)
            ++sStops;
        return true;
    };
    gDebuggerHookServices.StopPoint = [](RunContext&, int32_t, uint8_t) {};
    // Here a break point is declared but attention stays 0, so the break point count alone must
    // bring the hook into play. If the loop ran as one program, the marked line would be passed
    // without a stop.
    gDebuggerBreakPoints = 1;
    Run("Marked");
    EXPECT_EQ(sStops, 25);
    EXPECT_EQ(Var(kScopeProcess, "vS").Long(), 325);
}

}  // namespace
