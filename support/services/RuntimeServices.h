// What the layers below ask of the language runtime: its typed value cell and the
// operation that empties one. The runtime fills gRuntimeServices when it starts; until
// then the defaults here serve.
//
// Value cell, 260 bytes in the host's byte order: a kind byte, a spare byte, then the
// payload by kind. Handles are 32-bit fields (handles live in the low arena).
//   kind  value         payload from byte 2
//     1   real          double
//     2   text          s16 length, u32 handle of the characters (none when empty)
//     4   date          three s16: day, month, year
//     5   undefined     -
//     6   boolean       one byte
//     9   long integer  s32
//    11   time          s32 seconds
//    10   picture       s32 size, u32 handle of the data
//    30   BLOB          s32 size, u32 handle of the bytes
//    24   string        s16 declared width, Pascal string (256 bytes)
//    14-19, 21, 22 arrays: s32 last index N, u32 handle of the elements 0..N, s16 the
//         current element; an array cell is the first 12 bytes of this layout.
// Elements in an array handle: 14 reals (8-byte doubles), 15 integers (s16), 16 long
// integers (s32), 17 dates (three s16), 18 texts (6 bytes: s16 length, u32 handle),
// 19 pictures (u32 handle or 0), 21 strings (the handle starts with the s16 element
// width W, then W bytes per element), 22 booleans (bits, (N + 8) / 8 bytes).
#pragma once

#include "toolbox/Memory.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <cstring>
#include <functional>

enum : uint8_t {
    kCellReal = 1,
    kCellText = 2,
    kCellDate = 4,
    kCellUndefined = 5,
    kCellBoolean = 6,
    kCellLong = 9,
    kCellPicture = 10,
    kCellTime = 11,
    kCellRealArray = 14,
    kCellIntegerArray = 15,
    kCellLongArray = 16,
    kCellDateArray = 17,
    kCellTextArray = 18,
    kCellPictureArray = 19,
    kCellStringArray = 21,
    kCellBooleanArray = 22,
    kCellString = 24,
    kCellBlob = 30,
};

enum : int32_t {
    kValueCellSize = 260,
    kArrayCellSize = 12,
    kCellPayload = 2,
    // Offsets of the payload fields.
    kCellLength = 2,        // s16 text length, s16 string width
    kCellTextHandle = 4,    // u32
    kCellStringText = 4,    // Pascal string
    kCellSize = 2,          // s32 picture or BLOB size; s32 array last index
    kCellDataHandle = 6,    // u32 picture, BLOB or array handle
    kCellCurrent = 10,      // s16 current element of an array
    kTextElementSize = 6,
    kPictureElementSize = 4,
};

struct ValueCell {
    uint8_t bytes[kValueCellSize] = {};

    uint8_t Kind() const { return bytes[0]; }
    void SetKind(uint8_t kind) { bytes[0] = kind; }

    template <typename T>
    T Get(int32_t offset) const
    {
        T value;
        std::memcpy(&value, bytes + offset, sizeof(T));
        return value;
    }
    template <typename T>
    void Set(int32_t offset, T value)
    {
        std::memcpy(bytes + offset, &value, sizeof(T));
    }
    Handle GetHandle(int32_t offset) const { return TbHandleFrom32(Get<uint32_t>(offset)); }
    void SetHandle(int32_t offset, Handle h) { Set<uint32_t>(offset, TbHandleTo32(h)); }
};
static_assert(sizeof(ValueCell) == kValueCellSize, "the value cell is a fixed layout");

// True for the array kinds of the cell.
inline bool IsArrayCellKind(uint8_t kind)
{
    return (kind >= kCellRealArray && kind <= kCellPictureArray) || kind == kCellStringArray ||
           kind == kCellBooleanArray;
}

// Frees the payload's handles by kind (the elements of text and picture arrays too)
// and makes the cell undefined with a cleared payload.
inline void ClearValueCell(ValueCell& cell)
{
    uint8_t kind = cell.Kind();
    auto dispose = [](Handle h) {
        if (h != nullptr)
            TbHandleDispose(h);
    };
    if (kind == kCellText) {
        dispose(cell.GetHandle(kCellTextHandle));
    } else if (kind == kCellPicture || kind == kCellBlob) {
        dispose(cell.GetHandle(kCellDataHandle));
    } else if (IsArrayCellKind(kind)) {
        Handle elements = cell.GetHandle(kCellDataHandle);
        if (elements != nullptr && (kind == kCellTextArray || kind == kCellPictureArray)) {
            int32_t width = kind == kCellTextArray ? kTextElementSize : kPictureElementSize;
            int32_t offset = kind == kCellTextArray ? 2 : 0;
            int32_t count = TbHandleGetSize(elements) / width;
            for (int32_t i = 0; i < count; ++i) {
                uint32_t slot;
                std::memcpy(&slot, *elements + i * width + offset, 4);
                dispose(TbHandleFrom32(slot));
            }
        }
        dispose(elements);
    }
    std::memset(cell.bytes, 0, sizeof cell.bytes);
    cell.SetKind(kCellUndefined);
}

struct RuntimeServices {
    // Empties a value cell (kind 5, nothing held).
    std::function<void(ValueCell& cell)> ClearValue = [](ValueCell& cell) { ClearValueCell(cell); };
    // Sees a 46-byte variable reference record before it is written or after it is read
    // with a value image; none until the runtime installs one.
    std::function<void(uint8_t* record, bool writing)> VariableRecordHook;
    // Reads bytes at a data-file address of its segment; a failure is left in the
    // engine's last error (the answer is that code, 0 on success).
    std::function<int32_t(void* buffer, int32_t count, int32_t address)> ReadDataFileBytes =
        [](void*, int32_t, int32_t) -> int32_t { return -1; };
    // Converts a stored record (field table, data, subrecords and values kept after
    // it) from the other byte order in place; false when it is damaged. Without the
    // engine nothing can be converted.
    std::function<bool(void* record, int32_t size)> SwapRecordData = [](void*, int32_t) { return false; };
};

inline RuntimeServices gRuntimeServices;
