// What makes a flush all or nothing after a crash: before the flush overwrites bytes
// that the data file's last complete flush left in use, it saves them in an undo file
// beside the main file ("<data file>.undo", with the data file's mode: it holds copies
// of its pages) and syncs it; the flush then writes in place. A flush that ended with
// every write done and synced empties the file (and syncs that); the next flush of the
// open file appends to it again, and closing the data file removes an empty one. An
// open that finds the file puts the saved bytes back, last saved first, which leaves
// the data file as the last complete flush left it (an empty file is only removed).
//
// Bytes that need no saving: those in units allocated since the last complete flush
// (no table of that flush points there: freed units stay allocated until a flush is
// complete) and those saved already since then.
//
// The undo file belongs to one state of one data file: the stamp the data file's
// header holds (bytes 32-39, made with the file) and its flush number (40-43), which
// every flush that writes anything raises in the header it writes last. An open puts
// the bytes back only when the data file, as they would leave its header, has that
// stamp and number; an undo file of another file or of another flush (a backup put in
// place, a copy) is never applied: it is set aside under a dated name and the user
// told. An undo file whose entries are damaged refuses the open and changes nothing.
//
// Undo file: "7QUN" and a version word (2), two head slots of 24 bytes at 8 and 32
// (sequence, stamp, flush number, synced length, checksum; the valid one with the
// higher sequence counts, so that a slot torn while it was rewritten leaves the other),
// then entries from byte 64: 'S' segment (16-bit), path length (16-bit), path,
// checksum; 'B' data address (32-bit), byte position (64-bit), length (32-bit), the
// bytes, checksum (32-bit FNV-1a over the entry). The synced length is rewritten after
// every sync of the file: every entry before it must check, or the file is damaged.
// After it only a last entry that runs past the file's end (or zeros to the end) is an
// append that never finished, nor did the write it saves for; it is left out. A synced
// length of 0 says the flush ended: nothing is put back. A file of version 1 (no head
// slots, entries from byte 6) is put back only when the data file has no stamp yet
// and its state word says such a flush was under way, and every entry but a last one
// running past the end checks; otherwise it is set aside like a stale one.
//
// Writes to the data file outside a flush, each safe without the undo file (the
// preferences block, the header, the bitmaps and every table go through the flush):
// - a new file (CreateDataFile), and a new segment's first bytes (AddDataSegment,
//   CommitNewSegments): no complete flush has any of it in use yet;
// - the segment numbers at byte 0 of the segments after one the segments dialog
//   removes (DeleteDataSegment, only a segment that holds nothing): an open reads them
//   only to check a segment file the user chose by hand;
// - the open state at bytes 4-7 (WriteOpenState, SetDataFileState): every open reads
//   it first, a flush's own value there opens as a flush that ended (its undo file put
//   back), and nothing else lives in those bytes;
// - the stamp and flush number an open gives a file of an earlier build (bytes 32-43,
//   zero until then and read by nothing else), synced before any flush can name them;
// - what an open puts back from the undo file, after it checked the whole file;
// - the conversion of an older format at its open (ConvertDataFile): its new tables go
//   into free space, the header switches in one write, and only then are the old
//   places freed;
// - gEngineDataFile.WriteAt, an index page written in place (WriteIndexPageToDisk to
//   the data file), which only tests call.
#pragma once

#include <cstdint>
#include <string>

// The open state value a journalled flush writes with state 5: a file left so opens
// once its undo file (if any) is put back.
inline constexpr int16_t kUndoFlushState = 0x5544;

// An open refused because the undo file beside the data file is damaged.
inline constexpr int16_t kDamagedUndoFile = -10505;

// Bytes of the undo file before its first entry.
inline constexpr int64_t kFlushUndoHeadBytes = 64;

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
// emptied, the allocations are forgotten and the flush number the flush wrote becomes
// the file's; otherwise it stays for the next flush or open.
int16_t EndFlushUndo(bool complete);

// The data file whose flushes save their bytes from now on (a new file, an open).
void UseFlushUndoFile(const std::string& mainPath);

// The data file's stamp and the flush number its header holds on the disk (an open,
// a new file). The header a flush writes carries the next number
// (FlushNumberToWrite), noted once written (NoteFlushNumberWritten); whether the
// flush wrote anything to the data file since the last complete one tells whether it
// must write it.
void SetFlushUndoIdentity(uint64_t stamp, uint32_t flushNumber);
uint32_t FlushNumberToWrite();
void NoteFlushNumberWritten();
bool FlushWroteDataFile();

// Forgets everything (the data file closed). The undo file stays where it is unless
// it is empty.
void ResetFlushUndo();

// At open, before anything of the file is read: puts back what an unfinished flush of
// this data file overwrote and removes the undo file, or sets aside an undo file that
// is not this data file's (`setAside` its new name). `mainFd` is the main file open
// for writing (-1: read-only, which refuses a file that needs putting back). 0 when
// nothing was there, all was put back (`rolledBack`) or the file was set aside;
// kDamagedUndoFile (nothing written), -61, or a file error.
struct FlushUndoOpen {
    bool rolledBack = false;
    std::string setAside;
};
int16_t RollBackUnfinishedFlush(const std::string& mainPath, int mainFd, FlushUndoOpen* result);

// The undo file's writes and syncs, replaceable so that a test can fail them.
struct FlushUndoCalls {
    int16_t (*write)(int fd, const void* bytes, int32_t count, int64_t position) = nullptr;
    int (*sync)(int fd) = nullptr;
};
FlushUndoCalls& TheFlushUndoCalls();
