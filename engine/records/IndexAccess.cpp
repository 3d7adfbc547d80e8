/*
 * Keeps the index descriptors in memory, converts them to and from their stored bytes, and guards
 * each index with a claim. EnterIndexAccess marks the descriptor claimed and copies root, page
 * count and free list into the current EngineProcess; page code works on those copies, and
 * LeaveIndexAccess writes them back. A successful enter therefore needs its leave before other
 * processes can get the index or see the new root. The remaining functions read index facts from
 * field descriptors and walk the cached pages of one index.
 */
#include "engine/records/IndexAccess.h"

#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexPages.h"
#include "engine/records/RecordImage.h"
#include "engine/services/EngineServices.h"
#include "toolbox/ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace {

// One bit for each index number an int16_t can hold, 32768 bits in 4096 bytes; BusyBitHeld works
// on it while a descriptor is being copied in or out.
uint8_t gIndexBusy[32768 / 8];


} // namespace

std::vector<IndexDescriptor>& IndexDescriptors()
{
    static std::vector<IndexDescriptor> descriptors;
    return descriptors;
}

// Both changed bits are set from the start, so the flush writes a new descriptor. Root and free
// list keep their default of -1, an empty tree. An odd page capacity rounds down: 101 gives a half
// capacity of 50.
IndexDescriptor MakeIndexDescriptor(int16_t table, int16_t field, uint8_t keyType, int16_t alphaLength)
{
    IndexDescriptor d;
    d.keyType = keyType;
    d.flags = 0x03;
    d.halfCapacity = uint8_t(PageCapacity(keyType, alphaLength) / 2);
    d.table = table;
    d.field = field;
    return d;
}

namespace {

template <typename T> void PutOrdered(uint8_t* p, T v, bool bigEndian)
{
    if (bigEndian) {
        TbWriteBE<T>(p, v);
        return;
    }
    using U = std::make_unsigned_t<T>;
    // Shifting the unsigned form keeps negative values well defined. The low byte goes first:
    // 0x01020304 is stored as 04 03 02 01.
    U u = U(v);
    for (size_t i = 0; i < sizeof(T); ++i, u = U(u >> 8))
        p[i] = uint8_t(u & 0xFF);
}

template <typename T> T GetOrdered(const uint8_t* p, bool bigEndian)
{
    if (bigEndian)
        return TbReadBE<T>(p);
    using U = std::make_unsigned_t<T>;
    U u = 0;
    for (size_t i = sizeof(T); i-- > 0;)
        u = U((u << 8) | p[i]);
    return T(u);
}

} // namespace

// Fields are placed one by one because the stored layout has no alignment gaps: addressTable sits
// at offset 14, where a copy of the struct would have padding. The five path entries fill bytes 34
// to 43.
void EncodeIndexDescriptor(const IndexDescriptor& d, uint8_t out[kIndexDescriptorSize], bool be)
{
    std::memset(out, 0, kIndexDescriptorSize);
    PutOrdered<int32_t>(out, d.pageCount, be);
    PutOrdered<int32_t>(out + 4, d.root, be);
    PutOrdered<int32_t>(out + 8, d.freeList, be);
    out[12] = d.keyType;
    out[13] = d.state;
    PutOrdered<int32_t>(out + 14, d.addressTable, be);
    PutOrdered<int32_t>(out + 18, d.spare1, be);
    PutOrdered<int32_t>(out + 22, d.spare2, be);
    out[26] = d.flags;
    out[27] = d.halfCapacity;
    PutOrdered<int16_t>(out + 28, d.field, be);
    PutOrdered<int16_t>(out + 30, d.table, be);
    PutOrdered<int16_t>(out + 32, d.steps, be);
    for (int i = 0; i < 5; ++i)
        PutOrdered<int16_t>(out + 34 + 2 * i, d.path[i], be);
}

// Mirrors EncodeIndexDescriptor offset by offset, so the two must change together. When the input
// is too short, `d` is left untouched.
bool DecodeIndexDescriptor(const uint8_t* p, int32_t size, IndexDescriptor& d, bool be)
{
    if (size < kIndexDescriptorSize)
        return false;
    d.pageCount = GetOrdered<int32_t>(p, be);
    d.root = GetOrdered<int32_t>(p + 4, be);
    d.freeList = GetOrdered<int32_t>(p + 8, be);
    d.keyType = p[12];
    d.state = p[13];
    d.addressTable = GetOrdered<int32_t>(p + 14, be);
    d.spare1 = GetOrdered<int32_t>(p + 18, be);
    d.spare2 = GetOrdered<int32_t>(p + 22, be);
    d.flags = p[26];
    d.halfCapacity = p[27];
    d.field = GetOrdered<int16_t>(p + 28, be);
    d.table = GetOrdered<int16_t>(p + 30, be);
    d.steps = GetOrdered<int16_t>(p + 32, be);
    for (int i = 0; i < 5; ++i)
        d.path[i] = GetOrdered<int16_t>(p + 34 + 2 * i, be);
    return true;
}

namespace {

// The rare turns of a claim, kept out of line so that the claim itself stays short:
// it runs twice for every saved key.
[[gnu::noinline]] void SizeTransactionIndexes(size_t count)
{
    std::vector<EngineProcess::TransactionIndex>& t = CurrentEngineProcess().transactionIndexes;
    if (t.size() < count)
        t.resize(count);
}

[[gnu::noinline]] void WaitWhileClaimed(int16_t index)
{
    // The descriptor is looked up again on each turn, since the vector may grow and move its
    // elements while other processes run. States above 15 are those with the claim bit, 16, or a
    // higher one.
    while (IndexDescriptors()[size_t(index - 1)].state > 15)
        gEngineLater.Yield();
}

[[gnu::noinline]] void QueueDamagedIndex(int16_t index, int16_t table, int16_t field)
{
    gEngineLater.QueueIndexDelete(index, table, field);
}

} // namespace

// Returns false without claiming anything when the index number is out of range; then
// LeaveIndexAccess must not be called for it. On success the ChangeNoSwitchCount call with false
// is paired with the one with true in LeaveIndexAccess.
bool EnterIndexAccess(int16_t index)
{
    std::vector<IndexDescriptor>& all = IndexDescriptors();
    if (index < 1 || index > int16_t(all.size()))
        return false;
    ChangeNoSwitchCount(CurrentProcessNumber(), false);
    if (gEngineLater.InTransaction())
        SizeTransactionIndexes(all.size());
    if (all[size_t(index - 1)].state > 15) [[unlikely]]
        WaitWhileClaimed(index);
    // Taken after the wait, because a reference from before it could point at moved storage.
    IndexDescriptor& d = all[size_t(index - 1)];
    d.state = kIndexStateClaimed;
    BusyBitHeld busy(gIndexBusy, index);
    EngineProcess& p = CurrentEngineProcess();
    p.currentIndex = index;
    p.lowerPagePriorities = false;
    p.doubleHalfCapacity = int16_t(2 * d.halfCapacity);
    p.pageCount = d.pageCount;
    p.rootPage = d.root;
    p.freeListHead = d.freeList;
    p.keyType = d.keyType;
    return true;
}

// Ends the claim named by the process's currentIndex, whose sign is ignored. With no valid index
// there it just resets the field.
void LeaveIndexAccess()
{
    EngineProcess& p = CurrentEngineProcess();
    int16_t index = int16_t(std::abs(p.currentIndex));
    std::vector<IndexDescriptor>& all = IndexDescriptors();
    if (index < 1 || index > int16_t(all.size())) {
        p.currentIndex = 0;
        return;
    }
    IndexDescriptor& d = all[size_t(index - 1)];
    bool damaged;
    {
        BusyBitHeld busy(gIndexBusy, index);
        // The changed bit is set when one of the three values differs, so a claim that only read
        // pages causes no write of the descriptor.
        if (p.pageCount != d.pageCount || p.rootPage != d.root || p.freeListHead != d.freeList) {
            d.pageCount = p.pageCount;
            d.root = p.rootPage;
            d.freeList = p.freeListHead;
            d.flags |= kIndexDescriptorChanged;
        }
        // A claim sets the state to 16; finding 1 here means it was replaced during the claim.
        // That state is reset to free, whereas otherwise just the claim bit is cleared.
        damaged = d.state == kIndexStateDamaged;
        d.state = damaged ? uint8_t(kIndexStateFree) : uint8_t(d.state & ~kIndexStateClaimed);
    }
    // Queued after the busy bit and the claim are released, as the deletion has to claim the index
    // itself.
    if (damaged) [[unlikely]]
        QueueDamagedIndex(index, d.table, d.field);
    p.currentIndex = 0;
    ChangeNoSwitchCount(CurrentProcessNumber(), true);
}

// Type 5 is not among these, so a descriptor made for an indexable field cannot be taken for a
// deleted slot, whose key type is 5.
bool FieldTypeIndexable(Handle fieldArray, int16_t field)
{
    switch (FieldArrayType(fieldArray, field)) {
    case 0:
    case 1:
    case 4:
    case 6:
    case 8:
    case 9:
    case 11:
    case 24:
    case 25:
        return true;
    default:
        return false;
    }
}

// The stored number counts only while the indexed flag is set; a missing descriptor, a type that
// cannot be indexed or a clear flag all give -1.
int16_t FieldIndexNumber(Handle fieldArray, int16_t field)
{
    uint8_t* d = FieldDescriptorAt(fieldArray, field);
    if (d == nullptr || !FieldTypeIndexable(fieldArray, field))
        return -1;
    uint16_t flags;
    int16_t index;
    std::memcpy(&flags, d + kFdFlags, 2);
    std::memcpy(&index, d + kFdIndex, 2);
    return (flags & kFieldFlagIndexed) ? index : int16_t(-1);
}

namespace {

struct Counting {
    int32_t keys = 0;
    int32_t pages = 0;
};

void CountPage(int32_t, Handle h, void* context)
{
    auto* c = static_cast<Counting*>(context);
    c->keys += PageKeyCount(h);
    c->pages += 1;
}

struct Adjusting {
    int16_t delta;
};

// Leaves alone pages being resized or written, pinned pages, and pages with priority 0 or less.
// The others stay within 1 to 10: priority 3 with delta -5 becomes 1, and 8 with delta 4 becomes
// 10. The lower bound keeps an adjusted page from dropping to a priority that later calls would
// skip.
void AdjustPage(int32_t, Handle h, void* context)
{
    if (h == CacheHeapState().handleBeingResized || gEngineLater.CacheManagerWriting(h))
        return;
    uint8_t* p = reinterpret_cast<uint8_t*>(*h);
    int16_t priority, pins;
    std::memcpy(&priority, p + kPgPriority, 2);
    std::memcpy(&pins, p + kPgPins, 2);
    if (priority <= 0 || pins > 0)
        return;
    int32_t v = std::clamp<int32_t>(priority + static_cast<Adjusting*>(context)->delta, 1, 10);
    priority = int16_t(v);
    std::memcpy(p + kPgPriority, &priority, 2);
}

} // namespace

// Returns the number of keys on the cached pages, not in the whole index; `pages` may be null.
int32_t CountCachedIndexPages(int16_t index, int32_t* pages)
{
    Counting c;
    ForEachCachedIndexPage(index, CountPage, &c);
    if (pages)
        *pages = c.pages;
    return c.keys;
}

void AdjustIndexPagePriorities(int16_t index, int16_t delta)
{
    Adjusting a { delta };
    ForEachCachedIndexPage(index, AdjustPage, &a);
}
