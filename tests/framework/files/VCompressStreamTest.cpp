// The compressing filter stream: round trips, the block layout, damaged and cut
// streams, modes, and the compressor reached through the engine.
#include "framework/files/VCompressStream.h"

#include "framework/compression/Lz3a.h"
#include "framework/compression/Lzss.h"
#include "framework/core/VChecksumMD5.h"
#include "framework/core/VEngine.h"
#include "framework/files/VHandleStream.h"
#include "framework/services/GatewayAddressServices.h"
#include "toolbox/IdTable.h"
#include "tests/framework/files/StreamTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The fixed seed gives the same noise on each run. Such bytes do not shrink, which is how the
// tests obtain blocks that are stored raw.
Bytes Random(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(size);
    for (auto& c : b)
        c = uint8_t(rng());
    return b;
}

// Text-like data that the coder shrinks.
Bytes Repetitive(size_t size)
{
    // Stepping by 7/5 skips some letters (indexes 0, 1, 2, 4, 5, 7), yet the result repeats after
    // 225 bytes, because 225 * 7 / 5 = 315 is seven times the 45 characters of the sentence. That
    // short period is what lets the coders shrink it well.
    const std::string words = "the quick brown fox jumps over the lazy dog; ";
    Bytes b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = uint8_t(words[(i * 7 / 5) % words.size()]);
    return b;
}

// One parsed block. The header takes 48 bytes: the tag at 0, the level at 4, the stored size at 8,
// the raw size at 12, the raw digest at 16 and the stored digest at 32. The stored bytes follow it
// directly.
struct Block {
    size_t at;        // offset of the header in the inner stream
    int32_t level;
    int32_t stored;
    int32_t raw;
    Bytes rawDigest;
    Bytes storedDigest;
};

int32_t LittleLong(const Bytes& b, size_t at)
{
    // The bytes are widened to unsigned before the shift, so a top byte of 0x80 or more does not
    // shift into the sign of an int. FB FF FF FF reads as -5.
    return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}

void PutLittleLong(Bytes& b, size_t at, int32_t v)
{
    // Shifting the unsigned value keeps negative sizes well defined, which one of the damage cases
    // needs: -5 is written as FB FF FF FF.
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
}

// The blocks of a stream written little-endian.
std::vector<Block> Blocks(const Bytes& inner)
{
    std::vector<Block> blocks;
    size_t at = 0;
    while (at + 48 <= inner.size()) {
        Block b;
        b.at = at;
        // The tag is a 32-bit value, so a little-endian stream holds "Comp" with its bytes
        // reversed.
        EXPECT_EQ(std::memcmp(inner.data() + at, "pmoC", 4), 0) << "tag at " << at;
        b.level = LittleLong(inner, at + 4);
        b.stored = LittleLong(inner, at + 8);
        b.raw = LittleLong(inner, at + 12);
        b.rawDigest.assign(inner.begin() + long(at) + 16, inner.begin() + long(at) + 32);
        b.storedDigest.assign(inner.begin() + long(at) + 32, inner.begin() + long(at) + 48);
        blocks.push_back(b);
        at += 48 + size_t(b.stored);
    }
    // Catches both kinds of misfit: a few bytes left over that are too short for a header, and a
    // last stored size that runs past the end of the stream.
    EXPECT_EQ(at, inner.size());
    return blocks;
}

// The empty block at the end of a stream is compared with Md5(nullptr, 0), so a null pointer has
// to be accepted together with size 0.
Bytes Md5(const void* data, size_t size)
{
    Bytes d(16);
    VChecksumMD5 md5;
    md5.Digest(data, uint32_t(size), d.data());
    return d;
}

class CompressStream : public WithMemoryMgr {
protected:
    // Writes the data through a compressing stream (in one call, or in pieces of
    // `piece` bytes) and answers the inner stream's bytes.
    Bytes Write(const Bytes& data, size_t piece = 0, int16_t innerOrder = kStreamLittleEndian,
                int32_t level = kCompressLevelLz3a)
    {
        // The handle is tracked because it must outlive both streams. They are locals, and the
        // compressing one, declared last, is destroyed before the inner stream it writes to.
        Handle h = Track(gMemoryMgr->NewEmptyHandle());
        VHandleStream inner(h);
        // The byte order belongs to the inner stream, through which the header fields are written;
        // the compressing stream is not told about it.
        inner.SetByteOrders(innerOrder, kStreamOrderNative);
        VCompressStream stream(&inner, level);
        EXPECT_EQ(stream.OpenWriting(), 0);
        if (piece == 0)
            piece = data.size() > 0 ? data.size() : 1;
        for (size_t at = 0; at < data.size(); at += piece)
            EXPECT_EQ(stream.PutBytes(data.data() + at, int32_t(std::min(piece, data.size() - at))), 0);
        // The last block, short or empty, is written by the close, so the handle is complete only
        // after this line. For empty data the loop above does not run, and the close alone
        // produces the single empty block.
        EXPECT_EQ(stream.CloseWriting(true), 0);
        return BytesOf(h);
    }

    // Reads `wanted` bytes back (in pieces of `piece`); `status` the last answer.
    Bytes Read(const Bytes& inner, int32_t wanted, int16_t& status, int32_t piece = 0)
    {
        Handle h = HandleOf(inner);
        VHandleStream source(h);
        // Level 0 is passed whatever the data was written with: when reading, the level comes from
        // the header of the block, so LZ3a streams read back through this stream as well.
        VCompressStream stream(&source, 0);
        EXPECT_EQ(stream.OpenReading(), 0);
        if (piece == 0)
            piece = wanted > 0 ? wanted : 1;
        Bytes out(static_cast<size_t>(wanted));
        int32_t at = 0;
        status = 0;
        while (at < wanted && status == 0) {
            // The count goes in as the bytes wanted and comes out as the bytes delivered. It is
            // added even when the status is an error, so data handed over together with an end of
            // data is kept.
            int32_t n = std::min(piece, wanted - at);
            status = stream.GetBytes(out.data() + at, &n);
            at += n;
        }
        out.resize(size_t(at));
        // The inner stream's close reports its own kept end of data.
        stream.CloseReading();
        return out;
    }
};

TEST_F(CompressStream, WrittenDataReadsBackByteForByte)
{
    // The raw sizes show how data is cut into blocks of 32,768 bytes: 70,000 gives two full blocks
    // and 4,464 left over. A stream ends with a block shorter than full, so data that fills its
    // blocks exactly gets an empty one after them. The size of the pieces put in must not change
    // the cut.
    struct Case {
        const char* name;
        Bytes data;
        std::vector<int32_t> raws;
        size_t piece;
    };
    const Case cases[] = {
        {"empty", {}, {0}, 0},
        {"one byte", {42}, {1}, 0},
        {"one block of text", Repetitive(1000), {1000}, 0},
        {"exactly one block", Repetitive(32768), {32768, 0}, 0},
        {"70,000 bytes", Repetitive(70000), {32768, 32768, 4464}, 0},
        {"70,000 bytes in odd pieces", Repetitive(70000), {32768, 32768, 4464}, 999},
        {"random over two blocks", Random(40000, 7), {32768, 7232}, 0},
        {"exactly two blocks", Random(65536, 8), {32768, 32768, 0}, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes inner = Write(c.data, c.piece);
        std::vector<int32_t> raws;
        for (const Block& b : Blocks(inner)) {
            raws.push_back(b.raw);
            EXPECT_EQ(b.level, kCompressLevelLz3a);
        }
        EXPECT_EQ(raws, c.raws);
        int16_t status = -1;
        // Asking for one byte more than was written ends in 200 after all the data.
        const Bytes back = Read(inner, int32_t(c.data.size()) + 1, status, 1000);
        EXPECT_EQ(status, kFileEndOfData);
        EXPECT_EQ(testsupport::ByteDiff(c.data, back), "");
    }
}

TEST_F(CompressStream, BlocksStoreCompressedOrRawWithTheirDigests)
{
    const Bytes text = Repetitive(32768);
    const Bytes noise = Random(32768, 3);
    Bytes data = text;
    data.insert(data.end(), noise.begin(), noise.end());
    const Bytes inner = Write(data);
    const std::vector<Block> blocks = Blocks(inner);
    // 65,536 bytes fill two blocks, and the empty closing block makes three.
    ASSERT_EQ(blocks.size(), 3u);

    // Text shrinks: the stored digest is that of the stored bytes.
    EXPECT_LT(blocks[0].stored, blocks[0].raw);
    EXPECT_EQ(blocks[0].rawDigest, Md5(text.data(), text.size()));
    EXPECT_EQ(blocks[0].storedDigest, Md5(inner.data() + 48, size_t(blocks[0].stored)));

    // Noise does not: stored as it is, both digests the raw one.
    EXPECT_EQ(blocks[1].stored, blocks[1].raw);
    EXPECT_EQ(blocks[1].rawDigest, Md5(noise.data(), noise.size()));
    EXPECT_EQ(blocks[1].storedDigest, blocks[1].rawDigest);
    // The raw block's body reaches up to the last 48 bytes, which are the header of the empty
    // block.
    EXPECT_EQ(Bytes(inner.begin() + long(blocks[1].at) + 48, inner.end() - 48), noise);

    // The closing empty block carries the digest of no data twice.
    EXPECT_EQ(blocks[2].stored, 0);
    EXPECT_EQ(blocks[2].rawDigest, Md5(nullptr, 0));
    EXPECT_EQ(blocks[2].storedDigest, Md5(nullptr, 0));
}

// Levels other than the LZ3a coder's are the LZSS coder's: compressed, not stored raw.
TEST_F(CompressStream, OtherLevelsAreCompressedWithTheLzssCoder)
{
    // The first block of 32,768 bytes is text alone, so it can be held to less than a quarter of
    // its size. The second has the other 7,232 bytes of text and the 5,000 of noise, which gives
    // the coder a mixed block to carry through the round trip.
    Bytes data = Repetitive(40000);
    const Bytes noise = Random(5000, 3);
    data.insert(data.end(), noise.begin(), noise.end());
    for (const int32_t level : { 0, 2, 9 }) {
        SCOPED_TRACE(level);
        const Bytes inner = Write(data, 0, kStreamLittleEndian, level);
        const std::vector<Block> blocks = Blocks(inner);
        ASSERT_EQ(blocks.size(), 2u);
        EXPECT_EQ(blocks[0].level, level);
        EXPECT_LT(blocks[0].stored, blocks[0].raw / 4);
        Bytes first(size_t(blocks[0].raw));
        // The stored bytes are expanded by the LZSS coder directly, without the stream. A round
        // trip alone would not show which coder wrote them.
        EXPECT_EQ(ExpandLZSS(inner.data() + 48, uint32_t(blocks[0].stored), first.data(), uint32_t(first.size())),
                  blocks[0].raw);
        int16_t status = -1;
        EXPECT_EQ(Read(inner, int32_t(data.size()), status), data);
        EXPECT_EQ(status, 0);
    }
}

// Read sets no byte order on its source, and little-endian streams pass through it in the same
// way, so the reader has to tell the order from the stream itself.
TEST_F(CompressStream, BigEndianHeadersAreRead)
{
    const Bytes data = Repetitive(50000);
    const Bytes inner = Write(data, 0, kStreamBigEndian);
    ASSERT_GE(inner.size(), 48u);
    EXPECT_EQ(std::memcmp(inner.data(), "Comp", 4), 0);
    int16_t status = -1;
    EXPECT_EQ(Read(inner, int32_t(data.size()), status), data);
    EXPECT_EQ(status, 0);
}

TEST_F(CompressStream, DamagedBlocksAreRefusedAndEarlierBlocksStillRead)
{
    // Block 1 compresses, block 2 is stored raw, block 3 is the short last one.
    Bytes data = Repetitive(32768);
    const Bytes noise = Random(32768, 11);
    data.insert(data.end(), noise.begin(), noise.end());
    const Bytes tail = Repetitive(500);
    data.insert(data.end(), tail.begin(), tail.end());
    const Bytes good = Write(data);
    const std::vector<Block> blocks = Blocks(good);
    ASSERT_EQ(blocks.size(), 3u);
    // The cases below name a compressed and a raw block. These two checks stop the test if the
    // coder ever makes the blocks come out otherwise, since the cases would then damage something
    // else than they say.
    ASSERT_LT(blocks[0].stored, blocks[0].raw);
    ASSERT_EQ(blocks[1].stored, blocks[1].raw);
    const size_t second = blocks[1].at;

    // The damage function gets a fresh copy of the good stream and the offset of the header to
    // spoil.
    struct Case {
        const char* name;
        size_t block;                 // header offset of the damaged block
        std::function<void(Bytes&, size_t)> damage;
    };
    // Offsets count from the header, so at + 20 lies in the raw digest and at + 48 + 10 in the
    // body. A changed raw digest leaves the stored bytes matching their own digest, so it shows
    // only after expanding. The two limits are passed by one, and the size mismatch sets a raw
    // size of 32,767 against 32,768 stored.
    const Case cases[] = {
        {"a stored byte of a compressed block", 0, [](Bytes& b, size_t at) { b[at + 48 + 10] ^= 0x01; }},
        {"the raw digest of a compressed block", 0, [](Bytes& b, size_t at) { b[at + 20] ^= 0x80; }},
        {"a byte of a raw block", second, [](Bytes& b, size_t at) { b[at + 48 + 100] ^= 0x01; }},
        {"the tag", second, [](Bytes& b, size_t at) { b[at] = 'X'; }},
        {"a stored size above 65,536", second, [](Bytes& b, size_t at) { PutLittleLong(b, at + 8, 65537); }},
        {"a raw size above 32,768", second, [](Bytes& b, size_t at) { PutLittleLong(b, at + 12, 32769); }},
        {"a stored size above the raw size", second,
         [](Bytes& b, size_t at) { PutLittleLong(b, at + 12, LittleLong(b, at + 8) - 1); }},
        {"a negative stored size", second, [](Bytes& b, size_t at) { PutLittleLong(b, at + 8, -5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bad = good;
        c.damage(bad, c.block);
        int16_t status = -1;
        // Pieces of one whole block make the second call start exactly at the second block. The
        // first block is then already delivered when the damage is met, so the sizes below can be
        // exact.
        const Bytes back = Read(bad, int32_t(data.size()), status, 32768);
        EXPECT_EQ(status, kFileDamaged);
        if (c.block == second) {
            ASSERT_EQ(back.size(), 32768u);
            EXPECT_EQ(back, Bytes(data.begin(), data.begin() + 32768));
        } else {
            EXPECT_TRUE(back.empty());
        }
    }
}

// A block whose digests are both right but whose stored bytes expand to fewer bytes
// than its raw size says is refused, and nothing of it is handed out.
TEST_F(CompressStream, ABlockThatExpandsShortIsRefused)
{
    const Bytes raw = Repetitive(1000);
    Bytes stored(Lz3aCompressBound(1000));
    const int32_t n = CompressLZ3a(raw.data(), 1000, stored.data(), uint32_t(stored.size()));
    ASSERT_GT(n, 0);
    ASSERT_LT(n, 1000);
    stored.resize(size_t(n));
    // One claim is a single byte too long, the other twice the true size.
    for (int32_t claimed : { 1001, 2000 }) {
        SCOPED_TRACE(claimed);
        Bytes inner(48);
        std::memcpy(inner.data(), "pmoC", 4);
        PutLittleLong(inner, 4, kCompressLevelLz3a);
        PutLittleLong(inner, 8, n);
        PutLittleLong(inner, 12, claimed);
        Bytes claimedRaw = raw;
        // The claimed data is the real data padded with zeros, and its digest goes into the
        // header. An expansion into a zeroed buffer would match that digest, so only a check of
        // the expanded length can refuse the block.
        claimedRaw.resize(size_t(claimed), 0);
        const Bytes rawDigest = Md5(claimedRaw.data(), claimedRaw.size());
        const Bytes storedDigest = Md5(stored.data(), stored.size());
        std::memcpy(inner.data() + 16, rawDigest.data(), 16);
        std::memcpy(inner.data() + 32, storedDigest.data(), 16);
        inner.insert(inner.end(), stored.begin(), stored.end());
        int16_t status = -1;
        const Bytes back = Read(inner, claimed, status);
        EXPECT_EQ(status, kFileDamaged);
        EXPECT_TRUE(back.empty());
    }
}

TEST_F(CompressStream, ACutStreamEndsWithEndOfData)
{
    const Bytes data = Repetitive(40000);
    const Bytes good = Write(data);
    const std::vector<Block> blocks = Blocks(good);
    ASSERT_EQ(blocks.size(), 2u);
    // The cuts fall inside the first header, five bytes into the first body, inside the second
    // header, and one byte before the end.
    for (size_t cut : {size_t(20), blocks[0].at + 48 + 5, blocks[1].at + 30, good.size() - 1}) {
        SCOPED_TRACE(cut);
        int16_t status = -1;
        const Bytes back = Read(Bytes(good.begin(), good.begin() + long(cut)), int32_t(data.size()), status);
        EXPECT_EQ(status, kFileEndOfData);
        // Both digests cover a whole block, so nothing of the cut one may come out: at most the
        // first block arrives, and what arrives must be the beginning of the data.
        EXPECT_LE(back.size(), 32768u);
        EXPECT_EQ(back, Bytes(data.begin(), data.begin() + long(back.size())));
    }
}

TEST_F(CompressStream, ReadingStopsAtTheShortLastBlock)
{
    // A stream a whole number of blocks long (so it ends with an empty block),
    // followed in the inner stream by bytes of someone else.
    const Bytes data = Repetitive(65536);
    Bytes inner = Write(data);
    // Taken before the foreign bytes are added: this is where the source has to stand once the
    // stream has ended.
    const int32_t streamSize = int32_t(inner.size());
    for (int i = 0; i < 100; ++i)
        inner.push_back(uint8_t(i));

    Handle h = HandleOf(inner);
    VHandleStream source(h);
    VCompressStream stream(&source, 0);
    ASSERT_EQ(stream.OpenReading(), 0);
    Bytes out(data.size() + 10);
    int32_t n = int32_t(data.size());
    EXPECT_EQ(stream.GetBytes(out.data(), &n), 0);
    EXPECT_EQ(n, int32_t(data.size()));
    EXPECT_FALSE(stream.AtEnd()); // the empty block is still to come
    n = 10;
    EXPECT_EQ(stream.GetBytes(out.data(), &n), kFileEndOfData);
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(stream.AtEnd());
    EXPECT_EQ(source.GetPos(), streamSize);
    // Asking again after the end gives the same answer and must not draw on the bytes that follow.
    n = 10;
    EXPECT_EQ(stream.GetData(out.data(), &n), kFileEndOfData);
    EXPECT_EQ(source.GetPos(), streamSize);
    out.resize(data.size());
    // The two failed reads were given the start of the same buffer, so this also shows that they
    // wrote nothing into it.
    EXPECT_EQ(out, data);
    // This close answers 0, unlike the one in Read, because the source still has bytes left and
    // never met its own end.
    EXPECT_EQ(stream.CloseReading(), 0);
}

TEST_F(CompressStream, ModesAndPositions)
{
    Handle h = Track(gMemoryMgr->NewEmptyHandle());
    VHandleStream inner(h);
    VCompressStream stream(&inner, kCompressLevelLz3a);
    uint8_t byte = 1;
    int32_t n = 1;
    EXPECT_EQ(stream.PutData(&byte, 1), kFileNotOpen);
    EXPECT_EQ(stream.GetData(&byte, &n), kFileNotOpen);
    EXPECT_EQ(stream.CloseReading(), kFileNotOpen);
    EXPECT_EQ(stream.CloseWriting(true), kFileNotOpen);

    ASSERT_EQ(stream.OpenWriting(), 0);
    EXPECT_EQ(stream.OpenWriting(), kFileBusy);
    EXPECT_EQ(stream.OpenReading(), kFileBusy);
    n = 1;
    // A refused read also sets the count to 0, so a caller that looks only at the count does not
    // take the buffer for filled.
    EXPECT_EQ(stream.GetData(&byte, &n), kStreamNotReading);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(stream.CloseReading(), kStreamNotReading);
    EXPECT_EQ(stream.GetPos(), -2);
    EXPECT_EQ(stream.GetSize(), -2);
    EXPECT_EQ(stream.SetPos(0), -2);
    EXPECT_EQ(stream.FindByte(1), 0);
    EXPECT_EQ(stream.PutByte(5), 0);
    EXPECT_EQ(stream.CloseWriting(true), 0);

    // The same object can be opened the other way after its close, and it then finds the 5 put in
    // above.
    ASSERT_EQ(stream.OpenReading(), 0);
    EXPECT_EQ(stream.PutData(&byte, 1), kStreamNotWriting);
    EXPECT_EQ(stream.CloseWriting(true), kStreamNotWriting);
    EXPECT_EQ(stream.GetByte(), 5);
    EXPECT_EQ(stream.CloseReading(), 0);

    // A stream without an inner one can be made; it is the opening that reports the lack.
    VCompressStream orphan(nullptr, 1);
    EXPECT_EQ(orphan.OpenReading(), kFileMissing);
    EXPECT_EQ(orphan.OpenWriting(), kFileMissing);
}

TEST_F(CompressStream, DestroyingAWritingStreamWritesThePendingBlock)
{
    Handle h = Track(gMemoryMgr->NewEmptyHandle());
    VHandleStream inner(h);
    {
        // The inner scope ends the stream while it is still open for writing, so its destructor
        // has to do the work of the close.
        VCompressStream stream(&inner, kCompressLevelLz3a);
        ASSERT_EQ(stream.OpenWriting(), 0);
        stream.PutBytes("abc", 3);
    }
    inner.CloseWriting(true);
    const Bytes bytes = BytesOf(h);
    // Three bytes do not shrink and are stored raw behind one header. The block is short and so
    // already ends the stream; no empty one follows.
    ASSERT_EQ(bytes.size(), 48u + 3u);
    EXPECT_EQ(Bytes(bytes.end() - 3, bytes.end()), (Bytes{'a', 'b', 'c'}));
}

// The engine's side of request 441 for the tests: the buffers arrive as ids of the
// test's own table (the gateway's, in the program); counts and serves.
int gServed = 0;
// When false, TestEngine answers that the request is not served, and the stream has to fall back
// on the framework's own coder.
bool gServe441 = true;
TbIdTable gTestIds;
int32_t TestEngine(int16_t selector, PluginParamBlock* block)
{
    if (selector != kCompressSelector || !gServe441) {
        block->SetInt16(kPbError, kEngineNotServed);
        return -1;
    }
    ++gServed;
    // The parameter block carries 32-bit ids in place of addresses. They are looked up under 1,
    // the same kind under which the fixture registers them, and an id that finds nothing ends the
    // request with an error before any buffer is touched.
    const void* source = gTestIds.Lookup(1, block->Get<uint32_t>(kPbArg1));
    void* destination = gTestIds.Lookup(1, block->Get<uint32_t>(kPbArg3));
    if (!source || !destination) {
        block->SetInt16(kPbError, -109);
        return -109;
    }
    return ServeCompressRequest(*block, source, destination);
}

// Puts a test engine and a test id table in place of the process-wide ones for one test. The old
// engine pointer is kept and put back, since other suites share it.
class WithEngine : public CompressStream {
protected:
    void SetUp() override
    {
        CompressStream::SetUp();
        fSaved = gEngine;
        gEngine = new VEngine(TestEngine);
        gServed = 0;
        gServe441 = true;
        gGatewayAddressServices.Register = [](void* p) { return gTestIds.Register(1, p); };
        gGatewayAddressServices.Retire = [](uint32_t id) { gTestIds.Retire(id); };
    }
    void TearDown() override
    {
        gGatewayAddressServices = GatewayAddressServices{};
        // An id left alive would keep pointing at a buffer that is gone, so the count is checked
        // after each test of this fixture.
        EXPECT_EQ(gTestIds.LiveCount(), 0u) << "every id is retired after its call";
        delete gEngine;
        gEngine = fSaved;
        CompressStream::TearDown();
    }
    VEngine* fSaved = nullptr;
};

TEST_F(WithEngine, TheCompressorGoesThroughTheEngineWithTheSameBytes)
{
    const Bytes data = Repetitive(40000);
    gServe441 = false;
    const Bytes direct = Write(data);
    EXPECT_EQ(gServed, 0);
    gServe441 = true;
    const Bytes served = Write(data);
    EXPECT_EQ(gServed, 2); // one compression per block
    EXPECT_EQ(testsupport::ByteDiff(direct, served), "");
    int16_t status = -1;
    EXPECT_EQ(Read(served, int32_t(data.size()), status), data);
    // The counter runs on from the writing: 40,000 bytes are two blocks, so two compressions and
    // two expansions make four.
    EXPECT_EQ(gServed, 4); // and one expansion per block
}

TEST_F(WithEngine, WithoutAddressIdsNoBufferTravelsInABlock)
{
    // The engine is still there and willing to serve, so a count of 0 shows that the lack of ids
    // alone keeps the request from being sent.
    gGatewayAddressServices = GatewayAddressServices{};
    const Bytes data = Repetitive(1000);
    const Bytes written = Write(data);
    EXPECT_EQ(gServed, 0) << "the coder runs in the framework";
    int16_t status = -1;
    EXPECT_EQ(Read(written, int32_t(data.size()), status), data);
}

} // namespace
