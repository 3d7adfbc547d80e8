// The B-tree of an index: adding and removing one (key, record number) pair on the
// index the current process has claimed. A page holds d..2d keys (the root 0..2d);
// insertion splits a full page by promoting its middle entry, deletion takes the
// predecessor for a key of an inner page and repairs an underflow by borrowing from a
// sibling or merging with it; a page freed by a merge joins the index's free-page list.
// Equal keys are ordered by record number, so every pair has one place.
//
// Inside a transaction the shared tree is left alone: the change goes into the
// process's added-keys and removed-keys trees, made of private pages.
#pragma once

#include "engine/records/IndexPages.h"

#include <cstdint>

// First temporary record number (records created inside a transaction).
inline constexpr int32_t kFirstTemporaryRecord = 18000000;

// Whether the current process works inside a transaction.
bool ProcessInTransaction();

void InsertIndexKey(const KeyValue& key, int32_t record);
void DeleteIndexKey(const KeyValue& key, int32_t record);

// The most bytes of the data file that removing one key of the index and inserting
// one can take: a save makes that room first (SecureRoom), so that a change of its
// keys never stops half-way, with a page split and its parent left without it.
int64_t IndexKeyChangeRoom(int16_t index);

// An index being built: keys of records above the position are left to the build.
struct IndexBuildPosition {
    int16_t index = 0; // 0: no build runs
    int32_t record = -1;
};
IndexBuildPosition& CurrentIndexBuild();

// The key of a field of a loaded record; false when the field is not of a key type.
bool FieldKeyValue(Handle fieldArray, Handle image, int16_t field, KeyValue& key);
// The key of a field's value as GetRecordFieldBytes gives it (size bytes).
bool KeyFromFieldBytes(uint8_t type, const uint8_t* bytes, int32_t size, KeyValue& key);

// Inserts the key of a field of a loaded record. For an index on a field of a
// subtable, `path` names the subtable fields from the record down (`steps` of them)
// and every subrecord along it gives one key, all with the record's number.
void IndexRecordKeys(Handle fieldArray, Handle image, int16_t field, const int16_t* path, int16_t steps,
                     int32_t record);

// Every page of the index valid, in order against the separators above it, every
// leaf at one depth (claims the index for the walk).
bool CheckIndex(int16_t index);

struct IndexShape {
    int32_t pages = 0;
    int32_t keys = 0;
    int32_t depth = 0;
    int32_t smallestPage = 0; // fewest keys of a page other than the root
};
// Walks the claimed index's main tree.
bool MeasureIndex(IndexShape& shape);
