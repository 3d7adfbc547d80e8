/*
 * Runs one built-in command per call to CommandDispatcher, which takes the number and the result
 * record from the registers the caller has filled and packs them with the parameters into a
 * CommandCall. The number is tried in turn as a computed one, a dispatcher step and a registered
 * body; what remains either runs nothing or is reported as not available. Errors collect in
 * pendingLanguageError, which is looked at after the command when compiled code is attached. The
 * registers and the default folder are single globals, so InstallCommandRegisters has them swapped
 * at process switches.
 */
#include "language/dispatch/CommandDispatcher.h"

#include "app/ProcessGlobals.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/dispatch/DispatcherSteps.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/Variables.h"
#include "language/services/InterpreterServices.h"
#include "language/services/WindowServices.h"
#include "toolbox/Reals.h"
#include "toolbox/System.h"

#include <cstring>

namespace {

// Saved and restored by memcpy in InstallCommandRegisters, so CommandRegisters must stay trivially
// copyable; a std::string member would break the switch.
CommandRegisters gRegisters;
std::string gDefaultFolder;
// Stands in when the caller passes no parameter array, so call.params is not null; the count is
// then forced to 0.
LanguageValue* gNoParams[1] = {nullptr};

// Words the system keeps for numbers 275, 335 and 826, and the pointer of 311.
int16_t gKeptWord275 = 0;
int16_t gKeptWord335 = 0;
int32_t gKept826 = 0;
void* gClearedPointer311 = nullptr;
bool gFlag321 = false;

enum : int16_t {
    kRequestStop = 9,
    kStatusStopAfterHandler = -2000,
};

// The numbers the dispatcher computes itself.
void Computed(CommandCall& call)
{
    LanguageValue& result = *call.result;
    LanguageProcessState& state = CurrentLanguageProcess();
    // Gives null for a parameter that was not passed. Cases that test it then leave the result or
    // the state as it was, while 82 and 294 answer false.
    auto param = [&](int16_t n) -> LanguageValue* { return call.count >= n ? call.params[n - 1] : nullptr; };
    switch (call.number) {
    case 34:
        // Only a boolean true yields false here; a value of another type counts as not true and
        // yields true.
        if (LanguageValue* p = param(1))
            SetBooleanResult(result, !(p->type == kLvBoolean && p->Boolean()));
        break;
    case 46:
        if (LanguageValue* p = param(1))
            state.dispatcherWord = p->Get<int16_t>(kLvPayload + 2);
        break;
    case 82:
        SetBooleanResult(result, param(1) && param(1)->type == kLvUndefined);
        break;
    case 100:
        // The mask keeps the low 15 bits, so the result lies in 0 to 32767.
        SetNumericResult(result, double(TbRandomNext() & 0x7FFF));
        break;
    case 156:
        gRegisters.pendingLanguageError = kStopAborted;
        state.stopCode = kStopAborted;
        break;
    case 175:
    case 181:
        // 175 sets the flag and 181 clears it; 397 reads the same flag back.
        state.dispatcherFlag = call.number == 175;
        gWindowServices.SetProgressSuppressed(state.dispatcherFlag);
        break;
    case 214: SetBooleanResult(result, true); break;
    case 215: SetBooleanResult(result, false); break;
    case 250:
    case 251:
    case 269:
        // These three count as computed numbers, though their work on the form context is done in
        // DispatcherSteps.cpp.
        RunFormContextStep(call);
        break;
    case 275: SetNumericResult(result, gKeptWord275); break;
    case 335: SetNumericResult(result, gKeptWord335); break;
    case 294:
        SetBooleanResult(result, param(1) && param(1)->Get<int32_t>(kLvPayload) != 0);
        break;
    case 311: gClearedPointer311 = nullptr; break;
    case 321: gFlag321 = false; break;
    case 342: SetNumericResult(result, 1); break;
    case 364:
        if (LanguageValue* p = param(1))
            state.dispatcherByte = p->payload[0];
        break;
    case 397: SetBooleanResult(result, state.dispatcherFlag); break;
    case 672: SetBooleanResult(result, state.dispatcherByte != 0); break;
    case 826: SetNumericResult(result, gKept826); break;
    }
}

void SendCompiledRequest(int16_t request)
{
    // The entry is called with null, so the request travels in the register and must be stored
    // before the call.
    gRegisters.compiledRequest = request;
    if (gRegisters.compiledCodeEntry)
        gRegisters.compiledCodeEntry(nullptr);
}

void YieldFirst()
{
    if (gDispatcherYields.beforeCommand)
        gDispatcherYields.beforeCommand();
    else
        YieldProcess();
}

}  // namespace

CommandRegisters& Registers() { return gRegisters; }

const std::string& DefaultFolder() { return gDefaultFolder; }
void SetDefaultFolder(const std::string& folder) { gDefaultFolder = folder; }

DefaultFolderGuard::DefaultFolderGuard() : fSaved(gDefaultFolder)
{
    // The old folder is already saved at this point. A null or empty structure folder leaves the
    // current one in force.
    const char* structure = gDefaultFolderServices.StructureFolder();
    if (structure && *structure)
        gDefaultFolder = structure;
}

// Also undoes a SetDefaultFolder made inside the bracket. Nested guards unwind in reverse order,
// each to the folder it found.
DefaultFolderGuard::~DefaultFolderGuard() { gDefaultFolder = fSaved; }

void SetNumericResult(LanguageValue& result, double value)
{
    // The type on entry is the caller's request: a preset long stays a long, and any other type is
    // overwritten with a real.
    if (result.type == kLvLong) {
        result.Set<int32_t>(kLvPayload, RealToLong(value));
        return;
    }
    result.type = kLvReal;
    result.reserved = 0;
    result.Set<double>(kLvPayload, value);
}

void SetBooleanResult(LanguageValue& result, bool value)
{
    result.type = kLvBoolean;
    result.reserved = 0;
    result.payload[0] = value ? 1 : 0;
}

void ThrowCommandError(int16_t error, CommandCall&)
{
    // Only the first error of a command counts.
    if (gRegisters.pendingLanguageError != 0)
        return;
    // Recorded before raising, so that the error is already pending while it is being reported.
    gRegisters.pendingLanguageError = error;
    RaiseRuntimeErrorHere(error);
}

void CommandDispatcher(LanguageValue** params, int16_t count)
{
    // A count of -1 returns before any register is touched and without yielding.
    if (count == -1)
        return;
    CommandRegisters& r = gRegisters;
    // Only the status is reset. An error still pending from before stays, and would keep
    // ThrowCommandError from reporting a new one.
    r.commandStatus = 0;
    int16_t number = r.currentCommandNumber;
    bool yieldAfter = true;
    // A negative number runs the same command without the yield after it: -100 becomes 100, is
    // written back to the register and clears yieldAfter. A yield before the command is not
    // affected.
    if (number < 0) {
        number = int16_t(-number);
        r.currentCommandNumber = number;
        yieldAfter = false;
    }
    CommandCall call;
    call.number = number;
    call.result = r.commandResult;
    // Taken before the body runs, so that a body which runs nested language code can put the frame
    // back from it.
    call.callerFrame = r.currentMethodFrame;
    call.params = params ? params : gNoParams;
    call.count = params ? count : int16_t(0);
    LanguageValueRecord scratchResult;
    // Lets bodies write a result without testing for null; the value is dropped when this function
    // returns.
    if (!call.result)
        call.result = &scratchResult;

    // The order matters: a body registered for a computed number or a dispatcher step is not
    // reached from here.
    if (CommandComputedByDispatcher(number)) {
        Computed(call);
    } else if (CommandIsDispatcherStep(number)) {
        RunDispatcherStep(call);
    } else if (CommandBody body = SelectCommandBody(number)) {
        // The field step fills fieldNumber and scratch for the body, so it has to succeed first.
        if (CommandNeedsFieldStep(number) && !ResolveFieldParameter(call)) {
            // reported; the body does not run
        } else if (CommandInFolderGuard(number)) {
            DefaultFolderGuard guard;
            if (CommandYieldsFirst(number))
                YieldFirst();
            body(call);
        } else {
            if (CommandYieldsFirst(number))
                YieldFirst();
            body(call);
        }
    } else if (number == kDefaultFolderAlone) {
        // Reached while 531 has no registered body. Without this branch the number would be
        // reported as not available.
        DefaultFolderGuard guard;  // the guard alone, by design
    } else if (!CommandRunsNothing(number)) {
        // A command whose body is not built in yet: the method learns it, never that
        // it worked.
        CurrentLanguageProcess().okCode = 0;
        SetOKVariable();
        if (gRegisters.pendingLanguageError == 0) {
            gRegisters.pendingLanguageError = kCodeCommandNotAvailable;
            RaiseLanguageError(kMessageCommandNotAvailable, kCodeCommandNotAvailable);
        }
    }

    // r refers to the live global, not a copy, so after a process switch inside the body it again
    // shows this process's values.
    if (r.compiledCodeEntry && r.pendingLanguageError != 0) {
        LanguageProcessState& state = CurrentLanguageProcess();
        if (state.handlerInstalled) {
            static RunContext fixedFrame;
            RunContext* saved = r.currentMethodFrame;
            // The handler runs on a frame of its own instead of the failed command's, and the
            // saved frame is put back afterwards.
            r.currentMethodFrame = &fixedFrame;
            if (r.pendingLanguageError != kStopSilent)
                CallErrorHandler(state.handlerName);
            r.currentMethodFrame = saved;
            // With a handler installed, compiled code is asked to stop only if the status is now
            // -2000; without one, any pending error stops it.
            if (r.commandStatus == kStatusStopAfterHandler)
                SendCompiledRequest(kRequestStop);
        } else {
            SendCompiledRequest(kRequestStop);
        }
    }
    if (yieldAfter) {
        if (gDispatcherYields.afterCommand)
            gDispatcherYields.afterCommand();
        else
            YieldIfSliceOver();
    }
}

void InstallCommandRegisters()
{
    ProcessGlobalSlot slot;
    slot.name = "command registers";
    slot.size = sizeof(CommandRegisters);
    slot.save = [](void* copy) { std::memcpy(copy, &gRegisters, sizeof gRegisters); };
    slot.restore = [](const void* copy) { std::memcpy(&gRegisters, copy, sizeof gRegisters); };
    slot.free = [](void*) {};
    RegisterProcessGlobalSlot(slot);
    // Each process keeps its own default folder: a command that waits inside the
    // bracket finds its folder again after another process ran one.
    ProcessGlobalSlot folder;
    folder.name = "default folder";
    folder.size = sizeof(std::string*);
    // The slot holds a pointer to a heap string, since a std::string cannot be copied bytewise. A
    // null pointer marks the first save, so the slot's memory must start zeroed.
    folder.save = [](void* copy) {
        std::string* kept = nullptr;
        std::memcpy(&kept, copy, sizeof kept);
        if (kept == nullptr) {
            kept = new std::string(gDefaultFolder);
            std::memcpy(copy, &kept, sizeof kept);
        } else {
            *kept = gDefaultFolder;
        }
    };
    folder.restore = [](const void* copy) {
        std::string* kept = nullptr;
        std::memcpy(&kept, copy, sizeof kept);
        // With nothing saved yet, the folder of the process that ran before stays in force.
        if (kept != nullptr)
            gDefaultFolder = *kept;
    };
    folder.free = [](void* copy) {
        std::string* kept = nullptr;
        std::memcpy(&kept, copy, sizeof kept);
        delete kept;
        // Zeroing makes a later save in this memory allocate a new string instead of writing to
        // the deleted one.
        std::memset(copy, 0, sizeof kept);
    };
    RegisterProcessGlobalSlot(folder);
}
