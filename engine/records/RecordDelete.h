// Deleting a record: the delete group, the record's lock, deletion control through the
// relations that target its table (refusing, or deleting the related records in one
// transaction of its own), the delete trigger, the removal of every index key of the
// record and its subrecords, the number back on the free list and the blocks freed.
// Inside a transaction the deletion is only marked in the transaction's maps.
//
// With "securedel" on, each freed run of blocks goes to the table's erase list; the
// cache manager overwrites the run once the bitmaps give all of it free.
#pragma once

#include "engine/services/EngineServices.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

inline constexpr int16_t kDeleteErrorKind = 65;
inline constexpr int16_t kDeleteLoops = -9985;
inline constexpr int16_t kDeleteLocked = -9986;
inline constexpr int16_t kDeleteRefused = -9987;

// Field flags of deletion control.
inline constexpr uint16_t kFieldFlagDeletionControl = 0x0004;
inline constexpr uint16_t kFieldFlagRefuseDeletion = 0x0002;

struct DeletionContext {
    int16_t table = 0;
    int32_t record = 0;
    Handle image = nullptr;
    Handle fieldArray = nullptr;
    bool ok = true;
    bool inTransaction = false;
    bool stop = false;
    bool started = false; // the cascade's own transaction is open
};

// True when the record was deleted (or marked deleted in the transaction).
bool DeleteRecord(int16_t table, int32_t record, bool reportLock, bool checkRecursion);
// n < 0: every key of record -n - 1; n >= 0: the old keys of the changed fields.
void RemoveRecordKeys(Handle fieldArray, Handle image, int32_t n);
void RemoveSubrecordKeys(Handle subtableArray, Handle first, int32_t record, bool changedOnly);
void ApplyDeleteControl(DeletionContext& context);
// The end of the cascade's own transaction, once the record's trigger answered: when
// it accepted, validated (the record deleted in it too); else cancelled, so that no
// related record is gone. True when the deletion stands.
bool FinishDeleteControl(DeletionContext& context, bool accepted);
void DeleteControlForTable(Handle fieldArray, int16_t table, int16_t targetField, DeletionContext& context);

void AddErasedAddress(int32_t address, int32_t length, int16_t table);
std::vector<EraseEntry>& EraseList(int16_t table);
void DropEraseLists();

// Wires the deletion and its erase lists into the engine's services.
void StartRecordDeletion();
