// Transactions of a process: slots of the maps, the transaction file and spilled
// images, validation through the saving code (a recording stand-in that refuses a
// duplicate name), cancellation and running out of memory.
#include "engine/records/Transactions.h"

#include "engine/records/CachePurge.h"
#include "tests/engine/records/DurableFileFixture.h"
#include "tests/host/ScopedEnv.h"
#include "app/Scheduler.h"

#include <filesystem>
#include <set>
#include <sys/stat.h>

namespace {

using durable::DurableFileFixture;

constexpr int16_t kDuplicate = -9998;

class TransactionsTest : public DurableFileFixture {
protected:
    void SetUp() override
    {
        DurableFileFixture::SetUp();
        Sched().current = 1; // the tests act as process 1
        env.Set("XDG_CACHE_HOME", (dir.path() / "cache").string());
        env.Set("XDG_RUNTIME_DIR", (dir.path() / "run").string());
        // The saving code as validation calls it: a new record gets the next number,
        // a name already saved is refused as a duplicate key.
        gEngineDurability.SaveNewRecord = [this](int16_t table) {
            calls.push_back("new");
            // One above the highest number in use, or 1 when there is none. With records 1 and 2
            // left after 3 was deleted, the next new record is 3 again.
            int32_t number = places.empty() ? 1 : places.rbegin()->first + 1;
            if (!SaveCurrent(table, number))
                return false;
            // Set only after the save went through, so a refused record does not take the number.
            TableState(table).currentRecord = number;
            return true;
        };
        gEngineDurability.SaveModifiedRecord = [this](int16_t table, Handle previous) {
            // The two texts tell whether validation handed over the image from before the change.
            calls.push_back(previous != nullptr ? "modified" : "modified without previous");
            return SaveCurrent(table, TableState(table).currentRecord);
        };
        gEngineDurability.DeleteRecord = [this](int16_t, int32_t record) {
            calls.push_back("delete " + std::to_string(record));
            // The name goes with the place; otherwise a later record could not take the name of a
            // deleted one.
            places.erase(record);
            names.erase(record);
            // Drops the cached copy too, so that a later load cannot be answered from the cache.
            DropCachedRecord(record, 1);
            return true;
        };
        gEngineDurability.SetOK = [this](bool ok) { this->ok = ok; };
    }

    // The transactions are dropped while process 1 is still current and before the base fixture
    // takes its file away.
    void TearDown() override
    {
        DropTransactions();
        UnloadRecord(-1);
        Sched().current = 0;
        DurableFileFixture::TearDown();
    }

    // Reads the loaded image: field 2 is the name, with a length byte in front that is skipped,
    // and field 1 the value. A record is not compared with itself, so saving record 1 again under
    // its own name is no duplicate.
    bool SaveCurrent(int16_t table, int32_t number)
    {
        std::vector<uint8_t> a, v;
        GetRecordFieldBytes(TableState(table).image, 2, a);
        GetRecordFieldBytes(TableState(table).image, 1, v);
        std::string name(a.begin() + 1, a.end());
        for (const auto& [record, saved] : names)
            if (record != number && saved == name) {
                // Reporting and returning false are both needed: the tests look for the code in
                // the process's pending error as well as in the result.
                ReportEngineError(kDuplicate);
                return false;
            }
        int32_t value;
        std::memcpy(&value, v.data(), 4);
        SaveNamed(number, value, name);
        return true;
    }
    // Keeps `names` in step with the file. A record stored through Save alone would be unknown to
    // the duplicate check.
    void SaveNamed(int32_t number, int32_t value, const std::string& name)
    {
        Save(number, value, name);
        names[number] = name;
    }

    // A record image stored into the transaction's maps.
    Handle Image(int32_t value, const std::string& name, int32_t record)
    {
        Handle h = CachedBlock(Stored(value, name, record), 0, 0);
        // The first four bytes are where the tests later read the image's offset in the
        // transaction file; a fresh image starts with 0.
        std::memset(*h, 0, 4);
        return h;
    }
    void Put(int32_t record, int32_t value, const std::string& name)
    {
        // The handle itself is the slot's value. It is even, which tells it from a spilled slot,
        // which is odd.
        ASSERT_TRUE(SetTransactionEntry(record, 1, reinterpret_cast<uintptr_t>(Image(value, name, record))));
    }

    ScopedEnv env;
    std::map<int32_t, std::string> names;
    std::vector<std::string> calls;
    bool ok = true;
};

TEST_F(TransactionsTest, TemporaryNumbersAndASecondStart)
{
    StartTransaction(false);
    EXPECT_TRUE(InTransaction());
    EXPECT_EQ(18000000, NextTemporaryRecordNumber(1));
    EXPECT_EQ(18000001, NextTemporaryRecordNumber(1));
    StartTransaction(true); // inside one already: nothing
    // Had the second start counted, its `true` would show here as owner 1, as it does after the
    // restart below.
    EXPECT_EQ(0, TransactionOwner());
    EXPECT_EQ(kSlotDeleted, ReadTransactionImage(18000000, 1)) << "given, not saved";
    // A number once given out is not given again within the transaction, even though nothing was
    // saved under it.
    EXPECT_EQ(18000002, NextTemporaryRecordNumber(1));
    CancelTransaction();
    EXPECT_FALSE(InTransaction());
    StartTransaction(true);
    EXPECT_EQ(18000000, NextTemporaryRecordNumber(1)) << "a new transaction numbers afresh";
    EXPECT_EQ(1, TransactionOwner());
    CancelTransaction();
    EXPECT_EQ(0, TransactionOwner());
}

TEST_F(TransactionsTest, SpilledImagesReadBackAndASecondSaveKeepsThePlace)
{
    StartTransaction(false);
    Put(5, 50, "five");
    Put(6, 60, "six");
    EXPECT_GT(PurgeCache(1 << 30), 0);
    // Asked with a negative number, the slot comes back as it stands, spilled or not; the positive
    // number further down reads the image back into memory.
    uint64_t slot5 = ReadTransactionImage(-5, 1);
    ASSERT_EQ(1u, slot5 & 1) << "spilled: an odd slot";
    std::string file = TransactionFilePath(1);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ("$1$.trs", std::filesystem::path(file).filename().string());
    struct stat st {};
    ASSERT_EQ(0, stat(file.c_str(), &st));
    // File and folder are open to their owner alone, since record contents are written there.
    EXPECT_EQ(0600u, st.st_mode & 0777);
    ASSERT_EQ(0, stat(std::filesystem::path(file).parent_path().c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777);

    // Read back whole.
    uint64_t back = ReadTransactionImage(5, 1);
    ASSERT_EQ(0u, back & 1);
    Handle h = reinterpret_cast<Handle>(uintptr_t(back));
    std::vector<uint8_t> stored = Stored(50, "five", 5);
    ASSERT_EQ(int32_t(stored.size()) + kCachedRecordHeader, GetCacheHandleSize(h));
    EXPECT_EQ(0, std::memcmp(*h + kCachedRecordHeader, stored.data(), stored.size()));
    int32_t offset;
    std::memcpy(&offset, *h, 4);
    // A spilled slot is the offset plus 1, which makes it odd: an image at offset 4096 has slot
    // 4097. The image that was read back remembers that offset.
    EXPECT_EQ(int32_t(slot5 - 1), offset);

    // Saved again: one slot, and the new image knows where the old one went.
    uint64_t slot6 = ReadTransactionImage(-6, 1);
    // Image leaves the offset of the new image at 0; the old place expected below is carried over
    // when the entry is set.
    Put(6, 61, "six again");
    uint64_t now6 = ReadTransactionImage(-6, 1);
    ASSERT_EQ(0u, now6 & 1);
    std::memcpy(&offset, *reinterpret_cast<Handle>(uintptr_t(now6)), 4);
    EXPECT_EQ(int32_t(slot6 - 1), offset);

    CancelTransaction();
    EXPECT_FALSE(std::filesystem::exists(file)) << "the file goes with the transaction";
}

// One transaction holds each kind of entry: a changed record, a deleted one, new ones, a new one
// with a name already taken and one both created and deleted. The refused record comes before
// "dan", so the test shows that validation goes on after a refusal.
TEST_F(TransactionsTest, ValidationWritesEveryOtherRecordAroundADuplicate)
{
    SaveNamed(1, 10, "ann");
    SaveNamed(2, 20, "bob");
    SaveNamed(3, 30, "cy");
    Flush();
    StartTransaction(false);
    ASSERT_TRUE(GotoRecord(1, 1)); // locked while the transaction lasts
    UnloadRecord(-1);
    Put(1, 11, "ann2");
    ASSERT_TRUE(SetTransactionEntry(3, 1, kSlotDeleted));
    int32_t cat = NextTemporaryRecordNumber(1);
    Put(cat, 40, "cat");
    int32_t dup = NextTemporaryRecordNumber(1);
    // Record 2 still has this name and is not part of the transaction, so the save must be
    // refused.
    Put(dup, 50, "bob");
    int32_t gone = NextTemporaryRecordNumber(1);
    Put(gone, 60, "created and deleted");
    // Created and deleted in the same transaction, it must cause neither a save nor a deletion.
    ASSERT_TRUE(SetTransactionEntry(gone, 1, kSlotDeleted));
    int32_t dan = NextTemporaryRecordNumber(1);
    Put(dan, 70, "dan");
    EXPECT_EQ(1, RecordLocker(1, 1));

    EXPECT_EQ(kDuplicate, ValidateTransaction(true));
    EXPECT_FALSE(ok);
    EXPECT_EQ(kDuplicate, CurrentEngineProcess().pendingError);
    // "modified" is record 1, "delete 3" is "cy", and the three "new" are "cat", the refused "bob"
    // and "dan". The entry `gone` leaves no trace.
    EXPECT_EQ((std::vector<std::string> { "modified", "delete 3", "new", "new", "new" }), calls);
    EXPECT_FALSE(InTransaction());
    EXPECT_EQ(0, RecordLocker(1, 1)) << "locks end with the transaction";
    std::set<std::string> names;
    for (const auto& [record, place] : places)
        names.insert(Load(record).second);
    EXPECT_EQ((std::set<std::string> { "ann2", "bob", "cat", "dan" }), names);
    EXPECT_EQ(0, ReadTransactionImage(-1, 1)) << "the maps are gone";
    StartTransaction(false);
    EXPECT_TRUE(InTransaction()) << "a transaction after a validation";
    CancelTransaction();
    EXPECT_FALSE(InTransaction());
}

TEST_F(TransactionsTest, ANewCurrentRecordKeepsItsPlaceAfterValidationAndCancellation)
{
    // The validating round comes first and really saves "eve". The second round uses the same name
    // but is cancelled, so the duplicate check is not reached.
    for (bool validate : { true, false }) {
        SCOPED_TRACE(validate ? "validate" : "cancel");
        StartTransaction(false);
        ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
        int32_t number = NextTemporaryRecordNumber(1);
        ProcessTableState& s = TableState(1);
        int32_t value = 5;
        SetRecordFieldBytes(s.image, 1, &value, 4);
        const uint8_t name[] = { 3, 'e', 'v', 'e' };
        SetRecordFieldBytes(s.image, 2, name, 4);
        s.currentRecord = number;
        // The state as after a save inside the transaction. The cancel has to undo it: modified
        // becomes 1 again and both fields count as changed, or the loaded values would pass for
        // saved ones.
        s.modified = 0;
        Put(number, 5, "eve");
        if (validate) {
            EXPECT_EQ(0, ValidateTransaction(true));
            EXPECT_TRUE(ok);
            EXPECT_GE(TableState(1).currentRecord, 1) << "its real number";
            EXPECT_LT(TableState(1).currentRecord, kTemporaryRecordBase);
        } else {
            CancelTransaction();
            ProcessTableState& after = TableState(1);
            EXPECT_EQ(kRecordNew, after.currentRecord);
            EXPECT_EQ(1, after.modified);
            EXPECT_EQ(0, after.readOnly);
            EXPECT_TRUE(FieldChanged(after.image, 1));
            EXPECT_TRUE(FieldChanged(after.image, 2));
        }
        UnloadRecord(1);
    }
}

TEST_F(TransactionsTest, ItsRecordsStayLockedUntilTheCancelWhichKeepsTheLoadedCurrentOne)
{
    for (int32_t n : { 5, 6, 7 })
        SaveNamed(n, n * 10, "r" + std::to_string(n));
    StartTransaction(false);
    // Three locks but entries for 5 and 6 only, so the unlocking below takes the count from 3 to
    // 2.
    for (int32_t n : { 5, 6, 7 })
        ASSERT_TRUE(LockRecord(1, n));
    Put(5, 51, "r5");
    ASSERT_TRUE(SetTransactionEntry(6, 1, kSlotDeleted));
    // Unlocked by hand as an unload does: only the record without an entry goes.
    for (int32_t n : { 5, 6, 7 })
        UnlockRecord(n, 1);
    EXPECT_EQ(1, RecordLocker(1, 5)) << "saved in the transaction";
    EXPECT_EQ(1, RecordLocker(1, 6)) << "deleted in the transaction";
    EXPECT_EQ(0, RecordLocker(1, 7));
    EXPECT_EQ(2, TableState(1).lockCount);

    // The transaction's image of 5 as the loaded, writable current record.
    ASSERT_TRUE(GotoRecord(5, 1));
    ASSERT_EQ(0, TableState(1).readOnly);
    CancelTransaction();
    // Record 5 has a second reason to stay locked, the loaded image, which outlives the
    // transaction; the unload below then gives up the last lock.
    EXPECT_EQ(1, RecordLocker(1, 5)) << "still loaded for writing";
    EXPECT_EQ(0, RecordLocker(1, 6));
    UnloadRecord(1);
    EXPECT_EQ(0, RecordLocker(1, 5));
    EXPECT_EQ(0, TableState(1).lockCount);
}

TEST_F(TransactionsTest, RunningOutOfMemoryCancelsAtValidation)
{
    StartTransaction(false);
    Put(1, 1, "lost");
    TransactionOutOfMemory();
    // Running out of memory gives up the whole transaction, unlike a duplicate, which loses only
    // its own record.
    EXPECT_EQ(kTransactionOutOfMemory, ValidateTransaction(true));
    EXPECT_FALSE(ok);
    EXPECT_FALSE(InTransaction());
    EXPECT_TRUE(calls.empty()) << "nothing written";
    EXPECT_EQ(0, ReadTransactionImage(-1, 1));
}

TEST_F(TransactionsTest, ADatabaseTemporaryFolderGetsAPrivateFolderInside)
{
    std::filesystem::path shared = dir.path() / "tmpf";
    std::filesystem::create_directories(shared);
    // Replaces the permissions outright, so the result does not depend on the umask of the run;
    // the folder is accepted only when closed to others.
    std::filesystem::permissions(shared, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    gEngineDurability.TemporaryFolder = [shared] { return shared.string(); };
    std::string folder = GetTemporaryFolder();
    ASSERT_EQ(shared.string(), std::filesystem::path(folder).parent_path().string());
    struct stat st {};
    ASSERT_EQ(0, stat(folder.c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777);
    EXPECT_EQ(folder, GetTemporaryFolder()) << "made once";
    // A folder open to others is not used.
    std::filesystem::permissions(shared, std::filesystem::perms::all, std::filesystem::perm_options::replace);
    EXPECT_NE(shared.string(), std::filesystem::path(GetTemporaryFolder()).parent_path().string());
    std::filesystem::permissions(shared, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
}

} // namespace
