// The table flags of the open data file and its stamp.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

// The table-flags block of the open data file (TheRemainingHelperServices().TableFlags),
// in memory, host order:
//     0  u8   the block's changed flag
//     1  u8   a new data-file stamp is asked for
//     4  u32  the data-file stamp
//   table n (from 1) at n x 32:
//    +22  u32  the table's flag word
//    +34  u8   the table's changed flag
inline constexpr int32_t kTableFlagsChanged = 0;
inline constexpr int32_t kTableFlagsStampRequest = 1;
inline constexpr int32_t kTableFlagsStamp = 4;
inline constexpr int32_t kTableFlagsEntrySize = 32;
inline constexpr int32_t kTableFlagsLongOffset = 22;
inline constexpr int32_t kTableFlagsChangedOffset = 34;
// Sets table n's changed flag and marks the structure changed; false (nothing set)
// when the block does not reach table n.
bool MarkTableChanged(int16_t table);
// Table n's flag word; 0 when the block does not reach it.
int32_t TableFlagsLong(int16_t table);
// Unless stamps are suppressed: when the block asks for it, a random value times the
// tick count becomes the stamp and the request is cleared. The block's changed flag
// is cleared in either case.
void RefreshDataFileStamp();
