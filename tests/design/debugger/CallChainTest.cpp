/*
 * Drives the call chain of the current process by hand, in the order a method call uses it: push,
 * enter, leave, pop. A push adds a frame with neither run nor id; entering ties it to a RunContext
 * and gives it an id, and leaving drops the run while the id stays until the pop. The process's
 * localTable decides which variables belong to the entered frame, so the tests switch it
 * themselves before each enter. The later tests cover compiled mode, reaching a caller's local by
 * frame id, and stop requests.
 */
#include "tests/design/debugger/DebuggerFixture.h"

#include "language/runtime/LanguageProcess.h"

namespace {

using debugtest::DebuggerFixture;
using CallChainTest = DebuggerFixture;

// Stands in for gDebuggerCompiledMode, under which pushes and pops answer 0 and add no frame.
bool CompiledOn() { return true; }

TEST_F(CallChainTest, PushEnterLeaveAndPopKeepTheFrames)
{
    AStack& chain = *CurrentCallChain();
    V7QVariables callerTable, calleeTable;
    LanguageProcessState& process = CurrentLanguageProcess();
    RunContext caller, callee;

    struct Step {
        const char* what;
        std::function<int32_t()> act;
        int32_t frames;
        bool topHasRun;
        bool topHasId;
    };
    uint32_t callerId = 0;
    const Step steps[] = {
        {"pop on an empty chain", [] { return PopCallFrame(); }, 0, false, false},
        {"push", [] { return PushMethodCallFrame(1, true); }, 1, false, false},
        {"enter",
         [&] {
             process.localTable = &callerTable;
             EnterMethodFrame(caller);
             callerId = caller.callFrame;
             return chain.Stamp();
         },
         1, true, true},
        {"push the callee",
         [&] {
             // The callee is pushed while the caller's table is still current; the table changes
             // only before the callee is entered.
             process.localTable = &callerTable;
             return PushMethodCallFrame(2, true);
         },
         2, false, false},
        {"enter the callee",
         [&] {
             process.localTable = &calleeTable;
             EnterMethodFrame(callee);
             return chain.Stamp();
         },
         2, true, true},
        {"leave the callee", [] { LeaveMethodFrame(); return 0; }, 2, false, true},
        {"pop the callee", [] { return PopCallFrame(); }, 1, true, true},
    };
    for (const Step& s : steps) {
        // Read before the step acts, because a push, enter, leave or pop that has a frame to work
        // on must raise the stamp.
        const int32_t before = chain.Stamp();
        const int32_t result = s.act();
        EXPECT_EQ(chain.Count(), s.frames) << s.what;
        CallFrame top;
        if (s.frames == 0) {
            // A pop with nothing to take answers -1 instead of a stamp, and the stamp comparison
            // below is skipped for it.
            EXPECT_EQ(result, -1) << s.what;
            EXPECT_FALSE(chain.GetFrame(0, top)) << s.what;
            EXPECT_EQ(top.descriptor, nullptr);
            continue;
        }
        EXPECT_GT(chain.Stamp(), before) << s.what;
        // Index 0 is the oldest frame, so with 2 frames the top one is index 1.
        ASSERT_TRUE(chain.GetFrame(s.frames - 1, top)) << s.what;
        EXPECT_EQ(top.run != nullptr, s.topHasRun) << s.what;
        EXPECT_EQ(top.id != 0, s.topHasId) << s.what;
    }
    // The caller's frame kept its own table while the callee ran with another.
    CallFrame oldest;
    ASSERT_TRUE(chain.GetFrame(0, oldest));
    EXPECT_EQ(oldest.locals, &callerTable);
    EXPECT_EQ(oldest.id, callerId);
    EXPECT_EQ(oldest.descriptor->Number(), 1);
    // The record still holds frame 0, whose run is set, so the null run afterwards shows that a
    // failed GetFrame clears it.
    EXPECT_FALSE(chain.GetFrame(1, oldest));
    EXPECT_EQ(oldest.run, nullptr);
    process.localTable = &callerTable;
    EXPECT_EQ(chain.LocalsOfRun(&caller), &callerTable);
    EXPECT_EQ(chain.LocalsOfRun(&callee), nullptr);
    LeaveMethodFrame();
    const int32_t stamp = PopCallFrame();
    // Popping the last frame still answers the new stamp; -1 is kept for a chain that was already
    // empty.
    EXPECT_EQ(stamp, chain.Stamp());
    EXPECT_EQ(chain.Count(), 0);
    // Both tables live on this function's stack, so the process must not keep pointing at one
    // after the return.
    process.localTable = nullptr;
}

TEST_F(CallChainTest, CompiledCodeLeavesTheChainEmpty)
{
    gDebuggerCompiledMode = CompiledOn;
    AddMethod("Inner", {TokenLineBuilder().Named(kTokProcessVariable, "vRan").Kind(kTokAssign).Long(1).Take()});
    AddMethod("Outer", {TokenLineBuilder().Named(kTokMethodCall, "Inner").Take()});
    // A starting value that fails the check below unless the count is really taken.
    size_t seenFrames = 99;
    TraceProcess(kStopReasonUser, 0);
    EXPECT_EQ(PushMethodCallFrame(2, true), 0);
    Run("Outer");
    // Counted before the pop, while an interpreted push would still have its frame on the chain.
    seenFrames = size_t(CurrentCallChain()->Count());
    EXPECT_EQ(PopCallFrame(), 0);
    EXPECT_EQ(seenFrames, 0u);
    EXPECT_FALSE(CurrentDebugProcess().StopRequested());
    EXPECT_TRUE(stops.empty());
    // Shows that Inner really ran through Outer, so the missing stops do not come from code that
    // never executed.
    EXPECT_EQ(Var(kScopeProcess, "vRan").Long(), 1);
}

TEST_F(CallChainTest, ALocalOfTheCallerIsReachedByItsFrameIdUntilItsFrameGoes)
{
    LanguageProcessState& process = CurrentLanguageProcess();
    auto* callerTable = new V7QVariables;
    auto* calleeTable = new V7QVariables;
    LanguageValueRecord five = MakeLong(5);
    callerTable->SetValue(PString("$x"), &five);
    RunContext caller, callee;

    PushMethodCallFrame(1, true);
    process.localTable = callerTable;
    EnterMethodFrame(caller);
    const uint32_t k = caller.callFrame;
    ASSERT_NE(k, 0u);
    EXPECT_EQ(CurrentCallChain()->TopFrameId(), k);
    PushMethodCallFrame(2, true);
    process.localTable = calleeTable;
    EnterMethodFrame(callee);
    EXPECT_NE(callee.callFrame, k);

    LanguageValueRecord v;
    // localTable is the callee's here, so only the id k can lead to the caller's $x.
    ASSERT_TRUE(GetVariable(kScopeLocal, PString("$x"), v, k));
    EXPECT_EQ(v.Long(), 5);
    LanguageValueRecord seven = MakeLong(7);
    ASSERT_TRUE(SetVariable(kScopeLocal, seven, PString("$x"), k));
    LanguageValueRecord back;
    callerTable->GetValue(PString("$x"), back);
    EXPECT_EQ(back.Long(), 7);
    EXPECT_FALSE(calleeTable->GetValue(PString("$x"), back));

    // The caller returns while the callee's reference lives on.
    LeaveMethodFrame();
    PopCallFrame();
    process.localTable = callerTable;
    LeaveMethodFrame();
    PopCallFrame();
    process.localTable = calleeTable;
    EXPECT_EQ(CurrentCallChain()->GetLocalVariables(k), nullptr);
    LanguageValueRecord gone;
    EXPECT_FALSE(GetVariable(kScopeLocal, PString("$x"), gone, k));
    EXPECT_EQ(gone.type, kLvUndefined);
    EXPECT_TRUE(CurrentLanguageProcess().lastReadFixedType);
    // Cleared before the releases below, so the process does not point at a table already given
    // up.
    process.localTable = nullptr;
    callerTable->Release();
    calleeTable->Release();
}

TEST_F(CallChainTest, TraceRequestsAndTheIgnoreTraceFlag)
{
    AStack& chain = *CurrentCallChain();
    DebugProcess& me = CurrentDebugProcess();
    uint8_t reason[256];

    chain.SetIgnoreTrace(true);
    TraceProcess(kStopReasonTrace, 0);
    EXPECT_FALSE(me.StopRequested()) << "the TRACE command is ignored";
    // A project method pushed onto the empty chain starts a new outermost call.
    PushMethodCallFrame(1, true);
    EXPECT_FALSE(chain.IgnoreTrace());
    TraceProcess(kStopReasonTrace, 0);
    EXPECT_TRUE(me.StopRequested());
    chain.GetStopReason(reason, 256);
    // The reason is a length byte followed by its characters.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reason + 1), reason[0]), "TRACE command");

    // Reset by hand, or the request left from the TRACE command would satisfy the next check.
    me.SetStopRequested(false);
    chain.SetIgnoreTrace(true);
    TraceProcess(kStopReasonUser, 0);
    EXPECT_TRUE(me.StopRequested()) << "a request of the user always stops";
    EXPECT_FALSE(chain.IgnoreTrace());
    chain.GetStopReason(reason, 256);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reason + 1), reason[0]), "Trace requested");
    chain.GetStopReason(reason, 4);
    // A buffer of 4 bytes holds the length and 3 characters, so the text is cut.
    EXPECT_EQ(reason[0], 3);

    // Process numbers that name no live process change nothing.
    me.SetStopRequested(false);
    TraceProcess(kStopReasonUser, -1);
    TraceProcess(kStopReasonUser, 999);
    EXPECT_FALSE(me.StopRequested());
    PopCallFrame();

    chain.NoteStackSpace(-5);
    EXPECT_EQ(chain.LowestStack(), -1);
    chain.NoteStackSpace(9000);
    chain.NoteStackSpace(12000);
    // The smallest amount stays: 9000 replaces the -1, and the larger 12000 changes nothing.
    EXPECT_EQ(chain.LowestStack(), 9000);
}

}  // namespace
