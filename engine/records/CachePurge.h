// The cache purge: when the cache heap cannot satisfy an allocation it frees cached
// objects that can be read again, least used first, in a fixed order of classes:
// records, idle index pages compacted, index pages, the data file's tables; then it
// waits for the cache manager to flush changed objects, and as a last resort writes
// transaction images and large selections to their files. Every purge ends by ageing
// the use counts. Changed, pinned, busy or in-use objects are never freed.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

inline constexpr int32_t kPurgeAllLevels = 32767;

struct CachePurgeGlobals {
    bool purgeRunning = false;
    int16_t purgeCount = 0;
};
CachePurgeGlobals& CachePurge();

int32_t PurgeCache(int32_t wanted);
void KeepCacheReserve(int16_t notedPurgeCount);
// Record reads and writes, key moves and address-table work end by topping up the
// cache's reserve when a purge ran meanwhile.
struct CacheReserveAtEnd {
    int16_t noted = CachePurge().purgeCount;
    CacheReserveAtEnd() = default;
    CacheReserveAtEnd(const CacheReserveAtEnd&) = delete;
    CacheReserveAtEnd& operator=(const CacheReserveAtEnd&) = delete;
    ~CacheReserveAtEnd() { KeepCacheReserve(noted); }
};

// One class of objects each; they add what they freed (or saved) to *total and stop
// once it reaches `wanted`.
void PurgeTableRecords(int16_t table, int32_t level, int32_t wanted, int32_t* total);
void CompressIndexPages(int16_t index, int32_t level, int32_t wanted, int32_t* total);
void PurgeIndexPages(int16_t index, int32_t level, int32_t wanted, int32_t* total);
