// Pieces of the conversion of structures of older formats: their settings moved out of
// the old header into resources of their own, the widened method table and table
// names, the rebuilt header, and the users resource taken from its older scrambling to
// the program's current form. Each works on the current (structure) resource file.
//
// Older layouts, as far as they are known here: a method entry of 28 bytes is a
// 16-byte Pascal name followed by the 12 bytes that now follow the 32-byte name (the
// 'CC7Q' id at 16, the access words at 22 and 24); a table name is a 16-byte Pascal
// string.
#pragma once

#include "toolbox/Types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t kOldMethodEntryBytes = 28;
inline constexpr int32_t kMethodEntryBytes = 44;
inline constexpr int32_t kOldTableNameBytes = 16;
inline constexpr int16_t kStructureFormat = 15;

// The key the older structures scrambled their users with: a setting of the program
// ("OlderUsersKey" under SOFTWARE\7Q\Conversion, a Pascal string of 10 characters)
// with a default. It hides nothing: anyone with the program has it.
std::string OlderUsersKey();
// Undoes the older scrambling (its own inverse).
void UnscrambleOlderUsers(uint8_t* data, size_t length, const std::string& key);

// 28-byte method entries to 44-byte ones; a trailing part shorter than an entry is
// dropped. Names longer than the old field cannot occur; a damaged length byte is cut
// to 15.
std::vector<uint8_t> WidenMethodTable(const uint8_t* old, size_t length);
// 16-byte names to 32-byte names.
std::vector<uint8_t> WidenTableNames(const uint8_t* old, size_t length);
// The new header: the old header's table count, version bytes and table entries,
// flags with 0x20, format byte 15, check value 4,444, +68 = 80. (Which bytes an older
// header used only while running is not known: all others are kept.)
// Empty when the old header is shorter than its own table count says.
std::vector<uint8_t> RebuildStructureHeader(const uint8_t* old, size_t length);

// The settings older headers kept become resources of their own (defaults where the
// old header gives none); existing resources are kept. 0 or the resource error
// (message 26 of list 1012 shown).
int16_t ConvertStructureSettings();
