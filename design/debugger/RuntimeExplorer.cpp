#include "design/debugger/RuntimeExplorer.h"

#include "app/DialogArrays.h"
#include "app/ProcessEvents.h"
#include "app/ProcessTable.h"
#include "app/VSecurityManager.h"
#include "app/services/MenuBarServices.h"
#include "app/OwnWindows.h"
#include "support/services/ShellServices.h"
#include "design/debugger/BreakLists.h"
#include "design/debugger/BreakManager.h"
#include "design/debugger/CallChain.h"
#include "design/debugger/WatchView.h"
#include "forms/windows/WindowDescriptions.h"
#include "framework/text/IndexedStrings.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>

namespace {

TRDialBreakList* gExplorer = nullptr;
bool gOpening = false;

int16_t StateId() { return int16_t(-gShellServices.CurrentUserNumber()); }

// A close asked from the window's own handler is carried out at the next event, once
// that handler has returned.
bool gCloseAsked = false;

class ExplorerPort {
public:
    explicit ExplorerPort(TbWindow* window) : fSaved(TbPortCurrent()) { TbPortSetCurrent(&window->port); }
    ~ExplorerPort() { TbPortSetCurrent(fSaved); }
    ExplorerPort(const ExplorerPort&) = delete;
    ExplorerPort& operator=(const ExplorerPort&) = delete;

private:
    TbPort* fSaved;
};

// A rectangle not wholly on the screen is centred on it.
TbRect KeptOnScreen(const TbRect& r)
{
    const TbRect screen = TbDesktopRect();
    TbRect inside;
    if (TbRectIntersect(r, screen, &inside) && TbRectEqual(inside, r))
        return r;
    const int16_t w = int16_t(r.right - r.left), h = int16_t(r.bottom - r.top);
    const int16_t left = int16_t(screen.left + std::max(10, (screen.right - screen.left - w) / 2));
    const int16_t top = int16_t(screen.top + std::max(10, (screen.bottom - screen.top - h) / 2));
    return TbRect { top, left, int16_t(top + h), int16_t(left + w) };
}

bool Compiled() { return gDebuggerCompiledMode && gDebuggerCompiledMode(); }

std::string ProcessTitle(int16_t n) { return "Process " + std::to_string(n); }

bool ProcessLive(int16_t n)
{
    const ProcessEntry* e = ProcessEntryOf(n);
    return e && e->alive && !e->finished;
}

} // namespace

// The explorer's window: the page titles on a strip at the top, the current page's
// pane below; a click on a title shows its page, the close box closes the explorer.
class ExplorerWindowDesc : public AStdWindowDesc {
public:
    explicit ExplorerWindowDesc(TRDialBreakList* owner) : fOwner(owner) {}
    void DrawItems() override
    {
        AStdWindowDesc::DrawItems();
        TbWindow* window = Window();
        if (!window)
            return;
        ExplorerPort port(window);
        const int16_t count = fOwner->PageCount();
        for (int16_t page = 1; page <= count; ++page) {
            const TbRect tab = TabRect(page);
            if (page == fOwner->Page()) {
                TbForeColorSet(RGBColor { 0xC000, 0xC000, 0xC000 });
                TbRectPaint(tab);
            }
            TbForeColorSet(RGBColor { 0, 0, 0 });
            TbRectFrame(tab);
            Str255 title = {};
            GetIndexedString(title, kExplorerPageList, page);
            TbPenSetLocation(int16_t(tab.left + 6), int16_t(tab.bottom - 7));
            TbTextDrawPascal(title);
        }
    }
    void MouseDown(const TbEventRecord& event) override
    {
        const TbPoint local = LocalPoint(event.where);
        for (int16_t page = 1; page <= fOwner->PageCount(); ++page)
            if (TbPointInRect(local, TabRect(page))) {
                fOwner->OnObjectEvent("fTab", page);
                return;
            }
        AStdWindowDesc::MouseDown(event);
    }
    void Close() override
    {
        if (TbWindow* w = Window())
            TbWindowHide(w);
        gCloseAsked = true;
    }
    void Update() override { Redraw(); }
    static TbRect TabRect(int16_t page)
    {
        const int16_t left = int16_t(4 + (page - 1) * 104);
        return TbRect { 3, left, int16_t(kExplorerTabHeight - 1), int16_t(left + 100) };
    }

private:
    TRDialBreakList* fOwner;
};

TRDialBreakList::TRDialBreakList() : VDial7Q(nullptr, "RuntimeInfos")
{
    // Four 16-bit values (top, left, bottom, right) and the page.
    int16_t saved[5] = {};
    if (ReadResourceData(kExplorerStateType, StateId(), saved, sizeof saved, true) == 0 && saved[2] > saved[0] &&
        saved[3] > saved[1]) {
        fRect = TbRect { saved[0], saved[1], saved[2], saved[3] };
        fPage = saved[4] >= 1 && saved[4] <= 4 ? saved[4] : 1;
    }
    fRect = KeptOnScreen(fRect);
    fKnownProcesses = ProcessCount();
}

TRDialBreakList::~TRDialBreakList()
{
    // The panes belong to the window's description.
    delete fDesc;
    fDesc = nullptr;
}

int16_t TRDialBreakList::PageCount() const { return Compiled() ? 2 : 4; }

TbWindow* TRDialBreakList::Window() const { return fDesc ? fDesc->Window() : nullptr; }

TbRect TRDialBreakList::AreaRect(int16_t page)
{
    // The areas of the form "RuntimeInfos", page by page.
    switch (page) {
    case kExplorerWatchPage: return TbRect { 58, 8, 332, 572 };
    case kExplorerProcessPage: return TbRect { 30, 8, 292, 572 };
    default: return TbRect { 30, 8, 300, 572 };
    }
}

void TRDialBreakList::OnPreOpen()
{
    fPageTitles.clear();
    for (int16_t i = 1; i <= PageCount(); ++i) {
        Str255 title = {};
        GetIndexedString(title, kExplorerPageList, i);
        fPageTitles.emplace_back(reinterpret_cast<const char*>(title + 1), title[0]);
    }
    if (fPage > PageCount())
        fPage = 1;
    SetText("fTab.items", JoinDialogArray(fPageTitles));
    SetLong("fTab", fPage);
    EnableObject("fTab", true);
    FillProcessPopup(false);
}

void TRDialBreakList::FillProcessPopup(bool appendOnly)
{
    // Every live process but the current one and the system's 2 and 3; 1 always.
    if (!appendOnly)
        fProcesses.clear();
    const int16_t from = appendOnly ? int16_t(fKnownProcesses + 1) : 1;
    for (int16_t n = from; n <= ProcessCount(); ++n)
        if (n == 1 || (n != 2 && n != 3 && n != CurrentProcessNumber() && ProcessLive(n)))
            fProcesses.push_back(n);
    fKnownProcesses = ProcessCount();
    std::vector<std::string> names;
    for (int16_t n : fProcesses)
        names.push_back(ProcessTitle(n));
    SetText("ar_ProcessName.items", JoinDialogArray(names));
}

void TRDialBreakList::OnOpen()
{
    SetLong("vRefreshRate", fRefreshRate);
    SetLong("thSpeed", 1);
    EnableObject("bTrace", !Compiled());
    SetLong("ar_ProcessName", 1);
    fShownProcess = fProcesses.empty() ? 1 : fProcesses.front();
    EnablePageButtons();
}

bool TRDialBreakList::Open()
{
    if (!OpenModeless())
        return false;
    Str255 title = {};
    const char* text = "Runtime Explorer";
    title[0] = uint8_t(std::strlen(text));
    std::memcpy(title + 1, text, title[0]);
    TbWindow* window = TbWindowNew(fRect, title, true, true, false, 0);
    if (!window)
        return false;
    fDesc = new ExplorerWindowDesc(this);
    fDesc->AttachWindow(window);
    // The window keeps the saved place (the description moves new hidden ones only).
    fBreaks = new ABreakListView();
    fCatches = new ACatchListView();
    fWatches = new AWatchView(true, false);
    auto install = [&](AView* view, int16_t page) {
        if (view->Install(fDesc, AreaRect(page), true, nullptr, nullptr, -1) < 0) {
            delete view;
            return false;
        }
        return true;
    };
    if (!install(fBreaks, kExplorerBreakPage))
        fBreaks = nullptr;
    if (!install(fCatches, kExplorerCatchPage))
        fCatches = nullptr;
    if (!install(fWatches, kExplorerWatchPage))
        fWatches = nullptr;
    if (fWatches) {
        fWatches->RefreshInterval = fRefreshRate * 60;
        fWatches->SetShownProcess(fShownProcess);
        fWatches->BuildRootCategories();
    }
    ShowPage(fPage);
    return true;
}

void TRDialBreakList::ShowPage(int16_t page)
{
    if (page < 1 || page > PageCount())
        return;
    fPage = page;
    GotoPage(page);
    SetLong("fTab", page);
    if (fWatches)
        fWatches->SetVisible(page == kExplorerWatchPage);
    // A list shown again lists what the manager holds now.
    if (fBreaks) {
        fBreaks->SetVisible(page == kExplorerBreakPage);
        if (page == kExplorerBreakPage)
            fBreaks->Fill();
    }
    if (fCatches) {
        fCatches->SetVisible(page == kExplorerCatchPage);
        if (page == kExplorerCatchPage)
            fCatches->Fill();
    }
    // The process list samples while its page shows.
    SetTimer(page == kExplorerProcessPage ? 60 : 0);
    EnablePageButtons();
    if (TbWindow* w = Window())
        TbWindowInvalidateRect(w, w->port.portRect);
}

void TRDialBreakList::EnablePageButtons()
{
    const bool breakRow = fBreaks && fBreaks->SelectedId() != 0;
    EnableObject("bToggleBreak", breakRow);
    EnableObject("bDeleteBreak", breakRow);
    const bool catchRow = fCatches && fCatches->SelectedId() != 0;
    EnableObject("bToggleCatch", catchRow);
    EnableObject("bDeleteCatch", catchRow);
}

void TRDialBreakList::ChooseProcess(int16_t item)
{
    if (item < 1 || size_t(item) > fProcesses.size())
        return;
    int16_t process = fProcesses[size_t(item - 1)];
    if (process != 1 && !ProcessLive(process)) {
        // An ended process cannot be shown: back to the first item.
        SetLong("ar_ProcessName", 1);
        process = fProcesses.front();
    }
    if (process != fShownProcess) {
        fShownProcess = process;
        if (fWatches)
            fWatches->SetShownProcess(process);
    }
}

void TRDialBreakList::OnObjectEvent(const std::string& object, int16_t event)
{
    if (ProcessCount() > fKnownProcesses)
        FillProcessPopup(true);
    EnablePageButtons();
    if (object == "vRefreshRate") {
        fRefreshRate = std::max<int32_t>(1, GetLong("vRefreshRate"));
        if (fWatches)
            fWatches->RefreshInterval = fRefreshRate * 60;
    } else if (object == "ar_ProcessName") {
        ChooseProcess(int16_t(GetLong("ar_ProcessName")));
    } else if (object == "fTab") {
        ShowPage(event > 0 ? event : int16_t(GetLong("fTab")));
    } else if (fBreaks && (object == "bToggleBreak" || object == "bDeleteBreak" || object == "bDeleteAllBreak")) {
        fBreaks->DoCommand(object == "bToggleBreak"   ? kBreakListToggleSelected
                           : object == "bDeleteBreak" ? kBreakListRemoveSelected
                                                      : kBreakListRemoveAll);
    } else if (fCatches && (object == "bAddCatch" || object == "bToggleCatch" || object == "bDeleteCatch" ||
                            object == "bDeleteAllCatch")) {
        fCatches->DoCommand(object == "bAddCatch"      ? kCatchListAddCommandCatch
                            : object == "bToggleCatch" ? kBreakListToggleSelected
                            : object == "bDeleteCatch" ? kBreakListRemoveSelected
                                                       : kBreakListRemoveAll);
    }
    EnablePageButtons();
}

void TRDialBreakList::Close()
{
    if (TbWindow* w = Window(); w && TbWindowIsListed(w))
        fRect = w->bounds;
    const int16_t saved[5] = { fRect.top, fRect.left, fRect.bottom, fRect.right, fPage };
    WriteResourceData(kExplorerStateType, StateId(), saved, sizeof saved, true);
    if (ABreakManager* manager = TheBreakManager()) {
        manager->SaveBreaks();
        manager->SaveCatches();
    }
    if (IsOpen() && !Ended())
        End(0);
    // The program's end may have taken the window already.
    TbWindow* window = Window();
    if (window && !TbWindowIsListed(window)) {
        window = nullptr;
        if (fDesc)
            fDesc->SetWindow(nullptr);
    }
    delete fDesc;
    fDesc = nullptr;
    fWatches = nullptr;
    fBreaks = nullptr;
    fCatches = nullptr;
    if (window)
        TbWindowDispose(window);
}

TRDialBreakList* TheRuntimeExplorer() { return gExplorer; }

void ShowRuntimeExplorer(bool ownProcess)
{
    // The program's processes share one event loop: the explorer opens in the caller.
    (void)ownProcess;
    if (VSecurityManager* security = TheSecurityManager(); security && !security->IsDesignerOrAdministrator())
        return;
    if (gExplorer) {
        if (TbWindow* w = gExplorer->Window())
            TbWindowSelect(w);
        return;
    }
    if (gOpening)
        return;
    gOpening = true;
    auto* explorer = new TRDialBreakList();
    if (explorer->Open())
        gExplorer = explorer;
    else
        delete explorer;
    gOpening = false;
}

void CloseRuntimeExplorer()
{
    TRDialBreakList* explorer = gExplorer;
    gExplorer = nullptr;
    if (!explorer)
        return;
    explorer->Close();
    delete explorer;
}

namespace {
void OpenExplorerInCaller() { ShowRuntimeExplorer(false); }

bool (*gPreviousOwnWindowEvent)(const TbEventRecord&) = nullptr;

// The explorer's window takes its events through its description's handler.
bool ServeExplorerEvent(const TbEventRecord& event)
{
    if (gCloseAsked) {
        gCloseAsked = false;
        CloseRuntimeExplorer();
    }
    TbWindow* window = gExplorer ? gExplorer->Window() : nullptr;
    AStdWindowDesc* desc = AStdWindowDesc::OfWindow(window);
    bool mine = false;
    if (desc && desc->EventHandler()) {
        switch (event.what) {
        case kEventMouseDown: {
            TbWindow* at = nullptr;
            const int16_t part = TbWindowFindAtPoint(event.where, &at);
            mine = at == window && (part == kTbInContent || part == kTbInGoAway);
            break;
        }
        case kEventUpdate:
        case kEventActivate: mine = TbWindowFromId(event.message) == window; break;
        case kEventMouseUp: mine = TbWindowGetFront() == window; break;
        case kEventKeyDown:
        case kEventAutoKey:
            // Command keys are the menus'; other keys only when the pane in focus takes them.
            if (TbWindowGetFront() == window && !(event.modifiers & kModifierCommand))
                return desc->Key(event) || (gPreviousOwnWindowEvent && gPreviousOwnWindowEvent(event));
            break;
        default: break;
        }
        if (mine)
            desc->EventHandler()->DispatchEvent(&event, window);
        // Where the window is now, kept for the close (the program's end may take the
        // window before the explorer closes).
        if (gExplorer && gExplorer->Window() == window && TbWindowIsListed(window))
            gExplorer->NoteRect(window->bounds);
    }
    if (mine)
        return true;
    return gPreviousOwnWindowEvent && gPreviousOwnWindowEvent(event);
}
} // namespace

void StartRuntimeExplorer()
{
    TheProcessEventServices().openRuntimeExplorer = OpenExplorerInCaller;
    if (TheMenuBarServices().ownWindowEvent != ServeExplorerEvent) {
        gPreviousOwnWindowEvent = TheMenuBarServices().ownWindowEvent;
        TheMenuBarServices().ownWindowEvent = ServeExplorerEvent;
    }
}

void StopRuntimeExplorer()
{
    CloseRuntimeExplorer();
    if (TheProcessEventServices().openRuntimeExplorer == OpenExplorerInCaller)
        TheProcessEventServices().openRuntimeExplorer = nullptr;
    if (TheMenuBarServices().ownWindowEvent == ServeExplorerEvent)
        TheMenuBarServices().ownWindowEvent = gPreviousOwnWindowEvent;
    gCloseAsked = false;
}
