/*
 * Runs the handle wrappers against the Tb handle layer itself and checks the returned code,
 * LastError and the handle's contents or state. Shortages are made by narrowing the arena budget
 * to the bytes in use plus a spare, after the source handles have been allocated. The record
 * cache, debugger and pseudo-resource calls go through global service tables, which tests fill
 * with lambdas over their own locals. The fixture puts the budget, tables, grow-zone procedure,
 * alert flag and LastError back after a test and then compares the count of live handles.
 */
#include "framework/memory/HandleWrappers.h"

#include "framework/services/DebuggerServices.h"
#include "framework/services/CacheServices.h"
#include "framework/services/StorageServices.h"
#include "framework/memory/LastError.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Each test leaves the layer and the seams as it found them, and leaks no handle.
class HandleWrappersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        liveBefore = TbHandleCountLive();
        TbHandleSetMoveOnResize(true);
    }
    void TearDown() override
    {
        // The lambdas hold references to locals of a test body that has already returned, so the
        // tables are replaced before anything else can call through them.
        gStorageServices = StorageServices{};
        gDebuggerServices = DebuggerServices{};
        gCacheServices = CacheServices{};
        TbGrowZoneSet(nullptr);
        TbArenaSetBudget(0);
        TbHandleSetMoveOnResize(false);
        SetLastError(noErr);
        SetMemoryAlertAllowed(true);
        // A failed ASSERT leaves the body early and skips its disposals, yet this still runs, so a
        // leak reported here may only echo an earlier failure.
        EXPECT_EQ(TbHandleCountLive(), liveBefore) << "handles leaked";
    }
    // The first handle of a process brings a chunk of master pointers; make sure it
    // exists before the budget is narrowed, so the spare is for bodies only.
    static void LeaveSpare(uint64_t spare)
    {
        TbHandleDispose(TbHandleNew(0));
        // The budget is relative to current use: with a spare of 1000 a 10-byte handle still fits
        // and a 100000-byte one is refused. Handles allocated earlier do not eat into the spare.
        TbArenaSetBudget(TbArenaBytesInUse() + spare);
    }

    // Writes seed, seed + 1 and so on, so Filled(5, 'k') holds "klmno". The new handle is
    // dereferenced without a null check, so call this before the budget is narrowed.
    static Handle Filled(int32_t size, char seed)
    {
        Handle h = TbHandleNew(size);
        for (int32_t i = 0; i < size; ++i)
            (*h)[i] = char(seed + i);
        return h;
    }
    static std::string Bytes(Handle h) { return std::string(*h, size_t(TbHandleGetSize(h))); }

    uint32_t liveBefore = 0;
};

// The grow-zone procedure of these tests records whether the memory alert was
// allowed while the layer was short.
std::vector<bool> gAlertAllowedSeen;
// Answers 0, and the requests that bring it into play still end in memFullErr. The record is
// global and outlives a test, so its user clears it first.
int32_t RecordAlertAllowed(int32_t)
{
    gAlertAllowedSeen.push_back(MemoryAlertAllowed());
    return 0;
}

} // namespace

TEST_F(HandleWrappersTest, NewHandleStoresTheLayersCurrentCode)
{
    SetLastError(77);
    Handle h = NewHandleChecked(16);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(TbHandleGetSize(h), 16);
    EXPECT_EQ(LastError(), noErr);

    // A negative size allocates nothing and still copies whatever the layer holds.
    EXPECT_EQ(NewHandleChecked(-1), nullptr);
    EXPECT_EQ(LastError(), noErr);
    // The layer's own code becomes nilHandleErr while LastError still holds noErr; the next
    // wrapper call carries it over. Passing -1 to that call keeps an allocation from replacing the
    // code.
    TbHandleDispose(reinterpret_cast<Handle>(&h));  // not a handle: -109
    ASSERT_EQ(TbMemErrorGet(), nilHandleErr);
    EXPECT_EQ(NewHandleChecked(-1), nullptr);
    EXPECT_EQ(LastError(), nilHandleErr);

    EXPECT_EQ(DisposeHandleChecked(h), noErr);
}

TEST_F(HandleWrappersTest, ShortageLeavesMemFullAndNullInLastError)
{
    LeaveSpare(1000);
    EXPECT_EQ(NewHandleChecked(100000), nullptr);
    EXPECT_EQ(LastError(), memFullErr);

    Handle h = NewHandleChecked(10);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(SetHandleSizeChecked(h, 200000), memFullErr);
    EXPECT_EQ(LastError(), memFullErr);
    EXPECT_EQ(TbHandleGetSize(h), 10);
    EXPECT_EQ(DisposeHandleChecked(h), noErr);
}

TEST_F(HandleWrappersTest, SetHandleSizeFilledFillsOnlyTheGrownTail)
{
    Handle h = Filled(4, 'a');
    // Asking for the size it already has still reports: the planted memFullErr must give way to
    // noErr though no byte changes.
    SetLastError(memFullErr);
    EXPECT_EQ(SetHandleSizeFilled(h, 4, '#'), noErr);
    EXPECT_EQ(LastError(), noErr);
    EXPECT_EQ(Bytes(h), "abcd");

    // Growing from 4 to 7 fills offsets 4, 5 and 6; cutting from 7 to 2 fills nothing.
    EXPECT_EQ(SetHandleSizeFilled(h, 7, '#'), noErr);
    EXPECT_EQ(Bytes(h), "abcd###");
    EXPECT_EQ(SetHandleSizeFilled(h, 2, '#'), noErr);
    EXPECT_EQ(Bytes(h), "ab");

    // A failed grow writes nothing.
    LeaveSpare(100);
    // The block still has 2 bytes here, so filling before checking the result of the resize would
    // write far beyond it.
    EXPECT_EQ(SetHandleSizeFilled(h, 100000, '#'), memFullErr);
    EXPECT_EQ(LastError(), memFullErr);
    EXPECT_EQ(Bytes(h), "ab");
    TbArenaSetBudget(0);
    DisposeHandleChecked(h);
}

TEST_F(HandleWrappersTest, SilentFormsSwitchTheAlertOffForOneCallAndOnAgain)
{
    TbGrowZoneSet(RecordAlertAllowed);
    gAlertAllowedSeen.clear();
    LeaveSpare(1000);

    SetMemoryAlertAllowed(false);  // an earlier false is not restored
    EXPECT_EQ(NewHandleSilent(100000), nullptr);
    EXPECT_EQ(LastError(), memFullErr);
    EXPECT_TRUE(MemoryAlertAllowed());

    Handle h = NewHandleChecked(10);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(SetHandleSizeSilent(h, 100000), memFullErr);
    EXPECT_TRUE(MemoryAlertAllowed());
    EXPECT_EQ(SetHandleSizeChecked(h, 100000), memFullErr);
    // One entry per refused request, in call order: NewHandleSilent and SetHandleSizeSilent ran
    // with false, SetHandleSizeChecked with true. The 10-byte handle fits in the spare and adds no
    // entry.
    EXPECT_EQ(gAlertAllowedSeen, (std::vector<bool>{false, false, true}));
    DisposeHandleChecked(h);
}

TEST_F(HandleWrappersTest, DisposeHandleVariableEmptiesTheVariable)
{
    Handle h = NewHandleChecked(8);
    SetLastError(5);
    EXPECT_EQ(DisposeHandleVariable(&h), noErr);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(LastError(), noErr);
    EXPECT_EQ(DisposeHandleVariable(&h), noErr);  // null: nothing to do
}

TEST_F(HandleWrappersTest, ForwardsLeaveLastErrorAlone)
{
    Handle h = NewHandleChecked(8);
    SetLastError(42);
    LockHandle(h);
    EXPECT_TRUE(TbHandleGetState(h) & kTbHandleLocked);
    UnlockHandle(h);
    MakeHandlePurgeable(h);
    EXPECT_TRUE(TbHandleGetState(h) & kTbHandlePurgeable);
    MakeHandleUnpurgeable(h);
    // One mask covers both undo calls: the lock bit from UnlockHandle and the purgeable bit from
    // MakeHandleUnpurgeable.
    EXPECT_EQ(TbHandleGetState(h) & (kTbHandleLocked | kTbHandlePurgeable), 0);
    EXPECT_EQ(LastError(), 42);
    DisposeHandleChecked(h);
}

TEST_F(HandleWrappersTest, CloneCopiesTheBytesAndZeroSizeCounts)
{
    Handle source = Filled(5, 'k');
    Handle copy = nullptr;
    EXPECT_EQ(CloneHandle(source, &copy), noErr);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);
    EXPECT_EQ(Bytes(copy), "klmno");
    DisposeHandleChecked(copy);

    Handle empty = TbHandleNew(0);
    Handle emptyCopy = nullptr;
    EXPECT_EQ(CloneHandle(empty, &emptyCopy), noErr);
    ASSERT_NE(emptyCopy, nullptr);
    EXPECT_EQ(TbHandleGetSize(emptyCopy), 0);
    DisposeHandleChecked(emptyCopy);
    EXPECT_TRUE(CloneHandleSilentOk(empty, &emptyCopy));
    DisposeHandleChecked(emptyCopy);

    // Not a handle: no copy that would pass for one.
    Handle bogus = nullptr;
    // Starts as a non-null value, so the null afterwards must have been written by the clone.
    copy = reinterpret_cast<Handle>(&bogus);
    EXPECT_EQ(CloneHandle(nullptr, &copy), nilHandleErr);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(LastError(), nilHandleErr);

    DisposeHandleChecked(empty);
    DisposeHandleChecked(source);
}

TEST_F(HandleWrappersTest, SilentCloneFailureGivesNullAndZero)
{
    Handle source = Filled(4000, 'a');
    LeaveSpare(1000);
    Handle copy = source;
    // This form answers noErr despite the failure, so its caller has to look at the copy or at
    // LastError. CloneHandleSilentOk turns the same outcome into false, and CloneHandle returns
    // the code itself.
    EXPECT_EQ(CloneHandleSilent(source, &copy), noErr);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(LastError(), memFullErr);
    EXPECT_FALSE(CloneHandleSilentOk(source, &copy));
    EXPECT_EQ(CloneHandle(source, &copy), memFullErr);
    EXPECT_EQ(copy, nullptr);
    TbArenaSetBudget(0);
    DisposeHandleChecked(source);
}

TEST_F(HandleWrappersTest, ClonedSourceSurvivesTheShortageItsCopyCauses)
{
    // The only block that a purge could take is the purgeable source itself.
    Handle source = Filled(3000, 'p');
    TbHandleSetPurgeable(source);
    // Kept with the purgeable bit set: the clone has to hand the source back in this same state
    // even when it fails.
    uint8_t stateBefore = TbHandleGetState(source);
    LeaveSpare(1000);
    Handle copy = nullptr;
    EXPECT_EQ(CloneHandle(source, &copy), memFullErr);
    EXPECT_EQ(copy, nullptr);
    // A purge leaves the master pointer null, so this must stop the test before Bytes reads
    // through it.
    ASSERT_NE(*source, nullptr);
    EXPECT_EQ(Bytes(source).substr(0, 3), "pqr");
    EXPECT_EQ(TbHandleGetState(source), stateBefore);
    TbArenaSetBudget(0);
    DisposeHandleChecked(source);
}

TEST_F(HandleWrappersTest, CacheClonesGoThroughTheRecordCache)
{
    std::vector<std::pair<int32_t, int16_t>> asked;
    // Answers with a plain handle, so the copies can be disposed like any other, and notes the
    // size and kind asked for.
    gCacheServices.NewCacheHandle = [&](int32_t size, int16_t kind) {
        asked.emplace_back(size, kind);
        return TbHandleNew(size);
    };
    Handle source = Filled(6, 'c');
    Handle copy = nullptr;
    SetLastError(42);
    CloneHandleIntoCache(source, &copy, 20);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Bytes(copy), "cdefgh");
    // Unlike CloneHandle, this form reports nothing through LastError: the planted 42 stays.
    EXPECT_EQ(LastError(), 42);

    Handle second = nullptr;
    CloneCacheHandle(copy, &second, 2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Bytes(second), "cdefgh");
    EXPECT_EQ(asked, (std::vector<std::pair<int32_t, int16_t>>{{6, 20}, {6, 2}}));

    Handle system = nullptr;
    EXPECT_EQ(CloneCacheHandleSilent(second, &system), noErr);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(Bytes(system), "cdefgh");
    EXPECT_EQ(asked.size(), 2u);  // a system handle, not a cache block

    // No room: a null copy, and the silent form still answers 0.
    gCacheServices.NewCacheHandle = [](int32_t, int16_t) -> Handle { return nullptr; };
    Handle none = source;
    CloneHandleIntoCache(source, &none, 20);
    EXPECT_EQ(none, nullptr);
    Handle big = TbHandleNew(5000);
    LeaveSpare(1000);
    none = source;
    EXPECT_EQ(CloneCacheHandleSilent(big, &none), noErr);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(LastError(), memFullErr);
    TbArenaSetBudget(0);

    for (Handle h : {source, copy, second, system, big})
        DisposeHandleChecked(h);
}

TEST_F(HandleWrappersTest, DisposeHandleListDisposesEveryEntryAndTellsTheDebugger)
{
    // The sign of the stored count is ignored and the count is capped by what the list holds: -3
    // disposes 3, and 40 over two entries disposes 2. A count of 2 over three entries leaves one
    // alive, and 0 leaves both.
    struct Case {
        int16_t storedCount;
        int entries;
        int disposed;
    } cases[] = {{3, 3, 3}, {-3, 3, 3}, {2, 3, 2}, {0, 2, 0}, {40, 2, 2}};
    std::vector<Handle> notified;
    gDebuggerServices.NotifyBreakManager = [&](Handle h) { notified.push_back(h); };
    for (const Case& c : cases) {
        notified.clear();
        // Taken before the list exists, so the list itself must go too: for count 2 over three
        // entries, four handles are made and live + 1 remains.
        uint32_t live = TbHandleCountLive();
        Handle list = TbHandleNew(int32_t(c.entries * sizeof(Handle)));
        std::vector<Handle> entries;
        for (int i = 0; i < c.entries; ++i) {
            entries.push_back(TbHandleNew(10));
            std::memcpy(*list + i * sizeof(Handle), &entries.back(), sizeof(Handle));
        }
        // The call nulls list, so its value is kept to compare with what the debugger was told.
        // Only the list is announced, not its entries.
        Handle listSeen = list;
        int16_t count = c.storedCount;
        DisposeHandleList(&list, &count);
        EXPECT_EQ(notified, std::vector<Handle>{listSeen});
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(TbHandleCountLive(), live + uint32_t(c.entries - c.disposed)) << "count " << c.storedCount;
        // Entries past the count are still the caller's.
        for (int i = c.disposed; i < c.entries; ++i)
            EXPECT_EQ(DisposeHandleChecked(entries[size_t(i)]), noErr);
    }
    Handle none = nullptr;
    int16_t count = 5;
    DisposeHandleList(&none, &count);
    EXPECT_EQ(count, 0);
    // The vector was not cleared after the loop, so its last element would be a real list handle
    // unless the null list had been announced as well.
    EXPECT_EQ(notified.back(), nullptr);
}

TEST_F(HandleWrappersTest, GetResourceCheckedLeavesTheResourceError)
{
    testsupport::TempDir dir;
    std::string path = (dir / "Test.RSR").string();
    TbResFileCreateByName(path);
    int16_t file = TbResFileOpenByName(path);
    ASSERT_GE(file, 0);
    Handle data = Filled(3, 'r');
    // The resource file owns data from here on. The test does not dispose it; closing the file has
    // to, or the live count would not balance.
    TbResourceAdd(data, "TEXT"_os, 7, nullptr);
    ASSERT_EQ(TbResErrorGet(), noErr);

    SetLastError(42);
    EXPECT_EQ(GetResourceChecked("TEXT"_os, 7), data);
    EXPECT_EQ(LastError(), noErr);

    EXPECT_EQ(GetResourceChecked("TEXT"_os, 8), nullptr);
    EXPECT_NE(LastError(), noErr);
    EXPECT_EQ(LastError(), TbResErrorGet());
    TbResFileClose(file);
}

TEST_F(HandleWrappersTest, ChangedPseudoResourceUpdatesOnlyAfterSuccess)
{
    // In the third row -194 from the change stops the sequence, so no update is logged. In the
    // last row updateFile is false, so the -34 waiting in the update lambda is never reached.
    struct Case {
        OSErr changeError, updateError;
        bool updateFile;
        bool expectUpdate;
        OSErr expected;
    } cases[] = {
        {noErr, noErr, true, true, noErr},
        {noErr, -34, true, true, -34},
        {-194, noErr, true, false, -194},
        {noErr, -34, false, false, noErr},
    };
    for (const Case& c : cases) {
        OSErr word = noErr;
        std::vector<std::string> calls;
        Handle resource = reinterpret_cast<Handle>(&word);
        gStorageServices.PseudoChangedResource = [&](Handle h) {
            calls.push_back(h == resource ? "changed" : "changed ?");
            // word is the one error code that both lambdas overwrite and PseudoResError reads, so
            // a change error is lost if the update runs before it has been read.
            word = c.changeError;
        };
        gStorageServices.PseudoUpdateResFile = [&](int16_t file) {
            calls.push_back("update " + std::to_string(file));
            word = c.updateError;
        };
        gStorageServices.PseudoResError = [&] { return word; };
        gStorageServices.StructureResFile = []() -> int16_t { return 12; };

        EXPECT_EQ(ChangedPseudoResourceChecked(resource, c.updateFile), c.expected);
        EXPECT_EQ(LastError(), c.expected);
        std::vector<std::string> expectedCalls = {"changed"};
        if (c.expectUpdate)
            expectedCalls.push_back("update 12");
        EXPECT_EQ(calls, expectedCalls);
    }

    gStorageServices.PseudoUnique1ID = [](ResType type) -> int16_t { return type == "CC7Q"_os ? 321 : 0; };
    EXPECT_EQ(UniquePseudoResourceId("CC7Q"_os), 321);
}
