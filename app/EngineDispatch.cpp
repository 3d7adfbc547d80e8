// The engine callback: the scheduler's process requests, then the engine's handler.
#include "app/EngineDispatch.h"

#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "framework/core/VTask.h"

#include <cstdint>

namespace {

EngineRequestHandler gHandler;
std::function<void(int32_t, uint64_t)> gAttachWindow;

// The process a request names, 0 for the current one; -1 for a number no process can
// have (above 16 bits it would name another process once cut).
int16_t ProcessArgument(const PluginParamBlock& block)
{
    const int32_t n = block.GetInt32(kPbArg1);
    if (n == 0)
        return CurrentProcessNumber();
    return n > 0 && n <= INT16_MAX ? int16_t(n) : int16_t(-1);
}

// The process may not run on: it yields when it is the one asked about.
void YieldWhenCurrent(int16_t n)
{
    if (n != 0 && n == CurrentProcessNumber())
        YieldProcess();
}

} // namespace

int32_t HostPluginDispatcher(int16_t selector, PluginParamBlock* block)
{
    if (block == nullptr)
        return -1;
    PluginParamBlock& b = *block;
    switch (selector) {
    case kEngineYield:
    case kEngineYieldOnce:
        b.SetInt16(kPbError, 0);
        YieldProcess();
        return 0;
    case kEngineCurrentProcess:
        b.SetInt16(kPbError, 0);
        b.SetInt32(kPbArg1, CurrentProcessNumber());
        return 0;
    case kEngineDelayProcess: {
        const int16_t n = ProcessArgument(b);
        const int32_t ticks = b.GetInt32(kPbArg2);
        b.SetInt16(kPbError, ProcessEntryOf(n) ? 0 : kProcessNoSuch);
        if (ProcessEntryOf(n) && ticks > 0) {
            DelayProcess(n, uint32_t(ticks));
            YieldWhenCurrent(n);
        }
        return 0;
    }
    case kEnginePauseProcess: {
        const int16_t n = ProcessArgument(b);
        b.SetInt16(kPbError, ProcessEntryOf(n) ? 0 : kProcessNoSuch);
        if (ProcessEntryOf(n)) {
            PauseProcess(n);
            YieldWhenCurrent(n);
        }
        return 0;
    }
    case kEngineResumeProcess: {
        const int16_t n = ProcessArgument(b);
        b.SetInt16(kPbError, ProcessEntryOf(n) ? 0 : kProcessNoSuch);
        if (ProcessEntryOf(n))
            ResumeProcess(n);
        return 0;
    }
    case kEngineAttachWindow: {
        const int16_t n = ProcessArgument(b);
        b.SetInt16(kPbError, n >= 0 ? 0 : kProcessNoSuch);
        // Only a task whose own loop serves its events takes its windows' events.
        if (gAttachWindow && n > 0 && b.GetByte(kPbFlag1) != 0)
            gAttachWindow(n, b.Get<uint64_t>(kPbLong8));
        return 0;
    }
    default:
        break;
    }
    if (gHandler)
        return gHandler(selector, b);
    b.SetInt16(kPbError, kEngineNotServed);
    return -1;
}

EngineRequestHandler SetEngineRequestHandler(EngineRequestHandler handler)
{
    EngineRequestHandler previous = std::move(gHandler);
    gHandler = std::move(handler);
    return previous;
}

void SetAttachWindowHook(std::function<void(int32_t, uint64_t)> hook) { gAttachWindow = std::move(hook); }
