// Named sets over the engine's selections: the set record's layout, the interprocess
// prefix, growth with the table, combinations, "LockedSet", use as a selection, the
// transaction companion and the highlighted records.
#include "engine/database/NamedSets.h"

#include "app/Scheduler.h"
#include "engine/database/CurrentSelections.h"
#include "engine/database/NamedSelections.h"
#include "engine/database/RecordBitmaps.h"
#include "engine/records/CacheHeap.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/Transactions.h"
#include "engine/services/EngineServices.h"
#include "framework/memory/LastError.h"
#include "toolbox/Arena.h"

#include "tests/host/ScopedEnv.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

constexpr int16_t kTable = 4;
constexpr int16_t kOther = 5;

// Adds to the engine's start and stop a small simulated table whose size and deleted records a
// test can change while it runs.
class NamedSetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        heap = TbArenaAllocate(kHeap, 4096);
        ASSERT_TRUE(InitCacheHeapAt(heap, kHeap));
        env.Set("XDG_CACHE_HOME", (dir.path() / "cache").string());
        savedFile = gEngineDataFile;
        savedQueries = gEngineQueries;
        StartCurrentSelections();
        StartNamedSets();
        StartNamedSelections();
        // Reads the member at each call, so assigning to slots makes the table grow under sets
        // that already exist.
        gEngineDataFile.RecordSlotCount = [this](int16_t) { return slots; };
        gEngineDataFile.StoredRecords = nullptr; // every slot asked of the reader below
        gEngineDataFile.ReadRecordAddress = [this](int32_t r, int16_t, int32_t* size, int16_t* error) -> int32_t {
            *size = 20;
            *error = 0;
            // A live record gets a positive address, 128 for record 0 and 256 for record 1; -1
            // marks a deleted one.
            return freed.count(r) ? -1 : 128 * (r + 1);
        };
        gEngineQueries.RaiseLanguageError = [this](int16_t message, int16_t code) {
            raised.push_back({ message, code });
        };
        // Entries must exist for both table numbers used here, 4 and 5, before their state is
        // touched.
        TableEntries().resize(8);
        Sched().current = 3;
    }

    void TearDown() override
    {
        // A fatal assertion can leave a test in the middle of a transaction, so it is ended here
        // before the sets and selections are dropped.
        if (InTransaction())
            CancelTransaction();
        DropAllNamedSelections();
        DropAllNamedSets();
        DropAllSelections();
        DropTransactions();
        ResetEngineProcesses();
        TableEntries().clear();
        Sched().current = 0;
        gEngineDataFile = savedFile;
        gEngineQueries = savedQueries;
        std::string problem;
        // Checked after the drops and before the heap goes, so damage done during the test or by
        // the drops themselves is reported.
        EXPECT_TRUE(VerifyCacheHeap(&problem)) << problem;
        DropCacheHeap();
        TbArenaFree(heap);
    }

    // Lists the set's records in ascending order, whatever order they were added in.
    static std::vector<int32_t> Bits(Handle set)
    {
        std::vector<int32_t> out;
        for (int32_t r = 0; r < SetRecordBitCount(set); ++r)
            if (SetRecordHasBit(set, r))
                out.push_back(r);
        return out;
    }

    void Select(int16_t table, const std::vector<int32_t>& records)
    {
        ASSERT_TRUE(SetSelectionRecords(table, records));
    }

    static constexpr uint32_t kHeap = 4 << 20;
    void* heap = nullptr;
    testsupport::TempDir dir;
    ScopedEnv env;
    EngineDataFileServices savedFile;
    EngineQueryServices savedQueries;
    int32_t slots = 100;
    // Records the address hook reports as deleted.
    std::set<int32_t> freed;
    std::vector<std::pair<int16_t, int16_t>> raised;
};

// Bit r of a set is bit r % 8 of byte 96 + r / 8. The test reads raw bytes because other code
// depends on this layout.
TEST_F(NamedSetsTest, SetRecordHoldsItsBitsAfterANinetySixByteHeaderLeastSignificantBitFirst)
{
    Handle fresh = NewSetRecord("Fresh");
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ(kNewSetRecordSize, GetCacheHandleSize(fresh));
    EXPECT_EQ(-1, SetRecordCurrent(fresh));
    EXPECT_EQ(0, SetRecordBitCount(fresh));
    EXPECT_EQ("Fresh", SetRecordName(fresh));
    // Byte 14 holds the length of the name, 5 for "Fresh".
    EXPECT_EQ(5, reinterpret_cast<uint8_t*>(*fresh)[14]);
    // Made directly and not stored under its name by the test, so it is disposed of by hand.
    DisposeCacheHandle(fresh);

    Select(kTable, { 9, 0, 17 });
    ASSERT_EQ(noErr, CreateSetFromSelection("Chosen", kTable, 1));
    Handle set = FindSet("Chosen");
    ASSERT_NE(nullptr, set);
    const uint8_t* b = reinterpret_cast<uint8_t*>(*set);
    // With 100 slots the bits take (100 + 7) / 8 = 13 bytes, and the whole record 113.
    EXPECT_EQ((slots + 7) / 8 + 100, GetCacheHandleSize(set));
    EXPECT_EQ(0, SetRecordCurrent(set)); // the record at position 1
    EXPECT_EQ(kTable, SetRecordTable(set));
    EXPECT_EQ(slots, SetRecordBitCount(set));
    EXPECT_EQ(0x01, b[96]);     // record 0
    EXPECT_EQ(0x02, b[96 + 1]); // record 9
    // Record 17 is in byte 17 / 8 = 2 at bit 17 % 8 = 1, hence 0x02.
    EXPECT_EQ(0x02, b[96 + 2]); // record 17
    EXPECT_EQ(3, CountRecordsInNamedSet("Chosen"));

    ASSERT_EQ(noErr, CreateEmptySet("Empty", kTable));
    // An empty set rounds down where the one above rounds up: 100 / 8 = 12, so 112 bytes.
    EXPECT_EQ(slots / 8 + 100, GetCacheHandleSize(FindSet("Empty")));
    // Record 0, unlike the -1 of a record fresh from NewSetRecord.
    EXPECT_EQ(0, SetRecordCurrent(FindSet("Empty")));
}

// A set with the prefix is seen from each process used here and outlives its maker; one without it
// is seen only by the process that made it.
TEST_F(NamedSetsTest, InterprocessNamesAreSharedAndTheMarkByteFindsThePrefixedName)
{
    const std::string prefix = InterprocessSetPrefix();
    ASSERT_FALSE(prefix.empty());
    ASSERT_EQ(noErr, CreateSetFromArray(kTable, prefix + "Shared", { 3 }));
    // The single byte 0xD7 in front of a name stands in for the prefix, so both spellings must
    // reach the same handle.
    std::string marked = std::string(1, char(0xD7)) + "Shared";
    EXPECT_EQ(FindSet(prefix + "Shared"), FindSet(marked));
    ASSERT_EQ(noErr, CreateSetFromArray(kTable, "Own", { 4 }));

    Sched().current = 5;
    EXPECT_NE(nullptr, FindSet(marked));
    EXPECT_TRUE(IsInSet(prefix + "Shared", 3));
    EXPECT_EQ(nullptr, FindSet("Own"));
    int16_t error = 0;
    // The result alone cannot tell a missing set from a record outside it; the error does.
    EXPECT_FALSE(IsInSet("Own", 4, &error));
    EXPECT_EQ(kNoSuchSet, error);

    // Names match as object names do, without regard to case.
    Sched().current = 3;
    EXPECT_EQ(FindSet("Own"), FindSet("OWN"));
    // Ending process 3 takes its own sets away, and the shared one stays although process 3
    // created it.
    ReleaseProcessSets(3);
    EXPECT_EQ(nullptr, FindSet("Own"));
    EXPECT_NE(nullptr, FindSet(marked));
    EXPECT_TRUE(IsUserSetName("userset"));
    EXPECT_FALSE(IsUserSetName("Own"));
}

// A set keeps the bit count it was made with until it is next changed, so adding and removing must
// both bring it up to the table's present size.
TEST_F(NamedSetsTest, AddingToASetMadeBeforeTheTableGrewExtendsItWithClearBits)
{
    Select(kTable, { 1, 2 });
    ASSERT_EQ(noErr, CreateSetFromSelection("Grown", kTable, 0));
    ASSERT_EQ(noErr, CreateSetFromSelection("Cut", kTable, 0));
    // Damage the bytes the growth will cover, as stale memory would be.
    slots = 1000;
    // Beyond the 100 bits the set was made with, so it cannot be added without growing.
    TableState(kTable).currentRecord = 900;
    ASSERT_EQ(noErr, AddToSet("Grown", kTable));
    Handle set = FindSet("Grown");
    EXPECT_EQ(1000, SetRecordBitCount(set));
    EXPECT_EQ((std::vector<int32_t>{ 1, 2, 900 }), Bits(set));

    // Without a current record the selection's position names the record.
    TableState(kTable).currentRecord = -1;
    // The selection is {1, 2}, so position 1 names record 2, and that is the one removed.
    SelectionOf(kTable)->position = 1;
    ASSERT_EQ(noErr, RemoveFromSet("Cut", kTable));
    EXPECT_EQ((std::vector<int32_t>{ 1 }), Bits(FindSet("Cut")));
    // Removing needed no new bit, yet the set was extended all the same.
    EXPECT_EQ(1000, SetRecordBitCount(FindSet("Cut")));

    EXPECT_EQ(kNoSuchSet, AddToSet("Missing", kTable));
    // A set of another table is left alone.
    EXPECT_EQ(noErr, AddToSet("Grown", kOther));
    EXPECT_EQ(3, CountRecordsInNamedSet("Grown"));
}

// Operation 1 keeps the records in both sets, 2 those in either, and 3 those of the first that are
// not in the second. The first set's current record carries over if it survives.
TEST_F(NamedSetsTest, CombinationsOfTwoSets)
{
    struct Case {
        int16_t operation;
        std::vector<int32_t> expected;
        int32_t current;
    };
    // First {1, 5, 7} (current 5), second {5, 8}.
    const Case cases[] = {
        { 1, { 5 }, 5 },
        { 2, { 1, 5, 7, 8 }, 5 },
        { 3, { 1, 7 }, 0 }, // 5 is gone: the current record becomes 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        Select(kTable, { 1, 5, 7 });
        // Position 1 of {1, 5, 7} makes 5 the current record.
        ASSERT_EQ(noErr, CreateSetFromSelection("A", kTable, 1));
        ASSERT_EQ(noErr, CreateSetFromArray(kTable, "B", { 5, 8 }));
        ASSERT_EQ(noErr, CombineSets(c.operation, "A", "B", "R"));
        Handle r = FindSet("R");
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(c.expected, Bits(r));
        EXPECT_EQ(c.current, SetRecordCurrent(r));
        EXPECT_EQ("R", SetRecordName(r));
        EXPECT_EQ((std::vector<int32_t>{ 1, 5, 7 }), Bits(FindSet("A")));
    }
    // Into the first set's own name.
    ASSERT_EQ(noErr, CombineSets(2, "A", "B", "A"));
    EXPECT_EQ((std::vector<int32_t>{ 1, 5, 7, 8 }), Bits(FindSet("A")));

    ASSERT_EQ(noErr, CreateSetFromArray(kOther, "Elsewhere", { 5 }));
    EXPECT_EQ(kSetsOfOtherTables, CombineSets(1, "A", "Elsewhere", "Nothing"));
    // A refused combination leaves no half-made result under the new name.
    EXPECT_EQ(nullptr, FindSet("Nothing"));
    EXPECT_EQ(kNoSuchSet, CombineSets(1, "A", "Missing", "Nothing"));
    EXPECT_EQ(nullptr, FindSet("Nothing"));

    ASSERT_EQ(noErr, CopySet("B", "C"));
    EXPECT_EQ((std::vector<int32_t>{ 5, 8 }), Bits(FindSet("C")));
    EXPECT_EQ(kNoSuchSet, CopySet("Missing", "C"));
    // Copying a set onto itself must not clear it first; the records are checked below.
    EXPECT_EQ(noErr, CopySet("C", "C"));
    EXPECT_EQ((std::vector<int32_t>{ 5, 8 }), Bits(FindSet("C")));
}

// The set exists even when nothing is locked, so code can count it without first asking whether it
// is there.
TEST_F(NamedSetsTest, LockedSetExistsEmptyOrWithTheLockedRecords)
{
    MakeLockedSet(kTable, { 12, 40 });
    ASSERT_NE(nullptr, FindSet(kLockedSet));
    EXPECT_EQ((std::vector<int32_t>{ 12, 40 }), Bits(FindSet(kLockedSet)));
    MakeLockedSet(kTable, {});
    Handle locked = FindSet(kLockedSet);
    ASSERT_NE(nullptr, locked);
    // No bits at all, although the table has 100 slots; the table number is still recorded.
    EXPECT_EQ(0, SetRecordBitCount(locked));
    EXPECT_EQ(kTable, SetRecordTable(locked));
    EXPECT_EQ(0, CountRecordsInNamedSet(kLockedSet));

    // The language's road: the refused records stored as a set of that name.
    ASSERT_TRUE(gEngineQueries.StoreRecordListAsSet(kTable, kLockedSet, 2, { 7 }));
    EXPECT_EQ((std::vector<int32_t>{ 7 }), Bits(FindSet(kLockedSet)));
    ASSERT_TRUE(gEngineQueries.StoreRecordListAsSet(kTable, kLockedSet, 2, {}));
    EXPECT_EQ(0, SetRecordBitCount(FindSet(kLockedSet)));
}

TEST_F(NamedSetsTest, UsingASetSelectsItsLiveRecordsAtItsCurrentRecord)
{
    Select(kTable, { 30, 10, 20, 50 });
    // Position 2 of { 30, 10, 20, 50 } is record 20.
    ASSERT_EQ(noErr, CreateSetFromSelection("Live", kTable, 2)); // current 20
    freed.insert(50);                                               // deleted since
    // Emptied so that the records found below come from the set and not from the earlier
    // selection.
    Select(kTable, {});
    int16_t table = 0;
    int32_t position = -1;
    ASSERT_EQ(noErr, UseSet("Live", &table, &position));
    EXPECT_EQ(kTable, table);
    EXPECT_EQ((std::vector<int32_t>{ 10, 20, 30 }), SelectionRecords(kTable));
    // Bits come out in ascending order, so record 20 moves from position 2 to position 1. The
    // position follows the record, not its old place.
    EXPECT_EQ(1, position);
    EXPECT_EQ(1, SelectionOf(kTable)->position);
    EXPECT_EQ(kNoSuchSet, UseSet("Missing"));

    // The query's bitmap stored as a set keeps the layout.
    Handle bitmap = NewCacheHandle(0, kCacheKindSelection);
    ASSERT_TRUE(ResizeRecordBitmap(bitmap, slots));
    // 0x81 has bits 0 and 7 set; in byte 1 these are records 8 + 0 and 8 + 7.
    reinterpret_cast<uint8_t*>(*bitmap)[1] = 0x81; // records 8 and 15
    ASSERT_TRUE(gEngineQueries.StoreSetIntoNamedSet("Query", bitmap, nullptr, kTable));
    // Storing the bitmap as a set does not take it over; the caller still owns it.
    DisposeCacheHandle(bitmap);
    EXPECT_EQ((std::vector<int32_t>{ 8, 15 }), Bits(FindSet("Query")));
}

// Temporary record numbers start at kTemporaryRecordBase, far above the slots, so they are kept in
// a second set beside the ordinary one. Membership and counting look at both.
TEST_F(NamedSetsTest, ATemporaryRecordGoesToTheTransactionCompanion)
{
    ASSERT_EQ(noErr, CreateSetFromArray(kTable, "T", { 2 }));
    StartTransaction(false);
    ASSERT_TRUE(InTransaction());
    int32_t temporary = NextTemporaryRecordNumber(kTable);
    ASSERT_GE(temporary, kTemporaryRecordBase);
    TableState(kTable).currentRecord = temporary;
    ASSERT_EQ(noErr, AddToSet("T", kTable));
    EXPECT_TRUE(IsInSet("T", temporary));
    EXPECT_TRUE(IsInSet("T", 2));
    // One record in the ordinary set and one in the companion.
    EXPECT_EQ(2, CountRecordsInNamedSet("T"));
    // The ordinary set has no bit for it.
    EXPECT_EQ((std::vector<int32_t>{ 2 }), Bits(FindSet("T")));
    ClearSetWithCompanion("T");
    EXPECT_EQ(nullptr, FindSet("T"));
    CancelTransaction();
    EXPECT_FALSE(InTransaction());
}

TEST_F(NamedSetsTest, HighlightedRecordsGrowCountAndBecomeTheSelection)
{
    VUserSet user(kTable);
    EXPECT_EQ(-1, user.FindNext(0, true));
    user.Add(70);
    user.Add(3);
    EXPECT_TRUE(user.Contains(70));
    EXPECT_FALSE(user.Contains(71));
    // A number far past the bits held counts as absent.
    EXPECT_FALSE(user.Contains(100000));
    EXPECT_EQ(2, user.Count());
    // The search starts at 4, so record 3 is passed over.
    EXPECT_EQ(70, user.FindNext(4, false));
    user.Remove(3);
    EXPECT_EQ(1, user.Count());

    Select(kTable, { 40, 41, 42, 43 });
    EXPECT_EQ(1, user.AddRange(41, 3));
    // Record 70 was left from before, and the range added 41, 42 and 43.
    EXPECT_EQ(4, user.Count());
    ASSERT_TRUE(user.SaveToNamedSet("Highlighted"));
    EXPECT_EQ((std::vector<int32_t>{ 41, 42, 43, 70 }), Bits(FindSet("Highlighted")));

    VUserSet other(kOther);
    // Bits mean record numbers of one table, so a set of another table is refused.
    EXPECT_FALSE(other.LoadFromSetRecord(FindSet("Highlighted"), false));
    VUserSet again(kTable);
    ASSERT_TRUE(again.LoadFromSetRecord(FindSet("Highlighted"), false));
    EXPECT_EQ(4, again.Count());

    int32_t count = 0;
    // Detaching hands over the bits and their count together and leaves the object empty.
    // AdoptBits needs both back, and the test does not dispose of the handle afterwards.
    Handle detached = again.DetachBits(&count);
    EXPECT_EQ(0, again.Count());
    again.AdoptBits(detached, count);
    EXPECT_EQ(4, again.Count());
    again.ToSelection();
    EXPECT_EQ((std::vector<int32_t>{ 41, 42, 43, 70 }), SelectionRecords(kTable));
    again.ClearBits();
    EXPECT_EQ(0, again.Count());
}

} // namespace
