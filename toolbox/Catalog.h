// The layer's catalogue: what a file specification designates, the items of a folder
// by index, and the resolution of aliases (symbolic links here).
//
// Items of a folder come in name order (bytes compared), so an index always names the
// same item while the folder is unchanged. Finder flags are bytes 24-25, big-endian,
// of the type and creator record (host/Files.h); a name starting with "." counts as
// carrying the invisible flag.
#pragma once

#include "toolbox/Files.h"
#include "toolbox/Types.h"

#include <cstdint>

inline constexpr uint16_t kTbFinderInvisible = 0x4000;
inline constexpr int kTbAliasMaxDepth = 16;
// A chain of aliases that does not end within kTbAliasMaxDepth links.
inline constexpr OSErr kTbAliasLoopErr = -120;

struct TbCatalogInfo {
    TbFileSpec spec;       // the item: volume, its folder's id, its name
    int32_t folderId;      // a folder's own id (0 for files)
    bool isFolder;         // also for an alias to a folder
    bool isAlias;
    uint16_t finderFlags;
};

// index 0: the item `spec` designates; index n >= 1: the n-th item of the folder that
// `spec` designates. -43 when there is no such item, -120 when `spec` names no folder
// for n >= 1, -36 for a folder that cannot be read.
OSErr TbCatalogGetInfo(const TbFileSpec& spec, int16_t index, TbCatalogInfo* info);

// Replaces *spec by the end of its alias chain; *isFolder tells what that is and
// *wasAlias whether a link was followed. -43 when the target is missing, -120 for a
// chain that loops or is too long; *spec is unchanged on failure.
OSErr TbAliasResolve(TbFileSpec* spec, bool* isFolder, bool* wasAlias);
