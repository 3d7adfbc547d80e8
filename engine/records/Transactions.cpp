/*
 * Keeps the records a process changes in a transaction apart from the data file until they are
 * validated or cancelled. Each table has two slot maps, for existing and for new records, and a
 * slot holds 0 for no entry, the deletion mark, the handle of an image in the cache, or an odd
 * value leading to an image in the process's file. StartTransaction resets this state,
 * SetTransactionEntry and ReadTransactionImage work on the slots, and ValidateTransaction replays
 * them through the engine's saving calls before it cleans up through CancelTransaction. The spill
 * functions trade cache blocks for odd slot values when memory is wanted. Processes take turns at
 * the yields, so gOwner, gHold and the single open file are shared between them.
 */
#include "engine/records/Transactions.h"
#include "engine/records/StoredBytes.h"
#include "host/Files.h"

#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/DataFileRoutines.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexPages.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordLocks.h"
#include "engine/records/RecordSave.h"
#include "engine/services/EngineServices.h"
#include "framework/memory/LastError.h"
#include "host/SafeFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// One map level has 256 slots of 8 bytes, 2048 bytes in all, so that one byte of an index picks a
// slot.
constexpr int32_t kLevel = 256;
constexpr int32_t kLevelBytes = kLevel * 8;

// What PushCurrentRecords sets aside for one table. When it is called without keep, only record
// and readOnly are filled in and the rest keeps these defaults.
struct Pushed {
    Handle image = nullptr;
    int32_t record = -1;
    int32_t stateCounter = 0;
    uint8_t readOnly = 0;
    int32_t storedSize = 0;
    uint8_t modified = 0;
    uint8_t loaded = 0;
};

// Existing records are filed under their own number, new ones under their number less
// kTemporaryRecordBase. The maps own the images their slots lead to.
struct TransactionTable {
    Handle existing = nullptr;
    Handle added = nullptr;
    int32_t temporaryCounter = 0;
    int32_t addedCount = 0;
    std::vector<Pushed> stack;
};

struct TransactionProcess {
    bool inTransaction = false;
    bool validating = false;
    bool outOfMemory = false;
    // Where the next write to the file goes; -1 means that the process has no file yet, which
    // makes OpenFileOf create one.
    int64_t fileEnd = -1;
    std::string path;
    std::vector<TransactionTable> tables;
};

// A std::map leaves its elements in place when others are added, so a TransactionProcess reference
// outlives the insertion of another process. Clearing the map in DropTransactions ends such
// references.
std::map<int16_t, TransactionProcess>& Processes()
{
    static std::map<int16_t, TransactionProcess> processes;
    return processes;
}

// Processes whose inTransaction is set: none, and no process need be looked up to
// know that the current one is in no transaction (asked several times a saved key).
int32_t gInTransactionCount = 0;

// The count moves only when the flag really changes, so setting the same value twice does no harm.
// Writing inTransaction directly would make the shortcut in InTransactionOf give wrong answers.
void SetInTransaction(TransactionProcess& p, bool on)
{
    if (p.inTransaction != on)
        gInTransactionCount += on ? 1 : -1;
    p.inTransaction = on;
}

// The process whose exclusive transaction makes the others wait when they start, validate or
// cancel; 0 when there is none.
int16_t gOwner = 0;
bool gHold = false;
// The one open transaction file: its process and descriptor.
int16_t gOpenProcess = 0;
int gOpenFd = -1;
std::string gPrivateTempFolder;

int16_t Me() { return CurrentProcessNumber(); }
TransactionProcess& Current() { return Processes()[Me()]; }

// Growing the vector may move its elements, so a TransactionTable reference taken earlier must be
// fetched again after a call for a higher table number. Numbers below 1 are taken as table 1.
TransactionTable& TableOf(TransactionProcess& p, int16_t table)
{
    if (table < 1)
        table = 1;
    if (p.tables.size() < size_t(table))
        p.tables.resize(size_t(table));
    return p.tables[size_t(table - 1)];
}

using storedbytes::Get;
using storedbytes::Put;
Handle AsHandle(uint64_t v) { return reinterpret_cast<Handle>(uintptr_t(v)); }
// Handles are even. File offsets are kept even too and stored plus one, so the lowest bit alone
// tells a spilled image from one in the cache.
bool IsImage(uint64_t v) { return v != 0 && v != kSlotDeleted && (v & 1) == 0; }

void YieldNow() { gEngineLater.Yield(); }

Handle NewLevel()
{
    Handle h = NewCacheHandle(kLevelBytes, kCacheKindTransactionPage);
    // The level must start zeroed, because MapSlot and the walks read 0 as a missing level or an
    // empty slot.
    if (h != nullptr)
        std::memset(*h, 0, kLevelBytes);
    return h;
}

// The slot of a map entry; with make, missing levels are made (null when that fails).
CacheSlot* MapSlot(Handle* root, int32_t index, bool make)
{
    // An index has three bytes, one for each level, so 16,777,215 is the highest that fits.
    if (index < 0 || index > 0xFFFFFF)
        return nullptr;
    if (*root == nullptr && (!make || (*root = NewLevel()) == nullptr))
        return nullptr;
    // Index 70000 is hexadecimal 011170 and gives the slots 1, 17 and 112, as 65536 + 17 * 256 +
    // 112 = 70000.
    const int32_t parts[3] = { (index >> 16) & 0xFF, (index >> 8) & 0xFF, index & 0xFF };
    Handle level = *root;
    for (int depth = 0; depth < 2; ++depth) {
        CacheSlot* slot = reinterpret_cast<CacheSlot*>(*level) + parts[depth];
        if (*slot == 0) {
            Handle made = make ? NewLevel() : nullptr;
            if (made == nullptr)
                return nullptr;
            // Making the new level may move the blocks of the heap, so the slot's address is
            // worked out again from the handle before it is written.
            slot = reinterpret_cast<CacheSlot*>(*level) + parts[depth];
            *slot = reinterpret_cast<uintptr_t>(made);
        }
        level = AsHandle(*slot);
    }
    return reinterpret_cast<CacheSlot*>(*level) + parts[2];
}

Handle* MapFor(TransactionTable& t, int32_t number, int32_t* index)
{
    // Temporary number 18,000,005 becomes index 5 of the added map. Without the subtraction
    // temporary numbers would lie beyond the range MapSlot accepts.
    if (number >= kTemporaryRecordBase) {
        *index = number - kTemporaryRecordBase;
        return &t.added;
    }
    *index = number;
    return &t.existing;
}

// Visits the slots of a map in increasing order.
template <typename F> void ForEachSlot(Handle root, F visit)
{
    if (root == nullptr)
        return;
    for (int32_t i = 0; i < kLevel; ++i) {
        Handle l2 = AsHandle(reinterpret_cast<CacheSlot*>(*root)[i]);
        if (l2 == nullptr)
            continue;
        for (int32_t j = 0; j < kLevel; ++j) {
            Handle l3 = AsHandle(reinterpret_cast<CacheSlot*>(*l2)[j]);
            if (l3 == nullptr)
                continue;
            for (int32_t k = 0; k < kLevel; ++k) {
                // The address is taken from the handle anew for each slot, since a visit may
                // allocate or dispose blocks and so move this one. The visitor may change the slot
                // but must not free the levels, and it gets the map index, to which temporary
                // records must add their base.
                CacheSlot* slot = reinterpret_cast<CacheSlot*>(*l3) + k;
                if (*slot != 0)
                    visit((i << 16) | (j << 8) | k, slot);
            }
        }
    }
}

// Frees from the bottom up, since a level's block holds the only handles to what lies below it.
// Deletion marks and spilled images have no cache block; the bytes of the latter go when
// DeleteFileOf removes the file.
void FreeMap(Handle* root)
{
    if (*root == nullptr)
        return;
    for (int32_t i = 0; i < kLevel; ++i) {
        Handle l2 = AsHandle(reinterpret_cast<CacheSlot*>(**root)[i]);
        if (l2 == nullptr)
            continue;
        for (int32_t j = 0; j < kLevel; ++j) {
            Handle l3 = AsHandle(reinterpret_cast<CacheSlot*>(*l2)[j]);
            if (l3 == nullptr)
                continue;
            for (int32_t k = 0; k < kLevel; ++k) {
                uint64_t v = reinterpret_cast<CacheSlot*>(*l3)[k];
                if (IsImage(v))
                    DisposeCacheHandle(AsHandle(v));
            }
            DisposeCacheHandle(l3);
        }
        DisposeCacheHandle(l2);
    }
    DisposeCacheHandle(*root);
    *root = nullptr;
}

// ---- the transaction file -----------------------------------------------------------

bool OwnedFolder(const std::string& folder)
{
    struct stat st {};
    // lstat does not follow links, so a link to a folder is refused. The folder must belong to the
    // effective user and be closed to writing by group and others.
    return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Only the descriptor goes: path and fileEnd stay with the process, so that OpenFileOf can open
// the same file again.
void CloseOpenFile()
{
    if (gOpenFd >= 0)
        close(gOpenFd);
    gOpenFd = -1;
    gOpenProcess = 0;
}

int CreateExclusive(const std::string& path)
{
    // O_EXCL makes the open fail when the name exists, instead of taking over a file with old
    // contents. After the leftover is removed there is one more try, and a second failure is
    // returned as it is.
    int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = open(path.c_str(), flags, 0600);
    if (fd < 0 && errno == EEXIST) {
        // The folder is ours alone: a file of that name is a leftover of this user.
        unlink(path.c_str());
        fd = open(path.c_str(), flags, 0600);
    }
    return fd;
}

bool ReadAt(int fd, int64_t offset, void* buffer, int32_t count)
{
    // A count of zero or less succeeds without touching the file; a read that brings fewer bytes
    // than asked for is a failure.
    return count <= 0 || HostReadAt(fd, offset, buffer, size_t(count)) == count;
}

bool WriteAt(int fd, int64_t offset, const void* buffer, int32_t count)
{
    return count <= 0 || HostWriteAt(fd, offset, buffer, size_t(count));
}

// Opens the file of process `n` as the open one.
bool OpenFileOf(int16_t n)
{
    // One descriptor serves all processes, so asking for another process's file closes the present
    // one. Whoever uses gOpenFd must call this first for the right process.
    if (gOpenProcess == n && gOpenFd >= 0)
        return true;
    CloseOpenFile();
    TransactionProcess& p = Processes()[n];
    if (p.fileEnd < 0) {
        std::string folder = GetTemporaryFolder();
        if (folder.empty())
            return false;
        p.path = folder + "/$" + std::to_string(n) + "$.trs";
        int fd = CreateExclusive(p.path);
        if (fd < 0) {
            // fileEnd is still -1 here, so a later call tries to create the file again.
            p.path.clear();
            return false;
        }
        p.fileEnd = 0;
        gOpenFd = fd;
        // The type is a label for the file's readers; a volume without the attribute
        // loses nothing.
        HostWriteAfpInfo(p.path, kTransactionFileType, kApplicationCreator);
    } else {
        // Opened without O_CREAT: if the file has gone, this fails rather than giving an empty
        // file in which the stored offsets lead nowhere.
        gOpenFd = open(p.path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (gOpenFd < 0)
            return false;
    }
    gOpenProcess = n;
    return true;
}

void DeleteFileOf(int16_t n)
{
    TransactionProcess& p = Processes()[n];
    if (p.fileEnd < 0)
        return;
    if (gOpenProcess == n)
        CloseOpenFile();
    if (!p.path.empty())
        unlink(p.path.c_str());
    // With the path empty and fileEnd at -1 the process counts as having no file, and slots still
    // holding odd values would lead nowhere. The maps are therefore freed before this is called.
    p.path.clear();
    p.fileEnd = -1;
}

// Reads a spilled image back into a block of kind 15; null when it cannot.
Handle ReadBack(int16_t n, uint64_t slot)
{
    if (!OpenFileOf(n))
        return nullptr;
    // A slot value of 2049 means offset 2048: the length is read there and the image from 2052 on.
    int64_t offset = int64_t(slot - 1);
    int32_t length = 0;
    // A length too short for the record header or above half the 32-bit range is refused before it
    // can size an allocation.
    if (!ReadAt(gOpenFd, offset, &length, 4) || length < kCachedRecordHeader || length > INT32_MAX / 2)
        return nullptr;
    Handle h = NewCacheHandle(length, kCacheKindTransactionData);
    if (h == nullptr)
        return nullptr;
    if (!ReadAt(gOpenFd, offset + 4, *h, length)) {
        DisposeCacheHandle(h);
        return nullptr;
    }
    // The first four bytes of the block remember where in the file the image lies, so that Spill
    // can write it to the same place again.
    Put<int32_t>(*h, int32_t(offset));
    return h;
}

// Writes one image to the process's file; the slot's new value, 0 when it failed.
uint64_t Spill(int16_t n, Handle image)
{
    if (!OpenFileOf(n))
        return 0;
    TransactionProcess& p = Processes()[n];
    int32_t length = GetCacheHandleSize(image);
    int32_t previous = Get<int32_t>(*image);
    int64_t offset = -1;
    // An earlier place is used again only if the length stored there is at least the new one;
    // otherwise the image goes to the end and the old bytes stay unused. A remembered offset of 0
    // counts as no earlier place.
    if (previous > 0) {
        int32_t room = 0;
        if (ReadAt(gOpenFd, previous, &room, 4) && room >= length)
            offset = previous;
    }
    bool atEnd = offset < 0;
    if (atEnd)
        offset = p.fileEnd;
    if (!WriteAt(gOpenFd, offset, &length, 4) || !WriteAt(gOpenFd, offset + 4, *image, length))
        return 0;
    // The end moves only after both writes succeeded, so a failed one is simply written over
    // later. It is rounded up to an even number: from 0, a 101-byte image with its 4-byte length
    // moves it to 106, and one of 100 bytes to 104.
    if (atEnd)
        p.fileEnd += (int64_t(length) + 4 + 1) & ~int64_t(1);
    return uint64_t(offset) + 1;
}

// The image of a cached-record block decoded as the table's current record.
bool DecodeInto(int16_t table, Handle cached, int32_t number)
{
    TableEntry* entry = TableEntryOf(table);
    if (entry == nullptr)
        return false;
    Handle image = nullptr;
    // The stream is released whether decoding succeeds or not, and on failure the table's state is
    // left as it was. On success s.image is replaced without being disposed, so the caller must
    // have unloaded it or taken it over before.
    OSErr err = LoadRecordStream(*cached, GetCacheHandleSize(cached), kCachedRecordHeader);
    if (err == noErr)
        err = DecodeRecord(entry->fieldArray, &image, number, table, 0);
    ReleaseRecordStream();
    if (err != noErr) {
        DisposeRecordBuffer(image);
        return false;
    }
    ProcessTableState& s = TableState(table);
    s.image = image;
    s.loaded = 1;
    s.readOnly = 0;
    s.currentRecord = number;
    return true;
}

} // namespace

void SetEngineHold(bool on) { gHold = on; }
bool EngineHold() { return gHold; }

bool InTransaction() { return gInTransactionCount != 0 && InTransactionOf(Me()); }

bool InTransactionOf(int16_t process)
{
    if (gInTransactionCount == 0)
        return false;
    // Uses find rather than the index operator, so that merely asking does not add an entry for
    // the process.
    auto it = Processes().find(process);
    return it != Processes().end() && it->second.inTransaction;
}

bool TransactionHoldsRecord(int16_t process, int32_t number, int16_t table)
{
    auto it = Processes().find(process);
    if (it == Processes().end() || !it->second.inTransaction || table < 1 || number < 0 ||
        size_t(table) > it->second.tables.size())
        return false;
    TransactionTable& t = it->second.tables[size_t(table - 1)];
    int32_t index = 0;
    Handle* root = MapFor(t, number, &index);
    const CacheSlot* slot = MapSlot(root, index, false);
    // A deletion mark counts as held too, since the transaction has its own answer for that
    // record.
    return slot != nullptr && *slot != 0;
}

int16_t TransactionOwner() { return gOwner; }

std::string GetTemporaryFolder()
{
    std::string chosen = gEngineDurability.TemporaryFolder();
    // The private folder is kept from call to call. It is made anew when the chosen folder has
    // changed or when the private one no longer passes OwnedFolder.
    if (!chosen.empty() && OwnedFolder(chosen)) {
        // A private folder of ours inside the database's temporary folder.
        if (gPrivateTempFolder.empty() || gPrivateTempFolder.rfind(chosen + "/", 0) != 0 ||
            !OwnedFolder(gPrivateTempFolder)) {
            std::string pattern = chosen + "/7q-XXXXXX";
            std::vector<char> buffer(pattern.begin(), pattern.end());
            // mkdtemp writes the final name over the pattern, so it needs a writable buffer with a
            // closing zero.
            buffer.push_back('\0');
            if (mkdtemp(buffer.data()) == nullptr)
                return std::string();
            gPrivateTempFolder = buffer.data();
        }
        return gPrivateTempFolder;
    }
    std::string folder;
    if (PrivateFolder(PrivateKind::Temporary, folder) != 0)
        return std::string();
    return folder;
}

std::string TransactionFilePath(int16_t process)
{
    auto it = Processes().find(process);
    return it == Processes().end() ? std::string() : it->second.path;
}

void StartTransaction(bool exclusive)
{
    TransactionProcess& p = Current();
    // Transactions do not nest: a second start leaves the running one as it is and just clears the
    // last error.
    if (p.inTransaction) {
        SetLastError(0);
        return;
    }
    while (gHold)
        YieldNow();
    // There is no yield between the end of this wait and the claim below, so no other process can
    // become owner in between. An exclusive owner stays so until it validates or cancels.
    while (gOwner != 0 && gOwner != Me())
        YieldNow();
    if (exclusive)
        gOwner = Me();
    gEngineSave.CountLoggedOperation();
    if (gEngineDurability.DataLogActive())
        gEngineDurability.WriteLogEntry(4, Me());
    // Fetched again after the waits, during which other processes ran and DropTransactions may
    // have emptied the map.
    TransactionProcess& q = Current();
    q.fileEnd = -1;
    q.outOfMemory = false;
    FreeTransactionLists();
    for (TransactionTable& t : q.tables) {
        t.addedCount = 0;
        t.temporaryCounter = 0;
    }
    for (int16_t table = 1; table <= int16_t(TableEntries().size()); ++table)
        TableState(table).temporaryCounter = 0;
    q.tables.resize(TableEntries().size());
    // The flag goes up last, when the maps' counters, the page lists and the file state are all
    // reset.
    SetInTransaction(q, true);
}

bool SetTransactionEntry(int32_t number, int16_t table, uint64_t value)
{
    // On success the map takes over the image in value; when a level cannot be made, false is
    // returned and the block stays the caller's. A value of 0 empties the slot.
    TransactionTable& t = TableOf(Current(), table);
    int32_t index = 0;
    Handle* root = MapFor(t, number, &index);
    CacheSlot* slot = MapSlot(root, index, true);
    if (slot == nullptr)
        return false;
    uint64_t old = *slot;
    // An old entry needs handling only if it differs from the new value; storing the same handle
    // again must not dispose it.
    if (old != 0 && old != kSlotDeleted && old != value) {
        if (value != kSlotDeleted && IsImage(value)) {
            // The new image inherits the old one's place in the file, so that Spill can overwrite
            // it. The place comes from the odd slot value or from the old block's first four
            // bytes, and must be read before that block is disposed.
            int32_t offset = (old & 1) ? int32_t(old - 1) : Get<int32_t>(*AsHandle(old));
            Put<int32_t>(*AsHandle(value), offset);
        }
        if (IsImage(old))
            DisposeCacheHandle(AsHandle(old));
        // The slot may have moved with the heap.
        slot = MapSlot(root, index, false);
    }
    *slot = value;
    return true;
}

uint64_t ReadTransactionImage(int32_t number, int16_t table)
{
    // A negative number asks for the bare slot value: a spilled image then comes back as its odd
    // value and the file is not read. Record 0 cannot be asked for in this way, as it has no
    // negative.
    bool look = number < 0;
    if (look)
        number = -number;
    TransactionTable& t = TableOf(Current(), table);
    int32_t index = 0;
    Handle* root = MapFor(t, number, &index);
    CacheSlot* slot = MapSlot(root, index, false);
    if (slot == nullptr)
        return 0;
    uint64_t v = *slot;
    if (look || v == kSlotDeleted || (v & 1) == 0)
        return v;
    Handle h = ReadBack(Me(), v);
    if (h == nullptr)
        return 0;
    // Reading back allocated a block, so the slot is found again. The handle is stored in the map
    // and remains the map's; the caller must not dispose it.
    slot = MapSlot(root, index, false);
    *slot = reinterpret_cast<uintptr_t>(h);
    return *slot;
}

int32_t NextTemporaryRecordNumber(int16_t table)
{
    TransactionTable& t = TableOf(Current(), table);
    int32_t number = kTemporaryRecordBase + t.temporaryCounter;
    // The number is marked deleted until an image is stored under it, so validation passes over
    // numbers that were given out but not saved. The counter moves only if the mark could be set:
    // the first number is 18,000,000, the next 18,000,001.
    if (!SetTransactionEntry(number, table, kSlotDeleted))
        return -1;
    ++TableOf(Current(), table).temporaryCounter;
    return number;
}

// Counts the numbers given out, including those under which nothing was saved.
int32_t TransactionRecordCount(int16_t table) { return TableOf(Current(), table).temporaryCounter; }

bool OpenTransactionFile() { return OpenFileOf(Me()); }

void TransactionOutOfMemory()
{
    EngineProcess& ep = CurrentEngineProcess();
    // An error that is already pending is kept. The flag is set in either case, and it makes
    // ValidateTransaction cancel instead of saving a transaction with parts missing.
    if (ep.pendingError == 0) {
        gEngineDurability.RaiseMemoryError(-108);
        SetLastError(-108);
    }
    Current().outOfMemory = true;
}

void PushCurrentRecords(bool keep)
{
    TransactionProcess& p = Current();
    for (int16_t table = 1; table <= int16_t(TableEntries().size()); ++table) {
        ProcessTableState& s = TableState(table);
        Pushed e;
        e.record = s.currentRecord;
        e.readOnly = s.readOnly;
        // With keep the image's ownership moves to the stack and the table state is left empty, so
        // that other records can be loaded meanwhile. PopCurrentRecords must be called with the
        // same keep, or the image is not handed back.
        if (keep) {
            e.image = s.image;
            e.stateCounter = s.stateCounter;
            e.storedSize = s.storedSize;
            e.modified = s.modified;
            e.loaded = s.loaded;
        }
        TableOf(p, table).stack.push_back(e);
        s.currentRecord = kRecordNone;
        if (keep) {
            s.loaded = 0;
            s.image = nullptr;
            s.stateCounter += 1;
        }
    }
}

void PopCurrentRecords(bool keep)
{
    TransactionProcess& p = Current();
    for (int16_t table = 1; table <= int16_t(TableEntries().size()); ++table) {
        TransactionTable& t = TableOf(p, table);
        if (t.stack.empty())
            continue;
        Pushed e = t.stack.back();
        t.stack.pop_back();
        ProcessTableState& s = TableState(table);
        // A temporary number has no meaning once the transaction is over, so such a record becomes
        // an unsaved new one. Records that validation saved do not come here with one, as it has
        // put their real number on the stack.
        s.currentRecord = e.record >= kTemporaryRecordBase ? kRecordNew : e.record;
        s.readOnly = e.readOnly;
        if (keep) {
            s.image = e.image;
            s.stateCounter = e.stateCounter;
            s.storedSize = e.storedSize;
            s.modified = e.modified;
            s.loaded = e.loaded;
        }
        t.stack.shrink_to_fit();
    }
}

void FreeTransactionLists() { FreeTransactionListsOf(CurrentEngineProcess()); }

// Frees the private index pages, held in a tree of two levels with 512 slots each, unlike the
// record maps. Pages already spilled have no block to dispose, only their slot value goes.
void FreeTransactionListsOf(EngineProcess& ep)
{
    constexpr int32_t kPageSlots = 512;
    for (auto& entry : ep.privateTables) {
        Handle root = entry.second;
        for (int32_t i = 0; root != nullptr && i < kPageSlots; ++i) {
            Handle level = AsHandle(reinterpret_cast<CacheSlot*>(*root)[i]);
            if (level == nullptr)
                continue;
            for (int32_t j = 0; j < kPageSlots; ++j)
                if (uint64_t v = reinterpret_cast<CacheSlot*>(*level)[j]; IsImage(v))
                    DisposeCacheHandle(AsHandle(v));
            DisposeCacheHandle(level);
        }
        if (root != nullptr)
            DisposeCacheHandle(root);
    }
    ep.privateTables.clear();
    ep.transactionIndexes.clear();
    ep.privateMemory = 0;
}

void CancelTransaction() { CancelTransactionOf(Me(), true); }

namespace {
// Set while a validated transaction's lists are freed: the log holds its validation,
// not a cancellation after it.
bool gFreeingValidated = false;
} // namespace

void CancelTransactionOf(int16_t process, bool wait)
{
    const bool current = process == Me();
    Processes()[process].validating = true;
    if (Processes()[process].inTransaction) {
        EngineProcess& ep = EngineProcessFor(process);
        // What this transaction charged to the disk-space check goes with it.
        ep.transactionMemory = 0;
        int64_t total = 0;
        // The sum is built afresh from the processes instead of subtracting this one's share,
        // which has just been set to 0.
        for (const auto& entry : Processes())
            if (const EngineProcess* other = FindEngineProcess(entry.first))
                total += other->transactionMemory;
        TransactionMemoryAll() = total;
        // A caller that cannot yield passes false for wait and goes on even if another process is
        // the owner.
        while (wait && gOwner != 0 && gOwner != process)
            YieldNow();
        if (gOwner == process)
            gOwner = 0;
        // Entry 6 records a cancellation. After a successful validation, which has written its own
        // entry 5, neither the entry nor the operation count is added.
        if (!(gFreeingValidated && current)) {
            gEngineSave.CountLoggedOperation();
            if (gEngineDurability.DataLogActive())
                gEngineDurability.WriteLogEntry(6, process);
        }
        FreeTransactionListsOf(EngineProcessFor(process));
        TransactionProcess& q = Processes()[process];
        SetInTransaction(q, false);
        std::vector<ProcessTableState>& states = EngineProcessFor(process).tables;
        if (states.size() < q.tables.size())
            states.resize(q.tables.size());
        for (int16_t table = 1; table <= int16_t(q.tables.size()); ++table) {
            TransactionTable& t = q.tables[size_t(table - 1)];
            ProcessTableState& s = EngineProcessFor(process).tables[size_t(table - 1)];
            // A loaded, writable current record stays locked: it may still be saved.
            const int32_t kept = s.loaded && !s.readOnly ? s.currentRecord : -1;
            std::vector<int32_t> touched;
            // The numbers are gathered first, so that the unlocking runs outside the walk through
            // the map.
            ForEachSlot(t.existing, [&](int32_t n, CacheSlot*) { touched.push_back(n); });
            for (int32_t n : touched)
                if (n != kept)
                    UnlockRecordOf(process, n, table);
            FreeMap(&t.existing);
            FreeMap(&t.added);
            // An ending process's selections go with it.
            if (t.temporaryCounter > 0 && current)
                gEngineDurability.EmptySelection(table);
            ProcessTableState& st = EngineProcessFor(process).tables[size_t(table - 1)];
            // The record's temporary number is about to lose its meaning, so it turns into a new
            // record. Its fields are all marked changed, since nothing of it is in the data file
            // and a later save must not take any field for stored.
            if (st.currentRecord >= kTemporaryRecordBase) {
                st.currentRecord = kRecordNew;
                st.readOnly = 0;
                st.modified = 1;
                for (int16_t f = 1; st.image != nullptr && f <= ImageFieldCount(st.image); ++f)
                    MarkFieldChanged(st.image, f);
            }
            t.temporaryCounter = 0;
            t.addedCount = 0;
        }
        // Comes after the maps are freed, because until then slots may still lead into the file.
        DeleteFileOf(process);
    }
    // Taken down also when there was no transaction, since the flag was raised before that was
    // known.
    Processes()[process].validating = false;
}

bool TransactionReplayable()
{
    TransactionProcess& p = Current();
    if (!p.inTransaction || p.outOfMemory)
        return false;
    for (int16_t table = 1; table <= int16_t(TableEntries().size()); ++table) {
        TransactionTable& t = TableOf(p, table);
        bool ok = true;
        ForEachSlot(t.existing, [&](int32_t n, CacheSlot* slot) {
            // The walk cannot be broken off, so after the first failure the remaining visits
            // return at once.
            if (!ok)
                return;
            if (*slot == kSlotDeleted) {
                // A deletion needs the record still where the data file has it.
                int32_t size = 0;
                int16_t error = 0;
                int32_t address = gEngineDataFile.ReadRecordAddress(n, table, &size, &error);
                ok = error == 0 && address > 0 && n < gEngineDataFile.RecordSlotCount(table);
            } else {
                // Fetching the image also brings a spilled one back into the cache, which proves
                // that its bytes in the file can be read.
                ok = ReadTransactionImage(n, table) != 0;
            }
        });
        ForEachSlot(t.added, [&](int32_t n, CacheSlot* slot) {
            if (ok && *slot != kSlotDeleted)
                ok = ReadTransactionImage(kTemporaryRecordBase + n, table) != 0;
        });
        if (!ok)
            return false;
    }
    return true;
}

// Replays the maps table by table, existing records before new ones, and carries on after a
// failure. The result is 0, the first error met, or kValidationFailed when a failure left no error
// code.
int16_t ValidateTransaction(bool keepImages)
{
    TransactionProcess& p = Current();
    p.validating = true;
    EngineProcess& ep = CurrentEngineProcess();
    ep.pendingError = 0;
    if (!p.inTransaction) {
        p.validating = false;
        return 0;
    }
    if (p.outOfMemory) {
        CancelTransaction();
        gEngineDurability.SetOK(false);
        CurrentEngineProcess().pendingError = kTransactionOutOfMemory;
        return kTransactionOutOfMemory;
    }
    while (gOwner != 0 && gOwner != Me())
        YieldNow();
    BeginEngineWrite();
    // With the flag down InTransaction answers false for the saving calls below. It also keeps the
    // spill functions away from this process, so the image handles used in the replay are not
    // swapped for file offsets.
    SetInTransaction(Current(), false);
    // The replay makes other records current in the tables, so the user's own are set aside first
    // and brought back at the end.
    PushCurrentRecords(keepImages);
    int16_t firstError = 0;
    bool failed = false;
    // Keeps the first error and clears the pending one and the abort flag, so that one record's
    // failure is not counted against the next.
    auto noteFailure = [&](bool ok) {
        EngineProcess& e = CurrentEngineProcess();
        if (!ok || e.abortFlag) {
            failed = true;
            if (firstError == 0)
                firstError = e.pendingError;
        }
        e.pendingError = 0;
        e.abortFlag = false;
    };
    for (int16_t table = 1; table <= int16_t(TableEntries().size()); ++table) {
        TransactionTable& t = TableOf(Current(), table);
        TableEntry* entry = TableEntryOf(table);
        ProcessTableState& s0 = TableState(table);
        // The table's read-only mode would stand in the way of the replay, so it is lifted here
        // and put back after the table together with the state counter.
        uint8_t readOnlyMode = s0.tableReadOnly;
        int32_t counter = s0.stateCounter;
        s0.tableReadOnly = 0;
        // The pointer leads into a vector, so it is looked up again at each use rather than kept
        // over calls that yield.
        auto pushedIs = [&](int32_t number) -> Pushed* {
            TransactionTable& tt = TableOf(Current(), table);
            return !tt.stack.empty() && tt.stack.back().record == number ? &tt.stack.back() : nullptr;
        };
        // Unloads and unlocks a record that has been dealt with. If it was the table's writable
        // current record before validation, its lock is kept: UnloadRecord gets the negative table
        // number and UnlockRecord is not called. A number of -1 leaves nothing to unlock.
        auto finishEntry = [&](int32_t number) {
            Pushed* top = pushedIs(number);
            UnloadRecord(top != nullptr && !top->readOnly ? int16_t(-table) : table);
            if (number >= 0 && !(top != nullptr && !top->readOnly))
                UnlockRecord(number, table);
            gEngineLater.YieldIfSliceOver();
        };
        // Existing records by increasing number.
        std::vector<int32_t> numbers;
        // Copied out first, because the loop below empties the slots and yields to other
        // processes.
        ForEachSlot(t.existing, [&](int32_t n, CacheSlot*) { numbers.push_back(n); });
        for (int32_t n : numbers) {
            uint64_t v = ReadTransactionImage(n, table);
            if (v == kSlotDeleted) {
                noteFailure(gEngineDurability.DeleteRecord(table, n));
            } else if (v == 0) {
                noteFailure(false);
            } else {
                GotoRecord(n, table);
                ProcessTableState& s = TableState(table);
                // The stored image is taken out of the table state, as DecodeInto would replace it
                // without disposing it. It serves as the old version when the changed fields are
                // computed, and goes back into the state if decoding fails.
                Handle previous = s.image;
                s.image = nullptr;
                CurrentEngineProcess().abortFlag = false;
                CurrentEngineProcess().pendingError = 0;
                if (!DecodeInto(table, AsHandle(v), n)) {
                    TableState(table).image = previous;
                    noteFailure(false);
                } else {
                    ProcessTableState& st = TableState(table);
                    gEngineDurability.ComputeChangedFields(entry->fieldArray, st.image, previous);
                    if (st.image != nullptr)
                        Put<int16_t>(*st.image + kImRepack, 1);
                    noteFailure(gEngineDurability.SaveModifiedRecord(table, previous));
                    DisposeRecordBuffer(previous);
                    if (Pushed* top = pushedIs(n))
                        top->storedSize = TableState(table).storedSize;
                }
            }
            // Disposes the image as soon as it has been replayed. The emptied slot also drops out
            // of the unlocking walk in CancelTransactionOf, so finishEntry has to release the lock
            // here.
            SetTransactionEntry(n, table, 0);
            finishEntry(n);
        }
        // New records by increasing temporary number.
        numbers.clear();
        ForEachSlot(TableOf(Current(), table).added, [&](int32_t n, CacheSlot* slot) {
            if (*slot != kSlotDeleted)
                numbers.push_back(n);
        });
        for (int32_t k : numbers) {
            int32_t temporary = kTemporaryRecordBase + k;
            uint64_t v = ReadTransactionImage(temporary, table);
            // The table must have no image loaded at this point, since DecodeInto overwrites the
            // field.
            UnloadRecord(table);
            if (v == 0 || v == kSlotDeleted || !DecodeInto(table, AsHandle(v), kRecordNew)) {
                noteFailure(false);
            } else {
                ProcessTableState& st = TableState(table);
                st.currentRecord = kRecordNew;
                gEngineDurability.ComputeChangedFields(entry->fieldArray, st.image, nullptr);
                Put<int16_t>(*st.image + kImRepack, 1);
                bool ok = gEngineDurability.SaveNewRecord(table);
                noteFailure(ok);
                if (Pushed* top = pushedIs(temporary); top != nullptr && ok) {
                    // The pushed state still has the temporary number; with the real one in its
                    // place PopCurrentRecords returns the user to the saved record.
                    top->record = TableState(table).currentRecord;
                    top->storedSize = TableState(table).storedSize;
                }
            }
            // Read after the save, which gives the record its real number. If currentRecord is
            // negative, -1 is passed on and nothing is unlocked.
            int32_t real = TableState(table).currentRecord;
            SetTransactionEntry(temporary, table, 0);
            finishEntry(real >= 0 ? real : -1);
        }
        ProcessTableState& s1 = TableState(table);
        s1.tableReadOnly = readOnlyMode;
        s1.stateCounter = counter;
    }
    FreeTransactionLists();
    EndEngineWrite();
    // One failed record is enough to leave out the stamp and log entry 5; CancelTransaction then
    // logs the cancellation instead.
    if (!failed) {
        StampDataFile();
        gEngineSave.CountLoggedOperation();
        if (gEngineDurability.DataLogActive())
            gEngineDurability.WriteLogEntry(5, Me());
    }
    // CancelTransactionOf does its work only for a process in a transaction, so the flag goes up
    // once more to have the lists, maps and file cleared.
    SetInTransaction(Current(), true);
    gFreeingValidated = !failed;
    CancelTransaction();
    gFreeingValidated = false;
    // Follows the cancellation, which looks at the tables' current records and would otherwise
    // find the user's own restored there.
    PopCurrentRecords(keepImages);
    if (gOwner == Me())
        gOwner = 0;
    gEngineDurability.SetOK(!failed);
    int16_t result = failed ? (firstError != 0 ? firstError : kValidationFailed) : int16_t(0);
    CurrentEngineProcess().pendingError = result;
    Current().validating = false;
    return result;
}

// Returns the bytes of cache freed, which may be less than wanted or more. The total is compared
// after a whole map: with 1000 wanted, a map that frees 5000 is finished and 5000 returned.
int32_t SpillTransactionImages(int32_t wanted)
{
    int32_t total = 0;
    for (auto& [n, p] : Processes()) {
        if (!p.inTransaction)
            continue;
        EngineProcess& ep = EngineProcessFor(n);
        for (int16_t table = 1; table <= int16_t(p.tables.size()); ++table) {
            TransactionTable& t = p.tables[size_t(table - 1)];
            Handle current = table <= int16_t(ep.tables.size()) ? ep.tables[size_t(table - 1)].image : nullptr;
            for (Handle* root : { &t.added, &t.existing }) {
                ForEachSlot(*root, [&](int32_t, CacheSlot* slot) {
                    uint64_t v = *slot;
                    // Passed over are slots without a cached image, the image loaded as the
                    // table's current record, and the block being resized, whose handles are in
                    // use elsewhere.
                    if (!IsImage(v) || AsHandle(v) == current || AsHandle(v) == CacheHeapState().handleBeingResized)
                        return;
                    int32_t size = GetCacheHandleBlockSize(AsHandle(v));
                    uint64_t spilled = Spill(n, AsHandle(v));
                    // If the write fails, the block and its slot stay as they are, so the image is
                    // not lost.
                    if (spilled == 0)
                        return;
                    DisposeCacheHandle(AsHandle(v));
                    *slot = spilled;
                    total += size;
                });
                if (total >= wanted)
                    return total;
            }
        }
    }
    return total;
}

int16_t AppendToTransactionFile(const void* bytes, int32_t count, int32_t* position)
{
    // Writes to whichever process's file is open, so OpenTransactionFile must have succeeded
    // first.
    if (gOpenFd < 0 || count < 0)
        return -39;
    TransactionProcess& p = Processes()[gOpenProcess];
    // Positions are handed out as 32-bit values, so an append that would carry the end past
    // INT32_MAX is refused.
    if (p.fileEnd < 0 || p.fileEnd + count > INT32_MAX)
        return -39;
    if (!WriteAt(gOpenFd, p.fileEnd, bytes, count))
        return errno == ENOSPC ? int16_t(-34) : int16_t(-36); // disk full, I/O error
    *position = int32_t(p.fileEnd);
    // Rounded up to even, 7 bytes taking 8, because images share the file and their slot values
    // must come out odd.
    p.fileEnd += (int64_t(count) + 1) & ~int64_t(1);
    return noErr;
}

int16_t ReadFromTransactionFile(int32_t position, void* buffer, int32_t count)
{
    // Unlike the append, this opens the current process's file itself if another one is open.
    if (position < 0 || !OpenFileOf(Me()))
        return -39;
    return ReadAt(gOpenFd, position, buffer, count) ? int16_t(noErr) : int16_t(-39);
}

int32_t SpillTransactionPages(int32_t wanted)
{
    constexpr int32_t kPageSlots = 512;
    int32_t total = 0;
    for (auto& [n, p] : Processes()) {
        if (!p.inTransaction)
            continue;
        EngineProcess& ep = EngineProcessFor(n);
        for (auto& entry : ep.privateTables) {
            Handle root = entry.second;
            for (int32_t i = 0; root != nullptr && i < kPageSlots; ++i) {
                Handle level = AsHandle(reinterpret_cast<CacheSlot*>(*root)[i]);
                for (int32_t j = 0; level != nullptr && j < kPageSlots; ++j) {
                    uint64_t v = reinterpret_cast<CacheSlot*>(*level)[j];
                    if (!IsImage(v))
                        continue;
                    Handle h = AsHandle(v);
                    const uint8_t* page = reinterpret_cast<const uint8_t*>(*h);
                    // A pinned page, the block being resized and a page the cache manager is
                    // writing stay in memory, since each of them is still being used through its
                    // handle.
                    if (Get<int16_t>(page + kPgPins) != 0 || h == CacheHeapState().handleBeingResized ||
                        gEngineLater.CacheManagerWriting(h))
                        continue;
                    const uint8_t keyType = page[kPgKeyType];
                    int32_t size = GetCacheHandleBlockSize(h);
                    uint64_t spilled;
                    if (!page[kPgWritten] && !page[kPgChanged]) {
                        // Read back and not changed since: the file still holds it.
                        spilled = uint64_t(uint32_t(Get<int32_t>(page + kPgAddress))) + 1;
                    } else {
                        int32_t position = 0;
                        // The process being spilled need not be the current one, so its file is
                        // made the open one before the page is written. If either step fails, the
                        // page stays in the cache.
                        if (!OpenFileOf(n) || WriteIndexPageToDisk(h, keyType, true, &position) != noErr)
                            continue;
                        // Offset plus one as with images; going through uint32_t keeps a sign from
                        // spreading into the upper half of the slot.
                        spilled = uint64_t(uint32_t(position)) + 1;
                    }
                    DisposeCacheHandle(h);
                    reinterpret_cast<CacheSlot*>(*level)[j] = spilled;
                    total += size;
                    // Checked after each page, so this stops sooner than SpillTransactionImages,
                    // which finishes a map first.
                    if (total >= wanted)
                        return total;
                }
            }
        }
    }
    return total;
}

void DropTransactions()
{
    // The descriptor is closed before the files are unlinked and the map cleared, as gOpenProcess
    // would otherwise name an entry that is gone.
    CloseOpenFile();
    for (auto& [n, p] : Processes())
        if (!p.path.empty())
            unlink(p.path.c_str());
    Processes().clear();
    // The entries vanish without passing through SetInTransaction, so the count has to be reset by
    // hand.
    gInTransactionCount = 0;
    gOwner = 0;
}

// Adds up what the transactions hold in the cache for one table: the blocks of the map levels go
// to pages, the images to data. Spilled images and deletion marks take no block and are not
// counted.
void TableTransactionCacheUsage(int16_t table, CacheUsage& data, CacheUsage& pages)
{
    if (table < 1)
        return;
    for (auto& entry : Processes()) {
        TransactionProcess& p = entry.second;
        if (!p.inTransaction || p.tables.size() < size_t(table))
            continue;
        TransactionTable& t = p.tables[size_t(table - 1)];
        for (Handle root : { t.existing, t.added }) {
            if (root == nullptr)
                continue;
            pages.Add(root);
            for (int32_t i = 0; i < kLevel; ++i) {
                Handle l2 = AsHandle(reinterpret_cast<CacheSlot*>(*root)[i]);
                if (l2 == nullptr)
                    continue;
                pages.Add(l2);
                for (int32_t j = 0; j < kLevel; ++j) {
                    Handle l3 = AsHandle(reinterpret_cast<CacheSlot*>(*l2)[j]);
                    if (l3 != nullptr)
                        pages.Add(l3);
                }
            }
            ForEachSlot(root, [&](int32_t, CacheSlot* slot) {
                if (IsImage(*slot))
                    data.Add(AsHandle(*slot));
            });
        }
    }
}
