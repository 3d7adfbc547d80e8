// What the layers below ask of the design-object storage. The storage fills
// gStorageServices when it starts; until then every service answers as if no design
// resource file were open (nothing to purge, no error).
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>

struct StorageServices {
    // Marks a resource handle of an open design resource file changed.
    std::function<void(Handle resource)> PseudoChangedResource = [](Handle) {};
    // Writes the map and the changed resources of an open design resource file.
    std::function<void(int16_t resFile)> PseudoUpdateResFile = [](int16_t) {};
    // An unused id of the type in the current design resource file (0 when none is open).
    std::function<int16_t(ResType type)> PseudoUnique1ID = [](ResType) -> int16_t { return 0; };
    // Releases purgeable loaded resource data; answers the bytes freed.
    std::function<int32_t(int32_t bytesWanted)> PseudoPurgeResources = [](int32_t) -> int32_t { return 0; };
    // The storage's error word, read right after each call above (0 = success).
    std::function<OSErr()> PseudoResError = []() -> OSErr { return 0; };
    // The reference number of the open structure's resource file, -1 when none.
    std::function<int16_t()> StructureResFile = []() -> int16_t { return -1; };
};

inline StorageServices gStorageServices;
