/*
 * Checks that a picture value owns its bytes: clones and copies hold data of their own, and
 * changing one value leaves the other alone. The fixture supplies the memory manager that the
 * values' handles come from.
 */
#include "framework/core/VPictureValue.h"

#include "framework/core/VMemoryMgr.h"
#include "framework/core/VScalars.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class PictureValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Noted before the create call, so TearDown destroys only a manager this fixture made, not
        // one that was already there.
        fMadeGlobal = gMemoryMgr == nullptr;
        CreateMemoryMgr();
    }
    void TearDown() override
    {
        if (fMadeGlobal)
            DestroyMemoryMgr();
    }

    bool fMadeGlobal = false;
};

TEST_F(PictureValues, ClonesOwnTheirData)
{
    const uint8_t bytes[] = { 9, 8, 7, 6 };
    VPictureValue picture(bytes, 4);
    EXPECT_EQ(picture.GetKind(), kValuePicture);
    VValue* clone = picture.Clone();
    ASSERT_NE(clone, nullptr);
    auto* copy = static_cast<VPictureValue*>(clone);
    ASSERT_NE(copy->GetData(), picture.GetData());
    ASSERT_EQ(copy->GetDataLength(), 4);
    EXPECT_EQ(std::memcmp(*copy->GetData(), bytes, 4), 0);
    (*picture.GetData())[0] = 1;
    // The write went through the source's handle; the clone still holding 9 proves the bytes are
    // not shared.
    EXPECT_EQ((*copy->GetData())[0], 9);
    EXPECT_EQ(picture.CompareTo(*copy), kCompareUnordered);
    delete clone;
}

TEST_F(PictureValues, CopyTakesOnlyPictures)
{
    const uint8_t bytes[] = { 1, 2 };
    VPictureValue source(bytes, 2);
    VPictureValue target;
    // A value of another kind is ignored, and the target stays empty.
    target.CopyValueFrom(VLong(5));
    EXPECT_EQ(target.GetDataLength(), 0);
    target.CopyValueFrom(source);
    EXPECT_EQ(target.GetDataLength(), 2);
    EXPECT_TRUE(target.SetData(bytes, 1));
    EXPECT_EQ(target.GetDataLength(), 1);
    target.Clear();
    EXPECT_EQ(target.GetDataLength(), 0);
    EXPECT_EQ(source.GetDataLength(), 2);
}

}  // namespace
