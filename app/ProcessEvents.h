// Process events: the layer's one queue is pumped by the scheduler, each event is
// routed to the process that owns its window (RouteEvent) and posted to that
// process's own queue (PostProcessEvent). A process asking the layer for an event is
// served from its own queue by the scheduler's event entries, yielding while nothing
// is there. Update and activate events are made per process when taken, from the
// update list and the pending activations, so a process sees only its windows.
//
// Kinds of the system's own: 38 process-window activation (message the window's id,
// `where` the other window's id, modifiers 1 activate / 0 deactivate), 40
// application event (message the code, `where` the value).
#pragma once

#include <string>

#include "toolbox/Traps.h"

#include <cstdint>

struct TbWindow;
struct TbEventRecord;
class V7QEvent;

inline constexpr uint16_t kEventWindowActivation = 38;
inline constexpr uint16_t kEventApplication = 40;
inline constexpr int32_t kProcessQueueLimit = 200;
// A process yields once after this many fruitless polls spanning this many ticks.
inline constexpr uint32_t kFruitlessPolls = 60;
inline constexpr uint32_t kFruitlessTicks = 30;

// What routing asks of the debugger and the language runtime.
struct ProcessEventServices {
    // With ownProcess the explorer runs in a process of its own (the Shift key state
    // of the menu choice; the key combination always asks for it).
    void (*openRuntimeExplorer)(bool ownProcess) = nullptr;
    void (*setRuntimeInterrupt)() = nullptr;
};
ProcessEventServices& TheProcessEventServices();

// The window that takes keys: the front modal window for the edit shortcuts (command
// or control with A, C, V, X, Z), the front document window otherwise.
TbWindow* FrontModalWindow();
// Shows process n's menu bar (and tells process 1 with the application event
// 'CHTB'), unless it is shown already or n is ending; the front window's owner's.
void ShowProcessMenuBar(int16_t n);
void ShowFrontProcessMenuBar();

// Posting to process n by the rules of its kind (nothing when n has ended).
void PostProcessEvent(const TbEventRecord& record, int16_t n);
void PostWindowActivation(int16_t owner, TbWindow* window, TbWindow* other, bool activate, bool deliverDirectly);
void PostApplicationEvent(int16_t n, uint32_t code, uint32_t value);
// An application event that names a project method to run ('EXEN', 'EXEM', 'EXND',
// 'EXDN'): the name is kept here under a ticket that is the event's value. Only what
// the program's own processes post through this call carries a ticket, so an event
// from elsewhere names nothing. False when the process cannot take the event.
bool PostNamedMethodEvent(int16_t n, uint32_t code, const std::string& name);
// The name kept under the ticket, given once; false for an unknown ticket.
bool TakeNamedMethodEvent(uint32_t ticket, std::string& name);
// The first event of n's queue in the mask (made updates and activations included),
// taken out when `take`; retained, or null.
V7QEvent* PeekOrTakeProcessEvent(int16_t n, uint16_t mask, bool take);
// Every live process's queued update, activate and kind-38 events of the window go.
void RemoveWindowEventsFromQueues(TbWindow* window);
void ForgetPendingActivations(TbWindow* window);
TbWindow* PendingActivation();
TbWindow* PendingDeactivation();
void FlushProcessMouseKeyEvents();
bool ApplicationInBackground();
void ResetProcessEvents();

// The process an event goes to (0: none, or handled here).
int16_t RouteEvent(const TbEventRecord& event);
// The event handler process (0: none): routing posts it a copy of every mouse-down
// and key event as well, whichever process the event goes to.
void SetEventHandlerProcess(int16_t n);
int16_t EventHandlerProcess();
// The two secondary-click flags: routing sets both on every mouse down (true when the
// secondary button was down with it); record entry clears them once it has handled
// the click.
bool ContextualClickFlag();
bool RightClickFlag();
void SetSecondaryClickFlags(bool on);

// On a process: served from its queue; on the main fiber: the layer.
bool WaitNextProcessEvent(uint16_t mask, TbEventRecord* event, uint32_t sleepTicks);
bool ProcessEventAvailable(uint16_t mask, TbEventRecord* event);
// On the main fiber the layer's fetch without sleeping; on a process one yield, and
// the event the scheduler handed over (a null event when none).
bool WaitForProcessEvent(uint16_t mask, TbEventRecord* event);
// Yields once and answers 257 with the event the scheduler handed over, else 0 (mask
// -2 means every event).
int16_t GetNextProcessEvent(uint16_t mask, TbEventRecord* event);
// The entry event loops use: an update of a window with its own handler is drawn
// here and answered as a null event; with nothing, the runtime's idle hook runs.
int16_t NextProcessEvent(uint16_t mask, TbEventRecord* event, uint32_t sleepTicks);
void SetProcessIdleHook(void (*idle)());
// Offered every event NextProcessEvent takes; true when it used the event, which the
// loop then sees as a null event (the windows of plug-in areas take theirs so).
void SetProcessEventFilter(bool (*filter)(const TbEventRecord& event));

// The scheduler's replacement of an event entry (null for others).
TbEntryRoutine ProcessEventReplacement(uint16_t trap);
