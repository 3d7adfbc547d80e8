// Ticks: sixtieths of a second since the layer started, from the host clock.
#pragma once

#include <cstdint>

// Computed in 64 bits and cut to 32, so it wraps cleanly after about 2.3 years.
uint32_t TbTicksGet();
// Ticks of a span of nanoseconds (rounded down; negative spans wrap like the count).
uint32_t TbTicksFromNanoseconds(int64_t nanoseconds);
