// The cache heap: the engine's own relocatable blocks inside one block reserved from
// the toolbox layer's low arena, reached through master pointers like toolbox handles.
// Every handle call first tests whether the handle is the heap's and hands any other
// to the toolbox layer. See engine/records/README.md for the layout and invariants.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>

// What a block holds (statistics only).
enum : int16_t {
    kCacheKindFree = 0,
    kCacheKindMasterPointers = 1,
    kCacheKindRecordWork = 2,
    kCacheKindSelection = 3,
    kCacheKindBitmapPage = 4,
    kCacheKindRecordAddresses = 5,
    kCacheKindIndexAddresses = 6,
    kCacheKindIndexPage = 7,
    kCacheKindFieldData = 8,
    kCacheKindDeleteTags = 9,
    kCacheKindConversion = 10,
    kCacheKindTransactionMap = 11,
    kCacheKindRecordAddresses2 = 12,
    kCacheKindTransactionPage = 13,
    kCacheKindTransactionPage2 = 14,
    kCacheKindTransactionData = 15,
    kCacheKindTransactionData2 = 16,
    kCacheKindBitmapTable = 17,
    kCacheKindBitmapTable2 = 18,
    kCacheKindRecordImage = 19,
    kCacheKindSort = 20,
    kCacheKindUnassigned = 21,
    kCacheKindIndexAddresses2 = 22,
    kCacheKindIndexPage2 = 23,
    kCacheKindCount = 24,
};

enum : uint8_t {
    kCacheBlockLocked = 0x01,
    kCacheBlockResource = 0x02,
    kCacheBlockPurgeable = 0x04,
    kCacheBlockAllocated = 0x20,
};

inline constexpr int32_t kCacheBlockHeaderSize = 16;
// Block data are 4-aligned; 8-byte slots in cache blocks are read through this type.
typedef uint64_t CacheSlot __attribute__((aligned(4)));
inline bool CacheSlotsEmpty(const CacheSlot* slots, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (slots[i] != 0)
            return false;
    return true;
}
inline constexpr int32_t kCacheHeapRecordSize = 104;
// The heap record, the first and the end block header and 4 spare bytes.
inline constexpr int32_t kCacheHeapOverhead = 140;
inline constexpr int32_t kCacheMastersPerBlock = 1024;
inline constexpr int32_t kCacheMasterSize = 8;

// Header of every block, 16 bytes. Addresses are 32-bit: the heap lies in the low arena.
struct CacheBlockHeader {
    uint32_t owner;  // the master pointer; 0 for a free or fixed block and the end marker
    uint32_t previous; // the physically preceding header; 0 for the first block
    int32_t size;    // the size asked for; -1 marks the end marker
    uint8_t slack;   // spare bytes after the data
    uint8_t flags;
    int16_t kind;
};
static_assert(sizeof(CacheBlockHeader) == kCacheBlockHeaderSize);

// The heap record, at the start of the reserved block.
struct CacheHeapRecord {
    uint64_t spareMasters[8];   // the first free master pointers
    uint32_t freeMasters;       // head of the free master-pointer list, 0 when empty
    uint32_t hint;              // where the next free-block search starts, 0 none
    uint32_t mastersPerBlock;
    uint32_t zoneSize;
    uint32_t freeBytes;
    uint32_t firstBlock;
    uint32_t nextZone;          // always 0: one zone
    uint32_t endMarker;
    uint32_t reserved[2];
};
static_assert(sizeof(CacheHeapRecord) == kCacheHeapRecordSize);

// Process-wide values beside the heap record.
struct CacheHeapGlobals {
    CacheHeapRecord* heap = nullptr; // null: no heap
    uint32_t total = 0;
    Handle handleBeingResized = nullptr;
    int16_t cacheHeapBusy = 0;
    int32_t minimumPurgeBytes = 0;
    uint8_t cacheFallbackToSystem = 0;
};
CacheHeapGlobals& CacheHeapState();

// Sets up the heap in `total` bytes at `base` (8-aligned, below 2 GB). Every earlier
// heap and its handles are forgotten. False when there is no base or total is too
// small for one block.
bool InitCacheHeapAt(void* base, uint32_t total);
// The same in the block the cache sizing stored (CacheHeapState().heap).
bool InitCacheHeap(uint32_t total);
// Forgets the heap (its master-pointer blocks stop counting as handles).
void DropCacheHeap();

bool IsCacheHandle(const void* h);

Handle NewCacheHandle(int32_t size, int16_t kind);
Handle NewCacheHandleByPolicy(int32_t size, int16_t kind);
Handle NewCacheHandleInHeap(int32_t size, bool system, int16_t kind);
Handle NewCacheMasterPointer();

void LockCacheHandle(Handle h);
void UnlockCacheHandle(Handle h);
bool IsCacheHandleLocked(Handle h);
uint8_t GetCacheHandleState(Handle h);
void SetCacheHandleState(Handle h, uint8_t state);
int32_t GetCacheHandleSize(Handle h);
int32_t GetCacheHandleBlockSize(Handle h);
void SetCacheHandleSize(Handle h, int32_t size);
void DisposeCacheHandle(Handle h);
void DisposeCacheHandleAndMoveInto(Handle h, Handle other);
// The kind of a heap block (-1 for other handles) and its change.
int16_t GetCacheHandleKind(Handle h);
void SetCacheHandleKind(Handle h, int16_t kind);

void CompactCacheHeap();
uint32_t CacheFreeBytes();
uint32_t CacheZoneSize();

struct CacheKindCounters {
    int32_t blocks = 0;
    int32_t sizes = 0;
    int32_t lengths = 0;
};
void CacheKindStatistics(CacheKindCounters out[kCacheKindCount], int32_t minLength, int32_t maxLength);

// Handles of one structure that lie in the heap and the bytes their blocks take (data,
// slack and header); handles elsewhere add nothing.
struct CacheUsage {
    int32_t count = 0;
    uint64_t bytes = 0;
    void Add(Handle h);
};

// Walks every block in address order: its data address, null after the last.
void* FirstCacheBlock(uint32_t* cursor);
void* NextCacheBlock(void* data, uint32_t* cursor);

void DisposeHandleAndClear(Handle* variable);

// Checks the heap's links, counts and master pointers; false with the first problem.
bool VerifyCacheHeap(std::string* problem);
