// Language values as bytes, for blobs and documents: the one writer and reader of a
// value with its handle data inline. Two forms:
//
// The value record (what a 'BLVR' blob record holds after its tag): the type byte, a
// zero byte, then by type, every number in the writer's byte order (a reader told to
// swap reverses each number):
//   0 alpha            u8 length, the characters
//   24 fixed string    u16 capacity, u8 length, the characters
//   1 real             8-byte double
//   2 text             s32 length (at most 32,767), the characters
//   4 date             s16 day, month, year
//   6 boolean          u8
//   8 integer          s16
//   9 long, 11 time    s32
//   25 eight-byte      s64
//   10 picture, 30 blob s32 size, the bytes
//   23 pointer         u8 1 and the 42-byte block (kind, scope, name, s16 table and
//                      field numbers or s32 element and frame), or u8 0 for no block
//   5, 7, 12           nothing
//   arrays             s32 count n, s16 current element, then elements 0 ... n:
//                      14 doubles, 15 s16, 16 and 32 s32, 26 s64, 17 three s16,
//                      18 s32 length and the characters, 19 and 31 s32 size and the
//                      bytes, 20 pointer blocks as above without the leading byte,
//                      21 s16 element size E and (n + 1) x E bytes, 22 u32 byte count
//                      and the bits as held, 13 one value record per row (an array,
//                      or type 0 alone for an empty slot)
// A composite picture (type 3) has no record: writing one fails.
//
// The variables document record ('VAR1' documents): the kind byte, a filler byte,
// then big-endian: 1 the 10-byte extended real; 2 u16 length and the characters; 4
// three s16; 6 two bytes, the boolean first; 9 and 11 s32; 10 s32 size and the
// picture (its 10-byte header as five s16); 24 u16 capacity N and N + 1 bytes (the
// length byte and the buffer); 30 s32 size and the bytes; 5 nothing, the end of the
// document; any other kind nothing.
//
// The bytes are outside input: every length and count is checked against what
// remains before anything is allocated, and a cut or damaged record fails with
// nothing allocated and the position where it was.
#pragma once

#include "language/runtime/LanguageValue.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Appends the value record; false (out as it was) for a value that has none or whose
// handles do not hold what its counts say.
bool WriteValueRecord(const LanguageValue& value, std::vector<uint8_t>& out);
// Reads one value record at *pos into `out` (a new value owning new handles) and
// moves *pos past it; false with `out` undefined and *pos unchanged.
bool ReadValueRecord(const uint8_t* data, size_t size, size_t* pos, bool swap, LanguageValueRecord& out);

// --- Variables documents ------------------------------------------------------------
inline constexpr uint8_t kVariablesDocumentEnd = kLvUndefined;

// Appends the value's document record. Integers go as long integers (kind 9) and
// alpha as text; kinds the document keeps no payload for are written as the kind
// alone.
void WriteVariablesDocumentRecord(const LanguageValue& value, std::vector<uint8_t>& out);
void WriteVariablesDocumentEnd(std::vector<uint8_t>& out);

enum class DocumentRecordRead {
    kValue,    // `out` holds the value
    kNoValue,  // a record of a kind without payload: uses up a variable
    kEnd,
    kDamaged,  // cut or over-long: `out` undefined, *pos unchanged
};
DocumentRecordRead ReadVariablesDocumentRecord(const uint8_t* data, size_t size, size_t* pos, LanguageValueRecord& out);
