#include "app/EventLog.h"

#include "app/GlobalInit.h"
#include "app/ToolboxStart.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <syslog.h>
#include <vector>

namespace {

struct Entry {
    std::string ident;
    int priority;
    std::string text;
    bool operator==(const Entry&) const = default;
};

// The shipped messages, the recording sink in place of syslog.
class EventLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(testsupport::ShareDir() / "Res7Q.RSR"))
            FAIL() << "Res7Q.RSR was not built";
        SetProgramShareFolder(testsupport::ShareDir().string());
        SetProgramOverlayPath((user / "Res7Q.RSR").string());
        saved = SetEventLogSink([this](const std::string& ident, int priority, const std::string& text) {
            entries.push_back(Entry { ident, priority, text });
        });
        InstallEventLog();
        GlobalInit();
    }
    void TearDown() override
    {
        ReleaseGlobals();
        SetEventLogSink(saved);
        SetProgramShareFolder("");
        SetProgramOverlayPath("");
        GlobalInitHooksInUse() = GlobalInitHooks {};
    }
    testsupport::TempDir user;
    EventLogSink saved;
    std::vector<Entry> entries;
};

TEST_F(EventLogTest, EventsGoToTheirPrioritiesWithTheirArguments)
{
    ASSERT_TRUE(EventLogStarted()); // the start made it, under the application's name
    struct Case {
        uint32_t id;
        std::vector<EventArgument> arguments;
        int priority;
        std::string text;
    };
    const Case cases[] = {
        { kEventDatabaseOpened, { EventArgument::Text("Base") }, LOG_INFO, "The database Base was opened." },
        { kEventWebServerStarted, { EventArgument::Text("Base") }, LOG_INFO, "The web server of the database Base started." },
        { kEventWebServerStopped, { EventArgument::Text("Base") }, LOG_INFO, "The web server of the database Base stopped." },
        { kEventTransactionProblem, { EventArgument::Number(255) }, LOG_WARNING, "A transaction could not be completed (code 255)." },
        { kEventLanguageWarning, { EventArgument::Text("careful") }, LOG_WARNING, "careful" },
        { kEventLanguageInformation, { EventArgument::Text("note") }, LOG_INFO, "note" },
        { kEventLanguageError, { EventArgument::Text("%s%n %1") }, LOG_ERR, "%s%n %1" }, // data, never a format
        { 0xC0001234, { EventArgument::Number(-7), EventArgument::Text("x") }, LOG_ERR, "-7 x" }, // no text: arguments alone
    };
    for (const Case& c : cases) {
        entries.clear();
        EXPECT_EQ(0, LogEvent(c.id, c.arguments));
        EXPECT_EQ((std::vector<Entry> { { "7Q", c.priority, c.text } }), entries) << std::hex << c.id;
    }
}

TEST_F(EventLogTest, TheLanguagesTypesAndTexts)
{
    const std::string eAcute(1, char(0x8E)); // Mac Roman
    LogLanguageEvent(1, "w");
    LogLanguageEvent(2, "e");
    LogLanguageEvent(0, "i" + eAcute);
    LogLanguageEvent(9, "other");
    EXPECT_EQ((std::vector<Entry> { { "7Q", LOG_WARNING, "w" }, { "7Q", LOG_ERR, "e" },
                                    { "7Q", LOG_INFO, "i\xC3\xA9" }, { "7Q", LOG_INFO, "other" } }),
              entries);
}

TEST_F(EventLogTest, WithoutALoggerNothingIsWritten)
{
    StopEventLog();
    EXPECT_EQ(0, LogEvent(kEventDatabaseOpened, { EventArgument::Text("Base") }));
    EXPECT_TRUE(entries.empty());
}

TEST(EventLogSystem, TheSystemLogTakesAnEntry)
{
    // The real syslog: the call must go through whether or not a log daemon listens.
    ASSERT_EQ(0, StartEventLog("7Q-test", "7QMSG.DLL"));
    EXPECT_EQ(0, LogEvent(kEventLanguageInformation, { EventArgument::Text("event log test") }));
    StopEventLog();
    EXPECT_FALSE(EventLogStarted());
}

} // namespace
