// Ticks: sixtieths of a second since the layer started, from the host clock.
#pragma once

#include <cstdint>

// Computed in 64 bits and cut to 32, so it wraps cleanly after about 2.3 years.
uint32_t TbTicksGet();
// Where the ticks come from: null is the host clock. Tests hand in their own count.
using TbTickSource = uint32_t (*)();
void TbTicksSetSource(TbTickSource source);
// Ticks of a span of nanoseconds (rounded down; negative spans wrap like the count).
uint32_t TbTicksFromNanoseconds(int64_t nanoseconds);
