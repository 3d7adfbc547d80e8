/*
 * Chooses the size of the cache's memory block, obtains it and sets up the cache heap in it.
 * AllocateCacheAtOpen drives the work: the settings give a wanted size, AllocateCacheBlock cuts it
 * to what the arena and the machine can give and retries with less, and the user is asked when the
 * result is below the minimum. The block and its size are kept here until ReleaseCacheMemory gives
 * them back. The machine's figures and the block itself come through a replaceable table of calls.
 */
#include "engine/records/CacheSizing.h"

#include "engine/records/CacheHeap.h"
#include "host/DialogProvider.h"
#include "support/dialogs/AlertDialogs.h"
#include "framework/text/IndexedStrings.h"
#include "support/resources/ResourceData.h"
#include "toolbox/Arena.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace {

// sysinfo counts in units of mem_unit bytes. On failure the result is 0, which makes
// AdaptiveCacheSize settle for the smallest size.
uint64_t SystemPhysicalMemory()
{
    struct sysinfo info {};
    if (sysinfo(&info) != 0)
        return 0;
    return uint64_t(info.totalram) * info.mem_unit;
}

uint64_t SystemAvailableMemory()
{
    // Linux overcommits: a mapping that succeeds proves nothing, so the kernel's own
    // estimate of what can be had without swapping bounds the block.
    if (FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned long long kb = 0;
            if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
                std::fclose(f);
                return uint64_t(kb) * 1024;
            }
        }
        std::fclose(f);
    }
    // Without a MemAvailable line, free and buffer memory stand in for it. Page cache is not
    // counted, so this tends to be the lower figure.
    struct sysinfo info {};
    if (sysinfo(&info) != 0)
        return 0;
    return (uint64_t(info.freeram) + info.bufferram) * info.mem_unit;
}

uint32_t SystemPageSize()
{
    long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? uint32_t(size) : 4096u;
}

void* ArenaCommit(uint32_t size, uint32_t pageSize) { return TbArenaAllocate(size, pageSize); }
void ArenaRelease(void* block) { TbArenaFree(block); }

CacheSizingCalls gCalls;
void* gBlock = nullptr;
uint32_t gBlockSize = 0;
uint32_t gPageSize = 0;

// Asked for once and kept until ResetCacheSizingCalls clears it.
uint32_t PageSize()
{
    if (gPageSize == 0)
        gPageSize = gCalls.pageSize();
    return gPageSize;
}

// Rounds up in 64 bits so that sizes near 4 GB cannot wrap. With 4,096-byte pages 5,000 becomes
// 8,192, and anything above 0xFFFFF000 is held at that last whole page.
uint32_t RoundUpToPage(uint32_t size)
{
    uint64_t page = PageSize();
    uint64_t rounded = (uint64_t(size) + page - 1) / page * page;
    return uint32_t(std::min<uint64_t>(rounded, 0xFFFFFFFFull / page * page));
}

uint32_t MemSetting(int16_t id, int32_t fallback)
{
    return uint32_t(ReadResourceLong("mem!"_os, id, fallback));
}

} // namespace

CacheSizingCalls& TheCacheSizingCalls()
{
    // An empty first entry means the table was never filled, so a replacement table has to set
    // physicalMemory or it is overwritten here.
    if (gCalls.physicalMemory == nullptr)
        ResetCacheSizingCalls();
    return gCalls;
}

void ResetCacheSizingCalls()
{
    gCalls = CacheSizingCalls { SystemPhysicalMemory, SystemAvailableMemory, SystemPageSize, ArenaCommit,
                                ArenaRelease };
    gPageSize = 0;
}

uint32_t PhysicalMemorySize()
{
    uint64_t total = TheCacheSizingCalls().physicalMemory();
    return uint32_t(std::min<uint64_t>(total, kPhysicalMemoryLimit));
}

// Takes a percentage of the memory beyond `reserved`, held between the two limits; if they
// conflict, `smallest` wins. With 256 MB, 128 MB reserved and 50 percent: 134,217,728 / 100 =
// 1,342,177, times 50 gives 67,108,850 bytes. Memory no larger than `reserved` gives `smallest`.
uint32_t AdaptiveCacheSize(uint32_t largest, uint32_t smallest, uint32_t reserved, uint32_t percent)
{
    if (largest == smallest)
        return smallest;
    uint32_t total = PhysicalMemorySize();
    uint32_t candidate = smallest;
    if (reserved < total)
        candidate = uint32_t(uint64_t(uint16_t(percent)) * ((total - reserved) / 100));
    candidate = std::min(candidate, largest);
    return candidate >= smallest ? candidate : smallest;
}

uint32_t WantedCacheSize()
{
    if (MemSetting(kMemAdaptive, 1) == 0)
        return MemSetting(kMemFixedSize, 16777216);
    return AdaptiveCacheSize(MemSetting(kMemLargest, 104857600), MemSetting(kMemSmallest, 16777216),
                             MemSetting(kMemReserved, 134217728), MemSetting(kMemPercent, 50));
}

// Blocks already in use count against the budget along with the reserve. With a budget of 512 MB
// and 100 MB in use, 512 - 100 - 128 leaves 284 MB. The comparison before the subtraction keeps a
// full arena at 0 instead of wrapping.
uint32_t CacheSizeCap()
{
    uint64_t budget = TbArenaGetBudget();
    uint64_t reserve = std::max<uint64_t>(budget / 4, kCacheArenaReserveMinimum);
    uint64_t inUse = TbArenaBytesInUse();
    uint64_t room = budget > inUse + reserve ? budget - inUse - reserve : 0;
    uint64_t page = PageSize();
    return uint32_t(std::min<uint64_t>(room / page * page, kPhysicalMemoryLimit));
}

// The free space KeepCacheReserve maintains: a quarter of a small cache, above 2 MB the natural
// logarithm of the megabytes, so it grows slowly. 16 MB gives about 2.77 MB, 100 MB about 4.6 MB.
int32_t MinimumPurgeBytesFor(uint32_t size)
{
    if (size <= 2097152u)
        return int32_t(size / 4);
    double megabytes = double(size) / 1048576.0;
    int32_t bytes = int32_t(std::log(megabytes) * 1048576.0);
    return std::max(bytes, 524288);
}

// Obtains a block and makes a heap in it; returns the size obtained, or 0 with no block held.
// `floor` is exclusive: a size that had to be cut must stay above it.
uint32_t AllocateCacheBlock(uint32_t size, uint32_t floor)
{
    CacheSizingCalls& calls = TheCacheSizingCalls();
    uint32_t page = PageSize();
    size = RoundUpToPage(size);
    // What the arena's budget and the machine can really give; the page-by-page
    // fall-back then covers the rest.
    uint64_t available = calls.availableMemory();
    uint32_t limit = uint32_t(std::min<uint64_t>({ uint64_t(CacheSizeCap()), available / page * page,
                                                   uint64_t(0xFFFFFFFFu) / page * page }));
    if (size > limit) {
        if (limit <= floor)
            return 0;
        size = limit;
    }
    for (;;) {
        gBlock = calls.commit(size, page);
        if (gBlock != nullptr)
            break;
        // Stops at one page, which also keeps the subtraction below from reaching zero or
        // wrapping.
        if (size <= page)
            return 0;
        size = RoundUpToPage(size - page);
        if (size <= floor)
            return 0;
    }
    // InitCacheHeap is given only the size, so the heap pointer has to be in place first.
    CacheHeapState().heap = static_cast<CacheHeapRecord*>(gBlock);
    if (!InitCacheHeap(size)) {
        calls.release(gBlock);
        gBlock = nullptr;
        CacheHeapState().heap = nullptr;
        return 0;
    }
    CacheHeapState().minimumPurgeBytes = MinimumPurgeBytesFor(size);
    return size;
}

// The old block goes first, so that it does not count as arena memory in use when the new size is
// limited. False does not mean there is no cache: a block smaller than `minimum` stays in use with
// its size in gBlockSize.
bool ReallocateCache(bool useFloor, uint32_t minimum)
{
    ReleaseCacheMemory();
    gBlockSize = AllocateCacheBlock(WantedCacheSize(), useFloor ? minimum : kCacheFloor);
    return gBlockSize >= minimum;
}

bool AllocateCacheAtOpen()
{
    uint32_t minimum = MemSetting(kMemAdaptive, 1) != 0 ? MemSetting(kMemSmallest, 16777216)
                                                        : MemSetting(kMemFixedSize, 16777216);
    if (ReallocateCache(false, minimum))
        return true;
    // A block was obtained but is below the minimum, so the user decides whether to go on with it.
    // Sizes are shown in whole megabytes.
    if (gBlockSize != 0)
        return CacheAlertDialog(minimum >> 20, gBlockSize >> 20);
    Str255 text;
    GetIndexedString(text, 91, 123);
    AlertDialog(text);
    return false;
}

int16_t ReleaseCacheMemory()
{
    if (gBlock == nullptr)
        return 0;
    // The heap lives inside the block and has to be dropped before the memory goes.
    DropCacheHeap();
    TheCacheSizingCalls().release(gBlock);
    gBlock = nullptr;
    gBlockSize = 0;
    return 1;
}

bool CacheAlertDialog(uint32_t wantedMB, uint32_t obtainedMB)
{
    DialogVariables variables;
    variables["bestcachesize"] = std::to_string(wantedMB);
    variables["realcache"] = std::to_string(obtainedMB);
    return RunFormDialog("CacheAlert", variables).accepted;
}

void* CacheBlockAddress() { return gBlock; }
uint32_t CacheBlockSize() { return gBlockSize; }
