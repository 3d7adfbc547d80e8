// The rows of the record cache in the watch pane: hit ratios, the bytes each class of
// cached object takes in all and per table or index, and what the transactions hold.
// Everything is read at each draw; sizes and ratios are 64-bit so that a cache of any
// size reads right.
#include "design/debugger/Watches.h"

#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "design/debugger/WatchView.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/NamedSelections.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/IndexPages.h"
#include "engine/records/Transactions.h"
#include "framework/text/IndexedStrings.h"
#include "framework/windows/KeyState.h"
#include "language/code/FieldReferences.h"
#include "language/code/StructureHelpers.h"
#include "toolbox/Ticks.h"

#include <cstdlib>
#include <initializer_list>
#include <string>

namespace {

constexpr int16_t kListCacheLabels = 857;

// GetIndexedString fills a Pascal string: byte 0 is the length and the characters follow, so 255
// characters fit the 256-byte buffer. The zeroed buffer means that an item that writes nothing
// reads as an empty string.
std::string Text(int16_t list, int16_t item)
{
    uint8_t text[256] = {};
    GetIndexedString(text, list, item);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

std::string Label(int16_t item) { return Text(kListCacheLabels, item); }

// Bytes, or units of 1,024 from 10,240 bytes on.
std::string ByteSize(uint64_t bytes)
{
    // The switch comes at ten whole units: 10,239 prints as 10239 with the bytes' word, 10,240 as
    // 10 with the units' word. The division drops the remainder, so 11,263 bytes still print as
    // 10.
    if (bytes >= 10240)
        return std::to_string(bytes / 1024) + Text(kListWatchNames, 13);
    return std::to_string(bytes) + Text(kListWatchNames, 12);
}

// Without a heap the size is 0, and Percent then answers 0 for every share instead of dividing by
// it.
uint64_t CacheSize() { return CacheHeapState().heap ? CacheHeapState().total : 0; }

// Both are needed, the numbers option of the pane and the advanced statistics; with either one off
// a row shows its bare percentage.
bool Detailed(int16_t flags) { return (flags & kWatchShowNumbers) && WatchAdvancedStatistics(); }

// Multiplying before dividing keeps the fraction that integer division would lose: 1 of 3 gives
// 100 / 3 = 33, not 0. The result is cut, not rounded, so 199 of 200 reads 99.
uint64_t Percent(uint64_t part, uint64_t whole) { return whole ? part * 100 / whole : 0; }

// A count and bytes; a negative count reads with the blocks' word.
std::string SizeText(int64_t count, uint64_t bytes, int16_t flags)
{
    const std::string p = std::to_string(Percent(bytes, CacheSize()));
    if (!Detailed(flags))
        return p + "%";
    // The sign of the count only picks the word after it: a caller that passes -12 gets "12"
    // followed by label 29, one that passes 12 gets "12" and label 28. A count of 0 has no sign
    // and takes label 28.
    return ByteSize(bytes) + " (" + p + "%), " + std::to_string(std::llabs(count)) + " " +
           Label(count >= 0 ? 28 : 29);
}

std::string HitText(uint64_t hits, uint64_t accesses, int16_t flags)
{
    const std::string p = std::to_string(Percent(hits, accesses));
    if (!Detailed(flags))
        return p + "%";
    return std::to_string(hits) + " / " + std::to_string(accesses) + " (" + p + "%)";
}

// The engine's hit and access counts of an object class: 1 records, 2 index pages; 0
// all the classes counted. The address tables, index address tables and bit tables
// stay outside the cache heap and are never looked up there (0 of 0).
void HitCounts(int32_t objectClass, uint64_t& hits, uint64_t& accesses)
{
    // Cleared first because classes 3, 4 and 5 match neither test below and must answer 0 of 0.
    // Class 0 passes both tests and adds the raw counts, not the ratios: 90 of 100 records and 10
    // of 300 index pages give 100 of 400, which reads 25%.
    hits = accesses = 0;
    if (objectClass == 0 || objectClass == 1) {
        hits += RecordCacheState().hits;
        accesses += RecordCacheState().lookups;
    }
    if (objectClass == 0 || objectClass == 2) {
        hits += IndexPageCacheState().hits;
        accesses += IndexPageCacheState().lookups;
    }
}

// --- The per-kind snapshot --------------------------------------------------------------

struct Snapshot {
    bool taken = false;
    uint32_t ticks = 0;
    CacheKindCounters kinds[kCacheKindCount];
};

// Made at the first call and shared by every figure drawn from the block kinds, so that rows drawn
// close together agree with each other.
Snapshot& TheSnapshot()
{
    static Snapshot snapshot;
    return snapshot;
}

const CacheKindCounters* CacheStatisticsSnapshot()
{
    Snapshot& s = TheSnapshot();
    const uint32_t now = TbTicksGet();
    // A reading is used again for up to 2 ticks. The unsigned subtraction stays right when the
    // tick count wraps: taken at 0xFFFFFFFF and asked at 1, the age is 2 and the reading is kept;
    // asked at 2, the age is 3 and it is taken anew.
    if (!s.taken || now - s.ticks > 2) {
        CacheKindStatistics(s.kinds, 0, 0x7FFFFFFF);
        s.taken = true;
        s.ticks = now;
    }
    return s.kinds;
}

CacheUsage KindsFigure(std::initializer_list<int16_t> kinds)
{
    const CacheKindCounters* k = CacheStatisticsSnapshot();
    CacheUsage u;
    for (int16_t kind : kinds) {
        u.count += k[kind].blocks;
        // Taken as 32 unsigned bits before it is widened: a total that reads as -2,147,483,648
        // counts as 2,147,483,648 bytes, where widening it directly would add a number close to
        // 2^64.
        u.bytes += uint64_t(uint32_t(k[kind].lengths));
    }
    return u;
}

// The block kinds each class of cached object is made of.
CacheUsage TagsFigure() { return KindsFigure({ kCacheKindDeleteTags }); }
// Cached records and the levels of the tables' record maps.
CacheUsage RecordsFigure() { return KindsFigure({ kCacheKindRecordWork, kCacheKindTransactionMap }); }
CacheUsage IndexPagesFigure() { return KindsFigure({ kCacheKindIndexPage, kCacheKindIndexPage2 }); }
CacheUsage AddressTablesFigure() { return KindsFigure({ kCacheKindRecordAddresses, kCacheKindRecordAddresses2 }); }
CacheUsage IndexAddressTablesFigure() { return KindsFigure({ kCacheKindIndexAddresses, kCacheKindIndexAddresses2 }); }
CacheUsage BitTablesFigure()
{
    return KindsFigure({ kCacheKindBitmapPage, kCacheKindBitmapTable, kCacheKindBitmapTable2 });
}
CacheUsage SelectionsFigure() { return KindsFigure({ kCacheKindSelection }); }
CacheUsage TransactionPagesFigure() { return KindsFigure({ kCacheKindTransactionPage }); }

// Blocks in use: every kind but the free one.
CacheUsage BlocksFigure()
{
    const CacheKindCounters* k = CacheStatisticsSnapshot();
    CacheUsage u;
    // Relies on the order of the kind numbers: the free kind lies below kCacheKindMasterPointers,
    // and any kind numbered below that start is left out of the figure.
    for (int16_t kind = kCacheKindMasterPointers; kind < kCacheKindCount; ++kind) {
        u.count += k[kind].blocks;
        u.bytes += uint64_t(uint32_t(k[kind].lengths));
    }
    return u;
}

// --- The walks per table and per index ------------------------------------------------

int16_t TableCount() { return CodeTableCount(); }
// Index numbers are positions in the descriptor list counted from 1, so the size of the list is
// also the last valid index number.
int16_t IndexCount() { return int16_t(IndexDescriptors().size()); }

// Tags, address tables, index address tables and bit tables are kept outside the
// cache heap: their walks find no handle of it.
CacheUsage TableWalk(int32_t kind, int16_t number)
{
    CacheUsage u;
    if (number < 1)
        return u;
    // The number is an index number for kind 32 and a table number for the other kinds that have a
    // walk. Kinds 30, 33, 34 and 35 have none and reach the default, which leaves the usage as it
    // was made.
    switch (kind) {
    case 31: TableRecordCacheUsage(number, u); break;
    case 32: IndexCacheUsage(number, u); break;
    case 38:
        // Both walks get the same usage, so the row stands for current and named selections
        // together. This relies on each walk adding to the usage and not overwriting it.
        TableSelectionCacheUsage(number, u);
        TableNamedSelectionCacheUsage(number, u);
        break;
    case 39: {
        CacheUsage pages;
        // One walk fills two usages, record images first and transaction pages second. Kind 39
        // keeps the first and kind 40 the second, each with a local to take the half it does not
        // show, so the argument order decides which row shows what.
        TableTransactionCacheUsage(number, u, pages);
        break;
    }
    case 40: {
        CacheUsage data;
        TableTransactionCacheUsage(number, data, u);
        break;
    }
    default: break;
    }
    return u;
}

// The index transaction structures of every process in transaction.
CacheUsage TransactionIndexesWalk()
{
    CacheUsage u;
    // Process numbers run from 1, and a number without a process record is passed over. One usage
    // collects all the processes, which is why row 41 has no rows per table below it.
    for (int16_t n = 1; n <= TaskUserCount(); ++n)
        if (InTransactionOf(n))
            if (const EngineProcess* p = FindEngineProcess(n))
                PrivateIndexCacheUsage(*p, u);
    return u;
}

CacheUsage SumOfWalks(int32_t kind, int16_t last)
{
    CacheUsage sum;
    for (int16_t n = 1; n <= last; ++n) {
        const CacheUsage u = TableWalk(kind, n);
        sum.count += u.count;
        sum.bytes += u.bytes;
    }
    return sum;
}

// An all-tables figure: the snapshot, or with Shift held the sum of the rows below.
CacheUsage AllFigure(int32_t type)
{
    // The key is read at every call, so pressing or releasing Shift changes the figures at the
    // next draw without rebuilding any row.
    const bool sum = IsShiftKeyDown();
    // Each category is paired with the kind of its child rows, and the last number must match what
    // that kind counts: tables for most, indexes for 32 and 34. With Shift held, types 15, 18 and
    // 19 add up rows that have no walk, so they add only empty usages.
    switch (type) {
    case 15: return sum ? SumOfWalks(30, TableCount()) : TagsFigure();
    case 16: return sum ? SumOfWalks(31, TableCount()) : RecordsFigure();
    case 17: return sum ? SumOfWalks(32, IndexCount()) : IndexPagesFigure();
    case 18: return sum ? SumOfWalks(33, TableCount()) : AddressTablesFigure();
    case 19: return sum ? SumOfWalks(34, IndexCount()) : IndexAddressTablesFigure();
    case 20: return sum ? CacheUsage {} : BitTablesFigure();
    case 21: return sum ? SumOfWalks(38, TableCount()) : SelectionsFigure();
    // A record image kept by a transaction is the block the record was read into, of
    // the records' kind: only the walk tells it apart.
    case 22: return SumOfWalks(39, TableCount());
    case 23: return sum ? SumOfWalks(40, TableCount()) : TransactionPagesFigure();
    case 24: {
        // The pages part goes through AllFigure and so follows the Shift key, while the record
        // images and the index structures are walked in either case. With 4 images, 2 pages and 1
        // index block the row counts 7.
        const CacheUsage data = AllFigure(22), pages = AllFigure(23), indexes = TransactionIndexesWalk();
        CacheUsage u;
        u.count = data.count + pages.count + indexes.count;
        u.bytes = data.bytes + pages.bytes + indexes.bytes;
        return u;
    }
    default: return {};
    }
}

// "[name]", or "[number]" with the numbers option.
std::string TableMark(int16_t table, int16_t flags)
{
    std::string inner;
    // With the numbers option the number is shown as it stands, even when no table has it. Without
    // it, a number outside the table range leaves the brackets empty.
    if (flags & kWatchShowNumbers) {
        inner = std::to_string(table);
    } else if (table >= 1 && table <= CodeTableCount()) {
        uint8_t name[256] = {};
        CodeTableName(table, name);
        inner.assign(reinterpret_cast<const char*>(name + 1), name[0]);
    }
    return Text(kListPunctuation, 2) + inner + Text(kListPunctuation, 3);
}

// The index's field, 0 for an index number or field that names none.
int16_t IndexField(int16_t index)
{
    // Labels and values both ask this before they touch a descriptor, so a row whose index number
    // no longer exists draws blank instead of reading past the list. Index n is entry n - 1.
    if (index < 1 || index > IndexCount())
        return 0;
    const int16_t field = IndexDescriptors()[size_t(index - 1)].field;
    return field > 0 ? field : int16_t(0);
}

std::string IndexLabel(int16_t index, int16_t named, int16_t numbered, int16_t flags)
{
    if (IndexField(index) == 0)
        return {};
    if (flags & kWatchShowNumbers)
        return Label(numbered) + std::to_string(index);
    const IndexDescriptor& d = IndexDescriptors()[size_t(index - 1)];
    return Label(named) + FieldName(d.table, d.field);
}

bool IndexItem(int32_t kind) { return kind == 32 || kind == 34; }

void InsertItem(AWatchPane& pane, int32_t row, int32_t kind, int32_t number)
{
    // The data form follows the kind: hit rows hold a long, rows 36 and 41 stand for a single
    // figure and carry no data, and the rows per table or index hold a word, which is why their
    // number is read back as int16_t.
    AWatchInfoItem item(kind, kind == kWatchCacheHit ? AWatchInfoItem::kLong
                              : kind == 36 || kind == 41 ? AWatchInfoItem::kNoData
                                                         : AWatchInfoItem::kWord);
    item.SetNumber(number);
    pane.InsertWatchItem(row, -1, item);
}

void InsertCategory(AWatchPane& pane, int32_t row, int32_t type)
{
    AWatchCategory c(type);
    pane.InsertWatchItem(row, -1, c);
}

void InsertRows(AWatchPane& pane, int32_t row, int32_t kind, int16_t last)
{
    // Drawing is held while the rows go in, so that a database with many tables does not redraw
    // the pane for each one. The two calls must stay paired, with no return between them.
    pane.SuspendDrawing(true);
    for (int16_t n = 1; n <= last; ++n)
        InsertItem(pane, row, kind, n);
    pane.SuspendDrawing(false);
}

} // namespace

// Dropping the flag is enough: the old counters stay in place, but CacheStatisticsSnapshot refills
// them before it hands them out again, however recent they are.
void ForgetCacheStatistics() { TheSnapshot().taken = false; }

std::string CacheCategoryLabel(int32_t type)
{
    // One label item for each type in order, found at type - kCatCache: the first type takes item
    // 1 and the eleventh item 7. Widening the range of types needs an entry here too, as the range
    // test is the only bound.
    static const int16_t kLabels[11] = { 1, 4, 5, 6, 8, 9, 10, 11, 12, 13, 7 };
    return type >= kCatCache && type <= kCatLastCache ? Label(kLabels[type - kCatCache]) : std::string();
}

std::string CacheCategoryValue(int32_t type, int16_t flags)
{
    if (type == kCatCache) {
        CacheUsage u;
        // The seven figures are built from separate block kinds, so no block is added twice. They
        // come from the snapshot whether or not Shift is held.
        for (const CacheUsage& part : { TagsFigure(), RecordsFigure(), IndexPagesFigure(), AddressTablesFigure(),
                                        IndexAddressTablesFigure(), BitTablesFigure(), SelectionsFigure() }) {
            u.count += part.count;
            u.bytes += part.bytes;
        }
        // The cache's own row gives the full text whatever the flags: 5,242,880 bytes in a cache
        // of 20,971,520 read as 5120 / 20480 in units, then 25%.
        return ByteSize(u.bytes) + " / " + ByteSize(CacheSize()) + " (" + std::to_string(Percent(u.bytes, CacheSize())) +
               "%), " + std::to_string(u.count) + " handles";
    }
    if (type < kCatCache || type > kCatLastCache)
        return {};
    const CacheUsage u = AllFigure(type);
    return SizeText(u.count, u.bytes, flags);
}

void BuildCacheCategoryChildren(int32_t type, AWatchPane& pane, int32_t row)
{
    // Read when the children are built, not when they are drawn: after a change of this setting
    // the extra rows come or go only once the children are built again.
    const bool advanced = WatchAdvancedStatistics();
    switch (type) {
    case kCatCache:
        // The number of a hit row is the object class given to HitCounts and also the entry in the
        // hit labels: 0 here for the whole cache, then 1 to 5 under types 16 to 20.
        InsertItem(pane, row, kWatchCacheHit, 0);
        if (advanced) {
            InsertItem(pane, row, 36, 0);
            InsertCategory(pane, row, 15);
        }
        for (int32_t t : { 16, 17, 24 })
            InsertCategory(pane, row, t);
        if (advanced)
            for (int32_t t : { 18, 19, 20, 21 })
                InsertCategory(pane, row, t);
        break;
    case 15: InsertRows(pane, row, 30, TableCount()); break;
    case 16: InsertItem(pane, row, kWatchCacheHit, 1); InsertRows(pane, row, 31, TableCount()); break;
    case 17: InsertItem(pane, row, kWatchCacheHit, 2); InsertRows(pane, row, 32, IndexCount()); break;
    case 18: InsertItem(pane, row, kWatchCacheHit, 3); InsertRows(pane, row, 33, TableCount()); break;
    case 19: InsertItem(pane, row, kWatchCacheHit, 4); InsertRows(pane, row, 34, IndexCount()); break;
    // The engine keeps no bit tables of its own: only the ratio.
    case 20: InsertItem(pane, row, kWatchCacheHit, 5); break;
    case 21: InsertRows(pane, row, 38, TableCount()); break;
    case 22: InsertRows(pane, row, 39, TableCount()); break;
    case 23: InsertRows(pane, row, 40, TableCount()); break;
    case 24:
        InsertCategory(pane, row, 22);
        InsertCategory(pane, row, 23);
        InsertItem(pane, row, 41, 0);
        break;
    default: break;
    }
}

// True means that the kind belongs to the cache, even when the text is empty because the number
// names nothing; false leaves `out` untouched.
bool CacheWatchLabel(const AWatchInfoItem& item, std::string& out, int16_t flags)
{
    const int16_t n = int16_t(item.Number());
    switch (item.Kind()) {
    case kWatchCacheHit: {
        static const int16_t kLabels[6] = { 2, 15, 17, 19, 21, 22 };
        out = item.Number() >= 0 && item.Number() <= 5 ? Label(kLabels[item.Number()]) : std::string();
        return true;
    }
    case 36: out = Label(3); return true;
    case 41: out = Label(14); return true;
    case 35: out = n > 0 ? Label(23) + std::to_string(n) : std::string(); return true;
    case 30: case 31: case 33: case 38: case 39: case 40: {
        // Indexed by kind - 30, so kind 38 takes entry 8, label 24. The zeros only hold the places
        // of kinds that never reach this case.
        const int16_t labels[] = { 25, 16, 0, 20, 0, 0, 0, 0, 24, 26, 27 };
        out = n > 0 ? Label(labels[item.Kind() - 30]) + TableMark(n, flags) : std::string();
        return true;
    }
    case 32: case 34:
        out = item.Kind() == 32 ? IndexLabel(n, 30, 31, flags) : IndexLabel(n, 32, 33, flags);
        return true;
    default: return false;
    }
}

bool CacheWatchValue(const AWatchInfoItem& item, std::string& out, int16_t flags)
{
    const int16_t n = int16_t(item.Number());
    switch (item.Kind()) {
    case kWatchCacheHit: {
        uint64_t hits = 0, accesses = 0;
        HitCounts(item.Number(), hits, accesses);
        out = HitText(hits, accesses, flags);
        return true;
    }
    case 36: {
        const CacheUsage u = BlocksFigure();
        out = SizeText(-int64_t(u.count), u.bytes, flags);
        return true;
    }
    case 41: {
        const CacheUsage u = TransactionIndexesWalk();
        out = SizeText(u.count, u.bytes, flags);
        return true;
    }
    case 30: case 31: case 32: case 33: case 34: case 35: case 38: case 39: case 40: {
        // A row that names no table or index is left blank, since "0%" would read as a real
        // figure. Index rows also need a descriptor with a field, the same test that blanks their
        // label.
        if (n < 1 || (IndexItem(item.Kind()) && IndexField(n) == 0)) {
            out.clear();
            return true;
        }
        const CacheUsage u = TableWalk(item.Kind(), n);
        out = SizeText(u.count, u.bytes, flags);
        return true;
    }
    default: return false;
    }
}
