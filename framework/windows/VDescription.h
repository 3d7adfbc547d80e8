// Reading the controls' resource descriptions: big-endian fields of a resource read
// whole from a resource file. A description shorter than what its reader needs is
// taken as missing.
#pragma once

#include "framework/files/VResourceFile.h"
#include "toolbox/Memory.h"

#include <cstdint>
#include <vector>

inline int32_t DescriptionLong(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
}
inline int16_t DescriptionWord(const uint8_t* p) { return int16_t(uint16_t(p[0] << 8 | p[1])); }

// The bytes of the description; empty when missing or shorter than `need`.
inline std::vector<uint8_t> ReadControlDescription(VResourceFile* file, ResType type, int16_t id, size_t need)
{
    std::vector<uint8_t> bytes;
    if (file == nullptr || id == 0)
        return bytes;
    Handle h = file->GetResource(type, id);
    if (h == nullptr)
        return bytes;
    const int32_t size = TbHandleGetSize(h);
    if (size >= int32_t(need) && *h != nullptr)
        bytes.assign(reinterpret_cast<const uint8_t*>(*h), reinterpret_cast<const uint8_t*>(*h) + size);
    file->ReleaseResource(type, id);
    return bytes;
}
