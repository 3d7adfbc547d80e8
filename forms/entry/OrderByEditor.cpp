/*
 * Edits a table's sort criteria in place and runs the modal dialog that drives those edits. The
 * criteria live in the table's own sort state as two vectors: the criteria, and the formula
 * handles that a formula criterion refers to by a number from 1, so both have to be changed in
 * step. The dialog keeps no copy of the criteria. In each round it reads what its lists report
 * through the dialog variables, applies that with the public functions here, and publishes the
 * resulting rows again. Installing puts the dialog in the engine's hook and keeps the editor that
 * was there, so that removal can restore it.
 */
#include "forms/entry/OrderByEditor.h"

#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "engine/records/SelectionSort.h"
#include "engine/services/EntryServices.h"
#include "language/code/FieldReferences.h"
#include "language/code/FormulaEditor.h"
#include "language/code/InternalDialog.h"
#include "language/code/StructureHelpers.h"
#include "language/code/TokensToText.h"
#include "language/runtime/TokenisedCode.h"
#include "toolbox/Memory.h"

#include <charconv>
#include <cstring>
#include <sstream>
#include <vector>

namespace {

// Table numbers count from 1, so the 0 that a criterion uses for the sorted table itself fails
// here; turn it into the real number before asking.
bool KnownTable(int16_t table) { return table >= 1 && table <= int16_t(TableEntries().size()); }

// A formula criterion's field is its number among the table's formulas, from 1.
Handle& FormulaOf(int16_t table, const SortCriterion& c)
{
    // A reference has to be returned even when there is no formula, so this static slot serves. It
    // is set to null on each such return, which hides anything written through an earlier
    // reference.
    static Handle none = nullptr;
    std::vector<Handle>& formulas = TableSortFormulas(table);
    // With two formulas, field 2 gives formulas[1], while field 3 falls out to the null slot. The
    // reference returned below points into the vector, so it must not be held across a push_back
    // in FormulaSlot.
    if (c.isField != 0 || c.field < 1 || size_t(c.field) > formulas.size())
        return none = nullptr;
    return formulas[size_t(c.field) - 1];
}

void FreeFormula(int16_t table, const SortCriterion& c)
{
    // Held by reference so that the null written below reaches the table's own slot. The vector is
    // not shortened, because the other formula criteria refer to their slots by number.
    Handle& formula = FormulaOf(table, c);
    if (formula != nullptr)
        TbHandleDispose(formula);
    formula = nullptr;
}

// A slot among the table's formulas for a new formula criterion.
int16_t FormulaSlot(int16_t table, Handle formula)
{
    // Fills the first null slot before growing the vector, so existing numbers stay valid. With
    // slots {A, null, C}, the new formula goes to index 1 and 2 is returned.
    std::vector<Handle>& formulas = TableSortFormulas(table);
    for (size_t k = 0; k < formulas.size(); ++k)
        if (formulas[k] == nullptr) {
            formulas[k] = formula;
            return int16_t(k + 1);
        }
    formulas.push_back(formula);
    return int16_t(formulas.size());
}

// The field of a formula that is one field reference alone (one subtable level at most).
bool SingleFieldOf(Handle formula, int16_t& field, int16_t& table)
{
    if (formula == nullptr || *formula == nullptr)
        return false;
    // ReadLineToken moves this position on, so the second read starts behind the first token. The
    // formula is a lone field if that second read meets the end.
    int16_t position = 0;
    uint8_t token[kTokenBufferSize + 256];
    if (ReadLineToken(formula, token, &position) != kTokField)
        return false;
    int16_t steps = 0;
    // The token holds the field at offset 2, its table at 4 and the number of subtable steps at 6.
    // Both outputs are written before the last test, so the caller may use them only when the
    // result is true.
    std::memcpy(&field, token + 2, 2);
    std::memcpy(&table, token + 4, 2);
    std::memcpy(&steps, token + 6, 2);
    uint8_t after[kTokenBufferSize + 256];
    return steps <= 1 && ReadLineToken(formula, after, &position) == kTokEnd;
}

bool HasFieldCriterion(int16_t sortedTable, int16_t field, int16_t table)
{
    // Criteria store the sorted table as 0, so the real number must take that form before the
    // comparison. For sorted table 3, field 5 of table 3 is looked up as field 5, table 0.
    const int16_t own = table == sortedTable ? int16_t(0) : table;
    for (const SortCriterion& c : TableSortCriteria(sortedTable))
        if (c.isField != 0 && c.field == field && c.table == own)
            return true;
    return false;
}

} // namespace

bool SortableCriterionType(uint8_t type)
{
    return type != kFieldTextValue && type != kFieldPicture && type != kFieldSubtable && type != 10 &&
           type != kFieldBlob;
}

bool AddFieldCriterion(int16_t sortedTable, int16_t field, int16_t table, int32_t position)
{
    // The order of the tests matters: the field array can be reached only through a known table,
    // and the field's type is read further down only once the number lies between 1 and the count.
    if (!KnownTable(sortedTable) || !KnownTable(table) || field < 1 ||
        field > FieldArrayCount(TableEntryOf(table)->fieldArray))
        return false;
    std::vector<SortCriterion>& criteria = TableSortCriteria(sortedTable);
    if (int32_t(criteria.size()) >= kMaxOrderByCriteria || HasFieldCriterion(sortedTable, field, table) ||
        !SortableCriterionType(FieldArrayType(TableEntryOf(table)->fieldArray, field)))
        return false;
    SortCriterion c;
    c.ascending = 1;
    c.isField = 1;
    c.field = field;
    c.table = table == sortedTable ? int16_t(0) : table;
    // Position 2 among four criteria gives index 1, so the new one lands before the second. Zero,
    // a negative number or anything beyond the size gives the end.
    const size_t at = position < 1 || size_t(position) > criteria.size() ? criteria.size() : size_t(position) - 1;
    criteria.insert(criteria.begin() + std::ptrdiff_t(at), c);
    return true;
}

// Takes over the formula on every path: it is either freed or kept in the table's slots. The
// caller must not use or free its handle afterwards, whatever the result.
bool StoreFormulaAsCriterion(int16_t sortedTable, Handle formula, int32_t index)
{
    if (!KnownTable(sortedTable)) {
        if (formula != nullptr)
            TbHandleDispose(formula);
        return false;
    }
    std::vector<SortCriterion>& criteria = TableSortCriteria(sortedTable);
    const bool append = index < 0 || size_t(index) >= criteria.size();
    if (append && int32_t(criteria.size()) >= kMaxOrderByCriteria) {
        if (formula != nullptr)
            TbHandleDispose(formula);
        return false;
    }
    SortCriterion c;
    // A replaced criterion keeps its direction; an appended one starts ascending.
    c.ascending = append ? uint8_t(1) : criteria[size_t(index)].ascending;
    // Freed before the new formula looks for a slot, so that the slot just emptied can be used
    // again.
    if (!append)
        FreeFormula(sortedTable, criteria[size_t(index)]);
    int16_t field = 0, table = 0;
    if (SingleFieldOf(formula, field, table)) {
        c.isField = 1;
        c.field = field;
        c.table = table == sortedTable ? int16_t(0) : table;
        TbHandleDispose(formula);
    } else {
        c.isField = 0;
        // This may grow the vector of formulas but not that of the criteria, so the reference to
        // the criteria and the index stay good for the lines below.
        c.field = FormulaSlot(sortedTable, formula);
    }
    if (append)
        criteria.push_back(c);
    else
        criteria[size_t(index)] = c;
    return true;
}

bool MoveCriterion(int16_t sortedTable, int32_t from, int32_t to)
{
    std::vector<SortCriterion>& criteria = TableSortCriteria(sortedTable);
    if (from < 1 || size_t(from) > criteria.size())
        return false;
    // Tested ahead of the range check, which would refuse -2. RemoveCriterion does the work
    // because a bare erase would leave the formula in its slot.
    if (to == -2) {
        RemoveCriterion(sortedTable, from);
        return true;
    }
    if (to < 1)
        return false;
    // Copied because the erase shifts the elements. A formula criterion takes its slot number
    // along, so its formula needs no handling.
    const SortCriterion c = criteria[size_t(from) - 1];
    criteria.erase(criteria.begin() + (from - 1));
    // Taken out first: a drop further down lands one place higher.
    size_t at = size_t(to > from ? to - 2 : to - 1);
    // With A B C D, moving 1 to 3 leaves B C D and gives index 1, so A lands before C: B A C D.
    // Moving 1 to 9 gives 7, cut to 3, which is the end.
    if (at > criteria.size())
        at = criteria.size();
    criteria.insert(criteria.begin() + std::ptrdiff_t(at), c);
    return true;
}

void RemoveCriterion(int16_t sortedTable, int32_t position)
{
    std::vector<SortCriterion>& criteria = TableSortCriteria(sortedTable);
    if (position < 1 || size_t(position) > criteria.size())
        return;
    // Must come before the erase, since the criterion holds the number that leads to its formula.
    FreeFormula(sortedTable, criteria[size_t(position) - 1]);
    criteria.erase(criteria.begin() + (position - 1));
}

void RemoveAllCriteria(int16_t sortedTable)
{
    // Clearing the criteria alone would lose the numbers of the formulas and so the means to free
    // them. The emptied slots stay in the formula vector for FormulaSlot to fill.
    for (const SortCriterion& c : TableSortCriteria(sortedTable))
        FreeFormula(sortedTable, c);
    TableSortCriteria(sortedTable).clear();
}

void ToggleCriterionDirection(int16_t sortedTable, int32_t position)
{
    std::vector<SortCriterion>& criteria = TableSortCriteria(sortedTable);
    // A position outside the list changes nothing, so the dialog can pass on what its list
    // reported without a test of its own.
    if (position >= 1 && size_t(position) <= criteria.size())
        criteria[size_t(position) - 1].ascending = criteria[size_t(position) - 1].ascending != 0 ? 0 : 1;
}

std::vector<std::pair<int16_t, int16_t>> OrderByChoosableFields(int16_t table)
{
    std::vector<std::pair<int16_t, int16_t>> fields;
    if (!KnownTable(table))
        return fields;
    // Row n of the dialog's list is element n - 1 of this result, not field n: if field 2 is a
    // picture, row 2 is field 3.
    Handle fa = TableEntryOf(table)->fieldArray;
    for (int16_t f = 1; f <= FieldArrayCount(fa); ++f)
        if (SortableCriterionType(FieldArrayType(fa, f)))
            fields.push_back({ f, table });
    return fields;
}

namespace {

std::string FieldText(int16_t table, int16_t field)
{
    if (!KnownTable(table))
        return {};
    uint8_t name[256] = {};
    // The name comes back with its length in byte 0 and its characters from byte 1; 256 bytes hold
    // the longest such string.
    FieldPathName(TableEntryOf(table)->fieldArray, field, name);
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

} // namespace

CriterionRow DrawCriterionItem(int16_t sortedTable, int32_t position)
{
    CriterionRow row;
    const std::vector<SortCriterion>& criteria = TableSortCriteria(sortedTable);
    if (!KnownTable(sortedTable) || position < 1 || size_t(position) > criteria.size())
        return row;
    const SortCriterion& c = criteria[size_t(position) - 1];
    row.icon = c.ascending != 0 ? kAscendingIcon : kDescendingIcon;
    if (c.isField != 0) {
        const int16_t table = c.table == 0 ? sortedTable : c.table;
        row.text = FieldText(table, c.field);
        // The table is tested again because the criterion's own table number is used here, not the
        // sorted one checked above. Without a descriptor the row is just not bold.
        if (const uint8_t* d = KnownTable(table) ? FieldDescriptorAt(TableEntryOf(table)->fieldArray, c.field)
                                                 : nullptr) {
            const uint8_t type = d[kFdType];
            uint16_t flags = 0;
            std::memcpy(&flags, d + kFdFlags, 2);
            row.bold = (flags & kFieldFlagIndexed) != 0 && type != kFieldTextValue && type != kFieldPicture &&
                       type != kFieldSubtable && type != kFieldBlob;
        }
        return row;
    }
    Handle formula = FormulaOf(sortedTable, c);
    if (formula != nullptr && *formula != nullptr) {
        Handle text = nullptr;
        int32_t start = 0, length = 0;
        // The text arrives in a handle of its own, which is freed below once copied. If none comes
        // back, the row keeps its icon and an empty text.
        LineTextHandle(TableEntryOf(sortedTable)->fieldArray, formula, &text, -1, true, &start, &length);
        if (text != nullptr) {
            row.text.assign(reinterpret_cast<const char*>(*text), size_t(TbHandleGetSize(text)));
            TbHandleDispose(text);
        }
    }
    return row;
}

namespace {

bool Whole(const std::string& text, int32_t& out)
{
    const char* end = text.data() + text.size();
    // Trailing characters are refused: "12" gives 12, but "12a" gives false although 12 has
    // already been written to `out`. Use the number only when the result is true.
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return !text.empty() && ec == std::errc() && p == end;
}

// The dialog on the form "Order By". Its lists are texts of rows ("tFields" and
// "tSortedFields", rows between carriage returns) with their chosen rows in "xFields"
// and "xSorted" and the rows' direction icons (652, 653) in "tDirections" (and in one
// text in "xDirections", "A"/"D" each).
// What the lists report: "xArrow", the row whose direction icon was clicked;
// "xDouble", the row double-clicked; "xDrag", a drag between them ("F row to" for a
// field of tFields dropped before criterion `to`, "S from to" within tSortedFields, to
// -2 off the list).
class ADialOrderBy : public ADial7Q {
public:
    explicit ADialOrderBy(int16_t table)
        : ADial7Q("Order By"), fTable(table), fFields(OrderByChoosableFields(table))
    {
    }

    void OnBeforeOpen() override
    {
        Publish();
        EnableVariable("bEdit", false);
        EnableVariable("bRemoveAll", false);
        // Criteria left from an earlier run of the dialog can be accepted at once.
        EnableVariable("bOK", !TableSortCriteria(fTable).empty());
    }

    int32_t OnObjectEvent(int16_t, const std::string& object, bool flag, bool* ended) override
    {
        if (flag)
            return 0;
        // The lists are read before the button is acted on, so that a button works on the rows
        // chosen in the same round.
        ReadListEvents();
        int32_t accepted = 0;
        const int32_t selected = Selected();
        // A double click takes the whole round: the object's name is not looked at.
        if (fPendingEdit) {
            fPendingEdit = false;
            EditCriterion(selected);
        } else if (object == "bOne") {
            // After an addition the choice moves on, so pressing the button again adds the next
            // field; after the last field it falls to 0, none. A refused field stays chosen.
            if (AddSelectedField(0) && fFieldRow >= 1)
                fFieldRow = fFieldRow < int32_t(fFields.size()) ? fFieldRow + 1 : 0;
        } else if (object == "bRemoveOne") {
            if (selected >= 1)
                RemoveCriterion(fTable, selected);
        } else if (object == "bRemoveAll") {
            RemoveAllCriteria(fTable);
        } else if (object == "bAdd") {
            AddFormulaCriterion();
        } else if (object == "bEdit") {
            EditCriterion(selected);
        } else if (object == "bOK") {
            // A button the dialog showed disabled accepts nothing.
            accepted = TableSortCriteria(fTable).empty() ? 0 : 1;
        }
        Publish();
        const bool any = !TableSortCriteria(fTable).empty();
        // Selected() is asked again because the action may have shortened the list since
        // `selected` was taken.
        EnableVariable("bEdit", Selected() >= 1);
        EnableVariable("bRemoveOne", Selected() >= 1);
        EnableVariable("bRemoveAll", any);
        EnableVariable("bOK", any);
        *ended = accepted != 0;
        return accepted;
    }

private:
    int32_t Selected() const
    {
        // The stored row is not adjusted when criteria are removed. If row 3 of 3 was chosen and
        // one is removed, this gives 0 and the buttons that need a row are disabled.
        return fSortedRow >= 1 && size_t(fSortedRow) <= TableSortCriteria(fTable).size() ? fSortedRow : 0;
    }

    void ReadListEvents()
    {
        DialogVariables& v = Variables();
        int32_t n = 0;
        // Text that is no whole number keeps the earlier choice, while a number outside the list
        // clears it.
        if (Whole(v["xFields"], n))
            fFieldRow = n >= 1 && size_t(n) <= fFields.size() ? n : 0;
        if (Whole(v["xSorted"], n))
            fSortedRow = n;
        std::istringstream drag(v["xDrag"]);
        std::string from;
        int32_t a = 0, b = 0;
        // All three parts must be read for the drag to count. "F 2 1" puts the second offered
        // field before the first criterion, and "S 3 -2" removes the third criterion.
        if (drag >> from >> a >> b) {
            if (from == "F" && a >= 1 && size_t(a) <= fFields.size()) {
                fFieldRow = a;
                AddSelectedField(b);
            } else if (from == "S") {
                MoveCriterion(fTable, a, b);
            }
        }
        if (Whole(v["xArrow"], n))
            ToggleCriterionDirection(fTable, n);
        if (Whole(v["xDouble"], n) && n >= 1) {
            fSortedRow = n;
            fPendingEdit = true;
        }
        // The same by the mouse on the criteria's list: a click on a row's direction
        // turns it, a double click on its criterion edits it.
        const std::string column = v[kFormClickedColumn];
        if (Selected() >= 1 && column == "tDirections")
            ToggleCriterionDirection(fTable, Selected());
        else if (Selected() >= 1 && column == "tSortedFields" && v[kFormDoubleClicked] == "1")
            fPendingEdit = true;
        // These report events, not states, so they must act once: a click left in "xArrow" would
        // turn the direction back in the next round.
        v.erase("xDrag");
        v.erase("xArrow");
        v.erase("xDouble");
        v.erase(kFormClickedColumn);
        v.erase(kFormDoubleClicked);
    }

    bool AddSelectedField(int32_t position)
    {
        if (fFieldRow < 1 || size_t(fFieldRow) > fFields.size())
            return false;
        const auto [field, table] = fFields[size_t(fFieldRow) - 1];
        return AddFieldCriterion(fTable, field, table, position);
    }

    void AddFormulaCriterion()
    {
        Handle formula = nullptr;
        if (!EditFormulaHandle(fTable, &formula, 3, true) || formula == nullptr || *formula == nullptr ||
            TbHandleGetSize(formula) == 0) {
            // A cancelled or empty formula is freed here; otherwise StoreFormulaAsCriterion takes
            // the handle over, even when the list is full.
            if (formula != nullptr)
                TbHandleDispose(formula);
            return;
        }
        StoreFormulaAsCriterion(fTable, formula, -1);
    }

    // The criterion as a formula (its own, or one holding its field), edited and stored
    // back; left empty, it is removed.
    void EditCriterion(int32_t position)
    {
        std::vector<SortCriterion>& criteria = TableSortCriteria(fTable);
        if (position < 1 || size_t(position) > criteria.size())
            return;
        const SortCriterion c = criteria[size_t(position) - 1];
        Handle formula = nullptr;
        if (c.isField == 0) {
            Handle own = FormulaOf(fTable, c);
            if (own != nullptr) {
                // The editor gets a copy, so that cancelling leaves the criterion's own formula as
                // it was.
                formula = TbHandleNew(TbHandleGetSize(own));
                std::memcpy(*formula, *own, size_t(TbHandleGetSize(own)));
            }
        } else {
            // A field criterion has no formula, so one is made from the field's name. If the
            // edited result is still a lone field reference, storing it gives a field criterion
            // again.
            const std::string name = FieldText(c.table == 0 ? fTable : c.table, c.field);
            formula = TokeniseTextForTable(fTable, reinterpret_cast<const uint8_t*>(name.data()),
                                           int32_t(name.size()));
        }
        if (!EditFormulaHandle(fTable, &formula, 3, true)) {
            if (formula != nullptr)
                TbHandleDispose(formula);
            return;
        }
        if (formula == nullptr || *formula == nullptr || TbHandleGetSize(formula) == 0) {
            if (formula != nullptr)
                TbHandleDispose(formula);
            RemoveCriterion(fTable, position);
            return;
        }
        // From a position to an index. Being within the list it replaces the criterion, which
        // keeps its direction.
        StoreFormulaAsCriterion(fTable, formula, position - 1);
    }

    void Publish()
    {
        DialogVariables& v = Variables();
        std::string fields;
        for (size_t k = 0; k < fFields.size(); ++k)
            fields += (k ? "\r" : "") + FieldText(fFields[k].second, fFields[k].first);
        v["tFields"] = fields;
        v["xFields"] = std::to_string(fFieldRow);
        std::string rows, directions, directionRows;
        const int32_t count = int32_t(TableSortCriteria(fTable).size());
        for (int32_t k = 1; k <= count; ++k) {
            const CriterionRow row = DrawCriterionItem(fTable, k);
            rows += (k > 1 ? "\r" : "") + row.text;
            directions += row.icon == kAscendingIcon ? 'A' : 'D';
            directionRows += (k > 1 ? "\r" : "") + std::to_string(row.icon);
        }
        v["tSortedFields"] = rows;
        v["tDirections"] = directionRows;
        v[std::string("tDirections") + kFormIconsSuffix] = "1";
        v[std::string("tDirections") + kFormClickSuffix] = "1";
        v["xDirections"] = directions;
        // Published through Selected(), so a row that no longer exists goes out as 0.
        v["xSorted"] = std::to_string(Selected());
    }

    int16_t fTable;
    std::vector<std::pair<int16_t, int16_t>> fFields;
    int32_t fFieldRow = 0;
    int32_t fSortedRow = 0;
    bool fPendingEdit = false;
};

std::function<bool(int16_t, std::vector<OrderByEntry>&)> gEngineOrderBy;
// Guards the saved editor: a second installation would save AnswerOrderBy as the earlier one, and
// removal would then put the dialog back instead of taking it out.
bool gOrderByInstalled = false;

bool AnswerOrderBy(int16_t table, std::vector<OrderByEntry>& entries)
{
    const bool accepted = RunOrderByDialog(table);
    // Filled from the table whether or not the dialog was accepted, since the criteria stay as
    // edited. The third criterion's flag is turned round: an entry says whether it is a formula, a
    // criterion whether it is a field.
    entries.clear();
    for (const SortCriterion& c : TableSortCriteria(table))
        entries.push_back({ c.ascending != 0, c.isField == 0, c.field, c.table });
    return accepted;
}

} // namespace

bool RunOrderByDialog(int16_t table)
{
    if (!KnownTable(table))
        return false;
    ADialOrderBy dialog(table);
    return dialog.Run() != 0;
}

void InstallOrderByDialog()
{
    if (gOrderByInstalled)
        return;
    gEngineOrderBy = gEngineEntry.OrderByEditor;
    gEngineEntry.OrderByEditor = AnswerOrderBy;
    gOrderByInstalled = true;
}

void RemoveOrderByDialog()
{
    if (!gOrderByInstalled)
        return;
    gEngineEntry.OrderByEditor = gEngineOrderBy;
    gOrderByInstalled = false;
}
