// The interlacing stream: where pieces land in a frame, the frames a close leaves,
// round trips, frames without their tag or with a count beyond the frame, and
// big-endian frames.
#include "framework/files/VInterlacingStream.h"

#include "framework/files/VHandleStream.h"
#include "tests/framework/files/StreamTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes of data in one slot. A frame here is a 12-byte header followed by 3 * step + 1 slots of
// this size.
constexpr size_t kSlot = 2048;

// The seed fixes the bytes, so a failing run repeats exactly, and each byte keeps the low eight
// bits of one generator output.
Bytes Pattern(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(size);
    for (auto& c : b)
        c = uint8_t(rng());
    return b;
}

// Assembles the value from single bytes, so it does not depend on the host's byte order. The
// caller must make sure that at + 3 lies inside b, since the index is not checked.
uint32_t LittleLong(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void PutLittleLong(Bytes& b, size_t at, uint32_t v)
{
    for (size_t i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

class InterlacingTest : public WithMemoryMgr {
protected:
    // A chunk of 0 hands all the data to a single PutBytes call. Otherwise the data goes in runs
    // of chunk bytes with a shorter last one: 14336 bytes in chunks of 1000 make fourteen calls of
    // 1000 and one of 336.
    Bytes Write(const Bytes& data, int32_t step, size_t chunk = 0, bool bigEndian = false)
    {
        Handle h = nullptr;
        VHandleStream inner(&h);
        Track(h);
        // The order is set on the inner stream before anything is written through it, so that the
        // frame headers follow it as well as the data.
        if (bigEndian)
            inner.SetByteOrders(kStreamOrderBig, kStreamKeep);
        VInterlacingStream stream(&inner, step);
        EXPECT_EQ(stream.OpenWriting(), kFileOK);
        // The lower bound of 1 keeps the loop's step from being zero when data is empty. The loop
        // then makes no call, and the stream is opened and closed with nothing put into it.
        const size_t size = chunk == 0 ? std::max<size_t>(data.size(), 1) : chunk;
        for (size_t at = 0; at < data.size(); at += size)
            EXPECT_EQ(stream.PutBytes(data.data() + at, int32_t(std::min(size, data.size() - at))), kFileOK);
        EXPECT_EQ(stream.CloseWriting(true), kFileOK);
        return BytesOf(h);
    }

    // Returns the status of opening if that fails, leaving out as it was. Otherwise out is cut to
    // the count GetBytes reports, so a short read shows in its size as well as in the status.
    int16_t Read(const Bytes& stored, int32_t step, int32_t wanted, Bytes& out)
    {
        Handle h = HandleOf(stored);
        VHandleStream inner(h);
        VInterlacingStream stream(&inner, step);
        int16_t status = stream.OpenReading();
        if (status != kFileOK)
            return status;
        out.assign(size_t(wanted), 0);
        int32_t count = wanted;
        status = stream.GetBytes(out.data(), &count);
        out.resize(size_t(count));
        stream.CloseReading();
        return status;
    }
};

TEST_F(InterlacingTest, PiecesLandInPermutedSlots)
{
    // a = 2, d = 7: piece k filled with k + 1.
    Bytes data;
    // No piece is filled with zero, so a piece can't be mistaken for an unused slot.
    for (uint8_t k = 0; k < 7; ++k)
        data.insert(data.end(), kSlot, uint8_t(k + 1));
    // 1000 does not divide 2048, so the pieces have to be put together across calls: the first one
    // ends 48 bytes into the third call.
    const Bytes stored = Write(data, 2, 1000);
    const size_t frame = 12 + 7 * kSlot;
    ASSERT_EQ(stored.size(), 2 * frame); // a full frame, then one with no data
    EXPECT_EQ(LittleLong(stored, 0), kInterlacingTag);
    EXPECT_EQ(LittleLong(stored, 4), 1u);
    EXPECT_EQ(LittleLong(stored, 8), 7 * kSlot);
    // Piece k goes to slot 2 * k mod 7: piece 3 to slot 6, piece 4 to 8 mod 7 = 1, piece 6 to 12
    // mod 7 = 5.
    const size_t slotOfPiece[7] = { 0, 2, 4, 6, 1, 3, 5 };
    for (size_t k = 0; k < 7; ++k) {
        // Checking the first and last byte of the slot catches a piece that is shifted as well as
        // one in the wrong slot.
        const size_t at = 12 + slotOfPiece[k] * kSlot;
        EXPECT_EQ(stored[at], k + 1) << "piece " << k;
        EXPECT_EQ(stored[at + kSlot - 1], k + 1) << "piece " << k;
    }
    // The data filled the first frame exactly, yet closing adds another one at full size. Its
    // number goes on to 2 and its count is 0.
    EXPECT_EQ(LittleLong(stored, frame), kInterlacingTag);
    EXPECT_EQ(LittleLong(stored, frame + 4), 2u);
    EXPECT_EQ(LittleLong(stored, frame + 8), 0u);
}

TEST_F(InterlacingTest, StepZeroGivesOneSlotPerFrame)
{
    // With step 0 a frame has 3 * 0 + 1 = 1 slot. 5000 bytes therefore split into 2048, 2048 and
    // 904, each in a frame of 2060 bytes.
    const Bytes data = Pattern(5000, 1);
    const Bytes stored = Write(data, 0);
    ASSERT_EQ(stored.size(), 3 * (12 + kSlot));
    EXPECT_EQ(LittleLong(stored, 8), kSlot);
    EXPECT_EQ(LittleLong(stored, 12 + kSlot + 8), kSlot);
    EXPECT_EQ(LittleLong(stored, 2 * (12 + kSlot) + 8), 5000 - 2 * kSlot);
    // The unused part of the last slot is zero.
    EXPECT_EQ(stored.back(), 0);
}

TEST_F(InterlacingTest, RoundTrips)
{
    // These steps give frames of 1, 4, 7 and 16 slots. The sizes sit on the edges of a slot and of
    // a frame, where a piece or a frame is just short, just full or just begun.
    for (int32_t step : { 0, 1, 2, 5 }) {
        const size_t frame = kSlot * size_t(3 * step + 1);
        for (size_t size : { size_t(0), size_t(1), kSlot - 1, frame, frame + 1, size_t(50000) }) {
            SCOPED_TRACE(testing::Message() << "a " << step << ", " << size << " bytes");
            const Bytes data = Pattern(size, uint32_t(size) + uint32_t(step));
            const Bytes stored = Write(data, step, 777);
            Bytes back;
            EXPECT_EQ(Read(stored, step, int32_t(size), back), kFileOK);
            EXPECT_EQ(testsupport::ByteDiff(data, back), "");
            // Asking for one byte more than was written must end with end of data and still
            // deliver all that is there. The padding of the last frame must not be handed out as
            // data.
            EXPECT_EQ(Read(stored, step, int32_t(size) + 1, back), kFileEndOfData);
            EXPECT_EQ(back.size(), size);
        }
    }
}

TEST_F(InterlacingTest, BadFramesAreRefused)
{
    const Bytes data = Pattern(3 * kSlot, 2);
    const Bytes stored = Write(data, 1); // d = 4: one frame of 3 slots' data
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        int16_t expected;
    };
    // Offset 0 holds the tag and offset 8 the count of data bytes. A frame of 4 slots holds 8192
    // bytes, so 8192 is the largest count accepted and 8193 the first refused. 0xFFFFFFF0 is -16
    // as a signed value, which a signed comparison with the upper limit alone would let through.
    const std::vector<Case> cases = {
        { "no tag", 0, 0x52544E58, kFileDamaged },
        { "a count beyond the frame", 8, 4 * kSlot + 1, kFileDamaged },
        { "a negative count", 8, 0xFFFFFFF0u, kFileDamaged },
        { "the full frame", 8, 4 * kSlot, kFileOK },
    };
    for (const Case& c : cases) {
        Bytes damaged = stored;
        PutLittleLong(damaged, c.at, c.value);
        Bytes back;
        EXPECT_EQ(Read(damaged, 1, int32_t(data.size()), back), c.expected) << c.what;
    }
    Bytes back;
    // The frame is one byte short of its full 12 + 8192 bytes. Although its data takes just 6144
    // of them, nothing is delivered.
    const Bytes cut(stored.begin(), stored.end() - 1);
    EXPECT_EQ(Read(cut, 1, int32_t(data.size()), back), kFileEndOfData);
    EXPECT_TRUE(back.empty());
}

TEST_F(InterlacingTest, ReadsFramesWrittenBigEndian)
{
    // With step 2 a frame holds 14336 bytes, so the 20000 bytes need a second frame and the byte
    // order has to hold beyond the first header.
    const Bytes data = Pattern(20000, 3);
    const Bytes stored = Write(data, 2, 0, true);
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 4), (Bytes { 'I', 'N', 'T', 'R' }));
    Bytes back;
    // Read gives its inner stream no byte order, so the reader has to recognise it from the stored
    // frames.
    EXPECT_EQ(Read(stored, 2, 20000, back), kFileOK);
    EXPECT_EQ(testsupport::ByteDiff(data, back), "");
}

TEST_F(InterlacingTest, StepsOutsideTheBoundsAreRefused)
{
    Handle h = HandleOf({});
    VHandleStream inner(h);
    // The slot count 3 * step + 1 is negative for -1 and does not fit in 32 bits for INT32_MAX.
    // For 20000 it is 60001 slots, or 122882048 bytes a frame, which fits but is refused too.
    for (int32_t step : { -1, 20000, INT32_MAX }) {
        VInterlacingStream stream(&inner, step);
        EXPECT_EQ(stream.OpenReading(), kFileDamaged) << step;
    }
}

} // namespace
