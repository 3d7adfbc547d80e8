/*
 * Creates and frees dialog handles, switches the running process to a dialog's variable set and
 * back, and reads, writes and fills variables by name. The scalar getters and setters work inside
 * a DialogScope, so they see the running method's locals first and the dialog's set second, while
 * array operations, entry flags and GetDialogVariable go straight to dialog->variables. Array
 * edits work on a shallow copy that is put back into its entry, and the fillers collect their
 * texts in a vector before storing a new array. Enter and leave, or suspend and resume, must be
 * paired on the same record, since the record holds what the second call restores. The last
 * functions keep a dialog's rectangle in the shared resource file.
 */
#include "forms/entry/DialogContext.h"

#include "forms/entry/DialogArrays.h"
#include "forms/entry/DialogLists.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/saisierec.h"
#include "engine/EngineLowerServices.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordNumbers.h"
#include "toolbox/Menus.h"
#include "framework/text/TextCompare.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/Variables.h"
#include "plugins/gateway/PluginApi.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A name given by a caller, cut to 255 characters before the Pascal conversion.
PStringBuffer Name(const char* name)
{
    PStringBuffer out;
    if (!name)
        return out;
    // The length has to fit the single length byte in s[0]. A 300-character name keeps its first
    // 255 bytes, and strnlen reads no further than that in search of a terminator.
    size_t n = strnlen(name, 255);
    out.s[0] = uint8_t(n);
    std::memcpy(out.s + 1, name, n);
    return out;
}

// The range test relies on the type numbers from kLvTwoDArray to kLvBooleanArray holding nothing
// but arrays; kLvLong8Array is tested by itself.
bool IsDialogArray(uint8_t type) { return (type >= kLvTwoDArray && type <= kLvBooleanArray) || type == kLvLong8Array; }

// Inside the scope: a local of the running method first, then the process table,
// which is the dialog's set there. `out` is a full record.
V7QVariables* ReadVariable(ConstStringPtr name, LanguageValueRecord& out)
{
    // Callers that ignore the returned table look at out.type alone, so it has to be undefined
    // whenever nothing is found.
    out = MakeUndefined();
    // A local hides a variable of the same name in the dialog's set. The table that held the value
    // is returned because StoreBackInPlace has to write to that same table.
    if (V7QVariables* locals = CurrentLanguageProcess().localTable; locals && locals->GetValue(name, out))
        return locals;
    if (!GetVariableByName(nullptr, kScopeProcess, name, out)) {
        out = MakeUndefined();
        return nullptr;
    }
    return ProcessVariables();
}

// An array changed in place (same handle, new count or current element) goes back
// into its entry as it is: storing it as a new value would free the handle it shares.
bool StoreBackInPlace(V7QVariables* table, ConstStringPtr name, const LanguageValue& v)
{
    // The raw copy below is valid only over an entry of the same type. A null table, a missing
    // entry or a different type gives false and changes nothing.
    Handle entry = table ? table->FindEntry(name) : nullptr;
    if (!entry || uint8_t((*entry)[kEntryValue]) != v.type)
        return false;
    std::memcpy(*entry + kEntryValue, v.Bytes(), kLanguageValueSize);
    // This path bypasses SetValue, so the entry's counter is raised by hand.
    const uint32_t counter = EntryCounter(entry) + 1;
    std::memcpy(*entry + kEntryCounter, &counter, 4);
    return true;
}

// The table takes over the value's handles.
void WriteVariable(ConstStringPtr name, const LanguageValue& value)
{
    // The order of search matches ReadVariable, so a value read from a local is written back to
    // that local and not to the dialog's set. Only whether Find succeeds matters here; the index
    // is not used.
    V7QVariables* locals = CurrentLanguageProcess().localTable;
    int32_t index = 0;
    if (locals && locals->Find(name, &index)) {
        locals->SetValue(name, &value);
        return;
    }
    SetVariableByName(nullptr, kScopeProcess, name, value);
}

// The text of a text, fixed string, or the current element of a text or string array.
bool SourceText(const LanguageValue& v, StringPtr out)
{
    // Emptied first, so a false return also leaves a valid empty Pascal string. GetDialogText
    // depends on this and ignores the result.
    out[0] = 0;
    if (v.type == kLvTextArray || v.type == kLvStringArray) {
        GetArrayElementText(v, v.ArrayCurrent(), out, 255);
        return true;
    }
    if (v.type == kLvText || v.type == kLvFixedString)
        return GetValueText(v, out);
    return false;
}

// Searches only the dialog's own set, without a scope and without the running method's locals. The
// entry handle leads to the set's own bytes, so WriteFlags through it changes the variable
// directly.
Handle EntryOf(DialogHandle dialog, const char* name)
{
    if (!dialog || !dialog->variables)
        return nullptr;
    return dialog->variables->FindEntry(Name(name));
}

uint16_t ReadFlags(Handle entry)
{
    // Copying the bytes makes no assumption about the alignment of the flags inside the entry.
    uint16_t f;
    std::memcpy(&f, *entry + kEntryFlags, 2);
    return f;
}

void WriteFlags(Handle entry, uint16_t f) { std::memcpy(*entry + kEntryFlags, &f, 2); }

// InitArrayOfType shows success by leaving the wanted type in the value. If the set refuses the
// array, it still belongs to this function and is cleared here; once accepted it belongs to the
// set, and clearing it would free the stored variable's data.
void StoreNewArray(DialogHandle dialog, const char* name, uint8_t type, int32_t size = 0)
{
    LanguageValueRecord v;
    InitArrayOfType(v, type, size);
    if (v.type == type && !SetDialogVariable(dialog, name, v, true))
        ClearValue(v);
}

// Reads an array variable, lets `change` work on it and stores it back.
template <typename F>
int32_t ChangeArray(DialogHandle dialog, const char* name, F change)
{
    // The copy shares its handles with the stored variable, so it must never be cleared here. A
    // missing variable and one that is not an array both give 1 before the callback runs.
    LanguageValueRecord v;
    if (!GetDialogVariable(dialog, name, v) || !IsDialogArray(v.type))
        return 1;
    const int32_t result = change(static_cast<LanguageValue&>(v));
    // Written back whatever the callback returned. The callbacks that refuse a type return before
    // touching the value, so the same bytes go back and only the entry's counter moves.
    StoreBackInPlace(dialog->variables, Name(name), v);
    return result;
}

// True means append. With 3 elements, -1 and 4 append, while 0 to 3 set an existing element;
// element 0 is therefore a valid target.
bool AppendOrSet(int32_t n, const LanguageValue& v) { return n < 0 || n > v.ArrayCount(); }

void StoreTextArray(DialogHandle dialog, const char* name, const std::vector<std::string>& texts)
{
    // Ownership passes as in StoreNewArray. An empty vector still replaces the variable, by an
    // array to which nothing was appended.
    LanguageValueRecord v;
    InitArrayOfType(v, kLvTextArray);
    if (v.type != kLvTextArray)
        return;
    for (const std::string& t : texts)
        AppendTextToArray(v, PString(t));
    if (!SetDialogVariable(dialog, name, v, true))
        ClearValue(v);
}

}  // namespace

DialogHandle NewDialogContext(bool privateVariables)
{
    auto* dialog = new DialogRecord;
    if (privateVariables) {
        dialog->variables = new V7QVariables;
    } else {
        // The process may have no table. The dialog then has no set, which is why the by-name
        // functions that use dialog->variables directly test it for null.
        dialog->variables = ProcessVariables();
        if (dialog->variables)
            dialog->variables->Retain();
    }
    // The context receives the record as an untyped pointer, and DialogOfContext casts it back to
    // DialogRecord, so nothing else may be passed here.
    dialog->context = new saisierec(static_cast<void*>(dialog), true);
    dialog->context->page_ = 1;
    // The file current at creation is remembered, and EnterDialogScope makes it current again
    // whenever it switches to this dialog.
    dialog->resourceFile = TbResFileGetCurrent();
    return dialog;
}

void DisposeDialogHandle(DialogHandle dialog)
{
    if (!dialog)
        return;
    if (dialog->variables)
        dialog->variables->Release();
    // Both calls take the handle, so they must run while the record still exists.
    ForgetDialogAreas(dialog);
    ForgetDialogLists(dialog);
    // A plug-in's id of the handle must never reach freed memory.
    if (dialog->apiId)
        GatewayIds().Retire(dialog->apiId);
    // The context points back to the record, so the record has to outlive it.
    delete dialog->context;
    delete dialog;
}

// The position in the array is the only link between a saved byte and its mode. EnterDialogScope
// and SuspendDialogScope fill savedModes in the same order, and RestoreProcessModes reads it back
// that way.
void SaveProcessModes(uint8_t save[3], bool first, bool second, bool third)
{
    LanguageProcessState& p = CurrentLanguageProcess();
    save[0] = p.internalDialogs;
    save[1] = p.dialogSetCurrent;
    save[2] = p.dialogForceSwitch;
    p.internalDialogs = first;
    p.dialogSetCurrent = second;
    p.dialogForceSwitch = third;
}

void RestoreProcessModes(const uint8_t save[3])
{
    LanguageProcessState& p = CurrentLanguageProcess();
    p.internalDialogs = save[0] != 0;
    p.dialogSetCurrent = save[1] != 0;
    p.dialogForceSwitch = save[2] != 0;
}

void EnterDialogScope(DialogHandle dialog, DialogScopeRecord& record)
{
    LanguageProcessState& p = CurrentLanguageProcess();
    // Records form a stack on the dialog, the newest first, so nested scopes must be left in the
    // reverse order of entering.
    record.next = dialog->scopeChain;
    dialog->scopeChain = &record;
    // Saved before the early return below, because LeaveDialogScope restores the modes even when
    // nothing else was switched.
    record.savedModes[0] = p.internalDialogs;
    record.savedModes[1] = p.dialogSetCurrent;
    record.savedModes[2] = p.dialogForceSwitch;
    const bool inDialogScope = p.dialogSetCurrent && !p.dialogForceSwitch;
    // A nested scope on the set that is already current needs no switch. The saved table, hooks
    // and resource file stay unset in the record, and switched = false keeps LeaveDialogScope from
    // using them.
    if (dialog->variables == p.processTable && inDialogScope) {
        record.switched = false;
        return;
    }
    record.savedResourceFile = TbResFileGetCurrent();
    // 0 stands for no file of the dialog's own; the current one then stays in place.
    if (dialog->resourceFile != 0)
        TbResFileSetCurrent(dialog->resourceFile);
    record.savedTable = p.processTable;
    record.savedHooks = p.compiledHooks;
    // Only the outermost scope records the outer set. If dialog B is entered from inside dialog A,
    // the outer table must remain the process's own, or SuspendDialogScope would step out of B
    // into A's variables. With dialogForceSwitch on, the process counts as outside, and the outer
    // set is recorded afresh.
    if (!inDialogScope) {
        p.outerTable = p.processTable;
        p.outerHooks = p.compiledHooks;
    }
    p.internalDialogs = true;
    p.dialogSetCurrent = true;
    p.dialogForceSwitch = false;
    p.processTable = dialog->variables;
    // Table and hooks change together: the saved hooks go with the table just replaced, so none
    // are active while the dialog's set is current.
    p.compiledHooks = CompiledVariableHooks{};
    record.switched = true;
}

void LeaveDialogScope(DialogHandle dialog, DialogScopeRecord& record)
{
    LanguageProcessState& p = CurrentLanguageProcess();
    // Without a switch, the saved table and file were never filled in, and restoring them would
    // leave the process without its table.
    if (record.switched) {
        TbResFileSetCurrent(record.savedResourceFile);
        p.processTable = record.savedTable;
        p.compiledHooks = record.savedHooks;
    }
    RestoreProcessModes(record.savedModes);
    // The chain is popped only when this record is its head.
    if (dialog->scopeChain == &record)
        dialog->scopeChain = record.next;
}

// Everything is saved first, even when no dialog scope is active, so ResumeDialogScope can restore
// without asking which case it was. The current resource file is left as it is.
void SuspendDialogScope(DialogHandle, DialogScopeRecord& record)
{
    LanguageProcessState& p = CurrentLanguageProcess();
    record.savedModes[0] = p.internalDialogs;
    record.savedModes[1] = p.dialogSetCurrent;
    record.savedModes[2] = p.dialogForceSwitch;
    record.savedTable = p.processTable;
    record.savedHooks = p.compiledHooks;
    if (p.dialogSetCurrent && !p.dialogForceSwitch) {
        p.processTable = p.outerTable;
        p.compiledHooks = p.outerHooks;
        p.internalDialogs = false;
        p.dialogSetCurrent = false;
        p.dialogForceSwitch = false;
    }
}

void ResumeDialogScope(DialogHandle, DialogScopeRecord& record)
{
    LanguageProcessState& p = CurrentLanguageProcess();
    // Read before processTable is overwritten below: the table in use during the suspension
    // becomes the outer one, so a later suspend steps out to that table.
    p.outerTable = p.processTable;
    RestoreProcessModes(record.savedModes);
    p.processTable = record.savedTable;
    p.compiledHooks = record.savedHooks;
}

namespace {

DialogHandle DialogOfContext(saisierec* context)
{
    // The cast holds because NewDialogContext hands its context a DialogRecord. Null comes back
    // for a null context as well as for one without a dialog.
    return context ? static_cast<DialogRecord*>(context->GetDialog()) : nullptr;
}

}  // namespace

void SwitchDialogScopeForContexts(saisierec* from, saisierec* to, DialogScopeRecord& record)
{
    record.contextSwitch = 0;
    DialogHandle fromDialog = DialogOfContext(from), toDialog = DialogOfContext(to);
    // Four cases arise. From a dialog to a plain context suspends; any move to a dialog's context
    // enters its scope, even from the same dialog, where EnterDialogScope finds the set already
    // current; between two plain contexts nothing happens and contextSwitch stays 0.
    if (fromDialog && !toDialog) {
        SuspendDialogScope(fromDialog, record);
        record.contextSwitch = 1;
    } else if (toDialog) {
        EnterDialogScope(toDialog, record);
        record.contextSwitch = 2;
    }
}

void RestoreDialogScopeForContexts(saisierec* from, saisierec* to, DialogScopeRecord& record)
{
    // The caller passes the same two contexts as for the switch, since the dialog is looked up
    // again from them.
    if (record.contextSwitch == 1)
        ResumeDialogScope(DialogOfContext(from), record);
    else if (record.contextSwitch == 2)
        LeaveDialogScope(DialogOfContext(to), record);
    // With the mark reset, a second restore on the same record does nothing.
    record.contextSwitch = 0;
}

int32_t GetDialogLong(DialogHandle dialog, const char* name)
{
    if (!dialog)
        return 0;
    DialogScope scope(dialog);
    LanguageValueRecord v;
    ReadVariable(Name(name), v);
    if (v.type == kLvLong)
        return v.Long();
    if (v.type == kLvReal) {
        // Truncates toward zero, so 2.9 gives 2 and -2.9 gives -2. The limits are tested before
        // the cast because converting a double outside the int32_t range is undefined in C++;
        // 3000000000.0 gives INT32_MAX.
        double d = std::trunc(v.Real());
        return d >= 2147483647.0 ? INT32_MAX : d <= -2147483648.0 ? INT32_MIN : int32_t(d);
    }
    // An array reads as the number of its current element, the counterpart of what
    // SetCurrentOrReplace writes.
    if (IsDialogArray(v.type))
        return v.ArrayCurrent();
    return 0;
}

namespace {

void SetCurrentOrReplace(DialogHandle dialog, const char* name, const LanguageValueRecord& replacement, int32_t current)
{
    if (!dialog)
        return;
    DialogScope scope(dialog);
    PStringBuffer n = Name(name);
    LanguageValueRecord v;
    V7QVariables* table = ReadVariable(n, v);
    // Setting a number on an array variable moves its current element and keeps its contents; any
    // other variable is replaced. The changed value goes back to the table it was found in, which
    // may be the running method's locals.
    if (IsDialogArray(v.type)) {
        v.Set<int16_t>(kLvArrayCurrent, int16_t(current));
        StoreBackInPlace(table, n, v);
        return;
    }
    WriteVariable(n, replacement);
}

// Unlike SetCurrentOrReplace, this replaces an array variable too, whole.
void Replace(DialogHandle dialog, const char* name, const LanguageValue& value)
{
    if (!dialog)
        return;
    DialogScope scope(dialog);
    WriteVariable(Name(name), value);
}

}  // namespace

void SetDialogLong(DialogHandle dialog, const char* name, int32_t value)
{
    SetCurrentOrReplace(dialog, name, MakeLong(value), value);
}

// The result is 0 for a null dialog, a missing variable and any type other than long or real. An
// array gives 0 here, although GetDialogLong would return its current element.
void GetDialogReal(DialogHandle dialog, const char* name, double* value)
{
    *value = 0.0;
    if (!dialog)
        return;
    DialogScope scope(dialog);
    LanguageValueRecord v;
    ReadVariable(Name(name), v);
    if (v.type == kLvLong)
        *value = v.Long();
    else if (v.type == kLvReal)
        *value = v.Real();
}

void SetDialogReal(DialogHandle dialog, const char* name, double value)
{
    const double t = std::trunc(value);
    // An array keeps its current element as a 16-bit number, so the value is limited for that use
    // alone: 40000.7 selects 32767 in an array, while a plain variable receives 40000.7 unchanged.
    const int32_t current = t >= 32767 ? 32767 : t <= -32768 ? -32768 : int32_t(t);
    SetCurrentOrReplace(dialog, name, MakeReal(value), current);
}

void GetDialogDate(DialogHandle dialog, const char* name, uint8_t date[6])
{
    // A missing variable or one of another type leaves the six bytes zero.
    std::memset(date, 0, 6);
    if (!dialog)
        return;
    DialogScope scope(dialog);
    LanguageValueRecord v;
    ReadVariable(Name(name), v);
    if (v.type == kLvDate)
        std::memcpy(date, v.Bytes() + kLvPayload, 6);
}

void SetDialogDate(DialogHandle dialog, const char* name, const uint8_t date[6])
{
    // MakeDate serves only to give the value its type; the caller's six bytes then replace the
    // payload in the same layout that GetDialogDate copies out.
    LanguageValueRecord v = MakeDate(0, 0, 0);
    std::memcpy(v.Bytes() + kLvPayload, date, 6);
    Replace(dialog, name, v);
}

int32_t GetDialogTime(DialogHandle dialog, const char* name)
{
    if (!dialog)
        return 0;
    DialogScope scope(dialog);
    LanguageValueRecord v;
    ReadVariable(Name(name), v);
    // A long is not accepted as a time, and 0 is also the result for a missing variable, so a
    // caller cannot tell that from a stored time of 0.
    return v.type == kLvTime ? v.Long() : 0;
}

void SetDialogTime(DialogHandle dialog, const char* name, int32_t seconds) { Replace(dialog, name, MakeTime(seconds)); }

void GetDialogText(DialogHandle dialog, const char* name, StringPtr out)
{
    out[0] = 0;
    if (!dialog)
        return;
    DialogScope scope(dialog);
    LanguageValueRecord v;
    ReadVariable(Name(name), v);
    SourceText(v, out);
}

Handle GetDialogTextHandle(DialogHandle dialog, const char* name)
{
    if (!dialog)
        return nullptr;
    DialogScope scope(dialog);
    LanguageValueRecord v;
    ReadVariable(Name(name), v);
    // A text is copied from its own handle because SourceText works in a Pascal string and would
    // stop at 255 characters.
    if (v.type == kLvText) {
        Handle h = v.TextHandle();
        // The smaller of the stored count and the real handle size is used, so the copy never
        // reads past the block.
        int32_t n = h ? std::min<int32_t>(v.TextCount(), TbHandleGetSize(h)) : 0;
        if (n <= 0)
            return nullptr;
        // The value shares its handle with the variable, so the caller gets a copy it can dispose
        // of freely. Null therefore also means that the allocation failed.
        Handle copy = TbHandleNew(n);
        if (copy)
            std::memcpy(*copy, *h, n);
        return copy;
    }
    uint8_t s[256];
    // Reached for fixed strings and for the current element of text and string arrays. The copy
    // starts after the length byte, so the handle's size is the only record of the length.
    if (!SourceText(v, s) || s[0] == 0)
        return nullptr;
    Handle copy = TbHandleNew(s[0]);
    if (copy)
        std::memcpy(*copy, s + 1, s[0]);
    return copy;
}

// The text passes through Name as well, so it is cut to 255 characters. Longer texts need
// SetDialogTextHandle, whose limit is kTextLimit.
void SetDialogText(DialogHandle dialog, const char* name, const char* text)
{
    if (!dialog)
        return;
    DialogScope scope(dialog);
    const PStringBuffer n = Name(name);
    LanguageValueRecord v;
    ReadVariable(n, v);
    // A fixed-length string keeps its type and length; anything else becomes a text.
    if (v.type == kLvFixedString) {
        SetValueFromString(Name(text), v);
        WriteVariable(n, v);
        return;
    }
    LanguageValueRecord t = MakeUndefined();
    SetValueFromString(Name(text), t);
    WriteVariable(n, t);
}

void SetDialogTextHandle(DialogHandle dialog, const char* name, Handle text)
{
    int32_t n = text ? std::min<int32_t>(TbHandleGetSize(text), kTextLimit) : 0;
    LanguageValueRecord v = MakeText(n > 0 ? *text : nullptr, n);
    Replace(dialog, name, v);
}

void SetDialogPicture(DialogHandle dialog, const char* name, Handle picture)
{
    LanguageValueRecord v = MakeUndefined();
    v.type = kLvPicture;
    // The variable takes over the handle it is given, so it gets a duplicate and the caller keeps
    // the original. TbHandleDuplicate replaces the handle in copy; when it fails, a picture value
    // with a null handle and size 0 is stored.
    Handle copy = picture;
    if (picture && TbHandleDuplicate(&copy) != 0)
        copy = nullptr;
    v.Set<int32_t>(kLvDataSize, copy ? TbHandleGetSize(copy) : 0);
    v.SetHandle(kLvDataHandle, copy);
    Replace(dialog, name, v);
}

bool GetDialogVariableInto(DialogHandle dialog, ConstStringPtr name, LanguageValue& out)
{
    // Set before any test, so the caller sees an undefined value even when the dialog or its set
    // is null.
    out.type = kLvUndefined;
    return dialog && dialog->variables && dialog->variables->GetValue(name, out);
}

bool GetDialogVariable(DialogHandle dialog, const char* name, LanguageValue& out)
{
    return GetDialogVariableInto(dialog, Name(name), out);
}

// On false the caller still owns the value's handles, which is why StoreNewArray and
// StoreTextArray clear the value in that case.
bool SetDialogVariable(DialogHandle dialog, const char* name, const LanguageValue& value, bool clearFirst)
{
    // The store clears a replaced value whose handles differ from the new one's, which
    // is the clearing asked for; a value stored back with its own handles keeps them.
    (void)clearFirst;
    return dialog && dialog->variables && dialog->variables->SetValue(Name(name), &value);
}

bool EnableDialogVariable(DialogHandle dialog, const char* name, bool enable)
{
    Handle entry = EntryOf(dialog, name);
    if (!entry)
        return false;
    uint16_t f = ReadFlags(entry);
    const bool disabled = (f & kVariableDisabledFlag) != 0;
    // The variable is already in the wanted state: this succeeds without setting the changed flag
    // or raising the counter.
    if (disabled == !enable)
        return true;
    f = uint16_t(enable ? f & ~kVariableDisabledFlag : f | kVariableDisabledFlag);
    WriteFlags(entry, uint16_t(f | kVariableChangedFlag));
    uint32_t c = EntryCounter(entry) + 1;
    std::memcpy(*entry + kEntryCounter, &c, 4);
    return true;
}

// A missing variable gives false, the same as a disabled one.
bool IsDialogVariableEnabled(DialogHandle dialog, const char* name)
{
    Handle entry = EntryOf(dialog, name);
    return entry && !(ReadFlags(entry) & kVariableDisabledFlag);
}

// Sets only the mark flag; the changed flag and the counter stay as they are, unlike in
// EnableDialogVariable.
void MarkDialogVariable(DialogHandle dialog, const char* name)
{
    if (Handle entry = EntryOf(dialog, name))
        WriteFlags(entry, uint16_t(ReadFlags(entry) | kVariableMarkFlag));
}

// Each of these stores a new array whatever the variable held before, so its type may change. The
// element setters refuse a missing variable or one of the wrong type, so the array has to exist
// before they are called.
void ClearDialogTextArray(DialogHandle dialog, const char* name) { StoreNewArray(dialog, name, kLvTextArray); }
void ClearDialogLongArray(DialogHandle dialog, const char* name) { StoreNewArray(dialog, name, kLvLongArray); }
void ClearDialogRealArray(DialogHandle dialog, const char* name) { StoreNewArray(dialog, name, kLvRealArray); }
void ClearDialogDateArray(DialogHandle dialog, const char* name) { StoreNewArray(dialog, name, kLvDateArray); }
void ClearDialogBooleanArray(DialogHandle dialog, const char* name) { StoreNewArray(dialog, name, kLvBooleanArray); }
void ClearDialogStringArray(DialogHandle dialog, const char* name, int32_t elementSize)
{
    StoreNewArray(dialog, name, kLvStringArray, elementSize);
}

int32_t SetDialogTextArrayElement(DialogHandle dialog, const char* name, int32_t n, ConstStringPtr text)
{
    return ChangeArray(dialog, name, [&](LanguageValue& v) -> int32_t {
        if (v.type != kLvTextArray && v.type != kLvStringArray)
            return 1;
        if (AppendOrSet(n, v))
            AppendTextToArray(v, text);
        else
            SetTextArrayElement(v, n, text);
        return 0;
    });
}

int32_t SetDialogNumberArrayElement(DialogHandle dialog, const char* name, int32_t n, double x)
{
    return ChangeArray(dialog, name, [&](LanguageValue& v) -> int32_t {
        // Real, integer and long arrays share one path that carries the number as a double.
        if (v.type != kLvRealArray && v.type != kLvIntegerArray && v.type != kLvLongArray)
            return 1;
        if (AppendOrSet(n, v))
            AppendRealToArray(v, x);
        else
            SetNumberArrayElementReal(v, n, x);
        return 0;
    });
}

int32_t SetDialogLongArrayElement(DialogHandle dialog, const char* name, int32_t n, int32_t x)
{
    // A double holds every 32-bit integer exactly, so the detour loses nothing.
    return SetDialogNumberArrayElement(dialog, name, n, x);
}

int32_t SetDialogBooleanArrayElement(DialogHandle dialog, const char* name, int32_t n, bool x)
{
    return ChangeArray(dialog, name, [&](LanguageValue& v) -> int32_t {
        if (v.type != kLvBooleanArray)
            return 1;
        if (AppendOrSet(n, v))
            AppendBooleanToArray(v, x);
        else
            SetBooleanArrayElement(v, n, x);
        return 0;
    });
}

void ClearDialogPictureArray(DialogHandle dialog, const char* name) { StoreNewArray(dialog, name, kLvPictureArray); }

int32_t SetDialogTextArrayElementHandle(DialogHandle dialog, const char* name, int32_t n, Handle text)
{
    return ChangeArray(dialog, name, [&](LanguageValue& v) -> int32_t {
        if (v.type != kLvTextArray && v.type != kLvStringArray)
            return 1;
        if (AppendOrSet(n, v))
            AppendTextHandleToArray(v, text);
        else
            SetTextArrayElementHandle(v, n, text);
        return 0;
    });
}

int32_t SetDialogPictureArrayElement(DialogHandle dialog, const char* name, int32_t n, Handle picture)
{
    return ChangeArray(dialog, name, [&](LanguageValue& v) -> int32_t {
        if (v.type != kLvPictureArray)
            return 1;
        if (AppendOrSet(n, v))
            AppendPictureToArray(v, picture);
        else
            SetPictureArrayElement(v, n, picture);
        return 0;
    });
}

int32_t SetDialogDateArrayElement(DialogHandle dialog, const char* name, int32_t n, const uint8_t date[6])
{
    return ChangeArray(dialog, name, [&](LanguageValue& v) -> int32_t {
        if (v.type != kLvDateArray)
            return 1;
        if (AppendOrSet(n, v))
            AppendDateToArray(v, date);
        else
            SetDateArrayElement(v, n, date);
        return 0;
    });
}

void AppendPicturesToDialogArray(DialogHandle dialog, const char* name, int16_t count, const int16_t* pictureIds)
{
    // The callback's result is dropped, so the caller is not told when the variable is not a
    // picture array.
    ChangeArray(dialog, name, [&](LanguageValue& v) -> int32_t {
        if (v.type != kLvPictureArray)
            return 1;
        // A null id list ends the loop at once. A picture that cannot be loaded is skipped, so the
        // array may grow by fewer than count elements.
        for (int16_t i = 0; i < count && pictureIds; ++i) {
            Handle picture = TbPictureLoad(pictureIds[i]);
            if (!picture)
                continue;
            AppendPictureToArray(v, picture);
            // Released only after the append has made its own duplicate.
            TbResourceRelease(picture);
        }
        return 0;
    });
}

void FillDialogTextArrayFromResourceNames(DialogHandle dialog, const char* name, ResType type)
{
    std::vector<std::string> names;
    const int16_t count = TbResourceCount(type);
    // Resource indexes start at 1. The id and type from TbResourceGetInfo are not used; only the
    // name is kept.
    for (int16_t i = 1; i <= count; ++i) {
        Handle h = TbResourceGetIndexed(type, i);
        if (!h)
            continue;
        int16_t id = 0;
        ResType t = 0;
        Str255 resourceName {};
        TbResourceGetInfo(h, &id, &t, resourceName);
        if (resourceName[0] > 0)
            names.emplace_back(reinterpret_cast<const char*>(resourceName + 1), resourceName[0]);
    }
    StoreTextArray(dialog, name, names);
}

void SortDialogArray(DialogHandle dialog, const char* name, int16_t direction)
{
    // The order is changed through the handles shared with the stored variable, and SortArray's
    // result is not passed on.
    ChangeArray(dialog, name, [&](LanguageValue& v) -> int32_t { return SortArray(v, direction); });
}

void DeleteDialogArrayElements(DialogHandle dialog, const char* name, int32_t from, int32_t count)
{
    ChangeArray(dialog, name, [&](LanguageValue& v) -> int32_t {
        DeleteArrayElements(v, from, count);
        return 0;
    });
}

void FillDialogTextArrayFromStringList(DialogHandle dialog, const char* name, int16_t listId)
{
    std::vector<std::string> texts;
    // The bound keeps the 16-bit counter from overflowing: the last increment reaches 32767 and
    // ends the loop.
    for (int16_t item = 1; item < 32767; ++item) {
        // Zeroed for each item, so a string that is not filled in reads as empty and ends the
        // list. An empty string in the middle of a list therefore also hides those after it.
        uint8_t s[256] = {};
        TbStringListGetItem(s, listId, item);
        if (s[0] == 0)
            break;
        texts.emplace_back(reinterpret_cast<const char*>(s + 1), s[0]);
    }
    StoreTextArray(dialog, name, texts);
}

// From 36 on the letters repeat: 36 gives 'A' just as 10 does.
char FieldTypeCharacter(uint8_t type) { return type < 10 ? char('0' + type) : char('A' + (type - 10) % 26); }

void FillDialogTextArrayFromMenu(DialogHandle dialog, const char* name, int16_t menuId)
{
    // Set only when this call loads the menu itself. A menu found by TbMenuFindById is in use
    // elsewhere and must not be disposed of below.
    TbMenu* loaded = nullptr;
    TbMenu* menu = TbMenuFindById(menuId);
    if (!menu)
        menu = loaded = TbMenuGetResource(menuId);
    if (!menu)
        return;
    std::vector<std::string> texts;
    for (int16_t item = 1; item <= TbMenuItemCount(menu); ++item) {
        uint8_t text[256] = {};
        TbMenuItemGetText(menu, item, text);
        texts.emplace_back(reinterpret_cast<const char*>(text + 1), text[0]);
    }
    if (loaded)
        TbMenuDispose(loaded);
    StoreTextArray(dialog, name, texts);
}

void FillDialogTextArrayWithTables(DialogHandle dialog, const char* name, bool visibleOrder)
{
    std::vector<std::string> texts;
    // Table numbers start at 1, and so does the numbering EngineTableName is called with.
    for (int16_t table = 1; table <= int16_t(TableEntries().size()); ++table) {
        if (visibleOrder && TablePropertiesOf(table).invisible)
            continue;
        uint8_t text[256] = {};
        EngineTableName(table, text);
        texts.emplace_back(reinterpret_cast<const char*>(text + 1), std::min<uint8_t>(text[0], 31));
    }
    StoreTextArray(dialog, name, texts);
}

void FillDialogTextArrayWithFields(DialogHandle dialog, const char* name, int16_t table, bool visibleOrder,
                                   const std::string* fieldTypes)
{
    const TableEntry* entry = TableEntryOf(table);
    std::vector<std::string> texts;
    // An unknown table gives a null entry; the loop is then skipped and the variable still
    // receives a new array without names.
    for (int16_t field = 1; entry && field <= FieldArrayCount(entry->fieldArray); ++field) {
        const uint8_t* d = FieldDescriptorAt(entry->fieldArray, field);
        if (visibleOrder && (storedbytes::Get<uint16_t>(d + kFdFlags) & kFieldFlagInvisible) != 0)
            continue;
        // With the type string "09", only fields of type 0 and type 9 pass. A null pointer means
        // no filter, whereas an empty string lets no field through.
        if (fieldTypes && fieldTypes->find(FieldTypeCharacter(d[kFdType])) == std::string::npos)
            continue;
        // The name is a Pascal string inside the descriptor, with its length byte at kFdName, and
        // the length is limited to 31 whatever that byte says.
        texts.emplace_back(reinterpret_cast<const char*>(d + kFdName + 1), std::min<uint8_t>(d[kFdName], 31));
    }
    StoreTextArray(dialog, name, texts);
}

void FillDialogTextArrayFromTextList(DialogHandle dialog, const char* name, int16_t resourceId)
{
    Handle h = TbResourceGet(MakeOSType('T', 'X', 'T', '#'), resourceId);
    if (!h)
        return;
    const int32_t size = TbHandleGetSize(h);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
    std::vector<std::string> texts;
    if (size >= 2) {
        // The count is big-endian: bytes 01 02 give 258. It is only an upper limit, since the loop
        // also ends with the data.
        const int32_t count = (p[0] << 8) | p[1];
        int32_t at = 2;
        for (int32_t i = 0; i < count && at < size; ++i) {
            int32_t end = at;
            // A last text without its terminating zero is taken up to the end of the resource.
            while (end < size && p[end] != 0)
                ++end;
            texts.emplace_back(reinterpret_cast<const char*>(p + at), std::min<int32_t>(end - at, 255));
            // Moves past the whole text and its zero, even when the element was cut to 255. For
            // the bytes 00 02 'A' 'B' 00 'C' 00, the first text runs from 2 to 4, the second
            // starts at 5, and the result is AB and C.
            at = end + 1;
        }
    }
    // The texts are already copied into strings; p points into the resource and must not be used
    // after this.
    TbResourceRelease(h);
    StoreTextArray(dialog, name, texts);
}

void FillDialogTextArrayFromText(DialogHandle dialog, const char* name, Handle text, int16_t mode)
{
    // An unknown mode leaves the variable untouched, while a null text with a valid mode replaces
    // it by an array without texts.
    if (mode < 0 || mode > 3)
        return;
    std::string all = text ? std::string(*text, TbHandleGetSize(text)) : std::string();
    // Lines separated by Return; control characters at a line's start are skipped.
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < all.size()) {
        // Return is a control character too, so empty lines disappear and a line feed after a
        // Return is dropped. A tab is kept because it marks an empty first cell.
        while (at < all.size() && uint8_t(all[at]) < 0x20 && all[at] != '\t')
            ++at;
        if (at >= all.size())
            break;
        size_t end = all.find('\r', at);
        if (end == std::string::npos)
            end = all.size();
        lines.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    // A line with n tabs gives n + 1 cells, empty ones included, so the result always has at least
    // one element and cells(l)[0] is valid.
    auto cells = [](const std::string& line) {
        std::vector<std::string> out;
        size_t from = 0;
        for (;;) {
            size_t tab = line.find('\t', from);
            out.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
            if (tab == std::string::npos)
                return out;
            from = tab + 1;
        }
    };
    // An element is limited to the 255 characters a Pascal string can hold.
    auto cut = [](std::string s) { return s.size() > 255 ? s.substr(0, 255) : s; };
    std::vector<std::string> texts;
    if (mode == 0) {
        for (const std::string& l : lines)
            texts.push_back(cut(l));
    } else if (mode == 1) {
        for (const std::string& l : lines)
            texts.push_back(cut(cells(l)[0]));
    } else if (mode == 3) {
        if (!lines.empty())
            for (const std::string& c : cells(lines[0]))
                texts.push_back(cut(c));
    } else if (!lines.empty()) {
        // The first line fixes the number of columns. Extra cells in later lines are ignored, and
        // a line that is too short supplies an empty cell.
        const size_t columns = cells(lines[0]).size();
        for (size_t c = 0; c < columns; ++c) {
            std::string e;
            for (const std::string& l : lines) {
                std::vector<std::string> row = cells(l);
                std::string cell = c < row.size() ? row[c] : std::string();
                // The limit covers the joined text with its tabs. At the first cell that no longer
                // fits, the remaining lines are dropped for this column, and the next column
                // starts again from the first line.
                if (e.size() + cell.size() + 1 > 255)
                    break;
                e += cell;
                // Each cell is followed by a tab, the last one too. Writing | for a tab, the lines
                // a|b and c|d give the elements a|c| and b|d|.
                e += '\t';
            }
            texts.push_back(e);
        }
    }
    StoreTextArray(dialog, name, texts);
}

bool MatchObjectName(ConstStringPtr name, const char* other) { return CompareObjectNames(name, Name(other)) == 0; }

namespace {

constexpr ResType kPositionType = MakeOSType('x', '0', '0', '1');
// Four 16-bit coordinates of two bytes each.
constexpr int32_t kPositionSize = 8;

bool RemembersPosition(DialogHandle dialog)
{
    // The position is stored under the form's name, so a dialog with an empty name (length byte 0)
    // has nothing to be found by.
    return dialog && (dialog->kind == 2 || dialog->kind == 3) && dialog->formName[0] != 0;
}

// Runs `work` with the shared file open and current; both restored after it.
template <typename F>
bool WithSharedFile(F work)
{
    if (!OpenSharedResourceFile())
        return false;
    const int16_t saved = TbResFileGetCurrent();
    // The work looks up, adds and numbers resources in the current file only, so the shared file
    // has to be the current one.
    TbResFileSetCurrent(SharedResourceFileRef());
    const bool done = work();
    // The previous file becomes current again before the shared one is closed.
    TbResFileSetCurrent(saved);
    CloseSharedResourceFile();
    return done;
}

}  // namespace

bool StoreDialogPosition(DialogHandle dialog, const int16_t rect[4])
{
    if (!RemembersPosition(dialog))
        return false;
    return WithSharedFile([&] {
        uint8_t bytes[kPositionSize];
        for (int i = 0; i < 4; ++i) {
            // The high byte is written first, whatever the machine's byte order. 300 is stored as
            // 01 2C and -2 as FF FE.
            bytes[2 * i] = uint8_t(uint16_t(rect[i]) >> 8);
            bytes[2 * i + 1] = uint8_t(rect[i]);
        }
        Handle h = TbResourceGetByNameFromCurrentFile(kPositionType, dialog->formName);
        // An existing resource is changed in place, so a form keeps a single position under its
        // name instead of gaining one at each store.
        if (h) {
            TbHandleSetSize(h, kPositionSize);
            // The size is read back to find out whether the resize worked; copying eight bytes
            // into a smaller block would overrun it.
            if (TbHandleGetSize(h) != kPositionSize)
                return false;
            std::memcpy(*h, bytes, kPositionSize);
            TbResourceMarkChanged(h);
        } else {
            h = TbHandleNew(kPositionSize);
            if (!h)
                return false;
            std::memcpy(*h, bytes, kPositionSize);
            // The id only has to be unused in this file, because both lookups go by name.
            TbResourceAdd(h, kPositionType, TbResourceUniqueIdInCurrentFile(kPositionType), dialog->formName);
        }
        TbResourceWrite(h);
        TbResFileUpdate(SharedResourceFileRef());
        return true;
    });
}

bool ReadDialogPosition(DialogHandle dialog, int16_t rect[4])
{
    if (!RemembersPosition(dialog))
        return false;
    return WithSharedFile([&] {
        Handle h = TbResourceGetByNameFromCurrentFile(kPositionType, dialog->formName);
        // A missing or short resource gives false and leaves rect as the caller set it. Bytes
        // beyond the first eight are ignored.
        if (!h || TbHandleGetSize(h) < kPositionSize)
            return false;
        const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
        // The cast to int16_t brings back the sign: FF FE is put together as 65534 and becomes -2,
        // so positions left of or above the origin survive the round trip.
        for (int i = 0; i < 4; ++i)
            rect[i] = int16_t((p[2 * i] << 8) | p[2 * i + 1]);
        return true;
    });
}
