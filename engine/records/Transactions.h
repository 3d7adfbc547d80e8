// Transactions: a process saves and deletes records into maps of its own instead of
// the data file. Per table two three-level maps (bits 16-23, 8-15, 0-7 of the number;
// levels of 256 eight-byte slots, kind 13) hold the existing records and the new ones
// (by temporary number - 18,000,000). A slot is 0 (none), -1 (deleted; in the new map:
// a number given but not saved), an even value (the handle of a cached record whose
// first word is where it last went in the transaction file, 0 never) or an odd value
// v (the image lies in the transaction file at v - 1, as a 32-bit length and the
// cached record's bytes). Validation replays every entry as an ordinary save or
// delete; cancellation throws the maps away and releases the locks.
//
// The transaction file "$<process>$.trs" (type 'TRNS') lies in the program's private
// temporary folder (or a private 0700 folder in the database's temporary folder), made
// with O_CREAT|O_EXCL|O_NOFOLLOW and mode 0600. It also takes the pages of the
// process's private index trees when the purge needs their memory: a 32-bit length and
// the page block, the page-table slot then holding the offset + 1.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>

inline constexpr int32_t kTemporaryRecordBase = 18000000;
inline constexpr int16_t kValidationFailed = 9444;
inline constexpr int16_t kTransactionOutOfMemory = 9445;
inline constexpr uint64_t kSlotDeleted = ~uint64_t(0);

inline constexpr uint32_t kTransactionFileType = 0x54524E53; // 'TRNS'

// The engine's hold: while it is set no transaction starts (those that run go on).
void SetEngineHold(bool on);
bool EngineHold();

void StartTransaction(bool exclusive);
// The pending error afterwards: 0, 9444, 9445 or the first record's own code.
int16_t ValidateTransaction(bool keepImages);
// Whether every entry of the process's transaction can still be replayed (each record
// it deletes still stored, each image readable): checked before a replay that must
// be all or nothing.
bool TransactionReplayable();
void CancelTransaction();
// The cancel for a given process (one that ends: its maps, locks and file go, and it
// gives up the ownership); with wait, it first waits while another process owns the
// transaction lock.
void CancelTransactionOf(int16_t process, bool wait);
bool InTransaction();
bool InTransactionOf(int16_t process);
// Whether the process is in a transaction whose maps hold an entry for the record
// (saved, changed or deleted there): its lock then stays until the transaction ends.
bool TransactionHoldsRecord(int16_t process, int32_t number, int16_t table);
int16_t TransactionOwner();

bool SetTransactionEntry(int32_t number, int16_t table, uint64_t value);
// The slot of a record; an odd slot is read back first (not for a negative number,
// which reads the slot of -number as it stands). 0 when none or unreadable.
uint64_t ReadTransactionImage(int32_t number, int16_t table);
// A temporary number for a new record of the table, from 18,000,000.
int32_t NextTemporaryRecordNumber(int16_t table);
// How many temporary numbers the process's transaction gave for the table.
int32_t TransactionRecordCount(int16_t table);
bool OpenTransactionFile();
void TransactionOutOfMemory();
void PushCurrentRecords(bool keep);
void PopCurrentRecords(bool keep);
void FreeTransactionLists();
struct EngineProcess;
void FreeTransactionListsOf(EngineProcess& process);
// Where the transaction files go; empty when no private folder can be had.
std::string GetTemporaryFolder();
// The transaction file of a process ("" when it has none).
std::string TransactionFilePath(int16_t process);

// The purge's last resort: writes the images of every process's maps to its file
// (not the current records'); bytes freed.
int32_t SpillTransactionImages(int32_t wanted);
// The purge's step after the images: the unpinned pages of every transaction's private
// index trees go to its file (a page unchanged since it was read back only gets its
// old place back in the slot); bytes freed.
int32_t SpillTransactionPages(int32_t wanted);
// The open transaction file as the index pages reach it: bytes appended at its end
// (their offset out), and bytes read back from the current process's file.
int16_t AppendToTransactionFile(const void* bytes, int32_t count, int32_t* position);
int16_t ReadFromTransactionFile(int32_t position, void* buffer, int32_t count);
// Forgets every process's transaction (closing the database, tests).
void DropTransactions();
struct CacheUsage;
// What the transactions of every process in one hold of a table in the cache heap: the
// record images under its two maps, and the maps' own levels.
void TableTransactionCacheUsage(int16_t table, CacheUsage& data, CacheUsage& pages);
