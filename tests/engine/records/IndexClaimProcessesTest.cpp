// Two language processes on their fibers claiming one index: the second waits,
// yielding, until the first lets go.
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexAccess.h"
#include "engine/services/EngineServices.h"

#include "tests/app/SchedulerFixture.h"

#include <string>
#include <vector>

namespace {

std::vector<std::string> gOrder;

void FirstClaimer()
{
    EnterIndexAccess(1);
    gOrder.push_back("first claims");
    YieldProcess();
    YieldProcess();
    gOrder.push_back("first leaves");
    LeaveIndexAccess();
    for (;;)
        YieldProcess();
}

void SecondClaimer()
{
    gOrder.push_back("second asks");
    EnterIndexAccess(1);
    gOrder.push_back("second claims");
    LeaveIndexAccess();
    for (;;)
        YieldProcess();
}

class IndexClaimProcessesTest : public schedtest::SchedulerFixture {
protected:
    void SetUp() override
    {
        SchedulerFixture::SetUp();
        saved = gEngineLater;
        gEngineLater.Yield = [] { YieldProcess(); };
        IndexDescriptors().assign(1, MakeIndexDescriptor(1, 1, 8, 0));
        gOrder.clear();
    }
    void TearDown() override
    {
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
    EXPECT_EQ((std::vector<std::string> { "first claims", "second asks", "first leaves", "second claims" }), gOrder);
    EXPECT_EQ(kIndexStateFree, IndexDescriptors()[0].state);
}

} // namespace
