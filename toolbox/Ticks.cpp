/*
 * Counts sixtieths of a second from an installed source or, without one, from the host clock.
 * Negative spans are floored: -1 ns gives -60 + 59 = -1, cut to 0xFFFFFFFF.
 */
#include "toolbox/Ticks.h"

#include "host/Clock.h"

uint32_t TbTicksFromNanoseconds(int64_t nanoseconds)
{
    // floor(ns * 60 / 1e9) without overflowing 64 bits.
    constexpr int64_t kSecond = 1000000000;
    int64_t seconds = nanoseconds / kSecond, rest = nanoseconds % kSecond;
    if (rest < 0) {
        rest += kSecond;
        --seconds;
    }
    uint64_t ticks = uint64_t(seconds) * 60 + uint64_t(rest * 60 / kSecond);
    return uint32_t(ticks);
}

namespace {
TbTickSource gTickSource = nullptr;
}

void TbTicksSetSource(TbTickSource source) { gTickSource = source; }

uint32_t TbTicksGet() { return gTickSource ? gTickSource() : TbTicksFromNanoseconds(HostClockSinceStart()); }
