// What the data file's tests share: writing the flush's tables straight to the file.
#pragma once

#include "engine/database/DataFile.h"
#include "engine/database/DataFileInternal.h"

namespace datafiletest {

inline int16_t DirectWrite(void*, int32_t address, const void* bytes, int32_t count)
{
    return datafile::WriteAddress(address, bytes, count);
}

// Phases 4 to 8 of a flush, without the cache manager.
inline int16_t Flush()
{
    for (int32_t phase = 4; phase <= 8; ++phase)
        if (int16_t err = WriteDataFileTables(phase, DirectWrite, nullptr); err != noErr)
            return err;
    return noErr;
}

} // namespace datafiletest
