// The ODBC commands the way a user meets them: the built 7q started on a structure whose
// "On Startup" method logs in to an SQLite data source, creates a table, inserts rows with
// parameters, selects them into variables, writes what they hold back into a second table and
// quits. The test then reads that table with SQLite itself.
#include "tests/net/xml/StartupMethodProgram.h"

#include "tests/app/ProgramRun.h"
#include "tests/net/odbc/OdbcFixture.h"
#include "tests/net/odbc/PostgresServer.h"

#include "net/odbc/OdbcRecordSet.h"

#include "engine/database/CurrentSelections.h"
#include "engine/records/CurrentRecord.h"
#include "language/runtime/FieldConversion.h"
#include "net/web/WebTextConversions.h"
#include "language/runtime/LanguageValue.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

using namespace dbrun;
using namespace startupmethod;
using calllines::F;

constexpr int16_t kCmdLogin = 817, kCmdExecute = 820, kCmdLoad = 822, kCmdBind = 823, kCmdCancel = 824,
                  kCmdLastError = 825, kCmdLogout = 872;

constexpr int16_t kCmdAllRecords = 47, kCmdSaveRecord = 53, kCmdCreateRecord = 68, kCmdOnErrorCall = 155;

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

// The field of each record of table 1, as text, in record order ("?" when unreadable).
std::string StoredFields(const std::vector<int16_t>& fields)
{
    SelectAllRecords(1);
    std::string all;
    for (int32_t record : SelectionRecords(1)) {
        if (!GotoRecord(record, 1))
            return "?";
        for (int16_t field : fields) {
            LanguageValueRecord value;
            if (ReadFieldOperand(FieldOperand { 1, field }, value) != noErr)
                return "?";
            Handle h = ValueToTextHandle(value, false, nullptr);
            all += (h ? std::string(*h, size_t(TbHandleGetSize(h))) : std::string("?")) + (field == fields.back() ? ";" : ",");
            if (h)
                TbHandleDispose(h);
            ClearValue(value);
        }
        UnloadRecord(1);
    }
    return all;
}

// Rows loaded into fields become new records of their table, which are then its
// selection: a field reference and a field parameter pass those records, one per row.
// A variable after a field is refused, and a row that cannot be stored whole leaves
// no record.
TEST_F(OdbcProgramTest, RowsLoadedIntoFieldsBecomeNewRecordsAndTheirTablesSelection)
{
    odbctest::MakeDataSources();
    std::error_code ec;
    fs::remove(odbctest::DatabaseFile(), ec);
    MakeStructure({ { "F", kFieldLongValue, 0, 0 }, { "Name", kFieldAlpha, 20, 0 }, { "At", kFieldTimeValue, 0, 0 },
                    { "Data", kFieldBlob, 0, 0 } });
    std::vector<Handle> lines;
    // The errors are read back with the last-error command: a handler lets the
    // method go on after them.
    lines.push_back(Line("", kCmdOnErrorCall, { S("Quiet") }));
    // A record that was there before the rows: it is not in the loaded selection.
    lines.push_back(TokenLineBuilder().Command(kCmdCreateRecord).Take());
    lines.push_back(TokenLineBuilder().Field(1, 1).Kind(kTokAssign).Long(10).Take());
    lines.push_back(TokenLineBuilder().Command(kCmdSaveRecord).Take());
    for (Handle line : std::vector<Handle> {
             Line("", kCmdLogin, { S("SevenQ") }),
             Line("", kCmdExecute, { S("CREATE TABLE people (id INTEGER, name TEXT, at TIME, data BLOB)") }),
             Line("", kCmdExecute, { S("CREATE TABLE back (id INTEGER, how TEXT)") }),
             Line("", kCmdExecute, { S("INSERT INTO people VALUES (1, 'Ann', '13:45:30', x'00FF7F'), (2, 'Bob', '08:00:05', x'')") }),
             Line("", kCmdExecute, { S("SELECT id, name, at, data FROM people ORDER BY id"), F(1, 1), F(1, 2), F(1, 3), F(1, 4) }),
             Line("", kCmdLoad, { N(-1) }),
             Line("", kCmdExecute, { S("INSERT INTO back VALUES (<<[T]F>>, 'reference')") }),
             Line("", kCmdExecute, { S("CREATE TABLE bytes (id INTEGER, data BLOB)") }),
             Line("", kCmdExecute, { S("INSERT INTO bytes VALUES (<<[T]F>>, <<[T]Data>>)") }),
             Line("", kCmdBind, { F(1, 1), N(1) }),
             Line("", kCmdExecute, { S("INSERT INTO back VALUES (?, 'parameter')") }),
             Line("", kCmdExecute, { S("SELECT id, name FROM people"), F(1, 1), V("vName") }),
             Line("", kCmdLastError, { V("vAfterField") }),
             Line("", kCmdExecute, { S("SELECT id, name FROM people"), F(1, 1), F(2, 1) }),
             Line("", kCmdLastError, { V("vTwoTables") }),
             Line("", kCmdExecute, { S("SELECT id FROM people"), F(1, 1), F(1, 2) }),
             Line("", kCmdLoad, { N(1) }),
             Line("", kCmdLastError, { V("vMissing") }),
             Line("", kCmdCancel, {}),
             Line("", kCmdExecute, { S("INSERT INTO back VALUES (<<vAfterField>>, 'after a field')") }),
             Line("", kCmdExecute, { S("INSERT INTO back VALUES (<<vMissing>>, 'missing column')") }),
             Line("", kCmdExecute, { S("INSERT INTO back VALUES (<<vTwoTables>>, 'two tables')") }),
             Line("", kCmdLogout, {}),
             Line("", kCmdQuit, {}) })
        lines.push_back(line);
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        // A second table, whose field cannot join the first one's among the results.
        int16_t table = 0, field = 0;
        const uint8_t u[] = { 1, 'U' }, g[] = { 1, 'G' };
        ASSERT_EQ(0, CreateTable(ref, u, false, true, 10, 10, &table));
        ASSERT_EQ(0, CreateField(ref, table, 0, g, kFieldLongValue, 0, 0, &field));
        MethodCodeBuilder startup, quiet;
        for (Handle line : lines)
            startup.AddLine(line);
        quiet.AddLine(TokenLineBuilder().Named(kTokProcessVariable, "vHandled").Kind(kTokAssign).Long(1).Take());
        StoreProjectMethods({ { "On Startup", &startup }, { "Quiet", &quiet } });
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }

    programrun::MakeSandbox(home.path());
    programrun::Options options;
    options.env = { { "ODBCSYSINI", getenv("ODBCSYSINI") }, { "ODBCINI", getenv("ODBCINI") } };
    programrun::Program program(home.path(), { structure }, options);
    EXPECT_EQ(0, program.Finish()) << program.Errors();
    EXPECT_EQ((std::vector<std::string> { "1 parameter", "1 reference", "2 parameter", "2 reference",
                                          "9905 missing column", "9910 two tables", "9911 after a field" }),
              Rows("SELECT id, how FROM back ORDER BY id, how"))
        << program.Errors();

    // The BLOBs went into the fields and came back out of them as parameters.
    EXPECT_EQ((std::vector<std::string> { "1 00FF7F", "2 " }), Rows("SELECT id, hex(data) FROM bytes ORDER BY id"));

    // The next run: the record made before and one per row, the times as stored; the
    // row that had no second column left nothing.
    const testsupport::ChildOutcome out = RunInNewProcess([] { testsupport::ChildReport("records", StoredFields({ 1, 2, 3 })); });
    EXPECT_EQ(out.Text("records"), "10,,00:00:00;1,Ann,13:45:30;2,Bob,08:00:05;");
}

// The rows of a query over the SQLite file, each column as text ("NULL" for none).
std::vector<std::vector<std::string>> Table(const char* sql)
{
    std::vector<std::vector<std::string>> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(odbctest::DatabaseFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        ADD_FAILURE() << "the data source's file cannot be opened";
        return rows;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const unsigned char* t = sqlite3_column_text(st, i);
                row.push_back(t != nullptr ? reinterpret_cast<const char*>(t) : "NULL");
            }
            rows.push_back(row);
        }
    } else {
        ADD_FAILURE() << sqlite3_errmsg(db) << ": " << sql;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// SQL run on the SQLite file by sqlite3 itself, with text and BLOB values bound.
void WriteWithSqlite(const char* sql, const std::vector<std::string>& texts = {}, const std::string& blob = {})
{
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(odbctest::DatabaseFile().c_str(), &db));
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql, -1, &st, nullptr)) << sqlite3_errmsg(db);
    int n = 1;
    for (const std::string& t : texts)
        sqlite3_bind_text(st, n++, t.data(), int(t.size()), SQLITE_TRANSIENT);
    if (!blob.empty() || sqlite3_bind_parameter_count(st) >= n)
        sqlite3_bind_blob(st, n, blob.data(), int(blob.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(SQLITE_DONE, sqlite3_step(st)) << sqlite3_errmsg(db);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// "0123456789abcdefghij" over and over, `n` characters.
std::string Pattern(size_t n)
{
    std::string s(n, ' ');
    for (size_t i = 0; i < n; ++i)
        s[i] = "0123456789abcdefghij"[i % 20];
    return s;
}

std::string AllBytes()
{
    std::string b(256, '\0');
    for (int i = 0; i < 256; ++i)
        b[size_t(i)] = char(i);
    return b;
}

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string h;
    for (unsigned char c : bytes) {
        h += digits[c >> 4];
        h += digits[c & 15];
    }
    return h;
}

class OdbcWholeValuesProgramTest : public OdbcProgramTest {
protected:
    // The method's lines, then the program run with the test's data sources; it must
    // end well.
    void RunTyped(const std::vector<std::string>& typed)
    {
        MakeStructure();
        AddTypedStartupMethod(typed);
        programrun::MakeSandbox(home.path());
        programrun::Options options;
        options.env = { { "ODBCSYSINI", getenv("ODBCSYSINI") }, { "ODBCINI", getenv("ODBCINI") } };
        programrun::Program program(home.path(), { structure }, options);
        EXPECT_EQ(0, program.Finish()) << program.Errors();
        errors = program.Errors();
    }
    // Selects the table "mixed" of the data source into variables the method never
    // defined, and writes them back into the SQLite file's table "back".
    std::vector<std::string> SelectIntoUndefinedAndWriteBack(const std::string& source)
    {
        return {
            "ON ERROR CALL(\"Quiet\")",
            "OdbcLogin(\"" + source + "\")",
            "OdbcExecute(\"SELECT * FROM mixed\";vId;vBig;vData;vR;vD;vT;vN)",
            "OdbcLoadRecords(1)",
            "OdbcGetLastError(vErr;vText;vState)",
            "OdbcLogout",
            "OdbcLogin(\"SevenQ\")",
            // A text constant holds 80 characters.
            "OdbcExecute(\"CREATE TABLE back (id INT, big TEXT, data BLOB, r REAL, d, t, n, err INT)\")",
            "OdbcBindParameter(vId)", "OdbcBindParameter(vBig)", "OdbcBindParameter(vData)", "OdbcBindParameter(vR)",
            "OdbcBindParameter(vD)", "OdbcBindParameter(vT)", "OdbcBindParameter(vN)", "OdbcBindParameter(vErr)",
            "OdbcExecute(\"INSERT INTO back VALUES (?, ?, ?, ?, ?, ?, ?, ?)\")",
            "OdbcLogout",
            "QUIT 7Q",
        };
    }
    void ExpectWholeRowBack()
    {
        const auto rows = Table("SELECT id, length(big), big, typeof(data), hex(data), r, d, t, n, err FROM back");
        ASSERT_EQ(1u, rows.size()) << errors;
        const std::vector<std::string>& r = rows[0];
        EXPECT_EQ("7", r[0]);
        EXPECT_EQ("20000", r[1]);
        EXPECT_TRUE(r[2] == Pattern(20000)) << "the text came back changed";
        EXPECT_EQ("blob", r[3]) << "the BLOB column made the variable a BLOB";
        EXPECT_EQ(Hex(AllBytes()), r[4]);
        EXPECT_EQ("2.5", r[5]);
        EXPECT_EQ("2024-02-29", r[6]);
        EXPECT_EQ("13:45:30", r[7]);
        EXPECT_EQ("", r[8]) << "a NULL text reads as an empty text";
        EXPECT_EQ("0", r[9]) << "nothing was cut";
    }
    std::string errors;
};

// A 20,000-character text and a 256-byte BLOB come back whole and byte for byte into
// variables the method never defined, each taking its column's type, beside a real, a
// date, a time and a NULL; nothing is told, as nothing was cut.
TEST_F(OdbcWholeValuesProgramTest, SqliteRowsArriveWholeInUndefinedVariables)
{
    odbctest::MakeDataSources();
    std::error_code ec;
    fs::remove(odbctest::DatabaseFile(), ec);
    WriteWithSqlite("CREATE TABLE mixed (id INTEGER, big TEXT, data BLOB, r REAL, d DATE, t TIME, n TEXT)");
    WriteWithSqlite("INSERT INTO mixed VALUES (7, ?, ?, 2.5, '2024-02-29', '13:45:30', NULL)", { Pattern(20000) },
                    AllBytes());
    RunTyped(SelectIntoUndefinedAndWriteBack("SevenQ"));
    ExpectWholeRowBack();
}

// The same row read from PostgreSQL (its text, bytea, double, date and time types).
TEST_F(OdbcWholeValuesProgramTest, PostgresRowsArriveWholeInUndefinedVariables)
{
    pgtest::Server& server = pgtest::TheServer();
    ASSERT_TRUE(server.Running()) << server.Error();
    pgtest::MakeDataSources(server.Port());
    std::error_code ec;
    fs::remove(odbctest::DatabaseFile(), ec);
    {
        CODBCDatabase db;
        ASSERT_EQ(0, db.Connect("SevenQPG", "sevenq", "")) << db.GetError().message;
        for (const std::string& sql :
             { std::string("DROP TABLE IF EXISTS mixed"),
               std::string("CREATE TABLE mixed (id INTEGER, big TEXT, data BYTEA, r DOUBLE PRECISION, d DATE, t TIME, n TEXT)"),
               "INSERT INTO mixed VALUES (7, repeat('0123456789abcdefghij', 1000), decode('" + Hex(AllBytes()) +
                   "', 'hex'), 2.5, '2024-02-29', '13:45:30', NULL)" }) {
            CODBCRecordSet rs(db);
            ASSERT_EQ(0, rs.Prepare(sql.c_str(), sql.size() + 1)) << sql << ": " << rs.GetError().message;
            ASSERT_EQ(0, rs.Execute()) << sql << ": " << rs.GetError().message;
            rs.Close();
        }
    }
    RunTyped(SelectIntoUndefinedAndWriteBack("SevenQPG"));
    ExpectWholeRowBack();
}

// A 100,003-character text into a text variable is cut at the language's text limit,
// and a 300-character text into an alpha array at the alpha's 255 characters: the
// rows are loaded, and the last error names the truncation by its SQL state.
TEST_F(OdbcWholeValuesProgramTest, AValueCutAtItsVariablesLimitIsTold)
{
    odbctest::MakeDataSources();
    std::error_code ec;
    fs::remove(odbctest::DatabaseFile(), ec);
    WriteWithSqlite("CREATE TABLE long (big TEXT, name TEXT)");
    WriteWithSqlite("INSERT INTO long VALUES (?, ?)", { Pattern(100003), Pattern(300) });
    RunTyped({
        "ON ERROR CALL(\"Quiet\")",
        "DECLARE TEXT(vBig)",
        "ARRAY STRING(255;aNames;0)",
        "OdbcLogin(\"SevenQ\")",
        "OdbcExecute(\"SELECT big FROM long\";vBig)",
        "OdbcLoadRecords(-1)",
        "OdbcGetLastError(vTextErr;vTextMessage;vTextState)",
        "OdbcExecute(\"SELECT name FROM long\";aNames)",
        "OdbcLoadRecords(-1)",
        "OdbcGetLastError(vAlphaErr;vAlphaMessage;vAlphaState)",
        "OdbcExecute(\"CREATE TABLE back (what TEXT, value TEXT, err INTEGER, state TEXT)\")",
        "OdbcExecute(\"INSERT INTO back VALUES ('text', <<vBig>>, <<vTextErr>>, <<vTextState>>)\")",
        "vName:=aNames{1}",
        "OdbcExecute(\"INSERT INTO back VALUES ('alpha', <<vName>>, <<vAlphaErr>>, <<vAlphaState>>)\")",
        "OdbcLogout",
        "QUIT 7Q",
    });
    const auto rows = Table("SELECT what, length(value), value, err, state FROM back ORDER BY what");
    ASSERT_EQ(2u, rows.size()) << errors;
    EXPECT_EQ((std::vector<std::string> { "alpha", "255" }), std::vector<std::string>(rows[0].begin(), rows[0].begin() + 2));
    EXPECT_TRUE(rows[0][2] == Pattern(255));
    EXPECT_EQ("9900", rows[0][3]);
    EXPECT_EQ("01004", rows[0][4]);
    EXPECT_EQ((std::vector<std::string> { "text", "32767" }), std::vector<std::string>(rows[1].begin(), rows[1].begin() + 2));
    EXPECT_TRUE(rows[1][2] == Pattern(32767));
    EXPECT_EQ("9900", rows[1][3]);
    EXPECT_EQ("01004", rows[1][4]);
}

} // namespace

// Without an error handler the program tells the error on its error stream when it has no
// screen, in ODBC's own words (9912 is also a web service client's code).
TEST_F(OdbcProgramTest, AnErrorWithoutAHandlerIsToldInOdbcsWords)
{
    odbctest::MakeDataSources();
    MakeStructure();
    AddStartupMethod({
        Line("", kCmdLogin, { S("SevenQ") }),
        Line("", kCmdExecute, { S("SELECT <<[Nowhere]F>>") }),
        Line("", kCmdQuit, {}),
    });
    programrun::MakeSandbox(home.path());
    programrun::Options options;
    options.env = { { "ODBCSYSINI", getenv("ODBCSYSINI") }, { "ODBCINI", getenv("ODBCINI") } };
    programrun::Program program(home.path(), { structure }, options);
    // The whole line: it ends with the method's name and line.
    EXPECT_TRUE(programrun::WaitFor([&] {
        const std::string& e = program.Errors();
        const size_t at = e.find("On Startup");
        return at != std::string::npos && e.find('\n', at) != std::string::npos;
    })) << program.Errors();
    const std::string& told = program.Errors();
    EXPECT_NE(std::string::npos, told.find("7Q ODBC error")) << told;
    EXPECT_NE(std::string::npos, told.find("The references in the SQL text could not be read.")) << told;
    EXPECT_NE(std::string::npos, told.find("9912")) << told;
    EXPECT_EQ(std::string::npos, told.find("web service")) << told;
}
