// The commands on sets (named bitmaps of a table's record numbers): making them from
// the selection, adding and removing the current record, combining, using, counting,
// clearing, and saving them to a set document and loading them back.
// StartLanguageRuntime installs them.
//
// A set document, big-endian: the set's current record (4 bytes), its record count n
// (4 bytes), then n / 8 + 2 bytes of bitmap, bit i of the set at byte i / 8, bit i % 8
// from the least significant.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int16_t kMessageSetNotLoaded = 31;
inline constexpr int16_t kMessageSetNotSaved = 32;

// The document of a set: its bytes, and the set read back from them (false when the
// bytes are too short to hold the header).
std::vector<uint8_t> SetDocumentBytes(int32_t current, int32_t count, const std::vector<uint8_t>& bitmap);
struct SetDocument {
    int32_t current = 0;
    int32_t count = 0;
    std::vector<uint8_t> bitmap;
};
bool ReadSetDocument(const std::vector<uint8_t>& bytes, SetDocument& out);
// The record numbers a loaded document gives a table of `tableCount` records: the
// bits below both counts.
std::vector<int32_t> SetDocumentRecords(const SetDocument& document, int32_t tableCount);

void InstallSetCommands();
