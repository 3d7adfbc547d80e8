/*
 * Puts the records of a table's current selection in the order of its sort criteria, either by
 * walking the index of the one sort field or by collecting keys in memory and sorting them beside
 * their record numbers. SortSelection settles the criteria, chooses the way from the share of
 * records selected and reports the outcome through OK. In memory, one stored field gets typed key
 * arrays; formulas, related fields, several criteria and transactions take a slower list of
 * values. The loops share a success flag per process, which a stop, a failed formula or a short
 * stack clears. The in-memory way writes the selection back only after a complete sort; a stopped
 * index walk leaves it empty.
 */
#include "engine/records/SelectionSort.h"

#include "app/ProcessTable.h"
#include "engine/records/BTree.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/Relations.h"
#include "engine/records/Transactions.h"
#include "engine/database/CurrentSelections.h"
#include "engine/services/EngineServices.h"
#include "engine/services/EntryServices.h"
#include "engine/services/LanguageServices.h"
#include "framework/core/VCollator.h"
#include "framework/core/VIntlMgr.h"
#include "framework/memory/LastError.h"
#include "framework/text/TextCompare.h"
#include "host/DialogProvider.h"
#include "host/Extended80.h"
#include "toolbox/Resources.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

namespace {

// The string list of the sort's texts: item 1 titles the progress window, items 3 and 4 are the
// refusals SortSelection shows. The refusal alert takes the same number as its dialog id.
constexpr int16_t kSortStrings = 160;
// Partitions smaller than this settle too little to show or to stop between: the
// progress window and its stop button are asked at the larger ones.
constexpr int32_t kTickSpan = 16;

// The progress window of the sort running in this process, with its range.
struct SortProgress {
    // Null while no ProgressScope is open, and then Tick does nothing. The window belongs to the
    // scope, not to this struct.
    ScopedProgress* window = nullptr;
    int32_t range = 1;
    int32_t position = 0;
};
// Whether the user stopped the sort, per process. A failed formula or a short stack clears
// SortSucceeded too, so this second flag is what tells a stop from an error.
std::map<int16_t, bool>& StoppedFlags()
{
    static std::map<int16_t, bool> flags;
    return flags;
}
// Per process; asked at every partition, so the last process's entry is kept (map
// entries never move).
SortProgress& Progress()
{
    static std::map<int16_t, SortProgress> all;
    static int16_t lastNumber = 0;
    static SortProgress* last = nullptr;
    const int16_t n = CurrentProcessNumber();
    // The map is searched only when the process number differs from the last one asked for; the
    // kept pointer stays good because entries are not erased.
    if (last == nullptr || lastNumber != n) [[unlikely]] {
        last = &all[n];
        lastNumber = n;
    }
    return *last;
}
// Shows how far the sort is; a stop request ends it.
void Tick(int32_t settled)
{
    SortProgress& p = Progress();
    if (p.window == nullptr)
        return;
    // The position only moves forward and is capped at the range, since partitions do not report
    // in rising order. Tick(0) therefore leaves the bar where it is and still lets the window take
    // a stop.
    p.position = std::min(p.range, std::max(p.position, settled));
    if (p.window->Update(p.position, p.range)) {
        SortSucceeded() = false;
        StoppedFlags()[CurrentProcessNumber()] = true;
    }
}
// Installs a progress window for the length of a sort and clears the stop flag. The former
// progress is put back at the end, so a sort started inside another one leaves the outer window in
// use.
struct ProgressScope {
    explicit ProgressScope(int32_t n)
        : window(SortTitle())
    {
        saved = Progress();
        StoppedFlags()[CurrentProcessNumber()] = false;
        // The range follows the n log n cost of a comparison sort: 1000 records give 9967 + 1 =
        // 9968. The cap keeps the value inside 32 bits, and the added 1 keeps the range above zero
        // for an empty selection.
        double r = double(n) * std::log2(double(n) + 1.0);
        Progress() = { &window, int32_t(std::min(r, 2.0e9)) + 1, 0 };
    }
    ~ProgressScope() { Progress() = saved; }
    static std::string SortTitle()
    {
        // The text is a Pascal string, its length in byte 0, so the characters are taken from byte
        // 1 on.
        Str255 text;
        TbStringListGetItem(text, kSortStrings, 1);
        return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
    }
    ScopedProgress window;
    SortProgress saved;
};

// Null for a table without an entry; callers test for it before they ask for a field.
Handle ArrayOf(int16_t table)
{
    TableEntry* t = TableEntryOf(table);
    return t ? t->fieldArray : nullptr;
}

// The table's records, with those the transaction made.
int32_t TableRecordsCounted(int16_t table)
{
    // A negative slot count is taken as no records.
    int32_t slots = std::max<int32_t>(0, gEngineDataFile.RecordSlotCount(table));
    if (!ProcessInTransaction())
        return slots;
    return slots + std::max<int32_t>(0, TransactionRecordCount(table));
}

// True when the caller must return because too little stack is left to recurse. The probe is asked
// only for spans over the limit, so small partitions do not pay for it. Clearing SortSucceeded
// also ends the loops of all the outer calls.
bool StackShort(int32_t span, int32_t limit)
{
    if (span <= limit || SortStackProbe()() >= kSortStackReserve)
        return false;
    ReportEngineError(kSortStackShort);
    SortSucceeded() = false;
    return true;
}

// -1, 0 or 1 from the text comparison's 2 (before), 0 and 1 (after).
int Ordered(int16_t c) { return c == 2 ? -1 : (c == 0 ? 0 : 1); }

// Both arguments are Pascal strings, the form the key slots hold.
int CompareAlpha(const uint8_t* a, const uint8_t* b) { return Ordered(ComparePStringsIntl(a, b, kCompareOrder)); }

// A short run of parallel arrays sorted by insertion.
template <typename Key, typename Less>
void InsertionSort(std::vector<Key>& keys, std::vector<int32_t>& records, int32_t lo, int32_t hi, const Less& less)
{
    // The key and record are lifted out and larger pairs shift up one place until theirs is found.
    // The test of j against lo comes first, so nothing before the range is read.
    for (int32_t i = lo + 1; i <= hi; ++i) {
        Key k = keys[size_t(i)];
        int32_t r = records[size_t(i)];
        int32_t j = i - 1;
        while (j >= lo && less(k, r, keys[size_t(j)], records[size_t(j)])) {
            keys[size_t(j) + 1] = keys[size_t(j)];
            records[size_t(j) + 1] = records[size_t(j)];
            --j;
        }
        keys[size_t(j) + 1] = k;
        records[size_t(j) + 1] = r;
    }
}

// Hoare quicksort of parallel arrays: `less(i, pivot)` with the pivot copied out. Every
// `less` orders equal keys by record, so that the order is one whatever sorts it:
// partitions too short to show progress are sorted by insertion.
template <typename Key, typename Less>
void QuickSort(std::vector<Key>& keys, std::vector<int32_t>& records, int32_t lo, int32_t hi, int32_t limit,
               const Less& less)
{
    // The left part is sorted by recursion and the right one by going round the loop with a new
    // lo. The flag is tested on every round, so a stop deep in the recursion unwinds through all
    // levels.
    while (lo < hi && SortSucceeded()) {
        if (hi - lo < kTickSpan) {
            InsertionSort(keys, records, lo, hi, less);
            return;
        }
        if (StackShort(hi - lo + 1, limit))
            return;
        if (hi - lo >= kTickSpan)
            Tick(lo);
        int32_t mid = lo + (hi - lo) / 2;
        // The pivot is a copy because the swaps below may move the element it came from.
        Key pk = keys[size_t(mid)];
        int32_t pr = records[size_t(mid)];
        int32_t i = lo, j = hi;
        // The inner scans have no bounds test. They rely on `less` being strict: the pivot's own
        // pair halts both of them at first, and after a swap the exchanged pairs do.
        while (i <= j) {
            while (less(keys[size_t(i)], records[size_t(i)], pk, pr))
                ++i;
            while (less(pk, pr, keys[size_t(j)], records[size_t(j)]))
                --j;
            if (i <= j) {
                std::swap(keys[size_t(i)], keys[size_t(j)]);
                std::swap(records[size_t(i)], records[size_t(j)]);
                ++i;
                --j;
            }
        }
        // The indices have crossed: lo to j holds nothing above the pivot, i to hi nothing below
        // it, and a place between them is already settled.
        QuickSort(keys, records, lo, j, limit, less);
        lo = i;
    }
}

// Numbers are cheap to compare, so the stack is probed only for partitions of more than 50 pairs.
// Equal numbers go by record, smaller first.
template <typename Key> void SortNumbers(std::vector<Key>& keys, std::vector<int32_t>& records)
{
    if (keys.size() < 2)
        return;
    QuickSort(keys, records, 0, int32_t(keys.size()) - 1, 50,
              [](const Key& a, int32_t ra, const Key& b, int32_t rb) { return a < b || (a == b && ra < rb); });
}

// For a formula criterion, `field` is the 1-based place in the table's formula list. The formula
// is evaluated on the table's current record, so ValueOf must have moved there first.
SortValue FormulaValue(const SortCriterion& c, int16_t table)
{
    SortValue v;
    const std::vector<Handle>& formulas = TableSortFormulas(table);
    FormulaResult r;
    if (c.field < 1 || size_t(c.field) > formulas.size() ||
        !gEngineLanguage.EvaluateFormula(formulas[size_t(c.field - 1)], table, r)) {
        // A formula that cannot be evaluated stops the sort.
        SortSucceeded() = false;
        return v;
    }
    switch (r.kind) {
    case FormulaResult::kAlpha:
        v.type = kFieldAlpha;
        // Only the first 80 bytes take part in the comparison, as for text fields in ValueOf.
        v.text = r.text.substr(0, 80);
        break;
    case FormulaResult::kReal:
        v.type = kFieldRealValue;
        v.real = r.real;
        break;
    case FormulaResult::kDate:
        v.type = kFieldDateValue;
        v.integer = r.integer;
        break;
    case FormulaResult::kInteger:
        v.type = kFieldInteger64;
        v.integer = r.integer;
        break;
    }
    return v;
}

// The value of one criterion for one record, taken from the loaded record image. A value that
// cannot be read comes back in its default form rather than as an error, so the record still gets
// a place in the order.
SortValue ValueOf(const SortCriterion& c, int16_t table, int32_t record)
{
    SortValue v;
    // Table 0 in a criterion means the sorted table itself; another number names a related table,
    // whose own loaded image is read.
    int16_t from = c.table != 0 ? c.table : table;
    // A record already current is not loaded again, which spares a load for the second and later
    // criteria of the same record. The third argument is set only for a formula or a field of
    // another table.
    if (TableState(table).currentRecord != record)
        GotoRecord(record, table, !c.isField || (c.table != 0 && c.table != table), false);
    // A formula is evaluated only if the load really arrived at the record; otherwise it would
    // give the value of some other one.
    if (!c.isField)
        return TableState(table).currentRecord == record ? FormulaValue(c, table) : v;
    Handle image = TableState(from).image;
    Handle fa = ArrayOf(from);
    if (!c.isField || image == nullptr || fa == nullptr || c.field < 1 || c.field > FieldArrayCount(fa))
        return v;
    v.type = FieldArrayType(fa, c.field);
    std::vector<uint8_t> bytes;
    if (!GetRecordFieldBytes(image, c.field, bytes))
        return v;
    KeyValue key;
    switch (v.type) {
    case kFieldAlpha:
        // Stored alpha is a length byte and the text. The length is held to the bytes present: a
        // length of 5 followed by two bytes yields those two.
        if (!bytes.empty())
            v.text.assign(bytes.begin() + 1, bytes.begin() + 1 + std::min<size_t>(bytes[0], bytes.size() - 1));
        break;
    case kFieldTextValue:
        // Text takes the alpha type so that CompareValues compares it as text, and only its first
        // 80 bytes count.
        v.type = kFieldAlpha;
        v.text.assign(bytes.begin(), bytes.begin() + long(std::min<size_t>(bytes.size(), 80)));
        break;
    default:
        if (FieldKeyValue(fa, image, c.field, key)) {
            v.real = key.real;
            switch (v.type) {
            case kFieldDateValue:
                // The parts are packed with date[2] weighing most, so that comparing integers
                // compares dates: parts 7, 3, 1999 become 19990307.
                v.integer = key.date[0] + 100 * int64_t(key.date[1]) + 10000 * int64_t(key.date[2]);
                break;
            case kFieldBooleanValue:
            case kFieldIntegerValue:
                v.integer = key.i16;
                break;
            case kFieldLongValue:
            case kFieldTimeValue:
                v.integer = key.i32;
                break;
            case kFieldInteger64:
                v.integer = key.i64;
                break;
            default:
                break;
            }
        }
    }
    return v;
}

// Gives -1, 0 or 1. The two types may differ, since a formula can return another kind for each
// record, so the widest rule that fits either side is used: text first, then reals, then integers.
int CompareValues(const SortValue& a, const SortValue& b)
{
    // When only one side is text, the other compares by its own text, which is empty for a number.
    if (a.type == kFieldAlpha || b.type == kFieldAlpha) {
        return Ordered(CompareTextIntl(reinterpret_cast<const uint8_t*>(a.text.data()), int32_t(a.text.size()),
                                       reinterpret_cast<const uint8_t*>(b.text.data()), int32_t(b.text.size()),
                                       kCompareOrder));
    }
    if (a.type == kFieldRealValue || b.type == kFieldRealValue) {
        // A formula may give reals for some records and integers for others.
        double x = a.type == kFieldRealValue ? a.real : double(a.integer);
        double y = b.type == kFieldRealValue ? b.real : double(b.integer);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Integers, longs, dates and 8-byte integers as signed numbers.
    return a.integer < b.integer ? -1 : (a.integer > b.integer ? 1 : 0);
}

// Pascal strings of at most slot - 1 bytes kept in fixed slots.
struct AlphaSlots {
    // Not owned: the struct is handed down the recursion by value and every level works on the
    // same bytes, where the key of entry k begins at k * slot.
    std::vector<uint8_t>* bytes;
    int32_t slot;
};

// The same partitioning as QuickSort, written for keys that are runs of bytes in one vector and
// must be swapped as whole slots.
void SortAlphaRange(AlphaSlots s, std::vector<int32_t>& records, int32_t lo, int32_t hi)
{
    std::vector<uint8_t>& k = *s.bytes;
    size_t w = size_t(s.slot);
    std::vector<uint8_t> pivot(w);
    auto less = [&](const uint8_t* a, int32_t ra, const uint8_t* b, int32_t rb) {
        int c = CompareAlpha(a, b);
        return c < 0 || (c == 0 && ra < rb);
    };
    while (lo < hi && SortSucceeded()) {
        // Comparing texts through the collation is the costly part, so probing the stack from six
        // entries on adds little.
        if (StackShort(hi - lo + 1, 5))
            return;
        if (hi - lo >= kTickSpan)
            Tick(lo);
        int32_t mid = lo + (hi - lo) / 2;
        // The whole slot is copied, since the slot in the middle may be swapped while the pivot is
        // still in use.
        std::memcpy(pivot.data(), &k[size_t(mid) * w], w);
        int32_t pr = records[size_t(mid)];
        int32_t i = lo, j = hi;
        while (i <= j) {
            while (less(&k[size_t(i) * w], records[size_t(i)], pivot.data(), pr))
                ++i;
            while (less(pivot.data(), pr, &k[size_t(j) * w], records[size_t(j)]))
                --j;
            if (i <= j) {
                std::swap_ranges(k.begin() + long(size_t(i) * w), k.begin() + long(size_t(i) * w + w),
                                 k.begin() + long(size_t(j) * w));
                std::swap(records[size_t(i)], records[size_t(j)]);
                ++i;
                --j;
            }
        }
        SortAlphaRange(s, records, lo, j);
        lo = i;
    }
}

// The generic sort: record numbers with the values of every criterion.
void SortRecordArray(const std::vector<SortCriterion>& criteria, std::vector<std::vector<SortValue>>& values,
                     std::vector<int32_t>& records, int32_t lo, int32_t hi)
{
    while (lo < hi && SortSucceeded()) {
        // A span of 1 against a limit of 0 asks the probe at every partition.
        if (StackShort(1, 0))
            return;
        if (hi - lo >= kTickSpan)
            Tick(lo);
        int32_t mid = lo + (hi - lo) / 2;
        // The pivot's values are copied for all criteria; the swaps below exchange whole value
        // lists and may move the original.
        std::vector<SortValue> pv = values[size_t(mid)];
        int32_t pr = records[size_t(mid)];
        int32_t i = lo, j = hi;
        while (i <= j) {
            // b before a: CompareSortRecords(a, b).
            while (CompareSortRecords(criteria, pv, pr, values[size_t(i)], records[size_t(i)]))
                ++i;
            while (CompareSortRecords(criteria, values[size_t(j)], records[size_t(j)], pv, pr))
                --j;
            if (i <= j) {
                std::swap(values[size_t(i)], values[size_t(j)]);
                std::swap(records[size_t(i)], records[size_t(j)]);
                ++i;
                --j;
            }
        }
        SortRecordArray(criteria, values, records, lo, j);
        lo = i;
    }
}

// In-order walk of the claimed index, emitting selected records once.
void WalkIndex(int32_t page, bool ascending, std::vector<bool>& marked, std::vector<int32_t>& out, size_t limit)
{
    // A negative page is a missing child and ends that branch. The limit is the selection's size,
    // so the walk stops once every selected record has been found and leaves the rest of the index
    // unread.
    if (page < 0 || out.size() >= limit || CurrentEngineProcess().abortFlag || !SortSucceeded())
        return;
    // The measure is the number of records emitted, which is why SortSelectionByIndex replaces the
    // range with the selection's size.
    Tick(int32_t(out.size()));
    Handle h = nullptr;
    if (GetIndexPage(page, &h) != 0 || h == nullptr)
        return;
    // The entries are copied and the page released before going deeper, so the recursion holds no
    // page while it reads others.
    std::vector<KeyEntry> entries = PageEntries(h);
    int32_t leftmost = PageLeftmost(h);
    ReleaseIndexPage(h);
    auto emit = [&](int32_t r) {
        // Clearing the mark makes a record with several index entries appear once, at the first
        // entry met in the walk's direction.
        if (r >= 0 && size_t(r) < marked.size() && marked[size_t(r)] && out.size() < limit) {
            marked[size_t(r)] = false;
            out.push_back(r);
        }
    };
    // The leftmost child holds the keys before the first entry, and each entry's child the keys
    // between it and the next one.
    if (ascending) {
        WalkIndex(leftmost, true, marked, out, limit);
        for (const KeyEntry& e : entries) {
            emit(e.record);
            WalkIndex(e.child, true, marked, out, limit);
        }
    } else {
        // The exact mirror of the ascending walk: an entry's child comes before the entry, and the
        // leftmost child last.
        for (size_t k = entries.size(); k-- > 0;) {
            WalkIndex(entries[k].child, false, marked, out, limit);
            emit(entries[k].record);
        }
        WalkIndex(leftmost, false, marked, out, limit);
    }
}

// One tree of the claimed index in key order (or backwards), with its own stack of
// pages; the transaction's trees are read as private pages.
class TreeCursor {
public:
    // The constructor already goes down to the first entry, so it reads index pages; index access
    // must have been entered before a cursor is made.
    TreeCursor(int32_t root, bool ascending, bool privateTree)
        : ascending(ascending)
        , privateTree(privateTree)
    {
        Descend(root);
    }
    // Gives the next entry in the cursor's direction and then goes down into the subtree that
    // follows it. A level with no entries left is dropped, and its parent continues where it
    // stood. False means the stack is empty.
    bool Next(KeyEntry& out)
    {
        while (!stack.empty()) {
            Level& top = stack.back();
            int32_t n = int32_t(top.entries.size());
            if (top.position < 0 || top.position >= n) {
                stack.pop_back();
                continue;
            }
            out = top.entries[size_t(top.position)];
            int32_t child;
            // The position is advanced before Descend is called, because pushing a level may
            // reallocate the stack and leave `top` dangling.
            if (ascending) {
                child = out.child;
                top.position += 1;
            } else {
                // Backwards, the subtree just below entry p hangs from entry p - 1, or is the
                // leftmost one for p = 0. With entries 10 and 20 the order is child of 20, then
                // 20, child of 10, 10, leftmost.
                child = top.position == 0 ? top.leftmost : top.entries[size_t(top.position - 1)].child;
                top.position -= 1;
            }
            Descend(child);
            return true;
        }
        return false;
    }
    bool failed = false;

private:
    struct Level {
        std::vector<KeyEntry> entries;
        int32_t leftmost = -1;
        int32_t position = 0;
    };
    // Pushes every page from the given one down to the leaf where the walk goes on, each placed at
    // its first entry in the walk's direction.
    void Descend(int32_t page)
    {
        while (page >= 0 && !failed) {
            EngineProcess& ep = CurrentEngineProcess();
            // Two cursors of different kinds take turns in the merge, so the private mode is set
            // for this one page read and put back at once, also when the read fails.
            bool was = ep.privateMode;
            ep.privateMode = privateTree;
            Handle h = nullptr;
            int16_t error = GetIndexPage(page, &h);
            Level level;
            if (error == 0 && h != nullptr) {
                level.entries = PageEntries(h);
                level.leftmost = PageLeftmost(h);
                ReleaseIndexPage(h);
            }
            CurrentEngineProcess().privateMode = was;
            if (error != 0 || h == nullptr) {
                failed = true;
                return;
            }
            int32_t n = int32_t(level.entries.size());
            // On an empty page this gives 0 going forward and -1 going backward; both are out of
            // range, so Next drops the level.
            level.position = ascending ? 0 : n - 1;
            if (ascending)
                page = level.leftmost;
            else
                page = n == 0 ? level.leftmost : level.entries[size_t(n - 1)].child;
            stack.push_back(std::move(level));
        }
    }
    bool ascending;
    bool privateTree;
    std::vector<Level> stack;
};

// The selected records of a table as bits: stored numbers and, apart, the
// transaction's temporary numbers.
struct SortMarks {
    std::vector<bool> stored;
    std::vector<bool> temporary;
    // Tests and clears a record's mark, so a second entry of the same record, in either tree,
    // finds nothing to take. Numbers that are negative or beyond the bits are refused before any
    // bit is read.
    bool Take(int32_t r)
    {
        std::vector<bool>& bits = r >= kFirstTemporaryRecord ? temporary : stored;
        size_t at = size_t(r >= kFirstTemporaryRecord ? r - kFirstTemporaryRecord : r);
        if (r < 0 || at >= bits.size() || !bits[at])
            return false;
        bits[at] = false;
        return true;
    }
};

// Inside a transaction: the shared tree and the transaction's added keys walked
// together, the entry to come first taken each time; shared entries of records whose
// key the transaction removed no longer count.
void WalkTransactionIndex(int16_t index, bool ascending, SortMarks& marks, std::vector<int32_t>& out, size_t limit)
{
    EngineProcess& ep = CurrentEngineProcess();
    // The transaction's trees are listed by index number less one. An index without an entry there
    // keeps the default roots.
    EngineProcess::TransactionIndex trees;
    if (index >= 1 && ep.transactionIndexes.size() >= size_t(index))
        trees = ep.transactionIndexes[size_t(index - 1)];
    std::vector<bool> removed(marks.stored.size(), false);
    {
        // The removed keys are read through once before the merge, only to mark their records;
        // their order does not matter.
        TreeCursor gone(trees.removedRoot, true, true);
        KeyEntry e;
        while (gone.Next(e))
            if (e.record >= 0 && size_t(e.record) < removed.size())
                removed[size_t(e.record)] = true;
    }
    TreeCursor shared(CurrentEngineProcess().rootPage, ascending, false);
    TreeCursor added(trees.addedRoot, ascending, true);
    KeyEntry a, b;
    // `a` and `b` are the entries waiting at the head of each tree. Whichever is used is replaced
    // from its own cursor, and the flags tell which tree still has one.
    bool hasA = shared.Next(a), hasB = added.Next(b);
    while ((hasA || hasB) && out.size() < limit) {
        if (CurrentEngineProcess().abortFlag || !SortSucceeded())
            return;
        bool fromShared = hasA;
        if (hasA && hasB) {
            // The comparison gives 2, 1 or 0 for smaller, larger or equal. The smaller head goes
            // first when ascending and the larger when descending. On a tie the shared entry goes
            // first, except for dates, where the added one does.
            int16_t c = CompareKey(a.value, b, -1, true); // 2: a's key is the smaller
            if (c == 0)
                fromShared = a.value.type != kFieldDateValue;
            else
                fromShared = ascending ? c == 2 : c == 1;
        }
        if (fromShared) {
            // Only the shared entry is dropped for a removed key. The record's mark is left in
            // place, so that its new key in the added tree can still take it.
            bool gone = a.record >= 0 && a.record < kFirstTemporaryRecord && size_t(a.record) < removed.size() &&
                        removed[size_t(a.record)];
            if (!gone && marks.Take(a.record))
                out.push_back(a.record);
            hasA = shared.Next(a);
        } else {
            if (marks.Take(b.record))
                out.push_back(b.record);
            hasB = added.Next(b);
        }
        // Progress is shown only at output counts that are multiples of 256, as a window update
        // for every entry would cost more than the merge step.
        if ((out.size() & 255) == 0)
            Tick(int32_t(out.size()));
    }
}

} // namespace

// Kept apart for each process and table, and created empty on first use. SortSelection opens the
// editor when the list is empty.
std::vector<SortCriterion>& TableSortCriteria(int16_t table)
{
    static std::map<std::pair<int16_t, int16_t>, std::vector<SortCriterion>> all;
    return all[{ CurrentProcessNumber(), table }];
}

// A formula criterion's `field` counts from 1 into this list, so removing or reordering entries
// changes what stored criteria refer to.
std::vector<Handle>& TableSortFormulas(int16_t table)
{
    static std::map<std::pair<int16_t, int16_t>, std::vector<Handle>> all;
    return all[{ CurrentProcessNumber(), table }];
}

// Keyed by table alone, so all processes share a table's settings.
TableSortSettings& SortSettingsOf(int16_t table)
{
    static std::map<int16_t, TableSortSettings> all;
    return all[table];
}

// The shared outcome of the running sort, one per process. The sorts below only clear it:
// SortSelection and SortAllRecordsByField set it to true first, and SortInMemory called while it
// is false returns without sorting.
bool& SortSucceeded()
{
    static std::map<int16_t, bool> flags;
    static int16_t lastNumber = 0;
    static bool* last = nullptr;
    const int16_t n = CurrentProcessNumber();
    if (last == nullptr || lastNumber != n) [[unlikely]] {
        // A new process starts as true; the map's own default for a bool would be false and would
        // end its first loop at once.
        last = &flags.try_emplace(n, true).first->second;
        lastNumber = n;
    }
    return *last;
}

bool SortWasStopped() { return StoppedFlags()[CurrentProcessNumber()]; }

// Replaceable, so the stack limit can be provoked or the measure changed without touching the
// sorts.
std::function<intptr_t()>& SortStackProbe()
{
    static std::function<intptr_t()> probe = [] { return RemainingStackSpace(); };
    return probe;
}

namespace {

// Whole-number keys from this count on are sorted digit by digit of (key, record).
constexpr size_t kDigitSortFrom = 256;

// Each pair packed into 64 bits, the key's sign turned and the record's too, so that the
// packed order is the quicksort's (key, then record); a byte all pairs share is no pass.
template <typename Key> void SortNumbersByDigits(std::vector<Key>& keys, std::vector<int32_t>& records)
{
    const size_t n = keys.size();
    std::vector<uint64_t> from(n), to(n);
    // `all` gathers the bits set in every pair and `any` those set in at least one; where they
    // differ, the pairs differ.
    uint64_t all = ~uint64_t(0), any = 0;
    std::vector<std::array<uint32_t, 256>> counts(8);
    for (auto& c : counts)
        c.fill(0);
    for (size_t k = 0; k < n; ++k) {
        // Turning the sign bit makes signed numbers order as unsigned ones: key -1 becomes
        // 0x7FFFFFFF and key 0 becomes 0x80000000. The record sits in the low half and so decides
        // only between equal keys.
        const uint64_t v = uint64_t(uint32_t(int32_t(keys[k])) ^ 0x80000000u) << 32 |
                           uint64_t(uint32_t(records[k]) ^ 0x80000000u);
        from[k] = v;
        all &= v;
        any |= v;
        // One reading counts the values of all eight bytes. The counts stay true for the later
        // passes, since a pass moves pairs without changing them.
        for (int d = 0; d < 8; ++d)
            ++counts[size_t(d)][(v >> (8 * d)) & 0xFF];
    }
    const uint64_t varying = all ^ any;
    int32_t passes = 0;
    // Zero only when all pairs are identical; then no pass runs and the division by it below is
    // not reached.
    for (int d = 0; d < 8; ++d)
        passes += ((varying >> (8 * d)) & 0xFF) != 0;
    int32_t done = 0;
    for (int d = 0; d < 8; ++d) {
        const int shift = 8 * d;
        if (((varying >> shift) & 0xFF) == 0)
            continue;
        std::array<uint32_t, 256>& places = counts[size_t(d)];
        uint32_t at = 0;
        // Turns counts into the first place of each byte value: counts 2, 0, 3 become 0, 2, 2.
        for (uint32_t& c : places) {
            const uint32_t here = c;
            c = at;
            at += here;
        }
        // Going forward keeps pairs with the same byte in their present order. The passes run from
        // the lowest byte up and depend on that: each must preserve what the earlier ones
        // arranged.
        for (size_t k = 0; k < n; ++k) {
            const uint64_t v = from[k];
            to[places[(v >> shift) & 0xFF]++] = v;
        }
        from.swap(to);
        // The product is taken in 64 bits because n times the pass number can exceed 32. With 1000
        // pairs and four passes, the second reports 500.
        Tick(int32_t(int64_t(n) * ++done / passes));
        // Only the local copies have been moved so far, so a stop leaves the caller's keys and
        // records as they were.
        if (!SortSucceeded())
            return;
    }
    for (size_t k = 0; k < n; ++k) {
        // The sign bits are turned back; short keys were widened to 32 bits above, so narrowing
        // them loses nothing.
        keys[k] = Key(int32_t(uint32_t(from[k] >> 32) ^ 0x80000000u));
        records[k] = int32_t(uint32_t(from[k]) ^ 0x80000000u);
    }
}

template <typename Key> void SortWholeNumbers(std::vector<Key>& keys, std::vector<int32_t>& records)
{
    // Both ways give the same order, so the threshold affects speed alone. The upper bound keeps
    // the 32-bit counts from overflowing.
    if (keys.size() >= kDigitSortFrom && keys.size() == records.size() && keys.size() <= 0xFFFFFFFFu)
        SortNumbersByDigits(keys, records);
    else
        SortNumbers(keys, records);
}

} // namespace

void SortLongKeys(std::vector<int32_t>& keys, std::vector<int32_t>& records) { SortWholeNumbers(keys, records); }
void SortShortKeys(std::vector<int16_t>& keys, std::vector<int32_t>& records) { SortWholeNumbers(keys, records); }
void SortRealKeys(std::vector<double>& keys, std::vector<int32_t>& records) { SortNumbers(keys, records); }
void SortInteger64Keys(std::vector<int64_t>& keys, std::vector<int32_t>& records) { SortNumbers(keys, records); }

// Compares dates through the packed number used in ValueOf, with date[2] weighing most. Dates
// equal in all three parts go by record, smaller first.
void SortDateKeys(std::vector<KeyValue>& keys, std::vector<int32_t>& records)
{
    if (keys.size() < 2)
        return;
    auto packed = [](const KeyValue& k) {
        return int64_t(k.date[0]) + 100 * int64_t(k.date[1]) + 10000 * int64_t(k.date[2]);
    };
    QuickSort(keys, records, 0, int32_t(keys.size()) - 1, 50,
              [&](const KeyValue& a, int32_t ra, const KeyValue& b, int32_t rb) {
                  bool same = a.date[0] == b.date[0] && a.date[1] == b.date[1] && a.date[2] == b.date[2];
                  if (same)
                      return ra < rb;
                  return packed(a) < packed(b);
              });
}

// Compares texts with the collation at every step; SortInMemory uses it when the text order is not
// the system order. The keys must hold a full slot for each record.
void SortAlphaKeys(std::vector<uint8_t>& keys, int32_t slot, std::vector<int32_t>& records)
{
    if (records.size() >= 2)
        SortAlphaRange({ &keys, slot }, records, 0, int32_t(records.size()) - 1);
}

namespace {

// An ASCII text's place in the order, as bytes: the primary ranks of its bytes, a 0,
// their tertiary ranks, zeros to the end. Compared bytewise, two such keys order as
// AsciiCollationOrder orders texts whose every byte the table weighs: the first
// primary difference, a shorter text before a longer one it begins, then the first
// tertiary difference.
struct PlainAsciiKey {
    uint64_t head[2];  // the key's first 16 bytes, most significant first
    int32_t position;  // of the text in the keys, where the rest of its key is
    int32_t record;
};

// QuickSort over one array of items that carry their records: `less(a, b)` orders
// equal keys by record as QuickSort's does, so that the order is the same.
template <typename Item, typename Less>
void QuickSortItems(Item* items, int32_t lo, int32_t hi, int32_t limit, const Less& less)
{
    while (lo < hi && SortSucceeded()) {
        if (hi - lo < kTickSpan) {
            for (int32_t i = lo + 1; i <= hi; ++i) {
                const Item k = items[i];
                int32_t j = i - 1;
                while (j >= lo && less(k, items[j])) {
                    items[j + 1] = items[j];
                    --j;
                }
                items[j + 1] = k;
            }
            return;
        }
        if (StackShort(hi - lo + 1, limit))
            return;
        Tick(lo);
        const Item pivot = items[lo + (hi - lo) / 2];
        int32_t i = lo, j = hi;
        while (i <= j) {
            while (less(items[i], pivot))
                ++i;
            while (less(pivot, items[j]))
                --j;
            if (i <= j) {
                std::swap(items[i], items[j]);
                ++i;
                --j;
            }
        }
        QuickSortItems(items, lo, j, limit, less);
        lo = i;
    }
}

// Two words read this way compare as integers just as their eight bytes compare from the first on.
// The copy through memcpy allows any alignment.
uint64_t BigEndianWord(const uint8_t* p)
{
    uint64_t v = 0;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap64(v);
    return v;
}

// Sorts the positions and records by the ASCII texts' keys; false, nothing sorted,
// when a byte is one only the collator can weigh.
bool SortPlainAsciiKeys(const AsciiCollation& table, const std::vector<uint8_t>& texts, size_t slot,
                        std::vector<int32_t>& positions, std::vector<int32_t>& records)
{
    size_t n = records.size();
    // Texts hold at most slot - 1 bytes; the key, twice that and the 0.
    size_t width = std::max<size_t>(16, 2 * (slot - 1) + 1);
    // Past the head, the key in words of 8 bytes, most significant first.
    const size_t tail = (width - 16 + 7) / 8;
    // Every word of both is written before it is read.
    std::unique_ptr<uint64_t[]> rest(new uint64_t[n * tail]);
    std::unique_ptr<PlainAsciiKey[]> items(new PlainAsciiKey[n]);
    // For a slot of 22, a key needs 2 * 21 + 1 = 43 bytes, so the tail is four words and the
    // buffer 48 bytes. Up to a slot of 8 the head holds everything and the tail is empty.
    const size_t keyBytes = 16 + tail * 8;
    std::vector<uint8_t> key(keyBytes);
    // Each byte's class from its weight: 0 weighed plainly, 1 ignorable, 2 the end of
    // the text (a 0), 3 one only the collator can weigh.
    uint8_t kind[256], primary[256], tertiaryOf[256];
    for (int c = 0; c < 256; ++c) {
        const uint16_t weight = table.weight[c];
        // The order of the tests matters: byte 0 ends a text whatever its weight, and an ignorable
        // weight is recognised before the range test sends it to the collator.
        kind[c] = uint8_t(c == 0 ? 2 : weight == kAsciiIgnorable ? 1 : weight >= kAsciiEnd ? 3 : 0);
        // The top bit of the weight is masked off and the high byte kept; the low byte is the
        // tertiary rank. A weight of 0x1203 splits into 0x12 and 0x03.
        primary[c] = uint8_t((weight & 0x7FFF) >> 8);
        tertiaryOf[c] = uint8_t(weight & 0xFF);
    }
    for (size_t k = 0; k < n; ++k) {
        const uint8_t* p = &texts[k * slot];
        // A text ends at its first 0. Ignorable bytes weigh nothing; a byte that may
        // contract with a high byte weighs plainly, none following in ASCII texts. The
        // primary ranks go in as they come, the tertiary ones once their place (after
        // the 0) is known.
        uint8_t tertiary[256];
        size_t weighed = 0;
        // The caller has checked that the length is below the slot, which keeps both this reading
        // and the key buffer within bounds.
        const size_t length = p[0];
        for (size_t i = 0; i < length; ++i) {
            const uint8_t c = p[1 + i];
            if (kind[c] != 0) [[unlikely]] {
                if (kind[c] == 1)
                    continue;
                if (kind[c] == 2)
                    break;
                // Nothing has been written to `positions` or `records` yet, so the caller can go
                // on with its slower comparison.
                return false;
            }
            key[weighed] = primary[c];
            tertiary[weighed++] = tertiaryOf[c];
        }
        key[weighed] = 0;
        std::memcpy(&key[weighed + 1], tertiary, weighed);
        // The buffer is reused for every text, so what a longer one left must be cleared. With
        // three weighed bytes, the ranks fill 0 to 2, the 0 is at 3, the tertiary ranks are at 4
        // to 6 and zeros start at 7.
        std::memset(&key[2 * weighed + 1], 0, keyBytes - (2 * weighed + 1));
        items[k].head[0] = BigEndianWord(key.data());
        items[k].head[1] = BigEndianWord(key.data() + 8);
        items[k].position = int32_t(k);
        items[k].record = records[k];
        for (size_t t = 0; t < tail; ++t)
            rest[k * tail + t] = BigEndianWord(key.data() + 16 + 8 * t);
    }
    // Most comparisons should end in the two head words, which lie in the items themselves. The
    // tail is looked up through `position`, since it stays put while the items move.
    QuickSortItems(items.get(), 0, int32_t(n) - 1, 5, [&](const PlainAsciiKey& a, const PlainAsciiKey& b) {
        if (a.head[0] != b.head[0])
            return a.head[0] < b.head[0];
        if (a.head[1] != b.head[1])
            return a.head[1] < b.head[1];
        const uint64_t* x = &rest[size_t(a.position) * tail];
        const uint64_t* y = &rest[size_t(b.position) * tail];
        for (size_t t = 0; t < tail; ++t)
            if (x[t] != y[t])
                return x[t] < y[t];
        return a.record < b.record;
    });
    // Also done after a stop, when the order is only partial; the result is true all the same, and
    // SortInMemory tests SortSucceeded before using it.
    for (size_t k = 0; k < n; ++k) {
        positions[k] = items[k].position;
        records[k] = items[k].record;
    }
    return true;
}

} // namespace

// Prepares each text once instead of collating it at every comparison, then sorts positions and
// finally moves the slots. `records` and the texts are parallel on entry. Without `keepKeys` the
// ASCII way leaves the texts in their old order, so only `records` may be used afterwards.
void SortAlphaKeysOnce(std::vector<uint8_t>& keys, int32_t slot, std::vector<int32_t>& records, bool keepKeys)
{
    // Each text compared as the system order compares them, without the wildcard.
    VIntlMgr* intl = IntlMgr();
    size_t n = records.size(), w = size_t(slot);
    // ASCII keys, the usual case, compare straight from their bytes in the same order.
    bool ascii = true;
    for (size_t k = 0; k < n && ascii; ++k) {
        const uint8_t* p = &keys[k * w];
        // The length is tested first, so the scan stays inside the slot. One text that fails sends
        // the whole sort to the other way, because the two kinds of key cannot be compared with
        // each other.
        ascii = p[0] < w && std::all_of(p + 1, p + 1 + p[0], [](uint8_t c) { return c < 0x80; });
    }
    // Other keys take the collator's sort key once each: their byte order is the
    // system order.
    const SystemCollator& collator = intl->Collator();
    std::vector<std::string> sortKeys(ascii ? 0 : n);
    std::u16string u;
    for (size_t k = 0; k < sortKeys.size(); ++k) {
        const uint8_t* p = &keys[k * w];
        // Room for two UTF-16 units for each byte and one more; the conversion moves `out` on, and
        // its distance from the start is the real length.
        u.resize(size_t(p[0]) * 2 + 1);
        const uint8_t* in = p + 1;
        char16_t* out = u.data();
        intl->MacToUni(in, out, u.data() + u.size(), p[0]);
        sortKeys[k] = collator.SortKey(u.data(), int32_t(out - u.data()));
    }
    std::vector<int32_t> positions(n);
    for (size_t k = 0; k < n; ++k)
        positions[k] = int32_t(k);
    // A copy, so that the records stay untouched until one of the sorts has run.
    std::vector<int32_t> order = records;
    const AsciiCollation& table = collator.Ascii();
    if (ascii && SortPlainAsciiKeys(table, keys, w, positions, order)) {
        records.swap(order);
        if (!keepKeys)
            return;
        std::vector<uint8_t> sorted(keys.size());
        // Place k of the result takes the text that stood at positions[k], so the texts again
        // match the records.
        for (size_t k = 0; k < n; ++k)
            std::memcpy(&sorted[k * w], &keys[size_t(positions[k]) * w], w);
        keys.swap(sorted);
        return;
    }
    // Reached for texts with sort keys, and for ASCII texts holding a byte the table cannot weigh.
    // In the second case each pair tries the table first and falls back only if that pair needs
    // it.
    auto compare = [&](int32_t a, int32_t b) {
        if (ascii) {
            const uint8_t* x = &keys[size_t(a) * w];
            const uint8_t* y = &keys[size_t(b) * w];
            int16_t r = AsciiCollationOrder(table, x + 1, x[0], y + 1, y[0]);
            if (r == kNotAscii)
                r = UnicodeSystemOrder(x + 1, x[0], y + 1, y[0]);
            return Ordered(r);
        }
        const int r = sortKeys[size_t(a)].compare(sortKeys[size_t(b)]);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    };
    // The positions serve as QuickSort's keys, and the comparison looks up the texts through them,
    // so only small integers are swapped.
    QuickSort(positions, order, 0, int32_t(n) - 1, 5, [&](int32_t a, int32_t ra, int32_t b, int32_t rb) {
        int32_t c = compare(a, b);
        return c < 0 || (c == 0 && ra < rb);
    });
    std::vector<uint8_t> sorted(keys.size());
    for (size_t k = 0; k < n; ++k)
        std::memcpy(&sorted[k * w], &keys[size_t(positions[k]) * w], w);
    keys.swap(sorted);
    records.swap(order);
}

// True when b comes before a. The first criterion that differs decides: ascending with 7 in a and
// 3 in b gives true. Criteria beyond the shorter of the value lists are ignored.
bool CompareSortRecords(const std::vector<SortCriterion>& criteria, const std::vector<SortValue>& a, int32_t ra,
                        const std::vector<SortValue>& b, int32_t rb)
{
    for (size_t k = 0; k < criteria.size() && k < a.size() && k < b.size(); ++k) {
        int c = CompareValues(a[k], b[k]);
        if (c != 0)
            return criteria[k].ascending ? c > 0 : c < 0;
    }
    // Equal: the larger record number comes first.
    return rb > ra;
}

// Limits the relations followed during the sort to the tables its criteria read, by setting the
// bits of all other tables in the process's visitedTables. Must be paired with
// RestoreSortRelations.
void RestrictSortRelations(SortContext& context)
{
    // Cleared first, so that after any of the early returns below the restore has nothing to undo.
    context.relationsRestricted = false;
    Handle fa = ArrayOf(context.table);
    if (fa == nullptr)
        return;
    // The tables the sort reads: its own and those of the criteria.
    std::vector<bool> kept(256, false);
    if (context.table > 0 && context.table < 256)
        kept[size_t(context.table)] = true;
    for (const SortCriterion& c : context.criteria) {
        // A formula may read any table, so no relation can be ruled out.
        if (!c.isField)
            return;
        if (c.table == 0 || c.table == context.table)
            continue;
        // A criterion's table must be reached directly, by an automatic relation of an indexable
        // field of the sorted table. If it is not, it may hang behind a further table, and nothing
        // is restricted.
        bool reached = false;
        for (int16_t f = 1; f <= FieldArrayCount(fa) && !reached; ++f)
            reached = IsIndexableFieldType(FieldArrayType(fa, f)) && RelatedTable(fa, f) == c.table &&
                      RelatedField(fa, f) > 0 && IsAutoOneRelation(fa, f);
        if (!reached || c.table < 0 || c.table >= 256)
            return;
        kept[size_t(c.table)] = true;
    }
    uint8_t* set = CurrentEngineProcess().visitedTables;
    // Saved whole before any bit is set, as some may already be set.
    std::memcpy(context.savedRelations, set, sizeof context.savedRelations);
    context.relationsRestricted = true;
    int16_t count = int16_t(std::min<size_t>(TableEntries().size(), 255));
    // One bit for each table: table 10 is bit 2 of byte 1. The count stops at 255, the last number
    // `kept` covers.
    for (int16_t t = 1; t <= count; ++t)
        if (!kept[size_t(t)])
            set[t / 8] |= uint8_t(1 << (t % 8));
}

// The flag is cleared after the copy, so a second call does not overwrite bits set since.
void RestoreSortRelations(SortContext& context)
{
    if (!context.relationsRestricted)
        return;
    std::memcpy(CurrentEngineProcess().visitedTables, context.savedRelations, sizeof context.savedRelations);
    context.relationsRestricted = false;
}

// Collects the keys of the selection, sorts them with the record numbers and writes the selection
// back. `keys`, when given, receives the sorted keys but only on the fast path. It is filled
// before a descending order is reversed, so it matches the selection only for an ascending
// criterion.
bool SortInMemory(int16_t table, const std::vector<SortCriterion>& criteria, std::vector<KeyValue>* keys)
{
    UnloadRecord(table);
    const std::vector<int32_t> selection = SelectionRecords(table);
    Handle fa = ArrayOf(table);
    size_t n = selection.size();
    if (fa == nullptr || criteria.empty())
        return false;
    const SortCriterion& first = criteria.front();
    bool stored = first.isField && (first.table == 0 || first.table == table) && first.field >= 1 &&
                  first.field <= FieldArrayCount(fa);
    uint8_t type = stored ? FieldArrayType(fa, first.field) : 0xFF;
    // The length byte and the text, rounded up to an even size: alpha lengths 20 and 21 both take
    // a slot of 22, and length 80 takes 82.
    int32_t slot = type == kFieldAlpha ? ((FieldDescriptorAt(fa, first.field)[kFdAlphaLength] |
                                           (FieldDescriptorAt(fa, first.field)[kFdAlphaLength + 1] << 8)) +
                                          2) & ~1
                                       : 0;
    // The typed arrays serve one stored, indexable field of the table itself, outside a
    // transaction and with read-ahead set. A slot over 82 would not fit the alpha part of a key
    // value.
    bool fast = criteria.size() == 1 && stored && !gEngineLater.InTransaction() && SortSettingsOf(table).readAhead &&
                (type != kFieldAlpha || slot <= 82) && type != 0xFF && IsIndexableFieldType(type);
    // Lives to the end of the function, so reading and sorting share one window and one stop
    // button.
    ProgressScope progress(int32_t(std::min<size_t>(n, 0x7FFFFFFF)));
    if (fast) {
        // Alpha keys go straight into their slots, numbers into an array of their kind,
        // dates into key values.
        std::vector<uint8_t> bytes(type == kFieldAlpha ? n * size_t(slot) : 0);
        std::vector<KeyValue> dates(type == kFieldDateValue ? n : 0);
        std::vector<double> reals(type == kFieldRealValue ? n : 0);
        const bool isShort = type == kFieldBooleanValue || type == kFieldIntegerValue;
        const bool isLong = type == kFieldLongValue || type == kFieldTimeValue;
        const bool isWide = type != kFieldAlpha && type != kFieldDateValue && type != kFieldRealValue && !isShort &&
                            !isLong;
        std::vector<int16_t> shorts(isShort ? n : 0);
        std::vector<int32_t> longs(isLong ? n : 0);
        std::vector<int64_t> wides(isWide ? n : 0);
        // A record's key is read from its stored form when that tells it, as loading
        // it would leave it; the loads a walk would count are counted.
        // (With a load trigger every record is loaded.)
        bool inPlace = reinterpret_cast<uint8_t*>(*fa)[kFaTriggerOnLoad] == 0 &&
                       gEngineLater.UserInGroup(gEngineLater.TableLoadGroup(table));
        EngineProcess& process = CurrentEngineProcess();
        // Whether the latest key came from the stored bytes; it decides at the end whether the
        // last error is cleared.
        bool lastInPlace = false;
        // Reading in place goes round GotoRecord, so the flags and counter a load would have
        // changed are set by hand.
        auto counted = [&] {
            process.abortFlag = false;
            process.lastLoadError = 0;
            TableState(table).stateCounter += 1;
        };
        // A record that cannot be loaded, or has no key for the field, gets an empty key, so every
        // selected record keeps a place in the arrays.
        auto loadedKey = [&](size_t k, KeyValue& key) {
            GotoRecord(selection[k], table);
            Handle image = TableState(table).image;
            if (image == nullptr || !FieldKeyValue(fa, image, first.field, key))
                key = KeyValue {};
        };
        // Files a key under the record's place in the selection. That place, not the time of
        // reading, keeps arrays and selection parallel.
        auto put = [&](size_t k, KeyValue& key) {
            key.type = type;
            if (type == kFieldAlpha)
                std::memcpy(&bytes[k * size_t(slot)], key.alpha, std::min<size_t>(size_t(slot), 82));
            else if (type == kFieldDateValue)
                dates[k] = key;
            else if (type == kFieldRealValue)
                reals[k] = key.real;
            else if (isShort)
                shorts[k] = key.i16;
            else if (isLong)
                longs[k] = key.i32;
            else
                wides[k] = key.i64;
        };
        // A number's stored bytes straight into its array, as KeyFromFieldBytes reads
        // them; false where it would not (too few bytes, a date).
        auto putNumber = [&](size_t k, const uint8_t* value, int32_t size) {
            // Reals are stored as 10-byte extended numbers and converted to double; the other
            // kinds are copied as they stand.
            if (type == kFieldRealValue && size >= 10)
                reals[k] = HostExtended80ToDouble(value, Extended80Order::LittleEndian);
            else if (isShort && size >= 2)
                std::memcpy(&shorts[k], value, 2);
            else if (isLong && size >= 4)
                std::memcpy(&longs[k], value, 4);
            else if (type == kFieldInteger64 && size >= 8)
                std::memcpy(&wides[k], value, 8);
            else
                return false;
            return true;
        };
        // The records in the cache first, in the selection's order; the others wait to
        // be read in the order of their data-file addresses, so that what is read from
        // disk is read in order.
        std::vector<std::pair<int32_t, int32_t>> byAddress;
        if (inPlace) {
            const int32_t slots = gEngineDataFile.RecordSlotCount(table);
            for (size_t k = 0; k < n; ++k) {
                int32_t size = 0;
                bool load = false;
                PrefetchCachedRecordsAhead(selection.data(), int32_t(n), int32_t(k), table);
                // There are three outcomes: bytes in the cache, no bytes with `load` set, meaning
                // that the record must be loaded at once, and no bytes without it, meaning that it
                // can wait for the pass by address.
                const uint8_t* value =
                    CachedFieldBytes(fa, selection[k], table, first.field, type, slots, &size, &load);
                if (value != nullptr && type == kFieldAlpha) {
                    // As the key of the bytes leaves the slot: the length, the text, zeros.
                    uint8_t* to = &bytes[k * size_t(slot)];
                    // The rest of the slot needs no clearing, since the vector began as zeros and
                    // each slot is filled once.
                    const uint8_t length = std::min<uint8_t>(value[0], 80);
                    to[0] = length;
                    std::memcpy(to + 1, value + 1, std::min<size_t>(length, size_t(slot) - 1));
                    lastInPlace = true;
                    counted();
                } else if (value != nullptr && putNumber(k, value, size)) {
                    lastInPlace = true;
                    counted();
                } else {
                    KeyValue key;
                    if (value != nullptr && KeyFromFieldBytes(type, value, size, key)) {
                        lastInPlace = true;
                        counted();
                    } else if (value == nullptr && !load) {
                        // The address is filled in later, and only if some waiting record turns
                        // out not to be cached; the second number is the place in the selection.
                        byAddress.push_back({ 0, int32_t(k) });
                        continue;
                    } else {
                        lastInPlace = false;
                        loadedKey(k, key);
                    }
                    put(k, key);
                }
                Tick(0);
                if (!SortSucceeded())
                    break;
            }
        } else {
            for (size_t k = 0; k < n; ++k)
                byAddress.push_back({ 0, int32_t(k) });
        }
        // When every waiting record is cached, no disk order is needed and looking up the
        // addresses is spared.
        bool allCached = SortSucceeded();
        for (size_t k = 0; k < byAddress.size() && allCached; ++k)
            allCached = RecordIsCached(selection[size_t(byAddress[k].second)], table);
        if (!allCached) {
            for (auto& [address, k] : byAddress) {
                int32_t size = 0;
                int16_t error = 0;
                address = gEngineDataFile.ReadRecordAddress(selection[size_t(k)], table, &size, &error);
            }
            if (!std::is_sorted(byAddress.begin(), byAddress.end()))
                std::sort(byAddress.begin(), byAddress.end());
        }
        // Records are read in address order, yet each key goes to place k, so the order of reading
        // has no effect on the sort.
        for (size_t at = 0; at < byAddress.size() && SortSucceeded(); ++at) {
            const size_t k = size_t(byAddress[at].second);
            KeyValue key;
            lastInPlace = inPlace && ReadStoredFieldKey(fa, selection[k], table, first.field, key);
            if (lastInPlace)
                counted();
            else
                loadedKey(k, key);
            put(k, key);
            Tick(0);
        }
        // Cleared only if the last record was read in place; after a real load its error is left
        // for the caller.
        if (lastInPlace)
            SetLastError(noErr);
        UnloadRecord(table);
        if (!SortSucceeded())
            return false;
        // Starts parallel to the key arrays, and every sort below moves both together.
        std::vector<int32_t> records = selection;
        switch (type) {
        case kFieldAlpha: {
            std::vector<uint8_t>& sortedBytes = bytes;
            // The prepared keys reproduce the system order only, so any other text order has to
            // compare through the collation.
            if (TextOrderIsSystemOrder() && n > 1) {
                SortAlphaKeysOnce(sortedBytes, slot, records, keys != nullptr);
            } else {
                SortAlphaKeys(sortedBytes, slot, records);
            }
            if (keys != nullptr) {
                keys->assign(n, KeyValue {});
                for (size_t k = 0; k < n; ++k) {
                    (*keys)[k].type = kFieldAlpha;
                    std::memcpy((*keys)[k].alpha, &sortedBytes[k * size_t(slot)], std::min<size_t>(size_t(slot), 82));
                }
            }
            break;
        }
        case kFieldDateValue: {
            SortDateKeys(dates, records);
            // The keys are appended, not assigned as for alpha, so the caller must pass an empty
            // list.
            if (keys)
                for (size_t k = 0; k < n; ++k)
                    keys->push_back(DateKey(dates[k].date[0], dates[k].date[1], dates[k].date[2]));
            break;
        }
        case kFieldRealValue: {
            std::vector<double>& v = reals;
            SortRealKeys(v, records);
            if (keys)
                for (size_t k = 0; k < n; ++k)
                    keys->push_back(RealKey(v[k]));
            break;
        }
        case kFieldBooleanValue:
        case kFieldIntegerValue: {
            std::vector<int16_t>& v = shorts;
            SortShortKeys(v, records);
            if (keys)
                for (size_t k = 0; k < n; ++k)
                    keys->push_back(NumberKey(type, v[k]));
            break;
        }
        case kFieldLongValue:
        case kFieldTimeValue: {
            std::vector<int32_t>& v = longs;
            SortLongKeys(v, records);
            if (keys)
                for (size_t k = 0; k < n; ++k)
                    keys->push_back(NumberKey(type, v[k]));
            break;
        }
        default: {
            std::vector<int64_t>& v = wides;
            SortInteger64Keys(v, records);
            if (keys)
                for (size_t k = 0; k < n; ++k)
                    keys->push_back(NumberKey(type, v[k]));
            break;
        }
        }
        if (!SortSucceeded())
            return false;
        // Reversing turns equal keys round as well: records 4 and 9 with the same key stand as 4,
        // 9 ascending and 9, 4 descending.
        if (!first.ascending)
            std::reverse(records.begin(), records.end());
        if (!SetSelectionRecords(table, records))
            SortSucceeded() = false;
        return SortSucceeded();
    }
    if (keys != nullptr)
        return false; // the index build takes only the fast path's keys
    // One list for each record, with a value for each criterion in their order, as
    // CompareSortRecords expects.
    std::vector<std::vector<SortValue>> values(n);
    for (size_t k = 0; k < n; ++k) {
        for (const SortCriterion& c : criteria)
            values[k].push_back(ValueOf(c, table, selection[k]));
        Tick(0);
        if (!SortSucceeded())
            break;
    }
    UnloadRecord(table);
    if (!SortSucceeded())
        return false; // a formula error or a stop: the selection stays as it was
    std::vector<int32_t> records = selection;
    if (n >= 2)
        SortRecordArray(criteria, values, records, 0, int32_t(n) - 1);
    if (!SortSucceeded())
        return false;
    if (!SetSelectionRecords(table, records))
        SortSucceeded() = false;
    return SortSucceeded();
}

// Marks the selected records, walks the index in key order and keeps the marked ones as they come.
// Without an index, or when it cannot be entered, the selection is left as it is.
void SortSelectionByIndex(Handle fa, int16_t field, int16_t table, bool ascending)
{
    int16_t index = FieldIndexNumber(fa, field);
    if (index < 1 || !EnterIndexAccess(index))
        return;
    const std::vector<int32_t> selection = SelectionRecords(table);
    bool inTransaction = ProcessInTransaction();
    int32_t slots = std::max<int32_t>(0, gEngineDataFile.RecordSlotCount(table));
    SortMarks marks;
    marks.stored.assign(size_t(slots), false);
    // Finds how many bits the temporary numbers need; -1 gives none, and a highest offset of 4
    // gives five.
    int32_t highestTemporary = -1;
    for (int32_t r : selection)
        if (r >= kFirstTemporaryRecord)
            highestTemporary = std::max(highestTemporary, r - kFirstTemporaryRecord);
    marks.temporary.assign(size_t(highestTemporary + 1), false);
    for (int32_t r : selection) {
        if (r >= kFirstTemporaryRecord)
            marks.temporary[size_t(r - kFirstTemporaryRecord)] = true;
        else if (r >= 0 && r < slots)
            marks.stored[size_t(r)] = true;
    }
    // At least 1, as it divides below.
    int32_t records = std::max<int32_t>(1, TableRecordsCounted(table));
    // Dense means that at most one record in a thousand is unselected, after rounding down: of
    // 10000 records, 9981 selected gives 19000 / 10000 = 1 and counts, while 9980 gives 2 and does
    // not.
    bool dense = int64_t(records - int32_t(selection.size())) * 1000 / records <= 1;
    if (dense) {
        AdjustIndexPagePriorities(index, 1);
        CurrentEngineProcess().lowerPagePriorities = true;
    }
    std::vector<int32_t> out;
    out.reserve(selection.size());
    {
        ProgressScope progress(int32_t(std::min<size_t>(selection.size(), 0x7FFFFFFF)));
        // The scope's n log n range would not suit a walk that reports each record once, so it is
        // replaced; the lower cap leaves room for the added 1.
        Progress().range = int32_t(std::min<size_t>(selection.size(), 0x7FFFFFFE)) + 1;
        if (inTransaction)
            WalkTransactionIndex(index, ascending, marks, out, selection.size());
        else
            WalkIndex(CurrentEngineProcess().rootPage, ascending, marks.stored, out, selection.size());
    }
    // Reset whether or not it was set, and before the index is left, so later index work does not
    // inherit it.
    CurrentEngineProcess().lowerPagePriorities = false;
    LeaveIndexAccess();
    if (!SortSucceeded()) {
        // Stopped: the walk's selection would lack records, so none is left.
        SetSelectionSize(table, 0);
        return;
    }
    // Records without an entry drop out.
    if (!SetSelectionRecords(table, out))
        SortSucceeded() = false;
}

// Sorts the table's selection by its stored criteria, asking the editor first if `edit` is set or
// there are none. Returns the success flag and also sets OK from it, except in the refused case.
bool SortSelection(int16_t table, bool refuse, bool edit)
{
    SortSucceeded() = true;
    // A refusal shows its text and returns true with nothing sorted and OK untouched; the text
    // depends on whether a transaction is open.
    if (refuse) {
        Str255 text;
        TbStringListGetItem(text, kSortStrings, gEngineLater.InTransaction() ? 4 : 3);
        AlertRequest request;
        request.dialogId = kSortStrings;
        request.text.assign(reinterpret_cast<const char*>(text + 1), text[0]);
        request.buttons = { "OK" };
        HostRunAlert(request);
        return true;
    }
    // A copy, so the stored criteria change only after the editor's result has been accepted.
    std::vector<SortCriterion> criteria = TableSortCriteria(table);
    Handle fa = ArrayOf(table);
    if (edit || criteria.empty()) {
        std::vector<OrderByEntry> entries;
        for (const SortCriterion& c : criteria)
            entries.push_back({ c.ascending != 0, c.isField == 0, c.field, c.table });
        // With no editor installed the call counts as cancelled.
        bool edited = gEngineEntry.OrderByEditor && gEngineEntry.OrderByEditor(table, entries);
        std::vector<SortCriterion> chosen;
        for (const OrderByEntry& e : entries) {
            // Only fields the structure has and formulas the table holds.
            Handle from = e.table == 0 || e.table == table ? fa : ArrayOf(e.table);
            bool known = e.isFormula ? e.field >= 1 && size_t(e.field) <= TableSortFormulas(table).size()
                                     : from != nullptr && e.field >= 1 && e.field <= FieldArrayCount(from) &&
                                           FieldArrayType(from, e.field) != kFieldSubtable;
            // One unknown entry rejects the whole list, not just itself.
            if (!known)
                edited = false;
            // The table's own number is stored as 0, the form the index and fast-path tests look
            // for first.
            chosen.push_back({ uint8_t(e.ascending ? 1 : 0), uint8_t(e.isFormula ? 0 : 1), e.field,
                               e.table == table ? int16_t(0) : e.table });
        }
        // A cancelled editor leaves both the selection and the stored criteria as they were.
        if (!edited) {
            gEngineDurability.SetOK(false);
            SortSucceeded() = false;
            return false;
        }
        TableSortCriteria(table) = chosen;
        criteria = chosen;
    }
    const TableSelection* selection = SelectionOf(table);
    int32_t count = selection == nullptr ? 0 : selection->count;
    SortContext context { table, criteria, {}, false };
    RestrictSortRelations(context);
    // None or one record is already in order, which counts as success.
    if (fa != nullptr && count > 1) {
        const SortCriterion& c = criteria.front();
        int32_t records = std::max<int32_t>(1, TableRecordsCounted(table));
        // The index serves one indexed field of the table itself, and only if enough of the table
        // is selected, since the walk also passes unselected entries. The share is in
        // hundred-thousandths: 2500 of 10000 gives 25000, which must exceed the threshold.
        bool byIndex = criteria.size() == 1 && c.isField && (c.table == 0 || c.table == table) && c.field >= 1 &&
                       c.field <= FieldArrayCount(fa) && IsIndexableFieldType(FieldArrayType(fa, c.field)) &&
                       FieldIndexNumber(fa, c.field) >= 1 && SortSettingsOf(table).indexThreshold < int64_t(count) * 100000 / records;
        if (byIndex) {
            SortSelectionByIndex(fa, c.field, table, c.ascending != 0);
        } else {
            SortInMemory(table, criteria, nullptr);
            UnloadRecord(table);
        }
    }
    // Reached on both ways of sorting, whatever their outcome, so the relations are not left
    // restricted.
    RestoreSortRelations(context);
    gEngineDurability.SetOK(SortSucceeded());
    return SortSucceeded();
}

// Selects every record of the table, sorts them by one field in ascending order and returns the
// sorted keys, key k belonging to record k of the new selection. The former selection is replaced,
// also when the result is false.
bool SortAllRecordsByField(int16_t table, int16_t field, std::vector<KeyValue>& keys)
{
    SelectAllRecords(table);
    SortSucceeded() = true;
    keys.clear();
    // One criterion: ascending, a field rather than a formula, in the table itself.
    SortContext context { table, { SortCriterion { 1, 1, field, 0 } }, {}, false };
    RestrictSortRelations(context);
    bool ok = SortInMemory(table, context.criteria, &keys);
    RestoreSortRelations(context);
    const TableSelection* selection = SelectionOf(table);
    // The caller gets either one key for each selected record or an empty list; a partial list
    // would pair keys with the wrong records.
    if (!ok || selection == nullptr || keys.size() != size_t(selection->count)) {
        keys.clear();
        return false;
    }
    return true;
}
