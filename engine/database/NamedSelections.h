// Named selections: a table's selection, with its order and position, kept under a
// name, in a record (a 104-byte cache block):
//   0 next record of its list (32-bit handle), 4 name (Pascal, at most 80), 85 reserved,
//   86 table (16-bit), 88 count, 92 position, 96 file flag, 97 bitmap flag, 98 cut
//   flag, 99 reserved, 100 storage (32-bit handle of the list or bitmap).
// One interprocess list and one list per process, as for sets. A cut paged selection
// keeps its numbers in its selection file, renamed in its folder to the name reduced
// to one file-name component (see NamedSelectionFileName) followed by "." and the
// process number (0 for an interprocess name).
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t kNamedSelectionSize = 104;
inline constexpr int16_t kNoSuchNamedSelection = -9977;
inline constexpr int16_t kNothingCleared = -9946;
inline constexpr int16_t kNamedSelectionMemory = 83;
inline constexpr int16_t kNamedSelectionUse = 84;

struct NamedSelectionInfo {
    int16_t table = 0;
    int32_t count = 0;
    int32_t position = 0;
    bool file = false;
    bool bitmap = false;
    bool cut = false;
};

// The record of a name, null when there is none (*interprocess tells its list).
Handle FindNamedSelection(const std::string& name, bool* interprocess = nullptr);
NamedSelectionInfo NamedSelectionOf(Handle record);
// The names the current process sees: the interprocess ones, then its own.
std::vector<std::string> VisibleNamedSelectionNames();
// The file name a named selection's file takes: "/", "%", NUL, control characters and
// a leading "." percent-encoded, then "." and the process number.
std::string NamedSelectionFileName(const std::string& name, int16_t process);

void ClearNamedSelection(const std::string& name);
Handle CopyNamedSelection(const std::string& name, int16_t table);
bool CutNamedSelection(const std::string& name, int16_t table);
// The table, -1 when there is none (language error 84 with -9977) or it cannot be used.
int16_t UseNamedSelection(const std::string& name);
// Empty name: the table's current selection. False with the error in LastError.
bool GetSelectionAsArray(int16_t table, const std::string& name, std::vector<int32_t>* out);
// Kind 0 the current selection, 1 a named selection, 2 a named set.
void SelectionFromArray(int16_t table, const std::string& name, int16_t kind, const std::vector<int32_t>& records);

void ReleaseProcessNamedSelections(int16_t process);
struct CacheUsage;
// The named selections of a table, of every process and the interprocess ones: their
// records and what they hold in memory.
void TableNamedSelectionCacheUsage(int16_t table, CacheUsage& out);
void DropAllNamedSelections();
void StartNamedSelections();
