// The user environment: its list context, its loop and its menu commands.
#include "forms/entry/UserEnvironment.h"
#include "forms/services/TableChooserServices.h"
#include "plugins/services/EntryModeServices.h"

#include "app/ApplicationStart.h"
#include "app/ApplicationWindowLoop.h"
#include "app/DesignWindowRegistry.h"
#include "app/DatabasePropertiesDialog.h"
#include "app/OpenDatabaseDialog.h"
#include "app/ProcessEvents.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/ProcessWindows.h"
#include "app/VSecurityManager.h"
#include "app/services/MenuBarServices.h"
#include "engine/EngineLowerServices.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/DataFile.h"
#include "engine/records/CacheManager.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/SelectionSort.h"
#include "engine/records/Transactions.h"
#include "forms/entry/DialogRun.h"
#include "forms/entry/EntryDispatcher.h"
#include "forms/entry/EntryForm.h"
#include "forms/entry/EntryKeys.h"
#include "forms/entry/EntryProcess.h"
#include "forms/entry/EntryResize.h"
#include "forms/entry/IndexSearchWindow.h"
#include "forms/entry/MethodListDialog.h"
#include "forms/windows/ExecuteMethodDialog.h"
#include "forms/windows/FormChoosers.h"
#include "forms/windows/ProgressWindows.h"
#include "forms/entry/RecordEntry.h"
#include "forms/lists/ProcessMenuBars.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/StaticObjects.h"
#include "forms/runtime/VFormWindow.h"
#include "forms/windows/WindowKinds.h"
#include "framework/text/IndexedStrings.h"
#include "language/code/FormulaEditor.h"
#include "engine/records/RecordImage.h"
#include "language/commands/GraphWindow.h"
#include "language/compiler/CompilerTask.h"
#include "language/runtime/FormulaQueries.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/QueryRoad.h"
#include "plugins/gateway/ExternalWindows.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/drawing/PortDrawing.h"
#include "support/resources/FormResources.h"
#include "support/resources/ResourceData.h"
#include "support/windows/WindowChores.h"
#include "toolbox/Events.h"
#include "toolbox/Menus.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"
#include "host/DialogProvider.h"
#include "storage/CPseudoResManager.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int16_t kRuntimeBar = 1;
constexpr int16_t kDesignBar = 2;
constexpr int16_t kTitleList = 121;
constexpr int16_t kTitleItem = 1;
constexpr int16_t kEntryTexts = 27;
constexpr int16_t kNoTableItem = 3;
constexpr int16_t kOfTotalItem = 8;
constexpr int16_t kNoFormItem = 1;
constexpr int16_t kNoRecordItem = 2;
// The window's size while it has no form to take it from.
constexpr int16_t kEmptyWindowWidth = 520;
constexpr int16_t kEmptyWindowHeight = 340;
// User mode (1702/2): the window's least size, and where it goes when it lies above or
// left of those bounds.
constexpr int16_t kLeastWindowWidth = 110;
constexpr int16_t kLeastWindowHeight = 70;
constexpr int16_t kHighestWindowTop = 6;
constexpr int16_t kLeftmostWindowLeft = 81;
constexpr int16_t kPlacedWindowLeft = 10;
constexpr int16_t kPlacedWindowTop = 80;
constexpr int16_t kApplicationTexts = 33;
constexpr int16_t kEditingTitleItem = 9;
constexpr int16_t kErrorTexts = 90;
// The language's error of a method the user may not run (code 63, error -9991).
constexpr int16_t kRuntimeErrorTexts = 29;
constexpr int16_t kNoRightToRunItem = 63;
constexpr int16_t kNoAccessItem = 31;
// How long the loop waits for an event (ticks) before an idle round.
constexpr uint32_t kIdleTicks = 5;

VUserModeFormContext* gContext = nullptr;
// Held on the heap and never destroyed at exit: a quit that ends the program while the
// environment runs (its loop never returns) must not have the context and its window
// destroyed after the screen has gone.
std::unique_ptr<VUserModeFormContext>& gHolder = *new std::unique_ptr<VUserModeFormContext>;
// The environment's window between contexts (none made yet, or none could be).
std::unique_ptr<VFormWindow>& gSpareWindow = *new std::unique_ptr<VFormWindow>;
bool gRunning = false;
bool gLeaveRequested = false;
bool gApplicationAfter = false; // Mode > Application chosen: its environment runs next
int16_t gTable = 1;
int16_t gPendingTable = 0;
// The table's record count shown in the title; -1 until counted.
int32_t gTotal = -1;
// Held while the context is replaced: the window is not drawn meanwhile.
int gSwitchLock = 0;
int gScopeDepth = 0;
int32_t gPendingCommand = 0;
// The structure's change count ('XCXC' 0) the window last drew; 0 when it has none.
int32_t gDrawnStructureCount = 0;

// The list's form and its method are marked in use: the structure's resource notices
// of 'FO7Q' and 'CC7Q' reach this process under the listener value below, and a change
// of the ones shown reopens the list at the next idle round.
constexpr int32_t kFormInUseListener = 0x55464D55; // 'UFMU'
constexpr ResType kFormResourceType = 0x464F3751;  // 'FO7Q'
constexpr ResType kCodeResourceType = 0x43433751;  // 'CC7Q'
int16_t gInUseForm = 0;
int16_t gInUseCode = 0;

int16_t CurrentProcessRecordNumber()
{
    taskuser* own = CurrentTaskUser();
    for (int16_t n = 1; own && n <= TaskUserCount(); ++n)
        if (TaskUserAt(n) == own)
            return n;
    return 0;
}

void StopListeningToForms()
{
    std::vector<PseudoResListener>& listeners = PseudoResListeners();
    listeners.erase(std::remove_if(listeners.begin(), listeners.end(),
                                   [](const PseudoResListener& l) { return l.value == kFormInUseListener; }),
                    listeners.end());
    if (taskuser* own = CurrentTaskUser()) {
        std::vector<ProcessResMessage>& messages = own->resMessages;
        messages.erase(std::remove_if(messages.begin(), messages.end(),
                                      [](const ProcessResMessage& m) { return m.listener == kFormInUseListener; }),
                       messages.end());
    }
    gInUseForm = gInUseCode = 0;
}

void MarkFormInUse(int16_t form, int16_t code)
{
    StopListeningToForms();
    const int16_t process = CurrentProcessRecordNumber();
    if (process <= 0 || form <= 0)
        return;
    gInUseForm = form;
    gInUseCode = code;
    PseudoResListeners().push_back({ kFormResourceType, kFormInUseListener, process });
    PseudoResListeners().push_back({ kCodeResourceType, kFormInUseListener, process });
}

// Whether a notice since the last ask named the form or the method in use (the notices
// are taken either way).
bool FormInUseChanged()
{
    taskuser* own = CurrentTaskUser();
    if (!own)
        return false;
    bool changed = false;
    std::vector<ProcessResMessage>& messages = own->resMessages;
    for (auto it = messages.begin(); it != messages.end();) {
        if (it->listener != kFormInUseListener) {
            ++it;
            continue;
        }
        if ((it->type == kFormResourceType && it->id == gInUseForm) ||
            (it->type == kCodeResourceType && gInUseCode != 0 && it->id == gInUseCode))
            changed = true;
        it = messages.erase(it);
    }
    return changed;
}

int32_t StructureChangeCount()
{
    int32_t counter = 0;
    if (ReadResourceData(kStructureCounterType, 0, &counter, 4, true) != noErr)
        counter = 0;
    return counter;
}

// The context's event depth raised by the outermost scope (the nested entry's or the
// list's), given back when it ends.
saisierec* gScopeContext = nullptr;

bool MayDesign()
{
    VSecurityManager* security = TheSecurityManager();
    return security == nullptr || security->IsDesigner();
}

// Backup and the log's integration are for the Designer and the Administrator.
bool MayMaintain()
{
    VSecurityManager* security = TheSecurityManager();
    return security == nullptr || security->IsDesignerOrAdministrator();
}

constexpr int32_t kUserLogIntegrationCommand = 1700 * 65536 + 11;
constexpr int32_t kUserCloseAllCommand = 1601 * 65536 + 5;
constexpr int16_t kWindowMenu = 1601;
constexpr int16_t kWindowMenuFirstRow = 7;
constexpr int16_t kSpecialMenu = 1801;
constexpr int16_t kSpecialMenuFirstRow = 5;
constexpr int32_t kPluginWindowKinds = 0;

// The right a command asks of the user, checked again when it runs: a pending command
// or an application event reaches here without the menu's greying.
bool UserMayRun(int32_t command)
{
    switch (command) {
    case kUserDesignModeCommand:
    case kUserHelpTipsCommand:
    case kRuntimeCompilerCommand:
    case kRuntimeRuntimeExplorerCommand: return MayDesign();
    case kRuntimeBackupCommand:
    case kUserLogIntegrationCommand: return MayMaintain();
    default: return true;
    }
}

bool RunUserModeCommand(int32_t command);

// Windows > Close All: the document windows close front to back as their close boxes
// would close them. The list's window stays (it is the environment itself); a record
// open in it is left first, and Cancel to the save question stops the command there.
// Windows of neither an entry nor a plug-in have no close of their own and stay.
void CloseAllDocumentWindows(VUserModeFormContext* list)
{
    TbWindow* own = UserModeMainWindow();
    std::vector<TbWindow*> windows; // front to back
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next)
        if (w != own && IsDocumentWindow(w))
            windows.push_back(w);
    if (list && list->nested_ && !list->LeaveEditedRecord(false, false, false))
        return;
    for (TbWindow* w : windows) {
        bool present = false;
        for (TbWindow* o = TbWindowGetFirst(); o && !present; o = o->next)
            present = o == w;
        if (!present)
            continue;
        if (FindExternalWindowIndex(w) > 0)
            CloseExternalWindow(w, true);
        else if (saisierec* entry = EntryContextOfWindow(w); entry && entry != list)
            CloseEntryAsItsBoxDoes(*entry);
    }
}
void DrawCenteredPicture(TbWindow* window, int16_t textItem, int16_t picture, int16_t table);

void SetLookColor(int16_t look, bool fore)
{
    RGBColor c;
    PackedToRGB(LookColor(look), &c);
    if (fore)
        TbForeColorSet(c);
    else
        TbBackColorSet(c);
}

TbWindow* EventWindow(const TbEventRecord& event) { return TbWindowFromId(event.message); }

// The commands that run as one event of the context, between the user menus' scope.
bool InUserMenuScope(int32_t command)
{
    const int16_t menu = int16_t(command >> 16), item = int16_t(command & 0xFFFF);
    switch (menu) {
    case 173:
    case 174: return item == 1;
    case 181: return item >= 1 && item <= 5;
    case 1700: return item == 14;
    case 1701: return item == 12;
    case 1703: return item == 3;
    case 1800: return item == 5 || item == 6 || item == 9 || item == 13;
    case 1801: return item >= 1 && item <= 3;
    default: return false;
    }
}

// What a command asks of the record being edited before it acts.
enum class LeaveCheck { None, Ask, Quiet };

LeaveCheck LeaveCheckOf(int32_t command)
{
    const int16_t menu = int16_t(command >> 16), item = int16_t(command & 0xFFFF);
    switch (menu) {
    case 171:
    case 172: return LeaveCheck::Ask;
    case 173:
    case 174: return item == 1 ? LeaveCheck::Ask : LeaveCheck::None;
    case 181: return LeaveCheck::Quiet;
    case 1700: return item == 16 ? LeaveCheck::Ask : LeaveCheck::None;
    case 1701: return item == 12 ? LeaveCheck::Quiet : LeaveCheck::None;
    case 1702: return item == 3 ? LeaveCheck::Ask : LeaveCheck::None;
    case 1703: return item == 1 ? LeaveCheck::Ask : item == 3 ? LeaveCheck::Quiet : LeaveCheck::None;
    case 1800: return item == 9 || item == 13 ? LeaveCheck::Quiet : LeaveCheck::None;
    case 1801: return item >= 1 && item <= 3 ? LeaveCheck::Ask : LeaveCheck::None;
    default: return LeaveCheck::None;
    }
}

// A press in the menu bar, a tool bar button's choice or a key typed with Control.
bool IsMenuEvent(const TbEventRecord& event)
{
    if (event.what == kEventMouseDown) {
        if (event.message == kToolBarChoiceMessage)
            return true;
        TbWindow* hit = nullptr;
        return TbWindowFindAtPoint(event.where, &hit) == kTbInMenuBar;
    }
    return (event.what == kEventKeyDown || event.what == kEventAutoKey) && (event.modifiers & kModifierCommand);
}

std::string Text(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

std::string IndexedText(int16_t list, int16_t item)
{
    Str255 text = {};
    GetIndexedString(text, list, item);
    return Text(text);
}

void ReplaceMark(std::string& text, const char* mark, const std::string& with)
{
    const size_t at = text.find(mark);
    if (at != std::string::npos)
        text.replace(at, std::strlen(mark), with);
}

std::string TableNameText(int16_t table)
{
    Str255 name = {};
    EngineTableName(table, name);
    return Text(name);
}

// A form of the list whose entry gives list lines (a header or a detail line) is made
// to show lists.
bool IsListForm(Handle list, int16_t index)
{
    const uint8_t* entry = FormListEntry(list, index);
    if (!entry)
        return false;
    int16_t lines[4] = {};
    std::memcpy(lines, entry + kFormEntryListBlockOffset, sizeof lines);
    return lines[1] > 0 || lines[2] > 0;
}

// The table's input and output forms, when nothing chose them yet: the first form of
// its list for entry, the first made for lists (else the first) for the list.
void ChooseTableForms(int16_t table)
{
    Handle list = TheFormResourceServices().TableFormList(table);
    const int16_t count = FormListCount(list);
    if (count <= 0)
        return;
    // The forms the list's head names come first, then the first-form rule.
    FormRef& input = TableInputForm(table);
    if (input.FormList() != list || input.GetIndex() <= 0) {
        const int16_t named = FormListInputNumber(list);
        input.Init(list);
        input.SetByIndex(named > 0 ? named : int16_t(1), FormListEntry(list, named > 0 ? named : int16_t(1)));
    }
    FormRef& output = TableOutputForm(table);
    if (output.FormList() != list || output.GetIndex() <= 0) {
        int16_t chosen = FormListOutputNumber(list);
        for (int16_t i = 1; chosen == 0 && i <= count; ++i)
            if (IsListForm(list, i))
                chosen = i;
        if (chosen == 0)
            chosen = 1;
        output.Init(list);
        output.SetByIndex(chosen, FormListEntry(list, chosen));
    }
}

void InvalidateList(VUserModeFormContext& list)
{
    if (TbWindow* window = list.EntryWindow()) {
        PortSetter port(&window->port);
        InvalidateWindowRect(window, window->port.portRect);
    }
}

void RefreshTitle(VUserModeFormContext&) { RefreshUserModeWindowTitle(true); }

// The record entry takes the list's place on screen until it ends; the lines, which
// load each record to draw it, wait meanwhile.
template <typename Fn>
bool WithListSuspended(VUserModeFormContext& list, Fn entry)
{
    list.suspended_ = 1;
    VFormWindow* frame = list.GetWindow();
    if (frame)
        frame->SetShown(false);
    const bool accepted = entry();
    if (frame) {
        frame->SetShown(true);
        if (TbWindow* window = list.EntryWindow())
            SelectProcessWindow(window);
    }
    list.suspended_ = 0;
    RefreshTitle(list);
    InvalidateList(list);
    return accepted;
}

// The table's selection changed: shown from its first line, nothing highlighted.
void ShowNewSelection(VUserModeFormContext& list)
{
    UnloadRecord(list.ListTableNumber());
    list.HighlightOnly(-1);
    list.ShowLine(0);
    list.TakeStamps();
    RefreshTitle(list);
    InvalidateList(list);
}

int32_t FirstHighlightedLine(const VUserModeFormContext& list)
{
    for (int32_t line = 0; line < list.LineCount(); ++line)
        if (list.IsHighlighted(line))
            return line;
    return -1;
}

// A menu of the bar, or a submenu of one of its items.
TbMenu* UserMenu(int16_t id)
{
    TbMenu* menu = TbMenuFindById(id);
    return menu ? menu : TbMenuFindSubmenu(id);
}

void SetItemEnabled(int16_t id, int16_t item, bool enabled)
{
    if (TbMenu* menu = UserMenu(id); menu && item <= TbMenuItemCount(menu)) {
        if (enabled)
            TbMenuItemEnable(menu, item);
        else
            TbMenuItemDisable(menu, item);
    }
}

bool TableHasInputForm(int16_t table)
{
    return TheFormResourceServices().TableFormList && FormListCount(TheFormResourceServices().TableFormList(table)) > 0;
}

// File > Print: the list's selection in the table's output form.
void PrintListedRecords(VUserModeFormContext& list)
{
    if (list.LineCount() <= 0)
        return;
    TheMenuBarServices().printListedSelection(list.ListTableNumber());
}

// The codes of the method runs an event may name, with how each runs: under the
// debugger, in a new process (the method editor's run choices in their order).
struct NamedMethodRun {
    uint32_t code;
    bool debug;
    bool newProcess;
};
constexpr NamedMethodRun kNamedMethodRuns[] = {
    { 0x45584E44 /* EXND */, false, false },
    { 0x4558454D /* EXEM */, true, false },
    { 0x4558454E /* EXEN */, false, true },
    { 0x4558444E /* EXDN */, true, true },
};

// 'EXEN', 'EXEM', 'EXND' and 'EXDN' with a ticket: the method it names runs when it is a
// project method with code whose access group holds the user, in this process or a
// new one as the code says. A ticket the program did not give names nothing: the
// event is dropped.
bool ServeNamedMethodEvent(const TbEventRecord& event)
{
    if (event.what != kEventApplication)
        return false;
    // A copy: the packed event record's message may lie unaligned.
    const uint32_t code = event.message;
    const NamedMethodRun* run = std::find_if(std::begin(kNamedMethodRuns), std::end(kNamedMethodRuns),
                                             [code](const NamedMethodRun& r) { return r.code == code; });
    if (run == std::end(kNamedMethodRuns))
        return false;
    const uint32_t ticket = (uint32_t(uint16_t(event.where.v)) << 16) | uint16_t(event.where.h);
    if (ticket == 0)
        return false;
    std::string name;
    if (!TakeNamedMethodEvent(ticket, name))
        return true;
    Str255 pascal = { uint8_t(std::min<size_t>(name.size(), 255)) };
    std::memcpy(pascal + 1, name.data(), pascal[0]);
    const std::vector<std::string> runnable = RunnableProjectMethods();
    if (FindMethodByName(pascal, false) <= 0) {
        AlertDialogText("The method \"" + name + "\" does not exist.");
        return true;
    }
    if (std::find(runnable.begin(), runnable.end(), name) == runnable.end()) {
        Str255 text = {};
        GetIndexedString(text, kRuntimeErrorTexts, kNoRightToRunItem);
        AlertDialog(text);
        return true;
    }
    if (VUserModeFormContext* list = gContext; list && gRunning) {
        UnloadRecord(list->ListTableNumber());
        list->suspended_ = 1;
        RunProjectMethodChosen(name, run->debug, run->newProcess);
        list->suspended_ = 0;
        ShowNewSelection(*list);
    } else {
        RunProjectMethodChosen(name, run->debug, run->newProcess);
    }
    return true;
}

} // namespace

void RefreshUserModeMenus()
{
    if (!gRunning)
        return;
    RefreshUserModeWindowTitle(false);
    for (const int32_t command : { 172 * 65536 + 1, 1701 * 65536 + 12, 1700 * 65536 + 13, kUserQuitCommand,
                                   1701 * 65536 + 10, kUserQueryCommand, 181 * 65536 + 4, kUserIndexSearchCommand })
        SetItemEnabled(int16_t(command >> 16), int16_t(command & 0xFFFF), true);
    SetItemEnabled(1700, 10, MayMaintain() && TheMenuBarServices().requestBackup != nullptr);
    SetItemEnabled(1700, 11, MayMaintain() && TheMenuBarServices().integrateLogFile != nullptr);
    SetItemEnabled(1703, 1, MayDesign());
    SetItemEnabled(1703, 4, MayDesign());
    SetItemEnabled(1800, 11, MayDesign() && TheMenuBarServices().openHelpTips != nullptr);
    SetItemEnabled(1703, 9, MayMaintain() && TheMenuBarServices().browseDataLog != nullptr);
    if (TbMenu* mode = UserMenu(1702)) {
        for (int16_t item = 1; item <= 3 && item <= TbMenuItemCount(mode); ++item)
            TbMenuItemCheck(mode, item, item == 2);
    }
    SetItemEnabled(1702, 1, MayDesign());
    // The application mode runs the structure's own menu bars: none, nothing to run.
    SetItemEnabled(1702, 3, StructureMenuBarCount() > 0);
    SetItemEnabled(1703, 3, StructureHasProjectMethods());
    // Without a context (no form to show) nothing acts on records.
    const int16_t table = gContext ? gContext->ListTableNumber() : gTable;
    const bool input = gContext && TableHasInputForm(table);
    const bool highlighted = gContext && FirstHighlightedLine(*gContext) >= 0;
    const bool editing = !gContext || gContext->suspended_ != 0;
    const TableSelection* selection = SelectionOf(table);
    const bool records = gContext && selection && selection->count > 0;
    SetItemEnabled(1800, 2, input && records);
    SetItemEnabled(1800, 3, input && highlighted);
    SetItemEnabled(181, 2, input);
    SetItemEnabled(181, 3, input);
    SetItemEnabled(1800, 1, input);
    SetItemEnabled(1800, 5, gContext != nullptr);
    SetItemEnabled(1800, 6, highlighted);
    for (const int32_t command : { 1801 * 65536 + 3, 1800 * 65536 + 13, 1800 * 65536 + 9 })
        SetItemEnabled(int16_t(command >> 16), int16_t(command & 0xFFFF), !editing && records);
    SetItemEnabled(1801, 1, !editing && records && TheMenuBarServices().runQuickReport != nullptr);
    SetItemEnabled(1801, 2, !editing && records && TheMenuBarServices().runLabels != nullptr);
    SetItemEnabled(1700, 14, !editing && records && TheMenuBarServices().printListedSelection != nullptr);
    SetItemEnabled(1701, 8, !editing && records);
}

VUserModeFormContext::VUserModeFormContext(int16_t table)
    : VFormContext(TableEntryOf(table) ? TableEntryOf(table)->fieldArray : nullptr, true),
      saisierec_list(TableEntryOf(table) ? TableEntryOf(table)->fieldArray : nullptr), table_(table)
{
    highlightMode_ = 2;
    lineDoubleClickAction_ = 12;
    // A double click below the last record adds one in the input form.
    emptyDoubleClickAction_ = 28;
    // Backspace and Delete delete the highlighted records, after the question.
    deleteAllowed_ = 1;
    entryTable_ = table;
    recordNumber_ = kEntryNewRecord;
    entryEnabled_ = 1;
    formNumber_ = 0;
    withoutRecord_ = 0;
    // The window opens at the form's size, then resizes within the list's limits.
    sizeWindowToForm_ = 1;
}

void VUserModeFormContext::RecordsDeleted() { RefreshTitle(*this); }

void VUserModeFormContext::RecordsAdded() { RefreshTitle(*this); }

bool VUserModeFormContext::ModifyRecordInList(int32_t line, bool modifiable)
{
    if (line < 0 || line >= LineCount() || nested_ || !CanOpenRecord(line, modifiable))
        return false;
    // The record is entered in the list's own window, the list waiting as its parent
    // until the entry ends (the environment's loop gives the entry its events).
    return EnterRecordFromList(*this, line, modifiable, false, 1);
}

bool VUserModeFormContext::NewRecordInList()
{
    if (!TableEntryOf(table_) || !CanAddRecord())
        return false;
    int32_t added = -1;
    WithListSuspended(*this, [&] {
        // Cancel or the close box ask about a typed record before it is dropped.
        CurrentEntryProcess().nextEntryLeaveQuestion = AskSaveRecord;
        added = AddRecordThroughInputForm(table_, false, nullptr);
        CurrentEntryProcess().nextEntryLeaveQuestion = nullptr;
        return added >= 0;
    });
    if (added >= 0) {
        const int32_t last = LineCount() - 1;
        HighlightOnly(last);
        ShowLine(last);
    }
    TakeStamps();
    RefreshTitle(*this);
    InvalidateList(*this);
    return added >= 0;
}

int16_t VUserModeFormContext::AskSaveRecord(TbWindow*)
{
    ::DialogVariables variables;
    const FormDialogAnswer answer = RunFormDialog("SaveRecord", variables);
    if (!answer.accepted || answer.button == "bCancel")
        return 3;
    if (answer.button == "bSave")
        return 1;
    if (answer.button == "bDontSave")
        return 5;
    return 0;
}

saisierec_list::NestedLeave VUserModeFormContext::DecideNestedLeave(saisierec& nested)
{
    // Accept saves and Delete deletes as they say; an arrow, Cancel or the close box
    // leaves a changed record only once the user said what becomes of the changes.
    const bool accepted = !nested.cancelled_ && nested.result_ == 2;
    if (accepted || nested.result_ == 7 || !NestedRecordChanged())
        return saisierec_list::DecideNestedLeave(nested);
    ++nested.eventDepth_;
    const int16_t answer = AskSaveRecord(EntryWindow());
    --nested.eventDepth_;
    if (answer == 1)
        return NestedLeave::Save;
    if (answer == 5)
        return NestedLeave::Drop;
    return NestedLeave::Stay;
}

bool VUserModeFormContext::LeaveEditedRecord(bool unloadAll, bool noQuestion, bool keepContext)
{
    saisierec* nested = nested_;
    if (!nested)
        return true;
    if (!ValidateCurrentObject(*nested, 1))
        return false;
    const int32_t line = nestedListEntry_ - 1;
    const bool modified = NestedRecordChanged();
    bool save = false;
    if (noQuestion) {
        save = !nested->cancelled_ && modified;
    } else if (modified) {
        ++nested->eventDepth_;
        const int16_t answer = AskSaveRecord(EntryWindow());
        --nested->eventDepth_;
        if (answer != 1 && answer != 5)
            return false;
        save = answer == 1;
    }
    nested->leaveRequested_ = 0;
    nested->cancelled_ = save ? 0 : 1;
    nested->result_ = save ? 2 : 1;
    if (CloseNestedEntry(*this) < 0)
        return false;
    if (keepContext && line >= 0)
        ModifyRecordInList(line);
    if (unloadAll)
        for (int16_t t = 1; TableEntryOf(t); ++t)
            UnloadRecord(t);
    return true;
}

VUserModeFormContext* CurrentUserModeContext() { return gContext; }

bool UserModeCanLeave(bool ask)
{
    VUserModeFormContext* list = gContext;
    if (!list)
        return true;
    if (list->nested_)
        return list->LeaveEditedRecord(false, !ask, false);
    return list->EndListEntry(true);
}

std::string UserModeWindowTitle()
{
    if (!gRunning)
        return {};
    const int16_t table = gContext ? gContext->ListTableNumber() : gTable;
    const std::string name = TableNameText(table);
    if (!gContext)
        return name;
    if (gContext->suspended_) {
        std::string text = IndexedText(kApplicationTexts, kEditingTitleItem);
        ReplaceMark(text, "^0", name);
        return text.empty() ? name : text;
    }
    const TableSelection* selection = SelectionOf(table);
    const int32_t shown = selection ? selection->count : 0;
    if (gTotal < 0 || gTotal < shown) {
        gTotal = CountTableRecords(table);
        if (CurrentEngineProcess().inTransaction)
            gTotal += TransactionRecordCount(table);
    }
    const int32_t total = std::max(gTotal, shown);
    std::string text = IndexedText(kTitleList, kTitleItem);
    if (text.empty())
        return name;
    ReplaceMark(text, "^0", name);
    ReplaceMark(text, "^1", std::to_string(shown));
    ReplaceMark(text, "^2", IndexedText(kEntryTexts, kOfTotalItem) + std::to_string(total));
    return text;
}

void RefreshUserModeWindowTitle(bool force)
{
    if (force)
        gTotal = -1;
    TbWindow* window = UserModeMainWindow();
    if (!window)
        return;
    const std::string text = UserModeWindowTitle();
    Str255 title = {};
    title[0] = uint8_t(std::min<size_t>(text.size(), 255));
    std::memcpy(title + 1, text.data(), title[0]);
    // The same title is not drawn again.
    if (std::memcmp(window->title, title, size_t(title[0]) + 1) != 0)
        TbWindowSetTitle(window, title);
}

TbWindow* UserModeMainWindow()
{
    if (!gRunning)
        return nullptr;
    if (gContext)
        return gContext->EntryWindow();
    return gSpareWindow ? gSpareWindow->GetToolboxWindow() : nullptr;
}

// The process's application bars while a command of the user menus runs: set aside at
// the outermost scope and given back after it, so that a bar a method shows meanwhile
// (MENU BAR) goes with the command and the runtime bar stays the environment's.
int16_t gScopeProcessBar = 0;
int16_t gScopeFormBar = 0;

UserMenuScope::UserMenuScope()
{
    if (gScopeDepth++ != 0)
        return;
    ProcessMenuState& bars = CurrentMenuState();
    gScopeProcessBar = bars.processBar;
    gScopeFormBar = bars.formBar;
    bars.processBar = 0;
    bars.formBar = 0;
    if (gContext) {
        gScopeContext = gContext->nested_ ? gContext->nested_ : gContext;
        ++gScopeContext->eventDepth_;
    }
}

UserMenuScope::~UserMenuScope()
{
    if (--gScopeDepth != 0)
        return;
    ProcessMenuState& bars = CurrentMenuState();
    if (bars.processBar != 0 || bars.formBar != 0) {
        RemoveProcessMenuBars();
        if (gRunning && !ApplicationQuitAsked())
            InstallMenuBar(kRuntimeBar);
    }
    bars.processBar = gScopeProcessBar;
    bars.formBar = gScopeFormBar;
    gScopeProcessBar = gScopeFormBar = 0;
    // The command may have replaced the context: the depth goes back to the one raised.
    if (gContext && gScopeContext && (gScopeContext == gContext || gScopeContext == gContext->nested_))
        --gScopeContext->eventDepth_;
    gScopeContext = nullptr;
    RefreshUserModeWindowTitle(true);
    if (gContext)
        InvalidateList(*gContext);
}

int UserMenuScopeDepth() { return gScopeDepth; }

void PostUserModeCommand(int32_t command) { gPendingCommand = command; }

void VUserModeFormContext::AdjustMarkers(ListLines& lines)
{
    saisierec_list::AdjustMarkers(lines);
    SetHorizontalFixed(*this, false);
    SetVerticalFixed(*this, false);
    SetWidthLimits(*this, 70, 32000);
    SetHeightLimits(*this, 70, 32000);
}

void VUserModeFormContext::Draw(const TbRect* updateRect)
{
    const TableSelection* selection = SelectionOf(table_);
    if (gRunning && gContext == this && !nested_ && !suspended_ && (!selection || selection->count == 0)) {
        DrawCenteredPicture(EntryWindow(), kNoRecordItem, kNoRecordPicture, table_);
        return;
    }
    saisierec_list::Draw(updateRect);
}

void DestroyUserModeContext(std::unique_ptr<VUserModeFormContext>& holder)
{
    if (!holder)
        return;
    TbEventRecord close {};
    close.what = kEntryClose;
    DispatchEntryEvent(*holder, close);
    if (VFormWindow* window = holder->ReleaseWindow())
        gSpareWindow.reset(window);
    if (gContext == holder.get())
        gContext = nullptr;
    holder.reset();
}

bool OpenUserModeForm(const FormRef* form, bool refreshAfter)
{
    if (!gRunning || (gContext && gContext->nested_))
        return false;
    if (!UserModeCanLeave(true))
        return false;
    ++gSwitchLock;
    DestroyUserModeContext(gHolder);
    ChooseTableForms(gTable);
    if (form && form->GetIndex() > 0)
        TableOutputForm(gTable) = *form;
    gHolder = std::make_unique<VUserModeFormContext>(gTable);
    gContext = gHolder.get();
    gHolder->SetWindow(gSpareWindow ? gSpareWindow.release() : NewEntryWindow());
    TbEventRecord load {};
    load.what = kEntryLoad;
    DispatchEntryEvent(*gHolder, load);
    // A form that cannot be loaded leaves the context without one: the menus go on
    // (Mode, Quit) and the window shows the picture of the missing form.
    const bool loaded = gHolder->Form() != nullptr;
    if (loaded)
        MarkFormInUse(gHolder->FormResourceNumber(), gHolder->FormMethodNumber());
    else
        StopListeningToForms();
    if (!loaded)
        if (VFormWindow* frame = gHolder->GetWindow()) {
            frame->SetSize(kEmptyWindowWidth, kEmptyWindowHeight, 0);
            frame->SetShown(true);
        }
    --gSwitchLock;
    if (!loaded)
        DrawCenteredPicture(UserModeMainWindow(), kNoFormItem, kNoFormPicture, gTable);
    if (refreshAfter && gContext) {
        gContext->TakeStamps();
        InvalidateList(*gContext);
    }
    RefreshUserModeWindowTitle(true);
    if (TbWindow* window = UserModeMainWindow())
        SelectProcessWindow(window);
    return gContext && gContext->Form();
}

bool SwitchUserModeTable(int16_t table)
{
    if (!gRunning || table <= 0 || !TableEntryOf(table) || !SelectionOf(table))
        return false;
    if (!UserModeCanLeave(true))
        return false;
    gTable = table;
    UnloadRecord(table);
    ChooseTableForms(table);
    const FormRef output = TableOutputForm(table);
    return OpenUserModeForm(&output, true);
}

void RequestUserModeTable(int16_t table) { gPendingTable = table; }

void UserModeIdle(int16_t pendingTable)
{
    if (!gRunning || gSwitchLock)
        return;
    // The structure's change counter: a window that drew an older structure draws
    // again. (The window's reference value names its description here, so the counter
    // it drew is kept beside it.)
    if (TbWindow* window = UserModeMainWindow()) {
        const int32_t counter = StructureChangeCount();
        if (counter != gDrawnStructureCount) {
            gDrawnStructureCount = counter;
            InvalidateWindowRect(window, window->port.portRect);
        }
    }
    if (gContext && (gContext->nested_ || gContext->suspended_))
        return;
    if (pendingTable > 0 && pendingTable != gTable && TableEntryOf(pendingTable)) {
        SwitchUserModeTable(pendingTable);
        return;
    }
    if (pendingTable < 0) {
        OpenUserModeForm(nullptr, true);
        return;
    }
    // A method chose another output form for the table: the list shows it.
    if (!gContext)
        return;
    ChooseTableForms(gTable);
    const FormRef& output = TableOutputForm(gTable);
    if (output.GetIndex() > 0 && gContext->formNumber_ > 0 && output.GetIndex() != gContext->formNumber_) {
        const FormRef chosen = output;
        OpenUserModeForm(&chosen, true);
        return;
    }
    // The form or its method was saved again meanwhile (a design change): the list
    // shows the stored one.
    if (FormInUseChanged()) {
        const FormRef shown = TableOutputForm(gTable);
        OpenUserModeForm(&shown, true);
    }
}

bool UserModeCanLeaveQuiet() { return UserModeCanLeave(false); }

namespace {

// The picture centred in the window's content with the text (the table's name put in)
// 30 pixels above the bottom.
void DrawCenteredPicture(TbWindow* window, int16_t textItem, int16_t picture, int16_t table)
{
    if (!window || gSwitchLock)
        return;
    PortSetter port(&window->port);
    const TbRect area = window->port.portRect;
    SetLookColor(kLookLight, false);
    TbRectErase(area);
    if (Handle pict = TbResourceGet("PICT"_os, picture); pict && *pict && TbHandleGetSize(pict) >= 10) {
        const TbRect own = PictureFrameOf(pict);
        const int16_t h = int16_t(own.bottom - own.top), w = int16_t(own.right - own.left);
        TbRect frame;
        frame.left = int16_t((area.left + area.right - w) / 2);
        frame.top = int16_t((area.top + area.bottom - h) / 2);
        frame.right = int16_t(frame.left + w);
        frame.bottom = int16_t(frame.top + h);
        SetLookColor(kLookBlack, true);
        SetLookColor(kLookWhite, false);
        TbPictureDraw(pict, frame);
        SetLookColor(kLookLight, false);
    }
    std::string text = IndexedText(kEntryTexts, textItem);
    ReplaceMark(text, "^0", TableNameText(table));
    Str255 pascal = { uint8_t(std::min<size_t>(text.size(), 255)) };
    std::memcpy(pascal + 1, text.data(), pascal[0]);
    TbTextSetFont(0);
    TbTextSetSize(12);
    TbTextSetStyle(0);
    SetLookColor(kLookBlack, true);
    const int16_t width = TbTextMeasurePascal(pascal);
    TbPenSetLocation(int16_t((area.left + area.right - width) / 2), int16_t(area.bottom - 30));
    TbTextDrawPascal(pascal);
}

// The update of the environment's window while no context shows a form: the picture
// of the missing form. False when the context draws it.
bool UserModeWindowUpdate(const TbEventRecord& event)
{
    TbWindow* window = UserModeMainWindow();
    if (event.what != kEventUpdate || !window || EventWindow(event) != window)
        return false;
    if (gContext && gContext->Form())
        return false;
    TbWindowUpdateBegin(window);
    DrawCenteredPicture(window, kNoFormItem, kNoFormPicture, gTable);
    TbWindowUpdateEnd(window);
    ValidateWindowRect(window, window->port.portRect);
    return true;
}

// The update of a plug-in area's own window (a graph window): its area draws it.
bool ExternalWindowUpdate(const TbEventRecord& event)
{
    TbWindow* window = event.what == kEventUpdate ? EventWindow(event) : nullptr;
    const int32_t index = window ? FindExternalWindowIndex(window) : 0;
    if (index == 0)
        return false;
    TbPort* saved = TbPortCurrent();
    TbWindowUpdateBegin(window);
    TbPortSetCurrent(&window->port);
    ExternalAreaEvent update;
    update.what = kExtEventUpdate;
    SendExternalWindowEvent(index, update);
    TbWindowUpdateEnd(window);
    ValidateWindowRect(window, window->port.portRect);
    TbPortSetCurrent(saved);
    return true;
}

} // namespace

bool UserModeCommand(int32_t command)
{
    gPendingCommand = 0;
    bool ran = RunUserModeCommand(command);
    // A command may leave another for right after (a dialog that chose one).
    for (int guard = 0; gPendingCommand != 0 && guard < 64; ++guard) {
        const int32_t next = gPendingCommand;
        gPendingCommand = 0;
        ran = RunUserModeCommand(next);
    }
    gPendingCommand = 0;
    return ran;
}

namespace {

bool RunUserModeCommand(int32_t command)
{
    VUserModeFormContext* list = gContext;
    const int16_t menu = int16_t(command >> 16), item = int16_t(command & 0xFFFF);
    if (!UserMayRun(command)) {
        Str255 text = {};
        GetIndexedString(text, kErrorTexts, kNoAccessItem);
        AlertDialog(text);
        return false;
    }
    // A record being edited is left first; a Cancel to the question cancels the command.
    if (const LeaveCheck check = LeaveCheckOf(command); check != LeaveCheck::None && !UserModeCanLeave(check == LeaveCheck::Ask))
        return true;
    std::optional<UserMenuScope> scope;
    if (InUserMenuScope(command))
        scope.emplace();
    if (list && list->nested_) {
        if (command == kUserModifyRecordCommand) {
            list->LeaveEditedRecord(false, false, true);
            return true;
        }
        if (command == kUserPrintCommand && !list->LeaveEditedRecord(true, false, false))
            return true;
    }
    switch (command) {
    case kUserQuitCommand: PostQuitRequest(); return true;
    case kUserPreferencesCommand: OpenDatabaseProperties(); return true;
    case kUserDesignModeCommand:
        if (MayDesign())
            gLeaveRequested = true;
        return true;
    case kUserApplicationModeCommand:
        // The environment ends first; the application's bars take over after it.
        if (StructureMenuBarCount() > 0 && TheMenuBarServices().runApplicationEnvironment) {
            gApplicationAfter = true;
            gLeaveRequested = true;
        }
        return true;
    case kRuntimeBackupCommand:
        if (!TheMenuBarServices().requestBackup)
            break;
        TheMenuBarServices().requestBackup();
        return true;
    case kRuntimeIntegrateLogCommand:
        if (!TheMenuBarServices().integrateLogFile)
            break;
        TheMenuBarServices().integrateLogFile();
        return true;
    case kRuntimeBrowseLogCommand:
        if (!TheMenuBarServices().browseDataLog)
            break;
        TheMenuBarServices().browseDataLog();
        return true;
    case kUserFlushCommand: RequestCacheFlush(false); return true;
    case kUserShowProgressCommand: ShowEveryProgress(); return true;
    case kUserHelpTipsCommand:
        if (!TheMenuBarServices().openHelpTips)
            break;
        TheMenuBarServices().openHelpTips();
        // The Tool Box shows the design bar while in front; the environment's comes back.
        InstallMenuBar(kRuntimeBar);
        return true;
    case kRuntimeCompilerCommand: RunCompilerMenuCommand(command); return true;
    case kRuntimeRuntimeExplorerCommand:
        if (!TheProcessEventServices().openRuntimeExplorer)
            break;
        TheProcessEventServices().openRuntimeExplorer((TbModifiersGet() & kModifierShift) != 0);
        return true;
    case kRuntimeNewDatabaseCommand:
    case kRuntimeOpenDatabaseCommand: ChooseAnotherDatabase(command); return true;
    case kRuntimeNewDataFileCommand:
    case kRuntimeOpenDataFileCommand: AskDataFileToReopen(command == kRuntimeNewDataFileCommand); return true;
    case kUserCompactCommand:
        // The blocks freed since the last flush go back to the file once a complete
        // flush has written the tables; the flush is asked at once.
        RequestCacheFlush(false);
        return true;
    case kUserPageSetupCommand:
        if (!TheMenuBarServices().runPageSetup)
            break;
        TheMenuBarServices().runPageSetup();
        return true;
    case kUserWebServerCommand:
    case kUserWebHomeCommand:
        if (!TheMenuBarServices().webServerCommand)
            break;
        TheMenuBarServices().webServerCommand(item);
        return true;
    case kUserUserModeCommand:
        // The window shown, at least 110 x 70, and out from under the menu bar and the
        // tool bar; the front window stays in front.
        if (TbWindow* window = UserModeMainWindow()) {
            TbWindow* front = FrontDocumentWindow();
            if (VFormWindow* frame = list ? list->GetWindow() : gSpareWindow.get())
                frame->SetShown(true);
            const TbRect& port = window->port.portRect;
            const int16_t width = int16_t(port.right - port.left), height = int16_t(port.bottom - port.top);
            if (width < kLeastWindowWidth || height < kLeastWindowHeight)
                TbWindowResize(window, std::max(width, kLeastWindowWidth), std::max(height, kLeastWindowHeight), true);
            if (window->bounds.top < kHighestWindowTop || window->bounds.left < kLeftmostWindowLeft)
                TbWindowMove(window, kPlacedWindowLeft, kPlacedWindowTop, false);
            if (list)
                InvalidateList(*list);
            else
                InvalidateWindowRect(window, window->port.portRect);
            SelectProcessWindow(front && front != window ? front : window);
        }
        return true;
    default: break;
    }
    // Special > the rows below the separator: the plug-in window kinds (none in this
    // program: no plug-in declares one), then the open plug-in windows, brought to the
    // front. A row past them does nothing.
    if (menu == kSpecialMenu && item >= kSpecialMenuFirstRow) {
        const std::vector<ExternalWindowEntry>& windows = ExternalWindowTable();
        const int32_t entry = int32_t(item) - (kSpecialMenuFirstRow - 1) - kPluginWindowKinds;
        if (entry >= 1 && entry <= int32_t(windows.size()) && windows[size_t(entry - 1)].window)
            BringWindowToFront(windows[size_t(entry - 1)].window);
        return true;
    }
    // Minimize folds the front document window to its title bar (the program's one
    // screen window stays as it is); Cascade, Arrange Icons and Minimize All arrange the
    // document windows inside the desktop below the menu and tool bars.
    if (menu == kWindowMenu && RunWindowsMenuArrangingItem(item, GetMainWindowContentRect()))
        return true;
    if (command == kUserCloseAllCommand) {
        CloseAllDocumentWindows(list);
        return true;
    }
    // The window menu's rows of the windows are the menu bar's.
    if (menu == kWindowMenu && item >= kWindowMenuFirstRow && TheMenuBarServices().chooseWindowsMenuItem) {
        TheMenuBarServices().chooseWindowsMenuItem(item);
        return true;
    }
    if ((menu == 173 || menu == 174) && TheMenuBarServices().runImportExport) {
        // The editor works on the list's table and selection; the list shows them after.
        TheMenuBarServices().runImportExport(menu, item);
        if (list)
            InvalidateList(*list);
        return true;
    }
    // The Edit menu acts on an entry focus: the list has none, and takes only Select
    // All, which highlights every line.
    if (menu == 1701 && (item == 1 || item == 2 || (item >= 4 && item <= 8))) {
        if (list && list->nested_)
            EditCommandInEntry(*list->nested_, item);
        else if (list && item == 8)
            EditCommandInEntry(*list, item);
        return true;
    }
    // Cut, Copy and Paste of the design bar's Edit menu are the tool bar's field's while
    // it has a window (and the keys); nothing otherwise.
    if (menu == 1500 && item >= 4 && item <= 6) {
        if (TheMenuBarServices().toolBarMenuCommand)
            TheMenuBarServices().toolBarMenuCommand(command);
        return true;
    }
    if (list) {
        const int16_t table = list->ListTableNumber();
        switch (command) {
        case kUserNewRecordCommand: list->NewRecordInList(); return true;
        case kUserModifyRecordCommand: {
            const int32_t line = list->currentLine_ >= 0 ? list->currentLine_ : FirstHighlightedLine(*list);
            list->ModifyRecordInList(line);
            return true;
        }
        case kUserModifyHighlightedCommand: list->ModifyRecordInList(FirstHighlightedLine(*list)); return true;
        case kUserShowAllCommand:
            SelectAllRecords(table);
            ShowNewSelection(*list);
            return true;
        case kUserQueryCommand:
        case kUserModifyQueryCommand: {
            // A new query starts from no line; Modify Query from the table's last one.
            CallerQueryLines& lines = TableQueryLines(table);
            if (command == kUserQueryCommand) {
                lines.set = QueryLineSet {};
                lines.count = 0;
            }
            if (RunQuery(table, false, lines, false, 0) == QueryRoadResult::NoDialog)
                break;
            ShowNewSelection(*list);
            return true;
        }
        case kUserQueryByFormCommand: {
            // The input form over an empty record, the list set aside meanwhile.
            CallerQueryLines& lines = TableQueryLines(table);
            QueryRoadResult result = QueryRoadResult::NoDialog;
            WithListSuspended(*list, [&] {
                result = RunQuery(table, true, lines, false, 0);
                return result == QueryRoadResult::Ran;
            });
            if (result == QueryRoadResult::NoDialog)
                break;
            ShowNewSelection(*list);
            return true;
        }
        case kUserQueryByFormulaCommand:
            // The found records become the selection (after a formula error, those
            // found so far); a cancelled editor leaves it as it was.
            if (RunFormulaEditorCommand(kQueryByFormulaKind, table) || !LastFormulaDialogCancelled())
                ShowNewSelection(*list);
            else
                InvalidateList(*list);
            return true;
        case kUserIndexSearchCommand:
            // The found records become the selection; Cancel (or no indexed field,
            // told by the window) leaves it.
            if (RunIndexSearchWindow(table))
                ShowNewSelection(*list);
            else
                InvalidateList(*list);
            return true;
        case kUserApplyFormulaCommand:
            // The changed records are saved; the lines show them anew.
            UnloadRecord(table);
            RunFormulaEditorCommand(kApplyFormulaKind, table);
            UnloadRecord(table);
            RefreshTitle(*list);
            InvalidateList(*list);
            return true;
        case kUserTablesAndFormsCommand:
            // The chosen table is asked for: the next idle round switches to it (or
            // shows the list's new output form), after the record may be left.
            ChooseTableAndForms(true);
            InvalidateList(*list);
            return true;
        case kUserTableChooserCommand:
            if (!TheTableChooserServices().ShowTableChooser)
                break;
            TheTableChooserServices().ShowTableChooser();
            return true;
        case kUserExecuteMethodCommand: {
            // The lines, which load each record to draw it, wait while the method runs
            // (it may load records or open a form); what it did shows after.
            UnloadRecord(table);
            list->suspended_ = 1;
            ShowExecuteMethodDialog();
            list->suspended_ = 0;
            ShowNewSelection(*list);
            return true;
        }
        case kUserQuickReportCommand:
            // The report walks the list's selection and gives it back as it was.
            if (!TheMenuBarServices().runQuickReport)
                break;
            TheMenuBarServices().runQuickReport(table);
            InvalidateList(*list);
            return true;
        case kUserLabelsCommand:
            // The labels walk the list's selection; the lines are drawn anew after.
            if (!TheMenuBarServices().runLabels)
                break;
            if (!list->EndListEntry(true))
                return true;
            UnloadRecord(table);
            TheMenuBarServices().runLabels(table);
            InvalidateList(*list);
            return true;
        case kUserChartCommand: {
            // Columns of the table's number fields over its first field that can
            // label them; the selection is the graph's.
            std::vector<int16_t> values;
            int16_t labels = 0;
            Handle fields = TableEntryOf(table) ? TableEntryOf(table)->fieldArray : nullptr;
            for (int16_t f = 1; fields && f <= FieldArrayCount(fields); ++f) {
                const uint8_t type = FieldArrayType(fields, f);
                if (type == kFieldRealValue || type == kFieldIntegerValue || type == kFieldLongValue)
                    values.push_back(f);
                else if (labels == 0 && type != kFieldPicture && type != kFieldBlob && type != kFieldSubtable)
                    labels = f;
            }
            if (values.empty() || !list->EndListEntry(true))
                break;
            if (labels == 0)
                labels = values.front();
            UnloadRecord(table);
            if (OpenTableGraphWindow(table, 1, labels, values, false) == 0)
                break;
            return true;
        }
        case kUserPrintCommand:
            if (!TheMenuBarServices().printListedSelection)
                break;
            // A line edited in place is saved first: the pages show what is stored.
            if (!list->EndListEntry(true))
                return true;
            PrintListedRecords(*list);
            InvalidateList(*list);
            return true;
        case kUserOrderByCommand:
            // Asked each time: the editor opens on the table's criteria, then the sort.
            if (SortSelection(table, false, true))
                ShowNewSelection(*list);
            return true;
        case kUserShowSubsetCommand: {
            std::vector<int32_t> records;
            for (int32_t line = 0; line < list->LineCount(); ++line)
                if (list->IsHighlighted(line))
                    records.push_back(SelectedRecordNumber(line, table));
            if (records.empty())
                return true;
            SetSelectionRecords(table, records);
            ShowNewSelection(*list);
            return true;
        }
        default: break;
        }
    }
    TellCommandNotAvailable(command);
    return false;
}

} // namespace

void RunUserEnvironment()
{
    if (gRunning)
        return;
    const int16_t table = 1;
    if (!TableEntryOf(table) || !SelectionOf(table)) {
        Str255 text = {};
        GetIndexedString(text, kEntryTexts, kNoTableItem);
        AlertDialog(text);
        return;
    }
    InstallMenuBar(kRuntimeBar);
    SelectAllRecords(table);
    UnloadRecord(table);
    ChooseTableForms(table);

    gRunning = true;
    gLeaveRequested = false;
    gTable = table;
    gPendingTable = 0;
    gTotal = -1;
    gDrawnStructureCount = StructureChangeCount();
    OpenUserModeForm(nullptr, false);
    while (!gLeaveRequested && !ApplicationQuitAsked()) {
        VUserModeFormContext* list = gContext;
        // A record entered from the list takes the events (its menus, keys and clicks)
        // until its entry ends, as an entry of its own would.
        const bool entering = list && list->nested_ != nullptr;
        if (!entering)
            RefreshUserModeMenus();
        TbEventRecord event {};
        if (NextProcessEvent(0xFFFF, &event, kIdleTicks) != 257 || event.what == kEventNull) {
            event = {};
            event.what = kEntryIdle;
            if (list) {
                DispatchEntryEvent(*list, event);
                // What a method changed meanwhile shows before the next click.
                if (!list->suspended_ && list->Synchronise())
                    RefreshTitle(*list);
            }
            if (TheMenuBarServices().toolBarIdle)
                TheMenuBarServices().toolBarIdle();
        } else if (entering) {
            // The menus stay the environment's while a record is open: a command chosen
            // or typed with Control runs here (Quit first leaves the record), never only
            // in the record's entry, which has no command of its own for them.
            if (HandleEventOutsideDialog(&event)) {
            } else if (const int32_t command = IsMenuEvent(event) ? MenuCommandOfEvent(event) : 0) {
                if (command > 0)
                    UserModeCommand(command);
            } else {
                DispatchEntryEvent(*list, event);
            }
        } else if (ServeToolBarEvent(event)) {
            // the tool bar's click or an application event
        } else if (TheMenuBarServices().ownWindowEvent && TheMenuBarServices().ownWindowEvent(event)) {
            // a window of the program's own (the runtime explorer)
        } else if (ServeNamedMethodEvent(event)) {
            // a method named by a process of the program
        } else if (const int32_t command = MenuCommandOfEvent(event)) {
            if (command > 0)
                UserModeCommand(command);
        } else if (ExternalWindowUpdate(event)) {
            // a graph window's area draws itself
        } else if (UserModeWindowUpdate(event)) {
            // the window's picture of what it lacks
        } else if (list && !ListWheel(*list, event) && !HandleEventOutsideDialog(&event)) {
            DispatchEntryEvent(*list, event);
        } else if (!list) {
            HandleEventOutsideDialog(&event);
        }
        // The command may have replaced the context.
        list = gContext;
        if (!list) {
            const int16_t pending = gPendingTable;
            gPendingTable = 0;
            UserModeIdle(pending);
            continue;
        }
        if (entering && !list->nested_) {
            // The entry ended: the list shows again, titled with its selection.
            RefreshTitle(*list);
            InvalidateList(*list);
        }
        // The accept and cancel keys end a displayed selection; the environment stays.
        list->leaveRequested_ = 0;
        list->cancelled_ = 0;
        if (list->pendingOpen_ >= 0) {
            const int32_t line = list->pendingOpen_;
            const bool display = list->pendingOpenAction_ == 30;
            list->pendingOpen_ = -1;
            list->pendingOpenAction_ = 0;
            list->ModifyRecordInList(line, !display);
        }
        if (list->pendingAdd_) {
            list->pendingAdd_ = 0;
            list->NewRecordInList();
        }
        const int16_t pending = gPendingTable;
        gPendingTable = 0;
        UserModeIdle(pending);
    }
    DestroyUserModeContext(gHolder);
    StopListeningToForms();
    if (gSpareWindow) {
        gSpareWindow->SetShown(false);
        gSpareWindow.reset();
    }
    gContext = nullptr;
    gRunning = false;
    gScopeDepth = 0;
    gPendingCommand = 0;
    if (!ApplicationQuitAsked())
        InstallMenuBar(MayDesign() ? kDesignBar : kRuntimeBar);
    if (gApplicationAfter && !ApplicationQuitAsked() && TheMenuBarServices().runApplicationEnvironment) {
        gApplicationAfter = false;
        TheMenuBarServices().runApplicationEnvironment();
    }
    gApplicationAfter = false;
}

// The design process (1 and below) shows the user environment or its design; any
// other process is no design process.
static int32_t EntryModeOfProcess()
{
    if (CurrentProcessNumber() > 1)
        return 2;
    return CurrentUserModeContext() != nullptr ? 1 : 0;
}

void StartUserEnvironment()
{
    TheMenuBarServices().runUserEnvironment = RunUserEnvironment;
    TheMenuBarServices().namedMethodEvent = ServeNamedMethodEvent;
    TheEntryModeServices().EntryMode = EntryModeOfProcess;
}

void StopUserEnvironment()
{
    if (TheMenuBarServices().runUserEnvironment == RunUserEnvironment)
        TheMenuBarServices().runUserEnvironment = nullptr;
    if (TheMenuBarServices().namedMethodEvent == ServeNamedMethodEvent)
        TheMenuBarServices().namedMethodEvent = nullptr;
    TheEntryModeServices().EntryMode = nullptr;
}
