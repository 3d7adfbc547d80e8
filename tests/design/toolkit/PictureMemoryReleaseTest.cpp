// A memory shortage gives back the cached pictures no one holds, through the release
// the design environment's pictures page installs: held pictures stay, a request for
// nothing frees nothing, and without a picture cache there is nothing to free.
#include "design/toolkit/ToolKitPictLib.h"
#include "forms/runtime/InterfaceObjects.h"
#include "forms/windows/IconCaches.h"
#include "support/memory/MemoryShortage.h"
#include "support/services/ToolboxEditorServices.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

namespace {

int gFrees = 0;

class PictureMemoryRelease : public ::testing::Test {
protected:
    void SetUp() override
    {
        StopIconCaches();
        saved_ = ThePictureCacheServices();
        gFrees = 0;
        ThePictureCacheServices().Load = [](int16_t, ConstStringPtr) -> Handle { return TbHandleNewZeroed(40); };
        ThePictureCacheServices().Free = [](Handle h) {
            ++gFrees;
            TbHandleDispose(h);
        };
        StartPictureLibraryPage();
    }
    void TearDown() override
    {
        StopPictureLibraryPage();
        StopIconCaches();
        ThePictureCacheServices() = saved_;
    }
    PictureCacheServices saved_;
};

TEST_F(PictureMemoryRelease, TheReleaseFreesOnlyThePicturesNoOneHolds)
{
    struct Case {
        int32_t wanted;
        int unusedLoaded;
        int expectedFrees;
    } cases[] = {
        { 1, 3, 1 },      // stops once it gave back what was asked
        { 100000, 3, 3 }, // every unused one, never the held one
        { 0, 3, 0 },      // asked for nothing
    };
    for (const Case& c : cases) {
        StopIconCaches();
        gFrees = 0;
        const uint8_t held[] = { 4, 'H', 'e', 'l', 'd' };
        Handle kept = GetCachedPict(50, held);
        ASSERT_NE(kept, nullptr);
        for (int16_t n = 1; n <= c.unusedLoaded; ++n)
            ASSERT_GE(ThePictArray().FindOrLoad(n), 0);
        ASSERT_EQ(LoadedCount(ThePictArray()), c.unusedLoaded + 1);
        const int32_t freed = gToolboxEditorServices.ReleasePictureCache(c.wanted);
        EXPECT_EQ(gFrees, c.expectedFrees) << "wanted " << c.wanted;
        EXPECT_EQ(freed > 0, c.expectedFrees > 0) << "wanted " << c.wanted;
        EXPECT_EQ(LoadedCount(ThePictArray()), c.unusedLoaded + 1 - c.expectedFrees) << "wanted " << c.wanted;
        EXPECT_NE(ThePictArray().Find(50, held), nullptr);
        EXPECT_EQ(ThePictArray().Find(50, held)->resource, kept) << "the held picture stays loaded";
        ReleaseCachedPict(50, kept);
    }
}

TEST_F(PictureMemoryRelease, TheShortageHandlerGivesBackUnusedPicturesFirst)
{
    ASSERT_GE(ThePictArray().FindOrLoad(7), 0);
    int alerts = 0;
    SetMemoryAlertRunner([&](int16_t) { ++alerts; });
    StartMemoryShortageHandler();
    MemoryShortageHandler(100);
    StopMemoryShortageHandler();
    SetMemoryAlertRunner({});
    EXPECT_EQ(gFrees, 1);
    EXPECT_EQ(LoadedCount(ThePictArray()), 0);
}

TEST_F(PictureMemoryRelease, WithoutAPictureCacheNothingIsFreed)
{
    StopIconCaches();
    EXPECT_EQ(PurgePictCache(1000), 0);
    EXPECT_EQ(gToolboxEditorServices.ReleasePictureCache(1000), 0);
    EXPECT_EQ(gFrees, 0);
}

} // namespace
