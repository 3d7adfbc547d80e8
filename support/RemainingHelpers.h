// Helpers that serve one or two other subsystems each: paths and free space of
// volumes, the language's named semaphores, the queue of deferred requests to the
// design process, the per-process nesting counter and UI lock, table flags, the
// data-file stamp, subtables and cache lists, the runtime's value-record copy, the
// user's name, dialog-like windows, the method tokeniser's keyword look-up and word
// breaks.
//
// Deferred design request, 50 bytes in a queue handle: 48 bytes of request whose
// first 16-bit word is its kind, then a 16-bit value.
#pragma once

#include "toolbox/Files.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr int32_t kDesignRequestSize = 50;
inline constexpr int32_t kDesignRequestBody = 48;
inline constexpr int16_t kKeywordList = 104;

// Paths and files.
// The full path of a file specification as a Mac Roman Pascal string; empty when it
// is 255 characters or longer or cannot be converted.
void FSSpecToPathName(StringPtr out, const TbFileSpec& spec);
// The full path of spec, without the full path of base when that is a proper prefix
// of it; empty when longer than 254 characters.
void RelativePathName(StringPtr out, const TbFileSpec& spec, const TbFileSpec& base);
// Free bytes of a volume; 0x7FFFFFFE when they do not fit below 0x7FFFFFFF.
OSErr VolumeFreeBytes(int16_t volume, int32_t* bytes);
int32_t FreeBytesFromBlocks(uint64_t blocks, uint64_t blockSize);
OSErr FlushVolume(int16_t volume);
// The root of a volume as a Mac Roman Pascal string: the full path of the volume's
// folder (every volume is a folder of the one file tree here); empty when the
// catalogue does not know the volume or the path does not fit. LastError holds the
// catalogue's answer.
void VolumeRootPath(int16_t volume, StringPtr out);

// Semaphores: true when another process holds the name (after waiting up to `ticks`).
bool AcquireSemaphore(ConstStringPtr name, int32_t ticks);
bool AcquireSemaphoreNamed(ConstStringPtr name, int32_t ticks);
void ReleaseSemaphoreNamed(ConstStringPtr name);
// The name cut to 31 characters (30 when the 31st would split a two-byte character).
void CutSemaphoreName(ConstStringPtr name, StringPtr out);
// Forgets every semaphore (tests, and the end of a session).
void ClearSemaphores();

// Deferred design requests.
bool PostDesignRequest(const void* request48, int16_t value);
bool TakeDesignRequest(void* request48, int16_t* value);
void RunDesignRequests();
void ResetDesignRequests();
void ClearDesignRequests();
int32_t DesignRequestCount();

// Per-process nesting counter (the scheduler switches it with the process).
int16_t IncrementProcessNesting();
int16_t DecrementProcessNesting();
int16_t ProcessNesting();
void SetProcessNesting(int16_t value);

// A re-entrant lock of the current process; other processes wait and yield.
void AcquireUiLock();
void ReleaseUiLock();
int16_t UiLockHolder();

// False while quitting; for null whether the front window is the current process's;
// else whether `window` is the first visible window that belongs to a process.
bool IsFrontProcessWindow(void* window);
// Makes sure the structure holds the one-byte 'PR7Q' 1, marks it changed and writes
// the structure file.
OSErr EnsurePrintSettings();

// Runs `call` with the structure's resource file current, restored after.
void CallWithStructureResFile(const std::function<void()>& call);

// The table-flags block of the open data file (TheRemainingHelperServices().TableFlags),
// in memory, host order:
//     0  u8   the block's changed flag
//     1  u8   a new data-file stamp is asked for
//     4  u32  the data-file stamp
//   table n (from 1) at n x 32:
//    +22  u32  the table's flag word
//    +34  u8   the table's changed flag
inline constexpr int32_t kTableFlagsChanged = 0;
inline constexpr int32_t kTableFlagsStampRequest = 1;
inline constexpr int32_t kTableFlagsStamp = 4;
inline constexpr int32_t kTableFlagsEntrySize = 32;
inline constexpr int32_t kTableFlagsLongOffset = 22;
inline constexpr int32_t kTableFlagsChangedOffset = 34;
// Sets table n's changed flag and marks the structure changed; false (nothing set)
// when the block does not reach table n.
bool MarkTableChanged(int16_t table);
// Table n's flag word; 0 when the block does not reach it.
int32_t TableFlagsLong(int16_t table);
// Unless stamps are suppressed: when the block asks for it, a random value times the
// tick count becomes the stamp and the request is cleared. The block's changed flag
// is cleared in either case.
void RefreshDataFileStamp();

// Subtables: a field of kind 7 of a table names a subtable, itself a table of the
// structure's table list (gCacheServices.TableCount, FieldCount).
// The table and field whose subtable is `subtable`; false (outputs untouched) when
// no field names it.
bool FindParentSubtable(int16_t subtable, int16_t* table, int16_t* field);
// The table at the top of the chain of parents of `table` (the table itself when it
// has none); a chain that loops ends where it would come back.
int16_t FindParentInTables(int16_t table);

// Data handles: a table at the top (one no field names as its subtable) has its own
// data handle (RemainingHelperServices::TableDataHandle); a subtable's data handle is
// held by its parent's data under the field that names it (SubtableDataHandle).
// The data handle of `table`, found by going down from its top table; null when a
// step has none, and for a chain of parents that loops.
Handle FindTableDataHandle(int16_t table);
// The top table of the table whose data handle is `data`; 0 when no table's is.
int16_t TableNumberOfHandle(Handle data);

// A table's cache list: a handle of 6-byte entries {u8 kind, u8 value, then two s16
// numbers or a 32-bit handle slot}. Appends one entry, making the list when *list is
// null; false, and the list unchanged, when it cannot grow.
inline constexpr int32_t kTableCacheEntrySize = 6;
bool AddTableCacheEntry(Handle* list, uint8_t kind, uint8_t value, int16_t first, int16_t second);
bool AddTableCacheEntry(Handle* list, uint8_t kind, uint8_t value, Handle h);
// Which entries own a handle: kind kTableCacheHandleKind carries a handle slot, and
// the value kTableCacheKept marks a handle that someone else owns and frees. Every
// other kind carries two numbers.
inline constexpr uint8_t kTableCacheHandleKind = 3;
inline constexpr uint8_t kTableCacheKept = 1;
// Frees the handles of the list's handle entries that are not kept (through
// gCacheServices.DisposeCacheHandle), then the list itself; *list becomes null. A
// trailing partial entry is ignored.
void FreeTableCaches(Handle* list);

// A process's cache of a table, in memory, host order:
//     0  32 bytes  the table's name, a Pascal string of at most 31 characters
//    32  s16       the table's number
//    34-153        kept for the cache's users, zero when made
//   field f (from 1) at 154 + (f - 1) x 24:
//    +0  u32       a subtable field's own cache (the same layout), else 0
//    +4-23         kept for the cache's users
inline constexpr int32_t kTableCacheHeaderSize = 154;
inline constexpr int32_t kTableCacheFieldSize = 24;
inline constexpr int32_t kTableCacheNameSize = 32;
inline constexpr int32_t kTableCacheNumber = 32;
// Brings table n's cache up to date in every process that has one: sized to its
// fields (new bytes zero), sub-caches freed for fields that no longer name a
// subtable, made or brought up to date for those that do, name and number stored.
// False when memory ran out (the caches stay usable, maybe incomplete).
bool SyncTableCaches(int16_t table);
// Frees a table cache and its sub-caches.
void DisposeTableCache(Handle cache);

// A set of tables 0-255, one bit each: table t is bit (t & 7) of byte t >> 3.
inline constexpr int32_t kTableSetBytes = 32;
// Walks the subtable fields of `table` and of every table reached from it: each
// subtable reached is marked in `reached`, each table whose fields were walked (the
// start included) in `walked`. A table already walked is not walked again, so loops
// end; tables outside 1-255 are neither marked nor walked.
void MarkTableSets(int16_t table, uint8_t* reached, uint8_t* walked);
inline bool TableSetHas(const uint8_t* set, int16_t table)
{
    return table >= 0 && table < 256 && (set[table >> 3] & (1u << (table & 7))) != 0;
}

// The runtime's value record, 88 bytes in memory (host order): u8 kind, u8 flags,
// then by kind from byte 2:
//   0            u8
//   1, 13        u32
//   2            a real (8 bytes), copied by the runtime
//   3            s16 count, then count 16-bit values (at most 42 fit)
//   9, 26, 35    32-byte name, s32 at 34, u8 flag at 38, 8-byte value at 40
//   11, 22, 36   32-byte name
//   23, 27       2 bytes, then an 82-byte text
//   8, 10, 37-255 the whole record
// Other kinds carry nothing beyond the two header bytes.
inline constexpr int32_t kValueRecordSize = 88;
// Copies the header and the kind's payload of `from` into `to`; the rest of `to`
// stays as it was.
void CopyValueRecord(void* to, const void* from);

// The current user's name (at most 80 characters): through the external password
// library when it is active, else from the users list.
void CurrentUserName(StringPtr out);

// What the scheduler knows of a window (its process-window entry).
struct ProcessWindowInfo {
    int16_t kind = 0;
    bool flagged = false;
    bool hasFormContext = false;
    bool formContextFlagged = false;
};
// False for a window without an entry and for entry kinds 2, 3 and 8; else the form
// context's flag when there is one, the entry's flag otherwise.
bool IsDialogLikeWindow(void* window);

// The index (in the sorted index table) of the keyword whose four characters are
// `code`; 0 when none. index[i] are the item numbers of list 104 in code order.
int16_t FindKeywordByCode(OSType code, const int16_t* index, int16_t count);
// Whether the byte at offset (from 0) breaks a word.
bool IsWordBreak(const uint8_t* text, int32_t length, int32_t offset);

// What these need of the scheduler; the defaults are one process that never waits.
struct RemainingHelperServices {
    std::function<int16_t()> CurrentProcess = []() -> int16_t { return 1; };
    std::function<void(int32_t ticks)> DelayProcess = [](int32_t) {};
    std::function<void()> YieldProcess = [] {};
    // Whether a semaphore list exists (it does once the scheduler runs).
    std::function<bool()> HaveSemaphoreList = [] { return true; };
    // The design process's number, 0 when none is set.
    std::function<int16_t()> DesignProcess = []() -> int16_t { return 0; };
    // Handles one request by its kind (2 table views, 3 field views, 4 structure,
    // 5 method or form, 6 explorer, 7 toolbox window).
    std::function<void(int16_t kind, const uint8_t* request, int16_t value)> DispatchDesignRequest =
        [](int16_t, const uint8_t*, int16_t) {};
    // Whether the process has a window context (no UI lock without one).
    std::function<bool()> HasWindowContext = [] { return true; };
    std::function<bool()> TimeSliceOver = [] { return false; };
    std::function<bool()> Quitting = [] { return false; };
    // The windows front to back (visible ones only), and the process a window belongs
    // to (0 for none).
    std::function<std::vector<void*>()> VisibleWindows = [] { return std::vector<void*> {}; };
    std::function<int16_t(void* window)> WindowProcess = [](void*) -> int16_t { return 0; };
    // The table-flags block (null when no data file is open), the structure-changed
    // mark, and whether stamps are suppressed.
    std::function<Handle()> TableFlags = []() -> Handle { return nullptr; };
    std::function<void()> MarkStructureChanged = [] {};
    std::function<bool()> StampSuppressed = [] { return false; };
    // The subtable a field of kind 7 names (0 for other fields).
    std::function<int16_t(int16_t table, int16_t field)> SubtableOfField = [](int16_t, int16_t) -> int16_t {
        return 0;
    };
    // The data handle of a table at the top, and the data handle a parent's data
    // holds for its subtable field (null: none).
    std::function<Handle(int16_t table)> TableDataHandle = [](int16_t) -> Handle { return nullptr; };
    std::function<Handle(Handle parentData, int16_t field)> SubtableDataHandle = [](Handle, int16_t) -> Handle {
        return nullptr;
    };
    // The processes, and the slot of a process's cache of a table (null: none).
    std::function<std::vector<int16_t>()> Processes = [] { return std::vector<int16_t> { 1 }; };
    std::function<Handle*(int16_t process, int16_t table)> TableCacheSlot = [](int16_t, int16_t) -> Handle* {
        return nullptr;
    };
    // A table's name (a Pascal string).
    std::function<void(int16_t table, StringPtr name)> TableName = [](int16_t, StringPtr name) { name[0] = 0; };
    // The runtime's copy of a real of a value record (8 bytes).
    std::function<void(const uint8_t* from, uint8_t* to)> CopyReal = [](const uint8_t* from, uint8_t* to) {
        for (int i = 0; i < 8; ++i)
            to[i] = from[i];
    };
    // Users: whether the external password library is active, the name it gives, and
    // the name of the users list (each a Pascal string of up to 255 characters).
    std::function<bool()> ExternalPasswordActive = [] { return false; };
    std::function<void(StringPtr name)> ExternalUserName = [](StringPtr name) { name[0] = 0; };
    std::function<void(StringPtr name)> UsersListName = [](StringPtr name) { name[0] = 0; };
    // The process-window entry of a window; false when it has none.
    std::function<bool(void* window, ProcessWindowInfo* info)> ProcessWindowEntry =
        [](void*, ProcessWindowInfo*) { return false; };
};
RemainingHelperServices& TheRemainingHelperServices();
