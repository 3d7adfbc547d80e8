// The plug-in selectors of the record operations: create, save, load and delete the
// current record of the table at 0, move through its selection (0-based positions;
// 17,000,000 is before the first record), read and change the selection's state,
// named selections and sets by the name at 10, sort and query by the criteria at
// 400/402, and the current record in its stored form through a handle at 266.
//
// Moves read two options: byte 8 loads the records the new record's fields point to,
// byte 9 the selections of the tables that point to it. The error word is the engine's
// last error after the operation, or 4002 for a position or number outside the
// selection or the table.
//
// Criteria (50 bytes each): +0 conjunction (0 first, 1 and, 2 or, 3 except), +2 field,
// +4 table, +6 comparison (1 =, 2 #, 3 >, 4 >=, 5 <, 6 <=, 7 contains, 8 not; for a
// sort 5 descending, any other ascending), +8 the value in the field's type: a Pascal
// string for alpha and text, 8 bytes for a real and an 8-byte integer, 3 x 16-bit
// day, month, year for a date, 1 byte for a boolean, 16-bit for an integer, 32-bit
// for a long and a time.
#pragma once

#include "framework/core/VEngine.h"

enum : int16_t {
    kApiCreateRecord = 1,
    kApiSaveRecord = 2,
    kApiNextRecord = 3,
    kApiPreviousRecord = 4,
    kApiGotoSelectedRecord = 5,
    kApiRecordsInSelection = 6,
    kApiDeleteSelection = 7,
    kApiFirstRecord = 8,
    kApiOrderBy = 13,
    kApiQuery = 14,
    kApiBeforeSelection = 15,
    kApiEndSelection = 16,
    kApiGetRecordImage = 26,
    kApiSetRecordImage = 27,
    kApiCopyNamedSelection = 28,
    kApiUseNamedSelection = 29,
    kApiIsRecordLocked = 40,
    kApiSetReadOnlyState = 41,
    kApiLoadRecord = 42,
    kApiFollowRelationsOne = 43,
    kApiFollowRelationsMany = 44,
    kApiSelectedRecordPosition = 51,
    kApiRecordNumber = 73,
    kApiAddToSet = 74,
    kApiCutNamedSelection = 75,
    kApiClearNamedSelection = 76,
    kApiGotoRecord = 96,
    kApiCheckTable = 146,
};

inline constexpr int32_t kApiBeforeFirst = 17000000;
inline constexpr int32_t kApiCriterionSize = 50;
inline constexpr int16_t kApiMaxCriteria = 20;

// Saves made through selector 2 since the program started, per process and table.
int32_t ApiSaveCount(int16_t table);

void RegisterPluginRecordServices();
