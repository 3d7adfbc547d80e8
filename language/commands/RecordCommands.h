// The language's reach into the open database's records: fields of the current
// record read and written through the field conversion, and the commands that walk a
// table's current selection, load, create, save and delete its current record and
// hand it to record entry. StartLanguageRuntime installs them.
#pragma once

#include <cstdint>

inline constexpr int16_t kCmdRelateOne = 42;
inline constexpr int16_t kCmdSaveRelatedOne = 43;
inline constexpr int16_t kCmdOldRelatedOne = 44;
inline constexpr int16_t kCmdSaveOldRelatedOne = 45;
inline constexpr int16_t kCmdCreateRelatedOne = 65;
inline constexpr int16_t kCmdAllRecords = 47;
inline constexpr int16_t kCmdFirstRecord = 50;
inline constexpr int16_t kCmdNextRecord = 51;
inline constexpr int16_t kCmdLoadRecord = 52;
inline constexpr int16_t kCmdSaveRecord = 53;
inline constexpr int16_t kCmdAddRecord = 56;
inline constexpr int16_t kCmdModifyRecord = 57;
inline constexpr int16_t kCmdDeleteRecord = 58;
inline constexpr int16_t kCmdDeleteSelection = 66;
inline constexpr int16_t kCmdCreateRecord = 68;
inline constexpr int16_t kCmdPreviousRecord = 110;
inline constexpr int16_t kCmdReadOnly = 145;
inline constexpr int16_t kCmdReadWrite = 146;
inline constexpr int16_t kCmdDisplaySelection = 59;
inline constexpr int16_t kCmdDisplayRecord = 105;
inline constexpr int16_t kCmdPushRecord = 176;
inline constexpr int16_t kCmdPopRecord = 177;
inline constexpr int16_t kCmdOneRecordSelect = 189;
inline constexpr int16_t kCmdModifySelection = 204;
inline constexpr int16_t kCmdLastRecord = 200;
inline constexpr int16_t kCmdUnloadRecord = 212;
inline constexpr int16_t kCmdDuplicateRecord = 225;
inline constexpr int16_t kCmdGotoRecordNumber = 242;
inline constexpr int16_t kCmdGotoSelectedRecord = 245;
inline constexpr int16_t kCmdRelateMany = 262;
inline constexpr int16_t kCmdOldRelatedMany = 263;
inline constexpr int16_t kCmdReduceSelection = 351;

// The selection position before the first record: next record goes from it to 0.
inline constexpr int32_t kBeforeFirstPosition = 17000000;

inline constexpr int16_t kErrReduceWithoutTable = 1;
inline constexpr int16_t kErrNoTable = 5;
inline constexpr int16_t kErrPushWithoutRecord = 42;
// A field without a relation these commands can follow.
inline constexpr int16_t kErrNoRelation = 16;
inline constexpr int16_t kErrRelationNeedsRecord = 19;
inline constexpr int16_t kErrRelationOfSubtable = 62;
inline constexpr int16_t kErrFieldWithoutRelation = 63;
// The lookup field of relate one: of a type no index holds, or of another table.
inline constexpr int16_t kErrLookupType = 26;
inline constexpr int16_t kErrLookupOtherTable = 36;
// A field of a table that the open structure does not have.
inline constexpr int16_t kErrNoSuchTable = 40;
inline constexpr int16_t kErrBadListParameters = 48;
// The list form needs this much stack; less: language error 43 with code -9996.
inline constexpr intptr_t kListFormStack = 12000;
inline constexpr int16_t kErrStackShort = 43;
inline constexpr int16_t kCodeStackShort = -9996;
// The file-error kind of a record number outside the table (data error -10503).
inline constexpr int16_t kRecordRangeKind = 22;

void InstallRecordCommands();
