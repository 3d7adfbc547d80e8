// The built 7q as a person meets it on a real X server (Xvfb, SDL's x11 driver): started
// on a new database, its window shows the menu bar; the first title clicked through
// the X server (xdotool) pulls its menu down and a click on its item runs the command
// (the About box, which its OK button closes); the File
// menu's Quit ends the program. What the window shows is read back from the
// X server (ImageMagick's import).
#include "tests/app/ProgramRun.h"
#include "tests/app/XWindowShots.h"

#include "host/SystemColors.h"
#include "toolbox/Windows.h"
#include "tests/host/ScopedEnv.h"
#include "tests/support/ScreenSupport.h"
#include "tests/support/XvfbDisplay.h"

#include <cairo.h>
#include <cstdio>

namespace {

using namespace programrun;
using namespace xshots;

constexpr int kDesignToolBarHeight = 55;

TEST(ProgramWindowTest, APersonPullsDownTheFirstMenuRunsItsItemAndQuits)
{
    testsupport::XvfbDisplay x;
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start (scripts/setup installs it)";
    ASSERT_FALSE(Output("command -v xdotool").empty()) << "xdotool is missing (scripts/setup installs it)";
    ASSERT_FALSE(Output("command -v import").empty()) << "ImageMagick is missing (scripts/setup installs it)";
    testsupport::TempDir sandbox;
    MakeSandbox(sandbox.path());
    Options options;
    options.env = { { "DISPLAY", x.Display() }, { "SDL_VIDEODRIVER", "x11" }, { "SEVENQ_HEADLESS", "0" } };
    Program program(sandbox.path(), { "--new", (sandbox.path() / "Base.7QB").string() }, options);
    ScopedEnv env;
    env.Set("DISPLAY", x.Display());
    const fs::path png = sandbox.path() / "shot.png";
    const std::string pid = std::to_string(program.Pid());
    const uint32_t strip = gdi::GetSysColor(gdi::COLOR_MENU), hilite = gdi::GetSysColor(gdi::COLOR_HIGHLIGHT);
    const uint32_t white = gdi::RGB(255, 255, 255);

    std::string window;
    ASSERT_TRUE(WaitFor([&] {
        window = Output("xdotool search --onlyvisible --pid " + pid + " | head -1");
        return !window.empty();
    }, 120)) << "no window came: " << program.Errors() << "\nthe display's windows:\n"
             << Output("xwininfo -root -tree") << "\nthe program: " << Output("ps -o stat=,wchan= -p " + pid);
    // The menu bar along the top of the window.
    std::vector<std::pair<int, int>> titles;
    ASSERT_TRUE(WaitFor([&] {
        Shot shot(window, png);
        if (shot.Width() < 100 || shot.At(shot.Width() - 3, 3) != strip)
            return false;
        titles = TitleInk(shot, strip);
        return titles.size() >= 8;
    }, 120)) << "the menu bar did not show: " << program.Errors();
    const int firstX = (titles[0].first + titles[0].second) / 2, fileX = (titles[1].first + titles[1].second) / 2;
    auto click = [&](int cx, int cy) {
        return std::system(("xdotool mousemove --window " + window + " " + std::to_string(cx) + " "
                               + std::to_string(cy) + " click 1").c_str()) == 0;
    };
    // A title's text starts 7 pixels into its box, and its menu below the box's left
    // edge: a few pixels left of the text lie in the highlighted title and in the
    // menu's check column, clear of any text.
    auto edge = [&](size_t title) { return titles[title].first - 3; };
    const int firstRowY = kTbMenuBarHeight + 9;
    auto menuOpenUnder = [&](size_t title) {
        Shot shot(window, png);
        return shot.At(edge(title), 3) == hilite && shot.At(edge(title), firstRowY) == strip;
    };

    // The first title pulls its menu down; a click on its item runs the command, and the
    // menu leaves nothing behind.
    // What lies under the menu's first row while it is closed (the tool bar's strip).
    uint32_t under = 0;
    {
        Shot shot(window, png);
        under = shot.At(edge(0), firstRowY);
    }
    auto runFirstItem = [&] {
        ASSERT_TRUE(click(firstX, 10));
        EXPECT_TRUE(WaitFor([&] { return menuOpenUnder(0); }, 60)) << "the first menu did not open";
        ASSERT_TRUE(click(titles[0].first + 20, firstRowY));
        EXPECT_TRUE(WaitFor([&] {
            Shot shot(window, png);
            return shot.At(edge(0), firstRowY) == under && shot.At(edge(0), 3) == strip;
        }, 60)) << "the menu stayed on the screen";
    };

    // The About box in the middle of the window.
    int alertTop = -1, alertLeft = -1;
    auto alertShows = [&] {
        alertTop = alertLeft = -1;
        return WaitFor([&] {
            Shot shot(window, png);
            const int cx = shot.Width() / 2;
            // Below the tool bar's strip (55 pixels while the design environment is in front).
            for (int y = kTbMenuBarHeight + kDesignToolBarHeight + 2; y < shot.Height(); ++y)
                if (shot.At(cx, y) != white) {
                    alertTop = y;
                    break;
                }
            if (alertTop < 0)
                return false;
            for (int x = 0; x < cx; ++x)
                if (shot.At(x, alertTop + 2) != white) {
                    alertLeft = x;
                    break;
                }
            return alertLeft >= 0;
        }, 60);
    };
    auto alertGone = [&] {
        return WaitFor([&] {
            Shot shot(window, png);
            return shot.At(shot.Width() / 2, alertTop + 2) == white;
        }, 60);
    };

    // Its OK button (the program's "About" form: 340 wide, OK at 234..324, 112..136 of
    // its content) takes it away; so do Return (OK is the default button) and Escape.
    runFirstItem();
    ASSERT_TRUE(alertShows()) << "no About box came: " << program.Errors();
    ASSERT_TRUE(click(alertLeft + 279, alertTop + kTbTitleBarHeight + 124));
    EXPECT_TRUE(alertGone()) << "the alert stayed on the screen after a click on OK";
    for (const char* key : { "Return", "Escape" }) {
        runFirstItem();
        ASSERT_TRUE(alertShows()) << "no About box the second time: " << program.Errors();
        ASSERT_EQ(std::system(("xdotool key --window " + window + " " + key).c_str()), 0);
        EXPECT_TRUE(alertGone()) << "the alert stayed on the screen after " << key;
    }

    // File, then its last item (Quit) by the keys: the program ends.
    ASSERT_TRUE(click(fileX, 10));
    EXPECT_TRUE(WaitFor([&] { return menuOpenUnder(1); }, 60)) << "the File menu did not open";
    // Return quits at once, so xdotool can find the window gone on its way out: what
    // counts is that the program ends.
    [[maybe_unused]] const int sent = std::system(("xdotool key --window " + window + " Up Return").c_str());
    EXPECT_EQ(program.Finish(120), 0) << program.Errors();
}

} // namespace
