// A hierarchical list as bytes, for blobs (the body of a 'BLLS' record), every number
// in the writer's byte order (a reader told to swap reverses each one):
//   header, 44 bytes: 0 32 zero, 32 4 expander icon (0 the standard one), 36 1 text
//     limit (255), 37 1 items editable in place, 38 2 minimum line height (0 none),
//     40 2 line height (0 the default), 42 2 zero
//   then the items of the top level, each: a 16-bit marker 1, the 50-byte item record
//     (0 4 icon (0 none), 4 4 reference (the item's value), 8 1 style (bit 0 bold, bit 1
//     italic), 9 1 editable, 10 36 the text as a Pascal string when it has fewer than 32
//     characters, else length 0, 46 1 sub-items follow, 47 1 the text follows as a
//     Pascal string, 48 2 the item's number), the long text when flagged, and its
//     sub-items' sequence when flagged;
//   each level ends with a 16-bit marker 0.
// The items go depth first; a level holds at most what its markers say. The reader
// takes the bytes as outside input: a marker other than 0 and 1, an item, a text or a
// level running past the data, a short text longer than 35, or levels nested deeper
// than kListRecordMaxDepth fail, and the list made so far is disposed of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr int32_t kListRecordHeaderSize = 44;
inline constexpr int32_t kListItemRecordSize = 50;
inline constexpr int kListRecordMaxDepth = 64;

// Appends the list's record; false (out as it was) for a list deeper than the limit.
bool WriteListRecord(void* list, std::vector<uint8_t>& out);
// A new list (the list engine's) from the record at *pos, which moves past it; null
// with *pos unchanged when the record is damaged or cut, or no list can be made.
void* ReadListRecord(const uint8_t* data, size_t size, size_t* pos, bool swap);
