// Helpers shared by the data file's files: byte order, raw transfers on a segment.
#pragma once

#include "engine/database/DataFile.h"

#include <cstdint>
#include <cstring>

namespace datafile {

inline uint32_t Swap32(uint32_t v) { return __builtin_bswap32(v); }
inline uint16_t Swap16(uint16_t v) { return __builtin_bswap16(v); }

inline int32_t Get32(const uint8_t* p, bool swap)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return int32_t(swap ? Swap32(v) : v);
}
inline int16_t Get16(const uint8_t* p, bool swap)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return int16_t(swap ? Swap16(v) : v);
}
inline void Put32(uint8_t* p, int32_t value, bool swap)
{
    uint32_t v = uint32_t(value);
    if (swap)
        v = Swap32(v);
    std::memcpy(p, &v, 4);
}
inline void Put16(uint8_t* p, int16_t value, bool swap)
{
    uint16_t v = uint16_t(value);
    if (swap)
        v = Swap16(v);
    std::memcpy(p, &v, 2);
}

inline int32_t SegmentOf(int32_t address) { return address & 0x3F; }
inline int64_t OffsetOf(int32_t address) { return int64_t(uint32_t(address) & ~0x3Fu); }

// Whole transfers at a byte position of a segment; -36 on an I/O error, -39 short read.
int16_t ReadAt(int fd, int64_t position, void* buffer, int32_t count);
int16_t WriteAt(int fd, int64_t position, const void* buffer, int32_t count);
int16_t ReadAddress(int32_t address, void* buffer, int32_t count);
int16_t WriteAddress(int32_t address, const void* buffer, int32_t count);
int64_t FileLength(int fd);
// At least `wanted` bytes long? Asks the file only when the length known so far is short.
bool LongEnough(DataSegment7& s, int64_t wanted);

// Where the segment's page table starts.
inline int64_t PageTableOffset(const DataSegment7& s) { return s.main ? int64_t(s.unit) + 512 : 512; }

// A data address that may be read or written: a known segment, 64-aligned, within the
// file. Stored addresses pass through this before any transfer.
bool PlausibleAddress(int32_t address, int32_t count);

void SetError(int16_t code);
void MirrorSegments();

} // namespace datafile

// Where the index records start after the directory, and the directory's place (a new
// one when it grew; the old place is freed only when it had a known size).
int32_t IndexRecordsOffset();
int16_t PlaceTableDirectory();
// Whether a descriptor is marked to be written with the directory.
bool IndexDescriptorsChanged();
