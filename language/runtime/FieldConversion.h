// Fields of record buffers and the language's values: reading a field in its declared
// type (converting a value stored under an older field type), storing a value, the
// evaluator's field reads and assignments, subtable chains and the changed masks.
//
// A record buffer is the engine's record image (engine/records/RecordImage.h); its
// entries keep each field's stored type, and the table's field array keeps the type
// declared now. They differ when the structure retyped a field after the record was
// stored.
//
// Conversions by declared type, from the text form of the stored value where a text
// is needed (reals in the system number format, dates in form 4, booleans as the
// true and false words, times in form 1, integers of every width in decimal):
//   alpha    the text, at most 80 characters
//   real     texts parsed, numbers as they are
//   text     the text in a new handle; the entry becomes a text field
//   date     texts parsed; other types the empty date
//   boolean  a text equal to the true word; a number not 0
//   integer  texts parsed; reals rounded; a long integer or time only within
//            -32,767 .. 32,767, else 0; eight-byte integers keep their low 16 bits
//   long     texts parsed; reals rounded; eight-byte integers keep their low 32 bits
//   time     texts parsed as a time; as long
//   8-byte   texts parsed; reals rounded; narrower integers widened
//   picture, BLOB, subtable: empty.
#pragma once

#include "language/runtime/LanguageValue.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>

// The out form of a field read. Text, picture and BLOB share the buffer's handle;
// their size is -1 from 32,768 bytes on.
struct FieldValue {
    uint8_t type = 0;
    uint8_t alpha[82] = {}; // Pascal string, at most 80 characters
    double real = 0;
    int16_t size = 0;
    Handle handle = nullptr; // text, picture, BLOB; the first subrecord of a subtable
    int16_t day = 0, month = 0, year = 0;
    int16_t word = 0;    // boolean, integer
    int32_t longValue = 0; // long integer, time
    int64_t long8 = 0;
};

inline constexpr OSErr kPictureUnreadable = -4000;

// The declared type of a table's field (0 when the table or field does not exist).
uint8_t DeclaredFieldType(int16_t table, int16_t field);
// The empty value of a field type.
FieldValue EmptyFieldValue(uint8_t type);

// Reads field n in the table's declared type (table -1: in its stored type). Without
// a buffer or beyond its fields: the empty value of the declared type.
void ConvertFieldValue(int16_t table, Handle buffer, int16_t field, FieldValue& out);
// A language value made from a field. With keepType a destination that already is an
// alpha, fixed string, integer, long or eight-byte integer keeps its type. The
// memory error (0 when none).
OSErr GetFieldAsValue(int16_t table, Handle buffer, int16_t field, LanguageValueRecord& value, bool keepType);
// Stores a value whose type is the field's own: 0, or -1 when the types differ, the
// field does not exist or memory ran out.
int16_t PutValueInField(int16_t table, Handle buffer, int16_t field, const LanguageValue& value);
// Stores a field value into field n, retyping the stored field first when its type is
// not the declared one; false when it could not be stored. A negative n stores field
// -n the same way.
bool SetRecordFieldValue(int16_t table, Handle buffer, int16_t field, const FieldValue& value);
// Frees the stored data of field n and makes its entry the declared type, with room
// in the data area when the new type needs more.
bool RetypeRecordField(int16_t field, Handle buffer, int16_t table);

// The evaluator's field operand: a field of the current record of a table.
struct FieldOperand {
    int16_t table = 0;
    int16_t field = 0;
};
// The assignment with conversion by value type and field type; 0, or non-zero when
// the pair does not convert or there is no current record (the caller raises the
// type error). The record is marked changed only once the value is stored.
int16_t AssignFieldOperand(const FieldOperand& operand, const LanguageValue& value);
// The same into a subrecord of the table's current record, converted to the
// subtable's field; the table's record is marked changed.
int16_t AssignSubrecordField(int16_t table, Handle subFields, Handle subrecord, int16_t field, const LanguageValue& value);
// The read; keep type from the running database's option. A memory error is also the
// process's last error.
OSErr ReadFieldOperand(const FieldOperand& operand, LanguageValueRecord& value);

// Fills the command arguments' field services with the reads and assignments above.
void InstallCommandFieldServices();

// Subtable fields: the head of the chain and the current subrecord (null when the
// field is not a subtable).
Handle GetSubtableFieldHandle(Handle buffer, int16_t field);
Handle GetCurrentSubrecord(Handle buffer, int16_t field);
bool SetCurrentSubrecord(Handle buffer, int16_t field, Handle subrecord);

// Changed masks over a buffer and all its subrecords.
void MarkAllFieldsChanged(Handle buffer);
void ClearSavedMask(Handle buffer); // keeps bit 0
bool AnyFieldChanged(Handle buffer);

// What the running database decides for these conversions.
struct FieldConversionLinks {
    // Field reads keep the destination's type (alpha, fixed string, integers).
    std::function<bool()> KeepFieldTypes = [] { return false; };
};
inline FieldConversionLinks gFieldConversionLinks;
