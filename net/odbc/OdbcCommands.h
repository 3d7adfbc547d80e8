// The language's ODBC commands: one session per language process (made by its first
// ODBC command, freed at its end) with one connection, one record set on it, the
// bindings of result columns and statement parameters, and the last error.
#pragma once

#include "net/odbc/OdbcBindings.h"
#include "net/odbc/OdbcDatabase.h"
#include "net/odbc/OdbcRecordSet.h"
#include "net/odbc/SqlStatementText.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct CommandCall;

enum : int16_t {
    kOdbcErrCall = 9900,
    kOdbcErrNoDiagnostic = 9901,
    kOdbcErrNotConnected = 9902,
    kOdbcErrOptionWhileOpen = 9903,
    kOdbcErrBadOption = 9904,
    kOdbcErrBadTarget = 9905,
    kOdbcErrStatementOpen = 9906,
    kOdbcErrNoRecordSet = 9907,
    kOdbcErrArraySizes = 9908,
    kOdbcErrTwoTables = 9910,
    kOdbcErrVariableAfterField = 9911,
    kOdbcErrReferences = 9912,
    kOdbcErrEmptyArray = 9913,
};

// A result target or parameter of a command: a variable, or a field of a table's
// current record; neither (a constant) is refused.
struct OdbcTarget {
    const VariableRef* variable = nullptr;
    int16_t table = 0;
    int16_t field = 0;
    bool IsField() const { return variable == nullptr && table > 0 && field > 0; }
    bool IsNothing() const { return variable == nullptr && !IsField(); }
};

class ODBCCommands {
public:
    ODBCCommands() = default;
    ~ODBCCommands();

    void Login(const char* dsn, const char* user, const char* password);
    void Logout();
    void SetOption(int32_t option, int32_t value);
    // False when nothing was read (an error is then recorded, or the option is unknown).
    bool GetOption(int32_t option, int32_t& value);
    // Targets: one variable reference per result column; a null entry is not a variable.
    void Execute(const std::string& sql, const std::vector<OdbcTarget>& targets);
    void LoadRecords(int32_t count);
    // One row into the result bindings: 0 when a row was loaded.
    int16_t LoadNextOdbcRecord();
    bool IsEndOfSelection();
    void BindParameter(const OdbcTarget& target, int16_t direction);
    // The table whose fields receive the results (0 when none).
    int16_t ResultTable() const { return fResultTable; }
    void CancelLoad();
    // Drops the statement's bindings and the waiting options and closes its rows.
    void EndOdbcStatement();
    // The options set before the login, applied in number order up to the first failure
    // (its answer, 0 when none); the map is emptied either way.
    int16_t ApplyPendingOdbcBindings();
    void ClearPendingOdbcBindings() { fPendingOptions.clear(); }

    int16_t LastError() const { return fLastError; }
    const std::string& ErrorText() const { return fErrorText; }
    const std::string& SqlState() const { return fSqlState; }
    int32_t NativeError() const { return fNativeError; }
    CODBCDatabase* GetConnection() { return fConnection.get(); }
    bool Ok() const { return fOk; }

    // OK 1 and no error recorded.
    void ResetOdbcError();
    void SetLastError(int16_t code, const CODBCError* error);

private:
    bool Ready() const { return fConnection && fRecordSet && fConnection->IsConnected(); }
    int16_t ApplyOption(int32_t option, int32_t value);
    void DropBindings();
    void DropReferenceBindings();
    int16_t BindParameters();
    int16_t ExecuteStatement();
    int16_t TransferParameters(bool before, int32_t element);
    int16_t BindReferences(SqlStatementText& text);
    // The row just fetched into the result bindings: with field results, a new record
    // of the result table saved into the table's selection. 0 on success.
    int16_t StoreRow();
    // A value cut short by the last rows or parameters stored becomes the last error:
    // the driver's truncation state 01004, naming the first cut column.
    void NoteCut(const BindSevenQVar& binding);
    void ReportCut();

    std::map<int32_t, int32_t> fPendingOptions;
    std::vector<std::unique_ptr<BindSevenQVar>> fResults;
    std::vector<std::unique_ptr<BindSevenQVar>> fParameters;
    std::unique_ptr<CODBCRecordSet> fRecordSet;
    std::unique_ptr<CODBCDatabase> fConnection;
    int16_t fResultTable = 0;
    int16_t fFieldResults = 0;
    int16_t fArraySize = 0;
    int16_t fExecutionsLeft = 0;
    int16_t fParameterCounter = 0;
    // Parameters 1 to this were bound by the program; those above come from references.
    int16_t fProgramParameters = 0;
    bool fExecuted = false;
    bool fOk = true;
    int16_t fCutColumn = 0;
    int16_t fLastError = 0;
    std::string fErrorText;
    std::string fSqlState;
    int32_t fNativeError = 0;
};

// The current process's session; made when `make` (null when not made yet).
ODBCCommands* CurrentOdbcSession(bool make);
void DeleteOdbcSession(int16_t process);
// The connection of the current process's ODBC login, or null.
CODBCDatabase* CurrentODBCConnection();

// The pieces with the separator between them, never after the last one.
std::string JoinTexts(const std::vector<std::string>& pieces, const std::string& separator);

// The bodies of commands 817 to 825 and 872, registered by number.
void RegisterOdbcCommands();
void UnregisterOdbcCommands();
// The program's start and stop of the ODBC layer.
void InstallOdbc();
void ReleaseOdbc();
