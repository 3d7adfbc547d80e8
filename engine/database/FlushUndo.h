// What makes a flush all or nothing after a crash: before the flush overwrites bytes
// that the data file's last complete flush left in use, it saves them in an undo file
// beside the main file ("<data file>.undo") and syncs it; the flush then writes in
// place. A flush that ended with every write done and synced empties the file (and
// syncs that); the next flush of the open file appends to it again, and closing the
// data file removes an empty one. An open that finds the file puts the saved bytes
// back, last saved first, which leaves the data file as the last complete flush left
// it (an empty file is only removed).
//
// Bytes that need no saving: those in units allocated since the last complete flush
// (no table of that flush points there: freed units stay allocated until a flush is
// complete) and those saved already since then.
//
// Undo file: "7QUN" and a version word, then entries: 'S' segment (16-bit), path
// length (16-bit), path, checksum; 'B' data address (32-bit), byte position (64-bit),
// length (32-bit), the bytes, checksum (32-bit FNV-1a over the entry). An entry that
// does not check ends the file: its write had not finished, nor had the one it saves
// for.
#pragma once

#include <cstdint>
#include <string>

// The open state value a journalled flush writes with state 5: a file left so opens
// once its undo file (if any) is put back.
inline constexpr int16_t kUndoFlushState = 0x5544;

std::string FlushUndoPath(const std::string& dataFilePath);

// Units given by the allocator since the last complete flush, and whether a range
// lies wholly in them (no table of that flush points there).
void NoteAllocatedSpace(int32_t address, int32_t bytes);
bool AllocatedSinceLastFlush(int32_t address, int32_t bytes);

// Whether a write of `count` bytes at `position` of segment `address & 0x3F` would
// have anything to keep (SaveBeforeWrite would save bytes).
bool FlushUndoNeedsSaving(int32_t address, int64_t position, int32_t count);

// Before `count` bytes are written at `position` of segment `address & 0x3F` (file
// `fd`, path `segmentPath`): saves what is there when needed. 0 or the error (the
// write must then not happen).
// With `sync` false the undo file is not synced: the caller syncs (`SyncFlushUndo`)
// before it writes any of the ranges it kept so.
int16_t SaveBeforeWrite(int32_t address, int64_t position, int32_t count, int fd, const std::string& segmentPath,
                        bool sync = true);
int16_t SyncFlushUndo();

// The flush ended: with `complete` (every write done and synced) the undo file is
// emptied and the allocations are forgotten; otherwise it stays for the next flush or
// open.
int16_t EndFlushUndo(bool complete);

// The data file whose flushes save their bytes from now on (a new file, an open).
void UseFlushUndoFile(const std::string& mainPath);

// Forgets everything (the data file closed). The undo file stays where it is unless
// it is empty.
void ResetFlushUndo();

// At open, before anything of the file is read: puts back what an unfinished flush
// overwrote and removes the undo file. `mainFd` is the main file open for writing
// (-1: read-only, which refuses a file that needs putting back). 0 when nothing was
// there or all was put back; *rolledBack tells which.
int16_t RollBackUnfinishedFlush(const std::string& mainPath, int mainFd, bool* rolledBack);

// The undo file's writes and syncs, replaceable so that a test can fail them.
struct FlushUndoCalls {
    int16_t (*write)(int fd, const void* bytes, int32_t count, int64_t position) = nullptr;
    int (*sync)(int fd) = nullptr;
};
FlushUndoCalls& TheFlushUndoCalls();
