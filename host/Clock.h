// The one clock of the program: monotonic nanoseconds, 64-bit. Ticks, event times
// and the scheduler all read it, so a test that installs its own clock controls
// every one of them at once.
#pragma once

#include <cstdint>

// Nanoseconds of the monotonic clock (or of the installed test clock).
int64_t HostClockNow();
// Marks the start of the program: HostClockSinceStart counts from here.
void HostClockMarkStart();
// Nanoseconds since the start mark; negative when a test clock stepped back past it.
int64_t HostClockSinceStart();

// A test clock: answers the reading the test gives it and may step backwards.
// Installing one makes its own zero the start mark; removing it puts the real clock
// and the earlier start mark back. Only one at a time.
using HostClockSource = int64_t (*)(void* context);
void HostClockInstall(HostClockSource source, void* context);
void HostClockRemove();

// A test clock held by a test: installed for the object's life.
class HostManualClock {
public:
    explicit HostManualClock(int64_t startNanoseconds = 0);
    ~HostManualClock();
    HostManualClock(const HostManualClock&) = delete;
    HostManualClock& operator=(const HostManualClock&) = delete;

    void Set(int64_t nanoseconds) { now_ = nanoseconds; }
    void Advance(int64_t nanoseconds) { now_ += nanoseconds; }
    // Sixtieths of a second, for tests that think in ticks.
    void AdvanceTicks(int64_t ticks) { now_ += ticks * 1000000000 / 60 + (ticks * 1000000000 % 60 != 0); }
    int64_t Now() const { return now_; }

private:
    int64_t now_;
};
