// Current records loaded from a data file on disk, through the record cache: free
// numbers, locks, long records read in two parts, damaged blocks, read retries, the
// cache's use counts and its busy map.
#include "engine/records/CurrentRecord.h"

#include "engine/records/CacheHeap.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "engine/services/EngineServices.h"
#include "toolbox/Arena.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace {

// Drives GotoRecord and UnloadRecord against a temporary file. SetUp swaps the engine's service
// tables for lambdas over that file, Store appends record blocks to it and notes them in `places`,
// and the lambdas log reads, locks, unlocks and load errors for the tests to compare.
class CurrentRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        block = TbArenaAllocate(4 << 20, 4096);
        ASSERT_TRUE(InitCacheHeapAt(block, 4 << 20));
        ResetEngineProcesses();
        // Saved before the lambdas go in. They capture `this`, so TearDown must put the old tables
        // back before the fixture is destroyed.
        savedFile = gEngineDataFile;
        savedLater = gEngineLater;
        // Field numbers used throughout: 1 is the integer, 2 the name, 3 the text. Store,
        // IntegerOf and the tests rely on this order.
        fa = NewFieldArray(1, { { kFieldIntegerValue }, { kFieldAlpha }, { kFieldTextValue } });
        // Table 1 sits at index 0 of the entries.
        TableEntries().assign(1, TableEntry { fa, nullptr, 0 });
        path = (dir.path() / "records.7QD").string();
        // The file must exist before Store opens it for reading and writing. Its four bytes also
        // keep address 0 unused: the first block goes to 64.
        std::ofstream(path, std::ios::binary).write("\0\0\0\0", 4);
        // Leaves room for record 70000, the highest number stored here.
        gEngineDataFile.RecordSlotCount = [](int16_t) { return 100000; };
        // Must agree with the rounding to 64 bytes in Store.
        gEngineDataFile.SegmentBlockSize = [](int32_t) { return 64; };
        gEngineDataFile.StoredRecords = nullptr; // every slot asked of the reader below
        // Three outcomes: an unreadable entry sets the error, a number missing from `places` is
        // free and gives a negative address without an error, and a stored one gives its address
        // and size. A size of 0 means the length isn't known.
        gEngineDataFile.ReadRecordAddress = [this](int32_t record, int16_t, int32_t* size, int16_t* error) {
            *error = 0;
            if (unreadableEntries.count(record) != 0) {
                *size = 0;
                *error = -36;
                return 0;
            }
            auto it = places.find(record);
            if (it == places.end()) {
                *size = 0;
                return -5; // a free number
            }
            *size = it->second.second;
            return it->second.first;
        };
        gEngineDataFile.ReadAt = [this](int32_t address, int32_t offset, void* buffer, int32_t count) -> int16_t {
            // Counted before the failure check, so a failed attempt counts too.
            ++reads;
            if (failReads > 0) {
                --failReads;
                return -36;
            }
            // Opened anew on each call, so it sees what Store has appended and carries over no
            // end-of-file state.
            std::ifstream f(path, std::ios::binary);
            f.seekg(address + offset);
            f.read(static_cast<char*>(buffer), count);
            return f.gcount() == count ? int16_t(0) : int16_t(-39);
        };
        gEngineLater.LockRecord = [this](int16_t, int32_t record) {
            // Logs the request even when it is refused, so `locks` lists locks asked for, not
            // locks held.
            locks.push_back(record);
            return !lockedElsewhere;
        };
        gEngineLater.UnlockRecord = [this](int32_t record, int16_t) { unlocks.push_back(record); };
        gEngineLater.ReportLoadError = [this](int16_t, int16_t code, int16_t, int32_t) { loadErrors.push_back(code); };
    }
    void TearDown() override
    {
        // Unloading and dropping the cache come first, while the heap, the field array and the
        // replaced services still exist.
        UnloadRecord(1);
        DropRecordCache();
        TableEntries().clear();
        DisposeFieldArray(fa);
        ResetEngineProcesses();
        RecordCacheState() = RecordCacheCounters {};
        gEngineDataFile = savedFile;
        gEngineLater = savedLater;
        std::string problem;
        // Checked after the records and field array are gone but before the heap is dropped.
        // EXPECT rather than ASSERT, so the two releases below still run.
        EXPECT_TRUE(VerifyCacheHeap(&problem)) << problem;
        DropCacheHeap();
        TbArenaFree(block);
    }
    // Writes record n (integer value, name, text) as a native block at the file's end.
    void Store(int32_t record, int16_t value, const std::string& name, const std::string& text, bool knownSize = true,
               bool damage = false)
    {
        Handle image = NewRecordImage(fa);
        // A name is stored as a length byte followed by its characters: "Smith" becomes 5, S, m,
        // i, t, h.
        std::vector<uint8_t> alpha { uint8_t(name.size()) };
        alpha.insert(alpha.end(), name.begin(), name.end());
        SetRecordFieldBytes(image, 1, &value, 2);
        SetRecordFieldBytes(image, 2, alpha.data(), int32_t(alpha.size()));
        SetRecordFieldBytes(image, 3, text.data(), int32_t(text.size()));
        // The size is needed first, because the stream is prepared for exactly that many bytes
        // before the record is encoded into it.
        int32_t size = ComputeRecordSize(fa, image, 1, -1);
        ASSERT_EQ(noErr, PrepareRecordStream(size));
        ASSERT_EQ(noErr, EncodeRecord(fa, image, 1, false, record));
        RecordStream& s = CurrentEngineProcess().stream;
        std::vector<uint8_t> blockBytes;
        // The encoded record starts 6 bytes into the stream. The tag for record 5 is 5 * 256 + 1 =
        // 1281.
        MakeRecordBlock(reinterpret_cast<uint8_t*>(*s.data) + 6, size, record * 256 + 1, blockBytes);
        if (damage)
            blockBytes[kRecordBlockHeader + 3] ^= 0x40;
        // Only after MakeRecordBlock has filled `blockBytes`, since its source pointer leads into
        // the stream.
        ReleaseRecordStream();
        DisposeRecordBuffer(image);
        // Opening with both in and out keeps the earlier records; out alone would empty the file.
        std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out | std::ios::ate);
        int32_t address = int32_t(f.tellp());
        // Rounds up to the next multiple of 64: 4 gives 64, and 128 stays 128. Blocks are padded
        // to 64 as well, so only the first store leaves a gap.
        address = (address + 63) & ~63;
        f.seekp(address);
        // Records take whole blocks of the segment.
        blockBytes.resize((blockBytes.size() + 63) & ~size_t(63));
        f.write(reinterpret_cast<const char*>(blockBytes.data()), std::streamsize(blockBytes.size()));
        // Storing a number again appends a second copy and points the entry at it; the old bytes
        // stay in the file unused.
        places[record] = { address, knownSize ? int32_t(blockBytes.size()) : 0 };
    }
    // Copies two bytes without looking at the field's size, so the image must be a loaded one
    // whose field 1 is present.
    int16_t IntegerOf(Handle image)
    {
        std::vector<uint8_t> v;
        GetRecordFieldBytes(image, 1, v);
        int16_t x = 0;
        std::memcpy(&x, v.data(), 2);
        return x;
    }

    void* block = nullptr;
    Handle fa = nullptr;
    testsupport::TempDir dir;
    std::string path;
    // Record number to address and padded size; plays the part of the file's address table.
    std::map<int32_t, std::pair<int32_t, int32_t>> places;
    std::set<int32_t> unreadableEntries;
    int reads = 0;
    // How many of the coming reads fail; each failure counts it down by one.
    int failReads = 0;
    bool lockedElsewhere = false;
    std::vector<int32_t> locks, unlocks;
    std::vector<int16_t> loadErrors;
    EngineDataFileServices savedFile;
    EngineLaterServices savedLater;
};

TEST_F(CurrentRecordTest, AFreeNumberGivesAnEmptyDeletedReadOnlyImage)
{
    // Nothing was stored, so 42 is a free number. Going there still succeeds, and no lock is asked
    // for.
    EXPECT_TRUE(GotoRecord(42, 1));
    ProcessTableState& s = TableState(1);
    EXPECT_NE(nullptr, s.image);
    EXPECT_EQ(1, s.readOnly);
    EXPECT_EQ(1, s.deleted);
    EXPECT_EQ(0, IntegerOf(s.image));
    EXPECT_TRUE(locks.empty());
}

TEST_F(CurrentRecordTest, LoadingLocksAndUnloadingReleasesUnlessAsked)
{
    Store(5, 1234, "Smith", "notes");
    ASSERT_TRUE(GotoRecord(5, 1));
    ProcessTableState& s = TableState(1);
    EXPECT_EQ(5, s.currentRecord);
    EXPECT_EQ(0, s.readOnly);
    EXPECT_EQ(1234, IntegerOf(s.image));
    EXPECT_EQ(places[5].first, s.address);
    EXPECT_EQ(std::vector<int32_t> { 5 }, locks);
    int32_t counter = s.stateCounter;
    // Going to -1 returns false, yet it unloads record 5, gives its lock back and moves the state
    // counter on by one.
    EXPECT_TRUE(!GotoRecord(-1, 1));
    EXPECT_EQ(std::vector<int32_t> { 5 }, unlocks);
    EXPECT_EQ(-1, TableState(1).currentRecord);
    EXPECT_EQ(counter + 1, TableState(1).stateCounter);
    // The second load comes from the cache; the negated table keeps the lock.
    int before = reads;
    ASSERT_TRUE(GotoRecord(5, 1));
    EXPECT_EQ(before, reads);
    UnloadRecord(-1);
    // Still the single unlock from the step to -1: this unload added none.
    EXPECT_EQ(1u, unlocks.size());
    EXPECT_EQ(0, TableState(1).loaded);
}

TEST_F(CurrentRecordTest, ARecordLockedElsewhereLoadsReadOnly)
{
    Store(3, 7, "Jones", "");
    lockedElsewhere = true;
    ASSERT_TRUE(GotoRecord(3, 1));
    EXPECT_EQ(1, TableState(1).readOnly);
    // The lock was refused, so there is none to give back on unloading.
    UnloadRecord(1);
    EXPECT_TRUE(unlocks.empty());
}

TEST_F(CurrentRecordTest, ALongRecordIsCompletedByASecondRead)
{
    std::string text(1000, 't');
    // Stored without a known size, so the loader can't ask for the whole block at once: 1000 bytes
    // of text take at least 16 blocks of 64.
    Store(8, 99, "Long", text, false);
    reads = 0;
    ASSERT_TRUE(GotoRecord(8, 1));
    EXPECT_EQ(2, reads);
    std::vector<uint8_t> v;
    GetRecordFieldBytes(TableState(1).image, 3, v);
    EXPECT_EQ(text, std::string(v.begin(), v.end()));
}

TEST_F(CurrentRecordTest, ADamagedBlockIsReportedAndNotLoaded)
{
    Store(4, 1, "Bad", "x", true, true);
    // The read itself succeeds; one flipped bit in the record's fourth byte is what makes the load
    // fail. The block must not stay in the cache either, or a later load could pick it up.
    EXPECT_FALSE(GotoRecord(4, 1));
    EXPECT_EQ(std::vector<int16_t> { kDamagedRecord }, loadErrors);
    EXPECT_EQ(0, TableState(1).loaded);
    EXPECT_EQ(nullptr, FindCachedRecord(4, 1));
}

TEST_F(CurrentRecordTest, ADamagedRecordLeavesTheNextLoadClean)
{
    struct Case {
        const char* what;
        bool damagedHeader;
        bool unreadableEntry;
    };
    // Both cases share one fixture. In the second round record 0 gets a good copy, and its address
    // entry fails instead.
    for (const Case& c : { Case { "damaged header", true, false }, Case { "unreadable address entry", false, true } }) {
        SCOPED_TRACE(c.what);
        Store(0, 10, "Zero", "", true, c.damagedHeader);
        Store(1, 11, "One", "");
        unreadableEntries.clear();
        if (c.unreadableEntry)
            unreadableEntries.insert(0);
        // Nothing of record 0: not loaded, or an empty read-only image; its error told.
        auto nothingOfZero = [&] {
            bool loaded = GotoRecord(0, 1);
            EXPECT_NE(0, CurrentEngineProcess().lastLoadError);
            return !loaded || (TableState(1).readOnly && IntegerOf(TableState(1).image) == 0);
        };
        EXPECT_TRUE(nothingOfZero());
        // ASSERT, because the line below reads the image.
        ASSERT_TRUE(GotoRecord(1, 1)) << "the failure of record 0 stays with record 0";
        EXPECT_EQ(11, IntegerOf(TableState(1).image));
        EXPECT_EQ(0, CurrentEngineProcess().lastLoadError);
        EXPECT_TRUE(nothingOfZero()) << "and is told again";
        UnloadRecord(1);
        // Emptied for the next round, which must load its own copies from the file rather than
        // find these.
        DropCachedRecord(0, 1);
        DropCachedRecord(1, 1);
    }
}

TEST_F(CurrentRecordTest, AFailedReadIsTriedOnceMore)
{
    Store(6, 66, "Retry", "");
    failReads = 1;
    int waits = 0;
    // Adds up the pauses instead of waiting; a single retry comes to 10 ticks.
    gEngineLater.WaitTicks = [&](uint32_t ticks) { waits += int(ticks); };
    ASSERT_TRUE(GotoRecord(6, 1));
    EXPECT_EQ(66, IntegerOf(TableState(1).image));
    EXPECT_EQ(10, waits);
    EXPECT_EQ(1u, CurrentEngineProcess().successfulRetries);
    UnloadRecord(1);
    // Without this the next GotoRecord would be served from the cache and never reach the failing
    // reads.
    DropCachedRecord(6, 1);
    // One failure more than the single retry can absorb, so the load fails with the read's own
    // error.
    failReads = 2;
    EXPECT_FALSE(GotoRecord(6, 1));
    EXPECT_EQ(-36, CurrentEngineProcess().lastLoadError);
}

TEST_F(CurrentRecordTest, UserOutsideTheLoadGroupLoadsNothing)
{
    Store(2, 2, "Hidden", "");
    gEngineLater.UserInGroup = [](int16_t) { return false; };
    EXPECT_FALSE(GotoRecord(2, 1));
    EXPECT_EQ(0, TableState(1).loaded);
    EXPECT_TRUE(GotoRecord(-3, 1)); // a new record needs no group
    EXPECT_EQ(1, TableState(1).modified);
}

TEST_F(CurrentRecordTest, UseCountsStopAtTenAndDroppingFreesTheMap)
{
    Store(70000, 5, "Far", "");
    ASSERT_TRUE(GotoRecord(70000, 1));
    UnloadRecord(1);
    for (int i = 0; i < 15; ++i)
        ASSERT_NE(nullptr, FindCachedRecord(70000, 1));
    // Byte 1 of a cached record is its use count. Loading plus 16 lookups would pass 10 if it
    // weren't capped.
    EXPECT_EQ(10, reinterpret_cast<uint8_t*>(*FindCachedRecord(70000, 1))[1]);
    EXPECT_GT(RecordCacheState().hits, 15u);
    // This was the table's only cached record, so its map goes with it.
    DropCachedRecord(70000, 1);
    EXPECT_EQ(nullptr, TableEntries()[0].recordMap);
}

// Asking ahead for a record's bytes counts no use and looks no further than the map.
TEST_F(CurrentRecordTest, APrefetchCountsNoUseAndPassesOverWhatIsNotCached)
{
    Store(70000, 5, "Far", "");
    ASSERT_TRUE(GotoRecord(70000, 1));
    UnloadRecord(1);
    // The lookup counts as a use itself, so `uses` already includes it.
    const uint8_t uses = reinterpret_cast<uint8_t*>(*FindCachedRecord(70000, 1))[1];
    const uint64_t lookups = RecordCacheState().lookups;
    const struct {
        int32_t record;
        int16_t table;
    } asks[] = { { 70000, 1 }, { 70001, 1 }, { 4, 1 }, { -1, 1 }, { 0x1000000, 1 }, { 70000, 0 }, { 70000, 99 } };
    for (const auto& a : asks) {
        PrefetchCachedRecord(a.record, a.table);
        PrefetchCachedRecordMapLevel(a.record, a.table);
        PrefetchCachedRecordSlot(a.record, a.table);
        PrefetchCachedRecordHandle(a.record, a.table);
    }
    // A walk's list read ahead from every place, its end included.
    const int32_t walk[] = { 70000, 70001, -1, 4, 0x1000000, 70000, 70000, 70000, 70000, 70000, 70000, 70000, 70000,
                             -1, 70001, 0x1000000, 70000, 5 };
    const int32_t length = int32_t(std::size(walk));
    // Runs from 0 to 18 for 18 entries; at 18 no entry is left ahead.
    for (int32_t at = 0; at <= length; ++at) {
        PrefetchCachedRecordsAhead(walk, length, at, 1);
        PrefetchCachedRecordsAhead(walk, length, at, 99);
    }
    EXPECT_EQ(RecordCacheState().lookups, lookups);
    // The 1 taken off is this line's own lookup. The count must be below its cap of 10 for this to
    // hold, and it is.
    EXPECT_EQ(uses, reinterpret_cast<uint8_t*>(*FindCachedRecord(70000, 1))[1] - 1);
}

TEST_F(CurrentRecordTest, ABusyMapTimesOutWithoutCaching)
{
    Handle cached = NewCacheHandle(kCachedRecordHeader + 8, kCacheKindRecordWork);
    std::memset(*cached, 0, kCachedRecordHeader + 8);
    uint32_t now = 0;
    int yields = 0;
    // The clock moves only when the code yields, 100 ticks at a time, so 12 yields end the wait at
    // 1200 without real time passing.
    gEngineLater.Ticks = [&] { return now; };
    gEngineLater.Yield = [&] {
        ++yields;
        now += 100;
    };
    RecordCacheState().busyTable = 9;
    EXPECT_FALSE(PutRecordInCache(1, 1, cached));
    EXPECT_EQ(12, yields);
    // Giving up must leave the other holder's mark in place.
    EXPECT_EQ(9, RecordCacheState().busyTable);
    EXPECT_EQ(nullptr, FindCachedRecord(1, 1));
    // Once the other process is done the record goes in, with a use count of 1.
    RecordCacheState().busyTable = 0;
    // The refused handle was neither freed nor taken, so it can be offered again. This time the
    // cache keeps that very handle, not a copy.
    EXPECT_TRUE(PutRecordInCache(1, 1, cached));
    EXPECT_EQ(0, RecordCacheState().busyTable);
    EXPECT_EQ(cached, FindCachedRecord(1, 1));
}

} // namespace
