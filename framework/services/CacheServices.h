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
    // Asks the processor for a cached record's first bytes ahead of their use (a walk
    // names the record it reads some steps later); nothing when it is not cached.
    std::function<void(int16_t table, int32_t record)> PrefetchCachedRecord = [](int16_t, int32_t) {};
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

// The record image: the engine's cached record, in host order.
//   offset  width  value
//        0      1  flags (bit 0 changed since the last flush; 0 for a record just read)
//        1      1  use count (the cache raises it, up to 10)
//        2      4  the record block's data-file address
//        6         the stored record:
//        6      2    marker (1)
//        8      2    data-area size S
//       10      2    field count N (0-511)
//       12      2    has-blobs, has-subtables
//       14  4 × N    per field: kind byte, flag byte, 16-bit offset of its data from
//                    the data area's start (14 + 4 × N); then the S data bytes
// Field data by kind: 0 text (a Pascal string), 1 real (10-byte little-endian
// extended), 4 date (day, month, year as 16-bit numbers), 6 boolean and 8 integer
// (16-bit), 9 long integer and 11 time (32-bit).
//
// The record block as the data file holds it: a 14-byte header, then the stored
// record. Header: tag (kRecordMarker "UU" this machine's order; the engine's other
// two markers, "DG" and "DD", the other order, header swapped by byte-order template
// 50), checksum (exclusive-or of the record's 16-bit words in its own order; none
// for the second other marker), a word kept as it is, u32 record × 256 + table, u32
// the record's length.
enum : int32_t {
    kRecordImageHeaderSize = 14, // the cached record's header and the stored record's
    kRecordImageRecord = 6,
    kRecordImageAddress = 2,
    kRecordImageDataSize = 8,
    kRecordImageFieldCount = 10,
    kRecordImageFieldEntrySize = 4,
    kRecordBlockHeaderSize = 14,
    kRecordBlockChecksum = 2,
    kRecordBlockLength = 10,
};
inline constexpr uint16_t kRecordMarker = 0x5555;
inline constexpr int16_t kTemplateRecordHeader = 50;

inline CacheServices gCacheServices;
