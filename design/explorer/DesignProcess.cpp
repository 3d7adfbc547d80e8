#include "design/formeditor/DragIn.h"
#include "design/formeditor/FormEditorWindow.h"
#include "design/explorer/DesignProcess.h"
#include "design/explorer/HelpTips.h"
#include "design/explorer/PictureLibrary.h"

#include "app/ApplicationStart.h"
#include "app/ApplicationWindowLoop.h"
#include "app/DesignWindowRegistry.h"
#include "app/ProcessEvents.h"
#include "app/StandardMenuBars.h"
#include "app/Scheduler.h"
#include "app/VSecurityManager.h"
#include "app/services/DatabaseServices.h"
#include "app/services/ExplorerServices.h"
#include "app/services/MenuBarServices.h"
#include "design/explorer/DesignServices.h"
#include "design/toolkit/ObjectLibrary.h"
#include "design/toolkit/ObjectLibraryWindow.h"
#include "design/toolkit/ToolKitWindow.h"
#include "design/explorer/ExplorerWindow.h"
#include "design/explorer/FormItems.h"
#include "design/explorer/GlobalSearch.h"
#include "design/explorer/GroupMgr.h"
#include "design/explorer/ObjectsLists.h"
#include "design/explorer/ProjectMethods.h"
#include "design/explorer/StructureWindow.h"
#include "design/explorer/RelationProperties.h"
#include "design/formwizard/DefaultForms.h"
#include "design/formwizard/FormSample.h"
#include "plugins/services/EditorLibraryServices.h"
#include "design/methodeditor/MethodEditorWindow.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "engine/services/DataFileDialogServices.h"
#include "engine/services/DatabaseOpenServices.h"
#include "forms/entry/EntryProcess.h"
#include "forms/entry/UserEnvironment.h"
#include "forms/lists/MenuBarEditor.h"
#include "forms/lists/MenuCommands.h"
#include "forms/windows/ItemViews.h"
#include "forms/runtime/FormRecords.h"
#include "forms/services/EntryServices.h"
#include "forms/windows/WindowKinds.h"
#include "framework/text/IndexedStrings.h"
#include "framework/windows/KeyState.h"
#include "language/code/FieldReferences.h"
#include "language/runtime/DisplayTitles.h"
#include "language/services/CompilerServices.h"
#include "language/services/InterpreterServices.h"
#include "language/services/MethodCodeServices.h"
#include "net/web/WebServer.h"
#include "storage/ModuleMgr.h"
#include "storage/PseudoResources.h"
#include "support/process/DesignRequests.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/resources/FormResources.h"
#include "support/resources/ResourceData.h"
#include "support/services/DrawingHelperServices.h"
#include "support/services/RemainingHelperServices.h"
#include "toolbox/Events.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/Windows.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

constexpr int32_t Item(int16_t menu, int16_t item) { return int32_t(menu) * 65536 + item; }

constexpr int32_t kExplorerCommand = Item(1501, 1);
constexpr int32_t kStructureCommand = Item(1501, 2);
constexpr int32_t kToolboxCommand = Item(1501, 6);
constexpr int32_t kCloseCommand = Item(1400, 3);
constexpr int32_t kNewFormCommand = Item(141, 2);
constexpr int32_t kNewMethodCommand = Item(141, 3);
constexpr int32_t kOpenMethodCommand = Item(142, 3);
constexpr int32_t kNewLibraryCommand = Item(141, 5);
constexpr int32_t kOpenLibraryCommand = Item(142, 5);
constexpr int32_t kNewProjectMethodCommand = 3030;
constexpr int32_t kChooseMethodCommand = 4040;

constexpr ResType kMethodTable = "TP7Q"_os;
constexpr ResType kDatabaseMethods = "DBPR"_os;
constexpr int32_t kMethodRecordSize = 44;
constexpr int32_t kMethodCodeAt = 32;
constexpr int16_t kDatabaseMethodNames = 405;
constexpr int32_t kDatabaseMethodCount = 10;
constexpr int32_t kFormIdAt = 32;
constexpr int32_t kFormMethodAt = 40;
constexpr int16_t kStructureTitleList = 33;
constexpr int16_t kStructureTitleItem = 10;
constexpr int16_t kStructureWindowIcon = 209;
constexpr int16_t kStructureMenuTitleItem = 16;
// 'STR#' 3044/2: a form the user may not edit.
constexpr int16_t kFormRightsList = 3044, kFormRightsItem = 2;
constexpr ResType kExitDesignType = "XTIE"_os;
// The design bar's File and Design menus; the runtime's Tools menu with the web items.
constexpr int16_t kFileMenu = 1400, kCloseItem = 3, kSaveItem = 5, kPrintItem = 9;
constexpr int16_t kDesignMenu = 1501, kToolBoxItem = 6;
constexpr int16_t kRuntimeToolsMenu = 1703, kWebServerItem = 6, kWebHomeItem = 7;
constexpr int16_t kWebStoppedItem = 31;
// 'STR#' 76: 8 a window outside the design windows, 9 and 10 before Close's and
// Save's window title.
constexpr int16_t kMenuTextList = 76, kOtherWindowItem = 8, kCloseTextItem = 9, kSaveTextItem = 10;
// A ".cmd" file larger than this is no list of windows.
constexpr off_t kWindowsFileLimit = 64 * 1024;

// Explorer pages of the page menu's items 1 to 8 (item 10: the default page).
constexpr int16_t kExplorerPages[8] = { 8, 1, 2, 3, 5, 4, 7, 9 };

struct DesignState {
    bool running = false;
    // The exit-design setting, read at each start; the last switch's ending.
    bool exitDesign = false;
    bool endedOnSwitch = true;
    // The next start resumes the windows of a design process that did not end.
    bool resume = false;
    // What a Mode command asked of the coming switch (-1: the Shift key then decides).
    int8_t switchEnds = -1;
    TbWindow* structure = nullptr;
    Handle structureRecord = nullptr;
};

DesignState& State()
{
    static DesignState s;
    return s;
}

bool (*gPreviousDesignCommand)(int32_t) = nullptr;
bool (*gPreviousOwnWindowEvent)(const TbEventRecord&) = nullptr;
void (*gPreviousUserEnvironment)() = nullptr;
void (*gPreviousWindowLoop)() = nullptr;

std::string Str(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

std::string Indexed(int16_t list, int16_t item)
{
    Str255 text = { 0 };
    GetIndexedString(text, list, item);
    return Str(text);
}

std::string StructureName()
{
    const std::string path = gDatabaseServices.OpenStructurePath();
    return path.empty() ? std::string() : std::filesystem::path(path).stem().string();
}

bool Designer()
{
    VSecurityManager* security = TheSecurityManager();
    return security == nullptr || security->IsDesigner();
}

int16_t CurrentUser()
{
    VSecurityManager* security = TheSecurityManager();
    return security ? security->CurrentUserNumber() : int16_t(1);
}

// --- Finding code and forms ----------------------------------------------------------------

struct FoundCode {
    DesignCodeKind kind;
    std::string name;
    std::string title;
};

int16_t WordAt(const uint8_t* p)
{
    int16_t v = 0;
    std::memcpy(&v, p, 2);
    return v;
}

std::string PascalAt(const uint8_t* p, size_t limit) { return std::string(reinterpret_cast<const char*>(p + 1), std::min<size_t>(p[0], limit)); }

bool FindDatabaseMethod(int16_t number, FoundCode* found)
{
    Handle table = PseudoGetResource(kDatabaseMethods, 0, true);
    if (!table || !*table || TbHandleGetSize(table) < kDatabaseMethodCount * 2)
        return false;
    for (int32_t i = 0; i < kDatabaseMethodCount; ++i)
        if (WordAt(reinterpret_cast<const uint8_t*>(*table) + i * 2) == number) {
            // The names are the list's items from 2 on.
            const std::string name = Indexed(kDatabaseMethodNames, int16_t(i + 2));
            *found = { DesignCodeKind::DatabaseMethod, name, Indexed(kCodeTitleList, 9) + name };
            return true;
        }
    return false;
}

bool FindProjectMethod(int16_t number, FoundCode* found)
{
    Handle table = PseudoGetResource(kMethodTable, 0, true);
    const int32_t count = table && *table ? TbHandleGetSize(table) / kMethodRecordSize : 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* r = reinterpret_cast<const uint8_t*>(*table) + i * kMethodRecordSize;
        if (WordAt(r + kMethodCodeAt) == number) {
            const std::string name = PascalAt(r, 31);
            *found = { DesignCodeKind::ProjectMethod, name, Indexed(kCodeTitleList, 9) + Indexed(kCodeTitleList, 5) + name };
            return true;
        }
    }
    return false;
}

// The entries of a table's form list (host order in memory), bounded by the handle.
template <typename F> bool EachForm(int16_t table, F f)
{
    Handle list = TheFormResourceServices().TableFormList(table);
    if (!list || !*list || TbHandleGetSize(list) < kTableFormListHead)
        return false;
    const int32_t size = TbHandleGetSize(list);
    const int32_t stored = std::max<int16_t>(0, WordAt(reinterpret_cast<const uint8_t*>(*list)));
    const int32_t count = std::min(stored, (size - kTableFormListHead) / kTableFormListEntrySize);
    for (int32_t i = 0; i < count; ++i)
        if (f(reinterpret_cast<const uint8_t*>(*list) + kTableFormListHead + i * kTableFormListEntrySize))
            return true;
    return false;
}

bool FindTableCode(int16_t number, FoundCode* found)
{
    const int16_t tables = int16_t(std::min<size_t>(TableEntries().size(), 32767));
    for (int16_t t = 1; t <= tables; ++t) {
        Handle fields = TableEntryOf(t)->fieldArray;
        if (fields && *fields && TbHandleGetSize(fields) >= kFaTrigger + 2 &&
            WordAt(reinterpret_cast<const uint8_t*>(*fields) + kFaTrigger) == number) {
            uint8_t name[256] = {};
            gInterpreterServices.TableName(t, name);
            *found = { DesignCodeKind::Trigger, Str(name), Indexed(kCodeTitleList, 9) + Indexed(kCodeTitleList, 2) + Str(name) };
            return true;
        }
        const bool form = EachForm(t, [&](const uint8_t* entry) {
            if (WordAt(entry + kFormMethodAt) != number)
                return false;
            const std::string name = PascalAt(entry, 31);
            *found = { DesignCodeKind::FormMethod, name, Indexed(kCodeTitleList, 9) + Indexed(kCodeTitleList, 1) + name };
            return true;
        });
        if (form)
            return true;
    }
    return false;
}

// The methods of a form's objects: fields (1), active objects (9) and list boxes (22),
// through the form runtime's walk over a loaded form (its records are checked whole
// on loading, each large enough for its kind).
bool FindObjectCodeInForm(int16_t table, int16_t formId, int16_t number, FoundCode* found)
{
    MethodCodeServices& forms = gMethodCodeServices;
    Handle form = forms.LoadFormResource(table, formId);
    if (form == nullptr)
        return false;
    bool hit = false;
    const int32_t count = forms.FormObjectCount(form);
    for (int32_t i = 0; i < count && !hit; ++i) {
        const uint8_t* object = forms.FormObjectAt(form, i);
        if (object == nullptr)
            continue;
        int32_t at = 0;
        switch (object[formrec::kKindOffset]) {
        case formrec::kKindField: at = formrec::kFieldMethodOffset; break;
        case formrec::kKindActive: at = formrec::kActiveMethodOffset; break;
        case formrec::kKindListBox: at = formrec::kListBoxMethodOffset; break;
        default: continue;
        }
        if (WordAt(object + at) != number)
            continue;
        const std::string name = PascalAt(object + formrec::kNameOffset, 31);
        *found = { DesignCodeKind::ObjectMethod, name, Indexed(kCodeTitleList, 9) + name };
        hit = true;
    }
    forms.ReleaseForm(form);
    return hit;
}

bool FindObjectCode(int16_t number, FoundCode* found)
{
    const int16_t tables = int16_t(std::min<size_t>(TableEntries().size(), 32767));
    for (int16_t t = 1; t <= tables; ++t)
        if (EachForm(t, [&](const uint8_t* entry) { return FindObjectCodeInForm(t, WordAt(entry + kFormIdAt), number, found); }))
            return true;
    return false;
}

// The entry of a table's form by its number: its name and its method's number.
bool FormEntry(int16_t table, int16_t formId, std::string* name, int16_t* method)
{
    return EachForm(table, [&](const uint8_t* entry) {
        if (WordAt(entry + kFormIdAt) != formId)
            return false;
        *name = PascalAt(entry, 31);
        *method = WordAt(entry + kFormMethodAt);
        return true;
    });
}

bool MainTable(int16_t table) { return table >= 1 && size_t(table) <= TableEntries().size() && TableEntryOf(table)->fieldArray; }

int16_t TriggerNumber(int16_t table)
{
    Handle fields = TableEntryOf(table)->fieldArray;
    if (!fields || !*fields || TbHandleGetSize(fields) < kFaTrigger + 2)
        return 0;
    return WordAt(reinterpret_cast<const uint8_t*>(*fields) + kFaTrigger);
}

std::string TableNameOf(int16_t table)
{
    uint8_t name[256] = {};
    gInterpreterServices.TableName(table, name);
    return Str(name);
}

// --- The least bodies of the later editors' entries ------------------------------------------

void LeastOpenExplorer(int16_t page)
{
    ExplorerStubState& s = TheExplorerStub();
    s.open = true;
    s.page = page;
    ++s.requests;
}

bool OpenCodeInMethodEditor(int16_t number, const std::string& title)
{
    if (MethodEditor* open = FindMethodEditor(number)) {
        if (TbWindow* w = open->GetToolboxWindow())
            TbWindowSelect(w);
        return true;
    }
    Handle record = NewDesignWindowRecord(kMethodEditorRecordKind);
    if (record == nullptr)
        return false;
    uint8_t pascal[256] = { uint8_t(std::min<size_t>(title.size(), 255)) };
    std::memcpy(pascal + 1, title.data(), pascal[0]);
    // A failed open takes the record with the editor.
    return OpenMethodEditor(record, 0, pascal, number, nullptr) != 0;
}

bool LeastOpenCodeEditor(DesignCodeKind kind, int16_t number, const std::string& name, const std::string& title)
{
    // Project methods have the method editor already; the other code waits for the
    // code editor.
    if (kind == DesignCodeKind::ProjectMethod) {
        std::u16string wide(name.begin(), name.end());
        return OpenMethodNamed(wide, false);
    }
    // The method editor holds any code of the structure: triggers, form and object
    // methods open in it under their title.
    return OpenCodeInMethodEditor(number, title);
}

// Forms open in the form editor's window (its own title from the form's name).
bool OpenFormInFormEditor(int16_t table, int16_t form, const std::string&) { return OpenFormInEditor(table, form); }

// --- The structure window --------------------------------------------------------------------

void DisposeStructureWindow()
{
    DesignState& s = State();
    if (s.structureRecord)
        UnregisterDesignWindow(s.structureRecord);
    s.structureRecord = nullptr;
    if (s.structure && TbWindowIsListed(s.structure)) {
        CloseStructureView();
        TbWindowDispose(s.structure);
    }
    s.structure = nullptr;
}

// --- Chained entries ---------------------------------------------------------------------------

// Another chain member may have joined twice and found this entry as its previous one:
// a call that comes back here while one runs goes on down the chain only once.
struct Reentry {
    explicit Reentry(bool& flag) : flag_(flag), entered_(!flag) { flag_ = true; }
    ~Reentry()
    {
        if (entered_)
            flag_ = false;
    }
    Reentry(const Reentry&) = delete;
    Reentry& operator=(const Reentry&) = delete;
    bool Entered() const { return entered_; }

private:
    bool& flag_;
    bool entered_;
};

bool gInDesignCommand = false;
bool gInDesignEvent = false;
bool gInDesignIdle = false;
void (*gPreviousIdle)() = nullptr;

// The loop's idle time: what other processes asked of the design process is done
// (a method to edit, a window to open), then the rest of the idle chain runs.
void DesignIdle()
{
    Reentry once(gInDesignIdle);
    if (!once.Entered())
        return;
    if (State().running) {
        RunDesignRequests();
        UpdateDesignMenus();
        StructureIdle(StructureWindow());
        // An Explorer line dragged over a form editor: the editor follows it, and takes
        // the release even when the editor's window kept the mouse-up for itself.
        if (FormDragInActive()) {
            TbPoint global {};
            TbMouseGetGlobal(&global);
            if (TbButtonStillDown())
                FollowFormDragIn(global, TbModifiersGet());
            else if (EndFormDragIn(global, TbModifiersGet()) && ExplorerFieldDragActive()) {
                StructureDragEnded();
                BeginExplorerFieldDrag(0, 0);
            }
        }
        // An Explorer line let go over a method pane, whose window kept the release.
        if (ExplorerNameDragActive() && !TbButtonStillDown()) {
            TbPoint global {};
            TbMouseGetGlobal(&global);
            EndExplorerNameDragAt(global);
        }
        SearchWindowsIdle();
        UpdateWebServerMenu(TheWebServer().serverRunning != 0);
    }
    // The form editors' pending actions, whatever opened them.
    IdleFormEditorWindows();
    if (gPreviousIdle)
        gPreviousIdle();
}

bool RunDesignCommand(int32_t command)
{
    Reentry once(gInDesignCommand);
    if (!once.Entered())
        return false;
    if (DesignCommand(command))
        return true;
    return gPreviousDesignCommand && gPreviousDesignCommand(command);
}

bool ServeDesignEvent(const TbEventRecord& event)
{
    Reentry once(gInDesignEvent);
    if (!once.Entered())
        return false;
    if (DesignApplicationEvent(event) || ServeExplorerWindowEvent(event) || ServeSearchWindowEvent(event) ||
        ServeStructureWindowEvent(event) || VDial7Q::ServeModelessEvent(event))
        return true;
    return gPreviousOwnWindowEvent && gPreviousOwnWindowEvent(event);
}

void RunUserEnvironmentFromDesign()
{
    DesignState& s = State();
    const bool ends = s.switchEnds >= 0 ? s.switchEnds != 0 : (TbModifiersGet() & kModifierShift) != 0;
    s.switchEnds = -1;
    const bool wasRunning = s.running;
    LeaveDesignProcess();
    s.endedOnSwitch = ends;
    s.resume = wasRunning && !ends;
    if (gPreviousUserEnvironment)
        gPreviousUserEnvironment();
    if (!ApplicationQuitAsked() && Designer())
        EnterDesignProcess();
}

void RunWindowLoopWithDesign()
{
    if (Designer())
        EnterDesignProcess();
    if (gPreviousWindowLoop)
        gPreviousWindowLoop();
    LeaveDesignProcess();
}

void DispatchRequest(int16_t kind, const uint8_t* request, int16_t value)
{
    DesignServices& d = TheDesignServices();
    switch (kind) {
    case 2:
    case 3: d.RefreshStructureWindow(); break;
    case 4: ShowStructureWindow(); break;
    case 5:
        if (!OpenCodeByNumber(value))
            OpenFormByNumber(value);
        break;
    case 6: d.OpenExplorer(value); break;
    // A design change for the open toolbox page: the byte after the kind names the data
    // (0 users, 1 groups, 3 help tips, 5 styles, 6 filters).
    case 7:
        if (request)
            NotifyToolboxDesignChange(request[2]);
        break;
    default: break;
    }
}

} // namespace

ExplorerStubState& TheExplorerStub()
{
    static ExplorerStubState s;
    return s;
}

namespace {

DesignServices LeastDesignServices()
{
    DesignServices d;
    d.OpenExplorer = LeastOpenExplorer;
    d.ExplorerOpen = [] { return TheExplorerStub().open; };
    d.CloseExplorer = [] { TheExplorerStub().open = false; };
    d.OpenToolbox = [](int16_t) { AlertDialogText("The Tool Box is not available yet."); };
    d.OpenMenuBarEditor = [] { OpenMenuBarEditor(false); };
    d.OpenForm = OpenFormInFormEditor;
    d.OpenCodeEditor = LeastOpenCodeEditor;
    d.NewProjectMethod = [] { NewProjectMethod(); };
    d.RefreshStructureWindow = [] {
        if (TbWindow* w = StructureWindow())
            TbWindowInvalidateRect(w, TbRect { 0, 0, int16_t(w->bounds.bottom - w->bounds.top),
                                               int16_t(w->bounds.right - w->bounds.left) });
    };
    d.SetUpStructureMetrics = [] {};
    d.OpenStructureProperties = [](int16_t, int16_t, int16_t) {
        AlertDialogText("The property dialogs are not available yet.");
        return false;
    };
    d.ExplorerTableAction = [](int16_t action, int16_t table) {
        // 2: a new form of the table through the new-form dialog and the wizard.
        if (action == 2) {
            RunNewFormDialog(table, false);
            return;
        }
        AlertDialogText("The Explorer is not available yet.");
    };
    d.IsDesignObjectUsable = [](int16_t type, int16_t number) {
        GroupMgr* groups = TheGroupMgr();
        // Before a structure's model is made every object counts as usable.
        if (!groups)
            return true;
        const ResType resource = type == kItemTable ? "FI7Q"_os : type == kItemMethod ? "CC7Q"_os : "FO7Q"_os;
        return (type == kItemTable || type == kItemMethod || type == kItemForm) &&
               groups->IsDesignObjectUsable(resource, number);
    };
    d.FillMacroList = [](void*) {};
    d.FillGroupList = [](void*) {};
    d.OpenAllMethodsProperties = [] {
        AlertDialogText("The properties of all methods are not available yet.");
        return false;
    };
    d.RefreshListsForMethod = [](int16_t) {};
    return d;
}

} // namespace

DesignServices& TheDesignServices()
{
    static DesignServices services = LeastDesignServices();
    return services;
}

void ResetDesignServices()
{
    // What the least Explorer was asked stays readable after the run.
    TheExplorerStub().open = false;
    TheDesignServices() = LeastDesignServices();
}

bool DesignProcessRunning() { return State().running; }
int16_t DesignProcessNumber() { return State().running ? int16_t(1) : int16_t(0); }

void EnterDesignProcess()
{
    DesignState& s = State();
    if (s.running)
        return;
    s.running = true;
    s.exitDesign = ExitDesignSetting();
    const bool resume = s.resume;
    s.resume = false;
    TheDesignServices().SetUpStructureMetrics();
    // The form wizard starts anew on the structure, with the user's last samples.
    ResetFormWizardSamples();
    ReadSampleDefaults();
    RefreshWindowsMenu();
    // A design process that did not end gets its windows back whatever the keys; a new
    // one skips them with the Option key.
    if (resume || !IsOptionKeyDown())
        ReopenLastWindows(ReadDesignWindowsLayout(CurrentUser()));
    // A method the language asked the design process to edit comes last.
    RunDesignRequests();
}

void LeaveDesignProcess()
{
    DesignState& s = State();
    if (!s.running)
        return;
    // What is open now reopens next time (the user's 'WL7Q').
    if (LeastDatabaseIsOpen() || !gDatabaseServices.OpenStructurePath().empty())
        SaveDesignWindowsLayout();
    // The libraries' windows and the toolbox go while the windows are there.
    CloseAllObjectLibraries();
    CloseToolboxWindow();
    CloseAllDesignWindows();
    TheDesignServices().CloseExplorer();
    DisposeStructureWindow();
    if (!WriteSampleDefaults())
        std::fprintf(stderr, "7q: the form wizard's last samples could not be written to the settings\n");
    DisposeSampleManager();
    s.running = false;
}

int16_t ExplorerPageOfItem(int16_t item)
{
    if (item >= 1 && item <= 8)
        return kExplorerPages[item - 1];
    return item == 10 ? int16_t(0) : int16_t(-1);
}

bool DesignCommand(int32_t command)
{
    if (!State().running)
        return false;
    DesignServices& d = TheDesignServices();
    const int16_t menu = int16_t(command >> 16), item = int16_t(command & 0xFFFF);
    if (StructureCommand(command))
        return true;
    switch (command) {
    case kExplorerCommand: d.OpenExplorer(0); return true;
    case kStructureCommand: ShowStructureWindow(); return true;
    case kToolboxCommand: d.OpenToolbox(0); return true;
    case kToolsFindInDesignCommand: RunGlobalSearch(); return true;
    case kNewFormCommand: RunNewFormDialog(0, false); return true;
    case kNewLibraryCommand: NewLibraryCommand(); return true;
    case kOpenLibraryCommand: OpenLibraryCommand("", true); return true;
    case kNewMethodCommand:
    case kNewProjectMethodCommand: d.NewProjectMethod(); return true;
    case kOpenMethodCommand:
    case kChooseMethodCommand: ChooseMethodToEdit(); return true;
    case kDesignUserModeCommand:
        // With Shift the design process ends rather than waiting behind the user one.
        State().switchEnds = (TbModifiersGet() & kModifierShift) != 0 ? 1 : 0;
        BringUserProcessToFront();
        State().switchEnds = -1;
        return true;
    case kCloseCommand:
        // The structure window is hidden, never closed; other windows close themselves.
        if (TbWindow* w = StructureWindow(); w && TbWindowGetFront() == w) {
            TbWindowHide(w);
            return true;
        }
        return false;
    default: break;
    }
    if (menu == kExplorerPageMenu) {
        const int16_t page = ExplorerPageOfItem(item);
        if (page < 0)
            return false;
        d.OpenExplorer(page);
        return true;
    }
    if (menu == kToolboxPageMenu && item >= 1 && item <= 10) {
        d.OpenToolbox(item == 10 ? int16_t(0) : item);
        return true;
    }
    return false;
}

bool DesignApplicationEvent(const TbEventRecord& event)
{
    if (!State().running)
        return false;
    if (event.what == kEventOperatingSystem) {
        if ((event.message & 0xFF000000u) == kOsSuspendResumeMessage && (event.message & kOsResumeBit))
            OpenWindowsFromFile(WindowsFilePath());
        return false;
    }
    if (event.what != kEventApplication)
        return false;
    const int32_t value = int32_t((uint32_t(uint16_t(event.where.v)) << 16) | uint16_t(event.where.h));
    switch (event.message) {
    case "sALL"_os:
        gCompilerServices.SaveOpenEditors();
        SaveDesignWindowsLayout();
        return true;
    case "cALL"_os: CloseAllDesignWindows(); return true;
    case "QUIT"_os: RunMenuCommand(kDesignQuitCommand); return true;
    case "TOOL"_os: TheDesignServices().OpenToolbox(int16_t(value)); return true;
    case "SRCH"_os: OpenSearchResults(); return true;
    default: return false;
    }
}

TbWindow* StructureWindow()
{
    DesignState& s = State();
    if (s.structure && !TbWindowIsListed(s.structure))
        s.structure = nullptr;
    return s.structure;
}

TbWindow* ShowStructureWindow()
{
    DesignState& s = State();
    if (TbWindow* w = StructureWindow()) {
        TbWindowShow(w);
        TbWindowSelect(w);
        return w;
    }
    const std::string text = Indexed(kStructureTitleList, kStructureTitleItem) + StructureName();
    Str255 title = { uint8_t(std::min<size_t>(text.size(), 255)) };
    std::memcpy(title + 1, text.data(), title[0]);
    TbRect place { 60, 20, int16_t(60 + 220), int16_t(20 + 350) };
    StoredStructureWindowRect(&place);
    SetWindowIconId(kStructureWindowIcon);
    TbWindow* w = NewAppWindow(place, true, title, true, 0, int32_t(kStructureWindowKind), nullptr, 0, true, 0);
    if (!w)
        return nullptr;
    s.structure = w;
    s.structureRecord = NewDesignWindowRecord(kStructureWindowRecordType);
    AttachDesignWindow(w, s.structureRecord);
    // The windows' start may have reset the kind table since the process started.
    if (WindowKindTableRow(WindowKindRowOf(kStructureWindowKind)).handler != StructureWindowProc)
        SetWindowKindHandler(kStructureWindowKind, StructureWindowProc);
    LoadTableOrder();
    RefreshStructureView(w);
    RefreshWindowsMenu();
    TbWindowSelect(w);
    return w;
}

bool OpenCodeByNumber(int16_t number)
{
    if (number == 0 || number == -1)
        return false;
    FoundCode found {};
    if (!FindDatabaseMethod(number, &found) && !FindProjectMethod(number, &found) && !FindTableCode(number, &found) &&
        !FindObjectCode(number, &found))
        return false;
    return TheDesignServices().OpenCodeEditor(found.kind, number, found.name, found.title);
}

bool OpenFormByNumber(int16_t number)
{
    const int16_t tables = int16_t(std::min<size_t>(TableEntries().size(), 32767));
    for (int16_t t = 1; t <= tables; ++t) {
        std::string name;
        if (EachForm(t, [&](const uint8_t* entry) {
                if (WordAt(entry + kFormIdAt) != number)
                    return false;
                name = PascalAt(entry, 31);
                return true;
            }))
            return TheDesignServices().OpenForm(t, number, Indexed(kCodeTitleList, 3) + name);
    }
    return false;
}

bool OpenTableCode(int16_t table, int16_t action, int16_t form)
{
    if (!MainTable(table))
        return false;
    DesignServices& d = TheDesignServices();
    std::string formName;
    int16_t formMethod = 0;
    const bool hasForm = form != 0 && FormEntry(table, form, &formName, &formMethod);
    switch (action) {
    case 1: {
        if (!hasForm)
            return false;
        // An open form editor on it comes to the front instead.
        for (TbWindow* w = TbWindowGetFirst(); w; w = w->next)
            if (Handle record = FindDesignWindowRecord(w);
                record && DesignWindowType(record) == kFormEditorRecordKind && DesignWindowObject(record) == form) {
                TbWindowShow(w);
                TbWindowSelect(w);
                return true;
            }
        ModuleMgr* modules = TheModuleMgr();
        if (modules && !modules->IsObjectEditable("FO7Q"_os, form)) {
            AlertDialogText(Indexed(kFormRightsList, kFormRightsItem));
            return false;
        }
        return d.OpenForm(table, form, Indexed(kCodeTitleList, 3) + "[" + TableNameOf(table) + "]" + formName);
    }
    case 2:
        AlertDialogText("The form wizard is not available yet.");
        return false;
    case 3:
        if (form == 0)
            return OpenTableTrigger(table);
        if (!hasForm || formMethod == 0)
            return false;
        return d.OpenCodeEditor(DesignCodeKind::FormMethod, formMethod, formName, Indexed(kCodeTitleList, 1) + formName);
    case 4: {
        if (!hasForm)
            return false;
        // An editor open on the form holds its own copy: its dialog is the one to run.
        for (TbWindow* w = TbWindowGetFirst(); w; w = w->next)
            if (Handle record = FindDesignWindowRecord(w);
                record && DesignWindowType(record) == kFormEditorRecordKind && DesignWindowObject(record) == form)
                if (CFormEditorDlog* open = FindFormEditorWindow(record); open && open->Editor()) {
                    TbWindowShow(w);
                    TbWindowSelect(w);
                    open->Editor()->FormPropertiesDialog();
                    return true;
                }
        LayoutEditor editor(form, uint16_t(form), -1);
        editor.SetTable(table);
        editor.LoadForm();
        // What a form editor's window would hold: a damaged form is not changed.
        editor.loaded = !editor.loadDamaged && !editor.fPages.pages.empty();
        editor.editable = editor.loaded && editor.modifiable;
        if (!editor.loaded) {
            AlertDialogText("The form \"" + formName + "\" could not be read.");
            return false;
        }
        editor.FormPropertiesDialog();
        // The save clears the modified mark.
        const bool changed = editor.modified;
        if (changed && !editor.SaveForm())
            return false;
        // A new name goes to the form's item and the windows' titles as a rename does.
        if (uint8_t name[32] = { 0 }; changed && PascalAt(editor.entry, 31) != formName) {
            std::memcpy(name, editor.entry, sizeof name);
            RenameForm(table, form, name);
        }
        if (changed)
            RefreshListsForForm(table, -1, true);
        return true;
    }
    default: return false;
    }
}

bool OpenTableTrigger(int16_t table)
{
    if (!MainTable(table))
        return false;
    const int16_t trigger = TriggerNumber(table);
    if (trigger == 0 || trigger == -1) {
        // A trigger is made by the table's properties, which are not built yet.
        AlertDialogText("This table has no trigger.");
        return false;
    }
    const std::string name = TableNameOf(table);
    return TheDesignServices().OpenCodeEditor(DesignCodeKind::Trigger, trigger, name, Indexed(kCodeTitleList, 2) + name);
}

void BringUserProcessToFront()
{
    if (TheMenuBarServices().runUserEnvironment)
        TheMenuBarServices().runUserEnvironment();
    else
        TellCommandNotAvailable(kDesignUserModeCommand);
}

bool ExitDesignSetting()
{
    if (SharedResourceFileRef() == -1)
        return false;
    return ReadResourceByte(kExitDesignType, 1, 0) != 0;
}

bool DesignProcessEndedOnSwitch() { return State().endedOnSwitch; }

namespace {

void SetEnabled(TbMenu* menu, int16_t item, bool on)
{
    // Only a change touches the menu: this runs at every idle.
    if (menu == nullptr || item > TbMenuItemCount(menu) || TbMenuItemIsEnabled(menu, item) == on)
        return;
    if (on)
        TbMenuItemEnable(menu, item);
    else
        TbMenuItemDisable(menu, item);
}

void SetItemText(TbMenu* menu, int16_t item, const std::string& text)
{
    if (menu == nullptr || item > TbMenuItemCount(menu) || text.empty())
        return;
    Str255 p = { uint8_t(std::min<size_t>(text.size(), 255)) };
    std::memcpy(p + 1, text.data(), p[0]);
    Str255 now = {};
    TbMenuItemGetText(menu, item, now);
    if (std::memcmp(now, p, size_t(p[0]) + 1) != 0)
        TbMenuItemSetText(menu, item, p);
}

std::string WindowTitle(TbWindow* w)
{
    Str255 title = {};
    TbWindowGetTitle(w, title);
    return Str(title);
}

} // namespace

void UpdateDesignMenus()
{
    TbWindow* front = TbWindowGetFront();
    while (front && !front->visible)
        front = front->next;
    const OSType kind = front ? WindowKindOf(front) : 0;
    TbMenu* file = StandardMenu(kFileMenu);
    // The File menu's enabling follows the front window's kind elsewhere; the compiler
    // and search windows have nothing to print whatever it says.
    if (kind == "CmpW"_os || kind == "SRCH"_os)
        SetEnabled(file, kPrintItem, false);
    // The Windows menu checks the front window's row.
    CheckWindowsMenuRow(front);
    // Close and Save name the front window.
    std::string title;
    if (front && front == StructureWindow())
        title = Indexed(kStructureTitleList, kStructureMenuTitleItem);
    else if (front && FindDesignWindowRecord(front) != nullptr)
        title = WindowTitle(front);
    else if (front)
        title = Indexed(kMenuTextList, kOtherWindowItem);
    if (front) {
        SetItemText(file, kCloseItem, Indexed(kMenuTextList, kCloseTextItem) + title);
        SetItemText(file, kSaveItem, Indexed(kMenuTextList, kSaveTextItem) + title);
    }
    // The Design menu by the user's rights: the Tool Box also for the Administrator.
    VSecurityManager* security = TheSecurityManager();
    const bool designer = security == nullptr || security->IsDesigner();
    const bool administrator = security == nullptr || security->IsDesignerOrAdministrator();
    TbMenu* design = StandardMenu(kDesignMenu);
    for (int16_t item : { 1, 2, 3, 4, 7, 8 })
        SetEnabled(design, item, designer);
    SetEnabled(design, kToolBoxItem, administrator);
    UpdateStructureMenus();
}

void UpdateWebServerMenu(bool running)
{
    TbMenu* tools = KeptMenu(kRuntimeToolsMenu);
    if (tools == nullptr)
        tools = StandardMenu(kRuntimeToolsMenu);
    SetItemText(tools, kWebServerItem, Indexed(kWebNetworkList, running ? kWebRunningMenuItem : kWebStoppedItem));
    SetEnabled(tools, kWebServerItem, true);
    SetEnabled(tools, kWebHomeItem, running);
}

void ReopenLastWindows(const std::vector<DesignWindowLayoutEntry>& entries)
{
    DesignServices& d = TheDesignServices();
    for (size_t i = entries.size(); i > 0; --i) {
        const DesignWindowLayoutEntry& e = entries[i - 1];
        YieldProcess();
        YieldProcess();
        switch (e.type) {
        case 0:
        case 1: OpenCodeByNumber(e.object); break;
        case 2: OpenFormByNumber(e.object); break;
        case 5: d.OpenToolbox(0); break;
        case 6: d.OpenMenuBarEditor(); break;
        case 9: d.OpenExplorer(0); break;
        default: break;
        }
    }
}

std::string WindowsFilePath()
{
    const std::string structure = gDatabaseServices.OpenStructurePath();
    return structure.empty() ? std::string() : structure + ".cmd";
}

bool OpenWindowsFromFile(const std::string& path)
{
    if (path.empty())
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_size > kWindowsFileLimit) {
        ::close(fd);
        return false;
    }
    std::vector<uint8_t> bytes(size_t(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n <= 0)
            break;
        got += size_t(n);
    }
    ::close(fd);
    ::unlink(path.c_str());
    // Records of a 16-bit kind (its low byte) and a 16-bit number, little-endian.
    for (size_t at = 0; at + 4 <= got; at += 4) {
        const uint8_t kind = bytes[at];
        const int16_t number = int16_t(bytes[at + 2] | bytes[at + 3] << 8);
        switch (kind) {
        case 0: OpenFormByNumber(number); break;
        case 1: OpenCodeByNumber(number); break;
        case 2: TheDesignServices().OpenToolbox(3); break;
        default: break;
        }
    }
    return true;
}

void OpenDesignProcess()
{
    if (DesignProcessRunning()) {
        // Its front design window comes forward, else the structure window.
        for (TbWindow* w = TbWindowGetFirst(); w; w = w->next)
            if (w->visible && FindDesignWindowRecord(w) != nullptr) {
                TbWindowSelect(w);
                return;
            }
        ShowStructureWindow();
        return;
    }
    // From the user environment: its entries end and it gives way to the design one.
    TheEntryStopRequests().backToDesign = 1;
    if (CurrentUserModeContext() != nullptr)
        UserModeCommand(kUserDesignModeCommand);
}

void CloseAllDesignWindows()
{
    CloseAllMethodEditors();
    CloseSearchWindows();
    if (TbWindow* w = StructureWindow()) {
        TbWindowShow(w);
        TbWindowSelect(w);
    }
}

void StartDesignProcess()
{
    // A run that ended without its stop leaves nothing for this one.
    State() = DesignState {};
    // New method records of the layers below are written by the one writer.
    gMethodCodeServices.AppendMethodRecord = [](ConstStringPtr name, int16_t number, uint16_t attributes) {
        const int32_t index = AppendMethodRecord(name, number, attributes);
        // A method made below the design layer (a plug-in, the compiler) is a change
        // made elsewhere: the model takes it into the group new methods go to, and the
        // lists that show the groups follow.
        if (GroupMgr* groups = index >= 0 ? TheGroupMgr() : nullptr) {
            const Object7QGroup* target = groups->GetTargetGroup(kItemMethod);
            groups->ApplyGroupChange({ 1, int16_t(target ? target->Number() : kTrashGroupId), index, number });
        }
        return index >= 0;
    };
    // The plug-ins' list of the form wizard's samples: those of kinds 1 to 4, each kind
    // in the manager's order.
    TheEditorLibraryServices().WizardSampleName = [](int32_t n, std::string& name) {
        for (int16_t kind = 1; kind <= 4 && n >= 1; ++kind)
            for (int16_t at = 1; at < 32767; ++at) {
                int16_t number = 0;
                if (!GetSampleManager().GetSampleInfo(kind, at, &number, &name))
                    break;
                if (--n == 0)
                    return true;
            }
        return false;
    };
    // Joined once: a start without a stop in between keeps the entries found first.
    MenuBarServices& menus = TheMenuBarServices();
    if (menus.runDesignCommand != RunDesignCommand) {
        gPreviousDesignCommand = menus.runDesignCommand;
        menus.runDesignCommand = RunDesignCommand;
    }
    if (menus.ownWindowEvent != ServeDesignEvent) {
        gPreviousOwnWindowEvent = menus.ownWindowEvent;
        menus.ownWindowEvent = ServeDesignEvent;
    }
    // While the relation dialog runs, a field line of the Explorer may be dragged onto
    // its destination: the Explorer's tables page takes the press over it and the release
    // of its drag.
    TheEntryServices().DragSourceWindowEvent = [](const TbEventRecord& event) {
        TbWindow* explorer = TheExplorer() ? TheExplorer()->Window() : nullptr;
        if (!RelationDialogOpen() || !explorer || !explorer->visible || TheExplorer()->Page() != kExplorerTablesPage)
            return false;
        if (event.what == kEventMouseUp)
            return ExplorerFieldDragActive() && ServeExplorerWindowEvent(event);
        // Only the list, where a drag starts: the Explorer's buttons and tabs would open
        // windows the dialog's round serves no events to.
        TbWindow* at = nullptr;
        TbWindowFindAtPoint(event.where, &at);
        AView* list = TheExplorer()->PageList(kExplorerTablesPage);
        TbRect frame {};
        if (list)
            list->GetFrameRect(&frame);
        const TbPoint local { int16_t(event.where.v - explorer->bounds.top), int16_t(event.where.h - explorer->bounds.left) };
        return at == explorer && list && TbPointInRect(local, frame) && ServeExplorerWindowEvent(event);
    };
    if (menus.runUserEnvironment != RunUserEnvironmentFromDesign) {
        gPreviousUserEnvironment = menus.runUserEnvironment;
        if (gPreviousUserEnvironment)
            menus.runUserEnvironment = RunUserEnvironmentFromDesign;
    }
    if (menus.toolBarIdle != DesignIdle) {
        gPreviousIdle = menus.toolBarIdle;
        menus.toolBarIdle = DesignIdle;
    }
    if (TheApplicationHooks().runApplicationWindowLoop != RunWindowLoopWithDesign) {
        gPreviousWindowLoop = TheApplicationHooks().runApplicationWindowLoop;
        TheApplicationHooks().runApplicationWindowLoop = RunWindowLoopWithDesign;
    }
    InstallStructureWindow();

    gInterpreterServices.OpenDesignProcess = OpenDesignProcess;
    RemainingHelperServices& helpers = TheRemainingHelperServices();
    helpers.DesignProcess = [] { return DesignProcessNumber(); };
    helpers.DispatchDesignRequest = DispatchRequest;
    DrawingHelperServices& drawing = TheDrawingHelperServices();
    drawing.DesignEnvironmentActive = [] { return DesignProcessRunning(); };
    // The design windows' titles are never held back here.
    drawing.DesignTitlesSuppressed = [] { return false; };
    // This program carries the design environment.
    gDataFileDialogs.ProcessMayDesign = [] { return true; };
    TheDatabaseOpenServices().CreateDesignManagers = [] {
        InitTitles();
        ResetObjectsLists();
        // Current before it is built: the groups find the items through it.
        SetGroupMgr(std::make_unique<GroupMgr>());
        TheGroupMgr()->Build();
    };
    ExplorerServices& explorer = TheExplorerServices();
    explorer.ReopenDesignWindows = [] { return true; };
    // A method editor's window that shows nothing stored yet is saved first (it then
    // has its number); one that cannot be saved stays out of the layout.
    explorer.OfferUnsavedDesignWindow = [](Handle record) {
        if (DesignWindowType(record) == kMethodEditorRecordKind)
            OpenMethodEditor(record, 8, nullptr, 0, nullptr);
        return DesignWindowObject(record) != 0;
    };
    explorer.ExplorerWindowOpen = [] { return TheDesignServices().ExplorerOpen(); };
    // The method properties dialog is not offered yet: the method is made as it stands.
    explorer.CreateProjectMethodFromText = [](const char* name, const char* text, bool) {
        const int16_t made = CreateProjectMethod(name, text, false);
        if (made == 0)
            TheExplorerServices().RefreshExplorer();
        return made;
    };
    StartExplorerWindow();
    StartTableChooserServices();
    StartToolboxWindow();
    StartObjectLibWindows();
    StartGlobalSearch();
    StartPictureListDialog();
}

void StopDesignProcess()
{
    TheEditorLibraryServices().WizardSampleName = EditorLibraryServices().WizardSampleName;
    LeaveDesignProcess();
    StopPictureListDialog();
    StopGlobalSearch();
    StopToolboxWindow();
    StopObjectLibWindows();
    StopTableChooserServices();
    StopExplorerWindow();
    // The model's items are the framework's objects: freed while its heap lives.
    SetGroupMgr(nullptr);
    gMethodCodeServices.AppendMethodRecord = nullptr;
    ResetObjectsLists();
    if (TheMenuBarServices().runDesignCommand == RunDesignCommand)
        TheMenuBarServices().runDesignCommand = gPreviousDesignCommand;
    if (TheMenuBarServices().ownWindowEvent == ServeDesignEvent)
        TheMenuBarServices().ownWindowEvent = gPreviousOwnWindowEvent;
    TheEntryServices().DragSourceWindowEvent = [](const TbEventRecord&) { return false; };
    if (TheMenuBarServices().runUserEnvironment == RunUserEnvironmentFromDesign)
        TheMenuBarServices().runUserEnvironment = gPreviousUserEnvironment;
    if (TheApplicationHooks().runApplicationWindowLoop == RunWindowLoopWithDesign)
        TheApplicationHooks().runApplicationWindowLoop = gPreviousWindowLoop;
    if (TheMenuBarServices().toolBarIdle == DesignIdle)
        TheMenuBarServices().toolBarIdle = gPreviousIdle;
    gPreviousIdle = nullptr;
    gPreviousDesignCommand = nullptr;
    gPreviousOwnWindowEvent = nullptr;
    gPreviousUserEnvironment = nullptr;
    gPreviousWindowLoop = nullptr;
    RemoveStructureWindow();
    if (gInterpreterServices.OpenDesignProcess == OpenDesignProcess)
        gInterpreterServices.OpenDesignProcess = InterpreterServices {}.OpenDesignProcess;
    RemainingHelperServices& helpers = TheRemainingHelperServices();
    const RemainingHelperServices least;
    helpers.DesignProcess = least.DesignProcess;
    helpers.DispatchDesignRequest = least.DispatchDesignRequest;
    const DrawingHelperServices leastDrawing;
    TheDrawingHelperServices().DesignEnvironmentActive = leastDrawing.DesignEnvironmentActive;
    TheDrawingHelperServices().DesignTitlesSuppressed = leastDrawing.DesignTitlesSuppressed;
    gDataFileDialogs.ProcessMayDesign = DataFileDialogServices {}.ProcessMayDesign;
    TheDatabaseOpenServices().CreateDesignManagers = DatabaseOpenServices {}.CreateDesignManagers;
    const ExplorerServices leastExplorer;
    TheExplorerServices().ReopenDesignWindows = leastExplorer.ReopenDesignWindows;
    TheExplorerServices().OfferUnsavedDesignWindow = leastExplorer.OfferUnsavedDesignWindow;
    TheExplorerServices().ExplorerWindowOpen = leastExplorer.ExplorerWindowOpen;
    TheExplorerServices().CreateProjectMethodFromText = leastExplorer.CreateProjectMethodFromText;
    ResetDesignServices();
}
