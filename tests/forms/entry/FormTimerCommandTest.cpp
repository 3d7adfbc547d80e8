// The command that sets the running form's timer: the current entry's period from now
// on; without a form it does nothing.
#include "tests/forms/runtime/FormFixture.h"
#include "tests/language/commands/CommandHarness.h"

#include "forms/entry/EntryProcess.h"
#include "forms/entry/FormTimerCommand.h"
#include "forms/entry/saisierec.h"
#include "language/dispatch/CommandNumbers.h"
#include "toolbox/Ticks.h"

#include <gtest/gtest.h>

namespace {

using namespace formtest;

// Calls the registered command body directly, with calls built by hand, on an entry context that
// the test itself makes the current one. The body finds its context through the entry process
// globals, so the test swaps that pointer to switch between a running form and none.
class FormTimerCommandTest : public FormFixture {};

TEST_F(FormTimerCommandTest, TheRunningFormsTimerTakesThePeriodFromNow)
{
    RegisterFormTimerCommand();
    ASSERT_NE(RegisteredCommandBody(kCmdSetFormTimer), nullptr);
    saisierec context(Handle(nullptr), true, fTable);
    EntryProcessGlobals& process = CurrentEntryProcess();
    // The context is local to the test, so the old pointer must be back before it is destroyed.
    saisierec* const saved = process.currentEntryContext;
    process.currentEntryContext = &context;
    // Zero and negative periods are stored as given. The last value, 5, is the one the final check
    // expects to find unchanged.
    for (const int32_t ticks : { 120, -1, 0, 5 }) {
        // Set to 0 so that the bounds below can show the command wrote a fresh tick.
        context.lastTimerTick_ = 0;
        const uint32_t before = TbTicksGet();
        cmdtest::CallBuilder b(kCmdSetFormTimer);
        b.Long(ticks);
        RegisteredCommandBody(kCmdSetFormTimer)(b.Call());
        EXPECT_EQ(context.timerPeriod_, ticks);
        EXPECT_GE(context.lastTimerTick_, before) << ticks << ": counted from now";
        EXPECT_LE(context.lastTimerTick_, TbTicksGet()) << ticks;
    }
    // Without a form, and without a period, nothing changes.
    process.currentEntryContext = nullptr;
    cmdtest::CallBuilder none(kCmdSetFormTimer);
    none.Long(60);
    RegisteredCommandBody(kCmdSetFormTimer)(none.Call());
    // Current again, so the next call tests the absent argument and not the absent form.
    process.currentEntryContext = &context;
    cmdtest::CallBuilder empty(kCmdSetFormTimer);
    RegisteredCommandBody(kCmdSetFormTimer)(empty.Call());
    EXPECT_EQ(context.timerPeriod_, 5);
    process.currentEntryContext = saved;
    UnregisterFormTimerCommand();
    EXPECT_EQ(RegisteredCommandBody(kCmdSetFormTimer), nullptr);
}

} // namespace
