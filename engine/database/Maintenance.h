// What the engine keeps of damage and maintenance between runs, in the toolbox
// resource files beside the database: the damaged indexes ('RegI' 1) and records
// ('RegR' per table, 'RegR' 0 the marker) of the data file, the structure's incidents
// ('RegS' 1), and the dates of the last checks and repairs ('RegA' by action). Beside
// them: the report collector of the maintenance dialogs, and two display routines.
//
// The incident records, every field a big-endian 32-bit word as the toolbox resource
// layer stores it:
//    0 version 256   4 type code   8 checksum   12 byte length
//   16 year, month, day, hour, minute, second of the last update
//   40 entry count (it goes on counting when the entries are full)   44 capacity
//   48 entries: 'RegI' 10 index numbers, 'RegR' 50 record numbers (-1 empty);
//      'RegS' 10 of 268 bytes: code, 32-bit value, 16-bit value, 2 reserved, 256 text
// The checksum is the XOR of every 16-bit word of the record (its length rounded
// down to even), taken with the checksum field at 0. A record whose length, type or
// checksum is wrong is removed and made anew.
// 'RegA' n: year, month, day (16-bit, big-endian). Actions 1 (structure check) and 2
// (structure repair) live in the structure's resource file, 3 to 11 in the data
// file's.
//
// The data file's toolbox resource file is its ".7QR" companion, unless that name is
// the structure's own resource file (a data file named like its structure, the usual
// case): its toolbox resources then live in "<data file>.RSR". The structure's is its
// "RSR" companion, made on the first write when the structure has none.
#pragma once

#include "engine/records/BTree.h" // kFirstTemporaryRecord
#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

class VDial7Q;

inline constexpr ResType kDamagedIndexType = 0x52656749;   // 'RegI'
inline constexpr ResType kDamagedRecordType = 0x52656752;  // 'RegR'
inline constexpr ResType kStructureIncidentType = 0x52656753; // 'RegS'
inline constexpr ResType kMaintenanceDateType = 0x52656741;   // 'RegA'
inline constexpr int32_t kIncidentVersion = 256;
inline constexpr int32_t kDamagedIndexSize = 88;
inline constexpr int32_t kDamagedRecordSize = 248;
inline constexpr int32_t kStructureIncidentSize = 2728;
inline constexpr int32_t kStructureIncidentEntrySize = 268;
inline constexpr int16_t kMaintenanceTexts = 8012;

enum MaintenanceAction : int16_t {
    kActionStructureCheck = 1,
    kActionStructureRepair = 2,
    kActionDataCheck = 3,
    kActionDataRepair = 4,
};

// Makes a toolbox resource file current for its lifetime: kind 1 the data file's
// (opened, and with `create` made first when missing; closed again at the end), kind
// 2 the structure's (with `create` made when the structure has none). File() is -1
// when there is none: nothing may then be written.
class AUseRsrcFile {
public:
    AUseRsrcFile(int16_t kind, bool create);
    ~AUseRsrcFile();
    AUseRsrcFile(const AUseRsrcFile&) = delete;
    AUseRsrcFile& operator=(const AUseRsrcFile&) = delete;
    int16_t File() const { return fFile; }

private:
    int16_t fKind;
    int16_t fPrevious;
    int16_t fFile = -1;
    bool fOwned = false;
};

// Puts the damaged-record list behind the data file's conversion (its freed slots).
void StartMaintenance();

// The path of the data file's toolbox resource file (see above).
std::string DataResourceFilePath(const std::string& dataFilePath, const std::string& structurePath);

// The checksum of a record's bytes (its checksum field taken as 0).
uint16_t IncidentChecksum(const uint8_t* record, int32_t length);

void RecordDamagedIndex(int32_t index);
void RecordDamagedRecord(int16_t table, int32_t record);
// `text` may be null.
void RecordStructureIncident(int32_t code, int32_t value, int16_t shortValue, const char* text);
// With `makeFile` false the date goes only into a resource file that is already
// there (a structure check writes nothing beside the database but its log).
void RecordMaintenanceDate(int16_t action, bool makeFile = true);
// All 0 when it was never recorded.
void ReadMaintenanceDate(int16_t action, int16_t* day, int16_t* month, int16_t* year);
// The date variables of a maintenance dialog.
void ShowMaintenanceDates(VDial7Q& dialog);

// The stored numbers of a record kind (index numbers, or the record numbers of a
// table), and the count it keeps; false when the record is missing or invalid.
bool ReadIncidentNumbers(ResType type, int16_t id, std::vector<int32_t>* numbers, int32_t* count);

// The report collector of the maintenance dialogs.
struct ReportCollector {
    VDial7Q* dialog = nullptr;
    int16_t reportPage = 0;
    int16_t previousPage = 0;
    std::string text;
};
ReportCollector* StartReportCollector(VDial7Q* dialog, int16_t reportPage);
// A Pascal string, or text of at most 32,767 characters.
void AppendReportLine(ReportCollector* collector, ConstStringPtr line);
void AppendReportLine(ReportCollector* collector, const std::string& line);
void ResetReportCollector(ReportCollector* collector);
void ShowReportPage(ReportCollector* collector);
void HideReportPage(ReportCollector* collector);
void FreeReportCollector(ReportCollector* collector);
bool IsReportCollecting();

// The path shortened to fit `width` pixels in the current font: the first two
// components, "..." and the rest from a later separator; the whole path when it fits
// or when nothing shorter does. Separators are "\" and, for the paths of this system,
// "/".
std::string ShortenPathToWidth(ConstStringPtr path, int16_t width);
// "[Table]Field" with ".Subfield" for each step into subtables, from an index's
// field, table, step count and steps (16-bit each, in that order).
std::string FieldFullName(const int16_t* indexField);
