// Automatic relations: a field that holds the key of a record of another table (many
// to one). Followed automatically, loading a record loads the related one record, and
// loading a one record makes the many table's selection its related records (and
// drives deletion control). The structure's flags give the defaults; each process may
// override them per field, or force every relation of a direction automatic.
#pragma once

#include "engine/records/IndexPages.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

inline constexpr uint16_t kFieldFlagAutoOne = 0x0040;
inline constexpr uint16_t kFieldFlagAutoMany = 0x0020;
inline constexpr uint16_t kFieldFlagRelationTarget = 0x0010;

// Override bytes: 0 the structure's default, 1 off, 2 on. Target cache: 0 unknown,
// 1 no, 2 yes.
struct RelationEntry {
    Handle subtableData = nullptr;
    Handle currentSubrecord = nullptr;
    int32_t counter1 = 0;
    int32_t counter2 = 0;
    uint8_t oneOverride = 0;
    uint8_t manyOverride = 0;
    uint8_t targetCache = 0;
};
struct TableRelationData {
    std::vector<RelationEntry> fields; // field n at n - 1
};

struct RelationSwitches {
    bool allOneAutomatic = false;
    bool allManyAutomatic = false;
};
RelationSwitches& ProcessRelationSwitches();

// The process's relation entries of a table or subtable (by its field array).
TableRelationData* FindTableDataHandle(Handle fieldArray);
void DropRelationStates();

bool IsAutoOneRelation(Handle fieldArray, int16_t field);
bool IsAutoManyRelation(Handle fieldArray, int16_t field);
bool FindAutoManyRelation(Handle fieldArray, int16_t table, int16_t field);
bool IsRelationTarget(int16_t table, int16_t field);
// Modes: 0 leaves the direction as it is, 1 the structure's default, 2 off, 3 on
// (the override + 1). Not for subtable or picture fields, nor fields without relation.
bool SetFieldRelationModes(Handle fieldArray, int16_t field, uint8_t oneMode, uint8_t manyMode);
void SetAllRelationModes(Handle fieldArray, uint8_t oneMode, uint8_t manyMode);
// The process's override bytes of a field's relation; false when it has none.
bool GetFieldRelationOverrides(Handle fieldArray, int16_t field, uint8_t& one, uint8_t& many);
void ResetSubtableCursors(Handle fieldArray);

// The record whose indexed field holds the key; -1 when none, when the field is not
// indexed or of another type.
int32_t FindRelatedRecord(const KeyValue& key, int16_t field, int16_t table);
// The related record of a value as entry looks it up: the one record of the field
// holding it, else the user's choice among the records matching it; -1 none.
int32_t LookUpRelatedRecord(const KeyValue& key, int16_t table, int16_t field);

// One walk of relation loading: the tables already visited (or kept shut by the
// process), starting as a copy of the process's set.
struct RelationContext {
    uint8_t visited[32] = {};
    int16_t table = 0;
    int16_t filter = 0; // the field being entered, 0 none
    bool loaded = false;
    bool following = false; // loading a related record: a refused load aborts
};
// A fresh context from the process's set of tables whose relations are not followed.
RelationContext ProcessRelationContext();
void LoadRelatedOneRecords(int16_t table, RelationContext& context);
void LoadRelatedManyRecords(int16_t table, RelationContext& context);
bool FindRelatedManyField(Handle fieldArray, int16_t manyTable, int16_t targetField, RelationContext& context);
void LoadRelatedManyForField(RelationContext& context, Handle fieldArray, int16_t manyTable, int16_t targetField,
                             int16_t field);

// A field with a many-to-one relation (no subtable or picture field).
bool FieldHasRelation(Handle fieldArray, int16_t field);
// The subtable's field that a relation to the subtable targets for a value of the type
// (the first of that type marked as a target); 0 when none.
int16_t RelationTargetSubfield(Handle subtable, uint8_t type);
// The subrecord of the related record's subtable field whose target field holds the
// key, noted as the relation's current subrecord; null when none.
Handle MatchRelatedSubrecord(int16_t related, int16_t field, const KeyValue& key);

// Relation fields of a field descriptor.
int16_t RelatedTable(Handle fieldArray, int16_t field);
int16_t RelatedField(Handle fieldArray, int16_t field);
uint16_t FieldDescriptorFlags(Handle fieldArray, int16_t field);

// Wires relation loading into the record loader and the saving code.
void StartRelations();
