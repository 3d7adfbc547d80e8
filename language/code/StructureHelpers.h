// Small helpers over the structure and over tokenised code, shared by the entry
// contexts, the transfers, the debugger and the formula editor: the table that owns a
// subtable's definition, bit buffers (bit n in byte n / 8 from the least significant
// bit), the handle-lock guard, lines of code read and packed, and numbers as text.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

// Definitions are the tables' field arrays (a subtable's field array has no table number).
// The top-level definition that holds one: itself for a table, null for none or while
// no structure is loaded.
Handle FindOwningTable(Handle definition);
// Its table number, 0 for none.
int16_t OwningTableNumber(Handle definition);
bool ContainsSubtable(Handle definition, Handle subtable);
// The fields, pictures, subtables and BLOBs aside, whose relation names a table and a
// field and whose relation flag word is 0.
int32_t CountRelatedFields(Handle definition);
// A field's name (at most 31 characters); empty for numbers with bit 15 set or beyond
// the table's fields.
std::string FieldName(int16_t table, int16_t field);

struct HandleLockGuard {
    Handle handle = nullptr;
    uint8_t state = 0;
};
void LockHandleSaveState(HandleLockGuard* guard, Handle h);
void RestoreHandleState(HandleLockGuard* guard);

bool TestBitLsb(const uint8_t* buffer, int32_t n);
void SetBitLsb(uint8_t* buffer, int32_t n);
void ClearBitLsb(uint8_t* buffer, int32_t n);

// The line reads its tokens to its end: false at an assignment, a method or external
// call, a control-flow keyword, an invalid kind or a command outside the list of those
// a display may evaluate.
bool LineUsesOnlyListedCommands(Handle line);
bool LineContainsCommand(Handle line, int16_t command, bool* noCommand);
// A new tokenised line of the text, for the table's fields.
Handle TokeniseTextForTable(int16_t table, const uint8_t* text, int32_t length);
// One line per piece of the text between carriage returns (always at least one).
std::vector<Handle> TokeniseLines(int16_t table, const uint8_t* text, int32_t length);
// Stored code: 80, 40, 400, 400 and minus the line count, then per line its size (its
// length field + 18) and its bytes. With `freeLines` the lines are freed.
Handle PackMethodLines(std::vector<Handle>& lines, bool freeLines);

// Hexadecimal after "0x" or "0X", else decimal.
int32_t ParseNumber(ConstStringPtr text);
// The number of bytes, in units of 1,024 from 10,240 on.
std::string SizeToText(int32_t bytes);
int32_t Percentage(int32_t part, int32_t whole);

// --- Tokens, references and values as display text ------------------------------------
struct LanguageValue;
class VStream;

// The display text of one token read from a line (the operand record of
// ReadLineToken), at most `maximum` characters, for the fields of `table`. The
// routine kind: 1 a command or keyword, 2 a project method, 3 an external routine,
// 4 a named constant, else 0; the style class as TokenStyleKind gives it.
void TokenToText(int16_t table, const uint8_t* token, StringPtr out, int16_t maximum, int16_t* routineKind,
                 int16_t* styleClass);
// A field reference operand as "[Table]Field" (subfields after apostrophes), or a
// variable reference's name with its scope's prefix and element; empty otherwise.
void FieldReferenceToText(const LanguageValue& operand, StringPtr out, int16_t maximum);
// The name of a value type from the type names ('STR#' 22), the array declarations
// (the command words) or the code names; types 0, 21 and 24 add "(element)".
void ValueTypeName(uint8_t type, int32_t element, StringPtr out, int16_t maximum);
// The type byte; the element: the number after the type for 0 and 24, the element
// count - 1 for 21, else 0.
uint8_t ValueKindAndElement(const LanguageValue& value, int32_t* element);
// A picture value over the handle, after a 6-byte trailer (four zeros, 0, 1); its
// length -1 above 32,767. False (the value undefined) when the handle cannot grow.
bool MakePictureValue(Handle picture, LanguageValue& out);
// Stores the word at the start of element `index` (0-based) of an array of handles.
void SetWordOfHandleElement(Handle handles, int16_t value, int32_t index);
// A variable of the process's own set, or of the shared set; false when none.
bool FindProcessVariable(ConstStringPtr name, bool shared, LanguageValue& out);

// A method's packed lines on a stream: a 32-bit size, then the bytes. Read from a
// stream of the other byte order, the block is converted as stored code is. -108
// when memory runs out.
OSErr ReadMethodHandle(VStream& stream, Handle* out);
// A 32-bit size (0 for null) and the bytes.
OSErr WriteHandle(VStream& stream, Handle h);

// --- Forms of a table -------------------------------------------------------------------
// In the table's form list: the 1-based index of the form with that id (its 270-byte
// record copied to `record` when given), or -1.
int16_t FindFormById(int16_t table, int16_t formId, uint8_t* record);
// Appends the record with the id; its index, or -1 (no list, or no memory).
int16_t AddFormRecord(int16_t table, const uint8_t* record, int16_t formId);

// --- Running a line aside ---------------------------------------------------------------
struct LanguageValueRecord;
// Runs the line (an expression by default) as if no method were running: a fresh call
// stack, no stop code and no error handler, all put back afterwards, so that what a
// display evaluates never stops or redirects the method it looks at. The stop code the
// line left (0 when it ran clean).
int16_t ExecuteTokensInOwnStack(Handle contextHandle, int16_t table, Handle line, LanguageValueRecord& out,
                                int16_t mode = 0);

// --- Array elements and lines as text ---------------------------------------------------
enum : int16_t {
    // Integer and long elements as sizes (SizeToText) rather than numbers.
    kElementAsSize = 1,
};
// Element `element` (1-based) of an array as display text: strings (at most 79
// characters), numbers, texts, dates and times in the display formats, booleans.
// Empty for an element out of range or a value that is no array.
void ArrayElementToText(const LanguageValue& array, int32_t element, StringPtr out, int16_t maximum, int16_t flags);
// The text converted to the array's element type and stored into the element; false
// when the element is out of range or the text does not convert.
bool SetArrayElementFromText(ConstStringPtr text, LanguageValue& array, int32_t element);
// The text of a line for the table's fields in a new handle (empty without a line);
// its length in *length.
Handle TokensToText(int16_t table, Handle line, int32_t* length);
// The form's data as the 'FO7Q' resource of *formId in the structure's current
// resource file: replaced when the id is set, else added under a new id with its
// record appended to the table's form list (*index). The cached layout ('LAYc') of the
// id goes. False when the resource could not be written.
bool StoreFormResource(int16_t table, const uint8_t* record, Handle form, int16_t* formId, int16_t* index);
