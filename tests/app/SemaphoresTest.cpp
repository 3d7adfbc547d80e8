#include "app/Semaphores.h"

#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "support/process/Semaphores.h"

#include "tests/app/SchedulerFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

namespace {

using schedtest::SchedulerFixture;

// What each test process does is read from a script keyed by its entry number: a
// wait of `ticks` on "S" when asked, a clear when told; the answers are recorded.
struct Script {
    std::map<int16_t, int32_t> waitTicks;  // entry -> ticks of its first set
    std::map<int16_t, bool> clearNow;      // entry -> clear at its next slice
    std::map<int16_t, std::vector<bool>> answers;
    int32_t nextTicks = 0; // the first set's ticks of the process being started
};
Script gScript;

using PName = std::array<uint8_t, 256>;

PName Name(const std::string& text)
{
    PName s {};
    s[0] = uint8_t(text.size());
    std::copy(text.begin(), text.end(), s.begin() + 1);
    return s;
}

void ScriptedProcess()
{
    int16_t me = CurrentProcessNumber();
    PName name = Name("S");
    gScript.waitTicks[me] = gScript.nextTicks;
    gScript.answers[me].push_back(SetSemaphore(name.data(), gScript.waitTicks[me]));
    for (;;) {
        if (gScript.clearNow[me]) {
            gScript.clearNow[me] = false;
            ClearSemaphore(name.data());
        }
        if (gScript.waitTicks[me] < 0) { // asked to try again
            gScript.waitTicks[me] = 0;
            gScript.answers[me].push_back(SetSemaphore(name.data(), 0));
        }
        YieldProcess();
    }
}

class SemaphoresTest : public SchedulerFixture {
protected:
    void SetUp() override
    {
        SchedulerFixture::SetUp();
        gScript = Script {};
        TheSemaphoreList().Clear();
    }
    void TearDown() override
    {
        TheSemaphoreList().Clear();
        SchedulerFixture::TearDown();
    }
    // Starts a scripted process whose first set waits up to `ticks`.
    int16_t Start(int32_t ticks)
    {
        gScript.nextTicks = ticks;
        int16_t n = NewProcess(ScriptedProcess, 1, 0, false);
        EXPECT_GT(n, 0);
        return n;
    }
    bool Waiting(int16_t n) { return ProcessEntryOf(n)->flagPtr != nullptr; }
    PName m_s = Name("S");
};

TEST_F(SemaphoresTest, OwnershipPassesToTheFirstWaiterAndTheOthersKeepWaiting)
{
    int16_t a = Start(0), b = Start(1000), c = Start(1000);
    EXPECT_EQ(gScript.answers[a], std::vector<bool> { false });
    EXPECT_EQ(SemaphoreOwner(m_s.data()), a);
    EXPECT_TRUE(Waiting(b));
    EXPECT_TRUE(Waiting(c));

    gScript.clearNow[a] = true;
    Rounds(2);
    EXPECT_EQ(gScript.answers[b], std::vector<bool> { false }); // handed on: b owns it
    EXPECT_EQ(SemaphoreOwner(m_s.data()), b);
    EXPECT_TRUE(gScript.answers[c].empty());
    EXPECT_TRUE(Waiting(c));

    gScript.clearNow[b] = true;
    Rounds(2);
    EXPECT_EQ(gScript.answers[c], std::vector<bool> { false });
    gScript.clearNow[c] = true;
    Rounds(1);
    EXPECT_EQ(SemaphoreOwner(m_s.data()), 0);
    EXPECT_EQ(TheSemaphoreList().Count(), 0);
}

TEST_F(SemaphoresTest, SettingTwiceIsOursAndOneClearFrees)
{
    int16_t a = Start(0);
    gScript.waitTicks[a] = -1; // set again
    Rounds(1);
    EXPECT_EQ(gScript.answers[a], (std::vector<bool> { false, false }));
    gScript.clearNow[a] = true;
    Rounds(1);
    EXPECT_EQ(TheSemaphoreList().Count(), 0);
}

TEST_F(SemaphoresTest, ATakenSemaphoreAnswersAtOnceOrAfterItsTicks)
{
    int16_t a = Start(0);
    int16_t b = Start(0);
    EXPECT_EQ(gScript.answers[b], std::vector<bool> { true }); // no wait at all
    EXPECT_FALSE(Waiting(b));

    int16_t c = Start(10);
    EXPECT_TRUE(Waiting(c));
    Rounds(3, 2);
    EXPECT_TRUE(gScript.answers[c].empty());
    Rounds(3, 4); // past the delay
    EXPECT_EQ(gScript.answers[c], std::vector<bool> { true });
    EXPECT_FALSE(Waiting(c));
    ASSERT_EQ(TheSemaphoreList().Count(), 1);
    EXPECT_TRUE(TheSemaphoreList().At(0)->Waiters().empty());
    EXPECT_EQ(TheSemaphoreList().At(0)->UseCount(), 0);
    EXPECT_EQ(SemaphoreOwner(m_s.data()), a);
}

TEST_F(SemaphoresTest, WhenTheOwnerEndsEveryWaiterWakesTakenAndARetrySucceeds)
{
    int16_t a = Start(0), b = Start(1000), c = Start(1000);
    ReleaseProcessSemaphores(a);
    // Kept with owner 0: both waiters are still inside their set.
    ASSERT_EQ(TheSemaphoreList().Count(), 1);
    EXPECT_EQ(SemaphoreOwner(m_s.data()), 0);
    Rounds(1);
    EXPECT_EQ(gScript.answers[b], std::vector<bool> { true });
    EXPECT_EQ(gScript.answers[c], std::vector<bool> { true });
    EXPECT_EQ(TheSemaphoreList().Count(), 0);

    gScript.waitTicks[c] = -1;
    Rounds(1);
    EXPECT_EQ(gScript.answers[c], (std::vector<bool> { true, false }));
    EXPECT_EQ(SemaphoreOwner(m_s.data()), c);
}

TEST_F(SemaphoresTest, AnOwnerZeroSemaphoreIsFreeForTheNextSet)
{
    int16_t a = Start(0), b = Start(1000);
    (void)b;
    TheSemaphoreList().At(0)->ChangeUseCount(1); // an operation still holds it
    ReleaseProcessSemaphores(a);
    Rounds(1);
    ASSERT_EQ(TheSemaphoreList().Count(), 1);
    EXPECT_EQ(SemaphoreOwner(m_s.data()), 0);
    int16_t c = Start(0);
    EXPECT_EQ(gScript.answers[c], std::vector<bool> { false });
    EXPECT_EQ(SemaphoreOwner(m_s.data()), c);
    TheSemaphoreList().At(0)->ChangeUseCount(-1);
}

TEST_F(SemaphoresTest, AWaiterKilledMidWaitIsNeitherWrittenNorKeepsTheSemaphore)
{
    int16_t a = Start(0), b = Start(1000), c = Start(1000);
    KillProcessEntry(b); // its stack, and the flag on it, are gone
    DropProcessWaiters(b);
    ASSERT_EQ(TheSemaphoreList().At(0)->Waiters().size(), 1u);
    EXPECT_EQ(TheSemaphoreList().At(0)->UseCount(), 1); // c's

    gScript.clearNow[a] = true;
    Rounds(2);
    EXPECT_EQ(gScript.answers[c], std::vector<bool> { false });
    gScript.clearNow[c] = true;
    Rounds(1);
    EXPECT_EQ(TheSemaphoreList().Count(), 0);

    // Killed while the owner releases everything: nothing is written to it either.
    int16_t d = Start(0), e = Start(1000);
    KillProcessEntry(e);
    ReleaseProcessSemaphores(d);
    ASSERT_EQ(TheSemaphoreList().Count(), 1); // e's use count still holds it
    DropProcessWaiters(e);
    EXPECT_EQ(TheSemaphoreList().Count(), 0);
}

TEST(SemaphoreNames, LongNamesAreCutTo31Bytes)
{
    TheSemaphoreList().Clear();
    std::string forty(40, 'x');
    PName a = Name(forty), b = Name(std::string(31, 'x') + "yyyyyyyyy");
    EXPECT_FALSE(SetSemaphore(a.data(), 0)); // the main fiber counts as process 0
    ASSERT_EQ(TheSemaphoreList().Count(), 1);
    EXPECT_EQ(TheSemaphoreList().At(0)->Name().size(), 31u);
    EXPECT_GE(TheSemaphoreList().FindByName(std::string(31, 'x')), 0);
    EXPECT_EQ(TheSemaphoreList().FindByName(std::string(31, 'x')), TheSemaphoreList().FindByName(
        std::string(reinterpret_cast<const char*>(b.data() + 1), 31)));
    TheSemaphoreList().Clear();
}

} // namespace
