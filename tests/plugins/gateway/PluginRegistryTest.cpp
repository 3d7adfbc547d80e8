// The plug-in registry and its calls with entries of the test's own: the global
// selectors in registration order and the release in the reverse order, the answers
// to initialisation (1022, the API version), the selectors that query the registry,
// inactive plug-ins, the notices and the state put back after a nested call.
#include "plugins/gateway/PluginLoader.h"

#include "app/ProcessLaunch.h"
#include "framework/core/VEngine.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/services/InterpreterServices.h"
#include "plugins/gateway/PluginApi.h"
#include "host/DialogProvider.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Tests the plug-in registry with entry functions of its own in place of libraries. Entries made
// from one template write their letter and the selector to a shared log and answer as a table of
// behaviours tells them; others call a second plug-in from within a call. A test registers them in
// a chosen order, sends selectors through the gateway and compares the log, the answers and the
// state left behind. Registry, log and table are shared by the whole process, so SetUp empties
// them before a test.
struct Behaviour {
    int32_t initAnswer = 0;
    uint32_t version = 0x660;
    int32_t noticeAnswer = -1;
};

std::vector<std::string> gLog;
// Keyed by the entry's letter, not by the name it is registered under; a letter not set gets the
// default answers.
std::map<std::string, Behaviour> gBehaviour;
SqInitBlock gSeenInit {};

// Each letter gives a function with its own address, so several plug-ins can share one body and
// still be told apart in the log.
template <char Name>
void Entry(int32_t selector, void* params, int32_t* data, int32_t* result)
{
    const std::string name(1, Name);
    gLog.push_back(name + std::to_string(selector));
    const Behaviour& b = gBehaviour[name];
    if (selector == kSqInitialise) {
        // Copied before the version is written into it, so the test sees the block as the host
        // filled it, for the plug-in initialised last.
        gSeenInit = *static_cast<SqInitBlock*>(params);
        static_cast<SqInitBlock*>(params)->apiVersion = b.version;
        *data = Name;
        *result = b.initAnswer;
    } else if (selector == -100) {
        *result = b.noticeAnswer;
    }
}

class PluginRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gLog.clear();
        gBehaviour.clear();
        InstallPluginGateway();
        // Empties the registry of what the gateway brought, so a test's first plug-in has index 1;
        // the log is cleared again in case the unloading wrote to it.
        UnloadAllPlugins();
        gLog.clear();
    }
    // A resource file of the test's own, made current.
    int16_t MakeResourceFile(const std::string& name)
    {
        const std::string path = (dir.path() / name).string();
        TbResFileCreateByName(path);
        const int16_t ref = TbResFileOpenByName(path);
        EXPECT_GE(ref, 0);
        files.push_back(ref);
        TbResFileSetCurrent(ref);
        return ref;
    }
    void TearDown() override
    {
        // Closed in the reverse order of opening.
        for (auto it = files.rbegin(); it != files.rend(); ++it)
            TbResFileClose(*it);
        UnloadAllPlugins();
        ReleasePluginGateway();
        // One test replaces this hook; the default is put back so that later plug-ins are not
        // judged by its groups.
        gInterpreterServices.UserInGroup = InterpreterServices {}.UserInGroup;
    }
    // Gives a plug-in two commands, one plain and one with a parameter and a result, so command
    // numbers grow by two per plug-in.
    static int16_t Add(SevenQPackEntry entry, const std::string& name, int16_t id, int32_t group = 0)
    {
        LoadedPlugin p;
        p.entry = entry;
        p.name = name;
        p.id = id;
        p.commandList = id;
        p.accessGroup = group;
        p.commands = { name + " one", name + " two(9):9" };
        return RegisterPlugin(p);
    }
    testsupport::TempDir dir;
    std::vector<int16_t> files;

    // The gateway answers in the block it is given, so the same block carries the question and the
    // reply.
    static PluginParamBlock Ask(int16_t selector, int32_t arg1)
    {
        PluginParamBlock b;
        b.Set<int32_t>(kPbArg1, arg1);
        GatewayDispatch(selector, b);
        return b;
    }
};

TEST_F(PluginRegistryTest, GlobalSelectorsGoInRegistrationOrderAndTheReleaseBackwards)
{
    Add(Entry<'a'>, "a", 101);
    Add(Entry<'b'>, "b", 102);
    Add(Entry<'c'>, "c", 103);
    // The log below begins with "a-1", which shows that this call reached no entry.
    EXPECT_EQ(-1, CallPlugins(kSqProcessStarts, 0)) << "nothing is initialised yet";
    CallPlugins(kSqInitialise, 0);
    CallPlugins(kSqRelease, 0);
    EXPECT_EQ(gLog, std::vector<std::string>({ "a-1", "b-1", "c-1", "c-2", "b-2", "a-2" }));
    // The initialisation block: the host's version, its size, 3 and the dispatcher.
    EXPECT_EQ(gSeenInit.hostVersion, 0xF0010801u);
    EXPECT_EQ(gSeenInit.size, 20u);
    EXPECT_EQ(gSeenInit.three, 3u);
    // The block keeps 32 bits of the address, so on a 64-bit host only the low half can be
    // compared.
    EXPECT_EQ(gSeenInit.dispatcher, uint32_t(reinterpret_cast<uintptr_t>(&SevenQHostDispatch)));
    EXPECT_EQ(LoadedPlugins()[1].data, 'b') << "the plug-in's slot is kept";
}

TEST_F(PluginRegistryTest, TheInitialisationAnswersDecideTheLaterSelectors)
{
    // The answer 1022 is what brings selector -10, which reaches "a" alone. The process selectors
    // -3 and -4 reach "a" and "c" but not "b", whose version is below 1616.
    gBehaviour["a"] = { 1022, 0x660, -1 };
    gBehaviour["b"] = { 0, 1600, -1 };   // 0x640: level 1536 only
    gBehaviour["c"] = { 0, 0x650, -1 };  // 1616
    Add(Entry<'a'>, "a", 101);
    Add(Entry<'b'>, "b", 102);
    Add(Entry<'c'>, "c", 103);
    CallPlugins(kSqInitialise, 0);
    gLog.clear();
    CallPlugins(kSqMemoryShort, 0);
    CallPlugins(kSqProcessStarts, 0);
    CallPlugins(kSqProcessEnds, 0);
    EXPECT_EQ(gLog, std::vector<std::string>({ "a-10", "a-3", "c-3", "a-4", "c-4" }));
    // A process's start, as the launch tells it.
    gLog.clear();
    TheProcessLaunchServices().NotifyPluginsStarting();
    EXPECT_EQ(gLog, std::vector<std::string>({ "a-3", "c-3" }));
    const LoadedPlugin& b = LoadedPlugins()[1];
    // 1600 lies between 1536 and 1616, so just the lowest level is set; 1616 itself reaches the
    // second level but not 1632.
    EXPECT_TRUE(b.level1536);
    EXPECT_FALSE(b.level1616);
    EXPECT_FALSE(b.level1632);
    EXPECT_TRUE(LoadedPlugins()[2].level1616);
    EXPECT_FALSE(LoadedPlugins()[2].level1632);
}

TEST_F(PluginRegistryTest, NoticesAnswer254OnlyWhenAPluginDoes)
{
    // A notice reaches a plug-in only where a 'Pat#' of the current plug-in's number
    // is found: none here, so nobody hears it.
    Add(Entry<'a'>, "a", 101);
    CallPlugins(kSqInitialise, 0);
    gLog.clear();
    EXPECT_EQ(-1, CallPlugins(-100, 0));
    EXPECT_TRUE(gLog.empty());
    const int16_t file = MakeResourceFile("Notices.rsrc");
    // Number 0 fits because no plug-in is being called, so the current plug-in's number is 0.
    TbResourceAdd(TbHandleNewZeroed(8), 0x50617423, 0, PString("").s);
    for (const auto& [answer, overall] : { std::pair { 254, 254 }, std::pair { 3, -1 }, std::pair { -1, -1 } }) {
        gBehaviour["a"].noticeAnswer = answer;
        EXPECT_EQ(overall, CallPlugins(-100, 0)) << answer;
    }
    // The plug-in heard all three notices, so a -1 above comes from its answer and not from its
    // being passed over.
    EXPECT_EQ(gLog.size(), 3u);
    EXPECT_EQ(file, TbResFileGetCurrent());
}

TEST_F(PluginRegistryTest, TheRegistrySelectorsFindAndDescribeEntries)
{
    Add(Entry<'a'>, "first", 300);
    Add(Entry<'b'>, "second", 301);
    Add(Entry<'c'>, "again", 300);
    CallPlugins(kSqInitialise, 0);
    // Selector 64 turns a plug-in's number into its index, counted from 1, and its data; an
    // unknown number gives index 0.
    PluginParamBlock found = Ask(64, 300);
    EXPECT_EQ(found.Get<int32_t>(kPbArg2), 3) << "the later entry of a number registered twice";
    EXPECT_EQ(found.Get<int32_t>(kPbHandle), 'c');
    EXPECT_EQ(Ask(64, 999).Get<int32_t>(kPbArg2), 0);
    PluginParamBlock info = Ask(169, 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.bytes + kPbText + 1), info.bytes[kPbText]), "second");
    EXPECT_EQ(info.Get<int32_t>(kPbHandle), 'b');
    // Just outside the range 1 to 3 on both sides, and a negative index.
    for (int32_t index : { 0, 4, -1 }) {
        PluginParamBlock none;
        none.Set<int32_t>(kPbArg1, index);
        // The fields start out non-zero, so the zeros expected below must have been written by the
        // call. Joined with "or", they give 0 only if each one is 0.
        none.Set<int32_t>(kPbArg2, 5);
        none.Set<int32_t>(kPbHandle, 5);
        none.Set<int32_t>(kPbArg3, 5);
        none.Set<int32_t>(kPbArg4, 5);
        none.bytes[kPbText] = 3;
        GatewayDispatch(169, none);
        EXPECT_EQ(none.Get<int32_t>(kPbArg2) | none.Get<int32_t>(kPbHandle) | none.Get<int32_t>(kPbArg3) |
                      none.Get<int32_t>(kPbArg4) | none.bytes[kPbText],
                  0)
            << index;
    }
    EXPECT_EQ(Ask(23, 0).Get<int32_t>(kPbArg1), 0) << "no plug-in is being called";
    PluginParamBlock set;
    set.Set<int32_t>(kPbHandle, 4242);
    GatewayDispatch(183, set);
    EXPECT_EQ(Ask(184, 0).Get<int32_t>(kPbHandle), 4242);
    // The routines: two of each, numbered after the routines before them.
    int32_t count = 0;
    Handle routines = PluginRoutines(&count);
    ASSERT_EQ(count, 6);
    // Rows are 76 bytes, so the fifth starts at 304: two plug-ins with two commands each come
    // before "again one".
    const uint8_t* fifth = reinterpret_cast<const uint8_t*>(*routines) + 4 * 76;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(fifth + 1), fifth[0]), "again one");
    int32_t entry = -1, first = -1;
    ASSERT_TRUE(gInterpreterServices.FindPlugin(300, -1, &entry, &first));
    // Counts from 0, unlike the answer of selector 64, which gave 3 for the same plug-in; "first"
    // is the number of commands before it.
    EXPECT_EQ(entry, 2);
    EXPECT_EQ(first, 4);
    const uint8_t* sixth = fifth + 76;
    EXPECT_EQ(sixth[44], 9) << "the result's code";
    EXPECT_EQ(sixth[42], 1) << "one parameter";
    EXPECT_EQ(sixth[48], 9);
}

int16_t gNumberInside = -1;
bool gCallingInside = false;
int16_t gNestedFile = 0;

void Inner(int32_t selector, void*, int32_t*, int32_t*)
{
    if (selector > 0) {
        // Noted before the error is raised, so the values are kept however the error leaves the
        // call.
        gNumberInside = CurrentPluginNumber();
        gCallingInside = CallingPlugin();
        RaiseLanguageError(0, -1);  // an error inside the call
    }
}

void Outer(int32_t selector, void*, int32_t*, int32_t* result)
{
    if (selector <= 0)
        return;
    const int16_t before = CurrentPluginNumber();
    // Changes the current file on purpose: the inner call must give back this one, and the outer
    // call the file its caller had.
    TbResFileSetCurrent(gNestedFile);
    int32_t inner = -1;
    CallPluginEntry(2, 1, nullptr, &inner, false);
    *result = before == CurrentPluginNumber() && TbResFileGetCurrent() == gNestedFile ? 1 : 0;
}

TEST_F(PluginRegistryTest, ACallPutsTheStateBackAfterANestedCallAndAnError)
{
    // The order matters, because Outer calls the second entry by its index.
    Add(Outer, "outer", 501);
    Add(Inner, "inner", 502);
    gNestedFile = MakeResourceFile("Nested.rsrc");
    // Made last and therefore current when the outer call begins, so it is the file to be found
    // again at the end.
    const int16_t file = MakeResourceFile("Caller.rsrc");
    const bool report = TheGatewayServices().ShortageReport();
    int32_t result = -1;
    CallPluginEntry(1, 1, nullptr, &result, false);
    EXPECT_EQ(result, 1) << "the outer call's state came back after the inner call";
    EXPECT_EQ(gNumberInside, 502);
    EXPECT_TRUE(gCallingInside);
    EXPECT_EQ(CurrentPluginNumber(), 0);
    EXPECT_FALSE(CallingPlugin());
    EXPECT_EQ(TbResFileGetCurrent(), file);
    EXPECT_EQ(TheGatewayServices().ShortageReport(), report);
}

std::vector<int16_t> gSlotsSeen;

void SlotInner(int32_t, void*, int32_t*, int32_t*) { gSlotsSeen.push_back(ProcessPluginSlot()); }

void SlotOuter(int32_t selector, void*, int32_t*, int32_t*)
{
    gSlotsSeen.push_back(ProcessPluginSlot());
    // Initialisation has a negative selector and makes no nested call, so there each plug-in notes
    // its slot once: 1, then 2.
    if (selector > 0) {
        int32_t inner = -1;
        CallPluginEntry(2, 1, nullptr, &inner, false);
        gSlotsSeen.push_back(ProcessPluginSlot());
    }
}

// The calling process's current-plug-in slot holds the index of the plug-in being
// called, the caller's again after a nested call, and none after the call; a run
// without a current process keeps nothing.
TEST_F(PluginRegistryTest, TheProcessSlotNamesThePluginBeingCalled)
{
    Add(SlotOuter, "outer", 511);
    Add(SlotInner, "inner", 512);
    auto* saved = TheGatewayServices().ProcessNumber;
    struct Case {
        const char* name;
        int16_t process;
        std::function<void()> call;
        std::vector<int16_t> seen;
    };
    const Case cases[] = {
        { "a routine calling another", 4, [] { int32_t r = -1; CallPluginEntry(1, 1, nullptr, &r, false); }, { 1, 2, 1 } },
        { "a global selector to every plug-in", 4, [] { CallPlugins(kSqInitialise, 0); }, { 1, 2 } },
        { "no current process", 0, [] { int32_t r = -1; CallPluginEntry(1, 1, nullptr, &r, false); }, { 0, 0, 0 } },
    };
    // Static so that the lambda can read it without a capture, which a plain function pointer does
    // not allow.
    static int16_t sProcess = 0;
    TheGatewayServices().ProcessNumber = [] { return sProcess; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sProcess = c.process;
        gSlotsSeen.clear();
        c.call();
        EXPECT_EQ(gSlotsSeen, c.seen);
        EXPECT_EQ(ProcessPluginSlot(), 0) << "put back after the call";
    }
    // Another process's slot is its own.
    sProcess = 5;
    // Process 5 keeps its 2 while process 4 still reads 0.
    SetProcessPluginSlot(2);
    sProcess = 4;
    EXPECT_EQ(ProcessPluginSlot(), 0);
    sProcess = 5;
    EXPECT_EQ(ProcessPluginSlot(), 2);
    // Cleared while process 5 is still the current one, so that its slot does not stay set for
    // later tests.
    SetProcessPluginSlot(0);
    TheGatewayServices().ProcessNumber = saved;
}

TEST_F(PluginRegistryTest, AnInactivePluginIsNotCalledAndRaisesItsErrorUnlessQuiet)
{
    // Set before registering, since whether a plug-in is active is read straight afterwards. Group
    // 7 is refused, group 8 is not.
    gInterpreterServices.UserInGroup = [](int16_t group, ConstStringPtr) { return group != 7; };
    Add(Entry<'a'>, "closed", 601, 7);
    Add(Entry<'b'>, "open", 602, 8);
    EXPECT_FALSE(LoadedPlugins()[0].active);
    EXPECT_TRUE(LoadedPlugins()[1].active);
    DialogScript().Reset();
    int32_t result = -1;
    const int32_t before = DialogEchoCount();
    // The last argument asks for quiet: the call is still refused, but no error is shown.
    CallPluginEntry(1, 1, nullptr, &result, true);
    EXPECT_EQ(DialogEchoCount(), before) << "quiet";
    CallPluginEntry(1, 1, nullptr, &result, false);
    EXPECT_EQ(DialogEchoCount(), before + 1) << "the error names the plug-in";
    const std::string told = DialogEchoLine(DialogScript().LastFormName(), DialogScript().LastFormVariables());
    EXPECT_NE(told.find("closed"), std::string::npos) << told;
    CallPlugins(kSqInitialise, 0);
    // The two direct calls left nothing in the log either, so the inactive entry was not run by
    // them.
    EXPECT_EQ(gLog, std::vector<std::string>({ "b-1" })) << "the inactive plug-in hears nothing";
}

} // namespace
