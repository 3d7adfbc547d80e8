// Current selections in their three forms, with their selection files on disk: the
// list's storage sizes, the spill into a file, pages grown, written back and read
// again, the bitmap form, building from a set and the bitmap primitives.
#include "engine/database/CurrentSelections.h"

#include "app/Scheduler.h"
#include "engine/database/RecordBitmaps.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/Transactions.h"
#include "engine/services/EngineServices.h"
#include "framework/memory/LastError.h"
#include "host/Files.h"
#include "toolbox/Arena.h"
#include "toolbox/Memory.h"

#include "tests/host/ScopedEnv.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;

// The table and process numbers make up the selection file's name, 12$3.sel in FilePath. With
// 40000 record slots a full bitmap takes 5000 bytes.
constexpr int16_t kTable = 12;
constexpr int16_t kProcess = 3;
constexpr int32_t kSlots = 40000;

class CurrentSelectionsTest : public ::testing::Test {
protected:
    void SetUp() override { StartHeap(4 << 20); }

    // Both service tables are copied before StartCurrentSelections and before the slot count is
    // replaced, so TearDown can put back what stood there earlier. The cache heap is set up first,
    // and the cache folder is pointed into the test's own temporary directory before anything can
    // spill.
    void StartHeap(uint32_t size)
    {
        heapSize = size;
        heap = TbArenaAllocate(size, 4096);
        ASSERT_TRUE(InitCacheHeapAt(heap, size));
        env.Set("XDG_CACHE_HOME", (dir.path() / "cache").string());
        savedFile = gEngineDataFile;
        savedDurability = gEngineDurability;
        StartCurrentSelections();
        gEngineDataFile.RecordSlotCount = [](int16_t) { return kSlots; };
        Sched().current = kProcess;
    }

    // The order matters: selections, transactions and processes give up their handles while the
    // heap still exists, the heap is then verified, and the arena under it is freed last. Damage
    // done to the heap during a test therefore shows up as a failure of that test.
    void TearDown() override
    {
        DropAllSelections();
        DropTransactions();
        ResetEngineProcesses();
        Sched().current = 0;
        gEngineDataFile = savedFile;
        gEngineDurability = savedDurability;
        std::string problem;
        EXPECT_TRUE(VerifyCacheHeap(&problem)) << problem;
        DropCacheHeap();
        TbArenaFree(heap);
    }

    // The reference goes through SelectionOf on each call, so it follows the current process's
    // selection of table 12. SelectionOf gives null for a table number out of range, which kTable
    // is not.
    TableSelection& S() { return *SelectionOf(kTable); }
    int32_t StorageSize() { return GetCacheHandleSize(S().storage); }

    // A list of n numbers 100 + position, then its spill into the file.
    void MakePaged(int32_t n)
    {
        // The numbers differ from their positions so that a mix-up of the two shows: with n = 1024
        // the last position, 1023, holds 1123. The spill needs the file name to be free, so an
        // earlier paged selection must have been emptied first.
        SetSelectionSize(kTable, n);
        for (int32_t i = 0; i < n; ++i)
            ASSERT_TRUE(SetSelectedRecordNumber(i, kTable, 100 + i));
        ASSERT_EQ(noErr, SpillSelectionToFile(kTable, -1));
        ASSERT_EQ(1, S().paged);
    }

    std::string FilePath() { return GetTemporaryFolder() + "/12$3.sel"; }

    // Reads the file directly and not through the engine, so a test can tell a page changed in
    // memory from one written back. Each position takes 4 bytes, so position 1023 needs a file of
    // at least 4096 bytes; a shorter or missing number gives -1.
    int32_t NumberInFile(int32_t position)
    {
        std::vector<uint8_t> bytes = ReadFileBytes(FilePath());
        int32_t v = -1;
        if (bytes.size() >= size_t(4 * position + 4))
            std::memcpy(&v, bytes.data() + 4 * position, 4);
        return v;
    }

    // A toolbox bitmap with the given bits set.
    static Handle Bitmap(int32_t bytes, const std::vector<int32_t>& records)
    {
        // The lowest bit of a byte is its first record: record 9 sets bit 0x02 of byte 1. Nothing
        // checks the records against the size, so the caller must pass enough bytes. A set passed
        // to SelectionFromSet is still the test's to dispose of, while one given to
        // InstallBitmapSelection becomes the selection's storage.
        Handle h = TbHandleNew(bytes);
        std::memset(*h, 0, size_t(bytes));
        for (int32_t r : records)
            reinterpret_cast<uint8_t*>(*h)[r / 8] |= uint8_t(1u << (r % 8));
        return h;
    }

    testsupport::TempDir dir;
    ScopedEnv env;
    void* heap = nullptr;
    uint32_t heapSize = 0;
    EngineDataFileServices savedFile;
    EngineDurabilityServices savedDurability;
};

TEST_F(CurrentSelectionsTest, ListStorageFollowsTheCount)
{
    // A list grows in steps of 512 bytes, 128 numbers, with one step always begun beyond the full
    // ones: 127 numbers take 512 bytes, 128 already take 1024. A shrink to one record cuts the
    // storage to 8 bytes, whereas a shrink from 300 to none keeps the 1536 bytes that 300 needed.
    struct Case {
        int32_t from, to, bytes;
    } cases[] = { { 0, 128, 1024 }, { 0, 127, 512 }, { 0, 2, 512 }, { 300, 1, 8 }, { 300, 0, 1536 } };
    for (const Case& c : cases) {
        SetSelectionSize(kTable, 0);
        SetSelectionSize(kTable, c.from);
        // Only the first number is written, since that is the one a shrink to a single record has
        // to carry over into the small storage.
        if (c.from > 0)
            SetSelectedRecordNumber(0, kTable, 77);
        SetSelectionSize(kTable, c.to);
        EXPECT_EQ(c.bytes, StorageSize()) << c.from << " -> " << c.to;
        EXPECT_EQ(c.to, S().count);
        if (c.from > 0 && c.to == 1) {
            EXPECT_EQ(77, SelectedRecordNumber(0, kTable)) << "one record keeps the old first number";
        }
    }
}

TEST_F(CurrentSelectionsTest, PositionsOutsideTheSelectionAreRefused)
{
    // Three numbers get a 512-byte storage with room for 128, so position 3 lies inside the
    // storage but outside the selection. Position 100000 lies outside both.
    SetSelectionSize(kTable, 3);
    for (int32_t i = 0; i < 3; ++i)
        SetSelectedRecordNumber(i, kTable, 10 + i);
    EXPECT_EQ(-1, SelectedRecordNumber(3, kTable));
    EXPECT_EQ(-1, SelectedRecordNumber(-1, kTable));
    // The storage has room past the count; a write there would be lost later.
    EXPECT_FALSE(SetSelectedRecordNumber(3, kTable, 99));
    EXPECT_FALSE(SetSelectedRecordNumber(-1, kTable, 99));
    EXPECT_FALSE(SetSelectedRecordNumber(100000, kTable, 99));
    EXPECT_EQ(12, SelectedRecordNumber(2, kTable));
    // Table numbers just outside the accepted range give a null pointer and not an empty
    // selection.
    EXPECT_EQ(nullptr, SelectionOf(0));
    EXPECT_EQ(nullptr, SelectionOf(256));
}

TEST_F(CurrentSelectionsTest, SpilledListIsReadBackFromItsPrivateFile)
{
    // 1024 numbers of 4 bytes fill one 4096-byte page exactly, so position 1023 is the last of the
    // first page.
    MakePaged(1024);
    struct stat st;
    ASSERT_EQ(0, lstat(FilePath().c_str(), &st));
    // The mask drops the file type bits; what is left must let the owner read and write and give
    // nobody else access.
    EXPECT_EQ(0600u, st.st_mode & 0777);
    EXPECT_EQ(4096 + 4106, st.st_size);
    uint32_t type = 0, creator = 0;
    // The type is compared only when the host could read the file information back, so a file
    // system that keeps none does not fail the test.
    if (HostReadAfpInfo(FilePath(), type, creator) == 0) {
        EXPECT_EQ(kSelectionFileType, type);
    }
    EXPECT_EQ(100, NumberInFile(0));
    EXPECT_EQ(1123, NumberInFile(1023));
    // Every page is read from the file.
    for (int32_t i : { 0, 511, 1023 })
        EXPECT_EQ(100 + i, SelectedRecordNumber(i, kTable));
    EXPECT_EQ(-1, SelectedRecordNumber(1024, kTable));
}

TEST_F(CurrentSelectionsTest, GrowingByAPageWritesZerosAndShrinkingKeepsThePages)
{
    MakePaged(1024);
    // Position 1024 is the first of a second page, so this growth by a single number extends the
    // file by a page, which has to be zeros on disk before anyone writes to it.
    SetSelectionSize(kTable, 1025);
    EXPECT_EQ(1025, S().count);
    std::vector<uint8_t> bytes = ReadFileBytes(FilePath());
    ASSERT_GE(bytes.size(), size_t(2 * 4096 + 10));
    for (size_t i = 4096; i < 2 * 4096 + 10; ++i)
        ASSERT_EQ(0, bytes[i]) << i;
    EXPECT_EQ(0, SelectedRecordNumber(1024, kTable)) << "a page never written reads 0";
    // The 5555 is there to be lost: if the growth further down reused the old page instead of
    // making a new one, it would come back in place of 0.
    EXPECT_TRUE(SetSelectedRecordNumber(1024, kTable, 5555));
    SetSelectionSize(kTable, 1024);
    EXPECT_EQ(2, GetCacheHandleSize(S().storage) / 4) << "both page slots stay";
    EXPECT_EQ(1123, SelectedRecordNumber(1023, kTable));
    SetSelectionSize(kTable, 1025);
    EXPECT_EQ(0, SelectedRecordNumber(1024, kTable)) << "growing again makes a fresh page";
}

TEST_F(CurrentSelectionsTest, DirtyPagesAreWrittenBackByThePurgeAndReadAgain)
{
    // 3000 numbers take three pages, and position 2500 lies on the third, which covers 2048 to
    // 3071.
    MakePaged(3000);
    EXPECT_TRUE(SetSelectedRecordNumber(2500, kTable, 424242));
    EXPECT_NE(424242, NumberInFile(2500)) << "changed in memory only";
    // The purge is asked for far more than the 4-MB heap holds, so it has to release each page it
    // can. The changed page must reach the file before its memory goes.
    EXPECT_GT(gEngineDurability.PurgeSelections(1 << 30), 0);
    EXPECT_EQ(424242, NumberInFile(2500));
    for (int32_t slot = 0; slot < GetCacheHandleSize(S().storage) / 4; ++slot) {
        // The storage of a paged selection is an array of 4-byte page slots, and a slot of 0
        // stands for a page that is not in memory. The reads after the loop load the pages again.
        uint32_t v;
        std::memcpy(&v, *S().storage + 4 * slot, 4);
        EXPECT_EQ(0u, v) << "page " << slot << " released";
    }
    EXPECT_EQ(424242, SelectedRecordNumber(2500, kTable));
    EXPECT_EQ(100 + 2999, SelectedRecordNumber(2999, kTable));
}

TEST_F(CurrentSelectionsTest, APageThatCannotBeReadIsZerosAndTheErrorIsReported)
{
    MakePaged(2000);
    // The purge forces the next read to go to the disk. The file is closed before it is removed,
    // because a file that is still open stays readable after its name is gone.
    gEngineDurability.PurgeSelections(1 << 30);
    CloseSelectionFile();
    fs::remove(FilePath());
    // Clearing the error first shows that fnfErr comes from the read below. That read gives 0 and
    // not -1, since position 1500 is still inside the selection.
    SetLastError(noErr);
    EXPECT_EQ(0, SelectedRecordNumber(1500, kTable));
    EXPECT_EQ(fnfErr, LastError());
}

TEST_F(CurrentSelectionsTest, EmptyingAPagedSelectionDeletesItsFile)
{
    // One size fills part of a page and the other exactly two pages. The second round also depends
    // on the first having deleted the file, because a spill onto an existing name is refused.
    for (int32_t n : { 500, 2048 }) {
        MakePaged(n);
        ASSERT_TRUE(fs::exists(FilePath()));
        SetSelectionSize(kTable, 0);
        EXPECT_FALSE(fs::exists(FilePath())) << n;
        EXPECT_EQ(0, S().paged);
        EXPECT_EQ(0, S().count);
        // Leaving the paged form gives up the slot array entirely, unlike an emptied list, which
        // keeps its storage.
        EXPECT_EQ(0, StorageSize());
    }
}

TEST_F(CurrentSelectionsTest, ASpillNeverReplacesAnOldFileOfTheSameName)
{
    testsupport::WriteFileBytes(FilePath(), { 1, 2, 3 });
    // After the refused spill the selection must still be a usable list with its last number in
    // place, and the foreign file's three bytes must be untouched.
    SetSelectionSize(kTable, 2000);
    SetSelectedRecordNumber(1999, kTable, 8);
    EXPECT_EQ(dupFNErr, SpillSelectionToFile(kTable, -1));
    EXPECT_EQ(0, S().paged);
    EXPECT_EQ(8, SelectedRecordNumber(1999, kTable));
    EXPECT_EQ((std::vector<uint8_t> { 1, 2, 3 }), ReadFileBytes(FilePath()));
    SetSelectionSize(kTable, 0);
    EXPECT_TRUE(fs::exists(FilePath())) << "a list owns no file";
}

TEST_F(CurrentSelectionsTest, ProcessEndDeletesItsFiles)
{
    MakePaged(1500);
    ASSERT_TRUE(fs::exists(FilePath()));
    // Afterwards SelectionOf has to hand out a fresh, empty selection for the same table and
    // process, with nothing left of the 1500 numbers.
    ReleaseProcessSelections(kProcess);
    EXPECT_FALSE(fs::exists(FilePath()));
    EXPECT_EQ(0, SelectionOf(kTable)->count) << "a new process starts empty";
}

TEST_F(CurrentSelectionsTest, TruncationByForm)
{
    SetSelectionSize(kTable, 300);
    for (int32_t i = 0; i < 300; ++i)
        SetSelectedRecordNumber(i, kTable, i * 2);
    // The current position is set to something other than 0 so that its reset by the truncation
    // can be seen.
    S().position = 5;
    // 200 numbers need two steps of 512 bytes, so the storage shrinks from 1536 to 1024 bytes.
    // Position 199 keeps its number, 2 x 199 = 398.
    TruncateSelection(kTable, 200);
    EXPECT_EQ(200, S().count);
    EXPECT_EQ(0, S().position);
    EXPECT_EQ(1024, StorageSize());
    EXPECT_EQ(398, SelectedRecordNumber(199, kTable));

    SetSelectionSize(kTable, 0);
    MakePaged(2500);
    // 2500 numbers lie on three pages, and 1024 fill just the first. The slot at byte 8 is the
    // third page's, and it must be 0 once that page is dropped.
    TruncateSelection(kTable, 1024);
    uint32_t slot2;
    std::memcpy(&slot2, *S().storage + 8, 4);
    EXPECT_EQ(0u, slot2);
    EXPECT_EQ(1123, SelectedRecordNumber(1023, kTable));
    EXPECT_EQ(-1, SelectedRecordNumber(1024, kTable));

    SetSelectionSize(kTable, 0);
    ASSERT_TRUE(InstallBitmapSelection(kTable, Bitmap(5000, { 3, 9, 40, 41, 700 })));
    // Records 3, 9 and 40 stay; the bits of 41 and 700 are cleared, so the count and the bitmap
    // agree. Truncating to none then leaves the bitmap form altogether.
    TruncateSelection(kTable, 3);
    EXPECT_EQ(3, S().count);
    EXPECT_EQ(3, CountRecordsInSet(S().storage, kTable)) << "bits after the third are cleared";
    TruncateSelection(kTable, 0);
    EXPECT_EQ(0, S().bitmap);
}

TEST_F(CurrentSelectionsTest, BitmapFormPositionsAndTheLeadingRun)
{
    std::vector<int32_t> records;
    for (int32_t r = 0; r < 64; ++r)
        records.push_back(r);
    for (int32_t r : { 70, 100, 4000 })
        records.push_back(r);
    ASSERT_TRUE(InstallBitmapSelection(kTable, Bitmap(5000, records)));
    // Records 0 to 63 are all set, so within this run a position equals its record number. From
    // position 64 on that no longer holds: 64 is record 70, 65 is record 100 and 66 is record
    // 4000.
    EXPECT_EQ(64, S().leadingRun);
    EXPECT_EQ(67, S().count);
    struct Case {
        int32_t position, record;
    } cases[] = { { 0, 0 }, { 63, 63 }, { 64, 70 }, { 65, 100 }, { 66, 4000 }, { 67, -1 } };
    for (const Case& c : cases)
        EXPECT_EQ(c.record, SelectedRecordNumber(c.position, kTable)) << c.position;
    // A write sets the record's bit whatever the position; the count waits for a size.
    EXPECT_TRUE(SetSelectedRecordNumber(0, kTable, 80));
    EXPECT_EQ(67, S().count);
    // A record number far past the 5000-byte bitmap is refused and does not make the bitmap grow.
    EXPECT_FALSE(SetSelectedRecordNumber(0, kTable, 18000000));
    // Setting the size brings the count up to the 68 bits now set. Record 80 falls between 70 and
    // 100, so it takes position 65 and moves 100 on to 66.
    SetSelectionSize(kTable, 68);
    EXPECT_EQ(80, SelectedRecordNumber(65, kTable));
    // For 40000 slots this gives (5000 + 3) / 2 x 2 = 5002 bytes, the 5000 of the bits plus an
    // extra even word.
    EXPECT_EQ(((kSlots + 7) / 8 + 3) / 2 * 2, StorageSize()) << "resized to the table's slots";
    SetSelectionSize(kTable, 0);
    EXPECT_EQ(0, S().bitmap);
    EXPECT_EQ(4, StorageSize());
}

// A range of positions holds what the whole list holds there, in every form, cut where
// the selection ends.
TEST_F(CurrentSelectionsTest, ARangeOfPositionsIsTheWholeListsSliceInEveryForm)
{
    // The whole list, read once, is the yardstick for the ranges. The cases cover a range running
    // over the end, one starting just past it, an empty one and a negative start.
    auto check = [&](const char* form) {
        SCOPED_TRACE(form);
        const std::vector<int32_t> all = SelectionRecords(kTable);
        const int32_t n = int32_t(all.size());
        struct Range {
            int32_t first, count;
        } ranges[] = { { 0, 1 }, { 0, n }, { 1, 3 }, { n - 2, 5 }, { n / 2, n }, { n, 1 }, { -1, 2 }, { 0, 0 } };
        for (const Range& r : ranges) {
            std::vector<int32_t> expected;
            // A negative first position gives an empty result even when the range reaches into the
            // selection: first -1 with count 2 does not return position 0.
            for (int32_t i = std::max(r.first, 0); r.first >= 0 && i < std::min(n, r.first + r.count); ++i)
                expected.push_back(all[size_t(i)]);
            EXPECT_EQ(expected, SelectionRecordsRange(kTable, r.first, r.count)) << r.first << " " << r.count;
        }
    };
    ASSERT_TRUE(InstallBitmapSelection(kTable, Bitmap(5000, { 0, 1, 2, 9, 17, 255, 256, 4000, 39999 })));
    check("bitmap");
    // The list is out of order and holds a number far above the table's slots, so the list form
    // has to return its numbers unsorted and unfiltered.
    ASSERT_TRUE(SetSelectionRecords(kTable, { 9, 18000001, 0, 44, 3 }));
    check("list");
    // Two full pages and five numbers on a third, so the ranges start and end inside pages as well
    // as at their edges.
    MakePaged(2 * kPagePositions + 5);
    check("paged");
}

TEST_F(CurrentSelectionsTest, WholeListsComeOutOfEveryFormAndGoInAsAList)
{
    ASSERT_TRUE(InstallBitmapSelection(kTable, Bitmap(5000, { 0, 1, 2, 9, 4000 })));
    EXPECT_EQ((std::vector<int32_t> { 0, 1, 2, 9, 4000 }), SelectionRecords(kTable));
    // Replacing the bitmap has to change the form too, as a bitmap could hold neither this order
    // nor the number 18000001.
    ASSERT_TRUE(SetSelectionRecords(kTable, { 9, 18000001, 0 }));
    EXPECT_EQ(0, S().bitmap);
    EXPECT_EQ((std::vector<int32_t> { 9, 18000001, 0 }), SelectionRecords(kTable)) << "in the order given";

    MakePaged(2 * kPagePositions + 5);
    std::vector<int32_t> paged = SelectionRecords(kTable);
    ASSERT_EQ(size_t(2 * kPagePositions + 5), paged.size());
    EXPECT_EQ(100, paged.front());
    EXPECT_EQ(100 + 2 * kPagePositions + 4, paged.back());
    ASSERT_TRUE(SetSelectionRecords(kTable, { 7 }));
    EXPECT_EQ(0, S().paged);
    EXPECT_FALSE(fs::exists(FilePath())) << "the emptied paged form's file is gone";
    EXPECT_EQ(std::vector<int32_t> { 7 }, SelectionRecords(kTable));
    ASSERT_TRUE(SetSelectionRecords(kTable, {}));
    EXPECT_TRUE(SelectionRecords(kTable).empty());
}

TEST_F(CurrentSelectionsTest, SelectionFromASetListsItsRecordsInOrder)
{
    // Records 8 to 15 fill a whole byte, with neighbours on both sides, and 39999 is the last bit
    // of the 5000-byte set.
    std::vector<int32_t> records = { 1, 8, 9, 10, 11, 12, 13, 14, 15, 16, 300, 39999 };
    // Table number 12 + 1024 must fill the same selection as 12: the results of both rounds are
    // read back through kTable.
    for (int16_t table : { kTable, int16_t(kTable + 1024) }) {
        Handle set = Bitmap(kSlots / 8, records);
        SelectionFromSet(set, table);
        ASSERT_EQ(int32_t(records.size()), S().count) << table;
        EXPECT_EQ(0, S().paged);
        for (size_t i = 0; i < records.size(); ++i)
            EXPECT_EQ(records[i], SelectedRecordNumber(int32_t(i), kTable)) << i;
        TbHandleDispose(set);
    }
    // Bits beyond the table's slots are not records.
    Handle wide = Bitmap(kSlots / 8 + 100, { 5, kSlots + 3 });
    SelectionFromSet(wide, kTable);
    EXPECT_EQ(1, S().count);
    TbHandleDispose(wide);
}

// The records of a set come out in order whatever their pattern, full and empty
// words, the top bit of a word, a bound inside a word, and bits past the bound.
struct SetPattern {
    const char* name;
    bool (*has)(int32_t r);
};
const SetPattern kSetPatterns[] = {
    { "every record", [](int32_t) { return true; } },
    { "one in three", [](int32_t r) { return r % 3 == 1; } },
    { "the top bit of each word", [](int32_t r) { return r % 64 == 63; } },
    { "scattered", [](int32_t r) { return (int64_t(r) * 7919) % 10 < 3; } },
    { "runs of words", [](int32_t r) { return (r / 64) % 3 == 0 || r % 97 == 5; } },
    { "only the last slots", [](int32_t r) { return r >= kSlots - 80; } },
};

// The plain reference result: the pattern is asked about each number below the bound in turn, so
// the records come out ascending and free of any word-wise shortcut.
std::vector<int32_t> PatternRecords(const SetPattern& p, int32_t bound)
{
    std::vector<int32_t> records;
    for (int32_t r = 0; r < bound; ++r)
        if (p.has(r))
            records.push_back(r);
    return records;
}

TEST_F(CurrentSelectionsTest, SelectionFromASetHoldsEveryPatternOfBits)
{
    // A bound inside a 64-bit word; the bitmap holds bits past it.
    gEngineDataFile.RecordSlotCount = [](int16_t) { return kSlots - 13; };
    for (const SetPattern& p : kSetPatterns) {
        const std::vector<int32_t> records = PatternRecords(p, kSlots - 13);
        std::vector<int32_t> withBeyond = records;
        // The 13 bits past the bound are set for each pattern, so a count or a list that took the
        // last word whole would come out too long.
        for (int32_t r = kSlots - 13; r < kSlots; ++r)
            withBeyond.push_back(r);
        Handle set = Bitmap(kSlots / 8, withBeyond);
        EXPECT_EQ(int32_t(records.size()), CountRecordsInSet(set, kTable)) << p.name;
        SelectionFromSet(set, kTable);
        TbHandleDispose(set);
        EXPECT_EQ(0, S().paged) << p.name;
        EXPECT_EQ(records, SelectionRecords(kTable)) << p.name;
    }
}

TEST_F(CurrentSelectionsTest, SingleRecordSelection)
{
    SetSelectionSize(kTable, 400);
    // The result has the same 8-byte storage as a list shrunk to one record, although the
    // selection held 400 before.
    SelectSingleRecord(kTable, 31);
    EXPECT_EQ(1, S().count);
    EXPECT_EQ(8, StorageSize());
    EXPECT_EQ(31, SelectedRecordNumber(0, kTable));
}

// A heap too small for the list: the growth spills, and a selection from a set is
// written page by page into its file.
class SmallHeapSelectionsTest : public CurrentSelectionsTest {
protected:
    // 48 KB in place of 4 MB: room for single pages of 4096 bytes, but not for the long lists
    // below in one piece.
    void SetUp() override { StartHeap(48 << 10); }
};

TEST_F(SmallHeapSelectionsTest, ASetTooLargeForMemoryBecomesPaged)
{
    // The odd numbers from 7 to 39999 are 19997 records, 79988 bytes as a list, which is more than
    // the whole heap. Position i holds 7 + 2i.
    std::vector<int32_t> records;
    for (int32_t r = 7; r < kSlots; r += 2)
        records.push_back(r);
    Handle set = Bitmap(kSlots / 8, records);
    SelectionFromSet(set, kTable);
    TbHandleDispose(set);
    ASSERT_EQ(int32_t(records.size()), S().count);
    ASSERT_EQ(1, S().paged);
    // Positions 1023 and 1024 lie on either side of the first page boundary, and the last position
    // is on a page that is only partly filled.
    for (int32_t i : { 0, 1023, 1024, 5000, int32_t(records.size()) - 1 })
        EXPECT_EQ(records[size_t(i)], SelectedRecordNumber(i, kTable)) << i;
    EXPECT_EQ(records[3000], NumberInFile(3000));
}

TEST_F(SmallHeapSelectionsTest, EveryPatternOfBitsIsWrittenPageByPage)
{
    for (const SetPattern& p : kSetPatterns) {
        const std::vector<int32_t> records = PatternRecords(p, kSlots);
        // This skips the top bit of each word, with 625 records, and the last slots, with 80; the
        // other patterns have more than 10000 records each.
        if (records.size() < size_t(2 * kPagePositions))
            continue; // a list that fits stays in memory
        Handle set = Bitmap(kSlots / 8, records);
        SelectionFromSet(set, kTable);
        TbHandleDispose(set);
        ASSERT_EQ(1, S().paged) << p.name;
        EXPECT_EQ(records, SelectionRecords(kTable)) << p.name;
    }
}

TEST_F(SmallHeapSelectionsTest, AFailedGrowthKeepsTheOldCount)
{
    // An empty file already holding the selection file's name makes the spill fail. 30000 numbers
    // need 120000 bytes, so in this heap the growth cannot do without it.
    testsupport::WriteFileBytes(FilePath(), {});
    SetSelectionSize(kTable, 10);
    SetSelectedRecordNumber(9, kTable, 9);
    SetSelectionSize(kTable, 30000);
    EXPECT_EQ(10, S().count) << "the count never exceeds the storage";
    EXPECT_EQ(dupFNErr, LastError());
    EXPECT_EQ(9, SelectedRecordNumber(9, kTable));
    EXPECT_EQ(-1, SelectedRecordNumber(29999, kTable));
}

TEST_F(CurrentSelectionsTest, TransactionRecordsJoinFromTheirBitmap)
{
    StartTransaction(false);
    // Two temporary numbers are reserved but only the second gets an entry, so the set below can
    // name both a held record and one that is merely reserved.
    int32_t first = NextTemporaryRecordNumber(kTable);
    int32_t second = NextTemporaryRecordNumber(kTable);
    ASSERT_EQ(kTemporaryRecordBase, first);
    Handle image = NewCacheHandle(16, kCacheKindTransactionData);
    ASSERT_TRUE(SetTransactionEntry(second, kTable, reinterpret_cast<uintptr_t>(image)));
    // Record 4 is selected beforehand to show that the transaction's records are appended after
    // what is there: the count goes from 1 to 2, and the new record takes position 1.
    SetSelectionSize(kTable, 1);
    SetSelectedRecordNumber(0, kTable, 4);
    // Bit 0: only reserved (-1), bit 1: held, bit 2: beyond the transaction's records.
    Handle bits = Bitmap(8, { 0, 1, 2 });
    AddTransactionRecordsFromSet(bits, kTable);
    EXPECT_EQ(2, S().count);
    EXPECT_EQ(second, SelectedRecordNumber(1, kTable));
    TbHandleDispose(bits);
    CancelTransaction();
}

TEST(RecordBitmapsTest, OperationsStayInsideTheCommonTableBoundedExtent)
{
    EngineDataFileServices saved = gEngineDataFile;
    gEngineDataFile.RecordSlotCount = [](int16_t) { return 40; };
    auto make = [](int32_t bytes, uint8_t fill) {
        Handle h = TbHandleNew(bytes);
        std::memset(*h, fill, size_t(bytes));
        return h;
    };
    auto bytes = [](Handle h) { return std::vector<uint8_t>(*h, *h + TbHandleGetSize(h)); };
    // The lengths differ from each other and from the bound of 40 bits, 5 bytes, so each operation
    // shows where it stops.
    Handle a = make(10, 0xFF), b = make(4, 0x0F);
    // Only the four bytes both sets have are combined, 0xFF without 0x0F being 0xF0; the other six
    // bytes of the longer set stay as they were.
    SetDifference(a, b, 1);
    EXPECT_EQ((std::vector<uint8_t> { 0xF0, 0xF0, 0xF0, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }), bytes(a));
    SetUnion(b, a, 1);
    EXPECT_EQ((std::vector<uint8_t> { 0xFF, 0xFF, 0xFF, 0xFF }), bytes(b));
    ClearRecordBitmap(a, 1); // 40 bits: 3 words
    EXPECT_EQ((std::vector<uint8_t> { 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF }), bytes(a));
    // The shorter set ends at 32 bits, so the count stops there although the table's bound is 40.
    EXPECT_EQ(32, CountRecordsInSet(b, 1));
    EXPECT_EQ(0, CountRecordsInSet(a, 1)) << "bits above the bound do not count";
    // Filling and then inverting leaves no bit set below the bound, so the intersection is empty
    // and the search answers -1. The search in b includes its starting record: from 5 it finds 5.
    FillRecordBitmap(a, 1);
    InvertRecordBitmap(a, 1);
    SetIntersection(a, b, 1);
    EXPECT_EQ(-1, FindNextRecordInSet(a, 0, 1));
    EXPECT_EQ(5, FindNextRecordInSet(b, 5, 1));
    EXPECT_EQ(40, ClampToSetBound(90, 1));
    EXPECT_EQ(0, CountRecordsInSet(nullptr, 1));
    struct Case {
        int32_t bits, bytes;
    } sizes[] = { { 0, 2 }, { 1, 4 }, { 8, 4 }, { 9, 4 }, { 17, 6 }, { 40, 8 }, { 41, 8 }, { 57, 10 } };
    for (const Case& c : sizes) {
        ASSERT_TRUE(ResizeRecordBitmap(a, c.bits));
        EXPECT_EQ(c.bytes, TbHandleGetSize(a)) << c.bits;
    }
    TbHandleDispose(a);
    TbHandleDispose(b);
    gEngineDataFile = saved;
}

TEST(RecordBitmapsTest, BitCountsOfEveryLengthAndPattern)
{
    std::vector<uint8_t> bytes(40);
    for (uint32_t seed : { 0u, 0xFFu, 0x80u, 0x5Au, 0x12345u }) {
        // A seed below 256 repeats one byte through the whole buffer; the larger one gives bytes
        // that differ from place to place.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(seed < 256 ? seed : (seed * (i + 7)) >> (i % 5));
        // The lengths sit on and beside the edges of a byte, of 64 bits and of 128 bits; 320 takes
        // in the whole 40-byte buffer.
        for (int32_t bits : { 0, 1, 7, 8, 9, 63, 64, 65, 127, 128, 129, 200, 320 }) {
            int32_t expected = 0;
            for (int32_t r = 0; r < bits; ++r)
                expected += (bytes[size_t(r / 8)] >> (r % 8)) & 1;
            EXPECT_EQ(expected, CountBits(bytes.data(), bits)) << seed << " " << bits;
        }
    }
}

TEST(RecordBitmapsTest, SetRecordsKeepTheirHeaders)
{
    EngineDataFileServices saved = gEngineDataFile;
    // 16 slots bound the work to the first two bytes after the header. Within them 0xAA and 0x0F
    // meet as 0x0A, while the header and the bytes past the bound keep their old contents.
    gEngineDataFile.RecordSlotCount = [](int16_t) { return 16; };
    Handle a = TbHandleNew(kSetRecordHeader + 4), b = TbHandleNew(kSetRecordHeader + 4);
    std::memset(*a, 0xAA, kSetRecordHeader + 4);
    std::memset(*b, 0x0F, kSetRecordHeader + 4);
    SetRecordIntersection(a, b, 1);
    EXPECT_EQ(0xAA, uint8_t((*a)[0]));
    EXPECT_EQ(0x0A, uint8_t((*a)[kSetRecordHeader]));
    EXPECT_EQ(0xAA, uint8_t((*a)[kSetRecordHeader + 2])) << "past the 16-record bound";
    ClearSetRecordBits(b, 1);
    EXPECT_EQ(0x0F, uint8_t((*b)[kSetRecordHeader - 1]));
    EXPECT_EQ(0, (*b)[kSetRecordHeader + 1]);
    TbHandleDispose(a);
    TbHandleDispose(b);
    gEngineDataFile = saved;
}

} // namespace
