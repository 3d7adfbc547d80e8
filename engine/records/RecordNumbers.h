// Record numbers: a record's place in its table's address table, 0 to 16,777,214. The
// numbers of deleted records are chained through the address table itself (an entry
// -(n + 1) links to n, 17,000,001 ends the chain); a number handed to a new record is
// pushed on that chain and reserved for the process, and leaves it only when the record
// is saved, so a number never saved simply stays free. Inside a transaction a new
// record gets a temporary number from 18,000,000, private to the process.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int32_t kFreeRecordListEnd = 17000000;
inline constexpr int32_t kRecordNumberLimit = 0xFFFFFF;
inline constexpr int16_t kTableFull = -9997;
inline constexpr int16_t kNoPrivilege = -9991;

struct RecordReservation {
    int32_t record = 0;
    int16_t process = 0;
};
// The numbers given to new records not saved yet, per table, shared by every process.
std::vector<RecordReservation>& TableReservations(int16_t table);
void DropAllReservations();

// A number for a new record of the table, reserved for the current process; -3 when
// none could be given (the error reported).
int32_t NewRecordNumber(int16_t table, int32_t wanted = -1);
// Unlinks a free number no process reserved (the first, or exactly the wanted one);
// -1 when there is none.
int32_t TakeFreeRecordNumber(int16_t table, int32_t wanted = -1);
// A saved record's number leaves the free list and its reservation.
void UnlinkFreeRecordNumber(int16_t table, int32_t record);
bool IsRecordReserved(int16_t table, int32_t record);
bool AddReservation(int16_t table, int32_t record);
void CancelReservation(int16_t table, int32_t record);
void DropProcessReservations(int16_t table, int16_t process);
// A new record's number whose save failed: when it is the table's last slot, at the
// head of the free list where the numbering put it, the slot goes again (the table
// keeps no slot for a record that was never saved).
void ReleaseUnsavedRecordNumber(int16_t table, int32_t record);
// Pushes a deleted record's number on the free list.
void PushFreeRecordNumber(int16_t table, int32_t record);

// The structure's table properties ('PR7Q' 0): per table the groups that may load,
// save, add, delete and own its records (0: everybody).
struct TableGroups {
    int16_t load = 0, save = 0, add = 0, remove = 0, owner = 0;
    bool invisible = false;
    bool secureDeleteOff = false;
};
TableGroups TablePropertiesOf(int16_t table);
// Bit 6 of the option byte at +2: deletion control through relations.
bool DeletionControlOn();
// Bit 7 of the same byte: record entry opens a transaction of its own for each record.
bool AutomaticTransactionsOn();
