/*
 * Packs a blob of more than 254 bytes into a container of separately coded blocks, and unpacks it
 * again. Compressing writes a header of magic, method tag and expanded size, then one record per
 * block: four big-endian words followed by coded or raw bytes. Expanding walks those records with
 * a running offset, checking lengths and checksums on the way. The byte functions build their
 * result in a vector, and the handle versions put it into the blob once the whole run has
 * succeeded.
 */
#include "support/data/BlobCompression.h"

#include "framework/compression/Lz3a.h"
#include "framework/compression/Lzss.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr int32_t kTooSmallToCompress = 254;
// Three header words (12 bytes) plus the four words of one block header (16).
constexpr int32_t kShortestContainer = 28;
constexpr int32_t kShortestForHeader = 29;
constexpr int32_t kCoderOutput = 64000;
constexpr int32_t kErrMemory = -108;

// Reads byte by byte, so neither the host's byte order nor the alignment of p matters.
uint32_t Big32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void PutBig32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

uint32_t RotateLeft(uint32_t v) { return (v << 1) | (v >> 31); }

// An unknown tag gives kBlobNotCompressed, which ReadCompressionHeader reports as the method and
// ExpandBlobBytes turns into an error.
int32_t MethodOfTag(uint32_t tag)
{
    return tag == kBlobMethodTagLzss ? kBlobMethodLzss : tag == kBlobMethodTagLz3a ? kBlobMethodLz3a : kBlobNotCompressed;
}

// One block into `out` at its end (WriteCompressedBlock).
void WriteCompressedBlock(int32_t method, const uint8_t* block, int32_t size, std::vector<uint8_t>& coded,
                          std::vector<uint8_t>& out)
{
    // Taken over the uncompressed bytes, so the reader can check the result of expanding as well
    // as the stored data.
    const uint32_t raw = BlockChecksum(block, uint32_t(size));
    const int32_t n = method == kBlobMethodLz3a
        ? CompressLZ3a(block, uint32_t(size), coded.data(), uint32_t(coded.size()))
        : CompressLZSS(block, uint32_t(size), coded.data(), uint32_t(coded.size()));
    // The coded form is kept when it saves at least the size of a block header: with 16 bytes, a
    // 1000-byte block is stored coded at 984 bytes and raw at 985. A negative result from the
    // coder also falls back to raw.
    const bool compressed = n >= 0 && n + kBlobBlockHeader <= size;
    const uint8_t* data = compressed ? coded.data() : block;
    const int32_t stored = compressed ? n : size;
    uint8_t header[kBlobBlockHeader];
    PutBig32(header, uint32_t(stored));
    PutBig32(header + 4, raw);
    PutBig32(header + 8, compressed ? BlockChecksum(data, uint32_t(stored)) : 0);
    PutBig32(header + 12, compressed ? 1 : 0);
    out.insert(out.end(), header, header + kBlobBlockHeader);
    out.insert(out.end(), data, data + stored);
}

// One block from bytes[*at] into `out` (ReadCompressedBlock); `size` the block's
// expected uncompressed length.
int32_t ReadCompressedBlock(int32_t method, const uint8_t* bytes, int32_t length, int32_t* at, int32_t size,
                            std::vector<uint8_t>& out)
{
    // Must come before the header is read; it also keeps the subtraction in the next length check
    // from going negative and wrapping when cast to unsigned.
    if (length - *at < kBlobBlockHeader)
        return kBlobErrStoredData;
    const uint8_t* header = bytes + *at;
    const uint32_t stored = Big32(header);
    const uint32_t raw = Big32(header + 4);
    const uint32_t storedSum = Big32(header + 8);
    const uint32_t flag = Big32(header + 12);
    // The stored data must lie inside the container and be no longer than a block.
    if (stored > uint32_t(kBlobBlockSize) || stored > uint32_t(length - *at - kBlobBlockHeader) || flag > 1)
        return kBlobErrStoredData;
    const uint8_t* data = header + kBlobBlockHeader;
    const size_t start = out.size();
    if (flag == 0) {
        // A raw block has to match the expected length exactly, and its one checksum is the one
        // over the uncompressed bytes.
        if (int32_t(stored) != size || BlockChecksum(data, stored) != raw)
            return kBlobErrStoredData;
        out.insert(out.end(), data, data + stored);
    } else {
        // Checked before expanding, so that data damaged in storage is reported as such and does
        // not reach the decoder.
        if (BlockChecksum(data, stored) != storedSum)
            return kBlobErrStoredData;
        out.resize(start + size_t(size));
        const int32_t n = method == kBlobMethodLz3a
            ? ExpandLZ3a(data, stored, out.data() + start, uint32_t(size))
            : ExpandLZSS(data, stored, out.data() + start, uint32_t(size));
        if (n != size || BlockChecksum(out.data() + start, uint32_t(size)) != raw)
            return kBlobErrExpandedBlock;
    }
    *at += kBlobBlockHeader + int32_t(stored);
    // The offset has moved past this record only on success; the caller starts the next block from
    // it.
    return 0;
}

// Replaces the blob's bytes; false (the blob as it was) when it cannot grow.
bool ReplaceBlobBytes(Handle blob, const std::vector<uint8_t>& bytes)
{
    const int32_t old = TbHandleGetSize(blob);
    TbHandleSetSize(blob, int32_t(bytes.size()));
    // The size is read back to learn whether the resize took effect.
    if (TbHandleGetSize(blob) != int32_t(bytes.size())) {
        if (TbHandleGetSize(blob) != old)
            TbHandleSetSize(blob, old);
        return false;
    }
    // The handle is dereferenced after the resize because resizing can move its block.
    if (!bytes.empty())
        std::memcpy(*blob, bytes.data(), bytes.size());
    return true;
}

} // namespace

// Folds in big-endian words, then the leftover bytes one at a time, rotating after each step so
// that order counts. For 00 00 00 01 05 the word gives 1, rotated to 2; then 2 xor 5 is 7, rotated
// to 14.
uint32_t BlockChecksum(const uint8_t* bytes, uint32_t n)
{
    uint32_t sum = 0;
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4)
        sum = RotateLeft(sum ^ Big32(bytes + i));
    for (; i < n; ++i)
        sum = RotateLeft(sum ^ bytes[i]);
    return sum;
}

// Anything not recognised as a container comes back with both sizes equal to the given size. The
// blocks themselves are not examined.
BlobCompressionHeader ReadCompressionHeader(const uint8_t* bytes, int32_t size)
{
    BlobCompressionHeader h;
    h.currentSize = size;
    h.expandedSize = size;
    if (bytes == nullptr || size < kShortestForHeader || Big32(bytes) != kBlobContainerMagic)
        return h;
    h.method = MethodOfTag(Big32(bytes + 4));
    h.expandedSize = int32_t(Big32(bytes + 8));
    return h;
}

BlobCompressionHeader ReadCompressionHeader(Handle blob)
{
    if (blob == nullptr || *blob == nullptr)
        return {};
    return ReadCompressionHeader(reinterpret_cast<const uint8_t*>(*blob), TbHandleGetSize(blob));
}

int32_t CompressBlobBytes(int32_t method, const uint8_t* bytes, int32_t size, std::vector<uint8_t>& out)
{
    // Tested first, so the magic can be read from bytes that exist. Both early refusals leave
    // `out` untouched.
    if (size <= kTooSmallToCompress)
        return kBlobErrTooSmall;
    if (Big32(bytes) == kBlobContainerMagic)
        return kBlobErrAlreadyCompressed;
    // Every method other than LZ3a becomes LZSS here, which keeps the tag written in step with the
    // coder used.
    method = method == kBlobMethodLz3a ? kBlobMethodLz3a : kBlobMethodLzss;
    try {
        out.clear();
        // Room for the worst case, all blocks raw: 300 bytes in one block become 12 + 16 + 300 =
        // 328, more than went in.
        out.reserve(size_t(size) + size_t(size / kBlobBlockSize + 1) * kBlobBlockHeader + kBlobContainerHeader);
        uint8_t header[kBlobContainerHeader];
        PutBig32(header, kBlobContainerMagic);
        PutBig32(header + 4, method == kBlobMethodLz3a ? kBlobMethodTagLz3a : kBlobMethodTagLzss);
        PutBig32(header + 8, uint32_t(size));
        out.insert(out.end(), header, header + kBlobContainerHeader);
        // One scratch buffer serves all blocks, since each is copied to `out` before the next is
        // coded.
        std::vector<uint8_t> coded(kCoderOutput);
        for (int32_t at = 0; at < size; at += kBlobBlockSize)
            WriteCompressedBlock(method, bytes + at, std::min(kBlobBlockSize, size - at), coded, out);
    } catch (const std::bad_alloc&) {
        out.clear();
        return kErrMemory;
    }
    return int32_t(out.size());
}

int32_t ExpandBlobBytes(const uint8_t* bytes, int32_t size, std::vector<uint8_t>& out)
{
    if (bytes == nullptr || size < kShortestContainer || Big32(bytes) != kBlobContainerMagic)
        return kBlobErrNotContainer;
    const int32_t method = MethodOfTag(Big32(bytes + 4));
    if (method == kBlobNotCompressed)
        return kBlobErrUnknownMethod;
    const uint32_t expanded = Big32(bytes + 8);
    // Every block takes at least its header: a size the container cannot hold is a
    // damaged one, found before any memory is taken for it.
    const uint64_t blocks = (uint64_t(expanded) + kBlobBlockSize - 1) / kBlobBlockSize;
    if (expanded > uint32_t(INT32_MAX) || blocks * kBlobBlockHeader > uint64_t(size - kBlobContainerHeader))
        return kBlobErrStoredData;
    try {
        out.clear();
        int32_t at = kBlobContainerHeader;
        // The last block takes what is left. An expanded size of 0 skips the loop, so whatever
        // follows the container header fails the check below.
        for (uint64_t left = expanded; left > 0;) {
            const int32_t block = int32_t(std::min<uint64_t>(left, kBlobBlockSize));
            const int32_t r = ReadCompressedBlock(method, bytes, size, &at, block, out);
            if (r != 0) {
                out.clear();
                return r;
            }
            left -= uint64_t(block);
        }
        // Blocks past the ones the size counts: the size or the blocks are damaged.
        if (at != size) {
            out.clear();
            return kBlobErrStoredData;
        }
    } catch (const std::bad_alloc&) {
        out.clear();
        return kErrMemory;
    }
    return int32_t(expanded);
}

int32_t CompressBlobData(int32_t method, Handle blob)
{
    // A null or empty handle gets the same answer as a blob too short to compress.
    if (blob == nullptr || *blob == nullptr)
        return kBlobErrTooSmall;
    std::vector<uint8_t> out;
    const int32_t n =
        CompressBlobBytes(method, reinterpret_cast<const uint8_t*>(*blob), TbHandleGetSize(blob), out);
    if (n < 0)
        return n;
    // On success the result is the blob's new size in bytes.
    return ReplaceBlobBytes(blob, out) ? n : kErrMemory;
}

int32_t ExpandBlobData(Handle blob)
{
    if (blob == nullptr || *blob == nullptr)
        return kBlobErrNotContainer;
    std::vector<uint8_t> out;
    const int32_t n = ExpandBlobBytes(reinterpret_cast<const uint8_t*>(*blob), TbHandleGetSize(blob), out);
    if (n < 0)
        return n;
    return ReplaceBlobBytes(blob, out) ? n : kErrMemory;
}
