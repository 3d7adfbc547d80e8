// The catalog, the export and the import against a real PostgreSQL server the test
// starts itself, through the PostgreSQL ODBC driver.
#include "net/odbc/OdbcCatalog.h"
#include "net/odbc/OdbcTables.h"

#include "tests/net/odbc/PostgresServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Gives each test a connected database with an empty public schema. The record sets, lists,
// exporters and importers of the tests all work over the one connection, db.
class OdbcPostgresTest : public pgtest::PostgresTest {
protected:
    void SetUp() override
    {
        PostgresTest::SetUp();
        // A fatal failure in the base's SetUp returns only from that function, so it has to be
        // asked for here before connecting.
        if (HasFatalFailure())
            return;
        ASSERT_EQ(0, db.Connect("SevenQPG", "sevenq", "")) << db.GetError().message;
        // Each test starts without tables, whichever ran before on the same server.
        Run("DROP SCHEMA public CASCADE");
        Run("CREATE SCHEMA public");
    }
    // The length passed to Prepare counts the terminating zero. A failed ASSERT leaves only this
    // helper: the test is marked as failed, but its caller goes on.
    void Run(const std::string& sql)
    {
        CODBCRecordSet rs(db);
        ASSERT_EQ(0, rs.Prepare(sql.c_str(), sql.size() + 1)) << sql << ": " << rs.GetError().message;
        ASSERT_EQ(0, rs.Execute()) << sql << ": " << rs.GetError().message;
        rs.Close();
    }
    // Walks the list through its holder and checks that reaching the end closed the cursor. The
    // names are sorted by byte, so capitals come first: "Customers" before "customers".
    std::vector<std::string> Tables()
    {
        ListTables tables(db);
        ListTablesHolder holder { &tables };
        std::vector<std::string> names;
        for (ListTablesStart(holder); !ListTablesAtEnd(holder); ListTablesNext(holder))
            names.push_back(ListTablesGetName(holder));
        EXPECT_FALSE(tables.IsCursorOpen());
        std::sort(names.begin(), names.end());
        return names;
    }
    CODBCDatabase db;
};

// Gives sent and read values one spelling, so that rows can be compared as strings. Fixed strings
// and alphas start with a length byte; a text keeps its count apart from its characters.
std::string TextOf(const LanguageValueRecord& v)
{
    switch (v.type) {
    case kLvFixedString: return std::string(reinterpret_cast<const char*>(v.FixedText() + 1), v.FixedText()[0]);
    case kLvAlpha: return std::string(reinterpret_cast<const char*>(v.Alpha() + 1), v.Alpha()[0]);
    case kLvText: return std::string(*v.TextHandle(), size_t(v.Get<int16_t>(kLvTextCount)));
    case kLvLong: return std::to_string(v.Get<int32_t>(kLvPayload));
    case kLvReal: {
        char s[32];
        std::snprintf(s, sizeof s, "%.2f", v.Real());
        return s;
    }
    // An unexpected type becomes a text that shows its number in the failed comparison.
    default: return "<type " + std::to_string(v.type) + ">";
    }
}

TEST_F(OdbcPostgresTest, ATableNamedWithABlankAndAQuoteIsExportedAndReadBackWhole)
{
    EXPECT_EQ('"', IdentifierQuoteOf(db));
    EXPECT_TRUE(Tables().empty()) << "a new server has no tables of its own";
    // SQL doubles a quote inside a quoted name, so the table is really called Big "Deal" Items.
    Run("CREATE TABLE \"Big \"\"Deal\"\" Items\" (id INTEGER, \"first name\" VARCHAR(40), price NUMERIC(8,2))");
    const std::string table = "Big \"Deal\" Items";
    ASSERT_EQ((std::vector<std::string> { table }), Tables());

    // The names as the data source lists them, quoted in that spelling.
    ListColumn columns(db, table);
    ASSERT_EQ(3, columns.GetColumnCount()) << columns.GetError().message;
    EXPECT_EQ("first name", columns.GetColumnInfo(2)->name);
    EXPECT_EQ(40, columns.GetColumnInfo(2)->columnSize);
    EXPECT_EQ("numeric", columns.GetColumnInfo(3)->typeName);
    EXPECT_EQ(8, columns.GetColumnInfo(3)->columnSize);
    EXPECT_EQ(2, columns.GetColumnInfo(3)->decimalDigits);
    // Columns count from 1, so 4 is past the end of the three.
    EXPECT_EQ(nullptr, columns.GetColumnInfo(4));

    ExportTable exporter(db);
    exporter.SetQuoteAlways(true);
    exporter.SetTableName(table);
    exporter.AddParam(1, kLvLong, 4);
    exporter.AddParam(2, kLvText, 0);
    exporter.AddParam(3, kLvReal, 8);
    ASSERT_EQ(0, exporter.PrepareInsert(columns)) << exporter.RecordSet()->GetError().message;
    // The quotes inside the table name are doubled again, and each parameter gets one question
    // mark.
    EXPECT_EQ("INSERT INTO \"Big \"\"Deal\"\" Items\" (\"id\", \"first name\", \"price\") VALUES (?, ?, ?)",
              exporter.Sql());
    std::vector<std::string> sent;
    // Quotes, a semicolon, an empty text and the reference marks must all arrive as plain data,
    // since the values are bound and not written into the SQL.
    const char* names[] = { "Ann", "O'Brien", "say \"hi\"", "", "semi;colon", "<<vNot>>" };
    for (int32_t row = 1; row <= 60; ++row) {
        // Row 7 takes names[1] and the suffix, giving "O'Brien (x)"; row 3 sends an empty text.
        const std::string name = names[row % 6] + std::string(row % 7 == 0 ? " (x)" : "");
        LanguageValueRecord id = MakeLong(row);
        LanguageValueRecord text = MakeText(name.data(), int32_t(name.size()));
        // Multiples of 1.25 need at most two decimals, so NUMERIC(8,2) stores them without
        // rounding.
        LanguageValueRecord price = MakeReal(row * 1.25);
        ASSERT_EQ(0, exporter.SetParam(1, id));
        ASSERT_EQ(0, exporter.SetParam(2, text));
        ASSERT_EQ(0, exporter.SetParam(3, price));
        // The text is cleared before Execute, so the row arrives whole only if the exporter does
        // not need the caller's value after SetParam.
        ClearValue(text);
        ASSERT_EQ(0, exporter.Execute()) << row << ": " << exporter.RecordSet()->GetError().message;
        // Row 7 is kept as "7|O'Brien (x)|8.75", the form the import loop builds below.
        sent.push_back(TextOf(MakeLong(row)) + "|" + name + "|" + TextOf(MakeReal(row * 1.25)));
    }

    ImportTable import(db);
    import.SetQuoteAlways(true);
    for (int16_t c = 1; c <= 3; ++c)
        import.SetColumnType(c, SQLTypeToValueType(columns.GetColumnInfo(c)->sqlDataType), 0);
    ASSERT_EQ(0, import.Start(table)) << import.RecordSet()->GetError().message;
    ASSERT_EQ(0, import.Run(3)) << import.RecordSet()->GetError().message;
    std::vector<std::string> read;
    // Next comes before the first read as well: Run does not yet stand on a row.
    for (import.Next(); !import.AtEnd(); import.Next()) {
        std::string row;
        for (int16_t c = 1; c <= 3; ++c) {
            LanguageValueRecord v = MakeUndefined();
            ASSERT_EQ(0, import.ReadColumn(c, &v)) << import.RecordSet()->GetError().message;
            row += (c > 1 ? "|" : "") + TextOf(v);
            ClearValue(v);
        }
        read.push_back(row);
    }
    EXPECT_EQ(0, import.Stop());
    // The import asks for no order, so both lists are sorted as text; "10|" then comes before
    // "1|", which does no harm as both sides follow the same rule.
    std::sort(read.begin(), read.end());
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, read);
}

// On this server a bare name folds to lower case and a quoted one does not: the two
// rules name different tables for "Customers".
TEST_F(OdbcPostgresTest, ABareNameFoldsAndAListedNameKeepsItsSpelling)
{
    Run("CREATE TABLE customers (id INTEGER)");
    Run("CREATE TABLE \"Customers\" (id INTEGER)");
    ASSERT_EQ((std::vector<std::string> { "Customers", "customers" }), Tables());
    // Both cases export to "Customers". Unquoted, the name folds to customers and that table gets
    // id 1; quoted, it keeps its capital and the other table gets id 2.
    struct Case {
        bool always;
        int32_t id;
    } cases[] = { { false, 1 }, { true, 2 } };
    for (const Case& c : cases) {
        // The column list is taken from the table that the INSERT will reach under this case's
        // rule.
        ListColumn columns(db, c.always ? "Customers" : "customers");
        ExportTable exporter(db);
        exporter.SetQuoteAlways(c.always);
        exporter.SetTableName("Customers");
        exporter.AddParam(1, kLvLong, 4);
        ASSERT_EQ(0, exporter.PrepareInsert(columns)) << exporter.RecordSet()->GetError().message;
        LanguageValueRecord id = MakeLong(c.id);
        exporter.SetParam(1, id);
        ASSERT_EQ(0, exporter.Execute()) << exporter.RecordSet()->GetError().message;
    }
    // Reading quotes both names, so each import opens exactly the table it names and must find the
    // single id meant for it.
    for (const char* name : { "customers", "Customers" }) {
        ImportTable import(db);
        import.SetQuoteAlways(true);
        import.SetColumnType(1, kLvLong, 0);
        ASSERT_EQ(0, import.Start(name));
        ASSERT_EQ(0, import.Run(1));
        std::vector<std::string> ids;
        for (import.Next(); !import.AtEnd(); import.Next()) {
            LanguageValueRecord v = MakeUndefined();
            import.ReadColumn(1, &v);
            ids.push_back(TextOf(v));
        }
        EXPECT_EQ(std::vector<std::string> { name[0] == 'c' ? "1" : "2" }, ids) << name;
    }
}

TEST_F(OdbcPostgresTest, AMissingTableFailsTheImportWithTheServersDiagnostic)
{
    ImportTable import(db);
    // A refused Start skips Run and counts as a failed run, so the checks below hold whichever
    // step reports the missing table.
    const int16_t started = import.Start("nowhere");
    // The driver may defer the statement to its execution: then the run fails.
    const int16_t ran = started == 0 ? import.Run(1) : int16_t(1);
    EXPECT_NE(0, ran);
    EXPECT_TRUE(import.AtEnd());
    // After the failure there is no row to step to: Next answers 1, and the diagnostic read
    // afterwards must still be the server's.
    EXPECT_EQ(1, import.Next());
    // 42P01 is PostgreSQL's SQL state for an undefined table.
    EXPECT_EQ("42P01", import.RecordSet()->GetError().GetSQLState());
}

} // namespace
