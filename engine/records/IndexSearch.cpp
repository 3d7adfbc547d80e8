#include "engine/records/IndexSearch.h"

#include "app/ProcessTable.h"
#include "engine/records/BTree.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexAccess.h"
#include "engine/services/EngineServices.h"
#include "framework/formats/FormatSettings.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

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
    words[w] = on ? words[w] | bit : words[w] & ~bit;
}

void RecordSet::Reset(int32_t count) { words.assign((size_t(std::max(0, count)) + 63) / 64, 0); }

int32_t RecordSet::Count() const
{
    int64_t n = 0;
    for (uint64_t w : words)
        n += __builtin_popcountll(w);
    return int32_t(n);
}

std::vector<int32_t> RecordSet::Records() const
{
    std::vector<int32_t> out;
    for (size_t i = 0; i < words.size(); ++i)
        for (uint64_t w = words[i]; w != 0; w &= w - 1)
            out.push_back(int32_t(i * 64 + size_t(__builtin_ctzll(w))));
    return out;
}

namespace {

struct ProcessQueries {
    QuerySets sets;
    int32_t limit = 0;
    QueryBounds bounds;
};

ProcessQueries& Queries()
{
    static std::map<int16_t, ProcessQueries> all;
    return all[CurrentProcessNumber()];
}

uint8_t* Bytes(Handle h) { return reinterpret_cast<uint8_t*>(*h); }

KeyEntry Entry(Handle page, int32_t k)
{
    KeyEntry e;
    DecodeEntry(page, k, e);
    return e;
}

bool Aborted() { return CurrentEngineProcess().abortFlag; }

struct Scan;
using HitRoutine = void (*)(Scan& scan, int32_t record);

struct Scan {
    Scan(const QueryBounds& b, HitRoutine h, int32_t l = 0) : bounds(b), hit(h), limit(l) {}
    const QueryBounds& bounds;
    HitRoutine hit;
    int32_t limit;
    int32_t found = 0;
    int32_t visited = 0;
    bool firstHit = false;
    std::set<int32_t>* dropped = nullptr;
    int32_t firstRecord = -1;
    KeyValue firstKey;
    bool LimitReached() const { return limit > 0 && found >= limit; }
};

void Mark(Scan& scan, int32_t record, bool on)
{
    if (scan.dropped != nullptr) {
        scan.dropped->insert(record);
        return;
    }
    QuerySets& sets = Queries().sets;
    if (record >= kFirstTemporaryRecord)
        sets.transaction.Set(record - kFirstTemporaryRecord, on);
    else
        sets.main.Set(record, on);
}

void SetHit(Scan& scan, int32_t record) { Mark(scan, record, true); }
void ClearHit(Scan& scan, int32_t record) { Mark(scan, record, false); }

// A hit: in first-hit mode only a record whose bit is still set is taken.
void Take(Scan& scan, const KeyEntry& e)
{
    scan.found += 1;
    if (scan.firstHit) {
        if (scan.dropped != nullptr && scan.dropped->count(e.record) != 0) {
            scan.found -= 1;
            return;
        }
        scan.firstRecord = e.record;
        scan.firstKey = e.value;
        return;
    }
    scan.hit(scan, e.record);
}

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

bool Fetch(int32_t number, Handle* page)
{
    if (number == -1 || Aborted())
        return false;
    if (GetIndexPage(number, page) != noErr)
        return false;
    gEngineLater.YieldIfSliceOver();
    return true;
}

void RangeScan(Scan& scan, int32_t number)
{
    if (scan.LimitReached())
        return;
    Handle page = nullptr;
    if (!Fetch(number, &page))
        return;
    const QueryBounds& b = scan.bounds;
    int32_t n = PageKeyCount(page);
    bool wholeBelow = false;
    if (n > 0) {
        int16_t c = CompareKeyWithEntry(b.high, page, n, -1, false);
        wholeBelow = c == 1 || (c == 0 && !b.highExclusive);
    }
    // The entries are in key order: the first one not below the low bound is found by
    // halving; the ones before it and their subtrees hold nothing of the range.
    auto notBelowLow = [&](int32_t k) {
        int16_t c = CompareKeyWithEntry(b.low, page, k, -1, false);
        return c == 2 || (c == 0 && !b.lowExclusive);
    };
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
    for (int32_t k = first; k <= n && !stopped; ++k) {
        KeyEntry e = Entry(page, k);
        scan.visited += 1;
        RangeScan(scan, k == 1 ? PageLeftmost(page) : Entry(page, k - 1).child);
        if (scan.LimitReached() || Aborted()) {
            stopped = true;
            break;
        }
        if (!wholeBelow) {
            int16_t c = CompareKey(b.high, e, -1, false);
            if (c == 2 || (c == 0 && b.highExclusive)) {
                stopped = true;
                break;
            }
        }
        Take(scan, e);
        if (e.child != -1)
            innerHits += 1;
        if (scan.LimitReached())
            stopped = true;
    }
    if (!stopped)
        RangeScan(scan, n == 0 ? PageLeftmost(page) : Entry(page, n).child);
    Boost(page, innerHits);
    ReleaseIndexPage(page);
}

bool Matches(const KeyValue& pattern, const KeyEntry& e) { return CompareKey(pattern, e, -1, false) == 0; }

void PatternScan(Scan& scan, int32_t number)
{
    if (scan.LimitReached())
        return;
    Handle page = nullptr;
    if (!Fetch(number, &page))
        return;
    int32_t n = PageKeyCount(page);
    const KeyValue& pattern = scan.bounds.low;
    bool uniform = false;
    if (n > 0) {
        KeyEntry first = Entry(page, 1), last = Entry(page, n);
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

void ArrayScan(Scan& scan, ArrayCursor& at, int32_t number)
{
    const std::vector<KeyValue>& values = *scan.bounds.array;
    if (scan.LimitReached() || at.position >= values.size())
        return;
    Handle page = nullptr;
    if (!Fetch(number, &page))
        return;
    int32_t n = PageKeyCount(page);
    int32_t innerHits = 0;
    for (int32_t k = 1; k <= n && at.position < values.size() && !scan.LimitReached() && !Aborted(); ++k) {
        KeyEntry e = Entry(page, k);
        int32_t left = k == 1 ? PageLeftmost(page) : Entry(page, k - 1).child;
        // Element not above the entry: the left subtree may hold it.
        if (left != -1 && CompareKey(values[at.position], e, -1, false) != 1)
            ArrayScan(scan, at, left);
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

void RunScan(Scan& scan, int32_t root)
{
    const QueryBounds& b = scan.bounds;
    uint8_t wildcard = CurrentStartupSettings().wildcard;
    if (b.array != nullptr && !b.hasHigh) {
        ArrayCursor at;
        ArrayScan(scan, at, root);
    } else if (b.low.type == 0 && b.low.alpha[0] >= 2 && b.low.alpha[1] == wildcard) {
        PatternScan(scan, root);
    } else {
        RangeScan(scan, root);
    }
}

void SizeSets(int16_t table)
{
    QuerySets& sets = Queries().sets;
    sets.main.Reset(gEngineDataFile.RecordSlotCount(table));
    sets.transaction.words.clear();
}

// Runs the scan on the private trees: the removed keys clear their records, then the
// added keys set theirs (or, for a first hit, offer candidates to `first`).
void ScanPrivateTrees(const QueryBounds& bounds, int32_t limit, Scan* first)
{
    EngineProcess& ep = CurrentEngineProcess();
    size_t i = size_t(ep.currentIndex - 1);
    if (ep.transactionIndexes.size() <= i)
        return;
    EngineProcess::TransactionIndex trees = ep.transactionIndexes[i];
    ep.privateMode = true;
    Scan removed(bounds, ClearHit);
    removed.dropped = first ? first->dropped : nullptr;
    RunScan(removed, trees.removedRoot);
    if (first != nullptr) {
        RunScan(*first, trees.addedRoot);
    } else {
        Scan added(bounds, SetHit, limit);
        RunScan(added, trees.addedRoot);
    }
    CurrentEngineProcess().privateMode = false;
}

} // namespace

QuerySets& CurrentQuerySets() { return Queries().sets; }

void FreeQuerySets() { Queries().sets = QuerySets {}; }

int32_t& QueryLimit() { return Queries().limit; }

void QueryIndex(int16_t table, const QueryBounds& bounds)
{
    if (table >= 0)
        SizeSets(table);
    EngineProcess& ep = CurrentEngineProcess();
    if (ep.currentIndex < 1)
        return;
    if (!ProcessInTransaction()) {
        Scan scan(bounds, SetHit, QueryLimit());
        RunScan(scan, ep.rootPage);
        return;
    }
    // The removed keys must drop every hit they cancel: no limit in a transaction.
    Scan scan(bounds, SetHit, 0);
    RunScan(scan, ep.rootPage);
    ScanPrivateTrees(bounds, 0, nullptr);
}

QueryBounds& ProcessQueryBounds() { return Queries().bounds; }

bool QueryIndexByBounds(Handle fieldArray, int16_t field, int16_t table)
{
    int16_t index = FieldIndexNumber(fieldArray, field);
    if (index < 1 || !EnterIndexAccess(index))
        return false;
    QueryBounds bounds = ProcessQueryBounds();
    bounds.array = nullptr;
    bounds.hasHigh = true;
    QueryIndex(table, bounds);
    LeaveIndexAccess();
    return true;
}

bool QueryWithArray(Handle fieldArray, int16_t field, int16_t table, std::vector<KeyValue> values)
{
    int16_t index = FieldIndexNumber(fieldArray, field);
    if (index < 1 || !EnterIndexAccess(index))
        return false;
    std::sort(values.begin(), values.end(), [](const KeyValue& a, const KeyValue& b) {
        return CompareKey(a, KeyEntry { 0, -1, b }, -1, true) == 2;
    });
    QueryBounds bounds;
    bounds.array = &values;
    bounds.hasHigh = false;
    QueryIndex(table, bounds);
    LeaveIndexAccess();
    return true;
}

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
        KeyEntry e;
        while (hi >= lo) {
            mid = (lo + hi) / 2;
            e = Entry(page, mid);
            int16_t c = CompareKey(key, e, -1, false);
            if (c == 0 || c == 2)
                hi = mid - 1;
            if (c == 0 || c == 1)
                lo = mid + 1;
        }
        if (lo - hi == 2) {
            ReleaseIndexPage(page);
            if (copyBack && key.type == 0)
                std::memcpy(key.alpha, e.value.alpha, sizeof key.alpha);
            return e.record;
        }
        int32_t child = hi == 0 ? PageLeftmost(page) : Entry(page, hi).child;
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

int16_t DistinctIndexValues(const RecordSet& selection, std::vector<KeyValue>& values)
{
    values.clear();
    EngineProcess& ep = CurrentEngineProcess();
    if (ep.currentIndex < 1)
        return -1;
    int32_t remaining = selection.Count();
    auto visit = [&](const KeyEntry& e) {
        if (remaining <= 0)
            return false;
        if (!selection.Has(e.record))
            return true;
        remaining -= 1;
        if (values.empty() || CompareKey(values.back(), e, -1, false) != 0)
            values.push_back(e.value);
        return true;
    };
    WalkInOrder(ep.rootPage, false, visit);
    if (ep.interruptFlag)
        return -1;
    return ep.abortFlag ? ep.pendingError : int16_t(0);
}

double IndexAggregate(int16_t function, const RecordSet& selection, int32_t excluded, double replacement)
{
    EngineProcess& ep = CurrentEngineProcess();
    if (ep.currentIndex < 1 || selection.Count() == 0)
        return 0;
    bool useReplacement = excluded != -1 && selection.Has(excluded);
    if (function == 1 || function == 2) {
        double sum = 0;
        auto add = [&](const KeyEntry& e) {
            if (selection.Has(e.record) && e.record != excluded)
                sum += KeyNumber(e.value);
            return true;
        };
        WalkInOrder(ep.rootPage, false, add);
        if (useReplacement)
            sum += replacement;
        return function == 2 ? sum / selection.Count() : sum;
    }
    bool found = false;
    double best = 0;
    auto first = [&](const KeyEntry& e) {
        if (!selection.Has(e.record) || e.record == excluded)
            return true;
        best = KeyNumber(e.value);
        found = true;
        return false;
    };
    WalkInOrder(ep.rootPage, function == 3, first);
    if (useReplacement && (!found || (function == 3 ? replacement > best : replacement < best)))
        best = replacement;
    return best;
}

RecordSet FirstRecordsByIndex(int32_t n, bool descending)
{
    RecordSet set;
    EngineProcess& ep = CurrentEngineProcess();
    if (ep.currentIndex < 1 || n <= 0)
        return set;
    int32_t taken = 0;
    auto take = [&](const KeyEntry& e) {
        if (!set.Has(e.record)) {
            set.Set(e.record, true);
            taken += 1;
        }
        return taken < n;
    };
    WalkInOrder(ep.rootPage, descending, take);
    return set;
}
