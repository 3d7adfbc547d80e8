// One outside table read whole (`ImportTable`: every row, column by column, into
// language values) or written record by record (`ExportTable`: a prepared INSERT whose
// parameters take the exported fields' values). The import and export engine makes
// one on the connection the user chose and drives it.
//
// Names in the composed SQL: with the driver's identifier quote (taken once, when the
// object is made) a name is written between that quote and its closing partner ("]"
// for "["), the closing character doubled inside. A plain name (ASCII letters, digits
// and "_", not starting with a digit) stays bare when the quote is the double quote or
// the driver has none, so that the driver folds its case as it does for names typed in
// SQL; names the data source listed itself are quoted always, in their listed spelling.
// Names are the driver's bytes (ANSI).
#pragma once

#include "language/runtime/LanguageValue.h"
#include "net/odbc/OdbcCatalog.h"
#include "net/odbc/OdbcRecordSet.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

bool IsPlainSqlName(const std::string& name);
// `quote` 0 (or a blank, as drivers without one answer): the name as it is.
std::string QuoteSqlName(const std::string& name, char quote, bool always);
std::string ComposeSelectAll(const std::string& table, char quote, bool always);
std::string ComposeInsert(const std::string& table, const std::vector<std::string>& columns, char quote,
                          bool always);
// The first character of the driver's identifier quote, the double quote when it
// cannot be had, 0 when the driver has none.
char IdentifierQuoteOf(CODBCDatabase& db);

class ImportTable {
public:
    explicit ImportTable(CODBCDatabase& db);
    // Names read from the data source's own lists are quoted always.
    void SetQuoteAlways(bool always) { fQuoteAlways = always; }
    void SetColumnType(int16_t column, uint8_t valueType, int16_t size);
    // 5 (undefined) and 0 for a column not entered.
    uint8_t GetColumnType(int16_t column) const;
    int16_t GetColumnSize(int16_t column) const;
    int16_t Start(const std::string& tableName);
    // Rows a fetch brings at once (asked before Run): taken where every column has a
    // value of bounded size (no text, picture or BLOB) and the driver has row arrays;
    // else each value is read after its row is fetched, in pieces.
    void AskBlockRows(int16_t rows) { fBlockRows = std::max<int16_t>(rows, 1); }
    // The rows of the running fetch's blocks (1: one row at a time).
    int16_t BlockRows() const { return fBlock ? fBlockRows : int16_t(1); }
    int16_t Run(int16_t columns);
    int16_t Next();
    bool AtEnd() const;
    // 0 with the value filled; the at-end flag while it is set.
    int16_t ReadColumn(int16_t column, LanguageValueRecord* value);
    int16_t Stop();

    const std::string& QuotedName() const { return fTableName; }
    const std::string& Sql() const { return fSql; }
    char Quote() const { return fQuote; }
    CODBCRecordSet* RecordSet() { return fRecordSet.get(); }

private:
    struct ColumnType {
        uint8_t valueType;
        int16_t size;
    };
    std::map<int16_t, ColumnType> fColumnTypes;
    std::string fTableName;
    std::string fSql;
    std::unique_ptr<CODBCRecordSet> fRecordSet;
    char fQuote;
    bool fQuoteAlways = false;
    bool fAtEnd = false;
    int16_t fBlockRows = 1;
    bool fBlock = false;
    SQLULEN fFetched = 0; // rows the last block brought
    SQLULEN fRow = 0;     // the current one among them, from 1
    std::vector<SQLUSMALLINT> fRowStatuses;
};

class ExportTable {
public:
    struct exportParam {
        int16_t column;    // position in the outside table's column list, from 1
        uint8_t valueType; // the field's
        int32_t size;      // 32,000 for text
    };

    // `recordSet`: the statement to work on, made on the connection when none is given.
    explicit ExportTable(CODBCDatabase& db, std::unique_ptr<CODBCRecordSet> recordSet = nullptr);
    void SetQuoteAlways(bool always) { fQuoteAlways = always; }
    void AddParam(int16_t column, uint8_t valueType, int32_t size);
    int16_t SetTableName(const std::string& name);
    // Composes, prepares and binds the INSERT; 0 on success. A column the list lacks
    // fails before anything is prepared.
    int16_t PrepareInsert(ListColumn& columns);
    // Rows sent by one execution (asked before PrepareInsert): the driver's parameter
    // arrays take them when it has them, else one row at a time (BatchRows 1).
    // `manyRowStatements` false keeps to the driver's arrays.
    void AskBatchRows(int16_t rows, bool manyRowStatements = true)
    {
        fBatchRows = std::max<int16_t>(rows, 1);
        fManyRowStatements = manyRowStatements;
    }
    // Whether the batches go as statements of many rows of values.
    bool ManyRowStatements() const { return fMode == kManyRows; }
    int16_t BatchRows() const { return fBatchRows; }
    // The statement for the next `rows` rows (1 by default: the one-row INSERT); 0, or
    // 1 when the statement for that many rows cannot be had.
    int16_t BeginRows(int16_t rows);
    // A parameter's value in a row of those begun, from 1.
    int16_t SetParam(int16_t parameter, const LanguageValue& value, int32_t row = 1);
    // Numbers going into columns the data source describes as numbers are bound as
    // characters the caller writes (`SetParamChars`): drivers that send every value as
    // text then have nothing to convert. Whether the parameter (from 1) is bound as characters.
    bool ParamTakesChars(int16_t parameter) const
    {
        return parameter >= 1 && size_t(parameter) <= fSpecs.size() && fSpecs[size_t(parameter - 1)].cType == SQL_C_CHAR;
    }
    // ANSI characters into a parameter bound as characters, cut to its width.
    int16_t SetParamChars(int16_t parameter, const char* bytes, uint32_t length, int32_t row = 1);
    int16_t Execute();
    // Executes the `rows` rows begun; 0 when every one went in, else 1 (which rows went
    // in is then the driver's: a caller in a transaction rolls it back). The one-row
    // INSERT's failures are in RecordSet()'s error.
    int16_t ExecuteRows(int16_t rows);

    const std::string& TableName() const { return fTableName; }
    const std::string& Sql() const { return fSql; }
    // The last binding failure's message, beside the record set's error.
    const std::string& ErrorText() const { return fErrorText; }
    char Quote() const { return fQuote; }
    size_t ParamCount() const { return fParams.size(); }
    CODBCRecordSet* RecordSet() { return fRecordSet.get(); }

private:
    std::vector<std::unique_ptr<exportParam>> fParams;
    std::string fTableName;
    std::string fSql;
    std::string fErrorText;
    std::unique_ptr<CODBCRecordSet> fRecordSet;
    CODBCDatabase* fConnection;
    char fQuote;
    bool fQuoteAlways = false;
    struct ParamSpec {
        int16_t cType;
        int16_t sqlType;
        int32_t size;
    };
    // Parameter markers of one statement of many rows at most (data sources limit them).
    static constexpr size_t kMostMarkers = 900;
    // The INSERT of `rows` rows of values with its parameters bound; null when the data
    // source refuses it.
    std::unique_ptr<CODBCRecordSet> PrepareRows(int16_t rows);
    // The parameter's binding in the statement of the current rows.
    CODBCParameter* ParamOf(int16_t parameter, int32_t row);
    enum Mode { kOneRow, kArrays, kManyRows };
    Mode fMode = kOneRow;
    bool fManyRowStatements = true;
    int16_t fBatchRows = 1;
    std::vector<ParamSpec> fSpecs;
    std::vector<SQLUSMALLINT> fStatuses;
    SQLULEN fProcessed = 0;
    std::unique_ptr<CODBCRecordSet> fRowsSet; // fBatchRows rows of values
    std::unique_ptr<CODBCRecordSet> fTailSet; // fTailRows rows, for the last batch
    int16_t fTailRows = 0;
    CODBCRecordSet* fCurrent = nullptr;
};
