/*
 * Carries out queued requests to create or delete indexes. IndexingProcess takes them from the
 * front of the queue in Indexing(), one at a time, and passes each to BuildRequestedIndex or
 * DeleteRequestedIndex. A build first tries, where allowed, to sort all keys and load the tree
 * from the leaves up, and otherwise inserts the keys record by record. The field descriptor's
 * index number and flag are kept in step with the outcome, and stop requests travel through the
 * flags in Indexing().
 */
#include "engine/records/IndexBuild.h"

#include "app/Scheduler.h"
#include "engine/records/BTree.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordLocks.h"
#include "engine/database/CurrentSelections.h"
#include "engine/records/SelectionSort.h"
#include "engine/services/EngineServices.h"
#include "engine/services/EntryServices.h"
#include "host/DialogProvider.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <cstring>

namespace {

template <typename T> void Put(void* p, T v) { std::memcpy(p, &v, sizeof v); }

bool Ending() { return Sched().quitAll != 0; }

// Changes the field array in memory only; SaveFieldList has to follow for the change to be stored.
// Other flag bits are kept.
void SetFieldIndex(Handle fa, int16_t field, int16_t index, bool indexed)
{
    uint8_t* d = FieldDescriptorAt(fa, field);
    if (d == nullptr)
        return;
    Put<int16_t>(d + kFdIndex, index);
    uint16_t flags;
    std::memcpy(&flags, d + kFdFlags, 2);
    flags = indexed ? uint16_t(flags | kFieldFlagIndexed) : uint16_t(flags & ~kFieldFlagIndexed);
    Put<uint16_t>(d + kFdFlags, flags);
}

// A slot may hold no record, so the slot count alone does not answer this. The search ends at the
// first slot with an address of 0 or more and no error.
bool HasRecords(int16_t table)
{
    for (int32_t r = 0; r < gEngineDataFile.RecordSlotCount(table); ++r) {
        int32_t size = 0;
        int16_t error = 0;
        if (gEngineDataFile.ReadRecordAddress(r, table, &size, &error) >= 0 && error == 0)
            return true;
    }
    return false;
}

bool SortingBuildDisabled()
{
    // The resource is looked up once, on the first call, and the answer holds until the program
    // ends.
    static const bool disabled = TbResourceGet("insy"_os, 1) != nullptr;
    return disabled;
}

// The build's token: every record loads whatever the table's load group.
struct InternalToken {
    InternalToken() { gEngineLater.SetInternalDesignerToken(true); }
    ~InternalToken() { gEngineLater.SetInternalDesignerToken(false); }
};

// "Building the index of " and the field's name.
std::string BuildTitle(const FieldReference& ref)
{
    Str255 text;
    TbStringListGetItem(text, 12, 2);
    std::string title(reinterpret_cast<const char*>(text + 1), text[0]);
    int16_t field = 0;
    Handle fa = ResolveReference(ref, &field);
    // The name is a length-prefixed string, and the cap of 31 limits what is read if the length
    // byte is larger.
    if (const uint8_t* d = fa != nullptr ? FieldDescriptorAt(fa, field) : nullptr)
        title.append(reinterpret_cast<const char*>(d + 1), std::min<size_t>(d[0], 31));
    return title;
}

// A stop from the progress window counts only for a Designer or the Administrator.
bool StopAsked(const FieldReference& ref, bool stopPressed = false)
{
    IndexingState& s = Indexing();
    bool pressed = stopPressed || gEngineLater.IndexBuildStopRequested();
    // The dialog opens only after a press by a permitted user and not while the program is ending.
    // `stopped` records that choice, so that BuildRequestedIndex does not answer a stop with a
    // second attempt. A declined dialog still returns true if the build was cancelled meanwhile.
    if (pressed && gEngineLater.UserIsDesignerOrAdministrator() && !Ending() && StopIndexingDialog(ref) == 1) {
        s.stopped = true;
        return true;
    }
    return s.cancel || Ending();
}

} // namespace

// Half capacity d plus p percent of it, with at least one of the 2d places left free. For d = 50,
// p = 50 gives 75 keys, while p = 100 gives 99 rather than 100.
int32_t BulkLoadKeysPerPage(int32_t d, int32_t p)
{
    return std::min(d + (d * p) / 100, 2 * d - 1);
}

// Works out how many levels n keys need at f keys a page, and how many keys each level keeps. For
// n = 8 and f = 2, one page holds 2 and two levels hold 2 + 2 * 3 = 8, so there are 2 levels. Of
// the 8 keys 8 / 3 = 2 go up as separators and 6 stay in the leaves, giving items of 6, 2 and a
// closing 0.
BulkLoadPlan PlanBulkLoad(int32_t n, int32_t f)
{
    BulkLoadPlan plan;
    if (f < 1)
        f = 1;
    plan.levels = 1;
    if (n > f) {
        // The capacity of the last level tried can exceed 32 bits even though n does not.
        int64_t capacity = f, power = 1;
        while (capacity < n) {
            power *= f + 1;
            capacity += int64_t(f) * power;
            plan.levels += 1;
        }
    }
    int64_t nj = n;
    for (int32_t j = 0; j <= plan.levels; ++j) {
        int64_t up = nj / (f + 1);
        int64_t items = nj - up - ((nj > 0 && nj % (f + 1) == 0) ? 1 : 0);
        plan.items.push_back(int32_t(std::max<int64_t>(0, items)));
        nj = up;
    }
    return plan;
}

// Returns 1 to stop and 0 to go on. "bStop" ends the current build only; "bStopAll", or the
// program ending while the dialog was open, also sets stopAll, which makes IndexingProcess drop
// the rest of the queue.
int16_t StopIndexingDialog(const FieldReference&)
{
    IndexingState& s = Indexing();
    DialogVariables variables;
    FormDialogAnswer answer = RunFormDialog("StopIndexing", variables);
    if (answer.button == "bStopAll" || Ending()) {
        s.stopAll = true;
        return 1;
    }
    s.stopAll = false;
    return answer.button == "bStop" ? 1 : 0;
}

// Takes the index off whichever fields name it, in all tables and their subtables, and saves only
// the tables that changed.
void ClearFieldIndexFlags(int16_t index)
{
    for (int16_t t = 1; t <= int16_t(TableEntries().size()); ++t) {
        bool changed = false;
        std::vector<Handle> arrays { TableEntryOf(t)->fieldArray };
        // Subtables found on the way are appended to the list being walked, so the loop counts
        // positions and copies the handle; an iterator would not survive push_back.
        for (size_t k = 0; k < arrays.size(); ++k) {
            Handle fa = arrays[k];
            for (int16_t i = 1; fa != nullptr && i <= FieldArrayCount(fa); ++i) {
                if (FieldArrayType(fa, i) == kFieldSubtable) {
                    arrays.push_back(FieldArraySubtable(fa, i));
                } else if (FieldIndexNumber(fa, i) == index) {
                    SetFieldIndex(fa, i, -1, false);
                    changed = true;
                }
            }
        }
        if (changed)
            gEngineLater.SaveFieldList(t);
    }
}

namespace {

// The index number in a field is believed only if the descriptor there agrees on type, table,
// field and the whole subtable path. Path entries beyond the depth are not compared.
bool DescriptorMatches(Handle fa, int16_t field, int16_t index)
{
    const std::vector<IndexDescriptor>& all = IndexDescriptors();
    if (index < 1 || size_t(index) > all.size())
        return false;
    const IndexDescriptor& d = all[size_t(index - 1)];
    const FieldReference ref = ReferenceOf(fa, field);
    if (d.keyType == kIndexKeyDeleted || d.keyType != FieldArrayType(fa, field) || d.table != ref.table ||
        d.field != ref.field || d.steps != ref.depth)
        return false;
    for (int k = 0; k < std::clamp<int16_t>(ref.depth, 0, 5); ++k)
        if (d.path[k] != ref.path[k])
            return false;
    return true;
}

int32_t QueueUnmatched(Handle fa, int16_t table, int depth, bool* changed)
{
    int32_t queued = 0;
    // Table fields are at depth 0, and a stored path has room for five steps, so deeper subtables
    // are not visited.
    if (fa == nullptr || depth > 5)
        return 0;
    for (int16_t f = 1; f <= FieldArrayCount(fa); ++f) {
        if (FieldArrayType(fa, f) == kFieldSubtable) {
            queued += QueueUnmatched(FieldArraySubtable(fa, f), table, depth + 1, changed);
            continue;
        }
        int16_t index = FieldIndexNumber(fa, f);
        uint8_t* d = FieldDescriptorAt(fa, f);
        uint16_t flags = 0;
        std::memcpy(&flags, d + kFdFlags, 2);
        if (!(flags & kFieldFlagIndexed) || !FieldTypeIndexable(fa, f) || DescriptorMatches(fa, f, index))
            continue;
        // With number and flag cleared, FieldIndexNumber gives -1 for the field, so the unmatched
        // index is not used while the build waits in the queue.
        SetFieldIndex(fa, f, -1, false);
        *changed = true;
        QueueIndexBuild(fa, f, 50, true);
        ++queued;
    }
    return queued;
}

} // namespace

int32_t QueueBuildsOfUnmatchedIndexes()
{
    int32_t queued = 0;
    for (int16_t t = 1; t <= int16_t(TableEntries().size()); ++t) {
        bool changed = false;
        queued += QueueUnmatched(TableEntryOf(t)->fieldArray, t, 0, &changed);
        if (changed)
            gEngineLater.SaveFieldList(t);
    }
    return queued;
}

// Goes through all the descriptors instead of ending at the first match, so several left for the
// same field are all removed.
void DeleteIndexOnField(const FieldReference& ref)
{
    std::vector<IndexDescriptor>& all = IndexDescriptors();
    for (size_t i = 0; i < all.size(); ++i) {
        const IndexDescriptor& d = all[i];
        if (d.keyType == kIndexKeyDeleted || d.table != ref.table || d.field != ref.field || d.steps != ref.depth)
            continue;
        // The fields let go of the number before the slot is deleted, so none is left naming a
        // deleted index.
        ClearFieldIndexFlags(int16_t(i + 1));
        DeleteIndex(int16_t(i + 1));
    }
}

void DeleteRequestedIndex(IndexRequest& request)
{
    std::vector<IndexDescriptor>& all = IndexDescriptors();
    int16_t index = request.index;
    if (index < 1 || index > int16_t(all.size()) || all[size_t(index - 1)].keyType == kIndexKeyDeleted)
        return;
    Indexing().structureBusy = true;
    // Waits for the process holding the index, looking the descriptor up again after each yield
    // because the table may have moved.
    while (IndexDescriptors()[size_t(index - 1)].state > 15)
        gEngineLater.Yield();
    // Only the state is set, without EnterIndexAccess: other processes wait in their own claim
    // until it is set free below, and no copied root is written back over the deleted descriptor.
    IndexDescriptors()[size_t(index - 1)].state = kIndexStateClaimed;
    ClearFieldIndexFlags(index);
    DeleteIndex(index);
    IndexDescriptors()[size_t(index - 1)].state = kIndexStateFree;
    Indexing().structureBusy = false;
}

// Empties the tree, then locks and loads each record in turn and inserts its keys. The index is
// claimed for one record at a time, so other processes can use it in between. Returns false if
// stopped or aborted, leaving the partial tree for the caller to delete.
bool BuildIndexByRecords(const FieldReference& ref, int16_t index)
{
    int16_t field = 0;
    Handle fa = ResolveReference(ref, &field);
    if (fa == nullptr || !EnterIndexAccess(index))
        return false;
    EngineProcess& ep = CurrentEngineProcess();
    CurrentIndexBuild() = { index, -1 };
    // These are the process's copies; LeaveIndexAccess notices the difference and stores the empty
    // tree in the descriptor.
    ep.rootPage = -1;
    ep.freeListHead = -1;
    ep.pageCount = 0;
    LeaveIndexAccess();
    bool ok = true;
    Handle tableArray = TableEntryOf(ref.table)->fieldArray;
    ScopedProgress progress(BuildTitle(ref));
    // The slot count is read again on each turn, so slots added during the build are reached too.
    for (int32_t r = 0; r < gEngineDataFile.RecordSlotCount(ref.table); ++r) {
        bool pressed = progress.Update(r + 1, gEngineDataFile.RecordSlotCount(ref.table));
        if (StopAsked(ref, pressed)) {
            CurrentEngineProcess().abortFlag = true;
            ok = false;
            break;
        }
        int32_t size = 0;
        int16_t error = 0;
        if (gEngineDataFile.ReadRecordAddress(r, ref.table, &size, &error) < 0 || error != 0)
            continue;
        CurrentIndexBuild().record = r;
        // `told` lets the waiting message appear once, not on every retry. The wait can be
        // stopped, otherwise a record held for long would hold up the build without a way out.
        for (bool told = false; !gEngineLater.LockRecord(ref.table, r); told = true) {
            if (!told) {
                // "Waiting for a record locked by process " and its number.
                Str255 text;
                TbStringListGetItem(text, 171, 10);
                progress.Message(std::string(reinterpret_cast<const char*>(text + 1), text[0]) +
                                 std::to_string(RecordLocker(ref.table, r)));
            }
            gEngineLater.Yield();
            if (StopAsked(ref)) {
                ok = false;
                break;
            }
        }
        // Leaves before the load and unlock below, since the lock was not obtained.
        if (!ok)
            break;
        GotoRecord(r, ref.table);
        Handle image = TableState(ref.table).image;
        // Loading may fail to make r the current record; its keys are then not inserted, as the
        // image could belong to another record.
        if (TableState(ref.table).currentRecord == r && image != nullptr && EnterIndexAccess(index)) {
            // For a subfield the path is followed from the table's own field array, whereas a
            // table field is read straight from `fa`.
            IndexRecordKeys(ref.depth > 0 ? tableArray : fa, image, field, ref.path, ref.depth, r);
            LeaveIndexAccess();
        }
        // Unload and unlock come before the abort check, so an aborted build does not leave the
        // record locked.
        UnloadRecord(ref.table);
        gEngineLater.UnlockRecord(r, ref.table);
        if (CurrentEngineProcess().abortFlag) {
            ok = false;
            break;
        }
    }
    CurrentIndexBuild() = {};
    return ok;
}

// Needs a field of the table itself, since it sorts by ref.field alone; BuildRequestedIndex checks
// for depth 0. The index stays claimed during the whole load, and the table's selection, used for
// sorting, ends up empty.
bool BuildIndexBySorting(const FieldReference& ref, int16_t index, int16_t fill, bool* noRoom)
{
    *noRoom = false;
    ScopedProgress progress(BuildTitle(ref));
    std::vector<KeyValue> keys;
    if (!SortAllRecordsByField(ref.table, ref.field, keys) || Indexing().cancel || Ending()) {
        // A stop pressed while sorting follows the build's stop rules.
        if (SortWasStopped())
            StopAsked(ref, true);
        SetSelectionSize(ref.table, 0);
        return false;
    }
    // Runs parallel to `keys`: the record at k is the one that holds the key at k.
    std::vector<int32_t> records = SelectionRecords(ref.table);
    if (!EnterIndexAccess(index))
        return false;
    EngineProcess& ep = CurrentEngineProcess();
    CurrentIndexBuild() = { index, -1 };
    int32_t f = BulkLoadKeysPerPage(ep.doubleHalfCapacity / 2, fill);
    int32_t n = int32_t(records.size());
    BulkLoadPlan plan = PlanBulkLoad(n, f);
    // The page being filled on one level, with levels[0] the leaves. `placed` counts the keys put
    // on the level over all its pages, not just the open one.
    struct Level {
        int32_t number = -1;
        Handle page = nullptr;
        int32_t placed = 0;
    };
    std::vector<Level> levels(1);
    bool ok = NewIndexPage(&levels[0].number, &levels[0].page) == 0;
    if (ok)
        ep.rootPage = levels[0].number;
    // Clearing `page` tells the closing loop that this page has already been written and released.
    auto finish = [&](Level& l) {
        WriteBackIndexPage(l.number, l.page);
        ReleaseIndexPage(l.page);
        l.page = nullptr;
    };
    for (int32_t k = 0; k < n && ok; ++k) {
        // With f = 2 and keys 1 to 8, keys 1 and 2 fill leaf A. Key 3 goes up with new leaf B as
        // its child, into a root whose leftmost page is A. Keys 4 and 5 fill B, 6 joins the root
        // with leaf C as its child, and 7 and 8 fill C.
        KeyEntry item { records[size_t(k)], -1, keys[size_t(k)] };
        Level& leaf = levels[0];
        if (leaf.placed < plan.items[0] && PageKeyCount(leaf.page) < f) {
            ok = AppendEntry(leaf.page, item);
            leaf.placed += 1;
            continue;
        }
        // The item goes up as a separator with a new leaf to its right.
        int32_t previous = leaf.number;
        finish(leaf);
        if (NewIndexPage(&leaf.number, &leaf.page) != 0) {
            ok = false;
            break;
        }
        item.child = leaf.number;
        for (size_t j = 1; ok; ++j) {
            if (j == levels.size()) {
                Level top;
                if (NewIndexPage(&top.number, &top.page) != 0) {
                    ok = false;
                    break;
                }
                // The new top page starts with the page just finished one level below as its
                // leftmost child; without it the keys loaded so far could not be reached from the
                // root.
                SetPageLeftmost(top.page, previous);
                ep.rootPage = top.number;
                levels.push_back(top);
            }
            // Taken after push_back, which may move the levels; `leaf` must not be used from there
            // on for the same reason.
            Level& l = levels[j];
            bool planUsed = j < plan.items.size() && l.placed >= plan.items[j];
            if (PageKeyCount(l.page) < (planUsed ? f - 1 : f)) {
                ok = AppendEntry(l.page, item);
                l.placed += 1;
                break;
            }
            // Full: a new page of this level, the item one level up.
            previous = l.number;
            finish(l);
            if (NewIndexPage(&l.number, &l.page) != 0) {
                ok = false;
                break;
            }
            // Keys of the item's child are greater than the item, so that child becomes the
            // leftmost of the new page, and the item goes up pointing to the new page instead.
            SetPageLeftmost(l.page, item.child);
            item.child = l.number;
        }
        if (Ending() || Indexing().cancel)
            ok = false;
        if (ok && StopAsked(ref, progress.Update(k + 1, n))) {
            ep.abortFlag = true;
            ok = false;
        }
    }
    // Runs after a failure too, so no page stays held when the claim ends.
    for (Level& l : levels)
        if (l.page != nullptr)
            finish(l);
    // The caller does not fall back to the record build in this case.
    if (ep.abortFlag && ep.pendingError == -9999)
        *noRoom = true;
    ok = ok && !ep.abortFlag;
    SetSelectionSize(ref.table, 0);
    CurrentIndexBuild() = {};
    LeaveIndexAccess();
    return ok;
}

// Creates the descriptor, marks the field, and fills the tree by sorting or by records. A failed
// build takes the number off the field and deletes the index.
void BuildRequestedIndex(IndexRequest& request)
{
    int16_t field = 0;
    Handle fa = ResolveReference(request.reference, &field);
    if (fa == nullptr)
        return;
    IndexingState& s = Indexing();
    int16_t table = request.reference.table;
    uint8_t type = FieldArrayType(fa, field);
    if (s.stopAll || !FieldTypeIndexable(fa, field)) {
        SetFieldIndex(fa, field, -1, false);
        gEngineLater.SaveFieldList(table);
        return;
    }
    uint8_t* d = FieldDescriptorAt(fa, field);
    // The length is stored low byte first: bytes 44 and 1 give 44 + 256 = 300.
    int16_t alphaLength = int16_t(d[kFdAlphaLength] | (d[kFdAlphaLength + 1] << 8));
    int16_t index = CreateIndexDescriptor(type, request.reference, alphaLength);
    if (index < 0)
        return;
    SetFieldIndex(fa, field, index, true);
    s.cancel = false;
    s.stopped = false;
    ClearEngineError();
    bool ok = false;
    bool sorting = request.allowSorting && !SortingBuildDisabled() &&
                   HasRecords(table) && request.reference.depth == 0;
    if (sorting) {
        bool noRoom = false;
        ok = BuildIndexBySorting(request.reference, index, request.fill, &noRoom);
        // A second attempt, by records, is made only when sorting failed by itself, not after a
        // stop, a cancel, the program ending or a lack of room.
        if (!ok && !noRoom && !s.cancel && !s.stopped && !Ending()) {
            ClearEngineError();
            // Start the record build from an empty tree.
            DeleteIndex(index);
            index = CreateIndexDescriptor(type, request.reference, alphaLength);
            SetFieldIndex(fa, field, index, true);
            ok = index > 0 && BuildIndexByRecords(request.reference, index);
        }
    } else {
        ok = BuildIndexByRecords(request.reference, index);
    }
    if (ok) {
        gEngineLater.SaveFieldList(table);
        return;
    }
    if (Ending()) {
        // Here the indexed flag stays set without a number. A flagged field that matches no
        // descriptor is what QueueUnmatched looks for and queues again.
        Put<int16_t>(FieldDescriptorAt(fa, field) + kFdIndex, -1);
    } else {
        SetFieldIndex(fa, field, -1, false);
        gEngineLater.SaveFieldList(table);
    }
    // The second CreateIndexDescriptor may have failed, leaving no index to delete.
    if (index > 0)
        DeleteIndex(index);
}

void IndexingProcess()
{
    IndexingState& s = Indexing();
    s.stopAll = false;
    // Lives until the function returns, so the token is taken back on every way out.
    InternalToken token;
    for (int k = 0; k < 4; ++k)
        gEngineLater.Yield();
    while (!s.queue.empty() && !Ending()) {
        while (s.paused && !Ending()) {
            gEngineLater.WaitTicks(60);
            gEngineLater.Yield();
        }
        IndexRequest& front = s.queue.front();
        if (front.kind == kRequestCreate) {
            // The request stays at the front while it is worked on, and its changed kind shows
            // that it has begun.
            front.kind = kRequestCreating;
            DeleteIndexOnField(front.reference);
            // Fetched anew and copied, as the queue may change while the build yields, which would
            // leave `front` pointing at moved or removed entries.
            IndexRequest copy = s.queue.front();
            BuildRequestedIndex(copy);
        } else if (front.kind == kRequestDelete) {
            front.kind = kRequestDeleting;
            IndexRequest copy = front;
            DeleteRequestedIndex(copy);
        }
        // The queue may have been emptied during the work.
        if (!s.queue.empty())
            s.queue.erase(s.queue.begin());
        // A cancel applies to one request and must not stop the next.
        s.cancel = false;
        if (s.stopAll)
            break;
    }
    if (s.stopAll)
        s.queue.clear();
}

void StartIndexing()
{
    gEngineDurability.IndexingProcess = IndexingProcess;
    gEngineDurability.IndexRequestsQueued = [] { return !Indexing().queue.empty(); };
    // LeaveIndexAccess comes here for an index marked damaged. The answer is true only if the
    // queue grew, so a request that was not added gives false.
    gEngineLater.QueueIndexDelete = [](int16_t index, int16_t, int16_t) {
        size_t before = Indexing().queue.size();
        QueueIndexDeletion(index);
        return Indexing().queue.size() > before;
    };
}
