/*
 * Answers numbered plug-in requests about processes, windows, events and the host itself.
 * RegisterPluginProcessServices ties selectors to handlers; a handler reads its arguments from the
 * parameter block and writes its results back into the same block. Host objects go out as data ids
 * made by DataId, and addresses a plug-in passes in are resolved through ApiAddressArgument. Two
 * maps hold the lasting state, the ids already handed out and the settings of each process, until
 * ReleasePluginProcessServices empties them.
 */
#include "plugins/gateway/PluginProcess.h"

#include "app/ProcessLaunch.h"
#include "app/ProcessEvents.h"
#include "app/ProcessTable.h"
#include "app/ProcessWindows.h"
#include "app/Scheduler.h"
#include "host/Library.h"
#include "framework/core/VFrameworkHeap.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/views/VSpellChecker.h"
#include "app/services/DatabaseServices.h"
#include "language/dispatch/DispatcherSteps.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginLoader.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The ids the gateway handed out for its own data, kept for the program's run: a
// plug-in asks for the same area again and again.
std::map<void*, uint32_t>& HandedIds()
{
    static std::map<void*, uint32_t> ids;
    return ids;
}

// Gives one stable id per address. A remembered id is reused only while the gateway still resolves
// it to the same address; if it was retired meanwhile, a new one is registered and replaces it in
// the map, so a plug-in never gets a dead id from here.
uint32_t DataId(void* p)
{
    std::map<void*, uint32_t>& ids = HandedIds();
    auto it = ids.find(p);
    if (it != ids.end() && GatewayIds().Lookup(GatewayIdKind(kSqAddressData), it->second) == p)
        return it->second;
    const uint32_t id = GatewayIds().Register(GatewayIdKind(kSqAddressData), p);
    ids[p] = id;
    return id;
}

// Per process: the option byte, the rectangle, the mark.
struct ProcessExtras {
    uint8_t option = 0;
    int32_t rect[4] = {};
    uint8_t marked = 0;
};
// Keyed by the task's serial number, not by its place in the process table. Entries stay until
// ReleasePluginProcessServices clears the map.
std::map<uint32_t, ProcessExtras>& Extras()
{
    static std::map<uint32_t, ProcessExtras> extras;
    return extras;
}
// Null when no task is running, so callers must test it. The first request of a process creates
// its entry with zeroed settings, and the pointer stays good when other entries are added, since a
// std::map does not move its elements.
ProcessExtras* CurrentExtras()
{
    const taskuser* t = CurrentTaskUser();
    return t ? &Extras()[t->serialNumber] : nullptr;
}

// Takes the plug-in's full 32-bit number and checks its range before it is narrowed: 65537 cut to
// 16 bits would be 1 and would hit the wrong process. An entry that is still in the table but
// finished does not count as live.
bool LiveProcess(int32_t n)
{
    if (n < 1 || n > ProcessCount())
        return false;
    const ProcessEntry* e = ProcessEntryOf(int16_t(n));
    return e != nullptr && e->alive && !e->finished;
}

uint8_t gHostMarker = 0;
int16_t gHostWord = 0;
uint8_t gHostRecord[64] = {};

void ServeArea(PluginParamBlock& block, bool first)
{
    taskuser* t = CurrentTaskUser();
    // Cleared before the test, so that with no running process the plug-in reads 0 and not its own
    // old argument.
    block.SetInt32(kPbHandle, 0);
    if (t == nullptr)
        return;
    block.Set<uint32_t>(kPbHandle, DataId(first ? t->charTable1 : t->charTable2));
}

void ServeSetProcessOption(PluginParamBlock& block)
{
    if (ProcessExtras* x = CurrentExtras())
        x->option = block.GetInt32(kPbArg1) == 0 ? 1 : 0;
}

// The routine of a process a plug-in starts: handed over while the launch waits for
// the process's first slice.
using PluginProcessRoutine = void (*)();
PluginProcessRoutine gStartingRoutine = nullptr;

// Entry point of the new process. The routine is copied and the slot emptied before the call,
// because the routine may itself start a process and use the slot again.
void RunPluginProcess()
{
    PluginProcessRoutine routine = gStartingRoutine;
    gStartingRoutine = nullptr;
    if (routine)
        routine();
}

// The result is set to 0 first, so a routine id that does not resolve reads as "no process
// started".
void ServeNewProcess(PluginParamBlock& block)
{
    block.SetInt32(kPbArg1, 0);
    auto routine = reinterpret_cast<PluginProcessRoutine>(ApiAddressArgument(block, kPbHandle, kSqAddressRoutine));
    if (routine == nullptr)
        return;
    uint8_t name[32];
    // The name is a Pascal string: a length byte, cut here to 31, then the characters, which
    // together fill at most the 32 bytes of the buffer.
    name[0] = std::min<uint8_t>(block.bytes[kPbText2], 31);
    std::memcpy(name + 1, block.bytes + kPbText2 + 1, name[0]);
    const int32_t stack = block.GetInt32(kPbArg3);
    // The slot must be filled before the launch, since RunPluginProcess reads it from there. A
    // stack of 0 means 65536 bytes; other sizes are rounded down to a multiple of 4, so 10003
    // becomes 10000.
    gStartingRoutine = routine;
    const int16_t n = LaunchProcess(RunPluginProcess, 1, stack == 0 ? 64 * 1024 : stack & ~3, name, false,
                                    kApiPluginProcessType);
    // Emptied again in case the process never ran, so that no later launch picks up this routine.
    gStartingRoutine = nullptr;
    block.SetInt32(kPbArg1, n);
}

// Tests only the table's range, not LiveProcess, so a finished process that still has an entry is
// reported too. A number out of range leaves the block untouched.
void ServeGetProcessInfo(PluginParamBlock& block)
{
    const int32_t n = block.GetInt32(kPbArg1);
    if (n < 1 || n > ProcessCount())
        return;
    const TaskUserBasic* t = TaskUserAt(int16_t(n));
    uint8_t name[32] = {};
    // Copies the length byte and the characters it counts, at most the whole buffer: a length of 5
    // copies 6 bytes. Without a task record the name stays empty.
    if (t != nullptr)
        std::memcpy(name, t->name, std::min<size_t>(size_t(t->name[0]) + 1, sizeof name));
    block.SetPString(kPbText2, name, 31);
    block.SetInt32(kPbArg2, ProcessState(int16_t(n)));
    // This field works both ways: on entry it chooses how the second counter is treated, and
    // afterwards it carries the value back. It has to be read before the block is written.
    int32_t io = block.GetInt32(kPbArg4);
    block.SetInt32(kPbArg3, int32_t(ProcessTicks(int16_t(n), &io)));
    block.SetInt32(kPbArg4, io);
}

// The first result includes finished entries, the second does not: a table of 5 with 2 finished
// gives 5 and 3.
void ServeCountProcesses(PluginParamBlock& block)
{
    int32_t live = 0;
    for (int16_t n = 1; n <= ProcessCount(); ++n)
        live += LiveProcess(n) ? 1 : 0;
    block.SetInt32(kPbArg1, ProcessCount());
    block.SetInt32(kPbArg2, live);
}

void ServeGetStructureFile(PluginParamBlock& block)
{
    const std::string path = gDatabaseServices.OpenStructurePath();
    // Only the last part of the path is the name: "/data/Sales" gives "Sales", and a path without
    // a slash is taken whole. The name is cut to 247 bytes.
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    uint8_t p[256] = { uint8_t(std::min<size_t>(name.size(), 247)) };
    std::memcpy(p + 1, name.data(), p[0]);
    block.SetPString(kPbText, p, 247);
    block.SetInt16(kPbField, 0);
    block.SetInt32(kPbRecord, 0);
    block.SetInt32(kPbArg1, 0);
    if (block.Get<uint32_t>(kPbArg2) != kApiPathRequest)
        return;
    void* buffer = ApiAddressArgument(block, kPbArg3, kSqAddressData);
    if (buffer == nullptr)
        return;
    // Written by the size the call gives, never past the host block it names.
    const int32_t size = std::min(block.GetInt32(kPbArg4), TbPtrGetSize(static_cast<Ptr>(buffer)));
    PutBoundedPath(path, static_cast<char*>(buffer), size);
    // The full length is returned even when the path was cut, so the caller can tell: a path of 20
    // bytes in a buffer of 16 arrives as 15 bytes and a terminator, with 20 here.
    block.SetInt32(kPbArg4, int32_t(std::min<size_t>(path.size(), 0x7FFFFFFF)));
}

void ServeSetProcessRect(PluginParamBlock& block)
{
    if (ProcessExtras* x = CurrentExtras())
        for (int k = 0; k < 4; ++k)
            x->rect[k] = block.GetInt32(kPbArg1 + 4 * k);
}

void ServeMarkProcess(PluginParamBlock& block)
{
    const int32_t n = block.GetInt32(kPbArg1);
    // Must come before the live test, which would reject -1 as out of range.
    if (n == -1) {
        gHostMarker = 1;
        return;
    }
    if (!LiveProcess(n))
        return;
    if (const taskuser* t = LiveTaskUser(int16_t(n)))
        Extras()[t->serialNumber].marked = 1;
}

void ServeCheckRealFormat(PluginParamBlock& block)
{
    const uint32_t code = block.Get<uint32_t>(kPbLong);
    if (code == 0x7265616C || code == 0x7265656C) { // 'real', 'reel'
        block.SetInt16(kPbWord, 8);
        return;
    }
    // 'pass' clears the word and then still falls through to the error; for other unknown codes
    // the word keeps what the caller put there.
    if (code == 0x70617373) // 'pass'
        block.SetInt16(kPbWord, 0);
    block.SetInt16(kPbError, kApiErrBadRealFormat);
}

void ServeGetHostByte(PluginParamBlock& block)
{
    const taskuser* t = CurrentTaskUser();
    // The byte is unsigned, 0 to 255, so -1 cannot be mistaken for a value of the record.
    block.SetInt32(kPbArg1, t == nullptr || t->ending != 0 ? -1 : gHostRecord[0]);
}

// The front visible window, or the front one that can be active; null for none.
TbWindow* FrontWindow(bool active)
{
    // Takes the first match in list order. Windows marked neverFront are passed over even when
    // they are visible.
    for (TbWindow* w = TbWindowGetFirst(); w != nullptr; w = w->next)
        if (w->visible && !w->neverFront && (!active || IsWindowActivatable(w)))
            return w;
    return nullptr;
}

void ServeGetWindowProcess(PluginParamBlock& block)
{
    TbWindow* window = nullptr;
    // With 0 the window found is also written back as an id. With a given id the handle is left as
    // it was, and an id that names no window gives process 0.
    if (block.Get<uint32_t>(kPbHandle) == 0) {
        window = FrontWindow(block.GetInt32(kPbArg2) == 1);
        block.Set<uint32_t>(kPbHandle, window ? window->id : 0);
    } else {
        window = TbWindowFromId(block.Get<uint32_t>(kPbHandle));
    }
    block.SetInt32(kPbArg1, window ? ProcessOfWindow(window) : 0);
}

void ServeSetWindowProcess(PluginParamBlock& block)
{
    TbWindow* window = TbWindowFromId(block.Get<uint32_t>(kPbHandle));
    const int32_t n = block.GetInt32(kPbArg1);
    if (window == nullptr || !LiveProcess(n))
        return;
    // The window needs an entry in the process's window table before an owner can be set, so the
    // entry is created here when there is none.
    GetProcessWindowEntry(window, true);
    SetWindowOwner(window, int16_t(n));
}

// 161: the window's id (the current port's window for 0) and the id of the current
// port's drawing surface, never raw pointers.
void ServeGetNativeWindow(PluginParamBlock& block)
{
    TbPort* port = TbPortCurrent();
    TbWindow* window = nullptr;
    if (block.Get<uint32_t>(kPbHandle) != 0) {
        window = TbWindowFromId(block.Get<uint32_t>(kPbHandle));
    } else {
        // Finds the window by the address of the port inside it. A current port that belongs to no
        // window leaves the result at 0.
        for (TbWindow* w = TbWindowGetFirst(); w != nullptr && window == nullptr; w = w->next)
            if (&w->port == port)
                window = w;
    }
    block.Set<uint32_t>(kPbHandle, window ? window->id : 0);
    block.Set<uint32_t>(kPbArg1, port && port->surface ? DataId(port->surface) : 0);
}

// 46: the pending updates of the front window and of the current process's windows
// drawn now, by their handlers, or taken as drawn when they have none.
void ServeUpdateWindows(PluginParamBlock&)
{
    // Works in two passes: the windows are gathered first, because an update handler can close
    // windows or draw others, which would upset a walk along the live list.
    TbWindow* front = FrontWindow(false);
    std::vector<TbWindow*> pending;
    for (TbWindow* w = TbWindowGetFirst(); w != nullptr; w = w->next)
        if ((w == front || ProcessOfWindow(w) == CurrentProcessNumber()) && FindUpdateNode(w) != nullptr)
            pending.push_back(w);
    for (TbWindow* w : pending) {
        // An earlier handler may have closed this window or already drawn it. The list test comes
        // first, so that a closed window's pointer is not used any further.
        if (!TbWindowIsListed(w) || FindUpdateNode(w) == nullptr)
            continue;
        // Without a handler, an empty begin and end pair takes the update as drawn; otherwise it
        // would stay pending.
        if (!RunWindowUpdate(w)) {
            BeginWindowUpdate(w);
            EndWindowUpdate(w);
        }
    }
}

// 165: a copy of the event record whose data id is at 266 goes to process 272.
void ServeAbortProcess(PluginParamBlock& block)
{
    const int16_t n = CurrentProcessNumber();
    // Processes 0 and 1 are given no record, so they fail in the same way as a number without a
    // live task.
    taskuser* record = n >= 2 ? LiveTaskUser(n) : nullptr;
    if (record == nullptr) {
        block.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    // Both the task record and the language state are told. Nothing is stopped at this point: the
    // request returns to the plug-in's routine, which runs on to its end.
    record->abortRequested = 1;
    LanguageProcessState& state = CurrentLanguageProcess();
    state.abortRequested = true;
    // The line running the plug-in's routine is the last: its method stops there.
    state.stopCode = kStopTold;
}

void ServePostEvent(PluginParamBlock& block)
{
    void* record = ApiAddressArgument(block, kPbHandle, kSqAddressData);
    if (record == nullptr)
        return;
    // The block must hold a whole event record, or the copy below would read past its end. Only
    // this case sets an error here; a process that is not live drops the event silently.
    if (TbPtrGetSize(static_cast<Ptr>(record)) < int32_t(sizeof(TbEventRecord))) {
        block.SetInt16(kPbError, kApiErrBadParameter);
        return;
    }
    const int32_t n = block.GetInt32(kPbArg1);
    if (!LiveProcess(n))
        return;
    TbEventRecord event;
    std::memcpy(&event, record, sizeof event);
    PostProcessEvent(event, int16_t(n));
}

// Sets or clears all the bits of the mask and leaves the others alone: with flags 9, clearing bit
// 3 (value 8) leaves 1.
void Flag(uint32_t bit, bool on)
{
    HostOptionFlags() = on ? HostOptionFlags() | bit : HostOptionFlags() & ~bit;
}

} // namespace

bool& PluginQuitPending()
{
    static bool pending = false;
    return pending;
}

uint32_t& HostOptionFlags()
{
    static uint32_t flags = 0;
    return flags;
}

// Room for the terminator is kept back first: "books" into 4 bytes gives "boo" and the terminator,
// and a size of 1 gives an empty string. The size test also keeps size - 1 from going negative
// before it becomes a size_t.
void PutBoundedPath(const std::string& text, char* buffer, int32_t size)
{
    if (buffer == nullptr || size <= 0)
        return;
    const size_t n = std::min(text.size(), size_t(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// An id is retired only if it still resolves to the address it was given for, so ids that were
// already retired are left alone. Clearing the map makes later requests register new ids.
void ReleasePluginProcessServices()
{
    for (const auto& [address, id] : HandedIds())
        if (GatewayIds().Lookup(GatewayIdKind(kSqAddressData), id) == address)
            GatewayIds().Retire(id);
    HandedIds().clear();
    Extras().clear();
}

// Handlers that take a process number pass it through LiveProcess before narrowing it to 16 bits;
// a new one should do the same.
void RegisterPluginProcessServices()
{
    RegisterApiService(kApiGetProcessArea2, [](PluginParamBlock& b) { ServeArea(b, false); });
    RegisterApiService(kApiGetProcessArea1, [](PluginParamBlock& b) { ServeArea(b, true); });
    RegisterApiService(kApiGetOne, [](PluginParamBlock& b) { b.SetInt32(kPbArg1, 1); });
    RegisterApiService(kApiSetProcessOption, ServeSetProcessOption);
    RegisterApiService(kApiNewProcess, ServeNewProcess);
    RegisterApiService(kApiNewProcess2, ServeNewProcess);
    RegisterApiService(kApiPauseProcess, [](PluginParamBlock& b) {
        if (LiveProcess(b.GetInt32(kPbArg1)))
            PauseProcess(int16_t(b.GetInt32(kPbArg1)));
    });
    RegisterApiService(kApiResumeProcess, [](PluginParamBlock& b) {
        if (LiveProcess(b.GetInt32(kPbArg1)))
            ResumeProcess(int16_t(b.GetInt32(kPbArg1)));
    });
    RegisterApiService(kApiDelayProcess, [](PluginParamBlock& b) {
        // A negative delay is ignored, because as an unsigned count -1 would become 4294967295
        // ticks.
        if (LiveProcess(b.GetInt32(kPbArg1)) && b.GetInt32(kPbArg2) >= 0)
            DelayProcess(int16_t(b.GetInt32(kPbArg1)), uint32_t(b.GetInt32(kPbArg2)));
    });
    RegisterApiService(kApiCurrentProcessNumber, [](PluginParamBlock& b) { b.SetInt32(kPbArg1, CurrentProcessNumber()); });
    RegisterApiService(kApiYieldIfSliceOver, [](PluginParamBlock&) { YieldIfSliceOver(); });
    RegisterApiService(kApiYield, [](PluginParamBlock&) { YieldProcess(); });
    RegisterApiService(kApiGetProcessInfo, ServeGetProcessInfo);
    RegisterApiService(kApiCountProcesses, ServeCountProcesses);
    RegisterApiService(kApiSetHostOption, [](PluginParamBlock&) { Flag(1u << 0, true); });
    RegisterApiService(kApiClearHostOption, [](PluginParamBlock&) { Flag(1u << 0, false); });
    RegisterApiService(kApiSetHostFlags, [](PluginParamBlock&) { Flag((1u << 1) | (1u << 2), true); });
    RegisterApiService(kApiSetHostFlag, [](PluginParamBlock&) { Flag(1u << 3, true); });
    RegisterApiService(kApiClearHostFlag, [](PluginParamBlock&) { Flag(1u << 3, false); });
    RegisterApiService(kApiSetHostFlag2, [](PluginParamBlock&) { Flag(1u << 4, true); });
    RegisterApiService(kApiGetStructureFile, ServeGetStructureFile);
    RegisterApiService(kApiGetLimit, [](PluginParamBlock& b) {
        b.SetInt16(kPbError, -1);
        b.SetInt32(kPbArg2, 10000);
    });
    RegisterApiService(kApiSetProcessRect, ServeSetProcessRect);
    RegisterApiService(kApiClearPointer, [](PluginParamBlock& b) { b.SetInt32(kPbHandle, 0); });
    RegisterApiService(kApiMarkProcess, ServeMarkProcess);
    RegisterApiService(kApiCheckRealFormat, ServeCheckRealFormat);
    RegisterApiService(kApiGetHostWordAddress, [](PluginParamBlock& b) { b.Set<uint32_t>(kPbHandle, DataId(&gHostWord)); });
    RegisterApiService(kApiGetHostDataAddress,
                       [](PluginParamBlock& b) { b.Set<uint32_t>(kPbHandle, DataId(gHostRecord)); });
    RegisterApiService(kApiGetHostByte, ServeGetHostByte);
    RegisterApiService(kApiGetWindowProcess, ServeGetWindowProcess);
    RegisterApiService(kApiSetWindowProcess, ServeSetWindowProcess);
    RegisterApiService(kApiBringProcessToFront, [](PluginParamBlock& b) {
        if (LiveProcess(b.GetInt32(kPbArg1)))
            BringProcessToFront(int16_t(b.GetInt32(kPbArg1)));
    });
    RegisterApiService(kApiGetNativeWindow, ServeGetNativeWindow);
    RegisterApiService(kApiUpdateWindows, ServeUpdateWindows);
    RegisterApiService(kApiPostEvent, ServePostEvent);
    RegisterApiService(kApiAbortProcess, ServeAbortProcess);
    // As the language's quit, the session ending and its data written first; asked from
    // a plug-in's routine it waits until the routine has returned.
    RegisterApiService(kApiQuitApplication, [](PluginParamBlock&) {
        if (CallingPlugin())
            PluginQuitPending() = true;
        else
            EndSessionAndQuitApplication();
    });
    // This platform puts no routines of its own behind the toolbox's entries: there is
    // nothing to patch or to put back.
    for (int16_t selector : { kApiRestoreEventEntries, kApiPatchEventEntries, kApiRemoveHostPatches })
        RegisterApiService(selector, [](PluginParamBlock&) {});
    RegisterApiService(kApiInstallHostPatches, [](PluginParamBlock&) { YieldProcess(); });
    RegisterApiService(kApiModuleHandle, [](PluginParamBlock& b) {
        void* self = ProgramModuleHandle();
        b.Set<uint32_t>(kPbHandle, self ? DataId(self) : 0);
    });
    RegisterApiService(kApiMemoryManager, [](PluginParamBlock& b) {
        // With the flag byte at 0 the block is left entirely as it came, with not even the result
        // fields cleared.
        if (b.GetByte(kPbFlag1) == 0)
            return;
        b.Set<uint32_t>(kPbHandle, gFrameworkHeap ? DataId(gFrameworkHeap) : 0);
        b.Set<uint32_t>(kPbArg1, gMemoryMgr ? DataId(gMemoryMgr) : 0);
        for (int32_t at : { kPbArg2, kPbArg3, kPbArg4 })
            b.SetInt32(at, 0);
    });
    RegisterApiService(kApiSpellerLibrary, [](PluginParamBlock& b) {
        // All three results are cleared first, so a speller that cannot be loaded, or that has no
        // session, reads as zeros.
        b.Set<uint32_t>(kPbHandle, 0);
        b.SetInt32(kPbArg1, 0);
        b.SetInt16(kPbArg2, 0);
        if (!EnsureSpeller() || Speller().session == nullptr)
            return;
        SpellerState& speller = Speller();
        b.Set<uint32_t>(kPbHandle, DataId(speller.session));
        b.SetInt32(kPbArg1, speller.userDictionary);
        // The list may be empty even with an open session, and front() must not be called on an
        // empty list; 0 then stands for no dictionary.
        b.SetInt16(kPbArg2, int16_t(speller.mainDictionaries.empty() ? 0 : speller.mainDictionaries.front()));
    });
}
