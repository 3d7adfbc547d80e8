/*
 * Runs the framework's start and stop against a table of recording steps and checks their order,
 * the steps left out and the state of the globals afterwards. Each recording step appends a name
 * to one shared log, and five of them also put a marker address into a global, so a test needs no
 * real cursor, engine or window. The fixture expects a stopped framework, swaps the recording
 * table in, and stops again before it puts the earlier table back. The FrameworkLifecycle tests
 * leave the table alone and check the real singletons and the file-name conversion that depends on
 * them.
 */
#include "framework/core/VFramework.h"

#include "framework/core/VFrameworkHeap.h"
#include "framework/core/VIntlMgr.h"
#include "framework/core/VMemoryMgr.h"
#include "framework/core/VSystem.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The log is reached through a function because the recording lambdas capture nothing and have no
// fixture to write to. It outlives a test, so SetUp empties it.
std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

// Holds the callback that StartFramework handed to the engine step. Nothing resets it between
// tests, so it says something only after a start in the same test.
EngineCallback sCallbackSeen = nullptr;
// Stand-ins the recording steps put into the globals; never dereferenced.
int sCursor, sTip, sClipScrap, sEngine, sSystem;

// The lambda has an empty capture list, so the name must be a literal or something else that is
// usable without a capture.
#define RECORD(name) [] { Log().push_back(name); }

FrameworkSteps RecordingSteps()
{
    // Value-initialised, so that a step not set below is null and gets skipped instead of being an
    // indeterminate pointer.
    FrameworkSteps s{};
    s.createHeap = RECORD("heap");
    s.createMemoryMgr = RECORD("memory");
    s.startIntl = RECORD("intl");
    s.createEngine = [](EngineCallback cb) {
        Log().push_back("engine");
        sCallbackSeen = cb;
        // The marker must be non-null: a stop leaves out the delete step of an engine, system or
        // tip whose global is null.
        gEngine = reinterpret_cast<VEngine*>(&sEngine);
    };
    s.createSystem = [] {
        Log().push_back("system");
        gSystem = reinterpret_cast<VSystem*>(&sSystem);
    };
    s.loadFileTypeMaps = RECORD("file types");
    s.activateIntl = RECORD("activate intl");
    s.loadFontLists = RECORD("fonts");
    s.createCursor = [] {
        Log().push_back("cursor");
        gCursor = reinterpret_cast<VCursor*>(&sCursor);
    };
    s.createTip = [] {
        Log().push_back("tip");
        gTip = reinterpret_cast<VTip*>(&sTip);
    };
    s.createClipScrap = [] {
        Log().push_back("clip scrap");
        gClipScrap = reinterpret_cast<VClipScrap*>(&sClipScrap);
    };
    s.initLookHandlers = RECORD("looks");
    s.initMenuResources = RECORD("menus");
    s.subclassFrameWindow = RECORD("frame window");
    s.viewsStartHook = RECORD("views");
    s.startRichEdit = RECORD("rich edit");
    s.engineStartHook = RECORD("engine hook");
    s.startQuickTime = RECORD("movies");

    s.stopQuickTime = RECORD("stop movies");
    s.releaseViewsOffscreen = RECORD("views offscreen");
    s.stopRichEdit = RECORD("stop rich edit");
    s.restoreFrameWindow = RECORD("restore frame window");
    s.releaseMenuResources = RECORD("release menus");
    s.releaseLookHandlers = RECORD("release looks");
    // The five singleton delete steps from here on only record and leave the globals as they are.
    // The nulls that a test finds after a stop therefore come from StopFramework itself.
    s.deleteClipScrap = RECORD("delete clip scrap");
    s.deleteTip = RECORD("delete tip");
    s.deleteCursor = RECORD("delete cursor");
    s.deleteEngine = RECORD("delete engine");
    s.deleteSystem = RECORD("delete system");
    s.stopIntl = RECORD("stop intl");
    s.destroyMemoryMgr = RECORD("delete memory");
    s.destroyHeap = RECORD("delete heap");
    return s;
}

int32_t HostCallback(int16_t, PluginParamBlock*) { return 0; }

class FrameworkStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A framework that is already running was started with other steps, and its stop would go
        // through the recording ones.
        ASSERT_FALSE(FrameworkIsStarted());
        Log().clear();
        previous = SetFrameworkSteps(RecordingSteps());
    }
    void TearDown() override
    {
        // The stop comes first, while the recording steps are still in place. With the earlier
        // table restored before it, the real delete steps would be handed the marker addresses.
        // After a test that has already stopped, this call does nothing.
        StopFramework();
        SetFrameworkSteps(previous);
    }
    FrameworkSteps previous{};
};

// Eighteen names, one for each start step that RecordingSteps fills in. A new start step needs its
// name here, at the place where it runs.
const std::vector<std::string> kStartOrder = {
    "heap",  "memory", "intl",  "engine",       "system", "file types", "activate intl", "fonts",       "cursor",
    "tip",   "clip scrap", "looks", "menus", "frame window", "views", "rich edit", "engine hook", "movies",
};

TEST_F(FrameworkStart, RunsEveryStepInOrder)
{
    StartFramework(HostCallback);
    EXPECT_EQ(Log(), kStartOrder);
    EXPECT_EQ(sCallbackSeen, &HostCallback);
    EXPECT_TRUE(FrameworkIsStarted());
}

TEST_F(FrameworkStart, StopEndsInOrderAndClearsTheGlobals)
{
    StartFramework(HostCallback);
    Log().clear();
    StopFramework();
    // Not a strict mirror of the start: the engine is made before the system and also ends before
    // it. The memory manager and then the heap go last.
    const std::vector<std::string> expected = {
        "stop movies",       "views offscreen", "stop rich edit", "restore frame window", "release menus",
        "release looks",     "delete clip scrap", "delete tip",   "delete cursor",        "delete engine",
        "delete system",     "stop intl",         "delete memory", "delete heap",
    };
    EXPECT_EQ(Log(), expected);
    EXPECT_EQ(gClipScrap, nullptr);
    EXPECT_EQ(gTip, nullptr);
    EXPECT_EQ(gCursor, nullptr);
    EXPECT_EQ(gEngine, nullptr);
    EXPECT_EQ(gSystem, nullptr);
    EXPECT_FALSE(FrameworkIsStarted());

    // A second stop, as the emergency exits may make, does nothing.
    Log().clear();
    StopFramework();
    EXPECT_TRUE(Log().empty());
}

TEST_F(FrameworkStart, StopBeforeAnyStartDoesNothing)
{
    StopFramework();
    EXPECT_TRUE(Log().empty());
}

TEST_F(FrameworkStart, AFailedSingletonStaysNullAndTheRestGoesOn)
{
    FrameworkSteps steps = RecordingSteps();
    // The three replaced steps record their names but leave their globals null, as a creation that
    // failed would.
    steps.createEngine = [](EngineCallback) { Log().push_back("engine"); };
    steps.createTip = RECORD("tip");
    steps.createSystem = RECORD("system");
    // The table returned here is the recording one and can be dropped; the fixture still holds the
    // table to restore.
    SetFrameworkSteps(steps);

    StartFramework(HostCallback);
    EXPECT_EQ(Log(), kStartOrder);
    EXPECT_EQ(gEngine, nullptr);
    EXPECT_EQ(gTip, nullptr);
    EXPECT_NE(gCursor, nullptr);

    Log().clear();
    StopFramework();
    const std::vector<std::string>& log = Log();
    auto has = [&](const char* step) { return std::find(log.begin(), log.end(), step) != log.end(); };
    // No delete step runs for the three globals that stayed null. The heap step sets no global
    // here either, yet its delete step runs.
    EXPECT_FALSE(has("delete engine"));
    EXPECT_FALSE(has("delete tip"));
    EXPECT_FALSE(has("delete system"));
    EXPECT_TRUE(has("delete cursor"));
    EXPECT_TRUE(has("delete heap"));
}

TEST_F(FrameworkStart, MissingStepsAreSkippedInPlace)
{
    FrameworkSteps steps = RecordingSteps();
    steps.createSystem = nullptr;
    steps.startRichEdit = nullptr;
    SetFrameworkSteps(steps);
    StartFramework(HostCallback);
    std::vector<std::string> expected = kStartOrder;
    // The neighbours of a skipped step close up: "engine" is followed by "file types" and "views"
    // by "engine hook", which leaves 16 names.
    std::erase(expected, "system");
    std::erase(expected, "rich edit");
    EXPECT_EQ(Log(), expected);
}

TEST(FrameworkLifecycle, TheBuiltStepsMakeAndEndTheSingletons)
{
    ASSERT_FALSE(FrameworkIsStarted());
    // Has to be read before the start, after which gIntlMgr is set in either case.
    bool hadIntl = gIntlMgr != nullptr;
    StartFramework(HostCallback);
    EXPECT_NE(gFrameworkHeap, nullptr);
    EXPECT_NE(gMemoryMgr, nullptr);
    EXPECT_NE(gIntlMgr, nullptr);
    ASSERT_NE(gEngine, nullptr);
    EXPECT_EQ(gEngine->GetCallback(), &HostCallback);
    EXPECT_NE(gSystem, nullptr);

    StopFramework();
    EXPECT_EQ(gFrameworkHeap, nullptr);
    EXPECT_EQ(gMemoryMgr, nullptr);
    EXPECT_EQ(gIntlMgr, nullptr);
    EXPECT_EQ(gEngine, nullptr);
    EXPECT_EQ(gSystem, nullptr);
    EXPECT_FALSE(FrameworkIsStarted());
    StopFramework();
    // Other tests of this process rely on the manager they started.
    if (hadIntl)
        StartIntl();
}

// Once the framework runs, toolbox file names are Mac Roman through its own tables:
// "π" has a Mac character (0xB9) but no Windows-1252 one.
TEST(FrameworkLifecycle, ToolboxFileNamesGoThroughTheMacTables)
{
    ASSERT_FALSE(FrameworkIsStarted());
    bool hadIntl = gIntlMgr != nullptr;
    StartFramework(HostCallback);
    testsupport::TempDir dir;
    struct Case {
        std::string name;
        std::vector<uint8_t> mac;
    };
    std::vector<Case> cases = {
        { "\xCF\x80.txt", { 0xB9, '.', 't', 'x', 't' } },     // π
        { "\xC3\xA9t\xC3\xA9", { 0x8E, 't', 0x8E } },        // été
        { "\xE2\x80\xA0", { 0xA0 } },                       // †
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteFileBytes(dir / c.name, { 'k' });
        TbFileSpec spec {};
        ASSERT_EQ(TbFileSpecFromPath((dir / c.name).c_str(), &spec), noErr);
        // The name is a Pascal string: its first byte is the length and the characters follow. For
        // the first case that is 5, then 0xB9 and ".txt".
        EXPECT_EQ(std::vector<uint8_t>(spec.name + 1, spec.name + 1 + spec.name[0]), c.mac);
        int16_t ref = 0;
        ASSERT_EQ(TbFileOpenData(&spec, kTbPermRead, &ref), noErr);
        char byte = 0;
        int32_t count = 1;
        EXPECT_EQ(TbFileRead(ref, &count, &byte), noErr);
        EXPECT_EQ(byte, 'k');
        EXPECT_EQ(TbFileClose(ref), noErr);
    }
    // A name is never turned into another file's name: it comes back as it went, or,
    // with a character that has no Mac form, it is refused.
    for (const char* name : { "\xC5\xA0.txt", "\xC5\x81", "\xE2\x82\xAC" }) { // Š, Ł, €
        SCOPED_TRACE(name);
        TbFileSpec spec {};
        const OSErr err = TbFileNameFromUtf8(name, spec.name);
        // Either outcome passes. What fails is a success whose name converts back to different
        // text, such as a plain S for Š.
        if (err == noErr) {
            std::string back;
            TbFileSpecNameToUtf8(spec, back);
            EXPECT_EQ(back, name);
        } else {
            EXPECT_EQ(err, kTbBadNameErr);
        }
    }
    StopFramework();
    if (hadIntl)
        StartIntl();
}

} // namespace
