// The entry event dispatcher: the process state around one event, the handler by
// kind, and the common after-work that applies what the event's methods asked for.
#include "forms/entry/EntryDispatcher.h"

#include "forms/entry/DialogContext.h"
#include "forms/entry/EntryHandlers.h"
#include "forms/entry/EntryKeys.h"
#include "forms/entry/EntryProcess.h"
#include "forms/entry/EventEnabling.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/FormProcess.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormObject.h"
#include "forms/services/EntryServices.h"
#include "app/ProcessEvents.h"
#include "app/ProcessTable.h"
#include "app/ProcessWindows.h"
#include "language/code/FieldReferences.h"
#include "language/runtime/Interpreter.h"
#include "language/services/InterpreterServices.h"
#include "toolbox/Events.h"
#include "toolbox/Ports.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// What the dispatch changes in the process, put back on every way out: the current
// entry context, the in-entry-event byte and the current object reference.
class DispatchScope {
public:
    // The old values are read in the initialiser list, before the body overwrites them, so a
    // dispatch started inside another one puts the outer context back.
    explicit DispatchScope(saisierec& context)
        : context_(context),
          savedContext_(CurrentEntryProcess().currentEntryContext),
          savedInEvent_(CurrentEntryProcess().inEntryEvent),
          savedObject_(CurrentFormProcess().currentObject)
    {
        CurrentEntryProcess().currentEntryContext = &context;
        CurrentEntryProcess().inEntryEvent = 1;
    }
    // In DispatchEntryEvent this runs after the handlers and the after-work, and also on the early
    // return for external windows, so a stop requested by any of them is seen here. The context
    // must still exist at this point, even after a close event.
    ~DispatchScope()
    {
        EntryProcessGlobals& process = CurrentEntryProcess();
        process.inEntryEvent = savedInEvent_;
        CurrentFormProcess().currentObject = savedObject_;
        const EntryStopRequests& stops = TheEntryStopRequests();
        const bool stopped = process.remoteMode || stops.stop[0] || stops.stop[1] || stops.backToDesign;
        // A stop of the process becomes a cancelled leave of this context. With remoteAtStart_ set
        // the context is exempt; otherwise remoteMode alone would cancel it at the end of its
        // first event.
        if (stopped && !context_.remoteAtStart_) {
            context_.leaveRequested_ = 1;
            context_.cancelled_ = 1;
        }
        process.currentEntryContext = savedContext_;
    }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

private:
    saisierec& context_;
    saisierec* savedContext_;
    uint8_t savedInEvent_;
    VFormObject* savedObject_;
};

// The setter lives as long as the returned pointer, so callers keep it in a local until the end of
// their block. It is null for a context without a window, and callers carry on without a port of
// their own.
std::unique_ptr<PortSetter> PortOnWindow(saisierec& context)
{
    TbWindow* window = context.EntryWindow();
    return window ? std::make_unique<PortSetter>(&window->port) : nullptr;
}

bool NestedEntryInProgress(const saisierec& context)
{
    return context.nestedListEntry_ != 0 || context.nestedWithoutList_ != 0;
}

bool Contains(const std::vector<TbWindow*>& stack, TbWindow* window)
{
    return std::find(stack.begin(), stack.end(), window) != stack.end();
}

// Keys reach the entry only from the window that takes them.
bool KeysReachContext(saisierec& context)
{
    if (InDialogMode())
        return true;
    TbWindow* window = context.EntryWindow();
    TbWindow* modal = FrontModalWindow();
    const std::vector<TbWindow*> stack = ProcessWindowStack(CurrentProcessNumber());
    TbWindow* top = FrontWindowOfProcessStack();
    // The plain case: the entry's window is the front modal one, and the process's own stack is
    // empty or has that same window on top.
    if (modal == window && (!top || top == window))
        return true;
    if (modal && TheEntryServices().IsExternalWindow(modal))
        return true;
    TbWindow* front = FrontDocumentWindow();
    // Failing that, keys are refused when the modal window belongs to this process's stack, or
    // when it is also the front document window and the entry's window is not.
    return !Contains(stack, modal) && !(modal == front && window != front);
}

// Takes the method call left in the process globals. The request stays standing while calls are
// blocked, for a stop code and in remote mode. Once the code is zeroed the request is used up,
// even if the name is unknown or the user's group gives no access.
void RunPendingMethodCall(saisierec&)
{
    EntryProcessGlobals& process = CurrentEntryProcess();
    const int16_t code = process.pendingCallCode;
    if (code == 0 || process.methodCallBlocked)
        return;
    // Set before the stop codes are tested, so a stop code is recorded as the last event although
    // it runs no method.
    process.lastEvent = code;
    for (int16_t stop : kPendingCallStopCodes)
        if (code == stop)
            return;
    if (process.remoteMode)
        return;
    uint8_t name[32];
    std::memcpy(name, process.pendingCallName, 32);
    // Cleared before the call and not after it, so a new request made by the called method is kept
    // for a later pass.
    process.pendingCallCode = 0;
    const int32_t index = FindMethodByName(name, true);
    if (index == 0)
        return;
    int32_t count = 0;
    Handle records = gInterpreterServices.MethodRecords(&count);
    if (!records || index > count)
        return;
    // The method list's 44-byte records: the code's resource at 32, the access group at 40.
    int16_t resource = 0, group = 0;
    // The index counts from 1: method 3 has its record at byte 88, so its two words are read at
    // 120 and 128.
    std::memcpy(&resource, *records + (index - 1) * 44 + 32, 2);
    std::memcpy(&group, *records + (index - 1) * 44 + 40, 2);
    // Group 0 leaves the method open to everybody; any other group must contain the user.
    if (group != 0 && !gInterpreterServices.UserInGroup(group, nullptr))
        return;
    MethodCode method;
    if (!gInterpreterServices.MethodCodeOf(resource, &method))
        return;
    const bool timed = code == kPendingCallTimedOut;
    if (timed)
        TheEntryServices().SetMethodTimeOut(kPendingCallTimeOut);
    CallProjectMethodInFrame(method, resource);
    if (timed)
        TheEntryServices().SetMethodTimeOut(0);
}

// Applies the requests in a fixed order, because later steps build on earlier ones. An update
// event gets only the page change, the redraw, the deferred object and the button refresh; a
// pending drop, focus, selection or method call waits for an event of another kind.
void CommonAfterWork(saisierec& context, uint16_t kind)
{
    EntryHandlers& handlers = TheEntryHandlers();
    const bool web = CurrentEntryProcess().webServed != 0;
    if (context.dispatcherWords_.pageWord > 0) {
        context.pendingPage_ = context.dispatcherWords_.pageWord;
        context.dispatcherWords_.pageWord = 0;
    }
    {
        auto port = PortOnWindow(context);
        const int16_t page = context.pendingPage_;
        // A page outside 1 to PageCount, the current page or a locked context means no page
        // change. Without the web, the current object must also pass validation before its page is
        // left.
        if (page > 0 && context.pageChangeLock_ == 0 && context.Form() &&
            page <= formrec::PageCount(context.Form()) && page != context.CurrentPage()) {
            if (web || ValidateCurrentObject(context, 1)) {
                // Cleared before GoToPage, so an event dispatched from inside the page change does
                // not start the same change again.
                context.pendingPage_ = -1;
                handlers.GoToPage(context, page);
            }
        }
        // Cleared a second time to drop a request that was refused or impossible; otherwise it
        // would be tried again at each later event.
        context.pendingPage_ = -1;
    }
    // For the web and for a load, the remaining requests are not applied and keep their place in
    // the context.
    if (web || kind == kEntryLoad)
        return;
    auto port = PortOnWindow(context);
    if (context.redrawAfterEvent_) {
        context.redrawAfterEvent_ = 0;
        if (TbWindow* window = context.EntryWindow())
            InvalidateWindowRect(window, window->port.portRect);
    }
    if (context.drop_.dropPending && kind < 30 && kind != kEventUpdate) {
        // The request is taken down before the drop event runs, so a dispatch nested in it cannot
        // run the same drop twice. runningDrop is up only for the length of that call.
        context.drop_.dropPending = 0;
        // An internal dialog takes its drops though it shows no record: they end its
        // round at the object dropped on.
        if (!context.withoutRecord_ || context.GetDialog()) {
            context.drop_.runningDrop = 1;
            handlers.RunDropEvent(context);
            context.drop_.runningDrop = 0;
        }
    }
    if (kind != kEventUpdate)
        ApplyFocusRequest(context);
    if (saisierec::DeferredObject* deferred = context.deferredObject_) {
        // Detached first, so a dispatch from inside Run finds nothing to run again and a new
        // deferred object set meanwhile is not lost. The object taken here is owned by this block
        // and deleted after its one run.
        context.deferredObject_ = nullptr;
        deferred->Run(context);
        delete deferred;
    }
    // Comes after the focus request, so the selection lands in the object that is current by then.
    // If that object is no text control, or the end lies before the start, the request is dropped,
    // not kept.
    if (context.selectionStart_ >= 0 && kind != kEventUpdate) {
        VFormObject* current = context.CurrentEntryObject();
        if (context.selectionEnd_ >= context.selectionStart_ && current && current->IsTextControl())
            current->SetSelection(context.selectionStart_, context.selectionEnd_);
        context.selectionStart_ = -1;
        context.selectionEnd_ = -1;
    }
    if (kind != kEventUpdate)
        RunPendingMethodCall(context);
    // While a nested entry is in progress the flag stays up, and the refresh happens after the
    // first event that finds none.
    if (context.refreshButtonsAfterEvent_ && !NestedEntryInProgress(context)) {
        handlers.RefreshActionButtons(context);
        context.refreshButtonsAfterEvent_ = 0;
    }
}

// Runs the one handler that fits the kind. Some kinds answer through event.message, so the event
// must be the caller's own record and not a copy.
void HandleKind(saisierec& context, TbEventRecord& event)
{
    EntryHandlers& handlers = TheEntryHandlers();
    EntryServices& services = TheEntryServices();
    const bool web = CurrentEntryProcess().webServed != 0;
    switch (event.what) {
    case kEventMouseDown:
        handlers.MouseDown(context, event);
        // The object methods of the click have read it by now.
        SetSecondaryClickFlags(false);
        break;
    case kEventKeyDown:
    case kEventAutoKey:
        if (KeysReachContext(context)) {
            KeyDownInEntry(context, event);
        } else if (TbWindow* window = context.EntryWindow()) {
            // The key itself is dropped; the entry's window is selected instead.
            SelectProcessWindow(window);
        }
        break;
    case kEventUpdate: {
        auto port = PortOnWindow(context);
        handlers.Update(context, event);
        break;
    }
    case kEventActivate:
    case kEntryProgrammaticActivate:
        handlers.Activate(context, event);
        handlers.Idle(context, event);
        break;
    case kEntryLoad:
        if (web)
            services.WebLoad(context);
        else
            handlers.Load(context, event);
        break;
    case kEntryClose:
        if (web) {
            services.WebClose(context);
        } else {
            // The nested entry gets the close first, while the context around it is still alive,
            // and only then does the outer one close.
            if (NestedEntryInProgress(context) && context.alive_)
                handlers.ForwardToNestedEntry(context, event);
            handlers.Close(context, event);
        }
        if (services.DebuggerNotification)
            services.DebuggerNotification(6, 0xFF000001u);
        break;
    case kEntryIdle:
        handlers.Idle(context, event);
        services.HandleExternalWindowEvent(event);
        break;
    case kEntryAcceptQuery:
        // The reply is 1 to refuse and 0 to accept. A failed validation refuses at once; an empty
        // mandatory field refuses too, unless the entry is being cancelled.
        if (!ValidateCurrentObject(context, 1)) {
            event.message = 1;
        } else {
            event.message = 0;
            if (!context.cancelled_ && handlers.MandatoryFieldEmpty(context))
                event.message = 1;
        }
        break;
    case kEntryNextRecord:
        handlers.NextRecord(context, event);
        break;
    case kEntryRecordDone:
        if (NestedEntryInProgress(context))
            handlers.ForwardToNestedEntry(context, event);
        handlers.RecordDone(context, event);
        break;
    case kEntryResetChangeMarks:
        if (!context.GetDialog())
            handlers.ResetFieldChangeMarks(context);
        break;
    case kEntryRefresh:
        handlers.RefreshDisplay(context);
        break;
    case kEntryOutsideCall:
        // Lowered before the method runs, so an outside call that arrives during it raises the
        // flag anew.
        CurrentEntryProcess().outsideCallPending = 0;
        if (VFormObject* current = context.CurrentEntryObject())
            current->DoValidate(0);
        context.ExecuteEvent(kFormEventOutsideCall, 0, nullptr, nullptr, true);
        break;
    case kEntryCommitObject: {
        VFormObject* current = context.CurrentEntryObject();
        // Here 1 means success, the reverse of the accept query: it is the answer when there is no
        // current object or when the object validates.
        event.message = !current || current->DoValidate(0) ? 1 : 0;
        break;
    }
    case kEntryWindowResized:
        handlers.HandleWindowResize(context, 1, 0);
        break;
    case kEntryMenuCommand:
        handlers.MenuCommand(context, int32_t(event.message));
        break;
    case kEntryPointerAction: {
        // A copy is converted to the window's coordinates, so event.where keeps its global value
        // for the caller.
        TbPoint point = event.where;
        {
            auto port = PortOnWindow(context);
            if (port)
                TbPortGlobalToLocal(&point);
        }
        if (VFormObject* object = context.ObjectAtPoint(point, true))
            SetEntryFocus(context, object, kFocusShortcut);
        break;
    }
    case kEntryApplicationEvent:
        handlers.ApplicationEvent(context, event);
        break;
    case kEntryEndOfRecordEntry:
        // Plug-in areas are told only for record entry on a table, not in list mode, and they
        // learn whether the entry was cancelled.
        if (CodeTableCount() > 0 && context.Table() && !context.ListMode()) {
            auto port = PortOnWindow(context);
            for (VFormObject* o : context.Objects())
                if (o && IsPluginAreaObject(o->Record()))
                    TheEventEnablingServices().TellAreaEntryEnded(o->Record(), context.cancelled_ != 0);
        }
        break;
    case kEntryWebRequest:
    case kEntryWebRequest2:
        services.WebRequest(context, event.what);
        break;
    default:
        break;
    }
}

} // namespace

// First the event is checked against the state of the context, then external windows may take it,
// then it is either handled here or passed to the nested entry. The after-work follows only on the
// first of these two ways.
void DispatchEntryEvent(saisierec& context, TbEventRecord& event)
{
    const uint16_t kind = event.what;
    if (!context.GetDialog() && CodeTableCount() == 0)
        return;
    // Without a page chain only load, close and application events go on, together with a click
    // that falls outside the content of a window.
    if (!context.CurrentPageChain() && kind != kEntryLoad && kind != kEntryClose && kind != kEntryApplicationEvent) {
        if (kind != kEventMouseDown)
            return;
        TbWindow* hit = nullptr;
        if (TbWindowFindAtPoint(event.where, &hit) == kTbInContent)
            return;
    }
    EntryServices& services = TheEntryServices();
    // The owner may be stored with a minus sign, hence the absolute value. Process 0 is excluded,
    // as 0 would otherwise match an owner of 0.
    context.ownsPrinter_ = std::abs(services.PrintJobOwner()) == CurrentProcessNumber() && CurrentProcessNumber() != 0;
    DispatchScope scope(context);
    // These belong to one event; a value left by the previous one must not leak into this one.
    context.deferredResizeEvent_ = 0;
    context.focusEventRunning_ = 0;
    context.scratch_ = 0;
    context.perEventCommand_ = 0;

    if (!CurrentEntryProcess().webServed) {
        auto port = PortOnWindow(context);
        // The external window is asked last, since asking already lets it act on the event. An
        // idle event goes on to the entry even when the external window has used it.
        if ((kind < 16 || kind == kEntryPointerAction) && services.ExternalWindowCount() > 0 &&
            !context.nestedWithoutList_ && services.HandleExternalWindowEvent(event) && kind != kEntryIdle)
            return;
    }

    // Load, close, next record and record done stay with this context even while a nested entry
    // runs; for close and record done HandleKind itself forwards to the nested one. Other kinds go
    // to the nested entry, unless it is just being opened.
    const bool own = (!context.nestedListEntry_ && !context.nestedWithoutList_ && context.alive_) ||
                     context.openingNested_ || kind == kEntryLoad || kind == kEntryClose ||
                     kind == kEntryNextRecord || kind == kEntryRecordDone;
    if (own) {
        if (context.refreshMenusBeforeEvent_ && !CurrentEntryProcess().webServed && kind != kEventUpdate &&
            kind != kEntryLoad) {
            // Lowered before the states are computed, so a request raised during the work counts
            // for the next event.
            context.refreshMenusBeforeEvent_ = 0;
            uint8_t states[34] = {};
            TheEntryHandlers().ComputeActionStates(context, states);
            services.ApplyActionStatesToMenus(states);
        }
        // A context that is opening a nested entry but is not alive gets here too: its event is
        // not handled, yet the splitter moves and the after-work are still done.
        const bool handled = context.alive_ || kind == kEntryLoad || kind == kEntryClose ||
                             kind == kEntryNextRecord || kind == kEntryRecordDone;
        if (handled)
            HandleKind(context, event);
        ApplyPendingSplitterMoves(context);
        // With eventDepth_ above 0 the requests are left in the context until a dispatch finds it
        // at 0. The three kinds that end or change a record get no after-work at all.
        if (kind != kEntryClose && kind != kEntryNextRecord && kind != kEntryRecordDone &&
            context.eventDepth_ == 0) {
            CommonAfterWork(context, kind);
            if (context.deferredResizeEvent_) {
                // Lowered before the method runs, so a resize asked for by that method is not
                // wiped out afterwards.
                context.deferredResizeEvent_ = 0;
                context.ExecuteEvent(kFormEventResize, 0, nullptr, nullptr, true);
            }
        }
    } else if (context.alive_) {
        TheEntryHandlers().ForwardToNestedEntry(context, event);
    }
}

void EntryWindowEventHandler(TbWindow* window, saisierec& context)
{
    // While a dialog is up, an entry window that does not belong to a dialog is not redrawn from
    // here.
    if (InDialogMode() && !context.GetDialog())
        return;
    TbEventRecord update {};
    update.what = kEventUpdate;
    update.message = uint32_t(reinterpret_cast<uintptr_t>(window));
    // The window is served between the dialog's own steps: its objects read the
    // dialog's variables, not the process's.
    if (auto* dialog = static_cast<DialogRecord*>(context.GetDialog())) {
        DialogScope scope(dialog);
        DispatchEntryEvent(context, update);
        return;
    }
    DispatchEntryEvent(context, update);
}

bool EntryWindowUpdateHandler(TbEventRecord* event, saisierec& context)
{
    if (event) {
        DispatchEntryEvent(context, *event);
        return true;
    }
    TheEntryHandlers().HandleWindowResize(context, 1, 0);
    VFormContext* outermost = &context;
    // Drawability is a matter of the whole chain of contexts, so the parents are followed up to
    // the one that has none.
    while (outermost->Parent())
        outermost = outermost->Parent();
    return outermost->IsDrawable();
}
