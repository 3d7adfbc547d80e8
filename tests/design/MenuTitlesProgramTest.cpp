// The menu bar of the demo's design environment as a person uses it with the mouse: File
// pulled down, the pointer moved on to Mode and pressed there opens Mode's menu at once
// (what File's menu covered is given back), and User clicked in it enters the user
// environment. A press on the title with no move before it does the same.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/engine/database/SteppedWindowRun.h"
#include "tests/support/InjectedInput.h"
#include "tests/support/ScreenSupport.h"

#include "app/ProgramMain.h"
#include "forms/windows/ToolBar.h"
#include "host/Display.h"
#include "host/SystemColors.h"
#include "toolbox/Menus.h"
#include "toolbox/Windows.h"

#include <SDL.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace dbrun;
using steprun::CentreX;
using steprun::CentreY;
using steprun::gNext;
using steprun::gSteps;
using steprun::MenuRows;
using steprun::Title;
using testsupport::ChildReport;
using testsupport::ColorAt;

constexpr int32_t kFileTitle = 1, kModeTitle = 4;
// The runtime bar's Records menu: the user environment is shown.
constexpr int16_t kRecordsMenu = 1800;

// The row of the item of the strip's menu `index` whose text is `text`.
gdi::RECT RowOf(int32_t index, const char* text)
{
    TbMenu* menu = TbMenuAtIndex(int16_t(index + 1));
    const std::vector<gdi::RECT> rows = MenuRows(index);
    for (int16_t item = 1; menu && item <= TbMenuItemCount(menu) && size_t(item) <= rows.size(); ++item) {
        Str255 name {};
        TbMenuItemGetText(menu, item, name);
        if (std::string(reinterpret_cast<const char*>(name + 1), name[0]) == text)
            return rows[size_t(item - 1)];
    }
    ADD_FAILURE() << "no item " << text;
    return gdi::RECT {};
}

// A menu's rows with the one-pixel frame around them.
gdi::RECT FrameOf(const std::vector<gdi::RECT>& rows)
{
    gdi::RECT f = rows.front();
    for (const gdi::RECT& r : rows) {
        f.left = std::min(f.left, r.left);
        f.top = std::min(f.top, r.top);
        f.right = std::max(f.right, r.right);
        f.bottom = std::max(f.bottom, r.bottom);
    }
    return gdi::RECT { f.left - 1, f.top - 1, f.right + 1, f.bottom + 1 };
}

// Pixels of the screen in [left, right) x [top, bottom) that differ from `before`.
int Differing(cairo_surface_t* screen, cairo_surface_t* before, int left, int top, int right, int bottom)
{
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            n += ColorAt(screen, x, y) != ColorAt(before, x, y) ? 1 : 0;
    return n;
}

struct MenuMoveCase {
    const char* name;
    bool moveFirst; // the pointer passes over Mode's title before the press there
};

class MenuTitlesProgramTest : public DatabaseRunFixture, public ::testing::WithParamInterface<MenuMoveCase> {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        fs::create_directories(home.path() / "examples");
        structure = (home.path() / "examples" / "Demo.7QB").string();
        newDatabase = true;
        newSwitch = "--demo";
    }
};

const MenuMoveCase* sCase = nullptr;
gdi::RECT sFile {}, sMode {};
TbRect sModeTitle {};

TEST_P(MenuTitlesProgramTest, APressOnAnotherTitleOpensItsMenuAtOnce)
{
    sCase = &GetParam();
    quitAfterMain = false;
    eventWait = steprun::SteppingWait;
    testsupport::ChildOutcome out = testsupport::RunInChild([&] {
        auto shown = std::make_shared<testsupport::PresentedScreens>();
        static cairo_surface_t* before = nullptr;
        gSteps = {
            { [shown] {
                 cairo_surface_t* s = HostDisplayScreenSurface();
                 TbMenu* mode = TbMenuAtIndex(kModeTitle + 1);
                 return s && mode && mode->title == "Mode" && TbMenuAtIndex(8) != nullptr && shown->Last() != nullptr;
             },
                [shown] {
                    // The screen as the user sees it before the first press.
                    before = testsupport::CopyOfSurface(shown->Last());
                    // The design bar's menus, as they are laid out before the user's.
                    sFile = FrameOf(MenuRows(kFileTitle));
                    sMode = FrameOf(MenuRows(kModeTitle));
                    sModeTitle = Title(kModeTitle);
                    shown->Clear();
                    const TbRect file = Title(kFileTitle), mode = Title(kModeTitle);
                    const gdi::RECT item = RowOf(kModeTitle, "User");
                    testsupport::InjectClick(CentreX(file), CentreY(file));
                    if (sCase->moveFirst)
                        testsupport::InjectMotion(CentreX(mode), CentreY(mode));
                    testsupport::InjectClick(CentreX(mode), CentreY(mode));
                    testsupport::InjectMotion(item.left + 20, (item.top + item.bottom) / 2);
                    testsupport::InjectClick(item.left + 20, (item.top + item.bottom) / 2);
                } },
            { [] { return TbMenuFindById(kRecordsMenu) != nullptr; },
                [shown] {
                    ChildReport("chosen", true);
                    const TbRect fileTitle = Title(kFileTitle);
                    const gdi::RECT file = sFile, mode = sMode;
                    const TbRect modeTitle = sModeTitle;
                    const uint32_t lit = gdi::GetSysColor(gdi::COLOR_HIGHLIGHT);
                    // The screens with File's menu down, and the first with Mode's.
                    int fileShown = 0, modeShown = -1;
                    for (size_t i = 0; i < shown->Count(); ++i) {
                        cairo_surface_t* s = shown->Shown(i);
                        if (ColorAt(s, fileTitle.left + 2, 3) == lit
                            && Differing(s, before, file.left, file.top, file.right, file.bottom) > 200)
                            ++fileShown;
                        if (modeShown < 0 && ColorAt(s, modeTitle.left + 2, 3) == lit
                            && Differing(s, before, mode.left, mode.top, mode.right, mode.bottom) > 200)
                            modeShown = int(i);
                    }
                    ChildReport("file shown", int64_t(fileShown));
                    ChildReport("mode shown", modeShown >= 0);
                    if (modeShown >= 0) {
                        // Beside Mode's menu, File's area over the desk is the desk again (the
                        // tool bar above it follows the commands' states meanwhile).
                        cairo_surface_t* s = shown->Shown(size_t(modeShown));
                        const int desk = kTbMenuBarHeight + ToolBar7Q::GetHeight(0) + 2;
                        ChildReport("file area left of mode",
                            int64_t(Differing(s, before, file.left, desk, mode.left, file.bottom)));
                        ChildReport("file area below mode",
                            int64_t(Differing(s, before, file.left, mode.bottom, file.right, file.bottom)));
                    }
                    cairo_surface_destroy(before);
                    before = nullptr;
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_LCTRL);
                    testsupport::InjectKey(SDL_KEYDOWN, SDLK_q);
                } },
        };
        gNext = 0;
        const int code = Run([] {}, ProgramLayers());
        ChildReport("code", int64_t(code));
        ChildReport("steps", int64_t(gNext));
    });
    EXPECT_EQ(out.Int("steps"), 2) << "every step was given";
    EXPECT_TRUE(out.Bool("chosen")) << "User clicked in Mode's menu entered the user environment";
    EXPECT_GT(out.Int("file shown"), 0) << "File's menu was pulled down first";
    ASSERT_TRUE(out.Bool("mode shown")) << "Mode's menu was shown below its lit title";
    EXPECT_EQ(out.Int("file area left of mode"), 0) << "what File's menu covered is given back";
    EXPECT_EQ(out.Int("file area below mode"), 0);
    EXPECT_EQ(out.Int("code"), 0) << "Control-Q quit";
    quitAfterMain = true;
    eventWait = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Moves, MenuTitlesProgramTest,
    ::testing::Values(MenuMoveCase { "PointerMovedOnToTheTitleFirst", true }, MenuMoveCase { "PressOnly", false }),
    [](const ::testing::TestParamInfo<MenuMoveCase>& info) { return std::string(info.param.name); });

} // namespace
