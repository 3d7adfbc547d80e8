/*
 * Lists an ODBC data source's tables, and the columns of one table, by running the driver's
 * catalog calls as record sets. RunCatalog allocates a statement, binds the wanted result columns
 * and then makes the call; rows are afterwards fetched with MoveNext and read from the bound
 * buffers. The table walk is driven from outside by start, name, next and end test, and the end
 * test also closes the statement. The column list is read whole on first use and the statement
 * closed at once, so lookups in a loaded list make no driver call.
 */
#include "net/odbc/OdbcCatalog.h"

namespace {

std::string TextOf(CODBCRecordSet& rs, int16_t column)
{
    const CODBCColumn* c = rs.GetColumn(column);
    return c != nullptr ? c->Buffer().GetString(1) : std::string();
}

int32_t LongOf(CODBCRecordSet& rs, int16_t column)
{
    const CODBCColumn* c = rs.GetColumn(column);
    return c != nullptr ? c->Buffer().GetLong(1) : 0;
}

int16_t ShortOf(CODBCRecordSet& rs, int16_t column)
{
    const CODBCColumn* c = rs.GetColumn(column);
    return c != nullptr ? c->Buffer().GetShort(1) : int16_t(0);
}

// Closes the record set keeping the diagnostic of a failure before it, which the
// caller reports; the result is that of the close.
int16_t CloseKeepingError(CODBCRecordSet& rs)
{
    // The copy is taken first, so the earlier diagnostic survives whatever the close does to it. A
    // close that fails keeps its own, which matches the result returned.
    const CODBCError before = rs.OwnError();
    const int16_t r = rs.Close();
    if (r == 0 && before.kind != CODBCError::kNone)
        rs.OwnError() = before;
    return r;
}

} // namespace

// ------------------------------------------------------------------ catalog calls

int16_t CatalogRecordSet::RunCatalog(std::initializer_list<Column> columns,
                                     const std::function<SQLRETURN(SQLHSTMT)>& call)
{
    // A walk begun before is ended: its columns and cursor are not this one's.
    Close();
    if (AllocStatement() != 0)
        return 1;
    for (const Column& c : columns)
        if (AddColumn(c.number, c.cType, c.size, false) != 0)
            return 1;
    const SQLRETURN r = Repeat([&] { return call(fStmt); });
    if (!OdbcOk(r)) {
        fError.Fail(fStmt, SQL_HANDLE_STMT);
        return 1;
    }
    // The catalog call bypasses the base class's Execute, so the cursor state is set by hand here.
    fCursorOpen = true;
    const int16_t result = CountResultColumns();
    if (fResultColumns > 0)
        fAtEnd = false;
    return result;
}

// ------------------------------------------------------------------ tables

int16_t ListTables::Execute()
{
    // Not const because SQLTables takes a plain SQLCHAR pointer. The type keeps views and system
    // tables out of the list.
    static SQLCHAR kTableType[] = "TABLE";
    return RunCatalog({ { kCatalogTableName, SQL_C_CHAR, kCatalogNameBuffer } }, [](SQLHSTMT stmt) {
        return SQLTables(stmt, nullptr, 0, nullptr, 0, nullptr, 0, kTableType, SQL_NTS);
    });
}

int16_t ListTablesStart(ListTablesHolder& holder)
{
    if (holder.tables == nullptr)
        return 1;
    // A start that succeeds stands on the first row, so the name can be read at once; an empty
    // list has to be told by the end test.
    const int16_t r = holder.tables->Execute();
    return r == 0 ? holder.tables->MoveNext() : r;
}

int16_t ListTablesNext(ListTablesHolder& holder) { return holder.tables != nullptr ? holder.tables->MoveNext() : 1; }

bool ListTablesAtEnd(ListTablesHolder& holder)
{
    if (holder.tables == nullptr)
        return true;
    if (!holder.tables->IsAtEnd())
        return false;
    CloseKeepingError(*holder.tables);
    return true;
}

std::string ListTablesGetName(ListTablesHolder& holder)
{
    if (holder.tables == nullptr || holder.tables->IsAtEnd())
        return {};
    return TextOf(*holder.tables, kCatalogTableName);
}

// ------------------------------------------------------------------ columns

int16_t ListColumn::Execute()
{
    // The name goes as it is: SQLColumns takes a pattern, not an SQL identifier.
    std::string name = fTableName;
    return RunCatalog({ { kCatalogColumnName, SQL_C_CHAR, kCatalogNameBuffer },
                        { kCatalogTypeName, SQL_C_CHAR, kCatalogNameBuffer },
                        { kCatalogColumnSize, SQL_C_SLONG, 0 },
                        { kCatalogDecimalDigits, SQL_C_SSHORT, 0 },
                        { kCatalogSqlDataType, SQL_C_SSHORT, 0 },
                        { kCatalogIsNullable, SQL_C_CHAR, kCatalogNameBuffer } },
                      [&](SQLHSTMT stmt) {
                          return SQLColumns(stmt, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(name.data()),
                                            SQL_NTS, nullptr, 0);
                      });
}

int16_t ListColumn::LoadColumns()
{
    // A failed call or fetch only ends the loop: rows read so far stay, and the failure shows in
    // the kept diagnostic, not in the result.
    fColumnList.clear();
    fLoaded = false;
    if (Execute() == 0) {
        for (;;) {
            if (MoveNext() != 0 || IsAtEnd())
                break;
            auto info = std::make_unique<ColumnsInfo>();
            info->number = int16_t(fColumnList.size() + 1);
            info->name = TextOf(*this, kCatalogColumnName);
            info->sqlDataType = ShortOf(*this, kCatalogSqlDataType);
            info->typeName = TextOf(*this, kCatalogTypeName);
            info->columnSize = LongOf(*this, kCatalogColumnSize);
            info->decimalDigits = ShortOf(*this, kCatalogDecimalDigits);
            info->nullable = TextOf(*this, kCatalogIsNullable);
            fColumnList.push_back(std::move(info));
        }
    }
    const int16_t r = CloseKeepingError(*this);
    if (r == 0)
        fLoaded = true;
    return r;
}

int16_t ListColumn::GetColumnCount()
{
    LoadIfNeeded();
    return int16_t(fColumnList.size());
}

const ColumnsInfo* ListColumn::GetColumnInfo(int16_t number)
{
    LoadIfNeeded();
    if (number < 1 || size_t(number) > fColumnList.size())
        return nullptr;
    // Number 3 is the element at index 2. The pointer stays valid until LoadColumns clears the
    // list.
    return fColumnList[size_t(number - 1)].get();
}
