/*
 * Runs the toolbox as one page object at a time, tracked in gToolbox, which the destructor clears.
 * OpenToolboxWindow builds a page and either leaves it open without a loop in the design process,
 * returning -1, or runs it modally and returns the page wanted next. RunToolboxLoop feeds that
 * number back in until it gets -1. A page button therefore has two routes to another page: a
 * posted event when the window is modeless, the returned number when it is modal.
 * StartToolboxWindow installs the hooks and window kind handlers through which other code reaches
 * the toolbox, and StopToolboxWindow closes the window before removing the handlers.
 */
#include "design/toolkit/ToolKitWindow.h"

#include "design/toolkit/ToolKitPictLib.h"

#include "app/DesignWindowRegistry.h"
#include "app/ProcessEvents.h"
#include "app/ProcessTable.h"
#include "app/ProcessWindows.h"
#include "app/Scheduler.h"
#include "app/VSecurityManager.h"
#include "app/services/DatabaseServices.h"
#include "app/services/MenuBarServices.h"
#include "design/explorer/DesignProcess.h"
#include "design/explorer/DesignServices.h"
#include "design/explorer/HelpTips.h"
#include "design/toolkit/ToolKitPages.h"
#include "design/toolkit/ToolKitStyles.h"
#include "forms/entry/DialogRun.h"
#include "forms/lists/ChoiceLists.h"
#include "forms/lists/MenuCommands.h"
#include "forms/windows/WindowKinds.h"
#include "framework/services/DialogFormServices.h"
#include "framework/text/IndexedStrings.h"
#include "language/dispatch/CommandDispatcher.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/services/ListServices.h"
#include "support/dialogs/AlertDialogs.h"
#include "support/windows/WindowChores.h"
#include "toolbox/Events.h"
#include "toolbox/Menus.h"
#include "toolbox/Memory.h"
#include "toolbox/System.h"
#include "toolbox/Windows.h"

#include <algorithm>

#include <cctype>

namespace {

// Set by OpenToolboxWindow and cleared by the page's destructor, so code that deletes the page
// doesn't reset it.
ToolKitWindow* gToolbox = nullptr;
// The page last made, 0 until there is one; a request for page 0 resolves to it. It keeps its
// value when the window closes.
int16_t gLastPage = 0;

constexpr uint32_t kToolEvent = 0x544F4F4C; // 'TOOL'
constexpr OSType kToolboxKind = 0x546C4B74;  // 'TlKt'
constexpr int16_t kToolboxIcon = 215;

const char* const kLocks[] = { "bat_users_lock", "bat_groups_lock", "bat_menus_lock", "bat_tips_lock",
                               "bat_enums_lock", "bat_styles_lock", "bat_filters_lock" };

// GetIndexedString fills a length-prefixed string: byte 0 is the length, the characters follow.
// 256 bytes hold the longest, and the zeroed buffer reads as an empty string if nothing is
// written.
std::string ListItem(int16_t list, int16_t item)
{
    uint8_t text[256] = {};
    GetIndexedString(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Upper-cases byte by byte, for comparing names only. The cast matters because toupper is
// undefined for negative char values.
std::string Mapped(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

ToolboxHost ProgramHost()
{
    ToolboxHost h;
    h.currentProcess = [] { return CurrentProcessNumber(); };
    h.designProcess = [] { return DesignProcessNumber(); };
    h.frontModalKind = [] { return int32_t(0); };
    h.alert = [](int16_t list, int16_t item) { AlertDialogText(ListItem(list, item)); };
    h.postEvent = [](int16_t process, uint32_t code, uint32_t value) { PostApplicationEvent(process, code, value); };
    h.refreshWindowsMenu = [] { RefreshWindowsMenu(); };
    h.yield = [] {};
    h.beep = [] { TbBeep(5); };
    h.modelessServed = true;
    // Asked again at each call, so services installed after the host was built still count.
    h.formsStayOpen = [] { return gDialogFormServices.Installed() && gDialogFormServices.RunsOpen(); };
    return h;
}

// The window of a page open in the engine (null for none).
TbWindow* ToolboxWindowOf(const ToolKitWindow* page)
{
    return page && page->GetWindow() != 0 ? TbWindowFromId(page->GetWindow()) : nullptr;
}

bool InDesignProcess(const ToolboxHost& h)
{
    const int16_t design = h.designProcess();
    // A design process of 0 means there is none; without the first test it would match a current
    // process number of 0.
    return design != 0 && h.currentProcess() == design;
}

} // namespace

ToolboxHost& TheToolboxHost()
{
    // Built on first use and handed out by reference, so a changed entry stays in force until
    // ResetToolboxHost assigns the defaults into the same object.
    static ToolboxHost host = ProgramHost();
    return host;
}

void ResetToolboxHost() { TheToolboxHost() = ProgramHost(); }

ToolKitWindow::ToolKitWindow(const char* form, int16_t newWindow) : VDial7Q(nullptr, form, newWindow)
{
    // Starting values; OpenToolboxWindow raises the first two to 1 where they apply, before the
    // window opens.
    SetLong("bat_init_toolkit", 0);
    SetLong("bat_Call_From_Language", 0);
    SetLong("bat_mode_context", InDesignProcess(TheToolboxHost()) ? 1 : 2);
}

ToolKitWindow::~ToolKitWindow()
{
    fPageData.reset();
    if (fRecord) {
        UnregisterDesignWindow(fRecord);
        fRecord = nullptr;
    }
    if (gToolbox == this) {
        gToolbox = nullptr;
        const ToolboxHost& h = TheToolboxHost();
        // Owner 0 means the page was never given a process, and must not match a design process of
        // 0.
        if (fOwnerProcess != 0 && fOwnerProcess == h.designProcess())
            h.refreshWindowsMenu();
    }
}

// Accepts the prefix plus exactly one character: "bat_bEditor4" gives '4' - '0' = 4. Other
// characters fall outside 1 to 8 and are ignored, as is the button of the page already shown.
void ToolKitWindow::OnObjectEvent(const std::string& object, int16_t)
{
    const std::string prefix = "bat_bEditor";
    if (object.size() != prefix.size() + 1 || object.compare(0, prefix.size(), prefix) != 0)
        return;
    const int16_t page = int16_t(object.back() - '0');
    if (page < 1 || page > 8 || page == GetPageNumber())
        return;
    const ToolboxHost& h = TheToolboxHost();
    // Open without a loop, the next page comes through the design process's events.
    if (OpenedModeless()) {
        // Opening the page directly would delete this object inside its own event handler, because
        // OpenToolboxWindow deletes the old page on a switch.
        h.postEvent(h.designProcess(), kToolEvent, uint32_t(page));
        return;
    }
    // Set before the dialog ends; OpenToolboxWindow asks for NextPage once DoModal returns.
    fNextPage = page;
    Accept();
}

// Needs the window to exist, so it is called after OpenModeless succeeds. The record is made once
// and kept for the destructor to unregister.
void ToolKitWindow::RegisterWindow()
{
    TbWindow* window = GetWindow() != 0 ? TbWindowFromId(GetWindow()) : nullptr;
    if (window)
        AttachWindowKind(window, kToolboxKind);
    if (!fRecord)
        fRecord = NewDesignWindowRecord(kToolboxRecordType);
    if (fRecord && window)
        AttachDesignWindow(window, fRecord);
}

void ToolKitWindow::OnModelessEnded()
{
    // The object is gone after this delete, so nothing may touch it once the call returns.
    if (gToolbox == this)
        delete this;
}

void ToolKitWindow::OnMenuItem(int16_t menu, int16_t item)
{
    // These items are swallowed by recording an empty choice: 1500 item 4 leaves 0, 0, while 1500
    // item 3 is recorded as chosen.
    if (menu == 1500 && item >= 1 && item <= 8 && item != 3) {
        SetPendingMenuChoice(0, 0);
        return;
    }
    SetPendingMenuChoice(menu, item);
}

void ToolboxPendingMenuChoice(int16_t* menu, int16_t* item) { VDial7Q::PendingMenuChoice(menu, item); }

void ToolKitWindow::ClearAllLocks()
{
    for (const char* lock : kLocks)
        SetLong(lock, 0);
}

void ToolKitWindow::AlertNameInUse() { TheToolboxHost().alert(1043, 34); }
void ToolKitWindow::AlertCannotDelete() { TheToolboxHost().alert(370, 6); }
void ToolKitWindow::AlertCannotModify() { TheToolboxHost().alert(370, 5); }

// Returns true when the name is free and false when the array holds it, ignoring case. An empty
// array gives true.
bool ToolKitWindow::FindNameInArray(const std::string& array, const std::string& name) const
{
    const std::string wanted = Mapped(name);
    for (const std::string& element : GetTextArray(array))
        if (Mapped(element) == wanted)
            return false;
    return true;
}

// If the mark were "copy", "Menu" would give "Menu copy", then "Menu copy2" if that is taken.
// Copying "Menu copy2" cuts the name at the mark first, so the result starts again from "Menu
// copy" and marks don't pile up.
std::string ToolKitWindow::MakeCopyName(const std::string& name, const std::string& array) const
{
    const std::string mark = ListItem(357, 7);
    std::string base = name;
    if (!mark.empty()) {
        if (const size_t at = base.find(mark); at != std::string::npos)
            base.erase(at);
        else
            base += " ";
    } else {
        base += " ";
    }
    base += mark;
    std::string tried = base;
    for (int attempt = 2; !FindNameInArray(array, tried) && attempt < 32767; ++attempt)
        tried = base + std::to_string(attempt);
    return tried;
}

void ToolKitWindow::SetPageData(std::unique_ptr<VObject> data) { fPageData = std::move(data); }

ToolKitWindow* CurrentToolboxWindow() { return gToolbox; }
int16_t LastToolboxPage() { return gLastPage; }

// Returns the page to open next, or -1 when the caller should stop: the window stays open
// modeless, an existing one was brought forward, or opening was refused or failed. Page data
// passed in is dropped on the early returns.
int16_t OpenToolboxWindow(int16_t page, std::unique_ptr<VObject> pageData)
{
    ToolboxHost& h = TheToolboxHost();
    if (h.frontModalKind() > 2)
        return -1;
    const int16_t process = h.currentProcess();
    // One toolbox serves all processes, so a request from a process other than its owner gets an
    // alert.
    if (gToolbox && gToolbox->OwnerProcess() != process) {
        h.alert(351, 34);
        return -1;
    }
    if (gToolbox && (page == 0 || page == gToolbox->GetPageNumber())) {
        if (TbWindow* window = ToolboxWindowOf(gToolbox))
            SelectProcessWindow(window);
        return -1;
    }
    if (page < 0 || page > 8)
        return -1;
    // With no page made yet, 0 gives page 1; after page 7 was made, 0 gives 7.
    const int16_t wanted = page == 0 ? (gLastPage == 0 ? int16_t(1) : gLastPage) : page;
    const bool switching = gToolbox != nullptr;
    // Made before the old page is closed, so a failure here leaves the shown page untouched.
    std::unique_ptr<ToolKitWindow> made = MakeToolboxPage(wanted, switching ? 0 : 1);
    if (!made) {
        h.alert(351, 37);
        return -1;
    }
    if (switching) {
        // The page shown goes; the new page opens where its window was.
        ToolKitWindow* old = gToolbox;
        if (TbWindow* window = ToolboxWindowOf(old))
            made->SetWindowPlace(window->bounds);
        old->CloseModeless();
        // The destructor sets gToolbox to null, so the new page is assigned only after this.
        delete old;
    }
    ToolKitWindow* w = made.release();
    // Assigned before the window opens because DoModal does not return until the dialog ends, and
    // design changes must reach the page meanwhile.
    gToolbox = w;
    gLastPage = wanted;
    w->SetOwnerProcess(process);
    const bool design = InDesignProcess(h);
    if (!design) {
        w->SetLong("bat_Call_From_Language", 1);
        w->SetCalledFromLanguage(true);
    }
    if (!switching)
        w->SetLong("bat_init_toolkit", 1);
    // The toolbox's own small icon for the window the dialog makes.
    SetWindowIconId(kToolboxIcon);
    w->SetPageData(std::move(pageData));
    // An unset formsStayOpen counts as yes. If any condition fails, the page runs modally below.
    if (design && h.modelessServed && (!h.formsStayOpen || h.formsStayOpen())) {
        if (!w->OpenModeless()) {
            delete w;
            return -1;
        }
        w->RegisterWindow();
        h.refreshWindowsMenu();
        return -1;
    }
    w->SetWindowKind(5);
    w->DoModal();
    const int16_t next = w->NextPage();
    delete w;
    return next;
}

void RunToolboxLoop(int16_t firstPage)
{
    // Modeless opening returns -1 at once, so the loop then runs a single time; modally it goes
    // round once per page visited.
    const ToolboxHost& h = TheToolboxHost();
    for (int16_t page = OpenToolboxWindow(firstPage); page != -1; page = OpenToolboxWindow(page))
        h.yield();
}

void NotifyToolboxDesignChange(uint8_t dataKind)
{
    if (gToolbox)
        gToolbox->OnDesignChange(dataKind);
}

void CloseToolboxWindow()
{
    if (!gToolbox)
        return;
    ToolKitWindow* w = gToolbox;
    w->CloseModeless();
    delete w;
}

namespace {

// 281: the toolbox on its users page, from any process; the process's own menu bar is
// shown again after.
void ToolboxCommandBody(CommandCall&)
{
    RunToolboxLoop(1);
    ShowProcessMenuBar(TheToolboxHost().currentProcess());
}

// The 'TlKt' kind: 2 and 7 close the toolbox window; its events are its dialog's.
bool ToolboxKindHandler(TbWindow* window, int32_t, int32_t message, const uint8_t*, void*)
{
    ToolKitWindow* w = CurrentToolboxWindow();
    // Messages are handled only for the current page's own window; a page whose window number is 0
    // has none.
    if (!w || !window || w->GetWindow() == 0 || TbWindowFromId(w->GetWindow()) != window)
        return false;
    if (message == kWindowMessageClose || message == kWindowMessageCloseAll) {
        CloseToolboxWindow();
        return true;
    }
    return false;
}

// The page of item 5 of the Tool Box menu.
constexpr int16_t kHelpTipsPage = 5;
void OpenHelpTipsPage() { RunToolboxLoop(kHelpTipsPage); }

constexpr OSType kMenuDialogKind = 0x4D454E55; // 'MENU'

} // namespace

// Returns true when the message was handled. The data is read as an event record and may be null,
// in which case event messages are not handled.
bool MenuDialogCallback(TbWindow* window, int32_t, int32_t message, const uint8_t*, void* data)
{
    TbEventRecord* event = static_cast<TbEventRecord*>(data);
    switch (message) {
    case kWindowMessageEvent:
        // The command key is the event's own modifier here: no key of this moment plays it.
        if (event && (event->what == kEventKeyDown || event->what == kEventAutoKey)
            && (event->modifiers & kModifierCommand)) {
            // A letter typed with Control may arrive as its control character.
            const uint8_t c = uint8_t(event->message & 0xFF);
            // Character 3 becomes 'A' + 3 - 1 = 'C'. The result holds the menu in its high word
            // and the item in its low word, and 0 means no match.
            const int32_t command = TbMenuKey(c >= 1 && c <= 26 ? uint8_t('A' + c - 1) : c);
            VDial7Q::SetPendingMenuChoice(int16_t(command >> 16), int16_t(command & 0xFFFF));
            return command != 0;
        }
        [[fallthrough]];
    case kWindowMessageRedraw:
    case kWindowMessageDeactivate:
        return event && HandleEventOutsideDialog(event);
    case kWindowMessageClose:
    case kWindowMessageCloseAll:
        if (DialogHandle dialog = FindDialogByWindow(window)) {
            CloseDialog(dialog, false);
            return true;
        }
        return false;
    case kWindowMessageActivate:
        InstallMenuBar(2);
        UpdateMenuItemStates();
        return event && HandleEventOutsideDialog(event);
    default:
        return false;
    }
}

void StartToolboxWindow()
{
    // Page 0 opens the users page until a page was opened in this run.
    gLastPage = 0;
    // The start-up method the users page shows: 48 bytes at 52 of the user's record.
    gDatabaseServices.UserStartupMethod = [](int16_t user) {
        VSecurityManager* m = TheSecurityManager();
        VSecurityProvider_7Q* p = m ? m->OwnProvider() : nullptr;
        Handle h = p && !p->IsDeleted(user) ? p->UserRecord(user) : nullptr;
        // 100 is 52 + 48, the end of the field read below.
        if (!h || TbHandleGetSize(h) < 100)
            return std::string();
        const uint8_t* record = reinterpret_cast<const uint8_t*>(*h) + 52;
        // The field is a length byte and up to 47 characters, so a larger length is cut to 47 to
        // stay inside it.
        return std::string(reinterpret_cast<const char*>(record + 1), std::min<uint8_t>(record[0], 47));
    };
    TheDesignServices().OpenToolbox = [](int16_t page) { RunToolboxLoop(page); };
    TheMenuBarServices().openHelpTips = OpenHelpTipsPage;
    SetWindowKindHandler(kToolboxKind, ToolboxKindHandler);
    SetWindowKindHandler(kMenuDialogKind, MenuDialogCallback);
    RegisterCommandBody(281, ToolboxCommandBody);
    // The list chosen on the choice-list page is the one being edited.
    gHierListServices.ChoiceListBeingEdited = [](ConstStringPtr name) {
        const auto* page = dynamic_cast<const ToolKitEnumsWindow*>(CurrentToolboxWindow());
        // The cast gives null when no toolbox is open or another page shows. The number is then
        // -1, and the test below stops before using the null page.
        const int16_t number = page != nullptr ? ChoiceListIdByName(name) : int16_t(-1);
        return number > 0 && page->SelectedList() == number;
    };
    StartStylePaneServices();
    StartPictureLibraryPage();
}

void StopToolboxWindow()
{
    // Replaced by a function giving an empty string, so a later call still finds something to run.
    gDatabaseServices.UserStartupMethod = [](int16_t) { return std::string(); };
    CloseToolboxWindow();
    // Cleared only if it is still this toolbox's function, leaving one installed by other code in
    // place.
    if (TheMenuBarServices().openHelpTips == OpenHelpTipsPage)
        TheMenuBarServices().openHelpTips = nullptr;
    SetWindowKindHandler(kToolboxKind, nullptr);
    SetWindowKindHandler(kMenuDialogKind, nullptr);
    gHierListServices.ChoiceListBeingEdited = HierListServices {}.ChoiceListBeingEdited;
    StopStylePaneServices();
    StopPictureLibraryPage();
    // The managers are the framework's objects: freed while its heap lives.
    SetDesignTipsManager(nullptr);
    SetModuleTipsManager(nullptr);
}
