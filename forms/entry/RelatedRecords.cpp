/*
 * Ties a field of the record being entered to a record of another table. LookUpRelatedWithWildcard
 * and ValidateRelatedField both begin with RelationOfObject and then search the related table's
 * index: the first copies the found record's value back into the entered field, the second can run
 * a nested record entry for a new related record. FindRelatedRecord leaves its hits as the related
 * table's selection, and ChooseRecordFromSelection turns that selection into dialog rows, so the
 * selection must be set before the chooser runs. StartRelatedRecords puts the same chooser behind
 * the engine's hook until StopRelatedRecords restores the earlier one.
 */
#include "forms/entry/RelatedRecords.h"

#include "engine/database/CurrentSelections.h"
#include "engine/records/BTree.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/IndexSearch.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordNumbers.h"
#include "engine/records/Relations.h"
#include "engine/records/Transactions.h"
#include "engine/services/EngineServices.h"
#include "engine/services/EntryServices.h"
#include "forms/entry/EntryHandlers.h"
#include "forms/entry/EntryProcess.h"
#include "forms/entry/ListEntry.h"
#include "forms/entry/RecordEntry.h"
#include "forms/entry/saisierec.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/services/FormRuntimeServices.h"
#include "framework/text/IndexedStrings.h"
#include "host/DialogProvider.h"
#include "language/code/CodeWords.h"
#include "language/code/FieldReferences.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/LanguageProcess.h"
#include "support/dialogs/AlertDialogs.h"

#include <algorithm>
#include <functional>
#include <cstdio>
#include <cstring>

namespace {

// One set of rows for the whole process: each run of the chooser overwrites it, and it outlives
// the dialog so that LastChooserRows can still return it.
ChooserRows& Rows()
{
    static ChooserRows rows;
    return rows;
}

// Group 0 lets everyone in; the membership is asked only for other numbers.
bool InGroup(int16_t group) { return group == 0 || gEngineLater.UserInGroup(group); }

// The user may read the table's records.
bool MayLoad(int16_t table) { return InGroup(TablePropertiesOf(table).load); }

Handle ArrayOfTable(int16_t table)
{
    // A table number below 1 or past the last entry gives null instead of reaching TableEntryOf,
    // so a null array stands for "no such table" in the functions below.
    const TableEntry* entry = table >= 1 && size_t(table) <= TableEntries().size() ? TableEntryOf(table) : nullptr;
    return entry ? entry->fieldArray : nullptr;
}

uint16_t DescriptorWord(Handle fields, int16_t field, int32_t offset)
{
    // Without a descriptor the word reads as 0, which the callers see as no flag, no option and no
    // display field. The copy avoids reading the word through a pointer that may not be aligned.
    const uint8_t* d = FieldDescriptorAt(fields, field);
    uint16_t v = 0;
    if (d)
        std::memcpy(&v, d + offset, 2);
    return v;
}

// The text of a key as the chooser shows it.
std::string KeyText(const KeyValue& k)
{
    switch (k.type) {
    // The first byte of an alpha key is its length and the characters follow, so an empty key
    // gives an empty text.
    case kFieldAlpha: return std::string(reinterpret_cast<const char*>(k.alpha + 1), k.alpha[0]);
    // Always six decimals: 2.5 becomes "2.500000".
    case kFieldRealValue: return std::to_string(k.real);
    case kFieldDateValue:
        return std::to_string(k.date[0]) + "/" + std::to_string(k.date[1]) + "/" + std::to_string(k.date[2]);
    case kFieldBooleanValue:
    case kFieldIntegerValue: return std::to_string(k.i16);
    case kFieldLongValue:
    case kFieldTimeValue: return std::to_string(k.i32);
    default: return std::to_string(k.i64);
    }
}

int16_t AlphaLength(Handle fields, int16_t field) { return int16_t(DescriptorWord(fields, field, kFdAlphaLength)); }

// The length byte comes first: 3, 'a', 'b', 'c' gives "abc", and a zeroed buffer gives an empty
// text.
std::string PString(const uint8_t* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

std::string TableNameText(int16_t table)
{
    uint8_t name[256] = {};
    CodeTableName(table, name);
    return PString(name);
}

// The entry context of an object, busy while it is asked.
struct BusyScope {
    saisierec* context;
    explicit BusyScope(saisierec* c) : context(c)
    {
        // The context may be null, as EntryOf returns it for other kinds of context; the scope
        // then does nothing.
        if (context)
            context->RaiseBusy();
    }
    // Lowers on every way out of the block, early returns included, so raises and lowers stay
    // paired.
    ~BusyScope()
    {
        if (context)
            context->LowerBusy();
    }
    // A copy would lower the same context a second time.
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

// Null when the object has no entry context or one that is not a saisierec; callers must allow for
// both.
saisierec* EntryOf(VFormObject_Control& object) { return dynamic_cast<saisierec*>(object.EntryContext()); }

// The key of a text for a field of the type; false when the text is no such value.
bool TextKey(uint8_t type, const std::string& text, KeyValue& key)
{
    key = KeyValue {};
    key.type = type;
    switch (type) {
    case kFieldAlpha:
    case kFieldTextValue: {
        // A text field is searched with an alpha key, so the key's type can differ from the type
        // passed in.
        key.type = kFieldAlpha;
        // At most 80 bytes go into the key; a longer text is cut, not refused.
        const size_t n = std::min<size_t>(text.size(), 80);
        key.alpha[0] = uint8_t(n);
        std::memcpy(key.alpha + 1, text.data(), n);
        return true;
    }
    default: {
        char* end = nullptr;
        const long long v = std::strtoll(text.c_str(), &end, 10);
        // The number must use up the whole text: "12" makes a key, while "12x" and an empty text
        // are refused.
        if (text.empty() || (end && *end != 0))
            return false;
        key = NumberKey(type, v);
        return true;
    }
    }
}

// The one table's record of the key's value, through its field's index; -1 when none
// (no index, another type).
int32_t FindByIndexedValue(int16_t table, int16_t field, KeyValue key)
{
    Handle fields = ArrayOfTable(table);
    const int16_t index = fields ? FieldIndexNumber(fields, field) : int16_t(0);
    // The key is compared as a value of the field's own type, so a key of another type is turned
    // away before the index is entered.
    if (index < 1 || FieldArrayType(fields, field) != key.type)
        return -1;
    // Once entered, the index must be left again; a failed entry returns without leaving it.
    if (!EnterIndexAccess(index))
        return -1;
    const int32_t found = FindIndexKey(key);
    LeaveIndexAccess();
    return found;
}

// The related field of a field bound object: table, field, descriptor; false when the
// object shows no field of a scalar type with a relation.
struct RelatedOf {
    // Filled by RelationOfObject, and to be used only when that returned true: on a refusal some
    // members may already be set.
    int16_t table = 0, field = 0;
    Handle fields = nullptr;
    int16_t relatedTable = 0, relatedField = 0;
    // subRelation carries the word at kFdNoRelatedSave; any value but 0 makes ValidateRelatedField
    // accept the entry unchecked.
    uint16_t flags = 0, options = 0, subRelation = 0;
    uint8_t type = 0;
};

bool RelationOfObject(VFormObject_Control& object, RelatedOf& out)
{
    if (!object.GetFieldSource(&out.table, &out.field, nullptr))
        return false;
    out.fields = ArrayOfTable(out.table);
    if (!out.fields)
        return false;
    out.type = FieldArrayType(out.fields, out.field);
    switch (out.type) {
    case kFieldSubtable: case kFieldPicture: case kFieldBlob: return false;
    default: break;
    }
    out.relatedTable = RelatedTable(out.fields, out.field);
    out.relatedField = RelatedField(out.fields, out.field);
    out.flags = DescriptorWord(out.fields, out.field, kFdFlags);
    out.options = DescriptorWord(out.fields, out.field, kFdRelationOptions);
    out.subRelation = DescriptorWord(out.fields, out.field, kFdNoRelatedSave);
    // The related table must have a field array too, so the callers can use that array without
    // testing it again.
    return out.relatedTable > 0 && out.relatedField > 0 && ArrayOfTable(out.relatedTable) != nullptr;
}

// The value's text as the entered field holds it now.
std::string FieldText(int16_t table, int16_t field)
{
    // Reads the record's image, not the object's editor. No image or no key value gives an empty
    // text.
    Handle image = TableState(table).image;
    KeyValue key;
    if (!image || !FieldKeyValue(ArrayOfTable(table), image, field, key))
        return std::string();
    return KeyText(key);
}

} // namespace

const ChooserRows& LastChooserRows() { return Rows(); }

bool RelationAsksWildcardChoice(int16_t table, int16_t field)
{
    Handle fields = ArrayOfTable(table);
    // The field number is tested before the descriptor is read, so a field outside the table
    // simply answers false.
    return fields && field >= 1 && field <= FieldArrayCount(fields) && RelatedTable(fields, field) > 0 &&
           (DescriptorWord(fields, field, kFdRelationOptions) & kRelationWildcardChoice) != 0;
}

int16_t FirstDisplayableField(int16_t table)
{
    Handle fields = ArrayOfTable(table);
    // The break leaves the switch, not the loop, so a skipped type moves on to the next field.
    // Without a field array the loop does not run and the result is 0.
    for (int16_t f = 1; fields && f <= FieldArrayCount(fields); ++f)
        switch (FieldArrayType(fields, f)) {
        case kFieldPicture: case kFieldBooleanValue: case kFieldSubtable: case kFieldBlob: break;
        default: return f;
        }
    return 0;
}

int16_t ChooserColumnWidth(const ChooserParameters& chooser, int16_t field)
{
    Handle fields = ArrayOfTable(chooser.table);
    int32_t characters = 10;
    // An unknown table takes type 255, which falls to the default of 10 characters.
    switch (fields ? FieldArrayType(fields, field) : uint8_t(255)) {
    case kFieldAlpha: characters = AlphaLength(fields, field); break;
    case kFieldTextValue: characters = 80; break;
    case kFieldDateValue: characters = 12; break;
    case kFieldBooleanValue: case kFieldLongValue: case kFieldTimeValue: characters = 9; break;
    case kFieldIntegerValue: characters = 5; break;
    default: break;
    }
    // An alpha field of 20 characters at the usual width of 6 gives 120. The product is held to
    // the 16-bit range before the cast, which could otherwise turn a wide column negative.
    return int16_t(std::clamp<int32_t>(characters * chooser.characterWidth, 0, 0x7FFF));
}

std::string FieldValueText(const ChooserParameters& chooser, int16_t field)
{
    Handle fields = ArrayOfTable(chooser.table);
    Handle image = TableState(chooser.table).image;
    if (!fields || !image || field < 1 || field > FieldArrayCount(fields))
        return std::string();
    const uint8_t type = FieldArrayType(fields, field);
    std::string text;
    // 64-bit integers are shown as an empty text.
    if (type == kFieldInteger64)
        return text;
    if (type == kFieldTextValue || type == kFieldAlpha) {
        std::vector<uint8_t> bytes;
        // The stored length is also held to the bytes that were really read, so a length byte
        // larger than the data cannot read past its end.
        if (GetRecordFieldBytes(image, field, bytes)) {
            // An alpha field holds its length first; a text its characters.
            if (type == kFieldAlpha && !bytes.empty())
                text.assign(reinterpret_cast<const char*>(bytes.data() + 1), std::min<size_t>(bytes[0], bytes.size() - 1));
            else
                text.assign(reinterpret_cast<const char*>(bytes.data()), std::min<size_t>(bytes.size(), 79));
        }
    } else {
        KeyValue key;
        if (FieldKeyValue(fields, image, field, key))
            text = KeyText(key);
    }
    // The cap counts bytes and covers both branches.
    if (text.size() > 80)
        text.resize(80);
    return text;
}

int32_t ChooseRecordFromSelection(const ChooserParameters& chooser)
{
    const int16_t table = chooser.table;
    const TableSelection* selection = SelectionOf(table);
    // An empty selection returns before the rows are reset, so LastChooserRows then still shows
    // the previous run.
    if (!selection || selection->count <= 0)
        return -1;
    const int32_t total = selection->count;
    const int32_t lines = std::min(total, kChooserMostLines);
    ChooserRows& rows = Rows();
    // Clears texts and choice together, so a cancelled dialog leaves this run's rows with selected
    // at 0.
    rows = ChooserRows {};
    // Runs in step with the rows: row n of the dialog is records[n - 1].
    std::vector<int32_t> records;
    records.reserve(size_t(lines));
    ProcessTableState& state = TableState(table);
    // Kept so that each pass can put back the table's own read-only state right after its load,
    // whether or not the load worked.
    const uint8_t wasReadOnly = state.tableReadOnly;
    for (int32_t position = 0; position < lines; ++position) {
        const int32_t record = SelectedRecordNumber(position, table);
        // Each line's record read without taking it for entry.
        state.tableReadOnly = 1;
        const bool loaded = GotoRecord(record, table);
        state.tableReadOnly = wasReadOnly;
        // A record that fails to load still gets its number and two empty texts; skipping it would
        // shift every later row away from its record.
        records.push_back(record);
        rows.values.push_back(loaded ? FieldValueText(chooser, chooser.field) : std::string());
        rows.displays.push_back(loaded && chooser.display != 0 && chooser.display != chooser.field
                                    ? FieldValueText(chooser, chooser.display)
                                    : std::string());
        // No record of the table stays loaded after the loop; a caller that wants the chosen one
        // must go to it itself.
        UnloadRecord(table);
    }
    // The dialog takes each column as one text with returns between the rows: "Ann" and "Bob"
    // become "Ann\rBob".
    auto join = [](const std::vector<std::string>& texts) {
        std::string out;
        for (size_t i = 0; i < texts.size(); ++i)
            out += (i ? "\r" : "") + texts[i];
        return out;
    };
    DialogVariables variables;
    variables["vTitre"] = TableNameText(table);
    variables["vNbRecords"] = std::to_string(total);
    // Stays zeroed, and so an empty text, unless the selection has more records than the dialog
    // lists.
    uint8_t warning[256] = {};
    if (total > kChooserMostLines)
        GetIndexedString(warning, kChooserMessages, kChooserWarningItem);
    variables["vWarning"] = PString(warning);
    variables["aValue"] = join(rows.values);
    variables["aDisplay"] = join(rows.displays);
    // The first row is chosen when the dialog opens.
    variables["tRecords"] = "1";
    const FormDialogAnswer answer = RunFormDialog("Select Record", variables);
    rows.selected = 0;
    if (!answer.accepted || CurrentLanguageProcess().abortRequested)
        return -1;
    // A text without a number reads as 0 and is refused like any row outside the list. With 1,500
    // records selected, 1,000 rows are listed, and an answer of "3" returns records[2].
    const long chosen = std::strtol(variables["tRecords"].c_str(), nullptr, 10);
    if (chosen < 1 || chosen > lines)
        return -1;
    rows.selected = int32_t(chosen);
    return records[size_t(chosen - 1)];
}

int32_t FindRelatedRecord(int16_t field, int16_t table, int16_t display, const KeyValue& value)
{
    Handle fields = ArrayOfTable(table);
    if (!fields || field < 1 || field > FieldArrayCount(fields))
        return -1;
    // The table's current record is let go even when one of the tests below then ends the search.
    UnloadRecord(table);
    // Nothing of a table the user may not read is selected or shown.
    if (!MayLoad(table))
        return -1;
    const uint16_t flags = DescriptorWord(fields, field, kFdFlags);
    // These refusals leave the table's selection as it was, unlike a search without hits, which
    // empties it.
    if (!(flags & kFieldFlagIndexed) || (flags & kFieldFlagNotSearched))
        return -1;
    const uint8_t type = FieldArrayType(fields, field);
    const uint8_t wildcard = WildcardCharacter();
    // A key that is the wildcard alone matches everything, so all records are selected without
    // asking the index.
    if (type == kFieldAlpha && value.type == kFieldAlpha && value.alpha[0] == 1 && value.alpha[1] == wildcard) {
        SelectAllRecords(table);
    } else {
        const int16_t index = FieldIndexNumber(fields, field);
        if (index < 1 || !EnterIndexAccess(index)) {
            SetSelectionRecords(table, {});
        } else {
            QueryBounds bounds;
            // Equal bounds ask for the records that match this one value.
            bounds.low = value;
            bounds.high = value;
            QueryIndex(table, bounds);
            LeaveIndexAccess();
            // A failed query gives an empty selection rather than the part gathered before the
            // error.
            if (CurrentEngineProcess().pendingError == 0) {
                std::vector<int32_t> selection = CurrentQuerySets().main.Records();
                // Main and transaction hits go into one list; the second kind is moved up by
                // 18000000, so its number 5 enters as 18000005.
                for (int32_t n : CurrentQuerySets().transaction.Records())
                    selection.push_back(n + 18000000);
                SetSelectionRecords(table, selection);
            } else {
                SetSelectionRecords(table, {});
            }
            // Freed only after both sets have been copied into the selection, and also after a
            // failed query.
            FreeQuerySets();
        }
    }
    const TableSelection* selection = SelectionOf(table);
    if (!selection || selection->count <= 0)
        return -1;
    // From here on 0 means "no chooser": it comes from a caller's -1 or from a table without a
    // displayable field, and several hits then give the first one.
    if (display == 0)
        display = FirstDisplayableField(table);
    else if (display == -1)
        display = 0;
    if (selection->count > 1 && display != 0) {
        ChooserParameters chooser;
        chooser.field = field;
        chooser.table = table;
        chooser.display = display;
        return ChooseRecordFromSelection(chooser);
    }
    return SelectedRecordNumber(0, table);
}

bool AskCreateLinkedRecord(int16_t table)
{
    DialogVariables variables { { "mess0", TableNameText(table) } };
    const FormDialogAnswer answer = RunFormDialog("CreateLinkedRecord", variables);
    // An abort of the running code counts as a refusal, even when the dialog was accepted.
    return answer.accepted && !CurrentLanguageProcess().abortRequested;
}

bool LookUpRelatedWithWildcard(VFormObject_Control& object)
{
    // Every path returns true: this step can change the field but never refuses the entry.
    RelatedOf r;
    if (!RelationOfObject(object, r) || !IsAutoOneRelation(r.fields, r.field))
        return true;
    std::string text = FieldText(r.table, r.field);
    const uint8_t wildcard = WildcardCharacter();
    bool appended = false;
    // With the option on, "Sm" is searched as "Sm" plus the wildcard, which also finds "Smith". A
    // text that already ends in the wildcard is not given a second one, and an empty text is left
    // alone so that it does not match every record.
    if ((r.options & kRelationWildcardChoice) && r.type == kFieldAlpha && !text.empty() &&
        uint8_t(text.back()) != wildcard) {
        text += char(wildcard);
        appended = true;
    }
    KeyValue key;
    if (!TextKey(r.type, text, key))
        return true;
    int32_t found = -1;
    {
        // Covers the search and its dialog; the context is lowered again before the found record
        // is loaded.
        BusyScope busy(EntryOf(object));
        if (!MayLoad(r.relatedTable))
            return true;
        found = FindRelatedRecord(r.relatedField, r.relatedTable,
                                  int16_t(DescriptorWord(r.fields, r.field, kFdRelationDisplayField)), key);
    }
    // With no hit, or a cancelled chooser, the entered field is left untouched.
    if (found >= 0 && GotoRecord(found, r.relatedTable)) {
        SelectSingleRecord(r.relatedTable, found);
        // The chosen record's value becomes the entered one.
        std::vector<uint8_t> bytes;
        // The bytes are copied raw, so both fields must have the same type for them to mean the
        // same value.
        if (FieldArrayType(ArrayOfTable(r.relatedTable), r.relatedField) == r.type &&
            GetRecordFieldBytes(TableState(r.relatedTable).image, r.relatedField, bytes) && TableState(r.table).image &&
            SetRecordFieldBytes(TableState(r.table).image, r.field, bytes.data(), int32_t(bytes.size()))) {
            // Writing the bytes does not record the change here; the field's mark and the table's
            // modified flag are set separately, and only when the write succeeded.
            MarkFieldChanged(TableState(r.table).image, r.field);
            TableState(r.table).modified = 1;
        }
    }
    // The wildcard only widened the search: the field keeps the text as typed.
    (void)appended;
    return true;
}

bool ValidateRelatedField(VFormObject_Control& object, const std::string& entered)
{
    RelatedOf r;
    if (!RelationOfObject(object, r) || r.subRelation != 0 || !(r.options & kRelationCreateRecord))
        return true;
    const bool automatic = IsAutoOneRelation(r.fields, r.field);
    const bool mandatory = (r.flags & kFieldFlagMandatoryEntry) != 0;
    // An automatic relation is checked only when something was typed; a mandatory field is checked
    // even when empty.
    if (!((automatic && !entered.empty()) || mandatory))
        return true;
    saisierec* entry = EntryOf(object);
    if (!MayLoad(r.relatedTable)) {
        uint8_t text[256] = {};
        GetIndexedString(text, kRelatedAccessMessages, kRelatedAccessItem);
        AlertDialog(text);
        // The entry is emptied: nothing of the related table was shown.
        if (Handle image = TableState(r.table).image) {
            if (r.type == kFieldAlpha || r.type == kFieldTextValue) {
                // An empty alpha is a single length byte of 0, while an empty text has no bytes at
                // all.
                const uint8_t none[1] = { 0 };
                SetRecordFieldBytes(image, r.field, none, r.type == kFieldAlpha ? 1 : 0);
            } else {
                const uint8_t zero[8] = {};
                std::vector<uint8_t> bytes;
                // Other types keep their stored size: the present bytes are read for their count,
                // and that many zeros, up to 8, replace them.
                if (GetRecordFieldBytes(image, r.field, bytes))
                    SetRecordFieldBytes(image, r.field, zero, int32_t(std::min<size_t>(bytes.size(), 8)));
            }
            MarkFieldChanged(image, r.field);
        }
        // The editor is cleared along with the image, so the form does not go on showing the
        // refused value. The entry itself is then accepted.
        object.ReplaceEditorText(std::string());
        return true;
    }
    KeyValue key;
    int32_t found = -1;
    // The key comes from the record's image; the entered argument only served to tell whether
    // anything was typed.
    if (TextKey(r.type, FieldText(r.table, r.field), key)) {
        BusyScope busy(entry);
        found = FindByIndexedValue(r.relatedTable, r.relatedField, key);
    }
    if (found >= 0)
        return true;
    // When the related table is the one this entry is already on, the value passes without a
    // nested entry on the same table.
    if (entry && r.relatedTable == int16_t(entry->entryTable_))
        return true;
    bool yes = false;
    {
        BusyScope busy(entry);
        yes = AskCreateLinkedRecord(r.relatedTable);
    }
    if (!yes)
        return false;
    EntryProcessGlobals& process = CurrentEntryProcess();
    // The nested entry works on this same process-wide list, so it is saved whole and put back
    // once that entry has ended.
    uint8_t tables[sizeof process.tablesInEntry];
    std::memcpy(tables, process.tablesInEntry, sizeof tables);
    if (entry) {
        // Paired with FinishNestedAfterWork below; between the two the outer entry is suspended
        // and its table is marked as in entry.
        SuspendForNested(*entry);
        MarkTableInEntry(int16_t(entry->entryTable_), true);
    }
    bool accepted = false;
    // The new record must be current first, since its image is what takes the entered value.
    if (GotoRecord(kRecordNew, r.relatedTable)) {
        Handle relatedFields = ArrayOfTable(r.relatedTable);
        // The related field takes the entered value and stays as it is in the form.
        if (FieldArrayType(relatedFields, r.relatedField) == r.type) {
            std::vector<uint8_t> bytes;
            if (Handle image = TableState(r.table).image; image && GetRecordFieldBytes(image, r.field, bytes)) {
                if (r.type == kFieldAlpha && !bytes.empty()) {
                    // The value is cut to the related field's length: 14 characters going into a
                    // field of 10 get a length byte of 10 and 11 bytes in all.
                    const uint8_t most = uint8_t(std::min<int32_t>(AlphaLength(relatedFields, r.relatedField), 255));
                    bytes[0] = std::min(bytes[0], most);
                    bytes.resize(size_t(bytes[0]) + 1);
                }
                if (SetRecordFieldBytes(TableState(r.relatedTable).image, r.relatedField, bytes.data(),
                                        int32_t(bytes.size())))
                    MarkFieldChanged(TableState(r.relatedTable).image, r.relatedField);
            }
            // Names the field to lock for the next entry, so it is set just before RunRecordEntry
            // and cleared right after; left set, it could reach a later, unrelated entry.
            process.nextEntryLockedTable = r.relatedTable;
            process.nextEntryLockedField = r.relatedField;
        }
        const bool scrollBars = entry && entry->scrollBarsWanted_;
        // Accepting the form is not enough: the table must also have a current record with a
        // number of 0 or more.
        accepted = RunRecordEntry(relatedFields, kRecordNew, r.relatedTable, true, 0, false, scrollBars) &&
                   TableState(r.relatedTable).currentRecord >= 0;
        process.nextEntryLockedTable = 0;
        process.nextEntryLockedField = 0;
    }
    TheFormRuntimeServices().CloseProcessDebugWindow();
    if (accepted) {
        // Opens a transaction only when automatic ones are on and none is running, so an open one
        // is not nested.
        if (AutomaticTransactionsOn() && !CurrentEngineProcess().inTransaction)
            StartTransaction(false);
        const int32_t record = TableState(r.relatedTable).currentRecord;
        SelectSingleRecord(r.relatedTable, record);
        if (TableSelection* selection = SelectionOf(r.relatedTable))
            selection->position = 0;
    } else {
        // A refused or failed entry lets the new record go, and the false returned below refuses
        // the field's value too.
        UnloadRecord(r.relatedTable);
    }
    // Restored before the outer entry resumes, so it finds the list as it was before the nested
    // entry.
    std::memcpy(process.tablesInEntry, tables, sizeof tables);
    if (entry) {
        entry->FinishNestedAfterWork();
        TheEntryHandlers().RefreshDisplay(*entry);
    }
    return accepted;
}

namespace {
// The chooser that was in the hook before StartRelatedRecords, held until StopRelatedRecords.
std::function<int32_t(int16_t, int16_t, const std::string&, const std::vector<RelatedChoice>&)> gEarlierChooser;
} // namespace

void StartRelatedRecords()
{
    // Must run before the hook is replaced. Start and Stop go in pairs: a second Start would save
    // this file's own chooser as the earlier one.
    gEarlierChooser = gEngineEntry.ChooseRelatedRecord;
    // The relation loading's choice among several records: the same chooser, on the
    // table's selection of the records offered.
    gEngineEntry.ChooseRelatedRecord = [](int16_t table, int16_t field, const std::string&,
                                          const std::vector<RelatedChoice>& choices) -> int32_t {
        // Access is tested before the selection changes, so a refused user leaves the table's
        // selection as it was.
        if (!MayLoad(table) || choices.empty())
            return -1;
        std::vector<int32_t> records;
        for (const RelatedChoice& c : choices)
            records.push_back(c.record);
        // The chooser reads only the table's selection, so the offered records replace it, in the
        // order given.
        SetSelectionRecords(table, records);
        ChooserParameters chooser;
        chooser.table = table;
        chooser.field = field;
        chooser.display = FirstDisplayableField(table);
        return ChooseRecordFromSelection(chooser);
    };
}

void StopRelatedRecords()
{
    // Puts the hook back first and then drops the saved copy, so a second Stop without a Start
    // would leave the hook empty.
    gEngineEntry.ChooseRelatedRecord = gEarlierChooser;
    gEarlierChooser = nullptr;
}
