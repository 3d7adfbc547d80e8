/*
 * Turns the texts of a dialog's variables into what its controls show, and turns the user's
 * choices back into texts. The Fill functions build language arrays and set them as dialog
 * variables before drawing; the Read functions later look up the selection arrays and current
 * elements and write row numbers into the same map. Rows count from 1, and 0 stands for no choice.
 * The table and field lists also keep a shared table of items per dialog and list box, in step
 * with the rows shown, so a chosen row can be traced to its table, field and subfield. That table
 * has to be filled before an item is asked for, and cleared when the dialog goes.
 */
#include "forms/entry/DialogLists.h"

#include "forms/entry/DialogArrays.h"
#include "engine/EngineLowerServices.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "framework/text/TextCompare.h"
#include "forms/entry/saisierec.h"
#include "forms/listbox/VFormGrid.h"
#include "forms/listbox/VGridColumn.h"
#include "forms/listbox/VGridData.h"
#include "forms/runtime/VFormObject_Control.h"
#include "forms/windows/ColorIcons.h"
#include "framework/graphics/VIcon.h"
#include "framework/graphics/VPicture.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/LanguageValue.h"
#include "language/services/MethodCodeServices.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// A Pascal string holds its length in byte 0 and its characters from byte 1, with no terminating
// zero needed. A length of 0 gives an empty string.
std::string NameOf(ConstStringPtr pascal) { return std::string(reinterpret_cast<const char*>(pascal + 1), pascal[0]); }

// Grids without a view are left out here, which is why the callers use GetView() without testing
// it. A null dialog or one without a context gives an empty list, so callers need no check of
// their own for that.
std::vector<VFormGrid*> ListBoxes(DialogHandle dialog)
{
    std::vector<VFormGrid*> out;
    if (!dialog || !dialog->context)
        return out;
    for (VFormObject* o : dialog->context->Objects())
        if (auto* grid = dynamic_cast<VFormGrid*>(o); grid && grid->GetView())
            out.push_back(grid);
    return out;
}

// An empty result means the grid has no variable for its selection; callers must test for it
// before using the name as a key. The buffer leaves room for a length byte and 31 characters.
std::string SelectionName(VFormGrid* grid)
{
    uint8_t name[32] = {};
    uint8_t scope = 0;
    return grid->VariableName(name, &scope) ? NameOf(name) : std::string();
}

// Strict parsing: one character that is not a digit makes the whole text 0, so "12" gives 12 while
// "12a", "-1" and "" give 0. Since 0 also means no row, bad input simply chooses nothing.
int32_t RowNumber(const std::string& text)
{
    int32_t n = 0;
    for (char c : text) {
        // The size test comes before the multiplication, so n is at most 100000000 here and the
        // result at most 1000000009, which fits in 32 bits. A longer number gives 0 instead of
        // wrapping round.
        if (c < '0' || c > '9' || n > 100000000)
            return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Rows split at returns; an empty text is no row.
std::vector<std::string> Rows(const std::string& text)
{
    std::vector<std::string> rows;
    if (text.empty())
        return rows;
    size_t from = 0;
    // Each return ends one row and begins another, so "a\rb" gives two rows and "a\r" gives "a"
    // and an empty row. The last piece has no return after it and ends the loop.
    for (;;) {
        const size_t at = text.find('\r', from);
        rows.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return rows;
        from = at + 1;
    }
}

// A text array of the texts, as far as memory goes.
LanguageValueRecord TextArrayOf(const std::vector<std::string>& texts)
{
    LanguageValueRecord array;
    InitTextArray(array);
    for (const std::string& text : texts) {
        Handle h = TbHandleNew(int32_t(text.size()));
        if (!h)
            break;
        if (!text.empty())
            std::memcpy(*h, text.data(), text.size());
        const bool added = AppendTextHandleToArray(array, h);
        // The handle belongs to this function throughout, so it is disposed whether or not the
        // append succeeded.
        TbHandleDispose(h);
        if (!added)
            break;
    }
    return array;
}

// The picture of colour icon `id` on the list's white, as a picture array element holds
// it (null when there is no such icon).
Handle IconPicture(int32_t id)
{
    // The id is narrowed to 16 bits below, so larger values are refused first; 65537 would
    // otherwise turn into 1. A row text that is no number arrives as 0 and ends here too.
    if (id <= 0 || id > 32767)
        return nullptr;
    TbColorIcon* icon = TbIconLoadColor(int16_t(id));
    if (!icon)
        return nullptr;
    Handle out = nullptr;
    if (VPicture* picture = icon->icon->MakePicture(0xFFFFFF)) {
        // The picture data belongs to an object deleted a few lines down, so its bytes are copied
        // into a new handle. That handle passes to the caller, who disposes of it.
        if (VImageData* data = picture->GetImageData(); data && data->GetHandle()) {
            const int32_t size = TbHandleGetSize(data->GetHandle());
            out = size > 0 ? TbHandleNew(size) : nullptr;
            if (out)
                std::memcpy(*out, *data->GetHandle(), size_t(size));
        }
        delete picture;
    }
    TbIconDisposeColor(icon);
    return out;
}

// A column of icons: each row's text the number of its 'cicn', drawn centred in the cell.
bool FillIconColumn(VGridColumn* column, const std::vector<std::string>& texts, LanguageValueRecord& array)
{
    InitPictureArray(array);
    for (const std::string& text : texts) {
        Handle h = IconPicture(RowNumber(text));
        // A row without an icon still appends a null picture, so that element r of the array goes
        // on matching row r of the other columns.
        const bool added = AppendPictureToArray(array, h);
        if (h)
            TbHandleDispose(h);
        if (!added)
            return false;
    }
    VGridFormat centred;
    centred.pictureFormat = 2;
    // The format is set once every row has been appended; a failed append returns earlier and
    // leaves the column's format alone.
    column->SetFormat(centred, kGridFormatPicture);
    return true;
}

} // namespace

// Works through one list box at a time: collect the column texts, bring them to one length, set
// the arrays, then the selection, then the current row. With "a\rb\rc" for one column, "x" for
// another and "2" for the selection, there are 3 rows, the second column becomes "x", "", "", and
// the selection becomes false, true, false.
void FillDialogLists(DialogHandle dialog, const DialogVariables& variables)
{
    const std::vector<VFormGrid*> grids = ListBoxes(dialog);
    if (grids.empty())
        return;
    DialogScope scope(dialog);
    for (VFormGrid* grid : grids) {
        VFormGridView* view = grid->GetView();
        const std::string selection = SelectionName(grid);
        const auto chosen = selection.empty() ? variables.end() : variables.find(selection);
        // A selection that is missing from the variables or is not a plain number gives row 0, so
        // nothing is chosen.
        const int32_t row = chosen == variables.end() ? 0 : RowNumber(chosen->second);
        // As many rows as the longest column; an empty text is no row, unless row 1 is
        // chosen (one empty row). A column not given is empty in every row, once any
        // column of the list is given.
        std::vector<std::pair<std::string, std::vector<std::string>>> columns;
        // Runs parallel to `columns`, index for index: the column itself when its texts are icon
        // numbers, null when they are plain texts. Both vectors must grow and be cleared together.
        std::vector<VGridColumn*> icons;
        size_t rows = 0;
        bool anyGiven = false;
        for (int32_t c = 1; c <= view->GetColumnCount(); ++c) {
            VGridColumn* column = view->GetColumn(c);
            // Columns whose data is not held in a variable are passed over, since there is no name
            // under which an array could be set.
            auto* data = column ? dynamic_cast<VGridVarData*>(column->GetData()) : nullptr;
            if (!data)
                continue;
            const std::string name = NameOf(data->GetStoredName());
            const auto given = variables.find(name);
            anyGiven = anyGiven || given != variables.end();
            columns.emplace_back(name, given != variables.end() ? Rows(given->second) : std::vector<std::string> {});
            const auto marked = variables.find(name + kFormIconsSuffix);
            icons.push_back(marked != variables.end() && marked->second == "1" ? column : nullptr);
            rows = std::max(rows, columns.back().second.size());
        }
        // Clearing both vectors leaves the arrays of this list box as they are. The row count is 0
        // in this case, because a column not given contributes no rows.
        if (!anyGiven) {
            columns.clear();
            icons.clear();
        }
        if (rows == 0 && row == 1 && !columns.empty())
            rows = 1;
        for (size_t c = 0; c < columns.size(); ++c) {
            auto& [name, texts] = columns[c];
            // Pads the shorter columns with empty texts, so that all the arrays set for one list
            // box start from the same number of rows.
            texts.resize(rows);
            LanguageValueRecord array;
            if (icons[c]) {
                FillIconColumn(icons[c], texts, array);
                SetDialogVariable(dialog, name.c_str(), array, true);
                continue;
            }
            array = TextArrayOf(texts);
            SetDialogVariable(dialog, name.c_str(), array, true);
        }
        LanguageValueRecord selected;
        // One boolean per row, true just for the chosen one. A chosen row beyond the last leaves
        // them all false.
        InitBooleanArray(selected);
        for (size_t r = 1; r <= rows; ++r)
            if (!AppendBooleanToArray(selected, int32_t(r) == row))
                break;
        if (!selection.empty())
            SetDialogVariable(dialog, selection.c_str(), selected, true);
        // The arrays are set before Synchronize and the current row after it; ShowListRows keeps
        // the same order.
        grid->Synchronize();
        if (row >= 1 && size_t(row) <= rows) {
            view->SetCurrentRow(row);
            grid->ScrollToRow(row, false);
        } else {
            view->SetCurrentRow(0);
        }
    }
}

// Columns count from 1, and an index outside the view's range gives "" just as a foreign object or
// a column without a variable does. This lets FirstColumnName walk the columns without checks of
// its own.
std::string DialogListColumnName(VFormObject* list, int32_t column)
{
    auto* grid = dynamic_cast<VFormGrid*>(list);
    VGridView* view = grid ? grid->GetView() : nullptr;
    if (!view || column < 1 || column > view->GetColumnCount())
        return std::string();
    VGridColumn* c = view->GetColumn(column);
    auto* data = c ? dynamic_cast<VGridVarData*>(c->GetData()) : nullptr;
    return data ? NameOf(data->GetStoredName()) : std::string();
}

// Updates entries that are already in the map and adds none: a list box whose selection variable
// was not given is skipped.
void ReadDialogLists(DialogHandle dialog, DialogVariables& variables)
{
    const std::vector<VFormGrid*> grids = ListBoxes(dialog);
    if (grids.empty())
        return;
    DialogScope scope(dialog);
    for (VFormGrid* grid : grids) {
        const std::string selection = SelectionName(grid);
        auto given = selection.empty() ? variables.end() : variables.find(selection);
        if (given == variables.end())
            continue;
        LanguageValueRecord selected;
        int32_t row = 0;
        // The search stops at the first true element, so with several rows selected the lowest
        // number wins. If the variable cannot be read or is not a boolean array, the row stays 0
        // and "0" is written.
        if (GetDialogVariable(dialog, selection.c_str(), selected) && selected.type == kLvBooleanArray)
            for (int32_t r = 1; r <= selected.ArrayCount() && row == 0; ++r)
                if (GetBooleanArrayElement(selected, r))
                    row = r;
        given->second = std::to_string(row);
    }
}

namespace {

// The array a "<name>.items" key names ("" when the key names none).
std::string ItemsArrayName(const std::string& key)
{
    const size_t n = std::strlen(kFormItemsSuffix);
    // The key must be longer than the suffix, so a bare ".items" names no array. For "menu.items"
    // the suffix takes 6 of 10 characters, which leaves "menu".
    if (key.size() <= n || key.compare(key.size() - n, n, kFormItemsSuffix) != 0)
        return std::string();
    return key.substr(0, key.size() - n);
}

} // namespace

bool IsFormItemsKey(const DialogVariables& variables, const std::string& name)
{
    // The items key itself, or the array's choice beside it.
    return !ItemsArrayName(name).empty() || variables.count(name + kFormItemsSuffix) != 0;
}

// Handles two kinds of key, choices first. A combo box finds its current element by comparing
// texts, while a plain array takes it from a row number. Other keys in the map are ignored.
void FillDialogArrays(DialogHandle dialog, const DialogVariables& variables)
{
    DialogScope scope(dialog);
    for (const auto& [key, items] : variables) {
        if (const std::string combo = FormStateKeyObject(key, kFormChoicesSuffix); !combo.empty()) {
            // Element 0 is the text the combo box holds; the choice shown is the one
            // equal to it.
            const std::vector<std::string> choices = Rows(items);
            const auto text = variables.find(combo);
            const std::string typed = text == variables.end() ? std::string() : text->second;
            LanguageValueRecord array = TextArrayOf(choices);
            LanguageValueRecord zero = MakeText(typed.data(), int32_t(typed.size()));
            SetArrayElementAt(array, 0, -1, zero);
            ClearValue(zero);
            // With choices "Red\rBlue" and the text "Blue", the match is at index 1, so the
            // current element is 2. "Green" matches nothing and gives 0, though element 0 still
            // holds "Green". When a choice occurs twice, the first one is taken.
            const auto at = std::find(choices.begin(), choices.end(), typed);
            const int32_t row = at == choices.end() ? 0 : int32_t(at - choices.begin()) + 1;
            // The array may have been cut short for want of memory, so a match beyond its last
            // element falls back to 0.
            array.Set<int16_t>(kLvArrayCurrent, int16_t(row <= array.ArrayCount() ? row : 0));
            SetDialogVariable(dialog, combo.c_str(), array, true);
            continue;
        }
        const std::string name = ItemsArrayName(key);
        if (name.empty())
            continue;
        LanguageValueRecord array = TextArrayOf(Rows(items));
        const auto chosen = variables.find(name);
        const int32_t row = chosen == variables.end() ? 0 : RowNumber(chosen->second);
        // A number outside the array becomes 0: choosing 5 among 3 elements chooses none.
        array.Set<int16_t>(kLvArrayCurrent, int16_t(row >= 1 && row <= array.ArrayCount() ? row : 0));
        SetDialogVariable(dialog, name.c_str(), array, true);
    }
}

// The two kinds differ when the array cannot be read: a combo box keeps the text it had in the
// map, while a plain array's entry becomes "0".
void ReadDialogArrays(DialogHandle dialog, DialogVariables& variables)
{
    DialogScope scope(dialog);
    for (auto& [key, items] : variables) {
        if (const std::string combo = FormStateKeyObject(key, kFormChoicesSuffix); !combo.empty()) {
            LanguageValueRecord array;
            if (GetDialogVariable(dialog, combo.c_str(), array) && IsArrayType(array.type)) {
                // Byte 0 takes the length, which leaves 255 characters for the text. Element 0 is
                // the one FillDialogArrays loaded with the combo box's text.
                uint8_t text[256] = {};
                GetArrayElementText(array, 0, text, 255);
                variables[combo] = NameOf(text);
            }
            continue;
        }
        const std::string name = ItemsArrayName(key);
        if (name.empty())
            continue;
        LanguageValueRecord array;
        int32_t row = 0;
        if (GetDialogVariable(dialog, name.c_str(), array) && IsArrayType(array.type))
            row = array.ArrayCurrent(); // lent by the store: not freed here
        variables[name] = std::to_string(row);
    }
}

// Sets the variable just for hierarchical list controls that are not fields, have a variable name,
// are marked "1" and carry a non-empty number. If one of these conditions fails, the variable
// keeps its value.
void BindDialogHierarchicalLists(DialogHandle dialog, const DialogVariables& variables)
{
    if (!dialog || !dialog->context)
        return;
    for (VFormObject* o : dialog->context->Objects()) {
        auto* control = dynamic_cast<VFormObject_Control*>(o);
        if (!control || control->IsField() || control->Subtype() != kCtlHierList)
            continue;
        uint8_t name[256] = {};
        control->GetVariableName(name);
        const auto given = name[0] ? variables.find(NameOf(name)) : variables.end();
        const auto marked = name[0] ? variables.find(NameOf(name) + kFormListSuffix) : variables.end();
        if (given == variables.end() || given->second.empty() || marked == variables.end() || marked->second != "1")
            continue;
        const std::string& text = given->second;
        // With digits only and at most 10 of them, the conversion to long long cannot overflow and
        // no sign can slip in.
        if (text.find_first_not_of("0123456789") != std::string::npos || text.size() > 10)
            continue;
        const long long number = std::strtoll(text.c_str(), nullptr, 10);
        // Ten digits can still exceed 32 bits: "3000000000" passes the length test and is dropped
        // here, while "2147483647" is the largest number set.
        if (number <= INT32_MAX)
            SetDialogLong(dialog, NameOf(name).c_str(), int32_t(number));
    }
}

namespace {

using ListKey = std::pair<DialogHandle, std::string>;
// Item r - 1 of a list describes row r of its list box. The key is the dialog handle with the list
// box's own variable name. Entries outlive the dialog unless DisposeDialogList or
// ForgetDialogLists removes them, and a new dialog that got the same handle value would then find
// the old items.
std::map<ListKey, std::vector<DialogListItem>>& TableFieldLists()
{
    static std::map<ListKey, std::vector<DialogListItem>> lists;
    return lists;
}

// Gives the first list box that matches, or null. `name` receives the grid's own spelling, not the
// caller's, so that the key into TableFieldLists is the same for every caller; it is left
// untouched when nothing matches.
VFormGrid* ListBoxNamed(DialogHandle dialog, const char* variable, std::string* name)
{
    if (!variable)
        return nullptr;
    uint8_t wanted[256];
    // The wanted name is cut to 31 characters because the grids' names are read into 32-byte
    // buffers. A longer name could otherwise never match.
    CStringToPascal(variable, wanted);
    if (wanted[0] > 31)
        wanted[0] = 31;
    for (VFormGrid* grid : ListBoxes(dialog)) {
        uint8_t own[32] = {};
        uint8_t scope = 0;
        if (grid->VariableName(own, &scope) && CompareObjectNames(own, wanted) == 0) {
            if (name)
                *name = NameOf(own);
            return grid;
        }
    }
    return nullptr;
}

// The name of the list box's first column with a variable.
std::string FirstColumnName(VFormGrid* grid)
{
    for (int32_t c = 1; c <= grid->GetView()->GetColumnCount(); ++c)
        if (const std::string name = DialogListColumnName(grid, c); !name.empty())
            return name;
    return std::string();
}

std::string TableName(int16_t table)
{
    uint8_t text[256] = {};
    EngineTableName(table, text);
    return std::string(reinterpret_cast<const char*>(text + 1), std::min<uint8_t>(text[0], 31));
}

// In the text order of the locale (2: the first comes before the second).
bool NameBefore(const std::string& a, const std::string& b)
{
    uint8_t pa[256], pb[256];
    CStringToPascal(a.c_str(), pa);
    CStringToPascal(b.c_str(), pb);
    return ComparePStringsIntl(pa, pb, kCompareOrder) == 2;
}

// Shows the rows and chooses `row` (0 none).
void ShowListRows(DialogHandle dialog, VFormGrid* grid, const std::string& selection,
                  const std::vector<std::string>& texts, int32_t row)
{
    DialogScope scope(dialog);
    const std::string column = FirstColumnName(grid);
    if (!column.empty()) {
        LanguageValueRecord array = TextArrayOf(texts);
        SetDialogVariable(dialog, column.c_str(), array, true);
    }
    LanguageValueRecord chosen;
    InitBooleanArray(chosen);
    for (size_t r = 1; r <= texts.size(); ++r)
        if (!AppendBooleanToArray(chosen, int32_t(r) == row))
            break;
    SetDialogVariable(dialog, selection.c_str(), chosen, true);
    grid->Synchronize();
    // A row outside the texts makes no row current, in line with the selection array, where it
    // matches no element.
    grid->GetView()->SetCurrentRow(row >= 1 && size_t(row) <= texts.size() ? row : 0);
}

// TableFieldLists keeps numbers but no titles, so the column's array is where the shown texts are
// found again when the choice is moved.
std::vector<std::string> RowTexts(DialogHandle dialog, VFormGrid* grid)
{
    std::vector<std::string> texts;
    LanguageValueRecord array;
    const std::string column = FirstColumnName(grid);
    if (column.empty() || !GetDialogVariable(dialog, column.c_str(), array))
        return texts;
    for (int32_t r = 1; r <= array.ArrayCount(); ++r) {
        uint8_t text[256] = {};
        GetArrayElementText(array, r, text, 255);
        texts.push_back(NameOf(text));
    }
    return texts;
}

} // namespace

// Builds a tree of tables, fields and subfields first, then flattens it into rows. Filtering and
// sorting happen in the tree, where a parent can be dropped or moved together with everything
// below it.
bool FillDialogTableFieldList(DialogHandle dialog, const char* variable, int16_t table,
                              const TableFieldListOptions& options)
{
    std::string selection;
    VFormGrid* grid = ListBoxNamed(dialog, variable, &selection);
    if (!grid)
        return false;
    const int16_t count = int16_t(std::min<size_t>(TableEntries().size(), 32767));
    // One node at any of the three levels: its number within its parent, the text shown and its
    // children. Subfields leave `below` empty.
    struct Entry {
        int16_t number;
        std::string title;
        std::vector<Entry> below;
    };
    const auto shown = [&](const uint8_t* d) {
        return !options.fieldTypes || options.fieldTypes->find(FieldTypeCharacter(d[kFdType])) != std::string::npos;
    };
    const auto name = [](const uint8_t* d) {
        return std::string(reinterpret_cast<const char*>(d + kFdName + 1), std::min<uint8_t>(d[kFdName], 31));
    };
    const auto sorted = [&](std::vector<Entry>& entries) {
        if (!options.keepOrder)
            std::stable_sort(entries.begin(), entries.end(),
                             [](const Entry& a, const Entry& b) { return NameBefore(a.title, b.title); });
    };
    std::vector<Entry> tables;
    // With a table below 1 the loop runs over 1 to count. Otherwise it visits just that table: 5
    // among 8 tables runs once, and 12 among 8 does not run, because the start lies beyond the
    // end.
    for (int16_t t = table < 1 ? int16_t(1) : table; t <= (table < 1 ? count : std::min(table, count)); ++t) {
        const TableEntry* entry = TableEntryOf(t);
        if (!entry)
            continue;
        uint8_t title[256] = {};
        // `title` is read only when the service reports a custom title, so its content from an
        // earlier call does no harm; otherwise the stored name is used.
        Entry row {t, options.customTitles && gMethodCodeServices.CustomTableTitle(t, title) ? NameOf(title) : TableName(t), {}};
        for (int16_t f = 1; f <= FieldArrayCount(entry->fieldArray); ++f) {
            const uint8_t* d = FieldDescriptorAt(entry->fieldArray, f);
            if (!d)
                continue;
            Entry field {f, options.customTitles && gMethodCodeServices.CustomFieldTitle(t, f, title) ? NameOf(title) : name(d), {}};
            if (Handle sub = options.subrecords ? FieldArraySubtable(entry->fieldArray, f) : nullptr)
                for (int16_t s = 1; s <= FieldArrayCount(sub); ++s)
                    if (const uint8_t* sd = FieldDescriptorAt(sub, s); sd && shown(sd))
                        field.below.push_back({s, name(sd), {}});
            // A subtable field whose own type is filtered out still gets a row when one of its
            // subfields is shown, since those rows need their parent above them.
            if (!field.below.empty() || shown(d)) {
                sorted(field.below);
                row.below.push_back(std::move(field));
            }
        }
        if (!row.below.empty()) {
            // Each level is sorted within its parent, so fields never leave their table. With
            // keepOrder the call changes nothing and number order remains.
            sorted(row.below);
            tables.push_back(std::move(row));
        }
    }
    sorted(tables);
    std::vector<DialogListItem> items;
    std::vector<std::string> texts;
    // Items and texts are pushed in pairs to keep their indexes equal. Table 2 with fields 1 and 3
    // in that order gives {2,0,0}, {2,1,0}, {2,3,0}, so row 3 stands for field 3. The leading
    // spaces that show the level are part of the row text.
    for (const Entry& t : tables) {
        items.push_back({t.number, 0, 0});
        texts.push_back(t.title);
        for (const Entry& f : t.below) {
            items.push_back({t.number, f.number, 0});
            texts.push_back("  " + f.title);
            for (const Entry& s : f.below) {
                items.push_back({t.number, f.number, s.number});
                texts.push_back("    " + s.title);
            }
        }
    }
    // Replaces the items of an earlier fill of the same list box. The list then starts with no row
    // chosen, as the old row number would have no meaning in the new rows.
    TableFieldLists()[{dialog, selection}] = std::move(items);
    ShowListRows(dialog, grid, selection, texts, 0);
    return true;
}

void DisposeDialogList(DialogHandle dialog, const char* variable)
{
    std::string selection;
    VFormGrid* grid = ListBoxNamed(dialog, variable, &selection);
    if (!grid)
        return;
    TableFieldLists().erase({dialog, selection});
    ShowListRows(dialog, grid, selection, {}, 0);
}

// Counts the elements of the first named column's array, not the stored items, so it also works
// for a list box that FillDialogLists filled.
int32_t GetDialogListCount(DialogHandle dialog, const char* variable)
{
    VFormGrid* grid = ListBoxNamed(dialog, variable, nullptr);
    return grid ? int32_t(RowTexts(dialog, grid).size()) : 0;
}

// Read from the selection variable and not from the view's current row. The first true element
// counts, and an unreadable variable or one of another type gives 0.
int32_t GetDialogListChosenRow(DialogHandle dialog, const char* variable)
{
    std::string selection;
    if (!ListBoxNamed(dialog, variable, &selection))
        return 0;
    LanguageValueRecord chosen;
    if (!GetDialogVariable(dialog, selection.c_str(), chosen) || chosen.type != kLvBooleanArray)
        return 0;
    for (int32_t r = 1; r <= chosen.ArrayCount(); ++r)
        if (GetBooleanArrayElement(chosen, r))
            return r;
    return 0;
}

// Reads the shown texts and writes them back unchanged with a new selection. The stored items are
// not touched and still match the rows.
void SetDialogListChosenRow(DialogHandle dialog, const char* variable, int32_t row)
{
    std::string selection;
    VFormGrid* grid = ListBoxNamed(dialog, variable, &selection);
    if (grid)
        ShowListRows(dialog, grid, selection, RowTexts(dialog, grid), row);
}

// Both outputs may be null. `row` is set even when the result is false: a row can be chosen in a
// list box that has no stored items, and then the row is reported with a zero item.
bool GetDialogListItem(DialogHandle dialog, const char* variable, DialogListItem* item, int32_t* row)
{
    if (item)
        *item = DialogListItem {};
    std::string selection;
    const int32_t chosen = ListBoxNamed(dialog, variable, &selection) ? GetDialogListChosenRow(dialog, variable) : 0;
    if (row)
        *row = chosen;
    const auto list = TableFieldLists().find({dialog, selection});
    // The chosen row comes from the dialog's variable and the items from the table here, so the
    // row is checked against the list before it is used as an index.
    if (chosen < 1 || list == TableFieldLists().end() || size_t(chosen) > list->second.size())
        return false;
    if (item)
        *item = list->second[size_t(chosen - 1)];
    return true;
}

// The table is checked before the list box, so an unknown table gives 4001 even if the dialog has
// no such list. After an error the present choice stays as it was.
int16_t SelectDialogListField(DialogHandle dialog, const char* variable, int16_t table, int16_t field)
{
    if (!TableEntryOf(table))
        return 4001;
    std::string selection;
    VFormGrid* grid = ListBoxNamed(dialog, variable, &selection);
    const auto list = grid ? TableFieldLists().find({dialog, selection}) : TableFieldLists().end();
    if (list == TableFieldLists().end())
        return 4003;
    // The subfield must be 0, or the row of a subfield could be taken for that of its field. Field
    // 0 finds the table's own row, and index r is row r + 1.
    for (size_t r = 0; r < list->second.size(); ++r)
        if (list->second[r].table == table && list->second[r].field == field && list->second[r].subfield == 0) {
            ShowListRows(dialog, grid, selection, RowTexts(dialog, grid), int32_t(r + 1));
            return 0;
        }
    return 4003;
}

void ForgetDialogLists(DialogHandle dialog)
{
    auto& lists = TableFieldLists();
    // Erasing invalidates the iterator at hand, so the loop goes on from the one erase returns and
    // steps forward itself only when the entry is kept.
    for (auto it = lists.begin(); it != lists.end();)
        it = it->first.first == dialog ? lists.erase(it) : std::next(it);
}
