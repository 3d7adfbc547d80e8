// What the engine core asks of the engine parts built after it: the data file's
// address tables, segments and blocks, triggers, the cache purge, record locks,
// transactions, relation loading, the users' groups and the error reports. Each
// table starts with the least behaviour (no data file, no trigger, nothing purged,
// every lock granted, no transaction, no relation, every user in every group); the
// subsystem that owns an entry assigns it when it starts.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>

// The data file as the record and page code reach it.
struct EngineDataFileServices {
    // A record's block address (negative: the number is free; 0 with *error set: the
    // table cannot be read) and its stored length with the block header.
    std::function<int32_t(int32_t record, int16_t table, int32_t* size, int16_t* error)> ReadRecordAddress =
        [](int32_t, int16_t, int32_t* size, int16_t* error) -> int32_t {
        *size = 0;
        *error = -39;
        return 0;
    };
    // Record slots of a table: numbers 0 .. count - 1 have an address entry.
    std::function<int32_t(int16_t table)> RecordSlotCount = [](int16_t) -> int32_t { return 0; };
    // Reads count bytes at a data address plus offset; 0 or the file error.
    std::function<int16_t(int32_t address, int32_t offset, void* buffer, int32_t count)> ReadAt =
        [](int32_t, int32_t, void*, int32_t) -> int16_t { return -39; };
    std::function<int16_t(int32_t address, int32_t offset, const void* buffer, int32_t count)> WriteAt =
        [](int32_t, int32_t, const void*, int32_t) -> int16_t { return -39; };
    // Block size of a segment (0-63) and the byte length of its file.
    std::function<int32_t(int32_t segment)> SegmentBlockSize = [](int32_t) -> int32_t { return 512; };
    std::function<int32_t(int32_t segment)> SegmentLength = [](int32_t) -> int32_t { return 0; };
    // Index page address table: the address of a page (below 1: none) and its update.
    std::function<int32_t(int16_t index, int32_t page)> ReadIndexPageAddress = [](int16_t, int32_t) -> int32_t {
        return 0;
    };
    std::function<int16_t(int16_t index, int32_t page, int32_t address)> SetIndexPageAddress =
        [](int16_t, int32_t, int32_t) -> int16_t { return -9999; };
    // count 512-byte blocks: their address, or 0 with -9999 (no room).
    std::function<int32_t(int32_t count, int16_t* error)> AllocateDataBlocks = [](int32_t, int16_t* error) -> int32_t {
        *error = -9999;
        return 0;
    };
    std::function<void(int32_t address, int32_t count)> FreeDataBlocks = [](int32_t, int32_t) {};
    // The data file's header: a fresh stamp (when the data log is off), a table's
    // descriptor marked changed.
    std::function<void()> StampDataFile = [] {};
    std::function<void(int16_t table)> MarkTableChanged = [](int16_t) {};
    // The table's read-ahead setting for index pages.
    std::function<bool(int16_t index)> ReadAheadPages = [](int16_t) { return false; };
};

// Parts of the engine that come later.
struct EngineLaterServices {
    // A table's trigger of the given event (4: loading); false when it refused.
    std::function<bool(int16_t event, int16_t table)> RunTrigger = [](int16_t, int16_t) { return true; };
    // Frees cached objects for at least `bytes`; the bytes freed (0: nothing).
    std::function<int32_t(int32_t bytes)> PurgeCache = [](int32_t) -> int32_t { return 0; };
    // Record locks of the current process; false when another process holds it.
    std::function<bool(int16_t table, int32_t record)> LockRecord = [](int16_t, int32_t) { return true; };
    std::function<void(int32_t record, int16_t table)> UnlockRecord = [](int32_t, int16_t) {};
    // Transactions: whether the current process is in one, and a record's image in
    // its maps (null: none there; *deleted set for a record deleted in it).
    std::function<bool()> InTransaction = [] { return false; };
    // The end of the current process: its transaction is cancelled (its changes leave
    // no trace), then every record lock it holds in any table is freed, with the lock
    // pages left all free.
    std::function<void()> CancelTransaction = [] {};
    std::function<void()> ReleaseProcessLocks = [] {};
    std::function<Handle(int32_t record, int16_t table, bool* deleted)> ReadTransactionImage =
        [](int32_t, int16_t, bool* deleted) -> Handle {
        *deleted = false;
        return nullptr;
    };
    // Relation loading after a record became current.
    std::function<void(int16_t table, void* context)> LoadRelatedOneRecords = [](int16_t, void*) {};
    std::function<void(int16_t table, void* context)> LoadRelatedManyRecords = [](int16_t, void*) {};
    // Whether the current user belongs to a group (the load group of a table).
    std::function<bool(int16_t group)> UserInGroup = [](int16_t) { return true; };
    std::function<int16_t(int16_t table)> TableLoadGroup = [](int16_t) -> int16_t { return 0; };
    // Error reports: a load error (kind, code) of a table's record, and an index error
    // (code) of the claimed index; the report answers true when the user accepted that
    // the index be rebuilt.
    std::function<void(int16_t kind, int16_t code, int16_t table, int32_t record)> ReportLoadError =
        [](int16_t, int16_t, int16_t, int32_t) {};
    std::function<bool(int16_t code, int16_t index)> ReportIndexError = [](int16_t, int16_t) { return false; };
    // The indexing process's queue: a delete request for an index of a field, unless
    // one for that field is pending or running (then false).
    std::function<bool(int16_t index, int16_t table, int16_t field)> QueueIndexDelete =
        [](int16_t, int16_t, int16_t) { return false; };
    // The cache manager: whether it is writing this very page block now.
    std::function<bool(Handle page)> CacheManagerWriting = [](Handle) { return false; };
    std::function<bool()> IsCacheManagerProcess = [] { return false; };
    // The process's temporary file: appends bytes (their position out), reads back.
    std::function<int16_t(const void* bytes, int32_t count, int32_t* position)> WriteTemporary =
        [](const void*, int32_t, int32_t*) -> int16_t { return -39; };
    std::function<int16_t(int32_t position, void* buffer, int32_t count)> ReadTemporary =
        [](int32_t, void*, int32_t) -> int16_t { return -39; };
    // Yields the processor to the other processes; waits a number of ticks.
    std::function<void()> Yield = [] {};
    std::function<void()> YieldIfSliceOver = [] {};
    std::function<void(uint32_t ticks)> WaitTicks = [](uint32_t) {};
    // The tick count (1/60 s) by which waits are bounded.
    std::function<uint32_t()> Ticks = []() -> uint32_t { return 0; };
};

inline EngineDataFileServices gEngineDataFile;
inline EngineLaterServices gEngineLater;
