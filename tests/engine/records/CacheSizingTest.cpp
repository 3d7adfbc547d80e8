// Sizing the cache heap's block: the adaptive rule, the purge minimum, the block taken
// from the low arena, and the "CacheAlert" form when less than wanted was obtained.
#include "engine/records/CacheSizing.h"

#include "engine/records/CacheHeap.h"
#include "host/DialogProvider.h"
#include "framework/text/IndexedStrings.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Checks how the cache block is sized and obtained on a machine whose memory the tests choose.
// SetUp replaces the two memory queries with lambdas that return gPhysical and gAvailable, so a
// test changes the machine by assigning to these before it calls the sizing code. Physical memory
// drives the size that is wanted, available memory what can be obtained. Dialogs are answered from
// a script, which is reset around every test.
uint64_t gPhysical = 0;
uint64_t gAvailable = 0;

class CacheSizingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCacheSizingCalls();
        TheCacheSizingCalls().physicalMemory = [] { return gPhysical; };
        TheCacheSizingCalls().availableMemory = [] { return gAvailable; };
        gPhysical = 8ull << 30;
        gAvailable = 6ull << 30;
        DialogScript().Reset();
    }
    void TearDown() override
    {
        // The block goes back before the next test, which would otherwise begin with a cache
        // already allocated.
        ReleaseCacheMemory();
        ResetCacheSizingCalls();
        DialogScript().Reset();
    }
};

TEST_F(CacheSizingTest, AdaptiveSizeFollowsPhysicalMemory)
{
    struct Case {
        uint64_t physical;
        uint32_t largest, smallest, reserved, percent;
        uint32_t size;
    };
    const uint32_t MB = 1048576;
    for (const Case& c : {
             // In the third case 896 MB is 939524096 bytes; divided by 100 and cut to 9395240,
             // then times 50, it gives 469762000. Dividing first loses a few bytes but keeps the
             // product within 32 bits. The fifth case reaches the same figure and is cut to 100
             // MB. In the sixth, 24 MB remain, which gives 12582900, less than 16 MB, so the
             // smallest size is used.
             Case { 1ull << 30, 64 * MB, 64 * MB, 0, 50, 64 * MB },                // largest = smallest
             Case { 1ull << 30, 100 * MB, 16 * MB, 1u << 30, 50, 16 * MB },        // reserved >= physical
             Case { 1ull << 30, 2000 * MB, 16 * MB, 128 * MB, 50, 50 * ((1024 * MB - 128 * MB) / 100) },
             Case { 64ull << 30, 4000 * MB, 16 * MB, 0, 100, 100 * (2097152000u / 100) }, // capped physical
             Case { 1ull << 30, 100 * MB, 16 * MB, 128 * MB, 50, 100 * MB },       // limited to the largest
             Case { 1ull << 30, 100 * MB, 16 * MB, 1000 * MB, 50, 16 * MB },       // below the smallest
         }) {
        gPhysical = c.physical;
        EXPECT_EQ(c.size, AdaptiveCacheSize(c.largest, c.smallest, c.reserved, c.percent)) << c.physical;
    }
    // The loop left 1 GB here, which is below the limit and would not show the cap.
    gPhysical = 64ull << 30;
    EXPECT_EQ(kPhysicalMemoryLimit, PhysicalMemorySize());
}

TEST_F(CacheSizingTest, MinimumPurgeAmount)
{
    struct Case {
        uint32_t size;
        int32_t bytes;
    };
    // Up to 2 MB the expected amount is a quarter of the size. Above that, the figures equal
    // 1048576 times the natural logarithm of the size in megabytes: for 16 MB, 2.7726 times
    // 1048576 is 2907269. The result therefore jumps just past 2 MB, from 524288 to 728863.
    for (const Case& c : { Case { 2097152, 524288 }, Case { 2097152 + 4096, 728863 }, Case { 16777216, 2907269 },
                           Case { 104857600, 4828870 }, Case { 1048576, 262144 } })
        EXPECT_EQ(c.bytes, MinimumPurgeBytesFor(c.size)) << c.size;
}

TEST_F(CacheSizingTest, TheDefaultCacheComesFromTheArenaAsHandles)
{
    // Default settings: adaptive, at most 100 MB, at least 16 MB.
    EXPECT_EQ(104857600u, WantedCacheSize());
    ASSERT_TRUE(AllocateCacheAtOpen());
    EXPECT_EQ(104857600u, CacheBlockSize());
    // The zone is 140 bytes smaller than the block that holds it.
    EXPECT_EQ(104857600u - 140, CacheZoneSize());
    EXPECT_EQ(4828870, CacheHeapState().minimumPurgeBytes);
    EXPECT_TRUE(TbAddressInArena(CacheBlockAddress()));
    Handle h = NewCacheHandle(1000, kCacheKindRecordWork);
    EXPECT_TRUE(IsCacheHandle(h));
    EXPECT_TRUE(TbHandleIsValid(h));
    EXPECT_LE(CacheBlockSize(), CacheSizeCap() + CacheBlockSize());
    // The full size was obtained, so nobody is asked.
    EXPECT_EQ(0, DialogScript().DialogsRun());
    EXPECT_EQ(1, ReleaseCacheMemory());
    EXPECT_FALSE(IsCacheHandle(h));
    EXPECT_FALSE(TbHandleIsValid(h));
}

TEST_F(CacheSizingTest, ASmallerCacheAsksTheUser)
{
    gAvailable = 10u << 20; // what the machine can give
    for (bool accept : { true, false }) {
        DialogScript().Reset();
        if (accept)
            DialogScript().Push(DialogScriptStep::Form("CacheAlert", {}, "OK"));
        else
            DialogScript().Push(DialogScriptStep::Cancel(DialogKind::Form));
        // The answer decides only whether the open goes on. The 10 MB block exists even after a
        // cancel, so each pass has to release it.
        EXPECT_EQ(accept, AllocateCacheAtOpen());
        EXPECT_EQ("CacheAlert", DialogScript().LastFormName());
        EXPECT_EQ(10u << 20, CacheBlockSize());
        ReleaseCacheMemory();
    }
    DialogVariables seen;
    // Keeps a copy of the variables handed to the form, so that the two sizes can be checked as
    // the text the form receives.
    struct Recorder : DialogProvider {
        DialogVariables* seen;
        FileDialogAnswer RunFile(const FileDialogRequest&) override { return {}; }
        FolderDialogAnswer RunFolder(const FolderDialogRequest&) override { return {}; }
        ColorDialogAnswer RunColor(const ColorDialogRequest&) override { return {}; }
        PageSetupDialogAnswer RunPageSetup(const PageSetup&) override { return {}; }
        AlertAnswer RunAlert(const AlertRequest&) override { return {}; }
        FormDialogAnswer RunForm(const std::string&, DialogVariables& v) override
        {
            *seen = v;
            return { true, "OK" };
        }
    } recorder;
    recorder.seen = &seen;
    DialogProvider* previous = DialogProviderInstall(&recorder);
    EXPECT_TRUE(CacheAlertDialog(16, 10));
    // The recorder lives on this test's stack, so the previous provider must be back before the
    // function ends.
    DialogProviderInstall(previous);
    EXPECT_EQ("16", seen["bestcachesize"]);
    EXPECT_EQ("10", seen["realcache"]);
}

TEST_F(CacheSizingTest, NoRoomForFourMegabytesFailsTheOpen)
{
    // The message is the program's own, from its shipped resources.
    const std::string path = (testsupport::ShareDir() / "Framework.RSR").string();
    int16_t file = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_NE(kTbResNoFile, file) << path;
    Str255 text;
    GetIndexedString(text, 91, 123);
    // The first byte of a Str255 is its length, so 0 means that no text was found.
    ASSERT_GT(text[0], 0) << "list 91 item 123 is missing";
    // 3 MB is under the four-megabyte floor, so the open fails with one alert and no block,
    // instead of offering a smaller cache through CacheAlert.
    gAvailable = 3u << 20;
    DialogScript().Push(DialogScriptStep::Form("attention", {}, "OK"));
    EXPECT_FALSE(AllocateCacheAtOpen());
    EXPECT_EQ(nullptr, CacheBlockAddress());
    EXPECT_EQ(1, DialogScript().DialogsRun());
    EXPECT_EQ("attention", DialogScript().LastFormName());
    TbResFileClose(file);
}

} // namespace
