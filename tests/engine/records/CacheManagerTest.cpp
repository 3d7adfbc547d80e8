// The flush on a data file on disk: the record blocks it writes and their read-back,
// the write buffer, the order of data and headers, failed writes and the flush
// control of the cache-manager process.
#include "engine/records/CacheManager.h"
#include "engine/database/FlushUndo.h"
#include "engine/database/CurrentSelections.h"
#include "engine/records/SelectionSort.h"

#include "app/ProcessTable.h"
#include "app/Scheduler.h"
#include "host/Clock.h"
#include "toolbox/Resources.h"
#include "toolbox/Ticks.h"
#include "tests/engine/records/DurableFileFixture.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <ctime>

namespace {

using durable::DurableFileFixture;

// The n-th write of the flush (positioned or through the toolbox layer) fails.
struct WriteFault {
    int count = 0;
    int failAt = 0; // 0: none
    bool failedStateWrite = false;
    int16_t failedState = -1;
};
WriteFault gFault;

bool FailNow()
{
    ++gFault.count;
    return gFault.failAt != 0 && gFault.count == gFault.failAt;
}

int16_t FaultyPwrite(int fd, const void* bytes, int32_t count, int64_t position)
{
    if (FailNow())
        return -34;
    return pwrite(fd, bytes, size_t(count), off_t(position)) == count ? int16_t(0) : int16_t(-36);
}

HostManualClock* gSlowClock = nullptr;

OSErr FaultyToolboxWrite(int16_t refNum, int32_t* count, const void* buffer)
{
    if (gSlowClock != nullptr)
        gSlowClock->AdvanceTicks(31);
    if (FailNow()) {
        gFault.failedStateWrite = true;
        std::memcpy(&gFault.failedState, buffer, 2);
        *count = 0;
        return -34;
    }
    return TbFileWrite(refNum, count, buffer);
}

class CacheManagerTest : public DurableFileFixture {
protected:
    void SetUp() override
    {
        DurableFileFixture::SetUp();
        gFault = WriteFault {};
    }
    void InjectFaults()
    {
        TheCacheWriteCalls().write = FaultyPwrite;
        TheDataFileCalls().write = FaultyToolboxWrite;
    }
};

TEST_F(CacheManagerTest, RecordBlocksCarryTheirHeaderAndReadBackAfterAReopen)
{
    Save(3, 300, "Carol");
    Save(7, 700, "Grace");
    ASSERT_EQ(1, Flush());
    EXPECT_EQ(0, CacheFlush().flushError);
    EXPECT_EQ(0, RecordFlags(3) & 1) << "written records are clean";

    std::vector<uint8_t> bytes = FileBytes();
    int32_t address = places[7].address;
    std::vector<uint8_t> stored = Stored(700, "Grace", 7);
    const uint8_t* h = &bytes[size_t(address)];
    uint16_t tag, checksum, date;
    int32_t reference, length;
    std::memcpy(&tag, h, 2);
    std::memcpy(&checksum, h + 2, 2);
    std::memcpy(&date, h + 4, 2);
    std::memcpy(&reference, h + 6, 4);
    std::memcpy(&length, h + 10, 4);
    EXPECT_EQ(kBlockTagNative, tag);
    EXPECT_EQ(StoredRecordChecksum(stored.data(), int32_t(stored.size()), false), checksum);
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    EXPECT_EQ((local.tm_year + 1900) % 128, date & 0x7F);
    EXPECT_EQ(local.tm_mon + 1, (date >> 7) & 0xF);
    EXPECT_EQ(local.tm_mday, date >> 11);
    EXPECT_EQ(7 * 256 + 1, reference);
    EXPECT_EQ(int32_t(stored.size()), length);
    EXPECT_EQ(0, std::memcmp(h + kRecordBlockHeader, stored.data(), stored.size()));

    ASSERT_TRUE(Reopen());
    EXPECT_EQ(2, storedCount);
    EXPECT_EQ(std::make_pair(300, std::string("Carol")), Load(3));
    EXPECT_EQ(std::make_pair(700, std::string("Grace")), Load(7));
    EXPECT_EQ((std::vector<int32_t> { 4, 5, 6, 7, 8 }), phases);
}

TEST_F(CacheManagerTest, ASortAfterAReopenReadsItsKeysFromTheFileAsFromTheCache)
{
    // Values out of order, saved where the allocator puts them; the sort reads each
    // key from the record's stored form, cached or read from the file, and loads the
    // record only when that cannot tell (here: a load trigger on the table).
    std::vector<int32_t> expected(120);
    for (int32_t r = 0; r < 120; ++r) {
        Save(r, (r * 53) % 120, std::string(1, char('a' + r % 26)));
        expected[size_t((r * 53) % 120)] = r;
    }
    auto sorted = [&](int16_t field) {
        SelectAllRecords(1);
        TableSortCriteria(1) = { SortCriterion { 1, 1, field, 0 } };
        EXPECT_TRUE(SortSelection(1, false));
        return SelectionRecords(1);
    };
    EXPECT_EQ(expected, sorted(1)) << "cached";
    const std::vector<int32_t> byName = sorted(2);
    ASSERT_EQ(1, Flush());
    ASSERT_TRUE(Reopen());
    EXPECT_EQ(expected, sorted(1)) << "read from the file";
    EXPECT_EQ(byName, sorted(2)) << "read from the file";
    EXPECT_EQ(expected, sorted(1)) << "read into the cache";
    reinterpret_cast<uint8_t*>(*fa)[kFaTriggerOnLoad] = 1;
    int triggers = 0;
    gEngineLater.RunTrigger = [&](int16_t, int16_t) { return ++triggers > 0; };
    EXPECT_EQ(expected, sorted(1)) << "loaded";
    EXPECT_EQ(120, triggers) << "every record loaded, its trigger run";
    reinterpret_cast<uint8_t*>(*fa)[kFaTriggerOnLoad] = 0;
}

TEST_F(CacheManagerTest, AFlushWithoutBufferWritesTheSameFileAsOneThroughTheBuffer)
{
    std::vector<std::vector<uint8_t>> files;
    for (int32_t capacity : { kWriteBufferBytes, 0 }) {
        std::filesystem::create_directories(dir.path() / std::to_string(capacity));
        CreateFile(dir.path() / std::to_string(capacity) / "data.7QD");
        DropRecordCache();
        for (int32_t r = 0; r < 20; ++r)
            Save(r, r * 11, std::string(size_t(r % 7 + 1), char('a' + r)));
        uint32_t before = CacheFlush().directWrites;
        Flush(capacity);
        EXPECT_EQ(0, CacheFlush().flushError) << capacity;
        if (capacity > 0) {
            EXPECT_EQ(before + 1, CacheFlush().directWrites) << "the buffer merged the small writes (not the address page)";
        }
        files.push_back(FileBytes());
        // Each new data file has stamps of its own: the directory's, the header's.
        files.back()[17920 + 8] = files.back()[17920 + 9] = 0;
        std::fill(files.back().begin() + 17920 + 36, files.back().begin() + 17920 + 40, uint8_t(0)); // the data stamp
        std::fill(files.back().begin() + 32, files.back().begin() + 40, uint8_t(0));
    }
    EXPECT_EQ("", testsupport::ByteDiff(files[0], files[1]));
}

// Records take whole allocation units: each goes out padded to its units, so that
// records in consecutive units leave in one write, and the bytes past the last one's
// units stay as they were.
TEST_F(CacheManagerTest, RecordsInConsecutiveUnitsLeaveInOneRunAndReadBack)
{
    for (int32_t r = 0; r < 20; ++r)
        Save(r, r * 13, std::string(size_t(r % 5 + 1), char('k' + r % 9)));
    const int32_t unit = gDataFile.SegmentBlockSize(0);
    ASSERT_EQ(128, unit);
    // (the table's first address page comes after the first record)
    for (int32_t r = 2; r < 20; ++r)
        ASSERT_EQ(places[r - 1].address + unit, places[r].address) << "one unit each";
    // Past the last record's unit, as an earlier occupant may have left it.
    const int32_t tail = places[19].address + unit;
    const uint8_t junk[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(tail);
        f.write(reinterpret_cast<const char*>(junk), 8);
        ASSERT_TRUE(f.good());
    }
    InjectFaults(); // counts the positioned writes, fails none
    Flush();
    EXPECT_EQ(0, CacheFlush().flushError);
    EXPECT_LT(gFault.count, 20) << "twenty records in consecutive units, not a write each";
    TheCacheWriteCalls() = CacheWriteCalls {};
    TheDataFileCalls() = DataFileCalls {};
    std::vector<uint8_t> file = FileBytes();
    EXPECT_EQ(0, std::memcmp(file.data() + tail, junk, 8)) << "bytes after the records stay";
    const int32_t end4 = places[4].address + places[4].size;
    EXPECT_TRUE(std::all_of(file.begin() + end4, file.begin() + places[4].address + unit,
                            [](uint8_t b) { return b == 0; }))
        << "a record's unit is written whole";
    ASSERT_TRUE(Reopen());
    for (int32_t r = 0; r < 20; ++r)
        EXPECT_EQ(std::make_pair(r * 13, std::string(size_t(r % 5 + 1), char('k' + r % 9))), Load(r)) << r;
}

int gUndoSyncs = 0;
int CountedSync(int fd)
{
    ++gUndoSyncs;
    return fdatasync(fd);
}

// Records rewritten in their places: what they overwrite is kept in the undo file a
// batch at a time, not with a sync for each record, and the new values read back.
TEST_F(CacheManagerTest, RecordsRewrittenInPlaceAreKeptWithOneSyncForTheBatch)
{
    for (int32_t r = 0; r < 30; ++r)
        Save(r, r, "first");
    Flush();
    ASSERT_EQ(0, CacheFlush().flushError);
    // Every other record, so that no two rewritten ones are neighbours.
    for (int32_t r = 0; r < 30; r += 2) {
        std::vector<uint8_t> stored = Stored(r + 100, "again", r);
        DropCachedRecord(r, 1);
        ASSERT_TRUE(PutRecordInCache(r, 1, CachedBlock(stored, places[r].address, 1)));
    }
    MarkCacheDirty();
    gUndoSyncs = 0;
    TheFlushUndoCalls().sync = CountedSync;
    Flush();
    TheFlushUndoCalls() = FlushUndoCalls {};
    EXPECT_EQ(0, CacheFlush().flushError);
    EXPECT_GE(gUndoSyncs, 1);
    EXPECT_LT(gUndoSyncs, 8) << "fifteen records kept, one sync for them";
    // The complete flush leaves nothing to put back: its undo file is emptied (kept for
    // the next flush), and goes with the data file.
    std::error_code none;
    EXPECT_GE(uintmax_t(kFlushUndoHeadBytes), std::filesystem::file_size(FlushUndoPath(path), none));
    ASSERT_TRUE(Reopen());
    EXPECT_FALSE(std::filesystem::exists(FlushUndoPath(path)));
    for (int32_t r = 0; r < 30; ++r)
        EXPECT_EQ(r % 2 ? std::make_pair(r, std::string("first")) : std::make_pair(r + 100, std::string("again")), Load(r))
            << r;
}

// Records saved in no order of their places, then again into the places the first
// flush gave back: each flush writes every one of them where the file says it is.
TEST_F(CacheManagerTest, RecordsSavedInNoOrderOfTheirPlacesAreAllWritten)
{
    constexpr int32_t kCount = 600;
    std::vector<int32_t> order(kCount);
    for (int32_t r = 0; r < kCount; ++r)
        order[size_t(r)] = r;
    std::mt19937 random(5);
    for (int32_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        std::shuffle(order.begin(), order.end(), random);
        for (int32_t r : order)
            if (round == 0 || r % 3 != 0)
                Save(r, round * 10000 + r, std::string(size_t((r + round) % 13 + 1), char('a' + r % 26)));
        Flush();
        ASSERT_EQ(0, CacheFlush().flushError);
        ASSERT_TRUE(Reopen());
        for (int32_t r = 0; r < kCount; ++r) {
            const int32_t from = round == 0 || r % 3 == 0 ? 0 : round;
            EXPECT_EQ(std::make_pair(from * 10000 + r, std::string(size_t((r + from) % 13 + 1), char('a' + r % 26))),
                      Load(r))
                << r;
        }
    }
}

// New records after a complete flush: the tables they change (address page, bitmap,
// directory, page table, segment table, header) are overwritten in place, and what
// they overwrite is kept with one sync of the undo file for all of them.
TEST_F(CacheManagerTest, TheTablesOfAFlushAreKeptWithOneSync)
{
    for (int32_t r = 0; r < 10; ++r)
        Save(r, r, "first");
    Flush();
    ASSERT_EQ(0, CacheFlush().flushError);
    for (int32_t r = 10; r < 20; ++r)
        Save(r, r, "second");
    gUndoSyncs = 0;
    TheFlushUndoCalls().sync = CountedSync;
    Flush();
    TheFlushUndoCalls() = FlushUndoCalls {};
    EXPECT_EQ(0, CacheFlush().flushError);
    EXPECT_EQ(2, gUndoSyncs) << "one for the kept tables, one for emptying the file at the end";
    ASSERT_TRUE(Reopen());
    for (int32_t r = 0; r < 20; ++r)
        EXPECT_EQ(std::make_pair(r, std::string(r < 10 ? "first" : "second")), Load(r)) << r;
}

TEST_F(CacheManagerTest, FlushControl)
{
    // Nothing changed: only the count moves, nothing is written.
    EXPECT_EQ(1, Flush());
    EXPECT_TRUE(phases.empty());
    EXPECT_EQ(2, Flush());

    // A flush request with no cache-manager process returns at once.
    Sched().cacheManagerProcess = 0;
    Save(1, 1, "x");
    RequestCacheFlush(false);
    EXPECT_EQ(1, CacheFlush().cacheDirty);
    RequestCacheFlush(true);
    EXPECT_EQ(0, CacheFlush().cacheDirty);
    EXPECT_EQ(3, CacheFlush().flushCount);

    // The stored period counts as at least 3,600 ticks.
    struct Case {
        int32_t stored;
        uint32_t expected;
    };
    for (Case c : { Case { 0, 3600 }, Case { 100, 3600 }, Case { 3600, 3600 }, Case { 54000, 54000 } }) {
        gEngineDurability.FlushPeriod = [c] { return c.stored; };
        EXPECT_EQ(c.expected, FlushPeriodTicks()) << c.stored;
    }
}

TEST_F(CacheManagerTest, TheCacheManagerFlushesOnItsPeriodByTheClock)
{
    HostManualClock clock(1000000000);
    gEngineDurability.FlushPeriod = [] { return 100; }; // below the least: 3,600
    CacheFlush().lastFlushTicks = TbTicksGet();
    Save(2, 20, "b");
    struct Step {
        int64_t advance;
        int32_t flushes;
    };
    for (Step s : { Step { 200, 0 }, Step { 3000, 0 }, Step { 500, 1 }, Step { 100, 1 } }) {
        clock.AdvanceTicks(s.advance);
        CacheManagerCheck();
        EXPECT_EQ(s.flushes, CacheFlush().flushCount) << "after " << s.advance;
    }
    EXPECT_EQ(0, CacheFlush().cacheDirty);
    // The next change waits for the next period.
    Save(2, 21, "b");
    clock.AdvanceTicks(3400); // 3,500 since the flush
    CacheManagerCheck();
    EXPECT_EQ(1, CacheFlush().cacheDirty);
    clock.AdvanceTicks(100); // exactly the period: not more than it
    CacheManagerCheck();
    EXPECT_EQ(1, CacheFlush().cacheDirty);
    CacheManagerCheck();
    EXPECT_EQ(1, CacheFlush().cacheDirty);
    clock.AdvanceTicks(2);
    CacheManagerCheck();
    EXPECT_EQ(0, CacheFlush().cacheDirty);
}

TEST_F(CacheManagerTest, ThePeriodicFlushShowsItsWindowAndStatisticsWhenTheStructureAsks)
{
    // The phase names are the engine's shipped strings.
    const std::string strings = (testsupport::ShareDir() / "Framework.RSR").string();
    int16_t file = TbResFileOpenByName(strings, kTbResPermRead);
    ASSERT_NE(kTbResNoFile, file) << strings;
    HostManualClock clock(1000000000);
    gEngineDurability.FlushPeriod = [] { return 3600; };
    int opened = 0, closed = 0;
    std::vector<std::vector<std::string>> drawn;
    gEngineDurability.OpenFlushWindow = [&] { return ++opened, true; };
    gEngineDurability.CloseFlushWindow = [&] { ++closed; };
    gEngineDurability.FlushStatisticsOn = [] { return true; };
    gEngineDurability.DrawFlushStatistics = [&](const std::vector<std::string>& lines) { drawn.push_back(lines); };
    const std::vector<std::string> phases { "Erasing deleted records", "Writing records", "Writing index pages",
                                            "Writing record address tables", "Writing index address tables",
                                            "Writing index descriptors", "Writing allocation bitmaps" };
    for (bool shown : { false, true }) {
        SCOPED_TRACE(shown);
        gEngineDurability.ShowFlushWindow = [shown] { return shown; };
        opened = closed = 0;
        drawn.clear();
        for (int32_t r = 1; r <= 8; ++r) // progress comes between records
            Save(r, shown ? r : -r, "one");
        CacheFlush().lastFlushTicks = TbTicksGet();
        clock.AdvanceTicks(3601);
        CacheManagerCheck();
        EXPECT_EQ(0, CacheFlush().cacheDirty);
        EXPECT_EQ(shown ? 1 : 0, opened);
        EXPECT_EQ(shown ? 1 : 0, closed);
        ASSERT_EQ(shown, !drawn.empty());
        for (const std::vector<std::string>& lines : drawn) {
            ASSERT_EQ(3u, lines.size());
            EXPECT_NE(phases.end(), std::find(phases.begin(), phases.end(), lines[0])) << lines[0];
            EXPECT_EQ(0u, lines[1].rfind("\tFlushed: ", 0)) << lines[1];
            EXPECT_EQ(0u, lines[2].rfind("\tBytes/s: ", 0)) << lines[2];
        }
    }
    // A flush asked to run at once shows no window.
    opened = 0;
    Save(1, 2, "one");
    RequestCacheFlush(true);
    EXPECT_EQ(0, CacheFlush().cacheDirty);
    EXPECT_EQ(0, opened);
    TbResFileClose(file);
}

TEST_F(CacheManagerTest, AFailedWriteStopsTheFlushWithoutHeadersAndKeepsTheChange)
{
    Save(1, 10, "one");
    Save(2, 20, "two");
    InjectFaults();
    gFault.failAt = 2; // the state word goes first, then the records
    Flush();
    EXPECT_EQ(-34, CacheFlush().flushError);
    EXPECT_EQ(0, headerWrites);
    EXPECT_EQ(1, RecordFlags(1) & 1) << "marked changed again";
    EXPECT_EQ(1, RecordFlags(2) & 1);
    EXPECT_EQ(0, RecordFlags(1) & kRecordInWriteBuffer);
    EXPECT_EQ(1, CacheFlush().cacheDirty);
    EXPECT_FALSE(CacheFlush().flushRunning);
    std::vector<uint8_t> bytes = FileBytes();
    int16_t state;
    std::memcpy(&state, &bytes[4], 2);
    EXPECT_EQ(0, state) << "the state returns to 0";

    // The next flush writes what the failed one could not.
    gFault.failAt = 0;
    Flush();
    EXPECT_EQ(0, CacheFlush().flushError);
    EXPECT_EQ(1, headerWrites);
    ASSERT_TRUE(Reopen());
    EXPECT_EQ(std::make_pair(10, std::string("one")), Load(1));
    EXPECT_EQ(std::make_pair(20, std::string("two")), Load(2));
}

// A write that fails while the flush writes out its buffer between objects (after
// 30 ticks) stops the flush like any other.
int16_t SlowPwrite(int fd, const void* bytes, int32_t count, int64_t position)
{
    gSlowClock->AdvanceTicks(31);
    return FaultyPwrite(fd, bytes, count, position);
}

TEST_F(CacheManagerTest, AWriteFailingBetweenObjectsKeepsTheHeaders)
{
    HostManualClock clock(1000000000);
    gSlowClock = &clock;
    for (int32_t r = 1; r <= 6; ++r)
        Save(r, r, "slow");
    TheCacheWriteCalls().write = SlowPwrite;
    TheDataFileCalls().write = FaultyToolboxWrite;
    CacheFlush().flushSortedWrites = 0; // progress after every record
    gFault.failAt = 2; // the buffer written out after the first record
    Flush();
    EXPECT_NE(0, CacheFlush().flushError);
    EXPECT_EQ(0, headerWrites);
    int changed = 0;
    for (int32_t r = 1; r <= 6; ++r)
        changed += RecordFlags(r) & 1;
    EXPECT_EQ(1, changed) << "what failed is marked again";
    EXPECT_EQ(1, RecordFlags(1) & 1);
    gSlowClock = nullptr;
}

TEST_F(CacheManagerTest, BlocksFreedSinceTheLastCompleteFlushAreNotReused)
{
    Save(1, 10, "one");
    Flush();
    int32_t first = places[1].address;
    Save(1, 11, "one");
    EXPECT_EQ(1u, PendingFreedBlocks());
    EXPECT_FALSE(AreBlocksFree(first, 4)) << "still allocated";
    InjectFaults();
    gFault.failAt = 2;
    Flush();
    EXPECT_TRUE(released.empty()) << "a flush with a failed write releases nothing";
    gFault.failAt = 0;
    Flush();
    EXPECT_EQ(std::vector<int32_t> { first }, released);
    EXPECT_EQ(0u, PendingFreedBlocks());
}

// Every write of a small save-and-flush load fails once in turn: the file still opens,
// and holds exactly what the last complete flush wrote (the failed flush's undo file
// puts back what it overwrote), or, when nothing failed, the new flush's state.
TEST_F(CacheManagerTest, AnyFailingWriteLeavesTheLastCompleteFlushReadable)
{
    int refused = 0, writes = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("write " + std::to_string(n));
        CreateFile(dir.path() / ("fault" + std::to_string(n) + ".7QD"));
        DropRecordCache();
        ResetCacheFlush();
        released.clear();
        for (int32_t r = 1; r <= 4; ++r)
            Save(r, r * 100, "first" + std::to_string(r));
        Flush();
        ASSERT_EQ(0, CacheFlush().flushError);
        // Changes, a record moved and a new one.
        Save(2, 201, "second2");
        Save(3, 301, "second3 with a longer name that moves it");
        Save(5, 500, "second5");
        InjectFaults();
        gFault = WriteFault { 0, n };
        Flush();
        bool failed = gFault.count >= n;
        TheCacheWriteCalls() = CacheWriteCalls {};
        TheDataFileCalls() = DataFileCalls {};
        if (!Reopen()) {
            ++refused;
            continue;
        }
        std::map<int32_t, std::pair<int32_t, std::string>> last {
            { 1, { 100, "first1" } }, { 2, { 200, "first2" } }, { 3, { 300, "first3" } }, { 4, { 400, "first4" } }
        };
        std::map<int32_t, std::pair<int32_t, std::string>> newest {
            { 2, { 201, "second2" } }, { 3, { 301, "second3 with a longer name that moves it" } }, { 5, { 500, "second5" } }
        };
        for (int32_t r = 1; r <= 5; ++r) {
            auto got = Load(r);
            bool isLast = last.count(r) && got == last[r];
            bool isNewest = newest.count(r) && got == newest[r];
            bool absent = !last.count(r) && (got == std::make_pair(0, std::string()) ||
                                             got == std::make_pair(-1, std::string("(not loaded)")));
            // Only a lost end mark comes after the flush has ended.
            if (failed && !(gFault.failedStateWrite && gFault.failedState == 0)) {
                EXPECT_TRUE(isLast || absent) << "record " << r << ": " << got.first << " " << got.second;
            } else {
                EXPECT_TRUE(newest.count(r) ? isNewest : isLast) << "record " << r << ": " << got.first;
            }
        }
        if (!failed) {
            writes = n - 1;
            break;
        }
        ASSERT_LT(n, 200);
    }
    EXPECT_EQ(0, refused);
    // The state, the records, the address page, the directory, the bitmap, the segment
    // table and the header, the state.
    EXPECT_EQ(9, writes);
}

// Each write of a flush fails in turn, and the flush after it (the cache manager's
// next, nothing changed between) succeeds: the file then holds the newest state,
// every table the failed flush took as written among what the next one wrote.
TEST_F(CacheManagerTest, TheFlushAfterAFailedWriteWritesWhatItLeft)
{
    int tried = 0;
    for (int n = 1; n < 200; ++n) {
        SCOPED_TRACE("write " + std::to_string(n));
        CreateFile(dir.path() / ("again" + std::to_string(n) + ".7QD"));
        DropRecordCache();
        ResetCacheFlush();
        released.clear();
        for (int32_t r = 1; r <= 4; ++r)
            Save(r, r * 100, "first" + std::to_string(r));
        Flush();
        ASSERT_EQ(0, CacheFlush().flushError);
        Save(2, 201, "second2");
        Save(3, 301, "second3 with a longer name that moves it");
        Save(5, 500, "second5");
        InjectFaults();
        gFault = WriteFault { 0, n };
        Flush();
        TheCacheWriteCalls() = CacheWriteCalls {};
        TheDataFileCalls() = DataFileCalls {};
        if (gFault.count < n)
            break;
        if (gFault.failedStateWrite && gFault.failedState == 0)
            continue; // the end mark: the flush had ended
        ++tried;
        EXPECT_NE(0, CacheFlush().flushError);
        EXPECT_EQ(1, CacheFlush().cacheDirty) << "what failed waits for the next flush";
        Flush();
        EXPECT_EQ(0, CacheFlush().flushError);
        ASSERT_TRUE(Reopen());
        const std::map<int32_t, std::pair<int32_t, std::string>> newest {
            { 1, { 100, "first1" } }, { 2, { 201, "second2" } },
            { 3, { 301, "second3 with a longer name that moves it" } }, { 4, { 400, "first4" } },
            { 5, { 500, "second5" } }
        };
        for (const auto& [r, values] : newest)
            EXPECT_EQ(values, Load(r)) << "record " << r;
        EXPECT_EQ(5, storedCount);
    }
    EXPECT_GT(tried, 5);
}

} // namespace

namespace {

class CacheManagerPagesTest : public durable::DurableFileFixture {};

TEST_F(CacheManagerPagesTest, WrittenIndexPagesGoToDiskInTheirBigEndianStoredForm)
{
    for (uint8_t sorted : { 1, 0 }) {
        SCOPED_TRACE(sorted ? "sorted" : "in table order");
        CacheFlush().flushSortedWrites = sorted;
        Handle page = NewWorkingPage(9);
        std::vector<KeyEntry> entries;
        for (int32_t k = 1; k <= 5; ++k)
            entries.push_back(KeyEntry { k, -1, NumberKey(9, k * 1000 + 0x01020304) });
        ASSERT_TRUE(StorePageEntries(page, entries));
        ASSERT_TRUE(PutIndexPageInCache(2, 1, page));
        uint8_t* p = reinterpret_cast<uint8_t*>(*page);
        int16_t pins = 0;
        int32_t address = 4096;
        std::memcpy(p + kPgPins, &pins, 2);
        std::memcpy(p + kPgAddress, &address, 4);
        p[kPgWritten] = 1;
        p[kPgChanged] = 0;
        MarkCacheDirty();
        Flush();
        ASSERT_EQ(0, CacheFlush().flushError);
        EXPECT_EQ(0, reinterpret_cast<uint8_t*>(*page)[kPgWritten]);

        std::vector<uint8_t> bytes = FileBytes();
        ASSERT_GT(bytes.size(), size_t(address + 8));
        const uint8_t* stored = &bytes[size_t(address)];
        EXPECT_EQ(5, (stored[2] << 8) | stored[3]) << "the key count, big-endian";
        Handle back = nullptr;
        ASSERT_EQ(noErr, DecodeStoredPage(stored, int32_t(bytes.size()) - address, 9, 100, &back));
        std::vector<KeyEntry> read = PageEntries(back);
        ASSERT_EQ(entries.size(), read.size());
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(entries[i].record, read[i].record);
            EXPECT_EQ(entries[i].value.i32, read[i].value.i32);
        }
        DisposeCacheHandle(back);
        DropCachedIndexPage(2, 1);
    }
}

TEST_F(CacheManagerPagesTest, APageLargerThanItsBlocksIsNotWrittenOverWhatFollows)
{
    // As a page is left when it grew past its one block and the data file had no room
    // for it to move: its stored size still counts the one block.
    Handle page = NewWorkingPage(9);
    std::vector<KeyEntry> entries;
    for (int32_t k = 1; k <= 40; ++k)
        entries.push_back(KeyEntry { k, -1, NumberKey(9, k) });
    ASSERT_TRUE(StorePageEntries(page, entries));
    ASSERT_TRUE(PutIndexPageInCache(2, 1, page));
    uint8_t* p = reinterpret_cast<uint8_t*>(*page);
    int16_t pins = 0, storedSize = 8;
    int32_t address = 4096;
    std::memcpy(p + kPgPins, &pins, 2);
    std::memcpy(p + kPgStoredSize, &storedSize, 2);
    std::memcpy(p + kPgAddress, &address, 4);
    p[kPgWritten] = 1;
    p[kPgChanged] = 0;
    MarkCacheDirty();
    auto around = [address](const std::vector<uint8_t>& file) {
        const size_t from = std::min(file.size(), size_t(address));
        return std::vector<uint8_t>(file.begin() + std::ptrdiff_t(from),
                                    file.begin() + std::ptrdiff_t(std::min(file.size(), from + 2 * kPageBlock)));
    };
    const std::vector<uint8_t> before = FileBytes();
    Flush();
    EXPECT_EQ(kPageDamaged, CacheFlush().flushError);
    EXPECT_EQ(around(before), around(FileBytes()));
    EXPECT_EQ(1, reinterpret_cast<uint8_t*>(*page)[kPgWritten]) << "the page keeps its change";
    DropCachedIndexPage(2, 1);
}

} // namespace
