// The small system commands typed as a user writes them and run by the interpreter in
// a started program: the version's digits, system attributes by selector, items of the
// command-word list, the square root, the machine's and the system user's names, the
// look, and the administrator's event log.
#include "tests/language/commands/StructureFixture.h"

#include "app/EventLog.h"
#include "engine/records/RecordImage.h"

#include <syslog.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using namespace dbrun;
using namespace structtest;

const std::vector<TableDesc> kTables = { { "T", true, { { "Out", kFieldTextValue } } } };

std::string Out()
{
    std::vector<uint8_t> bytes;
    if (TableState(1).image == nullptr || !GetRecordFieldBytes(TableState(1).image, 1, bytes))
        return "(none)";
    return std::string(bytes.begin(), bytes.end());
}

class SystemInfoCommandsTest : public StructureFixture {};

std::vector<std::pair<int, std::string>> gLogged;

TEST_F(SystemInfoCommandsTest, FactsOfTheMachineTheProgramAndTheDatabase)
{
    MakeTables(kTables, {});
    Run(
        [&] {
            struct Case {
                const char* expression;
                std::string expected;
            };
            char host[256] = {};
            gethostname(host, sizeof host - 1);
            const Case cases[] = {
                { "Application version", "0010" },
                { "Application version(*)", "00000010" },
                // Three characters ask nothing and leave the variable alone.
                { "String(Gestalt(\"sys\";$v))+\" \"+String($v)", "-1 77" },
                { "String(Gestalt(\"sysv\";$v))+\" \"+String($v)", "0 4160" },
                { "String(Gestalt(\"zzzz\";$v))+\" \"+String($v)", "-5551 0" },
                { "Get indexed command word(291)+\" \"+String(OK)", "QUIT 7Q 1" },
                { "\"[\"+Get indexed command word(0)+\"] \"+String(OK)", "[] 0" },
                { "\"[\"+Get indexed command word(32000)+\"] \"+String(OK)", "[] 0" },
                { "String(Square root(2.25))", "1.5" },
                { "String(Num(Is compiled mode))", "0" },
                { "String(Get platform interface)", "-1" },
                { "Current machine", host },
            };
            for (const Case& c : cases) {
                ASSERT_EQ(0, RunTyped({ "CREATE RECORD([T])", "$v := 77", std::string("[T]Out := ") + c.expression }))
                    << c.expression;
                EXPECT_EQ(Out(), c.expected) << c.expression;
                UnloadRecord(1);
            }
            // The kinds: 1 a warning, 2 an error, any other information.
            StartEventLog("7q-test", "");
            const EventLogSink saved = SetEventLogSink(
                [](const std::string&, int priority, const std::string& text) { gLogged.push_back({ priority, text }); });
            ASSERT_EQ(0, RunTyped({ "LOG EVENT(\"careful\";1)", "LOG EVENT(\"broken\";2)", "LOG EVENT(\"noted\";5)",
                                    "LOG EVENT(\"plain\")" }));
            SetEventLogSink(saved);
            StopEventLog();
            ASSERT_EQ(gLogged.size(), 4u);
            const std::vector<std::pair<int, std::string>> expected = {
                { LOG_WARNING, "careful" }, { LOG_ERR, "broken" }, { LOG_INFO, "noted" }, { LOG_INFO, "plain" } };
            for (size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(gLogged[i].first, expected[i].first) << i;
                EXPECT_NE(gLogged[i].second.find(expected[i].second), std::string::npos) << gLogged[i].second;
            }
        },
        kGatewayLayers);
}

} // namespace
