// The options of a print record by number, and the lists of the printer's papers,
// paper sources and of the printers, as the language's print-option commands use
// them. Sizes are in tenths of a millimetre; the papers are host/Printing.h's paper
// forms (codes 1 to 68), the sources a fixed list, the printers the system's.
//
// Options: 1 paper (an id, or width and height), 2 orientation (1 portrait, 2
// landscape), 3 scale (percent), 4 copies, 5 paper source id, 6 to 8 values the
// printer keeps, 9 a number 1 or 2 with a text, 11 one of 1, 2, 3, 100 the printer's
// name. Lists: 1 paper names, -2 paper ids (16-bit), -3 paper sizes (two 32-bit
// values per paper: the height, then the width), 5 source names, -6 source ids
// (16-bit), 100 printer names, 101 and 102 the printers' drivers and ports.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

struct TbPrintOptionValue {
    int32_t first = 0, second = 0;
    std::string text; // native (ANSI) characters
};

// A list: `count` entries of `entrySize` bytes each (names zero-ended in 32-byte or
// 64-byte entries, ids 2 bytes, sizes 8 bytes), in host order.
struct TbPrintOptionList {
    int32_t count = 0;
    int32_t entrySize = 0;
    std::vector<uint8_t> bytes;
    const uint8_t* Entry(int32_t i) const { return bytes.data() + size_t(i) * size_t(entrySize); }
};

// False for an unknown option, a value the printer refuses or a record that is none;
// the record is then unchanged.
bool TbPrintOptionSet(Handle record, int32_t option, const TbPrintOptionValue& value);
bool TbPrintOptionGet(Handle record, int32_t option, TbPrintOptionValue* value);
bool TbPrintOptionGetList(Handle record, int32_t option, TbPrintOptionList* list);

// The paper code whose width and height (portrait) both differ from the ones given by
// less than `tolerance` tenths of a millimetre, 0 when none does. Option 1 set by size
// takes the paper within 4 tenths: a size given in whole points is that far off.
int16_t TbPrintPaperOfSize(int32_t widthTenths, int32_t heightTenths, int32_t tolerance = 2);
// The paper source every printer reports when it knows no other.
inline constexpr int16_t kTbPrintFormSource = 15;
