// Unaligned reads and writes of host-order values inside cache blocks and stored
// bytes, shared by the engine's record, page and transaction code (big-endian stored
// forms use TbReadBE / TbWriteBE of toolbox/ByteOrder.h instead).
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <cstring>

namespace storedbytes {

template <typename T> T Get(const void* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename T> void Put(void* p, T v) { std::memcpy(p, &v, sizeof v); }
inline uint8_t* Bytes(Handle h) { return reinterpret_cast<uint8_t*>(*h); }

} // namespace storedbytes
