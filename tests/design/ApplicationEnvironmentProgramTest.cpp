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
#include "tests/support/InjectedInput.h"

#include "app/ApplicationWindowLoop.h"
#include "app/ProcessEvents.h"
#include "app/ProcessTable.h"
#include "forms/windows/ExecuteMethodDialog.h"
#include "forms/entry/MethodListDialog.h"
#include "app/ProcessWindows.h"
#include "app/ProgramMain.h"
#include "engine/database/CurrentSelections.h"
#include "forms/lists/ProcessMenuBars.h"
#include "storage/PseudoResources.h"
#include "forms/windows/ApplicationEnvironment.h"
#include "forms/windows/WindowKinds.h"
#include "host/DialogProvider.h"
#include "toolbox/Menus.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Scrap.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        AddMethods({ { "M_Add", add },
                     { "M_Menus", menus },
                     { "Quiet", Typed({ "vError:=ERROR" }) },
                     { "M_Bar", Typed({ "MENU BAR(1)" }) } });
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

// A bar with a picture of its own ('MEPI' bar + 500) shows that one in the middle of the
// main window: here the red cross of the program's "no form" picture.
TEST_F(ApplicationEnvironmentProgramTest, TheBarsOwnPictureIsDrawnInsteadOfTheProgramsOne)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static dbrun::ReportingDialogs spy;
            DialogProviderInstall(&spy);
            Handle shipped = TbResourceGet(0x50494354 /* PICT */, 1981);
            ASSERT_NE(shipped, nullptr);
            Handle copy = TbHandleNew(TbHandleGetSize(shipped));
            std::memcpy(*copy, *shipped, size_t(TbHandleGetSize(shipped)));
            ASSERT_EQ(noErr, PseudoAddResource(copy, 0x4D455049 /* MEPI */, 501));
            sPhases = {
                [] {
                    TbWindow* main = ApplicationMainWindow();
                    int red = 0;
                    if (main && !sSettled.empty() && sSettled.back()) {
                        const int cx = (main->bounds.left + main->bounds.right) / 2;
                        const int cy = (main->bounds.top + main->bounds.bottom) / 2;
                        for (int y = cy - 24; y < cy + 24; ++y)
                            for (int x = cx - 24; x < cx + 24; ++x) {
                                const uint32_t p = testsupport::PixelAt(sSettled.back(), x, y);
                                red += ((p >> 16) & 0xFF) > 150 && ((p >> 8) & 0xFF) < 80 ? 1 : 0;
                            }
                    }
                    testsupport::ChildReport("red", int64_t(red));
                    menuclicks::ChooseMenuItem(ShownMenuTitled("Orders"), 2);
                },
            };
            testsupport::PresentedScreens screens;
            settled::Begin(screens);
            RunMenuCommand(kDesignApplicationCommand);
            settled::End();
        },
        ProgramLayers());
    EXPECT_GT(run.Int("red"), 40) << "the bar's picture, not the program's own";
}

// The system Edit menu's Show Clipboard opens the clipboard window in the application
// environment, and what is put on the clipboard afterwards shows in it.
TEST_F(ApplicationEnvironmentProgramTest, TheClipboardWindowFollowsTheClipboard)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static dbrun::ReportingDialogs spy;
            DialogProviderInstall(&spy);
            sPhases = {
                [] {
                    TbScrapClear();
                    HandleApplicationMenuCommand(kSystemEditMenuId * 65536 + 9);
                },
                [] {
                    testsupport::ChildReport("shown", ClipboardWindow() != nullptr);
                    TbScrapClear();
                    TbScrapPut(5, 0x54455854 /* TEXT */, "hello");
                },
                [] {
                    testsupport::ChildReport("length", int64_t(ClipboardWindowTextLength()));
                    menuclicks::ChooseMenuItem(ShownMenuTitled("Orders"), 2);
                },
            };
            testsupport::PresentedScreens screens;
            settled::Begin(screens);
            RunMenuCommand(kDesignApplicationCommand);
            settled::End();
            testsupport::ChildReport("steps", int64_t(settled::sNext));
        },
        ProgramLayers());
    ASSERT_EQ(run.Int("steps"), 3);
    EXPECT_TRUE(run.Bool("shown"));
    EXPECT_EQ(run.Int("length"), 5);
}

// Execute Method posted without a method named shows its own list; the method chosen
// runs (here M_Add, the first by name, whose record the next run finds).
TEST_F(ApplicationEnvironmentProgramTest, ExecuteMethodWithoutANameAsksForOne)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static dbrun::ReportingDialogs spy;
            DialogProviderInstall(&spy);
            sPhases = {
                [] {
                    DialogScript().Push(DialogScriptStep::Form("ExecProc", { { "listeProc", "1" } }, "bex"));
                    PostApplicationEvent(CurrentProcessNumber(), 0x4558454D /* EXEM */, 0);
                },
                [] { menuclicks::ChooseMenuItem(ShownMenuTitled("Orders"), 2); },
            };
            testsupport::PresentedScreens screens;
            settled::Begin(screens);
            RunMenuCommand(kDesignApplicationCommand);
            settled::End();
            testsupport::ChildReport("steps", int64_t(settled::sNext));
        },
        ProgramLayers());
    ASSERT_EQ(run.Int("steps"), 2);
    EXPECT_EQ(run.Text("asked"), "ExecProc:");
    testsupport::ChildOutcome next = RunInNewProcess([] {
        SelectAllRecords(1);
        testsupport::ChildReport("seen", SelectionOf(1)->count == 1 ? StoredName(SelectedRecordNumber(0, 1)) : "");
    });
    EXPECT_EQ(next.Text("seen"), "from item");
}

// The main window comes back where the user left it, in the next run too; a place
// that would put its title under the bars is moved down below them.
TEST_F(ApplicationEnvironmentProgramTest, TheMainWindowReopensWhereItWasLeft)
{
    struct Case {
        const char* name;
        int16_t top, left;
        bool movedDown;
    };
    for (const Case c : { Case { "on the desktop", 200, 150, false }, Case { "under the bars", 5, 60, true } }) {
        SCOPED_TRACE(c.name);
        static Case sCase;
        sCase = c;
        testsupport::ChildOutcome first = RunInNewProcess(
            [] {
                static dbrun::ReportingDialogs spy;
                DialogProviderInstall(&spy);
                sPhases = {
                    [] {
                        if (TbWindow* main = ApplicationMainWindow())
                            TbWindowMove(main, sCase.left, sCase.top, false);
                        menuclicks::ChooseMenuItem(ShownMenuTitled("Orders"), 2);
                    },
                };
                testsupport::PresentedScreens screens;
                settled::Begin(screens);
                RunMenuCommand(kDesignApplicationCommand);
                settled::End();
                testsupport::ChildReport("steps", int64_t(settled::sNext));
            },
            ProgramLayers());
        ASSERT_EQ(first.Int("steps"), 1);
        testsupport::ChildOutcome next = RunInNewProcess(
            [] {
                sPhases = {
                    [] {
                        TbWindow* main = ApplicationMainWindow();
                        testsupport::ChildReport("top", int64_t(main ? main->bounds.top : -1));
                        testsupport::ChildReport("left", int64_t(main ? main->bounds.left : -1));
                        testsupport::ChildReport("highest", int64_t(GetMainWindowContentRect().top + kTbTitleBarHeight));
                        menuclicks::ChooseMenuItem(ShownMenuTitled("Orders"), 2);
                    },
                };
                testsupport::PresentedScreens screens;
                settled::Begin(screens);
                RunMenuCommand(kDesignApplicationCommand);
                settled::End();
            },
            ProgramLayers());
        EXPECT_EQ(next.Int("left"), c.left);
        if (c.movedDown)
            EXPECT_EQ(next.Int("top"), next.Int("highest"));
        else
            EXPECT_EQ(next.Int("top"), c.top);
    }
}

// From the user environment: Mode > Application ends it and the application's bar takes
// over; the program's quit event with its argument 1 ends the environment and the
// program at once.
// A method run from the user environment's Tools > Execute Method shows the
// structure's bar (MENU BAR): the environment's own bar is back once the command is
// over, and stays through its next command.
TEST_F(ApplicationEnvironmentProgramTest, AMethodsMenuBarEndsWithTheUserEnvironmentsCommand)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            static dbrun::ReportingDialogs spy;
            DialogProviderInstall(&spy);
            sPhases = {
                [] {
                    const std::vector<std::string> names = RunnableProjectMethods();
                    const auto at = std::find(names.begin(), names.end(), "M_Bar");
                    ASSERT_NE(at, names.end());
                    DialogScript().Push(DialogScriptStep::Form(
                        "ExecProc", { { "listeProc", std::to_string(at - names.begin() + 1) } }, "bex"));
                    testsupport::ChildReport("chosen", menuclicks::ChooseMenuItem(1703, 3));
                },
                [] {
                    testsupport::ChildReport("after", ShownMenuTitled("Mode") != 0 && ShownMenuTitled("Orders") == 0);
                    testsupport::ChildReport("shown", menuclicks::ChooseMenuItem(1800, 5));
                },
                [] {
                    testsupport::ChildReport("next", ShownMenuTitled("Mode") != 0 && ShownMenuTitled("Orders") == 0);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_q);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_q);
                    testsupport::InjectKey(SDL_KEYUP, SDLK_LCTRL);
                },
            };
            testsupport::PresentedScreens screens;
            settled::Begin(screens);
            RunMenuCommand(kDesignUserModeCommand);
            settled::End();
            testsupport::ChildReport("steps", int64_t(settled::sNext));
        },
        ProgramLayers());
    ASSERT_EQ(run.Int("steps"), 3);
    EXPECT_TRUE(run.Bool("chosen"));
    EXPECT_EQ(run.Text("asked"), "ExecProc:");
    EXPECT_TRUE(run.Bool("after")) << "the runtime bar, not the method's";
    EXPECT_TRUE(run.Bool("shown"));
    EXPECT_TRUE(run.Bool("next"));
}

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
