// The structure's relation dialog ("Relation Properties"): a relation, held by its
// source field (the many side) and pointing at a field of another table, shown with
// its automatic loading, wildcard choice, creation and assignment, its integrity rule
// on deletion, its choice field, colour and destination. It runs in rounds over the
// structure window as the field dialog does.
#pragma once

#include "host/DialogProvider.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <string>

// Relation flags of a field's attribute word and of its second word.
inline constexpr uint16_t kRelationManyToOne = 0x0040;
inline constexpr uint16_t kRelationOneToMany = 0x0020;
inline constexpr uint16_t kRelationIsTarget = 0x0010;
inline constexpr uint16_t kRelationIntegrity = 0x0004;
inline constexpr uint16_t kRelationRejectDeletion = 0x0002;
inline constexpr uint16_t kRelationAutoAssign = 0x0001;
inline constexpr int32_t kFdRelationColour = 64;
// The relation's path: its step count, then the steps. A destination in a subtable is
// named by its table's subtable field and one step, the field of the subtable.
inline constexpr int32_t kFdRelationPath = 50;
inline constexpr int32_t kFdRelationPathSteps = 52;

// The structure's option that lets relations have integrity rules ('PR7Q' 0 flags
// word, bit 6).
bool RelationIntegrityAllowed();
// A field's destination; false when it has no relation to a field of a table or of
// one of its subtables. `destinationSub` (may be null): the field of the subtable of
// the destination's subtable field, 0 for a field of the table.
bool RelationDestination(int16_t table, int16_t field, int16_t* destinationTable, int16_t* destinationField,
                         int16_t* destinationSub);
// "[Table]Field", "[Table]Subtable'Field" with `sub`, and their reading (false for
// anything else, or a name not found; a field of a subtable only with `sub`).
std::string FieldReferenceText(int16_t table, int16_t field, int16_t sub = 0);
bool ParseFieldReference(const std::string& text, int16_t* table, int16_t* field, int16_t* sub = nullptr);
// A destination the dialog takes for a source field: a field (not 0) of a table that
// may be modified, of the source's type, which is one a relation can have.
bool DestinationAccepted(int16_t sourceTable, int16_t sourceField, int16_t table, int16_t field, int16_t sub = 0);

struct TbWindow;

bool OpenRelationProperties(int16_t table, int16_t field);
// While the dialog is open, a field let go over its "EndName" (a field line dragged
// out of the Explorer) becomes the destination when it may be one, else a beep. True
// when the point was over "EndName" of the open dialog.
bool RelationDialogOpen();
bool DropFieldOnRelationDialog(TbWindow* over, TbPoint global, int16_t table, int16_t field);
void FillRelationProperties(DialogVariables& v, int16_t table, int16_t field);
// Recomputes "pasintegre" and the radio buttons' states.
void UpdateIntegrityChoice(DialogVariables& v, int16_t table, int16_t field);
bool ApplyRelationProperties(DialogVariables& v, int16_t table, int16_t field);
// Keep: the destination marked (and, with integrity, unique and not modifiable) and
// the indexes the relation needs made. Not keep: the relation taken away, and the
// former destination's mark cleared when no other relation points at it.
bool CommitRelation(bool keep, int16_t table, int16_t field);
// Bit 4 of every field set exactly when some relation points at it.
void RecomputeRelationTargets();
// The relation check of a table's refresh: false when the field's relation does not
// hold (its destination missing or of another type).
bool CheckFieldRelation(int16_t table, int16_t field);
