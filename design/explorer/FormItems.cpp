/*
 * Renames, trashes, restores and deletes the forms and tables of the design environment, and
 * chooses a table's input and output forms. The names and positions live in two resources: one
 * array of table names, and one form list per table whose handle the database context keeps in
 * memory. Form changes are made in that handle and then written by WriteTableFormList, while a
 * table name is changed in a copy that is written back. An item known to the group manager is
 * taken out of it before its name changes and put back after. Items count tables and positions
 * from 0; table numbers and list positions count from 1.
 */
#include "design/explorer/FormItems.h"

#include "language/services/InterpreterServices.h"

#include "app/DesignWindowRegistry.h"
#include "app/VSecurityManager.h"
#include "support/resources/CommentRecord.h"
#include "design/explorer/DesignProcess.h"
#include "design/explorer/ExplorerWindow.h"
#include "design/explorer/GroupMgr.h"
#include "design/explorer/StructureWindow.h"
#include "design/formeditor/FormEditorWindow.h"
#include "design/methodeditor/MethodEditorWindow.h"
#include "framework/core/VString.h"
#include "support/dialogs/AlertDialogs.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/database/StructureCreation.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "engine/records/TableDesign.h"
#include "forms/runtime/FormRef.h"
#include "framework/text/IndexedStrings.h"
#include "language/services/InterpreterServices.h"
#include "language/services/MethodCodeServices.h"
#include "framework/text/TextCompare.h"
#include "storage/ModuleMgr.h"
#include "storage/PseudoResources.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/System.h"
#include "toolbox/Text.h"
#include "toolbox/Windows.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Byte offsets in a form list's head, after the count word at 0. Both words hold a position
// counted from 1, and 0 means none was kept.
constexpr int32_t kInputPositionAt = 2, kOutputPositionAt = 4;
// The separators of a form's display name: the first once after the table, the second
// around the form's name.
constexpr uint8_t kFormSeparator[] = { 1, ' ' };
constexpr uint8_t kFormQuote[] = { 0 };

// Joins Pascal strings and cuts at 255 characters: with 250 in `out` and 10 in `more`, 5 are
// copied. `out` must have room for 256 bytes.
void Append(StringPtr out, ConstStringPtr more)
{
    const int n = std::min<int>(more[0], 255 - out[0]);
    std::memcpy(out + 1 + out[0], more + 1, size_t(n));
    out[0] = uint8_t(out[0] + n);
}

// The table's name between the table-reference delimiters.
void AppendTableReference(StringPtr out, ConstStringPtr table)
{
    uint8_t open[256] = { 0 }, close[256] = { 0 };
    TableReferenceDelimiters(open, close);
    Append(out, open);
    Append(out, table);
    Append(out, close);
}

// Asks about the current file, and having no current file counts as allowed.
bool DesignChangesAllowed()
{
    const int16_t file = PseudoCurResFile();
    return file <= 0 || PseudoIsResFileWritable(file);
}

// A word past the end of the handle reads as 0, so a short list acts like one whose positions were
// not kept.
int16_t Word(Handle h, int32_t at)
{
    int16_t v = 0;
    if (h && *h && TbHandleGetSize(h) >= at + 2)
        std::memcpy(&v, *h + at, 2);
    return v;
}

// The table-name array: entry `index`, 32 bytes.
bool TableNameAt(int32_t index, StringPtr out)
{
    return index >= 0 && ReadNameAt(kTableNamesResType, 0, int64_t(kTableNameSize) * index, 31, out, false);
}

// Counts whole 32-byte entries from the resource's size, so 100 bytes give 3 tables. A missing
// resource gives 0.
int32_t TableCount()
{
    Handle h = PseudoGet1Resource(kTableNamesResType, 0);
    return h && *h ? TbHandleGetSize(h) / kTableNameSize : 0;
}

// Whether a table other than `except` is named `name`.
bool TableNameTaken(ConstStringPtr name, int32_t except)
{
    for (int32_t i = 0; i < TableCount(); ++i) {
        uint8_t other[256] = { 0 };
        if (i != except && TableNameAt(i, other) && ComparePStringsIntl(other, name, kCompareMatch) == 0)
            return true;
    }
    return false;
}

// Entry `index` of the table names set to `name` (cut to 31) and written at once.
bool WriteTableName(int32_t index, ConstStringPtr name)
{
    // The edit is made in a copy, so an index out of range or a refused write leaves the names in
    // memory as they were. The copy is disposed of on both paths.
    Handle copy = nullptr;
    if (GetResourceCopy(kTableNamesResType, 0, &copy, true) != noErr || !copy)
        return false;
    bool ok = false;
    // The entry must lie wholly inside the array: index 2 needs at least 96 bytes. The product is
    // taken in 64 bits so that a large index cannot wrap round.
    if (index >= 0 && int64_t(kTableNameSize) * (index + 1) <= TbHandleGetSize(copy)) {
        uint8_t* entry = reinterpret_cast<uint8_t*>(*copy) + kTableNameSize * index;
        std::memset(entry, 0, kTableNameSize);
        entry[0] = std::min<uint8_t>(name[0], 31);
        std::memcpy(entry + 1, name + 1, entry[0]);
        ok = WriteResourceHandle(kTableNamesResType, 0, copy, true) == noErr;
    }
    TbHandleDispose(copy);
    return ok;
}

// Asked of the designer when a restored object's name is taken: true to go on.
bool AskAboutTakenName(Object7Q* item, GroupMgr* groups, int16_t question, ConstStringPtr name, bool& all)
{
    uint8_t templ[256] = { 0 }, label[256] = { 0 }, message[256] = { 0 };
    GetIndexedString(templ, kTrashQuestionList, question);
    item->GetKindLabel(label, true);
    FormatCaretMessage(message, templ, label, name);
    // An earlier "yes for all" answers for this item too, without a dialog.
    if (all)
        return true;
    switch (AskYesForAll(message)) {
    case 1: return true;
    // This answer refuses the item and also flags the whole run to stop; the default below refuses
    // this item alone.
    case 2:
        if (groups)
            groups->stopRun = true;
        return false;
    case 4: all = true; return true;
    default: return false;
    }
}

// Tells a trashed name from a plain one by its parentheses: "(Orders)" has length 8 and gives
// "Orders" with length 6. "()" is accepted and gives an empty name. When the result is false,
// `inner` is left unset.
bool Parenthesised(ConstStringPtr name, StringPtr inner)
{
    if (name[0] < 2 || name[1] != '(' || name[name[0]] != ')')
        return false;
    inner[0] = uint8_t(name[0] - 2);
    std::memcpy(inner + 1, name + 2, inner[0]);
    return true;
}

} // namespace

void CloseFormEditorsOf(int16_t formId)
{
    // Closed unsaved: a later save would write the form back under an id that no
    // list names any more. Each window takes its record along.
    for (int16_t found = FindDesignWindow(formId, 1u << kFormEditorRecordKind); found > 0;
         found = FindDesignWindow(formId, 1u << kFormEditorRecordKind)) {
        // The list is fetched on each pass because closing a window changes it. `found` counts
        // from 1.
        const std::vector<Handle>& records = DesignWindowRecords();
        if (size_t(found) > records.size())
            break;
        Handle record = records[size_t(found) - 1];
        if (CFormEditorDlog* window = FindFormEditorWindow(record)) {
            if (LayoutEditor* editor = window->Editor()) {
                editor->SetModified(false);
                editor->editable = false;
            }
            delete window;
            // Deleting the window normally removes its record. If the record is still listed, or
            // had no window at all, it is unregistered below.
            const std::vector<Handle>& after = DesignWindowRecords();
            if (std::find(after.begin(), after.end(), record) == after.end())
                continue;
        }
        // Stopping here matters: a record that cannot be removed would be found again on every
        // pass.
        if (!UnregisterDesignWindow(record))
            break;
    }
}

// Null stands for an index out of range, a missing list and an empty handle alike, so callers can
// dereference a result without further checks.
Handle TableFormList(int32_t tableIndex)
{
    const DatabaseContext& c = TheDatabaseContext();
    if (tableIndex < 0 || size_t(tableIndex) >= c.formLists.size())
        return nullptr;
    Handle list = c.formLists[size_t(tableIndex)];
    return list && *list ? list : nullptr;
}

// Without an open structure file the list is only marked as changed, and that mark alone decides
// the result.
bool WriteTableFormList(int32_t tableIndex)
{
    Handle list = TableFormList(tableIndex);
    if (!list)
        return false;
    const int16_t file = TheDatabaseContext().structureRef;
    bool ok = PseudoChangedResource(list) == noErr;
    if (ok && file > 0)
        ok = PseudoUpdateResFile(file) == noErr;
    // Loaded again whatever the result was, because callers and the database context go on using
    // this same handle.
    PseudoLoadResource(list);
    return ok;
}

// The number is kept unsigned, so an id of -1 becomes 65535; code that looks up a form by number
// must widen it the same way. With no record at that position the number stays as the base class
// set it. `fShown` keeps a copy of the full name, which Rename has to renew.
Object7QForm::Object7QForm(int32_t tableIndex, int32_t position)
    : Object7Q(0), fTable(tableIndex), fPosition(position)
{
    if (const uint8_t* r = Record()) {
        int16_t id = 0;
        std::memcpy(&id, r + kFormEntryIdOffset, 2);
        fNumber = uint16_t(id);
    }
    GetName(fShown, false);
}

// The result points into the list's own block and holds only until the list is resized or
// reloaded, so fetch it again after such a call. Null means the position lies past the list's end.
uint8_t* Object7QForm::Record() const
{
    Handle list = TableFormList(fTable);
    if (!list || fPosition < 0 || fPosition >= FormListCount(list))
        return nullptr;
    return const_cast<uint8_t*>(FormListEntry(list, int16_t(fPosition + 1)));
}

void Object7QForm::FormName(StringPtr out) const
{
    out[0] = 0;
    if (const uint8_t* r = Record()) {
        out[0] = std::min<uint8_t>(r[0], 31);
        std::memcpy(out + 1, r + 1, out[0]);
    }
}

void Object7QForm::GetName(StringPtr out, bool plainTable)
{
    uint8_t table[256] = { 0 }, form[256] = { 0 };
    TableNameAt(fTable, table);
    if (plainTable) {
        // A table in the trash is named without its parentheses here, so a form's full name is the
        // same whether or not its table is trashed.
        uint8_t inner[256];
        if (Parenthesised(table, inner))
            std::memcpy(table, inner, size_t(inner[0]) + 1);
    }
    FormName(form);
    out[0] = 0;
    AppendTableReference(out, table);
    Append(out, form);
}

// Changes the list in memory only; the caller has to write it with WriteTableFormList. Clearing
// the 32 name bytes first leaves no tail of a longer old name.
void Object7QForm::Rename(ConstStringPtr name)
{
    GroupMgr* groups = TheGroupMgr();
    if (groups)
        groups->TakeOut(this);
    if (uint8_t* r = Record()) {
        std::memset(r, 0, 32);
        r[0] = std::min<uint8_t>(name[0], 31);
        std::memcpy(r + 1, name + 1, r[0]);
    }
    GetName(fShown, false);
    if (groups)
        groups->PutBack(this);
}

// A trashed form gives an empty display name.
void Object7QForm::GetDisplayName(StringPtr out)
{
    out[0] = 0;
    if (Trashed())
        return;
    uint8_t table[256] = { 0 }, form[256] = { 0 };
    TableNameAt(fTable, table);
    FormName(form);
    AppendTableReference(out, table);
    Append(out, kFormSeparator);
    Append(out, kFormQuote);
    Append(out, form);
    Append(out, kFormQuote);
}

// Without a module manager a form is readable unless it is in the trash.
bool Object7QForm::IsReadable()
{
    ModuleMgr* modules = TheModuleMgr();
    return !Trashed() && (!modules || modules->IsObjectReadable(kFormType, int16_t(fNumber)));
}

bool Object7QForm::CanDelete()
{
    ModuleMgr* modules = TheModuleMgr();
    if (Trashed() || (modules && !modules->IsObjectEditable(kFormType, int16_t(fNumber))))
        return false;
    // The stored positions count from 1 and `fPosition` from 0, so the form at index 2 is compared
    // as 3.
    Handle list = TableFormList(fTable);
    const int16_t position = int16_t(fPosition + 1);
    if (!list || Word(list, kInputPositionAt) == position || Word(list, kOutputPositionAt) == position)
        return false;
    // Nor the forms the table uses now as its input and output forms (a list made
    // before the positions were kept holds 0 there).
    int32_t input = 0, output = 0;
    TableFormIds(int16_t(fTable + 1), &input, &output);
    // A form numbered 0 skips the comparison, because `input` and `output` start at 0 and would
    // match it when the table has no such form.
    return fNumber == 0 || (fNumber != input && fNumber != output);
}

// Trashing gives the form a free trashed name, flags it and closes the windows that edit it or its
// methods. Restoring takes the parentheses off, after dealing with a form that now has the name.
// Both end by writing the list, if the file may be changed.
bool Object7QForm::SetTrashed(bool on, bool)
{
    GroupMgr* groups = TheGroupMgr();
    uint8_t* r = Record();
    if (!r)
        return false;
    uint8_t form[256] = { 0 };
    FormName(form);
    if (on) {
        uint8_t trashed[256] = { 0 };
        Handle list = TableFormList(fTable);
        // Tries n = 0, 1, 2 and so on until no entry of this table's list has the trashed name, so
        // two trashed forms of one name stay apart.
        for (int32_t n = 0;; ++n) {
            MakeTrashedName(form, trashed, n);
            bool taken = false;
            for (int16_t i = 1; i <= FormListCount(list) && !taken; ++i) {
                const uint8_t* other = FormListEntry(list, i);
                uint8_t name[32] = { std::min<uint8_t>(other[0], 31) };
                std::memcpy(name + 1, other + 1, name[0]);
                taken = ComparePStringsIntl(name, trashed, kCompareMatch) == 0;
            }
            if (!taken)
                break;
        }
        Rename(trashed);
        fFlags |= kItemTrashed;
        // The record is fetched again because Rename may have changed where the item is found.
        if ((r = Record()) != nullptr)
            r[kFormEntryFlagsOffset] = 1;
        int16_t method = 0;
        if (r)
            std::memcpy(&method, r + kFormEntryMethodOffset, 2);
        CloseDesignWindowOf(method);
        if (Handle loaded = gMethodCodeServices.LoadFormResource(int16_t(fTable + 1), int16_t(fNumber))) {
            CloseFormObjectMethods(loaded);
            gMethodCodeServices.ReleaseForm(loaded);
        }
        CloseFormEditorsOf(int16_t(fNumber));
    } else {
        uint8_t inner[256];
        // A name without parentheses has nothing to restore, so this ends with true and no change.
        if (!Parenthesised(form, inner))
            return true;
        uint8_t full[256] = { 0 }, table[256] = { 0 }, plain[256];
        TableNameAt(fTable, table);
        if (Parenthesised(table, plain))
            std::memcpy(table, plain, size_t(plain[0]) + 1);
        AppendTableReference(full, table);
        Append(full, inner);
        // The lookup uses the full name, table included, so a form of the same name in another
        // table is no obstacle.
        Object7Q* other = groups ? groups->FindItemByName(kItemForm, full) : nullptr;
        if (other == this)
            other = nullptr;
        if (other) {
            bool all = groups->replaceAll;
            // Refusing leaves the form in the trash under its trashed name. Agreeing deletes the
            // other form before this one takes the name.
            if (!AskAboutTakenName(this, groups, 6, inner, all))
                return false;
            groups->replaceAll = all;
            if (!groups->DeleteItem(other))
                return false;
        }
        Rename(inner);
        fFlags = 0;
        if ((r = Record()) != nullptr)
            r[kFormEntryFlagsOffset] = 0;
    }
    if (DesignChangesAllowed())
        WriteTableFormList(fTable);
    if (groups)
        groups->formsChanged = true;
    return true;
}

void Object7QForm::BuildContextMenu(TbMenu* menu)
{
    // Items 1 and 3 of the form's own menu replace the texts of items 3 and 4 in the given menu;
    // item 2 and those from 4 on are added after a dividing line. The own menu serves only as a
    // source of texts and is disposed of at the end.
    TbMenu* own = menu ? TbMenuGetResource(kFormItemMenu) : nullptr;
    if (!own)
        return;
    uint8_t text[256] = { 0 };
    TbMenuItemGetText(own, 1, text);
    TbMenuItemSetText(menu, 3, text);
    TbMenuItemGetText(own, 3, text);
    TbMenuItemSetText(menu, 4, text);
    auto add = [&](int16_t item) {
        TbMenuItemGetText(own, item, text);
        TbMenuItemInsert(menu, text, 255);
        TbMenuItemSetText(menu, TbMenuItemCount(menu), text);
    };
    const uint8_t line[] = { 1, '-' };
    TbMenuItemInsert(menu, line, 255);
    add(2);
    for (int16_t i = 4; i <= TbMenuItemCount(own); ++i)
        add(i);
    TbMenuDispose(own);
}

void Object7QForm::DoCommand(int16_t command)
{
    const int16_t table = int16_t(fTable + 1), form = int16_t(fPosition + 1);
    switch (command) {
    case 1: OpenTableCode(table, 3, form); break;
    case 2: OpenTableCode(table, 4, form); break;
    case 4:
    case 5:
        // A form in the trash is passed over silently; the beep is for a choice that was refused
        // or could not be written.
        if (!Trashed() && !SetTableForm(fTable, form, command == 4))
            TbBeep(5);
        break;
    default: break;
    }
}

// `tableIndex` counts from 0 but `position` from 1, as the list's head stores it. The new position
// is put in memory first, and the table's current form changes only once the write has succeeded.
bool SetTableForm(int32_t tableIndex, int16_t position, bool input)
{
    Handle list = TableFormList(tableIndex);
    if (!list || TbHandleGetSize(list) < kFormListHead || position < 1 || position > FormListCount(list))
        return false;
    const int32_t at = input ? kInputPositionAt : kOutputPositionAt;
    const int16_t before = Word(list, at);
    std::memcpy(*list + at, &position, 2);
    if (!WriteTableFormList(tableIndex)) {
        // Not written: the list stays as the file holds it.
        std::memcpy(*list + at, &before, 2);
        return false;
    }
    // The table's current form follows, as choosing it in a method would.
    const int16_t table = int16_t(tableIndex + 1);
    FormRef& current = input ? TableInputForm(table) : TableOutputForm(table);
    // Init comes first because it gives the reference the list in which SetByIndex then finds the
    // position.
    current.Init(list);
    current.SetByIndex(position, nullptr);
    if (GroupMgr* groups = TheGroupMgr())
        groups->formsChanged = true;
    return true;
}

// The name is written to the file at once, between taking the item out and putting it back, so the
// manager receives it again with its new name.
void Object7QTable::Rename(ConstStringPtr name)
{
    GroupMgr* groups = TheGroupMgr();
    if (groups)
        groups->TakeOut(this);
    WriteTableName(fIndex, name);
    if (groups)
        groups->PutBack(this);
}

// At least two tables must be in use, so that one remains; without a group manager nothing can be
// counted and the answer is no.
bool Object7QTable::CanDelete()
{
    GroupMgr* groups = TheGroupMgr();
    return !Trashed() && groups && groups->CountInUse(kItemTable) >= 2;
}

bool Object7QTable::SetTrashed(bool on, bool)
{
    GroupMgr* groups = TheGroupMgr();
    uint8_t name[256] = { 0 };
    GetName(name, false);
    if (on) {
        // The forms go first, whatever their own CanDelete says.
        if (Handle list = TableFormList(fIndex)) {
            // The numbers are gathered before the first form moves, because each move renames an
            // entry and writes the very list being walked.
            std::vector<int32_t> numbers;
            for (int16_t i = 1; i <= FormListCount(list); ++i) {
                int16_t id = 0;
                std::memcpy(&id, FormListEntry(list, i) + kFormEntryIdOffset, 2);
                numbers.push_back(uint16_t(id));
            }
            for (int32_t number : numbers)
                if (Object7Q* form = groups ? groups->FindDesignObject(kFormType, number) : nullptr)
                    groups->MoveToTrash(form, false, true);
        }
        uint8_t trashed[256] = { 0 };
        // The table's own entry is left out of the comparison, so only other tables can push n
        // past 0.
        for (int32_t n = 0;; ++n) {
            MakeTrashedName(name, trashed, n);
            if (!TableNameTaken(trashed, fIndex))
                break;
        }
        Rename(trashed);
        fFlags |= kItemTrashed;
        // The table's own method: its trigger.
        if (const TableEntry* entry = TableEntryOf(int16_t(fIndex + 1)); entry && entry->fieldArray && *entry->fieldArray
            && TbHandleGetSize(entry->fieldArray) >= kFaTrigger + 2) {
            // The trigger number is read only when the field array is long enough to hold it; 0 or
            // less means there is no method window to close.
            int16_t trigger = 0;
            std::memcpy(&trigger, *entry->fieldArray + kFaTrigger, 2);
            if (trigger > 0)
                CloseDesignWindowOf(trigger);
        }
        // The structure window's selection on this table (or a field of it) goes.
        if (StructureWindow() && TheStructureView().kind != StructureSelection::Nothing
            && TheStructureView().table == fIndex + 1)
            ClearSelection();
        // New records and commands no longer default to a table in the trash: the one
        // before it that is not (wrapping round), unless none is.
        const int16_t self = int16_t(fIndex + 1);
        if (gInterpreterServices.DefaultTable() == self) {
            const int16_t count = TableCount();
            int16_t at = self;
            do {
                // With 4 tables and table 2 going to the trash, this looks at 1, 4 and 3 in turn.
                // Coming back to 2 ends the search and leaves the default where it was.
                at = at > 1 ? int16_t(at - 1) : count;
                Object7Q* item = groups ? groups->FindItemById(kItemTable, at) : nullptr;
                if (item && !item->Trashed())
                    break;
            } while (at != self);
            gInterpreterServices.SetDefaultTable(at);
        }
    } else {
        // Only the table is restored here; the forms that went to the trash with it are not
        // touched.
        uint8_t inner[256];
        if (!Parenthesised(name, inner))
            return true;
        uint8_t wanted[256];
        std::memcpy(wanted, inner, size_t(inner[0]) + 1);
        Object7Q* other = groups ? groups->FindItemByName(kItemTable, inner) : nullptr;
        if ((other && other != this) || TableNameTaken(inner, fIndex)) {
            // Unlike a form, a table whose name is taken does not replace the other one: it gets a
            // suffixed name, with n counted from 1 until neither the stored names nor the manager
            // has it.
            for (int32_t n = 1;; ++n) {
                MakeSuffixedName(inner, wanted, n);
                if (!TableNameTaken(wanted, fIndex) && !(groups && groups->FindItemByName(kItemTable, wanted)))
                    break;
            }
            bool all = groups && groups->renameAll;
            // Refusing returns before Rename, so the table keeps its trashed name and flag.
            if (!AskAboutTakenName(this, groups, 7, inner, all))
                return false;
            if (groups)
                groups->renameAll = all;
        }
        Rename(wanted);
        fFlags = 0;
    }
    RefreshAllTables(false);
    if (groups) {
        groups->tablesChanged = true;
        groups->tableDataChanged = true;
    }
    return true;
}

bool RenameTable(int16_t table, ConstStringPtr name)
{
    // `table` counts from 1 here. The name is checked before the file's permission, and a refusal
    // changes nothing.
    if (table < 1 || table > TableCount() || !ValidateTableName(name, table) || !DesignChangesAllowed())
        return false;
    // A table the manager lists is renamed through its item, so that the manager's lists follow.
    // Writing the name directly is for a table without an item.
    if (GroupMgr* groups = TheGroupMgr())
        if (Object7QList* list = groups->ListOf(kItemTable))
            for (Object7Q* item : *list)
                if (static_cast<Object7QTable*>(item)->Index() == table - 1) {
                    item->Rename(name);
                    RefreshAllTables(false);
                    return true;
                }
    if (!WriteTableName(table - 1, name))
        return false;
    RefreshAllTables(false);
    return true;
}

// True means the name is free in this table. A table without a form list has nothing to clash
// with, and the form's own entry is passed over so that it may keep its name.
bool CheckFormName(int16_t table, int16_t formNumber, ConstStringPtr name)
{
    Handle list = TableFormList(table - 1);
    if (!list)
        return true;
    // Only the first 31 characters count, because that is all an entry can store: two 40-character
    // names that differ at the 35th would clash.
    uint8_t wanted[32] = { std::min<uint8_t>(name[0], 31) };
    std::memcpy(wanted + 1, name + 1, wanted[0]);
    for (int16_t i = 1; i <= FormListCount(list); ++i) {
        const uint8_t* e = FormListEntry(list, i);
        int16_t id = 0;
        std::memcpy(&id, e + kFormEntryIdOffset, 2);
        if (id == formNumber)
            continue;
        uint8_t other[32] = { std::min<uint8_t>(e[0], 31) };
        std::memcpy(other + 1, e + 1, other[0]);
        if (ComparePStringsIntl(other, wanted, kCompareMatch) == 0)
            return false;
    }
    return true;
}

// `name` goes in and out. It is cut to 31 characters, and when the name is taken or the file is
// read-only the form's present name is put back in it, so the caller can show what still holds.
bool RenameForm(int16_t table, int16_t formNumber, StringPtr name)
{
    Handle list = TableFormList(table - 1);
    if (!list)
        return false;
    int16_t position = 0;
    for (int16_t i = 1; i <= FormListCount(list) && position == 0; ++i) {
        int16_t id = 0;
        std::memcpy(&id, FormListEntry(list, i) + kFormEntryIdOffset, 2);
        if (id == formNumber)
            position = i;
    }
    if (position == 0)
        return false;
    uint8_t current[32] = { 0 };
    const uint8_t* own = FormListEntry(list, position);
    current[0] = std::min<uint8_t>(own[0], 31);
    std::memcpy(current + 1, own + 1, current[0]);
    if (name[0] > 31)
        name[0] = 31;
    if (!CheckFormName(table, formNumber, name)) {
        uint8_t text[256] = { 0 };
        GetIndexedString(text, 91, 114);
        AlertDialog(text);
        std::memcpy(name, current, size_t(current[0]) + 1);
        return false;
    }
    if (!DesignChangesAllowed()) {
        std::memcpy(name, current, size_t(current[0]) + 1);
        return false;
    }
    GroupMgr* groups = TheGroupMgr();
    Object7Q* item = groups ? groups->FindDesignObject(kFormType, uint16_t(formNumber)) : nullptr;
    // Going through the item keeps the manager's order and the item's shown name in step. Without
    // an item the entry's name field is set directly.
    if (item) {
        item->Rename(name);
    } else {
        uint8_t* e = const_cast<uint8_t*>(FormListEntry(list, position));
        std::memset(e, 0, 32);
        e[0] = name[0];
        std::memcpy(e + 1, name + 1, name[0]);
    }
    WriteTableFormList(table - 1);
    // The form editor's title: 'STR#' 36/3, the table between its delimiters, the form.
    uint8_t title[256] = { 0 }, tableName[256] = { 0 };
    GetIndexedString(title, kCodeTitleList, 3);
    TableNameAt(table - 1, tableName);
    AppendTableReference(title, tableName);
    Append(title, name);
    // Positions of design windows count from 1, and 0 means the form has no editor open.
    if (const int16_t at = FindDesignWindow(formNumber, 1u << 2); at > 0 && size_t(at) <= DesignWindowRecords().size())
        if (TbWindow* w = DesignWindowOfRecord(DesignWindowRecords()[size_t(at) - 1]))
            TbWindowSetTitle(w, title);
    // The form method's editor: 'STR#' 36/1 and the form's name.
    int16_t method = 0;
    std::memcpy(&method, FormListEntry(list, position) + kFormEntryMethodOffset, 2);
    if (MethodEditor* editor = method != 0 ? FindMethodEditor(method) : nullptr) {
        uint8_t methodTitle[256] = { 0 };
        GetIndexedString(methodTitle, kCodeTitleList, 1);
        Append(methodTitle, name);
        VStr<255> shown;
        std::u16string wide;
        // The title is turned from Mac Roman into UTF-16 a byte at a time: below 0x80 the code is
        // the same, above it the table is indexed from 0x80, so 0x8E takes entry 14.
        for (int i = 1; i <= methodTitle[0]; ++i)
            wide += methodTitle[i] < 0x80 ? char16_t(methodTitle[i]) : kMacRomanHighToUnicode[methodTitle[i] - 0x80];
        shown.FromUniChars(wide.data(), 0, int32_t(wide.size()));
        editor->SetText(shown);
    }
    if (groups)
        groups->formsChanged = true;
    return true;
}

// Deletes for good, without the trash. Everything that can refuse comes first, then the list
// entry, and only after that is written do the methods, comments and the form itself go. `noAsk`
// leaves out the question but none of the other checks.
bool DeleteForm(int16_t table, int16_t formId, bool noAsk)
{
    if (VSecurityManager* security = TheSecurityManager(); security && !security->IsDesignerOrAdministrator())
        return false;
    const int32_t tableIndex = table - 1;
    Handle list = TableFormList(tableIndex);
    const int16_t structure = TheDatabaseContext().structureRef;
    // Number 0 is refused along with a missing list or a structure that cannot be written.
    if (!list || structure <= 0 || !PseudoIsResFileWritable(structure) || formId == 0)
        return false;
    const int16_t count = FormListCount(list);
    int16_t position = 0;
    for (int16_t i = 1; i <= count && !position; ++i) {
        int16_t id = 0;
        std::memcpy(&id, FormListEntry(list, i) + kFormEntryIdOffset, 2);
        if (id == formId)
            position = i;
    }
    if (!position)
        return false;
    // The table's input and output forms stay, by position and by what is in use now.
    int32_t input = 0, output = 0;
    TableFormIds(table, &input, &output);
    if (Word(list, kInputPositionAt) == position || Word(list, kOutputPositionAt) == position || formId == input
        || formId == output)
        return false;
    const uint8_t* entry = FormListEntry(list, position);
    int16_t formMethod = 0;
    std::memcpy(&formMethod, entry + kFormEntryMethodOffset, 2);
    if (!noAsk) {
        uint8_t name[256] = { std::min<uint8_t>(entry[0], 31) };
        std::memcpy(name + 1, entry + 1, name[0]);
        uint8_t templ[256] = {}, message[256] = {};
        GetIndexedString(templ, kTrashQuestionList, 10);
        FormatCaretMessage(message, templ, name);
        if (!ConfirmDialog(nullptr, message))
            return false;
    }
    // What the form's objects call, read before the form goes.
    std::vector<int16_t> methods;
    // The numbers have to be collected now, since they are read from the form resource that is
    // removed further down.
    if (Handle loaded = gMethodCodeServices.LoadFormResource(table, formId)) {
        methods = FormObjectMethodNumbers(loaded);
        gMethodCodeServices.ReleaseForm(loaded);
    }
    if (formMethod > 0)
        methods.push_back(formMethod);

    StructureFileScope scope;
    // The entry first: when the list cannot be written, nothing else is touched.
    const std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(*list),
                                      reinterpret_cast<uint8_t*>(*list) + TbHandleGetSize(list));
    uint8_t* bytes = reinterpret_cast<uint8_t*>(*list);
    // With 5 forms and position 2, `at` is one entry past the head and `end` five; the 3 entries
    // behind the deleted one move down by one, and the list shrinks to 4.
    const int32_t at = kFormListHead + kFormListEntrySize * (position - 1);
    const int32_t end = kFormListHead + kFormListEntrySize * count;
    std::memmove(bytes + at, bytes + at + kFormListEntrySize, size_t(end - at - kFormListEntrySize));
    int16_t head[3] = {};
    std::memcpy(head, bytes, sizeof head);
    head[0] = int16_t(count - 1);
    // Positions behind the gap move down: deleting form 2 turns an input position of 4 into 3 and
    // leaves an output position of 1. Equality cannot occur, because such a form was refused
    // above.
    for (int slot = 1; slot <= 2; ++slot)
        if (head[slot] > position)
            --head[slot];
    std::memcpy(bytes, head, sizeof head);
    // The shrink comes after the move, as the last entry would otherwise be cut off before it was
    // copied.
    TbHandleSetSize(list, end - kFormListEntrySize);
    if (PseudoChangedResource(list) != noErr || PseudoUpdateResFile(structure) != noErr) {
        TbHandleSetSize(list, int32_t(before.size()));
        // The bytes go back only if the handle really regained its old size; otherwise the copy
        // would run past its end.
        if (TbHandleGetSize(list) == int32_t(before.size()))
            std::memcpy(*list, before.data(), before.size());
        return false;
    }
    for (int16_t method : methods) {
        // Each method's window is closed before its code and comment are removed, so that no
        // editor stays open on a resource that is gone.
        CloseDesignWindowOf(method);
        PseudoRemoveResourceByID("CC7Q"_os, method, true);
        PseudoRemoveResourceByID(kMethodCommentType, method, true);
    }
    // The form's editors close before its resource is removed, for the same reason.
    CloseFormEditorsOf(formId);
    PseudoRemoveResourceByID(kFormType, formId, true);
    PseudoRemoveResourceByID(kFormCommentType, formId, true);
    // A second update, since the first carried only the shortened list.
    PseudoUpdateResFile(structure);
    // The manager is given the table and position counted from 0, as its items hold them.
    if (GroupMgr* groups = TheGroupMgr())
        groups->OnFormDeleted(formId, tableIndex, position - 1);
    RefreshListsForForm(table, -1, false);
    return true;
}
