// The process, semaphore and execution commands with the program's real scheduler:
// methods typed as text start a process on a project method of the structure (its
// stack, name, type and the values handed to it), ask for its state and properties,
// find it by name, stop it, and guard work with named semaphores; a statement given as
// text runs in the calling method. And the default folder of a process waiting inside
// a bracketed command stays its own while another process runs one.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"
#include "tests/language/commands/TypedMethods.h"

#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "app/Semaphores.h"
#include "host/Fiber.h"
#include "language/dispatch/CommandDispatcher.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/Variables.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace dbrun;
using namespace typedmethods;

// Each entry pairs a start with its stop. The engine core is listed ahead of the language runtime.
const std::vector<UpperLayer> kLanguageLayers = { { StartEngineCore, StopEngineCore },
                                                  { StartLanguageRuntime, ReleaseLanguageGlobals } };

// The tokenised methods stored as the structure's project methods, in this order.
void StoreMethods(const std::string& resources,
                  const std::vector<std::pair<const char*, std::vector<std::vector<uint8_t>>>>& methods)
{
    // Writes into the structure file with a resource manager of its own, so it is called between
    // the runs and not inside one. The memory manager comes first because the lines are copied
    // into handles, and the file is closed before the resource manager goes.
    CreateMemoryMgr();
    InitPseudoResManager();
    const int16_t ref = PseudoOpenResFileByPath(resources.c_str());
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    // Made at full size at once: named keeps pointers to the builders, and a vector that grew
    // would move them.
    std::vector<MethodCodeBuilder> builders(methods.size());
    std::vector<std::pair<const char*, MethodCodeBuilder*>> named;
    for (size_t i = 0; i < methods.size(); ++i) {
        for (const std::vector<uint8_t>& bytes : methods[i].second) {
            Handle line = TbHandleNew(int32_t(bytes.size()));
            std::memcpy(*line, bytes.data(), bytes.size());
            builders[i].AddLine(line);
        }
        named.emplace_back(methods[i].first, &builders[i]);
    }
    StoreProjectMethods(named);
    PseudoCloseResFile(ref, true);
    DisposePseudoResManager();
}

// Gives the number as whole-number text, dropping any fraction, so that it can be reported and
// compared as text.
std::string Numbers(const char* name) { return std::to_string(int64_t(VariableNumber(name))); }

class ProcessCommandsTest : public DatabaseRunFixture {};

// Works in three steps. The child method is tokenised in a first run, as that needs the language
// runtime; it is then stored in the structure file; a new process opens the structure and launches
// it. The checks stand at the end, because the values come back only through the reports.
TEST_F(ProcessCommandsTest, AProcessIsLaunchedAskedFoundAndStopped)
{
    MakeStructure();
    std::vector<std::vector<uint8_t>> child;
    Run([&] {
            // The child holds a semaphore when it was handed "x", then waits a long while, again
    // each time it is woken.
            child = TokenisedLines({ "If ($1=\"x\")", "\xD7vHeld:=Set semaphore(\"seen\")", "End if",
                                     "While (True)", "DELAY PROCESS(Current process;1000000)", "End while" });
        },
        kLanguageLayers);
    StoreMethods((home.path() / "Base.7QR").string(), { { "Child", child } });

    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            // The stack of 1000 is deliberately below the minimum, and "x" after the process name
            // arrives in the child as $1.
            RunTypedLines({ "vP:=Launch process(\"Child\";1000;\"kid\";\"x\")" });
            const int16_t p = int16_t(VariableNumber("vP"));
            testsupport::ChildReport("launched", int64_t(p));
            // The record may be absent, in which case -1 is reported and the check for 16000 fails
            // plainly.
            const taskuser* record = LiveTaskUser(p);
            testsupport::ChildReport("stack", int64_t(record != nullptr ? record->stackSize : -1));
            testsupport::ChildReport("type", int64_t(GetProcessType(p)));
            // The child runs only when this process gives up its turn, so the test yields until
            // the result shows. The semaphore is set only if $1 is "x", which makes it the proof
            // that the value was handed over.
            testsupport::ChildReport("held", YieldUntil([] {
                                         return TheSemaphoreList().FindByName("seen") >= 0;
                                     }));
            // Waiting for the delay fixes the state that the next lines ask for.
            testsupport::ChildReport("delayed",
                                     YieldUntil([p] { return ProcessState(p) == kProcessDelayed; }));
            // Set semaphore gives true when another process holds the name, so vB becomes 1. With
            // the star, "kid" is found running and its number comes back without a second launch.
            // A method that does not exist gives 0.
            RunTypedLines({ "vS:=Process state(vP)", "vF:=Find process(\"kid\")",
                            "vE:=Launch process(\"Child\";0;\"kid\";*)", "vM:=Launch process(\"Missing\";20000)",
                            "vB:=0", "If (Set semaphore(\"seen\"))", "vB:=1", "End if",
                            "vT:=0", "If (Test semaphore(\"seen\"))", "vT:=1", "End if" });
            // These are reported now, since vS and vT are filled again by PROCESS PROPERTIES
            // below.
            testsupport::ChildReport("state", Numbers("vS"));
            testsupport::ChildReport("found", Numbers("vF"));
            testsupport::ChildReport("existing", Numbers("vE"));
            testsupport::ChildReport("missing", Numbers("vM"));
            testsupport::ChildReport("takenElsewhere", Numbers("vB"));
            testsupport::ChildReport("tested", Numbers("vT"));
            testsupport::ChildReport("count", int64_t(LiveProcessRecordCount()));

            // Process 2 is not paused; 0 and 1 are not stopped; process 0 has no properties.
            const int16_t stateOf2 = ProcessState(2);
            const int16_t stop = RunTypedLines({ "PAUSE PROCESS(2)", "ABORT PROCESS(0)", "ABORT PROCESS(1)",
                                                 "PROCESS PROPERTIES(0;vN;vS;vT)", "vQ:=Current process" });
            testsupport::ChildReport("stop", int64_t(stop));
            testsupport::ChildReport("state2", int64_t(ProcessState(2) == stateOf2));
            testsupport::ChildReport("none", VariableText("vN") + "/" + Numbers("vS"));
            RunTypedLines({ "PROCESS PROPERTIES(vP;vN;vS;vT;vV;vU;vO)" });
            testsupport::ChildReport("name", VariableText("vN"));
            testsupport::ChildReport("origin", Numbers("vO"));

            // The state is asked between the pause and the resume in one typed run, so vS1 catches
            // the pause itself.
            RunTypedLines({ "PAUSE PROCESS(vP)", "vS1:=Process state(vP)", "RESUME PROCESS(vP)" });
            testsupport::ChildReport("paused", Numbers("vS1"));
            // Resumed, it goes on and waits in its next delay.
            testsupport::ChildReport("resumed", YieldUntil([p] { return ProcessState(p) == kProcessDelayed; }));
            // A process that cannot be made: message 96 with -108, and 0.
            Fiber::FailNextCreatesForTesting(1);
            // With a handler installed, the error of the launch is left in handlerCode. The code
            // is zeroed first, so -108 can only come from this launch, and the handler is taken
            // out again before the next lines.
            CurrentLanguageProcess().handlerInstalled = true;
            CurrentLanguageProcess().handlerCode = 0;
            RunTypedLines({ "vZ:=Launch process(\"Child\";0;\"again\")" });
            testsupport::ChildReport("failedCode", int64_t(CurrentLanguageProcess().handlerCode));
            CurrentLanguageProcess().handlerInstalled = false;

            RunTypedLines({ "ABORT PROCESS(vP)" });
            // The stopped process needs turns to finish, so the test yields until its state is
            // negative.
            testsupport::ChildReport("ended", YieldUntil([p] { return ProcessState(p) < 0; }));
            // Either the name has left the list or its entry has no owner. The literal is a Pascal
            // string: a length byte of 4, then the four letters.
            testsupport::ChildReport("released", TheSemaphoreList().FindByName("seen") < 0 ||
                                                     SemaphoreOwner(reinterpret_cast<ConstStringPtr>("\004seen")) == 0);
        },
        kLanguageLayers);
    EXPECT_GT(run.Int("launched"), 0);
    EXPECT_EQ(run.Int("stack"), 16000) << "a stack below 16,000 counts as 16,000";
    EXPECT_EQ(run.Int("type"), 4);
    EXPECT_TRUE(run.Bool("held")) << "the value reached the new process";
    EXPECT_TRUE(run.Bool("delayed"));
    EXPECT_EQ(run.Text("state"), "1");
    EXPECT_EQ(run.Text("found"), std::to_string(run.Int("launched")));
    EXPECT_EQ(run.Text("existing"), std::to_string(run.Int("launched"))) << "the star finds the process of that name";
    EXPECT_EQ(run.Text("missing"), "0");
    EXPECT_EQ(run.Text("takenElsewhere"), "1") << "another process holds it";
    EXPECT_EQ(run.Text("tested"), "1");
    EXPECT_EQ(run.Int("stop"), 0) << "the refused numbers raise nothing";
    EXPECT_EQ(run.Int("state2"), 1);
    // Process 0 gives an empty name before the slash and -100 as its state after it.
    EXPECT_EQ(run.Text("none"), "/-100");
    EXPECT_EQ(run.Text("name"), "kid");
    EXPECT_EQ(run.Text("origin"), "4");
    EXPECT_EQ(run.Text("paused"), "5");
    EXPECT_TRUE(run.Bool("resumed"));
    EXPECT_EQ(run.Int("failedCode"), -108) << "the failed launch is told";
    EXPECT_TRUE(run.Bool("ended")) << "the stopped process ended";
    EXPECT_TRUE(run.Bool("released")) << "its semaphore went with it";
}

TEST_F(ProcessCommandsTest, SemaphoresOfOneProcessAndTextExecutedInTheMethod)
{
    MakeStructure();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            // Both calls on "s1" come from its holder and give false, so vA stays 0 and not 1, 10
            // or 11. Test semaphore does see the process's own semaphore: vB becomes 1, and after
            // the clear the second test adds nothing. The 36-character name is cut to
            // "abcdefghijklmnopqrstuvwxyz01234", the very name tested next. The executed text
            // works on the method's own vX, 1 + 41 = 42, and the empty text changes nothing.
            RunTypedLines({ "vA:=0", "If (Set semaphore(\"s1\"))", "vA:=1", "End if",
                            "If (Set semaphore(\"s1\";10))", "vA:=vA+10", "End if",
                            "vB:=0", "If (Test semaphore(\"s1\"))", "vB:=1", "End if",
                            "CLEAR SEMAPHORE(\"s1\")",
                            "If (Test semaphore(\"s1\"))", "vB:=vB+10", "End if",
                            // Names are cut to 31 bytes: both names are one semaphore.
                            "vC:=Set semaphore(\"abcdefghijklmnopqrstuvwxyz0123456789\")",
                            "vD:=0", "If (Test semaphore(\"abcdefghijklmnopqrstuvwxyz01234\"))", "vD:=1", "End if",
                            "vX:=1", "EXECUTE TEXT(\"vX:=vX+41\")", "EXECUTE TEXT(\"\")" });
            testsupport::ChildReport("a", Numbers("vA"));
            testsupport::ChildReport("b", Numbers("vB"));
            testsupport::ChildReport("d", Numbers("vD"));
            testsupport::ChildReport("x", Numbers("vX"));
        },
        kLanguageLayers);
    EXPECT_EQ(run.Text("a"), "0") << "the process's own semaphore is never held against it";
    EXPECT_EQ(run.Text("b"), "1");
    EXPECT_EQ(run.Text("d"), "1");
    EXPECT_EQ(run.Text("x"), "42");
}

// Two processes of the program's scheduler: A waits inside the bracket while B runs a
// bracketed step; each finds its own folder.
std::string gInsideA, gInsideAAfter, gAfterA, gAfterB;
// Plain flags are enough, because the two processes change turns only where they yield. They are
// set in the new process, so the test sees the results through the reports alone.
bool gAInside = false, gBDone = false, gADone = false;

// Sets a folder of its own and then enters the bracket, inside which the structure's folder is
// expected. It reads the folder before and after the wait, and once more when the guard has ended,
// where its own folder must be back.
void ProcessA()
{
    SetDefaultFolder("/a-own");
    {
        DefaultFolderGuard bracket;
        gInsideA = DefaultFolder();
        gAInside = true;
        YieldUntil([] { return gBDone; });
        gInsideAAfter = DefaultFolder();
    }
    gAfterA = DefaultFolder();
    gADone = true;
}

// Starts its bracket only while A is inside one, and ends it first. The brackets so overlap
// without nesting, and a folder remembered once for all processes would be given back to the wrong
// one.
void ProcessB()
{
    YieldUntil([] { return gAInside; });
    SetDefaultFolder("/b-own");
    {
        DefaultFolderGuard bracket;
        // Gives A a turn while both brackets are open. A finds gBDone still false and goes on
        // waiting.
        YieldProcess();
    }
    gAfterB = DefaultFolder();
    // Set last, after B's bracket has closed, so A's second reading comes after everything B did
    // to the folder.
    gBDone = true;
}

TEST_F(ProcessCommandsTest, AProcessWaitingInsideTheBracketKeepsItsFolder)
{
    MakeStructure();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            // Pascal strings: a length byte of 1, then the letter. They live until the lambda
            // ends, which is after both processes have finished or the wait has given up.
            const uint8_t a[] = { 1, 'A' }, b[] = { 1, 'B' };
            LaunchProcess(ProcessA, 1, 64000, a, false, 4);
            LaunchProcess(ProcessB, 1, 64000, b, false, 4);
            testsupport::ChildReport("done", YieldUntil([] { return gADone && gBDone; }));
            testsupport::ChildReport("insideA", gInsideA);
            testsupport::ChildReport("insideAAfter", gInsideAAfter);
            testsupport::ChildReport("afterA", gAfterA);
            testsupport::ChildReport("afterB", gAfterB);
        },
        kLanguageLayers);
    // Asserted first, because the folders mean nothing unless both processes ran to their end.
    ASSERT_TRUE(run.Bool("done"));
    EXPECT_EQ(run.Text("insideA"), home.path().string());
    EXPECT_EQ(run.Text("insideAAfter"), home.path().string()) << "B's bracket did not take A's folder";
    EXPECT_EQ(run.Text("afterA"), "/a-own");
    EXPECT_EQ(run.Text("afterB"), "/b-own");
}

}  // namespace
