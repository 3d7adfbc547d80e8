// The web server started and stopped the way a user does it: the built 7q on an X
// server, started on the demo database with --web-port, the user environment's Tools
// menu choosing "Stop Web Server" (the port closes) and then "Start Web Server" (it
// answers again), the menu item saying each time what it will do (its pixels change
// with the server's state and come back with it).
#include "tests/app/XProgram.h"
#include "tests/net/web/HttpAnswers.h"

#include "forms/windows/ToolBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(WebServerMenuProgram, TheToolsMenuStopsAndStartsTheWebServer)
{
    xprogram::XProgram x;
    ASSERT_EQ(x.Missing(), "");
    const uint16_t port = webtest::FreePort();
    ASSERT_NE(port, 0);
    fs::create_directories(x.Sandbox() / "examples");
    const std::string structure = (x.Sandbox() / "examples" / "Demo.7QB").string();
    ASSERT_TRUE(x.Start({ "--web-port", std::to_string(port), "--demo", structure }, 8)) << x.Errors();
    ASSERT_TRUE(programrun::WaitFor([&] { return webtest::Listening(port); }, 60)) << x.Errors();

    // Mode > User: the runtime bar (7Q File Edit Mode Tools Records Special Windows Help).
    ASSERT_TRUE(x.ChooseFromMenu(4, "Down Down Return"));
    ASSERT_TRUE(x.ReadTitles(9)) << "the runtime bar did not show: " << x.Errors();

    // The Tools menu as it shows, read once it holds still, then closed again: the
    // only item whose text changes is the web item (its fifth row, below the tool bar). Each picture is taken once two
    // readings in a row agree (the screen may still be drawing); when the menu's place
    // does not come back as it was, both pictures are kept beside the test's output.
    int round = 0;
    auto toolsMenu = [&] {
        ++round;
        const int left = x.Titles()[4].first;
        auto area = [&] {
            const xshots::Shot shot = x.Shot();
            std::vector<uint32_t> pixels;
            // Inside the menu only, below the tool bar: beside the menu the windows'
            // highlights may change, and the tool bar turns to the user's buttons in its
            // own time after the mode changed.
            const int top = kTbMenuBarHeight + ToolBar7Q::GetHeight(0) + 2;
            for (int y = top; y < top + 90 && y < shot.Height(); ++y)
                for (int xx = left + 2; xx < left + 190 && xx < shot.Width(); ++xx)
                    pixels.push_back(shot.At(xx, y) & 0xFFFFFF);
            return pixels;
        };
        auto settled = [&](std::vector<uint32_t>& picture, const std::function<bool(const std::vector<uint32_t>&)>& wanted) {
            std::vector<uint32_t> last;
            return programrun::WaitFor(
                [&] {
                    std::vector<uint32_t> now = area();
                    const bool still = !now.empty() && now == last && wanted(now);
                    last = std::move(now);
                    if (still)
                        picture = last;
                    return still;
                },
                60);
        };
        std::vector<uint32_t> closed, shown, after;
        const fs::path kept = fs::path(::testing::TempDir())
            / ("WebServerMenuProgram-" + std::to_string(getpid()) + "-" + std::to_string(round));
        std::error_code ec;
        fs::create_directories(kept, ec);
        EXPECT_TRUE(settled(closed, [](const std::vector<uint32_t>&) { return true; })) << "the screen never held still";
        fs::copy_file(x.Png(), kept / "before.png", fs::copy_options::overwrite_existing, ec);
        EXPECT_TRUE(x.Click((x.Titles()[4].first + x.Titles()[4].second) / 2, 10));
        EXPECT_TRUE(settled(shown, [&](const std::vector<uint32_t>& now) { return now != closed; }))
            << "the menu did not open";
        EXPECT_TRUE(x.Keys("Escape"));
        const bool back = settled(after, [&](const std::vector<uint32_t>& now) { return now == closed; });
        if (back) {
            fs::remove_all(kept, ec);
        } else {
            fs::copy_file(x.Png(), kept / "after-escape.png", fs::copy_options::overwrite_existing, ec);
            ADD_FAILURE() << "the menu did not close: the screens before it opened and after Escape are in " << kept
                          << "; the menu's place held " << closed.size() << " pixels before, "
                          << std::count_if(closed.begin(), closed.end(), [&, i = size_t(0)](uint32_t c) mutable {
                                 return i < after.size() && after[i++] != c;
                             })
                          << " differ after";
        }
        return shown;
    };
    const std::vector<uint32_t> running = toolsMenu();

    // Tools: Compiler, Execute Method, Runtime Explorer, then the web item.
    ASSERT_TRUE(x.ChooseFromMenu(4, "Down Down Down Down Return"));
    EXPECT_TRUE(programrun::WaitFor([&] { return !webtest::Listening(port); }, 60)) << "the server still listens";
    EXPECT_TRUE(toolsMenu() != running) << "the web item still says the server can be stopped";
    ASSERT_TRUE(x.ChooseFromMenu(4, "Down Down Down Down Return"));
    EXPECT_TRUE(programrun::WaitFor([&] { return webtest::Listening(port); }, 60))
        << "the server did not start again: " << x.Errors();
    EXPECT_TRUE(toolsMenu() == running) << "the web item says again that the server can be stopped";
    const fs::path body = x.Sandbox() / "body.html";
    EXPECT_EQ(webtest::Curl("http://127.0.0.1:" + std::to_string(port) + "/7QSTATS", body), "200") << x.Errors();
    EXPECT_EQ(x.Quit(), 0) << x.Errors();
}

} // namespace
