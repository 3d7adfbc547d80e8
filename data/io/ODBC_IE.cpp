/*
 * Moves records between the database and a table reached through ODBC, in either direction. A
 * command call becomes a run request; the settings open or borrow a connection, make an engine on
 * it and pick the outside table, and the engine carries the rows through a window of values held
 * by the columns. The settings own the engine and sometimes the connection, so the engine is
 * dropped before the connection changes. An import is analysed before its mappings are read or its
 * rows fetched; an export builds its insert statement as the run starts.
 */
#include "data/io/ODBC_IE.h"
#include "data/io/ODBC_IE_Dialogs.h"

#include "data/io/DirectImportExport.h"
#include "data/io/IE_Field.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/StructureCreation.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "framework/files/VHandleStream.h"
#include "framework/files/VStream.h"
#include "language/commands/CommandArguments.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/services/InterpreterServices.h"
#include "language/runtime/LanguageValue.h"
#include "language/runtime/SelectionOperations.h"
#include "net/odbc/OdbcCatalog.h"
#include "net/odbc/OdbcCommands.h"
#include "net/odbc/OdbcDatabase.h"
#include "net/odbc/OdbcTables.h"
#include "net/odbc/OdbcVariant.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Memory.h"
#include "toolbox/Text.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

namespace {

bool Ok(VStream& s) { return s.GetError() == 0; }

// An alert of this format; the headless run writes its text to the error stream too.
void OdbcAlert(const std::string& text)
{
    // The report keeps the whole text, while the alert below takes a length byte and so at most
    // 255 characters: a text of 300 shows its first 255.
    IEReports().push_back({ 0, 0, 0, text, 0 });
    Str255 p = {};
    p[0] = uint8_t(std::min<size_t>(text.size(), 255));
    std::memcpy(p + 1, text.data(), p[0]);
    AlertDialog(p);
}

std::string Lower(std::string s)
{
    // The cast to uint8_t matters: std::tolower is undefined for a negative char, which an
    // accented letter can be.
    for (char& c : s)
        c = char(std::tolower(uint8_t(c)));
    return s;
}

// Tells a column tied to a database field from one tied to a variable or to nothing. The export
// steps all skip by this same test, which keeps their parameter numbers in step.
bool BoundToField(const IE_Field* c) { return c && c->item && c->item->IsField(); }

// Makes a language value that the caller must pass to ClearValue, since blobs and pictures carry a
// handle made here. Texts are cut at 32,000 bytes, and a kind with no case gives an undefined
// value.
LanguageValueRecord ToLanguageValue(const IE_Value& e)
{
    switch (e.type) {
    case kIEAlpha:
    case kIEFixedString:
    case kIEText: return MakeText(e.bytes.data(), int32_t(std::min<size_t>(e.bytes.size(), 32000)));
    case kIEReal: return MakeReal(e.real);
    case kIEInteger: return MakeInteger(int16_t(e.integer));
    case kIELong: return MakeLong(int32_t(e.integer));
    case kIELong8: {
        // Sent as its decimal text: the driver converts it to the column's integer.
        const std::string digits = std::to_string(e.integer);
        return MakeText(digits.data(), int32_t(digits.size()));
    }
    case kIETime: return MakeTime(int32_t(e.integer));
    case kIEBoolean: return MakeBoolean(e.integer != 0);
    case kIEDate: return MakeDate(e.day, e.month, e.year);
    case kIEPicture:
    case kIEBlob: {
        LanguageValueRecord r = MakeUndefined();
        Handle h = TbHandleNew(int32_t(e.bytes.size()));
        // Without memory the value stays undefined; the type is set only once there is a handle to
        // go with it.
        if (h == nullptr)
            return r;
        if (!e.bytes.empty())
            std::memcpy(*h, e.bytes.data(), e.bytes.size());
        r.type = e.type == kIEBlob ? kLvBlob : kLvPicture;
        r.SetHandle(kLvDataHandle, h);
        r.Set<int32_t>(kLvDataSize, int32_t(e.bytes.size()));
        return r;
    }
    default: return MakeUndefined();
    }
}

bool IsTextKind(uint8_t kind) { return kind == kIEAlpha || kind == kIEFixedString || kind == kIEText; }

// A window value into its parameter. One bound as characters takes the characters its
// value would have gone out as (texts in the driver's character set, numbers as their
// own C type sends them), written here; the others go through a language value.
int16_t PutParam(ExportTable& table, int16_t parameter, uint8_t kind, const IE_Value& e, int32_t row,
                 std::string& scratch)
{
    // The kind is the field's, while e.type is what the window really holds, and the two can
    // differ. A text field with a text value goes out as characters, as does a number field with
    // whatever its value counts as. Other pairs, such as a text field holding a number, fall
    // through to the language value below.
    if (table.ParamTakesChars(parameter)) {
        if (IsTextKind(kind) && IsTextKind(e.type)) {
            const size_t n = std::min<size_t>(e.bytes.size(), 32000);
            scratch.resize(n);
            for (size_t k = 0; k < n; ++k)
                scratch[k] = char(kMacToAnsi[uint8_t(e.bytes[k])]);
            return table.SetParamChars(parameter, scratch.data(), uint32_t(n), row);
        }
        // A value of another kind counts as a language value of its own would.
        auto number = [&]() -> double {
            // A text, date or blob in a number field counts as 0, so a real field still sends a
            // number.
            switch (e.type) {
            case kIEReal: return e.real;
            case kIEInteger: return int16_t(e.integer);
            case kIELong:
            case kIETime: return int32_t(e.integer);
            case kIEBoolean: return e.integer != 0 ? 1 : 0;
            default: return 0;
            }
        };
        char text[kOdbcNumberChars];
        // Stays -1 for kinds that have no character form here, such as dates and booleans; that is
        // the sign to take the language value path. An empty result would be 0 and is still sent.
        int32_t n = -1;
        switch (kind) {
        case kIEReal: n = int32_t(RealChars(number(), text)); break;
        case kIELong: n = int32_t(IntegerChars(ClampToLong(number()), text)); break;
        case kIEInteger: n = int32_t(IntegerChars(ClampToShort(number()), text)); break;
        default: break;
        }
        if (n >= 0)
            return table.SetParamChars(parameter, text, uint32_t(n), row);
    }
    LanguageValueRecord v = ToLanguageValue(e);
    const int16_t r = table.SetParam(parameter, v, row);
    ClearValue(v);
    return r;
}

// The width a parameter of the field's kind is bound with (texts get 32,000).
int32_t ParameterWidth(const IE_Item& item, uint8_t kind)
{
    switch (kind) {
    // An alpha field of length 0 is still bound one character wide.
    case kIEAlpha: return std::max<int16_t>(item.FieldLength(), 1);
    case kIEReal: return 8;
    case kIELong: return 4;
    case kIEInteger: return 2;
    // This kind travels as decimal text, and the longest, -9223372036854775808, has 20 characters,
    // so 24 holds every value.
    case kIELong8: return 24;
    default: return 0;
    }
}

} // namespace

uint8_t SqlTypeToFieldKind(int16_t sqlType) { return SQLTypeToValueType(sqlType); }

// Looks for an exact match first and only then without regard to case, where the match must be the
// only one. With "Orders" and "ORDERS" listed, "ORDERS" is found at once, but "orders" matches two
// and is refused. On success found holds the listed spelling; on failure it is empty.
bool FindListedTable(const std::vector<std::string>& listed, const std::string& name, std::string& found)
{
    found.clear();
    if (name.empty())
        return false;
    for (const std::string& t : listed)
        if (t == name) {
            found = t;
            return true;
        }
    const std::string lower = Lower(name);
    int matches = 0;
    for (const std::string& t : listed)
        if (Lower(t) == lower) {
            found = t;
            ++matches;
        }
    // The second pass has stored its last match even when there were several, so it is taken back
    // here.
    if (matches != 1)
        found.clear();
    return matches == 1;
}

// ------------------------------------------------------------------ settings

ODBC_IE_Settings::ODBC_IE_Settings() : IE_Settings(false) { }

ODBC_IE_Settings::~ODBC_IE_Settings()
{
    // The engine's statements go before the connection they run on; a borrowed
    // connection stays with its process.
    SetEngine(nullptr);
    ownedConnection.reset();
    connection = nullptr;
    DeleteExtraEntries();
}

// Takes ownership of the entry and hangs it on the end of the chain; a null entry is ignored. The
// tail pointer makes this cheap however long the chain is.
void ODBC_IE_Settings::AddExtraEntry(std::unique_ptr<ODBC_IE_Entry> entry)
{
    if (!entry)
        return;
    // The raw pointer is taken first, because the move below empties entry.
    ODBC_IE_Entry* added = entry.get();
    (lastExtraEntry ? lastExtraEntry->next : extraEntries) = std::move(entry);
    // An entry that came with its own chain: the last of it.
    while (added->next)
        added = added->next.get();
    lastExtraEntry = added;
}

void ODBC_IE_Settings::DeleteExtraEntries()
{
    // One at a time: a long chain deleted link by link would recurse as deep as it is long.
    while (extraEntries)
        extraEntries = std::move(extraEntries->next);
    // The tail pointed into the chain just deleted; left as it was, the next AddExtraEntry would
    // append to a dead entry.
    lastExtraEntry = nullptr;
}

// Null when there is no engine or when the engine is of another class, so callers that may run
// before MakeEngine test the result.
CODBC_IE* ODBC_IE_Settings::OdbcEngine() const { return dynamic_cast<CODBC_IE*>(Engine()); }

// Points connection at the process's login or at a connection owned here, and returns 0 when it is
// connected. The callers stop on any other result, and they give no alert for 2. The engine is
// gone afterwards in every case, so a new one has to be made.
int16_t ODBC_IE_Settings::Connect(bool useCurrent)
{
    // A connection of the settings' own is connected anew; the process's login is
    // never disconnected from here (its statements would go with it).
    SetEngine(nullptr);
    if (ownedConnection)
        ownedConnection->Disconnect();
    // When the process has no connection of its own, a request for the current one falls through
    // to an owned one.
    if (useCurrent) {
        if (CODBCDatabase* current = CurrentODBCConnection()) {
            ownedConnection.reset();
            connection = current;
            if (current->IsConnected())
                return 0;
            return current->DriverConnect();
        }
    }
    // An owned connection already in use is kept and only asked to connect again; a new one is
    // made the first time or after a borrowed one.
    if (!ownedConnection || connection != ownedConnection.get()) {
        ownedConnection = std::make_unique<CODBCDatabase>();
        connection = ownedConnection.get();
    }
    return connection->DriverConnect();
}

// Makes an import engine without a table, which is left to be set afterwards. On a result other
// than 0 there is no engine at all, since Connect dropped the old one.
int16_t ODBC_IE_Settings::PrepareImport(bool useCurrent)
{
    int16_t r = Connect(useCurrent);
    if (r != 0 && r != 2)
        OdbcAlert(kRemoteServerAlert);
    if (r == 0)
        MakeEngine(true, {});
    return r;
}

int16_t ODBC_IE_Settings::PrepareExport(bool useCurrent)
{
    int16_t r = Connect(useCurrent);
    if (r != 0 && r != 2)
        OdbcAlert(kRemoteServerAlert);
    if (r == 0)
        MakeEngine(false, {});
    return r;
}

// Replaces the engine and, if a name is given, puts it on that table. It answers true without a
// name, and otherwise what SetTable answers; the new engine stays in place even if the table was
// refused.
bool ODBC_IE_Settings::MakeEngine(bool import, const std::string& name)
{
    SetEngine(nullptr);
    DeleteImportColumns();
    format = kIEFormatODBC;
    auto e = std::make_unique<CODBC_IE>(this, import);
    CODBC_IE* made = e.get();
    SetEngine(std::move(e));
    // The export columns outlive the engine they were made for, so each is pointed at the new one;
    // the import columns were deleted above and come back with Analyse.
    for (IE_Field* c : ExportColumns())
        c->engine = made;
    return name.empty() || made->SetTable(name);
}

bool ODBC_IE_Settings::SetImportTable(const std::string& name)
{
    // Remembered so that ReadSettings prefers the table the caller named over the one stored in a
    // project.
    givenTableName = name;
    MakeEngine(true, name);
    return OdbcEngine()->HasTable();
}

bool ODBC_IE_Settings::SetExportTable(const std::string& name)
{
    MakeEngine(false, name);
    return OdbcEngine()->HasTable();
}

bool ODBC_IE_Settings::CreateEngine()
{
    if (!OdbcEngine())
        MakeEngine(false, {});
    return true;
}

// Writes the fixed part in exactly the order ReadSettings takes it, then the columns. A field
// added, dropped or widened here has to change there too, together with the format version.
bool ODBC_IE_Settings::WriteSettings(VStream& s)
{
    std::string name;
    if (CODBC_IE* e = OdbcEngine())
        e->GetTableName(name);
    s.PutLong(int32_t(kProgramVersionNumber));
    s.PutWord(kSettingsFormatVersion);
    // The byte order mark: 1 tells the reader that the words are swapped, 2 that they are not.
    s.PutByte(uint8_t(s.NeedsSwap() ? 1 : 2));
    s.PutWord(table);
    s.PutByte(kIEFormatODBC);
    s.PutWord(savedInputForm);
    s.PutWord(form);
    s.PutByte(formMode);
    s.PutByte(options2[0]);
    s.PutByte(allRecords);
    s.PutByte(createTable);
    s.PutWord(mode);
    PutStreamString(s, name);
    if (!Ok(s))
        return false;
    return WriteFieldMappings(s);
}

// Reads the fixed part into locals, then takes it over and sets the table. For an export the
// column mappings follow at once; for an import they stay unread in the stream, because the
// columns they belong to exist only after an analysis.
bool ODBC_IE_Settings::ReadSettings(VStream& s)
{
    int32_t version = 0;
    int16_t settingsVersion = 0;
    uint8_t order = 0;
    if (s.ReadLong(version) != 0 || s.ReadWord(settingsVersion) != 0 || s.ReadByte(order) != 0)
        return false;
    if (order == 1) {
        // This word was read before the order was known, so it is turned by hand: 0x0300 becomes
        // 0x0003. The stream turns the later ones itself, once its byte orders are set.
        settingsVersion = int16_t(uint16_t(settingsVersion) << 8 | uint16_t(settingsVersion) >> 8);
        s.SetByteOrders(kStreamOrderBig, kStreamOrderNative);
    } else {
        s.SetByteOrders(kStreamOrderNative, kStreamOrderNative);
    }
    if (settingsVersion < 1 || settingsVersion > kSettingsFormatVersion) {
        ReportImportExportError(kIEErrorVersion, 0);
        return false;
    }
    int16_t t = 0, input = 0, f = 0, m = 0;
    uint8_t fmt = 0, fm = 0, option = 0, all = 0, create = 0;
    std::string name;
    if (s.ReadWord(t) != 0 || s.ReadByte(fmt) != 0 || s.ReadWord(input) != 0 || s.ReadWord(f) != 0
        || s.ReadByte(fm) != 0 || s.ReadByte(option) != 0 || s.ReadByte(all) != 0 || s.ReadByte(create) != 0
        || s.ReadWord(m) != 0 || !GetStreamString(s, name))
        return false;
    // Nothing changes until the whole fixed part was read.
    table = t;
    // The stored format byte is read only to keep the place in the stream; these settings are ODBC
    // whatever it says.
    format = kIEFormatODBC;
    savedInputForm = input;
    form = f;
    formMode = fm;
    options2[0] = option;
    allRecords = all;
    createTable = create;
    // A mode outside the known range falls back to creating records, so a damaged value cannot
    // select an unknown mode.
    mode = m >= kIEModeCreate && m <= kIEModeUpdate ? m : int16_t(kIEModeCreate);
    CODBC_IE* e = OdbcEngine();
    // With no engine there is no table to set and no columns to fill; the plain settings alone
    // count as read.
    if (e == nullptr)
        return true;
    const std::string& use = givenTableName.empty() ? name : givenTableName;
    // A table that is no longer listed raises SetTable's alert, but reading goes on and the
    // settings still count as read.
    e->SetTable(use);
    if (!e->IsImport())
        return ReadFieldMappings(s);
    return true;
}

// Writes a count and then, for each column, table, field, name, kind and width. A column on a
// field has its numbers and an empty name, one on a variable has zeros and its name, and an
// unbound one has zeros and an empty name; the reader tells the three apart by this.
bool ODBC_IE_Settings::WriteFieldMappings(VStream& s)
{
    CODBC_IE* e = OdbcEngine();
    const std::vector<IE_Field*> columns = e && e->IsImport() ? ImportColumns() : ExportColumns();
    s.PutWord(int16_t(columns.size()));
    for (IE_Field* c : columns) {
        const bool field = BoundToField(c);
        s.PutWord(field ? c->item->table : 0);
        s.PutWord(field ? c->item->field : 0);
        PutStreamString(s, field || !c->item ? std::string() : c->item->name);
        s.PutByte(field ? c->item->FieldType() : c->kind);
        s.PutWord(field ? c->item->FieldLength() : c->width);
    }
    return Ok(s);
}

// An import binds the columns that its analysis made, by position, and an export rebuilds its list
// from nothing. The stream must stand at the count, right after the fixed part.
bool ODBC_IE_Settings::ReadFieldMappings(VStream& s)
{
    int16_t count = 0;
    // Nine bytes is the least counted for an entry, so a count of 100 needs 900 bytes left. This
    // refuses a senseless count before any export column is deleted.
    if (s.ReadWord(count) != 0 || count < 0 || int64_t(count) * 9 > s.GetRemaining())
        return false;
    CODBC_IE* e = OdbcEngine();
    const bool import = !e || e->IsImport();
    std::vector<IE_Field*> columns = ImportColumns();
    if (!import)
        DeleteExportColumns();
    for (int16_t i = 0; i < count; ++i) {
        // The outside table may have fewer columns now than when the mappings were written; the
        // entries beyond them are left unread.
        if (import && size_t(i) >= columns.size())
            break;
        int16_t t = 0, f = 0, width = 0;
        uint8_t kind = 0;
        std::string name;
        if (s.ReadWord(t) != 0 || s.ReadWord(f) != 0 || !GetStreamString(s, name) || s.ReadByte(kind) != 0
            || s.ReadWord(width) != 0)
            return false;
        // The numbers are checked against the present structure. If the table or field no longer
        // exists, the entry falls back to its name, which is empty for a field, and so the column
        // ends up unbound instead of on a wrong field.
        TableEntry* entry = t >= 1 && t <= int16_t(TableEntries().size()) ? TableEntryOf(t) : nullptr;
        const bool field = entry && entry->fieldArray && f >= 1 && f <= FieldArrayCount(entry->fieldArray);
        IE_Item item = field ? IE_Item { t, f, {} } : IE_Item { 0, 0, name };
        if (import) {
            IE_Field* c = columns[size_t(i)];
            if (field || !name.empty())
                c->BindItem(&item, true);
            else
                c->BindItem(nullptr, true);
            c->kind = kind;
            c->width = width;
        } else {
            // The export columns come back too: an unbound one keeps its place.
            std::unique_ptr<IE_Field> c;
            if (field)
                c = std::make_unique<IE_CritField>(std::make_unique<IE_Item>(item), e);
            else if (!name.empty())
                c = std::make_unique<IE_VarField>(std::make_unique<IE_Item>(item), e);
            else
                c = std::make_unique<IE_Field>(kind, std::string(), e);
            c->kind = kind;
            c->width = width;
            AppendExportColumn(std::move(c));
        }
    }
    return true;
}

// ------------------------------------------------------------------ engine

CODBC_IE::CODBC_IE(ODBC_IE_Settings* s, bool import) : IE(s), odbcSettings(s), importFlag(import)
{
    // The rows come from a statement, so there is no input stream to hold.
    input = nullptr;
}

CODBC_IE::~CODBC_IE()
{
    // The row values and the statements go here, while the connection still stands: the settings
    // drop their engine before they let go of it.
    ClearRowValues();
    importTable.reset();
    exportTable.reset();
    columnList.reset();
}

// Asks the catalogue once and keeps the list for the life of the engine. Without a connection the
// empty list is kept as well; a new engine lists anew.
const std::vector<std::string>& CODBC_IE::GetTableList()
{
    if (!tableList) {
        tableList = std::make_unique<std::vector<std::string>>();
        if (CODBCDatabase* db = odbcSettings->Connection()) {
            ListTables tables(*db);
            ListTablesHolder holder { &tables };
            for (ListTablesStart(holder); !ListTablesAtEnd(holder); ListTablesNext(holder))
                tableList->push_back(ListTablesGetName(holder));
        }
    }
    return *tableList;
}

bool CODBC_IE::TableListed(const std::string& name, std::string& listed)
{
    return FindListedTable(GetTableList(), name, listed);
}

// Forgets the old table before anything can fail, so a refused name leaves the engine with none
// instead of the previous one. For an import it also makes the statement object, which Analyse
// then starts; the export's is made by WriteHeader.
bool CODBC_IE::SetTable(const std::string& name)
{
    columnList.reset();
    importTable.reset();
    exportTable.reset();
    tableName.clear();
    failed = false;
    CODBCDatabase* db = odbcSettings->Connection();
    std::string listed;
    if (name.empty() || db == nullptr)
        return false;
    if (!TableListed(name, listed)) {
        OdbcAlert("The table \"" + name + "\" is not on the data source.");
        return false;
    }
    // The name is kept as the catalogue spells it, not as the caller did, because the statements
    // are made with quoting always on.
    tableName = listed;
    columnList = std::make_unique<ListColumn>(*db, listed);
    if (importFlag) {
        importTable = std::make_unique<ImportTable>(*db);
        importTable->SetQuoteAlways(true);
    }
    return true;
}

// The -1 without a column list lets loops from 1 to the count run zero times.
int16_t CODBC_IE::GetColumnCount() { return columnList ? columnList->GetColumnCount() : int16_t(-1); }

const ColumnsInfo* CODBC_IE::GetColumnInfo(int16_t n) { return columnList ? columnList->GetColumnInfo(n) : nullptr; }

std::string CODBC_IE::GetColumnName(int16_t n)
{
    const ColumnsInfo* info = GetColumnInfo(n);
    return info ? info->name : std::string();
}

int16_t CODBC_IE::GetColumnType(int16_t n)
{
    const ColumnsInfo* info = GetColumnInfo(n);
    // A column with no description, or with type 0, is treated as characters.
    return info && info->sqlDataType != 0 ? info->sqlDataType : int16_t(SQL_VARCHAR);
}

// Without an import statement, as in an export, this does nothing.
void CODBC_IE::SetColumnConversion(int16_t column, uint8_t kind, int16_t size)
{
    if (importTable)
        importTable->SetColumnType(column, kind, size);
}

std::string CODBC_IE::StatementText() const
{
    if (importTable)
        return importTable->Sql();
    return exportTable ? exportTable->Sql() : std::string();
}

// Joins the engine's own sentence and the driver's message with a space. Either may be empty, and
// if both are, a general sentence stands in, so the alert is never blank.
void CODBC_IE::ReportStepFailure(const std::string& own, const std::string& odbc)
{
    std::string text = own;
    if (!odbc.empty())
        text += (text.empty() ? "" : " ") + odbc;
    if (text.empty())
        text = "The outside table could not be read or written.";
    OdbcAlert(text);
}

// Import ---------------------------------------------------------------------

int16_t CODBC_IE::Reset()
{
    if (!importFlag)
        return IE::Reset();
    // Emptying the window and going back to position 0 is enough to start over: ReadRecord
    // executes the statement whenever the position is 0.
    windowStart = kIEWindowEmpty;
    position = 0;
    return 0;
}

// Starts the statement on the table and makes one import column for each outside column, with its
// kind, name and width. The columns made earlier are deleted with their bindings, so mappings must
// be read or set after this and not before.
int16_t CODBC_IE::Analyse()
{
    if (!importFlag)
        return IE::Analyse();
    windowStart = kIEWindowEmpty;
    position = 0;
    recordCount = 0;
    if (!HasTable() || !importTable)
        return 0;
    odbcSettings->DeleteImportColumns();
    if (int16_t r = importTable->Start(tableName); r != 0)
        return r;
    const int16_t count = GetColumnCount();
    // Outside columns are numbered from 1. If GetColumnCount gives -1, no column is made.
    for (int16_t n = 1; n <= count; ++n) {
        const ColumnsInfo* info = GetColumnInfo(n);
        const uint8_t kind = SqlTypeToFieldKind(GetColumnType(n));
        int32_t size = info ? info->columnSize : 0;
        // The driver's size is brought into range before it is narrowed to 16 bits. A size of
        // 40,000 gives a width of 32,000 for a text and 255 for another kind; a negative size
        // gives 0.
        int16_t width = int16_t(std::clamp<int32_t>(size, 0, kind == kIEText ? 32000 : 255));
        IE_Field* c = odbcSettings->AddImportColumn(kind, GetColumnName(n), width, reinterpret_cast<IE_Field*>(-1));
        c->engine = this;
        SetColumnConversion(n, kind, 0);
    }
    return 0;
}

void CODBC_IE::ClearRowValues()
{
    // Each value goes through ClearValue first, as clearing the vector alone would not release
    // what the values hold.
    for (LanguageValueRecord& v : rowValues)
        ClearValue(v);
    rowValues.clear();
    rowItems.clear();
}

int16_t CODBC_IE::RunImportTable(int16_t columns)
{
    // The rows come a window at a time where the columns and the driver allow.
    importTable->AskBlockRows(int16_t(std::min<int32_t>(WindowSize(), 1000)));
    return importTable->Run(columns);
}

// Rows can only be read forward. From position 5 a seek to 3 goes back to 0, executes the
// statement again and passes over three rows, so the next ReadRecord gives the fourth. It answers
// 1 if the rows end first.
int16_t CODBC_IE::SeekRecord(int32_t n)
{
    if (!importFlag)
        return IE::SeekRecord(n);
    if (n < position) {
        // From the first row again: the next read executes the statement anew.
        position = 0;
    }
    while (position < n) {
        if (position == 0 && importTable && RunImportTable(int16_t(odbcSettings->ImportColumns().size())) != 0)
            return 1;
        if (!importTable || importTable->Next() != 0 || importTable->AtEnd())
            return 1;
        ++position;
    }
    return 0;
}

// Fetches the next row and stores each column in the window. The result is 1 both at the end of
// the rows and after an error; the failed flag tells them apart and also stops further reads.
int16_t CODBC_IE::ReadRecord()
{
    if (!HasTable())
        return 0;
    if (!importTable || failed)
        return 1;
    const IE_FieldList columns = odbcSettings->ImportColumns();
    auto fail = [&]() -> int16_t {
        failed = true;
        readFailed = true;
        CODBCRecordSet* rs = importTable->RecordSet();
        ReportStepFailure("The rows of the outside table could not be read.", rs ? rs->GetError().MacMessage() : "");
        return 1;
    };
    // The first read executes the statement. A seek to a later row has already done so and left
    // the position above 0.
    if (position == 0 && RunImportTable(int16_t(columns.size())) != 0)
        return fail();
    if (importTable->Next() != 0)
        return fail();
    if (importTable->AtEnd())
        return 1;
    // The row buffers are made once and used again for each row; they change only when the number
    // of columns does.
    if (rowValues.size() != columns.size()) {
        ClearRowValues();
        rowValues.resize(columns.size());
        rowItems.resize(columns.size());
    }
    for (size_t k = 0; k < columns.size(); ++k) {
        LanguageValueRecord& v = rowValues[k];
        if (importTable->ReadColumn(int16_t(k + 1), &v) != 0)
            return fail();
        IEValueOfLanguage(v, rowItems[k]);
        // The window counts from its own first row: at position 520 in a window that starts at
        // 500, the value goes to element 20.
        columns[k]->StoreValue(rowItems[k], position - windowStart);
    }
    ++position;
    // The total is not known beforehand, so the count grows with the rows read.
    recordCount = position;
    return 0;
}

// Leaves the run to the base class, which gets its rows through ReadRecord, and then stops the
// statement. The failed flag is tested as well, because a read error looks like the end of the
// rows.
bool CODBC_IE::Import()
{
    if (!importFlag || !HasTable() || !importTable)
        return false;
    failed = false;
    readFailed = false;
    bool ok = IE::Import();
    importTable->Stop();
    ClearRowValues();
    return ok && !failed;
}

// Export ---------------------------------------------------------------------

int16_t CODBC_IE::FetchRecord()
{
    if (position >= RecordCountMagnitude())
        return kIEEndOfData;
    int16_t table = settings->table;
    int32_t record = SelectedRecordNumber(position, table);
    if (record >= 0)
        GotoRecord(record, table);
    // Only the columns bound to a field of the database take part.
    for (IE_Field* c : settings->ExportColumns())
        if (BoundToField(c))
            c->Capture(position - windowStart);
    UnloadRecord(table);
    ++position;
    return 0;
}

// Builds the insert statement for the run: one parameter for each column bound to a field, then
// the batch size, then the preparation. It tells the user the reason itself before it answers
// false.
bool CODBC_IE::WriteHeader()
{
    CODBCDatabase* db = odbcSettings->Connection();
    if (!HasTable() || db == nullptr || !columnList)
        return false;
    exportTable = std::make_unique<ExportTable>(*db);
    exportTable->SetQuoteAlways(true);
    exportTable->SetTableName(tableName);
    int16_t n = 0;
    for (IE_Field* c : settings->ExportColumns()) {
        // Unbound columns are counted too, so a column keeps its place in the outside table. With
        // a field, an unbound column and a field, the parameters go to columns 1 and 3, while
        // WriteRecord and WriteBatch number them 1 and 2.
        ++n;
        if (!BoundToField(c))
            continue;
        const uint8_t kind = c->item->FieldType();
        if (kind == kIESubtable) {
            ReportStepFailure("A subtable cannot be exported to an outside table.", {});
            return false;
        }
        exportTable->AddParam(n, kind, ParameterWidth(*c->item, kind));
    }
    if (exportTable->ParamCount() == 0) {
        ReportStepFailure("No exported column is bound to a field.", {});
        return false;
    }
    // A window of rows goes in one execution and one transaction where the driver has
    // both, on a connection in autocommit (a transaction of the user's stays theirs).
    if (db->AutoCommit() && db->SupportsTransactions())
        exportTable->AskBatchRows(int16_t(std::min<int32_t>(WindowSize(), 1000)));
    if (exportTable->PrepareInsert(*columnList) != 0) {
        std::string own = exportTable->ErrorText();
        // With no error text and no statement built, the insert could not be made to fit the
        // outside table, and this sentence says so.
        if (own.empty() && exportTable->Sql().empty())
            own = "The outside table has fewer columns than the export.";
        ReportStepFailure(own, exportTable->RecordSet()->GetError().MacMessage());
        return false;
    }
    return true;
}

// Sends one row of the window; index counts from the start of the window. A failure is shown here,
// with the statement's text and the driver's message.
bool CODBC_IE::WriteRecord(int32_t index)
{
    if (!exportTable)
        return false;
    exportTable->BeginRows(1);
    int16_t parameter = 0;
    for (IE_Field* c : settings->ExportColumns()) {
        if (!BoundToField(c))
            continue;
        std::string scratch;
        if (PutParam(*exportTable, ++parameter, c->item->FieldType(), c->GetElement(index), 1, scratch) != 0) {
            ReportStepFailure(exportTable->ErrorText(), exportTable->RecordSet()->GetError().MacMessage());
            return false;
        }
    }
    if (exportTable->Execute() != 0) {
        ReportStepFailure(exportTable->ErrorText(), exportTable->RecordSet()->GetError().MacMessage());
        return false;
    }
    return true;
}

// Sends several rows at once and commits them. It answers false without an alert, since Export
// then sends the same rows singly and WriteRecord names the failure.
bool CODBC_IE::WriteBatch(int32_t index, int16_t rows)
{
    if (exportTable->BeginRows(rows) != 0)
        return false;
    std::string scratch;
    int16_t parameter = 0;
    for (IE_Field* c : settings->ExportColumns()) {
        if (!BoundToField(c))
            continue;
        ++parameter;
        const uint8_t kind = c->item->FieldType();
        // Window elements count from 0 and parameter rows from 1, hence the r + 1.
        for (int16_t r = 0; r < rows; ++r)
            if (PutParam(*exportTable, parameter, kind, c->GetElement(index + r), r + 1, scratch) != 0)
                return false;
    }
    // In autocommit there is nothing to commit.
    CODBCDatabase* db = odbcSettings->Connection();
    return exportTable->ExecuteRows(rows) == 0 && db != nullptr && db->Commit() == 0;
}

// Hands the window to FetchArrays with the bound columns only, the same choice that FetchRecord
// makes row by row.
int16_t CODBC_IE::FetchWindowAsArrays(int32_t first, int32_t count)
{
    std::vector<IE_Field*> bound;
    for (IE_Field* c : settings->ExportColumns())
        if (BoundToField(c))
            bound.push_back(c);
    return FetchArrays(first, count, bound);
}

// Runs the whole export: header, then rows in batches or singly as the window moves along, then
// the footer. It answers true only if every row went out and nobody stopped it. Once progress is
// open, each way out has to pass the closing steps at the end.
bool CODBC_IE::Export()
{
    // A stop left over from an earlier run would otherwise end this one before its first row.
    IEFlags().stop = false;
    endedOnError = false;
    if (importFlag || !HasTable() || !odbcSettings->Connection())
        return false;
    OpenRunProgress(ExportProgressTitle(kIEFormatODBC), kIEProgressExport);
    const bool all = settings->allRecords != 0;
    if (all)
        SaveSelectionToTempSet();
    Reset();
    idle = 0;
    ChooseBatchMode();
    arraysFailed = false;
    bool ok = WriteHeader();
    // A batch goes in whole or not at all: one statement of many rows is so by itself,
    // in autocommit (no exchanges to open and close a transaction around it); the
    // driver's arrays run in a transaction of their own per batch. A batch that fails
    // is rolled back and its rows sent again one at a time in autocommit, so that the
    // row that fails is told and the rows before it are kept as a run of single rows
    // would keep them.
    CODBCDatabase* db = odbcSettings->Connection();
    // Manual commit is asked for only when the driver's arrays are used; if it is refused, the
    // rows go out singly.
    bool batched = ok && exportTable->BatchRows() > 1
        && (exportTable->ManyRowStatements() || db->SetManualCommit() == 0);
    if (ok) {
        FillWindow(0, WindowSize());
        for (int32_t i = 0; i < RecordCountMagnitude() && !IEFlags().stop;) {
            // Fills the window again as soon as the row falls outside it. After a failed batch the
            // row has not moved, so the values are still there.
            if (i >= windowStart + WindowSize() || i < windowStart)
                FillWindow(i, WindowSize());
            if (batched && !arraysFailed) {
                // A batch ends at the last record, at the end of the window or at the batch size,
                // whichever comes first. With 250 records, a window of 100 and batches of 30, the
                // batch at row 90 takes 10 rows.
                const int32_t rows = std::min({ RecordCountMagnitude() - i, windowStart + WindowSize() - i,
                                                int32_t(exportTable->BatchRows()) });
                if (WriteBatch(i - windowStart, int16_t(rows))) {
                    i += rows;
                    UpdateRunProgress(i, RecordCountMagnitude());
                    continue;
                }
                db->Rollback();
                db->SetAutoCommit();
                // The row index is unchanged, so the next turn starts at the first row of the
                // failed batch. Batches are not tried again in this run.
                batched = false;
                continue;
            }
            // If the array fetch failed, the window's values cannot be sent, so the run ends
            // without writing this row.
            if (arraysFailed || !WriteRecord(i - windowStart)) {
                endedOnError = true;
                ok = false;
                break;
            }
            ++i;
            UpdateRunProgress(i, RecordCountMagnitude());
        }
    }
    // Reached after a stop, after a failed array fetch or after a good run, as long as no batch
    // failed. Each batch committed itself, so the rollback takes back no finished rows, and the
    // connection returns to autocommit.
    if (batched) {
        // A stop between batches leaves every batch before it committed.
        db->Rollback();
        db->SetAutoCommit();
    }
    if (ok && !IEFlags().stop)
        WriteFooter();
    CloseRunProgress();
    idle = 1;
    if (all)
        RestoreSelectionFromTempSet();
    // A stopped export counts as not done, though the rows sent before the stop remain in the
    // outside table.
    ok = ok && !IEFlags().stop;
    IEFlags().stop = false;
    return ok;
}

// ------------------------------------------------------------------ entry points

namespace {

// The settings stream of a project blob into the settings (an import also takes the
// columns and their mappings); false when it cannot be read.
bool ReadProject(ODBC_IE_Settings& s, Handle project)
{
    VHandleStream in(project);
    if (in.OpenReading() != 0)
        return false;
    bool ok = s.ReadSettings(in);
    if (ok && s.Engine()->IsImport()) {
        // The analysis makes the columns of the table that ReadSettings has just set. Only then
        // can the mappings, which still wait in the same stream, be bound to them.
        s.ReanalyseImportFile();
        ok = s.ReadImportColumns(in);
    }
    in.CloseReading();
    return ok;
}

void WriteProject(ODBC_IE_Settings& s, Handle project)
{
    VHandleStream out(project);
    // If the handle cannot be opened for writing, the project is left out without a message and
    // the run goes on.
    if (out.OpenWriting() == 0) {
        s.WriteSettings(out);
        out.CloseWriting(true);
    }
}

// The named table on the process's connection (its ODBC login, else one of the
// settings' own).
bool StartOn(ODBC_IE_Settings& s, const std::string& name, bool import)
{
    const int16_t r = s.Connect(true);
    // Only a result of 1 gets the alert; any other failure ends the run quietly.
    if (r == 1)
        OdbcAlert(kRemoteServerAlert);
    if (r != 0)
        return false;
    return import ? s.OpenSourceByName(name) : s.SetExportTable(name);
}

// The connection and the outside table of a run: the named table on the process's
// connection, or without a name the data source the settings prepare (asked for
// from the menu); false when there is nothing to run on.
bool Prepare(ODBC_IE_Settings& s, const OdbcRunRequest& request, bool import)
{
    if (!request.tableName.empty())
        return StartOn(s, request.tableName, import);
    // A run from the menu does not use the process's login but asks for a data source; a command
    // without a table name takes the login if there is one.
    const int16_t r = import ? s.PrepareImport(!request.fromMenu) : s.PrepareExport(!request.fromMenu);
    return r == 0 && s.OdbcEngine() != nullptr;
}

// The default table, or else the first table; 0 when the structure has no tables.
int16_t RunTable()
{
    const int16_t t = gInterpreterServices.DefaultTable();
    return t > 0 ? t : int16_t(TableEntries().empty() ? 0 : 1);
}

} // namespace

// Answers false only when the project cannot be read, which tells the caller to leave the user's
// variable as it was. Refused logins and cancelled dialogs answer true, with OK left false.
bool RunODBCImport(OdbcRunRequest& request)
{
    // Set first, so each early return below leaves OK false without saying so again.
    SetOK(false);
    ODBC_IE_Settings s;
    s.table = RunTable();
    // Without a table named the dialog chooses it.
    const bool show = request.show || request.tableName.empty();
    // The login the connection may ask for and the dialog stand over dimmed menus.
    std::optional<MenusEnabledOnExit> menus;
    if (show) {
        // Placed before the menus are dimmed, so that they are enabled again on whichever return
        // is taken.
        menus.emplace();
        DimMenusForDialog();
    }
    if (!Prepare(s, request, true))
        return true;
    // Has to come before the project or the default mapping, since both work on the columns that
    // it makes.
    s.Engine()->Analyse();
    const bool project = request.project && TbHandleGetSize(request.project) > 0;
    if (project && !ReadProject(s, request.project))
        return false;
    if (!project)
        s.ImportColumnsFromTable();
    if (show) {
        ODBC_IE_ImportDialog dialog(&s);
        if (dialog.DoModal() != 1)
            return true;
        // With the dialog the user's choices are saved before the run, so they are kept even if
        // the import fails. Without it the project is written after the run.
        if (request.project)
            WriteProject(s, request.project);
    }
    const bool ok = s.Engine()->Import();
    SetOK(ok);
    if (request.project && !show)
        WriteProject(s, request.project);
    return true;
}

// Unlike the import it answers true on every path, so the caller hands the project back even if it
// could not be read.
bool RunODBCExport(OdbcRunRequest& request)
{
    SetOK(false);
    ODBC_IE_Settings s;
    s.table = RunTable();
    const bool show = request.show || request.tableName.empty();
    std::optional<MenusEnabledOnExit> menus;
    if (show) {
        menus.emplace();
        DimMenusForDialog();
    }
    if (!Prepare(s, request, false))
        return true;
    const bool project = request.project && TbHandleGetSize(request.project) > 0;
    // Settings that cannot be read export nothing without the dialog (never half of
    // them); the dialog opens on the defaults.
    if (project && !ReadProject(s, request.project) && !show)
        return true;
    if (show) {
        ODBC_ExportDialog dialog(&s);
        if (dialog.DoModal() != 1)
            return true;
        if (request.project)
            WriteProject(s, request.project);
    } else if (!project) {
        s.ExportColumnsFromTable();
    }
    // Starts the engine over before its record count is asked; the count decides whether there is
    // anything to export.
    s.Engine()->Reset();
    // An empty export is reported as an error and OK stays false; the outside table is not
    // touched.
    if (s.Engine()->RecordCountMagnitude() == 0) {
        ReportImportExportError(1, 0);
        return true;
    }
    SetOK(s.Engine()->Export());
    return true;
}

namespace {

// 880 and 881: the outside table's name; then a project blob or the dialog marker;
// then the dialog marker.
void OdbcRunBody(CommandCall& call, bool import)
{
    OdbcRunRequest request;
    if (call.count >= 1) {
        uint8_t p[256] = {};
        GetStringParam(call, 1, p);
        // The first byte of the parameter is its length, so the name starts at the second.
        request.tableName.assign(reinterpret_cast<const char*>(p + 1), p[0]);
        // The driver's names are in the native character set.
        for (char& c : request.tableName)
            c = char(kMacToAnsi[uint8_t(c)]);
    }
    LanguageValueRecord blob;
    Handle project = nullptr;
    bool hasProject = false;
    // The dialog shows with a table name alone, with a marker second, or with a project second and
    // a marker third. A name and a project without a marker run without it.
    request.show = call.count <= 1 || (call.count == 2 && IsStarParam(call, 2)) || (call.count >= 3 && IsStarParam(call, 3));
    if (call.count >= 2 && !IsStarParam(call, 2)) {
        Handle given = GetBlobParamHandle(call, 2, blob);
        if (CommandErrorPending())
            return;
        // The run works on a copy; the variable receives it back.
        const int32_t size = given ? TbHandleGetSize(given) : 0;
        project = TbHandleNew(size);
        // No run is started without the copy, and the user's variable keeps what it had.
        if (project == nullptr) {
            ClearValue(blob);
            return;
        }
        if (size > 0)
            std::memcpy(*project, *given, size_t(size));
        ClearValue(blob);
        hasProject = true;
    }
    request.project = project;
    // When the run answers false the copy is disposed of below and the variable is not changed.
    const bool done = import ? RunODBCImport(request) : RunODBCExport(request);
    // The variable takes the handle.
    if (done && hasProject)
        SetBlobParamHandle(call, 2, project);
    else if (project)
        TbHandleDispose(project);
}

void OdbcImportBody(CommandCall& call) { OdbcRunBody(call, true); }
void OdbcExportBody(CommandCall& call) { OdbcRunBody(call, false); }

} // namespace

void RegisterOdbcImportExportCommands()
{
    RegisterCommandBody(kCommandOdbcImport, OdbcImportBody);
    RegisterCommandBody(kCommandOdbcExport, OdbcExportBody);
}

void UnregisterOdbcImportExportCommands()
{
    // The command is cleared only if it still leads here, so a body that was registered over it
    // later stays in place.
    if (RegisteredCommandBody(kCommandOdbcImport) == OdbcImportBody)
        RegisterCommandBody(kCommandOdbcImport, nullptr);
    if (RegisteredCommandBody(kCommandOdbcExport) == OdbcExportBody)
        RegisterCommandBody(kCommandOdbcExport, nullptr);
}
