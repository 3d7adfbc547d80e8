// File > Page Setup as the program shows it: with every layer started, the shipped
// "PageSetup" form opens on the headless screen with the print record's paper and
// orientation chosen in its radio buttons (the window is drawn by the scheduler,
// between the dialog's own steps, and still reads the dialog's variables); Landscape
// clicked and OK make the program's print record landscape, Cancel keeps it.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/design/DialogRounds.h"
#include "tests/forms/fixtures/ScriptedMouse.h"

#include "app/ProgramMain.h"
#include "app/services/MenuBarServices.h"
#include "data/print/PrinterOwnership.h"
#include "forms/entry/DialogContext.h"
#include "forms/entry/DialogObjects.h"
#include "forms/entry/DialogRun.h"
#include "forms/runtime/VFormWindow.h"
#include "tests/support/ScreenSupport.h"
#include "toolbox/Print.h"
#include "toolbox/Windows.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using namespace dbrun;

formtest::ScriptedMouse* gMouse = nullptr;
const char* gButton = "bOK";
TbRect gPortrait {}, gLandscape {};

// Dark pixels of a radio button's circle (the left 14 pixels of its object).
int RadioInk(cairo_surface_t* screen, const TbRect& r)
{
    int n = 0;
    const int mid = (r.top + r.bottom) / 2;
    for (int y = mid - 6; y <= mid + 6; ++y)
        for (int x = r.left; x < r.left + 14; ++x)
            n += (testsupport::ColorAt(screen, x, y) & 0xFF) < 0x60 ? 1 : 0;
    return n;
}

class PageSetupDialogProgramTest : public DatabaseRunFixture {};

TEST_F(PageSetupDialogProgramTest, TheRadioButtonsShowTheRecordAndLandscapeChosenThereIsKept)
{
    MakeStructure();
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            RunFormDialogsOnHeadlessScreen(true);
            formtest::ScriptedMouse mouse({});
            gMouse = &mouse;
            SetDialogWindowMaker([](const DialogWindowRequest& request) -> VFormWindow* {
                VFormWindow* window = MakeStandardDialogWindow(request);
                if (TbWindow* w = window ? window->GetToolboxWindow() : nullptr) {
                    gPortrait = dialogrounds::ObjectOnScreen(request.dialog, w, "rPortrait");
                    gLandscape = dialogrounds::ObjectOnScreen(request.dialog, w, "rLandscape");
                    const TbRect button = dialogrounds::ObjectOnScreen(request.dialog, w, gButton);
                    gMouse->Click(int16_t(gLandscape.left + 6), int16_t((gLandscape.top + gLandscape.bottom) / 2), 0, 30);
                    gMouse->Click(int16_t((button.left + button.right) / 2), int16_t((button.top + button.bottom) / 2), 0, 30);
                }
                return window;
            });
            testsupport::ChildReport("filled", TheMenuBarServices().runPageSetup != nullptr);
            if (!TheMenuBarServices().runPageSetup)
                return;
            testsupport::ChildReport("before", TbPrintRecordLandscape(CurrentPrintRecord()));
            gButton = "bCancel";
            TheMenuBarServices().runPageSetup();
            testsupport::ChildReport("cancelled", TbPrintRecordLandscape(CurrentPrintRecord()));
            gButton = "bOK";
            testsupport::PresentedScreens shown;
            TheMenuBarServices().runPageSetup();
            testsupport::ChildReport("accepted", TbPrintRecordLandscape(CurrentPrintRecord()));
            // The first screen with the dialog shows Portrait on; the last before it
            // closed, Landscape.
            int firstPortrait = -1, firstLandscape = -1;
            for (size_t i = 0; i < shown.Count() && firstPortrait < 0; ++i)
                if (RadioInk(shown.Shown(i), gPortrait) > 0) {
                    firstPortrait = RadioInk(shown.Shown(i), gPortrait);
                    firstLandscape = RadioInk(shown.Shown(i), gLandscape);
                }
            testsupport::ChildReport("firstPortrait", int64_t(firstPortrait));
            testsupport::ChildReport("firstLandscape", int64_t(firstLandscape));
            cairo_surface_t* open = shown.BeforeLast();
            testsupport::ChildReport("lastPortrait", int64_t(open ? RadioInk(open, gPortrait) : -1));
            testsupport::ChildReport("lastLandscape", int64_t(open ? RadioInk(open, gLandscape) : -1));
            SetDialogWindowMaker(nullptr);
            RunFormDialogsOnHeadlessScreen(false);
        },
        ProgramLayers());
    EXPECT_EQ(run.Int("code"), 0);
    ASSERT_TRUE(run.Bool("filled")) << "the print layer fills the menu's page set-up";
    EXPECT_FALSE(run.Bool("before"));
    EXPECT_FALSE(run.Bool("cancelled")) << "Cancel keeps the record";
    EXPECT_TRUE(run.Bool("accepted")) << "Landscape clicked and OK";
    EXPECT_GT(run.Int("firstPortrait"), run.Int("firstLandscape")) << "the record's orientation is the one shown on";
    EXPECT_GT(run.Int("lastLandscape"), run.Int("lastPortrait")) << "the click turned Landscape on";
}

} // namespace
