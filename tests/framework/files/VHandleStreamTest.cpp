// The handle stream and the pointer stream: growth, sizes, locks, modes.
#include "framework/files/VHandleStream.h"

#include "framework/files/VPtrStream.h"
#include "tests/framework/files/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// TEST_F takes the suite name from the fixture class, so this empty subclass exists to name the
// suite while its behaviour comes from the base.
class HandleStream : public WithMemoryMgr { };

// One byte written to an empty handle makes it 1025 bytes long: the 1 needed plus 1024 of slack.
// CloseWriting(true) trims that to the stream's end, 1, while CloseWriting(false) leaves the slack
// in place. The handle stays locked between open and close.
TEST_F(HandleStream, WritingGrowsByTheNeedPlusSlack)
{
    struct Case {
        bool setSize;
        uint32_t finalSize;
    };
    for (Case c : {Case{true, 1}, Case{false, 1025}}) {
        Handle h = Track(gMemoryMgr->NewEmptyHandle());
        VHandleStream stream(h);
        ASSERT_EQ(stream.OpenWriting(), 0);
        EXPECT_EQ(stream.PutByte(7), 0);
        EXPECT_EQ(gMemoryMgr->GetHandleSize(h), 1025u);
        EXPECT_TRUE(gMemoryMgr->IsHandleLocked(h));
        EXPECT_EQ(stream.CloseWriting(c.setSize), 0);
        EXPECT_EQ(gMemoryMgr->GetHandleSize(h), c.finalSize);
        EXPECT_FALSE(gMemoryMgr->IsHandleLocked(h));
        EXPECT_EQ((*h)[0], 7);
    }
}

TEST_F(HandleStream, SetSizeReservesWithoutMovingTheEnd)
{
    Handle h = Track(gMemoryMgr->NewEmptyHandle());
    VHandleStream stream(h);
    ASSERT_EQ(stream.OpenWriting(), 0);
    Bytes hundred(100, 0x5A);
    ASSERT_EQ(stream.PutBytes(hundred.data(), 100), 0);
    // The handle really shrinks to 10 bytes, yet the stream keeps its end and position at 100. A
    // later write therefore continues at 100, and the trimming close leaves 101.
    EXPECT_EQ(stream.SetSize(10), 0);
    EXPECT_EQ(stream.GetSize(), 100);
    EXPECT_EQ(gMemoryMgr->GetHandleSize(h), 10u);
    // Writing on grows the handle again past the position.
    EXPECT_EQ(stream.PutByte(1), 0);
    EXPECT_EQ(stream.CloseWriting(true), 0);
    EXPECT_EQ(gMemoryMgr->GetHandleSize(h), 101u);
}

TEST_F(HandleStream, WritesOverExistingBytesAndReadsThemBack)
{
    Handle h = HandleOf({1, 2, 3, 4, 5, 6});
    VHandleStream writer(h);
    ASSERT_EQ(writer.OpenWriting(), 0);
    EXPECT_EQ(writer.GetSize(), 6);
    writer.SetPos(2);
    writer.PutByte(9);
    // A close without trimming keeps whatever size the handle has, so finding six bytes afterwards
    // also shows that overwriting inside the end added no slack.
    EXPECT_EQ(writer.CloseWriting(false), 0);
    EXPECT_EQ(BytesOf(h), (Bytes{1, 2, 9, 4, 5, 6}));

    VHandleStream reader(h);
    ASSERT_EQ(reader.OpenReading(), 0);
    uint8_t out[8] = {};
    // The count goes in as the bytes wanted and comes back as the bytes delivered: 8 asked, 6
    // there, so the call reports 200 but still fills six.
    int32_t count = 8;
    EXPECT_EQ(reader.GetData(out, &count), 200);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(reader.CloseReading(), 200) << "the error kept before the close";
    EXPECT_EQ(reader.GetError(), 201);
}

TEST_F(HandleStream, OpenAndModeRefusals)
{
    VHandleStream none(Handle(nullptr));
    EXPECT_EQ(none.OpenReading(), 208);
    EXPECT_EQ(none.OpenWriting(), 208);

    Handle h = HandleOf({1, 2});
    VHandleStream stream(h);
    ASSERT_EQ(stream.OpenReading(), 0);
    EXPECT_EQ(stream.OpenReading(), 202);
    EXPECT_EQ(stream.PutData("x", 1), 207);
    EXPECT_EQ(stream.CloseWriting(true), 207);
    EXPECT_EQ(stream.SetSize(1), 207);
    // A close returns the error the stream kept, so 0 here shows that the four refusals above were
    // returned to the caller without being kept.
    EXPECT_EQ(stream.CloseReading(), 0);

    ASSERT_EQ(stream.OpenWriting(), 0);
    uint8_t b;
    int32_t one = 1;
    EXPECT_EQ(stream.GetData(&b, &one), 206);
    EXPECT_EQ(stream.CloseReading(), 206);
    EXPECT_EQ(stream.CloseWriting(false), 0);

    // A handle someone holds locked cannot be written; the close of a reader
    // unlocks whatever the state before.
    gMemoryMgr->LockHandle(h);
    EXPECT_EQ(stream.OpenWriting(), 204);
    ASSERT_EQ(stream.OpenReading(), 0);
    EXPECT_EQ(stream.CloseReading(), 0);
    EXPECT_FALSE(gMemoryMgr->IsHandleLocked(h));
}

TEST_F(HandleStream, AVariableWithoutHandleGetsOne)
{
    // Given the address of a null variable, the constructor allocates the handle and stores it
    // there. The inner block ends the stream first, so the size check shows that the handle
    // outlives it.
    Handle variable = nullptr;
    {
        VHandleStream stream(&variable);
        ASSERT_NE(variable, nullptr);
        ASSERT_EQ(stream.OpenWriting(), 0);
        stream.PutLong(5);
        stream.CloseWriting(true);
    }
    Track(variable);
    EXPECT_EQ(gMemoryMgr->GetHandleSize(variable), 4u);
}

TEST_F(HandleStream, PositionPastTheEndReadsNothing)
{
    Handle h = HandleOf({1, 2, 3});
    VHandleStream stream(h);
    ASSERT_EQ(stream.OpenReading(), 0);
    EXPECT_EQ(stream.SetPos(10), 0) << "no bound check";
    // A failed GetByte returns 0, which a real zero byte would give too; GetError tells them
    // apart.
    EXPECT_EQ(stream.GetByte(), 0);
    EXPECT_EQ(stream.GetError(), 200);
    EXPECT_EQ(stream.SetPos(-1), 200);
    // From position 10, a move by -11 would land on -1.
    EXPECT_EQ(stream.SetPosBy(-11), 200) << "before the start";
    EXPECT_EQ(stream.SetPos(1), 0);
    EXPECT_EQ(stream.GetByte(), 2);
    stream.CloseReading();
}

TEST_F(HandleStream, PointerStreamOnlyReads)
{
    const uint8_t block[] = {1, 2, 3, 4};
    VPtrStream stream(block, 4);
    EXPECT_EQ(stream.OpenWriting(), 205);
    ASSERT_EQ(stream.OpenReading(), 0);
    EXPECT_EQ(stream.PutData(block, 1), 205);
    EXPECT_EQ(stream.GetError(), 0) << "the kept error is unchanged";
    EXPECT_EQ(stream.SetSize(1), 205);
    EXPECT_EQ(stream.CloseWriting(true), 205);
    EXPECT_EQ(stream.GetSize(), 4);

    // Unlike the handle stream, this one answers 200 to a position past its end, and a read after
    // that delivers nothing.
    EXPECT_EQ(stream.SetPos(5), 200);
    uint8_t out[4];
    int32_t count = 4;
    EXPECT_EQ(stream.GetData(out, &count), 200);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(stream.SetPos(3), 0);
    count = 4;
    EXPECT_EQ(stream.GetData(out, &count), 200);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(out[0], 4);
    // The short read above returned 200, but the close still gives 0, where the handle stream's
    // close handed back its kept 200. After it, the error reads 201 and the position -1.
    EXPECT_EQ(stream.CloseReading(), 0);
    EXPECT_EQ(stream.GetError(), 201);
    EXPECT_EQ(stream.GetPos(), -1);
}

}  // namespace
