// Blob values.
#include "framework/core/VBlob.h"

#include "framework/core/VMemoryMgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Provides the global memory manager that the blobs need, and takes it down only if this fixture
// made it, so one that was already there survives the test.
class BlobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must be read before the create call, after which the pointer no longer tells who made
        // the manager.
        fMadeMgr = gMemoryMgr == nullptr;
        CreateMemoryMgr();
    }
    void TearDown() override
    {
        if (fMadeMgr)
            DestroyMemoryMgr();
    }
    bool fMadeMgr = false;
};

TEST_F(BlobTest, BytesAreCopiedAndCloned)
{
    const char bytes[] = {1, 2, 3};
    VBlob blob(bytes, 3);
    EXPECT_EQ(blob.GetKind(), kValueBlob);
    EXPECT_FALSE(blob.IsSingle());
    EXPECT_EQ(blob.GetSize(), 3);
    // Blobs have no order: even one compared with itself is unordered.
    EXPECT_EQ(blob.CompareTo(blob), kCompareUnordered);
    EXPECT_EQ(blob.WriteToStream(nullptr, 0), -2);
    std::unique_ptr<VValue> copy(blob.Clone());
    auto& clone = static_cast<VBlob&>(*copy);
    Ptr p = clone.LockData();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, bytes, 3), 0);
    // Both blobs are locked here, so different addresses prove separate storage.
    EXPECT_NE(p, blob.LockData());
    clone.UnlockData();
    blob.UnlockData();
}

TEST_F(BlobTest, EmptyBlobs)
{
    // A blob built with size 0 still has storage to lock, whereas a default-built one locks to
    // null, and so does its clone.
    VBlob zero("", 0);
    EXPECT_EQ(zero.GetSize(), 0);
    EXPECT_NE(zero.LockData(), nullptr);
    zero.UnlockData();

    VBlob none;
    EXPECT_EQ(none.LockData(), nullptr);
    none.UnlockData();
    std::unique_ptr<VValue> copy(none.Clone());
    EXPECT_EQ(static_cast<VBlob&>(*copy).GetSize(), 0);
    EXPECT_EQ(static_cast<VBlob&>(*copy).LockData(), nullptr);

    // A negative size with null data ends up as size 0.
    VBlob refused(nullptr, -4);
    EXPECT_EQ(refused.GetSize(), 0);
}

} // namespace
