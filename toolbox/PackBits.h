// PackBits run-length coding of bit-image rows: a count byte n then, for n in 0..127,
// n + 1 literal bytes; for n in -127..-1 one byte repeated 1 - n times (-128 is
// skipped when unpacking). Both calls advance the two pointers past what they used.
#pragma once

#include <cstdint>

// Packs `count` source bytes; the destination needs count + (count + 127) / 128 bytes.
void TbPackBits(const uint8_t** source, uint8_t** dest, int16_t count);
// Unpacks until `count` destination bytes are written or `sourceEnd` is reached; a
// run that would pass the end of the destination is cut there. Answers the bytes
// written.
int32_t TbUnpackBits(const uint8_t** source, const uint8_t* sourceEnd, uint8_t** dest, int16_t count);
