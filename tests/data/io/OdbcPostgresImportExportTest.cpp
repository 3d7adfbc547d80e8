// Import and export against a real PostgreSQL server the test starts itself, through
// the PostgreSQL ODBC driver: a selection exported into a table whose name holds a
// blank and a quote reads back into a second table with every value equal; names
// that match listed tables only without regard to case; a read that fails halfway.
#include "data/io/ODBC_IE.h"

#include "net/odbc/OdbcDatabase.h"
#include "net/odbc/OdbcRecordSet.h"
#include "net/odbc/OdbcTables.h"

#include "tests/data/io/FormatsFixture.h"
#include "tests/net/odbc/PostgresServer.h"

#include <limits>

namespace {

using namespace iotest;

// The data sources of these tests: the server as it is, and over a cursor that brings
// the rows in batches of 40 (so that a read can fail after the first rows came).
// The program's 8-bit text is Windows-1252: the sessions speak it.
void MakePostgresSources(uint16_t port)
{
#ifdef SEVENQ_POSTGRES_ODBC_DRIVER
    // Both ini files go into the test folder, and SetUp calls this before the first Connect,
    // because the ODBC driver manager has to find the driver and the source names when a
    // connection is opened.
    const std::filesystem::path dir = odbctest::Folder();
    std::ofstream(dir / "odbcinst.ini") << "[PostgreSQL]\nDriver=" SEVENQ_POSTGRES_ODBC_DRIVER "\n";
    // The shared text ends with a newline, so the header of the second section starts on a line of
    // its own and the two cursor options below join that second section.
    const std::string common = "Driver=PostgreSQL\nServername=127.0.0.1\nPort=" + std::to_string(port)
        + "\nDatabase=postgres\nUsername=sevenq\nBoolsAsChar=0\n"
        + "ConnSettings=SET client_encoding TO 'WIN1252'\n";
    std::ofstream(dir / "odbc.ini") << "[SevenQPG]\n" << common << "[SevenQPGCursor]\n" << common
                                    << "UseDeclareFetch=1\nFetch=40\n";
    // The driver manager looks for odbcinst.ini in the folder ODBCSYSINI names and for the data
    // sources in the file ODBCINI names. The last argument 1 replaces a value the environment
    // already holds.
    setenv("ODBCSYSINI", dir.c_str(), 1);
    setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);
#else
    (void)port;
#endif
}

// The session CutTheConnection speaks through. It points at the fixture's member, so TearDown sets
// it back to null before that member dies; null also turns the cut off.
CODBCDatabase* gAdmin = nullptr;
int32_t gCutAt = 0;

// Runs one statement in a record set of its own. An ASSERT that fails here returns from this
// helper alone, so the calling test goes on, although marked as failed. The length handed to
// Prepare counts the closing zero.
void Sql(CODBCDatabase& db, const std::string& sql)
{
    CODBCRecordSet rs(db);
    ASSERT_EQ(0, rs.Prepare(sql.c_str(), sql.size() + 1)) << sql << ": " << rs.GetError().message;
    ASSERT_EQ(0, rs.Execute()) << sql << ": " << rs.GetError().message;
    rs.Close();
}

// The progress of the run: at the record named, the server ends the run's session.
void CutTheConnection(int32_t value, int32_t)
{
    // The value must equal gCutAt exactly. A run whose progress passed from 199 to 201 would not
    // be cut.
    if (value != gCutAt || gAdmin == nullptr)
        return;
    // The admin session is spared by its own process id, and the filter on backend type leaves the
    // server's background processes alone. What is left are the sessions the run opened as the
    // same user.
    Sql(*gAdmin, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid <> pg_backend_pid() "
                 "AND usename = 'sevenq' AND backend_type = 'client backend'");
}

// Joins the reports, one per line, both as the text shown when a check fails and as the text the
// tests search for a server message.
std::string Messages()
{
    std::string all;
    for (const IEReportRecord& r : IEReports())
        all += r.message + "\n";
    return all;
}

// Gives each test an empty public schema, an admin session for preparing and counting rows, and an
// answer to the login prompt, through which the tested engine finds its data source.
class OdbcPostgresImportExportTest : public FormatsFixture {
protected:
    void SetUp() override
    {
        // The base comes first. A fatal failure in the steps below keeps the test body from
        // running, so no test works without a server or an admin session.
        FormatsFixture::SetUp();
        pgtest::Server& server = pgtest::TheServer();
        ASSERT_TRUE(server.Running()) << server.Error();
        MakePostgresSources(server.Port());
        ASSERT_EQ(0, admin.Connect("SevenQPG", "sevenq", "")) << admin.GetError().message;
        // Dropping the schema with CASCADE takes the tables of earlier tests with it, so the tests
        // can create theirs under fixed names.
        Sql(admin, "DROP SCHEMA public CASCADE");
        Sql(admin, "CREATE SCHEMA public");
        Answer("SevenQPG");
    }
    void TearDown() override
    {
        // The prompt and the progress hooks are global and would otherwise carry over into the
        // next test.
        TheOdbcLoginPrompt() = nullptr;
        gIEProgress = IEProgressHooks {};
        gAdmin = nullptr;
        FormatsFixture::TearDown();
    }
    // Replaces the login prompt by a function that fills in the source and the user. The name is
    // captured by value because the prompt is called after this method has returned. A later call
    // wins: the failing read switches to the cursor source this way.
    void Answer(const std::string& dsn)
    {
        TheOdbcLoginPrompt() = [dsn](const std::vector<std::string>&, OdbcLoginAnswer& a) {
            a.dsn = dsn;
            a.user = "sevenq";
            return true;
        };
    }
    // Field reads from the fixture's current table, so that member is exchanged for the call and
    // put back afterwards. The comparison loop can then read two tables in turn.
    IE_Value FieldOf(int16_t t, int32_t record, int16_t field)
    {
        const int16_t kept = table;
        table = t;
        IE_Value v = Field(record, field);
        table = kept;
        return v;
    }
    CODBCDatabase admin;
};

TEST_F(OdbcPostgresImportExportTest, ASelectionGoesOutAndComesBackIntoASecondTableWhole)
{
    // Inside a quoted SQL name a quote is doubled, so the table is really called Big "Deal" Items.
    // The columns stand in the order of the values added below.
    Sql(admin, "CREATE TABLE \"Big \"\"Deal\"\" Items\" (name VARCHAR(20), price DOUBLE PRECISION, count INTEGER, "
               "born DATE, active BOOLEAN, at TIME, note TEXT, big BIGINT)");
    const std::string longNote(3000, 'n');
    // Quotes, an empty text, a semicolon and a byte above 127 would show a value pasted into the
    // statement or a character set that does not convert back.
    const char* names[] = { "Ann", "O'Brien", "say \"hi\"", "", "semi;colon", "<<vNot>>", "caf\x8e" };
    // For i = 3 the row holds price 1.75, count 2993, 4 March 2004, true, 10861 seconds, the long
    // note and 43. Prices are multiples of a quarter, which a double holds exactly, so the check
    // below can ask for equality.
    for (int i = 0; i < 7; ++i)
        Add({ Alpha(names[i]), Real(i * 1.25 - 2), Integer(kIELong, i * 1000 - 7), Date(int16_t(i + 1), 3, 2004),
              Integer(kIEBoolean, i % 2), Integer(kIETime, 3600 * i + 61), Text(i == 3 ? longNote : "note " + std::to_string(i)),
              Integer(kIELong8, 40 + i) });
    {
        ODBC_IE_Settings out;
        out.table = table;
        ASSERT_EQ(0, out.PrepareExport(false));
        // The name is given plain; the statement checked below shows the quotes being added around
        // it and doubled within it.
        ASSERT_TRUE(out.SetExportTable("Big \"Deal\" Items")) << Messages();
        out.ExportColumnsFromTable();
        ASSERT_EQ(8u, out.ExportColumns().size());
        ASSERT_TRUE(out.Engine()->Export()) << Messages();
        EXPECT_EQ("INSERT INTO \"Big \"\"Deal\"\" Items\" (\"name\", \"price\", \"count\", \"born\", \"active\", \"at\", "
                  "\"note\", \"big\") VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                  out.OdbcEngine()->StatementText());
    }
    // The field types follow the columns' order, since column f - 1 is bound to field f below.
    const int16_t second = AddTable({ { kFieldAlpha, 20 }, { kFieldRealValue }, { kFieldLongValue },
                                      { kFieldDateValue }, { kFieldBooleanValue }, { kFieldTimeValue },
                                      { kFieldTextValue }, { kFieldInteger64 } });
    ODBC_IE_Settings in;
    in.table = second;
    ASSERT_EQ(0, in.PrepareImport(false));
    // The listed name has capitals; the lower-case spelling is accepted because it fits one table
    // alone.
    ASSERT_TRUE(in.SetImportTable("big \"deal\" items")) << Messages();
    ASSERT_EQ(0, in.Engine()->Analyse());
    const std::vector<IE_Field*> columns = in.ImportColumns();
    ASSERT_EQ(8u, columns.size());
    for (int16_t f = 1; f <= 8; ++f) {
        IE_Item item { second, f, {} };
        columns[size_t(f - 1)]->BindItem(&item, true);
    }
    ASSERT_TRUE(in.Engine()->Import()) << Messages();
    const std::vector<int32_t> back = SelectionRecords(second);
    ASSERT_EQ(records.size(), back.size());
    for (size_t r = 0; r < back.size(); ++r) {
        SCOPED_TRACE(r);
        for (int16_t f = 1; f <= 8; ++f) {
            // All members are compared whatever the type, so the members a type does not use have
            // to agree too. Pairing by r also expects the rows back in the order they went out.
            const IE_Value a = FieldOf(table, records[r], f), b = FieldOf(second, back[r], f);
            EXPECT_EQ(a.type, b.type) << f;
            EXPECT_EQ(a.bytes, b.bytes) << f;
            EXPECT_EQ(a.real, b.real) << f;
            EXPECT_EQ(a.integer, b.integer) << f;
            EXPECT_EQ(a.day, b.day) << f;
            EXPECT_EQ(a.month, b.month) << f;
            EXPECT_EQ(a.year, b.year) << f;
        }
    }
    EXPECT_TRUE(IEReports().empty()) << Messages();
}

TEST_F(OdbcPostgresImportExportTest, NamesThatDifferOnlyInCaseAreTakenWhenOneMatches)
{
    Sql(admin, "CREATE TABLE Customers (name TEXT)"); // listed as "customers"
    // Two tables whose names differ in case alone: "Items" finds its exact match, while "items"
    // fits both equally and is refused.
    Sql(admin, "CREATE TABLE \"Items\" (name TEXT)");
    Sql(admin, "CREATE TABLE \"ITEMS\" (name TEXT)");
    Add({ Alpha("Ann") });
    struct Case {
        const char* name;
        bool taken;
    } cases[] = { { "Customers", true }, { "CUSTOMERS", true }, { "Items", true }, { "items", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IEReports().clear();
        ODBC_IE_Settings out;
        out.table = table;
        ASSERT_EQ(0, out.PrepareExport(false));
        EXPECT_EQ(c.taken, out.SetExportTable(c.name)) << Messages();
        // The column is added for a refused name as well, so the failing Export is tried with a
        // column in place.
        out.AppendExportColumn(std::make_unique<IE_CritField>(std::make_unique<IE_Item>(IE_Item { table, fName, {} }),
                                                              out.Engine()));
        EXPECT_EQ(c.taken, out.Engine()->Export()) << Messages();
    }
    CODBCRecordSet rs(admin);
    // Each table gets its own decimal place: 2 rows in customers give 20, 1 in Items gives 1, 0 in
    // ITEMS give 0, together 21. A row gone astray into ITEMS would make it 121.
    const std::string count = "SELECT (SELECT count(*) FROM customers) * 10 + (SELECT count(*) FROM \"Items\") "
                              "+ (SELECT count(*) FROM \"ITEMS\") * 100";
    ASSERT_EQ(0, rs.Prepare(count.c_str(), count.size() + 1));
    ASSERT_EQ(0, rs.AddColumn(1, SQL_C_SLONG, 4, true));
    ASSERT_EQ(0, rs.Execute()) << rs.GetError().message;
    ASSERT_EQ(0, rs.MoveNext());
    EXPECT_EQ(21, rs.GetColumn(1)->Buffer().GetLong(1)) << "two rows in customers, one in Items, none in ITEMS";
}

// The server takes a window of rows in one execution and one transaction; a row it
// refuses in the second window leaves the first window and the rows before it in the
// second, and nothing after it.
TEST_F(OdbcPostgresImportExportTest, RowsGoOutByWindowsAndARefusedRowKeepsExactlyTheRowsBeforeIt)
{
    const int32_t total = 450;
    for (int32_t i = 1; i <= total; ++i)
        Add({ Alpha("r"), Real(0), Integer(kIELong, i) });
    // The numbers run from 1 to 450, so a check against 0 refuses nothing, and one against 300
    // refuses a single row in the middle.
    for (const int32_t refused : { 0, 300 }) {
        SCOPED_TRACE(refused);
        IEReports().clear();
        Sql(admin, "DROP TABLE IF EXISTS numbers");
        Sql(admin, "CREATE TABLE numbers (n INTEGER CHECK (n <> " + std::to_string(refused) + "))");
        ODBC_IE_Settings out;
        out.table = table;
        ASSERT_EQ(0, out.PrepareExport(false));
        ASSERT_TRUE(out.SetExportTable("numbers")) << Messages();
        out.AppendExportColumn(std::make_unique<IE_CritField>(std::make_unique<IE_Item>(IE_Item { table, fCount, {} }),
                                                              out.Engine()));
        EXPECT_EQ(refused == 0, out.Engine()->Export()) << Messages();
        EXPECT_GT(out.OdbcEngine()->Exporter()->BatchRows(), 1);
        // PostgreSQL names an unnamed column check after table and column, here numbers_n_check;
        // finding it shows that the server's own text reached the report.
        if (refused != 0) {
            EXPECT_NE(std::string::npos, Messages().find("numbers_n_check")) << Messages();
        }
        CODBCRecordSet rs(admin);
        // Count and highest number in one value: 450450 when all rows went in, 299299 when row 300
        // was refused. A missing row or one written after the refusal changes it. The coalesce
        // keeps an empty table from giving NULL.
        const std::string sql = "SELECT count(*) * 1000 + coalesce(max(n), 0) FROM numbers";
        ASSERT_EQ(0, rs.Prepare(sql.c_str(), sql.size() + 1));
        ASSERT_EQ(0, rs.AddColumn(1, SQL_C_SLONG, 4, true));
        ASSERT_EQ(0, rs.Execute()) << rs.GetError().message;
        ASSERT_EQ(0, rs.MoveNext());
        const int32_t kept = refused == 0 ? total : refused - 1;
        EXPECT_EQ(kept * 1000 + kept, rs.GetColumn(1)->Buffer().GetLong(1));
    }
}

// Reals and longs go out as characters written here; the server keeps the values a
// binding of their own C types gives, whatever their magnitude.
TEST_F(OdbcPostgresImportExportTest, NumbersWrittenAsCharactersStoreWhatTheirOwnBindingStores)
{
    // The hard cases of writing a double as digits: negative zero, fractions without an exact
    // binary form, an integer above 2^53, the smallest and largest magnitudes, the infinities and
    // NaN.
    const double reals[] = { 0.0, -0.0, 0.1, 1.0 / 3, 0.1 + 0.2, 0.25, -1e-5, 123456.789, 9007199254740993.0,
                             1e17, 1e300, 5e-324, 1.7976931348623157e308, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() };
    const int32_t longs[] = { 0, -1, 7919, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max() };
    const size_t rows = std::size(reals);
    for (size_t i = 0; i < rows; ++i)
        Add({ Alpha("r"), Real(reals[i]), Integer(kIELong, longs[i % std::size(longs)]) });
    // The serial column numbers the rows of both tables in the order of insertion, which is what
    // pairs them in the join below.
    Sql(admin, "CREATE TABLE chars (price DOUBLE PRECISION, count INTEGER, n SERIAL)");
    Sql(admin, "CREATE TABLE typed (price DOUBLE PRECISION, count INTEGER, n SERIAL)");
    ODBC_IE_Settings out;
    out.table = table;
    ASSERT_EQ(0, out.PrepareExport(false));
    ASSERT_TRUE(out.SetExportTable("chars")) << Messages();
    // The order of the columns fixes the parameter numbers asked about below: price is 1, count is
    // 2.
    for (const int16_t f : { fPrice, fCount })
        out.AppendExportColumn(
            std::make_unique<IE_CritField>(std::make_unique<IE_Item>(IE_Item { table, f, {} }), out.Engine()));
    ASSERT_TRUE(out.Engine()->Export()) << Messages();
    EXPECT_TRUE(out.OdbcEngine()->Exporter()->ParamTakesChars(1)) << "a real into a described double";
    EXPECT_TRUE(out.OdbcEngine()->Exporter()->ParamTakesChars(2)) << "a long into a described integer";
    // The same values bound as a double and a long.
    CODBCRecordSet typed(admin);
    const std::string insert = "INSERT INTO typed (price, count) VALUES (?, ?)";
    ASSERT_EQ(0, typed.Prepare(insert.c_str(), insert.size() + 1));
    ASSERT_EQ(0, typed.AddParameter(1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 8, false));
    ASSERT_EQ(0, typed.AddParameter(2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 4, false));
    for (size_t i = 0; i < rows; ++i) {
        ASSERT_EQ(0, typed.GetParameter(1)->SetFromValue(MakeReal(reals[i]), 1));
        ASSERT_EQ(0, typed.GetParameter(2)->SetFromValue(MakeLong(longs[i % std::size(longs)]), 1));
        ASSERT_EQ(0, typed.Execute()) << typed.GetError().message;
    }
    CODBCRecordSet rs(admin);
    // Prices are compared as text because PostgreSQL holds -0 and 0 equal as numbers. When no pair
    // differs, string_agg gives NULL, which is expected to read as an empty text.
    const std::string sql = "SELECT string_agg(c.n || ': ' || c.price::text || ' ' || c.count || ' against ' "
                            "|| t.price::text || ' ' || t.count, '; ') FROM chars c JOIN typed t USING (n) "
                            "WHERE c.price::text <> t.price::text OR c.count <> t.count";
    ASSERT_EQ(0, rs.Prepare(sql.c_str(), sql.size() + 1));
    ASSERT_EQ(0, rs.AddColumn(1, SQL_C_CHAR, 4000, true));
    ASSERT_EQ(0, rs.Execute()) << rs.GetError().message;
    ASSERT_EQ(0, rs.MoveNext());
    EXPECT_EQ("", rs.GetColumn(1)->Buffer().GetString(1));
    CODBCRecordSet count(admin);
    // The join drops a row without a partner, so the counts are checked apart: 16 rows in both
    // tables give 16016.
    const std::string both = "SELECT (SELECT count(*) FROM chars) * 1000 + (SELECT count(*) FROM typed)";
    ASSERT_EQ(0, count.Prepare(both.c_str(), both.size() + 1));
    ASSERT_EQ(0, count.AddColumn(1, SQL_C_SLONG, 4, true));
    ASSERT_EQ(0, count.Execute()) << count.GetError().message;
    ASSERT_EQ(0, count.MoveNext());
    EXPECT_EQ(int32_t(rows * 1001), count.GetColumn(1)->Buffer().GetLong(1));
}

TEST_F(OdbcPostgresImportExportTest, AReadThatFailsHalfwayStopsTheImportAndTellsBothTexts)
{
    Sql(admin, "CREATE TABLE many AS SELECT generate_series(1, 450) AS n");
    Answer("SevenQPGCursor");
    ODBC_IE_Settings in;
    in.table = table;
    ASSERT_EQ(0, in.PrepareImport(false));
    ASSERT_TRUE(in.SetImportTable("many")) << Messages();
    ASSERT_EQ(0, in.Engine()->Analyse());
    ASSERT_EQ(1u, in.ImportColumns().size());
    IE_Item item { table, fCount, {} };
    in.ImportColumns()[0]->BindItem(&item, true);
    // The cut is armed after Analyse, so that it falls into the import itself and not into the
    // look at the columns.
    gAdmin = &admin;
    // After the first window: whole windows are imported at a time.
    gCutAt = 200;
    gIEProgress.Update = CutTheConnection;
    SetSelectionSize(table, 0);
    EXPECT_FALSE(in.Engine()->Import());
    EXPECT_GT(in.OdbcEngine()->Importer()->BlockRows(), 1) << "the rows came in blocks";
    const std::string told = Messages();
    EXPECT_NE(std::string::npos, told.find("The rows of the outside table could not be read.")) << told;
    EXPECT_NE(std::string::npos, told.find("terminating connection")) << "the server's own text: " << told;
    const std::vector<int32_t> got = SelectionRecords(table);
    // The cut comes at 200, so at least that many rows are in. The upper limit shows that the read
    // really ended early.
    EXPECT_GE(got.size(), 200u) << "the rows read before stay imported";
    EXPECT_LT(got.size(), 450u);
    // Samples every 37th row: the one at index 37 must hold 38, since the series starts at 1.
    for (size_t r = 0; r < got.size(); r += 37)
        EXPECT_EQ(int64_t(r + 1), Field(got[r], fCount).integer);
}

} // namespace
