/*
 * Converts between three ways of naming a field: a FieldPath from code, a field array with a field
 * number, and printed text such as [T]S'F. A main table's array carries its number, so its cases
 * are direct lookups. A subtable's array carries 0, so its place is found by searching down from
 * the open tables and comparing handles. MakeFieldReference does so with PathTo in one pass,
 * FieldPathName with FindSubtableOwner one level at a time.
 */
#include "language/code/FieldReferences.h"

#include "engine/EngineLowerServices.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "framework/text/IndexedStrings.h"
#include "language/code/CodeWords.h"
#include "language/services/MethodCodeServices.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>

namespace {

// What does not fit in 255 bytes is dropped: with 250 bytes in out and 10 to add, the first 5 are
// copied.
void Append(StringPtr out, ConstStringPtr s)
{
    const int n = std::min<int>(s[0], 255 - out[0]);
    std::memcpy(out + 1 + out[0], s + 1, size_t(n));
    out[0] = uint8_t(out[0] + n);
}

// The old text is set aside and added after s, so when the two are too long together the end of
// the old text is lost and s stays whole.
void Prepend(StringPtr out, ConstStringPtr s)
{
    uint8_t copy[256];
    std::memcpy(copy, out, size_t(out[0]) + 1);
    out[0] = 0;
    Append(out, s);
    Append(out, copy);
}

void AppendItem(StringPtr out, int16_t item)
{
    uint8_t s[256];
    PunctuationText(item, s);
    Append(out, s);
}

// The range test comes first so that type and subtable are read just for fields that exist. A
// subtable field without a definition is refused, so callers may go down without a further null
// check.
bool IsSubtableField(Handle fieldArray, int16_t field)
{
    return fieldArray && field >= 1 && field <= FieldArrayCount(fieldArray) &&
           FieldArrayType(fieldArray, field) == kFieldSubtable && FieldArraySubtable(fieldArray, field) != nullptr;
}

// Depth-first search for `target` below `structure`; appends the subtable fields
// entered to `path` and answers true when it was reached.
bool PathTo(Handle structure, Handle target, int16_t* path, int16_t* depth, int16_t limit)
{
    const int16_t count = FieldArrayCount(structure);
    for (int16_t f = 1; f <= count; ++f) {
        if (!IsSubtableField(structure, f))
            continue;
        // Tested before the write below, so path needs room for limit entries and no more.
        if (*depth >= limit)
            return false;
        path[(*depth)++] = f;
        Handle sub = FieldArraySubtable(structure, f);
        if (sub == target || PathTo(sub, target, path, depth, limit))
            return true;
        // This branch did not lead to the target, so its field is taken off again; on success path
        // holds exactly the way down.
        --*depth;
    }
    return false;
}

} // namespace

int16_t CodeTableCount() { return int16_t(std::min<size_t>(TableEntries().size(), 32767)); }

Handle TableFieldArrayOf(int16_t table)
{
    const TableEntry* entry = table >= 1 && table <= CodeTableCount() ? TableEntryOf(table) : nullptr;
    return entry ? entry->fieldArray : nullptr;
}

void CodeTableName(int16_t table, StringPtr out)
{
    out[0] = 0;
    gInterpreterServices.TableName(table, out);
}

void FieldArrayFieldName(Handle fieldArray, int16_t field, StringPtr out)
{
    // Emptied first, so a null array or a number out of range leaves an empty name.
    out[0] = 0;
    if (!fieldArray || field < 1 || field > FieldArrayCount(fieldArray))
        return;
    const uint8_t* d = FieldDescriptorAt(fieldArray, field);
    const uint8_t n = std::min<uint8_t>(d[kFdName], 31);
    out[0] = n;
    std::memcpy(out + 1, d + kFdName + 1, n);
}

int16_t FieldArrayTableNumber(Handle fieldArray)
{
    // An array too short for its header gives 0, the same answer as for a subtable.
    if (!fieldArray || TbHandleGetSize(fieldArray) < kFieldArrayHeader)
        return 0;
    int16_t table;
    std::memcpy(&table, *fieldArray + kFaTable, 2);
    return table;
}

int16_t FieldArrayMethodNumber(Handle fieldArray)
{
    if (!fieldArray || TbHandleGetSize(fieldArray) < kFieldArrayHeader)
        return 0;
    int16_t method;
    std::memcpy(&method, *fieldArray + kFaTrigger, 2);
    // A stored -1 also means that there is no method.
    return method == -1 ? int16_t(0) : method;
}

Handle ResolveFieldReference(const FieldPath& reference, int16_t* field)
{
    *field = reference.field;
    Handle structure = TableFieldArrayOf(reference.table);
    if (!structure)
        return nullptr;
    // With field 4 and steps {3, 1}, field 4's subtable becomes the structure and 3 the field,
    // then field 3's subtable becomes the structure and 1 the field. The clamp keeps the loop
    // within five steps whatever stepCount says.
    const int16_t steps = std::clamp<int16_t>(reference.stepCount, 0, 5);
    for (int16_t i = 0; i < steps; ++i) {
        if (!IsSubtableField(structure, *field))
            return nullptr;
        structure = FieldArraySubtable(structure, *field);
        *field = reference.steps[i];
    }
    return structure;
}

FieldPath MakeFieldReference(Handle structure, int16_t field)
{
    FieldPath reference;
    if (!structure)
        return reference;
    const int16_t table = FieldArrayTableNumber(structure);
    if (table != 0) {
        reference.table = table;
        reference.field = field;
        return reference;
    }
    for (int16_t t = 1; t <= CodeTableCount(); ++t) {
        // A path of n subtable fields needs n steps: its first entry becomes the reference's
        // field, and the field asked for is added at the end. Six entries therefore let a path one
        // level too deep be recognised and answered with an empty reference.
        int16_t path[6];
        int16_t depth = 0;
        if (!PathTo(TableFieldArrayOf(t), structure, path, &depth, 6))
            continue;
        // The first subtable field is the reference's field; the others and the field
        // itself are its steps.
        if (depth > 5)
            return FieldPath{};
        reference.table = t;
        reference.field = path[0];
        for (int16_t i = 1; i < depth; ++i)
            reference.steps[i - 1] = path[i];
        // For path {4, 3} and field 1 the result is field 4 with steps {3, 1} and stepCount 2,
        // which ResolveFieldReference follows back to the same array.
        reference.steps[depth - 1] = field;
        reference.stepCount = depth;
        return reference;
    }
    return reference;
}

Handle FindSubtableOwnerIn(Handle structure, Handle subtable)
{
    if (!structure)
        return nullptr;
    const int16_t count = FieldArrayCount(structure);
    for (int16_t f = 1; f <= count; ++f) {
        if (!IsSubtableField(structure, f))
            continue;
        Handle sub = FieldArraySubtable(structure, f);
        // The answer is the array that directly holds the subtable, which may be a subtable
        // itself, and not the main table at the top.
        if (sub == subtable)
            return structure;
        if (Handle owner = FindSubtableOwnerIn(sub, subtable))
            return owner;
    }
    return nullptr;
}

Handle FindSubtableOwner(Handle subtable)
{
    for (int16_t t = 1; t <= CodeTableCount(); ++t)
        if (Handle owner = FindSubtableOwnerIn(TableFieldArrayOf(t), subtable))
            return owner;
    return nullptr;
}

namespace {
// The name of the subtable field of `owner` that leads to `subtable`.
void SubtableName(Handle owner, Handle subtable, StringPtr out)
{
    out[0] = 0;
    const int16_t count = FieldArrayCount(owner);
    for (int16_t f = 1; f <= count; ++f)
        if (IsSubtableField(owner, f) && FieldArraySubtable(owner, f) == subtable) {
            FieldArrayFieldName(owner, f, out);
            return;
        }
}
} // namespace

void FieldPathName(Handle structure, int16_t field, StringPtr out)
{
    out[0] = 0;
    if (!structure)
        return;
    uint8_t name[256];
    const int16_t table = FieldArrayTableNumber(structure);
    if (table != 0) {
        AppendItem(out, kPunctOpenBracket);
        CodeTableName(table, name);
        Append(out, name);
        AppendItem(out, kPunctCloseBracket);
        if (field != 0) {
            FieldArrayFieldName(structure, field, name);
            Append(out, name);
        }
        return;
    }
    // The text grows from the inside out. For [T]A'B'F it starts as B, becomes B'F, gets A' in
    // front once the owner of A's array is found, and last [T] when the owner has a table number.
    uint8_t quote[256];
    PunctuationText(kPunctSubfield, quote);
    Handle owner = FindSubtableOwner(structure);
    if (owner)
        SubtableName(owner, structure, out);
    if (field != 0) {
        Append(out, quote);
        FieldArrayFieldName(structure, field, name);
        Append(out, name);
    }
    // The guard bounds the climb to 64 levels should the owners not lead to a main table.
    for (int guard = 0; owner && guard < 64; ++guard) {
        const int16_t ownerTable = FieldArrayTableNumber(owner);
        if (ownerTable != 0) {
            uint8_t head[256] = {0};
            AppendItem(head, kPunctOpenBracket);
            CodeTableName(ownerTable, name);
            Append(head, name);
            AppendItem(head, kPunctCloseBracket);
            Prepend(out, head);
            return;
        }
        Handle above = FindSubtableOwner(owner);
        if (!above)
            return;
        uint8_t head[256] = {0};
        SubtableName(above, owner, head);
        Append(head, quote);
        Prepend(out, head);
        owner = above;
    }
}

void FieldReferenceTitle(const FieldPath& reference, Handle defaultStructure, StringPtr out)
{
    out[0] = 0;
    if (reference.field == 0)
        return;
    uint8_t name[256];
    Handle structure = defaultStructure;
    int16_t table = reference.table;
    if (table != 0) {
        structure = TableFieldArrayOf(table);
        AppendItem(out, kPunctOpenBracket);
        if (!gMethodCodeServices.CustomTableTitle(table, name))
            CodeTableName(table, name);
        Append(out, name);
        AppendItem(out, kPunctCloseBracket);
    } else {
        // Without a table number the text has no bracketed table, but the default structure's
        // number is still needed to look up the field's custom title.
        table = FieldArrayTableNumber(defaultStructure);
    }
    if (!gMethodCodeServices.CustomFieldTitle(table, reference.field, name))
        FieldArrayFieldName(structure, reference.field, name);
    Append(out, name);
    int16_t current = reference.field;
    for (int16_t i = 0; i < std::clamp<int16_t>(reference.stepCount, 0, 5); ++i) {
        // A step that does not resolve ends the text with what was named so far. Steps below the
        // first field use structure names, not custom titles.
        if (!IsSubtableField(structure, current))
            return;
        structure = FieldArraySubtable(structure, current);
        current = reference.steps[i];
        AppendItem(out, kPunctSubfield);
        FieldArrayFieldName(structure, current, name);
        Append(out, name);
    }
}
