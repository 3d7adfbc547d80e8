// What the layers below ask of the design-object storage. The storage fills
// gStorageServices when it starts; until then every service answers as if no design
// resource file were open (nothing to purge, no error).
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>

// Answers of the byte-order templates.
inline constexpr OSErr kSwapDataTooShort = -193;
inline constexpr OSErr kSwapUnknownTemplate = -50;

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
    // Converts a record in place between the stored big-endian order and the host's by
    // a numbered byte-order template: (template, data, start offset, length in/out).
    // The result is an error code: kSwapDataTooShort when the data is shorter than the
    // template, kSwapUnknownTemplate for a template the storage does not define. Until
    // the storage starts no template is known, so nothing is ever left unswapped
    // under a "success".
    std::function<OSErr(int16_t templateId, void* data, int32_t start, int32_t* length)> SwapByTemplate =
        [](int16_t, void*, int32_t, int32_t*) -> OSErr { return kSwapUnknownTemplate; };
    std::function<OSErr(int16_t templateId, void* data, int32_t start, int32_t* length)> SwapBackByTemplate =
        [](int16_t, void*, int32_t, int32_t*) -> OSErr { return kSwapUnknownTemplate; };
    // A resource of the structure's resource files by type and id, loaded; null when
    // absent (the error word tells why).
    std::function<Handle(ResType type, int16_t id)> PseudoGetResource = [](ResType, int16_t) -> Handle {
        return nullptr;
    };
    // Makes a structure resource handle purgeable.
    std::function<void(Handle resource)> PseudoSetResourcePurgeFlag = [](Handle) {};
    // Adds a handle as a resource of the current design file (or replaces the data of
    // the entry of that type and id).
    std::function<void(Handle h, ResType type, int16_t id)> PseudoAddResource = [](Handle, ResType, int16_t) {};
    // Removes a resource from the current design file.
    std::function<void(ResType type, int16_t id)> PseudoRemoveResource = [](ResType, int16_t) {};
};

inline StorageServices gStorageServices;
