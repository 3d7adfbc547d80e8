// Current selections: for every process and table the ordered record numbers the
// process works on, in one of three forms chosen by two flags:
//   list    (0, 0): 32-bit numbers in a cache block of 8 bytes for one record, else
//                   (4 x count + 512) rounded down to a multiple of 512;
//   paged   (1, 0): a page table of 32-bit handle slots, one per 1,024 positions; a
//                   page in memory is 4,100 bytes: 1,024 numbers and a dirty word. The
//                   pages are backed by the selection file;
//   bitmap  (0, 1): one bit per record (RecordBitmaps.h); positions are the set bits
//                   in increasing order, the leading run caches the all-ones start.
//
// Selection file: "<table>$<process>.sel" in the engine's private temporary folder,
// created exclusively (never over an old file) with mode 0600; page p at p x 4,096,
// numbers in this machine's byte order. Only one selection file is open in the whole
// program; every access reopens the one it needs.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr int32_t kSelectionTables = 255;
inline constexpr int32_t kPagePositions = 1024;
inline constexpr int32_t kPageBytes = 4096;
inline constexpr int32_t kPageBlockBytes = 4100;
inline constexpr int32_t kSelectionFileTail = 10;
inline constexpr OSType kSelectionFileType = "7QXX"_os;
inline constexpr OSType kApplicationCreator = "7Q7Q"_os;

struct TableSelection {
    Handle storage = nullptr;
    uint8_t paged = 0;
    uint8_t bitmap = 0;
    // The folder of the selection file (in place of a volume and directory id).
    std::string folder;
    int32_t leadingRun = -1;
    int32_t count = 0;
    int32_t position = 0;
    uint8_t busy = 0;
    uint32_t changeCounter = 0;
    // Of the table's entry context: set when a context adds a record (before and after
    // its save), and whether the direct record reader may be used.
    uint8_t newRecordMarks[2] = {};
    uint8_t fastReading = 1;
};

// The running process's selection of a table (1-255); null for another number. The
// process's 255 selections are made when it first touches one.
TableSelection* SelectionOf(int16_t table);
TableSelection* SelectionOfProcess(int16_t process, int16_t table);
struct CacheUsage;
// The table's current selection of every process that has made its selections: its
// block and, paged, the pages in memory.
void TableSelectionCacheUsage(int16_t table, CacheUsage& out);
// Makes a process's 255 selections now (a database being opened does it for the main
// process); false when memory ran out.
bool AllocateProcessSelections(int16_t process);

// -1 for a position outside 0 .. count - 1.
int32_t SelectedRecordNumber(int32_t position, int16_t table);
// False (nothing stored) for a position outside the selection, or in bitmap form a
// record the bitmap does not hold.
bool SetSelectedRecordNumber(int32_t position, int16_t table, int32_t record);
// Table 0 empties every table's selection. A growth that fails keeps the old count
// (the error in LastError).
void SetSelectionSize(int16_t table, int32_t n);
void TruncateSelection(int16_t table, int32_t n);
void SelectSingleRecord(int16_t table, int32_t record);
// The selection's record numbers in order (of every form).
std::vector<int32_t> SelectionRecords(int16_t table);
// The record numbers at `count` positions from `first` (fewer where the selection
// ends): what SelectionRecords holds there, without the rest of the list.
std::vector<int32_t> SelectionRecordsRange(int16_t table, int32_t first, int32_t count);
// The selection becomes these numbers in this order; false when it cannot grow to
// them (then it is empty, the error in LastError).
bool SetSelectionRecords(int16_t table, const std::vector<int32_t>& records);
// Every record number of the table that has an address.
// Every record of the table in record order (in a transaction: less the ones it
// deleted, then the ones it made).
std::vector<int32_t> AllRecordNumbers(int16_t table);
void SelectAllRecords(int16_t table);
// The records of a plain bitmap in increasing order (a list or paged selection). With
// table + 1,024 inside a transaction the records it deleted are first cleared.
void SelectionFromSet(Handle bitmap, int16_t table);
// Inside a transaction: appends 18,000,000 + i for each set bit i whose temporary
// record the transaction still holds.
void AddTransactionRecordsFromSet(Handle bitmap, int16_t table);
// Installs a whole bitmap as the selection (taking it over); false when it is refused.
bool InstallBitmapSelection(int16_t table, Handle bitmap);

// Stashing a selection as a named selection "<n>zzsel" and getting it back.
int32_t StashSelection(int16_t table);
void RestoreStashedSelection(int32_t n);

// The selection file of a process's table: its path, opening it as the open one, the
// spill of a list into it (n = -1: the current count). 0 or the error (also in
// LastError); a failed spill leaves the list as it was.
std::string SelectionFilePath(int16_t table, int16_t process);
OSErr OpenSelectionFile(int16_t table, int16_t process);
void CloseSelectionFile();
OSErr SpillSelectionToFile(int16_t table, int32_t n);

// The cache's purge: writes back and releases loaded pages, then spills large lists;
// the bytes freed.
int32_t PurgeSelections(int32_t wanted);
// The list block a caller was handed (the purge never spills it); null for none.
void SetHandedOutSelectionStorage(Handle storage);
// A process ended: every selection sized 0 (its files deleted) and freed.
void ReleaseProcessSelections(int16_t process);
// Every process's selections forgotten (their blocks go with the cache heap).
void DropAllSelections();

// For the named selections. A paged selection's file handed over: its dirty pages
// written back in place, its pages and page table released, the file closed and left
// where it is (*folder and *fileName tell where), the selection an empty list; an error
// (nothing changed) when a page cannot be written. The storage of a list or bitmap
// selection handed over (the selection an empty list). A file taken as the process's
// selection file again (folder given, count numbers, nothing loaded yet), and a list
// or bitmap installed as the selection (taking it over).
OSErr DetachSelectionFile(int16_t table, std::string* folder, std::string* fileName);
Handle DetachSelectionStorage(int16_t table);
std::string SelectionFileName(int16_t table, int16_t process);
bool AttachSelectionFile(int16_t table, const std::string& folder, int32_t count);
bool InstallSelectionStorage(int16_t table, Handle storage, bool bitmap, int32_t count);

// What the named selections give the stash (filled when they are built).
struct SelectionNamedServices {
    std::function<bool(int16_t table, ConstStringPtr name)> CutNamedSelection = [](int16_t, ConstStringPtr) {
        return false;
    };
    std::function<bool(ConstStringPtr name)> UseNamedSelection = [](ConstStringPtr) { return false; };
};
inline SelectionNamedServices gSelectionNamed;

// Fills the engine's service entries that current selections serve and registers the
// per-process clean-up.
void StartCurrentSelections();
