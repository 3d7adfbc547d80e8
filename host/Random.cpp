// A permuted congruential generator (64-bit state, 32-bit output by xorshift and a
// random rotation); each value is the top 16 bits of one output. Not for secrets.
#include "host/Random.h"

#include <bit>
#include <ctime>
#include <sys/random.h>

namespace {

constexpr uint64_t kMultiplier = 6364136223846793005ULL;
constexpr uint64_t kIncrement = 1442695040888963407ULL;

uint64_t gState = 0;
bool gSeeded = false;

uint32_t Step()
{
    const uint64_t old = gState;
    gState = old * kMultiplier + kIncrement;
    const uint32_t mixed = uint32_t(((old >> 18) ^ old) >> 27);
    return std::rotr(mixed, int(old >> 59));
}

void Seed(uint64_t seed)
{
    gState = 0;
    Step();
    gState += seed;
    Step();
    gSeeded = true;
}

} // namespace

void HostRandomSetSeed(uint32_t seed) { Seed(seed); }

int16_t HostRandomNext()
{
    if (!gSeeded) {
        uint64_t seed = 0;
        if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) != ssize_t(sizeof seed)) {
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            seed = uint64_t(now.tv_sec) * 1000000007ULL ^ uint64_t(now.tv_nsec);
        }
        Seed(seed);
    }
    // Two's complement reinterpretation of the top half, without a narrowing cast of
    // an out-of-range value.
    const uint16_t top = uint16_t(Step() >> 16);
    return std::bit_cast<int16_t>(top);
}
