// The menu bar commands typed as a method writes them: SET ABOUT keeps the method the
// first menu's first item runs until a new database gives the item back; HIDE MENU BAR
// and SHOW MENU BAR take the menus away and back, except where nobody sees them.
#include "tests/language/commands/StructureFixture.h"

#include "app/AboutBox.h"
#include "app/ProcessEvents.h"
#include "app/Scheduler.h"
#include "framework/windows/EventServices.h"
#include "language/commands/SystemServices.h"
#include "language/runtime/LanguageProcess.h"
#include "toolbox/Events.h"
#include "toolbox/Menus.h"

#include <string>
#include <vector>

namespace {

using namespace dbrun;
using namespace structtest;

class MenuBarCommandsTest : public StructureFixture {};

TEST_F(MenuBarCommandsTest, TypedSetAboutKeepsTheMethodTheItemRuns)
{
    MakeTables({ { "T", true, { { "F" } } } }, {});
    Run(
        [&] {
            ASSERT_EQ(0, RunTyped({ "$m := \"M_\"+\"About\"", "SET ABOUT(\"About Orders;(-\";$m)" }));
            EXPECT_EQ(AboutItemMethod(), "M_About");
            ASSERT_EQ(0, RunTyped({ "SET ABOUT(\"\";\"\")" }));
            EXPECT_EQ(AboutItemMethod(), "") << "an empty name gives the item back to the box";
            ASSERT_EQ(0, RunTyped({ "SET ABOUT(\"x\";\"M\")" }));
            ResetAboutItem();
            EXPECT_EQ(AboutItemMethod(), "");
        },
        kGatewayLayers);
}

TEST_F(MenuBarCommandsTest, TypedHideAndShowMenuBarSkipWhereNobodySeesTheMenus)
{
    MakeTables({ { "T", true, { { "F" } } } }, {});
    Run(
        [&] {
            TbMenuList* own = TbMenuListNew();
            ASSERT_NE(own, nullptr);
            TbMenuList* before = TbMenuBarGetCurrent();
            TbMenuBarSetCurrent(own);
            // The tool bar goes and is laid out again over the menus as they are.
            auto toolBarChanges = [] {
                std::vector<int16_t> changes;
                while (V7QEvent* e = PeekOrTakeProcessEvent(1, kEveryEvent, true)) {
                    const TbEventRecord r = e->Record();
                    V7QEvent::Release(e);
                    if (r.what == kEventApplication && r.message == 0x43485442)
                        changes.push_back(r.where.h);
                }
                return changes;
            };
            toolBarChanges();
            ASSERT_EQ(0, RunTyped({ "HIDE MENU BAR" }));
            EXPECT_TRUE(MenuBarHidden());
            EXPECT_EQ(toolBarChanges(), (std::vector<int16_t> { 2, 0 }));
            // A process without a screen leaves the menus hidden.
            CurrentLanguageProcess().noUserInterface = true;
            ASSERT_EQ(0, RunTyped({ "SHOW MENU BAR" }));
            EXPECT_TRUE(MenuBarHidden());
            CurrentLanguageProcess().noUserInterface = false;
            ASSERT_EQ(0, RunTyped({ "SHOW MENU BAR" }));
            EXPECT_FALSE(MenuBarHidden());
            EXPECT_EQ(TbMenuBarGetCurrent(), own);
            EXPECT_EQ(toolBarChanges(), (std::vector<int16_t> { 2, 0 }));
            // A web connection never hides the bar.
            SchedulerHooks& hooks = TheSchedulerHooks();
            const auto saved = hooks.isWebConnection;
            hooks.isWebConnection = [](int16_t) { return true; };
            ASSERT_EQ(0, RunTyped({ "HIDE MENU BAR" }));
            EXPECT_FALSE(MenuBarHidden());
            hooks.isWebConnection = saved;
            TbMenuBarSetCurrent(before);
            TbMenuListDispose(own);
        },
        kGatewayLayers);
}

} // namespace
