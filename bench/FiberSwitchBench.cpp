// The cost of a fiber switch, which every yield of a process pays twice (out to the
// scheduler and back in). It has to stay well under a microsecond.
#include "host/Fiber.h"

#include <benchmark/benchmark.h>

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

}  // namespace

BENCHMARK_MAIN();
