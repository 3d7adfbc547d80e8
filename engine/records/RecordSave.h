// Saving the current record of a table: the privilege group, the trigger, the room on
// disk, the unique indexes, the encoding with the index keys of the changed fields,
// then the record cache with its data-file address (or the transaction's maps) and the
// data log. New records get their number first; a record whose blocks no longer fit
// moves to new blocks and frees the old ones. The related records that automatic
// relations reach are saved after it, each table once.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

enum : int16_t {
    kDuplicateKey = -9998,
    kNoDiskSpace = -9999,
    kTriggerRefused = -9938,
};

// Data-log operations.
enum : int16_t {
    kLogNewRecord = 1,
    kLogDeleted = 2,
    kLogModified = 3,
};

int16_t SaveRecord(int16_t table, void* formContext, bool saveRelated);
void SaveRecordAndRelated(int16_t table, uint8_t visited[32]);
void SaveRelatedOneRecords(Handle fieldArray, uint8_t visited[32]);
void SaveNewRecord(int16_t table, int32_t wanted);
void SaveModifiedRecord(int16_t table);
// A new record written from its stored image as the cache holds it (the 6-byte cache
// header, then the record as stored), without a record buffer, lock or trigger: a
// number, blocks for `length` bytes (the image less its cache header), its keys when
// `indexed`, the cache, the data log and the address. The image is taken over. The
// record's number, or -1 (the error reported, the numbering as it was).
int32_t WriteNewRecordImage(int16_t table, Handle image, int32_t length, bool indexed);
// The keys of every indexed field of the stored image, inserted with the number.
void AddImageIndexKeys(int16_t table, int32_t record, Handle image);
// The stored size, 0 when nothing was written.
int32_t WriteRecord(Handle fieldArray, Handle image, int32_t record, int16_t table, bool isNew, int32_t address,
                    int32_t size, int16_t operation);
bool CheckUniqueKeys(Handle fieldArray, Handle image, int16_t table, int32_t record);
// Sets the changed bits of both images where their values differ (every bit without
// a second image).
void ComputeChangedFields(Handle fieldArray, Handle image, Handle other);
bool CheckDiskSpace(Handle fieldArray, int32_t size);
// The most bytes of the data file that moving the keys of a record image can take
// (null: a stored image, one subrecord a subtable), and that room made before a save
// or a deletion changes any key: a change of keys never stops half-way for want of
// room. False when the data file cannot give it.
int64_t KeyChangeRoom(Handle fieldArray, Handle image);
bool SecureKeyRoom(Handle fieldArray, Handle image);
bool RunTrigger(int16_t event, int16_t table);
// The key moves of an encoding: old keys out (normal mode), new keys in. A move that
// fails (an index that cannot get a page, a place, memory) leaves its index as it was,
// and the moves before it are taken back: every index then holds the keys it held
// before, and the fields stay changed.
void UpdateRecordKeys(Handle fieldArray, Handle image, int16_t table, int32_t record);
// Takes back the keys the last UpdateRecordKeys (or deletion's key removal) moved, last
// first, for a save that fails after them. Outside a transaction only: a transaction's
// keys go with it. An index that cannot take a key back is left for its repair.
void TakeBackRecordKeys();
// Bytes held by records saved inside transactions, all processes together.
int64_t& TransactionMemoryAll();
