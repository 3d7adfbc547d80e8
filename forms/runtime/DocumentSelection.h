// The document dialog for a list of allowed document types given as text ("TEXT;.csv",
// items of an optional "." and up to four characters), started in a folder, and the
// check that what the user chose has one of the types' extensions. A type the
// file-type table does not know is registered as its own extension for the dialog's
// duration only (in memory; nothing reaches the desktop).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Option bits of the dialog.
enum : int32_t {
    kSelectSeveralDocuments = 1,
    kSelectShortcutsThemselves = 8,
};

// True when the user chose files that all pass the check; their paths (UTF-8) in out.
// keepFolder: the start folder is used as given, else a path that names no folder is
// dropped and an empty one becomes the documents folder.
bool SelectDocumentsWithTypes(std::string startFolder, bool keepFolder, std::string_view types,
    std::string_view defaultName, int32_t options, std::vector<std::string>* out);
// "*", "**", "***", "****", ".*", ".**", ".***" and "??^", in any case.
bool IsAllTypesPattern(std::string_view item);
// Whether an extension (".txt") is one of the types' (big-endian 4-character codes):
// each type's registered extension, or the code itself, upper-cased and led by "."
// unless it starts with "." or "*", matched with "*" for any run of characters.
bool IsExtensionInTypes(const std::vector<uint32_t>& types, std::string_view extension);
// The items of a type list (empty items skipped) as 4-character codes.
std::vector<uint32_t> ParseTypeList(std::string_view types, std::vector<std::string>* items);
