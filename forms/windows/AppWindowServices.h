// What the layers below ask of the common application windows: the record cache that
// the batch reader looks into. Header only: the owner fills TheAppWindowServices()
// when it starts; until then there is no cache (nothing found, nothing taken).
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>

struct AppWindowServices {
    // The cached block of a record of a table, or null; a hit raises the block's use
    // count, which stops at 10.
    std::function<Handle(int32_t record, int16_t table)> LookupCachedRecord = [](int32_t, int16_t) -> Handle {
        return nullptr;
    };
    // True when the cache took the block; every call advances the generation counter.
    std::function<bool(int32_t record, int16_t table, Handle block)> AddToRecordCache = [](int32_t, int16_t, Handle) {
        return false;
    };
    // The counter of changes to the record cache.
    std::function<uint32_t()> CacheGeneration = []() -> uint32_t { return 0; };
};

inline AppWindowServices& TheAppWindowServices()
{
    static AppWindowServices services;
    return services;
}
