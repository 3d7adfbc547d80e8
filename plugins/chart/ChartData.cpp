/*
 * Keeps chart data in handle blocks: columns of equal-sized typed entries behind a header of kind,
 * entry size and count, and series lists whose entries hold a formula handle and a column handle.
 * Entries are numbered from 1 and reached through lookups that answer null for a damaged block or
 * an outside index. Text and series entries own handles, which are released before their bytes are
 * cut off. Equal categories are merged by numbering groups, compacting the column and summing the
 * series through the resulting map; the cross table groups copies the same way. Dates are turned
 * into day numbers and back.
 */
#include "plugins/chart/ChartData.h"

#include "framework/text/TextCompare.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

namespace {

// The pointer holds until the block moves or is resized, so it has to be fetched again after a
// call that may do either.
uint8_t* Bytes(Handle h) { return reinterpret_cast<uint8_t*>(*h); }

// Fields are copied with memcpy because they need not be aligned: a text entry keeps its 32-bit
// handle at offset 2, and entries may start at odd addresses after strings.
int16_t Get16(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
int32_t Get32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void Put16(uint8_t* p, int16_t v) { std::memcpy(p, &v, 2); }
void Put32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

// Never answers 0, even when the toolbox has recorded no error, so a caller can return it directly
// after a failed allocation.
int16_t MemoryError()
{
    const OSErr e = TbMemErrorGet();
    return e != 0 ? int16_t(e) : kChartErrMemory;
}

// A live handle whose header agrees with its kind and its length, so that no entry is
// read past its end (a damaged column counts as none).
bool LiveColumn(Handle column)
{
    if (!ChartIsValidHandle(column) || *column == nullptr || TbHandleGetSize(column) < kChartColumnHeader)
        return false;
    const int16_t kind = Get16(Bytes(column));
    const int16_t size = Get16(Bytes(column) + 2);
    // A string column may have any entry size from 1 to 256, since its maximum length is chosen
    // when it is made. The other kinds must have exactly the size their kind gives. The product is
    // taken in 64 bits so that a damaged count cannot wrap round and pass.
    const int32_t count = Get32(Bytes(column) + 4);
    const bool sizeFits = kind == kChartValueString ? size >= 1 && size <= 256
                                                    : size == ChartEntrySizeOfKind(kind, 0);
    return sizeFits && count >= 0 && kChartColumnHeader + int64_t(size) * count <= TbHandleGetSize(column);
}

// Indexes start at 1. An unknown kind has entry size 0 and can still count as a live column, but
// it has no entries to point at, hence the test on size.
uint8_t* EntryAt(Handle column, int32_t index)
{
    if (!LiveColumn(column))
        return nullptr;
    const int32_t count = Get32(Bytes(column) + 4);
    const int16_t size = Get16(Bytes(column) + 2);
    if (index < 1 || index > count || size <= 0)
        return nullptr;
    const int64_t at = kChartColumnHeader + int64_t(index - 1) * size;
    if (at + size > TbHandleGetSize(column))
        return nullptr;
    return Bytes(column) + at;
}

// The 2 bytes are the count at the head of the block. Style lists share this head with series
// lists, so the check serves both and says nothing about the entries.
bool LiveList(Handle list) { return ChartIsValidHandle(list) && *list != nullptr && TbHandleGetSize(list) >= 2; }

uint8_t* SeriesAt(Handle list, int16_t index)
{
    if (!LiveList(list))
        return nullptr;
    const int16_t count = Get16(Bytes(list));
    // The entry's end is 2 + index * size, so this refuses an entry that the count promises but
    // the block is too short to hold.
    if (index < 1 || index > count || 2 + int32_t(index) * kChartSeriesEntrySize > TbHandleGetSize(list))
        return nullptr;
    return Bytes(list) + 2 + (index - 1) * kChartSeriesEntrySize;
}

// Disposes the text handles of entries from..to, both included, and does nothing for other kinds.
// The column must still have its old count and length, as EntryAt finds nothing beyond them.
void ReleaseTextEntries(Handle column, int32_t from, int32_t to)
{
    if (ChartColumnKindOf(column) != kChartValueText)
        return;
    for (int32_t i = from; i <= to; ++i)
        if (uint8_t* e = EntryAt(column, i)) {
            Handle h = ChartHandleOf(Get32(e + 2));
            ChartDisposeAndClear(&h);
            // A zero field marks the entry as owning nothing, so a later pass over the same entry
            // finds no handle to dispose.
            Put32(e + 2, 0);
        }
}

// Disposes both the formula and the column, text entries included, then zeroes the entry. Whoever
// wants to keep one of these handles must take it out of the entry first.
void ReleaseSeriesEntry(uint8_t* e)
{
    Handle formula = ChartHandleOf(Get32(e + 2));
    Handle column = ChartHandleOf(Get32(e + 6));
    ChartDisposeAndClear(&formula);
    ChartDisposeDataColumn(&column);
    std::memset(e, 0, kChartSeriesEntrySize);
}

// month must be 1 to 12. The leap day is added from March on: before March there are 59 days, or
// 60 in a leap year.
int32_t DaysBeforeMonth(int32_t month, bool leap)
{
    static const int32_t before[12] = { 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334 };
    return before[month - 1] + (leap && month > 2 ? 1 : 0);
}

// Falls back to order 0 while there are no chart globals.
int16_t GlobalsDateOrder()
{
    const ChartGlobals* g = TheChartGlobals();
    return g != nullptr ? g->dateOrder : 0;
}

} // namespace

// --- Columns ---
int16_t ChartEntrySizeOfKind(int16_t kind, int16_t maxLength)
{
    // A string entry is a length byte and its characters, so a maximum length of 20 gives 21 bytes
    // and the clamp keeps the size within 1 to 256. An unknown kind answers 0, which EntryAt
    // treats as having no entries.
    switch (kind) {
    case kChartValueString:
        return int16_t(std::clamp<int32_t>(maxLength, 0, 255) + 1);
    case kChartValueReal:
        return 8;
    case kChartValueText:
    case kChartValueDate:
        return 6;
    case kChartValuePicture:
    case kChartValueLong:
    case kChartValueTime:
        return 4;
    case kChartValueBoolean:
        return 1;
    case kChartValueInteger:
        return 2;
    default:
        return 0;
    }
}

int16_t ChartNewValueCell(ChartDocument*, int16_t kind, int16_t maxLength, int32_t count, Handle* column)
{
    *column = nullptr;
    if (count < 0)
        return -50;
    const int16_t size = ChartEntrySizeOfKind(kind, maxLength);
    const int64_t bytes = kChartColumnHeader + int64_t(size) * count;
    // The count is 32 bits wide but so is a handle's size: 300 million reals would need 2.4
    // billion bytes and are refused here instead of wrapping in the cast below.
    if (bytes > std::numeric_limits<int32_t>::max())
        return kChartErrMemory;
    Handle h = ChartNewHandle(int32_t(bytes));
    if (h == nullptr)
        return MemoryError();
    Put16(Bytes(h), kind);
    Put16(Bytes(h) + 2, size);
    Put32(Bytes(h) + 4, count);
    *column = h;
    return 0;
}

// These three read a missing or damaged column as kind none, size 0 and count 0, so loops that run
// up to the count simply do nothing.
int16_t ChartColumnKindOf(Handle column) { return LiveColumn(column) ? Get16(Bytes(column)) : int16_t(kChartValueNone); }
int16_t ChartColumnEntrySize(Handle column) { return LiveColumn(column) ? Get16(Bytes(column) + 2) : 0; }
int32_t ChartColumnCount(Handle column) { return LiveColumn(column) ? Get32(Bytes(column) + 4) : 0; }

// Changes the number of entries and keeps the entry size. Any size that fits 32 bits is accepted,
// and a negative count answers -50.
int16_t ChartResizeColumn(Handle column, int32_t count)
{
    if (!LiveColumn(column))
        return kChartErrNotHandle;
    if (count < 0)
        return -50;
    const int32_t old = ChartColumnCount(column);
    const int16_t size = ChartColumnEntrySize(column);
    const int64_t bytes = kChartColumnHeader + int64_t(size) * count;
    if (bytes > std::numeric_limits<int32_t>::max())
        return kChartErrMemory;
    if (count < old) {
        // Dropped text entries give their handles back only once the resize holds.
        Handle probe = ChartNewHandle(0);
        if (probe == nullptr)
            return MemoryError();
        ChartDisposeHandle(probe);
        // This has to come before the block and its count are cut, because EntryAt would no longer
        // reach the dropped entries.
        ReleaseTextEntries(column, count + 1, old);
    }
    ChartSetHandleSize(column, int32_t(bytes));
    if (TbMemErrorGet() != 0)
        return MemoryError();
    // Added entries start as zero bytes, so a new text entry holds no handle and a new string is
    // empty.
    if (count > old)
        std::memset(Bytes(column) + kChartColumnHeader + int64_t(old) * size, 0, size_t(int64_t(count - old) * size));
    // The count is written last. Raising it before the block has grown would make LiveColumn
    // reject the column.
    Put32(Bytes(column) + 4, count);
    return 0;
}

// Copies the entry's bytes out. For a text column that includes the handle itself, which still
// belongs to the column, so the receiver must not dispose it.
bool ChartGetColumnValue(ChartDocument*, int32_t index, ChartTypedValue* value, Handle column)
{
    *value = ChartTypedValue {};
    const uint8_t* e = EntryAt(column, index);
    if (e == nullptr)
        return false;
    value->kind = ChartColumnKindOf(column);
    const int16_t size = ChartColumnEntrySize(column);
    std::memcpy(value->value, e, size_t(std::min<int32_t>(size, 256)));
    // Entries of 21 bytes hold at most 20 characters; a larger length byte is cut so that readers
    // stay within the copied text.
    if (value->kind == kChartValueString && value->value[0] > size - 1)
        value->value[0] = uint8_t(size - 1);
    return true;
}

// Stores a value in an existing entry. The bytes are read according to the column's kind, not
// value.kind, so the two must agree. A text handle passes to the column, which disposes it later.
bool ChartCopyTypedValue(ChartDocument*, int32_t index, const ChartTypedValue& value, Handle column)
{
    uint8_t* e = EntryAt(column, index);
    if (e == nullptr)
        return false;
    const int16_t kind = ChartColumnKindOf(column);
    const int16_t size = ChartColumnEntrySize(column);
    if (kind == kChartValueString) {
        // Text that is too long is cut to the entry, and the unused rest is zeroed: 30 characters
        // going into 21-byte entries leave the first 20.
        const int32_t n = std::min<int32_t>(value.value[0], size - 1);
        std::memset(e, 0, size_t(size));
        e[0] = uint8_t(n);
        std::memcpy(e + 1, value.value + 1, size_t(n));
        return true;
    }
    if (kind == kChartValueText) {
        const int32_t old = Get32(e + 2);
        // The old text is released only if the new value brings a different handle. Writing back a
        // value obtained from ChartGetColumnValue would otherwise dispose the handle being stored.
        if (old != Get32(value.value + 2)) {
            Handle h = ChartHandleOf(old);
            ChartDisposeAndClear(&h);
        }
    }
    std::memcpy(e, value.value, size_t(size));
    return true;
}

// Reads an entry as a number, with dates as day numbers. Texts, strings, times, booleans, pictures
// and missing entries give 0, which cannot be told from a stored zero.
double ChartColumnNumber(ChartDocument*, bool log, int32_t index, Handle column)
{
    const uint8_t* e = EntryAt(column, index);
    if (e == nullptr)
        return 0;
    double v = 0;
    switch (ChartColumnKindOf(column)) {
    case kChartValueReal:
        std::memcpy(&v, e, 8);
        break;
    case kChartValueDate:
        v = ChartDaysFromDate(Get16(e), Get16(e + 2), Get16(e + 4));
        break;
    case kChartValueInteger:
        v = Get16(e);
        break;
    case kChartValueLong:
        v = Get32(e);
        break;
    default:
        return 0;
    }
    // Base 10: 1000 gives 3. Zero and negative values have no logarithm and give 0, the same as
    // the value 1.
    if (log)
        return v > 0 ? std::log10(v) : 0;
    return v;
}

int16_t ChartDuplicateColumn(Handle column, Handle* copy)
{
    *copy = nullptr;
    if (!LiveColumn(column))
        return kChartErrNotHandle;
    // ChartDuplicateHandle replaces the handle it is given, so a local variable is passed and the
    // caller's column stays as it was.
    Handle h = column;
    const OSErr error = ChartDuplicateHandle(&h);
    if (error != 0 || h == nullptr)
        return error != 0 ? int16_t(error) : kChartErrMemory;
    ChartHLock(h);
    if (ChartColumnKindOf(h) == kChartValueText) {
        const int32_t count = ChartColumnCount(h);
        for (int32_t i = 1; i <= count; ++i) {
            // The byte copy still names the source's text handles. Giving the copy duplicates of
            // its own lets either column be disposed without affecting the other's text.
            uint8_t* e = EntryAt(h, i);
            Handle text = ChartHandleOf(Get32(e + 2));
            Put32(e + 2, 0);
            if (text == nullptr)
                continue;
            if (ChartDuplicateHandle(&text) != 0 || text == nullptr) {
                ChartDisposeDataColumn(&h);
                return kChartErrMemory;
            }
            Put32(EntryAt(h, i) + 2, ChartHandleValue(text));
        }
    }
    *copy = h;
    return 0;
}

// Text entries are released first, since disposing the block alone would lose their handles. A
// damaged column skips that step, but its handle is still passed on for disposal.
void ChartDisposeDataColumn(Handle* column)
{
    if (column == nullptr)
        return;
    if (LiveColumn(*column))
        ReleaseTextEntries(*column, 1, ChartColumnCount(*column));
    ChartDisposeAndClear(column);
}

// --- Series lists ---
int16_t ChartNewValueArray(int32_t count, Handle* list)
{
    *list = nullptr;
    // The count is stored in 16 bits, hence the limit of 32767 here and in the resizing functions.
    if (count < 0 || count > 32767)
        return -50;
    Handle h = ChartNewHandle(2 + count * kChartSeriesEntrySize);
    if (h == nullptr)
        return MemoryError();
    Put16(Bytes(h), int16_t(count));
    *list = h;
    return 0;
}

int16_t ChartSeriesCount(Handle list) { return LiveList(list) ? Get16(Bytes(list)) : 0; }

// The handles in the answer still belong to the list. When the index is outside the list, the
// entry comes back cleared along with false.
bool ChartGetSeries(Handle list, int16_t index, ChartSeriesEntry* entry)
{
    *entry = ChartSeriesEntry {};
    const uint8_t* e = SeriesAt(list, index);
    if (e == nullptr)
        return false;
    entry->source = Get16(e);
    entry->formula = Get32(e + 2);
    entry->column = Get32(e + 6);
    return true;
}

// Overwrites the entry without disposing what it held, so the caller deals with the old handles.
// ChartSumByGroup does so when it swaps a column for its sums.
bool ChartSetSeries(Handle list, int16_t index, const ChartSeriesEntry& entry)
{
    uint8_t* e = SeriesAt(list, index);
    if (e == nullptr)
        return false;
    Put16(e, entry.source);
    Put32(e + 2, entry.formula);
    Put32(e + 6, entry.column);
    return true;
}

int16_t ChartResizeValueArray(Handle list, int32_t count)
{
    if (!LiveList(list))
        return kChartErrNotHandle;
    if (count < 0 || count > 32767)
        return -50;
    const int16_t old = ChartSeriesCount(list);
    if (count > old) {
        ChartSetHandleSize(list, 2 + count * kChartSeriesEntrySize);
        if (TbMemErrorGet() != 0)
            return MemoryError();
        // Zero handle fields mean no formula and no column, so ReleaseSeriesEntry can run over a
        // new entry that was never filled.
        std::memset(Bytes(list) + 2 + old * kChartSeriesEntrySize, 0, size_t((count - old) * kChartSeriesEntrySize));
    } else {
        // Dropped entries give back their formula and column while SeriesAt can still reach them,
        // before the block is cut.
        for (int16_t i = int16_t(count + 1); i <= old; ++i)
            ReleaseSeriesEntry(SeriesAt(list, i));
        ChartSetHandleSize(list, 2 + count * kChartSeriesEntrySize);
    }
    Put16(Bytes(list), int16_t(count));
    return 0;
}

// On success the list owns the handles in entry. On failure they remain with the caller. A dead
// list counts 0 series here and is then refused by the resize.
int16_t ChartAppendSeries(Handle list, const ChartSeriesEntry& entry)
{
    const int16_t count = ChartSeriesCount(list);
    const int16_t error = ChartResizeValueArray(list, count + 1);
    if (error != 0)
        return error;
    ChartSetSeries(list, int16_t(count + 1), entry);
    return 0;
}

void ChartDeleteSeries(Handle list, int16_t index)
{
    uint8_t* e = SeriesAt(list, index);
    if (e == nullptr)
        return;
    ReleaseSeriesEntry(e);
    const int16_t count = ChartSeriesCount(list);
    // Closes the gap by moving the later entries down one place: deleting entry 2 of 5 moves three
    // entries. The last place then holds a stale copy, which goes when the block is cut.
    std::memmove(e, e + kChartSeriesEntrySize, size_t((count - index) * kChartSeriesEntrySize));
    ChartSetHandleSize(list, 2 + (count - 1) * kChartSeriesEntrySize);
    Put16(Bytes(list), int16_t(count - 1));
}

// Formulas are always duplicated. Without withColumns the copy's column fields are 0, and the
// caller supplies the data. The caller gets the copy only once it is complete.
int16_t ChartDuplicateValueArray(Handle list, Handle* copy, bool withColumns)
{
    *copy = nullptr;
    if (!LiveList(list))
        return kChartErrNotHandle;
    const int16_t count = ChartSeriesCount(list);
    Handle out = nullptr;
    int16_t error = ChartNewValueArray(count, &out);
    if (error != 0)
        return error;
    for (int16_t i = 1; i <= count; ++i) {
        ChartSeriesEntry e;
        ChartGetSeries(list, i, &e);
        ChartSeriesEntry c { e.source, 0, 0 };
        Handle formula = ChartHandleOf(e.formula);
        if (formula != nullptr) {
            if (ChartDuplicateHandle(&formula) != 0 || formula == nullptr) {
                ChartDisposeValueArray(&out);
                return kChartErrMemory;
            }
            c.formula = ChartHandleValue(formula);
        }
        // Stored before the column is copied, so that if that copy fails ChartDisposeValueArray
        // finds this formula in the list and releases it too.
        ChartSetSeries(out, i, c);
        if (withColumns && e.column != 0) {
            Handle column = nullptr;
            error = ChartDuplicateColumn(ChartHandleOf(e.column), &column);
            if (error != 0) {
                ChartDisposeValueArray(&out);
                return error;
            }
            c.column = ChartHandleValue(column);
            ChartSetSeries(out, i, c);
        }
    }
    *copy = out;
    return 0;
}

void ChartDisposeValueArray(Handle* list)
{
    if (list == nullptr)
        return;
    if (LiveList(*list)) {
        const int16_t count = ChartSeriesCount(*list);
        for (int16_t i = 1; i <= count; ++i)
            if (uint8_t* e = SeriesAt(*list, i))
                ReleaseSeriesEntry(e);
    }
    ChartDisposeAndClear(list);
}

// Sets the length of a list of fixed-size style entries. Existing entries keep their contents, and
// dropped ones are cut off without releasing anything in them.
int16_t ChartSetStyleListCount(Handle list, int32_t count, int32_t entrySize, bool fromPalette, Handle palette)
{
    if (!LiveList(list))
        return kChartErrNotHandle;
    if (count < 0 || count > 32767 || entrySize <= 0)
        return -50;
    const int16_t old = Get16(Bytes(list));
    ChartSetHandleSize(list, 2 + count * entrySize);
    if (TbMemErrorGet() != 0)
        return MemoryError();
    // The palette's own count is capped by the whole entries its block can hold, so the copies
    // below do not read past its end.
    const int16_t paletteCount =
        (fromPalette && LiveList(palette)) ? int16_t(std::min<int32_t>(Get16(Bytes(palette)),
                                                                       (TbHandleGetSize(palette) - 2) / entrySize))
                                           : 0;
    for (int32_t i = old; i < count; ++i) {
        uint8_t* e = Bytes(list) + 2 + i * entrySize;
        std::memset(e, 0, size_t(entrySize));
        if (paletteCount > 0) {
            // The palette repeats when the list is longer: growing a list from 3 to 6 entries with
            // a palette of 4 takes the palette's entries 3, 0 and 1, counted from 0. The list's
            // position decides the entry, so growing in steps gives the same styles as growing at
            // once.
            std::memcpy(e, Bytes(palette) + 2 + (i % paletteCount) * entrySize, size_t(entrySize));
        } else if (entrySize == int32_t(sizeof(ChartFillStyle))) {
            // Without a usable palette, new entries get defaults chosen by the entry size alone.
            // Entries of other sizes stay zeroed.
            e[0] = 1;
        } else if (entrySize == 10) {
            Put16(e, 1);
            Put16(e + 2, 9);
        }
    }
    Put16(Bytes(list), int16_t(count));
    return 0;
}

// --- Equality, distinct values and sums ---
bool ChartValuesEqual(int16_t kind, const uint8_t* a, const uint8_t* b)
{
    // Both values must be entries of the given kind. Pictures and unknown kinds are never equal,
    // not even to themselves, so grouping keeps each picture apart.
    switch (kind) {
    case kChartValueString:
        return a[0] == b[0] && CompareTextBuffers(a + 1, a[0], b + 1, b[0]) == 0;
    case kChartValueReal: {
        double x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        // A NaN is unequal to itself and -0 equals 0; the hashed grouping in ChartDistinctValues
        // has to reproduce both.
        return x == y;
    }
    case kChartValueText: {
        Handle ha = ChartHandleOf(Get32(a + 2));
        Handle hb = ChartHandleOf(Get32(b + 2));
        // Two missing texts are equal, but a missing text differs from an empty one that has a
        // handle. Otherwise the lengths and bytes must match exactly.
        if (ha == nullptr || hb == nullptr)
            return ha == nullptr && hb == nullptr;
        if (!ChartIsValidHandle(ha) || !ChartIsValidHandle(hb))
            return false;
        const int32_t n = TbHandleGetSize(ha);
        if (n != TbHandleGetSize(hb))
            return false;
        return n == 0 || (*ha != nullptr && *hb != nullptr && std::memcmp(*ha, *hb, size_t(n)) == 0);
    }
    case kChartValueDate:
        return std::memcmp(a, b, 6) == 0;
    case kChartValueBoolean:
        return a[0] == b[0];
    case kChartValueInteger:
        return Get16(a) == Get16(b);
    case kChartValueLong:
    case kChartValueTime:
        return Get32(a) == Get32(b);
    default:
        return false;
    }
}

// Compacts the column in place to its distinct values, in order of first appearance, and answers a
// map: the old count, then a group number from 1 for each old entry. The column 5, 7, 5, 9 becomes
// 5, 7, 9 with the map 4, 1, 2, 1, 3. Null means that nothing was merged, or that there was no
// column or no memory; error tells the memory case apart. The caller disposes the map.
Handle ChartDistinctValues(ChartDocument*, Handle column, int16_t* error)
{
    if (error != nullptr)
        *error = 0;
    if (!LiveColumn(column))
        return nullptr;
    const int32_t count = ChartColumnCount(column);
    const int16_t kind = ChartColumnKindOf(column);
    const int16_t size = ChartColumnEntrySize(column);
    Handle map = ChartNewHandle(4 + 4 * count);
    if (map == nullptr) {
        if (error != nullptr)
            *error = MemoryError();
        return nullptr;
    }
    Put32(Bytes(map), count);
    auto group = [&](int32_t j) { return Bytes(map) + 4 + 4 * (j - 1); };
    int32_t groups = 0;
    // Kinds whose equality is that of their bits are grouped through a hash table.
    uint64_t key = 0;
    auto keyOf = [&](const uint8_t* e) {
        key = 0;
        if (kind == kChartValueReal) {
            double d;
            std::memcpy(&d, e, 8);
            if (d != d)
                return false; // never equal to anything
            if (d == 0)
                d = 0; // -0 equals 0
            std::memcpy(&key, &d, 8);
        } else {
            // The key was cleared first, so the bytes that a shorter entry does not fill are alike
            // for equal values.
            std::memcpy(&key, e, size_t(size));
        }
        return true;
    };
    if (kind == kChartValueString)
        for (int32_t j = 1; j <= count; ++j) {
            // A length byte beyond the entry would make ChartValuesEqual read on into the next
            // entry.
            uint8_t* e = EntryAt(column, j);
            e[0] = uint8_t(std::min<int32_t>(e[0], size - 1));
        }
    const bool hashed = kind == kChartValueReal || kind == kChartValueDate || kind == kChartValueBoolean ||
                        kind == kChartValueInteger || kind == kChartValueLong || kind == kChartValueTime;
    if (hashed) {
        std::unordered_map<uint64_t, int32_t> seen;
        seen.reserve(size_t(count));
        for (int32_t j = 1; j <= count; ++j) {
            const uint8_t* e = EntryAt(column, j);
            int32_t g = 0;
            if (keyOf(e)) {
                // A new value is offered the next group number. If the value was already seen,
                // emplace keeps the old number, and the entry only needs its place in the map.
                auto [it, added] = seen.emplace(key, groups + 1);
                g = it->second;
                if (!added) {
                    Put32(group(j), g);
                    continue;
                }
            }
            // Reached by first appearances and by NaNs, which skip the table and so form a group
            // each. Groups never outnumber the entries read, so moving the value down to place g
            // overwrites only a place already dealt with.
            g = ++groups;
            Put32(group(j), g);
            if (g != j)
                std::memcpy(EntryAt(column, g), e, size_t(size));
        }
    }
    for (int32_t j = 1; j <= count && !hashed; ++j) {
        // Group numbers start at 1, and 0 marks an entry that no earlier value has claimed.
        if (Get32(group(j)) != 0)
            continue;
        ++groups;
        Put32(group(j), groups);
        if (groups != j)
            std::memcpy(EntryAt(column, groups), EntryAt(column, j), size_t(size));
        // Comparison is with the moved value in its final place. Entries after j have not been
        // moved yet, so they still hold their original contents.
        const uint8_t* value = EntryAt(column, groups);
        for (int32_t k = j + 1; k <= count; ++k) {
            if (Get32(group(k)) != 0 || !ChartValuesEqual(kind, value, EntryAt(column, k)))
                continue;
            Put32(group(k), groups);
            if (kind == kChartValueText) {
                uint8_t* e = EntryAt(column, k);
                // An equal text is redundant and is disposed, unless it is the very handle the
                // group keeps.
                if (Get32(e + 2) != Get32(value + 2)) {
                    Handle h = ChartHandleOf(Get32(e + 2));
                    ChartDisposeAndClear(&h);
                }
                Put32(e + 2, 0);
            }
        }
    }
    // With no duplicates no entry has moved, so the column keeps its length and no map is needed.
    // An empty column also ends here.
    if (groups == count) {
        ChartDisposeHandle(map);
        return nullptr;
    }
    // The moved entries' old places hold copies or released handles: clear them so
    // that shrinking releases nothing twice.
    if (kind == kChartValueText)
        for (int32_t j = groups + 1; j <= count; ++j)
            Put32(EntryAt(column, j) + 2, 0);
    ChartSetHandleSize(column, kChartColumnHeader + groups * size);
    Put32(Bytes(column) + 4, groups);
    return map;
}

// Replaces each real, integer or long column by one with a total per group, using a map from
// ChartDistinctValues. Columns of other kinds are left as they are, at their old length.
int16_t ChartSumByGroup(ChartDocument* doc, int32_t groups, Handle map, Handle seriesList)
{
    if (!ChartIsValidHandle(map) || *map == nullptr || !LiveList(seriesList))
        return kChartErrNotHandle;
    const int32_t mapped = Get32(Bytes(map));
    if (4 + 4 * int64_t(mapped) > TbHandleGetSize(map))
        return kChartErrNotHandle;
    for (int16_t s = ChartSeriesCount(seriesList); s >= 1; --s) {
        ChartSeriesEntry entry;
        ChartGetSeries(seriesList, s, &entry);
        Handle column = ChartHandleOf(entry.column);
        int16_t kind = ChartColumnKindOf(column);
        if (kind != kChartValueReal && kind != kChartValueInteger && kind != kChartValueLong)
            continue;
        // The map and the column may differ in length; entries without a partner in the other are
        // left out.
        const int32_t n = std::min(mapped, ChartColumnCount(column));
        Handle sums = nullptr;
        // Sums in the column's own kind first, and on overflow starts again from the source with a
        // wider one: integer, then long, then real. Two integers of 20000 in one group make 40000,
        // which is above 32767, so the column becomes long. Reals have no overflow test, which
        // ends the loop.
        for (;;) {
            int16_t error = ChartNewValueCell(doc, kind, 0, groups, &sums);
            if (error != 0)
                return error;
            bool overflow = false;
            for (int32_t i = 1; i <= n && !overflow; ++i) {
                const int32_t g = Get32(Bytes(map) + 4 + 4 * (i - 1));
                uint8_t* target = EntryAt(sums, g);
                // A group number outside 1 to groups has no target, and its value is passed over.
                if (target == nullptr)
                    continue;
                const double value = ChartColumnNumber(doc, false, i, column);
                if (kind == kChartValueReal) {
                    double t;
                    std::memcpy(&t, target, 8);
                    t += value;
                    std::memcpy(target, &t, 8);
                } else if (kind == kChartValueInteger) {
                    const int32_t t = Get16(target) + int32_t(value);
                    if (t < -32768 || t > 32767)
                        overflow = true;
                    else
                        Put16(target, int16_t(t));
                } else {
                    const int64_t t = int64_t(Get32(target)) + int64_t(value);
                    if (t < std::numeric_limits<int32_t>::min() || t > std::numeric_limits<int32_t>::max())
                        overflow = true;
                    else
                        Put32(target, int32_t(t));
                }
            }
            if (!overflow)
                break;
            ChartDisposeDataColumn(&sums);
            kind = kind == kChartValueInteger ? kChartValueLong : kChartValueReal;
        }
        // The old column goes only after the sums are complete, as each new attempt reads it
        // again. The list then owns the new one.
        ChartDisposeDataColumn(&column);
        entry.column = ChartHandleValue(sums);
        ChartSetSeries(seriesList, s, entry);
    }
    return 0;
}

// --- Day numbers ---
int32_t ChartDaysFromDate(int32_t day, int32_t month, int32_t year)
{
    // Zero or negative parts give day 1, the lowest day number, so this result alone does not show
    // whether the date was usable.
    if (day <= 0 || month <= 0 || year <= 0)
        return 1;
    // Months above 12 carry into the year: month 14 of 1999 is February 2000. Days are not checked
    // against the month and simply run on, so 32 January means 1 February.
    year += (month - 1) / 12;
    month = (month - 1) % 12 + 1;
    // Every fourth year counts as leap, with no exception for centuries, and (year + 3) / 4 counts
    // the leap years before this one, year 0 included. 1 March 1904 gives 694960 + 476 + 60 + 1 =
    // 695497.
    const int64_t days = int64_t(year) * 365 + (int64_t(year) + 3) / 4 + DaysBeforeMonth(month, year % 4 == 0) + day;
    return int32_t(std::min<int64_t>(days, std::numeric_limits<int32_t>::max()));
}

ChartDate ChartDateFromDays(int32_t days)
{
    // Day 1 is 1 January of year 0, and lower numbers are raised to it. Four years make 1461 days,
    // with the leap year first. For 695497, n is 695496, which is 476 cycles (year 1904) and 60
    // days, leading to 1 March.
    int32_t n = std::max(days, 1) - 1;
    int32_t year = (n / 1461) * 4;
    n %= 1461;
    // The first 366 days of a cycle are its leap year. What is left falls into the three years of
    // 365 days after it.
    if (n >= 366) {
        n -= 366;
        year += 1 + n / 365;
        n %= 365;
    }
    const bool leap = year % 4 == 0;
    int32_t month = 12;
    // Goes back from December to the latest month that starts on or before day n, counted from 0.
    while (month > 1 && DaysBeforeMonth(month, leap) > n)
        --month;
    return ChartDate { int16_t(n - DaysBeforeMonth(month, leap) + 1), int16_t(month), int16_t(year) };
}

// Units other than days, weeks and months count as years. Results are held within 1 and the
// largest 32-bit number.
int32_t ChartAddInterval(int32_t days, int16_t unit, int32_t count)
{
    int64_t result;
    if (unit == kChartIntervalDays || unit == kChartIntervalWeeks) {
        result = int64_t(days) + int64_t(count) * (unit == kChartIntervalWeeks ? 7 : 1);
    } else {
        const ChartDate d = ChartDateFromDays(days);
        // Months are counted from January of year 0, which lets one division carry in both
        // directions. The day of the month is kept and may run over: 31 January plus one month is
        // 3 March, or 2 March in a leap year.
        int64_t months = int64_t(d.year) * 12 + (d.month - 1);
        months += unit == kChartIntervalMonths ? int64_t(count) : int64_t(count) * 12;
        if (months < 0)
            return 1;
        const int64_t year = months / 12;
        if (year > 32767)
            return std::numeric_limits<int32_t>::max();
        result = ChartDaysFromDate(d.day, int32_t(months % 12 + 1), int32_t(year));
        // ChartDaysFromDate answers 1 for year 0, so dates in that year are worked out here, with
        // its leap day.
        if (year == 0)
            result = DaysBeforeMonth(int32_t(months % 12 + 1), true) + d.day;
    }
    return int32_t(std::clamp<int64_t>(result, 1, std::numeric_limits<int32_t>::max()));
}

int32_t ChartSubtractInterval(int32_t days, int16_t unit, int32_t count)
{
    // The smallest 32-bit number has no positive counterpart, so the largest one stands in for it.
    return ChartAddInterval(days, unit, count == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max()
                                                                                      : -count);
}

// Reads a length-prefixed text of three numbers parted by slashes; spaces and other characters are
// refused. Failure answers 0, which no date yields since day numbers start at 1. A negative order
// means the one in the globals.
int32_t ChartParseDate(const uint8_t* text, int16_t order)
{
    if (text == nullptr)
        return 0;
    if (order < 0)
        order = GlobalsDateOrder();
    int32_t parts[3] = {};
    int32_t digits[3] = {};
    int32_t part = 0;
    for (int32_t i = 1; i <= text[0]; ++i) {
        const uint8_t c = text[i];
        if (c == '/') {
            // Refuses an empty part, as in "3//99", and a third slash.
            if (digits[part] == 0 || ++part > 2)
                return 0;
        } else if (c >= '0' && c <= '9') {
            // Nine digits are the most that surely fit 32 bits.
            if (++digits[part] > 9)
                return 0;
            parts[part] = parts[part] * 10 + (c - '0');
        } else {
            return 0;
        }
    }
    if (part != 2 || digits[2] == 0)
        return 0;
    // Where day, month and year stand for each order.
    static const int8_t dayAt[6] = { 1, 0, 2, 2, 0, 1 };
    static const int8_t monthAt[6] = { 0, 1, 1, 0, 2, 2 };
    static const int8_t yearAt[6] = { 2, 2, 0, 1, 1, 0 };
    if (order > 5)
        order = 0;
    int32_t year = parts[yearAt[order]];
    // One or two digits mean the 1900s, so "5" is 1905. Writing the year with three or more
    // digits, as in "099", keeps it literal.
    if (year < 100 && digits[yearAt[order]] <= 2)
        year += 1900;
    return ChartDaysFromDate(parts[dayAt[order]], parts[monthAt[order]], year);
}

// Writes a length byte and the characters, without a closing zero. Three 16-bit parts and two
// slashes need at most 20 characters, so text must have room for 21 bytes.
void ChartDateText(int32_t days, uint8_t* text, int16_t order)
{
    if (order < 0)
        order = GlobalsDateOrder();
    if (order < 0 || order > 5)
        order = 0;
    const ChartDate d = ChartDateFromDays(days);
    static const int8_t dayAt[6] = { 1, 0, 2, 2, 0, 1 };
    static const int8_t monthAt[6] = { 0, 1, 1, 0, 2, 2 };
    int32_t parts[3];
    parts[dayAt[order]] = d.day;
    parts[monthAt[order]] = d.month;
    // The three positions are 0, 1 and 2, which add up to 3, so the year takes the one that day
    // and month leave free.
    parts[3 - dayAt[order] - monthAt[order]] = d.year;
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, "%d/%d/%d", parts[0], parts[1], parts[2]);
    text[0] = uint8_t(std::clamp(n, 0, 255));
    std::memcpy(text + 1, buffer, text[0]);
}

// Merges equal categories in place and totals the series to match. Without a map the categories
// were already distinct, and the series are not touched.
int16_t ChartMergeCategories(ChartDocument* doc, Handle categories, Handle seriesList)
{
    int16_t error = 0;
    Handle map = ChartDistinctValues(doc, categories, &error);
    if (error != 0)
        return error;
    const int32_t groups = ChartColumnCount(categories);
    if (map != nullptr)
        error = ChartSumByGroup(doc, groups, map, seriesList);
    ChartDisposeHandle(map);
    // This limit is tested after the merge, so the categories and series have already been changed
    // when 28 is answered.
    if (error == 0 && groups > 32767)
        error = 28;
    return error;
}

namespace {

// The groups of a column's copy: the distinct column and each entry's group.
int16_t GroupsOf(ChartDocument* doc, Handle column, Handle* distinct, std::vector<int32_t>* groups)
{
    // ChartDistinctValues compacts the column it is given, so it works on a copy and the caller's
    // column keeps its entries.
    int16_t error = ChartDuplicateColumn(column, distinct);
    if (error != 0)
        return error;
    const int32_t n = ChartColumnCount(column);
    Handle map = ChartDistinctValues(doc, *distinct, &error);
    if (error != 0) {
        ChartDisposeDataColumn(distinct);
        return error;
    }
    groups->resize(size_t(n));
    // No map means that each entry is its own group, so entry i, counted from 0, gets number i +
    // 1.
    for (int32_t i = 0; i < n; ++i)
        (*groups)[size_t(i)] = map != nullptr ? Get32(Bytes(map) + 4 + 4 * i) : i + 1;
    ChartDisposeHandle(map);
    return 0;
}

} // namespace

// Turns three parallel columns into a table: distinct rows become categories, distinct columns
// become series names, and values are added where they meet. Rows A, A, B with columns X, Y, X and
// values 1, 2, 3 give categories A, B and names X, Y; series X holds 1 and 3, and Y holds 2 for A.
// The results belong to the caller and stay null on failure.
int16_t ChartCrossTable(ChartDocument* doc, Handle rows, Handle columns, Handle values, Handle* categories,
                        Handle* seriesList, Handle* names)
{
    *categories = nullptr;
    *seriesList = nullptr;
    *names = nullptr;
    // The shortest column sets how many entries are added up, though the categories and names come
    // from the full columns.
    const int32_t n = std::min({ ChartColumnCount(rows), ChartColumnCount(columns), ChartColumnCount(values) });
    Handle cats = nullptr, heads = nullptr, list = nullptr;
    std::vector<int32_t> rowGroup, columnGroup;
    // Frees what has been built so far, including the columns already placed in the list.
    auto fail = [&](int16_t code) {
        ChartDisposeDataColumn(&cats);
        ChartDisposeDataColumn(&heads);
        ChartDisposeValueArray(&list);
        return code;
    };
    int16_t error = GroupsOf(doc, rows, &cats, &rowGroup);
    if (error == 0)
        error = GroupsOf(doc, columns, &heads, &columnGroup);
    if (error != 0)
        return fail(error);
    const int32_t rowCount = ChartColumnCount(cats);
    const int32_t seriesCount = ChartColumnCount(heads);
    if (rowCount > 32767 || seriesCount > 32767)
        return fail(28);
    error = ChartNewValueArray(seriesCount, &list);
    if (error != 0)
        return fail(error);
    const int16_t kind = ChartColumnKindOf(values);
    for (int32_t s = 1; s <= seriesCount; ++s) {
        int16_t cellKind = kind;
        Handle cells = nullptr;
        // Each series widens on its own when its totals overflow, as in ChartSumByGroup, so series
        // of one table may end up with different kinds.
        for (;;) {
            error = ChartNewValueCell(doc, cellKind, 0, rowCount, &cells);
            if (error != 0)
                return fail(error);
            bool overflow = false;
            for (int32_t i = 1; i <= n && !overflow; ++i) {
                if (columnGroup[size_t(i - 1)] != s)
                    continue;
                uint8_t* target = EntryAt(cells, rowGroup[size_t(i - 1)]);
                const uint8_t* source = EntryAt(values, i);
                if (target == nullptr || source == nullptr)
                    continue;
                const double v = ChartColumnNumber(doc, false, i, values);
                if (cellKind == kChartValueReal) {
                    double t;
                    std::memcpy(&t, target, 8);
                    t += v;
                    std::memcpy(target, &t, 8);
                } else if (cellKind == kChartValueInteger) {
                    const int32_t t = Get16(target) + int32_t(v);
                    overflow = t < -32768 || t > 32767;
                    if (!overflow)
                        Put16(target, int16_t(t));
                } else if (cellKind == kChartValueLong) {
                    const int64_t t = int64_t(Get32(target)) + int64_t(v);
                    overflow = t < std::numeric_limits<int32_t>::min() || t > std::numeric_limits<int32_t>::max();
                    if (!overflow)
                        Put32(target, int32_t(t));
                } else if (cellKind == kChartValueDate) {
                    // Dates are not added: when several entries meet in one cell, the last one
                    // stays.
                    std::memcpy(target, source, 6);
                }
            }
            if (!overflow)
                break;
            ChartDisposeDataColumn(&cells);
            cellKind = cellKind == kChartValueInteger ? kChartValueLong : kChartValueReal;
        }
        // From here the list owns the cells, so a failure in a later series releases them with it.
        ChartSetSeries(list, int16_t(s), { 0, 0, ChartHandleValue(cells) });
    }
    *categories = cats;
    *seriesList = list;
    *names = heads;
    return 0;
}
