// Variable references: a variable (optionally one element of an array) with its scope
// and the call frame whose locals it belongs to. Every read or write through a
// reference first loads the process's pending access state (scope, element index,
// second index), from which the array element operations take their indexes.
//
// An index on a variable that is not an array names a numbered variable (element 3 of
// vNum is vNum3) when the structure's option is on; otherwise it raises error 52 (a
// read then still reads the numbered variable, a write writes nothing).
//
// Writes consume the value written: a whole variable takes over its handles, an
// element stores a copy and the value is cleared.
#pragma once

#include "language/runtime/LanguageValue.h"
#include "toolbox/Types.h"

#include <cstdint>

#pragma pack(push, 2)
struct VariableRef {
    uint8_t name[32] = {};
    int32_t elementIndex = -1;
    int32_t secondIndex = -1;
    uint8_t scope = 0;
    uint8_t spare = 0;
    uint32_t callFrame = 0;
};
#pragma pack(pop)
static_assert(sizeof(VariableRef) == 46, "the variable reference record is 46 bytes");

VariableRef MakeVariableRef(ConstStringPtr name, int32_t elementIndex, uint8_t scope, uint32_t callFrame);

// A reference made afresh each time its line runs, from a name token the line keeps:
// the entry the token resolved is taken for the reference, so that the command's first
// access to it needs no search.
void ResolveVariableRefFrom(const VariableRef& ref, const void* token);

bool GetVariableRefValue(const VariableRef& ref, LanguageValue& out);
bool SetVariableRefValue(const VariableRef& ref, LanguageValue& value);
// The pending element of an array, deep-copied.
void FetchPendingArrayElement(const LanguageValue& array, LanguageValue& out);
// After a read through a reference: clears a deep-copied element; a whole variable
// shares the variable's handles and is only forgotten.
void ReleaseFetchedValue(const VariableRef& ref, LanguageValue& value);

// Marks the variable as keeping its type (a declaration): an assignment it cannot take
// leaves its value. False when there is no such variable.
bool MarkVariableRefTyped(const VariableRef& ref);

// A whole variable that holds a text takes these characters into its own text body
// (resized in place, no new handle), counted as a change as an assignment is. False,
// with nothing changed, when the reference or the variable's value is of another form
// or the body cannot grow: the caller then stores the general way.
bool StoreTextInPlace(const VariableRef& ref, const void* bytes, int32_t length);

bool SetVariableRefConverted(const VariableRef& ref, const LanguageValue& value, bool loose);
bool SetVariableRefString(const VariableRef& ref, ConstStringPtr s);
bool SetVariableRefTextHandle(const VariableRef& ref, Handle text);
bool SetVariableToLong(const VariableRef& ref, int32_t value);
bool SetVariableRefReal(const VariableRef& ref, double value);
bool SetVariableRefTime(const VariableRef& ref, int32_t seconds);
bool SetVariableRefBoolean(const VariableRef& ref, uint8_t value);
bool SetVariableRefDate(const VariableRef& ref, int16_t day, int16_t month, int16_t year);
int32_t GetVariableRefLong(const VariableRef& ref);

// Process variables by name (call frame 0) and interprocess ones.
bool GetProcessVariable(ConstStringPtr name, LanguageValue& out);
bool SetProcessVariable(ConstStringPtr name, LanguageValue& value);
bool SetInterprocessVariable(ConstStringPtr name, LanguageValue& value);

// "FLDdelimit" and "RECdelimit" (defaults 9 and 13) and "DOCUMENT".
void GetDelimiterCharacters(uint8_t* fieldDelimiter, uint8_t* recordDelimiter);
void SetDelimiterVariables(uint8_t fieldDelimiter, uint8_t recordDelimiter);
void SetDocumentVariable(ConstStringPtr path);

// Compiled-code references become address references; without compiled code a
// reference stays as it is.
VariableRef ResolveCompiledVariableRef(const VariableRef& ref);
bool SameVariableRef(const VariableRef& a, const VariableRef& b);
