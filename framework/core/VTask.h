// Tasks and messages. VTask_Root is the framework's abstract task: an owner of
// windows with a queue of messages and an idle rhythm. VTask runs one as a language
// process of the engine (the framework never makes processes itself). VMessage is a
// notification that one process posts to a task of another and waits for, yielding
// to the scheduler, until the owner's process has answered it.
//
// The engine's process calls (through the gateway, PluginParamBlock of VEngine.h):
//   -122 one scheduler switch
//    -93 one scheduler switch per call (EngineYieldTimes)
//    -91 the current process: answer in kPbArg1
//    -89 delay: process in kPbArg1, ticks in kPbArg2
//    -88 pause: process in kPbArg1
//    -87 resume: process in kPbArg1
//    -92 attach a window: process in kPbArg1, the window object's address in the
//        8 bytes at kPbLong8 (the block never leaves this program)
// Creating a process for a task and asking whether it still runs go through
// gTaskProcessServices, which the engine fills when it starts.
#pragma once

#include "framework/core/VChainList.h"
#include "framework/core/VObject.h"

#include <cstdint>
#include <cstring>
#include <functional>

enum : int16_t {
    kEngineResumeProcess = -87,
    kEnginePauseProcess = -88,
    kEngineDelayProcess = -89,
    kEngineCurrentProcess = -91,
    kEngineAttachWindow = -92,
    kEngineEndProcess = -86,
    kEngineYieldOnce = -93,
    kEngineYield = -122,
};

// One switch of the scheduler; false when no engine serves it (nothing else can
// run, so a caller waiting for another process must give up).
bool EngineYield();
// n switches through -93; with n < 1 one switch through -122.
void EngineYieldTimes(int32_t n);
// The current process's number; 0 without an engine.
int32_t EngineCurrentProcess();

class VTask;
struct TbEventRecord;
struct TbWindow;

struct TaskProcessServices {
    // Makes an engine process running the task with that stack size; answers its
    // number, 0 when none could be made.
    std::function<int32_t(VTask& task, int32_t stackSize)> NewProcess = [](VTask&, int32_t) -> int32_t { return 0; };
    // Whether the process still runs (a stopped task's caller waits for its end).
    std::function<bool(int32_t process)> IsProcessAlive = [](int32_t) { return false; };
};

inline TaskProcessServices gTaskProcessServices;

// A notification posted across processes and answered by the owner's process.
class VMessage : public VObject {
public:
    VMessage(VObject* sender, int32_t code, int32_t data, uint8_t flag)
        : fSender(sender), fCode(code), fData(data), fFlag(flag) { }

    VObject* GetSender() const { return fSender; }
    int32_t GetCode() const { return fCode; }
    int32_t GetData() const { return fData; }
    void GetContent(VObject*& sender, int32_t& code, int32_t& data) const
    {
        sender = fSender;
        code = fCode;
        data = fData;
    }
    uint8_t GetFlag() const { return fFlag; }
    void Answer(uint8_t value)
    {
        fAnswer = value;
        fAnswered = 1;
    }
    bool IsAnswered() const { return fAnswered != 0; }
    uint8_t GetAnswer() const { return fAnswer; }

private:
    int32_t fReserved = 0;
    VObject* fSender;
    int32_t fCode;
    int32_t fData;
    uint8_t fFlag;
    uint8_t fAnswer = 0;
    uint8_t fAnswered = 0;
};

// The code of messages that a stopping task does not forward.
inline constexpr int32_t kMessageNotForwarded = -994;

enum : int32_t {
    kTaskStateOwned = 0,
    kTaskStateNew = 2,
    kTaskStateStopping = 5,
};

class VTask_Root : public VObject {
public:
    VTask_Root();
    VTask_Root(VObject* owner, int32_t userValue, uint8_t kind);
    VTask_Root(const VTask_Root&) = delete;
    VTask_Root& operator=(const VTask_Root&) = delete;
    // Deletes both lists, never the objects in them.
    ~VTask_Root() override;

    virtual void Delay(int32_t milliseconds) = 0;
    virtual void Pause() = 0;
    virtual void Start() = 0;
    virtual void Resume() = 0;
    virtual void Stop() { fState = kTaskStateStopping; }
    virtual int32_t GetUserValue() const { return fUserValue; }
    virtual int32_t HookWithOneArgument(int32_t) { return 0; }
    virtual bool HookWithThreeArguments(int32_t, int32_t, int32_t) { return false; }
    virtual void PostMessage(VMessage* message);
    virtual void HookWithFourArguments(int32_t, int32_t b, int32_t c, int32_t d) { HookWithThreeArguments(b, c, d); }
    virtual int32_t GetState() const { return fState; }
    virtual void ShowWindows(bool) { }
    virtual void Hook() { }
    virtual bool HookTest() { return false; }
    virtual void OnIdle() { }
    virtual void HookAfterIdle() { }
    virtual void AttachWindow(VObject* window);
    virtual void DetachWindow(VObject* window);
    // Every attached window whose idle test answers true gets its idle call with 0.
    virtual void IdleWindows();

    // When more ticks than the idle interval have passed since the last idle time:
    // notes the time, idles the windows and the task, and answers true.
    bool IdleIfDue();
    // The oldest queued message, taken off the queue; null when there is none.
    VMessage* PopMessage();
    // Takes a message off the queue unanswered (its poster gave up waiting).
    void WithdrawMessage(VMessage* message) { fMessages.Remove(message, true); }

    VObject* GetOwner() const { return fOwner; }
    uint8_t GetKind() const { return fKind; }
    int32_t GetProcess() const { return fProcess; }
    int32_t CountMessages() const { return fMessages.GetCount(); }
    const VChainListPtrOf<VObject*>& GetWindows() const { return fWindows; }
    uint32_t GetIdleInterval() const { return fIdleInterval; }

    // Takes every queued message and hands it to `target`, except those of code
    // kMessageNotForwarded, which are answered 0 so that their posters go on.
    void ForwardMessages(const std::function<void(VMessage*)>& target);

protected:
    void SetProcess(int32_t process) { fProcess = process; }
    void SetState(int32_t state) { fState = state; }

private:
    VChainListPtrOf<VObject*> fWindows;
    VObject* fOwner = nullptr;
    VChainListPtrOf<VObject*> fMessages;
    int32_t fState = kTaskStateNew;
    int32_t fProcess = 0;
    uint8_t fKind = 1;
    uint8_t fSecondFlag = 0;
    int32_t fUserValue = 0;
    uint32_t fLastIdle = 0;
    uint32_t fIdleInterval = 0;
};

// A task run as a language process of the engine.
class VTask : public VTask_Root {
public:
    VTask() = default;
    VTask(VObject* owner, int32_t userValue, uint8_t kind) : VTask_Root(owner, userValue, kind) { }

    // The process sleeps milliseconds x 6 / 100 ticks.
    void Delay(int32_t milliseconds) override;
    void Pause() override;
    VTask(const VTask&) = delete;
    VTask& operator=(const VTask&) = delete;
    // Tells a body that registered its flag that the object is gone.
    ~VTask() override;

    // Makes the engine process (a stack size of 0 means 16,000 bytes) and waits,
    // yielding, until its body has taken the task over (one start at a time). False at
    // once, with no process, when the engine could make none (or the task has one).
    void Start() override { StartWithStack(0); }
    bool StartWithStack(int32_t stackSize);
    void Resume() override;
    // State 5. The task's process, when it is another one, is woken (a paused or
    // sleeping process would never see the state) and waited for, yielding, until it
    // has ended; from the task's own process it returns at once.
    void Stop() override;
    void BringToFront();
    // A boolean of the running body that the destructor sets, so that the body knows
    // not to touch the object again.
    void SetDeletedFlag(bool* flag) { fDeletedFlag = flag; }
    void ClearDeletedFlag() { fDeletedFlag = nullptr; }
    void ShowWindows(bool show) override;
    void AttachWindow(VObject* window) override;
    void DetachWindow(VObject* window) override;
    // What the process made for the task runs: the hand-over to the runner that waits
    // in StartWithStack, then Run.
    void EnterProcess();
    // The body of the task's process (a task of its own kind may run another): the
    // start hook, then the task's own event loop or its steps, then the end hook, as
    // EngineProcessEntry describes, without ending the process (its launch does that
    // when the body returns).
    virtual void Run();
    // One event of the task's process given to its windows: a null event idles the
    // task, gives the window under the mouse (or the last one) a mouse-moved click when
    // the mouse moved, and idles the windows; a press idles every window with 1 and
    // acts by the part of a task's window it falls in (content: a click when the window
    // is active, else it is selected; title: selected, the window system drags it;
    // close box: the window's -994 notice; zoom box: its zoom; the menu bar is the
    // program's); a release goes to the window pressed; a key to the first window whose
    // entry may take it (422); an update idles the window and draws it; a quit (33)
    // stops the task. Events for windows the task does not own are left alone.
    void ServeEvent(const TbEventRecord& event);
    // The body as the engine runs it in the task's process: a switch (-122) so that
    // the creator runs on, the start hook (Hook); then, with an event loop, the
    // process's events (-361, each offered to the engine first through -360): a null
    // event idles the task and its windows, an update idles the windows, a quit (33)
    // stops the task; without one, a switch when the slice is over (-93) and the step
    // (HookTest) until it answers false or the engine says the process must stop
    // (-414). Then the end hook (HookAfterIdle) and the end of the process (-86),
    // whose answer it answers.
    int32_t EngineProcessEntry();
    // Without an event loop the body runs HookTest step by step.
    void SetEventLoop(bool on) { fEventLoop = on; }
    bool HasEventLoop() const { return fEventLoop; }
    // The ticks the event loop sleeps waiting for an event (0 for a task, 10 for a
    // floating window's).
    void SetSleepTicks(int32_t ticks) { fSleepTicks = ticks; }
    int32_t GetSleepTicks() const { return fSleepTicks; }

private:
    // The body's loops, without the process's end.
    void RunBody();
    VObject* TaskWindowOf(const TbWindow* window) const;

    bool fEventLoop = true;
    int32_t fSleepTicks = 0;
    bool* fDeletedFlag = nullptr;
    // Set while the body runs its event loop: the windows attached then are the
    // process's, whose events it serves.
    bool fServesOwnEvents = false;
    int16_t fMouseH = -32000, fMouseV = -32000; // the first position never matches
    VObject* fMouseWindow = nullptr;
    VObject* fPressWindow = nullptr;
};

// The hand-over of a task to the process made for it: one runner at a time, published
// while it lives; the task's body signals that it has started and waits until its
// creator has seen it.
class VEngineTaskRunner : public VObject {
public:
    // Waits, yielding, while another runner lives, then publishes this one.
    explicit VEngineTaskRunner(VTask* task);
    ~VEngineTaskRunner() override;
    VEngineTaskRunner(const VEngineTaskRunner&) = delete;
    VEngineTaskRunner& operator=(const VEngineTaskRunner&) = delete;

    // The runner that lives now; null when none.
    static VEngineTaskRunner* Current();
    VTask* GetTask() const { return fTask; }
    // From the task's process: sets the flag and yields while the runner lives with
    // the flag still set.
    void SignalStarted();
    // From the creator: yields until the flag is set (or the process is gone, or no
    // scheduler can run it), clears it and answers whether the body started.
    bool WaitStarted(int32_t process);

private:
    VTask* fTask;
    bool fStarted = false;
};

inline constexpr int32_t kDefaultTaskStack = 16000;

class VString;
class VValue;

// A project method called by its name (at most 31 characters): looked up once (117)
// and its reference kept, then called with the parameters (118). A name the engine
// does not know makes Call do nothing and CallForValue answer null.
class VEngineCallback : public VObject {
public:
    VEngineCallback() = default;
    explicit VEngineCallback(const VString& methodName);
    VEngineCallback(const VEngineCallback& other) : VObject(), fReference(other.fReference) { CopyName(other.fName); }
    VEngineCallback& operator=(const VEngineCallback& other);
    // A new name forgets the reference found for the old one.
    void SetMethodName(const VString& methodName);

    void Call(const VValue* const* parameters, int32_t count);
    // The method's result as a new value (the caller's); null without one.
    VValue* CallForValue(const VValue* const* parameters, int32_t count);
    // The parameters as a list ended by a null pointer.
    void CallWith(const VValue* first, ...);
    VValue* CallForValueWith(const VValue* first, ...);

    int32_t Reference() const { return fReference; }

private:
    bool Find();
    void CopyName(const uint8_t* name) { std::memcpy(fName, name, sizeof fName); }

    uint8_t fName[32] = {};
    int32_t fReference = 0;
};

// Posts a message to a task of another process and yields until it is answered;
// answers the answer byte. The message is deleted. Without a scheduler nobody can
// answer: the message is withdrawn and 0 answered.
uint8_t PostMessageAndWait(VTask_Root& task, VObject* sender, int32_t code, int32_t data);
