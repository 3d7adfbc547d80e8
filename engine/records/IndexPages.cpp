/*
 * Holds index pages in three forms: a working form for searches and edits, a compact form that
 * saves cache memory, and the big-endian stored form of the data file. GetIndexPage finds or reads
 * a page and pins it, an edit marks it changed, WriteBackIndexPage gives it fitting blocks and
 * files it in the cache, and ReleaseIndexPage ends the hold; WriteIndexPageToDisk writes the bytes
 * separately. In private mode a process uses its own page tables instead. Between BeginIndexChange
 * and EndIndexChange the copies, addresses and blocks of one key change are recorded, so that it
 * can be completed or taken back.
 */
#include "engine/records/IndexPages.h"
#include "engine/records/StoredBytes.h"

#include "engine/records/CacheHeap.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexAccess.h"
#include "engine/services/EngineServices.h"
#include "host/Extended80.h"
#include "framework/memory/LastError.h"
#include "framework/formats/NumberTexts.h"
#include "framework/text/TextCompare.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <memory>

// Read only when a page is about to be packed. Switching it off leaves pages that are already
// compact as they are, and ExpandIndexPage still opens them.
bool gCompressIndexPagesInCache = true;

namespace {

using storedbytes::Get;
using storedbytes::Put;
using storedbytes::Bytes;


uint8_t KeyType(Handle page) { return Bytes(page)[kPgKeyType]; }

// Sizes count the four-byte record number, the four-byte child page and the key: type 9 is 4 + 4 +
// 4 = 12, and type 1, kept as a ten-byte extended real, is 18. A result of 0 means the type has no
// fixed size, which callers use to tell alpha and unknown types from the rest.
int32_t FixedEntrySize(uint8_t type)
{
    switch (type) {
    case 1:
        return 18;
    case 4:
        return 14;
    case 6:
    case 8:
        return 10;
    case 9:
    case 11:
        return 12;
    case 25:
        return 16;
    default:
        return 0;
    }
}

// Eight bytes of record and child, the length byte and the text, rounded up to an even size.
// Length 5 gives 10 + 2 * 2 = 14 with no padding; length 2 gives 12, one byte of it padding; the
// longest key, 80, gives 90, which is why buffers of 96 bytes hold one entry.
int32_t AlphaEntrySize(uint8_t length) { return 10 + 2 * (length / 2); }

// Writes an entry in working form (host order, reals big-endian extended).
void WriteWorkingEntry(uint8_t* p, const KeyEntry& e, uint8_t type)
{
    // The caller must have made room for the whole entry. Record and child come first for every
    // key type, so they can be read without knowing the type.
    Put<int32_t>(p, e.record);
    Put<int32_t>(p + 4, e.child);
    uint8_t* k = p + 8;
    const KeyValue& v = e.value;
    switch (type) {
    case 0: {
        // The length is cut at 80 just as the size calculations cut it, so the bytes written match
        // the bytes counted. Clearing the key's room first gives the padding byte of an
        // even-length text a fixed value.
        uint8_t length = std::min<uint8_t>(v.alpha[0], 80);
        std::memset(k, 0, size_t(AlphaEntrySize(length) - 8));
        k[0] = length;
        std::memcpy(k + 1, v.alpha + 1, length);
        break;
    }
    case 1:
        HostDoubleToExtended80(v.real, k, Extended80Order::BigEndian);
        break;
    case 4:
        std::memcpy(k, v.date, 6);
        break;
    case 6:
    case 8:
        Put<int16_t>(k, v.i16);
        break;
    case 9:
    case 11:
        Put<int32_t>(k, v.i32);
        break;
    case 25:
        Put<int64_t>(k, v.i64);
        break;
    default:
        break;
    }
}

void ReadWorkingEntry(const uint8_t* p, uint8_t type, KeyEntry& e)
{
    // Starting from a fresh entry keeps values of an earlier decode out of the fields that this
    // key type does not fill.
    e = KeyEntry {};
    e.record = Get<int32_t>(p);
    e.child = Get<int32_t>(p + 4);
    const uint8_t* k = p + 8;
    KeyValue& v = e.value;
    v.type = type;
    switch (type) {
    case 0:
        std::memcpy(v.alpha, k, size_t(std::min<uint8_t>(k[0], 81)) + 1);
        break;
    case 1:
        v.real = HostExtended80ToDouble(k, Extended80Order::BigEndian);
        break;
    case 4:
        std::memcpy(v.date, k, 6);
        break;
    case 6:
    case 8:
        v.i16 = Get<int16_t>(k);
        break;
    case 9:
    case 11:
        v.i32 = Get<int32_t>(k);
        break;
    case 25:
        v.i64 = Get<int64_t>(k);
        break;
    default:
        break;
    }
}

// An alpha page begins its body with an offset table whose first 16-bit word is the table's own
// size in bytes; the offset of entry k lies at 2 * k. The entries follow the table, and offsets
// count from its end, so a growing table does not change them. Pages of fixed-size entries have no
// table.
int32_t TableSize(Handle page) { return KeyType(page) == 0 ? Get<uint16_t>(Bytes(page) + kPageHeader) : 0; }

int32_t RoundUp(int32_t v, int32_t to) { return (v + to - 1) / to * to; }

} // namespace

// Builds a Pascal string from a C string: the length goes into byte 0 and the text after it, with
// no closing zero. Text past 80 bytes is cut, since that is the longest key an entry holds.
KeyValue AlphaKey(const char* text)
{
    KeyValue k;
    k.type = 0;
    size_t n = std::min<size_t>(std::strlen(text), 80);
    k.alpha[0] = uint8_t(n);
    std::memcpy(k.alpha + 1, text, n);
    return k;
}

// The value is put in all three integer widths, and the type decides later which one is compared
// or written. A value too large for the type's width wraps: 70000 with type 6 is used as 70000 -
// 65536 = 4464.
KeyValue NumberKey(uint8_t type, int64_t value)
{
    KeyValue k;
    k.type = type;
    k.i16 = int16_t(value);
    k.i32 = int32_t(value);
    k.i64 = value;
    return k;
}

// The order day, month, year is relied on by CompareKey, which weighs the three parts by their
// positions.
KeyValue DateKey(int16_t day, int16_t month, int16_t year)
{
    KeyValue k;
    k.type = 4;
    k.date[0] = day;
    k.date[1] = month;
    k.date[2] = year;
    return k;
}

KeyValue RealKey(double value)
{
    KeyValue k;
    k.type = 1;
    k.real = value;
    return k;
}

// The keys a page may hold, worked out from 4088 bytes with four bytes of offset added to each
// entry, then held between 128 and 256 and made even. Type 9 gives 4088 / 16 = 255, so 254; type 6
// gives 292, so 256. Alpha length 80 gives 4088 / 94 = 43, raised to 128, so such a page can grow
// well beyond 4088 bytes.
int32_t PageCapacity(uint8_t keyType, int16_t alphaLength)
{
    int32_t e;
    if (keyType == 0)
        e = (alphaLength + 10) & ~1;
    else if ((e = FixedEntrySize(keyType)) == 0)
        return 128;
    int32_t c = 4088 / (e + 4);
    if (c < 128)
        return 128;
    if (c <= 256)
        return c & ~1;
    return 256;
}

int32_t KeyEntrySize(const KeyValue& key)
{
    return key.type == 0 ? AlphaEntrySize(std::min<uint8_t>(key.alpha[0], 80)) : FixedEntrySize(key.type);
}

// Answers -1, 0 or 1, unlike the 0, 1, 2 of the key comparisons, so CompareKey translates it.
// Comparing instead of subtracting avoids overflow at the ends of the 64-bit range.
int16_t CompareEightByteIntegers(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Answers 0 for equal, 1 when the key comes after the entry and 2 when it comes before. With equal
// keys the record number decides, unless record is -1, which asks about the key alone. The key's
// type picks the field read on both sides, so the entry must hold a value of that type.
int16_t CompareKey(const KeyValue& key, const KeyEntry& entry, int32_t record, bool strict)
{
    int16_t result = 0;
    auto order = [](auto a, auto b) -> int16_t { return a == b ? 0 : (a > b ? 1 : 2); };
    const KeyValue& v = entry.value;
    switch (key.type) {
    case 0:
        if (strict) {
            result = ComparePStringsIntl(key.alpha, v.alpha, kCompareOrder);
        } else {
            // The entry is passed first here, so the answer is seen from the entry's side;
            // swapping 1 and 2 turns it back to the key's side.
            result = CompareObjectNames(v.alpha, key.alpha);
            result = result == 1 ? 2 : (result == 2 ? 1 : result);
        }
        break;
    case 1:
        if (!strict && RealsNearlyEqual(key.real, v.real))
            result = 0;
        else
            result = order(key.real, v.real);
        break;
    case 4:
        // Packs the date into one number with the year weighing most, so that plain integer order
        // is date order: day 3, month 2, year 2020 becomes 3 + 200 + 20200000 = 20200203.
        result = order(int32_t(key.date[0]) + 100 * key.date[1] + 10000 * key.date[2],
                       int32_t(v.date[0]) + 100 * v.date[1] + 10000 * v.date[2]);
        break;
    case 6:
    case 8:
        result = order(key.i16, v.i16);
        break;
    case 9:
    case 11:
        result = order(key.i32, v.i32);
        break;
    case 25: {
        int16_t c = CompareEightByteIntegers(key.i64, v.i64);
        result = c == 0 ? 0 : (c > 0 ? 1 : 2);
        break;
    }
    default:
        break;
    }
    if (result == 0 && record != -1)
        result = order(record, entry.record);
    return result;
}

// ---- working pages ------------------------------------------------------------

Handle NewWorkingPage(uint8_t keyType)
{
    // A new page has one hold, no child, and is marked both changed and written, so the first
    // write-back takes it. Priority -1 marks a page outside the cache: ReleaseIndexPage disposes
    // such a page unless it has been filed first.
    Handle page = NewCacheHandle(kPageBlock, kCacheKindIndexPage);
    if (page == nullptr)
        return nullptr;
    std::memset(*page, 0, kPageBlock);
    uint8_t* p = Bytes(page);
    Put<int16_t>(p + kPgPriority, -1);
    // Eight bytes is the stored size of a page with no keys: data size, count and leftmost child.
    Put<int16_t>(p + kPgStoredSize, 8);
    Put<int16_t>(p + kPgPins, 1);
    p[kPgKeyType] = keyType;
    p[kPgWritten] = 1;
    p[kPgChanged] = 1;
    Put<int32_t>(p + kPgLeftmost, -1);
    // The smallest offset table is its own size word. Without it an alpha page would claim a table
    // of 0 bytes and its first entry would be laid over that word.
    if (keyType == 0)
        Put<uint16_t>(p + kPageHeader, 2);
    return page;
}

// Count and leftmost child lie elsewhere in a compact page's header, so PageKeyCount and
// PageLeftmost look at the form first. The functions that reach into entries read only the working
// fields and need an expanded page.
int16_t PageKeyCount(Handle page)
{
    return int16_t(Get<uint16_t>(Bytes(page) + (IsPageCompact(page) ? kPgCompactCount : kPgCount)));
}

int32_t PageLeftmost(Handle page)
{
    return Get<int32_t>(Bytes(page) + (IsPageCompact(page) ? kPgCompactLeftmost : kPgLeftmost));
}

// Writes the working field, so the page must be expanded, and marks it changed so that a
// write-back does not pass it over.
void SetPageLeftmost(Handle page, int32_t child)
{
    Put<int32_t>(Bytes(page) + kPgLeftmost, child);
    Bytes(page)[kPgChanged] = 1;
}

bool IsPageCompact(Handle page) { return Bytes(page)[kPgCompressed] == 1; }

// Entries are numbered from 1; a number outside 1 to the count gives null. The address points into
// the page's block and must be taken again after anything that resizes the page or allocates in
// the cache heap.
uint8_t* EntryAddress(Handle page, int32_t k)
{
    int32_t n = Get<uint16_t>(Bytes(page) + kPgCount);
    if (k < 1 || k > n)
        return nullptr;
    if (KeyType(page) == 0) {
        int32_t table = TableSize(page);
        uint16_t offset = Get<uint16_t>(Bytes(page) + kPageHeader + 2 * k);
        return Bytes(page) + kPageHeader + table + offset;
    }
    return Bytes(page) + kPageHeader + (k - 1) * FixedEntrySize(KeyType(page));
}

int32_t EntrySize(Handle page, const uint8_t* entry)
{
    return KeyType(page) == 0 ? AlphaEntrySize(std::min<uint8_t>(entry[8], 80)) : FixedEntrySize(KeyType(page));
}

// On a number out of range the output is left as the caller had it, so the result must be looked
// at before the entry is used.
bool DecodeEntry(Handle page, int32_t k, KeyEntry& out)
{
    const uint8_t* p = EntryAddress(page, k);
    if (p == nullptr)
        return false;
    ReadWorkingEntry(p, KeyType(page), out);
    return true;
}

int32_t EntryRecord(Handle page, int32_t k)
{
    const uint8_t* p = EntryAddress(page, k);
    return p == nullptr ? -1 : Get<int32_t>(p);
}

// The child of entry k holds the keys that follow entry k and precede entry k + 1; keys before the
// first entry lie under the leftmost child. A number out of range gives -1, the same answer as an
// entry without a child.
int32_t EntryChild(Handle page, int32_t k)
{
    const uint8_t* p = EntryAddress(page, k);
    return p == nullptr ? -1 : Get<int32_t>(p + 4);
}

int16_t CompareKeyWithEntry(const KeyValue& key, Handle page, int32_t k, int32_t record, bool strict,
                            const TextOrderRun* textOrder)
{
    // Called for every step of every search: the entry is found straight from the
    // page's header, without going through EntryAddress's checks again.
    const uint8_t* b = Bytes(page);
    const uint8_t type = b[kPgKeyType];
    const int32_t n = Get<uint16_t>(b + kPgCount);
    auto order = [](auto x, auto y) -> int16_t { return x == y ? 0 : (x > y ? 1 : 2); };
    // Integer and alpha keys are compared in place. Dates, reals, an alpha length over 80, a type
    // that differs from the page's and an entry number out of range leave p null and take the
    // decoding path at the end.
    if (k >= 1 && k <= n && type == key.type) {
        const uint8_t* p = nullptr;
        int16_t result = 0;
        switch (type) {
        case 0:
            p = b + kPageHeader + Get<uint16_t>(b + kPageHeader) + Get<uint16_t>(b + kPageHeader + 2 * k);
            if (p[8] > 80)
                p = nullptr;
            else if (strict) {
                // The entry's key is a Pascal string in place, as CompareKey reads it.
                result = textOrder != nullptr ? textOrder->ComparePStrings(key.alpha, p + 8)
                                              : ComparePStringsIntl(key.alpha, p + 8, kCompareOrder);
            } else {
                result = CompareObjectNames(p + 8, key.alpha);
                result = result == 1 ? 2 : (result == 2 ? 1 : result);
            }
            break;
        // Integer keys straight from the entry, as CompareKey orders them.
        case 6:
        case 8:
            // Entry k starts at (k - 1) times the entry size; 10, 12 and 16 here must stay equal
            // to what FixedEntrySize gives for these types.
            p = b + kPageHeader + (k - 1) * 10;
            result = order(key.i16, Get<int16_t>(p + 8));
            break;
        case 9:
        case 11:
            p = b + kPageHeader + (k - 1) * 12;
            result = order(key.i32, Get<int32_t>(p + 8));
            break;
        case 25:
            p = b + kPageHeader + (k - 1) * 16;
            result = order(key.i64, Get<int64_t>(p + 8));
            break;
        default:
            break;
        }
        if (p != nullptr) {
            if (result == 0 && record != -1)
                result = order(record, Get<int32_t>(p));
            return result;
        }
    }
    // For a number out of range DecodeEntry leaves e at its default values, and the key is
    // compared with those.
    KeyEntry e;
    DecodeEntry(page, k, e);
    return CompareKey(key, e, record, strict);
}

namespace {

// The binary search of an insertion, with `compare(k)` answering as CompareKeyWithEntry.
template <typename Compare> int32_t SearchEntries(int32_t count, const Compare& compare)
{
    // Returns how many entries come before the key, which is the entry the key goes after, 0
    // meaning the front. With keys 10, 20, 30 and key 25: the middle 20 is smaller, so lo becomes
    // 3; 30 is greater, so hi becomes 2, the answer. An exact match on entry 2 gives 1, so the new
    // key goes before its equal. An empty page gives 0.
    int32_t lo = 1, hi = count;
    while (hi >= lo) {
        const int32_t mid = (lo + hi) / 2;
        const int16_t c = compare(mid);
        if (c == 0)
            return mid - 1;
        if (c == 2)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return hi;
}

// A fixed-size integer entry against the key and record, as CompareKeyWithEntry
// orders them.
template <typename T> int32_t SearchIntegers(const uint8_t* base, int32_t count, int32_t size, T key, int32_t record)
{
    return SearchEntries(count, [&](int32_t k) -> int16_t {
        const uint8_t* p = base + (k - 1) * size;
        const T v = Get<T>(p + 8);
        if (key != v)
            return key > v ? 1 : 2;
        if (record == -1)
            return 0;
        const int32_t r = Get<int32_t>(p);
        return record == r ? 0 : (record > r ? 1 : 2);
    });
}

// Alpha entries under the system order's ASCII weights, as TextOrderRun::Compare
// orders them. The key is the same for every step: where its first 0 or high byte
// lies is found once, so that the skip of equal words needs only the difference of
// the two texts (the skip stops at the first byte that differs or that is 0 or high
// in the key, equal bytes being high in both or neither).
int32_t SearchAsciiOrdered(const AsciiCollation& table, const KeyValue& key, Handle page, int32_t n, int32_t record,
                           const TextOrderRun* order)
{
    // The text starts after the length byte; positions below count from the first character, not
    // from the start of the key buffer.
    const uint8_t* a = key.alpha + 1;
    const int32_t al = key.alpha[0];
    // No entry's text is longer than 80: the key's bytes past that are never skipped.
    const int32_t scan = std::min(al, 80);
    int32_t plain = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // A word at a time (the key's buffer holds 80 bytes past its length byte); the
        // lowest flag of the zero test is always a true 0.
        static_assert(sizeof key.alpha >= 1 + 80);
        constexpr uint64_t kHigh = 0x8080808080808080ull;
        for (; plain < scan; plain += 8) {
            uint64_t x;
            std::memcpy(&x, a + plain, 8);
            // Sets the top bit of each byte that is high and of the first byte that is 0; counting
            // the zero bits below the lowest flag and dividing by 8 gives its position. With the
            // first 0 in byte 3, the lowest flag is bit 31, and 31 / 8 = 3.
            const uint64_t stop = (x & kHigh) | ((x - 0x0101010101010101ull) & ~x & kHigh);
            if (stop != 0) {
                plain += std::countr_zero(stop) / 8;
                break;
            }
        }
        // The last word may reach past the key's end, where leftover bytes could look plain, so
        // the count is brought back to the part that is text.
        plain = std::min(plain, scan);
    } else {
        while (plain < scan && a[plain] != 0 && a[plain] < 0x80)
            ++plain;
    }
    const uint8_t* base = Bytes(page) + kPageHeader;
    return SearchEntries(n, [&](int32_t k) -> int16_t {
        const uint8_t* p = base + Get<uint16_t>(base) + Get<uint16_t>(base + 2 * k);
        const int32_t bl = p[8];
        if (bl > 80)
            return CompareKeyWithEntry(key, page, k, record, true, order);
        const uint8_t* b = p + 9;
        // Only whole words that lie inside both texts are read by the skip: lengths 12 and 9 give
        // 9 with its low three bits cleared, 8, so one word. The rest is left to the collation.
        const int32_t full = (al < bl ? al : bl) & ~7;
        int32_t i = 0;
        for (; i < full && i < plain; i += 8) {
            uint64_t x, y;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y) {
                // The lowest bit that differs lies in the first byte that differs, on a
                // little-endian host. Elsewhere i stays at the start of the word, and the
                // collation goes over a few equal bytes again.
                if constexpr (std::endian::native == std::endian::little)
                    i += std::countr_zero(x ^ y) / 8;
                break;
            }
        }
        // A word that began before the key's first 0 or high byte may have been skipped whole; the
        // collation must still start at that byte, because it may not be plain ASCII.
        i = std::min(i, plain);
        // The weights answer only for ASCII texts. When either text falls outside them the whole
        // comparison starts again under the Unicode order, from the first byte and not from i.
        int16_t c = AsciiCollationOrderFrom(table, a, al, b, bl, i);
        if (c == kNotAscii)
            c = UnicodeSystemOrder(a, al, b, bl);
        if (c != 0 || record == -1)
            return c;
        const int32_t r = Get<int32_t>(p);
        return record == r ? 0 : (record > r ? 1 : 2);
    });
}

// The page's block must not move during the search, since the comparisons hold a pointer into it.
// Dates, reals, alpha keys without a text order and mismatched types fall through to the general
// comparison at the end, which gives the same ordering.
int32_t SearchPageForInsert(const KeyValue& key, Handle page, int32_t record, const TextOrderRun* order)
{
    // One search a page of every insertion: the key kind is looked at once, and the
    // entries compare in place.
    const uint8_t* b = Bytes(page);
    const int32_t n = Get<uint16_t>(b + kPgCount);
    const uint8_t type = b[kPgKeyType];
    if (type == key.type) {
        const uint8_t* base = b + kPageHeader;
        switch (type) {
        case 6:
        case 8:
            return SearchIntegers<int16_t>(base, n, 10, key.i16, record);
        case 9:
        case 11:
            return SearchIntegers<int32_t>(base, n, 12, key.i32, record);
        case 25:
            return SearchIntegers<int64_t>(base, n, 16, key.i64, record);
        case 0:
            // Without a prepared text order the alpha key leaves the switch for the general
            // search, where CompareKeyWithEntry compares it strictly.
            if (order == nullptr)
                break;
            if (order->Ascii() != nullptr)
                return SearchAsciiOrdered(*order->Ascii(), key, page, n, record, order);
            return SearchEntries(n, [&](int32_t k) -> int16_t {
                const uint8_t* p = base + Get<uint16_t>(base) + Get<uint16_t>(base + 2 * k);
                if (p[8] > 80)
                    return CompareKeyWithEntry(key, page, k, record, true, order);
                const int16_t c = order->ComparePStrings(key.alpha, p + 8);
                if (c != 0 || record == -1)
                    return c;
                const int32_t r = Get<int32_t>(p);
                return record == r ? 0 : (record > r ? 1 : 2);
            });
        default:
            break;
        }
    }
    return SearchEntries(n, [&](int32_t k) { return CompareKeyWithEntry(key, page, k, record, true, order); });
}

} // namespace

// Gives the entry after which the key belongs and, if asked, the child to go down into: the
// leftmost child for place 0, otherwise the child of the entry at that place. The new entry itself
// goes in at place + 1, as InsertEntry counts.
int32_t FindInsertPlace(const KeyValue& key, Handle page, int32_t record, const TextOrderRun* order,
                        int32_t* child)
{
    const int32_t place = SearchPageForInsert(key, page, record, order);
    if (child != nullptr)
        *child = place == 0 ? PageLeftmost(page) : EntryChild(page, place);
    return place;
}

// Entry k of the page becomes element k - 1 of the list. The copies own their bytes, so they stay
// valid while the page is resized or rewritten.
std::vector<KeyEntry> PageEntries(Handle page)
{
    std::vector<KeyEntry> entries;
    int32_t n = Get<uint16_t>(Bytes(page) + kPgCount);
    entries.resize(size_t(n));
    for (int32_t k = 1; k <= n; ++k)
        DecodeEntry(page, k, entries[size_t(k - 1)]);
    return entries;
}

// Rewrites the page's body from a list that must already be in key order; the leftmost child
// stays. The room is settled before anything is written, so a false answer leaves the old contents
// in place with the memory error set.
bool StorePageEntries(Handle page, const std::vector<KeyEntry>& entries)
{
    uint8_t type = KeyType(page);
    int32_t n = int32_t(entries.size());
    int32_t data = 0;
    for (const KeyEntry& e : entries)
        data += type == 0 ? AlphaEntrySize(std::min<uint8_t>(e.value.alpha[0], 80)) : FixedEntrySize(type);
    int32_t table = 0;
    if (type == 0) {
        table = std::max<int32_t>(TableSize(page), 2);
        // Grows the table in steps of 64 bytes: 2, 64, 128, 192. A 64-byte table holds the size
        // word and 31 offsets; the 32nd key needs 66 bytes and takes it to 128. Growing by steps
        // spares an insertion from moving all the entries for each new offset.
        while (table < 2 * n + 2)
            table = table - ((table + 2) % 64) + 66;
    }
    int32_t needed = kPageHeader + table + data;
    int32_t block = RoundUp(std::max(needed, 1), kPageBlock);
    // While a key change may still be undone a page keeps its block (see
    // BeginIndexChange): putting it back then needs no more memory.
    if (block < GetCacheHandleSize(page) && IndexChangeUnderWay())
        block = GetCacheHandleSize(page);
    if (GetCacheHandleSize(page) != block) {
        SetCacheHandleSize(page, block);
        // The heap's refusal shows only in the size, which is read back. The page's address is
        // taken after this point because resizing can move the block.
        if (GetCacheHandleSize(page) != block) {
            SetLastError(memFullErr);
            return false;
        }
    }
    uint8_t* p = Bytes(page);
    uint8_t* at = p + kPageHeader + table;
    if (type == 0)
        Put<uint16_t>(p + kPageHeader, uint16_t(table));
    int32_t offset = 0;
    for (int32_t k = 0; k < n; ++k) {
        if (type == 0)
            Put<uint16_t>(p + kPageHeader + 2 + 2 * k, uint16_t(offset));
        // Entries are laid end to end in list order. CheckIndexPage and the removal code count on
        // there being no gaps between them.
        WriteWorkingEntry(at + offset, entries[size_t(k)], type);
        offset += type == 0 ? AlphaEntrySize(std::min<uint8_t>(entries[size_t(k)].value.alpha[0], 80))
                            : FixedEntrySize(type);
    }
    Put<uint16_t>(p + kPgDataSize, uint16_t(data));
    Put<uint16_t>(p + kPgCount, uint16_t(n));
    p[kPgChanged] = 1;
    return true;
}

// Replaces entry k, and appends when k is any number past the last. The whole page is laid out
// again, because an alpha key of another length shifts everything after it.
bool SetEntry(Handle page, int32_t k, const KeyEntry& entry)
{
    std::vector<KeyEntry> entries = PageEntries(page);
    if (k < 1)
        return false;
    if (k > int32_t(entries.size()))
        entries.push_back(entry);
    else
        entries[size_t(k - 1)] = entry;
    return StorePageEntries(page, entries);
}

namespace {

// The offset table's size for n alpha entries, grown in steps as StorePageEntries does.
int32_t AlphaTableFor(int32_t current, int32_t n)
{
    int32_t table = std::max<int32_t>(current, 2);
    while (table < 2 * n + 2)
        table = table - ((table + 2) % 64) + 66;
    return table;
}

// Gives the page the block its layout needs; false when the heap has no room.
bool FitPage(Handle page, int32_t needed)
{
    // At least one block is kept even for an empty need. While a key change is under way a larger
    // block counts as fitting and is not cut down; EndIndexChange shrinks it afterwards.
    int32_t block = RoundUp(std::max(needed, 1), kPageBlock);
    if (GetCacheHandleSize(page) == block || (block < GetCacheHandleSize(page) && IndexChangeUnderWay()))
        return true;
    SetCacheHandleSize(page, block);
    if (GetCacheHandleSize(page) == block)
        return true;
    SetLastError(memFullErr);
    return false;
}

} // namespace

// Entries move in place: the result is the layout StorePageEntries gives, without
// decoding the whole page on every key.
bool InsertEntry(Handle page, int32_t k, const KeyEntry& entry)
{
    const uint8_t type = KeyType(page);
    const int32_t n = Get<uint16_t>(Bytes(page) + kPgCount);
    // k is the number the new entry will have, so n + 1 appends. The caller is answerable for the
    // key order; it is not tested here.
    if (k < 1 || k > n + 1)
        return false;
    // A type with no known entry size cannot be moved by arithmetic, so it goes through decoding
    // and storing.
    if (type != 0 && FixedEntrySize(type) == 0) {
        std::vector<KeyEntry> entries = PageEntries(page);
        entries.insert(entries.begin() + (k - 1), entry);
        return StorePageEntries(page, entries);
    }
    const int32_t oldTable = TableSize(page);
    const int32_t table = type == 0 ? AlphaTableFor(oldTable, n + 1) : 0;
    const int32_t data = Get<uint16_t>(Bytes(page) + kPgDataSize);
    const int32_t size = type == 0 ? AlphaEntrySize(std::min<uint8_t>(entry.value.alpha[0], 80)) : FixedEntrySize(type);
    // Room for the larger table and the new entry is made before any byte moves, so a failure
    // leaves the page untouched.
    if (!FitPage(page, kPageHeader + table + data + size))
        return false;
    uint8_t* p = Bytes(page);
    if (table != oldTable) {
        // A grown offset table moves the entries up behind it.
        std::memmove(p + kPageHeader + table, p + kPageHeader + oldTable, size_t(data));
        Put<uint16_t>(p + kPageHeader, uint16_t(table));
    }
    uint8_t* base = p + kPageHeader + table;
    int32_t at;
    if (type == 0) {
        uint8_t* offsets = p + kPageHeader + 2;
        // The new entry takes the place where entry k began, and it and all later offsets move up
        // by its size. With offsets 0 and 12 and a 10-byte entry put in at 2, at is 12 and the
        // offsets become 0, 12, 22.
        at = k <= n ? Get<uint16_t>(offsets + 2 * (k - 1)) : data;
        std::memmove(offsets + 2 * k, offsets + 2 * (k - 1), size_t(2 * (n - k + 1)));
        Put<uint16_t>(offsets + 2 * (k - 1), uint16_t(at));
        for (int32_t i = k + 1; i <= n + 1; ++i)
            Put<uint16_t>(offsets + 2 * (i - 1), uint16_t(Get<uint16_t>(offsets + 2 * (i - 1)) + size));
    } else {
        at = (k - 1) * size;
    }
    // Opens the gap from the old data, whose length is still the old count of bytes. When
    // appending, at equals data and nothing moves.
    std::memmove(base + at + size, base + at, size_t(data - at));
    WriteWorkingEntry(base + at, entry, type);
    Put<uint16_t>(p + kPgDataSize, uint16_t(data + size));
    Put<uint16_t>(p + kPgCount, uint16_t(n + 1));
    p[kPgChanged] = 1;
    return true;
}

bool SplitPageEntriesByDecoding(Handle page, int32_t r, const KeyEntry& inserted, int32_t n, Handle upper,
                                KeyEntry& middle)
{
    // Takes the page's entries with the new one put in at position r, counted from 0, and cuts
    // that list at n: the first n stay, entry n goes out as the middle one and the rest go to the
    // upper page. The leftmost children of both pages are left to the caller.
    std::vector<KeyEntry> all = PageEntries(page);
    if (r < 0 || r > int32_t(all.size()) || n < 0 || n >= int32_t(all.size()) + 1)
        return false;
    all.insert(all.begin() + r, inserted);
    middle = all[size_t(n)];
    std::vector<KeyEntry> right(all.begin() + n + 1, all.end());
    all.resize(size_t(n));
    return StorePageEntries(upper, right) && StorePageEntries(page, all);
}

// The entries' working bytes move as they stand, which gives what decoding and
// storing them again gives for keys whose working form reads back exactly.
bool SplitPageEntries(Handle page, int32_t r, const KeyEntry& inserted, int32_t n, Handle upper, KeyEntry& middle)
{
    const uint8_t type = KeyType(page);
    const int32_t count = Get<uint16_t>(Bytes(page) + kPgCount);
    // Reals are left out because reading one turns the ten-byte extended value into a double,
    // which may round it; moving the raw bytes could then differ from decoding. The upper page
    // must be empty and of the same type, or the decoding path is used.
    const bool exact = type == 0 || type == 4 || type == 6 || type == 8 || type == 9 || type == 11 || type == 25;
    if (!exact || KeyType(upper) != type || Get<uint16_t>(Bytes(upper) + kPgCount) != 0)
        return SplitPageEntriesByDecoding(page, r, inserted, n, upper, middle);
    // The combined list has count + 1 entries, so n may be at most count, which leaves the upper
    // page empty, and r at most count, which puts the new entry last.
    if (r < 0 || r > count || n < 0 || n >= count + 1)
        return false;
    const int32_t fixed = FixedEntrySize(type);
    const int32_t table = TableSize(page);
    const int32_t data = Get<uint16_t>(Bytes(page) + kPgDataSize);
    // The page is rewritten in place: its table and entries are read from a copy.
    thread_local std::vector<uint8_t> copy;
    copy.assign(Bytes(page) + kPageHeader, Bytes(page) + kPageHeader + table + data);
    uint8_t one[96];
    WriteWorkingEntry(one, inserted, type);
    // Shows the combined list without building it. With four entries, r = 1 and n = 2 the list is
    // e1, new, e2, e3, e4: the page keeps e1 and new, e2 is the middle and the upper page takes e3
    // and e4. Positions past r stand one lower in the copied page.
    auto source = [&](int32_t j, int32_t& size) -> const uint8_t* {
        if (j == r) {
            size = type == 0 ? AlphaEntrySize(one[8]) : fixed;
            return one;
        }
        int32_t k = j < r ? j : j - 1;
        const uint8_t* e = type == 0 ? copy.data() + table + Get<uint16_t>(copy.data() + 2 + 2 * k)
                                     : copy.data() + k * fixed;
        size = type == 0 ? AlphaEntrySize(std::min<uint8_t>(e[8], 80)) : fixed;
        return e;
    };
    auto fill = [&](Handle dest, int32_t from, int32_t to) -> bool {
        // The sizes are summed first so that the block is fitted once, before the destination is
        // overwritten.
        int32_t bytes = 0, size = 0;
        for (int32_t j = from; j < to; ++j) {
            source(j, size);
            bytes += size;
        }
        int32_t t = type == 0 ? AlphaTableFor(TableSize(dest), to - from) : 0;
        if (!FitPage(dest, kPageHeader + t + bytes))
            return false;
        uint8_t* p = Bytes(dest);
        if (type == 0)
            Put<uint16_t>(p + kPageHeader, uint16_t(t));
        int32_t offset = 0;
        for (int32_t j = from; j < to; ++j) {
            const uint8_t* e = source(j, size);
            if (type == 0)
                Put<uint16_t>(p + kPageHeader + 2 + 2 * (j - from), uint16_t(offset));
            std::memcpy(p + kPageHeader + t + offset, e, size_t(size));
            offset += size;
        }
        Put<uint16_t>(p + kPgDataSize, uint16_t(bytes));
        Put<uint16_t>(p + kPgCount, uint16_t(to - from));
        p[kPgChanged] = 1;
        return true;
    };
    if (n == r) {
        middle = inserted;
    } else {
        int32_t size = 0;
        ReadWorkingEntry(source(n, size), type, middle);
    }
    // The upper page is filled first: if it finds no room, the page being split still has all its
    // entries and nothing is lost but the attempt.
    return fill(upper, n + 1, count + 1) && fill(page, 0, n);
}

bool AppendEntry(Handle page, const KeyEntry& entry)
{
    return InsertEntry(page, Get<uint16_t>(Bytes(page) + kPgCount) + 1, entry);
}

bool RemoveEntry(Handle page, int32_t k)
{
    const uint8_t type = KeyType(page);
    const int32_t n = Get<uint16_t>(Bytes(page) + kPgCount);
    if (k < 1 || k > n)
        return false;
    const int32_t table = TableSize(page);
    // The offset table keeps its size when keys leave, so removal normally only moves bytes. Types
    // without a known entry size take the decoding path.
    if (type == 0 ? AlphaTableFor(table, n - 1) != table : FixedEntrySize(type) == 0) {
        std::vector<KeyEntry> entries = PageEntries(page);
        entries.erase(entries.begin() + (k - 1));
        return StorePageEntries(page, entries);
    }
    const int32_t data = Get<uint16_t>(Bytes(page) + kPgDataSize);
    uint8_t* p = Bytes(page);
    uint8_t* base = p + kPageHeader + table;
    int32_t at, size;
    if (type == 0) {
        uint8_t* offsets = p + kPageHeader + 2;
        // The entry's offset and size are read before the table closes up over its slot. Later
        // offsets then drop by that size: sizes 12, 14, 10 have offsets 0, 12, 26, and removing
        // the second leaves 0, 12.
        at = Get<uint16_t>(offsets + 2 * (k - 1));
        size = AlphaEntrySize(std::min<uint8_t>(base[at + 8], 80));
        std::memmove(offsets + 2 * (k - 1), offsets + 2 * k, size_t(2 * (n - k)));
        for (int32_t i = k; i <= n - 1; ++i)
            Put<uint16_t>(offsets + 2 * (i - 1), uint16_t(Get<uint16_t>(offsets + 2 * (i - 1)) - size));
    } else {
        size = FixedEntrySize(type);
        at = (k - 1) * size;
    }
    if (at + size > data)
        return false;
    std::memmove(base + at, base + at + size, size_t(data - at - size));
    Put<uint16_t>(p + kPgDataSize, uint16_t(data - size));
    Put<uint16_t>(p + kPgCount, uint16_t(n - 1));
    p[kPgChanged] = 1;
    // Shrinking cannot fail; the page keeps no more block than its entries need.
    FitPage(page, kPageHeader + table + data - size);
    return true;
}

// Keeps the first n entries and their children. A count at or above the present one keeps
// everything, though the page is still laid out again and marked changed.
bool TruncatePage(Handle page, int32_t n)
{
    std::vector<KeyEntry> entries = PageEntries(page);
    if (n < 0)
        return false;
    if (n < int32_t(entries.size()))
        entries.resize(size_t(n));
    return StorePageEntries(page, entries);
}

// ---- stored form --------------------------------------------------------------

namespace {

void WriteStoredEntry(uint8_t* p, const KeyEntry& e, uint8_t type)
{
    // Same field order as the working entry, but big-endian throughout, so the file does not
    // depend on the host's byte order.
    TbWriteBE<int32_t>(p, e.record);
    TbWriteBE<int32_t>(p + 4, e.child);
    uint8_t* k = p + 8;
    const KeyValue& v = e.value;
    switch (type) {
    case 0: {
        // A damaged length is cut, as the page's size counts it: nothing is written past the entry.
        const uint8_t length = std::min<uint8_t>(v.alpha[0], 80);
        std::memset(k, 0, size_t(AlphaEntrySize(length) - 8));
        k[0] = length;
        std::memcpy(k + 1, v.alpha + 1, length);
        break;
    }
    case 1:
        HostDoubleToExtended80(v.real, k, Extended80Order::BigEndian);
        break;
    case 4:
        for (int i = 0; i < 3; ++i)
            TbWriteBE<int16_t>(k + 2 * i, v.date[i]);
        break;
    case 6:
    case 8:
        TbWriteBE<int16_t>(k, v.i16);
        break;
    case 9:
    case 11:
        TbWriteBE<int32_t>(k, v.i32);
        break;
    case 25:
        TbWriteBE<int64_t>(k, v.i64);
        break;
    default:
        break;
    }
}

bool ReadStoredEntry(const uint8_t* p, int32_t room, uint8_t type, KeyEntry& e, int32_t* size)
{
    // The length byte may be read only when nine bytes are left. A size of 0, for an unknown type
    // or too little room, is refused together with an entry that runs past the data or a text over
    // 80, so the copy below stays inside the key buffer.
    int32_t s = type == 0 ? (room >= 9 ? AlphaEntrySize(p[8]) : 0) : FixedEntrySize(type);
    if (s == 0 || s > room || (type == 0 && p[8] > 80))
        return false;
    *size = s;
    e = KeyEntry {};
    e.record = TbReadBE<int32_t>(p);
    e.child = TbReadBE<int32_t>(p + 4);
    const uint8_t* k = p + 8;
    KeyValue& v = e.value;
    v.type = type;
    switch (type) {
    case 0:
        std::memcpy(v.alpha, k, size_t(k[0]) + 1);
        break;
    case 1:
        v.real = HostExtended80ToDouble(k, Extended80Order::BigEndian);
        break;
    case 4:
        for (int i = 0; i < 3; ++i)
            v.date[i] = TbReadBE<int16_t>(k + 2 * i);
        break;
    case 6:
    case 8:
        v.i16 = TbReadBE<int16_t>(k);
        break;
    case 9:
    case 11:
        v.i32 = TbReadBE<int32_t>(k);
        break;
    case 25:
        v.i64 = TbReadBE<int64_t>(k);
        break;
    default:
        break;
    }
    return true;
}

} // namespace

// Rounds up, so one byte more than a full block counts as another block. The count also tells how
// many blocks to free, which is why a page's stored size and the blocks it holds must change
// together.
int32_t StoredPageBlocks(int32_t storedSize) { return (storedSize + kPageBlock - 1) / kPageBlock; }

// The bound for one page in the data file: eight bytes of header, then each entry with its
// four-byte offset. Alpha keys are counted at their longest, so 128 of them give 8 + 128 * 94 =
// 12040 bytes. A type of unknown size is counted the same way.
int32_t LargestStoredPageBytes(uint8_t keyType, int32_t keys)
{
    const int32_t fixed = keyType == 0 ? 0 : FixedEntrySize(keyType);
    const int32_t entry = fixed > 0 ? fixed : AlphaEntrySize(80);
    return 8 + keys * (entry + 4);
}

namespace {

// Straight from the working entries to the stored form, for the kinds whose entries
// convert field by field (the flush writes every changed page through here).
bool EncodeStoredPageInPlace(Handle page, std::vector<uint8_t>& out)
{
    const uint8_t* b = Bytes(page);
    const uint8_t type = b[kPgKeyType];
    const int32_t fixed = FixedEntrySize(type);
    // Reals are passed to the decoding path, where they go through a double as they do on every
    // other decode; unknown types have no size to step by.
    if (type != 0 && (fixed == 0 || type == 1))
        return false;
    const int32_t n = Get<uint16_t>(b + kPgCount);
    const int32_t table = type == 0 ? Get<uint16_t>(b + kPageHeader) : 0;
    const uint8_t* base = b + kPageHeader + table;
    auto entryAt = [&](int32_t k) {
        return type == 0 ? base + Get<uint16_t>(b + kPageHeader + 2 * (k + 1)) : base + k * fixed;
    };
    int32_t data = 0;
    if (type == 0) {
        for (int32_t k = 0; k < n; ++k)
            data += AlphaEntrySize(std::min<uint8_t>(entryAt(k)[8], 80));
    } else {
        data = n * fixed;
    }
    // Layout: data size, key count, leftmost child, the entries, then a four-byte offset for each
    // entry. Three keys of type 9 take 8 + 36 + 12 = 56 bytes with offsets 0, 12 and 24. Filling
    // with zeros first gives the padding of alpha entries a fixed value.
    out.assign(size_t(8 + data + 4 * n), 0);
    uint8_t* o = out.data();
    TbWriteBE<uint16_t>(o, uint16_t(data));
    TbWriteBE<uint16_t>(o + 2, uint16_t(n));
    TbWriteBE<int32_t>(o + 4, Get<int32_t>(b + kPgLeftmost));
    uint8_t* offsets = o + 8 + data;
    int32_t offset = 0;
    for (int32_t k = 0; k < n; ++k) {
        const uint8_t* e = entryAt(k);
        uint8_t* to = o + 8 + offset;
        TbWriteBE<int32_t>(to, Get<int32_t>(e));
        TbWriteBE<int32_t>(to + 4, Get<int32_t>(e + 4));
        const uint8_t* key = e + 8;
        uint8_t* k8 = to + 8;
        int32_t size = fixed;
        switch (type) {
        case 0: {
            // The cut length must be used for both the copy and the step to the next entry,
            // because the data size above was summed with the same cut.
            const uint8_t length = std::min<uint8_t>(key[0], 80);
            k8[0] = length;
            std::memcpy(k8 + 1, key + 1, length);
            size = AlphaEntrySize(length);
            break;
        }
        case 4:
            for (int i = 0; i < 3; ++i)
                TbWriteBE<int16_t>(k8 + 2 * i, Get<int16_t>(key + 2 * i));
            break;
        case 6:
        case 8:
            TbWriteBE<int16_t>(k8, Get<int16_t>(key));
            break;
        case 9:
        case 11:
            TbWriteBE<int32_t>(k8, Get<int32_t>(key));
            break;
        case 25:
            TbWriteBE<int64_t>(k8, Get<int64_t>(key));
            break;
        default:
            break;
        }
        TbWriteBE<uint32_t>(offsets + 4 * k, uint32_t(offset));
        offset += size;
    }
    return true;
}

} // namespace

// Both ways give the same layout; the direct one avoids building a list of entries for pages that
// are written often.
void EncodeStoredPage(Handle page, std::vector<uint8_t>& out)
{
    if (EncodeStoredPageInPlace(page, out))
        return;
    EncodeStoredPageByDecoding(page, out);
}

// Compares with the blocks the page owns according to its recorded stored size, which
// WriteBackIndexPage keeps up to date. False means that writing the bytes would run into whatever
// follows the page in the data file.
bool EncodeStoredPageForItsBlocks(Handle page, std::vector<uint8_t>& out)
{
    EncodeStoredPage(page, out);
    return StoredPageBlocks(int32_t(out.size())) <= StoredPageBlocks(Get<int16_t>(Bytes(page) + kPgStoredSize));
}

void EncodeStoredPageByDecoding(Handle page, std::vector<uint8_t>& out)
{
    // Reads the working page, so a compact one must be expanded first; WriteIndexPageToDisk does
    // that before encoding.
    uint8_t type = KeyType(page);
    std::vector<KeyEntry> entries = PageEntries(page);
    int32_t n = int32_t(entries.size());
    int32_t data = 0;
    for (const KeyEntry& e : entries)
        data += type == 0 ? AlphaEntrySize(std::min<uint8_t>(e.value.alpha[0], 80)) : FixedEntrySize(type);
    out.assign(size_t(8 + data + 4 * n), 0);
    TbWriteBE<uint16_t>(&out[0], uint16_t(data));
    TbWriteBE<uint16_t>(&out[2], uint16_t(n));
    TbWriteBE<int32_t>(&out[4], Get<int32_t>(Bytes(page) + kPgLeftmost));
    int32_t offset = 0;
    for (int32_t k = 0; k < n; ++k) {
        WriteStoredEntry(&out[size_t(8 + offset)], entries[size_t(k)], type);
        TbWriteBE<uint32_t>(&out[size_t(8 + data + 4 * k)], uint32_t(offset));
        offset += type == 0 ? AlphaEntrySize(std::min<uint8_t>(entries[size_t(k)].value.alpha[0], 80))
                            : FixedEntrySize(type);
    }
}

// Takes nothing from the file on trust: counts, sizes and offsets must agree exactly before a page
// is made. On any failure the output stays null, and a damaged page is told apart from a lack of
// memory. On success the caller owns a page with one hold and still has to set its address.
int16_t DecodeStoredPage(const uint8_t* bytes, int32_t size, uint8_t keyType, int32_t maxKeys, Handle* out)
{
    *out = nullptr;
    if (size < 8)
        return kPageDamaged;
    int32_t data = TbReadBE<uint16_t>(bytes);
    // The count is read as signed, so a value above 32767 turns negative and is refused by the
    // test below. That test adds up in 64 bits, so the sum cannot wrap.
    int32_t n = TbReadBE<int16_t>(bytes + 2);
    int32_t leftmost = TbReadBE<int32_t>(bytes + 4);
    if (n < 0 || n > maxKeys || int64_t(8) + data + 4 * int64_t(n) > size)
        return kPageDamaged;
    if (keyType != 0 && data != n * FixedEntrySize(keyType))
        return kPageDamaged;
    std::vector<KeyEntry> entries(static_cast<size_t>(n));
    const uint8_t* base = bytes + 8;
    const uint8_t* offsets = bytes + 8 + data;
    int32_t expected = 0;
    for (int32_t k = 0; k < n; ++k) {
        // Since the offsets can be worked out from the entries, they serve as a check: with two
        // 12-byte entries they must be 0 and 12.
        uint32_t offset = TbReadBE<uint32_t>(offsets + 4 * k);
        // Entries follow each other in order: each offset is where the last one ended.
        if (offset != uint32_t(expected) || int64_t(offset) >= data)
            return kPageDamaged;
        int32_t entrySize = 0;
        if (!ReadStoredEntry(base + offset, data - int32_t(offset), keyType, entries[size_t(k)], &entrySize))
            return kPageDamaged;
        expected += entrySize;
    }
    // Bytes left over after the last entry mean that the count or the data size is wrong.
    if (expected != data)
        return kPageDamaged;
    Handle page = NewWorkingPage(keyType);
    if (page == nullptr)
        return memFullErr;
    if (!StorePageEntries(page, entries)) {
        DisposeCacheHandle(page);
        return memFullErr;
    }
    uint8_t* p = Bytes(page);
    Put<int32_t>(p + kPgLeftmost, leftmost);
    Put<int16_t>(p + kPgPriority, 0);
    // Set from the bytes really found, so that the next write-back compares against the blocks the
    // page has. The two marks are cleared because building the page set them, although it matches
    // the file.
    Put<int16_t>(p + kPgStoredSize, int16_t(8 + data + 4 * n));
    p[kPgWritten] = 0;
    p[kPgChanged] = 0;
    *out = page;
    return noErr;
}

// ---- compact form -------------------------------------------------------------

int32_t CompressIndexPage(Handle page)
{
    if (!gCompressIndexPagesInCache || IsPageCompact(page))
        return 0;
    uint8_t* p = Bytes(page);
    uint8_t type = p[kPgKeyType];
    int32_t n = Get<uint16_t>(p + kPgCount);
    // A held page may be in use through pointers into its block, and a changed or unwritten one is
    // still needed in working form, so only idle pages that match the file are packed.
    if (Get<int16_t>(p + kPgPins) > 0 || p[kPgWritten] || p[kPgChanged] || n < 1 || n > 256)
        return 0;
    if (!(type == 0 || type == 1 || type == 4 || type == 6 || type == 8 || type == 9 || type == 11))
        return 0;
    std::vector<KeyEntry> entries = PageEntries(page);
    int32_t minRecord = INT32_MAX, maxRecord = INT32_MIN, minChild = INT32_MAX, maxChild = INT32_MIN;
    for (const KeyEntry& e : entries) {
        minRecord = std::min(minRecord, e.record), maxRecord = std::max(maxRecord, e.record);
        minChild = std::min(minChild, e.child), maxChild = std::max(maxChild, e.child);
    }
    // Child pages cost nothing when all are -1, as on a leaf; two bytes each when all fit in 16
    // bits; otherwise four. Record numbers take three bytes when all lie between 0 and 0xFFFFFF. A
    // leaf of 100 differing type 9 keys needs 1 + 100 * (4 + 3) = 701 bytes instead of 1200.
    uint8_t childCode = (minChild == -1 && maxChild == -1) ? 0 : (minChild >= -32767 && maxChild <= 32767 ? 2 : 1);
    bool threeBytes = minRecord >= 0 && maxRecord <= 0xFFFFFF;
    std::vector<uint8_t> body;
    auto put = [&](const void* v, size_t count) {
        const uint8_t* b = static_cast<const uint8_t*>(v);
        body.insert(body.end(), b, b + count);
    };
    auto keyBytes = [&](const KeyEntry& e, std::vector<uint8_t>& k) {
        uint8_t tmp[96];
        WriteWorkingEntry(tmp, e, type);
        int32_t size = type == 0 ? 1 + e.value.alpha[0] : FixedEntrySize(type) - 8;
        k.assign(tmp + 8, tmp + 8 + size);
    };
    bool allEqual = false;
    if (type == 0 || type == 8 || type == 9 || type == 11) {
        std::vector<uint8_t> first, last;
        keyBytes(entries.front(), first);
        keyBytes(entries.back(), last);
        // In a sorted page of integers, equal first and last keys mean that all are equal. The key
        // is then written once after a flag byte: 100 equal type 9 keys on a leaf take 1 + 4 + 100
        // * 3 = 305 bytes.
        allEqual = first == last;
        if (allEqual && type == 0)
            for (const KeyEntry& e : entries)
                allEqual = allEqual && e.value.alpha[0] == entries.front().value.alpha[0];
        body.push_back(allEqual ? 1 : 0);
        if (allEqual)
            put(first.data(), first.size());
    } else if (type == 6) {
        // Type 6 keys are replaced by the number of zeros. This rests on the zeros coming first in
        // the page: when expanding, the first keys up to that count become 0 and the rest become
        // 1.
        uint16_t falses = 0;
        for (const KeyEntry& e : entries)
            falses = uint16_t(falses + (e.value.i16 == 0 ? 1 : 0));
        put(&falses, 2);
    }
    for (const KeyEntry& e : entries) {
        if (type != 6 && !allEqual) {
            std::vector<uint8_t> k;
            keyBytes(e, k);
            put(k.data(), k.size());
        }
        if (childCode == 1)
            put(&e.child, 4);
        else if (childCode == 2) {
            int16_t c = int16_t(e.child);
            put(&c, 2);
        }
        put(&e.record, threeBytes ? 3 : 4);
    }
    int32_t oldSize = GetCacheHandleSize(page);
    int32_t restore = std::min(kPageHeader + Get<uint16_t>(p + kPgDataSize) + (type == 0 ? 2 * n + 2 : 0), oldSize);
    int32_t compact = kPageHeader + int32_t(body.size());
    // Packing that gains nothing is dropped here, before any header field is touched.
    if (compact >= oldSize)
        return 0;
    int32_t leftmost = Get<int32_t>(p + kPgLeftmost);
    p[kPgCompressed] = 1;
    p[kPgChildWidth] = childCode;
    p[kPgFlags] = threeBytes ? 1 : 0;
    Put<uint16_t>(p + kPgCompactCount, uint16_t(n));
    Put<int32_t>(p + kPgCompactLeftmost, leftmost);
    Put<uint16_t>(p + kPgCompactRestore, uint16_t(restore));
    std::memcpy(p + kPageHeader, body.data(), body.size());
    SetCacheHandleSize(page, compact);
    return oldSize - GetCacheHandleSize(page);
}

bool ExpandIndexPage(Handle page)
{
    // Rebuilds the working form in the same handle, and an expanded page is left alone. Each read
    // is checked against the block's size first, and a body that ends early gives false while the
    // page is still compact.
    if (!IsPageCompact(page))
        return true;
    int32_t size = GetCacheHandleSize(page);
    // The page is rewritten in place, so the compact bytes are read from a copy.
    std::vector<uint8_t> copy(Bytes(page), Bytes(page) + size);
    const uint8_t* p = copy.data();
    uint8_t type = p[kPgKeyType];
    int32_t n = Get<uint16_t>(p + kPgCompactCount);
    uint8_t childCode = p[kPgChildWidth];
    bool threeBytes = p[kPgFlags] == 1;
    int32_t at = kPageHeader;
    auto need = [&](int32_t bytes) { return at + bytes <= size; };
    std::vector<KeyEntry> entries(static_cast<size_t>(n));
    bool allEqual = false;
    std::vector<uint8_t> common;
    uint16_t falses = 0;
    auto keyLength = [&](const uint8_t* k) { return type == 0 ? 1 + k[0] : FixedEntrySize(type) - 8; };
    if (type == 0 || type == 8 || type == 9 || type == 11) {
        if (!need(1))
            return false;
        allEqual = p[at++] == 1;
        if (allEqual) {
            if (!need(1) || !need(keyLength(p + at)))
                return false;
            common.assign(p + at, p + at + keyLength(p + at));
            at += int32_t(common.size());
        }
    } else if (type == 6) {
        if (!need(2))
            return false;
        falses = Get<uint16_t>(p + at);
        at += 2;
    }
    for (int32_t k = 0; k < n; ++k) {
        uint8_t tmp[96] = {};
        if (type == 6) {
            Put<int16_t>(tmp + 8, int16_t(k < falses ? 0 : 1));
        } else {
            const uint8_t* key = allEqual ? common.data() : p + at;
            // The length byte has to lie inside the block before keyLength may look at it, hence
            // two tests in this order.
            if (!allEqual && (!need(1) || !need(keyLength(key))))
                return false;
            int32_t length = keyLength(key);
            if ((type == 0 && key[0] > 80) || length < 1 || length > int32_t(sizeof tmp) - 8)
                return false;
            std::memcpy(tmp + 8, key, size_t(length));
            if (!allEqual)
                at += length;
        }
        int32_t child = -1;
        if (childCode == 1) {
            if (!need(4))
                return false;
            child = Get<int32_t>(p + at);
            at += 4;
        } else if (childCode == 2) {
            if (!need(2))
                return false;
            // Read as signed, so a stored -1 widens to -1 and still means no child.
            child = Get<int16_t>(p + at);
            at += 2;
        }
        int32_t record = 0;
        if (!need(threeBytes ? 3 : 4))
            return false;
        std::memcpy(&record, p + at, threeBytes ? 3 : 4);
        at += threeBytes ? 3 : 4;
        Put<int32_t>(tmp, record);
        Put<int32_t>(tmp + 4, child);
        ReadWorkingEntry(tmp, type, entries[size_t(k)]);
    }
    int32_t leftmost = Get<int32_t>(p + kPgCompactLeftmost);
    uint8_t* q = Bytes(page);
    q[kPgCompressed] = 0;
    q[kPgChildWidth] = 0;
    q[kPgFlags] = 0;
    // The body still holds compact bytes, which StorePageEntries would otherwise take for an
    // offset table and its size. An empty page with the smallest table gives it a clean start.
    Put<uint16_t>(q + kPgCount, 0);
    Put<int32_t>(q + kPgLeftmost, leftmost);
    if (type == 0)
        Put<uint16_t>(q + kPageHeader, 2);
    uint8_t changed = copy[kPgChanged];
    if (!StorePageEntries(page, entries))
        return false;
    // Storing the entries marks the page changed, but expanding alters nothing that has to reach
    // the file, so the earlier mark is put back.
    Bytes(page)[kPgChanged] = changed;
    return true;
}

// Tests that every entry lies inside the data, that keys and records ascend and that the sizes add
// up exactly. A compact page is passed without being looked into, so expand it first if its
// contents matter.
bool CheckIndexPage(Handle page, int16_t, int32_t, bool subtableField)
{
    if (IsPageCompact(page))
        return true;
    uint8_t* p = Bytes(page);
    int32_t size = GetCacheHandleSize(page);
    int32_t n = Get<uint16_t>(p + kPgCount);
    int32_t data = Get<uint16_t>(p + kPgDataSize);
    uint8_t type = p[kPgKeyType];
    int32_t table = type == 0 ? TableSize(page) : 0;
    if (n > 256 || kPageHeader + table + data > size || (type == 0 && table < 2 * n + 2))
        return false;
    int32_t sum = 0;
    KeyEntry previous;
    for (int32_t k = 1; k <= n; ++k) {
        uint8_t* e = EntryAddress(page, k);
        if (e < p + kPageHeader + table || e + 9 > p + kPageHeader + table + data)
            return false;
        int32_t s = EntrySize(page, e);
        if (e + s > p + kPageHeader + table + data || (type == 0 && e[8] > 80))
            return false;
        KeyEntry entry;
        ReadWorkingEntry(e, type, entry);
        if (entry.record < 0 || entry.child < -1)
            return false;
        // Order is not tested while flag 2 is set; ReleaseIndexPage clears that flag.
        if (k > 1 && !(p[kPgFlags] & 2)) {
            int16_t order = CompareKey(entry.value, previous, -1, true);
            if (order == 2)
                return false;
            // Equal keys must have ascending record numbers. For a subtable's field one record may
            // hold the same key several times, so key 5 twice for record 7 passes there and fails
            // for an ordinary field.
            if (order == 0 &&
                (subtableField ? entry.record < previous.record : entry.record <= previous.record))
                return false;
        }
        previous = entry;
        sum += s;
    }
    return sum == data;
}

// ---- page tables --------------------------------------------------------------

namespace {

// A page table has two levels of 512 slots, so it reaches 512 * 512 = 262144 page numbers while
// second levels are made only where pages exist. Page 1000 lies in second level 1, slot 1000 - 512
// = 488.
constexpr int32_t kSlots = 512;
constexpr int32_t kLevelBytes = kSlots * 8;

std::map<int16_t, Handle>& CacheTables()
{
    static std::map<int16_t, Handle> tables;
    return tables;
}
// Set when a page marked as written is filed in the cache or restored by an undo; it does not say
// which page.
bool gPagesWritten = false;

CacheSlot* SlotIn(Handle root, int32_t page, bool make, int16_t kind)
{
    // Gives the address of a page's slot, or null when the number is out of range, a level is
    // absent and make is false, or memory ran out. The address points into a cache block, so it
    // must be found again after any allocation.
    if (root == nullptr || page < 0 || page >= kSlots * kSlots)
        return nullptr;
    CacheSlot* first = reinterpret_cast<CacheSlot*>(*root) + page / kSlots;
    if (*first == 0) {
        if (!make)
            return nullptr;
        Handle level = NewCacheHandle(kLevelBytes, kind);
        if (level == nullptr)
            return nullptr;
        std::memset(*level, 0, kLevelBytes);
        // Allocating the second level can move the root's block, so the slot in the root is worked
        // out again.
        first = reinterpret_cast<CacheSlot*>(*root) + page / kSlots;
        *first = reinterpret_cast<uintptr_t>(level);
    }
    Handle level = reinterpret_cast<Handle>(uintptr_t(*first));
    return reinterpret_cast<CacheSlot*>(*level) + page % kSlots;
}

Handle RootFor(std::map<int16_t, Handle>& tables, int16_t index, bool make, int16_t kind)
{
    auto it = tables.find(index);
    if (it != tables.end())
        return it->second;
    if (!make)
        return nullptr;
    Handle root = NewCacheHandle(kLevelBytes, kind);
    if (root == nullptr)
        return nullptr;
    std::memset(*root, 0, kLevelBytes);
    tables[index] = root;
    return root;
}

// The cache table's roots of the two indexes asked for last: every page of an
// insertion or search asks for the same one, and a record saved with two indexed
// fields goes from one to the other. Forgotten whenever a root goes.
struct LastCacheRoot {
    int16_t index = 0;
    Handle root = nullptr;
};
LastCacheRoot gLastCacheRoots[2];

inline Handle CacheRootFor(int16_t index, bool make, int16_t kind)
{
    // Testing the root as well as the number keeps a blank element, whose index is 0, from being
    // taken for a table of index 0.
    if (gLastCacheRoots[0].index == index && gLastCacheRoots[0].root != nullptr)
        return gLastCacheRoots[0].root;
    if (gLastCacheRoots[1].index == index && gLastCacheRoots[1].root != nullptr)
        return gLastCacheRoots[1].root;
    Handle root = RootFor(CacheTables(), index, make, kind);
    if (root != nullptr) {
        // The newest root goes in front and the older one drops out. A failed lookup is not
        // remembered, so a table made later is found.
        gLastCacheRoots[1] = gLastCacheRoots[0];
        gLastCacheRoots[0] = { index, root };
    }
    return root;
}

// Frees a second level that has no slot left, and the root once it is empty.
void Prune(std::map<int16_t, Handle>& tables, int16_t index, int32_t page)
{
    Handle root = RootFor(tables, index, false, 0);
    if (root == nullptr)
        return;
    // Only the second level that held this page can have become empty, so only that one is looked
    // at before the root.
    CacheSlot* first = reinterpret_cast<CacheSlot*>(*root) + page / kSlots;
    if (*first != 0) {
        Handle level = reinterpret_cast<Handle>(uintptr_t(*first));
        const CacheSlot* slots = reinterpret_cast<const CacheSlot*>(*level);
        if (CacheSlotsEmpty(slots, kSlots)) {
            DisposeCacheHandle(level);
            *(reinterpret_cast<CacheSlot*>(*root) + page / kSlots) = 0;
        }
    }
    const CacheSlot* roots = reinterpret_cast<const CacheSlot*>(*root);
    if (CacheSlotsEmpty(roots, kSlots)) {
        // The remembered roots must be cleared before the handle goes; otherwise the next lookup
        // would return a disposed block.
        for (LastCacheRoot& last : gLastCacheRoots)
            if (last.root == root)
                last = {};
        DisposeCacheHandle(root);
        tables.erase(index);
    }
}

// Each process has its own tables, so pages changed in private mode are found only by the process
// that made them.
std::map<int16_t, Handle>& PrivateTables() { return CurrentEngineProcess().privateTables; }

void Touch(Handle h)
{
    // Counts uses and falls back to 100 on reaching 32000, well before a 16-bit number would
    // overflow. For a page filed for the first time the same step takes -1 to 0, which marks it as
    // belonging to the cache.
    int16_t priority = Get<int16_t>(Bytes(h) + kPgPriority);
    priority = priority >= 32000 ? 100 : int16_t(priority + 1);
    Put<int16_t>(Bytes(h) + kPgPriority, priority);
}

} // namespace

namespace {

IndexPageCacheCounters gIndexPageCounters;

// A page table's root, its second levels and the pages they hold (an odd slot is a
// page spilled to the transaction file and holds nothing in memory).
void AddPageTable(Handle root, CacheUsage& out)
{
    if (root == nullptr)
        return;
    out.Add(root);
    for (int32_t i = 0; i < kSlots; ++i) {
        const CacheSlot first = reinterpret_cast<const CacheSlot*>(*root)[i];
        if (first == 0)
            continue;
        Handle level = reinterpret_cast<Handle>(uintptr_t(first));
        out.Add(level);
        for (int32_t j = 0; j < kSlots; ++j) {
            const CacheSlot v = reinterpret_cast<const CacheSlot*>(*level)[j];
            if (v != 0 && (v & 1) == 0)
                out.Add(reinterpret_cast<Handle>(uintptr_t(v)));
        }
    }
}

} // namespace

IndexPageCacheCounters& IndexPageCacheState() { return gIndexPageCounters; }

void IndexCacheUsage(int16_t index, CacheUsage& out)
{
    auto it = CacheTables().find(index);
    if (it != CacheTables().end())
        AddPageTable(it->second, out);
}

void PrivateIndexCacheUsage(const EngineProcess& process, CacheUsage& out)
{
    for (const auto& entry : process.privateTables)
        AddPageTable(entry.second, out);
}

Handle FindCachedIndexPage(int32_t page, int16_t index, bool touch)
{
    // Returns the page without pinning it. Pass touch as false for a mere check, so that looking
    // does not raise the page's priority. The handle may be compact.
    ++gIndexPageCounters.lookups;
    CacheSlot* slot = SlotIn(CacheRootFor(index, false, 0), page, false, 0);
    if (slot == nullptr || *slot == 0)
        return nullptr;
    ++gIndexPageCounters.hits;
    Handle h = reinterpret_cast<Handle>(uintptr_t(*slot));
    if (touch)
        Touch(h);
    return h;
}

// Files the handle under its page number; the cache owns it from then on. A handle already in the
// slot is overwritten, not disposed, so the caller must know that the slot is empty or holds this
// same page. On false the page still belongs to the caller.
bool PutIndexPageInCache(int32_t page, int16_t index, Handle h)
{
    Handle root = CacheRootFor(index, true, kCacheKindIndexPage2);
    CacheSlot* slot = SlotIn(root, page, true, kCacheKindIndexPage2);
    if (slot == nullptr) {
        // A root made a moment ago for a slot that could not be had would otherwise stay behind
        // empty.
        if (root != nullptr)
            Prune(CacheTables(), index, page);
        return false;
    }
    *slot = reinterpret_cast<uintptr_t>(h);
    Touch(h);
    if (Bytes(h)[kPgWritten])
        gPagesWritten = true;
    return true;
}

void DropCachedIndexPage(int32_t page, int16_t index)
{
    CacheSlot* slot = SlotIn(CacheRootFor(index, false, 0), page, false, 0);
    if (slot == nullptr || *slot == 0)
        return;
    Handle h = reinterpret_cast<Handle>(uintptr_t(*slot));
    *slot = 0;
    // A page that the cache manager is writing is only taken out of the table; its block is not
    // disposed here, because the writer is still using it.
    if (!gEngineLater.CacheManagerWriting(h))
        DisposeCacheHandle(h);
    Prune(CacheTables(), index, page);
}

Handle FindPrivateIndexPage(int32_t page, int16_t index)
{
    // A private slot holds 0 or all ones for no page, an even value for a handle in memory, and an
    // odd value for a page in the temporary file, namely its position there plus 1. Positions must
    // therefore be even. A spilled page is read back and takes its slot again.
    CacheSlot* slot = SlotIn(RootFor(PrivateTables(), index, false, 0), page, false, 0);
    if (slot == nullptr || *slot == 0 || *slot == uint64_t(-1))
        return nullptr;
    if ((*slot & 1) == 0)
        return reinterpret_cast<Handle>(uintptr_t(*slot));
    // Spilled: a 32-bit length and the first bytes of the page block.
    int32_t position = int32_t(*slot - 1);
    int32_t length = 0;
    // The length is checked before it is used as a size: shorter than the header or above 65536
    // cannot be a page.
    if (gEngineLater.ReadTemporary(position, &length, 4) != noErr || length < kPageHeader || length > 65536)
        return nullptr;
    Handle h = NewCacheHandle(RoundUp(length, kPageBlock), kCacheKindTransactionData2);
    if (h == nullptr)
        return nullptr;
    std::memset(*h, 0, size_t(GetCacheHandleSize(h)));
    // The file is the process's own, but a page read back is checked like any other.
    if (gEngineLater.ReadTemporary(position + 4, *h, length) != noErr || IsPageCompact(h) ||
        !CheckIndexPage(h, index, 0, true)) {
        DisposeCacheHandle(h);
        return nullptr;
    }
    // Unchanged since it was written there: a later spill only gives the slot back.
    uint8_t* p = Bytes(h);
    // The position is kept in the address field, which a private page does not need for the data
    // file.
    Put<int32_t>(p + kPgAddress, position);
    Put<int16_t>(p + kPgPins, 0);
    p[kPgWritten] = 0;
    p[kPgChanged] = 0;
    // The slot is looked up afresh, because the allocation above may have moved the table.
    slot = SlotIn(RootFor(PrivateTables(), index, false, 0), page, false, 0);
    *slot = reinterpret_cast<uintptr_t>(h);
    return h;
}

// Stores the value as given: a handle, or a temporary file position plus 1. What the slot held
// before is not disposed.
bool PutPrivateIndexPage(int32_t page, int16_t index, uint64_t value)
{
    CacheSlot* slot = SlotIn(RootFor(PrivateTables(), index, true, kCacheKindTransactionPage2), page, true,
                            kCacheKindTransactionPage2);
    if (slot == nullptr)
        return false;
    *slot = value;
    return true;
}

void DropPrivateIndexPage(int32_t page, int16_t index)
{
    CacheSlot* slot = SlotIn(RootFor(PrivateTables(), index, false, 0), page, false, 0);
    if (slot == nullptr || *slot == 0)
        return;
    // Only an even value is a handle. A spilled page merely loses its slot, since it has no memory
    // to give back.
    if ((*slot & 1) == 0 && *slot != uint64_t(-1))
        DisposeCacheHandle(reinterpret_cast<Handle>(uintptr_t(*slot)));
    *slot = 0;
    Prune(PrivateTables(), index, page);
}

bool CachedPagesWritten() { return gPagesWritten; }

std::vector<int16_t> CachedIndexes()
{
    std::vector<int16_t> indexes;
    for (const auto& entry : CacheTables())
        indexes.push_back(entry.first);
    return indexes;
}

// Visits pages in ascending number and passes handles that may be compact. The visitor must not
// drop pages of this index: dropping the last page of a level disposes the level, or even the
// root, that the loop is still reading.
void ForEachCachedIndexPage(int16_t index, void (*visit)(int32_t page, Handle h, void* context), void* context)
{
    Handle root = CacheRootFor(index, false, 0);
    if (root == nullptr)
        return;
    for (int32_t i = 0; i < kSlots; ++i) {
        uint64_t first = reinterpret_cast<CacheSlot*>(*root)[i];
        if (first == 0)
            continue;
        Handle level = reinterpret_cast<Handle>(uintptr_t(first));
        for (int32_t j = 0; j < kSlots; ++j) {
            uint64_t v = reinterpret_cast<CacheSlot*>(*level)[j];
            if (v != 0)
                visit(i * kSlots + j, reinterpret_cast<Handle>(uintptr_t(v)), context);
        }
    }
}

void DropAllIndexPageTables()
{
    // The heap they live in is about to go, or a test starts afresh.
    CacheTables().clear();
    for (LastCacheRoot& last : gLastCacheRoots)
        last = {};
    CurrentEngineProcess().privateTables.clear();
    gPagesWritten = false;
}

// ---- page operations on the claimed index ---------------------------------------

namespace {

int16_t Fail(int16_t code)
{
    // Passing errors on through this one place lets the page functions report and return in a
    // single step, with the number of the claimed index attached.
    gEngineLater.ReportIndexError(code, CurrentEngineProcess().currentIndex);
    ReportEngineError(code);
    return code;
}

int16_t ReadPageAt(int32_t address, Handle* out)
{
    EngineProcess& ep = CurrentEngineProcess();
    uint8_t head[8];
    // The header is read alone because only it tells how long the page is. Each of the two reads
    // is tried once more after a short wait before its error is returned.
    int16_t err = gEngineDataFile.ReadAt(address, 0, head, 8);
    if (err != noErr) {
        gEngineLater.WaitTicks(10);
        err = gEngineDataFile.ReadAt(address, 0, head, 8);
    }
    if (err != noErr)
        return err;
    int32_t data = TbReadBE<uint16_t>(head);
    int32_t n = TbReadBE<int16_t>(head + 2);
    if (n < 0 || n > ep.doubleHalfCapacity)
        return kPageDamaged;
    std::vector<uint8_t> bytes(size_t(8 + data + 4 * n));
    std::memcpy(bytes.data(), head, 8);
    err = gEngineDataFile.ReadAt(address, 8, bytes.data() + 8, int32_t(bytes.size()) - 8);
    if (err != noErr) {
        gEngineLater.WaitTicks(10);
        err = gEngineDataFile.ReadAt(address, 8, bytes.data() + 8, int32_t(bytes.size()) - 8);
    }
    if (err != noErr)
        return err;
    err = DecodeStoredPage(bytes.data(), int32_t(bytes.size()), ep.keyType, ep.doubleHalfCapacity, out);
    if (err == noErr) {
        Put<int32_t>(Bytes(*out) + kPgAddress, address);
        Put<int16_t>(Bytes(*out) + kPgPins, 1);
    }
    return err;
}

// Reads the page asked for with the pages after it whose blocks follow its own, in one
// read of less than 32 KB; each page is checked as when read alone. Null when the
// first page could not be taken this way (it is then read alone).
Handle ReadPagesAhead(int32_t page, int32_t address)
{
    EngineProcess& ep = CurrentEngineProcess();
    int16_t index = ep.currentIndex;
    // The low six bits of an address name the segment and the rest is the offset within it: 0x1043
    // is offset 0x1040 in segment 3. The read therefore has to end where that segment ends.
    int32_t segmentLength = gEngineDataFile.SegmentLength(address & 0x3F);
    int32_t room = segmentLength - (address & ~0x3F);
    if (segmentLength <= 0 || room < 8)
        return nullptr;
    int32_t span = std::min(room, 32767);
    std::vector<uint8_t> buffer(static_cast<size_t>(span));
    if (gEngineDataFile.ReadAt(address, 0, buffer.data(), span) != noErr)
        return nullptr;
    Handle asked = nullptr;
    int32_t at = 0;
    for (int32_t number = page, count = 0; number < ep.pageCount && count < 1000; ++number, ++count) {
        // A later page is taken only if it is not in the cache yet, where a newer state of it may
        // live, and if its address is exactly where the last page's blocks ended.
        if (number != page) {
            if (FindCachedIndexPage(number, index, false) != nullptr ||
                gEngineDataFile.ReadIndexPageAddress(index, number) != address + at)
                break;
        }
        if (at + 8 > span)
            break;
        int32_t data = TbReadBE<uint16_t>(&buffer[size_t(at)]);
        int32_t n = TbReadBE<int16_t>(&buffer[size_t(at) + 2]);
        int32_t stored = 8 + data + 4 * n;
        // A page cut off by the end of the buffer ends the run; it is read on its own when it is
        // asked for.
        if (n < 0 || n > ep.doubleHalfCapacity || at + stored > span)
            break;
        Handle h = nullptr;
        if (DecodeStoredPage(&buffer[size_t(at)], stored, ep.keyType, ep.doubleHalfCapacity, &h) != noErr)
            break;
        Put<int32_t>(Bytes(h) + kPgAddress, address + at);
        if (number == page) {
            Put<int16_t>(Bytes(h) + kPgPins, 1);
            Put<int16_t>(Bytes(h) + kPgPriority, 0);
            // If the cache cannot take the asked page, priority -1 makes it a loose page that goes
            // with its last hold. The pages read along have no holder, so they are disposed
            // instead.
            if (!PutIndexPageInCache(number, index, h))
                Put<int16_t>(Bytes(h) + kPgPriority, -1);
            asked = h;
        } else {
            Put<int16_t>(Bytes(h) + kPgPins, 0);
            Put<int16_t>(Bytes(h) + kPgPriority, -1);
            if (!PutIndexPageInCache(number, index, h)) {
                DisposeCacheHandle(h);
                break;
            }
        }
        at += StoredPageBlocks(stored) * kPageBlock;
    }
    return asked;
}

} // namespace

// ---- the undo of one key change -------------------------------------------------

struct IndexChangeUndo {
    struct Kept {
        int32_t number = 0;
        Handle page = nullptr;
        std::vector<uint8_t> bytes; // the page as it was, its block of the cache included
        bool gone = false;          // disposed since (a page outside the cache)
    };
    struct Made {
        int32_t number = 0;
        Handle page = nullptr;
        bool gone = false;
    };
    struct Blocks {
        int32_t address = 0;
        int32_t count = 0;
    };
    struct Address {
        int32_t number = 0;
        int32_t old = 0;
    };
    struct Discard {
        int32_t number = 0;
        Handle page = nullptr;
        Blocks blocks;
    };
    int16_t index = 0;
    // The index's counters as they stood when the change began; an undo puts them back last.
    int32_t pageCount = 0, rootPage = -1, freeListHead = -1;
    // The entries of `kept` from `keptUsed` on are spare: their bytes keep their room.
    std::vector<Kept> kept;
    size_t keptUsed = 0;
    std::vector<Made> made;
    std::vector<Address> addresses;
    // Blocks allotted during the change, freed on undo, and blocks that pages moved out of, freed
    // only when the change is completed. Until then the old blocks keep their contents for a page
    // that may have to return.
    std::vector<Blocks> taken, freed;
    std::vector<Discard> discarded;
};

namespace {

// One a process at most at a time, kept for the next change: a change of a key asks
// for no memory of its own once the first ones ran.
std::vector<std::unique_ptr<IndexChangeUndo>>& SpareIndexChanges()
{
    static std::vector<std::unique_ptr<IndexChangeUndo>> spare;
    return spare;
}

IndexChangeUndo* Undo()
{
    // Private pages belong to one process and are not recorded, so in private mode there is
    // nothing to undo here.
    EngineProcess& ep = CurrentEngineProcess();
    return ep.privateMode ? nullptr : ep.indexChange;
}

bool Kept(const IndexChangeUndo& u, int32_t number)
{
    // A page made during the change counts as kept too: undoing throws it away, so a copy would
    // serve nothing.
    for (size_t i = 0; i < u.keptUsed; ++i)
        if (u.kept[i].number == number)
            return true;
    for (const IndexChangeUndo::Made& m : u.made)
        if (m.number == number)
            return true;
    return false;
}

void NoteAddress(IndexChangeUndo& u, int32_t number, int32_t old)
{
    // Only the first address noted for a page counts. If it moves twice, the place it had before
    // the change is the one to return to.
    for (const IndexChangeUndo::Address& a : u.addresses)
        if (a.number == number)
            return;
    u.addresses.push_back({ number, old });
}

// A handle the page code disposed: nothing of it is touched again.
void NoteGone(Handle h)
{
    IndexChangeUndo* u = Undo();
    if (u == nullptr)
        return;
    for (size_t i = 0; i < u->keptUsed; ++i)
        if (u->kept[i].page == h)
            u->kept[i].gone = true;
    for (IndexChangeUndo::Made& m : u->made)
        if (m.page == h)
            m.gone = true;
}

// The page's layout as it stands, in the block its entries need.
void FitToEntries(Handle h)
{
    uint8_t* p = Bytes(h);
    if (IsPageCompact(h))
        return;
    // Uses the working fields for the table and data sizes, which is why a compact page is left as
    // it is.
    const int32_t needed = kPageHeader + TableSize(h) + Get<uint16_t>(p + kPgDataSize);
    FitPage(h, needed);
}

} // namespace

bool BeginIndexChange()
{
    EngineProcess& ep = CurrentEngineProcess();
    // False means that no change was begun here, either in private mode or because one is already
    // open; a caller that gets false must not end the change. It also needs the claimed index's
    // counters to be set, since they are copied now.
    if (ep.privateMode || ep.indexChange != nullptr)
        return false;
    std::vector<std::unique_ptr<IndexChangeUndo>>& spare = SpareIndexChanges();
    if (spare.empty())
        spare.push_back(std::make_unique<IndexChangeUndo>());
    // The record leaves its owning list and belongs to the process until EndIndexChange hands it
    // back.
    IndexChangeUndo* u = spare.back().release();
    spare.pop_back();
    u->index = ep.currentIndex;
    u->pageCount = ep.pageCount;
    u->rootPage = ep.rootPage;
    u->freeListHead = ep.freeListHead;
    ep.indexChange = u;
    return true;
}

bool IndexChangeUnderWay() { return Undo() != nullptr; }

bool IndexPageWriteBackMayFail(Handle page, int32_t dataDelta, int32_t countDelta)
{
    // Tells beforehand whether writing back after an edit could need new blocks or a place in the
    // cache. One more type 9 key means deltas of 12 and 1, so 16 bytes; as long as that stays
    // within the same number of blocks, the answer is false. A compact or loose page gives true.
    const uint8_t* p = Bytes(page);
    if (Get<int16_t>(p + kPgPriority) == -1 || IsPageCompact(page))
        return true;
    const int32_t after =
        8 + Get<uint16_t>(p + kPgDataSize) + dataDelta + 4 * (Get<uint16_t>(p + kPgCount) + countDelta);
    return StoredPageBlocks(after) != StoredPageBlocks(Get<int16_t>(p + kPgStoredSize));
}

// Must be called before the page is altered, because the copy is the state an undo returns to. A
// second call for the same number does nothing, so the earliest copy stays.
void KeepIndexPage(int32_t number, Handle page)
{
    IndexChangeUndo* u = Undo();
    if (u == nullptr || page == nullptr || Kept(*u, number))
        return;
    if (u->keptUsed == u->kept.size())
        u->kept.emplace_back();
    IndexChangeUndo::Kept& k = u->kept[u->keptUsed++];
    k.number = number;
    k.page = page;
    k.gone = false;
    const uint8_t* p = Bytes(page);
    k.bytes.assign(p, p + GetCacheHandleSize(page));
    // Held until the end: neither purged nor packed while it may go back.
    Put<int16_t>(Bytes(page) + kPgPins, int16_t(Get<int16_t>(Bytes(page) + kPgPins) + 1));
}

void DiscardIndexPageAtEnd(int32_t number, Handle page)
{
    // For a page that leaves the tree, and only between BeginIndexChange and EndIndexChange
    // outside private mode. Its address and block count are noted now but not freed, so an undo
    // can put it back. The caller's hold ends here, while the hold taken by KeepIndexPage keeps
    // the page in memory.
    IndexChangeUndo* u = Undo();
    KeepIndexPage(number, page);
    const uint8_t* p = Bytes(page);
    u->discarded.push_back({ number, page,
                             { Get<int32_t>(p + kPgAddress), StoredPageBlocks(Get<int16_t>(p + kPgStoredSize)) } });
    ReleaseIndexPage(page);
}

void EndIndexChange(bool undo)
{
    EngineProcess& ep = CurrentEngineProcess();
    IndexChangeUndo* u = ep.indexChange;
    if (u == nullptr || ep.privateMode)
        return;
    // The change is closed first, so that IndexChangeUnderWay answers false in the calls below and
    // FitPage may shrink the blocks that were kept large.
    ep.indexChange = nullptr;
    const int16_t index = u->index;
    if (undo) {
        bool whole = true;
        // Every page as it was, in the block it has (never smaller than it was): its
        // pins and priority as they are now, less the hold of the change. Written at
        // the next flush, whatever a flush meanwhile took of it.
        for (size_t i = 0; i < u->keptUsed; ++i) {
            IndexChangeUndo::Kept& k = u->kept[i];
            if (k.gone)
                continue;
            uint8_t* p = Bytes(k.page);
            // The saved header holds the pin count from when the copy was made; putting that back
            // would lose or invent holds taken since. The present count is carried over, less the
            // one hold that KeepIndexPage added.
            const int16_t pins = int16_t(std::max(0, Get<int16_t>(p + kPgPins) - 1));
            const int16_t priority = Get<int16_t>(p + kPgPriority);
            const int32_t size = int32_t(k.bytes.size());
            if (GetCacheHandleSize(k.page) != size)
                SetCacheHandleSize(k.page, size);
            if (GetCacheHandleSize(k.page) != size) {
                whole = false;
                continue;
            }
            p = Bytes(k.page);
            std::memcpy(p, k.bytes.data(), k.bytes.size());
            Put<int16_t>(p + kPgPins, pins);
            Put<int16_t>(p + kPgPriority, priority);
            p[kPgFlags] &= uint8_t(~2);
            p[kPgChanged] = 0;
            // The blocks in the file may already hold a state written during the change, so the
            // restored page has to be written again even if it was unwritten before.
            p[kPgWritten] = 1;
            gPagesWritten = true;
        }
        // The pages it made leave the cache; their numbers and places go back below.
        for (const IndexChangeUndo::Made& m : u->made)
            if (!m.gone && FindCachedIndexPage(m.number, index, false) == m.page)
                DropCachedIndexPage(m.number, index);
        for (size_t i = u->addresses.size(); i-- > 0;) {
            const IndexChangeUndo::Address& a = u->addresses[i];
            // Numbers at or past the old page count cease to exist when the count goes back, so
            // their entries need no restoring.
            if (a.number < u->pageCount && gEngineDataFile.SetIndexPageAddress(index, a.number, a.old) != noErr)
                whole = false;
        }
        // The blocks taken are freed after the addresses no longer point to them. The list of
        // freed blocks is simply forgotten, because those blocks were never given up.
        for (const IndexChangeUndo::Blocks& b : u->taken)
            gEngineDataFile.FreeDataBlocks(b.address, b.count);
        ep.pageCount = u->pageCount;
        ep.rootPage = u->rootPage;
        ep.freeListHead = u->freeListHead;
        // What could not go back leaves the index for the repair it then needs.
        if (!whole && index >= 1 && size_t(index) <= IndexDescriptors().size())
            IndexDescriptors()[size_t(index - 1)].state = kIndexStateDamaged;
    } else {
        // The pages that left the tree are given back: their places, their slots in
        // the cache and their numbers to the free list.
        for (const IndexChangeUndo::Discard& d : u->discarded) {
            // Frees the place the page had when it was discarded. Clearing the written mark keeps
            // a page that has left the tree from looking as if it still had to be saved.
            if (d.blocks.address > 0)
                gEngineDataFile.FreeDataBlocks(d.blocks.address, d.blocks.count);
            if (Handle cached = FindCachedIndexPage(d.number, index, false); cached == d.page) {
                uint8_t* p = Bytes(cached);
                p[kPgWritten] = 0;
                p[kPgFlags] |= 1;
                Put<int16_t>(p + kPgPins, 0);
                // Dropping the page disposes its handle, so its copy is marked first; the loop
                // further down would otherwise touch it.
                for (size_t i = 0; i < u->keptUsed; ++i)
                    if (u->kept[i].page == cached)
                        u->kept[i].gone = true;
                DropCachedIndexPage(d.number, index);
            }
            // Free numbers form a chain through the address entries, the next one stored as a
            // negative number. With 12 at the head and 7 discarded, the entry of 7 becomes -12 and
            // the head 7; NewIndexPage then hands out 7 and finds 12 again. Negative values cannot
            // be mistaken for addresses, which start at 1.
            const int32_t link = ep.freeListHead >= 0 ? -ep.freeListHead : kFreePageListEnd;
            // A number that cannot join the list is only lost to the index.
            if (gEngineDataFile.SetIndexPageAddress(index, d.number, link) == noErr)
                ep.freeListHead = d.number;
        }
        for (const IndexChangeUndo::Blocks& b : u->freed)
            gEngineDataFile.FreeDataBlocks(b.address, b.count);
        for (size_t i = 0; i < u->keptUsed; ++i) {
            IndexChangeUndo::Kept& k = u->kept[i];
            if (k.gone)
                continue;
            uint8_t* p = Bytes(k.page);
            Put<int16_t>(p + kPgPins, int16_t(std::max(0, Get<int16_t>(p + kPgPins) - 1)));
            FitToEntries(k.page);
        }
    }
    // Only the count is reset, so the copies keep their memory for the next change. The other
    // lists are emptied but keep their room as well.
    u->keptUsed = 0;
    u->made.clear();
    u->addresses.clear();
    u->taken.clear();
    u->freed.clear();
    u->discarded.clear();
    SpareIndexChanges().emplace_back(u);
}

// Gives the page expanded and with one more hold; each success must be matched by a
// ReleaseIndexPage. Once the process is aborting it hands back the pending error without reporting
// it again, with the output null.
int16_t GetIndexPage(int32_t page, Handle* out)
{
    *out = nullptr;
    EngineProcess& ep = CurrentEngineProcess();
    if (ep.abortFlag)
        return ep.pendingError;
    int16_t index = ep.currentIndex;
    Handle h = nullptr;
    if (ep.privateMode) {
        h = FindPrivateIndexPage(page, index);
        if (h == nullptr)
            return Fail(kPageNotPrivate);
    } else {
        // After each wait the page is looked up again, because it may have been dropped or
        // replaced while other processes ran.
        for (;;) {
            h = FindCachedIndexPage(page, index, ep.touchPages);
            if (h == nullptr || !gEngineLater.CacheManagerWriting(h))
                break;
            gEngineLater.Yield();
        }
    }
    if (h != nullptr) {
        uint8_t* p = Bytes(h);
        Put<int16_t>(p + kPgPins, int16_t(Get<int16_t>(p + kPgPins) + 1));
        // The changed mark belongs to the work of one hold. An edit has to go through
        // WriteBackIndexPage before the page is asked for again, or the mark is lost here and the
        // write-back does nothing.
        p[kPgChanged] = 0;
        int16_t priority = Get<int16_t>(p + kPgPriority);
        if (ep.lowerPagePriorities && priority > 1)
            Put<int16_t>(p + kPgPriority, int16_t(priority - 1));
    } else {
        int32_t address = gEngineDataFile.ReadIndexPageAddress(index, page);
        // Addresses start at 1; 0 and the negative links of the free list mean that the tree
        // points to a number with no page.
        if (address < 1)
            return Fail(kPageNoAddress);
        if (gEngineDataFile.ReadAheadPages(index))
            h = ReadPagesAhead(page, address);
        if (h == nullptr) {
            int16_t err = ReadPageAt(address, &h);
            if (err != noErr)
                return Fail(err);
            // The page is loose until the cache accepts it. If it does not, the page is still
            // usable, but ReleaseIndexPage disposes it and the next request reads it again.
            Put<int16_t>(Bytes(h) + kPgPriority, -1);
            if (PutIndexPageInCache(page, index, h))
                Put<int16_t>(Bytes(h) + kPgPriority, 0);
        }
    }
    // The file does not store the key type, so the page takes that of the claimed index, and it
    // must be set before expanding, which depends on it.
    Bytes(h)[kPgKeyType] = ep.keyType;
    if (IsPageCompact(h) && !ExpandIndexPage(h))
        return Fail(kPageNoAddress);
    *out = h;
    return noErr;
}

// After this call the handle must not be used: a page with priority -1 is disposed at once,
// whatever its pin count. A cached page stays and only loses a hold, the count stopping at 0.
void ReleaseIndexPage(Handle h)
{
    if (h == nullptr)
        return;
    uint8_t* p = Bytes(h);
    if (Get<int16_t>(p + kPgPriority) == -1 && !CurrentEngineProcess().privateMode) {
        NoteGone(h);
        DisposeCacheHandle(h);
        return;
    }
    Put<int16_t>(p + kPgPins, int16_t(std::max(0, Get<int16_t>(p + kPgPins) - 1)));
    p[kPgFlags] &= uint8_t(~2);
}

// Makes an edit count without writing the page to the data file: it settles the blocks, files the
// page in the cache and marks it as written, which leaves the bytes for WriteIndexPageToDisk. A
// page not marked changed is passed over.
int16_t WriteBackIndexPage(int32_t page, Handle h)
{
    EngineProcess& ep = CurrentEngineProcess();
    uint8_t* p = Bytes(h);
    if (!p[kPgChanged])
        return noErr;
    // The size the encoder will produce: three keys of type 9 give 8 + 36 + 12 = 56.
    int32_t storedSize = 8 + Get<uint16_t>(p + kPgDataSize) + 4 * Get<uint16_t>(p + kPgCount);
    int32_t oldSize = Get<int16_t>(p + kPgStoredSize);
    if (ep.privateMode) {
        Put<int16_t>(p + kPgStoredSize, int16_t(storedSize));
        p[kPgWritten] = 1;
        p[kPgChanged] = 0;
        return noErr;
    }
    // The stored size is the page's blocks' measure: it changes only once the page
    // has the blocks, so that a page that could not move tries again next time and
    // is never written past the blocks it has.
    if (StoredPageBlocks(storedSize) != StoredPageBlocks(oldSize)) {
        int16_t err = noErr;
        // The new blocks are taken before the old ones are given up, and the address entry is
        // switched in between. If either step fails, the page still has its old address and blocks
        // and stays marked changed.
        int32_t address = gEngineDataFile.AllocateDataBlocks(StoredPageBlocks(storedSize), &err);
        if (address == 0)
            return Fail(err != noErr ? err : int16_t(-9999));
        int32_t old = Get<int32_t>(Bytes(h) + kPgAddress);
        IndexChangeUndo* undo = Undo();
        if (undo != nullptr)
            NoteAddress(*undo, page, old);
        err = gEngineDataFile.SetIndexPageAddress(ep.currentIndex, page, address);
        if (err != noErr) {
            gEngineDataFile.FreeDataBlocks(address, StoredPageBlocks(storedSize));
            return Fail(err);
        }
        Put<int32_t>(Bytes(h) + kPgAddress, address);
        if (undo != nullptr)
            undo->taken.push_back({ address, StoredPageBlocks(storedSize) });
        // The old place is still the page's until the change is whole.
        if (old > 0 && undo != nullptr)
            undo->freed.push_back({ old, StoredPageBlocks(oldSize) });
        else if (old > 0)
            gEngineDataFile.FreeDataBlocks(old, StoredPageBlocks(oldSize));
    }
    Put<int16_t>(Bytes(h) + kPgStoredSize, int16_t(storedSize));
    Bytes(h)[kPgWritten] = 1;
    // Filing raises a new page's priority from -1 to 0, so from here the page outlives its hold.
    // Without a place in the cache it stays loose.
    if (!PutIndexPageInCache(page, ep.currentIndex, h)) {
        Put<int16_t>(Bytes(h) + kPgPriority, -1);
        // Outside the cache the page goes with its last hold, and the change with it.
        if (Undo() != nullptr)
            return Fail(memFullErr);
    }
    Bytes(h)[kPgChanged] = 0;
    return noErr;
}

// Makes an empty page with a number of its own, held once. Outside private mode it is not in the
// cache yet, so the caller must write it back before releasing it, or the page is disposed.
int16_t NewIndexPage(int32_t* page, Handle* out)
{
    *out = nullptr;
    EngineProcess& ep = CurrentEngineProcess();
    Handle h = NewWorkingPage(ep.keyType);
    if (h == nullptr)
        return Fail(memFullErr);
    if (ep.privateMode) {
        // In private mode the lowest free number is taken, and the page goes straight into the
        // process's table. No blocks of the data file are used.
        for (int32_t n = 0; n < kSlots * kSlots; ++n) {
            CacheSlot* slot = SlotIn(RootFor(PrivateTables(), ep.currentIndex, true, kCacheKindTransactionPage2), n,
                                    true, kCacheKindTransactionPage2);
            if (slot == nullptr)
                break;
            if (*slot == 0 || *slot == uint64_t(-1)) {
                *slot = reinterpret_cast<uintptr_t>(h);
                *page = n;
                ep.privateMemory += 2048;
                *out = h;
                return noErr;
            }
        }
        DisposeCacheHandle(h);
        return Fail(memFullErr);
    }
    int16_t err = noErr;
    int32_t address = gEngineDataFile.AllocateDataBlocks(1, &err);
    if (address == 0) {
        DisposeCacheHandle(h);
        return Fail(err != noErr ? err : int16_t(-9999));
    }
    int32_t number;
    int32_t link = 0;
    if (ep.freeListHead >= 0) {
        number = ep.freeListHead;
        int32_t next = gEngineDataFile.ReadIndexPageAddress(ep.currentIndex, number);
        link = next;
        // The link is turned back into a number: -12 gives 12. The end mark, or a value that is
        // not negative, leaves the list empty.
        ep.freeListHead = next == kFreePageListEnd || next >= 0 ? -1 : -next;
    } else {
        number = ep.pageCount;
        // The limit is tested before the count grows, and what was taken so far is given back, so
        // a full index stays as it was.
        if (number > kMaxPageNumber) {
            gEngineDataFile.FreeDataBlocks(address, 1);
            DisposeCacheHandle(h);
            return Fail(kIndexFull);
        }
        ep.pageCount += 1;
    }
    IndexChangeUndo* undo = Undo();
    // The number's former entry is noted before it is overwritten: the free-list link for a reused
    // number, 0 for a fresh one. An undo needs the link to make the chain whole again.
    if (undo != nullptr)
        NoteAddress(*undo, number, link);
    if (int16_t e = gEngineDataFile.SetIndexPageAddress(ep.currentIndex, number, address); e != noErr) {
        gEngineDataFile.FreeDataBlocks(address, 1);
        DisposeCacheHandle(h);
        return Fail(e);
    }
    Put<int32_t>(Bytes(h) + kPgAddress, address);
    if (undo != nullptr) {
        undo->made.push_back({ number, h, false });
        undo->taken.push_back({ address, 1 });
    }
    *page = number;
    *out = h;
    return noErr;
}

// Gives back only the page's blocks and marks it as nothing to write. The address entry, the
// number and the cache slot are left to the caller. Inside a key change, DiscardIndexPageAtEnd is
// the way that can be undone.
void FreeIndexPage(Handle h)
{
    if (CurrentEngineProcess().privateMode)
        return;
    uint8_t* p = Bytes(h);
    p[kPgWritten] = 0;
    p[kPgFlags] |= 1;
    int32_t address = Get<int32_t>(p + kPgAddress);
    if (address > 0)
        gEngineDataFile.FreeDataBlocks(address, StoredPageBlocks(Get<int16_t>(p + kPgStoredSize)));
}

// Writes either the working form to the temporary file or the stored form to the page's own
// blocks. It leaves the written mark as it is, so the caller decides when the page counts as
// saved.
int16_t WriteIndexPageToDisk(Handle h, uint8_t keyType, bool toTemporary, int32_t* position)
{
    if (!ExpandIndexPage(h))
        return kPageNoAddress;
    Bytes(h)[kPgKeyType] = keyType;
    if (toTemporary) {
        int32_t data = Get<uint16_t>(Bytes(h) + kPgDataSize);
        // Header, offset table and data are written behind a four-byte length in host order,
        // exactly as FindPrivateIndexPage reads them back. The unused rest of the block is left
        // out, and the reader clears it.
        int32_t length = kPageHeader + data + (keyType == 0 ? TableSize(h) : 0);
        std::vector<uint8_t> record(size_t(4 + length));
        Put<int32_t>(record.data(), length);
        std::memcpy(record.data() + 4, *h, size_t(std::min(length, GetCacheHandleSize(h))));
        int32_t at = 0;
        int16_t err = gEngineLater.WriteTemporary(record.data(), int32_t(record.size()), &at);
        // The position is handed out only when the write succeeded. To file it in a private slot
        // the caller adds 1, which marks the page as spilled.
        if (err == noErr && position != nullptr)
            *position = at;
        return err;
    }
    int32_t address = Get<int32_t>(Bytes(h) + kPgAddress);
    if (address < 1)
        return kPageNoAddress;
    std::vector<uint8_t> stored;
    // A page that has outgrown its blocks is refused instead of being written over its neighbours;
    // it must go through WriteBackIndexPage first.
    if (!EncodeStoredPageForItsBlocks(h, stored))
        return kPageDamaged;
    return gEngineDataFile.WriteAt(address, 0, stored.data(), int32_t(stored.size()));
}
