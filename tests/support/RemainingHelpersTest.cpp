#include "support/RemainingHelpers.h"

#include "storage/StorageServices.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

int16_t gProcess = 1;

class Helpers : public ::testing::Test {
protected:
    void SetUp() override
    {
        gProcess = 1;
        TheRemainingHelperServices().CurrentProcess = []() -> int16_t { return gProcess; };
    }
    void TearDown() override
    {
        ClearSemaphores();
        ClearDesignRequests();
        TheRemainingHelperServices() = RemainingHelperServices {};
    }
};

std::vector<unsigned char> P(const std::string& s)
{
    std::vector<unsigned char> out(256, 0);
    out[0] = uint8_t(s.size());
    std::memcpy(out.data() + 1, s.data(), s.size());
    return out;
}

TEST_F(Helpers, SemaphoresBelongToTheFirstTaker)
{
    auto name = P("lock");
    EXPECT_FALSE(AcquireSemaphoreNamed(name.data(), 0)); // free: created, ours
    EXPECT_FALSE(AcquireSemaphoreNamed(name.data(), 0)); // ours already
    gProcess = 2;
    EXPECT_TRUE(AcquireSemaphoreNamed(name.data(), 0));
    ReleaseSemaphoreNamed(name.data()); // not ours: stays
    EXPECT_TRUE(AcquireSemaphoreNamed(name.data(), 0));

    // Waiting: the holder lets go while process 2 sleeps.
    static int delays = 0;
    delays = 0;
    TheRemainingHelperServices().DelayProcess = [](int32_t ticks) {
        delays += ticks;
        int16_t saved = gProcess;
        gProcess = 1;
        ReleaseSemaphoreNamed(P("lock").data());
        gProcess = saved;
    };
    EXPECT_FALSE(AcquireSemaphoreNamed(name.data(), 30));
    EXPECT_EQ(delays, 30);
    gProcess = 1;
    EXPECT_TRUE(AcquireSemaphoreNamed(name.data(), 0));

    TheRemainingHelperServices().HaveSemaphoreList = [] { return false; };
    EXPECT_TRUE(AcquireSemaphoreNamed(P("other").data(), 0));
}

TEST_F(Helpers, LongNamesAreCutTo31)
{
    std::string forty(40, 'n');
    forty[35] = 'x';
    Str31 cut;
    CutSemaphoreName(P(forty).data(), cut);
    EXPECT_EQ(cut[0], 31);
    EXPECT_FALSE(AcquireSemaphoreNamed(P(forty).data(), 0));
    gProcess = 2;
    EXPECT_TRUE(AcquireSemaphoreNamed(P(std::string(31, 'n')).data(), 0));
}

std::vector<int> gDispatched;

TEST_F(Helpers, DesignRequestsRunOnceAndNeverNested)
{
    gDispatched.clear();
    TheRemainingHelperServices().DispatchDesignRequest = [](int16_t kind, const uint8_t*, int16_t value) {
        gDispatched.push_back(kind * 100 + value);
        RunDesignRequests(); // nested: does nothing
    };
    uint8_t request[48] = {};
    for (int16_t kind : { 2, 9, 5 }) {
        std::memcpy(request, &kind, 2);
        EXPECT_TRUE(PostDesignRequest(request, int16_t(kind + 1)));
    }
    EXPECT_EQ(DesignRequestCount(), 3);
    TheRemainingHelperServices().DesignProcess = []() -> int16_t { return 3; };
    RunDesignRequests(); // not the design process
    EXPECT_EQ(DesignRequestCount(), 3);
    TheRemainingHelperServices().DesignProcess = []() -> int16_t { return 1; };
    RunDesignRequests();
    EXPECT_EQ(gDispatched, (std::vector<int> { 203, 506 }));
    EXPECT_EQ(DesignRequestCount(), 0);
    int16_t value;
    EXPECT_FALSE(TakeDesignRequest(request, &value));
    PostDesignRequest(request, 1);
    ResetDesignRequests();
    EXPECT_EQ(DesignRequestCount(), 0);
}

TEST_F(Helpers, VolumesAndPaths)
{
    EXPECT_EQ(FreeBytesFromBlocks(3000000, 1024), 0x7FFFFFFE);
    EXPECT_EQ(FreeBytesFromBlocks(0x7FFFFFFF, 1), 0x7FFFFFFE);
    EXPECT_EQ(FreeBytesFromBlocks(0x7FFFFFFE, 1), 0x7FFFFFFE);
    EXPECT_EQ(FreeBytesFromBlocks(10, 512), 5120);
    EXPECT_EQ(FreeBytesFromBlocks(uint64_t(1) << 62, 4096), 0x7FFFFFFE);
    int32_t free = -1;
    EXPECT_EQ(VolumeFreeBytes(kTbVolumeRoot, &free), noErr);
    EXPECT_GT(free, 0);
    EXPECT_EQ(FlushVolume(kTbVolumeRoot), noErr);

    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir / "a.txt", { 1 });
    TbFileSpec file, base;
    ASSERT_EQ(TbFileSpecFromPath((dir / "a.txt").c_str(), &file), noErr);
    ASSERT_EQ(TbFileSpecFromPath(dir.path().c_str(), &base), noErr);
    Str255 out;
    FSSpecToPathName(out, file);
    std::string full((dir / "a.txt").string());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), full);
    RelativePathName(out, file, base);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), "/a.txt");
    RelativePathName(out, base, base);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), dir.path().string());
}

TEST_F(Helpers, NestingAndTheUiLock)
{
    SetProcessNesting(0);
    EXPECT_EQ(IncrementProcessNesting(), 1);
    EXPECT_EQ(IncrementProcessNesting(), 2);
    EXPECT_EQ(DecrementProcessNesting(), 1);
    EXPECT_EQ(DecrementProcessNesting(), 0);
    EXPECT_EQ(DecrementProcessNesting(), 0);

    AcquireUiLock();
    AcquireUiLock();
    EXPECT_EQ(UiLockHolder(), 1);
    ReleaseUiLock();
    EXPECT_EQ(UiLockHolder(), 1);
    static int yields = 0;
    yields = 0;
    TheRemainingHelperServices().TimeSliceOver = [] { return true; };
    TheRemainingHelperServices().YieldProcess = [] { ++yields; };
    ReleaseUiLock();
    EXPECT_EQ(UiLockHolder(), 0);
    EXPECT_EQ(yields, 1);
}

TEST_F(Helpers, FrontProcessWindow)
{
    static int a, b, c;
    RemainingHelperServices& s = TheRemainingHelperServices();
    s.VisibleWindows = [] { return std::vector<void*> { &a, &b, &c }; };
    s.WindowProcess = [](void* w) -> int16_t { return w == &a ? 0 : (w == &b ? 1 : 2); };
    EXPECT_FALSE(IsFrontProcessWindow(nullptr)); // the front window has no process
    EXPECT_TRUE(IsFrontProcessWindow(&b));      // the first with a process
    EXPECT_FALSE(IsFrontProcessWindow(&c));
    s.WindowProcess = [](void*) -> int16_t { return 1; };
    EXPECT_TRUE(IsFrontProcessWindow(nullptr));
    s.Quitting = [] { return true; };
    EXPECT_FALSE(IsFrontProcessWindow(nullptr));
}

TEST_F(Helpers, PrintSettingsAreMadeOnce)
{
    static Handle added = nullptr;
    static int changes = 0;
    added = nullptr;
    changes = 0;
    StorageServices saved = gStorageServices;
    gStorageServices.PseudoGetResource = [](ResType type, int16_t id) -> Handle {
        return type == "PR7Q"_os && id == 1 ? added : nullptr;
    };
    gStorageServices.PseudoAddResource = [](Handle h, ResType, int16_t) { added = h; };
    gStorageServices.PseudoChangedResource = [](Handle) { ++changes; };
    EXPECT_EQ(EnsurePrintSettings(), noErr);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(TbHandleGetSize(added), 1);
    Handle first = added;
    EXPECT_EQ(EnsurePrintSettings(), noErr);
    EXPECT_EQ(added, first);
    EXPECT_EQ(changes, 2);
    TbHandleDispose(added);
    gStorageServices = saved;
}

TEST(WordBreaks, BuiltInWordCharacters)
{
    const uint8_t text[] = { 'a', '<', '>', ' ', '$', 0x80, 167, ',', '9', 0xA0, '\'' };
    const bool breaks[] = { false, false, false, true, false, false, false, true, false, true, false };
    for (int i = 0; i < int(sizeof text); ++i)
        EXPECT_EQ(IsWordBreak(text, sizeof text, i), breaks[i]) << i;
    EXPECT_TRUE(IsWordBreak(text, sizeof text, 40));
    const uint8_t lone[] = { '<', 'a' };
    EXPECT_TRUE(IsWordBreak(lone, 2, 0));
}

TEST(Keywords, FoundThroughTheSortedIndex)
{
    testsupport::TempDir dir;
    std::string path = (dir / "keys.rsrc").string();
    TbResFileCreateByName(path);
    int16_t ref = TbResFileOpenByName(path);
    ASSERT_GT(ref, 0);
    const char bytes[] = "\0\3\4zzzz\4abcd\4mmmm";
    Handle h = TbHandleNew(sizeof bytes - 1);
    std::memcpy(*h, bytes, sizeof bytes - 1);
    TbResourceAdd(h, "STR#"_os, kKeywordList, nullptr);
    const int16_t index[3] = { 2, 3, 1 }; // abcd, mmmm, zzzz
    EXPECT_EQ(FindKeywordByCode("abcd"_os, index, 3), 1);
    EXPECT_EQ(FindKeywordByCode("mmmm"_os, index, 3), 2);
    EXPECT_EQ(FindKeywordByCode("zzzz"_os, index, 3), 3);
    EXPECT_EQ(FindKeywordByCode("nope"_os, index, 3), 0);
    EXPECT_EQ(FindKeywordByCode("abcd"_os, nullptr, 3), 0);
    TbResFileClose(ref);
}

} // namespace
