/*
 * Builds the SQL text for whole-table reads and row inserts, and runs both over CODBCRecordSet. An
 * import goes through Start, Run, then Next and ReadColumn for each row, fetching blocks of rows
 * into bound buffers when the column types allow it and single unbound rows otherwise. An export
 * collects its parameters, lets PrepareInsert choose how a batch is sent, then repeats BeginRows,
 * SetParam and ExecuteRows. fCurrent points at the statement that takes the current batch, so
 * SetParam and ExecuteRows must follow the BeginRows for it.
 */
#include "net/odbc/OdbcTables.h"

#include "net/odbc/OdbcVariant.h"

#include <cstdio>

// ------------------------------------------------------------------ names

bool IsPlainSqlName(const std::string& name)
{
    // A leading digit needs quoting even when the other characters are plain. The tests are on
    // ASCII ranges, so accented letters are not plain, whatever the locale.
    if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
        return false;
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!plain)
            return false;
    }
    return true;
}

std::string QuoteSqlName(const std::string& name, char quote, bool always)
{
    // ODBC reports a blank when the data source does not support quoted identifiers, so the name
    // goes in unchanged.
    if (quote == 0 || quote == ' ')
        return name;
    // Many databases fold the case of unquoted names but match quoted ones exactly, so a plain
    // name stays bare unless quoting is forced. Other quote characters are applied to plain names
    // as well.
    if (quote == '"' && !always && IsPlainSqlName(name))
        return name;
    const char close = quote == '[' ? ']' : quote;
    std::string out(1, quote);
    for (const char c : name) {
        // Only the closing character is doubled: with '[' the name a]b becomes [a]]b]. The name is
        // quoted as one piece, so a dot in it does not separate schema and table.
        if (c == close)
            out += close;
        out += c;
    }
    out += close;
    return out;
}

std::string ComposeSelectAll(const std::string& table, char quote, bool always)
{
    return "SELECT * FROM " + QuoteSqlName(table, quote, always);
}

// Needs at least one column, because the last one closes both lists. Table T with columns a and b
// gives INSERT INTO T (a, b) VALUES (?, ?).
std::string ComposeInsert(const std::string& table, const std::vector<std::string>& columns, char quote,
                          bool always)
{
    std::string sql = "INSERT INTO " + QuoteSqlName(table, quote, always) + " (";
    std::string markers;
    for (size_t k = 0; k < columns.size(); ++k) {
        const bool last = k + 1 == columns.size();
        sql += QuoteSqlName(columns[k], quote, always);
        sql += last ? ") VALUES (" : ", ";
        markers += last ? "?)" : "?, ";
    }
    return sql + markers;
}

// Falls back to the standard double quote when the driver gives no answer. An empty answer yields
// 0, which QuoteSqlName takes as no quoting.
char IdentifierQuoteOf(CODBCDatabase& db)
{
    char answer[4] = {};
    if (db.GetIdentifierQuote(answer) != 0)
        return '"';
    return answer[0];
}

// ------------------------------------------------------------------ import

ImportTable::ImportTable(CODBCDatabase& db)
    : fRecordSet(std::make_unique<CODBCRecordSet>(db)), fQuote(IdentifierQuoteOf(db))
{
}

void ImportTable::SetColumnType(int16_t column, uint8_t valueType, int16_t size)
{
    fColumnTypes[column] = { valueType, size };
}

// A column without a declared type answers undefined, which makes Run give up block fetching and
// ReadColumn read it as a string.
uint8_t ImportTable::GetColumnType(int16_t column) const
{
    const auto it = fColumnTypes.find(column);
    return it != fColumnTypes.end() ? it->second.valueType : uint8_t(kLvUndefined);
}

int16_t ImportTable::GetColumnSize(int16_t column) const
{
    const auto it = fColumnTypes.find(column);
    return it != fColumnTypes.end() ? it->second.size : int16_t(0);
}

// Prepares the query without executing it. The text stays in fSql because Run closes the record
// set, which forgets its own copy, and prepares it again. A failure sets fAtEnd, so that Run
// refuses to go on.
int16_t ImportTable::Start(const std::string& tableName)
{
    fAtEnd = false;
    fTableName.clear();
    fSql.clear();
    int16_t result = fRecordSet->Close();
    if (result == 0) {
        fTableName = QuoteSqlName(tableName, fQuote, fQuoteAlways);
        fSql = "SELECT * FROM " + fTableName;
        result = fRecordSet->Prepare(fSql.c_str(), fSql.size() + 1);
    }
    fAtEnd = result != 0;
    return result;
}

int16_t ImportTable::Run(int16_t columns)
{
    if (fAtEnd)
        return 1;
    int16_t result = fRecordSet->Close();
    if (result == 0)
        result = fRecordSet->Prepare(fSql.c_str(), fSql.size() + 1);
    // Blocks only where a bound element holds every value the language keeps: an
    // alpha keeps 255 characters, the other kinds are of fixed size.
    fBlock = result == 0 && fBlockRows > 1 && columns > 0;
    // One column of another kind, text for example, turns block fetching off for the whole table.
    for (int16_t i = 1; fBlock && i <= columns; ++i)
        switch (GetColumnType(i)) {
        case kLvAlpha:
        case kLvFixedString:
        case kLvReal:
        case kLvInteger:
        case kLvLong:
        case kLvBoolean:
        case kLvDate:
        case kLvTime: break;
        default: fBlock = false;
        }
    fFetched = fRow = 0;
    if (fBlock) {
        // The statuses start as SQL_ROW_NOROW, so a row the driver does not report is refused by
        // Next. The driver keeps the address of this array and of fFetched, so the array must not
        // be resized while rows are being fetched.
        fRowStatuses.assign(size_t(fBlockRows), SQL_ROW_NOROW);
        // Comes before the columns are added, because AddColumn sizes each buffer by the rowset
        // size. If the driver refuses the size, fBlock turns false and the import goes on row by
        // row.
        fBlock = fRecordSet->SetRowsetSize(fBlockRows, &fFetched, fRowStatuses.data()) == 0;
    }
    // The statement keeps its attributes from an earlier run.
    if (!fBlock && result == 0 && fRecordSet->RowsetSize() != 1)
        fRecordSet->SetRowsetSize(1, nullptr, nullptr);
    for (int16_t i = 1; result == 0 && i <= columns; ++i) {
        const uint8_t type = GetColumnType(i);
        int32_t size = GetColumnSize(i);
        if (size == 0)
            size = type == kLvText ? 32760 : 255;
        if (fBlock) {
            // A column declared with 20 characters still gets 255, so a longer value is not cut in
            // its bound buffer.
            result = fRecordSet->AddColumn(i, ValueTypeToCType(type), std::max<int32_t>(size, 255), false);
            continue;
        }
        // Unbound: each value is read after its row is fetched, in pieces.
        result = fRecordSet->AddColumn(i, ValueTypeToCType(type), size, true);
    }
    if (result == 0)
        result = fRecordSet->Execute();
    fAtEnd = result != 0;
    return result;
}

// Steps through the rows already in the buffers and asks the driver only when they are used up.
// With blocks of 100 and 250 rows, three fetches bring 100, 100 and 50 rows and a fourth finds the
// end. The end itself returns 0, so callers must test AtEnd before reading.
int16_t ImportTable::Next()
{
    if (fAtEnd)
        return 1;
    if (fBlock && fRow < fFetched) {
        ++fRow;
    } else {
        // Cleared before the fetch so that at the end of the data fRow is 0, which makes AtEnd ask
        // the record set.
        fFetched = fRow = 0;
        const int16_t result = fRecordSet->MoveNext();
        if (result != 0) {
            fAtEnd = true;
            return result;
        }
        if (!fBlock || fRecordSet->IsAtEnd())
            return 0;
        // A block fetch that succeeds without counting a row leaves nothing to read, and is
        // treated as a failure.
        if (fFetched == 0) {
            fAtEnd = true;
            return 1;
        }
        fRow = 1;
    }
    // A row the driver could not bring fails the read there, as its value would.
    const SQLUSMALLINT status = fRowStatuses[size_t(fRow - 1)];
    if (status == SQL_ROW_ERROR || status == SQL_ROW_NOROW) {
        fAtEnd = true;
        return 1;
    }
    return 0;
}

bool ImportTable::AtEnd() const
{
    if (fAtEnd || !fRecordSet)
        return true;
    // While a block row is current there is data to read, whatever the record set says about the
    // next fetch.
    return fBlock && fRow > 0 ? false : fRecordSet->IsAtEnd();
}

// A null value skips the column and counts as success. A failed read sets fAtEnd, so the import
// ends there.
int16_t ImportTable::ReadColumn(int16_t column, LanguageValueRecord* value)
{
    if (fAtEnd)
        return 1;
    if (!fRecordSet) {
        fAtEnd = true;
        return 1;
    }
    if (value == nullptr)
        return 0;
    uint8_t type = GetColumnType(column);
    // Pictures and BLOBs keep their bytes (read as text they would come back empty).
    if (type == kLvAlpha || type == kLvUndefined)
        type = kLvFixedString;
    // The old contents are released before the type changes, since the type tells what the value
    // holds.
    if (value->type != type) {
        ClearValue(*value);
        *value = MakeUndefined();
        value->type = type;
    }
    const CODBCColumn* c = fRecordSet->GetColumn(column);
    // A block keeps one element per row, so fRow selects it; an unbound column has only element 1.
    if (c == nullptr || CopyColumnToValue(c->Buffer(), *value, nullptr, fBlock ? int32_t(fRow) : 1) != 0) {
        fAtEnd = true;
        return 1;
    }
    return 0;
}

int16_t ImportTable::Stop()
{
    const int16_t result = fRecordSet ? fRecordSet->Close() : int16_t(0);
    fAtEnd = false;
    fTableName.clear();
    return result;
}

// ------------------------------------------------------------------ export

namespace {

// The width of the characters a number of the kind takes when its column is described
// as a number (0: bound in its own C type). Dates keep their structure: a driver that
// takes them as characters reads them back into one before it writes them again.
int32_t TextWidthOf(uint8_t valueType, int16_t sqlType)
{
    // Not decimals: their declared precision goes with the binding.
    const bool number = sqlType == SQL_DOUBLE || sqlType == SQL_FLOAT || sqlType == SQL_REAL
        || sqlType == SQL_INTEGER || sqlType == SQL_SMALLINT || sqlType == SQL_BIGINT || sqlType == SQL_TINYINT;
    // Both sides must be numeric for the text form: a real going to a character or decimal column
    // answers 0 and keeps its own C type.
    switch (valueType) {
    case kLvReal: return number ? 32 : 0;
    case kLvLong: return number ? 12 : 0;
    case kLvInteger: return number ? 8 : 0;
    default: return 0;
    }
}

} // namespace

ExportTable::ExportTable(CODBCDatabase& db, std::unique_ptr<CODBCRecordSet> recordSet)
    : fRecordSet(recordSet ? std::move(recordSet) : std::make_unique<CODBCRecordSet>(db)), fConnection(&db),
      fQuote(IdentifierQuoteOf(db))
{
    // fCurrent does not own what it points at; it refers to fRecordSet, fRowsSet or fTailSet.
    fCurrent = fRecordSet.get();
}

// The order of these calls sets the marker numbers: the first parameter added is marker 1,
// whatever its list column is. Text is sized at 32000 regardless of the size passed.
void ExportTable::AddParam(int16_t column, uint8_t valueType, int32_t size)
{
    fParams.push_back(std::make_unique<exportParam>(exportParam { column, valueType,
                                                                  valueType == kLvText ? 32000 : size }));
}

int16_t ExportTable::SetTableName(const std::string& name)
{
    fTableName = name;
    // A prepared insert still names the old table, so it is closed and PrepareInsert has to run
    // again.
    if (fRecordSet && fRecordSet->IsPrepared())
        fRecordSet->Close();
    return 0;
}

// Prepares the one-row insert, works out a type and size for each parameter, chooses the batch
// mode, and binds last. The order matters: parameters can be described only after Prepare, and
// buffers are sized by the parameter set size in force when they are added.
int16_t ExportTable::PrepareInsert(ListColumn& columns)
{
    fErrorText.clear();
    fSql.clear();
    fMode = kOneRow;
    // Points back at the one-row statement before the batch statements are destroyed, so that it
    // does not dangle.
    fCurrent = fRecordSet.get();
    fRowsSet.reset();
    fTailSet.reset();
    if (!fRecordSet || fParams.empty())
        return 1;
    std::vector<std::string> names;
    for (const auto& p : fParams) {
        const ColumnsInfo* info = columns.GetColumnInfo(p->column);
        if (info == nullptr)
            return 1;
        names.push_back(info->name);
    }
    fSql = ComposeInsert(fTableName, names, fQuote, fQuoteAlways);
    if (const int16_t r = fRecordSet->Prepare(fSql.c_str(), fSql.size() + 1); r != 0)
        return r;
    // The statement keeps its attributes from an earlier preparation.
    if (fRecordSet->GetParamsetSize() != 1) {
        fRecordSet->SetParamsetSize(1);
        fRecordSet->SetParamStatus(nullptr, nullptr);
    }
    const bool describe = fConnection != nullptr && fConnection->SupportsDescribeParam();
    fSpecs.clear();
    for (size_t i = 0; i < fParams.size(); ++i) {
        const exportParam& p = *fParams[i];
        ParamSpec spec { ValueTypeToCType(p.valueType), 0, p.size };
        // Without a description, because the driver lacks the function or failed at it, the SQL
        // type is derived from the value type instead.
        const OdbcParamDescription* d = describe ? fRecordSet->GetParamDescription(int16_t(i + 1)) : nullptr;
        if (d != nullptr) {
            spec.sqlType = d->sqlType;
            if (spec.size == 0)
                spec.size = int32_t(std::min<SQLULEN>(d->columnSize, kOdbcMaxBufferLength));
            // Such a number is sent as characters: the buffer becomes text of this width while the
            // SQL type stays the described one.
            if (const int32_t width = TextWidthOf(p.valueType, spec.sqlType); width > 0) {
                spec.cType = SQL_C_CHAR;
                spec.size = width;
            }
        } else {
            spec.sqlType = ValueTypeToSQLType(p.valueType);
            if (spec.size == 0)
                spec.size = DefaultColumnSize(spec.sqlType);
        }
        fSpecs.push_back(spec);
    }
    if (fBatchRows > 1) {
        // Rows in one statement of many rows of values where the data source takes one
        // (one exchange with it per batch), else in the driver's parameter arrays
        // where it has them and tells each row's outcome, else one at a time.
        const int16_t rows = int16_t(std::min<size_t>(size_t(fBatchRows), kMostMarkers / fParams.size()));
        if (fManyRowStatements && rows > 1 && (fRowsSet = PrepareRows(rows)) != nullptr) {
            fMode = kManyRows;
            // The batch can come out smaller than requested, or as 1 in the last fallback, so
            // callers must go by fBatchRows after preparation.
            fBatchRows = rows;
        } else {
            fStatuses.assign(size_t(fBatchRows), SQL_PARAM_UNUSED);
            if (fRecordSet->SetParamsetSize(fBatchRows) == 0 &&
                fRecordSet->SetParamStatus(fStatuses.data(), &fProcessed) == 0) {
                fMode = kArrays;
            } else {
                fRecordSet->SetParamsetSize(1);
                fRecordSet->SetParamStatus(nullptr, nullptr);
                fStatuses.clear();
                fBatchRows = 1;
            }
        }
    }
    // The one-row statement is bound in each mode; with many-row statements it still serves a
    // batch of a single row.
    for (size_t i = 0; i < fSpecs.size(); ++i) {
        const ParamSpec& spec = fSpecs[i];
        const int16_t number = int16_t(i + 1);
        if (fRecordSet->AddParameter(number, SQL_PARAM_INPUT, spec.cType, spec.sqlType, spec.size, false) != 0) {
            char text[64];
            std::snprintf(text, sizeof text, "An error occured while binding column number : %d", int(number));
            fErrorText = text;
            return 1;
        }
    }
    return 0;
}

std::unique_ptr<CODBCRecordSet> ExportTable::PrepareRows(int16_t rows)
{
    if (fConnection == nullptr || fSpecs.empty())
        return nullptr;
    std::string markers = "(";
    for (size_t k = 0; k < fSpecs.size(); ++k)
        markers += k + 1 == fSpecs.size() ? "?)" : "?, ";
    std::string sql = fSql;
    // fSql already ends with the first group of markers, so only rows - 1 are appended: 3 rows of
    // 2 columns end in VALUES (?, ?), (?, ?), (?, ?).
    for (int16_t r = 1; r < rows; ++r)
        sql += ", " + markers;
    auto set = std::make_unique<CODBCRecordSet>(*fConnection);
    // A refusal here usually shows that the data source does not take several rows of values;
    // nullptr lets PrepareInsert fall back to arrays.
    if (set->Prepare(sql.c_str(), sql.size() + 1) != 0)
        return nullptr;
    const size_t n = fSpecs.size();
    for (size_t r = 0; r < size_t(rows); ++r)
        for (size_t k = 0; k < n; ++k) {
            const ParamSpec& spec = fSpecs[k];
            // Markers are numbered through all rows: with 2 columns, the second column of the
            // second row is 1 * 2 + 1 + 1 = 4.
            if (set->AddParameter(int16_t(r * n + k + 1), SQL_PARAM_INPUT, spec.cType, spec.sqlType, spec.size,
                                  false) != 0)
                return nullptr;
        }
    return set;
}

// Chooses the statement for a batch and must come before its SetParam calls. With batches of 50,
// 120 rows go as 50 and 50 through fRowsSet and 20 through fTailSet. In array mode the one-row
// statement stays current and ExecuteRows adjusts its size.
int16_t ExportTable::BeginRows(int16_t rows)
{
    // Set first, so fCurrent stays valid if the count is refused or the old tail statement is
    // replaced below.
    fCurrent = fRecordSet.get();
    if (rows < 1 || rows > fBatchRows)
        return 1;
    if (fMode != kManyRows || rows == 1)
        return 0;
    if (rows == fBatchRows) {
        fCurrent = fRowsSet.get();
        return 0;
    }
    // The tail statement is kept and reused as long as the count is the same.
    if (!fTailSet || fTailRows != rows) {
        fTailSet = PrepareRows(rows);
        fTailRows = fTailSet ? rows : 0;
        if (!fTailSet)
            return 1;
    }
    fCurrent = fTailSet.get();
    return 0;
}

CODBCParameter* ExportTable::ParamOf(int16_t parameter, int32_t row)
{
    if (fCurrent == nullptr || row < 1 || row > fBatchRows || parameter < 1)
        return nullptr;
    const bool many = fCurrent != fRecordSet.get();
    if (!many && row > fRecordSet->GetParamsetSize())
        return nullptr;
    // Without this check, a parameter number past the last column would land on a marker of the
    // next row.
    if (many && size_t(parameter) > fSpecs.size())
        return nullptr;
    // With 3 columns, parameter 1 of row 2 is marker (2 - 1) * 3 + 1 = 4. In the other modes the
    // marker is the parameter itself and the row is an element of its buffer.
    return fCurrent->GetParameter(many ? int16_t((row - 1) * int32_t(fSpecs.size()) + parameter) : parameter);
}

int16_t ExportTable::SetParam(int16_t parameter, const LanguageValue& value, int32_t row)
{
    CODBCParameter* p = ParamOf(parameter, row);
    if (p == nullptr)
        return 1;
    // In a many-row statement each marker has a buffer of one element, so the row is already
    // expressed by the marker and the index is 1.
    return p->SetFromValue(value, fCurrent != fRecordSet.get() ? 1 : row);
}

int16_t ExportTable::SetParamChars(int16_t parameter, const char* bytes, uint32_t length, int32_t row)
{
    CODBCParameter* p = ParamOf(parameter, row);
    // The bytes go straight into the buffer, which has a fixed element size only when the
    // parameter is bound.
    if (p == nullptr || !p->IsBound())
        return 1;
    return p->Buffer().SetChar(fCurrent != fRecordSet.get() ? 1 : row, bytes, length);
}

int16_t ExportTable::Execute() { return ExecuteRows(1); }

// A many-row statement sends all the rows it was prepared for, so the count must be the one given
// to BeginRows. In array mode a result of 1 does not mean that nothing was inserted: some rows may
// have gone in, and undoing them takes a rollback.
int16_t ExportTable::ExecuteRows(int16_t rows)
{
    if (!fRecordSet || fCurrent == nullptr || rows < 1 || rows > fBatchRows)
        return 1;
    // One statement: its rows go in together or not at all.
    if (fCurrent != fRecordSet.get())
        return fCurrent->Execute() != 0 ? int16_t(1) : int16_t(0);
    if (fMode == kArrays && fRecordSet->GetParamsetSize() != rows && fRecordSet->SetParamsetSize(rows) != 0)
        return 1;
    // Clears the statuses of the previous batch, so that an old success is not taken for a row the
    // driver does not report this time.
    std::fill(fStatuses.begin(), fStatuses.end(), SQLUSMALLINT(SQL_PARAM_UNUSED));
    fProcessed = 0;
    if (fRecordSet->Execute() != 0)
        return 1;
    // Success without information is every row in. With information a row may have
    // failed: only the driver's own account of each row says otherwise (some drivers
    // keep none), and in doubt it is a failure.
    if (rows == 1 || fRecordSet->LastExecuteAnswer() == SQL_SUCCESS)
        return 0;
    // If the driver processed 49 of 50 rows, or did not fill in the count, the batch fails before
    // the statuses are looked at.
    if (fProcessed != SQLULEN(rows))
        return 1;
    for (int16_t i = 0; i < rows; ++i)
        if (fStatuses[size_t(i)] != SQL_PARAM_SUCCESS && fStatuses[size_t(i)] != SQL_PARAM_SUCCESS_WITH_INFO)
            return 1;
    return 0;
}
