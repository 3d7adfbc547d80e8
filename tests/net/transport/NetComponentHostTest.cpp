// The component table, calls by index, polls, call statistics, and the program's
// start and end loading and unloading the components.
#include "tests/net/transport/LoopbackHarness.h"

#include "app/ApplicationStart.h"
#include "net/services/TransportServices.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include "tests/support/TestSupport.h"

#include <string>
#include <vector>

namespace {

using nettest::ComponentFixture;
using nettest::PName;
using schedtest::SchedulerFixture;

// A loadable-style component in this process: it records its calls, answers its id,
// and reports a re-established link when asked to.
struct FakeComponent {
    // Copied into the call block on kNetInitialise; the tests then find the component under this
    // id.
    int16_t id = 7;
    std::vector<int32_t> selectors;
    bool reportReconnection = false;
    int32_t activityAnswer = 0;
};

// The entry point is a plain function without a context argument, so the tests and FakeEntry share
// this one object.
FakeComponent& Fake()
{
    static FakeComponent fake;
    return fake;
}

// A Pascal string: the count 4, then the name. The literal is split because F and a are hex digits
// and would otherwise be read as part of the \x escape.
const uint8_t kFakeName[] = "\x04" "Fake";

// Each call is recorded before it is answered, so a selector that has no branch here still shows
// up in the list and gets result 0.
void FakeEntry(NetCallBlock* b)
{
    Fake().selectors.push_back(b->selector);
    b->result = 0;
    if (b->selector == kNetInitialise) {
        b->value = Fake().id;
        b->text = kFakeName;
        b->componentData = &Fake();
    } else if (b->selector == kNetIdlePoll) {
        b->activity = Fake().activityAnswer;
        // The link notice travels in the length field of the poll's call block; without the flag
        // the field stays as the caller set it.
        if (Fake().reportReconnection)
            b->length = kNetLinkReestablished;
    }
}

// Reads the Pascal string back by its count byte, so an index outside the table must still write a
// count of 0 to give "".
std::string Name(int16_t index)
{
    uint8_t buffer[64];
    NetComponentName(index, buffer, sizeof buffer);
    return std::string(reinterpret_cast<const char*>(buffer + 1), buffer[0]);
}

class ComponentTable : public ComponentFixture {
protected:
    void SetUp() override
    {
        // Reset before the base class runs, so that no calls or answers of an earlier test remain
        // when components are registered.
        Fake() = FakeComponent {};
        ComponentFixture::SetUp();
        // Cleared after the components are loaded, so that each test begins with fresh counters.
        TheNetCallStatistics() = NetCallStatistics {};
    }
    void TearDown() override
    {
        TheNetCallStatistics() = NetCallStatistics {};
        // A test may have set a callback here that refers to its own local variables, which are
        // gone by now.
        gTransportServices = TransportServices {};
        if (m_programFile != kTbResNoFile)
            TbResFileClose(m_programFile);
        ComponentFixture::TearDown();
    }
    // The program's own strings, as the build compiles them.
    void OpenProgramResources()
    {
        const std::string path = (testsupport::ShareDir() / "Res7Q.RSR").string();
        m_programFile = TbResFileOpenByName(path, kTbResPermRead);
        ASSERT_NE(m_programFile, kTbResNoFile) << path;
    }
    // Stays at kTbResNoFile in tests that do not open the resources, and TearDown then closes
    // nothing.
    int16_t m_programFile = kTbResNoFile;
};

TEST_F(ComponentTable, TheBuiltInComponentIsTheOneRegistered)
{
    EXPECT_EQ(CountNetComponents(), 1);
    EXPECT_EQ(NetComponentId(1), kNetTcpComponentId);
    EXPECT_EQ(Name(1), "TCP/IP v2004");
    EXPECT_EQ(FirstNetComponentId(), 2);
    // No component with id 5 is registered, and the request falls back to the first component's
    // id.
    EXPECT_EQ(ResolveNetComponentId(5), 2);
    EXPECT_EQ(TcpComponentInstances(), 1);
    // Loading again does nothing.
    EXPECT_TRUE(NetComponentLoader());
    EXPECT_EQ(CountNetComponents(), 1);
    EXPECT_EQ(TcpComponentInstances(), 1);
    // Out of range.
    EXPECT_EQ(NetComponentId(0), 0);
    EXPECT_EQ(NetComponentId(2), 0);
    EXPECT_EQ(Name(2), "");
    EXPECT_EQ(FindNetComponent(9), 0);
}

TEST_F(ComponentTable, ACallOutsideTheTableLeavesResultZero)
{
    // Indexes start at 1 and one component is loaded, so 2 is the first index past the end.
    for (int16_t index : { 0, -1, 2, 300 }) {
        NetCallBlock b;
        b.selector = kNetGetOption;
        // Preset to something other than 0, so that the check proves the call wrote the result.
        b.result = 5;
        CallNetComponent(&b, index);
        EXPECT_EQ(b.result, 0) << index;
    }
}

TEST_F(ComponentTable, ADuplicateIdIsReleasedAtOnce)
{
    Handle owned = TbHandleNew(16);
    ASSERT_NE(owned, nullptr);
    // The same entry point gives the same id a second time. The refusal also disposes of the
    // handle passed in, so the caller must not use or free it afterwards.
    EXPECT_EQ(RegisterNetComponent(TcpComponentMain, kNetComponentKind, nullptr, owned), -2);
    EXPECT_EQ(CountNetComponents(), 1);
    EXPECT_EQ(TcpComponentInstances(), 1); // the second instance was released
    EXPECT_FALSE(TbHandleIsValid(owned));
}

TEST_F(ComponentTable, AnotherComponentIsNamedWithTheSuffixAndPolledInOrder)
{
    OpenProgramResources();
    ASSERT_EQ(RegisterNetComponent(FakeEntry, kNetComponentKind, nullptr, nullptr), 0);
    ASSERT_EQ(CountNetComponents(), 2);
    EXPECT_EQ(FindNetComponent(7), 2);
    EXPECT_EQ(Name(2), "Fake (network component)");
    // Left is what the fake writes into the activity field, right is the code that the poll makes
    // of it.
    const struct {
        int32_t fakeWrites;
        int16_t combined;
    } cases[] = {
        { 1, 2 },                 // activity reported
        { 0, 1 },                 // nothing happened
        { kNetActivityAsked, 0 }, // does not report activity
    };
    for (const auto& c : cases) {
        Fake().activityAnswer = c.fakeWrites;
        EXPECT_EQ(PollNetComponent(2), c.combined);
        // The built-in component answers "nothing" first, so the fake's code decides.
        EXPECT_EQ(PollNetComponents(), c.combined);
    }
    // Every component gets kNetRelease as its last call. TearDown unloads once more after this, by
    // then with an empty table.
    UnloadNetComponents();
    EXPECT_EQ(Fake().selectors.back(), kNetRelease);
    EXPECT_EQ(CountNetComponents(), 0);
    EXPECT_EQ(TcpComponentInstances(), 0);
}

TEST_F(ComponentTable, AReestablishedLinkShowsATrayNotice)
{
    OpenProgramResources();
    std::vector<std::u16string> notices;
    int32_t time = 0;
    // Title and text go into one list, so a single notice adds two entries.
    gTransportServices.SystrayNotify = [&](const std::u16string& title, const std::u16string& text, int32_t t) {
        notices.push_back(title);
        notices.push_back(text);
        time = t;
    };
    ASSERT_EQ(RegisterNetComponent(FakeEntry, kNetComponentKind, nullptr, nullptr), 0);
    // The first poll reports no reconnection and must stay silent, so the notice below comes from
    // the flag alone.
    PollNetComponent(2);
    EXPECT_TRUE(notices.empty());
    Fake().reportReconnection = true;
    PollNetComponent(2);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0], u"Reconnection");
    EXPECT_EQ(notices[1], u"The connection to the server was lost and has been re-established.");
    EXPECT_EQ(time, 14400000);
}

TEST_F(ComponentTable, AnEmptyNameIsNotResolvedAndNotSentToTheComponent)
{
    // The counter for kNetResolve serves as the witness here: it stays at 0 if the empty name is
    // refused before the component is called.
    TheNetCallStatistics().enabled = true;
    NetAddress* a = nullptr;
    EXPECT_EQ(NetResolveAddress(PName("").p(), &a, m_index), kNetErrNotResolved);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(TheNetCallStatistics().calls[kNetResolve], 0u);
    EXPECT_EQ(NetResolveAddress(PName("127.0.0.1").p(), &a, m_index), 0);
    EXPECT_EQ(TheNetCallStatistics().calls[kNetResolve], 1u);
    NetReleaseAddress(a, m_index);
}

TEST_F(ComponentTable, StatisticsCountSelectorsAndCloseIntervalsAfter180Ticks)
{
    ASSERT_EQ(RegisterNetComponent(FakeEntry, kNetComponentKind, nullptr, nullptr), 0);
    NetCallStatistics& s = TheNetCallStatistics();
    s.enabled = true;
    // Index 2 is the fake, registered after the built-in component.
    auto call = [](int32_t selector) {
        NetCallBlock b;
        b.selector = selector;
        CallNetComponent(&b, 2);
    };
    call(40); // called, not counted
    EXPECT_EQ(Fake().selectors.back(), 40);
    // A selector that is not counted does not start the interval either; the first counted call
    // does.
    EXPECT_FALSE(s.started);
    call(kNetGetOption);
    ASSERT_TRUE(s.started);
    EXPECT_EQ(s.countsPerMicrosecond, 1000);
    EXPECT_EQ(s.calls[kNetGetOption], 1u);
    // The sum over all selectors shows that the call with 40 was not booked under some other one.
    uint32_t total = 0;
    for (uint32_t c : s.calls)
        total += c;
    EXPECT_EQ(total, 1u);

    // At exactly 180 ticks the interval is still open. At 181 the next call is counted first and
    // then closes it, so the snapshot holds 2 and 1, the closing call included, and the running
    // counts return to 0.
    m_clock.AdvanceTicks(180);
    call(kNetGetOption);
    EXPECT_EQ(s.calls[kNetGetOption], 2u);
    EXPECT_EQ(s.snapshotCalls[kNetGetOption], 0u);
    m_clock.AdvanceTicks(1);
    call(kNetSetOption);
    EXPECT_EQ(s.snapshotCalls[kNetGetOption], 2u);
    EXPECT_EQ(s.snapshotCalls[kNetSetOption], 1u);
    EXPECT_EQ(s.calls[kNetGetOption], 0u);
    EXPECT_EQ(s.calls[kNetSetOption], 0u);
}

TEST_F(ComponentTable, ActivityOfThePollsFillsTheRing)
{
    ASSERT_EQ(RegisterNetComponent(FakeEntry, kNetComponentKind, nullptr, nullptr), 0);
    Fake().activityAnswer = 1;
    NetRecentActivity(0); // clears the whole ring
    EXPECT_EQ(NetRecentActivity(3), 0u);
    PollNetComponent(2);
    PollNetComponent(2);
    // Both polls fell in the same tick and add up to 2.
    EXPECT_EQ(NetRecentActivity(3), 2u);
    // A window of 3 covers the current tick and the two before it: at an age of 2 ticks the polls
    // still count, at 3 they do not.
    m_clock.AdvanceTicks(2);
    EXPECT_EQ(NetRecentActivity(3), 2u);
    m_clock.AdvanceTicks(1);
    EXPECT_EQ(NetRecentActivity(3), 0u);
    // 2 + 1 + 57 makes the polls 60 ticks old, just outside a window of 60 by the same rule.
    m_clock.AdvanceTicks(57);
    EXPECT_EQ(NetRecentActivity(60), 0u); // the old slot was cleared on the way
}

// The program's start loads the components, its end unloads them.
class ProgramStart : public SchedulerFixture {
protected:
    void TearDown() override
    {
        gNetworkServices = NetworkServices {};
        SchedulerFixture::TearDown();
    }
};

// Below 0 means that the count has not been taken yet, which lets the event callback take it once.
int16_t gCountDuringSession = -1;
// The idlePoll hook is a plain function pointer, so the lambda put there can capture nothing and
// reaches the clock through this.
HostManualClock* gClock = nullptr;

TEST_F(ProgramStart, TheComponentsLiveFromStartToEnd)
{
    InstallNetTransport();
    ASSERT_EQ(TheSchedulerHooks().idlePoll, NetSchedulerPoll);
    // Time passes between the scheduler's polls.
    gClock = &m_clock;
    TheSchedulerHooks().idlePoll = []() -> int16_t {
        gClock->AdvanceTicks(1);
        return NetSchedulerPoll();
    };
    gCountDuringSession = -1;
    // At this point of the start the components must not be loaded yet.
    TheApplicationHooks().globalInit = [] { EXPECT_EQ(CountNetComponents(), 0); };
    // The layer's release, as main's list runs it at the end.
    TheApplicationHooks().shutDownExtras = ReleaseNetTransport;
    // Lets the scheduler sleep more than three times before it counts the components and asks to
    // quit, so the count comes from a running session.
    schedtest::TheLog().nextEvent = [](TbEventRecord*) {
        if (schedtest::TheLog().sleeps.size() > 3 && gCountDuringSession < 0) {
            gCountDuringSession = CountNetComponents();
            PostQuitRequest();
        }
        // No event is delivered, so the session ends only through the quit request.
        return false;
    };
    RunApplication();
    EXPECT_EQ(gCountDuringSession, 1);
    EXPECT_EQ(CountNetComponents(), 0);
    EXPECT_EQ(TcpComponentInstances(), 0);
    // The hook is empty again although the test had put its own function there.
    EXPECT_EQ(TheSchedulerHooks().idlePoll, nullptr);
}

} // namespace
