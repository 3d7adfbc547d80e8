// The web server started and stopped the way a user does it: the built 7q on an X
// server, started on the demo database with --web-port, the user environment's Tools
// menu choosing "Stop Web Server" (the port closes) and then "Start Web Server" (it
// answers again), the menu item saying each time what it will do (its pixels change
// with the server's state and come back with it).
#include "tests/app/XProgram.h"
#include "tests/net/web/HttpAnswers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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
    // only item whose text changes is the web item.
    auto toolsMenu = [&] {
        const int left = x.Titles()[4].first;
        auto area = [&] {
            const xshots::Shot shot = x.Shot();
            std::vector<uint32_t> pixels;
            // Inside the menu only: beside it the windows' highlights may change.
            for (int y = kTbMenuBarHeight + 2; y < kTbMenuBarHeight + 100 && y < shot.Height(); ++y)
                for (int xx = left + 2; xx < left + 190 && xx < shot.Width(); ++xx)
                    pixels.push_back(shot.At(xx, y) & 0xFFFFFF);
            return pixels;
        };
        const std::vector<uint32_t> closed = area();
        std::vector<uint32_t> shown;
        EXPECT_TRUE(x.Click((x.Titles()[4].first + x.Titles()[4].second) / 2, 10));
        EXPECT_TRUE(programrun::WaitFor(
            [&] {
                std::vector<uint32_t> now = area();
                const bool still = now != closed && now == shown;
                shown = std::move(now);
                return still;
            },
            60));
        EXPECT_TRUE(x.Keys("Escape"));
        EXPECT_TRUE(programrun::WaitFor([&] { return area() == closed; }, 60)) << "the menu did not close";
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
