#include "framework/files/VRecordStream.h"

#include "tests/framework/files/StreamTestSupport.h"
#include "tests/support/TestSupport.h"

#include "toolbox/Files.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class RecordStream : public WithMemoryMgr { };

Bytes Counting(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i);
    return b;
}

TEST_F(RecordStream, MemoryStreamReadsFromItsBaseToTheEnd)
{
    Handle h = HandleOf(Counting(100));
    RTPBStream* s = RTPBStreamOpenOnHandle(h, 10);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->tag, kRTPBStreamTag);
    Bytes got(200, 0xEE);
    EXPECT_EQ(RTPBStreamRead(s, got.data(), 200), 90);
    EXPECT_EQ(got[0], 10);
    EXPECT_EQ(got[89], 99);
    EXPECT_EQ(got[90], 0xEE) << "nothing past the end is copied";
    EXPECT_EQ(RTPBStreamRead(s, got.data(), 10), 0);
    EXPECT_EQ(RTPBStreamGetError(), 0) << "a memory stream never fails on reading";
    int32_t end = 0;
    EXPECT_EQ(RTPBStreamGetEnd(s, &end), 0);
    EXPECT_EQ(end, 90);
    EXPECT_EQ(RTPBStreamClose(s), 0);
    EXPECT_EQ(TbHandleGetSize(h), 100);

    EXPECT_EQ(RTPBStreamOpenOnHandle(h, 101), nullptr) << "a base past the handle";
    EXPECT_EQ(RTPBStreamOpenOnHandle(h, -1), nullptr);
}

TEST_F(RecordStream, WritingGrowsWithSlackAndCloseTrims)
{
    Handle h = HandleOf({});
    RTPBStream* s = RTPBStreamOpenOnHandle(h, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(RTPBStreamWrite(s, "0123456789", 10), 0);
    EXPECT_EQ(TbHandleGetSize(h), 4010);
    EXPECT_EQ(s->capacity, 4010);
    EXPECT_EQ(RTPBStreamWrite(s, "ab", 2), 0);
    EXPECT_EQ(TbHandleGetSize(h), 4010) << "the slack takes the next write";
    // Overwriting inside leaves the end where it was.
    ASSERT_EQ(RTPBStreamSetPos(s, 2, kTbFromStart), 0);
    EXPECT_EQ(RTPBStreamWrite(s, "XY", 2), 0);
    EXPECT_EQ(s->end, 12);
    EXPECT_EQ(RTPBStreamClose(s), 0);
    EXPECT_EQ(BytesOf(h), (Bytes{'0', '1', 'X', 'Y', '4', '5', '6', '7', '8', '9', 'a', 'b'}));

    // Release trims the same way; a stream at a base keeps the bytes before it.
    Handle prefixed = HandleOf({'h', 'd', 'r'});
    s = RTPBStreamOpenOnHandle(prefixed, 3);
    EXPECT_EQ(RTPBStreamWrite(s, "z", 1), 0);
    RTPBStreamRelease(s);
    EXPECT_EQ(BytesOf(prefixed), (Bytes{'h', 'd', 'r', 'z'}));
}

TEST_F(RecordStream, PositionsStopAtTheEndsAndTheFirstErrorIsKept)
{
    struct Case {
        int32_t offset;
        int16_t mode;
        int16_t result;
        int32_t position;
    };
    const Case cases[] = {
        {5, kTbFromEnd, eofErr, 20},
        {-5, kTbFromEnd, 0, 15},
        {-30, kTbFromEnd, posErr, 0},
        {7, kTbFromStart, 0, 7},
        {21, kTbFromStart, eofErr, 20},
        {3, kTbFromMark, 0, 13},
        {-11, kTbFromMark, posErr, 0},
        {0x7FFFFFFF, kTbFromMark, eofErr, 20},
        {-0x7FFFFFFF, kTbFromEnd, posErr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " mode " << c.mode);
        Handle h = HandleOf(Counting(20));
        RTPBStream* s = RTPBStreamOpenOnHandle(h, 0);
        ASSERT_EQ(RTPBStreamGetError(), 0) << "opening resets the first error";
        ASSERT_EQ(RTPBStreamSetPos(s, 10, kTbFromStart), 0);
        EXPECT_EQ(RTPBStreamSetPos(s, c.offset, c.mode), c.result);
        EXPECT_EQ(s->position, c.position);
        // A later error does not replace the first.
        RTPBStreamSetPos(s, c.result == eofErr ? -100 : 100, kTbFromStart);
        EXPECT_EQ(RTPBStreamGetError(), c.result != 0 ? c.result : int16_t(eofErr));
        RTPBStreamRelease(s);
    }
}

TEST_F(RecordStream, AMemoryStreamRefusesToPassThe32BitLimit)
{
    Handle h = HandleOf({});
    RTPBStream* s = RTPBStreamOpenOnHandle(h, 0);
    ASSERT_NE(s, nullptr);
    // A position close to the limit, as a stream that has grown that far would
    // hold it; no memory is touched before the check.
    s->position = 0x7FFFFFFF - 4000 - 5;
    s->end = s->position;
    s->capacity = s->position;
    EXPECT_EQ(RTPBStreamWrite(s, "0123456789", 10), memFullErr);
    EXPECT_EQ(RTPBStreamGetError(), memFullErr);
    EXPECT_EQ(TbHandleGetSize(h), 0);
    s->position = s->end = s->capacity = 0;
    RTPBStreamRelease(s);

    // A real shortage answers the memory error and keeps it.
    h = HandleOf({});
    s = RTPBStreamOpenOnHandle(h, 0);
    TbArenaSetBudget(TbArenaBytesInUse() + 1000);
    EXPECT_EQ(RTPBStreamWrite(s, "x", 1), memFullErr);
    TbArenaSetBudget(0);
    EXPECT_EQ(RTPBStreamGetError(), memFullErr);
    EXPECT_EQ(s->end, 0);
    RTPBStreamRelease(s);
}

TEST_F(RecordStream, FileStreamForwardsToTheToolboxFile)
{
    testsupport::TempDir dir;
    const auto path = dir / "records";
    testsupport::WriteFileBytes(path, Counting(8));
    int16_t ref = 0;
    ASSERT_EQ(TbFileOpenByName(path.c_str(), kTbPermReadWrite, &ref), 0);
    RTPBStream* s = RTPBStreamOpenOnFile(ref);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->handle, nullptr);
    uint8_t got[16] = {};
    EXPECT_EQ(RTPBStreamRead(s, got, 4), 4);
    EXPECT_EQ(got[3], 3);
    EXPECT_EQ(RTPBStreamSetPos(s, 0, kTbFromEnd), 0);
    EXPECT_EQ(RTPBStreamWrite(s, "ab", 2), 0);
    int32_t end = 0;
    EXPECT_EQ(RTPBStreamGetEnd(s, &end), 0);
    EXPECT_EQ(end, 10);
    EXPECT_EQ(RTPBStreamRead(s, got, 4), eofErr) << "the layer's code at the end";
    EXPECT_EQ(RTPBStreamGetError(), eofErr);
    EXPECT_EQ(RTPBStreamClose(s), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(path).size(), 10u);
}

} // namespace
