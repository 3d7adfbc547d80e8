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
