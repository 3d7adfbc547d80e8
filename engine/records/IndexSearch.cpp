/*
 * Runs queries, key searches, distinct-value walks and aggregates over the B-tree indexes, and
 * turns their hits into selections, named sets, record lists or counts. A scan walks pages from a
 * root and marks records in the current process's QuerySets, which a delivery step later converts
 * and frees. Inside a transaction the shared tree is combined with two private trees: removed keys
 * cancel shared hits and added keys contribute their own. The scans work on the index named by
 * currentIndex, so an index must be claimed with EnterIndexAccess before them and given back with
 * LeaveIndexAccess after.
 */
#include "engine/records/IndexSearch.h"

#include "app/ProcessTable.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/RecordBitmaps.h"
#include "engine/records/BTree.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/StoredBytes.h"
#include "engine/services/EngineServices.h"
#include "framework/formats/FormatSettings.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <set>

// Sets or clears one bit while keeping two things in step: `bits`, the number of set bits, and
// `touched`, the words that left zero since the last Reset. Negative numbers are ignored, so a
// record of -1 does no harm here. Setting past the end grows the set; clearing past the end does
// nothing.
void RecordSet::Set(int32_t n, bool on)
{
    if (n < 0)
        return;
    size_t w = size_t(n) / 64;
    if (w >= words.size()) {
        if (!on)
            return;
        words.resize(w + 1, 0);
    }
    const uint64_t bit = uint64_t(1) << (n % 64);
    const uint64_t was = words[w];
    const uint64_t now = on ? was | bit : was & ~bit;
    // Leaving early when nothing changes keeps `bits` exact, because setting the same record twice
    // must count once.
    if (now == was)
        return;
    words[w] = now;
    bits += on ? 1 : -1;
    // A word that was emptied and filled again is listed twice, which costs Reset a second write
    // of zero and nothing else. With fewer than eight words the quotient below is 0, so the first
    // touch already switches to clearing everything.
    if (was == 0 && !touchedAll) {
        // Past an eighth of the words, clearing them all is as quick as one by one.
        if (touched.size() >= words.size() / 8) {
            touchedAll = true;
            touched.clear();
        } else {
            touched.push_back(uint32_t(w));
        }
    }
}

// Empties the set and sizes it for `count` records, rounded up to whole words: 65 records take (65
// + 63) / 64 = 2 words. When the size is unchanged and the touched list is complete, just the
// listed words are zeroed, so a small result in a large table is cheap to clear.
void RecordSet::Reset(int32_t count)
{
    const size_t size = (size_t(std::max(0, count)) + 63) / 64;
    if (size == words.size() && !touchedAll) {
        for (uint32_t w : touched)
            words[w] = 0;
    } else {
        words.assign(size, 0);
    }
    touched.clear();
    touchedAll = false;
    bits = 0;
}

int32_t RecordSet::Count() const { return int32_t(bits); }

// Lists the set records in ascending order. `w &= w - 1` removes the lowest set bit, so the inner
// loop runs once per record rather than once per bit.
std::vector<int32_t> RecordSet::Records() const
{
    std::vector<int32_t> out;
    for (size_t i = 0; i < words.size(); ++i)
        for (uint64_t w = words[i]; w != 0; w &= w - 1)
            out.push_back(int32_t(i * 64 + size_t(__builtin_ctzll(w))));
    return out;
}

// Gives the lowest and highest record in the set. An empty set answers false and leaves both
// outputs unchanged. With bits 3 and 10 set in word 1 and nothing else, low is 64 + 3 = 67 and
// high is 64 + 63 - 53 = 74.
bool RecordSet::Span(int32_t& low, int32_t& high) const
{
    size_t first = 0;
    while (first < words.size() && words[first] == 0)
        ++first;
    if (first == words.size())
        return false;
    size_t last = words.size() - 1;
    while (words[last] == 0)
        --last;
    low = int32_t(first * 64) + __builtin_ctzll(words[first]);
    high = int32_t(last * 64) + 63 - __builtin_clzll(words[last]);
    return true;
}

// Builds a bitmap handle sized for the table, which the caller must dispose with
// DisposeCacheHandle. Null means that the handle could not be made or sized; nothing is left
// allocated then.
Handle RecordSet::ToBitmap(int16_t table) const
{
    Handle h = NewCacheHandle(0, kCacheKindSelection);
    if (h == nullptr)
        return nullptr;
    if (!ResizeSetToTable(h, table)) {
        DisposeCacheHandle(h);
        return nullptr;
    }
    // The bitmap's byte n / 8 holds bit n % 8 from the least significant bit.
    uint8_t* out = reinterpret_cast<uint8_t*>(*h);
    // The copy stops at the shorter of the two, so bits beyond the table's bitmap are dropped.
    // Byte 9, for example, is the second byte of word 1 and carries records 72 to 79.
    const size_t n = std::min(words.size() * 8, size_t(GetCacheHandleSize(h)));
    for (size_t at = 0; at < n; ++at)
        out[at] = uint8_t(words[at / 8] >> (8 * (at % 8)));
    return h;
}

namespace {

struct ProcessQueries {
    QuerySets sets;
    int32_t limit = 0;
    QueryBounds bounds;
    QueryDestination destination;
    bool progress = false;
};

// Query state by process number; an entry comes into being on first use. Map nodes do not move
// when others are added, so a reference or pointer to one process's state stays valid until that
// entry is erased.
std::map<int16_t, ProcessQueries>& AllQueries()
{
    static std::map<int16_t, ProcessQueries> all;
    return all;
}

ProcessQueries& Queries() { return AllQueries()[CurrentProcessNumber()]; }

uint8_t* Bytes(Handle h) { return reinterpret_cast<uint8_t*>(*h); }

KeyEntry Entry(Handle page, int32_t k)
{
    KeyEntry e;
    DecodeEntry(page, k, e);
    return e;
}

bool Aborted() { return CurrentEngineProcess().abortFlag; }
// A stop asked through the progress window.
bool Interrupted() { return CurrentEngineProcess().interruptFlag; }

struct Scan;
using HitRoutine = void (*)(Scan& scan, int32_t record);

// The state of one scan, passed down the recursion so that the limit and counters hold for the
// whole tree. A limit of 0 means no limit. `dropped` has two uses: a scan of removed keys fills it
// instead of changing the query sets, and a first-hit scan refuses the records in it.
struct Scan {
    Scan(const QueryBounds& b, HitRoutine h, int32_t l = 0) : bounds(b), hit(h), limit(l) {}
    const QueryBounds& bounds;
    HitRoutine hit;
    int32_t limit;
    int32_t found = 0;
    int32_t visited = 0;
    int32_t range = 0; // the table's record slots, for progress
    bool firstHit = false;
    std::set<int32_t>* dropped = nullptr;
    int32_t firstRecord = -1;
    KeyValue firstKey;
    QuerySets* sets = nullptr; // the process's sets, found at the first hit
    bool LimitReached() const { return limit > 0 && found >= limit; }
};

// Routes a hit to where it belongs. With `dropped` present the record is just noted there,
// whatever `on` says. Otherwise temporary records go into the transaction set, numbered from 0 by
// subtracting kFirstTemporaryRecord, and the rest go into the main set.
void Mark(Scan& scan, int32_t record, bool on)
{
    if (scan.dropped != nullptr) {
        scan.dropped->insert(record);
        return;
    }
    // Looked up once per scan, since this runs for each hit and the lookup searches the process
    // map.
    if (scan.sets == nullptr)
        scan.sets = &Queries().sets;
    QuerySets& sets = *scan.sets;
    if (record >= kFirstTemporaryRecord)
        sets.transaction.Set(record - kFirstTemporaryRecord, on);
    else
        sets.main.Set(record, on);
}

void SetHit(Scan& scan, int32_t record) { Mark(scan, record, true); }
void ClearHit(Scan& scan, int32_t record) { Mark(scan, record, false); }

// A hit outside first-hit mode.
void TakeRecord(Scan& scan, int32_t record)
{
    scan.found += 1;
    scan.hit(scan, record);
}

// A hit: in first-hit mode only a record whose bit is still set is taken.
void Take(Scan& scan, const KeyEntry& e)
{
    if (!scan.firstHit) {
        TakeRecord(scan, e.record);
        return;
    }
    if (scan.dropped != nullptr && scan.dropped->count(e.record) != 0)
        return;
    // First-hit mode keeps the record and its key in the scan itself and never calls the hit
    // routine, so a key search leaves the process's query sets alone.
    scan.found += 1;
    scan.firstRecord = e.record;
    scan.firstKey = e.value;
}

// Raises a page's priority by the number of hits on it that have a child page. Twenty such hits on
// a page of priority 10 give 10 + 20 / 16 + 1 = 12. A value outside 1 to 99 is left alone, so a
// page that has risen past 99 stays where it is.
void Boost(Handle page, int32_t innerHits)
{
    if (innerHits == 0)
        return;
    int16_t priority;
    std::memcpy(&priority, Bytes(page) + kPgPriority, 2);
    if (priority >= 1 && priority <= 99) {
        priority = int16_t(priority + innerHits / 16 + 1);
        std::memcpy(Bytes(page) + kPgPriority, &priority, 2);
    }
}

// False means there is no page to walk: the number is -1 (no subtree), the process is aborting or
// the read failed. After true the caller holds the page and must call ReleaseIndexPage.
bool FetchPage(int32_t number, Handle* page)
{
    if (number == -1 || Aborted())
        return false;
    return GetIndexPage(number, page) == noErr;
}

bool Fetch(int32_t number, Handle* page)
{
    if (!FetchPage(number, page))
        return false;
    gEngineLater.YieldIfSliceOver();
    return true;
}

// A scan's page: progress when the process shows it, else a yield at the slice's end.
bool Fetch(Scan& scan, int32_t number, Handle* page)
{
    if (!FetchPage(number, page))
        return false;
    if (!Queries().progress) {
        gEngineLater.YieldIfSliceOver();
        return true;
    }
    gEngineQueries.UpdateProgress(scan.visited, scan.range, false);
    if (Interrupted()) {
        // Callers release a page only after a true result, so it has to be given back here.
        ReleaseIndexPage(*page);
        return false;
    }
    return true;
}

// Walks a subtree in key order and takes the entries between the bounds. In these comparisons 0
// means equal, 1 that the given key lies above the entry and 2 that it lies below. The page is
// held while its subtrees are walked and is released at the single exit at the end.
void RangeScan(Scan& scan, int32_t number)
{
    if (scan.LimitReached())
        return;
    Handle page = nullptr;
    if (!Fetch(scan, number, &page))
        return;
    const QueryBounds& b = scan.bounds;
    int32_t n = PageKeyCount(page);
    // True when the page's last entry is still within the high bound. Because the entries are
    // ordered, the others are too, and the comparison with the high bound can be left out for the
    // whole page.
    bool wholeBelow = false;
    if (!b.hasHigh) {
        wholeBelow = true;
    } else if (n > 0) {
        int16_t c = CompareKeyWithEntry(b.high, page, n, -1, false);
        wholeBelow = c == 1 || (c == 0 && !b.highExclusive);
    }
    // The entries are in key order: the first one not below the low bound is found by
    // halving; the ones before it and their subtrees hold nothing of the range.
    auto notBelowLow = [&](int32_t k) {
        if (!b.hasLow)
            return true;
        int16_t c = CompareKeyWithEntry(b.low, page, k, -1, false);
        return c == 2 || (c == 0 && !b.lowExclusive);
    };
    // With keys 10, 20, 20, 30 and a low bound of 20, the search settles on entry 2; if the bound
    // is exclusive it settles on entry 4. When no entry qualifies, `first` stays n + 1, the loop
    // below does not run and just the last subtree is walked.
    int32_t first = n + 1;
    for (int32_t lo = 1, hi = n; lo <= hi;) {
        int32_t mid = (lo + hi) / 2;
        if (notBelowLow(mid)) {
            first = mid;
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    bool stopped = false;
    int32_t innerHits = 0;
    // The process stays the same across the walk (a yield comes back to it).
    const EngineProcess& process = CurrentEngineProcess();
    for (int32_t k = first; k <= n && !stopped; ++k) {
        // Keys between entries k - 1 and k live in the child of k - 1, or in the leftmost child
        // for k = 1. Even for the first entry in range this subtree is needed, as its upper part
        // may already be above the low bound.
        const int32_t left = k == 1 ? PageLeftmost(page) : EntryChild(page, k - 1);
        // A leaf's entries are read in place; an inner entry is taken before its left
        // subtree is walked, which may yield.
        if (left == -1 && !scan.firstHit) {
            scan.visited += 1;
            if (scan.LimitReached() || process.abortFlag) {
                stopped = true;
                break;
            }
            if (!wholeBelow) {
                int16_t c = CompareKeyWithEntry(b.high, page, k, -1, false);
                if (c == 2 || (c == 0 && b.highExclusive)) {
                    stopped = true;
                    break;
                }
            }
            // An entry starts with its record number, and its child page number follows four bytes
            // later; -1 there means no subtree.
            const uint8_t* entry = EntryAddress(page, k);
            TakeRecord(scan, entry == nullptr ? -1 : storedbytes::Get<int32_t>(entry));
            if (entry != nullptr && storedbytes::Get<int32_t>(entry + 4) != -1)
                innerHits += 1;
            if (scan.LimitReached())
                stopped = true;
            continue;
        }
        KeyEntry e;
        const bool decoded = left != -1 || scan.firstHit;
        if (decoded)
            DecodeEntry(page, k, e);
        scan.visited += 1;
        if (left != -1)
            RangeScan(scan, left);
        // The subtree just walked may have used up the limit or met an abort, so both are tested
        // again before this entry can be taken.
        if (scan.LimitReached() || Aborted()) {
            stopped = true;
            break;
        }
        if (!wholeBelow) {
            int16_t c = decoded ? CompareKey(b.high, e, -1, false) : CompareKeyWithEntry(b.high, page, k, -1, false);
            if (c == 2 || (c == 0 && b.highExclusive)) {
                stopped = true;
                break;
            }
        }
        if (decoded) {
            Take(scan, e);
        } else {
            e.record = EntryRecord(page, k);
            e.child = EntryChild(page, k);
            TakeRecord(scan, e.record);
        }
        if (e.child != -1)
            innerHits += 1;
        if (scan.LimitReached())
            stopped = true;
    }
    // The subtree after the last entry is still to come unless the range, the limit or an abort
    // ended the walk. A page without entries can still have a leftmost child.
    if (!stopped)
        RangeScan(scan, n == 0 ? PageLeftmost(page) : EntryChild(page, n));
    Boost(page, innerHits);
    ReleaseIndexPage(page);
}

bool Matches(const KeyValue& pattern, const KeyEntry& e) { return CompareKey(pattern, e, -1, false) == 0; }

// Tests keys against the pattern in bounds.low. A pattern that opens with a wildcard matches keys
// anywhere in the order, so no bound can narrow the walk and both sides of an entry are visited.
void PatternScan(Scan& scan, int32_t number)
{
    if (scan.LimitReached())
        return;
    Handle page = nullptr;
    if (!Fetch(scan, number, &page))
        return;
    int32_t n = PageKeyCount(page);
    const KeyValue& pattern = scan.bounds.low;
    bool uniform = false;
    if (n > 0) {
        KeyEntry first = Entry(page, 1), last = Entry(page, n);
        // If the first and last keys are the same and do not match, the whole page fails, and so
        // does everything between its entries. A page of five such entries then needs two of its
        // six subtrees, the outermost ones, where other keys may occur.
        uniform = CompareKey(first.value, last, -1, true) == 0 && !Matches(pattern, first);
    }
    if (uniform) {
        // Subtrees between equal keys hold only that key.
        scan.visited += n;
        PatternScan(scan, PageLeftmost(page));
        PatternScan(scan, Entry(page, n).child);
    } else {
        for (int32_t k = 1; k <= n && !scan.LimitReached() && !Aborted(); ++k) {
            PatternScan(scan, k == 1 ? PageLeftmost(page) : Entry(page, k - 1).child);
            if (scan.LimitReached())
                break;
            KeyEntry e = Entry(page, k);
            scan.visited += 1;
            if (Matches(pattern, e))
                Take(scan, e);
        }
        if (!scan.LimitReached())
            PatternScan(scan, n == 0 ? PageLeftmost(page) : Entry(page, n).child);
    }
    ReleaseIndexPage(page);
}

// The sorted array's values against the entries in key order.
struct ArrayCursor {
    size_t position = 0;
};

// Merges the ascending values with the ascending entries in one pass. The cursor is shared by
// reference through the recursion and moves only forward, so a value passed in one subtree is
// never looked for again; unsorted values would be missed. The scan ends when the values run out.
void ArrayScan(Scan& scan, ArrayCursor& at, int32_t number)
{
    const std::vector<KeyValue>& values = *scan.bounds.array;
    if (scan.LimitReached() || at.position >= values.size())
        return;
    Handle page = nullptr;
    if (!Fetch(scan, number, &page))
        return;
    int32_t n = PageKeyCount(page);
    int32_t innerHits = 0;
    for (int32_t k = 1; k <= n && at.position < values.size() && !scan.LimitReached() && !Aborted(); ++k) {
        KeyEntry e = Entry(page, k);
        int32_t left = k == 1 ? PageLeftmost(page) : Entry(page, k - 1).child;
        // Element not above the entry: the left subtree may hold it.
        if (left != -1 && CompareKey(values[at.position], e, -1, false) != 1)
            ArrayScan(scan, at, left);
        // Values below the entry can no longer occur and are passed over. For values 5 and 9
        // against entries 3, 5, 5, 12, both fives are hits because a hit does not move the cursor;
        // entry 12 then passes over 5 and 9 and ends the scan.
        while (at.position < values.size() && CompareKey(values[at.position], e, -1, false) == 2)
            at.position += 1;
        if (at.position >= values.size())
            break;
        scan.visited += 1;
        if (CompareKey(values[at.position], e, -1, false) == 0) {
            Take(scan, e);
            if (e.child != -1)
                innerHits += 1;
        }
    }
    if (at.position < values.size() && !scan.LimitReached())
        ArrayScan(scan, at, n == 0 ? PageLeftmost(page) : Entry(page, n).child);
    Boost(page, innerHits);
    ReleaseIndexPage(page);
}

// Chooses the walk. An array is used only when hasHigh is false, so callers must set the two
// together. An alpha key goes to the pattern walk when alpha[0] is at least 2 and alpha[1] is the
// wildcard; other bounds are a range of neighbouring keys.
void RunScan(Scan& scan, int32_t root)
{
    const QueryBounds& b = scan.bounds;
    uint8_t wildcard = CurrentStartupSettings().wildcard;
    if (b.array != nullptr && !b.hasHigh) {
        ArrayCursor at;
        ArrayScan(scan, at, root);
    } else if (b.hasLow && b.low.type == 0 && b.low.alpha[0] >= 2 && b.low.alpha[1] == wildcard) {
        PatternScan(scan, root);
    } else {
        RangeScan(scan, root);
    }
}

int32_t TableSlots(int16_t table) { return std::max<int32_t>(0, gEngineDataFile.RecordSlotCount(table)); }

// The transaction set starts without any words and grows as temporary records are marked.
void SizeSets(int16_t table)
{
    QuerySets& sets = Queries().sets;
    sets.main.Reset(TableSlots(table));
    sets.transaction.Reset(0);
}

// Runs the scan on the private trees: the removed keys clear their records, then the
// added keys set theirs (or, for a first hit, offer candidates to `first`).
void ScanPrivateTrees(const QueryBounds& bounds, int32_t limit, Scan* first, int32_t range = 0)
{
    EngineProcess& ep = CurrentEngineProcess();
    size_t i = size_t(ep.currentIndex - 1);
    if (ep.transactionIndexes.size() <= i)
        return;
    // currentIndex counts from 1 and the vector from 0. The roots are copied, so the walks below
    // do not depend on a reference into the vector.
    EngineProcess::TransactionIndex trees = ep.transactionIndexes[i];
    // Stays on while the private roots are walked and must be off again before a shared root is,
    // as FindIndexKey does right after this call.
    ep.privateMode = true;
    Scan removed(bounds, ClearHit);
    removed.range = range;
    removed.dropped = first ? first->dropped : nullptr;
    RunScan(removed, trees.removedRoot);
    if (first != nullptr) {
        RunScan(*first, trees.addedRoot);
    } else {
        Scan added(bounds, SetHit, limit);
        added.range = range;
        RunScan(added, trees.addedRoot);
    }
    CurrentEngineProcess().privateMode = false;
}

} // namespace

QuerySets& CurrentQuerySets() { return Queries().sets; }

// Ends the life of the process's query state; references obtained earlier from CurrentQuerySets,
// QueryLimit and the like are invalid afterwards.
void ReleaseProcessQueries(int16_t process) { AllQueries().erase(process); }

void DropQueryStates() { AllQueries().clear(); }

// Drops just the hits. The limit, bounds, destination and progress setting stay for the next
// query.
void FreeQuerySets() { Queries().sets = QuerySets {}; }

int32_t& QueryLimit() { return Queries().limit; }

// Fills the process's sets with the records of the claimed index that meet the bounds. A table
// number of 0 or more starts from empty sets; a negative one keeps the earlier hits and adds to
// them, and its absolute value is used for the progress range.
void QueryIndex(int16_t table, const QueryBounds& bounds)
{
    if (table >= 0)
        SizeSets(table);
    EngineProcess& ep = CurrentEngineProcess();
    if (ep.currentIndex < 1)
        return;
    int32_t range = TableSlots(int16_t(table < 0 ? -table : table));
    if (!ProcessInTransaction()) {
        Scan scan(bounds, SetHit, QueryLimit());
        scan.range = range;
        RunScan(scan, ep.rootPage);
        return;
    }
    // The removed keys must drop every hit they cancel: no limit in a transaction.
    Scan scan(bounds, SetHit, 0);
    scan.range = range;
    RunScan(scan, ep.rootPage);
    ScanPrivateTrees(bounds, 0, nullptr, range);
}

QueryBounds& ProcessQueryBounds() { return Queries().bounds; }

// Runs the bounds stored for the process against a field's index and leaves the hits in the query
// sets, undelivered. False means that the field has no index or that it could not be entered; the
// sets are then unchanged.
bool QueryIndexByBounds(Handle fieldArray, int16_t field, int16_t table)
{
    int16_t index = FieldIndexNumber(fieldArray, field);
    if (index < 1 || !EnterIndexAccess(index))
        return false;
    QueryBounds bounds = ProcessQueryBounds();
    // Changed on the copy only. Together these two settings keep RunScan off the array walk and
    // make the high bound count.
    bounds.array = nullptr;
    bounds.hasHigh = true;
    QueryIndex(table, bounds);
    LeaveIndexAccess();
    return true;
}

// Finds records whose key equals one of the values. An empty list is valid: it succeeds and finds
// nothing.
bool QueryIndexWithArray(Handle fieldArray, int16_t field, int16_t table, std::vector<KeyValue> values)
{
    int16_t index = FieldIndexNumber(fieldArray, field);
    if (index < 1 || !EnterIndexAccess(index))
        return false;
    // ArrayScan needs ascending values, and sorting works on this function's own copy. The second
    // value is wrapped in an entry with record 0 and no child because CompareKey compares a key
    // with an entry.
    std::sort(values.begin(), values.end(), [](const KeyValue& a, const KeyValue& b) {
        return CompareKey(a, KeyEntry { 0, -1, b }, -1, true) == 2;
    });
    QueryBounds bounds;
    // Points at the local vector, which outlives the scan because QueryIndex has finished before
    // this function returns.
    bounds.array = &values;
    bounds.hasHigh = false;
    QueryIndex(table, bounds);
    LeaveIndexAccess();
    return true;
}

bool QueryWithArray(Handle fieldArray, int16_t field, int16_t table, std::vector<KeyValue> values)
{
    if (!QueryIndexWithArray(fieldArray, field, table, std::move(values)))
        return false;
    DeliverQuerySets(table);
    return true;
}

QueryDestination& ProcessQueryDestination() { return Queries().destination; }

bool& QueryProgressShown() { return Queries().progress; }

// Makes the sets the table's current selection and loads its first record, or unloads the record
// when nothing is selected. Both bitmaps are built before the selection is touched, so running out
// of memory cannot leave it half changed. They are disposed here whether or not that succeeds.
bool SelectionFromQuerySets(int16_t table)
{
    QuerySets& sets = Queries().sets;
    bool inTransaction = ProcessInTransaction();
    Handle main = sets.main.ToBitmap(table);
    Handle added = inTransaction ? sets.transaction.ToBitmap(int16_t(-table)) : nullptr;
    bool ok = main != nullptr && (!inTransaction || added != nullptr);
    if (!ok) {
        // The selection stays as it was.
        ReportEngineError(memFullErr);
    } else {
        SelectionFromSet(main, int16_t(inTransaction ? table + 1024 : table));
        if (inTransaction)
            AddTransactionRecordsFromSet(added, table);
        if (TableSelection* s = SelectionOf(table))
            s->position = 0;
        int32_t first = SelectedRecordNumber(0, table);
        if (first >= 0)
            GotoRecord(first, table);
        else
            UnloadRecord(table);
    }
    if (main != nullptr)
        DisposeCacheHandle(main);
    if (added != nullptr)
        DisposeCacheHandle(added);
    return ok;
}

// Sends the hits to the process's destination: kind 0 the selection, 1 a named set, 2 a record
// list, and other kinds a variable that receives the number of records. The sets are freed
// afterwards in each case, also after a memory error, so they can be delivered once.
void DeliverQuerySets(int16_t table)
{
    QuerySets& sets = Queries().sets;
    QueryDestination destination = Queries().destination;
    bool inTransaction = ProcessInTransaction();
    switch (destination.kind) {
    case 0:
        SelectionFromQuerySets(table);
        break;
    case 1: {
        Handle main = sets.main.ToBitmap(table);
        Handle added = inTransaction ? sets.transaction.ToBitmap(int16_t(-table)) : nullptr;
        if (main == nullptr || (inTransaction && added == nullptr))
            ReportEngineError(memFullErr);
        else
            gEngineQueries.StoreSetIntoNamedSet(destination.name, main, added, table);
        if (main != nullptr)
            DisposeCacheHandle(main);
        if (added != nullptr)
            DisposeCacheHandle(added);
        break;
    }
    case 2: {
        std::vector<int32_t> records = sets.main.Records();
        // Reverses the shift made in Mark. Temporary numbers lie above the main ones, so the
        // joined list is still ascending.
        for (int32_t n : sets.transaction.Records())
            records.push_back(n + kFirstTemporaryRecord);
        gEngineQueries.StoreRecordListAsSet(table, destination.name, 1, records);
        break;
    }
    default:
        gEngineQueries.SetVariableToLong(destination.variable, sets.main.Count() + sets.transaction.Count());
        break;
    }
    FreeQuerySets();
}

// Returns the record of an entry that matches the key, or -1 if there is none, no index is
// claimed, the process is aborting or a page cannot be read. With copyBack an alpha key is
// overwritten by the stored one, which can differ from what was asked for when the comparison
// treats the two as equal. With duplicates outside a transaction, the entry met first by halving
// wins, not the lowest.
int32_t FindIndexKey(KeyValue& key, bool copyBack)
{
    EngineProcess& ep = CurrentEngineProcess();
    if (ep.currentIndex < 1 || ep.abortFlag)
        return -1;
    if (ProcessInTransaction()) {
        // First-hit mode: the keys the transaction removed drop their records, then
        // the first candidate not dropped is taken, from the added keys first.
        std::set<int32_t> dropped;
        QueryBounds bounds;
        bounds.low = key;
        bounds.high = key;
        Scan first(bounds, SetHit, 1);
        first.firstHit = true;
        first.dropped = &dropped;
        ScanPrivateTrees(bounds, 1, &first);
        if (first.firstRecord == -1 && !ep.abortFlag)
            RunScan(first, ep.rootPage);
        if (first.firstRecord != -1 && copyBack && key.type == 0)
            std::memcpy(key.alpha, first.firstKey.alpha, sizeof key.alpha);
        return first.firstRecord;
    }
    int32_t number = ep.rootPage;
    while (number != -1) {
        Handle page = nullptr;
        if (GetIndexPage(number, &page) != noErr)
            return -1;
        int32_t lo = 1, hi = PageKeyCount(page), mid = 0;
        // The entries compare in place; only the one found is read out.
        while (hi >= lo) {
            mid = (lo + hi) / 2;
            int16_t c = CompareKeyWithEntry(key, page, mid, -1, false, nullptr);
            // Equality moves both ends, which is how the loop reports a hit. With three entries
            // and a match at 2, hi becomes 1 and lo 3, a gap of 2; a search without a match ends
            // with a gap of 1.
            if (c == 0 || c == 2)
                hi = mid - 1;
            if (c == 0 || c == 1)
                lo = mid + 1;
        }
        if (lo - hi == 2) {
            // The record and key must be read before the page is released.
            const int32_t record = EntryRecord(page, mid);
            if (copyBack && key.type == 0) {
                const KeyEntry e = Entry(page, mid);
                std::memcpy(key.alpha, e.value.alpha, sizeof key.alpha);
            }
            ReleaseIndexPage(page);
            return record;
        }
        // hi is now the last entry below the key. For 25 among 10, 20, 30 it is 2, so the search
        // goes on in the child of 20; with hi at 0 the key lies before the first entry.
        int32_t child = hi == 0 ? PageLeftmost(page) : EntryChild(page, hi);
        ReleaseIndexPage(page);
        number = child;
    }
    return -1;
}

namespace {

// Visits the entries of a tree in key order (or backwards); the visitor answers false
// to stop the walk.
template <typename Visit> bool WalkInOrder(int32_t number, bool backwards, Visit& visit)
{
    Handle page = nullptr;
    if (!Fetch(number, &page))
        return !Aborted();
    std::vector<KeyEntry> entries = PageEntries(page);
    int32_t leftmost = PageLeftmost(page);
    ReleaseIndexPage(page);
    int32_t n = int32_t(entries.size());
    // Counts from 0: child k lies just before entry k, and child n after the last entry.
    auto childBefore = [&](int32_t k) { return k == 0 ? leftmost : entries[size_t(k - 1)].child; };
    if (!backwards) {
        for (int32_t k = 0; k < n; ++k) {
            if (!WalkInOrder(childBefore(k), backwards, visit) || !visit(entries[size_t(k)]))
                return false;
        }
        return WalkInOrder(childBefore(n), backwards, visit);
    }
    if (!WalkInOrder(childBefore(n), backwards, visit))
        return false;
    for (int32_t k = n - 1; k >= 0; --k) {
        if (!visit(entries[size_t(k)]) || !WalkInOrder(childBefore(k), backwards, visit))
            return false;
    }
    return true;
}

// Turns a key into a number for sums and comparisons. Date parts 15, 3 and 1999 give 15 + 300 +
// 19990000 = 19990315, so dates compare by date[2] first, then date[1], then date[0].
double KeyNumber(const KeyValue& v)
{
    switch (v.type) {
    case 1:
        return v.real;
    case 4:
        return double(v.date[0]) + 100.0 * v.date[1] + 10000.0 * v.date[2];
    case 6:
    case 8:
        return v.i16;
    case 9:
    case 11:
        return v.i32;
    default:
        return 0; // alpha and 8-byte integer keys add nothing
    }
}

} // namespace

namespace {

struct DistinctState {
    const RecordSet& selection;
    KeyValues& values;
    // A copy, so counting down here does not change the caller's walk.
    DistinctWalk walk;
    int16_t index;
    int32_t visited = 0;
    int32_t range = 0;
    bool walkEnded = false; // every selected record seen
    KeyValue last;          // the last of `values`, as it went in
    void Add(const KeyValue& v)
    {
        values.push_back(v);
        last = v;
    }
};

bool StrictlyEqual(const KeyEntry& a, const KeyEntry& b) { return CompareKey(a.value, b, -1, true) == 0; }

// Between two entries of equal keys lies only that key, their records between theirs:
// such a subtree is passed over when it can only repeat the last value, or when its
// records cannot be selected and reading its page would cost a disk access.
bool SkipSubtree(const DistinctState& d, int32_t child, const KeyEntry* low, const KeyEntry* high)
{
    if (low == nullptr || high == nullptr || !StrictlyEqual(*low, *high))
        return false;
    if (!d.values.empty() && CompareKey(d.last, *high, -1, false) == 0)
        return true;
    if (d.walk.lowRecord < 0)
        return false;
    // For equal keys with records 100 and 180 and a selection spanning 200 to 900, 180 < 200 shows
    // that the subtree holds no selected record. A negative lowRecord means that no span is given
    // and this test does not apply.
    bool outside = high->record < d.walk.lowRecord || low->record > d.walk.highRecord;
    return outside && FindCachedIndexPage(child, d.index, false) == nullptr;
}

// A leaf's entries read in place, as DistinctPage reads them decoded; the page is
// released. False, nothing read, when an entry has a child after all.
bool DistinctLeaf(DistinctState& d, Handle page)
{
    int32_t n = PageKeyCount(page);
    for (int32_t k = 1; k <= n; ++k)
        if (EntryChild(page, k) != -1)
            return false;
    d.visited += n;
    gEngineQueries.UpdateProgress(d.visited, d.range, false);
    if (!Interrupted() && !Aborted()) {
        for (int32_t k = 1; k <= n; ++k) {
            if (!d.selection.Has(EntryRecord(page, k)))
                continue;
            // Equal keys are neighbours in the index, so comparing with the last value added is
            // enough: A, A, B, B gives A, B.
            if (d.values.empty() || CompareKeyWithEntry(d.last, page, k, -1, false) != 0) {
                KeyEntry e;
                DecodeEntry(page, k, e);
                d.Add(e.value);
            }
            // Counts selected records, including those whose value is a repeat. A negative
            // countDown never reaches 0, and the walk then runs through the whole index.
            if (d.walk.countDown > 0 && --d.walk.countDown == 0) {
                d.walkEnded = true;
                break;
            }
        }
    }
    ReleaseIndexPage(page);
    return true;
}

// False when the walk ends: all selected records seen, a stop, an abort.
bool DistinctPage(DistinctState& d, int32_t number, const KeyEntry* low, const KeyEntry* high)
{
    Handle page = nullptr;
    if (!FetchPage(number, &page))
        return !Aborted();
    int32_t leftmost = PageLeftmost(page);
    if (leftmost == -1 && DistinctLeaf(d, page))
        return !Interrupted() && !Aborted() && !d.walkEnded;
    std::vector<KeyEntry> entries = PageEntries(page);
    ReleaseIndexPage(page);
    d.visited += int32_t(entries.size());
    gEngineQueries.UpdateProgress(d.visited, d.range, false);
    if (Interrupted() || Aborted())
        return false;
    size_t n = entries.size();
    for (size_t k = 0; k <= n; ++k) {
        int32_t child = k == 0 ? leftmost : entries[k - 1].child;
        // The entries around each child are handed down so that SkipSubtree can judge it. The
        // pointers refer to this call's `entries` or an outer call's, both of which outlive the
        // recursion.
        const KeyEntry* before = k == 0 ? low : &entries[k - 1];
        const KeyEntry* after = k == n ? high : &entries[k];
        if (child != -1 && !SkipSubtree(d, child, before, after) && !DistinctPage(d, child, before, after))
            return false;
        if (k == n)
            break;
        const KeyEntry& e = entries[k];
        if (!d.selection.Has(e.record))
            continue;
        if (d.values.empty() || CompareKey(d.last, e, -1, false) != 0)
            d.Add(e.value);
        if (d.walk.countDown > 0 && --d.walk.countDown == 0)
            return false;
    }
    return true;
}

} // namespace

// Collects the different key values of the selected records in index order. Returns 0 on success
// and otherwise the pending error or -1; `values` then keeps what was found before the stop. A
// countDown of 0 means nothing is selected, so no page is read.
int16_t DistinctIndexValues(const RecordSet& selection, KeyValues& values, const DistinctWalk& walk)
{
    values.clear();
    EngineProcess& ep = CurrentEngineProcess();
    if (ep.currentIndex < 1)
        return -1;
    if (walk.countDown == 0)
        return 0;
    DistinctState d { selection, values, walk, ep.currentIndex, 0, 0, false, KeyValue {} };
    // Multiplied in 64 bits and capped, because the product could overflow the 32-bit progress
    // range.
    d.range = int32_t(std::min<int64_t>(INT32_MAX, int64_t(ep.doubleHalfCapacity) * ep.pageCount));
    DistinctPage(d, ep.rootPage, nullptr, nullptr);
    // The walk's own result is not used, since it is false after a normal early end too; the
    // process flags tell a failure from that.
    if (ep.abortFlag)
        return ep.pendingError != 0 ? ep.pendingError : int16_t(-1);
    return ep.interruptFlag ? int16_t(-1) : int16_t(0);
}

namespace {

// The process's added-keys and removed-keys trees of the claimed index, inside a
// transaction.
struct PrivateTrees {
    bool any = false;
    int32_t added = -1;
    int32_t removed = -1;
};

PrivateTrees TransactionTrees()
{
    EngineProcess& ep = CurrentEngineProcess();
    size_t i = size_t(ep.currentIndex - 1);
    if (!ProcessInTransaction() || ep.currentIndex < 1 || ep.transactionIndexes.size() <= i)
        return {};
    return { true, ep.transactionIndexes[i].addedRoot, ep.transactionIndexes[i].removedRoot };
}

// Turns privateMode on around a walk of a private tree. It ends with the mode off rather than
// restoring the earlier state, so calls must not be nested.
template <typename Visit> bool WalkPrivate(int32_t root, bool backwards, Visit& visit)
{
    CurrentEngineProcess().privateMode = true;
    bool done = WalkInOrder(root, backwards, visit);
    CurrentEngineProcess().privateMode = false;
    return done;
}

// Records whose shared key the transaction removed (changed or deleted): their entries
// in the shared tree no longer count.
std::set<int32_t> RemovedRecords(const PrivateTrees& trees)
{
    std::set<int32_t> out;
    if (!trees.any)
        return out;
    auto note = [&](const KeyEntry& e) {
        out.insert(e.record);
        return true;
    };
    WalkPrivate(trees.removed, false, note);
    return out;
}

bool Selected(const RecordSet& selection, const RecordSet* transaction, int32_t record)
{
    if (record >= kFirstTemporaryRecord)
        return transaction != nullptr && transaction->Has(record - kFirstTemporaryRecord);
    return selection.Has(record);
}

} // namespace

// Computes over the selected records: function 1 the sum, 2 the average, 3 the maximum, any other
// value the minimum. `excluded` names a record whose index key is to be ignored, with
// `replacement` counted in its place if it is selected; -1 means none. Without an index or
// selected records the result is 0.
double IndexAggregate(int16_t function, const RecordSet& selection, int32_t excluded, double replacement,
                      const RecordSet* transaction)
{
    EngineProcess& ep = CurrentEngineProcess();
    int32_t count = selection.Count() + (transaction != nullptr ? transaction->Count() : 0);
    if (ep.currentIndex < 1 || count == 0)
        return 0;
    PrivateTrees trees = TransactionTrees();
    std::set<int32_t> removed = RemovedRecords(trees);
    bool useReplacement = excluded != -1 && Selected(selection, transaction, excluded);
    // Removed records are filtered out of the shared tree alone. A record changed in the
    // transaction has its new key in the added tree and must count there.
    auto counts = [&](const KeyEntry& e, bool shared) {
        return Selected(selection, transaction, e.record) && e.record != excluded &&
               !(shared && removed.count(e.record) != 0);
    };
    if (function == 1 || function == 2) {
        double sum = 0;
        bool shared = true;
        auto add = [&](const KeyEntry& e) {
            if (counts(e, shared))
                sum += KeyNumber(e.value);
            return true;
        };
        WalkInOrder(ep.rootPage, false, add);
        shared = false;
        if (trees.any)
            WalkPrivate(trees.added, false, add);
        if (useReplacement)
            sum += replacement;
        // The count includes the excluded record, whose replacement is part of the sum. With keys
        // 10, 20 and 30, the third one excluded and replaced by 60, the average is (10 + 20 + 60)
        // / 3 = 30.
        return function == 2 ? sum / count : sum;
    }
    bool found = false;
    double best = 0;
    bool shared = true;
    // Stops at the first entry that counts. The walk runs backwards for the maximum and forwards
    // for the minimum, so that entry is already the tree's extreme. If the shared tree gives 35
    // and the added tree 38, the maximum becomes 38.
    auto first = [&](const KeyEntry& e) {
        if (!counts(e, shared))
            return true;
        double v = KeyNumber(e.value);
        if (!found || (function == 3 ? v > best : v < best))
            best = v;
        found = true;
        return false;
    };
    WalkInOrder(ep.rootPage, function == 3, first);
    shared = false;
    if (trees.any)
        WalkPrivate(trees.added, function == 3, first);
    if (useReplacement && (!found || (function == 3 ? replacement > best : replacement < best)))
        best = replacement;
    return best;
}

// Returns the first n records in index order. Temporary records go into `transaction`, numbered
// from 0, and are passed over without being counted if it is null.
RecordSet FirstRecordsByIndex(int32_t n, bool descending, RecordSet* transaction)
{
    RecordSet set;
    EngineProcess& ep = CurrentEngineProcess();
    if (ep.currentIndex < 1 || n <= 0)
        return set;
    PrivateTrees trees = TransactionTrees();
    std::set<int32_t> removed = RemovedRecords(trees);
    // The first n entries of each tree in the walk's order, then the first n of both.
    std::vector<KeyEntry> shared, added;
    // A subtable field gives a record several keys: n records, not n entries.
    auto collect = [&](std::vector<KeyEntry>& into, bool skipRemoved) {
        return [&into, &removed, skipRemoved, n, seen = std::set<int32_t>()](const KeyEntry& e) mutable {
            if (!(skipRemoved && removed.count(e.record) != 0)) {
                into.push_back(e);
                seen.insert(e.record);
            }
            return int32_t(seen.size()) < n;
        };
    };
    auto fromShared = collect(shared, true);
    WalkInOrder(ep.rootPage, descending, fromShared);
    if (trees.any) {
        auto fromAdded = collect(added, false);
        WalkPrivate(trees.added, descending, fromAdded);
    }
    // std::merge needs both lists sorted by this same rule, so it has to follow the walk's
    // direction. Passing a.record brings the record numbers into the comparison of equal keys.
    auto before = [descending](const KeyEntry& a, const KeyEntry& b) {
        int16_t c = CompareKey(a.value, b, a.record, true);
        return descending ? c == 1 : c == 2;
    };
    std::vector<KeyEntry> both;
    std::merge(shared.begin(), shared.end(), added.begin(), added.end(), std::back_inserter(both), before);
    int32_t taken = 0;
    for (const KeyEntry& e : both) {
        if (taken >= n)
            break;
        if (e.record >= kFirstTemporaryRecord) {
            if (transaction != nullptr && !transaction->Has(e.record - kFirstTemporaryRecord)) {
                transaction->Set(e.record - kFirstTemporaryRecord, true);
                taken += 1;
            }
        } else if (!set.Has(e.record)) {
            set.Set(e.record, true);
            taken += 1;
        }
    }
    return set;
}

// Selects the first n records by a field's index; a negative table number asks for descending
// order. False means that there is no usable index or that the bitmaps could not be built, and the
// selection is then unchanged. Earlier query hits of the process are discarded once the index has
// been entered.
bool SelectFirstRecordsByIndex(int16_t table, int16_t field, int32_t n)
{
    int16_t t = int16_t(table < 0 ? -table : table);
    TableEntry* entry = TableEntryOf(t);
    int16_t index = entry ? FieldIndexNumber(entry->fieldArray, field) : int16_t(0);
    if (index < 1 || !EnterIndexAccess(index))
        return false;
    RecordSet transaction;
    RecordSet first = FirstRecordsByIndex(n, table < 0, &transaction);
    LeaveIndexAccess();
    FreeQuerySets();
    Queries().sets.main = std::move(first);
    Queries().sets.transaction = std::move(transaction);
    bool ok = SelectionFromQuerySets(t);
    FreeQuerySets();
    return ok;
}

// Splits the table's selection into ordinary and temporary records, as Mark does, and aggregates
// over both. A result of 0 can also mean that the index could not be entered.
double AggregateSelection(int16_t table, int16_t index, int16_t function, int32_t excluded, double replacement)
{
    RecordSet selection, transaction;
    selection.Reset(TableSlots(table));
    for (int32_t r : SelectionRecords(table)) {
        if (r >= kFirstTemporaryRecord)
            transaction.Set(r - kFirstTemporaryRecord, true);
        else
            selection.Set(r, true);
    }
    if (!EnterIndexAccess(index))
        return 0;
    double result = IndexAggregate(function, selection, excluded, replacement, &transaction);
    LeaveIndexAccess();
    return result;
}
