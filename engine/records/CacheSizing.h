// The size of the cache heap's block: chosen from the structure's 'mem!' settings and
// the machine's memory when a database opens, taken from the low arena with a fall-back
// one page at a time, confirmed by the user when smaller than wanted, and given back
// when the database closes.
//
// The block is carved from the toolbox layer's arena so that every cache handle fits a
// 32-bit field. It never takes more than the arena's budget less a reserve of a quarter
// of that budget (at least 64 MB), which stays for the toolbox layer's own blocks and
// the plug-in buffers: with the default budget of 512 MB the cache is at most 384 MB.
#pragma once

#include <cstdint>

inline constexpr uint32_t kPhysicalMemoryLimit = 2097152000u; // 0x7D000000
inline constexpr uint32_t kCacheFloor = 4194304u;
inline constexpr uint64_t kCacheArenaReserveMinimum = 64ull << 20;

// 'mem!' settings of the structure.
enum : int16_t {
    kMemAdaptive = -8,
    kMemFixedSize = -7,
    kMemLargest = -2,
    kMemSmallest = -3,
    kMemReserved = -5,
    kMemPercent = -6,
};

// The machine and the place the block comes from; tests replace them.
struct CacheSizingCalls {
    uint64_t (*physicalMemory)() = nullptr;  // total bytes (sysinfo)
    uint64_t (*availableMemory)() = nullptr; // MemAvailable of /proc/meminfo
    uint32_t (*pageSize)() = nullptr;        // sysconf
    void* (*commit)(uint32_t size, uint32_t pageSize) = nullptr;
    void (*release)(void* block) = nullptr;
};
CacheSizingCalls& TheCacheSizingCalls();
// The machine's own calls.
void ResetCacheSizingCalls();

uint32_t PhysicalMemorySize();
uint32_t AdaptiveCacheSize(uint32_t largest, uint32_t smallest, uint32_t reserved, uint32_t percent);
uint32_t WantedCacheSize();
// The most the arena may give the cache now.
uint32_t CacheSizeCap();
int32_t MinimumPurgeBytesFor(uint32_t size);
uint32_t AllocateCacheBlock(uint32_t size, uint32_t floor);
bool ReallocateCache(bool useFloor, uint32_t minimum);
bool AllocateCacheAtOpen();
int16_t ReleaseCacheMemory();
bool CacheAlertDialog(uint32_t wantedMB, uint32_t obtainedMB);

// The block in use (null when none) and its size.
void* CacheBlockAddress();
uint32_t CacheBlockSize();
