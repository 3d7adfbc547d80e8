// The engine as the benchmarks run it: a cache heap of their size in the arena, the
// durability and lower services, and the cache services the program's start wires.
#pragma once

#include "engine/EngineLowerServices.h"
#include "engine/EngineStart.h"
#include "engine/records/CacheHeap.h"
#include "toolbox/Arena.h"

#include <cstdint>
#include <cstdio>

// False (told on the error stream under `name`) when the heap cannot be had.
inline bool StartBenchEngine(const char* name, uint32_t heapBytes)
{
    void* block = TbArenaAllocate(heapBytes, 4096);
    if (block == nullptr || !InitCacheHeapAt(block, heapBytes)) {
        std::fprintf(stderr, "%s: no cache heap of %u MB\n", name, heapBytes >> 20);
        return false;
    }
    CacheHeapState().minimumPurgeBytes = 1 << 20;
    StartEngineDurability();
    WireCacheServices();
    StartEngineLowerServices();
    return true;
}
