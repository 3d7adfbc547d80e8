// What the layers below know of the database's data file: its segment table, the
// header record, the table-flags block and where the stored segment table lives.
// Header only: the engine fills gDataFile when it opens a data file; until then
// there are no segments.
//
// Data-file address: a 32-bit value whose low 6 bits hold the segment index minus 1
// (segments 1 to 64) and whose other bits hold the byte offset in that segment (a
// multiple of 64).
//
// Stored segment table: 326 bytes per segment, big-endian unless the file is in the
// machine's order (byte-order template 45 per entry):
//   offset  width  value
//        0      4  segment number (1-based)
//        4    256  the segment file's path as a Pascal string
//      260      4  first value of the entry
//      264      2  second value
//      266      4  third value
//      270     56  zero
// The file header record (64 bytes, template 44) lies at offset 0 of segment 1; its
// header word (a flag byte, a byte kept as it is, a 16-bit value) at offset 4. The
// table-flags block (template 48) is a 42-byte header and 32 bytes per table.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum : int32_t {
    kSegmentEntrySize = 326,
    kSegmentEntryPath = 4,
    kSegmentEntryValue1 = 260,
    kSegmentEntryValue2 = 264,
    kSegmentEntryValue3 = 266,
    kDataFileHeaderSize = 64,
    kDataFileHeaderWordOffset = 4,
    kTableFlagsHeaderSize = 42,
    kTableFlagsEntrySize = 32,
    kMaxDataSegments = 64,
};

enum : int16_t {
    kTemplateDataFileHeader = 44,
    kTemplateSegmentEntry = 45,
    kTemplateTableFlags = 48,
};

struct DataSegment {
    int16_t refNum = -1;   // the segment file's toolbox reference number
    int32_t usedSize = 0;  // bytes in use
    std::string path;      // the segment file's path
    int32_t value1 = 0;    // the entry's further values, stored as they are
    int16_t value2 = 0;
    int32_t value3 = 0;
};

struct DataFileState {
    std::vector<DataSegment> segments; // segment n at index n - 1
    int16_t currentSegment = 0;        // 1-based; 0 none
    int16_t currentRefNum = -1;
    bool machineOrder = false;         // the file is in this machine's byte order
    uint8_t header[kDataFileHeaderSize] = {}; // the header record, host order
    uint8_t headerWord[4] = {};
    // The table-flags block in host order (header and entries) and its table count.
    std::vector<uint8_t> tableFlags;
    int16_t tableCount = 0;
    int32_t tableFlagsAddress = 0;
    // The stored segment table's address; 0 until a place has been allocated.
    int32_t segmentTableAddress = 0;
    // Allocates a place of that many bytes in the data file; its address, or 0.
    std::function<int32_t(int32_t size)> AllocatePlace = [](int32_t) -> int32_t { return 0; };
    // The engine's memory-failure flag.
    bool memoryFailed = false;

    // Records: the data-file address of a record (negative when it has none) with
    // its byte size; the number of records of a table; the block size (a power of
    // two) of a data segment (0-63), to which record sizes round in the file.
    std::function<int32_t(int32_t record, int16_t table, int32_t* size)> ReadRecordAddress =
        [](int32_t, int16_t, int32_t*) -> int32_t { return -1; };
    std::function<int32_t(int16_t table)> RecordCount = [](int16_t) -> int32_t { return 0; };
    std::function<int32_t(int32_t segment)> SegmentBlockSize = [](int32_t) -> int32_t { return 64; };
    // A record that failed its checksum.
    std::function<void(int16_t table, int32_t record)> ReportDamagedRecord = [](int16_t, int32_t) {};
    // The engine's other two record markers besides kRecordMarker.
    uint16_t otherRecordMarkers[2] = { 0, 0 };
    // The engine's last error (55034: a damaged record).
    int32_t engineLastError = 0;
};

inline constexpr int32_t kDamagedRecordErr = 55034;

inline DataFileState gDataFile;
