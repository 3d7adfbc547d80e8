/*
 * Keeps an ordered, in-memory registry of custom table and field titles and answers lookups from
 * it; GetTableTitle and GetFieldTitle fall back to the structure's names. Entries are keyed by
 * structure handle, and the calls that take table numbers first turn them into handles through
 * TableHandle. Replacing table titles marks the entries to keep, purges the rest and rebuilds the
 * list in the caller's order, while replacing field titles touches a single entry. The replacing
 * functions do not take the lock themselves: a command brackets them with LockTitles and
 * UnlockTitles. Entry pointers point into the vector and hold only until it is changed.
 */
#include "language/runtime/DisplayTitles.h"

#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "language/code/FieldReferences.h"
#include "language/services/InterpreterServices.h"
#include "language/services/MethodCodeServices.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

struct Registry {
    std::vector<TableTitles> entries;
    int16_t owner = 0;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

std::string Cut(const std::string& title) { return title.substr(0, kDisplayTitleLength); }

// Writes a length byte and at most 31 characters, so `out` needs up to 32 bytes; a longer
// structure name is cut here as well.
void Put(StringPtr out, const std::string& text)
{
    out[0] = uint8_t(std::min(text.size(), kDisplayTitleLength));
    std::memcpy(out + 1, text.data(), out[0]);
}

Handle TableHandle(int16_t table)
{
    const TableEntry* entry = TableEntryOf(table);
    return entry ? entry->fieldArray : nullptr;
}

// The table number of a structure handle the registry holds: its own number for a main
// table, 0 for a subtable (or a handle that is no table any more).
int16_t NumberOf(Handle table)
{
    const int16_t number = FieldArrayTableNumber(table);
    return number >= 1 && TableHandle(number) == table ? number : int16_t(0);
}

} // namespace

// Also drops the lock, whichever process holds it, and gives the vector's storage back.
void InitTitles()
{
    Registry& r = TheRegistry();
    r.entries.clear();
    r.entries.shrink_to_fit();
    r.owner = 0;
}

void DisposeAllTitles() { InitTitles(); }

void LockTitles()
{
    Registry& r = TheRegistry();
    const int16_t me = CurrentProcessNumber();
    // Owner 0 means free. A process that already owns the registry passes straight through, and
    // nothing counts the nesting: after two LockTitles a single UnlockTitles frees it.
    while (r.owner != 0 && r.owner != me)
        YieldProcess();
    r.owner = me;
}

void UnlockTitles() { TheRegistry().owner = 0; }

int16_t TitlesOwner() { return TheRegistry().owner; }

TableTitles* FindTableTitles(Handle table)
{
    if (table == nullptr)
        return nullptr;
    for (TableTitles& e : TheRegistry().entries)
        if (e.table == table)
            return &e;
    return nullptr;
}

int32_t TableTitlesPosition(Handle table)
{
    const std::vector<TableTitles>& entries = TheRegistry().entries;
    // A null handle ends the loop before its first step, so it gives -1 like a table without an
    // entry.
    for (size_t i = 0; table != nullptr && i < entries.size(); ++i)
        if (entries[i].table == table)
            return int32_t(i + 1);
    return -1;
}

// The pointer returned is into the vector, and a later call that appends can move every entry, so
// use it before obtaining another.
TableTitles* ObtainTableTitles(Handle table)
{
    if (table == nullptr)
        return nullptr;
    if (TableTitles* found = FindTableTitles(table))
        return found;
    try {
        std::vector<TableTitles>& entries = TheRegistry().entries;
        TableTitles entry;
        entry.table = table;
        entries.push_back(std::move(entry));
        return &entries.back();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void PurgeUnmarkedTableTitles()
{
    std::vector<TableTitles>& entries = TheRegistry().entries;
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const TableTitles& e) { return !e.mark; }),
                  entries.end());
    // Marks are cleared on the survivors so that the next replacement starts with none set; a mark
    // left over would keep a table that is not in its list.
    for (TableTitles& e : entries)
        e.mark = false;
    entries.shrink_to_fit();
}

int32_t CountTableTitles() { return int32_t(TheRegistry().entries.size()); }

const TableTitles* TableTitlesAt(int32_t position)
{
    const std::vector<TableTitles>& entries = TheRegistry().entries;
    return position >= 1 && size_t(position) <= entries.size() ? &entries[size_t(position - 1)] : nullptr;
}

void GetTableTitle(Handle table, StringPtr out)
{
    out[0] = 0;
    // An entry can exist for its field titles alone; its empty title then counts as none and the
    // structure name is used.
    if (const TableTitles* e = FindTableTitles(table); e && !e->title.empty()) {
        Put(out, e->title);
        return;
    }
    if (const int16_t number = NumberOf(table)) {
        uint8_t name[256] = {};
        gInterpreterServices.TableName(number, name);
        Put(out, std::string(reinterpret_cast<const char*>(name + 1), name[0]));
    }
}

void GetFieldTitle(Handle table, int16_t field, StringPtr out)
{
    out[0] = 0;
    if (const TableTitles* e = FindTableTitles(table); e && e->fieldCount != -1) {
        for (const FieldTitleEntry& f : e->fields)
            if (f.field == field) {
                Put(out, f.title);
                return;
            }
        // A set of field titles replaces the structure's names as a whole: a field outside it gets
        // an empty title, not its structure name. With titles for fields 1 and 3, field 2 gives
        // "".
        return;
    }
    if (const uint8_t* d = FieldDescriptorAt(table, field))
        Put(out, std::string(reinterpret_cast<const char*>(d + kFdName + 1), std::min<uint8_t>(d[kFdName], 31)));
}

bool ReplaceTableTitles(const std::vector<std::pair<Handle, std::string>>& titles)
{
    Registry& r = TheRegistry();
    try {
        // The entries are marked in the call's order, the others purged, and the list
        // made again in that order.
        std::vector<TableTitles> before = r.entries;
        // Only the title of an entry is overwritten, so a listed table keeps the field titles it
        // had, while an unlisted one loses them in the purge. A null handle makes
        // ObtainTableTitles fail, and the list is put back from the copy.
        for (const auto& [table, title] : titles) {
            TableTitles* e = ObtainTableTitles(table);
            if (e == nullptr) {
                r.entries = std::move(before);
                return false;
            }
            e->title = Cut(title);
            e->mark = true;
        }
        PurgeUnmarkedTableTitles();
        std::vector<TableTitles> ordered;
        ordered.reserve(r.entries.size());
        for (const auto& pair : titles)
            if (TableTitles* e = FindTableTitles(pair.first); e && e->table != nullptr) {
                ordered.push_back(std::move(*e));
                // Clearing the handle keeps a table listed twice from being moved twice. For A
                // "x", B "y", A "z" the result is A "z", B "y": the first position with the last
                // title.
                e->table = nullptr;
            }
        r.entries = std::move(ordered);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool ReplaceFieldTitles(Handle table, const std::vector<std::pair<int16_t, std::string>>& titles)
{
    TableTitles* e = ObtainTableTitles(table);
    if (e == nullptr)
        return false;
    try {
        // The new list is built aside and moved in at the end, so running out of memory leaves the
        // entry's previous field titles in place.
        std::vector<FieldTitleEntry> fields;
        fields.reserve(titles.size());
        for (const auto& [field, title] : titles)
            fields.push_back({ field, Cut(title) });
        e->fields = std::move(fields);
        // An empty list sets the count to 0, which differs from -1: the table then has a set with
        // no fields in it.
        e->fieldCount = int16_t(std::min<size_t>(e->fields.size(), 32767));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void SetDisplayTitles(int16_t table, const DisplayTitleList& titles)
{
    if (table == 0) {
        std::vector<std::pair<Handle, std::string>> byHandle;
        // Numbers without a structure handle are dropped here, since a null handle would make the
        // whole replacement fail.
        for (const auto& [number, title] : titles)
            if (Handle h = TableHandle(number))
                byHandle.emplace_back(h, title);
        ReplaceTableTitles(byHandle);
        return;
    }
    if (Handle h = TableHandle(table))
        ReplaceFieldTitles(h, titles);
}

DisplayTitleList DisplayTitlesOf(int16_t table)
{
    DisplayTitleList list;
    if (table == 0) {
        // Subtables and entries with only field titles are left out, so an index in this list can
        // differ from the one TableTitlesPosition gives.
        for (const TableTitles& e : TheRegistry().entries)
            if (const int16_t number = NumberOf(e.table); number != 0 && !e.title.empty())
                list.emplace_back(number, e.title);
        return list;
    }
    if (const TableTitles* e = FindTableTitles(TableHandle(table)); e && e->fieldCount != -1)
        for (const FieldTitleEntry& f : e->fields)
            list.emplace_back(f.field, f.title);
    return list;
}

// Unlike GetTableTitle and GetFieldTitle there is no fallback to the structure: without a custom
// title it returns false and leaves `out` untouched.
bool DisplayTitleOf(int16_t table, int16_t number, StringPtr out)
{
    if (table == 0) {
        const TableTitles* e = FindTableTitles(TableHandle(number));
        if (e == nullptr || e->title.empty())
            return false;
        Put(out, e->title);
        return true;
    }
    const TableTitles* e = FindTableTitles(TableHandle(table));
    if (e == nullptr || e->fieldCount == -1)
        return false;
    for (const FieldTitleEntry& f : e->fields)
        if (f.field == number) {
            Put(out, f.title);
            return true;
        }
    return false;
}

int16_t FieldTitleCount(int16_t table)
{
    const TableTitles* e = FindTableTitles(TableHandle(table));
    return e ? e->fieldCount : int16_t(-1);
}

void ForgetDisplayTitles() { InitTitles(); }

void InstallDisplayTitles()
{
    gMethodCodeServices.CustomTableTitle = [](int16_t table, StringPtr out) { return DisplayTitleOf(0, table, out); };
    gMethodCodeServices.CustomFieldTitle = [](int16_t table, int16_t field, StringPtr out) {
        // The test for a positive table matters because level 0 would make DisplayTitleOf read the
        // field number as a table number.
        return table > 0 && DisplayTitleOf(table, field, out);
    };
}
