// Fibers: cooperative stacks on the one program thread. The language processes run
// on them and the scheduler runs on the main fiber (the thread's own stack).
//
// Rules the module keeps:
// - One OS thread. `ConvertMain` makes the calling thread the main fiber, once; every
//   other call comes from that thread.
// - Each fiber owns one mmap'd stack with an inaccessible guard region at its low end.
//   The kernel commits its pages as they are touched.
// - `SwitchTo` saves the callee-saved registers, the stack pointer and the floating
//   point control words, and resumes the target. Processes switch only to the main
//   fiber and back (a star), but any fiber may switch to any other unfinished one.
// - The entry runs at the first switch into a fiber. When it returns, or lets an
//   exception escape (caught here and reported), the fiber is finished and switches
//   to the main fiber for the last time. No exception ever crosses a switch, and no
//   switch may happen while one is in flight or being handled: the exception state
//   belongs to the thread, not to the fiber.
// - `Delete` frees a fiber that is not running without running any code on it: no
//   unwinding, no destructors. What a fiber owns must therefore live outside its
//   stack.
// - No longjmp crosses fibers: a jump buffer belongs to the fiber that set it.
// - Touching the guard region is a stack overflow: the fault handler names the fiber
//   ("stack overflow in <name>") on standard error and aborts the program.
// - Each fiber reports stack bounds for its stack checks: the limit lies 8 KB above
//   the lowest usable address, and a test may narrow the reported bounds without
//   touching the real stack.
#pragma once

#include <boost/context/detail/fcontext.hpp>

#include <cstddef>
#include <cstdint>

using FiberEntry = void (*)(void* param);

// What the trampoline does with an exception that escaped an entry: `what` is the
// exception's text, or "unknown exception". It must not switch fibers.
class Fiber;
using FiberExceptionReporter = void (*)(Fiber* fiber, const char* what);

// The running and the main fiber, and the value the switch in flight hands over
// (the switch itself carries only the fiber that left). Read inline by SwitchTo.
struct FiberState {
    Fiber* main = nullptr;
    Fiber* current = nullptr;
    void* value = nullptr;
};
extern constinit FiberState gFiberState;

class Fiber {
public:
    // The one stack size of every fiber; sanitizers' frames are larger.
#if defined(SEVENQ_SANITIZED)
    static constexpr size_t kStackSize = size_t(4) << 20;
#else
    static constexpr size_t kStackSize = size_t(2) << 20;
#endif
    static constexpr size_t kMinStackSize = size_t(1) << 20;
    // Inaccessible bytes below each stack; wide enough that no frame jumps over it.
    static constexpr size_t kGuardSize = size_t(64) << 10;
    // Distance of the reported limit above the lowest usable stack address.
    static constexpr size_t kLimitMargin = 8192;
    static constexpr size_t kNameSize = 48;

    // Makes the calling thread the main fiber and installs the overflow handler.
    // Idempotent. Answers the main fiber.
    static Fiber* ConvertMain();
    // A new fiber that will run entry(param) at its first switch, with a stack of
    // `stackSize` bytes (rounded up to whole pages, at least kMinStackSize). Null when
    // the stack cannot be had. Converts the main fiber first when needed.
    static Fiber* Create(FiberEntry entry, void* param, size_t stackSize = kStackSize);
    // Tests: the next `count` calls of Create answer null, as when no stack can be had.
    static void FailNextCreatesForTesting(int count);
    // Frees a fiber that is not the running one and not the main fiber; runs no code
    // on it. Null is ignored.
    static void Delete(Fiber* fiber);

    // Resumes `to`, handing it `value`; returns the value handed back by the switch
    // that resumes the caller (null from a finishing fiber). The value of the switch
    // that starts a fiber is dropped: its entry receives its param instead. Switching
    // to the running fiber or a finished one is a bug; it does nothing and answers null.
    // Inline in optimised builds: the jump then lands straight in the caller's code,
    // with no return through a shared switch routine (a return whose predicted
    // address is always the other fiber's, which doubled the cost of a switch).
    static void* SwitchTo(Fiber* to, void* value = nullptr);

    // The running fiber; null before ConvertMain.
    static Fiber* Current() { return gFiberState.current; }
    // The main fiber; null before ConvertMain.
    static Fiber* Main() { return gFiberState.main; }

    // Replaces the default report (a line on standard error); null restores it.
    static void SetExceptionReporter(FiberExceptionReporter reporter);

    bool IsMain() const { return m_isMain; }
    bool Started() const { return m_started; }
    bool Finished() const { return m_finished; }

    // The name used by the overflow report (truncated to kNameSize - 1 bytes).
    void SetName(const char* name);
    const char* Name() const { return m_name; }

    // Reported bounds: the lowest usable address and the address just past the top.
    uintptr_t StackLow() const { return m_reportedLow; }
    uintptr_t StackHigh() const { return m_reportedHigh; }
    // The lowest address the fiber's code may use before it reports a stack overflow.
    uintptr_t StackLimit() const { return m_reportedLow + kLimitMargin; }
    // The stack pointer saved when the fiber last switched out (meaningless while it
    // runs).
    uintptr_t SavedStackPointer() const { return reinterpret_cast<uintptr_t>(m_context); }
    // The real usable stack, whatever is reported.
    uintptr_t RealStackLow() const { return m_stackLow; }
    uintptr_t RealStackHigh() const { return m_stackHigh; }

    // For tests: report only [low, high) of the real stack (clamped to it).
    void NarrowReportedStack(uintptr_t low, uintptr_t high);
    void RestoreReportedStack();

    Fiber(const Fiber&) = delete;
    Fiber& operator=(const Fiber&) = delete;

private:
    Fiber() = default;
    ~Fiber() = default;
    friend struct FiberInternals;
    // The switch with every check and the sanitizer's stack hand-over.
    static void* SwitchChecked(Fiber* to, void* value);

    void* m_context = nullptr; // the saved context while switched out
    FiberEntry m_entry = nullptr;
    void* m_param = nullptr;
    void* m_mapping = nullptr; // guard region plus stack
    size_t m_mappingSize = 0;
    uintptr_t m_stackLow = 0;
    uintptr_t m_stackHigh = 0;
    uintptr_t m_reportedLow = 0;
    uintptr_t m_reportedHigh = 0;
    void* m_fakeStack = nullptr;       // the sanitizer's fake frames while switched out
    const void* m_sanitizerBottom = nullptr;
    size_t m_sanitizerSize = 0;
    unsigned m_valgrindId = 0;
    bool m_isMain = false;
    bool m_started = false;
    bool m_finished = false;
    char m_name[kNameSize] = "fiber";
};

inline void* Fiber::SwitchTo(Fiber* to, void* value)
{
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(SEVENQ_SANITIZED)
    return SwitchChecked(to, value);
#else
    Fiber* from = gFiberState.current;
    // A stale context would resume code that already ran: refuse.
    if (!from || !to || to == from || to->m_finished || !to->m_context) [[unlikely]]
        return nullptr;
    gFiberState.current = to;
    gFiberState.value = value;
    boost::context::detail::transfer_t transfer = boost::context::detail::jump_fcontext(to->m_context, from);
    static_cast<Fiber*>(transfer.data)->m_context = transfer.fctx;
    gFiberState.current = from;
    return gFiberState.value;
#endif
}

// Bytes of stack left to the running fiber above its limit: the real stack pointer
// (the frame address, since sanitizers may keep locals elsewhere) minus the limit.
// Negative once below it. Inlined so that the caller's own frame is measured.
__attribute__((always_inline)) inline intptr_t FiberRemainingStack()
{
    const Fiber* current = Fiber::Current();
    if (!current)
        return INTPTR_MAX;
    return intptr_t(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) - current->StackLimit());
}
