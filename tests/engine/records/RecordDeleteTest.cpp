// Deleting records through the real saving, transaction and lock code: free numbers,
// records held by another process, the delete group, cascades that refuse, delete,
// loop back or run inside the caller's transaction, the free list and erase lists;
// and one save inside a real transaction.
#include "engine/records/RecordDelete.h"

#include "tests/engine/records/TablesFixture.h"

namespace {

using enginetest::TablesFixture;

constexpr uint16_t kIndexed = kFieldFlagIndexed;
// The flags of a field whose relation takes part in deletion; the cascade cases add the refusing
// flag or leave deletion control out.
constexpr uint16_t kCascade = kFieldFlagIndexed | kFieldFlagAutoMany | kFieldFlagDeletionControl;

class RecordDeleteTest : public TablesFixture {
protected:
    // Loads the record and reads field 1 from the table's current image, so it shows what is
    // stored, not what an index says. A field that is not 4 bytes long gives 0, and the record is
    // unloaded again so that the table is not left with it loaded.
    int32_t Value(int16_t table, int32_t record)
    {
        EXPECT_TRUE(GotoRecord(record, table));
        std::vector<uint8_t> bytes;
        int32_t v = 0;
        if (GetRecordFieldBytes(TableState(table).image, 1, bytes) && bytes.size() == 4)
            std::memcpy(&v, bytes.data(), 4);
        UnloadRecord(table);
        return v;
    }
};

TEST_F(RecordDeleteTest, ADeletedRecordLosesItsKeysAndItsNumberHeadsTheFreeList)
{
    // Both fields are indexed, so the loss of the number key and of the text key is checked
    // separately.
    int16_t t = AddTable({ { kFieldLongValue, 0, -1, kIndexed }, { kFieldAlpha, 20, -1, kIndexed } });
    std::vector<std::string> logged;
    gEngineSave.DataLogActive = [] { return true; };
    gEngineSave.WriteLogEntry = [&](int16_t op, const void*, int32_t, int16_t, int32_t record) {
        logged.push_back(std::to_string(op) + ":" + std::to_string(record));
    };
    // The records get the numbers 0, 1 and 2, so the value 11 belongs to record 1, the one deleted
    // below.
    for (int32_t v : { 10, 11, 12 })
        Add(t, v, "n" + std::to_string(v));
    // Taken before the deletion, because the slot's first word then becomes the free-list link and
    // the address could no longer be read from it.
    int32_t address = files[t].entries[1].first;
    logged.clear();

    EXPECT_TRUE(DeleteRecord(t, 1, true, false));
    EXPECT_EQ(-1, Find(t, 1, NumberKey(kFieldLongValue, 11)));
    EXPECT_EQ(-1, Find(t, 2, AlphaKey("n11")));
    EXPECT_EQ(2, Find(t, 1, NumberKey(kFieldLongValue, 12)));
    EXPECT_EQ(1, files[t].head);
    // A free slot holds -(next + 1) in place of an address. Record 1 is the first number freed, so
    // its next is the end of the list.
    EXPECT_EQ(-(kFreeRecordListEnd + 1), files[t].entries[1].first);
    EXPECT_EQ(std::vector<std::string> { "2:1" }, logged);
    ASSERT_EQ(1u, EraseList(t).size());
    EXPECT_EQ(address, EraseList(t)[0].address);
    EXPECT_EQ(128, EraseList(t)[0].length) << "the whole freed run: the record's allocation unit";

    // A free number: false, nothing reported; the number is given first.
    EXPECT_FALSE(DeleteRecord(t, 1, true, false));
    EXPECT_FALSE(DeleteRecord(t, 40, true, false)) << "beyond the slots";
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(0, Pending());
    // The freed number 1 comes before a new number 3. The reservation is cancelled at once, since
    // the number was taken just to look at it.
    EXPECT_EQ(1, NewRecordNumber(t));
    CancelReservation(t, 1);

    // Without "securedel" nothing is kept for erasing.
    properties[78 + 13] = 1;
    EXPECT_TRUE(DeleteRecord(t, 2, true, false));
    // Still the one entry from record 1, although record 2 has been deleted too.
    EXPECT_EQ(1u, EraseList(t).size());
}

TEST_F(RecordDeleteTest, ARecordHeldElsewhereIsReportedOnlyWhenAsked)
{
    struct Case {
        const char* what;
        uint16_t flags;
        bool report;
    };
    // An unindexed table takes the quick path and an indexed one the full path; each is tried with
    // and without reporting, since both paths have to treat a held record alike.
    for (const Case& c : { Case { "quick path", 0, true }, Case { "quick path, silent", 0, false },
                           Case { "full path", kIndexed, true }, Case { "full path, silent", kIndexed, false } }) {
        SCOPED_TRACE(c.what);
        int16_t t = AddTable({ { kFieldLongValue, 0, -1, c.flags } });
        int32_t n = Add(t, 5);
        // The lock belongs to whichever process is current, so process 7 takes it and process 1
        // then tries the deletion.
        Sched().current = 7;
        ASSERT_TRUE(LockRecord(t, n));
        Sched().current = 1;
        // The fixture is shared by the four rounds, so an error reported in an earlier one must
        // not be counted here.
        errors.clear();
        ClearEngineError();
        EXPECT_FALSE(DeleteRecord(t, n, c.report, false));
        EXPECT_TRUE(Exists(t, n));
        if (c.report) {
            EXPECT_EQ(std::vector<Error> { (Error { kDeleteErrorKind, kDeleteLocked, n }) }, errors);
            EXPECT_EQ(kDeleteLocked, Pending());
        } else {
            EXPECT_TRUE(errors.empty());
            EXPECT_EQ(0, Pending());
        }
        // Released as process 7, the holder. UnlockRecord takes the record first and the table
        // second, the reverse of LockRecord.
        Sched().current = 7;
        UnlockRecord(n, t);
        Sched().current = 1;
        ClearEngineError();
        EXPECT_TRUE(DeleteRecord(t, n, true, false)) << "free again";
    }
}

TEST_F(RecordDeleteTest, OnlyTheDeleteGroupDeletes)
{
    int16_t t = AddTable({ { kFieldLongValue } });
    int32_t n = Add(t, 1);
    SetGroup(t, 8, 3);
    // Answers yes for group 0 alone, so the delete group set on the table is refused.
    gEngineLater.UserInGroup = [](int16_t group) { return group == 0; };
    EXPECT_FALSE(DeleteRecord(t, n, true, false));
    EXPECT_EQ(std::vector<Error> { (Error { kDeleteErrorKind, kNoPrivilege, n }) }, errors);
    EXPECT_TRUE(Exists(t, n));
    // In the group: without index or trigger the record is deleted without loading it.
    gEngineLater.UserInGroup = [](int16_t) { return true; };
    ClearEngineError();
    // Loading a record would move this counter, so an equal value after the deletion shows that
    // the record was not loaded.
    int32_t loads = TableState(t).stateCounter;
    EXPECT_TRUE(DeleteRecord(t, n, true, false));
    EXPECT_EQ(loads, TableState(t).stateCounter) << "not loaded";
    EXPECT_FALSE(Exists(t, n));
}

// One table A (1: id) and a table B whose field 2 relates to A's id; B's own id may
// be the target of A's field 2, which closes a loop.
class CascadeTest : public RecordDeleteTest {
protected:
    // Both tables are added before they are related, since Relate needs both table numbers. With
    // loop, A's field 2 points at B's id as well, so a deletion that starts in A can come back to
    // A.
    void Make(uint16_t bFlags, bool loop)
    {
        a = AddTable({ { kFieldLongValue, 0, -1, kIndexed }, { kFieldLongValue, 0, -1, loop ? kCascade : kIndexed } });
        b = AddTable({ { kFieldLongValue, 0, -1, kIndexed }, { kFieldLongValue, 0, -1, bFlags } });
        Relate(b, 2, a, 1);
        if (loop)
            Relate(a, 2, b, 1);
        DeletionControl(true);
    }
    // Table numbers, valid once Make has run; each cascade test calls it before adding records.
    int16_t a = 0, b = 0;
};

TEST_F(CascadeTest, RelatedRecordsAreDeletedInOneTransactionOrNothingIs)
{
    // deleted is the answer expected from DeleteRecord and code the error expected to be pending
    // afterwards, 0 for none.
    struct Case {
        const char* what;
        uint16_t bFlags;
        bool loop;
        bool deleted;
        int16_t code;
    };
    const std::vector<Case> cases = {
        { "cascade", kCascade, false, true, 0 },
        { "refusing", kCascade | kFieldFlagRefuseDeletion, false, false, kDeleteRefused },
        { "looping back", kCascade, true, false, kDeleteLoops },
        { "no deletion control on the field", kIndexed | kFieldFlagAutoMany, false, true, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs new tables with other flags, so the fixture is torn down and set up by
        // hand instead of once for the whole test.
        TearDown();
        SetUp();
        Make(c.bFlags, c.loop);
        // AddPair gives the id and then field 2. Record one has id 1, and r1 and r2 carry 1 in
        // their field 2, so they go with it; kept carries 2 and belongs to other. The 50 in A
        // matters just in the looping case, where it points at r1.
        int32_t one = AddPair(a, 1, 50);
        int32_t other = AddPair(a, 2, 0);
        int32_t r1 = AddPair(b, 50, 1);
        int32_t r2 = AddPair(b, 51, 1);
        int32_t kept = AddPair(b, 52, 2);
        // In the looping case, deleting one reaches r1, whose id 50 is the value in field 2 of
        // both back and one, so the chain returns to table A and is refused with kDeleteLoops.
        int32_t back = c.loop ? AddPair(a, 3, 50) : -1; // relates to B's record 50
        // Without deletion control on B's field, A's record is deleted alone and B's records stay,
        // still carrying its id.
        bool cascades = c.bFlags & kFieldFlagDeletionControl;

        EXPECT_EQ(c.deleted, DeleteRecord(a, one, true, true));
        EXPECT_EQ(c.code, Pending());
        EXPECT_FALSE(InTransaction()) << "the cascade's transaction ended";
        ClearEngineError();
        EXPECT_EQ(!c.deleted, Exists(a, one));
        // Related records go when the deletion succeeds and the field cascades. The refusing case
        // has the cascade flag too, which is why both conditions are needed.
        EXPECT_EQ(!(c.deleted && cascades), Exists(b, r1));
        EXPECT_EQ(!(c.deleted && cascades), Exists(b, r2));
        EXPECT_TRUE(Exists(b, kept));
        EXPECT_TRUE(Exists(a, other));
        if (back >= 0) {
            EXPECT_TRUE(Exists(a, back));
            EXPECT_EQ(back, Find(a, 1, NumberKey(kFieldLongValue, 3)));
        }
        EXPECT_EQ(c.deleted && cascades ? -1 : r1, Find(b, 1, NumberKey(kFieldLongValue, 50)));
        EXPECT_EQ(c.deleted ? -1 : one, Find(a, 1, NumberKey(kFieldLongValue, 1)));
        // The order in which the cascade frees r1 and r2 is left open, so either may head the free
        // list.
        if (c.deleted && cascades) {
            EXPECT_TRUE(files[b].head == r1 || files[b].head == r2);
        }
    }
}

TEST_F(CascadeTest, InsideTheCallersTransactionARefusalIsLeftToTheCaller)
{
    Make(kCascade | kFieldFlagRefuseDeletion, false);
    int32_t one = AddPair(a, 1, 0);
    int32_t r = AddPair(b, 9, 1);
    // With a transaction already open, the cascade joins it and does not start its own, so a
    // refusal must leave it open. The error stays pending and the caller cancels.
    StartTransaction(false);
    EXPECT_FALSE(DeleteRecord(a, one, true, true));
    EXPECT_EQ(kDeleteRefused, Pending());
    EXPECT_TRUE(InTransaction()) << "no nested cancel";
    CancelTransaction();
    EXPECT_TRUE(Exists(a, one));
    EXPECT_TRUE(Exists(b, r));
}

TEST_F(CascadeTest, ARecordWhoseTriggerRefusesAfterItsCascadeKeepsItsRelatedRecords)
{
    Make(kCascade, false);
    int32_t one = AddPair(a, 1, 0);
    int32_t r1 = AddPair(b, 50, 1);
    int32_t r2 = AddPair(b, 51, 1);
    Handle fa = TableEntryOf(a)->fieldArray;
    // Gives A a trigger: a method number in the field array, copied bytewise, and the switch for
    // event 3, the same event the stub below tests for.
    int16_t method = 1;
    std::memcpy(*fa + kFaTrigger, &method, 2);
    (*fa)[24 + 3 - 1] = 1; // a trigger on deleting
    std::vector<int32_t> calls;
    // Records the table of every delete event and refuses A's with -4; other events and tables are
    // accepted with 0.
    gEngineSave.CallTrigger = [&](int16_t t, int16_t event, int16_t) -> int32_t {
        if (event == 3)
            calls.push_back(t);
        return t == a && event == 3 ? -4 : 0;
    };
    EXPECT_FALSE(DeleteRecord(a, one, true, true));
    EXPECT_EQ((std::vector<int32_t> { a }), calls) << "B has no trigger; A's runs after its cascade";
    EXPECT_FALSE(InTransaction());
    ClearEngineError();
    // B's records were already taken by the cascade when A's trigger refused, so the cascade must
    // be undone as a whole, keys included.
    EXPECT_TRUE(Exists(a, one));
    EXPECT_TRUE(Exists(b, r1));
    EXPECT_TRUE(Exists(b, r2));
    EXPECT_EQ(r1, Find(b, 1, NumberKey(kFieldLongValue, 50)));
    EXPECT_EQ(r2, Find(b, 1, NumberKey(kFieldLongValue, 51)));

    // Accepted: the record and its related ones go together.
    gEngineSave.CallTrigger = [](int16_t, int16_t, int16_t) -> int32_t { return 0; };
    // The same records are deleted again, which also shows that the refused attempt left nothing
    // behind that blocks them.
    EXPECT_TRUE(DeleteRecord(a, one, true, true));
    EXPECT_EQ(0, Pending());
    EXPECT_FALSE(InTransaction());
    EXPECT_FALSE(Exists(a, one));
    EXPECT_FALSE(Exists(b, r1));
    EXPECT_FALSE(Exists(b, r2));
    EXPECT_EQ(-1, Find(a, 1, NumberKey(kFieldLongValue, 1)));
}

TEST_F(CascadeTest, ACascadeThatCannotBeReplayedWritesNothing)
{
    Make(kCascade, false);
    int32_t one = AddPair(a, 1, 0);
    int32_t r1 = AddPair(b, 50, 1);
    int32_t r2 = AddPair(b, 51, 1);
    // B's delete trigger, run as the cascade marks r2, makes r2 unreadable: the
    // replay would delete r1 and then fail.
    Handle fa = TableEntryOf(b)->fieldArray;
    // B gets the trigger this time, so that the stub runs in the middle of the cascade, once for
    // each related record.
    int16_t method = 1;
    std::memcpy(*fa + kFaTrigger, &method, 2);
    (*fa)[24 + 3 - 1] = 1;
    // Matches no record until the trigger sets it, so r2 can be read while the cascade collects it
    // and fails later.
    int32_t broken = -1;
    auto read = gEngineDataFile.ReadRecordAddress;
    gEngineDataFile.StoredRecords = nullptr; // every slot asked of the reader below
    // Wraps the fixture's reader: the address is passed on unchanged, but a read of the broken
    // record also reports error -39.
    gEngineDataFile.ReadRecordAddress = [&](int32_t record, int16_t t, int32_t* size, int16_t* error) {
        int32_t address = read(record, t, size, error);
        if (t == b && record == broken)
            *error = -39;
        return address;
    };
    // Fires when r2 is B's current record and still answers 0, so the cascade goes on and the
    // failure shows up at validation, not as a refused trigger.
    gEngineSave.CallTrigger = [&](int16_t t, int16_t event, int16_t) -> int32_t {
        if (t == b && event == 3 && TableState(b).currentRecord == r2)
            broken = r2;
        return 0;
    };
    EXPECT_FALSE(DeleteRecord(a, one, true, true));
    EXPECT_EQ(kValidationFailed, Pending());
    EXPECT_FALSE(InTransaction());
    gEngineDataFile.StoredRecords = nullptr; // every slot asked of the reader below
    // Put back before the checks, which look at r2 as well and would otherwise meet the planted
    // error.
    gEngineDataFile.ReadRecordAddress = read;
    ClearEngineError();
    EXPECT_TRUE(Exists(a, one));
    EXPECT_TRUE(Exists(b, r1)) << "not deleted before the failing one";
    EXPECT_TRUE(Exists(b, r2));
    EXPECT_EQ(r1, Find(b, 1, NumberKey(kFieldLongValue, 50))) << "its key kept";
    EXPECT_EQ(one, Find(a, 1, NumberKey(kFieldLongValue, 1)));
}

TEST_F(RecordDeleteTest, InsideATransactionADeletionWaitsForValidation)
{
    int16_t t = AddTable({ { kFieldLongValue, 0, -1, kIndexed } });
    int32_t n = Add(t, 7);
    StartTransaction(false);
    // Until validation the deletion exists just in the transaction: a second attempt finds the
    // record gone and Find no longer sees its key, while the stored slot is untouched.
    EXPECT_TRUE(DeleteRecord(t, n, true, false));
    EXPECT_FALSE(DeleteRecord(t, n, true, false)) << "deleted once";
    EXPECT_EQ(-1, Find(t, 1, NumberKey(kFieldLongValue, 7))) << "gone from the process's view";
    EXPECT_TRUE(Exists(t, n)) << "still stored";
    // A record created and deleted in the transaction is never stored.
    int32_t temporary = Add(t, 8);
    // Records added in a transaction get temporary numbers from 18000000 up; a real number is
    // given at validation.
    EXPECT_EQ(18000000, temporary);
    EXPECT_TRUE(DeleteRecord(t, temporary, true, false));
    EXPECT_EQ(-1, Find(t, 1, NumberKey(kFieldLongValue, 8)));
    EXPECT_EQ(0, ValidateTransaction(false));
    EXPECT_FALSE(Exists(t, n));
    EXPECT_EQ(n, files[t].head);
    EXPECT_EQ(-1, Find(t, 1, NumberKey(kFieldLongValue, 7)));
    EXPECT_EQ(-1, Find(t, 1, NumberKey(kFieldLongValue, 8)));
    // The single slot is the one of n, now free; the temporary record did not claim a number of
    // its own.
    EXPECT_EQ(1, files[t].slots) << "no slot for the record that was deleted";
}

TEST_F(RecordDeleteTest, SavesInsideARealTransaction)
{
    int16_t t = AddTable({ { kFieldLongValue, 0, -1, kIndexed }, { kFieldAlpha, 20, -1, 0 } });
    int32_t old = Add(t, 1, "old");
    // The second round shows that a transaction leaves no state to the next: temporary numbers
    // start again at 18000000, and the old record goes on from the value the first round stored.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        StartTransaction(false);
        EXPECT_EQ(18000000, Add(t, 100 + round));
        EXPECT_EQ(18000001, Add(t, 200 + round));
        ASSERT_TRUE(GotoRecord(old, t));
        // Moves the old record's key from 1 + round to 2 + round: from 1 to 2 in the first round,
        // from 2 to 3 in the second.
        SetValues(t, 2 + round, "old");
        EXPECT_EQ(0, SaveRecord(t, nullptr, false));
        UnloadRecord(t);
        // Checked before and after validation, because the transaction's own view and the stored
        // index must both hold the new key and not the old one.
        EXPECT_EQ(old, Find(t, 1, NumberKey(kFieldLongValue, 2 + round)));
        EXPECT_EQ(-1, Find(t, 1, NumberKey(kFieldLongValue, 1 + round)));
        EXPECT_EQ(0, ValidateTransaction(false));
        EXPECT_EQ(old, Find(t, 1, NumberKey(kFieldLongValue, 2 + round)));
        EXPECT_EQ(-1, Find(t, 1, NumberKey(kFieldLongValue, 1 + round)));
        // The values 100 and 101 differ by round, so this finds the record added in this round and
        // not the earlier one.
        int32_t saved = Find(t, 1, NumberKey(kFieldLongValue, 100 + round));
        EXPECT_GE(saved, 0);
        EXPECT_LT(saved, 18000000) << "a real number after validation";
        EXPECT_EQ(2 + round, Value(t, old));
    }
}

} // namespace
