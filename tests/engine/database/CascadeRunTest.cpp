// Deleting a record whose related records cascade, on a database the program opened:
// when the record's own delete trigger refuses after the cascade ran, every related
// record stays, with its keys, in this run and in the next (a new process).
#include "tests/engine/database/DatabaseRunFixture.h"

#include "engine/records/BTree.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/IndexAccess.h"
#include "engine/records/IndexRequests.h"
#include "engine/records/IndexSearch.h"
#include "engine/records/RecordDelete.h"
#include "engine/records/Relations.h"

namespace {

using namespace dbrun;
using testsupport::ChildReport;

// These numbers rest on the order in which MakeTables creates the tables: A first, then B.
constexpr int16_t kA = 1, kB = 2;

class CascadeRunTest : public DatabaseRunFixture {
protected:
    // A (1 id) and B (1 id, 2 the id of its A, cascading), deletion control on.
    void MakeTables()
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        { std::FILE* f = std::fopen(structure.c_str(), "wb"); ASSERT_NE(f, nullptr); std::fclose(f); }
        int16_t ref = PseudoCreateResFileByPath((home.path() / "Base.7QR").c_str(), "BAS5"_os, "7Q06"_os);
        ASSERT_GT(ref, 0);
        ASSERT_TRUE(CreateStructureResources(ref));
        const uint8_t a[] = { 1, 'A' }, b[] = { 1, 'B' }, id[] = { 2, 'i', 'd' }, owner[] = { 5, 'o', 'w', 'n', 'e', 'r' };
        int16_t table = 0, field = 0;
        ASSERT_EQ(0, CreateTable(ref, a, false, true, 10, 10, &table));
        ASSERT_EQ(0, CreateField(ref, kA, 0, id, kFieldLongValue, 0, 0, &field));
        ASSERT_EQ(0, CreateTable(ref, b, false, true, 200, 10, &table));
        ASSERT_EQ(0, CreateField(ref, kB, 0, id, kFieldLongValue, 0, 0, &field));
        ASSERT_EQ(0, CreateField(ref, kB, 0, owner, kFieldLongValue, 0, kFieldFlagAutoMany | kFieldFlagDeletionControl,
                                 &field));
        // Links field 2 of B to field 1 of A, so both tables and their fields have to exist by
        // now.
        ASSERT_EQ(0, CreateRelation(ref, kB, 2, kA, 1));
        PseudoUseResFile(ref);
        Handle prefs = PseudoGetResource(kPrefsResType, 0, true);
        ASSERT_NE(nullptr, prefs);
        (*prefs)[2] = char(uint8_t((*prefs)[2]) | 0x40); // deletion control
        // The bit was set only in the copy in memory; marking the resource as changed is what gets
        // it written when the file is closed. The OR keeps the other bits of that byte, so 0x01
        // would become 0x41.
        PseudoChangedResource(prefs);
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

// Creates one record and saves it; owner is ignored for table A. The values go straight into the
// image, so the changed fields and the table's modified flag are set by hand before the save. A
// failed save shows up in pendingError.
void Add(int16_t table, int32_t id, int32_t owner)
{
    ASSERT_TRUE(LoadRecordImage(kRecordNew, table, false, false, nullptr));
    Handle image = TableState(table).image;
    ASSERT_TRUE(SetRecordFieldBytes(image, 1, &id, 4));
    MarkFieldChanged(image, 1);
    if (table == kB) {
        ASSERT_TRUE(SetRecordFieldBytes(image, 2, &owner, 4));
        MarkFieldChanged(image, 2);
    }
    TableState(table).modified = 1;
    SaveRecord(table, nullptr, false);
    ASSERT_EQ(0, CurrentEngineProcess().pendingError);
    UnloadRecord(table);
}

// Looks a value up through the field's index and gives the record number, which is not the id.
// Callers take a negative result as not found; -2 means that the index could not be entered, in
// which case there is no access to leave.
int32_t Find(int16_t table, int16_t field, int32_t value)
{
    ClearEngineError();
    if (!EnterIndexAccess(FieldIndexNumber(TableEntryOf(table)->fieldArray, field)))
        return -2;
    KeyValue key = NumberKey(kFieldLongValue, value);
    int32_t record = FindIndexKey(key);
    LeaveIndexAccess();
    return record;
}

// Equal low and high bounds select just the records with this owner. With 50 and 51 owned by 1 and
// 52 by 2, the counts are 2 and 1; the failure value -2 can match neither.
int32_t CountOwned(int32_t owner)
{
    ClearEngineError();
    if (!EnterIndexAccess(FieldIndexNumber(TableEntryOf(kB)->fieldArray, 2)))
        return -2;
    QueryBounds bounds;
    bounds.low = NumberKey(kFieldLongValue, owner);
    bounds.high = bounds.low;
    QueryIndex(kB, bounds);
    LeaveIndexAccess();
    return CurrentQuerySets().main.Count();
}

// What the data file holds of the two tables, as the test expects it after a refusal.
void ExpectEverythingKept()
{
    for (int32_t id : { 50, 51, 52 }) {
        int32_t record = Find(kB, 1, id);
        EXPECT_GE(record, 0) << id;
        if (record >= 0) {
            EXPECT_TRUE(GotoRecord(record, kB)) << id;
            UnloadRecord(kB);
        }
    }
    EXPECT_EQ(2, CountOwned(1)) << "both of A 1's records keep their owner key";
    EXPECT_EQ(1, CountOwned(2));
    EXPECT_GE(Find(kA, 1, 1), 0);
    // Checks three indexes in all: 1.1, 2.1 and 2.2. The error is cleared before each so that one
    // failure does not carry over to the next.
    for (int16_t t : { kA, kB })
        for (int16_t f = 1; f <= FieldArrayCount(TableEntryOf(t)->fieldArray); ++f) {
            ClearEngineError();
            EXPECT_TRUE(CheckIndex(FieldIndexNumber(TableEntryOf(t)->fieldArray, f))) << t << "." << f;
        }
}

// A's delete trigger (a method of the table, run for event 3) refuses.
void RefuseDeletingA()
{
    // Changes only the field array in this process's memory, so the next run has no such trigger.
    // The flag byte for event 3 is at 24 + 3 - 1 = 26.
    Handle fa = TableEntryOf(kA)->fieldArray;
    int16_t method = 1;
    std::memcpy(*fa + kFaTrigger, &method, 2);
    (*fa)[24 + 3 - 1] = 1;
    // Each call is reported as table * 10 + event, so deleting from A gives 13, and a call for B
    // would show up as a number from the twenties.
    gEngineSave.CallTrigger = [](int16_t table, int16_t event, int16_t) -> int32_t {
        ChildReport("trigger", int32_t(table * 10 + event));
        return table == kA && event == 3 ? -4 : 0;
    };
}

TEST_F(CascadeRunTest, ARefusingTriggerAfterTheCascadeKeepsEveryRelatedRecordNowAndInTheNextRun)
{
    MakeTables();
    testsupport::ChildOutcome first = RunInNewProcess([] {
        Add(kA, 1, 0);
        Add(kA, 2, 0);
        Add(kB, 50, 1);
        Add(kB, 51, 1);
        Add(kB, 52, 2);
        QueueIndexBuild(TableEntryOf(kA)->fieldArray, 1, 50, true);
        QueueIndexBuild(TableEntryOf(kB)->fieldArray, 1, 50, true);
        QueueIndexBuild(TableEntryOf(kB)->fieldArray, 2, 50, true);
        // Another process builds the indexes, so this one has to yield. An empty queue is not
        // enough, as the indexing process may still be at work on the last request. The bound
        // turns a stall into failed checks instead of a hang.
        for (int i = 0; i < 20000 && !(Indexing().queue.empty() && Indexing().process == 0); ++i)
            YieldProcess();
        RefuseDeletingA();
        ClearEngineError();
        EXPECT_FALSE(DeleteRecord(kA, Find(kA, 1, 1), true, true));
        EXPECT_FALSE(gEngineLater.InTransaction());
        ExpectEverythingKept();
        // The next run sees only what is in the files, so the state just checked in memory is
        // flushed to them first.
        RequestCacheFlush(true);
    });
    ASSERT_TRUE(first.Bool("open"));
    EXPECT_EQ(std::vector<std::string> { "13" }, first.All("trigger")) << "A's trigger, once, after the cascade";

    RunInNewProcess([] { ExpectEverythingKept(); });
}

} // namespace
