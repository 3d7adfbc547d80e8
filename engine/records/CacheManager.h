// The cache manager: changes to the data file stay in the cache, marked changed, until
// a flush writes them: erase lists, records, index pages, then the data file's own
// tables, the allocation bitmaps and the headers, in rounds until nothing is left. It
// runs in the cache-manager process on its period, on request, and once more at quit,
// or at once in a process that asks for it.
//
// Every write to a segment goes through WriteDataBlocks (a positioned write of the
// segment's file); during a flush through a 1 MB write buffer that merges writes to
// consecutive addresses. Each write first keeps what it overwrites in the data file's
// undo file, which goes once the whole flush is on the disk: a crash inside a flush
// leaves the previous one's state. The headers are written only after a round without
// a failed write. An object whose write failed is marked changed again, so that the
// next flush writes it.
//
// Record block header as the flush writes it (14 bytes, this machine's order, tag
// "UU"): tag 0x5555, checksum (XOR of the record's 16-bit words), date (bits 0-6 year
// mod 128, 7-10 month, 11-15 day), record × 256 + table, length.
#pragma once

#include "toolbox/Types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t kWriteBufferBytes = 1048576;
inline constexpr int32_t kMinimumFlushPeriod = 3600;
inline constexpr int32_t kUnbufferedWriteBytes = 4096;
// The flags byte of a cached record: bit 2 while its bytes wait in the write buffer.
inline constexpr uint8_t kRecordInWriteBuffer = 0x04;
// The flags byte of an index page: the same for pages.
inline constexpr uint8_t kPageInWriteBuffer = 0x80;

struct CacheFlushGlobals {
    int16_t cacheDirty = 0;
    bool flushRunning = false;
    uint32_t lastFlushTicks = 0;
    bool flushSignal = false;
    int32_t flushFreedBytes = 0;
    int16_t flushError = 0;
    int32_t bytesWrittenTotal = 0;
    int16_t anythingWritten = 0;
    int32_t flushCount = 0;
    uint8_t flushSortedWrites = 1;
    int16_t indexingProcess = 0;
    int16_t backupProcess = 0;
    int32_t flushCountAtBackup = -1;
    // Writes that bypass the toolbox layer's file cache (tests see them).
    uint32_t directWrites = 0;
    class VCacheManager* currentCacheFlush = nullptr;
};
CacheFlushGlobals& CacheFlush();
// Forgets the flush state (a new database, tests).
void ResetCacheFlush();

// Something changed in the cache.
void MarkCacheDirty();

class VCacheWriteBuffer;

class VCacheManager {
public:
    VCacheManager();
    ~VCacheManager();
    VCacheManager(const VCacheManager&) = delete;
    VCacheManager& operator=(const VCacheManager&) = delete;

    uint32_t startTicks = 0;
    uint32_t lastProgress = 0;
    uint32_t backoff = 0;
    int16_t phase = 0;
    bool windowShown = false;
    uint32_t lastStatistics = 0;
    // Some write of this flush failed (the headers then stay as they were).
    bool writeFailed = false;
    VCacheWriteBuffer* buffer = nullptr;
    // The buffer's capacity for the next flush (0: every write goes straight to disk).
    int32_t bufferCapacity = kWriteBufferBytes;
};

class VCacheWriteBuffer {
public:
    VCacheWriteBuffer(VCacheManager* owner, int32_t capacity);
    ~VCacheWriteBuffer();
    VCacheWriteBuffer(const VCacheWriteBuffer&) = delete;
    VCacheWriteBuffer& operator=(const VCacheWriteBuffer&) = delete;

    // What waits in the buffer, so that a failed write marks it changed again.
    struct Pending {
        int16_t kind; // 1 record, 2 index page
        int16_t owner; // table or index
        int32_t number; // record or page
        Handle handle;
    };
    // `item`: the cached object these bytes come from. An item is padded with zeros to
    // whole allocation units, so that items in consecutive units follow one another.
    OSErr Add(int32_t address, bool bufferable, const void* head, int32_t headLength, const void* body,
              int32_t bodyLength, const void* tail, int32_t tailLength, const Pending* item = nullptr);
    OSErr Flush();
    int32_t Capacity() const { return fCapacity; }


private:
    void Settle(bool failed);
    void NoteFailure(OSErr err);

    VCacheManager* fOwner;
    uint8_t* fBuffer = nullptr;
    int32_t fCapacity = 0;
    int32_t fUsed = 0;
    int32_t fAddress = 0;
    int32_t fBlock = 512; // the allocation unit, as the flush began
    std::vector<Pending> fPending;
};

// The writes of a flush, replaceable so that a test can make one fail.
struct CacheWriteCalls {
    // Positioned write of a segment's file (pwrite): 0 or a file error.
    int16_t (*write)(int fd, const void* bytes, int32_t count, int64_t position) = nullptr;
};
CacheWriteCalls& TheCacheWriteCalls();

OSErr WriteDataBlocks(int32_t address, int32_t offset, const void* data, int32_t length);
// While the flush holds the data file's table writes until one sync of the undo file
// covers them all: the tables' clean pages are not purged then.
bool FlushHoldsTableWrites();
OSErr WriteFileCounted(const void* buffer, int32_t count, int16_t refNum);
// The data of every open segment file synced; the last result is the last error.
OSErr FlushOpenVolumes();
int32_t RoundToDataBlock(int32_t length);
// The 16-bit date of a record block header.
uint16_t FlushDate(int year, int month, int day);

int32_t FlushCache(VCacheManager* manager);
void RequestCacheFlush(bool now);
// Ends the cache manager's wait now (new work for it, such as an index request).
void WakeCacheManager();
void ThrottleDuringFlush();
// The period in ticks: the stored one, at least 3,600.
uint32_t FlushPeriodTicks();
bool DatabaseIsOpen();
void UpdateFlushProgress(VCacheManager* manager);
// The flush window, when the structure shows it: the manager notes whether it is up.
void OpenFlushWindow(VCacheManager* manager);
void CloseFlushWindow(VCacheManager* manager);
// The three statistics lines: the phase's name (item phase of 'STR#' 901), the bytes
// flushed and the rate since the flush began.
std::vector<std::string> FlushStatisticsLines(const VCacheManager& manager, uint32_t now);

// The cache-manager process.
void CacheManagerProcess();
// One pass of its loop after the start (tests drive it with a test clock).
void CacheManagerCheck();

// The cached object the flush is writing now (null: none).
Handle CacheObjectBeingWritten();

// Blocks freed since the last complete flush: kept allocated until a flush has
// written the tables without a failed write.
void NoteFreedBlocks(int32_t address, int32_t count);
// The same for `bytes` from the address (the units that cover them).
void NoteFreedBytes(int32_t address, int32_t bytes);
size_t PendingFreedBlocks();
