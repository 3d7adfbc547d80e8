// Pieces of the conversion of structures of older formats: their settings moved out of
// the old header into resources of their own, the widened method table and table
// names, the rebuilt header, and the users resource taken from its older scrambling to
// the program's current form. Each works on the current (structure) resource file.
//
// Older layouts: names were 16-byte Pascal strings where they are now 32 bytes, and
// what followed a name follows it still, moved along:
//   'TP7Q' 0   entries of 28 bytes (the 'CC7Q' id at 16, the access words at 22, 24);
//   'WN7Q' 0   16-byte table names;
//   'FI7Q' n   the 30-byte head as now, fields of 44 bytes: the name, then the 28
//              bytes now at 32 to 59 (60 to 65 are new, zero): 44 x 3/2 = 66;
//   'TF7Q' n   the 6-byte head as now, form entries of 254 bytes (now 270);
//   'MEN4' n   the 24-byte head as now, items of 70 bytes (now 86);
//   'CC7Q' n   lines of the previous token format;
//   'PA7Q' 0/1 the user records hold the password itself at +36; the oldest format
//              scrambles the resource with the older key besides.
// The oldest structures (file type 'BAS3' or 'FIL3') also have a shorter header.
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

// Message of list 1012: the users are damaged, the structure goes to the repair first.
inline constexpr int16_t kDamagedUsersMessage = 27;
inline constexpr int32_t kOldFieldDescriptorSize = 44;
inline constexpr int32_t kOldFormEntrySize = 254;
inline constexpr int32_t kFormEntrySize = 270;
inline constexpr int32_t kOldMenuItemSize = 70;
inline constexpr int32_t kMenuItemSize = 86;
inline constexpr int32_t kOldestHeaderSize = 1366;
inline constexpr ResType kConversionMarkerType = 0x43765636; // 'CvV6'
inline constexpr ResType kOldestStructureType = 0x42415333;  // 'BAS3'
inline constexpr ResType kOldestSubstructureType = 0x46494C33; // 'FIL3'

// Records behind a head, each with a 16-byte name, widened: the head is kept, each
// name goes into 32 bytes and the rest of the record follows it (the new record's
// tail zero). `count` is read from the head's first word. Empty when the data are
// shorter than the head or the records the count says (nothing is read past them).
std::vector<uint8_t> WidenNamedRecords(const uint8_t* old, size_t length, size_t head, int32_t oldSize,
                                       int32_t newSize);

// The users of an older structure (both sets) in the program's form, with their
// salted hashes; the resources of the current file are changed, nothing is written.
// 0, or -193 when a set is damaged.
int16_t ConvertOlderUsers(bool oldest);

// The older structure's resources checked before they are converted; each problem
// is a line of `problems` (an item of list 1012 with the number and name). True when
// there is none.
bool CheckStructureForConversion(std::string* problems);

struct StructureConversionRequest {
    int16_t structureRef = -1;
    int16_t resourcesRef = -1;     // the toolbox resource file, -1 none
    std::string structurePath;     // the structure file
    std::string resourcesPath;     // the structure's resource file (its file type)
    bool oldest = false;           // file type 'BAS3' or 'FIL3'
    bool olderResourceFormat = false;
    bool olderHeader = false;      // the header (and what it stands for) is not current yet
};
// Converts the open structure, logged in already (the caller's part): asks, checks,
// rewrites every resource of an older layout, and writes the structure file in one
// update, so that a failure or a kill before its end leaves the file as it was.
// 0, or 4 with the user told (nothing written).
int16_t ConvertStructure(const StructureConversionRequest& request);

// The settings older headers kept become resources of their own (defaults where the
// old header gives none); existing resources are kept. With `users`, the users too
// (ConvertOlderUsers of the oldest form). 0 or the resource error (message 26 of
// list 1012 shown).
int16_t ConvertStructureSettings(bool users = true);
