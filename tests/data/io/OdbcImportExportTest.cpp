// Import and export with a table of an outside data source, through unixODBC and the
// SQLite ODBC driver over a database file of the test's own: the connection through
// the login prompt, the INSERT of bound columns, the import of every row by the
// columns' SQL types, the failures the user is told of, and the settings stream.
#include "data/io/ODBC_IE.h"
#include "data/io/ODBC_IE_Dialogs.h"
#include "data/io/ODBC_IE_PlugIn.h"
#include "toolbox/Menus.h"

#include "app/DialogArrays.h"
#include "app/ProcessTable.h"
#include "framework/files/VHandleStream.h"
#include "framework/text/IndexedStrings.h"
#include "host/DialogProvider.h"
#include "language/runtime/LanguageProcess.h"
#include "language/services/InterpreterServices.h"
#include "net/odbc/OdbcCatalog.h"
#include "net/odbc/OdbcCommands.h"
#include "net/odbc/OdbcDatabase.h"
#include "net/odbc/OdbcTables.h"

#include "tests/data/io/FormatsFixture.h"
#include "tests/net/odbc/OdbcFixture.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

using namespace iotest;

// Runs SQL on the database file with SQLite itself; the rows as "a|b|c".
std::vector<std::string> Sqlite(const std::string& sql)
{
    // Collects the rows of every statement in the text, in order, so one call can create tables,
    // fill them and read them back. A failure is recorded with ADD_FAILURE and the rows gathered
    // so far are still returned, which lets a caller compare the result without checking for
    // errors first.
    std::vector<std::string> rows;
    sqlite3* file = nullptr;
    if (sqlite3_open(odbctest::DatabaseFile().c_str(), &file) != SQLITE_OK) {
        // SQLite hands back a connection object even when opening fails, so it has to be closed on
        // this path too.
        sqlite3_close(file);
        ADD_FAILURE() << "the database file cannot be opened";
        return rows;
    }
    sqlite3_stmt* st = nullptr;
    const char* rest = sql.c_str();
    // sqlite3_prepare_v2 compiles one statement and moves rest to the text after it, so the loop
    // walks through "CREATE ...; INSERT ...;" one statement at a time until the terminating zero
    // is reached.
    while (*rest) {
        if (sqlite3_prepare_v2(file, rest, -1, &st, &rest) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(file);
            break;
        }
        // Text holding only blanks or a comment compiles to no statement at all; there is nothing
        // to step or finalize, so the walk ends.
        if (st == nullptr)
            break;
        // CREATE, INSERT and DROP do their work in the first step and return no row, so the body
        // is skipped for them and they add nothing to the result.
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const unsigned char* t = sqlite3_column_text(st, i);
                // A null column is written as the word NULL to keep it apart from an empty text. A
                // row of 'Ann', null and 1.5 thus becomes "Ann|NULL|1.5", which is the form the
                // expectations below are written in.
                row += (i ? "|" : "") + std::string(t ? reinterpret_cast<const char*>(t) : "NULL");
            }
            rows.push_back(row);
        }
        // Each statement is finalized before the next is compiled, because st is reused and the
        // file could not be closed cleanly with a statement still open.
        sqlite3_finalize(st);
    }
    sqlite3_close(file);
    return rows;
}

// Joins the reports gathered so far, each followed by a newline. No report gives an empty string,
// so tests compare with "" to show that the user was told nothing, and print the result when a
// step fails unexpectedly.
std::string Messages()
{
    std::string all;
    for (const IEReportRecord& r : IEReports())
        all += r.message + "\n";
    return all;
}

// Gives each test an empty database file, a scripted login prompt and short ways to get connected
// settings. The records, the table number and the field numbers such as fName come from the base
// fixture.
class OdbcImportExportTest : public FormatsFixture {
protected:
    void SetUp() override
    {
        FormatsFixture::SetUp();
        odbctest::MakeDataSources();
        std::error_code ec;
        // The file is removed so that tables left by an earlier test cannot be listed or collide
        // with a CREATE TABLE. The error code overload is used because the file may not exist yet,
        // which must not throw.
        std::filesystem::remove(odbctest::DatabaseFile(), ec);
        Answer("SevenQ");
    }
    void TearDown() override
    {
        // The prompt installed by Answer captures this fixture, so it is taken away before the
        // fixture ends; a later call would otherwise reach a destroyed object.
        TheOdbcLoginPrompt() = nullptr;
        FormatsFixture::TearDown();
    }
    // The login prompt picks the data source (or is cancelled when empty).
    void Answer(const std::string& dsn)
    {
        // The count starts again with each answer, so a test that calls Answer in a loop can
        // expect exactly one prompt per connection.
        prompted = 0;
        // The name is captured by value because the prompt runs later, when a connection is
        // prepared, and the argument of Answer may be gone by then. Returning false stands for the
        // user cancelling.
        TheOdbcLoginPrompt() = [this, dsn](const std::vector<std::string>&, OdbcLoginAnswer& a) {
            ++prompted;
            a.dsn = dsn;
            return !dsn.empty();
        };
    }
    // Settings connected for an export into the outside table.
    std::unique_ptr<ODBC_IE_Settings> Exporting(const std::string& outside)
    {
        auto s = std::make_unique<ODBC_IE_Settings>();
        s->table = table;
        // The checks here are EXPECT and not ASSERT because a fatal assertion returns without a
        // value and cannot be used in a function that returns one. A failed step therefore shows
        // up here first and then again in the test that uses the settings.
        EXPECT_EQ(0, s->PrepareExport(false)) << Messages();
        EXPECT_TRUE(s->SetExportTable(outside)) << Messages();
        return s;
    }
    // Appends one export column per number, in the order of the outside columns. A positive number
    // makes a column bound to that field of the fixture's table; 0 makes a column without an item,
    // which holds its place but sends nothing. { fName, 0, fPrice } thus fills the first and third
    // outside columns.
    void Bind(ODBC_IE_Settings& s, const std::vector<int16_t>& fields)
    {
        for (int16_t f : fields) {
            if (f > 0)
                s.AppendExportColumn(std::make_unique<IE_CritField>(std::make_unique<IE_Item>(IE_Item { table, f, {} }),
                                                                    s.Engine()));
            else
                s.AppendExportColumn(std::make_unique<IE_Field>(kIEAlpha, std::string(), s.Engine()));
        }
    }
    std::unique_ptr<ODBC_IE_Settings> Importing(const std::string& outside)
    {
        auto s = std::make_unique<ODBC_IE_Settings>();
        s->table = table;
        EXPECT_EQ(0, s->PrepareImport(false)) << Messages();
        // As any settings are asked for an outside source by its name.
        IE_Settings& asked = *s;
        EXPECT_TRUE(asked.OpenSourceByName(outside)) << Messages();
        // The tests look at ImportColumns only after this analysis, since the columns are those of
        // the table opened just above.
        EXPECT_EQ(0, s->Engine()->Analyse());
        return s;
    }
    int prompted = 0;
};

TEST(OdbcFieldKinds, SqlTypesBecomeTheKindsOfColumns)
{
    struct Case {
        int16_t sqlType;
        uint8_t kind;
    } cases[] = {
        { SQL_CHAR, kIEAlpha },       { SQL_VARCHAR, kIEAlpha },     { SQL_NUMERIC, kIEReal },
        { SQL_DECIMAL, kIEReal },     { SQL_FLOAT, kIEReal },        { SQL_REAL, kIEReal },
        { SQL_DOUBLE, kIEReal },      { SQL_INTEGER, kIELong },      { SQL_TINYINT, kIELong },
        { SQL_BIGINT, kIELong },      { SQL_SMALLINT, kIEInteger },  { SQL_TYPE_DATE, kIEDate },
        { SQL_TYPE_TIME, kIETime },   { SQL_TYPE_TIMESTAMP, kIEFixedString },
        { SQL_LONGVARCHAR, kIEText }, { SQL_WCHAR, kIEText },        { SQL_WVARCHAR, kIEText },
        { SQL_WLONGVARCHAR, kIEText }, { SQL_BIT, kIEBoolean },      { SQL_BINARY, kIEBlob },
        { SQL_VARBINARY, kIEBlob },   { SQL_LONGVARBINARY, kIEBlob }, { SQL_GUID, kIEUndefined },
        { 0, kIEUndefined },
    };
    // The last two cases, SQL_GUID and the number 0, show that a type without a counterpart gives
    // kIEUndefined and not some default kind. The failing type's number is printed because all
    // cases share this one line.
    for (const Case& c : cases)
        EXPECT_EQ(c.kind, SqlTypeToFieldKind(c.sqlType)) << c.sqlType;
}

TEST(OdbcTableNames, ANameIsTakenOnlyWhenTheDataSourceListsIt)
{
    // "T" and "t" differ only in case, so each must find itself; this is what makes an exact match
    // come before a match that ignores case.
    const std::vector<std::string> listed { "Customers", "orders", "Big \"Deal\"", "T", "t" };
    struct Case {
        const char* name;
        const char* found; // null: refused
    } cases[] = {
        { "Customers", "Customers" },
        { "customers", "Customers" }, // one listed table matches without regard to case
        { "ORDERS", "orders" },
        { "Big \"Deal\"", "Big \"Deal\"" },
        { "T", "T" }, // an exact match wins over the one that differs in case
        { "t", "t" },
        { "Orders; DROP TABLE orders", nullptr },
        { "Custom", nullptr },
        { "", nullptr },
    };
    for (const Case& c : cases) {
        // The result starts with a value that is in no list, so the comparison below also proves
        // that a refused name clears it and does not leave the old name standing.
        std::string found = "old";
        EXPECT_EQ(c.found != nullptr, FindListedTable(listed, c.name, found)) << c.name;
        EXPECT_EQ(c.found ? c.found : "", found) << c.name;
    }
    // Two tables that match only without regard to case: neither is taken.
    std::string found;
    // "items" equals neither entry exactly and both of them when case is ignored, so the choice
    // would be arbitrary and the lookup fails with an empty result.
    EXPECT_FALSE(FindListedTable({ "Items", "ITEMS" }, "items", found));
    EXPECT_EQ("", found);
}

TEST(OdbcTableNames, NamesAreQuotedByTheDriversCharacterWithItDoubledInside)
{
    struct Case {
        char quote;
        const char* sql;
    } cases[] = {
        { '`', "INSERT INTO `my table` (`first name`, `a``b`) VALUES (?, ?)" },
        { '"', "INSERT INTO \"my table\" (\"first name\", \"a`b\") VALUES (?, ?)" },
    };
    // Only the quoting character itself is doubled. The column a`b becomes `a``b` when the driver
    // quotes with a backtick, but stays a`b between double quotes, where a backtick is an ordinary
    // character.
    for (const Case& c : cases)
        EXPECT_EQ(c.sql, ComposeInsert("my table", { "first name", "a`b" }, c.quote, true)) << c.quote;
    // Each inner quote is doubled and the whole is then enclosed, so the name ends in three
    // quotes: two for the inner one and one that closes the name.
    EXPECT_EQ("SELECT * FROM \"say \"\"hi\"\"\"", ComposeSelectAll("say \"hi\"", '"', true));
}

TEST_F(OdbcImportExportTest, AnUnboundColumnIsLeftOutOfTheInsertAndEachRecordSendsTheOthers)
{
    Sqlite("CREATE TABLE people (name TEXT, skipped TEXT, price REAL, count INTEGER)");
    Add({ Alpha("Ann"), Real(1.5), Integer(kIELong, 7) });
    // The apostrophe and the semicolon would end a literal or a statement if they were part of the
    // SQL text. The value is sent as a bound parameter, so it has to arrive unchanged.
    Add({ Alpha("O'Brien; x"), Real(-2.25), Integer(kIELong, 0) });
    Add({ Alpha("Cy"), Real(0), Integer(kIELong, 123456) });
    auto s = Exporting("people");
    Bind(*s, { fName, 0, fPrice, fCount });
    ASSERT_TRUE(s->Engine()->Export()) << Messages();
    // The 0 given to Bind stands at the place of "skipped", so the statement names the other three
    // columns and has three markers. A wrong pairing of places and names would show here before
    // the rows are looked at.
    EXPECT_EQ("INSERT INTO \"people\" (\"name\", \"price\", \"count\") VALUES (?, ?, ?)", s->OdbcEngine()->StatementText());
    EXPECT_EQ(3u, s->OdbcEngine()->Exporter()->ParamCount());
    // The column not named in the INSERT gets its default, null. The price 0 comes back as "0.0"
    // because SQLite keeps it as a real in a REAL column, while the count 0 stays "0".
    EXPECT_EQ((std::vector<std::string> { "Ann|NULL|1.5|7", "O'Brien; x|NULL|-2.25|0", "Cy|NULL|0.0|123456" }),
              Sqlite("SELECT * FROM people ORDER BY rowid"));
    EXPECT_TRUE(IEReports().empty()) << Messages();
}

TEST_F(OdbcImportExportTest, ANameWithABlankAndAQuoteIsSentInTheListedSpellingQuoted)
{
    Sqlite("CREATE TABLE \"My \"\"Odd\"\" Table\" (\"first name\" TEXT)");
    Add({ Alpha("Ann") });
    // The name is given without the quoting that SQL needs; matching works on the plain name, and
    // the statement below then uses the spelling of the list, "My" and "Odd" with capitals.
    auto s = Exporting("my \"odd\" table"); // the listed table, found without regard to case
    Bind(*s, { fName });
    ASSERT_TRUE(s->Engine()->Export()) << Messages();
    EXPECT_EQ("INSERT INTO \"My \"\"Odd\"\" Table\" (\"first name\") VALUES (?)", s->OdbcEngine()->StatementText());
    EXPECT_EQ((std::vector<std::string> { "Ann" }), Sqlite("SELECT * FROM \"My \"\"Odd\"\" Table\""));
}

TEST_F(OdbcImportExportTest, ANameTheDataSourceDoesNotListIsRefused)
{
    Sqlite("CREATE TABLE people (name TEXT)");
    Add({ Alpha("Ann") });
    // The second name starts with a listed table and goes on with SQL. It is compared as a whole,
    // so the listed beginning does not help it, and the count of rows at the end shows that no
    // part of it ran.
    for (const char* name : { "nobody", "people\" (name) VALUES ('x'); --", "" }) {
        SCOPED_TRACE(name);
        // Clearing the reports for each name makes sure that the message looked for below was
        // caused by this name and not by the one before.
        IEReports().clear();
        ODBC_IE_Settings s;
        s.table = table;
        ASSERT_EQ(0, s.PrepareExport(false));
        EXPECT_FALSE(s.SetExportTable(name));
        EXPECT_FALSE(s.OdbcEngine()->HasTable());
        Bind(s, { fName });
        // Binding a column is still possible without an outside table, but the export must fail
        // and not run with an empty table name.
        EXPECT_FALSE(s.Engine()->Export());
        // The empty name is refused like the others, but its message is left unchecked here.
        if (*name) {
            EXPECT_NE(std::string::npos, Messages().find("is not on the data source")) << Messages();
        }

        ODBC_IE_Settings in;
        in.table = table;
        ASSERT_EQ(0, in.PrepareImport(false));
        EXPECT_FALSE(in.SetImportTable(name));
        // Analysing without a table is not an error: it returns 0 and leaves no columns. The
        // refusal shows in SetImportTable before it and in Import after it.
        EXPECT_EQ(0, in.Engine()->Analyse());
        EXPECT_TRUE(in.ImportColumns().empty());
        EXPECT_FALSE(in.Engine()->Import());
    }
    EXPECT_EQ(std::vector<std::string> {}, Sqlite("SELECT * FROM people"));
}

TEST_F(OdbcImportExportTest, ImportColumnsFollowTheSqlTypesAndRowsArriveInOrder)
{
    Sqlite("CREATE TABLE src (name VARCHAR(20), price DOUBLE, count INTEGER, born DATE, active BIT, at TIME, "
           "note TEXT, small SMALLINT, stamp TIMESTAMP);"
           "INSERT INTO src VALUES ('Ann', 1.5, 7, '2004-03-05', 1, '10:20:30', 'long note', 3, "
           "'2020-01-02 03:04:05');"
           "INSERT INTO src VALUES ('Bob', -2, 0, '1999-12-31', 0, '00:00:01', '', 4, NULL);"
           "INSERT INTO src VALUES ('Cy', 0, 99, '2000-02-29', 1, '23:59:59', 'x', 5, NULL);");
    auto s = Importing("src");
    const std::vector<IE_Field*> columns = s->ImportColumns();
    struct Column {
        const char* name;
        uint8_t kind;
    } expected[] = {
        { "name", kIEAlpha }, { "price", kIEReal },    { "count", kIELong }, { "born", kIEDate },
        { "active", kIEBoolean }, { "at", kIETime }, { "note", kIEText }, { "small", kIEInteger },
        { "stamp", kIEFixedString },
    };
    // A fatal check, because the loops below index expected and columns together and would read
    // past the end if the counts differed.
    ASSERT_EQ(std::size(expected), columns.size());
    for (size_t k = 0; k < columns.size(); ++k) {
        EXPECT_EQ(expected[k].name, columns[k]->name);
        EXPECT_EQ(expected[k].kind, columns[k]->kind) << expected[k].name;
    }
    EXPECT_EQ("SELECT * FROM \"src\"", s->OdbcEngine()->StatementText());
    // The first seven go into the fields of the same kind; the stamp into the alpha.
    const int16_t fields[] = { fName, fPrice, fCount, fBorn, fActive, fAt, fNote, 0, 0 };
    for (size_t k = 0; k < columns.size(); ++k) {
        // A field number of 0 passes a null item, which leaves the column unbound; "small" and
        // "stamp" are read from the source but go into no field.
        IE_Item item { table, fields[k], {} };
        columns[k]->BindItem(fields[k] ? &item : nullptr, true);
    }
    // The selection is emptied first, so that the three records found after the import are the
    // ones it created.
    SetSelectionSize(table, 0);
    ASSERT_TRUE(s->Engine()->Import()) << Messages();
    const std::vector<int32_t> got = SelectionRecords(table);
    ASSERT_EQ(3u, got.size());
    const char* names[] = { "Ann", "Bob", "Cy" };
    const double prices[] = { 1.5, -2, 0 };
    const int64_t counts[] = { 7, 0, 99 };
    // Dates are compared part by part as day, month, year, so '2004-03-05' is { 5, 3, 2004 }. With
    // 5 and 3 both possible as a month, an exchange of the two would be noticed; 29 February 2000
    // checks a leap day.
    const int16_t born[][3] = { { 5, 3, 2004 }, { 31, 12, 1999 }, { 29, 2, 2000 } };
    const int64_t active[] = { 1, 0, 1 };
    // Times arrive as seconds since midnight: 10:20:30 is 10 * 3600 + 20 * 60 + 30 = 37230, and
    // 23:59:59 is 86399, the last second of the day.
    const int64_t at[] = { 37230, 1, 86399 };
    const char* notes[] = { "long note", "", "x" };
    for (size_t r = 0; r < 3; ++r) {
        SCOPED_TRACE(names[r]);
        EXPECT_EQ(names[r], Field(got[r], fName).bytes);
        EXPECT_EQ(prices[r], Field(got[r], fPrice).real);
        EXPECT_EQ(counts[r], Field(got[r], fCount).integer);
        IE_Value d = Field(got[r], fBorn);
        EXPECT_EQ(born[r][0], d.day);
        EXPECT_EQ(born[r][1], d.month);
        EXPECT_EQ(born[r][2], d.year);
        EXPECT_EQ(active[r], Field(got[r], fActive).integer);
        EXPECT_EQ(at[r], Field(got[r], fAt).integer);
        EXPECT_EQ(notes[r], Field(got[r], fNote).bytes);
    }
}

TEST_F(OdbcImportExportTest, RowsBeyondOneWindowAllArrive)
{
    std::string sql = "CREATE TABLE many (n INTEGER);";
    // Row i holds the number i, so the value found in a record tells which row it came from and
    // shows a lost, repeated or misplaced row.
    for (int i = 1; i <= 450; ++i)
        sql += "INSERT INTO many VALUES (" + std::to_string(i) + ");";
    Sqlite(sql);
    auto s = Importing("many");
    ASSERT_EQ(1u, s->ImportColumns().size());
    IE_Item item { table, fCount, {} };
    s->ImportColumns()[0]->BindItem(&item, true);
    SetSelectionSize(table, 0);
    ASSERT_TRUE(s->Engine()->Import()) << Messages();
    const std::vector<int32_t> got = SelectionRecords(table);
    ASSERT_EQ(450u, got.size());
    // Samples the records at 0, 149, 298 and 447, which must hold 1, 150, 299 and 448. The last
    // record is checked separately because the steps of 149 do not land on it.
    for (size_t r = 0; r < got.size(); r += 149)
        EXPECT_EQ(int64_t(r + 1), Field(got[r], fCount).integer);
    EXPECT_EQ(450, Field(got.back(), fCount).integer);
}

TEST_F(OdbcImportExportTest, AFailedInsertStopsTheExportAndKeepsTheRowsBefore)
{
    Sqlite("CREATE TABLE people (name TEXT NOT NULL UNIQUE)");
    Add({ Alpha("Ann") });
    // The second "Ann" breaks the UNIQUE rule of the outside table. "Bob" would be accepted, so
    // his absence at the end proves that the export stopped and did not merely skip the failing
    // record.
    Add({ Alpha("Ann") });
    Add({ Alpha("Bob") });
    auto s = Exporting("people");
    Bind(*s, { fName });
    EXPECT_FALSE(s->Engine()->Export());
    const std::string told = Messages();
    // The driver's own text is taken from the record set and looked for inside the report, so the
    // test does not depend on how the driver words the error.
    const std::string odbc = s->OdbcEngine()->Exporter()->RecordSet()->GetError().MacMessage();
    EXPECT_FALSE(odbc.empty());
    EXPECT_NE(std::string::npos, told.find(odbc)) << told;
    EXPECT_EQ((std::vector<std::string> { "Ann" }), Sqlite("SELECT * FROM people"));
}

TEST_F(OdbcImportExportTest, AnExportColumnBeyondTheOutsideColumnsIsToldAndNothingIsSent)
{
    Sqlite("CREATE TABLE one (a TEXT)");
    Add({ Alpha("Ann"), Real(2) });
    auto s = Exporting("one");
    // Two columns are bound but the outside table has one. The first could be sent on its own, yet
    // the export has to fail before any row is written, as the empty table shows.
    Bind(*s, { fName, fPrice });
    EXPECT_FALSE(s->Engine()->Export());
    EXPECT_NE(std::string::npos, Messages().find("fewer columns")) << Messages();
    EXPECT_EQ(std::vector<std::string> {}, Sqlite("SELECT * FROM one"));
}

// The settings stream -----------------------------------------------------------

std::vector<uint8_t> Written(ODBC_IE_Settings& s, int16_t order)
{
    Handle h = TbHandleNew(0);
    std::vector<uint8_t> bytes;
    {
        // The stream lives in a block of its own so that it is gone before the handle it writes
        // into is disposed. The bytes are copied after the writing is closed and before the handle
        // goes.
        VHandleStream out(h);
        out.OpenWriting();
        // The first argument is the order under test and the second the machine's own, so one
        // machine can produce settings in either order.
        out.SetByteOrders(order, kStreamOrderNative);
        EXPECT_TRUE(s.WriteSettings(out));
        out.CloseWriting(true);
        bytes.assign(*h, *h + TbHandleGetSize(h));
    }
    TbHandleDispose(h);
    return bytes;
}

// Reads the settings and, for an import, the columns of the table named and the mappings.
bool ReadBack(ODBC_IE_Settings& into, const std::vector<uint8_t>& bytes)
{
    Handle h = TbHandleNew(int32_t(bytes.size()));
    // The test of shortened streams also passes no bytes at all; the pointer of an empty vector
    // may be null and must not be handed to memcpy.
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    bool ok = false;
    {
        VHandleStream in(h);
        in.OpenReading();
        ok = into.ReadSettings(in);
        // The order matters: the settings give the name of the outside table, analysing it makes
        // the columns, and only then can the mappings be read onto them. For an export
        // ReadSettings brings the columns itself, so nothing more is read.
        if (ok && into.Engine()->IsImport()) {
            into.ReanalyseImportFile();
            ok = into.ReadImportColumns(in);
        }
        in.CloseReading();
    }
    TbHandleDispose(h);
    return ok;
}

TEST_F(OdbcImportExportTest, SettingsRoundTripInBothByteOrdersAndAGivenNameWins)
{
    // Both tables have three columns, so the three stored mappings fit whichever of them is
    // opened.
    Sqlite("CREATE TABLE src (a TEXT, b INTEGER, c REAL); CREATE TABLE other (x TEXT, y INTEGER, z REAL)");
    auto written = Importing("src");
    written->mode = kIEModeReplace;
    written->allRecords = 1;
    written->formMode = 1;
    written->form = 3;
    const std::vector<IE_Field*> columns = written->ImportColumns();
    ASSERT_EQ(3u, columns.size());
    IE_Item field { table, fCount, {} };
    // An item with table 0, field 0 and a name stands for a variable. With the first column left
    // unbound, the three columns cover the cases a mapping can have here: nothing, a field and a
    // variable.
    IE_Item variable { 0, 0, "vTotal" };
    columns[1]->BindItem(&field, true);
    columns[2]->BindItem(&variable, true);
    columns[2]->width = 12;
    for (int16_t order : { int16_t(kStreamOrderNative), int16_t(kStreamOrderBig) }) {
        SCOPED_TRACE(order);
        const std::vector<uint8_t> bytes = Written(*written, order);
        // The fixed positions 6 and 9 are read below, so a stream that is too short must end the
        // test here.
        ASSERT_GT(bytes.size(), 12u);
        EXPECT_EQ(order == kStreamOrderNative ? 2 : 1, bytes[6]) << "the order mark";
        EXPECT_EQ(kIEFormatODBC, bytes[9]);
        // With no given name the stored "src" is opened. With "OTHER" the given name replaces the
        // stored one, and it is matched like any table name, so the spelling that comes back is
        // the listed "other".
        for (const char* given : { "", "OTHER" }) {
            ODBC_IE_Settings read;
            // The settings are connected before they are read: ReadBack asks their engine whether
            // this is an import, and an engine exists only after a successful connection.
            ASSERT_EQ(0, read.PrepareImport(false));
            if (*given)
                read.givenTableName = given;
            ASSERT_TRUE(ReadBack(read, bytes)) << Messages();
            std::string name;
            read.OdbcEngine()->GetTableName(name);
            EXPECT_EQ(*given ? "other" : "src", name);
            EXPECT_EQ(table, read.table);
            EXPECT_EQ(kIEModeReplace, read.mode);
            EXPECT_EQ(1, read.allRecords);
            EXPECT_EQ(1, read.formMode);
            EXPECT_EQ(3, read.form);
            const std::vector<IE_Field*> back = read.ImportColumns();
            ASSERT_EQ(3u, back.size());
            EXPECT_EQ(nullptr, back[0]->item);
            ASSERT_NE(nullptr, back[1]->item);
            EXPECT_EQ(table, back[1]->item->table);
            EXPECT_EQ(fCount, back[1]->item->field);
            ASSERT_NE(nullptr, back[2]->item);
            EXPECT_TRUE(back[2]->item->IsVariable());
            EXPECT_EQ("vTotal", back[2]->item->name);
            EXPECT_EQ(12, back[2]->width);
        }
    }
}

TEST_F(OdbcImportExportTest, ExportColumnsComeBackFromTheStreamWithTheirGaps)
{
    Sqlite("CREATE TABLE people (name TEXT, skipped TEXT, price REAL)");
    Add({ Alpha("Ann"), Real(4) });
    auto written = Exporting("people");
    Bind(*written, { fName, 0, fPrice });
    const std::vector<uint8_t> bytes = Written(*written, kStreamOrderNative);
    Handle h = TbHandleNew(int32_t(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    {
        ODBC_IE_Settings read;
        ASSERT_EQ(0, read.PrepareExport(false));
        VHandleStream in(h);
        in.OpenReading();
        ASSERT_TRUE(read.ReadSettings(in)) << Messages();
        in.CloseReading();
        ASSERT_EQ(3u, read.ExportColumns().size());
        EXPECT_EQ(nullptr, read.ExportColumns()[1]->item);
        // The table, the outside table and the columns all come from the stream, so the export
        // runs without SetExportTable or Bind. Only the connection was made anew.
        ASSERT_TRUE(read.Engine()->Export()) << Messages();
    }
    // The handle is disposed after the block, when the stream that reads from it has been
    // destroyed.
    TbHandleDispose(h);
    EXPECT_EQ((std::vector<std::string> { "Ann|NULL|4.0" }), Sqlite("SELECT * FROM people"));
}

TEST_F(OdbcImportExportTest, AnUnknownSettingsVersionIsReportedAndNothingIsRead)
{
    Sqlite("CREATE TABLE src (a TEXT)");
    auto written = Importing("src");
    // A mode other than kIEModeCreate is stored on purpose: the check that the read settings still
    // hold kIEModeCreate would prove nothing if the stream held the same value.
    written->mode = kIEModeUpdate;
    std::vector<uint8_t> bytes = Written(*written, kStreamOrderNative);
    for (int16_t version : { 0, 3, -1 }) {
        SCOPED_TRACE(version);
        // The version is the two bytes at offset 4. They are overwritten in the machine's order,
        // which is the order this stream was written in.
        std::memcpy(&bytes[4], &version, 2);
        IEReports().clear();
        ODBC_IE_Settings read;
        ASSERT_EQ(0, read.PrepareImport(false));
        EXPECT_FALSE(ReadBack(read, bytes));
        ASSERT_EQ(1u, IEReports().size());
        EXPECT_EQ(kIEErrorVersion, IEReports()[0].kind);
        EXPECT_EQ(kIEModeCreate, read.mode) << "nothing after the version is read";
        EXPECT_EQ(0, read.table);
    }
    // Every shorter stream fails without taking anything.
    bytes = Written(*written, kStreamOrderNative);
    // Tries each length from 0 up to one byte less than the whole, so the stream ends once inside
    // or between each pair of values. The full length is left out because it is valid.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        ODBC_IE_Settings read;
        ASSERT_EQ(0, read.PrepareImport(false));
        EXPECT_FALSE(ReadBack(read, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)))) << cut;
    }
}

// Connections ---------------------------------------------------------------------

TEST_F(OdbcImportExportTest, ACancelledPromptShowsNothingAndAFailedConnectionIsTold)
{
    struct Case {
        const char* dsn;
        // The three results of preparing a connection: 0 is connected, 1 is a failed connection,
        // which is reported, and 2 is a cancelled prompt, which is not, since the user knows what
        // he did.
        int16_t result;
        bool told;
    } cases[] = {
        { "", 2, false },
        { "NoSuchSource", 1, true },
        { "SevenQ", 0, false },
    };
    for (const Case& c : cases) {
        for (bool import : { true, false }) {
            SCOPED_TRACE(std::string(c.dsn) + (import ? " import" : " export"));
            Answer(c.dsn);
            IEReports().clear();
            ODBC_IE_Settings s;
            EXPECT_EQ(c.result, import ? s.PrepareImport(false) : s.PrepareExport(false));
            EXPECT_EQ(1, prompted);
            // The whole text is compared, so a second message about the same failure would be
            // caught as well as a missing one.
            EXPECT_EQ(c.told ? std::string(kRemoteServerAlert) + "\n" : std::string(), Messages());
            EXPECT_EQ(c.result == 0, s.Engine() != nullptr) << "an engine only when connected";
            if (c.result == 0) {
                EXPECT_EQ(kIEFormatODBC, s.format);
                EXPECT_EQ(import, s.Engine()->IsImport());
            }
        }
    }
}

TEST_F(OdbcImportExportTest, TheProcessLoginIsBorrowedAndOutlivesTheSettings)
{
    Sqlite("CREATE TABLE people (name TEXT)");
    Add({ Alpha("Ann") });
    ODBCCommands* session = CurrentOdbcSession(true);
    session->Login("SevenQ", "", "");
    ASSERT_NE(nullptr, session->GetConnection());
    ASSERT_TRUE(session->GetConnection()->IsConnected()) << session->ErrorText();
    {
        ODBC_IE_Settings s;
        s.table = table;
        // The argument true lets the settings use the login the process already has, while the
        // false passed elsewhere goes to the prompt. This is why no prompt is counted here.
        ASSERT_EQ(0, s.PrepareExport(true));
        EXPECT_EQ(0, prompted) << "the open login is used as it is";
        EXPECT_EQ(session->GetConnection(), s.Connection());
        EXPECT_EQ(CurrentODBCConnection(), s.Connection());
        EXPECT_EQ("SevenQ", s.Connection()->DataSourceName());
        // Borrowed settings must not close the connection when they are destroyed; the check after
        // the block relies on this.
        EXPECT_FALSE(s.OwnsConnection());
        ASSERT_TRUE(s.SetExportTable("people"));
        Bind(s, { fName });
        ASSERT_TRUE(s.Engine()->Export()) << Messages();
    }
    EXPECT_TRUE(session->GetConnection()->IsConnected()) << "the settings went, the login stays";
    EXPECT_EQ((std::vector<std::string> { "Ann" }), Sqlite("SELECT * FROM people"));
    // Without a login of the process the settings make their own connection.
    session->Logout();
    // Logging out and deleting the session leaves the process without a connection, so the same
    // argument true now has nothing to borrow and falls back to the prompt.
    DeleteOdbcSession(CurrentProcessNumber());
    ODBC_IE_Settings own;
    ASSERT_EQ(0, own.PrepareImport(true));
    EXPECT_EQ(1, prompted);
    EXPECT_TRUE(own.OwnsConnection());
    // The connection made for these settings stays theirs alone and does not become the login of
    // the process.
    EXPECT_EQ(nullptr, CurrentODBCConnection());
    EXPECT_EQ("SevenQ", own.Connection()->DataSourceName()) << "the one the prompt chose";
}

// The runs of the language's commands: a table name, a settings BLOB, the dialog marker.
TEST_F(OdbcImportExportTest, TheCommandRunsTakeTheirSettingsFromTheBlobAndWriteThemBack)
{
    Sqlite("CREATE TABLE src (name TEXT, n INTEGER); INSERT INTO src VALUES ('Ann', 1), ('Bob', 2);"
           "CREATE TABLE dst (name TEXT, n INTEGER)");
    // Stands in for the language's default table, since the request itself names only the outside
    // table. The check below makes sure that this number is the fixture's table.
    gInterpreterServices.DefaultTable = [] { return int16_t(1); };
    ASSERT_EQ(1, table);
    auto ok = [] { return CurrentLanguageProcess().okCode == 1; };
    // The empty handle is not the same as no handle: it holds no settings to read, but the run can
    // write the accepted settings into it, which the second run then starts from.
    OdbcRunRequest import { "SRC", TbHandleNew(0), false };
    ASSERT_TRUE(RunODBCImport(import)) << Messages();
    EXPECT_TRUE(ok()) << Messages();
    EXPECT_EQ(2u, SelectionRecords(table).size());
    ASSERT_GT(TbHandleGetSize(import.project), 12) << "the settings went into the BLOB";
    // The same settings again (their columns bound as the first run bound them).
    ASSERT_TRUE(RunODBCImport(import)) << Messages();
    EXPECT_TRUE(ok());
    const std::vector<int32_t> again = SelectionRecords(table);
    ASSERT_EQ(2u, again.size());
    EXPECT_EQ("Bob", Field(again[1], fName).bytes);
    // Without settings the outside columns go to the fields by position, not by name or type: "n"
    // lands in the second field, Price, and the integer 2 is stored as a real.
    EXPECT_EQ(2, Field(again[1], fPrice).real) << "the second column into the second field";

    struct Case {
        const char* what;
        const char* name;
        // "-" marks a missing BLOB. The damaged one is built with an explicit length because it
        // begins with a zero byte and would otherwise be taken for an empty string.
        std::string blob; // "-": none
        bool show;
        bool result;
        bool okAfter;
        const char* told;
    } cases[] = {
        { "a damaged BLOB", "src", std::string("\x00\x00\x07\x08\x03\x00\x02", 7), false, false, false,
          "version this program cannot read" },
        // The dialog nobody answers here is cancelled: nothing is told, nothing runs.
        { "the dialog asked for", "src", "-", true, true, false, "" },
        { "no table named: the dialog chooses it", "", "-", false, true, false, "" },
        { "a table not listed", "nowhere", "-", false, true, false, "is not on the data source" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IEReports().clear();
        Handle blob = nullptr;
        if (c.blob != "-") {
            blob = TbHandleNew(int32_t(c.blob.size()));
            std::memcpy(*blob, c.blob.data(), c.blob.size());
        }
        OdbcRunRequest request { c.name, blob, c.show };
        // The return value and the OK variable say different things. Only settings that cannot be
        // read make the run return false; a cancelled dialog or a table that is not listed returns
        // true and leaves OK at 0.
        EXPECT_EQ(c.result, RunODBCImport(request));
        EXPECT_EQ(c.okAfter, ok());
        if (*c.told)
            EXPECT_NE(std::string::npos, Messages().find(c.told)) << Messages();
        else
            EXPECT_EQ("", Messages());
        // The run does not take over the BLOB it is given, so the handle is disposed here for each
        // case that made one.
        if (blob)
            TbHandleDispose(blob);
    }
    EXPECT_EQ(2u, SelectionRecords(table).size()) << "none of them imported";

    // The export of the selection: without settings every field of the table, into the
    // outside columns in order; a table without records exports nothing.
    Sqlite("CREATE TABLE wide (name TEXT, price REAL, count INTEGER, born DATE, active BIT, at TIME, note TEXT, "
           "big BIGINT)");
    OdbcRunRequest out { "wide", nullptr, false };
    EXPECT_TRUE(RunODBCExport(out)) << Messages();
    EXPECT_TRUE(ok()) << Messages();
    // Price holds 1 and 2 because the import above put the column "n" there; as reals in a REAL
    // column they read back as "1.0" and "2.0".
    EXPECT_EQ((std::vector<std::string> { "Ann|1.0", "Bob|2.0" }), Sqlite("SELECT name, price FROM wide ORDER BY 1"));
    // With an empty selection the run still returns true but OK stays 0 and one report is made.
    // The outside table must keep its two rows from the export before.
    SetSelectionSize(table, 0);
    IEReports().clear();
    EXPECT_TRUE(RunODBCExport(out));
    EXPECT_FALSE(ok());
    ASSERT_EQ(1u, IEReports().size()) << Messages();
    EXPECT_EQ(2u, Sqlite("SELECT * FROM wide").size());
    TbHandleDispose(import.project);
    // The services are global, so the default table set above is put back to avoid reaching into
    // the tests that follow.
    gInterpreterServices = InterpreterServices {};
}

} // namespace

namespace {

// One round of a form: the variables the user changes and the button or element he then uses.
// Rounds are answered in the order they are pushed, so a script reads like the user's actions.
DialogScriptStep OdbcRound(DialogVariables variables, const std::string& button)
{
    return DialogScriptStep::Form("", std::move(variables), button);
}

// The ODBC editor dialogs as a user answers them: the outside table chosen in the
// pop-up (element 1 changing nothing), the columns, OK; a stored table the data
// source no longer has is told.
TEST_F(OdbcImportExportTest, TheDialogsChooseTheOutsideTableAndRunOnIt)
{
    Sqlite("CREATE TABLE a (x TEXT); CREATE TABLE b (x TEXT); CREATE TABLE src (name TEXT, n INTEGER);"
           "INSERT INTO src VALUES ('Ann', 1), ('Bob', 2); CREATE TABLE dst (name TEXT, n INTEGER)");
    gInterpreterServices.DefaultTable = [] { return int16_t(1); };
    ASSERT_EQ(1, table);
    DialogScript().Reset();
    // Returns the former state, which is put back at the end of the test.
    const bool echo = DialogSetEcho(false);
    auto ok = [] { return CurrentLanguageProcess().okCode == 1; };

    // Import from the menu: the data source asked for; no table chosen yet, so OK is
    // off. The pop-up lists the data source's tables in its order.
    OdbcRunRequest first { {}, nullptr, true, true };
    DialogScript().Reset();
    // Adding all fields without a table chosen must not enable OK. The cancel that follows ends
    // the dialog, and the variables of the last form are then inspected.
    DialogScript().Push(OdbcRound({}, "b_AddAll"));
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    ASSERT_TRUE(RunODBCImport(first)) << Messages();
    EXPECT_EQ(1, prompted) << "the menu asks for the data source";
    const std::vector<std::string> tables = SplitDialogArray(DialogScript().LastFormVariables().at("a_TableName.items"));
    // One line that means no table, and then the four tables created above.
    ASSERT_GE(tables.size(), 5u);
    // The first line is taken from the string resources and not written out here. It is a Pascal
    // string: byte 0 is the length and the characters start at byte 1, hence none + 1 below.
    Str255 none = {};
    GetIndexedString(none, 1095, 59);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(none + 1), none[0]), tables[0]);
    EXPECT_NE("", tables[0]);
    EXPECT_EQ("0", DialogScript().LastFormVariables().at("b_OK.enabled")) << "no table yet";
    EXPECT_EQ("SevenQ", DialogScript().LastFormVariables().at("v_DataSourceName"));
    const auto src = std::find(tables.begin(), tables.end(), "src");
    ASSERT_NE(tables.end(), src);
    // The elements of the pop-up count from 1 and the vector from 0. If "src" is at index 4, its
    // element is 5.
    const std::string element = std::to_string(src - tables.begin() + 1);

    Handle project = TbHandleNew(0);
    OdbcRunRequest second { {}, project, true, true };
    DialogScript().Reset();
    // The first round picks the line that means no table, which must leave things as they are; the
    // second picks "src", and only after that can OK be pressed.
    DialogScript().Push(OdbcRound({ { "a_TableName", "1" } }, "a_TableName"));
    DialogScript().Push(OdbcRound({ { "a_TableName", element } }, "a_TableName"));
    DialogScript().Push(OdbcRound({}, "b_OK"));
    ASSERT_TRUE(RunODBCImport(second)) << Messages();
    EXPECT_TRUE(ok()) << Messages();
    EXPECT_EQ(2u, SelectionRecords(table).size());
    EXPECT_GT(TbHandleGetSize(project), 0) << "the accepted settings";

    // The project names "src"; once the data source has it no more, the user is told
    // and nothing is imported.
    Sqlite("DROP TABLE src");
    IEReports().clear();
    OdbcRunRequest third { {}, project, true, true };
    DialogScript().Reset();
    DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
    RunODBCImport(third);
    EXPECT_FALSE(ok());
    EXPECT_NE(std::string::npos, Messages().find("\"src\" is not on the data source")) << Messages();
    EXPECT_EQ(2u, SelectionRecords(table).size());

    // Export: "dst" chosen, the first two fields added, OK.
    const std::vector<std::string> now = [&] {
        OdbcRunRequest look { {}, nullptr, true, true };
        DialogScript().Reset();
        DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
        RunODBCExport(look);
        return SplitDialogArray(DialogScript().LastFormVariables().at("a_TableName.items"));
    }();
    const auto dst = std::find(now.begin(), now.end(), "dst");
    ASSERT_NE(now.end(), dst);
    Handle exported = TbHandleNew(0);
    OdbcRunRequest out { {}, exported, true, true };
    DialogScript().Reset();
    DialogScript().Push(OdbcRound({ { "a_TableName", std::to_string(dst - now.begin() + 1) } }, "a_TableName"));
    // Only this round sets the line in l_Fields. The next one presses the button again without a
    // choice and gets the following field, so the columns become Name and Price.
    DialogScript().Push(OdbcRound({ { "l_Fields", "2" } }, "b_AddField"));
    DialogScript().Push(OdbcRound({}, "b_AddField"));
    DialogScript().Push(OdbcRound({}, "t_Mode"));
    DialogScript().Push(OdbcRound({}, "b_OK"));
    ASSERT_TRUE(RunODBCExport(out)) << Messages();
    EXPECT_TRUE(ok()) << Messages();
    // The names of the chosen columns are joined by a carriage return.
    EXPECT_EQ("Name\rPrice", DialogScript().LastFormVariables().at("v_Columns"));
    // Price is a real, but "n" is declared INTEGER, and SQLite stores a real with a whole value
    // there as an integer; hence "1" and not "1.0".
    EXPECT_EQ((std::vector<std::string> { "Ann|1", "Bob|2" }), Sqlite("SELECT name, n FROM dst ORDER BY 1"));

    // The outside table has a column more now: the project's two columns go onto the
    // first two outside columns, the third stays without a field.
    Sqlite("DROP TABLE dst; CREATE TABLE dst (name TEXT, extra TEXT, n INTEGER)");
    OdbcRunRequest again { {}, exported, true, true };
    DialogScript().Reset();
    DialogScript().Push(OdbcRound({}, "b_OK"));
    ASSERT_TRUE(RunODBCExport(again)) << Messages();
    EXPECT_TRUE(ok()) << Messages();
    // The mapping goes by place, not by name: Price was exported to "n" before and now lands in
    // "extra", the second column. Being a TEXT column it keeps "1.0", and "n" is left null.
    EXPECT_EQ((std::vector<std::string> { "Ann|1.0|NULL", "Bob|2.0|NULL" }),
              Sqlite("SELECT name, extra, n FROM dst ORDER BY 1"));
    TbHandleDispose(exported);
    TbHandleDispose(project);
    DialogSetEcho(echo);
    DialogScript().Reset();
    gInterpreterServices = InterpreterServices {};
}

} // namespace

namespace {

// An extra entry that counts its deletions in order.
struct CountedEntry : ODBC_IE_Entry {
    CountedEntry(int n, std::vector<int>* gone) : n(n), gone(gone) { }
    ~CountedEntry() override
    {
        // The list is optional, so that a very long chain can be built without recording each
        // deletion. When present it must outlive the entry, as the destructor writes to it.
        if (gone)
            gone->push_back(n);
    }
    int n;
    std::vector<int>* gone;
};

// The extra entries keep their order, go with the settings, and a chain of any length
// is deleted without running out of stack.
TEST_F(OdbcImportExportTest, TheExportAreaHasAColumnPerOutsideColumnBoundByFieldOrByItsMenu)
{
    Sqlite("CREATE TABLE people (name VARCHAR(30), skipped TEXT, price REAL)");
    Add({ Alpha("Ann"), Real(1.5) });
    auto s = Exporting("people");
    // The area works on the settings through a plain pointer. It is declared after them and so is
    // destroyed before them.
    IE_ODBCExportPlugIn area(nullptr, s.get(), 400, 100);
    area.SetCharWidth(7);
    area.BuildColumnViews();
    // Building the views also gives the settings one column per outside column, although nothing
    // was bound; the two lists have to stay equal in length and order from here on.
    ASSERT_EQ(3u, area.Views().size());
    ASSERT_EQ(3u, s->ExportColumns().size());
    EXPECT_EQ(area.Views()[0], area.SelectedView());
    for (IE_Field* c : s->ExportColumns())
        EXPECT_FALSE(c->item && c->item->IsField()) << "placeholders first";
    // Each view's lower line is its outside column, whose type is the tip there.
    auto* first = dynamic_cast<IE_ODBCExportItemView*>(area.Views()[0]);
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->OutsideColumn());
    EXPECT_EQ("name", first->OutsideColumn()->name);
    // A point 8 below the title, in the lower part of the view, where the outside name is drawn.
    const VPoint lower(30, first->TitleHeight() + 8);
    EXPECT_EQ(kIEZoneOutsideName, first->HitZone(lower));
    // The tip gives the declared type with its length, so the 30 of VARCHAR(30) must appear in it.
    EXPECT_NE(std::string::npos, first->TipText(kIEZoneOutsideName).find("(30)")) << first->TipText(kIEZoneOutsideName);

    // Fields bound in turn go to the columns in turn; the menu's first line unbinds one.
    area.AddField(table, fName, {}, true);
    EXPECT_EQ(area.Views()[1], area.SelectedView());
    area.SelectView(area.Views()[1], false, false);
    // Moving the selection on by hand skips the second column. The next field therefore goes to
    // the third, and "skipped" remains a gap.
    area.SelectView(area.Views()[2], true, false);
    area.AddField(table, fPrice, {}, true);
    std::vector<int16_t> bound;
    for (IE_Field* c : s->ExportColumns())
        bound.push_back(c->item && c->item->IsField() ? c->item->field : int16_t(0));
    EXPECT_EQ((std::vector<int16_t> { fName, 0, fPrice }), bound);
    // Binding a field may replace the column object, so each view has to show the very column that
    // stands at its place in the settings.
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(s->ExportColumns()[k], area.Views()[k]->Column()) << k;
    ASSERT_TRUE(s->Engine()->Export()) << Messages();
    EXPECT_EQ((std::vector<std::string> { "Ann|NULL|1.5" }), Sqlite("SELECT * FROM people"));

    // Gives a point 12 to the left of the view's right edge and 8 below its top, where the click
    // below opens the view's menu.
    auto iconOf = [](IE_ItemView* v) { return std::make_pair(v->GetX() + v->GetWidth() - 12, 8); };
    // The choice is set before the click, because the menu is answered while ClickAt runs, and is
    // cleared afterwards so that no later menu picks it up.
    TbMenuPopUpScriptItem(1);
    auto [x, y] = iconOf(area.Views()[2]);
    area.ClickAt(x, y, false, false);
    TbMenuPopUpScriptClear();
    EXPECT_FALSE(s->ExportColumns()[2]->item && s->ExportColumns()[2]->item->IsField()) << "none";
    EXPECT_EQ(3u, s->ExportColumns().size()) << "the column keeps its place";
    // A field dropped on the third outside column binds that column; past the last
    // nothing takes it.
    ASSERT_NE(nullptr, area.DropField(table, fPrice, area.Views()[2]->GetX() + 10));
    EXPECT_TRUE(s->ExportColumns()[2]->item && s->ExportColumns()[2]->item->field == fPrice);
    // A drop to the right of all views returns null and adds no column, since the outside table
    // has none to take the field.
    EXPECT_EQ(nullptr, area.DropField(table, fName, area.ContentWidth() + 50));
    EXPECT_EQ(3u, s->ExportColumns().size());
}

// The export area reads mappings by place: a mapping names a field or is dropped.
TEST_F(OdbcImportExportTest, TheExportAreasMappingsBindTheViewsOfTheirPlacesToTheFieldsTheyName)
{
    Sqlite("CREATE TABLE people (name VARCHAR(30), skipped TEXT, price REAL)");
    struct Mapping {
        int16_t table, field;
    };
    // Used to form a table number one past the last, so that the mapping refers to a table that
    // cannot exist whatever tables the fixture defines.
    const int16_t tables = int16_t(TableEntries().size());
    struct Case {
        const char* what;
        std::vector<Mapping> mappings;
        bool cut; // the stream ends inside the last mapping
        bool read;
        std::vector<int16_t> bound;
    };
    const Case cases[] = {
        { "each place its field", { { table, fPrice }, { 0, 0 }, { table, fName } }, false, true, { fPrice, 0, fName } },
        { "fewer mappings than views", { { table, fCount } }, false, true, { fCount, 0, 0 } },
        { "past the last view dropped", { { table, fName }, { table, fName }, { table, fName }, { table, fPrice } }, false,
          true, { fName, fName, fName } },
        { "no such table or field",
          { { int16_t(tables + 1), fName }, { table, 0 }, { table, int16_t(fBig + 40) } }, false, true, { 0, 0, 0 } },
        { "cut short", { { table, fPrice }, { table, fName } }, true, false, { fPrice, 0, 0 } },
    };
    for (const Case& c : cases) {
        auto s = Exporting("people");
        IE_ODBCExportPlugIn area(nullptr, s.get(), 400, 100);
        area.SetCharWidth(7);
        area.BuildColumnViews();
        Handle h = TbHandleNew(0);
        {
            VHandleStream out(h);
            ASSERT_EQ(0, out.OpenWriting());
            // Writes the mappings as the area reads them: the number of mappings, then for each
            // the table, the field, a name, the kind as one byte and the width. The name is left
            // empty because these mappings name their target by number.
            out.PutWord(int16_t(c.mappings.size()));
            for (const Mapping& m : c.mappings) {
                out.PutWord(m.table);
                out.PutWord(m.field);
                PutStreamString(out, {});
                out.PutByte(kIEAlpha);
                out.PutWord(10);
            }
            out.CloseWriting(true);
        }
        if (c.cut)
            TbHandleSetSize(h, TbHandleGetSize(h) - 2);
        {
            VHandleStream in(h);
            ASSERT_EQ(0, in.OpenReading());
            EXPECT_EQ(c.read, area.ReadMappings(in)) << c.what;
            in.CloseReading();
        }
        TbHandleDispose(h);
        std::vector<int16_t> bound;
        for (IE_Field* col : s->ExportColumns())
            bound.push_back(col->item && col->item->IsField() ? col->item->field : int16_t(0));
        EXPECT_EQ(c.bound, bound) << c.what;
        // The number of views follows the outside table, not the stream, so neither one mapping
        // nor four may change it.
        ASSERT_EQ(3u, area.Views().size()) << c.what;
        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ(s->ExportColumns()[k], area.Views()[k]->Column()) << c.what << " " << k;
    }
}

// The editor opened on a project's columns: each goes onto the outside column of its
// place, however many the project had; the export writes them there.
TEST_F(OdbcImportExportTest, TheExportEditorPutsAProjectsColumnsOntoTheOutsideColumnsOfTheirPlaces)
{
    Sqlite("CREATE TABLE people (name VARCHAR(30), skipped TEXT, price REAL)");
    Add({ Alpha("Ann"), Real(1.5) });
    auto s = Exporting("people");
    // Four columns for a table of three. Exported directly, such a surplus makes the export fail;
    // here the editor has to drop the fourth so that the export further down succeeds.
    Bind(*s, { fName, 0, fPrice, fName });
    ODBC_ExportDialog dialog(s.get());
    // The caller owns the area that is returned. It is held by a pointer declared after the dialog
    // and is therefore deleted first.
    std::unique_ptr<IE_PlugIn> area(dialog.CreatePlugIn("ExportView"));
    ASSERT_TRUE(area);
    ASSERT_EQ(3u, area->Views().size());
    std::vector<int16_t> bound;
    for (IE_Field* c : s->ExportColumns())
        bound.push_back(c->item && c->item->IsField() ? c->item->field : int16_t(0));
    EXPECT_EQ((std::vector<int16_t> { fName, 0, fPrice }), bound);
    ASSERT_TRUE(s->Engine()->Export()) << Messages();
    EXPECT_EQ((std::vector<std::string> { "Ann|NULL|1.5" }), Sqlite("SELECT * FROM people"));
}

TEST_F(OdbcImportExportTest, AFieldBoundInTheImportAreaSetsItsOutsideColumnsConversion)
{
    Sqlite("CREATE TABLE src (name VARCHAR(20), amount VARCHAR(10)); INSERT INTO src VALUES ('Ann', '2.5');");
    auto s = Importing("src");
    ASSERT_TRUE(s->OdbcEngine()->Importer());
    IE_ODBCImportPlugIn area(nullptr, s.get(), 400, 100);
    area.SetCharWidth(7);
    // The second view takes Price: its outside column is read as a real.
    area.AddField(table, fName, {}, false);
    area.AddField(table, fPrice, {}, false);
    // The importer counts its columns from 1 while ImportColumns and Views count from 0, so column
    // 2 here is the second view.
    EXPECT_EQ(kIEReal, s->OdbcEngine()->Importer()->GetColumnType(2));
    // Price dropped on the first view: that column is read as a real now.
    ASSERT_EQ(s->ImportColumns()[0], area.DropField(table, fPrice, 20));
    EXPECT_EQ(kIEReal, s->OdbcEngine()->Importer()->GetColumnType(1));
    EXPECT_EQ(fPrice, area.Views()[0]->Target().field);
    EXPECT_EQ(0, area.Views()[1]->Target().field) << "the field left the second column";
    // A kind chosen for a view is its column's conversion too.
    area.Views()[0]->SetKind(kIEText);
    EXPECT_EQ(kIEText, s->OdbcEngine()->Importer()->GetColumnType(1));
    EXPECT_EQ(kIEText, s->ImportColumns()[0]->kind);
}

TEST_F(OdbcImportExportTest, TheExtraEntriesChainInOrderAndGoWithTheSettings)
{
    // Declared outside the block because the destructor of the settings deletes the last entry and
    // writes to this list when the block ends.
    std::vector<int> gone;
    {
        ODBC_IE_Settings s;
        EXPECT_EQ(nullptr, s.FirstExtraEntry());
        for (int n = 1; n <= 3; ++n)
            s.AddExtraEntry(std::make_unique<CountedEntry>(n, &gone));
        // A null entry is ignored; the walk below still finds three entries and ends normally.
        s.AddExtraEntry(nullptr);
        std::vector<int> order;
        for (ODBC_IE_Entry* e = s.FirstExtraEntry(); e; e = e->Next())
            order.push_back(static_cast<CountedEntry*>(e)->n);
        EXPECT_EQ((std::vector<int> { 1, 2, 3 }), order);
        s.DeleteExtraEntries();
        // The entries are deleted from the first to the last, in the order they were added.
        EXPECT_EQ((std::vector<int> { 1, 2, 3 }), gone);
        // Added after a deletion: the chain starts again.
        s.AddExtraEntry(std::make_unique<CountedEntry>(4, &gone));
        // After a deletion both ends of the chain must be reset. If the old last entry were still
        // remembered, the new one would be hung on a deleted object and not be found as the first.
        EXPECT_EQ(4, static_cast<CountedEntry*>(s.FirstExtraEntry())->n);
        EXPECT_EQ(nullptr, s.FirstExtraEntry()->Next());
    }
    EXPECT_EQ((std::vector<int> { 1, 2, 3, 4 }), gone) << "the last went with the settings";

    auto deep = std::make_unique<ODBC_IE_Settings>();
    // If each entry deleted its successor from its own destructor, the calls would nest 400000
    // deep and exhaust the stack. The chain has to be taken apart in a loop, and the reset below
    // does so at a known point.
    for (int n = 0; n < 400000; ++n)
        deep->AddExtraEntry(std::make_unique<CountedEntry>(n, nullptr));
    deep.reset();
}

} // namespace
