// A dialog scope that yields: another process keeps its own variables and its own
// compiled-code hooks while the dialog's process waits inside the scope.
#include "forms/entry/DialogContext.h"

#include "app/ProcessGlobals.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/Variables.h"

#include "tests/app/SchedulerFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

// Maps a process number to the work of that process. RunBody takes no argument, so it finds its
// body by the number of the process it runs in.
std::map<int16_t, std::function<void()>>& Bodies()
{
    static std::map<int16_t, std::function<void()>> bodies;
    return bodies;
}

// Each spawned process enters here. It runs its body once and then yields forever, so the entry
// never returns.
void RunBody()
{
    if (auto it = Bodies().find(CurrentProcessNumber()); it != Bodies().end())
        it->second();
    for (;;)
        YieldProcess();
}

// Answers 55 for whatever name is asked. No process stores 55, so reading it proves that the hook
// answered.
bool HookAnswers(uint8_t, const unsigned char*, LanguageValue& out)
{
    out = MakeLong(55);
    return true;
}

class DialogProcesses : public schedtest::SchedulerFixture {
protected:
    void SetUp() override
    {
        SchedulerFixture::SetUp();
        Bodies().clear();
        InstallProcessGlobals();
        StartLanguageRuntime();
    }
    void TearDown() override
    {
        FreeAllProcessGlobals();
        ClearProcessGlobalSlots();
        Bodies().clear();
        SchedulerFixture::TearDown();
    }
    // The body is stored under the predicted number before the process is made, so it is there
    // whenever the process first runs. With one process in the table the new one must be number 2,
    // and the check fails if the prediction is wrong.
    int16_t Spawn(std::function<void()> body)
    {
        const int16_t n = int16_t(ProcessCount() + 1);
        Bodies()[n] = std::move(body);
        EXPECT_EQ(NewProcess(RunBody, 1, 0, true), n);
        return n;
    }
};

TEST_F(DialogProcesses, AProcessWaitingInADialogScopeLeavesOthersTheirOwnVariables)
{
    bool inScope = false, otherDone = false, dialogDone = false;
    int32_t dialogSaw = 0, otherSaw = 0, otherHookSaw = 0;
    bool otherInDialogMode = true;
    Spawn([&] {
        ProcessVariables()->SetValue(PString("vWho"), &static_cast<const LanguageValue&>(MakeLong(1)));
        DialogHandle dialog = NewDialogContext(true);
        SetDialogLong(dialog, "vWho", 2);
        {
            DialogScope scope(dialog);
            inScope = true;
            // The scope stays open across these yields, so the other process does its reading
            // while the dialog's variables are current here.
            while (!otherDone)
                YieldProcess();
            LanguageValueRecord v;
            GetVariableByName(nullptr, kScopeProcess, PString("vWho"), v);
            dialogSaw = v.Long();
        }
        DisposeDialogHandle(dialog);
        dialogDone = true;
    });
    Spawn([&] {
        CurrentLanguageProcess().compiledHooks.get = HookAnswers;
        ProcessVariables()->SetValue(PString("vWho"), &static_cast<const LanguageValue&>(MakeLong(3)));
        // Waiting for the flag makes sure the readings below fall inside the dialog's scope, not
        // before it.
        while (!inScope)
            YieldProcess();
        LanguageValueRecord v;
        GetVariableByName(nullptr, kScopeProcess, PString("vWho"), v);
        otherSaw = v.Long();
        LanguageValueRecord hooked;
        if (CurrentLanguageProcess().compiledHooks.Get(kScopeProcess, PString("vWho"), hooked))
            otherHookSaw = hooked.Long();
        otherInDialogMode = CurrentLanguageProcess().dialogSetCurrent;
        otherDone = true;
    });
    // The bound turns a handshake that never completes into a failed assertion instead of an
    // endless loop.
    for (int round = 0; round < 100 && !dialogDone; ++round)
        SchedulerLoop(false);
    ASSERT_TRUE(dialogDone);
    EXPECT_EQ(otherSaw, 3);
    EXPECT_EQ(otherHookSaw, 55);
    EXPECT_FALSE(otherInDialogMode);
    EXPECT_EQ(dialogSaw, 2) << "the dialog's set is still current after the yield";
}

}  // namespace
