// What the layers below ask of the engine's record cache. The engine fills
// gCacheServices when it starts; until then a cache block is a plain system handle.
#pragma once

#include "framework/memory/LastError.h"
#include "toolbox/Memory.h"

#include <climits>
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

    // The record cache. A cached record's image, or null when the record is not in
    // the cache.
    std::function<Handle(int16_t table, int32_t record)> LookupCachedRecord = [](int16_t, int32_t) -> Handle {
        return nullptr;
    };
    // Offers an image (a cache block) to the cache: true when the cache took it.
    std::function<bool(int16_t table, int32_t record, Handle image)> AddToRecordCache =
        [](int16_t, int32_t, Handle) { return false; };
    // Changes whenever the cache's content changes.
    std::function<uint32_t()> CacheGeneration = []() -> uint32_t { return 0; };
    // Bytes the cache could still take, and the room above which a reader may fill it.
    std::function<int32_t()> CacheFreeRoom = []() -> int32_t { return 0; };
    std::function<int32_t()> CacheRoomThreshold = []() -> int32_t { return INT32_MAX; };
    // Frees a cache-heap block or a system handle.
    std::function<void(Handle block)> DisposeCacheHandle = [](Handle block) {
        if (block != nullptr)
            TbHandleDispose(block);
    };
    // The cached record handed out as the cache's current record (null: none is).
    Handle currentRecord = nullptr;
};

// The record image, the engine's record in memory, host order:
//   offset  width  value
//        0      2  record marker: kRecordMarker in native order (other orders: swap
//                  the header with byte-order template 50)
//        2      2  checksum: exclusive-or of the 16-bit words from offset 14 to the
//                  last whole word of the image
//        4      2  field count
//        6      8  the engine's own
//       14  3 × n  per field: kind byte, 16-bit offset of its data from the image start
// Field data by kind: 0 text (a Pascal string), 1 real (8-byte double), 4 date (day,
// month, year as 16-bit numbers), 6 boolean and 8 integer (16-bit), 9 long integer
// and 11 time (32-bit).
enum : int32_t {
    kRecordImageHeaderSize = 14,
    kRecordImageChecksum = 2,
    kRecordImageFieldCount = 4,
    kRecordImageFieldEntrySize = 3,
};
inline constexpr uint16_t kRecordMarker = 0x5555;
inline constexpr int16_t kTemplateRecordHeader = 50;

inline CacheServices gCacheServices;
