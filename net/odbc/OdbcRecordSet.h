// One ODBC statement on a connection: prepare, bind columns and parameters to value
// buffers, execute (sending values asked for at execution), fetch rows, read unbound
// columns in pieces, move to further results, close. Calls the driver may still be
// running are repeated, with the idle callback before each attempt.
#pragma once

#include "net/odbc/OdbcDatabase.h"
#include "net/odbc/OdbcVariant.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

class CODBCRecordSet;

class CODBCBind {
public:
    CODBCBind(CODBCRecordSet& rs, int16_t number, int16_t cType, int16_t sqlType, int32_t columnSize, int16_t count);
    virtual ~CODBCBind() = default;
    virtual int16_t Fetch(SQLHSTMT) { return 1; }
    virtual int16_t Bind(SQLHSTMT, bool) { return 1; }

    int16_t Number() const { return fNumber; }
    int16_t CType() const { return fCType; }
    bool IsBound() const { return fBound; }
    // The last fetch left part of the value unread: the driver cut it into the bound
    // buffer, or an unbound read stopped at its limit.
    bool Truncated() const { return fTruncated; }
    // The most bytes an unbound read takes of a value (the rest stays unread).
    void SetReadLimit(uint32_t bytes) { fReadLimit = bytes; }
    CODBCVariant& Buffer() { return fBuffer; }
    const CODBCVariant& Buffer() const { return fBuffer; }
    // Values into the buffer; an unbound buffer takes the value's size.
    int16_t SetFromValue(const LanguageValue& value, int32_t index)
    {
        return SetFromValueRecord(fBuffer, !fBound, value, index);
    }

protected:
    CODBCRecordSet& fRecordSet;
    int16_t fNumber;
    int16_t fCType;
    int16_t fSqlType;
    int32_t fColumnSize;
    bool fBound = false;
    bool fTruncated = false;
    uint32_t fReadLimit = UINT32_MAX;
    CODBCVariant fBuffer;
};

class CODBCColumn : public CODBCBind {
public:
    using CODBCBind::CODBCBind;
    int16_t Fetch(SQLHSTMT stmt) override;
    int16_t Bind(SQLHSTMT stmt, bool unbound) override;
};

class CODBCParameter : public CODBCBind {
public:
    CODBCParameter(CODBCRecordSet& rs, int16_t number, int16_t cType, int16_t sqlType, int32_t columnSize,
                   int16_t count, int16_t ioType)
        : CODBCBind(rs, number, cType, sqlType, columnSize, count), fIoType(ioType)
    {
    }
    int16_t Fetch(SQLHSTMT stmt) override;
    int16_t Bind(SQLHSTMT stmt, bool atExecution) override;
    // Before an execution: a value sent at execution announces its length (some drivers
    // store nothing otherwise).
    void AnnounceLength()
    {
        if (!fBound && (fOwnIndicator == SQL_DATA_AT_EXEC || fOwnIndicator <= SQL_LEN_DATA_AT_EXEC_OFFSET))
            fOwnIndicator = SQL_LEN_DATA_AT_EXEC(std::max<SQLLEN>(fBuffer.Indicator(1), 0));
    }

private:
    int16_t fIoType;
    SQLLEN fOwnIndicator = 0;
};

struct OdbcParamDescription {
    int16_t number = 0;
    int16_t sqlType = 0;
    SQLULEN columnSize = 0;
    int16_t digits = 0;
    int16_t nullable = 0;
};

class CODBCRecordSet {
public:
    explicit CODBCRecordSet(CODBCDatabase& db);
    virtual ~CODBCRecordSet();
    CODBCRecordSet(const CODBCRecordSet&) = delete;
    CODBCRecordSet& operator=(const CODBCRecordSet&) = delete;

    int16_t AllocStatement();
    virtual int16_t Prepare(const char* text, size_t length);
    virtual int16_t Execute();
    virtual int16_t Close();
    virtual int16_t OnPrepared() { return 0; }
    int16_t MoveNext() { return FetchWith(false); }
    int16_t NextResult() { return FetchWith(true); }
    int16_t CountResultColumns();
    int16_t DescribeParams();
    const OdbcParamDescription* GetParamDescription(int16_t number);
    virtual int16_t AddParameter(int16_t number, int16_t ioType, int16_t cType, int16_t sqlType,
                                 int32_t columnSize, bool atExecution);
    int16_t AddColumn(int16_t number, int16_t cType, int32_t bufferSize, bool unbound,
                      uint32_t readLimit = UINT32_MAX);
    // The SQL type and size the driver describes for a result column of the prepared
    // statement; false when it cannot say.
    bool DescribeColumn(int16_t number, int16_t& sqlType, SQLULEN& columnSize);
    CODBCColumn* GetColumn(int16_t number);
    CODBCParameter* GetParameter(int16_t number);
    bool IsAtEnd() const { return fAtEnd; }
    bool IsCursorOpen() const { return fCursorOpen; }
    bool IsPrepared() const { return fPrepared; }
    int16_t ResultColumns() const { return fResultColumns; }
    CODBCError& GetError();

    int16_t SetQueryTimeout(int32_t v) { return SetAttr(SQL_ATTR_QUERY_TIMEOUT, v, &fQueryTimeout); }
    int16_t GetQueryTimeout(int32_t& v) { return GetAttr(SQL_ATTR_QUERY_TIMEOUT, v); }
    int16_t SetMaxRows(int32_t v) { return SetAttr(SQL_ATTR_MAX_ROWS, v, &fMaxRows); }
    int16_t GetMaxRows(int32_t& v) { return GetAttr(SQL_ATTR_MAX_ROWS, v); }
    int16_t SetMaxLength(int32_t v) { return SetAttr(SQL_ATTR_MAX_LENGTH, v, &fMaxLength); }
    int16_t GetMaxLength(int32_t& v) { return GetAttr(SQL_ATTR_MAX_LENGTH, v); }
    int16_t EnableAsync() { return SetAttr(SQL_ATTR_ASYNC_ENABLE, SQL_ASYNC_ENABLE_ON, nullptr); }
    int16_t DisableAsync() { return SetAttr(SQL_ATTR_ASYNC_ENABLE, SQL_ASYNC_ENABLE_OFF, nullptr); }
    int16_t IsAsyncEnabled(bool& out);
    int16_t SetParamsetSize(int16_t size);
    int16_t GetParamsetSize() const { return fParamsetSize; }
    void SetIdleCallback(std::function<void()> idle) { fIdle = std::move(idle); }

    // Repeats a call while the driver is still executing it.
    SQLRETURN Repeat(const std::function<SQLRETURN()>& call);
    CODBCError& OwnError() { return fError; }
    // The connection went (`gone`) or disconnected: no further calls on the statement.
    void Detach(bool gone);
    // Frees the statement handle (before a disconnect); the next use allocates another.
    void FreeStatement();
    int16_t RowsetSize() const { return fRowsetSize; }

protected:
    int16_t FetchWith(bool nextResult);
    int16_t SetAttr(SQLINTEGER attr, SQLLEN value, int32_t* remember);
    int16_t GetAttr(SQLINTEGER attr, int32_t& out);
    void Clear();

    CODBCDatabase* fDb;
    SQLHSTMT fStmt = SQL_NULL_HSTMT;
    int16_t fParameterCount = 0, fBoundParameters = 0, fResultColumns = 0, fBoundColumns = 0;
    std::vector<OdbcParamDescription> fDescriptions;
    bool fDescribed = false;
    std::vector<std::unique_ptr<CODBCColumn>> fColumns;
    std::vector<std::unique_ptr<CODBCParameter>> fParameters;
    int16_t fParamsetSize = 1, fRowsetSize = 1;
    bool fDetached = false;
    std::string fSql;
    bool fCursorOpen = false, fPrepared = false, fAtEnd = true;
    int32_t fMaxLength = -1, fMaxRows = -1, fQueryTimeout = -1;
    std::function<void()> fIdle;
    CODBCError fError;
};
