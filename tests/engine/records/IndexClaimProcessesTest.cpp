// Two language processes on their fibers claiming one index: the second waits,
// yielding, until the first lets go.
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexAccess.h"
#include "engine/services/EngineServices.h"

#include "tests/app/SchedulerFixture.h"

#include <string>
#include <vector>

namespace {

// Two processes write their steps into one shared log, and the test compares the whole log with
// the expected order. The first holds the index over two yields while the second asks for it and
// has to wait. Each entry made around a claim carries the process's no-switch count, 1 while the
// index is held and 0 after it is left.
std::vector<std::string> gOrder;

// The claim holds the claimant's no-switch count up while it lasts.
std::string NoSwitch()
{
    return " (no switch " + std::to_string(NoSwitchCountOf(CurrentProcessNumber())) + ")";
}

void FirstClaimer()
{
    EnterIndexAccess(1);
    gOrder.push_back("first claims" + NoSwitch());
    // An explicit yield still switches although the count is 1, which gives the second process its
    // turn to ask during the claim.
    YieldProcess();
    YieldProcess();
    gOrder.push_back("first leaves" + NoSwitch());
    LeaveIndexAccess();
    gOrder.push_back("first left" + NoSwitch());
    for (;;)
        YieldProcess();
}

void SecondClaimer()
{
    gOrder.push_back("second asks");
    EnterIndexAccess(1);
    gOrder.push_back("second claims" + NoSwitch());
    LeaveIndexAccess();
    gOrder.push_back("second left" + NoSwitch());
    for (;;)
        YieldProcess();
}

class IndexClaimProcessesTest : public schedtest::SchedulerFixture {
protected:
    void SetUp() override
    {
        SchedulerFixture::SetUp();
        saved = gEngineLater;
        // Waiting for a claim goes through this hook, so it must really switch fibers for the
        // first process to go on and leave.
        gEngineLater.Yield = [] { YieldProcess(); };
        // Index numbers start at 1, so index 1 is entry 0 here.
        IndexDescriptors().assign(1, MakeIndexDescriptor(1, 1, 8, 0));
        gOrder.clear();
    }
    void TearDown() override
    {
        // The scheduler fixture is torn down first, while the hooks and the descriptor are still
        // in place.
        SchedulerFixture::TearDown();
        gEngineLater = saved;
        IndexDescriptors().clear();
        ResetEngineProcesses();
    }
    EngineLaterServices saved;
};

TEST_F(IndexClaimProcessesTest, TheSecondClaimantWaitsForTheFirstToLeave)
{
    ASSERT_GT(NewProcess(FirstClaimer, 1, 0, true), 0);
    ASSERT_GT(NewProcess(SecondClaimer, 1, 0, true), 0);
    Rounds(6);
    // "first left" comes before "second claims": leaving frees the index but does not switch to
    // the waiting process.
    EXPECT_EQ((std::vector<std::string> { "first claims (no switch 1)", "second asks", "first leaves (no switch 1)",
                                          "first left (no switch 0)", "second claims (no switch 1)",
                                          "second left (no switch 0)" }),
              gOrder);
    EXPECT_EQ(0, NoSwitchCountOf(0));
    EXPECT_EQ(kIndexStateFree, IndexDescriptors()[0].state);
}

} // namespace
