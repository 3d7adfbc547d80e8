// The argument helpers every command body goes through: they read the parameters of
// the call (CommandCall, CommandDispatcher.h; parameter N is params[N - 1]), write
// the function result, store into the variables, fields, array elements and $n
// parameters passed by reference, raise runtime errors and set OK.
//
// Mandatory parameters are checked against the count: a missing one raises runtime
// error 54 (too few parameters) and reads as zero, empty or undefined, so a caller
// that passes fewer than the syntax promises never makes a body read past the array.
//
// Only the first error of a command counts: once one is pending, the helpers raise
// nothing further and the store helpers do nothing. A body that reports success
// calls SetOK(true) at its end; with an error pending OK stays 0.
//
// ProcessWorkValue and VariableCopy are the working values of the helpers; one
// helper call overwrites them, so a body finishes one store before the next.
#pragma once

#include "language/commands/CommandOperand.h"
#include "language/dispatch/CommandDispatcher.h"

#include <cstdint>
#include <string>
#include <vector>

enum : int16_t {
    kErrNotAVariable = 30,
    kErrArrayIndex = 53,
    kErrTooFewParameters = 54,
    kErrArrayOfOtherKind = 61,
    kErrArrayMemory = 62,
    kErrWrongObjectKind = 64,
    kErrNoDialogNow = 79,
};

enum : int32_t {
    kTextVariableLimit = 32000,   // characters a text variable takes from a handle
    kResultTextFromHandle = 80,   // characters a fixed-string result takes from a handle
    kStringParamLimit = 254,
};

// Year, month, day, hour, minute, second.
struct DateTimeParts {
    int16_t year = 0;
    int16_t month = 0;
    int16_t day = 0;
    int16_t hour = 0;
    int16_t minute = 0;
    int16_t second = 0;
};

LanguageValueRecord& ProcessWorkValue();
LanguageValueRecord& VariableCopy();
// Whether the last variable read found the variable.
bool VariableFound();
bool CommandErrorPending();

// --- Results --------------------------------------------------------------------------
void SetBooleanResult(CommandCall& call, bool flag);
void SetLongResult(CommandCall& call, int32_t value);
void SetRealResult(CommandCall& call, double value);
void SetStringResult(CommandCall& call, ConstStringPtr s);
void SetTextResultFromHandle(CommandCall& call, Handle text);

// --- Value parameters -------------------------------------------------------------------
int32_t GetLongParam(CommandCall& call, int16_t n);
bool GetOptionalLongParam(CommandCall& call, int16_t n, int32_t* out);
double GetRealParam(CommandCall& call, int16_t n);
uint8_t GetBooleanParam(CommandCall& call, int16_t n);
bool GetOptionalBooleanParam(CommandCall& call, int16_t n, uint8_t* out);
void GetDateParam(CommandCall& call, int16_t n, DateTimeParts& parts);
bool GetOptionalDateParam(CommandCall& call, int16_t n, DateTimeParts& parts);
void GetTimeParam(CommandCall& call, int16_t n, DateTimeParts& parts);
bool GetOptionalTimeParam(CommandCall& call, int16_t n, DateTimeParts& parts);
// out: 256 bytes.
void GetStringParam(CommandCall& call, int16_t n, StringPtr out);
bool GetOptionalStringParam(CommandCall& call, int16_t n, StringPtr out);
// A new handle of the characters of a text or fixed string; null for other kinds.
Handle GetTextParamHandle(CommandCall& call, int16_t n);
// The same characters as bytes; empty for other kinds.
std::string GetTextParamBytes(CommandCall& call, int16_t n);
bool IsStarParam(const CommandCall& call, int16_t n);

// --- Variable parameters (variable references only) ------------------------------------
// The operand, with VariableCopy holding the variable's content; null when absent or
// not a variable (error 30).
const CommandOperand* GetVarParamRef(CommandCall& call, int16_t n);
// Writes ProcessWorkValue into the operand's variable and releases VariableCopy.
void StoreVarParam(const CommandOperand& operand);
bool GetLongVarParam(CommandCall& call, int16_t n, int32_t* out);
void SetLongVarParam(CommandCall& call, int16_t n, int32_t value);
void SetRealVarParam(CommandCall& call, int16_t n, double value);
void SetBooleanVarParam(CommandCall& call, int16_t n, bool flag);
void SetTimeVarParam(CommandCall& call, int16_t n, const DateTimeParts& parts);
void SetDateVarParam(CommandCall& call, int16_t n, const DateTimeParts& parts);
void SetStringVarParam(CommandCall& call, int16_t n, ConstStringPtr s);
void SetTextVarParamFromHandle(CommandCall& call, int16_t n, Handle text);
void SetTextVarParamFromBytes(CommandCall& call, int16_t n, const void* bytes, int32_t length);

// The value of parameter n, whatever designates it (a variable, a $n parameter or a
// value), as a copy the caller clears; false (error 30 raised) when there is none.
bool GetAnyParamValue(CommandCall& call, int16_t n, LanguageValueRecord& out);

// --- Out parameters: a variable or a $n parameter ---------------------------------------
// The kind of the designated field, variable or $n (5 when $n does not exist).
uint8_t GetOutParamKind(CommandCall& call, int16_t n);
void SetLongOutParam(CommandCall& call, int16_t n, int32_t value);
void SetRealOutParam(CommandCall& call, int16_t n, double value);
void SetBooleanOutParam(CommandCall& call, int16_t n, bool flag);
void SetTimeOutParam(CommandCall& call, int16_t n, int32_t seconds);
void SetDateOutParam(CommandCall& call, int16_t n, int16_t day, int16_t month, int16_t year);
void SetStringOutParam(CommandCall& call, int16_t n, ConstStringPtr s);
void SetTextOutParamFromHandle(CommandCall& call, int16_t n, Handle text);
// The value itself into the variable or $n (it takes over the value's handles; the
// caller's value is left undefined).
void SetOutParamValue(CommandCall& call, int16_t n, LanguageValueRecord& value);
// The text of `length` bytes (cut to a text variable's limit) stored as the handle's would be.
void SetTextOutParamFromBytes(CommandCall& call, int16_t n, const void* bytes, int32_t length);
// The same store into a variable parameter with one read of the variable, when
// `takesText` says its current kind takes the text; false with nothing stored for any
// other kind or operand, or with an error pending, so that the caller stores it its way.
bool SetTextOutParamIfTaken(CommandCall& call, int16_t n, const void* bytes, int32_t length,
                            bool (*takesText)(uint8_t kind));

// --- Pictures and BLOBs (kind 10 or 30): the handle passes to the target ----------------
void SetObjectParamHandle(CommandCall& call, int16_t n, Handle handle, uint8_t kind);
inline void SetPictureParamHandle(CommandCall& call, int16_t n, Handle h) { SetObjectParamHandle(call, n, h, kLvPicture); }
inline void SetBlobParamHandle(CommandCall& call, int16_t n, Handle h) { SetObjectParamHandle(call, n, h, kLvBlob); }
// The same store through the caller's value; a field of another type is left alone
// (the handle stays the caller's) and its type is answered, else 0.
int16_t StoreObjectParamHandle(CommandCall& call, int16_t n, Handle handle, uint8_t kind, LanguageValueRecord& value);
inline int16_t StorePictureParamHandle(CommandCall& call, int16_t n, Handle h, LanguageValueRecord& value)
{
    return StoreObjectParamHandle(call, n, h, kLvPicture, value);
}
inline int16_t StoreBlobParamHandle(CommandCall& call, int16_t n, Handle h, LanguageValueRecord& value)
{
    return StoreObjectParamHandle(call, n, h, kLvBlob, value);
}
// The handle the target holds (owned by `value`, which the caller clears); null when
// the kind does not match.
Handle GetObjectParamHandle(CommandCall& call, int16_t n, uint8_t kind, LanguageValueRecord& value);
inline Handle GetPictureParamHandle(CommandCall& call, int16_t n, LanguageValueRecord& value)
{
    return GetObjectParamHandle(call, n, kLvPicture, value);
}
inline Handle GetBlobParamHandle(CommandCall& call, int16_t n, LanguageValueRecord& value)
{
    return GetObjectParamHandle(call, n, kLvBlob, value);
}

// --- Arrays -------------------------------------------------------------------------------
// Inserts (or with `insert` false deletes) `count` elements at `position`; 0 or the
// runtime error it raised (53 for a delete past the end, 62 when memory is short).
int16_t InsertArrayElements(int32_t count, int32_t position, LanguageValue& array, bool insert);

// Where SizeArrayVariable writes the array: the variable operand, and whether the
// caller's value already holds the variable's content (a copy of its own).
struct ArrayDeclaration {
    const CommandOperand* variable = nullptr;
    bool valueRead = false;
};
// Gives the variable an array of `kind` with `count` elements; `elementSize` counts
// for a string array (the maximum length + 1, even), every other kind has its own
// element size (an 8-byte real, a 6-byte date, ...). Another kind is replaced by a zeroed
// array (61 under compiled code), the same kind is resized keeping its elements (the
// dropped ones freed, new ones zeroed). `value` is the working buffer, consumed by the
// write; 62 when memory is short, and the variable keeps what it held.
bool SizeArrayVariable(uint8_t kind, LanguageValueRecord& value, int32_t count, int32_t elementSize,
                       const ArrayDeclaration& context);

// Text and string arrays, built in ProcessWorkValue and written back by
// StoreArrayParam. The element count of variable n when it is a text or string array,
// else -1.
int32_t GetTextArrayParamSize(CommandCall& call, int16_t n);
// out: 256 bytes; a text element gives at most 255 characters.
void GetTextArrayElement(int32_t index, StringPtr out);
// Makes variable n an array of `count` empty elements (a string array keeps its
// element size, anything else becomes a text array).
void ResizeTextArrayParam(CommandCall& call, int16_t n, int32_t count);
void AppendTextArrayElement(ConstStringPtr s);
// An empty string leaves the element as it is.
void SetTextArrayElement(int32_t index, ConstStringPtr s);
// Writes ProcessWorkValue into variable n; after a shortage raises 62 instead.
void StoreArrayParam(CommandCall& call, int16_t n);
// Variable n becomes a long array of the values (raises 62 when memory is short).
void StoreLongsIntoArrayParameter(CommandCall& call, int16_t n, const std::vector<int32_t>& values);
// The elements of a numeric array variable in order; false when parameter n is none.
bool ReadLongArrayParameter(CommandCall& call, int16_t n, std::vector<int32_t>& out);

// Make the operand's variable an empty text array (or numeric array: a real array
// unless it already is an integer or long array) holding only element 0; `value` is
// the working buffer, left undefined.
void ResetTextArrayVarParam(const CommandOperand& operand, LanguageValueRecord& value);
void ResetNumberArrayVarParam(const CommandOperand& operand, LanguageValueRecord& value);

// Stores a value (consumed) into the variable an operand names.
void SetVariableFromOperand(const CommandOperand& operand, LanguageValue& value);

// A list of 4-byte entries (s16 key, a byte, a pad byte) in a handle: appended at the
// end, searched from the front, removed by moving the tail down.
bool KeyedByteListAppend(Handle list, int16_t key, uint8_t byte);
bool KeyedByteListRemove(Handle list, int16_t key);
// The key of the last entry; 0 when the list is empty.
int16_t KeyedByteListLastKey(Handle list);
// The 1-based position of the key's entry (its byte in *byte), 0 when absent.
int32_t KeyedByteListFind(Handle list, int16_t key, uint8_t* byte);

// --- The structure's field trees -----------------------------------------------------------
// A field of type 7 leads to a subtable's field array. Whether `subtable` lies in the
// tree under `fieldArray`; *depth is its nesting (1: a subtable of that table).
bool FindSubtableParent(Handle fieldArray, Handle subtable, int16_t* depth);
// The 1-based table whose tree holds `subtable`, 0 when none does.
int16_t FindSubtableParentInAllTables(Handle subtable, int16_t* depth);
// The main table of a table's or subtable's field array (depth 0 for a table's own).
int16_t FindMainTableOfSubtable(Handle fieldArray, int16_t* depth);

// The language's comparison in the form a sort wants: 0 when `a` goes before `b`,
// 1 otherwise (equal, after, or not comparable).
int32_t CompareForSort(const LanguageValue& a, const LanguageValue& b);

// --- The animated busy cursor -------------------------------------------------------------
// The 'acur' resource 0 (else 2): a frame count, a word, then one 4-byte entry per
// frame whose second word is a 'CURS' id; loaded and locked, each entry then holds
// the handle of its cursor (0 when that cursor is missing). The list and the cursors
// are the program's own, not their file's. Loading releases a list loaded before,
// unless the flag forbids loading at all. Null when there is none.
bool& AnimatedCursorForbidden();
Handle LoadAnimatedCursor();
void ReleaseAnimatedCursor();
Handle AnimatedCursorList();
int32_t AnimatedCursorFrameCount();
// The frame's 'CURS' handle (its words as stored, big-endian), or null.
Handle AnimatedCursorFrame(int32_t frame);

// --- Errors and OK ------------------------------------------------------------------------
// Raises runtime error `error` unless one is already pending; it is recorded as the
// pending error even when no method runs, so the command cannot report success.
void ThrowCommandError(int16_t error);
// The same, the runtime dialog telling `text` (the command's name) with the error.
void ThrowCommandErrorWithText(int16_t error, const std::string& text);
// A negative system code, raised negated with the message index.
void ThrowCommandErrorCode(int16_t code, int16_t messageIndex);
void SetOK(bool flag);
bool CheckDialogAllowed(CommandCall& call);
