// Record locks: per table and record number, the number of the process that holds
// the record for modification. Pages of 512 signed 16-bit entries (made on demand,
// zero-filled) cover 512 numbers each: 0 free, p > 0 locked by process p, -p locked
// by process p through the complemented number, which only a release through the
// complemented number clears. Temporary numbers (from 18,000,000) are never locked.
// The table is shared by every process; the scheduler's cooperative switching alone
// keeps its updates whole.
#pragma once

#include "engine/records/BTree.h" // kFirstTemporaryRecord

#include "toolbox/Types.h"

#include <cstdint>

inline constexpr int32_t kLockPageEntries = 512;

// True when the current process holds the lock afterwards. A negative number locks
// the complement (-number - 1) with the negated process number.
bool LockRecord(int16_t table, int32_t number);
// Releases the current process's lock; inside a transaction a record with an entry in
// its maps (saved, changed or deleted there) keeps it until the transaction ends.
void UnlockRecord(int32_t number, int16_t table);
// The same for the plain lock of a given process (a process that ends).
void UnlockRecordOf(int16_t process, int32_t number, int16_t table);
// Every plain lock of a process in a table, but for the records its transaction
// holds and the caller's loaded, writable current record.
void UnlockProcessRecords(int16_t table, int16_t process);
// An ended process's lock of a record through its complement.
void UnlockComplementOf(int16_t process, int32_t number, int16_t table);
// One table, or every table with 0.
void UnlockProcessRecordsInTables(int16_t table, int16_t process);
// The end of a process: every lock it holds in any table goes, complemented ones too,
// and a page left all free is freed.
void ReleaseEndingProcessLocks(int16_t process);
// Process 0: the locked records of the table; else with own those of the process,
// without own those of other processes.
int32_t CountRecordLocks(int16_t table, int16_t process, bool own);
// The process holding a record (0: none), whatever the sign of its lock.
int16_t RecordLocker(int16_t table, int32_t number);
// The process a refused lock met (0: memory ran out).
int16_t LastLocker();
// Sizes a table's page table to its slot count (pages beyond are freed).
void ResizeLockPageTable(int16_t table, int32_t slots);
int32_t LockPagesOf(int16_t table);
// The internal dialog "messdejaoccupe2": the message, and the name of the process that
// holds the record (empty for 0).
void ShowRecordInUseDialog(ConstStringPtr message, int16_t process);
// Tells the user why the table's current record cannot be modified: the table is
// read-only here, another process holds it, or neither ('STR#' 176, items 1 to 3).
void ExplainRecordNotModifiable(int16_t table);
// Forgets every lock (closing the database, tests).
void DropRecordLocks();
