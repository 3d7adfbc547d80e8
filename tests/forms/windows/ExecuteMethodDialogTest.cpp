// The execute-method action: a method whose access group does not hold the user is
// refused with error 63 (-9991) and nothing runs; one the user may run runs in the
// calling process when no new process is asked. "bDebug" is offered only with a
// debugger to stop in, and a debug run starts tracing before the method runs.
#include "forms/windows/ExecuteMethodDialog.h"

#include "app/services/DatabaseServices.h"
#include "framework/windows/WindowsStart.h"
#include "host/DialogProvider.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/services/DebuggerHookServices.h"
#include "language/services/InterpreterServices.h"
#include "toolbox/Memory.h"
#include "toolbox/Types.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

Handle sRecords = nullptr;
std::vector<std::string> sRan;

class ExecuteMethodDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedInterpreter_ = gInterpreterServices;
        savedDatabase_ = gDatabaseServices;
        savedHooks_ = gDebuggerHookServices;
        savedErrorDialogs_ = gErrorDialogServices;
        DialogScript().Reset();
        const struct {
            const char* name;
            int16_t group;
        } methods[] = { { "mine", 7 }, { "theirs", 9 }, { "open", 0 } };
        sRecords = TbHandleNew(44 * 3);
        std::memset(*sRecords, 0, 44 * 3);
        for (int i = 0; i < 3; ++i) {
            char* r = *sRecords + 44 * i;
            r[0] = char(std::strlen(methods[i].name));
            std::memcpy(r + 1, methods[i].name, size_t(r[0]));
            const int16_t resource = int16_t(i + 1);
            std::memcpy(r + 32, &resource, 2);
            std::memcpy(r + 40, &methods[i].group, 2);
        }
        gInterpreterServices.MethodRecords = [](int32_t* count) -> Handle {
            *count = 3;
            return sRecords;
        };
        gInterpreterServices.MethodHasCode = [](int16_t) { return true; };
        gInterpreterServices.UserInGroup = [](int16_t group, ConstStringPtr) { return group == 7; };
        gDatabaseServices.MethodExists = [](const std::string& name) { return name != "gone"; };
        gDatabaseServices.RunProjectMethod = [](const std::string& name) { sRan.push_back(name); };
        gDebuggerHookServices.TraceCurrentProcess = [] { sRan.push_back("trace"); };
        sRan.clear();
        SetProcessLastError(0);
    }
    void TearDown() override
    {
        gInterpreterServices = savedInterpreter_;
        gDatabaseServices = savedDatabase_;
        gDebuggerHookServices = savedHooks_;
        gErrorDialogServices = savedErrorDialogs_;
        DialogScript().Reset();
        TbHandleDispose(sRecords);
        sRecords = nullptr;
    }
    InterpreterServices savedInterpreter_;
    DatabaseServices savedDatabase_;
    DebuggerHookServices savedHooks_;
    ErrorDialogServices savedErrorDialogs_;
};

TEST_F(ExecuteMethodDialogTest, TheAccessGroupDecidesWhetherTheMethodRuns)
{
    struct Case {
        const char* name;
        bool runs;
        int16_t error;
    } cases[] = { { "mine", true, 0 }, { "open", true, 0 }, { "theirs", false, kExecuteMethodAccessCode },
                  { "gone", false, 0 }, { "", false, 0 } };
    for (const Case& c : cases) {
        sRan.clear();
        SetProcessLastError(0);
        EXPECT_EQ(RunProjectMethodChosen(c.name, false, false), c.runs) << c.name;
        EXPECT_EQ(sRan.size(), c.runs ? 1u : 0u) << c.name;
        EXPECT_EQ(ProcessLastError(), c.error) << c.name;
    }
    const std::string before = NextMethodProcessName();
    EXPECT_FALSE(RunProjectMethodChosen("theirs", false, true));
    EXPECT_EQ(NextMethodProcessName(), before) << "a refused method takes no process name";
}

// The dialog's debug button: offered with a debugger window to stop in (and dimmed
// again for another target), its run traced from the method's first line; without a
// debugger the button is dimmed and a debug run is a plain one.
TEST_F(ExecuteMethodDialogTest, TheDebugButtonTracesTheRunOnlyWithADebugger)
{
    struct Case {
        const char* what;
        bool debugger;
        const char* button;
        const char* enabled;
        std::vector<std::string> ran;
    } cases[] = {
        { "debug", true, "bDebug", "1", { "trace", "mine" } },
        { "run", true, "bex", "1", { "mine" } },
        { "no debugger", false, "bDebug", "0", { "mine" } },
    };
    for (const Case& c : cases) {
        sRan.clear();
        DialogScript().Reset();
        gErrorDialogServices.CanShowDebugger = c.debugger ? +[] { return true; } : +[] { return false; };
        DialogScript().Push(DialogScriptStep::Form("ExecProc", { { "listeProc", "1" } }, c.button));
        EXPECT_TRUE(ShowExecuteMethodDialog()) << c.what;
        EXPECT_EQ(DialogScript().FormRounds().front().at("bDebug.enabled"), c.enabled) << c.what;
        EXPECT_EQ(sRan, c.ran) << c.what;
    }

    sRan.clear();
    DialogScript().Reset();
    gErrorDialogServices.CanShowDebugger = [] { return true; };
    DialogScript().Push(DialogScriptStep::Form("ExecProc", { { "listeProc", "1" }, { "vClientsLists", "2" } },
                                               "vClientsLists"));
    DialogScript().Push(DialogScriptStep::Form("ExecProc", { { "vClientsLists", "1" } }, "vClientsLists"));
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    EXPECT_FALSE(ShowExecuteMethodDialog());
    const std::vector<DialogVariables>& rounds = DialogScript().FormRounds();
    ASSERT_EQ(rounds.size(), 3u);
    EXPECT_EQ(rounds[1].at("bDebug.enabled"), "0") << "another target is never debugged";
    EXPECT_EQ(rounds[2].at("bDebug.enabled"), "1") << "this machine again";
    EXPECT_TRUE(sRan.empty());
}

// A method process's window: a step right and down for each process past the third,
// below the tool bar, never smaller than 350 by 200, and kept 5 pixels inside a screen
// too small for it.
TEST(MethodProcessWindowTest, EachProcessStepsDownAndRightInsideTheScreen)
{
    const int16_t below = int16_t(kTbMenuBarHeight + ClientAreaShift());
    struct Case {
        int16_t process;
        TbRect screen;
        TbRect wanted;
    } cases[] = {
        { 3, { 0, 0, 600, 800 }, { int16_t(50 + below), 50, int16_t(350 + below), 400 } },
        { 5, { 0, 0, 600, 800 }, { int16_t(90 + below), 70, int16_t(390 + below), 420 } },
        { 2, { 0, 0, 600, 800 }, { int16_t(30 + below), 40, int16_t(330 + below), 390 } },
        { 3, { 0, 0, 300, 400 }, { 5, 45, 305, 395 } },
    };
    for (const Case& c : cases) {
        const TbRect r = MethodProcessWindowRect(c.process, c.screen);
        EXPECT_EQ(r.top, c.wanted.top) << c.process;
        EXPECT_EQ(r.left, c.wanted.left) << c.process;
        EXPECT_EQ(r.bottom, c.wanted.bottom) << c.process;
        EXPECT_EQ(r.right, c.wanted.right) << c.process;
    }
}

} // namespace
