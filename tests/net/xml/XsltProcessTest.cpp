// Each language process has its own XSLT object over real process switches: made by
// its first XSLT command, the same one at every later slice, none for a process that
// never asked, and freed with its process.
#include "net/xml/XsltCommands.h"

#include "app/GlobalInit.h"
#include "app/ProcessGlobals.h"
#include "net/xml/XmlClosedParser.h"

#include "tests/app/SchedulerFixture.h"
#include "tests/net/xml/XmlMethodFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Runs three processes on the scheduler fixture, two that make an XSLT object and one that only
// asks for it, and compares the pointers they see across slices with the count of live objects.
// The bodies write into shared static records, which the main fiber reads between rounds. Setup
// marks the library as started before it installs the process globals and registers the commands,
// and teardown undoes these steps in reverse.
class XsltProcessTest : public schedtest::SchedulerFixture {
protected:
    void SetUp() override
    {
        SchedulerFixture::SetUp();
        ASSERT_TRUE(XmlLibraryReady());
        const_cast<GlobalState&>(Globals()).xsltStarted = xmlmethod::StartXsltOnce();
        InstallProcessGlobals();
        RegisterXsltCommands();
    }
    void TearDown() override
    {
        UnregisterXsltCommands();
        ClearProcessGlobalSlots();
        const_cast<GlobalState&>(Globals()).xsltStarted = false;
        SchedulerFixture::TearDown();
    }
};

struct Seen {
    XSLTCommands* made = nullptr;
    std::vector<XSLTCommands*> later;
};

TEST_F(XsltProcessTest, EachProcessKeepsItsOwnUntilItEnds)
{
    // Static, because the process lambdas capture nothing yet must name these. The next line
    // clears them, so a repeated run in the same program starts empty.
    static Seen first, second, idle;
    first = second = idle = Seen {};
    static std::function<void(Seen&, bool)> body;
    body = [](Seen& seen, bool makes) {
        if (makes)
            seen.made = MakeCurrentXsltCommands();
        // The loop has no exit, so a process lives until KillProcessEntry ends it below.
        for (;;) {
            YieldProcess();
            seen.later.push_back(CurrentXsltCommands());
        }
    };
    const size_t before = LiveXsltCommandsCount();
    const int16_t a = NewProcess([] { body(first, true); }, 1, 0, true);
    const int16_t b = NewProcess([] { body(second, true); }, 1, 0, true);
    const int16_t c = NewProcess([] { body(idle, false); }, 1, 0, true);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    ASSERT_GT(c, 0);
    Rounds(3);
    // Three processes but two objects: the idle one must add none.
    EXPECT_EQ(before + 2, LiveXsltCommandsCount());
    ASSERT_NE(nullptr, first.made);
    ASSERT_NE(nullptr, second.made);
    EXPECT_NE(first.made, second.made);
    ASSERT_FALSE(first.later.empty());
    ASSERT_FALSE(idle.later.empty());
    for (XSLTCommands* x : first.later)
        EXPECT_EQ(first.made, x);
    for (XSLTCommands* x : second.later)
        EXPECT_EQ(second.made, x);
    for (XSLTCommands* x : idle.later)
        EXPECT_EQ(nullptr, x) << "a process that never transformed has none";
    EXPECT_EQ(nullptr, CurrentXsltCommands()) << "the main fiber's is its own";
    // Their ends free them.
    KillProcessEntry(a);
    KillProcessEntry(b);
    KillProcessEntry(c);
    Rounds(2);
    EXPECT_EQ(before, LiveXsltCommandsCount());
}

} // namespace
