// The catalog, the import of a whole table and the export through a prepared INSERT,
// against the SQLite ODBC driver; the names of the composed SQL by quote character.
#include "net/odbc/OdbcCatalog.h"
#include "net/odbc/OdbcTables.h"

#include "tests/net/odbc/OdbcFixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using odbctest::OdbcTest;

// Checks the SQL and number texts as pure functions first, then lists, describes, imports and
// exports tables through a live ODBC connection. The fixture opens the connection, sends set-up
// statements through it, and reads results back with SQLite itself, so an export is not judged by
// the import code. An import goes Start, Run, then Next and ReadColumn until AtEnd; an export goes
// AddParam, PrepareInsert, then SetParam and Execute for each row. Values travel as
// LanguageValueRecord, which the tests clear after use.
TEST(OdbcSqlNames, TablesAndColumnsAreQuotedByTheDriversCharacter)
{
    // A quote character inside a quoted name is doubled; with '[' it is the closing bracket that
    // doubles, so a]b becomes [a]]b]. Order_2 stays bare while 2024 is quoted, although it holds
    // neither a blank nor a quote.
    struct Case {
        const char* name;
        // With '"' a plain name is left bare unless quoting is forced, while '[' and '`' quote
        // even the plain name t. Both 0 and a blank stand for a driver without quoting, and the
        // name then goes out unchanged.
        char quote;
        bool always;
        const char* select;
    } cases[] = {
        { "t", '"', false, "SELECT * FROM t" }, // a plain name folds as typed SQL does
        { "Order_2", '"', false, "SELECT * FROM Order_2" },
        { "t", '"', true, "SELECT * FROM \"t\"" }, // listed by the data source: its spelling
        { "my table", '"', false, "SELECT * FROM \"my table\"" },
        { "say \"hi\"", '"', false, "SELECT * FROM \"say \"\"hi\"\"\"" },
        { "2024", '"', false, "SELECT * FROM \"2024\"" },
        { "t", '[', false, "SELECT * FROM [t]" },
        { "a]b", '[', false, "SELECT * FROM [a]]b]" },
        { "t", '`', false, "SELECT * FROM `t`" },
        { "a`b", '`', false, "SELECT * FROM `a``b`" },
        { "my table", 0, false, "SELECT * FROM my table" }, // the driver cannot quote
        { "my table", ' ', false, "SELECT * FROM my table" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.select, ComposeSelectAll(c.name, c.quote, c.always)) << c.name << " " << c.quote;

    // Quoting is decided name by name: of a and first name only the second gets quotes. The VALUES
    // list has one marker per column, so three columns give (?, ?, ?).
    struct Insert {
        std::vector<std::string> columns;
        char quote;
        const char* sql;
    } inserts[] = {
        { { "a" }, '"', "INSERT INTO t (a) VALUES (?)" },
        { { "a", "b", "c" }, '"', "INSERT INTO t (a, b, c) VALUES (?, ?, ?)" },
        { { "a", "first name" }, '"', "INSERT INTO t (a, \"first name\") VALUES (?, ?)" },
        { { "a" }, '[', "INSERT INTO [t] ([a]) VALUES (?)" },
    };
    for (const Insert& i : inserts)
        EXPECT_EQ(i.sql, ComposeInsert("t", i.columns, i.quote, false)) << i.sql;
}

// Numbers bound as characters carry the text their own C type went out as: "%.17g"
// for reals (the non-finite ones spelt as the server reads them), "%d" for integers.
TEST(OdbcNumberChars, RealsAndIntegersAreWrittenAsPrintfWritesThem)
{
    // An ASSERT inside the lambda leaves only the lambda, so a bad value is reported and the loops
    // below go on with the next one.
    auto expectAsPrintf = [](double v) {
        char ours[kOdbcNumberChars + 1] = {};
        const uint32_t n = RealChars(v, ours);
        // Checked before the text is built, because n is then used as the number of characters to
        // read from the buffer.
        ASSERT_LE(n, kOdbcNumberChars);
        char printed[64];
        // The longest "%.17g" text has 24 characters: a sign, one digit, the point, 16 digits, and
        // an exponent such as e-308. The 64 bytes hold it with room to spare.
        std::snprintf(printed, sizeof printed, "%.17g", v);
        EXPECT_EQ(std::string(printed), std::string(ours, n)) << printed;
    };
    // "%.17g" changes to exponent notation below 1e-4 and from 1e17 on, so values on both sides of
    // each bound are here: 99999999999999984 is written plainly, 1e17 as 1e+17. Negative zero must
    // keep its sign, and 5e-324 is the smallest denormal.
    const double edges[] = { 0.0, -0.0, 1, -1, 0.1, 0.25, -0.0625, 1.0 / 3, 0.1 + 0.2, 1e-4, 1.00000000000000005e-4,
                             9.9999999999999991e-5, 0.0001220703125, 6.103515625e-05, 123.456, 4503599627370495.5,
                             9007199254740993.0, 99999999999999984.0, 1e17, 1.0000000000000002e17, 1e21, 1e300,
                             -2.5e-300, 5e-324, 2.2250738585072014e-308, std::numeric_limits<double>::max(),
                             std::ldexp(1.0, -23), std::ldexp(3.0, -24), std::ldexp(1.0, 56), std::ldexp(1.0, 63) };
    for (const double v : edges)
        expectAsPrintf(v);
    // Families around the plain-notation bounds and halvings of longs, and any bits.
    std::mt19937_64 random(7);
    // The seed is fixed, so each run checks the same values and a failure can be repeated.
    for (int i = 0; i < 20000; ++i) {
        // The remainder lies in 0 to 2000000000, so whole lies between -1000000000 and 1000000000.
        const int64_t whole = int64_t(random() % 2000000001) - 1000000000;
        // The divisor is a power of two from 1 to 2^29, so the quotient is exact; with i = 3 and
        // whole = 9 it is 1.125.
        expectAsPrintf(double(whole) / double(int64_t(1) << (i % 30)));
        // The shift leaves 53 bits, as many as a double's significand holds, so the conversion
        // does not round. The power of two then runs from -100 to 19.
        expectAsPrintf(std::ldexp(double(random() >> 11), int(i % 120) - 100));
        uint64_t bits = random();
        double any;
        // Copying the bytes makes a double of any bit pattern, denormals, infinities and NaN among
        // them.
        std::memcpy(&any, &bits, sizeof any);
        // Infinities and NaN are left out here because their expected spelling differs from
        // printf's; the table below covers them.
        if (std::isfinite(any))
            expectAsPrintf(any);
    }
    // The sign of a NaN is dropped, while that of an infinity is kept.
    struct Named {
        double v;
        const char* text;
    } named[] = { { std::numeric_limits<double>::quiet_NaN(), "NaN" },
                  { -std::numeric_limits<double>::quiet_NaN(), "NaN" },
                  { std::numeric_limits<double>::infinity(), "Infinity" },
                  { -std::numeric_limits<double>::infinity(), "-Infinity" } };
    for (const Named& c : named) {
        char ours[kOdbcNumberChars];
        // The buffer has no room reserved for a terminator, so the text is taken by the returned
        // length. RealChars has filled the buffer before the string constructor reads it, since
        // arguments are evaluated before the call.
        EXPECT_EQ(c.text, std::string(ours, RealChars(c.v, ours)));
    }
    // The smallest int32_t, -2147483648, has no positive counterpart in 32 bits, so writing it by
    // negating it first would overflow. It is also the longest of these texts, with 11 characters.
    for (const int32_t v : { 0, 7, -7, 1000000, std::numeric_limits<int32_t>::min(),
                             std::numeric_limits<int32_t>::max() }) {
        char ours[kOdbcNumberChars];
        EXPECT_EQ(std::to_string(v), std::string(ours, IntegerChars(v, ours)));
    }
}

// Gives each test an open connection to the "SevenQ" data source. The lists, imports and exports
// in the tests refer to this connection and are locals of the test body, so they are gone before
// it is.
class OdbcTablesTest : public OdbcTest {
protected:
    void SetUp() override
    {
        OdbcTest::SetUp();
        // A fatal failure here makes GoogleTest skip the test body, so no test works on a
        // connection that failed to open.
        ASSERT_EQ(0, db.Connect("SevenQ", nullptr, nullptr)) << db.GetError().message;
    }
    // Runs one statement to its end on a record set of its own. Its ASSERTs return from this
    // helper only: a statement that fails marks the test as failed, but the calling test carries
    // on.
    void Run(const std::string& sql)
    {
        CODBCRecordSet rs(db);
        // The length passed counts the terminating zero, hence size() + 1.
        ASSERT_EQ(0, rs.Prepare(sql.c_str(), sql.size() + 1)) << sql << ": " << rs.GetError().message;
        ASSERT_EQ(0, rs.Execute()) << sql << ": " << rs.GetError().message;
        rs.Close();
    }
    // The rows of a query as "a|b|c", read with SQLite itself.
    static std::vector<std::string> Rows(const std::string& sql)
    {
        std::vector<std::string> rows;
        sqlite3* file = nullptr;
        // Opened for reading only, so a missing file is an error and is not created. This is a
        // connection apart from the ODBC one and sees only committed changes.
        if (sqlite3_open_v2(odbctest::DatabaseFile().c_str(), &file, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            // SQLite usually hands out a handle even when opening fails, and it has to be closed;
            // closing a null handle does nothing.
            sqlite3_close(file);
            // ADD_FAILURE is used because the ASSERT macros return without a value and cannot
            // stand in a function that returns a vector.
            ADD_FAILURE() << "the database file cannot be opened";
            return rows;
        }
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(file, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(file);
            sqlite3_close(file);
            return rows;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const unsigned char* t = sqlite3_column_text(st, i);
                // SQLite gives a null pointer for an SQL NULL, which is written as the word NULL.
                // The bar precedes every column but the first, so the values 1, v1 and 1.5 give
                // "1|v1|1.5".
                row += (i ? "|" : "") + std::string(t ? reinterpret_cast<const char*>(t) : "NULL");
            }
            rows.push_back(row);
        }
        // The statement goes before the connection: sqlite3_close refuses to close while a
        // prepared statement is left.
        sqlite3_finalize(st);
        sqlite3_close(file);
        return rows;
    }
    CODBCDatabase db;
};

// Turns a value into text for comparison and leaves it as it is; the caller still has to clear it.
// A type without a case gives "<type n>", so an unexpected type shows up in the failure message.
std::string TextOf(const LanguageValueRecord& v)
{
    switch (v.type) {
    // The first byte is the length and the characters follow it: Ann is stored as 3, 'A', 'n',
    // 'n'.
    case kLvFixedString: return std::string(reinterpret_cast<const char*>(v.FixedText() + 1), v.FixedText()[0]);
    // The characters are reached through a handle, a pointer to a pointer, and their count is kept
    // in the record, so no terminator is needed.
    case kLvText: return std::string(*v.TextHandle(), size_t(v.Get<int16_t>(kLvTextCount)));
    case kLvLong: return std::to_string(v.Get<int32_t>(kLvPayload));
    case kLvReal: return std::to_string(v.Real());
    default: return "<type " + std::to_string(v.type) + ">";
    }
}

TEST_F(OdbcTablesTest, AnEmptyDatabaseListsNoTableAndClosesTheList)
{
    ListTables tables(db);
    // The holder keeps only the address of the list, so the list has to outlive it.
    ListTablesHolder holder { &tables };
    // Having no table is not an error: the start succeeds, and the end is found by the first
    // question for it.
    EXPECT_EQ(0, ListTablesStart(holder)) << tables.GetError().message;
    EXPECT_TRUE(tables.IsCursorOpen()) << "open until the walk sees its end";
    EXPECT_TRUE(ListTablesAtEnd(holder));
    EXPECT_FALSE(tables.IsCursorOpen());
    // Past the end the name is empty.
    EXPECT_EQ("", ListTablesGetName(holder));
    // The closed list can be walked again.
    Run("CREATE TABLE people (id INTEGER)");
    EXPECT_EQ(0, ListTablesStart(holder));
    EXPECT_FALSE(ListTablesAtEnd(holder));
    EXPECT_EQ("people", ListTablesGetName(holder));
}

TEST_F(OdbcTablesTest, TablesAreListedByNameWithLongNamesCutToTheBuffer)
{
    // Longer than the name buffer, and made of letters only, so the statement below can use it
    // without quotes.
    const std::string longName(300, 'n');
    Run("CREATE TABLE \"my table\" (id INTEGER)");
    Run("CREATE TABLE plain (id INTEGER)");
    Run("CREATE TABLE " + longName + " (id INTEGER)");
    ListTables tables(db);
    ListTablesHolder holder { &tables };
    std::vector<std::string> names;
    // AtEnd is asked before each name is read, and the call that answers true also closes the
    // cursor, which is checked after the loop.
    for (ListTablesStart(holder); !ListTablesAtEnd(holder); ListTablesNext(holder))
        names.push_back(ListTablesGetName(holder));
    // Sorted so that the comparison does not depend on the order in which the driver lists tables.
    std::sort(names.begin(), names.end());
    // The name column's buffer holds 256 characters.
    EXPECT_EQ((std::vector<std::string> { "my table", std::string(256, 'n'), "plain" }), names);
    EXPECT_FALSE(tables.IsCursorOpen());
}

TEST_F(OdbcTablesTest, ColumnsAreDescribedOnceAndServedFromMemory)
{
    Run("CREATE TABLE \"my table\" (id INTEGER, name VARCHAR(20) NOT NULL, price DOUBLE)");
    ListColumn columns(db, "my table"); // the name goes as it is, with its blank
    // Making the object reads nothing; the first question for the count does.
    EXPECT_FALSE(columns.IsLoaded());
    ASSERT_EQ(3, columns.GetColumnCount()) << columns.GetError().message;
    EXPECT_TRUE(columns.IsLoaded());
    EXPECT_FALSE(columns.IsCursorOpen()) << "the statement is closed once the list is read";

    struct Expect {
        int16_t number;
        const char* name;
        const char* typeName;
        int16_t sqlType;
        // 0 marks a size that is not compared, see the test in the loop; only the VARCHAR has a
        // size expected of it.
        int32_t size;
        const char* nullable;
    } expected[] = {
        { 1, "id", "INTEGER", SQL_INTEGER, 0, "YES" },
        { 2, "name", "VARCHAR(20)", SQL_VARCHAR, 20, "NO" },
        { 3, "price", "DOUBLE", SQL_DOUBLE, 0, "YES" },
    };
    for (const Expect& e : expected) {
        const ColumnsInfo* info = columns.GetColumnInfo(e.number);
        // Fatal, because the lines after it read through the pointer.
        ASSERT_NE(nullptr, info) << e.name;
        EXPECT_EQ(e.number, info->number);
        EXPECT_EQ(e.name, info->name);
        EXPECT_EQ(e.typeName, info->typeName);
        EXPECT_EQ(e.sqlType, info->sqlDataType) << e.name;
        if (e.size != 0) {
            EXPECT_EQ(e.size, info->columnSize) << e.name;
        }
        EXPECT_EQ(e.nullable, info->nullable) << e.name;
    }
    EXPECT_EQ(nullptr, columns.GetColumnInfo(4)) << "one beyond the count";
    // Columns are numbered from 1, so 0 is as much out of range as 4.
    EXPECT_EQ(nullptr, columns.GetColumnInfo(0));
    // Served from memory: a later change of the table is not seen.
    Run("ALTER TABLE \"my table\" ADD COLUMN extra TEXT");
    EXPECT_EQ(3, columns.GetColumnCount());

    ListColumn missing(db, "nothing");
    // A table that does not exist shows up as a list of no columns.
    EXPECT_EQ(0, missing.GetColumnCount());
    EXPECT_EQ(nullptr, missing.GetColumnInfo(1));
}

TEST_F(OdbcTablesTest, ATableIsImportedColumnByColumn)
{
    Run("CREATE TABLE people (id INTEGER, name TEXT, city VARCHAR(30))");
    Run("INSERT INTO people VALUES (1, 'Ann', 'Oslo'), (2, 'Bob', 'Rome'), (3, 'it''s', 'Kyiv')");
    ImportTable import(db);
    import.SetColumnType(1, kLvLong, 0);
    import.SetColumnType(2, kLvText, 0);
    // Types were set for columns 1 and 2 only; asking about column 3 gives the undefined type and
    // size 0.
    EXPECT_EQ(kLvUndefined, import.GetColumnType(3)) << "not entered";
    EXPECT_EQ(0, import.GetColumnSize(3));
    // The column types are set before Start, which composes the SELECT; Run has to follow before
    // rows can be fetched.
    ASSERT_EQ(0, import.Start("people")) << import.RecordSet()->GetError().message;
    EXPECT_EQ("SELECT * FROM people", import.Sql());
    ASSERT_EQ(0, import.Run(3)) << import.RecordSet()->GetError().message;
    std::vector<std::string> rows;
    // The import stands before the first row after Run, so Next is called once before the first
    // AtEnd and again after each row.
    for (import.Next(); !import.AtEnd(); import.Next()) {
        std::string row;
        for (int16_t c = 1; c <= 3; ++c) {
            LanguageValueRecord v = MakeUndefined();
            EXPECT_EQ(0, import.ReadColumn(c, &v));
            if (c == 3) {
                EXPECT_EQ(kLvFixedString, v.type) << "a column not entered reads as a fixed string";
            }
            row += (c > 1 ? "|" : "") + TextOf(v);
            // A text value holds its characters through a handle, so each value is cleared before
            // the next one is read.
            ClearValue(v);
        }
        rows.push_back(row);
    }
    EXPECT_EQ((std::vector<std::string> { "1|Ann|Oslo", "2|Bob|Rome", "3|it's|Kyiv" }), rows);
    // Stop closes the cursor, and the object can then be started again.
    EXPECT_EQ(0, import.Stop());
    EXPECT_FALSE(import.RecordSet()->IsCursorOpen());
    // Started again, the same object reads the table anew.
    ASSERT_EQ(0, import.Start("people"));
    ASSERT_EQ(0, import.Run(1));
    EXPECT_EQ(0, import.Next());
    EXPECT_FALSE(import.AtEnd());
}

TEST_F(OdbcTablesTest, ABlobColumnIsImportedWithItsBytes)
{
    // The bytes include a zero and one above 127, which would expose a path that treats the data
    // as text.
    Run("CREATE TABLE files (data BLOB)");
    Run("INSERT INTO files VALUES (x'00FF1041')");
    ImportTable import(db);
    import.SetColumnType(1, kLvBlob, 0);
    ASSERT_EQ(0, import.Start("files"));
    ASSERT_EQ(0, import.Run(1)) << import.RecordSet()->GetError().message;
    ASSERT_EQ(0, import.Next());
    ASSERT_FALSE(import.AtEnd());
    LanguageValueRecord v = MakeUndefined();
    ASSERT_EQ(0, import.ReadColumn(1, &v));
    ASSERT_EQ(kLvBlob, v.type);
    ASSERT_EQ(4, v.Get<int32_t>(kLvDataSize));
    // The explicit length matters: the first byte is zero, so a string made from the literal alone
    // would be empty.
    EXPECT_EQ(std::string("\x00\xFF\x10\x41", 4), std::string(*v.DataHandle(), 4));
    ClearValue(v);
}

TEST_F(OdbcTablesTest, AfterAFailedStartEveryStepAnswersAtOnce)
{
    ImportTable import(db);
    EXPECT_NE(0, import.Start("missing"));
    EXPECT_EQ(CODBCError::kOdbc, import.RecordSet()->GetError().kind);
    // The driver's own message has to come through, recognised by the name of the absent table in
    // it.
    EXPECT_NE(std::string::npos, import.RecordSet()->GetError().message.find("missing"))
        << import.RecordSet()->GetError().message;
    // At the end already, so a loop of the usual form makes no pass after a failed start.
    EXPECT_TRUE(import.AtEnd());
    EXPECT_EQ(1, import.Run(2));
    EXPECT_EQ(1, import.Next());
    LanguageValueRecord v = MakeUndefined();
    EXPECT_EQ(1, import.ReadColumn(1, &v));
    EXPECT_EQ(kLvUndefined, v.type) << "nothing was read";
    EXPECT_FALSE(import.RecordSet()->IsPrepared());
}

TEST_F(OdbcTablesTest, RecordsAreExportedThroughOnePreparedInsert)
{
    struct Case {
        const char* what;
        std::vector<int16_t> columns; // positions in the table's column list
        const char* sql;
        const char* query;
        std::vector<std::string> rows;
    } cases[] = {
        { "one field", { 2 }, "INSERT INTO people (name) VALUES (?)", "SELECT name FROM people",
          { "v1", "v2" } },
        { "three fields", { 1, 2, 3 }, "INSERT INTO people (id, name, score) VALUES (?, ?, ?)",
          "SELECT id, name, score FROM people ORDER BY id", { "1|v1|1.5", "2|v2|3.0" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Run("DROP TABLE IF EXISTS people");
        Run("CREATE TABLE people (id INTEGER, name TEXT, score REAL)");
        // Made anew for each case, after the table was recreated, since a list keeps the columns
        // it has once read.
        ListColumn columns(db, "people");
        ExportTable exporter(db);
        EXPECT_EQ(0, exporter.SetTableName("people"));
        for (int16_t column : c.columns) {
            const uint8_t type = column == 1 ? kLvLong : column == 2 ? kLvText : kLvReal;
            // A long is declared with 4 bytes and a real with 8; a text has no fixed size and gets
            // 0.
            exporter.AddParam(column, type, type == kLvLong ? 4 : type == kLvReal ? 8 : 0);
        }
        ASSERT_EQ(0, exporter.PrepareInsert(columns)) << exporter.RecordSet()->GetError().message;
        // The positions given to AddParam are turned into names through the column list: position
        // 2 alone gives INSERT INTO people (name).
        EXPECT_EQ(c.sql, exporter.Sql());
        for (int row = 1; row <= 2; ++row) {
            for (size_t k = 0; k < c.columns.size(); ++k) {
                const int16_t column = c.columns[k];
                const std::string name = "v" + std::to_string(row);
                LanguageValueRecord v = column == 1 ? MakeLong(row)
                                        : column == 2 ? MakeText(name.data(), int32_t(name.size()))
                                                      : MakeReal(row * 1.5);
                // Parameters are numbered by their order in the INSERT, not by table column: in
                // the first case parameter 1 is column 2.
                EXPECT_EQ(0, exporter.SetParam(int16_t(k + 1), v));
                // Cleared before Execute runs, so SetParam must have taken what it needs from the
                // value; the rows compared below depend on that.
                ClearValue(v);
            }
            // The statement is prepared once and executed for each row with fresh parameter
            // values.
            ASSERT_EQ(0, exporter.Execute()) << exporter.RecordSet()->GetError().message;
        }
        EXPECT_EQ(c.rows, Rows(c.query));
        LanguageValueRecord none = MakeLong(1);
        EXPECT_EQ(1, exporter.SetParam(int16_t(c.columns.size() + 1), none)) << "no such parameter";
    }
}

// Batches of rows, as statements of many rows or through the driver's arrays: every
// row of a batch in place, a last batch of fewer rows, and a batch with a row the
// table refuses failing whole inside a transaction rolled back.
TEST_F(OdbcTablesTest, BatchesOfRowsGoInWholeOrFailWhole)
{
    struct Case {
        // Chooses between one INSERT that lists many rows and the driver's parameter arrays; both
        // have to give the same result.
        bool manyRows;
        int16_t rows;    // rows of the batch sent
        int32_t refused; // the row the table refuses, 0 none
    } cases[] = { { true, 5, 0 }, { true, 3, 0 }, { true, 1, 0 }, { true, 5, 4 },
                  { false, 5, 0 }, { false, 3, 0 }, { false, 5, 4 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.manyRows ? "many rows " : "arrays ") + std::to_string(c.rows) + " refused " +
                     std::to_string(c.refused));
        Run("DROP TABLE IF EXISTS people");
        // Row numbers start at 1, so a refused value of 0 makes a CHECK that lets every row
        // through. With 4, rows 1 to 3 and 5 are acceptable and only the fourth breaks the rule.
        Run("CREATE TABLE people (id INTEGER CHECK (id <> " + std::to_string(c.refused) + "), name TEXT)");
        ListColumn columns(db, "people");
        ExportTable exporter(db);
        exporter.SetTableName("people");
        exporter.AddParam(1, kLvLong, 4);
        exporter.AddParam(2, kLvAlpha, 20);
        // The batch size is asked for before PrepareInsert, since the statement's shape depends on
        // it; BatchRows then tells how many rows were granted.
        exporter.AskBatchRows(5, c.manyRows);
        ASSERT_EQ(0, exporter.PrepareInsert(columns)) << exporter.RecordSet()->GetError().message;
        ASSERT_EQ(5, exporter.BatchRows());
        EXPECT_EQ(c.manyRows, exporter.ManyRowStatements());
        // One transaction spans the batch, so the rollback further down can take back whatever
        // part of it was inserted.
        ASSERT_EQ(0, db.SetManualCommit());
        // Announces how many rows this batch brings, which may be fewer than the 5 prepared for,
        // as in the cases with 3 rows and 1.
        ASSERT_EQ(0, exporter.BeginRows(c.rows));
        std::vector<std::string> expected;
        for (int32_t row = 1; row <= c.rows; ++row) {
            const std::string name = "p" + std::to_string(row);
            LanguageValueRecord id = MakeLong(row);
            LanguageValueRecord text = MakeText(name.data(), int32_t(name.size()));
            // The third argument is the row within the batch, counted from 1.
            EXPECT_EQ(0, exporter.SetParam(1, id, row));
            EXPECT_EQ(0, exporter.SetParam(2, text, row));
            ClearValue(id);
            ClearValue(text);
            expected.push_back(std::to_string(row) + "|" + name);
        }
        const bool refused = c.refused != 0;
        EXPECT_EQ(refused ? 1 : 0, exporter.ExecuteRows(c.rows));
        EXPECT_EQ(0, refused ? db.Rollback() : db.Commit());
        // Back to automatic commit, so that the DROP and CREATE of the next case take effect by
        // themselves.
        ASSERT_EQ(0, db.SetAutoCommit());
        // Read only after the commit or rollback, because Rows uses a separate connection. A
        // refused batch must leave nothing, not even the rows before the refused one.
        EXPECT_EQ(refused ? std::vector<std::string>() : expected, Rows("SELECT id, name FROM people ORDER BY id"));
    }
}

TEST_F(OdbcTablesTest, AColumnTheTableLacksStopsBeforeAnythingIsPrepared)
{
    Run("CREATE TABLE people (id INTEGER)");
    ListColumn columns(db, "people");
    ExportTable exporter(db);
    exporter.SetTableName("people");
    exporter.AddParam(1, kLvLong, 4);
    // The table has one column, so position 2 finds no name in the column list.
    exporter.AddParam(2, kLvText, 0);
    EXPECT_EQ(1, exporter.PrepareInsert(columns));
    EXPECT_FALSE(exporter.RecordSet()->IsPrepared());
    EXPECT_EQ("", exporter.Sql());
    // No parameter was refused by the driver, so the text kept for binding failures stays empty.
    EXPECT_EQ("", exporter.ErrorText());
    EXPECT_EQ(1, exporter.Execute());
}

TEST_F(OdbcTablesTest, NamesWithABlankOrAQuoteAreExportedAndImportedAgain)
{
    EXPECT_EQ('"', IdentifierQuoteOf(db));
    // The bare name, with single quote characters, is what the list, the export and the import
    // receive; only the composed SQL doubles them.
    const std::string table = "Order \"2\"";
    Run("CREATE TABLE \"Order \"\"2\"\"\" (\"first name\" TEXT, id INTEGER)");
    ListColumn columns(db, table);
    ExportTable exporter(db);
    exporter.SetTableName(table);
    exporter.AddParam(1, kLvText, 0);
    exporter.AddParam(2, kLvLong, 4);
    ASSERT_EQ(0, exporter.PrepareInsert(columns)) << exporter.RecordSet()->GetError().message;
    EXPECT_EQ("INSERT INTO \"Order \"\"2\"\"\" (\"first name\", id) VALUES (?, ?)", exporter.Sql());
    for (const char* name : { "Ann", "Bob" }) {
        LanguageValueRecord v = MakeText(name, int32_t(std::strlen(name)));
        LanguageValueRecord n = MakeLong(int32_t(std::strlen(name)));
        exporter.SetParam(1, v);
        exporter.SetParam(2, n);
        ClearValue(v);
        ASSERT_EQ(0, exporter.Execute()) << exporter.RecordSet()->GetError().message;
    }
    EXPECT_EQ((std::vector<std::string> { "Ann|3", "Bob|3" }),
              Rows("SELECT \"first name\", id FROM \"Order \"\"2\"\"\" ORDER BY 1"));

    ImportTable import(db);
    // No column type was set, so the text column is read as a fixed string, which TextOf also
    // handles.
    ASSERT_EQ(0, import.Start(table)) << import.RecordSet()->GetError().message;
    ASSERT_EQ(0, import.Run(2));
    std::vector<std::string> names;
    for (import.Next(); !import.AtEnd(); import.Next()) {
        LanguageValueRecord v = MakeUndefined();
        import.ReadColumn(1, &v);
        names.push_back(TextOf(v));
        ClearValue(v);
    }
    // The SELECT has no ORDER BY, so the order of the rows is not relied on.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string> { "Ann", "Bob" }), names);
}

} // namespace

namespace {

// A statement whose driver refuses to bind one parameter.
class RefusingRecordSet : public CODBCRecordSet {
public:
    RefusingRecordSet(CODBCDatabase& db, int16_t refused) : CODBCRecordSet(db), fRefused(refused) {}
    // For the chosen number it reports an error and never reaches the real binding; other numbers
    // are bound as usual.
    int16_t AddParameter(int16_t number, int16_t ioType, int16_t cType, int16_t sqlType, int32_t columnSize,
                         bool atExecution) override
    {
        if (number == fRefused) {
            // Set here because the base class, which would record an error of its own, is not
            // called.
            fError.kind = CODBCError::kOther;
            return 1;
        }
        return CODBCRecordSet::AddParameter(number, ioType, cType, sqlType, columnSize, atExecution);
    }

private:
    int16_t fRefused;
};

TEST_F(OdbcTablesTest, ABindingFailureNamesTheParameter)
{
    Run("CREATE TABLE people (id INTEGER, name TEXT, score REAL)");
    ListColumn columns(db, "people");
    // The export takes over the record set and uses it in place of one of its own, which is how
    // the refusal gets into PrepareInsert.
    ExportTable exporter(db, std::make_unique<RefusingRecordSet>(db, 2));
    exporter.SetTableName("people");
    exporter.AddParam(1, kLvLong, 4);
    exporter.AddParam(2, kLvText, 0);
    exporter.AddParam(3, kLvReal, 8);
    EXPECT_EQ(1, exporter.PrepareInsert(columns));
    // Compared letter by letter, so a change to the message has to be made here too. The number is
    // the refused parameter's.
    EXPECT_EQ("An error occured while binding column number : 2", exporter.ErrorText());
    EXPECT_EQ(CODBCError::kOther, exporter.RecordSet()->GetError().kind);
    // The record set would have accepted parameter 3, so its absence shows that the loop stopped
    // at 2.
    EXPECT_EQ(nullptr, exporter.RecordSet()->GetParameter(3)) << "binding stops at the first failure";
}

} // namespace
