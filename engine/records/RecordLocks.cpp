/*
 * Keeps one 16-bit entry per record number in pages held sparsely for each table, with 0 for a
 * free record and otherwise the number of the process that locked it. The sign tells how the lock
 * was taken: positive through a plain record number, negative through a complemented one (-n - 1).
 * Locking and unlocking reach their entry through EntryFor, while the bulk releases walk the
 * pages. Beside the entries runs a lock count per process and table, which the bulk releases set
 * anew. A page emptied by a single unlock is only remembered, and a later lock on another page
 * frees or reuses it.
 */
#include "engine/records/RecordLocks.h"

#include "app/ProcessLaunch.h"
#include "app/ProcessTable.h"
#include "framework/text/IndexedStrings.h"
#include "host/DialogProvider.h"
#include "support/dialogs/AlertDialogs.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/Transactions.h"

#include <cstring>
#include <map>
#include <vector>

namespace {

// Slot k of pages covers the records from k * kLockPageEntries on; a null slot means that none of
// them is locked. lastCleared is the page of the latest unlock, or -1. It is only a hint, since
// the page may still hold other locks, so it is tested for zeros before it is given up.
struct TableLocks {
    std::vector<Handle> pages;
    int32_t lastCleared = -1;
};

std::map<int16_t, TableLocks>& Locks()
{
    static std::map<int16_t, TableLocks> locks;
    return locks;
}

// The process that stood in the way of the last refused LockRecord, or 0 when memory was short. A
// successful lock leaves it as it was.
int16_t gLocker = 0;
constexpr int32_t kPageBytes = kLockPageEntries * 2;

// The handle is dereferenced on each call, because a pointer into the cache heap holds only until
// that heap next allocates.
int16_t* Entries(Handle page) { return reinterpret_cast<int16_t*>(*page); }

bool PageEmpty(Handle page)
{
    // Compared with a page of zeros by the library's wide compare: the emptied page is
    // looked at on almost every lock of a record elsewhere.
    static const uint8_t zeros[kPageBytes] = {};
    return std::memcmp(*page, zeros, kPageBytes) == 0;
}

void FreePage(TableLocks& t, int32_t k)
{
    // The slot is set to null with the disposal, so a second call for the same page does nothing.
    if (k >= 0 && k < int32_t(t.pages.size()) && t.pages[size_t(k)] != nullptr) {
        DisposeCacheHandle(t.pages[size_t(k)]);
        t.pages[size_t(k)] = nullptr;
    }
}

// A page left all zero by an earlier release goes once a lock lands elsewhere; when
// that lock needs a page of its own (`wanted`), the zero page becomes it, so that a
// walk over records far apart neither allocates nor clears a page for each.
Handle FreeLastClearedUnless(TableLocks& t, int32_t k, bool wanted = false)
{
    Handle reused = nullptr;
    // The page about to be locked is spared even when it is all zero: unlocking one record and
    // locking its neighbour keeps the same page.
    if (t.lastCleared >= 0 && t.lastCleared != k) {
        int32_t old = t.lastCleared;
        if (old < int32_t(t.pages.size()) && t.pages[size_t(old)] != nullptr && PageEmpty(t.pages[size_t(old)])) {
            if (wanted) {
                reused = t.pages[size_t(old)];
                t.pages[size_t(old)] = nullptr;
            } else {
                FreePage(t, old);
            }
        }
        t.lastCleared = -1;
    }
    return reused;
}

// Gives null when the record has no page and make is false, or when no page can be allocated. The
// record number must not be negative; the callers turn complemented numbers round first.
int16_t* EntryFor(int16_t table, int32_t record, bool make)
{
    TableLocks& t = Locks()[table];
    int32_t k = record / kLockPageEntries;
    if (k >= int32_t(t.pages.size())) {
        if (!make)
            return nullptr;
        t.pages.resize(size_t(k) + 1, nullptr);
    }
    if (t.pages[size_t(k)] == nullptr) {
        if (!make)
            return nullptr;
        Handle page = FreeLastClearedUnless(t, k, true);
        if (page == nullptr) {
            page = NewCacheHandle(kPageBytes, kCacheKindUnassigned);
            if (page == nullptr)
                return nullptr;
            // Zero means unlocked, so a new page has to start cleared. A reused one was just found
            // to be all zero and skips this.
            std::memset(*page, 0, kPageBytes);
        }
        t.pages[size_t(k)] = page;
    } else if (make) {
        FreeLastClearedUnless(t, k);
    }
    // The address is taken last, after any allocation or disposal above.
    return Entries(t.pages[size_t(k)]) + record % kLockPageEntries;
}

// A number below 1 becomes 1, since a mark of 0 would read as a free record.
int16_t Me() { return CurrentProcessNumber() > 0 ? CurrentProcessNumber() : int16_t(1); }

} // namespace

// For process 3, record 5 is marked 3, and -6 names the same record 5 but marks it -3. Locking
// again with the same mark succeeds without being counted twice, so one unlock ends it. The other
// mark is refused even to the same process, and gLocker then names that process itself.
bool LockRecord(int16_t table, int32_t number)
{
    int16_t me = Me();
    int16_t mark = me;
    if (number < 0) {
        number = -number - 1;
        mark = int16_t(-me);
    }
    // Temporary records have no entries: locking them succeeds at once and unlocking them does
    // nothing.
    if (number >= kFirstTemporaryRecord)
        return true;
    int16_t* entry = EntryFor(table, number, true);
    if (entry == nullptr) {
        gLocker = 0;
        return false;
    }
    if (*entry == mark)
        return true;
    if (*entry != 0) {
        gLocker = int16_t(*entry < 0 ? -*entry : *entry);
        return false;
    }
    *entry = mark;
    ++TableState(table).lockCount;
    return true;
}

namespace {

// Clears the lock `mark` holds on a record, counted in `state`; a record the holding
// process's transaction saved or deleted keeps its lock until the transaction ends.
void Unlock(int16_t mark, int16_t transactionProcess, int32_t number, int16_t table, ProcessTableState& state)
{
    int16_t* entry = EntryFor(table, number, false);
    if (entry == nullptr || *entry != mark)
        return;
    if (TransactionHoldsRecord(transactionProcess, number, table))
        return;
    *entry = 0;
    if (state.lockCount > 0)
        --state.lockCount;
    // The page stays allocated here, even if this was its last lock, until a lock lands on another
    // page.
    Locks()[table].lastCleared = number / kLockPageEntries;
}

} // namespace

// The number must come in the form it was locked with: a lock taken through -6 is not released by
// 5, because the marks differ.
void UnlockRecord(int32_t number, int16_t table)
{
    int16_t mark = Me();
    if (number < 0) {
        number = -number - 1;
        mark = int16_t(-mark);
    }
    if (number >= kFirstTemporaryRecord)
        return;
    Unlock(mark, CurrentProcessNumber(), number, table, TableState(table));
}

void UnlockRecordOf(int16_t process, int32_t number, int16_t table)
{
    if (process == CurrentProcessNumber()) {
        UnlockRecord(number, table);
        return;
    }
    if (process <= 0 || number < 0 || number >= kFirstTemporaryRecord || table < 1)
        return;
    // The holder's own count must drop, not the caller's. Its states are indexed by table - 1 and
    // may not reach this table yet.
    std::vector<ProcessTableState>& states = EngineProcessFor(process).tables;
    if (states.size() < size_t(table))
        states.resize(size_t(table));
    Unlock(process, process, number, table, states[size_t(table - 1)]);
}

// Clears the entry only if it is exactly -process; a lock the same process took through the plain
// number stays.
void UnlockComplementOf(int16_t process, int32_t number, int16_t table)
{
    if (number < 0 || number >= kFirstTemporaryRecord)
        return;
    int16_t* entry = EntryFor(table, number, false);
    if (entry != nullptr && *entry == -process)
        *entry = 0;
}

void UnlockProcessRecords(int16_t table, int16_t process)
{
    auto it = Locks().find(table);
    if (it == Locks().end())
        return;
    TableLocks& t = it->second;
    // The caller's loaded, writable current record stays locked; so does every record
    // the holder's transaction saved or deleted.
    const bool caller = process == Me();
    const int16_t transactionProcess = caller ? CurrentProcessNumber() : process;
    int32_t kept = -1;
    if (caller) {
        const ProcessTableState& s = TableState(table);
        if (s.loaded && !s.readOnly && s.currentRecord >= 0)
            kept = s.currentRecord;
    }
    for (int32_t k = int32_t(t.pages.size()) - 1; k >= 0; --k) {
        Handle page = t.pages[size_t(k)];
        if (page == nullptr)
            continue;
        for (int32_t i = kLockPageEntries - 1; i >= 0; --i) {
            const int32_t number = k * kLockPageEntries + i;
            // Fetched anew for each entry, so that no pointer into the page is kept across the
            // call to TransactionHoldsRecord.
            int16_t* e = Entries(t.pages[size_t(k)]) + i;
            // Only positive marks match, so locks through complemented numbers survive. The
            // transaction is asked last, just for entries that would otherwise be cleared.
            if (*e == process && number != kept && !TransactionHoldsRecord(transactionProcess, number, table))
                *e = 0;
        }
        page = t.pages[size_t(k)];
        if (PageEmpty(page))
            FreePage(t, k);
    }
    // The walk has freed every page that was empty, so the hint has nothing left to point at.
    t.lastCleared = -1;
    // What stays counted are the locks kept and those through complemented numbers.
    std::vector<ProcessTableState>& states = EngineProcessFor(process).tables;
    if (table > 0 && size_t(table) <= states.size())
        states[size_t(table - 1)].lockCount = CountRecordLocks(table, process, true);
}

void UnlockProcessRecordsInTables(int16_t table, int16_t process)
{
    // Table 0 stands for all tables that have lock pages.
    if (table != 0) {
        UnlockProcessRecords(table, process);
        return;
    }
    // The table numbers are copied first, so the releases do not run inside a walk over the map.
    std::vector<int16_t> tables;
    for (const auto& entry : Locks())
        tables.push_back(entry.first);
    for (int16_t t : tables)
        UnlockProcessRecords(t, process);
}

// Unlike UnlockProcessRecords, this clears both signs and spares neither the current record nor
// those a transaction holds. The counts can therefore simply become 0.
void ReleaseEndingProcessLocks(int16_t process)
{
    if (process <= 0)
        return;
    for (auto& [table, t] : Locks()) {
        for (int32_t k = 0; k < int32_t(t.pages.size()); ++k) {
            Handle page = t.pages[size_t(k)];
            if (page == nullptr)
                continue;
            int16_t* e = Entries(page);
            for (int32_t i = 0; i < kLockPageEntries; ++i)
                if (e[i] == process || e[i] == -process)
                    e[i] = 0;
            if (PageEmpty(page)) {
                FreePage(t, k);
                if (t.lastCleared == k)
                    t.lastCleared = -1;
            }
        }
    }
    if (EngineProcess* p = FindEngineProcess(process))
        for (ProcessTableState& s : p->tables)
            s.lockCount = 0;
}

// With entries 3, -3 and 5, process 3 gets 2 when own is true and 1 when it is false; process 0
// counts all 3 either way.
int32_t CountRecordLocks(int16_t table, int16_t process, bool own)
{
    auto it = Locks().find(table);
    if (it == Locks().end())
        return 0;
    int32_t count = 0;
    for (Handle page : it->second.pages) {
        if (page == nullptr)
            continue;
        const int16_t* e = Entries(page);
        for (int32_t i = 0; i < kLockPageEntries; ++i) {
            if (e[i] == 0)
                continue;
            int16_t holder = int16_t(e[i] < 0 ? -e[i] : e[i]);
            if (process == 0 || (own ? holder == process : holder != process))
                ++count;
        }
    }
    return count;
}

// Gives the holder without its sign, or 0 for a free, temporary or negative number. It looks up
// with find, so asking never adds a table to the map.
int16_t RecordLocker(int16_t table, int32_t number)
{
    if (number < 0 || number >= kFirstTemporaryRecord)
        return 0;
    auto it = Locks().find(table);
    if (it == Locks().end())
        return 0;
    int32_t k = number / kLockPageEntries;
    if (k >= int32_t(it->second.pages.size()) || it->second.pages[size_t(k)] == nullptr)
        return 0;
    int16_t v = Entries(it->second.pages[size_t(k)])[number % kLockPageEntries];
    return int16_t(v < 0 ? -v : v);
}

int16_t LastLocker() { return gLocker; }

void ResizeLockPageTable(int16_t table, int32_t slots)
{
    TableLocks& t = Locks()[table];
    // Rounded up, so that a partly used last page is kept: kLockPageEntries + 1 slots need 2
    // pages.
    size_t pages = size_t((slots + kLockPageEntries - 1) / kLockPageEntries);
    // Freed before the resize, which would drop the handles without disposing of their blocks.
    for (size_t k = pages; k < t.pages.size(); ++k)
        FreePage(t, int32_t(k));
    t.pages.resize(pages, nullptr);
    if (t.lastCleared >= int32_t(pages))
        t.lastCleared = -1;
}

// Counts allocated pages, including an emptied one that has not yet been given up.
int32_t LockPagesOf(int16_t table)
{
    auto it = Locks().find(table);
    if (it == Locks().end())
        return 0;
    int32_t n = 0;
    for (Handle page : it->second.pages)
        n += page != nullptr;
    return n;
}

void DropRecordLocks()
{
    // The pages lived in the cache heap, which goes with them.
    Locks().clear();
    gLocker = 0;
}

namespace {
constexpr int16_t kNotModifiableList = 176;
constexpr int16_t kReadOnlyItem = 1, kInUseItem = 2, kOtherItem = 3;
} // namespace

// The message is a Pascal string, its length in byte 0. The name stays empty when process is 0 or
// no longer has a live user entry.
void ShowRecordInUseDialog(ConstStringPtr message, int16_t process)
{
    std::string name;
    if (const taskuser* user = process > 0 ? LiveTaskUser(process) : nullptr)
        name.assign(reinterpret_cast<const char*>(user->name + 1), user->name[0]);
    DialogVariables variables { { "mess0", std::string(reinterpret_cast<const char*>(message + 1), message[0]) },
                                { "mess3", name } };
    RunFormDialog("messdejaoccupe2", variables);
}

void ExplainRecordNotModifiable(int16_t table)
{
    const ProcessTableState& state = TableState(table);
    uint8_t text[256] = {};
    if (state.tableReadOnly) {
        GetIndexedString(text, kNotModifiableList, kReadOnlyItem);
        AlertDialog(text);
        return;
    }
    const int16_t locker = state.currentRecord >= 0 ? RecordLocker(table, state.currentRecord) : int16_t(0);
    // An address above 0 is enough for this answer even when no lock is found; the dialog then
    // shows no user name.
    if (locker != 0 || state.address > 0) {
        GetIndexedString(text, kNotModifiableList, kInUseItem);
        ShowRecordInUseDialog(text, locker);
        return;
    }
    GetIndexedString(text, kNotModifiableList, kOtherItem);
    AlertDialog(text);
}
