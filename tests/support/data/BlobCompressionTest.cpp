/*
 * Checks the blob container from outside: its byte layout, its checksums, the round trip through
 * both methods and the refusal of bad input. Generated text stands for data that compresses,
 * generated noise for data that does not. The tests compress such data, take the container apart
 * with their own big-endian reader and block walker, and expand it again. Damage tests alter
 * single fields of a good container and name the error each must give. The same calls are tried on
 * byte vectors and in place on handles.
 */
#include "support/data/BlobCompression.h"

#include "framework/compression/Lzss.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Repeats a few words, so it compresses well. The standard fixes mt19937's output for a given
// seed, so each run sees the same bytes.
Bytes TextLike(size_t n, uint32_t seed)
{
    static const char* words[] = { "name ", "street ", "city ", "1999 ", "the ", "record ", "\r" };
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) {
        const char* w = words[rng() % 7];
        b.insert(b.end(), w, w + std::strlen(w));
    }
    // The last word usually runs past n; cutting it gives exactly n bytes.
    b.resize(n);
    return b;
}

// Random bytes offer a compressor almost no repeats, which drives blocks into the raw form.
Bytes Noise(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (uint8_t& x : b)
        x = uint8_t(rng());
    return b;
}

// Reads b[at] to b[at + 3] without a bounds check, so callers make sure that four bytes are there.
uint32_t Big32(const Bytes& b, size_t at)
{
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

void PutBig32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// A block's 16-byte header and its offset `at` in the container. `raw` is the checksum of the
// expanded bytes, `storedSum` that of the stored ones. A `flag` of 0 marks a block kept
// uncompressed, whose storedSum is 0.
struct BlockInfo {
    size_t at;
    uint32_t stored, raw, storedSum, flag;
};

std::vector<BlockInfo> BlocksOf(const Bytes& c)
{
    std::vector<BlockInfo> blocks;
    // The container's own header takes 12 bytes: magic, method tag and expanded size.
    size_t at = 12;
    while (at + 16 <= c.size()) {
        BlockInfo b { at, Big32(c, at), Big32(c, at + 4), Big32(c, at + 8), Big32(c, at + 12) };
        blocks.push_back(b);
        // `stored` does not count the header, hence the extra 16.
        at += 16 + b.stored;
    }
    // The blocks must end exactly at the container's end, with no bytes left over.
    EXPECT_EQ(at, c.size());
    return blocks;
}

Bytes Compressed(int32_t method, const Bytes& data)
{
    Bytes out;
    EXPECT_GT(CompressBlobBytes(method, data.data(), int32_t(data.size()), out), 0);
    return out;
}

TEST(BlockChecksum, XorsBigEndianWordsThenBytesTurningLeft)
{
    const uint8_t five[] = { 0x01, 0x02, 0x03, 0x04, 0x05 };
    EXPECT_EQ(BlockChecksum(five, 0), 0u);
    // 0x01020304 turned left by one bit is 0x02040608. The fifth byte is then xored in, giving
    // 0x0204060D, and another turn gives 0x04080C1A.
    EXPECT_EQ(BlockChecksum(five, 4), 0x02040608u);
    EXPECT_EQ(BlockChecksum(five, 5), 0x04080C1Au);
    const uint8_t top[] = { 0x80, 0, 0, 0 };
    EXPECT_EQ(BlockChecksum(top, 4), 1u) << "the top bit turns round";
}

TEST(BlobContainer, HeaderAndBlocksHaveTheirLayout)
{
    struct Case {
        const char* name;
        int32_t method;
        Bytes data;
        size_t blocks;
        bool allRaw;
    };
    // Blocks hold 32000 bytes, the last one the rest: 70001 gives 32000 + 32000 + 6001, and 64000
    // gives two with no empty third.
    const Case cases[] = {
        { "255 bytes of text", 1, TextLike(255, 1), 1, false },
        { "exactly two blocks", 1, TextLike(64000, 2), 2, false },
        { "a remainder block", 2, TextLike(70001, 3), 3, false },
        { "noise is stored raw", 1, Noise(100000, 4), 4, true },
        { "noise through LZ3a", 2, Noise(40000, 5), 2, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes out = Compressed(c.method, c.data);
        // 28 bytes are the container header plus one block header; the fields read below depend on
        // them being there.
        ASSERT_GE(out.size(), 28u);
        EXPECT_EQ(Big32(out, 0), kBlobContainerMagic);
        EXPECT_EQ(Big32(out, 4), c.method == 2 ? kBlobMethodTagLz3a : kBlobMethodTagLzss);
        EXPECT_EQ(Big32(out, 8), c.data.size());
        const std::vector<BlockInfo> blocks = BlocksOf(out);
        // Must stop the test on a mismatch: with too many blocks, the size computed in the loop
        // would wrap below zero.
        ASSERT_EQ(blocks.size(), c.blocks);
        size_t rawBytes = 0;
        for (size_t i = 0; i < blocks.size(); ++i) {
            const size_t size = std::min<size_t>(32000, c.data.size() - i * 32000);
            EXPECT_EQ(blocks[i].raw, BlockChecksum(c.data.data() + i * 32000, uint32_t(size)));
            if (blocks[i].flag == 0) {
                rawBytes += size;
                EXPECT_EQ(blocks[i].stored, size);
                EXPECT_EQ(blocks[i].storedSum, 0u);
            } else {
                // A block counts as worth compressing only when it saves at least the 16 bytes of
                // a block header.
                EXPECT_LE(blocks[i].stored + 16, size);
                EXPECT_EQ(blocks[i].storedSum, BlockChecksum(out.data() + blocks[i].at + 16, blocks[i].stored));
            }
        }
        // Noise costs only its headers: 100000 bytes in four blocks make 100000 + 12 + 64 =
        // 100076. Otherwise the text must shrink to less than half, with 100 bytes allowed for
        // headers.
        if (c.allRaw)
            EXPECT_EQ(out.size(), c.data.size() + 12 + 16 * c.blocks);
        else
            EXPECT_LT(out.size(), c.data.size() / 2 + rawBytes + 100);
        const BlobCompressionHeader h = ReadCompressionHeader(out.data(), int32_t(out.size()));
        EXPECT_EQ(h.method, c.method);
        EXPECT_EQ(h.expandedSize, int32_t(c.data.size()));
        EXPECT_EQ(h.currentSize, int32_t(out.size()));
        Bytes back;
        ASSERT_EQ(ExpandBlobBytes(out.data(), int32_t(out.size()), back), int32_t(c.data.size()));
        EXPECT_EQ(back, c.data);
    }
}

TEST(BlobContainer, BothMethodsRoundTripBlockSizes)
{
    const Bytes text = TextLike(32000, 9);
    for (int32_t method : { 1, 2 }) {
        // Takes each size from 255, the smallest accepted, to 400, then steps of 1499 up to 31879.
        // A container therefore holds a single block here.
        for (size_t n = 255; n <= 32000; n += n < 400 ? 1 : 1499) {
            const Bytes data(text.begin(), text.begin() + long(n));
            const Bytes out = Compressed(method, data);
            Bytes back;
            ASSERT_EQ(ExpandBlobBytes(out.data(), int32_t(out.size()), back), int32_t(n)) << method << " " << n;
            ASSERT_EQ(back, data) << method << " " << n;
        }
    }
}

TEST(BlobContainer, WhatIsNotCompressedIsSaidSo)
{
    Bytes out;
    // 254 is one byte below the limit. The temporary vector lives until the whole statement ends,
    // so its data pointer holds during the call.
    EXPECT_EQ(CompressBlobBytes(1, TextLike(254, 1).data(), 254, out), kBlobErrTooSmall);
    const Bytes once = Compressed(1, TextLike(5000, 2));
    EXPECT_EQ(CompressBlobBytes(1, once.data(), int32_t(once.size()), out), kBlobErrAlreadyCompressed);
    // Short or foreign blobs: not compressed, both sizes their own.
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // 28 bytes cover just the container header and one block header, with no stored data, so this
    // does not count as a container.
    Bytes shortOne(once.begin(), once.begin() + 28);
    Bytes otherMethod = once;
    // Offset 4 is the method tag. The magic stays right, so expansion answers an unknown method
    // and not a missing container.
    PutBig32(otherMethod, 4, 0x5A5A5A5A);
    const Case cases[] = { { "empty", {} }, { "28 bytes of a container", shortOne }, { "text", TextLike(300, 3) } };
    for (const Case& c : cases) {
        const BlobCompressionHeader h = ReadCompressionHeader(c.bytes.data(), int32_t(c.bytes.size()));
        EXPECT_EQ(h.method, 0) << c.name;
        EXPECT_EQ(h.expandedSize, int32_t(c.bytes.size())) << c.name;
    }
    EXPECT_EQ(ReadCompressionHeader(otherMethod.data(), int32_t(otherMethod.size())).method, 0);
    EXPECT_EQ(ExpandBlobBytes(otherMethod.data(), int32_t(otherMethod.size()), out), kBlobErrUnknownMethod);
    const Bytes text = TextLike(300, 4);
    EXPECT_EQ(ExpandBlobBytes(text.data(), int32_t(text.size()), out), kBlobErrNotContainer);
}

// Damaged containers fail and leave the blob as it was.
TEST(BlobContainer, DamagedContainersFailAndLeaveTheBlobAsItWas)
{
    Bytes data = TextLike(50000, 6);
    const Bytes noise = Noise(20000, 7);
    // 50000 bytes of text and 20000 of noise make blocks of 32000, 32000 and 6000. The first is
    // pure text and the last pure noise, so both a compressed and a raw block are there to damage.
    data.insert(data.end(), noise.begin(), noise.end());
    const Bytes good = Compressed(1, data);
    const std::vector<BlockInfo> blocks = BlocksOf(good);
    ASSERT_EQ(blocks.size(), 3u);
    ASSERT_EQ(blocks[0].flag, 1u);
    ASSERT_EQ(blocks[2].flag, 0u);
    struct Case {
        const char* name;
        int32_t error;
        std::function<void(Bytes&)> damage;
    };
    // Offsets are from a block's start: 0 is the stored size, 4 the expanded checksum, 16 the
    // data. Damaged stored bytes fail before expansion; a wrong expanded checksum shows only after
    // it. One byte less in the total asks for a last block of 5999 where 6000 are stored. One
    // block less asks for 38000 bytes, so the second block should hold 6000 but expands to 32000.
    const Case cases[] = {
        { "cut in the middle", kBlobErrStoredData, [](Bytes& b) { b.resize(b.size() / 2); } },
        { "cut by one byte", kBlobErrStoredData, [](Bytes& b) { b.pop_back(); } },
        { "a stored size past the blob", kBlobErrStoredData,
          [&](Bytes& b) { PutBig32(b, blocks[1].at, uint32_t(b.size())); } },
        { "a block of 40,000 bytes", kBlobErrStoredData, [&](Bytes& b) { PutBig32(b, blocks[0].at, 40000); } },
        { "a size no block count can hold", kBlobErrStoredData, [](Bytes& b) { PutBig32(b, 8, 0x7FFFFFFF); } },
        { "a flipped byte of compressed data", kBlobErrStoredData,
          [&](Bytes& b) { b[blocks[0].at + 16 + 40] ^= 0x10; } },
        { "a flipped byte of a raw block", kBlobErrStoredData,
          [&](Bytes& b) { b[blocks[2].at + 16 + 7] ^= 0x10; } },
        { "a wrong checksum of the expanded block", kBlobErrExpandedBlock,
          [&](Bytes& b) { b[blocks[0].at + 4] ^= 0x01; } },
        { "a wrong expanded size", kBlobErrStoredData, [](Bytes& b) { PutBig32(b, 8, Big32(b, 8) - 1); } },
        { "a size one whole block short", kBlobErrExpandedBlock,
          [](Bytes& b) { PutBig32(b, 8, Big32(b, 8) - kBlobBlockSize); } },
        { "a block more than the size counts", kBlobErrStoredData, [&](Bytes& b) {
              // The extra block comes from `good`, as a vector must not be given a range of itself
              // to insert.
              b.insert(b.end(), good.begin() + blocks[2].at, good.end());
          } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps the damages from adding up.
        Bytes bad = good;
        c.damage(bad);
        Bytes out;
        EXPECT_EQ(ExpandBlobBytes(bad.data(), int32_t(bad.size()), out), c.error);
        EXPECT_TRUE(out.empty());
        // In place: the handle keeps every byte.
        Handle blob = TbHandleNew(int32_t(bad.size()));
        ASSERT_NE(blob, nullptr);
        std::memcpy(*blob, bad.data(), bad.size());
        EXPECT_EQ(ExpandBlobData(blob), c.error);
        // The size must match before memcmp, which would otherwise read past a shrunken handle.
        ASSERT_EQ(TbHandleGetSize(blob), int32_t(bad.size()));
        EXPECT_EQ(std::memcmp(*blob, bad.data(), bad.size()), 0);
        TbHandleDispose(blob);
    }
}

TEST(BlobContainer, InPlaceCompressionAndExpansion)
{
    const Bytes data = TextLike(90000, 8);
    Handle blob = TbHandleNew(int32_t(data.size()));
    ASSERT_NE(blob, nullptr);
    std::memcpy(*blob, data.data(), data.size());
    const int32_t n = CompressBlobData(2, blob);
    ASSERT_GT(n, 0);
    EXPECT_EQ(TbHandleGetSize(blob), n);
    EXPECT_EQ(ReadCompressionHeader(blob).method, 2);
    // Refused although the method differs: what counts is that the blob is already a container.
    EXPECT_EQ(CompressBlobData(1, blob), kBlobErrAlreadyCompressed);
    EXPECT_EQ(ExpandBlobData(blob), int32_t(data.size()));
    // *blob is read again below and no earlier pointer is kept, since resizing a handle may move
    // its bytes.
    ASSERT_EQ(TbHandleGetSize(blob), int32_t(data.size()));
    EXPECT_EQ(std::memcmp(*blob, data.data(), data.size()), 0);
    TbHandleDispose(blob);
}

} // namespace
