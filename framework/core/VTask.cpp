// Tasks, their messages and idle rhythm, and the engine's process calls.
#include "framework/core/VTask.h"

#include "framework/core/VEngine.h"
#include "framework/core/VString.h"
#include "framework/core/VSystem.h"
#include "framework/windows/WindowServices.h"
#include "toolbox/Events.h"
#include "toolbox/Windows.h"

#include <cstdarg>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Shared by Delay, Pause and Resume. The engine's error is not read, so a caller never learns
// whether the call took effect. A task without a process passes 0.
void CallWithProcess(int16_t selector, int32_t process, int32_t argument = 0)
{
    PluginParamBlock block;
    block.SetInt32(kPbArg1, process);
    block.SetInt32(kPbArg2, argument);
    CallEngine(selector, block);
}

} // namespace

bool EngineYield()
{
    PluginParamBlock block;
    CallEngine(kEngineYield, block);
    // Only the "not served" error counts as failure; after another error the caller still goes on
    // waiting.
    return block.GetError() != kEngineNotServed;
}

void EngineYieldTimes(int32_t n)
{
    if (n < 1) {
        EngineYield();
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        PluginParamBlock block;
        CallEngine(kEngineYieldOnce, block);
    }
}

int32_t EngineCurrentProcess()
{
    PluginParamBlock block;
    CallEngine(kEngineCurrentProcess, block);
    // Any error is read as no process, so Stop then takes the caller to be outside the task's
    // process.
    return block.GetError() == 0 ? block.GetInt32(kPbArg1) : 0;
}

VTask_Root::VTask_Root() : fIdleInterval(VSystem::GetCaretTime()) { }

// Starts in state 0 instead of the default constructor's 2. Both lie below kTaskStateStopping, so
// the body's loops run for either.
VTask_Root::VTask_Root(VObject* owner, int32_t userValue, uint8_t kind)
    : fOwner(owner), fState(kTaskStateOwned), fKind(kind), fUserValue(userValue),
      fIdleInterval(VSystem::GetCaretTime())
{
}

VTask_Root::~VTask_Root()
{
    // The lists go; what they point at belongs to others.
    fWindows.RemoveAll(true);
    fMessages.RemoveAll(true);
}

void VTask_Root::PostMessage(VMessage* message)
{
    if (message != nullptr)
        fMessages.AddLast(message);
}

void VTask_Root::AttachWindow(VObject* window)
{
    if (window != nullptr)
        fWindows.AddLast(window);
}

void VTask_Root::DetachWindow(VObject* window) { fWindows.Remove(window, true); }

void VTask_Root::IdleWindows()
{
    const WindowServices& services = TheWindowServices();
    if (services.windowWantsIdle == nullptr || services.windowIdle == nullptr)
        return;
    for (auto* node = fWindows.FirstNode(); node != nullptr;) {
        auto* next = node->next; // an idle call may detach its window
        if (services.windowWantsIdle(node->value))
            services.windowIdle(node->value, 0);
        node = next;
    }
}

// The comparison is strict: with an interval of 30, a difference of 30 ticks is not yet due and 31
// is.
bool VTask_Root::IdleIfDue()
{
    uint32_t now = VSystem::GetTicks();
    // Taken in 64 bits and without sign, so a wrapped tick clock cannot stall the rhythm: a last
    // time of 4294967290 and a present one of 5 differ by 4294967285, which is due at once.
    int64_t difference = std::llabs(int64_t(now) - int64_t(fLastIdle));
    if (difference <= int64_t(fIdleInterval))
        return false;
    // Noted before the idle calls, so that a call to this method from inside one of them measures
    // from now and does not idle again straight away.
    fLastIdle = now;
    IdleWindows();
    OnIdle();
    return true;
}

VMessage* VTask_Root::PopMessage()
{
    if (fMessages.IsEmpty())
        return nullptr;
    // The cast relies on PostMessage being the only place that adds to this list. List positions
    // count from 1, so RemoveAt(1) below takes off the same message.
    auto* message = static_cast<VMessage*>(fMessages.GetFirst());
    fMessages.RemoveAt(1, true);
    return message;
}

// The target takes over the duty to have each message answered, because the poster waits until
// then. The loop runs until the queue is empty, so a target that posts back to this same task
// would keep it going.
void VTask_Root::ForwardMessages(const std::function<void(VMessage*)>& target)
{
    while (VMessage* message = PopMessage()) {
        // Once answered, a message may be deleted by its poster, so nothing here touches it
        // afterwards. Without a target every message is answered 0.
        if (message->GetCode() == kMessageNotForwarded || !target)
            message->Answer(0);
        else
            target(message);
    }
}

void VTask::Delay(int32_t milliseconds)
{
    // Multiplied in 64 bits so that long delays do not overflow. The division cuts: 1000 ms gives
    // 60 ticks, 17 ms gives 1 and 16 ms gives 0.
    int64_t ticks = int64_t(milliseconds) * 6 / 100;
    CallWithProcess(kEngineDelayProcess, GetProcess(), int32_t(ticks));
}

void VTask::Pause() { CallWithProcess(kEnginePauseProcess, GetProcess()); }

void VTask::Resume() { CallWithProcess(kEngineResumeProcess, GetProcess()); }

VTask::~VTask()
{
    // The flag is a local variable of RunBody on another process's stack; RunBody unregisters it
    // before it returns normally.
    if (fDeletedFlag != nullptr)
        *fDeletedFlag = true;
}

// True means that a process was made; the answer of WaitStarted is not passed on.
bool VTask::StartWithStack(int32_t stackSize)
{
    if (GetProcess() != 0)
        return false;
    // Published before the process is made, because EnterProcess finds the runner through
    // Current(). Its destructor frees the slot for the next start on every way out.
    VEngineTaskRunner runner(this);
    const int32_t process = gTaskProcessServices.NewProcess(*this, stackSize != 0 ? stackSize : kDefaultTaskStack);
    // No process: nothing will ever take the task over, so there is nothing to wait for.
    SetProcess(process > 0 ? process : 0);
    if (process <= 0)
        return false;
    runner.WaitStarted(process);
    return true;
}

void VTask::EnterProcess()
{
    // A runner for some other task is left alone, since signalling it would tell the wrong creator
    // that its task has started.
    if (VEngineTaskRunner* runner = VEngineTaskRunner::Current(); runner != nullptr && runner->GetTask() == this)
        runner->SignalStarted();
    Run();
}

void VTask::BringToFront()
{
    if (gEngine != nullptr && GetProcess() != 0)
        gEngine->BringProcessToFront(GetProcess());
}

void VTask::Run() { RunBody(); }

void VTask::RunBody()
{
    // Another process may delete the task while the body waits: from then on the body
    // touches nothing of it.
    bool deleted = false;
    SetDeletedFlag(&deleted);
    EngineYield();
    if (deleted)
        return;
    // Set before the start hook, so that windows attached in Hook are already marked for this
    // process in AttachWindow.
    fServesOwnEvents = fEventLoop;
    Hook();
    if (fEventLoop) {
        // The flag is tested before GetState, since a deleted task has no state to read.
        while (!deleted && GetState() < kTaskStateStopping) {
            TbEventRecord event {};
            // The mask -1 has all bits set and so asks for every kind of event.
            const bool taken =
                gEngine != nullptr && gEngine->NextProcessEvent(int16_t(-1), reinterpret_cast<uint8_t*>(&event), fSleepTicks);
            if (deleted)
                return;
            // The yield happens only when no event was taken. If it succeeds, the pass goes on
            // with an empty record, which is how the task gets its idle time.
            if (gEngine == nullptr || (!taken && !EngineYield()))
                break;  // nobody serves the process's events: nothing can end the wait
            if (deleted)
                return;
            if (taken && gEngine->HandleEventOutsideDialog(reinterpret_cast<uint8_t*>(&event)))
                continue;
            if (!taken)
                event = TbEventRecord {};
            ServeEvent(event);
        }
    } else {
        while (!deleted && GetState() < kTaskStateStopping) {
            EngineYieldTimes(1);
            if (deleted)
                return;
            const bool goOn = HookTest();
            // An abort request becomes the stopping state, so the loop ends in the ordinary way
            // and the end hook still runs. A false HookTest ends the loop without changing the
            // state.
            if (GetState() < kTaskStateStopping && gEngine != nullptr && gEngine->ProcessAbortRequested(0))
                SetState(kTaskStateStopping);
            if (!goOn)
                break;
        }
    }
    if (deleted)
        return;
    fServesOwnEvents = false;
    HookAfterIdle();
    if (deleted)
        return;
    // The flag's variable dies with this call; a later destructor would otherwise write into a
    // stack frame that is gone.
    ClearDeletedFlag();
    // Kept last: a caller waiting in Stop goes on as soon as the number changes, and may then
    // delete the task.
    SetProcess(0);
}

// Calls RunBody directly, so an override of Run is not used on this path. No member is touched
// afterwards, because the task may have been deleted meanwhile.
int32_t VTask::EngineProcessEntry()
{
    RunBody();
    PluginParamBlock block;
    return CallEngine(kEngineEndProcess, block);
}

// Null also stands for a window that belongs to another task, which is how ServeEvent leaves such
// windows alone.
VObject* VTask::TaskWindowOf(const TbWindow* window) const
{
    const WindowServices& services = TheWindowServices();
    if (window == nullptr || services.toolboxWindowOf == nullptr)
        return nullptr;
    for (auto* node = GetWindows().FirstNode(); node != nullptr; node = node->next)
        if (services.toolboxWindowOf(node->value) == window)
            return node->value;
    return nullptr;
}

void VTask::DetachWindow(VObject* window)
{
    // ServeEvent keeps these two pointers between events; left set, they would send later moves or
    // releases to a window no longer attached.
    if (fMouseWindow == window)
        fMouseWindow = nullptr;
    if (fPressWindow == window)
        fPressWindow = nullptr;
    VTask_Root::DetachWindow(window);
}

void VTask::ServeEvent(const TbEventRecord& event)
{
    constexpr uint16_t kQuitEvent = 33;
    const WindowServices& services = TheWindowServices();
    auto hideTips = [&] {
        if (services.hideTips != nullptr)
            services.hideTips();
    };
    switch (event.what) {
    case kEventNull: {
        OnIdle();
        TbPoint mouse {};
        TbMouseGetGlobal(&mouse);
        if (mouse.h != fMouseH || mouse.v != fMouseV) {
            fMouseH = mouse.h;
            fMouseV = mouse.v;
            TbWindow* under = nullptr;
            TbWindowFindAtPoint(mouse, &under);
            // Replaced only when the mouse is over a window of this task, so the last one keeps
            // hearing of moves after the mouse has left it.
            if (VObject* window = TaskWindowOf(under))
                fMouseWindow = window;
            if (fMouseWindow != nullptr && services.windowMouseMoved != nullptr)
                services.windowMouseMoved(fMouseWindow, mouse.h, mouse.v);
        }
        IdleWindows();
        return;
    }
    case kEventMouseDown: {
        hideTips();
        // Unlike IdleWindows, this does not ask whether a window wants idling. It comes before the
        // hit test, so a window detached by its idle call is no longer found below.
        if (services.windowIdle != nullptr)
            for (auto* node = GetWindows().FirstNode(); node != nullptr;) {
                auto* next = node->next;
                services.windowIdle(node->value, 1);
                node = next;
            }
        TbWindow* at = nullptr;
        const int16_t part = TbWindowFindAtPoint(event.where, &at);
        VObject* window = TaskWindowOf(at);
        if (window == nullptr)
            return;
        switch (part) {
        case kTbInContent:
            // A press on an inactive window only selects it; the press itself is not delivered as
            // a click.
            if (services.windowIsActive != nullptr && services.windowIsActive(window)) {
                fPressWindow = window;
                if (services.windowClick != nullptr)
                    services.windowClick(window, event);
            } else if (services.windowSelect != nullptr) {
                services.windowSelect(window);
            }
            return;
        case kTbInDrag:
            // The window system follows the drag itself.
            if (services.windowSelect != nullptr)
                services.windowSelect(window);
            return;
        case kTbInGoAway:
            // The code that ForwardMessages answers with 0 serves here as the close notice.
            if (services.windowNotify != nullptr)
                services.windowNotify(window, kMessageNotForwarded);
            return;
        case kTbInZoomIn:
        case kTbInZoomOut:
            if (services.windowZoom != nullptr)
                services.windowZoom(window);
            return;
        default: return; // the size box is the window system's, the menu bar the program's
        }
    }
    case kEventMouseUp: {
        // The release follows the press even when the mouse has moved off the window. With no
        // press remembered, as after one that only selected a window, it goes to the task's window
        // under the mouse.
        VObject* window = fPressWindow;
        fPressWindow = nullptr;
        if (window == nullptr) {
            TbWindow* at = nullptr;
            TbWindowFindAtPoint(event.where, &at);
            window = TaskWindowOf(at);
        }
        if (window != nullptr && services.windowClick != nullptr)
            services.windowClick(window, event);
        return;
    }
    case kEventKeyDown:
    case kEventAutoKey: {
        hideTips();
        if (gEngine == nullptr || services.toolboxWindowOf == nullptr || services.windowKey == nullptr)
            return;
        // Windows are tried in the order they were attached, and at most one gets the key.
        for (auto* node = GetWindows().FirstNode(); node != nullptr; node = node->next) {
            TbWindow* toolbox = services.toolboxWindowOf(node->value);
            if (toolbox != nullptr && gEngine->GetWindowEntryFlagB(toolbox->id)) {
                services.windowKey(node->value, event);
                return;
            }
        }
        return; // no window of the task takes keys: the key is dropped
    }
    case kEventUpdate: {
        VObject* window = TaskWindowOf(TbWindowFromId(event.message));
        if (window == nullptr)
            return;
        if (services.windowIdle != nullptr)
            services.windowIdle(window, 1);
        if (services.windowDrawUpdate != nullptr)
            services.windowDrawUpdate(window);
        return;
    }
    case kQuitEvent:
        hideTips();
        SetState(kTaskStateStopping);
        return;
    default: return;
    }
}

void VTask::Stop()
{
    // The state is set before the process is woken, so that the body finds it on its next test.
    SetState(kTaskStateStopping);
    int32_t process = GetProcess();
    if (process == 0 || process == EngineCurrentProcess())
        return;
    Resume();
    // Two ways to end: the body clears the number when it finishes normally, or the process
    // disappears without doing so. The line after the loop clears the number in the second case.
    while (GetProcess() == process && gTaskProcessServices.IsProcessAlive(process)) {
        if (!EngineYield())
            break;
    }
    SetProcess(0);
}

void VTask::ShowWindows(bool show)
{
    const WindowServices& services = TheWindowServices();
    if (services.windowShow == nullptr)
        return;
    for (auto* node = GetWindows().FirstNode(); node != nullptr; node = node->next)
        services.windowShow(node->value, show);
}

void VTask::AttachWindow(VObject* window)
{
    VTask_Root::AttachWindow(window);
    PluginParamBlock block;
    block.SetInt32(kPbArg1, GetProcess());
    block.Set<uint64_t>(kPbLong8, uint64_t(reinterpret_cast<uintptr_t>(window)));
    // A body that serves its own events takes the window's events from the program's
    // loop; a task of another kind leaves them there.
    block.SetByte(kPbFlag1, fServesOwnEvents ? 1 : 0);
    CallEngine(kEngineAttachWindow, block);
}

// The message stays this function's own; the queue holds only its address. Another process must
// take and answer it, since the caller does nothing but yield here.
uint8_t PostMessageAndWait(VTask_Root& task, VObject* sender, int32_t code, int32_t data)
{
    auto* message = new VMessage(sender, code, data, 0);
    if (message == nullptr)
        return 0;
    task.PostMessage(message);
    while (!message->IsAnswered()) {
        if (!EngineYield()) {
            // Taken off before the delete below, or the queue would keep a dangling pointer. The
            // answer is then still its initial 0.
            task.WithdrawMessage(message);
            break;
        }
    }
    uint8_t answer = message->GetAnswer();
    delete message;
    return answer;
}

// --- Project methods called by name ------------------------------------------------------

VEngineCallback::VEngineCallback(const VString& methodName) { SetMethodName(methodName); }

VEngineCallback& VEngineCallback::operator=(const VEngineCallback& other)
{
    // Copying the name onto itself would be a memcpy between overlapping buffers, which is
    // undefined.
    if (this != &other) {
        CopyName(other.fName);
        fReference = other.fReference;
    }
    return *this;
}

void VEngineCallback::SetMethodName(const VString& methodName)
{
    std::memset(fName, 0, sizeof fName);
    // A length byte and at most 31 characters exactly fill the 32 bytes; Find reads a zero length
    // byte as no name.
    methodName.ToPString(fName, 31, kCharSetMac);
    fReference = 0;
}

bool VEngineCallback::Find()
{
    if (fReference != 0)
        return true;
    if (fName[0] == 0)
        return false;
    PluginParamBlock block;
    block.SetPString(kPbText, fName, 80);
    CallEngine(-117, block);
    // Only a found reference is kept. After a failure it stays 0, so the next call asks again and
    // can find a method that has appeared since.
    fReference = block.GetError() == 0 ? block.GetInt32(kPbArg1) : 0;
    return fReference != 0;
}

void VEngineCallback::Call(const VValue* const* parameters, int32_t count)
{
    // The result is a new value that nobody else would free; deleting null does nothing.
    delete CallForValue(parameters, count);
}

VValue* VEngineCallback::CallForValue(const VValue* const* parameters, int32_t count)
{
    if (!gEngine || !Find())
        return nullptr;
    return gEngine->CallMethod(fReference, parameters, count);
}

namespace {

// The closing null must have pointer type, since va_arg reads each argument as a pointer. A null
// first argument gives an empty list; (a, b, nullptr) gives two values.
std::vector<const VValue*> Collect(const VValue* first, va_list list)
{
    std::vector<const VValue*> values;
    for (const VValue* v = first; v != nullptr; v = va_arg(list, const VValue*))
        values.push_back(v);
    return values;
}

} // namespace

void VEngineCallback::CallWith(const VValue* first, ...)
{
    va_list list;
    va_start(list, first);
    std::vector<const VValue*> values = Collect(first, list);
    va_end(list);
    Call(values.data(), int32_t(values.size()));
}

VValue* VEngineCallback::CallForValueWith(const VValue* first, ...)
{
    va_list list;
    va_start(list, first);
    std::vector<const VValue*> values = Collect(first, list);
    va_end(list);
    return CallForValue(values.data(), int32_t(values.size()));
}

// --- The hand-over of a task to its process ---------------------------------------------

namespace {
// The single slot through which a creator and the new process find each other.
VEngineTaskRunner* gRunner = nullptr;
} // namespace

VEngineTaskRunner::VEngineTaskRunner(VTask* task) : fTask(task)
{
    // Without a scheduler the wait is given up and the slot taken over, which is why the
    // destructor clears it only when it still holds this runner.
    while (gRunner != nullptr)
        if (!EngineYield())
            break;
    gRunner = this;
}

VEngineTaskRunner::~VEngineTaskRunner()
{
    if (gRunner == this)
        gRunner = nullptr;
}

VEngineTaskRunner* VEngineTaskRunner::Current() { return gRunner; }

void VEngineTaskRunner::SignalStarted()
{
    fStarted = true;
    // The runner lives on the creator's stack: looked for again after every switch.
    while (gRunner == this && fStarted)
        if (!EngineYield())
            break;
}

bool VEngineTaskRunner::WaitStarted(int32_t process)
{
    while (!fStarted && gTaskProcessServices.IsProcessAlive(process))
        if (!EngineYield())
            break;
    const bool started = fStarted;
    // Clearing the flag lets the body leave SignalStarted, so the answer is copied first.
    fStarted = false;
    return started;
}
