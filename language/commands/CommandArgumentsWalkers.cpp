// The small helpers of the command layer that walk the structure or adapt the
// language's comparison.
#include "language/commands/CommandArguments.h"

#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "language/runtime/Interpreter.h"

#include <algorithm>
#include <vector>

namespace {

// A damaged structure could make a subtable field lead back up its own tree, or many
// fields lead to one array: each array is walked once, and no deeper than this.
constexpr int16_t kDeepestSubtable = 32;

bool FindBelow(Handle fieldArray, Handle subtable, int16_t level, int16_t* depth, std::vector<Handle>& seen)
{
    if (!fieldArray || level > kDeepestSubtable || std::find(seen.begin(), seen.end(), fieldArray) != seen.end())
        return false;
    seen.push_back(fieldArray);
    const int16_t count = FieldArrayCount(fieldArray);
    for (int16_t field = 1; field <= count; ++field) {
        Handle child = FieldArraySubtable(fieldArray, field);
        if (!child)
            continue;
        if (child == subtable) {
            if (depth)
                *depth = level;
            return true;
        }
        if (FindBelow(child, subtable, int16_t(level + 1), depth, seen))
            return true;
    }
    return false;
}

}  // namespace

bool FindSubtableParent(Handle fieldArray, Handle subtable, int16_t* depth)
{
    std::vector<Handle> seen;
    return subtable && FindBelow(fieldArray, subtable, 1, depth, seen);
}

int16_t FindSubtableParentInAllTables(Handle subtable, int16_t* depth)
{
    std::vector<TableEntry>& tables = TableEntries();
    for (size_t i = 0; i < tables.size() && i < size_t(INT16_MAX); ++i)
        if (FindSubtableParent(tables[i].fieldArray, subtable, depth))
            return int16_t(i + 1);
    return 0;
}

int16_t FindMainTableOfSubtable(Handle fieldArray, int16_t* depth)
{
    if (depth)
        *depth = 0;
    if (!fieldArray)
        return 0;
    std::vector<TableEntry>& tables = TableEntries();
    for (size_t i = 0; i < tables.size() && i < size_t(INT16_MAX); ++i)
        if (tables[i].fieldArray == fieldArray)
            return int16_t(i + 1);
    return FindSubtableParentInAllTables(fieldArray, depth);
}

int32_t CompareForSort(const LanguageValue& a, const LanguageValue& b)
{
    LanguageValueRecord less;
    const int16_t error = EvalBinaryOperator(a, b, 4, less, false);
    const bool before = error == 0 && less.type == kLvBoolean && less.Boolean();
    ClearValue(less);
    return before ? 0 : 1;
}
