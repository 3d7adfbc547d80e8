// The order of characters and the sorted name lists of the command language.
//
// Order tables. A '7QTR' record of the program's resource files (16-bit values, read
// after the resource swap in host order) is
//   +0 code (the value the 'TRI2' settings store; 17476 the default)
//   +2 id of the 'TRIC' order table: 256 characters listed in ascending order; 0 names
//      none and means the system's own order
//   +4, +6 ids of two further 256-byte 'TRIC' tables, kept with the set (0: none)
// and its resource name names the order. Two sets are kept: the structure's (its code
// in 'TRI2' -3) and the installation's ('TRI2' 3 of the user's preferences, else the
// program's own 'TRI2' 3, else 17476). A set holds tables only when its code is not 0
// and the system script is the Roman one. The current set is the structure's while a
// structure is open and its set holds tables, else the installation's; text ordering
// (framework/text/TextCompare) takes its rank table as the primary (by the upper-case
// form) and secondary weights, unless it is the system's order itself, which keeps
// the system's comparison and so the order existing indexes were built in.
//
// Name index lists: the 1-based item numbers of a string list sorted by their texts in
// the international order:
//   commands   'STR#' 8 (1008 with the second set of names), items that are not empty
//              and do not begin with "@"
//   functions  'STR#' 4 (1004), items that have an entry in the classification table
//              'FON#' 4 (1004): a 16-bit count, then per entry a 16-bit item number and
//              a Pascal name, each entry padded to an even length
//   punctuation 'STR#' 104, only when the system script is not the Roman one: once by
//              name, once by the number its first bytes make (big-endian), ascending
// A precomputed list 'TR2#' 8, 4 or 5 (1008, 1004, 1005 with the second set): a 16-bit
// count, then the item numbers, takes the place of the built one when it is sound
// (the count fits the resource and every item is one of the list's).
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

inline constexpr int16_t kDefaultOrderCode = 17476;
inline constexpr int16_t kStructureOrderSetting = -3;
inline constexpr int16_t kInstallationOrderSetting = 3;

// --- Order tables ---
struct OrderTableSet {
    int16_t code = 0;           // 0: empty
    int16_t recordId = 0;       // the '7QTR' record loaded
    bool systemOrder = true;    // the rank table is the system's own
    uint8_t rank[256] = {};     // for each character, its position in the order
    Handle further[2] = {};     // the two further tables (resource handles, not purgeable)
};

// The '7QTR' id whose code is `code`; 1 when no record has it.
int16_t FindOrderTableId(int16_t code);
// Drops the set's tables, then loads those of `code` (0 leaves the set empty). False
// when the code is 0, the script is not Roman, or the record or its order table is
// missing or short (the set is then empty).
bool LoadOrderTables(int16_t code, bool forStructure);
// Reads the set's code from its setting, loads it when it differs from the one
// loaded, and makes the current set the text order.
void SelectOrderTables(bool forStructure);
// Empties both sets and gives text ordering back to the system.
void ClearOrderTables();
const OrderTableSet& OrderTables(bool forStructure);
// The code of the set in force (0: none).
int16_t CurrentOrderCode();

// --- Character tables ---
// The rank, upper-case and letter tables of the system's order (256 bytes each). The
// letter table gives, for each character whose upper-case form ranks from "A" to "z",
// the character itself, else its upper-case form.
void BuildCharacterTables();
const uint8_t* LetterTable();

// --- Name index lists ---
// Builds (or takes from 'TR2#') the lists of the chosen set of names.
void BuildNameTables();
// The second set of names (lists 1008, 1004 and 'TR2#' 1008...) or the first;
// rebuilds the lists when the choice changes.
void ChooseNameTables(bool second);
const std::vector<int16_t>& CommandNameIndex();
const std::vector<int16_t>& FunctionNameIndex();
const std::vector<int16_t>& PunctuationByName();
const std::vector<int16_t>& PunctuationByNumber();
// The command list in use (8 or 1008).
int16_t CommandNameList();
// The item number of the command named `name` (Mac Roman, letter case ignored), 0 when
// none; a binary search over the index and the texts it was built from.
int16_t FindCommandByName(const uint8_t* name, int32_t length);

// Fills the settings services (ReloadCharacterOrder, ChooseCommandNameTables) and the
// global initialisation's order-table step, which also builds the character tables and
// the name lists at start.
void InstallCharacterOrder();
