// Folder-to-file resolution for the plug-in loader: a plug-in may come as a folder
// that stands for one file. Links (the system's aliases) are followed, at most
// kFolderResolveMaxLinks of them in a chain.
//
// The folder's items are taken in name order (bytes compared), so that "the first
// visible item" is always the same one. An item is invisible when its name starts
// with "." or its Finder flags (bytes 24-25, big-endian, of the type and creator
// record) have the invisible bit 0x4000.
#pragma once

#include "toolbox/Files.h"

#include <cstdint>

constexpr int kFolderResolveMaxLinks = 16;
constexpr uint16_t kFinderInvisibleFlag = 0x4000;

// When `in` designates a folder (after links), the first item that is a link or is
// visible, resolved: true and its specification in *out when that is a file. A plain
// file, a failing call or a folder as the target give false and leave *out alone.
bool ResolveFolderToFile(const TbFileSpec& in, TbFileSpec* out);
// Runs ResolveFolderToFile for its effect on *out; always false.
bool ResolveFolderToFileCallback(const TbFileSpec* in, void* unused1, void* unused2, TbFileSpec* out);
// Sets each given result to 0.
void ClearTwoResults(void* unused, int32_t* first, int32_t* second);
