// Routing events to processes, their queues, and the scheduler's event entries.
#include "app/ProcessEvents.h"

#include "app/ApplicationStart.h"
#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "app/services/MenuBarServices.h"
#include "app/ProcessWindows.h"
#include "app/Scheduler.h"
#include "framework/windows/EventServices.h"
#include "host/InputState.h"
#include "toolbox/Events.h"
#include "toolbox/Ticks.h"

#include <map>
#include <string>
#include "toolbox/Windows.h"

namespace {

// Both hooks are null until SetProcessIdleHook or SetProcessEventFilter installs one, and
// NextProcessEvent is where they are called.
void (*gIdleHook)() = nullptr;
bool (*gEventFilter)(const TbEventRecord& event) = nullptr;

// Activation state for the whole program, not per process. There is one slot for a window to
// activate and one to deactivate; PostProcessEvent fills them and MakePendingActivation turns them
// into events. They are plain window pointers, so ForgetPendingActivations has to clear them when
// a window goes away.
struct EventGlobals {
    TbWindow* toActivate = nullptr;
    TbWindow* toDeactivate = nullptr;
    TbWindow* lastActivated = nullptr;
    bool background = false;
    uint32_t activateOnlyCalls = 0;
} gEv;

constexpr uint16_t kMaskUpdate = 1u << kEventUpdate;
constexpr uint16_t kMaskActivate = 1u << kEventActivate;

bool IsMouseOrKey(uint16_t what) { return what >= kEventMouseDown && what <= kEventAutoKey; }

// For these three kinds the message is a window id; for others it must not be looked up as one.
bool NamesWindow(uint16_t what) { return what == kEventUpdate || what == kEventActivate || what == kEventWindowActivation; }

// The record keeps an id and not a pointer, so an event that outlives its window finds null here.
TbWindow* WindowOf(const TbEventRecord& r) { return TbWindowFromId(r.message); }

// The vertical half goes in the high 16 bits: v 1 and h 2 give 0x00010002. The casts to uint16_t
// keep a negative h from spreading its sign over v.
uint32_t PackPoint(TbPoint p) { return (uint32_t(uint16_t(p.v)) << 16) | uint16_t(p.h); }
TbPoint UnpackPoint(uint32_t v) { return { int16_t(v >> 16), int16_t(v & 0xFFFF) }; }

// The time and the mouse position are those of this moment, not of any earlier cause. Some callers
// then overwrite the position to carry a value of their own.
TbEventRecord MakeRecord(uint16_t what, uint32_t message, uint16_t modifiers)
{
    TbEventRecord r {};
    r.what = what;
    r.message = message;
    r.when = TbTicksGet();
    TbMouseGetGlobal(&r.where);
    r.modifiers = modifiers;
    return r;
}

bool OwnedBy(TbWindow* w, int16_t n) { return w && ProcessOfWindow(w) == n; }

// An activate event for a pending (de)activation of one of n's windows, or null.
V7QEvent* MakePendingActivation(int16_t n, bool take)
{
    // The deactivation is handed out first when both windows belong to the same process. The low
    // modifier bit tells the two apart: 128 deactivates, 129 activates. Without take the slot
    // stays filled, so a later call finds it again. The caller must release the event.
    if (OwnedBy(gEv.toDeactivate, n)) {
        auto* ev = new V7QEvent(MakeRecord(kEventActivate, gEv.toDeactivate->id, 128));
        if (take)
            gEv.toDeactivate = nullptr;
        return ev;
    }
    if (OwnedBy(gEv.toActivate, n)) {
        auto* ev = new V7QEvent(MakeRecord(kEventActivate, gEv.toActivate->id, 129));
        if (take)
            gEv.toActivate = nullptr;
        return ev;
    }
    return nullptr;
}

V7QEvent* MakeUpdate(int16_t n)
{
    // Updates are not queued but made on request from the update list. Nothing is taken off the
    // list here, so the same window can come up again until it has been updated.
    const WindowUpdateNode* node = FirstUpdateNodeOf(n);
    return node ? new V7QEvent(MakeRecord(kEventUpdate, node->window->id, 0)) : nullptr;
}

// Events that belong to no process go to process 1 while it lives: 0 gives 1, or 0 when process 1
// is gone. Any other number comes back unchanged and unchecked.
int16_t LiveOr1(int16_t n)
{
    if (n)
        return n;
    const ProcessEntry* p = ProcessEntryOf(1);
    return p && p->alive ? 1 : 0;
}

TbWindow* KeyWindow() { return FrontDocumentWindow(); }

int16_t OwnerOfKeyWindow() { return LiveOr1(ProcessOfWindow(KeyWindow())); }

TbEventRecord NullRecord()
{
    return MakeRecord(kEventNull, 0, TbModifiersGet());
}

// Serves a patched wait or get from the current process's queue.
bool ServeFromQueue(uint16_t mask, TbEventRecord* event, uint32_t sleepTicks, bool yield)
{
    // Current is not 0 here: every caller sends process 0 to the event layer first, and the entry
    // is used below without a test.
    int16_t n = Sched().current;
    ProcessEntry* e = ProcessEntryOf(n);
    // Copies the record out, then drops the reference that came with the event; a caller may pass
    // no record and still consume the event.
    auto answer = [event](V7QEvent* ev) {
        if (event)
            *event = ev->Record();
        ev->Release();
        return true;
    };
    if (V7QEvent* ev = PeekOrTakeProcessEvent(n, mask, true))
        return answer(ev);
    if (yield || sleepTicks > 0) {
        // An event left from an earlier wait must go, or it would be taken below for the answer to
        // this one.
        if (e->pendingEvent) {
            e->pendingEvent->Release();
            e->pendingEvent = nullptr;
        }
        // Both fields have to be set before the yield, since they describe the wait while other
        // processes run.
        e->waitsForEvent = 1;
        e->eventMask = mask;
        if (sleepTicks > 0)
            DelayProcess(n, sleepTicks);
        YieldProcess();
        e->waitsForEvent = 0;
        // An event handed over during the wait comes with its reference, which passes to this
        // function. If there is none, the queue is searched once more before the wait counts as
        // empty.
        if (V7QEvent* got = e->pendingEvent) {
            e->pendingEvent = nullptr;
            return answer(got);
        }
        if (V7QEvent* ev = PeekOrTakeProcessEvent(n, mask, true))
            return answer(ev);
    }
    if (event)
        *event = NullRecord();
    return false;
}

// Tells which requests bypass the process queue. A nonzero patchContext means that a patched call
// is already running, so a call made from inside it reaches the event layer and does not start on
// the queue again.
bool GoesToLayer(uint16_t mask)
{
    return Sched().current == 0 || Sched().patchContext != 0 || mask == 0 || mask == kMaskActivate ||
           mask == 0x8100 || mask == 0x8140;
}

// A busy loop that polls and receives nothing yields once in a while.
void CountFruitlessPoll()
{
    // The yield needs both limits: more than kFruitlessPolls polls and more than kFruitlessTicks
    // since the last event. The count goes on rising until the time has passed too, then starts
    // again from 0.
    ProcessEntry* e = ProcessEntryOf(Sched().current);
    if (!e)
        return;
    if (++e->pollsSinceEvent > kFruitlessPolls && TbTicksGet() - e->lastEventTicks > kFruitlessTicks) {
        e->pollsSinceEvent = 0;
        YieldProcess();
    }
}

bool PatchedWaitNext(uint16_t mask, TbEventRecord* event, uint32_t sleepTicks, void* region)
{
    if (GoesToLayer(mask)) {
        // The entry that was in place before the patch is preferred; the layer's own routine
        // serves when none was saved.
        auto saved = reinterpret_cast<TbWaitNextEventProc>(SchedulerSavedEntry(kTrapWaitNextEvent));
        return (saved ? saved : TbEventWaitNextLayer)(mask, event, sleepTicks, region);
    }
    // A modal dialog of a process asked to abort ends as if Return was typed.
    if (ProcessEntry* e = ProcessEntryOf(Sched().current); e && e->modalCount > 0) {
        SchedulerHooks& h = TheSchedulerHooks();
        if (h.abortRequested && h.abortRequested(Sched().current)) {
            // The message holds the key code in its second byte and the character in its lowest:
            // 0x24 and 13 give 0x240D. This comes before the queue is read, so waiting events do
            // not delay the abort.
            if (event)
                *event = MakeRecord(kEventKeyDown, 13 | (0x24u << 8), 0);
            return true;
        }
    }
    CountFruitlessPoll();
    // Set while the queue is served, so that nested event calls go to the layer. It was 0 on
    // arrival, as GoesToLayer checked, and must be 0 again afterwards or every later call would
    // bypass the queue.
    Sched().patchContext = 4;
    bool got = ServeFromQueue(mask, event, sleepTicks, false);
    Sched().patchContext = 0;
    return got;
}

bool PatchedGetNext(uint16_t mask, TbEventRecord* event)
{
    if (GoesToLayer(mask)) {
        // A loop that asks only for activations gets one for the front window now and then.
        if (mask == kMaskActivate && ++gEv.activateOnlyCalls > 500) {
            // Reached on the 501st such call. The count restarts even when there is no front
            // window.
            gEv.activateOnlyCalls = 0;
            if (TbWindow* front = TbWindowGetFront()) {
                if (event)
                    *event = MakeRecord(kEventActivate, front->id, 1);
                return true;
            }
        }
        auto saved = reinterpret_cast<TbGetNextEventProc>(SchedulerSavedEntry(kTrapGetNextEvent));
        return saved ? saved(mask, event) : TbEventFetch(mask, event, true);
    }
    // A request served from the queue shows that the program does more than wait for activations,
    // so the count starts over.
    gEv.activateOnlyCalls = 0;
    CountFruitlessPoll();
    Sched().patchContext = 3;
    // The mask 0xFFFE is taken as a request for every event. With no sleep and no yield this only
    // looks at what is there now.
    bool got = ServeFromQueue(mask == uint16_t(-2) ? kEveryEvent : mask, event, 0, false);
    Sched().patchContext = 0;
    return got;
}

bool PatchedEventAvail(uint16_t mask, TbEventRecord* event)
{
    // Only peeks: the event stays where it is for a later get. Process 0 and nested calls use the
    // saved entry instead.
    if (Sched().current != 0 && Sched().patchContext == 0)
        return ProcessEventAvailable(mask, event);
    auto saved = reinterpret_cast<TbEventAvailProc>(SchedulerSavedEntry(kTrapEventAvail));
    return saved ? saved(mask, event) : TbEventFetch(mask, event, false);
}

// The replaced routine has no parameter that could name its trap, so the template makes one
// function for each.
template <uint16_t Trap, int16_t Context>
bool PatchedMouse()
{
    // Unlike the event patches, this can run inside another patched call, so the earlier context
    // is put back and not simply cleared.
    int16_t old = Sched().patchContext;
    Sched().patchContext = Context;
    auto saved = reinterpret_cast<TbMouseProc>(SchedulerSavedEntry(Trap));
    bool answer = saved ? saved() : false;
    Sched().patchContext = old;
    return answer;
}

bool IsEditShortcut(const TbEventRecord& e)
{
    if (!(e.modifiers & (kModifierCommand | kModifierControl)))
        return false;
    uint8_t code = uint8_t(e.message >> 8);
    uint8_t c = uint8_t(e.message);
    // Each letter is accepted as key code, capital, small letter or control character: for C these
    // are 0x43 in either byte, 0x63 and 3. The control forms matter because Control can change the
    // character that arrives.
    for (char k : { 'A', 'C', 'V', 'X', 'Z' })
        if (code == uint8_t(k) || c == uint8_t(k) || c == uint8_t(k | 0x20) || c == uint8_t(k - 'A' + 1))
            return true;
    return false;
}

// Gives the process that gets the key, or 0 when the key was used up here or has no taker. Key
// releases skip the special combinations, so each of them acts on the press alone.
int16_t RouteKey(const TbEventRecord& event)
{
    ProcessEventServices& s = TheProcessEventServices();
    uint8_t c = uint8_t(event.message), code = uint8_t(event.message >> 8);
    bool shift = event.modifiers & kModifierShift;
    bool commandOrControl = event.modifiers & (kModifierCommand | kModifierControl);
    if (event.what != kEventKeyUp) {
        if (code == 0x65 && commandOrControl && shift) { // F9: the runtime explorer
            if (s.openRuntimeExplorer)
                s.openRuntimeExplorer(true);
            return 0;
        }
        // Control with Escape is swallowed and reaches no process.
        if (c == 27 && (event.modifiers & kModifierControl))
            return 0;
    }
    // While a process holds the key interrupt, it gets the keys whatever window is in front. The
    // combination tested below requests the runtime interrupt and ends that hold.
    if (int16_t interrupt = Sched().keyInterruptProcess) {
        if (event.what != kEventKeyUp && (c & ~0x20) == 8 && commandOrControl && shift) {
            if (s.setRuntimeInterrupt)
                s.setRuntimeInterrupt();
            Sched().keyInterruptProcess = 0;
            return 0;
        }
        return interrupt;
    }
    // Edit shortcuts follow the front modal window, which need not be a document window; other
    // keys go to the front document window.
    TbWindow* target = IsEditShortcut(event) ? FrontModalWindow() : KeyWindow();
    return LiveOr1(ProcessOfWindow(target));
}

} // namespace

ProcessEventServices& TheProcessEventServices()
{
    static ProcessEventServices services;
    return services;
}

// A forced modal window wins over everything. Otherwise the first visible window in the list whose
// entry is both active and activatable is taken, and the key window if there is none.
TbWindow* FrontModalWindow()
{
    if (TbWindow* forced = GetForcedModalWindow())
        return forced;
    for (TbWindow* w = TbWindowGetFirst(); w; w = w->next) {
        if (!w->visible)
            continue;
        const ProcessWindowEntry* e = GetProcessWindowEntry(w, false);
        if (e && e->active && e->activatable)
            return w;
    }
    return KeyWindow();
}

void ShowProcessMenuBar(int16_t n)
{
    if (n <= 0)
        n = 1;
    // Without this test each call would make the bar current again and post another event.
    if (n == Sched().shownMenuBarProcess)
        return;
    const ProcessEntry* e = ProcessEntryOf(n);
    if (!e || !e->alive)
        return;
    // An ending process does not get its bar shown; the bar on screen stays, and so does
    // shownMenuBarProcess.
    if (auto* record = static_cast<taskuser*>(ProcessTaskUser(n)); record && record->ending)
        return;
    if (V7QMenuBar* bar = GetProcessMenuBar(n))
        bar->MakeCurrent();
    // Recorded even when the process has no bar of its own, because application events without a
    // target go to this process.
    Sched().shownMenuBarProcess = n;
    PostApplicationEvent(1, 0x43485442 /* 'CHTB' */, 0);
}

void ShowFrontProcessMenuBar()
{
    ShowProcessMenuBar(LiveOr1(ProcessOfWindow(FrontDocumentWindow())));
}

void PostProcessEvent(const TbEventRecord& record, int16_t n)
{
    // Events for a process that is dead, finished or without a queue are dropped without notice.
    ProcessEntry* e = ProcessEntryOf(n);
    if (!e || !e->alive || e->finished || !e->eventQueue)
        return;
    TbWindow* window = NamesWindow(record.what) ? WindowOf(record) : nullptr;
    switch (record.what) {
    case kEventUpdate:
        // Kept in the update list; made into an event when the owner asks.
        if (window)
            InvalidateWindowRect(window, { 0, 0, int16_t(window->bounds.bottom - window->bounds.top),
                                           int16_t(window->bounds.right - window->bounds.left) });
        return;
    case kEventActivate: {
        if (!window || !window->visible)
            return;
        int32_t kind = GetProcessWindowKind(window);
        if (kind != 1 && kind != 4 && kind != 5 && kind != 6)
            return;
        bool activate = (record.modifiers & kModifierActive) != 0;
        // An activation counts only for the key window of a program in the foreground. A
        // deactivation counts only when the window is no longer the key window or the program is
        // in the background. Requests that no longer match the present state are ignored.
        if (activate && window == KeyWindow() && !gEv.background) {
            if (window == gEv.lastActivated && gEv.toActivate) {
                if (gEv.toActivate != window)
                    gEv.toActivate = nullptr;
            } else {
                gEv.toActivate = window;
                gEv.lastActivated = window;
            }
        } else if (!activate && (window != KeyWindow() || gEv.background)) {
            gEv.toDeactivate = window;
        }
        // Opposite requests for one window cancel out. If the program goes to the background and
        // returns before the process asks for events, its front window sits in both slots, and the
        // process hears of neither change.
        if (gEv.toActivate && gEv.toActivate == gEv.toDeactivate)
            gEv.toActivate = gEv.toDeactivate = nullptr;
        return;
    }
    case kEventWindowActivation: {
        // A pair for the same window with opposite activate bits cancels out.
        uint16_t bit = record.modifiers & 1;
        V7QEventQueue& q = *e->eventQueue;
        // Only an event with the opposite bit is looked for; a second one with the same bit is
        // queued as well.
        for (int32_t i = 0; i < q.Count(); ++i) {
            const TbEventRecord& r = q.At(i)->Record();
            if (r.what == kEventWindowActivation && r.message == record.message && (r.modifiers & 1) != bit) {
                q.RemoveAt(i);
                return;
            }
        }
        break;
    }
    default: break;
    }
    auto* event = new V7QEvent(record);
    e->eventQueue->Post(event);
    // The queue keeps its own reference, so the one from new is given back here.
    event->Release();
    V7QEventQueue& q = *e->eventQueue;
    // Over the limit, the oldest event of the listed kinds is dropped, at most one for each post.
    // Other kinds, such as application events, are kept, so the queue can still grow past the
    // limit with them.
    if (q.Count() > kProcessQueueLimit)
        for (int32_t i = 0; i < q.Count(); ++i) {
            uint16_t what = q.At(i)->What();
            if (what == kEventMouseDown || what == kEventMouseUp || what == kEventKeyDown || what == kEventAutoKey ||
                what == kEventWindowActivation) {
                q.RemoveAt(i);
                break;
            }
        }
}

void PostWindowActivation(int16_t owner, TbWindow* window, TbWindow* other, bool activate, bool)
{
    TbEventRecord r = MakeRecord(kEventWindowActivation, window->id, activate ? 1 : 0);
    // The second window's id travels in the position field, 0 when there is none; a receiver has
    // to pack the point again to read it.
    r.where = UnpackPoint(other ? other->id : 0);
    PostProcessEvent(r, owner);
}

void PostApplicationEvent(int16_t n, uint32_t code, uint32_t value)
{
    // Without a target the event goes to the process whose menu bar is shown, or to process 1.
    if (n <= 0)
        n = LiveOr1(Sched().shownMenuBarProcess);
    TbEventRecord r = MakeRecord(kEventApplication, code, 0);
    r.where = UnpackPoint(value);
    PostProcessEvent(r, n);
}

namespace {

// A name does not fit in an event record, so it waits here while its ticket travels as the event's
// value.
std::map<uint32_t, std::string>& NamedMethodTickets()
{
    static std::map<uint32_t, std::string> tickets;
    return tickets;
}

} // namespace

bool PostNamedMethodEvent(int16_t n, uint32_t code, const std::string& name)
{
    if (n <= 0)
        n = LiveOr1(Sched().shownMenuBarProcess);
    const ProcessEntry* e = ProcessEntryOf(n);
    // Checked before a ticket is made, since PostProcessEvent would drop the event and the name
    // would stay in the map with nobody to collect it.
    if (!e || !e->alive || e->finished || name.empty())
        return false;
    static uint32_t last = 0;
    // 0 is the plain event's value (no name); tickets wrap past it.
    if (++last == 0)
        ++last;
    // The name is stored before the event is posted, so the ticket is valid as soon as the event
    // can be read.
    NamedMethodTickets()[last] = name;
    PostApplicationEvent(n, code, last);
    return true;
}

// A ticket works once: a second call with it gives false and leaves name untouched.
bool TakeNamedMethodEvent(uint32_t ticket, std::string& name)
{
    auto& tickets = NamedMethodTickets();
    const auto found = tickets.find(ticket);
    if (found == tickets.end())
        return false;
    name = found->second;
    tickets.erase(found);
    return true;
}

// Chooses the next event for process n from three sources: its queue, the pending activation slots
// and the update list. The result carries a reference that the caller must release, also when it
// was only peeked at.
V7QEvent* PeekOrTakeProcessEvent(int16_t n, uint16_t mask, bool take)
{
    ProcessEntry* e = ProcessEntryOf(n);
    if (!e || !e->alive || !e->eventQueue)
        return nullptr;
    V7QEventQueue& q = *e->eventQueue;
    for (;;) {
        V7QEvent* result = nullptr;
        int32_t index = -1;
        for (int32_t i = 0; i < q.Count(); ++i)
            if (EventInMask(q.At(i)->What(), mask)) {
                index = i;
                break;
            }
        if (index >= 0) {
            V7QEvent* ev = q.At(index);
            // Activations and updates go ahead of a waiting mouse or key event, but not ahead of
            // other queued kinds. An update is held back when the last event taken was one too, so
            // a window that keeps asking to be drawn cannot shut out a click: they come as update,
            // click, update.
            if (IsMouseOrKey(ev->What())) {
                if (mask & kMaskActivate)
                    result = MakePendingActivation(n, take);
                if (!result && (mask & kMaskUpdate) && !e->lastWasUpdate)
                    result = MakeUpdate(n);
            }
            if (!result) {
                // A window closed meanwhile: its event is dropped and the search goes on.
                if (NamesWindow(ev->What()) && !WindowOf(ev->Record())) {
                    // Done even when only peeking. The search restarts because the removal shifts
                    // the indexes.
                    q.RemoveAt(index);
                    continue;
                }
                // Retained before the removal, which gives up the queue's reference and could
                // otherwise free the event.
                ev->Retain();
                result = ev;
                if (take)
                    q.RemoveAt(index);
            }
        } else {
            // No queued event matches, so an update has no input to hold up and lastWasUpdate is
            // not asked.
            if (mask & kMaskActivate)
                result = MakePendingActivation(n, take);
            if (!result && (mask & kMaskUpdate))
                result = MakeUpdate(n);
        }
        // A peek leaves the flag alone, so the take that follows makes the same choice.
        if (take && result)
            e->lastWasUpdate = result->What() == kEventUpdate;
        return result;
    }
}

// Searches the queues of all live processes, as a window's event need not lie with its owner. The
// pending slots are not touched; ForgetPendingActivations clears those.
void RemoveWindowEventsFromQueues(TbWindow* window)
{
    if (!window)
        return;
    uint32_t id = window->id;
    for (int16_t n = 1; n <= ProcessCount(); ++n) {
        ProcessEntry* e = ProcessEntryOf(n);
        if (e->alive && e->eventQueue)
            e->eventQueue->RemoveIf([id](const V7QEvent& ev) {
                return (ev.What() == kEventUpdate || ev.What() == kEventActivate ||
                        ev.What() == kEventWindowActivation) && ev.Message() == id;
            });
    }
}

void ForgetPendingActivations(TbWindow* window)
{
    if (gEv.toActivate == window)
        gEv.toActivate = nullptr;
    if (gEv.toDeactivate == window)
        gEv.toDeactivate = nullptr;
    if (gEv.lastActivated == window)
        gEv.lastActivated = nullptr;
}

TbWindow* PendingActivation() { return gEv.toActivate; }
TbWindow* PendingDeactivation() { return gEv.toDeactivate; }

// Empties both places where input can wait: the current process's queue and the event layer
// beneath it. Window activations in the queue go too, while updates and application events stay.
void FlushProcessMouseKeyEvents()
{
    if (ProcessEntry* e = ProcessEntryOf(Sched().current))
        if (e->eventQueue)
            e->eventQueue->RemoveIf(
                [](const V7QEvent& ev) { return IsMouseOrKey(ev.What()) || ev.What() == kEventWindowActivation; });
    TbEventsFlush(0x3E, 0);
}

bool ApplicationInBackground() { return gEv.background; }

namespace {
// 0 means none. A process set here gets its own copy of mouse and key presses, in addition to the
// normal routing.
int16_t gEventHandlerProcess = 0;
} // namespace

namespace {
bool gContextualClick = false;
bool gRightClick = false;
} // namespace

// Clears the pending activations, the background state, the handler process and the click flags.
// The idle hook, the event filter and the stored method names are left as they are.
void ResetProcessEvents()
{
    gEv = EventGlobals {};
    gEventHandlerProcess = 0;
    gContextualClick = gRightClick = false;
}

void SetEventHandlerProcess(int16_t n) { gEventHandlerProcess = n; }
int16_t EventHandlerProcess() { return gEventHandlerProcess; }

bool ContextualClickFlag() { return gContextualClick; }
bool RightClickFlag() { return gRightClick; }

void SetSecondaryClickFlags(bool on)
{
    gContextualClick = on;
    gRightClick = on;
}

// Answers with the process that should get the event. 0 means that nobody gets it or that it was
// dealt with here.
int16_t RouteEvent(const TbEventRecord& event)
{
    // The right button is read at the press, and the flags hold until the next press or an
    // explicit change.
    if (event.what == kEventMouseDown)
        SetSecondaryClickFlags(HostInputIsKeyDown(kHostKeyRightButton));
    if (gEventHandlerProcess != 0 &&
        (event.what == kEventMouseDown || event.what == kEventKeyDown || event.what == kEventAutoKey))
        PostProcessEvent(event, gEventHandlerProcess);
    int16_t interrupt = Sched().keyInterruptProcess;
    switch (event.what) {
    case kEventOperatingSystem: {
        // The wheel goes to the window under the pointer, not to the key window, and to nobody
        // when that window cannot be reached.
        if ((event.message >> 24) == (kOsWheelMessage >> 24)) {
            TbWindow* w = nullptr;
            TbWindowFindAtPoint(event.where, &w);
            return w && IsWindowReachable(w) ? ProcessOfWindow(w) : int16_t(0);
        }
        if ((event.message >> 24) != 1)
            return OwnerOfKeyWindow();
        bool resume = (event.message & kOsResumeBit) != 0;
        // Must be set before the event below is posted, because PostProcessEvent reads it to
        // decide whether the activation counts.
        gEv.background = !resume;
        TbWindow* front = KeyWindow();
        UpdateWindowHighlights();
        if (front) {
            TbEventRecord a = MakeRecord(kEventActivate, front->id, uint16_t(128 | (resume ? 1 : 0)));
            PostProcessEvent(a, LiveOr1(ProcessOfWindow(front)));
        }
        return 0;
    }
    case kEventMouseDown: {
        TbWindow* w = nullptr;
        int16_t part = TbWindowFindAtPoint(event.where, &w);
        TbWindow* forced = GetForcedModalWindow();
        // While a window is forced modal, a click elsewhere goes to its owner and neither closes a
        // pop-up nor activates another window.
        if (forced && w != forced)
            return LiveOr1(ProcessOfWindow(forced));
        if (TbWindow* transient = GetTransientWindow(); transient && w != transient) {
            // Forgotten before it is disposed of, so nothing finds a dead window there. The click
            // is not used up by this and is routed on below.
            SetTransientWindow(nullptr); // a click outside the pop-up closes it
            TbWindowDispose(transient);
        }
        // The interrupting process takes the click before the window under it can be activated.
        if (interrupt)
            return interrupt;
        int16_t target = 0;
        switch (part) {
        case kTbInDesk: target = 0; break;
        case kTbInMenuBar: target = OwnerOfKeyWindow(); break;
        case kTbInContent:
            // Palettes get the click without being activated, so the window being worked in stays
            // as it is.
            if (GetProcessWindowKind(w) != kWindowKindPalette)
                ActivateProcessWindow(w, false, false);
            target = ProcessOfWindow(w);
            break;
        case kTbInDrag:
            if (!IsWindowReachable(w))
                return 0; // a modal dialog lies in front
            if (GetProcessWindowKind(w) != kWindowKindPalette)
                ActivateProcessWindow(w, false, false);
            target = ProcessOfWindow(w);
            break;
        default: target = ProcessOfWindow(w); break;
        }
        UpdateWindowHighlights();
        return target;
    }
    case kEventMouseUp: {
        TbWindow* w = nullptr;
        TbWindowFindAtPoint(event.where, &w);
        return interrupt ? interrupt : ProcessOfWindow(w);
    }
    case kEventKeyDown:
    case kEventAutoKey:
    case kEventKeyUp: return RouteKey(event);
    case kEventUpdate: {
        TbWindow* w = WindowOf(event);
        int16_t owner = ProcessOfWindow(w);
        // If the update could not be drawn at once, its owner's number is returned and the owner
        // gets the event.
        if (owner && HandleUpdateOnMainFiber(w))
            return 0; // drawn inside its owner already
        if (!owner && w) { // nobody draws it: the update is consumed
            BeginWindowUpdate(w);
            EndWindowUpdate(w);
        }
        return owner;
    }
    case kEventActivate: {
        TbWindow* w = WindowOf(event);
        if (!w || !IsWindowReachable(w))
            return 0;
        return ProcessOfWindow(w);
    }
    case kEventHighLevel:
        // For this kind the message holds the event class and the position holds the event's id,
        // packed as two 16-bit halves. A quit request is posted for the program and not given to
        // one process.
        if (event.message == 0x61657674 /* 'aevt' */ && PackPoint(event.where) == 0x71756974 /* 'quit' */) {
            PostQuitRequest();
            return 0;
        }
        return OwnerOfKeyWindow();
    default: return OwnerOfKeyWindow();
    }
}

// Process 0 looks without sleeping, whatever sleepTicks says. Another process sleeps only when
// sleepTicks is above 0.
bool WaitNextProcessEvent(uint16_t mask, TbEventRecord* event, uint32_t sleepTicks)
{
    if (Sched().current == 0)
        return TbEventWaitNextLayer(mask, event, 0, nullptr);
    return ServeFromQueue(mask, event, sleepTicks, false);
}

bool ProcessEventAvailable(uint16_t mask, TbEventRecord* event)
{
    if (V7QEvent* ev = PeekOrTakeProcessEvent(Sched().current, mask, false)) {
        if (event)
            *event = ev->Record();
        // Peeking also gives a reference, which has to be released although the event stays
        // available.
        ev->Release();
        return true;
    }
    // A loop that only tests for events gives up its turn here once its time slice is over.
    // Nothing is looked up again afterwards, so an event that arrives meanwhile is found by the
    // next call.
    YieldIfSliceOver();
    if (event)
        *event = NullRecord();
    return false;
}

// Gives the routine to install for a trap, or null for a trap that is left alone. The type is
// erased here, so whoever calls the result must use the trap's own signature.
TbEntryRoutine ProcessEventReplacement(uint16_t trap)
{
    auto erase = [](auto fn) { return reinterpret_cast<TbEntryRoutine>(fn); };
    switch (trap) {
    case kTrapWaitNextEvent: return erase(&PatchedWaitNext);
    case kTrapGetNextEvent: return erase(&PatchedGetNext);
    case kTrapEventAvail: return erase(&PatchedEventAvail);
    case kTrapStillDown: return erase(&PatchedMouse<kTrapStillDown, 6>);
    case kTrapWaitMouseUp: return erase(&PatchedMouse<kTrapWaitMouseUp, 7>);
    default: return nullptr;
    }
}

bool WaitForProcessEvent(uint16_t mask, TbEventRecord* event)
{
    if (Sched().current == 0)
        return TbEventFetch(mask, event, true);
    // Yields once when nothing is waiting and can still come back with false, so callers have to
    // loop.
    return ServeFromQueue(mask, event, 0, true);
}

int16_t GetNextProcessEvent(uint16_t mask, TbEventRecord* event)
{
    if (ProcessEntry* e = ProcessEntryOf(Sched().current))
        e->inWindowHandler = 0;
    if (mask == uint16_t(-2))
        mask = kEveryEvent;
    // 257 is 0x0101, true in both bytes; NextProcessEvent compares with exactly this value.
    return WaitForProcessEvent(mask, event) ? 257 : 0;
}

// Adds to the plain get a filter, the drawing of windows that have an update handler, and the idle
// hook. An event used up by the filter or the handler is reported as 0 with a null record, and the
// idle hook is not called for it.
int16_t NextProcessEvent(uint16_t mask, TbEventRecord* event, uint32_t sleepTicks)
{
    bool got;
    if (sleepTicks > 0) {
        YieldIfSliceOver();
        got = Sched().current == 0 ? TbEventWaitNextLayer(mask, event, sleepTicks, nullptr)
                                   : ServeFromQueue(mask, event, sleepTicks, false);
    } else {
        got = GetNextProcessEvent(mask, event) == 257;
    }
    if (got && event && event->what != kEventNull && gEventFilter && gEventFilter(*event)) {
        *event = NullRecord();
        return 0;
    }
    // The process that holds the key interrupt gets its updates as events and draws them itself.
    // For others, an update that RunWindowUpdate does not carry out is passed on to the caller.
    if (got && event && event->what == kEventUpdate && Sched().current != Sched().keyInterruptProcess) {
        TbWindow* w = WindowOf(*event);
        const ProcessWindowEntry* e = GetProcessWindowEntry(w, false);
        if (w && e && e->updateHandler && RunWindowUpdate(w)) {
            *event = NullRecord(); // handled here
            return 0;
        }
    }
    if (!got && gIdleHook)
        gIdleHook();
    return got ? 257 : 0;
}

void SetProcessIdleHook(void (*idle)()) { gIdleHook = idle; }

void SetProcessEventFilter(bool (*filter)(const TbEventRecord& event)) { gEventFilter = filter; }
