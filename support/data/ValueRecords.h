// Copies of the runtime's value records.
#pragma once

#include <cstdint>

// The runtime's value record, 88 bytes in memory (host order): u8 kind, u8 flags,
// then by kind from byte 2:
//   0            u8
//   1, 13        u32
//   2            a real (8 bytes), copied by the runtime
//   3            s16 count, then count 16-bit values (at most 42 fit)
//   9, 26, 35    32-byte name, s32 at 34, u8 flag at 38, 8-byte value at 40
//   11, 22, 36   32-byte name
//   23, 27       2 bytes, then an 82-byte text
//   8, 10, 37-255 the whole record
// Other kinds carry nothing beyond the two header bytes.
inline constexpr int32_t kValueRecordSize = 88;
// Copies the header and the kind's payload of `from` into `to`; the rest of `to`
// stays as it was.
void CopyValueRecord(void* to, const void* from);
