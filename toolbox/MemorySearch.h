// Searching the bytes of a handle.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

// The offset (from 0) of the first occurrence of the `patternLength` bytes at
// `pattern` in the handle's data at or after `offset`; -1 when there is none, when
// the handle is null, purged or not a handle, or when `offset` lies outside the data.
// An empty pattern is found at `offset` (0 .. size).
int32_t TbHandleFindBytes(Handle h, int32_t offset, const void* pattern, int32_t patternLength);
