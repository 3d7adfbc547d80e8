// The language's named constants: one table built once at start from every '7QK#'
// resource of the open resource files (the program's own lists and those of
// plug-ins). An item is a name, ":", a value and optionally ":" and a type letter
// (i or l a long, r a real, s a string of up to 80 characters, t a text; none: a
// long). A constant's entry keeps its resource number and item number in its
// counter word (number << 16 | item).
//
// Code names a constant by name or by a coded reference (the byte 2, the resource
// number and the item, in host order), which reads the item's name from the resource
// chain.
#pragma once

#include "language/runtime/LanguageValue.h"
#include "toolbox/Types.h"

#include <cstdint>

class V7QVariables;

// Builds the table from the resource chain and installs it for the interpreter
// (replacing an earlier one).
V7QVariables* BuildConstantsTable();
// Releases the table; constants read undefined afterwards.
void ReleaseSharedVariables();

// The name of item `item` of constants resource `id`: its text up to the first ":".
// False when the resource or the item is missing.
bool ConstantItemName(int16_t id, int16_t item, StringPtr out);
// The value of a constant named in code (a name or a coded reference); undefined
// when there is no such constant.
void LookUpNamedConstant(ConstStringPtr name, LanguageValueRecord& out);
// Where a constant came from; false when the table has no such name.
bool ConstantSource(ConstStringPtr name, int16_t* id, int16_t* item);
