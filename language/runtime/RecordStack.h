// The record stack of each table of a process: the current record pushed aside while
// another one is worked on, and brought back. A pushed stored record stays locked for
// the process through the complement of its number (the pushed mark), so loading
// another record and unloading it never drops the lock of the pushed one.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

// A deep copy of a record buffer: fields' own blocks, subrecord chains and the saved
// copy; null when memory ran out (nothing kept).
Handle DuplicateRecordBuffer(Handle buffer);

// Saves a deep copy of the table's current record with its number, flags, address
// and size; false when memory ran out (nothing changed).
bool PushRecord(int16_t table);
// Unloads the current record and makes the last pushed one current again; false when
// the stack is empty.
bool PopRecord(int16_t table);
int32_t PushedRecordCount(int16_t table);
// Frees every pushed buffer of every table of the current process and releases the
// locks they held.
void DisposePushedRecords();
// The same for a process that has ended.
void DisposePushedRecordsOf(int16_t process);
// Registers the clean-up of an ended process's stack.
void StartRecordStack();
