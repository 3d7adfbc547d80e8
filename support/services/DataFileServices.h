// What the layers below know of the database's data file: its segments, which one is
// current and the file's byte order. Header only: the engine fills gDataFile when it
// opens a data file (the file's layout is the engine's data file's); until then there
// are no segments.
//
// Data-file address: a 32-bit value whose low 6 bits hold the segment index minus 1
// (segments 1 to 64) and whose other bits hold the byte offset in that segment (a
// multiple of 64). The header word (open state, a byte kept as it is, a 16-bit value)
// lies at offset 4 of segment 1.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum : int32_t {
    kDataFileHeaderWordOffset = 4,
};

struct DataSegment {
    int16_t refNum = -1;   // the segment file's toolbox reference number
    int32_t usedSize = 0;  // bytes in use
    std::string path;      // the segment file's path
};

struct DataFileState {
    std::vector<DataSegment> segments; // segment n at index n - 1
    int16_t currentSegment = 0;        // 1-based; 0 none
    int16_t currentRefNum = -1;
    bool machineOrder = false;         // the file is in this machine's byte order
    uint8_t headerWord[4] = {};

    // Records: the data-file address of a record (negative when it has none) with
    // its byte size; the number of records of a table; the block size (a power of
    // two) of a data segment (0-63), to which record sizes round in the file.
    std::function<int32_t(int32_t record, int16_t table, int32_t* size)> ReadRecordAddress =
        [](int32_t, int16_t, int32_t*) -> int32_t { return -1; };
    std::function<int32_t(int16_t table)> RecordCount = [](int16_t) -> int32_t { return 0; };
    std::function<int32_t(int32_t segment)> SegmentBlockSize = [](int32_t) -> int32_t { return 64; };
    // A record that failed its checksum.
    std::function<void(int16_t table, int32_t record)> ReportDamagedRecord = [](int16_t, int32_t) {};
    // The engine's other two record-block tags besides kRecordMarker, as they read
    // once the header is swapped: the first with a checksum, the second without.
    uint16_t otherRecordMarkers[2] = { 0, 0 };
    // The engine's last error (55034: a damaged record).
    int32_t engineLastError = 0;
};

inline constexpr int32_t kDamagedRecordErr = 55034;

inline DataFileState gDataFile;
