// Field references in code: a field token names a field by table number, field number
// and the subtable fields that lead to it (FieldPath of the interpreter's services).
// The structure records are the engine's field arrays: a table's array carries its
// table number, a subtable's array carries 0 and hangs off its subtable field.
//
// For a field inside subtables the reference's field is the table's subtable field and
// the steps list the subtable fields below it, ending with the field itself.
#pragma once

#include "language/services/InterpreterServices.h"
#include "toolbox/Types.h"

#include <cstdint>

// The open structure: table count, a table's field array, a table's name.
int16_t CodeTableCount();
Handle TableFieldArrayOf(int16_t table);
void CodeTableName(int16_t table, StringPtr out);
// The structure name of a field of a field array (at most 31 characters).
void FieldArrayFieldName(Handle fieldArray, int16_t field, StringPtr out);
int16_t FieldArrayTableNumber(Handle fieldArray);
// The 'CC7Q' number of the table's own method (its trigger), 0 for none. The table's
// number is no method number: a method of any kind may be stored under it.
int16_t FieldArrayMethodNumber(Handle fieldArray);

// The field array holding the field, and its number there; null when the reference
// does not resolve (the field number is then the reference's own).
Handle ResolveFieldReference(const FieldPath& reference, int16_t* field);
// Table 0 when no table leads to the structure (or the path would be too deep).
FieldPath MakeFieldReference(Handle structure, int16_t field);
Handle FindSubtableOwner(Handle subtable);
Handle FindSubtableOwnerIn(Handle structure, Handle subtable);
// "[T]F", "[T]S'F", "[T]" for field 0 of a table; 255 characters at most.
void FieldPathName(Handle structure, int16_t field, StringPtr out);
// The same in custom titles; field 0 gives nothing.
void FieldReferenceTitle(const FieldPath& reference, Handle defaultStructure, StringPtr out);
