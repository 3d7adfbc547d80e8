// The LZ3a buffer coder (the LZRW3-A algorithm): compresses and expands one buffer.
// Blob containers and 'Comp' blocks store its output, so its bytes never change.
//
// Stream:
//   0  4  flag word: 00 00 00 00 compressed, 01 00 00 00 copied (the input follows as is)
//   4  …  compressed: groups of up to 16 items, each group behind a 16-bit little-endian
//         control word whose bit i (bit 0 first) says item i is a copy (1) or a
//         literal (0); the bits of items that do not exist in the last group are 1.
//         No control word is written for an empty last group.
//   literal: the byte itself.
//   copy:    two bytes, (index >> 8) << 4 | (length - 3), then index & 0xFF: 3 to 18
//            bytes copied from where hash-table entry `index` (0..4095) points.
//
// Hash table: 4,096 entries in 512 sets of 8, every entry first pointing at
// "123456789012345678". The set of the 3 bytes b0 b1 b2 at a position starts at entry
//   (((40543 * ((b0 << 8) ^ (b1 << 4) ^ b2)) >> 4) & 0x1FF) << 3.
// Both sides insert the same positions in the same order, each into its set at slot
// `cycle` (one counter 0..7 for the whole table, advanced by every insertion):
//   - a copy item inserts the pending literals (oldest first), then its own start;
//   - a literal becomes pending; when three literals are pending the oldest of them is
//     inserted, since its three bytes are now known.
// The compressor searches the 8 entries of the current set for the longest match (the
// first slot wins a tie) and writes a copy item when it reaches 3 bytes; within the last
// 18 bytes of the input it writes literals only. When the compressed stream (counting a
// reserved control word) grows longer than the input, the input is copied instead.
#pragma once

#include <cstdint>

constexpr uint32_t kLz3aFlagBytes = 4;
constexpr uint8_t kLz3aFlagCompressed = 0;
constexpr uint8_t kLz3aFlagCopied = 1;

// Results below 0.
constexpr int32_t kLz3aDamagedStream = -1; // expanding: not a stream this coder writes
constexpr int32_t kLz3aNoRoom = -2;        // the destination is too small

// Room compressing `length` bytes may need: the copied form is the longest.
constexpr uint64_t Lz3aCompressBound(uint32_t length)
{
    return uint64_t(length) + kLz3aFlagBytes;
}

// Compresses `length` bytes of source into destination, which holds `capacity` bytes
// and needs at least Lz3aCompressBound(length). Returns the output length (at most
// length + 4), or kLz3aNoRoom (also for an input whose copied form would not fit the
// 32-bit result).
int32_t CompressLZ3a(const void* source, uint32_t length, void* destination, uint32_t capacity);

// Expands a stream of `length` bytes into destination, which holds `capacity` bytes.
// Returns the number of bytes produced, kLz3aDamagedStream for a stream cut short or
// with a bad flag word, or kLz3aNoRoom when the output would not fit. Never reads or
// writes outside the two buffers, whatever the stream holds; bytes of destination
// past the result may have been written over.
int32_t ExpandLZ3a(const void* source, uint32_t length, void* destination, uint32_t capacity);
