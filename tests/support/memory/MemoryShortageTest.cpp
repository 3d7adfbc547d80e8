#include "support/memory/MemoryShortage.h"

#include "support/services/ShellServices.h"
#include "host/Clock.h"
#include "framework/services/DebuggerServices.h"
#include "support/services/ToolboxEditorServices.h"
#include "support/services/CodeServices.h"
#include "support/services/WebServices.h"
#include "host/DialogProvider.h"
#include "framework/services/StorageServices.h"
#include "support/dialogs/AlertDialogs.h"
#include "framework/memory/HandleWrappers.h"
#include "framework/memory/LastError.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Ticks.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

#include <map>
#include <string>
#include <vector>

namespace {

// Every service of the shortage path is a fake that writes its call into one log and
// answers what the test set for it (0 unless set).
class MemoryShortageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        liveBefore = TbHandleCountLive();
        gToolboxEditorServices.ReleasePictureCache = [this](int32_t wanted) {
            return Record("picture " + std::to_string(wanted), "picture");
        };
        gCodeServices.ReleaseIconCache = [this](int32_t wanted) {
            return Record("icon " + std::to_string(wanted), "icon");
        };
        gStorageServices.PseudoPurgeResources = [this](int32_t wanted) {
            return Record("purge " + std::to_string(wanted), "purge");
        };
        gWebServices.ReleaseWebCache = [this] { return Record("web cache", "web cache"); };
        gWebServices.EndIdleWebProcesses = [this] { return Record("idle web", "idle web"); };
        gShortagePluginHooks.PluginsLoaded = [this] { return pluginsLoaded; };
        gShortagePluginHooks.HostNotificationCallback = [this](int16_t kind) {
            log.push_back("notify " + std::to_string(kind));
        };
        gShortagePluginHooks.CallPlugins = [this](int16_t selector, int16_t plugin) {
            return Record("plugins " + std::to_string(selector) + " " + std::to_string(plugin), "plugins");
        };
        gDebuggerServices.ReleaseDebuggerMemory = [this](int32_t freed, int32_t wanted) {
            return Record("debugger " + std::to_string(freed) + " " + std::to_string(wanted), "debugger");
        };
        gShellServices.NoAlertWord = [this] { return noAlertWord; };
        gShellServices.GetKeyInterruptProcess = [this] { return interruptProcess; };
        gShellServices.SetKeyInterruptProcess = [this](int16_t p) {
            interruptProcess = p;
            log.push_back("interrupt " + std::to_string(p));
        };
        SetMemoryAlertRunner([this](int16_t dialog) {
            log.push_back("alert " + std::to_string(dialog) + " interrupt " + std::to_string(interruptProcess));
            ++alertsShown[dialog];
        });
        SetTicks(1000);
        StartMemoryShortageHandler();
    }

    void TearDown() override
    {
        StopMemoryShortageHandler();
        SetMemoryAlertRunner({});
        gToolboxEditorServices = ToolboxEditorServices{};
        gCodeServices = CodeServices{};
        gStorageServices = StorageServices{};
        gWebServices = WebServices{};
        gShortagePluginHooks = ShortagePluginHooks{};
        gDebuggerServices = DebuggerServices{};
        gShellServices = ShellServices{};
        TbArenaSetBudget(0);
        SetMemoryAlertAllowed(true);
        SetLastError(noErr);
        EXPECT_EQ(TbHandleCountLive(), liveBefore) << "handles leaked";
    }

    int32_t Record(const std::string& call, const std::string& service)
    {
        log.push_back(call);
        auto found = answers.find(service);
        return found == answers.end() ? 0 : found->second;
    }
    static void LeaveSpare(uint64_t spare) { TbArenaSetBudget(TbArenaBytesInUse() + spare); }
    void SetTicks(uint32_t ticks)
    {
        clock.Set(0);
        clock.AdvanceTicks(ticks);
        ASSERT_EQ(TbTicksGet(), ticks);
    }

    std::vector<std::string> log;
    std::map<std::string, int32_t> answers;
    std::map<int16_t, int> alertsShown;
    bool pluginsLoaded = true;
    int16_t noAlertWord = 0;
    int16_t interruptProcess = 3;
    HostManualClock clock;
    uint32_t liveBefore = 0;
};

using Log = std::vector<std::string>;

} // namespace

TEST_F(MemoryShortageTest, NothingFreedRunsEveryStepInOrderThenGivesUpTheReserve)
{
    EXPECT_EQ(MemoryShortageHandler(1000), kMemoryReserveSize);
    EXPECT_EQ(log, (Log{"picture 65536", "icon 65536", "purge 68036", "notify 6", "purge 65536", "web cache",
                        "idle web", "plugins -10 0", "debugger 0 65536", "interrupt 0", "alert 900 interrupt 0",
                        "interrupt 3"}));
    EXPECT_EQ(MemoryReserve(), nullptr);
    EXPECT_TRUE(MemoryWasShort());
    EXPECT_EQ(LastShortageTicks(), 1000u);
    EXPECT_FALSE(MemoryShortageRunning());

    // The reserve is gone: the next shortage frees caches only, with no second alert.
    log.clear();
    EXPECT_EQ(MemoryShortageHandler(1000), 0);
    EXPECT_EQ(log.back(), "debugger 0 65536");
    EXPECT_EQ(alertsShown[kMemoryAlertDialog], 1);
}

TEST_F(MemoryShortageTest, TheStepsStopOnceTheGoalIsMet)
{
    struct Case {
        std::map<std::string, int32_t> answers;
        int32_t needed;
        Log calls;
        int32_t result;
    } cases[] = {
        {{{"picture", 70000}}, 100, {"picture 65536"}, 70000},
        {{{"picture", 30000}, {"icon", 35536}}, 100, {"picture 65536", "icon 35536"}, 65536},
        {{{"icon", 50000}, {"purge", 20000}}, 100, {"picture 65536", "icon 65536", "purge 18036"}, 70000},
        // A request above the minimum is the goal.
        {{{"picture", 70000}, {"icon", 40000}}, 100000, {"picture 100000", "icon 30000"}, 110000},
        // The first purge asks 2,500 over the rest; the second asks the rest.
        {{{"purge", 10000}},
         100,
         {"picture 65536", "icon 65536", "purge 68036", "notify 6", "purge 55536", "web cache", "idle web",
          "plugins -10 0", "debugger 20000 65536"},
         20000},
        // A plug-in that freed memory makes the total the goal + 10; the debugger still runs.
        {{{"plugins", 1}}, 100,
         {"picture 65536", "icon 65536", "purge 68036", "notify 6", "purge 65536", "web cache", "idle web",
          "plugins -10 0", "debugger 65546 65536"},
         65546},
        // Web caches that reach the goal leave the plug-ins alone.
        {{{"web cache", 65536}}, 100,
         {"picture 65536", "icon 65536", "purge 68036", "notify 6", "purge 65536", "web cache", "idle web",
          "debugger 65536 65536"},
         65536},
    };
    for (const Case& c : cases) {
        log.clear();
        answers = c.answers;
        EXPECT_EQ(MemoryShortageHandler(c.needed), c.result) << c.calls.back();
        EXPECT_EQ(log, c.calls);
    }
    EXPECT_NE(MemoryReserve(), nullptr);
    EXPECT_TRUE(alertsShown.empty());
}

TEST_F(MemoryShortageTest, PluginNoticeAndSecondPurgeNeedLoadedPluginsAndACallback)
{
    for (int variant = 0; variant < 2; ++variant) {
        log.clear();
        pluginsLoaded = variant == 0 ? false : true;
        if (variant == 1)
            gShortagePluginHooks.HostNotificationCallback = nullptr;
        SetMemoryAlertAllowed(false);
        MemoryShortageHandler(100);
        EXPECT_EQ(log, (Log{"picture 65536", "icon 65536", "purge 68036", "web cache", "idle web", "plugins -10 0",
                            "debugger 0 65536"}))
            << "variant " << variant;
    }
}

TEST_F(MemoryShortageTest, TheReserveSurvivesWhenTheAlertMayNotShow)
{
    struct Case {
        bool alertAllowed;
        int16_t noAlertWord;
        int32_t needed;
        int32_t freedByDebugger;
    } cases[] = {
        {false, 0, 1000, 0},
        {true, 1, 1000, 0},
        // What the caches freed covers the request, though not the goal.
        {true, 0, 1000, 1000},
    };
    for (const Case& c : cases) {
        log.clear();
        SetMemoryAlertAllowed(c.alertAllowed);
        noAlertWord = c.noAlertWord;
        answers = {{"debugger", c.freedByDebugger}};
        Handle reserve = MemoryReserve();
        ASSERT_NE(reserve, nullptr);
        EXPECT_EQ(MemoryShortageHandler(c.needed), c.freedByDebugger);
        EXPECT_EQ(MemoryReserve(), reserve);
        EXPECT_EQ(TbHandleGetSize(reserve), kMemoryReserveSize);
        EXPECT_FALSE(MemoryWasShort());
        EXPECT_EQ(interruptProcess, 3);
    }
    EXPECT_EQ(alertsShown[kMemoryAlertDialog], 0);
}

TEST_F(MemoryShortageTest, AShortageInsideTheHandlerAnswersZeroAtOnce)
{
    std::vector<int32_t> inner;
    gToolboxEditorServices.ReleasePictureCache = [&](int32_t) {
        log.push_back("picture");
        EXPECT_TRUE(MemoryShortageRunning());
        inner.push_back(MemoryShortageHandler(50));
        // A real allocation that fails inside the handler comes back here too.
        LeaveSpare(100);
        inner.push_back(NewHandleChecked(100000) == nullptr ? LastError() : 0);
        TbArenaSetBudget(0);
        return 70000;
    };
    EXPECT_EQ(MemoryShortageHandler(10), 70000);
    EXPECT_EQ(inner, (std::vector<int32_t>{0, memFullErr}));
    EXPECT_EQ(log, (Log{"picture"}));
    EXPECT_FALSE(MemoryShortageRunning());
}

TEST_F(MemoryShortageTest, NothingHappensBeforeStartUp)
{
    StopMemoryShortageHandler();
    EXPECT_EQ(MemoryShortageHandler(1000), 0);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(LastShortageTicks(), 0u);
    StartMemoryShortageHandler();
}

TEST_F(MemoryShortageTest, AFailedAllocationReachesTheHandlerThroughTheLayer)
{
    // A picture cache that really holds memory: freeing it lets the allocation through.
    Handle cached = TbHandleNew(200000);
    gToolboxEditorServices.ReleasePictureCache = [&](int32_t wanted) -> int32_t {
        log.push_back("picture " + std::to_string(wanted > 0));
        if (cached == nullptr)
            return 0;
        TbHandleDispose(cached);
        cached = nullptr;
        return 200000;
    };
    LeaveSpare(50000);
    Handle h = NewHandleChecked(150000);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(LastError(), noErr);
    EXPECT_EQ(log, (Log{"picture 1"}));
    EXPECT_NE(MemoryReserve(), nullptr);
    DisposeHandleChecked(h);

    // Nothing left to free: the reserve goes once, the alert shows once, and the
    // request still fails because the reserve is too small for it.
    log.clear();
    LeaveSpare(1000);
    EXPECT_EQ(NewHandleChecked(100000), nullptr);
    EXPECT_EQ(LastError(), memFullErr);
    EXPECT_EQ(alertsShown[kMemoryAlertDialog], 1);
    EXPECT_EQ(MemoryReserve(), nullptr);

    // A silent request never shows the alert.
    TbArenaSetBudget(0);
    StopMemoryShortageHandler();
    StartMemoryShortageHandler();
    LeaveSpare(1000);
    EXPECT_EQ(NewHandleSilent(100000), nullptr);
    EXPECT_EQ(LastError(), memFullErr);
    EXPECT_EQ(alertsShown[kMemoryAlertDialog], 1);
    EXPECT_NE(MemoryReserve(), nullptr);
}

TEST_F(MemoryShortageTest, TheReserveComesBackMoreThan600TicksAfterTheLastShortage)
{
    SetTicks(5000);
    MemoryShortageHandler(1000);
    ASSERT_TRUE(MemoryWasShort());
    ASSERT_EQ(MemoryReserve(), nullptr);

    SetLastError(-43);
    SetTicks(5600);
    EXPECT_FALSE(RenewMemoryReserve());
    EXPECT_TRUE(MemoryWasShort());

    // Not while memory is still too short for the 128,000-byte probe.
    SetTicks(5601);
    LeaveSpare(100000);
    EXPECT_FALSE(RenewMemoryReserve());
    EXPECT_TRUE(MemoryWasShort());
    EXPECT_EQ(MemoryReserve(), nullptr);
    EXPECT_EQ(alertsShown[kMemoryAlertDialog], 1);
    TbArenaSetBudget(0);

    // The failed probe was itself a shortage: 600 ticks more.
    SetTicks(5601 + 601);
    EXPECT_TRUE(RenewMemoryReserve());
    ASSERT_NE(MemoryReserve(), nullptr);
    EXPECT_EQ(TbHandleGetSize(MemoryReserve()), kMemoryReserveSize);
    EXPECT_FALSE(MemoryWasShort());
    EXPECT_EQ(LastError(), -43);
    EXPECT_TRUE(MemoryAlertAllowed());
    EXPECT_FALSE(RenewMemoryReserve());  // already there
}

// Answers every alert with its first button and counts the dialogs asked for.
class CountingProvider : public DialogProvider {
public:
    std::map<int32_t, int> alerts;
    FileDialogAnswer RunFile(const FileDialogRequest&) override { return {}; }
    FolderDialogAnswer RunFolder(const FolderDialogRequest&) override { return {}; }
    ColorDialogAnswer RunColor(const ColorDialogRequest&) override { return {}; }
    PageSetupDialogAnswer RunPageSetup(const PageSetup&) override { return {}; }
    FormDialogAnswer RunForm(const std::string&, DialogVariables&) override { return {}; }
    AlertAnswer RunAlert(const AlertRequest& request) override
    {
        ++alerts[request.dialogId];
        AlertAnswer answer;
        answer.item = 1;
        return answer;
    }
};

void Put16(std::vector<uint8_t>& b, int32_t v)
{
    b.push_back(uint8_t(uint32_t(v) >> 8));
    b.push_back(uint8_t(v));
}

TEST_F(MemoryShortageTest, ByDefaultTheAlertIsTheToolboxDialog900)
{
    SetMemoryAlertRunner({});
    CountingProvider provider;
    DialogProvider* previous = DialogProviderInstall(&provider);
    int arrows = 0;
    gAlertDialogServices.SetArrowCursor = [&] { ++arrows; };
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "alerts.rsrc").string();
    {
        // 'DLOG' 900 over 'DITL' 900: one OK button and a text.
        TbResFileCreateByName(path);
        const int16_t ref = TbResFileOpenByName(path);
        ASSERT_NE(ref, kTbResNoFile);
        std::vector<uint8_t> dialog;
        for (int32_t v : { 40, 40, 160, 440, 1 })
            Put16(dialog, v);
        dialog.insert(dialog.end(), { 1, 0, 0, 0, 0, 0, 0, 0 });
        Put16(dialog, kMemoryAlertDialog);
        dialog.push_back(0);
        std::vector<uint8_t> items;
        Put16(items, 1);
        for (const auto& [type, text] : { std::pair<uint8_t, std::string>{ 4, "OK" }, { 8, "Memory is short." } }) {
            items.insert(items.end(), 4, 0);
            for (int32_t v : { 10, 10, 30, 80 })
                Put16(items, v);
            items.push_back(type);
            items.push_back(uint8_t(text.size()));
            items.insert(items.end(), text.begin(), text.end());
            if (text.size() % 2 != 0)
                items.push_back(0);
        }
        for (const auto& [type, body] : { std::pair{ "DLOG"_os, dialog }, std::pair{ "DITL"_os, items } }) {
            Handle h = TbHandleNew(int32_t(body.size()));
            std::memcpy(*h, body.data(), body.size());
            TbResourceAdd(h, type, kMemoryAlertDialog, nullptr);
        }
        TbResFileClose(ref);
    }
    const int16_t ref = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_NE(ref, kTbResNoFile);

    EXPECT_EQ(MemoryShortageHandler(1000), kMemoryReserveSize);
    EXPECT_EQ(provider.alerts[kMemoryAlertDialog], 1);
    EXPECT_EQ(arrows, 1);
    EXPECT_TRUE(MemoryWasShort());
    // No second alert while the reserve is gone.
    MemoryShortageHandler(1000);
    EXPECT_EQ(provider.alerts[kMemoryAlertDialog], 1);

    TbResFileClose(ref);
    DialogProviderInstall(previous);
    gAlertDialogServices = AlertDialogServices{};
}

TEST_F(MemoryShortageTest, AMissingAlertDialogStillEndsTheShortage)
{
    SetMemoryAlertRunner({});
    CountingProvider provider;
    DialogProvider* previous = DialogProviderInstall(&provider);
    EXPECT_EQ(MemoryShortageHandler(1000), kMemoryReserveSize);
    EXPECT_TRUE(provider.alerts.empty());
    EXPECT_TRUE(MemoryWasShort());
    EXPECT_FALSE(MemoryShortageRunning());
    DialogProviderInstall(previous);
}

// The real alert stage loads 'DLOG' and 'DITL' 900 from the shipped resources, which
// makes handles that stay, while the allocation that ran short waits for its slot.
TEST_F(MemoryShortageTest, TheAlertStageAtASlotChunkBoundaryLeavesTheRequestItsSlot)
{
    SetMemoryAlertRunner({});
    CountingProvider provider;
    DialogProvider* previous = DialogProviderInstall(&provider);
    const std::string path = (testsupport::ShareDir() / "Framework.RSR").string();
    const int16_t ref = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_NE(ref, kTbResNoFile) << path;

    std::vector<Handle> filler;
    if (TbHandleSpareSlots() == 0)
        filler.push_back(TbHandleNew(1));
    while (TbHandleSpareSlots() > 1)
        filler.push_back(TbHandleNew(1));
    ASSERT_EQ(TbHandleSpareSlots(), 1u);
    // The request takes the last slot and runs short; the alert's dialog needs a new
    // chunk, which the reserve and the spare room pay for.
    LeaveSpare(100000);
    Handle h = NewHandleChecked(120000);
    EXPECT_EQ(provider.alerts[kMemoryAlertDialog], 1) << "the alert ran";
    EXPECT_EQ(MemoryReserve(), nullptr);
    Handle dialog = TbResourceGet("DLOG"_os, kMemoryAlertDialog);
    Handle items = TbResourceGet("DITL"_os, kMemoryAlertDialog);
    ASSERT_TRUE(TbHandleIsValid(dialog));
    ASSERT_TRUE(TbHandleIsValid(items));
    if (h != nullptr) {
        EXPECT_TRUE(TbHandleIsValid(h));
        EXPECT_NE(h, dialog);
        EXPECT_NE(h, items);
        std::memset(*h, 0x5A, 120000);
    } else {
        EXPECT_EQ(LastError(), memFullErr);
    }
    TbArenaSetBudget(0);
    Handle later = TbHandleNew(100);
    ASSERT_NE(later, nullptr);
    EXPECT_NE(later, dialog);
    EXPECT_NE(later, items);
    EXPECT_EQ(TbHandleGetSize(dialog) > 0 && TbHandleGetSize(items) > 0, true) << "the dialog's resources are intact";
    TbHandleDispose(later);

    DisposeHandleChecked(h);
    for (Handle f : filler)
        TbHandleDispose(f);
    TbArenaSetBudget(0);
    TbResFileClose(ref);
    DialogProviderInstall(previous);
}

TEST_F(MemoryShortageTest, ARequestLargerThanTheWholeBudgetKeepsTheReserveAndPurgesNothing)
{
    Handle purgeable = TbHandleNew(20000);
    TbHandleSetPurgeable(purgeable);
    LeaveSpare(200000);
    const int32_t tooLarge = int32_t(TbArenaGetBudget()) + 1;
    EXPECT_EQ(NewHandleChecked(tooLarge), nullptr);
    EXPECT_EQ(LastError(), memFullErr);
    EXPECT_EQ(TbPtrNew(tooLarge), nullptr);
    EXPECT_EQ(TbMemErrorGet(), memFullErr);
    EXPECT_TRUE(log.empty()) << "no cache was asked";
    EXPECT_TRUE(alertsShown.empty());
    EXPECT_NE(MemoryReserve(), nullptr);
    EXPECT_NE(*purgeable, nullptr);
    TbArenaSetBudget(0);
    TbHandleDispose(purgeable);
}
