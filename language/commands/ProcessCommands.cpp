/*
 * Carries out the process, semaphore, statement-text and environment commands by checking their
 * parameters and passing the work to the scheduler, the process tables and the interpreter. The
 * bodies read their parameters first and look at CommandErrorPending before they act on them, so a
 * bad parameter leaves processes and semaphores as they were. A launch passes its method and
 * values through one shared slot, which the new process empties as it starts. Marks are kept here
 * per process number and cleared when that process ends.
 */
#include "language/commands/ProcessCommands.h"

#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/ProcessWindows.h"
#include "app/Scheduler.h"
#include "app/Semaphores.h"
#include "app/services/DatabaseServices.h"
#include "app/ProcessGlobals.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordLocks.h"
#include "language/code/Tokeniser.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/StructureMethods.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/TokenisedCode.h"
#include "language/services/InterpreterServices.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Memory.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A smaller stack request is raised to this: asking for 5000 gives 16000.
constexpr int32_t kLeastStack = 16000;
constexpr int16_t kLaunchedProcessType = 4;
constexpr int16_t kMsgLaunchFailed = 96;
constexpr int16_t kMsgAbortRefused = 101;
constexpr size_t kMethodNameLimit = 31;
constexpr size_t kProcessNameLimit = 80;

// What a launch hands its new process: the method and copies of the values. The new
// process takes them at its start, before the launcher goes on.
struct PendingLaunch {
    std::string method;
    int16_t count = 0;
    // Null when the launch passes no values; otherwise owned by whoever holds the structure.
    Handle params = nullptr;
};
// There is one slot for the whole program, so it has to be taken before another launch fills it.
PendingLaunch gPendingLaunch;

// Grows when a process is marked, so a number beyond its end means unmarked.
std::vector<uint8_t> gMarks;  // per process number
// Applies to every process number, and the end of a process does not clear it.
bool gProgramMark = false;

// The buffer starts as an empty Pascal string, with the length in its first byte and at most 255
// bytes of text after it.
std::string ParamText(CommandCall& call, int16_t n)
{
    uint8_t s[256] = {};
    GetStringParam(call, n, s);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

void ToPascal(const std::string& text, size_t limit, uint8_t out[256])
{
    // The length must fit one byte, so 255 bounds the limit too: a 100-byte name with limit 80 is
    // stored as 80 bytes.
    out[0] = uint8_t(std::min(text.size(), std::min<size_t>(limit, 255)));
    std::memcpy(out + 1, text.data(), out[0]);
}

// A semaphore's name: at most 31 bytes (30 when the 31st would split a double-byte
// character, which single-byte text never does).
void SemaphoreName(CommandCall& call, int16_t n, uint8_t out[256])
{
    uint8_t s[256] = {};
    GetStringParam(call, n, s);
    ToPascal(std::string(reinterpret_cast<const char*>(s + 1), s[0]), kSemaphoreNameLimit, out);
}

// The entry point of a launched process; it takes no argument and finds its work in the shared
// slot.
void RunLaunchedMethod()
{
    PendingLaunch launch;
    // Swapping empties the slot before the method runs. If that method launches a process itself,
    // the new launch then finds a free slot and does not dispose of the values still in use here.
    std::swap(launch, gPendingLaunch);
    if (launch.params != nullptr) {
        RunProjectMethodWithParams(launch.method, launch.count, launch.params);
        // The values were copied for this process, so it releases them once the method has
        // returned.
        DisposeParameterValues(launch.params);
    } else {
        gDatabaseServices.RunProjectMethod(launch.method);
    }
}

// 317 and 373: a new process on a project method.
void LaunchProcessBody(CommandCall& call)
{
    const std::string method = ParamText(call, 1);
    int32_t stack = GetLongParam(call, 2);
    if (CommandErrorPending())
        return;
    stack = std::max(stack, kLeastStack);
    bool star = false;
    // The star is looked for from the third parameter on, since it can stand in place of the name
    // or after the values.
    for (int16_t n = 3; n <= call.count; ++n)
        star = star || IsStarParam(call, n);
    std::string name;
    if (call.count >= 3 && !IsStarParam(call, 3))
        name = ParamText(call, 3);
    if (CommandErrorPending())
        return;
    uint8_t processName[256] = {};
    ToPascal(name, kProcessNameLimit, processName);
    // With a star, a process already bearing the name is returned and nothing starts, even if the
    // method does not exist. An empty name matches nothing, so the star then has no effect.
    if (star && processName[0] != 0) {
        if (const int16_t existing = FindProcessByName(processName)) {
            SetLongResult(call, existing);
            return;
        }
    }
    // The method is looked up by its first 31 bytes. An empty or unknown one gives process number
    // 0 without raising an error.
    const std::string methodName = method.substr(0, std::min(method.size(), kMethodNameLimit));
    if (methodName.empty() || !gDatabaseServices.MethodExists(methodName)) {
        SetLongResult(call, 0);
        return;
    }
    // The values after the name, each copied for the new process.
    std::vector<const LanguageValue*> values;
    // Values begin at the fourth parameter; absent ones and stars are skipped, so those after them
    // move down. Parameters 4, star, 6 become the new method's first and second values.
    for (int16_t n = 4; n <= call.count; ++n)
        if (call.params[n - 1] != nullptr && !IsStarParam(call, n))
            values.push_back(call.params[n - 1]);
    Handle params = nullptr;
    if (!values.empty()) {
        params = NewParameterValues(int16_t(values.size()));
        for (size_t i = 0; params != nullptr && i < values.size(); ++i) {
            LanguageValueRecord copy = MakeUndefined();
            // The bytes of the copy move into the parameter record along with whatever they refer
            // to, so the local copy must not be cleared afterwards.
            if (DuplicateValue(*values[i], copy))
                std::memcpy(static_cast<void*>(ParameterRecord(params, int16_t(i + 1))), &copy, sizeof copy);
        }
    }
    // A hand-off no process took (its start failed) goes first.
    if (gPendingLaunch.params != nullptr)
        DisposeParameterValues(gPendingLaunch.params);
    // The slot must be complete before LaunchProcess, because the new process may read it before
    // that call returns.
    gPendingLaunch.method = methodName;
    gPendingLaunch.count = int16_t(values.size());
    gPendingLaunch.params = params;
    const int16_t process = LaunchProcess(RunLaunchedMethod, 1, stack, processName, false, kLaunchedProcessType);
    if (process == 0) {
        // A failed start leaves the values with the launcher. They are released and the slot is
        // reset, so the next launch does not dispose of them again.
        if (gPendingLaunch.params != nullptr)
            DisposeParameterValues(gPendingLaunch.params);
        gPendingLaunch = PendingLaunch {};
        RaiseLanguageError(kMsgLaunchFailed, kLaunchFailedMemory);
        SetLongResult(call, 0);
        return;
    }
    SetProcessType(process, kLaunchedProcessType);
    SetLongResult(call, process);
}

void ProcessStateBody(CommandCall& call)
{
    const int32_t n = GetLongParam(call, 1);
    if (CommandErrorPending())
        return;
    // The range is checked before narrowing to 16 bits; otherwise 65537 would turn into process 1
    // and report its state.
    SetLongResult(call, n < 1 || n > INT16_MAX ? int32_t(kProcessNoSuch) : int32_t(ProcessState(int16_t(n))));
}

void PauseProcessBody(CommandCall& call)
{
    const int32_t n = GetLongParam(call, 1);
    // Process numbers 1 and 2 cannot be paused: the command returns without an error, as it does
    // for numbers out of range.
    if (CommandErrorPending() || n < 3 || n > INT16_MAX)
        return;
    gAlertDialogServices.ClosePendingDebuggerWindow();
    PauseProcess(int16_t(n));
    YieldProcess();
}

void DelayProcessBody(CommandCall& call)
{
    const int32_t n = GetLongParam(call, 1);
    const int32_t ticks = GetLongParam(call, 2);
    if (CommandErrorPending() || n < 3 || n > INT16_MAX)
        return;
    gAlertDialogServices.ClosePendingDebuggerWindow();
    // A negative delay counts as 0, since the unsigned conversion would make -1 a wait of over
    // four thousand million ticks.
    DelayProcess(int16_t(n), uint32_t(std::max(ticks, int32_t(0))));
    YieldProcess();
}

void AbortProcessBody(CommandCall& call)
{
    const int32_t n = GetLongParam(call, 1);
    // Stopping is allowed from process 2 on, whereas pausing and delaying start at 3.
    if (CommandErrorPending() || n < 2 || n > INT16_MAX)
        return;
    const int16_t process = int16_t(n);
    const ProcessEntry* entry = ProcessEntryOf(process);
    taskuser* record = LiveTaskUser(process);
    if (entry == nullptr || !entry->alive || record == nullptr)
        return;
    // A process that shows a modal dialog cannot be stopped from outside.
    if (entry->modalCount > 0) {
        RaiseLanguageError(kMsgAbortRefused, kErrProcessShowsDialog);
        return;
    }
    // The request is noted in the engine's record and, where the process has one, in its language
    // state. Both marks come before the wake-up calls below, so that the process finds them set
    // when it runs again.
    record->abortRequested = 1;
    if (LanguageProcessState* state = LanguageProcessOf(process, false))
        state->abortRequested = true;
    // Woken from a delay, a pause or a wait, it sees the mark.
    ResumeProcess(process);
    DelayProcess(process, 0);
    ClearFlagWait(process);
}

void FrontmostProcessBody(CommandCall& call)
{
    TbWindow* window = FrontDocumentWindow();
    SetLongResult(call, window != nullptr ? ProcessOfWindow(window) : 0);
}

void MarkProcessBody(CommandCall& call)
{
    const int32_t n = GetLongParam(call, 1);
    if (CommandErrorPending())
        return;
    // Minus one marks the whole program instead of one process.
    if (n == -1) {
        gProgramMark = true;
        return;
    }
    // Numbers without a record in use are ignored, so a mark cannot be left waiting for a process
    // that starts later.
    if (n >= 1 && n <= TaskUserCount() && TaskUserAt(int16_t(n)) != nullptr && TaskUserAt(int16_t(n))->inUse) {
        // The vector is indexed by the process number itself: marking process 5 in an empty vector
        // makes six entries, with entry 0 unused.
        if (gMarks.size() <= size_t(n))
            gMarks.resize(size_t(n) + 1, 0);
        gMarks[size_t(n)] = 1;
    }
}

void ProcessPropertiesBody(CommandCall& call)
{
    const int32_t n = GetLongParam(call, 1);
    if (CommandErrorPending())
        return;
    const bool inRange = n >= 1 && n <= INT16_MAX && ProcessEntryOf(int16_t(n)) != nullptr;
    const TaskUserBasic* record = inRange ? TaskUserAt(int16_t(n)) : nullptr;
    const uint8_t empty[1] = {0};
    // An unknown process still fills the variables, with an empty name, the no-such state and
    // zeros, so that the caller's old values do not remain. The variables from the fifth on are
    // optional and are set when passed.
    if (!inRange || record == nullptr) {
        SetStringVarParam(call, 2, empty);
        SetLongVarParam(call, 3, kProcessNoSuch);
        SetLongVarParam(call, 4, 0);
        if (call.count >= 5)
            SetBooleanVarParam(call, 5, false);
        if (call.count >= 6)
            SetLongVarParam(call, 6, 0);
        if (call.count >= 7)
            SetLongVarParam(call, 7, 0);
        return;
    }
    const int16_t process = int16_t(n);
    int32_t io = -1;
    SetStringVarParam(call, 2, record->name);
    SetLongVarParam(call, 3, ProcessState(process));
    SetLongVarParam(call, 4, int32_t(ProcessTicks(process, &io)));
    // The serial number and type belong to the fuller record type; a process with just the basic
    // record reports 0 for both.
    const auto* full = dynamic_cast<const taskuser*>(record);
    if (call.count >= 5)
        SetBooleanVarParam(call, 5, !IsProcessHidden(process));
    if (call.count >= 6)
        SetLongVarParam(call, 6, full != nullptr ? int32_t(full->serialNumber) : 0);
    if (call.count >= 7)
        SetLongVarParam(call, 7, full != nullptr ? full->processType : 0);
}

void FindProcessBody(CommandCall& call)
{
    uint8_t name[256] = {};
    ToPascal(ParamText(call, 1), kProcessNameLimit, name);
    if (CommandErrorPending())
        return;
    SetLongResult(call, FindProcessByName(name));
}

void CountUserProcessesBody(CommandCall& call)
{
    // The program's own two processes (the main one and the cache manager) are not
    // the user's; the main one counts while no structure method is starting.
    const int32_t count = LiveProcessRecordCount() - 2 + (Sched().startupMethodRunning ? 0 : 1);
    // Five live records give 5 - 2 + 1 = 4, or 3 while the startup method runs. The floor keeps
    // the result from going negative when few records are live.
    SetLongResult(call, std::max(count, int32_t(0)));
}

void RecordLockOwnerBody(CommandCall& call)
{
    int16_t first = 1;
    int16_t table = 0;
    // The table is optional. When it is given, the four result variables start at the second
    // parameter, otherwise at the first, and the default table is used.
    if (call.count >= 1 && call.params[0] != nullptr && IsFieldOperand(*call.params[0])) {
        table = OperandTable(*call.params[0]);
        first = 2;
    } else {
        table = gInterpreterServices.DefaultTable();
    }
    if (table == 0) {
        ThrowCommandError(5);
        return;
    }
    int32_t locker = 0;
    const int32_t record = TableState(table).currentRecord;
    // A negative current record means that none is loaded, so the locker stays 0 and the owner's
    // name comes out empty.
    if (record >= 0)
        locker = RecordLocker(table, record);
    const uint8_t empty[1] = {0};
    SetLongVarParam(call, first, locker);
    // The second and third result variables are set to empty text whoever holds the lock; the
    // owner's name goes in the fourth.
    SetStringVarParam(call, int16_t(first + 1), empty);
    SetStringVarParam(call, int16_t(first + 2), empty);
    const TaskUserBasic* owner = locker > 0 ? TaskUserAt(int16_t(locker)) : nullptr;
    SetStringVarParam(call, int16_t(first + 3), owner != nullptr ? owner->name : empty);
}

void SetSemaphoreBody(CommandCall& call)
{
    uint8_t name[256] = {};
    SemaphoreName(call, 1, name);
    int32_t ticks = 0;
    GetOptionalLongParam(call, 2, &ticks);
    if (CommandErrorPending())
        return;
    // A negative wait is passed on as 0 ticks.
    SetBooleanResult(call, SetSemaphore(name, std::max(ticks, int32_t(0))));
}

void ClearSemaphoreBody(CommandCall& call)
{
    uint8_t name[256] = {};
    SemaphoreName(call, 1, name);
    if (CommandErrorPending())
        return;
    ClearSemaphore(name);
}

void TestSemaphoreBody(CommandCall& call)
{
    uint8_t name[256] = {};
    SemaphoreName(call, 1, name);
    if (CommandErrorPending())
        return;
    // The owner is merely looked up, so testing neither sets nor clears the semaphore.
    SetBooleanResult(call, SemaphoreOwner(name) != 0);
}

// A count rather than a flag, because executed text may execute further text; the inner one ending
// must not make ExecutingText false for the outer one.
int32_t gExecutedTextNesting = 0;

void ExecuteTextBody(CommandCall& call)
{
    std::string text;
    // A text parameter arrives as a handle that is released here once copied; without a handle,
    // the parameter is read as a string of up to 255 bytes.
    if (Handle h = GetTextParamHandle(call, 1)) {
        text.assign(*h ? reinterpret_cast<const char*>(*h) : "", size_t(TbHandleGetSize(h)));
        TbHandleDispose(h);
    } else {
        text = ParamText(call, 1);
    }
    if (CommandErrorPending() || text.empty())
        return;
    Handle line = NewTokenLine();
    if (line == nullptr)
        return;
    TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), false);
    LanguageValueRecord unused = MakeUndefined();
    RunContext* frame = call.callerFrame;
    // The statement runs with the caller's frame, whose current line is saved here and put back
    // before the temporary token line is disposed. Otherwise the frame could be left pointing at
    // released memory.
    Handle savedLine = frame != nullptr ? frame->line : nullptr;
    ++gExecutedTextNesting;
    ExecuteTokens(nullptr, 0, line, kStatementMode, unused, gInterpreterServices.DefaultTable(), 0, 0, 0, nullptr,
                  frame);
    --gExecutedTextNesting;
    if (frame != nullptr)
        frame->line = savedLine;
    ClearValue(unused);
    TbHandleDispose(line);
}

// 812: one name and value more for the next program the process launches. A name
// holding "=" or NUL could not name one variable of the child: refused, nothing kept.
void SetEnvironmentVariableBody(CommandCall& call)
{
    if (call.count < 2)
        return;
    const std::string name = GetTextParamBytes(call, 1), value = GetTextParamBytes(call, 2);
    if (CommandErrorPending())
        return;
    if (name.find('=') != std::string::npos || name.find('\0') != std::string::npos) {
        ThrowCommandErrorWithText(kErrBadEnvironmentName, "SET ENVIRONMENT VARIABLE");
        return;
    }
    LanguageProcessState& process = CurrentLanguageProcess();
    // The two lists run in parallel, a name and its value sharing an index, so they must be
    // extended together.
    process.launchNames.push_back(name);
    process.launchValues.push_back(value);
}

} // namespace

bool ProcessMarked(int16_t process)
{
    // A number that is negative or past the end of the vector is unmarked unless the program-wide
    // mark is set.
    return gProgramMark || (process >= 0 && size_t(process) < gMarks.size() && gMarks[size_t(process)] != 0);
}

bool ExecutingText() { return gExecutedTextNesting > 0; }

// Ties the bodies to their command numbers; 317 and 373 share one body and so behave alike.
void InstallProcessCommands()
{
    RegisterCommandBody(63, ExecuteTextBody);
    RegisterCommandBody(143, SetSemaphoreBody);
    RegisterCommandBody(144, ClearSemaphoreBody);
    RegisterCommandBody(317, LaunchProcessBody);
    RegisterCommandBody(373, LaunchProcessBody);
    RegisterCommandBody(319, PauseProcessBody);
    RegisterCommandBody(323, DelayProcessBody);
    RegisterCommandBody(324, AbortProcessBody);
    RegisterCommandBody(327, FrontmostProcessBody);
    RegisterCommandBody(329, MarkProcessBody);
    RegisterCommandBody(330, ProcessStateBody);
    RegisterCommandBody(336, ProcessPropertiesBody);
    RegisterCommandBody(343, CountUserProcessesBody);
    RegisterCommandBody(353, RecordLockOwnerBody);
    RegisterCommandBody(372, FindProcessBody);
    RegisterCommandBody(652, TestSemaphoreBody);
    RegisterCommandBody(kCmdSetEnvironmentVariable, SetEnvironmentVariableBody);
    // A process's marks go with it.
    RegisterProcessEndSlot("process marks", [](int16_t process) {
        // Clearing the mark keeps a later process given the same number from inheriting it.
        if (process >= 0 && size_t(process) < gMarks.size())
            gMarks[size_t(process)] = 0;
    });
}
