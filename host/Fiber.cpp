/*
 * Runs many call stacks on one thread by jumping between Boost.Context contexts. `Create` maps a
 * stack and prepares a context that begins in `Trampoline`; `Jump` records the target and the
 * value in `gFiberState`, then leaves the current stack. Whoever gains control goes through
 * `Arrive`, which stores the context of the fiber that just left, so each saved context is renewed
 * at every departure. A fault in a guard region is caught by `OnSegv` on a separate signal stack.
 * `ConvertMain` has to come before the first switch, and `Create` calls it itself.
 */
#include "host/Fiber.h"

#include <boost/context/detail/fcontext.hpp>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// GCC defines the macro tested above; Clang answers through `__has_feature` below.
#define FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FIBER_ASAN 1
#endif
#endif

#if defined(FIBER_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#endif

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
// Valgrind's requests do nothing when the program runs outside it, so having the header is reason
// enough to compile them in.
#define FIBER_VALGRIND 1
#endif

namespace bctx = boost::context::detail;

// Constant initialisation sets the pointers to null before any constructor runs, and lets the
// inline switch read them without an initialisation check.
constinit FiberState gFiberState;

namespace {


// The signal stack must hold the overflow handler even when the fault left no room
// on the fiber's stack.
constexpr size_t kSignalStackSize = size_t(128) << 10;

struct FiberGlobals {
    pthread_t thread {};
    // Null stands for `DefaultReporter`. It is looked up when an exception escapes, so a change
    // also applies to fibers already started.
    FiberExceptionReporter reporter = nullptr;
    struct sigaction previousSegv {};
    bool handlerInstalled = false;
};

// Built on first use. `ConvertMain` calls it before the fault handler goes in, so the handler
// finds the object already constructed.
FiberGlobals& G()
{
    static FiberGlobals globals;
    return globals;
}

size_t PageSize()
{
    static const size_t size = size_t(sysconf(_SC_PAGESIZE));
    return size;
}

// `write` may take fewer bytes than asked, so the loop advances by what was taken. Zero or an
// error ends it, which keeps the fault handler from spinning on a dead descriptor.
void WriteAll(int fd, const char* text, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, text, size);
        if (n <= 0)
            return;
        text += n;
        size -= size_t(n);
    }
}

void DefaultReporter(Fiber* fiber, const char* what)
{
    std::fprintf(stderr, "uncaught exception in %s: %s\n", fiber->Name(), what);
}

}  // namespace

// A friend of `Fiber`, so these functions reach its private fields while the signal types stay out
// of the header.
struct FiberInternals {
    static void OnSegv(int signal, siginfo_t* info, void* context);
    static void InstallOverflowHandler();
    static void StartSwitch(Fiber* from, Fiber* to, bool fromFinishing);
    static void FinishSwitch(Fiber* self, Fiber* from);
    static void* Arrive(Fiber* self, bctx::transfer_t transfer);
    static void* Jump(Fiber* from, Fiber* to, void* value, bool fromFinishing);
    static void RunEntry(Fiber* self);
    [[noreturn]] static void Trampoline(bctx::transfer_t transfer);
    static void ReleaseStack(Fiber* fiber);
};

// Runs on the signal stack. Only write(2) and abort: the fault may have come from
// anywhere, with any lock held.
void FiberInternals::OnSegv(int signal, siginfo_t* info, void* context)
{
    (void)context;
    FiberGlobals& g = G();
    Fiber* fiber = gFiberState.current;
    auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    // The guard runs from the start of the mapping up to `m_stackLow`. The main fiber has no
    // mapping of ours, so its faults go on to the earlier handler.
    if (fiber && !fiber->m_isMain && fiber->m_mapping
        && address >= reinterpret_cast<uintptr_t>(fiber->m_mapping) && address < fiber->m_stackLow) {
        static const char prefix[] = "stack overflow in ";
        WriteAll(STDERR_FILENO, prefix, sizeof prefix - 1);
        WriteAll(STDERR_FILENO, fiber->m_name, strnlen(fiber->m_name, Fiber::kNameSize));
        WriteAll(STDERR_FILENO, "\n", 1);
        abort();
    }
    // Not a fiber overflow: the handler that was there before ours decides. A real
    // fault repeats when we return; a sent signal has to be raised again.
    sigaction(SIGSEGV, &g.previousSegv, nullptr);
    // SIGSEGV is blocked while this handler runs, so the raised signal stays pending and reaches
    // the restored handler once we return.
    if (info->si_code <= 0)
        raise(signal);
}

void FiberInternals::InstallOverflowHandler()
{
    FiberGlobals& g = G();
    if (g.handlerInstalled)
        return;
    stack_t current {};
    // An alternate stack that is already large enough is kept; a missing or smaller one is
    // replaced.
    if (sigaltstack(nullptr, &current) == 0
        && ((current.ss_flags & SS_DISABLE) || current.ss_size < kSignalStackSize)) {
        // Kept for the program's life: the thread may take a signal at any time.
        void* stack = mmap(nullptr, kSignalStackSize, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (stack != MAP_FAILED) {
            stack_t ours {};
            ours.ss_sp = stack;
            ours.ss_size = kSignalStackSize;
            if (sigaltstack(&ours, nullptr) != 0)
                munmap(stack, kSignalStackSize);
        }
    }
    struct sigaction action {};
    action.sa_sigaction = &FiberInternals::OnSegv;
    // Without SA_ONSTACK the kernel would have to build the signal frame on the very stack that
    // overflowed, and the process would die without the message.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGSEGV, &action, &g.previousSegv) == 0)
        g.handlerInstalled = true;
}

// The sanitizer has to know which stack runs next, and keeps the fake frames of the
// fiber that leaves; a fiber that leaves for good gives null so that they are freed.
void FiberInternals::StartSwitch(Fiber* from, Fiber* to, bool fromFinishing)
{
#if defined(FIBER_ASAN)
    __sanitizer_start_switch_fiber(fromFinishing ? nullptr : &from->m_fakeStack, to->m_sanitizerBottom,
                                   to->m_sanitizerSize);
#else
    (void)from;
    (void)to;
    (void)fromFinishing;
#endif
}

void FiberInternals::FinishSwitch(Fiber* self, Fiber* from)
{
#if defined(FIBER_ASAN)
    const void* bottom = nullptr;
    size_t size = 0;
    // `bottom` and `size` receive the bounds of the stack just left, not of the one now running.
    __sanitizer_finish_switch_fiber(self->m_fakeStack, &bottom, &size);
    self->m_fakeStack = nullptr;
    // The main fiber's stack as the sanitizer sees it is learnt on the first switch
    // away from it.
    if (from->m_sanitizerSize == 0) {
        from->m_sanitizerBottom = bottom;
        from->m_sanitizerSize = size;
    }
#else
    (void)self;
    (void)from;
#endif
}

// Runs on the stack that has just gained control. `transfer.fctx` is where the leaving fiber
// stopped; its previous context was used up when it was last resumed, so it must be overwritten
// here.
void* FiberInternals::Arrive(Fiber* self, bctx::transfer_t transfer)
{
    auto* from = static_cast<Fiber*>(transfer.data);
    FinishSwitch(self, from);
    from->m_context = transfer.fctx;
    gFiberState.current = self;
    return gFiberState.value;
}

void* FiberInternals::Jump(Fiber* from, Fiber* to, void* value, bool fromFinishing)
{
    gFiberState.current = to;
    gFiberState.value = value;
    StartSwitch(from, to, fromFinishing);
    // The call returns when some fiber switches back to `from`, perhaps many switches later, and
    // `transfer` then describes that fiber, not necessarily `to`. If main enters A, A enters B and
    // B enters main, main's `Arrive` saves B's context.
    bctx::transfer_t transfer = bctx::jump_fcontext(to->m_context, from);
    return Arrive(from, transfer);
}

// Kept apart from the trampoline so that the handler's exception state is gone
// before the last switch.
__attribute__((noinline)) void FiberInternals::RunEntry(Fiber* self)
{
    // The trampoline is the bottom frame of this stack and has no caller to unwind into, so an
    // exception has to end here.
    try {
        self->m_entry(self->m_param);
    } catch (const std::exception& e) {
        (G().reporter ? G().reporter : DefaultReporter)(self, e.what());
    } catch (...) {
        (G().reporter ? G().reporter : DefaultReporter)(self, "unknown exception");
    }
}

void FiberInternals::Trampoline(bctx::transfer_t transfer)
{
    // `transfer.data` names the fiber that left, so the new fiber finds itself through `current`,
    // which the switch sets before it jumps.
    Fiber* self = gFiberState.current;
    Arrive(self, transfer);
    self->m_started = true;
    RunEntry(self);
    // Set before the last jump, so that main already sees the fiber as finished and later switches
    // to it are refused.
    self->m_finished = true;
    Jump(self, gFiberState.main, nullptr, true);
    // Nobody switches to a finished fiber.
    abort();
}

void FiberInternals::ReleaseStack(Fiber* fiber)
{
    size_t usable = fiber->m_stackHigh - fiber->m_stackLow;
#if defined(FIBER_ASAN)
    // Frames that never returned leave poisoned redzones behind; the next mapping
    // at this address must not inherit them.
    ASAN_UNPOISON_MEMORY_REGION(reinterpret_cast<void*>(fiber->m_stackLow), usable);
    __lsan_unregister_root_region(reinterpret_cast<void*>(fiber->m_stackLow), usable);
#endif
#if defined(FIBER_VALGRIND)
    VALGRIND_STACK_DEREGISTER(fiber->m_valgrindId);
#endif
    (void)usable;
    // Comes after the deregistrations: once unmapped, the range may be handed to another mapping.
    // The size covers guard and stack together.
    munmap(fiber->m_mapping, fiber->m_mappingSize);
    fiber->m_mapping = nullptr;
}

Fiber* Fiber::ConvertMain()
{
    FiberGlobals& g = G();
    if (gFiberState.main)
        return gFiberState.main;
    auto* main = new Fiber;
    main->m_isMain = true;
    main->m_started = true;
    std::snprintf(main->m_name, kNameSize, "%s", "main fiber");
    pthread_attr_t attributes;
    // If the bounds cannot be read they stay 0; the reported limit is then 8192, far below any
    // real stack address.
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void* address = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attributes, &address, &size) == 0) {
            main->m_stackLow = reinterpret_cast<uintptr_t>(address);
            main->m_stackHigh = main->m_stackLow + size;
        }
        pthread_attr_destroy(&attributes);
    }
    main->m_reportedLow = main->m_stackLow;
    main->m_reportedHigh = main->m_stackHigh;
    gFiberState.main = main;
    gFiberState.current = main;
    g.thread = pthread_self();
    FiberInternals::InstallOverflowHandler();
    return main;
}

namespace {
int gFailingCreates = 0;
} // namespace

void Fiber::FailNextCreatesForTesting(int count) { gFailingCreates = count > 0 ? count : 0; }

Fiber* Fiber::Create(FiberEntry entry, void* param, size_t stackSize)
{
    assert(entry);
    ConvertMain();
    assert(pthread_equal(G().thread, pthread_self()) && "fibers belong to the thread that converted");
    if (!entry)
        return nullptr;
    // Placed before the mapping is made, so a simulated failure has nothing to undo.
    if (gFailingCreates > 0) {
        --gFailingCreates;
        return nullptr;
    }
    const size_t page = PageSize();
    size_t size = std::max(stackSize, kMinStackSize);
    // Keeps the rounding and the guard addition below from wrapping around.
    if (size > SIZE_MAX - kGuardSize - page)
        return nullptr;
    // With 4096-byte pages, 1048577 becomes 257 pages, or 1052672 bytes.
    size = (size + page - 1) / page * page;
    const size_t mappingSize = kGuardSize + size;

    void* mapping = mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    if (mprotect(mapping, kGuardSize, PROT_NONE) != 0) {
        munmap(mapping, mappingSize);
        return nullptr;
    }
    // The non-throwing form lets a failed allocation release the mapping and answer null like the
    // other failures.
    auto* fiber = new (std::nothrow) Fiber;
    if (!fiber) {
        munmap(mapping, mappingSize);
        return nullptr;
    }
    fiber->m_entry = entry;
    fiber->m_param = param;
    fiber->m_mapping = mapping;
    fiber->m_mappingSize = mappingSize;
    // A mapping at 0x10000000 with a 2 MB stack gives a low end of 0x10010000 and a high end of
    // 0x10210000.
    fiber->m_stackLow = reinterpret_cast<uintptr_t>(mapping) + kGuardSize;
    fiber->m_stackHigh = fiber->m_stackLow + size;
    fiber->m_reportedLow = fiber->m_stackLow;
    fiber->m_reportedHigh = fiber->m_stackHigh;
    fiber->m_sanitizerBottom = reinterpret_cast<const void*>(fiber->m_stackLow);
    // Being non-zero, this keeps `FinishSwitch` from replacing the bounds; the main fiber starts
    // at 0 and learns them there.
    fiber->m_sanitizerSize = size;
#if defined(FIBER_ASAN)
    // Pointers kept only on a fiber's stack must still count as reachable.
    __lsan_register_root_region(reinterpret_cast<void*>(fiber->m_stackLow), size);
#endif
#if defined(FIBER_VALGRIND)
    fiber->m_valgrindId = VALGRIND_STACK_REGISTER(reinterpret_cast<char*>(fiber->m_stackLow),
                                                  reinterpret_cast<char*>(fiber->m_stackHigh));
#endif
    // Stacks grow downwards, so the context is given the top address. No code runs on the stack
    // until the first switch.
    fiber->m_context = bctx::make_fcontext(reinterpret_cast<void*>(fiber->m_stackHigh), size,
                                           &FiberInternals::Trampoline);
    return fiber;
}

void Fiber::Delete(Fiber* fiber)
{
    if (!fiber)
        return;
    assert(!fiber->m_isMain && "the main fiber is never deleted");
    assert(fiber != gFiberState.current && "a running fiber cannot delete itself");
    // Repeats the asserted conditions because assertions vanish under NDEBUG; unmapping the
    // running stack would pull it from under this very call.
    if (fiber->m_isMain || fiber == gFiberState.current)
        return;
    FiberInternals::ReleaseStack(fiber);
    delete fiber;
}

void* Fiber::SwitchChecked(Fiber* to, void* value)
{
    [[maybe_unused]] FiberGlobals& g = G();
    Fiber* from = gFiberState.current;
    assert(from && "ConvertMain comes before the first switch");
    assert(pthread_equal(g.thread, pthread_self()) && "fibers belong to the thread that converted");
    assert(to && to != from && !to->m_finished && to->m_context);
    // The thread's exception state would follow the stack pointer to the other fiber.
    assert(std::uncaught_exceptions() == 0 && !std::current_exception()
           && "no fiber switch while an exception is in flight or being handled");
    // A stale context would resume code that already ran: refuse, even unchecked.
    if (!from || !to || to == from || to->m_finished || !to->m_context)
        return nullptr;
    return FiberInternals::Jump(from, to, value, false);
}

void Fiber::SetExceptionReporter(FiberExceptionReporter reporter)
{
    G().reporter = reporter;
}

void Fiber::SetName(const char* name)
{
    // A null name becomes empty. A 60-byte name keeps its first 47 bytes and the terminator.
    std::snprintf(m_name, kNameSize, "%s", name ? name : "");
}

void Fiber::NarrowReportedStack(uintptr_t low, uintptr_t high)
{
    m_reportedLow = std::clamp(low, m_stackLow, m_stackHigh);
    // Clamped against the new low end, so the range never inverts. On a real stack of 0x1000 to
    // 0x9000, a request for 0x6000 to 0x3000 yields the empty range at 0x6000.
    m_reportedHigh = std::clamp(high, m_reportedLow, m_stackHigh);
}

void Fiber::RestoreReportedStack()
{
    m_reportedLow = m_stackLow;
    m_reportedHigh = m_stackHigh;
}
