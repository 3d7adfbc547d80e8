// Folder-to-file resolution for the plug-in loader: a plug-in may come as a folder
// that stands for one file. Aliases (symbolic links) are followed; the folder's items
// come in the catalogue's name order and an item is invisible by its Finder flag or
// a name starting with "." (toolbox/Catalog.h).
#pragma once

#include "toolbox/Files.h"

#include <cstdint>

// When `in` designates a folder (after links), the first item that is a link or is
// visible, resolved: true and its specification in *out when that is a file. A plain
// file, a failing call or a folder as the target give false and leave *out alone.
bool ResolveFolderToFile(const TbFileSpec& in, TbFileSpec* out);
// Runs ResolveFolderToFile for its effect on *out; always false.
bool ResolveFolderToFileCallback(const TbFileSpec* in, void* unused1, void* unused2, TbFileSpec* out);
// Sets each given result to 0.
void ClearTwoResults(void* unused, int32_t* first, int32_t* second);
