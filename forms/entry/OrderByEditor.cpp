#include "forms/entry/OrderByEditor.h"

#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "engine/records/SelectionSort.h"
#include "language/runtime/TokenisedCode.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <vector>

namespace {

bool KnownTable(int16_t table) { return table >= 1 && table <= int16_t(TableEntries().size()); }

// A formula criterion's field is its number among the table's formulas, from 1.
Handle& FormulaOf(int16_t table, const SortCriterion& c)
{
    static Handle none = nullptr;
    std::vector<Handle>& formulas = TableSortFormulas(table);
    if (c.isField != 0 || c.field < 1 || size_t(c.field) > formulas.size())
        return none = nullptr;
    return formulas[size_t(c.field) - 1];
}

void FreeFormula(int16_t table, const SortCriterion& c)
{
    Handle& formula = FormulaOf(table, c);
    if (formula != nullptr)
        TbHandleDispose(formula);
    formula = nullptr;
}

// A slot among the table's formulas for a new formula criterion.
int16_t FormulaSlot(int16_t table, Handle formula)
{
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
    int16_t position = 0;
    uint8_t token[kTokenBufferSize + 256];
    if (ReadLineToken(formula, token, &position) != kTokField)
        return false;
    int16_t steps = 0;
    std::memcpy(&field, token + 2, 2);
    std::memcpy(&table, token + 4, 2);
    std::memcpy(&steps, token + 6, 2);
    uint8_t after[kTokenBufferSize + 256];
    return steps <= 1 && ReadLineToken(formula, after, &position) == kTokEnd;
}

bool HasFieldCriterion(int16_t sortedTable, int16_t field, int16_t table)
{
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
    const size_t at = position < 1 || size_t(position) > criteria.size() ? criteria.size() : size_t(position) - 1;
    criteria.insert(criteria.begin() + std::ptrdiff_t(at), c);
    return true;
}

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
    c.ascending = append ? uint8_t(1) : criteria[size_t(index)].ascending;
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
    if (to == -2) {
        RemoveCriterion(sortedTable, from);
        return true;
    }
    if (to < 1)
        return false;
    const SortCriterion c = criteria[size_t(from) - 1];
    criteria.erase(criteria.begin() + (from - 1));
    // Taken out first: a drop further down lands one place higher.
    size_t at = size_t(to > from ? to - 2 : to - 1);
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
    FreeFormula(sortedTable, criteria[size_t(position) - 1]);
    criteria.erase(criteria.begin() + (position - 1));
}

void RemoveAllCriteria(int16_t sortedTable)
{
    for (const SortCriterion& c : TableSortCriteria(sortedTable))
        FreeFormula(sortedTable, c);
    TableSortCriteria(sortedTable).clear();
}

void ToggleCriterionDirection(int16_t sortedTable, int32_t position)
{
    std::vector<SortCriterion>& criteria = TableSortCriteria(sortedTable);
    if (position >= 1 && size_t(position) <= criteria.size())
        criteria[size_t(position) - 1].ascending = criteria[size_t(position) - 1].ascending != 0 ? 0 : 1;
}
