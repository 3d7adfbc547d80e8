// The web page cache: pages and pictures of the web folder kept in memory, one block
// per file (its header and its bytes together), in a list ordered by descending hit
// count so that the linear lookup meets the most used pages first.
//
// A lookup that takes the entry's bytes in place pins the entry: a connection process
// that yields while it sends them never reads a freed block. Removing, clearing or
// purging a pinned entry unlinks it at once (it no longer counts) and frees it when
// its last user unpins it.
//
// Lives only in memory; nothing of it is stored.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

// The description of a cached file, given when the entry is made and handed back by
// a lookup.
struct WebFileRecord {
    int16_t volume = 0;
    int32_t folder = 0;
    Str255 name = {};
    uint32_t checked = 0; // seconds: when the file was last compared with the disk
    uint8_t rest[2] = {}; // the remainder of the description, kept as given
    uint32_t value = 0;   // the caller's modification stamp
};

struct WebCacheEntry {
    WebCacheEntry* next = nullptr;
    WebCacheEntry* previous = nullptr;
    WebFileRecord file;
    uint32_t lastAccess = 0; // seconds
    uint32_t hits = 0;
    int32_t dataLength = 0;
    int32_t pins = 0;        // lookups holding its bytes
    uint8_t unlinked = 0;    // removed while pinned: freed at the last unpin
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
};

struct WebCacheRecord {
    int32_t capacity = 0; // bytes; 0 the cache is off
    int32_t used = 0;
    int32_t count = 0;
    uint8_t memoryFlag = 0; // 'mem!' -4 != 0
    WebCacheEntry* first = nullptr;
    WebCacheEntry* last = nullptr;
};

inline constexpr int32_t kWebCacheEntryOverhead = 290;
inline constexpr uint32_t kWebCacheHitLimit = 1073741822;

WebCacheRecord& TheWebCache();

// The bytes an entry of that data length counts for.
int32_t WebCacheEntrySize(int32_t dataLength);

// Empties the process-wide cache, takes the capacity from the settings ('wpgc' when
// 'wpgo' is on, else 0) and reads the memory flag.
void ResetWebCache();
void InitWebCacheRecord(int32_t capacity, WebCacheRecord* record);
void ClearWebCache(WebCacheRecord* record);
// The memory-shortage hook: clears the web cache; answers 0.
int32_t PurgeWebCache();

// The first entry matching the record's volume, folder and name (the name's letters
// compared without regard to case); its description and value are copied back into
// *file and it counts a hit. With `data` and `pin`: the entry's bytes in place, the
// entry pinned (UnpinWebCacheEntry after the send), and the result null. Without: a
// new locked handle with a copy of the bytes (null for none or no memory).
Handle LookupWebCache(WebFileRecord* file, const uint8_t** data = nullptr, int32_t* length = nullptr,
                      WebCacheEntry** pin = nullptr, WebCacheRecord* record = nullptr);
void UnpinWebCacheEntry(WebCacheEntry* entry);
// Copies the file record and its value into the matching entry.
void UpdateWebCacheEntry(const WebFileRecord& file, WebCacheRecord* record = nullptr);
void RemoveWebCacheEntry(WebCacheEntry* entry, WebCacheRecord* record = nullptr);
// Appends an entry with a copy of the bytes and no hits, whatever the capacity (the
// cache filling decides what fits and what goes); null when memory is short.
WebCacheEntry* InsertWebCacheEntry(const WebFileRecord& file, const void* bytes, int32_t length,
                                   WebCacheRecord* record = nullptr);

// --- filling ---

// Stores the file's bytes as the newest entry, at the end of the list. An entry of the
// same file goes first and its hit count is kept (else the count starts at 1).
// Nothing is added when the cache is off, the name is empty, the file does not fit or
// memory is short.
void AddWebCacheEntry(const WebFileRecord& file, const void* data, int32_t length, WebCacheRecord* record = nullptr);
// Evicts from the end of the list (the least found) until the free space holds an
// entry of that many bytes; whether it does. False at once, evicting nothing, when the
// whole capacity is smaller.
bool MakeWebCacheRoom(int32_t bytes, WebCacheRecord* record = nullptr);
// The capacity from the settings ('wpgc' when 'wpgo' is on, else 0), evicting what no
// longer fits.
void ApplyWebCacheCapacity();

// The percentage of the capacity in use, and the number of entries.
int32_t GetWebCacheUsage(int32_t* count, int32_t* percentage);
// Name and hit count of the n-th entry (1-based) in list order; false past the end.
bool GetWebCacheEntry(int32_t n, StringPtr name, int32_t* hits);
// Requests received and seconds since the start; both 0 when no listener runs.
void GetWebServerStatistics(int32_t* hits, int32_t* elapsed);
