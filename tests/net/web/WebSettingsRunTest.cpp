// The web settings the way the program goes: "7q --new" makes a database, the
// database settings' web pages show the web server's defaults and save changed ones
// into the structure; the next run, a new process, opens the database and its web
// server holds what was saved, and a process started then copies it.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/DatabaseSettings.h"
#include "app/DialogArrays.h"
#include "app/ProcessLaunch.h"
#include "net/transport/NetTransportStart.h"
#include "net/web/WebSettings.h"
#include "net/web/WebStart.h"

#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace dbrun;

std::string Text(ConstStringPtr s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

using Report = std::map<std::string, std::string>;

class WebSettingsRunTest : public DatabaseRunFixture {
protected:
    // Runs the program in a process of its own; `inMain` notes what it saw as names and
    // values, which come back here through a file.
    Report RunInChild(bool makeNew, const std::function<void(Report&)>& inMain)
    {
        const std::string report = (home.path() / "report.txt").string();
        std::remove(report.c_str());
        const pid_t pid = fork();
        if (pid == 0) {
            Report seen;
            // A value the start-up's web defaults must replace.
            TheWebSettings().sslPort = 1234;
            newDatabase = makeNew;
            const int code = Run([&] { inMain(seen); },
                                 { { StartEngineCore, StopEngineCore }, { InstallNetTransport, ReleaseNetTransport },
                                   { InstallWebServer, ReleaseWebServer } });
            seen["open"] = gOpenSeen ? "1" : "0";
            seen["exit"] = std::to_string(code);
            std::ofstream out(report);
            for (const auto& [name, value] : seen)
                out << name << "=" << value << "\n";
            out.close();
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run's process ended badly";
        Report seen;
        std::ifstream in(report);
        for (std::string line; std::getline(in, line);) {
            const size_t at = line.find('=');
            if (at != std::string::npos)
                seen[line.substr(0, at)] = line.substr(at + 1);
        }
        return seen;
    }
};

TEST_F(WebSettingsRunTest, SettingsSavedInOneRunAreTheNextRunsWebSettings)
{
    Report first = RunInChild(true, [](Report& seen) {
        seen["startPort"] = std::to_string(TheWebSettings().sslPort);
        DialogVariables v;
        LoadWebPages(v);
        for (const char* name : { "WebHomePage", "WebCache", "WebMaxTasks", "vSoapAllow", "WebCookies", "WebVars",
                                  "WebNoContext", "xtimeoutw", "vSoapServiceName" })
            seen[name] = v[name];
        v["WebHomePage"] = "start.htm";
        v["WebCache"] = "2048";
        v["WebMaxTasks"] = "5";
        v["WebKAMax"] = "-2";
        v["WebNoContext"] = "0";
        v["xtimeoutw"] = "50";
        v["vSoapServiceName"] = "Orders";
        SaveWebPages(v);
    });
    ASSERT_EQ(first["open"], "1");
    EXPECT_EQ(first["exit"], "0");
    EXPECT_EQ(first["startPort"], "443") << "the global initialisation's web defaults";
    // A new structure shows the web server's defaults.
    const std::map<std::string, std::string> defaults = {
        { "WebHomePage", "index.html" }, { "WebCache", "512" },   { "WebMaxTasks", "100" },
        { "vSoapAllow", "1" },           { "WebCookies", "1" },   { "WebVars", "1" },
        { "WebNoContext", "1" },         { "xtimeoutw", "10" },   { "vSoapServiceName", "A_WebService" },
    };
    for (const auto& [name, value] : defaults)
        EXPECT_EQ(first[name], value) << name;

    Report second = RunInChild(false, [](Report& seen) {
        const WebSettings& s = TheWebSettings();
        seen["home"] = Text(s.homePage);
        seen["cache"] = std::to_string(s.pageCacheSize);
        seen["max"] = std::to_string(s.maxProcesses);
        seen["requests"] = std::to_string(s.keepAliveMaxRequests);
        seen["wcgi"] = std::to_string(s.withoutContexts);
        seen["timeout"] = std::to_string(s.contextTimeout);
        seen["service"] = Text(s.soapServiceName);
        // A process started now copies the values of the open database.
        auto name = std::vector<uint8_t> { 3, 'W', 'e', 'b' };
        const int16_t process = LaunchProcess(nullptr, 1, 32000, name.data(), true, -10);
        if (const taskuser* record = LiveTaskUser(process)) {
            seen["processHome"] = Text(record->webHomePage);
            seen["processTimeout"] = std::to_string(record->webSettings[0]);
            seen["processOption"] = std::to_string(record->webOption);
        }
    });
    ASSERT_EQ(second["open"], "1");
    const std::map<std::string, std::string> saved = {
        { "home", "start.htm" }, { "cache", "2097152" }, { "max", "10" },  { "requests", "3" },
        { "wcgi", "0" },         { "timeout", "2147483646" }, { "service", "Orders" },
        { "processHome", "start.htm" }, { "processTimeout", "2147483646" }, { "processOption", "0" },
    };
    for (const auto& [name, value] : saved)
        EXPECT_EQ(second[name], value) << name;
}

} // namespace
