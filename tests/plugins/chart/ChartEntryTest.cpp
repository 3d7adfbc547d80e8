// The chart's entry: initialisation against the host's version and free memory, the
// selectors it ignores, commands before and after a good start, release, and the
// nesting that makes the outer call's document current again.
#include "plugins/chart/ChartEntry.h"

#include "plugins/chart/ChartMemory.h"
#include "plugins/gateway/PluginApi.h"
#include "tests/plugins/chart/FakeChartHost.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using charttest::FakeChartHost;

// The free-memory hook reads this variable on every call, so a test changes the answer by
// assigning to it.
uint32_t gFree = 8u << 20;
int gCommands = 0;

class ChartEntryTest : public ::testing::Test {
protected:
    // Both answers the entry asks for at a start are set up here but read late: the lambdas look
    // at gFree and version when they are called. A test can therefore assign either one after
    // SetUp and before kChartInitialise.
    void SetUp() override
    {
        gFree = 8u << 20;
        gCommands = 0;
        TheChartEnvironment().FreeMemory = [] { return gFree; };
        host.script = [this](int16_t selector, ChartParamBlock& b) {
            if (selector == -56)
                charttest::AnswerVersion(b, version, 1u << 26);
        };
    }
    void TearDown() override
    {
        // Only a test that still holds globals needs this release; one that released them itself
        // left the cell at 0. It runs before the hooks are reset, so the release still sees the
        // environment the test ran with.
        if (cell != 0)
            ChartPluginMain(kChartRelease, nullptr, &cell, nullptr);
        // Environment and hooks are shared by the whole process. Left in place, a hook would carry
        // over into the next test and could reach locals that are gone by then.
        TheChartEnvironment() = ChartEnvironment {};
        TheChartEntryHooks() = ChartEntryHooks {};
    }
    // The cell holds the globals' handle as a 32-bit value, which is dereferenced again on every
    // call. It must not be 0: call this only between an initialisation, which may be a refused
    // one, and the release.
    ChartGlobals& Globals() { return *reinterpret_cast<ChartGlobals*>(*ChartHandleOf(cell)); }

    FakeChartHost host;
    uint32_t version = kApiHostVersionCode;
    int32_t cell = 0;
};

TEST_F(ChartEntryTest, InitialisationChecksTheHostVersionThenTheFreeMemory)
{
    // Each limit is tried on both sides: 1317 starts and 1316 is refused, and exactly
    // kChartLeastFreeMemory is enough while one byte less is not.
    const struct {
        uint32_t version;
        uint32_t free;
        int32_t answer;
        bool commands;
    } cases[] = {
        { kApiHostVersionCode, 8u << 20, 0, true },  // the program's own: word 0x0801
        { 1317, 8u << 20, 0, true },
        { 1316, 8u << 20, kChartHostTooOld, false },
        { 0, 8u << 20, kChartHostTooOld, false },
        { 1317, kChartLeastFreeMemory, 0, true },
        { 1317, kChartLeastFreeMemory - 1, kChartNotEnoughMemory, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " free " << c.free);
        version = c.version;
        gFree = c.free;
        // Every round must begin without globals, as a first initialisation does.
        cell = 0;
        EXPECT_EQ(c.answer, ChartPluginMain(kChartInitialise, nullptr, &cell, nullptr));
        ASSERT_NE(0, cell) << "the globals stay allocated, also after a refusal";
        EXPECT_TRUE(ChartIsHandleLocked(ChartHandleOf(cell)));
        EXPECT_EQ(c.commands, Globals().commandsEnabled != 0);
        // The globals keep the low 16 bits of the version code as a signed word, so 1317 stays
        // 1317.
        EXPECT_EQ(int16_t(c.version & 0xFFFF), Globals().hostVersion);
        EXPECT_EQ(1, Globals().hostFlag);
        EXPECT_EQ(0, ChartPluginMain(kChartRelease, nullptr, &cell, nullptr));
        EXPECT_EQ(0, cell);
    }
    // The calls of all rounds are in this list; its front is the first call of the first round,
    // which has to be the version request.
    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ(-56, host.calls.front().selector) << "call 56 goes negated";
}

TEST_F(ChartEntryTest, TheProgramsVersionCodeGivesAVersionWordAboveTheLeast)
{
    ASSERT_EQ(0, ChartPluginMain(kChartInitialise, nullptr, &cell, nullptr));
    // 0x0801 is 2049, well above the 1317 that the table of cases shows to be enough.
    EXPECT_EQ(0x0801, Globals().hostVersion);
    EXPECT_GE(Globals().hostVersion, kChartLeastHostVersion);
    // With a version from 1104 the command layer gets its 4-byte handle.
    EXPECT_TRUE(ChartIsValidHandle(ChartHandleOf(Globals().commandData)));
    EXPECT_EQ(4, TbHandleGetSize(ChartHandleOf(Globals().commandData)));
    EXPECT_EQ(MakeOSType('P', 'I', 'C', 'T'), Globals().scrapTypes[0]);
    EXPECT_EQ(12, Globals().defaultTextSize);
    EXPECT_EQ(2, Globals().depthClass);
    EXPECT_EQ(0x000000, Globals().classicColours[0]) << "black";
}

TEST_F(ChartEntryTest, WithoutItsResourcesTheDefaultsApply)
{
    // This process has opened none of the program's resource files.
    ASSERT_EQ(0, ChartPluginMain(kChartInitialise, nullptr, &cell, nullptr));
    // The third byte, 4, equals the number of characters that follow it. Only these seven bytes
    // are compared, whatever prefs holds after them.
    const uint8_t prefs[7] = { 0, 0, 4, '(', 'C', 'T', ')' };
    EXPECT_EQ(0, std::memcmp(prefs, Globals().prefs, 7));
    EXPECT_EQ(1, Globals().docDefaultA);
    EXPECT_EQ(1, Globals().docDefaultB);
    EXPECT_EQ('.', Globals().decimalChar);
}

TEST_F(ChartEntryTest, OtherSelectorsAndEarlyCommandsDoNothing)
{
    int commandsRun = 0;
    // The hook has no capture, so it reaches the count through a static pointer. The pointer is
    // set again on each run because commandsRun is a new local every time.
    static int* counter = nullptr;
    counter = &commandsRun;
    TheChartEntryHooks().RunCommand = [](int32_t, void*, void* result) -> int16_t {
        ++*counter;
        *static_cast<int32_t*>(result) = 1;
        return 0;
    };
    version = 1316; // a refused start: commands stay off
    ASSERT_EQ(kChartHostTooOld, ChartPluginMain(kChartInitialise, nullptr, &cell, nullptr));
    // 77 differs from the 1 the hook would store, so a command that ran by mistake shows in the
    // cell as well as in the count.
    int32_t resultCell = 77;
    ChartPluginMain(10, nullptr, &cell, &resultCell);
    EXPECT_EQ(77, resultCell) << "the result cell is left as it was";
    EXPECT_EQ(0, commandsRun);

    for (int32_t selector : { 0, -3, 40000, -7, -200 }) {
        // Starting from 5 rather than 0 exposes a count that is reset as well as one that is
        // raised or lowered without its counterpart.
        Globals().nesting = 5;
        EXPECT_EQ(0, ChartPluginMain(selector, nullptr, &cell, &resultCell)) << selector;
        EXPECT_EQ(5, Globals().nesting) << selector;
    }
    // The made-up count must not stay in the globals, which TearDown still hands to the release.
    Globals().nesting = 0;
    // Before any initialisation there are no globals to reach.
    int32_t none = 0;
    EXPECT_EQ(0, ChartPluginMain(10, nullptr, &none, &resultCell));
    EXPECT_EQ(0, none);
}

TEST_F(ChartEntryTest, ACommandWithoutItsBodyIsToldAsSuch)
{
    // No RunCommand hook is installed here, and that is what makes the command below answer
    // kChartNoCommandBody although the start succeeded.
    ASSERT_EQ(0, ChartPluginMain(kChartInitialise, nullptr, &cell, nullptr));
    int32_t resultCell = 0;
    EXPECT_EQ(kChartNoCommandBody, ChartPluginMain(10, nullptr, &cell, &resultCell));
    EXPECT_EQ(2, Globals().commandOrigin);
}

// Documents for the nesting: records whose first field links the list.
struct Documents {
    Handle a = ChartNewHandle(8), b = ChartNewHandle(8);
    ~Documents()
    {
        ChartDisposeHandle(a);
        ChartDisposeHandle(b);
    }
    // Builds the list b, a, end, or just b when withA is false. In that case a is no longer linked
    // but its handle stays allocated, so the entry has to find the closed document missing from
    // the list, not its memory gone.
    void List(ChartGlobals& g, bool withA)
    {
        const int32_t va = ChartHandleValue(a), vb = ChartHandleValue(b);
        std::memcpy(*b, withA ? &va : &zero, 4);
        std::memcpy(*a, &zero, 4);
        g.documents = vb;
    }
    int32_t zero = 0;
};

// What the two hooks need from the test. They capture nothing, so they reach it through gNest.
struct Nesting {
    int32_t* cell;
    int32_t inner;       // the document the inner command works on
    Documents* docs;
    bool closeOuter;
    int16_t nestingInside = 0;
};
// Points at a local of the current round and is valid only while that round's outer call runs.
Nesting* gNest = nullptr;

TEST_F(ChartEntryTest, AnInnerCallPutsTheOuterDocumentBackUnlessItWasClosed)
{
    ASSERT_EQ(0, ChartPluginMain(kChartInitialise, nullptr, &cell, nullptr));
    for (bool closeOuter : { false, true }) {
        SCOPED_TRACE(closeOuter ? "outer closed inside" : "outer kept");
        Documents docs;
        docs.List(Globals(), true);
        Nesting nest { &cell, ChartHandleValue(docs.b), &docs, closeOuter };
        gNest = &nest;
        // The area event runs a method that calls a chart command on another area.
        TheChartEntryHooks().AreaEvent = [](void*) {
            ChartGlobals* g = TheChartGlobals();
            int32_t result = 0;
            // The inner call uses the same cell as the outer one, so both work on the same globals
            // and the same nesting count.
            ChartPluginMain(10, nullptr, gNest->cell, &result);
            // Read after the inner call has returned and while the outer one is still running: 1
            // counts the outer call alone, and 2 would mean the inner one never counted itself
            // out.
            gNest->nestingInside = g->nesting;
        };
        TheChartEntryHooks().RunCommand = [](int32_t, void*, void*) -> int16_t {
            ChartGlobals* g = TheChartGlobals();
            // Leaves b current, so a comes back only if the entry itself restores it.
            g->currentDocument = gNest->inner;
            if (gNest->closeOuter)
                gNest->docs->List(*g, false);
            return 0;
        };
        Globals().currentDocument = ChartHandleValue(docs.a);
        ChartPluginMain(kChartAreaEvent, nullptr, &cell, nullptr);
        EXPECT_EQ(1, nest.nestingInside) << "the inner call is over when the event goes on";
        EXPECT_EQ(0, Globals().nesting);
        // The outer call began with a current and the inner one switched to b. If a is still
        // listed it is current again; if it was unlinked the answer is 0, neither a nor b.
        EXPECT_EQ(closeOuter ? 0 : ChartHandleValue(docs.a), Globals().currentDocument);
        // docs frees both handles at the end of the round, so the globals must let go of them
        // first.
        Globals().documents = 0;
        Globals().currentDocument = 0;
    }
}

TEST_F(ChartEntryTest, ReleaseFreesTheGlobalsAndClearsTheCell)
{
    ASSERT_EQ(0, ChartPluginMain(kChartInitialise, nullptr, &cell, nullptr));
    // A copy of the handle is needed because the release sets the cell to 0.
    Handle globals = ChartHandleOf(cell);
    // Counted after the start, so the difference below covers just what the release frees.
    const uint32_t live = TbHandleCountLive();
    EXPECT_EQ(0, ChartPluginMain(kChartRelease, nullptr, &cell, nullptr));
    EXPECT_EQ(0, cell);
    EXPECT_FALSE(TbHandleIsValid(globals));
    EXPECT_EQ(live - 2, TbHandleCountLive()) << "the globals and the command layer's handle";
    // A second release finds nothing and does nothing.
    EXPECT_EQ(0, ChartPluginMain(kChartRelease, nullptr, &cell, nullptr));
}

} // namespace
