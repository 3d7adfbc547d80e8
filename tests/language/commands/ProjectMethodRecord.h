// The structure's method table 'TP7Q' 0 as tests write it: one 44-byte record naming a
// project method and its code resource.
#pragma once

#include "toolbox/Memory.h"

#include <cstdint>
#include <cstring>

inline constexpr uint32_t kProjectMethodTableType = 0x54503751; // 'TP7Q'

// A table of one record: the name as a Pascal string, the code resource's id at +32.
inline Handle OneProjectMethodRecord(const char* name, int16_t codeId)
{
    Handle records = TbHandleNew(44);
    std::memset(*records, 0, 44);
    const size_t length = std::strlen(name);
    (*records)[0] = char(length);
    std::memcpy(*records + 1, name, length);
    std::memcpy(*records + 32, &codeId, 2);
    return records;
}
