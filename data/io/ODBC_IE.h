// Import and export with a table of an outside SQL data source (format 7): the rows of
// one table read through "SELECT * FROM", or records inserted through one prepared
// INSERT whose parameters take the exported fields' values.
//
// Columns line up with the outside table's by position: import column k reads outside
// column k; export column n goes into outside column n when it is bound to a field of
// the database, and an unbound one leaves its outside column out of the statement.
//
// The outside table name, wherever it comes from (a command, a settings stream, a
// dialog), is taken only when the data source lists it: exactly, or as the one listed
// table that matches it without regard to case; the listed spelling is then used, and
// always quoted with the driver's identifier quote. Values go only through bound
// parameters.
//
// Settings stream (in the writer's byte order, the byte at offset 6 naming it: 2
// little-endian, 1 big-endian): program version (4), settings version (2; 1 and 2 are
// read), table (2), format 7 (1), saved input form (2), form (2), form mode (1), the
// option byte after it (1), all records (1), create table (1), import mode (2), the
// outside table name (stream string), then the field mappings: a count (2) and per
// column table (2), field (2), name (stream string, empty for a field), kind (1) and
// size (2).
#pragma once

#include "data/io/IE.h"
#include "language/runtime/LanguageValue.h"

#include <memory>
#include <string>
#include <vector>

class CODBCDatabase;
class ImportTable;
class ExportTable;
class ListColumn;
struct ColumnsInfo;
class CODBC_IE;

// SQL type to field kind.
uint8_t SqlTypeToFieldKind(int16_t sqlType);
// The listed table a name stands for: the one spelt exactly so, or the only one that
// matches it without regard to case; false when none or several do.
bool FindListedTable(const std::vector<std::string>& listed, const std::string& name, std::string& found);

inline constexpr char kRemoteServerAlert[] = "Could not access the remote server.";

// An object kept with the settings: each links the next; the chain goes with them.
class ODBC_IE_Entry {
public:
    virtual ~ODBC_IE_Entry() = default;
    ODBC_IE_Entry* Next() const { return next.get(); }

private:
    friend class ODBC_IE_Settings;
    std::unique_ptr<ODBC_IE_Entry> next;
};

class ODBC_IE_Settings : public IE_Settings {
public:
    ODBC_IE_Settings();
    ~ODBC_IE_Settings() override;

    // 0 connected, 1 failed, 2 cancelled. With `useCurrent` the connection of the
    // process's ODBC login is borrowed (and used as it is when it is open).
    int16_t Connect(bool useCurrent);
    int16_t PrepareImport(bool useCurrent);
    int16_t PrepareExport(bool useCurrent);
    // False when the data source does not list the table (the engine then has none).
    bool SetImportTable(const std::string& name);
    bool SetExportTable(const std::string& name);

    bool CreateEngine() override;
    bool OpenSourceByName(const std::string& name) override { return SetImportTable(name); }
    bool WriteSettings(VStream& stream) override;
    bool ReadSettings(VStream& stream) override;
    bool ReadImportColumns(VStream& stream) override { return ReadFieldMappings(stream); }
    bool WriteFieldMappings(VStream& stream);
    bool ReadFieldMappings(VStream& stream);

    CODBCDatabase* Connection() const { return connection; }
    bool OwnsConnection() const { return ownedConnection != nullptr; }
    CODBC_IE* OdbcEngine() const;

    // The extra entries: a new one goes at the end of the chain.
    void AddExtraEntry(std::unique_ptr<ODBC_IE_Entry> entry);
    ODBC_IE_Entry* FirstExtraEntry() const { return extraEntries.get(); }
    void DeleteExtraEntries();

    // The outside table named by the caller; replaces the one a stream holds.
    std::string givenTableName;

private:
    bool MakeEngine(bool import, const std::string& name);

    std::unique_ptr<ODBC_IE_Entry> extraEntries;
    ODBC_IE_Entry* lastExtraEntry = nullptr;
    std::unique_ptr<CODBCDatabase> ownedConnection;
    CODBCDatabase* connection = nullptr;
};

class CODBC_IE : public IE {
public:
    CODBC_IE(ODBC_IE_Settings* settings, bool import);
    ~CODBC_IE() override;

    uint8_t FormatCode() const override { return kIEFormatODBC; }
    bool IsImport() const override { return importFlag; }

    void GetTableName(std::string& out) const { out = tableName; }
    // False (and no table) when the data source does not list the name.
    bool SetTable(const std::string& name);
    bool HasTable() const { return !tableName.empty(); }
    const std::vector<std::string>& GetTableList();
    int16_t GetColumnCount();
    const ColumnsInfo* GetColumnInfo(int16_t n);
    std::string GetColumnName(int16_t n);
    int16_t GetColumnType(int16_t n);
    void SetColumnConversion(int16_t column, uint8_t kind, int16_t size);

    bool Export() override;
    // The engine's array path over the export columns bound to fields only.
    int16_t FetchWindowAsArrays(int32_t first, int32_t count) override;
    bool Import() override;
    int16_t Analyse() override;
    int16_t Reset() override;
    int16_t SeekRecord(int32_t n) override;
    int16_t ReadHeader() override { return 0; }
    int16_t SkipRecord() override { return 0; }
    int16_t ReadRecord() override;
    int16_t FetchRecord() override;
    bool WriteHeader() override;
    bool WriteRecord(int32_t index) override;
    // The window's rows from `index` in one execution (in a transaction, committed, when
    // the connection is in one); false (nothing told) when any of it failed.
    bool WriteBatch(int32_t index, int16_t rows);
    // Runs the import's statement over `columns` columns.
    int16_t RunImportTable(int16_t columns);
    bool WriteFooter() override { return true; }

    // The statement of the run (empty before it was composed).
    std::string StatementText() const;
    ImportTable* Importer() const { return importTable.get(); }
    ExportTable* Exporter() const { return exportTable.get(); }

private:
    // The alert of a failed step: its own text, then the ODBC diagnostic.
    void ReportStepFailure(const std::string& own, const std::string& odbc);
    bool TableListed(const std::string& name, std::string& listed);

    std::string tableName;
    ODBC_IE_Settings* odbcSettings;
    std::unique_ptr<std::vector<std::string>> tableList;
    std::unique_ptr<ListColumn> columnList;
    std::unique_ptr<ImportTable> importTable;
    std::unique_ptr<ExportTable> exportTable;
    bool importFlag;
    bool failed = false;
    // One value per import column, kept from row to row: each read sets what it gives.
    std::vector<LanguageValueRecord> rowValues;
    std::vector<IE_Value> rowItems;
    void ClearRowValues();
};

// The ODBC import and export of the language (commands 880 and 881): a table name,
// optionally a settings blob (read before, written after the run) and the dialog
// marker. OK is set to whether a run was made and succeeded.
struct OdbcRunRequest {
    std::string tableName;
    Handle project = nullptr;
    bool show = false;
    // From the File menu: the data source is asked for, never the process's login.
    bool fromMenu = false;
};
inline constexpr int16_t kCommandOdbcImport = 880;
inline constexpr int16_t kCommandOdbcExport = 881;
// False only when an import's project cannot be read as settings.
bool RunODBCImport(OdbcRunRequest& request);
bool RunODBCExport(OdbcRunRequest& request);
void RegisterOdbcImportExportCommands();
void UnregisterOdbcImportExportCommands();
