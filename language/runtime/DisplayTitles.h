// The custom titles of tables and fields that methods set for the running program (the
// titles registry). A title sits beside the structure and changes nothing in it; with
// none set the structure's names and order hold. Titles live in memory only, from the
// command that sets them until they are replaced or the structure is opened or closed.
//
// The registry is one ordered list of entries, one per table that has titles, in the
// order the application gave the tables (the order the commands that read titles back
// return, and the one the plug-in interface numbers tables by). An entry names its
// table by the table's structure handle (a subtable's own handle for a subtable) and
// holds the table's title (empty: none), its field titles in the application's order
// and their count (-1: no field titles were set, the structure's fields apply; 0: an
// empty set, no field is shown). Titles keep at most 31 characters.
//
// The registry lock: the commands that change titles may yield while they check their
// arrays, so they hold the registry (LockTitles, owner = the current process) and let
// it go on every exit; readers never take it.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline constexpr size_t kDisplayTitleLength = 31;

struct FieldTitleEntry {
    int16_t field = 0;
    std::string title;
};

struct TableTitles {
    Handle table = nullptr;
    std::string title;
    int16_t fieldCount = -1;
    bool mark = false;
    std::vector<FieldTitleEntry> fields;
};

// --- The registry -----------------------------------------------------------------------
// Empty, no owner (start-up, and a structure opened or closed after DisposeAllTitles).
void InitTitles();
void DisposeAllTitles();
// The lock of the commands that change titles: the current process becomes the owner,
// after waiting (yielding) while another process owns it.
void LockTitles();
void UnlockTitles();
// The process holding the registry, 0 when free.
int16_t TitlesOwner();
// The entry of a table structure handle, or null.
TableTitles* FindTableTitles(Handle table);
// The 1-based position of the table's entry, -1 when it has none.
int32_t TableTitlesPosition(Handle table);
// The table's entry, appended when missing (no title, no field titles, mark clear);
// null when memory is short.
TableTitles* ObtainTableTitles(Handle table);
// Every entry whose mark is clear goes (with its field titles); the others keep their
// order and have their mark cleared.
void PurgeUnmarkedTableTitles();
int32_t CountTableTitles();
// The entry at a 1-based position, null outside 1..CountTableTitles.
const TableTitles* TableTitlesAt(int32_t position);

// The table's title when it has one, else the structure name of its number (empty for
// a subtable); a Pascal string of at most 31 characters into out[32].
void GetTableTitle(Handle table, StringPtr out);
// With field titles set for the table: the title of that field, empty when it has
// none; otherwise the field's structure name.
void GetFieldTitle(Handle table, int16_t field, StringPtr out);

// What the commands write once every number and title is checked (the registry held):
// the tables' titles in this order, the others' entries gone; the field titles of one
// table (an empty list keeps an empty set). Titles are cut to 31 characters. False
// when memory ran short: the registry, or that entry, as it was.
bool ReplaceTableTitles(const std::vector<std::pair<Handle, std::string>>& titles);
bool ReplaceFieldTitles(Handle table, const std::vector<std::pair<int16_t, std::string>>& titles);

// --- By table number (the callers that know tables by number) ----------------------------

// The titles of one level (table 0: the tables that have a title; else that table's
// field titles), in their order of presentation: (number, title).
using DisplayTitleList = std::vector<std::pair<int16_t, std::string>>;

// Replaces the level's titles as the commands do (ReplaceTableTitles of those tables, or
// ReplaceFieldTitles of that table).
void SetDisplayTitles(int16_t table, const DisplayTitleList& titles);
DisplayTitleList DisplayTitlesOf(int16_t table);
// True with the title of that table (level 0) or field when it has one.
bool DisplayTitleOf(int16_t table, int16_t number, StringPtr out);
// The table's field-title count: -1 when none were set (or the table is unknown).
int16_t FieldTitleCount(int16_t table);
void ForgetDisplayTitles();
// The method-code services answer from these titles.
void InstallDisplayTitles();
