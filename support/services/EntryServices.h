// What the layers below know of record entry: the query editor's line record.
//
// Query line, 96 bytes (big-endian when stored, host order in memory):
//   offset  width  value
//        0      2  field number (negative for special lines)
//        2      2  table number (0 = the editor's default table)
//        6      1  the criterion's kind (1 real, 4 date, 6 and 8 16-bit, 9 and 11 32-bit)
//        8     10  the criterion's value: a real is a 10-byte big-endian extended when
//                  stored and a host double in memory
#pragma once

#include <cstdint>

enum : int32_t {
    kQueryLineSize = 96,
    kQueryLineField = 0,
    kQueryLineTable = 2,
    kQueryLineKind = 6,
    kQueryLineValue = 8,
};
