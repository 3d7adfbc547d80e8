/*
 * Keeps a DebugProcess record for each process, with an AStack of the calls its interpreted code
 * is in. A push makes a descriptor and puts a frame on the current process's chain,
 * EnterMethodFrame ties that frame to its RunContext, LeaveMethodFrame unties it and PopCallFrame
 * frees it; the calls must come in that order and in pairs, because each works on the top frame.
 * The records live in one map with a one-entry cache in front, and every deletion has to clear
 * both. While gDebuggerCompiledMode answers true the chain is left alone.
 */
#include "design/debugger/CallChain.h"

#include "app/ProcessTable.h"
#include "design/debugger/BreakManager.h"
#include "framework/text/IndexedStrings.h"
#include "language/code/CodeDescriptors.h"
#include "language/runtime/CompiledMode.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <map>

bool (*gDebuggerCompiledMode)() = RunningCompiledCode;

namespace {

std::map<int16_t, DebugProcess*>& Records()
{
    static std::map<int16_t, DebugProcess*> records;
    return records;
}

// The record CurrentDebugProcess answered last, borrowed from the map. It must be cleared before
// that record is deleted, or the next call would answer a freed one.
DebugProcess* gCachedRecord = nullptr;

void DeleteRecord(DebugProcess* record)
{
    if (gCachedRecord == record)
        gCachedRecord = nullptr;
    // The window goes first, while the record and its chain can still be read. Clearing the stop
    // request then gives back this record's share of gDebuggerAttention; deleted with the flag
    // set, it would leave the count one too high and the loop looking at every line.
    if (gDropDebugWindow)
        gDropDebugWindow(*record);
    record->SetStopRequested(false);
    delete record->chain;
    delete record;
}

}  // namespace

void (*gDropDebugWindow)(DebugProcess& record) = nullptr;

// ---- AStack ---------------------------------------------------------------------------

AStack::AStack(DebugProcess* owner) : fOwner(owner) { fFrames.reserve(10); }

AStack::~AStack()
{
    if (fStopReason)
        TbHandleDispose(fStopReason);
    while (!fFrames.empty()) {
        delete fFrames.back().descriptor;
        fFrames.pop_back();
    }
}

int32_t AStack::PushFrame(ACodeDesc* descriptor)
{
    // The caller's table is saved at the last moment it is still the process's current one. As
    // long as a frame is on top, the live table is used instead of this field.
    if (!fFrames.empty())
        fFrames.back().locals = CurrentLanguageProcess().localTable;
    CallFrame frame;
    frame.descriptor = descriptor;
    fFrames.push_back(frame);
    return ++fStamp;
}

int32_t AStack::PopFrame()
{
    if (fFrames.empty())
        return -1;
    delete fFrames.back().descriptor;
    fFrames.pop_back();
    return ++fStamp;
}

int32_t AStack::EnterMethod(RunContext* run)
{
    if (fFrames.empty())
        return -1;
    CallFrame& top = fFrames.back();
    top.run = run;
    // The id is the stamp before this step raises it. On a new chain the push makes the stamp 1,
    // so the first method gets id 1 and the stamp becomes 2; a nested push makes it 3 and that
    // method gets id 3. No two started frames of a chain share an id.
    top.id = uint32_t(fStamp);
    top.locals = CurrentLanguageProcess().localTable;
    top.callContext = run ? run->callerContext : nullptr;
    if (top.descriptor)
        top.descriptor->ResolveName();
    return ++fStamp;
}

int32_t AStack::LeaveMethod()
{
    if (fFrames.empty())
        return -1;
    // Only the run is cleared. The id, the locals and the descriptor stay until the pop, but the
    // frame can no longer be found by its run.
    fFrames.back().run = nullptr;
    return ++fStamp;
}

bool AStack::GetFrame(int32_t index, CallFrame& out)
{
    if (index < 0 || index >= Count()) {
        out = CallFrame{};
        return false;
    }
    CallFrame& frame = fFrames[size_t(index)];
    // A frame whose method has not started has not been through EnterMethod, so the name is
    // resolved here as well. The copy shares the descriptor, which the frame still owns and
    // deletes when it is popped.
    if (frame.descriptor)
        frame.descriptor->ResolveName();
    out = frame;
    return true;
}

bool AStack::FindFrameOfRun(const RunContext* run, CallFrame& out)
{
    for (int32_t i = 0; i < Count(); ++i)
        if (fFrames[size_t(i)].run == run)
            return GetFrame(i, out);
    out = CallFrame{};
    return false;
}

V7QVariables* AStack::LocalsOfRun(const RunContext* run)
{
    // The table saved in the top frame may be out of date, so the live one is answered; an older
    // frame answers the table saved when its callee was pushed.
    if (!fFrames.empty() && fFrames.back().run == run)
        return CurrentLanguageProcess().localTable;
    CallFrame frame;
    return FindFrameOfRun(run, frame) ? frame.locals : nullptr;
}

V7QVariables* AStack::GetLocalVariables(uint32_t id)
{
    if (fFrames.empty())
        return nullptr;
    if (fFrames.back().id == id)
        return CurrentLanguageProcess().localTable;
    // The top frame was tested above, so the search starts one below it: with 3 frames it visits
    // entry 1 and then entry 0.
    for (size_t i = fFrames.size() - 1; i-- > 0;)
        if (fFrames[i].id == id)
            return fFrames[i].locals;
    return nullptr;
}

void AStack::RequestStop(int16_t reason, ATraceDesc* descriptor)
{
    if (reason == kStopReasonTrace && fIgnoreTrace)
        return;
    fIgnoreTrace = false;
    if (fOwner)
        fOwner->SetStopRequested(true);
    uint8_t text[256] = {};
    if (descriptor)
        descriptor->GetStopReasonText(text, 255);
    else
        GetIndexedString(text, kListStopReasons, int16_t(reason + 1));
    if (fStopReason)
        TbHandleDispose(fStopReason);
    // Room for the length byte and the text: 12 characters take 13 bytes. If no memory is left,
    // the stop stays requested but has no text.
    fStopReason = TbHandleNew(int32_t(text[0]) + 1);
    if (fStopReason)
        std::memcpy(*fStopReason, text, size_t(text[0]) + 1);
}

void AStack::GetStopReason(StringPtr out, int16_t capacity) const
{
    out[0] = 0;
    if (!fStopReason || !*fStopReason || capacity < 1)
        return;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(*fStopReason);
    // The capacity includes the length byte, so a reason of 20 characters read into 16 bytes is
    // cut to 15.
    const int32_t n = std::min<int32_t>(s[0], capacity - 1);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, s + 1, size_t(n));
}

void AStack::ClearStopReason()
{
    if (fStopReason)
        TbHandleDispose(fStopReason);
    fStopReason = nullptr;
}

void AStack::NoteStackSpace(int32_t freeBytes)
{
    // A lowest value of -1 means nothing was measured yet, and negative measures are ignored.
    // Measures of 5,000, 3,000 and 4,000 leave 3,000.
    if (freeBytes >= 0 && (fLowestStack < 0 || freeBytes < fLowestStack))
        fLowestStack = freeBytes;
}

// ---- The process records ----------------------------------------------------------------

DebugProcess& CurrentDebugProcess()
{
    const int16_t n = CurrentProcessNumber();
    if (gCachedRecord && gCachedRecord->number == n)
        return *gCachedRecord;
    // A reference into the map: looking up a new number makes a null entry, and the record is
    // stored straight into it. The break manager is told only on this path, once per record.
    DebugProcess*& record = Records()[n];
    if (!record) {
        record = new DebugProcess;
        record->number = n;
        record->chain = new AStack(record);
        if (ABreakManager* manager = TheBreakManager())
            manager->NoteProcessStarted();
    }
    gCachedRecord = record;
    return *record;
}

DebugProcess* DebugProcessOf(int16_t process)
{
    auto it = Records().find(process);
    return it == Records().end() ? nullptr : it->second;
}

AStack* CurrentCallChain() { return CurrentDebugProcess().chain; }

void NoteCurrentStackSpace(intptr_t freeBytes)
{
    ABreakManager* manager = TheBreakManager();
    if (manager == nullptr || manager->LiveProcesses() < 1)
        return;
    // Only a process that has a chain already: a measure makes none.
    const int16_t n = CurrentProcessNumber();
    DebugProcess* record = gCachedRecord && gCachedRecord->number == n ? gCachedRecord : DebugProcessOf(n);
    if (record && record->chain)
        record->chain->NoteStackSpace(int32_t(std::min<intptr_t>(freeBytes, INT32_MAX)));
}

void ForgetDebugProcesses()
{
    for (auto& [number, record] : Records())
        DeleteRecord(record);
    Records().clear();
    gCachedRecord = nullptr;
}

void DropDebugProcess(int16_t process)
{
    auto it = Records().find(process);
    if (it == Records().end())
        return;
    DeleteRecord(it->second);
    Records().erase(it);
}

// ---- Pushes and pops ------------------------------------------------------------------

namespace {

int32_t PushMade(ACodeDesc* descriptor)
{
    AStack* chain = CurrentCallChain();
    // A project method pushed on an empty chain starts a new outermost call.
    if (chain->Count() == 0 && descriptor && descriptor->Kind() == kCodeProject)
        chain->SetIgnoreTrace(false);
    return chain->PushFrame(descriptor);
}

bool InternalDialogs() { return CurrentLanguageProcess().internalDialogs; }

// While internal dialog code runs, a project method is shown as "??".
ACodeDesc* UnknownMethod()
{
    const uint8_t unknown[] = {2, '?', '?'};
    return new AProcDesc(unknown);
}

}  // namespace

int32_t PushMethodCallFrame(int16_t number, bool byCodeNumber)
{
    if (gDebuggerCompiledMode())
        return 0;
    return PushMade(InternalDialogs() ? UnknownMethod() : new AProcDesc(number, byCodeNumber));
}

int32_t PushMethodNameFrame(ConstStringPtr name)
{
    return gDebuggerCompiledMode() ? 0 : PushMade(new AProcDesc(name));
}

int32_t PushDatabaseMethodFrame(int16_t kind)
{
    return gDebuggerCompiledMode() ? 0 : PushMade(new ADBProcDesc(kind));
}

int32_t PushTableFormulaFrame(Handle table)
{
    return gDebuggerCompiledMode() ? 0 : PushMade(new AFileFormulaDesc(table));
}

int32_t PushTriggerFrame(Handle table)
{
    return gDebuggerCompiledMode() ? 0 : PushMade(new ATriggerDesc(table));
}

int32_t PushExternalCallbackFrame(void* callback)
{
    return gDebuggerCompiledMode() ? 0 : PushMade(new AExternalCallBackDesc(callback));
}

int32_t PushExpressionFrame(Handle tokens)
{
    return gDebuggerCompiledMode() ? 0 : PushMade(new AExpressionDesc(tokens));
}

int32_t PushDescriptorFrame(ACodeDesc* descriptor)
{
    if (gDebuggerCompiledMode()) {
        delete descriptor;
        return 0;
    }
    // A project method of the internal dialogs has no name to show, as when pushed by number.
    if (descriptor && descriptor->Kind() == kCodeProject && InternalDialogs()) {
        delete descriptor;
        descriptor = UnknownMethod();
    }
    return PushMade(descriptor);
}

int32_t PopCallFrame() { return gDebuggerCompiledMode() ? 0 : CurrentCallChain()->PopFrame(); }

void EnterMethodFrame(RunContext& run)
{
    if (gDebuggerCompiledMode())
        return;
    AStack* chain = CurrentCallChain();
    // On an empty chain EnterMethod answers -1 and the run keeps its callFrame. Otherwise the run
    // gets the id just given to the top frame, by which GetLocalVariables finds the frame's locals
    // later.
    if (chain->EnterMethod(&run) >= 0)
        run.callFrame = chain->TopFrameId();
}

void LeaveMethodFrame()
{
    if (!gDebuggerCompiledMode())
        CurrentCallChain()->LeaveMethod();
}
