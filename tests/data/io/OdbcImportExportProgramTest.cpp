// The ODBC import and export commands the way a user meets them: the built 7q started on
// a structure whose "On Startup" method logs in to an SQLite data source, imports its
// table into the database (keeping the settings in a BLOB variable), imports again with
// those settings, and exports every record into a second outside table; a name the data
// source does not list is refused and told, and so is a call that asks for the dialog. The test reads the tables with SQLite itself.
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

constexpr int16_t kCmdLogin = 817, kCmdLogout = 872, kCmdAllRecords = 47, kCmdOdbcImport = 880,
                  kCmdOdbcExport = 881;

std::vector<std::string> Sqlite(const std::string& sql)
{
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open(odbctest::DatabaseFile().c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        ADD_FAILURE() << "the data source's file cannot be opened";
        return rows;
    }
    char* error = nullptr;
    auto collect = [](void* out, int n, char** values, char**) {
        std::string row;
        for (int i = 0; i < n; ++i)
            row += (i ? "|" : "") + std::string(values[i] ? values[i] : "NULL");
        static_cast<std::vector<std::string>*>(out)->push_back(row);
        return 0;
    };
    if (sqlite3_exec(db, sql.c_str(), collect, &rows, &error) != SQLITE_OK)
        ADD_FAILURE() << sql << ": " << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    return rows;
}

using OdbcImportExportProgramTest = StartupMethodProgramTest;

TEST_F(OdbcImportExportProgramTest, TheCommandsMoveRowsInAndOutAndRefuseAnUnlistedTable)
{
    odbctest::MakeDataSources();
    std::error_code ec;
    fs::remove(odbctest::DatabaseFile(), ec);
    Sqlite("CREATE TABLE people (name TEXT, n INTEGER);"
           "INSERT INTO people VALUES ('Ann', 1), ('O''Brien', 2), ('Cy', 3);"
           "CREATE TABLE copy (name TEXT, n INTEGER);");
    MakeStructure({ { "Name", kFieldAlpha, 20, 0 }, { "Count", kFieldLongValue, 0, 0 } });
    AddStartupMethod({
        Line("", kCmdLogin, { S("SevenQ"), S(""), S("") }),
        Line("", kCmdOdbcImport, { S("People"), V("vSettings") }),
        Line("", kCmdOdbcImport, { S("people"), V("vSettings") }),
        Line("", kCmdAllRecords, {}),
        Line("", kCmdOdbcExport, { S("copy"), V("vOut") }),
        Line("", kCmdOdbcExport, { S("copy; DROP TABLE people"), V("vOther") }),
        // Asking for the dialog, which nobody answers here: cancelled, nothing done.
        Line("", kCmdOdbcImport, { S("people") }),
        Line("", kCmdLogout, {}),
        Line("", kCmdQuit, {}),
    });

    programrun::MakeSandbox(home.path());
    programrun::Options options;
    options.env = { { "ODBCSYSINI", getenv("ODBCSYSINI") }, { "ODBCINI", getenv("ODBCINI") } };
    programrun::Program program(home.path(), { structure }, options);
    EXPECT_EQ(0, program.Finish()) << program.Errors();

    // Two imports, the second with the settings the first wrote into the variable.
    EXPECT_EQ((std::vector<std::string> { "Ann|1", "Ann|1", "Cy|3", "Cy|3", "O'Brien|2", "O'Brien|2" }),
              Sqlite("SELECT name, n FROM copy ORDER BY name"));
    EXPECT_EQ(3u, Sqlite("SELECT * FROM people").size());
    EXPECT_NE(std::string::npos, program.Errors().find("The table \"copy; DROP TABLE people\" is not on the data source."))
        << program.Errors();
}

} // namespace
