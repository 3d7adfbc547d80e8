// The document files a plug-in keeps beside the database: 127 looks one up by name,
// 101 writes one. Both take a plain file name (no folder, not "." or ".."); any other
// is refused with -37 before a folder is looked at, so a name can never reach
// outside the database's folders.
//
// The folders, in the order they are searched: the data file's, then the structure's
// (one of them when both are the same or one is missing).
//
// 127: name at 10 (up to 247 characters), creator at 280, file type at 284 (kept for
// the plug-in's own bookkeeping: files here carry no type). The answer at 272 is 1
// when a regular file of that name is in one of the folders, and its path at 10 (-1
// when it does not fit); else 0 and the name left as it came.
//
// 101: name at 10, file type at 280, creator at 284, the document bytes in the host
// handle at 266 and their count at 276 (0 up to the handle's size, else -50). The
// file found by 127's search is replaced, else one is made in the first folder; it is
// written whole to a temporary file first and then put in place, so a failed write
// leaves the old file as it was (-36 then, -43 with no folder at all).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum : int16_t {
    kApiDocumentSaved = 101,
    kApiFindDocumentFile = 127,
};

// Bit 26 of selector 56's first value: the database lives in the program's own folder
// (a program built with its database). Plug-ins then keep their documents through 101
// and 127 rather than beside the structure on their own.
inline constexpr uint32_t kApiDatabaseInProgramFolderFlag = 1u << 26;

// Whether the open structure's folder (or, while it opens, the folder of the one being
// opened: the plug-ins start then) is the running program's, both resolved.
bool DatabaseInProgramFolder();
// The structure being opened or made, empty again once that is over.
void NoteStructureOpening(const std::string& path);

// The folders searched, each ending without a separator.
std::vector<std::string> DocumentFileFolders();

void RegisterPluginDocumentFileServices();
