// 64-bit counters kept as two 32-bit halves.
#pragma once

#include <cstdint>

struct WideNumber {
    int32_t high = 0;  // signed
    uint32_t low = 0;
};

// High halves compared signed, then low halves unsigned.
bool WideGreater(const WideNumber& a, const WideNumber& b);
bool WideEqual(const WideNumber& a, const WideNumber& b);
// Adds 1 to the low half; its carry goes to the high half (wrapping at 2^63).
void WideIncrement(WideNumber& a);
