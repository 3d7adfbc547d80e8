// The application environment the way a user meets it: Mode > Application on the
// design bar of the started program shows the structure's own bar over a main window
// that draws the program's picture; an item whose method runs in a new process is
// chosen with the mouse and its "ML_1" process saves a record; an item without a
// method leaves for the design bar again. The next run of the program finds the record.
#include "tests/net/xml/StartupMethodProgram.h"

#include "tests/design/ListRoadHelpers.h"
#include "tests/design/MenuClicks.h"
#include "tests/design/SettledSteps.h"
#include "tests/forms/lists/StoredMenuBars.h"
#include "tests/support/ScreenSupport.h"

#include "app/ApplicationWindowLoop.h"
#include "app/ProcessEvents.h"
#include "app/ProcessTable.h"
#include "app/ProgramMain.h"
#include "engine/database/CurrentSelections.h"
#include "forms/lists/ProcessMenuBars.h"
#include "storage/PseudoResources.h"
#include "forms/windows/ApplicationEnvironment.h"
#include "host/DialogProvider.h"
#include "toolbox/Menus.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using listroad::Dark;
using listroad::StoredName;
using settled::sPhases;
using settled::sSettled;

class ApplicationEnvironmentProgramTest : public startupmethod::StartupMethodProgramTest {
protected:
    void SetUp() override
    {
        StartupMethodProgramTest::SetUp();
        MakeStructure({ { "Name", kFieldAlpha, 20, 0 } });
        const startupmethod::TypedTable table { "T", { { "Name", kFieldAlpha } } };
        const std::vector<Handle> add =
            Typed({ "CREATE RECORD([T])", "[T]Name:=\"from item\"", "SAVE RECORD([T])" }, { table });
        // Run from the bar in the main process: the bar's own menus changed by a method.
        const std::vector<Handle> menus = Typed(
            {
            "ON ERROR CALL(\"Quiet\")",
            "APPEND MENU ITEM(1;\"One;(Two\")",
            "SET MENU ITEM MARK(1;1;\"*\")",
            "SET MENU ITEM(1;2;\"Away\")",
            "DISABLE MENU ITEM(1;3)",
            "vError:=0",
            "MENU BAR(9)",
            "$e9:=vError",
            "CREATE RECORD([T])",
            "[T]Name:=String(Count menus)+\" \"+String(Count menu items(1))+\" \"+Get menu item(1;4)+\" \"+Get menu title(1)+\" \"+Get menu item mark(1;1)+\" \"+String($e9)",
            "SAVE RECORD([T])",
            "MENU BAR(\"Reports bar\")",
            },
            { table });
        AddMethods({ { "M_Add", add }, { "M_Menus", menus }, { "Quiet", Typed({ "vError:=ERROR" }) } });
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        menutest::Item run { "Add", "M_Add" };
        run.flags = kStoredItemEnabled | kStoredItemNewProcess;
        const menutest::Item back { "Back", "" }, change { "Menus", "M_Menus" };
        menutest::PutStoredBars({ menutest::StoredBar { { 300 } }, menutest::StoredBar { { 301 } } },
                                { { 300, menutest::Menu { "Orders", { run, back, change } } },
                                  { 301, menutest::Menu { "Reports", { back } } } });
        const Str255 barName = { 11, 'R', 'e', 'p', 'o', 'r', 't', 's', ' ', 'b', 'a', 'r' };
        ASSERT_EQ(PseudoSetResName(kMenuBarType, 129, barName), noErr);
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

// The id of the shown menu titled `title`, 0 when none shows.
int16_t ShownMenuTitled(const char* title)
{
    for (int16_t i = 1; TbMenu* menu = TbMenuAtIndex(i); ++i)
        if (menu->title == title)
            return menu->id;
    return 0;
}

// Dark pixels of the screen in the box of `size` around the main window's middle.
int InkAroundMiddle(cairo_surface_t* screen, TbWindow* window, int width, int height)
{
    const int cx = (window->bounds.left + window->bounds.right) / 2, cy = (window->bounds.top + window->bounds.bottom) / 2;
    int ink = 0;
    for (int y = cy - height / 2; y < cy + height / 2; ++y)
        for (int x = cx - width / 2; x < cx + width / 2; ++x)
            ink += Dark(testsupport::PixelAt(screen, x, y)) ? 1 : 0;
    return ink;
}

TEST_F(ApplicationEnvironmentProgramTest, AnItemsMethodRunsInItsOwnProcessAndAnItemWithoutOneLeaves)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static dbrun::ReportingDialogs spy;
            DialogProviderInstall(&spy);
            sPhases = {
                [] {
                    TbWindow* main = ApplicationMainWindow();
                    testsupport::ChildReport("main", main != nullptr);
                    const int16_t orders = ShownMenuTitled("Orders");
                    testsupport::ChildReport("orders", orders != 0);
                    testsupport::ChildReport("designBar", ShownMenuTitled("Design") != 0);
                    if (main && !sSettled.empty() && sSettled.back()) {
                        // The picture's frame and lines at the middle, nothing far left of it.
                        testsupport::ChildReport("pictureInk", int64_t(InkAroundMiddle(sSettled.back(), main, 120, 90)));
                    }
                    testsupport::ChildReport("chosen", menuclicks::ChooseMenuItem(orders, 1));
                },
                [] { testsupport::ChildReport("back", menuclicks::ChooseMenuItem(ShownMenuTitled("Orders"), 2)); },
            };
            testsupport::PresentedScreens screens;
            settled::Begin(screens);
            RunMenuCommand(kDesignApplicationCommand);
            settled::End();
            testsupport::ChildReport("steps", int64_t(settled::sNext));
            testsupport::ChildReport("ended", !ApplicationEnvironmentRunning() && ApplicationMainWindow() == nullptr);
            testsupport::ChildReport("ordersAfter", ShownMenuTitled("Orders") != 0);
        },
        ProgramLayers());
    ASSERT_EQ(run.Int("steps"), 2);
    EXPECT_TRUE(run.Bool("main"));
    EXPECT_TRUE(run.Bool("orders")) << "the structure's bar 1 shows";
    EXPECT_FALSE(run.Bool("designBar"));
    EXPECT_GT(run.Int("pictureInk"), 200) << "the program's picture is drawn in the middle of the window";
    EXPECT_TRUE(run.Bool("chosen"));
    EXPECT_TRUE(run.Bool("back"));
    EXPECT_TRUE(run.Bool("ended"));
    EXPECT_FALSE(run.Bool("ordersAfter")) << "the design bar is back";
    EXPECT_EQ(run.Text("alert"), "");

    testsupport::ChildOutcome next = RunInNewProcess([] {
        SelectAllRecords(1);
        std::string names;
        for (int32_t i = 0; i < SelectionOf(1)->count; ++i)
            names += StoredName(SelectedRecordNumber(i, 1)) + " ";
        testsupport::ChildReport("names", names);
    });
    EXPECT_EQ(next.Text("names"), "from item ") << "the item's process saved its record";
}

// A method run from the bar changes the bar's own menus: items added (";" separating
// them, "(" disabling one), marked, renamed and disabled, counted and read back; an
// unknown bar is runtime error 31; a bar chosen by its name replaces the one shown.
TEST_F(ApplicationEnvironmentProgramTest, AnItemsMethodChangesTheMenusAndTheBar)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static dbrun::ReportingDialogs spy;
            DialogProviderInstall(&spy);
            sPhases = {
                [] { testsupport::ChildReport("chosen", menuclicks::ChooseMenuItem(ShownMenuTitled("Orders"), 3)); },
                [] {
                    testsupport::ChildReport("reports", ShownMenuTitled("Reports") != 0 && ShownMenuTitled("Orders") == 0);
                    testsupport::ChildReport("back", menuclicks::ChooseMenuItem(ShownMenuTitled("Reports"), 1));
                },
            };
            testsupport::PresentedScreens screens;
            settled::Begin(screens);
            RunMenuCommand(kDesignApplicationCommand);
            settled::End();
            testsupport::ChildReport("steps", int64_t(settled::sNext));
            testsupport::ChildReport("ended", !ApplicationEnvironmentRunning());
        },
        ProgramLayers());
    ASSERT_EQ(run.Int("steps"), 2);
    EXPECT_TRUE(run.Bool("chosen"));
    EXPECT_TRUE(run.Bool("reports")) << "MENU BAR by name shows the second bar";
    EXPECT_TRUE(run.Bool("back"));
    EXPECT_TRUE(run.Bool("ended"));

    testsupport::ChildOutcome next = RunInNewProcess([] {
        SelectAllRecords(1);
        testsupport::ChildReport("seen", SelectionOf(1)->count == 1 ? StoredName(SelectedRecordNumber(0, 1)) : "");
    });
    // One menu; Add, Away, Menus (disabled), One, (Two); item 4 "One"; the mark "*".
    EXPECT_EQ(next.Text("seen"), "1 5 One Orders * 31");
}

// From the user environment: Mode > Application ends it and the application's bar takes
// over; the program's quit event with its argument 1 ends the environment and the
// program at once.
TEST_F(ApplicationEnvironmentProgramTest, TheUserEnvironmentHandsOverAndAQuitEventEndsIt)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static dbrun::ReportingDialogs spy;
            DialogProviderInstall(&spy);
            sPhases = {
                [] {
                    testsupport::ChildReport("userBar", ShownMenuTitled("Mode") != 0 && ShownMenuTitled("Orders") == 0);
                    testsupport::ChildReport("chosen", menuclicks::ChooseMenuItem(1702, 3));
                },
                [] {
                    testsupport::ChildReport("orders", ShownMenuTitled("Orders") != 0);
                    testsupport::ChildReport("main", ApplicationMainWindow() != nullptr);
                    PostApplicationEvent(CurrentProcessNumber(), 0x51554954 /* QUIT */, 1);
                },
            };
            testsupport::PresentedScreens screens;
            settled::Begin(screens);
            RunMenuCommand(kDesignUserModeCommand);
            settled::End();
            testsupport::ChildReport("steps", int64_t(settled::sNext));
            testsupport::ChildReport("quit", ApplicationQuitAsked());
            testsupport::ChildReport("ended", !ApplicationEnvironmentRunning());
        },
        ProgramLayers());
    ASSERT_EQ(run.Int("steps"), 2);
    EXPECT_TRUE(run.Bool("userBar"));
    EXPECT_TRUE(run.Bool("chosen"));
    EXPECT_TRUE(run.Bool("orders"));
    EXPECT_TRUE(run.Bool("main"));
    EXPECT_TRUE(run.Bool("quit"));
    EXPECT_TRUE(run.Bool("ended"));
}

} // namespace
