// Searching the bytes of a handle.
#include "toolbox/MemorySearch.h"

#include "toolbox/Memory.h"

#include <algorithm>

// Checks the handle and the range, then runs a plain byte search over the block from the offset
// on; the result counts from the start of the data, not from the offset.
int32_t TbHandleFindBytes(Handle h, int32_t offset, const void* pattern, int32_t patternLength)
{
    if (h == nullptr || !TbHandleIsValid(h) || *h == nullptr || patternLength < 0 ||
        (pattern == nullptr && patternLength > 0))
        return -1;
    const int32_t size = TbHandleGetSize(h);
    if (offset < 0 || offset > size)
        return -1;
    // Subtracting avoids the overflow that offset + patternLength could cause.
    if (patternLength > size - offset)
        return -1;
    if (patternLength == 0)
        return offset;
    const char* begin = *h + offset;
    const char* end = *h + size;
    const char* p = static_cast<const char*>(pattern);
    const char* hit = std::search(begin, end, p, p + patternLength);
    return hit == end ? -1 : int32_t(hit - *h);
}
