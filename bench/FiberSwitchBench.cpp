// The cost of a fiber switch, which every yield of a process pays twice (out to the
// scheduler and back in). It has to stay well under a microsecond. The peer is the C
// library's context switch (swapcontext), which saves the signal mask each time.
#include "host/Fiber.h"

#include <benchmark/benchmark.h>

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

// Keeps each run's time per iteration, to set ours against the peer's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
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
    const auto peer = reporter.times.find("BM_PeerUcontextRoundTrip");
    if (ours != reporter.times.end() && peer != reporter.times.end() && ours->second > 0)
        std::printf("ratio fiber_switch %.2f\n", peer->second / ours->second);
    return 0;
}
