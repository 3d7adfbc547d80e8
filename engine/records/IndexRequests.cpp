/*
 * Keeps the index descriptors and the queue of index work in step with the table structure. Fields
 * are identified by a FieldReference, a table plus a path of subtable fields, so queued requests,
 * descriptors and field arrays can be matched without comparing handles. The queue functions only
 * append, drop or cancel requests in the state that Indexing returns, and wake the cache manager
 * after adding one. CreateIndexDescriptor and DeleteIndex do the work on the data file and on the
 * descriptor list, where an index number is the position plus one.
 */
#include "engine/records/IndexRequests.h"

#include "engine/records/CacheManager.h"

#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/IndexPages.h"
#include "engine/records/RecordImage.h"
#include "engine/services/EngineServices.h"

#include <algorithm>
#include <cstring>

namespace {

// Allocation and release both derive their block count from this, 2048 / 512 = 4 blocks, so the
// two must keep agreeing.
constexpr int32_t kAddressTableBytes = 2048;

template <typename T> T Get(const void* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

int16_t ArrayTable(Handle fa) { return Get<int16_t>(reinterpret_cast<uint8_t*>(*fa) + kFaTable); }

bool Same(const IndexRequest& r, const FieldReference& ref) { return IndexRequestsEqual(r.reference, ref); }

FieldReference ReferenceOfDescriptor(const IndexDescriptor& d)
{
    FieldReference ref;
    ref.field = d.field;
    ref.table = d.table;
    // The clamp keeps the loop inside the five path slots whatever step count the descriptor
    // holds.
    ref.depth = std::clamp<int16_t>(d.steps, 0, 5);
    for (int k = 0; k < ref.depth; ++k)
        ref.path[k] = d.path[k];
    return ref;
}

// Only the front request is looked at: a build counts as running when it stands there with kind
// kRequestCreating.
bool Running(const FieldReference& ref)
{
    IndexingState& s = Indexing();
    return !s.queue.empty() && s.queue.front().kind == kRequestCreating && Same(s.queue.front(), ref);
}

} // namespace

IndexingState& Indexing()
{
    static IndexingState state;
    return state;
}

int32_t IndexPageCapacity(uint8_t keyType, int16_t alphaLength) { return PageCapacity(keyType, alphaLength); }

// The references' own kind is left out of the comparison, and only the path steps within depth
// count, so leftovers beyond it do not matter.
bool IndexRequestsEqual(const FieldReference& a, const FieldReference& b)
{
    if (a.table != b.table || a.field != b.field || a.depth != b.depth)
        return false;
    for (int k = 0; k < std::clamp<int16_t>(a.depth, 0, 5); ++k)
        if (a.path[k] != b.path[k])
            return false;
    return true;
}

// Depth-first search by handle identity. The path grows by one step on the way down and is taken
// back after a failed branch, so a false result leaves depth as it was on entry. If the wanted
// array hangs under field 3 of the subtable in field 7, the path ends as 7, 3 with depth 2.
bool FindSubtablePath(Handle fa, Handle sub, int16_t field, FieldReference& ref)
{
    if (fa == sub) {
        ref.field = field;
        return true;
    }
    if (ref.depth >= 5)
        return false;
    for (int16_t i = 1; i <= FieldArrayCount(fa); ++i) {
        if (FieldArrayType(fa, i) != kFieldSubtable)
            continue;
        ref.path[ref.depth++] = i;
        if (FindSubtablePath(FieldArraySubtable(fa, i), sub, field, ref))
            return true;
        ref.path[--ref.depth] = 0;
    }
    return false;
}

// When no search finds the array, the result is a depth 0 reference with the array's own table
// number, which ResolveReference rejects if no such table exists.
FieldReference ReferenceOf(Handle fa, int16_t field)
{
    FieldReference ref;
    ref.field = field;
    int16_t table = ArrayTable(fa);
    ref.table = table;
    TableEntry* t = TableEntryOf(table);
    if (t != nullptr && t->fieldArray != fa) {
        FieldReference path;
        path.table = table;
        if (FindSubtablePath(t->fieldArray, fa, field, path))
            ref = path;
    } else if (t == nullptr) {
        // A subtable's array carries no table number: its table is the one holding it.
        for (int16_t n = 1; n <= int16_t(TableEntries().size()); ++n) {
            FieldReference path;
            path.table = n;
            if (FindSubtablePath(TableEntryOf(n)->fieldArray, fa, field, path))
                return path;
        }
    }
    return ref;
}

// The inverse of ReferenceOf. Each step must still be a subtable field and the last field must
// exist; on failure the result is null and the caller's field is left untouched.
Handle ResolveReference(const FieldReference& ref, int16_t* field)
{
    TableEntry* t = TableEntryOf(ref.table);
    if (t == nullptr || ref.depth < 0 || ref.depth > 5)
        return nullptr;
    Handle fa = t->fieldArray;
    for (int k = 0; k < ref.depth && fa != nullptr; ++k) {
        if (FieldArrayType(fa, ref.path[k]) != kFieldSubtable)
            return nullptr;
        fa = FieldArraySubtable(fa, ref.path[k]);
    }
    if (fa == nullptr || ref.field < 1 || ref.field > FieldArrayCount(fa))
        return nullptr;
    *field = ref.field;
    return fa;
}

int16_t CreateIndexDescriptor(uint8_t keyType, const FieldReference& ref, int16_t alphaLength)
{
    int16_t error = 0;
    // The blocks are taken before the descriptor list is touched, so a failed allocation leaves
    // the list unchanged.
    int32_t table = gEngineDataFile.AllocateDataBlocks(kAddressTableBytes / 512, &error);
    if (table == 0) {
        ReportEngineError(error != 0 ? error : int16_t(-9999));
        return -1;
    }
    IndexDescriptor d = MakeIndexDescriptor(ref.table, ref.field, keyType, alphaLength);
    d.addressTable = table;
    d.flags = 0x03;
    d.halfCapacity = uint8_t(IndexPageCapacity(keyType, alphaLength) / 2);
    d.steps = ref.depth;
    for (int k = 0; k < 5; ++k)
        d.path[k] = ref.path[k];
    std::vector<IndexDescriptor>& all = IndexDescriptors();
    // The flush writes the new descriptor with the data file's index records.
    MarkCacheDirty();
    // A deleted slot is reused before the list grows, which leaves the numbers of the other
    // indexes as they are.
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].keyType == kIndexKeyDeleted) {
            all[i] = d;
            return int16_t(i + 1);
        }
    }
    all.push_back(d);
    // The descriptor area grew by a 512-byte unit: every descriptor is written again.
    if (all.size() * kIndexDescriptorSize / 512 != (all.size() - 1) * kIndexDescriptorSize / 512 ||
        all.size() == 1)
        for (IndexDescriptor& each : all)
            each.flags |= 0x03;
    return int16_t(all.size());
}

void DeleteIndex(int16_t index)
{
    std::vector<IndexDescriptor>& all = IndexDescriptors();
    if (index < 1 || index > int16_t(all.size()))
        return;
    struct Pages {
        std::vector<int32_t> numbers;
    } cached;
    // Page numbers are collected first and dropped afterwards, so the page tables are not changed
    // while they are being walked.
    ForEachCachedIndexPage(
        index, [](int32_t page, Handle, void* c) { static_cast<Pages*>(c)->numbers.push_back(page); }, &cached);
    for (int32_t page : cached.numbers)
        DropCachedIndexPage(page, index);
    IndexDescriptor& d = all[size_t(index - 1)];
    // A descriptor already deleted has address table -1 and takes the other branch, so a repeated
    // deletion frees no blocks twice.
    if (d.addressTable >= 8715) {
        for (int32_t page = 0; page < d.pageCount; ++page) {
            int32_t address = gEngineDataFile.ReadIndexPageAddress(index, page);
            if (address <= 0)
                continue;
            // The stored page's own counts give its length.
            uint8_t head[4] = {};
            int32_t blocks = 1;
            if (gEngineDataFile.ReadAt(address, 0, head, 4) == 0) {
                // Both counts are big-endian. Bytes 04 00 00 32 give 1024 data bytes and 50 keys:
                // 8 + 1024 + 200 = 1232 bytes, hence 3 blocks. If the read fails, the count stays
                // at 1.
                int32_t dataSize = (head[0] << 8) | head[1];
                int32_t count = (head[2] << 8) | head[3];
                blocks = std::max<int32_t>(1, StoredPageBlocks(8 + dataSize + 4 * count));
            }
            gEngineDataFile.FreeDataBlocks(address, blocks);
        }
        // The loop above looks up page addresses through this index, so its page table and address
        // blocks go only after it.
        gEngineDataFile.DropIndexPageTable(index);
        gEngineDataFile.FreeDataBlocks(d.addressTable, kAddressTableBytes / 512);
    } else {
        gEngineDataFile.DropIndexPageTable(index);
    }
    // The descriptor stays in the list as a free slot, since erasing it would renumber every later
    // index.
    d.addressTable = -1;
    d.keyType = kIndexKeyDeleted;
    d.pageCount = 0;
    d.root = -1;
    d.freeList = -1;
    d.flags |= 0x03;
    MarkCacheDirty();
}

void RunPendingIndexDeletions()
{
    // Requests made by QueueIndexBuild keep index 0, which DeleteIndex ignores. Clearing the queue
    // afterwards discards those builds too.
    for (const IndexRequest& r : Indexing().queue)
        DeleteIndex(r.index);
    Indexing().queue.clear();
}

void QueueIndexBuild(Handle fa, int16_t field, int16_t fill, bool allowSorting)
{
    FieldReference ref = ReferenceOf(fa, field);
    // A waiting or running build of the same field absorbs the new request, whose fill and sorting
    // choice are then ignored. A queued deletion does not, so the build lines up behind it.
    for (const IndexRequest& r : Indexing().queue)
        if ((r.kind == kRequestCreate || r.kind == kRequestCreating) && Same(r, ref))
            return;
    IndexRequest r;
    r.fill = fill;
    r.allowSorting = allowSorting ? 1 : 0;
    r.reference = ref;
    r.kind = kRequestCreate;
    Indexing().queue.push_back(r);
    WakeCacheManager(); // it starts the indexing process
}

void QueueEveryIndexBuild()
{
    for (const TableEntry& t : TableEntries()) {
        if (t.fieldArray == nullptr)
            continue;
        // Only the tables' own fields are visited; the loop does not descend into subtables.
        for (int16_t f = 1; f <= FieldArrayCount(t.fieldArray); ++f)
            if (FieldIndexNumber(t.fieldArray, f) >= 1)
                QueueIndexBuild(t.fieldArray, f);
    }
}

void QueueIndexDeletion(int16_t index)
{
    std::vector<IndexDescriptor>& all = IndexDescriptors();
    if (index < 1 || index > int16_t(all.size()))
        return;
    FieldReference ref = ReferenceOfDescriptor(all[size_t(index - 1)]);
    IndexingState& s = Indexing();
    // A running build is not removed from the queue here, only flagged to be abandoned; the
    // deletion is queued behind it.
    if (Running(ref))
        s.cancel = true;
    // Walking backwards lets an element be erased without shifting those still to visit. With a
    // deletion followed by a waiting build of the same field, the build is erased, then the
    // deletion is found and no second one is added.
    for (size_t k = s.queue.size(); k-- > 0;) {
        IndexRequest& r = s.queue[k];
        if (!Same(r, ref))
            continue;
        if (r.kind == kRequestCreate) {
            s.queue.erase(s.queue.begin() + long(k));
        } else if (r.kind == kRequestDelete || r.kind == kRequestDeleting) {
            return;
        }
    }
    IndexRequest r;
    r.index = index;
    r.reference = ref;
    r.kind = kRequestDelete;
    s.queue.push_back(r);
    WakeCacheManager();
}

// Takes back builds only: waiting ones leave the queue, a running one is flagged, and deletions of
// the same field stay queued.
void DropIndexRequest(const FieldReference& ref)
{
    IndexingState& s = Indexing();
    if (Running(ref))
        s.cancel = true;
    s.queue.erase(std::remove_if(s.queue.begin(), s.queue.end(),
                                 [&](const IndexRequest& r) { return r.kind == kRequestCreate && Same(r, ref); }),
                  s.queue.end());
}

void DropIndexRequestsForField(Handle fa, int16_t field) { DropIndexRequest(ReferenceOf(fa, field)); }
