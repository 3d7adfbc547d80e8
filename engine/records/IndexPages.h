// Index pages: the working form of a B-tree page in a cache block, its stored form in
// the data file (big-endian whatever the file's own order), the compact form an idle
// page may take in the cache, the key entries of each key type and their comparison,
// and the per-index tables through which the cache finds its pages.
//
// Working form (host order except reals, which stay 10-byte big-endian extended):
//   +0 i16 priority (-1: not registered, freed at release)  +2 i32 data address
//   +6 i16 stored size  +8 compressed  +9 child width code  +10 i16 pin count
//   +12 key type  +13 written  +14 changed  +15 flags (bit 0 freed, bit 1 repair)
//   +16 u16 data size D  +18 u16 key count n  +20 i32 leftmost child  +24 entries
// Alpha pages start with an offset table: u16 size T, then n u16 offsets counted from
// +24 + T. An entry is: i32 record, i32 right child, then the key.
//
// Stored page: u16 D, u16 n, i32 leftmost child, D bytes of entries, n u32 offsets of
// the entries from the start of the entries; all numbers big-endian, 8-byte integer
// keys too. It takes ceil((8 + D + 4n) / 512) blocks of 512 bytes.
#pragma once

#include "toolbox/Types.h"

class TextOrderRun;

#include <cstdint>
#include <vector>

inline constexpr int16_t kPageNoAddress = -10500;
inline constexpr int16_t kPageDamaged = -10501;
inline constexpr int16_t kPageNotPrivate = -9975;
inline constexpr int16_t kIndexFull = -9997;
inline constexpr int32_t kMaxPageNumber = 262143;
inline constexpr int32_t kPageBlock = 512;
inline constexpr int32_t kPageHeader = 24;
inline constexpr int32_t kFreePageListEnd = -17000000;

enum : int32_t {
    kPgPriority = 0,
    kPgAddress = 2,
    kPgStoredSize = 6,
    kPgCompressed = 8,
    kPgChildWidth = 9,
    kPgPins = 10,
    kPgKeyType = 12,
    kPgWritten = 13,
    kPgChanged = 14,
    kPgFlags = 15,
    kPgDataSize = 16,
    kPgCount = 18,
    kPgLeftmost = 20,
    kPgCompactCount = 16,
    kPgCompactLeftmost = 18,
    kPgCompactRestore = 22,
};

struct KeyValue {
    uint8_t type = 0;
    uint8_t alpha[82] = {}; // Pascal string
    double real = 0;
    int16_t date[3] = {};   // day, month, year
    int16_t i16 = 0;        // boolean, integer
    int32_t i32 = 0;        // long integer, time
    int64_t i64 = 0;        // 8-byte integer
    uint16_t trailing = 0;
};

struct KeyEntry {
    int32_t record = 0;
    int32_t child = -1;
    KeyValue value;
};

KeyValue AlphaKey(const char* text);
KeyValue NumberKey(uint8_t type, int64_t value);
KeyValue DateKey(int16_t day, int16_t month, int16_t year);
KeyValue RealKey(double value);

// Page capacity c of an index on a field of that type (and declared alpha length).
int32_t PageCapacity(uint8_t keyType, int16_t alphaLength);
int32_t KeyEntrySize(const KeyValue& key);

// -1, 0 or 1 as signed 64-bit numbers (8-byte integer fields).
int16_t CompareEightByteIntegers(int64_t a, int64_t b);

// 0 equal, 1 key after the entry, 2 key before it; record -1 ignores record numbers.
int16_t CompareKey(const KeyValue& key, const KeyEntry& entry, int32_t record, bool strict);

// Working pages.
Handle NewWorkingPage(uint8_t keyType);
int16_t PageKeyCount(Handle page);
int32_t PageLeftmost(Handle page);
void SetPageLeftmost(Handle page, int32_t child);
bool DecodeEntry(Handle page, int32_t k, KeyEntry& out); // k from 1
// The record and the right child of entry k, without decoding its key; -1 for k out
// of the page.
int32_t EntryRecord(Handle page, int32_t k);
int32_t EntryChild(Handle page, int32_t k);
// CompareKey of a key with entry k of a page, without decoding integer entries.
// `order`, when given, is the text order taken at the start of the caller's run.
int16_t CompareKeyWithEntry(const KeyValue& key, Handle page, int32_t k, int32_t record, bool strict,
                            const TextOrderRun* order = nullptr);
// Where a (key, record) pair goes in a page: the number of entries before it, as a
// binary search with CompareKeyWithEntry (strict) finds it, stopping at an equal pair.
// `child`, when given, receives the child below that place (the leftmost for 0).
int32_t FindInsertPlace(const KeyValue& key, Handle page, int32_t record, const TextOrderRun* order = nullptr,
                        int32_t* child = nullptr);
uint8_t* EntryAddress(Handle page, int32_t k);
int32_t EntrySize(Handle page, const uint8_t* entry);
bool SetEntry(Handle page, int32_t k, const KeyEntry& entry);
bool InsertEntry(Handle page, int32_t k, const KeyEntry& entry);
bool AppendEntry(Handle page, const KeyEntry& entry);
// Splits a full page as the entry that goes in after its first r entries joins it:
// of the 2d + 1 entries, the first n stay, entry n + 1 comes out as `middle` and the
// rest go to the empty page `upper`. The second form decodes and stores every entry.
bool SplitPageEntries(Handle page, int32_t r, const KeyEntry& inserted, int32_t n, Handle upper, KeyEntry& middle);
bool SplitPageEntriesByDecoding(Handle page, int32_t r, const KeyEntry& inserted, int32_t n, Handle upper,
                                KeyEntry& middle);
bool RemoveEntry(Handle page, int32_t k);
bool TruncatePage(Handle page, int32_t n);
std::vector<KeyEntry> PageEntries(Handle page);
bool StorePageEntries(Handle page, const std::vector<KeyEntry>& entries);

// Stored form. Decoding checks every count, offset and length: kPageDamaged otherwise.
// Encoding reads the working entries in place; the second form decodes each first.
void EncodeStoredPage(Handle page, std::vector<uint8_t>& out);
void EncodeStoredPageByDecoding(Handle page, std::vector<uint8_t>& out);
// EncodeStoredPage for a write at the page's address: false when the stored form is
// larger than the blocks the page has there (it grew and could not move).
bool EncodeStoredPageForItsBlocks(Handle page, std::vector<uint8_t>& out);
int16_t DecodeStoredPage(const uint8_t* bytes, int32_t size, uint8_t keyType, int32_t maxKeys, Handle* page);
int32_t StoredPageBlocks(int32_t storedSize);
// The most bytes a stored page of `keys` keys of the kind can take (alpha keys at
// their longest).
int32_t LargestStoredPageBytes(uint8_t keyType, int32_t keys);

// Compact form.
extern bool gCompressIndexPagesInCache;
int32_t CompressIndexPage(Handle page);
bool ExpandIndexPage(Handle page);
bool IsPageCompact(Handle page);

bool CheckIndexPage(Handle page, int16_t index, int32_t lowerBound, bool subtableField = false);

// The cache's page tables: per index 512 x 512 slots of 8 bytes in 4,096-byte blocks.
Handle FindCachedIndexPage(int32_t page, int16_t index, bool touch);
// Lookups of the cache's page tables and those that found the page.
struct IndexPageCacheCounters {
    uint64_t lookups = 0;
    uint64_t hits = 0;
};
IndexPageCacheCounters& IndexPageCacheState();
struct CacheUsage;
struct EngineProcess;
// The index's page table and cached pages that lie in the cache heap.
void IndexCacheUsage(int16_t index, CacheUsage& out);
// The process's own transaction page tables of every index and their pages.
void PrivateIndexCacheUsage(const EngineProcess& process, CacheUsage& out);
bool PutIndexPageInCache(int32_t page, int16_t index, Handle h);
void DropCachedIndexPage(int32_t page, int16_t index);
// The process's own tables for its transaction trees; an odd slot is a page spilled to
// its temporary file at value - 1.
Handle FindPrivateIndexPage(int32_t page, int16_t index);
bool PutPrivateIndexPage(int32_t page, int16_t index, uint64_t value);
void DropPrivateIndexPage(int32_t page, int16_t index);
bool CachedPagesWritten();
void DropAllIndexPageTables();
// The indexes that have cached pages.
std::vector<int16_t> CachedIndexes();
// Visits every cached page of an index.
void ForEachCachedIndexPage(int16_t index, void (*visit)(int32_t page, Handle h, void* context), void* context);

// Page operations on the claimed index of the current process.
int16_t GetIndexPage(int32_t page, Handle* out);
void ReleaseIndexPage(Handle h);
int16_t WriteBackIndexPage(int32_t page, Handle h);
int16_t NewIndexPage(int32_t* page, Handle* out);
void FreeIndexPage(Handle h);
// A key change on the claimed index that cannot get what it needs half-way (a page of
// the cache, a place in the data file, a slot of the page tables) leaves the index as
// it was: between BeginIndexChange and EndIndexChange the page code keeps, for the
// shared tree, the first state of every page it changes (KeepIndexPage, before the
// change), the pages it makes, the page addresses it sets and the places it takes; the
// places and pages it gives back are given back only once the change is whole.
// EndIndexChange(true) puts everything back as it was at the beginning; (false) keeps
// the change and gives back what it freed. Pages keep their blocks of the cache until
// the end, so that putting one back never needs more memory. Nothing is kept for the
// private trees of a transaction.
// True when it began one (false: one is under way already, or a private tree): only
// the caller that began it ends it.
bool BeginIndexChange();
void KeepIndexPage(int32_t number, Handle page);
// A page that leaves the tree (a merge, a root that empties): given back at the end,
// or not at all when the change is undone. Takes over the caller's hold on it.
void DiscardIndexPageAtEnd(int32_t number, Handle page);
bool IndexChangeUnderWay();
// Whether writing a page back once its entries hold `dataDelta` more bytes and it holds
// `countDelta` more keys can fail: the page then moves to other blocks, or it lies
// outside the cache. A change that cannot fail after its first step needs no copy.
bool IndexPageWriteBackMayFail(Handle page, int32_t dataDelta, int32_t countDelta);
void EndIndexChange(bool undo);

// To the data file at the page's address, or (toTemporary) appended to the process's
// temporary file as a 32-bit length and the page block, its offset out.
int16_t WriteIndexPageToDisk(Handle h, uint8_t keyType, bool toTemporary, int32_t* position = nullptr);
