/*
 * Checks which commands the process list offers for each kind of process, and the arithmetic and
 * timing behind its usage meter and sample history. The command cases fill in a plain record of
 * facts and compare the answers with an expected row, so no real process has to run. The meter and
 * history cases feed made-up rates and clock values straight to the objects. Peak, tip and ring
 * keep state between calls, so the steps within those cases depend on their order.
 */
#include "design/debugger/ProcessList.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The system's processes of these cases: 1 the first, 2 the system's second, 3 the
// design process, 4 the cache manager, 5 the interrupt key's, 6 the web listener; 7
// and 8 user processes, 8 the one the explorer runs in.
ProcessCommandFacts Facts(int16_t n)
{
    // Fields not set here keep their defaults, which refuse nothing: process 7 matches none of the
    // special numbers below and gets every command.
    ProcessCommandFacts f;
    f.process = n;
    f.current = 8;
    f.designProcess = 3;
    f.cacheManagerProcess = 4;
    f.keyInterruptProcess = 5;
    f.webListenerProcess = 6;
    return f;
}

struct CommandCase {
    const char* what;
    int16_t process;
    // Pause, resume, trace, hide, show, front, abort: '+' allowed, '-' refused.
    const char* allowed;
};

class ProcessCommandTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ProcessCommandTest, EachCommandIsOfferedOnlyForAnEligibleProcess)
{
    const CommandCase& c = GetParam();
    // One sign per command in ascending number, so the position tells the command: "--+-++-" for
    // process 1 allows trace (third), show (fifth) and front (sixth).
    std::string got;
    for (int16_t command = kProcessPauseCommand; command <= kProcessAbortCommand; ++command)
        got += ProcessCommandAllowed(Facts(c.process), command) ? '+' : '-';
    EXPECT_EQ(got, c.allowed) << c.what;
}

// The process number ends up in the test's name, as in Process7, so each case needs a number of
// its own.
INSTANTIATE_TEST_SUITE_P(
    Processes, ProcessCommandTest,
    ::testing::Values(CommandCase { "a user process", 7, "+++++++" },
                      CommandCase { "the first process: never hidden, paused or aborted", 1, "--+-++-" },
                      CommandCase { "the system's second process", 2, "---+++-" },
                      CommandCase { "the design process", 3, "-----+-" },
                      CommandCase { "the cache manager", 4, "---+++-" },
                      CommandCase { "the interrupt key's process may only be aborted", 5, "---++++" },
                      CommandCase { "the web listener", 6, "---+++-" },
                      CommandCase { "the explorer's own process", 8, "-------" },
                      CommandCase { "no process", 0, "-------" }),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return "Process" + std::to_string(info.param.process); });

TEST(ProcessCommandRules, EndedCompiledAndUnknownCommandsAreRefused)
{
    // Each variant changes one flag of process 7, which is otherwise allowed everything, so a
    // refusal can only come from that flag.
    ProcessCommandFacts ended = Facts(7);
    ended.ended = true;
    ProcessCommandFacts compiled = Facts(7);
    compiled.compiled = true;
    ProcessCommandFacts closed = Facts(7);
    closed.interruptible = false;
    for (int16_t command = kProcessPauseCommand; command <= kProcessAbortCommand; ++command)
        EXPECT_FALSE(ProcessCommandAllowed(ended, command)) << command;
    EXPECT_FALSE(ProcessCommandAllowed(compiled, kProcessTraceCommand));
    EXPECT_TRUE(ProcessCommandAllowed(compiled, kProcessPauseCommand));
    EXPECT_FALSE(ProcessCommandAllowed(closed, kProcessPauseCommand));
    EXPECT_FALSE(ProcessCommandAllowed(closed, kProcessAbortCommand));
    EXPECT_TRUE(ProcessCommandAllowed(closed, kProcessHideCommand));
    // Process 7 is allowed every command in the range, so refusing 26 and 34 shows that numbers
    // outside it are turned down.
    EXPECT_FALSE(ProcessCommandAllowed(Facts(7), 26));
    EXPECT_FALSE(ProcessCommandAllowed(Facts(7), 34));
}

struct MeterCase {
    int32_t rate, total;
    int16_t pairs;
    int16_t lit;
    const char* text;
};

// With one process using 30 ticks a second and nothing else measured, the total is
// raised to 60: the meter shows half.
TEST(ProcessMeter, TheShareIsOfTheSamplesTotalRaisedToSixty)
{
    // 90 of 120 is 75 %, 6 of 8 pairs. A full share lights 7 of 8, not 8; rates above the total
    // stop at 100 % and negative ones at 0. With no pairs nothing is lit, yet the text still says
    // 50 %.
    const MeterCase cases[] = {
        { 30, 30, 8, 4, "50 %" },  { 60, 60, 8, 7, "100 %" }, { 0, 0, 8, 0, "0 %" },
        { 90, 120, 8, 6, "75 %" }, { 200, 100, 8, 7, "100 %" }, { -5, 60, 8, 0, "0 %" },
        { 30, 30, 0, 0, "50 %" },
    };
    for (const MeterCase& c : cases) {
        EXPECT_EQ(TRLed::LitPairs(c.rate, c.total, c.pairs), c.lit) << c.rate << "/" << c.total;
        EXPECT_EQ(TRLed::PercentText(c.rate, c.total), c.text) << c.rate << "/" << c.total;
    }
    EXPECT_EQ(TRLed::PairCount(22), 0);
    EXPECT_EQ(TRLed::PairCount(23), 1);
    EXPECT_EQ(TRLed::PairCount(50), 7);
}

TEST(ProcessMeter, ThePeakHoldsForTenRedraws)
{
    TRLed meter;
    EXPECT_EQ(meter.NotePeak(5), 5);
    // The lower level 1 is passed ten times and the held 5 comes back each time; only the next
    // call gives way.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(meter.NotePeak(1), 5) << i;
    EXPECT_EQ(meter.NotePeak(1), 1) << "the eleventh redraw takes the level again";
    EXPECT_EQ(meter.NotePeak(3), 3) << "a higher level restarts it";
}

TEST(ProcessMeter, TheTipShowsAfterTheMouseRestsAndGoesWhenItLeavesOrExpires)
{
    struct Step {
        bool over;
        uint32_t now;
        uint8_t state;
        bool changed;
    };
    // The wait is 30: over from 100, the tip shows at 130, not at 129, and expires 300 later at
    // 430. State 3 then lasts until the mouse leaves. `changed` is true only when the tip appears
    // or disappears, so leaving at 901, already expired, reports false, while leaving at 1031 with
    // the tip up reports true.
    const Step steps[] = {
        { false, 100, 0, false }, { true, 100, 1, false }, { true, 129, 1, false }, { true, 130, 2, true },
        { true, 429, 2, false },  { true, 430, 3, true },  { true, 900, 3, false }, { false, 901, 0, false },
        { true, 1000, 1, false }, { true, 1030, 2, true }, { false, 1031, 0, true },
    };
    TRLed meter;
    for (const Step& s : steps) {
        EXPECT_EQ(meter.TrackTip(s.over, s.now, 30), s.changed) << s.now;
        EXPECT_EQ(meter.tipState, s.state) << s.now;
    }
}

TEST(ProcessHistory, PastTheRingsSizeTheOldestSamplesAreOverwrittenInRingOrder)
{
    TROscilloscope scope;
    int16_t state = 0;
    int32_t rate = 0;
    EXPECT_FALSE(scope.Sample(0, &state, &rate));
    // Six pushes more than the ring holds, so the values 1 to 6 are overwritten and 7 becomes the
    // oldest.
    for (int32_t i = 1; i <= kProcessHistorySize + 6; ++i)
        scope.Push(uint16_t(i % 7), i);
    EXPECT_EQ(scope.states.size(), size_t(kProcessHistorySize));
    EXPECT_EQ(scope.rates.size(), size_t(kProcessHistorySize));
    EXPECT_EQ(scope.position, 6);
    // The index counts back from the newest sample: index k gives the value kProcessHistorySize +
    // 6 - k.
    ASSERT_TRUE(scope.Sample(0, &state, &rate));
    EXPECT_EQ(rate, kProcessHistorySize + 6);
    EXPECT_EQ(state, (kProcessHistorySize + 6) % 7);
    ASSERT_TRUE(scope.Sample(6, &state, &rate)) << "across the ring's end";
    EXPECT_EQ(rate, kProcessHistorySize);
    ASSERT_TRUE(scope.Sample(kProcessHistorySize - 1, &state, &rate));
    EXPECT_EQ(rate, 7) << "the oldest kept";
    EXPECT_FALSE(scope.Sample(kProcessHistorySize, &state, &rate));
}

} // namespace
