// Opening pages in the user's browser: the browser's program read from the settings
// store's stored command, mail links through the desktop's opener, and the URL of the
// program's own web server. The programs started are real ones (small scripts that
// write down what they were given).
#include "net/web/BrowserLaunch.h"

#include "host/Settings.h"
#include "plugins/gateway/PluginApi.h"
#include "toolbox/Memory.h"
#include "tests/host/ScopedEnv.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

TEST(BrowserLaunch, TheStoredCommandGivesTheBrowsersProgram)
{
    struct Case {
        const char* stored;
        const char* program;
    };
    const Case cases[] = {
        { "\"/opt/web browser/bin/browse\" --new-tab \"%1\"", "/opt/web browser/bin/browse" },
        { "/usr/bin/browse -remote %1", "/usr/bin/browse" },
        { "C:\\Programs\\browse.exe -nohome", "C:\\Programs\\browse.exe" },
        { "browse", "browse" },
        { "\"unclosed path", "\"unclosed path" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseBrowserCommand(c.stored), c.program) << c.stored;
}

TEST(BrowserLaunch, TheLocalHomeNamesThePortUnlessItIs80)
{
    EXPECT_EQ(LocalWebHomeURL(80), "http://127.0.0.1/");
    EXPECT_EQ(LocalWebHomeURL(8080), "http://127.0.0.1:8080/");
    EXPECT_EQ(LocalWebHomeURL(0), "http://127.0.0.1/");
}

// The file a recording program wrote, once it is complete (its last line "end").
std::string WrittenBy(const fs::path& file)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        if (text.str().find("end\n") != std::string::npos)
            return text.str();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

TEST(BrowserLaunch, AURLGoesToTheStoredBrowserAndAMailLinkToTheOpenerAsOneArgument)
{
    testsupport::TempDir home;
    const fs::path bin = home.path() / "bin";
    fs::create_directories(bin);
    for (const char* name : { "browse", "xdg-open" }) {
        std::ofstream script(bin / name);
        script << "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"" << (home.path() / name).string()
               << ".out\"\necho end >> \"" << (home.path() / name).string() << ".out\"\n";
        script.close();
        fs::permissions(bin / name, fs::perms::owner_all);
    }
    ScopedEnv env;
    env.Set("XDG_CONFIG_HOME", (home.path() / "config").string());
    env.Set("PATH", bin.string() + ":/usr/bin:/bin");
    ForgetBrowserCommand();
    {
        SettingsStore store(SettingsStore::UserFilePath());
        ASSERT_EQ(store.SetString("http\\shell\\open\\command", "", "\"" + (bin / "browse").string() + "\" \"%1\""),
            SettingsStatus::Ok);
    }
    // A URL with blanks and a quote stays one argument: no shell splits it.
    ASSERT_TRUE(OpenURL("http://127.0.0.1:8080/a b?x=\"1\";ls"));
    EXPECT_EQ(WrittenBy(home.path() / "browse.out"), "[http://127.0.0.1:8080/a b?x=\"1\";ls]\nend\n");
    ASSERT_TRUE(OpenURL("MAILTO:someone@example.org"));
    EXPECT_EQ(WrittenBy(home.path() / "xdg-open.out"), "[MAILTO:someone@example.org]\nend\n");

    // Text that the browser would take for one of its options is not handed to it.
    fs::remove(home.path() / "browse.out");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(OpenURL("--renderer-cmd-prefix=/bin/sh"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not an address"), std::string::npos);
    EXPECT_FALSE(fs::exists(home.path() / "browse.out"));

    // A browser that is not there is told, not reported as opened.
    ForgetBrowserCommand();
    {
        SettingsStore store(SettingsStore::UserFilePath());
        ASSERT_EQ(store.SetString("http\\shell\\open\\command", "", (home.path() / "none").string()), SettingsStatus::Ok);
    }
    EXPECT_FALSE(OpenURL("http://127.0.0.1/"));
    ForgetBrowserCommand();
}

// A plug-in's URL (a text handle of the Mac set) reaches the browser as one argument
// in UTF-8; one that cannot be opened, or no handle, is an error.
TEST(BrowserLaunch, APluginsURLGoesToTheBrowser)
{
    testsupport::TempDir home;
    const fs::path bin = home.path() / "bin";
    fs::create_directories(bin);
    {
        std::ofstream script(bin / "browse");
        script << "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"" << (home.path() / "browse").string()
               << ".out\"\necho end >> \"" << (home.path() / "browse").string() << ".out\"\n";
    }
    fs::permissions(bin / "browse", fs::perms::owner_all);
    ScopedEnv env;
    env.Set("XDG_CONFIG_HOME", (home.path() / "config").string());
    ForgetBrowserCommand();
    {
        SettingsStore store(SettingsStore::UserFilePath());
        ASSERT_EQ(store.SetString("http\\shell\\open\\command", "", "\"" + (bin / "browse").string() + "\" \"%1\""),
            SettingsStatus::Ok);
    }
    InstallPluginGateway();
    InstallBrowserLaunch();
    auto open = [](const std::string& macText) {
        Handle h = TbHandleNew(int32_t(macText.size()));
        std::memcpy(*h, macText.data(), macText.size());
        PluginParamBlock b;
        b.SetHandle(kPbHandle, h);
        const int32_t error = GatewayDispatch(kApiOpenURL, b);
        TbHandleDispose(h);
        return error;
    };
    EXPECT_EQ(0, open("http://127.0.0.1/caf\x8E a"));
    EXPECT_EQ(WrittenBy(home.path() / "browse.out"), "[http://127.0.0.1/caf\xC3\xA9 a]\nend\n");
    fs::remove(home.path() / "browse.out");
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, open("-x"));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fs::exists(home.path() / "browse.out"));
    PluginParamBlock none;
    none.Set<uint32_t>(kPbHandle, 424242);
    EXPECT_EQ(kApiErrBadHandle, GatewayDispatch(kApiOpenURL, none));
    ReleasePluginGateway();
    ForgetBrowserCommand();
}

} // namespace
