/*
 * Carries out the language's ODBC commands: login, options, statements with bound results and
 * parameters, row loading and error reports. A process has at most one session, found by process
 * number and deleted when the process ends; the command bodies turn call arguments into texts and
 * targets and hand them to it. Execute rewrites the SQL text, prepares it, binds result columns,
 * then parameters, and only then runs it. Rows are fetched later by LoadRecords, into variables or
 * into new records of a single table. Parameter arrays that cannot go as one set are run element
 * by element, counted down in fExecutionsLeft.
 */
#include "net/odbc/OdbcCommands.h"

#include "app/ProcessGlobals.h"
#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "engine/database/CurrentSelections.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordSave.h"
#include "language/commands/CommandOperand.h"
#include "language/commands/CommandArguments.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/RuntimeErrors.h"
#include "framework/text/IndexedStrings.h"
#include "host/DialogProvider.h"
#include "toolbox/Memory.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int16_t kListOdbcMessageTexts = 49;

// Owns the sessions, keyed by process number. The map holds pointers, so a session's address does
// not change as others are added or erased.
std::map<int16_t, std::unique_ptr<ODBCCommands>>& Sessions()
{
    static std::map<int16_t, std::unique_ptr<ODBCCommands>> sessions;
    return sessions;
}

// Converts byte for byte, so the length stays the same. The cast to unsigned keeps characters
// above 127 from indexing before the table.
std::string MacToAnsi(std::string s)
{
    for (char& c : s)
        c = char(kMacToAnsi[uint8_t(c)]);
    return s;
}

} // namespace

// Without `make` a process that has no session gets null and none is created. The pointer stays
// owned by the map and ends with DeleteOdbcSession or ReleaseOdbc.
ODBCCommands* CurrentOdbcSession(bool make)
{
    auto& sessions = Sessions();
    auto it = sessions.find(CurrentProcessNumber());
    if (it != sessions.end())
        return it->second.get();
    if (!make)
        return nullptr;
    return (sessions[CurrentProcessNumber()] = std::make_unique<ODBCCommands>()).get();
}

void DeleteOdbcSession(int16_t process) { Sessions().erase(process); }

CODBCDatabase* CurrentODBCConnection()
{
    ODBCCommands* s = CurrentOdbcSession(false);
    return s ? s->GetConnection() : nullptr;
}

ODBCCommands::~ODBCCommands()
{
    DropBindings();
    fPendingOptions.clear();
    // The record set was made over the connection, so it has to go first.
    fRecordSet.reset();
    fConnection.reset();
}

// Clears the session's error and sets the language's OK to true. SetLastError ignores any error
// after the first, so a command that does not reset would go on showing the old one.
void ODBCCommands::ResetOdbcError()
{
    fOk = true;
    SetOK(true);
    fLastError = 0;
    fSqlState.clear();
    fNativeError = 0;
    fErrorText.clear();
}

// Records an error, turns OK off and raises the error. Code 0 only turns OK off. A driver failure
// brings its message, state and native number; one without an ODBC diagnostic becomes
// kOdbcErrNoDiagnostic.
void ODBCCommands::SetLastError(int16_t code, const CODBCError* error)
{
    // The first error wins: when both the close and the disconnect fail in Logout, the close is
    // what gets reported.
    if (fLastError != 0)
        return;
    fOk = false;
    SetOK(false);
    if (code == 0)
        return;
    fSqlState.clear();
    fNativeError = 0;
    if (code == kOdbcErrCall && error != nullptr && error->kind == CODBCError::kOdbc) {
        fLastError = kOdbcErrCall;
        fErrorText = error->MacMessage();
        fNativeError = error->nativeError;
        fSqlState = error->GetSQLState();
    } else if (code == kOdbcErrCall && error != nullptr && error->kind == CODBCError::kOther) {
        fLastError = kOdbcErrNoDiagnostic;
    } else {
        fLastError = code;
    }
    // The program's own errors have the text of their condition (list 49), which the
    // error dialog shows by itself; no driver text of an earlier error stays with them.
    const bool driver = fLastError == kOdbcErrCall;
    if (!driver) {
        fErrorText.clear();
        if (fLastError >= kOdbcErrNotConnected && fLastError <= kOdbcErrVariableAfterField) {
            uint8_t item[256];
            // The item number is the code less 9901, so the error codes and the items of the list
            // must keep the same order.
            GetIndexedString(item, kListOdbcMessageTexts, int16_t(fLastError - 9901));
            fErrorText.assign(reinterpret_cast<const char*>(item + 1), item[0]);
        }
    }
    // A Pascal string: the length byte, then the characters. An SQLSTATE has five, which leaves
    // room in the eight bytes.
    uint8_t state[8] = { uint8_t(fSqlState.size()) };
    std::memcpy(state + 1, fSqlState.data(), fSqlState.size());
    // Only a driver's text is passed on. The program's own text stays in fErrorText, where the
    // command that returns the last error reads it.
    const std::string& message = driver ? fErrorText : std::string();
    Handle text = TbHandleNew(int32_t(message.size()));
    if (text != nullptr && !message.empty())
        std::memcpy(*text, message.data(), message.size());
    RaiseOdbcError(fLastError, text, state, fNativeError);
    if (text != nullptr)
        TbHandleDispose(text);
}

// Remembers only the first cut column until ReportCut. Columns count from 1, so 0 means that
// nothing was cut.
void ODBCCommands::NoteCut(const BindSevenQVar& binding)
{
    if (binding.WasCut() && fCutColumn == 0)
        fCutColumn = binding.Number();
}

// Tells of a cut once, after the whole batch, so one long value does not stop the rows behind it.
// An error already recorded takes precedence, and the note is cleared either way.
void ODBCCommands::ReportCut()
{
    const int16_t column = fCutColumn;
    fCutColumn = 0;
    if (column == 0 || fLastError != 0)
        return;
    CODBCError cut;
    cut.kind = CODBCError::kOdbc;
    // Six bytes take the terminating zero along. The made-up diagnostic then goes the same way as
    // one from the driver, so the language sees state 01004.
    std::memcpy(cut.sqlState, "01004", 6);
    cut.message = "String data, right truncated: the value of column " + std::to_string(column) +
                  " is longer than its variable or field holds";
    cut.hasMessage = true;
    SetLastError(kOdbcErrCall, &cut);
}

void ODBCCommands::DropBindings()
{
    fResults.clear();
    fResultTable = 0;
    fFieldResults = 0;
    fParameters.clear();
    fParameterCounter = 0;
    fProgramParameters = 0;
    fArraySize = 0;
    fExecutionsLeft = 0;
}

// Removes the parameters that came from references in a statement's text and keeps those bound by
// command. With two bound by command and references numbered 3 and 4, both references go and the
// counter returns to 2, so the next reference is 3 again.
void ODBCCommands::DropReferenceBindings()
{
    fParameters.erase(std::remove_if(fParameters.begin(), fParameters.end(),
                                     [&](const auto& b) { return b->Number() > fProgramParameters; }),
                      fParameters.end());
    fParameterCounter = fProgramParameters;
}

// ------------------------------------------------------------------ login and options

void ODBCCommands::Login(const char* dsn, const char* user, const char* password)
{
    // A login starts from nothing: bindings and record set of an earlier connection go, but the
    // connection object is reused, so a connection timeout set before the login is still on it.
    ResetOdbcError();
    DropBindings();
    fExecuted = false;
    if (!fConnection)
        fConnection = std::make_unique<CODBCDatabase>();
    // The statement belongs to the old connection and has to go before the disconnect.
    fRecordSet.reset();
    const bool disconnected = fConnection->Disconnect() == 0;
    int16_t r = 0;
    if (!disconnected || dsn == nullptr || dsn[0] == 0) {
        r = fConnection->DriverConnect();
    } else {
        const std::string d = MacToAnsi(dsn);
        const std::string u = user ? MacToAnsi(user) : std::string();
        const std::string p = password ? MacToAnsi(password) : std::string();
        // An argument that was not given is passed as null, which differs from an empty text.
        r = fConnection->Connect(d.c_str(), user ? u.c_str() : nullptr, password ? p.c_str() : nullptr);
    }
    // Result 2 turns OK off without recording or raising an error.
    if (r == 2) {
        fOk = false;
        SetOK(false);
        return;
    }
    if (r != 0) {
        SetLastError(kOdbcErrCall, &fConnection->GetError());
        return;
    }
    // The record set exists only after a successful connection. SetOption relies on this to tell
    // options that must wait from those it can apply.
    fRecordSet = std::make_unique<CODBCRecordSet>(*fConnection);
    int16_t mode = 0;
    fConnection->GetAsyncMode(mode);
    // A driver with any asynchronous mode gets it switched on by default.
    if (mode != 0)
        ApplyOption(1, 1);
    // This must come after the default above: a waiting option 1 with value 0 then turns
    // asynchronous calls off again.
    ApplyPendingOdbcBindings();
}

// Applies the options set before the login and stops at the first that fails. All are cleared,
// including those not reached, so none is carried into a later login.
int16_t ODBCCommands::ApplyPendingOdbcBindings()
{
    int16_t r = 0;
    for (const auto& [option, value] : fPendingOptions)
        if ((r = ApplyOption(option, value)) != 0)
            break;
    ClearPendingOdbcBindings();
    return r;
}

void ODBCCommands::Logout()
{
    ResetOdbcError();
    if (!Ready()) {
        SetLastError(kOdbcErrNotConnected, nullptr);
        return;
    }
    // The statement is closed before its connection. A failed close does not prevent the
    // disconnect.
    if (fRecordSet->Close() != 0)
        SetLastError(kOdbcErrCall, &fRecordSet->GetError());
    if (fConnection->Disconnect() != 0)
        SetLastError(kOdbcErrCall, &fConnection->GetError());
}

// Applies one option to the live connection or statement; `statement` remembers which of the two
// holds the diagnostic if the call fails. Without a record set it does nothing and returns 0.
int16_t ODBCCommands::ApplyOption(int32_t option, int32_t value)
{
    if (!fConnection || !fRecordSet)
        return 0;
    int16_t r = 0;
    bool statement = true;
    switch (option) {
    case 1: {
        int16_t mode = 0;
        fConnection->GetAsyncMode(mode);
        // Mode 2 switches asynchronous calls per statement and mode 1 per connection. With mode 0
        // the driver has neither, and the option is passed over without an error.
        statement = mode == 2;
        if (mode == 2)
            r = value != 0 ? fRecordSet->EnableAsync() : fRecordSet->DisableAsync();
        else if (mode == 1)
            r = value != 0 ? fConnection->EnableAsync() : fConnection->DisableAsync();
        if (r == 0 && mode != 0) {
            // While a call is pending, the callback gives other processes their turn. It is
            // removed again when asynchronous calls are turned off.
            if (value != 0)
                fRecordSet->SetIdleCallback([] { YieldIfSliceOver(); });
            else
                fRecordSet->SetIdleCallback(nullptr);
        }
        break;
    }
    // The sign is dropped here and in the next three options, so -50 limits the rows to 50.
    case 2: r = fRecordSet->SetMaxRows(std::abs(value)); break;
    case 3: r = fRecordSet->SetMaxLength(std::abs(value)); break;
    case 4: r = fRecordSet->SetQueryTimeout(std::abs(value)); break;
    case 5: r = fConnection->SetConnectionTimeout(std::abs(value)); statement = false; break;
    default: return 0;
    }
    if (r != 0)
        SetLastError(kOdbcErrCall, statement ? &fRecordSet->GetError() : &fConnection->GetError());
    return r;
}

// Sets an option at once or keeps it for the login. It is refused while a cursor is open, and
// numbers outside 1 to 5 are an error.
void ODBCCommands::SetOption(int32_t option, int32_t value)
{
    ResetOdbcError();
    if (fRecordSet && fRecordSet->IsCursorOpen())
        SetLastError(kOdbcErrOptionWhileOpen, nullptr);
    else if (option < 1 || option > 5)
        SetLastError(kOdbcErrBadOption, nullptr);
    if (!fConnection)
        fConnection = std::make_unique<CODBCDatabase>();
    if (fLastError != 0)
        return;
    // Options 1 to 4 need a record set, or a connection whose mode is known, so before a login
    // they wait in fPendingOptions. Setting one again replaces the waiting value.
    if (option >= 1 && option <= 4 && !fRecordSet) {
        fPendingOptions[option] = value;
        return;
    }
    // The connection timeout cannot wait for the login, as it has to be on the connection object
    // before the connection is made.
    if (option == 5 && !fRecordSet) {
        if (fConnection->SetConnectionTimeout(std::abs(value)) != 0)
            SetLastError(kOdbcErrCall, &fConnection->GetError());
        return;
    }
    ApplyOption(option, value);
}

// Reads an option from the live connection or statement, so a value still waiting for a login
// cannot be read. An unknown number returns false without recording an error.
bool ODBCCommands::GetOption(int32_t option, int32_t& value)
{
    ResetOdbcError();
    if (!fConnection || !fRecordSet) {
        SetLastError(kOdbcErrNotConnected, nullptr);
        return false;
    }
    int16_t r = 0;
    bool statement = true;
    switch (option) {
    case 1: {
        int16_t mode = 0;
        fConnection->GetAsyncMode(mode);
        bool on = false;
        // Only mode 2 keeps the setting on the statement; otherwise the connection is asked, and a
        // failure's diagnostic is taken from there too.
        if (mode == 2) {
            r = fRecordSet->IsAsyncEnabled(on);
        } else {
            r = fConnection->IsAsyncEnabled(on);
            statement = false;
        }
        value = on ? 1 : 0;
        break;
    }
    case 2: r = fRecordSet->GetMaxRows(value); break;
    case 3: r = fRecordSet->GetMaxLength(value); break;
    case 4: r = fRecordSet->GetQueryTimeout(value); break;
    case 5: r = fConnection->GetConnectionTimeout(value); statement = false; break;
    default: return false;
    }
    if (r != 0) {
        SetLastError(kOdbcErrCall, statement ? &fRecordSet->GetError() : &fConnection->GetError());
        return false;
    }
    return true;
}

// ------------------------------------------------------------------ statements

namespace {

// The most bytes a result of this type can hold: what an unbound read takes of a value
// (one more would be cut anyway, and is told).
uint32_t ResultReadLimit(uint8_t stored, BindSevenQVar& binding)
{
    // A fixed string's capacity is held between 1 and 255, so a reported size of 0 still reads one
    // byte. An undefined variable is limited like a text; pictures and BLOBs have no limit here.
    switch (stored) {
    case kLvAlpha: return 255;
    case kLvFixedString: return uint32_t(std::clamp<int32_t>(binding.BufferSize(), 1, 255));
    case kLvText: case kLvUndefined: return uint32_t(kTextLimit);
    default: return UINT32_MAX;
    }
}

} // namespace

void ODBCCommands::Execute(const std::string& sql, const std::vector<OdbcTarget>& targets)
{
    fResultTable = 0;
    fFieldResults = 0;
    ResetOdbcError();
    if (!Ready()) {
        SetLastError(kOdbcErrNotConnected, nullptr);
        return;
    }
    // Rows still waiting would be lost, so the statement must first be loaded to its end or
    // cancelled.
    if (fRecordSet->IsCursorOpen() && !fRecordSet->IsAtEnd()) {
        SetLastError(kOdbcErrStatementOpen, nullptr);
        return;
    }
    // The previous statement's cursor and bindings go before the next one is prepared;
    // parameters bound since the last execution stay for this one.
    fRecordSet->Close();
    fResults.clear();
    fResultTable = 0;
    fFieldResults = 0;
    // fExecuted tells whether the parameters have served a statement. BindParameter clears it, so
    // parameters bound after the last run arrive here with it false and are kept.
    if (fExecuted) {
        fParameters.clear();
        fParameterCounter = 0;
        fProgramParameters = 0;
        fExecuted = false;
    }
    // References of an earlier text that did not run are not this one's.
    DropReferenceBindings();
    fArraySize = 0;
    fExecutionsLeft = 0;
    // References name fields and variables in the Mac character set: the text is
    // rewritten before it is converted.
    SqlStatementText statement(sql);
    if (!statement.ParseSqlText()) {
        SetLastError(kOdbcErrReferences, nullptr);
        return;
    }
    const std::string text = MacToAnsi(statement.ResultText());
    fConnection->SetAutoCommit();
    // The length passed includes the terminating zero.
    if (fRecordSet->Prepare(text.c_str(), text.size() + 1) != 0) {
        SetLastError(kOdbcErrCall, &fRecordSet->GetError());
        return;
    }
    // Target i takes result column i + 1. Variables must come before fields, and all fields must
    // be of one table, since each row makes one new record there: variable, field, field is
    // accepted, but field, variable is refused at the second target.
    for (size_t i = 0; i < targets.size(); ++i) {
        const OdbcTarget& t = targets[i];
        const int16_t column = int16_t(i + 1);
        if (t.IsNothing()) {
            SetLastError(kOdbcErrBadTarget, nullptr);
            return;
        }
        if (t.IsField()) {
            if (fResultTable != 0 && t.table != fResultTable) {
                SetLastError(kOdbcErrTwoTables, nullptr);
                return;
            }
            auto field = std::make_unique<BindSevenQField>(column, t.table, t.field);
            // 255 is the type of a binding without a usable target.
            if (field->ValueType() == 255) {
                SetLastError(kOdbcErrBadTarget, nullptr);
                return;
            }
            fResultTable = t.table;
            ++fFieldResults;
            fResults.push_back(std::move(field));
            continue;
        }
        if (fFieldResults > 0) {
            SetLastError(kOdbcErrVariableAfterField, nullptr);
            return;
        }
        auto variable = std::make_unique<BindSevenQVariable>(column, *t.variable);
        // Emptied once per statement and not per load, so successive loads append to the same
        // array.
        variable->EmptyArray();
        // A variable the method has not defined yet takes its column's type, so a long
        // text arrives as a text and a BLOB as a BLOB.
        if (variable->ValueType() == kLvUndefined) {
            int16_t sqlType = 0;
            SQLULEN size = 0;
            // The column can be described because the statement is already prepared. If the driver
            // cannot describe it, the variable becomes a text.
            variable->SetColumnType(fRecordSet->DescribeColumn(column, sqlType, size) ? UndefinedResultType(sqlType, size)
                                                                                      : uint8_t(kLvText));
        }
        fResults.push_back(std::move(variable));
    }
    // Values a bound buffer would cut are read after the fetch, in pieces; a column
    // bound after one read so would be out of the order drivers read in, so then every
    // column is read after the fetch.
    bool readAll = false;
    // For the columns number, text, number, the last would be bound behind one read in pieces, so
    // all three are read after the fetch. For number, text the number stays bound.
    for (size_t i = 0; i < fResults.size() && !readAll; ++i)
        if (IsReadInPieces(StoredResultType(fResults[i]->ValueType())))
            for (size_t j = i + 1; j < fResults.size(); ++j)
                if (!IsReadInPieces(StoredResultType(fResults[j]->ValueType())))
                    readAll = true;
    for (auto& b : fResults) {
        const uint8_t t = b->ValueType();
        const uint8_t stored = StoredResultType(t);
        const bool unbound = readAll || IsReadInPieces(stored);
        if (fRecordSet->AddColumn(b->Number(), ValueTypeToCType(t), b->BufferSize(), unbound,
                                  ResultReadLimit(stored, *b)) != 0) {
            SetLastError(kOdbcErrCall, &fRecordSet->GetError());
            return;
        }
    }
    // References come first, because BindParameters checks and binds the complete list. Both
    // record their own error, so returning is enough.
    if (BindReferences(statement) != 0 || BindParameters() != 0)
        return;
    // Cleared before the run, because output parameters stored by it can already be cut.
    fCutColumn = 0;
    if (ExecuteStatement() != 0)
        return;
    // The rows loaded into fields become the result table's selection.
    if (fFieldResults > 0) {
        // Emptied only after the run: field parameters take their values from the table's
        // selection, and a statement that fails leaves it as it was.
        SetSelectionSize(fResultTable, 0);
        fOk = true;
    }
    ReportCut();
}

// Makes an input parameter of each field or variable named in the text, numbered on from those
// bound by command: after two of these, the first reference is number 3. If it fails halfway,
// DropReferenceBindings removes the rest at the next Execute or BindParameter.
int16_t ODBCCommands::BindReferences(SqlStatementText& text)
{
    text.FirstReference();
    while (const SqlReference* r = text.NextReference()) {
        const int16_t number = ++fParameterCounter;
        std::unique_ptr<BindSevenQVar> binding;
        if (r->kind == kSqlReferenceField) {
            binding = std::make_unique<BindSevenQFieldParam>(number, r->table, r->field, kOdbcParamInput);
            if (binding->ValueType() == 255) {
                SetLastError(kOdbcErrBadTarget, nullptr);
                return 1;
            }
        } else {
            const VariableRef ref = MakeVariableRef(r->name, -1, r->scope, 0);
            auto param = std::make_unique<BindSevenQParam>(number, ref, kOdbcParamInput);
            // An undefined variable has no type to bind and no value to send, so it is refused.
            if (param->ValueType() == kLvUndefined) {
                SetLastError(kOdbcErrBadTarget, nullptr);
                return 1;
            }
            binding = std::move(param);
        }
        fParameters.erase(std::remove_if(fParameters.begin(), fParameters.end(),
                                         [&](const auto& b) { return b->Number() == number; }),
                          fParameters.end());
        fParameters.push_back(std::move(binding));
    }
    return 0;
}

// Settles how many value sets go to the driver, then describes and binds each parameter. The
// values themselves are loaded later by TransferParameters.
int16_t ODBCCommands::BindParameters()
{
    if (fParameters.empty())
        return 0;
    fArraySize = 0;
    fExecutionsLeft = 0;
    bool allInput = true;
    // Values sent at execution (pictures and BLOBs) go one set at a time: the driver
    // asks for each such value once per execution.
    bool atExecution = false;
    for (auto& b : fParameters) {
        const uint8_t t = b->ValueType();
        atExecution = atExecution || t == kLvCompositePicture || t == kLvPicture || t == kLvBlob;
    }
    for (size_t i = 0; i < fParameters.size(); ++i) {
        const int32_t count = std::abs(fParameters[i]->ValueCount());
        // The first parameter sets the count and the others must match it, so a single value
        // beside an array of three is refused. Two arrays of three normally go as one set of
        // three.
        if (i == 0) {
            fArraySize = int16_t(std::min<int32_t>(count, INT16_MAX));
            // A statement of single values goes back to one set: the last one's size
            // would otherwise send rows of empty values.
            const int16_t sets = atExecution ? int16_t(1) : std::max<int16_t>(fArraySize, 1);
            // The size is set only when it differs. If the driver refuses it, or a picture or BLOB
            // is among the values, three elements become three executions.
            const bool refused = fRecordSet->GetParamsetSize() != sets && fRecordSet->SetParamsetSize(sets) != 0;
            if ((refused || atExecution) && fArraySize > 1)
                fExecutionsLeft = fArraySize;
        } else if (count != fArraySize) {
            SetLastError(kOdbcErrArraySizes, nullptr);
            return 1;
        }
        if (fParameters[i]->GetDirection() != kOdbcParamInput)
            allInput = false;
    }
    // With inputs only, an empty array leaves nothing to send. Marking the statement executed
    // makes the next BindParameter or Execute start a new list. An output parameter makes a count
    // of 0 acceptable, since its value comes from the driver.
    if (fArraySize == 0 && allInput) {
        SetLastError(kOdbcErrEmptyArray, nullptr);
        fExecuted = true;
        return 1;
    }
    const bool describe = fConnection->SupportsDescribeParam();
    for (auto& b : fParameters) {
        const uint8_t t = b->ValueType();
        int16_t sqlType = 0;
        int32_t size = 0;
        if (describe) {
            const OdbcParamDescription* d = fRecordSet->GetParamDescription(b->Number());
            if (d == nullptr) {
                SetLastError(kOdbcErrCall, &fRecordSet->GetError());
                return 1;
            }
            sqlType = d->sqlType;
            // Drivers may describe long types with enormous sizes, so the size is capped before it
            // is narrowed.
            size = int32_t(std::min<SQLULEN>(d->columnSize, kOdbcMaxBufferLength));
            const bool sized = IsCharacterSQLType(sqlType) || sqlType == SQL_BINARY || sqlType == SQL_VARBINARY
                               || sqlType == SQL_LONGVARBINARY || sqlType == SQL_WVARCHAR
                               || sqlType == SQL_WLONGVARCHAR || sqlType == SQL_WCHAR;
            // A described size smaller than the bound value would cut it.
            if (sized && (size == 0 || size < b->BufferSize()))
                size = b->BufferSize();
        } else {
            // Without a description, the SQL type follows from the value's own type, and a value
            // without a buffer size takes the default of that SQL type.
            sqlType = ValueTypeToSQLType(t);
            size = b->BufferSize();
            if (size == 0)
                size = DefaultColumnSize(sqlType);
        }
        // A text goes whole: its buffer holds the language's longest text.
        if (t == kLvText || t == kLvTextArray)
            size = std::max<int32_t>(size, kOdbcMaxTextLength);
        const bool atExecution = t == kLvCompositePicture || t == kLvPicture || t == kLvBlob;
        if (fRecordSet->AddParameter(b->Number(), b->GetDirection(), ValueTypeToCType(t), sqlType, size, atExecution)
            != 0) {
            SetLastError(kOdbcErrCall, &fRecordSet->GetError());
            return 1;
        }
    }
    return 0;
}

// Loads the values before an execution or stores the results after it. Input parameters take part
// only before, output ones only after, and input-output ones both times. Element 0 stands for a
// run that is not split; otherwise it is the array element, from 1.
int16_t ODBCCommands::TransferParameters(bool before, int32_t element)
{
    for (auto& b : fParameters) {
        const int16_t dir = b->GetDirection();
        const bool wanted = before ? dir != kOdbcParamOutput : dir != kOdbcParamInput;
        if (!wanted)
            continue;
        CODBCParameter* p = fRecordSet->GetParameter(b->Number());
        if (p == nullptr)
            return 1;
        if ((before ? b->LoadParameter(*p, element) : b->StoreFromColumn(*p)) != 0)
            return 1;
        if (!before)
            NoteCut(*b);
    }
    return 0;
}

int16_t ODBCCommands::ExecuteStatement()
{
    for (;;) {
        // With an array of three, 3, 2 and 1 executions left give elements 1, 2 and 3.
        const int32_t element = fExecutionsLeft > 0 ? fArraySize - fExecutionsLeft + 1 : 0;
        if (TransferParameters(true, element) != 0) {
            SetLastError(kOdbcErrBadTarget, nullptr);
            return 1;
        }
        if (fRecordSet->Execute() != 0 || fConnection->Commit() != 0) {
            SetLastError(kOdbcErrCall, &fRecordSet->GetError());
            return 1;
        }
        TransferParameters(false, element);
        fExecuted = true;
        if (fExecutionsLeft > 0) {
            --fExecutionsLeft;
            // A statement without result columns runs through all its elements here. One with
            // results stops after each run so that its rows can be fetched; LoadNextOdbcRecord
            // starts the next.
            if (fExecutionsLeft > 0 && fRecordSet->ResultColumns() == 0)
                continue;
        }
        return 0;
    }
}

bool ODBCCommands::IsEndOfSelection()
{
    const bool ready = Ready();
    if (!ready) {
        SetLastError(kOdbcErrNotConnected, nullptr);
        ResetOdbcError();
        return true;
    }
    ResetOdbcError();
    // A cursor that is not open also counts as the end, so a loop over the rows stops after a
    // statement that returned none.
    return fRecordSet->IsAtEnd() || !fRecordSet->IsCursorOpen();
}

int16_t ODBCCommands::LoadNextOdbcRecord()
{
    for (;;) {
        ResetOdbcError();
        if (!Ready()) {
            SetLastError(kOdbcErrNotConnected, nullptr);
            return 1;
        }
        if (!fRecordSet->IsCursorOpen()) {
            SetLastError(kOdbcErrNoRecordSet, nullptr);
            return 1;
        }
        // Returns 1 without recording an error, so LoadRecords stops quietly at the end.
        if (fRecordSet->IsAtEnd())
            return 1;
        if (fRecordSet->MoveNext() != 0) {
            SetLastError(kOdbcErrCall, &fRecordSet->GetError());
            return 1;
        }
        if (!fRecordSet->IsAtEnd())
            return StoreRow();
        // The rows of one array element are used up and others remain: the statement runs for the
        // next element, and its rows are fetched by later calls.
        if (fExecutionsLeft > 0)
            return ExecuteStatement();
        return 0;
    }
}

// Stores the fetched row. Variables are written directly; fields go into a new record of the
// result table, which is saved and added to the selection.
int16_t ODBCCommands::StoreRow()
{
    const bool toFields = fFieldResults > 0;
    // The field bindings write to the table's current record, so the new one has to exist before
    // any column is stored.
    if (toFields && !GotoRecord(kRecordNew, fResultTable)) {
        SetLastError(kOdbcErrBadTarget, nullptr);
        return 1;
    }
    for (auto& b : fResults) {
        CODBCColumn* c = fRecordSet->GetColumn(b->Number());
        if (c == nullptr || b->StoreFromColumn(*c) != 0) {
            // A row that cannot be stored whole leaves no record behind.
            if (toFields)
                UnloadRecord(fResultTable);
            SetLastError(kOdbcErrBadTarget, nullptr);
            return 1;
        }
        NoteCut(*b);
    }
    if (!toFields)
        return 0;
    SaveRecord(fResultTable, nullptr, false);
    // A negative record number after the save means the record was not stored, and the row counts
    // as failed.
    const int32_t saved = TableState(fResultTable).currentRecord;
    if (saved < 0) {
        UnloadRecord(fResultTable);
        SetLastError(kOdbcErrBadTarget, nullptr);
        return 1;
    }
    const TableSelection* selection = SelectionOf(fResultTable);
    const int32_t n = selection != nullptr ? selection->count : 0;
    // Adds the record at the end of the selection, whose positions count from 0: with four records
    // selected, the size becomes 5 and the new one goes to position 4.
    SetSelectionSize(fResultTable, n + 1);
    SetSelectedRecordNumber(n, fResultTable, saved);
    return 0;
}

// Loads up to `count` rows. A negative count is never lowered, so it loads to the end, and 0 loads
// nothing. A failed row ends the batch with its error kept.
void ODBCCommands::LoadRecords(int32_t count)
{
    fCutColumn = 0;
    while (count != 0) {
        if (IsEndOfSelection())
            break;
        if (LoadNextOdbcRecord() != 0)
            break;
        if (count > 0)
            --count;
    }
    ReportCut();
}

void ODBCCommands::BindParameter(const OdbcTarget& target, int16_t direction)
{
    // The first parameter bound after a run starts a new list; until then the old one stays.
    if (fExecuted) {
        fParameters.clear();
        fParameterCounter = 0;
        fProgramParameters = 0;
        fExecuted = false;
    }
    DropReferenceBindings();
    ResetOdbcError();
    if (!Ready()) {
        SetLastError(kOdbcErrNotConnected, nullptr);
        return;
    }
    if (target.IsNothing()) {
        SetLastError(kOdbcErrBadTarget, nullptr);
        return;
    }
    // Any other value, 3 for instance, is taken as input.
    if (direction != kOdbcParamInput && direction != kOdbcParamInputOutput && direction != kOdbcParamOutput)
        direction = kOdbcParamInput;
    const int16_t number = ++fParameterCounter;
    // Parameters are numbered in the order of the calls. This number is the boundary above which
    // DropReferenceBindings treats a parameter as a reference from a text.
    fProgramParameters = number;
    fParameters.erase(std::remove_if(fParameters.begin(), fParameters.end(),
                                     [&](const auto& b) { return b->Number() == number; }),
                      fParameters.end());
    if (target.IsField()) {
        auto field = std::make_unique<BindSevenQFieldParam>(number, target.table, target.field, direction);
        if (field->ValueType() == 255) {
            SetLastError(kOdbcErrBadTarget, nullptr);
            return;
        }
        fParameters.push_back(std::move(field));
        return;
    }
    // The variable's type is not checked here; BindParameters reads it when the statement runs.
    fParameters.push_back(std::make_unique<BindSevenQParam>(number, *target.variable, direction));
}

void ODBCCommands::CancelLoad()
{
    EndOdbcStatement();
}

void ODBCCommands::EndOdbcStatement()
{
    ResetOdbcError();
    if (!Ready()) {
        SetLastError(kOdbcErrNotConnected, nullptr);
        return;
    }
    // Parameters go together with the results, so they have to be bound again for the next
    // statement. Once the cursor is closed, Execute no longer refuses because of rows left unread.
    DropBindings();
    ClearPendingOdbcBindings();
    if (fRecordSet->Close() != 0)
        SetLastError(kOdbcErrCall, &fRecordSet->GetError());
}

std::string JoinTexts(const std::vector<std::string>& pieces, const std::string& separator)
{
    std::string joined;
    for (const std::string& piece : pieces)
        joined += piece + separator;
    // The whole separator after the last piece goes, however long it is.
    if (!pieces.empty())
        joined.resize(joined.size() - separator.size());
    return joined;
}

// ------------------------------------------------------------------ command bodies

namespace {

// Gives the command bodies their session. With `existing` true none is created, and a process
// without one gets OK off and the error for not being connected.
ODBCCommands* Session(bool existing)
{
    ODBCCommands* s = CurrentOdbcSession(!existing);
    if (s == nullptr) {
        SetOK(false);
        // There is no session to report through, so a temporary one raises the error. It is not
        // kept for a later query of the last error.
        ODBCCommands probe;
        probe.SetLastError(kOdbcErrNotConnected, nullptr);
    }
    return s;
}

std::string TextParam(CommandCall& call, int16_t n)
{
    if (n > call.count || call.params[n - 1] == nullptr)
        return {};
    // A handle carries the text's full length, including zero bytes, and is disposed here. Without
    // one, the argument is read as a string of at most 255 characters.
    if (Handle h = GetTextParamHandle(call, n)) {
        std::string s(*h, size_t(TbHandleGetSize(h)));
        TbHandleDispose(h);
        return s;
    }
    uint8_t p[256] = {};
    GetStringParam(call, n, p);
    return std::string(reinterpret_cast<char*>(p + 1), p[0]);
}

// A variable or a field passed where the syntax takes a reference.
OdbcTarget TargetParam(CommandCall& call, int16_t n)
{
    // An argument that is missing or is neither variable nor field leaves the target empty, which
    // Execute and BindParameter report as a bad target.
    OdbcTarget t;
    if (n > call.count || call.params[n - 1] == nullptr)
        return t;
    const CommandOperand& op = call.Param(n);
    if (IsVariableOperand(op)) {
        // The pointer is used only during the command; a binding made from it keeps its own copy
        // of the reference.
        t.variable = &OperandVariable(op);
    } else if (IsFieldOperand(op)) {
        t.table = OperandTable(op);
        t.field = OperandField(op);
    }
    return t;
}

void LoginBody(CommandCall& call)
{
    ODBCCommands* s = Session(false);
    if (s == nullptr)
        return;
    std::string dsn = TextParam(call, 1), user = TextParam(call, 2), password = TextParam(call, 3);
    // The number of arguments decides between null and an empty text, so Login can tell an omitted
    // user or password from an empty one.
    s->Login(call.count >= 1 ? dsn.c_str() : nullptr, call.count >= 2 ? user.c_str() : nullptr,
             call.count >= 3 ? password.c_str() : nullptr);
    std::fill(password.begin(), password.end(), '\0');
}

void LogoutBody(CommandCall&)
{
    if (ODBCCommands* s = Session(true))
        s->Logout();
}

void SetOptionBody(CommandCall& call)
{
    // Creates the session if need be, as options may be set before the login.
    if (ODBCCommands* s = Session(false))
        s->SetOption(GetLongParam(call, 1), GetLongParam(call, 2));
}

void GetOptionBody(CommandCall& call)
{
    ODBCCommands* s = Session(false);
    int32_t value = 0;
    if (s != nullptr && s->GetOption(GetLongParam(call, 1), value) && call.count >= 2) {
        const uint8_t kind = GetOutParamKind(call, 2);
        // A real variable receives a real, so that its type does not change; any other kind
        // receives a long.
        if (kind == kLvReal)
            SetRealOutParam(call, 2, value);
        else
            SetLongOutParam(call, 2, value);
        SetOK(s->Ok());
    }
}

void ExecuteBody(CommandCall& call)
{
    ODBCCommands* s = Session(true);
    if (s == nullptr)
        return;
    std::vector<OdbcTarget> targets;
    // Argument 2 is the target of result column 1, argument 3 that of column 2, and so on.
    for (int16_t n = 2; n <= call.count; ++n)
        targets.push_back(TargetParam(call, n));
    s->Execute(TextParam(call, 1), targets);
}

void LoadRecordsBody(CommandCall& call)
{
    ODBCCommands* s = Session(true);
    if (s == nullptr)
        return;
    int32_t count = 1;
    GetOptionalLongParam(call, 1, &count);
    // LoadRecords resets the error only inside its loop, so with a count of 0 an earlier one would
    // otherwise remain.
    s->ResetOdbcError();
    s->LoadRecords(count);
}

void EndSelectionBody(CommandCall& call)
{
    ODBCCommands* s = Session(true);
    // Without a session the answer is true, so a loop that waits for the end also stops then.
    SetBooleanResult(call, s == nullptr || s->IsEndOfSelection());
}

void BindParameterBody(CommandCall& call)
{
    ODBCCommands* s = Session(true);
    if (s == nullptr)
        return;
    int32_t direction = kOdbcParamInput;
    GetOptionalLongParam(call, 2, &direction);
    s->BindParameter(TargetParam(call, 1), int16_t(direction));
}

void CancelLoadBody(CommandCall&)
{
    if (ODBCCommands* s = Session(true))
        s->CancelLoad();
}

void GetLastErrorBody(CommandCall& call)
{
    // Does not go through Session, because asking for the last error must not raise another.
    // Nothing is reset either, so the error can be read repeatedly; without a session the
    // arguments are left unchanged.
    ODBCCommands* s = CurrentOdbcSession(false);
    if (s == nullptr)
        return;
    const std::string text = s->ErrorText(), state = s->SqlState();
    const int16_t code = s->LastError();
    const int32_t native = s->NativeError();
    if (call.count >= 1)
        SetLongOutParam(call, 1, code);
    if (call.count >= 2) {
        Handle h = TbHandleNew(int32_t(text.size()));
        if (h != nullptr) {
            if (!text.empty())
                std::memcpy(*h, text.data(), text.size());
            SetTextOutParamFromHandle(call, 2, h);
            TbHandleDispose(h);
        }
    }
    if (call.count >= 3)
        SetStringOutParam(call, 3, PString(state));
    if (call.count >= 4)
        SetLongOutParam(call, 4, native);
}

struct Row {
    int16_t number;
    CommandBody body;
};
// Command numbers and their bodies. Registering and unregistering both walk this table, so a new
// command needs only a row here.
const Row kBodies[] = {
    { 817, LoginBody },       { 818, SetOptionBody },     { 819, GetOptionBody },
    { 820, ExecuteBody },     { 821, EndSelectionBody },  { 822, LoadRecordsBody },
    { 823, BindParameterBody }, { 824, CancelLoadBody },  { 825, GetLastErrorBody },
    { 872, LogoutBody },
};

} // namespace

void RegisterOdbcCommands()
{
    for (const Row& row : kBodies)
        RegisterCommandBody(row.number, row.body);
}

void UnregisterOdbcCommands()
{
    for (const Row& row : kBodies)
        if (RegisteredCommandBody(row.number) == row.body)
            RegisterCommandBody(row.number, nullptr);
}

namespace {

// The login without a data source asks in the program's form "OdbcLogin".
bool AskOdbcLogin(const std::vector<std::string>& sources, OdbcLoginAnswer& answer)
{
    // The data sources go to the form as one text separated by carriage returns, and the first is
    // preselected. Accepting the form with an empty source counts as a refusal, and the answer is
    // then left untouched.
    DialogVariables v;
    std::string rows;
    for (const std::string& s : sources)
        rows += (rows.empty() ? "" : "\r") + s;
    v["tSources"] = rows;
    v["vSource"] = sources.empty() ? std::string() : sources.front();
    v["vUser"] = "";
    v["vPassword"] = "";
    const FormDialogAnswer a = RunFormDialog("OdbcLogin", v);
    std::string& password = v["vPassword"];
    const bool accepted = a.accepted && !v["vSource"].empty();
    if (accepted) {
        answer.dsn = v["vSource"];
        answer.user = v["vUser"];
        answer.password = password;
    }
    std::fill(password.begin(), password.end(), '\0');
    return accepted;
}

}  // namespace

void InstallOdbc()
{
    // A prompt set before (a test's) stays.
    if (!TheOdbcLoginPrompt())
        TheOdbcLoginPrompt() = AskOdbcLogin;
    RegisterOdbcCommands();
    // Ends a process's session, and with it the connection, when the process ends.
    RegisterProcessEndSlot("odbc session", DeleteOdbcSession);
}

void ReleaseOdbc()
{
    using Prompt = bool (*)(const std::vector<std::string>&, OdbcLoginAnswer&);
    // The target is found only if the prompt still holds a plain function of this type, and it is
    // compared with the one installed here, so a prompt set by others stays.
    if (const Prompt* p = TheOdbcLoginPrompt().target<Prompt>(); p != nullptr && *p == AskOdbcLogin)
        TheOdbcLoginPrompt() = nullptr;
    UnregisterOdbcCommands();
    // Destroys the remaining sessions now, closing their connections here instead of when the
    // program's static objects are destroyed.
    Sessions().clear();
}
