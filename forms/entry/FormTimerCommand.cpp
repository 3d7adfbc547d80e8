#include "forms/entry/FormTimerCommand.h"

#include "forms/entry/saisierec.h"
#include "language/commands/CommandArguments.h"
#include "language/dispatch/CommandNumbers.h"
#include "toolbox/Ticks.h"

namespace {

void SetFormTimerBody(CommandCall& call)
{
    if (call.count < 1)
        return;
    const int32_t ticks = GetLongParam(call, 1);
    saisierec* context = CurrentEntryContext(nullptr);
    if (context == nullptr)
        return;
    context->timerPeriod_ = ticks;
    context->lastTimerTick_ = TbTicksGet();
}

} // namespace

void RegisterFormTimerCommand() { RegisterCommandBody(kCmdSetFormTimer, SetFormTimerBody); }

void UnregisterFormTimerCommand()
{
    if (RegisteredCommandBody(kCmdSetFormTimer) == SetFormTimerBody)
        RegisterCommandBody(kCmdSetFormTimer, nullptr);
}
