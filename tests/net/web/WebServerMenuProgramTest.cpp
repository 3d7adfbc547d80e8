// The web server started and stopped the way a user does it: the built 7q on an X
// server, started on the demo database with --web-port, the user environment's Tools
// menu choosing "Stop Web Server" (the port closes) and then "Start Web Server" (it
// answers again), the menu item saying each time what it will do.
#include "tests/app/XProgram.h"
#include "tests/net/web/HttpAnswers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

    // Tools: Compiler, Execute Method, Runtime Explorer, then the web item.
    ASSERT_TRUE(x.ChooseFromMenu(4, "Down Down Down Down Return"));
    EXPECT_TRUE(programrun::WaitFor([&] { return !webtest::Listening(port); }, 60)) << "the server still listens";
    ASSERT_TRUE(x.ChooseFromMenu(4, "Down Down Down Down Return"));
    EXPECT_TRUE(programrun::WaitFor([&] { return webtest::Listening(port); }, 60))
        << "the server did not start again: " << x.Errors();
    const fs::path body = x.Sandbox() / "body.html";
    EXPECT_EQ(webtest::Curl("http://127.0.0.1:" + std::to_string(port) + "/7QSTATS", body), "200") << x.Errors();
    EXPECT_EQ(x.Quit(), 0) << x.Errors();
}

} // namespace
