/*
 * Walks a table's field array, or the whole table list, and packs the numbers that may be offered
 * into handles for the caller. The table list calls the per-table field list for each table and
 * stores the resulting handle inside its own 8-byte entry. Ownership is therefore nested, and
 * DisposeTablesAndFields frees the inner handles before the outer one.
 */
#include "language/runtime/FieldsOffered.h"

#include "app/VSecurityManager.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordNumbers.h"
#include "toolbox/Memory.h"

#include <cstring>
#include <vector>

namespace {

template <typename T> T Host(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename T> void PutHost(uint8_t* p, T v) { std::memcpy(p, &v, sizeof v); }

// Without a security manager the user counts as the Designer, so nothing is filtered out.
bool IsDesigner()
{
    VSecurityManager* security = TheSecurityManager();
    return security == nullptr || security->IsDesigner();
}


// A field number without a descriptor counts as invisible.
bool FieldInvisible(Handle fields, int16_t field)
{
    const uint8_t* d = FieldDescriptorAt(fields, field);
    if (d == nullptr)
        return true;
    uint16_t flags = 0;
    std::memcpy(&flags, d + kFdFlags, 2);
    return (flags & kFieldFlagInvisible) != 0;
}

} // namespace

void VisibleFieldNumbers(int16_t table, Handle* out, int16_t* count, bool /*tableOrder*/)
{
    *out = nullptr;
    *count = 0;
    const TableEntry* entry = TableEntryOf(table);
    if (entry == nullptr)
        return;
    const bool designer = IsDesigner();
    std::vector<int16_t> numbers;
    for (int16_t f = 1; f <= FieldArrayCount(entry->fieldArray); ++f)
        if (designer || !FieldInvisible(entry->fieldArray, f))
            numbers.push_back(f);
    *out = TbHandleNew(int32_t(numbers.size() * 2));
    if (*out == nullptr)
        return;
    if (!numbers.empty())
        std::memcpy(**out, numbers.data(), numbers.size() * 2);
    *count = int16_t(numbers.size());
}

bool AllFieldsHiddenOrSubtables(int16_t table)
{
    const TableEntry* entry = TableEntryOf(table);
    if (entry == nullptr)
        return true;
    for (int16_t f = 1; f <= FieldArrayCount(entry->fieldArray); ++f)
        if (FieldArrayType(entry->fieldArray, f) != kFieldSubtable && !FieldInvisible(entry->fieldArray, f))
            return false;
    return true;
}

void VisibleTablesAndFields(Handle* out, int16_t* count, bool userOrder)
{
    *count = 0;
    *out = TbHandleNew(0);
    if (*out == nullptr)
        return;
    const bool designer = IsDesigner();
    for (int16_t t = 1; t <= int16_t(TableEntries().size()); ++t) {
        if (!designer && TablePropertiesOf(t).invisible)
            continue;
        Handle fields = nullptr;
        int16_t n = 0;
        VisibleFieldNumbers(t, &fields, &n, userOrder);
        // A table without any fields shows the difference for the Designer: in user order it stays
        // with a count of 0, in table order n == 0 drops it.
        const bool leaveOut = userOrder ? (!designer && AllFieldsHiddenOrSubtables(t)) : n == 0;
        if (leaveOut) {
            if (fields)
                TbHandleDispose(fields);
            continue;
        }
        // The old size is the new entry's offset: with two entries stored it is 16, and the third
        // fills bytes 16 to 23.
        const int32_t at = TbHandleGetSize(*out);
        TbHandleSetSize(*out, at + 8);
        // If the handle did not grow, no entry can own this field list, so it is freed here; the
        // entries already stored and their count still agree.
        if (TbHandleGetSize(*out) != at + 8) {
            if (fields)
                TbHandleDispose(fields);
            return;
        }
        // The handle is dereferenced only after the resize, which may move its block.
        uint8_t* e = reinterpret_cast<uint8_t*>(**out) + at;
        PutHost<int16_t>(e, t);
        PutHost<int16_t>(e + 2, n);
        PutHost<uint32_t>(e + 4, uint32_t(reinterpret_cast<uintptr_t>(fields)));
        ++*count;
    }
}

void DisposeTablesAndFields(Handle entries)
{
    if (entries == nullptr)
        return;
    const int32_t n = TbHandleGetSize(entries) / 8;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t h = Host<uint32_t>(reinterpret_cast<uint8_t*>(*entries) + i * 8 + 4);
        if (h != 0)
            TbHandleDispose(reinterpret_cast<Handle>(uintptr_t(h)));
    }
    TbHandleDispose(entries);
}
