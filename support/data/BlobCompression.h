// The compressed form of a blob: a container of blocks, each compressed with one of
// two coders or stored raw. Data files hold these, so the layout never changes.
//
// Container (numbers big-endian):
//    0  4  'JiVa'
//    4  4  the method: 'LZSS' (framework/compression/Lzss.h) or 'LZ3a' (Lz3a.h)
//    8  4  the size of the uncompressed data
//   12  …  one block per 32,000 bytes of it, the last holding the remainder (no block
//          when the remainder is 0)
// Block:
//    0  4  stored size: the bytes of data that follow the header
//    4  4  BlockChecksum of the uncompressed block
//    8  4  BlockChecksum of the stored data when compressed, 0 when raw
//   12  4  1 compressed, 0 the uncompressed bytes stored as they are
//   16  …  the data
// A block is stored raw when its coder fails or would not save the 16 bytes of its
// header.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

constexpr uint32_t kBlobContainerMagic = 0x4A695661; // 'JiVa'
constexpr uint32_t kBlobMethodTagLzss = 0x4C5A5353;  // 'LZSS'
constexpr uint32_t kBlobMethodTagLz3a = 0x4C5A3361;  // 'LZ3a'
constexpr int32_t kBlobContainerHeader = 12;
constexpr int32_t kBlobBlockHeader = 16;
constexpr int32_t kBlobBlockSize = 32000;

enum BlobMethod : int32_t {
    kBlobNotCompressed = 0,
    kBlobMethodLzss = 1,
    kBlobMethodLz3a = 2,
};

enum : int32_t {
    kBlobErrNotContainer = -1,   // shorter than 28 bytes or without the magic
    kBlobErrUnknownMethod = -2,
    kBlobErrStoredData = -3,     // a stored block's checksum, size or place is wrong
    kBlobErrExpandedBlock = -4,  // an expanded block has the wrong length or checksum
    kBlobErrTooSmall = -5,       // 254 bytes or less are not compressed
    kBlobErrAlreadyCompressed = -6,
};

// Each whole big-endian 32-bit word xored into the sum, which then turns left one bit;
// then each remaining byte the same way.
uint32_t BlockChecksum(const uint8_t* bytes, uint32_t n);

struct BlobCompressionHeader {
    int32_t method = kBlobNotCompressed; // 0, 1 or 2
    int32_t currentSize = 0;
    int32_t expandedSize = 0;           // the current size when not compressed
};
// A blob of fewer than 29 bytes or without the magic is not compressed; an unknown
// method reads as 0.
BlobCompressionHeader ReadCompressionHeader(const uint8_t* bytes, int32_t size);
BlobCompressionHeader ReadCompressionHeader(Handle blob);

// The buffer forms: the container or the data into `out`; the result is the size
// produced or one of the errors above (-108 when memory runs out). `method` 2 is
// LZ3a, anything else LZSS.
int32_t CompressBlobBytes(int32_t method, const uint8_t* bytes, int32_t size, std::vector<uint8_t>& out);
int32_t ExpandBlobBytes(const uint8_t* bytes, int32_t size, std::vector<uint8_t>& out);

// In place: the blob's bytes are replaced only on success, so a failure leaves it as
// it was.
int32_t CompressBlobData(int32_t method, Handle blob);
int32_t ExpandBlobData(Handle blob);
