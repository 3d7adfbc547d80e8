/*
 * Reads time from CLOCK_MONOTONIC or from an installed source, and measures elapsed time against
 * one start mark. All functions share a single Clock record, so installing a source switches every
 * reader at once, and the earlier start mark is set aside in the same record until removal.
 */
#include "host/Clock.h"

#include <cassert>
#include <ctime>

namespace {

struct Clock {
    HostClockSource source = nullptr;
    void* context = nullptr;
    int64_t start = 0;
    bool started = false;
    int64_t savedStart = 0;
    bool savedStarted = false;
};

Clock& C()
{
    static Clock clock;
    return clock;
}

int64_t Monotonic()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

int64_t HostClockNow()
{
    const Clock& c = C();
    return c.source ? c.source(c.context) : Monotonic();
}

void HostClockMarkStart()
{
    C().start = HostClockNow();
    C().started = true;
}

int64_t HostClockSinceStart()
{
    Clock& c = C();
    // Without an earlier mark the first call sets one and returns about zero.
    if (!c.started)
        HostClockMarkStart();
    // Wrapping subtraction: a test clock may jump anywhere.
    return int64_t(uint64_t(HostClockNow()) - uint64_t(c.start));
}

void HostClockInstall(HostClockSource source, void* context)
{
    Clock& c = C();
    assert(c.source == nullptr && "one test clock at a time");
    c.savedStart = c.start;
    c.savedStarted = c.started;
    c.source = source;
    c.context = context;
    // With the mark at 0 the elapsed time equals the source's reading: a manual clock made with
    // 500 gives 500.
    c.start = 0;
    c.started = true;
}

void HostClockRemove()
{
    Clock& c = C();
    if (c.source == nullptr)
        return;
    c.source = nullptr;
    c.context = nullptr;
    c.start = c.savedStart;
    c.started = c.savedStarted;
}

HostManualClock::HostManualClock(int64_t startNanoseconds) : now_(startNanoseconds)
{
    HostClockInstall([](void* self) { return static_cast<HostManualClock*>(self)->now_; }, this);
}

HostManualClock::~HostManualClock() { HostClockRemove(); }
