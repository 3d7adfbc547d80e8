// The connection to an outside SQL database through the ODBC 3 driver manager, and the
// diagnostic record every ODBC object here carries. Operations answer 0 on success,
// 1 on failure (the diagnostic in the owner's CODBCError) and 2 where noted.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

class CODBCRecordSet;

class CODBCError {
public:
    enum : int16_t { kNone = 0, kOdbc = 1, kOther = 2 };

    int16_t kind = kNone;
    char sqlState[6] = {};
    int32_t nativeError = 0;
    std::string message; // ANSI bytes, no terminator
    bool hasMessage = false;

    void Reset();
    // Reads diagnostic record 1 of the handle; true when no record could be read (the
    // fields then keep what they held).
    bool Capture(SQLHANDLE handle, SQLSMALLINT handleType);
    // Marks a failed call and captures its diagnostic.
    void Fail(SQLHANDLE handle, SQLSMALLINT handleType);
    std::string GetSQLState() const { return std::string(sqlState, strnlen(sqlState, 5)); }
    // The message in the Mac character set.
    std::string MacMessage() const;
};

// Whether an ODBC return code counts as success.
inline bool OdbcOk(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

// What the login without a data source asks the user: the data source, user and
// password; false when the user cancels. The program's dialog fills it; tests script it.
struct OdbcLoginAnswer {
    std::string dsn, user, password;
};
using OdbcLoginPrompt = std::function<bool(const std::vector<std::string>& dataSources, OdbcLoginAnswer& answer)>;
OdbcLoginPrompt& TheOdbcLoginPrompt();

class CODBCDatabase {
public:
    CODBCDatabase();
    ~CODBCDatabase();
    CODBCDatabase(const CODBCDatabase&) = delete;
    CODBCDatabase& operator=(const CODBCDatabase&) = delete;

    int16_t AllocHandles();
    int16_t Connect(const char* dsn, const char* user, const char* password);
    // Through the login prompt: 0 connected, 1 failure, 2 cancelled.
    int16_t DriverConnect();
    int16_t Disconnect();
    int16_t SetAutoCommit();
    // Statements then run in a transaction that Commit or Rollback ends.
    int16_t SetManualCommit();
    // Whether the driver runs statements in transactions that can be rolled back.
    bool SupportsTransactions();
    int16_t Commit() { return EndTran(SQL_COMMIT); }
    int16_t Rollback() { return EndTran(SQL_ROLLBACK); }
    int16_t SetConnectionTimeout(int32_t value);
    int16_t GetConnectionTimeout(int32_t& out);
    int16_t EnableAsync();
    int16_t DisableAsync();
    int16_t IsAsyncEnabled(bool& out);
    int16_t GetAsyncMode(int16_t& out);
    bool SupportsDescribeParam();
    bool SupportsColumns();
    int16_t GetIdentifierQuote(char out[4]);
    std::string GetDisplayName() const;
    // The data source the connection was made to (at most 1024 characters).
    std::string DataSourceName() const { return fHasDsn ? fDsn.substr(0, 1024) : std::string(); }
    CODBCError& GetError() { return fError; }

    bool IsConnected() const { return fConnected; }
    bool AutoCommit() const { return fAutoCommit; }
    SQLHDBC ConnectionHandle() const { return fDbc; }
    // The completed connection string without its password item.
    const std::string& ConnectionString() const { return fConnectionString; }

    // Record sets register themselves.
    void AddRecordSet(CODBCRecordSet* rs) { fRecordSets.push_back(rs); }
    void RemoveRecordSet(CODBCRecordSet* rs);

    // Takes DSN and UID out of a completed connection string (keys without regard to case).
    static void ParseConnectionString(const std::string& text, std::string& dsn, std::string& uid);

private:
    int16_t EndTran(SQLSMALLINT what);
    bool SupportsFunction(SQLUSMALLINT fn);
    void ForgetNames();

    SQLHENV fEnv = SQL_NULL_HENV;
    SQLHDBC fDbc = SQL_NULL_HDBC;
    std::vector<CODBCRecordSet*> fRecordSets;
    bool fConnected = false;
    bool fAutoCommit = true;
    bool fAsync = false;
    int32_t fConnectionTimeout = 0;
    std::string fConnectionString;
    std::string fDsn, fUid, fPassword;
    bool fHasDsn = false, fHasUid = false;
    CODBCError fError;
};
