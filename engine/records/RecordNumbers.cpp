/*
 * Hands out record numbers, keeps the chain of free ones, remembers which are promised to unsaved
 * records, and reads the table properties. Outside a transaction NewRecordNumber takes a number
 * off the chain or adds a slot, reserves it, then pushes it back at the head, so an abandoned save
 * loses nothing. A successful save calls UnlinkFreeRecordNumber; a failed one must cancel the
 * reservation first and only then call ReleaseUnsavedRecordNumber. The reservation lists are
 * shared by the processes, each entry carrying its owner's number.
 */
#include "engine/records/RecordNumbers.h"

#include "app/ProcessTable.h"
#include "engine/database/DataFileRoutines.h"
#include "engine/records/BTree.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/services/EngineServices.h"

#include <cstdlib>
#include <map>
#include <cstring>
#include <vector>

namespace {

constexpr int16_t kAddRefused = 64;
constexpr int16_t kNumberRefused = 25;
constexpr int32_t kReservationStep = 16;

// The next number of the chain after an entry (readers take |value| - 1).
int32_t NextFree(int32_t entry)
{
    // A link to n is stored as -(n + 1), so -8 leads to 7 and -17,000,001 leads to 17,000,000, the
    // end mark. Larger results are cut to the end mark, which lets the walks test a single value.
    int32_t next = std::abs(entry) - 1;
    return next >= kFreeRecordListEnd ? kFreeRecordListEnd : next;
}

// The value comes back even after an error, which has been reported by then, so a caller must look
// at ok before using it.
int32_t AddressEntry(int32_t record, int16_t table, bool* ok)
{
    int32_t size = 0;
    int16_t error = 0;
    int32_t value = gEngineDataFile.ReadRecordAddress(record, table, &size, &error);
    *ok = error == 0;
    if (!*ok)
        ReportEngineError(error);
    return value;
}

bool WriteEntry(int32_t record, int16_t table, int32_t value)
{
    int16_t err = gEngineSave.WriteRecordAddress(record, table, value, 0);
    if (err != 0)
        ReportEngineError(err);
    return err == 0;
}

// Unlinks `record`, whose predecessor on the chain is `previous` (-1: the head).
void Unlink(int16_t table, int32_t previous, int32_t entry)
{
    // The head is kept as a plain number and has to be decoded, while a predecessor can take over
    // the removed entry as it stands. With the chain 5, 9, 2, the entry of 9 is -3; written at 5,
    // it makes 5 link to 2. The removed number's own entry is not touched.
    if (previous == -1) {
        gEngineSave.SetFreeListHead(table, NextFree(entry));
        MarkTableChanged(table);
    } else {
        WriteEntry(previous, table, entry);
    }
}

std::map<int16_t, std::vector<RecordReservation>>& AllReservations()
{
    static std::map<int16_t, std::vector<RecordReservation>> all;
    return all;
}

// The table asked last and its list: a save asks for the same one several times, and a
// map's element stays where it is until the map is cleared.
struct LastReservations {
    // Table 0 stands for nothing remembered, since Reservations refuses numbers below 1.
    int16_t table = 0;
    std::vector<RecordReservation>* list = nullptr;
};
LastReservations gLastReservations;

std::vector<RecordReservation>* Reservations(int16_t table)
{
    if (table < 1)
        return nullptr;
    if (gLastReservations.table != table || gLastReservations.list == nullptr)
        gLastReservations = { table, &AllReservations()[table] };
    return gLastReservations.list;
}

// The last element fills the hole, so the order of the list is not kept. A loop running from the
// end may go on after a drop: what lands at i has been looked at already.
void DropAt(std::vector<RecordReservation>& list, size_t i)
{
    list[i] = list.back();
    list.pop_back();
}

} // namespace

std::vector<RecordReservation>& TableReservations(int16_t table) { return AllReservations()[table]; }

void DropAllReservations()
{
    // The remembered pointer leads into the map and would dangle after the clear, so it goes
    // first.
    gLastReservations = {};
    AllReservations().clear();
}

// A kept number counts as reserved whichever process holds it. A temporary number counts for its
// own process alone, because two processes in transactions can both be using 18,000,000.
bool IsRecordReserved(int16_t table, int32_t record)
{
    std::vector<RecordReservation>* list = Reservations(table);
    if (list == nullptr)
        return false;
    int16_t me = CurrentProcessNumber();
    for (size_t i = list->size(); i-- > 0;) {
        const RecordReservation& r = (*list)[i];
        if (r.record == record && (record < kFirstTemporaryRecord || r.process == me))
            return true;
    }
    return false;
}

bool AddReservation(int16_t table, int32_t record)
{
    std::vector<RecordReservation>* list = Reservations(table);
    if (list == nullptr)
        return false;
    // Room grows by steps of 16: a full list of 16 entries is given room for 32.
    if (list->size() == list->capacity())
        list->reserve((list->size() / kReservationStep + 1) * kReservationStep);
    list->push_back({ record, CurrentProcessNumber() });
    return true;
}

// For a kept number the last matching entry decides: it goes if it belongs to the current process,
// and the search ends either way. For a temporary number the search passes over other processes'
// entries until it meets its own. The value -3, NewRecordNumber's answer for failure, is accepted
// and does nothing.
void CancelReservation(int16_t table, int32_t record)
{
    std::vector<RecordReservation>* list = Reservations(table);
    if (list == nullptr || record == -3)
        return;
    int16_t me = CurrentProcessNumber();
    for (size_t i = list->size(); i-- > 0;) {
        const RecordReservation& r = (*list)[i];
        if (r.record != record)
            continue;
        if (record < kFirstTemporaryRecord) {
            if (r.process == me)
                DropAt(*list, i);
            return;
        }
        if (r.process == me) {
            DropAt(*list, i);
            return;
        }
    }
}

void DropProcessReservations(int16_t table, int16_t process)
{
    std::vector<RecordReservation>* list = Reservations(table);
    if (list == nullptr)
        return;
    for (size_t i = list->size(); i-- > 0;)
        if ((*list)[i].process == process)
            DropAt(*list, i);
}

// The number returned is off the chain but not yet reserved; NewRecordNumber does that next.
int32_t TakeFreeRecordNumber(int16_t table, int32_t wanted)
{
    int32_t number = gEngineSave.FreeListHead(table);
    // An empty list, the usual case while records are only added: nothing to walk.
    if (number == kFreeRecordListEnd || number < 0)
        return -1;
    int32_t previous = -1;
    int32_t slots = gEngineDataFile.RecordSlotCount(table);
    // A chain longer than the table is damaged: the walk stops there.
    for (int32_t steps = 0; number != kFreeRecordListEnd && number >= 0 && steps <= slots; ++steps) {
        bool ok = false;
        int32_t entry = AddressEntry(number, table, &ok);
        // A link is negative even for number 0, stored as -1. An entry of 0 or more is therefore
        // no link, and the walk gives up rather than follow it.
        if (!ok || entry >= 0)
            return -1;
        // Numbers promised to unsaved records are still on the chain, so they must be stepped over
        // here or two records would get the same one.
        if (!IsRecordReserved(table, number) && (wanted == -1 || number == wanted)) {
            Unlink(table, previous, entry);
            return number;
        }
        previous = number;
        number = NextFree(entry);
    }
    return -1;
}

void UnlinkFreeRecordNumber(int16_t table, int32_t record)
{
    std::vector<RecordReservation>* list = Reservations(table);
    if (list == nullptr)
        return;
    // The reservation that makes the number the process's, the one a cancel drops: the
    // last one of a kept number whoever holds it, the process's own of a temporary one.
    const int16_t me = CurrentProcessNumber();
    // The decrement in the test wraps the index to size_t(-1) when nothing matches, which is what
    // the check after the loop looks for.
    size_t at = list->size();
    while (at-- > 0) {
        const RecordReservation& r = (*list)[at];
        if (r.record == record && (record < kFirstTemporaryRecord || r.process == me))
            break;
    }
    if (at == size_t(-1))
        return;
    // Temporary numbers never go on the chain, so only their reservation has to be dropped.
    if (record < kFirstTemporaryRecord) {
        int32_t number = gEngineSave.FreeListHead(table);
        int32_t previous = -1;
        // A number given just now is still at the head: no walk.
        int32_t slots = number == record ? 0 : gEngineDataFile.RecordSlotCount(table);
        // With slots at 0 the test still lets one step through, which is all a number at the head
        // needs.
        for (int32_t steps = 0; number != kFreeRecordListEnd && number >= 0 && steps <= slots; ++steps) {
            bool ok = false;
            int32_t entry = AddressEntry(number, table, &ok);
            if (!ok || entry >= 0)
                break;
            if (number == record) {
                Unlink(table, previous, entry);
                break;
            }
            previous = number;
            number = NextFree(entry);
        }
    }
    // What an error report ran may have changed the list: then it is searched again.
    list = Reservations(table);
    const bool same = at < list->size() && (*list)[at].record == record &&
                      (record < kFirstTemporaryRecord || (*list)[at].process == me);
    if (same) {
        // A number reserved by another process leaves the chain all the same, but that process
        // keeps its reservation.
        if ((*list)[at].process == me)
            DropAt(*list, at);
    } else {
        CancelReservation(table, record);
    }
}

void PushFreeRecordNumber(int16_t table, int32_t record)
{
    int32_t head = gEngineSave.FreeListHead(table);
    // The entry is written before the head moves, so a failed write leaves the old chain whole.
    // Pushing 9 while the head is 4 stores -5 at 9 and makes 9 the head; on an empty list the
    // entry is -17,000,001.
    if (WriteEntry(record, table, -(head + 1))) {
        gEngineSave.SetFreeListHead(table, record);
        MarkTableChanged(table);
    }
}

// Takes back only the slot at the very end of the table. With 10 slots, number 9 must be at the
// head of the chain and free of any reservation; the head then passes to its successor and the
// count becomes 9. Any other number simply stays on the chain.
void ReleaseUnsavedRecordNumber(int16_t table, int32_t record)
{
    if (record < 0 || record >= kFirstTemporaryRecord || ProcessInTransaction() || IsRecordReserved(table, record))
        return;
    const int32_t slots = gEngineDataFile.RecordSlotCount(table);
    if (record != slots - 1 || gEngineSave.FreeListHead(table) != record)
        return;
    bool ok = false;
    int32_t entry = AddressEntry(record, table, &ok);
    if (!ok || entry >= 0)
        return;
    gEngineSave.SetFreeListHead(table, NextFree(entry));
    gEngineSave.SetRecordSlotCount(table, record);
    MarkTableChanged(table);
}

int32_t NewRecordNumber(int16_t table, int32_t wanted)
{
    EngineProcess& ep = CurrentEngineProcess();
    TableGroups groups = TablePropertiesOf(table);
    if (!gEngineLater.UserInGroup(groups.add)) {
        gEngineSave.ReportDataError(kAddRefused, kNoPrivilege, table, -1);
        ReportEngineError(kNoPrivilege);
        return -3;
    }
    BeginEngineWrite();
    int32_t number = -3;
    int16_t error = 0;
    int32_t slots = gEngineDataFile.RecordSlotCount(table);
    bool newSlot = false;
    if (ProcessInTransaction()) {
        ProcessTableState& state = TableState(table);
        if (state.temporaryCounter + slots < kRecordNumberLimit) {
            // The transaction's own counter starts again with every transaction.
            int32_t given = gEngineSave.NextTemporaryNumber(table);
            if (given >= 0) {
                number = given;
            } else {
                // With no number handed back by NextTemporaryNumber, the next one follows from the
                // counter: a counter of 2 gives 18,000,002.
                number = kFirstTemporaryRecord + state.temporaryCounter;
                gEngineSave.SetTransactionEntry(number, table, nullptr, true);
            }
            state.temporaryCounter += 1;
            AddReservation(table, number);
        } else {
            error = kTableFull;
        }
    } else {
        number = TakeFreeRecordNumber(table, wanted);
        if (number < 0 && !ep.abortFlag) {
            number = slots;
            // The count is also the next number, so 16,777,214 is the last one given.
            if (number >= kRecordNumberLimit) {
                error = kTableFull;
                number = -3;
            } else {
                gEngineSave.SetRecordSlotCount(table, number + 1);
                MarkTableChanged(table);
                gEngineSave.ResizeLockPageTable(table);
                newSlot = true;
            }
        }
        if (number >= 0 && !ep.abortFlag) {
            // Reserved before it is pushed, the number cannot be handed out again from the chain.
            // The push puts it at the head, even if it was taken from the middle, so a save that
            // follows at once finds it without a walk.
            AddReservation(table, number);
            PushFreeRecordNumber(table, number);
        }
    }
    EndEngineWrite();
    if (error == 0 && ep.abortFlag)
        error = ep.pendingError != 0 ? ep.pendingError : int16_t(-39);
    if (error != 0) {
        if (number >= 0)
            CancelReservation(table, number);
        // A slot whose number could not go on the free list (its address page could
        // not be made) goes again: the table keeps no slot without an address.
        const bool unlisted = newSlot && gEngineSave.FreeListHead(table) != number;
        // The slot is withdrawn only if the count is still the one set above; a slot added after
        // it would otherwise be cut off.
        if (unlisted && gEngineDataFile.RecordSlotCount(table) == slots + 1) {
            gEngineSave.SetRecordSlotCount(table, slots);
            MarkTableChanged(table);
        }
        gEngineSave.ReportDataError(kNumberRefused, error, table, -1);
        ep.abortFlag = false;
        ReportEngineError(error);
        return -3;
    }
    return number;
}

// ---- table properties ---------------------------------------------------------------

namespace {

// The entries follow a header of 78 bytes, 14 bytes for each table: table 3 starts at 78 + 28 =
// 106 and its load group is read at 108.
constexpr size_t kPropertiesHeader = 78;
constexpr size_t kPropertiesEntry = 14;

// Copying the bytes avoids an unaligned read. The bounds are the caller's to check.
int16_t Word(const std::vector<uint8_t>& bytes, size_t at)
{
    int16_t v = 0;
    std::memcpy(&v, bytes.data() + at, 2);
    return v;
}

} // namespace

TableGroups TablePropertiesOf(int16_t table)
{
    TableGroups g;
    std::vector<uint8_t> bytes = gEngineSave.TablePropertiesResource();
    if (table < 1 || bytes.size() < kPropertiesHeader)
        return g;
    int16_t count = Word(bytes, 0);
    size_t at = kPropertiesHeader + kPropertiesEntry * size_t(table - 1);
    // A short or damaged resource leaves everybody allowed rather than reading past it.
    if (table > count || at + kPropertiesEntry > bytes.size())
        return g;
    g.load = Word(bytes, at + 2);
    g.save = Word(bytes, at + 4);
    g.add = Word(bytes, at + 6);
    g.remove = Word(bytes, at + 8);
    g.owner = Word(bytes, at + 10);
    g.invisible = bytes[at + 12] != 0;
    g.secureDeleteOff = bytes[at + 13] != 0;
    return g;
}

bool DeletionControlOn()
{
    std::vector<uint8_t> bytes = gEngineSave.TablePropertiesResource();
    // A resource too short to hold the option byte means the option is off.
    return bytes.size() > 2 && (bytes[2] & 0x40) != 0;
}

bool AutomaticTransactionsOn()
{
    std::vector<uint8_t> bytes = gEngineSave.TablePropertiesResource();
    return bytes.size() > 2 && (bytes[2] & 0x80) != 0;
}
