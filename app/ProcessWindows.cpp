// The process-window table, the update list and the scheduler's window entries.
#include "app/ProcessWindows.h"

#include "framework/windows/VWindow.h"

#include "app/ProcessEvents.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "framework/windows/EventServices.h"
#include "toolbox/Events.h"
#include "toolbox/Ticks.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <list>
#include <map>
#include <vector>

namespace {

constexpr size_t kTableGrowth = 10;

// A pointer to an entry holds only until the next registration or removal: adding may move the
// whole vector, and erasing shifts the entries behind the erased one. Look the entry up again
// after a call that can do either.
std::vector<ProcessWindowEntry>& Table()
{
    static std::vector<ProcessWindowEntry> table;
    return table;
}

// A list, so a node keeps its address while others come and go; FindUpdateNode and
// FirstUpdateNodeOf hand out pointers to nodes.
std::list<WindowUpdateNode>& Updates()
{
    static std::list<WindowUpdateNode> nodes;
    return nodes;
}

// The clip of a window's port before its update limited drawing to the update.
std::map<TbWindow*, host::Region>& SavedClips()
{
    static std::map<TbWindow*, host::Region> clips;
    return clips;
}

// State between calls that belongs to no single window. `nextKind` and `selectWithoutActivation`
// are requests used up by the next call that reads them; `closingDepth` and `mainModalCount` count
// nested calls, so each increment needs its decrement.
struct WindowGlobals {
    TbWindow* forcedModal = nullptr;
    int32_t nextKind = 0;
    bool floatingNext = false;
    int32_t closingDepth = 0;
    bool creating = false;
    int32_t mainModalCount = 0;
    bool selectWithoutActivation = false;
    TbWindow* debuggerWindow = nullptr;
    TbWindow* secondHidden = nullptr;
    TbWindow* transient = nullptr;
} gWin;

// The kinds that compete for being the front document. FrontDocumentWindow, the highlighting and
// the arranging go by this test, so a change here moves them together.
bool IsFrontKind(int32_t kind) { return kind == 1 || kind == 4 || kind == 5 || kind == 6; }

// The routine an entry replaced, or the layer's own when nothing was installed.
template <typename Fn>
Fn Saved(uint16_t trap, Fn layer)
{
    // The saved entry comes back without its type, so `Fn` must be the true signature of that
    // trap's routine; the cast cannot check it.
    auto fn = reinterpret_cast<Fn>(SchedulerSavedEntry(trap));
    return fn ? fn : layer;
}

// These three go past the replacements below, which would otherwise call themselves without end.
void SavedShow(TbWindow* w) { Saved<TbWindowProc>(kTrapShowWindow, TbWindowShowLayer)(w); }
void SavedHide(TbWindow* w) { Saved<TbWindowProc>(kTrapHideWindow, TbWindowHideLayer)(w); }
void SavedClose(TbWindow* w) { Saved<TbWindowProc>(kTrapCloseWindow, TbWindowDisposeLayer)(w); }

int16_t CurrentEntry() { return Sched().current; }

bool OwnerHidden(const ProcessWindowEntry& e)
{
    // An owner that has ended, or that is no process, does not count as hidden.
    const ProcessEntry* p = ProcessEntryOf(OwnerProcessNumber(e.owner));
    return p && p->alive && p->hidden;
}

// Moves a window to where its kind puts it, the very front of its kind.
void PlaceByKind(TbWindow* window, int32_t kind)
{
    // kInsertAtFront is a marker and not a window, so it is turned into null before the call. A
    // null answer means no insertion point was found, and the window stays where it is.
    TbWindow* at = FindInsertionPoint(window, nullptr, kind);
    if (at == kInsertAtFront)
        TbWindowSendBehind(window, nullptr);
    else if (at)
        TbWindowSendBehind(window, at);
}

void ReactivateFront()
{
    // Without `force`, ActivateProcessWindow does nothing when this window is active already, so
    // this may be called after each change of the order.
    if (TbWindow* front = FrontDocumentWindow())
        ActivateProcessWindow(front, false, false);
}

// --- the scheduler's replacements ---

TbWindow* PatchedNewWindow(const TbRect& bounds, ConstStringPtr title, bool visible, bool goAwayBox, bool zoomBox,
                           int32_t refCon, bool front)
{
    // The announced kind holds for one window. It is cleared before the creation, so a failed one
    // does not pass it on to the next window.
    int32_t kind = gWin.nextKind;
    gWin.nextKind = 0;
    bool floating = gWin.floatingNext;
    // While this is set PatchedFrontWindow answers with the layer's own front window, since the
    // window being made has no table entry yet.
    gWin.creating = true;
    auto create = Saved<TbNewWindowProc>(kTrapNewWindow, TbWindowNewLayer);
    // Always created invisible, whatever `visible` says: the window is registered and put in its
    // place first and shown afterwards, so it does not appear at a position it then leaves.
    TbWindow* w = create(bounds, title, false, goAwayBox, zoomBox, refCon, front);
    gWin.creating = false;
    if (!w)
        return nullptr;
    if (w->definition == 32) { // a plain window drawn with definition 3
        w->definition = 3;
        if (kind == 0)
            kind = kWindowKindPlain;
    }
    if (floating)
        w->kind = 14; // the floating window kind field
    // The first source that names a kind wins: the announced kind, then the plain kind of
    // definition 32, then the floating mark, then the definition.
    if (kind == 0)
        kind = floating ? kWindowKindPalette : WindowKindForDefinition(w->definition);
    if (!RegisterProcessWindow(kind, w, CurrentEntry(), 0)) {
        SavedClose(w);
        return nullptr;
    }
    if (front)
        PlaceByKind(w, kind);
    // A hidden process can create windows, but they stay invisible.
    bool show = visible && !IsProcessHidden(CurrentEntry());
    if (show)
        SavedShow(w);
    ShowFrontProcessMenuBar();
    if (show && kind != kWindowKindPlain) {
        UpdateWindowHighlights();
        if (front)
            ActivateProcessWindow(w, false, false);
    }
    return w;
}

void PatchedShowWindow(TbWindow* window)
{
    // Looks the window up without registering it; a window the table does not know is left to the
    // layer.
    ProcessWindowEntry* e = GetProcessWindowEntry(window, false);
    if (!e) {
        SavedShow(window);
        return;
    }
    // Cleared even when the window cannot appear yet. If its process is hidden, ShowProcess later
    // shows the windows whose mark is 0, this one among them.
    e->hiddenByProgram = 0;
    // A hidden process's windows, and windows parked far to the left, stay hidden.
    if (OwnerHidden(*e) || window->bounds.left < -5000)
        return;
    // The front document is compared before and after, so that activation follows only if showing
    // this window changed it.
    TbWindow* oldFront = FrontDocumentWindow();
    SavedShow(window);
    TbWindow* newFront = FrontDocumentWindow();
    if (newFront != oldFront && newFront && GetProcessWindowKind(newFront) != kWindowKindPalette)
        ActivateProcessWindow(newFront, false, false);
    ShowFrontProcessMenuBar();
    UpdateWindowHighlights();
}

void PatchedHideWindow(TbWindow* window)
{
    // During a close the layer's hide is enough: PatchedCloseWindow repairs highlight, menu bar
    // and activation once at its end.
    if (gWin.closingDepth > 0 || !window) {
        SavedHide(window);
        return;
    }
    TbWindow* oldFront = FrontDocumentWindow();
    if (window == oldFront) {
        // The next visible document behind it comes forward first.
        for (TbWindow* w = window->next; w; w = w->next)
            if (w->visible && IsFrontKind(GetProcessWindowKind(w))) {
                TbWindowSendBehind(w, nullptr);
                // Windows of higher kinds have to stay ahead of it, so its place is corrected at
                // once. The loop must stop here, because the moves change the `next` links it
                // follows.
                PlaceByKind(w, GetProcessWindowKind(w));
                break;
            }
    }
    SavedHide(window);
    // Cleared before ReactivateFront, which then finds no active window to deactivate if this was
    // the active one, and posts just the activation of its successor.
    if (ProcessWindowEntry* e = GetProcessWindowEntry(window, false))
        e->active = 0;
    ShowFrontProcessMenuBar();
    UpdateWindowHighlights();
    ReactivateFront();
}

void PatchedSelectWindow(TbWindow* window)
{
    // Read and cleared before the early returns, so the request does not linger and silence a
    // later selection.
    bool withoutActivation = gWin.selectWithoutActivation;
    gWin.selectWithoutActivation = false;
    if (!window || !window->visible || window == gWin.debuggerWindow)
        return;
    ProcessWindowEntry* e = GetProcessWindowEntry(window, false);
    if (!e) {
        Saved<TbWindowProc>(kTrapSelectWindow, TbWindowSelectLayer)(window);
        return;
    }
    if (e->hiddenByProgram)
        return;
    // Selecting brings a window to the front of its own kind, not of the whole screen. Palettes
    // and kind 3 move like this without taking the activation.
    PlaceByKind(window, e->kind);
    if (!withoutActivation && e->kind != kWindowKindPalette && e->kind != 3)
        ActivateProcessWindow(window, false, false);
    ShowFrontProcessMenuBar();
    UpdateWindowHighlights();
}

void PatchedCloseWindow(TbWindow* window)
{
    if (!window)
        return;
    // Two guards for the length of the close: `closingDepth` sends hides straight to the layer,
    // and the no-switch count makes MayRunHandlerNow refuse to run other processes' handlers.
    ++gWin.closingDepth;
    ++Sched().mainNoSwitchCount;
    TbPort* previous = TbPortCurrent();
    // Decided while the window still exists, because its port is gone after SavedClose and must
    // not be made current again.
    bool closingCurrent = previous == &window->port;
    if (gWin.transient == window)
        gWin.transient = nullptr;
    if (WindowClosingHook hook = TheWindowClosingHook()) {
        if (const ProcessWindowEntry* e = GetProcessWindowEntry(window, false)) {
            // The hook gets a copy, so it can change the table without pulling the entry away from
            // under itself.
            const ProcessWindowEntry entry = *e;
            hook(window, entry);
        }
    }
    // Unregistered before it is disposed of, so that no entry, update node or saved clip refers to
    // the window once its memory is freed.
    UnregisterWindow(window);
    SavedClose(window);
    // The port goes back; when it was the closed window's, the front window's is made current.
    TbWindow* front = TbWindowGetFrontLayer();
    TbPortSetCurrent(closingCurrent ? (front ? &front->port : nullptr) : previous);
    ForgetPendingActivations(window);
    ShowFrontProcessMenuBar();
    UpdateWindowHighlights();
    ReactivateFront();
    --Sched().mainNoSwitchCount;
    --gWin.closingDepth;
}

TbWindow* PatchedFrontWindow()
{
    // See PatchedNewWindow: a half-made window is not in the table, so the rules below cannot
    // judge it.
    if (gWin.creating)
        return Saved<TbFrontWindowProc>(kTrapFrontWindow, TbWindowGetFrontLayer)();
    int16_t me = CurrentEntry();
    const ProcessEntry* self = ProcessEntryOf(me);
    // Inside a modal dialog a process sees its own windows first; the main fiber, the
    // windows of no process.
    if ((self && self->modalCount > 0) || (me == 0 && gWin.mainModalCount > 0)) {
        // If no window of its own is visible, the search goes on below by the general rule.
        for (TbWindow* w = TbWindowGetFirst(); w; w = w->next)
            if (w->visible && !w->neverFront && ProcessOfWindow(w) == me)
                return w;
    }
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next) {
        if (!w->visible || w->neverFront)
            continue;
        const ProcessWindowEntry* e = GetProcessWindowEntry(w, false);
        // A process gets its own palettes as front window but passes over those of others. A
        // window without an entry is answered like any ordinary one.
        if (e && e->kind == kWindowKindPalette && e->owner != me)
            continue; // another process's palette
        return w;
    }
    return nullptr;
}

void PatchedSetCursor(const TbCursor* cursor)
{
    // Only the owner of the window under the mouse sets the cursor over it.
    TbPoint at;
    TbMouseGetGlobal(&at);
    TbWindow* under = nullptr;
    TbWindowFindAtPoint(at, &under);
    int16_t me = CurrentEntry();
    // The main fiber may always set the cursor, and so may any process over a window that belongs
    // to none.
    if (under && me != 0) {
        int16_t owner = ProcessOfWindow(under);
        if (owner != 0 && owner != me)
            return;
    }
    Saved<TbSetCursorProc>(kTrapSetCursor, TbCursorSetLayer)(cursor);
}

bool DialogOfSelfOrNobody(TbWindow* front, int16_t me)
{
    if (!front)
        return false;
    int16_t owner = ProcessOfWindow(front);
    // An invisible owner check is part of this: ProcessOfWindow answers 0 for a dialog whose owner
    // has ended, so such a dialog counts as nobody's.
    return GetProcessWindowKind(front) == kWindowKindModal && (owner == me || owner == 0);
}

void PatchedModalDialog(void* filter, int16_t* itemHit)
{
    auto saved = reinterpret_cast<TbModalDialogProc>(SchedulerSavedEntry(kTrapModalDialog));
    int16_t me = CurrentEntry();
    ProcessEntry* self = ProcessEntryOf(me);
    if (!self) {
        // The main fiber cannot wait for its turn, since it runs the scheduler, so it calls the
        // saved routine at once. The count makes PatchedFrontWindow prefer windows of no process
        // meanwhile.
        ++gWin.mainModalCount;
        if (saved)
            saved(filter, itemHit);
        else if (itemHit)
            *itemHit = 0;
        --gWin.mainModalCount;
        return;
    }
    // Raised before the waits, so that a hidden process reads as kProcessHidden while it waits and
    // PatchedFrontWindow prefers its own windows. `self` stays valid across the yields because
    // process entries never move.
    ++self->modalCount;
    // A hidden process waits to be shown; then until the front window is its dialog
    // (or one of no process), unless the application is closing.
    while (self->hidden && !Sched().quitAll)
        YieldProcess();
    while (!DialogOfSelfOrNobody(TbWindowGetFront(), me) && !Sched().quitAll)
        YieldProcess();
    // Also reached when the application is closing. Without a saved routine the item is set to 0,
    // so the caller does not read an old value.
    if (saved)
        saved(filter, itemHit);
    else if (itemHit)
        *itemHit = 0;
    --self->modalCount;
}

} // namespace

int32_t WindowKindForDefinition(int16_t definition)
{
    if (definition == 1 || definition == 5)
        return kWindowKindModal;
    if (definition == 255)
        return kWindowKindPlain;
    // The division drops the low four bits, so 720 to 735 and 1984 to 1999 are palettes: 725 / 16
    // = 45.
    if (definition / 16 == 45 || definition / 16 == 124)
        return kWindowKindPalette;
    return kWindowKindDocument;
}

int16_t OwnerProcessNumber(int32_t owner)
{
    // A plain cast would wrap an owner outside the 16-bit range onto some other number; 40000
    // would become -25536. Such an owner reads as 0, no process.
    return owner >= INT16_MIN && owner <= INT16_MAX ? int16_t(owner) : int16_t(0);
}

ProcessWindowEntry* RegisterProcessWindow(int32_t kind, TbWindow* window, int16_t owner, uint8_t value)
{
    if (!window)
        return nullptr;
    if (!ProcessEntryOf(owner) && owner != 1) // process 1 may be named before it exists
        owner = CurrentEntry();
    // A kind given by the caller wins over the announced one, which is used up in both cases.
    if (kind == 0)
        kind = gWin.nextKind ? gWin.nextKind : WindowKindForDefinition(window->definition);
    gWin.nextKind = 0;
    // The frame's tool bar strip is process 1's plain window, however it is found.
    if (window->neverFront) {
        kind = kWindowKindPlain;
        owner = 1;
    }
    auto& t = Table();
    if (int32_t i = FindWindowEntry(window)) {
        // A second registration changes just owner and kind. Handlers, record, counts and flags
        // stay, and no second entry appears for the window.
        t[size_t(i - 1)].owner = owner;
        t[size_t(i - 1)].kind = kind;
        return &t[size_t(i - 1)];
    }
    // Room grows by ten entries at a time. This is where existing entries may move, so pointers
    // taken before a registration must not be used after it.
    if (t.size() == t.capacity())
        t.reserve(t.size() + kTableGrowth);
    ProcessWindowEntry e;
    e.window = window;
    e.owner = owner;
    e.kind = kind;
    e.registerValue = value;
    e.stackModal = kind == kWindowKindModal ? 1 : 0;
    e.activatable = (kind == 1 || kind == 2 || kind == 4 || kind == 6) ? 1 : 0;
    t.push_back(e);
    return &t.back();
}

int32_t FindWindowEntry(const TbWindow* window)
{
    // Answers a position starting at 1, so that 0 can mean not found and the result works as a
    // condition. Callers subtract 1 to index the table.
    auto& t = Table();
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i].window == window)
            return int32_t(i + 1);
    return 0;
}

ProcessWindowEntry* GetProcessWindowEntry(TbWindow* window, bool registerIt)
{
    if (!window)
        return nullptr;
    if (int32_t i = FindWindowEntry(window))
        return &Table()[size_t(i - 1)];
    // Registering on demand makes the current process the owner and takes the kind from the
    // announcement or the definition.
    return registerIt ? RegisterProcessWindow(0, window, CurrentEntry(), 0) : nullptr;
}

bool CopyWindowEntry(TbWindow* window, ProcessWindowEntry* copy)
{
    const ProcessWindowEntry* e = GetProcessWindowEntry(window, false);
    // Without an entry the copy is filled with defaults, so the caller does not keep old contents;
    // the result tells the two cases apart.
    if (copy)
        *copy = e ? *e : ProcessWindowEntry {};
    return e != nullptr;
}

void SetSuspendCount(TbWindow* window, int32_t count)
{
    if (ProcessWindowEntry* e = GetProcessWindowEntry(window, false))
        e->suspendCount = count;
}

uint8_t GetRegisterValue(TbWindow* window)
{
    const ProcessWindowEntry* e = GetProcessWindowEntry(window, false);
    return e ? e->registerValue : 0;
}

int32_t GetProcessWindowKind(TbWindow* window)
{
    const ProcessWindowEntry* e = GetProcessWindowEntry(window, false);
    // A window without an entry reads as a document here, while FindInsertionPoint places it above
    // every kind.
    return e ? e->kind : kWindowKindDocument;
}

void SetWindowOwner(TbWindow* window, int16_t owner)
{
    if (ProcessWindowEntry* e = GetProcessWindowEntry(window, true))
        e->owner = owner;
}

void* GetWindowRecord(TbWindow* window)
{
    const ProcessWindowEntry* e = GetProcessWindowEntry(window, false);
    return e ? e->record : nullptr;
}

void SetWindowRecord(TbWindow* window, void* record)
{
    if (ProcessWindowEntry* e = GetProcessWindowEntry(window, true))
        e->record = record;
}

void SetWindowHandler(TbWindow* window, WindowUpdateHandler handler, int32_t reference,
                      WindowUpdateHandler* oldHandler, int32_t* oldReference)
{
    ProcessWindowEntry* e = GetProcessWindowEntry(window, true);
    if (!e)
        return;
    // The old pair is handed out before it is overwritten, so a caller can put it back later. For
    // a null window the outputs are left untouched.
    if (oldHandler)
        *oldHandler = e->updateHandler;
    if (oldReference)
        *oldReference = e->updateRefCon;
    e->updateHandler = handler;
    e->updateRefCon = reference;
}

void SetWindowClickHandler(TbWindow* window, WindowUpdateHandler handler, int32_t reference)
{
    if (ProcessWindowEntry* e = GetProcessWindowEntry(window, true)) {
        e->clickHandler = handler;
        e->clickRefCon = reference;
    }
}

void ChangeSuspendCount(TbWindow* window, bool decrement)
{
    if (ProcessWindowEntry* e = GetProcessWindowEntry(window, false))
        e->suspendCount += decrement ? -1 : 1;
}

bool IsWindowActivatable(TbWindow* window)
{
    const ProcessWindowEntry* e = GetProcessWindowEntry(window, false);
    return e && e->activatable;
}

void SetHiddenByProgram(TbWindow* window, bool hidden)
{
    if (ProcessWindowEntry* e = GetProcessWindowEntry(window, true))
        e->hiddenByProgram = hidden ? 1 : 0;
}

bool IsHiddenByProgram(TbWindow* window)
{
    const ProcessWindowEntry* e = GetProcessWindowEntry(window, false);
    return e && e->hiddenByProgram;
}

WindowClosingHook& TheWindowClosingHook()
{
    static WindowClosingHook hook = nullptr;
    return hook;
}

void UnregisterWindow(TbWindow* window)
{
    if (gWin.forcedModal == window)
        gWin.forcedModal = nullptr;
    // Update nodes and saved clips are found by the window's address. Left behind, they would
    // attach to a later window created at the same address.
    Updates().remove_if([window](const WindowUpdateNode& n) { return n.window == window; });
    SavedClips().erase(window);
    if (int32_t i = FindWindowEntry(window))
        Table().erase(Table().begin() + (i - 1));
    RemoveWindowEventsFromQueues(window);
}

int16_t ProcessOfWindow(TbWindow* window)
{
    // These two windows count as process 1's whatever the table says about them, as long as
    // process 1 is running.
    if (window && (window == gWin.debuggerWindow || window == gWin.secondHidden)) {
        const ProcessEntry* one = ProcessEntryOf(1);
        return one && one->alive && !one->finished ? 1 : 0;
    }
    const ProcessWindowEntry* e = GetProcessWindowEntry(window, false);
    if (!e)
        return 0;
    const int16_t n = OwnerProcessNumber(e->owner);
    const ProcessEntry* p = ProcessEntryOf(n);
    // The stored owner may have ended since. It then reads as 0, so callers do not deal with a
    // number whose entry is free.
    return p && p->alive && !p->finished ? n : 0;
}

void SetNextWindowKind(int32_t kind) { gWin.nextKind = kind; }
int32_t GetNextWindowKind() { return gWin.nextKind; }
void SetNextWindowFloating(bool floating) { gWin.floatingNext = floating; }
void SetForcedModalWindow(TbWindow* window) { gWin.forcedModal = window; }
void SetSelectWithoutActivation(bool on) { gWin.selectWithoutActivation = on; }
void SetProcessOneWindows(TbWindow* debuggerWindow, TbWindow* secondHidden)
{
    gWin.debuggerWindow = debuggerWindow;
    gWin.secondHidden = secondHidden;
}
void SetTransientWindow(TbWindow* window) { gWin.transient = window; }
TbWindow* GetTransientWindow() { return gWin.transient; }
TbWindow* GetForcedModalWindow() { return gWin.forcedModal; }
int32_t ProcessWindowCount() { return int32_t(Table().size()); }

ProcessWindowEntry* ProcessWindowEntryAt(int32_t n)
{
    auto& t = Table();
    return n >= 1 && size_t(n) <= t.size() ? &t[size_t(n - 1)] : nullptr;
}

void ResetProcessWindows()
{
    // Clears the bookkeeping alone; the windows themselves are not closed. The room for the first
    // ten entries is set aside again.
    Table().clear();
    Table().shrink_to_fit();
    Table().reserve(kTableGrowth);
    Updates().clear();
    SavedClips().clear();
    gWin = WindowGlobals {};
}

std::vector<TbWindow*> ProcessWindowStack(int16_t n)
{
    std::vector<TbWindow*> stack;
    // The result follows the table, so it is in order of registration and not in stacking order.
    for (const ProcessWindowEntry& e : Table())
        if (e.owner == n && e.kind != kWindowKindPlain && !e.mainOfOwner)
            stack.push_back(e.window);
    return stack;
}

void SetProcessMainWindow(int16_t n, TbWindow* window)
{
    // The old mark goes first, so n has at most one main window after the call. With a null window
    // this is all that happens.
    for (ProcessWindowEntry& e : Table())
        if (e.owner == n)
            e.mainOfOwner = 0;
    if (!window)
        return;
    ProcessWindowEntry* e = GetProcessWindowEntry(window, true);
    if (!e)
        return;
    e->owner = n;
    e->mainOfOwner = 1;
}

TbWindow* ProcessMainWindow(int16_t n)
{
    for (const ProcessWindowEntry& e : Table())
        if (e.owner == n && e.mainOfOwner)
            return e.window;
    return nullptr;
}

void SetWindowStackModal(TbWindow* window, bool modal)
{
    if (ProcessWindowEntry* e = GetProcessWindowEntry(window, false))
        e->stackModal = modal ? 1 : 0;
}

bool IsWindowStackModal(TbWindow* window)
{
    const ProcessWindowEntry* e = GetProcessWindowEntry(window, false);
    return e && e->stackModal;
}

TbWindow* FrontDocumentWindow()
{
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next)
        if (w->visible && IsFrontKind(GetProcessWindowKind(w)))
            return w;
    return nullptr;
}

bool IsDocumentWindow(const TbWindow* window)
{
    return window && window->visible && !window->neverFront &&
           IsFrontKind(GetProcessWindowKind(const_cast<TbWindow*>(window)));
}

int32_t ArrangeDocumentWindows(WindowArrangement how, const TbRect& area)
{
    std::vector<TbWindow*> windows; // back to front
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next)
        if (w->visible && !w->neverFront && IsFrontKind(GetProcessWindowKind(w)))
            windows.insert(windows.begin(), w);
    constexpr int16_t kStep = kTbTitleBarHeight + 2;
    int32_t placed = 0;
    if (how == WindowArrangement::FoldAll) {
        for (TbWindow* w : windows)
            if (!w->collapsed) {
                TbWindowSetCollapsed(w, true);
                ++placed;
            }
        return placed;
    }
    if (how == WindowArrangement::Cascade) {
        // A window whose title would start below the area's upper half starts the
        // cascade again at the corner, so that every title stays on the screen.
        const int32_t rows = std::max<int32_t>(1, (area.bottom - area.top) / 2 / kStep);
        for (TbWindow* w : windows) {
            // With an area 400 high and a step of 20, `rows` is 400 / 2 / 20 = 10: the tenth
            // window gets n = 9, and the eleventh, with 10 % 10 = 0, starts at the corner again.
            const int32_t n = placed % rows;
            TbWindowSetCollapsed(w, false);
            TbWindowMove(w, int16_t(area.left + 4 + n * kStep), int16_t(area.top + kTbTitleBarHeight + 4 + n * kStep),
                         false);
            ++placed;
        }
        return placed;
    }
    // Folded windows are their title bars: laid left to right from the bottom-left
    // corner, a row above the last when the next does not fit.
    int32_t h = area.left, titleTop = area.bottom - kStep;
    for (TbWindow* w : windows) {
        if (!w->collapsed)
            continue;
        const int32_t width = w->bounds.right - w->bounds.left;
        // The first window of a row is placed even if it is wider than the area; without the test
        // on `h`, such a window would open a new row and leave an empty one behind.
        if (h > area.left && h + width > area.right) {
            h = area.left;
            // Rows stop climbing at the top of the area, so when there are too many, the last ones
            // share the top row.
            titleTop = std::max<int32_t>(area.top, titleTop - kStep);
        }
        // The position given is that of the content, which lies below the title bar, so the
        // title's height is added.
        TbWindowMove(w, int16_t(h), int16_t(titleTop + kTbTitleBarHeight), false);
        h += width + 2;
        ++placed;
    }
    return placed;
}

bool RunWindowsMenuArrangingItem(int16_t item, const TbRect& area)
{
    static constexpr WindowArrangement kArrangements[] = { WindowArrangement::Cascade,
                                                           WindowArrangement::LineUpFolded, WindowArrangement::FoldAll };
    if (item == 1) {
        // The item counts as handled even when there is no window to fold.
        if (TbWindow* front = FrontDocumentWindow())
            TbWindowSetCollapsed(front, true);
        return true;
    }
    if (item < 2 || item > 4)
        return false;
    // Items 2, 3 and 4 map to array positions 0, 1 and 2: cascade, line up the folded ones, fold
    // all. The range test above keeps the index inside the array.
    ArrangeDocumentWindows(kArrangements[item - 2], area);
    return true;
}

bool IsWindowReachable(TbWindow* window)
{
    // Only a visible modal window ahead of this one blocks it; the walk stops at the window
    // itself, so a modal window does not block itself.
    for (TbWindow* w = TbWindowGetFirst(); w && w != window; w = w->next)
        if (w->visible && GetProcessWindowKind(w) == kWindowKindModal && FindWindowEntry(w))
            return false;
    return true;
}

TbWindow* FindInsertionPoint(TbWindow* window, TbWindow* behind, int32_t kind)
{
    // Windows of higher kinds, and unregistered ones, stay in front.
    TbWindow* lastInFront = nullptr;
    bool found = false;
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next) {
        if (w == window)
            continue;
        const ProcessWindowEntry* e = GetProcessWindowEntry(w, false);
        // The walk stops at the first window of this kind or a lower one. `lastInFront` is then
        // the last of those that must stay ahead, and the window goes right behind it.
        if (!e || e->kind > kind) {
            lastInFront = w;
            continue;
        }
        found = true;
        break;
    }
    // No other window of this kind or a lower one exists, so there is nothing to go in front of.
    if (!found)
        return nullptr;
    // The caller's wish is honoured only within the same kind, so it cannot break the order of the
    // kinds.
    if (behind && behind != window && TbWindowIsListed(behind)) {
        const ProcessWindowEntry* b = GetProcessWindowEntry(behind, false);
        if (b && b->kind == kind)
            return behind;
    }
    // The marker tells "before everything" apart from the null that means no place was found.
    return lastInFront ? lastInFront : kInsertAtFront;
}

TbWindow* ActiveProcessWindow()
{
    for (const ProcessWindowEntry& e : Table())
        if (e.active)
            return e.window;
    return nullptr;
}

bool IsActiveWindowOfProcess(TbWindow* window)
{
    if (!window)
        return false;
    // A forced modal window overrides the table: it alone counts as active, whichever process
    // asks.
    if (gWin.forcedModal)
        return window == gWin.forcedModal;
    const ProcessWindowEntry* e = GetProcessWindowEntry(window, false);
    return e && e->active && OwnerProcessNumber(e->owner) == CurrentProcessNumber();
}

bool ActivateProcessWindow(TbWindow* window, bool deliverDirectly, bool force)
{
    // While a window is forced modal no activation changes hands; the answer just says whether the
    // caller named that window.
    if (gWin.forcedModal)
        return window == gWin.forcedModal;
    if (!window || !window->visible)
        return false;
    ProcessWindowEntry* e = GetProcessWindowEntry(window, true);
    // False also for a window that is active already, so repeated calls do not post the activation
    // again.
    if (!e || !e->activatable || e->active)
        return false;
    if (!force) {
        for (TbWindow* w = TbWindowGetFirst(); w && w != window; w = w->next) {
            // A visible window ahead blocks the activation if its kind is the same or lower. A
            // kind 1 window behind another of kind 1 is refused, but behind one of kind 2 it may
            // become active.
            const ProcessWindowEntry* f = GetProcessWindowEntry(w, false);
            if (w->visible && f && f->activatable && f->kind <= e->kind)
                return false;
        }
    }
    TbWindow* old = nullptr;
    int16_t oldOwner = 0;
    // Every active mark is cleared before the new one is set, which keeps at most one window
    // active across all processes.
    for (ProcessWindowEntry& other : Table())
        if (other.active) {
            other.active = 0;
            old = other.window;
            oldOwner = OwnerProcessNumber(other.owner);
        }
    // Re-read: the loop above does not move entries, but the pointer is refreshed anyway.
    e = GetProcessWindowEntry(window, false);
    e->active = 1;
    // The old window's owner hears first that it lost the activation, and then the new one's owner
    // that it gained it. Each message names the other window.
    if (old)
        PostWindowActivation(oldOwner, old, window, false, deliverDirectly);
    PostWindowActivation(OwnerProcessNumber(e->owner), window, old, true, deliverDirectly);
    return true;
}

void UpdateWindowHighlights()
{
    bool first = true;
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next) {
        if (!w->visible)
            continue;
        int32_t kind = GetProcessWindowKind(w);
        // In the background no visible window is highlighted, palettes included.
        if (ApplicationInBackground()) {
            w->hilited = false;
        } else if (IsFrontKind(kind)) {
            // Only the frontmost window of the front kinds is highlighted, since `first` turns
            // false after it. Palettes are highlighted together, and the remaining kinds keep what
            // they had.
            w->hilited = first;
            first = false;
        } else if (kind == kWindowKindPalette) {
            w->hilited = true;
        }
    }
}

void ShowProcessWindow(TbWindow* window)
{
    if (ProcessWindowEntry* e = GetProcessWindowEntry(window, false)) {
        // The program's wish is noted even if the owner is hidden, so the window appears when
        // ShowProcess runs.
        e->hiddenByProgram = 0;
        if (OwnerHidden(*e))
            return;
    }
    TbWindowShow(window);
}

void HideProcessWindow(TbWindow* window) { TbWindowHide(window); }

void HideAndDisposeWindow(TbWindow* window)
{
    TbWindowHide(window);
    TbWindowDispose(window);
}

void BringProcessToFront(int16_t n)
{
    const ProcessEntry* p = ProcessEntryOf(n);
    if (!p || !p->alive || p->hidden)
        return;
    std::vector<TbWindow*> windows;
    for (const ProcessWindowEntry& e : Table())
        if (e.owner == n)
            windows.push_back(e.window);
    // Back to front, so that their order among themselves stays.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        TbWindowSelect(*it);
}

void SelectProcessWindow(TbWindow* window)
{
    TbWindowSelect(window);
    int32_t kind = GetProcessWindowKind(window);
    // Harmless if selecting has activated the window already, because ActivateProcessWindow then
    // returns without posting.
    if (kind != kWindowKindPalette && kind != 3)
        ActivateProcessWindow(window, false, false);
}

void ShowProcess(int16_t n)
{
    ProcessEntry* p = ProcessEntryOf(n);
    if (!p)
        return;
    // Cleared before the windows are shown, because PatchedShowWindow turns away windows of a
    // hidden owner.
    p->hidden = 0;
    std::vector<TbWindow*> windows;
    for (const ProcessWindowEntry& e : Table())
        if (e.owner == n && !e.hiddenByProgram)
            windows.push_back(e.window);
    for (TbWindow* w : windows)
        TbWindowShow(w);
}

void HideProcessWindows(int16_t n)
{
    std::vector<TbWindow*> windows;
    for (const ProcessWindowEntry& e : Table())
        if (e.owner == n)
            windows.push_back(e.window);
    // The layer's hide is used directly, so no other window is brought forward or activated for
    // each one hidden. `hiddenByProgram` stays as it was, which lets ShowProcess bring back the
    // right windows.
    for (TbWindow* w : windows)
        SavedHide(w);
    UpdateWindowHighlights();
}

bool ProcessHasDialogWindow(int16_t n)
{
    // Visibility is not asked for: an invisible dialog counts too and makes HideProcess refuse.
    for (const ProcessWindowEntry& e : Table())
        if (e.owner == n && e.kind == kWindowKindModal)
            return true;
    return false;
}

void CloseProcessWindows(int16_t n)
{
    // The windows are gathered first because PatchedCloseWindow erases table entries, which would
    // invalidate a loop running over the table.
    std::vector<TbWindow*> windows;
    for (const ProcessWindowEntry& e : Table())
        if (e.owner == n)
            windows.push_back(e.window);
    for (TbWindow* w : windows)
        TbWindowDispose(w);
}

void InvalidateWindowRegion(TbWindow* window, const host::Region& region)
{
    if (!window)
        return;
    // Only the part inside the window's port counts.
    const host::Region port = host::Region::FromRect(
        { 0, 0, window->bounds.right - window->bounds.left, window->bounds.bottom - window->bounds.top });
    // Coordinates are the window's own, from its top left corner. In a window 300 wide and 200
    // high, the rectangle 250, 150, 400, 300 shrinks to 250, 150, 300, 200, and one fully outside
    // leaves no update.
    const host::Region inside = host::Region::Combine(region, port, host::Region::Op::kAnd);
    if (inside.IsEmpty())
        return;
    auto& nodes = Updates();
    auto it = std::find_if(nodes.begin(), nodes.end(), [window](const WindowUpdateNode& n) { return n.window == window; });
    // A window has at most one node, and later invalidations are merged into it. New nodes go to
    // the front, so the newest window is found first.
    if (it == nodes.end()) {
        WindowUpdateNode node;
        node.window = window;
        node.owner = ProcessOfWindow(window);
        nodes.push_front(std::move(node));
        it = nodes.begin();
    }
    it->pending = host::Region::Combine(it->pending, inside, host::Region::Op::kOr);
    it->roundStamp = TbTicksGet();
}

void InvalidateWindowRect(TbWindow* window, const TbRect& rect)
{
    InvalidateWindowRegion(window, host::Region::FromRect({ rect.left, rect.top, rect.right, rect.bottom }));
}

void ValidateWindowRect(TbWindow* window, const TbRect& rect)
{
    auto& nodes = Updates();
    auto it = std::find_if(nodes.begin(), nodes.end(), [window](const WindowUpdateNode& n) { return n.window == window; });
    if (it == nodes.end())
        return;
    it->pending = host::Region::Combine(
        it->pending, host::Region::FromRect({ rect.left, rect.top, rect.right, rect.bottom }), host::Region::Op::kDiff);
    // A node with nothing left to draw has to go, or the window would still be offered for an
    // update.
    if (it->pending.IsEmpty())
        nodes.erase(it);
}

const WindowUpdateNode* FindUpdateNode(const TbWindow* window)
{
    for (const WindowUpdateNode& n : Updates())
        if (n.window == window)
            return &n;
    return nullptr;
}

const WindowUpdateNode* FirstUpdateNodeOf(int16_t n)
{
    for (const WindowUpdateNode& node : Updates()) {
        // The owner is worked out afresh and not taken from the node, because the window may have
        // changed hands or its process ended since the invalidation.
        if (ProcessOfWindow(node.window) != n)
            continue;
        const ProcessWindowEntry* e = GetProcessWindowEntry(node.window, false);
        // Windows that are suspended or in the middle of an update keep their node and are passed
        // over, so that their update comes later.
        if (e && (e->suspendCount != 0 || e->updatingCount != 0))
            continue;
        return &node;
    }
    return nullptr;
}

void BeginWindowUpdate(TbWindow* window)
{
    // The counts go up even if nothing is pending, because EndWindowUpdate lowers them in every
    // case. The two calls must be paired.
    ++Sched().updateDepth;
    if (ProcessWindowEntry* e = GetProcessWindowEntry(window, false))
        ++e->updatingCount;
    auto& nodes = Updates();
    auto it = std::find_if(nodes.begin(), nodes.end(), [window](const WindowUpdateNode& n) { return n.window == window; });
    if (it == nodes.end() || !window)
        return;
    // Drawing is limited to the update until it ends.
    TbPort* previous = TbPortCurrent();
    TbPortSetCurrent(&window->port);
    TbScopedRegion clip;
    TbClipGetRegion(clip);
    host::Region saved = TbRegionGet(clip);
    TbRegionStore(clip, host::Region::Combine(saved, it->pending, host::Region::Op::kAnd));
    TbClipSetRegion(clip);
    TbPortSetCurrent(previous);
    // `emplace` keeps an existing clip: in a nested update the first one, from before any
    // limiting, is the one to be restored.
    SavedClips().emplace(window, std::move(saved));
    // The node goes before the drawing starts, so an invalidation made while drawing creates a new
    // node and is not lost when the update ends.
    nodes.erase(it);
}

void EndWindowUpdate(TbWindow* window)
{
    // What the update drew reaches the screen at the next composite, also when the
    // screen was composited between the invalidation and the drawing.
    TbWindowsMarkScreenChanged();
    --Sched().updateDepth;
    if (ProcessWindowEntry* e = GetProcessWindowEntry(window, false))
        --e->updatingCount;
    auto it = SavedClips().find(window);
    // There is no saved clip when nothing was pending at the start or when a nested update has
    // restored it already; the port is then left alone.
    if (it == SavedClips().end())
        return;
    TbPort* previous = TbPortCurrent();
    TbPortSetCurrent(&window->port);
    TbScopedRegion clip;
    TbRegionStore(clip, it->second);
    TbClipSetRegion(clip);
    TbPortSetCurrent(previous);
    SavedClips().erase(it);
}

void EmptyUpdateList() { Updates().clear(); }

bool RunWindowUpdate(TbWindow* window)
{
    ProcessWindowEntry* e = GetProcessWindowEntry(window, false);
    // The handler runs only in its owner and not inside an update of the same window, so that
    // drawing which triggers an update does not start over.
    if (!window->visible || !e || !e->updateHandler || e->suspendCount || e->updatingCount ||
        e->owner != CurrentEntry()) {
        // The pair without drawing in between takes the pending region off the list, so the window
        // is not offered again for the same update.
        BeginWindowUpdate(window);
        EndWindowUpdate(window);
        return false;
    }
    // Copied first, because the handler may open or close windows and thereby move the entry.
    WindowUpdateHandler handler = e->updateHandler;
    int32_t reference = e->updateRefCon;
    // The earlier value is put back afterwards instead of false, so an update inside a stretch
    // that must not yield does not end that stretch.
    bool noYield = Sched().noYield;
    Sched().noYield = true;
    BeginWindowUpdate(window);
    handler(window, reference);
    EndWindowUpdate(window);
    Sched().noYield = noYield;
    return true;
}

bool MayRunHandlerNow(int16_t n)
{
    // Decides whether a process can be borrowed for a window handler: it must be alive, visible,
    // not inside another handler and not waiting on I/O, with no no-switch count on it or on the
    // main fiber. A paused process qualifies only while it waits for an event.
    const ProcessEntry* e = ProcessEntryOf(n);
    return e && e->alive && !e->finished && n != Sched().current && !e->ioCountPtr && !e->inWindowHandler &&
           (!e->paused || e->waitsForEvent) && !e->hidden && e->noSwitchCount == 0 && Sched().mainNoSwitchCount == 0;
}

namespace {

bool Servable(TbWindow* window)
{
    // The conditions mirror those of RunWindowUpdate, but ask whether the owner could be switched
    // to instead of whether it is running.
    const ProcessWindowEntry* e = GetProcessWindowEntry(window, false);
    return e && e->updateHandler && e->suspendCount == 0 && e->updatingCount == 0 && window->visible &&
           MayRunHandlerNow(ProcessOfWindow(window));
}

// Runs inside the owner (the scheduler's window-handler request).
void RunHandlerRequest(void* window, int32_t)
{
    auto* w = static_cast<TbWindow*>(window);
    ProcessWindowEntry* e = GetProcessWindowEntry(w, false);
    // Checked once more inside the owner, since the entry may have changed between the request and
    // this call.
    if (!e || !e->updateHandler)
        return;
    WindowUpdateHandler handler = e->updateHandler;
    int32_t reference = e->updateRefCon;
    BeginWindowUpdate(w);
    handler(w, reference);
    EndWindowUpdate(w);
}

} // namespace

bool HandleUpdateOnMainFiber(TbWindow* window)
{
    // Only the main fiber can switch into a process; on a process fiber the update is left for
    // later.
    if (!window || Sched().current != 0 || !Servable(window))
        return false;
    int16_t owner = ProcessOfWindow(window);
    Sched().windowHandlerRequest = { RunHandlerRequest, window, 0 };
    // Set before the slice, so that MayRunHandlerNow refuses a second handler in the same process
    // until this one is done.
    ProcessEntryOf(owner)->inWindowHandler = 1;
    RunProcessSlice(owner);
    // A request the owner could not take stays with no effect: it is forgotten.
    Sched().windowHandlerRequest = {};
    // Looked up again because the owner may have ended during its slice.
    if (ProcessEntry* e = ProcessEntryOf(owner))
        e->inWindowHandler = 0;
    return true;
}

// The toolbox's invalidate and validate: the window's update is its entry in the
// update list.
static void PatchedInvalidateRect(TbWindow* window, const TbRect& rect) { InvalidateWindowRect(window, rect); }
static void PatchedValidateRect(TbWindow* window, const TbRect& rect) { ValidateWindowRect(window, rect); }

bool NextServableUpdate(TbEventRecord* event)
{
    // Offers updates only where HandleUpdateOnMainFiber could serve them. The event carries the
    // window's id, not its address, and its other fields are left as they are.
    if (Sched().current != 0)
        return false;
    for (const WindowUpdateNode& node : Updates())
        if (Servable(node.window)) {
            event->message = node.window->id;
            return true;
        }
    return false;
}

TbEntryRoutine ProcessWindowReplacement(uint16_t trap)
{
    // The routines have different signatures and are stored under one type. Whoever calls one must
    // cast it back to its own signature first.
    auto erase = [](auto fn) { return reinterpret_cast<TbEntryRoutine>(fn); };
    switch (trap) {
    case kTrapNewWindow:
    case kTrapNewColourWindow: return erase(&PatchedNewWindow);
    case kTrapShowWindow: return erase(&PatchedShowWindow);
    case kTrapHideWindow: return erase(&PatchedHideWindow);
    case kTrapSelectWindow: return erase(&PatchedSelectWindow);
    case kTrapCloseWindow: return erase(&PatchedCloseWindow);
    case kTrapFrontWindow: return erase(&PatchedFrontWindow);
    case kTrapSetCursor: return erase(&PatchedSetCursor);
    case kTrapModalDialog: return erase(&PatchedModalDialog);
    case kTrapInvalidateRect: return erase(&PatchedInvalidateRect);
    case kTrapValidateRect: return erase(&PatchedValidateRect);
    // Traps that are not about windows are passed on, so this one hook serves both the window and
    // the event replacements.
    default: return ProcessEventReplacement(trap);
    }
}

void InstallProcessWindows()
{
    // The framework's windows say what the next window is before they make it: a
    // floating window (service 2) or a plain system window (service 8).
    TheWindowEngineServices().windowService = [](int32_t service) {
        if (service == kWindowKindPalette || service == kWindowKindPlain)
            SetNextWindowKind(service);
    };
    SchedulerHooks& h = TheSchedulerHooks();
    h.replacementFor = ProcessWindowReplacement;
    h.releaseProcessWindows = CloseProcessWindows;
    h.hideProcessWindows = HideProcessWindows;
    h.hasDialogWindow = ProcessHasDialogWindow;
    h.emptyUpdateList = EmptyUpdateList;
    h.registerExistingWindows = [] {
        // Entries of windows closed behind the table's back (the layer's own close)
        // go first: their addresses may be reused.
        std::erase_if(Table(), [](const ProcessWindowEntry& e) { return !TbWindowIsListed(e.window); });
        Updates().remove_if([](const WindowUpdateNode& n) { return !TbWindowIsListed(n.window); });
        // Windows that exist already are given to process 1, which RegisterProcessWindow accepts
        // before that process has been created.
        for (TbWindow* w = TbWindowGetFirst(); w; w = w->next)
            RegisterProcessWindow(0, w, 1, 0);
    };
    h.routeEvent = RouteEvent;
    // Set only if nobody has claimed it yet, so a handler installed earlier stays. The other hooks
    // assigned here replace what was there.
    if (!h.eventObtained)
        h.eventObtained = [](const TbEventRecord&) { ShowFrontProcessMenuBar(); };
    TbEventsSetUpdateSource(NextServableUpdate);
    h.handEvent = [](int16_t n, V7QEvent* event) { PostProcessEvent(event->Record(), n); };
}
