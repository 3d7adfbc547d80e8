// The runtime items' texts: the timings of the network calls and of the scheduler, the
// query destination and its child, the web server's items while it runs and while it
// does not, and the measures the advanced statistics option switches.
#include "design/debugger/Watches.h"
#include "design/debugger/LanguageWatches.h"
#include "tests/design/debugger/DebuggerFixture.h"

#include "app/Scheduler.h"
#include "engine/records/IndexSearch.h"
#include "forms/windows/TreeViews.h"
#include "language/runtime/VariableRefs.h"
#include "language/runtime/Variables.h"
#include "net/transport/NetComponentHost.h"
#include "net/web/WebServer.h"
#include "toolbox/Resources.h"
#include "toolbox/Ticks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using debugtest::DebuggerFixture;

// The byte at p[0] is the length and the text starts at p[1], so the bytes 3, 'a', 'b', 'c' give
// "abc" and a zeroed buffer gives an empty string.
std::string Str(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// Asks without a call frame. The buffer starts zeroed, so a watch that writes nothing reads as an
// empty text.
std::string LabelOf(AWatch& w)
{
    uint8_t t[256] = {};
    w.GetLabel(t, 256, nullptr, 0);
    return Str(t);
}

std::string ValueOf(AWatch& w)
{
    uint8_t t[256] = {};
    w.GetValueText(t, 256, nullptr, 0);
    return Str(t);
}

// Keeps the kinds and labels of the rows inserted.
struct KeptPane : AWatchPane {
    std::vector<std::string> rows;
    // Each row becomes "kind:label", such as "6:found", so one comparison checks both which watch
    // was inserted and what it shows. Every insert returns row 0, as nothing here addresses rows
    // by number.
    int32_t InsertWatchItem(int32_t, int32_t, AWatch& w) override
    {
        rows.push_back(std::to_string(w.Kind()) + ":" + LabelOf(w));
        return 0;
    }
    void DeleteRowChildren(int32_t) override { rows.clear(); }
    void CollapseRow(int32_t) override {}
    void CollapseChildren(int32_t) override {}
    const RunContext* ShownFrame() const override { return nullptr; }
    uint8_t Options() const override { return 0; }
    bool HasFrameContext() const override { return false; }
    void SuspendDrawing(bool) override {}
};

uint32_t gTicks = 0;
uint32_t Ticks() { return gTicks; }

class RuntimeWatchTest : public DebuggerFixture {
protected:
    // The statistics, the scheduler's meter, the web server and the query destination outlive a
    // test, so what one test writes would show up in the texts of the next.
    void TearDown() override
    {
        TheNetCallStatistics() = NetCallStatistics {};
        SchedulerMeter().snapshotTimes[1] = SchedulerMeter().snapshotCounts[1] = 0;
        SetRuntimeMeasures(false);
        TheWebServer().listenerProcess = 0;
        TheWebServer().requestsReceived = 0;
        // The query test stores pointers to VariableRefs on the stack of its body, which is over
        // by now, so none of them may stay behind.
        ProcessQueryDestination() = {};
        TbTicksSetSource(nullptr);
        DebuggerFixture::TearDown();
    }
};

TEST_F(RuntimeWatchTest, TheTimingItemsNameTheirCallAndShowTheLastPeriodPerSecond)
{
    NetCallStatistics& net = TheNetCallStatistics();
    // The expected texts divide by a period of three seconds: 9 000 000 microseconds become 3 000
    // ms/s and 6 calls become 2.
    net.snapshotMicroseconds[0] = 9000000;
    net.snapshotCalls[0] = 6;
    // 2999 / 3 is 999 microseconds, which rounds down to 0 ms. The time is not zero, so the item
    // still shows figures instead of a dash, even with no calls.
    net.snapshotMicroseconds[33] = 2999;  // under a millisecond per second
    net.snapshotCalls[33] = 0;
    SchedulerMeter().snapshotTimes[1] = 3000000;
    SchedulerMeter().snapshotCounts[1] = 30;
    struct Case {
        int32_t kind, index;
        const char* label;
        const char* value;
    };
    // Index 10 has no measured time and gives a dash. Index 34 has no call name, so its label
    // stops after the prefix.
    const Case cases[] = {
        { kWatchTimeInComm, 0, "Time in: c_Init", "3 000 ms/s (2 calls)" },
        { kWatchTimeInComm, 10, "Time in: c_Read", "-" },
        { kWatchTimeInComm, 33, "Time in: c_AltOpen", "0 ms/s (0 calls)" },
        { kWatchTimeInComm, 34, "Time in: ", "-" },
        { kWatchSchedulerTime, 1, "Time in: sch_Process", "1 000 ms/s (10 calls)" },
        { kWatchSchedulerTime, 5, "Time in: sch_ToolBar", "-" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "." + std::to_string(c.index));
        AWatchInfoItem item(c.kind, AWatchInfoItem::kWord);
        item.SetNumber(c.index);
        EXPECT_EQ(LabelOf(item), c.label);
        EXPECT_EQ(ValueOf(item), c.value);
    }
}

TEST_F(RuntimeWatchTest, TheAdvancedOptionSwitchesTheMeasuresAndTheTimingCategoriesFollowIt)
{
    SetRuntimeMeasures(true);
    EXPECT_TRUE(TheNetCallStatistics().enabled);
    EXPECT_TRUE(SchedulerMeter().measuring);
    KeptPane pane;
    AWatchCategory comm(kCatTimeInComm), scheduler(kCatSchedulerTime);
    comm.Populate(pane, 0);
    EXPECT_EQ(pane.rows.size(), 35u);
    EXPECT_EQ(pane.rows.back(), "46:Time in: ");
    // Both categories insert into the same pane, so the 35 rows have to go before the scheduler's
    // 6 are counted.
    pane.rows.clear();
    scheduler.Populate(pane, 0);
    EXPECT_EQ(pane.rows.size(), 6u);
    SetRuntimeMeasures(false);
    EXPECT_FALSE(TheNetCallStatistics().enabled);
    EXPECT_FALSE(SchedulerMeter().measuring);
}

TEST_F(RuntimeWatchTest, TheQueryDestinationNamesItsTargetAndExpandsToIt)
{
    VariableRef local = MakeVariableRef(PString("count").Data(), -1, kScopeLocal, 0);
    VariableRef shared = MakeVariableRef(PString("total").Data(), -1, kScopeInterprocess, 0);
    VariableRef own = MakeVariableRef(PString("vN").Data(), -1, kScopeProcess, 0);
    struct Case {
        QueryDestination destination;
        const char* value;
        const char* child;  // null: not expandable
    };
    // The first member picks the target: 1 a set, 2 a named selection, 3 a variable, for which the
    // name stays empty and the pointer is used. For variables only the kind before the colon is
    // given, as the comparison below stops at the end of this text.
    const Case cases[] = {
        { {}, "Current Selection", nullptr },
        { { 1, "found", nullptr }, "Set found", "6:found" },
        { { 2, "chosen", nullptr }, "Named Selection chosen", "12:chosen" },
        { { 3, "", &local }, "Variable $count", "4:" },
        { { 3, "", &shared }, "Variable \xD7total", "2:" },
        { { 3, "", &own }, "Variable vN", "3:" },
    };
    // One item serves all the cases: it reads the query destination anew at each call, so changing
    // the destination is enough to change its text and its child.
    AWatchInfoItem item(26, AWatchInfoItem::kNoData);
    EXPECT_EQ(LabelOf(item), "Query Destination");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ProcessQueryDestination() = c.destination;
        EXPECT_EQ(ValueOf(item), c.value);
        TreeItemDesc desc;
        item.DescribeItem(desc, nullptr);
        EXPECT_EQ((desc.flags & kTreeItemHasChildren) != 0, c.child != nullptr);
        KeptPane pane;
        item.Expand(pane, 0);
        if (c.child) {
            ASSERT_EQ(pane.rows.size(), 1u);
            EXPECT_EQ(pane.rows[0].substr(0, std::string(c.child).size()), c.child);
        } else {
            EXPECT_TRUE(pane.rows.empty());
        }
    }
}

TEST_F(RuntimeWatchTest, TheWebItemsShowADashUntilTheServerRunsAndTheHitsRateFromTheSecondDisplay)
{
    TbTicksSetSource(Ticks);
    AWatchInfoItem cache(48, AWatchInfoItem::kNoData), elapsed(49, AWatchInfoItem::kNoData),
        hits(kWatchWebNumHits, AWatchInfoItem::kNoData), tasks(51, AWatchInfoItem::kNoData),
        file(25, AWatchInfoItem::kNoData);
    for (AWatchInfoItem* w : { &cache, &elapsed, &hits, &tasks })
        EXPECT_EQ(ValueOf(*w), "-") << w->Kind();
    EXPECT_EQ(ValueOf(file), "");
    EXPECT_EQ(LabelOf(hits), "Web Hits");
    TheWebServer().listenerProcess = 5;
    TheWebServer().requestsReceived = 10;
    // The first reading only gives the item a count of 10 at tick 600 to measure from; a rate
    // needs two readings.
    gTicks = 600;
    EXPECT_EQ(ValueOf(hits), "-") << "no previous display";
    TheWebServer().requestsReceived = 40;
    gTicks = 1200;  // 30 hits in 10 seconds
    EXPECT_EQ(ValueOf(hits), "40 hits (3.0 per second)");
    EXPECT_NE(ValueOf(cache), "-");
    EXPECT_NE(ValueOf(tasks).find("running"), std::string::npos);
    TheWebServer().listenerProcess = 0;
    // The item has to be read while the server is stopped: that reading drops the kept count, as
    // setting the process number alone tells the item nothing.
    EXPECT_EQ(ValueOf(hits), "-");
    TheWebServer().listenerProcess = 5;
    EXPECT_EQ(ValueOf(hits), "-") << "a stop forgets the previous display";
}

TEST_F(RuntimeWatchTest, TheRowsOfSetsSemaphoresNamedSelectionsAndProcessesHaveShippedIcons)
{
    struct Case {
        int32_t kind, category;
        int16_t icon;
    };
    const Case cases[] = { { kWatchSet, kCatSets, 867 }, { kWatchSemaphore, kCatSemaphores, 868 },
                           { kWatchNamedSelection, kCatNamedSelections, 872 }, { kWatchProcess, kCatProcesses, 874 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.icon);
        // MakeWatchOfKind hands over a new watch, which the test deletes. The item and its
        // category must name the same icon, and the resource is loaded too, since a matching
        // number alone would not prove there is a picture to draw.
        AWatch* item = MakeWatchOfKind(c.kind, 0);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->IconId(), c.icon);
        delete item;
        EXPECT_EQ(AWatchCategory(c.category).IconId(), c.icon);
        Handle icon = TbResourceGet(0x6369636E, c.icon);  // 'cicn'
        ASSERT_NE(icon, nullptr) << "not shipped";
        TbResourceRelease(icon);
    }
    AWatchInfoItem limit(27, AWatchInfoItem::kNoData);
    EXPECT_EQ(limit.IconId(), kIconCategory);
}

}  // namespace
