/*
 * Exercises a stream over the bytes of a memory handle: an object saved and loaded again, reads
 * beyond the end, writes inside the content, and lengths or memory limits that make a call fail.
 * Content passes from a writing stream to a reading one as a handle, through DetachHandle and
 * SetHandle.
 */
#include "framework/core/VHandleStreamVIT.h"

#include "CollectionTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using collectiontest::Counted;
using collectiontest::MemoryFixture;

class HandleStreamVIT : public MemoryFixture { };

TEST_F(HandleStreamVIT, SavedObjectLoadsIntoAFreshOneAndTheHandleStays)
{
    Counted original(0x01020304);
    Handle one = nullptr;
    EXPECT_EQ(VHandleStreamVIT::SaveObjectToHandle(&original, &one), 0);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(gMemoryMgr->GetHandleSize(one), 8u) << "the 4-byte header, then the long";
    Counted loaded;
    EXPECT_EQ(VHandleStreamVIT::LoadObjectFromHandle(&loaded, one), 0);
    EXPECT_EQ(loaded.fValue, 0x01020304);
    EXPECT_EQ(gMemoryMgr->GetHandleSize(one), 8u) << "the caller's handle is still there";
    Counted again;
    EXPECT_EQ(VHandleStreamVIT::LoadObjectFromHandle(&again, one), 0);
    EXPECT_EQ(again.fValue, 0x01020304);
    gMemoryMgr->DisposeHandle(one);
}

TEST_F(HandleStreamVIT, ReadsPastTheEndDeliverWhatIsLeft)
{
    VHandleStreamVIT stream;
    ASSERT_EQ(stream.PutBytes("abcd", 4), 0);
    EXPECT_EQ(stream.GetLastCount(), 4);
    EXPECT_EQ(stream.GetPosition(), 4);
    Handle h = nullptr;
    stream.DetachHandle(&h);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(stream.GetSize(), 0);

    stream.SetHandle(h);
    EXPECT_EQ(stream.GetSize(), 4);
    EXPECT_EQ(stream.GetBytesLeft(), 4);
    char buffer[10] = {};
    // Ten bytes are asked for and four are there: the four arrive together with eofErr, so a
    // caller must take the real count from GetLastCount.
    EXPECT_EQ(stream.GetBytes(buffer, 10), eofErr);
    EXPECT_EQ(stream.GetLastCount(), 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(stream.GetBytesLeft(), 0);
    EXPECT_EQ(stream.GetBytes(buffer, 0), 0);

    // Writing only appends: inside the content it is refused and changes nothing.
    stream.SetHandle(gMemoryMgr->NewHandleFromBytes("wxyz", 4));
    EXPECT_EQ(stream.GetBytes(buffer, 2), 0);
    // The position is 2 of 4 here. After two more bytes are read it is at the end, and the same
    // write succeeds and makes the size 5.
    EXPECT_EQ(stream.PutBytes("Q", 1), -1);
    EXPECT_EQ(stream.GetSize(), 4);
    EXPECT_EQ(stream.GetBytes(buffer, 2), 0);
    EXPECT_EQ(stream.PutBytes("Q", 1), 0);
    EXPECT_EQ(stream.GetSize(), 5);

    stream.SetHandle(nullptr);
    EXPECT_EQ(stream.GetSize(), 0);
}

TEST_F(HandleStreamVIT, StoredLengthsAreCheckedAgainstTheContent)
{
    // A handle whose stored length claims far more than the stream holds.
    VHandleStreamVIT stream;
    ASSERT_EQ(stream.WriteHeader(), 0);
    ASSERT_EQ(stream.PutLong(0x7FFFFFF0), 0);
    ASSERT_EQ(stream.PutBytes("xy", 2), 0);
    Handle h = nullptr;
    stream.DetachHandle(&h);
    VHandleStreamVIT reader;
    reader.SetHandle(h);
    ASSERT_EQ(reader.ReadHeader(), 0);
    // Starts as a non-null value to show that a failed GetHandle sets the result to null. The
    // stored length claims nearly 2 GB while 2 bytes are left.
    Handle out = reinterpret_cast<Handle>(1);
    EXPECT_NE(reader.GetHandle(&out), 0);
    EXPECT_EQ(out, nullptr);

    LeaveSpare(0);
    VHandleStreamVIT full;
    std::string big(5000, 'x');
    // The write fails as a whole: no part of the 5000 bytes is counted, and the error can still be
    // read from the stream afterwards.
    EXPECT_EQ(full.PutBytes(big.data(), int32_t(big.size())), memFullErr);
    EXPECT_EQ(full.GetLastCount(), 0);
    EXPECT_EQ(full.GetError(), memFullErr);
    TbArenaSetBudget(0);
}

} // namespace
