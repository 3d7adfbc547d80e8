// The ODBC commands the way a user meets them: the built 7q started on a structure whose
// "On Startup" method logs in to an SQLite data source, creates a table, inserts rows with
// parameters, selects them into variables, writes what they hold back into a second table and
// quits. The test then reads that table with SQLite itself.
#include "tests/net/xml/StartupMethodProgram.h"

#include "tests/app/ProgramRun.h"
#include "tests/net/odbc/OdbcFixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

using namespace dbrun;
using namespace startupmethod;

constexpr int16_t kCmdLogin = 817, kCmdExecute = 820, kCmdLoad = 822, kCmdBind = 823, kCmdLogout = 872;

constexpr int16_t kCmdAllRecords = 47, kCmdSaveRecord = 53, kCmdCreateRecord = 68;

class OdbcProgramTest : public StartupMethodProgramTest {
protected:
    // The built program on the structure, with the test's data sources; it must end
    // well and tell of no ODBC error.
    void RunProgram()
    {
        programrun::MakeSandbox(home.path());
        programrun::Options options;
        options.env = { { "ODBCSYSINI", getenv("ODBCSYSINI") }, { "ODBCINI", getenv("ODBCINI") } };
        programrun::Program program(home.path(), { structure }, options);
        EXPECT_EQ(0, program.Finish()) << program.Errors();
        EXPECT_EQ(std::string::npos, program.Errors().find("ODBC")) << program.Errors();
    }
    // The rows of the data source's file as "a b", read with SQLite itself.
    static std::vector<std::string> Rows(const char* sql)
    {
        std::vector<std::string> rows;
        sqlite3* db = nullptr;
        const int opened = sqlite3_open_v2(odbctest::DatabaseFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        if (opened != SQLITE_OK) {
            sqlite3_close(db);
            ADD_FAILURE() << "the data source's file cannot be opened";
            return rows;
        }
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW)
                rows.push_back(std::to_string(sqlite3_column_int(st, 0)) + " "
                               + reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
        } else {
            ADD_FAILURE() << sqlite3_errmsg(db);
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return rows;
    }
};

TEST_F(OdbcProgramTest, TheStartupMethodSelectsIntoVariablesAndWritesThemBack)
{
    odbctest::MakeDataSources();
    std::error_code ec;
    fs::remove(odbctest::DatabaseFile(), ec);
    MakeStructure();
    AddStartupMethod({
        Line("", kCmdLogin, { S("SevenQ"), S("ann"), S("secret") }),
        Line("", kCmdExecute, { S("CREATE TABLE people (id INTEGER, name TEXT)") }),
        Line("", kCmdExecute, { S("CREATE TABLE copy (id INTEGER, name TEXT)") }),
        Line("", kCmdExecute, { S("INSERT INTO people VALUES (1, 'Ann'), (2, 'Bob'), (3, 'Cy')") }),
        Line("", kCmdExecute, { S("SELECT id, name FROM people ORDER BY id"), V("aIds"), V("aNames") }),
        Line("", kCmdLoad, { N(-1) }),
        Line("", kCmdBind, { V("aIds"), N(1) }),
        Line("", kCmdBind, { V("aNames"), N(1) }),
        Line("", kCmdExecute, { S("INSERT INTO copy VALUES (?, ?)") }),
        Line("", kCmdLogout, {}),
        Line("", kCmdQuit, {}),
    });

    RunProgram();

    // Variables that were not arrays hold the last row loaded.
    EXPECT_EQ((std::vector<std::string> { "3 Cy" }), Rows("SELECT id, name FROM copy ORDER BY id"));
}

// The field's values come through the engine gateway of the running program, one per
// record of the table's selection; the variables' values are bound, never pasted in.
TEST_F(OdbcProgramTest, ReferencesInTheTextBindFieldsAndVariables)
{
    odbctest::MakeDataSources();
    std::error_code ec;
    fs::remove(odbctest::DatabaseFile(), ec);
    MakeStructure();
    std::vector<Handle> lines;
    for (int32_t value : { 10, 20, 30 }) {
        lines.push_back(TokenLineBuilder().Command(kCmdCreateRecord).Take());
        lines.push_back(TokenLineBuilder().Field(1, 1).Kind(kTokAssign).Long(value).Take());
        lines.push_back(TokenLineBuilder().Command(kCmdSaveRecord).Take());
    }
    lines.push_back(TokenLineBuilder().Command(kCmdAllRecords).Take());
    lines.push_back(TokenLineBuilder().Named(kTokLocalVariable, "who").Kind(kTokAssign).Alpha("O'Brien").Take());
    lines.push_back(TokenLineBuilder().Named(kTokProcessVariable, "vN").Kind(kTokAssign).Long(99).Take());
    lines.push_back(Line("", kCmdLogin, { S("SevenQ") }));
    lines.push_back(Line("", kCmdExecute, { S("CREATE TABLE f (n INTEGER, who TEXT)") }));
    lines.push_back(Line("", kCmdExecute, { S("INSERT INTO f VALUES (<<[T]F>>, 'x''<<vN>>')") }));
    lines.push_back(Line("", kCmdExecute, { S("INSERT INTO f VALUES (<<vN>>, <<$who>>)") }));
    lines.push_back(Line("", kCmdLogout, {}));
    lines.push_back(Line("", kCmdQuit, {}));
    AddStartupMethod(lines);

    RunProgram();
    EXPECT_EQ((std::vector<std::string> { "10 x'<<vN>>", "20 x'<<vN>>", "30 x'<<vN>>", "99 O'Brien" }),
              Rows("SELECT n, who FROM f ORDER BY n"));
}

} // namespace
