// The print record: 120 bytes that describe a print job's page and printer. Its bytes
// are the same in memory and on disk (big-endian), so a record is stored and read
// back by copying them. Every reader and writer goes through the accessors below.
//
//   offset  size  field
//      4    s16   vertical resolution (dots per inch)
//      6    s16   horizontal resolution
//      8    4xs16 page rectangle: top, left, bottom, right
//     16    4xs16 paper rectangle
//     24    s16   device kind
//     26    s16   page height
//     28    s16   page width
//     62    s16   first page
//     64    s16   last page
//     66    s16   copies
//     68    u8    document loop (1: spooled, printed afterwards)
//     70    u32   idle procedure: the 32-bit code address of a routine of the
//                 program (it links without PIE, so its code lies below 2 GB), 0 none
// The other bytes belong to the printer layer and are kept as they are.
#pragma once

#include "toolbox/ByteOrder.h"
#include "toolbox/Types.h"

#include <cstdint>

constexpr int32_t kPrintRecordSize = 120;

enum : int32_t {
    kPrintVerticalResolution = 4,
    kPrintHorizontalResolution = 6,
    kPrintPageRect = 8,
    kPrintPaperRect = 16,
    kPrintDeviceKind = 24,
    kPrintPageHeight = 26,
    kPrintPageWidth = 28,
    kPrintFirstPage = 62,
    kPrintLastPage = 64,
    kPrintCopies = 66,
    kPrintDocumentLoop = 68,
    kPrintIdleProc = 70,
};

struct PrintRecord {
    uint8_t bytes[kPrintRecordSize];
};
static_assert(sizeof(PrintRecord) == kPrintRecordSize, "the print record keeps its 120 bytes");

// Field access on the bytes of a record (unaligned, through memcpy).
inline int16_t PrintRecordGet16(const void* record, int32_t offset)
{
    return int16_t(TbReadBE16(static_cast<const uint8_t*>(record) + offset));
}
inline void PrintRecordSet16(void* record, int32_t offset, int16_t value)
{
    TbWriteBE16(static_cast<uint8_t*>(record) + offset, uint16_t(value));
}
inline uint32_t PrintRecordGet32(const void* record, int32_t offset)
{
    return TbReadBE32(static_cast<const uint8_t*>(record) + offset);
}
inline void PrintRecordSet32(void* record, int32_t offset, uint32_t value)
{
    TbWriteBE32(static_cast<uint8_t*>(record) + offset, value);
}
inline TbRect PrintRecordGetRect(const void* record, int32_t offset)
{
    return TbRect{ PrintRecordGet16(record, offset), PrintRecordGet16(record, offset + 2),
                   PrintRecordGet16(record, offset + 4), PrintRecordGet16(record, offset + 6) };
}
inline void PrintRecordSetRect(void* record, int32_t offset, const TbRect& r)
{
    PrintRecordSet16(record, offset, r.top);
    PrintRecordSet16(record, offset + 2, r.left);
    PrintRecordSet16(record, offset + 4, r.bottom);
    PrintRecordSet16(record, offset + 6, r.right);
}

// The routine the printer layer calls while it waits.
using PrintIdleProc = void (*)();

// The 32-bit form of an idle procedure: false (and 0) for an address that does not
// fit, which a routine of the program never is. The field is never given a cut
// pointer.
inline bool PrintIdleProcTo32(PrintIdleProc proc, uint32_t* out)
{
    auto address = reinterpret_cast<uintptr_t>(proc);
    if (address >= (uintptr_t(1) << 31)) {
        *out = 0;
        return false;
    }
    *out = uint32_t(address);
    return true;
}
inline PrintIdleProc PrintIdleProcFrom32(uint32_t value)
{
    return reinterpret_cast<PrintIdleProc>(uintptr_t(value));
}
