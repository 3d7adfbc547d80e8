/*
 * Runs the dialogs that create a form: the user picks a table, fields, a sample and a name, and
 * the dialog returns a number for how to go on. FillFieldsList produces the lines on offer, and
 * the buttons and drops of ADialFieldSelect copy them into the groups list. RebuildGroups then
 * passes that list on to the field groups given to the sample, so it has to run before a preview
 * is drawn. ADialNewForm adds the sample, the preview and the name check. ADialAcceptForm confirms
 * the name later, and RunAcceptForm saves the sample's settings only after that dialog ended with
 * a result.
 */
#include "design/formwizard/NewFormDialog.h"

#include "design/explorer/ExplorerGroups.h"
#include "design/explorer/FormItems.h"
#include "design/explorer/GroupMgr.h"
#include "design/formeditor/FormResource.h"
#include "engine/EngineLowerServices.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "engine/records/Relations.h"
#include "forms/runtime/FormRef.h"
#include "framework/text/IndexedStrings.h"
#include "host/DialogArrays.h"
#include "language/code/FieldReferences.h"
#include "storage/ModuleMgr.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// The resource type under which TableReadable asks the module manager about a table.
constexpr ResType kTableType = MakeOSType('F', 'I', '7', 'Q');
// 'STR#' 852: 18 a new group's name, 33 the preview's message, 48 the proposed name.
constexpr int16_t kCodeNames = 852, kNewGroupItem = 18, kLeftOverItem = 33, kProposedNameItem = 48;
// 'STR#' 859 items 1 to 4: the kinds; 'STR#' 868 items 1 to 3: the list kinds.
constexpr int16_t kKindNames = 859, kListKindNames = 868;
// 'STR#' 91 item 114: a form of that name exists.
constexpr int16_t kMessages = 91, kNameInUseItem = 114;
// FillSamples preselects this sample in the empty-form dialog. If it is not among the samples
// listed, the first by name is selected instead.
constexpr int16_t kEmptyFormSample = 863;

std::string Indexed(int16_t list, int16_t item)
{
    // 256 bytes hold the longest Pascal string: one length byte and 255 characters.
    uint8_t text[256] = {};
    GetIndexedString(text, list, item);
    return PascalText(text);
}

std::string TableName(int16_t table)
{
    uint8_t name[256] = {};
    EngineTableName(table, name);
    return PascalText(name);
}

// A table without an entry leaves the zeroed buffer untouched, so the name comes back empty.
std::string FieldName(int16_t table, int16_t field)
{
    const TableEntry* entry = TableEntryOf(table);
    uint8_t name[64] = {};
    if (entry)
        FieldArrayFieldName(entry->fieldArray, field, name);
    return PascalText(name);
}

// 0xFF stands for a table that has no entry. AddFieldToGroups tests for it and refuses such a
// field.
uint8_t FieldType(int16_t table, int16_t field)
{
    const TableEntry* entry = TableEntryOf(table);
    return entry ? FieldArrayType(entry->fieldArray, field) : uint8_t(0xFF);
}

int16_t TableCount() { return int16_t(TableEntries().size()); }

// Without a module manager there is nothing to ask, so every table counts as readable.
bool TableReadable(int16_t table)
{
    ModuleMgr* modules = TheModuleMgr();
    return !modules || modules->IsObjectReadable(kTableType, table);
}

// A missing variable and a text that is no number both give 0. Callers rely on this, because rows
// and popup items count from 1 and 0 therefore means nothing is selected.
int32_t Number(const DialogVariables& v, const std::string& name)
{
    auto it = v.find(name);
    return it == v.end() ? 0 : int32_t(std::atoi(it->second.c_str()));
}

// A shown row (1-based) as its place: the top-level line, and the child within it
// (-1 for the top-level line itself); false outside the rows.
bool RowPlace(const std::vector<GroupsListLine>& groups, int32_t row, size_t* top, int32_t* child)
{
    // Counts lines in the order GroupsListRows shows them, each top-level line before its
    // children. With a group of two fields followed by a loose field, row 1 is the group, row 3
    // gives top 0 and child 1, and row 4 gives top 1 and child -1. Row 0 matches nothing, because
    // the count is already 1 at the first comparison.
    int32_t n = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        if (++n == row) {
            *top = i;
            *child = -1;
            return true;
        }
        for (size_t c = 0; c < groups[i].children.size(); ++c)
            if (++n == row) {
                *top = i;
                *child = int32_t(c);
                return true;
            }
    }
    return false;
}

// The number of rows shown, which is also the number of the last row: one for each top-level line
// plus its children.
int32_t RowCount(const std::vector<GroupsListLine>& groups)
{
    int32_t n = 0;
    for (const GroupsListLine& g : groups)
        n += 1 + int32_t(g.children.size());
    return n;
}

// Keeps a field from being chosen twice, wherever it stands. Group nodes are passed over and only
// their children are compared.
bool Holds(const std::vector<GroupsListLine>& groups, int16_t table, int16_t field)
{
    for (const GroupsListLine& g : groups) {
        if (!g.group && g.table == table && g.field == field)
            return true;
        for (const GroupsListLine& c : g.children)
            if (c.table == table && c.field == field)
                return true;
    }
    return false;
}

// Only spaces are trimmed, and that happens before the cut, so leading blanks do not use up the
// `most` characters. A text of nothing but spaces becomes empty.
std::string Trimmed(const std::string& text, size_t most)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(' ');
    std::string out = text.substr(first, last - first + 1);
    if (out.size() > most)
        out.resize(most);
    return out;
}

} // namespace

// There is one instance, made at the first call. It is returned by reference, so what a dialog
// writes here is what the next dialog starts with.
NewFormDialogMemory& NewFormDialogSettings()
{
    static NewFormDialogMemory memory;
    return memory;
}

// A list kind other than 2 or 3 gives just the table's own fields. Table nodes carry field 0, and
// DoButton uses that to tell them from fields.
std::vector<FieldsListLine> FillFieldsList(int16_t table, int16_t listKind)
{
    std::vector<FieldsListLine> out;
    // Appends a table's fields in field order. The test of `entry` in the loop condition makes an
    // unknown table add nothing.
    auto addFields = [&out](int16_t t, const std::string& indent) {
        const TableEntry* entry = TableEntryOf(t);
        for (int16_t f = 1; entry && f <= FieldArrayCount(entry->fieldArray); ++f) {
            const uint8_t type = FieldArrayType(entry->fieldArray, f);
            if (type == kFieldSubtable || type == kFieldBlob)
                continue;
            out.push_back({ t, f, indent + FieldName(t, f) });
        }
    };
    if (listKind == 3) {
        for (int16_t t = 1; t <= TableCount(); ++t)
            if (TableReadable(t)) {
                out.push_back({ t, 0, TableName(t) });
                addFields(t, "  ");
            }
        return out;
    }
    addFields(table, "");
    if (listKind == 2) {
        // The structure's tree: then each table the table's fields relate to, once,
        // over its fields.
        const TableEntry* entry = TableEntryOf(table);
        // Kept in the order the relations are met, so the related tables follow the order of the
        // fields that point to them.
        std::vector<int16_t> related;
        for (int16_t f = 1; entry && f <= FieldArrayCount(entry->fieldArray); ++f) {
            const int16_t t = RelatedTable(entry->fieldArray, f);
            // A relation counts only if it leads to another table that exists and is readable, and
            // names a field there. The search in `related` keeps a table that two fields point to
            // from being listed twice.
            if (t > 0 && t != table && TableEntryOf(t) && TableReadable(t) && RelatedField(entry->fieldArray, f) > 0 &&
                std::find(related.begin(), related.end(), t) == related.end())
                related.push_back(t);
        }
        for (int16_t t : related) {
            out.push_back({ t, 0, TableName(t) });
            addFields(t, "  ");
        }
    }
    return out;
}

// Take row 1 a group, rows 2 and 3 its fields and row 4 a loose field. Position 1 puts the new
// line first in the group, position 3 puts it in the group after row 3, and position 4 puts it at
// the top level after row 4. A position outside the rows appends at the end of the top level.
bool AddFieldToGroups(int32_t position, std::vector<GroupsListLine>* groups, int16_t formTable, int16_t fieldTable,
                      int16_t field)
{
    if (field <= 0 || fieldTable <= 0)
        return false;
    const uint8_t type = FieldType(fieldTable, field);
    if (type == kFieldSubtable || type == kFieldBlob || type == 0xFF)
        return false;
    // Must come before the insertion: the list holds a field at most once, whatever position is
    // asked for.
    if (Holds(*groups, fieldTable, field))
        return false;
    GroupsListLine line;
    line.table = fieldTable;
    line.field = field;
    // A field of the form's own table is shown by its name alone, one of another table as
    // "[Table]Field". The text is fixed here for the given form table, which is one reason a
    // change of table has to empty the list.
    line.text = fieldTable == formTable ? FieldName(fieldTable, field)
                                        : "[" + TableName(fieldTable) + "]" + FieldName(fieldTable, field);
    size_t top = 0;
    int32_t child = -1;
    if (position >= 1 && RowPlace(*groups, position, &top, &child)) {
        GroupsListLine& at = (*groups)[top];
        // The first row is the one loose field that a new line goes in front of. Without this case
        // nothing could be dropped above it, since the other loose fields take the new line after
        // them.
        if (position == 1 && !at.group) {
            groups->insert(groups->begin(), line);
        } else if (child < 0 && at.group) {
            at.children.insert(at.children.begin(), line);
        } else if (child >= 0) {
            // The +1 puts the line after the field it was dropped on: with child 1 it goes in at
            // index 2.
            at.children.insert(at.children.begin() + child + 1, line);
        } else {
            groups->insert(groups->begin() + std::ptrdiff_t(top) + 1, line);
        }
    } else
        groups->push_back(line);
    return true;
}

// With loose rows A, B, C and D, moving row 1 to row 3 first finds place 2 for C. Removing A
// shifts C to place 1, and inserting there gives B, A, C, D. A line dropped on a group node lands
// before that group at the top level, not inside it.
void MoveGroupsItem(int32_t drop, std::vector<GroupsListLine>* groups, int32_t selected)
{
    size_t fromTop = 0;
    int32_t fromChild = -1;
    if (selected == drop || !RowPlace(*groups, selected, &fromTop, &fromChild))
        return;
    // Stays at the size of the list when `drop` is outside the rows, and the line then goes to the
    // end.
    size_t toTop = groups->size();
    int32_t toChild = -1;
    const bool inside = RowPlace(*groups, drop, &toTop, &toChild);
    // Copied by value, because the line is erased from the list before it is put back. For a group
    // node the copy carries its fields along.
    const GroupsListLine moved = fromChild < 0 ? (*groups)[fromTop] : (*groups)[fromTop].children[size_t(fromChild)];
    // A group node stays at the top level.
    if (moved.group && inside && toChild >= 0)
        return;
    // The target, as a place that survives the removal.
    const bool intoGroup = inside && toChild >= 0;
    const GroupsListLine* anchorTop = inside ? &(*groups)[toTop] : nullptr;
    const GroupsListLine* anchorChild = intoGroup ? &(*groups)[toTop].children[size_t(toChild)] : nullptr;
    // The change is made on a copy while the anchors still point into the untouched list, so the
    // index arithmetic below works on valid pointers.
    std::vector<GroupsListLine> copy = *groups;
    // Find the anchors again by their position in the copy after the removal.
    size_t aTop = anchorTop ? size_t(anchorTop - groups->data()) : copy.size();
    // The index of the target within its own group, used only when the line goes into a group.
    size_t aChild = anchorChild ? size_t(anchorChild - (*groups)[toTop].children.data()) : 0;
    // Removing a top-level line moves the later top-level lines down by one, so a target behind it
    // is corrected. A target outside the rows has no anchor and needs no correction.
    if (fromChild < 0) {
        copy.erase(copy.begin() + std::ptrdiff_t(fromTop));
        if (anchorTop && fromTop < aTop)
            --aTop;
    } else {
        auto& children = copy[fromTop].children;
        children.erase(children.begin() + fromChild);
        // Only a removal from the same group, ahead of the target, shifts the target's index.
        // Between different groups the index stays as it is.
        if (intoGroup && fromTop == aTop && size_t(fromChild) < aChild)
            --aChild;
    }
    if (intoGroup)
        copy[aTop].children.insert(copy[aTop].children.begin() + std::ptrdiff_t(aChild), moved);
    else
        copy.insert(copy.begin() + std::ptrdiff_t(std::min(aTop, copy.size())), moved);
    *groups = std::move(copy);
}

// The order and number of these rows must match how RowPlace and RowCount count, since the row
// numbers that come back from the list box are resolved there.
std::vector<std::string> GroupsListRows(const std::vector<GroupsListLine>& groups)
{
    std::vector<std::string> rows;
    for (const GroupsListLine& g : groups) {
        rows.push_back(g.text);
        for (const GroupsListLine& c : g.children)
            rows.push_back("  " + c.text);
    }
    return rows;
}

// The comparison is exact, character for character. The alert is raised here, so a caller only has
// to keep its dialog open when this returns true.
bool CheckNewFormName(int16_t table, const std::string& name)
{
    const DatabaseContext& c = TheDatabaseContext();
    // Table numbers start at 1 and the form lists at 0. A number outside the lists gives a null
    // list instead of an index out of range.
    Handle list = table >= 1 && size_t(table) <= c.formLists.size() ? c.formLists[size_t(table - 1)] : nullptr;
    for (int16_t n = 1; n <= FormListCount(list); ++n)
        if (PascalText(FormListEntry(list, n), 31) == name) {
            uint8_t text[256] = {};
            GetIndexedString(text, kMessages, kNameInUseItem);
            AlertDialog(text);
            return true;
        }
    return false;
}

// Tries the base name with 1, 2 and so on and returns the first that no form of the table has. If
// the names ending in 1 and 2 are taken, the one ending in 3 is returned. When all 998 are taken,
// the name with 999 is returned.
std::string FirstFreeFormName(int16_t table)
{
    const DatabaseContext& c = TheDatabaseContext();
    Handle list = table >= 1 && size_t(table) <= c.formLists.size() ? c.formLists[size_t(table - 1)] : nullptr;
    const std::string base = Indexed(kCodeNames, kProposedNameItem);
    for (int n = 1; n <= 998; ++n) {
        std::string name = base + std::to_string(n);
        if (name.size() > 31)
            name.resize(31);
        bool used = false;
        for (int16_t i = 1; i <= FormListCount(list) && !used; ++i)
            used = PascalText(FormListEntry(list, i), 31) == name;
        if (!used)
            return name;
    }
    return base + "999";
}

// ---- The field selection

ADialFieldSelect::ADialFieldSelect(const char* formName, int16_t table, std::vector<FieldsListLine>* fields,
                                   std::vector<GroupsListLine>* groups, int16_t listKind,
                                   AFieldGroupArray* fieldGroups)
    : ADial7Q(formName), fTable(table), fFields(fields), fGroups(groups), fListKind(listKind),
      fFieldGroups(fieldGroups)
{
}

// Rebuilds both list columns from the dialog's lines and derives the buttons' states from them. It
// has to follow each change of fFields, fGroups or "tGroups". Removing one line needs a selected
// row, removing all only a list that is not empty.
void ADialFieldSelect::BindLists()
{
    DialogVariables& v = Variables();
    std::vector<std::string> rows;
    for (const FieldsListLine& line : *fFields)
        rows.push_back(line.text);
    v["aFields"] = JoinDialogArray(rows);
    v["aGroups"] = JoinDialogArray(GroupsListRows(*fGroups));
    const bool fields = !fFields->empty(), groups = !fGroups->empty();
    EnableVariable("bOne", fields);
    EnableVariable("bAll", fields);
    EnableVariable("bRemoveOne", groups && Number(v, "tGroups") > 0);
    EnableVariable("bRemoveAll", groups);
}

void ADialFieldSelect::RebuildGroups() { RebuildFieldGroups(*fGroups, fTable, fFieldGroups); }

// The selections are set to "0" before BindLists, which reads "tGroups" to decide whether
// "bRemoveOne" is enabled.
void ADialFieldSelect::FieldSelectBeforeOpen()
{
    DialogVariables& v = Variables();
    v["tListKind.items"] = JoinDialogArray({ Indexed(kListKindNames, 1), Indexed(kListKindNames, 2),
                                             Indexed(kListKindNames, 3) });
    v["tListKind"] = std::to_string(fListKind);
    v["tFields"] = "0";
    v["tGroups"] = "0";
    BindLists();
}

void ADialFieldSelect::FieldSelectAfterOpen()
{
    EnableVariable("bNewGroup", CanMakeGroups());
    BindLists();
}

// The chosen fields belong to the old table, so a real change empties fGroups and fFieldGroups
// together and keeps the two in step. The same table, or a number of 0 or less, leaves the choice
// alone and only binds the lists again.
void ADialFieldSelect::SetTable(int16_t table)
{
    if (table != fTable && table > 0) {
        fTable = table;
        // The list kind is taken from the popup first, so the new table's fields are listed in the
        // kind now shown there.
        const int32_t kind = Number(Variables(), "tListKind");
        if (kind >= 1 && kind <= 3)
            fListKind = int16_t(kind);
        *fFields = FillFieldsList(fTable, fListKind);
        Variables()["tFields"] = "0";
        fGroups->clear();
        fFieldGroups->clear();
        Variables()["tGroups"] = "0";
    }
    BindLists();
}

// Returns true for each button it knows, even if there was nothing to do, and false for other
// objects, which the caller then handles itself.
bool ADialFieldSelect::DoButton(const std::string& button)
{
    DialogVariables& v = Variables();
    const int32_t selected = Number(v, "tFields");
    // Adding a table node adds the fields listed under it. Fields already chosen are refused one
    // by one in AddFieldToGroups, so pressing the button again makes no duplicates.
    auto addLine = [this](const FieldsListLine& line) {
        if (line.field != 0) {
            AddFieldToGroups(0, fGroups, fTable, line.table, line.field);
            return;
        }
        for (const FieldsListLine& f : *fFields)
            if (f.table == line.table && f.field != 0)
                AddFieldToGroups(0, fGroups, fTable, f.table, f.field);
    };
    if (button == "bOne") {
        if (selected < 1 || size_t(selected) > fFields->size())
            return true;
        const FieldsListLine line = (*fFields)[size_t(selected - 1)];
        addLine(line);
        v["tFields"] = line.field != 0 && size_t(selected) < fFields->size() ? std::to_string(selected + 1) : "0";
    } else if (button == "bAll") {
        // Table nodes are skipped, because their fields have lines of their own in the same list.
        for (const FieldsListLine& line : std::vector<FieldsListLine>(*fFields))
            if (line.field != 0)
                AddFieldToGroups(0, fGroups, fTable, line.table, line.field);
        v["tFields"] = "0";
    } else if (button == "bNewGroup") {
        if (!CanMakeGroups())
            return true;
        GroupsListLine group;
        group.group = true;
        group.text = Indexed(kCodeNames, kNewGroupItem);
        fGroups->push_back(group);
        // The new group has no children yet, so it is the last row and its number equals the row
        // count. With three rows before, it becomes row 4 and is selected.
        v["tGroups"] = std::to_string(RowCount(*fGroups) - int32_t(group.children.size()));
    } else if (button == "bRemoveOne") {
        size_t top = 0;
        int32_t child = -1;
        if (RowPlace(*fGroups, Number(v, "tGroups"), &top, &child)) {
            // Removing a group node takes its fields with it, since they are stored inside the
            // node. Removing a field leaves its group in place, even if it is then empty.
            if (child < 0)
                fGroups->erase(fGroups->begin() + std::ptrdiff_t(top));
            else
                (*fGroups)[top].children.erase((*fGroups)[top].children.begin() + child);
        }
        v["tGroups"] = "0";
    } else if (button == "bRemoveAll") {
        fGroups->clear();
        v["tGroups"] = "0";
    } else
        return false;
    BindLists();
    return true;
}

// Buttons come first, then drops, then the list kind. A change of list kind is not reported as
// handled, so a derived dialog still goes through its own objects.
bool ADialFieldSelect::FieldSelectAfterEvent(const std::string& object)
{
    DialogVariables& v = Variables();
    bool handled = DoButton(object);
    // A drop from the fields list (or Return there) adds the line where it fell; a drag
    // inside the groups list moves its line.
    auto source = v.find(kFormDropSource);
    if (!handled && object == "tGroups" && source != v.end()) {
        // After a drop "tGroups" holds the row the line fell on. The row that was dragged is in
        // "tFields" or "tGroupsDragged", depending on the source.
        const int32_t drop = Number(v, "tGroups");
        if (source->second == "tFields") {
            const int32_t row = Number(v, "tFields");
            if (row >= 1 && size_t(row) <= fFields->size()) {
                const FieldsListLine& line = (*fFields)[size_t(row - 1)];
                // A dropped table node adds nothing, because its field 0 is refused. Only the
                // buttons add a whole table.
                AddFieldToGroups(drop, fGroups, fTable, line.table, line.field);
            }
        } else if (source->second == "tGroups") {
            MoveGroupsItem(drop, fGroups, Number(v, "tGroupsDragged"));
        }
        // The source is removed once used, so a later plain event of "tGroups" is not taken for
        // another drop.
        v.erase(source);
        fGroupsChanged = true;
        handled = true;
        BindLists();
    }
    if (handled || fGroupsChanged)
        RebuildGroups();
    if (object == "tListKind") {
        const int32_t kind = Number(v, "tListKind");
        if (kind >= 1 && kind <= 3 && kind != fListKind) {
            // Only the fields on offer change with the list kind. The fields already chosen stay,
            // even if the new list no longer shows them.
            fListKind = int16_t(kind);
            *fFields = FillFieldsList(fTable, fListKind);
            v["tFields"] = "0";
        }
    }
    // The lists' rows go with every round, whatever it was about: a round that did
    // not hand them back showed both lists empty.
    BindLists();
    return handled;
}

// ---- The new-form dialog

ADialNewForm::ADialNewForm(int16_t table, std::vector<FieldsListLine>* fields, std::vector<GroupsListLine>* groups,
                           int16_t listKind, AFieldGroupArray* fieldGroups, LayoutEditor* editor, bool empty)
    : ADialFieldSelect(empty ? "NewLayoutEmpty" : "NewLayout", table, fields, groups, listKind, fieldGroups),
      fEditor(editor), fEmpty(empty)
{
}

int16_t ADialNewForm::Kind() const { return fEmpty ? int16_t(1) : NewFormDialogSettings().kind; }

// Item 1 of the popup is "(none)", so item 2 is the first entry of fGroupNumbers: item 3 gives
// fGroupNumbers[1]. Item 1, no choice and an item past the end all give -1, which
// PutFormInExplorerGroup turns down.
int32_t ADialNewForm::ExplorerGroup() const
{
    const int32_t chosen = Number(const_cast<ADialNewForm*>(this)->Variables(), "tObjGroups");
    return chosen >= 2 && size_t(chosen - 1) <= fGroupNumbers.size() ? fGroupNumbers[size_t(chosen - 2)] : -1;
}

// Table and form numbers start at 1 here, while the Explorer's items count both from 0. Form 1 of
// table 2 is therefore looked for as position 0 of table index 1.
bool PutFormInExplorerGroup(int16_t table, int16_t number, int32_t group)
{
    GroupMgr* groups = TheGroupMgr();
    if (!groups || group < 0 || number <= 0)
        return false;
    auto* target = dynamic_cast<Object7QGroup*>(groups->FindItemById(kItemGroup, group));
    if (!target)
        return false;
    auto find = [&]() -> Object7Q* {
        if (Object7QList* forms = groups->ListOf(kItemForm))
            for (Object7Q* item : *forms)
                if (auto* form = dynamic_cast<Object7QForm*>(item))
                    if (form->TableIndex() == table - 1 && form->Position() == number - 1)
                        return form;
        return nullptr;
    };
    Object7Q* form = find();
    // A form the Explorer does not list yet is added and then searched for again, as the move
    // needs the item itself. If it is still not found, the result is false.
    if (!form) {
        groups->AddFormItem(table - 1, number - 1);
        form = find();
    }
    return form && groups->MoveToGroup(form, target, true, false);
}

void ADialNewForm::ProposeFormName()
{
    // A typed name stays (the empty-form dialog always proposes).
    if (fNameTyped && !fEmpty)
        return;
    Variables()["vName"] = FirstFreeFormName(fTable);
}

// fTables is filled in step with the popup's names, because unreadable tables are left out and an
// item number is then not a table number. If table 2 is unreadable, item 2 stands for table 3.
void ADialNewForm::FillTablePopup()
{
    fTables.clear();
    std::vector<std::string> names;
    int32_t selected = 0;
    for (int16_t t = 1; t <= TableCount(); ++t)
        if (TableReadable(t)) {
            fTables.push_back(t);
            names.push_back(TableName(t));
            if (t == fTable)
                selected = int32_t(fTables.size());
        }
    Variables()["vFileName.items"] = JoinDialogArray(names);
    Variables()["vFileName"] = std::to_string(selected > 0 ? selected : 1);
}

// Lists the samples of the current kind by name and selects the wanted one, or the first if it is
// not there. fSampleNumbers follows the sorted order, so item n of "tSamples" is fSampleNumbers[n
// - 1]. With no samples the selection and fSelectedSample are both 0.
void ADialNewForm::FillSamples()
{
    const int16_t kind = Kind();
    const int16_t wanted = fEmpty ? kEmptyFormSample : LastUsedSample(kind);
    std::vector<std::pair<std::string, int16_t>> found;
    AFGSampleManager& samples = GetSampleManager();
    int16_t number = 0;
    std::string name;
    for (int16_t n = 1; samples.GetSampleInfo(kind, n, &number, &name); ++n)
        if (number >= 700 || number <= 0)
            found.push_back({ name, number });
    // Sorted before the numbers are taken over, or the items and their numbers would not match.
    // The stable sort keeps samples of equal name in the order they were found.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    fSampleNumbers.clear();
    std::vector<std::string> names;
    int32_t selected = found.empty() ? 0 : 1;
    for (const auto& [text, n] : found) {
        fSampleNumbers.push_back(n);
        names.push_back(text);
        if (n == wanted)
            selected = int32_t(fSampleNumbers.size());
    }
    Variables()["tSamples.items"] = JoinDialogArray(names);
    Variables()["tSamples"] = std::to_string(selected);
    fSelectedSample = selected > 0 ? fSampleNumbers[size_t(selected - 1)] : int16_t(0);
}

// The old sample is let go first, so after a failure fSample is null and neither the preview nor
// the create buttons do anything.
bool ADialNewForm::OpenCurrentSample()
{
    fSample.reset();
    if (fSelectedSample == 0 && fSampleNumbers.empty())
        return false;
    const std::string name = Variables()["vName"];
    fSample = OpenSample(Kind(), fSelectedSample, fTable, fFieldGroups, fEditor, &name);
    // Must follow the opening: CanMakeGroups asks the sample just opened whether it is a page.
    EnableVariable("bNewGroup", CanMakeGroups());
    EnableVariable("bDelete", fSample && !fSample->BuiltIn());
    return fSample != nullptr;
}

void ADialNewForm::ShowPreview()
{
    if (fEmpty || !fSample)
        return;
    if (!NewFormDialogSettings().preview) {
        SetPicture("vPreview", nullptr); // turned off: no stale picture stays
        return;
    }
    int16_t left = 0;
    // "vPreview" of "NewLayout": 184 x 348.
    Handle picture = fSample->MakePreviewPicture(184, 348, &left);
    SetPicture("vPreview", picture);
    // The handle from MakePreviewPicture is disposed of here once it has been shown, on each pass.
    // The dialog keeps no reference to it.
    TbHandleDispose(picture);
    std::string message;
    // `left` is set by MakePreviewPicture, and its value replaces "^0" in the message. With 0 left
    // the message is empty, which clears the one from an earlier preview.
    if (left > 0) {
        message = Indexed(kCodeNames, kLeftOverItem);
        const size_t at = message.find("^0");
        if (at != std::string::npos)
            message.replace(at, 2, std::to_string(left));
    }
    Variables()["vMessage"] = message;
}

// The base class goes first, as it decides whether the table is accepted. The editor and the
// sample then get fTable and not the argument, so all of them agree even if the argument was
// refused.
void ADialNewForm::SetTable(int16_t table)
{
    // Compared before the base class overwrites fTable. The name is proposed again because a free
    // name depends on the forms of the table.
    const bool changed = table != fTable;
    ADialFieldSelect::SetTable(table);
    if (fEditor)
        fEditor->fTable = fTable;
    if (fSample)
        fSample->SetTable(fTable);
    if (changed)
        ProposeFormName();
}

// The order matters: the name is proposed before the sample opens, because OpenCurrentSample hands
// it over, and FillSamples picks the sample number that OpenCurrentSample uses. The preview comes
// last, as it needs the open sample.
void ADialNewForm::OnBeforeOpen()
{
    FieldSelectBeforeOpen();
    FillTablePopup();
    ProposeFormName();
    DialogVariables& v = Variables();
    if (!fEmpty) {
        v["tTypes.items"] = JoinDialogArray(
            { Indexed(kKindNames, 1), Indexed(kKindNames, 2), Indexed(kKindNames, 3), Indexed(kKindNames, 4) });
        v["tTypes"] = std::to_string(NewFormDialogSettings().kind);
        v["bPlus"] = NewFormDialogSettings().preview ? "1" : "0";
    }
    FillSamples();
    // "(none)", then the Explorer's groups by name.
    std::vector<std::string> groupNames { "(none)" };
    fGroupNumbers.clear();
    if (GroupMgr* groups = TheGroupMgr())
        if (Object7QList* list = groups->ListOf(kItemGroup))
            for (Object7Q* item : *list) {
                const uint8_t* name = item->GetStoredName();
                if (!name || item->Trashed() || item->IsHidden())
                    continue;
                // Number and name are added together, and skipped groups add neither. Without this
                // the item chosen in "tObjGroups" would lead ExplorerGroup to the wrong group.
                fGroupNumbers.push_back(item->Number());
                groupNames.push_back(PascalText(name, 31));
            }
    v["tObjGroups.items"] = JoinDialogArray(groupNames);
    const int16_t remembered = fEmpty ? NewFormDialogSettings().emptyGroup : NewFormDialogSettings().group;
    // What is remembered is the popup's item, not a group number. If item 5 was remembered and
    // only 3 items are left, the popup falls back to item 1, "(none)".
    v["tObjGroups"] = std::to_string(size_t(remembered) <= groupNames.size() ? remembered : 1);
    OpenCurrentSample();
    ShowPreview();
}

void ADialNewForm::OnOpened()
{
    FieldSelectAfterOpen();
    EnableVariable("bDelete", fSample && !fSample->BuiltIn());
    EnableVariable("bCreateUse", !fEmpty && (Kind() == 1 || Kind() == 2));
}

// Runs once for each round. The result is 0 while nothing is decided, 1 for "bCreateEdit", 2 for
// "bCreateUse" and 3 for "bWizard". A result of 0 with `ended` set means the dialog was cancelled
// or a sample did not open.
int32_t ADialNewForm::OnObjectEvent(int16_t, const std::string& object, bool cancelled, bool* ended)
{
    *ended = true;
    if (cancelled)
        return 0;
    DialogVariables& v = Variables();
    *ended = false;
    // 1. The name as the form will carry it.
    if (fSample)
        v["vName"] = fSample->SetFormName(v["vName"]);
    else
        v["vName"] = Trimmed(v["vName"], 31);
    // Kept to notice a change of table further down, which has to redraw the preview although no
    // button reported it.
    const int16_t tableBefore = fTable;
    const bool handled = FieldSelectAfterEvent(object);
    if (!handled) {
        bool samplesChanged = false;
        if (object == "tTypes" && !fEmpty) {
            const int32_t kind = Number(v, "tTypes");
            if (kind >= 1 && kind <= 4)
                NewFormDialogSettings().kind = int16_t(kind);
            // The samples depend on the kind, so they are listed again after the kind was stored
            // and before one is opened.
            FillSamples();
            EnableVariable("bCreateUse", Kind() == 1 || Kind() == 2);
            samplesChanged = true;
        } else if (object == "bDelete" && !fEmpty) {
            if (fSample && !fSample->BuiltIn()) {
                if (AreYouSureDialog(nullptr)) {
                    // The number is read before the sample is let go, and the sample is let go
                    // before its removal, so that fSample never refers to a removed sample.
                    const int16_t number = fSample->SampleNumber();
                    fSample.reset();
                    GetSampleManager().RemoveSample(Kind(), number);
                    FillSamples();
                    samplesChanged = true;
                }
            }
        }
        if (object == "tSamples" || samplesChanged) {
            // After FillSamples this reads the selection just written there, so a new kind or a
            // deletion opens a sample from the new list.
            const int32_t chosen = Number(v, "tSamples");
            if (chosen >= 1 && size_t(chosen) <= fSampleNumbers.size())
                fSelectedSample = fSampleNumbers[size_t(chosen - 1)];
            if (!OpenCurrentSample()) {
                // A sample that does not open ends the dialog.
                *ended = true;
                return 0;
            }
            ShowPreview();
        }
        if (object == "vFileName") {
            int32_t element = Number(v, "vFileName");
            if (element <= 0)
                element = 1;
            v["vFileName"] = std::to_string(element);
            if (size_t(element) <= fTables.size())
                SetTable(fTables[size_t(element - 1)]);
        }
        // From here on ProposeFormName keeps the name when the table changes.
        if (object == "vName" && !fEmpty)
            fNameTyped = true;
        if (object == "bPlus" && !fEmpty) {
            NewFormDialogSettings().preview = !NewFormDialogSettings().preview;
            v["bPlus"] = NewFormDialogSettings().preview ? "1" : "0";
            ShowPreview();
        }
    }
    // Fields added, removed or moved by the buttons change the preview as a drop does.
    if (handled || fGroupsChanged || fTable != tableBefore) {
        fGroupsChanged = false;
        ShowPreview();
    }
    // Without an open sample there is nothing to create from, so the create and wizard buttons are
    // ignored.
    if (!fSample)
        return 0;
    int32_t result = 0;
    if (object == "bCreateEdit")
        result = 1;
    else if (object == "bCreateUse" && !fEmpty && (Kind() == 1 || Kind() == 2))
        result = 2;
    else if (object == "bWizard" && !fEmpty)
        result = 3;
    if (result == 0)
        return 0;
    // The wizard may start with a name already in use, since its name is checked in the accept
    // dialog. For the other two results the dialog stays open with the name field in focus until
    // the name is free.
    if (result != 3) {
        fSample->SetFormName(v["vName"]);
        if (CheckNewFormName(fSample->Table(), fSample->FormName())) {
            FocusFormObject(v, "vName");
            return 0;
        }
    }
    fSample->SetFormName(v["vName"]);
    *ended = true;
    // The group is remembered only when the dialog ends with a result, separately for the two
    // dialogs. The lower bound of 1 turns a missing choice into "(none)".
    if (fEmpty)
        NewFormDialogSettings().emptyGroup = int16_t(std::max(1, Number(v, "tObjGroups")));
    else
        NewFormDialogSettings().group = int16_t(std::max(1, Number(v, "tObjGroups")));
    // FillSamples asks for the last used sample of a kind and preselects it the next time.
    SetLastUsedSample(fSample->GetKind(), fSample->SampleNumber());
    return result;
}

// ---- The accept dialog

ADialAcceptForm::ADialAcceptForm(AFormSample* sample) : ADial7Q("AcceptLayout"), fSample(sample) {}

void ADialAcceptForm::OnBeforeOpen()
{
    if (!fSample)
        return;
    DialogVariables& v = Variables();
    v["vName"] = fSample->FormName();
    v["vSampleName"] = fSample->SampleName();
    v["vNewSample"] = fSample->SampleName() + " 2";
}

void ADialAcceptForm::OnOpened()
{
    if (!fSample)
        return;
    DialogVariables& v = Variables();
    // A structure sample may be updated: its choice is on page 2.
    if (!fSample->BuiltIn() && Context())
        Context()->page = 2;
    FocusFormObject(v, "vName");
    // The three choices start at "dNo", so the settings are not saved unless the user asks for it.
    // The name of a new sample can be entered only while "dYes" is chosen.
    v["dNo"] = "1";
    v["dUpdate"] = "0";
    v["dYes"] = "0";
    EnableVariable("bCreateUse", fSample->GetKind() == 1 || fSample->GetKind() == 2);
    EnableVariable("vNewSample", false);
}

int32_t ADialAcceptForm::OnObjectEvent(int16_t, const std::string& object, bool cancelled, bool* ended)
{
    *ended = true;
    if (cancelled || !fSample)
        return 0;
    *ended = false;
    DialogVariables& v = Variables();
    // Goes through the sample on each round, so the field shows the name as the sample keeps it
    // and the check below tests that same name.
    v["vName"] = fSample->SetFormName(v["vName"]);
    int32_t result = 0;
    if (object == "bCreateUse" && (fSample->GetKind() == 1 || fSample->GetKind() == 2))
        result = 2;
    else if (object == "bCreateEdit")
        result = 1;
    else if (object == "dNo" || object == "dUpdate")
        EnableVariable("vNewSample", false);
    else if (object == "dYes")
        EnableVariable("vNewSample", true);
    if (result == 0)
        return 0;
    // A name in use keeps the dialog open with the name in focus, so a result other than 0 comes
    // only with a name the table did not have at the check.
    if (CheckNewFormName(fSample->Table(), fSample->FormName())) {
        FocusFormObject(v, "vName");
        return 0;
    }
    *ended = true;
    SetLastUsedSample(fSample->GetKind(), fSample->SampleNumber());
    return result;
}

// Nothing is saved when the dialog was cancelled, whatever choice was set in it. "dUpdate" is
// looked at first, and "dNo" matches neither branch.
int32_t RunAcceptForm(AFormSample* sample)
{
    ADialAcceptForm dialog(sample);
    const int32_t result = dialog.Run();
    if (result == 0 || !sample)
        return result;
    DialogVariables& v = dialog.Variables();
    if (v["dUpdate"] == "1")
        sample->SaveSettings();
    else if (v["dYes"] == "1") {
        const int16_t number = sample->SaveAsNewSample(Trimmed(v["vNewSample"], 31));
        // The new sample replaces the one that the dialog recorded as last used when it ended. A
        // number of 0 leaves that record as it was.
        if (number != 0)
            SetLastUsedSample(sample->GetKind(), number);
    }
    return result;
}
