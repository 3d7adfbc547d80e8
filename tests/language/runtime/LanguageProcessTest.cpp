/*
 * Runs scripted steps in several scheduler processes and checks which state of the language
 * runtime belongs to one process and which is shared. A test hands lists of closures to Spawn,
 * Rounds lets the processes take turns, and the closures store what they saw in vectors that the
 * test compares afterwards. One step runs per turn, so the expected values depend on how the steps
 * of the processes interleave. The last test uses the started runtime directly, without processes
 * of its own.
 */
#include "language/runtime/LanguageProcess.h"

#include "language/code/CodeDescriptors.h"
#include "language/dispatch/CommandDispatcher.h"
#include "language/runtime/Interpreter.h"
#include "toolbox/Memory.h"

#include "app/ProcessGlobals.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "language/runtime/Variables.h"
#include "language/runtime/VariableRefs.h"
#include "tests/app/SchedulerFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <vector>

namespace {

// Keyed by process number. The closures may hold references to locals of the test that made them,
// so SetUp empties the map before the next test.
std::map<int16_t, std::vector<std::function<void()>>> gScripts;

// Body of each spawned process. It never returns: after its last step it goes on yielding, so the
// process and its variables still exist when the others run.
void RunScript()
{
    int16_t me = CurrentProcessNumber();
    for (size_t step = 0;; ++step) {
        if (step < gScripts[me].size())
            gScripts[me][step]();
        // Yielding after each step is what makes the steps of two processes alternate.
        YieldProcess();
    }
}

// The runtime as the program starts it: processes made by the scheduler, switched by
// the per-process globals, each with its own process variables and pending access.
class LanguageProcessTest : public schedtest::SchedulerFixture {
protected:
    void SetUp() override
    {
        SchedulerFixture::SetUp();
        gScripts.clear();
        InstallProcessGlobals();
        StartLanguageRuntime();
    }
    void TearDown() override
    {
        FreeAllProcessGlobals();
        ClearProcessGlobalSlots();
        ReleaseLanguageGlobals();
        SchedulerFixture::TearDown();
    }
    // The steps must be stored before the process can run, so its number is worked out in advance
    // as the process count plus one. The expectation below fails if the scheduler hands out
    // another number, as the steps would then sit under the wrong key.
    int16_t Spawn(std::vector<std::function<void()>> steps)
    {
        int16_t n = int16_t(ProcessCount() + 1);
        gScripts[n] = std::move(steps);
        EXPECT_EQ(NewProcess(RunScript, 1, 0, true), n);
        return n;
    }
};

// Answers -999 both for a missing variable and for one that is not a long, so tests must not store
// -999 themselves.
int32_t ReadLong(uint8_t scope, const char* name)
{
    LanguageValueRecord v;
    return GetVariable(scope, PString(name), v, 0) && v.type == kLvLong ? v.Long() : -999;
}

void WriteLong(uint8_t scope, const char* name, int32_t n)
{
    LanguageValueRecord v = MakeLong(n);
    SetVariable(scope, v, PString(name), 0);
}

TEST_F(LanguageProcessTest, ProcessesKeepTheirOwnVariablesAndShareInterprocessOnes)
{
    std::vector<int32_t> seenByA, seenByB;
    Spawn({
        [] {
            WriteLong(kScopeProcess, "v", 1);
            CurrentLanguageProcess().pendingIndex = 7;
        },
        [&] {
            // Runs after the other process has written its own "v" as 2, so reading 1 here shows
            // that the write went to another table, while 3 in the shared variable shows that the
            // same step did run.
            seenByA.push_back(ReadLong(kScopeProcess, "v"));
            seenByA.push_back(CurrentLanguageProcess().pendingIndex);
            seenByA.push_back(ReadLong(kScopeInterprocess, "<>shared"));
        },
    });
    Spawn({
        [&] {
            seenByB.push_back(ReadLong(kScopeProcess, "v"));
            seenByB.push_back(CurrentLanguageProcess().pendingIndex);
            WriteLong(kScopeProcess, "v", 2);
            WriteLong(kScopeInterprocess, "<>shared", 3);
        },
    });
    Rounds(3);
    EXPECT_EQ(seenByB, (std::vector<int32_t>{-999, -1}));
    EXPECT_EQ(seenByA, (std::vector<int32_t>{1, 7, 3}));
    EXPECT_EQ(ReadLong(kScopeProcess, "v"), -999) << "the main fiber has its own table";
}

int32_t ThroughRef(const VariableRef& ref)
{
    LanguageValueRecord v;
    return GetVariableRefValue(ref, v) && v.type == kLvLong ? v.Long() : -999;
}

// One reference, as a line run by several processes keeps it, reads and writes the
// variable of the process that runs it.
TEST_F(LanguageProcessTest, AKeptReferenceNamesTheRunningProcesssVariable)
{
    // Made on the main fiber, before either process exists. A reference bound to the variables of
    // its maker would show the same value everywhere.
    const VariableRef kept = MakeVariableRef(PString("vKept"), -1, kScopeProcess, 0);
    std::vector<int32_t> seen;
    auto write = [&](int32_t n) {
        LanguageValueRecord v = MakeLong(n);
        SetVariableRefValue(kept, v);
    };
    // The turns go: the first process writes 1, the second reads nothing and writes 2, the first
    // reads 1, the second reads 2. That gives -999, 1, 2.
    Spawn({[&] { write(1); }, [&] { seen.push_back(ThroughRef(kept)); }});
    Spawn({[&] {
               seen.push_back(ThroughRef(kept));
               write(2);
           },
           [&] { seen.push_back(ThroughRef(kept)); }});
    Rounds(3);
    EXPECT_EQ(seen, (std::vector<int32_t>{-999, 1, 2}));
    EXPECT_EQ(ThroughRef(kept), -999) << "the main fiber has its own table";
}

TEST_F(LanguageProcessTest, RaisedErrorsStopTheRaisingProcessOnly)
{
    std::vector<int16_t> stops;
    // Raising the error does not end the process here: its second step still runs and finds 53 as
    // its own stop code.
    Spawn({[] { RaiseRuntimeErrorHere(53); }, [&] { stops.push_back(CurrentLanguageProcess().stopCode); }});
    Spawn({[] {}, [&] { stops.push_back(CurrentLanguageProcess().stopCode); }});
    Rounds(3);
    EXPECT_EQ(stops, (std::vector<int16_t>{53, 0}));
}

TEST_F(LanguageProcessTest, StatementsAndCommandRegistersBelongToTheirProcess)
{
    std::vector<int32_t> seen;
    auto run = [](int32_t n) {
        Registers().currentCommandNumber = int16_t(n);
        TokenLineBuilder b;
        // Builds vN := n * 2, so 5 leaves 10 and 7 leaves 14.
        b.Named(kTokProcessVariable, "vN").Kind(kTokAssign).Long(n).Operator(3).Long(2);
        Handle line = b.Take();
        LanguageValueRecord out;
        ExecuteTokens(nullptr, 0, line, kStatementMode, out, 0, 0, 0, 0, nullptr, nullptr);
        TbHandleDispose(line);
    };
    Spawn({[&] { run(5); }, [&] {
               seen.push_back(Registers().currentCommandNumber);
               seen.push_back(ReadLong(kScopeProcess, "vN"));
           }});
    Spawn({[&] { run(7); }, [&] {
               seen.push_back(Registers().currentCommandNumber);
               seen.push_back(ReadLong(kScopeProcess, "vN"));
           }});
    Rounds(3);
    // Both first steps run before either second step, so 5 survives the other process setting 7.
    EXPECT_EQ(seen, (std::vector<int32_t>{5, 10, 7, 14}));
}

// The started runtime names form objects for the code descriptors: an active object by
// its own name and its method number by its kind.
TEST_F(LanguageProcessTest, TheStartedRuntimeNamesFormObjects)
{
    uint8_t record[200] = {};
    record[8] = 9;
    const int16_t method = 71;
    std::memcpy(record + 86, &method, 2);
    // The length byte is a separate literal because the b of the name is a hexadecimal digit and
    // would be read as part of the escape.
    std::memcpy(record + 144, "\x07" "bCancel", 8);
    AScriptDynaDesc object(nullptr, 1, record);
    EXPECT_EQ(71, object.Number());
    uint8_t name[256];
    object.GetName(name, 255, true);
    const std::string shown(reinterpret_cast<const char*>(name + 1), name[0]);
    EXPECT_NE(std::string::npos, shown.find("bCancel")) << shown;
}

} // namespace
