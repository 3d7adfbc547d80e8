/*
 * Keeps the break points, plants their ids as markers in loaded code and decides at each line
 * whether a run stops in the debugger. A marker sits in the first two bytes of a token line;
 * LineHook looks it up, tests the condition and skip count, and requests a stop on the process's
 * call chain. DebuggerStopPoint acts on the request through StopInDebugger, which turns the user's
 * command into a new request, a marker or an end of the run. Changes pass through Notify, which
 * tells the listeners and marks the list for SaveChangedBreaks. The hooks share one manager, made
 * by CreateBreakManager.
 */
#include "design/debugger/BreakManager.h"

#include "app/ProcessTable.h"
#include "design/debugger/CallChain.h"
#include "design/debugger/Catches.h"
#include "design/debugger/DebuggerWindowLink.h"
#include "framework/core/VHandleStreamVIT.h"
#include "framework/text/IndexedStrings.h"
#include "language/code/CodeDescriptors.h"
#include "language/code/Tokeniser.h"
#include "language/code/TokensToText.h"
#include "language/runtime/TokenisedCode.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/LanguageValue.h"
#include "language/services/InterpreterServices.h"
#include "language/services/PrintServices.h"
#include "storage/PseudoResources.h"
#include "support/services/ShellServices.h"
#include "toolbox/Memory.h"
#include "toolbox/Ticks.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace {

constexpr ResType kBreakResource = 0x62726B70;  // 'brkp'
constexpr ResType kCatchResource = 0x6174626C;  // 'atbl'
constexpr int16_t kItemBreakLine = 15;
constexpr int16_t kItemBreakReason = 4;
// Mac ticks run at about sixty a second, so a sample lasts about one minute.
constexpr uint32_t kIdleSampleTicks = 3600;

ABreakManager* gManager = nullptr;

// Declared ahead because the manager's save and load methods come before the definitions.
int32_t SaveUserStream(ResType type, const std::function<int32_t(VStreamVIT*)>& write);
int32_t LoadUserStream(ResType type, const std::function<int32_t(VStreamVIT*)>& read,
                       const std::function<void()>& empty);

// Lines of loaded code: a handle of 32-bit line handles.
int32_t CodeLineCount(Handle code)
{
    // Each line takes a 4-byte slot, so a handle of 40 bytes has 10 lines; a null or emptied
    // handle has none.
    return code && *code ? TbHandleGetSize(code) / 4 : 0;
}

Handle CodeLine(Handle code, int32_t line)
{
    uint32_t slot;
    std::memcpy(&slot, *code + (line - 1) * 4, 4);
    return TbHandleFrom32(slot);
}

void WriteMarker(Handle code, int16_t line, int16_t value)
{
    // A break point may name a line that the loaded code does not have; it then gets no marker.
    if (line < 1 || line > CodeLineCount(code))
        return;
    Handle h = CodeLine(code, line);
    // A line too short to hold the two marker bytes is left alone.
    if (h && *h && TbHandleGetSize(h) >= 2)
        std::memcpy(*h, &value, 2);
}

// Answers 0, the value for no marker, when the line has no data.
int16_t ReadMarker(Handle code, int32_t line)
{
    int16_t v = 0;
    Handle h = CodeLine(code, line);
    if (h && *h && TbHandleGetSize(h) >= 2)
        std::memcpy(&v, *h, 2);
    return v;
}

void AppendText(StringPtr out, const uint8_t* text, int32_t length, int16_t capacity)
{
    // The room is what is left below the smaller of `capacity` and 255: with 250 bytes in `out`
    // and a capacity of 255, a text of 12 bytes is cut to 5. When `out` is already over the
    // capacity, nothing is added.
    const int32_t room = std::max<int32_t>(0, std::min<int32_t>(capacity, 255) - out[0]);
    const int32_t n = std::min(length, room);
    std::memcpy(out + 1 + out[0], text, size_t(n));
    out[0] = uint8_t(out[0] + n);
}

}  // namespace

ABreakManager* TheBreakManager() { return gManager; }

// ---- ATraceDesc ------------------------------------------------------------------------

ATraceDesc::ATraceDesc() : fId(gManager ? gManager->NextId() : 0) {}

ATraceDesc::~ATraceDesc()
{
    if (fCondition)
        TbHandleDispose(fCondition);
}

void ATraceDesc::SetSkipCount(int16_t count)
{
    // Setting the count also restarts the countdown that Evaluate uses up.
    fSkipCount = count;
    fRemainingSkips = count;
}

void ATraceDesc::SetConditionTokens(Handle tokens)
{
    // Takes ownership of `tokens` and frees the handle held before, so the descriptor's own handle
    // must not be passed in again.
    if (fCondition)
        TbHandleDispose(fCondition);
    fCondition = tokens;
}

bool ATraceDesc::SetCondition(uint8_t* text, int32_t* length, int32_t capacity)
{
    // The old condition goes first, so a text that is refused leaves no condition and not the
    // previous one.
    SetConditionTokens(nullptr);
    // Empty text means "no condition" and counts as success.
    if (text == nullptr || length == nullptr || *length <= 0) {
        if (length)
            *length = 0;
        return true;
    }
    Handle line = NewTokenLine();
    if (line == nullptr)
        return false;
    // A condition whose tokens do not fit is no condition; the text stays as typed.
    if (!TokeniseBytes(nullptr, line, text, *length, false)) {
        TbHandleDispose(line);
        return false;
    }
    SetConditionTokens(line);
    int32_t start = 0, tokenLength = 0;
    // The text is made again from the tokens and written over the typed one. It can be longer than
    // what was typed, so `text` needs room for `capacity` bytes and not just for `*length`.
    Handle normal = LineTextWithToken(nullptr, line, -1, &start, &tokenLength);
    // The condition is already in place at this point; just the rewriting of the text is left out.
    if (normal == nullptr)
        return true;
    const int32_t n = std::max(0, std::min(TbHandleGetSize(normal), capacity));
    std::memcpy(text, *normal, size_t(n));
    *length = n;
    TbHandleDispose(normal);
    return true;
}

void ATraceDesc::GetConditionText(StringPtr out, int16_t capacity)
{
    out[0] = 0;
    if (!fCondition)
        return;
    int32_t start = 0, tokenLength = 0;
    Handle text = LineTextWithToken(nullptr, fCondition, -1, &start, &tokenLength);
    if (!text)
        return;
    AppendText(out, reinterpret_cast<const uint8_t*>(*text), TbHandleGetSize(text), capacity);
    TbHandleDispose(text);
}

bool EvaluateInRun(Handle tokens, RunContext* run, LanguageValueRecord& out)
{
    LanguageProcessState& process = CurrentLanguageProcess();
    // These four values belong to the run being debugged and are put back below, whatever the
    // evaluation does to them.
    const int16_t savedStop = process.stopCode;
    const int16_t savedError = process.lastLanguageError;
    const int16_t savedHandlerCode = process.handlerCode;
    const bool savedDialogs = process.dialogsAllowed;
    // A failing evaluation only answers false: it shows no error (a catch is
    // evaluated before every line) and leaves the process's error state alone.
    process.stopCode = 0;
    process.dialogsAllowed = false;
    ExecuteTokens(nullptr, 0, tokens, kExpressionMode, out, run ? run->table : 0, 0, 0, 0, nullptr, run);
    // stopCode was set to 0 before, so a value here comes from this evaluation. It has to be read
    // before the saved one is put back.
    const bool failed = process.stopCode != 0;
    process.stopCode = savedStop;
    process.lastLanguageError = savedError;
    process.handlerCode = savedHandlerCode;
    process.dialogsAllowed = savedDialogs;
    return !failed;
}

bool ATraceDesc::Evaluate(RunContext* run)
{
    bool holds = true;
    if (fCondition) {
        LanguageValueRecord out;
        // A condition that fails to evaluate counts as false, while a result that is not a Boolean
        // counts as true.
        if (!EvaluateInRun(fCondition, run, out))
            holds = false;
        else if (out.type == kLvBoolean)
            holds = out.payload[0] != 0;
        ClearValue(out);
    }
    if (!holds)
        return false;
    // Skips are used up only by hits whose condition holds. With a count of 2 the first two such
    // hits answer false and the third true; the countdown then stays at 0, so later hits stop as
    // well.
    if (fSkipCount > 0 && fRemainingSkips > 0) {
        --fRemainingSkips;
        return false;
    }
    return true;
}

int32_t ATraceDesc::ReadFrom(VStreamVIT* stream)
{
    int16_t reserved = 0, disabled = 0, skips = 0;
    int32_t length = 0;
    if (int32_t e = stream->GetWord(&reserved))
        return e;
    if (int32_t e = stream->GetWord(&disabled))
        return e;
    if (int32_t e = stream->GetWord(&skips))
        return e;
    if (int32_t e = stream->GetLong(&length))
        return e;
    // The length is checked against the bytes left before memory is asked for, so a damaged stream
    // cannot cause a huge request.
    const int32_t left = stream->GetBytesLeft();
    if (length < 0 || (left >= 0 && length > left))
        return -39;
    // Fields are set once the fixed part has been read and checked; an error before this leaves
    // the descriptor as it was.
    fDisabled = disabled != 0;
    SetSkipCount(std::max<int16_t>(skips, 0));
    SetConditionTokens(nullptr);
    if (length > 0) {
        Handle h = TbHandleNew(length);
        if (!h)
            return -108;
        // The handle is still ours until SetConditionTokens takes it, so a failed read has to free
        // it.
        if (int32_t e = stream->GetBytes(*h, length)) {
            TbHandleDispose(h);
            return e;
        }
        SetConditionTokens(h);
    }
    return 0;
}

int32_t ATraceDesc::WriteTo(VStreamVIT* stream)
{
    // The order of the fields must match ReadFrom: a zero word, the disabled flag, the skip count,
    // the length and the tokens. The remaining skips are not written, so a loaded break point
    // starts its countdown in full.
    const int32_t length = fCondition && *fCondition ? TbHandleGetSize(fCondition) : 0;
    if (int32_t e = stream->PutWord(0))
        return e;
    if (int32_t e = stream->PutWord(fDisabled ? 1 : 0))
        return e;
    if (int32_t e = stream->PutWord(fSkipCount))
        return e;
    if (int32_t e = stream->PutLong(length))
        return e;
    return length > 0 ? stream->PutBytes(*fCondition, length) : 0;
}

void ATraceDesc::GetStopReasonText(StringPtr out, int16_t) { out[0] = 0; }
void ATraceDesc::GetName(StringPtr out, int16_t) { out[0] = 0; }

// ---- ABreakDesc -------------------------------------------------------------------------

ABreakDesc::ABreakDesc(ACodeDesc* descriptor, int16_t line, bool persistent)
    : fDescriptor(descriptor), fLine(line), fPersistent(persistent)
{
}

// The descriptor given to the constructor, or read from a stream, belongs to the break point.
ABreakDesc::~ABreakDesc() { delete fDescriptor; }

int16_t ABreakDesc::CodeNumber() const { return fDescriptor ? fDescriptor->Number() : 0; }

int32_t ABreakDesc::ReadFrom(VStreamVIT* stream)
{
    if (int32_t e = ATraceDesc::ReadFrom(stream))
        return e;
    int16_t line = 0;
    if (int32_t e = stream->GetWord(&line))
        return e;
    ACodeDesc* d = nullptr;
    if (int32_t e = ReadCodeDescWithKind(stream, &d))
        return e;
    if (!d)
        return -1;  // a kind this program does not know
    // The old descriptor is given up once the new one has been read in full.
    delete fDescriptor;
    fDescriptor = d;
    fLine = line;
    fKind = 1;
    // WriteBreaks stores persistent break points only, so one that is read back is persistent.
    fPersistent = true;
    return 0;
}

int32_t ABreakDesc::WriteTo(VStreamVIT* stream)
{
    if (int32_t e = ATraceDesc::WriteTo(stream))
        return e;
    if (int32_t e = stream->PutWord(fLine))
        return e;
    return WriteCodeDescWithKind(stream, fDescriptor);
}

void ABreakDesc::GetStopReasonText(StringPtr out, int16_t capacity)
{
    GetIndexedString(out, kListStopReasons, kItemBreakReason);
    // Shortening the length byte is enough to cut the text. `out` still needs the size of a full
    // Pascal string, because the whole item is fetched into it first.
    if (out[0] > capacity)
        out[0] = uint8_t(std::max<int16_t>(capacity, 0));
}

void ABreakDesc::GetName(StringPtr out, int16_t capacity)
{
    // Joins the code's name, a connecting text from the debugger's names and the line number;
    // AppendText cuts whatever passes the capacity.
    out[0] = 0;
    uint8_t part[256];
    if (fDescriptor) {
        fDescriptor->GetName(part, 255, false);
        AppendText(out, part + 1, part[0], capacity);
    }
    GetIndexedString(part, kListDebuggerNames, kItemBreakLine);
    AppendText(out, part + 1, part[0], capacity);
    const std::string digits = std::to_string(fLine);
    AppendText(out, reinterpret_cast<const uint8_t*>(digits.data()), int32_t(digits.size()), capacity);
}

// ---- ABreakManager ---------------------------------------------------------------------

ABreakManager::ABreakManager() : fSampleStart(TbTicksGet()) {}

ABreakManager::~ABreakManager()
{
    // Null stands for the retired lines of all codes.
    DisposeRetiredLines(nullptr);
    for (ABreakDesc* d : fBreaks)
        delete d;
    gDebuggerBreakPoints = 0;
    RemoveAllCatches();
}

Handle ABreakManager::LoadedCodeOf(int16_t codeNumber, Handle line) const
{
    // The same method can be loaded more than once. The copy that contains `line` is preferred;
    // without a match, or without a line, the first entry of that number is answered.
    Handle first = nullptr;
    for (const LoadedCode& c : fLoadedCode) {
        if (c.number != codeNumber)
            continue;
        if (!first)
            first = c.code;
        const int32_t count = CodeLineCount(c.code);
        for (int32_t i = 1; line && i <= count; ++i)
            if (CodeLine(c.code, i) == line)
                return c.code;
    }
    return first;
}

bool ABreakManager::HasBreaksOf(int16_t codeNumber) const
{
    // fCodeNumbers has to stay sorted for this search. It has one entry for each break point, so
    // equal numbers may repeat.
    return std::binary_search(fCodeNumbers.begin(), fCodeNumbers.end(), codeNumber);
}

// The list takes ownership of `d`. fBreaks, fCodeNumbers and gDebuggerBreakPoints have to change
// together, here and in RemoveAt.
bool ABreakManager::AddDesc(ABreakDesc* d)
{
    fBreaks.push_back(d);
    fCodeNumbers.insert(std::upper_bound(fCodeNumbers.begin(), fCodeNumbers.end(), d->CodeNumber()),
                        d->CodeNumber());
    gDebuggerBreakPoints = int32_t(fBreaks.size());
    return true;
}

void ABreakManager::RemoveAt(size_t index)
{
    ABreakDesc* d = fBreaks[index];
    // Just one of several equal entries goes: from 4, 7, 7 a removal in code 7 leaves 4, 7, and
    // HasBreaksOf(7) stays true.
    auto it = std::lower_bound(fCodeNumbers.begin(), fCodeNumbers.end(), d->CodeNumber());
    if (it != fCodeNumbers.end() && *it == d->CodeNumber())
        fCodeNumbers.erase(it);
    fBreaks.erase(fBreaks.begin() + std::ptrdiff_t(index));
    delete d;
    gDebuggerBreakPoints = int32_t(fBreaks.size());
}

void ABreakManager::SetMarker(int16_t codeNumber, int16_t line, int16_t value)
{
    // Writes into each loaded copy of the code, as more than one may carry the same number.
    for (const LoadedCode& c : fLoadedCode)
        if (c.number == codeNumber)
            WriteMarker(c.code, line, value);
}

// The marker is the break point's id, which LineHook hands to FindTrace.
void ABreakManager::Plant(const ABreakDesc& d) { SetMarker(d.CodeNumber(), d.Line(), int16_t(d.Id())); }

// Answers the new id, or 0 when nothing was added: no code descriptor, a name that cannot be
// resolved, or a break point already on that line, disabled or temporary ones included.
int32_t ABreakManager::AddBreak(ACodeSource& source, int16_t line, bool persistent)
{
    ACodeDesc* copy = source.CopyCodeDesc();
    if (!copy)
        return 0;
    // Until an ABreakDesc takes the copy over, each way out has to delete it.
    if (!copy->ResolveName()) {
        delete copy;
        return 0;
    }
    for (ABreakDesc* d : fBreaks) {
        if (d->Line() == line && d->Descriptor() && d->Descriptor()->Equals(*copy)) {
            delete copy;
            return 0;
        }
    }
    auto* d = new ABreakDesc(copy, line, persistent);
    AddDesc(d);
    // Just persistent break points get their marker here, as in RegisterCode.
    if (persistent)
        Plant(*d);
    Notify();
    return d->Id();
}

void ABreakManager::RemoveBreakAt(ACodeSource& source, int16_t line)
{
    ACodeDesc* copy = source.CopyCodeDesc();
    if (!copy)
        return;
    // Goes backwards so that removing an entry does not move those still to be visited.
    for (size_t i = fBreaks.size(); i-- > 0;) {
        ABreakDesc* d = fBreaks[i];
        if (d->Line() == line && d->Descriptor() && d->Descriptor()->Equals(*copy)) {
            // The marker is cleared first, because RemoveAt deletes `d`.
            SetMarker(d->CodeNumber(), line, 0);
            RemoveAt(i);
        }
    }
    delete copy;
    Notify();
}

// An id that is not in the list changes nothing and sends no message.
void ABreakManager::RemoveBreakById(int32_t id)
{
    for (size_t i = fBreaks.size(); i-- > 0;) {
        if (fBreaks[i]->Id() == id) {
            SetMarker(fBreaks[i]->CodeNumber(), fBreaks[i]->Line(), 0);
            RemoveAt(i);
            Notify();
            return;
        }
    }
}

void ABreakManager::ToggleBreakDisabled(int32_t id)
{
    if (ABreakDesc* d = FindTrace(id)) {
        d->SetDisabled(!d->Disabled());
        Notify();
    }
}

bool ABreakManager::SetBreakCondition(int32_t id, uint8_t* text, int32_t* length, int32_t capacity)
{
    ABreakDesc* d = FindTrace(id);
    if (!d)
        return false;
    // The result is not passed on: true from this method means that the break point exists, not
    // that the text was accepted.
    d->SetCondition(text, length, capacity);
    Notify();
    return true;
}

void ABreakManager::RemoveAllBreaks()
{
    for (ABreakDesc* d : fBreaks)
        delete d;
    fBreaks.clear();
    fCodeNumbers.clear();
    gDebuggerBreakPoints = 0;
    // Sweeps the loaded code instead of asking the deleted break points for their lines. Only
    // positive markers, which are ids, are cleared; negative ones have other uses and stay.
    for (const LoadedCode& c : fLoadedCode)
        for (int32_t line = 1; line <= CodeLineCount(c.code); ++line)
            if (ReadMarker(c.code, line) > 0)
                WriteMarker(c.code, int16_t(line), 0);
    Notify();
}

ABreakDesc* ABreakManager::FindTrace(int32_t id)
{
    for (size_t i = fBreaks.size(); i-- > 0;)
        if (fBreaks[i]->Id() == id)
            return fBreaks[i];
    return nullptr;
}

// Gives the icon for a line's marker, and 0 when no break point stands behind it. Disabled is
// tested first, so it hides whether the break point is persistent.
int16_t ABreakManager::BreakIcon(int32_t marker)
{
    if (marker <= 0)
        return 0;
    ABreakDesc* d = FindTrace(marker);
    if (!d)
        return 0;
    if (d->Disabled())
        return kIconBreakDisabled;
    return d->Persistent() ? kIconBreakPersistent : kIconBreakTemporary;
}

void ABreakManager::FillBreakLines(int16_t codeNumber, std::vector<int32_t>& lines)
{
    lines.clear();
    for (ABreakDesc* d : fBreaks) {
        if (!d->Persistent() || d->CodeNumber() != codeNumber || d->Line() < 1)
            continue;
        if (lines.size() < size_t(d->Line()))
            lines.resize(size_t(d->Line()), 0);
        lines[size_t(d->Line() - 1)] = d->Id();
    }
}

void ABreakManager::RegisterCode(int16_t codeNumber, Handle code)
{
    if (!code)
        return;
    // fLoadedCode is kept in the order of the handles, which this search and the one in
    // ForgetLoadedCode need. A handle already known just gets its new number.
    auto it = std::lower_bound(fLoadedCode.begin(), fLoadedCode.end(), code,
                               [](const LoadedCode& c, Handle h) { return c.code < h; });
    if (it != fLoadedCode.end() && it->code == code)
        it->number = codeNumber;
    else
        fLoadedCode.insert(it, LoadedCode{code, codeNumber});
    // Most useful for code without break points, which is done after one quick search.
    if (!HasBreaksOf(codeNumber))
        return;
    const int32_t count = CodeLineCount(code);
    // Code loaded after its break points were set gets their markers here; lines beyond its end
    // are passed over.
    for (ABreakDesc* d : fBreaks)
        if (d->Persistent() && d->CodeNumber() == codeNumber && d->Line() >= 1 && d->Line() <= count)
            WriteMarker(code, d->Line(), int16_t(d->Id()));
}

bool ABreakManager::HasLoadedCode(Handle code) const
{
    for (const LoadedCode& c : fLoadedCode)
        if (c.code == code)
            return true;
    return false;
}

void ABreakManager::RetireLine(Handle code, Handle line)
{
    // The manager takes the line over and frees it in DisposeRetiredLines, when its code is
    // forgotten or the manager ends.
    if (line)
        fRetiredLines.emplace_back(code, line);
}

void ABreakManager::DisposeRetiredLines(Handle code)
{
    auto it = fRetiredLines.begin();
    while (it != fRetiredLines.end()) {
        if (code && it->first != code) {
            ++it;
            continue;
        }
        TbHandleDispose(it->second);
        // erase answers the next entry, so the iterator is not advanced here.
        it = fRetiredLines.erase(it);
    }
}

void ABreakManager::ForgetLoadedCode(Handle code)
{
    // This test matters: a null passed on would free the retired lines of all codes.
    if (code)
        DisposeRetiredLines(code);
    auto it = std::lower_bound(fLoadedCode.begin(), fLoadedCode.end(), code,
                               [](const LoadedCode& c, Handle h) { return c.code < h; });
    if (it == fLoadedCode.end() || it->code != code)
        return;
    // The number is kept because erasing makes `it` invalid.
    const int16_t number = it->number;
    fLoadedCode.erase(it);
    if (!HasBreaksOf(number))
        return;
    // The ids are collected first, since RemoveBreakById changes the list being walked. Persistent
    // break points stay and are planted again when the code is next registered.
    std::vector<int32_t> temporary;
    for (ABreakDesc* d : fBreaks)
        if (!d->Persistent() && d->CodeNumber() == number)
            temporary.push_back(d->Id());
    for (int32_t id : temporary)
        RemoveBreakById(id);
}

void ABreakManager::AddListener(ABreakListener* listener)
{
    // A listener is entered once at most, so RemoveListener followed by AddListener restores the
    // earlier state.
    if (listener && std::find(fListeners.begin(), fListeners.end(), listener) == fListeners.end())
        fListeners.push_back(listener);
}

void ABreakManager::RemoveListener(ABreakListener* listener)
{
    fListeners.erase(std::remove(fListeners.begin(), fListeners.end(), listener), fListeners.end());
}

void ABreakManager::Notify()
{
    fChanged = true;
    // A listener may remove itself while it is told.
    const std::vector<ABreakListener*> listeners = fListeners;
    // Goes through a copy, the latest listener first, and looks each one up in the live list: one
    // that an earlier listener removed is not called, as it may no longer exist.
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
        if (std::find(fListeners.begin(), fListeners.end(), *it) != fListeners.end())
            (*it)->Message(kBreakChangedMessage);
}

void ABreakManager::ClearAll()
{
    // Forgets without Notify and ends with fChanged false, so a later save does not write an empty
    // list over the stored one. The catches are not touched here.
    for (ABreakDesc* d : fBreaks)
        delete d;
    fBreaks.clear();
    fCodeNumbers.clear();
    gDebuggerBreakPoints = 0;
    fNextId = 0;
    fLoadedForms.clear();
    fLoadedCode.clear();
    fListeners.clear();
    fLiveProcesses = 0;
    fChanged = false;
}

int32_t ABreakManager::WriteBreaks(VStreamVIT* stream)
{
    // The count goes ahead of the entries so that ReadBreaks knows when to end; temporary break
    // points are left out of both.
    int32_t count = 0;
    for (ABreakDesc* d : fBreaks)
        if (d->Persistent())
            ++count;
    if (int32_t e = stream->PutLong(-kBreakStreamVersion))
        return e;
    if (int32_t e = stream->PutLong(count))
        return e;
    for (ABreakDesc* d : fBreaks)
        if (d->Persistent())
            if (int32_t e = d->WriteTo(stream))
                return e;
    return 0;
}

int32_t ABreakManager::ReadBreaks(VStreamVIT* stream)
{
    RemoveAllBreaks();
    int32_t word = 0, count = 0;
    if (int32_t e = stream->GetLong(&word))
        return e;
    // The version is stored as a negative number, so zero or a positive word is refused. An older
    // version is refused too, a newer one is let through.
    if (word >= 0 || -word < kBreakStreamVersion)
        return -1;
    if (int32_t e = stream->GetLong(&count))
        return e;
    if (count < 0)
        return -1;
    // The entries are gathered aside and join the manager after the whole stream has been read. As
    // the old list went first, an error leaves the manager without break points.
    std::vector<ABreakDesc*> read;
    int32_t error = 0;
    for (int32_t i = 0; i < count && error == 0; ++i) {
        auto* d = new ABreakDesc;
        error = d->ReadFrom(stream);
        if (error)
            delete d;
        else
            read.push_back(d);
    }
    if (error) {
        for (ABreakDesc* d : read)
            delete d;
        return error;
    }
    // A break point of a method that was deleted goes.
    for (ABreakDesc* d : read) {
        if (d->Descriptor() && d->Descriptor()->ResolveName()) {
            AddDesc(d);
            Plant(*d);
        } else {
            delete d;
        }
    }
    Notify();
    // Notify has just set this flag, but a list that was only read needs no saving.
    fChanged = false;
    return 0;
}

int32_t ABreakManager::SaveChangedBreaks()
{
    // Each flag is cleared after its save succeeded, so a failed one is tried again at the next
    // call. An error with the break points returns before the catches are saved.
    if (fChanged) {
        if (int32_t e = SaveBreaks())
            return e;
        fChanged = false;
    }
    if (fCatchesChanged) {
        if (int32_t e = SaveCatches())
            return e;
        fCatchesChanged = false;
    }
    return 0;
}

int32_t ABreakManager::SaveBreaks()
{
    return SaveUserStream(kBreakResource, [this](VStreamVIT* s) { return WriteBreaks(s); });
}

int32_t ABreakManager::SaveCatches()
{
    return SaveUserStream(kCatchResource, [this](VStreamVIT* s) { return WriteCatches(s); });
}

int32_t ABreakManager::LoadCatches()
{
    const int32_t e = LoadUserStream(kCatchResource, [this](VStreamVIT* s) { return ReadCatches(s); },
                                     [this] { RemoveAllCatches(); });
    // Loading may mark the catches as changed, and there is nothing new to save.
    fCatchesChanged = false;
    return e;
}

int32_t ABreakManager::LoadBreaks()
{
    return LoadUserStream(kBreakResource, [this](VStreamVIT* s) { return ReadBreaks(s); },
                          [this] { RemoveAllBreaks(); });
}

namespace {

// Streams into a handle, then replaces the data of the current user's resource of that
// type or adds it; a failure leaves the old resource as it was.
int32_t SaveUserStream(ResType type, const std::function<int32_t(VStreamVIT*)>& write)
{
    // In compiled mode nothing is stored, and the answer is still success.
    if (gDebuggerCompiledMode())
        return 0;
    VHandleStreamVIT stream;
    if (int32_t e = write(&stream))
        return e;
    Handle data = nullptr;
    stream.DetachHandle(&data);
    if (!data)
        return -108;
    const int16_t user = gShellServices.CurrentUserNumber();
    const int32_t size = TbHandleGetSize(data);
    if (Handle existing = PseudoGetResource(type, user, true)) {
        TbHandleSetSize(existing, size);
        // Both tests come before the copy, because writing into a handle that did not grow would
        // run past its end.
        if (TbMemErrorGet() != noErr || TbHandleGetSize(existing) != size) {
            TbHandleDispose(data);
            return -108;
        }
        std::memcpy(*existing, *data, size_t(size));
        TbHandleDispose(data);
        return PseudoChangedResource(existing);
    }
    const OSErr e = PseudoAddResource(data, type, user);
    // Once added, the handle belongs to the resource; it is disposed of just when adding failed.
    if (e != noErr)
        TbHandleDispose(data);
    return e;
}

// Reads the current user's resource of that type; none (or compiled mode) empties.
int32_t LoadUserStream(ResType type, const std::function<int32_t(VStreamVIT*)>& read,
                       const std::function<void()>& empty)
{
    if (gDebuggerCompiledMode()) {
        empty();
        return 0;
    }
    Handle data = PseudoGetResource(type, gShellServices.CurrentUserNumber(), true);
    if (!data || !*data) {
        empty();
        return 0;
    }
    const int32_t size = TbHandleGetSize(data);
    Handle copy = TbHandleNew(size);
    if (!copy) {
        empty();
        return -108;
    }
    // The stream gets a copy, so that reading never works on the resource's own handle.
    std::memcpy(*copy, *data, size_t(size));
    VHandleStreamVIT stream;
    stream.SetHandle(copy);
    const int32_t e = read(&stream);
    // A stream that failed halfway must not leave part of a list behind.
    if (e)
        empty();
    return e;
}

}  // namespace

void ABreakManager::CountIdleRound()
{
    ++fIdleCount;
    const uint32_t now = TbTicksGet();
    // The unsigned difference stays right when the tick counter wraps. After a sample, fIdleRate
    // holds the number of rounds counted in it and the count starts over.
    if (now - fSampleStart > kIdleSampleTicks) {
        fIdleRate = fIdleCount;
        fIdleCount = 0;
        fSampleStart = now;
    }
}

int32_t ABreakManager::MethodEndBreak(RunContext& run, int16_t endLine)
{
    AStack* chain = CurrentCallChain();
    CallFrame frame;
    // A run that is not on the current call chain has no known code, so no break point can be
    // matched.
    if (!chain->FindFrameOfRun(&run, frame) || !frame.descriptor)
        return 0;
    // Compares code descriptors and not markers, and answers the id of the first break point on
    // the method's end line, or 0.
    for (ABreakDesc* d : fBreaks)
        if (d->Line() == endLine && d->Descriptor() && d->Descriptor()->Equals(*frame.descriptor))
            return d->Id();
    return 0;
}

void ABreakManager::MethodExit(int32_t endBreak)
{
    if (endBreak <= 0)
        return;
    // A temporary break point on the end line goes when the method is left. It is looked up again
    // because it may have been removed meanwhile.
    if (ABreakDesc* d = FindTrace(endBreak); d && !d->Persistent())
        RemoveBreakById(endBreak);
}

bool ABreakManager::LineHook(RunContext& run, int16_t marker, Handle line)
{
    DebugProcess& process = CurrentDebugProcess();
    // Reset for each line, so the flag tells whether this line's own marker asked for the stop.
    // DebuggerStopPoint depends on that.
    process.stopByMarker = false;
    // Catches are tested on lines without a marker too, so this comes before the early return
    // below.
    if (!fCatches.empty() && line)
        TestCatches(run, line);
    if (run.stepOver) {
        // Stepped over the last line: what it called has run through.
        run.stepOver = false;
        process.SetStopRequested(true);
    }
    // Zero means no marker, and negative values other than the step-out are not handled here.
    if (marker == 0 || (marker < 0 && marker != kMarkerStepOut))
        return true;
    // The step-out marker and an id without a break point answer false, while a marker with a
    // living break point behind it answers true.
    if (marker == kMarkerStepOut) {
        process.SetStopRequested(true);
        process.stopByMarker = true;
        return false;
    }
    ABreakDesc* d = FindTrace(marker);
    if (!d)
        return false;
    if (d->Disabled())
        return true;
    // Evaluate uses up a skip, so it must run once for each hit and not at all for a disabled
    // break point.
    if (d->Evaluate(&run)) {
        process.chain->RequestStop(kStopReasonBreak, d);
        process.stopByMarker = true;
    }
    return true;
}

// ---- The hooks on the one manager -----------------------------------------------------

void TraceProcess(int16_t reason, int16_t process)
{
    if (gDebuggerCompiledMode())
        return;
    AStack* chain = nullptr;
    // Process 0 stands for the current one; other numbers are checked for range before their state
    // is asked.
    if (process == 0) {
        chain = CurrentCallChain();
    } else {
        if (process < 1 || process > ProcessCount() || ProcessState(process) == kProcessEnded ||
            ProcessState(process) == kProcessNoSuch)
            return;
        DebugProcess* record = DebugProcessOf(process);
        chain = record ? record->chain : nullptr;
    }
    if (chain)
        chain->RequestStop(reason, nullptr);
}

void ReloadBreakpoints()
{
    if (!gManager)
        return;
    // Clearing comes first and drops the loaded code and the listeners as well, so the loads below
    // start with an empty manager.
    gManager->ClearAll();
    gManager->LoadBreaks();
    gManager->LoadCatches();
}

void ClearBreakManager()
{
    if (gManager)
        gManager->ClearAll();
}

void EndProcessDebugging(int16_t process)
{
    DebugProcess* record = DebugProcessOf(process);
    if (!record)
        return;
    if (gManager)
        gManager->NoteProcessEnded();
    record->SetStopRequested(false);
    record->inDebugger = false;
    // Comes last, because `record` is not to be used after the process's entry is dropped.
    DropDebugProcess(process);
}

void DebuggerStopPoint(RunContext& run, int32_t line, uint8_t kind)
{
    DebugProcess& process = CurrentDebugProcess();
    // The inDebugger test keeps code that runs while the debugger is open from stopping in it
    // again.
    if (!process.StopRequested() || process.inDebugger || !gInterpreterServices.HasDesignAccess())
        return;
    // These kinds of statement are passed over when stepping, but a marker on the line itself
    // still stops there.
    if ((kind == kStatementKindNoStopA || kind == kStatementKindNoStopB) && !process.stopByMarker)
        return;
    StopInDebugger(line, false, &run);
}

void StopInDebugger(int32_t line, bool noStop, RunContext* run)
{
    DebugProcess& process = CurrentDebugProcess();
    if (noStop || CurrentLanguageProcess().internalDialogs)
        return;
    DebuggerStop stop;
    stop.process = process.number;
    stop.line = line;
    stop.run = run;
    stop.chain = process.chain;
    process.chain->GetStopReason(stop.reason, sizeof stop.reason);
    // Stays set while the debugger has control, which makes DebuggerStopPoint return at once for
    // this process.
    process.inDebugger = true;
    const int16_t command = RunDebuggerStop(stop);
    process.inDebugger = false;
    process.returnTicks = TbTicksGet();
    // What remains of the stop request decides how the run goes on: if it stays, the next line
    // that can stop does so; if it is cleared, the run goes on until a marker, a catch or a
    // finished step over asks again.
    switch (command) {
    case kDebugStepInto:
        break;  // the request stays: the next line stops
    case kDebugStepOut:
        // The caller stops at its next line, or at its end when the call was its last.
        if (process.chain->Count() >= 2 && gManager) {
            CallFrame caller;
            // The top frame is at Count() - 1, so Count() - 2 is its caller: with 3 frames that is
            // index 1.
            if (process.chain->GetFrame(process.chain->Count() - 2, caller) && caller.run &&
                caller.run->lineNumber) {
                const int32_t next = *caller.run->lineNumber + 1;
                if (caller.run->endLine > 0 && next >= caller.run->endLine)
                    caller.run->endMarker = kMarkerStepOut;
                else if (caller.descriptor)
                    gManager->PlaceStepOutMarker(caller.descriptor->Number(), int16_t(next));
            }
        }
        process.SetStopRequested(false);
        break;
    case kDebugStepOver:
        // On the method's end position there is nothing to step over: as step into.
        if (run && !(run->endLine > 0 && line >= run->endLine)) {
            // The request is cleared so that called methods run through; LineHook sees stepOver at
            // this run's next line and requests the stop again.
            run->stepOver = true;
            process.SetStopRequested(false);
        }
        break;
    case kDebugAbort:
        ThePrintServices().AbortPrintJob();
        // The request is cleared along with setting the stop code, so the ending run does not
        // enter the debugger once more.
        CurrentLanguageProcess().stopCode = kStopTold;
        process.SetStopRequested(false);
        break;
    case kDebugAbortAndEdit:
        ThePrintServices().AbortPrintJob();
        CurrentLanguageProcess().stopCode = kStopAbortAndEdit;
        process.SetStopRequested(false);
        break;
    case kDebugRepeat:
        // Return: the next line stops again, with the reason still shown.
        return;
    case kDebugRunIgnoringTrace:
        // Set on this process's call chain, so other processes keep their own setting.
        process.chain->SetIgnoreTrace(true);
        process.SetStopRequested(false);
        break;
    default:
        process.SetStopRequested(false);
        break;
    }
    // The reason belongs to the stop just handled; without this the next stop could show it again.
    process.chain->ClearStopReason();
}

// ---- Start ----------------------------------------------------------------------------

void CreateBreakManager()
{
    // A second call keeps the manager that exists, with its break points and listeners.
    if (!gManager)
        gManager = new ABreakManager;
}

void DeleteBreakManager()
{
    // The pointer is cleared after the delete, so TheBreakManager() still answers the manager
    // while its destructor runs.
    delete gManager;
    gManager = nullptr;
}
