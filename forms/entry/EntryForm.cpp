// The entry form's handlers of load and close, record done and next record, the
// mouse, activation, resize, menu commands and application events.
#include "forms/entry/EntryForm.h"
#include "forms/runtime/SubformContext.h"

#include "app/ApplicationWindowLoop.h"
#include "app/ProcessEvents.h"
#include "app/ProcessTable.h"
#include "app/ProcessWindows.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/DialogRun.h"
#include "forms/entry/EntryDispatcher.h"
#include "forms/entry/EntryHandlers.h"
#include "forms/entry/EntryKeys.h"
#include "forms/entry/EntryProcess.h"
#include "forms/services/EntryServices.h"
#include "support/services/FormEditorServices.h"
#include "forms/entry/EntryResize.h"
#include "forms/entry/NavigationPalette.h"
#include "engine/records/RecordNumbers.h"
#include "forms/entry/EventEnabling.h"
#include "language/code/BitMask.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/services/InterpreterServices.h"
#include "forms/entry/StandardActions.h"
#include "forms/lists/MenuCommands.h"
#include "app/services/MenuBarServices.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/FormWindowSize.h"
#include "forms/runtime/VFormWindow.h"
#include "forms/runtime/VFormObject_Control.h"
#include "framework/text/IndexedStrings.h"
#include "framework/windows/VClic.h"
#include "framework/windows/VMenuBar.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/resources/FormResources.h"
#include "support/resources/StructureFile.h"
#include "storage/PseudoResources.h"
#include "app/VSecurityManager.h"
#include "framework/services/StorageServices.h"
#include "toolbox/Events.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/System.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

namespace {

constexpr int16_t kNoFormList = 160, kNoFormItem = 6;
constexpr int16_t kNotLoadedList = 91, kNotLoadedItem = 125;
constexpr int16_t kTableRefusedCode = 22;

constexpr int32_t kPositionEntrySize = 10;

// Menus of the program's own: the list menu, the Edit menus (dialog mode, normal, as
// the menu bar shows it) and the plug-ins' commands.
constexpr int16_t kListMenu = 444;
constexpr int16_t kEditMenuDialog = 1500, kEditMenuNormal = 1701, kEditMenuShown = 332;
constexpr uint32_t kPluginCommandFirst = 0x20000000, kPluginCommandLast = 0x20FFFFFF;
constexpr int16_t kAccessList = 56, kAccessRefusedItem = 5, kFormRefusedItem = 6, kAskForAccessItem = 7;
constexpr int16_t kMethodRefusedCode = 63;
constexpr int32_t kMethodRecordSize = 44, kMethodResourceOffset = 32, kMethodGroupOffset = 40;
// The form-list entry's access group.

// A group lets the current user in when the security manager and the language's
// hook (which tests and the debugger narrow) both do.
bool Allowed(int16_t group)
{
    return group == 0 || (UserInGroup(group, nullptr) && gInterpreterServices.UserInGroup(group, nullptr));
}

void AlertOfItems(int16_t list, int16_t first, int16_t second)
{
    uint8_t a[256] = {}, b[256] = {};
    GetIndexedString(a, list, first);
    GetIndexedString(b, list, second);
    uint8_t text[256] = {};
    std::memcpy(text + 1, a + 1, a[0]);
    text[0] = a[0];
    if (text[0] < 255 && b[0] > 0) {
        text[1 + text[0]] = ' ';
        text[0] = uint8_t(text[0] + 1);
        const int n = std::min<int>(b[0], 255 - text[0]);
        std::memcpy(text + 1 + text[0], b + 1, size_t(n));
        text[0] = uint8_t(text[0] + n);
    }
    AlertDialog(text);
}

// An item's project method: run for form event 18 in this process, or in a process of
// its own; refused when the user is not in the item's or the method's group.
template <typename Front>
void RunItemMethod(saisierec& context, const EntryMenuItem& item, int32_t command, Front bringToFront)
{
    if (!Allowed(item.access)) {
        AlertOfItems(kAccessList, kAccessRefusedItem, kAskForAccessItem);
        return;
    }
    const int32_t index = FindMethodByName(item.method, true);
    int32_t count = 0;
    Handle records = gInterpreterServices.MethodRecords(&count);
    if (index <= 0 || !records || index > count)
        return;
    int16_t resource = 0, group = 0;
    std::memcpy(&resource, *records + (index - 1) * kMethodRecordSize + kMethodResourceOffset, 2);
    std::memcpy(&group, *records + (index - 1) * kMethodRecordSize + kMethodGroupOffset, 2);
    if (!Allowed(group)) {
        ReportFileError(kMethodRefusedCode, kNoPrivilege, int16_t(context.entryTable_), context.recordNumber_);
        return;
    }
    if (item.flags & kEntryMenuItemNewProcess) {
        TheEntryServices().RunMenuItemInNewProcess(command);
        return;
    }
    bringToFront();
    context.ExecuteEvent(kFormEventMenu, resource, nullptr, nullptr, true);
}


struct PreviousHandler {
    WindowUpdateHandler handler = nullptr;
    int32_t reference = 0;
    void* record = nullptr;
    int16_t formId = 0;
    // When the context took its window: a record entered from a list shares the
    // list's window, and the latest context of a window is the one it shows.
    uint64_t installed = 0;
};
std::map<const saisierec*, PreviousHandler>& PreviousHandlers()
{
    static std::map<const saisierec*, PreviousHandler> previous;
    return previous;
}

// The update of an entry window, from the process's window path.
void EntryWindowUpdateProc(TbWindow* window, int32_t)
{
    if (saisierec* context = EntryContextOfWindow(window))
        EntryWindowEventHandler(window, *context);
}

void InstallWindowHandlers(saisierec& context)
{
    TbWindow* window = context.EntryWindow();
    if (!window || PreviousHandlers().count(&context))
        return;
    static uint64_t installs = 0;
    PreviousHandler previous;
    previous.installed = ++installs;
    previous.record = GetWindowRecord(window);
    SetWindowHandler(window, EntryWindowUpdateProc, 1, &previous.handler, &previous.reference);
    SetWindowRecord(window, &context);
    PreviousHandlers()[&context] = previous;
}

void RemoveWindowHandlers(saisierec& context)
{
    auto it = PreviousHandlers().find(&context);
    if (it == PreviousHandlers().end())
        return;
    if (TbWindow* window = context.EntryWindow()) {
        SetWindowHandler(window, it->second.handler, it->second.reference);
        SetWindowRecord(window, it->second.record);
    }
    PreviousHandlers().erase(it);
}

void EndContext(saisierec& context)
{
    context.alive_ = 0;
    context.leaveRequested_ = 1;
    context.cancelled_ = 1;
}

void Alert(int16_t list, int16_t item)
{
    uint8_t text[256] = {};
    GetIndexedString(text, list, item);
    AlertDialog(text);
}

// The form of the context: its own number, else the table's current input form,
// else the first of the table's list.
bool LoadContextForm(saisierec& context)
{
    const int16_t table = int16_t(context.entryTable_);
    // A subrecord is entered in a form of its subtable, named by the command.
    Handle list = context.subrecord_ ? SubformFormList(context.Table(), table) : TheFormResourceServices().TableFormList(table);
    if (FormListCount(list) == 0 && context.formNumber_ <= 0 && !context.subrecord_) {
        // A table without forms gets its default ones, made without asking.
        TheFormEditorServices().EnsureDefaultForms(table, nullptr, nullptr, nullptr);
        list = TheFormResourceServices().TableFormList(table);
    }
    const int16_t count = FormListCount(list);
    int16_t index = context.formNumber_;
    if (index <= 0 && !context.subrecord_) {
        // A list shows the table's output form, an entry its input form.
        const FormRef& shown = context.ListMode() ? TableOutputForm(table) : TableInputForm(table);
        const int16_t current = shown.FormList() == list ? shown.GetIndex() : 0;
        index = current > 0 ? current : int16_t(count > 0 ? 1 : 0);
    }
    if (index <= 0 || index > count) {
        Alert(kNoFormList, kNoFormItem);
        return false;
    }
    int16_t formGroup = 0;
    std::memcpy(&formGroup, FormListEntry(list, index) + kFormEntryAccessOffset, 2);
    if (!Allowed(formGroup)) {
        CurrentEntryProcess().lastEvent = kFormRefusedEvent;
        AlertOfItems(kAccessList, kAccessRefusedItem, kFormRefusedItem);
        return false;
    }
    if (!context.ListMode() && !context.withoutRecord_ && !Allowed(TablePropertiesOf(table).load)) {
        ReportFileError(kTableRefusedCode, kNoPrivilege, table, context.recordNumber_);
        return false;
    }
    FormRef reference;
    reference.Init(list);
    reference.SetByIndex(index, FormListEntry(list, index));
    if (!context.LoadForm(reference, true)) {
        CurrentEntryProcess().lastEvent = kFormNotLoadedEvent;
        Alert(kNotLoadedList, kNotLoadedItem);
        return false;
    }
    context.formNumber_ = index;
    // The form's menu bar joins the process's while the form is in front.
    std::memcpy(&context.menuBar_, FormListEntry(list, index) + kFormEntryMenuBarOffset, 2);
    if (context.lockedField_ > 0)
        for (VFormObject* object : context.Objects()) {
            int16_t t = 0, f = 0;
            auto* control = dynamic_cast<VFormObject_Control*>(object);
            if (control && control->GetFieldSource(&t, &f, nullptr) && t == context.lockedTable_ && f == context.lockedField_)
                control->SetEntryFlag(false);
        }
    auto known = PreviousHandlers().find(&context);
    if (known != PreviousHandlers().end())
        known->second.formId = reference.FormId();
    return true;
}

int16_t CurrentUser()
{
    VSecurityManager* security = TheSecurityManager();
    return security ? security->CurrentUserNumber() : int16_t(1);
}

void InvalidateWhole(saisierec& context)
{
    if (TbWindow* window = context.EntryWindow())
        InvalidateWindowRect(window, window->port.portRect);
}

void ApplyButtonStates(saisierec& context)
{
    uint8_t states[34];
    TheEntryHandlers().ComputeActionStates(context, states);
    ApplyActionStatesToButtons(context, states);
    if (ANavigator* palette = NavigationPaletteOf(context))
        palette->UpdatePaletteStates(true);
}

// Presses this near each other (pixels in each direction) make a double click.
constexpr int16_t kDoubleClickSlop = 4;

// The click record of a press on `object`: a second press on the same object soon
// after the first and near it counts 2, any other press (a third one too) 1.
VClic MakeEntryClick(saisierec& context, const TbEventRecord& event, TbPoint point, VFormObject* object)
{
    Handle record = object ? object->Record() : nullptr;
    const bool second = record != nullptr && record == context.contentClickObject_
        && event.when - context.contentClickWhen_ <= TbDoubleClickTime()
        && std::abs(point.h - context.contentClickPoint_.h) <= kDoubleClickSlop
        && std::abs(point.v - context.contentClickPoint_.v) <= kDoubleClickSlop;
    context.contentClickObject_ = second ? nullptr : record;
    context.contentClickWhen_ = event.when;
    context.contentClickPoint_ = point;
    return VClic(point.h, point.v, event.when, false, (event.modifiers & kModifierControl) != 0,
        (event.modifiers & kModifierCommand) != 0, (event.modifiers & kModifierOption) != 0,
        (event.modifiers & kModifierShift) != 0, int16_t(second ? 2 : 1), 0);
}

void ClickInContent(saisierec& context, TbEventRecord& event)
{
    TbWindow* window = context.EntryWindow();
    if (!window)
        return;
    PortSetter port(&window->port);
    TbPoint point = event.where;
    TbPortGlobalToLocal(&point);
    ANavigator* palette = NavigationPaletteOf(context);
    const bool onPalette = palette && TbPointInRect(point, palette->Area());
    VFormObject* object = onPalette ? nullptr : context.ObjectAtPoint(point, true);
    // Every press counts, one on the palette or on no object too: it ends a double click.
    const VClic click = MakeEntryClick(context, event, point, object);
    context.doubleClick_ = click.IsDoubleClick() ? 1 : 0;
    if (onPalette) {
        TbEventRecord local = event;
        local.where = point;
        if (const int16_t action = palette->ClickInPalette(local))
            PerformPaletteAction(context, action);
        return;
    }
    if (!object)
        return;
    // A dialog's area with a routine of its own gives it the press (a page shown in it
    // scrolls, a column's border is dragged); a press it took acts as the area's click.
    if (auto* dialog = static_cast<DialogHandle>(context.GetDialog()); dialog && PressDialogArea(dialog, object, event, point, context.doubleClick_ != 0))
        return;
    auto* control = dynamic_cast<VFormObject_Control*>(object);
    // A disabled object takes neither the press nor the focus. In a record's form what
    // was typed counts first: the record it changed may enable the button.
    if (control && control->IsDisabled() && !context.GetDialog()) {
        if (VFormObject* current = context.CurrentEntryObject(); current && current != object)
            if (!SetEntryFocus(context, nullptr, kFocusRequest))
                return;
        ApplyButtonStates(context);
    }
    if (control && control->IsDisabled())
        return;
    if (object->IsEnterable(-1) && context.CurrentEntryObject() != object && !SetEntryFocus(context, object, kFocusRequest))
        return;
    if (control) {
        control->Click(point, click.IsDoubleClick());
        return;
    }
    object->MouseDownAt(event, point);
}

TbWindow* WindowOfMessage(uint32_t message)
{
    if (TbWindow* byId = TbWindowFromId(message))
        return byId;
    return reinterpret_cast<TbWindow*>(uintptr_t(message));
}

// Zoomed out, the window takes the largest size its limits and the screen allow; in,
// the form's own size.
void ZoomEntryWindow(saisierec& context, bool out)
{
    TbWindow* window = context.EntryWindow();
    int16_t minW, maxW, minH, maxH;
    WindowSizeLimits(context, &minW, &maxW, &minH, &maxH);
    int16_t w, h;
    if (out) {
        const TbRect desk = TbDesktopRect();
        w = std::max(minW, std::min<int16_t>(maxW, int16_t(desk.right - window->bounds.left)));
        h = std::max(minH, std::min<int16_t>(maxH, int16_t(desk.bottom - window->bounds.top)));
    } else {
        int16_t cw = 0, ch = 0;
        GetFormWindowSize(context.Form(), context.CurrentPageChain(), &cw, &ch);
        const TbPoint size = WindowSizeFromContent(context, TbPoint { ch, cw });
        w = size.h;
        h = size.v;
    }
    ResizeEntryWindow(context, w, h);
    window->zoomed = out;
}

// The table is marked as having a form in entry; a dialog counts as if it had one.
void TakeTableForEntry(saisierec& context)
{
    if (context.GetDialog()) {
        context.tableWasInEntry_ = 1;
        return;
    }
    context.tableWasInEntry_ = MarkTableInEntry(int16_t(context.entryTable_), true) ? 1 : 0;
}

// The mark goes unless the table was in entry before this context took it.
void GiveTableBack(saisierec& context)
{
    if (!context.GetDialog() && !context.tableWasInEntry_)
        MarkTableInEntry(int16_t(context.entryTable_), false);
}

// The form's content size becomes the context's; a window made for the entry, and
// the fixed axes of any window, take the form's size.
void SizeFromForm(saisierec& context)
{
    int16_t width = 0, height = 0;
    GetFormWindowSize(context.Form(), context.CurrentPageChain(), &width, &height);
    // The form is drawn to the right of its palette.
    const ANavigator* palette = NavigationPaletteOf(context);
    context.SetWindowContentOrigin(palette ? palette->Width() : int16_t(0), 0);
    // A window made for the entry is tall enough for every control of the palette.
    if (palette && context.sizeWindowToForm_)
        height = std::max(height, palette->Height());
    context.SetWindowContentWidth(width);
    context.SetWindowContentHeight(height);
    context.UpdateExtent(true);
    TbWindow* window = context.EntryWindow();
    if (!window)
        return;
    int16_t lo = 0, hi = 0;
    const bool fixedWidth = formrec::IsForm(context.Form()) && !GetHorizontalResizing(context, &lo, &hi);
    const bool fixedHeight = formrec::IsForm(context.Form()) && !GetVerticalResizing(context, &lo, &hi);
    if (!context.sizeWindowToForm_ && !fixedWidth && !fixedHeight)
        return;
    const TbPoint wanted = WindowSizeFromContent(context, TbPoint { height, width });
    const TbRect& p = window->port.portRect;
    const bool all = context.sizeWindowToForm_ != 0;
    const int16_t w = all || fixedWidth ? wanted.h : int16_t(p.right - p.left);
    const int16_t h = all || fixedHeight ? wanted.v : int16_t(p.bottom - p.top);
    ResizeEntryWindow(context, w, h);
}

} // namespace

void ForgetEntryWindowHandlers(const saisierec* context) { PreviousHandlers().erase(context); }

saisierec* EntryContextOfWindow(TbWindow* window)
{
    // Not the first by address: the map's order is the heap's.
    const saisierec* found = nullptr;
    uint64_t latest = 0;
    for (auto& [context, previous] : PreviousHandlers())
        if (const_cast<saisierec*>(context)->EntryWindow() == window && previous.installed > latest) {
            found = context;
            latest = previous.installed;
        }
    return const_cast<saisierec*>(found);
}

namespace {

// A context loaded in the process's current or front window comes to the front: the
// top of the window stack takes it (its former context and flag kept), or with an
// empty stack the process's front context becomes it. A dialog's context stays out.
void JoinFront(saisierec& context)
{
    TbWindow* window = context.EntryWindow();
    if (context.joinedFront_ || context.GetDialog() || !window)
        return;
    TbPort* port = nullptr;
    TbPortGetCurrent(&port);
    if (port != &window->port && window != FrontWindowOfProcessStack())
        return;
    EntryProcessGlobals& process = CurrentEntryProcess();
    const std::vector<TbWindow*> stack = ProcessWindowStack(CurrentProcessNumber());
    ProcessWindowEntry* top = stack.empty() ? nullptr : GetProcessWindowEntry(stack.back(), false);
    if (top) {
        context.previousFrontContext_ = static_cast<saisierec*>(top->entryContext);
        context.stackFlag_ = top->stackFlag;
        top->entryContext = &context;
        context.stackWindow_ = stack.back();
        ++process.stackedEntryContexts;
    } else {
        context.previousFrontContext_ = process.frontEntryContext;
        process.frontEntryContext = &context;
        context.stackWindow_ = nullptr;
    }
    context.joinedFront_ = 1;
    context.savedMenus_.clear();
    for (int16_t i = 1; TbMenu* menu = TbMenuAtIndex(i); ++i)
        context.savedMenus_.push_back({ menu, uint8_t(TbMenuItemIsEnabled(menu, 0) ? 1 : 0) });
}

// Only a menu still in the bar is touched: one removed meanwhile may be gone.
void RestoreSavedMenus(saisierec& context)
{
    bool changed = false;
    for (const saisierec::SavedMenu& saved : context.savedMenus_) {
        bool inBar = false;
        for (int16_t i = 1; TbMenu* menu = TbMenuAtIndex(i); ++i)
            inBar = inBar || menu == saved.menu;
        if (!inBar || TbMenuItemIsEnabled(saved.menu, 0) == (saved.enabled != 0))
            continue;
        if (saved.enabled)
            TbMenuItemEnable(saved.menu, 0);
        else
            TbMenuItemDisable(saved.menu, 0);
        changed = true;
    }
    context.savedMenus_.clear();
    if (changed)
        TbMenuBarInvalidate();
}

void LeaveFront(saisierec& context)
{
    if (!context.joinedFront_)
        return;
    context.joinedFront_ = 0;
    RestoreSavedMenus(context);
    EntryProcessGlobals& process = CurrentEntryProcess();
    if (context.stackWindow_) {
        // The window may be gone already: its entry went with it.
        if (ProcessWindowEntry* e = GetProcessWindowEntry(context.stackWindow_, false);
            e && e->entryContext == &context) {
            e->entryContext = context.previousFrontContext_;
            e->stackFlag = context.stackFlag_;
        }
        if (process.stackedEntryContexts > 0)
            --process.stackedEntryContexts;
    } else if (process.frontEntryContext == &context) {
        process.frontEntryContext = context.previousFrontContext_;
    }
    context.stackWindow_ = nullptr;
    context.previousFrontContext_ = nullptr;
}

} // namespace

saisierec* FrontEntryContext()
{
    const std::vector<TbWindow*> stack = ProcessWindowStack(CurrentProcessNumber());
    if (!stack.empty()) {
        const ProcessWindowEntry* top = GetProcessWindowEntry(stack.back(), false);
        return top ? static_cast<saisierec*>(top->entryContext) : nullptr;
    }
    return CurrentEntryProcess().frontEntryContext;
}

void LoadEntryForm(saisierec& context, TbEventRecord&)
{
    InstallWindowHandlers(context);
    if (!context.Form())
        JoinFront(context);
    if (!context.Form() && !LoadContextForm(context)) {
        LeaveFront(context);
        EndContext(context);
        return;
    }
    if (!context.Form())
        return;
    TakeTableForEntry(context);
    AttachNavigationPalette(context);
    SizeFromForm(context);
    LayoutDialogButtons(context);
    context.PrepareObjectsForRecord();
    context.InitPluginAreas(0);
    ApplyButtonStates(context);
    if (!context.withoutRecord_)
        context.RunEventMethods(kFormEventLoad, false);
    ApplyWindowSizeLimits(context);
    HandleWindowResize(context, true, true);
    if (context.pendingPage_ <= 0)
        SetInitialFocus(context, nullptr);
    ApplyButtonStates(context);
    UpdateWindowModalState(context);
    TheEntryHandlers().RefreshDisplay(context);
    InvalidateWhole(context);
}

void CloseEntryForm(saisierec& context, TbEventRecord&)
{
    if (context.Form() && !context.withoutRecord_)
        context.RunEventMethods(kFormEventClose, false);
    // The objects go with the form: none is under the mouse any more.
    context.objectUnderMouse_ = nullptr;
    context.lastMousePoint_ = TbPoint { -32768, -32768 };
    TbWindow* window = context.EntryWindow();
    auto known = PreviousHandlers().find(&context);
    const int16_t formId = known != PreviousHandlers().end() ? known->second.formId : int16_t(0);
    if (window && formId != 0 && !CurrentEntryProcess().webServed && !context.GetDialog()) {
        // Only a form that keeps positions has them rewritten.
        const TbRect place = window->bounds;
        CallWithStructureResFile([&] {
            Handle positions = PseudoGet1Resource("POSW"_os, formId);
            if (positions && StoreWindowPosition(positions, CurrentUser(), place))
                PseudoChangedResource(positions);
        });
    }
    context.objectAtEvent_ = nullptr;
    if (!InDialogMode() && context.Form())
        GiveTableBack(context);
    if (context.alive_) {
        context.ReleaseEditCopy();
        ValidateCurrentObject(context, 0);
        delete context.navigationPalette_;
        context.navigationPalette_ = nullptr;
    }
    context.DeinitPluginAreas(2);
    LeaveFront(context);
    context.timerPeriod_ = 0;
    context.refreshMenusBeforeEvent_ = 0;
    context.refreshButtonsAfterEvent_ = 0;
    RemoveWindowHandlers(context);
}

void RecordDoneInForm(saisierec& context, TbEventRecord&)
{
    ValidateCurrentObject(context, 0);
    if (context.Form())
        context.RunEventMethods(kFormEventClose, false);
    GiveTableBack(context);
    context.ReleaseEditCopy();
    context.refreshMenusBeforeEvent_ = 0;
    context.refreshButtonsAfterEvent_ = 0;
}

void NextRecordInForm(saisierec& context, TbEventRecord&)
{
    context.drop_ = EntryDropRecord {};
    context.objectAtEvent_ = nullptr;
    context.leaveRequested_ = 0;
    context.cancelled_ = 0;
    context.openingNested_ = 0;
    context.nestedWithoutList_ = 0;
    if (!context.Form())
        return;
    TakeTableForEntry(context);
    context.PrepareObjectsForRecord();
    ApplyButtonStates(context);
    context.RunEventMethods(kFormEventLoad, false);
    TheEntryHandlers().RefreshDisplay(context);
    if (context.pendingPage_ <= 0)
        SetInitialFocus(context, nullptr);
    ApplyButtonStates(context);
    context.refreshMenusBeforeEvent_ = 1;
    context.refreshButtonsAfterEvent_ = 0;
}

// Cancel, and the delete once confirmed: the entry is left as cancelled.
static void CancelFromPalette(saisierec& context)
{
    context.leaveRequested_ = 1;
    context.cancelled_ = 1;
    ValidateCurrentObject(context, 0);
    RunLeaveEvent(context);
}

void PerformPaletteAction(saisierec& context, int16_t action)
{
    switch (action) {
    case kEntryCancelled:
        context.result_ = kEntryCancelled;
        CancelFromPalette(context);
        break;
    case kEntryAccepted:
    case kEntryNext:
    case kEntryPrevious:
    case kEntryFirst:
    case kEntryLast:
        context.cancelled_ = 0;
        if (!ValidateCurrentObject(context, 1))
            break;
        context.leaveRequested_ = 1;
        if (action == kEntryAccepted)
            context.result_ = kEntryAccepted;
        RunLeaveEvent(context);
        if (context.leaveRequested_ && !context.withoutRecord_ && TheEntryHandlers().MandatoryFieldEmpty(context))
            context.leaveRequested_ = 0;
        if (context.leaveRequested_)
            context.result_ = uint8_t(action);
        break;
    case kEntryDeleted: {
        uint8_t message[256] = {};
        GetIndexedString(message, 27, 11);
        if (!ConfirmDialog(nullptr, message))
            break;
        context.result_ = kEntryDeleted;
        CancelFromPalette(context);
        break;
    }
    case 8:
    case 9:
        context.result_ = uint8_t(action);
        PageAction(action, context);
        break;
    default:
        break;
    }
    context.MarkActionStatesStale();
}

void CloseEntryAsItsBoxDoes(saisierec& context)
{
    VFormObject* current = context.CurrentEntryObject();
    const bool closeEvent = !context.GetDialog() && context.Form() && IsFormEventEnabled(context.Form(), 22);
    if (closeEvent) {
        context.ExecuteEvent(22, 0, nullptr, nullptr, true);
    } else if (!current || current->DoValidate(0)) {
        context.leaveRequested_ = 1;
        context.cancelled_ = 1;
        context.result_ = kEntryCancelled;
        ValidateCurrentObject(context, 0);
    }
}

void MouseDownInEntry(saisierec& context, TbEventRecord& event)
{
    // A tool bar button's choice (its command in the time field, no point): a menu
    // command of the entry, never a click on the desk.
    if (event.message == kToolBarChoiceMessage) {
        const int32_t command = MenuChoiceOfEvent(event);
        if (command != 0 && !TheEntryServices().ExternalWindowTakesCommand(command))
            TheEntryHandlers().MenuCommand(context, command);
        return;
    }
    TbWindow* hit = nullptr;
    int16_t part = TbWindowFindAtPoint(event.where, &hit);
    TbWindow* window = context.EntryWindow();
    TbWindow* modal = FrontModalWindow();
    // Another window in front makes a press outside the entry's window one on the desk,
    // but never a press on the menu bar: choosing a menu item there (the window-list
    // menu's row of the entry's own window) must not cancel the entry.
    if (modal && modal != window && hit != window && part != kTbInMenuBar)
        part = kTbInDesk;
    switch (part) {
    case kTbInDesk:
        PerformStandardAction(kEntryCancelled, nullptr, context);
        break;
    case kTbInMenuBar:
        // The menus are tracked; the chosen command is the entry's unless an external
        // window takes it.
        if (const int32_t command = MenuChoiceOfEvent(event))
            if (!TheEntryServices().ExternalWindowTakesCommand(command))
                TheEntryHandlers().MenuCommand(context, command);
        break;
    case kTbInContent:
        if (hit == window)
            ClickInContent(context, event);
        break;
    case kTbInGrow:
    case kTbInZoomIn:
    case kTbInZoomOut:
        if (hit && hit != window) {
            // Another entry window's box belongs to its own entry.
            if (saisierec* other = EntryContextOfWindow(hit); other && other != &context)
                DispatchEntryEvent(*other, event);
            break;
        }
        if (!hit)
            break;
        if (part == kTbInGrow) {
            // The window layer follows the press within the limits the table keeps.
            ApplyWindowSizeLimits(context);
            HandleWindowResize(context, true, false);
        } else if (TbWindowTrackZoomBox(window, event.where, part)) {
            ZoomEntryWindow(context, part == kTbInZoomOut);
            ClampWindowSize(context);
            HandleWindowResize(context, true, false);
        }
        break;
    case kTbInGoAway:
        // The layer's close box is pressed and released on the box itself.
        if (hit == window)
            CloseEntryAsItsBoxDoes(context);
        break;
    default:
        break;
    }
    context.MarkActionStatesStale();
}

void ActivateEventInEntry(saisierec& context, TbEventRecord& event)
{
    TbWindow* window = WindowOfMessage(event.message);
    if (window && window != context.EntryWindow()) {
        if (saisierec* other = EntryContextOfWindow(window))
            if (other != &context)
                DispatchEntryEvent(*other, event);
        return;
    }
    ActivateEntry(context, (event.modifiers & 1) != 0, event.what == kEventActivate);
}

void ActivateEntry(saisierec& context, bool active, bool fromToolbox)
{
    TbWindow* window = context.EntryWindow();
    if (fromToolbox && !active && window)
        ValidateWindowRect(window, window->port.portRect);
    for (VFormObject* object : context.Objects())
        if (object && !(uint16_t(formrec::Word(object->Record(), formrec::kFlagsOffset)) & formrec::kHiddenFlag))
            object->DoActivate(active, false);
    // A form with a menu bar of its own shows its menus while it is in front.
    if (fromToolbox && context.menuBar_ != 0 && !context.GetDialog())
        TheEntryServices().InstallMenuBar(active ? int16_t(std::abs(context.menuBar_)) : int16_t(0));
    if (fromToolbox && context.Form()) {
        if (!context.GetDialog())
            TheEntryHandlers().ResetFieldChangeMarks(context);
        context.ExecuteEvent(active ? kFormEventActivate : kFormEventDeactivate, 0, nullptr, nullptr, true);
    }
}

namespace {

bool IsObjectOf(saisierec& context, VFormObject* object)
{
    if (!object)
        return false;
    for (VFormObject* o : context.Objects())
        if (o == object)
            return true;
    return false;
}

// The objects under the mouse are told it came, went and moved (form events 35 to 37);
// the mouse moving over no object runs form event 37 for the form. Only while the
// entry's window is in front (or floats) and the mouse is over it.
void TrackMouseInEntry(saisierec& context, TbWindow* window)
{
    TbPoint global {};
    TbMouseGetGlobal(&global);
    TbWindow* under = nullptr;
    const int16_t part = TbWindowFindAtPoint(global, &under);
    const bool front = window == TbWindowGetFront() || GetProcessWindowKind(window) == kWindowKindPalette;
    const bool inWindow = front && under == window && part == kTbInContent;
    TbPoint local = global;
    TbPortGlobalToLocal(&local);
    VFormObject* over = inWindow ? context.ObjectAtPoint(local, false) : nullptr;
    auto* dialog = static_cast<DialogHandle>(context.GetDialog());
    if (over != context.objectUnderMouse_) {
        VFormObject* left = context.objectUnderMouse_;
        context.objectUnderMouse_ = over;
        if (IsObjectOf(context, left)) {
            left->MouseLeave();
            if (dialog)
                MoveOverDialogArea(dialog, left, local, true); // an area's tip goes
        }
        if (over && IsObjectOf(context, over))
            over->MouseEnter();
        over = IsObjectOf(context, over) ? over : nullptr;
    }
    if (!inWindow) {
        context.lastMousePoint_ = TbPoint { -32768, -32768 };
        return;
    }
    const uint16_t modifiers = TbModifiersGet();
    const bool moved = local.h != context.lastMousePoint_.h || local.v != context.lastMousePoint_.v ||
                       modifiers != context.lastModifiers_;
    context.lastMousePoint_ = local;
    context.lastModifiers_ = modifiers;
    if (moved) {
        if (over && dialog)
            MoveOverDialogArea(dialog, over, local, false);
        if (over)
            over->MouseMoved(local);
        else
            context.ExecuteEvent(kFormEventMouseMoved, 0, nullptr, nullptr, true);
    } else if (over) {
        over->TrackPointer(local, 0);
    }
}

} // namespace

void IdleInEntry(saisierec& context, TbEventRecord&)
{
    if (!context.Form())
        return;
    TbWindow* window = context.EntryWindow();
    std::optional<PortSetter> port;
    if (window)
        port.emplace(&window->port);
    // Behind another entry (or another window of the stack) the context does only the
    // work every entry does: resizing and its objects' idle. With no entry in front at
    // all (no context joined the front) none is held back.
    saisierec* frontContext = FrontEntryContext();
    const bool front = context.GetDialog() || !frontContext || frontContext == &context;
    if (front && context.timerPeriod_ != 0) {
        // A period of -1 runs the timer event at every idle pass.
        const uint32_t now = TbTicksGet();
        if (context.timerPeriod_ == -1 || now - context.lastTimerTick_ > uint32_t(context.timerPeriod_)) {
            context.lastTimerTick_ = now;
            context.ExecuteEvent(kFormEventTimer, 0, nullptr, nullptr, true);
        }
    }
    HandleWindowResize(context, true, false);
    if (front && window && context.Form())
        TrackMouseInEntry(context, window);
    const std::vector<VFormObject*> objects = context.Objects();
    for (VFormObject* object : objects)
        if (object)
            object->DoIdle();
}

void EditCommandInEntry(saisierec& context, int16_t item)
{
    // The Edit menu's items: undo, cut, copy, paste, clear, select all, show clipboard.
    static const int16_t kEditActions[] = { 0, 17, 0, 0, 18, 19, 20, 21, 22, 0, 23 };
    if (item < 1 || item > 10 || !kEditActions[item])
        return;
    PerformStandardAction(kEditActions[item], nullptr, context);
    if (context.GetDialog() && (item == 4 || item == 6 || item == 7))
        context.ExecuteEvent(kFormEventEdited, 0, context.CurrentEntryObject(), nullptr, true);
}

namespace {

void RunMenuCommandInEntry(saisierec& context, int32_t command);

} // namespace

void MenuCommandInEntry(saisierec& context, int32_t command)
{
    // A form run by name asks its menu routine first: the command may be kept from the
    // form, and may end the round at an object.
    auto* dialog = static_cast<DialogRecord*>(context.GetDialog());
    if (!dialog || dialog->runName.empty() || uint32_t(command) < 0x10000)
        return RunMenuCommandInEntry(context, command);
    uint8_t name[32] = {};
    if (VFormObject* focused = context.CurrentEntryObject(); focused && focused->Kind() == formrec::kKindActive)
        formrec::Name(focused->Record(), formrec::kNameOffset, name);
    const FormMenuAnswer answer =
        AskFormMenuRoutine(dialog, command, std::string(reinterpret_cast<const char*>(name + 1), name[0]));
    if (answer.toForm)
        RunMenuCommandInEntry(context, command);
    else
        TheEntryServices().HighlightMenu(0);
    if (!answer.endAt.empty() && context.GetDialog() == dialog) {
        const size_t n = std::min<size_t>(answer.endAt.size(), 31);
        context.currentObjectName_[0] = uint8_t(n);
        std::memcpy(context.currentObjectName_ + 1, answer.endAt.data(), n);
    }
}

namespace {

void RunMenuCommandInEntry(saisierec& context, int32_t command)
{
    const uint32_t value = uint32_t(command);
    const int16_t menu = int16_t(value >> 16);
    if (menu == kListMenu)
        context.perEventCommand_ = command;
    if (value < 0x10000)
        return;
    EntryServices& services = TheEntryServices();
    if (menu == kEditMenuDialog || menu == kEditMenuNormal || menu == kEditMenuShown) {
        EditCommandInEntry(context, int16_t(value & 0xFFFF));
        services.HighlightMenu(0);
        return;
    }
    // A window-list row brings its window forward, whatever the form entered.
    if (menu == kWindowsMenuId && int16_t(value & 0xFFFF) >= kWindowsMenuFirstRow) {
        if (TheMenuBarServices().chooseWindowsMenuItem)
            TheMenuBarServices().chooseWindowsMenuItem(int16_t(value & 0xFFFF));
        services.HighlightMenu(0);
        return;
    }
    TbWindow* window = context.EntryWindow();
    auto bringToFront = [&] {
        if (window && window != FrontDocumentWindow())
            SelectProcessWindow(window);
    };
    EntryProcessGlobals& process = CurrentEntryProcess();
    if (value >= kPluginCommandFirst && value <= kPluginCommandLast) {
        VFormObject* current = context.CurrentEntryObject();
        if (current && IsPluginAreaObject(current->Record())) {
            bringToFront();
            TheEntryHandlers().ResetFieldChangeMarks(context);
            process.pendingActionCode = command;
            context.ExecuteEvent(kFormEventMenu, 0, current, nullptr, true);
        }
        services.HighlightMenu(0);
        return;
    }
    if (!context.Table()) {
        services.HighlightMenu(0);
        return;
    }
    EntryMenuItem item;
    const bool known = services.FindMenuItem(command, &item);
    const bool validate = !(known && (item.flags & kEntryMenuItemNoValidation));
    const int16_t action = known && item.action >= 1 && item.action <= 33 ? item.action : int16_t(0);
    const bool ownBar =
        context.menuBar_ < 0 || (known && context.menuBar_ != 0 && item.bar == std::abs(context.menuBar_));
    TheEntryHandlers().ResetFieldChangeMarks(context);
    process.pendingActionCode = command;
    auto done = [&] { services.HighlightMenu(0); };
    if (context.withoutRecord_)
        return done();
    if (validate) {
        VFormObject* current = context.CurrentEntryObject();
        if (current && !current->DoValidate(0))
            return done();
    }
    if (TheEntryHandlers().HasListPart(context))
        TheEntryHandlers().ListValidate(context, 1);
    TheEntryHandlers().ResetFieldChangeMarks(context);
    process.pendingActionCode = command;
    const bool systemAction = (action >= 17 && action <= 23) || action == 27 || action == 31 || action == 32;
    if (!systemAction && !ownBar) {
        bringToFront();
        context.ExecuteEvent(kFormEventMenu, 0, nullptr, nullptr, true);
        context.perEventCommand_ = command;
        return done();
    }
    if (known && item.method[0] != 0) {
        if (!InDialogMode())
            RunItemMethod(context, item, command, bringToFront);
        return done();
    }
    if (action != 0) {
        PerformStandardAction(action, nullptr, context);
        context.ExecuteEvent(kFormEventMenu, 0, nullptr, nullptr, true);
    }
    done();
}

} // namespace

void ApplicationEventInEntry(saisierec& context, TbEventRecord& event)
{
    if (event.message == "QUIT"_os) {
        // The argument comes in the modifiers, or packed into the point as the
        // process's application events carry it. With 1 the program ends at once,
        // without form events.
        const uint32_t argument = uint32_t(uint16_t(event.where.v)) << 16 | uint16_t(event.where.h);
        const bool now = event.modifiers == 1 || argument == 1;
        if (!now)
            ValidateCurrentObject(context, 0);
        context.leaveRequested_ = 1;
        context.cancelled_ = 1;
        context.result_ = kEntryCancelled;
        if (now)
            TheEntryServices().QuitApplicationNow();
    }
}

void LayoutDialogButtons(saisierec& context)
{
    if (!context.GetDialog() || !context.Form())
        return;
    TbWindow* window = context.EntryWindow();
    std::optional<PortSetter> port;
    if (window)
        port.emplace(&window->port);
    static const uint8_t kAccept[] = "\003bOK", kCancel[] = "\007bCancel";
    int16_t grown = 0;
    for (int k = 0; k < 2; ++k) {
        Handle title = k == 0 ? context.acceptTitle_ : context.cancelTitle_;
        if (!title || TbHandleGetSize(title) < 1)
            continue;
        Handle record = FindObjectByName(context.Form(), k == 0 ? kAccept : kCancel);
        VFormObject* button = record ? RuntimeObjectOf(record) : nullptr;
        if (!button)
            continue;
        uint8_t text[82] = {};
        const int32_t size = TbHandleGetSize(title);
        text[0] = uint8_t(std::min<int32_t>({ int32_t(uint8_t((*title)[0])), size - 1, 81 }));
        std::memcpy(text + 1, *title + 1, text[0]);
        if (auto* control = dynamic_cast<VFormObject_Control*>(button))
            control->SetTextP(text);
        else if (formrec::Size(record) >= formrec::kActiveControl.text + 1 + text[0])
            std::memcpy(*record + formrec::kActiveControl.text, text, size_t(text[0]) + 1);
        TbRect r = formrec::Rect(record);
        if (k == 1 && grown > 0) {
            r.left = int16_t(r.left - grown);
            r.right = int16_t(r.right - grown);
        }
        const int16_t wanted = int16_t(TbTextMeasurePascal(text) + 20);
        if (r.right - r.left < wanted) {
            if (k == 0)
                grown = int16_t(wanted - (r.right - r.left));
            r.right = int16_t(r.left + wanted);
        }
        button->SetBounds(r, false);
    }
}

void ResetFieldChangeMarks(saisierec&) {}

bool FindWindowPosition(Handle positions, int16_t user, TbRect* rect)
{
    if (!positions || !*positions)
        return false;
    const int8_t who = int8_t(user <= 0 ? 1 : user);
    const int32_t entries = TbHandleGetSize(positions) / kPositionEntrySize;
    for (int32_t i = 0; i < entries; ++i) {
        const uint8_t* e = reinterpret_cast<const uint8_t*>(*positions) + i * kPositionEntrySize;
        if (int8_t(e[0]) != who)
            continue;
        int16_t edges[4];
        for (int k = 0; k < 4; ++k)
            edges[k] = int16_t(uint16_t(e[2 + 2 * k] << 8 | e[3 + 2 * k]));
        *rect = TbRect { edges[0], edges[1], edges[2], edges[3] };
        return true;
    }
    return false;
}

bool KeptFormWindowPlace(int16_t formId, TbRect* rect)
{
    bool found = false;
    if (formId != 0 && gStorageServices.StructureResFile() > 0)
        CallWithStructureResFile([&] { found = FindWindowPosition(PseudoGet1Resource("POSW"_os, formId), CurrentUser(), rect); });
    return found;
}

bool KeepFormWindowPlace(int16_t formId, const TbRect& rect)
{
    bool kept = false;
    if (formId == 0 || gStorageServices.StructureResFile() <= 0)
        return false;
    CallWithStructureResFile([&] {
        Handle positions = PseudoGet1Resource("POSW"_os, formId);
        const bool made = positions == nullptr;
        if (made)
            positions = TbHandleNew(0);
        if (!positions || !StoreWindowPosition(positions, CurrentUser(), rect)) {
            if (made)
                TbHandleDispose(positions);
            return;
        }
        if (made) {
            if (PseudoAddResource(positions, "POSW"_os, formId) != noErr) {
                TbHandleDispose(positions);
                return;
            }
        } else {
            PseudoChangedResource(positions);
        }
        kept = true;
    });
    return kept;
}

bool StoreWindowPosition(Handle positions, int16_t user, const TbRect& rect)
{
    if (!positions)
        return false;
    const int8_t who = int8_t(user <= 0 ? 1 : user);
    const int32_t entries = TbHandleGetSize(positions) / kPositionEntrySize;
    int32_t at = -1;
    for (int32_t i = 0; i < entries && at < 0; ++i)
        if (int8_t((*positions)[i * kPositionEntrySize]) == who)
            at = i;
    if (at < 0) {
        at = entries;
        TbHandleSetSize(positions, (entries + 1) * kPositionEntrySize);
        if (TbHandleGetSize(positions) != (entries + 1) * kPositionEntrySize)
            return false;
    }
    uint8_t* e = reinterpret_cast<uint8_t*>(*positions) + at * kPositionEntrySize;
    e[0] = uint8_t(who);
    e[1] = 0;
    const int16_t edges[4] = { rect.top, rect.left, rect.bottom, rect.right };
    for (int k = 0; k < 4; ++k) {
        e[2 + 2 * k] = uint8_t(uint16_t(edges[k]) >> 8);
        e[3 + 2 * k] = uint8_t(edges[k]);
    }
    return true;
}
