// The cost of a fiber switch, which every yield of a process pays twice (out to the
// scheduler and back in). It has to stay well under a microsecond. The peer is the
// bare context switch our fibers are built on (jump_fcontext, with nothing around
// it); the C library's swapcontext, which makes a system call for the signal mask on
// every switch, is shown beside it.
#include "host/Fiber.h"

#include <benchmark/benchmark.h>
#include <boost/context/detail/fcontext.hpp>

#include <cstdio>
#include <map>
#include <string>
#include <ucontext.h>
#include <vector>

namespace {

struct PingPong {
    bool stop = false;
    long rounds = 0;
};

// A process's life in miniature: give the processor back until told to stop.
void Yielder(void* param)
{
    auto* state = static_cast<PingPong*>(param);
    while (!state->stop) {
        ++state->rounds;
        Fiber::SwitchTo(Fiber::Main());
    }
}

// One iteration is a round trip: main -> fiber -> main, two switches.
void BM_FiberRoundTrip(benchmark::State& state)
{
    Fiber::ConvertMain();
    PingPong pingPong;
    Fiber* fiber = Fiber::Create(&Yielder, &pingPong);
    if (!fiber) {
        state.SkipWithError("no fiber");
        return;
    }
    for (auto _ : state)
        Fiber::SwitchTo(fiber);
    pingPong.stop = true;
    Fiber::SwitchTo(fiber);
    Fiber::Delete(fiber);
    benchmark::DoNotOptimize(pingPong.rounds);
    state.counters["switches"] = benchmark::Counter(double(state.iterations()) * 2, benchmark::Counter::kIsRate);
    state.counters["per_switch"] = benchmark::Counter(
        double(state.iterations()) * 2, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FiberRoundTrip);

// A scheduler round over several processes, each yielding once: the star topology.
void BM_FiberStarRound(benchmark::State& state)
{
    Fiber::ConvertMain();
    const int count = int(state.range(0));
    PingPong pingPong;
    Fiber* fibers[64] = {};
    for (int i = 0; i < count; ++i) {
        fibers[i] = Fiber::Create(&Yielder, &pingPong);
        if (!fibers[i]) {
            state.SkipWithError("no fiber");
            return;
        }
    }
    for (auto _ : state) {
        for (int i = 0; i < count; ++i)
            Fiber::SwitchTo(fibers[i]);
    }
    pingPong.stop = true;
    for (int i = 0; i < count; ++i) {
        Fiber::SwitchTo(fibers[i]);
        Fiber::Delete(fibers[i]);
    }
    state.counters["per_switch"] = benchmark::Counter(
        double(state.iterations()) * 2 * count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FiberStarRound)->Arg(4)->Arg(32);

// Creating and deleting a fiber, which a process launch and end pay once.
void BM_FiberCreateDelete(benchmark::State& state)
{
    Fiber::ConvertMain();
    PingPong pingPong;
    for (auto _ : state) {
        Fiber* fiber = Fiber::Create(&Yielder, &pingPong);
        benchmark::DoNotOptimize(fiber);
        Fiber::Delete(fiber);
    }
}
BENCHMARK(BM_FiberCreateDelete);

// The peer: the same round trip through swapcontext.
ucontext_t gPeerMain, gPeerFiber;
bool gPeerStop = false;

void PeerYielder()
{
    while (!gPeerStop)
        swapcontext(&gPeerFiber, &gPeerMain);
}

void BM_PeerUcontextRoundTrip(benchmark::State& state)
{
    std::vector<char> stack(256 * 1024);
    getcontext(&gPeerFiber);
    gPeerFiber.uc_stack.ss_sp = stack.data();
    gPeerFiber.uc_stack.ss_size = stack.size();
    gPeerFiber.uc_link = &gPeerMain;
    makecontext(&gPeerFiber, PeerYielder, 0);
    gPeerStop = false;
    for (auto _ : state)
        swapcontext(&gPeerMain, &gPeerFiber);
    gPeerStop = true;
    swapcontext(&gPeerMain, &gPeerFiber);
}
BENCHMARK(BM_PeerUcontextRoundTrip);

// The peer: the same round trip through bare jump_fcontext, the value carried by
// the transfer as ours carries it.
namespace bctx = boost::context::detail;
bool gBareStop = false;
long gBareRounds = 0;

void BareYielder(bctx::transfer_t t)
{
    while (!gBareStop) {
        ++gBareRounds;
        t = bctx::jump_fcontext(t.fctx, t.data);
    }
    bctx::jump_fcontext(t.fctx, nullptr);
}

void BM_PeerJumpFcontextRoundTrip(benchmark::State& state)
{
    std::vector<char> stack(256 * 1024);
    bctx::fcontext_t fiber = bctx::make_fcontext(stack.data() + stack.size(), stack.size(), &BareYielder);
    gBareStop = false;
    int token = 0;
    for (auto _ : state)
        fiber = bctx::jump_fcontext(fiber, &token).fctx;
    gBareStop = true;
    bctx::jump_fcontext(fiber, nullptr);
    benchmark::DoNotOptimize(gBareRounds);
}
BENCHMARK(BM_PeerJumpFcontextRoundTrip);

// Keeps each run's time per iteration, to set ours against the peer's.
// Without colour, so that the ratio lines start their lines.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto ours = reporter.times.find("BM_FiberRoundTrip");
    const auto bare = reporter.times.find("BM_PeerJumpFcontextRoundTrip");
    const auto ucontext = reporter.times.find("BM_PeerUcontextRoundTrip");
    std::fflush(stdout);
    if (ours != reporter.times.end() && bare != reporter.times.end() && ours->second > 0)
        std::printf("ratio fiber_switch %.2f\n", bare->second / ours->second);
    if (ours != reporter.times.end() && ucontext != reporter.times.end() && ours->second > 0)
        std::printf("swapcontext over ours %.2f\n", ucontext->second / ours->second);
    return 0;
}
