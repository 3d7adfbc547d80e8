/*
 * Inserts, deletes and checks keys in B-tree indexes whose pages are fetched by number and changed
 * through handles. An insertion goes down to a leaf and carries split entries back up; a deletion
 * goes down the same way and refills pages that fall below half. InsertIndexKey and DeleteIndexKey
 * pick the tree: the index itself, or in a transaction the process's private trees of added and
 * removed keys. Errors raise the process's abort flag, which the recursive steps test before they
 * go on. A page from GetIndexPage has to be released or discarded by the function that fetched it.
 */
#include "engine/records/BTree.h"
#include "engine/records/CachePurge.h"

#include "engine/records/CacheHeap.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/RecordImage.h"
#include "engine/services/EngineServices.h"
#include "framework/text/TextCompare.h"
#include "host/Extended80.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

uint8_t* Bytes(Handle h) { return reinterpret_cast<uint8_t*>(*h); }

// Called n in the functions below. A page holds at most 2n entries, and one other than the root at
// least n: 4 to 8 when doubleHalfCapacity is 8.
int32_t HalfCapacity() { return CurrentEngineProcess().doubleHalfCapacity / 2; }

KeyEntry Entry(Handle page, int32_t k)
{
    KeyEntry e;
    DecodeEntry(page, k, e);
    return e;
}

void MarkRepair(Handle page) { Bytes(page)[kPgFlags] |= 2; }

bool Aborted() { return CurrentEngineProcess().abortFlag; }

// Index 3 has its trees in element 2. The list grows when an index is first used in a transaction,
// and a current index below 1 is taken as 1.
EngineProcess::TransactionIndex& TransactionTrees()
{
    EngineProcess& ep = CurrentEngineProcess();
    size_t i = size_t(std::max<int16_t>(ep.currentIndex, 1) - 1);
    if (ep.transactionIndexes.size() <= i)
        ep.transactionIndexes.resize(i + 1);
    return ep.transactionIndexes[i];
}

// Gives a page back: its blocks to the data file and its number to the free-page list,
// or, for a private page, its slot in the process's page table.
void DiscardPage(int32_t number, Handle h)
{
    EngineProcess& ep = CurrentEngineProcess();
    int16_t index = ep.currentIndex;
    // While an index change is under way the page does not go onto the free list here;
    // DiscardIndexPageAtEnd takes it instead.
    if (IndexChangeUnderWay()) {
        DiscardIndexPageAtEnd(number, h);
        return;
    }
    if (ep.privateMode) {
        // The table's entry is dropped when it holds this very handle. Otherwise the handle is
        // disposed of alone and the entry is left as it is.
        if (FindPrivateIndexPage(number, index) == h)
            DropPrivateIndexPage(number, index);
        else
            DisposeCacheHandle(h);
        return;
    }
    FreeIndexPage(h);
    if (FindCachedIndexPage(number, index, false) == h)
        DropCachedIndexPage(number, index);
    else
        DisposeCacheHandle(h);
    // The free pages form a chain through their address entries, with the next page's number
    // stored negative. With page 12 at the head, the entry of the freed page gets -12; with no
    // head it gets the end mark. The head moves after the entry is stored, so an error leaves the
    // old chain whole.
    int32_t link = ep.freeListHead >= 0 ? -ep.freeListHead : kFreePageListEnd;
    if (int16_t err = gEngineDataFile.SetIndexPageAddress(index, number, link); err != noErr) {
        ReportEngineError(err);
        return;
    }
    ep.freeListHead = number;
}

// ---- insertion ------------------------------------------------------------------

struct Insertion {
    Insertion(const KeyValue& k, int32_t r) : ep(CurrentEngineProcess()), key(k), record(r)
    {
        // Key type 0 is the text key, the one kind that needs the text order.
        if (k.type == 0)
            order = TextOrderRun::Current();
    }
    // The process and the text order stay the same through one insertion: asked for once.
    EngineProcess& ep;
    TextOrderRun order;
    const KeyValue& key;
    int32_t record;
    // True while an entry is on its way up. It is set below a leaf and cleared by the page that
    // has room; if it is still true above the root, the tree needs a new root.
    bool grow = false;
    // The entry to be placed in the next page up. Its child is the page to the right of it.
    KeyEntry promoted;
};

// Puts the entry behind the first r entries of the page, or splits a full page and leaves
// in.promoted the entry for the page above.
void InsertIntoPage(int32_t number, Handle page, int32_t r, Insertion& in)
{
    int32_t n = in.ep.doubleHalfCapacity / 2;
    if (PageKeyCount(page) < 2 * n) {
        // An entry that fails to go in leaves the page as it was; only a write-back
        // that may fail after it needs the page kept.
        const int32_t size = KeyEntrySize(in.promoted.value);
        if (size == 0 || IndexPageWriteBackMayFail(page, size, 1))
            KeepIndexPage(number, page);
        if (!InsertEntry(page, r + 1, in.promoted)) {
            ReportEngineError(memFullErr);
            return;
        }
        in.grow = false;
        WriteBackIndexPage(number, page);
        return;
    }
    KeepIndexPage(number, page);
    int32_t split = -1;
    Handle other = nullptr;
    if (NewIndexPage(&split, &other) != noErr) {
        in.grow = false;
        return;
    }
    KeyEntry promoted;
    // With n = 4, a full page of 8 and the new entry make 9. As no page may fall below n, they
    // divide into 4 that stay, one that is promoted and 4 for the new page.
    if (!SplitPageEntries(page, r, in.promoted, n, other, promoted)) {
        ReportEngineError(memFullErr);
        in.grow = false;
        ReleaseIndexPage(other);
        return;
    }
    // The subtree right of the promoted entry holds the keys just before the new page's first one,
    // so it becomes that page's leftmost child. The promoted entry is then free to point to the
    // new page. The order of these two lines matters.
    SetPageLeftmost(other, promoted.child);
    promoted.child = split;
    WriteBackIndexPage(split, other);
    WriteBackIndexPage(number, page);
    ReleaseIndexPage(other);
    in.promoted = promoted;
}

void InsertIntoTree(int32_t number, Insertion& in)
{
    if (in.ep.abortFlag)
        return;
    // There is no page below a leaf, so the new entry starts its way up from here. New keys
    // therefore enter at leaf level, and the leaves stay at one depth.
    if (number == -1) {
        in.grow = true;
        in.promoted = KeyEntry { in.record, -1, in.key };
        // A text key keeps at most 80 characters, the same limit as in KeyFromFieldBytes.
        if (in.key.type == 0 && in.promoted.value.alpha[0] > 80)
            in.promoted.value.alpha[0] = 80;
        return;
    }
    Handle page = nullptr;
    if (GetIndexPage(number, &page) != noErr)
        return;
    int32_t child = -1;
    const int32_t hi = FindInsertPlace(in.key, page, in.record, &in.order, &child);
    InsertIntoTree(child, in);
    // grow is still false when the entry found room further down, and then this page stays as it
    // is.
    if (in.grow && !in.ep.abortFlag)
        InsertIntoPage(number, page, hi, in);
    ReleaseIndexPage(page);
}

// Inserts below root and adds a level when an entry comes out of the top. root is a reference, so
// the tree's owner sees the new root page.
void InsertInto(int32_t& root, const KeyValue& key, int32_t record)
{
    Insertion in(key, record);
    InsertIntoTree(root, in);
    if (!in.grow || Aborted())
        return;
    int32_t number = -1;
    Handle page = nullptr;
    if (NewIndexPage(&number, &page) != noErr)
        return;
    // The old root becomes the child left of the single entry. For an empty tree root is -1, which
    // makes the new page a leaf.
    SetPageLeftmost(page, root);
    if (!AppendEntry(page, in.promoted)) {
        ReportEngineError(memFullErr);
        DiscardPage(number, page);
        return;
    }
    // Changed after the entry is in the page, so a failure above leaves the old root in force.
    root = number;
    WriteBackIndexPage(number, page);
    ReleaseIndexPage(page);
}

// ---- deletion -------------------------------------------------------------------

void Store(Handle page, const std::vector<KeyEntry>& entries)
{
    if (!StorePageEntries(page, entries))
        ReportEngineError(memFullErr);
}

// Child `a` of parent `c` (the leftmost child when s = 0, else entry s's child) has one
// key fewer than d: borrow from a sibling or merge with it.
void RebalanceChild(int32_t cNumber, Handle c, int32_t aNumber, int32_t s, bool& shrink)
{
    // Here a has n - 1 entries. A neighbour with entries to spare gives some through the parent;
    // one with just n is merged with a and the separator into one page of 2n.
    if (Aborted())
        return;
    int32_t n = HalfCapacity();
    Handle a = nullptr, b = nullptr;
    if (GetIndexPage(aNumber, &a) != noErr)
        return;
    // Each page that takes part is kept before its first change; the sibling follows once it is
    // known.
    KeepIndexPage(aNumber, a);
    KeepIndexPage(cNumber, c);
    MarkRepair(a);
    MarkRepair(c);
    std::vector<KeyEntry> parent = PageEntries(c);
    std::vector<KeyEntry> left = PageEntries(a);
    // parent[s] is the entry right after a, so its child is a's right neighbour. If there is no
    // such entry, a is the last child and the left neighbour is used.
    if (s < int32_t(parent.size())) {
        KeyEntry separator = parent[size_t(s)];
        int32_t bNumber = separator.child;
        if (GetIndexPage(bNumber, &b) != noErr) {
            ReleaseIndexPage(a);
            return;
        }
        KeepIndexPage(bNumber, b);
        MarkRepair(b);
        std::vector<KeyEntry> right = PageEntries(b);
        int32_t mb = int32_t(right.size());
        // k counts the entries that leave the right page. With n = 4 and 6 entries there, k is 1:
        // the separator comes down, the first entry rises, and the pages end with 4 and 5. With 8
        // entries k is 2, giving 5 and 6. With 4 entries k is 0, and the pages merge.
        int32_t k = (mb - n + 1) / 2;
        // The separator now stands in a, in front of what was b's leftmost subtree, so it takes
        // that subtree. This has to be read before b gets a new leftmost child below.
        separator.child = PageLeftmost(b);
        left.push_back(separator);
        if (k > 0) {
            left.insert(left.end(), right.begin(), right.begin() + (k - 1));
            KeyEntry risen = right[size_t(k - 1)];
            // The subtree behind the risen entry stays in b as its leftmost child, and the entry
            // itself then points to b.
            SetPageLeftmost(b, risen.child);
            risen.child = bNumber;
            parent[size_t(s)] = risen;
            right.erase(right.begin(), right.begin() + k);
            Store(a, left);
            Store(b, right);
            Store(c, parent);
            // Borrowing swaps one parent entry for another, so the parent keeps its size and
            // nothing is left to repair above.
            shrink = false;
            WriteBackIndexPage(aNumber, a);
            WriteBackIndexPage(bNumber, b);
            WriteBackIndexPage(cNumber, c);
            ReleaseIndexPage(b);
        } else {
            left.insert(left.end(), right.begin(), right.end());
            parent.erase(parent.begin() + s);
            Store(a, left);
            Store(c, parent);
            // A merge takes the separator out of the parent, which may now be too small itself.
            // The caller repairs it one level up.
            shrink = int32_t(parent.size()) < n;
            WriteBackIndexPage(aNumber, a);
            WriteBackIndexPage(cNumber, c);
            DiscardPage(bNumber, b);
        }
        ReleaseIndexPage(a);
        return;
    }
    // `a` is the last child: the left sibling gives or takes.
    int32_t bNumber = s == 1 ? PageLeftmost(c) : parent[size_t(s - 2)].child;
    if (GetIndexPage(bNumber, &b) != noErr) {
        ReleaseIndexPage(a);
        return;
    }
    KeepIndexPage(bNumber, b);
    MarkRepair(b);
    std::vector<KeyEntry> before = PageEntries(b);
    KeyEntry separator = parent[size_t(s - 1)];
    // mb includes the separator. With n = 4 and 6 entries in the left page, mb is 7 and k is 1:
    // the separator goes down to a, the sixth entry rises, and the pages end with 4 and 5. With 4
    // entries mb is 5 and k is 0, so the pages merge.
    int32_t mb = int32_t(before.size()) + 1;
    int32_t k = (mb - n) / 2;
    // The separator goes in front of a's entries, so a's old leftmost subtree now follows it. Read
    // before a gets a new leftmost child.
    separator.child = PageLeftmost(a);
    if (k > 0) {
        std::vector<KeyEntry> moved(before.begin() + (mb - k), before.end()); // entries mb-k+1 .. mb-1
        moved.push_back(separator);
        left.insert(left.begin(), moved.begin(), moved.end());
        KeyEntry risen = before[size_t(mb - k - 1)];
        SetPageLeftmost(a, risen.child);
        risen.child = aNumber;
        parent[size_t(s - 1)] = risen;
        before.resize(size_t(mb - k - 1));
        Store(a, left);
        Store(b, before);
        Store(c, parent);
        shrink = false;
        WriteBackIndexPage(aNumber, a);
        WriteBackIndexPage(bNumber, b);
        WriteBackIndexPage(cNumber, c);
        ReleaseIndexPage(a);
    } else {
        before.push_back(separator);
        before.insert(before.end(), left.begin(), left.end());
        // Drops the parent's last entry, the one that pointed to a; a's entries now stand in b
        // behind the separator.
        parent.resize(size_t(s - 1));
        Store(b, before);
        Store(c, parent);
        shrink = int32_t(parent.size()) < n;
        WriteBackIndexPage(bNumber, b);
        WriteBackIndexPage(cNumber, c);
        DiscardPage(aNumber, a);
    }
    ReleaseIndexPage(b);
}

// Replaces entry k of the page where the key was found by its predecessor, the last
// entry of the rightmost leaf below `number`.
void ReplaceWithPredecessor(int32_t number, int32_t foundNumber, Handle found, int32_t k, bool& shrink)
{
    // An entry of an inner page cannot simply be taken out, since its child would be lost. The
    // predecessor comes from a leaf, where removing it leaves no child behind.
    if (Aborted())
        return;
    Handle page = nullptr;
    if (GetIndexPage(number, &page) != noErr)
        return;
    int32_t count = PageKeyCount(page);
    KeyEntry last = Entry(page, count);
    if (last.child == -1) {
        KeepIndexPage(foundNumber, found);
        KeepIndexPage(number, page);
        // The predecessor takes over the child of the entry it replaces, so the subtree right of
        // that entry stays in the tree.
        last.child = EntryChild(found, k);
        if (!SetEntry(found, k, last))
            ReportEngineError(memFullErr);
        WriteBackIndexPage(foundNumber, found);
        if (!TruncatePage(page, count - 1))
            ReportEngineError(memFullErr);
        shrink = count - 1 < HalfCapacity();
        WriteBackIndexPage(number, page);
    } else {
        ReplaceWithPredecessor(last.child, foundNumber, found, k, shrink);
        // On the way back each level refills the child it came from. The page where the key was
        // found is refilled by DeleteFromTree.
        if (shrink)
            RebalanceChild(number, page, last.child, count, shrink);
    }
    ReleaseIndexPage(page);
}

void DeleteFromTree(int32_t number, const KeyValue& key, int32_t record, bool& shrink)
{
    shrink = false;
    if (number == -1 || Aborted())
        return;
    Handle page = nullptr;
    if (GetIndexPage(number, &page) != noErr)
        return;
    int32_t lo = 1, hi = PageKeyCount(page);
    while (hi >= lo) {
        int32_t mid = (lo + hi) / 2;
        int16_t c = CompareKeyWithEntry(key, page, mid, record, true);
        // On a match both bounds move, which ends the search with lo two above hi. A match at 4
        // leaves hi at 3 and lo at 5, so the entry is hi + 1. Without a match the bounds end one
        // apart.
        if (c == 0 || c == 2)
            hi = mid - 1;
        if (c == 0 || c == 1)
            lo = mid + 1;
    }
    // The child left of the found entry, or of the gap where the key would be. It is the way down
    // in a search and the place of the predecessor after a match.
    int32_t child = hi == 0 ? PageLeftmost(page) : EntryChild(page, hi);
    if (lo - hi < 2) {
        DeleteFromTree(child, key, record, shrink);
        if (shrink)
            RebalanceChild(number, page, child, hi, shrink);
    } else if (child == -1) {
        // Removing never fails; keeping the page first is needed only when writing it
        // back may fail, or when it goes below half (its neighbours change then).
        if (PageKeyCount(page) - 1 < HalfCapacity() ||
            IndexPageWriteBackMayFail(page, -KeyEntrySize(Entry(page, hi + 1).value), -1))
            KeepIndexPage(number, page);
        if (!RemoveEntry(page, hi + 1))
            ReportEngineError(memFullErr);
        // The caller, which knows the parent, does the refilling.
        shrink = PageKeyCount(page) < HalfCapacity();
        WriteBackIndexPage(number, page);
    } else {
        ReplaceWithPredecessor(child, number, page, hi + 1, shrink);
        if (shrink)
            RebalanceChild(number, page, child, hi, shrink);
    }
    ReleaseIndexPage(page);
}

void DeleteFrom(int32_t& root, const KeyValue& key, int32_t record)
{
    bool shrink = false;
    DeleteFromTree(root, key, record, shrink);
    if (!shrink || Aborted() || root == -1)
        return;
    Handle page = nullptr;
    if (GetIndexPage(root, &page) != noErr)
        return;
    // The root may hold fewer than n entries, as it has no neighbour to borrow from; it goes when
    // it is empty.
    if (PageKeyCount(page) > 0) {
        ReleaseIndexPage(page);
        return;
    }
    int32_t old = root;
    // The one child left becomes the root, and the tree loses a level. An empty leaf has -1 there,
    // which makes the tree empty.
    root = PageLeftmost(page);
    DiscardPage(old, page);
}

// True for a record the running build of this index has not come to. Its key is left to the build.
bool BuildSkips(int32_t record)
{
    const IndexBuildPosition& build = CurrentIndexBuild();
    return build.index != 0 && build.index == CurrentEngineProcess().currentIndex && record > build.record;
}

} // namespace

bool ProcessInTransaction() { return CurrentEngineProcess().inTransaction || gEngineLater.InTransaction(); }

IndexBuildPosition& CurrentIndexBuild()
{
    // One position for the whole program; index 0 means that no build is running.
    static IndexBuildPosition position;
    return position;
}

// Gives an upper estimate, in bytes, of the room one key change may take, and 0 for an index
// number out of range.
int64_t IndexKeyChangeRoom(int16_t index)
{
    const std::vector<IndexDescriptor>& all = IndexDescriptors();
    if (index < 1 || size_t(index) > all.size())
        return 0;
    const IndexDescriptor& d = all[size_t(index) - 1];
    const int32_t half = std::max<int32_t>(d.halfCapacity, 1);
    const int64_t page = int64_t(StoredPageBlocks(LargestStoredPageBytes(d.keyType, 2 * half))) * kPageBlock;
    // Levels: a page below the root has at least half + 1 children, the root two;
    // one more for a new root.
    int64_t levels = 2;
    // With half = 4 and 100 pages, reach goes 2, 10, 50, 250 and levels ends at 5.
    for (int64_t reach = 2; reach < int64_t(d.pageCount); reach *= half + 1)
        ++levels;
    // An insertion: each page of its path moved to a larger place and split (the new
    // page first one block, then moved), a new root; a deletion: each page of its
    // path and a sibling moved. Then the page addresses' own tables: a new page of
    // them and a larger list.
    constexpr int64_t kAddressPageRoom = 2 * 4096;
    return (levels + 1) * (kPageBlock + page) + levels * page + 2 * levels * page + kAddressPageRoom;
}

void InsertIndexKey(const KeyValue& key, int32_t record)
{
    CacheReserveAtEnd reserve;
    EngineProcess& ep = CurrentEngineProcess();
    if (ep.abortFlag || ep.currentIndex < 1)
        return;
    if (ep.privateMode) {
        InsertInto(TransactionTrees().removedRoot, key, record);
        return;
    }
    if (ProcessInTransaction()) {
        // Private mode sends page work to the process's own pages, so the index itself stays
        // untouched during the transaction.
        ep.privateMode = true;
        // A stored record may have had this key removed earlier in the transaction, and that
        // removal is taken back here. Temporary record numbers have no such entry, since
        // DeleteIndexKey does not make one for them.
        if (record < kFirstTemporaryRecord)
            DeleteFrom(TransactionTrees().removedRoot, key, record);
        InsertInto(TransactionTrees().addedRoot, key, record);
        CurrentEngineProcess().privateMode = false;
        return;
    }
    if (BuildSkips(record))
        return;
    // A change that stops half-way is undone: the index stays as it was.
    const bool undoable = BeginIndexChange();
    InsertInto(ep.rootPage, key, record);
    // Called when BeginIndexChange returned true, and told by the abort flag whether to undo the
    // change.
    if (undoable)
        EndIndexChange(CurrentEngineProcess().abortFlag);
}

void DeleteIndexKey(const KeyValue& key, int32_t record)
{
    CacheReserveAtEnd reserve;
    EngineProcess& ep = CurrentEngineProcess();
    if (ep.abortFlag || ep.currentIndex < 1)
        return;
    if (ep.privateMode) {
        DeleteFrom(TransactionTrees().removedRoot, key, record);
        return;
    }
    if (ProcessInTransaction()) {
        ep.privateMode = true;
        // The mirror of the insertion: the removal is noted for a stored record, and a key added
        // earlier in the transaction is taken out of the added tree.
        if (record < kFirstTemporaryRecord)
            InsertInto(TransactionTrees().removedRoot, key, record);
        DeleteFrom(TransactionTrees().addedRoot, key, record);
        CurrentEngineProcess().privateMode = false;
        return;
    }
    if (BuildSkips(record))
        return;
    const bool undoable = BeginIndexChange();
    DeleteFrom(ep.rootPage, key, record);
    if (undoable)
        EndIndexChange(CurrentEngineProcess().abortFlag);
}

bool FieldKeyValue(Handle fieldArray, Handle image, int16_t field, KeyValue& key)
{
    FieldEntry e = ImageEntry(image, field);
    uint8_t type = e.type;
    // Without a field array the type in the image is trusted; with one, a disagreement gives no
    // key.
    if (fieldArray != nullptr && FieldArrayType(fieldArray, field) != type)
        return false;
    // Read in place: every save asks it for each indexed field.
    const uint8_t* value = nullptr;
    int32_t size = 0;
    if (RecordFieldBytesInPlace(image, field, &value, &size))
        return KeyFromFieldBytes(type, value, size, key);
    // Reached when the value cannot be read in place; the bytes are then copied out.
    std::vector<uint8_t> bytes;
    if (!GetRecordFieldBytes(image, field, bytes))
        return false;
    return KeyFromFieldBytes(type, bytes.data(), int32_t(bytes.size()), key);
}

bool KeyFromFieldBytes(uint8_t type, const uint8_t* bytes, int32_t size, KeyValue& key)
{
    // Cleared first, so the members this type does not use hold the same values in each key.
    key = KeyValue {};
    key.type = type;
    switch (type) {
    case kFieldAlpha: {
        // The first byte is the text's length. A length of 120 is cut to 80, and a value without
        // bytes gives an empty key.
        uint8_t length = std::min<uint8_t>(size <= 0 ? 0 : bytes[0], 80);
        key.alpha[0] = length;
        std::memcpy(key.alpha + 1, bytes + 1, length);
        return true;
    }
    case kFieldRealValue:
        if (size < 10)
            return false;
        // The stored number is a ten-byte extended real; the key holds it as a double.
        key.real = HostExtended80ToDouble(bytes, Extended80Order::LittleEndian);
        return true;
    case kFieldDateValue:
        if (size < 6)
            return false;
        std::memcpy(key.date, bytes, 6);
        return true;
    case kFieldBooleanValue:
    case kFieldIntegerValue:
        if (size < 2)
            return false;
        std::memcpy(&key.i16, bytes, 2);
        return true;
    case kFieldLongValue:
    case kFieldTimeValue:
        if (size < 4)
            return false;
        std::memcpy(&key.i32, bytes, 4);
        return true;
    case kFieldInteger64:
        if (size < 8)
            return false;
        std::memcpy(&key.i64, bytes, 8);
        return true;
    default:
        return false;
    }
}

// Follows path through nested subtables, one step per call, and adds the key of field for each
// innermost subrecord. With the path 3, 1 it goes through the subrecords of field 3 and, in each,
// those of field 1. The keys carry the number of the main record, so one record can add the same
// key several times.
void IndexRecordKeys(Handle fieldArray, Handle image, int16_t field, const int16_t* path, int16_t steps,
                     int32_t record)
{
    if (image == nullptr || CurrentEngineProcess().abortFlag)
        return;
    if (steps <= 0) {
        KeyValue key;
        if (FieldKeyValue(fieldArray, image, field, key))
            InsertIndexKey(key, record);
        return;
    }
    Handle sub = FieldArraySubtable(fieldArray, path[0]);
    for (Handle r = FirstSubrecord(image, path[0]); r != nullptr && !CurrentEngineProcess().abortFlag;
         r = NextSubrecord(r))
        IndexRecordKeys(sub, r, field, path + 1, int16_t(steps - 1), record);
}

// ---- the index check ----------------------------------------------------------------

namespace {

struct Walk {
    Walk(int16_t i, bool s) : index(i), subtable(s) {}
    int16_t index;
    bool subtable;
    bool ok = true;
    bool progress = false;
    // Set by the first leaf reached; the later ones have to lie at the same depth.
    int32_t leafDepth = -1;
    IndexShape shape;
};

// Keys of the page must lie between the separators around it (strictly by record
// number for equal keys, as the page's own order).
bool Bounded(const KeyEntry& e, const KeyEntry* low, const KeyEntry* high, bool subtable)
{
    // Says whether x comes behind y, with the record number deciding between equal keys. In a
    // subtable index two entries may agree in both, because several subrecords of one record can
    // hold the same value.
    auto after = [&](const KeyEntry& x, const KeyEntry& y) {
        int16_t c = CompareKey(x.value, y, -1, true);
        if (c != 0)
            return c == 1;
        return subtable ? x.record >= y.record : x.record > y.record;
    };
    return (low == nullptr || after(e, *low)) && (high == nullptr || after(*high, e));
}

void WalkPage(Walk& w, int32_t number, const KeyEntry* low, const KeyEntry* high, int32_t depth, bool root)
{
    if (!w.ok || Aborted())
        return;
    Handle page = nullptr;
    if (GetIndexPage(number, &page) != noErr) {
        w.ok = false;
        return;
    }
    // A copy of the entries, so the page can be released before the walk goes down. The bounds
    // handed to the children point into this copy, which lives until they return.
    std::vector<KeyEntry> entries = PageEntries(page);
    int32_t leftmost = PageLeftmost(page);
    if (!CheckIndexPage(page, w.index, low ? low->record : -1, w.subtable) ||
        (!root && entries.empty()) || int32_t(entries.size()) > CurrentEngineProcess().doubleHalfCapacity)
        w.ok = false;
    // Either each child of a page is -1, as in a leaf, or none is.
    for (const KeyEntry& e : entries)
        if (!Bounded(e, low, high, w.subtable) || (leftmost == -1) != (e.child == -1))
            w.ok = false;
    w.shape.pages += 1;
    w.shape.keys += int32_t(entries.size());
    if (w.progress)
        gEngineQueries.UpdateProgress(w.shape.pages, 999999, false);
    if (!root)
        w.shape.smallestPage = std::min<int32_t>(w.shape.smallestPage, int32_t(entries.size()));
    w.shape.depth = std::max(w.shape.depth, depth);
    ReleaseIndexPage(page);
    if (leftmost == -1) {
        if (w.leafDepth == -1)
            w.leafDepth = depth;
        else if (w.leafDepth != depth)
            w.ok = false;
        return;
    }
    // n entries have n + 1 children. Each lies between its two neighbouring entries; the first
    // takes over this page's lower bound and the last its upper one.
    for (size_t k = 0; k <= entries.size() && w.ok; ++k) {
        int32_t child = k == 0 ? leftmost : entries[k - 1].child;
        const KeyEntry* lo = k == 0 ? low : &entries[k - 1];
        const KeyEntry* hi = k == entries.size() ? high : &entries[k];
        WalkPage(w, child, lo, hi, depth + 1, false);
    }
}

// Needs a current index of at least 1, since that number picks the descriptor. CheckIndex and
// MeasureIndex make sure of it in their own ways.
bool WalkClaimed(IndexShape* shape, bool progress)
{
    EngineProcess& ep = CurrentEngineProcess();
    IndexDescriptor& d = IndexDescriptors()[size_t(ep.currentIndex - 1)];
    Walk w(ep.currentIndex, d.steps > 0);
    w.progress = progress;
    w.shape.smallestPage = 1 << 30;
    if (ep.rootPage != -1)
        WalkPage(w, ep.rootPage, nullptr, nullptr, 1, true);
    // The large start value is still there when no page below the root was seen, and 0 is reported
    // then.
    if (w.shape.smallestPage == 1 << 30)
        w.shape.smallestPage = 0;
    if (shape)
        *shape = w.shape;
    return w.ok && !ep.abortFlag;
}

} // namespace

// Enters the index itself and leaves it again whatever the walk finds.
bool CheckIndex(int16_t index)
{
    if (!EnterIndexAccess(index))
        return false;
    gEngineQueries.OpenProgress(std::string(), 0, 0);
    bool ok = WalkClaimed(nullptr, true);
    gEngineQueries.CloseProgress();
    LeaveIndexAccess();
    return ok;
}

// Works on the index the caller has already entered, shows no progress and does not leave it.
bool MeasureIndex(IndexShape& shape)
{
    if (CurrentEngineProcess().currentIndex < 1)
        return false;
    return WalkClaimed(&shape, false);
}
