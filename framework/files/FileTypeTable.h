// The file-type table: which file-name extension goes with a 4-character Mac file
// type, and back. Files and paths ask it for the extension of a typed file and for
// the type of a file named with an extension; the system services fill it (from the
// program's resources) and extend it by registration.
//
// Each row: type, alternate code (the code by which a type is asked for), extension
// code and a flag. An extension code holds up to four characters, the first in the
// highest byte, padded with zero bytes, upper case, without a dot ("txt" is
// 'TXT' followed by a zero byte). Rows are searched from the first; the first match
// wins, so a type with several rows answers its lookups by type from its first row
// while each of its extensions still leads to it. The wildcard row (type '????',
// alternate '????', extension 0, flag false) is the table alone at first and after
// ResetFileTypes; the system's loading appends it after the rows of the maps; rows
// registered later come after it.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr OSType kWildcardType = MakeOSType('?', '?', '?', '?');

// The normal form of an extension code: trailing spaces go (all spaces gives 0), a
// leading "." goes, and the characters are upper-cased unless they are all digits
// and upper-case ASCII letters already.
uint32_t NormalizeExtension(uint32_t code);
// The code of up to four characters of text (Windows-1252 bytes), normalised.
uint32_t ExtensionCodeOfText(std::string_view text);
// The code of a name's extension: the characters after a "." among its last five
// characters; 0 when there is none.
uint32_t GetExtensionOfName(std::string_view name);
// The characters of a code, in reading order up to its first zero byte.
std::string ExtensionCodeChars(uint32_t code);

struct FileTypeRow {
    OSType type;
    OSType alternate;
    uint32_t extension;  // normalised
    bool flag;
    // What the file-type descriptions ('ExtW') give for the type: its extension as they
    // write it ("txt") and its description for file dialogs (Mac Roman); empty when none
    // gave them.
    std::string extensionText {};
    std::string description {};
};

// Appends a row unless the type has one already (the first row is kept).
void RegisterFileType(OSType type, uint32_t extension, OSType alternate = 0, bool flag = false);
// Appends a row whatever rows the type has (the extension is normalised).
void AppendFileTypeRow(OSType type, uint32_t extension, OSType alternate, bool flag);
// The rows in order, from 0; false (and `row` untouched) for an index outside.
int32_t CountFileTypeRows();
bool GetFileTypeRow(int32_t index, FileTypeRow& row);
void RemoveFileType(OSType type);
bool IsKnownFileType(OSType type);
// The extension of a type, 0 when none; '????' answers itself.
uint32_t GetExtensionForType(OSType type);
// The type of an extension, 0 when none; '????' answers itself.
OSType GetTypeForExtension(uint32_t extension);
// The alternate code of a type, 0 when none.
OSType GetAlternateForType(OSType type);
bool GetFlagForType(OSType type);
// The extension as written and the description of the type's first row; the texts
// already set are kept (the first description of a type wins). False when the type has
// no row.
bool SetFileTypeDescription(OSType type, std::string_view extensionText, std::string_view description);
// The type's first row's extension text (its code's characters when none was written)
// and description; false when the type has no row.
bool GetFileTypeDescription(OSType type, std::string* extensionText, std::string* description);
// Back to the wildcard row alone.
void ResetFileTypes();
// No rows at all, not even the wildcard row (for a loading that appends it itself).
void ClearFileTypes();
