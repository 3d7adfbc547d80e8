// The program's pseudo-random generator: one sequence for the whole process, seeded
// from the system's entropy at first use unless a test (or a caller who wants a
// repeatable sequence) sets the seed.
#pragma once

#include <cstdint>

// The next value, evenly spread over the whole signed 16-bit range -32768..32767.
int16_t HostRandomNext();

// Restarts the sequence: the same seed always gives the same values.
void HostRandomSetSeed(uint32_t seed);
