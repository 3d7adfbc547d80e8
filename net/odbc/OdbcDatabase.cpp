/*
 * Holds one ODBC environment and one connection handle, logs in by data source name or by a
 * prompted connection string, and captures the driver's diagnostics into one shared error.
 * AllocHandles makes the handles on first need, so connection attributes can be set before the
 * login and the login then uses the same handle. The int16_t methods answer 0 for success and 1
 * after putting the failure into fError; DriverConnect adds 2 when no login was made and no error
 * recorded. Disconnect frees the statements of the registered record sets before it ends the
 * connection, and keeps the environment for another login.
 */
#include "net/odbc/OdbcDatabase.h"

#include "net/odbc/OdbcRecordSet.h"
#include "toolbox/Text.h"

#include <odbcinst.h>

#include <algorithm>
#include <cctype>
#include <cstring>

// ------------------------------------------------------------------ CODBCError

void CODBCError::Reset()
{
    sqlState[0] = 0;
    message.clear();
    hasMessage = false;
    kind = kNone;
}

// Answers true when nothing was captured (null handle or no diagnostic record), leaving the
// earlier fields as they were. Only record 1, the driver's most important one, is read.
bool CODBCError::Capture(SQLHANDLE handle, SQLSMALLINT handleType)
{
    if (handle == SQL_NULL_HANDLE)
        return true;
    std::vector<SQLCHAR> work(255);
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLRETURN r = SQLGetDiagRec(handleType, handle, 1, state, &native, work.data(), SQLSMALLINT(work.size()), &length);
    // The reported length leaves out the terminator: 254 characters fit the 255 bytes, while 255
    // make the buffer grow to 256 and the record be read again. Reading a diagnostic record does
    // not consume it, so the second call gets the same one.
    if (OdbcOk(r) && length + 1 > SQLSMALLINT(work.size())) {
        // The whole message, however long.
        work.resize(size_t(length) + 1);
        r = SQLGetDiagRec(handleType, handle, 1, state, &native, work.data(), SQLSMALLINT(work.size()), &length);
    }
    if (!OdbcOk(r))
        return true;
    std::memcpy(sqlState, state, 6);
    sqlState[5] = 0;
    nativeError = native;
    message.assign(reinterpret_cast<const char*>(work.data()), size_t(std::min<int>(length, int(work.size()) - 1)));
    hasMessage = true;
    return false;
}

void CODBCError::Fail(SQLHANDLE handle, SQLSMALLINT handleType)
{
    // The kind is set before the capture, so a failure counts as an ODBC one even when the driver
    // offers no record for it.
    kind = kOdbc;
    Capture(handle, handleType);
}

std::string CODBCError::MacMessage() const
{
    std::string out(message);
    // The cast keeps the table index positive: where char is signed, byte 0xE9 would otherwise
    // index at -23. The stored message stays in its own encoding, as only the copy is converted.
    for (char& c : out)
        c = char(kAnsiToMac[uint8_t(c)]);
    return out;
}

OdbcLoginPrompt& TheOdbcLoginPrompt()
{
    // Made on first use and returned by reference, so whoever assigns to it installs the prompt
    // that DriverConnect calls.
    static OdbcLoginPrompt prompt;
    return prompt;
}

// ------------------------------------------------------------------ CODBCDatabase

CODBCDatabase::CODBCDatabase()
{
    // Keeps the installer library (the drivers' settings reader) linked and loaded.
    UWORD mode = 0;
    SQLGetConfigMode(&mode);
}

CODBCDatabase::~CODBCDatabase()
{
    // A successful Disconnect has already freed the connection handle and nulled it; after a
    // refused one it is freed below. The environment goes last because ODBC does not free it while
    // a connection handle exists on it.
    Disconnect();
    ForgetNames();
    for (CODBCRecordSet* rs : fRecordSets)
        rs->Detach(true);
    fRecordSets.clear();
    if (fDbc != SQL_NULL_HDBC)
        SQLFreeHandle(SQL_HANDLE_DBC, fDbc);
    if (fEnv != SQL_NULL_HENV)
        SQLFreeHandle(SQL_HANDLE_ENV, fEnv);
}

void CODBCDatabase::RemoveRecordSet(CODBCRecordSet* rs)
{
    // Erasing shifts the list, so this must not be called from inside a loop over fRecordSets,
    // such as those in Disconnect and the destructor.
    fRecordSets.erase(std::remove(fRecordSets.begin(), fRecordSets.end(), rs), fRecordSets.end());
}

void CODBCDatabase::ForgetNames()
{
    // The password is wiped before its memory goes.
    std::fill(fPassword.begin(), fPassword.end(), '\0');
    fPassword.clear();
    fDsn.clear();
    fUid.clear();
    fHasDsn = fHasUid = false;
}

int16_t CODBCDatabase::AllocHandles()
{
    if (fEnv == SQL_NULL_HENV) {
        SQLHENV env = SQL_NULL_HENV;
        if (!OdbcOk(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
            fError.Fail(env, SQL_HANDLE_ENV);
            return 1;
        }
        fEnv = env;
        // The version must be declared before a connection handle is allocated on the environment;
        // the driver manager refuses the allocation otherwise.
        SQLSetEnvAttr(fEnv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }
    if (fDbc == SQL_NULL_HDBC) {
        SQLHDBC dbc = SQL_NULL_HDBC;
        if (!OdbcOk(SQLAllocHandle(SQL_HANDLE_DBC, fEnv, &dbc))) {
            // There is no connection handle to ask after this failure, so the diagnostic is read
            // from its parent, the environment.
            fError.kind = CODBCError::kOdbc;
            fError.Capture(fEnv, SQL_HANDLE_ENV);
            return 1;
        }
        fDbc = dbc;
    }
    return 0;
}

int16_t CODBCDatabase::Connect(const char* dsn, const char* user, const char* password)
{
    // Names of an earlier login go first, since a null argument below assigns nothing. The two
    // flags tell a null name from an empty one.
    ForgetNames();
    if (dsn) {
        fDsn = dsn;
        fHasDsn = true;
    }
    if (user) {
        fUid = user;
        fHasUid = true;
    }
    if (password)
        fPassword = password;
    if (AllocHandles() != 0)
        return 1;
    auto text = [](const char* s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s)); };
    // The casts only satisfy the non-const ODBC signature; SQLConnect reads these strings. After a
    // failure the handle stays allocated, so attributes already set on it still hold for another
    // try.
    const SQLRETURN r = SQLConnect(fDbc, text(dsn), SQL_NTS, text(user), SQL_NTS, text(password), SQL_NTS);
    if (!OdbcOk(r)) {
        fError.Fail(fDbc, SQL_HANDLE_DBC);
        return 1;
    }
    fConnected = true;
    return 0;
}

void CODBCDatabase::ParseConnectionString(const std::string& text, std::string& dsn, std::string& uid)
{
    // The lowered copy serves only for searching: it has the same length, so its positions cut the
    // values out of the original with their case kept. For "DSN=Sales;UID=ann;" the first
    // separator is at 9, giving 5 characters from 4, "Sales"; the user search starts at 10 and
    // takes 3 characters from 14, "ann".
    std::string lower(text);
    for (char& c : lower)
        c = char(std::tolower(uint8_t(c)));
    dsn.clear();
    uid.clear();
    size_t from = 0;
    const size_t d = lower.find("dsn=");
    if (d != std::string::npos) {
        const size_t end = lower.find(';', d + 4);
        dsn = text.substr(d + 4, end == std::string::npos ? std::string::npos : end - d - 4);
        from = end == std::string::npos ? text.size() : end + 1;
    }
    const size_t u = lower.find("uid=", from);
    if (u != std::string::npos) {
        const size_t end = lower.find(';', u + 4);
        uid = text.substr(u + 4, end == std::string::npos ? std::string::npos : end - u - 4);
    }
}

namespace {

// The items of a connection string without the password's.
std::string WithoutPassword(const std::string& text)
{
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        std::string item = text.substr(start, end - start);
        std::string key = item.substr(0, std::min<size_t>(item.size(), 4));
        for (char& c : key)
            c = char(std::toupper(uint8_t(c)));
        // Each kept item gets a separator, even a last one that had none, and empty items vanish:
        // "DSN=a;;PWD=x;UID=b" becomes "DSN=a;UID=b;".
        if (key != "PWD=" && !item.empty())
            out += item + ";";
        start = end + 1;
    }
    return out;
}

// A value quoted for a connection string when it holds a separator.
std::string ConnectionValue(const std::string& v)
{
    if (v.find_first_of(";{}=") == std::string::npos)
        return v;
    // Inside braces a closing brace is written twice so that it does not end the value: "a;b}"
    // becomes "{a;b}}}".
    std::string out = "{";
    for (char c : v) {
        out += c;
        if (c == '}')
            out += '}';
    }
    return out + "}";
}

} // namespace

int16_t CODBCDatabase::DriverConnect()
{
    // Both handles are needed: the environment to list the data sources, the connection for the
    // login itself.
    if (const int16_t r = AllocHandles(); r != 0)
        return r;
    std::vector<std::string> sources;
    SQLCHAR name[SQL_MAX_DSN_LENGTH + 1];
    SQLCHAR description[256];
    SQLSMALLINT nameLength = 0, descriptionLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    // The first call starts the list and later ones continue it. An error ends the loop just as
    // the end of the list does, so the prompt may be shown fewer sources or none.
    while (OdbcOk(SQLDataSources(fEnv, direction, name, sizeof name, &nameLength, description, sizeof description,
                                 &descriptionLength))) {
        sources.emplace_back(reinterpret_cast<char*>(name));
        direction = SQL_FETCH_NEXT;
    }
    OdbcLoginAnswer answer;
    if (!TheOdbcLoginPrompt() || !TheOdbcLoginPrompt()(sources, answer))
        return 2;
    std::string in = "DSN=" + ConnectionValue(answer.dsn) + ";";
    if (!answer.user.empty())
        in += "UID=" + ConnectionValue(answer.user) + ";";
    if (!answer.password.empty())
        in += "PWD=" + ConnectionValue(answer.password) + ";";
    std::vector<SQLCHAR> out(2048);
    SQLSMALLINT outLength = 0;
    // With no window and SQL_DRIVER_NOPROMPT the driver shows no dialog of its own and must
    // connect from this string alone.
    const SQLRETURN r = SQLDriverConnect(fDbc, nullptr, reinterpret_cast<SQLCHAR*>(in.data()), SQLSMALLINT(in.size()),
                                         out.data(), SQLSMALLINT(out.size()), &outLength, SQL_DRIVER_NOPROMPT);
    // Wiped before the result is looked at, so the cancelled and failed paths below are covered
    // too.
    std::fill(in.begin(), in.end(), '\0');
    std::fill(answer.password.begin(), answer.password.end(), '\0');
    answer.password.clear();
    if (r == SQL_NO_DATA)
        return 2;
    if (!OdbcOk(r)) {
        fError.Fail(fDbc, SQL_HANDLE_DBC);
        return 1;
    }
    fConnected = true;
    // The driver reports the full length even when it had to cut the string, so the length is
    // clamped to the buffer: 3000 reported gives the 2047 characters present.
    const std::string completed(reinterpret_cast<char*>(out.data()),
                                size_t(std::clamp<int>(outLength, 0, int(out.size()) - 1)));
    std::fill(out.begin(), out.end(), 0);
    fConnectionString = WithoutPassword(completed);
    ForgetNames();
    ParseConnectionString(fConnectionString, fDsn, fUid);
    // A driver that leaves the user out of its completed string: the one given.
    if (fUid.empty())
        fUid = answer.user;
    fHasDsn = !fDsn.empty();
    fHasUid = !fUid.empty();
    return 0;
}

int16_t CODBCDatabase::Disconnect()
{
    // Being disconnected already counts as success, so the destructor can call this
    // unconditionally.
    if (!fConnected)
        return 0;
    // Some drivers refuse to disconnect while statements are allocated.
    for (CODBCRecordSet* rs : fRecordSets)
        rs->FreeStatement();
    // In manual commit mode ODBC refuses to disconnect while a transaction is open, so end it with
    // EndTran first. After a refusal the object still counts as connected, but the statements
    // freed above are gone.
    if (!OdbcOk(SQLDisconnect(fDbc))) {
        fError.Fail(fDbc, SQL_HANDLE_DBC);
        return 1;
    }
    for (CODBCRecordSet* rs : fRecordSets)
        rs->Detach(false);
    ForgetNames();
    fConnected = false;
    fAutoCommit = false;
    // Attributes belong to the handle. The next login gets a new one with the driver's defaults,
    // so commit mode and timeout have to be set again.
    SQLFreeHandle(SQL_HANDLE_DBC, fDbc);
    fDbc = SQL_NULL_HDBC;
    return 0;
}

int16_t CODBCDatabase::SetAutoCommit()
{
    if (AllocHandles() != 0)
        return 1;
    // Switching from manual to automatic commit makes ODBC commit a transaction that is still
    // open.
    if (!OdbcOk(SQLSetConnectAttr(fDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                                  SQL_IS_INTEGER))) {
        fError.Fail(fDbc, SQL_HANDLE_DBC);
        return 1;
    }
    fAutoCommit = true;
    return 0;
}

int16_t CODBCDatabase::SetManualCommit()
{
    if (AllocHandles() != 0)
        return 1;
    if (!OdbcOk(SQLSetConnectAttr(fDbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                                  SQL_IS_INTEGER))) {
        fError.Fail(fDbc, SQL_HANDLE_DBC);
        return 1;
    }
    fAutoCommit = false;
    return 0;
}

bool CODBCDatabase::SupportsTransactions()
{
    SQLUSMALLINT capable = SQL_TC_NONE;
    // Unlike SupportsFunction, this neither allocates a handle nor records an error: a failed
    // query simply counts as no transactions.
    if (fDbc == SQL_NULL_HDBC || !OdbcOk(SQLGetInfo(fDbc, SQL_TXN_CAPABLE, &capable, sizeof capable, nullptr)))
        return false;
    return capable != SQL_TC_NONE;
}

int16_t CODBCDatabase::EndTran(SQLSMALLINT what)
{
    // With automatic commit each statement is already committed, so there is nothing to end and
    // the call succeeds.
    if (fAutoCommit || fDbc == SQL_NULL_HDBC)
        return 0;
    if (!OdbcOk(SQLEndTran(SQL_HANDLE_DBC, fDbc, what))) {
        fError.Fail(fDbc, SQL_HANDLE_DBC);
        return 1;
    }
    return 0;
}

int16_t CODBCDatabase::SetConnectionTimeout(int32_t value)
{
    if (AllocHandles() != 0)
        return 1;
    // ODBC takes integer attributes by value in the pointer argument; going through intptr_t first
    // widens the 32-bit number to pointer size. The member is updated only once the driver has
    // accepted the value.
    if (!OdbcOk(SQLSetConnectAttr(fDbc, SQL_ATTR_CONNECTION_TIMEOUT,
                                  reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(value)), SQL_IS_INTEGER))) {
        fError.Fail(fDbc, SQL_HANDLE_DBC);
        return 1;
    }
    fConnectionTimeout = value;
    return 0;
}

int16_t CODBCDatabase::GetConnectionTimeout(int32_t& out)
{
    if (AllocHandles() != 0)
        return 1;
    SQLUINTEGER v = 0;
    if (!OdbcOk(SQLGetConnectAttr(fDbc, SQL_ATTR_CONNECTION_TIMEOUT, &v, SQL_IS_UINTEGER, nullptr))) {
        fError.Fail(fDbc, SQL_HANDLE_DBC);
        return 1;
    }
    out = int32_t(v);
    return 0;
}

int16_t CODBCDatabase::EnableAsync()
{
    if (AllocHandles() != 0)
        return 1;
    if (!OdbcOk(SQLSetConnectAttr(fDbc, SQL_ATTR_ASYNC_ENABLE, reinterpret_cast<SQLPOINTER>(SQL_ASYNC_ENABLE_ON),
                                  SQL_IS_INTEGER))) {
        // A refused enable clears the flag, whereas a refused disable leaves it as it was.
        fAsync = false;
        fError.Fail(fDbc, SQL_HANDLE_DBC);
        return 1;
    }
    fAsync = true;
    return 0;
}

int16_t CODBCDatabase::DisableAsync()
{
    if (AllocHandles() != 0)
        return 1;
    if (!OdbcOk(SQLSetConnectAttr(fDbc, SQL_ATTR_ASYNC_ENABLE, reinterpret_cast<SQLPOINTER>(SQL_ASYNC_ENABLE_OFF),
                                  SQL_IS_INTEGER))) {
        fError.Fail(fDbc, SQL_HANDLE_DBC);
        return 1;
    }
    fAsync = false;
    return 0;
}

int16_t CODBCDatabase::IsAsyncEnabled(bool& out)
{
    out = false;
    if (AllocHandles() != 0)
        return 1;
    // Starts at zero and at full width, so a driver that writes only 32 bits leaves no stray upper
    // half. The answer comes from the driver, not from fAsync.
    SQLULEN v = 0;
    if (!OdbcOk(SQLGetConnectAttr(fDbc, SQL_ATTR_ASYNC_ENABLE, &v, SQL_IS_UINTEGER, nullptr))) {
        fError.Fail(fDbc, SQL_HANDLE_DBC);
        return 1;
    }
    out = v != 0;
    return 0;
}

int16_t CODBCDatabase::GetAsyncMode(int16_t& out)
{
    if (AllocHandles() != 0)
        return 1;
    SQLUINTEGER mode = 0;
    // The driver is asked for this, so it needs an open connection; an allocated handle is not
    // enough.
    if (!OdbcOk(SQLGetInfo(fDbc, SQL_ASYNC_MODE, &mode, sizeof mode, nullptr))) {
        out = 0;
        fError.Fail(fDbc, SQL_HANDLE_DBC);
        return 1;
    }
    if (mode == SQL_AM_CONNECTION)
        out = 1;
    else if (mode == SQL_AM_STATEMENT)
        out = 2;
    return 0;
}

// False means either unsupported or that the question failed; only the second puts an error into
// fError. ODBC requires a connection to be open for this query.
bool CODBCDatabase::SupportsFunction(SQLUSMALLINT fn)
{
    if (AllocHandles() != 0)
        return false;
    SQLUSMALLINT supported = SQL_FALSE;
    if (!OdbcOk(SQLGetFunctions(fDbc, fn, &supported))) {
        fError.Fail(fDbc, SQL_HANDLE_DBC);
        return false;
    }
    return supported == SQL_TRUE;
}

bool CODBCDatabase::SupportsDescribeParam() { return SupportsFunction(SQL_API_SQLDESCRIBEPARAM); }
bool CODBCDatabase::SupportsColumns() { return SupportsFunction(SQL_API_SQLCOLUMNS); }

int16_t CODBCDatabase::GetIdentifierQuote(char out[4])
{
    if (AllocHandles() != 0)
        return 1;
    // The 4 bytes include the terminator, so the caller's array holds a quote of up to 3
    // characters. A driver without quoted identifiers answers a single blank.
    if (!OdbcOk(SQLGetInfo(fDbc, SQL_IDENTIFIER_QUOTE_CHAR, out, 4, nullptr))) {
        fError.Fail(fDbc, SQL_HANDLE_DBC);
        return 1;
    }
    return 0;
}

std::string CODBCDatabase::GetDisplayName() const
{
    // Both keys appear even without a login, as "DSN=;UID="; otherwise for example
    // "DSN=Sales;UID=ann". The password is never part of it.
    std::string s = "DSN=";
    if (fHasDsn)
        s += fDsn;
    s += ";UID=";
    if (fHasUid)
        s += fUid;
    return s;
}
