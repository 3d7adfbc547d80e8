// The tokeniser of text typed or built at run time (the command that executes a
// text, table and object formulas, code built line by line): 8-bit Mac Roman text
// becomes one tokenised line. Nothing fails: a name that resolves to nothing, a bad
// field reference or an over-long name is kept as text in the line.
//
// Single-byte text only: the double-byte scanner is not built.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

// `defaultFields`: the field array of the default table (may be null). With
// `unboundTable` a field written without its table gets table 0, else the calling
// process's default table. `line` must exist; it is emptied first. False when the
// tokens do not fit in a line (32,767 bytes) or memory ran out: the line is then
// empty and the last-error word holds the memory error.
bool TokeniseText(Handle defaultFields, Handle line, Handle text, int32_t length, bool unboundTable);
// The same for text in memory.
bool TokeniseBytes(Handle defaultFields, Handle line, const uint8_t* text, int32_t length, bool unboundTable);
// The first token of the text (tokenised without a default table, unbound); when it
// is not a field token its field, table and path count are 0. `token`: 88 bytes.
void ParseFieldReferenceText(ConstStringPtr text, uint8_t* token);
