// The engine as the benchmarks run it: a cache heap of their size in the arena, the
// durability and lower services, and the cache services the program's start wires.
#pragma once

#include "engine/EngineLowerServices.h"
#include "engine/EngineStart.h"
#include "engine/records/CacheHeap.h"
#include "toolbox/Arena.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The cache heap's size: `wanted` when the arena has a run that large, else the
// largest it has, in steps of 64 MB, down to `least`. The low-memory region lies below
// 2 GB and the kernel puts the brk heap at a random place inside it, so a run of 1 GB
// is not always there. SEVENQ_BENCH_HEAP_MB asks for less (to try a smaller machine).
// 0 (told on the error stream under `name`) when not even `least` can be had; a
// smaller heap than wanted is told on the standard output, so that the figures say it.
inline uint32_t StartBenchEngine(const char* name, uint32_t wanted, uint32_t least = 64u << 20)
{
    constexpr uint32_t kStep = 64u << 20;
    if (const char* forced = std::getenv("SEVENQ_BENCH_HEAP_MB"); forced != nullptr && std::atoi(forced) > 0) {
        const uint64_t bytes = uint64_t(std::atoi(forced)) << 20;
        if (bytes < wanted)
            wanted = uint32_t(bytes);
    }
    least = least < wanted ? least : wanted;
    void* block = nullptr;
    uint32_t size = wanted;
    for (;;) {
        block = TbArenaAllocate(size, 4096);
        if (block != nullptr && InitCacheHeapAt(block, size))
            break;
        if (block != nullptr)
            TbArenaFree(block);
        block = nullptr;
        if (size <= least)
            break;
        size = size - least >= kStep ? size - kStep : least;
    }
    if (block == nullptr) {
        std::fprintf(stderr, "%s: no cache heap of %u MB (it needs at least %u MB of the low-memory region)\n", name,
                     wanted >> 20, least >> 20);
        return 0;
    }
    if (size < wanted)
        std::printf("%s: a cache heap of %u MB (%u MB asked for)\n", name, size >> 20, wanted >> 20);
    CacheHeapState().minimumPurgeBytes = 1 << 20;
    StartEngineDurability();
    WireCacheServices();
    StartEngineLowerServices();
    return size;
}
