/*
 * Exercises the helper functions by replacing the callbacks they depend on, calling them and
 * checking results, output buffers and recorded side effects. The helpers reach their surroundings
 * through the table returned by TheRemainingHelperServices(), so a test first assigns lambdas
 * there. The Helpers fixture installs a current-process callback that reads gProcess and resets
 * the whole table afterwards; fixtures built on it run the base SetUp first and the base TearDown
 * last. That reset does not cover gCacheServices or gStorageServices, so whoever changes those
 * saves and restores them. Strings travel as a length byte followed by text.
 */
#include "support/RemainingHelpers.h"

#include "framework/services/CacheServices.h"
#include "framework/services/StorageServices.h"
#include "framework/memory/LastError.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Files.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The process number the helpers are told is current. A test assigns 2 to act as a second process.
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
        // Semaphores and queued requests are kept outside the service table, so resetting the
        // table alone would carry a held lock into the next test.
        ClearSemaphores();
        ClearDesignRequests();
        TheRemainingHelperServices() = RemainingHelperServices {};
    }
};

// Builds a 256-byte string with its length in byte 0 and the text from byte 1, the rest zero:
// "lock" becomes 4, l, o, c, k. The text must fit in 255 characters. The vector owns the bytes, so
// P(...).data() is valid just until the end of the full expression.
std::vector<unsigned char> P(const std::string& s)
{
    std::vector<unsigned char> out(256, 0);
    out[0] = uint8_t(s.size());
    std::memcpy(out.data() + 1, s.data(), s.size());
    return out;
}

// A false result means the caller now holds the semaphore, true that it was refused. The last
// argument is the time to wait; 0 gives the answer at once.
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
    // The static keeps its value if the test runs again in the same process, so it is cleared by
    // hand.
    delays = 0;
    // Stands in for the sleep and lets process 1 act during it. gProcess has to be 1 for the
    // release, since a release by a non-holder is ignored, and has to be 2 again before the
    // waiting caller retries.
    TheRemainingHelperServices().DelayProcess = [](int32_t ticks) {
        delays += ticks;
        int16_t saved = gProcess;
        gProcess = 1;
        ReleaseSemaphoreNamed(P("lock").data());
        gProcess = saved;
    };
    EXPECT_FALSE(AcquireSemaphoreNamed(name.data(), 30));
    EXPECT_EQ(delays, 30);
    // Process 2 took over the lock after the wait, so the first taker is now the one refused.
    gProcess = 1;
    EXPECT_TRUE(AcquireSemaphoreNamed(name.data(), 0));

    // Without a semaphore list even a name that nobody holds is refused.
    TheRemainingHelperServices().HaveSemaphoreList = [] { return false; };
    EXPECT_TRUE(AcquireSemaphoreNamed(P("other").data(), 0));
}

TEST_F(Helpers, LongNamesAreCutTo31)
{
    std::string forty(40, 'n');
    // Index 35 lies beyond the 31 characters kept, so the 'x' is cut away and the 40-character
    // name meets the name of 31 plain n's that process 2 asks for.
    forty[35] = 'x';
    Str31 cut;
    CutSemaphoreName(P(forty).data(), cut);
    EXPECT_EQ(cut[0], 31);
    EXPECT_FALSE(AcquireSemaphoreNamed(P(forty).data(), 0));
    gProcess = 2;
    EXPECT_TRUE(AcquireSemaphoreNamed(P(std::string(31, 'n')).data(), 0));
}

// Record of dispatched requests, each as kind * 100 + value: kind 2 posted with value 3 is logged
// as 203.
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
        // The kind occupies the first two bytes of the request. The same buffer is overwritten on
        // each pass, so the kinds seen later must come from copies made when posting.
        std::memcpy(request, &kind, 2);
        EXPECT_TRUE(PostDesignRequest(request, int16_t(kind + 1)));
    }
    EXPECT_EQ(DesignRequestCount(), 3);
    // The current process is 1, so naming 3 as the design process must leave the queue as it is.
    TheRemainingHelperServices().DesignProcess = []() -> int16_t { return 3; };
    RunDesignRequests(); // not the design process
    EXPECT_EQ(DesignRequestCount(), 3);
    TheRemainingHelperServices().DesignProcess = []() -> int16_t { return 1; };
    RunDesignRequests();
    // Kind 9 was posted with value 10 and would appear as 910. It leaves the queue without being
    // dispatched, so there are two entries here and yet no request remains.
    EXPECT_EQ(gDispatched, (std::vector<int> { 203, 506 }));
    EXPECT_EQ(DesignRequestCount(), 0);
    int16_t value;
    EXPECT_FALSE(TakeDesignRequest(request, &value));
    PostDesignRequest(request, 1);
    // Unlike RunDesignRequests, this empties the queue without needing a dispatch.
    ResetDesignRequests();
    EXPECT_EQ(DesignRequestCount(), 0);
}

TEST_F(Helpers, VolumesAndPaths)
{
    // 3000000 * 1024 is 3072000000, more than a signed 32-bit number holds, so the result is
    // capped. The cap is 0x7FFFFFFE, one below the largest value, and an exact 0x7FFFFFFF is
    // lowered to it as well.
    EXPECT_EQ(FreeBytesFromBlocks(3000000, 1024), 0x7FFFFFFE);
    EXPECT_EQ(FreeBytesFromBlocks(0x7FFFFFFF, 1), 0x7FFFFFFE);
    EXPECT_EQ(FreeBytesFromBlocks(0x7FFFFFFE, 1), 0x7FFFFFFE);
    EXPECT_EQ(FreeBytesFromBlocks(10, 512), 5120);
    // 2^62 * 4096 is 2^74, which would wrap to 0 in 64 bits. The cap must therefore hold even
    // where the plain product cannot be represented.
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
    // The base path is removed from the front and the separator stays, which leaves "/a.txt".
    RelativePathName(out, file, base);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), "/a.txt");
    // With the base itself as the file nothing would be left after the cut, and the full path is
    // returned instead of an empty string.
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
    // The count stops at 0, so an extra decrement does not make it negative.
    EXPECT_EQ(DecrementProcessNesting(), 0);

    AcquireUiLock();
    // The lock is counted per holder: two acquires by process 1 need two releases before the
    // holder goes back to 0.
    AcquireUiLock();
    EXPECT_EQ(UiLockHolder(), 1);
    ReleaseUiLock();
    EXPECT_EQ(UiLockHolder(), 1);
    static int yields = 0;
    yields = 0;
    // These callbacks are installed after the first release, so the count of one yield belongs to
    // the release that really gives up the lock.
    TheRemainingHelperServices().TimeSliceOver = [] { return true; };
    TheRemainingHelperServices().YieldProcess = [] { ++yields; };
    ReleaseUiLock();
    EXPECT_EQ(UiLockHolder(), 0);
    EXPECT_EQ(yields, 1);
}

TEST_F(Helpers, FrontProcessWindow)
{
    // Just the addresses matter, as three distinct windows. They are static so that the lambdas
    // can use them without a capture.
    static int a, b, c;
    RemainingHelperServices& s = TheRemainingHelperServices();
    s.VisibleWindows = [] { return std::vector<void*> { &a, &b, &c }; };
    // From front to back the windows belong to process 0 (none), 1 and 2, while the current
    // process is 1.
    s.WindowProcess = [](void* w) -> int16_t { return w == &a ? 0 : (w == &b ? 1 : 2); };
    // A null argument asks about the frontmost window itself, whereas a given window is compared
    // with the first one that has a process. That is why null fails here although &b succeeds.
    EXPECT_FALSE(IsFrontProcessWindow(nullptr)); // the front window has no process
    EXPECT_TRUE(IsFrontProcessWindow(&b));      // the first with a process
    EXPECT_FALSE(IsFrontProcessWindow(&c));
    s.WindowProcess = [](void*) -> int16_t { return 1; };
    EXPECT_TRUE(IsFrontProcessWindow(nullptr));
    // Quitting overrides the window check: the same call returned true just before.
    s.Quitting = [] { return true; };
    EXPECT_FALSE(IsFrontProcessWindow(nullptr));
}

TEST_F(Helpers, PrintSettingsAreMadeOnce)
{
    static Handle added = nullptr;
    static int changes = 0;
    // Both statics outlive the test body, and a handle left from an earlier run would make the
    // settings look present already.
    added = nullptr;
    changes = 0;
    StorageServices saved = gStorageServices;
    gStorageServices.PseudoGetResource = [](ResType type, int16_t id) -> Handle {
        // Finds nothing until PseudoAddResource has stored a handle, so the first
        // EnsurePrintSettings call has to create the settings and the second one meets them.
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
    // The two calls report two changes in total, although the handle was added once and kept.
    EXPECT_EQ(changes, 2);
    // The replaced callbacks put the handle in no resource file, so the test has to free it.
    TbHandleDispose(added);
    gStorageServices = saved;
}

TEST(WordBreaks, BuiltInWordCharacters)
{
    // Read side by side with breaks: the space, the comma and 0xA0 at indices 3, 7 and 9 are the
    // breaks. The adjacent pair '<' and '>' counts as part of a word.
    const uint8_t text[] = { 'a', '<', '>', ' ', '$', 0x80, 167, ',', '9', 0xA0, '\'' };
    const bool breaks[] = { false, false, false, true, false, false, false, true, false, true, false };
    for (int i = 0; i < int(sizeof text); ++i)
        EXPECT_EQ(IsWordBreak(text, sizeof text, i), breaks[i]) << i;
    // Position 40 is past the 11 bytes of text and counts as a break.
    EXPECT_TRUE(IsWordBreak(text, sizeof text, 40));
    // Here '<' is followed by a letter instead of '>', and so it is a break.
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
    // A big-endian count of 3, then three strings that each start with the length byte 4. The
    // literal's closing zero is not part of the list, hence the sizeof bytes - 1 below.
    const char bytes[] = "\0\3\4zzzz\4abcd\4mmmm";
    Handle h = TbHandleNew(sizeof bytes - 1);
    std::memcpy(*h, bytes, sizeof bytes - 1);
    TbResourceAdd(h, "STR#"_os, kKeywordList, nullptr);
    // Each element is the 1-based stored number of a keyword, in sorted order. The lookup returns
    // the place in this index and not the stored number: abcd is stored second but gives 1. A
    // missing keyword or a null index gives 0.
    const int16_t index[3] = { 2, 3, 1 }; // abcd, mmmm, zzzz
    EXPECT_EQ(FindKeywordByCode("abcd"_os, index, 3), 1);
    EXPECT_EQ(FindKeywordByCode("mmmm"_os, index, 3), 2);
    EXPECT_EQ(FindKeywordByCode("zzzz"_os, index, 3), 3);
    EXPECT_EQ(FindKeywordByCode("nope"_os, index, 3), 0);
    EXPECT_EQ(FindKeywordByCode("abcd"_os, nullptr, 3), 0);
    TbResFileClose(ref);
}

TEST_F(Helpers, VolumeRoots)
{
    Str255 out;
    VolumeRootPath(kTbVolumeRoot, out);
    // VolumeRootPath has no result of its own here, so success and failure are read from
    // LastError().
    EXPECT_EQ(LastError(), noErr);
    std::string root;
    ASSERT_EQ(TbFileFullPath(kTbVolumeRoot, kTbRootFolderId, "", root), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), root);

    // A non-zero length is planted first, so the 0 afterwards proves that a failed call writes an
    // empty string and does not leave the old text.
    out[0] = 9;
    VolumeRootPath(-12345, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_NE(LastError(), noErr);
}

// Flag block shared by the fixture and the TableFlags callback; null whenever no TableFlags test
// is running.
Handle gFlags = nullptr;

class TableFlags : public Helpers {
protected:
    void SetUp() override
    {
        Helpers::SetUp();
        // Entries start at table * kTableFlagsEntrySize, so the block ends right after table 3's
        // changed byte. Table 4's byte falls outside it, which gives the tests an exact upper
        // limit.
        gFlags = TbHandleNewZeroed(3 * kTableFlagsEntrySize + kTableFlagsChangedOffset + 1); // tables 1 to 3
        TheRemainingHelperServices().TableFlags = [] { return gFlags; };
        structureMarks = 0;
        TheRemainingHelperServices().MarkStructureChanged = [] { ++structureMarks; };
    }
    void TearDown() override
    {
        TbHandleDispose(gFlags);
        gFlags = nullptr;
        Helpers::TearDown();
    }
    static inline int structureMarks = 0;
};

TEST_F(TableFlags, ChangedBytesAndFlagWordsByTable)
{
    for (int16_t table : { 1, 2, 3 }) {
        // Each table gets a different word, so a read from a neighbouring entry would show up.
        int32_t word = 0x01020300 + table;
        std::memcpy(*gFlags + table * kTableFlagsEntrySize + kTableFlagsLongOffset, &word, 4);
    }
    // Table 0 would lie within the block by its offset, but it is refused just like -1 and the too
    // large 4. Refused tables read as 0 and report false.
    struct Case {
        int16_t table;
        bool inBlock;
        int32_t word;
    } const cases[] = { { 1, true, 0x01020301 }, { 3, true, 0x01020303 }, { 0, false, 0 }, { -1, false, 0 },
                        { 4, false, 0 } };
    int marks = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(TableFlagsLong(c.table), c.word) << c.table;
        EXPECT_EQ(MarkTableChanged(c.table), c.inBlock) << c.table;
        marks += c.inBlock;
        if (c.inBlock) {
            EXPECT_EQ((*gFlags)[c.table * kTableFlagsEntrySize + kTableFlagsChangedOffset], 1) << c.table;
        }
    }
    // Tables 1 and 3 are the two accepted ones, so the structure callback must have run twice; a
    // refused table must not trigger it.
    EXPECT_EQ(structureMarks, marks);
    TheRemainingHelperServices().TableFlags = [] { return Handle(nullptr); };
    EXPECT_FALSE(MarkTableChanged(1));
    EXPECT_EQ(TableFlagsLong(1), 0);
}

TEST_F(TableFlags, StampOnlyWhenAskedAndNotSuppressed)
{
    // Reads the block afresh on each call, and uses memcpy because the offset need not suit an
    // aligned 32-bit read.
    auto stamp = [] {
        uint32_t v;
        std::memcpy(&v, *gFlags + kTableFlagsStamp, 4);
        return v;
    };
    // A recognisable old stamp, so an unwanted rewrite is noticed.
    uint32_t old = 0xDEADBEEF;
    std::memcpy(*gFlags + kTableFlagsStamp, &old, 4);
    (*gFlags)[kTableFlagsChanged] = 1;
    RefreshDataFileStamp(); // not asked: only the changed flag goes
    EXPECT_EQ(stamp(), old);
    EXPECT_EQ((*gFlags)[kTableFlagsChanged], 0);

    (*gFlags)[kTableFlagsStampRequest] = 1;
    (*gFlags)[kTableFlagsChanged] = 1;
    // Suppression must leave both flags set as well as the stamp alone. Otherwise the pending
    // request would be lost instead of being taken up by the next call below.
    TheRemainingHelperServices().StampSuppressed = [] { return true; };
    RefreshDataFileStamp();
    EXPECT_EQ(stamp(), old);
    EXPECT_EQ((*gFlags)[kTableFlagsStampRequest], 1);
    EXPECT_EQ((*gFlags)[kTableFlagsChanged], 1);

    TheRemainingHelperServices().StampSuppressed = [] { return false; };
    RefreshDataFileStamp();
    EXPECT_EQ((*gFlags)[kTableFlagsStampRequest], 0);
    EXPECT_EQ((*gFlags)[kTableFlagsChanged], 0);
}

TEST(ValueRecords, EachKindCopiesItsOwnBytes)
{
    struct Case {
        uint8_t kind;
        // With first 2 and count 4, bytes 2 to 5 must arrive. Kinds 4 and 30 carry no payload, and
        // 255 gets the same 86 bytes as kinds 8, 10 and 37.
        int32_t first, count; // the payload bytes copied from byte 2 on: [first, first + count)
    } const cases[] = {
        { 0, 2, 1 }, { 1, 2, 4 }, { 13, 2, 4 }, { 11, 2, 32 }, { 22, 2, 32 }, { 36, 2, 32 },
        { 23, 2, 84 }, { 27, 2, 84 }, { 8, 2, 86 }, { 10, 2, 86 }, { 37, 2, 86 }, { 255, 2, 86 },
        { 4, 2, 0 }, { 30, 2, 0 },
    };
    for (const Case& c : cases) {
        uint8_t from[kValueRecordSize], to[kValueRecordSize];
        for (int i = 0; i < kValueRecordSize; ++i)
            from[i] = uint8_t(i + 1);
        from[0] = c.kind;
        // Bytes that are not copied keep 0xEE, so the loop below catches a copy that is too long
        // as well as one that is too short.
        std::memset(to, 0xEE, sizeof to);
        CopyValueRecord(to, from);
        EXPECT_EQ(to[0], c.kind);
        // The first two bytes are copied for each kind in the list, even those without a payload.
        EXPECT_EQ(to[1], from[1]);
        for (int i = 2; i < kValueRecordSize; ++i) {
            bool copied = i >= c.first && i < c.first + c.count;
            EXPECT_EQ(to[i], copied ? from[i] : 0xEE) << "kind " << int(c.kind) << " byte " << i;
        }
    }
}

TEST(ValueRecords, NamedValuesRealsAndCountedLists)
{
    uint8_t from[kValueRecordSize], to[kValueRecordSize];
    for (int i = 0; i < kValueRecordSize; ++i)
        from[i] = uint8_t(i + 1);
    for (uint8_t kind : { 9, 26, 35 }) {
        from[0] = kind;
        std::memset(to, 0xEE, sizeof to);
        CopyValueRecord(to, from);
        EXPECT_EQ(0, std::memcmp(to + 2, from + 2, 36)); // name and long
        EXPECT_EQ(to[38], from[38]);
        // Byte 39 is a gap between the single byte at 38 and the eight bytes from 40, and it keeps
        // the filler. These kinds are therefore not copied as one continuous block.
        EXPECT_EQ(to[39], 0xEE);
        EXPECT_EQ(0, std::memcmp(to + 40, from + 40, 8));
        EXPECT_EQ(to[48], 0xEE);
    }

    // A real goes through the runtime's copy.
    static int realCopies = 0;
    realCopies = 0;
    TheRemainingHelperServices().CopyReal = [](const uint8_t* in, uint8_t* out) {
        ++realCopies;
        std::memcpy(out, in, 8);
    };
    from[0] = 2;
    double value = 2.5;
    // The real starts at byte 2, which need not be aligned for a double, so it is moved with
    // memcpy.
    std::memcpy(from + 2, &value, 8);
    CopyValueRecord(to, from);
    EXPECT_EQ(realCopies, 1);
    EXPECT_EQ(0, std::memcmp(to + 2, &value, 8));
    // There is no fixture in this test to take the counting callback out again.
    TheRemainingHelperServices() = RemainingHelperServices {};

    // A counted list copies its count and values; a count past the record is cut.
    struct Case {
        int16_t count;
        // How many 16-bit values must arrive from byte 4 on. 42 values take 84 bytes and end at
        // byte 87, so a count of 1000 is limited to 42; -4 gives none.
        int32_t values;
    } const lists[] = { { 0, 0 }, { 3, 3 }, { 42, 42 }, { 1000, 42 }, { -4, 0 } };
    for (const Case& c : lists) {
        from[0] = 3;
        std::memcpy(from + 2, &c.count, 2);
        std::memset(to, 0xEE, sizeof to);
        CopyValueRecord(to, from);
        // The stored count is copied unchanged, even 1000 or -4. The limit applies to the values
        // alone.
        EXPECT_EQ(0, std::memcmp(to + 2, from + 2, 2));
        for (int i = 4; i < kValueRecordSize; ++i)
            EXPECT_EQ(to[i], i < 4 + c.values * 2 ? from[i] : 0xEE) << c.count << " byte " << i;
    }
}

TEST_F(Helpers, UserNameFromTheListOrThePasswordLibrary)
{
    RemainingHelperServices& s = TheRemainingHelperServices();
    s.UsersListName = [](StringPtr name) {
        name[0] = 5;
        std::memcpy(name + 1, "Admin", 5);
    };
    s.ExternalUserName = [](StringPtr name) {
        // Longer than the 80 characters that CurrentUserName hands on, so the cut can be seen.
        name[0] = 120;
        std::memset(name + 1, 'x', 120);
    };
    Str255 out;
    CurrentUserName(out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), "Admin");
    // This switch alone changes the source of the name; both callbacks were in place for the first
    // call too.
    s.ExternalPasswordActive = [] { return true; };
    CurrentUserName(out);
    EXPECT_EQ(out[0], 80);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), std::string(80, 'x'));
}

TEST_F(Helpers, DialogLikeWindowsByTheirEntry)
{
    static ProcessWindowInfo entry;
    static bool hasEntry = true;
    TheRemainingHelperServices().ProcessWindowEntry = [](void*, ProcessWindowInfo* info) {
        *info = entry;
        return hasEntry;
    };
    // For kind 1 the window's own flag decides while there is no form; with a form, the form's
    // flag replaces it, so { 1, true, true, false } is false. A flagged kind 9 counts as well, but
    // kinds 2, 3 and 8 do not, whatever is flagged.
    struct Case {
        int16_t kind;
        bool flagged, hasForm, formFlagged, expected;
    } const cases[] = {
        { 1, true, false, false, true },  { 1, false, false, false, false }, { 1, false, true, true, true },
        { 1, true, true, false, false },  { 2, true, false, false, false },  { 3, true, true, true, false },
        { 8, true, false, false, false }, { 9, true, false, false, true },
    };
    int window = 0;
    for (const Case& c : cases) {
        entry = ProcessWindowInfo { c.kind, c.flagged, c.hasForm, c.formFlagged };
        EXPECT_EQ(IsDialogLikeWindow(&window), c.expected) << c.kind << c.flagged << c.hasForm << c.formFlagged;
    }
    EXPECT_FALSE(IsDialogLikeWindow(nullptr));
    // This entry would give true if it were used. The callback fills it in but returns false, so
    // the return value has to be checked before the contents.
    entry = ProcessWindowInfo { 1, true, false, false };
    hasEntry = false;
    EXPECT_FALSE(IsDialogLikeWindow(&window));
    // The static outlives the test, so a repeated run needs it true again.
    hasEntry = true;
}

// Provides a fixed structure of six tables with three fields each, where table 2 stands alone.
// Tests may replace single callbacks in either service table, since this TearDown restores one and
// the base class the other.
class Subtables : public Helpers {
protected:
    void SetUp() override
    {
        Helpers::SetUp();
        saved_ = gCacheServices;
        // Table 1 field 2 holds table 3, table 3 field 1 holds table 4; table 5 and 6
        // hold each other.
        gCacheServices.TableCount = []() -> int16_t { return 6; };
        gCacheServices.FieldCount = [](int16_t) -> int16_t { return 3; };
        TheRemainingHelperServices().SubtableOfField = [](int16_t table, int16_t field) -> int16_t {
            if (table == 1 && field == 2)
                return 3;
            if (table == 3 && field == 1)
                return 4;
            // The loop runs through field 3, the last one, so a search that stopped a field early
            // would miss it. A result of 0 means that the field holds no subtable.
            if (table == 5 && field == 3)
                return 6;
            if (table == 6 && field == 3)
                return 5;
            return 0;
        };
    }
    void TearDown() override
    {
        gCacheServices = saved_;
        Helpers::TearDown();
    }
    CacheServices saved_;
};

TEST_F(Subtables, ParentsAndTheTopTable)
{
    struct Case {
        int16_t subtable;
        bool found;
        int16_t table, field, top;
    } const cases[] = {
        { 3, true, 1, 2, 1 }, { 4, true, 3, 1, 1 }, { 1, false, -7, -7, 1 }, { 2, false, -7, -7, 2 },
        { 0, false, -7, -7, 0 }, { 6, true, 5, 3, 5 }, { 5, true, 6, 3, 6 },
    };
    for (const Case& c : cases) {
        // -7 is neither a table nor a field here, so it shows that a failed search leaves both
        // outputs untouched.
        int16_t table = -7, field = -7;
        EXPECT_EQ(FindParentSubtable(c.subtable, &table, &field), c.found) << c.subtable;
        EXPECT_EQ(table, c.table) << c.subtable;
        EXPECT_EQ(field, c.field) << c.subtable;
        // Table 4 climbs to 3 and then to 1, which has no parent. In the loop, table 6 climbs to
        // 5, whose parent is 6 again, so the climb ends at 5; starting from 5 it ends at 6. Table
        // 0 is returned as it is.
        EXPECT_EQ(FindParentInTables(c.subtable), c.top) << c.subtable;
    }
}

TEST_F(Helpers, CacheListsGrowByOneEntry)
{
    Handle list = nullptr;
    Handle cached = TbHandleNew(8);
    // The list starts as null and the first call creates it. This form stores two 16-bit numbers,
    // while the one below stores a handle in the same four bytes.
    ASSERT_TRUE(AddTableCacheEntry(&list, 1, 2, int16_t(300), int16_t(-4)));
    ASSERT_TRUE(AddTableCacheEntry(&list, 3, 4, cached));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(TbHandleGetSize(list), 2 * kTableCacheEntrySize);
    // Taken after both additions, because growing a handle's block may move it and leave an
    // earlier pointer dangling.
    const uint8_t* e = reinterpret_cast<uint8_t*>(*list);
    int16_t first, second;
    std::memcpy(&first, e + 2, 2);
    std::memcpy(&second, e + 4, 2);
    EXPECT_EQ(e[0], 1);
    EXPECT_EQ(e[1], 2);
    EXPECT_EQ(first, 300);
    EXPECT_EQ(second, -4);
    uint32_t slot;
    // Entries are 6 bytes long, so the second starts at byte 6 and its handle follows the two
    // leading bytes as a 32-bit slot.
    std::memcpy(&slot, e + 6 + 2, 4);
    EXPECT_EQ(e[6], 3);
    EXPECT_EQ(e[7], 4);
    EXPECT_EQ(TbHandleFrom32(slot), cached);
    TbHandleDispose(cached);
    TbHandleDispose(list);
}

} // namespace

// The walked set includes a valid start, while the reached set holds what was found through
// fields. Start 3 thus gives walked 3 and 4 but reached 4. The start is in both sets just when a
// loop leads back to it; 0 and 300 leave both sets empty.
TEST_F(Subtables, MarkTableSetsFollowsSubtablesAndStopsAtLoops)
{
    struct Case {
        int16_t start;
        std::vector<int16_t> reached, walked;
    } const cases[] = {
        { 1, { 3, 4 }, { 1, 3, 4 } },
        { 3, { 4 }, { 3, 4 } },
        { 2, {}, { 2 } },
        { 5, { 5, 6 }, { 5, 6 } }, // the loop comes back to the start once
        { 0, {}, {} },
        { 300, {}, {} },
    };
    for (const Case& c : cases) {
        uint8_t reached[kTableSetBytes] = {}, walked[kTableSetBytes] = {};
        MarkTableSets(c.start, reached, walked);
        // Goes through all 256 table numbers, so a stray bit is found as well as a missing one.
        for (int16_t t = 0; t < 256; ++t) {
            bool inReached = std::find(c.reached.begin(), c.reached.end(), t) != c.reached.end();
            bool inWalked = std::find(c.walked.begin(), c.walked.end(), t) != c.walked.end();
            EXPECT_EQ(TableSetHas(reached, t), inReached) << c.start << " table " << t;
            EXPECT_EQ(TableSetHas(walked, t), inWalked) << c.start << " table " << t;
        }
    }
}

TEST_F(Helpers, FreeTableCachesFreesOwnedHandlesOnly)
{
    CacheServices saved = gCacheServices;
    std::vector<Handle> freed;
    gCacheServices.DisposeCacheHandle = [&freed](Handle h) {
        freed.push_back(h);
        TbHandleDispose(h);
    };
    Handle owned = TbHandleNew(4);
    Handle kept = TbHandleNew(4);
    Handle list = nullptr;
    ASSERT_TRUE(AddTableCacheEntry(&list, kTableCacheHandleKind, 0, owned));
    // The kept mark means that the list does not own this handle, so the test frees it itself
    // further down.
    ASSERT_TRUE(AddTableCacheEntry(&list, kTableCacheHandleKind, kTableCacheKept, kept));
    ASSERT_TRUE(AddTableCacheEntry(&list, 1, 0, int16_t(7), int16_t(9))); // numbers only
    // An entry without a handle must be passed over, which is why exactly one handle is freed in
    // the end.
    ASSERT_TRUE(AddTableCacheEntry(&list, kTableCacheHandleKind, 0, Handle(nullptr)));
    // A partial entry at the end is not read.
    TbHandleSetSize(list, 4 * kTableCacheEntrySize + 3);
    ASSERT_EQ(TbHandleGetSize(list), 4 * kTableCacheEntrySize + 3);
    FreeTableCaches(&list);
    EXPECT_EQ(list, nullptr);
    ASSERT_EQ(freed.size(), 1u);
    EXPECT_EQ(freed[0], owned);
    TbHandleDispose(kept);
    // The list is already null after the first call, so this checks that freeing twice does no
    // harm, and the next line does the same for a null pointer.
    FreeTableCaches(&list);
    FreeTableCaches(nullptr);
    // The callback refers to the local vector, so it has to be taken out before the test returns.
    gCacheServices = saved;
}

TEST_F(Subtables, DataHandlesGoDownFromTheTopTable)
{
    // Table t's data is data[t]; a parent's data holds its subtables' data.
    Handle data[7] = {};
    for (Handle& h : data)
        h = TbHandleNew(1);
    RemainingHelperServices& s = TheRemainingHelperServices();
    std::vector<int16_t> topsAsked;
    s.TableDataHandle = [&](int16_t table) -> Handle {
        topsAsked.push_back(table);
        // Table 2 exists but has no data, so its lookup must give null and not fall back on
        // another table.
        return table == 2 ? nullptr : data[table];
    };
    s.SubtableDataHandle = [&](Handle parentData, int16_t field) -> Handle {
        for (int16_t t = 1; t < 7; ++t)
            if (data[t] == parentData)
                return data[s.SubtableOfField(t, field)];
        return nullptr;
    };
    // For table 4 the way up is 3, then 1. From data[1], field 2 gives data[3], and field 1 of
    // that gives data[4]. The reverse lookup names the top table, so the handles of 1, 3 and 4 all
    // give 1. Tables 5 and 6 hold each other and have no top to start from, hence null and 0.
    struct Case {
        int16_t table;
        int index; // into data, -1 for null
        int16_t numberOfHandle;
    } const cases[] = {
        { 1, 1, 1 }, { 3, 3, 1 }, { 4, 4, 1 }, { 2, -1, 0 }, { 5, -1, 0 }, { 6, -1, 0 }, { 0, -1, 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindTableDataHandle(c.table), c.index < 0 ? nullptr : data[c.index]) << c.table;
        EXPECT_EQ(TableNumberOfHandle(data[c.table]), c.numberOfHandle) << c.table;
    }
    // Subtable data is never asked of the top-table call.
    EXPECT_EQ(std::count(topsAsked.begin(), topsAsked.end(), 3), 0);
    EXPECT_EQ(TableNumberOfHandle(nullptr), 0);
    // The callbacks refer to local variables and to the handles freed next, so they are removed
    // first.
    s = RemainingHelperServices {};
    for (Handle h : data)
        TbHandleDispose(h);
}

TEST_F(Subtables, TableCachesFollowTheFieldsInEveryProcess)
{
    RemainingHelperServices& s = TheRemainingHelperServices();
    // Keyed by table, then process. All three slots start as null, and a map keeps its elements in
    // place, so the slot pointers handed out stay valid.
    std::map<std::pair<int16_t, int16_t>, Handle> caches = { { { 1, 1 }, nullptr }, { { 3, 1 }, nullptr },
                                                              { { 5, 1 }, nullptr } };
    s.Processes = [] { return std::vector<int16_t> { 1, 2 }; }; // process 2 has no caches
    s.TableCacheSlot = [&caches](int16_t process, int16_t table) -> Handle* {
        auto found = caches.find({ table, process });
        return found == caches.end() ? nullptr : &found->second;
    };
    s.TableName = [](int16_t table, StringPtr name) {
        std::string text = table == 1 ? "A table name well beyond the thirty-one" : "T" + std::to_string(table);
        name[0] = uint8_t(text.size());
        std::memcpy(name + 1, text.data(), text.size());
    };
    // Reads the sub-cache of a field numbered from 1: field 2 is found one field size after the
    // header.
    auto subCache = [](Handle cache, int field) {
        uint32_t slot;
        std::memcpy(&slot, *cache + kTableCacheHeaderSize + (field - 1) * kTableCacheFieldSize, 4);
        return TbHandleFrom32(slot);
    };
    auto number = [](Handle cache) {
        int16_t n;
        std::memcpy(&n, *cache + kTableCacheNumber, 2);
        return n;
    };

    ASSERT_TRUE(SyncTableCaches(1));
    Handle c1 = caches[{ 1, 1 }];
    ASSERT_NE(c1, nullptr);
    EXPECT_EQ(TbHandleGetSize(c1), kTableCacheHeaderSize + 3 * kTableCacheFieldSize);
    EXPECT_EQ(uint8_t((*c1)[0]), 31);
    EXPECT_EQ(std::string(*c1 + 1, 31), "A table name well beyond the th");
    EXPECT_EQ(number(c1), 1);
    EXPECT_EQ(subCache(c1, 1), nullptr);
    // Nested caches hang from the field that holds the subtable: field 2 of table 1 leads to table
    // 3's cache, whose field 1 leads to table 4's.
    Handle c3 = subCache(c1, 2);
    ASSERT_NE(c3, nullptr);
    EXPECT_EQ(number(c3), 3);
    ASSERT_NE(subCache(c3, 1), nullptr);
    EXPECT_EQ(number(subCache(c3, 1)), 4);
    EXPECT_EQ((caches[{ 3, 1 }]), nullptr); // only the synchronised table's own slot

    // Table 1 loses its subtable and a field: the sub-caches go (the leak check
    // would see them otherwise) and the cache shrinks.
    gCacheServices.FieldCount = [](int16_t table) -> int16_t { return table == 1 ? 2 : 3; };
    s.SubtableOfField = [](int16_t, int16_t) -> int16_t { return 0; };
    ASSERT_TRUE(SyncTableCaches(1));
    // Read from the slot again, as the call is given the slot's address and may put another handle
    // there.
    c1 = caches[{ 1, 1 }];
    EXPECT_EQ(TbHandleGetSize(c1), kTableCacheHeaderSize + 2 * kTableCacheFieldSize);
    // Field 2 still exists in the smaller cache, but its slot must be cleared along with the
    // sub-cache it held.
    EXPECT_EQ(subCache(c1, 2), nullptr);

    for (auto& [key, cache] : caches)
        DisposeTableCache(cache);
}

// Table 5 holds 6 and 6 holds 5, so following subtables without a stop would not end. That the
// call returns at all is part of the check.
TEST_F(Subtables, TableCachesOfSubtablesThatHoldEachOtherEnd)
{
    Handle cache = nullptr;
    TheRemainingHelperServices().TableCacheSlot = [&cache](int16_t, int16_t table) -> Handle* {
        return table == 5 ? &cache : nullptr;
    };
    EXPECT_TRUE(SyncTableCaches(5));
    ASSERT_NE(cache, nullptr);
    uint32_t slot;
    // Two field sizes after the header is field 3, the one through which table 5 holds table 6.
    std::memcpy(&slot, *cache + kTableCacheHeaderSize + 2 * kTableCacheFieldSize, 4);
    EXPECT_NE(TbHandleFrom32(slot), nullptr); // table 6's cache
    DisposeTableCache(cache);
}
