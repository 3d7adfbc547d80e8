/*
 * Opens windows for the current process, at a given rectangle or at the size of a form, and
 * applies texts and number pairs to form objects. Both window commands end in
 * OpenWindowForProcess, which makes the window, records it for the process and uses up the title
 * and size stored for the next opening. A form window also carries its form id in its process
 * window entry. The closing hook installed at registration uses that id to keep the window's
 * place, which the next opening of the same form looks up.
 */
#include "net/xml/WindowCommands.h"

#include "app/ProcessGlobals.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/ProcessWindows.h"
#include "engine/records/CurrentRecord.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/EntryForm.h"
#include "forms/entry/MessageBox.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/FormWindowSize.h"
#include "forms/runtime/InterfaceObjects.h"
#include "forms/runtime/ObjectCommands.h"
#include "forms/runtime/VFormContext.h"
#include "forms/services/FormRuntimeServices.h"
#include "forms/windows/WindowKinds.h"
#include "language/commands/CommandArguments.h"
#include "language/commands/CommandOperand.h"
#include "language/commands/PointerValues.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/dispatch/DispatcherSteps.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/LanguageValue.h"
#include "support/resources/FormResources.h"
#include "support/windows/WindowChores.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Callers test the record for null before they use it.
taskuser* Record() { return LiveTaskUser(CurrentProcessNumber()); }

// Copies at most limit characters: a 40-character name with limit 31 keeps its first 31. A null
// source gives an empty string, and bytes after the copied text are not cleared.
void CopyPString(StringPtr out, ConstStringPtr in, uint8_t limit)
{
    const uint8_t n = in ? std::min(in[0], limit) : uint8_t(0);
    out[0] = n;
    if (n)
        std::memcpy(out + 1, in + 1, n);
}

// The types that never float, even asked for with a negative type.
bool NeverFloats(int32_t type) { return type == 0 || type == 1 || type == 4 || (type >= 8 && type <= 31); }

// The text of parameter n (fixed strings, alphas and texts), at most 255 characters.
void TextParam(CommandCall& call, int16_t n, StringPtr out)
{
    out[0] = 0;
    if (n <= call.count && !IsStarParam(call, n))
        GetOptionalStringParam(call, n, out);
}

// --- 153 --------------------------------------------------------------------------------------------------

void OpenProcessWindowBody(CommandCall& call)
{
    taskuser* record = Record();
    if (call.count == 0) {
        // The record can still point to a window that is gone, so the pointer is checked against
        // the window list before it is used. An unlisted window counts as none and the result is
        // 0.
        auto* window = record ? static_cast<TbWindow*>(record->processWindow) : nullptr;
        if (window && !TbWindowIsListed(window))
            window = nullptr;
        if (window)
            BringWindowToFront(window);
        SetLongResult(call, ProcessWindowReference(window));
        return;
    }
    TheFormRuntimeServices().CloseProcessDebugWindow();
    TbRect rect {};
    // Rectangles hold 16-bit coordinates; clamping turns 40000 into 32767, where a plain cast
    // would wrap to a negative number.
    rect.left = int16_t(std::clamp<int32_t>(GetLongParam(call, 1), -32768, 32767));
    rect.top = int16_t(std::clamp<int32_t>(GetLongParam(call, 2), -32768, 32767));
    rect.right = int16_t(std::clamp<int32_t>(GetLongParam(call, 3), -32768, 32767));
    rect.bottom = int16_t(std::clamp<int32_t>(GetLongParam(call, 4), -32768, 32767));
    if (CommandErrorPending())
        return;
    // An empty rectangle takes the size left by StoreNextWindowSize: left 100 and a stored width
    // of 300 give right 400. 0xFFFF means no stored value, tested for width and height separately.
    if (TbRectIsEmpty(rect) && record) {
        if (record->storedWindowWidth != 0xFFFF)
            rect.right = int16_t(std::clamp<int32_t>(rect.left + record->storedWindowWidth, -32768, 32767));
        if (record->storedWindowHeight != 0xFFFF)
            rect.bottom = int16_t(std::clamp<int32_t>(rect.top + record->storedWindowHeight, -32768, 32767));
    }
    int32_t requested = 1;
    if (call.count >= 5 && !IsStarParam(call, 5))
        GetOptionalLongParam(call, 5, &requested);
    Str255 title = {};
    TextParam(call, 6, title);
    Str255 method = {};
    TextParam(call, 7, method);
    SetLongResult(call, ProcessWindowReference(OpenWindowForProcess(rect, ProcessWindowTypeOf(requested), title, method)));
}

// --- 675 ----------------------------------------------------------------------------------------------------

// The form's window size (5 x 5 when the form cannot be read); false when the table
// has no form of that name.
bool FormWindowSizeOf(int16_t table, ConstStringPtr name, int16_t* width, int16_t* height, int16_t* formId)
{
    *width = *height = 5;
    *formId = 0;
    const int16_t index = table > 0 && name[0] ? FindTableFormByName(table, name) : int16_t(0);
    const uint8_t* entry = index > 0 ? FormListEntry(TheFormResourceServices().TableFormList(table), index) : nullptr;
    if (!entry)
        return false;
    // Loaded as an entry loads it, so that its objects count.
    FormRef reference;
    reference.Init(TheFormResourceServices().TableFormList(table));
    reference.SetByIndex(index, name);
    *formId = reference.FormId();
    TableEntry* entryOfTable = TableEntryOf(table);
    VFormContext context(entryOfTable ? entryOfTable->fieldArray : nullptr, false);
    if (context.LoadForm(reference, false)) {
        // The page is set before measuring, because the objects of the current page are passed on
        // with the form.
        context.SetCurrentPage(1);
        GetFormWindowSize(context.Form(), context.CurrentPageChain(), width, height);
    }
    return true;
}

void OpenFormWindowBody(CommandCall& call)
{
    TheFormRuntimeServices().CloseProcessDebugWindow();
    int16_t table = 0;
    if (call.count >= 1 && IsFieldOperand(call.Param(1)))
        table = OperandTable(call.Param(1));
    else
        table = int16_t(std::clamp<int32_t>(GetLongParam(call, 1), 0, 32767));
    // A negative number became 0 above, and FormWindowSizeOf finds no form for table 0.
    Str255 name = {};
    GetStringParam(call, 2, name);
    if (CommandErrorPending())
        return;
    // The name is shortened before the lookup, so longer names are found by their first 31
    // characters.
    if (name[0] > 31)
        name[0] = 31;
    int16_t width = 0, height = 0, formId = 0;
    if (!FormWindowSizeOf(table, name, &width, &height, &formId)) {
        SetLongResult(call, 0);
        SetOK(false);
        return;
    }
    int32_t requested = 8;
    if (call.count >= 3 && !IsStarParam(call, 3))
        GetOptionalLongParam(call, 3, &requested);
    // At the given place, else where the user last closed it (when some of it is still
    // in the client area), else centred in the client area.
    const TbRect area = GetMainWindowContentRect();
    // Centred: an area 1000 wide and a form 600 wide give an offset of 200. A form larger than the
    // area gets 0 and starts at the area's left or top edge.
    int32_t left = area.left + std::max(0, (area.right - area.left - width) / 2);
    int32_t top = area.top + std::max(0, (area.bottom - area.top - height) / 2);
    TbRect kept {};
    if (call.count < 4 && TheFormWindowPlaces().Kept && TheFormWindowPlaces().Kept(formId, &kept)) {
        // Combines the kept corner with the form's present size, since the form may have changed
        // since its place was kept.
        const TbRect placed { kept.top, kept.left, int16_t(std::min<int32_t>(kept.top + height, 32767)),
                              int16_t(std::min<int32_t>(kept.left + width, 32767)) };
        TbRect common {};
        if (TbRectIntersect(placed, area, &common) && !TbRectIsEmpty(common)) {
            left = kept.left;
            top = kept.top;
        }
    }
    // With only the left given, top stays centred, as a kept place is looked up only when neither
    // is passed.
    if (call.count >= 4)
        GetOptionalLongParam(call, 4, &left);
    if (call.count >= 5)
        GetOptionalLongParam(call, 5, &top);
    // The limit leaves room for the far edge in 16 bits: with a width of 600, left is at most
    // 32167 and right at most 32767.
    left = std::clamp<int32_t>(left, -32768, 32767 - width);
    top = std::clamp<int32_t>(top, -32768, 32767 - height);
    const TbRect rect { int16_t(top), int16_t(left), int16_t(top + height), int16_t(left + width) };
    static const uint8_t kNone[1] = { 0 };
    TbWindow* window = OpenWindowForProcess(rect, ProcessWindowTypeOf(requested), kNone, kNone);
    // This id marks the window for KeepPlaceOnClose, which keeps no place for an entry whose id is
    // 0.
    if (window && formId != 0) {
        if (ProcessWindowEntry* e = GetProcessWindowEntry(window, false))
            e->placeFormId = formId;
    }
    SetLongResult(call, ProcessWindowReference(window));
    SetOK(window != nullptr);
}

// --- 194 and 916 --------------------------------------------------------------------------------------------

void ApplyTextToFormObjectsBody(CommandCall& call)
{
    LanguageValueRecord pointer = MakeUndefined();
    Str255 name = {};
    // The reference can take more than one parameter; the result tells how many, and the text
    // follows them. 0 means that there was no usable reference.
    const int16_t taken = ReadFormObjectReference(call, pointer, name);
    if (taken == 0 || CommandErrorPending()) {
        ClearValue(pointer);
        return;
    }
    Str255 text = {};
    TextParam(call, int16_t(taken + 1), text);
    // The objects are chosen by pointer when one was given, else by name. The loop uses the local
    // record, so it is cleared only afterwards.
    const LanguageValueRecord* byPointer = pointer.type == kLvPointer ? &pointer : nullptr;
    ForEachObjectByRef(nullptr, byPointer, name,
        [&](Handle object, bool, const void*, int32_t*, void*, const VFormObjectRef&) {
            SetObjectRecordTitle(object, text);
        },
        nullptr, nullptr, nullptr);
    ClearValue(pointer);
}

void PassNumberPairsBody(CommandCall& call)
{
    LanguageValueRecord pointer = MakeUndefined();
    Str255 name = {};
    const int16_t taken = ReadFormObjectReference(call, pointer, name);
    if (taken == 0 || CommandErrorPending()) {
        ClearValue(pointer);
        return;
    }
    // Two lists of equal length, one entry per number. The flag is 1 for a following \">\", 2 for
    // \"<\" and 0 for none: 4, >, 7 gives numbers 4, 7 and flags 1, 0.
    std::vector<int32_t> numbers, flags;
    for (int16_t n = int16_t(taken + 1); n <= call.count; ++n) {
        const CommandOperand& op = call.Param(n);
        if (op.type == kOperandOperator && op.reserved != 0)
            continue; // an operator without a number before it
        int32_t number = 0;
        GetOptionalLongParam(call, n, &number);
        int32_t flag = 0;
        if (n < call.count) {
            const CommandOperand& next = call.Param(int16_t(n + 1));
            if (IsOperatorOperand(next, kOperatorLess) || IsOperatorOperand(next, kOperatorGreater)) {
                flag = IsOperatorOperand(next, kOperatorLess) ? 2 : 1;
                // The operator belongs to the number just read, so the loop steps over it.
                ++n;
            }
        }
        numbers.push_back(number);
        flags.push_back(flag);
    }
    // Without a form or without numbers nothing is done and no error is raised.
    VFormContext* form = FormOfByRefCommand(nullptr);
    if (form && !numbers.empty()) {
        if (TheFormObjectPairsRoutine()) {
            TheFormObjectPairsRoutine()(form, pointer.type == kLvPointer ? &pointer : nullptr, name, numbers, flags);
        } else if (Registers().pendingLanguageError == 0) {
            // Nothing of the form takes the pairs yet: the method learns it, never that it worked.
            SetOK(false);
            Registers().pendingLanguageError = kCodeCommandNotAvailable;
            RaiseLanguageError(kMessageCommandNotAvailable, kCodeCommandNotAvailable);
        }
    }
    ClearValue(pointer);
}

struct Row {
    int16_t number;
    CommandBody body;
};

const Row kRows[] = {
    { kCmdOpenProcessWindow, OpenProcessWindowBody },
    { kCmdOpenFormWindow, OpenFormWindowBody },
    { kCmdApplyTextToFormObjects, ApplyTextToFormObjectsBody },
    { kCmdPassNumberPairsToFormObject, PassNumberPairsBody },
};

} // namespace

// Splits the number asked for into sign, type and window kind. The sign matters to the kind only
// for types 2, 3 and the 720 and 1984 ranges, where it chooses a palette instead of a document
// window; a modal type stays modal when negative.
ProcessWindowType ProcessWindowTypeOf(int32_t requested)
{
    ProcessWindowType t;
    t.negative = requested < 0;
    // The lowest 32-bit integer has no positive counterpart in 32 bits, so it becomes INT32_MAX;
    // the test is made in 64 bits to avoid the overflow.
    int32_t type = requested < 0 ? -int64_t(requested) > INT32_MAX ? INT32_MAX : -requested : requested;
    // Moves 1984 to 1992 onto 720 to 728, so -1985 becomes type 721 with the negative flag set.
    // 1993 to 1999 keep their numbers.
    if (type >= 1984 && type <= 1992)
        type -= 1264;
    t.type = type;
    if (type == 1 || type == 5) {
        t.kind = kWindowKindModal;
    } else if (type == 32) {
        t.kind = kWindowKindPlain;
    } else if (type == 33) {
        // 33 and 34 are modal forms of types 1 and 8: the kind is set here and the stored type is
        // the plain one.
        t.kind = kWindowKindModal;
        t.type = 1;
    } else if (type == 34) {
        t.kind = kWindowKindModal;
        t.type = 8;
    } else if (type == 2 || type == 3 || (type >= 720 && type <= 735) || (type >= 1984 && type <= 1999)) {
        t.kind = t.negative ? kWindowKindPalette : kWindowKindDocument;
    } else {
        t.kind = kWindowKindDocument;
    }
    return t;
}

// Returns null when no window could be made. The layer option, the floating request and the
// record's stored title and size are reset in that case too, so none of them reaches a later
// window.
TbWindow* OpenWindowForProcess(const TbRect& rect, const ProcessWindowType& type, ConstStringPtr title,
                               ConstStringPtr closeMethod)
{
    PortSetter savedPort;
    taskuser* record = Record();
    // A floating variant is asked for by the next creation only; the layer option goes
    // back to what it was (left set, every later window would float).
    const int32_t option31 = AppWindowLayerOption(31);
    if (type.negative) {
        const bool floats = !NeverFloats(type.type);
        SetNextAppWindowFloating(floats);
        if (floats)
            SetAppWindowLayerOption(31, 2);
    }
    const int32_t reference = type.type == 32 ? kPlainWindowReference : 8;
    Str255 shownTitle = {};
    // The given title wins, then the record's default, then an empty title.
    CopyPString(shownTitle, title && title[0] ? title : record ? record->defaultWindowTitle : nullptr, 255);
    const bool closeBox = closeMethod && closeMethod[0] != 0;
    // In this mode the new window is stored only as the record's formWindow; the process window,
    // the current window and the message window stay as they are.
    const bool formMode = record && record->formWindowMode;

    // The window under the new one keeps its modal state in its stack entry.
    const int16_t process = CurrentProcessNumber();
    if (!formMode) {
        const std::vector<TbWindow*> stack = ProcessWindowStack(process);
        if (!stack.empty() && stack.back() != nullptr) {
            TbWindow* below = stack.back();
            // The state is stored before the forced modal window is cleared below; in the other
            // order a window that was modal only by force would be recorded as not modal.
            SetWindowStackModal(below, GetProcessWindowKind(below) == kWindowKindModal || GetForcedModalWindow() == below);
            if (GetForcedModalWindow() == below)
                SetForcedModalWindow(nullptr);
        }
    }
    TbWindow* window = NewAppWindow(rect, false, shownTitle, true, int16_t(std::clamp<int32_t>(type.type, 0, 32767)),
                                    type.kind, nullptr, -1, closeBox, reference);
    if (window) {
        // The new window's port is made current first, so that the colours and font set next go to
        // it.
        TbPortSetCurrent(&window->port);
        TbForeColorSet(RGBColor { 0, 0, 0 });
        TbBackColorSet(RGBColor { 0xFFFF, 0xFFFF, 0xFFFF });
        TbTextSetFont(0);
        TbTextSetSize(12);
        if (LookDrawsWindowBackgrounds())
            DrawInterfaceObject(window->port.portRect, nullptr, nullptr);
        if (record && formMode) {
            record->formWindow = window;
        } else {
            if (ProcessWindowEntry* e = GetProcessWindowEntry(window, true))
                CopyPString(e->closeBoxMethod, closeMethod, 31);
            if (record)
                record->processWindow = window;
            Switched().currentWindow = window;
            // MESSAGE writes into the process's own window from now on.
            SetProcessMessageWindow(window);
        }
    }
    SetNextAppWindowFloating(false);
    SetAppWindowLayerOption(31, option31);
    // Used up even when the caller gave its own title or rectangle: the stored values serve one
    // opening only.
    if (record) {
        record->defaultWindowTitle[0] = 0;
        record->storedWindowWidth = 0xFFFF;
        record->storedWindowHeight = 0xFFFF;
    }
    return window;
}

// The window's id serves as the reference in the language, with 0 for no window; WindowOfReference
// goes the other way.
int32_t ProcessWindowReference(TbWindow* window) { return window ? int32_t(window->id) : 0; }

TbWindow* WindowOfReference(int32_t reference) { return reference ? TbWindowFromId(uint32_t(reference)) : nullptr; }

// Serves the next opening with an empty rectangle, but any window opened through
// OpenWindowForProcess in between resets it.
void StoreNextWindowSize(uint16_t width, uint16_t height)
{
    if (taskuser* record = Record()) {
        record->storedWindowWidth = width;
        record->storedWindowHeight = height;
    }
}

// Used by the next window opened without a title, which includes a form window, as that command
// passes an empty one. A null title clears the default.
void SetDefaultWindowTitle(ConstStringPtr title)
{
    if (taskuser* record = Record())
        CopyPString(record->defaultWindowTitle, title, 255);
}

// Returned by reference, so either routine can be replaced or set to null; the callers here test
// each one before calling it.
FormWindowPlaces& TheFormWindowPlaces()
{
    static FormWindowPlaces places { KeptFormWindowPlace,
                                     [](int16_t formId, const TbRect& rect) { KeepFormWindowPlace(formId, rect); } };
    return places;
}

namespace {

// The hook found at registration, which KeepPlaceOnClose calls on to after its own work.
WindowClosingHook gClosingBefore = nullptr;

// A form window's place is kept when it closes.
void KeepPlaceOnClose(TbWindow* window, const ProcessWindowEntry& entry)
{
    if (entry.placeFormId != 0 && TheFormWindowPlaces().Keep)
        TheFormWindowPlaces().Keep(entry.placeFormId, window->bounds);
    if (gClosingBefore)
        gClosingBefore(window, entry);
}

} // namespace

// Can be replaced or set to null through the reference; with null, PassNumberPairsBody reports the
// command as not available.
FormObjectPairsRoutine& TheFormObjectPairsRoutine()
{
    static FormObjectPairsRoutine routine = ApplyFormObjectPairs;
    return routine;
}

void RegisterWindowCommands()
{
    for (const Row& row : kRows)
        RegisterCommandBody(row.number, row.body);
    // The test makes a second registration harmless: without it KeepPlaceOnClose would be saved as
    // its own predecessor and call itself without end.
    if (TheWindowClosingHook() != KeepPlaceOnClose) {
        gClosingBefore = TheWindowClosingHook();
        TheWindowClosingHook() = KeepPlaceOnClose;
    }
}

void UnregisterWindowCommands()
{
    for (const Row& row : kRows)
        if (RegisteredCommandBody(row.number) == row.body)
            RegisterCommandBody(row.number, nullptr);
    // The earlier hook is put back only while this one is still the installed one, so a hook set
    // later is not overwritten.
    if (TheWindowClosingHook() == KeepPlaceOnClose) {
        TheWindowClosingHook() = gClosingBefore;
        gClosingBefore = nullptr;
    }
}
