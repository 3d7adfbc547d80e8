// Plug-in area windows and the notifiers of areas, over a recording area: the table
// keeps its entries numbered from 1 as windows close; an area that refuses a window
// (no private data) or a close (122) is obeyed; a notifier tells a change once, never
// for a variable that does not exist, and only in its own process.
#include "tests/language/runtime/InterpreterFixture.h"

#include "framework/core/VEngine.h"
#include "plugins/gateway/ExternalWindowSelectors.h"
#include "plugins/gateway/ExternalWindows.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/PluginNotifiers.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

class ExternalWindowsTest : public interptest::InterpreterFixture {
protected:
    void SetUp() override
    {
        InterpreterFixture::SetUp();
        saved_ = TheExternalAreaCalls();
        ExternalAreaCalls& calls = TheExternalAreaCalls();
        calls.FindRoutine = [](const std::string& name) { return int16_t(name.rfind("area", 0) == 0 ? 1 : 0); };
        calls.NewArea = [](TbWindow*, int16_t, const std::string&) { return TbHandleNewZeroed(8); };
        calls.DisposeArea = [](Handle area) { TbHandleDispose(area); };
        calls.Call = [this](ExternalWindowEntry& entry, const ExternalAreaEvent& event, int32_t*) -> int32_t {
            events_.push_back(entry.areaName + ":" + std::to_string(event.what) + "/" + std::to_string(event.message));
            if (event.what == kExtEventInit && entry.areaName != "area-refuses")
                entry.privateData = 77;
            if (event.what == 17 && event.message == kExtAskClose && entry.areaName == "area-stays")
                return kExtRefuseClose;
            return 0;
        };
        calls.CurrentProcess = [] { return int16_t(1); };
    }
    void TearDown() override
    {
        while (!ExternalWindowTable().empty())
            if (!CloseExternalWindow(ExternalWindowTable().front().window, false))
                break;
        TheExternalAreaCalls() = saved_;
        InterpreterFixture::TearDown();
    }
    static TbWindow* Open(const char* name)
    {
        return OpenExternalWindow(name, TbRect { 50, 50, 150, 250 }, reinterpret_cast<const uint8_t*>("\x01t"), 8, true);
    }
    ExternalAreaCalls saved_;
    std::vector<std::string> events_;
};

TEST_F(ExternalWindowsTest, ClosingTheFirstOfThreeRenumbersTheOthers)
{
    TbWindow* first = Open("area-1");
    TbWindow* second = Open("area-2");
    TbWindow* third = Open("area-3");
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(FindExternalWindowIndex(third), 3);
    EXPECT_TRUE(CloseExternalWindow(first, true));
    EXPECT_EQ(FindExternalWindowIndex(first), 0) << "a window not in the table";
    EXPECT_EQ(FindExternalWindowIndex(second), 1);
    EXPECT_EQ(FindExternalWindowIndex(third), 2);
    EXPECT_EQ(ExternalWindowTable().size(), 2u);
    EXPECT_EQ(ExternalWindowTable()[0].privateData, 77);
}

TEST_F(ExternalWindowsTest, TheAreaDecidesWhetherItsWindowOpensAndCloses)
{
    EXPECT_EQ(Open("no routine"), nullptr) << "a name that names no routine";
    EXPECT_EQ(Open("area-refuses"), nullptr) << "no private data after the initialisation";
    EXPECT_TRUE(ExternalWindowTable().empty());

    TbWindow* stays = Open("area-stays");
    ASSERT_NE(stays, nullptr);
    events_.clear();
    EXPECT_FALSE(CloseExternalWindow(stays, true)) << "122 keeps the window";
    EXPECT_EQ(FindExternalWindowIndex(stays), 1);
    EXPECT_EQ(ExternalWindowTable()[0].state, kExtOpen);
    const std::vector<std::string> asked = { "area-stays:41/0", "area-stays:17/130", "area-stays:40/0" };
    EXPECT_EQ(events_, asked);
    EXPECT_TRUE(CloseExternalWindow(stays, false)) << "unasked, it closes";
    EXPECT_TRUE(ExternalWindowTable().empty());
}

TEST_F(ExternalWindowsTest, EditMenuItemsAndPluginCommandsBecomeAreaEvents)
{
    TbWindow* window = Open("area-m");
    ASSERT_NE(window, nullptr);
    events_.clear();
    struct Case {
        int16_t menu, item;
        int32_t command;
        bool taken;
        const char* event;
    } cases[] = {
        { 1500, 1, 0, true, "area-m:30/0" }, { 1701, 7, 0, true, "area-m:35/0" }, { 1500, 2, 0, false, nullptr },
        { 1400, 1, 0, false, nullptr },      { 0, 0, 0x20000005, true, "area-m:42/536870917" },
    };
    for (const Case& c : cases) {
        events_.clear();
        EXPECT_EQ(ExternalWindowMenuCommand(window, c.menu, c.item, c.command), c.taken) << c.menu << "/" << c.item;
        if (c.event)
            EXPECT_EQ(events_, std::vector<std::string> { c.event });
        else
            EXPECT_TRUE(events_.empty());
    }
}

TEST_F(ExternalWindowsTest, ThePluginSelectorsNameAnAreaByItsDataAndAWindowByItsId)
{
    InstallExternalWindowSelectors();
    TbWindow* first = Open("area-a");
    TbWindow* second = Open("area-b");
    ASSERT_TRUE(first && second);
    ExternalWindowTable()[1].privateData = 88;
    PluginParamBlock title;
    title.SetInt32(266, 0);
    title.SetInt32(304, int32_t(second->id));
    title.SetPString(10, reinterpret_cast<const uint8_t*>("\x07Renamed"), 80);
    GatewayDispatch(kApiSetExternalWindowTitle, title);
    EXPECT_EQ(title.GetInt32(308), 2) << "found by its window";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(second->title + 1), second->title[0]), "Renamed");
    PluginParamBlock close;
    close.SetInt32(266, 88);
    GatewayDispatch(kApiCloseExternalWindow, close);
    EXPECT_EQ(close.GetInt32(304), 2);
    EXPECT_EQ(FindExternalWindowIndex(first), 1);
    EXPECT_EQ(ExternalWindowTable().size(), 1u) << "closed without asking";
    PluginParamBlock unknown;
    unknown.SetInt32(266, 12345);
    GatewayDispatch(kApiCloseExternalWindow, unknown);
    EXPECT_EQ(unknown.GetInt32(304), 0) << "an unknown area does nothing";
    EXPECT_EQ(ExternalWindowTable().size(), 1u);
    RemoveExternalWindowSelectors();
}

TEST_F(ExternalWindowsTest, NotifiersTellEachChangeOnceInTheirOwnProcess)
{
    std::vector<std::vector<int32_t>> calls;
    VPlugInNotifierList list([&calls](bool, intptr_t data, const std::vector<int32_t>& ids) {
        EXPECT_EQ(data, 5);
        calls.push_back(ids);
    },
        1);
    LanguageValueRecord v = MakeLong(1);
    ASSERT_TRUE(SetVariable(kScopeProcess, v, PString("vWatched"), 0));
    list.Add(std::make_unique<PlugInVarChangeNotifier>(10, 1, "vWatched", false));
    list.Add(std::make_unique<PlugInVarChangeNotifier>(10, 1, "vWatched", false));
    list.Add(std::make_unique<PlugInVarChangeNotifier>(20, 1, "vNeverMade", false));
    uint32_t seen = 12345;
    list.Add(std::make_unique<PlugInSelChangeNotifier>(30, 2, 1, &seen));

    list.Notify(5);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<int32_t> { 10, 10 })) << "two notifiers of one number both fire";
    list.Notify(5);
    EXPECT_EQ(calls.size(), 1u) << "a change is told once";
    EXPECT_EQ(seen, 12345u) << "the selection notifier of process 2 is not checked in process 1";

    LanguageValueRecord w = MakeLong(2);
    ASSERT_TRUE(SetVariable(kScopeProcess, w, PString("vWatched"), 0));
    list.Notify(5);
    ASSERT_EQ(calls.size(), 2u);
    list.RemoveId(10);
    ASSERT_TRUE(SetVariable(kScopeProcess, v, PString("vWatched"), 0));
    list.Notify(5);
    EXPECT_EQ(calls.size(), 2u) << "removed by number";
}

} // namespace
