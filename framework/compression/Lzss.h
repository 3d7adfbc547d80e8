// The LZSS buffer coder: an 8,192-byte sliding dictionary and static Huffman codes, the
// stream of the LHA archive format's -lh5- method. Blob containers and 'Comp' blocks
// store its output, so what it writes must stay readable by any -lh5- decoder.
//
// Stream: bits most significant first, in blocks. A block is
//   16 bits   the number of codes in the block
//   the code-length code (19 symbols): 5 bits n, then n lengths of 3 bits (7 and above
//             as 7 + a run of ones ended by a zero), after the third length 2 bits of
//             further zero lengths; n = 0: 5 bits of the only symbol (its code has no bits)
//   the character-and-length code (510 symbols): 9 bits n, then n lengths through the
//             code-length code, where symbol 0 is one zero length, 1 + 4 bits 3 to 18
//             zeros, 2 + 9 bits 20 and more zeros, k >= 3 a length of k - 2;
//             n = 0: 9 bits of the only symbol
//   the position code (14 symbols): 4 bits n, then n lengths as for the first code;
//             n = 0: 4 bits of the only symbol
//   the codes: a symbol below 256 is that byte; 256 + k copies k + 3 bytes (3 to 256)
//             from the distance that follows: a position symbol j, then for j > 1 the
//             j - 1 low bits of distance - 1, whose top bit (1 << (j - 1)) is implied.
// Codes are canonical: shorter codes first, symbols of one length in their order; no
// code is longer than 16 bits. The stream has no end mark: the reader knows how many
// bytes it expands to. The writer pads the last byte with zeros, then to a whole
// 32-bit word.
#pragma once

#include <cstdint>

// Results below 0.
constexpr int32_t kLzssDamagedStream = -1; // expanding: not a stream of this coder
constexpr int32_t kLzssNoRoom = -2;        // compressing: the output did not fit

// Compresses `length` bytes of source into destination, which holds `capacity` bytes.
// Returns the output length, or kLzssNoRoom when it would pass capacity (incompressible
// data can grow by an eighth and a few hundred bytes).
int32_t CompressLZSS(const void* source, uint32_t length, void* destination, uint32_t capacity);

// Expands a stream of `length` bytes into exactly `expanded` bytes of destination.
// Returns `expanded`, or kLzssDamagedStream for a stream that is cut short, holds an
// impossible code table, refers before its start or does not end at `expanded` bytes.
// Never reads or writes outside the two buffers, whatever the stream holds.
int32_t ExpandLZSS(const void* source, uint32_t length, void* destination, uint32_t expanded);
