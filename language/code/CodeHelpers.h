// Helpers shared by the design environment, the debugger and the formula editor: a
// method's lines packed in their stored form, numbers read from and sizes written as
// text, the name of a screen size, the handle-lock guard and bit buffers.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

// The header of packed method lines: 80, 40, 400, 400, then minus the line count.
inline constexpr int16_t kPackedHeader[4] = {80, 40, 400, 400};
inline constexpr int32_t kPackedHeaderSize = 10;
inline constexpr int32_t kSizeInUnitsFrom = 10240;

// `lines`: `count` 32-bit line handles. Each line follows as a 16-bit size (its token
// length + 18) and that many bytes (past the handle's end: zeros). With `dispose` the
// lines and the list are freed. Null when memory ran out (nothing is freed then).
Handle PackMethodLines(Handle lines, int16_t count, bool dispose);

// Hexadecimal after "0x" or "0X", else decimal (an optional sign); stops at the first
// other character; 32-bit, wrapping.
int32_t ParseNumber(ConstStringPtr text);
// Bytes, or units of 1,024 from 10,240 on, through the formats of 'STR#' 852.
void SizeToText(int32_t bytes, StringPtr out);
// The entry of 'SCD#' 852 whose sizes are within 5 of both (the first against its
// word at 66, the second against its word at 64); else item 29 of 'STR#' 852.
void FindScreenName(int16_t first, int16_t second, StringPtr out, int16_t maximum);

struct HandleLockGuard {
    Handle handle = nullptr;
    uint8_t state = 0;
};
void LockHandleSaveState(HandleLockGuard* guard, Handle h);
void RestoreHandleState(HandleLockGuard* guard);

// Bit n in byte n / 8 under mask 1 << (n mod 8).
bool TestBitLsb(const uint8_t* buffer, int32_t n);
void SetBitLsb(uint8_t* buffer, int32_t n);
void ClearBitLsb(uint8_t* buffer, int32_t n);

// Aborts the current print job unless the program is busy printing.
void AbortPrintingUnlessBusy();

enum : int16_t {
    kListCodeNames = 852,
    kScreenSizesResource = 852,
    kItemOtherScreen = 29,
    kItemSizeInBytes = 53,
    kItemSizeInUnits = 54,
};
