// Value images: a language value cell (support/services/RuntimeServices.h) written to
// a TextBuffer as a byte image and rebuilt from one. The language's BLOB commands,
// named record sets and import and export store this format, so it is fixed.
//
// The image is the kind byte, then by kind (numbers in the buffer's order: big-endian
// with the byte-swap flag set, else little-endian; reals always as 10-byte big-endian
// extendeds):
//    1 real      the extended
//    2 text      s16 length L, then L characters
//    4 date      three s16 in cell order (day, month, year)
//    6 boolean   1 byte
//    9, 11       s32
//   10 picture   s32 size S, then S bytes; with the swap flag the first five 16-bit
//                numbers (the picture header) are big-endian when S >= 10
//   30 BLOB      s32 size S, then S bytes
//   24 string    s16 declared width, then the Pascal string (length byte, characters)
//   arrays       s32 last index N (>= -1), s32 current element, then elements 0..N:
//     14 reals     10-byte extendeds          18 texts     per element s16 L, L bytes
//     15 integers  (N + 1) s16                19 pictures  per element s32 S (0 for
//     16 longs     (N + 1) s32                             none), S bytes (header as
//     17 dates     three s16 per element                   kind 10 when S > 10)
//     21 strings   s16 width W, (N + 1) x W bytes
//     22 booleans  (N + 8) / 8 bytes of bits
//   any other kind: nothing after the kind byte.
//
// Reading checks every size against the bytes that remain before it allocates; an
// image that ends early or states an impossible size gives -1, a failed allocation
// -108, and the cell is then undefined with nothing allocated.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

struct TextBuffer;
struct ValueCell;

constexpr int32_t kVariableRecordSize = 46;

// Appends the kind byte and the image; the cell is not changed. Answers the buffer's
// error. A cell whose handle holds fewer bytes than its sizes say is refused with -1.
OSErr WriteValueToBuffer(TextBuffer* buffer, const ValueCell& cell);
// Reads a kind byte and an image into the cell (taken as empty), allocating its handles.
OSErr ReadValueFromBuffer(TextBuffer* buffer, ValueCell* cell);

// The same preceded by a 46-byte variable reference record, copied as it is but for
// the 32-bit numbers at bytes 32, 36 and 42, which follow the buffer's order (and the
// one at byte 2 of a record starting 5, 1 or 5, 7 when the runtime's hook is set).
OSErr WriteVariableToBuffer(TextBuffer* buffer, const uint8_t* record, const ValueCell* cell);
OSErr ReadVariableFromBuffer(TextBuffer* buffer, uint8_t* record, ValueCell* cell);
