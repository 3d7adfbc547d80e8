/*
 * Keeps file contents in memory blocks on a doubly linked list and hands them out either in place
 * or as copies. AddWebCacheEntry drops the old entry of a file, makes room from the tail and
 * appends the new one, while LookupWebCache counts hits and moves entries forward. Every removal
 * goes through Drop, so the list, the byte total and the count change together. A null record
 * argument stands for the process-wide cache, which holds nothing until ResetWebCache or
 * ApplyWebCacheCapacity gives it a capacity.
 */
#include "net/web/WebPageCache.h"

#include "net/web/WebSettings.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Clock.h"
#include "toolbox/Memory.h"
#include "toolbox/TextCase.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr ResType kMemoryFlagType = 0x6D656D21; // 'mem!'

WebCacheRecord& Or(WebCacheRecord* record) { return record ? *record : TheWebCache(); }

bool SameName(ConstStringPtr a, ConstStringPtr b)
{
    // The names carry their length in byte 0, so unequal lengths settle it before any folding.
    // Folding works on copies because the arguments are const.
    if (a[0] != b[0])
        return false;
    uint8_t x[256], y[256];
    std::memcpy(x, a + 1, a[0]);
    std::memcpy(y, b + 1, b[0]);
    TbTextCaseFold(x, a[0], 1);
    TbTextCaseFold(y, b[0], 1);
    return std::memcmp(x, y, a[0]) == 0;
}

bool Matches(const WebCacheEntry& e, const WebFileRecord& file)
{
    return e.file.volume == file.volume && e.file.folder == file.folder && SameName(e.file.name, file.name);
}

void Unlink(WebCacheRecord& r, WebCacheEntry* e)
{
    (e->previous ? e->previous->next : r.first) = e->next;
    (e->next ? e->next->previous : r.last) = e->previous;
    e->next = e->previous = nullptr;
}

// Out of the list and out of the counts; the block goes now, or at its last unpin.
void Drop(WebCacheRecord& r, WebCacheEntry* e)
{
    // Unlinking and uncounting happen even for a pinned entry, which from then on is reachable
    // only through the pointers its users hold.
    Unlink(r, e);
    r.used -= WebCacheEntrySize(e->dataLength);
    --r.count;
    if (e->pins > 0) {
        e->unlinked = 1;
        return;
    }
    // The entry was built by placement new in a malloc block, so it needs an explicit destructor
    // call and free, not delete.
    e->~WebCacheEntry();
    std::free(e);
}

// After a hit: in front of every entry found fewer times, behind the first found at
// least as often (so among equal counts the one found longer ago stays first).
void MoveUp(WebCacheRecord& r, WebCacheEntry* e)
{
    // With hits 5, 3, 3 and the last one raised to 4, the walk passes the middle entry, stops at 5
    // and puts the entry second.
    WebCacheEntry* before = e->previous;
    while (before && before->hits < e->hits)
        before = before->previous;
    if (before == e->previous)
        return;
    // Unlink clears the entry's own links, so the new neighbours are written only afterwards.
    Unlink(r, e);
    WebCacheEntry* after = before ? before->next : r.first;
    e->previous = before;
    e->next = after;
    (before ? before->next : r.first) = e;
    (after ? after->previous : r.last) = e;
}

} // namespace

WebCacheRecord& TheWebCache()
{
    static WebCacheRecord cache;
    return cache;
}

// Adds the fixed overhead and rounds up to a multiple of 4: 100 bytes count as 392, an empty entry
// as 292. Insertion and removal must both use this figure or the byte total drifts.
int32_t WebCacheEntrySize(int32_t dataLength) { return (dataLength + kWebCacheEntryOverhead + 3) & ~3; }

// Overwrites the list pointers without freeing anything, so a record in use has to be cleared
// first, as ResetWebCache does.
void InitWebCacheRecord(int32_t capacity, WebCacheRecord* record)
{
    record->capacity = capacity;
    record->used = 0;
    record->count = 0;
    record->first = record->last = nullptr;
    record->memoryFlag = ReadResourceLong(kMemoryFlagType, -4, 0) != 0;
}

void ResetWebCache()
{
    ClearWebCache(&TheWebCache());
    const WebSettings& s = TheWebSettings();
    InitWebCacheRecord(s.pageCacheOn ? s.pageCacheSize : 0, &TheWebCache());
}

void ClearWebCache(WebCacheRecord* record)
{
    while (record->first)
        Drop(*record, record->first);
    // The capacity drops to 0 as well, so after a purge AddWebCacheEntry stores nothing until a
    // capacity is set again.
    record->capacity = record->used = record->count = 0;
    record->first = record->last = nullptr;
}

int32_t PurgeWebCache()
{
    ClearWebCache(&TheWebCache());
    return 0;
}

Handle LookupWebCache(WebFileRecord* file, const uint8_t** data, int32_t* length, WebCacheEntry** pin,
                      WebCacheRecord* record)
{
    WebCacheRecord& r = Or(record);
    WebCacheEntry* e = r.first;
    while (e && !Matches(*e, *file))
        e = e->next;
    if (!e)
        return nullptr;
    *file = e->file;
    e->lastAccess = TbClockGet();
    ++e->hits;
    Handle result = nullptr;
    // All three pointers are needed for in-place access; otherwise a copy is made. A miss leaves
    // them untouched, so a caller that presets the pin to null can tell a hit from a miss.
    if (data && length && pin) {
        *data = e->Data();
        *length = e->dataLength;
        ++e->pins;
        *pin = e;
    } else if (e->dataLength > 0) {
        result = TbHandleNew(e->dataLength);
        if (result) {
            TbHandleLock(result);
            std::memcpy(*result, e->Data(), size_t(e->dataLength));
        }
    }
    MoveUp(r, e);
    // Halving every count together keeps their order while stopping overflow: 1073741823 becomes
    // 536870911.
    if (r.first && r.first->hits > kWebCacheHitLimit)
        for (WebCacheEntry* x = r.first; x; x = x->next)
            x->hits /= 2;
    return result;
}

void UnpinWebCacheEntry(WebCacheEntry* entry)
{
    if (!entry || entry->pins <= 0)
        return;
    // An entry still in the list survives its last unpin; only one already dropped is freed here.
    if (--entry->pins == 0 && entry->unlinked) {
        entry->~WebCacheEntry();
        std::free(entry);
    }
}

void UpdateWebCacheEntry(const WebFileRecord& file, WebCacheRecord* record)
{
    for (WebCacheEntry* e = Or(record).first; e; e = e->next)
        if (Matches(*e, file)) {
            e->file = file;
            return;
        }
}

void RemoveWebCacheEntry(WebCacheEntry* entry, WebCacheRecord* record)
{
    // A dropped entry has already left the totals, and dropping it again would subtract its size
    // twice.
    if (entry && !entry->unlinked)
        Drop(Or(record), entry);
}

WebCacheEntry* InsertWebCacheEntry(const WebFileRecord& file, const void* bytes, int32_t length,
                                   WebCacheRecord* record)
{
    if (length < 0)
        return nullptr;
    // Header and bytes share one block, since Data() points just past the header.
    void* block = std::malloc(sizeof(WebCacheEntry) + size_t(length));
    if (!block)
        return nullptr;
    auto* e = new (block) WebCacheEntry;
    e->file = file;
    e->dataLength = length;
    e->lastAccess = TbClockGet();
    if (length > 0)
        std::memcpy(e->Data(), bytes, size_t(length));
    WebCacheRecord& r = Or(record);
    e->previous = r.last;
    (r.last ? r.last->next : r.first) = e;
    r.last = e;
    r.used += WebCacheEntrySize(length);
    ++r.count;
    return e;
}

void AddWebCacheEntry(const WebFileRecord& file, const void* data, int32_t length, WebCacheRecord* record)
{
    WebCacheRecord& r = Or(record);
    if (r.capacity == 0 || file.name[0] == 0 || length < 0)
        return;
    uint32_t hits = 1;
    for (WebCacheEntry* e = r.first; e; e = e->next)
        if (Matches(*e, file)) {
            // The count is read before Drop, which may free the entry. Dropping first also lets
            // the new bytes use the old space, and if they do not fit the old contents are gone
            // too.
            hits = e->hits;
            Drop(r, e);
            break;
        }
    if (!MakeWebCacheRoom(length, &r))
        return;
    if (WebCacheEntry* e = InsertWebCacheEntry(file, data, data ? length : 0, &r))
        e->hits = hits;
}

bool MakeWebCacheRoom(int32_t bytes, WebCacheRecord* record)
{
    WebCacheRecord& r = Or(record);
    const int64_t needed = WebCacheEntrySize(bytes);
    if (r.capacity < needed)
        return false;
    // With capacity 1000 and two entries of 392, another 100 bytes find 216 free; dropping the
    // tail leaves 608, enough for 392.
    while (r.last && int64_t(r.capacity) - r.used < needed)
        Drop(r, r.last);
    return int64_t(r.capacity) - r.used >= needed;
}

void ApplyWebCacheCapacity()
{
    WebCacheRecord& r = TheWebCache();
    const WebSettings& s = TheWebSettings();
    const int32_t capacity = s.pageCacheOn ? s.pageCacheSize : 0;
    // Evicts against the old capacity, before it is replaced. When the reduction plus overhead
    // exceeds that capacity, as when going from 1000 to 0, this call evicts nothing and the loop
    // below does the work.
    if (r.capacity >= capacity)
        MakeWebCacheRoom(r.capacity - capacity, &r);
    r.capacity = capacity;
    // What the smaller capacity cannot hold goes too: a cache turned off keeps nothing.
    while (r.last && r.used > r.capacity)
        Drop(r, r.last);
}

int32_t GetWebCacheUsage(int32_t* count, int32_t* percentage)
{
    const WebCacheRecord& r = TheWebCache();
    int32_t c = 0, p = 0;
    if (r.capacity != 0) {
        if (r.capacity < 1024) {
            // Too small to count in kilobytes: only the result says anything.
            if (count)
                *count = 0;
            if (percentage)
                *percentage = 0;
            return (r.used / 1024) * 100;
        }
        // Both sides are cut to whole kilobytes first: 1500 bytes used of 10240 give 1 * 100 / 10,
        // that is 10. The branch above keeps the divisor from being 0.
        p = (r.used / 1024) * 100 / (r.capacity / 1024);
        c = r.count;
    }
    if (count)
        *count = c;
    if (percentage)
        *percentage = p;
    return p;
}

bool GetWebCacheEntry(int32_t n, StringPtr name, int32_t* hits)
{
    WebCacheEntry* e = TheWebCache().first;
    for (int32_t i = 1; e && i < n; ++i)
        e = e->next;
    // The walk does not run for n below 1 and would leave the first entry selected, hence the
    // separate test.
    if (n < 1 || !e)
        return false;
    // Copies the length byte and the characters only, so the buffer must have room for up to 256
    // bytes.
    if (name)
        std::memcpy(name, e->file.name, size_t(e->file.name[0]) + 1);
    if (hits)
        *hits = int32_t(e->hits);
    return true;
}
