// The connection, the record set and the value buffers against the SQLite ODBC driver.
#include "net/odbc/OdbcRecordSet.h"

#include "tests/net/odbc/OdbcFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using odbctest::OdbcTest;

// Tests on this fixture start with an open connection; those on OdbcTest itself begin unconnected.
// The member db outlives every record set declared in a test body, so a record set's destructor
// still finds its database object.
class OdbcRecordSetTest : public OdbcTest {
protected:
    // The override hides the base version, so the base must be called explicitly. A fatal failure
    // here makes googletest skip the test body, so no test runs on a failed connection.
    void SetUp() override
    {
        OdbcTest::SetUp();
        ASSERT_EQ(0, db.Connect("SevenQ", "ann", "secret")) << db.GetError().message;
    }
    // Runs one statement through the full cycle of prepare, execute and close. The length given to
    // Prepare counts the terminating zero, hence size() + 1 here and in the tests. A failing
    // ASSERT leaves Run but not the calling test, which goes on to its own checks.
    void Run(const std::string& sql)
    {
        CODBCRecordSet rs(db);
        ASSERT_EQ(0, rs.Prepare(sql.c_str(), sql.size() + 1)) << rs.GetError().message;
        ASSERT_EQ(0, rs.Execute()) << rs.GetError().message;
        rs.Close();
    }
    CODBCDatabase db;
};

// Connect answers 1 on failure and 0 on success, with the details in GetError(). IM002 is the
// state for a data source name that cannot be found, so no driver has been reached yet.
TEST_F(OdbcTest, AFailingConnectKeepsTheDriverManagersSqlState)
{
    CODBCDatabase db;
    EXPECT_EQ(1, db.Connect("NoSuchSource", nullptr, nullptr));
    EXPECT_FALSE(db.IsConnected());
    EXPECT_EQ(CODBCError::kOdbc, db.GetError().kind);
    EXPECT_EQ("IM002", db.GetError().GetSQLState());
    EXPECT_FALSE(db.GetError().message.empty());
    EXPECT_EQ(0, db.Disconnect()) << "not connected: nothing to do";
}

TEST_F(OdbcRecordSetTest, TheDisplayNameNeverShowsThePassword)
{
    EXPECT_EQ("DSN=SevenQ;UID=ann", db.GetDisplayName());
    EXPECT_TRUE(db.AutoCommit());
    EXPECT_EQ(0, db.Commit()) << "auto-commit: nothing to commit";
    EXPECT_EQ(0, db.Rollback());
    EXPECT_EQ(0, db.Disconnect());
    // The name is built from the current connection: after Disconnect the frame stays and both
    // values are empty.
    EXPECT_EQ("DSN=;UID=", db.GetDisplayName());
}

TEST(OdbcConnectionString, DsnAndUidAreTakenWithoutRegardToCase)
{
    // The cases cover a value ended by a semicolon, a value ended by the end of the text
    // (uid=bob), an unrelated attribute between the two, and a text with neither key, which yields
    // two empty strings.
    struct Case {
        const char* text;
        const char* dsn;
        const char* uid;
    } cases[] = {
        { "DSN=Sales;UID=ann;PWD=x;", "Sales", "ann" },
        { "dsn=Sales;Database=a;uid=bob", "Sales", "bob" },
        { "UID=ann;DSN=Sales;", "Sales", "" }, // the UID is searched after the DSN
        { "Driver=x;", "", "" },
    };
    for (const Case& c : cases) {
        std::string dsn, uid;
        CODBCDatabase::ParseConnectionString(c.text, dsn, uid);
        EXPECT_EQ(c.dsn, dsn) << c.text;
        EXPECT_EQ(c.uid, uid) << c.text;
    }
}

// DriverConnect has three results: 0 connected, 1 failed, 2 cancelled by the user. Cancelling is
// no error, so the error kind stays kNone and callers must test for 2 separately.
TEST_F(OdbcTest, TheLoginPromptBuildsTheConnectionAndCancelGivesTwo)
{
    CODBCDatabase db;
    std::vector<std::string> seen;
    // The callback stands in for the login dialog: it receives the available data sources, fills
    // in the answer and returns false for cancel. This one writes to the local variable seen, so
    // it must not stay installed after the test.
    TheOdbcLoginPrompt() = [&](const std::vector<std::string>& sources, OdbcLoginAnswer&) {
        seen = sources;
        return false;
    };
    EXPECT_EQ(2, db.DriverConnect());
    EXPECT_FALSE(db.IsConnected());
    EXPECT_EQ(CODBCError::kNone, db.GetError().kind);
    EXPECT_NE(std::find(seen.begin(), seen.end(), "SevenQ"), seen.end());
    TheOdbcLoginPrompt() = [&](const std::vector<std::string>&, OdbcLoginAnswer& a) {
        // A semicolon separates attributes in a connection string, so this password cannot be
        // inserted as it is without ending its value early. Neither it nor its key may appear in
        // the string that is kept.
        a = { "SevenQ", "ann", "pa;ss" };
        return true;
    };
    EXPECT_EQ(0, db.DriverConnect()) << db.GetError().message;
    EXPECT_TRUE(db.IsConnected());
    EXPECT_EQ("DSN=SevenQ;UID=ann", db.GetDisplayName());
    EXPECT_EQ(std::string::npos, db.ConnectionString().find("pa;ss"));
    EXPECT_EQ(std::string::npos, db.ConnectionString().find("PWD"));
    // The prompt is shared beyond this test, so it is reset at the end. The checks above are
    // EXPECTs, which do not return early, so this line is reached even when one of them fails.
    TheOdbcLoginPrompt() = nullptr;
}

TEST_F(OdbcRecordSetTest, ExecuteBeforePrepareFailsAndABadStatementTellsWhy)
{
    CODBCRecordSet rs(db);
    EXPECT_EQ(1, rs.Execute());
    const std::string bad = "SELEC nothing";
    // The driver may defer the check to the execution.
    EXPECT_EQ(1, rs.Prepare(bad.c_str(), bad.size() + 1) != 0 ? 1 : rs.Execute());
    // Whichever of the two calls fails, the reason is found in the same place, the record set's
    // own error.
    EXPECT_EQ(CODBCError::kOdbc, rs.GetError().kind);
    EXPECT_FALSE(rs.GetError().message.empty());
}

TEST_F(OdbcRecordSetTest, ALongColumnIsReadInPiecesAndTheRowsEnd)
{
    Run("CREATE TABLE t (v TEXT)");
    // The repeating alphabet makes errors at the joints visible: a piece of 255 characters is 9
    // alphabets and 21 letters, so losing or doubling one shifts everything behind it. Letters
    // alone also need no quoting in the SQL literal below.
    const std::string value = [] {
        std::string s;
        for (int i = 0; i < 20000; ++i)
            s += char('a' + i % 26);
        return s;
    }();
    Run("INSERT INTO t VALUES ('" + value + "')");
    CODBCRecordSet rs(db);
    const std::string sql = "SELECT v FROM t";
    ASSERT_EQ(0, rs.Prepare(sql.c_str(), sql.size() + 1));
    // Columns are declared after Prepare and before Execute. The declared 255 does not limit the
    // result: all 20,000 characters arrive, and the indicator gives the full length.
    ASSERT_EQ(0, rs.AddColumn(1, SQL_C_CHAR, 255, true));
    ASSERT_EQ(0, rs.Execute()) << rs.GetError().message;
    EXPECT_TRUE(rs.IsCursorOpen());
    ASSERT_EQ(0, rs.MoveNext()) << rs.GetError().message;
    EXPECT_FALSE(rs.IsAtEnd());
    CODBCColumn* c = rs.GetColumn(1);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(20000, c->Buffer().Indicator(1));
    EXPECT_EQ(value, c->Buffer().GetString(1));
    // Running out of rows is a success, not an error. A reading loop therefore has to ask
    // IsAtEnd() after each MoveNext(); the return value alone would never stop it.
    EXPECT_EQ(0, rs.MoveNext());
    EXPECT_TRUE(rs.IsAtEnd());
    EXPECT_EQ(0, rs.MoveNext()) << "after the end, again the end";
    EXPECT_TRUE(rs.IsAtEnd());
    EXPECT_EQ(0, rs.Close());
}

TEST_F(OdbcRecordSetTest, ParametersAreReplacedAndSentAtExecution)
{
    Run("CREATE TABLE t (n INTEGER, b BLOB)");
    CODBCRecordSet rs(db);
    const std::string sql = "INSERT INTO t VALUES (?, ?)";
    ASSERT_EQ(0, rs.Prepare(sql.c_str(), sql.size() + 1));
    ASSERT_EQ(0, rs.AddParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, false));
    ASSERT_EQ(0, rs.GetParameter(1)->Buffer().SetLong(1, 5));
    // Adding parameter 1 again discards the first one with its value 5. The test fetches the
    // parameter anew before setting 7, and 7 is what the table must hold.
    ASSERT_EQ(0, rs.AddParameter(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, false)); // replaces
    ASSERT_EQ(0, rs.GetParameter(1)->Buffer().SetLong(1, 7));
    // With the last argument true the parameter is not bound at once. Its value of 3,000 bytes may
    // then exceed the declared 100, because SetBinary is told to let the buffer grow.
    ASSERT_EQ(0, rs.AddParameter(2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, 100, true));
    CODBCParameter* p = rs.GetParameter(2);
    ASSERT_FALSE(p->IsBound());
    const std::string bytes(3000, '\x5a');
    ASSERT_EQ(0, p->Buffer().SetBinary(1, bytes.data(), uint32_t(bytes.size()), true)) << "takes the value's size";
    ASSERT_EQ(0, rs.Execute()) << rs.GetError().message;
    rs.Close();

    CODBCRecordSet q(db);
    // The length alone would not show that binary data arrived, since these bytes stored as text
    // would also count 3,000. typeof tells the two apart.
    const std::string select = "SELECT n, length(b), typeof(b) FROM t";
    ASSERT_EQ(0, q.Prepare(select.c_str(), select.size() + 1));
    ASSERT_EQ(0, q.AddColumn(1, SQL_C_SLONG, 0, false));
    ASSERT_EQ(0, q.AddColumn(2, SQL_C_SLONG, 0, false));
    ASSERT_EQ(0, q.AddColumn(3, SQL_C_CHAR, 20, false));
    ASSERT_EQ(0, q.Execute());
    ASSERT_EQ(0, q.MoveNext());
    EXPECT_EQ(7, q.GetColumn(1)->Buffer().GetLong(1));
    EXPECT_EQ(3000, q.GetColumn(2)->Buffer().GetLong(1));
    EXPECT_EQ("blob", q.GetColumn(3)->Buffer().GetString(1));
}

// The record set outlives its connection here. Disconnect must release the prepared statement
// itself; afterwards Close has nothing left to do and succeeds, while Prepare reports 1.
TEST_F(OdbcRecordSetTest, DisconnectDetachesTheRecordSets)
{
    CODBCRecordSet rs(db);
    const std::string sql = "SELECT 1";
    ASSERT_EQ(0, rs.Prepare(sql.c_str(), sql.size() + 1));
    ASSERT_EQ(0, db.Disconnect()) << db.GetError().GetSQLState() << " " << db.GetError().message;
    EXPECT_EQ(0, rs.Close());
    EXPECT_EQ(1, rs.Prepare(sql.c_str(), sql.size() + 1)) << "no statement without a connection";
}

// ------------------------------------------------------------------ buffers

TEST(OdbcVariant, ElementSizesFollowTheCType)
{
    // The length matters for character and binary buffers alone: 10 characters take 11 bytes, 20
    // binary bytes take 20. Fixed types ignore it; a timestamp is six 16-bit fields and a 4-byte
    // fraction, 16 in all. An unknown type gives 0 whatever the length.
    struct Case {
        int16_t cType;
        int32_t length;
        uint32_t size;
    } cases[] = {
        // A character buffer holds the language's longest text and its terminator, so
        // no text parameter is cut; other buffers stop at 32,700 bytes.
        { SQL_C_CHAR, 10, 11 },      { SQL_C_CHAR, 40000, 32768 }, { SQL_C_SSHORT, 0, 2 },  { SQL_C_SLONG, 0, 4 },
        { SQL_C_FLOAT, 0, 4 },       { SQL_C_DOUBLE, 0, 8 },        { SQL_C_TYPE_DATE, 0, 6 }, { SQL_C_TYPE_TIME, 0, 6 },
        { SQL_C_TYPE_TIMESTAMP, 0, 16 }, { SQL_C_BIT, 0, 1 },     { SQL_C_BINARY, 20, 20 }, { SQL_C_BINARY, 40000, 32700 },
        { 99, 10, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.size, CODBCVariant::ElementSizeFor(c.cType, c.length)) << c.cType;
}

// Elements count from 1, so of two elements 2 is valid and 3 is refused. Setters do not convert: a
// short is refused by a long buffer although it would fit. Getters have no error result, so index
// 0 simply reads as 0.
TEST(OdbcVariant, SettersRefuseOtherTypesAndIndexes)
{
    CODBCVariant v(SQL_C_SLONG, 0, 2);
    ASSERT_EQ(0, v.Allocate());
    EXPECT_EQ(0, v.SetLong(2, 42));
    EXPECT_EQ(1, v.SetLong(3, 1));
    EXPECT_EQ(1, v.SetShort(1, 1));
    EXPECT_EQ(1, v.SetDouble(1, 1));
    EXPECT_EQ(42, v.GetLong(2));
    EXPECT_EQ(0, v.GetLong(0));
    EXPECT_EQ("", v.GetString(2)) << "numbers give no text";
}

TEST(OdbcVariant, CharactersAreCutAndRead)
{
    CODBCVariant v(SQL_C_CHAR, 255, 1);
    ASSERT_EQ(0, v.Allocate());
    const std::string big(400, 'x');
    EXPECT_EQ(0, v.SetChar(1, big.data(), uint32_t(big.size())));
    // The setter reports success although 400 characters do not fit. The indicator then holds the
    // element size, 255 characters plus the terminator.
    EXPECT_EQ(256, v.Indicator(1));
    // Just "T" and "1" among these read as true. Numbers are taken from the text, "2.5" losing its
    // fraction as a long, and text that is no number gives 0, which looks the same as a real zero.
    struct Case {
        const char* text;
        bool boolean;
        int32_t number;
        double real;
    } cases[] = { { "T", true, 0, 0 }, { "yes", false, 0, 0 }, { "1", true, 1, 1 }, { "-12", false, -12, -12 },
                  { "2.5", false, 2, 2.5 }, { "", false, 0, 0 } };
    for (const Case& c : cases) {
        // The element is reused, so each shorter text must fully replace the longer one before it.
        EXPECT_EQ(0, v.SetChar(1, c.text, uint32_t(strlen(c.text))));
        EXPECT_EQ(c.boolean, v.GetBoolean(1)) << c.text;
        EXPECT_EQ(c.number, v.GetLong(1)) << c.text;
        EXPECT_DOUBLE_EQ(c.real, v.GetDouble(1)) << c.text;
        EXPECT_EQ(c.text, v.GetString(1));
    }
    // NULL is held in the indicator, not in the data, so writing it here imitates a driver's
    // answer. The getters return 0 and empty text for it; IsNull() is needed to tell it from a
    // real value.
    v.Indicator(1) = SQL_NULL_DATA;
    EXPECT_TRUE(v.IsNull(1));
    EXPECT_EQ(0, v.GetLong(1));
    EXPECT_EQ("", v.GetString(1));
}

TEST(OdbcVariant, DatesAndTimesCrossTheLanguagesValues)
{
    CODBCVariant date(SQL_C_TYPE_DATE, 0, 1);
    ASSERT_EQ(0, date.Allocate());
    // The arguments are year, month, day. A day of 0 replaces the whole date, not just the day:
    // May 2020 becomes January 1753.
    EXPECT_EQ(0, date.SetDate(1, 2020, 5, 0));
    EXPECT_EQ(1753, date.GetDate(1).year) << "a date without day is the first date";
    EXPECT_EQ(1, date.GetDate(1).month);

    CODBCVariant time(SQL_C_TYPE_TIME, 0, 1);
    ASSERT_EQ(0, time.Allocate());
    // A time value is the number of seconds since midnight: 47109 = 13 * 3600 + 5 * 60 + 9, or
    // 13:05:09. Copying it back must give the same number.
    ASSERT_EQ(0, SetFromValueRecord(time, false, MakeTime(47109), 1));
    EXPECT_EQ(13, time.GetTime(1).hour);
    EXPECT_EQ(5, time.GetTime(1).minute);
    EXPECT_EQ(9, time.GetTime(1).second);
    LanguageValueRecord back = MakeTime(0);
    ASSERT_EQ(0, CopyColumnToValue(time, back));
    EXPECT_EQ(47109, back.Long());

    LanguageValueRecord d = MakeDate(0, 0, 0);
    // MakeDate takes day, month, year, the reverse of SetDate. The record keeps them in that order
    // as 16-bit values at 2, 4 and 6.
    ASSERT_EQ(0, SetFromValueRecord(date, false, MakeDate(24, 12, 1999), 1));
    ASSERT_EQ(0, CopyColumnToValue(date, d));
    EXPECT_EQ(24, d.Get<int16_t>(2));
    EXPECT_EQ(12, d.Get<int16_t>(4));
    EXPECT_EQ(1999, d.Get<int16_t>(6));
}

// Fractions are cut towards zero, so -2.9 gives -2. Out-of-range reals must be limited before the
// cast, which C++ leaves undefined for them. NaN compares false with any bound and needs its own
// case. Shorts need their own limits: the largest long, 2147483647, narrowed to 16 bits would
// become -1.
TEST(OdbcVariant, RealsIntoIntegersAreClamped)
{
    struct Case {
        double real;
        int32_t asLong;
        int16_t asShort;
    } cases[] = {
        { 2.9, 2, 2 },
        { -2.9, -2, -2 },
        { 1e12, std::numeric_limits<int32_t>::max(), std::numeric_limits<int16_t>::max() },
        { -1e12, std::numeric_limits<int32_t>::min(), std::numeric_limits<int16_t>::min() },
        { std::nan(""), 0, 0 },
    };
    for (const Case& c : cases) {
        CODBCVariant l(SQL_C_SLONG, 0, 1), s(SQL_C_SSHORT, 0, 1);
        ASSERT_EQ(0, l.Allocate());
        ASSERT_EQ(0, s.Allocate());
        ASSERT_EQ(0, SetFromValueRecord(l, false, MakeReal(c.real), 1));
        ASSERT_EQ(0, SetFromValueRecord(s, false, MakeReal(c.real), 1));
        EXPECT_EQ(c.asLong, l.GetLong(1)) << c.real;
        EXPECT_EQ(c.asShort, s.GetShort(1)) << c.real;
    }
}

TEST(OdbcTypes, TheMappingTables)
{
    // Several SQL types share one value type, so the mapping cannot be reversed: SQL_VARCHAR
    // becomes kLvAlpha, which maps back to SQL_CHAR, and SQL_BIGINT comes back as SQL_INTEGER. An
    // unknown code gives kLvUndefined.
    struct Sql {
        int16_t sql;
        uint8_t value;
    } sqls[] = { { SQL_CHAR, kLvAlpha }, { SQL_VARCHAR, kLvAlpha }, { SQL_DECIMAL, kLvReal }, { SQL_INTEGER, kLvLong },
                 { SQL_BIGINT, kLvLong }, { SQL_SMALLINT, kLvInteger }, { SQL_TYPE_DATE, kLvDate },
                 { SQL_TYPE_TIME, kLvTime }, { SQL_TYPE_TIMESTAMP, kLvFixedString }, { SQL_LONGVARCHAR, kLvText },
                 { SQL_WVARCHAR, kLvText }, { SQL_BIT, kLvBoolean }, { SQL_VARBINARY, kLvBlob }, { 77, kLvUndefined } };
    for (const Sql& c : sqls)
        EXPECT_EQ(c.value, SQLTypeToValueType(c.sql)) << c.sql;
    // The SQL type and the C type are chosen independently: a picture goes out as SQL_CHAR but is
    // held in a binary buffer.
    struct Value {
        uint8_t value;
        int16_t sql, c;
    } values[] = { { kLvReal, SQL_DOUBLE, SQL_C_DOUBLE },          { kLvText, SQL_LONGVARCHAR, SQL_C_CHAR },
                   { kLvPicture, SQL_CHAR, SQL_C_BINARY },          { kLvBlob, SQL_LONGVARBINARY, SQL_C_BINARY },
                   { kLvDate, SQL_DATE, SQL_C_TYPE_DATE },          { kLvBoolean, SQL_BIT, SQL_C_BIT },
                   { kLvIntegerArray, SQL_SMALLINT, SQL_C_SHORT },  { kLvLongArray, SQL_INTEGER, SQL_C_SLONG },
                   { kLvTime, SQL_TIME, SQL_C_TYPE_TIME },          { kLvTimeArray, SQL_CHAR, SQL_C_TYPE_TIME },
                   { kLvAlpha, SQL_CHAR, SQL_C_CHAR },              { kLvFixedString, SQL_CHAR, SQL_C_CHAR } };
    for (const Value& c : values) {
        EXPECT_EQ(c.sql, ValueTypeToSQLType(c.value)) << int(c.value);
        EXPECT_EQ(c.c, ValueTypeToCType(c.value)) << int(c.value);
    }
    EXPECT_EQ(0, DefaultColumnSize(SQL_VARCHAR));
    EXPECT_EQ(1, DefaultColumnSize(-11));
    // This test is narrower than the value mapping: SQL_WVARCHAR also becomes kLvText, yet does
    // not count as a character type here.
    EXPECT_TRUE(IsCharacterSQLType(SQL_LONGVARCHAR));
    EXPECT_FALSE(IsCharacterSQLType(SQL_WVARCHAR));
}

} // namespace

namespace {

// No installed driver executes asynchronously, so the driver's "still executing" answers are
// played by the call itself: the statement is retried until the driver has an answer, and the
// other processes get their turn before every attempt.
TEST(OdbcAsynchronousCalls, AStillExecutingCallIsRetriedAndYieldsBetweenAttempts)
{
    struct Case {
        int stillExecuting;
        SQLRETURN last;
    };
    const Case cases[] = {
        { 0, SQL_SUCCESS }, { 1, SQL_SUCCESS_WITH_INFO }, { 4, SQL_ERROR }, { 2, SQL_NO_DATA },
    };
    for (const Case& c : cases) {
        // Neither object is connected: Repeat works on the callable alone.
        CODBCDatabase db;
        CODBCRecordSet set(db);
        int yields = 0, attempts = 0;
        std::vector<int> yieldsBeforeAttempt;
        set.SetIdleCallback([&] { ++yields; });
        // The callable notes how many yields came before it, then answers "still executing" for
        // the first stillExecuting attempts. With 2 it is called three times and records 1, 2, 3:
        // there is a yield even before the first attempt. Errors and SQL_NO_DATA end the loop like
        // a success and are returned unchanged.
        const SQLRETURN r = set.Repeat([&] {
            yieldsBeforeAttempt.push_back(yields);
            return ++attempts <= c.stillExecuting ? SQLRETURN(SQL_STILL_EXECUTING) : c.last;
        });
        EXPECT_EQ(c.last, r) << c.stillExecuting;
        EXPECT_EQ(c.stillExecuting + 1, attempts);
        for (size_t i = 0; i < yieldsBeforeAttempt.size(); ++i)
            EXPECT_EQ(int(i) + 1, yieldsBeforeAttempt[i]) << "a yield before attempt " << i + 1;
    }
    // Without asynchronous execution there is no callback: the call runs once.
    CODBCDatabase db;
    CODBCRecordSet set(db);
    int attempts = 0;
    EXPECT_EQ(SQL_SUCCESS, set.Repeat([&] { ++attempts; return SQLRETURN(SQL_SUCCESS); }));
    EXPECT_EQ(1, attempts);
}

}  // namespace
