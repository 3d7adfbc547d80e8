/*
 * Drives the Fiber class through switching, finishing, deletion, stack bounds, floating-point
 * state, exceptions and stack overflow. Each test first makes the thread the main fiber, then
 * works with fibers whose entry functions often receive a pointer to state on the test's own
 * stack. Control passes at explicit SwitchTo calls, so an entry records what it sees, switches
 * back to main, and the test checks the record there. Tests that must kill the process run their
 * body in a child and match its error output.
 */
#include "host/Fiber.h"

#include "tests/host/ScopedEnv.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <alloca.h>
#include <cerrno>
#include <cfenv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Forced inline so that frame 0 is the caller's frame; as a real call it would report a frame of
// its own.
__attribute__((always_inline)) inline uintptr_t FrameAddress()
{
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}

void* AsValue(intptr_t n)
{
    return reinterpret_cast<void*>(n);
}

intptr_t FromValue(void* p)
{
    return reinterpret_cast<intptr_t>(p);
}

// Deletes the fiber at the end of a test even when an expectation failed early.
struct FiberOwner {
    Fiber* fiber;
    explicit FiberOwner(Fiber* f) : fiber(f) {}
    ~FiberOwner() { Fiber::Delete(fiber); }
    FiberOwner(const FiberOwner&) = delete;
    FiberOwner& operator=(const FiberOwner&) = delete;
};

class FiberTest : public ::testing::Test {
protected:
    void SetUp() override { Fiber::ConvertMain(); }
};

TEST_F(FiberTest, ConvertMainIsIdempotentAndMakesTheThreadCurrent)
{
    Fiber* main = Fiber::ConvertMain();
    EXPECT_EQ(main, Fiber::ConvertMain());
    EXPECT_EQ(main, Fiber::Main());
    EXPECT_EQ(main, Fiber::Current());
    EXPECT_TRUE(main->IsMain());
    // The main fiber's bounds come from the thread's own stack.
    uintptr_t frame = FrameAddress();
    EXPECT_GT(frame, main->StackLimit());
    EXPECT_LT(frame, main->StackHigh());
    EXPECT_GT(FiberRemainingStack(), 0);
}

// The fiber answers each value with its double plus one; the first switch's value
// is dropped in favour of the entry's param.
void Doubler(void* param)
{
    // Switching back at once with param shows that param reached the entry; the value returned
    // here belongs to the second switch into the fiber.
    intptr_t got = FromValue(Fiber::SwitchTo(Fiber::Main(), AsValue(FromValue(param))));
    for (;;)
        got = FromValue(Fiber::SwitchTo(Fiber::Main(), AsValue(got * 2 + 1)));
}

TEST_F(FiberTest, SwitchesCarryValuesBothWays)
{
    // The three switches send 999, 5 and -3 and get back 40, 5 * 2 + 1 = 11 and -3 * 2 + 1 = -5.
    // The fiber is suspended in its loop at the end, hence not finished.
    FiberOwner owner(Fiber::Create(&Doubler, AsValue(40)));
    ASSERT_NE(owner.fiber, nullptr);
    EXPECT_FALSE(owner.fiber->Started());
    EXPECT_EQ(FromValue(Fiber::SwitchTo(owner.fiber, AsValue(999))), 40);
    EXPECT_TRUE(owner.fiber->Started());
    EXPECT_EQ(FromValue(Fiber::SwitchTo(owner.fiber, AsValue(5))), 11);
    EXPECT_EQ(FromValue(Fiber::SwitchTo(owner.fiber, AsValue(-3))), -5);
    EXPECT_EQ(Fiber::Current(), Fiber::Main());
    EXPECT_FALSE(owner.fiber->Finished());
}

struct StarState {
    std::vector<std::string> log;
    Fiber* fibers[3] = {};
};

struct StarMember {
    StarState* state;
    int id;
};

void StarProcess(void* param)
{
    auto* member = static_cast<StarMember*>(param);
    for (int round = 0;; ++round) {
        // A wrong current fiber puts a question mark in the entry, so the test's comparison of the
        // log fails without an expectation inside the fiber.
        bool currentIsSelf = Fiber::Current() == member->state->fibers[member->id];
        member->state->log.push_back(std::to_string(member->id) + (currentIsSelf ? "" : "?") + "r"
                                     + std::to_string(round));
        Fiber::SwitchTo(Fiber::Main());
    }
}

TEST_F(FiberTest, MainRunsEveryFiberInTurnAndEachComesBack)
{
    StarState state;
    // The fibers keep pointers to these members and to state, so both must stay in place while the
    // fibers can still run.
    StarMember members[3] = {{&state, 0}, {&state, 1}, {&state, 2}};
    std::vector<FiberOwner*> owners;
    for (int i = 0; i < 3; ++i) {
        state.fibers[i] = Fiber::Create(&StarProcess, &members[i]);
        ASSERT_NE(state.fibers[i], nullptr);
        owners.push_back(new FiberOwner(state.fibers[i]));
    }
    // The second round shows that a fiber resumes after its own switch with its local round
    // intact: it logs r1 rather than r0 again.
    for (int round = 0; round < 2; ++round) {
        for (Fiber* fiber : state.fibers) {
            Fiber::SwitchTo(fiber);
            EXPECT_EQ(Fiber::Current(), Fiber::Main());
        }
    }
    EXPECT_EQ(state.log, (std::vector<std::string> {"0r0", "1r0", "2r0", "0r1", "1r1", "2r1"}));
    for (FiberOwner* owner : owners)
        delete owner;
}

struct PairState {
    Fiber* a = nullptr;
    Fiber* b = nullptr;
    std::vector<int> log;
};

// Control goes main, A, B, A, main, which logs 1, 2, 3. The loop at the end keeps the entry from
// returning if the fiber is switched to again.
void PairA(void* param)
{
    auto* state = static_cast<PairState*>(param);
    state->log.push_back(1);
    Fiber::SwitchTo(state->b);
    state->log.push_back(3);
    Fiber::SwitchTo(Fiber::Main());
    for (;;)
        Fiber::SwitchTo(Fiber::Main());
}

void PairB(void* param)
{
    auto* state = static_cast<PairState*>(param);
    state->log.push_back(2);
    // This resumes A inside its switch to B; B stays suspended here for the rest of the test.
    Fiber::SwitchTo(state->a);
    for (;;)
        Fiber::SwitchTo(Fiber::Main());
}

TEST_F(FiberTest, FibersMaySwitchToEachOtherDirectly)
{
    PairState state;
    // Both fibers are created before the first switch because A reads state->b as soon as it has
    // logged.
    FiberOwner a(state.a = Fiber::Create(&PairA, &state));
    FiberOwner b(state.b = Fiber::Create(&PairB, &state));
    ASSERT_TRUE(state.a && state.b);
    Fiber::SwitchTo(state.a);
    EXPECT_EQ(state.log, (std::vector<int> {1, 2, 3}));
    EXPECT_EQ(Fiber::Current(), Fiber::Main());
}

void ReturnAtOnce(void* param)
{
    *static_cast<int*>(param) += 1;
}

TEST_F(FiberTest, AnEntryThatReturnsFinishesTheFiberAndComesBackToMain)
{
    int runs = 0;
    FiberOwner owner(Fiber::Create(&ReturnAtOnce, &runs));
    ASSERT_NE(owner.fiber, nullptr);
    // The value 7 is not echoed: the switch that ends with the entry's return yields null.
    EXPECT_EQ(Fiber::SwitchTo(owner.fiber, AsValue(7)), nullptr);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(owner.fiber->Finished());
    EXPECT_EQ(Fiber::Current(), Fiber::Main());
}

// Owns no heap memory: a fiber deleted while suspended leaks nothing through it.
struct DestructorFlag {
    bool* destroyed;
    ~DestructorFlag() { *destroyed = true; }
};

struct SuspendedState {
    bool destroyed = false;
    bool resumed = false;
};

void HoldAnObjectAndSuspend(void* param)
{
    auto* state = static_cast<SuspendedState*>(param);
    DestructorFlag flag {&state->destroyed};
    // A live array leaves sanitizer redzones on the stack that is freed under it.
    char scratch[300];
    std::memset(scratch, 1, sizeof scratch);
    // The empty asm claims to read scratch, so the compiler cannot drop the array or its memset.
    asm volatile("" : : "r"(scratch) : "memory");
    Fiber::SwitchTo(Fiber::Main());
    state->resumed = true;
    Fiber::SwitchTo(Fiber::Main());
}

// Each level fills its frame with its depth and reads it back after the deeper call, so a frame
// that was overwritten changes the sum. From 100 the result is 100 + 99 + ... + 0 = 5050.
__attribute__((noinline)) int FillFrames(int depth)
{
    char frame[64];
    std::memset(frame, depth, sizeof frame);
    asm volatile("" : : "r"(frame) : "memory");
    return depth == 0 ? frame[1] : FillFrames(depth - 1) + frame[2];
}

void FillStack(void* param)
{
    *static_cast<int*>(param) = FillFrames(100);
}

TEST_F(FiberTest, DeletingASuspendedFiberRunsNoCodeOnIt)
{
    SuspendedState state;
    Fiber* fiber = Fiber::Create(&HoldAnObjectAndSuspend, &state);
    ASSERT_NE(fiber, nullptr);
    Fiber::SwitchTo(fiber);
    // Deletion frees the stack without unwinding it: the flag's destructor does not run and the
    // code after the switch is not reached. An entry that owns heap memory at that moment would
    // leak it.
    Fiber::Delete(fiber);
    EXPECT_FALSE(state.destroyed);
    EXPECT_FALSE(state.resumed);

    // The next stack (usually at the same address) is clean to use.
    int sum = 0;
    FiberOwner next(Fiber::Create(&FillStack, &sum));
    ASSERT_NE(next.fiber, nullptr);
    Fiber::SwitchTo(next.fiber);
    EXPECT_TRUE(next.fiber->Finished());
    EXPECT_EQ(sum, 100 * 101 / 2);

    // Nor does deleting one that never ran run anything.
    SuspendedState unstarted;
    Fiber::Delete(Fiber::Create(&HoldAnObjectAndSuspend, &unstarted));
    EXPECT_FALSE(unstarted.destroyed);
    EXPECT_FALSE(unstarted.resumed);
}

#if defined(__SANITIZE_ADDRESS__)
void HoldHeapOnlyOnTheStack(void*)
{
    // The pointer itself is volatile, so it is stored in the fiber's stack memory rather than kept
    // in a register alone.
    int* volatile held = new int[10];
    held[0] = 1;
    Fiber::SwitchTo(Fiber::Main());
    delete[] held;
}

TEST_F(FiberTest, MemoryReachableOnlyFromASuspendedFiberIsNoLeak)
{
    FiberOwner owner(Fiber::Create(&HoldHeapOnlyOnTheStack, nullptr));
    ASSERT_NE(owner.fiber, nullptr);
    Fiber::SwitchTo(owner.fiber);
    // Zero means no leak was found, so the leak check must have scanned the suspended stack. The
    // next switch lets the entry free the array and finish.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
    Fiber::SwitchTo(owner.fiber);
    EXPECT_TRUE(owner.fiber->Finished());
}
#endif

// Whether the byte at `address` can be read, without touching it ourselves.
bool Readable(uintptr_t address)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return false;
    // The kernel reads the byte, so an unreadable address makes write fail with EFAULT instead of
    // raising a signal here. The one byte fits the empty pipe, so the call does not block.
    ssize_t n = write(pipeFds[1], reinterpret_cast<const void*>(address), 1);
    close(pipeFds[0]);
    close(pipeFds[1]);
    return n == 1;
}

struct BoundsSeen {
    uintptr_t frame = 0;
    intptr_t remaining = 0;
};

void RecordBounds(void* param)
{
    auto* seen = static_cast<BoundsSeen*>(param);
    seen->frame = FrameAddress();
    seen->remaining = FiberRemainingStack();
}

TEST_F(FiberTest, ReportsItsStackWithTheLimitEightKilobytesAboveTheBottom)
{
    BoundsSeen seen;
    FiberOwner owner(Fiber::Create(&RecordBounds, &seen));
    ASSERT_NE(owner.fiber, nullptr);
    Fiber* fiber = owner.fiber;
    EXPECT_EQ(fiber->StackHigh() - fiber->StackLow(), Fiber::kStackSize);
    EXPECT_EQ(fiber->StackLimit(), fiber->StackLow() + 8192);
    EXPECT_EQ(fiber->StackLow(), fiber->RealStackLow());
    // The guard lies just below the lowest usable byte.
    EXPECT_TRUE(Readable(fiber->StackLow()));
    EXPECT_FALSE(Readable(fiber->StackLow() - 1));
    EXPECT_FALSE(Readable(fiber->StackLow() - Fiber::kGuardSize));

    Fiber::SwitchTo(fiber);
    EXPECT_GT(seen.frame, fiber->StackLimit());
    EXPECT_LT(seen.frame, fiber->StackHigh());
    EXPECT_GT(seen.remaining, 0);
    // The measure is the frame's distance to the limit, give or take the call.
    EXPECT_NEAR(double(seen.remaining), double(seen.frame - fiber->StackLimit()), 4096.0);
}

TEST_F(FiberTest, StackSizesBelowTheMinimumAreRaisedAndImpossibleOnesFail)
{
    int runs = 0;
    FiberOwner small(Fiber::Create(&ReturnAtOnce, &runs, 4096));
    ASSERT_NE(small.fiber, nullptr);
    EXPECT_EQ(small.fiber->StackHigh() - small.fiber->StackLow(), Fiber::kMinStackSize);
    // Adding the guard to a size near SIZE_MAX would wrap to a small number, while 2^62 does not
    // wrap but is too large to map. Both kinds must give null.
    for (size_t huge : {size_t(1) << 62, SIZE_MAX, SIZE_MAX - Fiber::kGuardSize})
        EXPECT_EQ(Fiber::Create(&ReturnAtOnce, &runs, huge), nullptr) << huge;
    EXPECT_EQ(runs, 0);
}

// Recurses, as an interpreter does, until the stack check says to stop.
__attribute__((noinline)) int RecurseWhileRoom(intptr_t reserve, int depth)
{
    volatile char* frame = static_cast<volatile char*>(alloca(1024));
    frame[0] = char(depth);
    if (FiberRemainingStack() < reserve)
        return depth;
    int deepest = RecurseWhileRoom(reserve, depth + 1);
    // Reading the frame after the call rules out a tail call, which would stop the stack from
    // growing, and adds one to the depth for a frame whose byte has changed.
    return deepest + (frame[0] == char(depth) ? 0 : 1);
}

struct RecursionState {
    bool narrow = false;
    int depth = 0;
    intptr_t remainingAtEntry = 0;
};

void RecurseToTheReserve(void* param)
{
    auto* state = static_cast<RecursionState*>(param);
    Fiber* self = Fiber::Current();
    // The reported low end is put 100000 bytes below this frame, while the fiber goes on running
    // on its real stack.
    if (state->narrow)
        self->NarrowReportedStack(FrameAddress() - 100000, self->RealStackHigh());
    state->remainingAtEntry = FiberRemainingStack();
    state->depth = RecurseWhileRoom(32000, 0);
    self->RestoreReportedStack();
}

// When narrowed, about 100000 - 8192 = 91808 bytes remain at entry. Recursion stops once fewer
// than 32000 are left, so some 59800 bytes are used, about 58 levels at most with 1024 bytes or
// more each, which is under the 100 allowed.
TEST_F(FiberTest, TheRemainingStackFallsUnderRecursionAndTheReserveTripsFirst)
{
    for (bool narrow : {false, true}) {
        SCOPED_TRACE(narrow ? "narrowed" : "real stack");
        RecursionState state;
        state.narrow = narrow;
        FiberOwner owner(Fiber::Create(&RecurseToTheReserve, &state));
        ASSERT_NE(owner.fiber, nullptr);
        uintptr_t realLow = owner.fiber->RealStackLow();
        Fiber::SwitchTo(owner.fiber);
        EXPECT_TRUE(owner.fiber->Finished());
        EXPECT_GT(state.depth, 10);
        EXPECT_EQ(owner.fiber->RealStackLow(), realLow);
        if (narrow) {
            // About 100 KB reported, less the 8 KB margin: far fewer frames fit.
            EXPECT_LT(state.remainingAtEntry, 100000 - 8192 + 1);
            EXPECT_GT(state.remainingAtEntry, 100000 - 8192 - 4096);
            EXPECT_LT(state.depth, 100);
        } else {
            EXPECT_GT(state.remainingAtEntry, intptr_t(Fiber::kStackSize) - 8192 - 65536);
        }
    }
}

void KeepRoundingModeAcrossSwitches(void* param)
{
    auto* seen = static_cast<int*>(param);
    std::fesetround(FE_DOWNWARD);
    Fiber::SwitchTo(Fiber::Main());
    *seen = std::fegetround();
    std::fesetround(FE_TONEAREST);
}

TEST_F(FiberTest, EachFiberKeepsItsOwnFloatingPointControl)
{
    int seenInFiber = -1;
    FiberOwner owner(Fiber::Create(&KeepRoundingModeAcrossSwitches, &seenInFiber));
    ASSERT_NE(owner.fiber, nullptr);
    ASSERT_EQ(std::fegetround(), FE_TONEAREST);
    Fiber::SwitchTo(owner.fiber);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    Fiber::SwitchTo(owner.fiber);
    EXPECT_EQ(seenInFiber, FE_DOWNWARD);
    std::fesetround(FE_TONEAREST);
}

struct Report {
    Fiber* fiber = nullptr;
    std::string what;
    int count = 0;
};
// Global because the reporter is a plain function that gets no pointer to the test's state.
Report g_report;

void RecordReport(Fiber* fiber, const char* what)
{
    g_report.fiber = fiber;
    g_report.what = what;
    ++g_report.count;
}

void ThrowStd(void*)
{
    throw std::runtime_error("table locked");
}

void ThrowOther(void*)
{
    throw 42;
}

TEST_F(FiberTest, AnEscapingExceptionIsCaughtReportedAndEndsTheFiber)
{
    struct Case {
        FiberEntry entry;
        const char* what;
    };
    for (const Case& c : {Case {&ThrowStd, "table locked"}, Case {&ThrowOther, "unknown exception"}}) {
        SCOPED_TRACE(c.what);
        g_report = Report();
        Fiber::SetExceptionReporter(&RecordReport);
        FiberOwner owner(Fiber::Create(c.entry, nullptr));
        ASSERT_NE(owner.fiber, nullptr);
        Fiber::SwitchTo(owner.fiber);
        Fiber::SetExceptionReporter(nullptr);
        EXPECT_EQ(g_report.count, 1);
        EXPECT_EQ(g_report.fiber, owner.fiber);
        EXPECT_EQ(g_report.what, c.what);
        EXPECT_TRUE(owner.fiber->Finished());
        EXPECT_EQ(Fiber::Current(), Fiber::Main());
        // Nothing of the exception follows the switch back.
        EXPECT_EQ(std::uncaught_exceptions(), 0);
        EXPECT_FALSE(std::current_exception());
    }
}

// Volatile, so the compiler must assume the recursion can end and cannot reduce it to an endless
// loop.
volatile bool g_stopRecursion = false;

__attribute__((noinline)) int RecurseForever(int depth)
{
    volatile char* frame = static_cast<volatile char*>(alloca(2048));
    frame[0] = char(depth);
    if (g_stopRecursion)
        return depth;
    return RecurseForever(depth + 1) + frame[0];
}

void Overflow(void*)
{
    RecurseForever(0);
}

// The child is a fresh run of the test program, so that the sanitizer there leaves
// the fault to the fiber's own handler.
class FiberDeathTest : public FiberTest {
protected:
    // The base SetUp is called explicitly since the override replaces it. Any options already in
    // ASAN_OPTIONS are kept and the two new ones follow, with a colon between them only if there
    // was something before.
    void SetUp() override
    {
        FiberTest::SetUp();
        m_style = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        const char* options = std::getenv("ASAN_OPTIONS");
        m_env.Set("ASAN_OPTIONS", std::string(options ? options : "") + (options && *options ? ":" : "")
                                      + "handle_segv=0:handle_abort=0");
    }
    void TearDown() override { GTEST_FLAG_SET(death_test_style, m_style); }
    std::string m_style;
    ScopedEnv m_env;
};

TEST_F(FiberDeathTest, AStackOverflowNamesTheFiberBeforeTheProgramStops)
{
    EXPECT_DEATH(
        {
            Fiber* fiber = Fiber::Create(&Overflow, nullptr);
            fiber->SetName("process 7");
            Fiber::SwitchTo(fiber);
        },
        "stack overflow in process 7");
}

#ifndef NDEBUG
void SwitchBack(void*)
{
    for (;;)
        Fiber::SwitchTo(Fiber::Main());
}

TEST_F(FiberDeathTest, ASwitchInsideACatchHandlerIsABug)
{
    EXPECT_DEATH(
        {
            Fiber* fiber = Fiber::Create(&SwitchBack, nullptr);
            try {
                throw std::runtime_error("x");
            } catch (const std::exception&) {
                // The C++ runtime keeps caught exceptions per thread, not per stack, so another
                // fiber running now could disturb the handler's record.
                Fiber::SwitchTo(fiber);
            }
        },
        "no fiber switch while an exception");
}
#endif

}  // namespace
