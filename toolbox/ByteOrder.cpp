/*
 * Swaps units in place by reading them big-endian and writing them back little-endian, at any
 * alignment; null is ignored.
 */
#include "toolbox/ByteOrder.h"

void TbSwap16InPlace(void* value)
{
    if (value)
        TbWriteLE16(value, TbReadBE16(value));
}

void TbSwap32InPlace(void* value)
{
    if (value)
        TbWriteLE32(value, TbReadBE32(value));
}

void TbSwap16Array(void* data, int32_t byteCount)
{
    auto* p = static_cast<uint8_t*>(data);
    // For 5 bytes, i takes 0 and 2; byte 4 stays.
    for (int32_t i = 0; p && i + 2 <= byteCount; i += 2)
        TbSwap16InPlace(p + i);
}

void TbSwap32Array(void* data, int32_t byteCount)
{
    auto* p = static_cast<uint8_t*>(data);
    for (int32_t i = 0; p && i + 4 <= byteCount; i += 4)
        TbSwap32InPlace(p + i);
}
