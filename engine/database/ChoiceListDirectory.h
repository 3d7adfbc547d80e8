// The directory of a structure's choice lists, 'LE7Q' 0, as the resource layer hands it
// over (converted by type into the machine's order):
//   0   2   count of lists (signed 16-bit)
//   2   4   change stamp, raised by one for every create, delete and rename
//   6   34 x count  entries in creation order: a 32-byte name field (a Pascal string of
//               at most 31 characters) and the 16-bit number of the list's 'List' record
//   ... 4   reserved
// After every change it is 34 x count + 10 bytes; a new structure gets 50 zero bytes.
// The open, the structure's creation and the choice lists of the lists layer all read
// it through these.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <cstring>
#include <vector>

inline constexpr ResType kChoiceDirectoryType = "LE7Q"_os;
inline constexpr ResType kChoiceListType = "List"_os;
inline constexpr int32_t kListsHeader = 6;
inline constexpr int32_t kListEntrySize = 34;
inline constexpr int32_t kListEntryNumberAt = 32;
inline constexpr int32_t kListEntryNameSize = 32;
inline constexpr int32_t kListsTail = 4;
// What the open makes of a directory shorter than the least one.
inline constexpr int32_t kListsMinimum = 10;
inline constexpr int32_t kListsNew = 50;

inline constexpr int32_t ChoiceDirectorySize(int32_t count) { return kListsHeader + kListEntrySize * count + kListsTail; }

// The count of a directory whose entries all lie inside its bytes; -1 for a damaged one
// (too short for its count, or a negative count).
inline int16_t ChoiceDirectoryCount(const uint8_t* bytes, int32_t size)
{
    if (bytes == nullptr || size < 2)
        return -1;
    int16_t count = 0;
    std::memcpy(&count, bytes, 2);
    if (count < 0 || kListsHeader + int64_t(count) * kListEntrySize > size)
        return -1;
    return count;
}

// The entry at a 1-based index (inside a directory ChoiceDirectoryCount accepted).
inline uint8_t* ChoiceDirectoryEntry(uint8_t* bytes, int16_t index) { return bytes + kListsHeader + (index - 1) * kListEntrySize; }
inline const uint8_t* ChoiceDirectoryEntry(const uint8_t* bytes, int16_t index)
{
    return bytes + kListsHeader + (index - 1) * kListEntrySize;
}
inline int16_t ChoiceDirectoryNumber(const uint8_t* bytes, int16_t index)
{
    int16_t number = 0;
    std::memcpy(&number, ChoiceDirectoryEntry(bytes, index) + kListEntryNumberAt, 2);
    return number;
}

// The record numbers of the entries, in order; none for a damaged directory.
inline std::vector<int16_t> ChoiceDirectoryNumbers(const uint8_t* bytes, int32_t size)
{
    std::vector<int16_t> out;
    const int16_t count = ChoiceDirectoryCount(bytes, size);
    for (int16_t i = 1; i <= count; ++i)
        out.push_back(ChoiceDirectoryNumber(bytes, i));
    return out;
}
