/*
 * Moves values between the ODBC driver and the buffers of columns and parameters, over a statement
 * handle allocated on first use. Prepare comes first, then AddParameter and AddColumn, which hand
 * the driver buffer addresses it keeps until Close, then Execute, then MoveNext for each fetch.
 * SQLFetch fills a bound column itself, while an unbound one pulls its value afterwards with
 * SQLGetData; a parameter sent at execution is asked for its bytes inside Execute. Columns and
 * parameters report failures into the record set's fError through OwnError, and Detach stops
 * further use of the handle once the connection has gone.
 */
#include "net/odbc/OdbcRecordSet.h"

#include <algorithm>

// fColumnSize keeps the size as asked while the buffer is capped, so a parameter still declares
// the full size to the driver. The count gives the buffer one element for each row of a rowset or
// parameter set.
CODBCBind::CODBCBind(CODBCRecordSet& rs, int16_t number, int16_t cType, int16_t sqlType, int32_t columnSize,
                     int16_t count)
    : fRecordSet(rs), fNumber(number), fCType(cType), fSqlType(sqlType), fColumnSize(columnSize),
      fBuffer(cType, std::min<int32_t>(columnSize, cType == SQL_C_CHAR ? kOdbcMaxTextLength : kOdbcMaxBufferLength),
              count)
{
}

// ------------------------------------------------------------------ columns

int16_t CODBCColumn::Bind(SQLHSTMT stmt, bool unbound)
{
    // Success with fBound still false is what later sends Fetch down the SQLGetData path.
    if (unbound)
        return 0;
    const SQLRETURN r = SQLBindCol(stmt, SQLUSMALLINT(fNumber), fCType, fBuffer.Data(), SQLLEN(fBuffer.ElementSize()),
                                   fBuffer.Indicators());
    if (!OdbcOk(r)) {
        fRecordSet.OwnError().Fail(stmt, SQL_HANDLE_STMT);
        return 1;
    }
    fBound = true;
    return 0;
}

int16_t CODBCColumn::Fetch(SQLHSTMT stmt)
{
    fTruncated = false;
    if (fBound) {
        const SQLLEN indicator = fBuffer.Indicator(1);
        // Character data needs one byte of the element for its terminator. With an element of 256
        // bytes, an indicator of 255 fits and 256 means the text was cut; a NULL is negative, so
        // it does not count as cut.
        const SQLLEN room = SQLLEN(fBuffer.ElementSize()) - (fCType == SQL_C_CHAR ? 1 : 0);
        fTruncated = (fCType == SQL_C_CHAR || fCType == SQL_C_BINARY) &&
                     (indicator == SQL_NO_TOTAL || indicator > room);
        return 0;
    }
    size_t position = 0;
    SQLLEN total = 0;
    bool first = true;
    // Each round reads what is left of the value. With a 256-byte character element and a value of
    // 1000, the first call delivers 255 characters and reports 1000; position becomes 255 and the
    // buffer is asked to grow by 745, just enough for the remainder and its terminator. The next
    // call reports 745, which fits, and the stored length is 255 + 745 = 1000.
    for (;;) {
        SQLLEN indicator = 0;
        const SQLLEN readLength = SQLLEN(fBuffer.ElementSize() - position);
        const SQLRETURN r = fRecordSet.Repeat([&] {
            return SQLGetData(stmt, SQLUSMALLINT(fNumber), fCType, fBuffer.Data() + position, readLength, &indicator);
        });
        if (!OdbcOk(r)) {
            fRecordSet.OwnError().Fail(stmt, SQL_HANDLE_STMT);
            return 1;
        }
        if (indicator == SQL_NULL_DATA) {
            // NULL can only be the value itself on the first piece; after that, the bytes already
            // read stand as the value.
            fBuffer.Indicator(1) = first ? SQL_NULL_DATA : total;
            return 0;
        }
        const SQLLEN room = fCType == SQL_C_CHAR ? readLength - 1 : readLength;
        if (indicator == SQL_NO_TOTAL || indicator > room) {
            // More to come: grow and read the next piece where this one ended (over the
            // terminator of a character piece), up to the read's limit.
            const size_t got = size_t(std::max<SQLLEN>(room, 0));
            position += got;
            total += SQLLEN(got);
            first = false;
            // The limit is tested only when a piece did not finish the value, so a value that fits
            // the first buffer is kept whole even if it is longer than the limit.
            if (uint64_t(total) >= fReadLimit) {
                // The rest stays unread: the value is cut, and says so.
                fTruncated = true;
                fBuffer.Indicator(1) = total;
                return 0;
            }
            // A driver that cannot tell the remaining length gets 64 KB more per round. The sums
            // are done in 64 bits so that adding 1 to the default limit of UINT32_MAX cannot wrap
            // to 0, and the buffer position stays within a signed 32-bit size.
            const uint64_t wanted = indicator == SQL_NO_TOTAL ? 65536u : uint64_t(indicator - room);
            const uint32_t more = uint32_t(std::min<uint64_t>({ wanted, uint64_t(fReadLimit) - uint64_t(total) + 1,
                                                                uint64_t(INT32_MAX) - position }));
            if (more == 0 || fBuffer.Grow(more) < 0)
                return 1;
            continue;
        }
        total += indicator;
        fBuffer.Indicator(1) = first ? indicator : total;
        return 0;
    }
}

// ------------------------------------------------------------------ parameters

int16_t CODBCParameter::Bind(SQLHSTMT stmt, bool atExecution)
{
    if (atExecution) {
        fOwnIndicator = SQL_DATA_AT_EXEC;
        // The parameter number travels as the data pointer; SQLParamData hands it back as the
        // token by which Execute finds this object. The driver also keeps the address of
        // fOwnIndicator, which stays valid while the vector grows because the parameters are held
        // by pointer.
        const SQLRETURN r = SQLBindParameter(stmt, SQLUSMALLINT(fNumber), SQLSMALLINT(fIoType), fCType, fSqlType,
                                             SQLULEN(std::max<int32_t>(fColumnSize, 0)), 0,
                                             reinterpret_cast<SQLPOINTER>(intptr_t(fNumber)), 0, &fOwnIndicator);
        if (!OdbcOk(r)) {
            fRecordSet.OwnError().Fail(stmt, SQL_HANDLE_STMT);
            return 1;
        }
        return 0;
    }
    const SQLRETURN r = SQLBindParameter(stmt, SQLUSMALLINT(fNumber), SQLSMALLINT(fIoType), fCType, fSqlType,
                                         SQLULEN(std::max<int32_t>(fColumnSize, 0)), 0, fBuffer.Data(),
                                         SQLLEN(fBuffer.ElementSize()), fBuffer.Indicators());
    if (!OdbcOk(r)) {
        fRecordSet.OwnError().Fail(stmt, SQL_HANDLE_STMT);
        return 1;
    }
    fBound = true;
    return 0;
}

// Called by Execute when the driver asks for this value, and sends it in a single piece. A bound
// parameter has already given the driver its buffer, so being asked for one is an error.
int16_t CODBCParameter::Fetch(SQLHSTMT stmt)
{
    if (fBound)
        return 1;
    const SQLLEN length = fBuffer.Indicator(1);
    const SQLRETURN r = fRecordSet.Repeat([&] { return SQLPutData(stmt, fBuffer.Data(), length); });
    if (!OdbcOk(r)) {
        fRecordSet.OwnError().Fail(stmt, SQL_HANDLE_STMT);
        return 1;
    }
    return 0;
}

// ------------------------------------------------------------------ record set

CODBCRecordSet::CODBCRecordSet(CODBCDatabase& db) : fDb(&db) { db.AddRecordSet(this); }

// Close runs first because the handle must still exist when the cursor is closed and the buffers
// are released from it. Being called from a destructor, it is this class's Close that runs, not an
// override in a derived class.
CODBCRecordSet::~CODBCRecordSet()
{
    if (!fDetached) {
        Close();
        if (fStmt != SQL_NULL_HSTMT && fDb != nullptr && fDb->IsConnected())
            SQLFreeHandle(SQL_HANDLE_STMT, fStmt);
    }
    Clear();
    if (fDb != nullptr)
        fDb->RemoveRecordSet(this);
}

// With fDetached set, AllocStatement refuses and Close only clears the local state. When the
// database object itself is gone, fDb is dropped too, so that the destructor does not try to
// unregister from it.
void CODBCRecordSet::Detach(bool gone)
{
    fDetached = true;
    fStmt = SQL_NULL_HSTMT; // freed with its connection
    fCursorOpen = false;
    if (gone)
        fDb = nullptr;
}

void CODBCRecordSet::FreeStatement()
{
    if (fStmt != SQL_NULL_HSTMT && !fDetached)
        SQLFreeHandle(SQL_HANDLE_STMT, fStmt);
    fStmt = SQL_NULL_HSTMT;
    fCursorOpen = false;
}

// The statement's own diagnostic takes precedence; the connection's is returned only when this
// record set has recorded none.
CODBCError& CODBCRecordSet::GetError()
{
    if (fError.kind != CODBCError::kNone || fDb == nullptr)
        return fError;
    return fDb->GetError();
}

// ODBC expects an unfinished asynchronous call to be repeated with the same arguments, so the
// callable must not change its inputs between attempts. There is no pause in the loop; waiting or
// yielding is left to the idle callback.
SQLRETURN CODBCRecordSet::Repeat(const std::function<SQLRETURN()>& call)
{
    for (;;) {
        if (fIdle)
            fIdle();
        const SQLRETURN r = call();
        if (r != SQL_STILL_EXECUTING)
            return r;
    }
}

// Does nothing when a handle exists, so methods can call it before each use of the statement.
int16_t CODBCRecordSet::AllocStatement()
{
    if (fStmt != SQL_NULL_HSTMT)
        return 0;
    if (fDetached || fDb == nullptr || !fDb->IsConnected())
        return 1;
    if (!OdbcOk(SQLAllocHandle(SQL_HANDLE_STMT, fDb->ConnectionHandle(), &fStmt))) {
        fStmt = SQL_NULL_HSTMT;
        // No statement exists yet to hold the diagnostic, so it is read from the connection.
        fError.Fail(fDb->ConnectionHandle(), SQL_HANDLE_DBC);
        return 1;
    }
    return 0;
}

int16_t CODBCRecordSet::Prepare(const char* text, size_t length)
{
    if (const int16_t r = AllocStatement(); r != 0)
        return r;
    if (text == nullptr)
        return 2;
    // The length may count the terminator or run past it: "SELECT 1" passed with length 9 is
    // stored as 8 characters. The copy also gives SQLPrepare the writable, terminated text it
    // takes.
    fSql.assign(text, strnlen(text, length));
    const SQLRETURN r = Repeat([&] { return SQLPrepare(fStmt, reinterpret_cast<SQLCHAR*>(fSql.data()), SQL_NTS); });
    if (!OdbcOk(r)) {
        fError.Fail(fStmt, SQL_HANDLE_STMT);
        fPrepared = false;
        return 1;
    }
    fPrepared = true;
    fAtEnd = false;
    return OnPrepared();
}

int16_t CODBCRecordSet::CountResultColumns()
{
    SQLSMALLINT n = 0;
    if (fStmt == SQL_NULL_HSTMT || !OdbcOk(SQLNumResultCols(fStmt, &n))) {
        fResultColumns = 0;
        if (fStmt != SQL_NULL_HSTMT)
            fError.Fail(fStmt, SQL_HANDLE_STMT);
        return 1;
    }
    fResultColumns = n;
    return 0;
}

// Runs the prepared statement and, when the driver answers SQL_NEED_DATA, feeds it the parameters
// sent at execution one after another. The last SQLParamData call returns the outcome of the
// statement itself, so r is judged once after the loop for both paths.
int16_t CODBCRecordSet::Execute()
{
    if (!fPrepared || fStmt == SQL_NULL_HSTMT)
        return 1;
    // The length has to be in the indicator before SQLExecute reads it: a value of 5 bytes is
    // announced as -105, that is -100 - 5.
    for (auto& p : fParameters)
        p->AnnounceLength();
    SQLRETURN r = Repeat([&] { return SQLExecute(fStmt); });
    if (r == SQL_NEED_DATA) {
        for (;;) {
            SQLPOINTER token = nullptr;
            r = Repeat([&] { return SQLParamData(fStmt, &token); });
            if (r != SQL_NEED_DATA)
                break;
            const int16_t number = int16_t(reinterpret_cast<intptr_t>(token));
            // The slot at number - 1 is tried first, but AddParameter moves a replaced parameter
            // to the end. After parameters 1, 2, 3 and a second 1, the order is 2, 3, 1, so token
            // 1 finds number 2 in its slot and the search by number takes over.
            CODBCParameter* p = number >= 1 && size_t(number) <= fParameters.size() ? fParameters[size_t(number - 1)].get() : nullptr;
            if (p == nullptr || p->Number() != number)
                p = GetParameter(number);
            if (p == nullptr || p->Fetch(fStmt) != 0) {
                r = SQL_ERROR;
                break;
            }
        }
    }
    if (!OdbcOk(r)) {
        fError.Fail(fStmt, SQL_HANDLE_STMT);
        return 1;
    }
    // An INSERT or UPDATE yields no result columns and leaves no cursor for Close to close.
    if (CountResultColumns() == 0 && fResultColumns > 0)
        fCursorOpen = true;
    return 0;
}

// Running out of rows or results returns 0 with fAtEnd set, so callers must test IsAtEnd after a
// successful move. Columns are read in the order they were added; add unbound ones by ascending
// number, since many drivers accept SQLGetData only in that order.
int16_t CODBCRecordSet::FetchWith(bool nextResult)
{
    if (fStmt == SQL_NULL_HSTMT) {
        fAtEnd = true;
        return 1;
    }
    const SQLRETURN r = Repeat([&] { return nextResult ? SQLMoreResults(fStmt) : SQLFetch(fStmt); });
    if (OdbcOk(r)) {
        fAtEnd = false;
        if (nextResult) {
            CountResultColumns();
            return 0;
        }
        // A column the result does not have is no column to read (its binding then
        // finds none).
        for (auto& c : fColumns)
            if (!c || (c->Number() <= fResultColumns && c->Fetch(fStmt) != 0))
                return 1;
        return 0;
    }
    fAtEnd = true;
    if (r == SQL_NO_DATA)
        return 0;
    fError.Fail(fStmt, SQL_HANDLE_STMT);
    return 1;
}

int16_t CODBCRecordSet::DescribeParams()
{
    fDescriptions.clear();
    // Set before the attempt, so that after a failure GetParamDescription answers nullptr instead
    // of asking the driver again for each parameter.
    fDescribed = true;
    SQLSMALLINT n = 0;
    if (AllocStatement() != 0 || !OdbcOk(SQLNumParams(fStmt, &n))) {
        if (fStmt != SQL_NULL_HSTMT)
            fError.Fail(fStmt, SQL_HANDLE_STMT);
        return 1;
    }
    fParameterCount = n;
    for (SQLSMALLINT i = 1; i <= n; ++i) {
        OdbcParamDescription d;
        d.number = i;
        SQLSMALLINT type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (!OdbcOk(SQLDescribeParam(fStmt, SQLUSMALLINT(i), &type, &size, &digits, &nullable))) {
            fError.Fail(fStmt, SQL_HANDLE_STMT);
            // The list is complete or empty, which lets GetParamDescription use number - 1 as the
            // index.
            fDescriptions.clear();
            return 1;
        }
        d.sqlType = type;
        d.columnSize = size;
        d.digits = digits;
        d.nullable = nullable;
        fDescriptions.push_back(d);
    }
    return 0;
}

const OdbcParamDescription* CODBCRecordSet::GetParamDescription(int16_t number)
{
    if (!fDescribed)
        DescribeParams();
    if (number < 1 || size_t(number) > fDescriptions.size())
        return nullptr;
    return &fDescriptions[size_t(number - 1)];
}

int16_t CODBCRecordSet::AddParameter(int16_t number, int16_t ioType, int16_t cType, int16_t sqlType,
                                     int32_t columnSize, bool atExecution)
{
    if (AllocStatement() != 0)
        return 1;
    auto p = std::make_unique<CODBCParameter>(*this, number, cType, sqlType, columnSize, fParamsetSize, ioType);
    // The new buffer is allocated before the old parameter of this number is touched, so running
    // out of memory leaves the existing binding as it was.
    if (const int16_t r = p->Buffer().Allocate(); r != 0) {
        fError.kind = CODBCError::kOther;
        return r;
    }
    for (auto it = fParameters.begin(); it != fParameters.end(); ++it)
        if ((*it)->Number() == number) {
            fParameters.erase(it);
            --fBoundParameters;
            break;
        }
    fParameters.push_back(std::move(p));
    const int16_t r = fParameters.back()->Bind(fStmt, atExecution);
    if (r == 0)
        ++fBoundParameters;
    return r;
}

// A refusal leaves both outputs untouched and records no error, since callers may go on without a
// description.
bool CODBCRecordSet::DescribeColumn(int16_t number, int16_t& sqlType, SQLULEN& columnSize)
{
    if (fStmt == SQL_NULL_HSTMT || !fPrepared)
        return false;
    SQLCHAR name[256] = {};
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    const SQLRETURN r = Repeat([&] {
        return SQLDescribeCol(fStmt, SQLUSMALLINT(number), name, SQLSMALLINT(sizeof name), &nameLength, &type, &size,
                              &digits, &nullable);
    });
    if (!OdbcOk(r))
        return false;
    sqlType = type;
    columnSize = size;
    return true;
}

int16_t CODBCRecordSet::AddColumn(int16_t number, int16_t cType, int32_t bufferSize, bool unbound, uint32_t readLimit)
{
    if (AllocStatement() != 0)
        return 1;
    auto c = std::make_unique<CODBCColumn>(*this, number, cType, 0, bufferSize, fRowsetSize);
    c->SetReadLimit(readLimit);
    if (const int16_t r = c->Buffer().Allocate(); r != 0) {
        fError.kind = CODBCError::kOther;
        return r;
    }
    fColumns.push_back(std::move(c));
    const int16_t r = fColumns.back()->Bind(fStmt, unbound);
    if (r == 0)
        ++fBoundColumns;
    return r;
}

CODBCColumn* CODBCRecordSet::GetColumn(int16_t number)
{
    // fResultColumns is counted by Execute, so until then a column that was added is not found
    // here.
    if (number > fResultColumns)
        return nullptr;
    for (auto& c : fColumns)
        if (c->Number() == number)
            return c.get();
    return nullptr;
}

CODBCParameter* CODBCRecordSet::GetParameter(int16_t number)
{
    for (auto& p : fParameters)
        if (p->Number() == number)
            return p.get();
    return nullptr;
}

// The rowset and parameter set sizes are left alone, because they mirror attributes that stay with
// the statement handle.
void CODBCRecordSet::Clear()
{
    fDescriptions.clear();
    fDescribed = false;
    fColumns.clear();
    fParameters.clear();
    fParameterCount = fBoundParameters = fResultColumns = fBoundColumns = 0;
    fSql.clear();
    fError.Reset();
    fPrepared = false;
    fAtEnd = true;
}

// Closes the cursor and takes the buffer addresses away from the driver before Clear destroys the
// buffers. The handle is kept with its attributes, ready for another Prepare; the local state is
// cleared even when a step fails.
int16_t CODBCRecordSet::Close()
{
    if (fDetached) {
        Clear();
        return 0;
    }
    int16_t result = 0;
    if (fStmt != SQL_NULL_HSTMT) {
        if (fCursorOpen) {
            if (!OdbcOk(SQLFreeStmt(fStmt, SQL_CLOSE))) {
                fError.Fail(fStmt, SQL_HANDLE_STMT);
                result = 1;
            } else {
                fCursorOpen = false;
            }
        }
        if (result == 0 && !fColumns.empty() && !OdbcOk(SQLFreeStmt(fStmt, SQL_UNBIND)))
            result = 1;
        if (result == 0 && !fParameters.empty() && !OdbcOk(SQLFreeStmt(fStmt, SQL_RESET_PARAMS)))
            result = 1;
    }
    fCursorOpen = false;
    Clear();
    return result;
}

int16_t CODBCRecordSet::SetAttr(SQLINTEGER attr, SQLLEN value, int32_t* remember)
{
    if (AllocStatement() != 0)
        return 1;
    // Integer attributes are passed by value in the pointer argument. On failure the remembered
    // value becomes -1, the same as before any setting.
    if (!OdbcOk(SQLSetStmtAttr(fStmt, attr, reinterpret_cast<SQLPOINTER>(value), 0))) {
        fError.Fail(fStmt, SQL_HANDLE_STMT);
        if (remember)
            *remember = -1;
        return 1;
    }
    if (remember)
        *remember = int32_t(value);
    return 0;
}

int16_t CODBCRecordSet::GetAttr(SQLINTEGER attr, int32_t& out)
{
    if (AllocStatement() != 0)
        return 1;
    SQLULEN v = 0;
    if (!OdbcOk(SQLGetStmtAttr(fStmt, attr, &v, SQL_IS_UINTEGER, nullptr))) {
        fError.Fail(fStmt, SQL_HANDLE_STMT);
        return 1;
    }
    out = int32_t(v);
    return 0;
}

int16_t CODBCRecordSet::IsAsyncEnabled(bool& out)
{
    int32_t v = 0;
    const int16_t r = GetAttr(SQL_ATTR_ASYNC_ENABLE, v);
    out = r == 0 && v != 0;
    return r;
}

// Must be called before AddParameter, which allocates as many buffer elements as fParamsetSize
// says.
int16_t CODBCRecordSet::SetParamsetSize(int16_t size)
{
    if (AllocStatement() != 0)
        return 1;
    const SQLRETURN r = SQLSetStmtAttr(fStmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(size)), 0);
    if (r != SQL_SUCCESS) {
        SQLULEN back = 0;
        // Success with information can mean that the driver chose another size, so the value is
        // read back. Asking for 100 and reading back 1 is a failure, and fParamsetSize falls to 1.
        if (!OdbcOk(SQLGetStmtAttr(fStmt, SQL_ATTR_PARAMSET_SIZE, &back, 0, nullptr)) || back != SQLULEN(size)) {
            fParamsetSize = 1;
            return 1;
        }
    }
    fParamsetSize = size;
    return 0;
}
