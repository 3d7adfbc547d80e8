// What the layers below ask of the engine's record cache. The engine fills
// gCacheServices when it starts; until then a cache block is a plain system handle.
#pragma once

#include "support/LastError.h"
#include "toolbox/Memory.h"

#include <cstdint>
#include <functional>

struct CacheServices {
    // A relocatable block of the cache heap of the given kind (0-23), else a system
    // handle; null when neither has room.
    std::function<Handle(int32_t size, int16_t blockKind)> NewCacheHandle = [](int32_t size, int16_t) -> Handle {
        return size < 0 ? nullptr : TbHandleNew(size);
    };
    // The byte size of a cache-heap block or a system handle; LastError becomes 0.
    std::function<int32_t(Handle block)> GetCacheHandleSize = [](Handle block) -> int32_t {
        SetLastError(noErr);
        return TbHandleGetSize(block);
    };
    // The structure's table list: the number of tables, and the number of fields of
    // table n (1-based). Without a structure there are no tables.
    std::function<int16_t()> TableCount = []() -> int16_t { return 0; };
    std::function<int16_t(int16_t table)> FieldCount = [](int16_t) -> int16_t { return 0; };
};

inline CacheServices gCacheServices;
