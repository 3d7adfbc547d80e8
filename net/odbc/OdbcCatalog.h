// The outside database's catalog: the names of its tables (`ListTables`) and the
// columns of one table (`ListColumn`), as the import and export dialogs and engine
// choose tables and map columns to fields.
#pragma once

#include "net/odbc/OdbcRecordSet.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// Result columns of SQLTables and SQLColumns read here.
enum : int16_t {
    kCatalogTableName = 3,
    kCatalogColumnName = 4,
    kCatalogTypeName = 6,
    kCatalogColumnSize = 7,
    kCatalogDecimalDigits = 9,
    // DATA_TYPE, the concise type (SQL_DATA_TYPE, column 14, is 9 for every date and time).
    kCatalogSqlDataType = 5,
    kCatalogIsNullable = 18,
};
enum : int32_t { kCatalogNameBuffer = 256 };

// A record set over one of the driver's catalog calls.
class CatalogRecordSet : public CODBCRecordSet {
public:
    using CODBCRecordSet::CODBCRecordSet;

protected:
    struct Column {
        int16_t number, cType;
        int32_t size;
    };
    // Binds the result columns, makes the call and opens its result.
    int16_t RunCatalog(std::initializer_list<Column> columns, const std::function<SQLRETURN(SQLHSTMT)>& call);
};

class ListTables : public CatalogRecordSet {
public:
    using CatalogRecordSet::CatalogRecordSet;
    int16_t Execute() override;
};

// What the dialogs keep while they walk the list of tables.
struct ListTablesHolder {
    ListTables* tables = nullptr;
};
int16_t ListTablesStart(ListTablesHolder& holder);
int16_t ListTablesNext(ListTablesHolder& holder);
// At the end the record set is closed, so no statement stays open between walks.
bool ListTablesAtEnd(ListTablesHolder& holder);
// Empty when there is no current row.
std::string ListTablesGetName(ListTablesHolder& holder);

struct ColumnsInfo {
    int16_t number = 0; // position in the list, from 1
    std::string name;
    int16_t sqlDataType = 0;
    std::string typeName;
    int32_t columnSize = 0;
    int32_t decimalDigits = 0;
    std::string nullable;
};

class ListColumn : public CatalogRecordSet {
public:
    ListColumn(CODBCDatabase& db, std::string tableName) : CatalogRecordSet(db), fTableName(std::move(tableName))
    {
    }
    int16_t Execute() override;
    // Reads the whole list and closes the statement; the result is that of the close.
    int16_t LoadColumns();
    int16_t GetColumnCount();
    // Position from 1; null beyond the count.
    const ColumnsInfo* GetColumnInfo(int16_t number);
    const std::string& TableName() const { return fTableName; }
    bool IsLoaded() const { return fLoaded; }

private:
    void LoadIfNeeded()
    {
        if (!fLoaded)
            LoadColumns();
    }
    std::string fTableName;
    bool fLoaded = false;
    std::vector<std::unique_ptr<ColumnsInfo>> fColumnList;
};
