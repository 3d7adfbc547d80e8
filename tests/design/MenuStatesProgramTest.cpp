// The design environment's standard items as the real program shows them once its
// loop runs: the File and Edit menus opened from the screen's strip draw the items
// that need a window of their own dimmed and keep Open, Page Setup, Quit, Show
// Clipboard and Spelling in plain ink; Quit's key then ends the run.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/engine/database/SteppedWindowRun.h"

#include "app/ProgramMain.h"
#include "forms/windows/FormToolBar.h"
#include "forms/windows/ToolBar.h"
#include "host/Display.h"
#include "host/SystemColors.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"
#include "toolbox/Menus.h"

#include <SDL.h>
#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace dbrun;
using steprun::CentreX;
using steprun::CentreY;
using steprun::gNext;
using steprun::gSteps;
using steprun::MenuRows;
using steprun::Title;
using testsupport::ChildReport;
using testsupport::ColorAt;

class MenuStatesProgramTest : public DatabaseRunFixture {};

int Sum(uint32_t c) { return int(c & 0xFF) + int((c >> 8) & 0xFF) + int((c >> 16) & 0xFF); }

// How row `n` (from 0) of the opened menu is drawn: "ink" when its text has pixels as
// dark as the menu's text colour, "dim" when it only has pixels of the dimmed colour's
// weight, "none" when nothing is drawn on it.
std::string RowLook(cairo_surface_t* screen, const std::vector<gdi::RECT>& rows, size_t n,
                    uint32_t face = gdi::GetSysColor(gdi::COLOR_MENU))
{
    if (!screen || n >= rows.size())
        return "not shown";
    const gdi::RECT r = rows[n];
    const int dark = Sum(gdi::GetSysColor(gdi::COLOR_GRAYTEXT)) / 2;
    int inked = 0, drawn = 0;
    for (int y = r.top + 1; y < r.bottom - 1; ++y)
        for (int x = r.left + 1; x < r.right - 1; ++x) {
            const uint32_t c = ColorAt(screen, x, y);
            drawn += c != face;
            inked += Sum(c) < dark;
        }
    return inked > 0 ? "ink" : drawn > 0 ? "dim" : "none";
}

// How the strip's button `name` is drawn on the screen, as RowLook tells a row.
std::string StripButtonLook(const char* name)
{
    ToolBar7Q* bar = ToolBar7Q::Current();
    Dial7QToolBar* form = bar ? bar->FormToolBar() : nullptr;
    if (!form || !bar->Window() || !HostDisplayScreenSurface())
        return "no strip";
    // The button where the form puts it.
    const TbRect r = form->ObjectRect(name);
    if (TbRectIsEmpty(r))
        return "no button";
    const TbRect w = bar->Window()->bounds;
    // The title's band, inside the button's frame.
    const gdi::RECT inside { w.left + r.left + 3, w.top + r.top + 3, w.left + r.right - 3, w.top + r.bottom - 3 };
    return RowLook(HostDisplayScreenSurface(), { inside }, 0, gdi::GetSysColor(gdi::COLOR_BTNFACE));
}

TEST_F(MenuStatesProgramTest, TheDesignMenusDrawTheirDimmedItemsDimmedAndQuitStillQuits)
{
    MakeStructure();
    quitAfterMain = false;
    eventWait = steprun::SteppingWait;
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        auto shown = std::make_shared<testsupport::PresentedScreens>();
        constexpr int32_t kFile = 1, kEdit = 2; // after the program's first menu
        // Opens menu `index` from its title; Escape closes it again.
        auto open = [shown](int32_t index) {
            shown->Clear();
            const TbRect title = Title(index);
            testsupport::InjectClick(CentreX(title), CentreY(title));
            testsupport::InjectKey(SDL_KEYDOWN, SDLK_ESCAPE);
            testsupport::InjectKey(SDL_KEYUP, SDLK_ESCAPE);
        };
        // What the menu showed while it was open, row by row.
        auto report = [shown](const char* name, int32_t index, std::vector<std::pair<const char*, size_t>> rows) {
            const std::vector<gdi::RECT> rects = MenuRows(index);
            // The last screen shown with the menu open down to its last row.
            cairo_surface_t* screen = nullptr;
            for (size_t i = 0; i < shown->Count() && !rects.empty(); ++i)
                if (ColorAt(shown->Shown(i), rects.back().left + 2, rects.back().top + 2) ==
                    gdi::GetSysColor(gdi::COLOR_MENU))
                    screen = shown->Shown(i);
            std::string looks;
            for (const auto& [label, n] : rows)
                looks += std::string(label) + ":" + RowLook(screen, rects, n) + " ";
            ChildReport(name, looks);
        };
        gSteps = {
            { [] {
                 TbMenu* file = TbMenuAtIndex(kFile + 1);
                 return HostDisplayScreenSurface() && file && file->id == 1400;
             },
                [&] {
                    ChildReport("titles", std::string(TbMenuAtIndex(kFile + 1)->title) + " " +
                                              std::string(TbMenuAtIndex(kEdit + 1)->title));
                    open(kFile);
                } },
            { [shown] { return shown->Count() >= 2; },
                [&] {
                    report("file", kFile,
                           { { "Open", 1 }, { "Close", 2 }, { "Save", 4 }, { "Revert", 5 }, { "PageSetup", 7 },
                             { "Print", 8 }, { "Quit", 10 } });
                    open(kEdit);
                } },
            { [shown] { return shown->Count() >= 2; },
                [&] {
                    report("edit", kEdit,
                           { { "Undo", 0 }, { "Cut", 3 }, { "Copy", 4 }, { "Paste", 5 }, { "SelectAll", 7 },
                             { "ShowClipboard", 9 }, { "Spelling", 12 } });
                } },
            // The strip's buttons follow their items: Print, Undo and Redo dim, New stays.
            { [] { return StripButtonLook("btnTBDV4") == "dim"; },
                [&] {
                    std::string looks;
                    for (const char* name : { "btnTBDV1", "btnTBDV3", "btnTBDV4", "btnTBDV5", "btnTBDV11" })
                        looks += std::string(name) + ":" + StripButtonLook(name) + " ";
                    ChildReport("strip", looks);
                    // Quit by its key: the item it is the shortcut of is enabled.
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_q);
                } },
        };
        gNext = 0;
        const int code = Run([] {}, ProgramLayers());
        ChildReport("open", gOpenSeen);
        ChildReport("code", int64_t(code));
        ChildReport("steps", int64_t(gNext));
    });
    ASSERT_TRUE(out.Bool("open"));
    EXPECT_EQ(out.Text("titles"), "File Edit");
    EXPECT_EQ(out.Text("file"), "Open:ink Close:dim Save:dim Revert:dim PageSetup:ink Print:dim Quit:ink ");
    EXPECT_EQ(out.Text("edit"),
              "Undo:dim Cut:dim Copy:dim Paste:dim SelectAll:dim ShowClipboard:ink Spelling:ink ");
    EXPECT_EQ(out.Text("strip"), "btnTBDV1:ink btnTBDV3:dim btnTBDV4:dim btnTBDV5:dim btnTBDV11:ink ");
    EXPECT_EQ(out.Int("steps"), 4);
    EXPECT_EQ(out.Int("code"), 0) << "Control-Q quit";
}

} // namespace
